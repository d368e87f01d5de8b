/*
 * Exercises dBASE production indexes, the MDX files that hold a table's tags, from the raw bytes
 * up to whole-table operations. Two starting points feed the tests: a small PRODUCT table whose
 * index is assembled byte by byte from hand-written keys, and tables whose index the library
 * writes itself. The hand-built one gives a reference that does not depend on the library's own
 * writer. Tests then order, search, write, damage or share these files, and many of them end by
 * asking CheckIndexFiles to compare index and table, an empty list meaning agreement. Random tests
 * use fixed seeds, so a failing round can be run again with the same data.
 */
#include "platform/db/BatchMove.h"
#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/DbfFormat.h"
#include "platform/db/MdxFile.h"
#include "platform/db/MdxTags.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/KillHarness.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <random>
#include <set>
#include <gtest/gtest.h>

namespace {

// One tag to be written by BuildMdx. The tag list fills it by position, so the member order
// matters and trailing members may be left to their defaults. Nothing sorts Entries: for a
// descending tag they must already stand from high to low, and for a unique or conditional tag the
// records it leaves out must be left out by hand. Each key needs at least KeyLength bytes, because
// that many are copied from it.
struct TTagFixture {
    const char *Name;
    const char *Expression;
    char KeyType;
    int KeyLength;
    bool Descending = false;
    bool Unique = false;
    const char *For = "";
    std::vector<std::pair<quint32, QByteArray>> Entries = {};   // (record, key) in index order
};

// Key forms written out by hand: text padded with blanks, a number as its twelve stored bytes, a
// date as the little-endian double of its Julian day number (0 when blank).
QByteArray Text(const char *text, int width)
{
    // leftJustified pads but does not cut, so a text longer than the width keeps its full length.
    return QByteArray(text).leftJustified(width, ' ');
}

QByteArray Hex(const char *hex)
{
    // Two hex digits make one byte, so the 24-digit strings used for number keys give the twelve
    // bytes of such a key.
    return QByteArray::fromHex(hex);
}

QByteArray Day(const QDate &date)
{
    // A blank date becomes 0.0, whose eight bytes are all zero. It therefore sorts before the real
    // days of the fixture, which is why record 5 leads the DAYS entries.
    const double value = date.isValid() ? double(date.toJulianDay()) : 0.0;
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// A production index as dBASE lays it out: a 2048-byte file header with the tag table at 544,
// then per tag a two-page tag header and its B-tree, a single leaf holding the tag's entries.
QByteArray BuildMdx(const QString &tableName, const QList<TTagFixture> &tags)
{
    // Two pages of tag header and two pages of leaf. With 512-byte pages the file header takes
    // pages 0 to 3, so tag 0 starts at page 4 (byte 2048), tag 1 at page 8 (byte 4096), and so on.
    // The buffer is zero-filled, so fields that are not set below read as zero and texts end in
    // zero bytes.
    const int pagesPerTag = 4;
    QByteArray file(2048 + tags.size() * pagesPerTag * Mdx::PageSize, '\0');
    char *p = file.data();
    p[0] = 2;
    p[1] = char(124);
    p[2] = 1;
    p[3] = 15;
    const QByteArray name = tableName.toLatin1();
    // At most 16 bytes of the name are copied, which keeps it clear of the fields that start at
    // offset 20.
    std::memcpy(p + 4, name.constData(), size_t(qMin<qsizetype>(name.size(), 16)));
    Dbf::PutU16(p + 20, 2);
    Dbf::PutU16(p + 22, 1024);
    p[24] = 1;
    p[25] = 0x30;
    p[26] = 0x20;
    Dbf::PutU16(p + 28, quint16(tags.size()));
    p[31] = 0x1B;
    Dbf::PutU32(p + 32, quint32(file.size() / Mdx::PageSize));
    for (int i = 0; i < tags.size(); ++i) {
        const TTagFixture &tag = tags[i];
        const quint32 page = quint32(4 + i * pagesPerTag);
        char *entry = p + Mdx::TagTableOffset + i * Mdx::TagEntrySize;
        Dbf::PutU32(entry, page);
        // The name has to fit in bytes 4 to 14 of its entry, since byte 15 is set right after it.
        // The longest name in the fixture has seven characters.
        std::memcpy(entry + 4, tag.Name, std::strlen(tag.Name));
        entry[15] = 0x10;
        entry[19] = 0x02;
        entry[20] = tag.KeyType;
        char *header = p + page * Mdx::PageSize;
        // The root of the tree is the page right behind the two header pages, and it is the leaf
        // filled in below. For tag 0 that is page 6, byte 3072.
        Dbf::PutU32(header, page + 2);
        Dbf::PutU32(header + 4, 2);
        header[8] = char(0x10 | (tag.Descending ? Mdx::KeyFormatDescending : 0) | (tag.Unique ? Mdx::KeyFormatUnique : 0));
        header[9] = tag.KeyType;
        Dbf::PutU16(header + 12, quint16(tag.KeyLength));
        // An item is a four-byte record number plus the key, rounded up to a multiple of four. A
        // 6-byte key gives (6 + 7) / 4 * 4 = 12 bytes and a 19-byte key gives 24. The next field
        // then holds how many such items fit in a 1024-byte node after 12 bytes are set aside: 84
        // and 42.
        const int itemLength = (tag.KeyLength + 4 + 3) / 4 * 4;
        Dbf::PutU16(header + 14, quint16((1024 - 12) / itemLength));
        Dbf::PutU16(header + 18, quint16(itemLength));
        header[23] = tag.Unique ? 1 : 0;
        std::memcpy(header + Mdx::KeyExpressionOffset, tag.Expression, std::strlen(tag.Expression));
        if (*tag.For) {
            header[Mdx::HasForOffset] = 1;
            std::memcpy(header + Mdx::ForExpressionOffset, tag.For, std::strlen(tag.For));
        }
        // The leaf begins with its item count, and the items follow from byte 8. One leaf is
        // enough here, as the largest tag has five entries and the widest item still fits 42
        // times.
        char *leaf = header + 2 * Mdx::PageSize;
        Dbf::PutU32(leaf, quint32(tag.Entries.size()));
        for (size_t e = 0; e < tag.Entries.size(); ++e) {
            char *item = leaf + 8 + e * size_t(itemLength);
            Dbf::PutU32(item, tag.Entries[e].first);
            std::memcpy(item + 4, tag.Entries[e].second.constData(), size_t(tag.KeyLength));
        }
    }
    return file;
}

// The fixture table: groups, names, product numbers and dates, with its production index.
QString MakeTableWithMdx(const QTemporaryDir &dir)
{
    // Records are appended in the order of the rows, so cola is record 1 and Zest is record 5. The
    // index entries further down refer to these numbers, so adding, removing or moving a row means
    // rewriting them by hand.
    TFieldDefs fields;
    fields.Add("C_GR", ftString, 6);
    fields.Add("C_NAME", ftString, 12);
    fields.Add("N_PLU", ftInteger);
    fields.Add("D_DATE", ftDate);
    DbTest::CreateTable(dir.path(), "PRODUCT.DBF", fields);
    struct Row { const char *group; const char *name; int plu; QDate date; };
    const Row rows[] = {
        {"02", "cola", 120, QDate(2024, 3, 1)},
        {"01", "Bread", 50, QDate(2024, 1, 5)},
        {"02", "apple juice", 200, QDate(2023, 12, 31)},
        {"01", "butter", 120, QDate(2024, 1, 1)},
        {"03", "Zest", 80, QDate()},
    };
    auto table = DbTest::OpenTable(dir.path(), "PRODUCT");
    for (const Row &row : rows) {
        table->Append();
        table->FieldByName("C_GR").SetAsString(row.group);
        table->FieldByName("C_NAME").SetAsString(row.name);
        table->FieldByName("N_PLU").SetAsInteger(row.plu);
        table->FieldByName("D_DATE").SetValue(row.date.isValid() ? QVariant(row.date) : QVariant());
        table->Post();
    }
    // The table is closed before its files are written directly, so that the raw edit of the
    // header below works on a finished file.
    table->Close();
    QList<TTagFixture> tags = {
        {"C_GR", "C_GR", 'C', 6},
        {"NAMEUP", "UPPER(C_NAME)", 'C', 12},
        {"PLUDATE", "STR(N_PLU,11)+DTOS(D_DATE)", 'C', 19},
        {"PLUDESC", "N_PLU", 'N', 12, true},
        {"BIGPLU", "C_NAME", 'C', 12, false, false, "N_PLU >= 120 .AND. .NOT. DELETED()"},
        {"GROUPS", "C_GR", 'C', 6, false, true},
        {"DAYS", "D_DATE", 'D', 8},
    };
    // Equal keys stand in record-number order: group 01 holds records 2 and 4, group 02 holds
    // records 1 and 3.
    tags[0].Entries = {{2, Text("01", 6)}, {4, Text("01", 6)}, {1, Text("02", 6)}, {3, Text("02", 6)}, {5, Text("03", 6)}};
    tags[1].Entries = {{3, Text("APPLE JUICE", 12)}, {2, Text("BREAD", 12)}, {4, Text("BUTTER", 12)},
                       {1, Text("COLA", 12)}, {5, Text("ZEST", 12)}};
    // STR gives eleven right-aligned characters and DTOS eight more, 19 in total. 50 with 5
    // January 2024 becomes nine blanks, "50" and "20240105". Record 5 has no date, so its last
    // eight characters are blanks.
    tags[2].Entries = {{2, Text("         5020240105", 19)}, {5, Text("         80", 19)}, {4, Text("        12020240101", 19)},
                       {1, Text("        12020240301", 19)}, {3, Text("        20020231231", 19)}};
    // 200, 120, 120, 80, 50: exponent byte 0x34 + digits before the point, then the digit count
    // times four plus 1, then the digits.
    tags[3].Entries = {{3, Hex("370d20000000000000000000")}, {1, Hex("370d12000000000000000000")},
                       {4, Hex("370d12000000000000000000")}, {5, Hex("360980000000000000000000")},
                       {2, Hex("360950000000000000000000")}};
    // The condition keeps records 1, 3 and 4, whose numbers are 120, 200 and 120. This tag indexes
    // the name as typed, without UPPER, so its keys stay in lower case.
    tags[4].Entries = {{3, Text("apple juice", 12)}, {4, Text("butter", 12)}, {1, Text("cola", 12)}};
    // A unique tag holds one entry per key, the first record that has it: record 2 for group 01
    // and record 1 for group 02. Records 4 and 3 repeat those groups and do not appear.
    tags[5].Entries = {{2, Text("01", 6)}, {1, Text("02", 6)}, {5, Text("03", 6)}};
    tags[6].Entries = {{5, Day(QDate())}, {3, Day(QDate(2023, 12, 31))}, {4, Day(QDate(2024, 1, 1))},
                       {2, Day(QDate(2024, 1, 5))}, {1, Day(QDate(2024, 3, 1))}};
    DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), BuildMdx("PRODUCT", tags));
    // The table names its production index in the header.
    QByteArray dbf = DbTest::ReadFile(dir.filePath("PRODUCT.DBF"));
    // This byte has to be set after the table was created and filled through the library, which
    // knew of no index at that point. Later opens find the hand-made index through it.
    dbf[28] = 1;
    DbTest::WriteFile(dir.filePath("PRODUCT.DBF"), dbf);
    return dir.filePath("PRODUCT.DBF");
}

