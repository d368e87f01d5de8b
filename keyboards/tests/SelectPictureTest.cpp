/*
 * Tests two ways of choosing a key picture: the modal SelectPicture dialog, which reads the
 * library through the DRAVIK database, and TKeyImagePicker, which steps through a list that its
 * host loaded beforehand. The fixture fills a folder with six pictures and points the database at
 * it. SelectPicture returns only when its dialog closes, so a test must queue its answer with
 * AnswerSelectPicture before the call. The picker keeps the list as it was loaded, so a picture
 * added later can be chosen in the dialog and still be unknown to the picker.
 */
#include "core/MessageBoxes.h"
#include "keyboards/ImgPicker.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/frmSelectPicture.h"
#include "keyboards/tests/KeyImageFixture.h"
#include "platform/db/Session.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `answer` on "Select a picture" as soon as it shows modally.
void AnswerSelectPicture(std::function<void(TFormSelectPicture &)> answer)
{
    // The timer fires once an event loop runs, which here is the dialog's own modal loop. It must
    // therefore be started before the dialog opens, because the opening call blocks.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto *dialog = dynamic_cast<TFormSelectPicture *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

// Turns a picture ID into its position among the cards, which FocusRecord expects. The two differ:
// ID 6 is record 5. An unknown ID answers -1.
int RecordOf(const TFormSelectPicture &dialog, int pictureId)
{
    for (int record = 0; record < dialog.CardModel->rowCount(); ++record)
        if (dialog.CardModel->Record(record).PictureId == pictureId)
            return record;
    return -1;
}

} // namespace

// Pictures in record order: Apple (5), Banana (2), beef (3), Bread (4), Beer (1), Cola (6); the
// database DRAVIK is the folder.
class SelectPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray blob = KeyImageFormat::WriteBlob(SamplePicture(32, 32));
        for (const auto &[id, name] : std::initializer_list<std::pair<int, const char *>>{
                 {5, "Apple"}, {2, "Banana"}, {3, "beef"}, {4, "Bread"}, {1, "Beer"}, {6, "Cola"}})
            Folder.AddPictureRow(id, QString::fromLatin1(name), 0, blob);
        Database.SetDatabaseName(QStringLiteral("DRAVIK"));
        // The path is set while the database is closed. A test that moves the library to another
        // folder closes the database first for the same reason.
        Database.SetParam(QStringLiteral("PATH"), Folder.Path());
        Database.Open();
    }
    // A host's list of the pictures in the KEYIMAGE.DBF of a folder as it is now.
    static void LoadList(TTRKeyImageList &list, const QString &folder)
    {
        // The table lives only for this load, so the list holds the rows of this moment and does
        // not follow later additions.
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(QStringLiteral("KEYIMAGE.DBF"));
        table.Open();
        list.LoadFromDataSet(table, QStringLiteral("IMAGE"), QStringLiteral("TRNSPRNT"), QStringLiteral("ID"));
    }
    void LoadPickerList(TKeyImagePicker &picker, const QString &folder = {})
    {
        LoadList(*picker.ImageList(), folder.isEmpty() ? Folder.Path() : folder);
        // Enabling comes after loading and is only a request: a picker whose list holds nothing
        // but the empty entry stays disabled.
        picker.SetEnable(true);
    }

    // Declared before Database so that it is destroyed after it: the database goes while its
    // folder still exists.
    KeyImageFolder Folder;
    TDatabase Database;
};

TEST_F(SelectPictureTest, UnknownIdFocusesTheFirstCardAndOkAnswersIt)
{
    // 99 is in no record and 3 is. OK is clicked without touching the cards, so the answer shows
    // which card had the focus on opening.
    for (const int start : {99, 3}) {
        int id = start;
        AnswerSelectPicture([](TFormSelectPicture &dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select a picture"));
            dialog.ButtonOk->click();
        });
        ASSERT_TRUE(SelectPicture(id, nullptr));
        EXPECT_EQ(id, start == 99 ? 5 : 3) << start;   // the first record, or the current picture
    }
}

