/*
 * Tests the floor-plan editor on a small installation that the LayoutPage fixture builds anew for
 * each test. Some tests use TLayoutLocationList directly; the others open a TLayoutView, choose a
 * location or layout in its tree and act through dialogs, drops and mouse events. Results are
 * largely read back from the table files. A plan is written when another one is shown, so tests
 * choose a different location before they look at the stored plan. The answer to a dialog must be
 * queued before the call that opens it.
 */
#include "core/FrameCheckTree.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/DBQUtils.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "platform/report/Report.h"
#include "testing/ModalAnswer.h"
#include "till-config/FloorPlanStream.h"
#include "till-config/LayoutDialogs.h"
#include "till-config/LayoutView.h"
#include "till-config/PosTable.h"
#include "till-config/TableLayouts.h"
#include "till-config/tests/LayoutTablesWriter.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSpinBox>
#include <QTreeWidget>

using TestSupport::AnswerNextModal;

namespace LayoutViewTests {

// The colour starts two pixels inside a white edge, so both sides must be longer than 4: 30 by 20
// gives a coloured area of 26 by 16.
QImage Picture(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(2, 2, w - 4, h - 4, colour);
    return image;
}

// A location record as the tills' configuration writes it.
void AppendLocation(const QString &folder, int id, const char *name, const QImage &background, const QByteArray &tables)
{
    auto table = DbTest::OpenTable(folder, "TBLOCATE.DBF");
    table->Append();
    table->FieldByName("ID").SetAsInteger(id);
    table->FieldByName("C_NANE").SetAsString(name);
    table->FieldByName("B_BACKGRND").SetAsBytes(PictureBlob::Write(background));
    table->FieldByName("B_TABLES").SetAsBytes(tables);
    table->Post();
}

// The location is not checked, which lets the fixture store a layout whose location does not
// exist.
void AppendLayout(const QString &folder, int id, const char *name, int location, const QByteArray &tables = {})
{
    auto table = DbTest::OpenTable(folder, "TBLAYOUT.DBF");
    table->Append();
    table->FieldByName("ID").SetAsInteger(id);
    table->FieldByName("C_NANE").SetAsString(name);
    table->FieldByName("LOCATIONID").SetAsInteger(location);
    table->FieldByName("B_TABLES").SetAsBytes(tables);
    table->Post();
}

// Opens the table anew on each call, so the result is what is stored and not what the page holds
// in memory. A missing record gives an invalid QVariant, which the tests take as proof of a
// deletion.
QVariant Field(const QString &folder, const char *tableName, int id, const char *field)
{
    auto table = DbTest::OpenTable(folder, tableName);
    return table->Locate("ID", {id}) ? table->FieldByName(field).Value() : QVariant();
}

// Every file of the folder with its bytes.
QMap<QString, QByteArray> FolderBytes(const QString &folder)
{
    // The map is sorted by name, so two snapshots compare equal whatever order the folder lists
    // its files in. Subfolders are not included.
    QMap<QString, QByteArray> files;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            files.insert(info.fileName(), file.readAll());
    }
    return files;
}

// Fills the table dialog and confirms it.
void AnswerTableDialog(int number, int split, const QString &name, int seats = 1)
{
    // The values are captured by copy because the answer runs when the dialog appears, after this
    // function has returned.
    AnswerNextModal([=](QWidget *shown) {
        auto *dialog = qobject_cast<QDialog *>(shown);
        shown->findChild<QLineEdit *>("edNumber")->setText(QString::number(number));
        shown->findChild<QLineEdit *>("edName")->setText(name);
        shown->findChild<QSpinBox *>("seSplit")->setValue(split);
        shown->findChild<QSpinBox *>("seSeats")->setValue(seats);
        dialog->accept();
    });
}

