/*
 * Puts the report selections panel and its periods frame through the clicks and edits of a user
 * and checks what these leave in the widgets and in the filter or period array behind them. The
 * periods tests hand an array to the frame, press its check boxes and read back images and used
 * flags. The panel tests make a panel, give it a filter where they need one, and open a tab before
 * they touch its tree. Message boxes go to a hook that collects their texts, so no box waits for
 * an answer.
 */
#include "reports/catalogue/ReportSelections.h"

#include "core/MessageBoxes.h"
#include "platform/ui/NavBar.h"
#include "reports/catalogue/PeriodArrayFrame.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportPeriodFrame.h"
#include "reports/framework/tests/ReportDayFixture.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace ReportSelectionsTests {

// An item whose tree holds two groups of values: Drinks (Cola 101, Water 102) and Food (Bread 201).
class TShopItem : public TFilterItem {
public:
    using TFilterItem::TFilterItem;
    void SetupView(QTreeWidget &view, const TReportPeriod &) override
    {
        // A tag other than 0 marks a tree that is already filled. Without this return a second
        // call on the same view would add Drinks and Food again.
        if (FilterTree::TreeTag(view) != 0)
            return;
        QTreeWidgetItem *drinks = FilterTree::AddGroupNode(view, nullptr, QStringLiteral("Drinks"), 1);
        FilterTree::AddValueNode(view, drinks, QStringLiteral("Cola"), 101);
        FilterTree::AddValueNode(view, drinks, QStringLiteral("Water"), 102);
        QTreeWidgetItem *food = FilterTree::AddGroupNode(view, nullptr, QStringLiteral("Food"), 2);
        FilterTree::AddValueNode(view, food, QStringLiteral("Bread"), 201);
        FilterTree::SetTreeTag(view, 1);
    }
};

// The filter's factory for its items. The id changes nothing in the tree, so the tests find the
// same Drinks and Food nodes whichever tab they open.
std::unique_ptr<TFilterItem> ShopItem(int id)
{
    return std::make_unique<TShopItem>(id);
}

QTreeWidgetItem *Node(QTreeWidget &tree, const QString &text)
{
    // The values are children of the group nodes, so the search has to be recursive to find them.
    // The first match wins, and a text that is not in the tree gives null.
    const QList<QTreeWidgetItem *> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The fixture's clock is Wednesday 15 May 2024; the panel edits a filter of shop items.
class ReportSelectionsFixture : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        // Answering OK at once lets the code under test go on as if the user had closed the box.
        // The hook holds `this`, which is why TearDown has to take it away before the fixture is
        // gone.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
    }
    void TearDown() override
    {
        // The panel goes first, while the hook and the base fixture's data are still there for
        // whatever its destruction runs.
        Panel.reset();
        MessageBoxes::SetHook({});
        ReportDayFixture::TearDown();
    }
    // Replaces the panel of an earlier call, so a reference from that call is dead afterwards.
    // Tests that change Data do it before this call, because they check the tabs right after the
    // construction.
    TReportSelections &MakePanel()
    {
        Panel = std::make_unique<TReportSelections>(nullptr);
        return *Panel;
    }

    TReportFilter Filter{ShopItem};
    std::unique_ptr<TReportSelections> Panel;
    QStringList Boxes;
};

// The periods frame shown offscreen, so that its captions have a place.
class ReportPeriodsFixture : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        ResetPeriodArray(Periods);
        Frame = std::make_unique<TReportPeriods>();
        Frame->resize(360, 900);
        Frame->show();
        Frame->SetPeriods(Periods);
    }
    void TearDown() override
    {
        // The frame works on the elements of Periods themselves, so it is freed before them.
        Frame.reset();
        ReportDayFixture::TearDown();
    }
    // The images of groups 1 and up; group 0 has none, so position 0 of the result is group 1. As
    // the tests use them, 0 is off and free to switch on, 1 is on and free to switch off, 2 is off
    // and locked, 3 is on and locked.
    std::vector<int> Images() const
    {
        std::vector<int> images;
        for (int index = 1; index < TReportPeriods::GroupCount; ++index)
            images.push_back(Frame->GroupImage(index));
        return images;
    }
    // A press on the check box of group `index`, as the mouse gives it.
    void ClickBox(int index)
    {
        // The event goes to the viewport because a Qt scroll area takes its mouse input there, and
        // the box's rectangle is in the viewport's coordinates.
        QTest::mousePress(Frame->PeriodsBar->viewport(), Qt::LeftButton, {}, Frame->CheckBoxRect(index).center());
    }

    TReportPeriodArray Periods;
    std::unique_ptr<TReportPeriods> Frame;
};

} // namespace ReportSelectionsTests

