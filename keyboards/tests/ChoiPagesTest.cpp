#include "core/MessageBoxes.h"
#include "core/Services.h"
#include "core/TallricForm.h"
#include "keyboards/ChoiProd.h"
#include "keyboards/ChoiProdDlg.h"
#include "keyboards/ChoiProdTreeView.h"
#include "keyboards/FuncGroupsView.h"
#include "keyboards/FuncSelDlg.h"
#include "keyboards/tests/ChoiFixture.h"
#include "platform/report/Report.h"
#include "testing/TestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace ChoiTesting;

namespace ChoiPagesTests {

// Answers every box (the delete questions too): Yes to questions, OK to the rest; keeps the texts.
struct AnswerBoxes {
    AnswerBoxes()
    {
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            Boxes << text;
            return kind == MessageBoxes::bkConfirm ? MessageBoxes::YesButton : MessageBoxes::OkButton;
        });
    }
    ~AnswerBoxes() { MessageBoxes::SetHook(nullptr); }
    QStringList Boxes;
};

QString PdfText(TReport &report)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.pdf"));
    report.ExportPdf(file);
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The words of a text in order, blanks folded.
QString Simplified(const QString &text)
{
    return text.simplified();
}

QAction *MenuEntry(QMenu &menu, int index)
{
    return menu.actions().at(index);
}

// The product seek as the main window answers a page: the next multi seek gives `List`, the next
// single seek `Single`.
class FakeSeek : public IProductSeek {
public:
    bool SelectProduct(TProductChoice &choice) override
    {
        if (Single <= 0)
            return false;
        choice.PLU = Money::FromInt(Single);
        return true;
    }
    bool SelectProductList(QList<TProductInfo *> &list, bool) override
    {
        list = List;
        return !List.isEmpty();
    }
    QList<TProductInfo *> List;
    int Single = 0;
};

} // namespace ChoiPagesTests

using namespace ChoiPagesTests;

// ---- page 7 ----

// Functions 1 "Open drawer", 2 "Subtotal", 3 "Void", 4 "Discount"; CHOIFUNC.DBF with three
// function columns: 1 "Bar keys" (1, 2, 3), 5 "Old" (deleted, 4), 3 "Till keys" (2).
class ChoiFuncPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder.AddInternal({QStringLiteral("Open drawer"), QStringLiteral("Subtotal"), QStringLiteral("Void"), QStringLiteral("Discount")});
        CreateChoiFuncTable(Folder.Path(), 3);
        AppendChoiRows(Folder.Path(), QStringLiteral("CHOIFUNC.DBF"),
                       {{1, QStringLiteral("Bar keys"), {1, 2, 3}, false, QStringLiteral("Bar [keys]\r\n")},
                        {5, QStringLiteral("Old"), {4}, true},
                        {3, QStringLiteral("Till keys"), {0, 2}}});
        Page = std::make_unique<TFuncGroupsView>(nullptr, Folder.Path());
        Page->SetFormName(QStringLiteral("TFuncGroupsView"));
        Page->AfterConstruction();
        Page->OpenView();
    }
    QString FunctionColumns() const
    {
        return Folder.Rows(QStringLiteral("CHOIFUNC.DBF"), QStringLiteral("N_NR,L_DELETED,N_FUN1,N_FUN2,N_FUN3")).join(u' ');
    }
    QStringList Shown() const
    {
        QStringList shown;
        const QAbstractItemModel &model = *Page->Tree->model();
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex group = model.index(i, 0);
            if (Page->Tree->isRowHidden(i, {}))
                continue;
            QStringList functions;
            for (int f = 0; f < model.rowCount(group); ++f)
                functions << model.index(f, 0, group).data().toString();
            shown << group.data().toString() + ":" + functions.join(u',');
        }
        return shown;
    }
    // The function at `place` in the group.
    QModelIndex Function(int groupID, int place) const
    {
        const QModelIndex group = Page->GroupIndex(groupID);
        return group.model()->index(place, 0, group);
    }
    static bool StruckOut(const QModelIndex &index) { return index.data(Qt::FontRole).value<QFont>().strikeOut(); }

    ChoiFolder Folder;
    std::unique_ptr<TFuncGroupsView> Page;
    AnswerBoxes Boxes;
};

