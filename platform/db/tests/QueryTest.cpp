/*
 * Runs SQL text against small .DBF tables built in a temporary folder and checks the rows, field
 * types, written records and error codes that come back. A statement is turned into the SQLite
 * dialect by TranslateSql, which is tested directly, while TQuery takes the same kind of text with
 * bound parameters and runs it on the table files. Written data is often read back through a
 * separately opened table, so a result does not rest on the query code alone. One test compares
 * joins and aggregates with the output of GDAL's ogrinfo program, which must be installed for it
 * to pass. The last test covers TBatchMove, with SQL statements changing its source between the
 * moves.
 */
#include "platform/db/BatchMove.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Table.h"
#include "platform/db/WriteObserver.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates a table and appends the rows, one value per field in field order (invalid = blank).
void CreateSqlFixture(const QString &folder, const QString &name, const TFieldDefs &fields, const QList<QVariantList> &rows,
                  const TIndexDefs &indexes = TIndexDefs())
{
    // The table is created first and then opened as a separate object, so the rows go through the
    // same Append and Post path as normal writes.
    DbTest::CreateTable(folder, name, fields, 3, indexes);
    auto table = DbTest::OpenTable(folder, name);
    for (const QVariantList &row : rows) {
        table->Append();
        // The loop follows the row and not the field list: a shorter row leaves its last fields
        // blank, while a row longer than the field list would address a field that is not there.
        // An invalid value is skipped, so the field keeps the blank that Append gave it.
        for (int i = 0; i < row.size(); ++i)
            if (row[i].isValid())
                table->Fields(i).SetValue(row[i]);
        table->Post();
    }
}

// Takes precision before decimals, but TFieldDef is filled with decimals first.
// SqlDecimalField("PRICE", 10, 2) gives {PRICE, ftBCD, 2, 10}; swapping the last two would still
// compile.
TFieldDef SqlDecimalField(const char *name, int precision, int decimals)
{
    return TFieldDef{QString::fromLatin1(name), ftBCD, decimals, precision};
}

// The menu planner's tables: schemas with validity dates, their concept validity, and dishes.
void CreateMenuTables(const QString &folder)
{
    TFieldDefs sch;
    sch.Add("ID", ftInteger);
    sch.Add("NAME", ftString, 20);
    sch.Add("VALIDFROM", ftDate);
    sch.Add("VALIDUNTIL", ftDate);
    sch.Add("VALIDDAYS", ftInteger);
    // Spring has no end date, and its start in March overlaps the end of Winter. The date query
    // relies on both.
    CreateSqlFixture(folder, "menusch.dbf", sch,
                 {{1, "Winter", QDate(2024, 1, 1), QDate(2024, 3, 31), 5},
                  {2, "Spring", QDate(2024, 3, 1), QVariant(), 7},
                  {3, "Old", QDate(2023, 1, 1), QDate(2023, 12, 31), 5}});
    TFieldDefs valid;
    valid.Add("ID", ftInteger);
    valid.Add("CNCPTVALID", ftString, 10);
    TIndexDefs byId;
    byId.Add("ID", "ID");
    // Schema 2 has no row here, so a left join on ID must give it a blank CNCPTVALID.
    CreateSqlFixture(folder, "MenuSchValid.DBF", valid, {{1, "A;B"}, {3, "C"}}, byId);
    TFieldDefs dtl;
    dtl.Add("SCHEMAID", ftInteger);
    dtl.Add("WEEK", ftInteger);
    dtl.Add("DAY", ftInteger);
    dtl.Add("SECTION", ftInteger);
    dtl.Add("PLU", ftInteger);
    // The rows of schema 1, week 0, day 2 are stored with sections 3, 1, 2, so only a working
    // ORDER BY returns them as 1, 2, 3.
    CreateSqlFixture(folder, "menuschdtl.dbf", dtl,
                 {{1, 0, 2, 3, 100}, {1, 0, 2, 1, 101}, {1, 0, 3, 1, 102}, {1, 1, 2, 1, 103}, {2, 0, 2, 1, 104}, {1, 0, 2, 2, 105}});
    TFieldDefs planner;
    planner.Add("ID", ftInteger);
    planner.Add("SCHEMAID", ftInteger);
    planner.Add("SECTION", ftInteger);
    planner.Add("DAY", ftDate);
    planner.Add("PLU", ftInteger);
    planner.Add("QTY", ftInteger);
    // Two rows share 15 March and one of them has quantity -1, so a filter on the date alone and
    // one on date and quantity give different results.
    CreateSqlFixture(folder, "MenuPlanner.dbf", planner,
                 {{1, 1, 1, QDate(2024, 3, 15), 100, 2}, {2, 1, 2, QDate(2024, 3, 15), 101, -1},
                  {3, 1, 1, QDate(2024, 3, 16), 102, 1}, {4, 2, 1, QDate(2024, 3, 18), 100, 4}});
}

// Walks the whole result from the first row and leaves the cursor at the end. Call First() before
// reading single fields afterwards. A blank value appears as an empty string, so the list cannot
// tell null from empty text.
QStringList SqlColumn(TQuery &query, const QString &field)
{
    QStringList values;
    for (query.First(); !query.Eof(); query.Next())
        values << query.FieldByName(field).AsString();
    return values;
}

// Returns the query open, and the caller owns it. Errors from binding or opening pass through as
// exceptions, and the unique_ptr then frees the query.
std::unique_ptr<TQuery> RunSqlQuery(const QString &folder, const QString &sql, const QVariantMap &params = {})
{
    auto query = std::make_unique<TQuery>();
    query->SetDatabaseName(folder);
    query->SetSQL(sql);
    // Binding comes after SetSQL because the parameters are those named in the statement; a name
    // that the statement lacks makes ParamByName throw.
    for (auto it = params.begin(); it != params.end(); ++it)
        query->ParamByName(it.key()).SetValue(it.value());
    query->Open();
    return query;
}

// For statements without a result set. The query object is gone on return, so a test that needs
// RowsAffected builds its own TQuery.
void ExecSqlQuery(const QString &folder, const QString &sql, const QVariantMap &params = {})
{
    TQuery query;
    query.SetDatabaseName(folder);
    query.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        query.ParamByName(it.key()).SetValue(it.value());
    query.ExecSQL();
}

