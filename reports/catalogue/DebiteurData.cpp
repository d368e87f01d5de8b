/*
 * Gathers the payments of client sales from the journal tables of a range of days into a tree:
 * client, payment method and, when asked for, month and day. OpenDate drives the run: it empties
 * the old result, then reads the archive table of each past day and the live till tables for
 * today. CollectTable walks the rows and adds the amounts, while Client and Method make a node the
 * first time its number turns up. Names come from client tables opened once in the constructor,
 * and the report goes on without them when they cannot be opened.
 */
#include "reports/catalogue/DebiteurData.h"

#include "clients/ClientTables.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "reports/framework/ProgressDlg.h"
#include "reports/framework/ReportPeriod.h"
#include "tickets/JournalColumns.h"
#include "tickets/TicketConsts.h"
#include "till-config/PaymentList.h"

#include <QDir>
#include <QMessageBox>

namespace DebiteurDataDetail {

// One hook shared by all instances, made on first use; the returned reference serves both to set
// it and to call it. While it is empty, ProgressStep does nothing.
std::function<void(TProgressDlg &)> &ProgressHook()
{
    static std::function<void(TProgressDlg &)> hook;
    return hook;
}

// Values a journal row must carry in its sale type and type columns to be counted by CollectTable.
constexpr int SaleTypeClient = 2;
constexpr int TypeTicket = 0;
constexpr int TypeInvoice = 2;

// Opens a client table read-only; a table that is not there is done without quietly, one that is
// there and will not open is an error for the caller to report.
std::unique_ptr<TTable> OpenClientsTable(const QString &folder, const QString &name, QString &error)
{
    auto table = std::make_unique<TTable>();
    try {
        table->SetDatabaseName(folder);
        table->SetTableName(name);
        table->SetReadOnly(true);
        // Null with `error` untouched means absent; null with `error` filled means it failed to
        // open.
        if (!table->Exists())
            return nullptr;
        table->Open();
        // Both are keyed on their first field, whatever the installation calls it.
        if (table->FieldCount() > 0)
            table->SetIndexFieldNames(table->Fields(0).FieldName());
        return table;
    } catch (const Exception &e) {
        // Both tables share one error text and the first message is kept, so the user sees a
        // single box.
        if (error.isEmpty())
            error = e.Message();
        return nullptr;
    }
}

// A table with fewer columns than expected gives an empty text instead of a failing field access.
QString TextOf(TTable &table, int field)
{
    return field < table.FieldCount() ? table.Fields(field).AsString().trimmed() : QString();
}

} // namespace DebiteurDataDetail

using namespace DebiteurDataDetail;

TDayData &TMonthData::Day(const QDate &day)
{
    // Days come in order, so the last one is the likely match.
    for (auto it = FDayDataList.rbegin(); it != FDayDataList.rend(); ++it)
        if ((*it)->FDataDate == day)
            return **it;
    auto data = std::make_unique<TDayData>();
    data->FDataDate = day;
    data->FName = day.toString(QStringLiteral("yyyy-MM-dd"));
    FDayDataList.push_back(std::move(data));
    return *FDayDataList.back();
}

TMonthData &TSaleType::Month(const QDate &day)
{
    // A month is keyed by its first day: 2024-03-17 is looked up as 2024-03-01 and named 2024-03.
    const QDate first(day.year(), day.month(), 1);
    for (auto it = FMonthDataList.rbegin(); it != FMonthDataList.rend(); ++it)
        if ((*it)->FDataDate == first)
            return **it;
    auto month = std::make_unique<TMonthData>();
    month->FDataDate = first;
    month->FName = first.toString(QStringLiteral("yyyy-MM"));
    FMonthDataList.push_back(std::move(month));
    return *FMonthDataList.back();
}

void TDebiteurData::SetProgressHook(std::function<void(TProgressDlg &)> hook)
{
    ProgressHook() = std::move(hook);
}

void TDebiteurData::ProgressStep(TProgressDlg &progress)
{
    // OpenDate calls this after each day and before it reads Stop(), so what the hook does to the
    // dialog counts for that same day.
    if (ProgressHook())
        ProgressHook()(progress);
}

