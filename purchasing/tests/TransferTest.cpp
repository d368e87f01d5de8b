/*
 * Tests the stock transfer document in memory and the header and lines tables that store it. The
 * in-memory tests build a document over a small product and package list and check how lines are
 * made, counted in packages and filled from advice. The storage tests save such a document into
 * tables in a temporary folder, load it into a fresh document, and compare fields, row counts or
 * raw file bytes. In the last tests a save or an acceptance is cut off part way and then run
 * again. A document takes its number from its first save, and later saves under that number
 * replace the stored lines.
 */
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "purchasing/stock/Transfer.h"
#include "purchasing/stock/TransferViewForm.h"
#include "testing/WholeAtEveryKill.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Products 100 Cola (packages 11 tray of 6, 12 crate of 24; default the crate), 200 Milk (no
// packages, unit 3), 300 deleted.
struct TTransferFixture {
    // Two packages exist for the edge cases: 13 belongs to PLU 500, which has no product here, and
    // 14 is a package of Milk that holds 0 items, so a count can not be divided by it.
    TTransferFixture() : Packages(QString())
    {
        const auto product = [this](int plu, const char *name, bool deleted, int unit) {
            auto p = std::make_unique<TProductInfo>();
            p->SetID(plu);
            p->LongName = QString::fromLatin1(name);
            p->Article = QStringLiteral("A%1").arg(plu);
            p->Deleted = deleted;
            p->UnitsID = unit;
            Products.Add(std::move(p));
        };
        product(100, "Cola", false, 1);
        product(200, "Milk", false, 3);
        product(300, "Old", true, 1);
        // Cola alone gets stock information here. Milk goes without it, and a test relies on that
        // to see a line with no barcode.
        Products.SeekProduct(100)->EnsureStockInfo().PackID = 12;
        Products.SeekProduct(100)->StockInfo->Barcode = QStringLiteral("5400001");
        const auto package = [this](int id, int plu, const char *name, int items) {
            auto p = std::make_unique<TPackage>();
            p->ID = id;
            p->PLU = plu;
            p->Name = QString::fromLatin1(name);
            p->ItemsQty = items;
            Packages.Add(std::move(p));
        };
        package(11, 100, "Tray", 6);
        package(12, 100, "Crate", 24);
        package(13, 500, "Box", 10);
        package(14, 200, "Empty", 0);
        // The document gets the addresses of this fixture's own lists, so a copied or moved
        // fixture would hold a document that still points into the old one.
        Doc.Products = &Products;
        Doc.PackageList = &Packages;
        Doc.UnitName = [](int unit) { return unit == 3 ? QStringLiteral("Litre") : QStringLiteral("Piece"); };
    }
    TProductsList Products;
    TPackageList Packages;
    // Declared last so that it is destroyed first, while the two lists it points to still exist.
    TTransDoc Doc;
};

} // namespace

TEST(TransferModel, LinesAreMadeOncePerValidProduct)
{
    TTransferFixture f;
    TTransItem *cola = f.Doc.AddItem(100);
    ASSERT_NE(cola, nullptr);
    cola->ToMove = 7;
    // A second call for the same product hands back the existing line with its quantity untouched,
    // so a caller may use AddItem to find or create.
    EXPECT_EQ(f.Doc.AddItem(100), cola);
    EXPECT_EQ(cola->ToMove, 7);
    EXPECT_EQ(f.Doc.AddItem(300), nullptr);   // deleted
    EXPECT_EQ(f.Doc.AddItem(999), nullptr);   // unknown
    EXPECT_EQ(f.Doc.Count(), 1);
    // Only the product's own packages, in the list's order; without "TransPack" the base unit.
    ASSERT_EQ(cola->Packages().size(), 2u);
    EXPECT_EQ(cola->Packages()[0]->ID, 11);
    EXPECT_EQ(cola->Packages()[1]->ID, 12);
    // 0 stands for the base unit here and is no package ID.
    EXPECT_EQ(cola->GetPackageID(), 0);
    EXPECT_EQ(cola->GetValue(TTransItem::tcPackage).toString(), "Piece");
    EXPECT_EQ(cola->GetValue(TTransItem::tcBarcode).toString(), "5400001");
    EXPECT_EQ(cola->GetValue(TTransItem::tcName).toString(), "Cola");
    // This adds Milk's line, so it has to come after the check that the document holds one line.
    EXPECT_FALSE(f.Doc.AddItem(200)->GetValue(TTransItem::tcBarcode).isValid());   // no stock information
}

