#pragma once
#include "foundation/Money.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TCustomTicketContext;
class TCustomTicketItem;
class TJournalModule;
class TTable;

// The header of one journal ticket.
struct TJournalTicketHeader {
    std::int32_t nPOS = 0;          // till (station)
    std::int32_t nTicket = 0;
    std::int32_t nUser = 0;         // seller
    std::int32_t nType = 0;         // 0 ticket, 1 order, 2 invoice
    std::int32_t nSaleType = 0;     // 0 cash, 1 table, 2 client, 3 room, 4 wait list, 7 money action;
                                    // 101, 102, 103 empty ticket of a table, client or room
    Money nTypeNr;                  // table, client or room number; always whole
    double dDateTime = 0;           // days since 30 December 1899, the time as the fraction
    std::int32_t nBusUnit = 0;
    std::int32_t nPriceLevel = 0;   // 1 to 8
    std::int32_t nCode = 0;         // line code of the header line
    std::int32_t nOrigTable = 0;

    bool operator==(const TJournalTicketHeader &) const = default;
};

// One product line of a journal ticket.
struct TProduct {
    std::int32_t nCode = 0;
    std::int32_t nNr = 0;           // quantity
    Money nPlu;                     // whole product number
    Money nUnitPrice;
    Money nPrice;
    Money nDisc;
    Money nDiscPrc;
    Money nTotalPr;
    QString cGroup;
    std::int32_t nVat = 0;          // VAT number 1 to 5
    std::int32_t nSaleAcc = 0;
    std::int32_t nVatAcc = 0;
    std::int32_t nExtCode = 0;
    std::int32_t nExtType = 0;
    double nWeight = 0;             // real quantity
    Money nCost;
    Money nProductVatPercent;       // VAT rate as a fraction: 0.21 for 21 %
    std::int32_t Tag = 0;
    std::int32_t Brand = 0;
    std::int32_t Department = 0;
    std::int32_t Category = 0;
    std::int32_t Variety = 0;
    // Dimension number in the low 16 bits, its value in the high 16 bits.
    std::vector<std::uint32_t> Dimensions;
    std::int32_t Selector1 = 0;
    std::int32_t Selector2 = 0;
    std::int32_t Selector3 = 0;
    std::int32_t Selector4 = 0;
    std::int32_t SupplierID = 0;
    Money nVatPercent;              // VAT rate in percent
    Money nProdDiscount;
    Money nTicketDiscount;          // this line's share of the ticket discount
    Money nClientDiscount;
    Money nPromotionDiscount;
    QString cPrint;                 // print routing
    Money nCommission;
    Money nConceptPrice;

    // Reads the product line the journal table stands on (tickets/JournalColumns.h); a column the
    // table does not have, or can not read, gives 0.
    void ReadFromDB(TTable &table);
    // The same from the row's line as read (TCustomTicketContext::Load), reading again only the
    // columns the line holds otherwise: the number, the weight, and the print text.
    void ReadFromLine(const TCustomTicketItem &line, TTable &table);

    bool operator==(const TProduct &) const = default;
};

// One payment line of a journal ticket.
struct TPayment {
    bool IsCash = false;
    std::int32_t nCode = 0;
    std::int32_t nTypeNr = 0;       // payment method
    Money nTotalPr;                 // amount in the payment's currency
    Money nRate;                    // exchange rate
    Money nAmount;                  // nTotalPr times nRate
    std::int32_t nFinAccount = 0;   // ledger account
    std::int32_t Whos = 0;
    std::int32_t StaffCode = 0;

    // Reads the payment line the journal table stands on, as TProduct::ReadFromDB does.
    void ReadFromDB(TTable &table);
    // The same from the row's line as read, which holds each of these columns as read here.
    void ReadFromLine(const TCustomTicketItem &line);

    bool operator==(const TPayment &) const = default;
};

// The code and number ("N_NR") of one journal row of a ticket, whatever the row holds.
struct TJournalRowCode {
    std::int32_t nCode = 0;
    std::int32_t nNr = 0;
    bool operator==(const TJournalRowCode &) const = default;
};

