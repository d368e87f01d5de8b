#include "clients/ClData.h"

#include "core/DravikData.h"
#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ClDataDetail {

const QString Sales = QStringLiteral("SALES");

std::unique_ptr<TClData> &Instance()
{
    static std::unique_ptr<TClData> data;
    return data;
}

// Writes the file now; a failure is raised once, not tried again when the object goes.
void SaveIni(TQIniFile &ini)
{
    if (!ini.Modified())
        return;
    try {
        ini.UpdateFile();
    } catch (const Exception &) {
        ini.DiscardChanges();
        throw;
    }
}

} // namespace ClDataDetail

using ClDataDetail::SaveIni;

bool TMailListSet::Contains(int item) const
{
    return item >= 1 && item <= 96 && (Words[std::size_t((item - 1) / 32)] >> ((item - 1) % 32) & 1u);
}

void TMailListSet::Include(int item)
{
    if (item >= 1 && item <= 96)
        Words[std::size_t((item - 1) / 32)] |= 1u << ((item - 1) % 32);
}

TClDataOptions TClDataOptions::FromSettings()
{
    TClDataOptions options;
    if (const TDravikData *data = DravikData()) {
        options.ClientsFolder = data->ClientsPath;
        options.IniFolder = data->IniPath;
        options.StationID = data->StationID;
    }
    return options;
}

TClData::TClData(const TClDataOptions &options) : FOptions(options)
{
    DataError = true;
    if (FOptions.ClientsFolder.trimmed().isEmpty())
        return;
    // The visits table is only a convenience for later seeks: a log folder without it is fine.
    try {
        FClVisitsTable = std::make_unique<TTable>();
        FClVisitsTable->SetDatabaseName(FOptions.LogDatabase);
        FClVisitsTable->SetTableName(QStringLiteral("ClVisits.db"));
        FClVisitsTable->SetReadOnly(true);
        FClVisitsTable->Open();
    } catch (const Exception &) {
        FClVisitsTable.reset();
    }
    try {
        FCardLookupTable = std::make_unique<TTable>();
        FCardLookupTable->SetDatabaseName(FOptions.ClientsDatabase);
        FCardLookupTable->SetTableName(QStringLiteral("Cliens.DB"));
        FCardLookupTable->SetReadOnly(true);
        FCardLookupTable->Open();
        if (FCardLookupTable->IndexNames().contains(QStringLiteral("ByCardID"), Qt::CaseInsensitive))
            FCardLookupTable->SetIndexName(QStringLiteral("ByCardID"));
    } catch (const Exception &error) {
        QString file = QStringLiteral("Cliens.DB");
        try {
            file = FCardLookupTable->FullPath();
        } catch (const Exception &) {
        }
        ErrorText = QStringLiteral("Can not open table %1. Reason: %2").arg(file, error.Message());
        Logger()->LogError(ErrorText);
        FCardLookupTable.reset();
        return;
    }
    DataError = false;
    GetMailList();
}

TClData::~TClData() = default;

QString TClData::KeyName(int index)
{
    return index == 0 ? QStringLiteral("MailList") : QStringLiteral("MailList") + QString::number(index);
}

QString TClData::SalesIniFile() const
{
    if (FOptions.IniFolder.isEmpty())
        return {};
    const QString file = WinPath::FindNoCase(FOptions.IniFolder, QStringLiteral("Sales.ini"));
    return QFileInfo(file).isFile() ? file : QString();
}

void TClData::GetMailList()
{
    const QString file = SalesIniFile();
    if (file.isEmpty())
        return;
    try {
        TQIniFile ini(file);
        const QString station = QStringLiteral("POS") + QString::number(FOptions.StationID);
        for (int index = 0; index < ListCount; ++index) {
            const QString key = KeyName(index);
            QString value;
            if (ini.ValueExists(station, key))
                value = ini.ReadString(station, key, QString());
            else if (ini.ValueExists(ClDataDetail::Sales, key))
                value = ini.ReadString(ClDataDetail::Sales, key, QString());
            else
                ini.WriteString(ClDataDetail::Sales, key, QString());
            StrToMailList(value, FLists[std::size_t(index)]);
        }
        SaveIni(ini);
    } catch (const Exception &error) {
        // The keys that could not be added are added again at the next reading.
        Logger()->LogError(QStringLiteral("Can not read the mailing lists from %1. Reason: %2").arg(file, error.Message()));
    }
}

bool TClData::SaveMailList(int index, QString *error)
{
    if (index < 0 || index >= ListCount)
        return true;
    const QString file = SalesIniFile();
    if (file.isEmpty())
        return true;
    FUnsaved |= 1u << index;
    try {
        TQIniFile ini(file);
        for (int list = 0; list < ListCount; ++list)
            if (FUnsaved & (1u << list))
                ini.WriteString(ClDataDetail::Sales, KeyName(list), MailListToStr(FLists[std::size_t(list)]));
        SaveIni(ini);
        FUnsaved = 0;
        return true;
    } catch (const Exception &failure) {
        const QString text = QStringLiteral("Can not save the mailing list in %1. Reason: %2").arg(file, failure.Message());
        Logger()->LogError(text);
        if (error)
            *error = text;
        return false;
    }
}

void TClData::StrToMailList(const QString &text, TMailListSet &set)
{
    static const QRegularExpression separators(QStringLiteral("[ ,;]+"));
    set = TMailListSet();
    for (const QString &word : text.split(separators, Qt::SkipEmptyParts)) {
        int item = 0;
        if (TQIniFile::TryToInt(word, &item))
            set.Include(item);
    }
}

QString TClData::MailListToStr(const TMailListSet &set)
{
    QStringList items;
    for (int item = 1; item <= 96; ++item)
        if (set.Contains(item))
            items.append(QString::number(item));
    return items.join(u',');
}

TClData *ClData(QString *error)
{
    auto &data = ClDataDetail::Instance();
    if (!data) {
        data = std::make_unique<TClData>();
        if (data->DataError) {
            if (error)
                *error = data->ErrorText;
            data.reset();
            return nullptr;
        }
    }
    return data.get();
}

void FreeClData()
{
    ClDataDetail::Instance().reset();
}
