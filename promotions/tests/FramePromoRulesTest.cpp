/*
 * Tests the promotion rule editor from the outside: rules are put into a rule set, shown as
 * sentences, and then changed through their words, pop-up editors, menus and buttons.
 * TRuleFrame::Line adds a rule and returns its handle, Click presses a word of that line, and
 * RuleOf reads back what the pick wrote. A word needs a drawn rectangle before it can be clicked,
 * so the frame is rendered after a sentence has been built or changed. Each test starts with its
 * own frame and set, while lines added in a loop pile up in that one set.
 */
#include "foundation/DayNumber.h"
#include "promotions/VoucherTypes.h"
#include "promotions/editors/FramePromoRules.h"
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/tests/RuleFixture.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// The IDs are the numbers the tests pass to Line, and the names double as menu captions. A test
// that looks up "the ticket date %O" and then expects type 13 depends on both, so a row here can't
// be changed alone.
void WriteFrameTypes(const QString &folder)
{
    MakeTable(folder, "RULETYPES", {{"TYPEID", ftInteger}, {"NAME", ftString, 60}},
              {{10, "rule set"}, {1, "the ticket amount %O"}, {2, "product %N %O"}, {5, "products of group %N %O"},
               {8, "client %N %O"}, {11, "voucher %N %O"}, {13, "the ticket date %O"}, {14, "the ticket time %O"},
               {15, "the day of the week %O"}, {16, "the day of the month %O"}, {17, "the day of the year %O"},
               {18, "the month %O"}, {19, "client type %N %O"}, {21, "promotion %N was given %O %M"}});
}

// Returns a bare pointer that belongs to the caller; the tests wrap it in a unique_ptr at once and
// hand that to a list.
TPromoVoucherType *NamedRow(int id, const char *name)
{
    auto *row = new TPromoVoucherType;
    row->SetID(id);
    row->SetName(QString::fromUtf8(name));
    return row;
}

} // namespace

// Combines the engine fixture with a visible frame on a new, empty rule set. WriteFrameTypes is
// handed to the base constructor, which runs before the frame member is created.
struct TRuleFrame : ::testing::Test, TRuleFixtureOf<TPromoRuleEngine> {
    TRuleFrame() : TRuleFixtureOf(WriteFrameTypes) {}

    std::unique_ptr<TFramePromoRules> Frame = std::make_unique<TFramePromoRules>();
    TRuleSet *Set = nullptr;

    void SetUp() override
    {
        Set = NewSet();
        // The frame only borrows the set and the engine here; both belong to the fixture's base
        // and have to outlive it.
        Frame->Edit(Set, Engine.get());
        Frame->resize(900, 300);
        // Qt reports a child widget as visible only when its window is shown, so without this the
        // isVisible checks on the button panel would be false in either mode.
        Frame->show();
    }
    // Drops the frame while the engine and the rule set it points to still exist. A test that has
    // already reset it, because of its own local data, does no harm: resetting an empty pointer
    // does nothing.
    void TearDown() override { Frame.reset(); }