// Locations 4 "Terrace" (a background, no tables) and 6 "Hall" (a background, one table 5),
// layout 2 "Summer" of the terrace and 9 of a location that is gone; one table picture.
class LayoutPage : public AccountsTesting::AccountsInstallation {
protected:
    // The base class comes first because the tables go into its Data folder. The records are
    // written before Start, and the page is not created until a test asks for it.
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        CreateLayoutTables(Data);
        TFloorPlanTable five;
        // Tests rely on these numbers: the table covers x 40 to 69 and y 30 to 49 of the hall's
        // plan.
        five.Left = 40;
        five.Top = 30;
        five.Width = 30;
        five.Height = 20;
        five.CanDrag = true;
        five.Number = "5";
        five.ImageBmp = FloorPlanStream::EncodeBmp(Picture(30, 20, Qt::darkYellow));
        HallTables = FloorPlanStream::Write({five});
        AppendLocation(Data, 4, "Terrace", Picture(400, 300, Qt::lightGray), {});
        AppendLocation(Data, 6, "Hall", Picture(300, 200, Qt::gray), HallTables);
        AppendLayout(Data, 2, "Summer", 4);
        // Location 77 does not exist. The record still counts as the highest layout ID, so the
        // next layout gets 10.
        AppendLayout(Data, 9, "Orphan", 77);
        TTableShapeList library(Data);
        // The size matters to the drop test, which expects the table 20 to the left of and 15
        // above the drop point.
        library.AddTemplate(Picture(40, 30, Qt::darkGreen));
        Start();
    }
    void TearDown() override
    {
        // The page goes before the installation whose tables it works on.
        Page.reset();
        AccountsInstallation::TearDown();
    }
    // The reference is valid until Page is replaced or reset, at the latest in TearDown.
    TLayoutView &OpenPage()
    {
        Page = std::make_unique<TLayoutView>();
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }
    // Selects an element through the tree as a user would, which also makes the page write the
    // plan shown before. A layoutID of 0 means the location itself. A failed assertion only leaves
    // this helper; the calling test goes on.
    void Choose(int locationID, int layoutID = 0)
    {
        TLayoutLocation *location = Page->Locations()->FindLocation(locationID);
        ASSERT_NE(location, nullptr);
        TLayoutElement *element = layoutID ? static_cast<TLayoutElement *>(location->FindLayout(layoutID)) : location;
        ASSERT_NE(element, nullptr);
        Page->LocationsTree()->setCurrentItem(element->Node);
        ASSERT_EQ(Page->ActiveLayout(), element);
    }
    // Drops library picture 0 at `at` through the background's drop handling.
    void Drop(const QPoint &at)
    {
        QMimeData data;
        // The dragged data is the picture's index as text.
        data.setData(TableTemplateMime, "0");
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Page->BackgroundPanel(), &enter);
        // Qt offers a drop only where the drag was accepted. The events are sent by hand here, so
        // that has to be checked by hand too.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drop opens the table dialog before it returns, so AnswerTableDialog must be called
        // first.
        QCoreApplication::sendEvent(Page->BackgroundPanel(), &drop);
    }
    // The numbers come in record order, unsorted, so a test can tell a record that was taken over
    // from one that was appended.
    std::vector<double> Numbers() const
    {
        std::vector<double> numbers;
        for (const TRestaurantTableRow &row : ReadRestaurantTables(Data))
            numbers.push_back(row.Number);
        return numbers;
    }

    // The hall's plan exactly as stored, for checking byte for byte that a plan was not rewritten.
    QByteArray HallTables;
    std::unique_ptr<TLayoutView> Page;
};

} // namespace LayoutViewTests

using namespace LayoutViewTests;

