/*
 * Tests the application form and what surrounds it: front page, about box, manuals, printer
 * choice, add-ons, skins, languages and archiving. The fixture replaces the opening of links and
 * the message boxes with recorders and points the data module at a temporary folder, so a test
 * acts on a form or page and then reads lists, files or stored settings. Forms mostly live in
 * inner blocks, because some results appear only when they are destroyed and because registered
 * page classes must outlast them. Palette, dictionary, manuals list and page classes are shared by
 * the whole process, so the tests that change them put them back at the end.
 */
#include "core/AboutDlg.h"
#include "core/AddOns.h"
#include "core/AppForm.h"
#include "core/DravikData.h"
#include "core/InfoForm.h"
#include "core/Links.h"
#include "core/ManualsList.h"
#include "core/MessageBoxes.h"
#include "core/TallricPages.h"
#include "core/tests/RecordingPage.h"
#include "foundation/FileDictionary.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/TallricGlobals.h"
#include "foundation/qComputedRows.h"
#include "platform/os/Registry.h"
#include "platform/ui/NavBar.h"
#include "testing/LogCapture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPrinterInfo>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace FrontPageTests {

// Links and message boxes recorded instead of shown; a data module over a temporary folder.
class FrontPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Returning true reports success to the caller although nothing is opened. The hook
        // captures the fixture, so TearDown has to remove it.
        DesktopLinks::SetOpener([this](const QUrl &url) {
            Opened << url.toString();
            return true;
        });
        // Answers each box with OK at once; a real box would block the test.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
        // Takes effect only for QSettings objects created afterwards, so it comes before any form
        // or page is built.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("registry"));
        // The folder paths end in a slash because file names are appended to them directly.
        Data.ResultsPath = Dir.filePath("RESULTS") + "/";
        Data.DataPath = Dir.filePath("DATA") + "/";
        Data.PluginPath = Dir.filePath("plugins") + "/";
        QDir(Dir.path()).mkpath("plugins");
        // Owner-only rights, whatever the umask of the user running the tests.
        QFile::setPermissions(Dir.filePath("plugins"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetDravikData(&Data);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it is cleared before the
        // fixture is destroyed.
        SetDravikData(nullptr);
        DesktopLinks::SetOpener({});
        MessageBoxes::SetHook({});
    }
    void WriteFile(const QString &path, const QByteArray &bytes = "x")
    {
        // Creates missing parent folders, so callers can name a file in a folder that does not
        // exist yet. An existing file is overwritten.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Declared first, so the folder is removed only after the data module that points into it is
    // gone.
    QTemporaryDir Dir;
    TDravikData Data;
    QStringList Opened, Boxes;
};

TEST_F(FrontPageFixture, FrontPageIsAPageWithTheVersionAndItsAddressLabelsOpenOnlyAddresses)
{
    TInfoForm page(nullptr);
    EXPECT_FALSE(page.IsSplash());   // the data module exists: the ordinary page 0
    EXPECT_TRUE(page.VersionLabel->text().startsWith("Version: "));
    EXPECT_FALSE(page.CopyrightLabel->text().isEmpty());
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_SEEK, CMD_PREVIEW, CMD_PRINT})
        EXPECT_FALSE(page.GetCommandEnable(command)) << command;
    EXPECT_FALSE(page.CanNavigate(NAVIGATE_TYPE_NEXT));

    TInfoForm::LabelWebSiteClick(page.MailLabel);
    TInfoForm::LabelWebSiteClick(page.WebSiteLabel);
    TInfoForm::LabelWebSiteClick(page.PhoneLabel);   // neither "@" nor "www.": nothing
    EXPECT_EQ(Opened, QStringList({"mailto:support@quarro.example", "http://www.quarro.example"}));

    // Only web and mail addresses leave the program; a label can never start a program.
    EXPECT_FALSE(DesktopLinks::OpenWebAddress(QUrl("file:///bin/sh")));
    // Still two: the file address was turned down before it reached the opener, which would have
    // recorded it.
    EXPECT_EQ(Opened.size(), 2);
}

