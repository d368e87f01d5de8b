/*
 * Drives the filter frames as a user would and checks the filter they write and the rows that
 * remain. Frames feed a TProductFilterController, whose filter decides what a TqDataSourceEx over
 * the product list shows; some input applies at once, while typed text waits for a pause, so tests
 * poll for it. Node, State and Click reach tree entries by their text. The second fixture adds the
 * program-wide product list for the windows of not valid products, with their export. Settings,
 * concepts and selections are shared state that the fixtures set up and take down around each
 * test.
 */
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/ProfileManager.h"
#include "foundation/QBits.h"
#include "foundation/classConceptList.h"
#include "foundation/qDataSources.h"
#include "foundation/qroTreeListEx.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "products/FormNotValidProducts.h"
#include "products/ProductFilterFrames.h"
#include "products/ProductSelections.h"
#include "products/SelectionFrames.h"
#include "products/tests/ProductFilterFixture.h"
#include "testing/ModalAnswer.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

namespace {

// A model's row by its text, at any depth.
QModelIndex Node(const QAbstractItemModel &model, const QString &text, const QModelIndex &parent = {})
{
    // The search goes depth first and tests a row before its children, so the first match wins
    // where a text occurs twice. An invalid index means not found.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex node = model.index(row, 0, parent);
        if (node.data().toString() == text)
            return node;
        if (const QModelIndex found = Node(model, text, node); found.isValid())
            return found;
    }
    return {};
}

// An entry that does not exist also reads as Unchecked, because an invalid index gives no data and
// that converts to 0. Tests that care check the node itself.
Qt::CheckState State(const TFrameCheckTree &tree, const QString &text)
{
    return Qt::CheckState(Node(*tree.TreeList()->CheckTreeModel(), text).data(Qt::CheckStateRole).toInt());
}

// As the view does on a click on the check mark.
void Click(const TFrameCheckTree &tree, const QString &text)
{
    TqroCheckTreeModel &model = *tree.TreeList()->CheckTreeModel();
    const QModelIndex node = Node(model, text);
    ASSERT_TRUE(node.isValid()) << text.toStdString();
    // A partly checked entry becomes checked, as any state but Checked does.
    model.setData(node, State(tree, text) == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// The fixture's products with the data module, the concepts Bistro (1) and Shop (2) and the
// selections brands (Acme 4, Zeta 7) and categories (Hot 1), departments without entries.
class ProductFilterFramesTest : public TProductFilterFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it creates the groups, vendors and products that the steps below
        // refer to. TearDown runs the other way round.
        TProductFilterFixture::SetUp();
        Settings.BrandTitle = "Brand";
        Settings.DepartmentTitle = "Department";
        Settings.CategoryTitle = "Category";
        Settings.VareityTitle = "Variety";
        Settings.DataPath = Settings.RetailPath = Dir.path() + u'/';
        Settings.FormsPath = Dir.filePath(QStringLiteral("FORMS"));
        SetDravikData(&Settings);
        for (const auto &[id, name] : {std::pair{1, "Bistro"}, std::pair{2, "Shop"}}) {
            auto item = std::make_unique<TConcept>();
            item->SetID(id);
            item->SetName(name);
            ConceptList().Add(std::move(item));
        }
        // The mask is built from the concepts in the list, so it follows the last Add.
        ConceptList().CreateBitMask();
        // The kinds are numbered from 1 here but from 0 in the filter: list 1, the brands, ends up
        // in SelectorArray[0] and list 3, the categories, in SelectorArray[2].
        Selections.SetList(1, {{"Acme", 4}, {"Zeta", 7}});
        Selections.SetList(2, {});
        Selections.SetList(3, {{"Hot", 1}});
        // The remaining products get no concept text, so they pass whichever concepts are checked.
        Products.SeekProduct(1)->SetConceptsValid(QStringLiteral("01"), 2);   // Bistro
        Products.SeekProduct(2)->SetConceptsValid(QStringLiteral("02"), 2);   // Shop
    }
    void TearDown() override
    {
        ConceptList().Clear();
        DestroyProductSelections();
        FreeProfileManager();
        SetDravikData(nullptr);
        TProductFilterFixture::TearDown();
    }
    static QList<int> Rows(const TqDataSourceEx &source)
    {
        QList<int> plus;
        for (int row = 0; row < source.rowCount(); ++row)
            plus << source.index(row, 0).data().toInt();
        // Sorted, so the expected numbers do not depend on the order the source shows them in.
        std::sort(plus.begin(), plus.end());
        return plus;
    }
    TDravikData Settings;
    TProductSelections Selections;
};

