#include "reports/framework/BaseSelection.h"

#include "reports/framework/BaseReport.h"

#include <QStackedWidget>
#include <gtest/gtest.h>

namespace SelectionsTests {

class TSalesSelection : public TBaseSelection {
public:
    using TBaseSelection::TBaseSelection;
    void Start() override { ++Started; }
    void UpdatePaintStyles(const QString &skinName) override { Skin = skinName; }
    int Started = 0;
    QString Skin;
};

class TStockSelection : public TBaseSelection {
public:
    using TBaseSelection::TBaseSelection;
    bool GetSeekEnable() override { return true; }
};

// A report of a kind that takes its form from the container, as the kinds do when made.
template <class Form>
class TFormReport : public TBaseReport {
public:
    TFormReport(TBaseReport *owner, TSelections *viewList) : TBaseReport(owner, viewList)
    {
        SetUI(viewList->GetUI<Form>());
    }
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
};

} // namespace SelectionsTests

using namespace SelectionsTests;

TEST(Selections, OneFormPerClassAndOneVisibleAtATime)
{
    QWidget panel;
    TSelections selections(&panel);
    panel.show();
    QStackedWidget *stack = panel.findChild<QStackedWidget *>();
    ASSERT_NE(stack, nullptr);

    // Two reports of one kind share the kind's form.
    TFormReport<TSalesSelection> week(nullptr, &selections);
    TFormReport<TSalesSelection> month(nullptr, &selections);
    TFormReport<TStockSelection> stock(nullptr, &selections);
    ASSERT_NE(week.UI(), nullptr);
    EXPECT_EQ(week.UI(), month.UI());
    EXPECT_NE(week.UI(), stock.UI());
    EXPECT_EQ(selections.FormCount(), 2);
    EXPECT_EQ(week.UI()->parentWidget(), stack);
    EXPECT_FALSE(week.UI()->SeekEnable());
    EXPECT_TRUE(stock.UI()->SeekEnable());

    week.Open();
    EXPECT_EQ(selections.ActiveView(), week.UI());
    EXPECT_EQ(week.UI()->ActiveReport, &week);
    EXPECT_TRUE(week.UI()->isVisible());
    EXPECT_FALSE(stock.UI()->isVisible());

    month.Open();
    EXPECT_EQ(week.UI()->ActiveReport, &month);

    stock.Open();
    EXPECT_EQ(selections.ActiveView(), stock.UI());
    EXPECT_TRUE(stock.UI()->isVisible());
    EXPECT_FALSE(week.UI()->isVisible());

    // The visible form again changes nothing; none hides the visible one.
    selections.SetActiveUI(stock.UI());
    EXPECT_TRUE(stock.UI()->isVisible());
    selections.SetActiveUI(nullptr);
    EXPECT_EQ(selections.ActiveView(), nullptr);
    EXPECT_FALSE(stock.UI()->isVisible());
    EXPECT_FALSE(week.UI()->isVisible());

    selections.Start();
    selections.UpdatePaintStyles("Lilian");
    auto *sales = static_cast<TSalesSelection *>(week.UI());
    EXPECT_EQ(sales->Started, 1);
    EXPECT_EQ(sales->Skin, "Lilian");
}

TEST(Selections, AFreedReportIsNoLongerTheFormsActiveReport)
{
    QWidget panel;
    TSelections selections(&panel);
    TBaseSelection *form = nullptr;
    {
        TFormReport<TSalesSelection> report(nullptr, &selections);
        report.Open();
        form = report.UI();
        EXPECT_EQ(form->ActiveReport, &report);
    }
    EXPECT_EQ(form->ActiveReport, nullptr);
}

TEST(Selections, ReportsOutlivingTheirFormsAreSafe)
{
    QWidget panel;
    auto selections = std::make_unique<TSelections>(&panel);
    TFormReport<TSalesSelection> report(nullptr, selections.get());
    selections.reset();
    EXPECT_EQ(report.UI(), nullptr);
}
