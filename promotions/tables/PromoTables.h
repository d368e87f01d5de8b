#pragma once
#include "foundation/Money.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class TProductInfo;
class TPromo;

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

// One line of a product set or quantity set (a row of rtPromoSetDtl.DBF); a main line owns the
// products that may replace it.
class TPromoSetItem {
public:
    int ID = 0;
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
    TPromo *FPromo = nullptr;              // the promotion it belongs to
    int FRecType = 0;
    int FKey = 0;
    TProductInfo *FanObject = nullptr;     // kinds 0, 1, 6: the product of the key; null when unknown
    TPriceLevelValues FValue{};
    bool FUseSpecialPrice = false;
    TPriceLevelValues FSpecialPrice{};

    TPromoType GetPromoType() const { return TPromoType(FRecType); }
    // The value and the selected price of a level 1 to 8 (any other level counts as 1).
    Money Value(int level) const;
    Money SpecialPrice(int level) const;
};

// A product set or quantity set: the set row of rtPromoSet.DBF and its main lines.
class TPromoDetailSet : public TPromoDetail {
public:
    QString Name;
    // Quantity set: the number of items; product set: the PLU that stands for the set (0: the
    // configured product-set product).
    int FQty = 0;
    bool SetFound = false;                 // the set row exists
    std::vector<std::unique_ptr<TPromoSetItem>> FSubitems;

    // A main line or an alternative of one is the product.
    bool ItemExists(int plu) const;
    // The main line that is the product or has it as alternative; null when none.
    TPromoSetItem *MainItemOf(int plu) const;
};

// One promotion (a row of rtPromo.DBF) with its details.
class TPromo {
public:
    int ID = 0;
    QString Name;
    double FromDate = 0;                   // day numbers: the first and the last day
    double ToDate = 0;
    std::vector<std::unique_ptr<TPromoDetail>> Details;
};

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
