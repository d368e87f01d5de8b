#include "core/DravikData.h"
#include "core/BarCodeReader.h"
#include "core/CSVEditor.h"
#include "core/FrameCheckTree.h"
#include "core/PosList.h"
#include "core/Links.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "foundation/DayNumber.h"
#include "foundation/FileDictionary.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "products/PriceBarCode.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "products/tests/ProductTables.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/report/Report.h"
#include "platform/ui/GridView.h"
#include "promotions/PromoView.h"
#include "promotions/PromoDetailTree.h"
#include "promotions/VoucherTypes.h"
#include "promotions/editors/PromoEditors.h"
#include "promotions/editors/AmountPromoEditors.h"
#include "promotions/editors/ProductPromoEditors.h"
#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoList.h"
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/rules/PromoRuleTables.h"
#include "promotions/tests/PromoProductsFixture.h"
#include "promotions/tests/PromoKillCheck.h"
#include "promotions/tests/RuleTablesFixture.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QStatusBar>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

// Two promotions, "Spring" (March to May: a special price for Cola at 3.00 and a 10 % group
// discount on group 4) and "Summer" (June to August, nothing), over the products and rule tables
// of the editors' fixtures, shown by the page.
struct TPromoViewTest : TRuleTables {
    TDravikData Data;
    QStringList Errors;
    // The answer to a warning box whose text begins with the key (else Cancel).
    QMap<QString, int> Answers;
    std::function<void(const QString &text)> OnBox;
    std::unique_ptr<TPromoView> Page;

    void SetUp() override
    {
        TRuleTables::SetUp();
        Data.DataPath = Data.RetailPath = Dir.path();
        Data.PriceLevel = {QStringLiteral("Shop"), QStringLiteral("Bar")};
        SetDravikData(&Data);
        MakePromoProducts(Dir.path(), Data);
        CreateVoucherTypesTable(Dir.path());
        for (int def : {int(KG_PROMODETAIL), int(KG_PROMOSETITEM)}) {
            KeyGen->GenerateKey(def);
            KeyGen->AcceptKey(100);
        }
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            if (kind == MessageBoxes::bkConfirm)
                return int(MessageBoxes::YesButton);
            Errors << text;
            if (OnBox)
                OnBox(text);
            for (auto answer = Answers.cbegin(); answer != Answers.cend(); ++answer)
                if (text.startsWith(answer.key()))
                    return answer.value();
            return int(MessageBoxes::CancelButton);
        });
    }
    void TearDown() override
    {
        Page.reset();
        PriceBarDecoder().CodeLength = PriceBarDecoder().PriceLength = 0;
        MessageBoxes::SetHook({});
        DestroyPromoProducts();
        SetDravikData(nullptr);
    }

    TPromoListSetup ListSetup() { return TPromoListSetup{Dir.path(), KeyGen.get(), nullptr, nullptr, 0}; }

    void MakePromotions(bool amountSets = true)
    {
        CreatePromoTables(Dir.path(), amountSets);
        TPromoList list(ListSetup());
        const auto promo = [&](const char *name, QDate from, QDate to) {
            auto made = std::make_unique<TPromo>();
            made->Name = QString::fromLatin1(name);
            made->FromDate = double(DateToDayNumber(from));
            made->ToDate = double(DateToDayNumber(to));
            TPromo *kept = made.get();
            list.Save(std::move(made));
            return kept;
        };
        TPromo *spring = promo("Spring", QDate(2026, 3, 1), QDate(2026, 5, 31));
        promo("Summer", QDate(2026, 6, 1), QDate(2026, 8, 31));
        TPromoDetail *cola = list.AddItem(*spring, dtProdPrice);
        cola->SetKey(1);
        cola->FValue[0] = Money::Parse(QStringLiteral("3.00"));
        list.Save(*cola);
        TPromoDetail *group = list.AddItem(*spring, dtGroupPercent);
        group->SetKey(4);
        group->FValue[0] = Money::FromInt(10);
        list.Save(*group);
    }

    // MakePromotions, Spring's group discount on rule set 1 (row 2 of the detail table).
    void MakePromotionsWithGroupRules()
    {
        MakePromotions();
        TPromoList list(ListSetup());
        TPromoDetail *group = list.Items(0)->DetailsOf(dtGroupPercent)[0];
        group->FRuleSetId = 1;
        list.Save(*group);
    }

    void OpenPage()
    {
        Page = std::make_unique<TPromoView>();
        Page->SetFormName(QStringLiteral("TPromoView"));
        Page->LoadFile = [](const QString &name, QList<TCSVLine> &lines, QStringList *log) { return LoadCSVFile(name, lines, log, false); };
        Page->EditCollected = [](QList<TCSVLine> &) { return true; };
        Page->ShowLog = [this](const QStringList &log) { Logs.push_back(log); };
        Page->UseListSetup(ListSetup());
        Page->AfterConstruction();
        Page->OpenView();
    }

    // The page on Spring's special prices; the product seek picks Cola and Tea.
    void OpenOnSpringPrices()
    {
        OpenPage();
        FocusPromo(QStringLiteral("Spring"));
        Page->DetailTabs()->setCurrentIndex(dtProdPrice);
        Page->SeekProducts = [](QList<TProductInfo *> &products) {
            products = {ProductsList()->SeekProduct(1), ProductsList()->SeekProduct(2)};
            return true;
        };
    }

    // Focuses the promotion of that name in the periods grid.
    void FocusPromo(const QString &name)
    {
        TPromoPeriodsSource &source = *Page->PeriodsSource();
        for (int row = 0; row < source.rowCount(); ++row)
            if (source.index(row, 0).data().toString() == name)
                Page->PeriodsGrid()->selectionModel()->setCurrentIndex(source.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // What the tables hold now, read by a list of its own.
    std::vector<std::pair<QString, std::vector<TPromoDetail *>>> Stored(TPromoList &list, int kind)
    {
        std::vector<std::pair<QString, std::vector<TPromoDetail *>>> result;
        for (int i = 0; i < list.Count(); ++i)
            result.emplace_back(list.Items(i)->Name, list.Items(i)->DetailsOf(kind));
        return result;
    }

    std::vector<QStringList> Logs;

    QString DetailsFile() const { return QDir(Dir.path()).filePath(QStringLiteral("rtPromoDetl.DBF")); }

    // Another program holding a row of the detail table, and the rule tables and the detail table
    // as they were while it took the row.
    struct THeldDetailRow {
        QProcess Holder;
        std::map<QString, QByteArray> Rules;
        QByteArray Details;
        void Release()
        {
            Holder.kill();
            Holder.waitForFinished(30000);
        }
        ~THeldDetailRow() { Release(); }
    };
    // Row `record` of the detail table held by a child process; null (a failure) when it could
    // not take it.
    std::unique_ptr<THeldDetailRow> HoldDetailRow(int record)
    {
        auto held = std::make_unique<THeldDetailRow>();
        held->Holder.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Dir.path(), QStringLiteral("rtPromoDetl.DBF"), QString::number(record)});
        QByteArray seen;
        if (!TestSupport::WaitForOutput(held->Holder, "locked", seen)) {
            ADD_FAILURE() << "row " << record << " not held: " << seen.toStdString();
            return nullptr;
        }
        held->Rules = Snapshot();
        held->Details = DbTest::ReadFile(DetailsFile());
        return held;
    }

    // The rule and promotion tables through an independent reader: "orphans" the stored rule
    // sets that no promotion, detail or nesting rule names; "sets" per stored set its lines, each
    // with its rule; "details" REC_TYPE, KEYDATA and RULESETID of every detail row.
    QJsonObject RuleSetsRead() const
    {
        QString error;
        const QByteArray out = DbTest::RunPython(QStringLiteral(R"(
import dbfread, json, os, sys
def rows(name): return [dict(r) for r in dbfread.DBF(os.path.join(sys.argv[1], name))]
rules = {r['ID']: r for r in rows('rtPromoRule.DBF')}
lines = sorted(rows('rtPromoRuleSetLines.DBF'), key=lambda l: l['ID'])
details = rows('rtPromoDetl.DBF')
named = {r['RULESETID'] for r in rows('rtPromo.DBF') + details}
named |= {int(r['OBJVALUE']) for r in rules.values() if r['TYPE'] == 10}
sets = [r['ID'] for r in rows('rtPromoRuleSet.DBF')]
print(json.dumps({'orphans': [s for s in sets if s not in named],
                  'sets': {str(s): [[l, rules.get(l['RULEID'])] for l in lines if l['SETID'] == s] for s in sets},
                  'details': [[r['REC_TYPE'], r['KEYDATA'], r['RULESETID']] for r in details]}))
)"), {Dir.path()}, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return QJsonDocument::fromJson(out).object();
    }
    static QString Json(const QJsonValue &value)
    {
        return QString::fromUtf8(QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
    }
    // The rule set that the detail row of that kind and key names; -1 without such a row.
    static int RuleSetOf(const QJsonObject &read, int kind, int key)
    {
        for (const QJsonValue row : read.value(QStringLiteral("details")).toArray())
            if (row[0].toInt() == kind && row[1].toInt() == key)
                return row[2].toInt();
        return -1;
    }
    static int DetailRows(const QJsonObject &read, int kind)
    {
        int count = 0;
        for (const QJsonValue row : read.value(QStringLiteral("details")).toArray())
            count += row[0].toInt() == kind;
        return count;
    }
    // A writer for the kill harness, as another program runs it: `write` gets the folder's
    // promotion list and rule engine, and stages the rule writes of a tree into the list's rule
    // change with `stage`.
    using TRulesWriter = std::function<void(TPromoList &list, TPromoRuleEngine &engine,
                                            const std::function<void(TPromoRuleDataSource &tree)> &stage)>;
    static WholeAtEveryKill::TOperation WithRules(const TRulesWriter &write)
    {
        return [write](const QString &root) {
            TKeyGen keyGen(root);
            TDmPromoRuleModule module(1, root, &keyGen);
            const std::unique_ptr<TPromoRuleEngine> engine = TRuleEngine::New<TPromoRuleEngine>();
            TPromoRuleLoader(&module, engine.get()).Load();
            TPromoList list(TPromoListSetup{root, &keyGen, nullptr, nullptr, 0});
            write(list, *engine, [&](TPromoRuleDataSource &tree) {
                TPromoRuleSaver saver(&module, engine.get());
                saver.StageInto(&list.RuleChange(&module, engine.get()));
                tree.Save(saver);
            });
        };
    }
    // Gives the rule frame of an open editor a copy of the stored rule set `id`.
    static void CopyRulesInto(TFormCommonPromoEditor &editor, int id)
    {
        TRuleSet *shown = editor.FramePromoRules1->GetRuleSet();
        shown->Assign(*RuleEngine()->RuleSets().FindRuleSet(id));
        editor.FramePromoRules1->SetRuleSet(shown);
    }

    // The column of a sheet's grid that shows the value number `tag`; -1 without one.
    int ColumnOf(int kind, int tag) const
    {
        const auto *source = static_cast<const TqGridModel *>(Page->DetailView(kind)->SourceModel());
        for (int column = 0; column < source->columnCount(); ++column)
            if (source->GetItemHandle(column) == tag)
                return column;
        return -1;
    }

    // In-store codes: "29", the product code's other five digits, then the price in cents.
    static void UsePriceCodes()
    {
        TPriceBarCodeDecoder &decoder = PriceBarDecoder();
        decoder.SetPrefix(QStringLiteral("29"));
        decoder.CodeLength = 7;
        decoder.PriceLength = 5;
    }

    // The barcodes of Cola, Tea, Water and Juice, the last an in-store code with a price part.
    void MakeBarcodes()
    {
        MakeTable(Dir.path(), "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
                  {{1, 0, "5400000000001"}, {2, 0, "5400000000002"}, {3, 0, "5400000000003"}, {5, 0, "2900005"}});
    }

    // Runs `answer` on the modal editor once it is shown; the timer goes with the page.
    template <class E>
    void Answer(std::function<void(E &)> answer)
    {
        auto *timer = new QTimer(Page.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            if (auto *editor = dynamic_cast<E *>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                answer(*editor);
            }
        });
        timer->start();
    }
};