// One ticket of the tills' journal as the journal readers decode it. The journal module
// (tickets/JournalModule.h) that reads it is its owner.
class TTicket {
public:
    explicit TTicket(TJournalModule *owner = nullptr);
    TTicket(const TTicket &) = delete;
    TTicket &operator=(const TTicket &) = delete;
    TTicket(TTicket &&);
    TTicket &operator=(TTicket &&);
    ~TTicket();

    // Clears what one ticket read holds; StaffCode, AfterDayClosing, DayStamp, Tag and
    // TicketContext stay.
    void Reset();

    TProduct &AddProduct(std::unique_ptr<TProduct> product);
    // A payment without a ledger account takes the one of its payment method from the owner.
    TPayment &AddPayment(std::unique_ptr<TPayment> payment);
    const std::vector<std::unique_ptr<TProduct>> &Products() const { return FProductList; }
    const std::vector<std::unique_ptr<TPayment>> &Payments() const { return FPaymentList; }
    // Removes and frees the lines for which `drop` holds; the others keep their order.
    template <class TPredicate>
    void RemoveProducts(TPredicate drop)
    {
        std::erase_if(FProductList, [&drop](const std::unique_ptr<TProduct> &line) { return drop(*line); });
    }
    template <class TPredicate>
    void RemovePayments(TPredicate drop)
    {
        std::erase_if(FPaymentList, [&drop](const std::unique_ptr<TPayment> &line) { return drop(*line); });
    }

    // FixedSubtotal when it is set, else the sum of the lines.
    Money GetSubtotal() const;
    // Sum of the quantities, wrapping around in 32 bits as the tills count.
    std::int32_t GetQty() const;

    // The seller's name and system name, as the owner knows the header's user; empty without one.
    QString GetUsername() const;
    QString GetUserSysname() const;

    // Reads the next ticket of FDataSet from its current row on: rows are passed over up to a
    // header line, then the ticket is read up to and past its end line, in detail (with its
    // TicketContext) when the owner reads so. False at the end of the table, or when the table
    // ends before the ticket's end line. Errors of the table pass on.
    bool ReadTicket();
    // The header values of the header line the table stands on.
    void ReadTicketHeader(TTable &table);

    TJournalModule *FOwner = nullptr;
    TTable *FDataSet = nullptr;     // the journal table it was read from, if any
    std::int32_t StaffCode = 0;
    TJournalTicketHeader TicketHeader;
    Money FixedSubtotal;
    bool AfterDayClosing = false;
    double DayStamp = 0;
    std::int32_t Couverts = 0;
    Money RepBudget;
    std::int32_t Tag = 0;
    QString Remark;
    // The code and number of each of the ticket's journal rows read from the journal table, from
    // its header row to its end row. The binary journal keeps no such rows: empty for its tickets.
    std::vector<TJournalRowCode> RowCodes;
    // The full ticket model, when the owner reads in detail.
    std::unique_ptr<TCustomTicketContext> TicketContext;

private:
    bool DoReadTicket();
    bool DoReadDetaildTicket();
    // What one row adds to the ticket, by its line code (returned); `detail` reads every header
    // line and leaves the budget line to the ticket model. With the row's line as the ticket
    // model read it, the values it holds as this reads them are taken from it.
    int ReadRow(TTable &table, bool detail, bool &headerRead, const TCustomTicketItem *line = nullptr);
    void NoteDayClosing(TTable &table, int code, const TCustomTicketItem *line = nullptr);

    std::vector<std::unique_ptr<TProduct>> FProductList;
    std::vector<std::unique_ptr<TPayment>> FPaymentList;
    // The day folder of the archived table read in detail (empty for a live table), worked out
    // once per table: finding the file takes system calls that would cost more than the ticket.
    const TTable *FFolderTable = nullptr;
    QString FFolderTableName;
    QString FDayFolder;
};
