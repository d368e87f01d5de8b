/*
 * Opens the menu scheduler page and the menu templates page on tables written by the test, drives
 * them through their own methods and actions, and checks the widgets, the shared lists and the
 * stored rows against each other. Tables come first, then the page, then the callbacks that stand
 * in for the user (product search, template editor, modal dialogs), since the call under test runs
 * them before it returns. Questions are answered from the fixture's Answer, and their texts
 * collect in Boxes. Scheduler() and MenusList() are reached by both pages, so what one page does
 * to them outlives it.
 */
#include "core/TallricForm.h"
#include "foundation/QBits.h"
#include "menus/MenuSchedulerForm.h"
#include "menus/MenuSchema.h"
#include "menus/MenuStructure.h"
#include "menus/MenuTemplates.h"
#include "menus/MenuTemplatesForm.h"
#include "menus/MenuWeekSource.h"
#include "menus/tests/MenuPageFixture.h"
#include "platform/db/DbError.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/ui/GridView.h"
#include "products/ProductFilterFrames.h"
#include "products/SelectionFrames.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QWidget>

namespace MenuPagesTestDetail {

// Schemas are dated relative to the current week because the scheduler page picks the one valid
// today. A start at this Monday minus 28 days is four whole weeks back; with two rotation weeks 4
// mod 2 is 0, so week 0 is the current one whatever day the test runs.
QDate ThisMonday()
{
    const QDate today = QDate::currentDate();
    // Qt numbers Monday 1 and Sunday 7, so a Monday stays put, a Thursday moves by 1 - 4 = -3 days
    // and a Sunday by 1 - 7 = -6.
    return today.addDays(1 - today.dayOfWeek());
}

} // namespace MenuPagesTestDetail

using namespace MenuPagesTestDetail;

// Holds two templates but no schema: a test that needs one calls WriteLunch with its own start
// date, and must do so before Open for the page to show it.
class SchedulerPage : public MenuPageFixture {
protected:
    // The base set-up has to run first, as it makes the folders and hooks the message boxes.
    // "Salad plate" starts with 999, a number the product list does not know, so tests can tell
    // keeping an unknown product from dropping it.
    void SetUp() override
    {
        MenuPageFixture::SetUp();
        MenuTableWriter::CreateTemplateTables(Menus());
        MenuTableWriter::AppendTemplates(Menus(), {{1, QStringLiteral("Soup and stew"), {100, 102}}, {2, QStringLiteral("Salad plate"), {999, 101}}});
    }

    // The form gets its name before AfterConstruction runs. The caller owns the page; held in a
    // local of the test body, it is destroyed before TearDown takes the message box hook away.
    std::unique_ptr<TMenuSchedulerForm> Open()
    {
        auto page = std::make_unique<TMenuSchedulerForm>();
        page->SetFormName(QStringLiteral("TMenuSchedulerForm"));
        page->AfterConstruction();
        return page;
    }
    // The first week-grid row of that kind, day and section (and product, for product rows); -1 for none.
    static int Row(const TMenuSchedulerForm &page, TMenuSchedulerForm::TRowKind kind, int day, int section = -1, int plu = -1)
    {
        // A negative section or product number matches anything. With a product number given, a
        // row without a dish is passed over before its PLU is read. Tests look rows up again after
        // a change, since added or deleted dishes shift the numbers below them.
        for (int row = 0; row < page.WeekGrid->Rows().rowCount(); ++row) {
            const auto place = page.PlaceOfRow(row);
            if (place.Kind == kind && place.Day == day && (section < 0 || place.Section == section)
                && (plu < 0 || (place.Dish && place.Dish->PLU() == plu)))
                return row;
        }
        return -1;
    }
    // Moves the view's current index, which the page's actions work from. Column 4 shows the
    // dish's name; the choice of column matters little, because the actions go by the row.
    static void Focus(TMenuSchedulerForm &page, int row)
    {
        page.WeekGrid->TreeView()->setCurrentIndex(page.WeekGrid->Rows().index(row, 4));
    }
    // Reads the file and not the schema in memory, so it proves what was saved. Fields follow the
    // order in which WriteLunch gives them: ID, schema, rotation week, day, section, PLU,
    // quantity; hence row[1] is the schema and row[5] the product.
    QList<QStringList> DishRows(int schemaID) const
    {
        QList<QStringList> rows;
        for (const QStringList &row : Rows(QStringLiteral("MenuSchDtl.dbf")))
            if (row[1].toInt() == schemaID)
                rows << row;
        return rows;
    }
};