// Without promotions nothing is selected, the grids are empty and a detail is refused; with "By
// date" Add is off; without DISC1 there is no "Amount set" sheet.
TEST_F(TPromoViewTest, EmptyListRefusesDetailsAndModesSetTheCommands)
{
    CreatePromoTables(Dir.path(), false);
    OpenPage();
    EXPECT_EQ(Page->PeriodsSource()->rowCount(), 0);
    EXPECT_EQ(Page->PromoList()->SelectedPromo(), nullptr);
    EXPECT_EQ(Page->DetailGrid(dtProdPrice)->model()->rowCount(), 0);
    EXPECT_FALSE(Page->DetailTabs()->isTabVisible(dtAmountSet));
    Page->AddItem();
    EXPECT_EQ(Errors, QStringList{QStringLiteral("First select a promotion period.")});
    EXPECT_TRUE(Page->GetCommandEnable(CMD_ADD));
    Page->ModeTabs()->setCurrentIndex(TPromoView::ByDateSheet);
    EXPECT_FALSE(Page->GetCommandEnable(CMD_ADD));
    EXPECT_TRUE(Page->GetCommandEnable(CMD_CHANGE));
}

// The page opens on the last promotion; the first shows its details; the amount set sheet is
// there with DISC1.
TEST_F(TPromoViewTest, OpensOnThePromotionsAndShowsTheDetailsOfTheFocusedOne)
{
    MakePromotions();
    OpenPage();
    ASSERT_EQ(Page->PeriodsSource()->rowCount(), 2);
    EXPECT_TRUE(Page->DetailTabs()->isTabVisible(dtAmountSet));
    FocusPromo(QStringLiteral("Spring"));
    ASSERT_EQ(Page->DetailGrid(dtProdPrice)->model()->rowCount(), 1);
    EXPECT_EQ(Page->DetailGrid(dtProdPrice)->model()->index(0, 0).data().toInt(), 1);
    EXPECT_EQ(Page->DetailGrid(dtGroupPercent)->model()->rowCount(), 1);
    FocusPromo(QStringLiteral("Summer"));
    EXPECT_EQ(Page->DetailGrid(dtProdPrice)->model()->rowCount(), 0);

    // "By date" on a day in May shows Spring's details, on a day in July none.
    Page->ModeTabs()->setCurrentIndex(TPromoView::ByDateSheet);
    Page->SelectDays({QDate(2026, 5, 2)});
    EXPECT_EQ(Page->DetailGrid(dtProdPrice)->model()->rowCount(), 1);
    Page->SelectDays({QDate(2026, 7, 2)});
    EXPECT_EQ(Page->DetailGrid(dtProdPrice)->model()->rowCount(), 0);
}

// A special price for Cola with the same selected-price setting lands in the existing row; Tea
// gets a row of its own; both are in the table afterwards.
TEST_F(TPromoViewTest, SpecialPriceAddMergesTheSameItemAndStoresTheRows)
{
    MakePromotions();
    {   // Cola's price holds only under rule set 1, before others and once per condition.
        TPromoList list(ListSetup());
        TPromoDetail *cola = list.Items(0)->DetailsOf(dtProdPrice)[0];
        cola->FRuleSetId = 1;
        cola->FPriority = 3;
        cola->FOnePerCondition = true;
        list.Save(*cola);
    }
    OpenOnSpringPrices();
    Answer<TSpecPricePromoEditor>([](TSpecPricePromoEditor &editor) {
        editor.GetDataController()->item(0, TSpecPricePromoEditor::PromoIncColumn)->setData(Qt::EditRole, 1.25);
        editor.OKButton()->click();
    });
    Page->AddItem();
    // Both are asked about (Spring's special price and group discount use them); a closed box
    // does not skip.
    ASSERT_EQ(Errors.size(), 2);
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Cola is under promotion:"))) << Errors[0].toStdString();
    EXPECT_TRUE(Errors[1].startsWith(QStringLiteral("Tea is under promotion:"))) << Errors[1].toStdString();
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Cola is under promotion"))) << Errors[0].toStdString();
    EXPECT_EQ(Page->DetailGrid(dtProdPrice)->model()->rowCount(), 2);

    TPromoList stored(ListSetup());
    const auto rows = Stored(stored, dtProdPrice);
    ASSERT_EQ(rows[0].second.size(), 2u);
    EXPECT_EQ(rows[0].second[0]->FKey, 1);
    EXPECT_EQ(rows[0].second[0]->FValue[0], Money::Parse(QStringLiteral("1.25")));
    EXPECT_EQ(rows[0].second[0]->FRuleSetId, 1);   // the new entry had no conditions
    EXPECT_EQ(rows[0].second[0]->FPriority, 3.0);
    EXPECT_TRUE(rows[0].second[0]->FOnePerCondition);
    EXPECT_EQ(rows[0].second[1]->FKey, 2);
    EXPECT_TRUE(rows[1].second.empty());
}

// A group discount on a group the promotion has takes the new discount into the existing row,
// without asking about the group's products.
TEST_F(TPromoViewTest, GroupDiscountOnTheSameGroupReplacesTheDiscount)
{
    MakePromotions();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtGroupPercent);
    Page->SelectGroup = [](int, QString &key) {
        key = QStringLiteral("4");
        return true;
    };
    Answer<TGroupDiscountPromoEditor>([](TGroupDiscountPromoEditor &editor) {
        editor.cxDiscountEdit->setValue(25);
        editor.OKButton()->click();
    });
    Page->AddItem();
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(Page->DetailGrid(dtGroupPercent)->model()->rowCount(), 1);
    TPromoList stored(ListSetup());
    const auto rows = Stored(stored, dtGroupPercent);
    ASSERT_EQ(rows[0].second.size(), 1u);
    EXPECT_EQ(rows[0].second[0]->FValue[0], Money::FromInt(25));
}

// A new detail that goes into one the promotion has (Cola's special price, the group discount)
// writes no rules of its own, even when rules were given in its editor: the existing detail keeps
// its rule set and rules, no stored rule set is left that nothing names, and no rule-set ID is
// used up for it. Tea, added with Cola, takes the rules given.
TEST_F(TPromoViewTest, AMergedNewDetailWritesNoRulesOfItsOwn)
{
    MakePromotions();
    {
        TPromoList list(ListSetup());
        list.Items(0)->DetailsOf(dtProdPrice)[0]->FRuleSetId = 1;
        list.Items(0)->DetailsOf(dtGroupPercent)[0]->FRuleSetId = 3;
        list.Save({list.Items(0)->DetailsOf(dtProdPrice)[0], list.Items(0)->DetailsOf(dtGroupPercent)[0]});
    }
    OpenOnSpringPrices();
    Page->SelectGroup = [](int, QString &key) {
        key = QStringLiteral("4");
        return true;
    };
    struct Case {
        const char *Name;
        int Kind, Key, RuleSet, Rows;
        std::function<void()> Answer;
    };
    const Case cases[] = {
        {"special prices of Cola and Tea", dtProdPrice, 1, 1, 2, [this] {
             Answer<TSpecPricePromoEditor>([](TSpecPricePromoEditor &editor) {
                 editor.GetDataController()->item(0, TSpecPricePromoEditor::PromoIncColumn)->setData(Qt::EditRole, 1.25);
                 editor.MultiRuleEditingConfirmed = true;
                 CopyRulesInto(editor, 3);
                 editor.OKButton()->click();
             });
         }},
        {"group discount on group 4", dtGroupPercent, 4, 3, 1, [this] {
             Answer<TGroupDiscountPromoEditor>([](TGroupDiscountPromoEditor &editor) {
                 editor.cxDiscountEdit->setValue(25);
                 CopyRulesInto(editor, 1);
                 editor.OKButton()->click();
             });
         }},
    };
    for (const Case &c : cases) {
        const QJsonObject before = RuleSetsRead();
        Page->DetailTabs()->setCurrentIndex(c.Kind);
        c.Answer();
        Page->AddItem();
        const QJsonObject after = RuleSetsRead();
        EXPECT_EQ(Json(after.value("orphans")), QStringLiteral("[]")) << c.Name;
        EXPECT_EQ(DetailRows(after, c.Kind), c.Rows) << c.Name;
        EXPECT_EQ(RuleSetOf(after, c.Kind, c.Key), c.RuleSet) << c.Name;
        const QString set = QString::number(c.RuleSet);
        EXPECT_FALSE(before.value("sets")[set].toArray().isEmpty()) << c.Name;
        EXPECT_EQ(Json(after.value("sets")[set]), Json(before.value("sets")[set])) << c.Name;
    }
    // Tea's rules are the first set written: none was taken for Cola.
    TPromoList stored(ListSetup());
    const std::vector<TPromoDetail *> prices = stored.Items(0)->DetailsOf(dtProdPrice);
    ASSERT_EQ(prices.size(), 2u);
    EXPECT_EQ(prices[0]->FValue[0], Money::Parse(QStringLiteral("1.25")));
    EXPECT_EQ(prices[1]->FRuleSetId, CounterStart + 1);
    EXPECT_EQ(stored.Items(0)->DetailsOf(dtGroupPercent)[0]->FValue[0], Money::FromInt(25));
}

