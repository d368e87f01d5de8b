/*
 * Tests the report catalogue on real dBASE tables in a temporary folder: which groups a user sees,
 * how changes become private copies, and what deletions and trust edits leave on disk. TFixture
 * writes the tables, a test opens RESULTS4.DBF and hands it to a TReportManager, and the outcome
 * is read back by a separate Python reader or as raw bytes. A row with USER_ID 0 is the shared
 * base; the same N_ID with another USER_ID is that user's copy and replaces the base for that user
 * alone. Expected dumps and locked record numbers depend on the order in which rows are appended.
 */
#include "reports/catalogue/ReportManager.h"

#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/ReportRecordTables.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/ReportStream.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportManagerTests {

// Must differ from 4 and 42, which the tests use as kinds without a class here. The value also
// appears as text in an expected dump ("11 1 10 By hour None"), so a change has to be made there
// too.
constexpr int TestKind = 10;

// A report kind whose settings are one number; a stream too short for it throws, as a damaged
// stream may make a real kind do.
class TNumberReport : public TBaseReport {
public:
    using TBaseReport::TBaseReport;
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &stream) override
    {
        // Read into a local first: when the stream is too short the throw comes before Number is
        // touched, so the report keeps its default.
        qint32 value = 0;
        if (!stream.ReadInt32(value))
            throw Exception(QStringLiteral("short settings"));
        Number = value;
    }
    void SaveToStream(TReportStream &stream) const override { stream.WriteInt32(Number); }
    // -1 marks settings that were not loaded; the damaged-settings test looks for exactly this
    // value.
    int Number = -1;
};

// One row for RESULTS4.DBF. Parent 0 with Type 0 makes a group, User 0 a base row. Trusts is a
// decimal number as text, read as a bit mask over personnel groups: "5" is binary 101, so groups 1
// and 3.
struct TRow {
    int ID, Parent, Type, User;
    QString Name, Trusts = {};
    QByteArray Selects = {};
    QByteArray PrintPage = {};
};

struct TFixture {
    // Removed with its contents when the fixture goes, so every test starts from its own folder.
    QTemporaryDir Dir;

    // RESULTS4.DBF at dBASE level 5 (binary settings) or 3 (settings in a text memo), with or
    // without the print columns.
    void CreateResults(const QList<TRow> &rows, bool printColumns = true, int level = 5)
    {
        // Tests call this a second time to replace the table from SetUp with other rows or another
        // dBASE level; the trust table is not touched by it.
        CreateReportRecordsTable(Dir.path(), level, printColumns);
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("RESULTS4.DBF");
        table.Open();
        for (const TRow &row : rows) {
            table.Append();
            table.FieldByName("N_ID").SetAsInteger(row.ID);
            table.FieldByName("N_PARENT").SetAsInteger(row.Parent);
            table.FieldByName("N_TYPE").SetAsInteger(row.Type);
            table.FieldByName("USER_ID").SetAsInteger(row.User);
            table.FieldByName("C_NAME").SetAsString(row.Name);
            table.FieldByName("C_TRUSTS").SetAsString(row.Trusts);
            // Empty settings are not assigned at all, so the memo field stays null and Dump prints
            // it as None.
            if (!row.Selects.isEmpty())
                table.FieldByName("B_SELECTS").SetAsRawBytes(row.Selects);
            // Without the print columns there is no such field to look up, so a PrintPage in the
            // row is dropped.
            if (printColumns && !row.PrintPage.isEmpty())
                table.FieldByName("PRINT_PAGE").SetAsRawBytes(row.PrintPage);
            table.Post();
        }
    }

    // Pairs are (report group, user). Their order fixes the record numbers, which the lock tests
    // use to hold one particular row.
    void CreateTrust(const QList<QPair<int, int>> &pairs)
    {
        CreateReportTrustTable(Dir.path());
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName("TRUSTEDUSERS.DBF");
        table.Open();
        for (const auto &[report, user] : pairs) {
            table.Append();
            table.FieldByName("REPORT_ID").SetAsInteger(report);
            table.FieldByName("USER_ID").SetAsInteger(user);
            table.Post();
        }
    }

    // Each call opens the file anew, which gives a test a second, independent opener. The caller
    // owns the table and passes a bare pointer to the manager, so the tests declare the table
    // first and it is destroyed after the manager.
    std::unique_ptr<TTable> OpenResults()
    {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(Dir.path());
        table->SetTableName("RESULTS4.DBF");
        table->Open();
        return table;
    }