TEST_F(ChoiFuncPage, TreeInTableOrderDeletedHidden)
{
    ASSERT_TRUE(Page->LoadError().isEmpty()) << Page->LoadError().toStdString();
    EXPECT_EQ(Page->FunctionColumns(), 3);
    EXPECT_EQ(Shown(), (QStringList{"Bar keys:Open drawer,Subtotal,Void", "Till keys:Subtotal"})) << "an empty place is skipped";
    Page->SetShowDeleted(true);
    EXPECT_EQ(Shown(), (QStringList{"Bar keys:Open drawer,Subtotal,Void", "Old:Discount", "Till keys:Subtotal"}));
    EXPECT_TRUE(StruckOut(Page->GroupIndex(5)));
    EXPECT_TRUE(StruckOut(Function(5, 0)));
    EXPECT_FALSE(StruckOut(Function(1, 0)));
}

TEST_F(ChoiFuncPage, FunctionMenuFollowsTheColumns)
{
    Page->Tree->setCurrentIndex(Page->GroupIndex(1));
    EXPECT_FALSE(MenuEntry(*Page->CommandMenu(mmAdd), 1)->isEnabled()) << "three functions fill the three columns";
    Page->Tree->setCurrentIndex(Function(3, 0));
    auto add = Page->CommandMenu(mmAdd);
    ASSERT_TRUE(MenuEntry(*add, 1)->isEnabled());
    AnswerModal<TFuncSelector>([](TFuncSelector &selector) {
        ASSERT_TRUE(selector.FocusNumber(4));
        selector.TrySelect();
    });
    MenuEntry(*add, 1)->trigger();
    EXPECT_EQ(Shown().last(), "Till keys:Subtotal,Discount");
    EXPECT_EQ(FunctionColumns(), "1|0|1|2|3 5|1|4|0|0 3|0|2|4|0") << "the empty place is closed up";
    Page->Tree->clearSelection();
    Page->Tree->setCurrentIndex({});
    EXPECT_EQ(Page->CommandMenu(mmChange), nullptr) << "nothing selected: no menu";
}

TEST_F(ChoiFuncPage, DeletingTheMiddleFunctionMovesTheLastUp)
{
    Page->Tree->setCurrentIndex(Function(1, 1));
    auto menu = Page->CommandMenu(mmDelete);
    ASSERT_TRUE(MenuEntry(*menu, 1)->isEnabled());
    MenuEntry(*menu, 1)->trigger();
    EXPECT_EQ(Shown().first(), "Bar keys:Open drawer,Void");
    EXPECT_EQ(FunctionColumns(), "1|0|1|3|0 5|1|4|0|0 3|0|0|2|0");
}

TEST_F(ChoiFuncPage, NewGroupAboveTheHighestIdAndDeletedGroupBack)
{
    AnswerModal<TChoiProdDlg>([](TChoiProdDlg &dialog) {
        dialog.DescriptionEdit->setText(QStringLiteral("Kitchen"));
        dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    });
    MenuEntry(*Page->CommandMenu(mmAdd), 0)->trigger();
    EXPECT_EQ(FunctionColumns(), "1|0|1|2|3 5|1|4|0|0 3|0|0|2|0 6|0|0|0|0") << "5 is deleted but still taken";
    EXPECT_EQ(Shown().last(), "Kitchen:");

    Page->SetShowDeleted(true);
    Page->Tree->setCurrentIndex(Page->GroupIndex(5));
    auto menu = Page->CommandMenu(mmChange);
    EXPECT_FALSE(MenuEntry(*Page->CommandMenu(mmDelete), 0)->isEnabled()) << "already deleted";
    AnswerModal<TChoiProdDlg>([](TChoiProdDlg &dialog) {
        EXPECT_EQ(dialog.Description(), "Old");
        dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    });
    MenuEntry(*menu, 0)->trigger();
    EXPECT_EQ(FunctionColumns(), "1|0|1|2|3 5|0|4|0|0 3|0|0|2|0 6|0|0|0|0");
    Page->SetShowDeleted(false);
    EXPECT_EQ(Shown().size(), 4);

    Page->Tree->setCurrentIndex(Page->GroupIndex(3));
    MenuEntry(*Page->CommandMenu(mmDelete), 0)->trigger();
    EXPECT_TRUE(Page->Tree->isRowHidden(Page->GroupIndex(3).row(), {}));
    EXPECT_EQ(Folder.Rows(QStringLiteral("CHOIFUNC.DBF"), QStringLiteral("L_DELETED"))[2], "1");
}