TEST_F(LayoutPage, ModelLoadsWritesAndDeletes)
{
    TLayoutLocationList list(Data);
    ASSERT_EQ(list.Count(), 2);
    TLayoutLocation *terrace = list.FindLocation(4);
    ASSERT_EQ(terrace->Layouts().Count(), 1);   // the orphan layout is not loaded
    EXPECT_EQ(terrace->Layout(0)->Title(), "Terrace / Summer");
    EXPECT_EQ(terrace->Image().size(), QSize(400, 300));
    EXPECT_EQ(list.FindLocation(6)->Tables, HallTables);

    // New IDs are the highest + 1, whatever order the records are in.
    TLayout *added = terrace->CreateLayout();
    added->SetName("Winter");
    list.SaveLayout(*added);
    // The highest ID is 9, that of the orphan, which the list did not load. The new ID must
    // therefore come from the table and not from the layouts in memory.
    EXPECT_EQ(added->ID(), 10);
    EXPECT_EQ(list.AppendLocation("Bar")->ID(), 7);

    terrace->DefaultLayoutID = 2;
    list.SaveLayout(*terrace);
    EXPECT_EQ(Field(Data, "TBLOCATE.DBF", 4, "N_DEFLAYID").toInt(), 2);
    list.DeleteLayout(terrace->FindLayout(2));
    // Deleting the default layout resets the reference to 0, so that the location does not point
    // to a layout that is gone.
    EXPECT_EQ(Field(Data, "TBLOCATE.DBF", 4, "N_DEFLAYID").toInt(), 0);
    EXPECT_FALSE(Field(Data, "TBLAYOUT.DBF", 2, "ID").isValid());
    list.DeleteLayout(terrace);
    // Deleting a location takes its remaining layouts with it, here "Winter" with ID 10.
    EXPECT_FALSE(Field(Data, "TBLAYOUT.DBF", 10, "ID").isValid());
    EXPECT_FALSE(Field(Data, "TBLOCATE.DBF", 4, "ID").isValid());
    // Locations 6 and 7 remain: two were loaded, "Bar" was added and the terrace deleted.
    EXPECT_EQ(list.Count(), 2);

    // An empty layout table starts at 1.
    QDir().mkpath(Root + "/empty");
    CreateLayoutTables(Root + "/empty");
    TLayoutLocationList empty(Root + "/empty");
    TLayoutLocation *first = empty.AppendLocation("First");
    EXPECT_EQ(first->ID(), 1);
    TLayout *layout = first->CreateLayout();
    empty.SaveLayout(*layout);
    EXPECT_EQ(layout->ID(), 1);
}

TEST_F(LayoutPage, TextsLongerThanTheirFieldsAreRefusedWritingNothing)
{
    TLayoutLocationList list(Data);
    TRestaurantTables tables(Data);
    TLayoutLocation *terrace = list.FindLocation(4);
    ASSERT_NE(terrace, nullptr);
    // The boxes take no more than the fields hold.
    EXPECT_EQ(TLocationDlg(list).Description()->maxLength(), 40);
    EXPECT_EQ(TLayoutDlg(list).Description()->maxLength(), 40);
    EXPECT_EQ(tables.NameWidth(), 30);

    // One character more than the 40 that C_NANE holds; the split table's name below has 31 for a
    // field of 30.
    const QString long40 = QString(41, u'x');
    // Stations are passed along so that a save which stored them before refusing the name would
    // show up in the folder's bytes.
    TQBits stations(3);
    stations.SetBit(0, true);
    // The error message must begin with the name in field; write makes the attempt.
    struct Case {
        const char *what;
        const char *field;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"new location", "C_NANE", [&] { list.AppendLocation(long40, &stations); }},
        {"renamed location", "C_NANE", [&] {
             terrace->SetName(long40);
             list.SaveLayout(*terrace, &stations);
         }},
        {"new layout", "C_NANE", [&] {
             TLayout layout(terrace);
             layout.SetName(long40);
             list.SaveLayout(layout);
         }},
        {"split table", "C_NAME", [&] { tables.WriteSubTables(5, 3, 4, QString(31, u'y'), 2); }},
        {"account", "C_NR", [&] {
             auto table = DbTest::OpenTable(Data, "ACC_NR.DBF");
             table->Append();
             // The text is refused when the record has already been appended. That record must not
             // stay in the file, which the comparison of the bytes checks.
             PostOrCancel(*table, [&] { AccountsTesting::Account(300, "12345678901234567890123456789012X", "Till", 0).Write(*table); });
         }},
        {"account text", "C_TEXT", [&] {
             auto table = DbTest::OpenTable(Data, "ACC_NR.DBF");
             table->Append();
             PostOrCancel(*table, [&] { AccountsTesting::Account(300, "700", "A description longer than thirty-two", 0).Write(*table); });
         }},
    };
    for (const Case &c : cases) {
        // The snapshot is taken anew for each case, so a case is measured only by its own changes.
        const QMap<QString, QByteArray> before = FolderBytes(Data);
        try {
            c.write();
            ADD_FAILURE() << c.what << " was written";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.field) + " holds at most")) << c.what << ": " << error.Message().toStdString();
        }
        // Comparing the whole folder also catches a write to a table other than the one that
        // refused the text.
        EXPECT_EQ(FolderBytes(Data), before) << c.what;
    }
}

