// The journal-row form of the ticket model: one row of the tills' journal table per line.
#include "tickets/JournalColumns.h"
#include "tickets/TicketModel.h"

#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "platform/db/ColumnDecoder.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace TicketRowsImpl {

namespace JC = JournalColumn;

constexpr qint64 MsecsPerDay = 86400000;

// A date-time split into the whole day and the time of day, without a time zone in between (a
// journal time that a clock change skips locally still stands as written).
struct TDayAndTime {
    QDate Day;
    QTime Time;
};

TDayAndTime SplitDateTime(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    double days = std::floor(value);
    qint64 msecs = std::llround((value - days) * double(MsecsPerDay));
    if (msecs >= MsecsPerDay) {
        days += 1;
        msecs -= MsecsPerDay;
    }
    return {DayNumberToDate(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(msecs))};
}

QString WithoutLeadingBlanks(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}

// The values of one journal row by position, built before anything is written so that a value
// the table can not hold refuses the whole ticket.
class TJournalRow {
public:
    void Text(int pos, const QString &value) { FCells.push_back({pos, value, false}); }
    void Int(int pos, qint64 value) { FCells.push_back({pos, QVariant(value), false}); }
    void Amount(int pos, Money value) { FCells.push_back({pos, QVariant(qint64(value.Raw())), true}); }
    void Date(int pos, const QDate &value) { FCells.push_back({pos, value.isValid() ? QVariant(value) : QVariant(), false}); }

    // Encodes the row into a scratch record of the table; the table's error when a value does
    // not fit.
    void Try(TTableFile &file, std::vector<char> &scratch) const
    {
        scratch.assign(size_t(file.RecordSize()), ' ');
        file.InitRecord(scratch.data());
        for (const TCell &cell : FCells) {
            if (cell.Money)
                file.SetCurrencyRaw(scratch.data(), cell.Pos, cell.Value.toLongLong());
            else
                file.SetValue(scratch.data(), cell.Pos, cell.Value);
        }
    }

    // Gives the change the row as a new row of the table; each value is checked as it is set.
    void Stage(TTable &table, TTableChange &change) const
    {
        table.Append();
        for (const TCell &cell : FCells) {
            TField &field = table.Fields(cell.Pos);
            if (cell.Money)
                field.SetAsCurrencyRaw(cell.Value.toLongLong());
            else
                field.SetValue(cell.Value);
        }
        change.Post(table);
    }

private:
    struct TCell {
        int Pos;
        QVariant Value;
        bool Money;
    };
    std::vector<TCell> FCells;
};

QString TimeText(const QTime &time, QChar separator)
{
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(time.hour()) + separator + two(time.minute()) + separator + two(time.second());
}

