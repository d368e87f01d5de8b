#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "platform/ui/GridView.h"
#include "purchasing/stock/StockLevelsForm.h"
#include "purchasing/tests/StockLevelsFixture.h"

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>

namespace {

// The page on the fixture's folders, with the shared product list holding the fixture's products
// and 1006 Juice, a stock product not yet under level control. Levels 1 Shop and 2 Store; Cola has
// 2 to 10 in the shop.
class StockLevelsPage : public StockLevelTesting::StockLevels {
protected:
    void SetUp() override
    {
        CreateProductsList(Dir.filePath("data"), TProductStation());
        StopLoadProducts();
        ProductList = ProductsList();
        StockLevels::SetUp();
        AddProduct(1006, "Juice", true, false);
        AddLevels({{1, "Shop"}, {2, "Store"}});
        AddLimits({{1001, 1, 2, 10}});
        Data.StockPath = Stock + u'/';
        Data.RetailPath = Retail + u'/';
        SetDravikData(&Data);
        MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &text, int) {
            ADD_FAILURE() << text.toStdString();
            return 0;
        });
        Page = std::make_unique<TStockLevelsForm>();
        Page->resize(900, 500);
    }
    void TearDown() override
    {
        Page.reset();
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
        DestroyProductsList();
    }

    QTreeView &Tree() const { return *Page->Grid()->TreeView(); }
    // Selects rows (by PLU, in the view's order) with the focus on `column` of the last one.
    void Select(std::initializer_list<int> plus, int column = 0)
    {
        Tree().clearSelection();
        for (int row = 0; row < Tree().model()->rowCount(); ++row) {
            const QModelIndex index = Tree().model()->index(row, column);
            if (std::find(plus.begin(), plus.end(), Tree().model()->index(row, 0).data(Qt::EditRole).toInt()) != plus.end()) {
                Tree().selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
    QList<int> ShownPLUs() const
    {
        QList<int> plus;
        for (int row = 0; row < Tree().model()->rowCount(); ++row)
            plus << Tree().model()->index(row, 0).data(Qt::EditRole).toInt();
        std::sort(plus.begin(), plus.end());
        return plus;
    }

    TDravikData Data;
    std::unique_ptr<TStockLevelsForm> Page;
};

// One row: Change pops up its menu, whose "Change level name" needs a level column; several rows:
// the values dialog at once.
TEST_F(StockLevelsPage, ChangeOpensTheMenuOrTheValuesDialog)
{
    ASSERT_EQ(ShownPLUs(), (QList<int>{1001, 1002}));
    int dialogs = 0;
    Page->OnEditValues = [&](TLevelEditor &) { return ++dialogs, false; };
    Select({1001}, 0);
    Page->Change();
    EXPECT_EQ(Page->LastMenu(), Page->ChangeMenu());
    Page->ChangeMenu()->hide();
    emit Page->ChangeMenu()->aboutToShow();
    EXPECT_FALSE(Page->ChangeLevelNameAction()->isEnabled()) << "on the product band";
    Select({1001}, 7);
    emit Page->ChangeMenu()->aboutToShow();
    EXPECT_TRUE(Page->ChangeLevelNameAction()->isEnabled());
    EXPECT_EQ(Page->FocusedLevel(), 1);
    EXPECT_EQ(dialogs, 0);
    Select({1001, 1002});
    Page->Change();
    EXPECT_EQ(dialogs, 1);
}

// "Max." alone keeps every minimum and makes the levels a product lacks.
TEST_F(StockLevelsPage, ValuesDialogWithMaxOnlyKeepsMinimums)
{
    Page->OnEditValues = [](TLevelEditor &editor) {
        editor.Grid()->item(0, 3)->setText(QStringLiteral("20"));
        editor.Grid()->item(1, 3)->setText(QStringLiteral("5"));
        return true;
    };
    Select({1001, 1002});
    Page->Change();
    EXPECT_EQ(LimitsByDbfread(), (QStringList{"1001 1 2 20", "1001 2 0 5", "1002 1 0 20", "1002 2 0 5"}));
    EXPECT_EQ(Page->List()->Find(1002)->GetValue(LevelMaxIndex(2)).toInt(), 5);
}

// A product chosen twice is one row; a new level gets its band of two columns at once.
TEST_F(StockLevelsPage, AddingProductsAndLevels)
{
    Page->OnSeekProducts = [](QList<int> &plus) { return plus = {1006, 1006, 1004}, true; };
    Page->AddProducts();
    Page->AddProducts();
    EXPECT_EQ(ShownPLUs(), (QList<int>{1001, 1002, 1006}));
    EXPECT_EQ(Page->FocusedProduct(), nullptr) << "1004 is no stock product";
    const int columns = Tree().model()->columnCount();
    Page->OnQueryName = [](const QString &, QString &name) { return name = QStringLiteral("Van"), true; };
    Page->AddLevel();
    EXPECT_EQ(Tree().model()->columnCount(), columns + 2);
    EXPECT_EQ(Page->Grid()->Bands().back().Caption, QStringLiteral("Van"));
    EXPECT_EQ(Page->List()->LevelNameList().GetLevelName(3), QStringLiteral("Van"));
}

// A name without wildcards matches the whole long name in any case; stars make it "contains".
TEST_F(StockLevelsPage, NameFilterWithAndWithoutWildcards)
{
    struct Case {
        const char *Mask;
        QList<int> Shown;
    };
    for (const Case &c : {Case{"cola", {1001}}, Case{"co", {}}, Case{"*L*", {1001, 1002}}, Case{"*il*", {1002}}, Case{"", {1001, 1002}}}) {
        Page->NameEdit()->setText(QString::fromLatin1(c.Mask));
        EXPECT_TRUE(Page->FilterTimer()->isActive());
        EXPECT_EQ(Page->FilterTimer()->interval(), 1000);
        Page->RefreshGrid();
        EXPECT_EQ(ShownPLUs(), c.Shown) << c.Mask;
    }
}

// The kept layout follows a level's columns by their names, also after a level before them went;
// the focused column's level band is drawn bold, the product band never.
TEST_F(StockLevelsPage, LayoutByLevelColumnNamesAndTheFocusedBand)
{
    Data.FormsPath = Dir.filePath("forms") + u'/';
    ASSERT_TRUE(QDir().mkpath(Data.FormsPath));
    FreeProfileManager();
    Page = std::make_unique<TStockLevelsForm>();
    const auto column = [this](int tag) {
        for (int c = 0; c < Page->Source()->columnCount(); ++c)
            if (Page->Source()->GetItemHandle(c) == tag)
                return c;
        return -1;
    };
    const auto bold = [this] {
        QList<int> bands;
        for (int band = 0; band < int(Page->Grid()->Bands().size()); ++band)
            if (Page->Grid()->Bands()[size_t(band)].Bold)
                bands << band;
        return bands;
    };
    ASSERT_EQ(column(LevelMaxIndex(2)), 9);
    Tree().setCurrentIndex(Tree().model()->index(0, column(LevelMinIndex(2))));
    EXPECT_EQ(bold(), QList<int>{Page->Grid()->ColumnBand(column(LevelMinIndex(2)))});
    Tree().setCurrentIndex(Tree().model()->index(0, 1));
    EXPECT_EQ(bold(), QList<int>{}) << "the product band stays plain";

    Tree().header()->resizeSection(column(LevelMaxIndex(2)), 123);
    Tree().header()->resizeSection(column(LevelMinIndex(1)), 77);
    Tree().setCurrentIndex(Tree().model()->index(0, column(LevelMinIndex(1))));
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind kind, const QString &, int) {
        return kind == MessageBoxes::bkConfirm ? int(MessageBoxes::YesButton) : 0;
    });
    Page->EraseLevel();
    ASSERT_EQ(column(LevelMaxIndex(2)), 7);
    EXPECT_EQ(Tree().header()->sectionSize(7), 123) << "found by its name, not by its place";
    EXPECT_NE(Tree().header()->sectionSize(6), 77);

    Page = std::make_unique<TStockLevelsForm>();
    EXPECT_EQ(Page->Grid()->TreeView()->header()->sectionSize(7), 123);
    Page.reset();
    FreeProfileManager();
}

} // namespace