TEST_F(FrontPageFixture, SplashPublishesTheMonitorOfSwitchScreen)
{
    // Without a data module the same form class acts as the splash screen.
    SetDravikData(nullptr);
    const struct {
        QStringList Arguments;
        QByteArray Monitor;
    } cases[] = {
        {{"tallric", "-Screen=1"}, "1"},   // one monitor here: not chosen, but published as given
        {{"tallric", "/Screen=0"}, "0"},
        {{"tallric", "-Screen=left"}, "-1"},
        {{"tallric"}, "-1"},
    };
    for (const auto &c : cases) {
        // The first argument is the program name. Both "-" and "/" introduce the switch; a value
        // that is not a number, or no switch at all, publishes -1. Every pass overwrites the
        // variable, so no case sees the result of the one before.
        TInfoForm splash(nullptr, c.Arguments);
        EXPECT_TRUE(splash.IsSplash());
        EXPECT_EQ(qgetenv("TallricMonitor"), c.Monitor) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(splash.size(), splash.Background()->size());
    }
}

TEST_F(FrontPageFixture, AboutBoxGroupsNumbersWithBlanks)
{
    // Groups of three are counted from the right, and inner zeros stay: 2097152 gives 2, 097 and
    // 152. Numbers below 1000 have no blank.
    EXPECT_EQ(TAboutDlg::GroupedNumber(2097152), "2 097 152");
    EXPECT_EQ(TAboutDlg::GroupedNumber(512), "512");
    EXPECT_EQ(TAboutDlg::GroupedNumber(1000), "1 000");
    TAboutDlg about;
    EXPECT_EQ(about.windowTitle(), "About Tallric");
    EXPECT_TRUE(about.VersionLabel->text().startsWith("Version "));
    // The figures depend on the machine, so only their units are compared.
    EXPECT_TRUE(about.PhysicalMemory->text().endsWith(" KB"));
    EXPECT_TRUE(about.FreeMemory->text().endsWith(" %"));
    EXPECT_TRUE(about.DatabaseFree->text().endsWith(" KB"));
    EXPECT_TRUE(about.ReleaseLabel->text().isEmpty());   // no comments in the version block
}

TEST_F(FrontPageFixture, ManualsComeFromSalesIniAndOpenOnlyInsideTheirFolder)
{
    const QString manuals = Dir.filePath("Manuals");
    WriteFile(manuals + "/guide.pdf");
    // This file really exists, one level above the manuals folder, so it is its place and not its
    // absence that keeps it from opening.
    WriteFile(Dir.filePath("secret.txt"));
    WriteFile(Dir.filePath("Sales.ini"), "[TallricHelp]\r\nUser_Guide=guide.pdf\r\nEmpty=\r\n" + QByteArray(300, 'L')
                                             + "=long.pdf\r\nEscape=..\\secret.txt\r\nMissing=gone.pdf\r\n");
    TQIniFile ini(Dir.filePath("Sales.ini"));
    TestSupport::LogCapture log;
    TTallricManualsList list;
    list.Load(ini, manuals);
    // Loading drops two entries, the one without a value and the one whose key has 300 characters,
    // and logs each. The other two that cannot be opened stay in the list, because the file is
    // looked at only when its item is clicked.
    EXPECT_EQ(list, QStringList({"User_Guide=guide.pdf", "Escape=..\\secret.txt", "Missing=gone.pdf"}));
    EXPECT_EQ(log.Lines().filter("left out").size(), 2);

    QMenu menu;
    list.FillMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 3);
    // The caption is the key with underscores turned into blanks.
    EXPECT_EQ(menu.actions().at(0)->text(), "User Guide");
    menu.actions().at(0)->trigger();
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(Opened, QStringList({QUrl::fromLocalFile(QFileInfo(manuals + "/guide.pdf").canonicalFilePath()).toString()}));
    EXPECT_FALSE(list.MenuItemClick(1));   // outside the manuals folder
    EXPECT_FALSE(list.MenuItemClick(2));
    // A file outside the folder gets the same message as a missing one.
    EXPECT_EQ(Boxes, QStringList({"File ..\\secret.txt doesn't exist.", "File gone.pdf doesn't exist."}));
    EXPECT_EQ(Opened.size(), 1);
}

