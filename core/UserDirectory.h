#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What the log-on needs of the users and personnel groups, which the till configuration library
// owns: the core reads them through this interface, set on the data module by that library.
struct TLogonUser {
    int ID = 0;
    QString Name;          // the log-on name
    QString Password;      // as the users table stores it; never logged or shown
    QString SysName;       // the operating-system login name for the automatic log-on
    int GroupID = 0;
    bool Deleted = false;
    bool Accessible = true; // the access schedule allows work now
};

struct TLogonGroup {
    int ID = 0;
    QString Name;
    QByteArray NavBarStream;  // empty: the group's members cannot log on
    bool IsROMers = false;    // members are restricted regional users
    QByteArray PageDefStream; // the group's page definitions (disabled commands, plug-in libraries)
    int GroupLevel = 100;     // the highest level of the groups its members may edit
};

class IUserDirectory {
public:
    virtual ~IUserDirectory() = default;
    // All users in load order.
    virtual QList<TLogonUser> Users() const = 0;
    virtual std::optional<TLogonGroup> FindGroup(int id) const = 0;
    // Stores a new password for the user; throws Exception when it cannot be written.
    virtual void SavePassword(int userID, const QString &password) = 0;
};
