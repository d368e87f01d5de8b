/*
 * Turns the rows of a journal table into tickets: a header, product lines, payment lines and a few
 * single values. ReadTicket passes over rows up to a header line, then hands over to a plain loop
 * or to the ticket model's Load, and both send their rows through ReadRow, which sorts them by
 * line code. The table's current row is shared state: the helpers read from where it stands, and
 * it is left past the end line for the next call. The owning module supplies product and payment
 * data and keeps the day-closing record and the read errors.
 */
#include "tickets/JournalTicket.h"

#include "core/MoneyHelpers.h"
#include "foundation/DayNumber.h"
#include "foundation/TableUtils.h"
#include "platform/db/Table.h"
#include "tickets/JournalColumns.h"
#include "tickets/JournalModule.h"
#include "tickets/TicketModel.h"

#include <QApplication>
#include <QFileInfo>

namespace JournalTicketImpl {

namespace JC = JournalColumn;

// A product number or other whole number kept as money.
Money WholeAt(TTable &table, int column)
{
    // The integer division drops the decimals toward zero, without rounding: 12.75 becomes 12.
    return Money::FromInt(GetAsCurrency(table, column).Raw() / Money::Scale);
}

// Sounds only under a QApplication; with a plain QCoreApplication, or with no application object,
// the cast gives null and nothing happens.
void Beep()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

} // namespace JournalTicketImpl

using namespace JournalTicketImpl;

// The constructor, moves and destructor are defined here because TicketContext is a unique_ptr to
// a class the header only declares; destroying it needs the full type from TicketModel.h.
TTicket::TTicket(TJournalModule *owner) : FOwner(owner) {}
TTicket::TTicket(TTicket &&) = default;
TTicket &TTicket::operator=(TTicket &&) = default;
TTicket::~TTicket() = default;

void TTicket::Reset()
{
    TicketHeader = TJournalTicketHeader();
    FixedSubtotal = Money();
    Couverts = 0;
    RepBudget = Money();
    Remark.clear();
    RowCodes.clear();
    // Popping frees each line but keeps the vector's capacity, so a ticket object reused for a
    // whole day need not allocate the list again.
    while (!FProductList.empty())
        FProductList.pop_back();
    while (!FPaymentList.empty())
        FPaymentList.pop_back();
}

TProduct &TTicket::AddProduct(std::unique_ptr<TProduct> product)
{
    FProductList.push_back(std::move(product));
    return *FProductList.back();
}

TPayment &TTicket::AddPayment(std::unique_ptr<TPayment> payment)
{
    // Only a zero account is looked up, so an account read from the journal wins. An unknown
    // payment method leaves it at 0.
    if (payment->nFinAccount == 0 && FOwner)
        if (const TJournalPaymentMethod *method = FOwner->PaymentMethod(payment->nTypeNr))
            payment->nFinAccount = method->FinAccount;
    FPaymentList.push_back(std::move(payment));
    return *FPaymentList.back();
}

Money TTicket::GetSubtotal() const
{
    // Zero means not set, so a subtotal can not be fixed at zero: with lines of 10 and 5 and a
    // FixedSubtotal of 0 the result is 15.
    if (!FixedSubtotal.IsZero())
        return FixedSubtotal;
    Money total;
    for (const auto &product : FProductList)
        total += product->nTotalPr;
    return total;
}

std::int32_t TTicket::GetQty() const
{
    // Summed unsigned because signed overflow is undefined in C++. Negative quantities still come
    // out right: 5 and -2 give 3.
    std::uint32_t total = 0;
    for (const auto &product : FProductList)
        total += std::uint32_t(product->nNr);
    return std::int32_t(total);
}

QString TTicket::GetUsername() const
{
    return FOwner ? FOwner->GetUserName(TicketHeader.nUser, false) : QString();
}

QString TTicket::GetUserSysname() const
{
    return FOwner ? FOwner->GetUserName(TicketHeader.nUser, true) : QString();
}

// --- reading from a journal table ------------------------------------------------------------------

