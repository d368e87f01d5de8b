#include "platform/db/DbError.h"
#include "foundation/KeyGen.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace KeyGenTests {

const char *GenIdScript = R"(
import json, sys
import dbfread
rows = [dict(r) for r in dbfread.DBF(sys.argv[1], char_decode_errors='strict')]
print(json.dumps(rows))
)";

// Every row of a counter table as an independent reader sees it.
QJsonArray ReadWithDbfread(const QString &path)
{
    QString error;
    const QByteArray output = DbTest::RunPython(QString::fromLatin1(GenIdScript), {path}, &error);
    EXPECT_FALSE(output.isEmpty()) << qPrintable(error);
    return QJsonDocument::fromJson(output).array();
}

QString GenIdPath(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("Gen_ID.DBF"));
}

// Whether a lock request on the file is waiting in the system (a "->" line of /proc/locks).
bool WaitsForLock(const QString &path)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    const QRegularExpression waiting(QStringLiteral(R"(-> .*:%1 )").arg(quint64(file.st_ino)));
    return waiting.match(QString::fromLatin1(locks.readAll())).hasMatch();
}

QString Message(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &error) {
        return error.Message();
    }
    return QString();
}

class KeyGenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        CreateKeyGenTable(Dir.path());
    }
    QTemporaryDir Dir;
};

} // namespace KeyGenTests

using namespace KeyGenTests;

// Child: takes args[1] IDs of the payment counter in folder args[0], as a station saving documents
// does, with the program's lock wait: "id <n>" for each, "failed <reason>" for a refusal.
TALLRIC_TEST_HELPER(KeyGenTakeIds)
{
    TKeyGen gen(args[0]);
    const int wanted = args[1].toInt();
    int failed = 0;
    for (int taken = 0; taken < wanted && failed < 10;) {
        try {
            const int id = gen.GenerateKey(KG_PAYMENT_ID);
            gen.AcceptKey();
            std::cout << "id " << id << '\n';
            ++taken;
        } catch (const EKeyGenException &error) {
            std::cout << "failed " << error.what() << '\n';
            ++failed;
        }
    }
    std::cout.flush();
    return 0;
}

// Child: generates a product ID in folder args[0] and holds the counter until told to accept.
TALLRIC_TEST_HELPER(KeyGenHoldCounter)
{
    TKeyGen gen(args[0]);
    std::cout << "generated " << gen.GenerateKey(KG_PRODUCT_ID) << std::endl;
    std::string line;
    std::getline(std::cin, line);
    gen.AcceptKey();
    std::cout << "accepted" << std::endl;
    std::getline(std::cin, line);
    return 0;
}

TEST_F(KeyGenTest, EmptyTableGetsTheFixedRows)
{
    { TKeyGen gen(Dir.path()); }
    { TKeyGen again(Dir.path()); }   // a second open adds nothing
    const QJsonArray rows = ReadWithDbfread(GenIdPath(Dir));
    ASSERT_EQ(rows.size(), KG_LAST);
    struct Expected { int Row; const char *Descript; const char *Table; const char *Field; const char *Db; };
    const Expected expected[] = {
        {KG_STAFF_GROUP, "StaffGrp.DBF, N_GROUP", "StaffGrp.DBF", "N_GROUP", "SalesDir"},
        {KG_INVOICES, "FCT-", "Invoices.DBF", "ID", "InvoiceDir"},
        {KG_INV_DESCRIPT, "", "Cl.Inv.Descript", "Cl.Inv.Descript", "Cl.Inv.Descript"},
        {KG_PRODUCT_ID, "Product.DBF, N_PLU", "Product.DBF", "N_PLU", "SalesDir"},
        {KG_SUPPLY_ITEM, "rtItemSupply.DBF,ID", "rtItemSupply.DBF", "ID", "RetailDir"},
        {KG_ORDER_ACTIONS, "InvRecDetail.db, ID", "InvRecDetail.DB", "ID", "InvoiceDir"},
        {KG_CLIENT_OFFER, "OFR-", "Offers.DBF", "ID", "InvoiceDir"},
        {KG_TRANSFER, "Transfer.DB, ID", "Transfer.DB", "ID", "StockDir"},
    };
    for (const Expected &e : expected) {
        const QJsonObject row = rows[e.Row - 1].toObject();
        EXPECT_EQ(row["C_DESCRIPT"].toString(), QString::fromLatin1(e.Descript)) << e.Row;
        EXPECT_EQ(row["TABLE_NAME"].toString(), QString::fromLatin1(e.Table)) << e.Row;
        EXPECT_EQ(row["FIELD_NAME"].toString(), QString::fromLatin1(e.Field)) << e.Row;
        EXPECT_EQ(row["DB_NAME"].toString(), QString::fromLatin1(e.Db)) << e.Row;
    }
    EXPECT_EQ(rows[KG_STAFF_GROUP - 1].toObject()["N_ID"].toInt(-1), 0);
    // Reserved rows are free rows without a counter value.
    for (int reserved : {KG_INV_DESCRIPT, KG_INV_TEXT_ID_NOT_USED, KG_JOB_ID_NOT_USED, KG_CONTAINER_ID_NOT_USED,
                         KG_PRODPACKAGEID_NOT_USED, KG_PRODPACKAGE_NOT_USED}) {
        EXPECT_TRUE(rows[reserved - 1].toObject()["N_ID"].isNull()) << reserved;
        if (reserved != KG_INV_DESCRIPT) {
            EXPECT_EQ(rows[reserved - 1].toObject()["TABLE_NAME"].toString(), QString()) << reserved;
        }
    }
}