    // The rows as an independent reader sees them, one line each; `deleted` lists the deleted ones.
    QString Dump(const QString &file, const QString &columns, bool deleted = false) const
    {
        QProcess python;
        // The script gets the file, the comma-separated columns and the deleted flag as argv[1] to
        // argv[3]. Values are joined by one blank, so an empty text shows as two blanks in a row
        // and a null as None. Each row ends in a newline, so splitting the result leaves an empty
        // last element.
        python.start("/usr/bin/python3",
                     {"-c",
                      "import sys, dbfread\n"
                      "t = dbfread.DBF(sys.argv[1], load=True)\n"
                      "for r in (t.deleted if sys.argv[3] == '1' else t.records):\n"
                      "    print(' '.join(str(r[c]) for c in sys.argv[2].split(',')))\n",
                      QDir(Dir.path()).filePath(file), columns, deleted ? "1" : "0"});
        EXPECT_TRUE(python.waitForFinished(60000));
        // Not fatal: if Python or dbfread is absent, the test goes on with empty output and fails
        // again in the comparison, but the reader's own error text is printed here.
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QString::fromUtf8(python.readAllStandardOutput());
    }
};

// Settings as TNumberReport saves them: one 32-bit number and nothing else, so Number(12) loads
// back as 12.
QByteArray Number(qint32 value)
{
    TReportStream stream;
    stream.WriteInt32(value);
    return stream.Bytes();
}

// Group 1 trusted to users 5 and 6, group 2 to nobody; report 13 of an unknown kind, report 31
// of no group, report 21 listed before its group 20.
QList<TRow> Catalogue()
{
    // Nine rows, and the order counts: report 12 is record 3, which the deletion test locks by
    // number, and the dumps list rows in this order. Type 4 is a known kind without a class, so
    // report 21 is listed in the tree though it cannot be loaded; type 42 is not listed at all.
    return {{1, 0, 0, 0, "Sales", "4"},
            {11, 1, TestKind, 0, "By hour", "", Number(11)},
            {12, 1, TestKind, 0, "By user", "", Number(12), "page\xe9\xfc"},
            {13, 1, 42, 0, "Broken kind"},
            {2, 0, 0, 0, "Secret"},
            {21, 20, 4, 0, "Detail early"},
            {22, 2, TestKind, 0, "Secret report"},
            {20, 0, 0, 0, "Late group"},
            {31, 99, TestKind, 0, "Orphan"}};
}

// Flattens the tree to one line per group, such as "1 Sales: 11 By hour, 12 By user", so a single
// comparison checks groups, children, their order and their texts.
QStringList Shape(const TReportTree &tree)
{
    QStringList lines;
    for (const auto &group : tree) {
        QStringList children;
        for (const auto &child : group->Children)
            children << QStringLiteral("%1 %2").arg(child->ID).arg(child->Text);
        lines << QStringLiteral("%1 %2: %3").arg(group->ID).arg(group->Text, children.join(", "));
    }
    return lines;
}

class ReportManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration is static, outside the fixture, and is repeated before each test. Without
        // it LoadReport would have no class for kind 10.
        TallricReportClasses::Register(TestKind, [](TBaseReport *owner, TSelections *views) {
            return std::make_unique<TNumberReport>(owner, views);
        });
        Fx.CreateResults(Catalogue());
        // Group 20 is trusted to user 5 only; group 2 has no row, so only user 0 sees it.
        Fx.CreateTrust({{1, 5}, {1, 6}, {20, 5}});
    }
    TFixture Fx;
};

TEST_F(ReportManagerTest, TreeShowsTrustedGroupsAndLeavesOutOrphansAndUnknownKinds)
{
    auto table = Fx.OpenResults();
    TReportManager user5(table.get(), {5, "anna"});
    // Report 13 is missing for its unknown kind, 31 because group 99 does not exist. Report 21 is
    // found although its row precedes that of group 20, so the tree cannot be built by attaching
    // children in one pass over the rows.
    EXPECT_EQ(Shape(user5.LoadReportsIntoTree()),
              QStringList({"1 Sales: 11 By hour, 12 By user", "20 Late group: 21 Detail early"}));

    auto superTable = Fx.OpenResults();
    TReportManager super(superTable.get(), {0, "Supervisor"});
    EXPECT_EQ(Shape(super.LoadReportsIntoTree()),
              QStringList({"1 Sales: 11 By hour, 12 By user", "2 Secret: 22 Secret report", "20 Late group: 21 Detail early"}));

    auto otherTable = Fx.OpenResults();
    TReportManager untrusted(otherTable.get(), {9, "kim"});
    // User 9 has no trust row, so no group is shown, and reports do not appear without their
    // group.
    EXPECT_TRUE(untrusted.LoadReportsIntoTree().empty());
}

