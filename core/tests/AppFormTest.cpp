/*
 * Drives the main window through its public methods, its navigation bar and its actions, with
 * recording pages standing in for the real ones. Tests register a page class under a name, open
 * pages by number with CreatePage or a clicked link, then read the effects from the tabs, the
 * page's Calls list or the captured message boxes. The page class registry, the message box hook,
 * the services and the language dictionary outlive a single test, so what a test installs there is
 * taken out again at its end. Forms built on changed registrations often sit in an inner block, so
 * that they are destroyed before this clean-up.
 */
#include "core/AppForm.h"
#include "core/MessageBoxes.h"
#include "core/NavBarStream.h"
#include "core/TallricForm.h"
#include "core/TallricPages.h"
#include "core/tests/RecordingPage.h"
#include "foundation/FileDictionary.h"
#include "foundation/LanguageManager.h"
#include "platform/os/Exception.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/Ribbon.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A recording page that may refuse to close and has every command enabled.
class TCommandPage : public TRecordingPage {
public:
    using TRecordingPage::TRecordingPage;
    // Tests flip this while the page is open, and the next attempt to close, replace or leave the
    // page sees the new value.
    bool MayClose = true;
    // Ignores the command number, so when a command is off in a test the cause lies outside this
    // method, as with DisableCommands.
    bool DoCommandEnable(int) const override { return true; }
    bool FormCanClose() override { return MayClose; }
};

// A page with tool bars of its own: "Extra" (tag 0) is merged into the ribbon, "Own" (tag 1) is not.
class TBarPage : public TCommandPage {
public:
    explicit TBarPage(QWidget *owner)
        : TCommandPage(owner)
    {
        // The two bars differ only in name and tag, so a test that finds just one of them in the
        // ribbon shows that the tag decides.
        for (const auto &[name, tag] : {std::pair{"Extra", 0}, std::pair{"Own", 1}}) {
            auto *bar = new QToolBar(this);
            bar->setObjectName(name);
            bar->setWindowTitle(name);
            bar->setProperty("tag", tag);
            // The first action carries the bar's name, for example "Extra action", which lets a
            // test see that a merged bar brought its actions along.
            bar->addAction(new QAction(QStringLiteral("%1 action").arg(name), bar));
            Bars << bar;
        }
    }
    QList<QToolBar *> BarManager() const override { return Bars; }
    // The bars are children of the page, which deletes them; the list only refers to them.
    QList<QToolBar *> Bars;
};

// Finds a link by its page number and returns the first match, or nullptr when the bar has none.
// Callers here pass the result straight on, so they must ask for a page that the bar holds.
QTreeWidgetItem *LinkOf(const TNavBar &bar, int pageID)
{
    for (QTreeWidgetItem *link : bar.Links())
        if (TNavBar::Tag(link) == pageID)
            return link;
    return nullptr;
}

} // namespace

class AppFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook reads Answer each time a box is asked for, so a test can change the reply
        // between two triggers. Boxes keeps the texts in the order they came.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return Answer;
        });
        // Page 11, the products page, is built from this class name, which is why tests may cast
        // the page they get for 11 to TCommandPage.
        TallricForms::RegisterPageClass("TProductViewForm", [](QWidget *owner) { return new TCommandPage(owner); });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before the fixture does; a later box
        // would otherwise call into a dead object.
        MessageBoxes::SetHook({});
        TallricForms::UnregisterPageClass("TProductViewForm");
    }
    QStringList Boxes;
    // Starts as No, so a confirmation stops its action unless the test sets another reply.
    int Answer = QMessageBox::No;
};