// Cola and Tea added while another program holds the row of Cola's special price, into which the
// new Cola goes. With rules given, OK is refused with the reason and the editor stays open; without
// (several products whose rules were not opened), the save is refused. Either way nothing is
// written, and the promotion in memory is as stored.
TEST_F(TPromoViewTest, AnAddIntoAHeldRowIsRefusedAndWritesNothing)
{
    MakePromotions();
    OpenOnSpringPrices();
    const auto held = HoldDetailRow(1);
    ASSERT_TRUE(held);
    for (const bool rules : {true, false}) {
        bool stayedOpen = false;
        Answer<TSpecPricePromoEditor>([&](TSpecPricePromoEditor &editor) {
            editor.GetDataController()->item(0, TSpecPricePromoEditor::PromoIncColumn)->setData(Qt::EditRole, 1.25);
            editor.MultiRuleEditingConfirmed = rules;
            if (rules)
                CopyRulesInto(editor, 3);
            Errors.clear();
            editor.OKButton()->click();
            stayedOpen = editor.isVisible();
            if (stayedOpen)
                editor.reject();
        });
        Page->AddItem();
        EXPECT_EQ(stayedOpen, rules);
        ASSERT_EQ(Errors.size(), 1) << Errors.join(u'|').toStdString();
        EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Can not save rtPromoDetl.DBF. Reason: Record locked by another user."))) << Errors[0].toStdString();
        EXPECT_EQ(Snapshot(), held->Rules) << rules;
        EXPECT_EQ(DbTest::ReadFile(DetailsFile()), held->Details) << rules;
        const std::vector<TPromoDetail *> prices = Page->PromoList()->Items(0)->DetailsOf(dtProdPrice);
        ASSERT_EQ(prices.size(), 1u) << rules;
        EXPECT_EQ(prices[0]->FValue[0], Money::Parse(QStringLiteral("3.00"))) << rules;
        EXPECT_EQ(Page->DetailGrid(dtProdPrice)->model()->rowCount(), 1) << rules;
    }
}

// A group discount, total amount discount, amount set and voucher added to Spring under a key
// Spring's detail of that kind has, with rules and a priority entered, while another program holds
// that detail's row: OK is refused with the reason and the editor stays open with what was
// entered; nothing is written and the detail in memory is as stored.
TEST_F(TPromoViewTest, ASingleDetailAddIntoAHeldRowIsRefusedAtOk)
{
    MakePromotions();
    {
        // Rows 3 to 5 beside Cola's price (row 1) and group 4's discount (row 2).
        TPromoList list(ListSetup());
        TPromo &spring = *list.Items(0);
        for (const auto &[kind, key, value] : {std::tuple{dtAmountPercent, 5000, 5}, std::tuple{dtAmountSet, 1, 10}, std::tuple{dtVoucherPromoDetail, 3, 0}}) {
            TPromoDetail *detail = list.AddItem(spring, kind);
            detail->SetKey(key);
            detail->FValue[0] = Money::FromInt(value);
            list.Save(*detail);
        }
    }
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    Page->SelectGroup = [](int, QString &key) {
        key = QStringLiteral("4");
        return true;
    };
    Page->SeekOneProduct = [](int, int &plu) {
        plu = 1;
        return true;
    };
    Page->SelectVoucherType = [](int &id) {
        id = 3;
        return true;
    };
    // What OK left in the editor: whether it stayed open, and whether it still showed what was
    // entered.
    bool stayedOpen = false, kept = false;
    // Answers editor E: `enter` types its values, then rule set 1 and priority 2.5, then OK.
    const auto refusedOk = [&]<class E>(std::function<void(E &)> enter, std::function<bool(E &)> shows) {
        Answer<E>([&, enter, shows](E &editor) {
            enter(editor);
            CopyRulesInto(editor, 1);
            editor.PriorityEditor->setValue(2.5);
            editor.OKButton()->click();
            stayedOpen = editor.isVisible();
            kept = shows(editor) && editor.PriorityEditor->value() == 2.5;
            if (stayedOpen)
                editor.reject();
        });
    };
    struct Case {
        const char *Name;
        int Kind, Row, StoredValue;
        std::function<void()> Answer;
    };
    const Case cases[] = {
        {"group discount", dtGroupPercent, 2, 10, [&] {
             refusedOk(std::function([](TGroupDiscountPromoEditor &e) { e.cxDiscountEdit->setValue(25); }),
                       std::function([](TGroupDiscountPromoEditor &e) { return e.cxDiscountEdit->value() == 25; }));
         }},
        {"total amount discount", dtAmountPercent, 3, 5, [&] {
             refusedOk(std::function([](TAmountDiscountEditor &e) {
                           e.AmountEdit->setValue(50);
                           e.ValuesGrid->item(0, TAmountDiscountEditor::DiscountColumn)->setData(Qt::EditRole, 7);
                       }),
                       std::function([](TAmountDiscountEditor &e) {
                           return e.ValuesGrid->item(0, TAmountDiscountEditor::DiscountColumn)->data(Qt::EditRole).toDouble() == 7;
                       }));
         }},
        {"amount set", dtAmountSet, 4, 10, [&] {
             refusedOk(std::function([](TAmountSetPromoEditor &e) {
                           e.cxAmountSetView->item(0, TAmountSetPromoEditor::AmountIncColumn)->setData(Qt::EditRole, 12);
                           e.cxAmountSetView->item(0, TAmountSetPromoEditor::DiscountColumn)->setData(Qt::EditRole, 2);
                       }),
                       std::function([](TAmountSetPromoEditor &e) {
                           return e.cxAmountSetView->item(0, TAmountSetPromoEditor::AmountIncColumn)->data(Qt::EditRole).toDouble() == 12;
                       }));
         }},
        {"voucher", dtVoucherPromoDetail, 5, 0, [&] {
             refusedOk(std::function([](TFormVoucherPromoEditor &) {}),
                       std::function([](TFormVoucherPromoEditor &e) { return e.FVoucherTypeId == 3; }));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto held = HoldDetailRow(c.Row);
        ASSERT_TRUE(held);
        Page->DetailTabs()->setCurrentIndex(c.Kind);
        stayedOpen = kept = false;
        Errors.clear();
        c.Answer();
        Page->AddItem();
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(kept);
        ASSERT_EQ(Errors.size(), 1) << Errors.join(u'|').toStdString();
        EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Can not save rtPromoDetl.DBF. Reason: Record locked by another user."))) << Errors[0].toStdString();
        EXPECT_EQ(Snapshot(), held->Rules);
        EXPECT_EQ(DbTest::ReadFile(DetailsFile()), held->Details);
        const std::vector<TPromoDetail *> details = Page->PromoList()->Items(0)->DetailsOf(c.Kind);
        ASSERT_EQ(details.size(), 1u);
        EXPECT_EQ(details[0]->FValue[0], Money::FromInt(c.StoredValue));
        EXPECT_EQ(details[0]->FPriority, 1.0);
    }
}

// A drop on the selected promotion is refused; on Summer the details are copied and stored, and
// Spring keeps its own.
TEST_F(TPromoViewTest, DropCopiesToAnotherPromotionOnly)
{
    MakePromotions();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtProdPrice);
    Page->DetailGrid(dtProdPrice)->selectAll();
    TPromoList &list = *Page->PromoList();
    TPromo *spring = list.FindPromo(list.SelectedPromo()->ID);
    TPromo *summer = list.Items(0) == spring ? list.Items(1) : list.Items(0);
    EXPECT_FALSE(Page->DropDetails(spring));
    EXPECT_TRUE(Page->DropDetails(summer));

    TPromoList stored(ListSetup());
    const auto rows = Stored(stored, dtProdPrice);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].second.size(), 1u);
    ASSERT_EQ(rows[1].second.size(), 1u);
    EXPECT_EQ(rows[1].second[0]->FKey, 1);
    EXPECT_EQ(rows[1].second[0]->FValue[0], Money::Parse(QStringLiteral("3.00")));
}