TEST_F(FrontPageFixture, HelpButtonOpensTheManualsMenuOnlyWhenThereAreManuals)
{
    // The list is shared by the whole process, so it is emptied here and again at the end;
    // otherwise the result would depend on the tests run before.
    TallricManualsList()->clear();
    {
        TAppForm form;
        EXPECT_EQ(form.HelpButtonAction(), form.HelpAction("Help"));
        EXPECT_FALSE(form.HelpAction("Help")->isEnabled());   // no help file
    }
    TallricManualsList()->append("Quick_Start=quick.html");
    Data.WebPage = "http://www.quarro.example";
    Data.WebPageTitle = "Quarro on the web";
    {
        TAppForm form;
        // This second form is built after the list and the web fields are filled. One manual is
        // enough to make the button open the menu instead of plain help.
        EXPECT_EQ(form.HelpButtonAction(), form.HelpAction("MoreHelp"));
        ASSERT_EQ(form.ManualsMenu()->actions().size(), 1);
        EXPECT_EQ(form.ManualsMenu()->actions().at(0)->text(), "Quick Start");
        EXPECT_EQ(form.HelpAction("WebBrowse")->text(), "Quarro on the web");
        EXPECT_FALSE(form.HelpAction("Support")->isEnabled());
        form.HelpAction("WebBrowse")->trigger();
        EXPECT_EQ(Opened, QStringList({"http://www.quarro.example"}));
    }
    TallricManualsList()->clear();
}

TEST_F(FrontPageFixture, PrinterSetupKeepsAnInstalledPrinterOrTheDefault)
{
    // Indexes start at 0, so the number of printers is the first index that names none. This holds
    // with no printer installed too, where it is 0.
    const int installed = int(QPrinterInfo::availablePrinterNames().size());
    Data.SavePrinterSetup(installed);   // past the installed printers: the default
    EXPECT_EQ(Data.AppPrinter, -1);
    TRegistry user(TRegistry::CurrentUser);
    ASSERT_TRUE(user.OpenKey("\\Software\\QUARRO\\Tallric\\", false));
    // A missing value reads as 0 and fails the test, so this proves that -1 was really stored.
    EXPECT_EQ(user.ReadInteger("Printer Index").value_or(0), -1);
}

TEST_F(FrontPageFixture, AddOnsJoinTheApplicationMenuOrStayAsModules)
{
    // The group may read and run the file but not write it, and others have no rights.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    for (const auto &[built, name] : {std::pair{TEST_ADDON, "testaddon.so"}, std::pair{TEST_ADDON_MODULE, "module.so"}}) {
        // The files must be in place before the form is created. Their rights are set after
        // copying, so they do not depend on how the add-ons were built.
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(built), Data.PluginPath + name));
        QFile::setPermissions(Data.PluginPath + name, mode);
    }
    // A file any user may write is never loaded.
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(TEST_ADDON), Data.PluginPath + "open.so"));
    QFile::setPermissions(Data.PluginPath + "open.so", mode | QFile::WriteOther);
    // The add-ons report what was called through environment variables of this process. They are
    // cleared first, so that a value left from earlier cannot satisfy a check.
    qunsetenv("TALLRIC_TEST_ADDON_MODULE");
    qunsetenv("TALLRIC_TEST_ADDON_TITLE_ASKED");
    qunsetenv("TALLRIC_TEST_ADDON_CLOSED");
    {
        TAppForm form;
        QMenu *menu = form.ApplicationMenu();
        // One entry, though the same add-on was copied twice: "open.so" differs only in that
        // others may write it, and it was left out.
        ASSERT_EQ(form.AddOnList()->MenuEntries().size(), 1);
        QAction *entry = form.AddOnList()->MenuEntries().constFirst();
        EXPECT_EQ(menu->actions().constFirst(), entry);
        EXPECT_EQ(entry->text(), "Stock count from the hand scanne");   // all 32 characters
        EXPECT_FALSE(entry->isEnabled());   // nobody logged on
        EXPECT_EQ(form.AddOnList()->ModuleCount(), 1);
        EXPECT_EQ(qgetenv("TALLRIC_TEST_ADDON_MODULE"), "1");
        EXPECT_TRUE(qgetenv("TALLRIC_TEST_ADDON_TITLE_ASKED").isEmpty());   // a menu add-on is never asked
        form.FileAccess = true;
        // Applies the access flag to the menu; the entry must be enabled before the trigger below,
        // because a disabled action does nothing.
        form.UpdateMenu();
        ASSERT_TRUE(entry->isEnabled());
        entry->trigger();
        EXPECT_EQ(QString::fromUtf8(qgetenv("TALLRIC_TEST_ADDON_DBPATH")), Data.DataPath);
        EXPECT_EQ(qgetenv("TALLRIC_TEST_ADDON_EXECUTED"), "1");
        // Closing belongs to the end of the form: the variable is still empty here and is set once
        // the block is left.
        EXPECT_TRUE(qgetenv("TALLRIC_TEST_ADDON_CLOSED").isEmpty());
    }
    EXPECT_EQ(qgetenv("TALLRIC_TEST_ADDON_CLOSED"), "1");
}