void TProduct::ReadFromDB(TTable &table)
{
    nCode = GetAsInteger(table, JC::N_CODE);
    nNr = GetAsInteger(table, JC::N_NR);
    nPlu = WholeAt(table, JC::N_PLU);
    nUnitPrice = GetAsCurrency(table, JC::N_UNIT_PR);
    nPrice = GetAsCurrency(table, JC::N_PRICE);
    nDisc = GetAsCurrency(table, JC::N_DISC);
    nDiscPrc = GetAsCurrency(table, JC::N_DISC_PRC);
    nTotalPr = GetAsCurrency(table, JC::N_TOTAL_PR);
    cGroup = GetAsString(table, JC::C_GROUP).trimmed();
    nVat = GetAsInteger(table, JC::N_VAT);
    nSaleAcc = GetAsInteger(table, JC::N_SALE_ACC);
    nVatAcc = GetAsInteger(table, JC::N_VAT_ACC);
    nExtCode = GetAsInteger(table, JC::N_EXT_CODE);
    nExtType = GetAsInteger(table, JC::N_EXT_TYPE);
    nCost = GetAsCurrency(table, JC::N_TOT_CST);
    nWeight = GetAsFloat(table, JC::N_REAL_QTY);
    cPrint = GetAsString(table, JC::C_PRINT).trimmed();
    nProductVatPercent = GetVatPercent(nVat);
    // One test on N_RERC_VAL decides for this whole group of columns. A table too short for it
    // leaves the commission and the discounts at zero, and the percentage comes from the VAT
    // number instead: 0.21 becomes 21.
    if (JC::N_RERC_VAL < table.FieldCount()) {
        nVatPercent = GetAsCurrency(table, JC::N_RERC_VAL);
        nCommission = GetAsCurrency(table, JC::N_ORG_PR);
        nProdDiscount = GetAsCurrency(table, JC::N_PROD_DIS);
        nTicketDiscount = GetAsCurrency(table, JC::N_TICK_DIS);
        nClientDiscount = GetAsCurrency(table, JC::N_CL_DISC);
        nPromotionDiscount = GetAsCurrency(table, JC::N_PR_DISC);
    } else {
        nVatPercent = GetVatPercent(nVat) * 100;
    }
    // When the VAT number gives no rate, the percentage stored in the row is used: 21 becomes
    // 0.21. If both are zero the rate stays zero.
    if (nProductVatPercent.IsZero())
        nProductVatPercent = nVatPercent / Money::FromInt(100);
    nConceptPrice = GetAsCurrency(table, JC::NCONCPRICE);
}

// The table must still stand on the row that `line` was made from, since three columns are read
// from it again.
void TProduct::ReadFromLine(const TCustomTicketItem &line, TTable &table)
{
    nCode = line.n_Code;
    nNr = line.n_Qty;
    // Read as an amount, cut to whole: a line reads the number as a whole number.
    nPlu = WholeAt(table, JC::N_PLU);
    nUnitPrice = line.n_UnitPrice;
    nPrice = line.n_Price;
    nDisc = line.n_Discount;
    nDiscPrc = line.n_DiscPerc;
    nTotalPr = line.n_TotalPrice;
    cGroup = line.c_Group.trimmed();
    nVat = line.n_Vat;
    nSaleAcc = line.n_SaleAccount;
    nVatAcc = line.n_VatAccount;
    nExtCode = line.n_ExtCode;
    nExtType = line.n_ExtType;
    nCost = line.n_TotCost;
    // A line keeps the weight whole and the print text as its printer bits.
    nWeight = GetAsFloat(table, JC::N_REAL_QTY);
    cPrint = GetAsString(table, JC::C_PRINT).trimmed();
    nProductVatPercent = GetVatPercent(nVat);
    nVatPercent = line.n_PercentValue;
    nCommission = line.n_OriginPrice;
    nProdDiscount = line.n_ProductDiscount;
    nTicketDiscount = line.n_TicketDiscount;
    nClientDiscount = line.n_ClientDiscount;
    nPromotionDiscount = line.n_PromoDiscount;
    if (nProductVatPercent.IsZero())
        nProductVatPercent = nVatPercent / Money::FromInt(100);
    nConceptPrice = line.FConceptPrice;
}

// IsCash and nAmount are not set here; ReadRow has the owner complete the payment afterwards. The
// rate comes from the same line value that holds the VAT percentage on a product line.
void TPayment::ReadFromLine(const TCustomTicketItem &line)
{
    nCode = line.n_Code;
    nTypeNr = line.n_TypeNr;
    nTotalPr = line.n_TotalPrice;
    nFinAccount = line.n_FinAccount;
    nRate = line.n_PercentValue;
    Whos = line.n_WhosPro;
}

