/*
 * Checks how report books are stored, changed, deleted and trusted, below the page: a TBookList
 * works on DBF tables built in a temporary directory. A list is made for one user and loaded from
 * an open cursor before books are looked up in it; adding and changing a book also draw on a key
 * counter table. The outcome is read back from the files by a Python script or by a newly loaded
 * list. Several tests hold a lock or a pending key, or kill the work midway, and expect the old
 * book or the new one, nothing between.
 */
#include "reports/catalogue/ReportBooks.h"

#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "reports/catalogue/ReportRecordTables.h"
#include "reports/framework/ReportStream.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportBooksTests {

// One record for Append. Parent 0 makes it a book or a report group, User 0 a base row; Rep is
// ignored by a table without REP_ID.
struct TRow {
    int ID, Parent, Rep, User;
    QString Name, Trusts = {};
    QByteArray Selects = {};
};

// RESULTS4.DBF with groups 100 "Week", 200 "Month" and 300 "Secret" (each with one report), the
// book tables and a counter table; user 7 may see groups 100 and 200.
class BookTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Path = Dir.path();
        CreateReportRecordsTable(Path);
        Append("RESULTS4.DBF", {{100, 0, 0, 0, "Week"}, {101, 100, 0, 0, "Sales"}, {200, 0, 0, 0, "Month"},
                                {201, 200, 0, 0, "Stock"}, {300, 0, 0, 0, "Secret"}, {301, 300, 0, 0, "Hidden"}});
        CreateReportTrustTable(Path);
        AppendPairs("TRUSTEDUSERS.DBF", "REPORT_ID", {{100, 7}, {200, 7}});
        CreateReportBooksTable(Path);
        CreateReportBookTrustTable(Path);
        CreateKeyGenTable(Path);
        Keys = std::make_unique<TKeyGen>(Path);
        // Answers message boxes with yes at once, as nobody is there to press a button. The hook
        // is global, so TearDown has to take it out again.
        MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &, int) { return MessageBoxes::YesButton; });
    }
    void TearDown() override { MessageBoxes::SetHook({}); }

    void Append(const QString &name, const QList<TRow> &rows)
    {
        auto table = DbTest::OpenTable(Path, name);
        for (const TRow &row : rows) {
            table->Append();
            table->FieldByName("N_ID").SetAsInteger(row.ID);
            table->FieldByName("N_PARENT").SetAsInteger(row.Parent);
            if (TField *rep = table->FindField("REP_ID"))
                rep->SetAsInteger(row.Rep);
            table->FieldByName("USER_ID").SetAsInteger(row.User);
            table->FieldByName("C_NAME").SetAsString(row.Name);
            table->FieldByName("C_TRUSTS").SetAsString(row.Trusts);
            // Left unset when empty: a book without stored periods is a case of its own, for which
            // LoadRange returns false.
            if (!row.Selects.isEmpty())
                table->FieldByName("B_SELECTS").SetAsRawBytes(row.Selects);
            table->Post();
        }
    }
    void AppendPairs(const QString &name, const char *idField, const QList<QPair<int, int>> &pairs)
    {
        auto table = DbTest::OpenTable(Path, name);
        for (const auto &[id, user] : pairs) {
            table->Append();
            table->FieldByName(idField).SetAsInteger(id);
            table->FieldByName("USER_ID").SetAsInteger(user);
            table->Post();
        }
    }
    // Book 40 "Daily" (groups 100 and 200) and book 50 "Secret book" (groups 100, 300 and the gone
    // 999); user 7 may see book 40 and 50, user 8 book 40.
    void CreateBooks()
    {
        // Seven records, two books and five entries; the row counts expected in the tests start
        // from this number.
        Append("REPORTBOOKS.DBF", {{40, 0, 0, 0, "Daily", "1"}, {41, 40, 100, 0, {}}, {42, 40, 200, 0, {}},
                                   {50, 0, 0, 0, "Secret book"}, {51, 50, 100, 0, {}}, {52, 50, 300, 0, {}}, {53, 50, 999, 0, {}}});
        // The order counts: user 8's row for book 40 is record 2, which one test locks by its
        // number.
        AppendPairs("TRUSTEDRBUSERS.DBF", "RBOOK_ID", {{40, 7}, {40, 8}, {50, 7}});
    }
    // Each call gives a separate cursor, and a second one plays the other station that holds a
    // lock. A session is passed where the test needs a lock wait of its own.
    std::unique_ptr<TTable> OpenBooks(TSession *session = nullptr)
    {
        auto table = std::make_unique<TTable>(session);
        table->SetDatabaseName(Path);
        table->SetTableName("REPORTBOOKS.DBF");
        table->Open();
        return table;
    }
    // Opens a key request that stays pending until it is accepted or cancelled, so a test that
    // only looks at the next key ends with CancelKey. Keys requested elsewhere in these tests use
    // the same names and so the same counter row.
    int NewBookKey() { return Keys->GenerateKey("reportbooks.dbf", "SalesDir", BookKeyDef, "N_ID"); }

    // The rows as an independent reader sees them, fields joined by "|".
    QStringList ReadBack(const QString &file, const QString &fields)
    {
        // Reads with dbfread instead of the program's own table code, so that an error made alike
        // in writing and reading would not go unnoticed. JSON carries the rows across, since a
        // field may itself hold commas or bars; default=str covers values JSON has no type for,
        // such as dates.
        static const char *const script = R"(
import json, sys
import dbfread
fields = sys.argv[2].split(',')
print(json.dumps([[r[f] for f in fields] for r in dbfread.DBF(sys.argv[1])], default=str))
)";
        QString error;
        const QByteArray out = DbTest::RunPython(QString::fromLatin1(script), {Path + "/" + file, fields}, &error);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns a list. On failure the list comes back empty.
        EXPECT_FALSE(out.isEmpty()) << error.toStdString();
        QStringList rows;
        for (const QJsonValue row : QJsonDocument::fromJson(out).array()) {
            QStringList values;
            // A null becomes an empty text, which is how a book row's missing REP_ID shows up as
            // "||".
            for (const QJsonValue value : row.toArray())
                values << value.toVariant().toString();
            rows << values.join(u'|');
        }
        return rows;
    }

    static QByteArray Stored(TReportPeriodArray &periods)
    {
        TReportStream stream;
        SavePeriodArray(periods, stream);
        return stream.Bytes();
    }

    // Declared first and so destroyed last: Keys is gone before the directory is removed.
    QTemporaryDir Dir;
    QString Path;
    std::unique_ptr<TKeyGen> Keys;
    int BookKeyDef = 0;
};