TEST_F(ProductFilterFramesTest, FramesWriteTheFilterAndThePageRefilters)
{
    TFormWithProductFilters page;
    page.AfterConstruction();
    TProductFilterController &controller = *page.ProductFilterController();
    TqDataSourceEx source(&Products);
    source.SetColumns({{.Tag = 1}});
    controller.SetDataSource(&source);
    // Product 3 is missing because it is marked deleted; a filter that narrows nothing still
    // leaves it out.
    EXPECT_EQ(Rows(source), (QList<int>{1, 2, 4, 5, 12}));

    // A fresh page: nothing narrows, every concept checked, "All products".
    EXPECT_EQ(page.GeneralFilterFrame->ShowComboBox->currentText(), "All products");
    // One character for each concept, 1 meaning checked.
    EXPECT_EQ(page.ConceptFilterFrame->ConceptTree->GetBits().GetAsString(), "11");
    EXPECT_EQ(page.GroupFilterFrame->GroupSelector1->GetSelectedGroupID(), 0);
    for (const TFrameCustomDataFilter *frame : controller.FilterList())
        EXPECT_FALSE(frame->GetIsFilterSet()) << frame->objectName().toStdString();
    EXPECT_TRUE(controller.ProductFilter().AllConceptsSelected);
    EXPECT_FALSE(page.GroupsFilterPanel->isVisibleTo(&page));

    // A name typed in applies after the pause.
    page.GeneralFilterFrame->NameEdit->setText("b*");
    // Of the names only Bread begins with b, and the mask takes it in either case.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(source) == QList<int>{2}; }, 5000));
    // Image 0 marks a panel whose filter narrows the list; -1, further down, means that no mark is
    // shown.
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.FilterPanel()), 0);
    page.GeneralFilterFrame->NameEdit->clear();
    page.GeneralFilterFrame->ShowComboBox->setCurrentIndex(1);   // sale products
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(source) == QList<int>{1, 4}; }, 5000));
    page.GeneralFilterFrame->ShowComboBox->setCurrentIndex(0);

    // A group applies at once, with the groups below it.
    QTreeView &groups = *page.GroupFilterFrame->GroupSelector1->TreeList;
    groups.setCurrentIndex(Node(*groups.model(), "Drinks"));
    EXPECT_EQ(controller.ProductFilter().GroupID, 1);
    // Pils is in Beer, a group below Drinks. Old cola is in Drinks itself but deleted, so 1 is the
    // one number left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(source) == QList<int>{1}; }, 5000));
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.GroupsFilterPanel), 0);
    groups.setCurrentIndex(Node(*groups.model(), "Food"));
    EXPECT_EQ(Rows(source), (QList<int>{2, 4, 5, 12}));

    // Concepts: only Shop, then none (products linked to no concept still pass).
    const TFrameConceptCheckTree &concepts = *page.ConceptFilterFrame->ConceptTree;
    Click(concepts, "Bistro");
    EXPECT_FALSE(controller.ProductFilter().AllConceptsSelected);
    EXPECT_FALSE(controller.ProductFilter().InclNotConn2Concept);
    // The Food group is still selected, so Pils would be missing in any case. Bread stays because
    // it belongs to Shop.
    EXPECT_EQ(Rows(source), (QList<int>{2, 4, 5, 12}));   // products without a concept text are not asked
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.ProductConceptFilterPanel), 0);
    Click(concepts, "Shop");
    EXPECT_EQ(State(concepts, "All"), Qt::Unchecked);
    // With no concept checked the filter turns to products without a link, so Bread drops out as
    // well.
    EXPECT_TRUE(controller.ProductFilter().InclNotConn2Concept);
    EXPECT_EQ(Rows(source), (QList<int>{4, 5, 12}));
    Click(concepts, "All");
    EXPECT_TRUE(controller.ProductFilter().AllConceptsSelected);
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.ProductConceptFilterPanel), -1);

    // A mask that can not be read is reported and dropped, the list stays whole.
    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    groups.setCurrentIndex({});
    // The bracket is not closed, so the text is no valid mask.
    page.GeneralFilterFrame->ArticulEdit->setText("[ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000));
    MessageBoxes::SetHook({});
    EXPECT_TRUE(controller.ProductFilter().ArticulMask.isEmpty());
    // The five products that are not deleted: the group was cleared just before, and the dropped
    // mask narrows nothing.
    EXPECT_EQ(Rows(source).size(), 5);
    // The source is declared after the page and dies first, so the controller must let go of it
    // while both still exist.
    controller.SetDataSource(nullptr);
}