TEST_F(ChoiFuncPage, PrintedListHasGroupsAndFunctionsInOrder)
{
    TReport report;
    report.LoadFromFile(TestSupport::SourceDir() + QStringLiteral("/forms/ChFuncReport.fr3"));
    Page->SetupReport(report);
    report.Prepare();
    const QString text = Simplified(PdfText(report));
    EXPECT_TRUE(text.contains("\"Choice functions\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("1 Bar keys Bar [keys] 1 Open drawer 2 Subtotal 3 Void 5 Old 4 Discount 3 Till keys 2 Subtotal"))
        << text.toStdString();
}

TEST(ChoiFuncPageDamaged, ErrorNamesTheFileAndNothingIsOffered)
{
    ChoiFolder folder;
    QFile damaged(folder.FilePath(QStringLiteral("CHOIFUNC.DBF")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("garbage");
    damaged.close();
    TFuncGroupsView page(nullptr, folder.Path());
    EXPECT_TRUE(page.LoadError().contains("CHOIFUNC.DBF")) << page.LoadError().toStdString();
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE})
        EXPECT_FALSE(page.GetCommandEnable(command));
}

// ---- page 8 ----

// Products 11 to 16 (16 deleted); CHOIPROD.DBF with three product columns: 1 "Sides" (11, 12),
// 2 "Sauces" (13), 3 "Old" (deleted, 14), 4 "Drinks" (none).
class ChoiProdPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int plu = 11; plu <= 16; ++plu)
            Folder.AddProduct(plu, QStringLiteral("Product %1").arg(plu), plu, plu == 16);
        CreateChoiProdTable(Folder.Path(), 3);
        AppendChoiRows(Folder.Path(), QStringLiteral("CHOIPROD.DBF"),
                       {{1, QStringLiteral("Sides"), {11, 12}},
                        {2, QStringLiteral("Sauces"), {13}},
                        {3, QStringLiteral("Old"), {14}, true},
                        {4, QStringLiteral("Drinks"), {}}});
        Seek = std::make_shared<FakeSeek>();
        Services().ProductSeek.Provide(Seek);
        Panel.OnSeekProduct = PagePanelSeekProduct;
        Page = new TChoiProdTreeView(&Panel, Folder.Path(), &Folder.Products);
        Page->SetFormName(QStringLiteral("TChoiProdTreeView"));
        Page->AfterConstruction();
        Page->OpenView();
    }
    void TearDown() override
    {
        delete Page;
        Services().ProductSeek.Provide(nullptr);
    }
    QString ProductColumns() const
    {
        return Folder.Rows(QStringLiteral("CHOIPROD.DBF"), QStringLiteral("N_NR,N_PLU1,N_PLU2,N_PLU3")).join(u' ');
    }
    QStringList MasterRows() const
    {
        QStringList rows;
        for (int row = 0; row < Page->Source().MasterRowCount(); ++row)
            rows << Page->Source().ItemOfRow(row)->Name();
        return rows;
    }

    ChoiFolder Folder;
    TPagePanel Panel;
    TChoiProdTreeView *Page = nullptr;
    std::shared_ptr<FakeSeek> Seek;
    AnswerBoxes Boxes;
};

TEST_F(ChoiProdPage, ListsLiveGroupsByNameWithTheirProducts)
{
    ASSERT_TRUE(Page->List().LoadError().isEmpty());
    EXPECT_EQ(MasterRows(), (QStringList{"Drinks", "Sauces", "Sides"}));
    const QModelIndex sides = Page->Source().IndexOfItem(Page->List().FindItem(1));
    ASSERT_EQ(Page->Source().rowCount(sides), 2);
    const auto cell = [&](int row, int column) { return Page->Source().index(row, column, sides).data().toString(); };
    EXPECT_EQ(QStringList({cell(1, 0), cell(1, 1), cell(1, 2), cell(1, 3)}), (QStringList{"12", "A12", "Product 12", "12.00"}));
}

