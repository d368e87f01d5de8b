#include "core/AppForm.h"
#include "foundation/KeyGen.h"
#include "core/DataModuleTables.h"
#include "core/Services.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "core/TallricPages.h"
#include "foundation/QBits.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/NavBar.h"
#include "plugin-api/TallricPlugin.h"
#include "plugin-api/TallricProductEditor.h"
#include "products/GroupsList.h"
#include "products/PriceChanger.h"
#include "products/ProductColumns.h"
#include "products/ProductEditor.h"
#include "products/ProductSelections.h"
#include "products/ProductSideTables.h"
#include "products/ProductViewForm.h"
#include "products/ProductsDataSource.h"
#include "products/ProductsList.h"
#include "products/ProductsModule.h"
#include "products/RetailProdDlg.h"
#include "products/SelectionFrames.h"
#include "products/tests/ProductTables.h"
#include "products/tests/TestProductEditor.h"
#include "testing/ModalAnswer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// What the test editor was asked, and the page test that answers for it.
QStringList PageEditorCalls;
class ProductPageTest;
ProductPageTest *ThePageTest = nullptr;

// Writes a field of a product's row in PRODUCT.DBF, as an editor library does.
void WriteProductField(const QString &folder, int plu, int field, const QVariant &value)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.Open();
    ASSERT_TRUE(table.Locate(QStringLiteral("N_PLU"), {plu}));
    table.Edit();
    table.Fields(field).SetValue(value);
    table.Post();
}

bool StoredDeleted(const QString &folder, int plu)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.SetReadOnly(true);
    table.Open();
    return table.Locate(QStringLiteral("N_PLU"), {plu}) && table.FieldByName(QStringLiteral("L_DELETED")).AsBoolean();
}

