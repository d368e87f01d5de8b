#pragma once
#include "foundation/DateTimeFormat.h"
#include "foundation/Money.h"
#include "core/StartOptions.h"
#include "core/UserDirectory.h"
#include "foundation/SalesIniData.h"
#include "foundation/TouchBtnStyle.h"

#include <QChar>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class TDataModuleTables;
class TDatabase;
class TKeyGen;
class TMessenger;
class TPosFilterItem;
class TPosInfo;
class TPosList;
class TPosValidity;
class TQBits;
class TQIniFile;
class TSysDbChangeLogger;
class TTable;

// Which discount comes where in the sale model's sequence, and how two neighbours combine.
enum TDiscountSource { dsClient = 1, dsPromo = 2, dsProduct = 3, dsTicket = 4 };
enum TDiscountAction { daMax = 1, daSum = 2, daLeft = 3, daRight = 4 };

// A line of the Sales.ini section "Business Units": name=id.
struct TBusinessUnitDef {
    int ID = 0;
    QString Name;
};

// One database of the installation: a name bound to a folder of dBASE and Paradox tables.
struct TDatabaseDef {
    QString DatabaseName;   // "DRAVIK", "KMData", "LOGDATA", "BOOK", "RETAIL", "ENTRANCE"
    QString Folder;
    bool Open = false;      // false: the database is not opened at all
    bool Required = false;  // true: a failed open ends the start with the error's message
};

// The central data module: the installation's settings from Sales.ini, its data folders and
// databases, and what child programs and plug-ins learn through the environment.
//
// Folder fields hold local paths ending in '/' (Sales.ini names them as Windows paths); an
// empty field means the folder is not used.
class TDravikData : public ISalesIniData {
public:
    TDravikData();
    ~TDravikData() override;   // stops answering report variables when it was their provider

    TKeyGen *RecordKeyGen() const { return FKeyGenerator.get(); }
    TKeyGen *DetailRecordKeyGen() const { return FDetailKeyGen.get(); }
    TDravikData(const TDravikData &) = delete;
    TDravikData &operator=(const TDravikData &) = delete;

    // ---- start-up and shut-down ----

    // The start: registry, switches, Sales.ini, environment, dictionary, databases, the features'
    // loaders. Each failure is shown (ShowError) and logged, and leaves StartupError set; the
    // program then ends without a main window. An error that escapes (a must-succeed step, a
    // feature's loader) is reported by the run (RunTallric).
    void DravikDataCreate(const TStartOptions &options);
    void DravikDataCreate(const QStringList &arguments) { DravikDataCreate(TStartOptions::Parse(arguments)); }
    // The command line the program was started with; empty before DravikDataCreate.
    const TStartOptions &StartOptions() const { return FStartOptions; }
    // Set until DravikDataCreate has run to its end.
    bool StartupError = true;
    // The run's own data module moves the program log into the installation's log folder once
    // Sales.ini names one (RunTallric sets it; other data modules leave the log where it is).
    bool MoveProgramLog = false;
    // The settings under "\Software\QUARRO\Tallric\": the current user's, then the machine's.
    void GetRegistryData();
    // Dates in the Sales.ini format and numbers with "." and no grouping, for the program's own
    // formatting (the desktop's locale is left alone), and the help file of the dictionary's
    // language. Runs at start and again whenever the language changes.
    void MyLocaleChange();
    // <program folder><ISO code of the language>Tallric.chm; empty when there is no such file.
    QString HelpFile;
    // The folder of the manuals of the help menu: "Manuals" beside Sales.ini.
    QString ManualsPath;
    // Stores the printer chosen in the printer setup (an index of the installed printers, -1 the
    // default) in AppPrinter and as "Printer Index" of the current user, and makes it the
    // reports' printer.
    void SavePrinterSetup(int printerIndex);
    // A mailslot line from the tills; "DAY_CLOSE..." ends the program: the day-close notice
    // (Services().DayClose) goes out, and without anybody to hear it the program quits.
    void MessengerNewLine(const QString &origin, const QString &line);
    // The tills' messenger (core/StationMessenger.h), open from the start to the shut-down.
    TMessenger *Messenger() const { return FMessenger.get(); }
    // Batch runs (order from history, report printing) hold every right without a log-on.
    void GrantBatchRights();
    // A report run without log-on: `userID` becomes the current user and its personnel group
    // (when it has one) the current group, whose settings apply; every right holds.
    void SetBatchUser(int userID);
    // Command-line report runs and PRIVATE runs may skip the log-on: the machine-wide setting
    // "Unattended Runs"=1 under the program's registry key. Off by default.
    bool UnattendedRuns = false;
    // The progress of a data loader: `Value` 0 starts a load of `Max` steps, -1 ends it, any other
    // value is the step reached. It goes out as Services().LoadingProgress; the main window shows it.
    void LoadDataProgress(int Max, int Value);

