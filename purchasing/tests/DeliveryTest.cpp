#include "purchasing/deliveries/DeliveryAcceptance.h"
#include "purchasing/tests/DeliveryFixture.h"
#include "purchasing/tests/KillFixture.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace DeliveryTesting;

namespace {

void AddSupplyRow(const QString &retail, int id, int plu, int package, bool preferred, bool deleted)
{
    TTable table;
    table.SetDatabaseName(retail);
    table.SetTableName("rtItemSupply.DBF");
    table.Open();
    table.Append();
    table.FieldByName("ID").SetAsInteger(id);
    table.FieldByName("PLU").SetAsInteger(plu);
    table.FieldByName("VENDOR_ID").SetAsInteger(2);
    table.FieldByName("PACKAGE_ID").SetAsInteger(package);
    table.FieldByName("PREFFERED").SetAsBoolean(preferred);
    if (TField *flag = table.FindField("L_DELETED"))
        flag->SetAsBoolean(deleted);
    table.Post();
}

// The condition of a product for a package: the first preferred one (package 0) or the first of
// that package, in PLU index order, rows marked deleted left out, whoever the supplier.
TEST(DeliveryConditions, ByProductAndPackage)
{
    TDeliveryInstallation inst;
    // Milk's only preferred condition is marked deleted; a preferred Cola row stored after all
    // others still comes after the first one in the index.
    AddSupplyRow(inst.Retail, 20, 200, 0, true, true);
    AddSupplyRow(inst.Retail, 21, 100, 0, true, false);
    TdmDeliveryData data(inst.Setup());
    struct Case { int Plu, Package, Expected; };
    const Case cases[] = {
        {100, 0, 1},     // three suppliers prefer Cola: the first in index order
        {100, 12, 2},    // condition 10 has crates too, but is deleted and stored later
        {100, 11, 1},
        {200, 0, 0},     // the only preferred one is deleted
        {500, 12, 11}, {500, 11, 9},
        {300, 11, 0},    // no such package
        {999, 0, 0},     // no such product
    };
    for (const Case &c : cases)
        EXPECT_EQ(data.GetConditionID(c.Plu, c.Package), c.Expected) << c.Plu << "/" << c.Package;

    // Without the L_DELETED field no row counts as deleted.
    QTemporaryDir plain;
    {
        TTable table;
        table.SetDatabaseName(plain.path());
        table.SetTableName("rtItemSupply.DBF");
        for (const char *field : {"ID", "PLU", "VENDOR_ID", "PACKAGE_ID"})
            table.FieldDefs().Add(field, ftInteger);
        table.FieldDefs().Add("PREFFERED", ftBoolean);
        table.IndexDefs().Add("PLU", "PLU");
        table.CreateTable();
    }
    AddSupplyRow(plain.path(), 30, 200, 0, true, true);
    TDeliverySetup setup = inst.Setup();
    setup.Orders.RetailPath = plain.path();
    TdmDeliveryData withoutFlag(setup);
    EXPECT_EQ(withoutFlag.GetConditionID(200, 0), 30);
}

TEST(DeliveryLine, PackageChoiceAndGuid)
{
    TDeliveryItem line;
    EXPECT_EQ(line.PackageID(), 0);
    const QUuid guid = line.GetGuid();
    EXPECT_FALSE(guid.isNull());
    EXPECT_EQ(line.GetGuid(), guid);
    for (const int package : {0, 11, 12, 11}) {
        auto info = std::make_unique<TDeliveryPackageInfo>();
        info->PackageID = package;
        info->ID = int(line.PackageList().size()) + 1;
        line.AddPackage(std::move(info));
    }
    struct Case { int Value; int Chosen; int ConditionID; };
    const Case cases[] = {{12, 12, 3}, {11, 11, 2}, {0, 0, 1}, {13, 0, 0}};
    for (const Case &c : cases) {
        line.SetPackageID(c.Value);
        EXPECT_EQ(line.PackageID(), c.Chosen) << c.Value;
        EXPECT_EQ(line.PackageInfo() ? line.PackageInfo()->ID : 0, c.ConditionID) << c.Value;
    }
    line.SetOrdPackageID(12);
    EXPECT_EQ(line.OrdPackageID(), 12);
    EXPECT_EQ(line.OrderedPackageInfo()->ID, 3);
}

// The ordered package comes from the order line's row; without that row it stays as it was.
TEST(DeliveryLine, SetOrderDetails)
{
    TDeliveryInstallation inst;
    int orderID = 0;
    {
        auto data = inst.Open(SilentOrderUser());
        ASSERT_TRUE(data->Order().AddItem(100, 12, false));
        ASSERT_TRUE(data->Order().AddItem(500, 11, false));
        orderID = data->Order().SaveOrder(true, false, false, false);
    }
    auto details = inst.Table(inst.Stock, "rtOrdDetls.DBF");
    std::map<int, int> packageOfRow;   // row ID -> package
    for (details->First(); !details->Eof(); details->Next())
        packageOfRow[details->FieldByName("ID").AsInteger()] = details->FieldByName("PACKAGEID").AsInteger();
    ASSERT_EQ(packageOfRow.size(), 2u);
    for (const auto &[rowID, package] : packageOfRow) {
        auto line = Line(100, 11, 1, 6, orderID, rowID);
        auto crate = std::make_unique<TDeliveryPackageInfo>();
        crate->PackageID = 12;
        line->AddPackage(std::move(crate));
        details->First();   // the current row is not always the line's
        line->SetOrderDetails(*details);
        EXPECT_EQ(line->OrdPackageID(), package) << rowID;
        EXPECT_EQ(details->FieldByName("ID").AsInteger(), rowID);
    }
    auto missing = Line(100, 11, 1, 6, orderID, 9999);
    missing->SetOrdPackageID(11);
    missing->SetOrderDetails(*details);
    EXPECT_EQ(missing->OrdPackageID(), 11);
}

// Return lines are stored negated and read back positive; a line of 0 units reads as a normal
// line. The header keeps its GUID and creation time over saves, and its number follows the ID.
TEST(DeliveryTables, ReturnLinesAndHeader)
{
    TDeliveryInstallation inst;
    TdmDeliveryData data(inst.Setup());
    TDeliveryRecord record;
    record.VendorID = 2;
    record.DelivDate = QDate(2026, 3, 2);
    record.Reference = "Van 4";
    auto back = Line(100, 11, 3, 6, 0, 0, true);
    back->Accepted = 12;
    back->ToReturn = 18;
    back->ReturnReason = "Wrong taste";
    auto lines = Lines(Line(500, 12, 2, 12), std::move(back), Line(200, 0, 0, 1, 0, 0, true));
    const int id = data.SaveDelivery(record, lines);
    ASSERT_GT(id, 0);
    EXPECT_EQ(record.DocNr, QStringLiteral("DEL%1").arg(id));
    EXPECT_EQ(inst.Column("rtDelivDetls.DBF", "RECEIVED"), QStringList({"2", "-3", "0"}));
    EXPECT_EQ(inst.Column("rtDelivDetls.DBF", "ITEMSQTY"), QStringList({"24", "-18", "0"}));
    EXPECT_EQ(inst.Column("rtDelivDetls.DBF", "QTY"), QStringList({"24", "-12", "0"}));
    EXPECT_EQ(inst.Column("rtDelivDetls.DBF", "TORETURN"), QStringList({"0", "18", "0"}));

    TDeliveryRecord read;
    std::vector<std::unique_ptr<TDeliveryItem>> readLines;
    ASSERT_TRUE(data.LoadDelivery(id, read, readLines));
    ASSERT_EQ(readLines.size(), 3u);
    struct Expected { int Plu; bool Return; int Received, Items, Accepted, ToReturn; int Package; };
    const Expected expected[] = {{500, false, 2, 24, 24, 0, 12}, {100, true, 3, 18, 12, 18, 11}, {200, false, 0, 0, 0, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        TDeliveryItem &line = *readLines[i];
        EXPECT_EQ(line.PLU, expected[i].Plu);
        EXPECT_EQ(line.IsReturn, expected[i].Return) << line.PLU;
        EXPECT_EQ(line.Received, expected[i].Received) << line.PLU;
        EXPECT_EQ(line.ReseivedItems, expected[i].Items) << line.PLU;
        EXPECT_EQ(line.Accepted, expected[i].Accepted) << line.PLU;
        EXPECT_EQ(line.ToReturn, expected[i].ToReturn) << line.PLU;
        // The packages are those of the delivery's supplier.
        EXPECT_EQ(line.PackageID(), expected[i].Package) << line.PLU;
        EXPECT_EQ(line.DeliveryID, id);
        EXPECT_EQ(line.GetGuid(), lines[i]->GetGuid());
    }
    EXPECT_EQ(readLines[1]->ReturnReason, "Wrong taste");
    EXPECT_EQ(read.Guid, record.Guid);
    EXPECT_EQ(read.DocNr, record.DocNr);
    EXPECT_EQ(read.StationID, 1);
    EXPECT_EQ(read.CreateTime.size(), 8);

    // A second save keeps the GUIDs and writes the lines afresh with new row IDs.
    const QStringList rowIDs = inst.Column("rtDelivDetls.DBF", "ID");
    readLines.pop_back();
    EXPECT_EQ(data.SaveDelivery(read, readLines), id);
    EXPECT_EQ(inst.Column("rtDelivDetls.DBF", "ITEMSQTY"), QStringList({"24", "-18"}));
    for (const QString &rowID : inst.Column("rtDelivDetls.DBF", "ID"))
        EXPECT_FALSE(rowIDs.contains(rowID)) << rowID.toStdString();
    EXPECT_EQ(inst.Column("rtDelivery.DBF", "GUID"), QStringList({record.Guid.toString(QUuid::WithBraces).toUpper()}));
}

// The rows as an independent dBASE reader sees them, with the signs of a return line.
TEST(DeliveryTables, ReadByDbfread)
{
    TDeliveryInstallation inst;
    auto back = Line(100, 11, 3, 6, 0, 0, true);
    back->Accepted = 12;
    back->ToReturn = 18;
    const int id = inst.Save(2, Lines(Line(500, 12, 2, 12, 7, 70), std::move(back)));
    const QString script = QStringLiteral(
        "import sys\n"
        "from dbfread import DBF\n"
        "h = list(DBF(sys.argv[1] + '/rtDelivery.DBF'))[0]\n"
        "print(h['ID'], h['VENDORID'], h['DELIV_DATE'], h['REFERENCE'], h['DOC_NR'], h['STATE'], h['STATIONID'], len(h['GUID']))\n"
        "for r in DBF(sys.argv[1] + '/rtDelivDetls.DBF'):\n"
        "    print(r['DELIVERYID'], r['ORDERID'], r['ORDDETLSID'], r['PLU'], r['PACKAGEID'], r['RECEIVED'], r['ITEMSQTY'], r['QTY'],"
        " r['TORETURN'], r['ITEMCOST'], r['DELIVGUID'] == h['GUID'], r['ORDGUID'])\n");
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, inst.Stock});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QString nullGuid = "{00000000-0000-0000-0000-000000000000}";
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              QStringLiteral("%1 2 2026-03-02 Van 4 DEL%1 0 1 38\n"
                             "%1 7 70 500 12 2 24 24 0 0.0 True %2\n"
                             "%1 0 0 100 11 -3 -18 -12 18 0.0 True %2\n").arg(id).arg(nullGuid));
}

