#include "menus/tests/MenuFixture.h"

#include "menus/MenuMaker.h"
#include "menus/MenuTables.h"
#include "platform/db/Query.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace {

using namespace MenuTableWriter;

// The rows GDAL's own SQLite dialect gives for a statement over the tables of a folder, each as
// its values' texts (dates in ISO form, Null empty).
QList<QStringList> GdalRows(const QString &folder, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"),
                                               QStringLiteral("SQLite"), QStringLiteral("-sql"), sql, folder});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QList<QStringList> rows;
    static const QRegularExpression value(QStringLiteral("^\\s+(\\S+) \\(([^)]*)\\) = (.*)$"));
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("OGRFeature")))
            rows << QStringList();
        else if (const auto m = value.match(line); m.hasMatch() && !rows.isEmpty()) {
            QString text = m.captured(3) == QStringLiteral("(null)") ? QString() : m.captured(3);
            if (m.captured(2) == QStringLiteral("Date"))
                text.replace(u'/', u'-');
            rows.last() << text;
        }
    }
    return rows;
}

// The rows of the same statement through the program's local SQL, parameters bound.
QList<QStringList> LocalRows(const QString &folder, const QString &sql, const QVariantMap &params)
{
    const auto query = MenuTables::Statement(folder, sql, params);
    query->Open();
    QList<QStringList> rows;
    for (query->First(); !query->Eof(); query->Next()) {
        QStringList row;
        for (int f = 0; f < query->FieldCount(); ++f)
            row << query->Fields(f).AsString();
        rows << row;
    }
    return rows;
}

// GDAL's form of a statement: the bound values written into it as literals.
QString WithLiterals(QString sql, const QVariantMap &params)
{
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QVariant &v = it.value();
        const QString literal = v.typeId() == QMetaType::QDate ? u'\'' + v.toDate().toString(Qt::ISODate) + u'\'' : v.toString();
        sql.replace(u':' + it.key(), literal);
    }
    return sql;
}

class MenuInteropTest : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        AppendSchemas(Menus(), {
            {1, "Lunch", QDate(2024, 1, 3), {}, {"Soups", "Mains"}, 2, 31},
            {2, "Dinner", QDate(2024, 1, 8), QDate(2024, 2, 29), {"Mains"}, 1, 127},
            {3, "Winter", QDate(2024, 1, 8), QDate(2024, 3, 31), {"Mains"}, 1, 124},
            {4, "Last year", QDate(2023, 1, 1), QDate(2023, 12, 31), {"Mains"}, 1, 127},
        });
        AppendConcepts(Menus(), {{1, "02"}, {3, "05"}});
        AppendAdditions(Menus(), {{1, 0, 100, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1},
                                  {1, 1, 100, aaDelete, QDate(2024, 2, 1), QDate(2024, 2, 7), 3},
                                  {1, 0, 101, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), -1},
                                  {2, 0, 100, aaAdd, QDate(2024, 1, 1), QDate(2024, 1, 31), 0}});
    }
};

TEST_F(MenuInteropTest, SchemaQueriesGiveGdalsRows)
{
    struct Case { const char *Sql; QVariantMap Params; };
    const Case cases[] = {
        {"select VALIDDAYS from MENUSCH where ID = :id", {{"id", 3}}},
        {"select VALIDDAYS from MENUSCH where ID = :id", {{"id", 9}}},
        {"select m.ID, m.VALIDFROM, mv.CNCPTVALID from MENUSCH m left join MENUSCHVALID mv on mv.ID = m.ID "
         "where m.VALIDFROM <= :day and m.VALIDUNTIL >= :day order by m.VALIDFROM, m.ID",
         {{"day", QDate(2024, 1, 10)}}},
        {"select m.ID, m.VALIDFROM, mv.CNCPTVALID from MENUSCH m left join MENUSCHVALID mv on mv.ID = m.ID "
         "where m.VALIDFROM <= :day and (m.VALIDUNTIL >= :day or m.VALIDUNTIL is null) order by m.VALIDFROM, m.ID",
         {{"day", QDate(2024, 3, 1)}}},
        {"select SCHEMAID, SECTION, PLU, ACTION, FROMDATE, TODATE, DAY_ID from MENUADDITIONS where SCHEMAID = :schema and PLU = :plu",
         {{"schema", 1}, {"plu", 100}}},
    };
    for (const Case &c : cases) {
        const QString sql = QString::fromLatin1(c.Sql);
        const QList<QStringList> local = LocalRows(Menus(), sql, c.Params);
        EXPECT_EQ(local, GdalRows(Menus(), WithLiterals(sql, c.Params))) << c.Sql;
    }
    // The valid-schema query of the list agrees with GDAL on that statement.
    QList<QStringList> valid;
    for (const TValidSchemaRow &row : Scheduler()->QueryValidOn(QDate(2024, 3, 1)))
        valid << QStringList{QString::number(row.ID), row.ValidFrom.toString(Qt::ISODate), row.Concepts};
    EXPECT_EQ(valid, (QList<QStringList>{{"1", "2024-01-03", "02"}, {"3", "2024-01-08", "05"}}));
}