// Reads one field from first to last in the current order and within the current range, so the
// result shows what the active tag delivers. It leaves the cursor at the end of the table, and
// callers that need a position must set it again.
QStringList Column(TTable &table, const char *field)
{
    QStringList values;
    for (table.First(); !table.Eof(); table.Next())
        values << table.FieldByName(field).AsString();
    return values;
}

} // namespace

// Checks the definitions as read straight from the file, then the names as an open table reports
// them. Tags must come back in the order of the tag table, since the positions used here are those
// of the fixture's list. The assertion on the size stops the test before a shorter list is
// indexed.
TEST(Mdx, ReadsTagDefinitions)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    const QList<Mdx::TTag> tags = Mdx::ReadTags(dir.filePath("PRODUCT.MDX"));
    ASSERT_EQ(tags.size(), 7);
    EXPECT_EQ(tags[1].Name, QStringLiteral("NAMEUP"));
    EXPECT_EQ(tags[1].Expression, QStringLiteral("UPPER(C_NAME)"));
    EXPECT_TRUE(tags[3].Descending);
    EXPECT_EQ(tags[3].KeyType, 'N');
    EXPECT_EQ(tags[4].ForExpression, QStringLiteral("N_PLU >= 120 .AND. .NOT. DELETED()"));
    EXPECT_TRUE(tags[5].Unique);

    // The name is given in lower case although the files are in upper case; the table and its
    // index must be found all the same.
    auto table = DbTest::OpenTable(dir.path(), "product");
    EXPECT_EQ(table->IndexNames(), (QStringList{"C_GR", "NAMEUP", "PLUDATE", "PLUDESC", "BIGPLU", "GROUPS", "DAYS"}));
}

