#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/Sales.h"
#include "reports/catalogue/SalesUI.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/StdHeaders.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "reports/framework/tests/ReportValuesWriter.h"
#include "reports/framework/tests/SelectionFormText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace SalesUITests {

using SelectionFormText::Numbers;
using SelectionFormText::Ticked;

class SalesPanel : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        RegisterStandardDimensionClasses();
        ASSERT_TRUE(Dir.isValid());
        WriteReportValuesTable(Dir.path(), {{1, 0, QStringLiteral("Amount"), QStringLiteral("Amount")},
                                            {2, 0, QStringLiteral("Qty"), QStringLiteral("Qty")},
                                            {3, 0, QStringLiteral("Amount diff."), QStringLiteral("Amount"), true},
                                            {4, 1, QStringLiteral("Payments"), QStringLiteral("Amount")}});
        auto module = std::make_unique<TReportValueModule>();
        module->Load(Dir.path());
        SetReportValueModule(std::move(module));
    }
    void TearDown() override
    {
        SetReportValueModule(nullptr);
        ReportDayFixture::TearDown();
    }
    // The panel made after the settings of Sales.ini are set.
    TProductsSelection &Panel()
    {
        if (!FPanel)
            FPanel = std::make_unique<TProductsSelection>(nullptr);
        return *FPanel;
    }

    QTemporaryDir Dir;
    TSaleReportSettings Settings;

private:
    std::unique_ptr<TProductsSelection> FPanel;
};

} // namespace SalesUITests

using namespace SalesUITests;

// Numbers of the filters to hide, whatever else the list holds; the time, VAT, remarks and
// ticket dimensions have no filter and stay. Only the rows box lacks "NONE".
TEST_F(SalesPanel, ExcludedFiltersHideTheirDimensions)
{
    Data.ReportsIniData = {QStringLiteral("ExcludeReportFilters=2, 7; x;40")};
    Data.BrandTitle = QStringLiteral("Brands");
    Data.DepartmentTitle = QStringLiteral("Departments");
    EXPECT_EQ(Panel().ItemMask, qint32(~((1u << 2) | (1u << 7))));
    // The free selectors have no names here, and a dimension without a name is not offered.
    const QList<int> rows = Numbers(*Panel().cxDetailValueBox);
    EXPECT_EQ(rows, (QList<int>{2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 19, 20, 21, 22, 23, 24}));
    EXPECT_EQ(Numbers(*Panel().cxCrossedValueBox), QList<int>{0} + rows);
    EXPECT_EQ(Numbers(*Panel().cxGroupedValueBox), QList<int>{0} + rows);
    EXPECT_EQ(Panel().cxGroupedValueBox->itemText(0), QStringLiteral("NONE"));

    Data.ReportsIniData = {QStringLiteral("ExcludeReportFilters=-1;0;1;4;5;6;8;9;10;11;12;13;14;15;16;17;18;19;20")};
    TProductsSelection everythingHidden(nullptr);
    EXPECT_EQ(Numbers(*everythingHidden.cxDetailValueBox), (QList<int>{1, 4, 9, 20, 22, 23}));
}

// Users have no group levels: their value change locks the edit, then the first view ("Items in
// groups") unlocks it at 1. The VAT dimension's first view is "Only items": locked at 0.
TEST_F(SalesPanel, TheGroupLevelFollowsTheRowsDimensionAndView)
{
    Settings.GroupLevel = 0;
    Panel().Open(&Settings);
    QComboBox &rows = *Panel().cxDetailValueBox;
    rows.setCurrentIndex(rows.findData(3));
    EXPECT_EQ(Settings.Detailed, 3);
    EXPECT_EQ(Settings.DetailedView, vlAll);
    EXPECT_TRUE(Panel().cxGroupLevelEdit->isEnabled());
    EXPECT_EQ(Settings.GroupLevel, 1);

    rows.setCurrentIndex(rows.findData(20));
    EXPECT_EQ(Settings.Detailed, 20);
    EXPECT_EQ(Settings.DetailedView, vlItems);
    EXPECT_FALSE(Panel().cxGroupLevelEdit->isEnabled());
    EXPECT_EQ(Settings.GroupLevel, 0);
    EXPECT_EQ(Settings.DetailLabelList, QList<int>{0});

    // Products have group levels: the stored level is shown again.
    Settings.GroupLevel = 3;
    Settings.Detailed = 1;
    Settings.DetailedView = vlAll;
    Panel().Open(&Settings);
    EXPECT_TRUE(Panel().cxGroupLevelEdit->isEnabled());
    EXPECT_EQ(Panel().cxGroupLevelEdit->value(), 3);
    EXPECT_EQ(Settings.GroupLevel, 3);
}