// A typed promo price is stored at once; a typed level-1 default price is kept only while the row
// is restricted to its selected price.
TEST_F(TPromoViewTest, InGridEditsReachTheTable)
{
    MakePromotions();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    QAbstractItemModel *model = Page->DetailGrid(dtProdPrice)->model();
    const int promo1 = ColumnOf(dtProdPrice, 21), default1 = ColumnOf(dtProdPrice, 11);
    ASSERT_GE(promo1, 0);
    EXPECT_TRUE(model->flags(model->index(0, promo1)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model->flags(model->index(0, 0)).testFlag(Qt::ItemIsEditable));
    model->setData(model->index(0, promo1), 2.5);
    model->setData(model->index(0, default1), 9.0);
    {
        TPromoList stored(ListSetup());
        const TPromoDetail *cola = Stored(stored, dtProdPrice)[0].second.at(0);
        EXPECT_EQ(cola->FValue[0], Money::Parse(QStringLiteral("2.50")));
        EXPECT_FALSE(cola->FUseSpecialPrice);
    }
    model->setData(model->index(0, promo1), QString());   // an emptied cell reads as 0
    TPromoList stored(ListSetup());
    EXPECT_EQ(Stored(stored, dtProdPrice)[0].second.at(0)->FValue[0], Money());
}

// The rule engine names promotions, details, products and groups through the page.
TEST_F(TPromoViewTest, RuleSentencesNameTheirObjectsThroughThePage)
{
    MakePromotions();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    TPromoRuleEngine *engine = RuleEngine();
    ASSERT_NE(engine, nullptr);
    const TPromo *spring = Page->PromoList()->SelectedPromo();
    const QLocale locale;
    EXPECT_EQ(engine->GetPromotionNameMethod(spring->ID),
              QStringLiteral("Spring(%1 - %2)").arg(locale.toString(QDate(2026, 3, 1), QLocale::ShortFormat),
                                                  locale.toString(QDate(2026, 5, 31), QLocale::ShortFormat)));
    EXPECT_EQ(engine->GetPromotionNameMethod(0), QString());
    const TPromoDetail *cola = spring->DetailsOf(dtProdPrice).at(0);
    EXPECT_EQ(engine->GetPromotionDetailNameMethod(cola->ID), QStringLiteral("Special price ") + cola->GetName());
    EXPECT_EQ(engine->ProductNameMethod(1), ProductsList()->SeekProduct(1)->LongName);
    EXPECT_EQ(engine->ProductNameMethod(999), QString());
    EXPECT_EQ(engine->ProductGroupNameMethod(4), QStringLiteral("Cold"));
    Page.reset();
    EXPECT_EQ(RuleEngine(), nullptr);
}


// A file import into Spring's special prices: the in-store code gives Juice restricted to its
// price, Tea's two lines one row, Cola (already there) keeps its 3.00 but is selected; Water
// refused in the overlap question, an unknown code and a bad line are logged with their line.
// The editor opens on the three rows, and the log only after it closed.
TEST_F(TPromoViewTest, ImportAddsTheFilesProductsAndChangesThemInOneEditor)
{
    MakePromotions();
    MakeBarcodes();
    OpenPage();
    ASSERT_TRUE(Page->HasBarcodeTable());
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtProdPrice);
    UsePriceCodes();
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("import.csv"));
    DbTest::WriteFile(file, "2900005002503;4\n5400000000002 1\n5400000000002,2\n5400000000001;1\n5400000000003;1\n"
                            "9999999999999;1\n5400000000001\n");
    Page->ChooseImportFile = [&] { return file; };
    Answers[QStringLiteral("Water")] = MessageBoxes::NoButton;
    int editors = 0, rowsInEditor = 0;
    std::size_t logsWhileEditing = 99;
    Answer<TSpecPricePromoEditor>([&](TSpecPricePromoEditor &editor) {
        ++editors;
        rowsInEditor = int(editor.ExchangeData()->PromoList.size());
        logsWhileEditing = Logs.size();
        editor.OKButton()->click();
    });
    Page->ImportAction()->trigger();

    EXPECT_EQ(editors, 1);
    EXPECT_EQ(rowsInEditor, 3);
    EXPECT_EQ(logsWhileEditing, 0u);
    EXPECT_EQ(Page->YesForAllMode(), 0);
    ASSERT_EQ(Logs.size(), 1u);
    EXPECT_EQ(Logs[0], (QStringList{QStringLiteral("Import ") + file, QString(), QStringLiteral("Bad format of line 7"),
                                    QStringLiteral("LINE 5:Can not add product with PLU = 3"),
                                    QStringLiteral("LINE 6:Unknown barcode : 9999999999999")}));
    EXPECT_EQ(Page->DetailGrid(dtProdPrice)->selectionModel()->selectedRows().size(), 3);

    TPromoList stored(ListSetup());
    std::map<int, const TPromoDetail *> rows;
    const auto springRows = Stored(stored, dtProdPrice);
    for (const TPromoDetail *detail : springRows[0].second)
        EXPECT_TRUE(rows.emplace(detail->FKey, detail).second) << "two rows of PLU " << detail->FKey;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]->FValue[0], Money::Parse(QStringLiteral("3.00")));
    EXPECT_FALSE(rows[1]->FUseSpecialPrice);
    EXPECT_TRUE(rows[5]->FUseSpecialPrice);
    EXPECT_EQ(rows[5]->FSpecialPrice[0], Money::Parse(QStringLiteral("2.50")));
    EXPECT_FALSE(rows[2]->FUseSpecialPrice);
}

// Imports that add nothing: no editor opens; a log of reasons still shows, an empty log does not;
// an unreadable file gives its error box only; a sheet other than the two does nothing.
TEST_F(TPromoViewTest, ImportsThatAddNothingOpenNoEditor)
{
    MakePromotions();
    MakeBarcodes();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    const QString unknown = QDir(Dir.path()).filePath(QStringLiteral("unknown.csv"));
    const QString empty = QDir(Dir.path()).filePath(QStringLiteral("empty.csv"));
    DbTest::WriteFile(unknown, "123;1\n");
    DbTest::WriteFile(empty, "");
    const QString missing = QDir(Dir.path()).filePath(QStringLiteral("missing.csv"));
    QString chosen;
    Page->ChooseImportFile = [&] { return chosen; };
    int editors = 0;
    Answer<TProdDiscountPromoEditor>([&](TProdDiscountPromoEditor &editor) {
        ++editors;
        editor.GetDataController()->item(0, TProdDiscountPromoEditor::DiscountColumn)->setData(Qt::EditRole, 10);
        editor.OKButton()->click();
    });
    struct Case {
        int sheet;
        QString file;
        std::size_t logs;
        QStringList boxes;
    };
    const Case cases[] = {
        {dtProdPercent, unknown, 1, {}},
        {dtProdPercent, empty, 0, {}},
        {dtProdPercent, missing, 0, {QStringLiteral("Can not read file ") + missing}},
        {dtGroupPercent, unknown, 0, {}},
    };
    for (const Case &c : cases) {
        Logs.clear();
        Errors.clear();
        chosen = c.file;
        Page->DetailTabs()->setCurrentIndex(c.sheet);
        Page->ImportFileItemClick();
        EXPECT_EQ(Logs.size(), c.logs) << c.file.toStdString();
        EXPECT_EQ(Errors, c.boxes) << c.file.toStdString();
    }
    ASSERT_EQ(Logs.size(), 0u);
    EXPECT_EQ(editors, 0);
    TPromoList stored(ListSetup());
    EXPECT_TRUE(Stored(stored, dtProdPercent)[0].second.empty());
}

// Collector data: each problem in its own box at once, without a line number; the product found
// is added and changed in the editor. On another sheet or in "By date" nothing is added.
TEST_F(TPromoViewTest, CollectorInputReportsEachProblemAtOnce)
{
    MakePromotions();
    MakeBarcodes();
    OpenPage();
    FocusPromo(QStringLiteral("Summer"));
    Page->DetailTabs()->setCurrentIndex(dtProdPercent);
    int editors = 0;
    Answer<TProdDiscountPromoEditor>([&](TProdDiscountPromoEditor &editor) {
        ++editors;
        editor.GetDataController()->item(0, TProdDiscountPromoEditor::DiscountColumn)->setData(Qt::EditRole, 10);
        editor.OKButton()->click();
    });
    QList<TCSVLine> lines{{QStringLiteral("111"), 1}, {QStringLiteral("5400000000002"), 3}, {QStringLiteral("222"), 1}};
    BarCodeReader()->Collect(&lines);
    EXPECT_EQ(Errors, (QStringList{QStringLiteral("Unknown barcode : 111"), QStringLiteral("Unknown barcode : 222")}));
    EXPECT_EQ(editors, 1);
    EXPECT_TRUE(Logs.empty());

    Errors.clear();
    Page->DetailTabs()->setCurrentIndex(dtGroupPercent);
    BarCodeReader()->Collect(&lines);
    Page->DetailTabs()->setCurrentIndex(dtProdPercent);
    Page->ModeTabs()->setCurrentIndex(TPromoView::ByDateSheet);
    BarCodeReader()->Collect(&lines);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("First select a promotion period.")});
    EXPECT_EQ(editors, 1);

    TPromoList stored(ListSetup());
    const auto rows = Stored(stored, dtProdPercent);
    ASSERT_EQ(rows[1].second.size(), 1u);
    EXPECT_EQ(rows[1].second[0]->FKey, 2);
    EXPECT_EQ(rows[1].second[0]->FValue[0], Money::FromInt(10));
    Page.reset();
    lines = {{QStringLiteral("5400000000001"), 1}};
    BarCodeReader()->Collect(&lines);   // the closed page no longer hears the collector
}