TEST_F(ProductFilterFramesTest, SelectorTreeChecksAndWritesTheSelectors)
{
    TProductFilterController controller;
    TFrameProductSelectorFilter frame(nullptr, &Selections);
    frame.SetFilterController(&controller);
    const TFrameProductSelectorCheckTree &tree = *frame.SelectorTree;
    const TProductFilter &filter = controller.ProductFilter();

    // Departments have no entries: not shown.
    EXPECT_FALSE(Node(*tree.TreeList()->CheckTreeModel(), "Department").isValid());
    // The two rows below "All" are Brand and Category, the kinds that were given entries.
    EXPECT_EQ(tree.TreeList()->CheckTreeModel()->rowCount(Node(*tree.TreeList()->CheckTreeModel(), "All")), 2);
    EXPECT_FALSE(frame.GetIsFilterSet());

    Click(tree, "Zeta");
    // Checking an entry checks its kind as well but leaves the other entries alone.
    EXPECT_EQ(State(tree, "Brand"), Qt::Checked);
    EXPECT_EQ(State(tree, "Acme"), Qt::Unchecked);
    // Clicks change just the tree. The filter takes them over in UpdateFilter, so this call has to
    // come before the filter is read.
    controller.UpdateFilter();
    EXPECT_TRUE(filter.SelectorUsed[0]);
    // The filter stores the entry's value, 7 for Zeta, not its position in the list.
    EXPECT_EQ(filter.SelectorArray[0], QList<int>{7});
    EXPECT_FALSE(filter.SelectorUsed[2]);

    // A kind checked without entries: only products without a value of it.
    Click(tree, "Category");
    controller.UpdateFilter();
    EXPECT_TRUE(filter.SelectorUsed[2]);
    EXPECT_TRUE(filter.SelectorArray[2].isEmpty());
    EXPECT_TRUE(frame.GetIsFilterSet());

    // Unchecking a kind unchecks its entries; "All" passes its mark to the kinds only.
    Click(tree, "Brand");
    EXPECT_EQ(State(tree, "Zeta"), Qt::Unchecked);
    Click(tree, "All");
    EXPECT_EQ(State(tree, "Brand"), Qt::Checked);
    EXPECT_EQ(State(tree, "Acme"), Qt::Unchecked);
    // The second click takes the mark off "All" and the kinds, which leaves no selector in use.
    Click(tree, "All");
    controller.UpdateFilter();
    EXPECT_EQ(filter.SelectorUsed, (std::array<bool, 8>{}));
    EXPECT_FALSE(frame.GetIsFilterSet());
}

// The not-valid window over the program's product list: Soup 100, Salad 101, Stew 102.
class NotValidProductsTest : public ProductFilterFramesTest {
protected:
    void SetUp() override
    {
        ProductFilterFramesTest::SetUp();
        // The table has to be written before CreateProductsList loads it. This program-wide list
        // is separate from the fixture's own Products.
        MakeProductTable(Settings.DataPath, {{100, "Soup", {"4.50"}, "3"}, {101, "Salad", {"7.00"}, "3"}, {102, "Stew", {"15.50"}, "3"}});
        CreateProductsList(Settings.DataPath, TProductStation());
        ASSERT_EQ(ProductsList()->Count(), 3);
        // Set on the loaded product and not in the table; the export further down shows it in the
        // Article column.
        ProductsList()->SeekProduct(100)->Article = QStringLiteral("S-100");
    }
    void TearDown() override
    {
        // The list goes before the base fixture takes down the settings and groups.
        DestroyProductsList();
        ProductFilterFramesTest::TearDown();
    }
};