// The row of one line, the header columns taken from its ticket when it has one.
TJournalRow RowOf(const TCustomTicketItem &line, int columns)
{
    const TCustomTicketContext *ticket = line.FContext;
    TJournalRow row;
    row.Text(JC::C_DISPLAY, line.AsText());
    row.Int(JC::N_NR, line.n_Qty);
    row.Int(JC::N_PLU, line.n_PLU);
    row.Text(JC::C_NAME, line.c_Name);
    row.Amount(JC::N_UNIT_PR, line.n_UnitPrice);
    row.Amount(JC::N_PRICE, line.n_Price);
    row.Amount(JC::N_DISC, line.n_Discount);
    row.Amount(JC::N_DISC_PRC, line.n_DiscPerc);
    row.Amount(JC::N_TOTAL_PR, line.n_TotalPrice);
    row.Text(JC::C_GROUP, line.c_Group);
    row.Int(JC::N_VAT, line.n_Vat);
    row.Amount(JC::N_FIX_COST, line.n_FixtCost);
    row.Int(JC::N_TICKET, ticket ? ticket->FTicket : line.n_Ticket);
    const TDayAndTime when = SplitDateTime(ticket ? ticket->FDateTime : line.d_DateTime);
    row.Date(JC::D_DATE, when.Day);
    row.Text(JC::C_TIME, when.Time.isValid() ? TimeText(when.Time, line.TextLocale().TimeSeparator) : QString());
    row.Int(JC::N_POS, ticket ? ticket->FPOS : line.n_Pos);
    row.Int(JC::N_USER, ticket ? ticket->FUser : line.n_User);
    if (JC::N_ENTITYID < columns)
        row.Int(JC::N_ENTITYID, ticket ? ticket->FEntityID : line.n_EntityID);
    row.Amount(JC::N_PROVIS, line.n_Provis);
    row.Int(JC::N_WHOSPROV, line.n_WhosPro);
    row.Int(JC::N_SALETYPE, ticket ? ticket->FSaleType : line.n_SaleType);
    row.Int(JC::N_TYPE_NR, ticket && !line.IsPayment() ? ticket->FTypeNr : line.n_TypeNr);
    row.Text(JC::C_PRINT, line.GetCPrint());
    row.Int(JC::N_CODE, line.n_Code);
    row.Int(JC::N_TYPE, ticket ? ticket->FType : line.n_Type);
    row.Int(JC::N_SALE_ACC, line.n_SaleAccount);
    row.Int(JC::N_VAT_ACC, line.n_VatAccount);
    row.Int(JC::N_FIN_ACC, line.n_FinAccount);
    row.Int(JC::N_ORIG_TABLE, line.n_OrigTable);
    row.Int(JC::N_TABLE, line.n_Table);
    row.Int(JC::N_ROOM, line.n_Room);
    row.Int(JC::N_CLIENT, line.n_Client);
    row.Int(JC::N_REAL_QTY, line.n_RealQty);
    row.Amount(JC::N_JOB_CST, line.n_Job_Cost);
    row.Amount(JC::N_VAR_CST, line.n_Var_Cost);
    row.Amount(JC::N_TOT_CST, line.n_TotCost);
    row.Int(JC::N_BUS_UNIT, ticket ? ticket->FBusUnit : line.n_BusinessUnit);
    row.Int(JC::N_EXT_CODE, line.n_ExtCode);
    row.Int(JC::N_EXT_TYPE, line.n_ExtType);
    const auto amount = [&](int pos, Money value) {
        if (pos < columns)
            row.Amount(pos, value);
    };
    const auto whole = [&](int pos, qint64 value) {
        if (pos < columns)
            row.Int(pos, value);
    };
    amount(JC::N_ORG_PR, line.n_OriginPrice);
    amount(JC::N_PROD_DIS, line.n_ProductDiscount);
    amount(JC::N_TICK_DIS, line.n_TicketDiscount);
    amount(JC::N_RERC_VAL, line.n_PercentValue);
    amount(JC::N_CL_DISC, line.n_ClientDiscount);
    amount(JC::N_PR_DISC, line.n_PromoDiscount);
    amount(JC::N_PR_PERC, line.n_PromoPercent);
    whole(JC::N_PROMO_ID, line.n_PromoID);
    whole(JC::N_PR_TYPE, line.n_PromoType);
    amount(JC::NCONCPRICE, line.FConceptPrice);
    whole(JC::ORDERID, line.FOrderId);
    amount(JC::PRDDISCVAL, line.FProductDiscountValue);
    whole(JC::PRDDISCTYP, line.FProductDiscountType);
    whole(JC::CASHCHKID, line.FCashCheckId);
    whole(JC::SUMMARYID, line.FSummaryId);
    whole(JC::ORDERNO, line.FOrderNumber);
    whole(JC::ORDNOCNTID, line.FOrderNumberCounterId);
    whole(JC::PROMODTLID, line.FPromoDetailId);
    return row;
}

// The rows of a line and its sub-lines in tree order, setting the block bits on the lines as they
// go: nothing for a model-only line.
void CollectRows(TCustomTicketItem &line, int columns, std::vector<TJournalRow> &rows)
{
    if (!line.IsJournalled())
        return;
    line.MarkBlocksForWriting(true);
    rows.push_back(RowOf(line, columns));
    for (int i = 0; i < line.GetCount(); ++i)
        CollectRows(*line.GetItems(i), columns, rows);
}

// Appends the rows, all or none: the table must have the journal's columns, and every value must
// fit before anything is written. The rows and the end-of-file mark then go in with one write and
// the header's count after it, so a reader that takes no lock, or a kill at any moment, sees the
// whole ticket or none of it. With `write` false the rows are only tried: the same refusal,
// nothing written.
void WriteRows(TTable &table, const std::vector<TJournalRow> &rows, bool write = true)
{
    const QString action = QStringLiteral("save ticket");
    try {
        if (!table.Active() || !table.File())
            throw Exception(QStringLiteral("the journal table is not open"));
        const QString problem = JournalTableProblem(table);
        if (!problem.isEmpty())
            throw Exception(problem);
        if (!write) {
            std::vector<char> scratch;
            for (const TJournalRow &row : rows)
                row.Try(*table.File(), scratch);
            return;
        }
        // New rows of one table alone: the change writes them without a change record.
        TTableChange change(QStringLiteral("journal ticket"));
        for (const TJournalRow &row : rows)
            row.Stage(table, change);
        change.Commit();
    } catch (const Exception &error) {
        if (table.Active() && table.State() == dsInsert)
            table.Cancel();
        throw Exception(CanNotText(action, error.Message()));
    }
}