// Bad input ends saving and accepting with a message naming the table, and the stored rows stay
// as they were: a table whose field list does not read, a row another program holds, a field of
// the wrong type.
TEST(DeliveryTables, BadInput)
{
    struct Case {
        const char *Name;
        std::function<void(TDeliveryInstallation &)> Damage;
        const char *SaveError;
        const char *AcceptError;
    };
    int till = -1;
    const Case cases[] = {
        {"field list that does not read",
         [](TDeliveryInstallation &inst) {
             QFile file(QDir(inst.Stock).filePath("rtDelivDetls.DBF"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(32);
             file.write(QByteArray(64, '\xff'));
         },
         "Can not open the delivery tables. Reason: rtDelivDetls.DBF: ",
         "Can not open the delivery tables. Reason: rtDelivDetls.DBF: "},
        {"row held by a till",
         [&till](TDeliveryInstallation &inst) {
             // The delivery's header row, which both write.
             till = ::open(QFile::encodeName(QDir(inst.Stock).filePath("rtDelivery.DBF")).constData(), O_RDWR);
             ASSERT_GE(till, 0);
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             lock.l_start = off_t(0xEFFFFFFEll - 1);
             lock.l_len = 1;
             ASSERT_EQ(::fcntl(till, F_OFD_SETLK, &lock), 0);
         },
         "Can not save the delivery. Reason: rtDelivery.DBF: Record locked by another user.",
         "Can not accept the delivery. Reason: rtDelivery.DBF: Record locked by another user."},
        {"field of the wrong type",
         [](TDeliveryInstallation &inst) { ASSERT_TRUE(RetypeField(QDir(inst.Stock).filePath("rtDelivDetls.DBF"), "QTY", 'C')); },
         "Can not open the delivery tables. Reason: rtDelivDetls.DBF: the field QTY is a text field, not a number field",
         "Can not open the delivery tables. Reason: rtDelivDetls.DBF: the field QTY is a text field, not a number field"},
    };
    for (const Case &c : cases) {
        TDeliveryInstallation inst;
        const int id = inst.Save(1, Lines(Line(100, 11, 2, 6), Line(200, 0, 5, 1)));
        c.Damage(inst);
        const QByteArray before = inst.TableBytes();
        try {
            TdmDeliveryData data(inst.Setup());
            TDeliveryRecord record;
            std::vector<std::unique_ptr<TDeliveryItem>> lines;
            ASSERT_TRUE(data.LoadDelivery(id, record, lines)) << c.Name;
            lines[0]->Damaged = 1;
            data.SaveDelivery(record, lines);
            ADD_FAILURE() << c.Name << ": saved";
        } catch (const EOrderError &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.SaveError))) << c.Name << ": " << error.what();
        }
        try {
            AcceptDelivery(id, inst.Setup(), SilentOrderUser());
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const EOrderError &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.AcceptError))) << c.Name << ": " << error.what();
        }
        EXPECT_EQ(inst.TableBytes(), before) << c.Name;
        if (till >= 0) {
            ::close(till);
            till = -1;
            EXPECT_EQ(AcceptDelivery(id, inst.Setup(), SilentOrderUser()), TAcceptResult::Accepted);
        }
    }
}