// The record-ID generator breaking while the third line is asked about: Juice, taken from the first
// line, is not stored either; no editor opens, the failure is named, and the page shows Spring as
// it is stored.
TEST_F(TPromoViewTest, AFailedImportStoresNoneOfItsProducts)
{
    MakePromotions();
    MakeBarcodes();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtProdPrice);
    UsePriceCodes();
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("import.csv"));
    DbTest::WriteFile(file, "2900005002503;1\n5400000000001;1\n5400000000002;1\n5400000000003;1\n");
    const QByteArray before = DbTest::ReadFile(DetailsFile());
    Page->ChooseImportFile = [&] { return file; };
    // Tea is under Spring's group discount: while it is asked about, the generator breaks.
    OnBox = [this](const QString &text) {
        if (text.startsWith(QStringLiteral("Tea")))
            QFile::resize(QDir(Dir.path()).filePath(QStringLiteral("Gen_ID.DBF")), 10);
    };
    int editors = 0;
    Answer<TSpecPricePromoEditor>([&](TSpecPricePromoEditor &editor) {
        ++editors;
        editor.OKButton()->click();
    });
    Page->ImportFileItemClick();
    EXPECT_EQ(editors, 0);
    EXPECT_EQ(Page->YesForAllMode(), 0);
    ASSERT_FALSE(Errors.isEmpty());
    EXPECT_TRUE(Errors.back().startsWith(QStringLiteral("Can not"))) << Errors.back().toStdString();
    EXPECT_EQ(DbTest::ReadFile(DetailsFile()), before);
    ASSERT_EQ(Page->PromoList()->SelectedPromo()->DetailsOf(dtProdPrice).size(), 1u);   // Cola, as it was
    EXPECT_EQ(Page->DetailGrid(dtProdPrice)->model()->rowCount(), 1);
    EXPECT_TRUE(Page->DetailGrid(dtProdPrice)->selectionModel()->selectedRows().isEmpty());
}

// Preview offers "Promotion" and "Items", Print "Export to Excel" too. The group discount sheet
// prints and exports each group followed by its products; LibreOffice reads the cells back.
TEST_F(TPromoViewTest, PrintMenuAndTheSpreadsheetOfASheet)
{
    MakePromotions();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtGroupPercent);
    Page->Preview();
    EXPECT_TRUE(Page->PromotionPrintAction()->isVisible());
    EXPECT_TRUE(Page->ItemsPrintAction()->isEnabled());
    EXPECT_FALSE(Page->ExportAction()->isVisible());
    Page->PrintMenu()->close();
    Page->Print();
    EXPECT_TRUE(Page->ExportAction()->isVisible());
    Page->PrintMenu()->close();

    int printed = 0;
    Page->OutputReport = [&](TReport &report, bool toPrinter) {
        report.Prepare();
        printed += toPrinter ? 1 : 0;
    };
    Page->ItemsPrintAction()->trigger();
    EXPECT_EQ(printed, 1);
    const TGridPrintPage page = Page->ItemsPage(dtGroupPercent);
    EXPECT_EQ(page.ReportTitle, QStringLiteral("Group discount promotion"));
    EXPECT_TRUE(page.Landscape);
    EXPECT_TRUE(page.Footer.Left.startsWith(QStringLiteral("Printed at [Date & Time Printed] by"))) << page.Footer.Left.toStdString();
    EXPECT_EQ(page.Footer.Right, QStringLiteral("Page [Page #] from [Total Pages]"));
    EXPECT_EQ(Page->ItemsPage(dtAmountPercent).ReportTitle, QString());
    // The print leaves out the columns that hold nothing (EAN here), the spreadsheet keeps them.
    const auto printedTable = Page->PrintedSheetTable(dtGroupPercent);
    const auto fullTable = Page->SheetTable(dtGroupPercent);
    EXPECT_LT(printedTable->columnCount(), fullTable->columnCount());
    EXPECT_EQ(printedTable->rowCount(), fullTable->rowCount());
    EXPECT_EQ(printedTable->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID"));

    const QString chosen = QDir(Dir.path()).filePath(QStringLiteral("groups"));
    QString offered;
    Page->ChooseExportFile = [&](const QString &name) {
        offered = name;
        return chosen;
    };
    QList<QUrl> opened;
    DesktopLinks::SetOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    Page->ExportAction()->trigger();
    DesktopLinks::SetOpener({});
    EXPECT_EQ(offered, QStringLiteral("Group discount.xlsx"));
    const QString xlsx = chosen + QStringLiteral(".xlsx");
    ASSERT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(xlsx)});

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QProcess convert;
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(Dir.path() + QStringLiteral("/lo")).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true"),
                            QStringLiteral("--outdir"), Dir.path(), xlsx});
    ASSERT_TRUE(convert.waitForFinished(180000));
    QFile csv(chosen + QStringLiteral(".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << convert.readAllStandardError().constData();
    const QStringList rows = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 5) << rows.join(u'|').toStdString();   // the heads, group 4, its three products
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("ID,Description,Include subgroups,Discount,PLU,Article,EAN,Shop: Standard price"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("4,"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral(",10.00"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral(",Tea long,,,2,"))) << rows[2].toStdString();
}

// A product not valid here: its row is red, the others are not, and the warning under the sheets
// counts it. An amount discount shows its level values as amounts when its row says so, else as
// percentages, and a zero as nothing.
TEST_F(TPromoViewTest, NotValidRowsAreRedAndAmountDiscountsShowTheirKind)
{
    MakePromotions();
    auto gone = std::make_unique<TNotValidProduct>();
    gone->SetID(9);
    gone->LongName = QStringLiteral("Old soda");
    ProductsList()->Add(std::move(gone));
    ASSERT_NE(ProductsList()->SeekProduct(9), nullptr);
    {
        TPromoList list(ListSetup());
        TPromo *spring = list.Items(0);
        TPromoDetail *soda = list.AddItem(*spring, dtProdPrice);
        soda->SetKey(9);
        list.Save(*soda);
        for (const auto &[total, amount] : {std::pair{50, true}, std::pair{100, false}}) {
            TPromoDetail *discount = list.AddItem(*spring, dtAmountPercent);
            discount->SetKey(total);
            discount->FUseSpecialPrice = amount;
            discount->FValue[0] = Money::FromInt(5);
            list.Save(*discount);
        }
    }
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    QAbstractItemModel *prices = Page->DetailGrid(dtProdPrice)->model();
    ASSERT_EQ(prices->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const bool soda = prices->index(row, 0).data().toInt() == 9;
        EXPECT_EQ(prices->index(row, 2).data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::red), soda) << row;
    }
    EXPECT_FALSE(Page->StatusBar()->isHidden());
    EXPECT_TRUE(Page->WarningLabel()->text().contains(QStringLiteral("There are 1 product(s)"))) << Page->WarningLabel()->text().toStdString();

    QAbstractItemModel *amounts = Page->DetailGrid(dtAmountPercent)->model();
    const int level1 = ColumnOf(dtAmountPercent, 11), level2 = ColumnOf(dtAmountPercent, 12);
    ASSERT_GE(level2, 0);
    QStringList shown;
    for (int row = 0; row < amounts->rowCount(); ++row)
        shown << amounts->index(row, level1).data().toString() + QLatin1Char('|') + amounts->index(row, level2).data().toString();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("5.00 %|"), QStringLiteral("5.00|")}));
}

// Bad tables end the operation with one error naming the table, and no stored row changes: a
// detail table whose header does not read and a number field holding text, when the page opens;
// a detail row held by another program, when its cell is typed.
TEST_F(TPromoViewTest, BadTablesGiveOneErrorNamingTheTableAndLoseNothing)
{
    MakePromotions();
    const QString details = QDir(Dir.path()).filePath(QStringLiteral("rtPromoDetl.DBF"));
    // The first row's first number field holds text where the tills write a number.
    const auto textInANumber = [](QByteArray bytes) {
        const int header = quint8(bytes[8]) | quint8(bytes[9]) << 8;
        int offset = 1;
        for (int field = 32; bytes[field] != '\r'; field += 32) {
            const int width = quint8(bytes[field + 16]);
            if (bytes[field + 11] == 'N') {
                bytes.replace(header + offset, width, QByteArray("many").leftJustified(width, ' '));
                break;
            }
            offset += width;
        }
        return bytes;
    };
    struct Case {
        const char *Kind;
        std::function<QByteArray(QByteArray)> Damage;   // of the detail table before the page opens
        int LockedRecord;                               // of the detail table while a cell is typed
        QString Expected;
    };
    const Case cases[] = {
        {"header that does not read", [](QByteArray bytes) { return bytes.left(20); }, 0, QStringLiteral("Can not open rtPromoDetl.DBF. Reason: ")},
        {"text in a number field", textInANumber, 0, QStringLiteral("Can not load rtPromoDetl.DBF. Reason: ")},
        {"row held by another program", {}, 1, QStringLiteral("Can not save rtPromoDetl.DBF. Reason: Record locked by another user.")},
    };
    const QByteArray intact = DbTest::ReadFile(details);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        Errors.clear();
        QByteArray expectedBytes = intact;
        if (c.Damage) {
            expectedBytes = c.Damage(intact);
            DbTest::WriteFile(details, expectedBytes);
        }
        OpenPage();
        if (c.LockedRecord) {
            ASSERT_NE(Page->PromoList(), nullptr);
            FocusPromo(QStringLiteral("Spring"));
            const auto held = HoldDetailRow(c.LockedRecord);
            ASSERT_TRUE(held);
            QAbstractItemModel *model = Page->DetailGrid(dtProdPrice)->model();
            const QModelIndex promo1 = model->index(0, ColumnOf(dtProdPrice, 21));
            model->setData(promo1, 1.5);
            EXPECT_EQ(promo1.data().toString(), QStringLiteral("3.00"));   // as stored
        } else {
            EXPECT_EQ(Page->PromoList(), nullptr);
        }
        ASSERT_EQ(Errors.size(), 1) << Errors.join(u'|').toStdString();
        EXPECT_TRUE(Errors[0].startsWith(c.Expected)) << Errors[0].toStdString();
        Page.reset();
        EXPECT_EQ(DbTest::ReadFile(details), expectedBytes);
        DbTest::WriteFile(details, intact);
    }
}