TEST_F(LayoutPage, OpensOnTheFirstLocationWithItsTables)
{
    TLayoutView &page = OpenPage();
    EXPECT_TRUE(page.OpenError().isEmpty());
    // Only the two locations are top-level items; the layout "Summer" is not counted among them.
    EXPECT_EQ(page.LocationsTree()->topLevelItemCount(), 2);
    EXPECT_EQ(page.ActiveLayout()->ID(), 4);
    EXPECT_EQ(page.Header()->text(), "Terrace");
    EXPECT_EQ(page.BackgroundPanel()->size(), QSize(400, 300));
    EXPECT_EQ(page.TemplatesList()->count(), 1);
    Choose(6);
    ASSERT_EQ(page.VisibleTables().size(), 1u);
    EXPECT_EQ(page.VisibleTables()[0]->Label(), "5");
    EXPECT_EQ(page.VisibleTables()[0]->pos(), QPoint(40, 30));

    // A location without a background gets no layouts.
    page.Locations()->FindLocation(6)->Background = QImage();
    // Action 1 of each menu is for layouts and action 0 for locations. The menus are fetched again
    // after the background is cleared, so they must reflect the current state.
    EXPECT_FALSE(page.CommandMenu(mmAdd)->actions()[1]->isEnabled());
    EXPECT_TRUE(page.CommandMenu(mmAdd)->actions()[0]->isEnabled());
    EXPECT_FALSE(page.CommandMenu(mmChange)->actions()[1]->isEnabled());
    Choose(4, 2);
    EXPECT_TRUE(page.CommandMenu(mmDelete)->actions()[1]->isEnabled());
}

// Number 12 split on 3 with a name on location 4: records 12.0 to 12.2, one table labelled with
// the name; split 1 deletes 12.1 and 12.2; number 15 adds 15.0 and leaves 12.0.
TEST_F(LayoutPage, DroppedTablesAndTheirNumbers)
{
    // This record already has one of the numbers the drop will need, with another location, name
    // and number of seats.
    AppendRestaurantTables(Data, {{12.1, 1, "Old", 2}});
    TLayoutView &page = OpenPage();
    Choose(4);
    AnswerTableDialog(12, 3, "Window", 4);
    Drop(QPoint(200, 150));
    ASSERT_EQ(page.VisibleTables().size(), 1u);
    TPosTable *table = page.VisibleTables()[0];
    EXPECT_EQ(table->Label(), "Window");
    EXPECT_EQ(table->Number(), "12");
    EXPECT_EQ(table->pos(), QPoint(200 - 20, 150 - 15));   // centred on the drop point
    const std::vector<TRestaurantTableRow> rows = ReadRestaurantTables(Data);
    // 12.1 is taken over with its new location and name, and only 12.0 and 12.2 are added. A drop
    // that ignored the existing record would give four rows.
    ASSERT_EQ(rows.size(), 3u);
    for (const TRestaurantTableRow &row : rows) {
        EXPECT_EQ(row.Location, 4);
        EXPECT_EQ(row.Name, "Window");
    }
    EXPECT_EQ(rows[0].Seats, 2);   // the drop leaves the seats alone
    // 12.1 keeps its place at the front and the added records follow it.
    EXPECT_EQ(Numbers(), (std::vector<double>{12.1, 12.0, 12.2}));

    AnswerTableDialog(12, 1, "Window", 6);
    page.EditTable(*table);
    EXPECT_EQ(Numbers(), (std::vector<double>{12.0}));
    EXPECT_EQ(ReadRestaurantTables(Data)[0].Seats, 6);
    // The control on the plan must follow the dialog along with the records.
    EXPECT_EQ(table->Seats(), 6);

    AnswerTableDialog(15, 1, "");
    page.EditTable(*table);
    EXPECT_EQ(Numbers(), (std::vector<double>{12.0, 15.0}));
    // Without a name the label falls back to the number.
    EXPECT_EQ(table->Label(), "15");

    // The plan is written when another one is shown; a hidden table is not, its records stay.
    Choose(6);
    const std::vector<TFloorPlanTable> stored = FloorPlanStream::Read(Field(Data, "TBLOCATE.DBF", 4, "B_TABLES").toByteArray());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Number, "15");
    EXPECT_EQ(stored[0].Seats, 1);
    Choose(4);
    page.HideTable(*page.VisibleTables()[0]);
    Choose(6);
    // A plan without tables is stored as these two bytes, not as an empty field. The length is
    // given because the literal contains a zero byte, at which the text would otherwise end.
    EXPECT_EQ(Field(Data, "TBLOCATE.DBF", 4, "B_TABLES").toByteArray(), QByteArray("\x01\x00", 2));
    EXPECT_EQ(Numbers(), (std::vector<double>{12.0, 15.0}));
    // The hidden control is used again for the hall's table.
    EXPECT_EQ(page.VisibleTables().size(), 1u);
}

