/*
 * Drives the stock location editor, the tree page and the picker against real table files in a
 * temporary folder. The fixture writes two locations through the stock list, and the tests then
 * work on that list and on the tables. Dialogs do not run: the page hands a prepared location to
 * its OnEditStock callback, and the callback's return value takes the place of OK or Cancel. The
 * stock folder, validities, stock list and settings are shared outside the fixture object, so
 * SetUp establishes them and TearDown resets them.
 */
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "purchasing/stock/StockEditor.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/StockSelection.h"
#include "purchasing/stock/StocksView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A stock folder: Stocks.DB with the shop (1) and its store room (2, stations 1 and 3), two stock
// types, the validity table and "Locks.db".
class StockForms : public ::testing::Test {
protected:
    // The folder must be set and the tables written before the stock list is created and used. A
    // failed ASSERT here ends SetUp, and GoogleTest then skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        Stock = Dir.path();
        SetStockFolderForLists(Stock);
        FreeValidities();
        TFieldDefs validity;
        validity.Add(QStringLiteral("ID"), ftInteger);
        validity.Add(QStringLiteral("VALIDITY"), ftString, 64);
        TIndexDefs indexes;
        indexes.Add(QStringLiteral("ID"), QStringLiteral("ID"));
        DbTest::CreateTable(Stock, QStringLiteral("STOCKVALID.DBF"), validity, 3, indexes);
        Validities().DefaultBitsSize = 64;
        Validities().StockValidity().Setup(1, Stock, true);
        TFieldDefs levels;
        levels.Add(QStringLiteral("ID"), ftInteger);
        levels.Add(QStringLiteral("DESCRIPT"), ftString, 30);
        // These rows supply the names of the stock types: a location with StockType 1 shows "Sales
        // floor" in the editor, and choosing "Store" writes 2.
        DbTest::CreateTable(Stock, QStringLiteral("rtStockLevels.DBF"), levels);
        {
            auto table = DbTest::OpenTable(Stock, QStringLiteral("rtStockLevels.DBF"));
            for (const auto &[id, name] : {std::pair{1, "Sales floor"}, std::pair{2, "Store"}}) {
                table->Append();
                table->FieldByName("ID").SetAsInteger(id);
                table->FieldByName("DESCRIPT").SetAsString(QString::fromLatin1(name));
                table->Post();
            }
        }
        CreateStocksTable(Stock);
        QFile locks(QDir(Stock).filePath("Locks.db"));
        ASSERT_TRUE(locks.open(QIODevice::WriteOnly));
        locks.close();

        TStockList *list = CreateStockList();
        // The first location saved gets ID 1 and the store room ID 2; the tests rely on both
        // numbers.
        Shop = AddStock(*list, "Shop", nullptr, {1, 2, 3});
        // Type, account and client are set before the store room is made, because InheritFrom
        // takes them from the shop at that moment. AddStock has already saved the shop, so the
        // second SaveStock is needed to store them; it updates the same row, and the table still
        // ends up with two records.
        Shop->StockType = 1;
        Shop->Account1 = 7;
        Shop->ClientID = 42;
        list->SaveStock(*Shop);
        AddStock(*list, "Store room", Shop, {1, 3});
        // The path is written straight into the store room's row, past the object in the list. The
        // picker test expects to get it back.
        auto table = DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"));
        ASSERT_TRUE(table->Locate(QStringLiteral("ID"), {2}));
        table->Edit();
        table->FieldByName("Path").SetAsString(QStringLiteral("SHOP\\STORE"));
        table->Post();
    }
    // Without these resets the next test would start with this test's folder, hook and lists. The
    // folder itself is deleted later, when Dir is destroyed together with the fixture.
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        FreeStockData();
        DestroyStockList();
        FreeValidities();
        SetStockFolderForLists(QString());
    }

    // Saves a new location and hands it over to the list. The returned pointer does not own the
    // object: it stays usable after the move because only ownership changes hands, and it is valid
    // as long as the list keeps the item.
    static TStock *AddStock(TStockList &list, const char *name, TStock *parent, QList<int> stations)
    {
        std::unique_ptr<TqObject> item = list.CreateItem();
        auto *stock = static_cast<TStock *>(item.get());
        if (parent)
            stock->InheritFrom(*parent);
        stock->SetName(QString::fromLatin1(name));
        // Clearing the bits after InheritFrom lets the given stations decide instead of the
        // parent's: the store room asks for 1 and 3 under a shop that has 1, 2 and 3.
        stock->PosBits().Reset(0u);
        for (int station : stations)
            stock->PosBits().SetBit(StockStationBit(station), true);
        list.SaveStock(*stock);
        list.Add(std::move(item));
        return stock;
    }

    // Writes one digit per station from 1 to 4, so the shop's stations 1, 2 and 3 read "1110".
    static QString Stations(const TQBits &bits)
    {
        QString text;
        for (int station = 1; station <= 4; ++station)
            text += StockValidOnStation(bits, station) ? u'1' : u'0';
        return text;
    }

    // Opens the table anew on each call, so it counts the records written and not the objects in
    // the list.
    int RowCount() const { return DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"))->RecordCount(); }

    QTemporaryDir Dir;
    QString Stock;
    TStock *Shop = nullptr;
};

