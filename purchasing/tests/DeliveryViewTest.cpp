/*
 * Runs the delivery list page, without a user, against a small stored set of deliveries, and
 * checks which rows it shows, which commands it allows and what those commands leave in the
 * tables. Each test starts from the same five headers and three lines, opens a page on them and
 * then reads the result from the page's row model, from the DBF files or from the texts of the
 * message boxes. Two functions that delete and close a stored delivery are also called directly,
 * on damaged, retyped and locked tables. There the stored bytes must be the same before and after
 * the failed call.
 */
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/TallricForm.h"
#include "foundation/QBits.h"
#include "platform/os/Exception.h"
#include "purchasing/deliveries/DeliveryViewForm.h"
#include "purchasing/tests/DeliveryListFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <functional>

using namespace DeliveryTesting;

namespace {

// Stations 1 to 3 and five deliveries:
//   1 Fresh Fields 2026-03-01 "Van 4"     created  DEL1 station 1, two lines
//   2 Northbank    2026-03-05 "Cab ride"  accepted DEL2 station 2
//   3 Fresh Fields 2026-03-09 "Truck"     closed   DEL3 station 1
//   4 Northbank    2026-03-10 "Bike"      deleted  DEL4 no station
//   5 supplier 9   2026-03-12 "Cart"      created  XB7  no station
class DeliveryViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Stations.CreatePos({1, 2, 3});
        // The last two header arguments are the document number and the station, where 0 means no
        // station. The lines of delivery 1 are stored first and third, with the one of delivery 2
        // between them, so deleting delivery 1 has to pick its lines out from around another
        // delivery's.
        const TDeliveryRows rows{Inst};
        rows.Header(1, 1, QDate(2026, 3, 1), "Van 4", 0, "DEL1", 1);
        rows.Header(2, 2, QDate(2026, 3, 5), "Cab ride", 1, "DEL2", 2);
        rows.Header(3, 1, QDate(2026, 3, 9), "Truck", 2, "DEL3", 1);
        rows.Header(4, 2, QDate(2026, 3, 10), "Bike", 3, "DEL4", 0);
        rows.Header(5, 9, QDate(2026, 3, 12), "Cart", 0, "XB7", 0);
        rows.Line({1, 100, 11, 2, 12, 12});
        rows.Line({2, 200, 0, 5, 5, 5});
        rows.Line({1, 500, 0, 1, 1, 1});
        // Answers each box at once and keeps its text, so no test waits for a user. Answer is read
        // when the box comes up, which lets a test change it between two commands.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return Answer;
        });
    }
    // The hook holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { MessageBoxes::SetHook({}); }

    // Builds a page the way the tests need it: the station rule goes in before OpenView, so the
    // first set of rows already obeys it. An empty function leaves the page without such a rule.
    // The page is given the address of Stations, so it must not outlive the fixture.
    std::unique_ptr<TrtDeliveryViewForm> OpenPage(std::function<bool(int)> stationListed = {})
    {
        auto page = std::make_unique<TrtDeliveryViewForm>(nullptr, Inst.Setup(), &Stations);
        page->StationListed = std::move(stationListed);
        page->SetFormName(QStringLiteral("TrtDeliveryViewForm"));
        page->AfterConstruction();
        page->OpenView();
        return page;
    }

    // The IDs of the rows shown, ascending.
    static QList<int> Shown(const TrtDeliveryViewForm &page)
    {
        // The IDs are read from the model, so they are the rows left after filtering. Sorting
        // makes the expected lists independent of the order in the grid.
        QList<int> ids;
        const QAbstractItemModel &rows = page.Rows();
        for (int row = 0; row < rows.rowCount(); ++row)
            ids << rows.index(row, TDeliveryViewRow::dvID).data(Qt::EditRole).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Applies what the frames are waiting for at once.
    static void Apply(TrtDeliveryViewForm &page) { page.FilterController()->UpdateFilter(); }

    TDeliveryInstallation Inst;
    TPosList Stations;
    QStringList Boxes;
    int Answer = MessageBoxes::YesButton;
};