TEST_F(MenuInteropTest, DeletedAdditionsAndRulesAreGoneForGdal)
{
    AppendSectionRules(Menus(), {{1, 0, esDisabled, 127, acSection}, {1, 1, esDisabled, 127, acSection}, {2, 0, esDisabled, 127, acSection}});
    const QString rest = QStringLiteral("select SCHEMAID, SECTION, PLU from MENUADDITIONS where not (SCHEMAID = 1 and PLU = 100)");
    const QList<QStringList> expected = GdalRows(Menus(), rest);
    ASSERT_EQ(expected.size(), 2);
    ASSERT_TRUE(Scheduler()->DeleteFromMenuAdditions(1, 100));
    EXPECT_EQ(GdalRows(Menus(), QStringLiteral("select SCHEMAID, SECTION, PLU from MENUADDITIONS")), expected);
    TMenuSectionEnabler *enabler = MenuSectionEnabler();
    enabler->SetSchemaID(1);
    enabler->ClearSection(1);
    EXPECT_EQ(GdalRows(Menus(), QStringLiteral("select SCHEMAID, SECTION from MENUSECTIONS")),
              (QList<QStringList>{{"1", "0"}, {"2", "0"}}));
}

TEST_F(MenuInteropTest, RowsWrittenHereReadBackWithDbfread)
{
    TMenuSchemaList &list = *Scheduler();
    auto fresh = list.CreateItem();
    auto *schema = static_cast<TMenuSchema *>(fresh.get());
    schema->SetName(QStringLiteral("Spring à la carte"));
    schema->SetValidFrom(QDate(2024, 4, 1));
    schema->SetSectionText(QStringLiteral("Soups\r\nMains"));
    schema->SetLength(1);
    ASSERT_TRUE(schema->Save());
    list.Add(std::move(fresh));
    TMenuSchema *lunch = list.Load(1);
    lunch->SetActivePeriod(1);
    ASSERT_NE(lunch->AddProducts(4, 1, {Product(102), Product(104)}), nullptr);
    ASSERT_TRUE(lunch->Duplicate(1, 5));
    TMenuSectionEnabler *enabler = MenuSectionEnabler();
    enabler->SetSchemaID(1);
    enabler->SetSectionState(1, esDisabled, acSectionDays, 3);
    enabler->ToggleEnabledValue(acProductDays, 1, 6, 104);

    QStringList paths;
    for (const char *name : {"MenuSch.dbf", "MenuSchDtl.dbf", "MenuSections.dbf", "SectionItems.dbf"})
        paths << Menus() + QString::fromLatin1(name);
    QString error;
    const QByteArray output = DbTest::RunPython(QString::fromLatin1(DbfreadJsonScript), paths, &error);
    ASSERT_FALSE(output.isEmpty()) << qPrintable(error);
    const QJsonObject tables = QJsonDocument::fromJson(output).object();
    const QJsonArray schemas = tables["MenuSch.dbf"].toArray();
    ASSERT_EQ(schemas.size(), 5);
    const QJsonObject spring = schemas[4].toObject();
    EXPECT_EQ(spring["ID"].toInt(), 5);
    EXPECT_EQ(spring["NAME"].toString(), QStringLiteral("Spring à la carte"));
    EXPECT_EQ(spring["VALIDFROM"].toString(), "2024-04-01");
    EXPECT_EQ(spring["VALIDUNTIL"].toString(), "2199-12-31");
    EXPECT_EQ(spring["SECTIONS"].toString(), "Soups\r\nMains\r\n");
    EXPECT_EQ(spring["LENGTH"].toInt(), 1);
    QStringList details;
    for (const QJsonValue &row : tables["MenuSchDtl.dbf"].toArray()) {
        const QJsonObject r = row.toObject();
        QStringList values;
        for (const char *field : {"ID", "SCHEMAID", "WEEK", "DAY", "SECTION", "PLU", "QTY"})
            values << QString::number(r[QString::fromLatin1(field)].toInt());
        details << values.join(u':');
    }
    EXPECT_EQ(details, (QStringList{"1:1:1:4:1:102:0", "2:1:1:4:1:104:0", "3:5:1:4:1:102:0", "4:5:1:4:1:104:0"}));
    const QJsonObject rule = tables["MenuSections.dbf"].toArray().at(0).toObject();
    EXPECT_EQ(rule["DAYS"].toInt(), 3);
    EXPECT_EQ(rule["STATE"].toInt(), int(acSectionDays));
    const QJsonObject item = tables["SectionItems.dbf"].toArray().at(0).toObject();
    EXPECT_EQ(item["PLU"].toInt(), 104);
    EXPECT_EQ(item["DAYS"].toInt(), 6);
}

} // namespace

