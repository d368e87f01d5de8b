/*
 * Runs the plates page against a scripted plate editor library and checks what reaches the grid,
 * the tables and the message boxes. The fixture copies the test library into a plugin folder and
 * installs callbacks that log to EditorCalls and take their answers from the variables below. A
 * test presets those answers, calls OpenPage, acts on the page as a user would, and then compares
 * rows, focus and stored data. Since the callbacks share state at namespace level, SetUp resets it
 * before a test. A helper process supplies the row lock that the erase test runs into.
 */
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "core/tests/FakeUserDirectory.h"
#include "menus/ChangeIngredDlg.h"
#include "menus/Ingredients.h"
#include "menus/PlatesViewForm.h"
#include "menus/tests/PlateFixture.h"
#include "platform/report/Report.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "plugin-api/TallricProductEditor.h"
#include "products/GroupsList.h"
#include "products/ProductEditor.h"
#include "products/ProductSideTables.h"
#include "products/RetailProdDlg.h"
#include "products/tests/TestProductEditor.h"
#include "testing/LogCapture.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <iostream>
#include <string>

namespace PlatesViewFormTestDetail {

// What the editor library was asked, one line per call ("list 40 20", "add 1").
QStringList EditorCalls;
// The answers the editor gives to ChangeList, one per call; then 0.
QList<int> ChangeAnswers;
// What Add does: the number it answers, and whether it writes the product's row first.
int AddAnswer = 0;
// Set to false to play an editor that answers a number for which it has stored nothing.
bool AddWritesRow = true;
// Folder of PRODUCT.DBF for the free functions below. The script callbacks that call them capture
// nothing, so they cannot ask the fixture; SetUp has to fill this before the first call.
QString DataFolder;

// Writes a dish the way an editor's Add would. The long name is the name plus " long", so "Curry"
// is sorted in the grid as "Curry long". It works on the table alone: the program learns of the
// row by reading it.
void AppendDish(int plu, const QString &name)
{
    TTable table;
    table.SetDatabaseName(DataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.Open();
    table.Append();
    table.Fields(PR_PLU).SetAsInteger(plu);
    table.Fields(PR_NAME).SetAsString(name);
    table.Fields(PR_LONGNAME).SetAsString(name + QStringLiteral(" long"));
    table.Fields(PR_GROUP).SetAsString(QStringLiteral("1"));
    table.Fields(PR_EX_OPTIONS).SetAsInteger(BIT_OPTPRODUCTION);
    table.Post();
}

// A PLU without a row leaves the table as it was, so a test would then still see the old name.
void WriteLongName(int plu, const QString &name)
{
    TTable table;
    table.SetDatabaseName(DataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.Open();
    if (!table.Locate(QStringLiteral("N_PLU"), {plu}))
        return;
    table.Edit();
    table.Fields(PR_LONGNAME).SetAsString(name);
    table.Post();
}

// Reads the flag through a table handle of its own and not from the product list, so it tells what
// was really stored. A missing row also gives false.
bool StoredDeleted(int plu)
{
    TTable table;
    table.SetDatabaseName(DataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.SetReadOnly(true);
    table.Open();
    return table.Locate(QStringLiteral("N_PLU"), {plu}) && table.Fields(PR_DELETED).AsInteger() != 0;
}

// The bistro kitchen of the plate fixture (plates Pie 40, Soup 20 and Stew 100, in that order by
// description), a group tree, the plate card template, the test editor library installed as the
// plate editor, and the supervisor logged on.
class PlatesPageTest : public PlateFixture {
protected:
    // Order matters: the base fixture gives Data its paths, DataFolder copies one of them, and the
    // group table has to exist before CreateGroupList is pointed at its folder.
    void SetUp() override
    {
        PlateFixture::SetUp();
        DataFolder = Data.DataPath;
        // These outlive a test case. Entries left from an earlier one would shift the call counts
        // that the tests and OnChangeList go by.
        EditorCalls.clear();
        ChangeAnswers.clear();
        AddAnswer = 0;
        AddWritesRow = true;
        Data.StockPath = Data.EntrancePath = Data.DataPath;
        // Group 1 is the one AppendDish puts its new dishes in.
        MakeGroupTable(Data.DataPath, {{"1", "0", "Kitchen"}});
        CreateGroupList(Data.DataPath);
        // QFile::copy does not overwrite, so this also requires that the folder holds no such
        // template yet.
        ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + "/forms/PlateForm.fr3", Folder("FORMS") + "PlateForm.fr3"));
        Data.PlateDesignForm = "PlateForm.fr3";

        Plugins = Dir.filePath("plugins");
        ASSERT_TRUE(QDir().mkpath(Plugins));
        // Rights for the owner alone, whatever the umask of the run: a library that others may
        // write is refused, as the test of the program's own dialog shows.
        ASSERT_TRUE(QFile::setPermissions(Plugins, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        Library = QDir(Plugins).filePath("MenuProductEditor.so");
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(TEST_PLATE_EDITOR), Library));
        // Opens the copy in the folder that Data.PluginPath names further down, so the script set
        // through Editor answers the calls the page makes.
        ASSERT_TRUE(Editor.Open(Library));
        Script.InitResult = 1;
        // The row is written before the number is returned, because the page looks for the product
        // as soon as it has the answer. With AddAnswer 0 no row is written, whatever AddWritesRow
        // says.
        Script.OnAdd = [](const char *group) {
            EditorCalls << QStringLiteral("add %1").arg(QString::fromUtf8(group));
            if (AddWritesRow && AddAnswer)
                AppendDish(AddAnswer, QStringLiteral("Curry"));
            return AddAnswer;
        };
        // Logs the PLUs in the order given, then plays the user's answer. takeFirst uses the queue
        // up: with one TALLRIC_CP_NEXT in it, the first call answers next, and the second finds it
        // empty and answers cancel.
        Script.OnChangeList = [](const int *plus, int count) {
            QStringList numbers;
            for (int i = 0; i < count; ++i)
                numbers << QString::number(plus[i]);
            EditorCalls << QStringLiteral("list ") + numbers.join(u' ');
            // The size is 1 just after the first entry is logged, so the rename happens when this
            // is the test's first editor call and not on a later one. Reading plus[0] needs a
            // count of at least 1.
            if (EditorCalls.size() == 1)
                WriteLongName(plus[0], QStringLiteral("Apple pie"));
            return ChangeAnswers.isEmpty() ? int(TALLRIC_CP_CANCEL) : ChangeAnswers.takeFirst();
        };
        Editor.SetScript(&Script);
        Data.PluginPath = Plugins;
        Data.SetBatchUser(0);
        // Collects the texts and answers OK, so that no box blocks the run and a test can also
        // require that none came up.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
    }
    // The page goes first, since it works on the lists freed after it. The program's editor is
    // freed before the script is unset, and the hook is cleared because it captures this fixture.
    void TearDown() override
    {
        Page.reset();
        FreePlateEditor();
        Editor.SetScript(nullptr);
        FreeSideTableLoaders();
        DestroyGroupList();
        FreeProfileManager();
        MessageBoxes::SetHook({});
        PlateFixture::TearDown();
    }

    // The page as the page table makes it, shown in its tab, with short timers.
    TPlatesViewForm &OpenPage()
    {
        // The new page is built before the assignment destroys the old one. A test that needs the
        // old page gone first has to reset Page itself, as the erase test does.
        Page = std::make_unique<TPlatesViewForm>();
        Page->SetFormName(QStringLiteral("TPlatesViewForm"));
        // Both delays are cut to 20 ms so that the qWaitFor loops in the tests end quickly.
        Page->FilterTimer->setInterval(20);
        Page->PreviewTimer->setInterval(20);
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // PLUs in the order shown, read from column 0 of the view's own model, so filter and sort are
    // already applied. A cell that holds no number would come out as 0.
    QList<int> Rows() const
    {
        QList<int> plus;
        const QAbstractItemModel *model = Page->Grid->model();
        for (int row = 0; row < model->rowCount(); ++row)
            plus << model->index(row, 0).data(Qt::EditRole).toInt();
        return plus;
    }
    // 0 stands for no focused plate.
    int FocusedPLU() const { return Page->FocusedPlate() ? Page->FocusedPlate()->ID() : 0; }
    // A failed ASSERT_TRUE leaves this function and not the test that called it, which then
    // carries on with the old focus.
    void Focus(int plu) { ASSERT_TRUE(Page->FocusPlate(Page->PlateList()->FindPlate(plu))); }

    QString Plugins, Library;
    TScriptedEditor Editor;
    TestEditorScript Script{};
    QStringList Boxes;
    // Empty until OpenPage. Rows, Focus and FocusedPLU dereference it, so a test has to open the
    // page before it uses them.
    std::unique_ptr<TPlatesViewForm> Page;
};

} // namespace PlatesViewFormTestDetail

using namespace PlatesViewFormTestDetail;

// Child: holds product args[1]'s row of PRODUCT.DBF in folder args[0] in edit until told.
TALLRIC_TEST_HELPER(HoldPlateProductRow)
{
    TTable table;
    table.SetDatabaseName(args[0]);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.Open();
    if (!table.Locate(QStringLiteral("N_PLU"), {args[1].toInt()}))
        return 2;
    // The row is held from here until Cancel. The return above, code 2, tells that the PLU has no
    // row.
    table.Edit();
    // std::endl flushes, and the parent depends on it: it waits for this word before it tries its
    // own change, while this process sits in getline.
    std::cout << "locked" << std::endl;
    std::string line;
    // End of input also ends the wait, so a parent that dies does not leave the row held.
    std::getline(std::cin, line);
    // Drops the edit without writing, so the stored row is the same as before and the test can
    // judge the parent's change by it.
    table.Cancel();
    return 0;
}

TEST_F(PlatesPageTest, OpensOnThePlatesSortedByDescription)
{
    // Both titles are set before the page is built. They turn up again in the headers below,
    // "Station" in column 18 and "Origin" in column 21.
    Data.DepartmentTitle = "Station";
    Data.ProdSelector = {"Origin", "", "", ""};
    OpenPage();
    EXPECT_EQ(Rows(), (QList<int>{40, 20, 100}));
    EXPECT_EQ(FocusedPLU(), 40);
    const QAbstractItemModel *model = Page->Grid->model();
    QStringList captions;
    for (int column = 0; column < model->columnCount(); ++column)
        captions << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(captions.mid(0, 4), (QStringList{"PLU", "Description", "Article", "Price 1"}));
    // Selector captions come from the titles the installation names.
    EXPECT_EQ(captions.mid(17), (QStringList{"Brand", "Station", "Category", "Variety", "Origin", "Selector 2", "Selector 3", "Selector 4"}));
    EXPECT_TRUE(Page->CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(Page->CommandEnable(CMD_SEEK));

    // The order is 40, 20, 100: Last lands on 100, so Next is refused there, and Prev goes back to
    // 20.
    Page->Navigate(NAVIGATE_TYPE_LAST);
    EXPECT_EQ(FocusedPLU(), 100);
    EXPECT_FALSE(Page->CanNavigate(NAVIGATE_TYPE_NEXT));
    Page->Navigate(NAVIGATE_TYPE_PREV);
    EXPECT_EQ(FocusedPLU(), 20);
    // The focused dish's card shows in the preview panel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Page->PreviewReport() && Page->PlateList()->FindPlate(20)->Loaded(); }));
    EXPECT_GE(Page->PreviewReport()->PageCount(), 1);
}

TEST_F(PlatesPageTest, TypingInSeveralFieldsFiltersOnce)
{
    OpenPage();
    // Starts counting after the opening fill, so the count covers the typing alone.
    QSignalSpy resets(Page->Grid->model(), &QAbstractItemModel::modelReset);
    // The three changes come without a return to the event loop, so the filter timer cannot fire
    // between them and one reset has to cover them. "Pie long" fails "s*"; soup and stew pass the
    // three masks.
    Page->NameEdit->setText("s*");
    Page->PluEdit->setText("*0");
    Page->ArticleEdit->setText("*");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == QList<int>{20, 100}; }));
    EXPECT_FALSE(Page->FilterTimer->isActive());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(FocusedPLU(), 20);