TEST_F(ReportManagerTest, FirstChangeMakesAPrivateFullCopyOnlyThatUserSees)
{
    auto table = Fx.OpenResults();
    TReportManager user5(table.get(), {5, "anna"});
    auto tree = user5.LoadReportsIntoTree();
    TReportTreeItem &byUser = *tree[0]->Children[1];
    auto *report = dynamic_cast<TNumberReport *>(user5.LoadReport(byUser, nullptr));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->Number, 12);
    // Loading a child also creates the report object of its group, which then serves as the
    // child's owner.
    EXPECT_TRUE(dynamic_cast<TReportGroup *>(tree[0]->Report.get()));
    EXPECT_EQ(report->ReportOwner(), tree[0]->Report.get());
    EXPECT_EQ(report->PrinterPage(), QString::fromLatin1("page\xe9\xfc"));
    report->Number = 77;
    // The first save appends a row for (12, 5) and leaves (12, 0) alone. The rename that follows
    // finds this copy and changes it instead of adding a third row.
    EXPECT_TRUE(user5.SaveReport(*report));
    user5.RenameReport(12, "Mine");

    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID,C_NAME").split('\n').filter(QRegularExpression("^12 ")),
              QStringList({"12 0 By user", "12 5 Mine"}));
    // The copy takes over the whole base row: the printer page was never set by user 5, yet it is
    // in the new row.
    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID,PRINT_PAGE").toLatin1().count("12 5 page"), 1);

    auto table6 = Fx.OpenResults();
    TReportManager user6(table6.get(), {6, "bob"});
    auto tree6 = user6.LoadReportsIntoTree();
    // User 6 is trusted with the same group but still gets the base name and the base number 12.
    EXPECT_EQ(tree6[0]->Children[1]->Text, "By user");
    EXPECT_EQ(dynamic_cast<TNumberReport *>(user6.LoadReport(*tree6[0]->Children[1], nullptr))->Number, 12);
    // A fresh table and manager, so the name and number come from disk and not from what the first
    // manager holds in memory.
    auto again = Fx.OpenResults();
    TReportManager user5Again(again.get(), {5, "anna"});
    auto tree5 = user5Again.LoadReportsIntoTree();
    EXPECT_EQ(tree5[0]->Children[1]->Text, "Mine");
    EXPECT_EQ(dynamic_cast<TNumberReport *>(user5Again.LoadReport(*tree5[0]->Children[1], nullptr))->Number, 77);
    // Delete is offered for report 12, where user 5 has a copy, and not for 11, where there is
    // just the base row.
    EXPECT_TRUE(user5Again.CanDeleteBeEnabled(12));
    EXPECT_FALSE(user5Again.CanDeleteBeEnabled(11));
}

TEST_F(ReportManagerTest, SuperUserChangesBaseRowsInPlace)
{
    auto table = Fx.OpenResults();
    TReportManager super(table.get(), {0, "Supervisor"});
    auto tree = super.LoadReportsIntoTree();
    auto *report = dynamic_cast<TNumberReport *>(super.LoadReport(*tree[0]->Children[0], nullptr));
    ASSERT_TRUE(report);
    report->Number = 5;
    EXPECT_TRUE(super.SaveReport(*report));
    // The level is written at once, without another SaveReport: the dump below already shows 3 for
    // report 11.
    report->SetExpandedLevel(3);
    EXPECT_TRUE(super.ChangeReportGroup("Sales all", "6", 1));
    // Group 1 has no level yet, hence None. The two blanks in "By hour  3" enclose the empty
    // C_TRUSTS of report 11.
    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID,C_NAME,C_TRUSTS,EXPAND_LVL").split('\n').mid(0, 2),
              QStringList({"1 0 Sales all 6 None", "11 0 By hour  3"}));
    // User 0 owns the base rows, so the edits add no copy and the number of records stays at nine.
    EXPECT_EQ(table->RecordCount(), Catalogue().size());

    // Another station holds the group's row: nothing is written.
    auto other = Fx.OpenResults();
    ASSERT_TRUE(other->Locate("N_ID;USER_ID", {1, 0}));
    // Edit takes the record lock and keeps it until Cancel or Post, as an editing station would.
    other->Edit();
    EXPECT_FALSE(super.ChangeReportGroup("Renamed", "7", 1));
    other->Cancel();
    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID,C_NAME,C_TRUSTS").split('\n').first(), "1 0 Sales all 6");
}

// User's copies of group 1 and of its first report.
void CopyGroupAndReport(TReportManager &user)
{
    // The first line adds the row (1, 5), the second the row (11, 5). The tree is loaded after the
    // group was changed, so it is built from the new copy.
    user.ChangeReportGroup("My sales", "4", 1);
    auto tree = user.LoadReportsIntoTree();
    user.SaveReport(*user.LoadReport(*tree[0]->Children[0], nullptr));
}

