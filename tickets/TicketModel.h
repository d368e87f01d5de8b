#pragma once
#include "foundation/Money.h"
#include "platform/os/Exception.h"
#include "tickets/TicketConsts.h"
#include "tickets/TicketFormat.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TCustomTicketContext;
class TTable;
namespace TicketRowsImpl {
class TRowReader;
}

// A date and time as a day number since 30 December 1899, the time of day as the fraction.
using TDateTime = double;

// An index outside the lines of a ticket or the sub-lines of a line.
class ETicketListError : public Exception {
public:
    using Exception::Exception;
};

// A ticket item stream that cannot be read or written.
class ETicketStreamError : public Exception {
public:
    using Exception::Exception;
};

// Journal rows that could not be read; the message holds every row's failure, one a line. The
// lines read before and after the failing rows stay in the ticket.
class ETicketRowError : public Exception {
public:
    using Exception::Exception;
};

// Real tickets nest a few levels (a menu inside a block); deeper data is damaged and would only
// exhaust the stack of the recursive walks over the tree.
inline constexpr int MaxTicketLineNesting = 100;

// Line classes by code.
bool IsProduct(int Code);
bool IsPayment(int Code);
// The print-route mask of a text: empty is 0; a decimal or "$"-hexadecimal integer gives its low
// 32 bits; any other text sets one bit per non-blank character, the first character bit 0.
std::int32_t BinPrint(const QString &Text);

// The data of a ticket line, copied as a whole by Assign. Journal columns in brackets.
struct TTicketItemFields {
    QString c_Text;                   // stored display text [C_DISPLAY]
    // Quantity [N_NR]; the first line keeps the price level here, a payment line the decimals of
    // its amount, a text line its alignment, a weight line its unit divisor, a subtotal line the
    // ticket quantity.
    std::int32_t n_Qty = 0;
    std::int64_t n_PLU = 0;           // [N_PLU]
    QString c_Name;                   // [C_NAME]
    Money n_UnitPrice;                // [N_UNIT_PR]
    Money n_Price;                    // gross: unit price × quantity [N_PRICE]
    Money n_Discount;                 // total discount of the line [N_DISC]
    Money n_DiscPerc;                 // first line: the ticket discount percentage [N_DISC_PRC]
    Money n_TotalPrice;               // net; a payment's amount; a subtotal's running total [N_TOTAL_PR]
    QString c_Group;                  // [C_GROUP]
    std::int32_t n_Vat = 0;           // [N_VAT]
    Money n_FixtCost;                 // [N_FIX_COST]
    std::int32_t n_Ticket = 0;        // [N_TICKET]
    TDateTime d_DateTime = 0;         // [D_DATE, C_TIME]
    std::int32_t n_Pos = 0;           // [N_POS]
    std::int32_t n_User = 0;          // [N_USER]
    Money n_Provis;                   // provision; its whole part is AutoQty [N_PROVIS]
    std::int32_t n_WhosPro = 0;       // provision receiver [N_WHOSPROV]
    std::int32_t n_SaleType = 0;      // [N_SALETYPE]
    std::int32_t n_TypeNr = 0;        // table, client or room; a payment's method [N_TYPE_NR]
    std::int32_t n_Print = 0;         // print-route bit mask [C_PRINT as text]
    std::int32_t n_Code = 0;          // [N_CODE]
    std::int32_t n_Type = 0;          // ticket type [N_TYPE]
    std::int32_t n_SaleAccount = 0;   // [N_SALE_ACC]
    std::int32_t n_VatAccount = 0;    // [N_VAT_ACC]
    std::int32_t n_FinAccount = 0;    // [N_FIN_ACC]
    std::int32_t n_Table = 0;         // [N_TABLE]
    std::int32_t n_Room = 0;          // [N_ROOM]
    std::int32_t n_Client = 0;        // [N_CLIENT]
    std::int32_t n_RealQty = 0;       // [N_REAL_QTY]
    Money n_Job_Cost;                 // [N_JOB_CST]
    Money n_Var_Cost;                 // [N_VAR_CST]
    Money n_TotCost;                  // [N_TOT_CST]
    std::int32_t n_BusinessUnit = 0;  // [N_BUS_UNIT]
    std::int32_t n_ExtCode = 0;       // ITEM_EXT_CODE_* bits [N_EXT_CODE]
    std::int32_t n_ExtType = 0;       // ITEM_EXT_TYPE_NO_JOIN; an annulation's reason [N_EXT_TYPE]
    Money n_OriginPrice;              // [N_ORG_PR]
    Money n_ProductDiscount;          // [N_PROD_DIS]
    Money n_TicketDiscount;           // first line: the ticket discount amount [N_TICK_DIS]
    Money n_PercentValue;             // VAT percent of a product; purchase value of a payment [N_RERC_VAL]
    std::int32_t FCashCheckId = 0;    // [CASHCHKID]
    std::int32_t FSummaryId = 0;      // [SUMMARYID]
    std::int32_t n_EntityID = 0;      // [N_ENTITYID]
    std::int32_t n_OrigTable = 0;     // [N_ORIG_TABLE]
    std::int32_t n_DetailCode = 0;    // the code the line had when created or read
    Money n_ExtValue;                 // a payment's amount
    std::int32_t n_Selected = 0;      // selection mark of the views
    bool Temp = false;
    std::int32_t n_ExtraLines = 0;
    bool l_VarPrice = false;
    QString c_LongName;
    Money n_MenuPrice;                // full price of a menu
    std::int32_t CourseId = 0;
    std::int32_t NOrder = 0;
    Money n_ClientDiscount;           // first line: the client discount percentage [N_CL_DISC]
    Money n_PromoDiscount;            // [N_PR_DISC]
    Money n_PromoPercent;             // [N_PR_PERC]
    std::int32_t n_PromoID = 0;       // [N_PROMO_ID]
    std::int32_t n_PromoType = 0;     // [N_PR_TYPE]
    Money FConceptPrice;              // [NCONCPRICE]
    std::int32_t FOrderId = 0;        // [ORDERID]
    Money FProductDiscountValue;      // [PRDDISCVAL]
    std::int32_t FProductDiscountType = 0; // DISCOUNT_TYPE_* [PRDDISCTYP]
    std::int32_t FOrderNumber = 0;    // [ORDERNO]
    std::int32_t FOrderNumberCounterId = 0; // [ORDNOCNTID]
    std::int32_t FPromoDetailId = 0;  // [PROMODTLID]
};