TEST(TransferModel, TransPackStartsInTheDefaultPackageWhenTheProductHasIt)
{
    TTransferFixture f;
    f.Doc.TransPack = true;
    EXPECT_EQ(f.Doc.AddItem(100)->GetPackageID(), 12);
    // Package 13 is in the list but carries PLU 500, so Milk's line has to start in the base unit
    // although the stock information names that package. The setting is made before AddItem
    // creates the line.
    f.Products.SeekProduct(200)->EnsureStockInfo().PackID = 13;   // another product's package
    EXPECT_EQ(f.Doc.AddItem(200)->GetPackageID(), 0);
}

TEST(TransferModel, QuantitiesInPackages)
{
    struct Case {
        int ItemsQty;   // 0: no package
        int ToMove;
        // An invalid value means that the cell is shown empty.
        QVariant Shown;
    };
    // A part package counts as a whole one: 25 units in trays of 6 show 5, and 24 show 4. Nothing
    // to move gives an empty cell, while -7 in trays gives 0. In the base unit the quantity is
    // shown as it is.
    const Case cases[] = {
        {6, 25, 5}, {6, 24, 4}, {6, 0, QVariant()}, {6, -7, 0}, {0, 25, 25}, {0, 0, QVariant()},
    };
    for (const Case &c : cases) {
        TTransferFixture f;
        TTransItem *line = f.Doc.AddItem(100);
        // Any size but 0 picks package 11, the tray of 6. The number itself is not handed on, so a
        // case with another size would need a package of its own.
        if (c.ItemsQty)
            line->SetPackageID(11);
        line->ToMove = c.ToMove;
        EXPECT_EQ(line->GetValue(TTransItem::tcToMove), c.Shown) << c.ItemsQty << " " << c.ToMove;
    }
    // Entering a count of packages stores base units; what is not a whole number stores 0.
    struct Entry {
        int Package;
        QVariant Value;
        int ToMove;
    };
    // Three trays are stored as 3 * 6 = 18 units, whether entered as a number or as text, and
    // without a package 3 stays 3. "2.5", "x" and an empty value each store 0.
    const Entry entries[] = {
        {11, 3, 18}, {11, QStringLiteral("3"), 18}, {0, 3, 3}, {11, QStringLiteral("2.5"), 0},
        {11, QStringLiteral("x"), 0}, {12, QVariant(), 0},
    };
    for (const Entry &e : entries) {
        TTransferFixture f;
        TTransItem *line = f.Doc.AddItem(100);
        // Starts at 9 so that a rejected entry, which must store 0, can be told from one that was
        // simply ignored.
        line->ToMove = 9;
        line->SetPackageID(e.Package);
        line->SetValue(TTransItem::tcToMove, e.Value);
        EXPECT_EQ(line->ToMove, e.ToMove) << e.Value.toString().toStdString();
    }
    // A package that is not the product's leaves the base unit; changing it keeps the quantity.
    TTransferFixture f;
    TTransItem *line = f.Doc.AddItem(100);
    line->ToMove = 30;
    line->SetPackageID(13);
    EXPECT_EQ(line->GetPackageID(), 0);
    line->SetPackageID(12);
    // 30 units are one crate of 24 and a part of another, so 2 is shown. The rounding is for
    // display alone: ToMove is still 30.
    EXPECT_EQ(line->GetValue(TTransItem::tcToMove).toInt(), 2);
    EXPECT_EQ(line->ToMove, 30);
    EXPECT_EQ(line->GetValue(TTransItem::tcPackage).toString(), "Crate");
}

