#include "core/DravikData.h"
#include "core/DataFilters.h"
#include "core/ProfileManager.h"
#include "core/PosList.h"
#include "core/SysDbChangeLoggerU.h"
#include "foundation/QBits.h"
#include "foundation/Validity.h"

#include "core/MessageBoxes.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "foundation/QIni.h"
#include "platform/os/Messenger.h"
#include "platform/os/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace DravikDataDetail {

bool FolderExists(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

void SetVariable(const char *name, const QString &value)
{
    qputenv(name, QFile::encodeName(value));
}

struct TFolderVariable {
    const char *Name;
    QString TDravikData::*Field;
};

const TFolderVariable FolderVariables[] = {
    {"TallricIniPath", &TDravikData::IniPath},
    {"TallricDataPath", &TDravikData::DataPath},
    {"TallricInvoicePath", &TDravikData::InvoicePath},
    {"TallricClientsPath", &TDravikData::ClientsPath},
    {"TallricLogPath", &TDravikData::LogPath},
    {"TallricStockPath", &TDravikData::StockPath},
    {"TallricBookPath", &TDravikData::BookPath},
    {"TallricAutomationPath", &TDravikData::AutomationPath},
    {"TallricAccessPath", &TDravikData::AccessPath},
    {"TallricPluginPath", &TDravikData::PluginPath},
    {"TallricReservationPath", &TDravikData::ReservationPath},
    {"TallricResultsPath", &TDravikData::ResultsPath},
    {"TallricRetailPath", &TDravikData::RetailPath},
    {"TallricEntrancePath", &TDravikData::EntrancePath},
    {"TallricRentPath", &TDravikData::RentPath},
    {"TallricFormsPath", &TDravikData::FormsPath},
    {"TallricConfigPath", &TDravikData::ConfigPath},
    {"DoduZadodPath", &TDravikData::DoduZadodPath},
    {"TallricTableTemplatePath", &TDravikData::TableTemplatePath},
    {"TallricBanquetingPath", &TDravikData::BanquetingPath},
    {"SynchroPath", &TDravikData::SynchroPath},
};

} // namespace DravikDataDetail

TDravikData::TDravikData()
{
    for (int n = 1; n <= 8; ++n)
        PriceLevel[std::size_t(n - 1)] = QStringLiteral("PRICE LEVEL ") + QString::number(n);
    VATS.fill(Money::FromInt(-1));
    VatAccounts.fill(-1);
}

TDravikData::~TDravikData()
{
    DravikDataDestroy();
    if (DravikData() == this)
        SetDravikData(nullptr);
}

namespace DravikDataDetail {
std::atomic<TDravikData *> TheDataModule{nullptr};
}

TDravikData *DravikData()
{
    return DravikDataDetail::TheDataModule.load();
}

TKeyGen *KeyGenerator()
{
    const TDravikData *data = DravikData();
    return data ? data->RecordKeyGen() : nullptr;
}

TKeyGen *DetailKeyGen()
{
    const TDravikData *data = DravikData();
    return data ? data->DetailRecordKeyGen() : nullptr;
}

void SetDravikData(TDravikData *data)
{
    DravikDataDetail::TheDataModule.store(data);
}

const TDravikData &DravikSettings()
{
    if (const TDravikData *data = DravikData())
        return *data;
    static const TDravikData defaults;
    return defaults;
}

void TDravikData::ShowError(const QString &text)
{
    Logger()->LogError(text);
    MessageBoxes::ShowError(text, MessageBoxes::CancelButton);
}

QString TDravikData::GetArchiveFolder(QDate ForDate) const
{
    const QString day = ForDate.toString(QStringLiteral("ddMMyy"));
    if (ArchiveFormat == 0)
        return ResultsPath + day + u'/';
    return ResultsPath + ForDate.toString(QStringLiteral("yyyy/MM/")) + day + u'/';
}

QString TDravikData::GetArchiveMonthFolder(QDate ForDate) const
{
    if (ArchiveFormat == 0)
        return ResultsPath;
    return ResultsPath + ForDate.toString(QStringLiteral("yyyy/MM/"));
}

QString TDravikData::LayoutPath() const
{
    return ProfileFolders::UserFolder(FormsPath, CurrentUserName);
}

QString TDravikData::SettingsIni() const
{
    const QString folder = LayoutPath();
    return folder.isEmpty() ? QString() : WinPath::FindNoCase(folder, QStringLiteral("Tallric.ini"));
}

bool TDravikData::StoreFormVariable(const QString &formName, const QString &Item, const QString &Value) const
{
    const QString fileName = SettingsIni();
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return true;
    bool saving = false;
    try {
        TQIniFile ini(fileName);
        ini.WriteString(formName, Item, Value);
        saving = true;
        ini.UpdateFile();
        return true;
    } catch (const EQIniException &error) {
        if (!saving)   // a failed save is logged by the ini file itself
            Logger()->Log(error.Message(), ltWarning);
        return false;
    }
}

QString TDravikData::LoadFormVariableAsString(const QString &formName, const QString &Item) const
{
    const QString fileName = SettingsIni();
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return QString();
    try {
        TQIniFile ini(fileName, true);
        return ini.ReadString(formName, Item, QString());
    } catch (const EQIniException &error) {
        Logger()->Log(error.Message(), ltWarning);
        return QString();
    }
}

QStringList TDravikData::CreateFormsList(const QString &FormsDir, const QString &DefaultForm) const
{
    QStringList forms;
    if (FormsPath.isEmpty())
        return forms;
    if (WinPath::IsSafeComponent(DefaultForm)) {
        const QString defaultForm = WinPath::FindNoCase(FormsPath, DefaultForm);
        if (QFileInfo(defaultForm).isFile())
            forms.append(defaultForm);
    }
    const QDir folder(WinPath::ToLocal(FormsDir, FormsPath));
    if (!FormsDir.trimmed().isEmpty() && folder.exists()) {
        const QStringList names = folder.entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names)
            forms.append(folder.filePath(name));
    }
    return forms;
}

QList<TDatabaseDef> TDravikData::Databases() const
{
    return {
        {QStringLiteral("DRAVIK"), DataPath, true, true},
        {QStringLiteral("KMData"), ClientsPath, !ClientsPath.isEmpty(), false},
        {QStringLiteral("LOGDATA"), LogPath, !LogPath.isEmpty(), true},
        {QStringLiteral("BOOK"), BookPath, DravikDataDetail::FolderExists(BookPath), true},
        {QStringLiteral("RETAIL"), RetailPath, DravikDataDetail::FolderExists(RetailPath), false},
        {QStringLiteral("ENTRANCE"), EntrancePath, DravikDataDetail::FolderExists(EntrancePath), false},
    };
}

void TDravikData::SetEnvironmentVariables() const
{
    for (const DravikDataDetail::TFolderVariable &variable : DravikDataDetail::FolderVariables)
        DravikDataDetail::SetVariable(variable.Name, this->*variable.Field);
    DravikDataDetail::SetVariable("TallricStationID", QString::number(StationID));
    DravikDataDetail::SetVariable("TallricUserName", CurrentUserName);
}

void TDravikData::SetUserEnvironment(const QString &userName, int userID, const QString &userGroup)
{
    DravikDataDetail::SetVariable("TallricUserID", QString::number(userID));
    DravikDataDetail::SetVariable("TallricUserGroup", userGroup);
    DravikDataDetail::SetVariable("TallricUserName", userName);
}

void TDravikData::RemoveUserIDEnvironment()
{
    qunsetenv("TallricUserID");
}