// Keeps a copy of each write event in the order of arrival, so the events can be checked after the
// statements have finished. It is registered by address and must be removed from WriteObservers
// before it goes out of scope.
struct TSqlWriteRecorder final : TWriteObserver {
    QList<TWriteEvent> Events;
    void RecordWritten(const TWriteEvent &event) override { Events << event; }
};

} // namespace

TEST(SqlDialect, TranslatesTheEngineForms)
{
    struct Case { const char *engine; const char *sqlite; };
    // Each pair is an input and its exact translation, blanks between tokens included, so a change
    // in how tokens are joined fails here too. Table names lose their .DBF ending and get double
    // quotes, and a date literal is read month first: '3/7/2024' becomes '2024-03-07'.
    const Case cases[] = {
        {"select * from \"Product.DBF\" p where p.PLU = 5", "select * from \"Product\" p where p . PLU = 5"},
        {"SELECT Min(ORDERDATE) From 'orders'", "SELECT Min ( ORDERDATE ) From \"orders\""},
        {"select a from t, 'u.dbf' where d >= '3/7/2024'", "select a from \"t\" , \"u\" where d >= '2024-03-07'"},
        {"select SUBSTRING(NAME FROM 2 FOR 3) from t", "select substr(NAME , 2 , 3 ) from \"t\""},
        {"select EXTRACT(YEAR FROM D_DATE) from t", "select CAST(strftime('%Y', D_DATE ) AS INTEGER) from \"t\""},
        {"select TRIM(LEADING '0' FROM CODE), TRIM(NAME) from t", "select ltrim(CODE , '0' ) , trim(NAME ) from \"t\""},
        {"update menuplanner set qty = -1 where menuplanner.\"day\" >= :d", "update \"menuplanner\" set qty = - 1 where menuplanner . \"day\" >= :d"},
        {"select 'It''s' from t;", "select 'It''s' from \"t\""},
        {"delete from \"a\"\"b.DBF\" where x = 1", "delete from \"a\"\"b\" where x = 1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranslateSql(QString::fromUtf8(c.engine)).Text.toStdString(), c.sqlite) << c.engine;

    // Tables lists the names as the statement writes them, in order of appearance and with any
    // file ending kept. A table named only in a subquery counts as well.
    const TSqlStatement s = TranslateSql("select * from menusch m left join menuschvalid mv on mv.id = m.id where x in (select id from \"Other.DBF\")");
    EXPECT_EQ(s.Tables, (QStringList{"menusch", "menuschvalid", "Other.DBF"}));
    // The callback says which fields are logical. For those a comparison with 'True' becomes a
    // comparison with 1; the comparisons with text in the cases above stay text.
    EXPECT_EQ(TranslateSql("select * from t where L_OK = 'True'", [](const QString &f) { return f == "L_OK"; }).Text,
              "select * from \"t\" where L_OK = 1");

    // A second statement after the semicolon, a string without its closing quote and a character
    // that starts no token must each stop the translation with InvalidExpression.
    for (const char *bad : {"select 1; delete from t", "select 'open from t", "select a from t where b = #"}) {
        try {
            TranslateSql(QString::fromUtf8(bad));
            ADD_FAILURE() << bad;
        } catch (const EDBEngineError &error) {
            EXPECT_EQ(error.ErrorCode(), TDbErrorCode::InvalidExpression) << bad;
        }
    }
}

TEST(Query, RunsTheMenuQueriesWithDatesJoinsAndParameters)
{
    QTemporaryDir dir;
    CreateMenuTables(dir.path());

    // A comparison with null is not true in SQL, so without this far end date Spring would drop
    // out of the range condition below.
    ExecSqlQuery(dir.path(), "update menusch set validuntil = '12/31/2199' where validuntil is null");
    // On 15 March 2024 both Winter (1 January to 31 March) and Spring (from 1 March) are valid,
    // and Old ended in 2023. The latest start comes first, hence 2 before 1.
    auto valid = RunSqlQuery(dir.path(),
                          "select ms.*, msv.cncptvalid from menusch ms left join menuschvalid msv on msv.id = ms.id "
                          "where ms.validfrom <= '3/15/2024' and ms.validuntil >= '3/15/2024' "
                          "order by ms.validfrom desc, ms.validuntil asc");
    EXPECT_EQ(SqlColumn(*valid, "ID"), (QStringList{"2", "1"}));
    EXPECT_EQ(SqlColumn(*valid, "CNCPTVALID"), (QStringList{"", "A;B"}));
    // SqlColumn left the cursor behind the last row, so it must go back before fields are read.
    valid->First();
    EXPECT_EQ(valid->FieldByName("VALIDUNTIL").AsDate(), QDate(2199, 12, 31));
    EXPECT_EQ(valid->FieldByName("VALIDUNTIL").DataType(), ftDate);
    EXPECT_TRUE(valid->FieldByName("CNCPTVALID").IsNull());
    EXPECT_EQ(valid->Fields(1).AsString(), "Spring");          // by 0-based position
    EXPECT_EQ(valid->Fields(4).AsInteger(), 7);

    // Planner rows 1 and 2 are on this day; the condition on quantity drops row 2, which leaves
    // PLU 100.
    auto enabled = RunSqlQuery(dir.path(), "select plu, section from menuplanner where menuplanner.\"day\" = '3/15/2024' and qty <> -1");
    EXPECT_EQ(SqlColumn(*enabled, "PLU"), (QStringList{"100"}));
    auto since = RunSqlQuery(dir.path(), "select ID from 'MenuPlanner.dbf' where menuplanner.\"day\" >= '3/16/2024'");
    EXPECT_EQ(SqlColumn(*since, "ID"), (QStringList{"3", "4"}));

    // Four detail rows match, with days 2, 2, 3 and 2, and DISTINCT reduces them to two.
    auto master = RunSqlQuery(dir.path(), "select distinct schemaid, week, menuschdtl.\"day\" from menuschdtl where schemaid = 1 and week = 0 order by menuschdtl.\"day\"");
    EXPECT_EQ(SqlColumn(*master, "DAY"), (QStringList{"2", "3"}));
    auto detail = RunSqlQuery(dir.path(), "select * from menuschdtl where schemaid = :schemaid and week = :week and menuschdtl.\"day\" = :day order by section",
                           {{"schemaid", 1}, {"week", 0}, {"day", 2}});
    EXPECT_EQ(SqlColumn(*detail, "PLU"), (QStringList{"101", "105", "100"}));
    auto without = RunSqlQuery(dir.path(), "select * from menuschdtl where schemaid = 1 and week = 0 and menuschdtl.\"day\" = 2 and plu not in (100,105)");
    EXPECT_EQ(SqlColumn(*without, "PLU"), (QStringList{"101"}));

    auto days = RunSqlQuery(dir.path(), "select validdays from menusch where id = :id", {{"id", 2}});
    EXPECT_EQ(days->FieldByName("VALIDDAYS").AsInteger(), 7);
    // A query that finds nothing still opens without an error; it is empty and at its end from the
    // start.
    auto none = RunSqlQuery(dir.path(), "select validdays from menusch where id = :id", {{"id", 9}});
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_TRUE(none->Eof());

    // Date parameters compare with date fields.
    auto byDate = RunSqlQuery(dir.path(), "select count(*) as n from menuplanner where \"DAY\" between :a and :b",
                           {{"a", QDate(2024, 3, 15)}, {"b", QDate(2024, 3, 16)}});
    EXPECT_EQ(byDate->FieldByName("n").AsInteger(), 3);

    // Removes PLU 101, 102 and 103, the last one from week 1 because the statement does not limit
    // the week. PLU 104 has section 1 too but belongs to schema 2, so it stays.
    ExecSqlQuery(dir.path(), "delete from menuschdtl where schemaid = :s and section = :c", {{"s", 1}, {"c", 1}});
    auto left = RunSqlQuery(dir.path(), "select plu from menuschdtl order by plu");
    EXPECT_EQ(SqlColumn(*left, "PLU"), (QStringList{"100", "104", "105"}));
}

TEST(Query, RightOuterJoinKeepsRowsWithoutAMatch)
{
    QTemporaryDir dir;
    TFieldDefs groups;
    groups.Add("N_GROUP", ftInteger);
    groups.Add("C_DESCRIPT", ftString, 20);
    CreateSqlFixture(dir.path(), "REP_GRP.DBF", groups, {{1, "Reps"}, {2, "Unused"}});
    TFieldDefs cards;
    cards.Add("N_CL_NR", ftInteger);
    cards.Add("N_GROUP", ftInteger);
    // Card 11 points to group 9, which does not exist, and group 2 has no card, so each side of
    // the join has one row without a partner.
    CreateSqlFixture(dir.path(), "Rep_card.dbf", cards, {{10, 1}, {11, 9}});
    // Every card, with its group or none; a group without cards gives no row. The table is named
    // in another letter case than its file.
    auto rows = RunSqlQuery(dir.path(), "select c.N_CL_NR, g.C_DESCRIPT from \"REP_GRP.DBF\" g right outer join "
                                        "\"REP_CARD.DBF\" c on g.N_GROUP = c.N_GROUP order by c.N_CL_NR");
    EXPECT_EQ(SqlColumn(*rows, "N_CL_NR"), (QStringList{"10", "11"}));
    EXPECT_EQ(SqlColumn(*rows, "C_DESCRIPT"), (QStringList{"Reps", ""}));
}

TEST(Query, RunsTheTicketOrderAndKeyQueries)
{
    QTemporaryDir dir;
    TFieldDefs tickets;
    tickets.Add("N_TICKET", ftInteger);
    tickets.Add("N_POS", ftInteger);
    CreateSqlFixture(dir.path(), "Tickets.DBF", tickets, {{7, 1}, {12, 2}, {9, 1}, {3, 2}});
    TFieldDefs orders;
    orders.Add("ID", ftInteger);
    orders.Add("ORDERDATE", ftDate);
    CreateSqlFixture(dir.path(), "orders.dbf", orders, {{1, QDate(2024, 2, 9)}, {2, QDate(2023, 11, 30)}, {3, QVariant()}});
    TFieldDefs funcimg;
    funcimg.Add("N_FUNC", ftInteger);
    funcimg.Add("FCOLOR", ftString, 10);
    CreateSqlFixture(dir.path(), "FUNCIMG.DBF", funcimg, {{5, "#FF0000"}, {6, "#00FF00"}, {5, "#0000FF"}});

    // The table name comes from the program as a quoted name, the values as parameters.
    auto latest = RunSqlQuery(dir.path(), "select max(N_TICKET) as latest from " + SqlQuoteName("Tickets.DBF") + " where N_POS = :pos", {{"pos", 1}});
    EXPECT_EQ(latest->FieldByName("latest").AsInteger(), 9);
    // The blank order date is left out of the minimum. The result must still be a date field,
    // although it is computed and not a plain column of the table.
    auto first = RunSqlQuery(dir.path(), "SELECT Min(ORDERDATE) From 'orders'");
    EXPECT_EQ(first->Fields(0).AsDate(), QDate(2023, 11, 30));
    EXPECT_EQ(first->Fields(0).DataType(), ftDate);

    // Built by hand because the test needs ParamCount, Params by position and RowsAffected. An
    // unnamed ? is reached by its 0-based position.
    TQuery update;
    update.SetDatabaseName(dir.path());
    update.SetSQL("update funcimg set fcolor = '#DELETED' where N_FUNC = ?");
    ASSERT_EQ(update.ParamCount(), 1);
    update.Params(0).SetAsInteger(5);
    update.ExecSQL();
    EXPECT_EQ(update.RowsAffected(), 2);
    // Joins the two rows of function 5 with each other, once in each direction, which gives two
    // rows. The rowid condition stops a row from pairing with itself, so function 6 gives none.
    auto colours = RunSqlQuery(dir.path(), "select f.FCOLOR, g.FCOLOR from funcimg f join funcimg g on g.N_FUNC = f.N_FUNC and g.rowid <> f.rowid");
    EXPECT_EQ(colours->RecordCount(), 2);
    // Both result columns are called FCOLOR; the second gets the suffix _1 so that FieldByName can
    // reach each of them.
    EXPECT_EQ(colours->Fields(1).FieldName(), "FCOLOR_1");
    EXPECT_EQ(colours->FieldByName("FCOLOR_1").AsString(), "#DELETED");
}

TEST(Query, TextFunctionsBlanksAndTheEnginesCaseRules)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("NAME", ftString, 20);
    fields.Add("CODE", ftString, 8);
    fields.Add("D_DATE", ftDate);
    fields.Add("L_ALLERGEN", ftBoolean);
    fields.Add(SqlDecimalField("PRICE", 10, 2));
    // The rows mix real blanks with values that only look like them: price 0 in row 4 is a value,
    // while the code of three spaces in the same row counts as blank.
    CreateSqlFixture(dir.path(), "PRODEXTRAFIELDS.DBF", fields,
                 {{1, "Crème brûlée", "00042", QDate(2023, 5, 2), true, 2.5},
                  {2, "apple", "7", QDate(2024, 1, 9), false, QVariant()},
                  {3, "Apple pie", QVariant(), QVariant(), true, 0.1},
                  {4, QVariant(), "   ", QDate(2024, 12, 31), false, 0}});
    struct Case { const char *sql; QStringList ids; };
    // Each case lists the IDs expected in order. The accented case needs an UPPER that goes beyond
    // ASCII, which SQLite's built-in function does not. The rowid case shows that rowid is the
    // record number in the table.
    const Case cases[] = {
        {"select ID from PRODEXTRAFIELDS where L_ALLERGEN = 'True' order by ID", {"1", "3"}},
        {"select ID from PRODEXTRAFIELDS where NAME like 'Apple%'", {"3"}},            // LIKE keeps case
        {"select ID from PRODEXTRAFIELDS where UPPER(NAME) like 'APPLE%' order by ID", {"2", "3"}},
        {"select ID from PRODEXTRAFIELDS where UPPER(NAME) = 'CRÈME BRÛLÉE'", {"1"}},
        {"select ID from PRODEXTRAFIELDS where NAME = 'apple'", {"2"}},               // no trailing blanks
        {"select ID from PRODEXTRAFIELDS where CODE is null order by ID", {"3", "4"}}, // blank text
        {"select ID from PRODEXTRAFIELDS where PRICE is null", {"2"}},                 // blank number
        {"select ID from PRODEXTRAFIELDS where D_DATE is null", {"3"}},                // blank date
        {"select ID from PRODEXTRAFIELDS where EXTRACT(YEAR FROM D_DATE) = 2024 order by ID", {"2", "4"}},
        {"select ID from PRODEXTRAFIELDS where SUBSTRING(NAME FROM 2 FOR 3) = 'ppl'", {"2", "3"}},
        {"select ID from PRODEXTRAFIELDS where TRIM(LEADING '0' FROM CODE) = '42'", {"1"}},
        {"select ID from PRODEXTRAFIELDS where PRICE = 0.1", {"3"}},
        {"select ID from PRODEXTRAFIELDS where rowid = 2", {"2"}},
    };
    for (const Case &c : cases) {
        // The statement literals hold accented letters, so they are decoded as UTF-8 before use.
        auto q = RunSqlQuery(dir.path(), QString::fromUtf8(c.sql));
        EXPECT_EQ(SqlColumn(*q, "ID"), c.ids) << c.sql;
    }
    auto upper = RunSqlQuery(dir.path(), "select UPPER(NAME) as U, EXTRACT(MONTH FROM D_DATE) as M from PRODEXTRAFIELDS where ID = 1");
    EXPECT_EQ(upper->FieldByName("U").AsString(), QStringLiteral("CRÈME BRÛLÉE"));
    EXPECT_EQ(upper->FieldByName("M").AsInteger(), 5);
}

TEST(Query, MoneyStaysExact)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("N_PLU", ftInteger);
    fields.Add(SqlDecimalField("N_AMOUNT", 16, 4));
    QList<QVariantList> rows;
    // Rows alternate between a tiny and a large amount while the group follows i % 3, so each
    // group mixes both. Adding these as floating point could lose the last decimals.
    for (int i = 0; i < 1000; ++i)
        rows << QVariantList{i % 3, i % 2 ? QVariant(0.1) : QVariant(123456789.0001)};
    CreateSqlFixture(dir.path(), "JOURNAL.DBF", fields, rows);
    auto q = RunSqlQuery(dir.path(), "select N_PLU, SUM(N_AMOUNT) as S, AVG(N_AMOUNT) as A, count(*) as C from JOURNAL group by N_PLU order by N_PLU");
    // Exact sums: row i has 0.1 when odd, 123456789.0001 when even.
    qint64 expected[3] = {0, 0, 0};
    qint64 counts[3] = {0, 0, 0};
    for (int i = 0; i < 1000; ++i) {
        // Raw money values count ten-thousandths: 0.1 is 1000 and 123456789.0001 is 1234567890001.
        // The expected sums use integers only and so carry no rounding.
        expected[i % 3] += i % 2 ? 1000 : 1234567890001LL;
        ++counts[i % 3];
    }
    // The query moves forward together with plu, which works because the result is ordered by
    // N_PLU and has one row for each group.
    for (int plu = 0; plu < 3; ++plu, q->Next()) {
        ASSERT_FALSE(q->Eof());
        EXPECT_EQ(q->FieldByName("N_PLU").AsInteger(), plu);
        EXPECT_EQ(q->FieldByName("S").AsCurrencyRaw(), expected[plu]);
        // Adding half the count before the division rounds a half upwards. Group 0 has 167 large
        // and 167 small amounts, so its mean is 1234567891001 / 2 = 617283945500.5 and the
        // expected raw value is 617283945501.
        EXPECT_EQ(q->FieldByName("A").AsCurrencyRaw(), (expected[plu] + counts[plu] / 2) / counts[plu]);
        EXPECT_EQ(q->Fields(3).AsInteger(), counts[plu]);
    }
    // A money value written through SQL lands exactly.
    TQuery update;
    update.SetDatabaseName(dir.path());
    update.SetSQL("update JOURNAL set N_AMOUNT = :a where rowid = 1");
    update.ParamByName("a").SetAsCurrencyRaw(99999999999LL);  // 9999999.9999
    update.ExecSQL();
    EXPECT_EQ(update.RowsAffected(), 1);
    // Read back through the table itself, so the check does not depend on how a query converts
    // money. Record 1 is the row that rowid = 1 named.
    auto table = DbTest::OpenTable(dir.path(), "JOURNAL.DBF");
    table->SetRecNo(1);
    EXPECT_EQ(table->FieldByName("N_AMOUNT").AsCurrencyRaw(), 99999999999LL);
}

