/*
 * Exercises TTable against real table files in temporary folders, mostly dBASE with some Paradox.
 * The usual path is to create a table through the DbTest helpers, write to it through one TTable,
 * and then check the result through a reopened table, a second handle or the raw bytes on disk.
 * Handles are closed before steps that need the table exclusively, since sharing is itself among
 * the things tested. Refused operations are compared by their engine error code. Two pieces of
 * state outlive a single table, the drive roots in WinPath and the list of write observers, so the
 * tests that change them also put them back.
 */
#include "platform/db/DbError.h"
#include "platform/db/DbfTableFile.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/WriteObserver.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/os/WinPath.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using DbTest::Ids;

namespace {

// Runs the action and hands back the code carried by the EDBEngineError it throws, so one
// EXPECT_EQ can check a refusal. An action that returns normally yields General, and exceptions of
// other types pass through to the test.
template <typename F>
TDbErrorCode ErrorOf(F &&action)
{
    try {
        action();
    } catch (const EDBEngineError &error) {
        return error.ErrorCode();
    }
    return TDbErrorCode::General;
}

} // namespace

// Writes one full record and one of Nulls at dBASE levels 3, 5 and 7, closes the table, and then
// checks both the raw file bytes and the values read through a new handle. The field list grows
// with the level, so the checks further down repeat the same level conditions as the field
// definitions.
TEST(Table, RoundTripsEveryFieldTypeAndBothMemoLayouts)
{
    QTemporaryDir dir;
    // Longer than 512 bytes, so the text cannot fit in one 512-byte memo block, and its accented
    // tail and euro sign also have to survive the code page conversion.
    const QString longMemo = QString(700, u'x') + QStringLiteral(" Crème brûlée, 5 €");
    // The length is passed explicitly because the data begins with a zero byte, at which a plain C
    // string would end. The 0x1A byte is also the end-of-file mark, so a memo read that stopped
    // there would lose the rest.
    const QByteArray blob("\x00\x1A\xFF binary", 10);
    struct Level { int level; unsigned char version; bool dbase4Memo; };
    // Each level is paired with the version byte expected at the start of the file and with
    // whether the memo file uses the dBASE IV block layout.
    for (const Level &l : {Level{3, 0x83, false}, Level{5, 0x8B, true}, Level{7, 0x8C, true}}) {
        const QString name = QStringLiteral("T%1.DBF").arg(l.level);
        TFieldDefs fields;
        fields.Add("NAME", ftString, 30);
        fields.Add("QTY", ftInteger);
        TFieldDef price{"PRICE", ftBCD, 4, 12};
        fields.Add(price);
        fields.Add("RATE", ftFloat);
        fields.Add("OK", ftBoolean);
        fields.Add("DAY", ftDate);
        fields.Add("NOTE", ftMemo);
        if (l.level >= 5)
            fields.Add("PIC", ftBlob);
        // SEQ and STAMP are created at level 7 only. SEQ is not assigned anywhere below, because
        // the table numbers it by itself.
        if (l.level == 7) {
            fields.Add("SEQ", ftAutoInc);
            fields.Add("STAMP", ftDateTime);
        }
        DbTest::CreateTable(dir.path(), name, fields, l.level);
        {
            // The inner scope destroys this handle before the files are read back, so the byte
            // checks and the second open see what was left on disk, not what a live table holds.
            auto table = DbTest::OpenTable(dir.path(), name);
            table->Append();
            table->FieldByName("NAME").SetAsString(QStringLiteral("Crème brûlée"));
            table->FieldByName("QTY").SetAsInteger(-42);
            // The raw currency value counts ten-thousandths: 12345.6789 * 10000 = 123456789.
            // Comparing integers later avoids any rounding.
            table->FieldByName("PRICE").SetAsCurrencyRaw(123456789);   // 12345.6789
            table->FieldByName("RATE").SetAsFloat(0.125);
            table->FieldByName("OK").SetAsBoolean(true);
            table->FieldByName("DAY").SetAsDate(QDate(2024, 2, 29));
            table->FieldByName("NOTE").SetAsString(longMemo);
            if (l.level >= 5)
                table->FieldByName("PIC").SetAsBytes(blob);
            if (l.level == 7)
                table->FieldByName("STAMP").SetAsQDateTime(QDateTime(QDate(2023, 7, 14), QTime(13, 45, 30)));
            table->Post();
            table->Append();   // a record of Nulls
            table->FieldByName("NAME").Clear();
            table->Post();
        }
        const QByteArray bytes = DbTest::ReadFile(dir.filePath(name));
        EXPECT_EQ(quint8(bytes[0]), l.version) << l.level;
        EXPECT_EQ(bytes.back(), '\x1A') << l.level;
        const QByteArray memo = DbTest::ReadFile(dir.filePath(QStringLiteral("T%1.DBT").arg(l.level)));
        // Offset 512 is where the first block after the memo header starts, and dBASE IV blocks
        // open with FF FF 08 00. Comparing the match with the flag checks both directions: levels
        // 5 and 7 must have the mark, and level 3 must not.
        EXPECT_EQ(memo.mid(512, 4) == QByteArray("\xFF\xFF\x08\x00", 4), l.dbase4Memo) << l.level;

        // Opening by the lower-case name also checks that a table is found when the case differs
        // from the file's.
        auto table = DbTest::OpenTable(dir.path(), name.toLower());
        ASSERT_EQ(table->RecordCount(), 2);
        EXPECT_EQ(table->FieldByName("NAME").AsString(), QStringLiteral("Crème brûlée"));
        EXPECT_EQ(table->FieldByName("QTY").AsInteger(), -42);
        EXPECT_EQ(table->FieldByName("PRICE").AsCurrencyRaw(), 123456789);
        EXPECT_DOUBLE_EQ(table->FieldByName("RATE").AsFloat(), 0.125);
        EXPECT_TRUE(table->FieldByName("OK").AsBoolean());
        EXPECT_EQ(table->FieldByName("DAY").AsDate(), QDate(2024, 2, 29));
        // As a number, a date counts days from 30 December 1899. 1 January 2024 is 45292, and 31 +
        // 28 days later gives 45351 for 29 February.
        EXPECT_DOUBLE_EQ(table->FieldByName("DAY").AsDateTime(), 45351.0);
        EXPECT_EQ(table->FieldByName("NOTE").AsString(), longMemo);
        if (l.level >= 5) {
            EXPECT_EQ(table->FieldByName("PIC").AsBytes(), blob);
        }
        if (l.level == 7) {
            EXPECT_EQ(table->FieldByName("SEQ").AsInteger(), 1);
            EXPECT_EQ(table->FieldByName("STAMP").AsQDateTime(), QDateTime(QDate(2023, 7, 14), QTime(13, 45, 30)));
            // The whole part is the day and the fraction is the time of day: 13:45:30 is 49530
            // seconds, and 49530 / 86400 is about 0.573. STAMP therefore reads as about 45121.573.
            EXPECT_DOUBLE_EQ(table->FieldByName("STAMP").AsDateTime(), 45121.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0);
            // At level 7 an integer field is stored with the physical type 'I', not as the 'N'
            // digits that the header test below finds for ID.
            EXPECT_EQ(table->FieldByName("QTY").PhysicalType(), 'I');
        }
        table->Next();
        for (int i = 0; i < table->FieldCount(); ++i) {
            // The autoincrement field goes on counting in the record of Nulls, so it holds 2 there
            // while the other fields must be Null.
            if (table->Fields(i).FieldName() == QLatin1String("SEQ"))
                EXPECT_EQ(table->Fields(i).AsInteger(), 2);
            else
                EXPECT_TRUE(table->Fields(i).IsNull()) << l.level << " " << qPrintable(table->Fields(i).FieldName());
        }
        // A Null reads as the zero of the type asked for: 0, 0.0 or an empty string. Callers that
        // must tell Null from zero have to ask IsNull.
        EXPECT_EQ(table->FieldByName("QTY").AsInteger(), 0);
        EXPECT_EQ(table->FieldByName("DAY").AsDateTime(), 0.0);
        if (l.level == 7) {
            EXPECT_EQ(table->FieldByName("STAMP").AsDateTime(), 0.0);
        }
        EXPECT_EQ(table->FieldByName("NOTE").AsString(), QString());
    }
}

