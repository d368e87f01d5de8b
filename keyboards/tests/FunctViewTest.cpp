/*
 * Drives the page that lists till functions, and its two editing dialogs, against tables written
 * into a test folder. The fixture fills the folder, and MakePage then opens a page over it, so
 * rows that a test adds itself go in before that call. Dialogs run modally inside ExecuteCommand,
 * so a test queues its answer with AnswerFuncDialog first and checks the outcome once the command
 * returns. Outcomes are read from the tree and the selected item and, where storage matters, from
 * the tables themselves.
 */
#include "core/MessageBoxes.h"
#include "keyboards/ExtFuncDlg.h"
#include "keyboards/FuncEditDlg.h"
#include "keyboards/FuncTree.h"
#include "keyboards/FunctView.h"
#include "keyboards/ImgPicker.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/tests/FuncFixture.h"
#include "products/GroupDlg.h"
#include "platform/ui/Refusal.h"
#include "testing/LogCapture.h"
#include "till-config/KeyboardBtn.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <functional>

using namespace FuncTesting;

namespace {

// Runs `answer` on the dialog of type T as soon as it shows modally; `shown` counts it.
template <class T>
void AnswerFuncDialog(std::function<void(T &)> answer, int *shown = nullptr)
{
    // The zero timer fires when an event loop next runs, which is the dialog's own loop once the
    // command has opened it. Call this before that command, with no event processing in between.
    // The answer is moved into the lambda because this function returns long before it runs, and
    // whatever `shown` points to must still exist by then.
    QTimer::singleShot(0, [answer = std::move(answer), shown] {
        // The cast gives null both when nothing is modal and when another type of dialog is open,
        // so the assertion below covers both.
        auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (shown)
            ++*shown;
        answer(*dialog);
    });
}

// click() runs the OK handling before it returns, so a caller can check on the next statement
// whether the dialog closed or stayed open.
void PressOk(TFuncLookEditor &dialog)
{
    dialog.Buttons->button(QDialogButtonBox::Ok)->click();
}

// Answers every confirmation Yes and counts the boxes.
struct YesToAll {
    YesToAll()
    {
        // The hook captures this object, which must therefore live as long as boxes can appear.
        // Boxes other than confirmations get OK, but their texts are recorded too.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            Boxes << text;
            return kind == MessageBoxes::bkConfirm ? MessageBoxes::YesButton : MessageBoxes::OkButton;
        });
    }
    // Without this the hook would outlive the object and write to a dead Boxes list in a later
    // test.
    ~YesToAll() { MessageBoxes::SetHook(nullptr); }
    QStringList Boxes;
};

} // namespace

// Internal: 1 "Open drawer", 2 "Subtotal" with an accented description; external: 3 "Backup";
// payments: 1 "Cash", 2 "Card" (deleted), 3 "Voucher" (look deleted).
class FuncPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder.AddInternal({"Open drawer"});
        // The accent, the line break and the angle brackets each take a different route on screen,
        // which the description test relies on.
        Folder.AddInternal({"Subtotal"}, QStringLiteral("Somme \u00e0 payer\r\n<total>"));
        Folder.AddExternal(3, QStringLiteral("Backup"));
        Payments = Folder.AddPaymentMethods();
    }
    std::unique_ptr<TFuncViewForm> MakePage()
    {
        // The page gets a bare pointer to the payment list, which the fixture keeps owning. Tests
        // hold the page in a local variable, so it is destroyed before the list.
        auto page = std::make_unique<TFuncViewForm>(nullptr, Folder.Path(), Payments.get());
        page->SetFormName(QStringLiteral("TFuncViewForm"));
        page->AfterConstruction();
        page->OpenView();
        return page;
    }
    // The texts shown under a root (by its kind).
    static QStringList Shown(TFuncViewForm &page, TFuncRootKind kind, int column = 0)
    {
        // Reads through the model, so a row that the page hides is simply absent from the result.
        QAbstractItemModel *model = page.Tree->model();
        for (int root = 0; root < model->rowCount(); ++root) {
            const QModelIndex rootIndex = model->index(root, 0);
            if (page.Source().ItemOfIndex(rootIndex)->Kind() != kind)
                continue;
            QStringList texts;
            for (int row = 0; row < model->rowCount(rootIndex); ++row)
                texts << model->index(row, column, rootIndex).data().toString();
            return texts;
        }
        // A missing root gives the same empty list as a root without rows.
        return {};
    }
    FuncFolder Folder;
    std::unique_ptr<TPaymentList> Payments;
};

