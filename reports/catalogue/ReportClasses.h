#pragma once
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class TBaseReport;
class TSelections;
class TTable;
class TTableChange;

// The report kinds of the report records (N_TYPE 0 to 10): each library that builds a kind files
// its class under the kind's number at start. A kind no library has filed yet is listed in the
// catalogue but opens no report.
using TReportClassFactory = std::function<std::unique_ptr<TBaseReport>(TBaseReport *owner, TSelections *viewList)>;

struct TallricReportClasses {
    static constexpr int KindCount = 11;
    static bool IsKind(int kind) { return kind >= 0 && kind < KindCount; }
    // A kind registered again takes the new class; a number outside 0 to 10 is refused.
    static void Register(int kind, TReportClassFactory factory);
    static bool IsRegistered(int kind);
    // A new report of that kind below `owner`; null for a kind no library builds.
    static std::unique_ptr<TBaseReport> Create(int kind, TBaseReport *owner, TSelections *viewList);
    // The kind's display name ("Sales report"), untranslated; empty outside 0 to 10.
    static QString TypeName(int kind);
};

// Which users may see which report groups (TRUSTEDUSERS.DBF: REPORT_ID, USER_ID), read for the
// base rows of RESULTS4.DBF when the list is made. Lives as long as the editor or catalogue that
// uses it; the class operations keep the table current when users are added, moved or erased.
class TReportTrustList {
public:
    // Opens both tables in `database` (a database name or folder). An unreadable RESULTS4.DBF
    // leaves the list empty: nobody but the super user then sees a group.
    explicit TReportTrustList(const QString &database);
    virtual ~TReportTrustList();
    TReportTrustList(const TReportTrustList &) = delete;
    TReportTrustList &operator=(const TReportTrustList &) = delete;

    // Why the tables could not be read; empty when they were.
    const QString &LoadError() const { return FLoadError; }
    bool IsUserTrusted(int userID, int reportID) const;
    // Adds the user to the record's trust in memory (a false `value` changes nothing there); a
    // record made after the list was read is taken from the table first.
    void ToggleTrustedUser(int reportID, int userID, bool value);
    // Writes one pair's state: adds or removes its trust row; unchecking a user other than 0 also
    // removes that user's copy of the group row. The user's own copies of the group's reports
    // stay: trusted again, the user finds the settings made before.
    // The trust row and the copies are written as one change; a row another station holds
    // raises the table layer's error with nothing written.
    void SaveToDataSet(int reportID, int userID, bool isChecked);
    // Gathers the SaveToDataSet calls that follow (an editor's OK) into one change, written by
    // CommitChange whole (or its error raised, nothing written) or dropped by CancelChange.
    void BeginChange();
    void CommitChange();
    void CancelChange();
    // Runs `writes` (SaveToDataSet calls) as one such change.
    void InOneChange(const std::function<void()> &writes);
    // Stages a trust row for each of `userIDs` on a record that `change` writes too (its row is
    // not there yet for SaveToDataSet to find); the list knows them once the change is written.
    void StageNewRecordTrust(int reportID, const QList<int> &userIDs, TTableChange &change);
    // Stages the deletion of every trust row of a record that `change` deletes; the list forgets
    // the record once the change is written.
    void StageRecordTrustDelete(int reportID, TTableChange &change);
    void DeleteUserReportsFromResults4(int reportID, int userID);

    // A group's default trust: bit g-1 of the signed 64-bit decimal text stands for personnel
    // group g; unreadable text is no trust.
    static bool GroupTrustsPersonnelGroup(const QString &trusts, int personnelGroupID);
    // For a new user of personnel group `groupID`: a trust row for every base group whose default
    // trust holds that group, written as one change. Returns the failure's message, empty on
    // success (nothing written on a failure).
    static QString SaveNewUser(int groupID, int userID, const QString &salesPath);
    // For an erased user: every copy of the user in RESULTS4.DBF goes; trust rows stay. Throws
    // EDBEngineError.
    static void DeleteUser(int userID, const QString &salesPath);
    // For a user moved to another personnel group: copies and trust rows go, the new group's
    // defaults come, as one change. Returns the failure's message, empty on success.
    static QString ChangeUser(int userID, int groupID, const QString &salesPath);

protected:
    // The same scheme on other tables: `trustTable` pairs `idField` with USER_ID for the base rows
    // of `recordsTable` (N_ID, USER_ID).
    TReportTrustList(const QString &database, const QString &trustTable, const QString &idField, const QString &recordsTable);
    bool LoadTrust(int reportID);
    // Stages the deletion of the user's copy of the record (and the rows beneath it, where a copy
    // owns them).
    void StageUserCopiesDelete(int reportID, int userID, TTableChange &change);
    static QString WriteUserTrust(int userID, int groupID, const QString &salesPath, bool replace);

    QString FIdField;
    std::unique_ptr<TTable> FUsersTable;
    std::unique_ptr<TTable> FRecords;
    QHash<int, QSet<int>> FTrusts;     // base row N_ID -> trusted users
    QString FLoadError;
    // A user's copy of a record owns the user's rows beneath it (a book's entries), which go with it.
    bool FCopyOwnsRowsBeneath = false;
    std::unique_ptr<TTableChange> FChange;
};