TEST_F(ReportManagerTest, DeletingTheOwnCopyGivesTheBaseBackAndDeletingABaseGroupTakesEverything)
{
    {
        auto table = Fx.OpenResults();
        TReportManager user5(table.get(), {5, "anna"});
        CopyGroupAndReport(user5);
        EXPECT_TRUE(user5.ReportHasUserDefines(1, true));
        // The return value is the base name the report falls back to, here "Sales" instead of "My
        // sales". Deleting a base report has nothing to fall back to and returns nullopt, as the
        // supervisor's deletion below does.
        EXPECT_EQ(user5.DeleteReport(1), std::optional<QString>("Sales"));
        // Deleting the group copy also takes the user's copies of the reports in it, and both rows
        // are stamped with the deleting user before they are marked.
        EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID,DEL_ID,DEL_NAME", true), "1 5 5 anna\n11 5 5 anna\n");
    }
    auto table6 = Fx.OpenResults();
    TReportManager user6(table6.get(), {6, "bob"});
    auto tree6 = user6.LoadReportsIntoTree();
    user6.SaveReport(*user6.LoadReport(*tree6[0]->Children[0], nullptr));
    EXPECT_FALSE(user6.ReportHasUserDefines(12, false));   // the base row is no user-defined version

    auto table = Fx.OpenResults();
    // A name longer than DEL_NAME is fitted to the stamp, not a reason to refuse the deletion.
    TReportManager super(table.get(), {0, "Supervisor of the whole chain of shops"});
    // User 6's copy of report 11 is what counts here: the answer covers copies of other users, not
    // just those of the asking one.
    EXPECT_TRUE(super.ReportHasUserDefines(11, false));
    EXPECT_EQ(super.DeleteReport(1), std::nullopt);
    // Gone are the base rows 1, 11, 12 and 13 and user 6's copy of 11. Report 13 goes too,
    // although its unknown kind keeps it out of the tree.
    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID"), "2 0\n21 0\n22 0\n20 0\n31 0\n");
    // Marked first with the deleting user; user 5's earlier deletion stays marked with user 5.
    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID,DEL_ID,DEL_NAME", true),
              "1 0 0 Supervisor of the whole chain\n11 0 0 Supervisor of the whole chain\n"
              "12 0 0 Supervisor of the whole chain\n13 0 0 Supervisor of the whole chain\n1 5 5 anna\n11 5 5 anna\n"
              "11 6 0 Supervisor of the whole chain\n");
}