// A small installation: a shop with dairy (group 2) and bakery (group 3) products, a production
// product the page never lists, a deleted product, barcodes, units and the test editor library
// in the plug-in folder.
class ProductPageTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ThePageTest = this;
        PageEditorCalls.clear();
        Data = Dir.filePath("DATA");
        ASSERT_TRUE(QDir().mkpath(Data));
        ASSERT_TRUE(QDir().mkpath(Dir.filePath("FORMS")));
        const QString plugins = Dir.filePath("plugins");
        ASSERT_TRUE(QDir().mkpath(plugins));
        ASSERT_TRUE(QFile::setPermissions(plugins, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(TEST_PRODUCT_EDITOR), QDir(plugins).filePath("Editor.so")));
        ASSERT_TRUE(Editor.Open(QDir(plugins).filePath("Editor.so")));
        Editor.SetScript(&Script);
        Script.InitResult = 1;
        Script.OnChange = [](int plu) {
            PageEditorCalls << QStringLiteral("change %1").arg(plu);
            return ThePageTest->ChangeAnswer(plu);
        };
        Script.OnChangeList = [](const int *plus, int count) {
            for (int i = 0; i < count; ++i)
                PageEditorCalls << QStringLiteral("list %1").arg(plus[i]);
            return int(TALLRIC_CP_OK);
        };

        MakeGroupTable(Data, {{"1", "0", "Shop"}, {"2", "1", "Dairy"}, {"3", "1", "Bakery"}, {"4", "0", "Shoes", false, true}});
        TTable products;
        CreateTypedProductTable(products, Data);
        products.Open();
        AppendTypedProduct(products, 1001, "Milk", "1.25", 2, [](TTable &t) { t.Fields(PR_UNITS).SetAsInteger(1); });
        AppendTypedProduct(products, 1002, "Butter", "2.95", 2);
        AppendTypedProduct(products, 1003, "Cheese", "18.90", 2);
        AppendTypedProduct(products, 1004, "Bread", "3.80", 3);
        AppendTypedProduct(products, 1005, "Kitchen sauce", "0.50", 3, [](TTable &t) { t.Fields(PR_EX_OPTIONS).SetAsInteger(BIT_OPTPRODUCTION); });
        AppendTypedProduct(products, 1006, "Old cola", "1.00", 2, [](TTable &t) { t.Fields(PR_DELETED).SetAsBoolean(true); });
        products.Close();
        MakeTable(Data, "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
                  {{1001, 0, "5400000001001"}, {1004, 0, "5400000001004"}});
        MakeTable(Data, "SaleUnits.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}}, {{1, "litre"}});
        MakeTable(Data, "entdetail.DBF", {{"PLU", ftInteger}, {"RESOURCE", ftInteger}, {"ENTRANCE", ftInteger}}, {});
        MakeTable(Data, "entresource.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 20}}, {});

        Settings.DataPath = Settings.RetailPath = Settings.StockPath = Settings.EntrancePath = Data;
        Settings.FormsPath = Dir.filePath("FORMS");
        Settings.PluginPath = plugins;
        Settings.ExterenalProductEditor = QStringLiteral("Editor.so");
        Settings.ProductView = QStringLiteral("1,3,4,16,21");
        SetDravikData(&Settings);
        CreateGroupList(Data);
        CreateProductsList(Data, TProductStation());
        ProductsList();
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        Page.reset();
        FreeProductEditor();
        FreeSideTableLoaders();
        DestroyProductsList();
        DestroyGroupList();
        DestroyProductSelections();
        FreeProductBaseLists();
        FreeProfileManager();
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
        Editor.SetScript(nullptr);
        ThePageTest = nullptr;
    }

    // The page as the page table makes it, shown in its tab.
    TProductViewForm &OpenPage()
    {
        Page = std::make_unique<TProductViewForm>();
        Page->SetFormName(QStringLiteral("TProductViewForm"));
        Page->AfterConstruction();
        Page->OpenView();
        Page->EditChangeTimer->setInterval(20);
        return *Page;
    }
    // The numbers of the rows, top to bottom.
    QList<int> Rows() const
    {
        QList<int> plus;
        for (int row = 0; row < Page->DataSource()->rowCount(); ++row)
            plus << Page->DataSource()->index(row, 0).data().toInt();
        return plus;
    }
    int FocusedPLU() const { return Page->FocusedProduct() ? Page->FocusedProduct()->PLU() : 0; }
    void Focus(int plu) { ASSERT_TRUE(Page->FocusProduct(ProductsList()->SeekProduct(plu))); }
    TProductInfo *Product(int plu) const { return ProductsList()->SeekProduct(plu); }

    // A new product 2001 in the table, as the editor's Add writes it; its number.
    int AddProduct(const QString &group)
    {
        PageEditorCalls << QStringLiteral("add %1").arg(group);
        TTable table;
        table.SetDatabaseName(Data);
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        table.Open();
        AppendTypedProduct(table, 2001, QStringLiteral("Spelt bread"), "4.10", group.toInt());
        return 2001;
    }
    // Change answers: a new long name written to the table, and the answer for the product.
    int ChangeAnswer(int plu)
    {
        if (Renamed.contains(plu))
            WriteProductField(Data, plu, PR_LONGNAME, Renamed.value(plu));
        return Answers.value(plu, int(TALLRIC_CP_CANCEL));
    }

    QTemporaryDir Dir;
    QString Data;
    TDravikData Settings;
    TScriptedEditor Editor;
    TestEditorScript Script{};
    QHash<int, QString> Renamed;
    QHash<int, int> Answers;
    QStringList Boxes;
    std::unique_ptr<TProductViewForm> Page;
};