// A reader that builds its own objects reads each record handed over through the table's fields,
// as a normal open reads it, the table standing on it; a Paradox table hands its records over
// while it opens, and its memos read from the memo file then too.
TEST(Table, AVisitorReadsTheRecordThroughTheFields)
{
    QTemporaryDir dir;
    const QString longNote = QString(300, u'n') + QStringLiteral(" fin");
    // The same steps run for a Paradox and a dBASE table, because a visitor must see the same rows
    // whichever format hands them over.
    for (const char *name : {"NOTES.DB", "NOTES.DBF"}) {
        TFieldDefs fields;
        fields.Add("ID", ftInteger);
        fields.Add("NAME", ftString, 20);
        fields.Add("NOTE", ftMemo, 20);
        DbTest::CreateTable(dir.path(), name, fields, 7);
        {
            auto table = DbTest::OpenTable(dir.path(), name);
            const QList<QPair<QString, QString>> rows = {{"one", longNote}, {"two", ""}, {"three", "short"}, {"four", "gone"}};
            for (int i = 0; i < rows.size(); ++i) {
                table->Append();
                table->FieldByName("ID").SetAsInteger(i + 1);
                table->FieldByName("NAME").SetAsString(rows[i].first);
                // Row two never has its NOTE assigned, so the visitor also meets a record without
                // a memo between two that have one.
                if (!rows[i].second.isEmpty())
                    table->FieldByName("NOTE").SetAsString(rows[i].second);
                table->Post();
            }
            // The fourth row is deleted so that both ways of reading have something to leave out.
            // This is why three rows are expected below, not four.
            table->Last();
            table->Delete();
        }
        // Each record as "RecNo: ID NAME NOTE".
        const auto rowOf = [](TTable &table) {
            // The record number is part of the text, so comparing two lists checks the position of
            // each row as well as its values.
            QString row = QString::number(table.RecNo()) + u':';
            for (int i = 0; i < table.FieldCount(); ++i)
                row += u' ' + table.Fields(i).AsString();
            return row;
        };
        QStringList normal;
        auto table = DbTest::OpenTable(dir.path(), name);
        for (table->First(); !table->Eof(); table->Next())
            normal << rowOf(*table);
        // Declared before the reader whose callback appends to it, so the list is destroyed after
        // the reader and the captured reference stays valid.
        QStringList visited;
        TTable reader;
        reader.SetDatabaseName(dir.path());
        reader.SetTableName(name);
        reader.SetReadOnly(true);
        // Must be set before Open, since the records are expected during the open. The callback
        // ignores the file and the raw record it is given and reads through the reader's own
        // fields. That works only if the reader already stands on the record being handed over.
        reader.SetVisitRecords([&](TTableFile &, qint64 number, const char *) {
            EXPECT_EQ(reader.RecNo(), number) << name;
            visited << rowOf(reader);
        });
        reader.Open();
        EXPECT_EQ(visited, normal) << name;
        EXPECT_EQ(normal.size(), 3) << name;
        // NOTE is the last field, so the row text ends with it. The check makes sure that the long
        // memo was really read, and not left out in the same way by both passes.
        EXPECT_TRUE(normal.value(0).endsWith(longNote)) << name;
        // The table is left on its own records afterwards, and reads them again at a refresh.
        visited.clear();
        reader.Refresh();
        EXPECT_EQ(visited, normal) << name;
    }
}