TEST_F(FuncPage, LoadsTheThreeRootsWithEnablingBySelection)
{
    auto page = MakePage();
    EXPECT_TRUE(page->LoadError().isEmpty());
    EXPECT_EQ(Shown(*page, frkInternal), (QStringList{"Open drawer", "Subtotal"}));
    EXPECT_EQ(Shown(*page, frkExternal), QStringList{"Backup"});
    EXPECT_EQ(Shown(*page, frkPayment), QStringList{"Cash"});   // deleted method and deleted look hidden

    struct Case { int number; bool add, change, erase; };
    // The numbers encode the kind: a negated kind selects the root itself, internal functions use
    // their plain number, external ones add 1000 and payments add 2000. So 1003 is external
    // function 3, "Backup", and 2001 is payment 1, "Cash". Adding is possible on the external root
    // and on a function below it, but not under the other two kinds.
    const Case cases[] = {{-frkExternal, true, false, false}, {-frkInternal, false, false, false},
                          {1003, true, true, true}, {2, false, true, true}, {2001, false, true, true}};
    for (const Case &c : cases) {
        ASSERT_TRUE(page->SelectNumber(c.number)) << c.number;
        EXPECT_EQ(page->GetCommandEnable(CMD_ADD), c.add) << c.number;
        EXPECT_EQ(page->GetCommandEnable(CMD_CHANGE), c.change) << c.number;
        EXPECT_EQ(page->GetCommandEnable(CMD_ERASE), c.erase) << c.number;
    }
    // With no current row there is nothing to change, so the command must go off again.
    page->Tree->setCurrentIndex({});
    EXPECT_FALSE(page->GetCommandEnable(CMD_CHANGE));

    page->SetShowDeleted(true);
    // Only the deleted look comes back. "Card" stays hidden because the payment method itself is
    // deleted.
    EXPECT_EQ(Shown(*page, frkPayment), (QStringList{"Cash", "Voucher"}));
    EXPECT_FALSE(page->DelConfirmation());
}

TEST_F(FuncPage, AccentedDescriptionRemovedOnScreenAndKeptInTable)
{
    auto page = MakePage();
    // Column 2 holds the description. The accented letter is dropped, which leaves two spaces in a
    // row, the line break becomes <br>, and the brackets are escaped so that they show as text.
    EXPECT_EQ(Shown(*page, frkInternal, 2)[1], QStringLiteral("<html>Somme  payer<br>&lt;total&gt;"));
    // Newly opened tables show what is stored, not what the page holds in memory.
    TFuncTables tables(Folder.Path());
    tables.Open();
    EXPECT_EQ(tables.InternalFunction(2)->Description, QStringLiteral("Somme \u00e0 payer\r\n<total>"));
}

