#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/PriceBarCode.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "products/tests/ProductTables.h"
#include "promotions/editors/FramePromoRules.h"
#include "promotions/editors/PromoGridCells.h"
#include "promotions/editors/SetPromoEditors.h"
#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoList.h"
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/tests/PromoProductsFixture.h"
#include "promotions/tests/RuleTablesFixture.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeView>

namespace {

Money SetP(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

const QString SetRowsFile = QStringLiteral("rtPromoSet.DBF");
const QString SetLineRowsFile = QStringLiteral("rtPromoSetDtl.DBF");

} // namespace

// The products of MakePromoProducts, "Menu" the configured set product; promotion
// "Spring" being edited and "Other" over the same days with a special price on Tea; the barcode
// table knows Cola, Tea and the in-store code of Juice.
struct TSetPromoEditors : TRuleTables {
    TDravikData Data;
    std::unique_ptr<TPromoList> List;
    TPromo *Spring = nullptr;
    QStringList Boxes;
    QList<int> Answers;   // of the warning boxes, in turn

    void SetUp() override
    {
        TRuleTables::SetUp();
        Load();
        SetDravikData(&Data);
        Data.ProductSetPLU = 4;
        MakePromoProducts(Dir.path(), Data);
        MakeTable(Dir.path(), "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
                  {{1, 0, "5400000000001"}, {2, 0, "5400000000002"}, {5, 0, "2900005"}});
        CreatePromoTables(Dir.path());
        for (int def : {int(KG_PROMODETAIL), int(KG_PROMOSETITEM)}) {
            KeyGen->GenerateKey(def);
            KeyGen->AcceptKey(100);
        }
        List = std::make_unique<TPromoList>(TPromoListSetup{Dir.path(), KeyGen.get(), nullptr, nullptr, 4});
        Spring = AddPromo("Spring");
        TPromo *other = AddPromo("Other");
        TPromoDetail *tea = List->AddItem(*other, dtProdPrice);
        tea->SetKey(2);
        List->Save(*tea);
        List->EditedPromo = Spring;
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            if (kind == MessageBoxes::bkConfirm)
                return int(MessageBoxes::YesButton);   // the delete confirmation
            Boxes << text;
            if (kind == MessageBoxes::bkWarning && !Answers.isEmpty())
                return Answers.takeFirst();
            return int(MessageBoxes::CancelButton);
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        List.reset();
        DestroyPromoProducts();
        SetDravikData(nullptr);
    }

    TPromo *AddPromo(const char *name)
    {
        auto made = std::make_unique<TPromo>();
        made->Name = QString::fromLatin1(name);
        made->FromDate = double(DateToDayNumber(QDate(2026, 3, 1)));
        made->ToDate = double(DateToDayNumber(QDate(2026, 5, 31)));
        TPromo *promo = made.get();
        List->Save(std::move(made));
        return promo;
    }
    static TProductInfo *Product(int plu) { return ProductsList()->SeekProduct(plu); }

