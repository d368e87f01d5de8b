// The data module's start and shut-down.
#include "core/DravikData.h"

#include "core/Accounts.h"
#include "core/DataModuleHooks.h"
#include "core/DataModuleTables.h"
#include "core/ReportSetup.h"
#include "core/Services.h"
#include "core/StationMessenger.h"
#include "core/SysDbChangeLoggerU.h"
#include "foundation/EventsLog.h"
#include "foundation/FileDictionary.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/TallricGlobals.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Registry.h"
#include "platform/os/Messenger.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/WinPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>

namespace DravikDataCreateDetail {

const QString RegistryKey = QStringLiteral("\\Software\\QUARRO\\Tallric\\");
constexpr int EventError = 1;

void ReportStartError(const QString &text)
{
    EventLog().WriteLog(text, EventError);
}

// The help file of the dictionary's language in the program's folder; empty when it is missing.
QString HelpFileOf(const TFileDictionary &dictionary)
{
    QString isoCode;
    for (const TDictionaryLanguage &language : dictionary.Languages())
        if (language.Index == dictionary.Language())
            isoCode = language.IsoCode;
    // The code comes from the installation's dictionary file: it may only name a file here.
    const QString name = isoCode + QStringLiteral("Tallric.chm");
    if (!WinPath::IsSafeComponent(name))
        return QString();
    const QString file = WinPath::FindNoCase(QCoreApplication::applicationDirPath(), name);
    return QFileInfo(file).isFile() ? file : QString();
}

} // namespace DravikDataCreateDetail

void TDravikData::SavePrinterSetup(int printerIndex)
{
    AppPrinter = printerIndex < 0 || printerIndex >= QPrinterInfo::availablePrinterNames().size() ? -1 : printerIndex;
    TRegistry user(TRegistry::CurrentUser);
    if (user.OpenKey(DravikDataCreateDetail::RegistryKey, true))
        user.WriteInteger(QStringLiteral("Printer Index"), AppPrinter);
    SetupReportLayer(*this);
}

void TDravikData::GetRegistryData()
{
    const QString &key = DravikDataCreateDetail::RegistryKey;
    TRegistry user(TRegistry::CurrentUser);
    if (user.OpenKey(key, true)) {
        IniPath = user.ReadString(QStringLiteral("DataDir"));
        StationID = user.ReadInteger(QStringLiteral("ID")).value_or(0);
        AppPrinter = user.ReadInteger(QStringLiteral("Printer Index")).value_or(-1);
        StartupLanguage = user.ReadInteger(QStringLiteral("Language")).value_or(-1);
        ActionsLogFile = user.ReadString(QStringLiteral("Actions LogFile"));
    }
    TRegistry machine(TRegistry::LocalMachine);
    if (machine.OpenKey(key, false)) {
        if (IniPath.isEmpty())
            IniPath = machine.ReadString(QStringLiteral("DataDir"));
        if (StationID == 0)
            StationID = machine.ReadInteger(QStringLiteral("ID")).value_or(0);
        if (ActionsLogFile.isEmpty())
            ActionsLogFile = machine.ReadString(QStringLiteral("Actions LogFile"));
        // Only the machine's settings may let runs skip the log-on; a user cannot grant it to
        // themselves.
        UnattendedRuns = machine.ReadInteger(QStringLiteral("Unattended Runs")).value_or(0) == 1;
    }
}

