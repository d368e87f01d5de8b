#include "core/SysDbChangeLoggerU.h"

#include "core/DravikData.h"
#include "foundation/KeyGen.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <limits>
#include <gtest/gtest.h>
#include <optional>

namespace ChangeLoggerTestDetail {

struct TLogRow {
    qint64 Id = 0, TableId = 0, RecordId = 0, LocationId = 0;
    QString ExtraInfo;
};

struct TExpectedRow {
    qint64 TableId, RecordId;
    const char *ExtraInfo;
};

struct TSysTablesRow {
    int Id;
    const char *TableName, *DbName, *IdField;
    bool LogChanges;
};

using TValues = QList<QPair<QString, QVariant>>;

TFieldDefs IntegerFields(const QStringList &names)
{
    TFieldDefs fields;
    for (const QString &name : names)
        fields.Add(name, ftInteger);
    return fields;
}

// The sale table layout as far as the log reads it: N_TICKET at 12, N_CODE at 22, N_TYPE at 23.
TFieldDefs SaleFields()
{
    QStringList names;
    for (int i = 0; i < 24; ++i)
        names << QStringLiteral("F_%1").arg(i);
    names[12] = "N_TICKET";
    names[22] = "N_CODE";
    names[23] = "N_TYPE";
    names << "N_SALE_ACC" << "ORDERID";
    return IntegerFields(names);
}

TValues SaleLine(int type, int ticket, int code, int orderId = 0)
{
    return {{"N_TYPE", type}, {"N_TICKET", ticket}, {"N_CODE", code}, {"ORDERID", orderId}};
}

// Appends one record to `path`, creating the table with `fields` when it is missing.
void Append(const QString &path, const TValues &values, const TFieldDefs &fields)
{
    TTable table;
    table.SetTableName(path);
    if (!table.Exists()) {
        table.FieldDefs() = fields;
        table.CreateTable();
    }
    table.Open();
    table.Append();
    for (const auto &[name, value] : values)
        table.FieldByName(name).SetValue(value);
    table.Post();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An installation with its data folder DATA and stock folder STOCK, Gen_ID.DBF and empty
// change-log tables.
void WriteSalesIni(const QString &root, bool logOn)
{
    WriteFile(root + "Sales.ini", QByteArray("[PATH]\r\nSalesDir=DATA\r\nStockDir=STOCK\r\n[SALES]\r\nTallricID=1\r\n"
                                             "[DbSyncSettings]\r\nLogDbChanges=")
                                      + (logOn ? "1" : "0") + "\r\n");
}

void MakeInstallation(const QString &root, bool logOn = false)
{
    QDir(root).mkpath("DATA");
    QDir(root).mkpath("STOCK");
    WriteSalesIni(root, logOn);
    CreateKeyGenTable(root + "DATA");
    TKeyGen(root + "DATA").Close();
    CreateChangeLogTables(root + "DATA");
}

void WriteSysTables(const QString &dataFolder, const QList<TSysTablesRow> &rows)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName("SysTables.dbf");
    table.Open();
    for (const TSysTablesRow &row : rows) {
        table.Append();
        table.FieldByName("ID").SetAsInteger(row.Id);
        table.FieldByName("TABLENAME").SetAsString(QString::fromLatin1(row.TableName));
        table.FieldByName("DBNAME").SetAsString(QString::fromLatin1(row.DbName));
        table.FieldByName("IDFIELD").SetAsString(QString::fromLatin1(row.IdField));
        table.FieldByName("LOGCHANGES").SetAsBoolean(row.LogChanges);
        table.Post();
    }
}

QList<TLogRow> LogRows(const QString &dataFolder)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName("ChangeLog.DBF");
    table.SetReadOnly(true);
    table.Open();
    QList<TLogRow> rows;
    for (table.First(); !table.Eof(); table.Next())
        rows.append({table.FieldByName("ID").AsLargeInt(), table.FieldByName("TABLEID").AsLargeInt(),
                     table.FieldByName("RECORDID").AsLargeInt(), table.FieldByName("LOCATIONID").AsLargeInt(),
                     table.FieldByName("EXTRAINFO").AsString().trimmed()});
    return rows;
}

const QList<TSysTablesRow> FollowedTables = {
    {5, "Product.dbf", "SalesDir", "N_PLU", true},
    {6, "PRICES.DBF", "SalesDir", "id", true},
    {7, "KIT_*.DBF", "SalesDir", "ID", true},
    {9, "Vendors.dbf", "StockDir", "ID", true},
    {10, "CLOSED.DBF", "SalesDir", "ID", false},
    {40, "SALE_*.DBF", "SalesDir", "ignored", true},
};

