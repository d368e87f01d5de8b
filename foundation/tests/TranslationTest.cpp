/*
 * Checks how texts are translated through a tab-separated dictionary file, from the stored
 * language number up to the texts on a whole form. The fixture tests each work in a temporary
 * folder of their own, which holds both the settings and the dictionary. They write the
 * dictionary, open it through a language manager or directly as a TFileDictionary, then switch
 * languages and compare texts. The manager takes its language from the settings when it opens the
 * file, so a test stores the language first. The form tests translate a widget tree, and the last
 * test reads the dictionary from several threads while it changes.
 */
#include "foundation/FileDictionary.h"
#include "foundation/LanguageManager.h"
#include "foundation/qComputedRows.h"
#include "platform/os/Registry.h"
#include "testing/LogCapture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTreeView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// English (the program's own texts), Dutch and German.
const char DictionaryText[] =
    "# Tallric dictionary\n"
    "Language\t1\tEnglish\ten\t1\t1252\n"
    "Language\t2\tDutch\tnl\t0\t1252\n"
    "Language\t4\tGerman\tde\t0\t1252\n"
    "Text\tNO VAT\t\tGEEN BTW\tKEINE MWST\n"
    "Text\tPage\t\tPagina\r\n"
    "Text\tPrinted at\\tby\t\tAfgedrukt op\\ndoor\tGedruckt\\\\am\n"
    "Nonsense line\n";

} // namespace

class TranslationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Must come before anything reads or writes settings: QSettings objects that exist already
        // keep their old path.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("config"));
        ASSERT_TRUE(QDir().mkpath(DataFolder()));
    }
    QString DataFolder() const { return Dir.filePath("data"); }
    // A failed ASSERT here leaves only this helper, so the test itself runs on. The file is closed
    // when the function returns, which puts the bytes on disk before a dictionary is opened.
    void WriteFile(const QString &fileName, const QByteArray &bytes)
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void WriteDictionary() { WriteFile(DataFolder() + "/tallric.MLD", DictionaryText); }   // found regardless of case
    // Writes the value as text, past SaveLanguageSelect, which takes a number; so a test can store
    // something that is no language number.
    static void StoreLanguage(const QString &value)
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\Software\\QUARRO\\Tallric\\", true));
        registry.WriteString("Language", value);
    }
    QTemporaryDir Dir;
};

TEST_F(TranslationFixture, LookUpsWithAndWithoutAnEntry)
{
    WriteDictionary();
    TTallricLanguageManager manager;
    EXPECT_EQ(manager.Translate("NO VAT"), "NO VAT");   // nothing open yet
    EXPECT_EQ(manager.GetStartupLanguage(), -1);
    manager.SaveLanguageSelect(2);
    EXPECT_EQ(manager.GetStartupLanguage(), 2);

    TestSupport::LogCapture log;
    // Opening also picks the stored language: the Dutch texts below appear without a call of
    // SetLanguage. The log capture has to exist before this call, because the left out line is
    // reported while the file is read.
    manager.OpenDictionary(DataFolder());
    ASSERT_TRUE(manager.Dictionary().IsOpen());
    // The 8 is a line number, not a count: one comment line, three languages and three texts come
    // before the nonsense line. The comment line counts but is not reported.
    EXPECT_TRUE(log.Text().contains("lines left out that are no language or text: 8")) << qPrintable(log.Text());
    EXPECT_EQ(manager.Dictionary().Languages().size(), 3);
    EXPECT_EQ(manager.Translate("NO VAT"), "GEEN BTW");
    // The line of this text ends in \r\n, and the carriage return must not become part of the
    // translation.
    EXPECT_EQ(manager.Translate("Page"), "Pagina");
    // The file holds a backslash and a letter here; reading turns \t and \n into a real tab and
    // line end, in the source as well as in the translation. Two backslashes become one, as the
    // German text shows.
    EXPECT_EQ(manager.Translate("Printed at\tby"), "Afgedrukt op\ndoor");
    EXPECT_EQ(manager.Translate("no vat"), "no vat");             // texts are matched exactly
    EXPECT_EQ(manager.Translate("Unknown text"), "Unknown text");
    EXPECT_EQ(manager.ReportLanguageFile(), "dutch.frc");         // no forms folder: the bare name

    // German has number 4 but is the third Language line, and its text comes straight after the
    // Dutch one: columns follow the order of the Language lines, not their numbers.
    manager.Dictionary().SetLanguage(4);
    EXPECT_EQ(manager.Translate("NO VAT"), "KEINE MWST");
    EXPECT_EQ(manager.Translate("Page"), "Page");                  // an empty or missing column: as written
    EXPECT_EQ(manager.Translate("Printed at\tby"), "Gedruckt\\am");
    manager.Dictionary().SetLanguage(1);
    EXPECT_EQ(manager.Translate("NO VAT"), "NO VAT");
    manager.Dictionary().SetLanguage(7);                          // not in the file
    EXPECT_EQ(manager.Translate("NO VAT"), "NO VAT");

    // Open already: a second call changes neither folder nor language.
    manager.Dictionary().SetLanguage(2);
    // If the second OpenDictionary read the settings again, the texts would turn German; the Dutch
    // text below shows that it left everything alone.
    manager.SaveLanguageSelect(4);
    manager.OpenDictionary(Dir.filePath("elsewhere"));
    EXPECT_EQ(manager.DataPath(), DataFolder());
    EXPECT_EQ(manager.Translate("NO VAT"), "GEEN BTW");
}