TEST_F(ProductPageTest, ListsTheProductsInTheColumnsOfTheSettings)
{
    TProductViewForm &page = OpenPage();
    EXPECT_EQ(page.DataSource()->ColumnNumbers(), (QList<int>{COL_PLU, COL_DESCRIPT, COL_PRICE1, COL_UNITS, COL_EAN}));
    // Neither the production product nor the deleted one.
    EXPECT_EQ(Rows(), (QList<int>{1001, 1002, 1003, 1004}));
    EXPECT_TRUE(BarcodesLoader()->Loaded());   // the barcode column waited for its data
    EXPECT_FALSE(StockInfoLoader()->Loaded());
    auto text = [this](int row, int column) { return Page->DataSource()->index(row, column).data().toString(); };
    EXPECT_EQ(text(0, 1), "Milk");
    EXPECT_EQ(text(0, 2), "1.25");
    EXPECT_EQ(text(0, 3), "litre");
    EXPECT_EQ(text(0, 4), "5400000001001");
    EXPECT_EQ(page.Grid->header()->sectionSize(1), 170);
    EXPECT_FALSE(page.SupplierBox->isVisibleTo(&page));   // no supplier column

    // A last entry that is not a number hides no column.
    Page.reset();
    Settings.ProductView = QStringLiteral("1;3,x");
    OpenPage();
    EXPECT_EQ(Page->DataSource()->ColumnNumbers(), (QList<int>{COL_PLU, COL_DESCRIPT}));
    EXPECT_FALSE(Page->Grid->header()->isSectionHidden(0));
    EXPECT_FALSE(Page->Grid->header()->isSectionHidden(1));

    // Listing only entrance-resource columns still loads their data; the supplier filter comes
    // with a supplier column.
    Page.reset();
    Settings.ProductView = QStringLiteral("1;70,17");
    OpenPage();
    EXPECT_TRUE(EntranceResourceLoader()->Loaded());
    EXPECT_FALSE(EntranceLoader()->Loaded());
    EXPECT_TRUE(Page->SupplierBox->isVisibleTo(Page.get()));
    EXPECT_EQ(Page->SupplierBox->itemText(0), "ALL");
}

TEST_F(ProductPageTest, RefiltersOnceAfterThePauseFollowingTheLastChange)
{
    TProductViewForm &page = OpenPage();
    EXPECT_EQ(page.EditChangeTimer->isSingleShot(), true);
    QSignalSpy resets(page.DataSource(), &QAbstractItemModel::modelReset);
    page.NameEdit->setText("b*");
    page.ProductTypeBox->setCurrentIndex(1);
    EXPECT_TRUE(page.EditChangeTimer->isActive());
    EXPECT_EQ(Rows().size(), 4);   // not yet
    ASSERT_TRUE(QTest::qWaitFor([this] { return Rows().size() == 2; }, 5000));
    EXPECT_EQ(Rows(), (QList<int>{1002, 1004}));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_FALSE(page.FilterPanel()->windowIcon().isNull());   // the panel shows its filter is set

    // The seek string alone does not refilter; the next change takes it along.
    page.SeekEdit->setText("zzz");
    EXPECT_FALSE(page.EditChangeTimer->isActive());
    page.ShowDeletedBox->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Rows().isEmpty(); }, 5000));
    page.SeekEdit->clear();
    page.NameEdit->setText("*l*");
    page.ProductTypeBox->setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Rows() == QList<int>{1001, 1006}; }, 5000));   // "Old cola" is deleted

    // A group refilters at once: the group and the groups below it.
    page.NameEdit->clear();
    page.RefreshGrid();
    page.GroupFrame->SetSelectedGroupID(3);
    const QModelIndex bakery = page.GroupFrame->TreeList->currentIndex();
    page.GroupFrame->TreeList->setCurrentIndex(page.GroupFrame->TreeList->model()->index(0, 0));
    EXPECT_EQ(Rows().size(), 5);
    page.GroupFrame->TreeList->setCurrentIndex(bakery);
    EXPECT_EQ(Rows(), QList<int>{1004});
    EXPECT_FALSE(page.GroupsPanel->windowIcon().isNull());

    // A mask that can not be read says so and keeps the rows.
    page.NameEdit->setText("[b");
    page.RefreshGrid();
    EXPECT_EQ(Rows(), QList<int>{1004});
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not filter the products."));
}