TEST(Query, WritesGoThroughTheTableLayer)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("N_ID", ftInteger);
    fields.Add("N_PARENT", ftInteger);
    fields.Add("USER_ID", ftInteger);
    fields.Add("C_TRUSTS", ftString, 30);
    fields.Add("NOTE", ftMemo);
    CreateSqlFixture(dir.path(), "results4.dbf", fields,
                 {{1, 0, 0, "a", QVariant()}, {2, 1, 3, "b", "memo two"}, {3, 1, 0, "c", QVariant()}, {4, 0, 3, "d", QVariant()}});
    // Taken after the fixture is written and before any statement runs, so later growth of the
    // memo file can only come from the statements.
    const qint64 memoSize = QFileInfo(dir.filePath("results4.dbt")).size();
    ASSERT_GT(memoSize, 0);
    TSqlWriteRecorder recorder;
    // Registered after the fixture is filled, so the appends made there are not recorded and the
    // count of three events holds.
    WriteObservers::Add(&recorder);
    // Records 2 and 3 both have parent 1, but record 3 has user 0, so only record 2 changes.
    ExecSqlQuery(dir.path(), "update results4 set C_TRUSTS = 'changed' where n_parent = :p and user_id <> 0", {{"p", 1}});
    ExecSqlQuery(dir.path(), "insert into results4 (N_ID, N_PARENT, USER_ID, C_TRUSTS) values (5, 0, 7, :t)", {{"t", "new"}});
    // :a stands twice in the statement and is bound once; both places get 4. Record 4 matches on
    // its own ID and has user 3.
    ExecSqlQuery(dir.path(), "delete from results4 where (n_id = :a or n_parent = :a) and user_id = :u", {{"a", 4}, {"u", 3}});
    // Removed before the assertions, since a failing ASSERT returns from the test at once and the
    // list would keep the address of a destroyed recorder.
    WriteObservers::Remove(&recorder);

    // The events must arrive in the order of the statements. Indexing below needs all three, so
    // this is an ASSERT.
    ASSERT_EQ(recorder.Events.size(), 3);
    EXPECT_EQ(recorder.Events[0].Kind, TWriteKind::Modify);
    EXPECT_EQ(recorder.Events[0].RecNo, 2);
    EXPECT_EQ(recorder.Events[0].OldValue("C_TRUSTS").toString().trimmed(), "b");
    EXPECT_EQ(recorder.Events[0].NewValue("C_TRUSTS").toString().trimmed(), "changed");
    EXPECT_EQ(recorder.Events[1].Kind, TWriteKind::Insert);
    EXPECT_EQ(recorder.Events[1].RecNo, 5);
    EXPECT_EQ(recorder.Events[2].Kind, TWriteKind::Delete);
    EXPECT_EQ(recorder.Events[2].RecNo, 4);

    auto table = DbTest::OpenTable(dir.path(), "RESULTS4.DBF");
    // The deleted record 4 is no longer listed, but the records after it keep their numbers: the
    // inserted row is still found at record 5 below.
    EXPECT_EQ(DbTest::Ids(*table, "N_ID"), (QList<int>{1, 2, 3, 5}));
    // A memo the statement does not set is not written again (no new block in the memo file).
    table->SetRecNo(2);
    EXPECT_EQ(table->FieldByName("NOTE").AsString(), "memo two");
    EXPECT_EQ(QFileInfo(dir.filePath("results4.dbt")).size(), memoSize);
    table->SetRecNo(5);
    EXPECT_EQ(table->FieldByName("C_TRUSTS").AsString().trimmed(), "new");
    // The missing blank between the bracket and "and" is deliberate input for the tokenizer.
    // Records 1, 2 and 3 pass the first part, and only record 2 has a user other than 0.
    auto count = RunSqlQuery(dir.path(), "select count(N_ID) as aantal from results4 where (n_parent = 1 or n_id = 1)and user_id <> 0");
    EXPECT_EQ(count->FieldByName("aantal").AsInteger(), 1);

    // A record held by another table object: the statement fails with the lock error.
    auto holder = DbTest::OpenTable(dir.path(), "results4.dbf");
    holder->SetRecNo(1);
    // Edit takes the record lock and must stay in force until the statement has been tried; Cancel
    // further down ends it without writing.
    holder->Edit();
    try {
        ExecSqlQuery(dir.path(), "update results4 set USER_ID = 9 where N_ID = 1");
        ADD_FAILURE() << "no lock error";
    } catch (const EDBEngineError &error) {
        EXPECT_EQ(error.ErrorCode(), TDbErrorCode::RecordLocked);
    }
    holder->Cancel();
}