// One line of a ticket. A line owns its sub-lines (menu parts, components, remarks, course
// changes), so a ticket is a tree of lines under the context's top-level list.
class TCustomTicketItem : public TTicketItemFields {
public:
    TCustomTicketItem();
    virtual ~TCustomTicketItem();
    TCustomTicketItem(const TCustomTicketItem &) = delete;
    TCustomTicketItem &operator=(const TCustomTicketItem &) = delete;

    // A new, empty line of this line's own class (copies of sub-lines are made with it).
    virtual std::unique_ptr<TCustomTicketItem> CreateOfSameClass() const;

    TCustomTicketContext *FContext = nullptr;   // the ticket of the line, not owned
    TCustomTicketItem *FOwner = nullptr;        // parent line, none at the top level
    const void *FData = nullptr;                // lookup cache of the ticket views, not owned

    // Sub-lines. Add takes the line, tries to join it into an equal sub-line unless NoJoin is
    // set, and returns its index, or -1 when it was joined (and freed) into JoinedToItem.
    int Add(std::unique_ptr<TCustomTicketItem> Item, bool NoJoin = false);
    int Add(std::unique_ptr<TCustomTicketItem> Item, TCustomTicketItem *&JoinedToItem, bool NoJoin);
    // Takes a sub-line out and hands it to the caller (freed when the result is dropped).
    std::unique_ptr<TCustomTicketItem> Remove(TCustomTicketItem *Item);
    void Clear();
    int GetCount() const { return int(FItemList.size()); }
    // None when the line has no sub-lines; an index outside them raises ETicketListError.
    TCustomTicketItem *GetItems(int Index) const;
    TCustomTicketItem *FindSubitem(int Code) const;
    // The quantities of the direct course-share sub-lines (code -90) added up.
    int CountSubItems() const;

