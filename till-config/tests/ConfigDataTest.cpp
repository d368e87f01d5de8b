/*
 * Checks how TDmConfigData loads, repairs, numbers and writes the till configuration, on tables
 * made in a temporary folder. A test first writes rows with TConfigTablesWriter, then loads the
 * folder, works on the lists in memory and compares the stored rows through a separate reader. The
 * writer has to be closed before loading, which Load() does; tests that build TDmConfigData
 * themselves on the fixture's folder close it on their own. Loading is not read-only: it may
 * delete orphaned rows or add a default profile. Load errors arrive as message boxes, which a hook
 * collects in Boxes.
 */
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "testing/TestSupport.h"
#include "till-config/DmConfigData.h"
#include "till-config/tests/ConfigTablesWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ConfigDataTests {

// Members are destroyed in reverse order, so the data module and the writer are gone before Folder
// removes the directory under them.
class ConfigData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook captures the fixture and answers OK to each box, so no test waits for an
        // operator. TearDown() has to clear it, or a later box would call into a destroyed object.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
        Tables = std::make_unique<TConfigTablesWriter>(Folder.path());
    }
    void TearDown() override { MessageBoxes::SetHook({}); }

    // Rows have to be written before this call, as it closes the writer. On a second call the new
    // module is built before the old one is released; a test that must not have both on the folder
    // resets Data first. No key generator is passed.
    TDmConfigData &Load()
    {
        Tables->Close();
        Data = std::make_unique<TDmConfigData>(Folder.path(), nullptr);
        return *Data;
    }

    // The stored rows of a table as "field=value" texts of the fields asked for.
    QStringList Stored(const char *table, const QStringList &fields)
    {
        // Uses a table object of its own, so it shows what reached the file and not what the lists
        // hold. Rows flagged as deleted are included, and an empty field leaves its place: "4  1 5
        // 7" has an empty second value.
        TTable reader;
        reader.SetDatabaseName(Folder.path());
        reader.SetTableName(QLatin1String(table));
        reader.Open();
        QStringList rows;
        for (reader.First(); !reader.Eof(); reader.Next()) {
            QStringList values;
            for (const QString &field : fields)
                values << reader.FieldByName(field).AsString().trimmed();
            rows << values.join(QLatin1Char(' '));
        }
        return rows;
    }

    QTemporaryDir Folder;
    std::unique_ptr<TConfigTablesWriter> Tables;
    std::unique_ptr<TDmConfigData> Data;
    QStringList Boxes;
};