TEST_F(ProductPageTest, EraseMarksTheProductDeletedAndFocusesTheNextRow)
{
    TProductViewForm &page = OpenPage();
    EXPECT_TRUE(page.GetDelConfirmation());
    Focus(1002);
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_TRUE(StoredDeleted(Data, 1002));
    EXPECT_TRUE(Product(1002)->Deleted);   // still in the product list
    EXPECT_EQ(Rows(), (QList<int>{1001, 1003, 1004}));
    EXPECT_EQ(FocusedPLU(), 1003);   // the row that took its place
    Focus(1004);
    page.Delete();
    EXPECT_EQ(FocusedPLU(), 1003);   // the new last row
    // With deleted products shown the row stays, drawn grey.
    page.ShowDeletedBox->setChecked(true);
    page.RefreshGrid();
    Focus(1001);
    page.Delete();
    EXPECT_TRUE(Rows().contains(1001));
    EXPECT_EQ(page.DataSource()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(174, 174, 174));
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(ProductPageTest, ChangeReloadsWhatTheEditorWrote)
{
    TProductViewForm &page = OpenPage();
    TProductInfo *milk = Product(1001);
    Focus(1001);
    Renamed[1001] = "Fresh milk";
    Answers[1001] = TALLRIC_CP_OK;
    page.ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(Product(1001), milk);   // the same object, read again
    EXPECT_EQ(milk->LongName, "Fresh milk");
    EXPECT_EQ(page.DataSource()->index(0, 1).data().toString(), "Fresh milk");
    EXPECT_EQ(FocusedPLU(), 1001);

    // A product that no longer passes the filter leaves the grid.
    page.NameEdit->setText("fresh*");
    page.RefreshGrid();
    ASSERT_EQ(Rows(), QList<int>{1001});
    Renamed[1001] = "Cream";
    page.Change();
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(Product(1001)->LongName, "Cream");

    // "Next": the editor opens again on the next row, until there is none.
    page.NameEdit->clear();
    page.RefreshGrid();
    PageEditorCalls.clear();
    Answers = {{1003, TALLRIC_CP_NEXT}, {1004, TALLRIC_CP_NEXT}};
    Focus(1003);
    page.Change();
    ASSERT_TRUE(QTest::qWaitFor([] { return PageEditorCalls.size() == 2; }, 5000)) << PageEditorCalls.join(u',').toStdString();
    QTest::qWait(20);
    EXPECT_EQ(PageEditorCalls, (QStringList{"change 1003", "change 1004"}));   // the last row ends it
    EXPECT_EQ(FocusedPLU(), 1004);

    // Several selected rows are changed at once and each read again.
    PageEditorCalls.clear();
    page.Grid->selectAll();
    WriteProductField(Data, 1002, PR_LONGNAME, "Salted butter");
    page.Change();
    EXPECT_EQ(PageEditorCalls, (QStringList{"list 1001", "list 1002", "list 1003", "list 1004"}));
    EXPECT_EQ(Product(1002)->LongName, "Salted butter");

    // Cancel changes nothing.
    Answers.clear();
    WriteProductField(Data, 1003, PR_LONGNAME, "Not read");
    Focus(1003);
    page.Change();
    EXPECT_EQ(Product(1003)->LongName, "Cheese");
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(ProductPageTest, AddShowsTheProductTheEditorMade)
{
    TProductViewForm &page = OpenPage();
    Script.OnAdd = [](const char *group) { return ThePageTest->AddProduct(QString::fromUtf8(group)); };
    // Into the focused group.
    page.GroupFrame->SetSelectedGroupID(3);
    page.RefreshGrid();
    page.ExecuteCommand(CMD_ADD);
    EXPECT_EQ(PageEditorCalls, QStringList{"add 3"});
    ASSERT_NE(Product(2001), nullptr);
    EXPECT_EQ(Rows(), (QList<int>{1004, 2001}));
    EXPECT_EQ(FocusedPLU(), 2001);
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));

    // A plug-in's product already in the list is read again, not added twice.
    const int count = ProductsList()->Count();
    WriteProductField(Data, 2001, PR_LONGNAME, "Rye bread");
    TProductInfo *rye = ExtUpdateProductInfo(2001);
    EXPECT_EQ(rye, Product(2001));
    EXPECT_EQ(ProductsList()->Count(), count);
    EXPECT_EQ(rye->LongName, "Rye bread");
    EXPECT_EQ(ExtUpdateProductInfo(9999), nullptr);   // not in the table

    // No products in a fashion group.
    page.GroupFrame->SetSelectedGroupID(4);
    page.Add();
    EXPECT_EQ(Boxes, QStringList{"Can not create fashion product"});
    EXPECT_EQ(PageEditorCalls.size(), 1);
}