// Each case sets the filter frames of its own new page and compares the IDs left. A case without
// "Clear Filter" starts from all five rows, one with it from 1, 2 and 5.
TEST_F(DeliveryViewFixture, RowFilterFollowsTheFrames)
{
    using TFrame = TFrameRetailStockDocGeneralFilter;
    // Station numbers start at 1 and bits at 0, so station 2 is bit 1.
    const auto station = [](TrtDeliveryViewForm &page, int number, bool checked) {
        page.FrameRetailStockDocPosFilter1->FramePosValidity1->GetBits().SetBit(number - 1, checked);
    };
    const struct {
        const char *Case;
        bool Clear;   // "Clear Filter" first
        // Runs after the clearing, which would otherwise wipe the choice. It may be empty.
        std::function<void(TrtDeliveryViewForm &, TFrame &)> Choose;
        QList<int> Shown;
    } cases[] = {
        {"a fresh page shows every state", false, {}, {1, 2, 3, 4, 5}},
        {"Clear Filter: created and accepted", true, {}, {1, 2, 5}},
        {"closed, closed shown", true, [](auto &, TFrame &f) { f.editState->setCurrentIndex(3); f.ckbShowClosedDocuments->setChecked(true); }, {3}},
        {"created, closed shown", true, [](auto &, TFrame &f) { f.editState->setCurrentIndex(1); f.ckbShowClosedDocuments->setChecked(true); }, {1, 3, 5}},
        {"deleted", true, [](auto &, TFrame &f) { f.editState->setCurrentIndex(4); }, {4}},
        {"range ending on a row's date", true, [](auto &, TFrame &f) { f.editDateTo->setDate(QDate(2026, 3, 5)); }, {1, 2}},
        {"range with only a start", true, [](auto &, TFrame &f) { f.editDateFrom->setDate(QDate(2026, 3, 5)); }, {2, 5}},
        {"supplier", false, [](auto &, TFrame &f) { f.SupplierComboBox->setCurrentIndex(f.SupplierComboBox->findText("Northbank")); }, {2, 4}},
        {"document", true, [](auto &, TFrame &f) { f.editDocument->setText("del"); }, {1, 2}},
        {"search over the reference", false, [](auto &, TFrame &f) { f.editSearchString->setText("a*b"); }, {2}},
        {"search over the supplier", true, [](auto &, TFrame &f) { f.editSearchString->setText("fresh"); }, {1}},
        {"search over the number", true, [](auto &, TFrame &f) { f.editSearchString->setText("xb"); }, {5}},
        {"a station off, None on: only documents without a station", true,
         [&](auto &p, TFrame &) {
             // Delivery 1 belongs to station 1, which is still on, yet it goes too: with None
             // selected and a station off, having no station is what counts.
             station(p, 2, false);
             p.FrameRetailStockDocPosFilter1->FramePosValidity1->SetNoneNodeSelected(true);
         },
         {5}},
        {"a station and None off", true,
         [&](auto &p, TFrame &) {
             // Here delivery 2 goes because its station is off and delivery 5 because it has none,
             // which leaves 1.
             station(p, 2, false);
             p.FrameRetailStockDocPosFilter1->FramePosValidity1->SetNoneNodeSelected(false);
         },
         {1}},
        {"None off, every station on: no station filter", true,
         [](auto &p, TFrame &) { p.FrameRetailStockDocPosFilter1->FramePosValidity1->SetNoneNodeSelected(false); }, {1, 2, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        auto page = OpenPage();
        TFrame &frame = *page->FrameRetailStockDocGeneralFilter1;
        ASSERT_EQ(frame.SupplierComboBox->count(), 3);   // Fresh Fields, Hillside, Northbank
        if (c.Clear)
            frame.btnClearFilter->click();
        if (c.Choose)
            c.Choose(*page, frame);
        Apply(*page);
        EXPECT_EQ(Shown(*page), c.Shown);
    }
    // A value holding only B before A does not pass "a*b": Northbank's own row is out above.

    // A regional operations manager sees only his stations' documents, whatever the filters say.
    auto manager = OpenPage([](int station) { return station == 2 || station == 3; });
    // No filter is set on this page, so the station rule alone drops 1 and 3 (station 1) and 4 and
    // 5 (no station).
    EXPECT_EQ(Shown(*manager), QList<int>{2});
    // By the frames alone the documents without a station would now be shown. The station rule
    // still holds them back, so nothing is left.
    manager->FrameRetailStockDocPosFilter1->FramePosValidity1->SetNoneNodeSelected(true);
    station(*manager, 2, false);
    Apply(*manager);
    EXPECT_EQ(Shown(*manager), QList<int>{});
}

TEST_F(DeliveryViewFixture, CommandsFollowTheDeliveryState)
{
    auto page = OpenPage();
    // Reads the state from the stored table and not from the page. The states are 0 created, 1
    // accepted, 2 closed and 3 deleted; -1 means that the row itself is gone.
    const auto state = [this](int id) {
        auto table = Inst.Table(Inst.Stock, "rtDelivery.DBF");
        return table->Locate("ID", {id}) ? table->FieldByName("STATE").AsInteger() : -1;
    };
    EXPECT_FALSE(page->CommandEnable(CMD_SEEK));
    EXPECT_TRUE(page->CommandEnable(CMD_ADD));
    // Only the created deliveries, 1 and 5, may be erased, while Change is open to all five.
    for (const auto &[id, erase] : {std::pair{1, true}, std::pair{2, false}, std::pair{3, false}, std::pair{4, false}, std::pair{5, true}}) {
        page->Focus(id);
        ASSERT_EQ(page->Focused()->ID(), id);
        EXPECT_EQ(page->CommandEnable(CMD_ERASE), erase) << id;
        EXPECT_TRUE(page->CommandEnable(CMD_CHANGE));
    }

    // Delete and Close in the wrong state beep and change nothing; the grid menu only opens on an
    // accepted delivery.
    const QByteArray before = Inst.TableBytes();
    // Delivery 2 is accepted, so it can not be deleted; delivery 1 is only created, so it can not
    // be closed.
    page->Focus(2);
    page->Delete();
    page->Focus(1);
    page->CloseDelivery();
    // The point lies on the focused row of delivery 1, so the menu is refused for its state and
    // not for a missed row.
    EXPECT_FALSE(page->ShowGridMenu(page->Grid()->visualRect(page->Grid()->currentIndex()).center()));
    EXPECT_EQ(Inst.TableBytes(), before);

    // Close without the right to change: nothing.
    page->Focus(2);
    // Delivery 2 is accepted, so its state would allow closing and only the missing right stops
    // it. The same call succeeds once the function is emptied below.
    page->OnMayChange = [] { return false; };
    page->CloseDelivery();
    EXPECT_EQ(state(2), 1);
    page->OnMayChange = {};
    // Closing an accepted one: state 2, this station; the row stays focused, greyed.
    page->CloseDelivery();
    EXPECT_EQ(state(2), 2);
    ASSERT_TRUE(page->Focused());
    EXPECT_EQ(page->Focused()->ID(), 2);
    EXPECT_TRUE(page->Rows().index(page->Grid()->currentIndex().row(), 0).data(Qt::ForegroundRole).isValid());

    // Delete asks; No keeps it, Yes removes the header and its lines only.
    page->Focus(1);
    Answer = MessageBoxes::NoButton;
    page->Delete();
    EXPECT_EQ(state(1), 0);
    Answer = MessageBoxes::YesButton;
    page->Delete();
    EXPECT_EQ(state(1), -1);
    // Both lines of delivery 1 are gone and the line of delivery 2 stored between them is still
    // there.
    EXPECT_EQ(Inst.Column("rtDelivDetls.DBF", "DELIVERYID"), QStringList{"2"});
    // One box for No and one for Yes: the refused commands and the closing above showed none.
    EXPECT_EQ(Boxes.size(), 2);

    // With closed deliveries hidden, the delivery just closed leaves the rows.
    TDeliveryRows{Inst}.Header(7, 1, QDate(2026, 3, 13), "Late van", 1, "DEL7", 1);
    // The header was written straight to the table, so the page has to read it before it can focus
    // it.
    page->Reload();
    page->FrameRetailStockDocGeneralFilter1->btnClearFilter->click();
    page->Focus(7);
    page->CloseDelivery();
    EXPECT_EQ(state(7), 2);
    // By now 1 is removed, 2, 3 and 7 are closed and 4 is marked deleted, which leaves 5.
    EXPECT_EQ(Shown(*page), (QList<int>{5}));

    // Add and Change reload and focus the delivery the dialog answered.
    TDeliveryRows{Inst}.Header(6, 3, QDate(2026, 3, 14), "New", 0, "DEL6", 1);
    // Stands in for the dialog: delivery 6 is already stored but not yet loaded by the page, so
    // focusing it proves the reload.
    page->OnAddDelivery = [] { return 6; };
    page->ExecuteCommand(CMD_ADD);
    EXPECT_EQ(page->Focused()->ID(), 6);
    int changed = 0;
    page->OnChangeDelivery = [&changed](int id) { changed = id; return true; };
    page->Focus(5);
    page->ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(changed, 5);
    EXPECT_EQ(page->Focused()->ID(), 5);

    // Preview asks the range and opens the report chosen from its menu.
    QList<bool> reports;
    page->OnAskDateRange = [](QDate &from, QDate &until) { from = QDate(2026, 3, 1); until = QDate(2026, 3, 31); return true; };
    page->OnShowReport = [&reports](bool missing, QDate from, QDate) { reports << missing; EXPECT_EQ(from, QDate(2026, 3, 1)); };
    ASSERT_EQ(page->PreviewMenu()->actions().size(), 2);
    page->PreviewMenu()->actions()[0]->trigger();
    page->PreviewMenu()->actions()[1]->trigger();
    // The first menu entry asks for the report with false, the second with true.
    EXPECT_EQ(reports, (QList<bool>{false, true}));
}

TEST_F(DeliveryViewFixture, BadTablesEndTheChangeNamingTheTableAndKeepTheRows)
{
    const QString header = QDir(Inst.Stock).filePath(QStringLiteral("rtDelivery.DBF"));
    const QString lines = QDir(Inst.Stock).filePath(QStringLiteral("rtDelivDetls.DBF"));
    const struct {
        const char *Case;
        std::function<void()> Spoil;
        const char *Lock;   // a file whose row 1 another program holds
        std::function<bool()> Run;
        const char *Error;
    } cases[] = {
        {"damaged lines", [&] {
             // In a dBASE header these four bytes hold the header length and the record length, so
             // the rows can no longer be located.
             QFile file(lines);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(8);
             file.write("\xff\xff\xff\xff", 4);
         }, nullptr, [&] { return DeleteStoredDelivery(Inst.Stock, 1); }, "Can not delete the delivery. Reason: rtDelivDetls.DBF: "},
        {"line locked by a till", [] {}, "lines", [&] { return DeleteStoredDelivery(Inst.Stock, 1); },
         "Can not delete the delivery. Reason: rtDelivDetls.DBF: "},
        {"header locked by a till", [] {}, "header", [&] { return CloseStoredDelivery(Inst.Stock, 2, 1); },
         "Can not close the delivery. Reason: rtDelivery.DBF: "},
        {"state of another type", [&] { ASSERT_TRUE(RetypeField(header, "STATE", 'D')); }, nullptr,
         [&] { return CloseStoredDelivery(Inst.Stock, 2, 1); }, "Can not close the delivery. Reason: rtDelivery.DBF: "},
    };
    // Every case spoils or locks the same two files, so their bytes are kept here and written back
    // before each one.
    QHash<QString, QByteArray> original;
    for (const QString &path : {header, lines}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        original.insert(path, file.readAll());
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        for (auto file = original.cbegin(); file != original.cend(); ++file) {
            QFile restore(file.key());
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
            restore.write(file.value());
        }
        c.Spoil();
        // Declared outside the condition so that the lock is held through the call and the
        // comparison, and is let go before the next case restores the files.
        std::unique_ptr<TTillRecordLock> lock;
        if (c.Lock) {
            // Row 3 of the lines is the second line of delivery 1, so a delete meets the lock
            // after a line it could have removed. Row 2 of the headers is delivery 2, the one
            // being closed.
            lock = std::make_unique<TTillRecordLock>(QString::fromLatin1(c.Lock) == "lines" ? lines : header, QString::fromLatin1(c.Lock) == "lines" ? 3 : 2);
            ASSERT_TRUE(lock->Held);
        }
        // Taken after the spoiling, so a difference can only come from the call under test.
        const QByteArray before = Inst.TableBytes();
        // Stays empty if nothing is thrown, and the check of the message then fails.
        QString error;
        try {
            c.Run();
        } catch (const Exception &e) {
            error = e.Message();
        }
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.Error))) << qPrintable(error);
        EXPECT_EQ(Inst.TableBytes(), before);
    }

    // The page shows a table it can not read as its message, with no rows.
    ASSERT_TRUE(RetypeField(header, "DELIV_DATE", 'N'));
    // Opening must still return a page: the error ends in a box and not in an exception.
    auto page = OpenPage();
    EXPECT_EQ(page->Rows().rowCount(), 0);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith("Can not read the deliveries. Reason: rtDelivery.DBF: ")) << qPrintable(Boxes.last());
}

// A delivery dialog that can not open its tables ends Add and Change with the reason told, the
// page still there.
TEST_F(DeliveryViewFixture, ADialogThatCanNotOpenItsTablesIsTold)
{
    auto page = OpenPage();
    const QList<int> shown = Shown(*page);
    // Only the lines table is spoiled, so the page can still list the headers while the dialog
    // fails on its own tables.
    ASSERT_TRUE(RetypeField(QDir(Inst.Stock).filePath(QStringLiteral("rtDelivDetls.DBF")), "PLU", 'D'));
    // No dialog function is set on this page, so Add and Change take the page's own way to the
    // dialog. Each must give one box.
    page->ExecuteCommand(CMD_ADD);
    page->Focus(1);
    page->ExecuteCommand(CMD_CHANGE);
    ASSERT_EQ(Boxes.size(), 2);
    for (const QString &box : Boxes)
        EXPECT_TRUE(box.startsWith("Can not open the delivery tables. Reason: rtDelivDetls.DBF")) << box.toStdString();
    EXPECT_EQ(Shown(*page), shown);
}

} // namespace