TEST_F(FuncPage, ErasedInternalFunctionComesBackWhenItsLookIsChanged)
{
    YesToAll yes;
    auto page = MakePage();
    ASSERT_TRUE(page->SelectNumber(2));
    page->ExecuteCommand(CMD_ERASE);
    ASSERT_EQ(yes.Boxes.size(), 1);
    // Erasing an internal function only marks its look as deleted. The function stays, which is
    // why the row can be listed again below.
    EXPECT_TRUE(Folder.StoredLook(2)->Deleted());
    EXPECT_EQ(Shown(*page, frkInternal), QStringList{"Open drawer"});

    page->SetShowDeleted(true);
    ASSERT_TRUE(page->SelectNumber(2));
    EXPECT_TRUE(page->SelectedItem()->Deleted);
    EXPECT_TRUE(page->Tree->currentIndex().data(Qt::FontRole).value<QFont>().strikeOut());
    AnswerFuncDialog<TFuncEditor>([](TFuncEditor &dialog) {
        // For an internal function this field carries the function's name, not the long
        // description from the table.
        EXPECT_EQ(dialog.Description(), QStringLiteral("Subtotal"));
        EXPECT_EQ(dialog.FColor(), QStringLiteral("00000000"));   // "0" for the deleted mark
        dialog.SetTitle(QStringLiteral("Sub\r\ntotal"));
        PressOk(dialog);
    });
    page->ExecuteCommand(CMD_CHANGE);
    const auto look = Folder.StoredLook(2);
    ASSERT_TRUE(look);
    // Storing the look again clears the deleted mark.
    EXPECT_FALSE(look->Deleted());
    EXPECT_EQ(look->Title, QStringLiteral("Sub\r\ntotal"));
    EXPECT_FALSE(page->SelectedItem()->Deleted);
    EXPECT_EQ(page->SelectedItem()->Name(), QStringLiteral("Subtotal"));
    // The table keeps the line break, while the tree's caption joins the two lines with a space.
    EXPECT_EQ(page->SelectedItem()->Caption, QStringLiteral("Sub total"));
    page->SetShowDeleted(false);
    EXPECT_EQ(Shown(*page, frkInternal), (QStringList{"Open drawer", "Subtotal"}));
}

TEST_F(FuncPage, FirstExternalFunctionInAnEmptyTableIsNumber1001)
{
    TTable table;
    Folder.Open(table, QStringLiteral("ExtFunc.dbf"));
    // "Backup" is the only external row, so deleting it empties the table.
    table.First();
    table.Delete();
    table.Close();
    auto page = MakePage();
    ASSERT_TRUE(page->SelectNumber(-frkExternal));
    AnswerFuncDialog<TExtFuncEditor>([](TExtFuncEditor &dialog) {
        PressOk(dialog);   // no name: stays open
        EXPECT_TRUE(dialog.isVisible());
        dialog.SetFuncName(QStringLiteral("Stock export"));
        dialog.SetModule(QStringLiteral("stockexport.so"));
        dialog.SetTitle(QStringLiteral("Stock"));
        PressOk(dialog);
    });
    page->ExecuteCommand(CMD_ADD);
    // With no ids to follow, the first is 1, and the page shows it as 1000 + 1.
    EXPECT_EQ(Folder.ExternalIds(), QList<int>{1});
    ASSERT_TRUE(page->SelectedItem());
    EXPECT_EQ(page->SelectedItem()->Number(), 1001);
    EXPECT_EQ(Folder.StoredLook(1001)->Title, QStringLiteral("Stock"));
}

TEST_F(FuncPage, NewExternalFunctionFollowsTheHighestIdAndCanBeChangedAndErased)
{
    Folder.AddExternal(9, QStringLiteral("Nine"));
    Folder.AddExternal(4, QStringLiteral("Four"));
    YesToAll yes;
    auto page = MakePage();
    ASSERT_TRUE(page->SelectNumber(1003));
    AnswerFuncDialog<TExtFuncEditor>([](TExtFuncEditor &dialog) {
        dialog.SetFuncName(QStringLiteral("Label print"));
        dialog.SetModule(QStringLiteral("labels.so"));
        dialog.SetTitle(QStringLiteral("Labels"));
        dialog.SetDescription(QStringLiteral("Prints \u00e9tiquettes"));
        PressOk(dialog);
    });
    page->ExecuteCommand(CMD_ADD);
    // The new id is the highest plus one, 9 + 1 = 10, and not the last row's 4 plus one. The list
    // is in table order, so 10 comes at the end.
    EXPECT_EQ(Folder.ExternalIds(), (QList<int>{3, 9, 4, 10}));
    EXPECT_EQ(page->SelectedItem()->Number(), 1010);

    // The added function is already selected, so the change and the erase below act on it without
    // another SelectNumber.
    AnswerFuncDialog<TExtFuncEditor>([](TExtFuncEditor &dialog) {
        EXPECT_EQ(dialog.FuncName(), QStringLiteral("Label print"));
        EXPECT_EQ(dialog.Description(), QStringLiteral("Prints \u00e9tiquettes"));
        dialog.SetFuncName(QStringLiteral("Labels A4"));
        PressOk(dialog);
    });
    page->ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(page->SelectedItem()->Name(), QStringLiteral("Labels A4"));
    TFuncTables tables(Folder.Path());
    tables.Open();
    EXPECT_EQ(tables.ExternalFunction(10)->Name, QStringLiteral("Labels A4"));

    page->ExecuteCommand(CMD_ERASE);
    // Unlike an internal function, an external one loses its row as well as its look.
    EXPECT_EQ(Folder.ExternalIds(), (QList<int>{3, 9, 4}));
    EXPECT_FALSE(Folder.StoredLook(1010));
    EXPECT_FALSE(page->SelectNumber(1010));
}

