#include "core/AppForm.h"
#include "core/DravikData.h"
#include "core/InfoForm.h"
#include "core/MessageBoxes.h"
#include "core/Services.h"
#include "core/TallricForm.h"
#include "core/TallricPages.h"
#include "core/tests/RecordingPage.h"
#include "plugin-api/TallricPage.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QStringListModel>
#include <QTreeView>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

namespace {

QByteArray Le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray Entry(qint32 id, quint32 disabled, const QByteArray &libName, int length = -1)
{
    QByteArray bytes = Le32(id) + Le32(qint32(disabled));
    QByteArray len(2, '\0');
    qToLittleEndian<quint16>(quint16(length < 0 ? libName.size() : length), len.data());
    return bytes + len + libName;
}

void Load(TTallricPages &pages, const QByteArray &stream)
{
    QByteArray copy = stream;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    pages.LoadFromStream(buffer);
}

} // namespace

class PagesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        TallricForms::UnregisterPageClass("TProductViewForm");
        TallricForms::UnregisterPageClass("TPromoView");
    }
    QStringList Boxes;
};


TEST_F(PagesFixture, GetPageMakesBuiltPagesPlaceholdersAndNone)
{
    TallricForms::RegisterPageClass("TProductViewForm", [](QWidget *owner) { return new TRecordingPage(owner); }, true);
    EXPECT_FALSE(TallricForms::RegisterPageClass("TNoSuchView", [](QWidget *owner) { return new TRecordingPage(owner); }));
    TTallricPages pages;
    TPagePanel panel;
    const QList<int> withoutClass = {1, 2, 6, 10, 14, 15, 18, 19, 22, 25, 26, 27, 28, 29, 30, 47, 54, 55, 58, 59, 65, 71, 73};
    for (int id = 0; id <= TallricForms::MaxPageID; ++id) {
        TPageData *data = pages.GetPage(id);
        ASSERT_EQ(pages.GetPage(id), data) << id;   // made once
        EXPECT_EQ(data->ID(), id);
        EXPECT_EQ(data->PageClass == nullptr, withoutClass.contains(id)) << id;
        std::unique_ptr<TTallricForm> page(data->CreatePage(&panel));
        EXPECT_EQ(page == nullptr, withoutClass.contains(id)) << id;
        if (id == 11) {
            EXPECT_NE(dynamic_cast<TRecordingPage *>(page.get()), nullptr);
            EXPECT_TRUE(data->PageClass->SingleInstance);
            EXPECT_EQ(data->Name(), "Products");
        } else if (id == 0) {
            EXPECT_NE(dynamic_cast<TInfoForm *>(page.get()), nullptr);   // the front page is the core's own
        } else if (page) {
            EXPECT_TRUE(data->PageClass->Placeholder) << id;
            EXPECT_EQ(page->parentWidget(), &panel);
        }
    }
    std::unique_ptr<TTallricForm> promo(pages.GetPage(12)->CreatePage(&panel));
    const auto *text = promo->findChild<QLabel *>("PlaceholderText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("Promotions (page 12)")) << text->text().toStdString();
    EXPECT_EQ(pages.GetPage(32)->Name(), "");
    EXPECT_EQ(pages.GetPage(32)->PageClass->ClassName, "TProdRestForm");
    EXPECT_EQ(pages.GetPage(1000)->PageClass, nullptr);   // a plug-in page brings its own class
    EXPECT_EQ(pages.GetPage(-1)->PageClass, nullptr);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(PagesFixture, FailedCreationIsReportedAndAnswersNone)
{
    TallricForms::RegisterPageClass("TPromoView", [](QWidget *) -> TTallricForm * { throw Exception("no promotion tables"); });
    TTallricPages pages;
    EXPECT_EQ(pages.GetPage(12)->CreatePage(nullptr), nullptr);
    EXPECT_EQ(Boxes, QStringList{"Can not open page TPromoView. Reason: no promotion tables"});
}

TEST(PageDefinitions, ReadAndWrittenByteExact)
{
    // A plug-in name with bytes that only Windows-1252 (or nothing) defines must come back unchanged.
    const QByteArray stream = Le32(3) + Entry(11, 0x0A, "") + Entry(1001, 0, "Plug\x81\xE4.trp") + Entry(17, 0x80000001u, "");
    TTallricPages pages;
    Load(pages, stream);
    EXPECT_EQ(pages.GetPage(11)->DisabledActions, 0x0Au);
    EXPECT_EQ(pages.GetPage(1001)->LibName.size(), 10);
    EXPECT_EQ(pages.GetPage(17)->DisabledActions, 0x80000001u);

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    out.write(Le32(3));
    for (int id : {11, 1001, 17}) {
        out.write(Le32(id));
        pages.GetPage(id)->SaveToStream(out);
    }
    EXPECT_EQ(written.toHex(), stream.toHex());
}

TEST(PageDefinitions, EdgeCasesAndDamage)
{
    TTallricPages pages;
    pages.GetPage(1003)->LibName = "Kept.trp";
    pages.GetPage(11)->DisabledActions = 2;
    // Length 0 keeps the library name; the commands are always replaced; the later twin wins.
    Load(pages, Le32(3) + Entry(1003, 4, "") + Entry(11, 8, "") + Entry(11, 6, ""));
    EXPECT_EQ(pages.GetPage(1003)->LibName, "Kept.trp");
    EXPECT_EQ(pages.GetPage(1003)->DisabledActions, 4u);
    EXPECT_EQ(pages.GetPage(11)->DisabledActions, 6u);

    const int before = pages.Count();
    Load(pages, Le32(0));
    Load(pages, Le32(-5) + Entry(40, 1, ""));
    Load(pages, QByteArray("\x01\x00", 2));
    EXPECT_EQ(pages.Count(), before);

    // A name longer than its 256-byte field, or a stream ending inside an entry, is damage, and
    // nothing of that stream is taken.
    const QByteArray damaged[] = {
        Le32(2) + Entry(11, 1, "") + Entry(1003, 0, QByteArray(300, 'x')),
        Le32(2) + Entry(11, 1, "") + Entry(1003, 0, QByteArray(257, 'x'), 257),
        Le32(2) + Entry(11, 1, "") + Entry(1003, 0, "Short", 20),
        Le32(2) + Entry(11, 1, "") + Le32(1003),
    };
    for (const QByteArray &stream : damaged) {
        EXPECT_THROW(Load(pages, stream), EPageDefinitionError);
        EXPECT_EQ(pages.GetPage(11)->DisabledActions, 6u);
        EXPECT_EQ(pages.GetPage(1003)->LibName, "Kept.trp");
    }
    // Exactly 256 bytes still fits.
    Load(pages, Le32(1) + Entry(1003, 0, QByteArray(256, 'y')));
    EXPECT_EQ(pages.GetPage(1003)->LibName, QString(256, 'y'));
}

TEST(PageCommands, DisabledCommandsFollowTheGroupsRights)
{
    TTallricPages pages;
    Load(pages, Le32(1) + Entry(11, (1u << CMD_ADD) | (1u << CMD_ERASE), ""));
    TRecordingPage page;
    page.DisableCommands(pages.GetPage(11)->DisabledActions);
    EXPECT_FALSE(page.CommandEnable(CMD_ADD));
    EXPECT_TRUE(page.CommandEnable(CMD_ADD, true));   // forced: the page's own flag
    EXPECT_TRUE(page.CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    EXPECT_FALSE(page.CommandEnable(CMD_SEEK));       // off until the page offers a seek
    EXPECT_FALSE(page.CommandEnable(CMD_FIRST));      // no navigation in the base
    EXPECT_TRUE(page.CommandEnable(CMD_QUIT));
    EXPECT_FALSE(page.CommandEnable(40));
    EXPECT_TRUE(page.CommandEnable(40, true));
    EXPECT_FALSE(page.CommandEnable(-1));
    page.SetCommandEnable(CMD_CHANGE, false);
    EXPECT_FALSE(page.CommandEnable(CMD_CHANGE));
    page.SetCommandEnable(CMD_SEEK, true);
    EXPECT_TRUE(page.CommandEnable(CMD_SEEK));
    page.SetCommandEnable(CMD_FIRST, true);           // navigation has no flag: CanNavigate decides
    EXPECT_FALSE(page.CommandEnable(CMD_FIRST));
    EXPECT_FALSE(page.GetCommandEnable(40));
    EXPECT_EQ(page.AccessibleCommandSet(), 4094u & ~0x0Au);

    for (int command = 0; command <= 12; ++command)
        page.ExecuteCommand(command);
    EXPECT_EQ(page.Calls, QStringList({"Add", "Change", "Delete", "Navigate1", "Navigate2", "Navigate3", "Navigate4", "Seek",
                                        "Preview", "Print"}));
    EXPECT_EQ(page.CommandName(CMD_QUIT), "Exit");
    EXPECT_EQ(page.CommandName(CMD_FORM), "");
}

namespace {
// A page with nothing of its own but a main grid.
class TGridPage : public TTallricForm {
public:
    QTreeView Grid;
    QAbstractItemView *MainGrid() const override { return const_cast<QTreeView *>(&Grid); }
};
} // namespace

// The ribbon's navigation moves the current row of the page's main grid, and is on only where it
// can move; a grid of no rows offers none.
TEST(PageCommands, NavigationMovesTheMainGrid)
{
    TGridPage page;
    QStringListModel rows;
    page.Grid.setModel(&rows);
    const auto enabled = [&] {
        QString flags;
        for (int command = CMD_FIRST; command <= CMD_LAST; ++command)
            flags += page.CommandEnable(command) ? u'1' : u'0';
        return flags;
    };
    EXPECT_EQ(enabled(), "0000");
    rows.setStringList({"a", "b", "c"});
    struct Step { int command; int row; const char *enabled; };
    const Step steps[] = {
        {CMD_LAST, 2, "1100"}, {CMD_PRIOR, 1, "1111"}, {CMD_FIRST, 0, "0011"}, {CMD_NEXT, 1, "1111"}, {CMD_NEXT, 2, "1100"},
    };
    for (const Step &step : steps) {
        page.ExecuteCommand(step.command);
        EXPECT_EQ(page.Grid.currentIndex().row(), step.row) << step.command;
        EXPECT_EQ(enabled(), step.enabled) << step.command;
    }
    page.Grid.setModel(nullptr);
}

namespace {
// Records the seeks asked for and chooses what it was told to.
class TFakeProductSeek : public IProductSeek {
public:
    bool SelectProduct(TProductChoice &choice) override
    {
        Started << QStringLiteral("%1 %2").arg(choice.PLU.ToDouble()).arg(choice.Group);
        if (!Choose)
            return false;
        choice.PLU = Money::FromInt(1004);
        choice.Description = QStringLiteral("Rye bread");
        choice.Group = QStringLiteral("Bakery");
        choice.VAT = 2;
        choice.Price[0] = Money::Parse(u"3.80");
        choice.Price[7] = Money::Parse(u"4.10");
        return true;
    }
    bool SelectProductList(QList<TProductInfo *> &, bool includeNotLinked) override
    {
        Asked << includeNotLinked;
        return true;
    }
    QList<bool> Asked;
    QStringList Started;
    bool Choose = true;
};
} // namespace

TEST(PagePanel, PassesSizeAndPagesSeekThroughTheRegistry)
{
    TPagePanel panel;
    TTallricPages pages;
    TallricForms::RegisterPageClass("TPromoView", [](QWidget *owner) { return new TRecordingPage(owner); });
    std::unique_ptr<TTallricForm> page(pages.GetPage(12)->CreatePage(&panel));
    TallricForms::UnregisterPageClass("TPromoView");
    ASSERT_EQ(panel.Page(), page.get());

    QList<TProductInfo *> chosen;
    const auto seek = std::make_shared<TFakeProductSeek>();
    Services().ProductSeek.Provide(seek);
    EXPECT_FALSE(page->SelectProductList(chosen, false));   // nobody answers the panel
    panel.OnSeekProduct = PagePanelSeekProduct;             // as the main window does
    EXPECT_TRUE(page->SelectProductList(chosen, true));
    EXPECT_TRUE(page->SelectProductList(chosen, false));
    EXPECT_EQ(seek->Asked, (QList<bool>{true, false}));
    TRecordingPage loose;
    EXPECT_FALSE(loose.SelectProductList(chosen, false));   // no owner

    // A single seek fills the shared record: the number and prices times 10000, texts by handle.
    TProductDef record{};
    record.PLU = 1001 * 10000;
    record.Group = TallricTextNew("3");
    ASSERT_TRUE(panel.SeekProduct(quintptr(&record), TALLRIC_SEEK_SINGLE));
    EXPECT_EQ(seek->Started, QStringList{"1001 3"});
    EXPECT_EQ(record.PLU, 1004 * 10000);
    EXPECT_STREQ(TallricTextGet(record.Description), "Rye bread");
    EXPECT_STREQ(TallricTextGet(record.Group), "Bakery");
    EXPECT_EQ(record.VAT, 2);
    EXPECT_EQ(record.Price[0], 38000);
    EXPECT_EQ(record.Price[7], 41000);
    // Nothing chosen leaves the record as it was.
    seek->Choose = false;
    const TProductDef before = record;
    EXPECT_FALSE(panel.SeekProduct(quintptr(&record), TALLRIC_SEEK_SINGLE));
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
    TallricTextRelease(record.Description);
    TallricTextRelease(record.Group);
    Services().ProductSeek.Provide(nullptr);
    EXPECT_FALSE(panel.SeekProduct(quintptr(&record), TALLRIC_SEEK_SINGLE));   // no seek service

    panel.resize(300, 200);
    panel.show();
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->size(), QSize(300, 200));
}

TEST(PageSettings, KeptUnderThePageTableClassName)
{
    QTemporaryDir dir;
    TDravikData data;
    data.FormsPath = dir.path() + '/';
    data.CurrentUserName = "Anna";
    QFile(data.LayoutPath() + "Tallric.ini").open(QIODevice::WriteOnly);
    SetDravikData(&data);
    TPagePanel panel;
    TTallricPages pages;
    // Two page classes without a meta-object of their own.
    TallricForms::RegisterPageClass("TPromoView", [](QWidget *owner) { return new TRecordingPage(owner); });
    TallricForms::RegisterPageClass("TUserGroupsView", [](QWidget *owner) { return new TRecordingPage(owner); });
    std::unique_ptr<TTallricForm> promotions(pages.GetPage(12)->CreatePage(&panel));
    std::unique_ptr<TTallricForm> groups(pages.GetPage(9)->CreatePage(&panel));
    TallricForms::UnregisterPageClass("TPromoView");
    TallricForms::UnregisterPageClass("TUserGroupsView");
    EXPECT_EQ(promotions->FormName(), "TPromoView");
    EXPECT_EQ(groups->FormName(), "TUserGroupsView");
    EXPECT_TRUE(promotions->StoreFormVariable("Split", "120"));
    EXPECT_TRUE(groups->StoreFormVariable("Split", "300"));
    EXPECT_EQ(promotions->LoadFormVariable("Split"), "120");
    EXPECT_EQ(groups->LoadFormVariable("Split"), "300");
    SetDravikData(nullptr);
}

TEST(PageDispatcher, LivesWithTheMainWindow)
{
    {
        TAppForm form;
        ASSERT_NE(TallricPages(), nullptr);
        EXPECT_EQ(TallricPages()->GetPage(11)->Name(), "Products");
    }
    EXPECT_EQ(TallricPages(), nullptr);
}
