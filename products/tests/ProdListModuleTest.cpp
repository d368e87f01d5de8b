/*
 * Runs the product list reports against small tables and checks what they print. A test sets up a
 * filter, or passes a list of PLUs, and the module prepares a template from it; the result is
 * exported as text, which the test then searches. Other tests read the group rows directly, feed
 * the module a missing or broken template, or list the templates in the forms folder. Settings and
 * the message box hook are global, so the fixture installs them before each test and takes them
 * away afterwards.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ReportSetup.h"
#include "platform/db/Session.h"
#include "platform/report/Report.h"
#include "products/GroupsList.h"
#include "products/ProdListModule.h"
#include "products/ProductFilter.h"
#include "products/tests/ProductTables.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Shop > Drinks > Beer > Lager, and Food at the top; products in each, one deleted.
class ProdListModuleTest : public ::testing::Test {
protected:
    // Folders and tables come first, since the settings, the DRAVIK session and the report layer
    // are then pointed at them. DataPath has no closing slash, while FormsPath ends with one.
    void SetUp() override
    {
        Data = Dir.filePath("DATA");
        QDir().mkpath(Data);
        QDir().mkpath(Dir.filePath("FORMS/Products"));
        // Each row is ID, parent ID and name; parent 0 puts a group at the top. Lager (4)
        // therefore hangs under 3, 2 and 1.
        MakeGroupTable(Data, {{"1", "0", "Shop"}, {"2", "1", "Drinks"}, {"3", "2", "Beer"}, {"4", "3", "Lager"}, {"5", "0", "Food"}});
        // C_GROUP holds the group's ID as text, so Pils with "4" is in Lager. 1005 is the one
        // deleted product, and 1006 has a name that looks like a formula, to show that it is
        // printed as plain text.
        MakeTable(Data, "PRODUCT.DBF",
                  {{"N_PLU", ftInteger}, {"L_DELETED", ftBoolean}, {"C_NAME", ftString, 30}, {"C_GROUP", ftString, 10}, {"N_1", ftCurrency}},
                  {{1001, false, "Pils", "4", 2.5}, {1002, false, "Stout", "3", 3.1}, {1003, false, "Cola", "2", 1.8},
                   {1004, false, "Bread", "5", 2.2}, {1005, true, "Old ale", "3", 2.9}, {1006, false, "=HYPERLINK(1)", "5", 1.0}});
        Settings.DataPath = Data;
        Settings.FormsPath = Dir.filePath("FORMS") + u'/';
        SetDravikData(&Settings);
        Dravik.SetDatabaseName("DRAVIK");
        Dravik.SetParam("PATH", Data);
        Dravik.Open();
        SetupReportLayer(Settings);
        // Boxes are collected instead of shown, so a test can compare their texts. The hook
        // captures this fixture.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    // The hook points into this fixture and the global settings pointer at its Settings member, so
    // both must be cleared before the fixture is destroyed. The next test has a fixture of its
    // own.
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        ReportSettings::SetQueryOpener({});
        Dravik.Close();
        SetDravikData(nullptr);
    }

    // Takes the template from the source tree, not from the temporary forms folder, so the tests
    // cover the templates in the repository.
    static QString Shipped(const char *name) { return TestSupport::SourceDir() + "/forms/Products/" + name; }

    // The printed text of a template run, or empty when nothing was prepared.
    QString Printed(const QString &path, const std::optional<QList<int>> &selection = std::nullopt)
    {
        // A new module for each run keeps one report's state out of the next.
        TProdListModule module;
        if (!module.PrepareReport(path, Filter, selection))
            return QString();
        const QString out = Dir.filePath("out.txt");
        module.ListReport().Export(out, TReportExportFormat::Text);
        QFile file(out);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }
    // Tries 1001 to 1006 in turn, so the result is in ascending order whatever the print order,
    // and a PLU printed twice is listed once.
    static QList<int> PLUs(const QString &text)
    {
        QList<int> plus;
        for (int plu = 1001; plu <= 1006; ++plu)
            if (text.contains(QString::number(plu)))
                plus << plu;
        return plus;
    }

    // Declared first and so destroyed last: the folder is still there when the database and the
    // settings go.
    QTemporaryDir Dir;
    QString Data;
    TDravikData Settings;
    TDatabase Dravik;
    TCustomProductFilter Filter{nullptr};
    QStringList Boxes;
};

TEST_F(ProdListModuleTest, GroupRowsFollowTheSortedTreeWithLevelsFromZero)
{
    // Levels count from the chosen group, not from the top of the tree. Beer is level 2 in the
    // full list but 0 when the list starts at group 3, which makes Lager 1.
    struct Case { int group; QStringList names; QList<int> levels; };
    const Case cases[] = {
        {0, {"Food", "Shop", "Drinks", "Beer", "Lager"}, {0, 0, 1, 2, 3}},
        {99, {"Food", "Shop", "Drinks", "Beer", "Lager"}, {0, 0, 1, 2, 3}},   // unknown: every group
        {3, {"Beer", "Lager"}, {0, 1}},                                       // three levels deep
        {4, {"Lager"}, {0}},
    };
    for (const Case &c : cases) {
        TTable groups;
        groups.SetDatabaseName(Data);
        groups.SetTableName("GROUPS.DBF");
        const auto rows = TProdListModule::BuildGroupData(groups, c.group);
        QStringList names;
        QList<int> levels;
        for (int row = 0; row < rows->RowCount(); ++row) {
            names << rows->Value(row, rows->FieldIndex("NAME")).toString();
            levels << rows->Value(row, rows->FieldIndex("LEVEL")).toInt();
        }
        EXPECT_EQ(names, c.names) << c.group;
        EXPECT_EQ(levels, c.levels) << c.group;
        // The table is handed over closed and has to come back closed.
        EXPECT_FALSE(groups.Active());
    }
    TTable groups;
    groups.SetDatabaseName(Data);
    groups.SetTableName("GROUPS.DBF");
    const auto rows = TProdListModule::BuildGroupData(groups, 4);
    // The path in GROUP_NAME still starts at Shop although the list starts at Lager; only LEVEL is
    // relative to the chosen group.
    EXPECT_EQ(rows->Value(0, rows->FieldIndex("GROUP_NAME")).toString(), QString::fromUtf8("Shop \u2022 Drinks \u2022 Beer \u2022 Lager"));
    EXPECT_EQ(rows->Value(0, rows->FieldIndex("GROUP_ID")).toInt(), 4);
}

TEST_F(ProdListModuleTest, ProductListPrintsTheProductsOfTheFilter)
{
    struct Case { const char *what; std::function<void(TCustomProductFilter &)> set; QList<int> plus; };
    // Group 2 takes in Beer and Lager below it, hence 1003, 1002 and 1001. The name mask finds
    // Stout and Cola. The PLU mask fits 1004, 1005 and 1006, but 1005 is deleted and stays out
    // unless ShowDeleted is set.
    const Case cases[] = {
        {"all", [](TCustomProductFilter &) {}, {1001, 1002, 1003, 1004, 1006}},
        {"group subtree", [](TCustomProductFilter &f) { f.GroupID = 2; }, {1001, 1002, 1003}},
        {"deleted shown", [](TCustomProductFilter &f) { f.GroupID = 3; f.ShowDeleted = true; }, {1001, 1002, 1005}},
        {"name mask", [](TCustomProductFilter &f) { f.NameMask = "*o*"; }, {1002, 1003}},
        {"PLU mask", [](TCustomProductFilter &f) { f.PLUMask = "100[!1-3]"; }, {1004, 1006}},
    };
    for (const Case &c : cases) {
        // Without the reset a case would inherit the group or mask of the one before.
        Filter.Reset();
        c.set(Filter);
        EXPECT_EQ(PLUs(Printed(Shipped("ProductList.fr3"))), c.plus) << c.what;
    }
    Filter.Reset();
    const QString text = Printed(Shipped("ProductList.fr3"));
    EXPECT_TRUE(text.contains("Lager")) << "group header";
    EXPECT_TRUE(text.contains("=HYPERLINK(1)")) << "a name prints as it stands";
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(ProdListModuleTest, ASelectionPrintsOnlyItsProductsWithoutGroupHeaders)
{
    // The three products lie in Lager, Drinks and Food. Pils is among them, so a group header, if
    // printed, would show the word Lager.
    const QString text = Printed(Shipped("ProductList.fr3"), QList<int>{1001, 1003, 1004});
    EXPECT_EQ(PLUs(text), (QList<int>{1001, 1003, 1004}));
    EXPECT_FALSE(text.contains("Lager")) << text.toStdString();
    EXPECT_TRUE(text.contains("Products: 3")) << text.toStdString();
    // The group list has no product band: its master rows go.
    EXPECT_FALSE(Printed(Shipped("ProductGroups.fr3"), QList<int>{1001}).contains("Drinks"));
}

TEST_F(ProdListModuleTest, GroupListIndentsByLevel)
{
    Filter.GroupID = 2;
    const QStringList lines = Printed(Shipped("ProductGroups.fr3")).split(QRegularExpression("\r?\n"));
    QStringList rows;
    // The path column marks the group rows, which leaves titles and footers out. simplified()
    // squeezes the padding to single spaces, so the indent has to be measured on the raw lines
    // below.
    for (const QString &line : lines)
        if (line.contains("Shop \u2022"))
            rows << line.simplified();
    EXPECT_EQ(rows, (QStringList{QString::fromUtf8("2 Drinks Shop \u2022 Drinks"), QString::fromUtf8("3 Beer Shop \u2022 Drinks \u2022 Beer"),
                                 QString::fromUtf8("4 Lager Shop \u2022 Drinks \u2022 Beer \u2022 Lager")}));
    // Gives the column where the name first appears. Lager's path also contains Beer, but Beer's
    // own line comes earlier and the search stops there.
    const auto indent = [&lines](const char *name) {
        for (const QString &line : lines)
            if (line.contains(QString::fromUtf8(name)) && line.contains("Shop \u2022"))
                return int(line.indexOf(QString::fromUtf8(name)));
        return -1;
    };
    EXPECT_LT(indent("Drinks"), indent("Beer"));
    EXPECT_LT(indent("Beer"), indent("Lager"));
}

TEST_F(ProdListModuleTest, VariablesComeFromTheFilterAndTheTemplatesSalesIniSection)
{
    const QString path = Dir.filePath("FORMS/Products/Shelf.fr3");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The template declares HEADLINE with no value and GROUP_ID as 77, while its memo also names
    // variables it does not declare.
    file.write("<TfrxReport><Variables><item Name=\"HEADLINE\" Value=\"\"/><item Name=\"GROUP_ID\" Value=\"77\"/></Variables>"
               "<TfrxReportPage Name=\"P\" PaperWidth=\"210\" PaperHeight=\"100\"><TfrxReportTitle Name=\"T\" Height=\"20\">"
               "<TfrxMemoView Name=\"M\" Width=\"700\" Height=\"18\" Text=\"[HEADLINE]|[FOOTNOTE]|[GROUP_ID]|[NAME_MASK]|[SHOW_DELETED]|[UNKNOWN]\"/>"
               "</TfrxReportTitle></TfrxReportPage></TfrxReport>");
    file.close();
    // The section name differs from Shelf.fr3 in case and must still be found.
    Settings.FormSettings = {{"shelf.FR3", {"HEADLINE=Spring prices", "FOOTNOTE=[GROUP_ID]", "GROUP_ID=5"}}};
    Filter.GroupID = 3;
    Filter.NameMask = "B*";
    // HEADLINE and FOOTNOTE come from the section, and the [GROUP_ID] inside FOOTNOTE is printed
    // as text, not expanded again. The filter's group 3 wins over both the template's 77 and the
    // section's 5. An unknown variable prints as nothing.
    EXPECT_EQ(Printed(path).trimmed(), "Spring prices|[GROUP_ID]|3|B*|False|");
}

TEST_F(ProdListModuleTest, AMissingOrDamagedTemplatePrintsNothing)
{
    TProdListModule module;
    const QString missing = Dir.filePath("FORMS/Products/Gone.fr3");
    EXPECT_FALSE(module.MakeReport(missing, Filter, std::nullopt, true));
    EXPECT_EQ(Boxes, QStringList{"Can not find " + missing});

    Boxes.clear();
    const QString damaged = Dir.filePath("FORMS/Products/Damaged.fr3");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text breaks off inside a tag, so the file exists but is not well-formed XML. That leads
    // to a different message from the missing file.
    file.write("<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"ProductBand\" DataSetName=\"ProductQuery\"");
    file.close();
    EXPECT_FALSE(module.MakeReport(damaged, Filter, std::nullopt, true));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not open report")) << Boxes[0].toStdString();
    EXPECT_FALSE(module.ListReport().Prepared());
}

TEST_F(ProdListModuleTest, TemplatesAreListedByCaption)
{
    // The files stay empty: the list is built from file names and does not need a readable
    // template.
    for (const char *name : {"b list.fr3", "A&B.v2.fr3", "notes.txt"}) {
        QFile file(Dir.filePath(QStringLiteral("FORMS/Products/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QList<TProductListTemplate> templates = ProductListTemplates();
    ASSERT_EQ(templates.size(), 2);
    // The caption ends at the first dot, so "A&B.v2.fr3" becomes "A&B", while Path keeps the full
    // name.
    EXPECT_EQ(templates[0].Caption, "A&B");
    EXPECT_EQ(templates[0].Path, Dir.filePath("FORMS/Products/A&B.v2.fr3"));
    EXPECT_EQ(templates[1].Caption, "b list");
}

} // namespace