// The rows the page writes, read as the tills read them (python3-dbfread): a typed promo price, a
// price-coded import and a drag copy to Summer.
TEST_F(TPromoViewTest, WrittenRowsReadByAnIndependentReader)
{
    MakePromotions();
    MakeBarcodes();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    QAbstractItemModel *model = Page->DetailGrid(dtProdPrice)->model();
    model->setData(model->index(0, ColumnOf(dtProdPrice, 21)), 2.5);
    UsePriceCodes();
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("import.csv"));
    DbTest::WriteFile(file, "2900005001991;1\n");
    Page->ChooseImportFile = [&] { return file; };
    Answer<TSpecPricePromoEditor>([](TSpecPricePromoEditor &editor) { editor.OKButton()->click(); });
    Page->ImportFileItemClick();
    Page->DetailGrid(dtProdPrice)->selectAll();
    TPromoList &list = *Page->PromoList();
    const TPromo *spring = list.SelectedPromo();
    TPromo *summer = list.Items(0) == spring ? list.Items(1) : list.Items(0);
    ASSERT_TRUE(Page->DropDetails(summer));
    const QString s = QString::number(spring->ID), u = QString::number(summer->ID);
    Page.reset();

    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/rtPromoDetl.DBF'):
    if r['REC_TYPE'] == 0:
        print(r['PROMOID'], r['KEYDATA'], '%.2f' % (r['VALUE1'] or 0), r['SPEC_PRICE'], '%.2f' % (r['PRICE1'] or 0))
)"), Dir.path()});
    ASSERT_TRUE(reader.waitForFinished(30000));
    QStringList rows = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    rows.sort();
    QStringList expected{s + QStringLiteral(" 1 2.50 False 0.00"), s + QStringLiteral(" 5 0.00 True 1.99"),
                         u + QStringLiteral(" 1 2.50 False 0.00"), u + QStringLiteral(" 5 0.00 True 1.99")};
    expected.sort();
    EXPECT_EQ(rows, expected) << reader.readAllStandardError().toStdString();
}

// A group discount on Summer for group 4, whose Tea and Water Summer already has: Tea is asked
// about with Yes to All offered, and after Yes to All Water is not asked; the group is stored.
// A No instead cancels the add.
TEST_F(TPromoViewTest, YesToAllDuringAGroupAddAsksNoFurther)
{
    MakePromotions();
    {
        TPromoList list(ListSetup());
        TPromo *summer = list.Items(1);
        for (int plu : {2, 3}) {
            TPromoDetail *price = list.AddItem(*summer, dtProdPrice);
            price->SetKey(plu);
            list.Save(*price);
        }
    }
    OpenPage();
    FocusPromo(QStringLiteral("Summer"));
    Page->DetailTabs()->setCurrentIndex(dtGroupPercent);
    Page->SelectGroup = [](int, QString &key) {
        key = QStringLiteral("4");
        return true;
    };
    const auto addGroup = [this] {
        Answer<TGroupDiscountPromoEditor>([](TGroupDiscountPromoEditor &editor) {
            editor.cxDiscountEdit->setValue(15);
            editor.OKButton()->click();
        });
        Page->AddItem();
    };
    Answers[QStringLiteral("Tea")] = MessageBoxes::NoButton;
    addGroup();
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(Page->DetailGrid(dtGroupPercent)->model()->rowCount(), 0);

    Errors.clear();
    Answers[QStringLiteral("Tea")] = QMessageBox::YesToAll;
    addGroup();
    ASSERT_EQ(Errors.size(), 1) << Errors.join(u'|').toStdString();
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Tea"))) << Errors[0].toStdString();
    EXPECT_EQ(Page->YesForAllMode(), 0);
    TPromoList stored(ListSetup());
    const auto rows = Stored(stored, dtGroupPercent);
    ASSERT_EQ(rows[1].second.size(), 1u);
    EXPECT_EQ(rows[1].second[0]->FKey, 4);
}

// Each price level's columns stand under a band of the level's name, after the product's band;
// the column heads no longer repeat the level, the printed sheet does. The set sheets have the
// same bands over the prices of sets and lines.
TEST_F(TPromoViewTest, PriceLevelsAreBandsOverTheirColumns)
{
    MakePromotions();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    const TGridView &prices = *Page->DetailView(dtProdPrice);
    const auto bandOf = [](const TGridView &view, int column) {
        const int band = view.ColumnBand(column);
        return band < 0 ? QString() : view.Bands()[std::size_t(band)].Caption;
    };
    const struct {
        int Tag;
        const char *Band;
    } cases[] = {{1, "Product"}, {4, "Product"}, {5, "Selected price only"}, {11, "Shop"}, {21, "Shop"}, {201, "Shop"}, {22, "Bar"}, {102, "Bar"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Tag);
        ASSERT_GE(ColumnOf(dtProdPrice, c.Tag), 0);
        EXPECT_EQ(bandOf(prices, ColumnOf(dtProdPrice, c.Tag)), QString::fromLatin1(c.Band));
    }
    EXPECT_EQ(prices.SourceModel()->headerData(ColumnOf(dtProdPrice, 22), Qt::Horizontal).toString(), QStringLiteral("Promo price"));
    // A band's columns stand together, the level bands after the product's.
    QStringList shownBands;
    for (int column : prices.ShownColumns())
        if (shownBands.isEmpty() || shownBands.back() != bandOf(prices, column))
            shownBands << bandOf(prices, column);
    EXPECT_EQ(shownBands, (QStringList{QStringLiteral("Product"), QStringLiteral("Selected price only"), QStringLiteral("Shop"), QStringLiteral("Bar")}));
    const auto sheet = Page->SheetTable(dtProdPrice);
    QStringList heads;
    for (int column = 0; column < sheet->columnCount(); ++column)
        heads << sheet->headerData(column, Qt::Horizontal).toString();
    EXPECT_TRUE(heads.contains(QStringLiteral("Bar: Promo price"))) << heads.join(u'|').toStdString();
    EXPECT_TRUE(heads.contains(QStringLiteral("PLU")));

    const TGridView &sets = *Page->DetailView(dtProdSet);
    QStringList setBands;
    for (int column : sets.ShownColumns())
        if (setBands.isEmpty() || setBands.back() != bandOf(sets, column))
            setBands << bandOf(sets, column);
    EXPECT_EQ(setBands, (QStringList{QStringLiteral("Product set"), QStringLiteral("Shop"), QStringLiteral("Bar")}));
    EXPECT_EQ(Page->DetailView(dtVoucherPromoDetail)->Bands().size(), 0u);   // no price levels, no bands
}