    // Line classes.
    bool IsProduct() const { return ::IsProduct(n_Code); }
    bool IsPayment() const { return ::IsPayment(n_Code); }
    bool GetIsRemark() const;
    bool HasProduct() const;
    bool IsBare() const;
    bool GetItemWithWeight() const { return n_ExtCode & ITEM_EXT_CODE_WEIGHT; }
    bool GetMenuItem() const { return n_ExtCode & ITEM_EXT_CODE_START_MENU; }
    bool GetCombineItem() const { return n_ExtCode & ITEM_EXT_CODE_START_BLOCK; }
    bool GetOwnerDraw() const { return n_ExtCode & ITEM_EXT_CODE_OWNEDRAW; }
    bool GetCorrection() const { return n_ExtCode & ITEM_EXT_CODE_CORRECTION; }
    bool GetIsDeposit() const { return n_ExtCode & ITEM_EXT_CODE_DEPOSIT_PRODUCT; }
    bool GetNoJoin() const { return n_ExtType & ITEM_EXT_TYPE_NO_JOIN; }
    void SetNoJoin(bool Value);
    void SetCorrection(bool Value);   // this line only
    int GetAutoQty() const;           // whole part of n_Provis, toward zero
    void SetAutoQty(int Value);
    bool GetUpdatingDiscounts() const;
    QString GetCPrint() const;        // signed decimal text: all routes read "-1"
    void SetCPrint(const QString &Text);
    int GetDepth() const;

    virtual void Assign(const TCustomTicketItem &Source);
    // The same copy with every sub-line kept as it is, none joined into an equal one: for a copy
    // that is written back line for line (an annulled copy of a journal ticket).
    void AssignAsStored(const TCustomTicketItem &Source);
    void ChangeQty(int Qty, bool MainItemOnly = false);
    void Annulate();
    void CommitMenu();
    void RecoverMenu();

    // Totals over the line and its sub-lines.
    Money GetTotalPrice() const;
    int GetTotalQty() const;
    Money GetTotalWODeposit() const;
    Money Discount() const;
    Money GetTicketDiscount() const;
    Money GetProductDiscount() const;
    Money ClientDiscount() const;
    Money PromoDiscount() const;

    void SetTicketDiscountPercent(Money Value);
    void SetClientDiscountPercent(Money Value);
    void SetTicketDiscount(Money Value);
    void SetPriceLevel(int Level);

    // Header values, each set on the line and all its sub-lines.
    void SetTicket(int Value);
    void SetDateTime(TDateTime Value);
    void SetPos(int Value);
    void SetUser(int Value);
    void SetSaleType(int Value);
    void SetTypeNr(int Value);        // payment lines keep theirs
    void SetType(int Value);
    void SetBusUnit(int Value);
    void SetEntityID(int Value);
    void SetOrderId(int Value);
    void SetContext(TCustomTicketContext *Value);

    // Hooks for derived lines; empty here.
    virtual void DoTicketDiscount(Money Percent);
    virtual void DoClientDiscount(Money Percent);
    virtual void DoProductDiscount();
    virtual void DoPriceLevel(int Level);
    virtual QString GetPosName() const;
    virtual int GetUserID() const;
    virtual QString GetUserName() const;
    virtual QString GetClientName(int ClientID) const;

    // Folding an equal line S into this one: true when S was absorbed (the caller frees S). The
    // quantities and amounts are added and S's sub-lines are folded into this line's. AOnDisplay
    // and TakePromoIntoAccount have no effect: the sub-lines are compared with the promotion rule
    // unless this line is part of a promotion of type 3.
    bool Join(TCustomTicketItem *S, bool AOnDisplay, bool HasOwner, bool TakePromoIntoAccount);
    // Whether S is the same sale as this line: product, price, promotion, course, order and day.
    virtual bool CanJoinItem(const TCustomTicketItem *Src) const;
    // Whether two sub-lines are equal: text (digits and dashes aside), name, product, price, course.
    virtual bool CmpTicketItem(const TCustomTicketItem *A, const TCustomTicketItem *B) const;
    // Whether the sub-lines of this line and of S differ in kind or in proportion.
    bool DifferentMultipleItems(const TCustomTicketItem *S, bool TakePromoIntoAccount) const;
    // False only when both lines name a course change and the names differ.
    bool ChangeCourseSameCourse(const TCustomTicketItem *S) const;
    static QString StringReplaceNumbers(const QString &Text, QChar Char);

    // The line as the tills print it on a 40-column ticket (the journal's display text), built
    // from the code the line was created or read with, in the ticket's text locale.
    virtual QString AsText() const;
    const TTicketLocale &TextLocale() const;