    // An unreadable mask is reported and the rows stay.
    Page->NameEdit->setText("[s");
    // Waits for the box and not for the grid, since a refused mask leaves the rows unchanged and
    // gives nothing else to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.isEmpty(); }));
    EXPECT_TRUE(Boxes[0].startsWith("Can not filter the plates. Reason: ")) << Boxes[0].toStdString();
    EXPECT_EQ(Rows(), (QList<int>{20, 100}));

    // The ingredient filter: Carrot is in the soup and the stew, Onion only in the soup.
    Page->NameEdit->clear();
    Page->PluEdit->clear();
    Page->ArticleEdit->clear();
    // Takes the place of the product search: hands product 301 back through the reference and
    // reports that one was chosen.
    Page->SeekIngredient = [this](TProductInfo *&product, int) {
        product = Product(301);
        return true;
    };
    Page->IngredientButton->click();
    EXPECT_EQ(Page->IngredientEdit->text(), "Onion long");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == QList<int>{20}; }));
    // The masks were emptied before, so with the ingredient gone nothing filters any more and the
    // pie returns too.
    Page->IngredientClearButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == QList<int>{40, 20, 100}; }));
}

TEST_F(PlatesPageTest, SelectedPlatesGoToTheEditorInGridOrder)
{
    OpenPage();
    Page->Grid->selectAll();
    // NoUpdate moves the cursor to the first row and keeps the three rows selected; setting the
    // current index on the view could reduce the selection to that row.
    Page->Grid->selectionModel()->setCurrentIndex(Page->Grid->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    // Changed, and on to the next dish; then nothing more.
    ChangeAnswers = {TALLRIC_CP_NEXT};
    // The first call gets 40 20 100 and is answered with next, so the page moves to 20 and calls
    // again with that plate alone. The second call finds the queue empty and is answered with
    // cancel, which ends the round.
    Page->ChangeProducts();
    // The follow-up call may come after ChangeProducts has returned, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([] { return EditorCalls.size() == 2; }));
    EXPECT_EQ(EditorCalls, (QStringList{"list 40 20 100", "list 20"}));
    EXPECT_EQ(FocusedPLU(), 20);
    // What the editor wrote is read back.
    EXPECT_EQ(Product(40)->LongName, "Apple pie");
    // OnChangeList wrote this name straight into the table, so it can show here only if the page
    // read the product again and refreshed the grid.
    EXPECT_EQ(Page->Grid->model()->index(0, 1).data().toString(), "Apple pie");
}

TEST_F(PlatesPageTest, AddMakesAPlateOnlyForAProductRowItCanRead)
{
    OpenPage();
    AddAnswer = 500;
    Page->Add();
    ASSERT_NE(Page->PlateList()->FindPlate(500), nullptr);
    EXPECT_EQ(FocusedPLU(), 500);
    EXPECT_EQ(Rows(), (QList<int>{500, 40, 20, 100}));   // "Curry long" sorts first

    // The editor answers a number without writing its row: no plate.
    TestSupport::LogCapture log;
    AddAnswer = 501;
    AddWritesRow = false;
    Page->Add();
    EXPECT_EQ(Page->PlateList()->FindPlate(501), nullptr);
    // Still the four plates of the step before: 501 has no row in PRODUCT.DBF.
    EXPECT_EQ(Page->PlateList()->Count(), 4);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    // Both adds reached the editor; the second was dropped after its answer, not before.
    EXPECT_EQ(EditorCalls.size(), 2);
}

TEST_F(PlatesPageTest, EraseMarksTheProductDeletedUnlessAnotherProgramHoldsIt)
{
    OpenPage();
    Focus(20);
    Page->Delete();
    // This looks at the table, the next lines at memory: plate list, grid and product have to
    // agree with what was stored.
    EXPECT_TRUE(StoredDeleted(20));
    EXPECT_EQ(Page->PlateList()->FindPlate(20), nullptr);
    EXPECT_EQ(Rows(), (QList<int>{40, 100}));
    EXPECT_TRUE(Product(20)->Deleted);

    // Opened again on products read from the table: the dish is no plate any more.
    Page.reset();
    // The page goes before the product list it works on. The new list reads PRODUCT.DBF afresh, so
    // the dish stays away because of the stored flag and not because of something left in memory.
    DestroyProductsList();
    CreateProductsList(Data.DataPath, TProductStation());
    OpenPage();
    EXPECT_EQ(Rows(), (QList<int>{40, 100}));

    QProcess child;
    // Starts this same test binary as the helper above, so that another process holds the row of
    // plate 100.
    child.start(TestSupport::TestBinary(), {"--helper", "HoldPlateProductRow", Data.DataPath, "100"});
    QByteArray seen;
    // Makes the order certain: the row is held before Delete tries to change it.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen)) << child.readAllStandardError().constData();
    Focus(100);
    Page->Delete();
    // The line ends the child's getline and with it the hold on the row. The table is read once
    // the child has ended.
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(60000));
    // One box in the whole test, so the erase of plate 20 raised none.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not delete plate 100. Reason: ")) << Boxes[0].toStdString();
    EXPECT_FALSE(StoredDeleted(100));
    EXPECT_NE(Page->PlateList()->FindPlate(100), nullptr);
    EXPECT_FALSE(Product(100)->Deleted);
}

