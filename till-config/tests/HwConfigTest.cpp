/*
 * Exercises the till configuration's dialogs, hardware page and data classes against real table
 * files in a temporary folder, and checks both what the screen shows and what a separate reader
 * finds on disk. Dialog tests put an editor over a plain item and judge how its OK ended. Page
 * tests share a fixture: its writer lays down the tables and is closed before the form opens on
 * the same folder. Message boxes go to a hook that records their text, and a modal dialog is
 * answered by a callback queued before the command that opens it. The later tests hold row locks
 * or kill an action midway, then compare the folder with its state before.
 */
#include "core/InputQueryDlg.h"
#include "core/MessageBoxes.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Refusal.h"
#include "till-config/ConfigItems.h"
#include "platform/os/Exception.h"
#include "testing/KillHarness.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"
#include "till-config/DmConfigData.h"
#include "till-config/HwConfigEditors.h"
#include "till-config/HwConfigForm.h"
#include "till-config/FunctionEditor.h"
#include "till-config/PosUpdateDlg.h"
#include "till-config/TillConfigFiles.h"
#include "till-config/tests/ConfigTablesWriter.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::AnswerNextModal;

namespace HwConfigTests {

// How a dialog's "OK" ended: closed confirmed, closed as cancelled, or refused (still open).
enum TOutcome { Confirmed, Cancelled, Refused };

// The outcome is read from the finished signal, because TryAccept reports nothing to this caller.
// No signal means the dialog refused and is still open, so the same dialog can be corrected and
// pressed again. Each call makes its own spy, so an earlier closing does not count.
template <class Dialog>
TOutcome PressOk(Dialog &dialog)
{
    dialog.show();
    // The spy has to be connected before TryAccept, as it records nothing emitted earlier.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.TryAccept();
    if (finished.isEmpty())
        return Refused;
    // The first front() is the first emission and the second its first argument, the dialog's
    // result code.
    return finished.front().front().toInt() == QDialog::Accepted ? Confirmed : Cancelled;
}

// ---- the dialogs ----

TEST(HwEditors, StationAddressPortTillNumberAndName)
{
    // For a Refused row the loop checks that the station stayed empty and goes on to the next, so
    // StoredIP and StoredPort matter for the Confirmed rows alone. MaxTill 0 allows no till number
    // but 0.
    struct Case {
        const char *Name;
        const char *Address;
        int TillNumber;
        int MaxTill;
        TOutcome Expected;
        const char *StoredIP;
        int StoredPort;
    };
    const Case cases[] = {
        {"Shop", "10.0.0.5:4000", 0, 0, Confirmed, "10.0.0.5", 4000},
        {"Shop", " 10.0.0.5 ", 0, 0, Confirmed, "10.0.0.5", 3500},
        {"Shop", "10.0.0.5:abc", 0, 0, Confirmed, "10.0.0.5", 3500},
        {"Shop", "10.0.0.5", 3, 0, Refused, "", 3500},   // no NumberPos: only 0
        {"Shop", "10.0.0.5", 3, 5, Confirmed, "10.0.0.5", 3500},
        {"  ", "10.0.0.5", 0, 0, Refused, "", 3500},
        // The name becomes "<name>.srv" in the configuration folder.
        {"../etc", "", 0, 0, Refused, "", 3500},
        {"a/b", "", 0, 0, Refused, "", 3500},
        {"C:till", "", 0, 0, Refused, "", 3500},
        {"\\\\server\\share", "", 0, 0, Refused, "", 3500},
        {"..", "", 0, 0, Refused, "", 3500},
        {"bad\tname", "", 0, 0, Refused, "", 3500},
    };
    for (const Case &c : cases) {
        TStation station;
        station.StationID = c.TillNumber;   // a stored number is shown even above the highest allowed
        TStationEditor editor(station, c.MaxTill);
        EXPECT_EQ(editor.TillNumberBox()->value(), c.TillNumber);
        editor.NameEdit()->setText(QString::fromUtf8(c.Name));
        editor.AddressEdit()->setText(QString::fromUtf8(c.Address));
        // The role at index 1 stands for bit 1, so ticking it alone gives 1 << 1, the mask of 2
        // expected below.
        editor.RoleList()->item(1)->setCheckState(Qt::Checked);
        EXPECT_EQ(PressOk(editor), c.Expected) << c.Name << " " << c.Address;
        if (c.Expected == Refused) {
            // A refusal puts the focus on the box at fault. With till number 3 and a maximum of 0
            // that is the number box; the other refused rows have till number 0 and fail on the
            // name. The cast gives both branches of the conditional one pointer type.
            QWidget *box = c.TillNumber > c.MaxTill ? static_cast<QWidget *>(editor.TillNumberBox()) : editor.NameEdit();
            EXPECT_EQ(editor.focusWidget(), box) << c.Name;
            // A refused OK leaves the item untouched: neither the name nor the address typed above
            // may have reached the station.
            EXPECT_TRUE(station.Name().isEmpty());
            EXPECT_TRUE(station.IP.isEmpty());
            continue;
        }
        EXPECT_EQ(station.IP, QLatin1String(c.StoredIP)) << c.Address;
        EXPECT_EQ(station.IPPort, c.StoredPort) << c.Address;
        EXPECT_EQ(station.RoleMask, 2u);
        EXPECT_EQ(station.StationID, c.TillNumber);
    }
}

// Goes through three states of the folder: no Sales.ini, one without the key, and one with it. The
// first two both give 0, so a missing file is not an error to the caller but means that no till
// number can be given.
TEST(HwEditors, NumberPosIsReadFromSalesIni)
{
    QTemporaryDir folder;
    EXPECT_EQ(MaxTillNumber(folder.path()), 0);
    QFile ini(QDir(folder.path()).filePath(QStringLiteral("Sales.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SALES]\r\nName=Shop\r\n");
    ini.close();
    EXPECT_EQ(MaxTillNumber(folder.path()), 0);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[SALES]\r\nNumberPos=12\r\n");
    ini.close();
    EXPECT_EQ(MaxTillNumber(folder.path()), 12);
}

// The two editors treat letter case differently. For the station, "Shop" and "SHOP" are the same
// name, so OK ends as cancelled and the old spelling stays. The device takes over "EPSON" as
// typed, together with its damage mark.
TEST(HwEditors, ACaseOnlyChangeCancelsTheStationButConfirmsTheDevice)
{
    TStation station;
    station.SetName(QStringLiteral("Shop"));
    station.IP = QStringLiteral("10.0.0.5");
    TStationEditor stationEditor(station, 0);
    // The station was given an address without a port, and the box still shows one: the default is
    // written out, so OK without edits compares like with like.
    EXPECT_EQ(stationEditor.AddressEdit()->text(), QStringLiteral("10.0.0.5:3500"));
    stationEditor.NameEdit()->setText(QStringLiteral("SHOP"));
    EXPECT_EQ(PressOk(stationEditor), Cancelled);
    EXPECT_EQ(station.Name(), QStringLiteral("Shop"));

    TDevicesTypeList types;
    auto printer = std::make_unique<TDeviceType>();
    printer->SetID(1);
    printer->SetName(QStringLiteral("Printer"));
    // The plain pointer is taken before the list takes ownership. The device refers to the type
    // through it, so the list has to live as long as the device is used.
    TDeviceType *type = printer.get();
    types.Add(std::move(printer));
    TDevice device;
    device.SetName(QStringLiteral("Epson"));
    device.DeviceType = type;
    {
        // Opened and confirmed without edits, the device editor reports Cancelled: the type is
        // already selected from the device's own pointer, so nothing differs. The block ends this
        // editor before a second one works on the same device.
        TDeviceEditor editor(device, types);
        EXPECT_EQ(editor.TypeBox()->currentIndex(), 0);
        EXPECT_EQ(PressOk(editor), Cancelled);
    }
    TDeviceEditor editor(device, types);
    editor.NameEdit()->setText(QStringLiteral("EPSON"));
    editor.DamagedBox()->setChecked(true);
    EXPECT_EQ(PressOk(editor), Confirmed);
    EXPECT_EQ(device.Name(), QStringLiteral("EPSON"));
    EXPECT_TRUE(device.Damage);

    // A device without a type selects no entry, index -1, instead of falling back to the first. OK
    // is refused until a type is chosen, and the focus shows where.
    TDevice unlinked;
    unlinked.SetName(QStringLiteral("Scanner"));
    TDeviceEditor noType(unlinked, types);
    EXPECT_EQ(noType.TypeBox()->currentIndex(), -1);
    EXPECT_EQ(PressOk(noType), Refused);
    EXPECT_EQ(noType.focusWidget(), noType.TypeBox());
}

TEST(HwEditors, PortDialogLayoutsAndRefusals)
{
    // A new port: serial, nothing chosen yet.
    TPort fresh;
    // For a serial port the name box is read-only and follows the port list: index 2 gives "COM3".
    // The first OK is refused as no port is chosen yet, and the second confirms on the same
    // dialog. The speed was not touched, so 19200 is the value a new port starts with.
    TConfPortEditor newPort(fresh);
    EXPECT_EQ(newPort.CurrentLayout(), 0);
    EXPECT_TRUE(newPort.NameEdit()->isReadOnly());
    EXPECT_EQ(PressOk(newPort), Refused);
    EXPECT_EQ(newPort.focusWidget(), newPort.SerialPortBox());
    newPort.SerialPortBox()->setCurrentIndex(2);
    EXPECT_EQ(newPort.NameEdit()->text(), QStringLiteral("COM3"));
    EXPECT_EQ(PressOk(newPort), Confirmed);
    EXPECT_EQ(fresh.Name(), QStringLiteral("COM3"));
    EXPECT_EQ(fresh.BaudRate, 19200);

    // Keyboard to USB keeps the typed name; serial to other empties it.
    TPort keyboard;
    keyboard.SetName(QStringLiteral("KB1"));
    keyboard.PortType = ptPS2;
    keyboard.Params = QStringLiteral("wedge=1");
    // The name of this port can be typed, unlike that of a serial one, which is why it may survive
    // a change of type. The parameters must come through as well, though the test does not touch
    // their box.
    TConfPortEditor toUsb(keyboard);
    EXPECT_FALSE(toUsb.NameEdit()->isReadOnly());
    // The port type constant is used directly as the list index, so the order of the entries in
    // the type box has to match the values of the constants.
    toUsb.TypeBox()->setCurrentIndex(ptUsb);
    EXPECT_EQ(toUsb.NameEdit()->text(), QStringLiteral("KB1"));
    EXPECT_EQ(PressOk(toUsb), Confirmed);
    EXPECT_EQ(keyboard.PortType, ptUsb);
    EXPECT_EQ(keyboard.Params, QStringLiteral("wedge=1"));

    TPort serial;
    serial.SetName(QStringLiteral("COM1"));
    // "COM1" is a name taken from the serial list and would mean nothing for another kind of port,
    // so changing the type empties the box and OK asks for a new name.
    TConfPortEditor toOther(serial);
    EXPECT_EQ(toOther.SerialPortBox()->currentText(), QStringLiteral("COM1"));
    toOther.TypeBox()->setCurrentIndex(ptOther);
    EXPECT_TRUE(toOther.NameEdit()->text().isEmpty());
    EXPECT_EQ(PressOk(toOther), Refused);
    EXPECT_EQ(toOther.focusWidget(), toOther.NameEdit());

    // A stored rate that is not in the list shows none and must be chosen.
    TPort odd;
    odd.SetName(QStringLiteral("COM2"));
    odd.BaudRate = 12345;
    TConfPortEditor oddRate(odd);
    EXPECT_EQ(oddRate.BaudBox()->currentIndex(), -1);
    EXPECT_EQ(PressOk(oddRate), Refused);
    EXPECT_EQ(oddRate.focusWidget(), oddRate.BaudBox());
    // In a list that cannot be edited, setCurrentText selects the entry with this text and does
    // nothing if there is none, so the confirmed OK below also shows that 9600 is offered.
    oddRate.BaudBox()->setCurrentText(QStringLiteral("9600"));
    EXPECT_EQ(PressOk(oddRate), Confirmed);
    EXPECT_EQ(odd.BaudRate, 9600);

    // Nothing changed but the case of the parameters' letters... is a change only there.
    TPort usb;
    usb.SetName(QStringLiteral("USB1"));
    usb.PortType = ptUsb;
    usb.Params = QStringLiteral("vid=1");
    // No box is touched, so what the editor would write equals what it read, and OK ends as
    // cancelled: there is nothing to save.
    TConfPortEditor same(usb);
    EXPECT_EQ(PressOk(same), Cancelled);
}

TEST(HwEditors, LogicalDeviceNeedsADriverButNoLayout)
{
    // Both functions return a reference to a list shared by the whole program, which the editor
    // fills its boxes from. The test sets them directly instead of scanning a folder and has to
    // clear them at the end, or the next test would see these names.
    DriversList() = {QStringLiteral("STAR.DLL"), QStringLiteral("EPSON.DLL")};
    FormsList() = {QStringLiteral("TICKET.FR3")};
    TFuncDevice assignment;
    assignment.SetName(QStringLiteral("Receipts"));
    assignment.Driver = QStringLiteral("EPSON.DLL");
    TLogicalDeviceEditor editor(assignment);
    EXPECT_EQ(editor.DriverBox()->itemText(0), QStringLiteral("EPSON.DLL"));   // sorted
    EXPECT_EQ(editor.FormBox()->currentIndex(), -1);
    // Nothing was edited, and yet this editor confirms, where the station, device and port editors
    // report an unchanged item as cancelled. The missing layout is no obstacle and stays an empty
    // string.
    EXPECT_EQ(PressOk(editor), Confirmed);
    EXPECT_EQ(assignment.Form, QString());

    TFuncDevice noDriver;
    noDriver.SetName(QStringLiteral("Display"));
    TLogicalDeviceEditor refused(noDriver);
    EXPECT_EQ(PressOk(refused), Refused);
    EXPECT_EQ(refused.focusWidget(), refused.DriverBox());
    ClearDeviceFileLists();
}

// Files are sorted into drivers and layouts by their last extension, whatever its case, and keep
// their own spelling. "drv.dll.bak" therefore is no driver, and "notes.txt" belongs to neither
// list.
TEST(HwEditors, DriverAndLayoutListsNameTheFolderFiles)
{
    QTemporaryDir folder;
    for (const char *name : {"epson.dll", "STAR.DLL", "ticket.Fr3", "KITCHEN.INI", "old.frf", "notes.txt", "drv.dll.bak"}) {
        QFile file(QDir(folder.path()).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A directory with a driver's extension must not be listed; only files count.
    QDir(folder.path()).mkdir(QStringLiteral("folder.dll"));
    FillDeviceFileLists(folder.path());
    QStringList drivers = DriversList(), forms = FormsList();
    // Sorting makes the comparison independent of the order in which the folder is read. The
    // default sort looks at letter case, so "STAR.DLL" comes before "epson.dll".
    drivers.sort();
    forms.sort();
    EXPECT_EQ(drivers, (QStringList{"STAR.DLL", "epson.dll"}));
    EXPECT_EQ(forms, (QStringList{"KITCHEN.INI", "old.frf", "ticket.Fr3"}));
    ClearDeviceFileLists();
}

// ---- the page ----

class HwConfigPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every box is recorded and answered with Yes. Questions and error messages land in the
        // same list, so an erase adds an entry even when it succeeds, and tests that look for
        // errors filter by text.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::YesButton;
        });
        Tables = std::make_unique<TConfigTablesWriter>(Folder.path());
    }
    void TearDown() override
    {
        // The page goes first, while the hook can still take any box its closing raises. The hook
        // holds a pointer to this fixture and is removed before the fixture is destroyed.
        Page.reset();
        MessageBoxes::SetHook({});
    }

    // Stations 1 "Shop" (till 1) and 2 "Kitchen"; ports 1 COM1 and 2 KBD on the shop, 3 COM1 on
    // the kitchen; devices 1 Receipt and 2 Drawer (damaged) on port 1, 3 Bar printer on port 3.
    void WriteHardware()
    {
        // The last argument of a station is its till number, 1 for the shop and 0, which means
        // none, for the kitchen. Rows are written in the order of their IDs, so a row's position
        // in its file equals its ID, which the tests that lock a row by position depend on.
        Tables->Station(1, "Shop", "10.0.0.11", 1, 3500, 1);
        Tables->Station(2, "Kitchen", "10.0.0.20", 4, 3500, 0);
        Tables->Port(1, "COM1", 1, 0);
        Tables->Port(2, "KBD", 1, 2, "wedge=1");
        Tables->Port(3, "COM1", 2, 0);
        Tables->DeviceType(1, "Printer", true, "1");
        Tables->Device(1, "Receipt", 1, 1);
        Tables->Device(2, "Drawer", 1, 1, true);
        Tables->Device(3, "Bar printer", 1, 3);
    }

    // Everything a test needs in the tables has to be written before this call, because the writer
    // is closed first and the page loads from the files. The returned reference is good until Page
    // is reset or Open is called again.
    THwConfigForm &Open()
    {
        Tables->Close();
        Page = std::make_unique<THwConfigForm>(nullptr, Folder.path());
        Page->SetFormName(QStringLiteral("THwConfigForm"));
        Page->AfterConstruction();
        Page->OpenView();
        return *Page;
    }

    // The hardware row at a path of names; none when a name is not there.
    QModelIndex Row(const QString &path) const
    {
        // Goes down one level for each part of the path and takes the first child with that name.
        // After a copy the kitchen has two ports called "COM1", and such a path reaches the first
        // of them. Indexes become stale when the tree changes, so tests look a row up again after
        // each action.
        const QAbstractItemModel &model = *Page->HardwareTree()->model();
        QModelIndex row;
        for (const QString &name : path.split(QLatin1Char('/'))) {
            QModelIndex found;
            for (int i = 0; i < model.rowCount(row) && !found.isValid(); ++i)
                if (model.index(i, 0, row).data().toString() == name)
                    found = model.index(i, 0, row);
            if (!found.isValid())
                return {};
            row = found;
        }
        return row;
    }
    // A row that does not exist also reads as an empty text here, since an invalid index has no
    // data. A test that expects an empty cell needs another check that the row is there.
    static QString Cell(const QModelIndex &row, int column) { return row.siblingAtColumn(column).data().toString(); }

    // Builds what the tree would hand over at the start of a drag: the row and the item behind it.
    // It is made anew for each drop, because the row index does not outlast a change of the tree.
    TConfigDragObject Drag(const QString &path) const
    {
        const QModelIndex row = Row(path);
        return {row, THwConfigForm::ItemOf(row)};
    }

    // Counts through a table object of its own, so the number comes from the file and not from the
    // lists the page keeps in memory.
    int Stored(const char *table) const
    {
        TTable reader;
        reader.SetDatabaseName(Folder.path());
        reader.SetTableName(QLatin1String(table));
        reader.Open();
        int rows = 0;   // the live rows: an erased one keeps its place in the file
        for (reader.First(); !reader.Eof(); reader.Next())
            ++rows;
        return rows;
    }

    // The names come in the order the tree shows them. A path that leads nowhere gives an empty
    // list, the same as a row without children. The validity test stands first in the loop
    // condition because an invalid index has no model to ask.
    QStringList Children(const QString &path) const
    {
        QStringList names;
        const QModelIndex row = Row(path);
        for (int i = 0; row.isValid() && i < row.model()->rowCount(row); ++i)
            names << row.model()->index(i, 0, row).data().toString();
        return names;
    }

    // The bytes of every file of the configuration folder (tables and till files), by name.
    QMap<QString, QByteArray> FolderBytes() const
    {
        // Takes the files of the top folder and not those of subfolders. Two snapshots are equal
        // when the same names hold the same bytes, so this also notices a file that was created,
        // removed or rewritten with other content.
        QMap<QString, QByteArray> bytes;
        for (const QFileInfo &info : QDir(Folder.path()).entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                bytes.insert(info.fileName(), file.readAll());
        }
        return bytes;
    }

    // Declared first and therefore destroyed last: the writer and the page work on files in this
    // folder and have to be gone before it is deleted.
    QTemporaryDir Folder;
    std::unique_ptr<TConfigTablesWriter> Tables;
    std::unique_ptr<THwConfigForm> Page;
    QStringList Boxes;
};

TEST_F(HwConfigPage, EmptyTablesGiveTheDefaultSchemaAndNoRows)
{
    THwConfigForm &page = Open();
    // With no schema stored, loading makes one and writes it at once: the list in memory and the
    // file both have one entry. Opening a page on empty tables thus changes the folder.
    ASSERT_EQ(page.Data().SchemasList->Count(), 1);
    EXPECT_EQ((*page.Data().SchemasList)[0]->ID(), 1);
    EXPECT_EQ((*page.Data().SchemasList)[0]->Name(), QStringLiteral("Default"));
    EXPECT_EQ(Stored("SCHEMA.DBF"), 1);
    EXPECT_EQ(page.HardwareTree()->model()->rowCount(), 0);
    EXPECT_EQ(page.TemplateTree()->topLevelItemCount(), 0);
    // The global accessor gives the data of the page that is open, and null again once that page
    // is destroyed, as the end of this test checks.
    EXPECT_EQ(DmConfigData(), &page.Data());
    EXPECT_FALSE(page.ErrorLabel()->isVisibleTo(&page));
    EXPECT_TRUE(page.CommandEnable(CMD_ADD));
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_PREVIEW));
    EXPECT_TRUE(page.CommandEnable(CMD_SEEK));
    EXPECT_TRUE(page.CommandEnable(CMD_PRINT));
    // Which commands are enabled depends on the sheet as well as on the rows: Add was possible on
    // the first sheet and is not on this one with empty tables.
    page.Sheets()->setCurrentIndex(THwConfigForm::shDevices);
    EXPECT_FALSE(page.CommandEnable(CMD_ADD));

    // While shown, Seek reads "Update" and Print "Export"; leaving gives the buttons back.
    QAction seek(QStringLiteral("Seek")), print(QStringLiteral("Print"));
    page.SetCommandButton(CMD_SEEK, &seek);
    page.SetCommandButton(CMD_PRINT, &print);
    // The page was opened before it was given the two actions, so it is opened once more to
    // relabel them. CloseView then has to restore both the text and the absence of an icon.
    page.OpenView();
    EXPECT_EQ(seek.text(), QStringLiteral("Update"));
    EXPECT_EQ(print.text(), QStringLiteral("Export"));
    EXPECT_FALSE(print.icon().isNull());
    page.CloseView();
    EXPECT_EQ(seek.text(), QStringLiteral("Seek"));
    EXPECT_EQ(print.text(), QStringLiteral("Print"));
    EXPECT_TRUE(print.icon().isNull());
    Page.reset();
    EXPECT_EQ(DmConfigData(), nullptr);
}