TEST_F(NotValidProductsTest, ListsTheGivenProductsNarrowedByTheFramesAndExportsThem)
{
    // The pointers are borrowed from the program's list, and the window is given the address of
    // plates, so both must outlive it. Salad 101 is left out on purpose to have a product that is
    // not listed.
    const QList<TProductInfo *> plates{ProductsList()->SeekProduct(102), ProductsList()->SeekProduct(100)};
    TFormNotValidIngredients form(nullptr, &plates);
    form.AfterConstruction();
    EXPECT_EQ(form.windowTitle(), "Plates containing not valid ingredients");
    // The window shows products from the given list and not all three that were loaded.
    EXPECT_EQ(Rows(*form.DataSource()), (QList<int>{100, 102}));

    // A frame that rejects one hides it; clearing the frame brings it back.
    form.GeneralFilterFrame->NameEdit->setText("st*");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(*form.DataSource()) == QList<int>{102}; }, 5000));
    form.GeneralFilterFrame->NameEdit->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(*form.DataSource()).size() == 2; }, 5000));

    // The export: the heads, then the rows as shown.
    form.cxProductGrid->sortByColumn(0, Qt::AscendingOrder);
    const QString file = Dir.filePath(QStringLiteral("plate list"));
    // The name is given without an extension; the export adds .xlsx.
    form.ExportTo(file);
    ASSERT_TRUE(QFile::exists(file + ".xlsx"));
    const QList<QStringList> cells = ReportTest::XlsxCells(file + ".xlsx");
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0], (QStringList{"PLU", "Article", "Description"}));
    EXPECT_EQ(cells[1], (QStringList{"100", "S-100", "Soup long"}));
    EXPECT_EQ(cells[2].first(), "102");

    // A cancelled dialog writes nothing.
    TestSupport::AnswerNextModal([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    form.Export();
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("plate list.xlsx")));
    // The one file is that of the ExportTo call above.
    EXPECT_EQ(QDir(Dir.path()).entryList({"*.xlsx"}).size(), 1);

    // Shown modally until "&Close".
    TestSupport::AnswerNextModal([&form](QWidget *window) {
        EXPECT_EQ(window, &form);
        // Triggering SaveAction ends the modal window and lets ShowModal return.
        form.SaveAction->trigger();
    });
    form.ShowModal();
    EXPECT_FALSE(form.isVisible());

    // An empty list: an empty grid, whatever the frames say.
    const QList<TProductInfo *> none;
    TFormNotValidPromotionProducts empty(nullptr, &none);
    empty.AfterConstruction();
    EXPECT_EQ(empty.windowTitle(), "Not valid products used in promotions");
    EXPECT_EQ(empty.DataSource()->rowCount(), 0);
    // Choosing another kind and refiltering must not bring in products from outside the list, even
    // when that list is empty.
    empty.GeneralFilterFrame->ShowComboBox->setCurrentIndex(2);
    empty.ProductFilterController()->UpdateFilter();
    EXPECT_EQ(empty.DataSource()->rowCount(), 0);

    // The filter lets listed products through even where a location marked them not valid.
    TNotValidProductFilter filter(nullptr);
    filter.SetNotValidProductList(&plates);
    EXPECT_TRUE(filter.CanShowNotValidProducts());
    EXPECT_TRUE(filter.Accepted(ProductsList()->SeekProduct(100)));
    EXPECT_FALSE(filter.Accepted(ProductsList()->SeekProduct(101)));
    // Without a list the filter accepts nothing, so product 100, accepted a moment ago, is now
    // refused.
    filter.SetNotValidProductList(nullptr);
    EXPECT_FALSE(filter.Accepted(ProductsList()->SeekProduct(100)));
}

} // namespace
