/*
 * Tests the production dialog, the page that lists a day's production documents, and the printing
 * of both. StoreDocument writes documents straight through TProductionList; Dialog and Page build
 * the windows with product search and print output replaced, so that a test chooses the products
 * through Seek and reads the printed text back from a PDF. The tests act through actions, model
 * roles and commands, then compare the lines in memory with the month's tables on disk. The
 * callbacks capture the fixture, so the windows have to be gone before it is.
 */
#include "menus/tests/ProductionFixture.h"
#include "menus/tests/WhenModal.h"

#include "core/TallricForm.h"
#include "foundation/qDataSources.h"
#include "menus/MenuTables.h"
#include "menus/Production.h"
#include "menus/ProductionDialog.h"
#include "menus/ProductionForm.h"
#include "menus/ProductionPrinter.h"
#include "menus/ProductionTree.h"
#include "menus/TreePrintModule.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/report/Report.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "products/ProductsList.h"
#include "testing/TestSupport.h"
#include "till-config/UserInfo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

namespace ProductionPagesTestDetail {

using namespace MenuTableWriter;

// Lies in the week of the menu that WriteMenu starts on Monday the 1st. Its month decides the
// folder of the production tables.
const QDate Wednesday(2024, 1, 3);

// The kitchen with the program's templates in its forms folder, users, and PDF output.
class ProductionPages : public ProductionFixture {
protected:
    void SetUp() override
    {
        ProductionFixture::SetUp();
        Data.FormsPath = Folder("FORMS");
        QDir().mkpath(Data.FormsPath);
        // PlateForm.fr3 is left out, and the template test counts on that: it expects the box that
        // names this file as missing.
        for (const char *name : {"Production.fr3", "ProductionReport.fr3"})
            QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/") + QString::fromLatin1(name), Data.FormsPath + QString::fromLatin1(name));
        CreateUserTables(Data.DataPath);
        // 7 is the CurrentUserID the base fixture sets, so documents stored by default are listed
        // under ANNA.
        TUserInfoList::Save(Data.DataPath, TUserInfo(7, QStringLiteral("ANNA"), QString(), QString(), 1, false));
        // Replaces the hook of the base fixture, so it has to come after its SetUp. Confirmations
        // get a Yes, which lets the deletes go through.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            Boxes << text;
            return kind == MessageBoxes::bkConfirm ? MessageBoxes::YesButton : MessageBoxes::OkButton;
        });
    }

    // On Wednesday: soup for 10, the sorbet (no recipe), the stew for 1 (its stock covers it).
    void WriteMenu()
    {
        AppendSchemas(Data.DoduZadodPath, {{1, QStringLiteral("Lunch"), QDate(2024, 1, 1), {}, {QStringLiteral("Mains")}, 1, 127}});
        AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 2, 0, 201, 1}, {2, 1, 0, 2, 0, 202, 5}, {3, 1, 0, 2, 0, 200, 10}});
    }

    // Stores a document of the products, each to produce `qty`; its number.
    int StoreDocument(std::initializer_list<int> plus, int qty, bool finished = false)
    {
        TProductionList list;
        list.SetDate(Wednesday);
        QList<TProductInfo *> products;
        for (int plu : plus)
            products << Product(plu);
        // The quantity goes on the lines AddProducts hands back; the lines below them follow from
        // it, as the cursor test checks with beef.
        for (TProduction *line : list.AddProducts(products))
            line->SetQty(Money::FromInt(qty));
        if (finished) {
            // SetReadOnly finishes the document and also stores it: no SaveToDataSet follows, yet
            // the tests find the document in the tables.
            list.Items(0)->SetDone(true);
            EXPECT_TRUE(list.SetReadOnly());
        } else {
            EXPECT_TRUE(list.SaveToDataSet());
        }
        // Read after storing, since a new document gets its number then.
        return list.DocID();
    }

    // A dialog without its own product search and printer. An empty Seek makes the search report
    // false, as if nothing had been chosen.
    std::unique_ptr<TProductionDialog> Dialog()
    {
        auto dialog = std::make_unique<TProductionDialog>();
        dialog->SeekProducts = [this](QList<TProductInfo *> &list, bool productionOnly) {
            SeekOnlyProduction = productionOnly;
            list << Seek;
            return !Seek.isEmpty();
        };
        // The report is exported before the callback returns, so PdfText can be read straight
        // after a print. A further print replaces the file.
        dialog->PrintOutput = [this](TReport &report, bool) {
            ++Printed;
            report.ExportPdf(PdfFile());
        };
        return dialog;
    }

    std::unique_ptr<TProductionForm> Page()
    {
        auto page = std::make_unique<TProductionForm>();
        page->SetFormName(QStringLiteral("TProductionForm"));
        page->AfterConstruction();
        // The page makes its printer itself, so the output can be replaced no earlier than in this
        // callback.
        page->OnPrinterMade = [this](TProductionPrinter &printer) {
            printer.Output = [this](TReport &report, bool) {
                ++Printed;
                report.ExportPdf(PdfFile());
            };
        };
        // Comes last, on a page that is named and constructed, and loads the documents of the day.
        page->ShowDay(Wednesday);
        return page;
    }

    // Goes depth first: the text of a row, then those of the rows below it.
    static QStringList Column(const QAbstractItemModel &model, int column, const QModelIndex &parent = {})
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, column, parent);
            texts << index.data().toString();
            // The parent passed on is the cell in column 0, because by Qt convention children hang
            // under the first column. Passing the cell of `column` could miss the lower levels.
            texts << Column(model, column, model.index(row, 0, parent));
        }
        return texts;
    }

    static QStringList Captions(const QMenu &menu)
    {
        QStringList captions;
        for (const QAction *action : menu.actions())
            captions << action->text();
        return captions;
    }

    QString PdfFile() const { return Dir.filePath(QStringLiteral("out.pdf")); }
    QString PdfText() const { return ReportTest::PdfText(PdfFile()); }
    // Raw content of a file in Wednesday's month folder, to show that a step wrote nothing. A file
    // that cannot be opened gives the same empty array as an empty file.
    QByteArray FileBytes(const QString &name) const
    {
        QFile file(MonthFolder(Wednesday) + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What the replaced search hands out next.
    QList<TProductInfo *> Seek;
    // The flag of the latest search: true from AddProduct, false from AddIngredient.
    bool SeekOnlyProduction = false;
    int Printed = 0;
};

// Turns a column tag such as pvUse into its place in the tree, so the tests do not depend on the
// column order.
int Col(int tag)
{
    return TProductionTreeModel::ColumnOf(tag);
}

// --- the dialog ---

TEST_F(ProductionPages, AddMenuLocksTheDateOnlyWhenItAddedDishes)
{
    WriteMenu();
    auto dialog = Dialog();
    dialog->StartAdd(Wednesday.addDays(1));   // Thursday: no dishes
    dialog->AddMenu();
    EXPECT_EQ(dialog->List().Count(), 0);
    EXPECT_FALSE(dialog->DateEdit->isReadOnly());

    // The date can still be changed here, because the try on Thursday added nothing.
    dialog->DateEdit->setDate(Wednesday);
    dialog->AddMenu();
    EXPECT_TRUE(dialog->DateEdit->isReadOnly());
    // Stew with its broth, soup with its broth: every root line added is expanded.
    const TProductionTreeModel &model = dialog->Model();
    // The sorbet is on the menu too but has no recipe rows, so it brings no line. The stew is
    // there although the stock covers it.
    ASSERT_EQ(model.rowCount(), 4);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_TRUE(dialog->Tree->isExpanded(model.index(row, 0))) << row;
    EXPECT_EQ(Column(model, Col(3)).first(), QStringLiteral("Stew long"));
}

TEST_F(ProductionPages, AddProductSeeksProductionProductsAndKeepsOneRootLineEach)
{
    auto dialog = Dialog();
    dialog->StartAdd(Wednesday);
    Seek = {Product(201)};
    dialog->AddProduct();
    EXPECT_TRUE(SeekOnlyProduction);
    const int lines = dialog->List().Count();
    // One stew makes five lines: the stew with beef and broth under it, and the broth to be made
    // with bones under it.
    EXPECT_EQ(lines, 5);
    // Closed by hand, so that an expansion by the second AddProduct would show.
    dialog->Tree->collapseAll();
    dialog->AddProduct();   // already there: nothing new, nothing expanded
    EXPECT_EQ(dialog->List().Count(), lines);
    EXPECT_FALSE(dialog->Tree->isExpanded(dialog->Model().index(0, 0)));

    // An ingredient by hand, under the focused root line, from any product.
    dialog->FocusLine(dialog->List().Items(0));
    EXPECT_TRUE(dialog->AddIngredientAction->isEnabled());
    Seek = {Product(301)};
    dialog->AddIngredient();
    EXPECT_FALSE(SeekOnlyProduction);
    // Beef and broth from the recipe, and now the onion.
    EXPECT_EQ(dialog->List().Items(0)->GetCount(), 3);
    EXPECT_EQ(dialog->FocusedLine(), dialog->List().Items(0));
    // Delete takes the line, what hangs under it and the broth made for it, after the confirmation.
    dialog->DeleteLine();
    // The first box of the test: the confirmation, answered with Yes by the hook. Adding the stew
    // twice raised none.
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(dialog->List().Count(), 0);
}

TEST_F(ProductionPages, CursorAndEditableCellsFollowTheLine)
{
    auto dialog = Dialog();
    dialog->StartAdd(Wednesday);
    Seek = {Product(201)};
    dialog->AddProduct();
    TProductionTreeModel &model = dialog->Model();
    TProduction *stew = dialog->List().Items(0);
    // Beef comes first because its row comes first in the recipe of 201.
    TProduction *beef = stew->Child(0);

    dialog->FocusLine(beef);
    EXPECT_EQ(dialog->Tree->currentIndex().column(), Col(pvUse));
    // An ingredient line lets the used amount be edited, a root line the amount to produce; the
    // cursor goes to the column that takes input.
    EXPECT_TRUE(model.flags(model.IndexOf(beef, Col(pvUse))) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.IndexOf(beef, Col(pvToProduce))) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.IndexOf(beef, Col(pvDone)).data(Qt::CheckStateRole).isValid());   // no box

    dialog->FocusLine(stew);
    EXPECT_EQ(dialog->Tree->currentIndex().column(), Col(pvToProduce));
    EXPECT_FALSE(dialog->FinishAction->isEnabled());
    // The same call a view makes when the box is clicked. The tick moves the cursor and closes "To
    // produce" for editing.
    ASSERT_TRUE(model.setData(model.IndexOf(stew, Col(pvDone)), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(stew->Done());
    EXPECT_EQ(dialog->Tree->currentIndex().column(), Col(pvDone));
    EXPECT_FALSE(model.flags(model.IndexOf(stew, Col(pvToProduce))) & Qt::ItemIsEditable);
    EXPECT_TRUE(dialog->FinishAction->isEnabled());
    // Unticked, "To produce" takes the cursor and edits again.
    ASSERT_TRUE(model.setData(model.IndexOf(stew, Col(pvDone)), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(dialog->Tree->currentIndex().column(), Col(pvToProduce));
    ASSERT_TRUE(model.setData(model.IndexOf(stew, Col(pvToProduce)), QStringLiteral("4"), Qt::EditRole));
    EXPECT_EQ(stew->Qty(), 4);
    // A stew takes 1 beef, so raising the stew to 4 raises the beef to 4.
    EXPECT_EQ(beef->Qty(), 4);

    // Finished: nothing edits, the commands that change the document are off.
    model.setData(model.IndexOf(stew, Col(pvDone)), Qt::Checked, Qt::CheckStateRole);
    // Needs the tick set just above: without a finished line the action is off.
    dialog->FinishProduction();
    EXPECT_TRUE(dialog->List().GetReadOnly());
    EXPECT_EQ(dialog->List().State(), 1);
    EXPECT_FALSE(model.flags(model.IndexOf(stew, Col(pvDone))) & Qt::ItemIsUserCheckable);
    // Calls the model directly, past the flags a view would respect, so setData itself has to
    // refuse.
    EXPECT_FALSE(model.setData(model.IndexOf(beef, Col(pvUse)), QStringLiteral("9"), Qt::EditRole));
    for (QAction *action : {dialog->AddProductAction, dialog->AddMenuAction, dialog->DeleteAction, dialog->FinishAction})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
}

TEST_F(ProductionPages, SaveAndCloseStoresOpenDocumentsAndLeavesFinishedOnesAlone)
{
    const int finished = StoreDocument({201}, 2, true);
    // Taken before the dialog opens, to be compared byte for byte after it has closed.
    const QByteArray header = FileBytes(TProductionList::HeaderTableName());
    const QByteArray lines = FileBytes(TProductionList::LinesTableName());
    {
        // The scope ends before the files are read again, so a write made while the dialog is
        // destroyed would count too.
        auto dialog = Dialog();
        dialog->StartChange(finished, Wednesday);
        EXPECT_TRUE(dialog->DateEdit->isReadOnly());
        EXPECT_TRUE(dialog->List().GetReadOnly());
        dialog->SaveAndClose();
        // Closing a finished document is accepted although nothing is stored.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    EXPECT_EQ(FileBytes(TProductionList::HeaderTableName()), header);
    EXPECT_EQ(FileBytes(TProductionList::LinesTableName()), lines);

    // The entry point of the page: a new document gets its number when stored.
    Seek = {Product(200)};
    // AddProduction makes its own dialog, without the fixture's callbacks, so the handler gives it
    // a search and then drives it. It has to be registered first, because the call blocks while
    // the dialog is open.
    WhenModal<TProductionDialog>([this](TProductionDialog &dialog) {
        dialog.SeekProducts = [this](QList<TProductInfo *> &list, bool) {
            list << Seek;
            return true;
        };
        dialog.AddProduct();
        dialog.SaveAndClose();
    });
    // Numbers run on within the month's tables, past the finished document as well.
    EXPECT_EQ(AddProduction(Wednesday), finished + 1);
    EXPECT_EQ(Rows(MonthFolder(Wednesday), TProductionList::HeaderTableName()).size(), 2);
}

TEST_F(ProductionPages, TreePrintFeedsEveryLineAlsoUnderCollapsedNodes)
{
    WriteCarrotBag();
    auto dialog = Dialog();
    dialog->StartAdd(Wednesday);
    // Print is off while the document has no lines.
    EXPECT_FALSE(dialog->PrintAction->isEnabled());
    Seek = {Product(200)};
    dialog->AddProduct();
    dialog->List().Items(0)->SetQty(Money::FromInt(6));   // carrots 12, onions 6, broth 18
    dialog->Tree->collapseAll();
    ASSERT_TRUE(dialog->PrintAction->isEnabled());
    ASSERT_TRUE(dialog->PrintTree());
    const QString text = PdfText();
    // Bones hang under the broth line, so finding them proves that closed nodes were fed to the
    // report.
    for (const char *name : {"Soup", "Carrot", "Onion", "Broth", "Bones"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(name))) << name << "\n" << text.toStdString();

    // The package view: three decimals, zero blank; off: whole units.
    const TProductionTreeModel &model = dialog->Model();
    const TProduction *carrot = dialog->List().Items(0)->Child(0);
    // The cell checks below mean something only if the first child is the carrot.
    ASSERT_EQ(carrot->PLU(), 300);
    dialog->PackagesBox->setChecked(true);
    // 12 carrots at 6 in a bag.
    EXPECT_EQ(model.IndexOf(carrot, Col(pvUse)).data().toString(), QStringLiteral("2.000"));
    EXPECT_EQ(model.IndexOf(carrot, Col(pvUnits)).data().toString(), QStringLiteral("Bag"));
    EXPECT_EQ(model.IndexOf(carrot, Col(pvPlan)).data().toString(), QString());
    // The box changes the display and not the line: the same 12 comes back.
    dialog->PackagesBox->setChecked(false);
    EXPECT_EQ(model.IndexOf(carrot, Col(pvUse)).data().toString(), QStringLiteral("12"));
    EXPECT_EQ(model.IndexOf(carrot, Col(pvPlan)).data().toString(), QString());
}

TEST_F(ProductionPages, TreePrintWithoutTemplateOrMasterBandPrintsNothing)
{
    auto dialog = Dialog();
    dialog->StartAdd(Wednesday);
    Seek = {Product(201)};
    dialog->AddProduct();
    QFile::remove(Data.FormsPath + QStringLiteral("Production.fr3"));
    EXPECT_FALSE(dialog->PrintTree());
    QFile file(Data.FormsPath + QStringLiteral("Production.fr3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A readable template with a page header but no master band, so there is nothing to feed the
    // lines to.
    file.write("<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxPageHeader Name=\"H\" Height=\"20\" Top=\"0\">"
               "<TfrxMemoView Name=\"T\" Width=\"100\" Height=\"18\" Text=\"Production\"/></TfrxPageHeader></TfrxReportPage></TfrxReport>");
    file.close();
    EXPECT_FALSE(dialog->PrintTree());
    // Covers both tries: neither reached the print output.
    EXPECT_EQ(Printed, 0);

    // "Recipe" names the missing plate template.
    dialog->FocusLine(dialog->List().Items(0));
    dialog->PrintRecept();
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(Boxes.last(), QStringLiteral("File doesn't exist: PlateForm.fr3"));
}

// --- the page ---

TEST_F(ProductionPages, PageListsTheDayWithCreatorsAndFinishedDocumentsStay)
{
    const int first = StoreDocument({201, 200}, 3);
    // Documents stored from here on belong to user 0, whom the list shows as SUPERVISOR.
    Data.CurrentUserID = 0;
    const int second = StoreDocument({200}, 1, true);
    StoreDocument({203}, 1);   // another day of the month
    {
        TProductionList list;
        // Numbers start at 1 in an empty month, so the third document is 3; this makes sure of it
        // before the update below relies on that number.
        ASSERT_TRUE(list.LoadFromDB(3, Wednesday));
    }
    // Move the third to Thursday.
    MenuTables::Exec(MonthFolder(Wednesday), QStringLiteral("update production set day = :day where id = 3"),
                          {{QStringLiteral("day"), Wednesday.addDays(1)}});

    auto page = Page();
    const TProductionDocsModel &docs = page->Docs();
    // The third document is in the same month table but on Thursday, so a list that ignored the
    // day would show three.
    ASSERT_EQ(docs.rowCount(), 2);
    EXPECT_EQ(docs.index(0, 0).data().toInt(), first);
    EXPECT_EQ(docs.index(0, 2).data().toString(), QStringLiteral("ANNA"));
    EXPECT_EQ(docs.index(1, 2).data().toString(), QStringLiteral("SUPERVISOR"));
    EXPECT_EQ(docs.index(0, 3).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(docs.index(1, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // The column shows the finished state but cannot be ticked here; finishing is done in the
    // dialog.
    EXPECT_FALSE(docs.flags(docs.index(1, 3)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));

    // The first is focused, shown expanded, read-only, and its products make the submenu in caption order.
    ASSERT_NE(page->FocusedDoc(), nullptr);
    EXPECT_EQ(page->FocusedDoc()->ID, first);
    EXPECT_EQ(page->List().DocID(), first);
    EXPECT_TRUE(page->Tree->isExpanded(page->Tree->model()->index(0, 0)));
    EXPECT_FALSE(page->Tree->model()->flags(page->Tree->model()->index(0, Col(pvToProduce))) & Qt::ItemIsEditable);
    // One entry for a root line, sorted by caption. Stew and soup have a broth line of their own,
    // so the broth appears twice.
    EXPECT_EQ(Captions(*page->ProductMenu), (QStringList{"Broth long", "Broth long", "Soup long", "Stew long"}));
    EXPECT_TRUE(page->CommandEnable(CMD_ERASE, true));

    // The finished one: no Erase on any path.
    page->FocusDoc(second);
    EXPECT_EQ(Captions(*page->ProductMenu), (QStringList{"Broth long", "Soup long"}));
    EXPECT_TRUE(page->GetCommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page->GetCommandEnable(CMD_ERASE));
    // Called past the disabled command, so Delete itself has to refuse. Three headers stay, the
    // one of Thursday included.
    page->Delete();
    EXPECT_EQ(Rows(MonthFolder(Wednesday), TProductionList::HeaderTableName()).size(), 3);
    bool readOnly = false;
    // Takes the place of the modal dialog: opens the document the way a change does, notes whether
    // it is locked, and returns without running it.
    page->RunChange = [&](int docID, const QDate &day) {
        TProductionDialog dialog;
        dialog.StartChange(docID, day);
        readOnly = dialog.List().GetReadOnly() && dialog.DateEdit->isReadOnly();
        return false;
    };
    page->Change();
    EXPECT_TRUE(readOnly);

    // A day without documents (and a month without tables) shows nothing.
    page->ShowDay(QDate(2024, 3, 1));
    EXPECT_EQ(docs.rowCount(), 0);
    EXPECT_EQ(page->List().Count(), 0);
    EXPECT_FALSE(page->GetCommandEnable(CMD_CHANGE));
    // Looking at a month must not create its folder.
    EXPECT_FALSE(QDir(MonthFolder(QDate(2024, 3, 1))).exists());
}

TEST_F(ProductionPages, AddChangeAndEraseFromThePage)
{
    const int first = StoreDocument({201}, 3);
    auto page = Page();
    int added = 0;
    // Stores a document and returns its number, as the dialog's entry point would; the page then
    // has to list and focus it.
    page->RunAdd = [&](const QDate &day) {
        EXPECT_EQ(day, Wednesday);
        added = StoreDocument({200}, 2);
        return added;
    };
    page->ExecuteCommand(CMD_ADD);
    ASSERT_EQ(page->Docs().rowCount(), 2);
    EXPECT_EQ(page->FocusedDoc()->ID, added);
    EXPECT_EQ(Captions(*page->ProductMenu), (QStringList{"Broth long", "Soup long"}));

    // Erase of a document whose line table can not be opened deletes nothing and says so.
    const QString lines = MonthFolder(Wednesday) + TProductionList::LinesTableName();
    // The header table stays readable, so an erase that removed the header before it opened the
    // lines would leave the document half deleted.
    ASSERT_TRUE(QFile::rename(lines, lines + QStringLiteral(".away")));
    // Lets the indexes below count from this erase.
    Boxes.clear();
    page->Delete();
    ASSERT_EQ(Boxes.size(), 2);   // the confirmation, then why nothing was deleted
    EXPECT_TRUE(Boxes[1].startsWith(QStringLiteral("Can not open ProdDetails.DBF. Reason: "))) << Boxes[1].toStdString();
    EXPECT_EQ(Rows(MonthFolder(Wednesday), TProductionList::HeaderTableName()).size(), 2);
    // Back in place before the next erase, which has to succeed.
    ASSERT_TRUE(QFile::rename(lines + QStringLiteral(".away"), lines));

    page->FocusDoc(first);
    page->Delete();
    const QList<QStringList> headers = Rows(MonthFolder(Wednesday), TProductionList::HeaderTableName());
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0][0].toInt(), added);
    // The first column is the document number: the lines of the erased document have to be gone
    // along with its header.
    for (const QStringList &row : Rows(MonthFolder(Wednesday), TProductionList::LinesTableName()))
        EXPECT_EQ(row[0].toInt(), added);
    EXPECT_EQ(page->FocusedDoc()->ID, added);
}

TEST_F(ProductionPages, DamagedMonthTableShowsAnEmptyDayAndWritesNothing)
{
    StoreDocument({201}, 3);
    const QString header = MonthFolder(Wednesday) + TProductionList::HeaderTableName();
    QFile file(header);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(file.size() - 30);   // cut short in its last record
    file.close();
    // Taken after the cut, so the comparison at the end shows that opening the page did not alter
    // the damaged file.
    const QByteArray before = FileBytes(TProductionList::HeaderTableName());
    auto page = Page();
    EXPECT_EQ(page->Docs().rowCount(), 0);
    EXPECT_EQ(page->List().Count(), 0);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(QStringLiteral("Can not open Production.DBF. Reason: "))) << Boxes.last().toStdString();
    EXPECT_TRUE(Boxes.last().contains(MonthFolder(Wednesday) + QStringLiteral("Production.DBF")));
    EXPECT_EQ(FileBytes(TProductionList::HeaderTableName()), before);
}

TEST_F(ProductionPages, ProductionReportPrintsDocumentsAndProducts)
{
    // The sorbet has no recipe rows: a stored root line of it has nothing under it.
    const int doc = StoreDocument({201}, 3);
    MenuTables::Exec(MonthFolder(Wednesday), QStringLiteral("update proddetails set plu = 202 where docid = :doc and id = 1"),
                          {{QStringLiteral("doc"), doc}});
    MenuTables::Exec(MonthFolder(Wednesday), QStringLiteral("delete from proddetails where docid = :doc and parentid = 1"),
                          {{QStringLiteral("doc"), doc}});
    auto page = Page();
    ASSERT_EQ(page->FocusedDoc()->ID, doc);

    // The first root line has no ingredient lines; the broth's has: the document still prints.
    page->PrintDocument();
    ASSERT_EQ(Printed, 1);
    const QString text = PdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Production report"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Broth"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Bones"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Wednesday 03/01/2024"))) << text.toStdString();
    EXPECT_TRUE(Boxes.isEmpty());

    // A product alone: its lines, or "No productiondata found." when it has none.
    page->PrintProduct(250);
    // One more print, and it replaced the PDF, so the next check reads the broth's report alone.
    EXPECT_EQ(Printed, 2);
    EXPECT_FALSE(PdfText().contains(QStringLiteral("Sorbet")));
    // 202 is in the document but has no lines under it, and 300 is not in the document at all.
    // Both give the message and no print.
    page->PrintProduct(202);
    page->PrintProduct(300);
    EXPECT_EQ(Printed, 2);
    EXPECT_EQ(Boxes, (QStringList{"No productiondata found.", "No productiondata found."}));

    // A missing template is named, and nothing prints.
    QFile::remove(Data.FormsPath + TProductionPrinter::ReportName);
    // Drops the two messages of the step before, so the size below counts the missing template
    // alone.
    Boxes.clear();
    page->PrintDocument();
    EXPECT_EQ(Printed, 2);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral("Reportfile \"ProductionReport.fr3\" doesn't exist. Check the FormsPath in Sales.ini"));
}

TEST_F(ProductionPages, ReportValuesComeFromTheProductOfTheRow)
{
    WriteCarrotBag();
    TProductionPrinter printer;
    TReport report;
    // Fails the test when a name is not known, and then returns an invalid QVariant.
    auto value = [&](const char *name) {
        QVariant result;
        EXPECT_TRUE(printer.LookupValue(report, QString::fromLatin1(name), result)) << name;
        return result;
    };
    report.SetVariable(QStringLiteral("ThisPLU"), 300);
    report.SetVariable(QStringLiteral("NrPackages"), 12);   // as the template counts them
    // The variable holds units and the lookup turns them into packages: 12 / 6 = 2. The names in
    // these calls are spelled in different cases and still match.
    EXPECT_EQ(value("nrpackages").toDouble(), 2.0);
    EXPECT_EQ(value("EENHEID").toString(), QStringLiteral("Bag"));
    EXPECT_EQ(value("productnaam").toString(), QStringLiteral("Carrot long"));
    // The 5 carrots that the base fixture puts at location 1.
    EXPECT_EQ(value("StockRest").toInt(), 5);
    report.SetVariable(QStringLiteral("ThisPLU"), 250);   // no package: units
    // The variable is still 12, and without a package it comes back as it is.
    EXPECT_EQ(value("NrPackages").toDouble(), 12.0);
    // 3 and not 43: the 40 at location 2 do not belong to Data.Warehouse.
    EXPECT_EQ(value("StockRest").toInt(), 3);
    report.SetVariable(QStringLiteral("ThisPLU"), 999);   // no product
    QVariant none;
    // Asked directly and not through `value`, which would count the expected refusal as a failure.
    EXPECT_FALSE(printer.LookupValue(report, QStringLiteral("productnaam"), none));
}

} // namespace ProductionPagesTestDetail
