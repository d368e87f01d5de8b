#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/qroTreeListEx.h"
#include "menus/FormLoader.h"
#include "menus/FramePosList.h"
#include "menus/ProductDescription.h"
#include "menus/ProductExtraInfo.h"
#include "menus/XtraProdInfoVariableHandler.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportSupportTestDetail {

// Extra fields: Gluten, Nuts, Milk and Sesame are allergens; "Old field" is deleted; Sesame's
// column is not in the value table. Product 100 has a row, 101 has one, 102 has none.
void MakeExtraTables(const QString &folder)
{
    MakeTable(folder, "ProdExtraFields.DBF",
              {{"ID", ftInteger}, {"DESCRIPT", ftString, 40}, {"FIELDNAME", ftString, 10}, {"TYPE", ftInteger},
               {"DECIMALPL", ftInteger}, {"L_DELETED", ftBoolean}, {"ISALLERGEN", ftBoolean}},
              {{1, "Nuts", "NUTS", 1, 0, false, true},
               {2, "GLUTEN", "GLUTEN", 1, 0, false, true},
               {3, "Storage", "STORAGE", 1, 0, false, false},
               {4, "Old field", "OLDF", 1, 0, true, true},
               {5, "Sesame", "SESAM", 1, 0, false, true},
               {6, "Milk", "MILK", 1, 0, false, true}});
    MakeTable(folder, "ProdExtraInfo.DBF",
              {{"PLU", ftInteger}, {"NUTS", ftString, 5}, {"GLUTEN", ftString, 5}, {"STORAGE", ftString, 30},
               {"OLDF", ftString, 5}, {"MILK", ftString, 5}},
              {{101, "O", "J", QVariant(), "x", QVariant()}, {100, "j", "n", "Keep cool", "x", "Yes"}});
}

// 0 unknown, 1 not contained, 2 contained per allergen 1..14, as the product stores them.
int AllergenStates(std::initializer_list<std::pair<int, int>> states, int others)
{
    int value = 0, weight = 1;
    for (int allergen = 1; allergen <= 14; ++allergen, weight *= 3) {
        int state = others;
        for (const auto &[which, s] : states)
            if (which == allergen)
                state = s;
        value += state * weight;
    }
    return value;
}

class ExtraInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        MakeExtraTables(Folder());
    }
    QString Folder() const { return Dir.path() + u'/'; }
    QTemporaryDir Dir;
};

} // namespace ReportSupportTestDetail

using namespace ReportSupportTestDetail;

TEST_F(ExtraInfoTest, LooksUpAProductsValuesByDescriptionAndColumn)
{
    TProductExtraInfo info(Folder());
    EXPECT_EQ(info.Count(), 5);   // the deleted definition is not loaded
    EXPECT_EQ(info.GetFieldDescByFieldName("oldf"), "");
    EXPECT_EQ(info.GetFieldDescByFieldName("storage"), "Storage");

    ASSERT_TRUE(info.FindProductInfo(100));
    EXPECT_EQ(info.GetFieldValueByName("gluten").toString(), "n");   // any letter case
    EXPECT_EQ(info.GetFieldValueByName("Storage").toString(), "Keep cool");
    EXPECT_FALSE(info.GetFieldValueByName("Old field").isValid());
    EXPECT_FALSE(info.GetFieldValueByName("Sesame").isValid());      // no such column
    EXPECT_FALSE(info.GetFieldValueByName("Unknown").isValid());

    EXPECT_FALSE(info.FindProductInfo(102));
    for (const char *name : {"Nuts", "Gluten", "Storage", "Milk"})
        EXPECT_FALSE(info.GetFieldValueByName(name).isValid()) << name;
    ASSERT_TRUE(info.FindProductInfo(101));
    EXPECT_EQ(info.GetFieldValueByName("NUTS").toString(), "O");
    EXPECT_FALSE(info.GetFieldValueByName("Sesame").isValid());
}

