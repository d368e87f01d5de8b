#include "core/AppForm.h"
#include "core/DravikData.h"
#include "core/PluginExports.h"
#include "core/NavBarStream.h"
#include "core/PluginPages.h"
#include "core/TallricForm.h"
#include "core/TallricPages.h"
#include "core/tests/FakeUserDirectory.h"
#include "foundation/QBits.h"
#include "foundation/TallricMenuPlanners.h"
#include "foundation/ValidityEx.h"
#include "platform/ui/NavBar.h"
#include "plugin-api/TallricPlugin.h"

#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace PluginPagesTests {

namespace api = TallricPluginApi;

// Page definitions naming libraries: page ID, disabled commands, library.
QByteArray LibraryDefinitions(const QList<std::tuple<int, TCommandSet, QByteArray>> &entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint32(entries.size());
    for (const auto &[id, commands, library] : entries) {
        out << qint32(id) << quint32(commands) << quint16(library.size());
        out.writeRawData(library.constData(), int(library.size()));
    }
    return bytes;
}

QStringList Links(const TNavBar &bar)
{
    QStringList links;
    for (QTreeWidgetItem *link : bar.Links())
        links << QStringLiteral("%1 %2 %3").arg(link->parent()->text(0), link->text(0)).arg(TNavBar::Tag(link));
    return links;
}

class TFakeProducts : public IPluginProducts {
public:
    QString SupplierName(int) override { return {}; }
    void UpdateProductInfo(int plu) override { Updated << plu; }
    bool PosValidityWithConcepts(int) override { return true; }
    TProductInfo *Product(int) override { return nullptr; }
    int ProductNumber(const TProductInfo &) override { return 0; }
    QString ProductName(const TProductInfo &) override { return {}; }
    int ProductGroup(const TProductInfo &) override { return 0; }
    Money ProductPrice(int plu, int level) override { return plu == 42 && level == 2 ? Money::FromRaw(12345) : Money(); }
    // The seeks offer products 1 to 4 and note what reached them; the user always cancels.
    bool SelectProducts(QList<TProductInfo *> &, const std::function<bool(int plu)> &offered) override
    {
        for (int plu = 1; plu <= 4; ++plu)
            if (offered(plu))
                Offered << plu;
        return false;
    }
    bool SelectPlannerProducts(QList<TProductInfo *> &, const QList<int> &planners) override
    {
        Planners = planners;
        return false;
    }
    QList<int> Updated, Offered, Planners;
};

class PluginPagesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid() && Outside.isValid());
        Data.PluginPath = Folder.path();
        SetDravikData(&Data);
        PluginExports::Products().Provide(Products);
    }
    void TearDown() override
    {
        PluginExports::Products().Provide(nullptr);
        SetDravikData(nullptr);
    }
    void Install(const char *library, const QString &name, QFileDevice::Permissions extra = {})
    {
        const QString path = Folder.filePath(name);
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(library), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | extra);
    }

    QTemporaryDir Folder, Outside;
    TDravikData Data;
    std::shared_ptr<TFakeProducts> Products = std::make_shared<TFakeProducts>();
};

} // namespace PluginPagesTests

using namespace PluginPagesTests;

TEST_F(PluginPagesFixture, LibrariesOfTheFolderGetTheirPagesAndSiblings)
{
    Install(TEST_SAMPLE_PAGE, "sample.trp");
    Install(TEST_SAMPLE_PAGE_WITHOUT_CLASS, "noclass.trp");
    Install(TEST_SAMPLE_PAGE, "shared.TRP", QFile::WriteOther);
    ASSERT_TRUE(QFile::copy(TEST_SAMPLE_PAGE, Outside.filePath("outside.trp")));
    ASSERT_TRUE(QFile::link(Outside.filePath("outside.trp"), Folder.filePath("linked.trp")));
    Install(TEST_SAMPLE_PAGE, "notapage.dll");

    TNavBar bar;
    TTallricPages pages;
    bar.AddLink(bar.AddGroup("Sales", 1), "Products", 11);
    bar.AddGroup("Extras", 7);
    PluginPages::InstallExtPages(pages, bar, Folder.path());

    // Only sample.trp serves: the library without a page class, the one any user may write and
    // the link out of the folder are not offered. Siblings go to the first group without a group
    // of their own, and the third sibling, not exported, ends them.
    EXPECT_EQ(Links(bar), (QStringList{"Sales Products 11", "Sales Sample sibling 1001", "Sales Sample editing 1002",
                                       "Extras Sample page 1000"}));
    const TPageData *main = pages.FindPage(1000);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->LibName, "sample.trp");
    EXPECT_EQ(main->Title, "Sample page");
    EXPECT_EQ(main->GroupIndex, 7);
    EXPECT_EQ(main->ItemIndex, 3);
    EXPECT_EQ(pages.FindPage(1002)->SiblingMenuIndex, 2);
    EXPECT_EQ(pages.FindPage(1002)->LibHandle, main->LibHandle);
    EXPECT_EQ(pages.Count(), 3);

    bar.AddLink(bar.Group(0), "Later", 1005);
    EXPECT_EQ(PluginPages::NewPageID(bar), 1006);
    TNavBar empty;
    EXPECT_EQ(PluginPages::NewPageID(empty), 1000);
}