class TLoggingDravikData : public TDravikData {
public:
    QStringList Errors;

protected:
    void ShowError(const QString &text) override { Errors << text; }
};

} // namespace ChangeLoggerTestDetail

using namespace ChangeLoggerTestDetail;

class ChangeLoggerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        MakeInstallation(Root());
        WriteSysTables(Data(), FollowedTables);
    }

    QString Root() const { return Dir.path() + u'/'; }
    QString Data() const { return Root() + "DATA/"; }
    void AppendProduct(int plu, const QString &folder = QString())
    {
        Append((folder.isEmpty() ? Data() : folder) + "PRODUCT.DBF", {{"N_PLU", plu}, {"C_NAME", "Milk"}}, ProductFields());
    }
    static TFieldDefs ProductFields()
    {
        TFieldDefs fields;
        fields.Add("N_PLU", ftInteger);
        fields.Add("C_NAME", ftString, 20);
        return fields;
    }

    QTemporaryDir Dir;
};

TEST_F(ChangeLoggerFixture, WritesOneRowWithTheTableAndRecordIdentities)
{
    auto logger = TSysDbChangeLogger::CreateAndOpen(Root());
    TestSupport::LogCapture log;
    TFieldDefs decimalId;
    decimalId.Add(TFieldDef{"ID", ftBCD, 1, 10});
    const TFieldDefs idOnly = IntegerFields({"ID"});
    struct Case {
        const char *What;
        std::function<void()> Write;
        std::optional<TExpectedRow> Expected;
    };
    const Case cases[] = {
        {"normal table", [&] { AppendProduct(123); }, TExpectedRow{5, 123, ""}},
        {"table of another folder key", [&] { Append(Root() + "STOCK/VENDORS.DBF", {{"ID", 8}}, idOnly); },
         TExpectedRow{9, 8, ""}},
        {"12.5 rounds to 12", [&] { Append(Data() + "PRICES.DBF", {{"ID", 12.5}}, decimalId); }, TExpectedRow{6, 12, ""}},
        {"13.5 rounds to 14", [&] { Append(Data() + "PRICES.DBF", {{"ID", 13.5}}, decimalId); }, TExpectedRow{6, 14, ""}},
        {"-2.5 rounds to -2", [&] { Append(Data() + "PRICES.DBF", {{"ID", -2.5}}, decimalId); }, TExpectedRow{6, -2, ""}},
        {"2.6 rounds to 3", [&] { Append(Data() + "PRICES.DBF", {{"ID", 2.6}}, decimalId); }, TExpectedRow{6, 3, ""}},
        {"numbered table", [&] { Append(Data() + "KIT_3.DBF", {{"ID", 77}}, idOnly); }, TExpectedRow{3007, 77, ""}},
        {"numbered table with leading zeros", [&] { Append(Data() + "KIT_007.DBF", {{"ID", 5}}, idOnly); },
         TExpectedRow{7007, 5, ""}},
        {"sale line that does not end a ticket", [&] {
             for (int i = 0; i < 4; ++i)
                 Append(Data() + "SALE_3.DBF", SaleLine(0, 3017, 1), SaleFields());
         }, std::nullopt},
        // ticket 3017 of till 3 at physical record 5: 3017 - 3 * 1000 + 5 * 10000
        {"last line of a ticket", [&] { Append(Data() + "SALE_3.DBF", SaleLine(0, 3017, 20), SaleFields()); },
         TExpectedRow{3040, 50017, "0"}},
        // order 1200123 of till 12 at record 1: 1200123 - 12 * 100000 + 1 * 10000
        {"last line of an order", [&] { Append(Data() + "SALE_12.DBF", SaleLine(1, 0, 20, 1200123), SaleFields()); },
         TExpectedRow{12040, 10123, "1"}},
        {"sale table with leading zeros", [&] { Append(Data() + "SALE_007.DBF", SaleLine(0, 7001, 20), SaleFields()); },
         TExpectedRow{7040, 10001, "0"}},
        {"ticket number 0", [&] { Append(Data() + "SALE_3.DBF", SaleLine(0, 0, 20), SaleFields()); }, std::nullopt},
        {"invoice line", [&] { Append(Data() + "SALE_3.DBF", SaleLine(2, 3018, 20), SaleFields()); }, std::nullopt},
        {"SALE_.DBF", [&] { Append(Data() + "SALE_.DBF", SaleLine(0, 1, 20), SaleFields()); }, std::nullopt},
        {"SALE_X.DBF", [&] { Append(Data() + "SALE_X.DBF", SaleLine(0, 1, 20), SaleFields()); }, std::nullopt},
        {"SALE_3.DB", [&] { Append(Data() + "SALE_3.DB", SaleLine(0, 3019, 20), SaleFields()); }, std::nullopt},
        {"SALE_1A.DBF", [&] { Append(Data() + "SALE_1A.DBF", SaleLine(0, 1001, 20), SaleFields()); }, std::nullopt},
        {"SALE_3.DBF of another folder", [&] { Append(Root() + "STOCK/SALE_3.DBF", SaleLine(0, 3, 20), SaleFields()); },
         std::nullopt},
        {"KIT_.DBF", [&] { Append(Data() + "KIT_.DBF", {{"ID", 1}}, idOnly); }, std::nullopt},
        {"PRODUCTS.DBF", [&] { Append(Data() + "PRODUCTS.DBF", {{"N_PLU", 1}}, ProductFields()); }, std::nullopt},
        {"table not followed", [&] { Append(Data() + "CLOSED.DBF", {{"ID", 1}}, idOnly); }, std::nullopt},
        {"table not listed", [&] { Append(Data() + "OTHER.DBF", {{"ID", 1}}, idOnly); }, std::nullopt},
    };
    qint64 lastId = 0;
    qsizetype logged = 0;
    for (const Case &c : cases) {
        logged += c.Expected ? 1 : 0;
        const qsizetype before = LogRows(Data()).size();
        c.Write();
        const QList<TLogRow> rows = LogRows(Data());
        if (!c.Expected) {
            EXPECT_EQ(rows.size(), before) << c.What;
            continue;
        }
        ASSERT_EQ(rows.size(), before + 1) << c.What;
        const TLogRow &row = rows.last();
        EXPECT_EQ(row.TableId, c.Expected->TableId) << c.What;
        EXPECT_EQ(row.RecordId, c.Expected->RecordId) << c.What;
        EXPECT_EQ(row.ExtraInfo, QString::fromLatin1(c.Expected->ExtraInfo)) << c.What;
        EXPECT_EQ(row.LocationId, 0) << c.What;
        EXPECT_GT(row.Id, lastId) << c.What;
        lastId = row.Id;
    }
    // A name that matches a numbered family but carries no whole number is reported once.
    Append(Data() + "SALE_1A.DBF", SaleLine(0, 1002, 20), SaleFields());
    EXPECT_EQ(log.Lines().filter("SALE_1A.DBF").size(), 1) << qPrintable(log.Text());
    EXPECT_EQ(LogRows(Data()).size(), logged);
}