// Reads the columns of one row that exist in the table. A column every journal table has fails
// the row when it is missing and the program runs with DEBUG; otherwise it is skipped. The
// table's fields and their decoders are looked up once, when the reader is made: a ticket's rows
// are read with one reader, each value decoded straight from the record where the column's
// decoder takes it, else read through its field (which gives the same value or the error).
class TRowReader {
public:
    explicit TRowReader(TTable &table)
        : FTable(table), FColumns(std::min(table.FieldCount(), JC::Count)), FStrict(JournalDebugMode())
    {
        for (int pos = 0; pos < FColumns; ++pos) {
            FFields[size_t(pos)] = &table.Fields(pos);
            FDecoders[size_t(pos)] = table.File()->Column(pos);
        }
        FPluIsText = Has(JC::N_PLU) && FFields[JC::N_PLU]->DataType() == ftString;
    }

    TTable &Table() const { return FTable; }
    // Before each row: the record the columns are decoded from.
    void StartRow()
    {
        FRecord = FTable.CurrentRecord();
        FCut = false;
    }
    // Whether every column of the journal was there and each whole number read fitted its
    // field: then the line holds each of those columns as the table's typed reads give it.
    bool AsTyped() const { return FColumns == JC::Count && !FCut; }
    bool Has(int pos) const { return pos < FColumns; }
    TField *Column(int pos, bool everyTableHasIt)
    {
        if (pos < FColumns)
            return FFields[size_t(pos)];
        if (everyTableHasIt && FStrict)
            throw Exception(QStringLiteral("Field with index %1 does not exist in SALETABLE.DBF").arg(pos));
        return nullptr;
    }
    void Text(int pos, QString &target, bool everyTableHasIt = true)
    {
        if (TField *f = Column(pos, everyTableHasIt))
            ReadText(pos, *f, target);
    }
    void Int(int pos, std::int32_t &target, bool everyTableHasIt = true)
    {
        if (TField *f = Column(pos, everyTableHasIt)) {
            const qint64 value = LargeInt(pos, *f);
            target = std::int32_t(value);
            FCut = FCut || target != value;
        }
    }
    void Amount(int pos, Money &target, bool everyTableHasIt = true)
    {
        if (TField *f = Column(pos, everyTableHasIt)) {
            const TColumnDecoder &d = FDecoders[size_t(pos)];
            qint64 raw = 0;
            if (!FRecord || !d.CurrencyRaw || !d.CurrencyRaw(d, FRecord, raw))
                raw = f->AsCurrencyRaw();
            target = Money::FromRaw(raw);
        }
    }
    // A product number: a number column as it is, a text column's digits.
    void Plu(int pos, std::int64_t &target)
    {
        if (TField *f = Column(pos, true))
            target = FPluIsText ? f->AsString().trimmed().toLongLong() : LargeInt(pos, *f);
    }
    // The column's text in a buffer the reader keeps from row to row, for a text that is not
    // kept as it is; none when the table lacks the column.
    const QString *Passing(int pos)
    {
        TField *f = Column(pos, true);
        if (!f)
            return nullptr;
        ReadText(pos, *f, FPassing);
        return &FPassing;
    }
    void DateTime(TDateTime &target)
    {
        TField *date = Column(JC::D_DATE, true);
        TField *time = Column(JC::C_TIME, true);
        if (!date || !time)
            return;
        // The rows of a ticket mostly share their moment: a row whose date and time cells hold the
        // bytes of the row read before gets that row's value, which they alone gave.
        const TColumnDecoder &d = FDecoders[JC::D_DATE];
        const TColumnDecoder &t = FDecoders[JC::C_TIME];
        const bool keep = FRecord && d.Date && t.Text && size_t(d.Length) + size_t(t.Length) <= FMomentCells.size();
        if (keep && FMomentKnown && std::memcmp(FMomentCells.data(), FRecord + d.Offset, size_t(d.Length)) == 0
            && std::memcmp(FMomentCells.data() + d.Length, FRecord + t.Offset, size_t(t.Length)) == 0) {
            target = FMoment;
            return;
        }
        const QDate day = date->AsDate();
        ReadText(JC::C_TIME, *time, FPassing);
        const double fraction = JournalTimeOfDay(FPassing);
        target = (day.isValid() ? double(DateToDayNumber(day)) : 0.0) + (fraction > 0 ? fraction : 0.0);
        if (keep) {
            std::memcpy(FMomentCells.data(), FRecord + d.Offset, size_t(d.Length));
            std::memcpy(FMomentCells.data() + d.Length, FRecord + t.Offset, size_t(t.Length));
            FMoment = target;
            FMomentKnown = true;
        }
    }

private:
    qint64 LargeInt(int pos, TField &f) const
    {
        const TColumnDecoder &d = FDecoders[size_t(pos)];
        qint64 value = 0;
        if (FRecord && d.Integer && d.Integer(d, FRecord, value))
            return value;
        return f.AsLargeInt();
    }
    void ReadText(int pos, TField &f, QString &into) const
    {
        const TColumnDecoder &d = FDecoders[size_t(pos)];
        if (!FRecord || !d.Text || !d.Text(d, FRecord, into))
            f.ReadString(into);
    }