TEST(TransferModel, UpdateToAdvise)
{
    struct Case {
        int Plu, Package, ToMove, Advise;
        int Expected, PackageAfter;
    };
    // Advice of 13 in trays of 6 needs 3 trays, so 18 units; 12 is exactly 2 trays and stays 12.
    // In the base unit 13 is taken as it is. A ToMove of 0 or -2 counts as nothing entered and is
    // overwritten, a positive 5 is kept.
    const Case cases[] = {
        {100, 11, 0, 13, 18, 11},   // rounded up to whole trays
        {100, 11, 5, 13, 5, 11},    // a quantity to move stays
        {100, 11, 0, 12, 12, 11},
        {100, 0, 0, 13, 13, 0},
        {200, 14, 0, 13, 13, 0},    // a package of no items is dropped
        {100, 11, -2, 13, 18, 11},
    };
    for (const Case &c : cases) {
        TTransferFixture f;
        TTransItem *line = f.Doc.AddItem(c.Plu);
        line->SetPackageID(c.Package);
        line->ToMove = c.ToMove;
        line->Advise = c.Advise;
        line->UpdateToAdvise();
        EXPECT_EQ(line->ToMove, c.Expected) << c.Plu << " " << c.ToMove;
        EXPECT_EQ(line->GetPackageID(), c.PackageAfter);
    }
}

TEST(TransferModel, PackagePickList)
{
    TTransferFixture f;
    QStringList names;
    std::vector<int> ids;
    // The two lists run in parallel: the entry at one index of names has its package ID at the
    // same index of ids, and the base unit comes first with 0.
    f.Doc.AddItem(100)->LoadPackages(names, ids);
    EXPECT_EQ(names, (QStringList{"Piece", "Tray", "Crate"}));
    EXPECT_EQ(ids, (std::vector<int>{0, 11, 12}));
    // The lists still hold Cola's entries here. The expected result has Milk's alone, so
    // LoadPackages must replace the contents and not append to them.
    f.Doc.AddItem(200)->LoadPackages(names, ids);
    EXPECT_EQ(names, (QStringList{"Litre", "Empty"}));
}

namespace {

// A temporary stock folder with empty transfer tables and a data folder with the key generator's
// table, plus helpers to store a sample transfer and to read the table files raw.
struct TTransferFolder {
    // With autoInc the header table counts the transfers itself, otherwise the number comes from
    // the generator. Without withPackage the lines table lacks the package field. The generator's
    // table is made in either case.
    explicit TTransferFolder(bool autoInc, bool withPackage = true)
    {
        Stock = Dir.filePath("stock");
        Data = Dir.filePath("data");
        QDir().mkpath(Stock);
        QDir().mkpath(Data);
        CreateKeyGenTable(Data);
        CreateTransferTables(Stock, autoInc, withPackage);
    }
    // A transfer of Cola (tray) and Milk from location 1 to 2.
    static int SaveOne(const QString &stock, const QString &data, TTransferFixture &f, bool detailed = true)
    {
        TTransferTables tables(stock, data);
        f.Doc.SrcID = 1;
        f.Doc.SrcPath = QStringLiteral("\\Shop");
        f.Doc.DstID = 2;
        f.Doc.DstPath = QStringLiteral("\\Shop\\Bar");
        TTransItem *cola = f.Doc.AddItem(100);
        cola->SetPackageID(11);
        cola->ToMove = 12;
        cola->Advise = 13;
        // Milk gets advice but nothing to move. A detailed save therefore stores its line with
        // quantity 0, and a save that is not detailed leaves it out; the tests count on that
        // difference.
        f.Doc.AddItem(200)->Advise = 4;
        // The pair is the user and the station, read back as UserID 7 and PosID 3. Besides
        // returning the number, Save leaves it in the document's ID.
        return tables.Save(f.Doc, detailed, {7, 3});
    }
    int SaveOne(TTransferFixture &f, bool detailed = true) { return SaveOne(Stock, Data, f, detailed); }
    // Joins the raw contents of the header file and the lines file, so that comparing two results
    // shows whether a refused save changed as much as one byte.
    QByteArray Bytes() const
    {
        QByteArray all;
        for (const char *name : {TransferTables::HeaderTableName, TransferTables::LinesTableName}) {
            QFile file(QDir(Stock).filePath(QString::fromLatin1(name)));
            file.open(QIODevice::ReadOnly);
            all += file.readAll();
        }
        return all;
    }
    // QTemporaryDir deletes the folder with its tables when the fixture ends, so an object that
    // still uses them must not outlive it.
    QTemporaryDir Dir;
    QString Stock, Data;
};

} // namespace