// Checks the dBASE file byte by byte for a table of one record, since other programs read these
// files too. The offsets build on each other: a 32-byte header, three 32-byte field descriptors
// from 32, the terminator at 128 and the first record at 129.
TEST(Table, WritesTheHeaderAndRecordsAsTheTillsExpect)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "SAMPLE.DBF", {{7, "Ann", 12.5}});
    const QByteArray bytes = DbTest::ReadFile(dir.filePath("SAMPLE.DBF"));
    const QDate today = QDate::currentDate();
    // The year is stored in one byte as years since 1900, so 2024 is written as 124.
    EXPECT_EQ(quint8(bytes[1]), today.year() - 1900);
    EXPECT_EQ(quint8(bytes[2]), today.month());
    EXPECT_EQ(quint8(bytes[3]), today.day());
    EXPECT_EQ(Dbf::GetU32(bytes.constData() + 4), 1u);
    // The header length is 32 + 96 + 1 = 129, which is also the offset of the first record.
    EXPECT_EQ(Dbf::GetU16(bytes.constData() + 8), 32 + 3 * 32 + 1);
    // The record length is the deletion flag plus the widths of ID, NAME and AMOUNT: 1 + 11 + 20 +
    // 10 = 42.
    EXPECT_EQ(Dbf::GetU16(bytes.constData() + 10), 1 + 11 + 20 + 10);
    EXPECT_EQ(quint8(bytes[29]), 0x57);   // Windows-1252
    // Field names fill 11 bytes, padded with zeros, and the type letter follows directly. The
    // explicit length keeps the zeros in the comparison.
    EXPECT_EQ(bytes.mid(32, 11), QByteArray("ID\0\0\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(bytes[32 + 11], 'N');
    EXPECT_EQ(bytes[128], '\x0D');
    // The leading blank is the flag of a live record. Numbers are right-aligned in their width,
    // the amount with two decimals, text is padded with blanks on the right, and 0x1A ends the
    // file.
    EXPECT_EQ(bytes.mid(129), QByteArray(" " "          7" "Ann                 " "     12.50" "\x1A"));
}

// A dBASE delete leaves the record in its place, so the numbers of the other records stay valid
// until Pack removes the deleted ones and renumbers the rest.
TEST(Table, PhysicalRecordNumbersSurviveDeletes)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "S.DBF", {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}, {4, "d", 4}, {5, "e", 5}});
    auto table = DbTest::OpenTable(dir.path(), "S");
    table->SetRecNo(2);
    table->Delete();
    EXPECT_EQ(table->RecNo(), 3);   // the next record takes its place
    table->SetRecNo(4);
    table->Delete();
    QList<qint64> numbers;
    for (table->First(); !table->Eof(); table->Next())
        numbers << table->RecNo();
    EXPECT_EQ(numbers, (QList<qint64>{1, 3, 5}));
    // Without a filter or range the count is that of the physical records, the two deleted ones
    // included, although the loop above visited only three.
    EXPECT_EQ(table->RecordCount(), 5);
    // The three refusals have different codes: a deleted record, a number past the end and a
    // number before the first record. Callers can tell a gap from a bad number.
    EXPECT_EQ(ErrorOf([&] { table->SetRecNo(2); }), TDbErrorCode::RecordDeleted);
    EXPECT_EQ(ErrorOf([&] { table->SetRecNo(6); }), TDbErrorCode::EndOfFile);
    EXPECT_EQ(ErrorOf([&] { table->SetRecNo(0); }), TDbErrorCode::BeginningOfFile);
    table->SetRecNo(5);
    EXPECT_EQ(table->FieldByName("NAME").AsString(), QStringLiteral("e"));
    table->Delete();   // the last record: the one before takes its place
    // Record 4 is already deleted, so the step back from 5 goes to 3. Eof is set as well, because
    // nothing follows the deleted record.
    EXPECT_EQ(table->RecNo(), 3);
    EXPECT_TRUE(table->Eof());

    EXPECT_EQ(ErrorOf([&] { table->Pack(); }), TDbErrorCode::NeedExclusive);
    table->Close();
    // Pack moves records, so it is refused on a shared handle. The shared one is closed first, and
    // the table is opened again exclusively.
    table = DbTest::OpenTable(dir.path(), "S", true);
    table->Pack();
    EXPECT_EQ(table->RecordCount(), 2);
    // The IDs are unchanged but the numbers are not: the record with ID 3 moves from number 3 to
    // 2. Record numbers kept from before a Pack no longer hold.
    EXPECT_EQ(Ids(*table), (QList<int>{1, 3}));
    table->Last();
    EXPECT_EQ(table->RecNo(), 2);
}

// Fixes the meaning of Bof and Eof. They report that a move ran into an end, not merely that the
// cursor is on the first or last record, and the cursor stays on a real record meanwhile.
TEST(Table, NavigatesLikeTheEngine)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "N.DBF", {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}});
    auto table = DbTest::OpenTable(dir.path(), "N");
    EXPECT_TRUE(table->Bof());
    EXPECT_FALSE(table->Eof());
    table->Prior();
    EXPECT_TRUE(table->Bof());
    EXPECT_EQ(table->RecNo(), 1);
    // MoveBy returns the steps really taken. From record 1 of 3 only two are possible, so it
    // answers 2, stays on record 3 and sets Eof.
    EXPECT_EQ(table->MoveBy(5), 2);
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->RecNo(), 3);
    // One step back from Eof leads to record 2, not 3, because the cursor was already on the last
    // record.
    EXPECT_EQ(table->MoveBy(-1), -1);
    EXPECT_FALSE(table->Eof());
    // Last sets Eof at once, unlike arriving on the last record by single steps.
    table->Last();
    EXPECT_TRUE(table->Eof());
    EXPECT_FALSE(table->Bof());

    // An edit that was not changed is dropped by navigation; a changed one is posted.
    table->First();
    table->Edit();
    table->Next();
    EXPECT_EQ(table->State(), dsBrowse);
    table->Edit();
    table->FieldByName("NAME").SetAsString("B2");
    // Next posts the changed edit before it moves, so coming back with Prior finds the new name.
    table->Next();
    table->Prior();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), QStringLiteral("B2"));
    EXPECT_EQ(ErrorOf([&] { table->FieldByName("NAME").SetAsString("x"); }), TDbErrorCode::NotInEditMode);
    EXPECT_EQ(ErrorOf([&] { table->FieldByName("NOPE"); }), TDbErrorCode::FieldNotFound);

    table->Close();
    DbTest::CreateSample(dir.path(), "EMPTY.DBF", {});
    table = DbTest::OpenTable(dir.path(), "EMPTY");
    // An empty table is at both ends at once. Its fields still exist and read as Null, so code
    // that looks at a field before testing Eof gets no error.
    EXPECT_TRUE(table->Eof() && table->Bof() && table->IsEmpty());
    EXPECT_TRUE(table->FieldByName("ID").IsNull());
    table->Next();
    EXPECT_TRUE(table->Eof());
}

// Runs Locate through its options. A case with id 0 expects no match, and the others name the
// first matching record in physical order.
TEST(Table, LocatesWithOptions)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "L.DBF",
                         {{1, "Apple", 1.5}, {2, "apricot", 2}, {3, "Banana", 2}, {4, "", 4}, {5, "Apple", 9}});
    auto table = DbTest::OpenTable(dir.path(), "L");
    struct Case { const char *fields; QVariantList values; TLocateOptions options; int id; };
    // With both options "AP" finds Apple in record 1, although apricot matches too, while the
    // case-sensitive "ap" has to go on to record 2. The text "2.00" finds the number 2, so values
    // are compared in the type of the field. The Null value finds record 4.
    const Case cases[] = {
        {"NAME", {"Apple"}, 0, 1},
        {"NAME", {"apple"}, 0, 0},
        {"NAME", {"apple"}, loCaseInsensitive, 1},
        {"NAME", {"Ap"}, loPartialKey, 1},
        {"NAME", {"ap"}, loPartialKey, 2},
        {"NAME", {"AP"}, loPartialKey | loCaseInsensitive, 1},
        {"NAME;AMOUNT", {"Apple", 9}, 0, 5},
        {"AMOUNT", {QString("2.00")}, 0, 2},
        {"AMOUNT", {2}, 0, 2},
        {"NAME", {QVariant()}, 0, 4},
        {"ID", {6}, 0, 0},
    };
    for (const Case &c : cases) {
        // Starting from the last record shows that the search covers the whole table and not just
        // what follows the cursor. It also gives a failed search a known place to stay: ID 5.
        table->Last();
        const bool found = table->Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.id != 0) << c.fields << " " << qPrintable(c.values[0].toString());
        EXPECT_EQ(table->FieldByName("ID").AsInteger(), found ? c.id : 5) << c.fields;
    }
    // With an index on ID built, Locate by ID still finds the first record in physical order.
    table->SetIndexFieldNames("ID");
    table->SetIndexFieldNames("");
    EXPECT_TRUE(table->Locate("ID", {3}));
    EXPECT_EQ(table->RecNo(), 3);
}