TDebiteurData::TDebiteurData(QWidget *parent) : FParent(parent)
{
    const QString folder = DravikSettings().ClientsPath;
    QString error;
    TableClients = OpenClientsTable(folder, QStringLiteral("Cliens.db"), error);
    TableCLType = OpenClientsTable(folder, QStringLiteral("Cltype.DB"), error);
    if (!error.isEmpty())
        MessageBoxes::ShowError(error, MessageBoxes::OkButton);
}

TDebiteurData::~TDebiteurData() = default;

void TDebiteurData::CleanClientList()
{
    // The index holds plain pointers to clients owned by the list, so the two must be emptied
    // together.
    FClientIndex.clear();
    FClientList.clear();
}

TPaymentReportClient &TDebiteurData::Client(int id)
{
    if (TPaymentReportClient *known = FClientIndex.value(id))
        return *known;
    auto client = std::make_unique<TPaymentReportClient>();
    client->FID = id;
    try {
        // The lookup relies on the index OpenClientsTable set on the first field. An unknown
        // number simply leaves the texts empty.
        if (TableClients && TableClients->FindKey({id})) {
            QStringList parts;
            for (int field : {cfPrename, cfSurnames, cfName}) {
                const QString part = TextOf(*TableClients, field);
                // Empty parts are left out so that the joined name has no double spaces.
                if (!part.isEmpty())
                    parts << part;
            }
            client->FName = parts.join(u' ');
            client->FCardID = TextOf(*TableClients, cfCardID);
            const int group = cfClientType < TableClients->FieldCount() ? TableClients->Fields(cfClientType).AsInteger() : 0;
            if (TableCLType && TableCLType->FindKey({group}))
                if (TField *name = TableCLType->FindField(QStringLiteral("Name")))
                    client->FCLType = name->AsString().trimmed();
        }
    } catch (const Exception &) {
        // A damaged client row leaves the client without a name; its payments still count.
    }
    // Registered even when no row was found, so each number is looked up only once per run.
    FClientIndex.insert(id, client.get());
    FClientList.push_back(std::move(client));
    return *FClientList.back();
}

TSaleType &TDebiteurData::Method(TPaymentReportClient &client, int id)
{
    for (const auto &method : client.FPaymentList)
        if (method->FID == id)
            return *method;
    auto method = std::make_unique<TSaleType>();
    method->FID = id;
    // A method the payment list does not know counts at rate 1, without a name.
    method->FExchangeRate = Money::FromInt(1);
    if (TPaymentInfo *info = Payments().SeekPayment(id)) {
        method->FName = info->Name();
        method->FExchangeRate = info->BayValue();
        method->FGroup = info->GroupID();
    }
    client.FPaymentList.push_back(std::move(method));
    return *client.FPaymentList.back();
}

void TDebiteurData::CollectTable(TTable &table, const QDate &day)
{
    namespace JC = JournalColumn;
    // Checked before any row is booked. The exception makes ReadArchive list the day as
    // unavailable and ReadLive pass over the file.
    if (table.FieldCount() <= JC::N_TYPE)
        throw Exception(QStringLiteral("%1 is no journal table").arg(table.TableName()));
    TField &saleType = table.Fields(JC::N_SALETYPE);
    TField &type = table.Fields(JC::N_TYPE);
    TField &code = table.Fields(JC::N_CODE);
    TField &typeNr = table.Fields(JC::N_TYPE_NR);
    TField &total = table.Fields(JC::N_TOTAL_PR);
    // The rate column is optional; without it the method's own rate is used for each row.
    TField *rateField = JC::N_RERC_VAL < table.FieldCount() ? &table.Fields(JC::N_RERC_VAL) : nullptr;
    // Payment rows do not name their client: they belong to the last first line read, so the rows
    // must be taken in table order. Starting at null for each table keeps a payment without a
    // first line from going to the previous table's client.
    TPaymentReportClient *client = nullptr;
    for (table.First(); !table.Eof(); table.Next()) {
        if (saleType.AsInteger() != SaleTypeClient)
            continue;
        const int ticketType = type.AsInteger();
        if (ticketType != TypeTicket && ticketType != TypeInvoice)
            continue;
        const int lineCode = code.AsInteger();
        if (lineCode == N_CODE_FIRSTLINE) {
            // The same column holds the client number on a first line and the payment method on a
            // payment line.
            client = &Client(typeNr.AsInteger());
            continue;
        }
        const Money amount = Money::FromRaw(total.AsCurrencyRaw());
        // Change rows count only when they carry an amount, so that empty ones do not raise the
        // quantities.
        const bool payment = lineCode == N_CODE_PAYMENT || lineCode == N_CODE_MONEYBACK
            || ((lineCode == N_CODE_CHANGE || lineCode == N_CODE_CHANGEBACK) && !amount.IsZero());
        if (!payment || !client)
            continue;
        TSaleType &method = Method(*client, typeNr.AsInteger());
        Money rate = rateField ? Money::FromRaw(rateField->AsCurrencyRaw()) : Money();
        // The rate stored with the row wins; zero means none was stored.
        if (rate.IsZero())
            rate = method.FExchangeRate;
        // An amount of 50.00 at a rate of 1.10 adds 50.00 to FAmount and 55.00 to FExAmount. The
        // client total takes only the exchanged amount, as its methods can have different rates.
        const Money exchanged = amount * rate;
        client->FtotalAmount += exchanged;
        ++client->FTOTALQTY;
        method.FAmount += amount;
        method.FExAmount += exchanged;
        ++method.FQTY;
        // Must be set before OpenDate, since months and days are filled only while reading. Each
        // payment is added at both levels, so the days add up to their month and the months to the
        // method.
        if (FGroupOnMonth) {
            TMonthData &month = method.Month(day);
            TDayData &dayData = month.Day(day);
            month.FAmount += amount;
            month.FExAmount += exchanged;
            ++month.FQTY;
            dayData.FAmount += amount;
            dayData.FExAmount += exchanged;
            ++dayData.FQTY;
        }
    }
}