    // A new set of the kind in "Spring", as the page makes it: not in its details, not stored.
    template <class S>
    std::unique_ptr<S> NewSet()
    {
        auto set = std::make_unique<S>();
        set->FPromo = Spring;
        return set;
    }
    template <class E>
    std::unique_ptr<E> Editor(TPromoDetailSet &set, QList<int> pick = {})
    {
        auto editor = std::make_unique<E>();
        editor->UseRules(Engine.get(), Module.get());
        editor->SetPromoViewForm(List.get(), nullptr);
        editor->SeekProducts = [this, pick](QList<TProductInfo *> &products) {
            for (int plu : pick)
                products << Product(plu);
            return true;
        };
        editor->SetReference(&set);
        editor->BeforeEdit();
        return editor;
    }
    template <class E>
    static void Pick(E &editor, QList<int> pick)
    {
        editor.SeekProducts = [pick](QList<TProductInfo *> &products) {
            for (int plu : pick)
                products << Product(plu);
            return true;
        };
    }
    QList<int> StoredLines(const char *field = "PLU") const
    {
        QList<int> values;
        for (const QJsonValue &row : Read(SetLineRowsFile))
            values << row.toObject().value(QString::fromLatin1(field)).toInt();
        return values;
    }
    static QList<int> Keys(const TPromoDetailSet &set)
    {
        QList<int> keys;
        for (const auto &line : set.FSubitems)
            keys << line->FKey;
        return keys;
    }
    static Money Cell(QTableWidget *grid, int row, int column) { return PromoCells::CellMoney(grid, row, column); }
    static void Type(QTableWidget *grid, int row, int column, const char *value)
    {
        grid->item(row, column)->setData(Qt::EditRole, SetP(value).ToDouble());
    }
};

// The first line stores the set and the line at once; from then on Cancel, Escape and the close
// request leave the dialog open. Products are checked one by one: an auto-combined one is refused
// with a message, "No" to the overlap question skips that product only, one already in the set
// is not added twice.
TEST_F(TSetPromoEditors, ProductSetStoresAtOnceAndLocksCancel)
{
    auto set = NewSet<TProductSet>();
    Answers = {QMessageBox::No};
    auto editor = Editor<TProductSetPromoEditor>(*set, {4, 2, 1});
    editor->show();
    EXPECT_FALSE(editor->CancelDisabled());
    EXPECT_EQ(editor->cxMenuEdit->text(), QStringLiteral("Menu long"));   // the configured product

    editor->AddProducts();
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Boxes.value(0), QStringLiteral("Can not add autocombine product to promotion"));
    EXPECT_TRUE(Boxes.value(1).contains(QStringLiteral("is under promotion"))) << Boxes.value(1).toStdString();
    EXPECT_EQ(Keys(*set), QList<int>{1});
    EXPECT_TRUE(editor->CancelDisabled());
    EXPECT_NE(set->FKey, 0);
    EXPECT_EQ(Read(SetRowsFile).size(), 1);
    EXPECT_EQ(StoredLines(), QList<int>{1});
    EXPECT_EQ(StoredLines("QTY"), QList<int>{1});
    EXPECT_EQ(editor->FocusedLine(), set->FSubitems[0].get());

    editor->CancelButton()->click();
    editor->reject();
    editor->close();
    EXPECT_TRUE(editor->isVisible());

    // Again with Cola among others: it is met, not added; the rest is.
    Pick(*editor, {5, 1});
    editor->AddProducts();
    EXPECT_EQ(Keys(*set), (QList<int>{1, 5}));
    EXPECT_EQ(StoredLines(), (QList<int>{1, 5}));
    EXPECT_EQ(editor->FocusedLine(), set->FSubitems[0].get());
    editor->hide();
}

