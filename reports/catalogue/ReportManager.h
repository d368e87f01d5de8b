#pragma once
class QAction;
class QMenu;
class QWidget;
#include "reports/framework/BaseReport.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TReportFrame;
class TReportTrustList;
class TSelections;
class TTable;
class TTableChange;

// Who works on the report records: user 0 (the master password) works on the base rows, every
// other user on a copy of a row made the first time the user stores something for it.
struct TReportUser {
    int ID = 0;
    QString Name;
};

// Who a command-line run of a report page ran as, for its log line: "user 1 (Anna)", or "unattended
// run as user 1 (Anna)" when the program was started without a log-on.
QString BatchRunUserText(const TReportUser &user);
// The file a command-line export writes: the results folder, the run moment as "yyMMddHHmmss", ".xlsx".
QString BatchExportName();
// Ends a run of a report page on its filled frame by print mode: 0 preview, 1 printed collapsed,
// 2 printed expanded, 3 exported (a batch export named by BatchExportName; the files written go to
// `exported`). Answers `shown` for the first three, for an export whether it wrote anything; false
// for an unknown mode.
bool FinishReportRun(TReportFrame &frame, int printMode, bool batch, bool shown, QStringList *exported = nullptr);
// The Print button's menu of the report pages: "Print Collapsed", "Print Expanded" and "Export",
// each running `run` with its print mode 1, 2 or 3.
struct TRunMenu {
    QMenu *Menu = nullptr;
    QAction *Print = nullptr, *PrintExpanded = nullptr, *Export = nullptr;
};
TRunMenu MakeRunMenu(QWidget *owner, const std::function<void(int printMode)> &run);
// The log line of a command-line run, whatever became of it: "<what> run by <who>: " and
// "preview", "printer", the files exported, or "nothing printed" / "nothing written".
void LogBatchRun(const QString &what, const QString &who, int printMode, bool done, const QStringList &exported);

// Base rows (USER_ID 0) and the current user's copies of a table with N_ID, N_PARENT and USER_ID
// and its USER_ID index; the report books share it.
class TBaseReportManager {
public:
    // Takes the caller's open table (which stays the caller's) and narrows it to the base rows; a
    // table that is not open leaves the manager without tables (an error event names it).
    TBaseReportManager(TTable *reportTable, TReportUser user);
    virtual ~TBaseReportManager();
    TBaseReportManager(const TBaseReportManager &) = delete;
    TBaseReportManager &operator=(const TBaseReportManager &) = delete;

    bool HasTables() const { return FReportTable != nullptr; }
    const TReportUser &User() const { return FUser; }
    // The table whose current row is the one to use for `reportID`: the user's copy (made first
    // when `doCreateUserReport` is set and the user has none) or the base rows. Null when a copy
    // was asked for and could not be made: a user other than 0 never writes a base row there.
    TTable *GetSearchTable(int reportID, bool doCreateUserReport);
    // Appends the user's full copy of the base row; false for user 0 and for a missing row.
    bool MakeBaseReportCopy(int reportID);
    // The row a change of `reportID` by this user goes to, in edit mode: the user's copy, the
    // base row for user 0, or a new copy of the base row in insert mode, so that the copy and the
    // change are one row written once. Null, logged, when there is none or another station holds
    // it; `refresh` reads the tables again first.
    TTable *EditUserRow(int reportID, bool refresh = false);
    // New records under IDs taken for good before: each base row with, for a user other than 0,
    // the user's copy of it, written as one change with the first record's rows last (a group
    // after its reports). `stageWith` stages what the records take along (their trust rows) into
    // the same change, before the records' rows. A title longer than the table holds, or a table
    // held by another station, raises the error with nothing written.
    struct TNewRecord {
        int ID = 0;
        QString Name;
        int Parent = 0;
        int Kind = 0;
        QString Trusts;
        QByteArray Selects;
    };
    void WriteNewRecords(const std::vector<TNewRecord> &records, const std::function<void(TTableChange &)> &stageWith = {});
    // Whether other users' copies exist: of the report, or for a group of it and its reports.
    virtual bool ReportHasUserDefines(int reportID, bool isGroup);
    // The user may delete a copy of the own, and user 0 anything.
    bool CanDeleteBeEnabled(int reportID);
    // Deletes the user's copy (rows of the group's reports too), or for a base row every user's
    // rows of it and of its reports, each first marked with the deleting user, in one change.
    // When the base row goes, `withBase` stages what goes with it (its trust rows) into that
    // change, before the rows. Answers the base title when the record survives as a base row.
    // Throws EDBEngineError, nothing written.
    std::optional<QString> DeleteReport(int reportID, const std::function<void(TTableChange &)> &withBase = {});

protected:
    bool LocateIn(TTable *table, int reportID);
    // Appends the user's copy of the current base row, not posted yet.
    void AppendBaseCopy();
    TTable *FReportTable = nullptr;
    std::unique_ptr<TTable> FUserReportTable;
    TReportUser FUser;
};