TEST_F(BookTables, NewBookWritesItsEntriesAndItsRowAndTakesItsKeys)
{
    auto books = OpenBooks();
    TBookList list({0, "Master"}, Path);
    list.LoadFromDataSet(*books);
    TReportBook book;
    book.Name = "Weekly";
    book.Trust = BookTrustText({1, 2});
    book.Entries = {{100, 100, "Week"}, {200, 200, "Month"}, {300, 300, "Secret"}};
    // The caller fetches the book's key; AddBookToDB accepts it and draws the entries' keys
    // itself.
    const int id = NewBookKey();
    ASSERT_TRUE(list.AddBookToDB(*books, book, id, *Keys));
    EXPECT_FALSE(books->TableLocked());
    EXPECT_EQ(book.ID, id);

    const QStringList rows = ReadBack("REPORTBOOKS.DBF", "N_ID,N_PARENT,REP_ID,USER_ID,C_NAME,C_TRUSTS");
    ASSERT_EQ(rows.size(), 4);
    // The entries, then the book row that makes them a book (a book row has no REP_ID).
    EXPECT_EQ(rows[3], QStringLiteral("%1|0||0|Weekly|3").arg(id));
    QSet<QString> ids{QString::number(id)};
    for (int i = 0; i < 3; ++i) {
        const QStringList f = rows[i].split('|');
        // f[0] is the entry's own key, not known in advance, so it is cut off here and checked for
        // being unique below. For i = 1 the remaining fields are the book's id, 200, 0 and two
        // empty texts.
        EXPECT_EQ(f.mid(1), (QStringList{QString::number(id), QString::number((i + 1) * 100), "0", "", ""})) << rows[i].toStdString();
        ids.insert(f[0]);
    }
    EXPECT_EQ(ids.size(), 4);   // every row its own key

    list.LoadFromDataSet(*books);
    ASSERT_EQ(list.Books().size(), 1U);
    EXPECT_EQ(list.Books()[0]->Entries.size(), 3U);
    // Asks for one more key: had the entries' keys not been accepted, the counter would hand out
    // one of them again.
    EXPECT_FALSE(ids.contains(QString::number(NewBookKey())));    // the keys were accepted
    Keys->CancelKey();
}