    // ---- identity, set by the start-up from the registry and the switches ----
    int StationID = 0;
    QString IniPath;                          // folder of Sales.ini
    int AppPrinter = -1;                      // -1: the default printer
    int StartupLanguage = -1;
    QString ActionsLogFile;
    bool NeedLog = false;                     // the actions log is open
    QFile *ActionsLog() const { return FActionsLog.get(); }

    // ---- the current user (nobody before the log-on) ----
    QString CurrentUserName = QStringLiteral("Supervisor");
    int CurrentUserID = 0;
    int CurrentUserLevel = 0;
    QString CurrentUserGroupName;             // the user's personnel group; empty without one
    qint64 CurrentUserBU = -1;               // business units 1 to 64 at bits 0 to 63
    int CurrentPosUserID = -1;
    bool PrivUser = false;
    // No right holds before a log-on, except in the batch runs.
    bool CanAddTicket = false, CanChangeTicket = false, CanDelTicket = false;
    // True after a log-on (or in a batch run) with no personnel group: every right holds.
    bool IsSuperUser() const { return FHasRights && !FUserGroupSet; }
    bool HasRights() const { return FHasRights; }

    // The users and personnel groups, set by the till configuration library at start; none
    // before, and then nobody can log on except with the master password.
    void SetUserDirectory(std::shared_ptr<IUserDirectory> directory);
    IUserDirectory *UserDirectory() const { return FUserDirectory.get(); }
    // Log-on by name and password: the master password (when one is set), else the first user
    // whose name and password match without regard to case (a user with an empty password
    // never matches: such users log on only by their system name). With a non-empty `NewPassword` a
    // successful log-on also changes and stores the user's password.
    bool CheckUser(const QString &Name, const QString &Password, const QString &NewPassword = {});
    // Log-on by the process owner's login name matched to a user's system name: 1 logged on,
    // -1 found but refused, 0 not found.
    int CheckSystemUser();
    // Makes `UserInfo` the current user when it may work now and its group may log on.
    bool CheckUserInfo(const TLogonUser &UserInfo);
    // The current user's name ("Supervisor" for id 0, empty when nobody); the id is not used.
    QString GetUserName(int UserID) const;
    // ---- stations ----
    // The installation's stations and business units, built by GetIniData; null before.
    TPosList *PosStations() const { return FPosStations.get(); }
    // This workstation's entry; null when it is not listed.
    TPosInfo *Station() const;
    // Builds PosStations from Sales.ini (the business units, the listed stations and their
    // sections); nothing is written back.
    void LoadPosSystems();
    // After stations were removed: drops units without stations, rebuilds the bit numbers and
    // resets GlobalPosFilter to every remaining station, without an explicit choice.
    void PosSystemsChanged();
    // Concepts are in use when DefaultConceptId is not -1.
    bool UseOfConcepts() const { return DefaultConceptId != -1; }
    // This workstation belongs to a concept.
    bool IsLocation() const;
    // A location keeps only the stations of its own business unit,
    void FilterLocationPosSystems();
    // and only the concepts of those stations.
    void FilterLocationConcepts();
    // The stations a restricted user may see (bit id - 1); null unless one is logged on.
    TQBits *ROMPosSystems() const { return FROMPosSystems.get(); }
    // Run after every log-on. For a restricted regional user: keeps in PosStations only the
    // stations that the user's row of the restricted users' station sets allows, in the concept
    // list only the concepts of those stations, and installs GlobalPosFilterFunction, which then
    // hides every record valid on none of them. A later log-on of anybody first gives back the
    // installation's stations and concepts.
    void SetROMUserSettings();

    // The station validity object: the station modes read from Sales.ini, sized to the highest
    // station; null before GetIniData.
    TPosValidity *PosValidity() const { return FPosValidity.get(); }
    // The program-wide station filter that list pages load into their station filter frame and
    // write back into; null before GetIniData.
    TPosFilterItem *GlobalPosFilter() const { return FGlobalPosFilter.get(); }

    // A restricted regional user: regional managers are in use and the current group is theirs.
    bool IsCurrUserROM() const;
    bool GetIsCurrUserROM() const { return IsCurrUserROM(); }
    bool GetIsSuperUser() const { return IsSuperUser(); }
    // The personnel group of the first user with that id; none when unknown.
    std::optional<TLogonGroup> GetCurrentUserGroup(int userID) const;
    // The current user's personnel group, when one is set.
    const std::optional<TLogonGroup> &CurrentUserGroup() const { return FCurrentUserGroup; }
    const std::optional<TLogonUser> &CurrentUser() const { return FCurrentUser; }