// A deletion is one change: a kill at any write leaves every row of the group, unstamped, with
// its trust rows, or none of them; a row another station holds (a trust row too) refuses the
// whole deletion. A user deleting the own copy leaves the group's trust as it is.
TEST_F(ReportManagerTest, DeletingAGroupIsOneChange)
{
    {
        // The block closes this table before the harness starts to work on the folder.
        auto table = Fx.OpenResults();
        TReportManager user5(table.get(), {5, "anna"});
        CopyGroupAndReport(user5);
    }
    const auto deleteGroup = [](const QString &folder, int userID, const QString &name) {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName("RESULTS4.DBF");
        table.Open();
        TReportManager manager(&table, {userID, name});
        // An ASSERT inside the lambda leaves only the lambda, not the test. Trust is checked
        // before and after, so the result below stems from the deletion.
        ASSERT_TRUE(manager.ReportTrustList().IsUserTrusted(5, 1));
        manager.DeleteGroup(1);
        // User 0 removes the base group together with its trust; user 5 removes just a copy and
        // stays trusted, both in the manager's list and on disk.
        EXPECT_EQ(manager.ReportTrustList().IsUserTrusted(5, 1), userID != 0);
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Fx.Dir.path(), work.path(),
        {{QStringLiteral("base"), [&](const QString &folder) { deleteGroup(folder, 0, "Supervisor"); }},
         {QStringLiteral("copy"), [&](const QString &folder) { deleteGroup(folder, 5, "anna"); }}},
        {QStringLiteral("RESULTS4.DBF"), QStringLiteral("TRUSTEDUSERS.DBF")});
    const auto rows = [&](const char *work, const char *table) {
        return finished.value(QString::fromLatin1(work)).value(QString::fromLatin1(table));
    };
    // There are eleven rows to begin with, nine base rows and two copies. Deleting the base group
    // removes four base rows and both copies, which leaves five; deleting the copy removes the two
    // copies and leaves nine.
    EXPECT_EQ(rows("base", "RESULTS4.DBF").size(), Catalogue().size() - 4);
    EXPECT_EQ(rows("base", "TRUSTEDUSERS.DBF"), QStringList{"20|5"});
    EXPECT_EQ(rows("copy", "RESULTS4.DBF").size(), Catalogue().size());
    EXPECT_EQ(rows("copy", "TRUSTEDUSERS.DBF"), (QStringList{"1|5", "1|6", "20|5"}));

    const auto bytes = [&](const char *file) {
        QFile f(QDir(Fx.Dir.path()).filePath(QString::fromLatin1(file)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Taken after the copies were made and before the locks, so a refused deletion can be compared
    // byte by byte, including delete marks and stamps.
    const QByteArray results = bytes("RESULTS4.DBF"), trust = bytes("TRUSTEDUSERS.DBF");
    const struct {
        const char *file;
        qint64 recNo;
    } held[] = {{"RESULTS4.DBF", 3},        // the base row of report 12
                {"TRUSTEDUSERS.DBF", 2}};   // user 6's trust in the group
    for (const auto &c : held) {
        // The lock lasts for one pass of the loop, so the two cases do not disturb each other.
        TestSupport::TTillRecordLock till(QDir(Fx.Dir.path()).filePath(QString::fromLatin1(c.file)), c.recNo);
        ASSERT_TRUE(till.Held);
        auto table = Fx.OpenResults();
        TReportManager super(table.get(), {0, "Supervisor"});
        EXPECT_THROW(super.DeleteGroup(1), EDBEngineError) << c.file;
        // The list in memory has to stay in step with the file: a refused deletion must not drop
        // the trust there either.
        EXPECT_TRUE(super.ReportTrustList().IsUserTrusted(6, 1)) << c.file;
        EXPECT_EQ(bytes("RESULTS4.DBF"), results) << c.file;
        EXPECT_EQ(bytes("TRUSTEDUSERS.DBF"), trust) << c.file;
    }
}

TEST_F(ReportManagerTest, PrinterSettingsKeepTheirBytesAndALockedRecordIsLeftAlone)
{
    auto table = Fx.OpenResults();
    TReportManager user5(table.get(), {5, "anna"});
    auto tree = user5.LoadReportsIntoTree();
    TBaseReport *report = user5.LoadReport(*tree[0]->Children[0], nullptr);
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the "e" would become part of \xdf. Bytes 0x80 and 0xff show that no code page
    // conversion gets in between.
    const QString page = QString::fromLatin1("Gr\xf6\xdf" "e \x80\xff");
    // Saving the printer setup is a change like any other: it makes user 5's copy of report 11,
    // which the second table then finds under (11, 5).
    report->SavePrinterSetup(page, 2, 1);
    auto reread = Fx.OpenResults();
    ASSERT_TRUE(reread->Locate("N_ID;USER_ID", {11, 5}));
    EXPECT_EQ(reread->FieldByName("PRINT_PAGE").AsRawBytes(), page.toLatin1());
    EXPECT_EQ(reread->FieldByName("ORIENT").AsInteger(), 2);

    // Another station holds user 5's copy of report 11.
    reread->Edit();
    static_cast<TNumberReport *>(report)->Number = 99;
    EXPECT_FALSE(user5.SaveReport(*report));
    // This has no return value to tell of the lock; the dump below shows None, so the level was
    // skipped and not written later.
    report->SetExpandedLevel(4);
    reread->Cancel();
    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID,EXPAND_LVL").count("11 5 None"), 1);
    // After Cancel has released the record, the same report object saves without being loaded
    // again.
    EXPECT_TRUE(user5.SaveReport(*report));
}

// A copied group with its reports, as user 5 makes it: the base rows and the user's copies.
std::vector<TBaseReportManager::TNewRecord> CopiedGroup(const QString &title)
{
    // Three records, each written twice by WriteNewRecords, as a base row and as a copy for the
    // user. The IDs 40 to 42 are not used in the catalogue.
    return {{40, title, 0, 0, "4", {}}, {41, "By hour", 40, TestKind, {}, Number(11)}, {42, "By user", 40, TestKind, {}, Number(12)}};
}

TEST_F(ReportManagerTest, EachKillLeavesNoneOrAllOfACopiedGroup)
{
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Fx.Dir.path(), work.path(),
        {{QStringLiteral("copied"), [](const QString &folder) {
              TTable table;
              table.SetDatabaseName(folder);
              table.SetTableName("RESULTS4.DBF");
              table.Open();
              TReportManager user5(&table, {5, "anna"});
              // The callback stages the trust rows in the same TTableChange as the records, so a
              // kill cannot leave the copied group without its trust or the other way round.
              user5.WriteNewRecords(CopiedGroup("Sales copy"),
                                    [&](TTableChange &change) { user5.ReportTrustList().StageNewRecordTrust(40, {5, 6}, change); });
              EXPECT_TRUE(user5.ReportTrustList().IsUserTrusted(6, 40));
          }}},
        {QStringLiteral("RESULTS4.DBF"), QStringLiteral("TRUSTEDUSERS.DBF")});
    const QStringList rows = finished.value(QStringLiteral("copied")).value(QStringLiteral("RESULTS4.DBF"));
    ASSERT_EQ(rows.size(), Catalogue().size() + 6);
    // The group's own rows come last, the base row after the user's copy; its trust rows with it.
    EXPECT_TRUE(rows.last().startsWith(QStringLiteral("40|0|0|0|Sales copy|4|"))) << rows.last().toStdString();
    // mid(3) skips the three trust rows written by SetUp.
    EXPECT_EQ(finished.value(QStringLiteral("copied")).value(QStringLiteral("TRUSTEDUSERS.DBF")).mid(3), (QStringList{"40|5", "40|6"}));
}

TEST_F(ReportManagerTest, ATitleTooLongForItsFieldRefusesTheWholeCopy)
{
    const auto bytes = [&](const char *file) {
        QFile f(QDir(Fx.Dir.path()).filePath(QString::fromLatin1(file)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The memo file is compared as well: the settings of the copied reports go there, and a
    // refusal must not leave blocks behind.
    const QByteArray table = bytes("RESULTS4.DBF"), memo = bytes("RESULTS4.DBT");
    auto results = Fx.OpenResults();
    TReportManager user5(results.get(), {5, "anna"});
    try {
        // C_NAME holds 60 characters. At 61 the write throws instead of cutting the title; the
        // call with 60 below marks the limit.
        user5.WriteNewRecords(CopiedGroup(QString(61, u'x')));
        ADD_FAILURE() << "a title of 61 characters was written";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().contains("C_NAME")) << error.Message().toStdString();
    }
    EXPECT_EQ(bytes("RESULTS4.DBF"), table);
    EXPECT_EQ(bytes("RESULTS4.DBT"), memo);
    // The caller's table must not be left in the middle of an append or edit, or the next write
    // would start from a half-filled record.
    EXPECT_EQ(results->State(), dsBrowse);
    user5.WriteNewRecords(CopiedGroup(QString(60, u'x')));
    // Six matches: the IDs 40, 41 and 42, each for user 0 and user 5.
    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID").count(QRegularExpression("^4[0-2] [05]$", QRegularExpression::MultilineOption)), 6);
}

TEST_F(ReportManagerTest, DamagedSettingsOpenWithDefaultsAndKindsWithoutClassSaySo)
{
    // One byte is too short for the 32-bit number, so LoadFromStream throws for report 11.
    // LoadReport still returns the report, with Number at -1.
    Fx.CreateResults({{1, 0, 0, 0, "Sales", "", QByteArray("\x01\x02", 2)},
                      {11, 1, TestKind, 0, "Short", "", QByteArray("\x07", 1)},
                      {12, 1, 4, 0, "Detail"}});
    auto table = Fx.OpenResults();
    TReportManager super(table.get(), {0, "Supervisor"});
    auto tree = super.LoadReportsIntoTree();
    auto *report = dynamic_cast<TNumberReport *>(super.LoadReport(*tree[0]->Children[0], nullptr));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->Number, -1);
    QString why;
    // Kind 4 has a name but no class: the result is null and the reason goes to the optional last
    // argument.
    EXPECT_EQ(super.LoadReport(*tree[0]->Children[1], nullptr, &why), nullptr);
    EXPECT_EQ(why, "The report kind \"Detail report\" is not available yet.");
}

TEST_F(ReportManagerTest, TableWithoutPrintColumnsNeverWritesThem)
{
    Fx.CreateResults(Catalogue(), false);
    auto table = Fx.OpenResults();
    TReportManager user5(table.get(), {5, "anna"});
    auto tree = user5.LoadReportsIntoTree();
    TBaseReport *report = user5.LoadReport(*tree[0]->Children[1], nullptr);
    ASSERT_TRUE(report);
    // The catalogue row for report 12 has a printer page, but it was not stored for lack of the
    // column.
    EXPECT_TRUE(report->PrinterPage().isEmpty());
    // Both handlers stay unset, so the report has no way to write a field this table lacks; saving
    // the settings themselves still works.
    EXPECT_FALSE(report->OnSavePrinterSetup);
    EXPECT_FALSE(report->OnChangeExpandLevel);
    EXPECT_TRUE(user5.SaveReport(*report));
}

// A dBASE III memo cannot hold the byte 0x1A: the record is written anew without its settings,
// and the shared table is not packed under other stations.
TEST_F(ReportManagerTest, UnwritableSettingsRebuildTheRecordWithoutPacking)
{
    Fx.CreateResults({{1, 0, 0, 0, "Sales", "4"}, {11, 1, TestKind, 0, "By hour", "", "settings"}}, true, 3);
    auto table = Fx.OpenResults();
    TReportManager super(table.get(), {0, "Supervisor"});
    auto tree = super.LoadReportsIntoTree();
    auto *report = dynamic_cast<TNumberReport *>(super.LoadReport(*tree[0]->Children[0], nullptr));
    ASSERT_TRUE(report);
    // As a 32-bit number this is the byte 0x1A and three zero bytes, which is enough to make the
    // memo unwritable.
    report->Number = 0x1A;
    EXPECT_FALSE(super.SaveReport(*report));
    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID,N_PARENT,N_TYPE,C_NAME,B_SELECTS"), "1 0 0 Sales None\n11 1 10 By hour None\n");
    // The old record is still there, marked as deleted. Packing would have removed it and shifted
    // the record numbers other stations rely on.
    EXPECT_EQ(Fx.Dump("RESULTS4.DBF", "N_ID", true), "11\n");
    report->Number = 3;
    // The rebuilt record is an ordinary one: settings without that byte can be saved to it again.
    EXPECT_TRUE(super.SaveReport(*report));
}

TEST_F(ReportManagerTest, MissingOrDamagedTablesGiveAnEmptyCatalogueAndWriteNothing)
{
    QFile::remove(QDir(Fx.Dir.path()).filePath("RESULTS4.DBF"));
    TTable missing;
    missing.SetDatabaseName(Fx.Dir.path());
    missing.SetTableName("RESULTS4.DBF");
    try {
        missing.Open();
        FAIL() << "opened a missing table";
    } catch (const EDBEngineError &error) {
        EXPECT_TRUE(error.Message().contains("RESULTS4.DBF", Qt::CaseInsensitive)) << error.Message().toStdString();
    }
    // The manager is built on a table that failed to open; it must answer with empty results and
    // false instead of throwing.
    TReportManager manager(&missing, {5, "anna"});
    EXPECT_FALSE(manager.HasTables());
    EXPECT_TRUE(manager.LoadReportsIntoTree().empty());
    TNumberReport report(nullptr, nullptr);
    report.ID = 11;
    EXPECT_FALSE(manager.SaveReport(report));
    // Saving must not create the table as a side effect.
    EXPECT_FALSE(QFile::exists(QDir(Fx.Dir.path()).filePath("RESULTS4.DBF")));

    // A damaged trust table: nobody but user 0 sees a group, and the file stays as it was.
    Fx.CreateResults(Catalogue());
    const QString trustPath = QDir(Fx.Dir.path()).filePath("TRUSTEDUSERS.DBF");
    QFile::remove(trustPath);
    // The index belongs to the table just removed and would not match the file that takes its
    // place.
    QFile::remove(QDir(Fx.Dir.path()).filePath("TRUSTEDUSERS.MDX"));
    QFile damaged(trustPath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a table");
    damaged.close();
    auto table = Fx.OpenResults();
    TReportManager user5(table.get(), {5, "anna"});
    // A list that cannot be read trusts nobody, and the error names the file, so the empty
    // catalogue can be explained.
    EXPECT_TRUE(user5.ReportTrustList().LoadError().contains("TRUSTEDUSERS.DBF", Qt::CaseInsensitive))
        << user5.ReportTrustList().LoadError().toStdString();
    EXPECT_TRUE(user5.LoadReportsIntoTree().empty());
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), "not a table");
}

// --- trust ---

TEST(ReportTrust, DefaultTrustIsABitPerPersonnelGroup)
{
    // Group n is bit n-1 of the number: "4" is binary 100, so group 3. The smallest 64-bit value
    // has only its top bit set, which is group 64. "-1" has every bit set, yet 65 and 0 lie
    // outside 1 to 64 and are refused. Blanks around the number are accepted; empty or other text
    // trusts no group.
    const struct { const char *trusts; int group; bool trusted; } cases[] = {
        {"4", 3, true}, {"5", 3, true}, {"5", 1, true}, {"2", 3, false}, {"", 3, false}, {"abc", 3, false},
        {" 4 ", 3, true}, {"-9223372036854775808", 64, true}, {"-1", 65, false}, {"-1", 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TReportTrustList::GroupTrustsPersonnelGroup(c.trusts, c.group), c.trusted) << c.trusts << " " << c.group;
}

class ReportTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // User 7 has copies of 1, 11, 12 and 13, four of the twelve rows. The masks "4", "5" and
        // "2" give each default a known group, while "", "x1" and "0" give none.
        Fx.CreateResults({{1, 0, 0, 0, "Four", "4"},
                          {2, 0, 0, 0, "Five", "5"},
                          {3, 0, 0, 0, "Two", "2"},
                          {4, 0, 0, 0, "Empty", ""},
                          {5, 0, 0, 0, "Junk", "x1"},
                          {11, 1, TestKind, 0, "Report"},
                          {1, 0, 0, 7, "Four of 7", "4"},
                          {11, 1, TestKind, 7, "Report of 7"},
                          {12, 0, 0, 0, "Twelve", "0"},
                          {12, 0, 0, 7, "Twelve of 7", "0"},
                          {13, 12, TestKind, 0, "Report of twelve"},
                          {13, 12, TestKind, 7, "Report of twelve of 7"}});
        // Record 1 is user 7's trust in group 12, which the lock test holds by number.
        Fx.CreateTrust({{12, 7}, {12, 0}, {4, 7}, {1, 8}});
    }
    TFixture Fx;
};

TEST_F(ReportTrustTest, NewUserGetsTheDefaultsOfThePersonnelGroup)
{
    // Personnel group 3 matches "4" and "5", so user 9 gets groups 1 and 2. User 7's copy of group
    // 1 has the same mask but adds no second row.
    EXPECT_EQ(TReportTrustList::SaveNewUser(3, 9, Fx.Dir.path()), QString());
    // Group 65 has no bit: nothing is added for user 10, and that is not an error.
    EXPECT_EQ(TReportTrustList::SaveNewUser(65, 10, Fx.Dir.path()), QString());
    EXPECT_EQ(Fx.Dump("TRUSTEDUSERS.DBF", "REPORT_ID,USER_ID"), "12 7\n12 0\n4 7\n1 8\n1 9\n2 9\n");
}

TEST_F(ReportTrustTest, MovingAUserReplacesTrustAndCopiesAndErasingKeepsTrust)
{
    TReportTrustList::DeleteUser(8, Fx.Dir.path());
    EXPECT_EQ(Fx.Dump("TRUSTEDUSERS.DBF", "REPORT_ID,USER_ID").count("1 8"), 1);

    // User 7 loses the old rows for 12 and 4 and gets the defaults of personnel group 2. Only the
    // mask "2" of group 3 has that bit, hence the single row "3 7".
    TReportTrustList::ChangeUser(7, 2, Fx.Dir.path());
    EXPECT_EQ(Fx.Dump("TRUSTEDUSERS.DBF", "REPORT_ID,USER_ID"), "12 0\n1 8\n3 7\n");
    EXPECT_FALSE(Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID").contains(" 7\n"));
}

TEST_F(ReportTrustTest, EachKillLeavesTheUsersOldTrustOrTheNew)
{
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Fx.Dir.path(), work.path(),
        {{QStringLiteral("moved"), [](const QString &folder) { EXPECT_EQ(TReportTrustList::ChangeUser(7, 2, folder), QString()); }},
         {QStringLiteral("unchecked"), [](const QString &folder) {
              TReportTrustList list(folder);
              list.SaveToDataSet(12, 7, false);
          }}},
        {QStringLiteral("RESULTS4.DBF"), QStringLiteral("TRUSTEDUSERS.DBF")});
    // Twelve rows less the four copies of user 7.
    EXPECT_EQ(finished.value(QStringLiteral("moved")).value(QStringLiteral("RESULTS4.DBF")).size(), 8);
    EXPECT_EQ(finished.value(QStringLiteral("unchecked")).value(QStringLiteral("TRUSTEDUSERS.DBF")).size(), 3);
}

TEST_F(ReportTrustTest, AnEditorsTrustIsOneChangeAndAHeldRowKeepsAllOfIt)
{
    const auto bytes = [&](const char *file) {
        QFile f(QDir(Fx.Dir.path()).filePath(QString::fromLatin1(file)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray trust = bytes("TRUSTEDUSERS.DBF"), records = bytes("RESULTS4.DBF");
    // One list serves both attempts, so a refused change must not leave staged rows that the
    // second attempt would write again.
    TReportTrustList list(Fx.Dir.path());
    const auto ok = [&] {
        // One addition and one removal. The removal meets the held row, and the addition, which
        // alone would succeed, has to be given up with it.
        list.InOneChange([&] {
            list.ToggleTrustedUser(2, 7, true);
            list.SaveToDataSet(2, 7, true);
            list.SaveToDataSet(12, 7, false);
        });
    };
    {
        TestSupport::TTillRecordLock till(QDir(Fx.Dir.path()).filePath("TRUSTEDUSERS.DBF"), 1);   // user 7's row of group 12
        ASSERT_TRUE(till.Held);
        EXPECT_THROW(ok(), EDBEngineError);
    }
    EXPECT_EQ(bytes("TRUSTEDUSERS.DBF"), trust);
    // The results table is checked too, because unchecking group 12 also deletes user 7's copy of
    // that group.
    EXPECT_EQ(bytes("RESULTS4.DBF"), records);
    ok();
    EXPECT_EQ(Fx.Dump("TRUSTEDUSERS.DBF", "REPORT_ID,USER_ID"), "12 0\n4 7\n1 8\n2 7\n");
}

TEST_F(ReportTrustTest, UncheckingRemovesTheTrustRowAndThatUsersGroupCopyOnly)
{
    TReportTrustList list(Fx.Dir.path());
    // The arguments are (user, group) here but (group, user) in ToggleTrustedUser and
    // SaveToDataSet; all are integers, so the compiler does not notice a swap.
    EXPECT_TRUE(list.IsUserTrusted(7, 12));
    EXPECT_FALSE(list.IsUserTrusted(7, 1));
    list.SaveToDataSet(12, 7, false);
    // For user 0 only the trust row goes. The results row with USER_ID 0 is the base group itself
    // and must stay, as "12 0" below shows.
    list.SaveToDataSet(12, 0, false);
    EXPECT_EQ(Fx.Dump("TRUSTEDUSERS.DBF", "REPORT_ID,USER_ID"), "4 7\n1 8\n");
    const QStringList rows = Fx.Dump("RESULTS4.DBF", "N_ID,USER_ID").split('\n');
    EXPECT_EQ(rows.filter(QRegularExpression("^12 ")), QStringList({"12 0"}));
    // The user's own copy of the group's report stays for when the trust comes back.
    EXPECT_EQ(rows.filter(QRegularExpression("^13 ")), QStringList({"13 0", "13 7"}));

    list.ToggleTrustedUser(2, 7, true);
    list.SaveToDataSet(2, 7, true);
    // There is no group 99 in the results table, so no trust row is written for it, while group 2
    // gets one.
    list.ToggleTrustedUser(99, 7, true);
    list.SaveToDataSet(99, 7, true);
    EXPECT_EQ(Fx.Dump("TRUSTEDUSERS.DBF", "REPORT_ID,USER_ID"), "4 7\n1 8\n2 7\n");
}

} // namespace ReportManagerTests
