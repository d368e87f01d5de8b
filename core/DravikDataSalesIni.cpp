// Reading Sales.ini into the data module.
#include "core/DravikData.h"
#include "core/DataModuleHooks.h"
#include "core/ManualsList.h"
#include "core/SysDbChangeLoggerU.h"
#include "foundation/classConceptList.h"

#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/QIni.h"
#include "platform/os/WinPath.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace SalesIniDetail {

// The general section, consulted when the station's own section lacks a key.
const QString Sales = QStringLiteral("SALES");
const QString PathSection = QStringLiteral("PATH");

// An empty folder stays empty, since callers test isEmpty() for "not set" and a lone '/' would
// name the root folder. The trailing '/' lets a file name be appended directly, as GetIniData does
// with Sales.ini.
QString WithSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// A folder value of Sales.ini as a local folder with a trailing '/'.
QString ResolveFolder(const QString &value, const QString &startPath)
{
    // A value of blanks alone counts as not set, so that ReadFolders still applies its fallback to
    // it.
    if (value.trimmed().isEmpty())
        return QString();
    return WithSeparator(WinPath::ToLocal(value, startPath));
}

// "HH:MM" or "HH:MM:SS"; an invalid QTime for anything else.
QTime ParseTime(const QString &text)
{
    // Minutes and seconds are optional: "7" gives 07:00:00, because a group that did not match
    // converts to 0. The pattern checks the shape only; "25:00" matches but still yields an
    // invalid QTime.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return QTime();
    return QTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

// Midnight doubles as "not set" here: isWorktime takes a StartAt or StopAt of 00:00 as no limit,
// so an unreadable limit never blocks the start.
QTime TimeOrZero(const QString &text)
{
    const QTime time = ParseTime(text);
    return time.isValid() ? time : QTime(0, 0);
}

// A decimal with '.' as separator; the thousands comma of some locales is not accepted.
bool ParseDecimal(const QString &text, Money *value)
{
    // On failure *value is left untouched, so a caller can preset its default, as Decimal does.
    // Numbers with a comma are refused instead of guessed at: "12,5" is an error, not 125.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u','))
        return false;
    bool ok = false;
    const Money parsed = Money::Parse(trimmed, &ok);
    if (ok)
        *value = parsed;
    return ok;
}

// Looks for both kinds of slash and for the colon of a drive letter, as the ini may hold Windows
// paths whatever system the program runs on.
bool HasFolderPart(const QString &fileName)
{
    return fileName.contains(u'\\') || fileName.contains(u'/') || fileName.contains(u':');
}

QString WithHttp(const QString &address)
{
    // An address that already names its scheme keeps it, https included.
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return address;
    return QStringLiteral("http://") + address;
}

// The digest has the same length for a password of any length, which lets IsMasterPassword compare
// byte by byte without looking at the lengths first.
QByteArray PasswordDigest(const QString &password)
{
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

// Values looked up in the station's own section first, then in SALES; a missing value is written
// back with its default (into SALES unless told otherwise).
class TStationFirstReader {
public:
    // The reader keeps a reference to the ini file, so the file object must outlive it. The
    // section name is copied.
    TStationFirstReader(TQIniFile &ini, const QString &posSection) : Ini(ini), Pos(posSection) {}

    // The presence of a key decides, not its content: an empty value in the station's section
    // hides a filled one in SALES. Only when both sections lack the key does the last read run,
    // and that is the one that writes the default back into writeSection.
    QString Str(const QString &key, const QString &def, const QString &writeSection = Sales)
    {
        if (Ini.ValueExists(Pos, key))
            return Ini.ReadString(Pos, key, def);
        if (Ini.ValueExists(Sales, key))
            return Ini.ReadString(Sales, key, def);
        return Ini.ReadString(writeSection, key, def);
    }
    // Same order as Str, but a key missing in both sections always goes to SALES.
    int Int(const QString &key, int def)
    {
        return Ini.ReadInteger(Ini.ValueExists(Pos, key) ? Pos : Sales, key, def);
    }
    // Bool accepts every non-zero number as true, IsOne only 1. A value of 2 is therefore true for
    // Bool and false for IsOne.
    bool Bool(const QString &key, bool def) { return Int(key, def ? 1 : 0) != 0; }
    bool IsOne(const QString &key, bool def) { return Int(key, def ? 1 : 0) == 1; }
    // The default goes through Str as plain text with '.', so that a default written back can be
    // parsed again at the next start. A present but unreadable value, such as "12,5", also gives
    // the default, and the text in the file stays.
    Money Decimal(const QString &key, Money def)
    {
        Money value = def;
        return ParseDecimal(Str(key, def.ToPlainString()), &value) ? value : def;
    }

private:
    TQIniFile &Ini;
    QString Pos;
};

// One row per folder key of Sales.ini. The member pointer lets ReadFolders fill the fields in one
// loop, so a new folder needs only a new row in FolderKeys.
struct TFolderKey {
    const char *Key;
    QString TDravikData::*Field;
    // What to use when no section names the folder. DataFolder copies DataPath as it is at that
    // moment, so the SalesDir row, which sets DataPath, must stay ahead of the rows that use it.
    enum { Empty, IniFolder, DataFolder, ProgramFolder, ReservationDataDir } Fallback;
};

// In the order they are read.
const TFolderKey FolderKeys[] = {
    {"SalesDir", &TDravikData::DataPath, TFolderKey::IniFolder},
    {"StockDir", &TDravikData::StockPath, TFolderKey::Empty},
    {"ClientsDir", &TDravikData::ClientsPath, TFolderKey::Empty},
    {"LogDir", &TDravikData::LogPath, TFolderKey::Empty},
    {"AutomationDir", &TDravikData::AutomationPath, TFolderKey::Empty},
    {"BookDir", &TDravikData::BookPath, TFolderKey::Empty},
    {"AccessDir", &TDravikData::AccessPath, TFolderKey::Empty},
    {"PluginDir", &TDravikData::PluginPath, TFolderKey::ProgramFolder},
    {"InvoiceDir", &TDravikData::InvoicePath, TFolderKey::DataFolder},
    {"ReservationDir", &TDravikData::ReservationPath, TFolderKey::ReservationDataDir},
    {"ResultsDir", &TDravikData::ResultsPath, TFolderKey::DataFolder},
    {"RetailDir", &TDravikData::RetailPath, TFolderKey::DataFolder},
    {"EntranceDir", &TDravikData::EntrancePath, TFolderKey::DataFolder},
    {"RentDir", &TDravikData::RentPath, TFolderKey::DataFolder},
    {"FormsDir", &TDravikData::FormsPath, TFolderKey::DataFolder},
    {"ConfigDir", &TDravikData::ConfigPath, TFolderKey::DataFolder},
    {"SynchroDir", &TDravikData::SynchroPath, TFolderKey::DataFolder},
    {"DoduZadodDir", &TDravikData::DoduZadodPath, TFolderKey::Empty},
    {"BanquetingDir", &TDravikData::BanquetingPath, TFolderKey::Empty},
    {"MailTeplatesDir", &TDravikData::MailTemplatePath, TFolderKey::Empty},
    {"EMailTemplatesDir", &TDravikData::EMailTemplatePath, TFolderKey::Empty},
    {"SMSTemplatesDir", &TDravikData::SMSTemplatePath, TFolderKey::Empty},
    {"MailOutputsDir", &TDravikData::MailOutputPath, TFolderKey::Empty},
    {"TableTemplateDir", &TDravikData::TableTemplatePath, TFolderKey::Empty},
};

// Keys of the REPORTS section. GetIniData turns each one into a "name=value" line of
// ReportsIniData, also when the value is empty.
const char *const ReportKeys[] = {
    "ExcludeReportFilters", "ExcludeReports", "PosTitle", "ProductTitle", "UsersTitle",
    "RepCardsTitle", "StaffCardsTitle", "PaymentsTitle", "AccountsTitle", "SizeTitle",
    "BrandsTitle", "DepartmentsTitle", "CategoriesTitle", "VarietiesTitle",
    "Selector1Title", "Selector2Title", "Selector3Title", "Selector4Title",
};

// Ticket lines: "<LF>" stands for an empty line.
QString TicketLine(const QString &value)
{
    // The marker is needed because an empty value can not ask for an empty line: the loops that
    // read ticket lines skip it or stop at it.
    return value.compare(QLatin1String("<LF>"), Qt::CaseInsensitive) == 0 ? QString() : value;
}

// Header1..Header99 (or Footer...) up to the first empty one; a missing key above 10 goes into
// the station's section.
void ReadNumberedLines(TStationFirstReader &reader, const QString &prefix, const QString &posSection,
                       QStringList &lines)
{
    // The raw value is tested before TicketLine translates it, so "<LF>" adds an empty line and
    // does not end the list. With Header1 to Header3 filled and Header4 missing, three lines are
    // added, Header4 is created empty in SALES and the loop ends. With the first ten filled, a
    // missing Header11 is created in the station's section instead.
    for (int n = 1; n <= 99; ++n) {
        const QString value = reader.Str(prefix + QString::number(n), QString(), n <= 10 ? Sales : posSection);
        if (value.isEmpty())
            break;
        lines.append(TicketLine(value));
    }
}

} // namespace SalesIniDetail

// Looks in PATH first and then in SALES. A key missing from PATH is added there empty, which shows
// whoever edits the file where the folder belongs. The result is empty when neither section has a
// value.
QString TDravikData::GetPathFromSalesIni(TQIniFile &ini, const QString &StartPath, const QString &Ident)
{
    QString value;
    if (ini.ValueExists(SalesIniDetail::PathSection, Ident))
        value = ini.ReadString(SalesIniDetail::PathSection, Ident, QString());
    else
        ini.WriteString(SalesIniDetail::PathSection, Ident, QString());
    // Unlike in TStationFirstReader::Str, an empty value does not end the search. This matters
    // because the line above may just have created the empty PATH entry: an older entry in SALES
    // must still count at the next start.
    if (value.isEmpty() && ini.ValueExists(SalesIniDetail::Sales, Ident))
        value = ini.ReadString(SalesIniDetail::Sales, Ident, QString());
    return SalesIniDetail::ResolveFolder(value, StartPath);
}

// Relative folders are taken from the folder of the ini file itself.
QString TDravikData::GetPathFromSalesIni(TQIniFile &ini, const QString &Ident)
{
    return GetPathFromSalesIni(ini, QFileInfo(ini.FileName()).absolutePath(), Ident);
}

// Puts the station's own section before the common ones. An empty entry there counts as missing,
// so a station can override a folder but can not blank out the common one. The station's section
// is only read here, never filled with missing keys.
QString TDravikData::GetPath(TQIniFile &ini, const QString &StartPath, const QString &Ident) const
{
    // Station 3 reads section POS3. StationID must therefore be final before any folder is read.
    const QString posSection = QStringLiteral("POS") + QString::number(StationID);
    const QString value = ini.ValueExists(posSection, Ident) ? ini.ReadString(posSection, Ident, QString()) : QString();
    if (!value.isEmpty())
        return SalesIniDetail::ResolveFolder(value, StartPath);
    return GetPathFromSalesIni(ini, StartPath, Ident);
}

// Fills the folder fields in table order and then the image folder. IniPath and StationID must be
// set before the call, since relative values start from the one and the station's section is named
// by the other.
void TDravikData::ReadFolders(TQIniFile &ini)
{
    for (const SalesIniDetail::TFolderKey &folder : SalesIniDetail::FolderKeys) {
        QString value = GetPath(ini, IniPath, QString::fromLatin1(folder.Key));
        if (value.isEmpty()) {
            switch (folder.Fallback) {
            case SalesIniDetail::TFolderKey::Empty:
                break;
            case SalesIniDetail::TFolderKey::IniFolder:
                // IniPath already ends in '/', as GetIniData adds it before calling this method;
                // the same holds for DataPath once its row is done.
                value = IniPath;
                break;
            case SalesIniDetail::TFolderKey::DataFolder:
                value = DataPath;
                break;
            case SalesIniDetail::TFolderKey::ProgramFolder:
                value = SalesIniDetail::WithSeparator(QCoreApplication::applicationDirPath());
                break;
            case SalesIniDetail::TFolderKey::ReservationDataDir: {
                // Taken as written: not relative to the ini folder.
                const QString dataDir = ini.ValueExists(QStringLiteral("RESERVATION"), QStringLiteral("DataDir"))
                    ? ini.ReadString(QStringLiteral("RESERVATION"), QStringLiteral("DataDir"), QString())
                    : QString();
                // Without this entry the reservation folder stays empty; it does not fall back on
                // DataPath like its neighbours in the table.
                if (!dataDir.trimmed().isEmpty())
                    value = SalesIniDetail::WithSeparator(WinPath::ToLocal(dataDir));
                break;
            }
            }
        }
        // Written even when empty, so that a second reading of the ini does not keep a folder from
        // the first.
        this->*folder.Field = value;
    }
    // Has no key of its own: it follows DataPath, so it can only be set after the loop. The name
    // is matched without regard to case for file systems that distinguish it.
    ImagePath = SalesIniDetail::WithSeparator(WinPath::FindNoCase(DataPath, QStringLiteral("Images")));
}

// Reads the whole of Sales.ini for the station in StationID, which the caller must have set. The
// steps run in order: working time, folders, plain settings, settings derived from them, the
// hooks' own reading, saving the added keys, and the station check. False means either outside the
// working time, with nothing but StartAt, StopAt and IniPath read, or a station that is not
// listed, with the fields already filled.
bool TDravikData::GetIniData(const QString &Path)
{
    IniPath = SalesIniDetail::WithSeparator(Path);
    const QString posSection = QStringLiteral("POS") + QString::number(StationID);
    TQIniFile ini(IniPath + QStringLiteral("Sales.ini"));
    SalesIniDetail::TStationFirstReader reader(ini, posSection);

    // The two limits are read before everything else, because outside them the start ends without
    // touching folders, concept lists or logs.
    StartAt = SalesIniDetail::TimeOrZero(reader.Str(QStringLiteral("StartAt"), QString()));
    StopAt = SalesIniDetail::TimeOrZero(reader.Str(QStringLiteral("StopAt"), QString()));
    if (!isWorktime()) {
        // Reading StartAt and StopAt may have added them as missing keys. A start that is refused
        // for the time leaves the file as it was.
        ini.DiscardChanges();
        return false;
    }

    ReadFolders(ini);

    FMasterPassword = reader.Str(QStringLiteral("MPW"), QString());
    RetailEnv = reader.Int(QStringLiteral("RetailEnv"), 0);
    const QString company = reader.Str(QStringLiteral("Company"), QString());
    const QString company2 = reader.Str(QStringLiteral("Company2"), QString());
    // Two names make two lines. If one is empty, joining them gives just the other, without a
    // stray line break.
    CompanyName = !company.isEmpty() && !company2.isEmpty() ? company + u'\n' + company2 : company + company2;

    TicketHeader.clear();
    // Head1 and Head2 open the header and are followed by Header1 onwards. An empty Head1 is
    // skipped and Head2 is still read, whereas the numbered lines stop at the first empty one.
    for (const char *key : {"Head1", "Head2"}) {
        const QString value = reader.Str(QString::fromLatin1(key), QString());
        if (!value.isEmpty())
            TicketHeader.append(SalesIniDetail::TicketLine(value));
    }
    SalesIniDetail::ReadNumberedLines(reader, QStringLiteral("Header"), posSection, TicketHeader);
    TicketFooter.clear();
    // Head3 to Head5 belong to the footer despite their name. Here an empty value ends the loop:
    // with Head3 empty, Head4 and Head5 are not read, and the footer begins with Footer1.
    for (int n = 3; n <= 5; ++n) {
        const QString value = reader.Str(QStringLiteral("Head") + QString::number(n), QString());
        if (value.isEmpty())
            break;
        TicketFooter.append(SalesIniDetail::TicketLine(value));
    }
    SalesIniDetail::ReadNumberedLines(reader, QStringLiteral("Footer"), posSection, TicketFooter);

    // Keys count from 1 and the arrays from 0, so Vat1 goes to VATS[0]. A missing or unreadable
    // rate becomes -1, which stays distinct from a real rate of 0.
    for (int n = 1; n <= 5; ++n) {
        VATS[n - 1] = reader.Decimal(QStringLiteral("Vat") + QString::number(n), Money::FromInt(-1));
        VatAccounts[n - 1] = reader.Int(QStringLiteral("VatAccount") + QString::number(n), -1);
    }

    BusinessUnitDefs.clear();
    const QString businessUnits = QStringLiteral("Business Units");
    // In this section the key is the unit's name and the value its number. An entry whose value is
    // no whole number is left out without a message.
    for (const QString &name : ini.ReadSection(businessUnits)) {
        int id = 0;
        if (TQIniFile::TryToInt(ini.ReadString(businessUnits, name, QString()), &id))
            BusinessUnitDefs.append({id, name});
    }

    const QString pevraneIDs = reader.Str(QStringLiteral("PevraneID"), QString());
    const QString tallricIDs = reader.Str(QStringLiteral("TallricID"), QString());
    // Both lists form one set of known stations. The space between them keeps the last id of one
    // from running into the first id of the other: "1,2" and "3" must not become "1,23".
    PosIDList = ParseStationIDs(pevraneIDs + u' ' + tallricIDs);

    DeliveryReturnReason = ini.ReadBool(SalesIniDetail::Sales, QStringLiteral("DeliveryReturnReason"), false);
    DefaultConceptId = -1;
    // The check keeps the key from being written into the file when it is missing; most other
    // settings here are added with their defaults.
    if (ini.ValueExists(SalesIniDetail::Sales, QStringLiteral("DefaultConceptId")))
        DefaultConceptId = ini.ReadInteger(SalesIniDetail::Sales, QStringLiteral("DefaultConceptId"), -1);
    FSetUpStationGlobals = true;   // the concept lists and the validity registry are this module's now
    ConceptList().Clear();
    // With -1 the list stays cleared, so concepts from an earlier reading do not survive.
    if (DefaultConceptId != -1)
        LoadConcepts(ini, ConceptList());
    // Has to follow LoadConcepts, as it copies what the list holds at this point.
    CompleteConceptList().Copy(ConceptList());
    SearchPlannerProductsOnly = ini.ReadBool(SalesIniDetail::Sales, QStringLiteral("SearchPlannerProductsOnly"), false);

    // A common mode for the ten fields in the table below; a negative number means that each has
    // its own. SetUpValidities receives the same number at the end.
    const int posValidity = reader.Int(QStringLiteral("PosValidity"), -1);
    struct ModeKey { const char *Key; int TDravikData::*Field; int Default; };
    const ModeKey modes[] = {
        {"CardValidity", &TDravikData::CardValidity, 3},
        {"UserValidity", &TDravikData::UserValidity, 3},
        {"TableValidity", &TDravikData::TableValidity, 3},
        {"ProductValidity", &TDravikData::ProductValidity, 3},
        {"PromoValidity", &TDravikData::PromoValidity, 3},
        {"KeyboardValidity", &TDravikData::KeyboardValidity, 0},
        {"ChoiProdValidity", &TDravikData::ChoiProdValidity, 0},
        {"AccountValidity", &TDravikData::AccountValidity, 0},
        {"PaymentValidity", &TDravikData::PaymentValidity, 0},
        {"LKPPosValidity", &TDravikData::LKPPosValidity, 3},
    };
    // With PosValidity=2 all ten fields become 2 and their own keys are neither read nor added to
    // the file. With -1 each key is read, and a missing CardValidity gives 3. SupplierValidity,
    // ClientValidity and StockValidity, read further down, do not follow PosValidity.
    for (const ModeKey &mode : modes)
        this->*mode.Field = posValidity >= 0 ? posValidity : reader.Int(QString::fromLatin1(mode.Key), mode.Default);
    ClientsAreValidOnNewPosSystems = reader.Bool(QStringLiteral("ClientsAreValidOnNewPosSystems"), true);
    StocksAreValidOnNewPosSystems = reader.Bool(QStringLiteral("StocksAreValidOnNewPosSystems"), true);
    UseRegionalOperationsManagers = reader.Bool(QStringLiteral("UseRegionalOperationsManagers"), false);
    UsePosValidityWithConcepts = reader.Bool(QStringLiteral("UsePosValidityWithConcepts"), false);
    SupplierValidity = reader.Int(QStringLiteral("SupplierValidity"), 0);
    ClientValidity = reader.Int(QStringLiteral("ClientValidity"), 0);
    StockValidity = reader.Int(QStringLiteral("StockValidity"), 0);
    ManageLayouts = reader.Bool(QStringLiteral("ManageLayouts"), false);
    PosFilter = reader.Bool(QStringLiteral("PosFilter"), false);
    Language = reader.Int(QStringLiteral("Language"), 0);

    for (int n = 1; n <= 8; ++n)
        PriceLevel[n - 1] = reader.Str(QStringLiteral("PriceLevelDescr") + QString::number(n),
                                       QStringLiteral("PRICE LEVEL ") + QString::number(n));
    for (int n = 1; n <= 5; ++n)
        CommisPerc[n - 1] = reader.Decimal(QStringLiteral("Prov") + QString::number(n), Money());
    LogDbChanges = ini.ReadBool(QStringLiteral("DbSyncSettings"), QStringLiteral("LogDbChanges"), false);
    // An existing logger is kept, so reading the ini again does not open a second one.
    if (LogDbChanges && !FSysDbChangeLogger) {
        try {
            FSysDbChangeLogger = TSysDbChangeLogger::CreateAndOpen(IniPath);
        } catch (const Exception &error) {
            ShowError(error.Message());   // the program runs on without the log
        }
    }
    Languages = ini.ReadSection(QStringLiteral("LANGUAGES"));
    LocalCurrencyID = reader.Int(QStringLiteral("LocCoin"), 1);
    CurrencyDecimals = reader.Int(QStringLiteral("Decimals"), 2);

    // The default of 06:00 applies to a missing key only. A text that is no time, or an empty one,
    // gives 00:00.
    CloseTime = SalesIniDetail::TimeOrZero(reader.Str(QStringLiteral("CloseTime"), QStringLiteral("06:00")));
    const QTime openTime = SalesIniDetail::ParseTime(reader.Str(QStringLiteral("OpenTime"), QStringLiteral("07:00")));
    // An unreadable opening time falls back on the closing time, not on the default: "25:00" with
    // a CloseTime of 06:00 gives 06:00.
    OpenTime = openTime.isValid() ? openTime : CloseTime;
    // Kept as text because it serves both as the default in the file and in the warning. It must
    // match the number assigned below.
    const QString defaultWorkDay = QStringLiteral("38");
    const QString workDay = reader.Str(QStringLiteral("WorkDayLen"), defaultWorkDay);
    // The hours-to-percentage conversion divides by it: a text that is no positive number of
    // hours must not stop the start nor reach that division.
    if (!SalesIniDetail::ParseDecimal(workDay, &WorkDayLen) || WorkDayLen <= Money()) {
        // The assignment is needed for a parsed value too: "0" and "-5" are valid decimals, so
        // ParseDecimal has already stored them in WorkDayLen when the comparison rejects them.
        WorkDayLen = Money::FromInt(38);
        Logger()->Log(QStringLiteral("Sales.ini: WorkDayLen \"%1\" is not a number of hours; %2 is used")
                          .arg(workDay, defaultWorkDay),
                      ltWarning);
    }
    ClientsTreatment = reader.Int(QStringLiteral("ClientsTreatment"), 0);
    ClType = reader.Int(QStringLiteral("ClType"), 1);
    VisitsInLog = reader.IsOne(QStringLiteral("VisitsInLog"), true);
    CreditLength = reader.Int(QStringLiteral("CreditLength"), 0);
    PaymentMode = reader.Int(QStringLiteral("PaymentMode"), 0);
    ArchiveFormat = reader.Int(QStringLiteral("ArchiveFormat"), 0);
    Scanner = reader.Str(QStringLiteral("Scanner"), QString());
    ScanPrefix = reader.Str(QStringLiteral("ScanPrefix"), QString());
    ScanSufix = reader.Str(QStringLiteral("ScanSufix"), QString());
    AutoFillArticle = reader.Bool(QStringLiteral("AutoFillArticle"), false);
    UpdateStock = reader.Bool(QStringLiteral("UpdateStock"), false);
    BarcodeAsArticle = reader.Bool(QStringLiteral("BarcodeAsArticle"), false);
    MailLabels = reader.Str(QStringLiteral("MailLabels"), QString());
    LoadVisitsData = reader.Bool(QStringLiteral("LoadVisitsData"), false);
    ClientRetailData = reader.Bool(QStringLiteral("ClientRetailData"), false);
    InvoiceArchive = reader.Int(QStringLiteral("InvoiceArchive"), 0);
    Warehouse = reader.Int(QStringLiteral("Warehouse"), 0);
    TransSrc = reader.Int(QStringLiteral("TransSrc"), 0);
    TransDst = reader.Int(QStringLiteral("TransDst"), 0);
    TransExport = reader.Str(QStringLiteral("TransExport"), QString());
    TransExportFile = reader.Str(QStringLiteral("TransExportFile"), QString());
    TransPack = reader.Bool(QStringLiteral("TransPack"), false);
    TransExportDelimiter = reader.Str(QStringLiteral("TransExportDelimiter"), QStringLiteral(";"));
    TransExportFill = reader.Bool(QStringLiteral("TransExportFill"), false);
    ExcelRowCol = reader.Str(QStringLiteral("ExcelRowCol"), QString());
    PLUInReport = reader.IsOne(QStringLiteral("PLUInReport"), false);

    ProductView = reader.Str(QStringLiteral("ProductView"), QString());
    BrandTitle = reader.Str(QStringLiteral("BrandTitle"), QStringLiteral("BRANDS"));
    DepartmentTitle = reader.Str(QStringLiteral("DepartmentTitle"), QStringLiteral("DEPARTMENTS"));
    CategoryTitle = reader.Str(QStringLiteral("CategoryTitle"), QStringLiteral("CATEGORY"));
    VareityTitle = reader.Str(QStringLiteral("VareityTitle"), QStringLiteral("VAREITY"));
    PlateSelectors = reader.Str(QStringLiteral("PlateSelectors"), QString());
    PlateExtraInfo = reader.Str(QStringLiteral("PlateExtraInfo"), QString());
    for (int n = 1; n <= 4; ++n)
        ProdSelector[n - 1] = reader.Str(QStringLiteral("ProdSelector") + QString::number(n), QString());
    // One bit for each page, page 1 being the lowest. "1,3;x;40" gives 1 + 4 = 5: "x" is no number
    // and 40 is out of range, so both are ignored.
    DisabledProdPages = 0;
    for (const QString &word : reader.Str(QStringLiteral("DisabledProdPages"), QString())
                                   .split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        int page = 0;
        // The range check guards the shift: a count below 0 or above 31 is undefined for a 32-bit
        // number. The unsigned type makes page 32, the top bit, valid as well.
        if (TQIniFile::TryToInt(word.trimmed(), &page) && page >= 1 && page <= 32)
            DisabledProdPages |= quint32(1) << (page - 1);
    }
    ClientTabs = reader.Str(QStringLiteral("ClientTabs"), QStringLiteral("1,2,3,4,5,6,7"));
    PriceBarCodePrefix = reader.Str(QStringLiteral("PriceBarCodePrefix"), QStringLiteral("21"));
    PriceBarCodeLength = reader.Int(QStringLiteral("PriceBarCodeLength"), 7);
    PriceBarCodeSeparatorLength = reader.Int(QStringLiteral("PriceBarCodeSeparatorLength"), 0);
    PriceBarCodePriceLength = reader.Int(QStringLiteral("PriceBarCodePriceLength"), 5);
    ProductSetPLU = reader.Int(QStringLiteral("ProductSetPLU"), 0);
    OrderPrefix = reader.Str(QStringLiteral("OrderPrefix"), QString());
    DeliveryPrefix = reader.Str(QStringLiteral("DeliveryPrefix"), QString());
    InvoicePrefix = reader.Str(QStringLiteral("InvoicePrefix"), QString());
    DiscountMode = reader.Int(QStringLiteral("DiscountMode"), 1);
    // Only the text is taken here; DecodeDiscountMode checks it and fills the fields further down.
    const QString discountSequence = reader.Str(QStringLiteral("DiscountSequence"), QStringLiteral("C+P+D+T"));

    ReportsIniData.clear();
    // These come from REPORTS alone, so a station can not override them in its own section.
    for (const char *key : SalesIniDetail::ReportKeys) {
        const QString name = QString::fromLatin1(key);
        ReportsIniData.append(name + u'=' + ini.ReadString(QStringLiteral("REPORTS"), name, QString()));
    }
    StockProductDefault = reader.Bool(QStringLiteral("StockProductDefault"), false);
    DefaultDiscountMode = reader.Int(QStringLiteral("DefaultDiscountMode"), 1);
    DefaultDiscountValue = reader.Decimal(QStringLiteral("DefaultDiscountValue"), Money::FromInt(100));
    // Only stored here. MyLocaleChange applies it to the program's formats, together with the
    // separator derived from it below.
    TallricDateFormat = reader.Str(QStringLiteral("DateFormat"), QStringLiteral("dd/mm/yyyy"));
    OnVatChangeKeepInc = reader.Bool(QStringLiteral("OnVatChangeKeepInc"), false);
    HCDaily = reader.Bool(QStringLiteral("HCDaily"), false);
    MaxKbdImageWidth = reader.Int(QStringLiteral("MaxKbdImageWidth"), 0);
    MaxKbdImageHeight = reader.Int(QStringLiteral("MaxKbdImageHeight"), 0);
    const QString delivery = QStringLiteral("DELIVERY");
    DeliveryAutoImport = ini.ReadInteger(delivery, QStringLiteral("DeliveryAutoImport"), 0) == 1;
    DeliveryCSVFile = ini.ReadString(delivery, QStringLiteral("DeliveryCSVFile"), QString());
    const QString ticketView = reader.Str(QStringLiteral("TicketView"), QStringLiteral("TicketView.fr3"));
    ExterenalProductEditor = reader.Str(QStringLiteral("ExterenalProductEditor"), QString());
    ExterenalGroupEditor = reader.Str(QStringLiteral("ExterenalGroupEditor"), QString());
    ExternalArrangmentEditor = reader.Str(QStringLiteral("ExternalArrangmentEditor"), QString());
    ExpandPosFilter = reader.Bool(QStringLiteral("ExpandPosFilter"), false);
    ExpandSelector = reader.Bool(QStringLiteral("ExpandSelector"), true);
    KeyboardStyle.LoadFromIniFile(QStringLiteral("Keyboard style"), ini);

    Labels.clear();
    for (int n = 1; n <= 5; ++n) {
        const QString key = QStringLiteral("FreeField") + QString::number(n);
        // The captions are held as "FreeField1=..." lines, with the key in front, so that a
        // caption can be found by its key.
        Labels.append(key + u'=' + ini.ReadString(QStringLiteral("CAPTIONS"), key, QStringLiteral("Free Field ") + QString::number(n)));
    }
    UpdateSystemConfig = reader.Bool(QStringLiteral("UpdateSystemConfig"), true);
    WebPageTitle = reader.Str(QStringLiteral("WebPageTitle"), QStringLiteral("Quarro on the web"));
    WebPage = SalesIniDetail::WithHttp(reader.Str(QStringLiteral("WebPage"), QStringLiteral("www.quarro.example")));
    SupportPageTitle = reader.Str(QStringLiteral("SupportPageTitle"), QStringLiteral("Quarro support"));
    SupportPage = SalesIniDetail::WithHttp(reader.Str(QStringLiteral("SupportPage"), QStringLiteral("support.quarro.example")));
    MailTo = reader.Str(QStringLiteral("MailTo"), QStringLiteral("support@quarro.example"));
    PlateDesignForm = reader.Str(QStringLiteral("PlateDesignForm"), QString());
    EnableVendorMapping = ini.ReadInteger(SalesIniDetail::Sales, QStringLiteral("EnableVendorMapping"), 0) == 1;
    ini.ReadInteger(SalesIniDetail::Sales, QStringLiteral("StockQtyManualChange"), 0);
    CashCheckXMLExchanger = reader.Str(QStringLiteral("CashCheckXMLExchanger"), QString());
    CashCheckXMLExchangeFunc = reader.Str(QStringLiteral("CashCheckXMLExchangeFunc"), QString());
    ReadFormSections(ini);
    ManualsPath = SalesIniDetail::WithSeparator(WinPath::FindNoCase(IniPath, QStringLiteral("Manuals")));
    // Needs ManualsPath from the line above, which lies beside the ini file and not in the data
    // folder.
    TallricManualsList()->Load(ini, ManualsPath);

    // Derived settings.
    DecodeDiscountMode(discountSequence);
    TallricDateSeparator = GetDateSeparator(TallricDateFormat);
    // A bare name such as "TicketView.fr3" is looked up in FormsPath without regard to case. A
    // name with a folder part is taken relative to the ini folder, so "Forms/A.fr3" does not go
    // through FormsPath.
    TicketView = SalesIniDetail::HasFolderPart(ticketView) ? WinPath::ToLocal(ticketView, IniPath)
                                           : WinPath::FindNoCase(FormsPath, ticketView);

    // Runs after the module's own settings are complete, so the hooks can rely on them, and before
    // the file is saved, so that keys they add are saved along with the others.
    DataModuleHooks::ReadIni(*this, ini, posSection);

    // Reading alone can change the file, since missing keys are added with their defaults. An
    // unchanged file is not rewritten, which matters when several stations share it.
    if (ini.Modified()) {
        try {
            ini.UpdateFile();
        } catch (const EQIniException &) {
            // Logged by the ini file. The values read stay valid; the file stays as it was.
            ini.DiscardChanges();
        }
    }

    // A folder that is set but does not exist is treated as not set. This has to come after the
    // file is saved and changes the field only; the entry in Sales.ini remains for when the folder
    // is back.
    if (!ClientsPath.isEmpty() && !QFileInfo(ClientsPath).isDir())
        ClientsPath.clear();
    if (!LogPath.isEmpty() && !QFileInfo(LogPath).isDir())
        LogPath.clear();
    // An installed program can not write beside itself, and the user's own log would mix
    // installations: the installation's log folder takes the rest of the run's log.
    if (MoveProgramLog && !LogPath.isEmpty())
        Logger()->MoveTo(LogFileNameIn(LogPath));

    // Checked last, so the missing keys are saved even for a station that is refused. PosIDList
    // holds ids from 1 upwards, so a StationID of 0 or less can not pass.
    if (!PosIDList.contains(StationID)) {
        ShowError(Translate(QStringLiteral("Invalid station ID")));
        return false;
    }
    // These steps work from the values read above and are reached only for a listed station.
    LoadPosSystems();
    SetUpValidities(posValidity);
    CreateStationFilters();
    return true;
}

bool TDravikData::isWorktime() const
{
    return isWorktime(QTime::currentTime());
}

// Both limits belong to the working time: with 08:00 to 18:00, 18:00:00 is still inside and
// 18:00:01 is not.
bool TDravikData::isWorktime(QTime now) const
{
    const QTime midnight(0, 0);
    // One limit at midnight is enough to lift the restriction: 18:00 to 00:00 means all day, not
    // the evening.
    if (StartAt == midnight || StopAt == midnight)
        return true;
    if (StartAt <= StopAt)
        return now >= StartAt && now <= StopAt;
    // The working time runs past midnight. With 22:00 to 04:00, 23:30 passes by the second test
    // and 03:00 by the first, while 12:00 fails both.
    return now <= StopAt || now >= StartAt;
}

// Decodes four sources with three actions between them, ignoring spaces and case. "c+p>d^t" gives
// client, promo, product, ticket with the actions sum, left and max. A text with any error is
// rejected as a whole and replaced by the default order, with false as the result; GetIniData
// carries on with that default.
bool TDravikData::DecodeDiscountMode(const QString &text)
{
    QString code = text;
    code.remove(u' ');
    code = code.toUpper();
    std::array<TDiscountSource, 4> sequence{};
    // The first action has no character in the text, as nothing stands before the first source; it
    // stays daSum.
    std::array<TDiscountAction, 4> actions{daSum, daSum, daSum, daSum};
    bool ok = code.size() == 7;
    // Even positions hold sources and odd ones actions. Position 4 fills sequence[2], and position
    // 3 fills actions[2], the action that stands before that source. The loop ends at the first
    // unknown character.
    for (int i = 0; ok && i < 7; ++i) {
        const char16_t c = code[i].unicode();
        if (i % 2 == 0) {
            const int source = c == u'C' ? dsClient : c == u'P' ? dsPromo : c == u'D' ? dsProduct : c == u'T' ? dsTicket : 0;
            ok = source != 0;
            // For an unknown character a valid value is stored just to keep the enum in range; the
            // block after the loop overwrites it.
            sequence[std::size_t(i / 2)] = TDiscountSource(source ? source : dsClient);
        } else {
            const int action = c == u'^' ? daMax : c == u'+' ? daSum : c == u'>' ? daLeft : c == u'<' ? daRight : 0;
            ok = action != 0;
            actions[std::size_t(i / 2 + 1)] = TDiscountAction(action ? action : daSum);
        }
    }
    // Both arrays are reset together, so that no half-decoded mixture reaches the fields.
    if (!ok) {
        sequence = {dsClient, dsPromo, dsProduct, dsTicket};
        actions = {daSum, daSum, daSum, daSum};
    }
    DiscountSequence = sequence;
    DiscountAction = actions;
    return ok;
}

// Keeps the sections named after a report form, that is, those ending in ".fr3". Of names that
// differ only in case the first one wins, in line with GetFormSectionValue, which also stops at
// the first match.
void TDravikData::ReadFormSections(TQIniFile &ini)
{
    FormSettings.clear();
    for (const QString &name : ini.ReadSections()) {
        if (!name.endsWith(QLatin1String(".fr3"), Qt::CaseInsensitive))
            continue;
        const bool known = std::any_of(FormSettings.cbegin(), FormSettings.cend(), [&](const TFormSetting &form) {
            return form.FormName.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            FormSettings.append({name, ini.ReadSectionValues(name)});
    }
}

// Finds a setting of one form, ignoring case in both names. The result is empty for an unknown
// form, a missing setting and an empty value alike, so callers can not tell these apart.
QString TDravikData::GetFormSectionValue(const QString &Form, const QString &Designator) const
{
    for (const TFormSetting &form : FormSettings) {
        if (form.FormName.compare(Form, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &line : form.Values) {
            // Only the first '=' separates: "Title=A=B" gives "A=B". A line without one is passed
            // over.
            const qsizetype equals = line.indexOf(u'=');
            if (equals >= 0 && line.left(equals).compare(Designator, Qt::CaseInsensitive) == 0)
                return line.mid(equals + 1);
        }
        // Form names are unique in FormSettings, so there is no point in searching on.
        return QString();
    }
    return QString();
}

bool TDravikData::IsMasterPassword(const QString &typed) const
{
    // Without this test an empty entry would match an installation that has set no master
    // password.
    if (FMasterPassword.isEmpty())
        return false;
    // Digests of equal length, compared without an early exit.
    const QByteArray expected = SalesIniDetail::PasswordDigest(FMasterPassword);
    const QByteArray given = SalesIniDetail::PasswordDigest(typed);
    unsigned char difference = 0;
    // Differing bits are collected over the whole digest, so the time taken does not show how many
    // leading bytes agree. One differing byte makes the result non-zero for good.
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return difference == 0;
}

// Turns a list of ids and ranges into separate ids, in the order of their first appearance and
// without duplicates. "3,1-4 3" gives 3, 1, 2, 4. Words that are no numbers are skipped without a
// message.
QList<int> TDravikData::ParseStationIDs(const QString &text)
{
    QList<int> ids;
    QSet<int> seen;
    bool tooLarge = false;
    // The one place where an id is accepted, for single ids and ranges alike. Zero and negative
    // ids are dropped silently; those above MaxStationID are noted for the warning at the end.
    auto add = [&](int id) {
        if (id > MaxStationID)
            tooLarge = true;
        else if (id > 0 && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    static const QRegularExpression separators(QStringLiteral("[ ,;]"));
    for (const QString &word : text.split(separators, Qt::SkipEmptyParts)) {
        // Searching from the second character makes "-5" a negative number, which add then drops,
        // and not a range without a start. Blanks separate words, so "5 - 7" gives only 5 and 7,
        // while "5-7" gives 5, 6 and 7.
        const qsizetype dash = word.indexOf(u'-', 1);   // a leading '-' is a sign
        if (dash > 0) {
            int low = 0, high = 0;
            // A range with one unreadable end, such as "4-x", is left out completely; its readable
            // end is not taken as a single id.
            if (!TQIniFile::TryToInt(word.left(dash), &low) || !TQIniFile::TryToInt(word.mid(dash + 1), &high))
                continue;
            // Capped before the loop: a mistyped end such as 2000000000 would otherwise keep the
            // start busy counting through ids that are all refused.
            if (high > MaxStationID) {
                tooLarge = true;
                high = MaxStationID;
            }
            // A start below 1 is raised to 1, so "0-3" gives 1, 2, 3. A reversed range such as
            // "7-5" gives nothing.
            for (int id = std::max(low, 1); id <= high; ++id)
                add(id);
        } else {
            int id = 0;
            if (TQIniFile::TryToInt(word, &id))
                add(id);
        }
    }
    // Logged once per call, however many ids were too large.
    if (tooLarge)
        Logger()->Log(QStringLiteral("Sales.ini: station ids above %1 are left out").arg(MaxStationID), ltWarning);
    return ids;
}
