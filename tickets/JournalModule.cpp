#include "tickets/JournalModule.h"

#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "core/WaitForms.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "tickets/BinSaleDataLoader.h"
#include "tickets/JournalColumns.h"
#include "tickets/TicketModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace JournalModuleImpl {

const QString TicketIndex = QStringLiteral("N_TICKET");
const QString JournalTableName = QStringLiteral("SALEDATA.DBF");
const QString BinaryJournalName = QStringLiteral("SALEDATA.BIN");
constexpr qint64 MsecsInDay = 86400000;

// The file of that name in the folder, found without regard to letter case; empty when none.
QString ExistingFile(const QString &folder, const QString &name)
{
    const QString path = WinPath::FindNoCase(folder, name);
    return QFileInfo(path).isFile() ? path : QString();
}

QDateTime LastWrite(const QString &path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

bool HasIndex(TTable &table, const QString &name)
{
    const QStringList names = table.IndexNames();
    return std::any_of(names.begin(), names.end(), [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

// Opens a table of the folder read-only; false when there is no such table.
bool OpenLookupTable(TTable &table, const QString &folder, const QString &name)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.SetReadOnly(true);
    if (!table.Exists())
        return false;
    table.Open();
    return true;
}

double DayStart(const QDate &date, const QTime &time)
{
    return double(DateToDayNumber(date)) + double(time.msecsSinceStartOfDay()) / double(MsecsInDay);
}

// The station of a live table "SALE_<station>.DBF", for reading the tills in order; -1 when the
// name carries no number.
int StationOf(const QString &fileName)
{
    bool ok = false;
    const int station = QFileInfo(fileName).completeBaseName().mid(5).toInt(&ok);
    return ok ? station : -1;
}

// The wait note, shown while an index is created where the program has a screen.
class TIndexWaitNote {
public:
    TIndexWaitNote() : FShown(qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (FShown)
            ShowWaitingMsg(QStringLiteral("One moment please, creating indexes..."));
    }
    ~TIndexWaitNote()
    {
        if (FShown)
            CloseWaitingMsg();
    }
    TIndexWaitNote(const TIndexWaitNote &) = delete;
    TIndexWaitNote &operator=(const TIndexWaitNote &) = delete;

private:
    bool FShown;
};

} // namespace JournalModuleImpl

using namespace JournalModuleImpl;

// --- unit routines -------------------------------------------------------------------------------

double TimeOfFile(const QString &fileName)
{
    QFileInfo info(fileName);
    if (!info.isFile())
        info = QFileInfo(WinPath::FindNoCase(info.path(), info.fileName()));
    if (!info.isFile())
        return 0;
    return DateTimeToDayNumber(info.lastModified());
}

bool ResetBinDate2SaledataDate(const QString &folder)
{
    const QString table = ExistingFile(folder, JournalTableName);
    const QString binary = ExistingFile(folder, BinaryJournalName);
    if (table.isEmpty() || binary.isEmpty())
        return false;
    QFile file(binary);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(LastWrite(table).addSecs(2), QFileDevice::FileModificationTime);
}

bool MakeSaledataNewerThanBin(const QString &folder)
{
    const QString table = ExistingFile(folder, JournalTableName);
    const QString binary = ExistingFile(folder, BinaryJournalName);
    if (table.isEmpty() || binary.isEmpty() || LastWrite(table) > LastWrite(binary))
        return true;
    QFile file(table);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(LastWrite(binary).addSecs(2), QFileDevice::FileModificationTime);
}

namespace {

// Adds the tag `indexName` when the table lacks it (see EnsureIndexOnField); the table's order
// stays as it was.
void EnsureIndexTag(TTable &table, const QString &indexName)
{
    if (!table.Active())
        table.Open();
    if (!HasIndex(table, indexName)) {
        TIndexWaitNote note;
        const QString path = table.FullPath();
        const QFileInfo info(path);
        // The tills write SALEDATA.BIN after SALEDATA.DBF; adding the index writes the table's
        // header, which must not make the binary journal look older.
        bool restamp = false;
        if (info.fileName().compare(JournalTableName, Qt::CaseInsensitive) == 0) {
            const QString binary = ExistingFile(info.path(), BinaryJournalName);
            restamp = !binary.isEmpty() && LastWrite(binary) > LastWrite(path);
        }
        const bool readOnly = table.ReadOnly();
        table.Close();
        table.SetReadOnly(false);
        table.SetExclusive(true);
        try {
            table.Open();
            table.AddIndex(indexName, indexName);
            table.Close();
        } catch (...) {
            table.Close();
            table.SetExclusive(false);
            table.SetReadOnly(readOnly);
            throw;
        }
        table.SetExclusive(false);
        table.SetReadOnly(readOnly);
        table.Open();
        if (restamp)
            ResetBinDate2SaledataDate(info.path());
    }
}

// Whether the reader asks for no ticket range, so that tables are read in record order.
bool ReadsWholeTables(const std::function<void(int &, int &)> &range)
{
    if (!range)
        return false;
    int start = 0, end = 0;
    range(start, end);
    return start == 0 && end == 0;
}

} // namespace

bool EnsureIndexOnField(TTable &table, const QString &indexName)
{
    EnsureIndexTag(table, indexName);
    table.SetIndexName(indexName);
    return true;
}

// --- the module ----------------------------------------------------------------------------------

TJournalModule::TJournalModule(const QString &dataPath)
    : Clock([] { return QDateTime::currentDateTime(); }), FSaleTable(std::make_unique<TTable>()),
      FBinDataLoader(std::make_unique<TBinSaleDataLoader>())
{
    const QString local = WinPath::ToLocal(dataPath);
    if (dataPath.isEmpty() || !QFileInfo(local).isDir())
        throw Exception(QStringLiteral("Incorrect data path"));
    FRootPath = local.endsWith(u'/') ? local : local + u'/';
    LoadUsers();
    LoadPaymentMethods();
    LoadProductDimensions();
}

TJournalModule::~TJournalModule() = default;

std::unique_ptr<TCustomTicketContext> TJournalModule::NewTicketContext() const
{
    if (OnNewTicketContext)
        return OnNewTicketContext();
    return std::make_unique<TCustomTicketContext>();
}

std::unique_ptr<TTicket> TJournalModule::CreateTicket()
{
    return std::make_unique<TTicket>(this);
}

// Tables the module looks things up in are read once, at creation: a report reads many days with
// the same module, and each lookup would otherwise be a search in a table.
void TJournalModule::LoadUsers()
{
    try {
        TTable users;
        if (!OpenLookupTable(users, FRootPath, QStringLiteral("USERS.DBF")))
            return;
        TField *number = users.FindField(QStringLiteral("N_NR"));
        TField *name = users.FindField(QStringLiteral("C_NAME"));
        TField *sysName = users.FindField(QStringLiteral("C_SYSNAME"));
        if (!number)
            return;
        for (users.First(); !users.Eof(); users.Next()) {
            const int id = number->AsInteger();
            if (!FUsers.contains(id))
                FUsers.insert(id, {name ? name->AsString().trimmed() : QString(), sysName ? sysName->AsString().trimmed() : QString()});
        }
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("TJournalModule: USERS.DBF: %1").arg(error.Message()));
    }
}

void TJournalModule::LoadPaymentMethods()
{
    const QString name = DravikSettings().PaymentMode != 0 ? QStringLiteral("PAYMENTS.DBF") : QStringLiteral("VALUES.DBF");
    try {
        TTable values;
        if (!OpenLookupTable(values, FRootPath, name))
            return;
        TField *id = values.FindField(QStringLiteral("ID"));
        TField *cash = values.FindField(QStringLiteral("L_CASH"));
        TField *rate = values.FindField(QStringLiteral("N_BUY_VAL"));
        TField *account = values.FindField(QStringLiteral("N_FIN_ACC"));
        if (!id)
            return;
        for (values.First(); !values.Eof(); values.Next()) {
            TJournalPaymentMethod method;
            method.IsCash = cash && cash->AsBoolean();
            method.BuyValue = rate ? Money::FromRaw(rate->AsCurrencyRaw()) : Money();
            method.FinAccount = account ? account->AsInteger() : 0;
            if (!FPaymentMethods.contains(id->AsInteger()))
                FPaymentMethods.insert(id->AsInteger(), method);
        }
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("TJournalModule: %1: %2").arg(name, error.Message()));
    }
}