using namespace ReportSelectionsTests;

TEST_F(ReportPeriodsFixture, OnlyTheReportPeriodUsed)
{
    EXPECT_EQ(Images(), (std::vector<int>{0, 2, 2, 2, 2, 2}));
    EXPECT_EQ(Frame->GroupImage(0), -1);
    for (int index = 1; index < TReportPeriods::GroupCount; ++index) {
        EXPECT_FALSE(Frame->GroupExpandable(index)) << index;
        // An unused period refuses to open even when the code asks for it, not just when a user
        // clicks.
        Frame->Group(index)->setExpanded(true);
        EXPECT_FALSE(Frame->Group(index)->isExpanded()) << index;
    }
    EXPECT_TRUE(Frame->Group(0)->isExpanded());
    // The same address, not an equal copy: what the frame edits lands directly in the caller's
    // array, and the other tests read it there.
    EXPECT_EQ(Frame->Frame(0)->Period(), &Periods[0]);
}

TEST_F(ReportPeriodsFixture, ReferencePeriodsSwitchOnAndOffInOrder)
{
    int changes = 0;
    Frame->OnChange = [&changes] { ++changes; };
    // The used periods form an unbroken run from the report period. Only the last one can be
    // switched off and only the next one on, so switching on 2 locks 1 (image 3) and frees 3
    // (image 0).
    ClickBox(1);
    ClickBox(2);
    EXPECT_EQ(Images(), (std::vector<int>{3, 1, 0, 2, 2, 2}));
    EXPECT_TRUE(Periods[1].Used());
    EXPECT_TRUE(Periods[2].Used());
    EXPECT_TRUE(Frame->GroupExpandable(2));
    EXPECT_EQ(changes, 2);

    // Locked boxes, a caption beside its box, a box that is off and locked, the report period:
    // nothing changes.
    ClickBox(1);
    ClickBox(4);
    const QRect caption = Frame->PeriodsBar->visualItemRect(Frame->Group(3));
    // Group 3 is free to switch on at this moment, so it is the position alone, near the right end
    // of the row and outside the box, that keeps this press from doing so.
    QTest::mousePress(Frame->PeriodsBar->viewport(), Qt::LeftButton, {}, QPoint(caption.right() - 4, caption.center().y()));
    EXPECT_EQ(Frame->PointInCheckBox(Frame->PeriodsBar->visualItemRect(Frame->Group(0)).center()), -1);
    EXPECT_FALSE(Frame->MouseDown(Frame->CheckBoxRect(0).center()));
    EXPECT_EQ(Images(), (std::vector<int>{3, 1, 0, 2, 2, 2}));
    EXPECT_TRUE(Periods[1].Used());
    EXPECT_FALSE(Periods[3].Used());
    EXPECT_EQ(changes, 2);

    // Switching off the last period undoes both effects: 1 can be switched off again, and 3 is
    // locked.
    ClickBox(2);
    EXPECT_EQ(Images(), (std::vector<int>{1, 0, 2, 2, 2, 2}));
    EXPECT_FALSE(Periods[2].Used());
    EXPECT_FALSE(Frame->GroupExpandable(2));
    ClickBox(1);
    EXPECT_EQ(Images(), (std::vector<int>{0, 2, 2, 2, 2, 2}));
    EXPECT_TRUE(Periods[0].Used());
}

TEST_F(ReportPeriodsFixture, StoredPeriodsShowTheirState)
{
    Periods[1].SetUsed(true);
    Periods[2].SetUsed(true);
    Periods[3].SetUsed(true);
    // The used flags were set past the frame, so it gets the array again and works out each image
    // from them: 1 and 2 locked on, 3 the last one on, 4 the next to switch on.
    Frame->SetPeriods(Periods);
    EXPECT_EQ(Images(), (std::vector<int>{3, 3, 1, 0, 2, 2}));
    EXPECT_TRUE(Frame->Group(3)->isExpanded());
    EXPECT_FALSE(Frame->Group(4)->isExpanded());
}