    // ---- process-wide objects made by the start ----
    TDatabase *Database() const { return FDatabase.get(); }
    TDatabase *ClientsDatabase() const { return FClientsDatabase.get(); }
    TDatabase *LogDatabase() const { return FLogDatabase.get(); }
    TDatabase *BookDatabase() const { return FBookDatabase.get(); }
    TDatabase *RetailDatabase() const { return FRetailDatabase.get(); }
    TDatabase *EntranceDatabase() const { return FEntranceDatabase.get(); }
    TTable *AccNrTable() const { return FAccNrTable.get(); }
    // The table components pages and dialogs bind to (users, values, products, stock ...), each
    // made on first use and left closed until its user opens it.
    TDataModuleTables &Tables() const;
    // Closes every table component but AccNrTable, which stays open while the module lives.
    void DBClose();
    // The account of AccNrTable: its number, or with `Short` false its number, a blank and its
    // description; empty when it is not there.
    QString GetAccountInfo(int AccID, bool Short) const;
    // FCOLOR "#DELETED" in the funcimg rows of the till function `ID`; raises on failure.
    void DeleteFuncImgRecord(int ID) const;
    // The full name of the user on which the users table component stands.
    QString CompleteUserName() const;
    QString GetCompleteUserName() const { return CompleteUserName(); }
    QString CurrencyString;                   // the local currency's abbreviation
    QList<QPair<QString, int>> PrintersList;  // logical printers: name and record id
    QByteArray DefaultNavBar;                 // the main window keeps the default layout here
    void *CardMem = nullptr;                  // the card reader's block, when a reader program runs
    // A dialog that reads cards sets this while it is open; it is offered every card text first
    // and answers whether it used it.
    std::function<bool(const QString &cardText)> CardReceiver;
    // The program's own date form: the Sales.ini DateFormat when set, else the user's.
    TFormatSettings FormatSettings = DefaultFormatSettings();

    // ---- Sales.ini ----

    // Reads Path/Sales.ini: working time first, then the folders and every setting, writing the
    // missing ones back with their defaults. False when the program may not go on starting:
    // outside the working time (nothing is saved then), or this station is not listed
    // ("Invalid station ID" is shown). Raises EQIniException when the file exists but cannot
    // be read. A failed save is logged and the start goes on with the values read.
    bool GetIniData(const QString &Path);

    // A folder key: the station's section, then PATH (where a missing key is added empty), then
    // SALES; "\\server\share..." and drive letters are absolute, anything else is relative to
    // StartPath. The local folder with a trailing '/', or empty.
    QString GetPath(TQIniFile &ini, const QString &StartPath, const QString &Ident) const;
    // The same without the station's section; the second form is relative to the ini file's folder.
    static QString GetPathFromSalesIni(TQIniFile &ini, const QString &StartPath, const QString &Ident);
    static QString GetPathFromSalesIni(TQIniFile &ini, const QString &Ident);

    bool isWorktime() const;
    bool isWorktime(QTime now) const;

    // Decodes a discount sequence such as "C+P+D+T" into DiscountSequence and DiscountAction;
    // a text that does not decode gives client, promotion, product, ticket, all summed (false).
    bool DecodeDiscountMode(const QString &text);

    // Report-template variables: the sections whose names end in ".fr3".
    void ReadFormSections(TQIniFile &ini) override;
    QString GetFormSectionValue(const QString &Form, const QString &Designator) const override;
    const QList<TFormSetting> &GetAllSettings() const override { return FormSettings; }

    // Whether `typed` is the master password; never true while none is set. The comparison takes
    // the same time wherever the texts differ.
    bool IsMasterPassword(const QString &typed) const;

    // Station ids "1-3, 5;10": single ids and low-high ranges; ids not above 0, repeats and
    // ids beyond MaxStationID are left out.
    static QList<int> ParseStationIDs(const QString &text);
    static constexpr int MaxStationID = 65535;

    QTime StartAt{0, 0}, StopAt{0, 0};        // the working-time window; 00:00 means none

    int RetailEnv = 0;
    QString CompanyName;
    QStringList TicketHeader, TicketFooter;
    std::array<Money, 5> VATS;                // a negative rate: not used
    std::array<int, 5> VatAccounts{};
    QList<TBusinessUnitDef> BusinessUnitDefs;
    QList<int> PosIDList;                     // stations named by PevraneID and TallricID

