#include "clients/ClientSelection.h"
#include "clients/ClientsDataEx.h"
#include "clients/tests/ClientTablesWriter.h"
#include "core/DravikData.h"
#include "platform/report/Report.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ClientListsTesting {

// Today is Sunday 15 March 2026. Clients 5 Ann Dam, 8 Bob Smit, 12 Cas Aerts, 20 Dirk Claes
// (blocked), 30 Els Wouters, and 40, 41, 42 three entries of "Peeters"; links of kind 1 from 5 to
// 8 and from 8 to 12, of kind 2 from 5 to 30. Visitor logs: today (Log.DB) 5, 8, 5 out and in
// again, 5, and an unknown card 999; 14 March 5 and 12; 13 March damaged; 12 March missing; the
// archive of 14 March holds 8 (read when VisitsInLog is off).
class ClientLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Clients = Dir.filePath("clients");
        Log = Dir.filePath("log");
        Data.ClientsPath = Clients + u'/';
        Data.LogPath = Log + u'/';
        Data.ResultsPath = Dir.filePath("results") + u'/';
        Data.VisitsInLog = true;
        SetDravikData(&Data);
        for (const QString &folder : {Clients, Log, Data.ResultsPath})
            QDir().mkpath(folder);
        CreateClientsTable(Clients);
        AppendClients(Clients, {{.ID = 5, .FirstName = "Ann", .Name = "Dam", .Street = "Kerkstraat 1", .PostCode = "9000", .City = "Gent"},
                                {.ID = 8, .FirstName = "Bob", .Name = "Smit", .Street = "Dorp 8", .PostCode = "8000", .City = "Brugge", .Sex = 1},
                                {.ID = 12, .FirstName = "Cas", .Name = "Aerts", .Street = "Markt 12", .PostCode = "2000", .City = "Antwerpen", .Sex = 1},
                                {.ID = 20, .FirstName = "Dirk", .Name = "Claes", .Sex = 1, .Flags = 0x01},
                                {.ID = 30, .FirstName = "Els", .Name = "Wouters"},
                                {.ID = 40, .FirstName = "An", .Name = "Peeters"},
                                {.ID = 41, .FirstName = "Jan", .Name = "PEETERS"},
                                {.ID = 42, .FirstName = "Jan", .Name = "Peeters"}});
        CreateClientRelationsTable(Clients, {{5, 1, 8}, {12, 1, 8}, {5, 2, 30}});
        CreateClientVisitsTable(Log, {{.Client = 5, .Amount = 12}, {.Client = 8, .Amount = 2}});
        CreateVisitorLog(Log, "Log.DB", {{5, At(15, 9), 1}, {8, At(15, 9, 30), 1}, {5, At(15, 11), 2}, {5, At(15, 12), 1}, {999, At(15, 13), 1}});
        CreateVisitorLog(Log, "260314.db", {{5, At(14, 10), 1}, {12, At(14, 11), 1}});
        QFile damaged(QDir(Log).filePath("260313.db"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(300, '\x7f'));
        damaged.close();
        const QString archive = Data.GetArchiveFolder(QDate(2026, 3, 14));
        QDir().mkpath(archive);
        CreateVisitorLog(archive, "ClientsLog.db", {{8, At(14, 18), 1}});

        Options.ClientsDatabase = Clients;
        Options.LogDatabase = Log;
        Options.ShowProgress = false;
        Module = std::make_unique<TClientsDataEx>(Options);
        Module->Today = QDate(2026, 3, 15);
    }
    void TearDown() override
    {
        Module.reset();
        SetDravikData(nullptr);
    }
    static QDateTime At(int day, int hour, int minute = 0) { return {QDate(2026, 3, day), QTime(hour, minute)}; }
    static QList<QPair<int, int>> Shown(TClientList &list)
    {
        QList<QPair<int, int>> rows;
        for (int i = 0; i < list.Count(); ++i)
            rows.append({list.Client(i)->ID(), list.Client(i)->FVisitsInRange});
        return rows;
    }
    static QList<int> Ids(TClientList &list)
    {
        QList<int> ids;
        for (int i = 0; i < list.Count(); ++i)
            ids << list.Client(i)->ID();
        return ids;
    }
    void SaveSelection(const QString &name, const QList<int> &ids)
    {
        QDir().mkpath(Clients + "/Selections");
        QFile file(Clients + "/Selections/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int id : ids)
            file.write(reinterpret_cast<const char *>(&id), 4);
    }

    QTemporaryDir Dir;
    QString Clients, Log;
    TDravikData Data;
    TClientsDataOptions Options;
    std::unique_ptr<TClientsDataEx> Module;
};

using TShown = QList<QPair<int, int>>;