TEST_F(KeyGenTest, DocumentPrefixStaysRecordDescriptionComesBack)
{
    { TKeyGen gen(Dir.path()); }
    {
        auto table = DbTest::OpenTable(Dir.path(), "Gen_ID.DBF");
        for (auto [row, text] : {std::pair{KG_INVOICES, "INV-"}, std::pair{KG_USER_ID, "mine"}}) {
            table->SetRecNo(row);
            table->Edit();
            table->FieldByName("C_DESCRIPT").SetAsString(text);
            table->Post();
        }
    }
    TKeyGen gen(Dir.path());
    EXPECT_EQ(gen.GetKeyDescription(KG_INVOICES), QStringLiteral("INV-"));
    EXPECT_EQ(gen.GetKeyDescription(KG_USER_ID), QStringLiteral("USERS.DBF, N_NR"));
    EXPECT_EQ(gen.GetKeyDescription(0), QString());
}

TEST_F(KeyGenTest, GenerateAcceptCancel)
{
    TKeyGen gen(Dir.path());
    EXPECT_EQ(gen.GenerateKey(KG_PAYMENT_ID), 1);
    EXPECT_EQ(Message([&] { gen.GenerateKey(KG_PAYMENT_ID); }),
              QStringLiteral("Can not generate new record id for \"PAYMENTS.DBF, ID\". Reason: Last Id is not saved yet."));
    gen.CancelKey();
    EXPECT_EQ(gen.GenerateKey(KG_PAYMENT_ID), 1);   // the cancelled value comes again
    gen.AcceptKey();
    EXPECT_EQ(gen.GenerateKey(KG_PAYMENT_ID), 2);
    gen.AcceptKey(500);
    EXPECT_EQ(gen.GenerateKey(KG_PAYMENT_ID), 501);
    // A lower accepted value never takes the counter back.
    gen.AcceptKey(10);
    EXPECT_EQ(gen.GetNewID(KG_PAYMENT_ID), 502);
    EXPECT_TRUE(gen.AcceptNewKey());

    for (int bad : {0, KG_LAST + 1})
        EXPECT_EQ(Message([&] { gen.GenerateKey(bad); }),
                  QStringLiteral("Can not generate new record id for \"gen_id index %1\". Reason: Record index %1 is out of bounds.")
                      .arg(bad));
    EXPECT_EQ(gen.GetNewID(0), 0);
    EXPECT_EQ(gen.LastID(), 0);
    EXPECT_TRUE(Message([&] { gen.AcceptKey(); }).startsWith(QStringLiteral("Can not post new record id. Reason: ")));
    EXPECT_FALSE(gen.AcceptNewKey());

    // Counters are separate: another counter starts at 1.
    EXPECT_EQ(gen.GetNewID(KG_USER_ID), 1);
    gen.CancelNewKey();
}