// Totals follow the lines' quantities (stored at once); with "Use sum of products" the promotion
// prices are the totals and can not be typed; typed prices convert with the menu product's VAT.
TEST_F(TSetPromoEditors, ProductSetPricesAndUseSumOfProducts)
{
    auto set = NewSet<TProductSet>();
    auto editor = Editor<TProductSetPromoEditor>(*set, {1, 2});
    editor->AddProducts();
    QTableWidget *prices = editor->cxPriceGridTableView;
    EXPECT_EQ(Cell(prices, 0, TProductSetPromoEditor::bTotalPriceColumn), SetP("5.49"));

    // Cola's quantity 3 through the grid: stored, totals updated.
    const QModelIndex qty = editor->ContextSource->index(0, 4);
    ASSERT_TRUE(editor->ContextSource->flags(qty) & Qt::ItemIsEditable);
    EXPECT_FALSE(editor->ContextSource->flags(editor->ContextSource->index(0, 5)) & Qt::ItemIsEditable);
    editor->ContextSource->setData(qty, 3);
    EXPECT_EQ(StoredLines("QTY"), (QList<int>{3, 1}));
    EXPECT_EQ(Cell(prices, 0, TProductSetPromoEditor::bTotalPriceColumn), SetP("13.47"));
    EXPECT_EQ(Cell(prices, 1, TProductSetPromoEditor::bTotalPriceColumn), SetP("15.30"));

    Type(prices, 0, TProductSetPromoEditor::bPromoPriceColumn, "12.10");
    EXPECT_EQ(Cell(prices, 0, TProductSetPromoEditor::bPromoPriceColumnEx), SetP("10.00"));
    Type(prices, 1, TProductSetPromoEditor::bPromoPriceColumnEx, "10.00");
    EXPECT_EQ(Cell(prices, 1, TProductSetPromoEditor::bPromoPriceColumn), SetP("12.10"));

    editor->UseSumOfProductsCheckBox->setChecked(true);
    EXPECT_EQ(Cell(prices, 0, TProductSetPromoEditor::bPromoPriceColumn), SetP("13.47"));
    EXPECT_FALSE(prices->item(0, TProductSetPromoEditor::bPromoPriceColumn)->flags() & Qt::ItemIsEditable);
    Pick(*editor, {5});
    editor->AddProducts();
    EXPECT_EQ(Cell(prices, 0, TProductSetPromoEditor::bPromoPriceColumn), SetP("15.47"));

    // No description: refused; then OK stores the totals as the set's prices.
    EXPECT_FALSE(editor->CanCloseOnOk());
    editor->DescriptionEdit->setText(QStringLiteral("Lunch menu"));
    ASSERT_TRUE(editor->CanCloseOnOk());
    editor->OnOkButton();
    EXPECT_TRUE(set->FNoDiscount);
    EXPECT_EQ(set->FValue[0], SetP("15.47"));
    const QJsonArray stored = Read(SetRowsFile);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toObject().value(QStringLiteral("NAME")).toString(), QStringLiteral("Lunch menu"));
    EXPECT_EQ(stored[0].toObject().value(QStringLiteral("QTY")).toInt(), 0);   // still the configured product
}

// Alternatives hang under their line; deleting the line erases them too, deleting an
// alternative only that one.
TEST_F(TSetPromoEditors, ProductSetAlternativesAndDelete)
{
    auto set = NewSet<TProductSet>();
    auto editor = Editor<TProductSetPromoEditor>(*set, {1, 5});
    editor->AddProducts();
    editor->cxContextGrid->setCurrentIndex(editor->ContextSource->index(0, 0));
    EXPECT_FALSE(editor->ContextSource->GetDetailHasChildren(0));
    Pick(*editor, {2, 3, 5});   // Juice is a line already
    editor->AddAlternatives();
    ASSERT_EQ(set->FSubitems[0]->FAlternative.size(), 2u);
    EXPECT_TRUE(editor->ContextSource->GetDetailHasChildren(0));
    EXPECT_EQ(editor->ContextSource->rowCount(editor->ContextSource->index(0, 0)), 2);
    EXPECT_EQ(StoredLines(), (QList<int>{1, 5, 2, 3}));
    EXPECT_EQ(StoredLines("MASTER_PLU"), (QList<int>{0, 0, 1, 1}));
    EXPECT_EQ(StoredLines("QTY"), (QList<int>{1, 1, 0, 0}));

    // An alternative, then the line with the other one.
    editor->cxContextGrid->setCurrentIndex(editor->ContextSource->IndexOf(set->FSubitems[0]->FAlternative[0].get()));
    editor->DeleteProduct();
    EXPECT_EQ(StoredLines(), (QList<int>{1, 5, 3}));
    editor->cxContextGrid->setCurrentIndex(editor->ContextSource->index(0, 0));
    editor->DeleteProduct();
    EXPECT_EQ(Keys(*set), QList<int>{5});
    EXPECT_EQ(StoredLines(), QList<int>{5});
    EXPECT_EQ(Cell(editor->cxPriceGridTableView, 0, TProductSetPromoEditor::bTotalPriceColumn), SetP("2.00"));
}