TEST_F(ProductPageTest, WithoutALibraryTheProgramsOwnDialogAddsAndChanges)
{
    FreeProductEditor();
    Settings.ExterenalProductEditor.clear();
    CreateKeyGenTable(Data);
    TKeyGen generator(Data);
    generator.GenerateKey(KG_PRODUCT_ID);
    generator.AcceptKey(2500);
    auto *dialog = dynamic_cast<TRetailProdDlg *>(ProductEditor()->DefaultEditor());
    ASSERT_NE(dialog, nullptr);
    dialog->KeyGen = &generator;
    TProductViewForm &page = OpenPage();

    // Added in the chosen group, read into the list and focused.
    page.GroupFrame->SetSelectedGroupID(3);
    page.RefreshGrid();
    TestSupport::AnswerNextModal([dialog](QWidget *) {
        dialog->NameEdit->setText(QStringLiteral("Rye bread"));
        dialog->PriceEdits[0]->setText(QStringLiteral("2.10"));
        dialog->OKButton->click();
        if (dialog->isVisible())   // refused: the test fails instead of waiting
            dialog->CancelButton->click();
    });
    page.ExecuteCommand(CMD_ADD);
    ASSERT_NE(Product(2501), nullptr);
    EXPECT_EQ(Product(2501)->Name(), "Rye bread");
    EXPECT_EQ(Product(2501)->Group, 3);
    EXPECT_EQ(Product(2501)->GetPrice(1), Money::FromRaw(21000));
    EXPECT_EQ(FocusedPLU(), 2501);

    // Changed and saved with "Next": the object is read again and the dialog opens on the next row.
    Focus(1004);
    const QList<int> rows = Rows();
    const qsizetype at = rows.indexOf(1004);
    ASSERT_LT(at + 1, rows.size());
    QString opened;
    TestSupport::AnswerNextModal([dialog, &opened](QWidget *) {
        dialog->NameEdit->setText(QStringLiteral("Sourdough"));
        dialog->NextButton->click();
        if (dialog->isVisible())   // refused: the test fails instead of waiting
            dialog->CancelButton->click();
        TestSupport::AnswerNextModal([dialog, &opened](QWidget *) {
            opened = dialog->PluEdit->text();
            dialog->CancelButton->click();
        });
    });
    page.Change();
    EXPECT_EQ(Product(1004)->Name(), "Sourdough");
    ASSERT_TRUE(QTest::qWaitFor([&opened] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(opened, QString::number(rows[at + 1]));
    EXPECT_EQ(FocusedPLU(), rows[at + 1]);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(PageEditorCalls.isEmpty());
}

TEST_F(ProductPageTest, ScannedAndSoughtBarcodesFocusTheirProduct)
{
    TProductViewForm &page = OpenPage();
    Answers[1004] = TALLRIC_CP_OK;
    page.OnBarcode("5400000001004", 1);
    EXPECT_EQ(FocusedPLU(), 1004);
    EXPECT_EQ(PageEditorCalls, QStringList{"change 1004"});   // and opens the editor

    // A product the filter hides is named, not opened; an unknown code finds nothing.
    page.NameEdit->setText("m*");
    page.RefreshGrid();
    PageEditorCalls.clear();
    page.OnBarcode("5400000001004", 1);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], "1004 Bread\nProduct out of selection.");
    page.OnBarcode("0000", 1);
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(PageEditorCalls.isEmpty());

    // Seek asks for a barcode.
    page.NameEdit->clear();
    page.RefreshGrid();
    Focus(1002);
    QTimer::singleShot(0, [] {
        auto *query = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->windowTitle(), "Find barcode");
        EXPECT_EQ(query->labelText(), "Barcode :");
        query->setTextValue("5400000001001");
        query->accept();
    });
    page.ExecuteCommand(CMD_SEEK);
    EXPECT_EQ(FocusedPLU(), 1001);
}