// Walks through the seven tags one after another on the same open table. The expected lists follow
// from the five fixture rows, so each can be checked by hand against MakeTableWithMdx.
TEST(Mdx, OrdersRangesAndFindsKeysOverTags)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    auto table = DbTest::OpenTable(dir.path(), "PRODUCT");

    table->SetIndexName("NAMEUP");
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"apple juice", "Bread", "butter", "cola", "Zest"}));
    // The key in this tag is the upper-cased name, so the value searched for has to go through the
    // same expression: "butter" is to find the key "BUTTER" of record 4.
    ASSERT_TRUE(table->FindKey({"butter"}));
    EXPECT_EQ(table->RecNo(), 4);
    table->SetRange({"B"}, {"C"});
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"Bread", "butter"}));   // "C" and blanks ends before "COLA"
    table->SetRange({"BREAD"}, {"COLA"});
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"Bread", "butter", "cola"}));

    table->SetIndexName("C_GR");
    table->SetRange({"01"}, {"01"});
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"Bread", "butter"}));
    table->CancelRange();

    // A key of two parts: one value per part, or the leading text of the whole key.
    table->SetIndexName("PLUDATE");
    EXPECT_EQ(Column(*table, "N_PLU"), (QStringList{"50", "80", "120", "120", "200"}));
    ASSERT_TRUE(table->FindKey({120, QDate(2024, 3, 1)}));
    EXPECT_EQ(table->FieldByName("C_NAME").AsString(), QStringLiteral("cola"));
    // With a value for the first part alone, the range takes in the keys that begin with that
    // number, whatever their date. Butter comes before cola because 1 January precedes 1 March.
    table->SetRange({120}, {120});
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"butter", "cola"}));
    table->CancelRange();
    // Eight blanks and "120" are exactly the eleven characters that STR yields, so this is a
    // prefix of two keys. The search stops at the first of them, butter.
    ASSERT_TRUE(table->FindKey({QStringLiteral("        120")}));
    EXPECT_EQ(table->FieldByName("C_NAME").AsString(), QStringLiteral("butter"));

    table->SetIndexName("PLUDESC");
    EXPECT_EQ(Column(*table, "N_PLU"), (QStringList{"200", "120", "120", "80", "50"}));
    // Bounds follow the order of the index, so on a descending tag the higher value comes first.
    // 200 lies before 150 and 50 lies after 80, which leaves 120, 120 and 80.
    table->SetRange({150}, {80});
    EXPECT_EQ(Column(*table, "N_PLU"), (QStringList{"120", "120", "80"}));
    table->CancelRange();

    table->SetIndexName("BIGPLU");
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"apple juice", "butter", "cola"}));

    table->SetIndexName("GROUPS");
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"Bread", "cola", "Zest"}));

    table->SetIndexName("DAYS");
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"Zest", "apple juice", "butter", "Bread", "cola"}));
    // Of the five dates, 1 and 5 January 2024 lie in this month. The blank date of Zest sorts as
    // day 0 and stays outside.
    table->SetRange({QDate(2024, 1, 1)}, {QDate(2024, 1, 31)});
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"butter", "Bread"}));
}

// A broken index must not keep anyone from the data: opening and counting work, and the error
// comes when a tag is chosen. The second half accepts either an EDBEngineError or a working index,
// so a crash, a hang or another type of exception is what would make it fail.
TEST(Mdx, DamagedIndexIsAnErrorWhenUsedNotWhenOpening)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    QByteArray mdx = DbTest::ReadFile(dir.filePath("PRODUCT.MDX"));
    // 100 bytes end before the tag table at 544, 700 end after it has begun, and 2100 end 52 bytes
    // into the first tag's header. In the last case the entry for NAMEUP is still readable, but
    // the header it points to, at byte 4096, lies past the end of the file.
    for (int cut : {100, 700, 2100}) {
        DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), mdx.left(cut));
        auto table = DbTest::OpenTable(dir.path(), "PRODUCT");
        EXPECT_EQ(table->RecordCount(), 5);
        try {
            table->SetIndexName("NAMEUP");
            ADD_FAILURE() << "cut at " << cut;
        } catch (const EDBEngineError &error) {
            EXPECT_EQ(error.ErrorCode(), TDbErrorCode::Damaged) << cut << error.what();
        }
    }
    // Bytes changed at random in the tag table and tag headers: an error or a usable index.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        // Each round starts again from the good bytes, so damage does not add up. The offsets run
        // from the tag table to the end of the file, which means that leaves are hit as well as
        // definitions.
        QByteArray bad = mdx;
        for (int c = 0; c < 3; ++c)
            bad[int(Mdx::TagTableOffset + random() % (bad.size() - Mdx::TagTableOffset))] = char(random() % 256);
        DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), bad);
        // The open stands outside the try block on purpose: with any of these damages it has to
        // succeed.
        auto table = DbTest::OpenTable(dir.path(), "PRODUCT");
        try {
            for (const QString &name : table->IndexNames()) {
                try {
                    table->SetIndexName(name);
                    table->Last();
                } catch (const EDBEngineError &) {
                    // this tag is damaged; the next one may still serve
                }
            }
        } catch (const EDBEngineError &) {
            // the tag table itself is damaged
        }
    }
}

namespace {

// Checks a table by name through an object of its own that the caller never opens, so the result
// rests on what is in the files and not on the state of another table object. An empty list means
// that index and table agree.
QStringList CheckTable(const QString &folder, const char *name)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    return table.CheckIndexFiles();
}

// Runs a statement that returns no rows. It uses a query object of its own, so the index is
// changed without any TTable the test holds.
void Exec(const QString &folder, const char *sql)
{
    TQuery query;
    query.SetDatabaseName(folder);
    query.SetSQL(QString::fromLatin1(sql));
    query.ExecSQL();
}

} // namespace

// Guards the fixture itself: the keys typed in by hand must equal those the library computes from
// the rows. If this fails, look at MakeTableWithMdx before trusting failures in the tests that
// start from it.
TEST(Mdx, HandMadeIndexMatchesItsTable)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    EXPECT_EQ(CheckTable(dir.path(), "PRODUCT"), QStringList());
}