TEST_F(PluginPagesFixture, AGroupLayoutLoadsItsLibraryAndThePageOpensAndCallsTheProgram)
{
    Install(TEST_SAMPLE_PAGE, "sample.trp");
    auto directory = std::make_shared<TFakeUserDirectory>();
    directory->UserList = {{1, "anna", "secret", "", 3, false, true}};
    directory->Groups = {{3, "Shop", {}, false, {}}};
    Data.SetUserDirectory(directory);
    Data.PrivUser = true;   // the supervisor, user 0

    TAppForm form;
    TNavBar layout;
    layout.AddLink(layout.AddGroup("Mine", 0), "My page", 1000);
    // The group withdrew command 2 from the library's page: its sibling for that command is not offered.
    const QByteArray definitions = LibraryDefinitions({{1000, CommandBit(2), "sample.trp"}});
    EXPECT_TRUE(form.LoadExplorerBar(NavBarStream::Save(layout), definitions));
    EXPECT_EQ(Links(*form.NavBar()), (QStringList{"Mine My page 1000", "Mine Sample sibling 1001"}));

    TTallricForm *page = form.CreatePage(1000, false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "Main");
    EXPECT_EQ(form.ActiveForm(), page);
    EXPECT_EQ(page->findChild<QLabel *>("User")->text(), "Supervisor");
    EXPECT_EQ(page->findChild<QLabel *>("Price")->text(), "12345");
    const TQBits *bits = ExtGetValidityBits(QStringLiteral("TProductValidity"), 42);
    ASSERT_NE(bits, nullptr);
    QStringList set;
    for (int bit = 0; bit < bits->Size(); ++bit)
        if (bits->GetBit(bit))
            set << QString::number(bit);
    EXPECT_EQ(page->findChild<QLabel *>("Validity")->text(), QStringLiteral("%1:%2").arg(set.size()).arg(set.join(u',')));

    // The library of a page is loaded once; the next user's bar makes the pages anew.
    EXPECT_FALSE(PluginPages::LoadExternalPage(*TallricPages(), *form.NavBar(), form.NavBar()->Links().first(), Folder.path()));
    form.CloseTab(0);
    EXPECT_TRUE(form.LoadExplorerBar(NavBarStream::Save(layout), definitions));
    EXPECT_EQ(Links(*form.NavBar()), (QStringList{"Mine My page 1000", "Mine Sample sibling 1001"}));
    // Without a group layout every library of the folder is installed, once however often.
    form.InstallPlugInPages();
    form.InstallPlugInPages();
    EXPECT_EQ(Links(*form.NavBar()), (QStringList{"Mine Sample page 1000", "Mine Sample sibling 1001", "Mine Sample editing 1002"}));
}

TEST_F(PluginPagesFixture, ALayoutItemWhoseLibraryDoesNotServeIsRemoved)
{
    Install(TEST_SAMPLE_PAGE_WITHOUT_CLASS, "noclass.trp");
    TAppForm form;
    TNavBar layout;
    QTreeWidgetItem *group = layout.AddGroup("Mine", 0);
    layout.AddLink(group, "No class", 1000);
    layout.AddLink(group, "Missing", 1001);
    layout.AddLink(group, "Outside", 1002);
    layout.AddLink(group, "Products", 11);
    EXPECT_TRUE(form.LoadExplorerBar(NavBarStream::Save(layout),
                                     LibraryDefinitions({{1000, 0, "noclass.trp"}, {1001, 0, "missing.trp"}, {1002, 0, "../outside.trp"}})));
    EXPECT_EQ(Links(*form.NavBar()), QStringList{"Mine Products 11"});
}