TEST_F(ChoiProdPage, ASortedGridStillFindsEachProductByItsPlace)
{
    const struct {
        int Column;
        Qt::SortOrder Order;
        QStringList Masters, Sides;
    } cases[] = {
        {3, Qt::DescendingOrder, {"Drinks", "Sauces", "Sides"}, {"12", "11"}},
        {0, Qt::DescendingOrder, {"Sides", "Sauces", "Drinks"}, {"12", "11"}},
        {0, Qt::AscendingOrder, {"Drinks", "Sauces", "Sides"}, {"11", "12"}},
    };
    for (const auto &c : cases) {
        Page->Grid()->sortByColumn(c.Column, c.Order);
        EXPECT_EQ(MasterRows(), c.Masters) << c.Column;
        TChoiProdItem *sides = Page->List().FindItem(1);
        const QModelIndex parent = Page->Source().IndexOfItem(sides);
        EXPECT_EQ(QStringList({Page->Source().index(0, 0, parent).data().toString(), Page->Source().index(1, 0, parent).data().toString()}), c.Sides);
        Page->FocusItem(sides, 0);
        EXPECT_EQ(Page->FocusedPosition(), 0);
        EXPECT_EQ(Page->Grid()->currentIndex().data().toString(), "11") << "position 0 holds 11 whatever the row";
    }
}

TEST_F(ChoiProdPage, AddingThreeProductsAddsOnlyTheOneThatFits)
{
    Page->FocusItem(Page->List().FindItem(1));
    Seek->List = {Folder.Products.SeekProduct(12), Folder.Products.SeekProduct(13), Folder.Products.SeekProduct(14)};
    auto menu = Page->CommandMenu(mmAdd);
    ASSERT_TRUE(MenuEntry(*menu, 1)->isEnabled());
    MenuEntry(*menu, 1)->trigger();
    EXPECT_EQ(ProductColumns(), "1|11|12|13 2|13|0|0 3|14|0|0 4|0|0|0") << "12 is there, 14 has no column left";
    EXPECT_TRUE(Page->Grid()->isExpanded(Page->Source().IndexOfItem(Page->List().FindItem(1))));
    EXPECT_FALSE(MenuEntry(*Page->CommandMenu(mmAdd), 1)->isEnabled()) << "full";
}

TEST_F(ChoiProdPage, ChangingAProductToOneAlreadyThereKeepsBothPlaces)
{
    Page->FocusItem(Page->List().FindItem(1), 1);
    ASSERT_EQ(Page->FocusedPosition(), 1);
    Seek->Single = 11;
    auto menu = Page->CommandMenu(mmChange);
    ASSERT_TRUE(MenuEntry(*menu, 1)->isEnabled());
    MenuEntry(*menu, 1)->trigger();
    EXPECT_EQ(ProductColumns().split(u' ').first(), "1|11|11|0");
}

TEST_F(ChoiProdPage, DeletingTheLastRowFocusesTheNewLastRow)
{
    Page->FocusItem(Page->List().FindItem(1));   // "Sides", the last row
    MenuEntry(*Page->CommandMenu(mmDelete), 0)->trigger();
    EXPECT_EQ(MasterRows(), (QStringList{"Drinks", "Sauces"}));
    ASSERT_NE(Page->FocusedItem(), nullptr);
    EXPECT_EQ(Page->FocusedItem()->Name(), "Sauces");
    EXPECT_EQ(Folder.Rows(QStringLiteral("CHOIPROD.DBF"), QStringLiteral("L_DELETED")).first(), "1");
}

