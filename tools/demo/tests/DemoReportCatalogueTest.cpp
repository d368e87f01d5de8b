/*
 * Checks the demo's stored reports from the catalogue table to the printed page. A report manager
 * reads the open RESULTS4 table for one user and gives a tree of groups, and loading an item of
 * that tree makes the report itself. The tests follow that path to the layout panel and to PDF
 * files whose text is read back. The stock sheet is checked without printing, by running its
 * stored columns over one hand-made cell.
 */
#include "tools/demo/tests/DemoCatalogueFixture.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/ReportManager.h"
#include "reports/catalogue/Sales.h"
#include "reports/catalogue/SalesUI.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/StockReportData.h"
#include "reports/analysis/StockCell.h"
#include "reports/framework/StdHeaders.h"
#include "reports/framework/TimeHeader.h"

#include <QComboBox>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DemoReportCatalogueTests {

// The demo's catalogue with its RESULTS4.DBF open.
class DemoReportCatalogue : public DemoCatalogueTesting::DemoCatalogueInstallation {
protected:
    void SetUp() override
    {
        DemoCatalogueInstallation::SetUp();
        // Kind 0 has to make a TSalesReport, as the tests below cast the loaded reports to that
        // class.
        TallricReportClasses::Register(0, [](TBaseReport *owner, TSelections *viewList) { return std::make_unique<TSalesReport>(owner, viewList); });
        Results.SetDatabaseName(Data);
        Results.SetTableName(QStringLiteral("RESULTS4.DBF"));
        Results.Open();
    }
    void TearDown() override
    {
        // The table is closed before the base fixture's own teardown, the reverse of the order in
        // SetUp.
        Results.Close();
        DemoCatalogueInstallation::TearDown();
    }
    static QStringList Titles(const TReportTree &tree)
    {
        QStringList titles;
        for (const auto &item : tree)
            titles << item->Text;
        return titles;
    }

    TTable Results;
};

} // namespace DemoReportCatalogueTests

using namespace DemoReportCatalogueTests;

TEST_F(DemoReportCatalogue, ManagersAndCashiersSeeTheirGroups)
{
    EXPECT_EQ(Titles(TReportManager(&Results, {1, "Owner"}).LoadReportsIntoTree()), (QStringList{"Last week", "This month"}));
    // Kim gets one group and none of the manager's two.
    EXPECT_EQ(Titles(TReportManager(&Results, {3, "Kim"}).LoadReportsIntoTree()), QStringList{"Cashier figures"});
}

// Every stored sales layout opens in the layout panel as it is stored: the rows and columns boxes
// show its dimensions and views, so the user sees what runs and can choose it back.
TEST_F(DemoReportCatalogue, StoredLayoutsOpenUnchangedWithEveryBoxFilled)
{
    // The dimension classes are registered before a report is opened, since the row and column
    // boxes offer dimensions to choose from.
    RegisterStandardDimensionClasses();
    QWidget panel;
    TSelections views(&panel);
    int opened = 0;
    for (const TReportUser &user : {TReportUser{1, "Owner"}, TReportUser{3, "Kim"}}) {
        TReportManager manager(&Results, user);
        TReportTree tree = manager.LoadReportsIntoTree();
        for (auto &group : tree)
            for (auto &child : group->Children) {
                if (child->Kind != 0)
                    continue;   // the detail report keeps no layout
                const std::string name = (group->Text + " / " + child->Text).toStdString();
                auto *report = dynamic_cast<TSalesReport *>(manager.LoadReport(*child, &views));
                ASSERT_NE(report, nullptr) << name;
                EXPECT_FALSE(report->Modified()) << name;
                // Opening puts the stored layout into the panel that the reports share through
                // views. Close at the end of the round releases it for the next report.
                report->Open();
                const auto *form = views.GetUI<TProductsSelection>();
                const TSaleReportSettings &layout = report->SaleSettings();
                struct TBox { const char *what; const QComboBox *box; int stored; };
                const TBox boxes[] = {{"rows", form->cxDetailValueBox, layout.Detailed},
                                      {"rows view", form->cxDetailViewBox, layout.DetailedView},
                                      {"columns", form->cxCrossedValueBox, layout.Crossed},
                                      {"columns view", form->cxCrossedViewBox, layout.CrossedView}};
                for (const TBox &b : boxes) {
                    EXPECT_TRUE(b.box->isEnabled()) << name << " " << b.what;
                    // This check stops the test because a box without a choice gives no data,
                    // which toInt turns into 0 and which would then pass for a stored value of 0.
                    ASSERT_GE(b.box->currentIndex(), 0) << name << " " << b.what;
                    EXPECT_EQ(b.box->currentData().toInt(), b.stored) << name << " " << b.what;
                }
                EXPECT_EQ(form->cxGroupLevelEdit->value(), layout.GroupLevel) << name;
                // Filling the boxes must not itself count as a change by the user.
                EXPECT_FALSE(report->GetChanged()) << name;
                report->Close();
                ++opened;
            }
    }
    // The total over both users guards against a loop that passes because it found too few
    // reports.
    EXPECT_EQ(opened, 5);
}

