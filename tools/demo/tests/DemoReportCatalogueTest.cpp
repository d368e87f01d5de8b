#include "tools/demo/tests/DemoCatalogueFixture.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/ReportManager.h"
#include "reports/catalogue/Sales.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/StdHeaders.h"
#include "reports/framework/TimeHeader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DemoReportCatalogueTests {

// The demo's catalogue with its RESULTS4.DBF open.
class DemoReportCatalogue : public DemoCatalogueTesting::DemoCatalogueInstallation {
protected:
    void SetUp() override
    {
        DemoCatalogueInstallation::SetUp();
        TallricReportClasses::Register(0, [](TBaseReport *owner, TSelections *viewList) { return std::make_unique<TSalesReport>(owner, viewList); });
        Results.SetDatabaseName(Data);
        Results.SetTableName(QStringLiteral("RESULTS4.DBF"));
        Results.Open();
    }
    void TearDown() override
    {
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
    EXPECT_EQ(Titles(TReportManager(&Results, {3, "Kim"}).LoadReportsIntoTree()), QStringList{"Cashier figures"});
}

TEST_F(DemoReportCatalogue, StoredLayoutsOpenUnchanged)
{
    RegisterStandardDimensionClasses();
    TReportManager manager(&Results, {1, "Owner"});
    TReportTree tree = manager.LoadReportsIntoTree();
    QWidget panel;
    TSelections views(&panel);
    for (auto &group : tree)
        for (auto &child : group->Children) {
            if (child->Kind != 0)
                continue;   // the detail report keeps no layout
            TBaseReport *report = manager.LoadReport(*child, &views);
            ASSERT_NE(report, nullptr);
            EXPECT_FALSE(report->Modified()) << child->Text.toStdString();
            report->Open();
            EXPECT_FALSE(report->GetChanged()) << child->Text.toStdString();
            report->Close();
        }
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
    group->CreatePump = [now = Now](QWidget *) {
        auto pump = DemoClockedPump(now);
        pump->SetEventInterval(0);
        return pump;
    };
    for (auto &child : week.Children) {
        auto *sales = dynamic_cast<TSalesReport *>(manager.LoadReport(*child, nullptr));
        ASSERT_NE(sales, nullptr);
        sales->CreateHeader = [this](int dimension, int viewLevel, const QList<int> *labels) -> std::unique_ptr<TDimensionHeader> {
            std::unique_ptr<TDimensionHeader> header;
            if (dimension == 1)
                header = DemoProductsHeader(Groups, Products);
            else
                header = std::make_unique<TTimeHeader>();
            header->Create(viewLevel, labels);
            return header;
        };
    }
    EXPECT_EQ(group->Range(), "11/03/24 - 17/03/24");

    QTemporaryDir out;
    QStringList printed;
    TReportFrame frame;
    frame.SetTitle(group->Title);
    frame.SetRange(group->Range());
    frame.SetPrintJob([&](TReport &print) {
        printed << out.filePath(QStringLiteral("print%1.pdf").arg(printed.size()));
        print.ExportPdf(printed.last());
    });
    ASSERT_TRUE(group->CreateReport(&frame));
    ASSERT_EQ(frame.ViewCount(), 2);
    frame.PrintExpanded();
    ASSERT_EQ(printed.size(), 2);
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", printed[0], "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const QString &caption : {QStringLiteral("11/03/24 - 17/03/24"), QStringLiteral("12:00 - 13:00"), QStringLiteral("Amount")})
        EXPECT_TRUE(text.contains(caption)) << caption.toStdString() << "\n" << text.left(1500).toStdString();
    for (const TDemoProductGroup &g : DemoProductGroups())
        if (g.Parent == 0)
            EXPECT_TRUE(text.contains(QString::fromLatin1(g.Name))) << g.Name;
}