TEST_F(ExtraInfoTest, TablesThatAreMissingEmptyOrCutShortGiveNoValues)
{
    struct Case {
        const char *name;
        std::function<void(const QString &)> spoil;
        const char *logged;   // the file the log names; empty: nothing is logged
    };
    const Case cases[] = {
        {"no definitions", [](const QString &folder) { MakeTable(folder, "ProdExtraFields.DBF", {{"ID", ftInteger}, {"DESCRIPT", ftString, 40}}, {}); }, ""},
        {"no definition table", [](const QString &folder) { QFile::remove(folder + "ProdExtraFields.DBF"); }, "ProdExtraFields.DBF"},
        {"no value table", [](const QString &folder) { QFile::remove(folder + "ProdExtraInfo.DBF"); }, "ProdExtraInfo.DBF"},
        {"definitions cut short", [](const QString &folder) { QFile::resize(folder + "ProdExtraFields.DBF", 40); }, "ProdExtraFields.DBF"},
        {"values cut short", [](const QString &folder) { QFile::resize(folder + "ProdExtraInfo.DBF", 300); }, "ProdExtraInfo.DBF"},
    };
    for (const Case &c : cases) {
        MakeExtraTables(Folder());
        c.spoil(Folder());
        TestSupport::LogCapture log;
        TProductExtraInfo info(Folder());
        EXPECT_FALSE(info.FindProductInfo(100)) << c.name;
        EXPECT_FALSE(info.GetFieldValueByName("Gluten").isValid()) << c.name;
        if (*c.logged)
            EXPECT_TRUE(log.Text().contains(c.logged)) << c.name << ": " << log.Text().toStdString();
        else
            EXPECT_TRUE(log.Text().isEmpty()) << c.name << ": " << log.Text().toStdString();
    }
}

TEST_F(ExtraInfoTest, AllergenAndExtraInformationVariables)
{
    TXtraProdInfoVariableHandler handler(Folder());
    EXPECT_EQ(handler.slAllergensXInfo, (QStringList{"GLUTEN", "Milk", "Nuts", "Old field", "Sesame"}));
    TProductInfo dish;
    dish.SetID(100);
    dish.Allergens = AllergenStates({{2, 2}, {5, 0}}, 1);   // gluten contained, milk unknown, the rest not
    TProductInfo plain;
    plain.SetID(102);
    plain.Allergens = dish.Allergens;

    struct Case {
        const TProductInfo *product;
        const char *name;
        QVariant expected;
    };
    const Case cases[] = {
        {&dish, "ALLERGEN_NOT_NO", "Gluten (J), Milk (O)"},
        {&dish, "allergen_not_no", "Gluten (J), Milk (O)"},
        {&dish, "ALLERGEN_GLUTEN", 2},
        {&dish, "Allergen_gluten", 2},
        {&dish, "ALLERGEN_ milk ", 0},
        {&dish, "ALLERGEN_FISH", 1},
        {&dish, "ALLERGEN_", QVariant()},
        {&dish, "ALLERGEN_PEPPER", QVariant()},
        // Nuts "j" listed as written, gluten "n" left out, milk "Yes" counts as no state.
        {&dish, "X_ALLERGEN_NOT_NO", "Nuts (j)"},
        {&dish, "x_storage", "Keep cool"},
        {&dish, "X_ Storage", QVariant()},
        {&dish, "X_Sesame", QVariant()},
        {&plain, "X_ALLERGEN_NOT_NO", QVariant()},
        {&plain, "X_Storage", QVariant()},
        {&dish, "PRICE", QVariant()},
        {nullptr, "ALLERGEN_GLUTEN", QVariant()},
    };
    for (const Case &c : cases) {
        const QVariant value = handler.GetValue(c.product, c.name);
        EXPECT_EQ(value.isValid(), c.expected.isValid()) << c.name;
        if (c.expected.isValid()) {
            EXPECT_EQ(value.toString(), c.expected.toString()) << c.name;
        }
    }
    // No allergen field declared: the list is empty, not Null.
    TProductInfo other;
    other.SetID(101);
    EXPECT_EQ(handler.GetValue(&other, "X_ALLERGEN_NOT_NO").toString(), "GLUTEN (J), Nuts (O)");
}

TEST_F(ExtraInfoTest, HandlerWithoutTablesAnswersTheProductsOwnAllergens)
{
    QFile::remove(Folder() + "ProdExtraFields.DBF");
    TestSupport::LogCapture log;
    TXtraProdInfoVariableHandler handler(Folder());
    EXPECT_TRUE(handler.slAllergensXInfo.isEmpty());
    EXPECT_TRUE(log.Text().contains("ProdExtraFields.DBF")) << log.Text().toStdString();
    TProductInfo dish;
    dish.SetID(100);
    dish.Allergens = AllergenStates({{1, 2}}, 1);
    EXPECT_EQ(handler.GetValue(&dish, "ALLERGEN_NOT_NO").toString(), "Fish (J)");
    EXPECT_FALSE(handler.GetValue(&dish, "X_Storage").isValid());
}