// Records the skin and language notices a page gets.
class TNoticePage : public TRecordingPage {
public:
    using TRecordingPage::TRecordingPage;
    void SkinChanging(const QString &skin) override { Calls << "Changing " + skin; }
    void SkinChanged(const QString &skin) override { Calls << "Changed " + skin; }
    void LanguageChanged(int language) override
    {
        // Throws before recording, so a refused switch leaves no entry in Calls.
        if (Refuse)
            throw std::runtime_error("refused");
        Calls << QStringLiteral("Language %1").arg(language);
    }
    bool Refuse = false;
};

TEST_F(FrontPageFixture, ColourSchemesSwitchTheSkinForPagesAndTheProcess)
{
    // Page 5 is created through this class name. The registration must precede CreatePage, and the
    // cast to TNoticePage below relies on it.
    TallricForms::RegisterPageClass("TcxUserList", [](QWidget *owner) { return new TNoticePage(owner); });
    {
        TAppForm form;
        auto *page = static_cast<TNoticePage *>(form.CreatePage(5, false));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(form.ColorSchemeButtons().size(), 3);
        EXPECT_TRUE(form.ColorSchemeButtons().at(0)->isChecked());   // Blue as designed
        form.ColorSchemeButtons().at(1)->trigger();
        EXPECT_EQ(form.SkinName(), "Office2010Black");
        EXPECT_EQ(GlobalSkinName(), "Office2010Black");
        // The page hears of the switch twice, before and after it, in that order.
        EXPECT_EQ(page->Calls, QStringList({"Changing Office2010Black", "Changed Office2010Black"}));
        // Copied now, because the next switch replaces the application's palette.
        const QColor black = qApp->palette().color(QPalette::Window);
        form.SetColorScheme("Office2010Silver");
        EXPECT_TRUE(form.ColorSchemeButtons().at(2)->isChecked());
        EXPECT_NE(qApp->palette().color(QPalette::Window), black);
    }
    TallricForms::UnregisterPageClass("TcxUserList");
    // The palette belongs to the application and outlives the form, so later tests would otherwise
    // inherit the last skin.
    qApp->setPalette(QApplication::style()->standardPalette());
}