// Number of items: 1 is refused, 2 accepted. Unit price and total convert both ways once the row
// is posted; a new number of items recomputes the totals from the unit prices.
TEST_F(TSetPromoEditors, QtySetItemsAndPrices)
{
    auto set = NewSet<TQtySet>();
    auto editor = Editor<TQtySetPromoEditor>(*set);
    QTableWidget *prices = editor->cxPriceGridTableView;
    editor->DescriptionEdit->setText(QStringLiteral("Three for ten"));
    editor->QtyEdit->setValue(3);
    Type(prices, 0, TQtySetPromoEditor::TotalPriceColumn, "10.00");
    EXPECT_EQ(Cell(prices, 0, TQtySetPromoEditor::PromoPriceColumn), Money());   // not before the post
    QCoreApplication::processEvents();
    EXPECT_EQ(Cell(prices, 0, TQtySetPromoEditor::PromoPriceColumn), SetP("3.3333"));
    Type(prices, 1, TQtySetPromoEditor::PromoPriceColumn, "3.3333");
    QCoreApplication::processEvents();
    EXPECT_EQ(Cell(prices, 1, TQtySetPromoEditor::TotalPriceColumn), SetP("10.00"));
    editor->QtyEdit->setValue(4);
    EXPECT_EQ(Cell(prices, 0, TQtySetPromoEditor::TotalPriceColumn), SetP("13.33"));

    struct Case {
        int Items;
        bool Accepted;
    } cases[] = {{1, false}, {2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Items);
        editor->QtyEdit->setValue(c.Items);
        EXPECT_EQ(editor->CanCloseOnOk(), c.Accepted);
    }
    editor->OnOkButton();
    EXPECT_EQ(set->FQty, 2);
    EXPECT_EQ(set->FValue[0], SetP("3.3333"));
    EXPECT_EQ(Read(SetRowsFile).size(), 1);   // a new set is stored on OK

    // Lines: a product without a level-1 price is restricted to selected prices, and only such
    // lines take typed prices; the flag toggled in the grid is stored.
    Pick(*editor, {1, 3, 1});
    editor->AddProducts();
    EXPECT_EQ(Keys(*set), (QList<int>{1, 3}));
    EXPECT_FALSE(set->FSubitems[0]->FUseSpecialPrice);
    EXPECT_TRUE(set->FSubitems[1]->FUseSpecialPrice);
    TProductSetDataSource *source = editor->ContextSource;
    EXPECT_FALSE(source->flags(source->index(0, 5)) & Qt::ItemIsEditable);
    ASSERT_TRUE(source->flags(source->index(1, 5)) & Qt::ItemIsEditable);
    source->setData(source->index(1, 5), 0.80);
    source->setData(source->index(0, 4), Qt::Checked, Qt::CheckStateRole);
    const QJsonArray lines = Read(SetLineRowsFile);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].toObject().value(QStringLiteral("SPEC_PRICE")).toBool());
    EXPECT_TRUE(lines[1].toObject().value(QStringLiteral("SPEC_PRICE")).toBool());
    EXPECT_EQ(lines[1].toObject().value(QStringLiteral("PRICE1")).toDouble(), 0.8);
}