TEST_F(SelectPictureTest, CancelEscapeAndClosingAnswerFalse)
{
    const std::pair<const char *, std::function<void(TFormSelectPicture &)>> ways[] = {
        {"Cancel", [](TFormSelectPicture &dialog) { dialog.ButtonCancel->click(); }},
        {"Escape", [](TFormSelectPicture &dialog) { QTest::keyClick(dialog.cxImageCardView, Qt::Key_Escape); }},
        {"close", [](TFormSelectPicture &dialog) { dialog.close(); }},
    };
    for (const auto &[name, answer] : ways) {
        int id = 4;
        // The reference to the table entry stays valid, as SelectPicture returns before the loop
        // moves on.
        AnswerSelectPicture([&way = answer](TFormSelectPicture &dialog) {
            // Another card is focused first, so an ID that is still 4 proves that the choice was
            // dropped.
            dialog.FocusRecord(RecordOf(dialog, 6));
            way(dialog);
        });
        EXPECT_FALSE(SelectPicture(id, nullptr)) << name;
        EXPECT_EQ(id, 4) << name;
    }
}

TEST_F(SelectPictureTest, OkWithoutSelectionStaysOpenAndEnterChooses)
{
    int id = 0;
    AnswerSelectPicture([](TFormSelectPicture &dialog) {
        // With nothing selected OK has no picture to answer and must leave the dialog open. The
        // same callback can then go on to choose Bread with the Return key.
        dialog.cxImageCardView->clearSelection();
        dialog.ButtonOk->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.FocusRecord(RecordOf(dialog, 4));
        QTest::keyClick(dialog.cxImageCardView, Qt::Key_Return);
    });
    ASSERT_TRUE(SelectPicture(id, nullptr));
    EXPECT_EQ(id, 4);
}

TEST_F(SelectPictureTest, TypeAheadWithinAndAfterThePause)
{
    TFormSelectPicture dialog(nullptr, Folder.Path());
    qint64 now = 10'000;
    // The search reads the time from now, so the pauses between keys are exact and the test need
    // not wait.
    dialog.BlindSearch.Clock = [&now] { return now; };
    dialog.CurrentPictureId = 5;
    dialog.FocusCurrentPicture();
    struct Case { qint64 after; Qt::Key key; const char *text; int focused; };
    // A new text is searched from the card after the focused one, a continued text from the
    // focused card itself. Gaps of 100 and 200 continue the text and 701 starts a new one. Shift
    // types no character, so even after 900 it neither clears BRX nor moves the focus.
    const Case cases[] = {
        {0, Qt::Key_B, "B", 2},        // from the card after Apple
        {200, Qt::Key_E, "BE", 3},     // within the pause: "BE" from the focused card, either case
        {701, Qt::Key_B, "B", 4},      // after the pause: "B" again, from the card after beef
        {800, Qt::Key_B, "B", 1},
        {800, Qt::Key_B, "B", 2},      // past Cola and Apple back to Banana
        {100, Qt::Key_R, "BR", 4},
        {100, Qt::Key_X, "BRX", 4},    // nothing found: the focus stays
        {900, Qt::Key_Shift, "BRX", 4},
    };
    for (const Case &c : cases) {
        // Each gap is added to the time of the previous key, so it is the pause between two keys
        // and not the time since the start.
        now += c.after;
        QTest::keyClick(dialog.cxImageCardView, c.key);
        EXPECT_EQ(dialog.BlindSearch.Text, QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.GetFocusedImageItem()->Id, c.focused) << c.text;
        EXPECT_EQ(dialog.SelectedRecords().size(), 1);
    }
}

TEST_F(SelectPictureTest, ALibraryThatDoesNotLoadAnswersFalse)
{
    // This folder has no picture tables at all, so the dialog opens but has nothing to load.
    QTemporaryDir empty;
    Database.Close();
    Database.SetParam(QStringLiteral("PATH"), empty.path());
    Database.Open();
    QStringList errors;
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &text, int) {
        errors << text;
        return MessageBoxes::OkButton;
    });
    int id = 2;
    AnswerSelectPicture([](TFormSelectPicture &dialog) {
        EXPECT_TRUE(dialog.isEnabled());
        EXPECT_FALSE(dialog.ButtonOk->isEnabled());
        EXPECT_FALSE(dialog.cxImageCardView->isEnabled());
        // Clicking a disabled button does nothing in Qt, so the dialog is still open for the
        // Cancel that follows.
        dialog.ButtonOk->click();
        dialog.ButtonCancel->click();
    });
    EXPECT_FALSE(SelectPicture(id, nullptr));
    // The hook refers to the local errors list, so it is removed before the next check that could
    // leave the test early.
    MessageBoxes::SetHook(nullptr);
    EXPECT_EQ(id, 2);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error on loading data: ")));
}

