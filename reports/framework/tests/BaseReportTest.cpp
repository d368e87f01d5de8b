#include "reports/framework/BaseReport.h"

#include "reports/framework/ReportStream.h"
#include "testing/LogCapture.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

namespace BaseReportTests {

// A report that writes every step it is asked to do into a shared journal.
class TJournalReport : public TBaseReport {
public:
    TJournalReport(TBaseReport *owner, const QString &title, QStringList &journal)
        : TBaseReport(owner, nullptr), FJournal(journal)
    {
        Title = title;
    }

    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &stream) override
    {
        qint32 value = 0;
        while (!stream.AtEnd() && stream.ReadInt32(value))
            Loaded.append(value);
    }
    void SaveToStream(TReportStream &stream) const override
    {
        for (int value : Loaded)
            stream.WriteInt32(value);
    }

    bool GetReportData() override { Note("gather"); return Gathers; }
    void ResetReportData() override { Note("reset"); }
    bool DoPreProcessData(int, int, TReportDataModule *) override { Note("pre"); return true; }
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override
    {
        Note(EndData() ? "end-record" : "record");
        if (Throws)
            throw std::runtime_error("damaged record");
        return PassesOn;
    }
    void OnStartReport() override { Note("start"); }
    void DoDataEnd() override { Note("done"); }
    void UpdateDataTypeSet() override { SetDataTypeSet(OwnKinds); }
    void GetReport(TReportFrame *) override { Note("view"); }
    void BeforeProcessData(int refID, int dataType, const TReportRecord &data, bool endData) override
    {
        Note("before");
        TBaseReport::BeforeProcessData(refID, dataType, data, endData);
    }
    QString DefaultExcelName() const override { return FixedName.isEmpty() ? TBaseReport::DefaultExcelName() : FixedName; }

    bool Gathers = true;
    bool PassesOn = true;
    bool Throws = false;
    TReportDataTypeSet OwnKinds;
    QString FixedName;
    QList<int> Loaded;

private:
    void Note(const char *step) { FJournal << Title + u'.' + QLatin1String(step); }
    QStringList &FJournal;
};

// Root with sub-reports Sales and Stock; Sales has a sub-report Hours of its own.
struct TReportTree {
    QStringList Journal;
    TJournalReport Root{nullptr, "Week", Journal};
    TJournalReport Sales{&Root, "Sales", Journal};
    TJournalReport Hours{&Sales, "Hours", Journal};
    TJournalReport Stock{&Root, "Stock", Journal};

    QStringList Take() { return std::exchange(Journal, {}); }
};

} // namespace BaseReportTests

using namespace BaseReportTests;

TEST(BaseReport, CreateReportOnASubReportRunsTheWholeTreeFromTheRoot)
{
    TReportTree tree;
    EXPECT_FALSE(tree.Sales.ReportDataReady());
    EXPECT_TRUE(tree.Sales.CreateReport(nullptr));
    // Only the direct sub-reports of the root are started and asked for their views.
    EXPECT_EQ(tree.Take(), QStringList({"Week.start", "Sales.start", "Stock.start", "Week.gather", "Week.view",
                                        "Sales.view", "Stock.view"}));
    EXPECT_TRUE(tree.Hours.GetDataValid());

    // Valid data are not gathered again; the views are rebuilt.
    EXPECT_TRUE(tree.Hours.CreateReport(nullptr));
    EXPECT_EQ(tree.Take(), QStringList({"Week.start", "Sales.start", "Stock.start", "Week.view", "Sales.view",
                                        "Stock.view"}));

    // A sub-report answers its own validity: one invalid report below it makes it invalid.
    tree.Hours.SetDataValid(false);
    EXPECT_FALSE(tree.Sales.GetDataValid());
    EXPECT_TRUE(tree.Stock.GetDataValid());
    EXPECT_FALSE(tree.Root.GetDataValid());
}

TEST(BaseReport, FailedGatheringLeavesTheDataNotReadyAndBuildsNoView)
{
    TReportTree tree;
    tree.Root.Gathers = false;
    EXPECT_FALSE(tree.Stock.CreateReport(nullptr));
    EXPECT_EQ(tree.Take(), QStringList({"Week.start", "Sales.start", "Stock.start", "Week.gather"}));
    EXPECT_FALSE(tree.Root.ReportDataReady());
    EXPECT_FALSE(tree.Hours.ReportDataReady());
}