TEST_F(DemoReportCatalogue, LastWeeksSalesPrintFromTheJournals)
{
    TReportManager manager(&Results, {1, "Owner"});
    TReportTree tree = manager.LoadReportsIntoTree();
    ASSERT_FALSE(tree.empty());
    TReportTreeItem &week = *tree[0];
    ASSERT_EQ(week.Children.size(), 2u);
    auto *group = dynamic_cast<TReportGroup *>(manager.LoadReport(week, nullptr));
    ASSERT_NE(group, nullptr);
    // The pump takes its clock from a copy of the fixture's Now, so the outcome does not depend on
    // the day the test runs. The event interval is set to 0 before the pump is handed over.
    group->CreatePump = [now = Now](QWidget *) {
        auto pump = DemoClockedPump(now);
        pump->SetEventInterval(0);
        return pump;
    };
    // The headers are replaced before CreateReport runs, so that they are built from the fixture's
    // Groups and Products.
    for (auto &child : week.Children) {
        auto *sales = dynamic_cast<TSalesReport *>(manager.LoadReport(*child, nullptr));
        ASSERT_NE(sales, nullptr);
        sales->CreateHeader = [this](int dimension, int viewLevel, const QList<int> *labels) {
            return DemoLayoutHeader(Groups, Products, dimension, viewLevel, labels);
        };
    }
    // Last week runs from Monday to Sunday, here 11 to 17 March 2024.
    EXPECT_EQ(group->Range(), "11/03/2024 - 17/03/2024");

    QTemporaryDir out;
    QStringList printed;
    TReportFrame frame;
    frame.SetTitle(group->Title);
    frame.SetRange(group->Range());
    // The job runs for each report printed. The file number is the count so far, which gives
    // print0.pdf and then print1.pdf. The lambda holds references to printed and out, which live
    // as long as the test body.
    frame.SetPrintJob([&](TReport &print) {
        printed << out.filePath(QStringLiteral("print%1.pdf").arg(printed.size()));
        print.ExportPdf(printed.last());
    });
    ASSERT_TRUE(group->CreateReport(&frame));
    ASSERT_EQ(frame.ViewCount(), 2);
    frame.PrintExpanded();
    ASSERT_EQ(printed.size(), 2);
    QStringList texts;
    // The pdftotext tool must be installed; if it cannot start, waitForFinished returns false and
    // the test fails here. The layout switch keeps the columns in place, and the dash sends the
    // text to standard output.
    for (const QString &file : printed) {
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-layout", file, "-"});
        ASSERT_TRUE(pdftotext.waitForFinished(60000));
        texts << QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
    // By hour, split by VAT rate with a total; then the products under their top groups.
    for (const QString &caption : {QStringLiteral("11/03/2024 - 17/03/2024"), QStringLiteral("12:00 - 13:00"), QStringLiteral("Amount"),
                                   QStringLiteral("21.00%"), QStringLiteral("TOTAL")})
        EXPECT_TRUE(texts[0].contains(caption)) << caption.toStdString() << "\n" << texts[0].left(1500).toStdString();
    // Only groups without a parent are looked for, as the report lists the products under their
    // top groups.
    for (const TDemoProductGroup &g : DemoProductGroups())
        if (g.Parent == 0) {
            EXPECT_TRUE(texts[1].contains(QString::fromLatin1(g.Name))) << g.Name;
        }
    EXPECT_TRUE(texts[1].contains(QStringLiteral("Espresso"))) << texts[1].left(1500).toStdString();
}

// The stock sheet shows, between the stock at the start and at the end, every movement its cells
// hold, so that each row adds up as it reads: start + what came in - what went out = end.
TEST_F(DemoReportCatalogue, StockSheetRowsAddUpFromStartToEnd)
{
    // Locate moves the table to record 25, and the name and layout below are read from that
    // record.
    ASSERT_TRUE(Results.Locate(QStringLiteral("N_ID"), {25}));
    ASSERT_EQ(Results.FieldByName(QStringLiteral("C_NAME")).AsString().trimmed(), "Stock per location");
    TReportStream stream(Results.FieldByName(QStringLiteral("B_SELECTS")).AsRawBytes());
    TReportSettings layout;
    layout.LoadFromStream(stream);

    TStockTicket figure;
    // The movements differ in size, so a column that is missing or counted with the wrong sign
    // shifts the sum.
    figure.EndQty = 365;
    figure.SoldQty = 249;
    figure.DeliveredQty = 240;
    figure.MoveToQty = 30;
    figure.MoveFromQty = 12;
    figure.CorrectedQty = -3;
    figure.OrderedQty = 500;    // neither ordered nor invoiced goods are stock yet
    figure.InvoicedQty = 480;
    TStockCell cell;
    cell.ProcessData(figure);

    // How a reader takes each heading: what adds to the stock at start, and what takes from it.
    const QHash<QString, int> signs = {{"Delivered", 1}, {"Transferred in", 1}, {"Corrected", 1},
                                       {"Sold", -1}, {"Transferred out", -1}};
    QHash<QString, qint64> shown;
    for (const TReportValue *value : layout.CelValueList) {
        // The layout supplies the Id; the title and the way to read the figure come from the value
        // registered under it.
        const TReportValue *stored = ReportValueModule()->FindValue(value->Id);
        ASSERT_NE(stored, nullptr) << value->Id;
        // Only values that are read straight from a cell are taken, under the heading the reader
        // sees.
        if (stored->IsProperty)
            shown.insert(stored->Title, stored->GetProperty(&cell).toLongLong());
    }
    ASSERT_TRUE(shown.contains("Stock at start"));
    ASSERT_TRUE(shown.contains("Stock at end"));
    // The sum starts from the stock at start and adds each movement with its sign: 359 + 240 + 30
    // - 3 - 249 - 12 = 365, the end quantity.
    qint64 end = shown.value("Stock at start");
    for (auto it = signs.begin(); it != signs.end(); ++it) {
        // A heading that is missing is reported by name here, since value would answer 0 for it.
        EXPECT_TRUE(shown.contains(it.key())) << it.key().toStdString();
        end += it.value() * shown.value(it.key());
    }
    // The start is worked back from the end: 365 + 249 + 12 + 3 - 240 - 30 = 359. The correction
    // of -3 is added back as 3, and the ordered 500 and invoiced 480 play no part.
    EXPECT_EQ(shown.value("Stock at start"), 365 + 249 + 12 + 3 - 240 - 30);
    EXPECT_EQ(end, shown.value("Stock at end"));
}
