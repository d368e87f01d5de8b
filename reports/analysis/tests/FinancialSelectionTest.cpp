#include "reports/analysis/FinReportData.h"
#include "reports/analysis/FinancialSelection.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "reports/framework/tests/ReportValuesWriter.h"
#include "reports/framework/tests/SelectionFormText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QListWidget>
#include <QMimeData>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace FinancialSelectionTests {

using SelectionFormText::Numbers;
using SelectionFormText::Ticked;

QList<int> Ids(const TReportValueList &values)
{
    QList<int> ids;
    for (const TReportValue *value : values)
        ids << value->Id;
    return ids;
}

// Headers of the financial table: 1 payments (filter 4), 2 stations (0), 3 users (1), 4 ledger
// accounts (3), 5 representation cards (5), 6 staff cards (6), 7 time (no filter).
class FinancialForm : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        WriteReportValuesTable(Dir.path(), {{1, 1, QStringLiteral("Amount"), QStringLiteral("Amount")},
                                            {2, 0, QStringLiteral("Sold"), QStringLiteral("Amount")},
                                            {3, 1, QStringLiteral("Qty"), QStringLiteral("Qty")},
                                            {4, 1, QStringLiteral("Amount diff."), QStringLiteral("Amount"), true},
                                            {5, 1, QStringLiteral("Difference"), QStringLiteral("CalcDifference")}});
        auto module = std::make_unique<TReportValueModule>();
        module->Load(Dir.path());
        SetReportValueModule(std::move(module));
    }
    void TearDown() override
    {
        FForm.reset();
        SetReportValueModule(nullptr);
        ReportDayFixture::TearDown();
    }
    // The form made after the settings of Sales.ini are set.
    TFinancialSelection &Form()
    {
        if (!FForm)
            FForm = std::make_unique<TFinancialSelection>(nullptr);
        return *FForm;
    }
    static TReportValue *Value(int id) { return ReportValueModule()->FindValue(id); }

    QTemporaryDir Dir;
    TReportSettings Settings;

private:
    std::unique_ptr<TFinancialSelection> FForm;
};

} // namespace FinancialSelectionTests

using namespace FinancialSelectionTests;

// Words that are no filter number from 0 to 31 are ignored; the users header (filter 1) goes, and
// stored references to it fall back to "NONE" or to the first rows header.
TEST_F(FinancialForm, ExcludedHeadersAreNotOfferedNorShownFromStoredSettings)
{
    Data.ReportsIniData = {QStringLiteral("ExcludeReportFilters=1; x, 40;-2;;3")};
    EXPECT_EQ(Form().ItemMask, qint32(~((1u << 1) | (1u << 3))));
    const QList<int> rows = Numbers(*Form().cxDetailValueBox);
    EXPECT_EQ(rows, (QList<int>{1, 2, 5, 6, 7}));
    EXPECT_EQ(Numbers(*Form().cxCrossedValueBox), QList<int>{0} + rows);
    EXPECT_EQ(Numbers(*Form().cxGroupedValueBox), QList<int>{0} + rows);
    EXPECT_EQ(Form().cxCrossedValueBox->itemText(0), QStringLiteral("NONE"));

    for (const auto &[detailed, crossed, grouped] : {std::tuple{3, 3, 3}, std::tuple{4, 3, 4}}) {
        SCOPED_TRACE(detailed);
        Settings.Detailed = detailed;
        Settings.Crossed = crossed;
        Settings.Grouped = grouped;
        Form().Open(&Settings);
        EXPECT_EQ(Form().cxDetailValueBox->currentData().toInt(), 1);
        EXPECT_EQ(Form().cxCrossedValueBox->currentText(), QStringLiteral("NONE"));
        EXPECT_EQ(Form().cxGroupedValueBox->currentText(), QStringLiteral("NONE"));
        EXPECT_EQ(Settings.Detailed, 1);
        EXPECT_EQ(Settings.Crossed, 0);
        EXPECT_EQ(Settings.Grouped, 0);
        EXPECT_FALSE(Form().cxCrossedViewBox->isEnabled());
    }
}