// The product dimensions are optional: an installation without them reads its journal all the same.
void TJournalModule::LoadProductDimensions()
{
    const TDravikData &settings = DravikSettings();
    try {
        TTable dims;
        if (!OpenLookupTable(dims, settings.RetailPath.isEmpty() ? FRootPath : settings.RetailPath, QStringLiteral("ProdDim.DBF")))
            return;
        TField *plu = dims.FindField(QStringLiteral("PLU"));
        TField *id = dims.FindField(QStringLiteral("ID"));
        TField *value = dims.FindField(QStringLiteral("VALUE"));
        if (!plu || !id || !value)
            return;
        for (dims.First(); !dims.Eof(); dims.Next())
            FDimensions[plu->AsLargeInt()].push_back((std::uint32_t(id->AsInteger()) & 0xFFFF)
                                                      | (std::uint32_t(value->AsInteger()) << 16));
        FProdDimActive = !FDimensions.isEmpty();
    } catch (const Exception &) {
        FDimensions.clear();
        FProdDimActive = false;
    }
}

QString TJournalModule::GetUserName(int user, bool full) const
{
    const auto it = FUsers.constFind(user);
    if (it == FUsers.constEnd())
        return DravikSettings().CurrentUserName;
    return full ? it->SysName : it->Name;
}