// Import: an in-store price code gives a line restricted to that price on level 1 only; the file's
// quantity is not used; a product already a line and unknown codes are logged, bad lines too, and
// the log is shown once at the end under the file's name.
TEST_F(TSetPromoEditors, QtySetImport)
{
    TPriceBarCodeDecoder &decoder = PriceBarDecoder();
    decoder.SetPrefix(QStringLiteral("29"));
    decoder.CodeLength = 7;
    decoder.PriceLength = 5;
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("import.csv"));
    DbTest::WriteFile(file, "2900005002503;4\n5400000000001;3\n5400000000001;1\n9999999999999;1\nno quantity\n");
    auto set = NewSet<TQtySet>();
    auto editor = Editor<TQtySetPromoEditor>(*set);
    QStringList shown;
    int logs = 0;
    QString chosen = file;
    editor->BarcodeFolder = Dir.path();
    editor->ChooseImportFile = [&] { return chosen; };
    editor->LoadFile = [](const QString &name, QList<TCSVLine> &lines, QStringList *log) { return LoadCSVFile(name, lines, log, false); };
    editor->ShowLog = [&](const QStringList &log) {
        ++logs;
        shown = log;
    };
    editor->ImportCSV();
    decoder.CodeLength = decoder.PriceLength = 0;

    EXPECT_EQ(Keys(*set), (QList<int>{5, 1}));
    EXPECT_TRUE(set->FSubitems[0]->FUseSpecialPrice);
    EXPECT_EQ(set->FSubitems[0]->FSpecialPrice, (TPriceLevelValues{SetP("2.50")}));
    EXPECT_FALSE(set->FSubitems[1]->FUseSpecialPrice);
    EXPECT_EQ(StoredLines("QTY"), (QList<int>{1, 1}));
    EXPECT_EQ(logs, 1);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Import ") + file, QString(), QStringLiteral("Bad format of line 5"),
                                  QStringLiteral("LINE 3:Can not add product with PLU = 1"),
                                  QStringLiteral("LINE 4:Unknown barcode : 9999999999999")}));
    EXPECT_TRUE(Boxes.isEmpty());

    // A file that can not be read: an error box, nothing more.
    chosen = QDir(Dir.path()).filePath(QStringLiteral("missing.csv"));
    editor->ImportCSV();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Can not read file ") + chosen});
    EXPECT_EQ(logs, 1);
    EXPECT_EQ(set->FSubitems.size(), 2u);
}

// A file that is not a quantity file (binary bytes, one line of 10,000 characters) gives bad lines
// only: nothing is added and nothing written.
TEST_F(TSetPromoEditors, QtySetImportOfANonTextFileAddsNothing)
{
    const QString file = QDir(Dir.path()).filePath(QStringLiteral("binary.csv"));
    QByteArray bytes("\x01\x02\x7f\x03 5\n", 7);
    bytes += QByteArray("\x00\x10\x1b;1\n", 6);
    bytes += QByteArray(9998, 'A') + " 1\n";
    DbTest::WriteFile(file, bytes);
    auto set = NewSet<TQtySet>();
    auto editor = Editor<TQtySetPromoEditor>(*set);
    QStringList shown;
    editor->BarcodeFolder = Dir.path();
    editor->ChooseImportFile = [&] { return file; };
    editor->LoadFile = [](const QString &name, QList<TCSVLine> &lines, QStringList *log) { return LoadCSVFile(name, lines, log, false); };
    editor->ShowLog = [&](const QStringList &log) { shown = log; };
    editor->ImportCSV();
    EXPECT_EQ(shown.mid(2), (QStringList{QStringLiteral("Bad format of line 1"), QStringLiteral("Bad format of line 2"),
                                         QStringLiteral("Line 3 is longer than 256 characters")}));
    EXPECT_TRUE(set->FSubitems.empty());
    EXPECT_EQ(set->FKey, 0);
    EXPECT_FALSE(editor->CancelDisabled());
    EXPECT_TRUE(Read(SetLineRowsFile).isEmpty());
}