TEST_F(PlatesPageTest, PreviewAndPrintRunTheCardTemplates)
{
    // Counted across the three pages opened below: 0 without a template, 1 after Print, still 1
    // while the menu waits, 2 once an item is picked.
    int runs = 0;
    const QString pdf = Dir.filePath("card.pdf");
    {
        // Without a template: nothing happens, and the missing design is logged.
        QFile::remove(Folder("FORMS") + "PlateForm.fr3");
        // Captures from before OpenPage, because the missing design may be logged while the page
        // opens.
        TestSupport::LogCapture log;
        OpenPage();
        Page->CardOutput = [&](TReport &, bool) { ++runs; };
        EXPECT_FALSE(Page->CommandEnable(CMD_PREVIEW));
        Page->Preview();
        Page->Print();
        EXPECT_EQ(runs, 0);
        EXPECT_TRUE(Boxes.isEmpty());
        EXPECT_FALSE(Page->DesignFormExists());
        EXPECT_TRUE(log.Text().contains("PlateDesignForm (PlateForm.fr3) does not exist.")) << log.Text().toStdString();
        // Called directly, since with no card to show there would be no event to wait for.
        Page->UpdatePreview();
        EXPECT_EQ(Page->PreviewReport(), nullptr);
    }

    // One template: the focused dish's card at once.
    ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + "/forms/PlateForm.fr3", Folder("FORMS") + "PlateForm.fr3"));
    OpenPage();
    bool printed = false;
    // Receives the finished report in place of a preview window or printer. The flag tells the
    // command: true for Print, false for Preview.
    Page->CardOutput = [&](TReport &report, bool print) {
        ++runs;
        printed = print;
        report.ExportPdf(pdf);
    };
    Focus(20);
    Page->Print();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(printed);
    const QString text = ReportTest::PdfText(pdf);
    EXPECT_TRUE(ReportTest::InOrder(text, {"Soup long", "PLU 20", "Carrot long", "Onion long"})) << text.toStdString();

    // Several templates: their menu, whose item runs in the mode of the command.
    QFile list(Folder("FORMS") + "PlateForm.frl");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // Both entries name the same file, so one template is enough. The text after the equals sign
    // becomes the menu caption.
    list.write("PlateForm.fr3 = Plate card\r\nPlateForm.fr3 = Same card again\r\n");
    list.close();
    OpenPage();
    Page->CardOutput = [&](TReport &, bool print) {
        ++runs;
        printed = print;
    };
    ASSERT_EQ(Page->PrintMenu->actions().size(), 2);
    EXPECT_EQ(Page->PrintMenu->actions()[0]->text(), "Plate card");
    // With two templates the command shows the menu and returns before a choice is made, hence the
    // unchanged count.
    Page->Preview();
    EXPECT_EQ(runs, 1);
    Page->PrintMenu->hide();
    Page->PrintMenu->actions()[1]->trigger();
    EXPECT_EQ(runs, 2);
    // It was true from the Print on the page before, so false proves that the item ran in the mode
    // of Preview.
    EXPECT_FALSE(printed);
}