// A delivery saved new or with its lines replaced, ended at any write: the old delivery or the new
// one, never a mix. A new delivery's number is taken for good before its first row: after every
// kill the next new delivery holds its number alone, also where rows that a killed run of an
// earlier program wrote under it are found (they go).
class DeliveryKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        Stored = Inst.Save(2, Lines(Line(500, 12, 2, 12), Line(200, 0, 5, 1)));
        ASSERT_GT(Stored, 0);
        KillTesting::LeaveRowsUnder(Inst.Stock, Stored + 1, "rtDelivery.DBF", "DOC_NR", "rtDelivDetls.DBF", "DELIVERYID");
    }
    // Ends `save` at every write; then a new delivery on every copy.
    void KillAndSaveNext(const std::function<void(TdmDeliveryData &)> &save)
    {
        QTemporaryDir work;
        const auto runs = KillTesting::EveryKillLeavesOldOrNew(Inst.Dir.path(), work.path(), [&](const QString &root) {
            TdmDeliveryData data(Inst.SetupAt(root));
            save(data);
        });
        KillTesting::NextDocumentHoldsItsNumberAlone(runs, [this](const QString &root) {
            TdmDeliveryData data(Inst.SetupAt(root));
            TDeliveryRecord record;
            record.VendorID = 1;
            return data.SaveDelivery(record, Lines(Line(100, 11, 1, 6)));
        }, "STOCK/RTDELIVERY.DBF", "STOCK/RTDELIVDETLS.DBF", 1, 4, {"100"});
    }

    TDeliveryInstallation Inst;
    int Stored = 0;
};

TEST_F(DeliveryKill, NewDelivery)
{
    KillAndSaveNext([](TdmDeliveryData &data) {
        TDeliveryRecord record;
        record.VendorID = 2;
        record.Reference = "Van 5";
        data.SaveDelivery(record, Lines(Line(500, 12, 1, 12), Line(100, 11, 3, 6), Line(200, 0, 2, 1)));
    });
}

TEST_F(DeliveryKill, StoredDeliveryReplaced)
{
    KillAndSaveNext([this](TdmDeliveryData &data) {
        TDeliveryRecord record;
        std::vector<std::unique_ptr<TDeliveryItem>> lines;
        if (!data.LoadDelivery(Stored, record, lines))
            throw Exception(QStringLiteral("no delivery"));
        lines[0]->Received = 4;
        lines.pop_back();
        lines.push_back(Line(100, 11, 3, 6));
        data.SaveDelivery(record, lines);
    });
}

} // namespace