// How far apart two colours look, roughly: the largest difference of a channel.
int ColourDistance(const QColor &a, const QColor &b)
{
    // For example, (10, 20, 30) and (40, 25, 30) differ by 30, 5 and 0, so the distance is 30.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST_F(FrontPageFixture, DisabledCommandsStayGreyedInEverySkin)
{
    TAppForm form;
    for (const char *skin : {"Office2010Blue", "Office2010Black", "Office2010Silver"}) {
        form.SetColorScheme(skin);
        const QPalette palette = qApp->palette();
        for (const auto &[text, background] : {std::pair{QPalette::WindowText, QPalette::Window}, {QPalette::ButtonText, QPalette::Button}}) {
            const QColor live = palette.color(QPalette::Active, text);
            const QColor greyed = palette.color(QPalette::Disabled, text);
            const QColor behind = palette.color(QPalette::Disabled, background);
            // A window that loses the focus keeps its text colour; only disabled text is greyed.
            EXPECT_EQ(palette.color(QPalette::Inactive, text), live) << skin;
            // Greyed: plainly nearer the background than live text, yet still readable on it.
            EXPECT_LT(ColourDistance(greyed, behind), ColourDistance(live, behind) * 2 / 3) << skin << " role " << text;
            // With live text at a distance of 150 from the background, greyed text has to lie
            // between 41 and 99.
            EXPECT_GT(ColourDistance(greyed, behind), 40) << skin << " role " << text;
        }
    }
    qApp->setPalette(QApplication::style()->standardPalette());
}

TEST_F(FrontPageFixture, LanguageSwitchTranslatesOpenPagesAndIsStored)
{
    // Fields are separated by tabs. A Text line holds the source text, an empty field and the
    // Dutch text. "Till" has no line, so it has to stay as it is in both languages.
    WriteFile(Dir.filePath("Tallric.mld"), "Language\t1\tEnglish\ten\t1\t1252\nLanguage\t2\tDutch\tnl\t0\t1252\n"
                                           "Text\tShelf\t\tSchap\nText\tUsers\t\tGebruikers\nText\tUsers data\t\tGebruikersgegevens\n"
                                           "Text\tPrice\t\tPrijs\n");
    TFileDictionary &dictionary = TallricLanguageManager()->Dictionary();
    dictionary.SetFileName(Dir.filePath("Tallric.mld"));
    ASSERT_TRUE(dictionary.Open());
    // The dictionary is opened, set to English and made the application's own before the form
    // exists, so the form starts in language 1.
    dictionary.SetLanguage(1);
    SetAppDictionary(&dictionary);
    TNoticePage *page = nullptr;
    // The factory stores the new page in a local variable captured by reference, so it must be
    // unregistered before this test returns.
    TallricForms::RegisterPageClass("TcxUserList", [&page](QWidget *owner) {
        page = new TNoticePage(owner);
        new QLabel("Shelf", page);
        // Heads made in the language of the moment, as a page makes them.
        auto *rows = new TqComputedRows({{.Tag = 0, .Caption = Translate("Price")}, {.Tag = 1, .Caption = Translate("Till")}}, page);
        (new QTreeView(page))->setModel(rows);
        return page;
    });
    {
        TAppForm form;
        ASSERT_NE(form.CreatePage(5, false), nullptr);
        ASSERT_EQ(form.LanguageButtons().size(), 2);
        EXPECT_TRUE(form.LanguageButtons().at(0)->isChecked());
        EXPECT_FALSE(form.LanguageButtons().at(1)->icon().isNull());   // the Dutch flag
        // Gathers six texts in a fixed order: the bar's group and link for page 5, the two column
        // heads, the label and the tab. A missing link gives empty texts, so the comparison fails
        // instead of a null pointer being used.
        const auto shown = [&form, &page] {
            const QTreeWidgetItem *link = nullptr;
            for (const QTreeWidgetItem *item : form.NavBar()->Links())
                if (TNavBar::Tag(item) == 5)
                    link = item;
            const QAbstractItemModel *rows = page->findChild<QTreeView *>()->model();
            return QStringList{link ? link->parent()->text(0) : QString(), link ? link->text(0) : QString(),
                               rows->headerData(0, Qt::Horizontal).toString(), rows->headerData(1, Qt::Horizontal).toString(),
                               page->findChild<QLabel *>()->text(), form.PageTabs()->tabText(0)};
        };
        form.LanguageButtons().at(1)->trigger();
        EXPECT_EQ(page->Calls, QStringList({"Language 2"}));
        // The bar, the open page's heads and labels and its tab; a text without a translation stays.
        EXPECT_EQ(shown(), QStringList({"Gebruikersgegevens", "Gebruikers", "Prijs", "Till", "Schap", "Gebruikers"}));
        TRegistry user(TRegistry::CurrentUser);
        ASSERT_TRUE(user.OpenKey("\\Software\\QUARRO\\Tallric\\", false));
        // The choice is also stored for the user; 0 would mean that nothing was written.
        EXPECT_EQ(user.ReadInteger("Language").value_or(0), 2);

        // Back to English: every text from its English source again.
        form.SwitchLanguage(1);
        EXPECT_EQ(shown(), QStringList({"Users data", "Users", "Price", "Till", "Shelf", "Users"}));
        form.SwitchLanguage(2);
        // The second switch to Dutch gives the same texts as the first, so going back to English
        // lost none of the sources the translation is looked up by.
        EXPECT_EQ(shown(), QStringList({"Gebruikersgegevens", "Gebruikers", "Prijs", "Till", "Schap", "Gebruikers"}));

        // A page that fails the switch brings the previous language back and the error passes on.
        page->Refuse = true;
        // The page throws in the middle of the switch. Dictionary and checked button must both
        // show language 2 afterwards, or the program would be left half in one language and half
        // in the other.
        EXPECT_THROW(form.SwitchLanguage(1), std::runtime_error);
        EXPECT_EQ(dictionary.Language(), 2);
        EXPECT_TRUE(form.LanguageButtons().at(1)->isChecked());
    }
    // Undone only after the form and its page are gone. The dictionary is detached from the
    // application before it is reset and closed.
    TallricForms::UnregisterPageClass("TcxUserList");
    SetAppDictionary(nullptr);
    dictionary.SetLanguage(-1);
    dictionary.Close();
}

// The file's write bits (root may write any file, so isWritable and WriteUser tell nothing).
bool Writable(const QString &path)
{
    return QFileInfo(path).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
}

TEST_F(FrontPageFixture, ArchiveDataMarksTheDaysFilesReadOnlyInEitherOrder)
{
    // The days cross a month end: 30 March, 31 March without a folder, 1 April, and 2 April just
    // outside the range.
    const QDate first(2026, 3, 30);
    for (int day : {0, 2}) {   // the 31st has no archive folder
        WriteFile(Data.GetArchiveFolder(first.addDays(day)) + "JOURNAL.DBF");
        WriteFile(Data.GetArchiveFolder(first.addDays(day)) + "TICKETS.DBF");
    }
    QDir().mkpath(Data.GetArchiveFolder(first) + "SUB");
    WriteFile(Data.GetArchiveFolder(first.addDays(3)) + "LATER.DBF");
    TAppForm form;
    // The later date is passed first. Both ends count and the missing day is skipped, so two days
    // with two files each give 4; the folder "SUB" is not counted.
    EXPECT_EQ(form.ArchiveData(first.addDays(2), first), 4);
    for (int day : {0, 2})
        for (const char *name : {"JOURNAL.DBF", "TICKETS.DBF"})
            EXPECT_FALSE(Writable(Data.GetArchiveFolder(first.addDays(day)) + name)) << day << name;
    EXPECT_TRUE(Writable(Data.GetArchiveFolder(first.addDays(3)) + "LATER.DBF"));
    EXPECT_TRUE(Writable(Data.GetArchiveFolder(first) + "SUB"));   // folders stay as they are
}

// A link placed in an archive folder is not followed: the file it names, elsewhere or in the
// folder, is not marked through it (the folder's own files are marked as such).
TEST_F(FrontPageFixture, ArchiveDataLeavesFilesOutsideTheFolderWritable)
{
    // The folder gets one real file and three links: to a file elsewhere, to the real file itself
    // and to a name that does not exist.
    const QDate day(2026, 4, 2);
    const QString folder = Data.GetArchiveFolder(day);
    WriteFile(folder + "JOURNAL.DBF");
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = elsewhere.filePath("Sales.ini");
    WriteFile(outside);
    ASSERT_TRUE(QFile::link(outside, folder + "LINK.DBF"));
    ASSERT_TRUE(QFile::link(folder + "JOURNAL.DBF", folder + "INSIDE.DBF"));
    ASSERT_TRUE(QFile::link(folder + "GONE.DBF", folder + "DANGLING.DBF"));

    TAppForm form;
    // Only the real file is counted: "INSIDE.DBF" does not count it a second time, and the
    // dangling link causes no failure.
    EXPECT_EQ(form.ArchiveData(day, day), 1);
    EXPECT_FALSE(Writable(folder + "JOURNAL.DBF"));
    // Changing permissions through a link affects the file it names, so a followed link would show
    // here as lost write bits.
    EXPECT_TRUE(Writable(outside));
    EXPECT_TRUE(QFileInfo(folder + "LINK.DBF").isSymLink()) << "the link itself stays as it is";
}

} // namespace FrontPageTests
