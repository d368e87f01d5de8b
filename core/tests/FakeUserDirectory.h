#pragma once
#include "core/TallricForm.h"
#include "core/UserDirectory.h"

#include <QDataStream>
#include <QIODevice>
#include <memory>

// Users and personnel groups held in memory, as the till configuration library would give them to
// the data module.
class TFakeUserDirectory : public IUserDirectory {
public:
    QList<TLogonUser> UserList;
    QList<TLogonGroup> Groups;
    QList<TLogonUser> Users() const override { return UserList; }
    std::optional<TLogonGroup> FindGroup(int id) const override
    {
        for (const TLogonGroup &group : Groups)
            if (group.ID == id)
                return group;
        return std::nullopt;
    }
    void SavePassword(int, const QString &) override {}
};

// One user (ID 7, `userName`) in personnel group 2 (`groupName`) with the page rights `pageDefs`.
inline std::shared_ptr<TFakeUserDirectory> OneUserDirectory(const QString &userName, const QString &groupName, const QByteArray &pageDefs)
{
    auto directory = std::make_shared<TFakeUserDirectory>();
    directory->UserList = {{7, userName, QStringLiteral("pw"), QString(), 2}};
    TLogonGroup group;
    group.ID = 2;
    group.Name = groupName;
    group.NavBarStream = "bar";
    group.PageDefStream = pageDefs;
    directory->Groups = {group};
    return directory;
}

// A page-definition stream that withdraws `commands` on one page.
inline QByteArray PageDefsWithdrawing(int pageID, TCommandSet commands)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << qint32(1) << qint32(pageID) << quint32(commands) << quint16(0);
    return bytes;
}