    // The stream form: SaveToStream writes this line's record and then its sub-lines, setting
    // the block bits that let a reader rebuild the tree; LoadFromStream reads one record.
    void SaveToStream(QIODevice &Stream);
    void LoadFromStream(QIODevice &Stream);
    // Sets the block bits of this line and the stop bits of its direct sub-lines as the writers
    // need them; with JournalledOnly only the sub-lines that are written as journal rows count.
    void MarkBlocksForWriting(bool JournalledOnly = false);

    // The journal-row form (tickets/JournalColumns.h): Save appends this line's row and its
    // sub-lines' rows to the open journal table, all or none ("Can not save ticket. Reason: ..."
    // when the table lacks a column, or a value does not fit it); a model-only line writes
    // nothing unless it is marked persistent. Header columns come from the line's ticket when it
    // has one. bRemarksOnTicket has no effect. Load reads this line from the table's current row;
    // a column beyond the table's last leaves the field as it is.
    void Save(TTable &Table, bool bRemarksOnTicket = false);
    void Load(TTable &Table);
    // Whether the line is written as a journal row: a journal code, or marked persistent.
    bool IsJournalled() const { return n_Code <= N_CODE_DB_MAX || (n_ExtCode & ITEM_EXT_CODE_PERSISTENT); }

private:
    friend class TCustomTicketContext;
    // Load through a reader that serves all the rows of one ticket.
    void LoadRow(TicketRowsImpl::TRowReader &Reader);
    void CopyFrom(const TCustomTicketItem &Source, bool asStored);
    template <typename Fn> void ForSelfAndSubItems(Fn fn);
    template <typename Result, typename Fn> Result SumOverLines(Fn own) const;
    void ForgetOpenBlocks(const TCustomTicketItem *Item) const;
    bool JoinSubItems(const TCustomTicketItem *S);
    void JoinProductSubItem(const TCustomTicketItem &S);
    void AddCopyOf(const TCustomTicketItem &Source, bool NoJoin);
    QString FirstLineText(const TTicketLocale &Locale) const;
    QString SubtotalText(const TTicketLocale &Locale) const;
    QString WeightText(const TTicketLocale &Locale) const;

    std::vector<std::unique_ptr<TCustomTicketItem>> FItemList;
};

// One ticket: header values and the ordered list of its top-level lines, which it owns.
class TCustomTicketContext {
public:
    TCustomTicketContext();
    virtual ~TCustomTicketContext();
    TCustomTicketContext(const TCustomTicketContext &) = delete;
    TCustomTicketContext &operator=(const TCustomTicketContext &) = delete;

    std::int32_t FUser = 0, FPOS = 0, FBusUnit = 0, FTicket = 0, FTypeNr = 0, FSaleType = 0, FType = 0;
    TDateTime FDateTime = 0;
    Money FDiscountPercent;
    std::int32_t FPriceLevel = 1;
    std::int32_t FOrderId = 0;
    std::int32_t FEntityID = 0;
    std::int32_t FOrigTable = 0;      // new lines take it
    bool FCorrection = false;
    std::int32_t Qty = 0;             // ticket quantity of the subtotal
    Money SubTotal;                   // ticket amount of the subtotal
    QString TableNick;
    TTicketLocale TextLocale = TTicketLocale::System();   // the locale of the lines' AsText
    std::int32_t SubTable = 0, TableState = 0;
    QString DBTableName;
    std::int32_t DBRecNo = 0;
    bool CreditNotes = false;
    std::int32_t ChangeToClientID = 0;
    bool WasReopened = false, IsPrintSubtotal = false;
    bool ReadIncomplete = false;      // some of its journal rows could not be read
    void *Owner = nullptr;            // free reference for the holder
    Money FClientDiscountPercent;
    bool FUpdatingDiscounts = false;
    Money FTicketDiscountAmount;
    // Called by AddProduct with the new line and with each line it looks at.
    std::function<void(TCustomTicketItem *)> FProcedureAddCourseNumber;