void TDravikData::DravikDataCreate(const TStartOptions &options)
{
    StartupError = true;
    FStartOptions = options;
    // Libraries of this process translate through the program's dictionary.
    if (PGlobals globals = TallricGlobals())
        globals->AppDictionary = &TallricLanguageManager()->Dictionary();
    EventLog();

    GetRegistryData();
    if (options.StationID)
        StationID = *options.StationID;
    IniPath = options.IniPath.isEmpty() ? SalesIniFolder(IniPath) : options.IniPath;

    if (!ActionsLogFile.isEmpty()) {
        FActionsLog = std::make_unique<QFile>(WinPath::ToLocal(ActionsLogFile));
        if (FActionsLog->open(QIODevice::ReadWrite) && FActionsLog->seek(FActionsLog->size()))
            NeedLog = true;
        else
            Logger()->Log(QStringLiteral("Can not open the actions log %1: %2").arg(ActionsLogFile, FActionsLog->errorString()), ltWarning);
    }

    if (StationID == 0) {
        DravikDataCreateDetail::ReportStartError(QStringLiteral("Invalid station ID"));
        ShowError(Translate(QStringLiteral("Invalid station ID")));
        return;
    }

    if (IniPath.isEmpty() || !QFileInfo(WinPath::FindNoCase(IniPath, QStringLiteral("Sales.ini"))).isFile()) {
        DravikDataCreateDetail::ReportStartError(QStringLiteral("Can not find SALES.INI"));
        ShowError(Translate(QStringLiteral("Can not find SALES.INI.")));
        return;
    }

    try {
        if (!GetIniData(IniPath))
            return;   // outside the working time (the caller says so), or the station is not listed
    } catch (const EQIniException &error) {
        DravikDataCreateDetail::ReportStartError(error.Message());
        ShowError(error.Message());
        return;
    }

    SetEnvironmentVariables();

    if (AppPrinter < 0 || AppPrinter >= QPrinterInfo::availablePrinterNames().size())
        AppPrinter = -1;

    CurrentUserID = 0;
    CurrentUserName = QStringLiteral("Supervisor");
    qputenv("TallricUserName", QByteArrayLiteral("Supervisor"));
    CurrentUserBU = -1;
    CurrentPosUserID = -1;

    if (!FLanguageSubscription)
        FLanguageSubscription = TallricLanguageManager()->SubscribeLanguageChange([this] { MyLocaleChange(); });
    MyLocaleChange();
    try {
        TallricLanguageManager()->OpenDictionary(DataPath, options.IniPath);
        SetAppDictionary(&TallricLanguageManager()->Dictionary());
    } catch (const Exception &error) {
        DravikDataCreateDetail::ReportStartError(error.Message());
        ShowError(error.Message());
    }

    // The installation's folders: with the databases', the only folders that a change over
    // several folders may name when it is finished after a kill (its record, in a folder every
    // station writes, is outside input).
    for (const QString &folder : {DataPath, StockPath, ClientsPath, LogPath, AutomationPath, BookPath, AccessPath, InvoicePath,
                                  ReservationPath, ResultsPath, RetailPath, EntrancePath, RentPath, ConfigPath, SynchroPath,
                                  DoduZadodPath, BanquetingPath})
        if (!folder.isEmpty())
            TableChanges::AddKnownFolder(folder);
    if (!OpenDatabases())
        return;
    try {
        OpenStartTables();
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
        ShowError(error.Message());
        return;
    }

    if (!StockPath.isEmpty() && QFileInfo(StockPath).isDir())
        DataModuleHooks::Start(DataModuleHooks::dmsStock, *this);

    // The card reader program makes this block; without it there is no card reader.
    CardMem = OpenExistingGlobals(QStringLiteral("COMMCR"), 0);
    FMessenger = StationMessenger::Open(*this, [this](const QString &origin, const QString &line) { MessengerNewLine(origin, line); });
    OpenKeyGenerators();
    LoadPrinters();
    DefaultNavBar.clear();

    StartupError = false;
    RegisterIniData(this);
}

bool TDravikData::OpenDatabase(std::unique_ptr<TDatabase> &database, const TDatabaseDef &def)
{
    if (database)
        database->Close();
    if (!def.Open)
        return true;
    if (!database)
        database = std::make_unique<TDatabase>();
    try {
        database->SetDatabaseName(def.DatabaseName);
        database->SetParam(QStringLiteral("PATH"), def.Folder);
        database->Open();
        // A change of several rows that a killed run left half written is finished before
        // anything reads the tables.
        TableChanges::RecoverFolder(database->Directory());
        return true;
    } catch (const Exception &error) {
        if (!def.Required)
            return true;   // the start goes on without this database
        // A log folder that is set but cannot be opened ends the start like the others, with a
        // message: a start that just stops would leave the user guessing.
        Logger()->LogError(error.Message());
        ShowError(error.Message());
        return false;
    }
}

bool TDravikData::OpenDatabases()
{
    const QList<TDatabaseDef> defs = Databases();
    std::unique_ptr<TDatabase> *targets[] = {&FDatabase, &FClientsDatabase, &FLogDatabase, &FBookDatabase, &FRetailDatabase, &FEntranceDatabase};
    for (int i = 0; i < defs.size() && i < int(std::size(targets)); ++i) {
        if (!OpenDatabase(*targets[i], defs[i]))
            return false;
        if (i == 0)
            DataModuleHooks::Start(DataModuleHooks::dmsLoaders, *this);
    }
    return true;
}

