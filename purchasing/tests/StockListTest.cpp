/*
 * Tests how stock locations are stored, listed, shown as a tree, shared and saved, on real table
 * files in a temporary folder. The fixture creates STOCKVALID.DBF and points the shared lists and
 * the validity table at that folder; tests that need Stocks.DB create it themselves and fill it
 * through TStockList or by rows written straight into the table. Results are read back through a
 * new list, another reader or as raw bytes. The shared lists and validities outlive a single test
 * object, so setup and teardown both reset them.
 */
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "purchasing/stock/StockList.h"
#include "testing/KillHarness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A stock folder with its validity table; the shared lists are made on it.
class StockFolder : public ::testing::Test {
protected:
    // The order matters: the folder is set and old validities are freed first, so that
    // Validities() below starts anew, and STOCKVALID.DBF exists before Setup is given its folder.
    // Stocks.DB is left to the tests, because they differ in its form and contents.
    void SetUp() override
    {
        Stock = Dir.path();
        SetStockFolderForLists(Stock);
        FreeValidities();
        TFieldDefs fields;
        fields.Add(QStringLiteral("ID"), ftInteger);
        fields.Add(QStringLiteral("VALIDITY"), ftString, 64);
        TIndexDefs indexes;
        indexes.Add(QStringLiteral("ID"), QStringLiteral("ID"));
        DbTest::CreateTable(Stock, QStringLiteral("STOCKVALID.DBF"), fields, 3, indexes);
        Validities().DefaultBitsSize = 128;
        Validities().StockValidity().Setup(1, Stock, true);
    }
    // Runs before the members are destroyed, so the shared state lets go of the folder before
    // QTemporaryDir deletes it.
    void TearDown() override
    {
        FreeValidities();
        SetStockFolderForLists(QString());
    }

    // Appends locations as (name, parent) straight into the table; IDs count from 1.
    void AppendRows(std::initializer_list<std::pair<const char *, int>> rows, qint64 lo = -1, qint64 hi = -1)
    {
        // Goes round TStockList and writes location rows alone, no stations rows. The ID is left
        // to the table's counter, so the first row of a new table is 1. The default -1 sets all 32
        // bits of both masks, which makes stations 1 to 64 valid.
        auto table = DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"));
        for (const auto &[name, parent] : rows) {
            table->Append();
            table->FieldByName("Name").SetAsString(QString::fromLatin1(name));
            table->FieldByName("Parent").SetAsInteger(parent);
            table->FieldByName("LoPosValid").SetAsInteger(lo);
            table->FieldByName("HiPosValid").SetAsInteger(hi);
            table->Post();
        }
    }