TEST_F(LayoutPage, TablesMoveWithTheMouse)
{
    TLayoutView &page = OpenPage();
    Choose(6);
    TPosTable *table = page.VisibleTables()[0];
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &press);
    // Positions are relative to the table. From (5,5) to (25,15) is a shift of 20 and 10, which
    // takes it from (40,30) to (60,40).
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(25, 15), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &release);
    // Checked after the release, which must not shift the table a second time.
    EXPECT_EQ(table->pos(), QPoint(60, 40));
    // Leaving the hall writes its plan; until then the new position is not expected in the table
    // file.
    Choose(4);
    const auto stored = FloorPlanStream::Read(Field(Data, "TBLOCATE.DBF", 6, "B_TABLES").toByteArray());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(QPoint(stored[0].Left, stored[0].Top), QPoint(60, 40));
}

TEST_F(LayoutPage, CancelledStickerGoesBack)
{
    TLayoutView &page = OpenPage();
    Choose(6);
    TPosTable *table = page.VisibleTables()[0];
    AnswerNextModal([](QWidget *shown) {
        shown->findChild<QSpinBox *>("seX")->setValue(30);
        qobject_cast<QDialog *>(shown)->reject();
    });
    page.EditSticker(*table);
    // The value typed into the dialog must have no effect after a cancel.
    EXPECT_EQ(table->StickerX(), 0);
    // Cancelling must also end the busy state, or the table would still count as being edited.
    EXPECT_FALSE(table->Busy());
    AnswerNextModal([](QWidget *shown) {
        shown->findChild<QSpinBox *>("seY")->setValue(12);
        qobject_cast<QDialog *>(shown)->accept();
    });
    page.EditSticker(*table);
    EXPECT_EQ(table->StickerY(), 12);
}