// Checks the stored form of numbers in both directions, then the order of the stored forms. The
// first byte is 0x34 plus the digits before the point, the second is the digit count times four
// plus 1, with 0x80 added for a negative number. For 20.5 that is 0x36, then 3 * 4 + 1 = 0x0d,
// then the digits 205; for -7 it is 0x35, then 5 + 0x80 = 0x85, then 7.
TEST(Mdx, NumberKeysHoldDigitsAndSortByValue)
{
    struct Case { double value; const char *hex; };
    const Case cases[] = {
        {0, "340100000000000000000000"},        {20.5, "360d20500000000000000000"},
        {120, "370d12000000000000000000"},      {-7, "358570000000000000000000"},
        {0.05, "330950000000000000000000"},     {1234567.89, "3b2512345678900000000000"},
    };
    for (const Case &c : cases) {
        char key[Mdx::NumberKeyLength];
        Mdx::NumberKey(c.value, key);
        EXPECT_EQ(QByteArray(key, Mdx::NumberKeyLength).toHex(), QByteArray(c.hex)) << c.value;
        EXPECT_DOUBLE_EQ(Mdx::NumberFromKey(key), c.value);
    }
    // Each value is compared with each other one and with itself, so both directions and equality
    // are covered. Negative numbers, fractions below one and neighbours such as 9.99 and 10 are
    // the places where comparing the bytes alone could go wrong.
    const double ordered[] = {-1e9, -120.5, -120, -7, -0.05, 0, 0.004, 0.05, 1, 9.99, 10, 120, 1e12};
    for (double a : ordered)
        for (double b : ordered) {
            char x[Mdx::NumberKeyLength], y[Mdx::NumberKeyLength];
            Mdx::NumberKey(a, x);
            Mdx::NumberKey(b, y);
            EXPECT_EQ(Mdx::CompareKeys('N', x, y, Mdx::NumberKeyLength), a < b ? -1 : a > b ? 1 : 0) << a << " " << b;
        }
}

// Random inserts and removals against a sorted model: splits of leaves and branches, leaves and
// branches given back, a root that grows and shrinks; equal keys in record-number order.
TEST(Mdx, BTreeFollowsRandomInsertsAndRemovals)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("T.MDX");
    for (int variant = 0; variant < 3; ++variant) {
        // The first variant has short keys with nine different values, so nearly every key is
        // shared by many records. The other two use 40-byte keys, which fill a page sooner and
        // make the tree split with fewer entries, one ascending and one descending.
        const int keyLength = variant == 0 ? 6 : 40;
        const bool descending = variant == 2;
        const int spread = variant == 0 ? 9 : 100000;
        Mdx::TNewTag tag;
        tag.Def.Name = "T";
        // No table stands behind this index. The keys come ready-made from the test and are not
        // computed from the expression.
        tag.Def.Expression = "X";
        tag.Def.KeyLength = keyLength;
        tag.Def.Descending = descending;
        TMdxFile::Write(path, "T", {tag});
        TMdxFile file;
        file.Open(path, true);
        using TItem = std::pair<QByteArray, quint32>;
        // Descending order turns the keys around but not the record numbers: equal keys still run
        // from the lower record to the higher. The model must follow the same rule, or the
        // comparison with Walk would fail on duplicates.
        auto less = [descending](const TItem &a, const TItem &b) {
            const int c = descending ? b.first.compare(a.first) : a.first.compare(b.first);
            return c != 0 ? c < 0 : a.second < b.second;
        };
        std::set<TItem, decltype(less)> model(less);
        std::mt19937 random(1);
        quint32 next = 1;
        for (int op = 0; op < 4000; ++op) {
            ASSERT_TRUE(file.BeginUpdate());
            // Two of three operations insert during the first 2500, and one of three after that.
            // The tree thus gains some 830 entries and then loses about 500, which brings both
            // splitting and giving back of pages into play.
            if (model.empty() || (op < 2500 ? random() % 3 != 0 : random() % 3 == 0)) {
                const QByteArray key = QByteArray::number(int(random() % spread)).leftJustified(keyLength, ' ');
                // Three times in four the record number is new and rising; otherwise it is drawn
                // from 1 up to the next number, so that keys also arrive out of record order and
                // one record may appear under several keys.
                const quint32 recNo = random() % 4 ? next++ : quint32(random() % next + 1);
                // The set refuses a pair of key and record it already holds, and then the tree is
                // left alone too, so the two keep the same content.
                if (model.insert({key, recNo}).second)
                    file.Insert(0, key.constData(), recNo);
            } else {
                auto it = model.begin();
                std::advance(it, random() % model.size());
                // The key bytes belong to the node of the set, so they are passed to Remove before
                // erase frees them.
                file.Remove(0, it->first.constData(), it->second);
                model.erase(it);
            }
            file.EndUpdate();
            if (op % 200 != 199)
                continue;
            std::vector<TItem> have;
            // Walk hands over a bare pointer, so the key is copied with its length given. The full
            // comparison runs after every 200th operation, twenty times per variant.
            file.Walk(0, [&](const char *key, quint32 recNo) { have.push_back({QByteArray(key, keyLength), recNo}); });
            ASSERT_TRUE(have == std::vector<TItem>(model.begin(), model.end())) << variant << " op " << op;
        }
    }
}

