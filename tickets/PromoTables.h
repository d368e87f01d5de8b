#pragma once
#include "foundation/Money.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class TField;
class TProductInfo;
class TPromo;
class TPromoDetailSet;
class TTable;

// The kind of a promotion detail, stored in REC_TYPE of rtPromoDetl.DBF.
enum TPromoType : int {
    dtProdPrice = 0,            // special price of a product
    dtProdPercent = 1,          // discount percentage on a product
    dtGroupPercent = 2,         // discount percentage on a product group
    dtProdSet = 3,              // product set: a menu of products at a set price
    dtQtySet = 4,               // quantity set: n items from a list at a set price
    dtAmountPercent = 5,        // discount on the ticket amount from a threshold
    dtAmountSet = 6,            // discount on a product from an amount threshold
    dtVoucherPromoDetail = 7,   // voucher promotion
};
inline constexpr int PromoTypeCount = 8;
// One value per price level, level n at n - 1.
using TPriceLevelValues = std::array<Money, 8>;

// A grid value as money: a Money variant as it is, anything else through its number.
Money MoneyOf(const QVariant &value);
// The product values every product detail shows: 1 PLU, 2 article code, 3 long name, 4 barcode
// of its stock record (null without); null for other numbers or no product.
QVariant ProductValue(const TProductInfo *product, int valueIndex);

// One line of a product set or quantity set (a row of rtPromoSetDtl.DBF); a main line owns the
// products that may replace it.
class TPromoSetItem {
public:
    virtual ~TPromoSetItem() = default;

    int ID = 0;
    TPromo *FPromo = nullptr;
    TPromoDetailSet *FPromoSet = nullptr;  // the set the line belongs to
    int FKey = 0;                          // PLU
    TProductInfo *FanObject = nullptr;     // the product of the PLU; null when unknown
    int FQty = 0;
    bool FUseSpecialPrice = false;         // counts only at its selected price of the level
    TPriceLevelValues FSpecialPrice{};
    TPromoSetItem *FParent = nullptr;      // for an alternative: its main line
    std::vector<std::unique_ptr<TPromoSetItem>> FAlternative;

    // The selected price of a level 1 to 8 (any other level counts as 1).
    Money SpecialPrice(int level) const;
    // This line or one of its alternatives is the product.
    bool Covers(int plu) const;

    // Stores the PLU and looks the product up in the product list.
    void SetKey(int plu);
    // A copy of the product, the quantity, the selected prices and every alternative; no IDs.
    void Assign(const TPromoSetItem &source);
    // Grid values: 1 PLU, 2 article code, 3 long name, 4 barcode, 5 quantity, 6 selected-prices
    // flag, 11..18 the line price of a level (times the quantity above 1), 101..108 that price
    // without VAT; null for product values when the product is unknown.
    virtual QVariant GetValue(int valueIndex) const;
    // Accepts 5, 6 and 11..18 (stored as the selected price, only while the flag is set).
    virtual void SetValue(int valueIndex, const QVariant &value);
    // The selected price of the level when the flag is set, else the product's price.
    Money LinePrice(int level) const;
};

// The columns of rtPromoDetl.DBF, looked up once per table; a missing column is null.
struct TPromoDetailColumns {
    explicit TPromoDetailColumns(TTable &table);
    TField *ID, *PromoID, *RecType, *Key, *SpecPrice, *RuleSetID, *OnePerCond, *Priority, *NoDiscount;
    std::array<TField *, 8> Value, Price, Disc;
};

// What a promotion grants (a row of rtPromoDetl.DBF). The key, values and flag mean by kind:
// 0, 1 PLU, special price or percentage per level, "only selected prices" with FSpecialPrice;
// 2 group ID, percentage, "subgroups included"; 3, 4 set ID, set price or unit price per level;
// 5 ticket amount threshold in hundredths, discount per level; 6 and 7 are read, never applied
// by the sale documents.
class TPromoDetail {
public:
    virtual ~TPromoDetail() = default;

    int ID = 0;
    QString Name;                          // a set's description, a group's path
    TPromo *FPromo = nullptr;              // the promotion it belongs to
    int FRecType = 0;
    int FKey = 0;
    TProductInfo *FanObject = nullptr;     // kinds 0, 1, 6: the product of the key; null when unknown
    TPriceLevelValues FValue{};
    bool FUseSpecialPrice = false;
    TPriceLevelValues FSpecialPrice{};
    int FRuleSetId = 0;                    // the detail's rule set, 0 when none
    bool FOnePerCondition = false;
    double FPriority = 1.0;
    bool FNoDiscount = false;              // a product set's "Use sum of products"