// Spring's product set "Menu" (Cola or else Tea, and Water) as a tree: the set opens to its lines,
// Cola to its alternative. The set's price is edited in the tree and stored, a line is read only.
// Ctrl+C opens every set when none is open and closes them all when any is; the product filter
// reaches the lines; the spreadsheet lists the set with its lines.
TEST_F(TPromoViewTest, SetsOpenToTheirLinesAndCtrlCOpensOrClosesThemAll)
{
    MakePromotions();
    {
        TPromoList list(ListSetup());
        TPromo *spring = list.Items(0)->Name == QLatin1String("Spring") ? list.Items(0) : list.Items(1);
        auto *set = static_cast<TPromoDetailSet *>(list.AddItem(*spring, dtProdSet));
        set->Name = QStringLiteral("Menu");
        TPromoSetItem *cola = set->AddLine();
        cola->SetKey(1);
        cola->FQty = 1;
        auto tea = std::make_unique<TPromoSetItem>();
        tea->SetKey(2);
        tea->FParent = cola;
        tea->FPromoSet = set;
        cola->FAlternative.push_back(std::move(tea));
        set->AddLine()->SetKey(3);
        list.SaveSetWithLines(*set);
    }
    OpenPage();
    Page->show();
    Page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Page.get()));
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtProdSet);
    QTreeView *grid = Page->DetailGrid(dtProdSet);
    QAbstractItemModel *tree = grid->model();
    ASSERT_EQ(tree->rowCount(), 1);
    const QModelIndex menu = tree->index(0, 0);
    EXPECT_EQ(menu.data().toString(), QStringLiteral("Menu"));
    ASSERT_EQ(tree->rowCount(menu), 2);
    const QModelIndex cola = tree->index(0, 0, menu);
    EXPECT_EQ(cola.data().toString(), QStringLiteral("Cola long"));
    EXPECT_EQ(tree->index(1, 0, menu).data().toString(), QStringLiteral("Water long"));
    ASSERT_EQ(tree->rowCount(cola), 1);
    EXPECT_EQ(tree->index(0, 0, cola).data().toString(), QStringLiteral("Tea long"));

    int price = -1;   // the first level's price
    for (int column = 0; column < tree->columnCount() && price < 0; ++column)
        if (tree->headerData(column, Qt::Horizontal).toString() == QLatin1String("Price inc. VAT"))
            price = column;
    ASSERT_GE(price, 0);
    EXPECT_TRUE(tree->flags(tree->index(0, price)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(tree->flags(tree->index(0, price, menu)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(tree->setData(tree->index(0, price), 7.5));
    {
        TPromoList stored(ListSetup());
        const auto rows = Stored(stored, dtProdSet);
        ASSERT_EQ(rows[0].second.size(), 1u);
        EXPECT_EQ(MoneyOf(rows[0].second[0]->GetValue(11)), Money::Parse(QStringLiteral("7.50")));
    }

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(grid->isExpanded(tree->index(0, 0)));
    EXPECT_TRUE(grid->isExpanded(tree->index(0, 0, tree->index(0, 0))));
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(Page->AnySetExpanded(dtProdSet));
    grid->expand(tree->index(0, 0));   // one open set: Ctrl+C closes
    QTest::keyClick(Page->PeriodsGrid(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(Page->AnySetExpanded(dtProdSet));

    EXPECT_EQ(Page->SheetTable(dtProdSet)->rowCount(), 4);   // Menu, Cola, Tea, Water
    Page->PLUEdit->setText(QStringLiteral("3"));
    Page->ApplyFilter();
    ASSERT_EQ(tree->rowCount(), 1);
    ASSERT_EQ(tree->rowCount(tree->index(0, 0)), 1);
    EXPECT_EQ(tree->index(0, 0, tree->index(0, 0)).data().toString(), QStringLiteral("Water long"));
}

// A promotion made in the "Promotion" dialog is stored, listed and focused; a detail dropped on it
// is stored with it. Erasing it, confirmed, takes it and that detail out of the tables and leaves
// the other promotions as they were.
TEST_F(TPromoViewTest, PromotionAddedThroughTheDialogAndErased)
{
    MakePromotions();
    TPosList stations;
    stations.CreateBusiness(1, "Shop");
    stations.CreatePos({1});
    stations.Find(1)->Name = QStringLiteral("Till 1");
    stations.Find(1)->BusinessID = 1;
    CreatePromoValidTable(Dir.path());
    TPromoValidity validity;
    validity.SetSize(8);
    validity.Setup(1, Dir.path());
    PromotionDlgStations = {&stations, &validity, nullptr, true};
    OpenPage();
    Answer<TPromotionDlg>([this](TPromotionDlg &dialog) {
        dialog.NameEdit->setText(QStringLiteral("Autumn"));
        dialog.FromDatePicker->setDate(QDate(2026, 9, 1));
        dialog.UntilDatePicker->setDate(QDate(2026, 11, 30));
        dialog.FramePosValidity1->Reset(false);
        dialog.FramePosValidity1->GetBits().SetBit(0, true);
        dialog.OKButton()->click();
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the dialog refused OK: " << Errors.join(u'|').toStdString();
            dialog.reject();
        }
    });
    Page->AddPromo();
    EXPECT_EQ(Page->PeriodsSource()->rowCount(), 3);
    EXPECT_EQ(Page->PeriodsGrid()->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("Autumn"));
    TPromo *autumn = Page->PromoList()->SelectedPromo();
    ASSERT_TRUE(autumn && autumn->Name == QLatin1String("Autumn"));
    const int autumnId = autumn->ID;
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtProdPrice);
    Page->DetailGrid(dtProdPrice)->selectAll();
    ASSERT_TRUE(Page->DropDetails(autumn));
    {
        TPromoList stored(ListSetup());
        ASSERT_EQ(stored.Count(), 3);
        const TPromo *kept = stored.FindPromo(autumnId);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->Name, QStringLiteral("Autumn"));
        EXPECT_EQ(kept->FromDate, double(DateToDayNumber(QDate(2026, 9, 1))));
        EXPECT_EQ(kept->DetailsOf(dtProdPrice).size(), 1u);
    }

    FocusPromo(QStringLiteral("Autumn"));
    Page->DeletePromo();
    EXPECT_EQ(Page->PeriodsSource()->rowCount(), 2);
    TPromoList stored(ListSetup());
    ASSERT_EQ(stored.Count(), 2);
    EXPECT_FALSE(stored.FindPromo(autumnId));
    const auto rows = Stored(stored, dtProdPrice);
    EXPECT_EQ(rows[0].second.size() + rows[1].second.size(), 1u);   // Spring's Cola only
    PromotionDlgStations = {};
    validity.CloseTable();
}

// Each grid view keeps its own layout: widths set in the special prices, the set tree and the
// group tree come back when the page opens again, each in its own view.
TEST_F(TPromoViewTest, GridLayoutsAreKeptPerView)
{
    MakePromotions();
    Data.FormsPath = Dir.filePath(QStringLiteral("forms")) + u'/';
    ASSERT_TRUE(QDir().mkpath(Data.FormsPath));
    FreeProfileManager();
    const int promo2 = [this] {
        OpenPage();
        return ColumnOf(dtProdPrice, 22);
    }();
    const struct {
        int Kind, Column, Width;
    } cases[] = {{dtProdPrice, promo2, 123}, {dtProdSet, 0, 211}, {dtGroupPercent, 5, 97}};
    for (const auto &c : cases)
        Page->DetailGrid(c.Kind)->header()->resizeSection(c.Column, c.Width);
    Page.reset();
    OpenPage();
    for (const auto &c : cases)
        EXPECT_EQ(Page->DetailGrid(c.Kind)->header()->sectionSize(c.Column), c.Width) << c.Kind;
    EXPECT_NE(Page->DetailGrid(dtQtySet)->header()->sectionSize(0), 211);
    Page.reset();
    FreeProfileManager();
}

// A group discount opens to its products; ticking "Include subgroups" in the grid reads the
// group's products again: "Drinks" has none of its own, its subgroup "Cold" three.
TEST_F(TPromoViewTest, GroupDiscountsOpenToTheirProducts)
{
    MakePromotions();
    {
        TPromoList list(ListSetup());
        TPromo *spring = list.Items(0)->Name == QLatin1String("Spring") ? list.Items(0) : list.Items(1);
        TPromoDetail *drinks = list.AddItem(*spring, dtGroupPercent);
        drinks->SetKey(3);
        list.Save(*drinks);
    }
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    QAbstractItemModel *tree = Page->DetailGrid(dtGroupPercent)->model();
    ASSERT_EQ(tree->rowCount(), 2);
    const int drinks = tree->index(0, 0).data().toInt() == 3 ? 0 : 1;
    EXPECT_EQ(tree->rowCount(tree->index(1 - drinks, 0)), 3);
    EXPECT_EQ(tree->rowCount(tree->index(drinks, 0)), 0);
    EXPECT_EQ(tree->index(0, 1, tree->index(1 - drinks, 0)).data().toString(), QStringLiteral("Tea long"));
    const int subgroups = 2;   // "Include subgroups"
    ASSERT_EQ(tree->headerData(subgroups, Qt::Horizontal).toString(), QStringLiteral("Include subgroups"));
    ASSERT_TRUE(tree->setData(tree->index(drinks, subgroups), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(tree->rowCount(), 2);
    EXPECT_EQ(tree->rowCount(tree->index(drinks, 0)), 3);
}

// Rule tables that do not load (an operator the engine does not know): the page opens on its
// promotions, and every edit, which shows rules, is refused saying why.
TEST_F(TPromoViewTest, WithoutRulesThePageStaysOpenAndRefusesEditsSayingWhy)
{
    MakePromotions();
    AddRows(OperatorFile, {{150, "an operator nobody knows", 1}});
    OpenPage();
    ASSERT_EQ(Errors.size(), 1) << Errors.join(u'|').toStdString();
    const QString loadError = Errors[0];
    ASSERT_NE(Page->PromoList(), nullptr);
    EXPECT_EQ(RuleEngine(), nullptr);
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtProdPrice);
    Page->DetailGrid(dtProdPrice)->selectAll();
    const std::vector<std::pair<const char *, std::function<void()>>> edits = {
        {"change the promotion", [&] { Page->ChangePromo(); }},
        {"add a promotion", [&] { Page->AddPromo(); }},
        {"change the special price", [&] { Page->ChangeItem(); }},
        {"add a special price", [&] { Page->AddItem(); }},
    };
    for (const auto &[what, edit] : edits) {
        SCOPED_TRACE(what);
        Errors.clear();
        edit();
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_EQ(Errors[0], QStringLiteral("Can not change promotions: the promotion rules did not load. Reason: ") + loadError);
    }
}

// A switch of the user's language renames rule types and operators and keeps the loaded rules
// (and the tables' exclude list) as they are.
TEST_F(TPromoViewTest, ALanguageSwitchRenamesTheRulesWordsOnly)
{
    MakePromotions();
    TFileDictionary &dictionary = TallricLanguageManager()->Dictionary();
    const int before = dictionary.Language();
    OpenPage();
    ASSERT_NE(RuleEngine(), nullptr);
    TRuleSet *lunch = RuleEngine()->RuleSets().FindRuleSet(1);
    ASSERT_NE(lunch, nullptr);
    lunch->SetName(QStringLiteral("edited, not saved"));
    Errors.clear();
    dictionary.SetLanguage(3);
    Page->LanguageChanged(3);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();
    EXPECT_EQ(RuleEngine()->RuleTypes().GetByTypeId(4)->GetName(), "Menge von %N %O");
    EXPECT_EQ(RuleEngine()->RuleOperators().FindOperator(202)->GetName(), "ist mehr als %V1");
    EXPECT_EQ(RuleEngine()->RuleSets().FindRuleSet(1), lunch);
    EXPECT_EQ(lunch->GetName(), "edited, not saved");
    EXPECT_EQ(RuleEngine()->ExcludeLists().FindExcludeList(70)->GetItemCount(), 2);
    dictionary.SetLanguage(before);
}

// "Clear Rules" on a group discount whose row another program holds: OK is refused with the
// reason, the editor stays open, and the rules and the row stay as they were; a changed discount
// whose save fails leaves the detail in memory as stored.
TEST_F(TPromoViewTest, RulesOfADetailWhoseRowIsHeldStayWithTheRow)
{
    MakePromotionsWithGroupRules();
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtGroupPercent);
    QTreeView *grid = Page->DetailGrid(dtGroupPercent);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    const auto held = HoldDetailRow(2);
    ASSERT_TRUE(held);
    bool stayedOpen = false;
    Answer<TGroupDiscountPromoEditor>([&](TGroupDiscountPromoEditor &editor) {
        editor.FramePromoRules1->ClearRules->trigger();
        editor.OKButton()->click();
        stayedOpen = editor.isVisible();
        editor.reject();
    });
    Errors.clear();
    Page->ChangeItem();
    // A changed discount alone passes OK; its save fails and the detail is back as stored.
    Answer<TGroupDiscountPromoEditor>([](TGroupDiscountPromoEditor &editor) {
        editor.cxDiscountEdit->setValue(55);
        editor.OKButton()->click();
    });
    Page->ChangeItem();
    const TPromoDetail *group = Page->PromoList()->Items(0)->DetailsOf(dtGroupPercent)[0];
    EXPECT_EQ(group->FValue[0], Money::FromInt(10));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(Errors.size(), 2) << Errors.join(u'|').toStdString();
    for (const QString &error : Errors)
        EXPECT_TRUE(error.startsWith(QStringLiteral("Can not save rtPromoDetl.DBF. Reason: Record locked by another user."))) << error.toStdString();
    EXPECT_EQ(Snapshot(), held->Rules);
    EXPECT_EQ(DbTest::ReadFile(DetailsFile()), held->Details);
    EXPECT_EQ(RuleEngine()->RuleSets().FindRuleSet(1)->GetRuleCount(), 3);
    EXPECT_EQ(Page->PromoList()->Items(0)->DetailsOf(dtGroupPercent)[0]->FRuleSetId, 1);
}

// Two special prices changed together, their rules cleared for both, while another program holds
// the second one's row: OK is refused with the reason and the editor stays open; no rule and no
// row is written.
TEST_F(TPromoViewTest, RulesOfSeveralProductsWhoseRowIsHeldStayWithTheRows)
{
    MakePromotions();
    {
        TPromoList list(ListSetup());
        TPromoDetail *cola = list.Items(0)->DetailsOf(dtProdPrice)[0];
        cola->FRuleSetId = 1;
        list.Save(*cola);
        TPromoDetail *tea = list.AddItem(*list.Items(0), dtProdPrice);
        tea->SetKey(2);
        tea->FValue[0] = Money::Parse(QStringLiteral("2.00"));
        list.Save(*tea);   // row 3
    }
    OpenPage();
    FocusPromo(QStringLiteral("Spring"));
    Page->DetailTabs()->setCurrentIndex(dtProdPrice);
    QTreeView *grid = Page->DetailGrid(dtProdPrice);
    const QItemSelection both(grid->model()->index(0, 0), grid->model()->index(1, 0));
    grid->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const auto held = HoldDetailRow(3);
    ASSERT_TRUE(held);
    int shown = 0, firstKey = 0;
    bool stayedOpen = false;
    Answer<TSpecPricePromoEditor>([&](TSpecPricePromoEditor &editor) {
        shown = int(editor.ExchangeData()->PromoList.size());
        firstKey = editor.ExchangeData()->PromoList.front()->FKey;
        editor.MultiRuleEditingConfirmed = true;
        editor.FramePromoRules1->ClearRules->trigger();
        editor.OKButton()->click();
        stayedOpen = editor.isVisible();
        editor.reject();
    });
    Errors.clear();
    Page->ChangeItem();
    ASSERT_EQ(shown, 2);
    EXPECT_EQ(firstKey, 1);   // the held row is not the one the editor shows the rules of
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(Errors.size(), 1) << Errors.join(u'|').toStdString();
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Can not save rtPromoDetl.DBF. Reason: Record locked by another user."))) << Errors[0].toStdString();
    EXPECT_EQ(Snapshot(), held->Rules);
    EXPECT_EQ(DbTest::ReadFile(DetailsFile()), held->Details);
    EXPECT_EQ(RuleEngine()->RuleSets().FindRuleSet(1)->GetRuleCount(), 3);
}

// A group discount's rules cleared and its row changed, ended before each of its writes: the next
// open shows the rules with the old row or neither rules nor rule set with the new row, and a
// second save finishes it.
TEST_F(TPromoViewTest, ADetailsRulesAndRowAreWholeAfterAKillAtEveryWrite)
{
    MakePromotionsWithGroupRules();
    const auto clear = WithRules([](TPromoList &list, TPromoRuleEngine &engine, const auto &stage) {
        TPromoDetail *group = list.FindPromo(1)->DetailsOf(dtGroupPercent)[0];
        if (TRuleSet *set = engine.RuleSets().FindRuleSet(group->FRuleSetId)) {
            TPromoRuleDataSource tree(set);
            tree.ClearRules();
            stage(tree);
        }
        group->FRuleSetId = 0;
        group->FPriority = 2;
        list.Save(*group);
    });
    ExpectPromoTablesWhole(Dir.path(), clear, {"RTPROMODETL.DBF", "RTPROMORULE.DBF", "RTPROMORULESET.DBF", "RTPROMORULESETLINES.DBF"});
}

// Cola's special price merged and Tea added with a copy of rule set 3, as the special price
// editor's OK gives them: ended before each write, the next open shows all of it or none; a retry
// finds Tea and writes no second rule set.
TEST_F(TPromoViewTest, MergedAndAddedProductsAreWholeAfterAKillAtEveryWrite)
{
    MakePromotions();
    const auto add = WithRules([](TPromoList &list, TPromoRuleEngine &engine, const auto &stage) {
        TPromo &spring = *list.FindPromo(1);
        std::vector<TPromoDetail *> rows{spring.DetailsOf(dtProdPrice)[0]};
        rows[0]->FValue[0] = Money::Parse(QStringLiteral("1.25"));
        std::unique_ptr<TPromoDetail> tea = list.NewItem(dtProdPrice);
        tea->FPromo = &spring;
        tea->SetKey(2);
        if (TPromoDetail *same = FindMergeTarget(spring.DetailsOf(dtProdPrice), *tea)) {
            rows.push_back(same);
        } else {
            auto created = engine.CreateRuleSet();
            created->Init();
            auto *set = static_cast<TRuleSet *>(engine.RuleSets().AddItem(std::move(created)));
            set->Assign(*engine.RuleSets().FindRuleSet(3));
            TPromoRuleDataSource tree(set);
            stage(tree);
            tea->FRuleSetId = set->Id;
            rows.push_back(spring.Add(std::move(tea)));
        }
        list.Save(rows);
    });
    // A run ended after taking its IDs leaves a gap: the retry's new rows carry later ones.
    const auto newIds = [](WholeAtEveryKill::TSnapshot &tables) {
        static const QRegularExpression taken(QStringLiteral("(^|\\|)(5\\d\\d|10[3-9])(?=\\||$)"));
        for (QStringList &rows : tables)
            for (QString &row : rows)
                row.replace(taken, QStringLiteral("\\1<new>"));
    };
    ExpectPromoTablesWhole(Dir.path(), add, {"RTPROMODETL.DBF", "RTPROMORULE.DBF", "RTPROMORULESET.DBF", "RTPROMORULESETLINES.DBF"}, newIds);
}

// The new products of an import (Tea, and Juice at its coded price) beside Cola, which Spring has:
// ended before each write, the next open shows both new rows or neither; a retry finds them.
TEST_F(TPromoViewTest, AnImportsNewProductsAreWholeAfterAKillAtEveryWrite)
{
    MakePromotions();
    const auto import = [](const QString &root) {
        TKeyGen keyGen(root);
        TPromoList list(TPromoListSetup{root, &keyGen, nullptr, nullptr, 0});
        TPromo &spring = *list.FindPromo(1);
        std::vector<TPromoDetail *> added;
        for (const int plu : {1, 2, 5}) {
            std::unique_ptr<TPromoDetail> made = list.NewItem(dtProdPrice);
            made->FPromo = &spring;
            made->SetKey(plu);
            made->FUseSpecialPrice = plu == 5;
            made->FSpecialPrice[0] = plu == 5 ? Money::Parse(QStringLiteral("2.50")) : Money();
            if (!FindSameItem(spring.DetailsOf(dtProdPrice), *made))
                added.push_back(spring.Add(std::move(made)));
        }
        list.SaveAdded(spring, added);
    };
    const auto newIds = [](WholeAtEveryKill::TSnapshot &tables) {
        static const QRegularExpression taken(QStringLiteral("(^|\\|)(10[3-9])(?=\\||$)"));
        for (QStringList &rows : tables)
            for (QString &row : rows)
                row.replace(taken, QStringLiteral("\\1<new>"));
    };
    const WholeAtEveryKill::TOutcome outcome = ExpectPromoTablesWhole(Dir.path(), import, {"RTPROMODETL.DBF"}, newIds);
    EXPECT_GT(outcome.New, 0);
}

// Rules an editor's OK gave to the list, whose detail row another program then holds: the save
// writes neither, and the engine holds the stored rules again.
TEST_F(TPromoViewTest, RulesWhoseDetailRowIsRefusedAreNotWrittenAndComeBack)
{
    MakePromotionsWithGroupRules();
    Load();
    TPromoList list(ListSetup());
    TPromoDetail *group = list.Items(0)->DetailsOf(dtGroupPercent)[0];
    const auto held = HoldDetailRow(2);
    ASSERT_TRUE(held);
    {
        TPromoRuleDataSource tree(Engine->RuleSets().FindRuleSet(1));
        tree.ClearRules();
        TPromoRuleSaver saver(Module.get(), Engine.get());
        saver.StageInto(&list.RuleChange(Module.get(), Engine.get()));
        tree.Save(saver);
    }
    EXPECT_EQ(Engine->RuleSets().FindRuleSet(1), nullptr);
    EXPECT_EQ(Snapshot(), held->Rules);   // staged only
    group->FRuleSetId = 0;
    try {
        list.Save(*group);
        ADD_FAILURE() << "no error";
    } catch (const EPromoRuleTableError &error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not save rtPromoDetl.DBF. Reason: Record locked by another user."))) << error.what();
    }
    held->Release();
    EXPECT_EQ(Snapshot(), held->Rules);
    EXPECT_EQ(DbTest::ReadFile(DetailsFile()), held->Details);
    ASSERT_NE(Engine->RuleSets().FindRuleSet(1), nullptr);
    EXPECT_EQ(Engine->RuleSets().FindRuleSet(1)->GetRuleCount(), 3);
    // Nothing is left staged: the next save writes the row alone.
    group->FRuleSetId = 1;
    list.Save(*group);
    EXPECT_EQ(Snapshot(), held->Rules);
}