// Takes one table through appends, edits, deletes, SQL, a batch move, packing and emptying, and
// checks the index after each kind of write. The steps build on each other: the record counts and
// names of a later step depend on the earlier ones, so they can not be reordered freely.
TEST(Mdx, TagsStayCurrentThroughEveryKindOfWrite)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    const QString folder = dir.path();
    std::mt19937 random(5);
    {
        // Keys in random order split leaves in the middle, rising ones at the end.
        auto table = DbTest::OpenTable(folder, "PRODUCT");
        for (int i = 0; i < 700; ++i) {
            table->Append();
            table->FieldByName("C_GR").SetAsString(QStringLiteral("%1").arg(int(random() % 9), 2, 10, QLatin1Char('0')));
            // Odd rounds give random names and even rounds give rising ones, such as z00000 and
            // z00002, which supplies the two kinds of splits in one run.
            table->FieldByName("C_NAME").SetAsString(i % 2 ? QStringLiteral("n%1").arg(int(random() % 100000)) : QStringLiteral("z%1").arg(i, 5, 10, QLatin1Char('0')));
            // The range is -500 to 1499, so negative number keys and records on both sides of the
            // BIGPLU limit of 120 occur.
            table->FieldByName("N_PLU").SetAsInteger(int(random() % 2000) - 500);
            table->FieldByName("D_DATE").SetValue(i % 5 ? QVariant(QDate(2020, 1, 1).addDays(int(random() % 2000))) : QVariant());
            table->Post();
        }
    }
    EXPECT_EQ(CheckTable(folder, "PRODUCT"), QStringList()) << "after inserts";
    {
        auto table = DbTest::OpenTable(folder, "PRODUCT");
        // A record not deleted yet, at random.
        auto pick = [&] {
            for (;;) {
                try {
                    table->SetRecNo(1 + qint64(random() % 705));
                    return;
                } catch (const EDBEngineError &) {
                }
            }
        };
        for (int i = 0; i < 150; ++i) {
            pick();
            table->Edit();
            table->FieldByName("C_NAME").SetAsString(QStringLiteral("e%1").arg(int(random() % 1000)));
            table->FieldByName("N_PLU").SetAsInteger(int(random() % 300));
            // Two edits in three leave the group as it was, so a post must cope both with tags
            // whose key changes and with tags whose key stays.
            if (i % 3 == 0)
                table->FieldByName("C_GR").SetAsString(QStringLiteral("%1").arg(int(random() % 12), 2, 10, QLatin1Char('0')));
            table->Post();
        }
        for (int i = 0; i < 120; ++i) {
            pick();
            // Deleting makes .NOT. DELETED() false, so a record with a number of 120 or more also
            // has to leave the BIGPLU tag.
            table->Delete();
        }
        EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << "after edits and deletes";
    }
    // The lowest number is -500, so each updated record ends at 500 or more and now meets the
    // BIGPLU condition. The statement therefore adds entries to that tag while it changes keys in
    // others.
    Exec(folder, "UPDATE PRODUCT SET N_PLU = N_PLU + 1000, C_NAME = 'sql' WHERE N_PLU < 100");
    Exec(folder, "DELETE FROM PRODUCT WHERE C_GR = '03'");
    EXPECT_EQ(CheckTable(folder, "PRODUCT"), QStringList()) << "after SQL";
    {
        TFieldDefs fields;
        fields.Add("C_GR", ftString, 6);
        fields.Add("C_NAME", ftString, 12);
        fields.Add("N_PLU", ftInteger);
        // The source has no D_DATE, so the moved records have no date to give the tags built on
        // it, DAYS and PLUDATE.
        DbTest::CreateTable(folder, "MOVE.DBF", fields);
        auto source = DbTest::OpenTable(folder, "MOVE");
        for (int i = 0; i < 40; ++i) {
            source->Append();
            source->FieldByName("C_GR").SetAsString("07");
            source->FieldByName("C_NAME").SetAsString(QStringLiteral("moved %1").arg(i));
            source->FieldByName("N_PLU").SetAsInteger(i * 3);
            source->Post();
        }
        source->Close();
        TTable destination;
        destination.SetDatabaseName(folder);
        destination.SetTableName("PRODUCT");
        TBatchMove move;
        move.SetSource(source.get());
        move.SetDestination(&destination);
        move.SetMode(batAppend);
        move.Execute();
        EXPECT_EQ(move.MovedCount(), 40);
    }
    EXPECT_EQ(CheckTable(folder, "PRODUCT"), QStringList()) << "after a batch move";
    {
        auto table = DbTest::OpenTable(folder, "PRODUCT", true);
        table->Pack();
        EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << "after pack";
        table->SetIndexName("NAMEUP");
        table->Last();
        // The fixture's Zest would sort behind the z-names as ZEST, but it can not be here any
        // more: its number, 80, was below 100, so the UPDATE renamed it unless an edit or a delete
        // had reached it first. What comes last is one of the names made of z and digits.
        EXPECT_EQ(table->FieldByName("C_NAME").AsString().left(1), QStringLiteral("z"));
        table->EmptyTable();
        EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << "after emptying";
        // The first key to enter trees that have just been emptied, a case of its own next to
        // inserts into filled ones.
        table->Append();
        table->FieldByName("C_NAME").SetAsString("again");
        table->Post();
        EXPECT_EQ(table->CheckIndexFiles(), QStringList()) << "after emptying and one insert";
    }
}

// Has a Perl script read the index the library wrote, so that an error made alike in the library's
// writer and reader would still show. The expected order is computed from the rows kept in memory
// and does not come from the library either.
TEST(Mdx, IndependentReaderReadsTheWrittenIndexInOrder)
{
    QTemporaryDir dir;
    TFieldDefs fields;
    fields.Add("C_GR", ftString, 4);
    fields.Add("C_NAME", ftString, 20);
    fields.Add("N_PLU", ftInteger);
    fields.Add("D_DATE", ftDate);
    TIndexDefs indexes;
    // The four tags cover an upper-cased text, a plain number field, a descending date, and a
    // two-field key with a condition.
    indexes.Add(TIndexDef{"NAMES", QString(), "UPPER(C_NAME)", QString(), ixExpression, QString()});
    indexes.Add("N_PLU", "N_PLU");
    indexes.Add(TIndexDef{"DAYS", QString(), "D_DATE", QString(), ixExpression | ixDescending, QString()});
    indexes.Add(TIndexDef{"GRNAME", QString(), "C_GR+C_NAME", "N_PLU > 0", ixExpression, QString()});
    DbTest::CreateTable(dir.path(), "ITEMS.DBF", fields, 3, indexes);

    struct Row { QString Name; int Plu; QDate Date; QString Group; };
    std::vector<Row> rows;
    std::mt19937 random(17);
    {
        auto table = DbTest::OpenTable(dir.path(), "ITEMS");
        for (int i = 0; i < 6000; ++i) {
            const Row row{QStringLiteral("Item %1").arg(int(random() % 50000)), int(random() % 20000) - 1000,
                          QDate(2015, 1, 1).addDays(int(random() % 4000)), QStringLiteral("G%1").arg(int(random() % 30))};
            rows.push_back(row);
            table->Append();
            table->FieldByName("C_GR").SetAsString(row.Group);
            table->FieldByName("C_NAME").SetAsString(row.Name);
            table->FieldByName("N_PLU").SetAsInteger(row.Plu);
            table->FieldByName("D_DATE").SetAsDate(row.Date);
            table->Post();
        }
    }
    const QString mdx = dir.filePath("ITEMS.MDX");
    QString error;
    // Without a tag name the script lists the tags, here in alphabetical order and not in the
    // order they were defined. N_PLU comes after NAMES because the underscore follows the capital
    // letters in ASCII.
    EXPECT_EQ(DbTest::RunPerl(DbTest::MdxDumpScript, {mdx, QString()}, &error).trimmed(), QByteArray("DAYS,GRNAME,NAMES,N_PLU")) << qPrintable(error);

    // Returns the record numbers a correct tag should list. Record numbers start at 1 while rows
    // start at 0, hence the shifts by one. The sort has to be stable: rows with equal keys must
    // stay in record order, and with 6000 rows over 4000 possible dates such ties are certain.
    auto order = [&](auto less, auto keep) {
        std::vector<int> recNos;
        for (int i = 0; i < int(rows.size()); ++i)
            if (keep(rows[size_t(i)]))
                recNos.push_back(i + 1);
        std::stable_sort(recNos.begin(), recNos.end(), [&](int a, int b) { return less(rows[size_t(a - 1)], rows[size_t(b - 1)]); });
        return recNos;
    };
    auto all = [](const Row &) { return true; };
    struct Expect { const char *Tag; std::vector<int> RecNos; };
    // The group is padded to its field width because the index key joins full-width fields.
    // Padded, "G1  " sorts before "G10 "; without the blanks, "G1Item" would come after "G10Item",
    // since a digit sorts before a letter.
    const Expect expects[] = {
        {"NAMES", order([](const Row &a, const Row &b) { return a.Name.toUpper() < b.Name.toUpper(); }, all)},
        {"N_PLU", order([](const Row &a, const Row &b) { return a.Plu < b.Plu; }, all)},
        {"DAYS", order([](const Row &a, const Row &b) { return a.Date > b.Date; }, all)},
        {"GRNAME", order([](const Row &a, const Row &b) { return a.Group.leftJustified(4) + a.Name < b.Group.leftJustified(4) + b.Name; },
                         [](const Row &r) { return r.Plu > 0; })},
    };
    for (const Expect &expect : expects) {
        const QByteArray dump = DbTest::RunPerl(DbTest::MdxDumpScript, {mdx, QString::fromLatin1(expect.Tag)}, &error);
        ASSERT_FALSE(dump.isEmpty()) << expect.Tag << qPrintable(error);
        std::vector<int> recNos;
        QList<QByteArray> keys;
        for (const QByteArray &line : dump.trimmed().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // Each line holds the key in hex and the record number. value() gives an empty result
            // for a part that is not there, so a malformed line turns into record 0 and a failed
            // comparison instead of a crash.
            keys << parts.value(0);
            recNos.push_back(parts.value(1).toInt());
        }
        EXPECT_EQ(recNos, expect.RecNos) << expect.Tag;
        // Order alone would not show a wrong encoding, so the stored bytes of the smallest number
        // are compared too.
        if (QByteArray(expect.Tag) == "N_PLU") {
            char first[Mdx::NumberKeyLength];
            Mdx::NumberKey(rows[size_t(expect.RecNos.front() - 1)].Plu, first);
            EXPECT_EQ(keys.value(0), QByteArray(first, Mdx::NumberKeyLength).toHex());
        }
    }
    EXPECT_EQ(CheckTable(dir.path(), "ITEMS"), QStringList());
}