TEST_F(LayoutPage, LocationAndLayoutDialogs)
{
    // Stored before the page opens, because the page loads its layouts then. The terrace has no
    // tables of its own, so a table seen there later must come from "Party".
    AppendLayout(Data, 3, "Party", 4, HallTables);
    TLayoutView &page = OpenPage();
    // A new location with its stations.
    AnswerNextModal([](QWidget *shown) {
        shown->findChild<QLineEdit *>("edDescription")->setText("Garden");
        // A new location has no layouts yet that could be its default.
        EXPECT_FALSE(shown->findChild<QComboBox *>("cbDefaultLayout")->isEnabled());
        qobject_cast<QDialog *>(shown)->accept();
    });
    page.AddLocation();
    ASSERT_EQ(page.ActiveLayout()->Name(), "Garden");
    EXPECT_EQ(page.ActiveLayout()->ID(), 7);
    EXPECT_EQ(Field(Data, "TBLOCATE.DBF", 7, "C_NANE").toString().trimmed(), "Garden");

    // "Update location from" on the location shown replaces its tables; "<NONE>" stores 0.
    Choose(4);
    AnswerNextModal([](QWidget *shown) {
        auto *from = shown->findChild<QComboBox *>("cbUpdateFrom");
        EXPECT_EQ(from->currentIndex(), -1);
        EXPECT_EQ(shown->findChild<QComboBox *>("cbDefaultLayout")->itemText(0), "<NONE>");
        from->setCurrentIndex(0);   // "Party", sorted before "Summer"
        qobject_cast<QDialog *>(shown)->accept();
    });
    page.ChangeLocation();
    // The ID of "Party", whose tables were copied.
    EXPECT_EQ(Field(Data, "TBLOCATE.DBF", 4, "N_CURRENT").toInt(), 3);
    EXPECT_EQ(Field(Data, "TBLOCATE.DBF", 4, "N_DEFLAYID").toInt(), 0);
    EXPECT_EQ(page.ActiveLayout()->ID(), 4);
    // The plan on screen is refreshed at once: this is the table from "Party", without choosing
    // the location again.
    EXPECT_EQ(page.VisibleTables().size(), 1u);

    // A layout copied from another of the same location.
    Choose(4);
    AnswerNextModal([](QWidget *shown) {
        shown->findChild<QLineEdit *>("edDescription")->setText("Evening");
        qobject_cast<QDialog *>(shown)->accept();
    });
    page.AddLayout();
    ASSERT_EQ(page.ActiveLayout()->Title(), "Terrace / Evening");
    EXPECT_EQ(page.ActiveLayout()->ID(), 10);   // after the highest, 9

    // An empty description keeps the dialog open.
    TLayoutDlg dialog(*page.Locations());
    dialog.Description()->clear();
    // The dialog is never shown; accept is called directly, and the result tells whether it let
    // itself be closed.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(LayoutPage, DamagedPlanIsReportedAndKept)
{
    QByteArray damaged = HallTables;
    // Both words have six letters, so the length of the data stays the same and only the name is
    // wrong.
    damaged.replace("Number", "Nummer");
    {
        // The damage is done before the page opens, since the page reads the plans from the table
        // then.
        auto table = DbTest::OpenTable(Data, "TBLOCATE.DBF");
        ASSERT_TRUE(table->Locate("ID", {6}));
        table->Edit();
        table->FieldByName("B_TABLES").SetAsBytes(damaged);
        table->Post();
    }
    TLayoutView &page = OpenPage();
    // Drops any messages from opening, so that the count below covers only the choice of the hall.
    Boxes.clear();
    Choose(6);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("Hall")) << qPrintable(Boxes[0]);
    EXPECT_TRUE(Boxes[0].contains("Nummer")) << qPrintable(Boxes[0]);
    EXPECT_TRUE(page.VisibleTables().empty());
    Choose(4);
    // The page showed no tables, but leaving the location must not replace the unreadable plan
    // with an empty one.
    EXPECT_EQ(Field(Data, "TBLOCATE.DBF", 6, "B_TABLES").toByteArray(), damaged);

    // Once the user places a table there, the plan is written anew.
    Choose(6);
    AnswerTableDialog(3, 1, "");
    Drop(QPoint(50, 50));
    Choose(4);
    // The new plan holds only the table just placed; nothing of the unreadable one is carried
    // over.
    EXPECT_EQ(FloorPlanStream::Read(Field(Data, "TBLOCATE.DBF", 6, "B_TABLES").toByteArray()).size(), 1u);
}

TEST_F(LayoutPage, MissingTableIsReportedAndTheCommandsAreOff)
{
    // The other tables stay, so the loss of this one alone must be enough to stop the page from
    // opening.
    QFile::remove(Data + "/Tables.DBF");
    TLayoutView &page = OpenPage();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not open the tables layout")) << qPrintable(Boxes[0]);
    EXPECT_FALSE(page.OpenError().isEmpty());
    // Each command is asked for by itself, so one that stays enabled is named in the failure.
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_PREVIEW, CMD_PRINT})
        EXPECT_FALSE(page.CommandEnable(command)) << command;
    EXPECT_EQ(page.ActiveLayout(), nullptr);
}