TEST_F(TranslationFixture, NoStoredLanguageOrNoFileLeavesTextsAsWritten)
{
    WriteDictionary();
    StoreLanguage("Dutch");   // not a number
    TTallricLanguageManager manager;
    EXPECT_EQ(manager.GetStartupLanguage(), -1);
    manager.OpenDictionary(DataFolder());
    EXPECT_TRUE(manager.Dictionary().IsOpen());
    EXPECT_EQ(manager.Translate("NO VAT"), "NO VAT");
    EXPECT_EQ(manager.ReportLanguageFile(), "english.frc");

    TTallricLanguageManager missing;
    missing.SaveLanguageSelect(2);
    // This folder is not there. A missing file just leaves the dictionary closed, while a file
    // that exists but can not be read throws EDictionaryError.
    missing.OpenDictionary(Dir.filePath("empty"));
    EXPECT_FALSE(missing.Dictionary().IsOpen());
    EXPECT_EQ(missing.Translate("NO VAT"), "NO VAT");

    // Neither a data folder nor a Sales.ini folder: nowhere to look, and a later call still opens it.
    TTallricLanguageManager nowhere;
    nowhere.OpenDictionary(QString());
    EXPECT_FALSE(nowhere.Dictionary().IsOpen());
    EXPECT_TRUE(nowhere.Dictionary().FileName().isEmpty());
    // The language is the 2 that the manager before this one saved: managers share the stored
    // setting.
    nowhere.OpenDictionary(DataFolder());
    EXPECT_EQ(nowhere.Translate("NO VAT"), "GEEN BTW");

    // The global Translate of a program whose dictionary was never opened.
    EXPECT_EQ(Translate("NO VAT"), "NO VAT");
}

TEST_F(TranslationFixture, FoldersFromTheSalesIniOfTheIniFolder)
{
    WriteDictionary();
    const QString iniFolder = Dir.filePath("ini");
    ASSERT_TRUE(QDir().mkpath(iniFolder));
    WriteFile(iniFolder + "/SALES.INI", "[PATH]\r\nSalesDir=..\\data\r\nFormsDir=forms\r\n");
    TTallricLanguageManager manager;
    manager.SaveLanguageSelect(4);
    manager.OpenDictionary(QString(), iniFolder);
    // Relative folders count from the ini folder, with a backslash as separator: ..\data seen from
    // "ini" is the "data" folder of the fixture. The paths are compared in canonical form because
    // DataPath may still contain the "..".
    EXPECT_EQ(QDir(manager.DataPath()).canonicalPath(), QDir(DataFolder()).canonicalPath());
    EXPECT_EQ(manager.FormsPath(), iniFolder + "/forms/");
    EXPECT_EQ(manager.ReportLanguageFile(), iniFolder + "/forms/german.frc");
    EXPECT_EQ(manager.Translate("NO VAT"), "KEINE MWST");
    QFile ini(iniFolder + "/SALES.INI");   // read only: the shared file is not touched
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), "[PATH]\r\nSalesDir=..\\data\r\nFormsDir=forms\r\n");
}