TEST_F(HwConfigPage, AnUnreadablePortsTableLeavesThePageReadOnly)
{
    WriteHardware();
    // The writer has to let go of its tables before the file under one of them is overwritten.
    Tables->Close();
    QFile ports(QDir(Folder.path()).filePath(QStringLiteral("PORTS.DBF")));
    ASSERT_TRUE(ports.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ports.write("no table");
    ports.close();
    THwConfigForm &page = Open();
    EXPECT_TRUE(page.ReadOnly());
    EXPECT_TRUE(page.ErrorLabel()->isVisibleTo(&page));
    EXPECT_TRUE(page.ErrorLabel()->text().contains(QStringLiteral("PORTS.DBF")));
    // The failure is told twice: once in a box while the page loads, and lastingly in the label.
    // Both have to name the table, as the other tables may be in order.
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.front().contains(QStringLiteral("PORTS.DBF")));
    // A station row is focused first, so that the commands below are off because the page is
    // read-only and not for want of a row. The stations could still be read, so the row exists.
    page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Shop")));
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_SEEK})
        EXPECT_FALSE(page.CommandEnable(command)) << command;
    // Called directly, past CommandEnable: the method has to refuse by itself, and both stations
    // are still stored.
    page.DeleteHardware();
    EXPECT_EQ(Stored("STATIONS.DBF"), 2);
    EXPECT_FALSE(page.CanDropTemplate({1, 0}, {}));
}

