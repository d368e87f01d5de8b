/*
 * Exercises the promotion editors for special prices, product discounts and group discounts, plus
 * the fog that dims a window behind a question. In the product tests, promotion details go into an
 * exchange record, the record goes to an editor through SetReference, and BeforeEdit fills the
 * editor's widgets. CanCloseOnOk then validates, and OnOkButton writes the record back into the
 * details. The fixture replaces message boxes with a hook, so each test scripts its answers
 * beforehand and checks afterwards what was asked. Pickers are replaced in the same way, by
 * callbacks that must be set before BeforeEdit, because a new detail opens its picker there.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "promotions/editors/FramePromoRules.h"
#include "promotions/editors/PromoGridCells.h"
#include "promotions/editors/ProductPromoEditors.h"
#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoList.h"
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/tests/PromoProductsFixture.h"
#include "promotions/tests/RuleTablesFixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

Money P(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// Fills the levels from level 1 upwards. The value-initialised array leaves the rest at zero, so
// Levels({"10"}) means 10 at level 1 and 0 above it. The list must not hold more values than there
// are levels.
TPriceLevelValues Levels(std::initializer_list<const char *> values)
{
    TPriceLevelValues levels{};
    std::size_t n = 0;
    for (const char *value : values)
        levels[n++] = P(value);
    return levels;
}

} // namespace

// The rule tables of the fixture (set 1 with three lines, set 3 with one) and the products of
// MakePromoProducts.
struct TProductPromoEditors : TRuleTables {
    TDravikData Data;
    // Texts of every box except the question about editing several products' rules; that one is
    // only counted, in Asked.
    QStringList Boxes;
    int Asked = 0;
    // Cancel by default, so a test that never sets it declines the rule question.
    int RuleAnswer = MessageBoxes::CancelButton;
    QList<int> Answers;   // of the warning boxes, in turn

    // Data is registered first, then the products are made, then the hook is set. TearDown undoes
    // these three in the opposite order.
    void SetUp() override
    {
        TRuleTables::SetUp();
        Load();
        SetDravikData(&Data);
        MakePromoProducts(Dir.path(), Data);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            // The rule question is recognised by its kind and opening words, so changing that text
            // in the editor would send it to Boxes and leave Asked at 0.
            if (kind == MessageBoxes::bkConfirm && text.startsWith(QStringLiteral("You are trying"))) {
                ++Asked;
                return RuleAnswer;
            }
            Boxes << text;
            // Only warnings use up Answers, one for each box. When the list is empty a warning
            // gets Cancel, like any other box.
            if (kind == MessageBoxes::bkWarning && !Answers.isEmpty())
                return Answers.takeFirst();
            // The lambda's return type is deduced, so all its return statements must agree on int.
            return int(MessageBoxes::CancelButton);
        });
    }
    void TearDown() override
    {
        // The hook captures this, so it must be gone before the fixture is destroyed.
        MessageBoxes::SetHook({});
        DestroyPromoProducts();
        // The registered pointer refers to a member of the fixture and would dangle if it stayed
        // set.
        SetDravikData(nullptr);
    }

    static TProductInfo *Product(int plu) { return ProductsList()->SeekProduct(plu); }

    template <class D = TSpecialPrice>
    std::unique_ptr<D> Detail(int plu, std::initializer_list<const char *> values, int ruleSet = 0)
    {
        auto detail = std::make_unique<D>();
        detail->SetKey(plu);
        detail->FValue = Levels(values);
        detail->FRuleSetId = ruleSet;
        return detail;
    }
    template <class E>
    std::unique_ptr<E> Editor()
    {
        auto editor = std::make_unique<E>();
        editor->UseRules(Engine.get(), Module.get());
        return editor;
    }
    template <class E>
    static void Type(E &editor, int row, int column, const char *value)
    {
        editor.GetDataController()->item(row, column)->setData(Qt::EditRole, P(value).ToDouble());
    }
    template <class E>
    static QString Shown(E &editor, int row, int column)
    {
        QTableWidget *grid = editor.GetDataController();
        const QModelIndex cell = grid->model()->index(row, column);
        return static_cast<QStyledItemDelegate *>(grid->itemDelegateForColumn(column))->displayText(cell.data(), QLocale());
    }
    // The sentences of a set, nested sets' lines after their line.
    static QStringList Sentences(const TRuleSet &set)
    {
        QStringList lines;
        for (int i = 0; i < set.GetRuleCount(); ++i) {
            TRule *rule = set.GetLine(i)->GetRule();
            lines << (rule ? rule->GetDisplayText() : QString());
            if (auto *inner = dynamic_cast<TRuleSetRule *>(rule); inner && inner->GetRuleSet())
                lines << Sentences(*inner->GetRuleSet());
        }
        return lines;
    }
    static bool Editable(QTableWidget *grid, int row, int column)
    {
        return grid->item(row, column)->flags().testFlag(Qt::ItemIsEditable);
    }
};

// Levels where the details agree are valid; the selected-price flag on which they disagree is
// undetermined and left alone; a typed level reaches every detail, untouched differing levels
// keep each detail's own value.
TEST_F(TProductPromoEditors, ExchangeRecordMergesAndWritesBackOnlyWhatIsKnown)
{
    auto cola = Detail(1, {"2.00", "3.00", "1.00"});
    auto tea = Detail(2, {"2.00", "3.50", "1.10"});
    auto cola2 = Detail(1, {"2.00", "3.00", "1.00"});
    tea->FUseSpecialPrice = true;
    tea->FSpecialPrice = Levels({"1.40", "1.70"});
    TSpecPriceExchangeData data;
    for (TPromoDetail *detail : {static_cast<TPromoDetail *>(cola.get()), static_cast<TPromoDetail *>(tea.get()), static_cast<TPromoDetail *>(cola2.get())})
        data.Add(detail);

    // The promotion price accessors count levels from 1, while the StdPrice and SpecialPrice
    // arrays count from 0. Level 1 is 2.00 in all three details and so valid; level 2 is 3.00,
    // 3.50 and 3.00, and level 3 is 1.00, 1.10 and 1.00, so neither is.
    EXPECT_TRUE(data.GetPromoPriceValid(1));
    EXPECT_FALSE(data.GetPromoPriceValid(2));
    EXPECT_EQ(data.GetPromoPrice(2), P("3.00"));   // the first detail's
    EXPECT_FALSE(data.GetPromoPriceValid(3));
    EXPECT_TRUE(data.GetPromoPriceValid(4));       // 0 everywhere
    // The standard prices of products 1 and 2 differ, so the flag is off, yet the value still
    // holds the first detail's 3.99.
    EXPECT_FALSE(data.StdPriceValid[0]);
    EXPECT_EQ(data.StdPrice[0], P("3.99"));
    EXPECT_TRUE(data.SpecialPriceValid[0]);        // only the restricted detail counts
    EXPECT_EQ(data.SpecialPrice[0], P("1.40"));
    EXPECT_FALSE(data.UseSelectedPriceValid);
    EXPECT_EQ(data.VatID, 2);
    EXPECT_TRUE(data.VatIDValid);

    // Stands in for typing: the new price alone is not enough, because SaveValues writes a level
    // only when its valid flag is set. Level 3 stays invalid, so the details keep their own 1.00
    // and 1.10.
    data.SetPromoPrice(2, P("2.80"));
    data.SetPromoPriceValid(2, true);
    for (TPromoDetail *detail : data.PromoList)
        data.SaveValues(*detail);
    EXPECT_EQ(cola->FValue, Levels({"2.00", "2.80", "1.00"}));
    EXPECT_EQ(tea->FValue, Levels({"2.00", "2.80", "1.10"}));
    EXPECT_FALSE(cola->FUseSpecialPrice);
    EXPECT_TRUE(tea->FUseSpecialPrice);
    EXPECT_EQ(tea->FSpecialPrice, Levels({"1.40", "1.70"}));
    // Level 2 went from 3.00, 3.50 and 3.00 to 2.80, so all three details count as changed, listed
    // in the order they were added. The two details for product 1 are not merged.
    EXPECT_EQ(data.ChangedDetails(), (std::vector<TPromoDetail *>{cola.get(), tea.get(), cola2.get()}));

    // A box ticked for all with nothing typed: a level no detail had keeps the detail's price.
    TProdDiscountExchangeData discounts;
    // This detail holds a selected price of 0.70 at level 2 without being restricted to selected
    // prices. Saving must turn the restriction on and must not overwrite that 0.70.
    auto juice = Detail<TDiscountPercent>(5, {"10"});
    juice->FSpecialPrice = Levels({"0", "0.70"});
    discounts.Add(juice.get());
    discounts.UseSelectedPrice = true;
    discounts.SaveValues(*juice);
    EXPECT_TRUE(juice->FUseSpecialPrice);
    EXPECT_EQ(juice->FSpecialPrice, Levels({"0", "0.70"}));
    EXPECT_EQ(juice->FValue, Levels({"10"}));
}

// Products picked at once: an auto-combined one is refused with a message, one without a
// level-1 price is restricted to selected prices; picking again replaces the earlier pick.
TEST_F(TProductPromoEditors, SpecialPriceEditorAddsSeveralProducts)
{
    TSpecPriceExchangeData data;
    data.NewPromo = true;
    auto editor = Editor<TSpecPricePromoEditor>();
    int seeks = 0;
    // The picker captures this list by reference, so assigning to it later changes what the next
    // call picks. Product 4 is the auto-combined one and product 3 has no level-1 price.
    QList<int> pick = {1, 4, 3};
    editor->SeekProducts = [&](QList<TProductInfo *> &products) {
        ++seeks;
        for (int plu : pick)
            products << Product(plu);
        return true;
    };
    editor->SetReference(&data);
    editor->BeforeEdit();
    EXPECT_EQ(seeks, 1);   // a new detail opens the picker at once
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Can not add autocombine product to promotion")});
    ASSERT_EQ(data.PromoList.size(), 2u);
    EXPECT_EQ(data.PromoList[0]->FKey, 1);
    EXPECT_FALSE(data.PromoList[0]->FUseSpecialPrice);
    EXPECT_EQ(data.PromoList[1]->FKey, 3);
    EXPECT_TRUE(data.PromoList[1]->FUseSpecialPrice);
    EXPECT_EQ(data.PromoList[0]->FRecType, dtProdPrice);
    EXPECT_EQ(editor->ProdNameEdit->text(), QStringLiteral("2 items selected."));
    // One of the two details is restricted and the other is not, so the box can show neither
    // checked nor unchecked.
    EXPECT_EQ(editor->SelectedPriceBox->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(editor->SelectedPriceBox->isEnabled());

    // Again, one product: the earlier new details are freed; its prices show, zero as a blank.
    pick = {2};
    editor->ChooseProducts();
    ASSERT_EQ(data.PromoList.size(), 1u);
    EXPECT_EQ(editor->ProdNameEdit->text(), QStringLiteral("Tea long"));
    // The price without VAT is derived at 21%: 1.80 / 1.21 = 1.4876, shown as 1.49.
    EXPECT_EQ(Shown(*editor, 1, TSpecPricePromoEditor::StdIncColumn), P("1.80").ToString(2));
    EXPECT_EQ(Shown(*editor, 1, TSpecPricePromoEditor::StdExColumn), P("1.49").ToString(2));
    // Zero is shown differently by column: a missing standard price is blank, but a promotion
    // price of 0 is written out as 0.00.
    EXPECT_EQ(Shown(*editor, 2, TSpecPricePromoEditor::StdIncColumn), QStringLiteral(" "));
    EXPECT_EQ(Shown(*editor, 2, TSpecPricePromoEditor::PromoIncColumn), QStringLiteral("0.00"));
    EXPECT_FALSE(Editable(editor->cxSpecPriceGridTableView, 0, TSpecPricePromoEditor::StdIncColumn));

    // A price typed without VAT gets its VAT; selected prices once the box is ticked.
    Type(*editor, 0, TSpecPricePromoEditor::PromoExColumn, "1.00");
    // The two promotion price columns drive each other: 1.00 without VAT becomes 1.00 * 1.21 =
    // 1.21 with it. The price including VAT is the one stored in FValue below.
    EXPECT_EQ(Shown(*editor, 0, TSpecPricePromoEditor::PromoIncColumn), P("1.21").ToString(2));
    editor->SelectedPriceBox->setChecked(true);
    EXPECT_TRUE(Editable(editor->cxSpecPriceGridTableView, 0, TSpecPricePromoEditor::StdIncColumn));
    Type(*editor, 0, TSpecPricePromoEditor::StdIncColumn, "1.45");
    // The check comes before OnOkButton, because the latter writes the values into the details.
    ASSERT_TRUE(editor->CanCloseOnOk());
    editor->OnOkButton();
    // Hands ownership of the new details to the caller; before this the record held them.
    std::vector<std::unique_ptr<TPromoDetail>> added = data.TakeNewDetails();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->FValue, Levels({"1.21"}));
    EXPECT_TRUE(added[0]->FUseSpecialPrice);
    EXPECT_EQ(added[0]->FSpecialPrice, Levels({"1.45"}));
    EXPECT_EQ(added[0]->FRuleSetId, 0);
}

// Several products' rules: declined, nothing is saved and the tab goes back; confirmed (asked
// once), every detail gets a stored copy equal to the frame's set; cleared, all end without one.
TEST_F(TProductPromoEditors, MultiRuleEditingDeclinedOrConfirmed)
{
    // Taken before any editor exists, to show that declining leaves the number of sets unchanged.
    const std::size_t storedSets = Engine->RuleSets().Count();
    {
        SCOPED_TRACE("two new products, declined");
        TSpecPriceExchangeData data;
        data.NewPromo = true;
        auto editor = Editor<TSpecPricePromoEditor>();
        editor->SeekProducts = [&](QList<TProductInfo *> &products) {
            products << Product(1) << Product(2);
            return true;
        };
        editor->SetReference(&data);
        editor->BeforeEdit();
        RuleAnswer = MessageBoxes::CancelButton;
        // Opened on the "Rules" tab: asked once the editor is shown.
        editor->show();
        // With signals blocked the page changes without the tab handler running, as if the editor
        // had been opened on this page. The question can then come only from the work queued by
        // show, which is why Asked is still 0 until processEvents.
        editor->PageControl1->blockSignals(true);
        editor->PageControl1->setCurrentWidget(editor->RulesTabSheet);
        editor->PageControl1->blockSignals(false);
        EXPECT_EQ(Asked, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(Asked, 1);
        EXPECT_EQ(editor->PageControl1->currentWidget(), editor->GeneralTabSheet);
        ASSERT_TRUE(editor->CanCloseOnOk());
        editor->OnOkButton();
        for (TPromoDetail *detail : data.PromoList)
            EXPECT_EQ(detail->FRuleSetId, 0);
        EXPECT_EQ(Engine->RuleSets().Count(), storedSets);   // no set left behind in memory
    }
    // Both passes share the same tables. The first one leaves set 3 with the content of set 1, and
    // the second starts from there and clears it.
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "three details, confirmed, cleared" : "three details, confirmed");
        Asked = 0;
        // Covers the three starting points: the set shown in the frame, no set at all, and a
        // different set.
        auto first = Detail(1, {"1.00"}, 1), second = Detail(2, {"1.00"}), third = Detail(5, {"1.00"}, 3);
        TSpecPriceExchangeData data;
        for (TPromoDetail *detail : {static_cast<TPromoDetail *>(first.get()), static_cast<TPromoDetail *>(second.get()), static_cast<TPromoDetail *>(third.get())})
            data.Add(detail);
        auto editor = Editor<TSpecPricePromoEditor>();
        editor->SetReference(&data);
        editor->BeforeEdit();
        editor->show();
        EXPECT_FALSE(editor->ProdNameButton->isEnabled());
        RuleAnswer = MessageBoxes::OkButton;
        // Goes to the rules tab twice. The second visit must not ask again, since the first
        // confirmation holds for as long as the editor is open.
        editor->PageControl1->setCurrentWidget(editor->GeneralTabSheet);
        editor->PageControl1->setCurrentWidget(editor->RulesTabSheet);
        editor->PageControl1->setCurrentWidget(editor->GeneralTabSheet);
        editor->PageControl1->setCurrentWidget(editor->RulesTabSheet);
        EXPECT_EQ(Asked, 1);
        EXPECT_EQ(editor->PageControl1->currentWidget(), editor->RulesTabSheet);
        // The frame shows the first detail's set; the others will receive its content.
        ASSERT_EQ(editor->FramePromoRules1->GetRuleSet(), Set(1));
        if (clear)
            editor->FramePromoRules1->GetDataSource()->ClearRules();
        ASSERT_TRUE(editor->CanCloseOnOk());
        editor->OnOkButton();
        if (clear) {
            EXPECT_EQ(first->FRuleSetId, 0);
            EXPECT_EQ(second->FRuleSetId, 0);
            EXPECT_EQ(third->FRuleSetId, 0);
            // Clearing also deletes the rows of set 3 from the table file; resetting the id in the
            // detail is not enough.
            EXPECT_TRUE(WithId(Read(SetFile), 3).isEmpty());
            continue;
        }
        // Details that had a set keep its id and only the content is replaced. The second detail
        // had none and gets a new id, which must lie below RuleTempIdBase to be a stored id and
        // not a temporary one.
        EXPECT_EQ(first->FRuleSetId, 1);
        EXPECT_EQ(third->FRuleSetId, 3);
        EXPECT_NE(second->FRuleSetId, 1);
        EXPECT_GT(second->FRuleSetId, 0);
        EXPECT_LT(second->FRuleSetId, RuleTempIdBase);
        EXPECT_TRUE(Set(second->FRuleSetId)->EqualTo(*Set(1)));
        EXPECT_TRUE(Set(3)->EqualTo(*Set(1)));
        // Stored: read back from the tables, each copy says what set 1 says, with its own
        // nested set.
        const int copy = second->FRuleSetId;
        // The editor was given raw pointers to the engine and module, so it goes away before Load
        // reads the tables again.
        editor.reset();
        Load();
        ASSERT_NE(Set(copy), nullptr);
        ASSERT_NE(Set(3), nullptr);
        EXPECT_EQ(Sentences(*Set(copy)), Sentences(*Set(1)));
        EXPECT_EQ(Sentences(*Set(3)), Sentences(*Set(1)));
        EXPECT_EQ(Sentences(*Set(1)).size(), 4);
        const auto nested = [](const TRuleSet &set) {
            const TRuleSet *inner = static_cast<TRuleSetRule *>(set.GetLine(1)->GetRule())->GetRuleSet();
            return inner ? inner->Id : 0;
        };
        EXPECT_EQ(nested(*Set(1)), 2);
        // A copy sharing the nested set 2 would change along with set 1 when either was edited, so
        // each copy needs its own.
        EXPECT_NE(nested(*Set(copy)), nested(*Set(1)));
        EXPECT_NE(nested(*Set(3)), nested(*Set(copy)));
    }
}

// The detail values the editor did not show or the user did not change stay as they were:
// a save writes exactly the changed rows.
TEST_F(TProductPromoEditors, SavingWritesOnlyTheChangedDetails)
{
    CreatePromoTables(Dir.path());
    for (int def : {int(KG_PROMODETAIL), int(KG_PROMOSETITEM)}) {
        KeyGen->GenerateKey(def);
        KeyGen->AcceptKey(100);
    }
    TPromoList list(TPromoListSetup{Dir.path(), KeyGen.get(), nullptr, nullptr, 0});
    auto made = std::make_unique<TPromo>();
    made->Name = QStringLiteral("Spring");
    made->FromDate = double(DateToDayNumber(QDate(2026, 3, 1)));
    made->ToDate = double(DateToDayNumber(QDate(2026, 5, 31)));
    // Taken before the move, since made is empty afterwards.
    TPromo *promo = made.get();
    list.Save(std::move(made));
    const auto add = [&](int plu, TPriceLevelValues values, double priority) {
        TPromoDetail *detail = list.AddItem(*promo, dtProdPercent);
        detail->SetKey(plu);
        detail->FValue = values;
        detail->FPriority = priority;
        list.Save(*detail);
        return detail;
    };
    TPromoDetail *cola = add(1, Levels({"10", "20"}), 1);
    TPromoDetail *tea = add(2, Levels({"10", "25"}), 3);
    struct Case {
        const char *Name;
        const char *Level2;      // typed into level 2, or null
        double Priority;
        std::vector<TPromoDetail *> Changed;
        double TeaPriority;
    } cases[] = {
        {"nothing touched", nullptr, 1, {}, 3},
        {"level 2 typed", "22", 1, {cola, tea}, 3},
        {"priority changed", nullptr, 2, {cola, tea}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The details live on between cases, so each case first restores the values the previous
        // one changed.
        cola->FValue = Levels({"10", "20"});
        tea->FValue = Levels({"10", "25"});
        cola->FPriority = 1;
        tea->FPriority = 3;
        TProdDiscountExchangeData data;
        data.Add(cola);
        data.Add(tea);
        auto editor = Editor<TProdDiscountPromoEditor>();
        editor->SetReference(&data);
        editor->BeforeEdit();
        if (c.Level2)
            Type(*editor, 1, TProdDiscountPromoEditor::DiscountColumn, c.Level2);
        editor->PriorityEditor->setValue(c.Priority);
        ASSERT_TRUE(editor->CanCloseOnOk());
        editor->OnOkButton();
        EXPECT_EQ(data.ChangedDetails(), c.Changed);
        EXPECT_EQ(tea->FPriority, c.TeaPriority);
        EXPECT_EQ(tea->FValue[1], c.Level2 ? P(c.Level2) : P("25"));
        for (TPromoDetail *detail : data.ChangedDetails())
            list.Save(*detail);
    }
    // What was saved is on disk: both rows at the last priority.
    TPromoList again(TPromoListSetup{Dir.path(), KeyGen.get(), nullptr, nullptr, 0});
    const std::vector<TPromoDetail *> stored = again.Items(0)->DetailsOf(dtProdPercent);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->FPriority, 2);
    EXPECT_EQ(stored[1]->FPriority, 2);
    // The second case saved 22 here, but the third restored 25 in memory and saved the row again
    // with its new priority.
    EXPECT_EQ(stored[1]->FValue, Levels({"10", "25"}));

    // Picked products this promotion already uses are asked about: No skips the product, "Yes
    // to All" takes the rest without asking.
    list.EditedPromo = promo;
    TProdDiscountExchangeData added;
    added.NewPromo = true;
    auto editor = Editor<TProdDiscountPromoEditor>();
    editor->SetPromoViewForm(&list, nullptr);
    editor->SeekProducts = [](QList<TProductInfo *> &products) {
        // Product 1 is in use and answered No, so it is skipped. Product 5 is not in use and is
        // taken without a question. Product 2 is in use and answered "Yes to All", so the last
        // product 1 is taken unasked. Four picks give two boxes and the details 5, 2, 1.
        products << Product(1) << Product(5) << Product(2) << Product(1);
        return true;
    };
    Answers = {QMessageBox::No, QMessageBox::YesToAll};
    editor->SetReference(&added);
    editor->BeforeEdit();
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Answers.isEmpty());
    ASSERT_EQ(added.PromoList.size(), 3u);
    EXPECT_EQ(added.PromoList[0]->FKey, 5);
    EXPECT_EQ(added.PromoList[1]->FKey, 2);
    EXPECT_EQ(added.PromoList[2]->FKey, 1);
    EXPECT_EQ(added.PromoList[0]->FPromo, promo);
}

// Discount grid: the promotion price from the standard price, never below 0; every discount at 0
// keeps the dialog open.
TEST_F(TProductPromoEditors, DiscountEditorPricesAndRefusal)
{
    auto cola = Detail<TDiscountPercent>(1, {});
    TProdDiscountExchangeData data;
    data.Add(cola.get());
    auto editor = Editor<TProdDiscountPromoEditor>();
    editor->SetReference(&data);
    editor->BeforeEdit();
    // No discount was given, so every level is 0 and closing is refused.
    EXPECT_FALSE(editor->CanCloseOnOk());
    struct Case {
        const char *Discount, *Price, *PriceEx;
    } cases[] = {{"10", "3.59", "2.97"}, {"100", " ", " "}, {"150", " ", " "}, {"12.5", "3.49", "2.88"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Discount);
        Type(*editor, 0, TProdDiscountPromoEditor::DiscountColumn, c.Discount);
        const auto money = [](const char *text) { return text[0] == ' ' ? QString(text) : P(text).ToString(2); };
        EXPECT_EQ(Shown(*editor, 0, TProdDiscountPromoEditor::PromoPriceColumn), money(c.Price));
        EXPECT_EQ(Shown(*editor, 0, TProdDiscountPromoEditor::PromoPriceColumnExVat), money(c.PriceEx));
    }
    EXPECT_EQ(Shown(*editor, 0, TProdDiscountPromoEditor::DiscountColumn), P("12.50").ToString(2) + QLatin1Char('%'));
    ASSERT_TRUE(editor->CanCloseOnOk());
    editor->OnOkButton();
    EXPECT_EQ(cola->FValue, Levels({"12.5"}));

    // Selected prices typed, then the box cleared and ticked again: they come back.
    editor->SelectedPriceBox->setChecked(true);
    Type(*editor, 1, TProdDiscountPromoEditor::StandartPriceColumn, "4.00");
    Type(*editor, 1, TProdDiscountPromoEditor::DiscountColumn, "25");
    // The discount applies to the typed selected price and not to the standard one: 4.00 less 25%
    // is 3.00.
    EXPECT_EQ(PromoCells::CellMoney(editor->cxSpecPriceGridTableView, 1, TProdDiscountPromoEditor::PromoPriceColumn), P("3.00"));
    editor->SelectedPriceBox->setChecked(false);
    // Clearing the box brings back the product's own level-2 price, 4.50, while the typed 4.00 is
    // remembered for the next tick.
    EXPECT_EQ(PromoCells::CellMoney(editor->cxSpecPriceGridTableView, 1, TProdDiscountPromoEditor::StandartPriceColumn), P("4.50"));
    editor->SelectedPriceBox->setChecked(true);
    EXPECT_EQ(PromoCells::CellMoney(editor->cxSpecPriceGridTableView, 1, TProdDiscountPromoEditor::StandartPriceColumn), P("4.00"));
}

// The group discount: the picker opens first for a new one; no group or a discount of 0 is
// refused, -0.01 accepted; the group of a stored one stays; Cancel puts "Include subgroups" back.
TEST_F(TProductPromoEditors, GroupDiscountEditor)
{
    TGroupDiscount fresh;
    auto editor = Editor<TGroupDiscountPromoEditor>();
    int picks = 0;
    QString key;
    // An empty key plays a cancelled picker. Everything is captured by reference, so the test
    // steers later calls through key and counts them in picks.
    editor->SelectGroup = [&](int, QString &picked) {
        ++picks;
        picked = key;
        return !key.isEmpty();
    };
    editor->SetReference(&fresh);
    editor->BeforeEdit();
    editor->show();
    EXPECT_EQ(picks, 1);
    // A valid discount, so the refusal that follows can only be due to the missing group.
    editor->cxDiscountEdit->setValue(5);
    EXPECT_FALSE(editor->CanCloseOnOk());
    EXPECT_EQ(editor->focusWidget(), editor->GroupNameEdit);
    key = QStringLiteral("Cold");   // not a number: nothing changes
    editor->ChooseGroup();
    EXPECT_EQ(fresh.FKey, 0);
    key = QStringLiteral("4");
    editor->ChooseGroup();
    EXPECT_EQ(editor->GroupNameEdit->text(), QStringLiteral("Drinks/Cold"));
    EXPECT_EQ(editor->cxGroupContextView->rowCount(), 3);
    struct Case {
        double Discount;
        bool Accepted;
    } cases[] = {{0, false}, {-0.01, true}, {100, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Discount);
        // Starts each case on the other tab, so that a refusal has to bring the user back to the
        // page with the discount.
        editor->PageControl1->setCurrentWidget(editor->RulesTabSheet);
        editor->cxDiscountEdit->setValue(c.Discount);
        EXPECT_EQ(editor->CanCloseOnOk(), c.Accepted);
        if (!c.Accepted) {
            EXPECT_EQ(editor->PageControl1->currentWidget(), editor->GeneralTabSheet);
        }
    }
    // The last case left 100 in the field.
    editor->cxDiscountEdit->setValue(-0.01);
    editor->OnOkButton();
    EXPECT_EQ(fresh.FValue, Levels({"-0.01"}));

    // A stored one: its group is fixed; subgroups toggled and cancelled leave it as it was.
    TGroupDiscount stored;
    stored.SetKey(3);
    stored.FValue[0] = P("10");
    auto change = Editor<TGroupDiscountPromoEditor>();
    // The copied callback still refers to the same picks and key, so a picker opened by this
    // editor would be counted too.
    change->SelectGroup = editor->SelectGroup;
    change->SetReference(&stored);
    change->BeforeEdit();
    // Still 3 from the first editor: one on opening, one for "Cold" and one for "4". A stored
    // discount does not open the picker.
    EXPECT_EQ(picks, 3);
    EXPECT_FALSE(change->GroupNameButton->isEnabled());
    EXPECT_EQ(change->cxGroupContextView->rowCount(), 0);
    change->IncludeCheckBox->setChecked(true);
    EXPECT_EQ(change->cxGroupContextView->rowCount(), 3);
    change->OnCancelButton();
    // Ticking the box edits the discount before OK is pressed, so Cancel has to restore both the
    // flag and the list of subitems.
    EXPECT_FALSE(stored.FUseSpecialPrice);
    EXPECT_TRUE(stored.FSubitems.empty());
}

// The fog covers the rectangle and centres the form on it; the form's result comes back.
TEST_F(TProductPromoEditors, FogCentresTheQuestion)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    TFormFog fog(&window);
    TFormAskForMultiRuleEditing ask;
    ask.setFixedSize(200, 100);
    QPoint at;
    // Must be queued before ShowModalWithFog, which blocks until the form closes. The timer fires
    // inside that modal loop, notes the position while the form is showing, and clicks the button
    // that ends the loop.
    QTimer::singleShot(0, &ask, [&] {
        at = ask.pos();
        ask.ButtonEdit->click();
    });
    EXPECT_EQ(fog.ShowModalWithFog(&ask, QRect(0, 0, 400, 300)), int(QDialog::Accepted));
    // A 200 by 100 form in a 400 by 300 rectangle leaves (400 - 200) / 2 = 100 and (300 - 100) / 2
    // = 100. The form is a top-level window, so the point is compared in screen coordinates.
    EXPECT_EQ(at, window.mapToGlobal(QPoint(100, 100)));
    EXPECT_FALSE(fog.isVisible());
}