TEST_F(AppFormFixture, RibbonCommandsAndShortcutsReachTheActivePage)
{
    TAppForm form;
    EXPECT_EQ(form.ActiveForm(), nullptr);
    form.UpdateActions();
    EXPECT_FALSE(form.CommandAction(CMD_ADD)->isEnabled());   // no page: no commands
    auto *page = static_cast<TCommandPage *>(form.CreatePage(11, false));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(form.ActiveForm(), page);
    EXPECT_EQ(page->GetCommandButton(CMD_ADD), form.CommandAction(CMD_ADD));   // the page got the ribbon's buttons
    // Relies on the command numbers being consecutive from CMD_ADD to CMD_PRINT: ten commands, ten
    // recorded calls. Erase is among them and runs without a question, because confirmation is not
    // switched on yet.
    for (int command = CMD_ADD; command <= CMD_PRINT; ++command)
        form.CommandAction(command)->trigger();
    EXPECT_EQ(page->Calls, (QStringList{"Add", "Change", "Delete", "Navigate1", "Navigate2", "Navigate3", "Navigate4", "Seek",
                                        "Preview", "Print"}));

    // Erase asks first when the page wants it; No stops it.
    page->Calls.clear();
    page->SetDelConfirmation(true);
    form.CommandAction(CMD_ERASE)->trigger();
    EXPECT_TRUE(page->Calls.isEmpty());
    ASSERT_EQ(Boxes.size(), 1);
    Answer = QMessageBox::Yes;
    form.CommandAction(CMD_ERASE)->trigger();
    EXPECT_EQ(page->Calls, QStringList{"Delete"});

    // The keys of the commands.
    page->Calls.clear();
    form.show();
    form.activateWindow();
    // Shortcuts are delivered only in an active window, so the key clicks below must wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const std::pair<Qt::Key, QString> keys[] = {{Qt::Key_F2, "Add"},       {Qt::Key_F3, "Change"},   {Qt::Key_F5, "Navigate1"},
                                                {Qt::Key_F6, "Navigate2"}, {Qt::Key_F7, "Seek"},     {Qt::Key_F8, "Navigate3"},
                                                {Qt::Key_F9, "Navigate4"}, {Qt::Key_F10, "Preview"}, {Qt::Key_F11, "Print"}};
    QStringList expected;
    for (const auto &[key, call] : keys) {
        QTest::keyClick(&form, key);
        expected << call;
    }
    EXPECT_EQ(page->Calls, expected);

    // A command the user's group may not use stays off.
    page->DisableCommands(CommandBit(CMD_ADD));
    // The actions are brought up to date by this call, so it has to follow the change in the
    // page's rights.
    form.UpdateActions();
    EXPECT_FALSE(form.CommandAction(CMD_ADD)->isEnabled());
    EXPECT_TRUE(form.CommandAction(CMD_CHANGE)->isEnabled());
}

TEST_F(AppFormFixture, NavigationLinksOpenTheirPagesInTabs)
{
    TAppForm form;
    TNavBar &bar = *form.NavBar();
    ASSERT_EQ(bar.GroupCount(), 9);
    EXPECT_EQ(bar.Group(2)->text(0), "Product data");
    EXPECT_EQ(TNavBar::Tag(bar.Group(8)), 12);

    bar.ClickLink(LinkOf(bar, 12), false);   // Promotions: not built yet
    ASSERT_NE(form.ActiveForm(), nullptr);
    EXPECT_NE(form.ActiveForm()->findChild<QLabel *>("PlaceholderText"), nullptr);
    EXPECT_EQ(form.PageTabs()->tabText(0), "Promotions");

    bar.ClickLink(LinkOf(bar, 11), false);   // replaces the page of the active tab
    EXPECT_EQ(form.PageTabs()->count(), 1);
    EXPECT_EQ(form.PageTabs()->tabText(0), "Products");
    EXPECT_NE(dynamic_cast<TCommandPage *>(form.ActiveForm()), nullptr);

    bar.ClickLink(LinkOf(bar, 12), true);   // Ctrl: beside it
    EXPECT_EQ(form.PageTabs()->count(), 2);
    EXPECT_EQ(form.PageTabs()->currentIndex(), 1);
    bar.ClickLink(LinkOf(bar, 11), false);   // already open: only activated
    EXPECT_EQ(form.PageTabs()->count(), 2);
    EXPECT_EQ(form.PageTabs()->currentIndex(), 0);
    // The tabs are now Products, Promotions, Products, and the new copy at index 2 is the active
    // one.
    bar.ClickLink(LinkOf(bar, 11), true);   // Ctrl: a second copy
    EXPECT_EQ(form.PageTabs()->count(), 3);

    EXPECT_EQ(form.CreatePage(14, false), nullptr);   // the Keyboards item has no page
    EXPECT_EQ(form.PageTabs()->count(), 3);

    // A page that refuses to close keeps its tab: no link replaces it, no tab change leaves it.
    auto *page = static_cast<TCommandPage *>(form.ActiveForm());
    page->MayClose = false;
    bar.ClickLink(LinkOf(bar, 17), false);
    EXPECT_EQ(form.ActiveForm(), page);
    // The refusing page is at index 2; the switch to 0 is undone, so the index reads 2 again.
    form.PageTabs()->setCurrentIndex(0);
    EXPECT_EQ(form.PageTabs()->currentIndex(), 2);
    page->MayClose = true;
}