TEST_F(HwConfigPage, TheTreeShowsStationsPortsAndDevicesWithTheirPictures)
{
    WriteHardware();
    Tables->Device(4, "Lost", 1, 99);   // its port is gone
    THwConfigForm &page = Open();
    ASSERT_EQ(page.HardwareTree()->model()->rowCount(), 2);
    EXPECT_EQ(Cell(page.HardwareTree()->model()->index(0, 0), 0), QStringLiteral("Kitchen"));   // sorted
    const QModelIndex shop = Row(QStringLiteral("Shop"));
    // The till number is fetched as a number under the edit role, while Cell reads the display
    // text, which is empty for till number 0.
    EXPECT_EQ(shop.siblingAtColumn(1).data(Qt::EditRole).toInt(), 1);
    EXPECT_EQ(Cell(shop, 2), QStringLiteral("10.0.0.11"));
    EXPECT_EQ(Cell(Row(QStringLiteral("Kitchen")), 1), QString());   // till number 0 shows nothing
    EXPECT_EQ(Children(QStringLiteral("Shop")), (QStringList{"COM1", "KBD"}));
    EXPECT_EQ(Cell(Row(QStringLiteral("Shop/COM1")), 2), QStringLiteral("19200,8,1,N,H"));
    EXPECT_EQ(Row(QStringLiteral("Shop/KBD")).data(THwConfigForm::ImageRole).toInt(), THwConfigForm::imKeyboard);
    EXPECT_EQ(Children(QStringLiteral("Shop/COM1")), (QStringList{"Drawer", "Receipt"}));
    const QModelIndex drawer = Row(QStringLiteral("Shop/COM1/Drawer"));
    const QModelIndex receipt = Row(QStringLiteral("Shop/COM1/Receipt"));
    EXPECT_EQ(drawer.data(THwConfigForm::ImageRole).toInt(), THwConfigForm::imDevice);
    EXPECT_TRUE(drawer.data(THwConfigForm::DamagedRole).toBool());
    EXPECT_FALSE(drawer.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(receipt.data(THwConfigForm::DamagedRole).toBool());
    EXPECT_EQ(Cell(receipt, 3), QStringLiteral("Printer"));
    EXPECT_TRUE(page.HardwareTree()->isExpanded(Row(QStringLiteral("Shop"))));
    EXPECT_TRUE(page.HardwareTree()->isExpanded(Row(QStringLiteral("Shop/COM1"))));
    // The device with the missing port is loaded, at index 3 of the list, but has no row. It stays
    // in memory and in the table, so code that goes from a device to its row has to expect an
    // invalid index.
    EXPECT_FALSE(page.RowOf((*page.Data().DevicesList)[3]).isValid());
}

// A device type's own picture gets an index after the page's; one that cannot be read gets 5.
TEST_F(HwConfigPage, DeviceTypePicturesTakeTheirOwnIndex)
{
    // The device type rows are written by the test itself further down, as this table needs a
    // picture field. The numbers 2 and 3 given to the devices are the IDs of those types.
    Tables->Station(1, "Shop", "10.0.0.11", 1, 3500, 1);
    Tables->Port(1, "COM1", 1, 0);
    Tables->Device(1, "Scale", 2, 1, true);
    Tables->Device(2, "Odd", 3, 1);
    Tables->Close();
    TTable types;
    types.SetDatabaseName(Folder.path());
    types.SetTableName(QStringLiteral("DEVICETYPE.DBF"));
    types.SetTableLevel(7);   // pictures need a binary field
    // The entries have to be tuples of one and the same type, since they form a single initializer
    // list. That is why the fields without a length carry a 0.
    for (const auto &[name, type, size] : {std::tuple{"ID", ftInteger, 0}, std::tuple{"NAME", ftString, 30},
                                           std::tuple{"DELETED", ftBoolean, 0}, std::tuple{"OUTPUT", ftBoolean, 0},
                                           std::tuple{"DEV_TYPE", ftString, 30}, std::tuple{"IMAGE", ftBlob, 0}})
        types.FieldDefs().Add(QLatin1String(name), type, size);
    types.CreateTable();
    types.Open();
    // The picture is drawn and encoded in memory, so the test needs no file. The other type gets
    // bytes that no image format can decode.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    for (const auto &[id, name, image] : {std::tuple{2, "Scale", png}, std::tuple{3, "Odd", QByteArray("no picture")}}) {
        types.Append();
        types.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        types.FieldByName(QStringLiteral("NAME")).SetAsString(QLatin1String(name));
        types.FieldByName(QStringLiteral("DEV_TYPE")).SetAsString(QStringLiteral("1"));
        types.FieldByName(QStringLiteral("IMAGE")).SetAsBytes(image);
        types.Post();
    }
    types.Close();
    // Built without AfterConstruction and OpenView, unlike in Open: the constructor alone loads
    // the data and fills the tree. The empty box list shows that a picture that cannot be read is
    // passed over without a message.
    Page = std::make_unique<THwConfigForm>(nullptr, Folder.path());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral("\n")).toStdString();
    const QModelIndex scale = Row(QStringLiteral("Shop/COM1/Scale"));
    ASSERT_TRUE(scale.isValid());
    // The page's own pictures take the indexes below imCount, so the first one from a device type
    // gets exactly imCount. The unreadable one falls back to the general device picture and adds
    // nothing, which leaves imCount + 1 pictures.
    EXPECT_EQ(scale.data(THwConfigForm::ImageRole).toInt(), THwConfigForm::imCount);
    EXPECT_TRUE(scale.data(THwConfigForm::DamagedRole).toBool());
    EXPECT_EQ(Row(QStringLiteral("Shop/COM1/Odd")).data(THwConfigForm::ImageRole).toInt(), THwConfigForm::imDevice);
    EXPECT_EQ(int(Page->Images().size()), THwConfigForm::imCount + 1);
}

