#include "platform/db/DbError.h"
#include "platform/db/DbfFormat.h"
#include "platform/db/MdxTags.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QTemporaryDir>
#include <random>
#include <gtest/gtest.h>

namespace {

struct TTagFixture {
    const char *Name;
    const char *Expression;
    char KeyType;
    int KeyLength;
    bool Descending = false;
    bool Unique = false;
    const char *For = "";
};

// A production index as dBASE lays it out: a 2048-byte file header with the tag table at 544,
// then per tag a two-page tag header and an empty root page (the B-trees are not read).
QByteArray BuildMdx(const QString &tableName, const QList<TTagFixture> &tags)
{
    const int pagesPerTag = 4;
    QByteArray file(2048 + tags.size() * pagesPerTag * Mdx::PageSize, '\0');
    char *p = file.data();
    p[0] = 2;
    p[1] = char(124);
    p[2] = 1;
    p[3] = 15;
    const QByteArray name = tableName.toLatin1();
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
        std::memcpy(entry + 4, tag.Name, std::strlen(tag.Name));
        entry[15] = 0x10;
        entry[19] = 0x02;
        entry[20] = tag.KeyType;
        char *header = p + page * Mdx::PageSize;
        Dbf::PutU32(header, page + 2);
        Dbf::PutU32(header + 4, 2);
        header[8] = char(0x10 | (tag.Descending ? Mdx::KeyFormatDescending : 0) | (tag.Unique ? Mdx::KeyFormatUnique : 0));
        header[9] = tag.KeyType;
        Dbf::PutU16(header + 12, quint16(tag.KeyLength));
        const int itemLength = (tag.KeyLength + 4 + 3) / 4 * 4;
        Dbf::PutU16(header + 14, quint16((1024 - 12) / itemLength));
        Dbf::PutU16(header + 18, quint16(itemLength));
        header[23] = tag.Unique ? 1 : 0;
        std::memcpy(header + Mdx::KeyExpressionOffset, tag.Expression, std::strlen(tag.Expression));
        if (*tag.For) {
            header[Mdx::HasForOffset] = 1;
            std::memcpy(header + Mdx::ForExpressionOffset, tag.For, std::strlen(tag.For));
        }
    }
    return file;
}

// The fixture table: groups, names, product numbers and dates, with its production index.
QString MakeTableWithMdx(const QTemporaryDir &dir)
{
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
    table->Close();
    const QList<TTagFixture> tags = {
        {"C_GR", "C_GR", 'C', 6},
        {"NAMEUP", "UPPER(C_NAME)", 'C', 12},
        {"PLUDATE", "STR(N_PLU,11)+DTOS(D_DATE)", 'C', 19},
        {"PLUDESC", "N_PLU", 'N', 12, true},
        {"BIGPLU", "C_NAME", 'C', 12, false, false, "N_PLU >= 120 .AND. .NOT. DELETED()"},
        {"GROUPS", "C_GR", 'C', 6, false, true},
        {"DAYS", "D_DATE", 'D', 8},
    };
    DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), BuildMdx("PRODUCT", tags));
    // The table names its production index in the header.
    QByteArray dbf = DbTest::ReadFile(dir.filePath("PRODUCT.DBF"));
    dbf[28] = 1;
    DbTest::WriteFile(dir.filePath("PRODUCT.DBF"), dbf);
    return dir.filePath("PRODUCT.DBF");
}

QStringList Column(TTable &table, const char *field)
{
    QStringList values;
    for (table.First(); !table.Eof(); table.Next())
        values << table.FieldByName(field).AsString();
    return values;
}

} // namespace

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

    auto table = DbTest::OpenTable(dir.path(), "product");
    EXPECT_EQ(table->IndexNames(), (QStringList{"C_GR", "NAMEUP", "PLUDATE", "PLUDESC", "BIGPLU", "GROUPS", "DAYS"}));
}

TEST(Mdx, OrdersRangesAndFindsKeysOverTags)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    auto table = DbTest::OpenTable(dir.path(), "PRODUCT");

    table->SetIndexName("NAMEUP");
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"apple juice", "Bread", "butter", "cola", "Zest"}));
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
    table->SetRange({120}, {120});
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"butter", "cola"}));
    table->CancelRange();
    ASSERT_TRUE(table->FindKey({QStringLiteral("        120")}));
    EXPECT_EQ(table->FieldByName("C_NAME").AsString(), QStringLiteral("butter"));

    table->SetIndexName("PLUDESC");
    EXPECT_EQ(Column(*table, "N_PLU"), (QStringList{"200", "120", "120", "80", "50"}));
    table->SetRange({150}, {80});
    EXPECT_EQ(Column(*table, "N_PLU"), (QStringList{"120", "120", "80"}));
    table->CancelRange();

    table->SetIndexName("BIGPLU");
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"apple juice", "butter", "cola"}));

    table->SetIndexName("GROUPS");
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"Bread", "cola", "Zest"}));

    table->SetIndexName("DAYS");
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"Zest", "apple juice", "butter", "Bread", "cola"}));
    table->SetRange({QDate(2024, 1, 1)}, {QDate(2024, 1, 31)});
    EXPECT_EQ(Column(*table, "C_NAME"), (QStringList{"butter", "Bread"}));
}

TEST(Mdx, DamagedIndexIsAnErrorWhenUsedNotWhenOpening)
{
    QTemporaryDir dir;
    MakeTableWithMdx(dir);
    QByteArray mdx = DbTest::ReadFile(dir.filePath("PRODUCT.MDX"));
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
        QByteArray bad = mdx;
        for (int c = 0; c < 3; ++c)
            bad[int(Mdx::TagTableOffset + random() % (bad.size() - Mdx::TagTableOffset))] = char(random() % 256);
        DbTest::WriteFile(dir.filePath("PRODUCT.MDX"), bad);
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