// Without the retail barcode table the scanner's codes are found in the data module's barcode
// table of the data folder.
TEST_F(ProductPageTest, WithoutRetailBarcodesTheDataModulesBarcodeTableAnswers)
{
    ASSERT_TRUE(QFile::remove(QDir(Data).filePath("rtBarcode.DBF")));
    MakeTable(Data, "BarCodes.dbf", {{"N_PLU", ftInteger}, {"C_BARCODE", ftString, 20}}, {{1003, "5400000001003"}});
    TDatabase dravik;
    dravik.SetDatabaseName("DRAVIK");
    dravik.SetParam("PATH", Data);
    dravik.Open();
    TProductViewForm &page = OpenPage();
    Answers[1003] = TALLRIC_CP_OK;
    page.OnBarcode("5400000001003", 1);
    EXPECT_EQ(FocusedPLU(), 1003);
    EXPECT_EQ(PageEditorCalls, QStringList{"change 1003"});
    EXPECT_FALSE(Settings.Tables().BarCodeTable().Active()) << "left as it was found";
}

TEST_F(ProductPageTest, ThePrintMenuOffersTheProductListTemplates)
{
    QDir().mkpath(Dir.filePath("FORMS/PRODUCTS"));
    for (const char *name : {"Stock.fr3", "A&B.fr3", "Prices.v2.fr3"}) {
        QFile file(Dir.filePath(QStringLiteral("FORMS/PRODUCTS/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TProductViewForm &page = OpenPage();
    QStringList items;
    for (const QAction *action : page.PrintMenu->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"A&&B", "Prices", "Stock"}));
    EXPECT_TRUE(page.CommandEnable(CMD_PREVIEW));
    EXPECT_TRUE(page.CommandEnable(CMD_PRINT));
}

TEST_F(ProductPageTest, NavigationCommandsAndTheKeptLayout)
{
    TProductViewForm &page = OpenPage();
    EXPECT_FALSE(page.CommandEnable(CMD_PREVIEW));   // no product list template
    EXPECT_FALSE(page.CommandEnable(CMD_PRINT));
    EXPECT_TRUE(page.CommandEnable(CMD_SEEK));
    page.ExecuteCommand(CMD_FIRST);
    EXPECT_EQ(FocusedPLU(), 1001);
    EXPECT_FALSE(page.CommandEnable(CMD_PRIOR));
    page.ExecuteCommand(CMD_NEXT);
    EXPECT_EQ(FocusedPLU(), 1002);
    page.ExecuteCommand(CMD_LAST);
    EXPECT_EQ(FocusedPLU(), 1004);
    EXPECT_FALSE(page.CommandEnable(CMD_NEXT));
    EXPECT_TRUE(page.CommandEnable(CMD_FIRST));
    page.NameEdit->setText("nothing");
    page.RefreshGrid();
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));   // nothing focused
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    EXPECT_TRUE(page.CommandEnable(CMD_ADD));

    // Column order, widths and sort survive the page.
    page.NameEdit->clear();
    page.RefreshGrid();
    page.Grid->header()->moveSection(1, 3);
    page.Grid->header()->resizeSection(1, 222);
    page.Grid->sortByColumn(2, Qt::DescendingOrder);
    Page.reset();
    OpenPage();
    QHeaderView *header = Page->Grid->header();
    EXPECT_EQ(header->visualIndex(1), 3);
    EXPECT_EQ(header->sectionSize(1), 222);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(Rows().first(), 1003);   // the dearest first
}

TEST_F(ProductPageTest, OpensFromTheNavigationBar)
{
    RegisterProductsModule();
    // Plug-ins reach the same product list through the exported functions.
    {
        namespace api = TallricPluginApi;
        const api::TallricProduct *product = api::ExpGetProduct(1003);
        ASSERT_NE(product, nullptr);
        EXPECT_EQ(api::TallricProductNumber(product), 1003);
        char *name = api::TallricProductName(product);
        EXPECT_EQ(QString::fromUtf8(name), Product(1003)->Name());
        api::TallricFreeText(name);
        EXPECT_EQ(api::ExtProductProductPrice(1003, 1), Product(1003)->GetProductPrice(1).Raw());
        EXPECT_NE(api::ExtProductProductPrice(1003, 1), 0);
        EXPECT_EQ(api::ExpGetProduct(9999), nullptr);
        EXPECT_EQ(api::ExtProductProductPrice(9999, 1), 0);
    }
    {
        TAppForm form;
        TNavBar &bar = *form.NavBar();
        QTreeWidgetItem *products = nullptr;
        for (QTreeWidgetItem *link : bar.Links())
            if (TNavBar::Tag(link) == 11)
                products = link;
        ASSERT_NE(products, nullptr);
        bar.ClickLink(products, false);
        auto *page = dynamic_cast<TProductViewForm *>(form.ActiveForm());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->FormName(), "TProductViewForm");
        EXPECT_EQ(page->DataSource()->rowCount(), 4);
    }
    TallricForms::UnregisterPageClass(QStringLiteral("TProductViewForm"));
    Services().ProductEditor.Provide(nullptr);
}