// Everything stored comes back: axes, views, totals, fields and values in their order. A value
// the value module no longer has is left out; one period disables the reference and comparison
// lists and leaves what they stored.
TEST_F(FinancialForm, OpenShowsTheStoredLayout)
{
    TReportValue gone;
    gone.Id = 99;
    gone.Title = QStringLiteral("Gone");
    Settings.Detailed = 3;
    Settings.DetailedView = vlItems;
    Settings.GroupLevel = 4;
    Settings.RowShowSubtotal = true;
    Settings.Crossed = 7;
    Settings.CrossedView = vlGroups;
    Settings.ColShowTotal = true;
    Settings.Grouped = 2;
    Settings.DetailLabelList.clear();
    Settings.CelValueList.Add(Value(5));
    Settings.CelValueList.Add(&gone);
    Settings.CelValueList.Add(Value(1));
    Settings.RefValueList.Add(Value(3));
    Settings.ComValueList.Add(Value(4));
    Form().Open(&Settings);

    EXPECT_EQ(Form().PageControl->tabText(Form().PageControl->currentIndex()), QStringLiteral("Context"));
    EXPECT_EQ(Form().cxDetailValueBox->currentData().toInt(), 3);
    EXPECT_EQ(Form().cxDetailViewBox->currentData().toInt(), vlItems);
    EXPECT_EQ(Form().cxCrossedValueBox->currentData().toInt(), 7);
    EXPECT_EQ(Form().cxCrossedViewBox->currentData().toInt(), vlGroups);
    EXPECT_EQ(Form().cxGroupedValueBox->currentData().toInt(), 2);
    EXPECT_TRUE(Form().RowSubtotCheckBox->isChecked());
    EXPECT_FALSE(Form().RowTotalCheckBox->isChecked());
    EXPECT_TRUE(Form().ColTotalCheckBox->isChecked());
    // The groups level is never offered and keeps what the report stored.
    EXPECT_TRUE(Form().cxGroupLevelEdit->isHidden());
    EXPECT_EQ(Settings.GroupLevel, 4);

    // An empty field list shows the default field, and holds it from now on.
    EXPECT_EQ(Settings.DetailLabelList, QList<int>{0});
    ASSERT_GT(Form().DetailValuesListBox->count(), 0);
    EXPECT_EQ(Form().DetailValuesListBox->item(0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(Ticked(*Form().DetailValuesListBox).size(), 1);

    // Finance values only, the stored ones first in their order.
    EXPECT_EQ(Form().ReportValuesListBox->count(), 3);
    EXPECT_EQ(Ticked(*Form().ReportValuesListBox), (QStringList{QStringLiteral("Difference"), QStringLiteral("Amount")}));
    EXPECT_EQ(Form().CompValuesListBox->count(), 1);

    EXPECT_FALSE(Form().RefGroup->isEnabled());
    EXPECT_FALSE(Form().ComGroup->isEnabled());
    EXPECT_EQ(Ids(Settings.RefValueList), QList<int>{3});
    EXPECT_EQ(Ids(Settings.ComValueList), QList<int>{4});

    // With reference periods the same settings show them.
    Settings.SetRefEnabled(true);
    Form().Open(&Settings);
    EXPECT_TRUE(Form().RefValuesListBox->isEnabled());
    EXPECT_EQ(Ticked(*Form().RefValuesListBox), QStringList{QStringLiteral("Qty")});
    EXPECT_EQ(Ticked(*Form().CompValuesListBox), QStringList{QStringLiteral("Amount diff.")});
}

// A header the user chooses leaves the other axis that shows it: the rows go back to their first
// header, columns and groups to "NONE". Rows already on their first header stay as they are.
TEST_F(FinancialForm, AHeaderChosenForOneAxisLeavesTheOthers)
{
    struct TCase {
        int Detailed, Crossed, Grouped;
        QComboBox *TFinancialSelection::*Box;
        int Chosen;
        int WantDetailed, WantCrossed, WantGrouped;
    };
    const TCase cases[] = {
        {3, 0, 0, &TFinancialSelection::cxCrossedValueBox, 3, 1, 3, 0},
        {1, 0, 0, &TFinancialSelection::cxCrossedValueBox, 1, 1, 1, 0},
        {1, 3, 0, &TFinancialSelection::cxDetailValueBox, 3, 3, 0, 0},
        {1, 2, 3, &TFinancialSelection::cxDetailValueBox, 3, 3, 2, 0},
        {2, 3, 0, &TFinancialSelection::cxGroupedValueBox, 3, 2, 0, 3},
        {2, 0, 0, &TFinancialSelection::cxGroupedValueBox, 2, 1, 0, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Detailed << c.Crossed << c.Grouped << " choose " << c.Chosen);
        Settings.Detailed = c.Detailed;
        Settings.Crossed = c.Crossed;
        Settings.Grouped = c.Grouped;
        Settings.DetailLabelList = {1};
        Form().Open(&Settings);
        QComboBox *box = Form().*c.Box;
        box->setCurrentIndex(box->findData(c.Chosen));
        EXPECT_EQ(Settings.Detailed, c.WantDetailed);
        EXPECT_EQ(Settings.Crossed, c.WantCrossed);
        EXPECT_EQ(Settings.Grouped, c.WantGrouped);
        EXPECT_EQ(Form().cxDetailValueBox->currentData().toInt(), c.WantDetailed);
        EXPECT_EQ(Form().cxCrossedValueBox->currentData().toInt(), c.WantCrossed);
        EXPECT_EQ(Form().cxGroupedValueBox->currentData().toInt(), c.WantGrouped);
        if (c.WantDetailed == c.Detailed && box != Form().cxDetailValueBox) {
            EXPECT_EQ(Settings.DetailLabelList, QList<int>{1}) << "rows left alone";
        }
    }

    // Opening shows what a report stored, also one header on two axes, and takes nothing of the
    // axes the last report left on the form.
    Settings.Detailed = 1;
    Settings.Crossed = 3;
    Form().Open(&Settings);
    TReportSettings next;
    next.Detailed = 3;
    next.Crossed = 3;
    Form().Open(&next);
    EXPECT_EQ(next.Detailed, 3);
    EXPECT_EQ(next.Crossed, 3);
    EXPECT_EQ(Form().cxCrossedValueBox->currentData().toInt(), 3);
}

// Ticks and reorders go into the settings at once; a list takes drops of its own items only.
TEST_F(FinancialForm, TicksAndReordersAreStoredAtOnce)
{
    Settings.Detailed = 3;
    Form().Open(&Settings);
    QListWidget &fields = *Form().DetailValuesListBox;
    ASSERT_GE(fields.count(), 2);
    fields.item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(Settings.DetailLabelList, (QList<int>{0, fields.item(1)->data(Qt::UserRole).toInt()}));
    fields.model()->moveRow({}, 1, {}, 0);
    EXPECT_EQ(Settings.DetailLabelList, (QList<int>{fields.item(0)->data(Qt::UserRole).toInt(), 0}));

    QListWidget &values = *Form().ReportValuesListBox;
    values.item(2)->setCheckState(Qt::Checked);
    values.item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(Ids(Settings.CelValueList), (QList<int>{1, 5}));
    values.model()->moveRow({}, 2, {}, 0);
    EXPECT_EQ(Ids(Settings.CelValueList), (QList<int>{5, 1}));

    // An item of the report period list dropped onto the reference list is refused.
    QListWidget &reference = *Form().RefValuesListBox;
    const int before = reference.count();
    std::unique_ptr<QMimeData> mime(values.model()->mimeData({values.model()->index(0, 0)}));
    ASSERT_TRUE(mime);
    const QPointF at = reference.visualItemRect(reference.item(0)).center();
    QDragMoveEvent over(at.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(reference.viewport(), &over);
    EXPECT_FALSE(over.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(reference.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(reference.count(), before);
    EXPECT_TRUE(Ticked(reference).isEmpty());
    EXPECT_EQ(Ids(Settings.RefValueList), QList<int>{});
}