// Who depends on the language (the data module's help file) hears every change, after the
// report language file followed it.
TEST_F(TranslationFixture, LanguageChangesReachTheSubscribers)
{
    WriteDictionary();
    TTallricLanguageManager manager;
    manager.OpenDictionary(DataFolder());
    QStringList heard;
    // The callback asks for the report file at the moment it is called, so "german.frc" proves
    // that the file name had changed before the subscribers were told.
    const int first = manager.SubscribeLanguageChange([&] { heard << "first " + manager.ReportLanguageFile(); });
    manager.SubscribeLanguageChange([&] { heard << "second"; });
    manager.Dictionary().SetLanguage(4);
    // Only the first subscriber goes, by the number it got when subscribing. The change back to
    // Dutch then adds one more "second", which makes three entries.
    manager.UnsubscribeLanguageChange(first);
    manager.Dictionary().SetLanguage(2);
    EXPECT_EQ(heard, (QStringList{"first german.frc", "second", "second"}));
}

TEST_F(TranslationFixture, UnreadableDictionaryIsAnError)
{
    ASSERT_TRUE(QDir().mkpath(DataFolder() + "/Tallric.mld"));   // a folder where the file should be
    TTallricLanguageManager manager;
    EXPECT_THROW(manager.OpenDictionary(DataFolder()), EDictionaryError);
    EXPECT_EQ(manager.Translate("NO VAT"), "NO VAT");
}

TEST(ReportLanguageFile, ByLanguageIndex)
{
    // Numbers without a report file of their own get the English one, also 5, which lies between
    // known numbers, and -1, which GetStartupLanguage gives when no language is stored.
    const std::pair<int, const char *> cases[] = {{1, "english.frc"}, {2, "dutch.frc"},   {3, "french.frc"},
                                                  {4, "german.frc"},  {6, "spanish.frc"}, {0, "english.frc"},
                                                  {5, "english.frc"}, {7, "english.frc"}, {-1, "english.frc"}};
    for (const auto &[language, file] : cases)
        EXPECT_EQ(TLanguageManager::ReportLanguageFileName(language), file) << language;
}

TEST_F(TranslationFixture, ProgramWideDictionaryAndForms)
{
    WriteDictionary();
    TFileDictionary dictionary;
    dictionary.SetFileName(DataFolder() + "/tallric.MLD");
    ASSERT_TRUE(dictionary.Open());
    dictionary.SetLanguage(2);

    EXPECT_EQ(zrTranslate("NO VAT"), "NO VAT");   // none set yet
    // The program-wide pointer refers to a local object, so it is cleared at the end of the test.
    // Use EXPECT and not ASSERT until then: a failed ASSERT would return early and leave the
    // pointer dangling.
    SetAppDictionary(&dictionary);
    EXPECT_EQ(zrTranslate("NO VAT"), "GEEN BTW");

    QWidget form;
    form.setWindowTitle("NO VAT");
    auto *label = new QLabel("Page");
    auto *button = new QPushButton("NO VAT");
    button->setToolTip("Page");
    auto *group = new QGroupBox("Page");
    auto *combo = new QComboBox;
    combo->addItems({"Page", "Other"});
    auto *tabs = new QTabWidget;
    tabs->addTab(new QWidget, "NO VAT");
    auto *layout = new QVBoxLayout(&form);
    // Adding a widget to the form's layout makes it a child of the form, which also deletes it.
    for (QWidget *widget : std::initializer_list<QWidget *>{label, button, group, combo, tabs})
        layout->addWidget(widget);

    zrTranslateForm(&form);
    EXPECT_EQ(form.windowTitle(), "GEEN BTW");
    EXPECT_EQ(label->text(), "Pagina");
    EXPECT_EQ(button->text(), "GEEN BTW");
    EXPECT_EQ(button->toolTip(), "Pagina");
    EXPECT_EQ(group->title(), "Pagina");
    EXPECT_EQ(combo->itemText(0), "Pagina");
    EXPECT_EQ(combo->itemText(1), "Other");
    EXPECT_EQ(tabs->tabText(0), "GEEN BTW");

    // Again after a language change: from the English sources; a text set since is a new source.
    label->setText("Page");
    button->setText("Fresh text");
    dictionary.SetLanguage(4);
    // The button's new text has no entry and stays. "Page" has no German, so the label falls back
    // to English, yet the tool tip is Dutch again after the next change: the source is kept, not
    // the text last shown.
    zrTranslateForm(&form, &dictionary);
    EXPECT_EQ(form.windowTitle(), "KEINE MWST");
    EXPECT_EQ(button->text(), "Fresh text");
    EXPECT_EQ(label->text(), "Page");
    EXPECT_EQ(tabs->tabText(0), "KEINE MWST");
    dictionary.SetLanguage(2);
    zrTranslateForm(&form);
    EXPECT_EQ(label->text(), "Pagina");
    EXPECT_EQ(button->toolTip(), "Pagina");
    SetAppDictionary(nullptr);

    EXPECT_EQ(TranslatableConstants().FDifferentValues, "<Different values>");
}