TEST_F(HwConfigPage, AddWithoutAFocusedRowAddsAStationAtOnce)
{
    WriteHardware();
    THwConfigForm &page = Open();
    // The answer is queued before the command, because the command does not return while its
    // dialog is open. A failed ASSERT inside leaves just the lambda, not the test.
    AnswerNextModal([](QWidget *dialog) {
        auto *editor = dynamic_cast<TStationEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->NameEdit()->setText(QStringLiteral("Bar"));
        editor->AddressEdit()->setText(QStringLiteral("10.0.0.30:3600"));
        editor->TryAccept();
    });
    page.ExecuteCommand(CMD_ADD);
    const QModelIndex bar = Row(QStringLiteral("Bar"));
    ASSERT_TRUE(bar.isValid());
    // The new row is focused, and its ID is one above the highest stored so far, 2 + 1.
    EXPECT_EQ(page.FocusedRow(), bar);
    EXPECT_EQ(THwConfigForm::ItemOf(bar)->ID(), 3);
    EXPECT_EQ(Stored("STATIONS.DBF"), 3);

    // With a focused row the menu offers what fits under it.
    const auto visible = [&page] {
        // Entries that do not fit are hidden and not removed, so the menu is filtered by
        // visibility. Under a station a port can be added, and beside a device another device; a
        // station is offered in both cases.
        QStringList names;
        const std::unique_ptr<QMenu> menu = page.AddMenu();    // the loop outlives a temporary
        for (QAction *action : menu->actions())
            if (action->isVisible())
                names << action->text();
        return names;
    };
    page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Shop")));
    EXPECT_EQ(visible(), (QStringList{"Station", "Port"}));
    page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Shop/COM1/Receipt")));
    EXPECT_EQ(visible(), (QStringList{"Station", "Device"}));

    // A device added over a device row goes under its port.
    AnswerNextModal([](QWidget *dialog) {
        auto *editor = dynamic_cast<TDeviceEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->NameEdit()->setText(QStringLiteral("Scale"));
        // A new device has no type selected, and the editor refuses OK without one.
        editor->TypeBox()->setCurrentIndex(0);
        editor->TryAccept();
    });
    page.AddDevice();
    EXPECT_EQ(Children(QStringLiteral("Shop/COM1")), (QStringList{"Drawer", "Receipt", "Scale"}));
    EXPECT_EQ(Stored("PHDEVICES.DBF"), 4);
}

TEST_F(HwConfigPage, ChangeRewritesTheRowAndEraseTakesTheChildrenAlong)
{
    WriteHardware();
    // Function 1 is assigned to device 1, which stands on the shop's port, so the erase below has
    // to reach four tables: station, ports, devices and assignments.
    Tables->Function(1, "Tickets", 1);
    Tables->Assignment(1, "Tickets on Receipt", 1, 1, "EPSON.DLL");
    THwConfigForm &page = Open();
    page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Kitchen/COM1/Bar printer")));
    AnswerNextModal([](QWidget *dialog) {
        auto *editor = dynamic_cast<TDeviceEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->DamagedBox()->setChecked(true);
        editor->TryAccept();
    });
    page.ExecuteCommand(CMD_CHANGE);
    EXPECT_TRUE(Row(QStringLiteral("Kitchen/COM1/Bar printer")).data(THwConfigForm::DamagedRole).toBool());

    page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Shop")));
    page.ExecuteCommand(CMD_ERASE);
    // Just the question was asked. Of the two stations one is left, of three ports the kitchen's
    // one, and of three devices the one on that port.
    EXPECT_EQ(Boxes.size(), 1);   // the question
    EXPECT_FALSE(Row(QStringLiteral("Shop")).isValid());
    EXPECT_EQ(Stored("STATIONS.DBF"), 1);
    EXPECT_EQ(Stored("PORTS.DBF"), 1);
    EXPECT_EQ(Stored("PHDEVICES.DBF"), 1);
    EXPECT_EQ(Stored("FUNCDEVICE.DBF"), 0);   // the device's assignment went with it
}

TEST_F(HwConfigPage, AWriteThatFailsIsShownWithItsReason)
{
    WriteHardware();
    THwConfigForm &page = Open();
    QProcess child;   // another program holds the bar printer's row
    // The lock is held by a second process started from this same test program. Row 3 of the table
    // is the bar printer.
    child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Folder.path(), "PHDEVICES.DBF", "3"});
    QByteArray seen;
    // Waits until the child says that it holds the lock; going on earlier would let the change
    // through and make the result depend on timing.
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));
    page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Kitchen/COM1/Bar printer")));
    AnswerNextModal([](QWidget *dialog) {
        auto *editor = dynamic_cast<TDeviceEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->DamagedBox()->setChecked(true);
        editor->TryAccept();
        EXPECT_TRUE(editor->isVisible());   // open for another try or a cancel
        // The refused dialog is still open, and the command would wait for it without end, so the
        // callback closes it.
        editor->reject();
    });
    page.ExecuteCommand(CMD_CHANGE);
    // The end of the process gives the lock back, and waiting for it makes sure that the file is
    // free before it is read again.
    child.kill();
    child.waitForFinished(30000);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not save \"Bar printer\". Reason: "))) << Boxes[0].toStdString();
    // The start of the text alone would also match a message with an empty reason, so the length
    // is compared too.
    EXPECT_GT(Boxes[0].size(), QStringLiteral("Can not save \"Bar printer\". Reason: ").size());
    Page.reset();
    TDmConfigData reloaded(Folder.path());
    EXPECT_FALSE(reloaded.DevicesList->Find(3)->Damage);   // nothing written
}

TEST_F(HwConfigPage, RefusedDropsMovesAndShiftCopies)
{
    WriteHardware();
    THwConfigForm &page = Open();
    // In turn: a port onto the station it already belongs to, a station onto a station, a device
    // onto a station instead of a port, a device onto its own port, and a port onto empty space. A
    // device onto another port is the case that is allowed.
    EXPECT_FALSE(page.CanDropConfig(Drag(QStringLiteral("Shop/COM1")), Row(QStringLiteral("Shop"))));
    EXPECT_FALSE(page.CanDropConfig(Drag(QStringLiteral("Shop")), Row(QStringLiteral("Kitchen"))));
    EXPECT_FALSE(page.CanDropConfig(Drag(QStringLiteral("Shop/COM1/Receipt")), Row(QStringLiteral("Kitchen"))));
    EXPECT_FALSE(page.CanDropConfig(Drag(QStringLiteral("Shop/COM1/Receipt")), Row(QStringLiteral("Shop/COM1"))));
    EXPECT_FALSE(page.CanDropConfig(Drag(QStringLiteral("Shop/COM1")), {}));
    EXPECT_TRUE(page.CanDropConfig(Drag(QStringLiteral("Shop/COM1/Receipt")), Row(QStringLiteral("Kitchen/COM1"))));

    // Shift: a copy of the port and its two devices under the kitchen; the shop keeps its own.
    page.DropConfig(Drag(QStringLiteral("Shop/COM1")), Row(QStringLiteral("Kitchen")), true);
    EXPECT_EQ(Children(QStringLiteral("Shop/COM1")), (QStringList{"Drawer", "Receipt"}));
    // A copied port keeps its name even if the station already has one like it. Dropping a
    // template is different: there the names are numbered on.
    EXPECT_EQ(Children(QStringLiteral("Kitchen")), (QStringList{"COM1", "COM1"}));
    const QModelIndex copy = page.FocusedRow();
    ASSERT_TRUE(copy.isValid());
    // The copies are new items with new IDs: port 4 after 1 to 3, and devices 4 and 5. Each device
    // has to point to the copied port, not to port 1, or the copy would load under the shop again.
    auto *port = static_cast<TPort *>(THwConfigForm::ItemOf(copy));
    EXPECT_EQ(port->ID(), 4);
    EXPECT_EQ(port->StationID, 2);
    ASSERT_EQ(copy.model()->rowCount(copy), 2);
    for (int i = 0; i < 2; ++i) {
        auto *device = static_cast<TDevice *>(THwConfigForm::ItemOf(copy.model()->index(i, 0, copy)));
        EXPECT_GE(device->ID(), 4);
        EXPECT_EQ(device->PortID, 4);
    }
    EXPECT_EQ(Stored("PORTS.DBF"), 4);
    EXPECT_EQ(Stored("PHDEVICES.DBF"), 5);

    // Without Shift the device moves, and its row is written.
    page.DropConfig(Drag(QStringLiteral("Shop/COM1/Receipt")), Row(QStringLiteral("Shop/KBD")), false);
    EXPECT_EQ(Children(QStringLiteral("Shop/KBD")), QStringList{"Receipt"});
    EXPECT_EQ(Children(QStringLiteral("Shop/COM1")), QStringList{"Drawer"});
    Page.reset();
    TDmConfigData reloaded(Folder.path());
    // Loaded anew from the files: the receipt printer, device 1, now belongs to port 2, the
    // keyboard port it was dropped on.
    EXPECT_EQ(reloaded.DevicesList->Find(1)->PortID, 2);
}