TEST(Query, ASmuggledSecondStatementHasNoEffect)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "FUNCIMG.DBF", {{1, "one", 1}, {2, "two", 2}});
    // Through a value: it is bound, so it is only a value.
    ExecSqlQuery(dir.path(), "update funcimg set NAME = :c where ID = :id", {{"c", "x'; delete from funcimg; --"}, {"id", 1}});
    auto table = DbTest::OpenTable(dir.path(), "FUNCIMG.DBF");
    EXPECT_EQ(DbTest::Ids(*table), (QList<int>{1, 2}));
    table->SetRecNo(1);
    // The field keeps the first 20 characters of the value, which end in the middle of the table
    // name.
    EXPECT_EQ(table->FieldByName("NAME").AsString().trimmed(), QStringLiteral("x'; delete from func"));   // cut at the width
    // Through the text: refused before anything runs.
    for (const char *sql : {"update funcimg set NAME = 'y' where ID = 2; delete from funcimg",
                            "select * from funcimg; delete from funcimg"}) {
        TQuery query;
        query.SetDatabaseName(dir.path());
        query.SetSQL(QString::fromUtf8(sql));
        EXPECT_THROW(query.ExecSQL(), EDBEngineError) << sql;
    }
    // This table was opened before the refused statements ran, so it is read again; otherwise the
    // check could be looking at older data.
    table->Refresh();
    EXPECT_EQ(DbTest::Ids(*table), (QList<int>{1, 2}));
    // Record 2 is the one the first refused text would have set to 'y', so its old name shows that
    // not even the first half took effect.
    table->SetRecNo(2);
    EXPECT_EQ(table->FieldByName("NAME").AsString().trimmed(), "two");
}