TEST_F(AppFormFixture, ClosingTabsKeepsTheLastOne)
{
    TAppForm form;
    ASSERT_NE(form.CreatePage(11, false), nullptr);
    EXPECT_FALSE(form.PageTabs()->tabsClosable());
    // The form is not shown in this test, so isVisible would be false in any case; isHidden tells
    // whether the button itself was hidden.
    EXPECT_TRUE(form.TabList()->isHidden());
    EXPECT_FALSE(form.CloseTab(0));   // the last tab never closes
    ASSERT_NE(form.CreatePage(12, true), nullptr);
    EXPECT_TRUE(form.PageTabs()->tabsClosable());

    // The list of tabs goes to the tab chosen.
    EXPECT_FALSE(form.TabList()->isHidden());
    QMenu *list = form.TabList()->menu();
    // Emitted by hand so that the menu brings its entries up to date without being opened, which
    // would block the test.
    emit list->aboutToShow();
    ASSERT_EQ(list->actions().size(), 2);
    EXPECT_EQ(list->actions()[0]->text(), "Products");
    list->actions()[0]->trigger();
    EXPECT_EQ(form.PageTabs()->currentIndex(), 0);

    // The checks above do not stop the test when they fail, so this makes sure that the products
    // page is the active one before it is cast.
    form.PageTabs()->setCurrentIndex(0);
    auto *page = static_cast<TCommandPage *>(form.ActiveForm());
    page->MayClose = false;
    EXPECT_FALSE(form.CloseTab(0));
    EXPECT_EQ(form.PageTabs()->count(), 2);
    page->MayClose = true;
    // With two tabs open and a willing page the close succeeds, and the remaining tab falls under
    // the last-tab rule again.
    EXPECT_TRUE(form.CloseTab(0));
    EXPECT_EQ(form.PageTabs()->count(), 1);
    EXPECT_EQ(form.PageTabs()->tabText(0), "Promotions");
    EXPECT_FALSE(form.PageTabs()->tabsClosable());
    EXPECT_TRUE(form.TabList()->isHidden());
    EXPECT_NE(form.ActiveForm(), nullptr);
}

TEST_F(AppFormFixture, APageThatFailsToOpenLeavesItsTabEmptyAndFreeForOthers)
{
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit a page factory.
    TallricForms::RegisterPageClass("TcxUserList", [](QWidget *) -> TTallricForm * { throw Exception("no users table"); });
    TAppForm form;
    ASSERT_NE(form.CreatePage(11, false), nullptr);
    EXPECT_EQ(form.CreatePage(5, false), nullptr);   // the products page is gone, its tab stays empty
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(form.PageTabs()->count(), 1);
    EXPECT_EQ(form.ActiveForm(), nullptr);
    // Reuses the empty tab instead of adding one: the count is 2 at the end, this tab plus the one
    // made for the failed page 5.
    EXPECT_NE(form.CreatePage(11, false), nullptr);   // the empty tab shows products no more
    EXPECT_EQ(form.CreatePage(5, true), nullptr);    // a new tab made for the page stays
    EXPECT_EQ(form.PageTabs()->count(), 2);
    TallricForms::UnregisterPageClass("TcxUserList");
}