TEST_F(ChangeLoggerFixture, ModifyAndDeleteLogTheRecordTheyTouched)
{
    AppendProduct(41);
    AppendProduct(42);
    auto logger = TSysDbChangeLogger::CreateAndOpen(Root());
    TTable table;
    table.SetDatabaseName(Data());
    table.SetTableName("PRODUCT.DBF");
    table.Open();
    ASSERT_TRUE(table.Locate("N_PLU", {42}));
    table.Edit();
    table.FieldByName("C_NAME").SetAsString("Cream");
    table.Post();
    ASSERT_TRUE(table.Locate("N_PLU", {41}));
    table.Delete();
    const QList<TLogRow> rows = LogRows(Data());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].RecordId, 42);
    EXPECT_EQ(rows[1].RecordId, 41);   // read from the record before it went
}

TEST_F(ChangeLoggerFixture, SqlWritesAndOtherSpellingsOfThePathAreLogged)
{
    AppendProduct(7);
    ASSERT_TRUE(QFile::link(Data(), Root() + "LINK"));
    auto logger = TSysDbChangeLogger::CreateAndOpen(Root());

    TQuery query;
    query.SetDatabaseName(Data());
    query.SetSQL("UPDATE \"Product.dbf\" SET C_NAME = 'Butter' WHERE N_PLU = 7");
    query.ExecSQL();
    // Through a link to the data folder, with ".." and another letter case.
    Append(Root() + "LINK/../LINK/product.dbf", {{"N_PLU", 8}}, ProductFields());
    AppendProduct(9, Root() + "STOCK/../LINK/");

    QList<qint64> ids;
    for (const TLogRow &row : LogRows(Data())) {
        EXPECT_EQ(row.TableId, 5);
        ids << row.RecordId;
    }
    EXPECT_EQ(ids, QList<qint64>({7, 8, 9}));
}