// Follows tags from a side text file into the real index, then adds one more, copies the structure
// and tries an expression that is refused. A read-only open uses the side file but leaves it in
// place; the first writable open moves its tags over and removes it.
TEST(Mdx, IndexesAddedOrListedBesideTheTableGoIntoTheIndex)
{
    QTemporaryDir dir;
    DbTest::CreateSample(dir.path(), "LIST.DBF", {{3, "c", 1}, {1, "a", 2}, {2, "b", 3}});
    // An earlier version kept the indexes it added in a side file.
    DbTest::WriteFile(dir.filePath("LIST.tags"), "# Index tags\nBYNAME\t-\tNAME\t\nBYID\tDESCENDING\tID\tID > 1\n");
    {
        auto reading = std::make_unique<TTable>();
        reading->SetDatabaseName(dir.path());
        reading->SetTableName("LIST");
        reading->SetReadOnly(true);
        reading->Open();
        reading->SetIndexName("BYNAME");
        EXPECT_EQ(DbTest::Ids(*reading), (QList<int>{1, 2, 3}));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("LIST.tags")));
    }
    auto table = DbTest::OpenTable(dir.path(), "LIST");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("LIST.tags")));
    EXPECT_EQ(DbTest::ReadFile(dir.filePath("LIST.DBF")).at(28), char(1));
    EXPECT_EQ(table->IndexNames(), (QStringList{"BYNAME", "BYID"}));
    table->SetIndexName("BYID");
    // BYID is descending with the condition ID > 1, so record order plays no part: 3 comes first,
    // then 2, and 1 is left out.
    EXPECT_EQ(DbTest::Ids(*table), (QList<int>{3, 2}));
    table->Close();
    EXPECT_EQ(CheckTable(dir.path(), "LIST"), QStringList());

    // Reopened with the last argument set before the structure is changed by AddIndex. The two
    // tags taken over and the new one make three, and CreateSameTable must carry those three to
    // the copy.
    auto exclusive = DbTest::OpenTable(dir.path(), "LIST", true);
    exclusive->AddIndex("AMOUNTS", "AMOUNT");
    EXPECT_EQ(exclusive->CheckIndexFiles(), QStringList());
    EXPECT_EQ(Mdx::ReadTags(dir.filePath("LIST.MDX")).size(), 3);
    exclusive->CreateSameTable(dir.path(), "COPY");
    exclusive->Close();
    EXPECT_EQ(Mdx::ReadTags(dir.filePath("COPY.MDX")).size(), 3);
    EXPECT_EQ(CheckTable(dir.path(), "COPY"), QStringList());

    // What dBASE can not index is refused, and the table stays as it was.
    auto again = DbTest::OpenTable(dir.path(), "LIST", true);
    // The refusal has to leave the index file as it was, which the unchanged count of three tags
    // confirms.
    EXPECT_THROW(again->AddIndex(TIndexDef{"LONG", QString(), "NAME+NAME+NAME+NAME+NAME+NAME", QString(), ixExpression, QString()}), EDBEngineError);
    EXPECT_EQ(Mdx::ReadTags(dir.filePath("LIST.MDX")).size(), 3);
}