    QByteArray TableBytes() const
    {
        QFile file(QDir(Stock).filePath("Stocks.DB"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
    QString Stock;
};

QString ValidStations(const TQBits &bits, int upTo)
{
    QString text;
    for (int station = 1; station <= upTo; ++station)
        text += StockValidOnStation(bits, station) ? u'1' : u'0';
    return text;
}

// Every form keeps what the program saves; the integer form holds 64 stations and leaves the
// others valid. The stored set and the validity table agree station by station.
TEST_F(StockFolder, StationValidityInEachFormLoadsAsSaved)
{
    struct Case {
        TStockPosForm Form;
        int Kept;   // stations the form holds
    };
    // The cleared stations end at 128, so the forms with 1984 and 255 stations must give back all
    // seven, while the integer form loses 65, 70 and 128 and reads them as valid.
    for (const Case &c : {Case{TStockPosForm::Integers, 64}, Case{TStockPosForm::Bytes, 1984}, Case{TStockPosForm::Text, 255}}) {
        SCOPED_TRACE(int(c.Form));
        QFile::remove(QDir(Stock).filePath("Stocks.DB"));
        CreateStocksTable(Stock, c.Form);
        int id = 0;
        {
            TStockList list(Stock);
            ASSERT_TRUE(list.Opened()) << list.LastError().toStdString();
            TStock stock;
            stock.SetName("Cellar");
            stock.Account1 = 7;
            stock.Address = "Quay 1\nHarbour";
            stock.FreeField3 = "third";
            // 32 and 33, and 64 and 65, are neighbours across a 32-bit edge, where a station
            // counted one off would show. StockStationBit turns a station into its bit number.
            for (int station : {2, 32, 33, 64, 65, 70, 128})
                stock.PosBits().SetBit(StockStationBit(station), false);
            list.SaveStock(stock);
            id = stock.ID();
            EXPECT_EQ(id, 1);
        }
        TStockList again(Stock);
        ASSERT_EQ(again.Count(), 1);
        const TStock &read = *again.Stock(id);
        EXPECT_EQ(read.Name(), "Cellar");
        EXPECT_EQ(read.Account1, 7);
        EXPECT_EQ(read.Address, "Quay 1\nHarbour");
        EXPECT_EQ(read.FreeField3, "third");
        const QList<int> clearedStations{2, 32, 33, 64, 65, 70, 128};
        for (int station = 1; station <= 130; ++station) {
            const bool cleared = clearedStations.contains(station) && station <= c.Kept;
            EXPECT_EQ(StockValidOnStation(read.PosBits(), station), !cleared) << "station " << station;
            if (station <= 128) {
                // The validity table does not share the form's limit, so c.Kept has no part here:
                // station 65 is not valid in it even when the integer form reports it as valid.
                EXPECT_EQ(Validities().StockValidity().GetRecordValid(id, station), !clearedStations.contains(station))
                    << "validity table, station " << station;
            }
        }
    }
}

// LoPosValid -1 and HiPosValid 0: stations 1 to 32 valid, 33 to 64 not, 65 and above valid.
TEST_F(StockFolder, IntegerFormCountsStationsFromOne)
{
    CreateStocksTable(Stock);
    AppendRows({{"Shop", 0}}, -1, 0);
    TStockList list(Stock);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(ValidStations(list.Stock(1)->PosBits(), 70), QString(32, '1') + QString(32, '0') + QString(6, '1'));
}

// Full names walk up to the top level; unknown IDs give nothing; a circle of parents ends.
TEST_F(StockFolder, FullNamesAndPaths)
{
    CreateStocksTable(Stock);
    // IDs follow the order of the rows: Bar (3) goes through Shop (2) to Main (1), whose parent 0
    // ends the walk. Loop A (4) and Loop B (5) name each other as parent.
    AppendRows({{"Main", 0}, {"Shop", 1}, {"Bar", 2}, {"Loop A", 5}, {"Loop B", 4}});
    TStockList list(Stock);
    auto table = DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"));
    EXPECT_EQ(GetStockLocation(*table, 3), "Main - Shop - Bar");
    EXPECT_EQ(list.StockPath(3, u'\\'), "Main\\Shop\\Bar");
    EXPECT_EQ(list.GetName(2), "Shop");
    EXPECT_EQ(GetStockLocation(*table, 99), "");
    EXPECT_EQ(list.StockPath(99, u'\\'), "");
    EXPECT_EQ(list.GetName(99), "");
    // From 4 the walk takes Loop A, then its parent Loop B, and stops when 4 comes up again;
    // parents are put in front, so Loop B stands first.
    EXPECT_EQ(GetStockLocation(*table, 4), "Loop B - Loop A");
    EXPECT_EQ(list.StockPath(4, u'/'), "Loop B/Loop A");
}

// Walks the tree parent first, with two spaces for each level, and adds the ID held in
// Qt::UserRole, as in "  Bistro#2". One comparison of lists then covers nesting, order and IDs
// together.
QStringList TreeLines(QTreeWidgetItem *node, int depth = 0)
{
    QStringList lines{QString(depth * 2, ' ') + node->text(0) + '#' + node->data(0, Qt::UserRole).toString()};
    for (int i = 0; i < node->childCount(); ++i)
        lines += TreeLines(node->child(i), depth + 1);
    return lines;
}

// "STOCKS" above everything, every level sorted by name; a location whose parent is missing is
// left out.
TEST_F(StockFolder, TreeUnderStocksSortedOnEveryLevel)
{
    CreateStocksTable(Stock);
    // Shop is stored before Bistro and Store room before Front, so the order of the rows can not
    // pass for the sorted one. Stray names parent 42, which no row has.
    AppendRows({{"Shop", 0}, {"Bistro", 0}, {"Store room", 1}, {"Front", 1}, {"Cold room", 2}, {"Stray", 42}});
    auto table = DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"));
    QTreeWidget tree;
    LoadStocksTree(*table, tree);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(TreeLines(tree.topLevelItem(0)),
              (QStringList{"STOCKS#0", "  Bistro#2", "    Cold room#5", "  Shop#1", "    Front#4", "    Store room#3"}));
}

// The shared list is one list until its last user gives it back.
TEST_F(StockFolder, SharedListsCountTheirUsers)
{
    CreateStocksTable(Stock);
    AppendRows({{"Shop", 0}});
    TStockList *first = CreateStockList();
    TStockList *second = CreateStockList();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->RefCount, 2);
    EXPECT_EQ(CreateStockLevels(), &first->Levels());
    DestroyStockLevels();
    DestroyStockList();
    EXPECT_EQ(CreateStockList(), first);   // still there
    DestroyStockList();
    DestroyStockList();
    TStockList *third = CreateStockList();
    // A new list could get the old address, so the test looks at the count and not at the pointer.
    EXPECT_EQ(third->RefCount, 1);
    DestroyStockList();
}

// The stock data module stays only for a stock folder, which holds "Locks.db".
TEST_F(StockFolder, StockDataNeedsLocksDb)
{
    StartStockData(Stock);
    EXPECT_EQ(StockData(), nullptr);
    QFile locks(QDir(Stock).filePath("Locks.db"));
    ASSERT_TRUE(locks.open(QIODevice::WriteOnly));
    locks.close();
    StartStockData(Stock);
    ASSERT_NE(StockData(), nullptr);
    EXPECT_EQ(TSession::Default().FolderOf("STOCKDATA"), QDir(Stock).absolutePath());
    FreeStockData();
    EXPECT_EQ(StockData(), nullptr);
}

#ifdef PXDUMP_PATH
// pxlib reads what the program wrote: the fields that are not blobs, with the same values.
TEST_F(StockFolder, PxlibReadsTheTable)
{
    CreateStocksTable(Stock);
    {
        TStockList list(Stock);
        TStock shop;
        shop.SetName("Shop");
        shop.StockType = 2;
        // Station 1 has the lowest bit: 32 ones without it are -2, the value expected for
        // LoPosValid below.
        shop.PosBits().SetBit(StockStationBit(1), false);
        list.SaveStock(shop);
        TStock room;
        // Shop has to be saved first: the room takes Shop's ID as its parent, and also its
        // StockType and stations, as the checks on the second row show.
        room.InheritFrom(shop);
        room.SetName("Store room");
        room.FreeField1 = "Back";
        list.SaveStock(room);
    }
    const DbTest::TPxDump dump = DbTest::PxDump(QDir(Stock).filePath("Stocks.DB"));
    ASSERT_EQ(dump.Rows.size(), 2);
    const auto value = [&](int row, const char *field) {
        // Field entries begin with the name and a colon; matching the colon too keeps a name from
        // hitting a longer one that starts alike. A name that is not found gives "?".
        for (int i = 0; i < dump.Fields.size(); ++i)
            if (dump.Fields[i].startsWith(QString::fromLatin1(field) + ':'))
                return dump.Rows[row][i];
        return QStringLiteral("?");
    };
    EXPECT_EQ(value(0, "ID"), "1");
    EXPECT_EQ(value(1, "ID"), "2");
    EXPECT_EQ(value(0, "Name"), "Shop");
    EXPECT_EQ(value(1, "Name"), "Store room");
    EXPECT_EQ(value(1, "Parent"), "1");
    EXPECT_EQ(value(1, "StockType"), "2");
    EXPECT_EQ(value(1, "FreeField1"), "Back");
    EXPECT_EQ(value(1, "LoPosValid"), "-2");
    EXPECT_EQ(value(1, "HiPosValid"), "-1");
}
#endif

// A damaged table, a row held by a till and a field of the wrong type end with a message that
// names the table, and the stored rows stay as they were.
TEST_F(StockFolder, BadInputLosesNothing)
{
    struct Case {
        const char *Name;
        std::function<void(const QString &)> Damage;
        const char *LoadError;   // empty: the list loads
        const char *SaveError;
    };
    int till = -1;
    const Case cases[] = {
        {"header that does not read",
         [](const QString &stock) {
             QFile file(QDir(stock).filePath("Stocks.DB"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(0);
             file.write(QByteArray(0x58, '\xff'));
         },
         "Can not load the stock locations. Reason: Stocks.DB: ", "Can not load the stock locations. Reason: Stocks.DB: "},
        {"row held by a till",
         [&till](const QString &stock) {
             till = ::open(QFile::encodeName(QDir(stock).filePath("Stocks.DB")).constData(), O_RDWR);
             ASSERT_GE(till, 0);
             // F_OFD_SETLK ties the lock to this open file and not to the process; an ordinary
             // F_SETLK lock would not stand in the way of table access from the same process. The
             // braces also zero l_pid, which this kind of lock requires.
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             lock.l_start = off_t(0xEFFFFFFEll - 8);
             lock.l_len = 8;
             ASSERT_EQ(::fcntl(till, F_OFD_SETLK, &lock), 0);
         },
         "", "Can not save the stock location. Reason: Stocks.DB: Record locked by another user."},
        {"field of the wrong type",
         [](const QString &stock) {
             QFile::remove(QDir(stock).filePath("Stocks.DB"));
             TTable table;
             table.SetDatabaseName(stock);
             table.SetTableName("Stocks.DB");
             table.FieldDefs().Add("ID", ftAutoInc);
             table.FieldDefs().Add("Parent", ftString, 10);
             table.FieldDefs().Add("Name", ftString, 32);
             table.IndexDefs().Add(QString(), "ID", ixPrimary);
             table.CreateTable();
             table.Open();
             table.Append();
             table.FieldByName("Name").SetAsString("Shop");
             table.Post();
         },
         "Can not load the stock locations. Reason: Stocks.DB: the field Parent is a text field, not a number field",
         "Can not load the stock locations. Reason: Stocks.DB: the field Parent is a text field, not a number field"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(QDir(Stock).filePath("Stocks.DB"));
        CreateStocksTable(Stock);
        AppendRows({{"Shop", 0}, {"Bistro", 0}});
        c.Damage(Stock);
        // Taken after the damage, so the check below asks that loading and the failed save leave
        // even the damaged file as it is.
        const QByteArray before = TableBytes();
        const QStringList stations = DbTest::DbfreadRows(QDir(Stock).filePath("STOCKVALID.DBF"), "ID,VALIDITY");
        TStockList list(Stock);
        if (*c.LoadError)
            EXPECT_TRUE(list.LastError().startsWith(QString::fromLatin1(c.LoadError))) << list.LastError().toStdString();
        else
            EXPECT_EQ(list.LastError(), QString());
        TStock fresh;
        fresh.SetName("Cellar");
        // A list that did not load has no location 1, so a new one is saved and must meet the load
        // error again. With the held row the list does load, and the change goes to the stored
        // location 1.
        TStock *changed = list.Stock(1) ? list.Stock(1) : &fresh;
        changed->SetName("Shop front");
        try {
            list.SaveStock(*changed);
            ADD_FAILURE() << "saved";
        } catch (const EStockError &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.SaveError))) << error.Message().toStdString();
        }
        EXPECT_EQ(TableBytes(), before);
        EXPECT_EQ(DbTest::DbfreadRows(QDir(Stock).filePath("STOCKVALID.DBF"), "ID,VALIDITY"), stations);
        // Closing the handle drops the lock. The same list and object must then save without a
        // reload, and a new list must read the new name.
        if (till >= 0) {
            ::close(till);
            till = -1;
            list.SaveStock(*changed);   // the till let go
            EXPECT_EQ(TStockList(Stock).GetName(1), "Shop front");
        }
    }
}

// A location's stations row and its own row are one change: a kill at any write of a new or a
// changed location leaves both tables as before or as after. A new location's ID comes after the
// table's own counter, also past rows that are gone.
TEST_F(StockFolder, SaveIsWholeAtEveryKill)
{
    CreateStocksTable(Stock);
    AppendRows({{"Shop", 0}, {"Bistro", 0}, {"Gone", 0}});
    {
        auto table = DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"));
        table->Last();
        // Row 3 goes, but the table's counter stays at 3: the next ID has to be 4 and not 3, which
        // would be the highest ID left plus one.
        table->Delete();
    }
    // Works on the folder it is given, so the shared validity table is pointed there first;
    // otherwise the stations row would go to another folder than the location's row. ID 0 stands
    // for a new location. Changing the name and a station gives both tables something to store.
    const auto save = [](const QString &folder, int id) {
        Validities().StockValidity().Setup(1, folder, true);
        TStockList list(folder);
        TStock fresh;
        TStock &stock = id ? *list.Stock(id) : fresh;
        stock.SetName("Cellar");
        stock.PosBits().SetBit(StockStationBit(2), false);
        list.SaveStock(stock);
        EXPECT_EQ(stock.ID(), id ? id : 4);
    };
    QTemporaryDir work;
    KillHarness::EachKillLeavesOldOrNew(Stock, work.path(),
                                        {{QStringLiteral("new"), [&](const QString &folder) { save(folder, 0); }},
                                         {QStringLiteral("changed"), [&](const QString &folder) { save(folder, 2); }}},
                                        {QStringLiteral("STOCKS.DB"), QStringLiteral("STOCKVALID.DBF")});
    // The lambda above moves the shared validity table to the folder it is given; this points it
    // back before the work folder is deleted.
    Validities().StockValidity().Setup(1, Stock, true);
}

} // namespace