TEST_F(SelectPictureTest, PickerWithOnlyTheEmptyEntryStaysDisabled)
{
    QTemporaryDir empty;
    CreateKeyImageTables(empty.path());
    TKeyImagePicker picker;
    LoadPickerList(picker, empty.path());
    // While the picker is disabled, ID 0 answers no image at all. In an enabled picker the same ID
    // answers an image that is null.
    picker.SetImageID(0);
    EXPECT_EQ(picker.ImageList()->Count(), 1);
    EXPECT_FALSE(picker.Enabled());
    EXPECT_TRUE(picker.Image->isHidden());
    EXPECT_FALSE(picker.ImageSpinButton->isEnabled());
    EXPECT_EQ(picker.GetImage(), nullptr);
}

TEST_F(SelectPictureTest, PickerStepsThroughItsListToTheEmptyEntry)
{
    TKeyImagePicker picker;
    LoadPickerList(picker);
    QList<int> changes;
    picker.OnChange = [&](TKeyImagePicker &, int id) { changes << id; };
    ASSERT_TRUE(picker.Enabled());
    // Positions run from 0 to 6: the empty entry and the six pictures.
    EXPECT_EQ(picker.ImageSpinButton->Max(), 6);

    picker.SetImageID(3);   // shown without a notice; the spin stays at 0
    EXPECT_EQ(picker.ImageID(), 3);
    ASSERT_NE(picker.GetImage(), nullptr);
    EXPECT_EQ(picker.GetImage()->size(), QSize(32, 32));
    EXPECT_TRUE(changes.isEmpty());

    // The spin button counts list positions, not IDs, and starts from 0 although picture 3 is
    // shown. Up gives positions 1 (ID 5) and 2 (ID 2), and down goes back over 1 to 0, the empty
    // entry.
    picker.ImageSpinButton->UpButton->click();
    picker.ImageSpinButton->UpButton->click();
    picker.ImageSpinButton->DownButton->click();
    picker.ImageSpinButton->DownButton->click();
    EXPECT_EQ(changes, (QList<int>{5, 2, 5, 0}));   // load order: the empty entry, then the rows
    EXPECT_EQ(picker.ImageID(), 0);
    ASSERT_NE(picker.GetImage(), nullptr);
    EXPECT_TRUE(picker.GetImage()->isNull());
    EXPECT_TRUE(picker.Image->Picture().isNull());

    // An ID that is not in the list becomes -1 without a notice, so the number of changes stays at
    // 4.
    picker.SetImageID(42);
    EXPECT_EQ(picker.ImageID(), -1);
    EXPECT_EQ(picker.GetImage(), nullptr);
    EXPECT_EQ(changes.size(), 4);
}

TEST_F(SelectPictureTest, PictureAddedAfterTheHostLoadedIsNotInThePicker)
{
    TKeyImagePicker picker;
    LoadPickerList(picker);
    Folder.AddPictureRow(7, QStringLiteral("Late"), 0, KeyImageFormat::WriteBlob(SamplePicture(20, 20)));
    QList<int> changes;
    picker.OnChange = [&](TKeyImagePicker &, int id) { changes << id; };
    picker.SetImageID(2);
    AnswerSelectPicture([](TFormSelectPicture &dialog) {
        EXPECT_EQ(dialog.GetFocusedImageItem()->Id, 2);
        dialog.FocusRecord(RecordOf(dialog, 7));   // the dialog reads the library anew
        dialog.ButtonOk->click();
    });
    // The dialog answers 7, which the picker's own list does not hold. The picker therefore falls
    // to -1 and reports that once.
    picker.PickFromLibrary();
    EXPECT_EQ(changes, (QList<int>{-1}));
    EXPECT_EQ(picker.ImageID(), -1);
    EXPECT_EQ(picker.GetImage(), nullptr);
}

TEST_F(SelectPictureTest, ExternalListOfOneEntryHidesTheSpinButton)
{
    TKeyImagePicker picker;
    LoadPickerList(picker);
    EXPECT_FALSE(picker.ImageSpinButton->isHidden());
    TTRKeyImageList one{QString()};
    QTemporaryDir empty;
    CreateKeyImageTables(empty.path());
    LoadList(one, empty.path());
    ASSERT_EQ(one.Count(), 1);
    // The picker uses the given list itself, not a copy, as the address below shows. With the
    // empty entry alone there is nothing to step through.
    picker.SetList(&one);
    EXPECT_EQ(picker.ImageList(), &one);
    EXPECT_TRUE(picker.ImageSpinButton->isHidden());
}