TEST_F(ClientLists, VisitorsOfOneDayAndOfTwoDays)
{
    TClientList list;
    // One day: a client for each entrance; re-entries and unknown cards do not count.
    Module->LoadVisitorsList(list, QDate(2026, 3, 15), QDate(2026, 3, 15));
    EXPECT_EQ(Shown(list), (TShown{{5, 0}, {8, 0}, {5, 0}}));
    // Two days: each client once, its further entrances counted.
    Module->LoadVisitorsList(list, QDate(2026, 3, 15), QDate(2026, 3, 14));
    EXPECT_EQ(Shown(list), (TShown{{5, 2}, {12, 0}, {8, 0}}));

    // A damaged and a missing day are named; the other days still count.
    TestSupport::LogCapture log;
    Module->LoadVisitorsList(list, QDate(2026, 3, 15), QDate(2026, 3, 12));
    EXPECT_EQ(Shown(list), (TShown{{5, 2}, {12, 0}, {8, 0}}));
    EXPECT_TRUE(log.Text().contains("2026-03-13")) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("260313.db"));
    EXPECT_TRUE(log.Text().contains("2026-03-12"));
    EXPECT_FALSE(log.Text().contains("2026-03-14"));

    // Without the dated files, past days come from the day's archive folder.
    Data.VisitsInLog = false;
    Module->LoadVisitorsList(list, QDate(2026, 3, 14), QDate(2026, 3, 14));
    EXPECT_EQ(Shown(list), (TShown{{8, 0}}));
}

TEST_F(ClientLists, VisitorsAreReadAgainOnlyForAnotherPeriod)
{
    Module->CreateVisitorsList(QDate(2026, 3, 14), QDate(2026, 3, 15));
    EXPECT_EQ(Ids(Module->VisitorsList()), (QList<int>{5, 12, 8}));
    CreateVisitorLog(Log, "Log.DB", {{30, At(15, 9), 1}});
    Module->CreateVisitorsList(QDate(2026, 3, 14), QDate(2026, 3, 15));
    EXPECT_EQ(Ids(Module->VisitorsList()), (QList<int>{5, 12, 8}));
    Module->CreateVisitorsList(QDate(2026, 3, 15), QDate(2026, 3, 15));
    EXPECT_EQ(Ids(Module->VisitorsList()), (QList<int>{30}));
}

TEST_F(ClientLists, SelectionsFromEachSource)
{
    TExClientSelection selection;
    Module->CreateSelection(Module->ClientList(), selection);
    EXPECT_EQ(Ids(Module->SelectionsList()), (QList<int>{5, 8, 12, 30, 40, 41, 42}));   // not the blocked 20

    // Visitors of two days with a further entrance.
    TClientList *visitors = Module->GetSelectionSource(1, QDate(2026, 3, 15), QDate(2026, 3, 14));
    ASSERT_EQ(visitors, &Module->BufferList());
    selection.RangeVisit.Expression1 = peMore;
    selection.RangeVisit.DataFrom = QStringLiteral("1");
    Module->CreateSelection(*visitors, selection);
    EXPECT_EQ(Shown(Module->SelectionsList()), (TShown{{5, 2}}));

    // The current result, narrowed again; its copy is independent of the result.
    selection.Reset();
    Module->CreateSelection(Module->ClientList(), selection);
    TClientList *current = Module->GetSelectionSource(2, {}, {});
    selection.Male = ebTrue;
    Module->CreateSelection(*current, selection);
    EXPECT_EQ(Ids(Module->SelectionsList()), (QList<int>{8, 12}));
    EXPECT_EQ(Module->GetSelectionSource(3, {}, {}), nullptr);
}

TEST_F(ClientLists, VisitFiguresAreLoadedOnce)
{
    TExClientSelection selection;
    selection.VisitCount.Expression1 = peMore;
    selection.VisitCount.DataFrom = QStringLiteral("10");
    EXPECT_FALSE(Module->ClientList().ExtDataLoaded);
    // From the visitors, copied before the figures were read.
    TClientList *visitors = Module->GetSelectionSource(1, QDate(2026, 3, 15), QDate(2026, 3, 14));
    Module->CreateSelection(*visitors, selection);
    EXPECT_EQ(Ids(Module->SelectionsList()), (QList<int>{5}));
    EXPECT_TRUE(Module->ClientList().ExtDataLoaded);
    // A second selection does not read ClVisits.DB again.
    CreateClientVisitsTable(Log, {{.Client = 8, .Amount = 50}});
    Module->CreateSelection(Module->ClientList(), selection);
    EXPECT_EQ(Ids(Module->SelectionsList()), (QList<int>{5}));
}