TEST_F(LayoutPage, LayoutPrintsWithTitleAndPlan)
{
    QFile form(Root + "/FORMS/TableLayout.fr3");
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    // A small form with what the test needs: a memo showing the variable Name and a picture called
    // Bmp for the plan.
    form.write("<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"210\" PaperHeight=\"297\"><TfrxReportTitle Name=\"T\" Height=\"400\">"
               "<TfrxMemoView Name=\"Title\" Width=\"600\" Height=\"20\" Text=\"[Name]\"/>"
               "<TfrxPictureView Name=\"Bmp\" Top=\"24\" Width=\"600\" Height=\"370\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>");
    form.close();
    TLayoutView &page = OpenPage();
    Choose(6);
    page.ActiveLayout()->SetName("Hall [1+1]");   // a title is a value, never evaluated
    // The name was changed past the page's own commands, so the header is brought into line by
    // hand.
    page.Header()->setText(page.ActiveLayout()->Title());
    const QImage plan = page.MakeLayoutImage();
    // The image has the size of the hall's background, whatever the size of the page on screen.
    ASSERT_EQ(plan.size(), QSize(300, 200));
    // (55,40) is the middle of the table that starts at (40,30) and measures 30 by 20, so bare
    // background here means the table was not drawn.
    EXPECT_NE(plan.pixel(55, 40), Picture(300, 200, Qt::gray).pixel(55, 40));   // the table is on it
    TReport report;
    ASSERT_TRUE(page.PrepareReport(report));
    EXPECT_EQ(report.Variable("Name").toString(), "Hall [1+1]");
    EXPECT_EQ(report.PageCount(), 1);
    EXPECT_EQ(report.Title(), "Tables layout - Hall [1+1]");

    QFile::remove(form.fileName());
    TReport missing;
    // Without the form the report is refused and the user is told which file is missing.
    EXPECT_FALSE(page.PrepareReport(missing));
    EXPECT_TRUE(Boxes.last().endsWith("TableLayout.fr3 not found")) << qPrintable(Boxes.last());
}

// Without the Change command nothing is dragged, moved or written.
TEST_F(LayoutPage, ReadOnlyWithoutTheChangeCommand)
{
    Page = std::make_unique<TLayoutView>();
    Page->AfterConstruction();
    // The command is disabled between construction and opening, which OpenPage leaves no room for;
    // that is why the page is built by hand here.
    Page->DisableCommands(CommandBit(CMD_CHANGE));
    Page->OpenView();
    EXPECT_FALSE(Page->TemplatesList()->dragEnabled());
    Choose(6);
    TPosTable *table = Page->VisibleTables()[0];
    // The same drag moves the table to (60,40) when the Change command is available.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &move);
    EXPECT_EQ(table->pos(), QPoint(40, 30));
    Choose(4);
    // Choosing another location normally writes the plan; here the stored bytes must stay as the
    // fixture wrote them.
    EXPECT_EQ(Field(Data, "TBLOCATE.DBF", 6, "B_TABLES").toByteArray(), HallTables);
}

TEST_F(LayoutPage, ErasingLayoutsAndLocations)
{
    TLayoutView &page = OpenPage();
    // The layout itself is selected, not its location, so the deletion must leave location 4 in
    // place.
    Choose(4, 2);
    page.DeleteLayout();
    EXPECT_EQ(page.ActiveLayout()->ID(), 4);   // its location is shown
    EXPECT_FALSE(Field(Data, "TBLAYOUT.DBF", 2, "ID").isValid());
    Choose(6);
    page.DeleteLocation();
    EXPECT_EQ(page.ActiveLayout()->ID(), 4);   // the location before it
    EXPECT_FALSE(Field(Data, "TBLOCATE.DBF", 6, "ID").isValid());
    page.DeleteLocation();
    // With the last location gone nothing is active, so code that uses ActiveLayout has to expect
    // null.
    EXPECT_EQ(page.ActiveLayout(), nullptr);
    EXPECT_EQ(page.LocationsTree()->topLevelItemCount(), 0);
    // Preview needs a plan to show, so the command goes off once the last location is erased.
    EXPECT_FALSE(page.CommandEnable(CMD_PREVIEW));
}