TEST_F(PlatesPageTest, WithoutTheChangeRightNoEditorOpens)
{
    // The user's rights lack the change command on this page. CheckUserInfo has to accept the user
    // before the page opens.
    Data.SetUserDirectory(OneUserDirectory("cook", "Cooks", PageDefsWithdrawing(TPlatesViewForm::PageID, CommandBit(CMD_CHANGE))));
    ASSERT_TRUE(Data.CheckUserInfo(Data.UserDirectory()->Users()[0]));
    OpenPage();
    const QModelIndex first = Page->Grid->model()->index(0, 0);
    // Qt signals are public, so the double click can be raised without mouse events and cell
    // positions.
    emit Page->Grid->doubleClicked(first);
    Page->ChangeProducts();
    // The exchange dialog would open: closed at once, and noted.
    bool dialogShown = false;
    // Ties the timer to this scope: if the test ends before it fires, it is dropped together with
    // its reference to dialogShown.
    QObject context;
    // Fires when an event loop next runs. A modal dialog opened by ChangeIngredient would run it
    // in its own loop and be closed by it, so the test cannot hang.
    QTimer::singleShot(0, &context, [&] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            dialogShown = true;
            dialog->close();
        }
    });
    Page->ChangeIngredient();
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(EditorCalls.isEmpty());

    // Withdrawn on another page only: the double click edits.
    Data.SetUserDirectory(OneUserDirectory("cook", "Cooks", PageDefsWithdrawing(11, CommandBit(CMD_CHANGE))));
    // The page is not opened again: the rights are looked up when the command is used, so the new
    // ones count at once.
    ASSERT_TRUE(Data.CheckUserInfo(Data.UserDirectory()->Users()[0]));
    emit Page->Grid->doubleClicked(first);
    EXPECT_EQ(EditorCalls, QStringList{"list 40"});
}