TEST_F(ClientLists, SavedSelectionsAreExcludedByFileNameOnly)
{
    SaveSelection("Staff.slk", {8, 30, 777});
    SaveSelection("Regulars.slk", {5});
    QDir().mkpath(Clients + "/Selections/sub");
    QFile::copy(Clients + "/Selections/Regulars.slk", Clients + "/Selections/sub/Inner.slk");
    QFile::copy(Clients + "/Selections/Regulars.slk", Clients + "/Outside.slk");
    struct Case {
        QStringList names;
        QList<int> expected;
        bool logged;
    };
    const QList<int> all = {5, 8, 12, 30, 40, 41, 42};
    const Case cases[] = {
        {{"Staff"}, {5, 12, 40, 41, 42}, false},
        {{"Staff.txt", "Regulars"}, {12, 40, 41, 42}, false},       // the extension becomes .slk
        {{"Missing"}, all, false},
        {{"..\\Outside"}, all, true},
        {{"../Outside"}, all, true},
        {{"sub/Inner"}, all, true},
        {{"sub\\Inner"}, all, true},
        {{".."}, all, true},
    };
    for (const Case &c : cases) {
        TExClientSelection selection;
        selection.ExcludeSelections = c.names;
        TestSupport::LogCapture log;
        Module->CreateSelection(Module->ClientList(), selection);
        EXPECT_EQ(Ids(Module->SelectionsList()), c.expected) << c.names.join(',').toStdString();
        EXPECT_EQ(log.Text().contains("Can not exclude the selection"), c.logged) << c.names.join(',').toStdString();
    }
}

TEST_F(ClientLists, ChainsOfRelatedClients)
{
    TExClientSelection selection;
    selection.ExcludeRelations = {1};
    Module->CreateSelection(Module->ClientList(), selection);
    // 5 and 8 are linked to a higher ID: of the chain 5-8-12 only 12 stays; 30 is linked by kind 2.
    EXPECT_EQ(Ids(Module->SelectionsList()), (QList<int>{12, 30, 40, 41, 42}));
    selection.ExcludeRelations = {1, 2};
    selection.Female = ebTrue;              // 8 and 12 are men; 5 goes for 30 (kind 2)
    Module->CreateSelection(Module->ClientList(), selection);
    EXPECT_EQ(Ids(Module->SelectionsList()), (QList<int>{30, 40, 41, 42}));
}

TEST_F(ClientLists, DoubleEntries)
{
    Module->SelectDoubles(1);                 // by name, in any case
    EXPECT_EQ(Ids(Module->SelectionsList()), (QList<int>{40, 41, 42}));
    Module->SelectDoubles(1 | 4);             // and first name
    EXPECT_EQ(Ids(Module->SelectionsList()), (QList<int>{41, 42}));
    Module->SelectDoubles(1 | 32);            // and post code: none of them has one
    EXPECT_EQ(Ids(Module->SelectionsList()), (QList<int>{40, 41, 42}));
}

TEST_F(ClientLists, MailLabelsToPdf)
{
    TExClientSelection selection;
    Module->CreateSelection(Module->ClientList(), selection);
    // A name that looks like an expression prints as it stands.
    Module->ClientList().FindClient(12)->SetName(QStringLiteral("[Page] 'x'+1"));
    Module->SelectionsList().FindClient(12)->SetName(QStringLiteral("[Page] 'x'+1"));
    // The grid shows three rows, sorted its own way: 12, 5, 8.
    const QList<int> shown = Ids(Module->SelectionsList());
    const QList<int> rows = {int(shown.indexOf(12)), int(shown.indexOf(5)), int(shown.indexOf(8))};
    const TMailingRows grid{[&rows] { return int(rows.size()); }, [&rows](int row) { return rows.value(row, -1); }};
    const QString form = TestSupport::SourceDir() + "/forms/MailLabels.fr3";
    TReport report;
    ASSERT_TRUE(Module->PrepareMailLabels(report, form, grid));
    const QString pdf = Dir.filePath("labels.pdf");
    report.ExportPdf(pdf);
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    const qsizetype cas = text.indexOf("Cas [Page] 'x'+1"), ann = text.indexOf("Ann Dam"), bob = text.indexOf("Bob Smit");
    EXPECT_GE(cas, 0) << text.toStdString();
    EXPECT_GT(ann, cas);
    EXPECT_GT(bob, ann);
    EXPECT_TRUE(text.contains("Kerkstraat 1"));
    EXPECT_TRUE(text.contains(QRegularExpression("9000 +Gent")));
    EXPECT_FALSE(text.contains("Els"));

    // Without a grid there are no labels; a template that does not load shows nothing.
    TReport none;
    EXPECT_TRUE(Module->PrepareMailLabels(none, form, {}));
    none.Prepare();
    EXPECT_LE(none.PageCount(), 1);
    TReport missing;
    EXPECT_FALSE(Module->PrepareMailLabels(missing, Dir.filePath("Missing.fr3"), grid));
}

} // namespace ClientListsTesting