    // A new line with a rule of the type, shown and drawn.
    TLineRuleHandle *Line(int type, double object = 0, TOperatorType op = otRuleOperatorInit, std::vector<double> values = {})
    {
        AddLine(Set, otAnd, NewRule(type, object, op, std::move(values)));
        Frame->SetRuleSet(Set);
        // Rendering happens at once, without waiting for the event loop, so the words of the new
        // line have been painted before Click asks for their rectangle.
        Frame->grab();
        TRootRuleHandle *root = Frame->GetDataSource()->RootRuleHandle();
        // The new rule was appended at the top level, so its handle is the last child of the root,
        // whatever lines the test added before.
        return root->GetChild(root->GetChildCount() - 1);
    }
    TRuleWithOperator *RuleOf(TLineRuleHandle *line) const
    {
        // The cast is unchecked: pass only lines whose rule has an operator, not a line that holds
        // a nested rule set.
        return static_cast<TRuleWithOperator *>(line->RuleSetLine()->GetRule());
    }
    // A left click in the middle of the word.
    void Click(TRuleWordLink *link)
    {
        // A fatal assertion in a helper leaves only the helper, so after a word without a
        // rectangle the test goes on and fails at its next check of the open editor or menu.
        ASSERT_FALSE(link->Rect().isEmpty());
        QWidget *viewport = Frame->RuleTreeList->viewport();
        const QPoint at = link->Rect().center();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        // sendEvent delivers synchronously, so whatever the press opens can be checked as soon as
        // Click returns. No release follows: the word has to react to the press itself.
        QApplication::sendEvent(viewport, &move);
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &press);
    }
    // The pop-up's corner lies at the word's left end, just below it (give or take its frame).
    bool UnderWord(const QWidget *popup, TRuleWordLink *link) const
    {
        // A pop-up is a window of its own and its position is in screen coordinates, so the word's
        // corner has to be converted from the viewport first.
        const QPoint word = Frame->RuleTreeList->viewport()->mapToGlobal(link->Rect().bottomLeft());
        const QPoint off = popup->pos() - word;
        return std::abs(off.x()) <= 3 && off.y() >= 0 && off.y() <= 4;
    }
    static QStringList Captions(const QMenu *menu)
    {
        // The captions keep the order of the menu, so comparing the list checks the order of the
        // items as well as their texts.
        QStringList captions;
        for (const QAction *action : menu->actions())
            captions << action->text();
        return captions;
    }
    // Gives the first action with exactly this text, or null when there is none. The callers
    // trigger the result directly, so a wrong caption ends in a crash rather than a failed check.
    static QAction *Item(const QMenu *menu, const QString &caption)
    {
        for (QAction *action : menu->actions())
            if (action->text() == caption)
                return action;
        return nullptr;
    }
};