// A peer's tables with narrower texts: the boxes take their widths, a module chosen longer than
// its field is refused rather than cut, and a caption shown from the function's name that the
// look table can not hold is refused at OK: the dialog stays open with it, nothing is written,
// and a shorter caption is then stored.
TEST_F(FuncPage, TextsHoldNoMoreThanANarrowerTable)
{
    Folder.NarrowTexts();
    Folder.AddExternal(3, QStringLiteral("Backup"));
    TFuncTables tables(Folder.Path());
    tables.Open();
    TExtFuncEditor ext(nullptr, Folder.Path());
    ext.FitToTables(tables);
    EXPECT_EQ(std::tuple(ext.NameEdit->maxLength(), ext.ModuleEdit->maxLength(), ext.ParamsEdit->maxLength()), std::tuple(10, 12, 6));
    ext.SetModule(QStringLiteral("run.so"));
    // Stands in for the file chooser. Even the bare file name has 17 characters, against the 12
    // that fit, so the earlier "run.so" must survive.
    ext.AskModule = [](const QString &) { return QStringLiteral("/opt/tills/plugins/nightly-backup.so"); };
    ext.ChooseModule();
    EXPECT_EQ(ext.Module(), QStringLiteral("run.so"));
    EXPECT_TRUE(RefusalText(&ext).startsWith(QStringLiteral("C_PATH holds at most 12 characters"))) << RefusalText(&ext).toStdString();

    auto page = MakePage();
    ASSERT_TRUE(page->SelectNumber(1));   // "Open drawer", without a look yet
    // A final count of 1 shows that both presses of OK went to the same dialog.
    int shown = 0;
    AnswerFuncDialog<TFuncEditor>([this](TFuncEditor &dialog) {
        // Without a look the caption starts as the function's name. Its 11 characters exceed the 8
        // allowed, while "Drawer" with 6 fits.
        EXPECT_EQ(dialog.Title(), QStringLiteral("Open drawer"));
        PressOk(dialog);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(RefusalText(&dialog).contains(QStringLiteral("TITLE holds at most 8 characters"))) << RefusalText(&dialog).toStdString();
        EXPECT_EQ(dialog.Title(), QStringLiteral("Open drawer"));
        EXPECT_FALSE(Folder.StoredLook(1));
        dialog.SetTitle(QStringLiteral("Drawer"));
        PressOk(dialog);
    }, &shown);
    page->ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(Folder.StoredLook(1));
    EXPECT_EQ(Folder.StoredLook(1)->Title, QStringLiteral("Drawer"));
}

TEST_F(FuncPage, ChangeFollowsTheCommandRightOnEveryPath)
{
    auto page = MakePage();
    page->DisableCommands(CommandBit(CMD_CHANGE));
    ASSERT_TRUE(page->SelectNumber(1003));
    int shown = 0;
    // Any dialog that opened would be closed here and counted.
    QTimer::singleShot(0, [&shown] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            ++shown;
            dialog->reject();
        }
    });
    // The action, the double click and the direct command are three separate ways to the editor,
    // and the missing right must stop each of them.
    page->EditAction->trigger();
    emit page->Tree->doubleClicked(page->Tree->currentIndex());
    page->ExecuteCommand(CMD_CHANGE);
    // If no dialog opened, the timer is still pending. It has to fire here, while `shown` exists.
    QApplication::processEvents();
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(page->CommandEnable(CMD_CHANGE));
}