void TPayment::ReadFromDB(TTable &table)
{
    nCode = GetAsInteger(table, JC::N_CODE);
    nTypeNr = GetAsInteger(table, JC::N_TYPE_NR);
    nTotalPr = GetAsCurrency(table, JC::N_TOTAL_PR);
    nFinAccount = GetAsInteger(table, JC::N_FIN_ACC);
    nRate = GetAsCurrency(table, JC::N_RERC_VAL);
    Whos = GetAsInteger(table, JC::N_WHOSPROV);
}

void TTicket::ReadTicketHeader(TTable &table)
{
    TJournalTicketHeader &h = TicketHeader;
    h.nPOS = GetAsInteger(table, JC::N_POS);
    h.nTicket = GetAsInteger(table, JC::N_TICKET);
    h.nUser = GetAsInteger(table, JC::N_USER);
    h.nType = GetAsInteger(table, JC::N_TYPE);
    h.nSaleType = GetAsInteger(table, JC::N_SALETYPE);
    h.nTypeNr = WholeAt(table, JC::N_TYPE_NR);
    h.nOrigTable = GetAsInteger(table, JC::N_ORIG_TABLE);
    // Date and time add up to one day number: day 45000 at 18:00 gives 45000.75. An empty or
    // missing date leaves only the time fraction.
    h.dDateTime = 0;
    if (TField *date = GetField(table, JC::D_DATE); date && !date->IsNull())
        h.dDateTime = double(DateToDayNumber(date->AsDate()));
    const double time = JournalTimeOfDay(GetAsString(table, JC::C_TIME));
    // A negative result means the time could not be read: the ticket is kept with its date alone,
    // and the beep is the only sign.
    if (time < 0)
        Beep();
    else
        h.dDateTime += time;
    // On a header line the column N_NR, the quantity on a product line, holds the price level.
    // Values outside 1 to 8, such as 0 or 9, become level 1.
    h.nPriceLevel = GetAsInteger(table, JC::N_NR);
    if (h.nPriceLevel < 1 || h.nPriceLevel > 8)
        h.nPriceLevel = 1;
    h.nCode = GetAsInteger(table, JC::N_CODE);
    h.nBusUnit = GetAsInteger(table, JC::N_BUS_UNIT);
}

void TTicket::NoteDayClosing(TTable &table, int code, const TCustomTicketItem *line)
{
    // Only the first end line with number 11111 is recorded, because a non-zero FEndOfDayLine
    // blocks later ones. RecNo is right only while the table still stands on that row.
    if (code == N_CODE_LASTLINE && FOwner && FOwner->FEndOfDayLine == 0
        && (line ? line->n_Qty : GetAsInteger(table, JC::N_NR)) == 11111)
        FOwner->FEndOfDayLine = table.RecNo();
}

int TTicket::ReadRow(TTable &table, bool detail, bool &headerRead, const TCustomTicketItem *line)
{
    const int code = line ? line->n_Code : GetAsInteger(table, JC::N_CODE);
    NoteDayClosing(table, code, line);
    // Recorded before the code is sorted out, so rows that none of the branches below handles are
    // listed too.
    RowCodes.push_back({code, line ? line->n_Qty : GetAsInteger(table, JC::N_NR)});
    if (code == N_CODE_FIRSTLINE) {
        // In a plain read the first header line wins; in a detailed read each further one
        // overwrites the header.
        if (detail || !headerRead)
            ReadTicketHeader(table);
        headerRead = true;
    } else if (IsProduct(code)) {
        auto product = std::make_unique<TProduct>();
        if (line)
            product->ReadFromLine(*line, table);
        else
            product->ReadFromDB(table);
        if (FOwner)
            FOwner->GetRetailProps(*product);
        AddProduct(std::move(product));
    } else if (code == N_CODE_STAFFCARD) {
        // Held until the next payment row, which takes it and sets it back to 0. A staff card row
        // with 12 followed by two payments gives 12 to the first and 0 to the second.
        StaffCode = line ? line->n_WhosPro : GetAsInteger(table, JC::N_WHOSPROV);
    } else if (code == N_CODE_TICKETREMARK) {
        Remark = (line ? line->c_Name : GetAsString(table, JC::C_NAME)).trimmed();
    } else if (IsPayment(code)) {
        auto payment = std::make_unique<TPayment>();
        if (line)
            payment->ReadFromLine(*line);
        else
            payment->ReadFromDB(table);
        payment->StaffCode = StaffCode;
        if (FOwner)
            FOwner->CompletePayment(*payment, false);
        AddPayment(std::move(payment));
        StaffCode = 0;
    } else if (code == N_CODE_COUVERTS) {
        Couverts = line ? line->n_Qty : GetAsInteger(table, JC::N_NR);
    } else if (code == N_CODE_REPCRDREST && !detail) {
        RepBudget = GetAsCurrency(table, JC::N_TOTAL_PR);
    }
    return code;
}

