#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class TProductInfo;
class TSaleItem;
class TTable;
class TTableChange;

namespace SaleLine {
// `part` × `scale` ÷ `whole`, cut toward zero; 0 when the whole is 0 (a sub-line's share of its
// line's quantity).
int Proportion(int part, int scale, int whole);
} // namespace SaleLine

// Where a line of a sale document was taken over from.
enum TLookupType { ltNone = 0, ltOrder = 1, ltPackage = 2, ltDelivery = 3, ltTicket = 4 };

// What a sale line asks of the document it belongs to: the header values it prices itself by,
// the discount sequence, and the document's line class and lines when lines are read back.
// The sale document implements it; a line without document prices nothing by itself.
class TSaleItemOwner {
public:
    virtual ~TSaleItemOwner() = default;

    virtual int PriceLevel() const = 0;               // 1 to 8
    virtual bool VatInclude() const = 0;              // prices include VAT
    virtual bool TakeOut() const = 0;                 // a take-out sale: the take-out VAT codes apply
    virtual Money DiscountPercent() const = 0;        // the document discount percentage
    virtual Money ClientDiscountPercent() const = 0;  // the client discount percentage

    // Computes the discount steps of the line (and of its sub-lines) by the discount sequence.
    virtual void DoDiscounts(TSaleItem &line) = 0;
    // A new line of the document's line class, with this document as owner.
    virtual std::unique_ptr<TSaleItem> CreateSaleItem() = 0;
    // The line read back with that document ID and line ID, at any depth; null when none.
    virtual TSaleItem *FindByID(int docID, int lineID) = 0;
    // Takes a top-level line at the end of the document.
    virtual void AppendItem(std::unique_ptr<TSaleItem> line) = 0;
    // A quantity change rescaled the line's sub-lines (the document's OnChangeDetails).
    virtual void ChangeDetails(TSaleItem &) {}
    // A quantity below 0 is a return; a document of goods handed over takes none.
    virtual bool TakesNegativeQty() const { return true; }
};

// A line that would sit deeper than this in a document read back is put at the top level:
// stored documents nest a few levels (a linked product under a set line under a menu), and
// deeper data is damaged.
inline constexpr int MaxSaleLineNesting = 100;

// One line of a sale document: a product with quantity, unit price, VAT rate, four discount steps
// and a promotion, or a line without product (a text line, the head of a quantity set). It owns
// its sub-lines: a menu's components, linked products, the products of a set.
//
// Amounts are Money; every computed amount is kept to four decimals. The unit price includes VAT
// or not as VatInclude() says; a line that excludes VAT carries the rate 0. ID() is the line's
// number in the stored document.
class TSaleItem : public TqObject {
public:
    explicit TSaleItem(TSaleItemOwner *owner = nullptr);
    ~TSaleItem() override;

    // ---- the document's side: plain values that no rule of the line keeps in step ----
    TSaleItem *FMaster = nullptr;           // the line this linked product or menu component was made for
    int FDocID = 0;                         // the stored document's ID [DOCID]
    Money FClientDiscountPercent = Money::FromInt(-1);   // -1: the document's percentage applies
    Money FDocDiscountPercent = Money::FromInt(-1);      // -1: the document's percentage applies
    // The discount steps as the discount sequence computed them, and the line's own total
    // (without sub-lines); stored and read back as they are.
    Money FProductDiscount;                 // line-discount step [PROD_DISC]
    Money FClientDiscount;                  // client-discount step [CLIEN_DISC]
    Money FDocDiscount;                     // document-discount step [DOC_DISC]
    Money FPromoDiscount;                   // promotion step [PROMO_AMNT]
    Money FDiscount;                        // [DISCOUNT]
    int FPromoID = 0;                       // the promotion applied [PROMO_ID]
    int FPromoType = 0;                     // its kind [PROMO_TYPE]
    Money FPromoPercent;                    // its value, read by FPromoType [PROMO_PERC]
    bool IsMenu = false;                    // the price covers the sub-lines
    bool IsQuantumSet = false;              // heads a quantity set (no product)