TEST_F(ChangeLoggerFixture, FailedRowIsReportedAndTheWriteStands)
{
    // A RECORDID column too narrow for the value: the row can not be filled.
    QFile::remove(Data() + "ChangeLog.DBF");
    TTable changeLog;
    changeLog.SetDatabaseName(Data());
    changeLog.SetTableName("ChangeLog.DBF");
    changeLog.FieldDefs() = IntegerFields({"ID", "TABLEID", "LOCATIONID"});
    changeLog.FieldDefs().Add(TFieldDef{"RECORDID", ftBCD, 0, 4});
    changeLog.FieldDefs().Add("EXTRAINFO", ftString, 20);
    changeLog.CreateTable();
    auto logger = TSysDbChangeLogger::CreateAndOpen(Root());
    TestSupport::LogCapture log;

    AppendProduct(123456);
    AppendProduct(12);
    const QList<TLogRow> rows = LogRows(Data());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].RecordId, 12);
    EXPECT_EQ(rows[0].Id, 1);   // the failed row gave its key back
    EXPECT_TRUE(log.Text().contains("Can not register change for tableId 5 (ID 123456, record 1 of ")) << qPrintable(log.Text());
    TTable products;
    products.SetTableName(Data() + "PRODUCT.DBF");
    products.Open();
    EXPECT_EQ(products.RecordCount(), 2);
}

TEST_F(ChangeLoggerFixture, OpenFailuresAndTheSingleInstance)
{
    {
        auto logger = TSysDbChangeLogger::CreateAndOpen(Root());
        EXPECT_EQ(SysDbChangeLogger(), logger.get());
        try {
            TSysDbChangeLogger second;
            ADD_FAILURE() << "a second logger was made";
        } catch (const ESysDbChangeLoggerException &error) {
            EXPECT_EQ(error.Message(), "Can not create more than one instance of the TSysDbChangeLogger.");
        }
        EXPECT_EQ(SysDbChangeLogger(), logger.get());
    }
    EXPECT_EQ(SysDbChangeLogger(), nullptr);

    const QString empty = Root() + "STOCK/";
    try {
        TSysDbChangeLogger::CreateAndOpen(empty);
        ADD_FAILURE() << "opened without sales.ini";
    } catch (const ESysDbChangeLoggerException &error) {
        EXPECT_EQ(error.Message(), "Can not open database change logger. Reason: sales.ini file does not exist in folder \""
                                       + empty + "\".");
    }
    EXPECT_EQ(SysDbChangeLogger(), nullptr);

    QFile::remove(Data() + "ChangeLog.DBF");
    try {
        TSysDbChangeLogger::CreateAndOpen(Root());
        ADD_FAILURE() << "opened without ChangeLog.DBF";
    } catch (const ESysDbChangeLoggerException &error) {
        EXPECT_TRUE(error.Message().startsWith("Can not open database change logger. Reason: Can not open db change log. Reason: "))
            << qPrintable(error.Message());
    }
    EXPECT_EQ(SysDbChangeLogger(), nullptr);
}

TEST(ChangeLoggerStart, SalesIniSwitchesTheLogOnAndABadSysTablesSwitchesItOff)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + u'/';
    MakeInstallation(root, false);
    WriteSysTables(root + "DATA", FollowedTables);
    {
        TLoggingDravikData data;
        data.StationID = 1;
        ASSERT_TRUE(data.GetIniData(root));
        EXPECT_EQ(SysDbChangeLogger(), nullptr);
    }
    WriteSalesIni(root, true);
    {
        TLoggingDravikData data;
        data.StationID = 1;
        ASSERT_TRUE(data.GetIniData(root));
        EXPECT_TRUE(data.Errors.isEmpty()) << qPrintable(data.Errors.join('\n'));
        ASSERT_NE(SysDbChangeLogger(), nullptr);
        Append(root + "DATA/PRODUCT.DBF", {{"N_PLU", 3}}, IntegerFields({"N_PLU"}));
        EXPECT_EQ(LogRows(root + "DATA").size(), 1);
    }
    EXPECT_EQ(SysDbChangeLogger(), nullptr);

    WriteFile(root + "DATA/SysTables.dbf", "not a table");
    TLoggingDravikData data;
    data.StationID = 1;
    EXPECT_TRUE(data.GetIniData(root));
    ASSERT_EQ(data.Errors.size(), 1);
    EXPECT_TRUE(data.Errors[0].startsWith("Can not open database change logger. Reason: ")) << qPrintable(data.Errors[0]);
    EXPECT_EQ(SysDbChangeLogger(), nullptr);
}

// ---- two processes ----