// Both forms of the number, saved, read back here and by pxlib with the same values.
TEST(TransferTables, SaveAndLoadWithEitherFormOfTheNumber)
{
    for (const bool autoInc : {true, false}) {
        TTransferFolder folder(autoInc);
        TTransferFixture first, second;
        EXPECT_EQ(folder.SaveOne(first), 1) << autoInc;
        // A second fixture is needed because the first document now has number 1, and saving it
        // again would replace that transfer instead of adding one.
        EXPECT_EQ(folder.SaveOne(second, false), 2) << autoInc;   // only the lines to move
        EXPECT_EQ(first.Doc.ID, 1);

        TTransferTables tables(folder.Stock, folder.Data);
        EXPECT_EQ(tables.AutoIncrementID(), autoInc);
        TTransferHeader header;
        ASSERT_TRUE(tables.ReadHeader(1, header));
        EXPECT_EQ(header.FromPath, "\\Shop");
        EXPECT_EQ(header.ToID, 2);
        EXPECT_EQ(header.UserID, 7);
        EXPECT_EQ(header.PosID, 3);
        EXPECT_FALSE(header.PosUser);
        EXPECT_EQ(header.Date, QDate::currentDate());
        EXPECT_FALSE(tables.ReadHeader(3, header));

        TTransferFixture loaded;
        ASSERT_TRUE(tables.Load(1, loaded.Doc));
        ASSERT_EQ(loaded.Doc.Count(), 2);
        EXPECT_EQ(loaded.Doc.FindItem(100)->ToMove, 12);
        EXPECT_EQ(loaded.Doc.FindItem(100)->GetPackageID(), 11);
        EXPECT_EQ(loaded.Doc.FindItem(200)->Advise, 4);
        // The document still holds the two lines of transfer 1. Loading transfer 2 must clear
        // them, which the count of 1 shows.
        ASSERT_TRUE(tables.Load(2, loaded.Doc));
        EXPECT_EQ(loaded.Doc.Count(), 1);

        // Saving again replaces the lines and keeps the number.
        loaded.Doc.FindItem(100)->ToMove = 48;
        loaded.Doc.State = 1;
        EXPECT_EQ(tables.Save(loaded.Doc, true, {7, 3}), 2);
        EXPECT_EQ(tables.Headers().size(), 2u);

#ifdef PXDUMP_PATH
        // Transfer 2 has a single row because its first save was not detailed. Its quantity of 48
        // comes from the second save, while the package 11 and the advice 13 had to survive the
        // load and the save in between.
        const DbTest::TPxDump heads = DbTest::PxDump(QDir(folder.Stock).filePath("Transfer.db"));
        const DbTest::TPxDump rows = DbTest::PxDump(QDir(folder.Stock).filePath("TransDtl.DB"));
        EXPECT_EQ(heads.Column("ID"), (QStringList{"1", "2"}));
        EXPECT_EQ(heads.Column("State"), (QStringList{"0", "1"}));
        EXPECT_EQ(heads.Column("ToPath"), (QStringList{"\\Shop\\Bar", "\\Shop\\Bar"}));
        EXPECT_EQ(rows.Column("DocID"), (QStringList{"1", "1", "2"}));
        EXPECT_EQ(rows.Column("ItemID"), (QStringList{"100", "200", "100"}));
        EXPECT_EQ(rows.Column("Qty"), (QStringList{"12", "0", "48"}));
        EXPECT_EQ(rows.Column("PackageID"), (QStringList{"11", "0", "11"}));
        EXPECT_EQ(rows.Column("Advise"), (QStringList{"13", "4", "13"}));
#endif
    }
}