TEST_F(ReportSelectionsFixture, ExcludedFiltersHideTheirTabs)
{
    struct Case {
        const char *setting;
        std::vector<int> hidden;
        int active;
    };
    // Commas and semicolons both separate, and blanks around a number are dropped. In the second
    // case "x", -3 and the empty entry are passed over, which leaves 0, 1 and 23; the active tab
    // then moves to 2, the first one still visible. A number without a tab, such as 40, hides
    // nothing.
    const Case cases[] = {
        {"ExcludeReportFilters=2,40", {2}, 0},
        {"ExcludeReportFilters= 0; 1 ,x,-3,,23", {0, 1, 23}, 2},
        {"Other=0", {}, 0},
    };
    for (const Case &c : cases) {
        Data.ReportsIniData = {QString::fromLatin1(c.setting)};
        TReportSelections &panel = MakePanel();
        std::vector<int> hidden;
        for (int index = 0; index < panel.PageControl->count(); ++index)
            if (!panel.PageControl->isTabVisible(index))
                hidden.push_back(index);
        EXPECT_EQ(hidden, c.hidden) << c.setting;
        EXPECT_EQ(panel.ActiveTag(), c.active) << c.setting;
        // Hidden tabs stay in the control, so an index means the same tab whatever the setting
        // excludes.
        EXPECT_EQ(panel.PageControl->count(), TReportSelections::TabCount);
    }
    EXPECT_EQ(Panel->PageControl->tabText(2), QStringLiteral("Products"));
}

TEST_F(ReportSelectionsFixture, SelectorTabsTakeTheSelectorNames)
{
    // Selector names belong to the tabs from 15 on, in order. A selector without a name falls back
    // to its number counted from 1, so the second one, on tab 16, reads "Selector 2".
    Data.ProdSelector = {QStringLiteral("Origin"), QString(), QStringLiteral("Season"), QString()};
    TReportSelections &panel = MakePanel();
    EXPECT_EQ(panel.PageControl->tabText(15), QStringLiteral("Origin"));
    EXPECT_EQ(panel.PageControl->tabText(16), QStringLiteral("Selector 2"));
    EXPECT_EQ(panel.PageControl->tabText(17), QStringLiteral("Season"));
}