// A new location starts from all or no stations as Sales.ini says; a sub-location shows its
// parent's type, accounts, client and stations (those of the validity table).
TEST_F(StockForms, NewLocationsArePresetInTheEditor)
{
    // The last row sets ValidOnNew to false and still expects "1110", which shows that a
    // sub-location follows its parent and not the setting.
    struct Case {
        bool Sub;
        bool ValidOnNew;
        const char *Type;
        int Account1, Client;
        const char *Stations;
    } cases[] = {
        {false, true, "", 0, 0, "1111"},
        {false, false, "", 0, 0, "0000"},
        {true, false, "Sales floor", 7, 42, "1110"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sub " << c.Sub << " valid on new " << c.ValidOnNew);
        TDravikData settings;
        settings.StocksAreValidOnNewPosSystems = c.ValidOnNew;
        // The settings are a local object registered by address, so they must be withdrawn again
        // before this pass of the loop ends.
        SetDravikData(&settings);
        TStocksView page;
        page.Tree()->setCurrentIndex(page.Source().IndexOfObject(Shop));
        // The checks sit inside the callback; without this flag the test would pass if the page
        // never called it.
        bool shown = false;
        page.OnEditStock = [&](TStock &stock) {
            shown = true;
            TStockEditor editor;
            editor.SetControls(stock);
            EXPECT_EQ(editor.StockTypeBox()->currentText(), QString::fromLatin1(c.Type));
            EXPECT_EQ(stock.Account1, c.Account1);
            EXPECT_EQ(editor.ClientID(), c.Client);
            EXPECT_EQ(Stations(editor.PosFrame()->GetBits()), QString::fromLatin1(c.Stations));
            return false;   // cancelled: nothing is kept
        };
        page.AddStock(c.Sub);
        SetDravikData(nullptr);
        EXPECT_TRUE(shown);
        // Cancelling must leave the list at its two locations; the record count after the loop
        // checks the same for the table.
        EXPECT_EQ(CreateStockList()->Count(), 2);
        DestroyStockList();
    }
    EXPECT_EQ(RowCount(), 2);
}

// OK with a description of blanks stays open and writes nothing; a real description writes the
// location with its stations, and the page shows it under its parent.
TEST_F(StockForms, EditorRefusesABlankDescriptionAndWritesTheLocation)
{
    TStocksView page;
    page.Tree()->setCurrentIndex(page.Source().IndexOfObject(Shop));
    page.OnEditStock = [&](TStock &stock) {
        TStockEditor editor;
        editor.SetControls(stock);
        // Three blanks are not empty text, so this covers more than a test for an empty string
        // would.
        editor.DescriptionEdit()->setText(QStringLiteral("   "));
        EXPECT_FALSE(editor.CanCloseOnOk());
        EXPECT_EQ(RowCount(), 2);
        editor.DescriptionEdit()->setText(QStringLiteral("Cellar"));
        // The type is looked up by its text because a position in the box is not the type's ID;
        // the record is expected to hold ID 2.
        editor.StockTypeBox()->setCurrentIndex(editor.StockTypeBox()->findText("Store"));
        editor.FreeFieldEdit(3)->setText(QStringLiteral("cold"));
        // The sub-location starts with the shop's "1110"; taking away station 2 leaves the "1010"
        // expected below.
        editor.PosFrame()->GetBits().SetBit(StockStationBit(2), false);
        return editor.CanCloseOnOk();
    };
    page.AddStock(true);

    auto table = DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"));
    ASSERT_EQ(table->RecordCount(), 3);
    ASSERT_TRUE(table->Locate(QStringLiteral("Name"), {QStringLiteral("Cellar")}));
    EXPECT_EQ(table->FieldByName("Parent").AsInteger(), 1);
    EXPECT_EQ(table->FieldByName("StockType").AsInteger(), 2);
    EXPECT_EQ(table->FieldByName("FreeField3").AsString(), "cold");
    const int id = table->FieldByName("ID").AsInteger();
    // Stations are looked up in the validity table under the new record's ID, not in the Stocks.DB
    // record.
    EXPECT_EQ(Stations(Validities().StockValidity().GetRecordBits(id)), "1010");
    TStock *cellar = page.FocusedStock();
    ASSERT_NE(cellar, nullptr);
    EXPECT_EQ(cellar->ID(), id);
    EXPECT_EQ(page.Source().IndexOfObject(cellar).parent(), page.Source().IndexOfObject(Shop));
}

// "Substock" needs command 12 among the user's rights and a focused location; Add does not.
TEST_F(StockForms, SubstockNeedsItsRightAndAFocusedLocation)
{
    // Withdrawn holds the commands taken from the user, so 0 leaves them all. The third row keeps
    // the focus and removes only the substock right, which separates the two conditions.
    struct Case {
        bool Focus;
        TCommandSet Withdrawn;
        bool Substock;
    } cases[] = {
        {true, 0, true},
        {false, 0, false},
        {true, CommandBit(CMD_ADD_SUBSTOCK), false},
    };
    for (const Case &c : cases) {
        TStocksView page;
        if (c.Focus)
            page.Tree()->setCurrentIndex(page.Source().IndexOfObject(Shop));
        page.DisableCommands(c.Withdrawn);
        EXPECT_EQ(page.SubstockEnabled(), c.Substock);
        EXPECT_TRUE(page.CommandEnable(CMD_ADD));
        // Change follows the focus alone, while Erase is expected off in all three rows, even with
        // the shop focused.
        EXPECT_EQ(page.CommandEnable(CMD_CHANGE), c.Focus);
        EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    }
}

// The picker keeps its dialog open on the root "STOCKS" and gives a location's full name, path
// and type.
TEST_F(StockForms, PickerTakesALocationButNotTheRoot)
{
    StartStockData(Stock);
    ASSERT_NE(StockData(), nullptr);
    TStockSelection picker;
    QTreeWidgetItem *root = picker.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    picker.Tree()->setCurrentItem(root);
    EXPECT_FALSE(picker.CanCloseOnOk());
    EXPECT_EQ(picker.StockID, 0);
    // The first child is the shop and the second its store room, as nested by the parent given to
    // AddStock.
    QTreeWidgetItem *room = root->child(0)->child(0);
    ASSERT_NE(room, nullptr);
    picker.Tree()->setCurrentItem(room);
    EXPECT_TRUE(picker.CanCloseOnOk());
    EXPECT_EQ(picker.StockID, 2);
    EXPECT_EQ(picker.StockName, "Shop - Store room");
    EXPECT_EQ(picker.StockPath, "SHOP\\STORE");
    // The store room was never given a type of its own; 1 comes from the shop through InheritFrom.
    EXPECT_EQ(picker.StockType, 1);
}

} // namespace