void TDebiteurData::ReadArchive(const QDate &day)
{
    try {
        TTable table;
        table.SetDatabaseName(DravikSettings().GetArchiveFolder(day));
        table.SetTableName(QStringLiteral("SaleData.Dbf"));
        table.SetReadOnly(true);
        table.Open();
        CollectTable(table, day);
    } catch (const Exception &) {
        // The separator goes in front of each further date, as the list is shown as it stands in
        // the closing message.
        if (!FEmptyDates.isEmpty())
            FEmptyDates += QStringLiteral("\r\n");
        FEmptyDates += ProgramDateText(day);
    }
}

void TDebiteurData::ReadLive(const QDate &day)
{
    const QString folder = DravikSettings().DataPath;
    const QStringList files = QDir(folder).entryList({QStringLiteral("SALE_*.DBF")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // The try block sits inside the loop so that one failing file does not end the reading of
        // the rest.
        try {
            TTable table;
            table.SetDatabaseName(folder);
            table.SetTableName(file);
            table.SetReadOnly(true);
            table.Open();
            CollectTable(table, day);
        } catch (const Exception &) {
            // A till's live table that is held or damaged is passed over; the others still count.
        }
    }
}

void TDebiteurData::OpenDate(const QDate &toDate, const QDate &fromDate)
{
    CleanClientList();
    FEmptyDates.clear();
    const QDate today = DayOfShift(ReportNow());
    // Both ends count: from the 1st to the 3rd is 2 + 1 = 3 days. An invalid date gives 0 and a
    // reversed range 0 or less, and the result then stays empty.
    const qint64 days = fromDate.isValid() && toDate.isValid() ? fromDate.daysTo(toDate) + 1 : 0;
    if (days <= 0)
        return;
    bool stopped = false;
    {
        // The inner block destroys the progress dialog before any message box is shown.
        TProgressDlg progress(FParent);
        progress.setWindowTitle(Translate(QStringLiteral("Gathering report data")));
        progress.StartProgress(int(days));
        for (QDate day = fromDate; day <= toDate; day = day.addDays(1)) {
            // Today is the current shift's day, not simply the calendar date. Any other day goes
            // to the archive, a future one too, and is listed as unavailable when its table cannot
            // be read.
            if (day != today)
                ReadArchive(day);
            else
                ReadLive(day);
            progress.IncProgress(ProgramDateText(day));
            ProgressStep(progress);
            if (progress.Stop()) {
                stopped = true;
                break;
            }
        }
    }
    if (stopped) {
        // A stopped run leaves no clients rather than sums over part of the range, and skips the
        // message about unavailable dates.
        CleanClientList();
        return;
    }
    if (!FEmptyDates.isEmpty())
        MessageBoxes::ShowInformation(Translate(QStringLiteral("Date not available")) + QStringLiteral(" :\r\n") + FEmptyDates,
                                      MessageBoxes::OkButton);
}