// ---- localized descriptions ----

TEST(ProductDescription, TranslatedLongNamesAndDescriptionsOfTheChosenLanguage)
{
    QTemporaryDir dir;
    const QString clients = dir.filePath("CLIENTS") + u'/', retail = dir.filePath("RETAIL") + u'/';
    QDir().mkpath(clients);
    QDir().mkpath(retail);
    MakeTable(clients, "language.db", {{"ID", ftInteger}, {"NAME", ftString, 30}}, {{1, "English"}, {2, "Deutsch"}});
    MakeTable(retail, "rtProdDiscr.dbf",
              {{"N_LANGUAGE", ftInteger}, {"PLU", ftInteger}, {"C_NAME", ftString, 30}, {"C_LONGNAME", ftString, 60}, {"M_DESCRIPT", ftMemo}},
              {{2, 100, "Suppe", "Tagessuppe", "Mit Brot"}, {2, 101, "Salat", QVariant(), "Frisch"}, {1, 100, "Soup", "Soup of the day", "With bread"},
               {QVariant(), 102, "Stew", "Stew of nobody", "None"}});
    TProductDescription texts(clients, retail);
    EXPECT_EQ(texts.Languages(), (QStringList{"English", "Deutsch"}));
    EXPECT_EQ(texts.Language(1)->ID(), 2);

    // Before a language is chosen every product keeps its own texts.
    EXPECT_EQ(texts.GetLocalizedProductName(100, "Soup"), "Soup");
    EXPECT_EQ(texts.GetLocalizedProductDescription(100, "-"), "-");
    texts.SetLanguageID(2);
    EXPECT_EQ(texts.GetLocalizedProductName(100, "Soup"), "Tagessuppe");
    EXPECT_EQ(texts.GetLocalizedProductDescription(100, "-"), "Mit Brot");
    EXPECT_EQ(texts.GetLocalizedProductName(101, "Salad"), "");   // translated, with an empty long name
    EXPECT_EQ(texts.GetLocalizedProductName(102, "Stew"), "Stew");

    // The same language again does not read the table again.
    QFile::remove(retail + "rtProdDiscr.dbf");
    texts.SetLanguageID(2);
    EXPECT_EQ(texts.GetLocalizedProductName(100, "Soup"), "Tagessuppe");
    // Another one without the table: no translations, logged.
    TestSupport::LogCapture log;
    texts.SetLanguageID(1);
    EXPECT_EQ(texts.GetLocalizedProductName(100, "Soup"), "Soup");
    EXPECT_TRUE(log.Text().contains("rtProdDiscr.dbf")) << log.Text().toStdString();
}

TEST(ProductDescription, NoLanguageTableLeavesTheLanguagesEmpty)
{
    QTemporaryDir dir;
    TestSupport::LogCapture log;
    TProductDescription texts(dir.path() + u'/', dir.path() + u'/');
    EXPECT_TRUE(texts.Languages().isEmpty());
    EXPECT_TRUE(log.Text().contains("language.db")) << log.Text().toStdString();
}

// ---- design lists ----