TEST_F(BookTables, RefusedWriteLockWritesNothingAndLeavesAGapInTheKeys)
{
    CreateBooks();
    TSession session("BooksLockRefused");
    session.SetLockWaitMs(30);
    auto books = OpenBooks(&session);
    auto other = OpenBooks();
    TBookList list({0, "Master"}, Path);
    list.LoadFromDataSet(*books);
    other->LockTable();

    TReportBook book;
    book.Name = "Refused";
    book.Entries = {{100, 100, "Week"}};
    const int id = NewBookKey();
    EXPECT_FALSE(list.AddBookToDB(*books, book, id, *Keys));
    EXPECT_GT(NewBookKey(), id);    // taken for good before the write: a gap, never a key used twice
    Keys->CancelKey();

    TReportBook &daily = *list.Find(40);
    daily.Name = "Changed";
    EXPECT_FALSE(list.ChangeBookDB(daily, *Keys));
    other->UnlockTable();
    EXPECT_EQ(ReadBack("REPORTBOOKS.DBF", "N_ID,C_NAME").size(), 7);
    EXPECT_EQ(ReadBack("REPORTBOOKS.DBF", "C_NAME").first(), "Daily");
}

TEST_F(BookTables, BookRowHeldElsewhereKeepsItsEntries)
{
    CreateBooks();
    auto books = OpenBooks();
    auto other = OpenBooks();
    TBookList list({0, "Master"}, Path);
    list.LoadFromDataSet(*books);
    ASSERT_TRUE(other->Locate("N_ID", {40}));
    other->Edit();    // another station is writing the book row

    TReportBook &daily = *list.Find(40);
    daily.Name = "Changed";
    // Dropping Month would delete entry 42. The held book row has to be noticed before that, or
    // the book would be left with its old name and half its entries.
    daily.Entries = {{100, 100, "Week"}};
    EXPECT_FALSE(list.ChangeBookDB(daily, *Keys));
    other->Cancel();
    const QStringList rows = ReadBack("REPORTBOOKS.DBF", "N_ID,N_PARENT,C_NAME");
    EXPECT_EQ(rows.size(), 7);
    EXPECT_TRUE(rows.contains("42|40|")) << rows.join(' ').toStdString();
    EXPECT_TRUE(rows.contains("40|0|Daily"));
}

TEST_F(BookTables, EachKillLeavesTheOldBookOrTheNew)
{
    CreateBooks();
    enum TWork { Add, Change, Delete };
    // Takes the directory as a parameter and opens its own table, list and key counter, because
    // the harness decides on which directory each piece of work is done.
    const auto run = [](const QString &root, TWork work) {
        TTable books;
        books.SetDatabaseName(root);
        books.SetTableName("REPORTBOOKS.DBF");
        books.Open();
        // Delete runs as user 0 to remove the base book instead of a user's copy. Add and Change
        // run as user 7; for Add this also writes the maker's copy.
        TBookList list(work == Delete ? TReportUser{0, "Master"} : TReportUser{7, "Anna"}, root);
        list.LoadFromDataSet(books);
        TKeyGen keys(root);
        if (work == Add) {
            TReportBook book;
            book.Name = "Weekly";
            book.Entries = {{100, 100, "Week"}, {200, 200, "Month"}};
            int keyDef = 0;
            const int id = keys.GenerateKey("reportbooks.dbf", "SalesDir", keyDef, "N_ID");
            EXPECT_TRUE(list.AddBookToDB(books, book, id, keys, {7, 8}));
            EXPECT_TRUE(list.TrustList().IsUserTrusted(8, id));
        } else if (work == Change) {
            TReportBook daily = *list.Find(40);
            daily.Name = "Changed";
            daily.Entries = {{100, 100, "Week"}};
            EXPECT_TRUE(list.ChangeBookDB(daily, keys));
        } else {
            EXPECT_EQ(list.DeleteBook(40), std::nullopt);
            EXPECT_EQ(list.Find(40), nullptr);
            EXPECT_FALSE(list.TrustList().IsUserTrusted(8, 40));
        }
    };
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Path, work.path(),
        {{QStringLiteral("added"), [&](const QString &root) { run(root, Add); }},
         {QStringLiteral("changed"), [&](const QString &root) { run(root, Change); }},
         {QStringLiteral("deleted"), [&](const QString &root) { run(root, Delete); }}},
        {QStringLiteral("REPORTBOOKS.DBF"), QStringLiteral("TRUSTEDRBUSERS.DBF")});
    const auto rows = [&](const char *work, const char *table) {
        return finished.value(QString::fromLatin1(work)).value(QString::fromLatin1(table));
    };
    // The new book's entries, the maker's copy of its row and its base row, with its trust rows.
    EXPECT_EQ(rows("added", "REPORTBOOKS.DBF").size(), 7 + 4);
    EXPECT_EQ(rows("added", "TRUSTEDRBUSERS.DBF").size(), 3 + 2);
    // Only entry 42 goes. Anna has no copy of the book, so the base row is rewritten and no record
    // is added.
    EXPECT_EQ(rows("changed", "REPORTBOOKS.DBF").size(), 7 - 1);
    // The book, its entries and its trust rows go together.
    EXPECT_EQ(rows("deleted", "REPORTBOOKS.DBF").size(), 7 - 3);
    EXPECT_EQ(rows("deleted", "TRUSTEDRBUSERS.DBF"), QStringList{"50|7"});
}