const TJournalPaymentMethod *TJournalModule::PaymentMethod(int id) const
{
    const auto it = FPaymentMethods.constFind(id);
    return it == FPaymentMethods.constEnd() ? nullptr : &*it;
}

// --- days ----------------------------------------------------------------------------------------

bool TJournalModule::IsArchivedDay(bool useTimePart, double day) const
{
    const TDravikData &settings = DravikSettings();
    const QDateTime now = Clock();
    const QDate today = now.date();
    const QTime openTime = settings.OpenTime;
    const QTime closeTime = settings.CloseTime;
    const bool overMidnight = !(closeTime > openTime);
    if (useTimePart) {
        double start, end;
        if (!overMidnight) {
            start = DayStart(today, openTime);
            end = DayStart(today, closeTime);
        } else if (now.time() < closeTime) {
            start = DayStart(today.addDays(-1), openTime);
            end = DayStart(today, closeTime);
        } else {
            start = DayStart(today, openTime);
            end = DayStart(today.addDays(1), closeTime);
        }
        return day < start || day >= end;
    }
    return qint64(std::floor(day)) < DateToDayNumber(RunningDay());
}

QDate TJournalModule::RunningDay() const
{
    // Before the close of a day that runs past midnight, the tills still sell on yesterday.
    const TDravikData &settings = DravikSettings();
    const QDateTime now = Clock();
    const bool overMidnight = settings.OpenTime > settings.CloseTime && now.time() < settings.CloseTime;
    return overMidnight ? now.date().addDays(-1) : now.date();
}

QString TJournalModule::GetDayDataPath(double day) const
{
    if (!std::isfinite(day) || std::fabs(day) > 3.0e6)
        return QString();
    const TDravikData &settings = DravikSettings();
    const double whole = std::floor(day);
    QDate date = DayNumberToDate(qint64(whole));
    const qint64 msecs = std::llround((day - whole) * double(MsecsInDay));
    if (msecs > 0 && settings.OpenTime > settings.CloseTime && msecs <= settings.CloseTime.msecsSinceStartOfDay())
        date = date.addDays(-1);
    const QString folder = settings.GetArchiveFolder(date);
    return QFileInfo(folder).isDir() ? folder : QString();
}