// Only reading and writing the tables a statement names: ATTACH (which would make a file
// anywhere), DETACH, PRAGMA, CREATE, DROP and transactions are refused, with a clear error.
TEST(Query, RefusesWhatTheLocalSqlDoesNotHave)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "T.DBF", {{1, "one", 1}});
    // The path where ATTACH would create its file. The check at the end of the test looks for it,
    // as an error message alone would not prove that nothing was made.
    const QString attached = dir.filePath("made.db");
    // Why is a piece of the expected message. Comparing text and not just the exception type tells
    // the different grounds for refusal apart.
    struct TCase {
        QString Sql;
        const char *Why;
    };
    const TCase cases[] = {
        {QStringLiteral("ATTACH DATABASE '%1' AS other").arg(attached), "ATTACH is not part of the local SQL"},
        {QStringLiteral("DETACH DATABASE temp"), "DETACH is not part of the local SQL"},
        {QStringLiteral("PRAGMA writable_schema = ON"), "PRAGMA is not part of the local SQL"},
        {QStringLiteral("CREATE TABLE x (a)"), "only SELECT, INSERT, UPDATE and DELETE"},
        {QStringLiteral("DROP TABLE t"), "no such table"},      // the engine holds only the named tables
        {QStringLiteral("BEGIN"), "only SELECT, INSERT, UPDATE and DELETE"},
        {QStringLiteral("select * from t, pragma_table_info('t')"), "does not exist"},
    };
    for (const TCase &c : cases) {
        TQuery query;
        query.SetDatabaseName(dir.path());
        query.SetSQL(c.Sql);
        try {
            query.ExecSQL();
            ADD_FAILURE() << qPrintable(c.Sql) << " ran";
        } catch (const EDBEngineError &error) {
            EXPECT_TRUE(error.Message().contains(QString::fromLatin1(c.Why)))
                << qPrintable(c.Sql) << ": " << error.what();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(attached));
    // After all the refused statements the table still has its one record, and a statement may
    // name the same table both outside and inside a subquery.
    EXPECT_EQ(RunSqlQuery(dir.path(), "select count(*) as n from t where ID in (select ID from t)")->FieldByName("n").AsInteger(), 1);
}