TEST(FormLoader, DesignListsAndTheDefaultDesign)
{
    struct Case {
        const char *name;
        const char *list;         // null: no list file
        bool defaultDesign;
        QStringList files, descriptions;
    };
    const Case cases[] = {
        {"no list, default design", nullptr, true, {"MenuPlanner.fr3"}, {"MenuPlanner.fr3"}},
        {"no list, no design", nullptr, false, {}, {}},
        {"empty list", "", true, {"MenuPlanner.fr3"}, {"MenuPlanner.fr3"}},
        {"blanks around =", "  Week.fr3 =  Week menu \r\nMenuPlanner.fr3=Month = planner\r\n\r\n", true,
         {"Week.fr3", "MenuPlanner.fr3"}, {"Week menu", "Month = planner"}},
        {"paths refused", "../x.fr3=Up\n/etc/y.fr3=Absolute\nsub/z.fr3=Folder\n..\\w.fr3=Back\nOk.fr3=Fine\n", false, {"Ok.fr3"}, {"Fine"}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString forms = dir.path() + u'/';
        const auto write = [&forms](const char *name, const char *text) {
            QFile file(forms + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        if (c.defaultDesign)
            write("MenuPlanner.fr3", "<TfrxReport/>");
        if (c.list)
            write("MenuPlanner.frl", c.list);
        TestSupport::LogCapture log;
        TFormLoader loader(forms, "MenuPlanner.fr3");
        ASSERT_EQ(loader.GetCount(), c.files.size()) << c.name;
        EXPECT_EQ(loader.Descriptions(), c.descriptions) << c.name;
        for (int i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(loader.GetFormFile(i), forms + c.files[i]) << c.name;
        EXPECT_EQ(loader.GetFormFile(c.files.size()), "") << c.name;
        EXPECT_EQ(loader.GetFormFile(-1), "") << c.name;
        if (QString(c.name) == "paths refused") {
            for (const char *refused : {"../x.fr3", "/etc/y.fr3", "sub/z.fr3", "..\\w.fr3"})
                EXPECT_TRUE(log.Text().contains(refused)) << refused << ": " << log.Text().toStdString();
        }
    }
}

// ---- the POS check tree ----

namespace ReportSupportTestDetail {

// Shop: stations 1 (concept 1) and 5 (no concept); Bistro: 2 (concept 2) and 3 (concept 1).
// Stations 1 and 5 of the shop are apart in the list.
struct TPosTreeStations {
    TPosTreeStations()
    {
        list.CreateBusiness(1, "Shop");
        list.CreateBusiness(2, "Bistro");
        list.CreatePos({1, 2, 3, 5});
        const struct { int id; const char *name; int unit, conceptID; } stations[] = {
            {1, "Shop till", 1, 1}, {2, "Bistro till", 2, 2}, {3, "Bistro bar", 2, 1}, {5, "Shop office", 1, 0}};
        for (const auto &s : stations) {
            list.Find(s.id)->Name = s.name;
            list.Find(s.id)->BusinessID = s.unit;
            list.Find(s.id)->ConceptID = s.conceptID;
        }
    }
    TPosList list;
};

struct TPosTreeFixture : TPosTreeStations {
    QStringList Rows(const QModelIndex &parent = {}, const QString &indent = {}) const
    {
        QStringList rows;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex node = model->index(row, 0, parent);
            const int check = node.data(Qt::CheckStateRole).toInt();
            rows << indent + node.data().toString() + (check == Qt::Checked ? " [x]" : check == Qt::Unchecked ? " [ ]" : "");
            rows << Rows(node, indent + " ");
        }
        return rows;
    }
    TFramePosList frame{nullptr, &list};
    TqroCheckTreeModel *model = frame.TreeList()->CheckTreeModel();
};

} // namespace ReportSupportTestDetail

TEST(FramePosList, UnitsOnceStationsTickedByTheConceptFilter)
{
    TPosTreeFixture f;
    const auto &units = f.frame.GetPosDataSource()->BusinessUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0]->Name, "Shop");
    EXPECT_EQ(units[1]->Name, "Bistro");
    EXPECT_EQ(f.frame.GetFilter().Size(), 0);   // no concepts configured
    // Units and "All" show what their stations hold (blank: some).
    EXPECT_EQ(f.Rows(), (QStringList{"All [ ]", " Shop [ ]", "  Shop till [ ]", "  Shop office [ ]", " Bistro [ ]",
                                     "  Bistro till [ ]", "  Bistro bar [ ]"}));

    TQBits concepts(2);
    concepts.Reset(0);
    concepts.SetBit(0, true);   // concept 1
    f.frame.SetFilter(concepts);
    EXPECT_EQ(f.Rows(), (QStringList{"All", " Shop", "  Shop till [x]", "  Shop office [ ]", " Bistro", "  Bistro till [ ]",
                                     "  Bistro bar [x]"}));
    concepts.Reset(0xFFFFFFFF);
    f.frame.SetFilter(concepts);
    // A station without concept stays unticked; a click stores nothing.
    EXPECT_EQ(f.Rows().filter("[ ]"), (QStringList{"  Shop office [ ]"}));
    const QModelIndex office = f.model->index(1, 0, f.model->index(0, 0, f.model->index(0, 0)));
    ASSERT_EQ(office.data().toString(), "Shop office");
    f.model->setData(office, Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(f.Rows().filter("[ ]"), (QStringList{"  Shop office [ ]"}));
    EXPECT_TRUE(f.frame.GetFilter().GetBit(0) && f.frame.GetFilter().GetBit(1));
}