// Checks the filter language, then the callback, then logical fields. Each row in the table of
// cases gives the filter text, its options and the IDs that must remain.
TEST(Table, FiltersByTextAndCallback)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "F.DBF",
                         {{1, "Apple", 1.5}, {2, "apricot", 2}, {3, "Banana", 2}, {4, "", 4}, {5, "O'Hara", 9}});
    auto table = DbTest::OpenTable(dir.path(), "F");
    struct Case { const char *filter; TFilterOptions options; QList<int> ids; };
    // A star at the end of a text compares only the part before it, unless foNoPartialCompare
    // makes it an ordinary character, and then nothing matches. Comparison is case-sensitive by
    // default and lower case sorts after upper case, so 'apricot' counts as greater than 'B'.
    const Case cases[] = {
        {"ID=2", 0, {2}},
        {"(ID>1)AND(ID<5)", 0, {2, 3, 4}},
        {"AMOUNT = 2 or ID = 5", 0, {2, 3, 5}},
        {"NOT (AMOUNT = 2)", 0, {1, 4, 5}},
        {"NAME = 'Ap*'", 0, {1}},
        {"NAME = 'ap*'", foCaseInsensitive, {1, 2}},
        {"NAME = 'Ap*'", foNoPartialCompare, {}},
        {"NAME <> 'Ap*'", 0, {2, 3, 4, 5}},
        {"NAME = \"O'Hara\"", 0, {5}},
        {"NAME = NULL", 0, {4}},
        {"NAME <> NULL and AMOUNT >= 2", 0, {2, 3, 5}},
        {"NAME > 'B'", 0, {3, 5, 2}},
    };
    // Filtering is switched on once, before any text is set, so every SetFilter in the loop has to
    // take effect on the open table by itself.
    table->SetFiltered(true);
    for (const Case &c : cases) {
        table->SetFilterOptions(c.options);
        table->SetFilter(QString::fromUtf8(c.filter));
        QList<int> ids = Ids(*table);
        QList<int> expected = c.ids;
        // Both lists are sorted because only the set of rows matters here, not their order.
        std::sort(ids.begin(), ids.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected) << c.filter;
        // With a filter active the count covers the matching rows only, unlike the physical count
        // of an unfiltered table.
        EXPECT_EQ(table->RecordCount(), expected.size()) << c.filter;
    }
    // A syntax error and an unknown field are both refused when the filter is set, not later while
    // records are read.
    EXPECT_EQ(ErrorOf([&] { table->SetFilter("ID = = 2"); }), TDbErrorCode::InvalidExpression);
    EXPECT_EQ(ErrorOf([&] { table->SetFilter("NOSUCH = 2"); }), TDbErrorCode::InvalidExpression);
    EXPECT_EQ(table->Filter(), QStringLiteral("NAME > 'B'"));   // a bad filter leaves the last good one

    table->SetFilter("");
    // The callback is given the table standing on the record in question, so it can use the fields
    // and RecNo together. IDs 1, 3 and 5 are odd and record 5 is excluded, which leaves 1 and 3.
    table->SetOnFilterRecord([](TTable &t) { return t.FieldByName("ID").AsInteger() % 2 == 1 && t.RecNo() != 5; });
    EXPECT_EQ(Ids(*table), (QList<int>{1, 3}));
    table->SetFiltered(false);
    EXPECT_EQ(Ids(*table), (QList<int>{1, 2, 3, 4, 5}));

    // A logical field is a condition of its own.
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("L_DELETED", ftBoolean);
    DbTest::CreateTable(dir.path(), "LEVELS.DBF", fields);
    auto levels = DbTest::OpenTable(dir.path(), "LEVELS");
    for (const QVariant &deleted : {QVariant(true), QVariant(false), QVariant()}) {
        levels->Append();
        // The record being appended is not counted until Post, so RecordCount() + 1 gives the IDs
        // 1, 2 and 3, for true, false and Null in that order.
        levels->FieldByName("ID").SetAsInteger(levels->RecordCount() + 1);
        levels->FieldByName("L_DELETED").SetValue(deleted);
        levels->Post();
    }
    // A Null logical field counts as not true, so record 3 passes "not L_DELETED" together with
    // the false one. The comparison with TRUE in the next filter has to agree.
    levels->SetFilter("not L_DELETED");
    levels->SetFiltered(true);
    EXPECT_EQ(Ids(*levels), (QList<int>{2, 3}));
    levels->SetFilter("NOT(L_DELETED = TRUE)");
    EXPECT_EQ(Ids(*levels), (QList<int>{2, 3}));
    levels->SetFilter("L_DELETED");
    EXPECT_EQ(Ids(*levels), (QList<int>{1}));
}

