/*
 * Drives the promotion dialog and the detail editors through their widgets and handlers, and
 * checks what they accept, show and store. The fixture loads the rule tables, builds the stations
 * and opens the validity table; its helpers give each dialog or editor the same rule engine and
 * module. Calls follow one order: SetReference names the object to edit, BeforeEdit fills the
 * controls, the test changes widgets, CanCloseOnOk decides, and OnOkButton writes back. Cases in a
 * loop get a fresh dialog or editor but share the tables, so what one case stores is there for the
 * next.
 */
#include "core/FrameCheckTree.h"
#include "core/PosList.h"
#include "foundation/DayNumber.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/qroTreeListEx.h"
#include "promotions/editors/AmountPromoEditors.h"
#include "promotions/editors/FramePromoRules.h"
#include "promotions/editors/SetPromoEditors.h"
#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoList.h"
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/tests/RuleTablesFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Stations 1, 2, 3 and 5 in two business units.
void BuildStations(TPosList &list)
{
    list.CreateBusiness(1, "Shop");
    list.CreateBusiness(2, "Bistro");
    // The gap at 4 keeps station number and list position apart: station 5 is the fourth one
    // created, yet its validity bit is 4, the station number minus 1.
    list.CreatePos({1, 2, 3, 5});
    for (int id : {1, 2, 3, 5}) {
        list.Find(id)->Name = QStringLiteral("Till %1").arg(id);
        // The condition groups as (id == 1 || id == 5) ? 1 : 2, so stations 1 and 5 go to business
        // 1 and stations 2 and 3 to business 2.
        list.Find(id)->BusinessID = id == 1 || id == 5 ? 1 : 2;
    }
}

} // namespace

// The rule tables of the fixture (set 1 with three lines), four stations and PROMOVALID.DBF.
struct TPromoEditors : TRuleTables {
    // Dialog passes the addresses of this list and of Validity, so both must outlive the dialogs.
    // Dialogs are locals of a test body and go before the fixture does.
    TPosList Stations;
    TPromoValidity Validity;

    void SetUp() override
    {
        // The base comes first because Dir, the engine and the module used below belong to it.
        TRuleTables::SetUp();
        Load();
        BuildStations(Stations);
        CreatePromoValidTable(Dir.path());
        // Eight bits a record. The station test builds its sets as TQBits(8) too and compares them
        // as hexadecimal text, so the two widths have to stay equal.
        Validity.SetSize(8);
        Validity.Setup(1, Dir.path());
    }
    // Runs before the fixture's destructor, so the table is closed while the fixture's other
    // members still exist.
    void TearDown() override { Validity.CloseTable(); }

    // The editor gets plain pointers to the engine and module; the fixture keeps owning them.
    // UseRules comes before the caller's SetReference and BeforeEdit.
    template <class E>
    std::unique_ptr<E> Editor()
    {
        auto editor = std::make_unique<E>();
        editor->UseRules(Engine.get(), Module.get());
        return editor;
    }
    // A null manager stands for a user who is not bound to a region. The bit set is only pointed
    // to, so the caller has to keep it alive as long as the dialog.
    std::unique_ptr<TPromotionDlg> Dialog(const TQBits *manager = nullptr)
    {
        TPromotionDlgStations stations{&Stations, &Validity, manager, true};
        auto dialog = std::make_unique<TPromotionDlg>(nullptr, stations);
        dialog->UseRules(Engine.get(), Module.get());
        return dialog;
    }
    // Replaces the ticks instead of adding to them: the frame is emptied first, then station n
    // sets bit n - 1, so {2} sets bit 1. An empty list leaves no station ticked.
    static void Tick(TPromotionDlg &dialog, std::initializer_list<int> stations)
    {
        dialog.FramePosValidity1->Reset(false);
        TQBits &bits = dialog.FramePosValidity1->GetBits();
        for (int station : stations)
            bits.SetBit(station - 1, true);
    }
    // Gives -1 for a missing set, so that a failed check tells "no set" from a set without lines.
    static int Lines(const TRuleSet *set) { return set ? set->GetRuleCount() : -1; }
};