// A statement names tables of its own database folder only: "..", absolute paths and links that
// lead out of it are refused before anything is opened, and the table outside stays as it was;
// names that stay inside (sub-folders, links within, an absolute path to the folder) run.
TEST(Query, TableNamesStayInsideTheDatabaseFolder)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("db");
    const QString other = dir.filePath("other");
    // The database folder and the folder outside it are neighbours under one temporary root, so
    // "../other" from db leads to an existing place and a refusal cannot be explained by a missing
    // table.
    ASSERT_TRUE(QDir().mkpath(db + "/sub") && QDir().mkpath(other));
    DbTest::CreateSample(db, "T.DBF", {{1, "one", 1}});
    DbTest::CreateSample(db + "/sub", "S.DBF", {{1, "one", 1}, {2, "two", 2}});
    DbTest::CreateSample(other, "APP.DBF", {{1, "one", 1}, {2, "two", 2}, {3, "three", 3}});
    // The first argument is the target and the second the link. A relative target is resolved from
    // the folder that holds the link, so "../other/APP.DBF" in db means the table in the
    // neighbouring folder.
    ASSERT_TRUE(QFile::link("../other/APP.DBF", db + "/LINK.DBF"));
    ASSERT_TRUE(QFile::link("T.DBF", db + "/SAME.DBF"));
    ASSERT_TRUE(QFile::link("../other", db + "/out"));
    ASSERT_TRUE(QFile::link("sub", db + "/in"));
    // The target does not exist. The name must be refused for where the link leads and not be
    // reported as a missing table.
    ASSERT_TRUE(QFile::link("../other/GONE.DBF", db + "/DANGLING.DBF"));
    // The whole file is kept as bytes, so any write to the outside table shows up afterwards, even
    // one that leaves the record count alone.
    const QByteArray outside = DbTest::ReadFile(other + "/APP.DBF");

    // The ways out are tried one by one: parent steps with either slash, absolute paths, links to
    // a file and to a folder. "sub/../../other" first enters a folder inside, then climbs back to
    // db and above it, so looking only at the start of the name is not enough.
    const QString refused[] = {
        "UPDATE \"../other/APP.DBF\" SET AMOUNT = 9",
        QStringLiteral("UPDATE \"%1\" SET AMOUNT = 9").arg(other + "/APP.DBF"),
        "DELETE FROM \"..\\other\\APP.DBF\"",
        "INSERT INTO \"sub/../../other/APP.DBF\" (ID) VALUES (4)",
        "DELETE FROM \"LINK.DBF\"",
        "DELETE FROM \"out/APP.DBF\"",
        "select count(*) as n from t, \"../other/app\" a where a.ID = t.ID",
        "select count(*) as n from \"../other/GONE.DBF\"",    // outside, though it does not exist
        "select count(*) as n from \"../nowhere/GONE.DBF\"",
        "select count(*) as n from \"DANGLING.DBF\"",
        "select count(*) as n from \"/etc/passwd\"",
    };
    for (const QString &sql : refused) {
        TQuery query;
        query.SetDatabaseName(db);
        query.SetSQL(sql);
        try {
            // Selects go through Open and writes through ExecSQL, so the refusal is checked on
            // both ways into TQuery.
            sql.startsWith("select") ? query.Open() : query.ExecSQL();
            ADD_FAILURE() << qPrintable(sql) << " ran";
        } catch (const EDBEngineError &error) {
            // A table that is not found throws the same exception type, so the message is what
            // proves the refusal, above all for the GONE names.
            EXPECT_TRUE(error.Message().contains("the statement is refused: the table")) << qPrintable(sql) << ": " << error.what();
            EXPECT_TRUE(error.Message().contains("lies outside the database folder")) << error.what();
        }
    }
    EXPECT_EQ(DbTest::ReadFile(other + "/APP.DBF"), outside);

    struct TAllowed { QString Sql; int Count; };
    // T has one record and S has two, so the count also tells which table a name led to. The names
    // vary slashes, letter case, file ending and links that stay inside.
    const TAllowed allowed[] = {
        {"select count(*) as n from \"T.DBF\"", 1},
        {"select count(*) as n from 't'", 1},
        {"select count(*) as n from \"./T.DBF\"", 1},
        {QStringLiteral("select count(*) as n from \"%1\"").arg(db + "/T.DBF"), 1},
        {"select count(*) as n from \"sub/S.DBF\"", 2},
        {"select count(*) as n from \"sub\\S\"", 2},
        {"select count(*) as n from \"sub/../T.DBF\"", 1},
        {"select count(*) as n from \"SAME.DBF\"", 1},
        {"select count(*) as n from \"in/S.DBF\"", 2},
    };
    // The same through a link to the database folder.
    ASSERT_TRUE(QFile::link("db", dir.filePath("dblink")));
    for (const QString &folder : {db, dir.filePath("dblink")})
        for (const TAllowed &c : allowed)
            EXPECT_EQ(RunSqlQuery(folder, c.Sql)->FieldByName("n").AsInteger(), c.Count) << qPrintable(folder + ": " + c.Sql);
    // Inside the folder a missing table is what it was: not found.
    for (const char *sql : {"select * from \"sub/nothere.DBF\"", "select * from \"none/sub/nothere.DBF\""}) {
        try {
            RunSqlQuery(db, sql);
            ADD_FAILURE() << sql << " found a table";
        } catch (const EDBEngineError &error) {
            EXPECT_EQ(error.ErrorCode(), TDbErrorCode::TableNotFound) << error.what();
        }
    }
}