    // ---- the document and the sub-lines ----
    TSaleItemOwner *Document() const { return FOwner; }
    // The line this one is a sub-line of; null at the top level.
    TSaleItem *ParentItem() const { return FParent; }
    // How many lines this one sits under: 0 at the top level.
    int Depth() const;
    int Count() const { return int(FItems.size()); }
    TSaleItem *Items(int index) const { return FItems.at(std::size_t(index)).get(); }
    void Add(std::unique_ptr<TSaleItem> line);
    // Takes the sub-line out and hands it back; null when it is not one of this line's.
    std::unique_ptr<TSaleItem> Remove(TSaleItem *line);
    void Clear();

    // ---- values ----
    TProductInfo *Product() const { return FProduct; }
    int Qty() const { return FQty; }
    Money Vat() const { return FVat; }              // the rate as a fraction: 0.21 for 21 %
    Money UnitPrice() const { return FUnitPrice; }
    Money Price() const { return FPrice; }          // quantity × unit price
    bool VatInclude() const { return FVatInclude; }
    Money DiscountPercent() const { return FDiscountPercent; }
    int Treated() const { return FTreated; }        // quantity carried into a follow-up document
    const QString &OwnName() const { return FName; }

    // ---- setters; each recomputes the discounts unless said otherwise ----
    // A product: the sub-lines go, quantity 1, no line or document discount, and with a document
    // the VAT rate and the price of the document's level and VAT mode. Null changes nothing else.
    void SetProduct(TProductInfo *product);
    // Scales the sub-lines in proportion (cut toward zero; one that comes to 0 is removed). From
    // or to a quantity of 0 the sub-lines and the discount steps go.
    void SetQty(int qty);
    // The same proportion for the sub-lines' treated quantities; no discounts.
    void SetTreated(int treated);
    void SetUnitPrice(Money price);
    // The rate as a line was sold with (a journal line), as a fraction; no discounts.
    void SetVat(Money rate) { FVat = rate; }
    // The unit price of a net price, at the line's rate.
    void SetUnitPriceExVat(Money net);
    // Own text; on a product line the product's long name clears it. No discounts.
    void SetDescription(const QString &text);
    void SetDiscountPercent(Money percent);
    // Sub-lines first: the product's price of that level (net on a line without VAT).
    void SetPriceLevel(int level);
    // Sub-lines first: a product line switches its unit price and rate to the new VAT mode.
    void SetVatInclude(bool include);
    // Sub-lines first: a VAT-including line of a product with a take-out VAT account takes the
    // rate of the take-out or the normal VAT code. Prices and discounts stay.
    void SetTakeOut(bool takeOut);
    // Runs the document's discount sequence on the line; nothing without a document.
    void DoDiscounts();

    // ---- readers ----
    QString GetDescription() const;
    int GetPLU() const;
    QString GetArticle() const;
    QString GetEAN() const;
    bool IsProduct() const { return FProduct != nullptr; }
    // "  6.00%" on a line that includes VAT; empty otherwise.
    QString GetVatName() const;
    // The line's own percentage when it is 0 or more, else the document's (0 without one).
    Money GetClientDiscountPercent() const;
    Money GetDocDiscountPercent() const;

    Money GetBruttoAmount() const;
    Money GetBruttoAmountExVat() const;
    Money GetNettoAmount() const;
    Money GetNettoExVat() const;
    Money GetBruttoVatAmount() const;
    Money GetNettoVatAmount() const;
    Money GetUnitPriceExVat() const;
    // A menu's own part (its price less the sub-lines' prices); 0 on a line that is no menu.
    Money GetMenuBruttoAmount() const;
    Money GetMenuBruttoAmountExVat() const;
    Money GetMenuNettoAmount() const;
    Money GetMenuNettoExVat() const;
    // The line alone, without sub-lines; 0 on a line without product.
    Money GetItemNettoAmount() const;
    Money GetItemNettoExVat() const;
    Money GetItemBruttoAmountExVat() const;
    // Each discount step and the total, of the line and all its sub-lines.
    Money GetProdDiscount() const;
    Money GetDocDiscount() const;
    Money GetClientDiscount() const;
    Money GetPromoDiscount() const;
    Money GetTotalDiscount() const;

    // The rows the line takes when stored: itself and every sub-line at any depth.
    int RecordCount() const;
    // The first sub-line of the same product and unit price as `line`; null when none.
    TSaleItem *FindSubItem(const TSaleItem &line) const;

    // ---- grid values by ID (1 description ... 21 client discount); null for other IDs ----
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;