// Goes from an order built in memory out of field names, through key searches and ranges, to
// indexes stored with the table and kept up to date by writes. Physical order differs from ID
// order, and ID 10 occurs twice, so ties are covered as well.
TEST(Table, IndexesOrderRangeAndFindKeys)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "I.DBF",
                         {{30, "pear", 3}, {10, "Apple", 1}, {20, "banana", 2}, {10, "apple", 4}, {40, "Cherry", 5}});
    auto table = DbTest::OpenTable(dir.path(), "I");
    table->SetIndexFieldNames("ID");
    EXPECT_EQ(Ids(*table), (QList<int>{10, 10, 20, 30, 40}));
    table->First();
    EXPECT_EQ(table->RecNo(), 2);   // equal keys in record order
    ASSERT_TRUE(table->FindKey({20}));
    EXPECT_EQ(table->FieldByName("NAME").AsString(), QStringLiteral("banana"));
    EXPECT_FALSE(table->FindKey({25}));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 20);   // cursor unchanged
    // FindNearest goes to the first key not below the one given: 25 leads to 30. When there is no
    // such key, as for 99, the table is at Eof.
    table->FindNearest({25});
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 30);
    table->FindNearest({99});
    EXPECT_TRUE(table->Eof());
    // Both ends of a range belong to it: from 10 to 20 gives the two records with 10 and the one
    // with 20. Counting and key searches keep to the range until CancelRange.
    table->SetRange({10}, {20});
    EXPECT_EQ(Ids(*table), (QList<int>{10, 10, 20}));
    EXPECT_EQ(table->RecordCount(), 3);
    EXPECT_FALSE(table->FindKey({30}));   // outside the range
    table->Last();
    table->SetRange({10}, {20});           // the same range again keeps the cursor
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 20);
    table->CancelRange();
    EXPECT_EQ(table->RecordCount(), 5);

    // Two fields: partial keys compare on the first.
    table->SetIndexFieldNames("ID;NAME");
    // Records 2 and 4 both have ID 10 and differ only in Apple and apple, so this finds the right
    // one only if the second field is compared case-sensitively.
    ASSERT_TRUE(table->FindKey({10, "apple"}));
    EXPECT_EQ(table->RecNo(), 4);
    table->SetRange({10}, {10});
    EXPECT_EQ(table->RecordCount(), 2);
    table->CancelRange();

    // A stored index: an expression, descending; it follows this program's writes.
    EXPECT_EQ(ErrorOf([&] { table->AddIndex("UNAME", "UPPER(NAME)", ixExpression | ixDescending); }),
              TDbErrorCode::NeedExclusive);
    // Adding a stored index needs the table exclusively, so the shared handle is closed before the
    // block below adds two.
    table->Close();
    {
        TTable exclusive;
        exclusive.SetDatabaseName(dir.path());
        exclusive.SetTableName("I");
        exclusive.AddIndex("UNAME", "UPPER(NAME)", ixExpression | ixDescending);
        exclusive.AddIndex("BYID", "ID", 0);
    }
    table = DbTest::OpenTable(dir.path(), "I");
    EXPECT_EQ(table->IndexNames(), (QStringList{"UNAME", "BYID"}));
    // Index names are matched without regard to case, while IndexNames returns them as they were
    // created, in order of creation.
    table->SetIndexName("uname");
    QStringList names;
    for (table->First(); !table->Eof(); table->Next())
        names << table->FieldByName("NAME").AsString();
    // The keys are upper-case, so case does not affect the order. Apple and apple have equal keys
    // and stay in record order, 2 before 4, even in a descending index.
    EXPECT_EQ(names, (QStringList{"pear", "Cherry", "banana", "Apple", "apple"}));
    // The search value is compared with the result of the index expression, so it has to be given
    // in upper case although the field holds "Cherry".
    ASSERT_TRUE(table->FindKey({"CHERRY"}));
    table->Edit();
    // The key changes from CHERRY to AVOCADO, so the record must move within the current index, to
    // between banana and Apple.
    table->FieldByName("NAME").SetAsString("Avocado");
    table->Post();
    table->Append();
    table->FieldByName("ID").SetAsInteger(50);
    table->FieldByName("NAME").SetAsString("Zucchini");
    table->Post();
    // In descending order Zucchini comes first, so First reaches the appended record only if the
    // append has entered the index. It is then deleted to check that its key leaves the index too.
    table->First();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), QStringLiteral("Zucchini"));
    table->Delete();
    names.clear();
    for (table->First(); !table->Eof(); table->Next())
        names << table->FieldByName("NAME").AsString();
    EXPECT_EQ(names, (QStringList{"pear", "banana", "Avocado", "Apple", "apple"}));
    EXPECT_EQ(ErrorOf([&] { table->SetIndexName("NOPE"); }), TDbErrorCode::IndexNotFound);
}

// Keys that share their first bytes and differ only further on, with ties, in both directions:
// the order is the key order, and records with equal keys stay in record order.
TEST(Table, IndexOrdersKeysThatDifferLate)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "L.DBF", {});
    auto table = DbTest::OpenTable(dir.path(), "L");
    std::vector<std::pair<QString, int>> rows;
    for (int i = 0; i < 300; ++i) {
        // 37 and 101 have no common factor, so the numbers 0 to 100 come in scattered order and
        // repeat every 101 rows: rows 1 and 102 both get "Product number 037". The three padded
        // digits make text order equal to number order.
        const QString name = QStringLiteral("Product number %1").arg((i * 37) % 101, 3, 10, QLatin1Char('0'));
        table->Append();
        table->FieldByName("ID").SetAsInteger(i + 1);
        table->FieldByName("NAME").SetAsString(name);
        table->Post();
        rows.emplace_back(name, i + 1);
    }
    for (const bool descending : {false, true}) {
        std::vector<std::pair<QString, int>> expected = rows;
        // The expected order comes from a stable sort of rows held in record order. For descending
        // the comparison is turned round and not the finished list, because reversing the list
        // would also reverse the records with equal keys.
        std::stable_sort(expected.begin(), expected.end(), [&](const auto &a, const auto &b) {
            return descending ? a.first > b.first : a.first < b.first;
        });
        QList<int> ids;
        for (const auto &row : expected)
            ids << row.second;
        table->Close();
        {
            TTable exclusive;
            exclusive.SetDatabaseName(dir.path());
            exclusive.SetTableName("L");
            exclusive.AddIndex(descending ? "DOWN" : "UP", "NAME", ixExpression | (descending ? ixDescending : 0));
        }
        table = DbTest::OpenTable(dir.path(), "L");
        table->SetIndexName(descending ? "DOWN" : "UP");
        EXPECT_EQ(Ids(*table), ids) << (descending ? "descending" : "ascending");
    }
}

// Text read into a reused buffer equals the text read on its own, record after record.
TEST(Table, ReadStringReusesTheBufferAndMatchesAsString)
{
    for (const char *file : {"R.DBF", "R.DB"}) {
        QTemporaryDir dir;
        // The long name comes first so that the next read has to shorten the buffer. Characters
        // left over from it would show up as a difference.
        DbTest::CreateSample(dir.path(), file, {{1, "a longer name first", 1}, {2, "short", 2}, {3, "", 3}, {4, "\u00e9t\u00e9", 4}});
        auto table = DbTest::OpenTable(dir.path(), "R");
        QString buffer;
        QString id;
        int records = 0;
        for (table->First(); !table->Eof(); table->Next(), ++records) {
            table->FieldByName("NAME").ReadString(buffer);
            EXPECT_EQ(buffer, table->FieldByName("NAME").AsString()) << file;
            table->FieldByName("ID").ReadString(id);
            // The sample IDs run from 1 in physical order, so each ID must equal its record
            // number.
            EXPECT_EQ(id, QString::number(table->RecNo())) << file;
        }
        // Makes sure that the loop really visited the records, since no comparison would fail if
        // it never ran.
        EXPECT_EQ(records, 4) << file;
    }
}

// Two handles on one table: the reader keeps what it has read until Refresh, and then both its
// records and its index on NAME must show the writer's changes.
TEST(Table, RefreshShowsOtherWritersAndNothingBefore)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "R.DBF", {{1, "a", 1}, {2, "b", 2}});
    auto reader = DbTest::OpenTable(dir.path(), "R");
    reader->SetIndexFieldNames("NAME");
    auto writer = DbTest::OpenTable(dir.path(), "R");
    // A newly opened table stands on its first record, so this edits ID 1 without any move.
    writer->Edit();
    writer->FieldByName("NAME").SetAsString("z");
    writer->Post();
    writer->Append();
    writer->FieldByName("ID").SetAsInteger(3);
    writer->FieldByName("NAME").SetAsString("0");
    writer->Post();

    EXPECT_EQ(Ids(*reader), (QList<int>{1, 2}));   // read before: kept until Refresh
    reader->Refresh();
    // The names are now "0" for ID 3, "b" for ID 2 and "z" for ID 1. The order 3, 2, 1 needs the
    // appended key as well as the changed one in the reader's index.
    EXPECT_EQ(Ids(*reader), (QList<int>{3, 2, 1}));
    EXPECT_EQ(reader->RecordCount(), 3);
    ASSERT_TRUE(reader->FindKey({"z"}));
    EXPECT_EQ(reader->RecNo(), 1);
}