// A form made while Dutch is chosen holds Dutch texts (its label and its grid's heads went through
// Translate when made): a change to another language finds their English and translates that.
TEST_F(TranslationFixture, TextsMadeInTheLanguageOfTheMomentFollowAChange)
{
    WriteDictionary();
    TFileDictionary dictionary;
    dictionary.SetFileName(DataFolder() + "/tallric.MLD");
    ASSERT_TRUE(dictionary.Open());
    dictionary.SetLanguage(2);
    QWidget form;
    auto *label = new QLabel(dictionary.Translate("Page"), &form);
    // The three heads differ in origin: one went through Translate, one is not in the dictionary,
    // and one is a Dutch text typed in directly, which is traced back to "Page" all the same.
    TqComputedRows rows({{.Tag = 0, .Caption = dictionary.Translate("NO VAT")}, {.Tag = 1, .Caption = "Till"}, {.Tag = 2, .Caption = "Pagina"}});
    auto *grid = new QTreeView(&form);
    grid->setModel(&rows);
    const auto heads = [&rows] {
        return QStringList{rows.headerData(0, Qt::Horizontal).toString(), rows.headerData(1, Qt::Horizontal).toString(),
                           rows.headerData(2, Qt::Horizontal).toString()};
    };

    struct Case { int language; const char *label; QStringList heads; };
    // The cases run in this order on one form, each starting from the texts the one before left.
    // The first keeps the language the form was made in, so it must change nothing.
    const Case cases[] = {
        {2, "Pagina", {"GEEN BTW", "Till", "Pagina"}},
        {4, "Page", {"KEINE MWST", "Till", "Page"}},   // no German for "Page": its English
        {1, "Page", {"NO VAT", "Till", "Page"}},
        {2, "Pagina", {"GEEN BTW", "Till", "Pagina"}},
    };
    // A narrow column grows to show a longer head whole; a wide one is left.
    grid->header()->setStretchLastSection(false);
    grid->header()->resizeSection(0, 10);
    grid->header()->resizeSection(1, 400);
    for (const Case &c : cases) {
        dictionary.SetLanguage(c.language);
        zrTranslateForm(&form, &dictionary);
        EXPECT_EQ(label->text(), c.label) << c.language;
        EXPECT_EQ(heads(), c.heads) << c.language;
        // The bare width of the text is not enough, since a head also needs its margins.
        EXPECT_GT(grid->header()->sectionSize(0), grid->header()->fontMetrics().horizontalAdvance(c.heads[0])) << c.language;
        EXPECT_EQ(grid->header()->sectionSize(1), 400) << c.language;
    }
}

TEST_F(TranslationFixture, ReadersNeverSeeAHalfChangedDictionary)
{
    WriteDictionary();
    TFileDictionary dictionary;
    dictionary.SetFileName(DataFolder() + "/tallric.MLD");
    ASSERT_TRUE(dictionary.Open());
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const QString text = dictionary.Translate("NO VAT");
                // A reader can not know which language is on at that moment, so each of the three
                // whole texts is right; "NO VAT" also fits the time the dictionary is closed.
                if (text != "NO VAT" && text != "GEEN BTW" && text != "KEINE MWST")
                    ++wrong;
            }
        });
    for (int i = 0; i < 300; ++i) {
        dictionary.SetLanguage(i % 2 ? 2 : 4);
        // True for 0, 50 and so on up to 250, so the file is closed and read again six times under
        // the readers.
        if (i % 50 == 0) {
            dictionary.Close();
            dictionary.Open();
        }
    }
    // Without this the readers would loop on and join would wait forever. They use locals by
    // reference, so they must end before the function does.
    stop = true;
    for (auto &reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}