TEST(BaseReport, WhichStepsReachTheWholeTree)
{
    TReportTree tree;
    int record = 7;

    tree.Root.PreProcessData(0, rdSales, nullptr);
    EXPECT_EQ(tree.Take(), QStringList({"Week.pre", "Sales.pre", "Stock.pre"}));

    tree.Root.OnDataEnd();
    EXPECT_EQ(tree.Take(), QStringList({"Week.done", "Sales.done", "Stock.done"}));

    tree.Root.BeforeProcessData(0, rdSales, &record, false);
    EXPECT_EQ(tree.Take(), QStringList({"Week.before", "Sales.before", "Hours.before", "Stock.before"}));

    tree.Root.ProcessData(0, rdSales, &record);
    EXPECT_EQ(tree.Take(), QStringList({"Week.record", "Sales.record", "Hours.record", "Stock.record"}));

    // A report that keeps a record keeps it from its own sub-reports only.
    tree.Sales.PassesOn = false;
    tree.Root.ProcessData(0, rdSales, &record);
    EXPECT_EQ(tree.Take(), QStringList({"Week.record", "Sales.record", "Stock.record"}));
    tree.Sales.PassesOn = true;

    // Closing records carry the end-data flag down the tree, and it is cleared afterwards, also
    // when a report raises.
    tree.Root.ProcessEndData(0, rdSales, &record);
    EXPECT_EQ(tree.Take(), QStringList({"Week.end-record", "Sales.end-record", "Hours.end-record", "Stock.end-record"}));
    tree.Hours.Throws = true;
    EXPECT_THROW(tree.Root.ProcessEndData(0, rdSales, &record), std::runtime_error);
    for (const TBaseReport *report : {&tree.Root, &tree.Sales, &tree.Hours, &tree.Stock})
        EXPECT_FALSE(report->EndData()) << qPrintable(report->Title);
    tree.Take();

    tree.Root.SetDataValid(true);
    tree.Root.SetDataValid(false);
    EXPECT_EQ(tree.Take(), QStringList({"Week.reset", "Sales.reset", "Hours.reset", "Stock.reset"}));

    tree.Root.OwnKinds.set(rdCheck);
    tree.Hours.OwnKinds.set(rdSales);
    tree.Stock.OwnKinds.set(rdStock);
    const TReportDataTypeSet kinds = tree.Root.GetDataTypeSet();
    EXPECT_EQ(kinds.count(), 3u);
    EXPECT_TRUE(kinds.test(rdSales) && kinds.test(rdCheck) && kinds.test(rdStock));
}

TEST(BaseReport, RecordsAreReadAsTheirOwnType)
{
    int number = 5;
    const TReportRecord record(&number);
    ASSERT_NE(record.As<int>(), nullptr);
    EXPECT_EQ(*record.As<int>(), 5);
    EXPECT_EQ(record.As<double>(), nullptr);
    EXPECT_TRUE(TReportRecord().IsNull());
    EXPECT_EQ(TReportRecord().As<int>(), nullptr);
}

TEST(BaseReport, ExportNames)
{
    TReportTree tree;
    EXPECT_EQ(tree.Root.DefaultExcelName(), "Week.xlsx");
    EXPECT_EQ(tree.Sales.DefaultExcelName(), "Week_Sales.xlsx");
    EXPECT_EQ(tree.Hours.DefaultExcelName(), "Week_Sales_Hours.xlsx");

    // The title goes before the last dot of the owner's name; a name without a dot is kept.
    tree.Root.FixedName = "Week_01.03.24-07.03.24.xlsx";
    EXPECT_EQ(tree.Stock.DefaultExcelName(), "Week_01.03.24-07.03.24_Stock.xlsx");
    tree.Root.FixedName = "Week";
    EXPECT_EQ(tree.Stock.DefaultExcelName(), "Week");

    // A title never names a folder.
    tree.Root.FixedName.clear();
    tree.Root.Title = "Sales 1/2";
    tree.Stock.Title = "..";
    EXPECT_EQ(tree.Root.DefaultExcelName(), "Sales 1_2.xlsx");
    EXPECT_EQ(tree.Stock.DefaultExcelName(), "Sales 1_2___.xlsx");
}

TEST(BaseReport, FreeingEitherEndOfALinkUnlinksIt)
{
    QStringList journal;
    auto root = std::make_unique<TJournalReport>(nullptr, "Root", journal);
    auto first = std::make_unique<TJournalReport>(root.get(), "First", journal);
    auto second = std::make_unique<TJournalReport>(root.get(), "Second", journal);
    first.reset();
    ASSERT_EQ(root->Reports().size(), 1u);
    EXPECT_EQ(root->Reports().front(), second.get());
    root.reset();
    EXPECT_EQ(second->ReportOwner(), nullptr);
    EXPECT_EQ(second->DefaultExcelName(), "Second.xlsx");
}

TEST(BaseReport, EventsOfExpandLevelAndPageSettings)
{
    QStringList journal;
    TJournalReport report(nullptr, "Week", journal);
    report.SetExpandedLevel(2);   // no handler yet
    QList<int> levels;
    report.OnChangeExpandLevel = [&](TBaseReport &sender, int level) { levels << level; };
    report.SetExpandedLevel(3);
    EXPECT_EQ(report.ExpandedLevel(), 3);
    EXPECT_EQ(levels, QList<int>({3}));

    QString saved;
    report.OnSavePrinterSetup = [&](TBaseReport &, const QString &page, int orientation, int gray) {
        saved = QStringLiteral("%1/%2/%3").arg(page).arg(orientation).arg(gray);
    };
    report.SavePrinterSetup("A4", 1, 0);
    EXPECT_EQ(saved, "A4/1/0");
    EXPECT_EQ(report.PrinterPage(), "A4");
    EXPECT_EQ(report.Orientation(), 1);
}

TEST(BaseReport, DamagedSettingsAreKeptAsReadAndLoggedWithTheReportID)
{
    QStringList journal;
    TJournalReport report(nullptr, "Week", journal);
    report.ID = 42;
    TestSupport::LogCapture log;
    report.LoadSettings(QByteArray::fromHex("01000000020000"));   // one int32 and a cut one
    EXPECT_EQ(report.Loaded, QList<int>({1}));
    ASSERT_EQ(log.Lines().size(), 1) << qPrintable(log.Text());
    EXPECT_TRUE(log.Text().contains("report 42")) << qPrintable(log.Text());

    report.Loaded.clear();
    report.LoadSettings(QByteArray::fromHex("0100000002000000"));
    EXPECT_EQ(report.Loaded, QList<int>({1, 2}));
    EXPECT_EQ(log.Lines().size(), 1);
    EXPECT_EQ(report.SaveSettings(), QByteArray::fromHex("0100000002000000"));
}