TEST_F(SchedulerPage, NoSchemaValidTodayLeavesTheGridsEmpty)
{
    // A start 30 days ahead makes the schema known but not yet valid: it is listed in SchemasGrid,
    // while no schema is active and the period grid has no model at all, which is why the model is
    // compared with null and not asked for a row count.
    WriteLunch(QDate::currentDate().addDays(30));
    auto page = Open();
    EXPECT_EQ(page->ActiveSchema(), nullptr);
    EXPECT_EQ(page->WeekGrid->Rows().rowCount(), 0);
    EXPECT_EQ(page->PeriodGrid->model(), nullptr);
    EXPECT_EQ(page->SchemasGrid->model()->rowCount(), 1);
    EXPECT_FALSE(page->CommandEnable(CMD_CHANGE));
    EXPECT_TRUE(page->CommandEnable(CMD_ADD) && page->CommandEnable(CMD_ERASE) && page->CommandEnable(CMD_PREVIEW));
    EXPECT_FALSE(page->CommandEnable(CMD_SEEK));
    // The actions' enabled state is brought up to date by UpdateMenus, so it is called before they
    // are read; CommandEnable answers at once and needs no such step.
    page->UpdateMenus();
    EXPECT_FALSE(page->AddProductAction->isEnabled());
    for (QAction *day : page->PrintDayActions)
        EXPECT_FALSE(day->isEnabled());
}

TEST_F(SchedulerPage, AWeekdaySchemaHidesTheWeekendAndItsPrints)
{
    WriteLunch(ThisMonday().addDays(-28));
    auto page = Open();
    ASSERT_NE(page->ActiveSchema(), nullptr);
    EXPECT_EQ(page->ActiveSchema()->Name(), QStringLiteral("Lunch"));
    EXPECT_TRUE(page->CommandEnable(CMD_CHANGE));
    EXPECT_EQ(page->PeriodGrid->model()->rowCount(), 2);
    EXPECT_EQ(page->PeriodGrid->currentIndex().row(), 0);
    // WriteLunch's default day mask is 31, binary 0011111, one bit per day from Monday as bit 0.
    // Days 0 to 4 therefore have a row and days 5 and 6 none, and the print actions checked below
    // follow the same limit.
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(Row(*page, TMenuSchedulerForm::rkDay, day) >= 0, day < 5) << day;
    // Group rows read the day's and the section's names; product rows the dish.
    const QModelIndex monday = page->WeekGrid->Rows().index(Row(*page, TMenuSchedulerForm::rkDay, 0), 0);
    // The page counts days from 0 while QLocale counts them from 1, so day 0 is compared with
    // dayName(1), Monday in both.
    EXPECT_TRUE(page->WeekGrid->Rows().data(monday).toString().contains(QLocale().dayName(1)));
    const int soups = Row(*page, TMenuSchedulerForm::rkSection, 0, 0);
    EXPECT_TRUE(page->WeekGrid->Rows().data(page->WeekGrid->Rows().index(soups, 1)).toString().contains(QStringLiteral("Soups")));
    // The unknown product's dish shows with its number.
    EXPECT_GE(Row(*page, TMenuSchedulerForm::rkProduct, 3, 0, 999), 0);
    page->UpdateMenus();
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(page->PrintDayActions[day]->isEnabled(), day < 5) << day;

    // The second rotation week.
    page->FocusPeriod(1);
    // Week 1 holds a single dish, Fish on Thursday in section 1. Finding 104 there shows that the
    // grid was filled again for the new period and not only that the period number changed.
    EXPECT_EQ(page->ActiveSchema()->ActivePeriod(), 1);
    EXPECT_GE(Row(*page, TMenuSchedulerForm::rkProduct, 3, 1, 104), 0);
}