    bool DeliveryReturnReason = false;
    int DefaultConceptId = -1;                // concepts are in use when not -1
    bool SearchPlannerProductsOnly = false;

    // The station modes; a Sales.ini PosValidity of 0 or more replaces every one of them (it is
    // kept as PosValidity()->FValidityMode).
    int CardValidity = 3, UserValidity = 3, TableValidity = 3, ProductValidity = 3, PromoValidity = 3;
    int KeyboardValidity = 0, ChoiProdValidity = 0, AccountValidity = 0, PaymentValidity = 0;
    int LKPPosValidity = 3;
    bool ClientsAreValidOnNewPosSystems = true, StocksAreValidOnNewPosSystems = true;
    bool UseRegionalOperationsManagers = false, UsePosValidityWithConcepts = false;
    int SupplierValidity = 0, ClientValidity = 0, StockValidity = 0;
    bool ManageLayouts = false, PosFilter = false;
    int Language = 0;

    std::array<QString, 8> PriceLevel;
    std::array<Money, 5> CommisPerc;
    bool LogDbChanges = false;
    QStringList Languages;
    int LocalCurrencyID = 1;
    int CurrencyDecimals = 2;
    QTime CloseTime{6, 0}, OpenTime{7, 0};    // the business day
    Money WorkDayLen = Money::FromInt(38);    // hours that count as 100 %

    int ClientsTreatment = 0, ClType = 1;
    bool VisitsInLog = true;
    int CreditLength = 0, PaymentMode = 0, ArchiveFormat = 0;
    QString Scanner, ScanPrefix, ScanSufix;
    bool AutoFillArticle = false, UpdateStock = false, BarcodeAsArticle = false;
    QString MailLabels;
    bool LoadVisitsData = false, ClientRetailData = false;
    int InvoiceArchive = 0, Warehouse = 0, TransSrc = 0, TransDst = 0;
    QString TransExport, TransExportFile;
    bool TransPack = false;
    QString TransExportDelimiter = QStringLiteral(";");
    bool TransExportFill = false;
    QString ExcelRowCol;
    bool PLUInReport = false;

    QString ProductView;
    QString BrandTitle, DepartmentTitle, CategoryTitle, VareityTitle;
    QString PlateSelectors, PlateExtraInfo;
    std::array<QString, 4> ProdSelector;
    quint32 DisabledProdPages = 0;            // page N sets bit N-1
    QString ClientTabs;
    QString PriceBarCodePrefix;
    int PriceBarCodeLength = 7, PriceBarCodeSeparatorLength = 0, PriceBarCodePriceLength = 5;
    int ProductSetPLU = 0;
    QString OrderPrefix, DeliveryPrefix, InvoicePrefix;
    int DiscountMode = 1;
    std::array<TDiscountSource, 4> DiscountSequence{dsClient, dsPromo, dsProduct, dsTicket};
    std::array<TDiscountAction, 4> DiscountAction{daSum, daSum, daSum, daSum};
    QStringList ReportsIniData;               // "name=value" lines of REPORTS
    bool StockProductDefault = false;
    int DefaultDiscountMode = 1;
    Money DefaultDiscountValue = Money::FromInt(100);
    QString TallricDateFormat;
    QChar TallricDateSeparator = u'/';
    bool OnVatChangeKeepInc = false, HCDaily = false;
    int MaxKbdImageWidth = 0, MaxKbdImageHeight = 0;
    bool DeliveryAutoImport = false;
    QString DeliveryCSVFile;
    QString TicketView;                       // local file name of the ticket template
    QString ExterenalProductEditor, ExterenalGroupEditor, ExternalArrangmentEditor;
    bool ExpandPosFilter = false, ExpandSelector = true;
    TTouchBtnStyle KeyboardStyle;             // the touch keys' colours, section "Keyboard style"
    QStringList Labels;                       // "FreeFieldN=caption" lines
    bool UpdateSystemConfig = true;
    QString WebPageTitle, WebPage, SupportPageTitle, SupportPage, MailTo;
    QString PlateDesignForm;
    bool EnableVendorMapping = false;
    QString CashCheckXMLExchanger, CashCheckXMLExchangeFunc;
    QList<TFormSetting> FormSettings;

    // ---- data folders ----
    QString DataPath, StockPath, ClientsPath, LogPath, AutomationPath, BookPath, AccessPath;
    QString PluginPath, InvoicePath, ReservationPath, ResultsPath, RetailPath, EntrancePath;
    QString RentPath, FormsPath, ConfigPath, SynchroPath, DoduZadodPath, BanquetingPath;
    QString MailTemplatePath, EMailTemplatePath, SMSTemplatePath, MailOutputPath, TableTemplatePath;
    QString ImagePath;