TEST(Query, ReportsMissingTablesAndBadStatements)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "T.DBF", {{1, "one", 1}});
    // Returns the error code of a statement, or IoError when nothing is thrown. None of the checks
    // below expects IoError, so a statement that runs by mistake makes its check fail.
    const auto codeOf = [&](const char *sql) {
        try {
            RunSqlQuery(dir.path(), QString::fromUtf8(sql));
        } catch (const EDBEngineError &error) {
            return error.ErrorCode();
        }
        return TDbErrorCode::IoError;
    };
    EXPECT_EQ(codeOf("select * from nothere"), TDbErrorCode::TableNotFound);
    EXPECT_EQ(codeOf("select nofield from t"), TDbErrorCode::General);
    EXPECT_EQ(codeOf("delete from t"), TDbErrorCode::General);         // Open needs rows
    // A table cut short by another program: the layer's own error, no crash.
    DbTest::CreateSample(dir.path(), "CUT.DBF", {{1, "one", 1}, {2, "two", 2}, {3, "three", 3}});
    QFile cut(dir.filePath("CUT.DBF"));
    // Takes 40 bytes off the end while the header still announces three records. The sum needs all
    // of them, so it must reach the missing part.
    ASSERT_TRUE(cut.resize(cut.size() - 40));
    EXPECT_EQ(codeOf("select sum(AMOUNT) as s from cut"), TDbErrorCode::Damaged);
    // No database folder is set here: the parameters come from the statement text alone, and
    // asking for a name it does not contain throws.
    TQuery query;
    query.SetSQL("select * from t where ID = :id");
    EXPECT_THROW(query.ParamByName("other"), EDBEngineError);
}

namespace {

// Runs GDAL's own SQLite dialect over the .DBF files of a folder; the rows as lists of the
// values it prints, in its column order.
QList<QStringList> GdalSqlRows(const QString &folder, const QString &sql, QString *error)
{
    QProcess process;
    // The arguments are passed as a list without a shell, so the quotes and blanks in the SQL
    // arrive unchanged. -ro opens the folder read-only.
    process.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"),
                                               QStringLiteral("SQLite"), QStringLiteral("-sql"), sql, folder});
    // waitForFinished also returns false when the program could not be started or needs more than
    // 60 seconds.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    QList<QStringList> rows;
    // Matches one printed value: from "  N_PLU (Integer) = 100" the first group takes N_PLU and
    // the second 100. The type in brackets is skipped.
    static const QRegularExpression value(QStringLiteral("^\\s+(\\S+) \\([^)]*\\) = (.*)$"));
    // A line starting with OGRFeature opens a new row, and the value lines after it are added to
    // that row. Values before the first such line are ignored, and "(null)" becomes an empty
    // string to match what AsString gives for a blank.
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("OGRFeature")))
            rows << QStringList();
        else if (const auto m = value.match(line); m.hasMatch() && !rows.isEmpty())
            rows.last() << (m.captured(2) == QStringLiteral("(null)") ? QString() : m.captured(2));
    }
    return rows;
}

} // namespace