    TTable &FTable;
    int FColumns;
    bool FStrict;
    bool FPluIsText = false;
    bool FCut = false;
    const char *FRecord = nullptr;
    std::array<TField *, JC::Count> FFields{};
    std::array<TColumnDecoder, JC::Count> FDecoders{};
    QString FPassing;
    // The date and time cells of the last row whose moment was read, and that moment.
    std::array<char, 32> FMomentCells{};
    TDateTime FMoment = 0;
    bool FMomentKnown = false;
};

} // namespace TicketRowsImpl

using namespace TicketRowsImpl;

void TCustomTicketItem::Save(TTable &Table, bool)
{
    std::vector<TJournalRow> rows;
    CollectRows(*this, Table.FieldCount(), rows);
    WriteRows(Table, rows);
}

void TCustomTicketItem::Load(TTable &Table)
{
    TRowReader reader(Table);
    LoadRow(reader);
}

void TCustomTicketItem::LoadRow(TRowReader &r)
{
    r.StartRow();
    try {
        r.Text(JC::C_DISPLAY, c_Text);
        r.Int(JC::N_NR, n_Qty);
        r.Plu(JC::N_PLU, n_PLU);
        r.Text(JC::C_NAME, c_Name);
        r.Amount(JC::N_UNIT_PR, n_UnitPrice);
        r.Amount(JC::N_PRICE, n_Price);
        r.Amount(JC::N_DISC, n_Discount);
        r.Amount(JC::N_DISC_PRC, n_DiscPerc);
        r.Amount(JC::N_TOTAL_PR, n_TotalPrice);
        r.Text(JC::C_GROUP, c_Group);
        r.Int(JC::N_VAT, n_Vat);
        r.Amount(JC::N_FIX_COST, n_FixtCost);
        r.Int(JC::N_TICKET, n_Ticket);
        r.DateTime(d_DateTime);
        r.Int(JC::N_POS, n_Pos);
        r.Int(JC::N_USER, n_User);
        r.Int(JC::N_ENTITYID, n_EntityID, false);
        r.Amount(JC::N_PROVIS, n_Provis);
        r.Int(JC::N_WHOSPROV, n_WhosPro);
        r.Int(JC::N_SALETYPE, n_SaleType);
        r.Int(JC::N_TYPE_NR, n_TypeNr);
        if (const QString *print = r.Passing(JC::C_PRINT))
            SetCPrint(*print);
        r.Int(JC::N_CODE, n_Code);
        n_DetailCode = n_Code;
        r.Int(JC::N_TYPE, n_Type);
        r.Int(JC::N_SALE_ACC, n_SaleAccount);
        r.Int(JC::N_VAT_ACC, n_VatAccount);
        r.Int(JC::N_FIN_ACC, n_FinAccount);
        r.Int(JC::N_ORIG_TABLE, n_OrigTable);
        r.Int(JC::N_TABLE, n_Table);
        r.Int(JC::N_ROOM, n_Room);
        r.Int(JC::N_CLIENT, n_Client);
        r.Int(JC::N_REAL_QTY, n_RealQty);
        r.Amount(JC::N_JOB_CST, n_Job_Cost);
        r.Amount(JC::N_VAR_CST, n_Var_Cost);
        r.Amount(JC::N_TOT_CST, n_TotCost);
        r.Int(JC::N_BUS_UNIT, n_BusinessUnit);
        r.Int(JC::N_EXT_CODE, n_ExtCode);
        r.Int(JC::N_EXT_TYPE, n_ExtType);
        if (r.Has(JC::N_ORG_PR)) {
            r.Amount(JC::N_ORG_PR, n_OriginPrice);
            r.Amount(JC::N_PROD_DIS, n_ProductDiscount, false);
            r.Amount(JC::N_TICK_DIS, n_TicketDiscount, false);
            r.Amount(JC::N_RERC_VAL, n_PercentValue, false);
            if (r.Has(JC::N_CL_DISC)) {
                r.Amount(JC::N_CL_DISC, n_ClientDiscount);
                r.Amount(JC::N_PR_DISC, n_PromoDiscount, false);
                r.Amount(JC::N_PR_PERC, n_PromoPercent, false);
                r.Int(JC::N_PROMO_ID, n_PromoID, false);
                r.Int(JC::N_PR_TYPE, n_PromoType, false);
            }
        }
        r.Amount(JC::NCONCPRICE, FConceptPrice, false);
        r.Int(JC::ORDERID, FOrderId, false);
        r.Amount(JC::PRDDISCVAL, FProductDiscountValue, false);
        r.Int(JC::PRDDISCTYP, FProductDiscountType, false);
        r.Int(JC::CASHCHKID, FCashCheckId, false);
        r.Int(JC::SUMMARYID, FSummaryId, false);
        r.Int(JC::ORDERNO, FOrderNumber, false);
        r.Int(JC::ORDNOCNTID, FOrderNumberCounterId, false);
        r.Int(JC::PROMODTLID, FPromoDetailId, false);
        if (n_Code == N_CODE_CLADDRESS)
            c_Name = WithoutLeadingBlanks(c_Text);
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("TCustomTicketItem.Load %1. Error: %2").arg(r.Table().TableName(), error.Message()));
        throw;
    }
}