// OK is refused, on the "General" tab with the control to mend focused, for an empty name, a
// last day before the first and no station; one day is a period.
TEST_F(TPromoEditors, PromotionDialogRefusesIncompleteInput)
{
    const QDate day(2024, 6, 10);
    struct Case {
        const char *Name;
        QString Text;
        QDate Until;
        // An initializer_list only refers to its elements. Here they live as long as the array,
        // because the array is brace-initialised with them; a Case copied to somewhere that
        // outlives the array would be left without them.
        std::initializer_list<int> Ticked;
        const char *Focus;   // null: accepted
    } cases[] = {
        {"one day", QStringLiteral("Lunch"), day, {2}, nullptr},
        {"blank name", QStringLiteral("   "), day, {2}, "NameEdit"},
        {"ends the day before", QStringLiteral("Lunch"), day.addDays(-1), {2}, "FromDatePicker"},
        {"no station", QStringLiteral("Lunch"), day.addDays(3), {}, "FramePosValidity1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto dialog = Dialog();
        // A null reference means a new promotion; the station test below passes an existing one to
        // change it.
        dialog->SetReference(nullptr);
        dialog->BeforeEdit();
        dialog->show();
        // Starting on the rules tab makes the later check mean something: the general tab can only
        // be current if the refusal switched to it.
        dialog->PageControl1->setCurrentWidget(dialog->RulesTabSheet);
        dialog->NameEdit->setText(c.Text);
        dialog->FromDatePicker->setDate(day);
        // The first day is June 10 in each case. A last day of June 10 gives a one-day period,
        // June 9 is refused, and June 13 leaves the missing station as the only reason to refuse.
        dialog->UntilDatePicker->setDate(c.Until);
        Tick(*dialog, c.Ticked);
        const bool accepted = dialog->CanCloseOnOk();
        EXPECT_EQ(accepted, c.Focus == nullptr);
        if (c.Focus) {
            EXPECT_EQ(dialog->PageControl1->currentWidget(), dialog->GeneralTabSheet);
            QWidget *focus = dialog->focusWidget();
            bool inside = false;
            // The focus may sit in a child of the named control, such as an item inside the
            // station frame, so the parents are searched as well. Without a focused widget the
            // loop does not run and the check fails with "none".
            for (QWidget *w = focus; w; w = w->parentWidget())
                inside = inside || w->objectName() == QLatin1String(c.Focus);
            EXPECT_TRUE(inside) << (focus ? focus->objectName().toStdString() : "none");
        }
    }
}

// A promotion is filled from the dialog; a regional manager's new promotion runs on exactly the
// manager's stations, a changed one keeps the stations of other regions.
TEST_F(TPromoEditors, PromotionStationsOfUsersAndManagers)
{
    TQBits stored(8);
    stored.Reset(0);
    stored.SetBit(1, true);   // station 2, another region
    stored.SetBit(2, true);   // station 3
    // Record 4 is the ID given to the promotion below. Its PosValid is not set there, so a changed
    // promotion can only get stations 2 and 3 from this record.
    Validity.SetRecordBits(4, stored);
    TQBits manager(8);
    manager.Reset(0);
    manager.SetBit(0, true);   // stations 1 and 5
    manager.SetBit(4, true);
    // Builds the expected text with the same bit set class, so the cases can name stations and
    // need not know the order of the hexadecimal digits.
    const auto expected = [](std::initializer_list<int> stations) {
        TQBits bits(8);
        bits.Reset(0);
        for (int station : stations)
            bits.SetBit(station - 1, true);
        return bits.GetAsHexString();
    };
    // Station 3 is ticked for new promotions only. The user's new one keeps it, while the
    // manager's ends with 1 and 5 and the tick is dropped. For the changed one the stored 2 and 3
    // lie outside the manager's region, so the result joins them with 1 and 5.
    struct Case {
        const char *Name;
        bool Changed;
        const TQBits *Manager;
        QString PosValid;
    } cases[] = {
        {"new, user", false, nullptr, expected({3})},
        {"new, manager", false, &manager, expected({1, 5})},
        {"changed, user", true, nullptr, expected({2, 3})},
        {"changed, manager", true, &manager, expected({1, 2, 3, 5})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TPromo promo;
        promo.ID = 4;
        promo.Name = QStringLiteral("Old");
        promo.FromDate = promo.ToDate = double(DateToDayNumber(QDate(2024, 1, 1)));
        auto dialog = Dialog(c.Manager);
        dialog->SetReference(c.Changed ? &promo : nullptr);
        dialog->BeforeEdit();
        // For a changed promotion the ticks stay as BeforeEdit loaded them; ticking here would
        // hide whether the stored stations were read.
        if (!c.Changed)
            Tick(*dialog, {3});
        // The blanks around the name are there to be trimmed: the result below has to be "Brunch".
        dialog->NameEdit->setText(QStringLiteral("  Brunch "));
        dialog->TextMemo->setPlainText(QStringLiteral("Brunch -10%"));
        dialog->FromDatePicker->setDate(QDate(2024, 1, 1));
        dialog->UntilDatePicker->setDate(QDate(2024, 2, 1));
        ASSERT_TRUE(dialog->CanCloseOnOk());
        dialog->OnOkButton();
        // An empty promotion receives the values, so what is checked below comes from the controls
        // and not from the "Old" promotion.
        TPromo result;
        dialog->GetControlsEx(result);
        EXPECT_EQ(result.Name, QStringLiteral("Brunch"));
        EXPECT_EQ(result.Description, QStringLiteral("Brunch -10%"));
        EXPECT_EQ(result.ToDate, double(DateToDayNumber(QDate(2024, 2, 1))));
        EXPECT_EQ(result.PosValid, c.PosValid);
        EXPECT_EQ(result.RuleSetId, 0);   // no rules added: no rule set
    }
}

// OK writes changed rules; clearing every rule leaves rule set 0 and no rows. Cancel and "Reset"
// leave the tables and the engine's set as they were.
TEST_F(TPromoEditors, RulesAreWrittenOnlyOnOk)
{
    const auto before = Snapshot();
    // The order counts: "ok" removes rule set 1 from the engine and the tables, while "cancel" and
    // "reset" need it with its three lines. A case that stores must stay last.
    struct Case {
        const char *Name;
        std::function<void(TFormPromoDetailEditor &)> Close;
        bool Stored;
    } cases[] = {
        {"cancel", [](TFormPromoDetailEditor &e) { e.OnCancelButton(); }, false},
        {"reset", [](TFormPromoDetailEditor &e) { e.ResetRules(); }, false},
        {"ok", [](TFormPromoDetailEditor &e) { e.OnOkButton(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TVoucherPromoDetail detail;
        detail.FRuleSetId = 1;
        detail.FPriority = 2.5;
        auto editor = Editor<TFormVoucherPromoEditor>();
        editor->SetReference(&detail);
        editor->BeforeEdit();
        EXPECT_EQ(editor->PriorityEditor->value(), 2.5);
        // The pointers are compared, so the frame has to show the engine's own set before the
        // first change.
        ASSERT_EQ(editor->FramePromoRules1->GetRuleSet(), Set(1));
        // Clearing must not reach the engine's set yet: after cancel and reset the set still
        // counts three lines.
        editor->FramePromoRules1->GetDataSource()->ClearRules();
        editor->FramePromoRules1->OnePerConditionCheckBox->setChecked(true);
        c.Close(*editor);
        if (c.Stored) {
            // An emptied rule set is not stored as an empty one. The detail falls back to number
            // 0, the engine forgets set 1, and its row is gone from the set table.
            EXPECT_EQ(detail.FRuleSetId, 0);
            EXPECT_TRUE(detail.FOnePerCondition);
            EXPECT_EQ(Set(1), nullptr);
            EXPECT_TRUE(WithId(Read(SetFile), 1).isEmpty());
            EXPECT_TRUE(Read(LinesFile).size() < 6);
        } else {
            EXPECT_EQ(detail.FRuleSetId, 1);
            EXPECT_FALSE(detail.FOnePerCondition);
            EXPECT_EQ(Snapshot(), before);
            EXPECT_EQ(Lines(Set(1)), 3);
            if (std::string(c.Name) == "reset") {
                // The editor stays open after a reset, and its frame has to show the engine's set
                // again in place of the cleared one.
                EXPECT_EQ(editor->FramePromoRules1->GetRuleSet(), Set(1));
            }
        }
    }
}

// The total amount discount: percentages of the amount or amounts, the amount in hundredths.
TEST_F(TPromoEditors, AmountDiscountEditor)
{
    struct Case {
        const char *Name;
        double Amount;
        bool AmountMode;
        double Discount;
        bool Accepted;
        QString Shown;        // the level-1 discount cell
        double DiscountAmount;
        // The key is the amount in hundredths after rounding to two decimals: 12.346 becomes 12.35
        // and so 1235, and 5 % of 12.35 is 0.6175, shown as 0.62.
        int Key;
    } cases[] = {
        {"percentage", 150.00, false, 10, true, QStringLiteral("10.00 %"), 15.00, 15000},
        {"amount", 150.00, true, 10, true, QStringLiteral("10.00"), 10.00, 15000},
        {"rounded amount", 12.346, false, 5, true, QStringLiteral("5.00 %"), 0.62, 1235},
        {"amount 0", 0, false, 10, false, QStringLiteral("10.00 %"), 0, 0},
        {"no discount", 20, false, 0, false, QStringLiteral(" "), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TAmountDiscount detail;
        auto editor = Editor<TAmountDiscountEditor>();
        editor->SetReference(&detail);
        editor->BeforeEdit();
        editor->AmountEdit->setValue(c.Amount);
        // The box decides how the same number is read: 10 on an amount of 150.00 is a discount of
        // 15.00 as a percentage and of 10.00 as an amount.
        editor->CheckBoxDiscountAmount->setChecked(c.AmountMode);
        editor->ValuesGrid->item(0, TAmountDiscountEditor::DiscountColumn)->setData(Qt::EditRole, c.Discount);
        QTableWidget &grid = *editor->ValuesGrid;
        const QModelIndex cell = grid.model()->index(0, TAmountDiscountEditor::DiscountColumn);
        // The cell holds the bare number. Decimals, the percent sign and the blank for 0 come from
        // the column's delegate, so the text has to be asked from there.
        EXPECT_EQ(static_cast<QStyledItemDelegate *>(grid.itemDelegateForColumn(1))->displayText(cell.data(), QLocale()), c.Shown);
        EXPECT_DOUBLE_EQ(grid.item(0, TAmountDiscountEditor::AmountColumn)->data(Qt::EditRole).toDouble(), c.DiscountAmount);
        ASSERT_EQ(editor->CanCloseOnOk(), c.Accepted);
        if (!c.Accepted)
            continue;
        editor->OnOkButton();
        EXPECT_EQ(detail.FKey, c.Key);
        EXPECT_EQ(detail.FUseSpecialPrice, c.AmountMode);
        // The value field takes the number in both modes, percentage or amount; FUseSpecialPrice
        // is what tells them apart.
        EXPECT_EQ(detail.FValue[0], Money::FromDouble(c.Discount));
        // A second editor on the stored detail proves the way back from the key: 1235 is shown as
        // 12.35, not as the 12.346 once entered.
        auto again = Editor<TAmountDiscountEditor>();
        again->SetReference(&detail);
        again->BeforeEdit();
        EXPECT_DOUBLE_EQ(again->AmountEdit->value(), c.Key / 100.0);
    }
    // The discount cell accepts at most 100, also in amount mode.
    auto editor = Editor<TAmountDiscountEditor>();
    editor->CheckBoxDiscountAmount->setChecked(true);
    QWidget *cellEditor = editor->ValuesGrid->itemDelegateForColumn(1)->createEditor(editor.get(), {}, {});
    EXPECT_EQ(static_cast<QDoubleSpinBox *>(cellEditor)->maximum(), 100);
    // Deleting a child widget takes it out of its parent, so the editor does not delete it a
    // second time.
    delete cellEditor;
}

// The voucher promotion needs a voucher type; a chosen one is stored.
TEST_F(TPromoEditors, VoucherEditorNeedsAType)
{
    for (bool choose : {false, true}) {
        SCOPED_TRACE(choose);
        TVoucherPromoDetail detail;
        auto editor = Editor<TFormVoucherPromoEditor>();
        // Stands in for the selection window. It fills in the ID and name even when it returns
        // false, so the refusal shows that the return value decides and not the ID left behind.
        editor->SelectVoucherType = [&](int &id, QString &name) {
            id = 3;
            name = QStringLiteral("Breakfast");
            return choose;
        };
        editor->SetReference(&detail);
        editor->BeforeEdit();
        editor->ChooseVoucherType();
        ASSERT_EQ(editor->CanCloseOnOk(), choose);
        if (!choose)
            continue;
        EXPECT_EQ(editor->VoucherTypeButtonEdit->text(), QStringLiteral("Breakfast"));
        editor->OnOkButton();
        EXPECT_EQ(detail.FKey, 3);
    }
}

// The amount set needs a product and a level with both an amount and a discount.
TEST_F(TPromoEditors, AmountSetEditorRefusals)
{
    struct Case {
        const char *Name;
        int Product;
        double Amount, Discount;
        bool Accepted;
    } cases[] = {
        {"no product", 0, 10, 1, false},
        {"no discount", 7, 10, 0, false},
        {"no amount", 7, 0, 1, false},
        {"complete", 7, 10, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TAmountSet detail;
        auto editor = Editor<TAmountSetPromoEditor>();
        // Product 0 stands for a selection that was given up: the callback then returns false and
        // no product is set.
        editor->SeekProduct = [&](int, int &plu) {
            plu = c.Product;
            return c.Product != 0;
        };
        editor->SetReference(&detail);
        editor->BeforeEdit();
        editor->ChooseProduct();
        // An unknown product shows no name.
        EXPECT_TRUE(editor->ProdNameEdit->text().isEmpty());
        // Row 2 is level 3. Using it shows that a level other than the first is enough, and the
        // values must come back at index 2 of FValue and FDiscount.
        editor->cxAmountSetView->item(2, TAmountSetPromoEditor::AmountIncColumn)->setData(Qt::EditRole, c.Amount);
        editor->cxAmountSetView->item(2, TAmountSetPromoEditor::DiscountColumn)->setData(Qt::EditRole, c.Discount);
        ASSERT_EQ(editor->CanCloseOnOk(), c.Accepted);
        if (!c.Accepted)
            continue;
        editor->OnOkButton();
        EXPECT_EQ(detail.FKey, 7);
        EXPECT_EQ(detail.FValue[2], Money::FromInt(10));
        EXPECT_EQ(detail.FDiscount[2], Money::FromInt(1));
    }
}

// What is typed fits the fields: the amount threshold its 32-bit key in hundredths, the name,
// ticket text and set description the widths of the tables; a longer text from elsewhere is
// refused before anything is written.
TEST_F(TPromoEditors, EditsHoldNoMoreThanTheFieldsStore)
{
    auto amount = Editor<TAmountDiscountEditor>();
    TAmountDiscount threshold;
    amount->SetReference(&threshold);
    amount->BeforeEdit();
    // The edit cuts this to 21474836.47, since 2147483647 hundredths is the largest signed 32-bit
    // key. Anything above would overflow when converted.
    amount->AmountEdit->setValue(30000000.00);
    EXPECT_DOUBLE_EQ(amount->AmountEdit->value(), 21474836.47);
    // Without a discount the editor would refuse, and the key could not be checked.
    amount->ValuesGrid->item(0, TAmountDiscountEditor::DiscountColumn)->setData(Qt::EditRole, 10);
    ASSERT_TRUE(amount->CanCloseOnOk());
    amount->OnOkButton();
    EXPECT_EQ(threshold.FKey, 2147483647);

    CreatePromoTables(Dir.path());
    // Declared before the dialog and the set editor, which get its address, so it is destroyed
    // after them.
    TPromoList list(TPromoListSetup{Dir.path(), KeyGen.get(), nullptr, nullptr, 0});
    auto dialog = Dialog();
    dialog->SetPromoViewForm(&list, nullptr);
    dialog->SetReference(nullptr);
    dialog->BeforeEdit();
    EXPECT_EQ(dialog->NameEdit->maxLength(), 60);
    dialog->TextMemo->insertPlainText(QString(50, QLatin1Char('a')));
    // The first 50 characters fit; 20 more would pass the limit, and none of them may remain in
    // the text.
    dialog->TextMemo->insertPlainText(QString(20, QLatin1Char('b')));
    EXPECT_EQ(dialog->TextMemo->toPlainText(), QString(50, QLatin1Char('a')));
    auto set = Editor<TQtySetPromoEditor>();
    TQtySet qtySet;
    set->SetPromoViewForm(&list, nullptr);
    set->SetReference(&qtySet);
    set->BeforeEdit();
    EXPECT_EQ(set->DescriptionEdit->maxLength(), 60);

    auto promo = std::make_unique<TPromo>();
    // One character more than the column holds, set on the object directly and so past the limit
    // of the edit.
    promo->Name = QString(61, QLatin1Char('n'));
    promo->ToDate = 46000;
    try {
        list.Save(std::move(promo));
        ADD_FAILURE() << "no error";
    } catch (const EPromoRuleTableError &error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not save rtPromo.DBF. Reason: NAME holds at most 60 characters"))) << error.what();
    }
    EXPECT_EQ(list.Count(), 0);
    // A second list reads the folder anew, which shows that the refused promotion left no row,
    // besides being absent from the first list.
    EXPECT_EQ(TPromoList(TPromoListSetup{Dir.path(), KeyGen.get(), nullptr, nullptr, 0}).Count(), 0);
}