TEST_F(ReportSelectionsFixture, AGroupChecksItsSubtreeAndAChildGreysIt)
{
    TReportSelections &panel = MakePanel();
    panel.SetSelector(&Filter);
    panel.SetActiveTag(1);
    QTreeWidget &tree = *panel.Tree(1);
    QTreeWidgetItem *drinks = Node(tree, QStringLiteral("Drinks"));
    ASSERT_NE(drinks, nullptr);
    EXPECT_EQ(drinks->checkState(0), Qt::Checked);   // everything chosen at first
    // Filling the tree and ticking its nodes must not count as a change by the user.
    EXPECT_FALSE(panel.GetChanged());

    drinks->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Node(tree, QStringLiteral("Cola"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Node(tree, QStringLiteral("Water"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Node(tree, QStringLiteral("Bread"))->checkState(0), Qt::Checked);
    EXPECT_TRUE(panel.GetChanged());

    drinks->setCheckState(0, Qt::Checked);
    Node(tree, QStringLiteral("Water"))->setCheckState(0, Qt::Unchecked);
    // Grey moves up only: Drinks turns partial because Water is off, but that state is not passed
    // down again, so Cola keeps its check.
    EXPECT_EQ(drinks->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Node(tree, QStringLiteral("Cola"))->checkState(0), Qt::Checked);

    // Leaving the tab writes the choice into the item.
    panel.SetActiveTag(3);
    const TFilterItem &item = *Filter.GetFilterItem(1);
    EXPECT_FALSE(item.Ignore());
    // Just the values are listed, 101 and 201; the keys 1 and 2 of the group nodes stay out.
    EXPECT_EQ(item.CheckedItemsList(), (QList<qint32>{101, 201}));
    EXPECT_EQ(panel.TabImage(1), TReportSelections::ModifiedImage);
    EXPECT_EQ(panel.TabImage(3), -1);
}

TEST_F(ReportSelectionsFixture, TicketRangeEdits)
{
    Filter.SetEndTicket(40);
    TReportSelections &panel = MakePanel();
    panel.SetSelector(&Filter);
    EXPECT_EQ(panel.StartTicketEdit->text(), QString());
    EXPECT_EQ(panel.EndTicketEdit->text(), QStringLiteral("40"));

    panel.StartTicketEdit->setText(QStringLiteral("12"));
    EXPECT_TRUE(panel.StartTicketEdit->font().bold());
    EXPECT_EQ(panel.StartTicketEdit->palette().color(QPalette::Base), QColor(Qt::yellow));
    EXPECT_TRUE(panel.GetChanged());
    panel.StartTicketEdit->clear();
    EXPECT_FALSE(panel.StartTicketEdit->font().bold());
    // The usual background depends on the platform's palette, so the test only asks that the
    // yellow is gone.
    EXPECT_NE(panel.StartTicketEdit->palette().color(QPalette::Base), QColor(Qt::yellow));
    // Text that is not wholly a number counts as no ticket: "4x" gives 0, neither 4 nor the 40
    // that stood there before.
    panel.EndTicketEdit->setText(QStringLiteral("4x"));
    panel.UpdateSelection();
    EXPECT_EQ(Filter.StartTicket(), 0);
    EXPECT_EQ(Filter.EndTicket(), 0);
}

TEST_F(ReportSelectionsFixture, SeekingAProductTwiceInvertsItTwice)
{
    TReportSelections &panel = MakePanel();
    panel.SetSelector(&Filter);
    EXPECT_FALSE(panel.GetSeekEnable());
    panel.SetActiveTag(2);
    ASSERT_TRUE(panel.GetSeekEnable());
    int seeks = 0;
    panel.SeekProducts = [&seeks](QList<qint32> &plus) {
        ++seeks;
        plus << 101 << 999;   // a product the tree does not show is passed over
        return true;
    };
    QTreeWidget &tree = *panel.Tree(2);
    // Seek inverts the check of each product it gets back. Cola goes off and leaves Drinks grey
    // with Water still on; the second call puts both back.
    panel.Seek();
    EXPECT_EQ(Node(tree, QStringLiteral("Cola"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Node(tree, QStringLiteral("Drinks"))->checkState(0), Qt::PartiallyChecked);
    EXPECT_TRUE(panel.GetChanged());
    panel.Seek();
    EXPECT_EQ(Node(tree, QStringLiteral("Cola"))->checkState(0), Qt::Checked);
    EXPECT_EQ(Node(tree, QStringLiteral("Drinks"))->checkState(0), Qt::Checked);
    EXPECT_EQ(seeks, 2);

    // Clients seek with their own window; nothing chosen changes nothing.
    panel.SetActiveTag(8);
    // The seeks above left the flag set, so it is cleared first; otherwise the last check could
    // not tell whether this seek changed anything.
    panel.SetChanged(false);
    panel.SeekClients = [](QList<qint32> &) { return false; };
    panel.Seek();
    EXPECT_FALSE(panel.GetChanged());
}

TEST_F(ReportSelectionsFixture, AFutureEndDateBecomesTodayAfterTheErrorBox)
{
    TReportSelections &panel = MakePanel();
    panel.SetSelector(&Filter);
    QDateEdit &until = *panel.PeriodsFrame->Frame(0)->UntilPicker;
    // The signal stands for a user's pick in the popup calendar. The 20th lies five days after the
    // fixture's today, so the picker and the filter both end on the 15th.
    emit until.calendarWidget()->clicked(QDate(2024, 5, 20));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("The date cannot be in the future")});
    EXPECT_EQ(until.date(), QDate(2024, 5, 15));
    EXPECT_EQ(DayNumberToDate(qint64(Filter.GetReportPeriod(0).StoredUntilDate())), QDate(2024, 5, 15));

    // Today itself is the last date allowed and brings no second box.
    emit until.calendarWidget()->clicked(QDate(2024, 5, 15));
    EXPECT_EQ(Boxes.size(), 1);
}

TEST_F(ReportSelectionsFixture, TheChangedFlagFollowsTheUserAndTheFilter)
{
    TReportSelections &panel = MakePanel();
    panel.SetSelector(&Filter);
    EXPECT_FALSE(panel.GetChanged());
    TReportPeriodFrame &frame = *panel.PeriodsFrame->Frame(0);
    frame.PeriodComboBox->setCurrentIndex(frame.PeriodComboBox->findData(int(rpYesterday)));
    EXPECT_TRUE(panel.GetChanged());

    Filter.ResetChanges();
    panel.SetSelector(&Filter);
    EXPECT_FALSE(panel.GetChanged());
    // No widget of the panel is touched here, so the flag has to take in the filter's own changes
    // as well as the panel's.
    Filter.SetStartTicket(7);   // the filter changed elsewhere
    EXPECT_TRUE(panel.GetChanged());
    panel.SetSelector(nullptr);
    EXPECT_FALSE(panel.GetChanged());
    EXPECT_EQ(panel.TabImage(0), -1);
}