TEST_F(ChoiProdPage, DeletedGroupsAreGreyAndReadOnly)
{
    Page->Grid()->expand(Page->Source().IndexOfItem(Page->List().FindItem(1)));
    Page->ShowDeletedBox()->setChecked(true);
    EXPECT_TRUE(Page->Grid()->isExpanded(Page->Source().IndexOfItem(Page->List().FindItem(1)))) << "stays open through the refilter";
    EXPECT_EQ(MasterRows(), (QStringList{"Drinks", "Old", "Sauces", "Sides"}));
    TChoiProdItem *old = Page->List().FindItem(3);
    const QModelIndex index = Page->Source().IndexOfItem(old);
    EXPECT_TRUE(index.data(Qt::ForegroundRole).isValid());
    EXPECT_TRUE(Page->Source().index(0, 2, index).data(Qt::ForegroundRole).isValid());
    Page->FocusItem(old, 0);
    EXPECT_FALSE(MenuEntry(*Page->CommandMenu(mmAdd), 1)->isEnabled());
    auto erase = Page->CommandMenu(mmDelete);
    EXPECT_FALSE(MenuEntry(*erase, 0)->isEnabled());
    EXPECT_FALSE(MenuEntry(*erase, 1)->isEnabled());
    EXPECT_FALSE(Page->Source().IndexOfItem(Page->List().FindItem(2)).data(Qt::ForegroundRole).isValid());
}

TEST_F(ChoiProdPage, UnknownProductShownAndKept)
{
    AppendChoiRows(Folder.Path(), QStringLiteral("CHOIPROD.DBF"), {{7, QStringLiteral("Mixed"), {16, 999}}});
    Page->List().LoadTable();
    Page->UpdateFilter();
    const QModelIndex mixed = Page->Source().IndexOfItem(Page->List().FindItem(7));
    ASSERT_EQ(Page->Source().rowCount(mixed), 2);
    EXPECT_EQ(Page->Source().index(1, 0, mixed).data().toString(), "999");
    EXPECT_EQ(Page->Source().index(1, 2, mixed).data().toString(), "Unknown product");
    Page->FocusItem(Page->List().FindItem(7), 0);
    MenuEntry(*Page->CommandMenu(mmDelete), 1)->trigger();
    EXPECT_EQ(ProductColumns().split(u' ').last(), "7|999|0|0");
}

TEST_F(ChoiProdPage, PrintedListAndTableFilter)
{
    TReport report;
    report.LoadFromFile(TestSupport::SourceDir() + QStringLiteral("/forms/ChProdReport.fr3"));
    Page->SetupReport(report);
    report.Prepare();
    const QString text = Simplified(PdfText(report));
    EXPECT_TRUE(text.startsWith("Choice products")) << text.toStdString();
    EXPECT_TRUE(text.contains("Sides 11 A11 Product 11 11.00 12 A12 Product 12 12.00 Sauces 13 A13 Product 13 13.00 Drinks"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Old")) << "deleted";

    // "TableFilter" of each printed row.
    TReport filters;
    filters.LoadFromData(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
<TfrxMasterData Name="Rows" Height="18" Top="0" Width="680" DataSet="ChoiProd" DataSetName="ChoiProd">
<TfrxMemoView Name="Filter" Left="0" Top="0" Width="600" Height="18" Text="#[ChoiProd.&#34;N_NR&#34;]: [TableFilter]."/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)",
                         QStringLiteral("filters"));
    Page->SetupReport(filters);
    filters.Prepare();
    EXPECT_EQ(Simplified(PdfText(filters)), "#1: N_PLU=11 or N_PLU=12. #2: N_PLU=13. #4: .");
}

TEST(ChoiProdPageDamaged, ErrorNamesTheFileAndNothingIsOffered)
{
    ChoiFolder folder;
    QFile damaged(folder.FilePath(QStringLiteral("CHOIPROD.DBF")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("garbage");
    damaged.close();
    AnswerBoxes boxes;
    TChoiProdTreeView page(nullptr, folder.Path(), &folder.Products);
    page.OpenView();
    ASSERT_EQ(boxes.Boxes.size(), 1);
    EXPECT_TRUE(boxes.Boxes[0].contains("CHOIPROD.DBF")) << boxes.Boxes[0].toStdString();
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE})
        EXPECT_FALSE(page.GetCommandEnable(command));
    QFile kept(folder.FilePath(QStringLiteral("CHOIPROD.DBF")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("garbage"));
}
