/*
 * Drives the key image page on a library folder and checks what it shows and what it stores. The
 * fixture fills the folder with three groups and five pictures, hooks the message boxes, installs
 * the user data and opens the page. The tests then call the page's own methods and compare cards,
 * item lists and messages with rows read through separate tables. An editor opens modally inside
 * such a call, so its answer is queued beforehand. Rows added to the folder later become cards
 * only when the page is opened again. The closing tests cover packing, including a child process
 * that holds the table.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/TallricPages.h"
#include "foundation/logging.h"
#include "keyboards/ImgPicker.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/KeyboardsModule.h"
#include "keyboards/dmData.h"
#include "keyboards/frameKBGroupTree.h"
#include "keyboards/frmEditBitmap.h"
#include "keyboards/frmEditGroup.h"
#include "keyboards/frmMainForm.h"
#include "keyboards/tests/KeyImageFixture.h"
#include "platform/db/Session.h"
#include "platform/ui/DamageNote.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <iostream>
#include <map>
#include <string>

// Child: another copy of this program, holding KEYIMAGE.DBF of folder args[0] open until told to
// let go (a till behind a share takes no lock this program can see; the pack asks instead).
TALLRIC_TEST_HELPER(HoldKeyImageTableOpen)
{
    TTable table;
    table.SetDatabaseName(args[0]);
    table.SetTableName(QStringLiteral("KEYIMAGE.DBF"));
    table.Open();
    // The flush matters: the parent waits for this word on a pipe, where unflushed output would
    // stay in the buffer while both sides wait.
    std::cout << "open" << std::endl;
    std::string line;
    // Blocks until the parent sends a line. A closed pipe ends the wait too, so the child does not
    // outlive a parent that died.
    std::getline(std::cin, line);
    return 0;
}

namespace {

// Runs `answer` on the editor of type T as soon as it shows modally.
template <class T>
void AnswerEditor(std::function<void(T &)> answer)
{
    // A zero timer fires only once an event loop runs, here the editor's own modal loop. So
    // AnswerEditor is called before the page method that opens the editor, never after it. The
    // lambda owns `answer`, since this function has returned by then.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        // The cast also checks the kind of editor: a modal widget of another type, or none, gives
        // null and fails the test. The ASSERT returns from this lambda only, not from the test.
        auto *editor = dynamic_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        answer(*editor);
    });
}

// Goes through the real button and not accept(), so that the editor's own checks run, such as the
// refusal of an empty group name.
void ClickOk(TFormBase &editor)
{
    editor.Buttons->button(QDialogButtonBox::Ok)->click();
}

// Keeps every logged text in order of arrival. The logger is given the address of a local object,
// so a test has to unregister it before leaving its scope.
class LogLines final : public ILogListener {
public:
    void OnLog(const QString &text, TLogType) override { Lines << text; }
    QStringList Lines;
};

// WriteBlob chooses the stored form from the picture. The check makes sure the size asked for
// really gives JPEG, as otherwise a test about untouched JPEG bytes would run on a bitmap without
// anyone noticing.
QByteArray JpegBlob(int width, int height)
{
    const QByteArray blob = KeyImageFormat::WriteBlob(SamplePicture(width, height));
    EXPECT_EQ(KeyImageFormat::FormOf(blob), KeyImageFormat::TBlobForm::Jpeg);
    return blob;
}

} // namespace

// Groups Drinks (1) > Hot (2), Food (3); pictures in record order: Espresso (1, Hot), Cola (2,
// Drinks), Cake (3, Food), Water (4, none), Soup (5, Food).
class KeyImagePage : public ::testing::Test {
protected:
    // The order counts: rows, hook and user data must be in place before OpenPage, because the
    // page reads the rows and decides on its pack command while it opens.
    void SetUp() override
    {
        // The last argument is the parent group, with 0 for a group directly under the root.
        Folder.AddGroupRow(1, QStringLiteral("Drinks"), 0);
        Folder.AddGroupRow(2, QStringLiteral("Hot"), 1);
        Folder.AddGroupRow(3, QStringLiteral("Food"), 0);
        const QByteArray small = KeyImageFormat::WriteBlob(SamplePicture(32, 32));
        // Arguments are Id, name, group and image. Tests address cards by record, counted from 0,
        // and rows by Id, so with these rows the Id is the record plus one: Cake is record 2 and
        // Id 3.
        Folder.AddPictureRow(1, QStringLiteral("Espresso"), 2, small);
        Folder.AddPictureRow(2, QStringLiteral("Cola"), 1, small);
        Folder.AddPictureRow(3, QStringLiteral("Cake"), 3, small);
        Folder.AddPictureRow(4, QStringLiteral("Water"), 0, small);
        Folder.AddPictureRow(5, QStringLiteral("Soup"), 3, small);
        // Stands in for the user. Each box is noted before it is answered, so a test can count the
        // boxes and read them in the order they came up.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int buttons) {
            Boxes << text;
            BoxButtons << buttons;
            if (kind == MessageBoxes::bkConfirm)
                return ConfirmAnswer;
            // Warnings are answered Yes. Other kinds get back the buttons they offered, which for
            // a box with a single button is that button.
            return kind == MessageBoxes::bkWarning ? MessageBoxes::YesButton : buttons;
        });
        // Batch rights and user 0 together make the supervisor, for whom the page offers Pack
        // table.
        Data.GrantBatchRights();
        Data.CurrentUserID = 0;
        SetDravikData(&Data);
        OpenPage();
    }
    void TearDown() override
    {
        // The page goes first, while the data and the hook it may use still exist. Both refer to
        // this fixture and are taken out afterwards, so that no later test reaches into a
        // destroyed object.
        Page.reset();
        SetDravikData(nullptr);
        MessageBoxes::SetHook(nullptr);
    }
    void OpenPage()
    {
        // Without this the new page would be built before the assignment destroys the old one, and
        // two pages would have the same folder open at once.
        Page.reset();
        Page = std::make_unique<TKeyImageForm>(nullptr, Folder.Path());
        Page->resize(900, 600);
        Page->OpenView();
    }
    // The single top node, which stands for no group: pictures dropped on it get group 0. Its
    // children are the top groups, Drinks in row 0 and Food in row 1.
    QModelIndex Root() const { return Page->FrameGroups->cxTreeListGroup->model()->index(0, 0); }
    static QModelIndex Child(const QModelIndex &node, int row) { return node.model()->index(row, 0, node); }
    // Replaces the selection. The numbers are records of CardModel, and each is mapped through
    // CardFilter because the view works on the filtered rows.
    void SelectCards(std::initializer_list<int> records)
    {
        Page->cxImageCardView->clearSelection();
        for (int record : records)
            Page->cxImageCardView->selectionModel()->select(Page->CardFilter->mapFromSource(Page->CardModel->index(record)),
                                                             QItemSelectionModel::Select);
    }
    // A drag of the selected cards dropped on a tree node, as the tree sees it.
    void DragSelectedOnto(const QModelIndex &node)
    {
        QTreeView *tree = Page->FrameGroups->cxTreeListGroup;
        Page->show();
        // The drop is aimed by position, so the node has to lie inside the viewport. A point
        // outside it would hit no node.
        tree->scrollTo(node);
        const QPointF at = tree->visualRect(node).center();
        // Stays empty on purpose: what is being dragged is remembered by the page from StartDrag
        // on, and the tree does not take it from the mime data.
        QMimeData mime;
        Page->StartDrag();
        // Enter, move and drop go to the viewport, where Qt delivers them for an item view, and in
        // the order of a real drag.
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        Page->EndDrag();
    }
    // Opens a table of its own, so the answer is what was written to the file and not what the
    // page holds in memory.
    int StoredGroup(int pictureId) const
    {
        TTable table;
        Folder.Open(table, QStringLiteral("KEYIMAGE.DBF"));
        EXPECT_TRUE(table.Locate(QStringLiteral("ID"), {pictureId}));
        return table.FieldByName(QStringLiteral("GROUPID")).AsInteger();
    }
    // Gives the raw stored bytes. Comparing them shows even a picture that was encoded again
    // without looking any different.
    QByteArray StoredImage(int pictureId) const
    {
        TTable table;
        Folder.Open(table, QStringLiteral("KEYIMAGE.DBF"));
        EXPECT_TRUE(table.Locate(QStringLiteral("ID"), {pictureId}));
        return table.FieldByName(QStringLiteral("IMAGE")).AsBytes();
    }
    // Follows the order of CardModel and includes cards that the filter hides.
    QList<int> CardIds() const
    {
        QList<int> ids;
        for (int record = 0; record < Page->CardModel->rowCount(); ++record)
            ids << Page->CardModel->Record(record).PictureId;
        return ids;
    }

    // Declared before the page, so the folder is destroyed after it.
    KeyImageFolder Folder;
    TDravikData Data;
    // Runs in step with BoxButtons, entry for entry, until a test clears Boxes alone. After that
    // the two must not be indexed together.
    QStringList Boxes;
    QList<int> BoxButtons;
    // Read at the moment a question is asked, so a test may change it between two calls.
    int ConfirmAnswer = MessageBoxes::YesButton;
    std::unique_ptr<TKeyImageForm> Page;
};

TEST_F(KeyImagePage, IsPage31WithItsCommandsAndMenus)
{
    // Page 31 is looked up in the class registry, which this call fills, so it has to come first.
    RegisterKeyboardsModule();
    const auto pageClass = TallricForms::PageClass(31);
    ASSERT_TRUE(pageClass);
    EXPECT_FALSE(pageClass->Placeholder);
    EXPECT_EQ(pageClass->ClassName, QStringLiteral("TKeyImageForm"));
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_SEEK})
        EXPECT_TRUE(Page->CommandEnable(command)) << command;
    for (int command : {CMD_FIRST, CMD_PREVIEW, CMD_PRINT})
        EXPECT_FALSE(Page->CommandEnable(command)) << command;
    // Turns a separator into "-", so that one comparison covers the texts, their order and the
    // grouping.
    auto texts = [](QMenu *menu) {
        QStringList list;
        for (QAction *action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    };
    EXPECT_EQ(texts(Page->AddMenu), (QStringList{"Add new picture", "-", "Add new group"}));
    EXPECT_EQ(texts(Page->EraseMenu), (QStringList{"Erase selected images", "-", "Erase selected group"}));
    EXPECT_EQ(texts(Page->ChangeMenu), (QStringList{"Change picture", "-", "Change group", "Pack table"}));
    EXPECT_TRUE(Page->MayChange());
    EXPECT_TRUE(Page->cxImageCardView->dragEnabled());
}

TEST_F(KeyImagePage, PackTableOnlyForTheSupervisor)
{
    struct Case { int user; bool rights; bool installed; bool offered; };
    // The first row meets all conditions, and each of the others breaks one: another user, no
    // batch rights, no data installed. Only the first may see the command.
    const Case cases[] = {{0, true, true, true}, {7, true, true, false}, {0, false, true, false}, {0, true, false, false}};
    for (const Case &c : cases) {
        TDravikData data;
        if (c.rights)
            data.GrantBatchRights();
        data.CurrentUserID = c.user;
        SetDravikData(c.installed ? &data : nullptr);
        // The page is built anew in every round because the command's visibility is settled on
        // opening.
        OpenPage();
        EXPECT_EQ(Page->ActionPackTable->isVisible(), c.offered) << c.user << c.rights << c.installed;
        // `data` ends with this round, so the page that was opened on it has to go before it.
        Page.reset();
    }
}

TEST_F(KeyImagePage, AddingAPictureWithTheRootFocusedOrCancelling)
{
    // Cancel comes first and OK second. One new row with Id 6 at the end therefore shows that the
    // cancelled editor neither stored a row nor used up an Id.
    for (const bool ok : {false, true}) {
        Page->FrameGroups->cxTreeListGroup->setCurrentIndex(Root());
        AnswerEditor<TFormEditBitmap>([ok](TFormEditBitmap &editor) {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Picture editor"));
            EXPECT_TRUE(editor.EditGroup->text().isEmpty());
            editor.EditName->setText(QStringLiteral("Tea"));
            // setText does not emit textEdited, which Qt sends only for typing. The editor takes
            // the name from that signal, so the test emits it by hand.
            editor.EditName->textEdited(QStringLiteral("Tea"));
            editor.Picture().LoadPictureFromSource(SamplePicture(40, 40));
            if (ok)
                ClickOk(editor);
            else
                editor.reject();
        });
        Page->AddNewPicture();
    }
    EXPECT_EQ(Folder.Ids(QStringLiteral("KEYIMAGE.DBF")), (QList<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(CardIds(), (QList<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(StoredGroup(6), 0);
    EXPECT_EQ(KeyImageFormat::ReadBlob(StoredImage(6)).size(), QSize(40, 40));
    EXPECT_EQ(Page->GetFocusedImageItem()->Name, QStringLiteral("Tea"));

    // A group chosen in the page is the new picture's group; the editor's tree can change it.
    Page->FrameGroups->SelectGroup(3);
    AnswerEditor<TFormEditBitmap>([](TFormEditBitmap &editor) {
        EXPECT_EQ(editor.EditGroup->text(), QStringLiteral("Food"));
        // Here the editor's own tree is used, not the page's. The choice in the page only sets the
        // group the editor starts with.
        editor.FrameGroups->SelectGroup(2);
        EXPECT_EQ(editor.EditGroup->text(), QStringLiteral("Hot"));
        ClickOk(editor);
    });
    // This editor got neither a name nor a picture, and OK still stores the row as Id 7.
    Page->AddNewPicture();
    EXPECT_EQ(StoredGroup(7), 2);
}

TEST_F(KeyImagePage, ChangingAPictureRewritesItsCard)
{
    // Record 2 is Cake, whose row has Id 3. The card is looked up again under the same record
    // below, since a change must not move it.
    Page->FocusRecord(2);
    AnswerEditor<TFormEditBitmap>([](TFormEditBitmap &editor) {
        EXPECT_EQ(editor.EditName->text(), QStringLiteral("Cake"));
        EXPECT_EQ(editor.EditGroup->text(), QStringLiteral("Food"));
        editor.EditName->textEdited(QStringLiteral("Cheesecake"));
        editor.CheckTransparent->setChecked(true);
        ClickOk(editor);
    });
    Page->ChangePicture();
    EXPECT_EQ(Page->CardModel->Record(2).Name, QStringLiteral("Cheesecake"));
    TTable table;
    Folder.Open(table, QStringLiteral("KEYIMAGE.DBF"));
    ASSERT_TRUE(table.Locate(QStringLiteral("ID"), {3}));
    EXPECT_EQ(table.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Cheesecake"));
    EXPECT_TRUE(table.FieldByName(QStringLiteral("TRNSPRNT")).AsBoolean());
}

TEST_F(KeyImagePage, ErasingThreeSelectedCards)
{
    Page->EraseSelectedImages();   // nothing selected: no question
    EXPECT_TRUE(Boxes.isEmpty());
    // These records are the rows with Id 1, 3 and 5, so Cola (2) and Water (4) remain.
    SelectCards({0, 2, 4});
    Page->EraseSelectedImages();
    EXPECT_EQ(Boxes, (QStringList{"Do you really want to delete selected images?"}));
    EXPECT_EQ(CardIds(), (QList<int>{2, 4}));
    EXPECT_EQ(Folder.Ids(QStringLiteral("KEYIMAGE.DBF")), (QList<int>{2, 4}));
    // The page keeps a third copy of the pictures besides cards and table, its item list, and all
    // three must shrink together.
    EXPECT_EQ(Page->PluginData().ImageItemList().Count(), 2);
}

// Erasing several pictures and dropping several on a group are each one change: a kill at any
// write leaves the library as it was or wholly changed; a picture held by another program
// refuses the whole, writing nothing, and the cards stay.
TEST_F(KeyImagePage, ErasingAndMovingSeveralPicturesIsWhole)
{
    // Wraps a step so that it opens its own page on whatever folder the harness passes in. It uses
    // the fixture's Page because SelectCards and DragSelectedOnto act on that member, and closes
    // it again so that no files stay open between runs.
    const auto onPage = [this](const std::function<void()> &work) {
        return [this, work](const QString &folder) {
            Page = std::make_unique<TKeyImageForm>(nullptr, folder);
            Page->resize(900, 600);
            Page->OpenView();
            work();
            Page.reset();
        };
    };
    // The fixture's page lets go of the folder before the harness works from it.
    Page.reset();
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Folder.Path(), work.path(),
        {{QStringLiteral("erased"), onPage([this] {
              SelectCards({0, 2, 4});
              Page->EraseSelectedImages();
          })},
         {QStringLiteral("moved"), onPage([this] {
              // Cola (Drinks) and Water (no group) both come from outside Food, so both rows have
              // to change.
              SelectCards({1, 3});
              DragSelectedOnto(Child(Root(), 1));   // Food
          })}},
        {QStringLiteral("KEYIMAGE.DBF")});
    EXPECT_EQ(finished.value(QStringLiteral("erased")).value(QStringLiteral("KEYIMAGE.DBF")).size(), 2);
    // Needed beside the old-or-new check: a drop that did nothing would leave the old state at
    // every kill and pass.
    EXPECT_NE(finished.value(QStringLiteral("moved")).value(QStringLiteral("KEYIMAGE.DBF")),
              KillHarness::ReadTables(Folder.Path()).value(QStringLiteral("KEYIMAGE.DBF")));
    OpenPage();
    Boxes.clear();

    // The held record is waited for twice below, and a short wait keeps the refusals quick.
    TSession::Default().SetLockWaitMs(50);
    TTable other;
    Folder.Open(other, QStringLiteral("KEYIMAGE.DBF"));
    ASSERT_TRUE(other.Locate(QStringLiteral("ID"), {3}));
    // Edit locks the row of Cake, Id 3. Both selections below contain it together with free rows.
    other.Edit();
    SelectCards({0, 2, 4});
    Page->EraseSelectedImages();
    // Cola is free and Cake is held. A move made picture by picture could already have set Cola's
    // group to 0, which is why its stored and shown group are checked for 1 at the end.
    SelectCards({1, 2});
    DragSelectedOnto(Root());
    other.Cancel();
    // The default session is shared with the tests that follow, so its lock wait may not stay
    // short.
    TSession::Default().SetLockWaitMs(5000);
    // The erase question, the refusal to erase and the refusal to move. A drop asks no question of
    // its own. The ASSERT protects the indexing below.
    ASSERT_EQ(Boxes.size(), 3);
    EXPECT_TRUE(Boxes[1].startsWith(QStringLiteral("Can not delete the selected images"))) << Boxes[1].toStdString();
    EXPECT_TRUE(Boxes[2].startsWith(QStringLiteral("Can not move the images"))) << Boxes[2].toStdString();
    EXPECT_EQ(CardIds(), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Folder.Ids(QStringLiteral("KEYIMAGE.DBF")), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(StoredGroup(2), 1);
    EXPECT_EQ(Page->CardModel->Record(1).GroupId, 1);
}

TEST_F(KeyImagePage, DroppingPicturesOnTheRootAndOnAGroup)
{
    SelectCards({0, 2});
    DragSelectedOnto(Root());
    // Both places have to agree, the stored row and the card, whose record is the Id less one.
    for (int id : {1, 3}) {
        EXPECT_EQ(StoredGroup(id), 0) << id;
        EXPECT_EQ(Page->CardModel->Record(id - 1).GroupId, 0);
    }
    EXPECT_EQ(StoredGroup(2), 1);

    // With the root focused all five cards are shown, which the filter check at the end relies on.
    Page->FrameGroups->cxTreeListGroup->setCurrentIndex(Root());
    SelectCards({1, 3});
    DragSelectedOnto(Child(Root(), 1));   // Food
    for (int id : {2, 4})
        EXPECT_EQ(StoredGroup(id), 3) << id;
    // The drop leaves its target group selected, although the cards are still those of the root.
    EXPECT_EQ(Page->FrameGroups->GetSelectedGroupId(), 3);
    EXPECT_EQ(Page->ShownPictureIds().size(), 5);   // the drag's focus changes left the filter alone
    EXPECT_EQ(Page->DraggedCount(), 0);
}

TEST_F(KeyImagePage, DragTextStopsAfterFortyNineCharacters)
{
    // Each name has 20 characters and the separator 2. Two names make 42, still within 49, so a
    // third is added and makes 64. That is past the limit, so the fourth name is replaced by the
    // dots.
    const QString names[] = {"Espresso with milk 1", "Espresso with milk 2", "Espresso with milk 3", "Espresso with milk 4"};
    for (int record = 0; record < 4; ++record)
        Page->GetImageItem(record)->Name = names[record];
    SelectCards({0, 1, 2, 3});
    Page->StartDrag();
    EXPECT_EQ(Page->DragText(), names[0] + ", " + names[1] + ", " + names[2] + "...");
    // Three names end at the same length, but nothing is left out, so no dots follow. The second
    // StartDrag replaces the text of the first.
    SelectCards({0, 1, 2});
    Page->StartDrag();
    EXPECT_EQ(Page->DragText(), names[0] + ", " + names[1] + ", " + names[2]);
    EXPECT_EQ(Page->DragText().size(), 64);
    Page->EndDrag();
}

TEST_F(KeyImagePage, GroupsAreAddedChangedAndNeedAName)
{
    // The selected group becomes the parent of the group added next.
    Page->FrameGroups->SelectGroup(1);
    AnswerEditor<TFormEditGroup>([this](TFormEditGroup &editor) {
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Edit group"));
        // The refused OK leaves the editor open and control returns here, so the same answer can
        // type a name and click again.
        ClickOk(editor);   // no name
        EXPECT_EQ(Boxes, (QStringList{"Group name can not be empty."}));
        EXPECT_TRUE(editor.isVisible());
        editor.EditName->textEdited(QStringLiteral("Cold"));
        editor.EditDescription->setPlainText(QStringLiteral("Soft drinks"));
        ClickOk(editor);
    });
    Page->AddNewGroup();
    EXPECT_EQ(Folder.Ids(QStringLiteral("ImageGroup.DBF")), (QList<int>{1, 2, 3, 4}));
    // This pointer is used again after ChangeGroup, so an edit has to keep the item object in
    // place.
    const TDbImageGroupItem *cold = Page->PluginData().ImageGroupItemList().GroupById(4);
    ASSERT_NE(cold, nullptr);
    EXPECT_EQ(cold->ParentId, 1);
    // The new group is selected, so the ChangeGroup calls below act on it without choosing it
    // first.
    EXPECT_EQ(Page->FrameGroups->GetSelectedGroupId(), 4);
    EXPECT_EQ(Page->FrameGroups->cxTreeListGroup->currentIndex().parent(), Child(Root(), 0));

    AnswerEditor<TFormEditGroup>([](TFormEditGroup &editor) {
        EXPECT_EQ(editor.EditName->text(), QStringLiteral("Cold"));
        // Typing has to stay in the editor until OK. If it went straight to the item, Cancel would
        // leave an empty name behind.
        editor.EditName->textEdited(QString());
        editor.reject();
    });
    Page->ChangeGroup();
    EXPECT_EQ(cold->Name, QStringLiteral("Cold"));   // Cancel changes nothing
    AnswerEditor<TFormEditGroup>([](TFormEditGroup &editor) {
        editor.EditName->textEdited(QStringLiteral("Cold drinks"));
        ClickOk(editor);
    });
    Page->ChangeGroup();
    EXPECT_EQ(Page->FrameGroups->cxTreeListGroup->currentIndex().data().toString(), QStringLiteral("Cold drinks"));
    TTable groups;
    Folder.Open(groups, QStringLiteral("ImageGroup.DBF"));
    ASSERT_TRUE(groups.Locate(QStringLiteral("ID"), {4}));
    EXPECT_EQ(groups.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Cold drinks"));
    // The description was typed when the group was added. The later rename has to carry it along.
    EXPECT_EQ(groups.FieldByName(QStringLiteral("DESCRIPT")).AsString(), QStringLiteral("Soft drinks"));
}

TEST_F(KeyImagePage, UndecodablePictureLeavesTheEditorEmptyAndTheRowUnchanged)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Begins like a PNG file but holds no picture, so the file opens and only the decoding fails.
    file.write("\x89PNG\r\n\x1a\n not a picture");
    file.close();
    LogLines log;
    Logger()->RegisterListener(&log);
    const QByteArray stored = StoredImage(4);
    Page->FocusRecord(3);
    AnswerEditor<TFormEditBitmap>([&](TFormEditBitmap &editor) {
        // The editor must start with a picture, as otherwise the null checks below would prove
        // nothing.
        ASSERT_FALSE(editor.Picture().Picture.isNull());
        editor.LoadPictureFile(broken);
        EXPECT_TRUE(editor.Picture().Picture.isNull());
        EXPECT_TRUE(editor.Image->Picture().isNull());
        EXPECT_EQ(editor.EditName->text(), QStringLiteral("Water"));

        // Puts a good picture back, so that the failed paste is seen to clear it by itself.
        editor.Picture().LoadPictureFromSource(SamplePicture(8, 8));
        // Not deleted here, because the clipboard takes ownership of the mime data.
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), QByteArray("garbage"));
        QApplication::clipboard()->setMimeData(mime);
        editor.PastePicture();
        EXPECT_TRUE(editor.Picture().Picture.isNull());
        editor.reject();
    });
    Page->ChangePicture();
    Logger()->UnregisterListener(&log);
    EXPECT_EQ(StoredImage(4), stored);
    // Cancel drops the emptied picture: the item in memory keeps its image just as the row keeps
    // its bytes.
    EXPECT_FALSE(Page->GetImageItem(3)->Picture.isNull());
    // One line each for the file and the clipboard. The first has to name the path, so the user
    // can tell which file failed.
    ASSERT_EQ(log.Lines.filter(broken).size(), 1);
    EXPECT_EQ(log.Lines.filter(QStringLiteral("clipboard")).size(), 1);
}

// The library's files, by name.
static std::map<QString, QByteArray> FolderFiles(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        // A file that cannot be opened counts as empty. Comparing two such maps also shows files
        // that were added or removed, not only changed bytes.
        files[info.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return files;
}

// OK in an editor that changed nothing writes nothing (a JPEG picture is not encoded anew) and
// leaves the card or node as it was.
TEST_F(KeyImagePage, UntouchedEditorsWriteNothing)
{
    Folder.AddPictureRow(6, QStringLiteral("Baguette"), 3, JpegBlob(120, 40));
    // The page was opened before row 6 existed. Only a new one has it, as record 5.
    OpenPage();
    struct TCase {
        const char *Name;
        std::function<void()> Open;
    };
    const TCase cases[] = {
        {"picture editor, JPEG picture",
         [this] {
             Page->FocusRecord(5);
             AnswerEditor<TFormEditBitmap>([](TFormEditBitmap &editor) { ClickOk(editor); });
             Page->ChangePicture();
         }},
        {"picture editor, bitmap picture",
         [this] {
             Page->FocusRecord(0);
             AnswerEditor<TFormEditBitmap>([](TFormEditBitmap &editor) { ClickOk(editor); });
             Page->ChangePicture();
         }},
        {"group editor",
         [this] {
             Page->FrameGroups->SelectGroup(2);
             AnswerEditor<TFormEditGroup>([](TFormEditGroup &editor) { ClickOk(editor); });
             Page->ChangeGroup();
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Taken anew for every case, so a failure is blamed on the editor that caused it.
        const auto before = FolderFiles(Folder.Path());
        c.Open();
        EXPECT_EQ(FolderFiles(Folder.Path()), before);
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// A picture that does not read is named with its table and row above the cards (once, however
// often the cards are painted), in the log and in its editor; OK without a new picture keeps
// its bytes, and a new picture replaces them and the note.
TEST_F(KeyImagePage, DamagedPictureIsNamedAndKeptUntilReplaced)
{
    // Starts like a bitmap file and continues with bytes that form no picture, 62 bytes in all.
    const QByteArray damaged = QByteArray("BM") + QByteArray(60, '\x7f');
    Folder.AddPictureRow(6, QStringLiteral("Broken roll"), 3, damaged);
    LogLines log;
    // Registered before the page opens, so that a line logged during loading is caught too.
    Logger()->RegisterListener(&log);
    OpenPage();
    Page->show();
    // Painting several times would repeat the note or the log line if damage were reported per
    // paint. Both are counted below and must be 1.
    for (int paint = 0; paint < 3; ++paint) {
        Page->cxImageCardView->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    const QString row = QStringLiteral("KEYIMAGE.DBF, Id 6: damaged or too large picture");
    EXPECT_TRUE(Page->DamageNote->isVisible());
    EXPECT_TRUE(Page->DamageNote->text().contains(row)) << Page->DamageNote->text().toStdString();
    EXPECT_TRUE(Page->DamageNote->text().contains(QStringLiteral("\"Broken roll\"")));
    EXPECT_EQ(Page->DamageNote->text().count(row), 1);
    EXPECT_EQ(log.Lines.filter(row).size(), 1);

    Page->FocusRecord(5);
    AnswerEditor<TFormEditBitmap>([&](TFormEditBitmap &editor) {
        EXPECT_TRUE(editor.DamageNote->text().contains(row));
        // Only the name changes here. The row is written, but the unreadable bytes have to stay
        // exactly as they were and the note has to remain.
        editor.EditName->textEdited(QStringLiteral("Bread roll"));
        ClickOk(editor);
    });
    Page->ChangePicture();
    EXPECT_EQ(StoredImage(6), damaged);
    EXPECT_EQ(Page->CardModel->Record(5).Name, QStringLiteral("Bread roll"));
    EXPECT_TRUE(Page->DamageNote->isVisible());

    // Record 5 is still the focused card after the first change, so it is not focused again.
    AnswerEditor<TFormEditBitmap>([&](TFormEditBitmap &editor) {
        editor.Picture().LoadPictureFromSource(SamplePicture(16, 16));
        ClickOk(editor);
    });
    Page->ChangePicture();
    Logger()->UnregisterListener(&log);
    EXPECT_EQ(StoredImage(6), KeyImageFormat::BitmapFileBytes(SamplePicture(16, 16)));
    EXPECT_FALSE(Page->DamageNote->isVisible());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(KeyImagePage, PasteTakesTheClipboardPictureUnscaled)
{
    // The picture is larger than these limits on both sides, 90 by 70 against 50 by 50, and is
    // still stored at full size. The limits take effect when the table is packed, not when a
    // picture is pasted.
    Page->PluginData().ImageItemList().MaxImageWidth = 50;
    Page->PluginData().ImageItemList().MaxImageHeight = 50;
    Page->FocusRecord(0);
    AnswerEditor<TFormEditBitmap>([](TFormEditBitmap &editor) {
        QApplication::clipboard()->setImage(SamplePicture(90, 70));
        editor.PastePicture();
        EXPECT_EQ(editor.Image->Picture().size(), QSize(90, 70));
        ClickOk(editor);
    });
    Page->ChangePicture();
    EXPECT_EQ(KeyImageFormat::ReadBlob(StoredImage(1)).size(), QSize(90, 70));
}

TEST_F(KeyImagePage, PackWhileAnotherProgramHoldsTheTableChangesNothing)
{
    QFile dbf(Folder.Path() + QStringLiteral("/KEYIMAGE.DBF"));
    ASSERT_TRUE(dbf.open(QIODevice::ReadOnly));
    const QByteArray before = dbf.readAll();
    dbf.close();
    QProcess child;
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("HoldKeyImageTableOpen"), Folder.Path()});
    QByteArray seen;
    // Packing may start only once the child surely has the table open, so its word is awaited
    // first.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "open", seen)) << child.readAllStandardError().constData();
    // The stored pictures are 32 by 32. With limits this small, a pack that went ahead would
    // change the file, and the comparison of bytes would show it.
    Page->PluginData().ImageItemList().MaxImageWidth = 10;
    Page->PluginData().ImageItemList().MaxImageHeight = 10;
    Page->PackTable();
    // The line break completes the line the child is waiting for, and the child then exits.
    child.write("go\n");
    ASSERT_TRUE(child.waitForFinished(30000));
    // The first box is the question, answered Yes by the hook, and the second is the refusal.
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Boxes[1], "Can not open table KETIMAGE.DBF in exclusive mode");
    EXPECT_EQ(BoxButtons[1], MessageBoxes::CancelButton);
    ASSERT_TRUE(dbf.open(QIODevice::ReadOnly));
    EXPECT_EQ(dbf.readAll(), before);
    // The pack needs the table for itself, so a refused pack has to leave the page with its table
    // open again.
    EXPECT_TRUE(Page->PluginData().TableKeyImage().Active());
}

TEST_F(KeyImagePage, PackScalesLargePicturesKeepsOthersAndDropsDeletedRows)
{
    Folder.AddPictureRow(6, QStringLiteral("Banner"), 0, JpegBlob(300, 150));
    const QByteArray smallJpeg = JpegBlob(80, 80);
    Folder.AddPictureRow(7, QStringLiteral("Photo"), 0, smallJpeg);
    const QByteArray bitmap = StoredImage(2);
    // Erasing leaves the row in the file, marked as deleted, and the pack must then remove it:
    // five rows and two added, less this one, make 6.
    SelectCards({0});
    Page->EraseSelectedImages();
    Page->PluginData().ImageItemList().MaxImageWidth = 100;
    Page->PluginData().ImageItemList().MaxImageHeight = 100;
    // Not while the user does not say that the tills are closed.
    Boxes.clear();
    ConfirmAnswer = MessageBoxes::NoButton;
    Page->PackTable();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("Every till must be closed first")) << qPrintable(Boxes[0]);
    // After No even the oversize banner keeps its size, so nothing was done before the answer.
    EXPECT_EQ(KeyImageFormat::ReadBlob(StoredImage(6)).size(), QSize(300, 150));
    ConfirmAnswer = MessageBoxes::YesButton;
    Boxes.clear();
    Page->PackTable();
    EXPECT_EQ(Boxes.size(), 1) << Boxes.join('\n').toStdString();   // the question only
    // The tighter side decides and the proportions stay: 300 to 100 is a third, so 150 becomes 50.
    EXPECT_EQ(KeyImageFormat::ReadBlob(StoredImage(6)).size(), QSize(100, 50));
    // The photo, 80 by 80, lies within 100 by 100 and must keep its very bytes, since encoding a
    // JPEG again would cost quality.
    EXPECT_EQ(StoredImage(7), smallJpeg);
    EXPECT_EQ(StoredImage(2), bitmap);
    TTable table;
    Folder.Open(table, QStringLiteral("KEYIMAGE.DBF"));
    EXPECT_EQ(table.RecordCount(), 6);   // the erased row is gone for good
    EXPECT_TRUE(Page->PluginData().TableKeyImage().Active());

    // With no limits nothing is rewritten.
    const QByteArray banner = StoredImage(6);
    // A width of 0 means no limit and is not a size to shrink to. In the next call 200 by 200 is
    // above everything left, the largest being 100 by 50.
    EXPECT_EQ(ShrinkOversizePictures(table, 0, 100), 0);
    EXPECT_EQ(ShrinkOversizePictures(table, 200, 200), 0);
    EXPECT_EQ(StoredImage(6), banner);
}