TEST_F(SchedulerPage, AddProductOnSectionRowsOnly)
{
    WriteLunch(ThisMonday().addDays(-28));
    auto page = Open();
    QList<int> planners;
    // Takes the place of the product search: it notes which planner bits the page passes, hands
    // back Salad and returns true, as a user's "OK" would. The list of bits also shows whether the
    // search was opened at all.
    page->SeekProducts = [&](QList<TProductInfo *> &list, const TQBits &bits) {
        for (int bit = 0; bit < bits.Size(); ++bit)
            if (bits.GetBit(bit))
                planners << bit;
        list << Product(101);
        return true;
    };
    Focus(*page, Row(*page, TMenuSchedulerForm::rkDay, 1));
    page->UpdateMenus();
    EXPECT_FALSE(page->AddProductAction->isEnabled());
    // Called directly, past the disabled action, so the method has to refuse a day row by itself.
    // An empty planners list proves that the search never ran.
    page->AddProduct();
    EXPECT_TRUE(planners.isEmpty());

    Focus(*page, Row(*page, TMenuSchedulerForm::rkSection, 1, 1));
    page->UpdateMenus();
    EXPECT_TRUE(page->AddProductAction->isEnabled());
    EXPECT_FALSE(page->DeleteProductAction->isEnabled());
    page->AddProductAction->trigger();
    // Exactly one entry means that the search ran once and that bit 0 was the only one set.
    EXPECT_EQ(planners, QList<int>{0});
    const TMenuSchedulerForm::TRowPlace focused = page->FocusedPlace();
    ASSERT_EQ(focused.Kind, TMenuSchedulerForm::rkProduct);
    EXPECT_EQ(focused.Dish->PLU(), 101);
    EXPECT_EQ(focused.Day, 1);
    EXPECT_EQ(page->WeekGrid->TreeView()->currentIndex().column(), 6);   // the quantity takes the focus
    EXPECT_TRUE(page->WeekGrid->Rows().flags(page->WeekGrid->TreeView()->currentIndex()) & Qt::ItemIsEditable);
    // WriteLunch stores four dishes for the schema; the added Salad makes five, already in the
    // file without a separate save by the test.
    EXPECT_EQ(DishRows(1).size(), 5);
    // The dish of the unknown product is still there after the save.
    const QList<QStringList> dishes = DishRows(1);
    EXPECT_TRUE(std::any_of(dishes.begin(), dishes.end(), [](const QStringList &row) { return row[5] == "999"; }));
}