TEST_F(PluginPagesFixture, ExportsAnswerForTheUserAndHisStations)
{
    const auto text = [](char *answer) {
        const QString value = QString::fromUtf8(answer);
        api::TallricFreeText(answer);
        return value;
    };
    EXPECT_EQ(text(api::ExtGetUserName(5)), "");   // nobody logged on
    Data.PrivUser = true;
    EXPECT_EQ(text(api::ExtGetUserName(5)), "Supervisor");

    // Rights and the managers' stations are the till configuration's to answer: without it, nothing.
    EXPECT_EQ(api::ExtPosIsValidForROM(3), 0);
    EXPECT_EQ(api::ExtProdIsValidForROM(3), 0);
    EXPECT_EQ(api::ExtBUIsValidForROM(1), 0);
    EXPECT_EQ(api::ExtConceptIsValidForROM(1), 0);
    EXPECT_EQ(api::ExtGetPermission("sample.trp", 2), 0);
    EXPECT_EQ(api::ExtGetIsCurrUserROM(), 0);

    // Prices nobody provides yet answer "no price"; the product list's go through.
    int64_t price = -1;
    EXPECT_EQ(api::ExtGetConceptPrice(42, 2, 0, &price), 0);
    EXPECT_EQ(api::ExtGetLocationPrice(42, 2, 0, &price, nullptr, 0), 0);
    EXPECT_EQ(price, -1);
    EXPECT_EQ(api::ExtProductProductPrice(42, 2), 12345);
    api::ExtUpdateProductInfo(42);
    EXPECT_EQ(Products->Updated, QList<int>{42});
    EXPECT_EQ(api::ExpSeekClient(nullptr, -1), 0);
    EXPECT_EQ(api::ExtGetPosIDList(nullptr, 0), 0);   // no stations read

    // The filtered seeks pass the library's filter and planners on; a cancelled seek hands nothing out.
    int32_t *plus = nullptr;
    int32_t count = -1;
    const api::TallricProductFilter even = [](void *, int32_t plu) { return plu % 2 == 0 ? 1 : 0; };
    EXPECT_EQ(api::ExtSelectProduct(&plus, &count, even, nullptr), 0);
    EXPECT_EQ(Products->Offered, (QList<int>{2, 4}));
    const int32_t planners[] = {3, -1, 70};
    EXPECT_EQ(api::ExtSeekProductListPlannerFilter(&plus, &count, planners, 3), 0);
    EXPECT_EQ(Products->Planners, (QList<int>{3, 70}));
    EXPECT_EQ(plus, nullptr);
    EXPECT_EQ(count, -1);
}

TEST(PluginExports, PlannersScannerAndTheExportTable)
{
    EXPECT_EQ(api::ExtRegisterPlanner(77, "Lunch"), 1);
    EXPECT_EQ(api::ExtRegisterPlanner(77, "Dinner"), 0);
    const api::TallricPlanners *planners = api::TallricMenuPlanners();
    EXPECT_EQ(static_cast<const void *>(planners), static_cast<const void *>(&TallricMenuPlanners()));
    bool found = false;
    for (int i = 0; i < api::TallricPlannerCount(planners); ++i)
        if (api::TallricPlannerID(planners, i) == 77) {
            char *name = api::TallricPlannerName(planners, i);
            EXPECT_STREQ(name, "Lunch");
            api::TallricFreeText(name);
            found = true;
        }
    EXPECT_TRUE(found);

    ASSERT_EQ(DravikData(), nullptr);
    EXPECT_EQ(api::OpenScanner([](const char *, int32_t) {}, nullptr), 0);
    api::CloseScanner();

    // Ordinals 1 to 29 in order, each exported by its plain C name.
    const QList<PluginExports::TExport> &table = PluginExports::Table();
    for (int ordinal = 1; ordinal <= 29; ++ordinal)
        EXPECT_EQ(table.at(ordinal - 1).Ordinal, ordinal);
    for (const PluginExports::TExport &entry : table)
        EXPECT_EQ(dlsym(RTLD_DEFAULT, entry.Name), reinterpret_cast<void *>(entry.Address)) << entry.Name;
    EXPECT_EQ(api::TallricPluginApiVersion(), TALLRIC_PLUGIN_API_VERSION);
}