TEST_F(AppFormFixture, OpenedPagesAreTranslated)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("tallric.MLD"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Fields are separated by tabs. A Text row holds the source text, an empty field and the
    // translation, so with language 2 chosen "Shelf" becomes "Schap".
    file.write("Language\t1\tEnglish\ten\t1\t1252\nLanguage\t2\tDutch\tnl\t0\t1252\nText\tShelf\t\tSchap\nText\tUsers\t\tGebruikers\n");
    file.close();
    // Shared by the whole program, so the end of the test must detach it, reset its language and
    // close it, or later tests would see Dutch captions.
    TFileDictionary &dictionary = TallricLanguageManager()->Dictionary();   // the program's own
    dictionary.SetFileName(file.fileName());
    ASSERT_TRUE(dictionary.Open());
    dictionary.SetLanguage(2);
    SetAppDictionary(&dictionary);
    TallricForms::RegisterPageClass("TcxUserList", [](QWidget *owner) {
        auto *page = new TCommandPage(owner);
        new QLabel("Shelf", page);
        return page;
    });
    {
        TAppForm form;
        TTallricForm *page = form.CreatePage(5, false);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->findChild<QLabel *>()->text(), "Schap");
        // The link shows the translation, the page keeps the designed caption as its name.
        EXPECT_EQ(LinkOf(*form.NavBar(), 5)->text(0), "Gebruikers");
        EXPECT_EQ(TallricPages()->GetPage(5)->Name(), "Users");
        EXPECT_EQ(form.PageTabs()->tabText(0), "Gebruikers");
    }
    TallricForms::UnregisterPageClass("TcxUserList");
    // Detached before it is closed, and after the form that used it is gone.
    SetAppDictionary(nullptr);
    dictionary.SetLanguage(-1);
    dictionary.Close();
}

TEST_F(AppFormFixture, ThePageShownMergesItsBarsIntoTheRibbon)
{
    TallricForms::RegisterPageClass("TcxUserList", [](QWidget *owner) { return new TBarPage(owner); });
    {
        TAppForm form;
        QWidget *home = form.Ribbon()->Tab("Home", "Home");
        // Lists the bars on the Home tab other than the ribbon's own three, each as its name and
        // the text of its first action, so a duplicate or an emptied bar shows up in the result.
        auto merged = [home] {
            QStringList names;
            for (QToolBar *bar : home->findChildren<QToolBar *>())
                if (!QStringList{"Actions", "Navigation", "Printer"}.contains(bar->objectName()))
                    names << bar->objectName() + ":" + (bar->actions().isEmpty() ? "" : bar->actions()[0]->text());
            return names;
        };
        ASSERT_NE(form.CreatePage(5, false), nullptr);
        EXPECT_EQ(merged(), QStringList{"Extra:Extra action"});
        ASSERT_NE(form.CreatePage(11, true), nullptr);   // another tab: the bar goes with its page
        EXPECT_TRUE(merged().isEmpty());
        // Back to the page that was open all along: its bar has to return although the page is not
        // created anew.
        form.PageTabs()->setCurrentIndex(0);
        EXPECT_EQ(merged(), QStringList{"Extra:Extra action"});   // merged once again, not twice
        form.PageTabs()->setCurrentIndex(1);
        form.PageTabs()->setCurrentIndex(0);
        EXPECT_EQ(merged().size(), 1);
        ASSERT_NE(form.CreatePage(12, false), nullptr);   // the page is replaced in its tab
        EXPECT_TRUE(merged().isEmpty());
        // Page 12 had replaced the bar's page in tab 0, so a new one is opened there; closing that
        // tab then tests removal by closing rather than by replacing or switching.
        ASSERT_NE(form.CreatePage(5, false), nullptr);
        EXPECT_TRUE(form.CloseTab(0));
        EXPECT_TRUE(merged().isEmpty());
    }
    TallricForms::UnregisterPageClass("TcxUserList");
}