    // ---- copy and join ----
    // Copies the product, quantity, text, prices, discounts, promotion, flags, VAT mode and
    // treated quantity; with a document also the sub-lines, made by the document. The document,
    // master, ID and document ID stay.
    virtual void Assign(const TSaleItem &line);
    // Same product, unit price and discount percentage, neither line taken over from another
    // document.
    virtual bool CanJoin(const TSaleItem &line) const;
    // Takes the other line's quantity when the lines can join and their sub-lines pair up.
    virtual bool Join(const TSaleItem &line);
    virtual TLookupType LookupType() const { return ltNone; }

    // ---- the stored form: one detail row per line, sub-lines after their line ----
    // A line in its stored order: its number and its parent line's (0 at the top level).
    struct TNumbered {
        TSaleItem *Line;
        int Number;
        int Parent;
    };
    // The line and then its sub-lines in the order they are stored, numbered from `number` on
    // (which ends past the last), each given its number as ID.
    void Numbered(int &number, int parent, std::vector<TNumbered> &rows);
    // Gives the line and then its sub-lines to `change` as rows of document `docID`, numbering
    // them from `number` on: each takes the next of the document's stored rows `rows` (`used`
    // counts those taken), a new row once they are used up. `number` ends past the last line. False, with the row's edit
    // cancelled, when the document class refuses a row; a table error is thrown, the edit cancelled.
    bool StageToDataSet(TTable &table, TTableChange &change, int docID, const std::vector<qint64> &rows, std::size_t &used, int &number,
                        int parent);
    // Writes the columns of one row in edit mode; a document class may write more.
    virtual bool OnSaveItem(TTable &table, int number, int parent);
    // Reads the current row into the line (not its place in the tree). The stored discount steps
    // are taken as they are. A missing column raises the table's error.
    virtual void LoadFromDataSet(TTable &table);
    // A line read from a row whose product is not in the product list: the row's values, which a
    // save writes back unchanged (under the line's new number and parent) so that the product
    // number and the amounts stay. Empty otherwise; a product set on the line drops them.
    const std::vector<std::pair<QString, QVariant>> &UnloadedRow() const { return FUnloadedRow; }

protected:
    // The VAT rate of the product for the document's take-out mode.
    Money ProductVat() const;
    void UpdatePrice();

private:
    // The stored form's whole-number and money columns with the fields they hold.
    static std::span<const std::pair<const char *, int TSaleItem::*>> IntegerColumns();
    static std::span<const std::pair<const char *, Money TSaleItem::*>> MoneyColumns();
    bool JoinSubItems(const TSaleItem &line) const;
    void ZeroDiscounts();

    TSaleItemOwner *FOwner;
    TSaleItem *FParent = nullptr;
    std::vector<std::unique_ptr<TSaleItem>> FItems;
    bool FVatInclude = false;
    TProductInfo *FProduct = nullptr;
    int FQty = 0;
    QString FName;
    Money FVat;
    Money FUnitPrice;
    Money FPrice;
    Money FDiscountPercent;
    int FTreated = 0;
    std::vector<std::pair<QString, QVariant>> FUnloadedRow;
};

// Reads the detail table's current row into a new line of the document and hangs it under the
// line of the same document that the row names as parent, else (no parent, parent not read,
// nesting too deep) at the end of the document. The new line.
TSaleItem *LoadSaleItem(TSaleItemOwner &owner, TTable &table);

// A line that a document took over from an earlier document (an order, package, delivery or
// ticket) and that remembers where it came from. The documents fill these fields.
class TLookupSaleItem : public TSaleItem {
public:
    using TSaleItem::TSaleItem;

    bool FSelected = false;             // chosen in a selection grid
    TLookupType FLookupType = ltNone;
    int FLookupRec = 0;                 // the source line's record
    int FLookupID = 0;                  // the source document's ID
    int FLookupQty = 0;                 // the quantity in the source
    QString FLookupNumber;              // the source document's number
    double FLookupDate = 0;             // the source document's date, a day number
    QString FLookupReference;           // the source's reference text

    // A line taken over (any kind but ltNone) never joins.
    TLookupType LookupType() const override { return FLookupType; }
    // 31 the selection mark (written too), 32 to 35 the source's quantity, number, date and
    // reference, 36 the source's kind, 37 a description of the source; 30 and below as the line.
    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;
    // "Order", "Delivery", "Ticket"; empty for a current line and a package.
    QString LookupTypeText() const;
    QString LookupDescription() const;
};