TEST_F(PlatesPageTest, WithoutTheLibraryPlatesAreEditedInTheProgramsOwnDialog)
{
    OpenPage();
    // The test's own Editor already has the library open, so a call that still reached the script
    // would show in EditorCalls.
    ASSERT_TRUE(QFile::rename(Library, Library + ".away"));
    auto *dialog = dynamic_cast<TRetailProdDlg *>(PlateEditor()->DefaultEditor());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(PlateEditor()->Multiedit());

    // Not installed: the dialog edits the focused plate, without a word about the library.
    Page->Grid->selectAll();
    Focus(20);
    QString opened;
    // Has to be set before ChangeProducts, which returns only after the modal dialog has closed;
    // the answer runs inside the dialog's event loop.
    TestSupport::AnswerNextModal([dialog, &opened](QWidget *) {
        opened = dialog->PluEdit->text();
        dialog->LongNameEdit->setText(QStringLiteral("Tomato soup"));
        dialog->OKButton->click();
        if (dialog->isVisible())   // refused: the test fails instead of waiting
            dialog->CancelButton->click();
    });
    Page->ChangeProducts();
    EXPECT_EQ(opened, "20");
    EXPECT_EQ(Product(20)->LongName, "Tomato soup");
    TestSupport::AnswerNextModal([dialog](QWidget *) { dialog->CancelButton->click(); });
    Page->Add();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();

    // A library there but writable by others is refused and said so; the dialog stands in.
    ASSERT_TRUE(QFile::rename(Library + ".away", Library));
    // Adds one right to those the file has. The folder keeps its owner's rights, so it is the
    // library's own mode that is refused.
    ASSERT_TRUE(QFile::setPermissions(Library, QFile::permissions(Library) | QFileDevice::WriteOther));
    TestSupport::AnswerNextModal([dialog](QWidget *) { dialog->CancelButton->click(); });
    Page->Add();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not open product editor. Reason: ")) << Boxes[0].toStdString();
    EXPECT_TRUE(EditorCalls.isEmpty());
}

TEST_F(PlatesPageTest, AnIngredientIsReplacedInEveryRecipe)
{
    OpenPage();
    Focus(100);
    // Exchanges 300 Carrot for 301 Onion from inside the dialog's event loop.
    TestSupport::AnswerNextModal([this](QWidget *shown) {
        auto *dialog = dynamic_cast<TChangeIngredDlg *>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->SetSrcInfo(Product(300));
        dialog->SetDstInfo(Product(301));
        dialog->TryAccept();
    });
    Page->IngredientAction->trigger();
    TPlate *stew = Page->PlateList()->FindPlate(100);
    EXPECT_TRUE(stew->HasIngredient(301));
    EXPECT_FALSE(stew->HasIngredient(300));
    // The soup was not focused and loses its carrot too: the exchange goes beyond the recipe of
    // plate 100.
    EXPECT_FALSE(Page->PlateList()->FindPlate(20)->HasIngredient(300));
    // The recipes table holds the exchange: a new list reads it.
    TIngredientList recipes(Data.RetailPath, Data.DataPath);
    EXPECT_EQ(recipes.FindKey(100)->FindIngredient(300), nullptr);
    EXPECT_NE(recipes.FindKey(100)->FindIngredient(301), nullptr);
}