TEST_F(KeyGenTest, CountersByTableName)
{
    int number = 0;
    {
        TKeyGen gen(Dir.path());
        EXPECT_EQ(gen.GenerateKey(QStringLiteral("Extra.DBF"), QStringLiteral("RetailDir"), number), 1);
        EXPECT_GT(number, KG_LAST);
        gen.AcceptKey();
        EXPECT_EQ(gen.GenerateKey(QStringLiteral("Extra.DBF"), QStringLiteral("RetailDir"), number), 2);
        gen.AcceptKey();
        // A fixed counter is found by its names, whatever their case.
        int fixed = 0;
        EXPECT_EQ(gen.GenerateKey(QStringLiteral("payments.dbf"), QStringLiteral("salesdir"), fixed), 1);
        EXPECT_EQ(fixed, KG_PAYMENT_ID);
        gen.CancelKey();
    }
    TKeyGen reopened(Dir.path());
    int again = 0;
    EXPECT_EQ(reopened.GenerateKey(QStringLiteral("EXTRA.DBF"), QStringLiteral("RetailDir"), again), 3);
    EXPECT_EQ(again, number);
    reopened.CancelKey();
    EXPECT_EQ(reopened.GetNewID(QStringLiteral("Extra.DBF"), QStringLiteral("RetailDir")), 3);
    EXPECT_EQ(reopened.GetNewID(QStringLiteral("Extra.DBF"), QStringLiteral("RetailDir")), 4);
    EXPECT_EQ(reopened.GetKeyDescription(number), QStringLiteral("Extra.DBF, ID"));
}

// Another program holds the product counter between its generate and its accept: a generate
// here waits in the lock and gets the next value the moment the other accepts.
TEST_F(KeyGenTest, ACounterHeldForAMomentIsWaitedFor)
{
    { TKeyGen prepare(Dir.path()); }
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "KeyGenHoldCounter", Dir.path()});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "generated 1", seen)) << seen.constData();

    std::atomic<int> got {-1};
    QString error;
    std::thread waiter([&] {
        TSession session(QStringLiteral("KeyGenWaiter"));
        session.SetLockWaitMs(120000);
        try {
            TKeyGen gen(Dir.path(), &session);
            const int id = gen.GenerateKey(KG_PRODUCT_ID);
            gen.AcceptKey();
            got = id;
        } catch (const Exception &failure) {
            error = failure.Message();
            got = 0;
        }
    });
    // Let go only once the generate is waiting in the lock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return WaitsForLock(GenIdPath(Dir)) || got >= 0; }, 60000));
    EXPECT_EQ(got.load(), -1);
    child.write("\n");
    EXPECT_TRUE(TestSupport::WaitForOutput(child, "accepted", seen)) << seen.constData();
    waiter.join();
    EXPECT_EQ(got.load(), 2) << qPrintable(error);
    child.write("\n");
    child.waitForFinished(60000);
}

// A counter row that another program holds for longer than the wait: every counter operation
// ends with the reason in its own form, having waited the whole wait; nothing is written.
TEST_F(KeyGenTest, ACounterHeldPastTheWaitIsRefusedWithTheReason)
{
    const int waitMs = 300;
    struct TRestoreWait {
        int Before = TSession::Default().LockWaitMs();
        ~TRestoreWait() { TSession::Default().SetLockWaitMs(Before); }
    } restore;
    TSession::Default().SetLockWaitMs(waitMs);
    { TKeyGen prepare(Dir.path()); }
    DbTest::CreateSample(Dir.path(), "ITEMS.DBF", {{5, "a", 1}});
    auto items = DbTest::OpenTable(Dir.path(), "ITEMS.DBF");
    TDmTableIdGenerator generator;
    generator.Open(Dir.path());
    int itemsRow = 0;
    ASSERT_EQ(generator.GetNextIDForTable(*items, itemsRow), 6);
    // A fresh table whose rows are all free: the first open gives them their counters.
    QTemporaryDir fresh;
    CreateKeyGenTable(fresh.path());
    {
        auto table = DbTest::OpenTable(fresh.path(), "Gen_ID.DBF");
        for (int row = 0; row < KG_LAST; ++row) {
            table->Append();
            table->Post();
        }
    }

    const QString locked = QString::fromLatin1(RecordLockedText);
    struct TCase {
        const char *Name;
        QString File;
        qint64 Row;
        std::function<QString()> Run;   // the message, or what came back instead
        QString Expected;
    };
    TKeyGen gen(Dir.path());
    const TCase cases[] = {
        {"by number", GenIdPath(Dir), KG_PRODUCT_ID, [&] { return Message([&] { gen.GenerateKey(KG_PRODUCT_ID); }); },
         QStringLiteral("Can not generate new record id for \"Product.DBF, N_PLU\". Reason: ") + locked},
        {"by names", GenIdPath(Dir), KG_PAYMENT_ID,
         [&] { return Message([&] { gen.GetNewID(QStringLiteral("PAYMENTS.DBF"), QStringLiteral("SalesDir")); }); },
         QStringLiteral("Can not generate new record id for \"PAYMENTS.DBF, ID\". Reason: ") + locked},
        {"table counter", GenIdPath(Dir), itemsRow,
         [&] { int row = itemsRow; return QString::number(generator.GetNextIDForTable(*items, row)); }, QStringLiteral("0")},
        {"open over free rows", fresh.filePath("Gen_ID.DBF"), KG_STAFF_GROUP, [&] { return Message([&] { TKeyGen opened(fresh.path()); }); },
         QStringLiteral("Can not open the record id counters Gen_ID.DBF. Reason: ") + locked},
    };
    for (const TCase &c : cases) {
        const QByteArray before = DbTest::ReadFile(c.File);
        TestSupport::TTillRecordLock till(c.File, c.Row);
        ASSERT_TRUE(till.Held) << c.Name;
        QElapsedTimer waited;
        waited.start();
        const QString outcome = c.Run();
        EXPECT_GE(waited.elapsed(), waitMs) << c.Name;
        EXPECT_TRUE(outcome.startsWith(c.Expected)) << c.Name << ": " << qPrintable(outcome);
        EXPECT_EQ(DbTest::ReadFile(c.File), before) << c.Name;
    }
    // Let go, the counters go on where they were.
    EXPECT_EQ(gen.GenerateKey(KG_PRODUCT_ID), 1);
    gen.AcceptKey();
    EXPECT_EQ(generator.GetNextIDForTable(*items, itemsRow), 7);
    EXPECT_NO_THROW({ TKeyGen opened(fresh.path()); });
}