// Does not clear the ticket itself: lines are appended, so a reused ticket needs Reset first.
// StaffCode is cleared here because Reset leaves it.
bool TTicket::ReadTicket()
{
    if (!FDataSet)
        return false;
    TTable &table = *FDataSet;
    if (!table.Active())
        table.Open();
    StaffCode = 0;
    for (; !table.Eof(); table.Next()) {
        const int code = GetAsInteger(table, JC::N_CODE);
        // The table is not moved on, so the reader chosen here starts at the header line itself.
        if (code == N_CODE_FIRSTLINE)
            return FOwner && FOwner->DetailInclude() ? DoReadDetaildTicket() : DoReadTicket();
        // Rows outside a ticket are checked too, so a day-closing line met while searching is
        // still recorded.
        NoteDayClosing(table, code);
    }
    return false;
}

bool TTicket::DoReadTicket()
{
    TTable &table = *FDataSet;
    // Taken before the rows are read, so the ticket whose own end line closes the day does not
    // count as after the closing.
    AfterDayClosing = FOwner && FOwner->FEndOfDayLine != 0;
    bool headerRead = false;
    for (; !table.Eof(); table.Next()) {
        if (ReadRow(table, false, headerRead) == N_CODE_LASTLINE) {
            // Returning skips the loop's own step, so the end line is passed here; otherwise the
            // next search would start on it.
            table.Next();
            return true;
        }
    }
    return false;
}

// Needs an owner, which ReadTicket has checked. The ticket model is made once and reused for later
// tickets, so its ReadIncomplete flag must be cleared before each load.
bool TTicket::DoReadDetaildTicket()
{
    TTable &table = *FDataSet;
    if (!TicketContext)
        TicketContext = FOwner->NewTicketContext();
    bool headerRead = false;
    TicketContext->ReadIncomplete = false;
    try {
        // Load calls back with the rows it reads, so the ticket model and this ticket are filled
        // in one pass over the table.
        TicketContext->Load(table, [&](TTable &row, const TCustomTicketItem *line) { ReadRow(row, true, headerRead, line); });
    } catch (const ETicketRowError &error) {
        // The ticket stays as far as its rows could be read; the failures are the day's errors.
        TicketContext->ReadIncomplete = true;
        FOwner->NoteReadError(table.FullPath(), error.Message());
    }
    const int count = TicketContext->GetCount();
    // Judged by the last line loaded: a ticket without lines, or one cut off before its end line,
    // gives false though what was read stays in place.
    const bool complete = count > 0 && TicketContext->GetItems(count - 1)->n_Code == N_CODE_LASTLINE;
    // The detail report finds an archived ticket's day folder in its first line.
    const QString tableName = table.DatabaseName() + u'|' + table.TableName();
    // Both the table object and its name are compared, since one TTable can be opened on another
    // day's file. A file not called SALEDATA.DBF gives an empty folder, and the first line's name
    // is then left alone.
    if (FFolderTable != &table || FFolderTableName != tableName) {
        const QFileInfo file(table.FullPath());
        FFolderTable = &table;
        FFolderTableName = tableName;
        FDayFolder = file.fileName().compare(QStringLiteral("SALEDATA.DBF"), Qt::CaseInsensitive) == 0 ? file.path() + u'/'
                                                                                                      : QString();
    }
    // A ticket read only in part is never written back to its day: it names none.
    if (count > 0 && !FDayFolder.isEmpty())
        TicketContext->GetItems(0)->c_Name = TicketContext->ReadIncomplete ? QString() : FDayFolder;
    return complete;
}