    // The top-level lines.
    int GetCount() const { return int(FItems.size()); }
    TCustomTicketItem *GetItems(int Index) const;   // ETicketListError outside the list
    // Appends or inserts a line; the ticket becomes the context of the line and its sub-lines.
    TCustomTicketItem *Add(std::unique_ptr<TCustomTicketItem> Item);
    TCustomTicketItem *Insert(int Index, std::unique_ptr<TCustomTicketItem> Item);
    std::unique_ptr<TCustomTicketItem> Remove(TCustomTicketItem *Item);
    virtual void Clear();

    virtual void SetDiscountPercent(Money Value);
    virtual void Reset();
    virtual void InitContext(int AOrigTable = 0);
    // A new line carrying the ticket's header values; not yet part of the ticket.
    virtual std::unique_ptr<TCustomTicketItem> CreateItem(int ItemType, int AOrigTable = 0);
    // Adds a line in reading order: under the innermost open block, closing and opening blocks
    // by its block bits. Returns the line, or none when it was joined into another.
    virtual TCustomTicketItem *AddItem(std::unique_ptr<TCustomTicketItem> Item);
    virtual void Assign(const TCustomTicketContext &Source);
    // The same copy with every line and sub-line as the source holds them, none joined.
    void AssignAsStored(const TCustomTicketContext &Source);
    virtual void DoUpdateDiscounts();

    // Index from 0 inserts there; a negative index inserts before the last separator line, or
    // appends when there is none.
    TCustomTicketItem *InsertItem(int Index, std::unique_ptr<TCustomTicketItem> Item);
    // Adds a product line, joining it into an equal line above it when ADoJoin is set. Afterwards
    // Item is empty when the ticket took the line, and still holds it when the line has no product.
    void AddProduct(std::unique_ptr<TCustomTicketItem> &Item, int Level, bool ADoJoin);

    // Header values, set on the ticket and on every line.
    void SetTicket(int Value);
    void SetDateTime(TDateTime Value);
    void SetPos(int Value);
    void SetUser(int Value);
    void SetSaleType(int Value);
    void SetTypeNr(int Value);
    void SetType(int Value);
    void SetBusUnit(int Value);
    void SetEntityID(int Value);
    void SetOrigTable(int Value) { FOrigTable = Value; }
    void SetOrderId(int Value);
    void SetCorrection(bool Value);

    void SetClientDiscountPercent(Money Value);
    void SetTicketDiscount(Money Value);
    void SetPriceLevel(int Value);
    void UpdateDiscounts();
    void UpdateSubtotal();

    Money Discount() const;
    Money GetTicketDiscount() const;
    Money ProductDiscount() const;
    Money ClientDiscount() const;

    void Annulate(TAnnulmentReason Reason);

    // The stream form: the lines in tree order, one record each, no header or terminator.
    void SaveToStream(QIODevice &Stream);
    void LoadFromStream(QIODevice &Stream);

    // The journal-row form: Save appends the ticket's rows in tree order, all or none (see
    // TCustomTicketItem::Save). Load reads one ticket from the table's current row up to and
    // including its end line, leaving the table on the row after it; lines are never joined
    // while reading. OnRow, when given, is called with the table on each row before the cursor
    // leaves it, and the row's line as read when it holds each column as the table's typed reads
    // give it (the table has every journal column, the row read whole, no number cut to 32 bits),
    // else null. Rows that fail to read are reported together afterwards (ETicketRowError).
    void Save(TTable &Table, bool bRemarksOnTicket = false);
    // Raises what Save would raise for a row the table can not hold, and writes nothing: a change
    // of several tickets tries them all before it writes the first.
    void CheckSave(TTable &Table);
    void Load(TTable &Table, const std::function<void(TTable &, const TCustomTicketItem *)> &OnRow = {});

protected:
    // The line class of this ticket; CreateItem fills in what every new line takes.
    virtual std::unique_ptr<TCustomTicketItem> NewItem() const;

private:
    friend class TCustomTicketItem;
    void CopyFrom(const TCustomTicketContext &Source, bool asStored);
    void ForgetOpenBlocks(const TCustomTicketItem *Item);
    void TakeHeaderValues(const TCustomTicketItem &FirstLine);
    void PutHeaderValues(TCustomTicketItem &FirstLine) const;
    void WriteJournalRows(TTable &Table, bool write);
    template <typename Fn> void ForEachItem(Fn fn);

    std::vector<std::unique_ptr<TCustomTicketItem>> FItems;
    std::vector<TCustomTicketItem *> FGroupList;   // open blocks while reading, innermost last
};