// Two programs taking IDs as fast as they can: each waits for the counter row while the other
// holds it between generate and accept, so none is refused and none is handed out twice.
TEST_F(KeyGenTest, TwoProgramsNeverShareAnId)
{
    { TKeyGen prepare(Dir.path()); }
    const int perChild = 1000;
    QProcess first;
    QProcess second;
    for (QProcess *child : {&first, &second})
        child->start(TestSupport::TestBinary(), {"--helper", "KeyGenTakeIds", Dir.path(), QString::number(perChild)});
    QSet<int> ids;
    int count = 0;
    QStringList failures;
    for (QProcess *child : {&first, &second}) {
        ASSERT_TRUE(child->waitForFinished(120000));
        ASSERT_EQ(child->exitCode(), 0) << child->readAllStandardError().constData();
        for (const QByteArray &line : child->readAllStandardOutput().split('\n')) {
            if (line.startsWith("id ")) {
                ids.insert(line.mid(3).toInt());
                ++count;
            } else if (!line.isEmpty()) {
                failures << QString::fromUtf8(line);
            }
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join(u'\n'));
    EXPECT_EQ(count, 2 * perChild);
    EXPECT_EQ(ids.size(), 2 * perChild);
    TKeyGen gen(Dir.path());
    EXPECT_EQ(gen.GenerateKey(KG_PAYMENT_ID), 2 * perChild + 1);
    gen.CancelKey();
}

TEST(TableIdGenerator, CounterAfterTheFirstHundredRowsFromTheHighestId)
{
    QTemporaryDir dir;
    CreateKeyGenTable(dir.path());
    { TKeyGen gen(dir.path()); }
    // The last record is not the highest.
    DbTest::CreateSample(dir.path(), "ITEMS.DBF", {{5, "a", 1}, {40, "b", 1}, {12, "c", 1}});
    auto items = DbTest::OpenTable(dir.path(), "ITEMS.DBF");

    TDmTableIdGenerator generator;
    generator.Open(dir.path());
    int row = 0;
    EXPECT_EQ(generator.GetNextIDForTable(*items, row), 41);
    EXPECT_EQ(row, 101);
    EXPECT_EQ(generator.GetNextIDForTable(*items, row), 42);
    int lookedUp = 0;
    EXPECT_EQ(generator.GetNextIDForTable(*items, lookedUp), 43);
    EXPECT_EQ(lookedUp, 101);

    const QJsonArray rows = ReadWithDbfread(dir.filePath("Gen_ID.DBF"));
    ASSERT_EQ(rows.size(), 101);
    EXPECT_EQ(rows[KG_LAST].toObject()["TABLE_NAME"].toString(), QString());   // filler
    EXPECT_TRUE(rows[99].toObject()["N_ID"].isNull());
    const QJsonObject counter = rows[100].toObject();
    EXPECT_EQ(counter["C_DESCRIPT"].toString(), QStringLiteral("ITEMS.DBF, ID"));
    EXPECT_EQ(counter["TABLE_NAME"].toString(), QStringLiteral("ITEMS.DBF"));
    EXPECT_EQ(counter["FIELD_NAME"].toString(), QStringLiteral("ID"));
    EXPECT_EQ(counter["DB_NAME"].toString(), QStringLiteral("SalesDir"));
    EXPECT_EQ(counter["N_ID"].toInt(), 43);

    // A broken (negative) counter starts again after the highest ID.
    {
        auto gen = DbTest::OpenTable(dir.path(), "Gen_ID.DBF");
        gen->SetRecNo(101);
        gen->Edit();
        gen->FieldByName("N_ID").SetAsInteger(-5);
        gen->Post();
    }
    EXPECT_EQ(generator.GetNextIDForTable(*items, row), 41);
    int wrong = 500;
    EXPECT_EQ(generator.GetNextIDForTable(*items, wrong), 0);
}

TEST_F(KeyGenTest, ReservedRowTakenByAnotherCounter)
{
    {
        auto table = DbTest::OpenTable(Dir.path(), "Gen_ID.DBF");
        for (int row = 1; row <= KG_INV_TEXT_ID_NOT_USED; ++row) {
            table->Append();
            if (row == KG_INV_TEXT_ID_NOT_USED) {
                table->FieldByName("N_ID").SetAsInteger(70);
                table->FieldByName("TABLE_NAME").SetAsString("Custom.DBF");
                table->FieldByName("FIELD_NAME").SetAsString("ID");
                table->FieldByName("DB_NAME").SetAsString("SalesDir");
            }
            table->Post();
        }
    }
    TKeyGen gen(Dir.path());
    EXPECT_EQ(Message([&] { gen.GenerateKey(KG_INV_TEXT_ID_NOT_USED); }),
              QStringLiteral("Can not generate new record id for \"gen_id index 8\". Reason: Record index 8 is not defined."));
    int number = 0;
    EXPECT_EQ(gen.GenerateKey(QStringLiteral("Custom.DBF"), QStringLiteral("SalesDir"), number), 71);
    EXPECT_EQ(number, KG_LAST + 1);
    gen.AcceptKey();
    EXPECT_EQ(gen.Table().RecordCount(), KG_LAST);   // the reserved row needs no row of its own
}

// A counter that another program added after this one read the counter table is found, not
// added a second time; two counter rows left by programs that added one at the same moment
// both hand out the first row's values.
TEST_F(KeyGenTest, CounterAddedByAnotherProgramIsShared)
{
    TKeyGen first(Dir.path());
    TKeyGen second(Dir.path());
    EXPECT_EQ(first.GetNewID(QStringLiteral("Extra.DBF"), QStringLiteral("RetailDir")), 1);
    EXPECT_EQ(second.GetNewID(QStringLiteral("Extra.DBF"), QStringLiteral("RetailDir")), 2);
    EXPECT_EQ(first.GetNewID(QStringLiteral("Extra.DBF"), QStringLiteral("RetailDir")), 3);

    // The same counter twice, as two programs leave it when both add it at once.
    TTable table;
    table.SetDatabaseName(Dir.path());
    table.SetTableName(QStringLiteral("Gen_ID.DBF"));
    table.Open();
    for (int value : {40, 7}) {
        table.Append();
        table.FieldByName(first.GetIdFieldName()).SetAsInteger(value);
        table.FieldByName(QStringLiteral("TABLE_NAME")).SetAsString(QStringLiteral("Twice.DBF"));
        table.FieldByName(QStringLiteral("FIELD_NAME")).SetAsString(QStringLiteral("ID"));
        table.FieldByName(QStringLiteral("DB_NAME")).SetAsString(QStringLiteral("SalesDir"));
        table.Post();
    }
    table.Close();
    EXPECT_EQ(first.GetNewID(QStringLiteral("Twice.DBF"), QStringLiteral("SalesDir")), 41);
    EXPECT_EQ(second.GetNewID(QStringLiteral("Twice.DBF"), QStringLiteral("SalesDir")), 42);

    // A program that adds a counter just after another one did keeps the first row and frees its own.
    const int rowsBefore = [&] { table.Open(); const int n = int(table.RecordCount()); table.Close(); return n; }();
    TKeyGenDef *def = second.Definitions().CreateKeyDef(QString(), QStringLiteral("Twice.DBF"), QStringLiteral("SalesDir"),
                                                        QStringLiteral("ID"));
    second.Definitions().CreateRecordAtIndex(*def, 0);
    table.Open();
    EXPECT_EQ(table.RecordCount(), rowsBefore + 1);
    EXPECT_LT(def->CounterRecordIndex, rowsBefore);
    table.Last();
    EXPECT_TRUE(table.FieldByName(QStringLiteral("TABLE_NAME")).AsString().trimmed().isEmpty());
    table.Close();
}