TEST(Query, JoinsAndAggregatesAgreeWithGdal)
{
    QTemporaryDir dir;
    TFieldDefs lines;
    lines.Add("N_PLU", ftInteger);
    lines.Add("N_POS", ftInteger);
    lines.Add(SqlDecimalField("N_QTY", 10, 3));
    lines.Add(SqlDecimalField("N_TOTAL", 14, 2));
    QList<QVariantList> rows;
    // The values follow from i alone, so each run compares the same data. PLU runs from 100 to
    // 106, the position from 1 to 3 and the quantity from 0.5 to 3.5.
    for (int i = 0; i < 200; ++i)
        rows << QVariantList{100 + i % 7, 1 + i % 3, 0.5 + (i % 4), 1.1 * (i % 13) + 0.05};
    CreateSqlFixture(dir.path(), "JOURNAL.DBF", lines, rows);
    TFieldDefs products;
    products.Add("PLU", ftInteger);
    products.Add("C_NAME", ftString, 20);
    products.Add("C_GROUP", ftString, 4);
    // PLU 106 is left out on purpose: the inner join must drop its lines, while the left join must
    // keep them with a blank name.
    CreateSqlFixture(dir.path(), "PRODUCT.DBF", products,
                 {{100, "Coffee", "DR"}, {101, "Tea", "DR"}, {102, "Cake", "FO"}, {103, "Soup", "FO"}, {104, "Bread", "FO"}, {105, "Water", "DR"}});

    // Each statement has an ORDER BY, because the two results are compared row by row.
    const char *const statements[] = {
        "SELECT N_PLU, SUM(N_TOTAL) AS S, COUNT(*) AS C, MAX(N_QTY) AS M FROM JOURNAL GROUP BY N_PLU ORDER BY N_PLU",
        "SELECT p.C_GROUP, SUM(j.N_QTY) AS Q, SUM(j.N_TOTAL) AS T FROM JOURNAL j JOIN PRODUCT p ON p.PLU = j.N_PLU "
        "GROUP BY p.C_GROUP ORDER BY p.C_GROUP",
        "SELECT j.N_PLU, p.C_NAME, COUNT(*) AS C FROM JOURNAL j LEFT JOIN PRODUCT p ON p.PLU = j.N_PLU "
        "WHERE j.N_POS = 2 GROUP BY j.N_PLU, p.C_NAME ORDER BY j.N_PLU",
        "SELECT DISTINCT N_POS FROM JOURNAL ORDER BY N_POS DESC",
        "SELECT N_POS, AVG(N_TOTAL) AS A FROM JOURNAL WHERE N_QTY > 1 GROUP BY N_POS HAVING COUNT(*) > 10 ORDER BY N_POS",
    };
    for (const char *sql : statements) {
        QString error;
        const QList<QStringList> expected = GdalSqlRows(dir.path(), QString::fromUtf8(sql), &error);
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        // Catches the case where ogrinfo gave neither rows nor an error text, for example because
        // it could not be started.
        ASSERT_FALSE(expected.isEmpty()) << sql;
        auto q = RunSqlQuery(dir.path(), QString::fromUtf8(sql));
        // The loops below use the row and column numbers as indexes into the expected lists, so a
        // different size must stop the test here.
        ASSERT_EQ(q->RecordCount(), expected.size()) << sql;
        int r = 0;
        for (q->First(); !q->Eof(); q->Next(), ++r) {
            ASSERT_EQ(q->FieldCount(), expected[r].size()) << sql;
            for (int c = 0; c < q->FieldCount(); ++c) {
                const QString &want = expected[r][c];
                // GDAL's values arrive as text. Whatever parses as a number is compared with a
                // small tolerance, as decimals may be printed differently; the rest, including
                // blanks, must match exactly.
                bool number = false;
                const double wantNumber = want.toDouble(&number);
                if (number)
                    EXPECT_NEAR(q->Fields(c).AsFloat(), wantNumber, 1e-6) << sql << " row " << r << " col " << c;
                else
                    EXPECT_EQ(q->Fields(c).AsString(), want) << sql << " row " << r << " col " << c;
            }
        }
    }
}

TEST(BatchMove, CopiesAppendsUpdatesAndDeletes)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "SRC.DBF", {{1, "one", 1.25}, {2, "two", 2.5}, {3, "three", 3.75}});
    TTable source;
    source.SetDatabaseName(dir.path());
    source.SetTableName("SRC.DBF");
    TTable target;
    target.SetDatabaseName(dir.path());
    // DST.DBF does not exist yet; the batCopy move creates it with the fields of the source.
    target.SetTableName("DST.DBF");

    TBatchMove move;
    move.SetSource(&source);
    move.SetDestination(&target);
    move.SetMode(batCopy);
    move.Execute();
    EXPECT_EQ(move.MovedCount(), 3);
    // The move leaves a destination that was closed before closed again, so the table can be
    // opened separately below.
    EXPECT_FALSE(target.Active());
    {
        auto copy = DbTest::OpenTable(dir.path(), "DST.DBF");
        EXPECT_EQ(DbTest::Ids(*copy), (QList<int>{1, 2, 3}));
        EXPECT_EQ(copy->FieldByName("AMOUNT").Size(), 10);
        copy->SetRecNo(3);
        // Raw values have four decimals, so 3.75 reads as 37500.
        EXPECT_EQ(copy->FieldByName("AMOUNT").AsCurrencyRaw(), 37500);
    }

    // Source now holds a changed 2 and a new 4.
    ExecSqlQuery(dir.path(), "update SRC set NAME = 'TWO' where ID = 2");
    ExecSqlQuery(dir.path(), "insert into SRC (ID, NAME, AMOUNT) values (4, 'four', 4)");

    // The update modes find matching records by these index fields, so they must be set before the
    // move runs.
    target.SetIndexFieldNames("ID");
    move.SetMode(batUpdate);
    move.Execute();
    // Source records 1, 2 and 3 have a match and count as changed, although only 2 differs. Record
    // 4 has no match and is passed over in this mode.
    EXPECT_EQ(move.ChangedCount(), 3);
    move.SetMode(batAppendUpdate);
    move.Execute();
    // The same three are updated again, and record 4 is now appended without being counted as
    // changed.
    EXPECT_EQ(move.ChangedCount(), 3);
    {
        auto t = DbTest::OpenTable(dir.path(), "DST.DBF");
        EXPECT_EQ(DbTest::Ids(*t), (QList<int>{1, 2, 3, 4}));
        t->SetRecNo(2);
        EXPECT_EQ(t->FieldByName("NAME").AsString().trimmed(), "TWO");
    }
    move.SetMode(batAppend);
    // A field can be mapped by its name alone or as a pair. AMOUNT is not mapped, so it stays
    // blank in the four appended records, which take the table from 4 to 8.
    move.SetMappings({"ID", "NAME=NAME"});
    move.Execute();
    // The mappings stay on the object between moves, so they are cleared before the next mode is
    // tried.
    move.SetMappings({});
    {
        auto t = DbTest::OpenTable(dir.path(), "DST.DBF");
        EXPECT_EQ(t->RecordCount(), 8);
        t->SetRecNo(8);
        EXPECT_TRUE(t->FieldByName("AMOUNT").IsNull());
    }

    // Delete every destination record that has a source record of the same key.
    ExecSqlQuery(dir.path(), "delete from SRC where ID <> 2");
    move.SetMode(batDelete);
    move.Execute();
    // Key 2 now occurs twice in the destination, at records 2 and 6. The single source record
    // removes one of them, so record 6 stays.
    EXPECT_EQ(move.ChangedCount(), 1);
    {
        auto t = DbTest::OpenTable(dir.path(), "DST.DBF");
        EXPECT_EQ(DbTest::Ids(*t), (QList<int>{1, 3, 4, 1, 2, 3, 4}));  // the first match of each source record
    }

    // Without an index on the destination, matching is refused.
    target.SetIndexFieldNames(QString());
    move.SetMode(batUpdate);
    EXPECT_THROW(move.Execute(), EDBEngineError);
}