TEST(AppFormScreen, ScreenSwitchNamesOneOfTheMonitors)
{
    EXPECT_EQ(TAppForm::MonitorOf({"tallric"}), -1);
    EXPECT_EQ(TAppForm::MonitorOf({"tallric", "-Screen=0"}), 0);
    EXPECT_EQ(TAppForm::MonitorOf({"tallric", "-Screen=first"}), -1);
    EXPECT_EQ(TAppForm::MonitorOf({"tallric", "-Screen=-1"}), -1);
    // Monitors count from 0, so the number of screens is one past the last: with one screen,
    // "/Screen=1" gives -1, the same as no switch. The slash form is accepted like the dash.
    EXPECT_EQ(TAppForm::MonitorOf({"tallric", "/Screen=" + QString::number(QGuiApplication::screens().size())}), -1);
}

TEST_F(AppFormFixture, PageSwitchOpensTheStartPage)
{
    // 0 stands for no start page, whether the switch is absent or its value is not a number.
    EXPECT_EQ(TAppForm::StartPageOf({"tallric"}), 0);
    EXPECT_EQ(TAppForm::StartPageOf({"tallric", "-Page=abc"}), 0);
    EXPECT_EQ(TAppForm::StartPageOf({"tallric", "/Page=11"}), 11);

    {
        TAppForm form;
        form.StartApp({"tallric", "-Page=11"});
        EXPECT_NE(dynamic_cast<TCommandPage *>(form.ActiveForm()), nullptr);
    }
    TAppForm form;
    // Without the switch the window still opens a page, the one titled "About".
    form.StartApp({"tallric"});
    ASSERT_NE(form.ActiveForm(), nullptr);
    EXPECT_EQ(form.PageTabs()->tabText(0), "About");
}