namespace ProductPageMenuTests {

// Answers the modal price dialog that the page opens: the changes of the levels, then OK.
void AnswerPriceDialog(const QString &level1, TPriceChanger::TMode mode)
{
    QTimer::singleShot(0, [=] {
        auto *changer = dynamic_cast<TPriceChanger *>(QApplication::activeModalWidget());
        if (!changer) {
            ADD_FAILURE() << "no price dialog";
            return;
        }
        changer->SetMode(mode);
        changer->Edits[0]->setText(level1);
        changer->TryAccept();
    });
}

} // namespace ProductPageMenuTests

TEST_F(ProductPageTest, GridMenuChangesPricesAndCopies)
{
    using namespace ProductPageMenuTests;
    TProductViewForm &page = OpenPage();
    page.Grid->selectionModel()->clear();
    page.UpdateGridMenu();
    EXPECT_FALSE(page.ChangePriceAction->isEnabled());   // nothing selected
    EXPECT_FALSE(page.CreateCopyAction->isEnabled());

    Focus(1001);
    page.Grid->selectionModel()->select(page.DataSource()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page.UpdateGridMenu();
    EXPECT_TRUE(page.ChangePriceAction->isEnabled());
    EXPECT_FALSE(page.CreateCopyAction->isEnabled());   // two rows selected

    AnswerPriceDialog("10", TPriceChanger::pmPercent);
    page.ChangePriceAction->trigger();
    EXPECT_EQ(Product(1001)->GetPrice(1), Money::Parse(u"1.38"));   // 1.375 rounded half away
    EXPECT_EQ(Product(1002)->GetPrice(1), Money::Parse(u"3.25"));
    EXPECT_EQ(Product(1001)->GetPrice(2), Money::Parse(u"1.25"));   // level 2 left at 0
    TTable table;
    table.SetDatabaseName(Data);
    table.SetTableName("PRODUCT.DBF");
    table.SetReadOnly(true);
    table.Open();
    ASSERT_TRUE(table.Locate("N_PLU", {1002}));
    EXPECT_EQ(Money::FromRaw(table.Fields(PR_PRICE1).AsCurrencyRaw()), Money::Parse(u"3.25"));
    table.Close();

    // Without the record-ID generator a copy is refused with the reason, and nothing is written.
    Focus(1003);
    page.UpdateGridMenu();
    EXPECT_TRUE(page.CreateCopyAction->isEnabled());
    const int count = ProductsList()->Count();
    page.CreateCopyAction->trigger();
    EXPECT_EQ(Boxes, QStringList{"Can not copy product 1003. Reason: The record-ID generator is not open"});
    EXPECT_EQ(ProductsList()->Count(), count);

    // A user whose group may not add products gets no copy.
    page.DisableCommands(CommandBit(CMD_ADD));
    page.UpdateGridMenu();
    EXPECT_FALSE(page.CreateCopyAction->isEnabled());
}

TEST_F(ProductPageTest, EditorAskingForACopyThatCannotBeMadeEndsTheChange)
{
    TProductViewForm &page = OpenPage();
    Focus(1002);
    Renamed[1002] = "Salted butter";
    Answers[1002] = TALLRIC_CP_MAKE_COPY;
    const int count = ProductsList()->Count();
    page.Change();
    QCoreApplication::processEvents();   // a queued reopen runs here
    EXPECT_EQ(PageEditorCalls, QStringList{"change 1002"});
    EXPECT_EQ(Product(1002)->LongName, "Salted butter");   // the change itself is kept
    EXPECT_EQ(Boxes, QStringList{"Can not copy product 1002. Reason: The record-ID generator is not open"});
    EXPECT_EQ(ProductsList()->Count(), count);
    EXPECT_EQ(FocusedPLU(), 1002);
}

} // namespace