// A character the table's code page cannot hold is refused when the value is assigned, before
// Post, in text fields and memos alike. Text that is merely too long is cut instead.
TEST(Table, TextOutsideTheCodePageIsAnError)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("NAME", ftString, 10);
    fields.Add("NOTE", ftMemo);
    DbTest::CreateTable(dir.path(), "CP.DBF", fields);
    auto table = DbTest::OpenTable(dir.path(), "CP");
    table->Append();
    EXPECT_EQ(ErrorOf([&] { table->FieldByName("NAME").SetAsString("Ωmega"); }), TDbErrorCode::InvalidValue);
    EXPECT_EQ(ErrorOf([&] { table->FieldByName("NOTE").SetAsString("日本"); }), TDbErrorCode::InvalidValue);
    table->FieldByName("NAME").SetAsString("Café au lait");   // cut at the width, like the engine
    table->Post();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), QStringLiteral("Café au la"));
    // In the file é is the single byte E9, so the width of 10 counts code page bytes, not UTF-8
    // ones.
    EXPECT_TRUE(DbTest::ReadFile(dir.filePath("CP.DBF")).contains("Caf\xE9 au la"));
}

// A value is checked against its field without a record in edit: what SetValue would refuse.
TEST(Table, CanHoldTellsWhatAFieldTakes)
{
    QTemporaryDir dir;
    for (const int level : {3, 7}) {
        TFieldDefs fields;
        fields.Add("NAME", ftString, 10);
        fields.Add("SMALL", ftSmallint);
        fields.Add("QTY", ftInteger);
        DbTest::CreateTable(dir.path(), "HOLD.DBF", fields, level);
        auto table = DbTest::OpenTable(dir.path(), "HOLD");
        struct Case { const char *field; QVariant value; bool expected; };
        // SMALL holds what fits in six characters, the minus sign included: 999999 and -99999 fit,
        // 1000000 and -100000 do not. For QTY, 3000000000 fits in 11 digits at level 3 but is
        // above 2147483647, the limit of 32 bits at level 7. A text that is too long is accepted
        // because it would be cut; one outside the code page is not.
        const Case cases[] = {
            {"SMALL", 999999, true}, {"SMALL", 1000000, false}, {"SMALL", -99999, true}, {"SMALL", -100000, false},
            {"QTY", qint64(2147483647), true}, {"QTY", qint64(3000000000), level == 3},   // N 11 at level 3, 32 bits at 7
            {"NAME", QStringLiteral("Caf\u00e9 au lait"), true}, {"NAME", QStringLiteral("\u03a9mega"), false},
        };
        for (const Case &c : cases) {
            QString reason;
            EXPECT_EQ(table->FieldByName(c.field).CanHold(c.value, &reason), c.expected) << level << " " << c.field << " " << c.value.toString().toStdString();
            // The reason is filled in exactly when the value is refused. A new string for each
            // case keeps an earlier reason from being mistaken for this one.
            EXPECT_EQ(reason.isEmpty(), c.expected) << reason.toStdString();
        }
        EXPECT_EQ(table->State(), dsBrowse);
        // The table is closed before its file is removed, so that the next level can create its
        // own table under the same name.
        table.reset();
        QFile::remove(dir.filePath("HOLD.DBF"));
    }
}

// Follows a table name to its file by three routes: a named database, a full Windows path and a
// name without extension. The names given differ in case from those on disk throughout.
TEST(Table, FindsTablesByDatabaseNameAndWindowsPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Data"));
    const QString folder = dir.filePath("Data");
    DbTest::CreateSample(folder, "PRODUCT.DBF", {{1, "a", 1}});
    // The drive roots are shared by the whole program, so they are reset here and again at the
    // end. Otherwise a mapping could carry over from one test to another.
    WinPath::ResetRoots();
    WinPath::SetDriveRoot('C', dir.path());

    TDatabase database;
    database.SetDatabaseName("DRAVIK");
    database.SetParam("PATH", "C:\\DATA");
    database.Open();
    TTable table;
    table.SetDatabaseName("dravik");
    table.SetTableName("Product.dbf");
    table.Open();
    // FullPath gives the name as it is spelled on disk, not as it was set, although C:\DATA stands
    // for a folder called Data.
    EXPECT_EQ(table.FullPath(), folder + "/PRODUCT.DBF");
    EXPECT_EQ(table.RecordCount(), 1);
    table.Close();

    TTable byPath;
    byPath.SetTableName("c:\\data\\product");
    byPath.Open();
    EXPECT_EQ(byPath.RecordCount(), 1);

    // A name without extension: the dBASE or Paradox table that exists, else a new dBASE table.
    DbTest::WriteFile(folder + "/CLIENS.DB", QByteArray("x"));
    TTable kinds;
    kinds.SetDatabaseName("DRAVIK");
    kinds.SetTableName("Cliens");
    EXPECT_EQ(kinds.FullPath(), folder + "/CLIENS.DB");
    // Asking for dBASE explicitly passes over the existing Paradox file. As no dBASE file of that
    // name exists, the path is that of a new one, spelled as it was set.
    kinds.SetTableType(ttDBase);
    EXPECT_EQ(kinds.FullPath(), folder + "/Cliens.DBF");
    kinds.SetTableName("product");
    kinds.SetTableType(ttDefault);
    EXPECT_EQ(kinds.FullPath(), folder + "/PRODUCT.DBF");

    TTable missing;
    missing.SetDatabaseName("DRAVIK");
    missing.SetTableName("NOPE.DBF");
    EXPECT_EQ(ErrorOf([&] { missing.Open(); }), TDbErrorCode::TableNotFound);
    // An unknown database name gives the same code as a missing file, so the code alone does not
    // tell the two apart.
    missing.SetDatabaseName("NOALIAS");
    EXPECT_EQ(ErrorOf([&] { missing.Open(); }), TDbErrorCode::TableNotFound);
    TDatabase twice;
    // The same name as the first database in another case. That one is still open, so a second
    // under this name must be refused.
    twice.SetDatabaseName("Dravik");
    twice.SetParam("PATH", folder);
    EXPECT_THROW(twice.Open(), EDBEngineError);
    TDatabase nowhere;
    nowhere.SetDatabaseName("BOOK");
    nowhere.SetParam("PATH", "C:\\NoSuchFolder");
    EXPECT_EQ(ErrorOf([&] { nowhere.Open(); }), TDbErrorCode::TableNotFound);
    WinPath::ResetRoots();
}

