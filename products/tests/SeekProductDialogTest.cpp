#include "core/BarCodeReader.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "core/Services.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/PriceBarCode.h"
#include "products/ProductLookups.h"
#include "products/ProductSelections.h"
#include "products/ProductSideTables.h"
#include "products/ProductsDataSource.h"
#include "products/ProductsList.h"
#include "products/ProductsModule.h"
#include "products/SeekProductDialog.h"
#include "products/SelectionFrames.h"
#include "products/tests/ProductTables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// A shop: dairy (group 2) and drinks (group 3), a deleted product, a maker's barcode and the
// in-store code of the cheese counter, whose labels carry the price.
class SeekProductTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Data = Dir.filePath("DATA");
        ASSERT_TRUE(QDir().mkpath(Data));
        ASSERT_TRUE(QDir().mkpath(Dir.filePath("FORMS")));
        MakeGroupTable(Data, {{"1", "0", "Shop"}, {"2", "1", "Dairy"}, {"3", "1", "Drinks"}});
        TTable products;
        CreateTypedProductTable(products, Data);
        products.Open();
        const auto article = [](const char *text) { return [text](TTable &t) { t.Fields(PR_EX_ARTICLE).SetAsString(text); }; };
        AppendTypedProduct(products, 1001, "Milk", "1.25", 2, article("D-100"));
        AppendTypedProduct(products, 1002, "Butter", "2.95", 2, article("D-200"));
        AppendTypedProduct(products, 1003, "Cheese by weight", "18.90", 2, [](TTable &t) { t.Fields(PR_EX_FILTER).SetAsString("counter"); });
        AppendTypedProduct(products, 1004, "Cola", "1.10", 3, article("K-1"));
        AppendTypedProduct(products, 1005, "Cherry COLA", "1.30", 3);
        AppendTypedProduct(products, 1006, "Old cola", "1.00", 3, [](TTable &t) { t.Fields(PR_DELETED).SetAsBoolean(true); });
        products.Close();
        MakeTable(Data, "rtBarcode.DBF", {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}},
                  {{1001, 0, "5400000001001"}, {1002, 0, "2100123"}, {1003, 0, "2112345"}, {1005, 0, "5400000001005"}});
        MakeTable(Data, "SaleUnits.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}}, {});

        Settings.DataPath = Settings.RetailPath = Settings.StockPath = Settings.EntrancePath = Data;
        Settings.FormsPath = Dir.filePath("FORMS");
        Settings.ProductView = QStringLiteral("1,2,3,4,21");
        SetDravikData(&Settings);
        CreateGroupList(Data);
        CreateProductsList(Data, TProductStation());
        ProductsList();
        TPriceBarCodeDecoder &decoder = PriceBarDecoder();
        decoder.SetPrefix(QStringLiteral("21"));
        decoder.CodeLength = 7;
        decoder.SeparatorLength = 0;
        decoder.PriceLength = 5;
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        ReleaseProductDialog();
        FreeSideTableLoaders();
        DestroyProductsList();
        DestroyGroupList();
        DestroyProductSelections();
        FreeProductBaseLists();
        FreeProfileManager();
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
    }

    TRetailSeekProduct &Dialog() { return *SeekProductDialog(); }
    QList<int> Rows()
    {
        QList<int> plus;
        for (int row = 0; row < Dialog().DataSource()->rowCount(); ++row)
            plus << Dialog().DataSource()->index(row, 0).data().toInt();
        return plus;
    }
    int FocusedPLU() { return Dialog().FocusedProduct() ? Dialog().FocusedProduct()->PLU() : 0; }
    static TProductInfo *Product(int plu) { return ProductsList()->SeekProduct(plu); }
    // Runs `act` on the window once it is shown modally.
    static void WhileShown(std::function<void(TRetailSeekProduct &)> act)
    {
        QTimer::singleShot(0, [act = std::move(act)] {
            auto *shown = dynamic_cast<TRetailSeekProduct *>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            act(*shown);
        });
    }
    static void Select(TRetailSeekProduct &dialog, const QList<int> &plus)
    {
        QItemSelectionModel *selection = dialog.Grid->selectionModel();
        selection->clear();
        for (int plu : plus) {
            const int row = dialog.DataSource()->RowOfRecord(dialog.DataSource()->IndexOf(Product(plu)));
            selection->select(dialog.DataSource()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    QTemporaryDir Dir;
    QString Data;
    TDravikData Settings;
    QStringList Boxes;
};

TEST_F(SeekProductTest, SearchFormsNarrowTheGrid)
{
    struct TCase {
        const char *Plu, *Name, *Article, *Seek;
        QList<int> Rows;
    };
    const TCase cases[] = {
        {"", "", "", "", {1001, 1002, 1003, 1004, 1005}},   // the deleted product only when asked
        {"1002", "", "", "", {1002}},                        // by number: the whole number
        {"12", "", "", "", {}},
        {"100[13]", "", "", "", {1001, 1003}},               // a list form
        {"", "cola", "", "", {1004}},                        // by name: the whole name, any case
        {"", "*cola*", "", "", {1004, 1005}},                // part of a name between asterisks
        {"", "c*", "", "", {1003, 1004, 1005}},
        {"", "", "D-*", "", {1001, 1002}},                   // by article
        {"", "", "", "count*", {1003}},                      // by seek string
        {"", "*cola*", "K-?", "", {1004}},                   // forms together
    };
    TRetailSeekProduct &dialog = Dialog();
    for (const TCase &c : cases) {
        dialog.PluEdit->setText(c.Plu);
        dialog.NameEdit->setText(c.Name);
        dialog.ArticleEdit->setText(c.Article);
        dialog.SeekEdit->setText(c.Seek);
        dialog.UpdateProductGrid();
        EXPECT_EQ(Rows(), c.Rows) << c.Plu << "|" << c.Name << "|" << c.Article << "|" << c.Seek;
    }
    dialog.ArticleEdit->clear();
    dialog.ShowDeletedBox->setChecked(true);   // refilters at once
    EXPECT_EQ(Rows(), (QList<int>{1004, 1005, 1006}));
    dialog.GroupFrame->SetSelectedGroupID(2);   // a group: its products (none of them cola)
    dialog.UpdateProductGrid();
    EXPECT_EQ(Rows(), QList<int>{});
    EXPECT_FALSE(dialog.GroupsPanel->windowIcon().isNull());
}

TEST_F(SeekProductTest, TypingRefiltersOnceAfterThePause)
{
    TRetailSeekProduct &dialog = Dialog();
    EXPECT_EQ(dialog.FilterTimer->interval(), 700);
    EXPECT_TRUE(dialog.FilterTimer->isSingleShot());
    dialog.FilterTimer->setInterval(20);
    for (const char *typed : {"m", "mi", "mil", "milk"})
        dialog.NameEdit->setText(typed);
    EXPECT_TRUE(dialog.FilterTimer->isActive());
    EXPECT_EQ(Rows().size(), 5);   // not on each key
    ASSERT_TRUE(QTest::qWaitFor([this] { return Rows() == QList<int>{1001}; }, 5000));

    // A mask that can not be read says so and keeps the rows.
    dialog.NameEdit->setText("[m");
    dialog.UpdateProductGrid();
    EXPECT_EQ(Rows(), QList<int>{1001});
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not filter the products."));
}

TEST_F(SeekProductTest, SingleSeekStartsAtItsProductAndGivesTheChosenOne)
{
    TRetailSeekProduct &dialog = Dialog();
    dialog.PluEdit->setText("1001");
    dialog.NameEdit->setText("*");
    WhileShown([](TRetailSeekProduct &shown) {
        // A start product resets the number and article edits; the name edit keeps its text.
        EXPECT_EQ(shown.PluEdit->text(), "");
        EXPECT_EQ(shown.NameEdit->text(), "*");
        EXPECT_EQ(shown.Grid->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(shown.FocusedProduct(), Product(1004));
        shown.FocusProduct(Product(1005));
        QTest::keyClick(&shown, Qt::Key_Return);   // Enter with a row chooses
    });
    TProductInfo *chosen = nullptr;
    ASSERT_TRUE(dialog.SeekProduct(chosen, 1004));
    EXPECT_EQ(chosen, Product(1005));

    // Escape chooses nothing and leaves the variable alone.
    WhileShown([](TRetailSeekProduct &shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
    EXPECT_FALSE(dialog.SeekProduct(chosen, 0));
    EXPECT_EQ(chosen, Product(1005));

    // With no row at all, Select is off and Enter does nothing.
    dialog.NameEdit->setText("nothing*");
    WhileShown([](TRetailSeekProduct &shown) {
        shown.UpdateProductGrid();
        EXPECT_FALSE(shown.SelectAction->isEnabled());
        QTest::keyClick(&shown, Qt::Key_Return);
        EXPECT_TRUE(shown.isVisible());
        shown.reject();
    });
    EXPECT_FALSE(dialog.SeekProduct(chosen, 0));
}

TEST_F(SeekProductTest, MultiSeekAppendsEverySelectedProduct)
{
    TRetailSeekProduct &dialog = Dialog();
    WhileShown([](TRetailSeekProduct &shown) {
        EXPECT_EQ(shown.Grid->selectionMode(), QAbstractItemView::ExtendedSelection);
        Select(shown, {1004, 1001});
        shown.SelectAction->trigger();
    });
    QList<TProductInfo *> list{Product(1002)};
    ASSERT_TRUE(dialog.SeekProduct(list));
    EXPECT_EQ(list, (QList<TProductInfo *>{Product(1002), Product(1001), Product(1004)}));   // appended in row order

    // A custom test narrows the grid only while the window is shown, also when cancelled.
    dialog.NameEdit->clear();
    dialog.UpdateProductGrid();
    WhileShown([this](TRetailSeekProduct &shown) {
        EXPECT_EQ(Rows(), (QList<int>{1002, 1003}));
        shown.reject();
    });
    QList<TProductInfo *> expensive;
    EXPECT_FALSE(dialog.SelectProduct(expensive, [](TProductInfo *product) { return product->UnitPrice[0] > Money::FromInt(2); }));
    EXPECT_TRUE(expensive.isEmpty());
    EXPECT_FALSE(dialog.Filter().OnProductFilter);
    EXPECT_EQ(Rows().size(), 5);
}

TEST_F(SeekProductTest, ScansFocusTheirProductAndPriceBarcodesFindTheirCode)
{
    TRetailSeekProduct &dialog = Dialog();
    dialog.UpdateProductGrid();
    // While shown modally the window takes the scanner's codes.
    WhileShown([](TRetailSeekProduct &shown) {
        BarCodeReader()->Deliver(QStringLiteral("5400000001005"));
        EXPECT_EQ(shown.FocusedProduct(), Product(1005));
        shown.accept();
    });
    TProductInfo *chosen = nullptr;
    ASSERT_TRUE(dialog.SeekProduct(chosen, 0));
    EXPECT_EQ(chosen, Product(1005));
    EXPECT_FALSE(BarCodeReader()->HasReceiver());   // handed back after the seek

    // A counter label: the product of its code part; the price is the label's.
    dialog.OnScanner(QStringLiteral("2112345049953"));
    EXPECT_EQ(FocusedPLU(), 1003);
    QString code = QStringLiteral("2112345049953");
    Money price;
    ASSERT_TRUE(PriceBarDecoder().Decode(code, &price));
    EXPECT_EQ(Product(BarcodeProductNumber(code))->PLU(), 1003);
    EXPECT_EQ(price, Money::Parse(u"49.95"));
    EXPECT_TRUE(Boxes.isEmpty());

    // A registered in-store code shorter than the price layout is found whole; a label cut short
    // still finds the product of its code part.
    for (const auto &[scanned, plu] : {std::pair{"2100123", 1002}, std::pair{"21123450499", 1003}}) {
        dialog.FocusProduct(Product(1001));
        dialog.OnScanner(QString::fromLatin1(scanned));
        EXPECT_EQ(FocusedPLU(), plu) << scanned;
    }
    EXPECT_TRUE(Boxes.isEmpty());
    dialog.FocusProduct(Product(1001));

    // An unknown code finds nothing quietly; a product the filter hides is named.
    Boxes.clear();
    dialog.OnScanner(QStringLiteral("9999999999999"));
    EXPECT_EQ(FocusedPLU(), 1001);
    EXPECT_TRUE(Boxes.isEmpty());
    dialog.NameEdit->setText("milk");
    dialog.UpdateProductGrid();
    dialog.OnScanner(QStringLiteral("2112345049953"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], "1003 Cheese by weight\nProduct out of selection.");
}

TEST_F(SeekProductTest, SupplierSeekLocksTheBoxOnAListedSupplierOnly)
{
    Settings.ProductView = QStringLiteral("1,3,17");   // a supplier column brings the supplier box
    TRetailSeekProduct &dialog = Dialog();
    ASSERT_FALSE(dialog.SupplierBox->isHidden());
    dialog.SupplierBox->addItem(QStringLiteral("Hillside Dairy"), 3);
    TProductInfo *chosen = nullptr;
    WhileShown([](TRetailSeekProduct &shown) {
        EXPECT_FALSE(shown.SupplierBox->isEnabled());
        EXPECT_EQ(shown.SupplierBox->currentData().toInt(), 3);
        EXPECT_EQ(shown.Filter().SupplierID, 3);
        shown.reject();
    });
    EXPECT_FALSE(dialog.SeekProductFromSupplier(chosen, 3));
    EXPECT_FALSE(dialog.SupplierBox->isEnabled());   // stays locked after the seek

    // A supplier the box does not list: the box is enabled again and keeps its choice.
    WhileShown([](TRetailSeekProduct &shown) {
        EXPECT_TRUE(shown.SupplierBox->isEnabled());
        EXPECT_EQ(shown.SupplierBox->currentData().toInt(), 3);
        shown.reject();
    });
    EXPECT_FALSE(dialog.SeekProductFromSupplier(chosen, 99));
}

TEST_F(SeekProductTest, ThePageSeekServiceFillsTheChoice)
{
    RegisterProductsModule();
    IProductSeek *seek = Services().ProductSeek.Get();
    ASSERT_NE(seek, nullptr);
    WhileShown([](TRetailSeekProduct &shown) {
        EXPECT_EQ(shown.GroupFrame->GetSelectedGroupID(), 3);   // the record's group opens
        EXPECT_EQ(shown.FocusedProduct(), Product(1005));
        shown.accept();
    });
    TProductChoice choice;
    choice.PLU = Money::FromInt(1005);
    choice.Group = QStringLiteral("3");
    ASSERT_TRUE(seek->SelectProduct(choice));
    EXPECT_EQ(choice.PLU, Money::FromInt(1005));
    EXPECT_EQ(choice.Description, "Cherry COLA");
    EXPECT_EQ(choice.Group, "Drinks");
    EXPECT_EQ(choice.VAT, 1);
    EXPECT_EQ(choice.Price[7], Money::Parse(u"1.30"));

    // A list seek runs in a window of its own.
    WhileShown([](TRetailSeekProduct &shown) {
        EXPECT_NE(&shown, SeekProductDialog());
        Select(shown, {1002});
        shown.accept();
    });
    QList<TProductInfo *> list;
    ASSERT_TRUE(seek->SelectProductList(list, true));
    EXPECT_EQ(list, QList<TProductInfo *>{Product(1002)});
}

} // namespace