namespace {

TEST_F(MenuInteropTest, PlannerTableMadeHereReadsInGdalDbfreadAndXBase)
{
    QDir(Dir.path()).mkpath(QStringLiteral("RESULTS"));
    Data.ResultsPath = Dir.filePath(QStringLiteral("RESULTS")) + u'/';
    {
        TDoduZadod maker(false, QDate(2024, 1, 10));
        ASSERT_EQ(maker.GetSchemaID(), 3);
        ASSERT_NE(maker.AddProducts(0, {Product(102), Product(104)}, QDate(2024, 1, 12)), nullptr) << maker.LastError().toStdString();
        ASSERT_NE(maker.AddProducts(0, {Product(100)}, QDate(2024, 1, 8)), nullptr);
    }
    const QString month = Data.ResultsPath + QStringLiteral("2024/01/");
    const QList<QStringList> expected = {{"1", "2024-01-12", "0", "102", "0", "3"},
                                         {"2", "2024-01-12", "0", "104", "0", "3"},
                                         {"3", "2024-01-08", "0", "100", "0", "3"}};
    EXPECT_EQ(GdalRows(month, QStringLiteral("select ID, DAY, SECTION, PLU, QTY, SCHEMAID from MenuPlanner")), expected);

    QString error;
    const QByteArray output = DbTest::RunPython(QString::fromLatin1(DbfreadJsonScript), {month + TDoduZadod::TableName()}, &error);
    ASSERT_FALSE(output.isEmpty()) << qPrintable(error);
    const QJsonArray rows = QJsonDocument::fromJson(output).object()[TDoduZadod::TableName()].toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].toObject().keys(), (QStringList{"DAY", "ID", "PLU", "QTY", "SCHEMAID", "SECTION"}));
    EXPECT_EQ(rows[2].toObject()["DAY"].toString(), "2024-01-08");
    EXPECT_EQ(rows[2].toObject()["PLU"].toInt(), 100);

    QString mdx;
    for (const QFileInfo &file : QDir(month).entryInfoList(QDir::Files))
        if (file.suffix().compare(QStringLiteral("mdx"), Qt::CaseInsensitive) == 0)
            mdx = file.filePath();
    ASSERT_FALSE(mdx.isEmpty());
    EXPECT_EQ(DbTest::RunPerl(DbTest::MdxDumpScript, {mdx, QString()}, &error).trimmed(), QByteArray("DAY,ID")) << qPrintable(error);
    auto recNos = [&](const QString &tag) {
        QList<int> numbers;
        for (const QByteArray &line : DbTest::RunPerl(DbTest::MdxDumpScript, {mdx, tag}, &error).trimmed().split('\n'))
            numbers << line.split(' ').value(1).toInt();
        return numbers;
    };
    EXPECT_EQ(recNos(QStringLiteral("DAY")), (QList<int>{3, 1, 2}));
    EXPECT_EQ(recNos(QStringLiteral("ID")), (QList<int>{1, 2, 3}));
}

} // namespace