    TPromoType GetPromoType() const { return TPromoType(FRecType); }
    // Stores the key; a product kind (0, 1, 6) looks its product up.
    virtual void SetKey(int key);
    // The detail row: ID, values, flag, selected prices only while the flag is set, the key
    // through SetKey, rule set, one-per-condition, priority (0 reads as 1), no-discount.
    virtual void Load(const TPromoDetailColumns &columns);
    // Writes every column but ID and PROMOID; PRICEn are emptied while the flag is clear.
    virtual void Save(const TPromoDetailColumns &columns) const;
    // Copies name, values, flag and selected prices, then SetKey with the source's key.
    virtual void Assign(const TPromoDetail &source);
    // Same key and flag, and with the flag the same selected prices.
    bool SameItem(const TPromoDetail &other) const;
    // Grid values and name by kind; the base has none.
    virtual QVariant GetValue(int valueIndex) const;
    virtual void SetValue(int valueIndex, const QVariant &value);
    virtual QString GetName() const { return Name; }
    // The value and the selected price of a level 1 to 8 (any other level counts as 1).
    Money Value(int level) const;
    Money SpecialPrice(int level) const;
};

// A product set or quantity set: the set row of rtPromoSet.DBF and its main lines.
class TPromoDetailSet : public TPromoDetail {
public:
    // Quantity set: the number of items; product set: the PLU that stands for the set (0: the
    // configured product-set product).
    int FQty = 0;
    bool SetFound = false;                 // the set row exists
    std::vector<std::unique_ptr<TPromoSetItem>> FSubitems;

    // A main line or an alternative of one is the product.
    bool ItemExists(int plu) const;
    // The main line that is the product or has it as alternative; null when none.
    TPromoSetItem *MainItemOf(int plu) const;
    // A new main line of this set (owned by the set).
    TPromoSetItem *AddLine();
    // The detail part, the quantity and every line; not the set key.
    void Assign(const TPromoDetail &source) override;
    // Sum over the main lines of the product's price at the level times the quantity.
    Money SubitemsTotal(int level) const;
};

// One promotion (a row of rtPromo.DBF) with its details.
class TPromo {
public:
    int ID = 0;
    QString Name;
    QString Description;                   // the ticket text
    double FromDate = 0;                   // day numbers: the first and the last day
    double ToDate = 0;
    QString PosValid;                      // station bit set, hexadecimal; carries the stations to the validity store
    int RuleSetId = 0;                     // the condition rule set, 0 when none
    std::vector<std::unique_ptr<TPromoDetail>> Details;   // in load order

    // The details of one kind, in load order.
    std::vector<TPromoDetail *> DetailsOf(int kind) const;
    // Takes the detail and sets its promotion.
    TPromoDetail *Add(std::unique_ptr<TPromoDetail> detail);
    // Frees the detail; nothing for one that is not here.
    void Remove(const TPromoDetail *detail);
    // Runs on some day from `start` to `end`.
    bool InRange(double end, double start) const { return ToDate >= start && FromDate <= end; }
    // Whether a special price, discount percentage, amount set, the discount of the product's own
    // group (not of a group above it) or a product or quantity set uses the product; a line
    // "<promotion> - <kind>" per use goes into `texts`. Amount discounts and voucher promotions
    // name no product.
    bool UnderPromotion(int plu, QStringList *texts = nullptr) const;
};

// Makes the detail object of a kind 0 to 7.
using TPromoDetailFactory = std::function<std::unique_ptr<TPromoDetail>(int kind)>;
// The plain objects: a set for kinds 3 and 4, else a TPromoDetail of that kind.
std::unique_ptr<TPromoDetail> CreatePlainPromoDetail(int kind);

// The four promotion tables, opened by the caller (a missing set table may be null: the first
// set detail then raises).
struct TPromoTableSet {
    TTable *Promo = nullptr, *Detail = nullptr, *Set = nullptr, *SetLines = nullptr;
};
// Reads the headers of the promo table that `keep` accepts, then, when the detail table is
// there, their details, sets and lines, objects made by `factory`. A header with an empty or
// unreadable last day is skipped; so are detail rows of another promotion or kind. Table errors
// are raised.
void ReadPromotions(const TPromoTableSet &tables, const std::function<bool(const TPromo &)> &keep,
                    const TPromoDetailFactory &factory, std::vector<std::unique_ptr<TPromo>> &promos);

// Reads the promotions of the four promotion tables in `folder` (rtPromo.DBF, rtPromoDetl.DBF,
// rtPromoSet.DBF, rtPromoSetDtl.DBF), read-only: the headers that `keep` accepts, with their
// details, sets and set lines. Products are looked up in the product list.
//
// Rows from other programs are not trusted: a header whose dates can't be read and a detail of a
// kind outside 0 to 7 are skipped and logged. Tables that can't be opened give no promotions
// (false); a table without a column read raises the table layer's error, except the detail
// table's VALUEn and PRICEn columns, which read as 0 when missing.
bool ReadPromotionTables(const QString &folder, const std::function<bool(const TPromo &)> &keep,
                         std::vector<std::unique_ptr<TPromo>> &promos);