// An empty label list ticks the first label and keeps it; a stored order comes back in order.
TEST_F(SalesPanel, LabelListsAndValueListsKeepTheirOrder)
{
    Settings.Detailed = 3;
    Settings.DetailLabelList.clear();
    Settings.Crossed = 3;
    Settings.CrossedLabelList = {2, 0};
    Settings.CelValueList.Add(ReportValueModule()->FindValue(2));
    Settings.CelValueList.Add(ReportValueModule()->FindValue(1));
    Panel().Open(&Settings);
    EXPECT_EQ(Settings.DetailLabelList, QList<int>{0});
    EXPECT_EQ(Ticked(*Panel().DetailValuesListBox).size(), 1);
    EXPECT_EQ(Panel().CrossedValuesListBox->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(Ticked(*Panel().CrossedValuesListBox).size(), 2);
    EXPECT_EQ(Ticked(*Panel().ReportValuesListBox), (QStringList{QStringLiteral("Qty"), QStringLiteral("Amount")}));
    EXPECT_EQ(Panel().CompValuesListBox->count(), 1);   // the comparison value, and no finance value

    // Unticking stores the list; so does moving an item.
    Panel().ReportValuesListBox->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_EQ(Settings.CelValueList.Count(), 1);
    EXPECT_EQ(Settings.CelValueList.Items(0)->Id, 1);
    QListWidget &labels = *Panel().CrossedValuesListBox;
    labels.model()->moveRow({}, 1, {}, 0);
    EXPECT_EQ(Settings.CrossedLabelList.size(), 2);
    EXPECT_EQ(Settings.CrossedLabelList.first(), labels.item(0)->data(Qt::UserRole).toInt());
}

// "NONE" clears an axis; one report period locks the reference and comparison lists.
TEST_F(SalesPanel, NoneColumnsAndASinglePeriod)
{
    Settings.Crossed = 2;
    Settings.ColShowTotal = true;
    Panel().Open(&Settings);
    EXPECT_TRUE(Panel().ColTotalCheckBox->isChecked());
    EXPECT_FALSE(Panel().RefGroup->isEnabled());
    EXPECT_FALSE(Panel().ComGroup->isEnabled());

    Panel().cxCrossedValueBox->setCurrentIndex(0);
    EXPECT_EQ(Settings.Crossed, 0);
    EXPECT_FALSE(Panel().cxCrossedViewBox->isEnabled());
    EXPECT_FALSE(Panel().ColTotalCheckBox->isEnabled());
    EXPECT_FALSE(Settings.ColShowTotal);
    EXPECT_EQ(Panel().CrossedValuesListBox->count(), 0);

    // A report opened under a group of two periods offers the reference values.
    QWidget page;
    TSelections views(&page);
    TReportGroup group(&views);
    TSalesReport report(&group, &views);
    report.Open();
    EXPECT_FALSE(views.GetUI<TProductsSelection>()->RefGroup->isEnabled());
    group.Filter()->GetReportPeriod(1).SetUsed(true);
    report.Open();
    EXPECT_TRUE(views.GetUI<TProductsSelection>()->RefGroup->isEnabled());

    // The data source and the unsold products go into the settings.
    views.GetUI<TProductsSelection>()->cxOrdersButton->setChecked(true);
    views.GetUI<TProductsSelection>()->chkNotSoldProducts->setChecked(true);
    EXPECT_TRUE(report.SaleSettings().UseOrderData());
    EXPECT_TRUE(report.SaleSettings().ShowUnsoldProducts());
}