// One item of the report catalogue: a group at the top, its reports below.
struct TReportTreeItem {
    int ID = 0;
    int Kind = 0;
    QString Text;
    QString Trusts;             // groups: the default trust
    TReportTreeItem *Parent = nullptr;
    std::unique_ptr<TBaseReport> Report;     // loaded on demand; before the children's reports
    std::vector<std::unique_ptr<TReportTreeItem>> Children;
    bool IsGroup() const { return Parent == nullptr; }
};
using TReportTree = std::vector<std::unique_ptr<TReportTreeItem>>;

// A user's own title and trust bits of a record, shown in place of the base row's.
struct TShownRecord {
    QString Name;
    QString Trusts;
};
class TReportTrustList;
// The groups of the base rows (USER_ID 0) of a report or book table that `userID` may see (a
// trust row, or user 0) with their reports, in record order; a report before its group joins it
// when the group comes. `shown` overrides titles and trust bits by ID; with `checkKinds` a report
// of a kind outside the kind table is left out and logged.
TReportTree BuildReportTree(TTable &base, int userID, const TReportTrustList &trust, const QHash<int, TShownRecord> &shown,
                            bool checkKinds);

// The report records of RESULTS4.DBF: the catalogue tree, report objects made by kind and their
// settings, printer settings and expand level stored back into the user's copy.
class TReportManager : public TBaseReportManager {
public:
    // `database` is where RESULTS4.DBF and TRUSTEDUSERS.DBF lie (for the trust list).
    TReportManager(TTable *reportTable, TReportUser user);
    ~TReportManager() override;

    TReportTrustList &ReportTrustList() { return *FTrustList; }
    // The groups the user may see (a trust row, or user 0) with their reports, in record order;
    // reports without a visible group and rows of an unknown kind are left out.
    TReportTree LoadReportsIntoTree();
    // The item's report object (loaded once, kept as the item's), or null: the record is gone or
    // its kind has no class yet (`why` then says which).
    TBaseReport *LoadReport(TReportTreeItem &item, TSelections *viewList, QString *why = nullptr);
    // Stores the report's settings stream in the user's row; a locked record is left as it is.
    bool SaveReport(const TBaseReport &report);
    // Stores a group's title and trust bits in the user's row; false when the record was not
    // found or another station holds it (nothing written).
    bool ChangeReportGroup(const QString &title, const QString &trusts, int reportID);
    // DeleteReport for a group: when its base row goes, the group's trust rows go in the same
    // change (a user deleting only the own copy keeps them) and the trust list forgets the group
    // once the change is written. Throws EDBEngineError (a row held elsewhere), nothing written.
    std::optional<QString> DeleteGroup(int groupID);
    bool RenameReport(int reportID, const QString &title);
    void OnSavePrinterSetings(TBaseReport &report, const QString &data);
    void OnChangeExpandLevel(TBaseReport &report, int level);

private:
    bool RecreateReportRecord(TTable &table);

    std::unique_ptr<TReportTrustList> FTrustList;
};
