#include "till-config/UserGroupPermissions.h"

#include "core/DravikData.h"
#include "core/PluginExports.h"
#include "core/PosList.h"
#include "core/TallricPages.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"

#include <QBuffer>
#include <QtEndian>
#include <optional>

bool TUserGroupPermissions::GetCommandEnabled(int command) const
{
    return command < CMD_MIN || command > CMD_MAX || (DisabledActions & CommandBit(command)) == 0;
}

void TUserGroupPermissions::LoadFromStream(QIODevice &stream)
{
    // The page dispatcher reads the same record form; one reader serves both.
    TPageData record;
    record.SetID(FPageId);
    try {
        record.LoadFromStream(stream);
    } catch (const EPageDefinitionError &error) {
        throw EPermissionError(error.Message());
    }
    DisabledActions = record.DisabledActions;
    if (!record.LibName.isEmpty())
        FLibName = record.LibName;
}

TUserGroupPermissions &TUserGroupPermissionsList::AddItem(int pageID)
{
    for (TUserGroupPermissions &item : FItems)
        if (item.FPageId == pageID)
            return item;
    TUserGroupPermissions &item = FItems.emplace_back();
    item.FPageId = pageID;
    return item;
}

const TUserGroupPermissions *TUserGroupPermissionsList::FinByPageId(int pageID) const
{
    for (const TUserGroupPermissions &item : FItems)
        if (item.FPageId == pageID)
            return &item;
    return nullptr;
}

const TUserGroupPermissions *TUserGroupPermissionsList::FindByLibName(const QString &libName) const
{
    for (const TUserGroupPermissions &item : FItems)
        if (item.FLibName.compare(libName, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

const TUserGroupPermissions &TUserGroupPermissionsList::GetUserGroupPermissions(int pageID) const
{
    const TUserGroupPermissions *item = FinByPageId(pageID);
    return item ? *item : FDefault;
}

const TUserGroupPermissions &TUserGroupPermissionsList::GetUserGroupPermissionsLib(const QString &libName) const
{
    const TUserGroupPermissions *item = FindByLibName(libName);
    return item ? *item : FDefault;
}

void TUserGroupPermissionsList::LoadFromStream(QIODevice &stream)
{
    constexpr qint32 MaxPages = 100;
    FItems.clear();
    FDefault.DisabledActions = 0;
    try {
        if (!stream.seek(0))
            throw EPermissionError(stream.errorString());
        uchar bytes[4];
        if (stream.read(reinterpret_cast<char *>(bytes), 4) != 4)
            return;   // no page records: the default record answers
        const qint32 count = qFromLittleEndian<qint32>(bytes);
        if (count > MaxPages)
            throw EPermissionError(QStringLiteral("Page count can not be that big (%1).").arg(count));
        for (qint32 i = 0; i < count; ++i) {
            if (stream.read(reinterpret_cast<char *>(bytes), 4) != 4)
                throw EPermissionError(QStringLiteral("The rights end before page record %1 of %2.").arg(i + 1).arg(count));
            AddItem(qFromLittleEndian<qint32>(bytes)).LoadFromStream(stream);
        }
    } catch (const Exception &error) {
        // Damaged rights never leave more rights than before: everything is withdrawn.
        FItems.clear();
        FDefault.DisableAll();
        throw EPermissionError(QStringLiteral("Can not load user group \"%1\" permissions. Permission data is damaged. Error: %2")
                                   .arg(FGroupID)
                                   .arg(error.Message()));
    }
}

void TUserGroupPermissionsList::LoadFromBytes(const QByteArray &stream)
{
    QBuffer buffer;
    buffer.setData(stream);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

namespace UserGroupPermissionsDetail {

// The rights of the current user's group, or none when the user has no group.
std::optional<TUserGroupPermissionsList> CurrentGroupRights(const TDravikData &data)
{
    const std::optional<TLogonGroup> &group = data.CurrentUserGroup();
    if (!group)
        return std::nullopt;
    TUserGroupPermissionsList rights(group->ID);
    try {
        rights.LoadFromBytes(group->PageDefStream);
    } catch (const EPermissionError &error) {
        Logger()->LogError(error.Message());   // every command is withdrawn
    }
    return rights;
}

} // namespace UserGroupPermissionsDetail

bool UserMay(int pageID, int command)
{
    const TDravikData *data = DravikData();
    if (!data || !data->HasRights())
        return false;
    const auto rights = UserGroupPermissionsDetail::CurrentGroupRights(*data);
    if (!rights)
        return data->IsSuperUser();
    return rights->GetUserGroupPermissions(pageID).GetCommandEnabled(command);
}

bool UserMayInLibrary(const QString &libName, int command)
{
    const TDravikData *data = DravikData();
    if (!data)
        return false;
    const auto rights = UserGroupPermissionsDetail::CurrentGroupRights(*data);
    // Without a group only a supervisor log-on holds every right; before any log-on none.
    if (!rights)
        return data->CurrentUserID == 0 && data->IsSuperUser();
    return rights->GetUserGroupPermissionsLib(libName).GetCommandEnabled(command);
}

namespace UserGroupPermissionsDetail {

bool IsROM()
{
    const TDravikData *data = DravikData();
    return data && data->IsCurrUserROM();
}

using PluginExports::AnyStation;

class TUserRightsExports : public IPluginRights {
public:
    bool GetPermission(const QString &libraryName, int command) override
    {
        return UserMayInLibrary(libraryName, command);
    }

    bool PosIsValidForROM(int stationID) override
    {
        if (!IsROM())
            return true;
        const TQBits *allowed = DravikData()->ROMPosSystems();
        return allowed && stationID > 0 && stationID <= allowed->Size() && allowed->GetBit(stationID - 1);
    }

    bool ProdIsValidForROM(int plu) override
    {
        TCustomPosValidity &validity = Validities().ProductValidity();
        return AnyStation([&](const TPosInfo &station) { return PosIsValidForROM(station.ID) && validity.GetRecordValid(plu, station.ID); });
    }

    bool ConceptIsValidForROM(int conceptID) override
    {
        return IsROM() && AnyStation([&](const TPosInfo &station) { return station.ConceptID == conceptID; });
    }

    bool BUIsValidForROM(int businessUnitID) override
    {
        return IsROM() && AnyStation([&](const TPosInfo &station) { return station.BusinessID == businessUnitID; });
    }
};

} // namespace UserGroupPermissionsDetail

void RegisterUserRightsExports()
{
    PluginExports::Rights().Provide(std::make_shared<UserGroupPermissionsDetail::TUserRightsExports>());
}