// OK writes the set row only when something shown was changed; what the editors did not show
// (a product set naming the configured product by 0) stays as stored.
TEST_F(TSetPromoEditors, SavingWritesOnlyWhatChanged)
{
    auto made = NewSet<TQtySet>();
    made->Name = QStringLiteral("Two for three");
    made->FQty = 2;
    made->FValue[0] = SetP("1.50");
    made->FRuleSetId = 1;
    List->SaveSet(*made);
    auto menu = NewSet<TProductSet>();
    menu->Name = QStringLiteral("Menu");
    menu->FValue[0] = SetP("8.00");
    List->SaveSet(*menu);
    // Another program renames both behind the editors' backs.
    {
        auto table = DbTest::OpenTable(Dir.path(), SetRowsFile);
        for (table->First(); !table->Eof(); table->Next()) {
            table->Edit();
            table->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Renamed"));
            table->Post();
        }
    }
    const auto names = [this] {
        QStringList values;
        for (const QJsonValue &row : Read(SetRowsFile))
            values << row.toObject().value(QStringLiteral("NAME")).toString();
        return values;
    };
    struct Case {
        const char *Name;
        bool ChangeQty, DeleteRule;
        QStringList Names;
        int RuleLines;   // of the stored rule sets
    } cases[] = {
        {"nothing changed", false, false, {QStringLiteral("Renamed"), QStringLiteral("Renamed")}, 6},
        {"quantity changed", true, false, {QStringLiteral("Two for three"), QStringLiteral("Renamed")}, 6},
        // The set's rule set keeps its ID: its rules are written with the set's rows all the same.
        {"a rule of the set deleted", false, true, {QStringLiteral("Two for three"), QStringLiteral("Renamed")}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto editor = Editor<TQtySetPromoEditor>(*made);
        if (c.ChangeQty)
            editor->QtyEdit->setValue(3);
        if (c.DeleteRule) {
            TPromoRuleDataSource *rules = editor->FramePromoRules1->GetDataSource();
            rules->DeleteLine(rules->RootRuleHandle()->GetChild(0));
        }
        ASSERT_TRUE(editor->CanCloseOnOk());
        editor->OnOkButton();
        auto menuEditor = Editor<TProductSetPromoEditor>(*menu);
        ASSERT_TRUE(menuEditor->CanCloseOnOk());
        menuEditor->OnOkButton();
        EXPECT_EQ(names(), c.Names);
        EXPECT_EQ(Read(LinesFile).size(), c.RuleLines);
        EXPECT_EQ(made->FRuleSetId, 1);
    }
    auto menuEditor = Editor<TProductSetPromoEditor>(*menu);
    menuEditor->PriorityEditor->setValue(2);
    menuEditor->OnOkButton();
    const QJsonObject row = Read(SetRowsFile)[1].toObject();
    EXPECT_EQ(row.value(QStringLiteral("NAME")).toString(), QStringLiteral("Menu"));
    EXPECT_EQ(row.value(QStringLiteral("QTY")).toInt(), 0);
    EXPECT_EQ(Read(QStringLiteral("rtPromoDetl.DBF")).last().toObject().value(QStringLiteral("PRIORITY")).toDouble(), 2);
}

// An OK whose set row another program holds: the error is shown, the editor stays open with the
// set in memory and in the tables as before; the same OK once the row is free closes it.
TEST_F(TSetPromoEditors, AnOkWhoseSetIsNotWrittenLeavesTheEditorOpen)
{
    auto set = NewSet<TQtySet>();
    set->Name = QStringLiteral("Two for three");
    set->FQty = 2;
    set->FValue[0] = SetP("1.50");
    List->SaveSet(*set);
    const QString setsFile = QDir(Dir.path()).filePath(SetRowsFile);
    const QByteArray stored = DbTest::ReadFile(setsFile);
    auto editor = Editor<TQtySetPromoEditor>(*set);
    editor->show();
    editor->DescriptionEdit->setText(QStringLiteral("Three for four"));
    editor->QtyEdit->setValue(3);
    editor->PriorityEditor->setValue(2);
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Dir.path(), SetRowsFile, QStringLiteral("1")});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
    editor->OKButton()->click();
    child.kill();
    child.waitForFinished(30000);
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not save rtPromoSet.DBF. Reason: Record locked by another user."))) << Boxes[0].toStdString();
    EXPECT_EQ(set->Name, QStringLiteral("Two for three"));
    EXPECT_EQ(set->FQty, 2);
    EXPECT_EQ(set->FPriority, 1.0);
    EXPECT_EQ(DbTest::ReadFile(setsFile), stored);

    editor->OKButton()->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(set->Name, QStringLiteral("Three for four"));
    EXPECT_EQ(set->FQty, 3);
    const QJsonObject row = Read(SetRowsFile)[0].toObject();
    EXPECT_EQ(row.value(QStringLiteral("NAME")).toString(), QStringLiteral("Three for four"));
    EXPECT_EQ(row.value(QStringLiteral("QTY")).toInt(), 3);
}