    // The tills' journal folder of one business day, and of its month; they need not exist.
    QString GetArchiveFolder(QDate ForDate) const;
    QString GetArchiveMonthFolder(QDate ForDate) const;
    // FormsPath/Profiles/<user>/, created when missing; the user's name is reduced to one safe
    // folder name. Empty while FormsPath is not known.
    QString LayoutPath() const;
    QString GetLayoutPath() const { return LayoutPath(); }
    // The per-user settings file, LayoutPath + "Tallric.ini".
    QString SettingsIni() const;
    QString GetSettingsIni() const { return SettingsIni(); }
    // A value in the per-user settings file, in the section of the form's name (a page's class name
    // in the page table, TTallricForm::FormName). Nothing is written when the file does not exist;
    // false when it exists and could not be saved (logged).
    bool StoreFormVariable(const QString &formName, const QString &Item, const QString &Value) const;
    QString LoadFormVariableAsString(const QString &formName, const QString &Item) const;
    // The report templates of one kind: FormsPath/DefaultForm when it exists, then the "*.fr3"
    // files of FormsPath/FormsDir by name.
    QStringList CreateFormsList(const QString &FormsDir, const QString &DefaultForm) const;

    // The installation's databases in the order they are opened, with their folders and whether
    // each is opened and must open.
    QList<TDatabaseDef> Databases() const;

    // Publishes the folders and the station id (and the user name) to child programs and plug-ins.
    void SetEnvironmentVariables() const;
    // After a log-on: the user's name, id and personnel group.
    static void SetUserEnvironment(const QString &userName, int userID, const QString &userGroup);
    // After a log-on with the master password, which belongs to no user.
    static void RemoveUserIDEnvironment();

protected:
    // An error box with a Cancel button; tests replace it.
    virtual void ShowError(const QString &text);

private:
    // The validity registry's sizes, the station validity object and every kind set up from
    // Sales.ini; then the global station filter and the location's stations and concepts.
    void SetUpValidities(int posValidity);
    void CreateStationFilters();
    // Gives back what SetROMUserSettings took away.
    void RestoreInstallationStations();
    void FreeStationGlobals();
    bool OpenDatabases();
    bool OpenDatabase(std::unique_ptr<TDatabase> &database, const TDatabaseDef &def);
    void OpenStartTables();
    void OpenKeyGenerators();
    void LoadPrinters();
    void DravikDataDestroy();
    void ReadFolders(TQIniFile &ini);
    TStartOptions FStartOptions;
    std::unique_ptr<QFile> FActionsLog;
    std::unique_ptr<TDatabase> FDatabase, FClientsDatabase, FLogDatabase, FBookDatabase, FRetailDatabase, FEntranceDatabase;
    std::unique_ptr<TTable> FAccNrTable;
    mutable std::unique_ptr<TDataModuleTables> FTables;
    std::unique_ptr<TKeyGen> FKeyGenerator, FDetailKeyGen;
    std::unique_ptr<TMessenger> FMessenger;
    std::unique_ptr<TSysDbChangeLogger> FSysDbChangeLogger;   // while "LogDbChanges" is on
    bool FHasRights = false, FUserGroupSet = false;
    std::shared_ptr<IUserDirectory> FUserDirectory;
    std::unique_ptr<TPosList> FPosStations;
    std::unique_ptr<TQBits> FROMPosSystems;
    std::unique_ptr<TPosValidity> FPosValidity;
    std::unique_ptr<TPosFilterItem> FGlobalPosFilter;
    bool FSetUpStationGlobals = false;        // this module set up the validity registry and concepts
    int FLanguageSubscription = 0;
    std::optional<TLogonGroup> FCurrentUserGroup;
    std::optional<TLogonUser> FCurrentUser;
    QString FMasterPassword;                  // as stored in Sales.ini; never logged or shown
};

// The program's data module, which the start-up makes; null before that and after shut-down.
TDravikData *DravikData();
// Makes `data` the program's data module (null: none); the start-up calls it once made.
void SetDravikData(TDravikData *data);
// The two record-ID generators over the data folder (the first for record IDs, the second for
// document details); null before the data module has opened them or when Gen_ID.DBF could not open.
TKeyGen *KeyGenerator();
TKeyGen *DetailKeyGen();
// The settings that shared helpers read: the data module's, or the defaults while there is none.
const TDravikData &DravikSettings();
// The data module's station validity object and program-wide station filter; null while there is
// no data module or before it read Sales.ini.
TPosValidity *PosValidity();
TPosFilterItem *GlobalPosFilter();