bool TJournalModule::OpenArchiveDay(bool useTimePart, double day)
{
    FEndOfDayLine = 0;
    FSaleTable->Close();
    EndLiveSearch();
    FCurrentDay = 0;
    FBinarySource = false;
    FReadErrors.clear();
    if (IsArchivedDay(useTimePart, day)) {
        FCurrentDay = day;
        const QString folder = GetDayDataPath(day);
        return !folder.isEmpty() && OpenData(folder);
    }
    // The live tables hold the running day only; a later day has no tickets yet (and reading the
    // live tables for it too would count the running day twice after midnight).
    if (!useTimePart && qint64(std::floor(day)) > DateToDayNumber(RunningDay()))
        return false;
    FCurrentDay = double(DateToDayNumber(Clock().date()));
    QDir folder(FRootPath);
    QStringList tables = folder.entryList({QStringLiteral("SALE_*.DBF")}, QDir::Files | QDir::Hidden | QDir::System,
                                          QDir::Name | QDir::IgnoreCase);
    // Each till writes its own table; they are read in the order of the stations.
    std::stable_sort(tables.begin(), tables.end(), [](const QString &a, const QString &b) {
        const int sa = StationOf(a), sb = StationOf(b);
        return sa != sb ? sa < sb : a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &name : tables)
        FLiveTables << folder.filePath(name);
    FSearchOpen = true;
    return OpenNextLiveTable();
}

// Opens the next live table that opens; a table that fails is passed over and noted.
bool TJournalModule::OpenNextLiveTable()
{
    while (!FLiveTables.isEmpty()) {
        const QString path = FLiveTables.takeFirst();
        try {
            if (OpenJournalTable(path))
                return true;
        } catch (const Exception &error) {
            FSaleTable->Close();
            Logger()->LogError(QStringLiteral("TJournalModule.OpenArchiveDay: %1").arg(error.Message()));
            NoteReadError(path, error.Message());
        }
    }
    EndLiveSearch();
    return false;
}

void TJournalModule::EndLiveSearch()
{
    FLiveTables.clear();
    FSearchOpen = false;
}

bool TJournalModule::OpenData(const QString &dayFolder)
{
    FBinarySource = false;
    const QString table = ExistingFile(dayFolder, JournalTableName);
    if (FDetailInclude || table.isEmpty()) {
        if (table.isEmpty())
            return false;
    } else if (const QString binary = ExistingFile(dayFolder, BinaryJournalName); !binary.isEmpty()) {
        // A till may still be writing the file: it is read whole into memory at once.
        const int handle = ::open(QFile::encodeName(binary).constData(), O_RDONLY | O_CLOEXEC);
        if (handle >= 0) {
            const bool current = LastWrite(binary) >= LastWrite(table);
            const bool opened = current && FBinDataLoader->OpenFile(handle, false);
            ::close(handle);
            if (opened) {
                FBinarySource = true;
                FBinaryPath = binary;
                return true;
            }
            if (current)
                Logger()->Log(QStringLiteral("TJournalModule.OpenData: %1: %2; the journal table is read instead")
                                  .arg(binary, FBinDataLoader->LastErrorText),
                              ltWarning);
        }
    }
    try {
        return OpenJournalTable(table);
    } catch (const Exception &error) {
        FSaleTable->Close();
        Logger()->LogError(QStringLiteral("TJournalModule.OpenData: %1").arg(error.Message()));
        NoteReadError(table, error.Message());
        return false;
    }
}

// Opens a journal table for reading, on the ticket-number index. Errors pass on.
bool TJournalModule::OpenJournalTable(const QString &path)
{
    FBinarySource = false;
    FRangeApplied = false;
    FSaleTable->Close();
    FSaleTable->SetIndexName(QString());
    FSaleTable->SetFiltered(false);
    FSaleTable->SetFilter(QString());
    FSaleTable->SetDatabaseName(QFileInfo(path).path());
    FSaleTable->SetTableName(QFileInfo(path).fileName());
    // Journal tables are the tills'; nothing but the ticket index is ever written to them.
    FSaleTable->SetReadOnly(true);
    if (!FSaleTable->Exists())
        return false;
    FSaleTable->Open();
    // A reading without a ticket range goes in record order (ApplyTicketRange): the tag is made
    // when missing, but not put in order, which would read the whole table once more.
    if (ReadsWholeTables(OnSetTicketRange))
        EnsureIndexTag(*FSaleTable, TicketIndex);
    else
        EnsureIndexOnField(*FSaleTable, TicketIndex);
    FSaleTable->First();
    return true;
}

void TJournalModule::CloseDay()
{
    FSaleTable->Close();
    FCurrentDay = 0;
    FBinarySource = false;
    EndLiveSearch();
}

void TJournalModule::CancelTicketRange()
{
    FRangeApplied = false;
    if (!FSaleTable->Active())
        return;
    FSaleTable->CancelRange();
    FSaleTable->SetIndexName(QString());
}

// The range is set again only when the caller asks for another one, so the cursor keeps its place
// from ticket to ticket.
void TJournalModule::ApplyTicketRange()
{
    if (!OnSetTicketRange)
        return;
    int start = 0, end = 0;
    OnSetTicketRange(start, end);
    if (FRangeApplied && start == FRangeStart && end == FRangeEnd)
        return;
    if (start == 0 && end == 0) {
        FSaleTable->CancelRange();
        FSaleTable->SetIndexName(QString());
        FSaleTable->First();
    } else {
        EnsureIndexOnField(*FSaleTable, TicketIndex);
        FSaleTable->SetRange({start != 0 ? start : end}, {end != 0 ? end : start});
    }
    FRangeApplied = true;
    FRangeStart = start;
    FRangeEnd = end;
}

void TJournalModule::NoteReadError(const QString &file, const QString &message)
{
    const QDate day = FCurrentDay > 0 ? DayNumberToDate(qint64(std::floor(FCurrentDay))) : QDate();
    const TFormatSettings &format = DravikSettings().FormatSettings;
    const QString dayText = FormatDateTime(format.ShortDateFormat, QDateTime(day, QTime()), format);
    const QString text = CanNotText(QStringLiteral("read the journal %1 of %2").arg(file, dayText), message);
    Logger()->LogError(text);
    FReadErrors << text;
}

// --- tickets -------------------------------------------------------------------------------------

void TJournalModule::CompletePayment(TPayment &payment, bool fromBinary) const
{
    if (const TJournalPaymentMethod *method = PaymentMethod(payment.nTypeNr)) {
        if (fromBinary)
            payment.nCode = N_CODE_PAYMENT;
        payment.IsCash = method->IsCash;
        if (payment.nRate.IsZero())
            payment.nRate = method->BuyValue;
    }
    payment.nAmount = payment.nTotalPr * payment.nRate;
}

// The binary journal holds only products and payments, without their codes and group data.
void TJournalModule::CompleteBinaryTicket(TTicket &ticket) const
{
    for (const auto &product : ticket.Products()) {
        if (product->nCode == 0)
            product->nCode = N_CODE_PRODUCT;
        product->nVat = GetVatID(product->nVatPercent);
        if (product->nProductVatPercent.IsZero())
            product->nProductVatPercent = product->nVatPercent / Money::FromInt(100);
        FillFromProductList(*product);
    }
    for (const auto &payment : ticket.Payments())
        CompletePayment(*payment, true);
}

void TJournalModule::EnsureSupplierNumbers() const
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (FSupplierNumbersReady || (app && QThread::currentThread() != app->thread()))
        return;
    FSupplierNumbersReady = true;
    try {
        TProductsList *products = ProductsList();
        if (TItemSupplyLoader *supply = products ? ItemSupplyLoader() : nullptr; supply && !supply->Loaded()) {
            supply->WaitLoaded();
            if (!supply->Loaded())
                supply->LoadData({}, products);
        }
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("TJournalModule: %1").arg(error.Message()));
    }
}