TEST_F(BookTables, AHeldTrustRowRefusesTheDeletionWritingNothing)
{
    CreateBooks();
    // Whole files are compared, memo file included, so that a change the rows would not show is
    // noticed too. An unreadable file gives an empty array, which the ASSERT below rules out;
    // otherwise two failed reads would pass as equal.
    const auto bytes = [&](const char *file) {
        QFile f(QDir(Path).filePath(QString::fromLatin1(file)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QStringList files{"REPORTBOOKS.DBF", "REPORTBOOKS.DBT", "TRUSTEDRBUSERS.DBF"};
    QList<QByteArray> before;
    for (const QString &file : files)
        before << bytes(file.toLatin1().constData());
    ASSERT_FALSE(before.contains(QByteArray()));
    auto books = OpenBooks();
    TBookList list({0, "Master"}, Path);
    list.LoadFromDataSet(*books);
    {
        TestSupport::TTillRecordLock till(QDir(Path).filePath("TRUSTEDRBUSERS.DBF"), 2);   // user 8's trust in book 40
        ASSERT_TRUE(till.Held);
        EXPECT_THROW(list.DeleteBook(40), EDBEngineError);
    }
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(bytes(files[i].toLatin1().constData()), before[i]) << files[i].toStdString();
    EXPECT_NE(list.Find(40), nullptr);
    EXPECT_TRUE(list.TrustList().IsUserTrusted(8, 40));

    EXPECT_EQ(list.DeleteBook(40), std::nullopt);    // let go, the book goes with its trust
    EXPECT_EQ(ReadBack("TRUSTEDRBUSERS.DBF", "RBOOK_ID,USER_ID"), (QStringList{"50|7"}));
}

TEST_F(BookTables, AKeyCounterHeldElsewhereLeavesTheBookAsItWas)
{
    CreateBooks();
    auto books = OpenBooks();
    TBookList list({0, "Master"}, Path);
    list.LoadFromDataSet(*books);
    TKeyGen other(Path);
    other.GenerateKey("reportbooks.dbf", "SalesDir", BookKeyDef, "N_ID");   // pending: its counter row is held

    TReportBook &daily = *list.Find(40);
    daily.Name = "Changed";
    daily.Entries = {{100, 100, "Week"}};
    // A change draws on the key counter, so with that held it is refused. The refusal must come
    // before an entry is deleted, which is why 41 and 42 are looked for below.
    EXPECT_FALSE(list.ChangeBookDB(daily, *Keys));
    other.CancelKey();

    const QStringList rows = ReadBack("REPORTBOOKS.DBF", "N_ID,N_PARENT,C_NAME");
    EXPECT_EQ(rows.size(), 7) << rows.join(' ').toStdString();
    EXPECT_TRUE(rows.contains("40|0|Daily"));
    EXPECT_TRUE(rows.contains("41|40|"));
    EXPECT_TRUE(rows.contains("42|40|"));
}

TEST_F(BookTables, BooksAndTheirGroupsFollowTheUsersTrust)
{
    CreateBooks();
    auto books = OpenBooks();
    auto names = [&](const TReportUser &user) {
        TBookList list(user, Path);
        list.LoadFromDataSet(*books);
        QStringList seen;
        for (const auto &book : list.Books())
            seen << QStringLiteral("%1:%2").arg(book->Name).arg(book->Entries.size());
        return seen;
    };
    EXPECT_EQ(names({0, "Master"}), (QStringList{"Daily:2", "Secret book:3"}));
    EXPECT_EQ(names({7, "Anna"}), (QStringList{"Daily:2", "Secret book:3"}));    // entries of hidden groups kept
    EXPECT_EQ(names({8, "Bert"}), (QStringList{"Daily:2"}));
    EXPECT_TRUE(names({9, "Carl"}).isEmpty());    // without a trust row only user 0 sees a book

    // The groups a book may run: the user's visible base groups with their reports.
    auto results = DbTest::OpenTable(Path, "RESULTS4.DBF");
    // A copy of group 100 for user 7, to show that book groups are taken from the base rows even
    // for its owner.
    Append("RESULTS4.DBF", {{100, 0, 0, 7, "Anna's week"}});
    TReportTrustList trust(Path);
    const TReportTree groups = LoadBookReportGroups(*results, 7, trust);
    ASSERT_EQ(groups.size(), 2U);
    EXPECT_EQ(groups[0]->Text, "Week");    // the base row, not the user's copy
    EXPECT_EQ(groups[0]->Children.size(), 1U);
    EXPECT_EQ(groups[1]->ID, 200);
    EXPECT_EQ(LoadBookReportGroups(*results, 0, trust).size(), 3U);
}

TEST_F(BookTables, UsersCopyKeepsItsTitleAndPeriodsOthersKeepTheBase)
{
    CreateBooks();
    auto books = OpenBooks();
    TReportPeriodArray periods;
    ResetPeriodArray(periods);
    periods[0].SetPeriod(rpLastWeek);
    periods[1].SetUsed(true);
    {
        TBookList list({7, "Anna"}, Path);
        list.LoadFromDataSet(*books);
        // Saving periods makes Anna's copy: a second row with N_ID 40 and USER_ID 7, which is
        // renamed next to tell it from the base.
        ASSERT_TRUE(list.Manager()->SaveRange(*list.Find(40), periods));
    }
    auto copy = DbTest::OpenTable(Path, "REPORTBOOKS.DBF");
    ASSERT_TRUE(copy->Locate("N_ID;USER_ID", {40, 7}));
    copy->Edit();
    copy->FieldByName("C_NAME").SetAsString("Anna's daily");
    copy->Post();

    TBookList anna({7, "Anna"}, Path);
    anna.LoadFromDataSet(*books);
    TReportBook &own = *anna.Find(40);
    EXPECT_EQ(own.Name, "Anna's daily");
    // Her copy has no entry rows yet, so the base book's two entries are used.
    ASSERT_EQ(own.Entries.size(), 2U);
    EXPECT_EQ(own.Entries[1].ReportID, 200);
    TReportPeriodArray loaded;
    ResetPeriodArray(loaded);
    EXPECT_TRUE(anna.Manager()->LoadRange(own, loaded));
    EXPECT_EQ(loaded[0].Period(), rpLastWeek);
    EXPECT_TRUE(loaded[1].Used());
    EXPECT_FALSE(loaded[2].Used());
    EXPECT_TRUE(anna.Manager()->CanDeleteBeEnabled(40));

    auto bertBooks = OpenBooks();
    TBookList bert({8, "Bert"}, Path);
    bert.LoadFromDataSet(*bertBooks);
    EXPECT_EQ(bert.Find(40)->Name, "Daily");
    EXPECT_FALSE(bert.Manager()->LoadRange(*bert.Find(40), loaded));    // nothing stored: defaults

    // Anna changes the book's groups: her copy gets its own entries, the base keeps its own.
    own.Entries = {{100, 100, "Week"}};
    ASSERT_TRUE(anna.ChangeBookDB(own, *Keys));
    TBookList again({7, "Anna"}, Path);
    again.LoadFromDataSet(*books);
    ASSERT_EQ(again.Find(40)->Entries.size(), 1U);
    EXPECT_EQ(again.Find(40)->Entries[0].ReportID, 100);
    bert.LoadFromDataSet(*bertBooks);
    EXPECT_EQ(bert.Find(40)->Entries.size(), 2U);

    // Dropping her copy brings the base book back.
    ASSERT_TRUE(again.Manager()->DeleteReport(40).has_value());
    // LoadReport reads the book anew and puts it into the list, so Find gives the very same
    // object.
    TReportBook *base = again.LoadReport(40);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->Name, "Daily");
    EXPECT_EQ(base->Entries.size(), 2U);
    EXPECT_EQ(again.Find(40), base);
}

TEST_F(BookTables, UnreadablePeriodsResetTheArray)
{
    // The length is given in full, 2 control bytes and 7 letters. The hex escape ends before the
    // g, which is no hex digit.
    Append("REPORTBOOKS.DBF", {{40, 0, 0, 0, "Daily", "0", QByteArray("\x01\x02garbage", 9)}});
    auto books = OpenBooks();
    TBookList list({0, "Master"}, Path);
    list.LoadFromDataSet(*books);
    TReportPeriodArray periods;
    ResetPeriodArray(periods);
    // Two settings are moved off their defaults first. Otherwise an array that LoadRange left
    // alone would look as if it had been reset.
    periods[0].SetPeriod(rpLastWeek);
    periods[2].SetUsed(true);
    EXPECT_FALSE(list.Manager()->LoadRange(*list.Find(40), periods));
    TReportPeriodArray defaults;
    ResetPeriodArray(defaults);
    EXPECT_EQ(Stored(periods), Stored(defaults));
}

TEST_F(BookTables, RemovingTrustDropsTheUsersCopyAndRemovingTheBookItsTrust)
{
    CreateBooks();
    Append("REPORTBOOKS.DBF", {{40, 0, 0, 7, "Anna's daily"}, {43, 40, 100, 7, {}}, {40, 0, 0, 8, "Bert's daily"}, {44, 40, 200, 8, {}}});
    {
        TReportBookTrustList trust(Path);
        ASSERT_TRUE(trust.IsUserTrusted(7, 40));
        // Withdrawing the trust takes away user 7's trust row, her copy and entry 43; the copy of
        // user 8 must be left alone.
        trust.SaveToDataSet(40, 7, false);
        EXPECT_FALSE(trust.IsUserTrusted(7, 40));
        EXPECT_TRUE(trust.IsUserTrusted(8, 40));
    }
    EXPECT_EQ(ReadBack("TRUSTEDRBUSERS.DBF", "RBOOK_ID,USER_ID"), (QStringList{"40|8", "50|7"}));
    const QStringList rows = ReadBack("REPORTBOOKS.DBF", "N_ID,USER_ID,C_NAME");
    EXPECT_FALSE(rows.contains("40|7|Anna's daily"));
    EXPECT_FALSE(rows.contains("43|7|"));    // the copy's entries go with it
    EXPECT_TRUE(rows.contains("40|8|Bert's daily"));
    EXPECT_TRUE(rows.contains("44|8|"));

    // A user's own copy going leaves the book's trust; the base book going takes it along.
    auto books = OpenBooks();
    TBookList bert({8, "Bert"}, Path);
    bert.LoadFromDataSet(*books);
    // The return value tells the two cases apart: the base book's name when just a copy was
    // dropped, nullopt when the book itself is gone.
    EXPECT_EQ(bert.DeleteBook(40), std::optional<QString>("Daily"));
    EXPECT_EQ(ReadBack("TRUSTEDRBUSERS.DBF", "RBOOK_ID,USER_ID"), (QStringList{"40|8", "50|7"}));
    TBookList list({0, "Master"}, Path);
    list.LoadFromDataSet(*books);
    EXPECT_EQ(list.DeleteBook(40), std::nullopt);
    EXPECT_EQ(list.Find(40), nullptr);
    EXPECT_EQ(ReadBack("TRUSTEDRBUSERS.DBF", "RBOOK_ID,USER_ID"), (QStringList{"50|7"}));
}

// Group n sets bit (n - 1) % 32 and the bits are ORed: 33 gives 32 % 32 = 0, so 1, and {2, 34}
// both set bit 1 and stay 2, not 4. The text is a signed 32-bit number, so group 32 alone sets the
// sign bit and reads -2147483648. Numbers below 1 set no bit, which makes {0, -4} the same as no
// group.
TEST(BookTrust, PersonnelGroupsAboveThirtyTwoShareTheBitsOfTheFirst)
{
    const struct {
        QList<int> Groups;
        const char *Text;
    } cases[] = {
        {{}, "0"},
        {{1}, "1"},
        {{33}, "1"},
        {{2, 34}, "2"},
        {{1, 3}, "5"},
        {{32}, "-2147483648"},
        {{0, -4}, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BookTrustText(c.Groups), QString::fromLatin1(c.Text)) << c.Text;
}

} // namespace ReportBooksTests