TEST(TransferTables, LinesWithoutPackageField)
{
    TTransferFolder folder(true, false);
    TTransferFixture f;
    folder.SaveOne(f);
    TTransferTables tables(folder.Stock, folder.Data);
    EXPECT_FALSE(tables.HasPackageField());
    TTransferFixture loaded;
    ASSERT_TRUE(tables.Load(1, loaded.Doc));
    EXPECT_EQ(loaded.Doc.FindItem(100)->GetPackageID(), 0);
    // The tray is lost but the quantity is right, because the table stores base units: 12 and not
    // 2 trays.
    EXPECT_EQ(loaded.Doc.FindItem(100)->ToMove, 12);
}

// Bad input ends the save with a message naming the table; the stored rows stay as they were.
TEST(TransferTables, BadInput)
{
    struct Case {
        const char *Name;
        // Damages the stored tables before the save. The second argument takes a file descriptor
        // that has to stay open during the save; a case that needs none leaves it at -1.
        std::function<void(TTransferFolder &, int &)> Damage;
        const char *Error;
    };
    const auto path = [](TTransferFolder &folder, const char *name) { return QDir(folder.Stock).filePath(QString::fromLatin1(name)); };
    const Case cases[] = {
        {"header that does not read",
         [&](TTransferFolder &folder, int &) {
             QFile file(path(folder, "TransDtl.DB"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(0);
             file.write(QByteArray(8, '\xff'));
         },
         "Can not open the transfer tables. Reason: TransDtl.DB: "},
        {"row held by a till",
         [&](TTransferFolder &folder, int &till) {
             // The descriptor is passed out and not closed here, since closing it would release
             // the lock before the save meets it.
             till = ::open(QFile::encodeName(path(folder, "Transfer.db")).constData(), O_RDWR);
             ASSERT_GE(till, 0);
             // The braces zero the fields that are not set below. Locks set with F_OFD_SETLK need
             // l_pid to be 0, or fcntl fails.
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             lock.l_start = off_t(0xEFFFFFFEll - 1);
             lock.l_len = 1;
             // This kind of lock belongs to the open file and not to the process. It therefore
             // conflicts with the save made in this same process, where an ordinary POSIX record
             // lock would not.
             ASSERT_EQ(::fcntl(till, F_OFD_SETLK, &lock), 0);
         },
         "Can not save the transfer. Reason: Transfer.db: "},
        {"field of the wrong type",
         [&](TTransferFolder &folder, int &) {
             // Qty, the fourth field, becomes alpha.
             QFile file(path(folder, "TransDtl.DB"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Skips the two-byte entries of the three fields before Qty, so the write lands at
             // 0x7E and changes a single byte, the field's type.
             file.seek(0x78 + 3 * 2);
             file.write(QByteArray("\x01", 1));
         },
         "Can not open the transfer tables. Reason: TransDtl.DB: the field Qty is a text field"},
    };
    for (const Case &c : cases) {
        TTransferFolder folder(false);
        TTransferFixture f;
        const int id = folder.SaveOne(f);
        int till = -1;
        c.Damage(folder, till);
        // Taken after the damage, so the comparison below shows what the refused save did and not
        // what the test did.
        const QByteArray before = folder.Bytes();
        try {
            // Opened inside the try block because two of the cases already fail here; the held row
            // is met later, in Save.
            TTransferTables tables(folder.Stock, folder.Data);
            f.Doc.FindItem(100)->ToMove = 99;
            f.Doc.ID = id;
            tables.Save(f.Doc, true, {7, 3});
            ADD_FAILURE() << c.Name << ": saved";
        } catch (const ETransferError &error) {
            // Compares the beginning alone, as the cases may leave out the end of the reason.
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Error))) << c.Name << ": " << error.what();
        }
        EXPECT_EQ(folder.Bytes(), before) << c.Name;
        if (till >= 0)
            ::close(till);
    }
}

// A new transfer's number is taken past every transfer of the table, also when the counter lags
// behind; lines found under it belong to no transfer and go.
TEST(TransferTables, ANewTransferTakesAFreeNumberAndClearsRowsLeftUnderIt)
{
    for (const bool autoInc : {false, true}) {
        SCOPED_TRACE(autoInc);
        TTransferFolder folder(autoInc);
        // In the auto-increment round the header table is empty, so the first number is 1. In the
        // other round a header with number 1 is put in below, which makes 2 the first free one.
        const int fresh = autoInc ? 1 : 2;
        if (!autoInc) {
            // Writes the header past the generator, whose counter then knows nothing of number 1.
            // A save that trusted the counter alone could hand out 1 again.
            auto header = DbTest::OpenTable(folder.Stock, QString::fromLatin1(TransferTables::HeaderTableName));
            header->Append();
            header->FieldByName(QStringLiteral("ID")).SetAsInteger(1);
            header->Post();
        }
        {
            auto lines = DbTest::OpenTable(folder.Stock, QString::fromLatin1(TransferTables::LinesTableName));
            // 100 is also a product of the new transfer, so its old row with quantity 99 would
            // compete with the new one. 500 is unknown to the product list.
            for (const int plu : {100, 500}) {
                lines->Append();
                lines->FieldByName(QStringLiteral("DocID")).SetAsInteger(fresh);
                lines->FieldByName(QStringLiteral("StockID")).SetAsInteger(1);
                lines->FieldByName(QStringLiteral("ItemID")).SetAsInteger(plu);
                lines->FieldByName(QStringLiteral("Qty")).SetAsInteger(99);
                lines->Post();
            }
        }
        TTransferFixture first, second;
        EXPECT_EQ(folder.SaveOne(first), fresh);
        EXPECT_EQ(folder.SaveOne(second), fresh + 1);   // the table's or the generator's counter moved on
        TTransferTables tables(folder.Stock, folder.Data);
        TTransferFixture loaded;
        ASSERT_TRUE(tables.Load(fresh, loaded.Doc));
        ASSERT_EQ(loaded.Doc.Count(), 2);
        EXPECT_EQ(loaded.Doc.FindItem(100)->ToMove, 12);
        // Loading leaves out products it does not know, so a leftover row of 500 would not show in
        // the document. The table's own count does show it: two saves of two lines make 4.
        EXPECT_EQ(tables.LinesTable().RecordCount(), 4);
    }
}

// A copy of a stored transfer read before another window accepted, saved or erased it is no longer
// the stored transfer: its save is refused with the reason and writes nothing.
TEST(TransferTables, AStaleCopyIsRefusedAndWritesNothing)
{
    // Plays the other window: it loads the transfer into its own document through its own tables,
    // changes it and saves it as another user at another station.
    const auto elsewhere = [](TTransferFolder &folder, int id, const std::function<void(TTransDoc &)> &change) {
        TTransferFixture other;
        TTransferTables tables(folder.Stock, folder.Data);
        ASSERT_TRUE(tables.Load(id, other.Doc));
        change(other.Doc);
        // An open transfer is saved with its lines of quantity 0, an accepted one without them.
        tables.Save(other.Doc, other.Doc.State == 0, {8, 4});
    };
    const struct {
        const char *Name;
        std::function<void(TTransferFolder &, int)> Elsewhere;
        const char *Reason;
    } cases[] = {
        {"accepted", [&](TTransferFolder &folder, int id) { elsewhere(folder, id, [](TTransDoc &doc) { doc.State = 1; }); },
         "the transfer has been accepted meanwhile"},
        {"saved", [&](TTransferFolder &folder, int id) { elsewhere(folder, id, [](TTransDoc &doc) { doc.FindItem(200)->ToMove = 3; }); },
         "the transfer has been changed meanwhile"},
        {"erased", [](TTransferFolder &folder, int id) { DeleteStoredTransfer(folder.Stock, id); }, "the transfer has been deleted meanwhile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TTransferFolder folder(false);
        TTransferFixture first;
        const int id = folder.SaveOne(first);
        {
            // Saved on another day, so that the save elsewhere stamps it anew.
            auto header = DbTest::OpenTable(folder.Stock, QString::fromLatin1(TransferTables::HeaderTableName));
            ASSERT_TRUE(header->Locate(QStringLiteral("ID"), {id}));
            header->Edit();
            header->FieldByName(QStringLiteral("Date")).SetValue(QDate(2020, 1, 6));
            header->Post();
        }
        TTransferTables tables(folder.Stock, folder.Data);
        TTransferFixture stale;
        // Read after the date was set back and before the change elsewhere. Read earlier, the copy
        // would be stale in each case through the test's own edit; read later, it would not be
        // stale.
        ASSERT_TRUE(tables.Load(id, stale.Doc));
        // Makes the copy differ from the stored lines, so that a save which got through would show
        // in the bytes.
        stale.Doc.FindItem(100)->ToMove = 99;
        c.Elsewhere(folder, id);
        // Taken after the change elsewhere, which has to survive the refused save.
        const QByteArray before = folder.Bytes();
        try {
            tables.Save(stale.Doc, true, {7, 3});
            ADD_FAILURE() << "saved";
        } catch (const ETransferError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Can not save the transfer. Reason: Transfer.db: ") + QString::fromLatin1(c.Reason));
        }
        EXPECT_EQ(folder.Bytes(), before);
    }
}

// Stored lines that loading leaves out (a product deleted since, one the list does not know) are
// no lines of the document: a save keeps them as they are, an acceptance those that move something.
TEST(TransferTables, LinesNotLoadedAreKept)
{
    TTransferFolder folder(false);
    TTransferFixture first;
    const int id = folder.SaveOne(first);
    // Opens the table anew at each call and gives its rows as "DocID:ItemID:Qty", including those
    // a loaded document would not show.
    const auto lines = [&folder] {
        QStringList seen;
        auto table = DbTest::OpenTable(folder.Stock, QString::fromLatin1(TransferTables::LinesTableName));
        for (table->First(); !table->Eof(); table->Next())
            seen << QStringLiteral("%1:%2:%3")
                        .arg(table->FieldByName(QStringLiteral("DocID")).AsInteger())
                        .arg(table->FieldByName(QStringLiteral("ItemID")).AsInteger())
                        .arg(table->FieldByName(QStringLiteral("Qty")).AsInteger());
        return seen;
    };
    {
        auto table = DbTest::OpenTable(folder.Stock, QString::fromLatin1(TransferTables::LinesTableName));
        // The deleted product has something to move and the unknown one has not, so the acceptance
        // below has to keep the one and drop the other.
        for (const auto &[plu, qty] : {std::pair{300, 5}, {999, 0}}) {
            table->Append();
            table->FieldByName(QStringLiteral("DocID")).SetAsInteger(id);
            table->FieldByName(QStringLiteral("StockID")).SetAsInteger(1);
            table->FieldByName(QStringLiteral("ItemID")).SetAsInteger(plu);
            table->FieldByName(QStringLiteral("Qty")).SetAsInteger(qty);
            table->Post();
        }
    }
    TTransferTables tables(folder.Stock, folder.Data);
    TTransferFixture loaded;
    ASSERT_TRUE(tables.Load(id, loaded.Doc));
    EXPECT_EQ(loaded.Doc.Count(), 2);
    loaded.Doc.FindItem(100)->ToMove = 20;
    tables.Save(loaded.Doc, true, {7, 3});
    EXPECT_EQ(lines(), (QStringList{"1:100:20", "1:200:0", "1:300:5", "1:999:0"}));
    // The same document is saved again without a new load. The first save must not make it look
    // stale, although it changed the stored transfer.
    loaded.Doc.State = 1;
    tables.Save(loaded.Doc, false, {7, 3});
    // Milk, a loaded line, and 999, one that was not loaded, both go because their quantity is 0.
    // 300 stays with 5, although the document never held it.
    EXPECT_EQ(lines(), (QStringList{"1:100:20", "1:300:5"}));
}

namespace {

// Transfer 1 accepted as the dialog does: only its lines with a quantity to move stay.
void AcceptFirst(const QString &root)
{
    TTransferFixture f;
    TTransferTables tables(root + QStringLiteral("/stock"), root + QStringLiteral("/data"));
    if (!tables.Load(1, f.Doc))
        throw Exception(QStringLiteral("transfer 1 is not there"));
    // The kill test also uses this function as the user's next try. If the cut-off run had already
    // taken effect, that try must end here without a second save.
    if (f.Doc.State != 0)
        return;   // accepted already: nothing more to accept
    f.Doc.State = 1;
    tables.Save(f.Doc, false, {7, 3});
}

// The time of the save differs from run to run; with `number`, the transfer's number too (a run
// ended after it took its number leaves a gap).
std::function<void(KillHarness::TSnapshot &)> Normalised(bool number)
{
    // The flag is captured by value, because the returned function is called after Normalised has
    // ended.
    return [number](KillHarness::TSnapshot &snapshot) {
        for (const char *table : {"STOCK/TRANSFER.DB", "STOCK/TRANSDTL.DB"})
            for (QString &row : snapshot[QString::fromLatin1(table)]) {
                QStringList values = row.split(u'|');
                // The size check leaves shorter rows alone. Just the header table has the two
                // columns that change with the time of the save; the same positions in a lines row
                // would be ordinary data.
                if (values.size() > 10 && QLatin1String(table) == QLatin1String("STOCK/TRANSFER.DB"))
                    values[6] = values[10] = QString();
                // The number leads the rows of both tables, so it is blanked in both.
                if (number && values.size() > 1)
                    values[0] = QString();
                row = values.join(u'|');
            }
    };
}

} // namespace

// A new transfer saved (either form of its number) and a stored one accepted, each ended at every
// single write: the transfer is as it was or as it became, never an accepted header over part of
// its lines nor lines without their header; a new transfer ended before its rows leaves nothing to
// the next, and the user's next try writes nothing twice.
const QStringList TransferTablesSeen{QStringLiteral("STOCK/TRANSFER.DB"), QStringLiteral("STOCK/TRANSDTL.DB")};

TEST(TransferKill, NewTransfer)
{
    // Builds a new fixture on each run, so the document has no number yet and each run saves a new
    // transfer. The folders come from root, as the harness decides where a run works.
    const auto saveNew = [](const QString &root) {
        TTransferFixture f;
        TTransferFolder::SaveOne(root + QStringLiteral("/stock"), root + QStringLiteral("/data"), f);
    };
    for (const bool autoInc : {false, true}) {
        SCOPED_TRACE(autoInc);
        TTransferFolder folder(autoInc);
        TTransferTables(folder.Stock, folder.Data);   // the generator's counters are in place
        // saveNew is passed twice: as the run that is ended early and as the next try after it.
        const auto outcome = WholeAtEveryKill::Expect(
            folder.Dir.path(), saveNew, {{QStringLiteral("stock"), QStringLiteral("data")}, TransferTablesSeen, Normalised(true), saveNew, false});
        EXPECT_GT(outcome.Old, 0);
    }
}

TEST(TransferKill, Acceptance)
{
    TTransferFolder folder(false);
    TTransferFixture f;
    // Stores Cola with 12 and Milk with 0, so the acceptance has to change the header and also
    // remove a line. That gives it an in-between state that could be left behind.
    folder.SaveOne(f);
    // The numbers stay in the comparison here, since an accepted transfer must keep its own.
    const auto outcome = WholeAtEveryKill::Expect(
        folder.Dir.path(), AcceptFirst, {{QStringLiteral("stock"), QStringLiteral("data")}, TransferTablesSeen, Normalised(false), AcceptFirst});
    // Both outcomes must turn up. If the runs had all ended on one side, the point where the
    // stored transfer changes over would not have been tested.
    EXPECT_GT(outcome.Old, 0);
    EXPECT_GT(outcome.New, 0);
}