void TJournalModule::FillFromProductList(TProduct &product) const
{
    const std::int64_t plu = product.nPlu.Raw() / Money::Scale;
    if (FProductProperties && LoadingProductsList() && plu >= INT_MIN && plu <= INT_MAX) {
        EnsureSupplierNumbers();
        if (TProductInfo *info = ProductsList()->SeekProduct(int(plu))) {
            product.cGroup = info->strGroup;
            product.Brand = info->Brand;
            product.Department = info->Department;
            product.Category = info->Category;
            product.Variety = info->Variety;
            product.Selector1 = info->Selection1;
            product.Selector2 = info->Selection2;
            product.Selector3 = info->Selection3;
            product.Selector4 = info->Selection4;
            product.SupplierID = info->StockInfo && info->StockInfo->Vendor ? info->StockInfo->Vendor->ID : 0;
        }
    }
}

void TJournalModule::GetRetailProps(TProduct &product) const
{
    FillFromProductList(product);
    const std::int64_t plu = product.nPlu.Raw() / Money::Scale;
    product.Dimensions.clear();
    if (FProdDimActive)
        if (const auto it = FDimensions.constFind(plu); it != FDimensions.constEnd())
            product.Dimensions = *it;
}

bool TJournalModule::ReadBinaryTicket(TTicket &ticket)
{
    ticket.Reset();
    if (!FBinDataLoader->ReadTicket(ticket)) {
        if (FBinDataLoader->LastErrorCode != BIN_ERR_EOF)
            NoteReadError(FBinaryPath, FBinDataLoader->LastErrorText);
        ticket.Reset();
        return false;
    }
    CompleteBinaryTicket(ticket);
    ticket.DayStamp = FCurrentDay;
    return true;
}