TEST_F(SchedulerPage, TemplatesDropOnSectionsNotOnDays)
{
    WriteLunch(ThisMonday().addDays(-28));
    auto page = Open();
    const int dayRow = Row(*page, TMenuSchedulerForm::rkDay, 2);
    const int sectionRow = Row(*page, TMenuSchedulerForm::rkSection, 2, 1);
    EXPECT_FALSE(page->CanDropOn(dayRow));
    EXPECT_FALSE(page->DropTemplate(0, dayRow));
    EXPECT_TRUE(page->CanDropOn(sectionRow));

    // A real drop of "Soup and stew" on Wednesday's main courses.
    int soupAndStew = -1;
    // Drops name a template by its place in the list, not by its ID, so the place is looked up by
    // name. With two templates the other one is then at 1 - soupAndStew: 1 when this is 0, and 0
    // when this is 1.
    for (int i = 0; i < MenusList()->Count(); ++i)
        if (MenusList()->Menus(i)->Name() == QStringLiteral("Soup and stew"))
            soupAndStew = i;
    QMimeData mime;
    // The drag data is the template's list index written as decimal text.
    mime.setData(QStringLiteral("application/x-tallric-menu-template"), QByteArray::number(soupAndStew));
    QTreeView *view = page->WeekGrid->TreeView();
    page->resize(1000, 700);
    // The positions below come from visualRect, which needs a laid-out view, so the page is sized
    // and shown before they are taken.
    page->show();
    const QPoint pos = view->visualRect(page->WeekGrid->Rows().index(sectionRow, 2)).center();
    const QPoint dayPos = view->visualRect(page->WeekGrid->Rows().index(dayRow, 2)).center();
    QDragEnterEvent refused(dayPos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // An item view receives its drag events through the viewport. sendEvent delivers at once, so
    // the accepted state can be read on the next line; over a day row the drag is refused before
    // any drop.
    QApplication::sendEvent(view->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Rotation week 0, Wednesday, section 1 starts empty in the lunch schema, so the count of 2 is
    // Soup and Stew from the template alone.
    EXPECT_EQ(page->ActiveSchema()->GetEntranceCount(0, 2, 1), 2);
    EXPECT_GE(Row(*page, TMenuSchedulerForm::rkProduct, 2, 1, 102), 0);
    // The template with an unknown product adds what the product list holds.
    EXPECT_TRUE(page->DropTemplate(1 - soupAndStew, Row(*page, TMenuSchedulerForm::rkProduct, 2, 1, 100)));
    // "Salad plate" lists 999 and 101. Only 101 is in the product list, so the drop adds one dish:
    // 2 + 1 = 3. It was aimed at a product row, which stands for the section it lies in.
    EXPECT_EQ(page->ActiveSchema()->GetEntranceCount(0, 2, 1), 3);
    EXPECT_EQ(page->FocusedPlace().Dish->PLU(), 101);
}

TEST_F(SchedulerPage, DeletionsAskAndMoveTheFocus)
{
    using namespace MenuTableWriter;
    const QDate start = ThisMonday().addDays(-28);
    WriteLunch(start);
    // Both start before Lunch and have no end date, so all three schemas are valid today and the
    // newest start wins: Lunch is active and comes first in the grid.
    AppendSchemas(Menus(), {{2, QStringLiteral("Brunch"), start.addDays(-7), {}, {QStringLiteral("Eggs")}, 1, 127},
                            {3, QStringLiteral("Dinner"), start.addDays(-14), {}, {QStringLiteral("Mains")}, 1, 127}});
    auto page = Open();
    auto nameOfRow = [&](int row) { return page->SchemasGrid->model()->index(row, 0).data().toString(); };
    ASSERT_EQ(nameOfRow(0), QStringLiteral("Lunch"));   // newest first
    EXPECT_EQ(nameOfRow(1), QStringLiteral("Brunch"));

    // A product: "No" keeps it, "Yes" removes it and the focus stays in place.
    Focus(*page, Row(*page, TMenuSchedulerForm::rkProduct, 3, 1, 102));
    page->UpdateMenus();
    EXPECT_TRUE(page->DeleteProductAction->isEnabled());
    Answer = false;
    page->DeleteProduct();
    EXPECT_EQ(DishRows(1).size(), 4);
    Answer = true;
    page->DeleteProduct();
    EXPECT_EQ(DishRows(1).size(), 3);
    // Each DeleteProduct asked one question, the refused one included. The row count goes from 4
    // to 4 after "No" and to 3 after "Yes".
    EXPECT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(page->WeekGrid->TreeView()->currentIndex().isValid());

    // A later schema: the row before it takes the focus.
    page->FocusSchema(Scheduler()->GetSchemaById(2));
    page->DeleteSchema();
    // Brunch stood in row 1, so Lunch in row 0 becomes active. Answer is still true from the
    // product test above, which lets the schema deletions go through.
    EXPECT_EQ(page->ActiveSchema(), Scheduler()->GetSchemaById(1));
    EXPECT_EQ(page->SchemasGrid->currentIndex().row(), 0);
    EXPECT_EQ(Rows(QStringLiteral("MenuSch.dbf")).size(), 2);
    // The first one: the grid decides, and the page follows it.
    page->DeleteSchema();
    EXPECT_EQ(Scheduler()->Count(), 1);
    const QModelIndex current = page->SchemasGrid->currentIndex();
    // Which row the grid makes current after losing its first one is left open. If there is one,
    // it can only be Dinner, schema 3, the last left; if there is none, the page must hold no
    // schema, and in no case the deleted one.
    EXPECT_EQ(page->ActiveSchema(), current.isValid() ? Scheduler()->GetSchemaById(3) : nullptr);
    // Deleting a schema takes its dish rows with it; three were left for Lunch at this point.
    EXPECT_TRUE(DishRows(1).isEmpty());
}

TEST_F(SchedulerPage, ConceptsNotInUseLeaveTheListsUnfiltered)
{
    WriteLunch(ThisMonday().addDays(-28));
    auto page = Open();
    EXPECT_EQ(page->ConceptFrame, nullptr);
    EXPECT_EQ(page->PosFrame, nullptr);
    // isHidden is true only for a widget that was hidden itself. isVisible would be false for
    // every part of this page, as the page is never shown.
    EXPECT_TRUE(page->FilterPanel()->isHidden());
    EXPECT_EQ(Scheduler()->Filter(), nullptr);
    EXPECT_EQ(MenusList()->Filter(), nullptr);
    EXPECT_EQ(page->TemplatesGrid->model()->rowCount(), 2);
}

TEST_F(SchedulerPage, AnotherLanguageChangesTheNextPrintOnly)
{
    Data.ClientsPath = Dir.filePath(QStringLiteral("CLIENTS")) + u'/';
    QDir().mkpath(Data.ClientsPath);
    // The language and description tables are written before the page opens, so that its language
    // box can list them. Only Soup has a description in language 2.
    MakeTable(Data.ClientsPath, "language.db", {{"ID", ftInteger}, {"NAME", ftString, 30}}, {{1, "English"}, {2, "Deutsch"}});
    MakeTable(Data.DataPath, "rtProdDiscr.dbf",
              {{"N_LANGUAGE", ftInteger}, {"PLU", ftInteger}, {"C_NAME", ftString, 30}, {"C_LONGNAME", ftString, 60}, {"M_DESCRIPT", ftMemo}},
              {{2, 100, "Suppe", "Tagessuppe", ""}});
    WriteLunch(ThisMonday().addDays(-28));
    auto page = Open();
    ASSERT_EQ(page->LanguageBox->count(), 2);
    const QString pdf = Dir.filePath(QStringLiteral("monday.pdf"));
    // Each print makes its own printer, and this callback turns every one towards the same PDF.
    // The second print overwrites the first, so the text has to be read between them.
    page->OnPrinterMade = [&](TMenuSchemaPrinter &printer) { ToPdf(printer, pdf); };
    page->PrintSchedule(0);
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Soup")));
    page->LanguageBox->setCurrentIndex(1);
    page->PrintSchedule(0);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Tagessuppe"))) << text.toStdString();
    const int soup = Row(*page, TMenuSchedulerForm::rkProduct, 0, 0, 100);
    // The grid still shows the product list's own long name after the German print: the choice of
    // language reaches the printer and not the page.
    EXPECT_EQ(page->WeekGrid->Rows().index(soup, 4).data().toString(), QStringLiteral("Soup long"));
    // The current week prints the same way, with the schema valid today.
    page->PrintCurrentWeek();
    EXPECT_EQ(Variables["WeekNum"].toInt(), QDate::currentDate().weekNumber());
}

TEST_F(SchedulerPage, AddChangeAndCopySchemasThroughTheDialog)
{
    WriteLunch(ThisMonday().addDays(-28));
    auto page = Open();
    // The action has to be registered before AddSchema is called, because that call does not
    // return until the modal dialog is closed.
    WhenModal<TMenuSchemaDlg>([](TMenuSchemaDlg &dialog) {
        dialog.NameEdit->setText(QStringLiteral("Dinner"));
        dialog.SectionsMemo->setPlainText(QStringLiteral("Mains"));
        // Sixty days ahead the schema is not valid today, and yet the page makes it active after
        // the dialog: a schema just added takes the focus whatever its dates.
        dialog.ValidFromEdit->setDate(QDate::currentDate().addDays(60));
        dialog.TryAccept();
    });
    page->AddSchema();
    ASSERT_EQ(Rows(QStringLiteral("MenuSch.dbf")).size(), 2);
    EXPECT_EQ(page->ActiveSchema()->Name(), QStringLiteral("Dinner"));

    page->FocusSchema(Scheduler()->GetSchemaById(1));
    WhenModal<TMenuSchemaDlg>([](TMenuSchemaDlg &dialog) {
        dialog.SectionsMemo->setPlainText(QStringLiteral("Soups\nMains\nDesserts"));
        dialog.TryAccept();
    });
    page->Change();
    // The section names share one field, one name to a line. Empty parts are skipped, so a line
    // break at the end does not count as a fourth section.
    EXPECT_EQ(Rows(QStringLiteral("MenuSch.dbf"))[0][4].split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 3);
    EXPECT_GE(Row(*page, TMenuSchedulerForm::rkSection, 0, 2), 0);

    WhenModal<TMenuSchemaDlg>([](TMenuSchemaDlg &dialog) { dialog.TryAccept(); });
    page->CopySchema();
    EXPECT_EQ(Rows(QStringLiteral("MenuSch.dbf")).size(), 3);
    ASSERT_NE(page->ActiveSchema(), nullptr);   // the list was read again; the page holds a live schema
    EXPECT_EQ(page->ActiveSchema()->Name(), QStringLiteral("Lunch"));
    EXPECT_EQ(page->WeekGrid->Rows().rowCount() > 0, true);
}

// --- the templates page ---

class TemplatesPage : public MenuPageFixture {
protected:
    // The same two templates as for the scheduler page, written before Open. Their IDs 1 and 2 are
    // also their record numbers, which the record lock in a later test relies on.
    void SetUp() override
    {
        MenuPageFixture::SetUp();
        MenuTableWriter::CreateTemplateTables(Menus());
        MenuTableWriter::AppendTemplates(Menus(), {{1, QStringLiteral("Soup and stew"), {100, 102}}, {2, QStringLiteral("Salad plate"), {999, 101}}});
    }
    std::unique_ptr<TMenuTemplatesForm> Open()
    {
        auto page = std::make_unique<TMenuTemplatesForm>();
        page->SetFormName(QStringLiteral("TMenuTemplatesForm"));
        page->AfterConstruction();
        return page;
    }
    // Compares top-level rows only; the dishes are child rows. Without a match the focus stays
    // where it was, and with equal names the last one wins, since the loop runs to the end.
    static void Focus(TMenuTemplatesForm &page, const QString &name)
    {
        for (int row = 0; row < page.Grid->model()->rowCount(); ++row)
            if (page.Grid->model()->index(row, 0).data().toString() == name)
                page.Grid->setCurrentIndex(page.Grid->model()->index(row, 0));
    }
    // Names come in record order, so an index into this list is also the index of the row in
    // Menus.dbf.
    QStringList Names() const
    {
        QStringList names;
        for (const QStringList &row : Rows(QStringLiteral("Menus.dbf")))
            names << row[1];
        return names;
    }
};

TEST_F(TemplatesPage, TheEditorRefusesABlankNameAndAnEmptyContent)
{
    TMenuTemplateEditor editor;
    editor.show();
    TMenu empty;
    editor.Edit(empty);
    editor.NameEdit->setText(QStringLiteral("  "));
    editor.TryAccept();
    // focusWidget tells which child was last given the focus inside the editor, even if the window
    // itself is not the active one.
    EXPECT_EQ(editor.focusWidget(), editor.NameEdit);
    editor.NameEdit->setText(QStringLiteral("Starter"));
    editor.TryAccept();
    // The name is good now, but the template has no products, and that alone keeps the editor
    // open.
    EXPECT_NE(editor.result(), QDialog::Accepted);
    editor.SeekProducts = [this](QList<TProductInfo *> &list, const TQBits *, const TQBits &planners) {
        EXPECT_TRUE(planners.GetBit(0));
        list << Product(100) << Product(103);
        return true;
    };
    editor.AddProduct();
    // The focus lands on the last product added, row 1 of two, so the deletion below takes Pie and
    // leaves Soup.
    EXPECT_EQ(editor.ContentGrid->currentIndex().row(), 1);
    Answer = true;
    editor.DeleteProduct();
    EXPECT_EQ(editor.WorkingCopy().Context().size(), 1u);
    editor.TryAccept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(editor.WorkingCopy().Name(), QStringLiteral("Starter"));
    // Without concepts: no tree and no legend.
    EXPECT_EQ(editor.ConceptTree, nullptr);
    EXPECT_FALSE(editor.Legend->isVisible());
    EXPECT_FALSE(editor.RowOutsideConcepts(0));
}

TEST_F(TemplatesPage, ProductsOutsideTheTemplatesConceptsAreMarked)
{
    UseConcepts(2, 1);
    // The product list was read before concepts were in use.
    Product(100)->ConceptsValid.reset();
    Product(100)->SetConceptsValid(QStringLiteral("01"), 2);   // concept 1
    Product(102)->ConceptsValid.reset();
    Product(102)->SetConceptsValid(QStringLiteral("02"), 2);   // concept 2 only
    TMenu menu;
    menu.SetName(QStringLiteral("Soup and stew"));
    menu.AddProduct(Product(100));
    menu.AddProduct(Product(102));
    menu.ConceptValidity().SetSize(2);
    // Bits count from 0 and concepts from 1, so bit 0 makes the template valid for concept 1. Soup
    // shares that concept; Stew, valid for concept 2 only, is the row to be marked.
    menu.ConceptValidity().SetBit(0, true);
    TMenuTemplateEditor editor;
    editor.show();
    editor.Edit(menu);
    ASSERT_NE(editor.ConceptTree, nullptr);
    EXPECT_FALSE(editor.RowOutsideConcepts(0));
    EXPECT_TRUE(editor.RowOutsideConcepts(1));
    EXPECT_TRUE(editor.Legend->isVisible());
    editor.ConceptTree->GetBits().SetBit(1, true);
    // Setting a bit in the tree's set tells nobody, so the editor is told here. It then takes the
    // bits over into its working copy and judges the rows and the legend anew.
    editor.ConceptsChanged();
    EXPECT_FALSE(editor.RowOutsideConcepts(1));
    EXPECT_FALSE(editor.Legend->isVisible());
    EXPECT_TRUE(editor.WorkingCopy().ConceptValidity().GetBit(1));
    EXPECT_FALSE(menu.ConceptValidity().GetBit(1));   // the template itself waits for "OK"
}

TEST_F(TemplatesPage, AddChangeEraseAndCopy)
{
    auto page = Open();
    EXPECT_EQ(page->ConceptFrame, nullptr);
    EXPECT_TRUE(page->FilterPanel()->isHidden());
    EXPECT_FALSE(page->CommandEnable(CMD_PREVIEW));
    EXPECT_FALSE(page->CommandEnable(CMD_PRINT));
    EXPECT_TRUE(page->CommandEnable(CMD_ADD));
    EXPECT_FALSE(page->CommandEnable(CMD_CHANGE));

    // "Make copy" then Cancel: nothing new.
    Focus(*page, QStringLiteral("Salad plate"));
    EXPECT_TRUE(page->CommandEnable(CMD_CHANGE) && page->CommandEnable(CMD_ERASE));
    QString shownName;
    // Returning false plays "Cancel". The copy is named before the editor sees it, and the two
    // names left in the file show that nothing is stored ahead of the answer.
    page->EditTemplate = [&](TMenu &menu) { shownName = menu.Name(); return false; };
    page->MakeCopy();
    EXPECT_EQ(shownName, QStringLiteral("Copy of Salad plate"));
    EXPECT_EQ(Names().size(), 2);
    // ... and with OK: stored with the unknown product's number.
    page->EditTemplate = [](TMenu &) { return true; };
    page->MakeCopy();
    ASSERT_EQ(Names().size(), 3);
    EXPECT_EQ(Names()[2], QStringLiteral("Copy of Salad plate"));
    EXPECT_EQ(Rows(QStringLiteral("Menus.dbf"))[2][2], QStringLiteral("999"));
    EXPECT_EQ(page->FocusedTemplate()->Name(), QStringLiteral("Copy of Salad plate"));

    // Change keeps the unknown product too.
    Focus(*page, QStringLiteral("Salad plate"));
    page->EditTemplate = [this](TMenu &menu) {
        menu.SetName(QStringLiteral("Salad and pie"));
        menu.AddProduct(Product(103));
        return true;
    };
    page->Change();
    const QStringList changed = Rows(QStringLiteral("Menus.dbf"))[1];
    EXPECT_EQ(changed[1], QStringLiteral("Salad and pie"));
    // A record holds the ID, the name and then the product numbers, so mid(2, 3) is the three
    // products. The record is still the second one: a change rewrites it in place, with 999 kept
    // in front.
    EXPECT_EQ(changed.mid(2, 3), (QStringList{"999", "101", "103"}));
    const QModelIndex focused = page->Grid->currentIndex();
    EXPECT_EQ(page->Grid->model()->rowCount(focused), 3);

    // Add, and Erase after "Yes".
    page->EditTemplate = [this](TMenu &menu) {
        menu.SetName(QStringLiteral("Fish day"));
        menu.AddProduct(Product(104));
        return true;
    };
    page->Add();
    EXPECT_EQ(Names().size(), 4);
    EXPECT_EQ(page->FocusedTemplate()->Name(), QStringLiteral("Fish day"));
    Answer = false;
    page->Delete();
    EXPECT_EQ(Names().size(), 4);
    Answer = true;
    page->Delete();
    EXPECT_FALSE(Names().contains(QStringLiteral("Fish day")));
}

TEST_F(TemplatesPage, ChangeRefusedLeavesTheTemplateAndEditsAgainUntilStored)
{
    auto page = Open();
    Focus(*page, QStringLiteral("Salad plate"));
    const QString file = Menus() + QStringLiteral("Menus.dbf");
    const QByteArray before = DbTest::ReadFile(file);
    // Locks record 2, "Salad plate", as another program would. It is held through a pointer so
    // that the callback can let go of it halfway through Change.
    auto till = std::make_unique<TestSupport::TTillRecordLock>(file, 2);
    ASSERT_TRUE(till->Held);
    QStringList shown;
    // Runs twice within one Change. The first edit is accepted but cannot be stored; the second
    // call gets the edited menu back, finds file and list untouched, frees the record and accepts
    // again.
    page->EditTemplate = [&](TMenu &menu) {
        shown << menu.Name();
        if (shown.size() == 1) {
            menu.SetName(QStringLiteral("Salad and pie"));
            menu.AddProduct(Product(103));
            return true;
        }
        // Refused: the file and the template as they were.
        EXPECT_EQ(DbTest::ReadFile(file), before);
        EXPECT_EQ(page->FocusedTemplate()->Name(), QStringLiteral("Salad plate"));
        EXPECT_EQ(page->FocusedTemplate()->Context().size(), 2u);
        till.reset();
        return true;
    };
    page->Change();
    // The second name is the one typed in the first round, so a refused store does not cost the
    // user the edits.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Salad plate"), QStringLiteral("Salad and pie")}));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not")) && Boxes[0].contains(QString::fromLatin1(RecordLockedText))) << qPrintable(Boxes[0]);
    EXPECT_EQ(page->FocusedTemplate()->Name(), QStringLiteral("Salad and pie"));
    EXPECT_EQ(page->FocusedTemplate()->Context().size(), 3u);
    EXPECT_EQ(Rows(QStringLiteral("Menus.dbf"))[1].mid(1, 4), (QStringList{"Salad and pie", "999", "101", "103"}));
}

TEST_F(TemplatesPage, APageClosedWhileTheOtherChangesTheConceptFilter)
{
    UseConcepts(2, 1);
    // Template 1 belongs to concept 2 and schema 1 to concept 1, so each filter below lets through
    // one list's entry and not the other's. Template 2 gets no concept row and passes neither
    // filter.
    MenuTableWriter::AppendTemplateConcepts(Menus(), {{1, QStringLiteral("02")}});
    WriteLunch(ThisMonday().addDays(-28));
    MenuTableWriter::AppendConcepts(Menus(), {{1, QStringLiteral("01")}});
    auto templates = Open();
    ASSERT_NE(templates->ConceptFrame, nullptr);
    {
        auto scheduler = std::make_unique<TMenuSchedulerForm>();
        scheduler->SetFormName(QStringLiteral("TMenuSchedulerForm"));
        scheduler->AfterConstruction();
        ASSERT_NE(scheduler->ConceptFrame, nullptr);
        ASSERT_NE(scheduler->PosFrame, nullptr);
        TQBits first(2);
        first.Reset(0);
        first.SetBit(0, true);
        scheduler->ConceptFrame->AssignAFilter(first);
        // AssignAFilter only sets the frame's bits; ConceptFilterChanged carries them to both
        // lists. With concept 1 the schema stays and no template does.
        scheduler->ConceptFilterChanged();
        EXPECT_EQ(Scheduler()->Count(), 1);
        EXPECT_EQ(MenusList()->Count(), 0);
        EXPECT_EQ(scheduler->ActiveSchema(), Scheduler()->GetSchemaById(1));
    }
    // The scheduler page is gone; its filter lives on in the lists as their own copies.
    TQBits second(2);
    second.Reset(0);
    second.SetBit(1, true);
    templates->ConceptFrame->AssignAFilter(second);
    templates->ConceptFilterChanged();
    EXPECT_EQ(MenusList()->Count(), 1);
    EXPECT_EQ(templates->Grid->model()->rowCount(), 1);
    // Reading the schemas again applies the filter the closed page left behind. It still has bit 0
    // set, although the templates page has moved its own list on to concept 2.
    ASSERT_TRUE(Scheduler()->Load());
    EXPECT_EQ(Scheduler()->Count(), 1);
    EXPECT_TRUE(Scheduler()->Filter()->ConceptsFilter().GetBit(0));
}