// Opens the log on the installation in args[0] and appends products args[1] .. args[2]; with
// args[3] "forever" it goes on until killed. Prints "writing" after the first product.
TALLRIC_TEST_HELPER(ChangeLogWriter)
{
    const QString root = args.value(0);
    auto logger = TSysDbChangeLogger::CreateAndOpen(root);
    const int first = args.value(1).toInt();
    const int last = args.value(3) == "forever" ? std::numeric_limits<int>::max() : args.value(2).toInt();
    TTable table;
    table.SetTableName(root + "DATA/PRODUCT.DBF");
    table.Open();
    for (int plu = first; plu <= last; ++plu) {
        table.Append();
        table.FieldByName("N_PLU").SetAsInteger(plu);
        table.Post();
        if (plu == first) {
            fputs("writing\n", stdout);
            fflush(stdout);
        }
    }
    return 0;
}

TEST_F(ChangeLoggerFixture, WritesOfTwoProcessesAreBothLogged)
{
    AppendProduct(1);
    auto logger = TSysDbChangeLogger::CreateAndOpen(Root());
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "ChangeLogWriter", Root(), "1001", "1200"});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "writing", seen)) << seen.constData();
    for (int plu = 2001; plu <= 2200; ++plu)
        AppendProduct(plu);
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();

    QSet<qint64> ids, records;
    for (const TLogRow &row : LogRows(Data())) {
        ids.insert(row.Id);
        records.insert(row.RecordId);
    }
    EXPECT_EQ(ids.size(), 400);      // no key handed out twice
    EXPECT_EQ(records.size(), 400);  // every write of both programs
    EXPECT_TRUE(records.contains(1200) && records.contains(2200));
}

TEST_F(ChangeLoggerFixture, LogSurvivesAKilledWriter)
{
    AppendProduct(1);
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "ChangeLogWriter", Root(), "1001", "0", "forever"});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "writing", seen)) << seen.constData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return LogRows(Data()).size() >= 50; }, 60000));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));

    // Every row of the log is whole and names a product that was written.
    QSet<qint64> products;
    TTable table;
    table.SetTableName(Data() + "PRODUCT.DBF");
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
        products.insert(table.FieldByName("N_PLU").AsInteger());
    QList<TLogRow> rows = LogRows(Data());
    QSet<qint64> ids;
    for (const TLogRow &row : rows) {
        EXPECT_EQ(row.TableId, 5);
        EXPECT_TRUE(products.contains(row.RecordId)) << row.RecordId;
        EXPECT_GT(row.Id, 0);
        ids.insert(row.Id);
    }
    EXPECT_EQ(ids.size(), rows.size());
    // At most the last write went unlogged.
    EXPECT_GE(rows.size(), products.size() - 2);

    // The next program goes on logging on the same files.
    auto logger = TSysDbChangeLogger::CreateAndOpen(Root());
    AppendProduct(5);
    rows = LogRows(Data());
    EXPECT_EQ(rows.last().RecordId, 5);
    EXPECT_FALSE(ids.contains(rows.last().Id));
}

TEST_F(ChangeLoggerFixture, OpenedAgainItFollowsTheNewList)
{
    auto logger = TSysDbChangeLogger::CreateAndOpen(Root());
    AppendProduct(1);
    WriteSysTables(Data(), {{50, "OTHER.DBF", "SalesDir", "ID", true}});
    logger->Open(Root());
    AppendProduct(2);
    Append(Data() + "OTHER.DBF", {{"ID", 3}}, IntegerFields({"ID"}));
    QList<QPair<qint64, qint64>> rows;
    for (const TLogRow &row : LogRows(Data()))
        rows.append({row.TableId, row.RecordId});
    EXPECT_EQ(rows, (QList<QPair<qint64, qint64>>{{5, 1}, {5, 2}, {50, 3}}));
}

TEST_F(ChangeLoggerFixture, TheLogsOwnWritesAreNotLogged)
{
    WriteSysTables(Data(), {{60, "Gen_ID.DBF", "SalesDir", "N_ID", true}, {61, "changelog.dbf", "SalesDir", "ID", true}});
    TKeyGen generator(Data());
    TestSupport::LogCapture log;
    auto logger = TSysDbChangeLogger::CreateAndOpen(Root());
    EXPECT_TRUE(log.Text().contains("changelog.dbf is the change log itself")) << qPrintable(log.Text());

    // The log's counter row in Gen_ID.DBF and its own row pass the observer too.
    AppendProduct(4);
    const int key = generator.GenerateKey(1);
    generator.AcceptKey(key);
    QList<QPair<qint64, qint64>> rows;
    for (const TLogRow &row : LogRows(Data()))
        rows.append({row.TableId, row.RecordId});
    EXPECT_EQ(rows, (QList<QPair<qint64, qint64>>{{5, 4}, {60, key}}));
}