bool TJournalModule::GetNextTicket(TTicket &ticket)
{
    if (!ticket.FOwner)
        ticket.FOwner = this;
    if (FBinarySource)
        return ReadBinaryTicket(ticket);
    while (FSaleTable->Active()) {
        ticket.Reset();
        try {
            ApplyTicketRange();
            ticket.FDataSet = FSaleTable.get();
            if (ticket.ReadTicket()) {
                ticket.DayStamp = FCurrentDay;
                return true;
            }
        } catch (const Exception &error) {
            // The rest of this table is lost; the tickets handed out before stay valid.
            ticket.Reset();
            NoteReadError(FSaleTable->FullPath(), error.Message());
        }
        FSaleTable->Close();
        if (!FSearchOpen || !OpenNextLiveTable())
            return false;
    }
    return false;
}

std::unique_ptr<TTicket> TJournalModule::GetFirstTicket(const TJournalTicketHeader *stamp)
{
    if (FBinarySource) {
        auto ticket = CreateTicket();
        if (!FBinDataLoader->GotoFirstTicket() || !ReadBinaryTicket(*ticket))
            return nullptr;
        return ticket;
    }
    if (!FSaleTable->Active())
        return nullptr;
    TTable &table = *FSaleTable;
    try {
        table.SetFiltered(false);
        table.SetFilter(QString());
        QStringList conditions;
        if (stamp) {
            const auto condition = [&](int column, qint64 value) {
                if (value != 0 && column < table.FieldCount())
                    conditions << QStringLiteral("(%1=%2)").arg(table.Fields(column).FieldName()).arg(value);
            };
            condition(JournalColumn::N_POS, stamp->nPOS);
            condition(JournalColumn::N_TICKET, stamp->nTicket);
            condition(JournalColumn::N_TYPE, stamp->nType);
            condition(JournalColumn::N_SALETYPE, stamp->nSaleType);
            condition(JournalColumn::N_USER, stamp->nUser);
            condition(JournalColumn::N_TYPE_NR, stamp->nTypeNr.Raw() / Money::Scale);
            if (JournalColumn::N_BUS_UNIT < table.FieldCount() && !table.Fields(JournalColumn::N_BUS_UNIT).IsNull()
                && table.Fields(JournalColumn::N_BUS_UNIT).AsInteger() != 0)
                condition(JournalColumn::N_BUS_UNIT, stamp->nBusUnit);
        }
        if (!conditions.isEmpty()) {
            table.SetFilter(conditions.join(QStringLiteral("AND")));
            table.SetFiltered(true);
        }
        table.First();
        if (table.Eof())
            return nullptr;
        auto ticket = CreateTicket();
        ticket->FDataSet = &table;
        if (!ticket->ReadTicket())
            return nullptr;
        ticket->DayStamp = FCurrentDay;
        return ticket;
    } catch (const Exception &error) {
        NoteReadError(table.FullPath(), error.Message());
        return nullptr;
    }
}
