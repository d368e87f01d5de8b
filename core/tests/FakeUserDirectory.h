#pragma once
#include "core/UserDirectory.h"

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