void TCustomTicketContext::WriteJournalRows(TTable &Table, bool write)
{
    const int columns = Table.FieldCount();
    std::vector<TJournalRow> rows;
    for (const auto &line : FItems) {
        if (line->n_Code == N_CODE_FIRSTLINE)
            PutHeaderValues(*line);
        CollectRows(*line, columns, rows);
    }
    WriteRows(Table, rows, write);
}

void TCustomTicketContext::Save(TTable &Table, bool)
{
    WriteJournalRows(Table, true);
}

void TCustomTicketContext::CheckSave(TTable &Table)
{
    WriteJournalRows(Table, false);
}

void TCustomTicketContext::Load(TTable &Table, const std::function<void(TTable &, const TCustomTicketItem *)> &OnRow)
{
    Reset();
    QStringList failures;
    TRowReader reader(Table);
    while (!Table.Eof()) {
        auto item = CreateItem(0, 0);
        bool asTyped = false;
        try {
            item->LoadRow(reader);
            asTyped = reader.AsTyped();
        } catch (const Exception &error) {
            failures << error.Message();
        }
        if (item->n_Code == N_CODE_FIRSTLINE || !(FDateTime > 0)) {
            TakeHeaderValues(*item);
            DBTableName = Table.TableName();
            DBRecNo = std::int32_t(Table.RecNo());
        }
        if (OnRow)
            OnRow(Table, asTyped ? item.get() : nullptr);
        // A line that would open a block deeper than any real ticket nests is kept as a plain line.
        if ((item->n_ExtCode & ITEM_EXT_CODE_START_BLOCK) && FGroupList.size() >= size_t(MaxTicketLineNesting)) {
            item->n_ExtCode &= ~ITEM_EXT_CODE_START_BLOCK;
            failures << QStringLiteral("The ticket nests its lines too deep (record %1).").arg(Table.RecNo());
        }
        const bool lastOfMenu = item->n_ExtCode & ITEM_EXT_CODE_STOP_MENU;
        const bool lastLine = item->n_Code == N_CODE_LASTLINE;
        const bool noJoin = item->GetNoJoin();
        item->SetNoJoin(true);
        if (TCustomTicketItem *added = AddItem(std::move(item))) {
            added->SetNoJoin(noJoin);
            if (lastOfMenu && added->FOwner)
                added->FOwner->RecoverMenu();
        }
        Table.Next();
        if (lastLine)
            break;
    }
    UpdateSubtotal();
    if (!failures.isEmpty())
        throw ETicketRowError(failures.join(u'\n'));
}