// Each value word opens its editor right under the word; the pick is written into the rule and the
// pop-up closes.
TEST_F(TRuleFrame, ValueWordsOpenTheirEditorUnderTheWordAndWriteThePick)
{
    const double day = double(DateToDayNumber(QDate(2024, 5, 17)));
    // Start and Stored differ in every case, for example 5 and 12.5 or 7 and 2. A pick that wrote
    // nothing would therefore be noticed, and setting an editor's value is a real change that it
    // reports.
    struct Case {
        const char *Name;
        int Type;
        double Start;
        IRulePopUpEditor *Editor;
        std::function<void()> Pick;
        double Stored;
    };
    TFramePromoRules &f = *Frame;
    const std::vector<Case> cases = {
        {"ticket amount", 1, 5, f.CalcEditor, [&] { f.CalcEditor->setValue(12.5); }, 12.5},
        {"date", 13, day, f.DateEditor, [&] {
             // Selecting a date from code does not make the calendar emit clicked, so the signal
             // of a user's click is sent by hand.
             f.DateEditor->setSelectedDate(QDate(2024, 6, 1));
             emit f.DateEditor->clicked(QDate(2024, 6, 1));
         }, double(DateToDayNumber(QDate(2024, 6, 1)))},
        {"weekday", 15, 7, f.WeekDayEditor, [&] {
             // Rows count from 0 and days from 1 for Monday, so row 1 is Tuesday and must be
             // stored as 2.
             QListWidgetItem *tuesday = f.WeekDayEditor->item(1);
             f.WeekDayEditor->setCurrentItem(tuesday);
             emit f.WeekDayEditor->itemClicked(tuesday);
         }, 2},
        {"day of month", 16, 3, f.SpinEditor, [&] { f.SpinEditor->setValue(31); }, 31},
        {"day of year", 17, 3, f.SpinEditor, [&] { f.SpinEditor->setValue(366); }, 366},
        {"month", 18, 1, f.MonthEditor, [&] {
             // The same shift as for weekdays: row 11 is December, stored as month 12.
             QListWidgetItem *december = f.MonthEditor->item(11);
             f.MonthEditor->setCurrentItem(december);
             emit f.MonthEditor->itemClicked(december);
         }, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TLineRuleHandle *line = Line(c.Type, 0, otEqualTo, {c.Start});
        TRuleWordLink *value = line->GetLink(TRuleValue1WordLink::Class);
        Click(value);
        ASSERT_EQ(Frame->OpenEditor(), c.Editor);
        EXPECT_TRUE(UnderWord(Frame->PopUp, value));
        EXPECT_EQ(RuleOf(line)->GetValue(0), c.Start);   // loading the editor wrote nothing
        c.Pick();
        EXPECT_EQ(RuleOf(line)->GetValue(0), c.Stored);
        // The pick alone has to close the pop-up; nothing in the loop closes it before the next
        // line is added.
        EXPECT_EQ(Frame->OpenEditor(), nullptr);
        EXPECT_FALSE(Frame->PopUp->isVisible());
    }
}

// The spin edit takes the limits of the rule: days of a month 1 to 31, of a year 1 to 366.
TEST_F(TRuleFrame, DayNumberEditorsKeepToTheirRange)
{
    struct Case {
        int Type;
        const char *Typed;
        int Shown;
    };
    // Digits are checked as they are typed. For "32" the 3 is accepted and the 2 refused, as 32
    // exceeds 31, which leaves 3; for "367" the result is 36. "0" lies below the minimum, so the
    // rule keeps its starting 3.
    for (const Case &c : std::vector<Case>{{16, "32", 3}, {16, "0", 3}, {17, "366", 366}, {17, "367", 36}}) {
        SCOPED_TRACE(std::to_string(c.Type) + " " + c.Typed);
        TLineRuleHandle *line = Line(c.Type, 0, otEqualTo, {3});
        Click(line->GetLink(TRuleValue1WordLink::Class));
        ASSERT_EQ(Frame->OpenEditor(), Frame->SpinEditor);
        // With the old text selected, the first digit replaces the 3 instead of being added to it.
        Frame->SpinEditor->selectAll();
        QTest::keyClicks(Frame->SpinEditor, QString::fromLatin1(c.Typed));
        QTest::keyClick(Frame->SpinEditor, Qt::Key_Return);
        EXPECT_EQ(RuleOf(line)->GetValue(0), c.Shown);
        // A rejected entry may leave the pop-up open, so it is closed before the next round opens
        // its own.
        Frame->ClosePopUp();
    }
}

// The weekday list opens on the rule's day when it is one, else on Monday.
TEST_F(TRuleFrame, TheWeekdayListStartsOnTheRulesDayOrOnMonday)
{
    // Each pair is the stored day and the row expected to be selected: 7 is Sunday in row 6, while
    // 0 and 9 are no weekdays and fall back to row 0.
    for (auto [stored, row] : std::vector<std::pair<double, int>>{{7, 6}, {1, 0}, {0, 0}, {9, 0}}) {
        SCOPED_TRACE(stored);
        TLineRuleHandle *line = Line(15, 0, otEqualTo, {stored});
        Click(line->GetLink(TRuleValue1WordLink::Class));
        EXPECT_EQ(Frame->WeekDayEditor->currentRow(), row);
        // QLocale numbers the days from 1 for Monday, so the row plus one names the day in the
        // user's language.
        EXPECT_EQ(Frame->WeekDayEditor->item(row)->text(), QLocale().dayName(row + 1));
        Frame->ClosePopUp();
    }
}

// Four decimals of a day never fall out of the chosen minute.
TEST_F(TRuleFrame, APickedTimeKeepsItsMinute)
{
    TLineRuleHandle *line = Line(14, 0, otEqualTo, {0.5});
    // Every minute of the day is tried because one step of 0.0001 day is 8.64 seconds and plain
    // rounding can slip back. 00:10 is 0.00694 of a day; the nearest four-decimal value, 0.0069,
    // is 00:09:56, so a value such as 0.0070 (00:10:04) has to be stored.
    for (int minutes = 0; minutes < 24 * 60; minutes += 1) {
        Click(line->GetLink(TRuleValue1WordLink::Class));
        ASSERT_EQ(Frame->OpenEditor(), Frame->TimeEditor);
        const QTime chosen(minutes / 60, minutes % 60);
        Frame->TimeEditor->setTime(chosen);
        const double stored = RuleOf(line)->GetValue(0);
        const QTime back = QTime::fromMSecsSinceStartOfDay(int(std::llround(stored * 86'400'000.0)));
        ASSERT_EQ(QTime(back.hour(), back.minute()), chosen) << stored;
        // Rounding to four decimals again must give the identical number, which shows that no
        // further digits were stored to keep the minute.
        ASSERT_EQ(std::round(stored * 10'000) / 10'000, stored);
    }
    // 0.4271 of a day is 36901.44 seconds, or 10:15:01, so a four-decimal value just above a full
    // minute reads as that minute.
    EXPECT_EQ(QTime::fromMSecsSinceStartOfDay(int(std::llround(0.4271 * 86'400'000.0))).minute(), 15);
}

// Only a product-group rule has a yes/no word; the same kind of word on another rule opens nothing.
TEST_F(TRuleFrame, TheYesNoWordOpensOnlyOnGroupRules)
{
    TLineRuleHandle *group = Line(5, 12);
    TRuleWordLink *flag = group->GetLink(TRuleModifierBooleanValueWordLink::Class);
    // The click handler is called directly, so the word needs no drawn rectangle; Click would
    // insist on one.
    Frame->GetDataSource()->DoRuleValueLinkClick(flag, 0, 0);
    ASSERT_EQ(Frame->OpenEditor(), Frame->BooleanEditor);
    // Nothing here has set the modifier, so the check mark shows the value a new group rule starts
    // with.
    EXPECT_TRUE(Frame->BooleanEditor->isChecked());
    EXPECT_EQ(Frame->BooleanEditor->text(), "Yes");
    EXPECT_EQ(Frame->BooleanEditor->height(), 21);
    Frame->BooleanEditor->setChecked(false);
    // Clearing the box is the whole pick: it writes 0 as the first modifier and closes the pop-up
    // without a further confirmation.
    EXPECT_EQ(RuleOf(group)->GetModifier(0), 0.0);
    EXPECT_EQ(Frame->OpenEditor(), nullptr);

    TLineRuleHandle *amount = Line(1, 0, otEqualTo, {1});
    Frame->GetDataSource()->DoRuleValueLinkClick(amount->GetLink(TRuleModifierBooleanValueWordLink::Class), 0, 0);
    EXPECT_EQ(Frame->OpenEditor(), nullptr);
}

// The product, client and group choosers: a choice becomes the object value; a cancel, or a group
// key that is no number, leaves the rule as it was.
TEST_F(TRuleFrame, ChooserDialogsWriteOnlyAChoice)
{
    // -1 is none of the objects used below, so a chooser that was never called can't pass for one
    // that was given the current value.
    int askedPlu = -1, askedGroup = -1;
    struct Case {
        const char *Name;
        int Type;
        double Start;
        bool Choose;
        QString Answer;
        double Stored;
    };
    const std::vector<Case> cases = {
        {"product chosen", 2, 100, true, "250", 250},   {"product cancelled", 2, 100, false, "250", 100},
        {"client chosen", 8, 7, true, "42", 42},        {"client cancelled", 8, 7, false, "", 7},
        {"group chosen", 5, 12, true, "31", 31},        {"group cancelled", 5, 12, false, "31", 12},
        {"group key no number", 5, 12, true, "A1", 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The choosers are replaced in each round, since they refer to the case of that round. A
        // cancelled product choice still fills in 250, which shows that the returned flag decides
        // and not the PLU.
        Frame->Choosers.ChooseProduct = [&](int current, int &plu) {
            askedPlu = current;
            plu = c.Answer.toInt();
            return c.Choose;
        };
        // This chooser has no separate flag: it returns the client's number, and 0 stands for a
        // cancel.
        Frame->Choosers.ChooseClient = [&] { return c.Choose ? c.Answer.toInt() : 0; };
        // The key comes back as text, so even a confirmed choice can be unusable: "A1" is returned
        // with true and the rule must still keep group 12.
        Frame->Choosers.ChooseGroup = [&](int current, QString &key) {
            askedGroup = current;
            key = c.Answer;
            return c.Choose;
        };
        TLineRuleHandle *line = Line(c.Type, c.Start, otContains);
        Click(line->GetLink(TRuleObjectValueWordLink::Class));
        EXPECT_EQ(RuleOf(line)->GetObjectValue(), c.Stored);
        if (c.Type == 2) {
            // The chooser is given the rule's current product, so that its dialog can start there.
            EXPECT_EQ(askedPlu, 100);
        }
        if (c.Type == 5) {
            EXPECT_EQ(askedGroup, 12);
        }
    }
}

// Voucher and client types are pick lists focused on the current value; one click on a row picks
// it and closes the pop-up.
TEST_F(TRuleFrame, PickListsChooseOnASingleClick)
{
    QTemporaryDir dir;
    CreateVoucherTypesTable(dir.path());
    auto vouchers = std::make_unique<TDmPromoVoucherData>(dir.path(), nullptr);
    for (auto [id, name] : std::vector<std::pair<int, const char *>>{{1, "Breakfast"}, {2, "Lunch"}, {3, "Gift"}})
        vouchers->Rows().Add(std::unique_ptr<TqObject>(NamedRow(id, name)));
    // The frame takes over the voucher data, whereas the client groups below are passed by address
    // and stay a local of this test.
    Frame->UseVoucherData(std::move(vouchers));
    TqDBObjectList clientGroups(ItemClassOf<TPromoVoucherType>());
    for (auto [id, name] : std::vector<std::pair<int, const char *>>{{4, "Staff"}, {9, "Members"}})
        clientGroups.Add(std::unique_ptr<TqObject>(NamedRow(id, name)));
    Frame->UseClientGroups(&clientGroups);

    struct Case {
        int Type;
        double Start;
        int StartRow;   // -1: nothing focused
        int ClickRow;
        double Stored;
    };
    // In the first case no voucher type has ID 8, so no row is focused and a click on row 0 stores
    // ID 1. In the second, ID 2 sits in row 1 and a click on row 2 stores 3. Type 19 reads the
    // client groups instead.
    for (const Case &c : std::vector<Case>{{11, 8, -1, 0, 1}, {11, 2, 1, 2, 3}, {19, 9, 1, 0, 4}}) {
        SCOPED_TRACE(c.Type);
        TLineRuleHandle *line = Line(c.Type, c.Start, otContains);
        TRuleWordLink *object = line->GetLink(TRuleObjectValueWordLink::Class);
        Click(object);
        ASSERT_EQ(Frame->OpenEditor(), Frame->GridEditor);
        EXPECT_TRUE(UnderWord(Frame->PopUp, object));
        TSelectorTableView *view = Frame->GridEditor->ActiveView();
        ASSERT_EQ(view, c.Type == 11 ? Frame->VoucherTypeView() : Frame->ClientTypeView());
        EXPECT_EQ(Frame->GridEditor->width(), view->GetFullWidth() + 4);
        const QModelIndex current = view->currentIndex();
        // An invalid index has no usable row, so "nothing focused" is turned into -1 explicitly.
        EXPECT_EQ(current.isValid() ? current.row() : -1, c.StartRow);
        const QModelIndex target = view->model()->index(c.ClickRow, 1);
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // table view around it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(target).center());
        EXPECT_EQ(RuleOf(line)->GetObjectValue(), c.Stored);
        EXPECT_EQ(Frame->OpenEditor(), nullptr);
    }
    Frame.reset();   // the views let go of the client groups before they go
}

// The operator, modifier and logical-operator words open their menus under the word; a choice
// changes the rule and rebuilds the sentence.
TEST_F(TRuleFrame, MenusUnderWordsChangeTheRule)
{
    Line(1, 0, otEqualTo, {10});
    TLineRuleHandle *history = Line(21, 5, otEqualTo, {2});
    // Fetched only after the second call of Line, because that call gives the set to the frame
    // again.
    TLineRuleHandle *first = Frame->GetDataSource()->RootRuleHandle()->GetChild(0);

    TRuleWordLink *op = first->GetLink(TRuleOperatorNormalTextLink::Class);
    Click(op);
    ASSERT_TRUE(Frame->RuleOperatorPopup->isVisible());
    EXPECT_TRUE(UnderWord(Frame->RuleOperatorPopup, op));
    EXPECT_TRUE(Captions(Frame->RuleOperatorPopup).contains("is between %V1 and %V2"));
    Item(Frame->RuleOperatorPopup, "is between %V1 and %V2")->trigger();
    // Triggering an action from code does not close its menu as a click would, so the menu is
    // hidden by hand before the next word is clicked.
    Frame->RuleOperatorPopup->hide();
    EXPECT_EQ(RuleOf(first)->GetOperator()->OperatorType(), otBetween);

    TRuleWordLink *logic = history->GetLink(TLogicalOperatorWordLink::Class);
    Click(logic);
    ASSERT_TRUE(Frame->LogicalOperatorsPopup->isVisible());
    EXPECT_EQ(Captions(Frame->LogicalOperatorsPopup), QStringList({"or", "and"}));
    Item(Frame->LogicalOperatorsPopup, "or")->trigger();
    Frame->LogicalOperatorsPopup->hide();
    EXPECT_EQ(history->RuleSetLine()->GetLogicalOperator()->OperatorType(), otOr);

    // The choices above changed the sentences, so they are painted again before the next word's
    // rectangle is used.
    Frame->grab();
    TRuleWordLink *modifier = history->GetLink(TRuleModifierNormalTextLink::Class);
    Click(modifier);
    ASSERT_TRUE(Frame->RuleModifierPopup->isVisible());
    EXPECT_EQ(Captions(Frame->RuleModifierPopup), QStringList({"minutes", "hours", "days", "weeks", "months", "years"}));
    Item(Frame->RuleModifierPopup, "weeks")->trigger();
    Frame->RuleModifierPopup->hide();
    // The time unit exists only in the history rule, hence the second cast; it holds because the
    // line was created with type 21.
    EXPECT_EQ(static_cast<TClientHistoryRule *>(RuleOf(history))->GetTimeRangeModifier()->OperatorType(),
              otTimeRangeModifierWeeks);

    // The history rule's count and time units take 1 to 999.
    Frame->grab();
    Click(history->GetLink(TRuleValue1WordLink::Class));
    ASSERT_EQ(Frame->OpenEditor(), Frame->SpinEditor);
    EXPECT_EQ(Frame->SpinEditor->maximum(), 999);
    EXPECT_EQ(Frame->SpinEditor->minimum(), 1);
}

// Rules come and go through the buttons and the list's context menu; the type menu is filled once.
TEST_F(TRuleFrame, AddingDeletingAndClearingRules)
{
    Line(1, 0, otEqualTo, {10});
    TRuleSet *set = Frame->GetRuleSet();
    // popup() shows the menu and returns at once, while exec() would block the test until a choice
    // is made.
    Frame->RuleTypesPopUp->popup(QPoint(0, 0));
    const QStringList types = Captions(Frame->RuleTypesPopUp);
    EXPECT_EQ(types.size(), Engine->RuleTypes().Count());
    Frame->RuleTypesPopUp->hide();
    // Renaming a type after the menu was first shown proves the single fill: the second opening
    // must still list the old name, by which the item is then found.
    Engine->RuleTypes().GetByTypeId(13)->SetName(QStringLiteral("renamed"));
    Frame->RuleTypesPopUp->popup(QPoint(0, 0));
    EXPECT_EQ(Captions(Frame->RuleTypesPopUp), types);
    Item(Frame->RuleTypesPopUp, "the ticket date %O")->trigger();
    Frame->RuleTypesPopUp->hide();
    ASSERT_EQ(set->GetRuleCount(), 2);
    EXPECT_EQ(set->GetLine(1)->GetRule()->GetRuleType()->GetTypeId(), 13);
    // The new line has to be focused, since the delete button clicked next acts on the focused
    // line and must remove type 13, not type 1.
    EXPECT_EQ(Frame->GetDataSource()->FocusedHandle()->RuleSetLine(), set->GetLine(1));

    Frame->DeleteRuleButton->click();
    ASSERT_EQ(set->GetRuleCount(), 1);
    EXPECT_EQ(set->GetLine(0)->GetRule()->GetRuleType()->GetTypeId(), 1);

    // The context menu of the list in edit mode.
    EXPECT_EQ(Frame->RuleTreeList->contextMenuPolicy(), Qt::CustomContextMenu);
    // The focus is set explicitly, so the menu action's result does not depend on where the
    // deletion before it left the focus.
    Frame->GetDataSource()->SetFocus(Frame->GetDataSource()->RootRuleHandle()->GetChild(0));
    Frame->DeleteRule1->trigger();
    EXPECT_EQ(set->GetRuleCount(), 0);

    Line(2, 100, otContains);
    Line(5, 12, otContains);
    Frame->ClearButton->click();
    EXPECT_EQ(set->GetRuleCount(), 0);
    EXPECT_EQ(Frame->GetDataSource()->rowCount(), 0);
}

// An invalid set keeps the editor open with the innermost failing line focused.
TEST_F(TRuleFrame, CanCloseFocusesTheInnermostInvalidLine)
{
    Line(1, 0, otEqualTo, {10});
    EXPECT_TRUE(Frame->GetCanClose());
    TRuleSetRule *nested = NewNested();
    AddLine(nested->GetRuleSet(), otAnd, NewRule(1, 0, otEqualTo, {1}));
    // A product rule with object 0 names no product, which makes this line invalid while the line
    // before it in the nested set is valid.
    TRuleSetLine *bad = AddLine(nested->GetRuleSet(), otOr, NewRule(2, 0, otContains));   // no product
    AddLine(Set, otAnd, nested);
    Frame->SetRuleSet(Set);
    // With everything collapsed, the check itself has to open the branch; otherwise the focused
    // line would be hidden from the user.
    Frame->RuleTreeList->collapseAll();
    EXPECT_FALSE(Frame->GetCanClose());
    TLineRuleHandle *focused = Frame->GetDataSource()->FocusedHandle();
    ASSERT_NE(focused, nullptr);
    // The nested rule's own line is invalid too, as it contains the bad one, so this tells the
    // innermost line from its container.
    EXPECT_EQ(focused->RuleSetLine(), bad);
    EXPECT_TRUE(Frame->RuleTreeList->isExpanded(Frame->GetDataSource()->IndexOfHandle(focused).parent()));
}

// Out of edit mode the buttons are hidden and neither the words nor the context menu answer; a
// new set is made in the engine when none is given.
TEST_F(TRuleFrame, EditModeOnAndOff)
{
    TLineRuleHandle *line = Line(16, 0, otEqualTo, {3});
    EXPECT_TRUE(Frame->ControlPanel->isVisible());
    Frame->SetEditMode(false);
    EXPECT_FALSE(Frame->ControlPanel->isVisible());
    EXPECT_EQ(Frame->RuleTreeList->contextMenuPolicy(), Qt::NoContextMenu);
    Click(line->GetLink(TRuleValue1WordLink::Class));
    EXPECT_EQ(Frame->OpenEditor(), nullptr);
    // The action can be triggered from code even with its button hidden, so it has to respect the
    // edit mode itself.
    Frame->ActionAddRule->trigger();
    EXPECT_FALSE(Frame->RuleTypesPopUp->isVisible());
    Frame->SetEditMode(true);
    Click(line->GetLink(TRuleValue1WordLink::Class));
    EXPECT_EQ(Frame->OpenEditor(), Frame->SpinEditor);

    TFramePromoRules fresh;
    fresh.Edit(nullptr, Engine.get());
    ASSERT_NE(fresh.GetRuleSet(), nullptr);
    EXPECT_TRUE(fresh.GetRuleSet()->GetNew());
    // The set must be registered in the engine as well as held by the frame; looking it up by its
    // ID has to give the same object.
    EXPECT_EQ(Engine->RuleSets().FindRuleSet(fresh.GetRuleSet()->Id), fresh.GetRuleSet());
    EXPECT_TRUE(fresh.EditMode());
}