TEST_F(AppFormFixture, UserGroupNavigationBarStream)
{
    TAppForm form;
    const QByteArray designed = NavBarStream::Save(*form.NavBar());
    EXPECT_TRUE(designed.startsWith("[Layout]\r\nView=0\r\nItemCount=55\r\nGroupCount=9\r\n"));
    EXPECT_TRUE(designed.contains("[Group2]\r\nCaption=Product data\r\nExpanded=1\r\n"));
    TNavBar copy;
    // Saving the loaded copy must give the same bytes, so anything that Load drops or Save writes
    // differently fails the comparison.
    ASSERT_TRUE(NavBarStream::Load(copy, designed));
    EXPECT_EQ(NavBarStream::Save(copy), designed);

    // A group's own bar: hidden items stay out, pages that do not exist are dropped, empty groups go.
    const QByteArray group = "[Layout]\r\nItemCount=4\r\nGroupCount=3\r\n"
                             "[Item0]\r\nCaption=Products\r\nTag=11\r\n[Item1]\r\nCaption=Hidden\r\nTag=12\r\nVisible=0\r\n"
                             "[Item2]\r\nCaption=Unknown\r\nTag=500\r\n[Item3]\r\nCaption=Users\r\nTag=5\r\n"
                             "[Group0]\r\nCaption=Mine\r\nTag=3\r\nLinkCount=3\r\nLink0ItemIndex=0\r\nLink1ItemIndex=1\r\nLink2ItemIndex=2\r\n"
                             "[Group1]\r\nCaption=Empty\r\nLinkCount=0\r\n"
                             "[Group2]\r\nCaption=People\r\nExpanded=0\r\nLinkCount=1\r\nLink0ItemIndex=3\r\n";
    // Of the four items, 0 and 3 survive: item 1 has Visible=0 and item 2 names page 500. "Mine"
    // keeps one of its three links, "Empty" goes, and "People" moves up from group 2 to index 1,
    // which leaves two groups with one link each.
    EXPECT_TRUE(form.LoadExplorerBar(group));
    TNavBar &bar = *form.NavBar();
    ASSERT_EQ(bar.GroupCount(), 2);
    EXPECT_EQ(bar.Group(0)->text(0), "Mine");
    ASSERT_EQ(bar.Links().size(), 2);
    EXPECT_EQ(TNavBar::Tag(bar.Links()[0]), 11);
    EXPECT_FALSE(bar.Group(1)->isExpanded());
    bar.ClickLink(bar.Links()[1], false);
    EXPECT_EQ(form.PageTabs()->tabText(0), "Users");

    // Text that is no layout leaves the bar; a damaged layout keeps what was read.
    EXPECT_FALSE(form.LoadExplorerBar("DEMO"));
    EXPECT_EQ(bar.GroupCount(), 2);
    // Group B points at item 7 while only item 0 exists, so the load reports failure. Group A was
    // read before that and has already replaced the old bar, which leaves one group with one link.
    EXPECT_FALSE(form.LoadExplorerBar("[Layout]\r\nItemCount=1\r\nGroupCount=2\r\n[Item0]\r\nCaption=Products\r\nTag=11\r\n"
                                      "[Group0]\r\nCaption=A\r\nLinkCount=1\r\nLink0ItemIndex=0\r\n"
                                      "[Group1]\r\nCaption=B\r\nLinkCount=1\r\nLink0ItemIndex=7\r\n"));
    EXPECT_EQ(bar.GroupCount(), 1);
    EXPECT_EQ(bar.Links().size(), 1);

    // A group count far beyond the groups the text holds reads just those.
    TNavBar counted;
    // Groups come in the order of their numbers, not of the text: Group1 before Group3. The
    // section "Group01" is not taken for group 1. "A" stays although it has no links, since
    // dropping empty groups belongs to LoadExplorerBar and not to the stream.
    ASSERT_TRUE(NavBarStream::Load(counted, "[Layout]\r\nItemCount=1\r\nGroupCount=2000000000\r\n[Item0]\r\nTag=11\r\n"
                                            "[Group3]\r\nCaption=C\r\nLinkCount=1\r\nLink0ItemIndex=0\r\n"
                                            "[Group1]\r\nCaption=A\r\n[Group01]\r\nCaption=B\r\n"));
    ASSERT_EQ(counted.GroupCount(), 2);
    EXPECT_EQ(counted.Group(0)->text(0), "A");
    EXPECT_EQ(counted.Group(1)->text(0), "C");
}

TEST_F(AppFormFixture, PlatesWithNotValidIngredientsShowAWarningThatListsThem)
{
    // Stands in for the products service: Count is the number it reports, Shown counts how often
    // the list was asked for.
    struct TPlates : INotValidIngredients {
        int Count = 0, Shown = 0;
        int PlateCount() override { return Count; }
        void ShowPlates() override { ++Shown; }
    };
    auto plates = std::make_shared<TPlates>();
    // Provided before the form is built, so the warning must be right from the start, without a
    // ProductsLoaded notice.
    Services().NotValidIngredients.Provide(plates);
    plates->Count = 3;
    TAppForm form;
    auto *warning = form.findChild<QToolButton *>("PlateWarning");
    ASSERT_NE(warning, nullptr);
    // Shown at once when the products were loaded before the window.
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->text(), "There are 3 plate product(s) containing ingredient(s) not valid for the current location. "
                               "Click for more details.");
    warning->click();
    EXPECT_EQ(plates->Shown, 1);
    plates->Count = 0;
    // The new count reaches the form through this notice, so Count has to be set before it. A
    // count of 0 hides the warning.
    Services().ProductsLoaded.Notify(0);
    EXPECT_TRUE(warning->isHidden());
    Services().NotValidIngredients.Provide(nullptr);
}