// Damages the index of a 305-record table in 60 rounds and follows what happens on reading, on the
// next write and on repair. The rule it holds the library to: reading never changes the index
// file, and a write either leaves a usable index or throws before it touches the table.
TEST(Mdx, DamagedIndexIsLoggedAndBuiltAgainBeforeTheNextWrite)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    {
        auto table = DbTest::OpenTable(dir.path(), "PRODUCT");
        for (int i = 0; i < 300; ++i) {
            table->Append();
            // 7919 and 1000 have no common factor, so the 300 names are all different and arrive
            // scattered: n0, n919, n838 and so on.
            table->FieldByName("C_NAME").SetAsString(QStringLiteral("n%1").arg(i * 7919 % 1000));
            table->FieldByName("N_PLU").SetAsInteger(i);
            table->Post();
        }
    }
    const QByteArray good = DbTest::ReadFile(dir.filePath("PRODUCT.MDX"));
    const QByteArray table = DbTest::ReadFile(dir.filePath("PRODUCT.DBF"));
    std::mt19937 random(23);
    for (int round = 0; round < 60; ++round) {
        QByteArray bad = good;
        // 2048 + 7 * 4 * 512 = 16384, the end of what BuildMdx lays out. A cut behind this point
        // spares the seven tag headers, so the definitions survive and a rebuild must succeed; the
        // checks for every third round rely on that.
        const int treesStart = 2048 + 7 * 4 * 512;     // the fixture's tag headers come first
        if (round % 3 == 0) {
            bad.truncate(treesStart + int(random() % (good.size() - treesStart)));
        } else {
            for (int c = 0; c < 4; ++c)
                bad[int(Mdx::HeaderSize + random() % (bad.size() - Mdx::HeaderSize))] = char(random() % 256);
        }
        // Both files are put back each round, because the previous round's write may have changed
        // the table as well as the index.
        DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), bad);
        DbTest::WriteFile(dir.filePath("PRODUCT.DBF"), table);
        DbTest::TDbLogCapture log;
        const QStringList problems = CheckTable(dir.path(), "PRODUCT");
        auto product = DbTest::OpenTable(dir.path(), "PRODUCT");
        EXPECT_EQ(product->RecordCount(), 305);
        try {
            product->SetIndexName("NAMEUP");
            product->Last();
        } catch (const EDBEngineError &) {
            product->SetIndexName(QString());   // its tag table or this tag's definition is hit
        }
        EXPECT_EQ(DbTest::ReadFile(dir.filePath("PRODUCT.MDX")), bad) << "reading changed it, round " << round;
        if (round % 3 == 0) {
            EXPECT_FALSE(problems.isEmpty()) << round;
            EXPECT_FALSE(log.Lines.isEmpty()) << round;
        }
        // A write first walks the trees: a cut file, pages out of place, keys out of order or
        // records past the end build it again. Keys changed in order are for the check to find.
        product->First();
        product->Edit();
        product->FieldByName("C_NAME").SetAsString(QStringLiteral("changed %1").arg(round));
        try {
            product->Post();
        } catch (const EDBEngineError &error) {
            // A tag definition lost: the index can not be built again, and nothing is written.
            EXPECT_NE(round % 3, 0) << round << error.what();
            EXPECT_EQ(DbTest::ReadFile(dir.filePath("PRODUCT.DBF")), table) << round;
            continue;
        }
        // After a cut, the write alone must have restored the index. In the other rounds a
        // difference may remain, and then RepairIndexFiles has to clear it.
        if (round % 3 == 0) {
            EXPECT_EQ(product->CheckIndexFiles(), QStringList()) << round;
        }
        if (!product->CheckIndexFiles().isEmpty())
            product->RepairIndexFiles();
        EXPECT_EQ(product->CheckIndexFiles(), QStringList()) << round;
    }
    // Cut inside its tag headers: the tags are gone, so the index can not be rebuilt and a write
    // is refused with the table left as it was.
    DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), good.left(3000));
    {
        auto product = DbTest::OpenTable(dir.path(), "PRODUCT");
        const QByteArray before = DbTest::ReadFile(dir.filePath("PRODUCT.DBF"));
        product->Append();
        product->FieldByName("C_NAME").SetAsString("lost");
        EXPECT_THROW(product->Post(), EDBEngineError);
        // Drops the record that could not be posted, so that it is not still pending when the file
        // is compared and the table goes out of scope.
        product->Cancel();
        EXPECT_EQ(DbTest::ReadFile(dir.filePath("PRODUCT.DBF")), before);
    }
    // The repair path builds it from the table without a write.
    QByteArray bad = good;
    bad.truncate(good.size() - 700);
    DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), bad);
    EXPECT_FALSE(CheckTable(dir.path(), "PRODUCT").isEmpty());
    TTable repair;
    repair.SetDatabaseName(dir.path());
    repair.SetTableName("PRODUCT");
    // The object was given a folder and a name but not opened; the repair has to manage with that.
    // Losing the last 700 bytes damages trees and not definitions, so they can be built again.
    repair.RepairIndexFiles();
    EXPECT_EQ(CheckTable(dir.path(), "PRODUCT"), QStringList());
}

// One table object searches while another changes the same files. The second half puts back an
// outdated index, so a search must neither trust an entry whose record has changed nor give up on
// a key the file does not hold.
TEST(Mdx, KeySearchAfterOtherProgramsWritesReadsTheIndexFile)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    const QByteArray handMade = DbTest::ReadFile(dir.filePath("PRODUCT.MDX"));
    auto reader = DbTest::OpenTable(dir.path(), "PRODUCT");
    reader->SetIndexName("NAMEUP");
    ASSERT_TRUE(reader->FindKey({"COLA"}));
    {
        auto other = DbTest::OpenTable(dir.path(), "PRODUCT");
        other->SetRecNo(2);
        other->Edit();
        other->FieldByName("C_NAME").SetAsString("Donut");
        other->Post();
        other->Append();
        other->FieldByName("C_NAME").SetAsString("Apple");
        other->Post();
        other->SetRecNo(4);
        other->Delete();
    }
    // By now record 2 is Donut, record 6 is Apple and record 4, butter, is deleted. In key order
    // that leaves Apple, apple juice, cola, Donut and Zest, which explains the neighbours expected
    // below.
    reader->Refresh();
    ASSERT_TRUE(reader->FindKey({"donut"}));
    EXPECT_EQ(reader->RecNo(), 2);
    reader->Next();
    EXPECT_EQ(reader->FieldByName("C_NAME").AsString(), QStringLiteral("Zest"));
    reader->Refresh();
    EXPECT_FALSE(reader->FindKey({"BUTTER"}));      // deleted, though dBASE keeps it in the index
    ASSERT_TRUE(reader->FindKey({"APPLE"}));
    EXPECT_EQ(reader->RecNo(), 6);
    // "APPLE" padded with blanks sorts before "APPLE JUICE", so the new record comes directly
    // ahead of the old one.
    reader->Next();
    EXPECT_EQ(reader->FieldByName("C_NAME").AsString(), QStringLiteral("apple juice"));

    // An index file that missed those writes: what it points at is checked, the rest found in memory.
    DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), handMade);
    reader->Refresh();
    // The old index still has BREAD pointing to record 2, which now reads Donut, so the hit must
    // be rejected. DONUT is not in that file at all and must be found nevertheless.
    EXPECT_FALSE(reader->FindKey({"BREAD"}));
    ASSERT_TRUE(reader->FindKey({"DONUT"}));
    EXPECT_EQ(reader->RecNo(), 2);
}

// Another program adds a tag while this one has the table open: the next write reads the tags
// again and keeps the new one current too, instead of writing to where the old tags were.
TEST(Mdx, IndexRestructuredByAnotherProgramIsReadAgain)
{
    QTemporaryDir dir;
    QTemporaryDir other;
    MakeTableWithMdx(dir);
    auto table = DbTest::OpenTable(dir.path(), "PRODUCT");
    table->Append();
    table->FieldByName("C_NAME").SetAsString("first");
    table->Post();
    // The tag is added to a copy in a second folder, as the table here stays open the whole time.
    // The copy is taken after the first record was posted, so the index that comes back already
    // covers it.
    for (const char *file : {"PRODUCT.DBF", "PRODUCT.MDX"})
        DbTest::WriteFile(other.filePath(QString::fromLatin1(file)), DbTest::ReadFile(dir.filePath(QString::fromLatin1(file))));
    {
        auto restructure = DbTest::OpenTable(other.path(), "PRODUCT", true);
        restructure->AddIndex("PLUNAME", "STR(N_PLU,11)+C_NAME", ixExpression);
    }
    DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), DbTest::ReadFile(other.filePath("PRODUCT.MDX")));
    table->Append();
    table->FieldByName("C_NAME").SetAsString("second");
    table->FieldByName("N_PLU").SetAsInteger(7);
    table->Post();
    table->Close();
    // Seven tags of the fixture and PLUNAME. Had the last write gone by the old layout, the check
    // that follows would find the record "second" absent from the new tag or other trees damaged.
    EXPECT_EQ(Mdx::ReadTags(dir.filePath("PRODUCT.MDX")).size(), 8);
    EXPECT_EQ(CheckTable(dir.path(), "PRODUCT"), QStringList());
}