// The tree hands real drops to the page: Shift held at the drop copies, a refused drop is ignored.
TEST_F(HwConfigPage, DropEventsOfTheTreeReachThePage)
{
    WriteHardware();
    THwConfigForm &page = Open();
    // The rows get real positions once the page is shown and its events are processed. Without
    // that the rectangles would be empty and the drops would hit nothing, which the two asserts
    // below guard against.
    page.resize(900, 600);
    page.show();
    QApplication::processEvents();
    THwTreeView *tree = page.HardwareTree();
    ASSERT_TRUE(tree->viewport()->acceptDrops());
    ASSERT_FALSE(tree->visualRect(Row(QStringLiteral("Kitchen"))).isEmpty());
    // Sends the events in the order of a real drag: enter, move, and the drop if the move was
    // accepted. The result says whether the tree would take the drop. The events carry a plain
    // pointer to the data, so the data is owned here until the last one is handled.
    const auto dropAt = [tree](const QModelIndex &source, const QModelIndex &target, Qt::KeyboardModifiers modifiers) {
        std::unique_ptr<QMimeData> data(tree->DragData(source));
        const QPoint at = tree->visualRect(target).center();
        QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(tree->viewport(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(tree->viewport(), &drop);
        return true;
    };
    EXPECT_FALSE(dropAt(Row(QStringLiteral("Shop")), Row(QStringLiteral("Kitchen")), Qt::NoModifier));
    // Shift turns a move into a copy but does not widen the targets: a port is refused on its own
    // station either way.
    EXPECT_FALSE(dropAt(Row(QStringLiteral("Shop/COM1")), Row(QStringLiteral("Shop")), Qt::ShiftModifier));
    EXPECT_TRUE(dropAt(Row(QStringLiteral("Shop/COM1")), Row(QStringLiteral("Kitchen")), Qt::ShiftModifier));
    EXPECT_EQ(Children(QStringLiteral("Kitchen")), (QStringList{"COM1", "COM1"}));
    EXPECT_EQ(Children(QStringLiteral("Shop")), (QStringList{"COM1", "KBD"}));
    EXPECT_TRUE(dropAt(Row(QStringLiteral("Shop/KBD")), Row(QStringLiteral("Kitchen")), Qt::NoModifier));
    EXPECT_EQ(Children(QStringLiteral("Shop")), QStringList{"COM1"});
    // Three ports and one copy make four; the keyboard port that was moved afterwards adds no row.
    EXPECT_EQ(Stored("PORTS.DBF"), 4);
}

TEST_F(HwConfigPage, TemplatesAreMadeFromRowsAndDroppedWithUniqueNames)
{
    WriteHardware();
    THwConfigForm &page = Open();
    AnswerNextModal([](QWidget *dialog) {
        auto *query = dynamic_cast<TInputQueryDlg *>(dialog);
        ASSERT_NE(query, nullptr);
        // The blanks around the name are there to be removed; the template is listed as "Till
        // station".
        query->Edit()->setText(QStringLiteral("  Till station "));
        query->TryAccept();
    });
    page.MakeTemplate(Drag(QStringLiteral("Shop")));
    page.AddTemplate(Drag(QStringLiteral("Shop/COM1")), QStringLiteral("Serial port"));
    ASSERT_EQ(page.TemplateTree()->topLevelItemCount(), 2);
    EXPECT_EQ(page.TemplateTree()->topLevelItem(0)->text(0), QStringLiteral("Till station"));   // stations first
    EXPECT_EQ(Stored("TEMPLATE.DBF"), 2);
    EXPECT_EQ(Stored("TEMPDETAIL.DBF"), 5 + 3);   // station, two ports, two devices; port, two devices
    // The ID is read from the tree item, because the list is ordered by kind and its positions say
    // nothing about IDs. In the braces used below it is followed by the kind of the template, 0
    // for a station and 1 for a port.
    const int stationTemplate = page.TemplateTree()->topLevelItem(0)->data(0, THwConfigForm::TemplateRole).toInt();
    const int portTemplate = page.TemplateTree()->topLevelItem(1)->data(0, THwConfigForm::TemplateRole).toInt();

    // A station template is dropped on empty space, as a station has no parent. A port template
    // needs a station and is refused on a port.
    EXPECT_TRUE(page.CanDropTemplate({stationTemplate, 0}, {}));
    EXPECT_FALSE(page.CanDropTemplate({portTemplate, 1}, Row(QStringLiteral("Shop/COM1"))));
    // "Shop" is taken, so the first drop becomes "Shop-1" and the second, which finds that one as
    // well, "Shop-2".
    page.DropTemplate({stationTemplate, 0}, {});
    page.DropTemplate({stationTemplate, 0}, {});
    for (const char *name : {"Shop-1", "Shop-2"}) {
        const QModelIndex station = Row(QLatin1String(name));
        ASSERT_TRUE(station.isValid()) << name;
        EXPECT_EQ(Children(QLatin1String(name)), (QStringList{"COM1", "KBD"}));
        EXPECT_EQ(Children(QLatin1String(name) + QStringLiteral("/COM1")), (QStringList{"Drawer", "Receipt"}));
        EXPECT_TRUE(Children(QLatin1String(name) + QStringLiteral("/KBD")).isEmpty());
        auto *item = static_cast<TStation *>(THwConfigForm::ItemOf(station));
        // The address comes along from the template, but the till number does not: the shop has 1
        // and the new stations start with 0.
        EXPECT_EQ(item->StationID, 0);
        EXPECT_EQ(item->IP, QStringLiteral("10.0.0.11"));
    }
    // Serial ports are numbered on instead of getting a suffix: the kitchen has "COM1", so the two
    // drops become "COM2" and "COM3".
    page.DropTemplate({portTemplate, 1}, Row(QStringLiteral("Kitchen")));
    page.DropTemplate({portTemplate, 1}, Row(QStringLiteral("Kitchen")));
    EXPECT_EQ(Children(QStringLiteral("Kitchen")), (QStringList{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(Children(QStringLiteral("Kitchen/COM2")), (QStringList{"Drawer", "Receipt"}));
    EXPECT_TRUE(Row(QStringLiteral("Kitchen/COM2/Drawer")).data(THwConfigForm::ImageRole).isValid());

    // The stored stations have no port of their own, read back as the default.
    Page.reset();
    TDmConfigData reloaded(Folder.path());
    EXPECT_EQ(reloaded.StationsList->Count(), 4);
    EXPECT_EQ((*reloaded.StationsList)[3]->IPPort, DefaultStationPort);
}

// Functions 1 Tickets on Receipt and 2 Orders on Bar printer (assignments 1 and 2); schema 1
// routes till Shop through profile 1: row 2 to assignment 1 (alternative 2), row 3 to
// assignment 2 (alternative 1).
void WriteRouting(TConfigTablesWriter &tables)
{
    // The two routing rows name each other's assignment as the alternative. Removing assignment 1
    // therefore deletes row 2 and also changes row 3, which loses its alternative. Row 1 is the
    // profile itself: it has no assignment and -1 in the place where the others name their
    // profile.
    tables.Function(1, "Tickets", 1);
    tables.Function(2, "Orders", 2);
    tables.Assignment(1, "Tickets on Receipt", 1, 1, "EPSON.DLL");
    tables.Assignment(2, "Orders on Bar", 2, 3, "EPSON.DLL");
    tables.Schema(1, "Default", true);
    tables.SchemaRow(1, "Bar", 1, 1, 0, 0, -1);
    tables.SchemaRow(2, "", 1, 1, 1, 2, 1);
    tables.SchemaRow(3, "", 1, 1, 2, 1, 1);
}

// Does what the fixture's Open does, but for a folder passed in. The kill test's actions work on
// the folder they are given, so they must not touch the fixture's page or tables. The caller owns
// the page.
std::unique_ptr<THwConfigForm> OpenPage(const QString &folder)
{
    auto page = std::make_unique<THwConfigForm>(nullptr, folder);
    page->SetFormName(QStringLiteral("THwConfigForm"));
    page->AfterConstruction();
    page->OpenView();
    return page;
}

// Looks at the top level alone and gives an invalid index if the name is missing.
QModelIndex TopRow(const THwConfigForm &page, const QString &name)
{
    const QAbstractItemModel &model = *page.HardwareTree()->model();
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.index(i, 0).data().toString() == name)
            return model.index(i, 0);
    return {};
}

TEST_F(HwConfigPage, EachKillLeavesTheConfigurationBeforeOrAfterTheAction)
{
    WriteHardware();
    WriteRouting(*Tables);
    // A till template: the till, a port, a device.
    Tables->Station(4, "Till 4", "10.0.0.30", 2, 3500, 4);
    // A second, inactive schema, so that the action that switches the active one has a target.
    Tables->Schema(2, "Terrace", false);
    // The details of a template form a tree through OWNER, which holds the ID of another detail:
    // the device, 3, names the port, 2, which names the station, 1, which has no owner. TEMP_TYPE
    // gives the level: 0 station, 1 port, 2 device.
    Tables->Append("TEMPLATE.DBF", {{"ID", 1}, {"NAME", "Till"}, {"TEMP_TYPE", 0}});
    Tables->Append("TEMPDETAIL.DBF", {{"ID", 1}, {"NAME", "Till"}, {"TEMP_ID", 1}, {"TEMP_TYPE", 0}});
    Tables->Append("TEMPDETAIL.DBF", {{"ID", 2}, {"NAME", "COM1"}, {"TEMP_ID", 1}, {"TEMP_TYPE", 1}, {"OWNER", 1},
                                      {"BAUDRATE", 19200}, {"DATABITS", 8}});
    Tables->Append("TEMPDETAIL.DBF", {{"ID", 3}, {"NAME", "Receipt"}, {"TEMP_ID", 1}, {"TEMP_TYPE", 2}, {"OWNER", 2},
                                      {"ITEMTYPE", 1}});
    Tables->Close();
    // An older installation's routing rows without profile, which its first load converts.
    const QString older = QStringLiteral("older");
    {
        QDir(Folder.path()).mkdir(older);
        TConfigTablesWriter olderTables(Folder.filePath(older));
        olderTables.Station(5, "Till 5", "10.0.0.15", 2, 3500, 5);
        olderTables.Station(6, "Till 6", "10.0.0.16", 2, 3500, 6);
        olderTables.Schema(1, "Default", true);
        // The 0 at the end means that the row has no profile yet. Loading makes one for each till:
        // rows 4 and 6 of till 5 get profile 7, and row 5 of till 6 gets profile 8. Row 6 is
        // marked deleted, and it is converted along with its till.
        olderTables.SchemaRow(4, "", 1, 5, 11, 0, 0);
        olderTables.SchemaRow(5, "", 1, 6, 12, 0, 0);
        olderTables.SchemaRow(6, "", 1, 5, 13, 0, 0, true);
        olderTables.Close();
    }
    // Each action opens all it needs from the folder it receives and closes it on return, so it
    // can be run on different copies. Some go through the page and others directly through the
    // data, which needs no window.
    const std::vector<KillHarness::TOperation> actions = {
        {"erase a station", [](const QString &folder) {
             auto page = OpenPage(folder);
             page->HardwareTree()->setCurrentIndex(TopRow(*page, QStringLiteral("Shop")));
             page->ExecuteCommand(CMD_ERASE);
         }},
        {"delete a function", [](const QString &folder) {
             TDmConfigData data(folder);
             data.DeleteItems({data.FunctionsList->Find(2)}, QStringLiteral("function"));
         }},
        {"delete a device", [](const QString &folder) {
             TDmConfigData data(folder);
             data.DeleteItems({data.DevicesList->Find(1)}, QStringLiteral("device"));
         }},
        {"make a template", [](const QString &folder) {
             auto page = OpenPage(folder);
             const QModelIndex shop = TopRow(*page, QStringLiteral("Shop"));
             page->AddTemplate({shop, THwConfigForm::ItemOf(shop)}, QStringLiteral("Till"));
         }},
        {"add a schema", [](const QString &folder) { OpenPage(folder)->AddSchema(QStringLiteral("Winter")); }},
        {"drop a template", [](const QString &folder) { OpenPage(folder)->DropTemplate({1, 0}, {}); }},
        {"copy a port", [](const QString &folder) {
             auto page = OpenPage(folder);
             const QModelIndex shop = TopRow(*page, QStringLiteral("Shop"));
             // The ports are sorted by name, so the shop's first child is "COM1", the one with two
             // devices.
             const QModelIndex com1 = shop.model()->index(0, 0, shop);
             page->DropConfig({com1, THwConfigForm::ItemOf(com1)}, TopRow(*page, QStringLiteral("Kitchen")), true);
         }},
        {"drop an assignment on a till", [](const QString &folder) {
             auto page = OpenPage(folder);
             page->Sheets()->setCurrentIndex(THwConfigForm::shRouting);
             QTreeWidget &tree = *page->RoutingTree();
             QTreeWidgetItem *till = tree.findItems(QStringLiteral("Till 4"), Qt::MatchExactly).value(0);
             // Till 4 has no routing profile yet, so dropping an assignment on it asks for the
             // name of one. The answer is queued before the drop, which would otherwise wait in
             // the dialog.
             AnswerNextModal([](QWidget *dialog) {
                 auto *query = dynamic_cast<TInputQueryDlg *>(dialog);
                 ASSERT_NE(query, nullptr);
                 query->Edit()->setText(QStringLiteral("Evening"));
                 query->TryAccept();
             });
             page->DropLogDevice({page->Data().FuncDevicesList->Find(1)}, till, 0);
         }},
        {"switch the active schema", [](const QString &folder) {
             TDmConfigData data(folder);
             TPosUpdateDlg dialog(data, folder);
             QTreeWidget &schemas = *dialog.Frame().SchemaTreeList();
             schemas.setCurrentItem(schemas.topLevelItem(1));
             // Selecting the row in code is not a click, so the click handler is called by hand
             // before saving.
             dialog.Frame().SchemaTreeListClick();
             dialog.Frame().SaveData();
         }},
        {"load older routing rows", [older](const QString &folder) { TDmConfigData data(QDir(folder).filePath(older)); }},
    };
    QTemporaryDir work;
    // The listed tables are those compared after each kill; each must read as before the action or
    // as after it, with no mixture across tables. What the finished actions left behind is
    // returned for the checks below. The older installation lies in a subfolder and is named
    // separately.
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Folder.path(), work.path(), actions,
        {"STATIONS.DBF", "PORTS.DBF", "PHDEVICES.DBF", "LOGDEVICES.DBF", "FUNCDEVICE.DBF", "TEMPLATE.DBF",
         "TEMPDETAIL.DBF", "SCHEMA.DBF", "SCHEMADETAIL.DBF", "OLDER/SCHEMADETAIL.DBF"},
        {older});
    EXPECT_TRUE(Boxes.filter(QStringLiteral("Can not")).isEmpty()) << qPrintable(Boxes.join(QStringLiteral("\n")));
    // What each finished action wrote, by the rows' IDs.
    const auto ids = [&](const char *action, const char *table) {
        QStringList seen;
        for (const QString &row : finished.value(QLatin1String(action)).value(QLatin1String(table)))
            seen << row.section(QLatin1Char('|'), 0, 0);
        return seen;
    };
    // The shop takes its ports, devices 1 and 2, assignment 1 and routing row 2 along. Row 3
    // stays, since it leads to the bar printer's assignment.
    EXPECT_EQ(ids("erase a station", "STATIONS.DBF"), (QStringList{"2", "4"}));
    EXPECT_EQ(ids("erase a station", "PHDEVICES.DBF"), QStringList{"3"});
    EXPECT_EQ(ids("erase a station", "FUNCDEVICE.DBF"), QStringList{"2"});
    EXPECT_EQ(ids("erase a station", "SCHEMADETAIL.DBF"), (QStringList{"1", "3"}));
    // The function's assignment and its routing row 3 are removed, while the function's own row
    // stays in the table with a mark.
    EXPECT_EQ(ids("delete a function", "FUNCDEVICE.DBF"), QStringList{"1"});
    EXPECT_EQ(ids("delete a function", "SCHEMADETAIL.DBF"), (QStringList{"1", "2"}));
    EXPECT_EQ(ids("delete a function", "LOGDEVICES.DBF"), (QStringList{"1", "2"}));   // marked deleted
    EXPECT_EQ(ids("delete a device", "SCHEMADETAIL.DBF"), (QStringList{"1", "3"}));
    // Three details were there for the old template, and the shop adds five: itself, two ports and
    // two devices.
    EXPECT_EQ(ids("make a template", "TEMPDETAIL.DBF").size(), 3 + 5);
    // The new schema gets routing rows of its own, as many as the three already stored, 3 + 3.
    EXPECT_EQ(ids("add a schema", "SCHEMADETAIL.DBF").size(), 6);
    EXPECT_EQ(ids("add a schema", "SCHEMA.DBF"), (QStringList{"1", "2", "3"}));
    // The last field is the active mark. Both rows change together: were only one written, there
    // would be two active schemas or none.
    EXPECT_EQ(finished.value("switch the active schema").value("SCHEMA.DBF"),
              (QStringList{"1|Default|False|False", "2|Terrace|False|True"}));
    // The next ID follows the highest one in use and does not fill gaps: with 1, 2 and 4 stored,
    // the new station is 5.
    EXPECT_EQ(ids("drop a template", "STATIONS.DBF"), (QStringList{"1", "2", "4", "5"}));
    EXPECT_EQ(ids("drop a template", "PORTS.DBF"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(ids("drop a template", "PHDEVICES.DBF"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(ids("copy a port", "PORTS.DBF"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(ids("copy a port", "PHDEVICES.DBF"), (QStringList{"1", "2", "3", "4", "5"}));
    // The routing row, then the profile it belongs to.
    EXPECT_EQ(ids("drop an assignment on a till", "SCHEMADETAIL.DBF"), (QStringList{"1", "2", "3", "5", "4"}));
    // ID, name, deleted, schema, till, device, alternative, profile: one profile per till.
    EXPECT_EQ(finished.value("load older routing rows").value("OLDER/SCHEMADETAIL.DBF"),
              (QStringList{"4||False|1|5|11|0|7", "5||False|1|6|12|0|8", "6||True|1|5|13|0|7",
                           "7|Default profile|False|1|5|0|0|-1", "8|Default profile|False|1|6|0|0|-1"}));
}

TEST_F(HwConfigPage, AHeldRowRefusesTheActionAndWritesNothing)
{
    WriteHardware();
    WriteRouting(*Tables);
    THwConfigForm &page = Open();
    // Taken after the page is open, so that anything loading writes is not counted against the
    // erase.
    const auto before = FolderBytes();
    {
        // A till edits routing row 3, which the erase would change (its alternative goes).
        TestSupport::TTillRecordLock till(Folder.filePath(QStringLiteral("SCHEMADETAIL.DBF")), 3);
        // The lock must really be held, or the erase would go through and the test would say
        // nothing. It ends with the block, which leaves the row free for the second try.
        ASSERT_TRUE(till.Held);
        page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Shop")));
        page.ExecuteCommand(CMD_ERASE);
    }
    EXPECT_TRUE(Row(QStringLiteral("Shop/COM1/Receipt")).isValid());
    // The question is in the list too, so the error is picked out by its text. One message is
    // expected for the whole action, not one for each row.
    ASSERT_EQ(Boxes.filter(QStringLiteral("Can not delete \"Shop\"")).size(), 1) << qPrintable(Boxes.join(QStringLiteral("\n")));
    EXPECT_EQ(FolderBytes(), before);
    // Let go, the same erase goes through.
    page.ExecuteCommand(CMD_ERASE);
    // The focus was still on the shop after the refusal, so the command could be repeated without
    // selecting it again.
    EXPECT_FALSE(Row(QStringLiteral("Shop")).isValid());
    EXPECT_EQ(Stored("STATIONS.DBF"), 1);
}

// A change whose row a till holds is not written, and the item keeps what is stored: the editor
// stays open with what was entered, and the till files written from the page's configuration
// afterwards are those of the stored one.
TEST_F(HwConfigPage, AnEditThatCannotBeWrittenLeavesTheItemAsStored)
{
    WriteHardware();
    WriteRouting(*Tables);
    // The assignments name this driver, so an empty file of that name is put into the folder
    // before the page opens.
    QFile driver(Folder.filePath(QStringLiteral("EPSON.DLL")));
    ASSERT_TRUE(driver.open(QIODevice::WriteOnly));
    driver.close();
    THwConfigForm &page = Open();
    TDmConfigData &data = page.Data();
    // Writes the till files from the lists the page holds in memory. A refused value that had
    // stayed in an item would show up in these files even though the tables are unchanged.
    const auto writeFiles = [&] {
        TTillConfigWriter writer(data, Folder.path());
        writer.PushEnabled = false;
        EXPECT_TRUE(writer.CreateConfiguration(0));
        EXPECT_TRUE(writer.Problems().isEmpty()) << qPrintable(writer.Problems().join(QLatin1Char('\n')));
    };
    writeFiles();
    const auto before = FolderBytes();
    // These checks make sure that the snapshot contains the written till files; without them the
    // comparison at the end could pass on tables alone.
    ASSERT_TRUE(before.contains(QStringLiteral("Shop.srv")));
    ASSERT_TRUE(before.contains(QStringLiteral("Kitchen.srv")));
    ASSERT_TRUE(before.contains(QStringLiteral("POS1.pos")));

    // The assignment is a child row, so the search has to be recursive. The lambda also changes
    // the sheet, as the change command works on the sheet in front.
    const auto focusAssignment = [&] {
        page.Sheets()->setCurrentIndex(THwConfigForm::shDevices);
        const auto rows = page.FuncDevicesTree()->findItems(QStringLiteral("Tickets on Receipt"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(rows.size(), 1);
        page.FuncDevicesTree()->setCurrentItem(rows.front());
    };
    // One kind of item for each table. RecNo is the position of the row to lock, which equals the
    // item's ID in this data. InMemory reads the item afresh through the list, so it sees the
    // value as it is at the moment of the check.
    struct Case {
        const char *Table;
        int RecNo;
        std::function<void()> Focus;
        // Enters a new value and presses "OK"; answers the box that should still hold it.
        std::function<QLineEdit *(QWidget *)> Enter;
        QString Entered;
        std::function<QString()> InMemory;
        QString Stored;
    };
    const Case cases[] = {
        {"STATIONS.DBF", 2, [&] { page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Kitchen"))); },
         [](QWidget *dialog) -> QLineEdit * {
             auto *editor = dynamic_cast<TStationEditor *>(dialog);
             editor->AddressEdit()->setText(QStringLiteral("10.0.0.99:4000"));
             editor->TryAccept();
             return editor->AddressEdit();
         },
         "10.0.0.99:4000", [&] { return data.StationsList->Find(2)->IP + ':' + QString::number(data.StationsList->Find(2)->IPPort); },
         "10.0.0.20:3500"},
        {"PORTS.DBF", 2, [&] { page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Shop/KBD"))); },
         [](QWidget *dialog) -> QLineEdit * {
             auto *editor = dynamic_cast<TConfPortEditor *>(dialog);
             editor->ParamsEdit()->setText(QStringLiteral("wedge=2"));
             editor->TryAccept();
             return editor->ParamsEdit();
         },
         "wedge=2", [&] { return data.PortsList->Find(2)->Params; }, "wedge=1"},
        {"PHDEVICES.DBF", 1, [&] { page.HardwareTree()->setCurrentIndex(Row(QStringLiteral("Shop/COM1/Receipt"))); },
         [](QWidget *dialog) -> QLineEdit * {
             auto *editor = dynamic_cast<TDeviceEditor *>(dialog);
             editor->NameEdit()->setText(QStringLiteral("Front printer"));
             editor->TryAccept();
             return editor->NameEdit();
         },
         "Front printer", [&] { return data.DevicesList->Find(1)->Name(); }, "Receipt"},
        {"LOGDEVICES.DBF", 1,
         [&] {
             page.Sheets()->setCurrentIndex(THwConfigForm::shFunctions);
             page.FunctionsTree()->setCurrentIndex(page.FunctionsTree()->model()->index(0, 0));
         },
         [](QWidget *dialog) -> QLineEdit * {
             auto *editor = dynamic_cast<TFunctionEditor *>(dialog);
             editor->NameEdit()->setText(QStringLiteral("Coupons"));
             editor->TryAccept();
             return editor->NameEdit();
         },
         "Coupons", [&] { return data.FunctionsList->Find(1)->Name(); }, "Tickets"},
        {"FUNCDEVICE.DBF", 1, focusAssignment,
         [](QWidget *dialog) -> QLineEdit * {
             auto *editor = dynamic_cast<TLogicalDeviceEditor *>(dialog);
             editor->NameEdit()->setText(QStringLiteral("Coupons on Receipt"));
             editor->TryAccept();
             return editor->NameEdit();
         },
         "Coupons on Receipt", [&] { return data.FuncDevicesList->Find(1)->Name(); }, "Tickets on Receipt"},
    };
    // A refused save first waits for the lock, so the wait is cut to 50 ms for the five cases. The
    // session is shared by the whole program, which is why the old value is put back afterwards.
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    for (const Case &c : cases) {
        page.Sheets()->setCurrentIndex(THwConfigForm::shHardware);
        c.Focus();
        Boxes.clear();
        {
            TestSupport::TTillRecordLock till(Folder.filePath(QLatin1String(c.Table)), c.RecNo);
            ASSERT_TRUE(till.Held) << c.Table;
            // Capturing by reference is sound because the dialog runs inside the command below,
            // while the case and the lock still exist.
            AnswerNextModal([&](QWidget *dialog) {
                QLineEdit *box = c.Enter(dialog);
                // Refused: still open with what was entered, the item as stored.
                EXPECT_TRUE(dialog->isVisible()) << c.Table;
                EXPECT_EQ(box->text(), c.Entered) << c.Table;
                EXPECT_EQ(c.InMemory(), c.Stored) << c.Table;
                // Closing the dialog lets the command return. The checks after the block then
                // repeat the comparison, since the cancel must not alter the item either.
                static_cast<QDialog *>(dialog)->reject();
            });
            page.ExecuteCommand(CMD_CHANGE);
        }
        ASSERT_EQ(Boxes.filter(QStringLiteral("Can not save")).size(), 1) << c.Table << qPrintable(Boxes.join('\n'));
        EXPECT_EQ(c.InMemory(), c.Stored) << c.Table;
        EXPECT_EQ(FolderBytes(), before) << c.Table;
    }
    TSession::Default().SetLockWaitMs(wait);
    // The tree must also show the stored values: the printer is found under its old name and the
    // kitchen has its old address.
    EXPECT_TRUE(Row(QStringLiteral("Shop/COM1/Receipt")).isValid());
    EXPECT_EQ(Cell(Row(QStringLiteral("Kitchen")), 2), QStringLiteral("10.0.0.20"));
    // "Update configuration" writes from the page's configuration: the stored values.
    writeFiles();
    EXPECT_EQ(FolderBytes(), before);
}

// ---- exports, read back by independent readers ----

QString RunPython(const QString &script, const QStringList &args)
{
    // The arguments after the script become sys.argv[1] and onward. Error output is appended to
    // the result, so a script that fails shows its message in the caller's assertion. A run of
    // more than 60 seconds gives a text that no test expects.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!python.waitForFinished(60000))
        return QStringLiteral("python did not finish");
    return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
}

TEST_F(HwConfigPage, TheHardwareTreeExportsFullyExpanded)
{
    WriteHardware();
    // The name looks like markup and has to arrive as plain text in both formats.
    Tables->Station(3, "<b>Bar & Grill</b>", "10.0.0.40", 1, 3500, 2);
    THwConfigForm &page = Open();
    page.HardwareTree()->collapse(Row(QStringLiteral("Shop")));   // exported open all the same

    const QString xlsx = QDir(Folder.path()).filePath(QStringLiteral("hardware.xlsx"));
    page.ExportSheet(xlsx, TReportExportFormat::Xlsx);
    const QString rows = RunPython(QStringLiteral("import sys, openpyxl\n"
                                                  "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                                  "for r in ws.iter_rows(values_only=True):\n"
                                                  "    print('|'.join('' if v is None else str(v) for v in r))\n"),
                                   {xlsx});
    EXPECT_TRUE(rows.startsWith(QStringLiteral("Device|ID|Params|Functions\n"))) << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("<b>Bar & Grill</b>|2|10.0.0.40|"))) << rows.toStdString();
    // The shop was collapsed in the tree, yet its port and device follow it directly. A port has
    // no number in the ID column and a device none either, which leaves those cells empty.
    EXPECT_TRUE(rows.contains(QStringLiteral("\nShop|1|10.0.0.11|Tallric\nCOM1||19200,8,1,N,H|\nDrawer|||Printer\n")))
        << rows.toStdString();

    const QString html = QDir(Folder.path()).filePath(QStringLiteral("hardware.html"));
    page.ExportSheet(html, TReportExportFormat::Html);
    // The parser turns escaped characters back into text and counts the tags it meets inside a
    // cell. An unescaped "<b>" would be counted as a tag and be missing from the cell's text, so
    // the name must be printed whole and the count must be 0.
    const QString cells = RunPython(QStringLiteral("import sys\n"
                                                   "from html.parser import HTMLParser\n"
                                                   "class P(HTMLParser):\n"
                                                   "    tags = 0; cell = None\n"
                                                   "    def handle_starttag(self, tag, attrs):\n"
                                                   "        if tag in ('td', 'th'): self.cell = ''\n"
                                                   "        elif self.cell is not None: self.tags += 1\n"
                                                   "    def handle_endtag(self, tag):\n"
                                                   "        if tag in ('td', 'th'): print(self.cell); self.cell = None\n"
                                                   "    def handle_data(self, data):\n"
                                                   "        if self.cell is not None: self.cell += data\n"
                                                   "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                                                   "print('tags in cells:', p.tags)\n"),
                                    {html});
    EXPECT_TRUE(cells.contains(QStringLiteral("\n<b>Bar & Grill</b>\n"))) << cells.toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("\nReceipt\n"))) << cells.toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("tags in cells: 0"))) << cells.toStdString();
}

// A text longer than its field is refused with the field named, never cut: nothing reaches the
// files, and the editors' boxes take no more than the fields hold.
TEST_F(HwConfigPage, TextsTheTablesCannotHoldAreRefusedAndNothingIsWritten)
{
    WriteHardware();
    Tables->Function(1, "Tickets", 1);
    Tables->Assignment(1, "Tickets on Receipt", 1, 1, "EPSON.DLL");
    Tables->Close();
    TDmConfigData data(Folder.path());
    const QMap<QString, QByteArray> before = FolderBytes();
    struct Case {
        const char *Field;
        std::function<TConfigItem &()> Change;
    };
    // Each value is one character too long: 31 for a field of 30, 41 for 40, 61 for 60, and 37
    // plus the four of the extension make 41 for the file names. The last case also sets a driver
    // that fits, because the case before it put an overlong one on the same assignment.
    const Case cases[] = {
        {"NAME", [&]() -> TConfigItem & { auto *s = data.StationsList->Find(1); s->SetName(QString(31, 'S')); return *s; }},
        {"ADDRESS", [&]() -> TConfigItem & { auto *s = data.StationsList->Find(2); s->IP = QString(41, '1'); return *s; }},
        {"PARAM", [&]() -> TConfigItem & { auto *p = data.PortsList->Find(2); p->Params = QString(61, 'p'); return *p; }},
        {"DRIVER", [&]() -> TConfigItem & { auto *a = data.FuncDevicesList->Find(1); a->Driver = QString(37, 'D') + ".DLL"; return *a; }},
        {"FORM", [&]() -> TConfigItem & { auto *a = data.FuncDevicesList->Find(1); a->Driver = "EPSON.DLL"; a->Form = QString(37, 'F') + ".FR3"; return *a; }},
    };
    for (const Case &c : cases) {
        QString reason;
        EXPECT_FALSE(c.Change().Save(&reason)) << c.Field;
        EXPECT_TRUE(reason.startsWith(QLatin1String(c.Field) + " holds at most")) << reason.toStdString();
        EXPECT_EQ(FolderBytes(), before) << c.Field;
    }

    // The boxes are limited to the fields; a file name the field cannot hold is refused at OK.
    TStation station;
    // The list is handed to the editor along with the item, which does not belong to any list yet;
    // the limits of the boxes are those of the list's table.
    TStationEditor stationEditor(station, 0, nullptr, data.StationsList.get());
    EXPECT_EQ(stationEditor.NameEdit()->maxLength(), 30);
    // 40 for the address, 1 for the colon and 5 for the digits of a port give 46.
    EXPECT_EQ(stationEditor.AddressEdit()->maxLength(), 46);   // the address, ":" and a port
    TPort port;
    TConfPortEditor portEditor(port, nullptr, data.PortsList.get());
    EXPECT_EQ(portEditor.ParamsEdit()->maxLength(), 60);
    DriversList() = {QString(37, 'D') + ".DLL"};
    TFuncDevice assignment;
    assignment.SetName(QStringLiteral("Receipts"));
    TLogicalDeviceEditor deviceEditor(assignment, nullptr, data.FuncDevicesList.get());
    // The driver is picked from a list, so no length limit on typing could stop it. The check
    // happens at OK, and the assignment keeps its empty driver.
    deviceEditor.DriverBox()->setCurrentIndex(0);
    EXPECT_EQ(PressOk(deviceEditor), Refused);
    EXPECT_TRUE(RefusalText(&deviceEditor).startsWith("DRIVER holds at most 40 characters")) << RefusalText(&deviceEditor).toStdString();
    EXPECT_EQ(assignment.Driver, QString());
    ClearDeviceFileLists();
}

// An item whose first write fails is not kept, nor a copy or a move that could not be written: the
// lists and the tree never show what is not stored.
TEST_F(HwConfigPage, AnItemThatCannotBeStoredIsNeitherListedNorShown)
{
    WriteHardware();
    Tables->Close();
    {
        // The data object is limited to this block, so it is gone before the page loads the same
        // folder.
        TDmConfigData data(Folder.path());
        auto station = std::make_unique<TStationEx>();
        station->SetName(QString(31, 'S'));
        QString reason;
        // Add takes ownership and answers -1 when the first write fails. The pointer has been
        // moved from, so the caller learns why through the reason alone.
        EXPECT_EQ(data.StationsList->Add(std::move(station), &reason), -1);
        EXPECT_EQ(data.StationsList->Count(), 2);
        EXPECT_TRUE(reason.startsWith("NAME holds at most 30 characters")) << reason.toStdString();
    }
    THwConfigForm &page = Open();
    const int wait = TSession::Default().LockWaitMs();
    TSession::Default().SetLockWaitMs(50);
    {
        TestSupport::TTillRecordLock till(QDir(Folder.path()).filePath(QStringLiteral("STATIONS.DBF")), 0);   // the table held
        ASSERT_TRUE(till.Held);
        AnswerNextModal([](QWidget *dialog) {
            auto *editor = dynamic_cast<TStationEditor *>(dialog);
            ASSERT_NE(editor, nullptr);
            editor->NameEdit()->setText(QStringLiteral("Bar"));
            editor->TryAccept();
        });
        page.AddStation();
    }
    {
        // The devices' table held: the copy of a port with its devices writes neither.
        TestSupport::TTillRecordLock till(QDir(Folder.path()).filePath(QStringLiteral("PHDEVICES.DBF")), 0);
        ASSERT_TRUE(till.Held);
        // The ports' table is free here and just the devices' is held, yet no port may be written
        // either: the copy is stored as a whole or not at all. The message names the port that was
        // dragged.
        page.DropConfig(Drag(QStringLiteral("Shop/COM1")), Row(QStringLiteral("Kitchen")), true);
    }
    {
        // The receipt printer's row held: the move is not made.
        TestSupport::TTillRecordLock till(QDir(Folder.path()).filePath(QStringLiteral("PHDEVICES.DBF")), 1);
        ASSERT_TRUE(till.Held);
        page.DropConfig(Drag(QStringLiteral("Shop/COM1/Receipt")), Row(QStringLiteral("Shop/KBD")), false);
    }
    TSession::Default().SetLockWaitMs(wait);
    // One message for each of the three actions, in their order. None of them asks a question, so
    // the list holds nothing else.
    ASSERT_EQ(Boxes.size(), 3) << qPrintable(Boxes.join(QStringLiteral("\n")));
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not save \"Bar\". Reason: "))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[1].startsWith(QStringLiteral("Can not save \"COM1\". Reason: "))) << Boxes[1].toStdString();
    EXPECT_TRUE(Boxes[2].startsWith(QStringLiteral("Can not save \"Receipt\". Reason: "))) << Boxes[2].toStdString();
    EXPECT_FALSE(Row(QStringLiteral("Bar")).isValid());
    EXPECT_EQ(Stored("STATIONS.DBF"), 2);
    EXPECT_EQ(page.HardwareTree()->model()->rowCount(), 2);
    EXPECT_EQ(Children(QStringLiteral("Kitchen")), QStringList{"COM1"});
    EXPECT_EQ(Children(QStringLiteral("Shop/COM1")), (QStringList{"Drawer", "Receipt"}));
    // The lists in memory are checked next to the files: the failed copy must not leave a port or
    // devices behind, and the printer must still point to port 1.
    EXPECT_EQ(page.Data().PortsList->Count(), 3);
    EXPECT_EQ(page.Data().DevicesList->Count(), 3);
    EXPECT_EQ(page.Data().DevicesList->Find(1)->PortID, 1);
    EXPECT_EQ(Stored("PORTS.DBF"), 3);
    EXPECT_EQ(Stored("PHDEVICES.DBF"), 3);
}

} // namespace HwConfigTests