// Shared and exclusive handles must keep each other out, in whichever order they come. Along the
// way the structure is copied with its index and the original is emptied.
TEST(Table, ExclusiveAccessEmptyAndCopyStructure)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "E.DBF", {{1, "a", 1}, {2, "b", 2}});
    {
        TTable exclusive;
        exclusive.SetDatabaseName(dir.path());
        exclusive.SetTableName("E");
        exclusive.AddIndex("NAME", "NAME");
    }
    auto shared = DbTest::OpenTable(dir.path(), "E");
    TTable exclusive;
    exclusive.SetDatabaseName(dir.path());
    exclusive.SetTableName("E");
    exclusive.SetExclusive(true);
    EXPECT_EQ(ErrorOf([&] { exclusive.Open(); }), TDbErrorCode::TableBusy);
    // Creating a table over one that is open is refused as well, so the file is not replaced under
    // its reader.
    EXPECT_EQ(ErrorOf([&] { DbTest::CreateSample(dir.path(), "E.DBF", {}); }), TDbErrorCode::TableBusy);

    // Copying the structure only reads the source, so it works while the table is open and shared.
    shared->CreateSameTable(dir.path(), "COPY");
    EXPECT_EQ(ErrorOf([&] { shared->CreateSameTable(dir.path(), "copy.dbf"); }), TDbErrorCode::General);
    shared->Close();
    exclusive.Open();
    EXPECT_EQ(ErrorOf([&] { DbTest::OpenTable(dir.path(), "E"); }), TDbErrorCode::TableBusy);
    exclusive.EmptyTable();
    EXPECT_EQ(exclusive.RecordCount(), 0);
    exclusive.Close();
    // An emptied table keeps its header of 32 + 96 + 1 = 129 bytes, followed only by the
    // end-of-file mark: 130 bytes.
    EXPECT_EQ(DbTest::ReadFile(dir.filePath("E.DBF")).size(), 32 + 3 * 32 + 1 + 1);

    auto copy = DbTest::OpenTable(dir.path(), "COPY");
    EXPECT_EQ(copy->RecordCount(), 0);
    EXPECT_EQ(copy->FieldCount(), 3);
    // The index definition goes along with the structure, while the records do not.
    EXPECT_EQ(copy->IndexNames(), QStringList{"NAME"});
    const QByteArray original = DbTest::ReadFile(dir.filePath("E.DBF"));
    const QByteArray copied = DbTest::ReadFile(dir.filePath("COPY.DBF"));
    // The 97 bytes are three descriptors of 32 bytes and the terminator. The first 32 bytes of the
    // file are left out because they hold the date and the record count, which may differ between
    // the two tables.
    EXPECT_EQ(copied.mid(32, 97), original.mid(32, 97));   // the same field descriptors
}

namespace {

// Keeps a copy of each event, so the events can still be examined after the table that caused them
// has been closed.
struct TRecorder final : TWriteObserver {
    QList<TWriteEvent> Events;
    void RecordWritten(const TWriteEvent &event) override { Events << event; }
};

// Throws from inside the notification. The test registers it beside the recorder to show that a
// failing observer neither breaks the write nor keeps the others from being told.
struct TFailing final : TWriteObserver {
    void RecordWritten(const TWriteEvent &) override { throw EDatabaseError("observer failed"); }
};

} // namespace

// One append, one edit and one delete must give exactly three events, each with the values before,
// after or both, as the kind of write has them.
TEST(Table, ReportsEveryWriteToObservers)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "W.DBF", {{1, "a", 1}});
    TRecorder recorder;
    TFailing failing;
    WriteObservers::Add(&failing);
    WriteObservers::Add(&recorder);
    {
        auto table = DbTest::OpenTable(dir.path(), "w");
        table->Append();
        table->FieldByName("ID").SetAsInteger(2);
        table->Post();
        table->First();
        table->Edit();
        table->FieldByName("NAME").SetAsString("changed");
        table->Post();
        table->Delete();
    }
    // Both observers are local objects, so they have to leave the list before the test ends.
    // Otherwise a later write would call an object that no longer exists.
    WriteObservers::Remove(&recorder);
    WriteObservers::Remove(&failing);
    // An assertion, not an expectation, because the lines below index into the list.
    ASSERT_EQ(recorder.Events.size(), 3);
    const TWriteEvent &insert = recorder.Events[0];
    EXPECT_EQ(insert.Kind, TWriteKind::Insert);
    // The event names the file as it is on disk, although the table was opened as "w".
    EXPECT_EQ(insert.TableFile, dir.filePath("W.DBF"));
    EXPECT_EQ(insert.RecNo, 2);
    EXPECT_TRUE(insert.OldValues.isEmpty());
    // Values in an event are looked up by field name without regard to case. An insert has no old
    // values and a delete no new ones.
    EXPECT_EQ(insert.NewValue("id").toInt(), 2);
    const TWriteEvent &modify = recorder.Events[1];
    EXPECT_EQ(modify.Kind, TWriteKind::Modify);
    EXPECT_EQ(modify.RecNo, 1);
    EXPECT_EQ(modify.OldValue("NAME").toString(), QStringLiteral("a"));
    EXPECT_EQ(modify.NewValue("NAME").toString(), QStringLiteral("changed"));
    const TWriteEvent &remove = recorder.Events[2];
    EXPECT_EQ(remove.Kind, TWriteKind::Delete);
    EXPECT_EQ(remove.RecNo, 1);
    EXPECT_EQ(remove.OldValue("ID").toInt(), 1);
    EXPECT_TRUE(remove.NewValues.isEmpty());
}

namespace {

// Holds the writing thread inside the observer until released.
struct TBlocking final : TWriteObserver {
    // Both start at zero. Entered tells the test that the writing thread has arrived inside the
    // observer, and Release keeps it there until the test lets it go.
    QSemaphore Entered, Release;
    void RecordWritten(const TWriteEvent &) override
    {
        Entered.release();
        Release.acquire();
    }
};

// Takes itself off the list from within its own notification, the one case in which Remove must
// not wait for calls under way, as it would wait for itself for ever.
struct TSelfRemoving final : TWriteObserver {
    int Calls = 0;
    void RecordWritten(const TWriteEvent &) override
    {
        ++Calls;
        WriteObservers::Remove(this);
    }
};

} // namespace

// An observer removed while another thread is inside it is freed only after that call ends; one
// that removes itself while it is called does not wait for itself.
TEST(Table, RemovingAnObserverWaitsForCallsUnderWay)
{
    TBlocking blocking;
    WriteObservers::Add(&blocking);
    // Notify is called directly with an empty event, so the test needs no table.
    std::thread writer([] { WriteObservers::Notify(TWriteEvent{}); });
    // Waits until the writer is inside the observer. If the remover started earlier, it could
    // finish before the call began, and there would be nothing to wait for.
    blocking.Entered.acquire();
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        WriteObservers::Remove(&blocking);
        removed = true;
    });
    // The remover must still be waiting while the call is under way.
    EXPECT_FALSE(QTest::qWaitFor([&] { return removed.load(); }, 200));
    // Must come before the two joins: the writer waits for this release, and the remover waits for
    // the writer.
    blocking.Release.release();
    remover.join();
    writer.join();
    EXPECT_TRUE(removed);

    TSelfRemoving self;
    WriteObservers::Add(&self);
    WriteObservers::Notify(TWriteEvent{});
    // The observer left the list during the first call, so the second must not reach it and the
    // count stays at 1.
    WriteObservers::Notify(TWriteEvent{});
    EXPECT_EQ(self.Calls, 1);
}