TEST_F(FuncPage, DamagedLookTableLeavesTheErrorAndNoCommands)
{
    QFile file(Folder.Path() + QStringLiteral("/FUNCIMG.DBF"));
    // Truncating replaces the whole look table with plain text, so it no longer has a table header
    // to read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is not a table");
    file.close();
    TestSupport::LogCapture log;
    auto page = MakePage();
    EXPECT_TRUE(page->LoadError().contains(QStringLiteral("FUNCIMG.DBF"))) << page->LoadError().toStdString();
    // isVisibleTo asks whether the label would show along with its page, so the check does not
    // depend on the page being on screen.
    EXPECT_TRUE(page->ErrorLabel->isVisibleTo(page.get()));
    EXPECT_EQ(page->Tree->model()->rowCount(), 0);
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE})
        EXPECT_FALSE(page->GetCommandEnable(command)) << command;
}

TEST_F(FuncPage, UnreadablePictureShowsNoneAndStaysStored)
{
    // The explicit length is needed because the data contains zero bytes, at which a plain string
    // conversion would stop: 2 + 4 + 20 = 26.
    const QByteArray damaged("BM\x10\x00\x00\x00 broken bitmap bytes", 26);
    Folder.AddLook(1, QStringLiteral("Drawer"), QStringLiteral("00000000"), damaged);
    TestSupport::LogCapture log;
    auto page = MakePage();
    ASSERT_TRUE(page->SelectNumber(1));
    EXPECT_TRUE(page->SelectedItem()->Icon.isNull());
    EXPECT_TRUE(log.Lines().join('\n').contains(QStringLiteral("function 1")));
    // Loading must not rewrite or clear a picture it fails to read.
    EXPECT_EQ(Folder.StoredLook(1)->Image, damaged);
}

TEST(FuncDialogs, PreviewFollowsEveryChange)
{
    FuncFolder folder;
    TFuncEditor pos(nullptr, folder.Path());
    pos.SetTitle(QStringLiteral("Two\r\nlines"));
    // The colour texts are hexadecimal with blue before green before red, so 0000FF00 is green and
    // 000000FF is red.
    pos.SetBColor(QStringLiteral("0000FF00"));
    pos.SetFColor(QStringLiteral("000000FF"));
    pos.SetBitmap(FuncSamplePicture(20, 20));
    EXPECT_EQ(pos.Preview->Title(), (QStringList{"Two", "lines"}));
    EXPECT_EQ(pos.Preview->BkColor(), QColor(0, 255, 0));
    EXPECT_EQ(pos.Preview->Color(), QColor(255, 0, 0));
    EXPECT_EQ(pos.Preview->Bitmap().size(), QSize(20, 20));
    EXPECT_EQ(pos.Title(), QStringLiteral("Two\r\nlines"));
    EXPECT_EQ(pos.BColor(), QStringLiteral("0000FF00"));
    // Goes through the edit box rather than the setter, as typing would.
    pos.TitleEdit->setPlainText(QStringLiteral("Typed"));
    EXPECT_EQ(pos.Preview->Title(), QStringList{"Typed"});
    pos.TitleEdit->clear();
    pos.TryAccept();   // an empty caption keeps the dialog
    // A dialog's result starts at 0 and becomes 1 on acceptance, so 0 means that it was not
    // accepted.
    EXPECT_EQ(pos.result(), 0);

    TExtFuncEditor ext(nullptr, folder.Path());
    ext.SetTitle(QStringLiteral("Run"));
    ext.SetBitmap(FuncSamplePicture(12, 12));
    EXPECT_EQ(ext.Picture->ImageID(), 0);   // the empty entry: no library picture behind it
    EXPECT_EQ(ext.Preview->Title(), QStringList{"Run"});
    EXPECT_EQ(ext.Preview->Bitmap().size(), QSize(12, 12));
    ext.BackgroundBox->SetColor(QColor(1, 2, 3));
    EXPECT_EQ(ext.Preview->BkColor(), QColor(1, 2, 3));
    // A null picture must clear the preview too, not leave the previous one standing.
    ext.SetBitmap(QImage());
    EXPECT_TRUE(ext.Bitmap().isNull());
    EXPECT_TRUE(ext.Preview->Bitmap().isNull());
}