// A batch holds the table lock over many appends and so reads neither the header nor the index
// between them; once it lets go, another program's appends must be seen by the next write.
TEST(Mdx, AppendsUnderAHeldLockThenAnotherWriterKeepTheIndexWhole)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    auto table = DbTest::OpenTable(dir.path(), "PRODUCT");
    const qint64 start = table->RecordCount();
    ASSERT_TRUE(table->File()->TryLockTable());
    for (int i = 0; i < 400; ++i) {
        table->Append();
        table->FieldByName("C_NAME").SetAsString(QStringLiteral("held %1").arg(i, 3, 10, QLatin1Char('0')));
        table->FieldByName("N_PLU").SetAsInteger(1000 + i);
        table->Post();
        // Checked after each post, since the record number has to be counted on without reading
        // the header in between.
        ASSERT_EQ(table->RecNo(), start + i + 1);
        ASSERT_EQ(table->FieldByName("N_PLU").AsInteger(), 1000 + i);
    }
    table->File()->UnlockTable();
    {
        auto other = DbTest::OpenTable(dir.path(), "PRODUCT");
        for (int i = 0; i < 50; ++i) {
            other->Append();
            other->FieldByName("C_NAME").SetAsString(QStringLiteral("other %1").arg(i));
            other->Post();
        }
    }
    table->Append();
    table->FieldByName("C_NAME").SetAsString(QStringLiteral("after"));
    table->Post();
    // 400 records under the lock, 50 from the other writer and this one. A count kept from the
    // locked stretch would give start + 401 and overwrite the other writer's first record.
    EXPECT_EQ(table->RecNo(), start + 451);
    table->Close();
    EXPECT_EQ(CheckTable(dir.path(), "PRODUCT"), QStringList());
    auto reader = DbTest::OpenTable(dir.path(), "PRODUCT");
    reader->SetIndexName("NAMEUP");
    ASSERT_TRUE(reader->FindKey({"HELD 399"}));
    EXPECT_EQ(reader->RecNo(), start + 400);
    ASSERT_TRUE(reader->FindKey({"OTHER 49"}));
    EXPECT_EQ(reader->RecNo(), start + 450);
}

namespace {

// A table whose index tags are plain (no condition, not unique): a tag short of the records'
// count tells of keys that never reached it.
void MakeItems(const QString &folder, int rows)
{
    TFieldDefs fields;
    fields.Add("PLU", ftInteger);
    fields.Add("NAME", ftString, 10);
    TIndexDefs tags;
    tags.Add("PLU", "PLU", 0);
    tags.Add("NAME", "NAME", 0);
    DbTest::CreateTable(folder, "ITEMS.DBF", fields, 4, tags);
    auto table = DbTest::OpenTable(folder, "ITEMS");
    for (int i = 0; i < rows; ++i) {
        table->Append();
        table->FieldByName("PLU").SetAsInteger(1000 - i);
        table->FieldByName("NAME").SetAsString(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')));
        table->Post();
    }
}

// Continues the pattern of MakeItems from a given position. Callers pass a start that has not been
// used, which keeps numbers and names distinct: after three rows, from = 3 gives 997 and n003.
void AppendItems(TTable &table, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        table.Append();
        table.FieldByName("PLU").SetAsInteger(1000 - i);
        table.FieldByName("NAME").SetAsString(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')));
        table.Post();
    }
}

} // namespace

// Under a held table lock the keys of new records wait in memory and go out once, when the lock
// goes; a changed key, which no count would show missing after a kill, goes out at once with
// whatever waited.
TEST(Mdx, AHeldLockWritesNewKeysWhenItGoesAndChangedKeysAtOnce)
{
    QTemporaryDir dir;
    MakeItems(dir.path(), 3);
    const QString mdx = dir.filePath("ITEMS.MDX");
    auto table = DbTest::OpenTable(dir.path(), "ITEMS");
    const QByteArray before = DbTest::ReadFile(mdx);
    table->LockTable();
    AppendItems(*table, 3, 300);
    EXPECT_EQ(DbTest::ReadFile(mdx), before);
    // The edit changes a key that already exists, so the file must change now, while the lock is
    // still held. The five appends after it wait once more until UnlockTable.
    table->SetRecNo(2);
    table->Edit();
    table->FieldByName("NAME").SetAsString("changed");
    table->Post();
    const QByteArray edited = DbTest::ReadFile(mdx);
    EXPECT_NE(edited, before);
    AppendItems(*table, 303, 5);
    EXPECT_EQ(DbTest::ReadFile(mdx), edited);
    table->UnlockTable();
    EXPECT_NE(DbTest::ReadFile(mdx), edited);
    table->Close();
    EXPECT_EQ(CheckTable(dir.path(), "ITEMS"), QStringList());
}

// A writer ended at any write, the kept keys among them, leaves an index that the next write
// finds short and builds again.
TEST(Mdx, AKillUnderAHeldLockLeavesAnIndexTheNextWriteMends)
{
    QTemporaryDir fixture, work;
    MakeItems(fixture.path(), 3);
    const auto runs = KillHarness::AtEveryWrite(fixture.path(), work.path(), [](const QString &folder) {
        auto table = DbTest::OpenTable(folder, "ITEMS");
        table->LockTable();
        AppendItems(*table, 3, 12);
        table->UnlockTable();
    });
    // Twelve records are appended, so more than twelve stops show that writes beyond one per
    // record were interrupted too.
    ASSERT_GT(runs.size(), 12u);
    DbTest::TDbLogCapture log;
    for (const auto &run : runs) {
        {
            auto table = DbTest::OpenTable(run.Folder, "ITEMS");
            // Position 100 gives 900 and n100, which differ from the interrupted rows 3 to 14
            // however many of those reached the table.
            AppendItems(*table, 100, 1);
        }
        EXPECT_EQ(CheckTable(run.Folder, "ITEMS"), QStringList()) << run.KilledBefore;
    }
}