namespace {

// The (record number, ID) of every row in the table's current order.
QList<QPair<qint64, int>> OrderOfRows(TTable &table)
{
    QList<QPair<qint64, int>> rows;
    // Walks with the table's own cursor and leaves it at the end, so callers that need a certain
    // record must position the table again.
    for (table.First(); !table.Eof(); table.Next())
        rows.append({table.RecNo(), table.FieldByName("ID").AsInteger()});
    return rows;
}

// Makes `order` current: an index name, or field names after a '#'.
void UseOrder(TTable &table, const QString &order)
{
    if (order.startsWith(u'#'))
        table.SetIndexFieldNames(order.mid(1));
    else
        table.SetIndexName(order);
}

} // namespace

// Every index in memory follows random appends, edits (key changes among them) and deletes exactly
// as a fresh read of the file orders it: a keyed Paradox table renumbers its records at such
// writes and the indexes shift with them; dBASE tags (unique, FOR, descending) follow in place.
TEST(Table, IndexesFollowRandomWritesAsAFreshReadOrdersThem)
{
    struct TCase {
        const char *File;
        int Level;
        std::vector<TIndexDef> Indexes;     // added to the new table
        QStringList Orders;                 // compared after every write
    };
    // In both tables the orders mix stored indexes with ones made from field names after '#'.
    // ONEQTY and BIG do not contain every record: the first keeps one per quantity, the second
    // only quantities above 20. A write can therefore bring a record into them or take it out.
    const std::vector<TCase> cases = {
        {"KEYED.DB", 7,
         {TIndexDef{"NAME", "NAME", {}, {}, 0, {}}, TIndexDef{"BYQTY", "QTY;NAME", {}, {}, 0, {}},
          TIndexDef{"NEWEST", "ID", {}, {}, ixDescending, {}}},
         {"NAME", "BYQTY", "NEWEST", "#QTY", "#NAME;ID", "#ID"}},
        {"TAGGED.DBF", 7,
         {TIndexDef{"NAME", "NAME", {}, {}, 0, {}}, TIndexDef{"ONEQTY", "QTY", {}, {}, ixUnique, {}},
          TIndexDef{"BIG", {}, "NAME", "QTY > 20", ixExpression, {}}, TIndexDef{"DOWN", "ID", {}, {}, ixDescending, {}}},
         {"NAME", "ONEQTY", "BIG", "DOWN", "#QTY"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        QTemporaryDir dir;
        TFieldDefs fields;
        fields.Add("ID", ftInteger);
        fields.Add("NAME", ftString, 8);
        fields.Add("QTY", ftSmallint);
        TIndexDefs keys;
        // Only the Paradox table gets a primary key, on ID. It keeps its records in key order, so
        // an append or a changed ID can shift the numbers of the records after it.
        if (QString::fromLatin1(c.File).endsWith(".DB"))
            keys.Add("", "ID", ixPrimary);
        DbTest::CreateTable(dir.path(), c.File, fields, c.Level, keys);
        {
            auto exclusive = DbTest::OpenTable(dir.path(), c.File, true);
            for (const TIndexDef &def : c.Indexes)
                exclusive->AddIndex(def);
        }
        auto table = DbTest::OpenTable(dir.path(), c.File);
        for (const QString &order : c.Orders)
            UseOrder(*table, order);     // each index built before the first write, then kept
        // The fixed seed makes each run do the same writes, so a failure at some step can be
        // repeated.
        QRandomGenerator random(17);
        QSet<int> ids;
        const auto freeId = [&] {
            // Draws from 0 to 999 until the number is not in use, because the keyed table needs
            // unique IDs. The search ends, as 200 steps can use up at most 200 of the 1000.
            int id;
            do
                id = int(random.bounded(1000));
            while (ids.contains(id));
            return id;
        };
        for (int step = 0; step < 200; ++step) {
            // A random order is made current before each write, so writes also happen while the
            // index being changed is the one navigated by.
            UseOrder(*table, c.Orders[int(random.bounded(int(c.Orders.size())))]);
            const int rows = int(OrderOfRows(*table).size());
            // With fewer than 20 rows in view it always appends, which fills the table and keeps
            // the draw of a row below from having nothing to choose from. After that 0 to 3
            // append, 4 to 6 delete and 7 to 9 edit.
            const int kind = rows < 20 ? 0 : int(random.bounded(10));
            QString what;
            if (kind < 4) {
                const int id = freeId();
                table->Append();
                table->FieldByName("ID").SetAsInteger(id);
                // Only twelve different names, and quantities from 0 to 39, so equal keys are
                // frequent and the order among them is tested too.
                table->FieldByName("NAME").SetAsString(QStringLiteral("n%1").arg(random.bounded(12)));
                table->FieldByName("QTY").SetAsInteger(int(random.bounded(40)));
                table->Post();
                ids.insert(id);
                what = QStringLiteral("append %1").arg(id);
            } else {
                table->First();
                // The offset is at most rows - 1, counted from the first row, so the cursor lands
                // on a row of the current order and does not run past the end.
                table->MoveBy(int(random.bounded(rows)));
                const int id = table->FieldByName("ID").AsInteger();
                if (kind < 7) {
                    table->Delete();
                    ids.remove(id);
                    what = QStringLiteral("delete %1").arg(id);
                } else {
                    table->Edit();
                    if (random.bounded(2)) {
                        // The old ID is still in the set when the new one is drawn, so the key
                        // really changes.
                        const int moved = freeId();
                        table->FieldByName("ID").SetAsInteger(moved);
                        ids.remove(id);
                        ids.insert(moved);
                    }
                    if (random.bounded(2))
                        table->FieldByName("NAME").SetAsString(QStringLiteral("e%1").arg(random.bounded(12)));
                    table->FieldByName("QTY").SetAsInteger(int(random.bounded(40)));
                    table->Post();
                    what = QStringLiteral("edit %1 to %2").arg(id).arg(table->FieldByName("ID").AsInteger());
                }
            }
            // Opened anew after every write, this handle holds nothing from earlier steps. Its
            // order comes from the files alone and serves as the reference for the long-lived
            // table.
            auto fresh = DbTest::OpenTable(dir.path(), c.File);
            for (const QString &order : c.Orders) {
                UseOrder(*table, order);
                UseOrder(*fresh, order);
                // Compares record numbers as well as IDs, so a missed renumbering shows even where
                // the order is right. The first difference ends the test, since later steps would
                // only build on it.
                ASSERT_EQ(OrderOfRows(*table), OrderOfRows(*fresh)) << "step " << step << ", " << what.toStdString() << ", order " << order.toStdString();
            }
        }
    }
}
