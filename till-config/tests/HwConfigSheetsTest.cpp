/*
 * Drives the function dialog and the three sheets of the hardware configuration form much as a
 * user would, then compares the widgets with the data behind them. Two fixtures write tables into
 * a temporary folder through TConfigTablesWriter, which is closed before the data or the form is
 * opened on that folder. Message boxes go to a hook that answers at once, and modal dialogs are
 * answered by a handler that must be registered before the call that opens the dialog. The sheet
 * tests read stored values with a separate table object, so they see what reached the disk.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"
#include "till-config/DmConfigData.h"
#include "till-config/FunctionEditor.h"
#include "till-config/HwConfigEditors.h"
#include "till-config/HwConfigForm.h"
#include "till-config/PosUpdateDlg.h"
#include "till-config/tests/ConfigTablesWriter.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::AnswerNextModal;

namespace HwConfigSheetsTests {

// Separates station, port and device in the paths the trees show: Shop, COM1 and Receipt are
// joined by it.
const QString Bullet = QString(QChar(0x2022));

// ---- the function dialog ----

class FunctionDialog : public ::testing::Test {
protected:
    // A real message box would hold up the test run, so the hook answers OK. Function 2 is written
    // as deleted, which the include list and the check that confirming restores a function depend
    // on.
    void SetUp() override
    {
        MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &, int) { return MessageBoxes::OkButton; });
        Tables = std::make_unique<TConfigTablesWriter>(Folder.path());
        Tables->Function(1, "Tickets", 1);
        Tables->Function(2, "Orders", 2, 0, 0, true);
        Tables->Function(3, "Invoices", 3);
        Tables->Function(4, "Display", 4);
    }
    void TearDown() override { MessageBoxes::SetHook({}); }

    // Tests that need further rows have to write them before this call, since it closes the
    // writer. The fixture owns the data and SetDmConfigData gets a plain pointer, so Data must
    // outlive the dialogs built on it.
    TDmConfigData &Load()
    {
        Tables->Close();
        CreateKeyGenTable(Folder.path());
        Keys.Open(Folder.path());
        Data = std::make_unique<TDmConfigData>(Folder.path(), &Keys);
        SetDmConfigData(Data.get());
        return *Data;
    }

    static QStringList Ticked(const TFunctionEditor &editor)
    {
        QStringList names;
        for (int i = 0; i < editor.IncludeList()->count(); ++i)
            if (editor.IncludeList()->item(i)->checkState() == Qt::Checked)
                names << editor.IncludeList()->item(i)->text();
        return names;
    }

    // "OK": true when the dialog closed confirmed.
    static bool Confirm(TFunctionEditor &editor)
    {
        // A false result has two causes: the dialog refused the input and stayed open, or it
        // closed as cancelled. A test that must tell them apart also looks at isVisible(). The spy
        // has to be in place before TryAccept, or the signal is missed.
        editor.show();
        QSignalSpy finished(&editor, &QDialog::finished);
        editor.TryAccept();
        return !finished.isEmpty() && finished.front().front().toInt() == QDialog::Accepted;
    }

    QTemporaryDir Folder;
    std::unique_ptr<TConfigTablesWriter> Tables;
    TKeyGen Keys;
    std::unique_ptr<TDmConfigData> Data;
};

TEST_F(FunctionDialog, IncludeBitsAreShownAndThoseNotListedKept)
{
    TDmConfigData &data = Load();
    TFunction &display = *data.FunctionsList->Find(4);
    // Bits 0 and 2: functions 1 and 3; bit 1 is the deleted function 2, bit 3 the function itself,
    // bit 9 no function at all.
    display.Include = 0b1000001111;
    std::vector<TPrintGroup *> updated;
    TFunctionEditor editor(display, *data.FunctionsList, updated);
    // Of the four functions, the deleted 2 and the edited 4 are left out, so list row 0 is
    // function 1 and row 1 is function 3.
    EXPECT_EQ(editor.IncludeList()->count(), 2);
    EXPECT_EQ(Ticked(editor), (QStringList{"Tickets", "Invoices"}));
    EXPECT_EQ(editor.TypeBox()->currentIndex(), 4);
    EXPECT_EQ(editor.PrintGroupBox()->currentIndex(), -1);
    // Unchanged, the dialog closes as cancelled: the bits it does not list are no change.
    EXPECT_FALSE(Confirm(editor));
    EXPECT_EQ(display.Include, 0b1000001111u);

    // Unticking "Invoices" clears its bit only; a change of letter case only confirms the name.
    TFunctionEditor again(display, *data.FunctionsList, updated);
    // Row 1 is function 3, bit 2 with the value 4, so 0b1000001111 becomes 0b1000001011. Bits 1, 3
    // and 9 have no row in the list and are carried over.
    again.IncludeList()->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(Confirm(again));
    EXPECT_EQ(display.Include, 0b1000001011u);
    TFunctionEditor renamed(display, *data.FunctionsList, updated);
    renamed.NameEdit()->setText(QStringLiteral("DISPLAY"));
    EXPECT_TRUE(Confirm(renamed));
    EXPECT_EQ(display.Name(), QStringLiteral("DISPLAY"));

    // An empty name is refused; confirming a deleted function brings it back.
    TFunction &orders = *data.FunctionsList->Find(2);
    TFunctionEditor deleted(orders, *data.FunctionsList, updated);
    deleted.NameEdit()->setText(QStringLiteral("  "));
    EXPECT_FALSE(Confirm(deleted));
    EXPECT_TRUE(deleted.isVisible());
    // This is the name already stored, so the return from deletion is the change that makes the
    // dialog count as confirmed.
    deleted.NameEdit()->setText(QStringLiteral("Orders"));
    EXPECT_TRUE(Confirm(deleted));
    EXPECT_FALSE(orders.Deleted);
}

TEST_F(FunctionDialog, PrintGroupsAreAddedWithGeneratorIdsAndRenamedOnTheSpot)
{
    TDmConfigData &data = Load();
    TFunction &tickets = *data.FunctionsList->Find(1);
    std::vector<TPrintGroup *> updated;
    TFunctionEditor editor(tickets, *data.FunctionsList, updated);
    // Action 1 of the menu changes the selected print group; with none selected it has nothing to
    // act on and is disabled.
    QAction *change = editor.PrintGroupMenu()->actions().at(1);
    EXPECT_FALSE(change->isEnabled());

    // The first group of an installation takes the generator's ID.
    AnswerNextModal([](QWidget *dialog) {
        auto *names = dynamic_cast<TFormPrintGroupEditor *>(dialog);
        ASSERT_NE(names, nullptr);
        EXPECT_TRUE(names->NameEdit()->text().isEmpty());
        names->OKButton()->click();   // empty: refused
        ASSERT_TRUE(names->isVisible());
        names->NameEdit()->setText(QStringLiteral("Kitchen"));
        names->OKButton()->click();
    });
    editor.EditPrintGroup(true);
    ASSERT_EQ(data.PrintGroupList->Count(), 1);
    EXPECT_EQ((*data.PrintGroupList)[0]->ID(), 1);
    EXPECT_EQ(editor.PrintGroupBox()->currentText(), QStringLiteral("1 Kitchen"));
    EXPECT_TRUE(change->isEnabled());
    // Adding a group is not an update in this sense; the vector collects renamed groups, as its
    // size of 1 after the rename shows.
    EXPECT_TRUE(updated.empty());

    AnswerNextModal([](QWidget *dialog) {
        auto *names = dynamic_cast<TFormPrintGroupEditor *>(dialog);
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(names->NameEdit()->text(), QStringLiteral("Kitchen"));
        names->NameEdit()->setText(QStringLiteral("Hot kitchen"));
        names->OKButton()->click();
    });
    editor.EditPrintGroup(false);
    EXPECT_EQ(editor.PrintGroupBox()->currentText(), QStringLiteral("1 Hot kitchen"));
    EXPECT_EQ(data.GetPrintGroupName(1), QStringLiteral("Hot kitchen"));
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_TRUE(Confirm(editor));
    EXPECT_EQ(tickets.PrintGroupId, 1);

    // A renamed group confirms a dialog that changes nothing else, so callers redraw.
    TFunctionEditor unchanged(tickets, *data.FunctionsList, updated);
    EXPECT_TRUE(Confirm(unchanged));
    // Emptied so that the renamed group can't be the reason the next dialog confirms; clearing the
    // print group, from 1 to 0, has to be enough by itself.
    updated.clear();
    TFunctionEditor cleared(tickets, *data.FunctionsList, updated);
    cleared.ClearPrintGroup();
    EXPECT_FALSE(cleared.PrintGroupMenu()->actions().at(1)->isEnabled());
    EXPECT_TRUE(Confirm(cleared));
    EXPECT_EQ(tickets.PrintGroupId, 0);
}

// ---- the sheets ----

class HwConfigSheets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook answers Yes and keeps each text in Boxes, so a test can check that a message
        // came or that none did. It captures this, so TearDown has to take it out before the
        // fixture goes.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::YesButton;
        });
        Settings.UpdateSystemConfig = false;
        SetDravikData(&Settings);
        Tables = std::make_unique<TConfigTablesWriter>(Folder.path());
        // The fourth and the last value decide which stations the routing sheet shows. Shop and
        // Photo qualify; Office has the number 5 but the wrong kind, Spare has the right kind but
        // the number 0, and Kitchen has the number 0 as well.
        Tables->Station(1, "Shop", "10.0.0.11", 2, 3500, 1);
        Tables->Station(2, "Kitchen", "10.0.0.20", 4, 3500, 0);
        Tables->Station(3, "Office", "10.0.0.10", 1, 3500, 5);   // back office only
        Tables->Station(4, "Spare", "10.0.0.12", 2, 3500, 0);    // no till number
        Tables->Station(5, "Photo", "10.0.0.13", 16, 3500, 3);
        Tables->Port(1, "COM1", 1, 0);
        Tables->Port(2, "COM1", 2, 0);
        // The numbers in the last argument are the function types a device type can serve. They
        // are types, not function IDs, although the two coincide in this data.
        Tables->DeviceType(1, "Receipt printer", true, "1 3");
        Tables->DeviceType(2, "Display", true, "4");
        Tables->DeviceType(3, "Scanner", false, "0");
        // Devices 1 and 3 share a name and a type but sit on different stations: port 1 belongs to
        // Shop, port 2 to Kitchen. The driver proposal checked in the devices test rests on this
        // pair.
        Tables->Device(1, "Receipt", 1, 1);
        Tables->Device(2, "Kitchen printer", 1, 2);
        Tables->Device(3, "Receipt", 1, 2);
        Tables->Device(4, "Pole", 2, 1);
        Tables->Function(1, "Tickets", 1);
        Tables->Function(2, "Orders", 2);
        Tables->Function(3, "Invoices", 3);
        Tables->Function(4, "Display", 4);
        Tables->Assignment(1, "Tickets-1", 1, 1, "EPSON.DLL", "TICKET.FR3");
        Tables->Assignment(2, "Invoices on kitchen", 3, 2, "STAR.DLL");
        Tables->Schema(1, "Default", true);
        // Row 1 is the profile Counter under Shop. Row 2 is the routing row in it and uses
        // assignment 1, so deleting that assignment takes row 2 and leaves row 1.
        Tables->SchemaRow(1, "Counter", 1, 1, 0, 0, -1);
        Tables->SchemaRow(2, "", 1, 1, 1, 0, 1);
        for (const char *file : {"EPSON.DLL", "STAR.DLL", "TICKET.FR3", "ORDER.INI"}) {
            QFile touch(QDir(Folder.path()).filePath(QLatin1String(file)));
            ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
        }
    }
    void TearDown() override
    {
        // The form goes first, while the settings and the message hook are still in place.
        Page.reset();
        SetDravikData(nullptr);
        MessageBoxes::SetHook({});
    }

    THwConfigForm &Open(int sheet)
    {
        // The writer is closed first so that the form opens finished files. To open the form a
        // second time in one test, reset Page and create a new writer before this call. The sheet
        // is selected last because entering one does work of its own, such as dropping assignments
        // of missing devices.
        Tables->Close();
        Page = std::make_unique<THwConfigForm>(nullptr, Folder.path());
        Page->SetFormName(QStringLiteral("THwConfigForm"));
        Page->AfterConstruction();
        Page->OpenView();
        Page->Sheets()->setCurrentIndex(sheet);
        return *Page;
    }

    // The path is split at "/" and followed down by the text of column 0, taking the first match
    // at each level: "Shop/Counter" is the row Counter under Shop. A missing step gives nullptr.
    // While row is null, the search runs over the top-level rows.
    static QTreeWidgetItem *Find(QTreeWidget *tree, const QString &path)
    {
        QTreeWidgetItem *row = nullptr;
        for (const QString &name : path.split(QLatin1Char('/'))) {
            QTreeWidgetItem *found = nullptr;
            const int count = row ? row->childCount() : tree->topLevelItemCount();
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem *child = row ? row->child(i) : tree->topLevelItem(i);
                if (child->text(0) == name)
                    found = child;
            }
            if (!found)
                return nullptr;
            row = found;
        }
        return row;
    }

    // A null row gives an empty list, so a caller that must tell a missing row from a childless
    // one needs a check of its own.
    static QStringList Texts(QTreeWidgetItem *row, int column = 0)
    {
        QStringList texts;
        for (int i = 0; row && i < row->childCount(); ++i)
            texts << row->child(i)->text(column);
        return texts;
    }

    static QStringList Roots(QTreeWidget *tree)
    {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(0);
        return texts;
    }

    TDeviceDragObject DeviceDrag(int id) const { return {Page->Data().DevicesList->Find(id)}; }
    TLogDeviceDragObject AssignmentDrag(int id) const { return {Page->Data().FuncDevicesList->Find(id)}; }

    // A table object of its own reads the file, not the form's lists. Values come in the order the
    // reader steps through the records, which tests rely on when they pick one with at(1) or
    // last().
    QStringList Stored(const char *table, const char *field) const
    {
        TTable reader;
        reader.SetDatabaseName(Folder.path());
        reader.SetTableName(QLatin1String(table));
        reader.Open();
        QStringList values;
        for (reader.First(); !reader.Eof(); reader.Next())
            values << reader.FieldByName(QLatin1String(field)).AsString();
        return values;
    }

    // A file that can't be opened reads as empty text. It is opened without text mode, so line
    // ends stay CR LF and expected texts have to spell them out.
    QString Read(const char *name) const
    {
        QFile file(QDir(Folder.path()).filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    // Answers the next name question with `name`, checking the proposal.
    static void AnswerName(const QString &expectedProposal, const QString &name)
    {
        // Both strings are captured by value, because the handler runs after AnswerName has
        // returned. The dialog is known here as a plain QWidget, so accept is called by name.
        AnswerNextModal([expectedProposal, name](QWidget *dialog) {
            auto *box = dialog->findChild<QLineEdit *>();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), expectedProposal);
            box->setText(name);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }

    QTemporaryDir Folder;
    TDravikData Settings;
    std::unique_ptr<TConfigTablesWriter> Tables;
    std::unique_ptr<THwConfigForm> Page;
    QStringList Boxes;
};

TEST_F(HwConfigSheets, FunctionsAreAddedUpTo32AndDeletedOnesKeepTheirIds)
{
    Tables->PrintGroup(1, "Kitchen");
    // Include 0b11 stands for functions 1 and 2, whose names column 3 shows on separate lines. The
    // deleted mark appears as a tick in column 5 and as gray text.
    Tables->Function(5, "Cash drawer", 5, 0b11, 1, true);
    THwConfigForm &page = Open(THwConfigForm::shFunctions);
    QTreeView *tree = page.FunctionsTree();
    const QAbstractItemModel &rows = *tree->model();
    const auto cell = [&rows](int row, int column, int role = Qt::DisplayRole) { return rows.index(row, column).data(role); };
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(cell(4, 2).toString(), QStringLiteral("Cashdrawer"));
    EXPECT_EQ(cell(4, 3).toString(), QStringLiteral("Tickets\nOrders"));
    EXPECT_EQ(cell(4, 4).toString(), QStringLiteral("1 Kitchen"));
    EXPECT_EQ(cell(4, 5, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(cell(4, 1, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::gray));

    // A new printer function takes the next ID and joins the printers list.
    EXPECT_TRUE(page.CommandEnable(CMD_ADD));
    AnswerNextModal([](QWidget *dialog) {
        auto *editor = dynamic_cast<TFunctionEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->NameEdit()->setText(QStringLiteral("Bar printer"));
        editor->TypeBox()->setCurrentIndex(2);
        editor->TryAccept();
    });
    page.ExecuteCommand(CMD_ADD);
    ASSERT_EQ(rows.rowCount(), 6);
    // The deleted function 5 still holds its ID, so the new one gets 6, and its row becomes the
    // current one.
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("6"));
    EXPECT_EQ(Stored("LOGDEVICES.DBF", "NAME").last(), QStringLiteral("Bar printer"));
    const QList<QPair<QString, int>> printers{{"Tickets", 1}, {"Orders", 2}, {"Invoices", 3}, {"Bar printer", 6}};
    EXPECT_EQ(Settings.PrintersList, printers);

    // Deleting a function marks it, takes its assignments and routing rows along, and keeps its ID.
    tree->setCurrentIndex(rows.index(0, 0));
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_TRUE(page.Data().FunctionsList->Find(1)->Deleted);
    EXPECT_EQ(cell(0, 5, Qt::CheckStateRole).toInt(), Qt::Checked);
    // Assignment 1 belonged to function 1 and routing row 2 used that assignment, so both go. The
    // profile in row 1 stays, now without routing rows.
    EXPECT_EQ(Stored("FUNCDEVICE.DBF", "ID"), QStringList{"2"});
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "ID"), QStringList{"1"});
    EXPECT_EQ(Settings.PrintersList.size(), 3);

    // Function IDs are the bits of an include set: none above 32.
    Page.reset();
    Tables = std::make_unique<TConfigTablesWriter>(Folder.path());
    // F32 is written as deleted, so 31 functions are live. Adding is refused all the same, because
    // a deleted function keeps its ID and with it its bit.
    for (int id = 1; id <= 32; ++id)
        Tables->Function(id, QStringLiteral("F%1").arg(id), 0, 0, 0, id == 32);
    THwConfigForm &full = Open(THwConfigForm::shFunctions);
    EXPECT_FALSE(full.CommandEnable(CMD_ADD));
}

TEST_F(HwConfigSheets, DevicesSheetDropsProposeNamesAndDrivers)
{
    THwConfigForm &page = Open(THwConfigForm::shDevices);
    QTreeWidget *left = page.FuncDevicesTree();
    EXPECT_EQ(Roots(left), (QStringList{"Display", "Invoices", "Orders", "Tickets"}));
    EXPECT_EQ(Roots(page.DevicesTree()), (QStringList{"Display", "Receipt printer"}));
    EXPECT_EQ(Texts(Find(page.DevicesTree(), "Receipt printer")),
              (QStringList{"Kitchen" + Bullet + "COM1" + Bullet + "Kitchen printer", "Kitchen" + Bullet + "COM1" + Bullet + "Receipt",
                           "Shop" + Bullet + "COM1" + Bullet + "Receipt"}));
    QTreeWidgetItem *tickets = Find(left, "Tickets");
    EXPECT_EQ(tickets->background(0).color(), QColor(165, 206, 239));
    EXPECT_EQ(Texts(tickets, 1), QStringList{"Shop" + Bullet + "COM1" + Bullet + "Receipt"});
    EXPECT_EQ(Texts(tickets, 2), QStringList{"EPSON.DLL"});

    // A printer of types 1 and 3 serves tickets, not orders; a display serves neither.
    EXPECT_FALSE(page.CanDropDevice(DeviceDrag(3), Find(left, "Orders")));
    EXPECT_FALSE(page.CanDropDevice(DeviceDrag(4), tickets));
    EXPECT_TRUE(page.CanDropDevice(DeviceDrag(3), tickets->child(0)));

    // The second "Receipt" takes over the driver and layout of the first; the name is made unique.
    AnswerNextModal([](QWidget *dialog) {
        auto *editor = dynamic_cast<TLogicalDeviceEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->NameEdit()->text(), QStringLiteral("Tickets-2"));
        EXPECT_EQ(editor->DriverBox()->currentText(), QStringLiteral("EPSON.DLL"));
        EXPECT_EQ(editor->FormBox()->currentText(), QStringLiteral("TICKET.FR3"));
        editor->TryAccept();
    });
    page.DropDevice(DeviceDrag(3), tickets->child(0));
    ASSERT_EQ(tickets->childCount(), 2);
    EXPECT_EQ(left->currentItem()->text(0), QStringLiteral("Tickets-2"));
    EXPECT_EQ(Stored("FUNCDEVICE.DBF", "NAME"), (QStringList{"Tickets-1", "Invoices on kitchen", "Tickets-2"}));

    // A stored driver that is a path is no proposal; a cancelled dialog adds nothing.
    page.Data().FuncDevicesList->Find(2)->Driver = QStringLiteral("..\\..\\evil.dll");
    AnswerNextModal([](QWidget *dialog) {
        auto *editor = dynamic_cast<TLogicalDeviceEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->NameEdit()->text(), QStringLiteral("Invoices-1"));
        EXPECT_EQ(editor->DriverBox()->currentIndex(), -1);
        editor->reject();
    });
    page.DropDevice(DeviceDrag(2), Find(left, "Invoices"));
    EXPECT_EQ(Find(left, "Invoices")->childCount(), 1);
    EXPECT_EQ(page.Data().FuncDevicesList->Count(), 3);

    // Erase takes the assignment with its routing rows.
    left->setCurrentItem(Find(left, "Tickets/Tickets-1"));
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(Stored("FUNCDEVICE.DBF", "NAME"), (QStringList{"Invoices on kitchen", "Tickets-2"}));
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "ID"), QStringList{"1"});
    left->setCurrentItem(Find(left, "Tickets"));
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));
}

TEST_F(HwConfigSheets, EnteringTheDevicesSheetDropsAssignmentsOfMissingDevices)
{
    // Device 99 does not exist. Routing row 3 uses this assignment, so it has to go too, or it
    // would refer to an assignment that is no longer there.
    Tables->Assignment(3, "Lost", 1, 99, "EPSON.DLL");
    Tables->SchemaRow(3, "", 1, 1, 3, 0, 1);
    {
        THwConfigForm &page = Open(THwConfigForm::shDevices);
        EXPECT_EQ(Texts(Find(page.FuncDevicesTree(), "Tickets")), QStringList{"Tickets-1"});
        EXPECT_EQ(Stored("FUNCDEVICE.DBF", "ID"), (QStringList{"1", "2"}));
        EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "ID"), (QStringList{"1", "2"}));
    }
    // With the device table unreadable, nothing is deleted.
    Page.reset();
    Tables = std::make_unique<TConfigTablesWriter>(Folder.path());
    Tables->Assignment(1, "Tickets-1", 1, 1, "EPSON.DLL");
    Tables->Schema(1, "Default", true);
    Tables->SchemaRow(1, "Counter", 1, 1, 0, 0, -1);
    Tables->SchemaRow(2, "", 1, 1, 1, 0, 1);
    Tables->Close();
    // A folder under the table's name can't be opened as a table, which gives a device table that
    // is present but unreadable. Every device then looks missing, and dropping assignments on that
    // evidence would wipe out good data, so the form has to turn read-only instead.
    ASSERT_TRUE(QFile::remove(QDir(Folder.path()).filePath("PHDEVICES.DBF")));
    ASSERT_TRUE(QDir(Folder.path()).mkdir("PHDEVICES.DBF"));
    THwConfigForm &page = Open(THwConfigForm::shDevices);
    EXPECT_TRUE(page.ReadOnly());
    // Routing is entered as well, to show that a change of sheet doesn't delete the rows either.
    page.Sheets()->setCurrentIndex(THwConfigForm::shRouting);
    EXPECT_EQ(page.Data().FuncDevicesList->Count(), 1);
    EXPECT_EQ(Stored("FUNCDEVICE.DBF", "ID"), QStringList{"1"});
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "ID"), (QStringList{"1", "2"}));
}

TEST_F(HwConfigSheets, RoutingDropsBuildProfilesAndRows)
{
    // A second assignment of Tickets, on device 3 in Kitchen, gives the routing row of Tickets
    // another device of the same function to take.
    Tables->Assignment(3, "Tickets-2", 1, 3, "EPSON.DLL");
    THwConfigForm &page = Open(THwConfigForm::shRouting);
    QTreeWidget *tree = page.RoutingTree();
    // Tills and photo-check stations with a till number, in list order.
    EXPECT_EQ(Roots(tree), (QStringList{"Shop", "Photo"}));
    EXPECT_EQ(tree->topLevelItem(0)->text(1), QStringLiteral("1"));
    EXPECT_EQ(Roots(page.RoutingDevicesTree()), (QStringList{"Invoices", "Tickets"}));
    QTreeWidgetItem *counter = Find(tree, "Shop/Counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->child(0)->text(0), QStringLiteral("Tickets"));
    EXPECT_EQ(counter->child(0)->text(1), "Shop" + Bullet + "COM1" + Bullet + "Tickets-1");

    // A station without profiles proposes "Default profile"; a cancelled question adds nothing.
    QTreeWidgetItem *photo = Find(tree, "Photo");
    AnswerNextModal([](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "reject"); });
    // The drop asks for a profile name first, so a rejected question must leave neither a profile
    // nor a routing row behind.
    page.DropLogDevice(AssignmentDrag(2), photo, 0);
    EXPECT_EQ(photo->childCount(), 0);
    AnswerName(QStringLiteral("Default profile"), QStringLiteral("Default profile"));
    page.DropLogDevice(AssignmentDrag(2), photo, 0);
    ASSERT_EQ(Texts(photo), QStringList{"Default profile"});
    EXPECT_EQ(Texts(photo->child(0)), QStringList{"Invoices"});
    EXPECT_EQ(tree->currentItem(), photo->child(0)->child(0));
    // With a profile there, the proposal is empty.
    AnswerName(QString(), QStringLiteral("Evening"));
    page.DropLogDevice(AssignmentDrag(1), photo, 0);
    EXPECT_EQ(Texts(photo), (QStringList{"Default profile", "Evening"}));

    // One assignment goes into a profile once.
    EXPECT_FALSE(page.CanDropLogDevice(AssignmentDrag(1), counter, 0));
    EXPECT_TRUE(page.CanDropLogDevice(AssignmentDrag(2), counter, 0));
    page.DropLogDevice(AssignmentDrag(2), counter, 0);
    EXPECT_EQ(Texts(counter), (QStringList{"Tickets", "Invoices"}));
    EXPECT_FALSE(page.CanDropLogDevice(AssignmentDrag(2), counter, 0));

    // On a routing row: only an assignment of the same function; the "Device" cell sets the
    // primary, any other the alternative.
    QTreeWidgetItem *routing = counter->child(0);
    EXPECT_FALSE(page.CanDropLogDevice(AssignmentDrag(2), routing, 1));
    // Column 2 is set first, then column 1 with the same assignment: primary and alternative may
    // be equal, and setting one leaves the other as it was.
    page.DropLogDevice(AssignmentDrag(3), routing, 2);
    EXPECT_EQ(routing->text(2), "Kitchen" + Bullet + "COM1" + Bullet + "Tickets-2");
    page.DropLogDevice(AssignmentDrag(3), routing, 1);
    EXPECT_EQ(routing->text(1), "Kitchen" + Bullet + "COM1" + Bullet + "Tickets-2");
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "DEVICEID").at(1), QStringLiteral("3"));
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "ALTERNATIV").at(1), QStringLiteral("3"));
    {
        // A till holds the row: the drop is refused and the row shows what is stored.
        TestSupport::TTillRecordLock till(QDir(Folder.path()).filePath(QStringLiteral("SCHEMADETAIL.DBF")), 2);
        ASSERT_TRUE(till.Held);
        page.DropLogDevice(AssignmentDrag(1), routing, 1);
    }
    ASSERT_EQ(Boxes.filter(QStringLiteral("Can not save")).size(), 1) << qPrintable(Boxes.join(QStringLiteral("\n")));
    // Three places have to agree after the refused drop: the row's text, the object behind it and
    // the stored record, all still at assignment 3.
    EXPECT_EQ(routing->text(1), "Kitchen" + Bullet + "COM1" + Bullet + "Tickets-2");
    EXPECT_EQ(static_cast<TSchemaDetail *>(THwConfigForm::ItemOf(routing))->DeviceID, 3);
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "DEVICEID").at(1), QStringLiteral("3"));

    // Change renames a profile; Erase "Item" on a profile takes its rows.
    tree->setCurrentItem(counter);
    AnswerName(QStringLiteral("Counter"), QStringLiteral("Front counter"));
    page.ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(counter->text(0), QStringLiteral("Front counter"));
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "NAME").at(0), QStringLiteral("Front counter"));
    // Three rows are to go: the profile and its two routing rows, Tickets and Invoices. The
    // counter pointer must not be used after the deletion.
    const int rowsBefore = Stored("SCHEMADETAIL.DBF", "ID").size();
    page.DeleteRoutingItem();
    EXPECT_EQ(Texts(Find(tree, "Shop")), QStringList{});
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "ID").size(), rowsBefore - 3);
}

TEST_F(HwConfigSheets, SchemasAreCopiesOfSchemaOneAndUpdateWritesTheActiveOne)
{
    Tables->Assignment(3, "Tickets-2", 1, 3, "EPSON.DLL");
    THwConfigForm &page = Open(THwConfigForm::shRouting);
    // Schema 1 cannot be deleted: without a row there is nothing to erase.
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    EXPECT_EQ(page.RoutingEraseMenu(), nullptr);

    AnswerName(QString(), QStringLiteral("Summer"));
    page.AddSchema();
    ASSERT_EQ(page.SchemaTabs()->count(), 2);
    EXPECT_EQ(page.SchemaTabs()->tabText(page.SchemaTabs()->currentIndex()), QStringLiteral("Summer"));
    QTreeWidgetItem *counter = Find(page.RoutingTree(), "Shop/Counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(Texts(counter), QStringList{"Tickets"});
    EXPECT_NE(page.Data().SchemasList->Find(2), nullptr);
    // The copy is the schema's own: a routing row changed here leaves schema 1 alone.
    page.DropLogDevice(AssignmentDrag(3), counter->child(0), 1);
    page.SchemaTabs()->setCurrentIndex(0);
    EXPECT_EQ(Find(page.RoutingTree(), "Shop/Counter")->child(0)->text(1), "Shop" + Bullet + "COM1" + Bullet + "Tickets-1");

    // The Summer schema is made the active one and written.
    page.SchemaTabs()->setCurrentIndex(1);
    AnswerNextModal([](QWidget *dialog) {
        auto *update = dynamic_cast<TPosUpdateDlg *>(dialog);
        ASSERT_NE(update, nullptr);
        QTreeWidget &schemas = *update->Frame().SchemaTreeList();
        // Selecting an item in code is not a click, so the click handler is called by hand to make
        // Summer the chosen schema.
        schemas.setCurrentItem(schemas.topLevelItem(1));
        update->Frame().SchemaTreeListClick();
        update->accept();
    });
    page.ExecuteCommand(CMD_SEEK);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    // Shop has till number 1, hence POS1. Its Counter profile in Summer routes Tickets to
    // assignment 3, whose device sits at Kitchen, so the till's file names Kitchen's address and
    // port.
    EXPECT_EQ(Read("POS1.pos"), QStringLiteral("[Profiles]\r\n0=Counter\r\n[Device0.1]\r\nStationID=2\r\nStationName=Kitchen\r\n"
                                               "StationAddress=10.0.0.20\r\nPort=3500\r\nDeviceID=3\r\nDeviceName=Tickets-2\r\n"
                                               "Task=1\r\nTaskType=1\r\n"));
    // Kitchen gets a file because a routed device hangs on its COM1. Shop gets none, since the
    // active schema uses no device there. Layout is empty because assignment 3 was written without
    // one.
    EXPECT_EQ(Read("Kitchen.srv"),
              QStringLiteral("[Settings]\r\nIP_Port=3500\r\n[Devices]\r\n1=Device1\r\n[Device1]\r\nID=3\r\nDriver=EPSON.DLL\r\n"
                             "Layout=\r\nPort=COM1\r\nTask=1\r\nInclude=0\r\nDeviceName=Receipt\r\n[COM1]\r\nPortType=0\r\n"
                             "BaudRate=19200\r\nDataBits=8\r\nParity=None\r\nStopBits=1\r\nFlowControl=Hardware\r\n"));
    EXPECT_FALSE(QFile::exists(QDir(Folder.path()).filePath("Shop.srv")));

    // Deleting the active schema: its tab, its rows and the schema go; the update then says so.
    const QStringList rowsBefore = Stored("SCHEMADETAIL.DBF", "ID");
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));
    page.DeleteCurrentSchema();
    EXPECT_EQ(page.SchemaTabs()->count(), 1);
    EXPECT_EQ(Stored("SCHEMA.DBF", "ID"), QStringList{"1"});
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", "ID"), (QStringList{"1", "2"}));
    // Summer was the active schema, so its deletion leaves none active; schema 1 does not take
    // over by itself. Accepting the dialog with nothing picked therefore ends in a message.
    AnswerNextModal([](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "accept"); });
    page.ExecuteCommand(CMD_SEEK);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("No routing schema is active")));
}

TEST_F(HwConfigSheets, EverySheetExports)
{
    THwConfigForm &page = Open(THwConfigForm::shFunctions);
    const QString html = QDir(Folder.path()).filePath(QStringLiteral("sheet.html"));
    // The same file is written on each pass, so its text is read before the next sheet is
    // exported. The routing sheet is recognised by a profile name, the other two by a function
    // name.
    for (int sheet : {THwConfigForm::shFunctions, THwConfigForm::shDevices, THwConfigForm::shRouting}) {
        page.Sheets()->setCurrentIndex(sheet);
        page.ExportSheet(html, TReportExportFormat::Html);
        const QString text = Read("sheet.html");
        EXPECT_TRUE(text.contains(sheet == THwConfigForm::shRouting ? QStringLiteral("Counter") : QStringLiteral("Tickets")))
            << sheet;
    }
}

} // namespace HwConfigSheetsTests