void TDravikData::OpenStartTables()
{
    FAccNrTable = std::make_unique<TTable>();
    FAccNrTable->SetDatabaseName(QStringLiteral("DRAVIK"));
    FAccNrTable->SetTableName(QStringLiteral("ACC_NR.DBF"));
    FAccNrTable->Open();

    // The local currency's abbreviation; the program goes on without it.
    TTable &values = Tables().ValuesTable();
    try {
        if (values.Exists()) {
            values.Open();
            if (values.Locate(QStringLiteral("ID"), {LocalCurrencyID}))
                CurrencyString = values.FieldByName(QStringLiteral("C_ABBREV")).AsString().trimmed();
        }
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
    values.Close();
}

// The counter table is shared with the tills; an installation without one gets it made and filled
// with the fixed counters. A generator that cannot open is reported and the start goes on: only
// the features that hand out IDs fail then, each with its own error.
void TDravikData::OpenKeyGenerators()
{
    try {
        if (!QFileInfo::exists(WinPath::FindNoCase(DataPath, QStringLiteral("Gen_ID.DBF")))) {
            Logger()->Log(QStringLiteral("Gen_ID.DBF is missing in %1; creating it").arg(DataPath), ltWarning);
            CreateKeyGenTable(DataPath);
        }
        FKeyGenerator = std::make_unique<TKeyGen>(DataPath);
        FDetailKeyGen = std::make_unique<TKeyGen>(DataPath);
    } catch (const Exception &error) {
        FKeyGenerator.reset();
        FDetailKeyGen.reset();
        Logger()->LogError(error.Message());
        EventLog().WriteLog(error.Message(), 1);
    }
}

void TDravikData::LoadPrinters()
{
    PrintersList.clear();
    if (ConfigPath.isEmpty())
        return;
    TTable &printers = Tables().PrintersTable();
    try {
        if (!printers.Exists())
            return;
        printers.Open();
        for (printers.First(); !printers.Eof(); printers.Next()) {
            const int kind = printers.FieldByName(QStringLiteral("DEV_TYPE")).AsInteger();
            if (!printers.FieldByName(QStringLiteral("DELETED")).AsBoolean() && kind >= 1 && kind <= 3)
                PrintersList.append({printers.FieldByName(QStringLiteral("NAME")).AsString().trimmed(),
                                     printers.FieldByName(QStringLiteral("ID")).AsInteger()});
        }
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
    }
    printers.Close();
}

void TDravikData::MyLocaleChange()
{
    // Only the program's own formatting follows Sales.ini; the desktop's locale stays as it is.
    // Numbers are formatted by Money and the helpers with "." and without grouping anyway.
    FormatSettings = DefaultFormatSettings();
    if (!TallricDateFormat.isEmpty()) {
        FormatSettings.ShortDateFormat = TallricDateFormat;
        FormatSettings.DateSeparator = TallricDateSeparator;
    }
    SetProgramFormatSettings(FormatSettings);
    HelpFile = DravikDataCreateDetail::HelpFileOf(TallricLanguageManager()->Dictionary());
    // Reports write dates by these formats and print on the program's printer.
    SetupReportLayer(*this);
}

void TDravikData::MessengerNewLine(const QString &origin, const QString &line)
{
    if (!line.startsWith(QLatin1String("DAY_CLOSE")))
        return;
    Logger()->Log(QStringLiteral("DAY_CLOSE from %1: the program ends").arg(origin));
    if (!Services().DayClose.Notify(origin))
        QCoreApplication::quit();
}

void TDravikData::LoadDataProgress(int Max, int Value)
{
    Services().LoadingProgress.Notify(Max, Value);
}

void TDravikData::GrantBatchRights()
{
    FHasRights = true;
    CanAddTicket = CanChangeTicket = CanDelTicket = true;
}

void TDravikData::DravikDataDestroy()
{
    if (getIniData() == this)
        UnRegisterIniData();
    if (FLanguageSubscription)
        TallricLanguageManager()->UnsubscribeLanguageChange(FLanguageSubscription);
    FLanguageSubscription = 0;
    if (FDatabase)   // the features' stop hooks run only once their start could have run
        DataModuleHooks::StopAll(*this);
    if (FActionsLog)
        FActionsLog->close();
    DBClose();
    FreeAccounts();   // the accounts list reads this module's data folder and stations
    FSysDbChangeLogger.reset();
    FMessenger.reset();   // says this computer goes offline
    FDetailKeyGen.reset();
    FKeyGenerator.reset();
    FTables.reset();
    FAccNrTable.reset();
    for (auto *database : {&FEntranceDatabase, &FRetailDatabase, &FBookDatabase, &FLogDatabase, &FClientsDatabase, &FDatabase})
        database->reset();
    if (CardMem)
        DestroyGlobals(CardMem);
    CardMem = nullptr;
    FreeStationGlobals();
}

TDataModuleTables &TDravikData::Tables() const
{
    if (!FTables)
        FTables = std::make_unique<TDataModuleTables>(*this);
    return *FTables;
}

void TDravikData::DBClose()
{
    if (FTables)
        FTables->DBClose();
}

QString TDravikData::GetAccountInfo(int AccID, bool Short) const
{
    return Tables().GetAccountInfo(AccID, Short);
}

void TDravikData::DeleteFuncImgRecord(int ID) const
{
    Tables().DeleteFuncImgRecord(ID);
}

QString TDravikData::CompleteUserName() const
{
    return Tables().CompleteUserName();
}