// Rows with odd, missing or extreme values are loaded, and the texts derived from them are
// checked.
TEST_F(ConfigData, ItemsLoadWithTheirDefaultsAndTexts)
{
    // The port is stored as 0 here, and the loaded station has to come up with DefaultStationPort
    // instead.
    Tables->Station(1, "Bar", "10.0.0.5", 18, 0, 3);
    // Task lists may mix commas, semicolons and blanks. Each number becomes one character of
    // Tasks, so "1, 2;3" gives the characters 1, 2 and 3, while "1,x" keeps only the 1.
    Tables->DeviceType(1, "Printer", true, "1, 2;3");
    Tables->DeviceType(2, "Display", false, "1,x");
    Tables->Port(1, "COM1", 1, 0, {}, 9600, 7, 2, 1, 2);
    Tables->Port(2, "KBD", 1, 2, "layout=be");
    // Include is a mask in which bit n-1 stands for function n, so 32 functions cover all its
    // bits. 0x80000001 means functions 1 and 32; the top bit shows that the value is not spoiled
    // by a sign on its way through the table.
    for (int id = 1; id <= 32; ++id)
        Tables->Function(id, QStringLiteral("F%1").arg(id), id % 7, id == 1 ? qint64(0x80000001u) : 0);
    TDmConfigData &data = Load();
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();

    TStationEx &bar = *data.StationsList->Find(1);
    EXPECT_EQ(bar.IPPort, DefaultStationPort);
    EXPECT_EQ(bar.GetFunctions(), QStringLiteral("Pevrane,Vizmark"));
    EXPECT_EQ(bar.GetParams(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(data.DevicesTypeList->Find(1)->Tasks, QStringLiteral("\x01\x02\x03"));
    EXPECT_EQ(data.DevicesTypeList->Find(2)->Tasks, QString(QChar(1)));
    EXPECT_FALSE(data.DevTypeTable->Active());
    // A type suits a function if its Tasks contain the function's task, here id % 7: function 3
    // has task 3, which type 1 lists, while function 2 has task 2 and type 2 knows only task 1.
    EXPECT_TRUE(data.DevicesTypeList->Find(1)->IsCompatable(*data.FunctionsList->Find(3)));
    EXPECT_FALSE(data.DevicesTypeList->Find(2)->IsCompatable(*data.FunctionsList->Find(2)));
    // A serial port builds this text from its separate fields, while the "KBD" port below returns
    // its stored parameter text unchanged.
    EXPECT_EQ(data.PortsList->Find(1)->GetParams(), QStringLiteral("9600,7,1.5,O,S"));
    EXPECT_EQ(data.PortsList->Find(2)->GetParams(), QStringLiteral("layout=be"));
    TPort fresh;
    EXPECT_EQ(fresh.GetParams(), QStringLiteral("19200,8,1,N,H"));
    EXPECT_EQ(data.FunctionsList->Find(1)->GetFunctionsInclude(), QStringLiteral("F1\r\nF32"));
    EXPECT_EQ(data.FunctionsList->Find(1)->Include, 0x80000001u);
}

TEST_F(ConfigData, UniqueNamesCountOnFromTrailingDigits)
{
    Tables->Station(1, "Printer", "", 0, 0, 0);
    Tables->Station(2, "Printer-1", "", 0, 0, 0);
    Tables->Station(3, "Kitchen", "", 0, 0, 0);
    Tables->Station(4, "Old", "", 0, 0, 0, true);
    Tables->Port(1, "COM9", 1, 0);
    Tables->Port(2, "COM2", 1, 0);
    Tables->Port(3, "COM1", 2, 0);
    TDmConfigData &data = Load();
    const TStationsList &stations = *data.StationsList;
    // Names are compared without regard to case but the spelling asked for is kept. "printer"
    // clashes with "Printer", "-1" is taken by station 2, and so "-2" is the first free name.
    EXPECT_EQ(stations.GetUniqName("printer"), QStringLiteral("printer-2"));
    EXPECT_EQ(stations.GetUniqName("Kitchen"), QStringLiteral("Kitchen-1"));
    EXPECT_EQ(stations.GetUniqName("Printer-1"), QStringLiteral("Printer-2"));
    EXPECT_EQ(stations.GetUniqName("Old"), QStringLiteral("Old"));   // a deleted station frees its name

    TPort port;
    // Port names have to be unique only within a station, so StationID must be set before asking.
    // Station 1 has COM9 and COM2, and a second "com9" becomes "com1", not "com10".
    port.StationID = 1;
    port.SetName("com9");
    data.PortsList->GetUniqName(port);
    EXPECT_EQ(port.Name(), QStringLiteral("com1"));   // COM1 of station 2 does not count
    // The same object now asks for station 2, where COM1 is taken; the COM2 of station 1 does not
    // stand in the way.
    port.StationID = 2;
    port.SetName("COM1");
    data.PortsList->GetUniqName(port);
    EXPECT_EQ(port.Name(), QStringLiteral("COM2"));
}

TEST_F(ConfigData, NewItemsTakeTheHighestStoredIdPlusOneAndAreWritten)
{
    Tables->Station(1, "Back office", "10.0.0.1", 1, 3500, 0);
    // The higher ID is stored first on purpose: the new ID has to be the highest plus one, 10, and
    // not the last row's plus one, 8.
    Tables->Port(9, "COM1", 1, 0);
    Tables->Port(7, "COM2", 1, 0);
    TDmConfigData &data = Load();
    auto port = std::make_unique<TPort>();
    port->SetName("USB");
    port->StationID = 1;
    port->PortType = ptUsb;
    port->Params = "vid=04b8";
    // The list takes ownership in Add(), so the plain pointer is kept to reach the port
    // afterwards. Its ID is given during Add().
    TPort *added = port.get();
    data.PortsList->Add(std::move(port));
    EXPECT_EQ(added->ID(), 10);
    added->Params = "vid=0519";
    EXPECT_TRUE(added->Save());
    // Save() after Add() updates the same row: port 10 appears once, with the later parameter. The
    // 3 is ptUsb as stored, and the trailing blanks are empty PARAM fields.
    EXPECT_EQ(Stored("PORTS.DBF", {"ID", "NAME", "PORT_TYPE", "PARAM"}),
              QStringList({"9 COM1 0 ", "7 COM2 0 ", "10 USB 3 vid=0519"}));

    auto schema = std::make_unique<TRoutingSchema>();
    schema->SetName("Summer");
    TRoutingSchema *first = schema.get();
    data.SchemasList->Add(std::move(schema));
    EXPECT_EQ(first->ID(), 1);   // an empty table starts at 1
}

// A change that handed out a new ID keeps the table locked until it is written or dropped, so that
// another program's append can not take the same ID meanwhile.
TEST_F(ConfigData, ANewIdHoldsItsTableUntilTheChangeEnds)
{
    Tables->Station(1, "Shop", "10.0.0.1", 1, 3500, 1);
    Tables->Port(3, "COM1", 1, 0);
    TDmConfigData &data = Load();
    TTable other;   // another program's view of the ports
    other.SetDatabaseName(Folder.path());
    other.SetTableName(QStringLiteral("PORTS.DBF"));
    other.Open();
    // Tells whether another user of the table could lock it now. A lock it gets is released at
    // once, so the probe itself never blocks the change being tested.
    const auto otherLocks = [&other] {
        if (!other.File()->TryLockTable())
            return false;
        other.File()->UnlockTable();
        return true;
    };
    // The port has no ID yet; the change gives it one when it is added.
    const auto newPort = [](const char *name) {
        auto port = std::make_unique<TPort>();
        port->SetName(QLatin1String(name));
        port->StationID = 1;
        return port;
    };
    {
        // This change is never committed. Leaving the block drops it and frees the table, and ID 4
        // is handed out again to the next change below.
        TConfigChange dropped(QStringLiteral("ports"));
        EXPECT_EQ(dropped.NewId(*data.PortsList), 4);
        EXPECT_FALSE(otherLocks());
    }
    EXPECT_TRUE(otherLocks());

    TConfigChange change(QStringLiteral("ports"));
    TPort *usb = change.Add(*data.PortsList, newPort("USB"));
    // IDs count on within one change: the second port gets 5, although the stored rows still ended
    // at 3 when the change began.
    TPort *lpt = change.Add(*data.PortsList, newPort("LPT1"));
    EXPECT_EQ(usb->ID(), 4);
    EXPECT_EQ(lpt->ID(), 5);
    EXPECT_FALSE(otherLocks());
    // The lock covers the time from the first new ID until the rows are written; after this the
    // other handle can lock the table.
    change.Commit();
    EXPECT_TRUE(otherLocks());
    // The other program now appends above what the change wrote.
    {
        // Finding the highest ID and appending above it have to happen under one lock, and
        // Refresh() comes first so that rows 4 and 5 are counted. The new row thus gets 6.
        TTableLock lock(other);
        other.Refresh();
        other.Append();
        other.FieldByName(QStringLiteral("ID")).SetAsInteger(BiggestTableId(other, QStringLiteral("ID")) + 1);
        other.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("COM2"));
        other.Post();
    }
    EXPECT_EQ(Stored("PORTS.DBF", {"ID", "NAME"}), QStringList({"3 COM1", "4 USB", "5 LPT1", "6 COM2"}));
    // The list does not follow the other program's append: it holds COM1, USB and LPT1 until the
    // data is loaded again.
    EXPECT_EQ(data.PortsList->Count(), 3);
}

TEST_F(ConfigData, DeviceOfUnknownTypeGoesWithItsAssignmentsAndRoutes)
{
    // Device 2 has type 99, which has no record. Loading removes it and then whatever depends on
    // it: assignment 2, the route that has it as primary, and the alternative of another route.
    Tables->Station(1, "Kitchen", "10.0.0.9", 4, 3500, 0);
    Tables->Station(2, "Till 1", "10.0.0.11", 2, 3500, 1);
    Tables->Port(1, "COM1", 1, 0);
    Tables->DeviceType(1, "Printer", true, "1 2");
    Tables->Device(1, "Epson", 1, 1);
    Tables->Device(2, "Ghost", 99, 1);
    Tables->Function(1, "Tickets", 1);
    Tables->Assignment(1, "Tickets on Epson", 1, 1, "EPSON.DLL");
    Tables->Assignment(2, "Tickets on Ghost", 1, 2, "GHOST.DLL");
    Tables->Schema(1, "Default", true);
    // The last number is the profile: -1 marks a row that is itself a profile, while 1 ties a
    // route to the profile with ID 1. The two numbers before it are assignments from
    // FUNCDEVICE.DBF, not devices.
    Tables->SchemaRow(1, "Bar", 1, 2, 0, 0, -1);
    Tables->SchemaRow(2, "", 1, 2, 2, 1, 1);   // primary on the ghost: goes
    Tables->SchemaRow(3, "", 1, 2, 1, 2, 1);   // alternative on the ghost: loses it
    TDmConfigData &data = Load();
    EXPECT_EQ(data.DevicesList->Count(), 1);
    EXPECT_EQ(data.FuncDevicesList->Count(), 1);
    EXPECT_EQ(Stored("PHDEVICES.DBF", {"ID"}), QStringList{"1"});
    EXPECT_EQ(Stored("FUNCDEVICE.DBF", {"ID"}), QStringList{"1"});
    // Row 2 is gone, and row 3 stays with its alternative set to 0. The check is on the file, so
    // the cleanup has to be stored and not just done in memory.
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", {"ID", "DEVICEID", "ALTERNATIV"}), QStringList({"1 0 0", "3 1 0"}));
    // References are resolved to pointers on loading; an ID of 0 leaves the pointer null.
    const TSchemaDetail &kept = *data.SchemaDetailList->Find(3);
    EXPECT_EQ(kept.AltDeviceID, 0);
    EXPECT_EQ(kept.AltDevice, nullptr);
    EXPECT_EQ(kept.Device, data.FuncDevicesList->Find(1));
    EXPECT_EQ(kept.Station, data.StationsList->Find(2));
}

TEST_F(ConfigData, RoutingRowsWithoutProfileGetOneDefaultProfile)
{
    Tables->Station(5, "Till 5", "10.0.0.15", 2, 3500, 5);
    Tables->Schema(1, "Default", true);
    // Profile 0 means the row belongs to none. Row 5 is flagged as deleted, yet it has to be moved
    // to the new profile as well.
    Tables->SchemaRow(4, "", 1, 5, 11, 0, 0);
    Tables->SchemaRow(5, "", 1, 5, 12, 0, 0, true);
    Tables->SchemaRow(6, "", 1, 5, 13, 0, 0);
    // Closed here and not only in Load(), so that the snapshot taken below holds the finished
    // file.
    Tables->Close();
    // Compares the file's raw bytes, so that even a half-done conversion would be noticed.
    const auto stored = [this] {
        QFile file(Folder.filePath(QStringLiteral("SCHEMADETAIL.DBF")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = stored();
    {
        // A till holds the last row: nothing is converted, the rows wait for a later load.
        TestSupport::TTillRecordLock till(Folder.filePath(QStringLiteral("SCHEMADETAIL.DBF")), 3);
        // Without the lock in place the conversion would go ahead, and the checks below would say
        // nothing about a busy table.
        ASSERT_TRUE(till.Held);
        TDmConfigData &held = Load();
        EXPECT_EQ(held.SchemaDetailList->Count(), 3);
        EXPECT_EQ(held.SchemaDetailList->Find(4)->ProfileID, 0);
        EXPECT_EQ(stored(), before);
        // Releases the first module while the till's lock still stands, so that the next load
        // starts with neither of them on the table.
        Data.reset();
    }
    TDmConfigData &data = Load();
    ASSERT_EQ(data.SchemaDetailList->Count(), 4);
    // The new profile is appended after the three rows with the next ID, 7, and each row that had
    // profile 0 now points to it.
    const TSchemaDetail &profile = *(*data.SchemaDetailList)[3];
    EXPECT_EQ(profile.ID(), 7);
    EXPECT_TRUE(profile.IsProfile());
    EXPECT_EQ(profile.Name(), QStringLiteral("Default profile"));
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", {"ID", "NAME", "SCHEMAID", "STATIONID", "PROFILEID"}),
              QStringList({"4  1 5 7", "5  1 5 7", "6  1 5 7", "7 Default profile 1 5 -1"}));
    // Loading again changes nothing more.
    Data.reset();
    // No row has profile 0 any more, so a second load must not add another profile.
    TDmConfigData &again = Load();
    EXPECT_EQ(again.SchemaDetailList->Count(), 4);
}

TEST_F(ConfigData, CheckProfileIgnoresDeletedRowsAndTheDefaultSchemaCopies)
{
    // Schema 1 is the default one. It has one live profile with one live route, a deleted route, a
    // deleted profile that still has route 5, and schema 2 adds a profile of its own.
    Tables->Station(2, "Till 1", "10.0.0.11", 2, 3500, 1);
    Tables->Schema(1, "Default", true);
    Tables->Schema(2, "Terrace", false);
    Tables->SchemaRow(1, "Bar", 1, 2, 0, 0, -1);
    Tables->SchemaRow(2, "", 1, 2, 21, 22, 1);
    Tables->SchemaRow(3, "", 1, 2, 23, 0, 1, true);
    Tables->SchemaRow(4, "Old", 1, 2, 0, 0, -1, true);
    Tables->SchemaRow(5, "", 1, 2, 24, 0, 4);
    Tables->SchemaRow(6, "Other schema", 2, 2, 0, 0, -1);
    TDmConfigData &data = Load();
    TSchemaDetailList &rows = *data.SchemaDetailList;
    // False means the profile already routes assignment 21. Assignment 23 is only in a deleted
    // row, so it is free again, just like 99, which has no row at all.
    EXPECT_FALSE(rows.CheckProfile(1, 21));
    EXPECT_TRUE(rows.CheckProfile(1, 23));
    EXPECT_TRUE(rows.CheckProfile(1, 99));

    auto schema = std::make_unique<TRoutingSchema>();
    schema->SetName("Winter");
    TRoutingSchema *winter = schema.get();
    {
        TConfigChange change(QStringLiteral("schema"));
        // The new schema needs its ID before the rows are copied, because each copy stores it:
        // both come out with schema 3. One change covers schema and copies, so they are committed
        // together.
        winter->SetID(change.NewId(*data.SchemasList));
        rows.CopyDefaultSchema(*winter, change);
        change.Add(*data.SchemasList, std::move(schema));
        change.Commit();
    }
    // Skips the six rows written above. Only profile 1 and its live route 2 are copied, as 7 and
    // 8, and the copied route points to the copied profile: its profile changes from 1 to 7.
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", {"ID", "NAME", "SCHEMAID", "DEVICEID", "ALTERNATIV", "PROFILEID"}).mid(6),
              QStringList({"7 Bar 3 0 0 -1", "8  3 21 22 7"}));
    EXPECT_EQ(rows.Find(8)->Station, data.StationsList->Find(2));

    // Deleting the schema takes its two copied rows along, in the list and in the file, and leaves
    // the six original ones.
    data.DeleteItems({winter}, QStringLiteral("schema"));
    EXPECT_EQ(rows.Count(), 6);
    EXPECT_EQ(Stored("SCHEMADETAIL.DBF", {"ID"}).size(), 6);
}

TEST_F(ConfigData, PrintGroupsTakeGeneratorIdsAndAFailedSaveGivesItBack)
{
    Tables->PrintGroup(1, "Kitchen");
    // Print groups take their IDs from the key generator and not from the highest stored ID, so
    // this test needs a generator table. The module is therefore built by hand, and keys is
    // declared before it so as to outlive it.
    CreateKeyGenTable(Folder.path());
    TKeyGen keys;
    keys.Open(Folder.path());
    Tables->Close();
    TDmConfigData data(Folder.path(), &keys);
    EXPECT_EQ(data.GetPrintGroupName(1), QStringLiteral("Kitchen"));
    EXPECT_EQ(data.GetPrintGroupName(2), QString());

    TPrintGroup bar;
    bar.SetName("Bar");
    data.SavePrintGroup(bar);
    // The generator's table is new, but the ID must not clash with the stored group 1.
    EXPECT_EQ(bar.ID(), 2);
    EXPECT_EQ(Stored("PrintGroups.DBF", {"NAME"}), QStringList({"Kitchen", "Bar"}));

    // The table cannot be opened any more: the new group keeps ID 0 and the error names the table.
    data.PrintGroupsTable->Close();
    ASSERT_TRUE(QFile::remove(Folder.filePath("PrintGroups.DBF")));
    // A directory of the same name keeps the table from being opened and also from being created
    // again, so the save is bound to fail.
    ASSERT_TRUE(QDir(Folder.path()).mkdir("PrintGroups.DBF"));
    TPrintGroup terrace;
    terrace.SetName("Terrace");
    try {
        data.SavePrintGroup(terrace);
        FAIL() << "the save did not fail";
    } catch (const EConfigDataError &error) {
        EXPECT_TRUE(error.Message().startsWith("Can not save PrintGroup reacord to PrintGroups.DBF. Reason: "))
            << error.Message().toStdString();
    }
    // The error must not leave a half-saved group behind: an ID other than 0 would make it look
    // stored.
    EXPECT_EQ(terrace.ID(), 0);
}

// A table that can not be read must not pass for an empty one. Otherwise the cleanup of orphans
// would delete devices whose port or type merely failed to load.
TEST_F(ConfigData, ABrokenTableIsNamedAndNothingStoredIsCleanedUp)
{
    struct Case {
        const char *Table;
        bool Garbage;   // else: rebuilt without its last field
        bool HardwareIncomplete;
    };
    // A damaged port or device type table leaves the hardware incomplete, while one of logical
    // devices does not. Both kinds of damage occur: a file that is no table, and a proper table
    // that lacks a field.
    const Case cases[] = {{"PORTS.DBF", true, true}, {"DEVICETYPE.DBF", false, true}, {"LOGDEVICES.DBF", false, false}};
    for (const Case &c : cases) {
        QTemporaryDir folder;
        {
            // The block ends the writer's life, so the files are finished and released before one
            // of them is damaged.
            TConfigTablesWriter tables(folder.path());
            tables.Station(1, "Kitchen", "10.0.0.9", 4, 3500, 0);
            tables.Port(1, "COM1", 1, 0);
            tables.DeviceType(1, "Printer", true, "1");
            tables.Device(1, "Epson", 1, 1);
            tables.Function(1, "Tickets", 1);
            tables.Assignment(1, "Tickets on Epson", 1, 1, "EPSON.DLL");
        }
        const QString path = QDir(folder.path()).filePath(QLatin1String(c.Table));
        if (c.Garbage) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("this is no table");
        } else {
            TTable table;
            table.SetDatabaseName(folder.path());
            table.SetTableName(QLatin1String(c.Table));
            table.Open();
            TFieldDefs defs;
            // Stops one short of the field count and so drops the last field. The definitions are
            // copied while the table is open; CreateTable() then replaces the file, and its rows
            // are lost too.
            for (int i = 0; i + 1 < table.FieldCount(); ++i)
                defs.Add(table.Fields(i).FieldName(), table.Fields(i).DataType(), table.Fields(i).Size());
            table.Close();
            table.FieldDefs() = defs;
            table.CreateTable();
        }
        // Boxes belongs to the fixture and would otherwise still hold the previous case's message.
        Boxes.clear();
        TDmConfigData data(folder.path());
        ASSERT_EQ(Boxes.size(), 1) << c.Table;
        EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not load items from %1. Reason: ").arg(c.Table)))
            << Boxes[0].toStdString();
        EXPECT_EQ(data.FailedTables(), QStringList{QLatin1String(c.Table)});
        EXPECT_EQ(data.HardwareIncomplete(), c.HardwareIncomplete) << c.Table;
        TTable devices;
        devices.SetDatabaseName(folder.path());
        devices.SetTableName(QStringLiteral("PHDEVICES.DBF"));
        devices.Open();
        // The device stays stored in each case. With DEVICETYPE.DBF unreadable its type can not be
        // found, the same look as the unknown type that gets a device removed elsewhere.
        EXPECT_EQ(devices.RecordCount(), 1) << c.Table;
    }
}

// Rows written here read back with their values by independent readers.
TEST_F(ConfigData, WrittenRowsReadBackWithDbfreadAndOgrinfo)
{
    Tables->Station(1, "Kitchen", "10.0.0.9", 4, 3500, 0);
    Tables->Schema(1, "Default", true);
    CreateKeyGenTable(Folder.path());
    TKeyGen keys;
    keys.Open(Folder.path());
    Tables->Close();
    TDmConfigData data(Folder.path(), &keys);
    auto port = std::make_unique<TPort>();
    port->SetName("COM3");
    port->StationID = 1;
    port->BaudRate = 115200;
    port->FlowControl = 4;
    // Add() writes the row at once; no Save() follows before the other programs read the file.
    data.PortsList->Add(std::move(port));
    TPrintGroup group;
    // The accented letter tests that the text's encoding is one the reader recognises, as plain
    // ASCII would pass in almost any.
    group.SetName("Café");
    data.SavePrintGroup(group);
    auto row = std::make_unique<TSchemaDetail>();
    row->SchemaID = 1;
    row->StationID = 1;
    row->DeviceID = 7;
    row->AltDeviceID = 8;
    row->ProfileID = 3;
    data.SchemaDetailList->Add(std::move(row));

    // Prints each row's values stripped and joined by blanks, so an empty field shows as a doubled
    // or trailing blank. With strict decoding a wrong byte raises an error, and the exit code is
    // then not 0.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, dbfread\n"
                                 "for path in sys.argv[1:]:\n"
                                 "    for r in dbfread.DBF(path, char_decode_errors='strict'):\n"
                                 "        print(' '.join(str(v).strip() for v in r.values()))\n"),
                  Folder.filePath("PORTS.DBF"), Folder.filePath("PrintGroups.DBF"), Folder.filePath("SCHEMADETAIL.DBF")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The values follow the order of the fields in the file, which pins the table layout as well.
    // In the route, device 7, alternative 8 and profile 3 differ so that swapped fields would
    // show.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("1 COM3 False 1 0 115200 8 0 0 4 \n"
                             "1 Café\n"
                             "1  False 1 1 7 8 3\n"));

    QProcess ogr;
    ogr.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-sql"),
                                          QStringLiteral("SELECT ID, BAUDRATE, FLOWCONT FROM PORTS"), Folder.filePath("PORTS.DBF")});
    ASSERT_TRUE(ogr.waitForFinished(60000));
    const QString listing = QString::fromUtf8(ogr.readAllStandardOutput());
    // The field type in brackets may be any word; only the value is fixed.
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("BAUDRATE \\(\\w+\\) = 115200")))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("FLOWCONT \\(\\w+\\) = 4")))) << listing.toStdString();
}

} // namespace ConfigDataTests
