// The Sales.ini editor page and its key dialog, offscreen, on a small installation.
#include "core/DravikData.h"
#include "core/InputQueryDlg.h"
#include "core/MessageBoxes.h"
#include "core/UserDirectory.h"
#include "foundation/QIni.h"
#include "platform/db/Table.h"
#include "till-config/SalesIniFile.h"
#include "till-config/SalesIniView.h"
#include "till-config/formIniKeyEditorU.h"
#include "till-config/tests/IniFileBytes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace SalesIniPageTests {

using namespace IniFileBytes;

// Runs `answer` on the modal widget of type T as soon as it shows.
template <class T>
void AnswerModal(std::function<void(T &)> answer)
{
    // The timer fires once an event loop runs, which is the dialog's own loop. AnswerModal
    // therefore has to be called before the call that opens the dialog; that call does not return
    // until the dialog closes.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

void AnswerSectionName(const QString &name)
{
    // The name is captured by value, because the answer runs after this function has returned.
    AnswerModal<TInputQueryDlg>([name](TInputQueryDlg &dialog) {
        dialog.Edit()->setText(name);
        dialog.TryAccept();
    });
}

// A directory with one user, in group 2, and that one group. This is enough to log on by name,
// which gives the page a user without the rights of the master password.
class TOneGroupDirectory : public IUserDirectory {
public:
    QList<TLogonUser> Users() const override { return {{7, "anna", "pw", "", 2}}; }
    std::optional<TLogonGroup> FindGroup(int id) const override
    {
        if (id != 2)
            return std::nullopt;
        TLogonGroup group;
        group.ID = 2;
        group.Name = "Cashiers";
        group.NavBarStream = "bar";
        return group;
    }
    void SavePassword(int, const QString &) override {}
};

// The POS sections stand in the order 10, 2, 1, 3, so file order and numeric order can be told
// apart. POS3 has no keys, Drawer is only in POS2, and StationName has no "=". There is no group
// entry, so a first opening has to add it.
const QByteArray SalesIni = "; Sales.ini of the shop\r\n"
                            "[SALES]\r\n"
                            "Vat1=6\r\n"
                            "Header1=\" Welcome\"\r\n"
                            "StationName\r\n"
                            "Vat2=21\r\n"
                            "\r\n"
                            "[POS10]\r\n"
                            "Vat1=7\r\n"
                            "[POS2]\r\n"
                            "Vat2=19\r\n"
                            "Drawer=1\r\n"
                            "[POS1]\r\n"
                            "Vat1=6\r\n"
                            "[POS3]\r\n"
                            "[KITCHEN]\r\n"
                            "Printer=2\r\n";

// Builds an installation in a temporary folder and makes Module the program's data. The data
// pointer and the message hook are global and refer to this object, so TearDown must reset both
// before it is destroyed.
class SalesIniPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Sends user settings in ini format to the temporary folder, so the test does not touch
        // those of the person who runs it.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("user"));
        Root = Dir.filePath("inst");
        Data = Root + "/DATA";
        ASSERT_TRUE(QDir().mkpath(Data));
        WriteBytes(IniName(), SalesIni);
        CreateSalesIniHelpTable(Data);
        TSalesIniHelp help;
        help.Open(Data + "/");
        // The last argument marks the key as open to users. Vat1 has the mark, Header1 does not,
        // and the other keys have no help row; the test of a restricted user builds on these three
        // states.
        help.Store("Vat1", "The first VAT rate in percent.", true);
        help.Store("Header1", "First line of the ticket header.", false);
        Module.IniPath = Root + "/";
        Module.DataPath = Data + "/";
        Module.GrantBatchRights();   // every key shown, as after the master password
        SetDravikData(&Module);
        // Stands in for the real boxes, which would wait for a click. Each text is collected in
        // Boxes and answered with OK, so a test can also check that no message came.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
    }
    QString IniName() const { return Root + "/Sales.ini"; }
    // Takes the page through its opening steps in the order they need. The caller owns the page,
    // and destroying it is what closes it and writes the changes back.
    std::unique_ptr<TSalesIniForm> OpenPage()
    {
        auto page = std::make_unique<TSalesIniForm>();
        page->SetFormName("TSalesIniForm");
        page->AfterConstruction();
        page->OpenView();
        return page;
    }
    static QStringList Captions(QAbstractItemModel *model)
    {
        QStringList captions;
        // A grid without a model gives an empty list here, as in Column, so a comparison fails
        // instead of crashing.
        for (int i = 0; model && i < model->columnCount(); ++i)
            captions << model->headerData(i, Qt::Horizontal).toString();
        return captions;
    }
    static QStringList Column(QAbstractItemModel *model, int column)
    {
        QStringList values;
        for (int row = 0; model && row < model->rowCount(); ++row)
            values << model->index(row, column).data().toString();
        return values;
    }
    // The keys of a section as the tree shows them.
    static QStringList TreeKeys(TSalesIniForm &page, const QString &section)
    {
        QAbstractItemModel *model = page.SectionTree->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data().toString() == section) {
                QStringList keys;
                for (int key = 0; key < model->rowCount(index); ++key)
                    keys << model->index(key, 0, index).data().toString();
                return keys;
            }
        }
        // Differs from the empty list that a section without keys gives, so a missing section
        // cannot pass for an empty one.
        return {"<no section>"};
    }
    // The key is a row number below the section, counted from 0; with -1 the section itself is
    // selected. If the section is not found, the selection stays where it was.
    static void FocusTreeRow(TSalesIniForm &page, const QString &section, int key = -1)
    {
        QAbstractItemModel *model = page.SectionTree->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QModelIndex index = model->index(row, 0);
            if (index.data().toString() != section)
                continue;
            if (key >= 0)
                index = model->index(key, 0, index);
            page.SectionTree->setCurrentIndex(index);
            return;
        }
    }

    QTemporaryDir Dir;
    QString Root, Data;
    TDravikData Module;
    QStringList Boxes;
};

TEST_F(SalesIniPage, FirstOpeningAddsTheGroupAndShowsItsSectionsInNumericOrder)
{
    auto page = OpenPage();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    // Opening alone writes the file here: the group entry is appended and the rest stays byte for
    // byte the same.
    EXPECT_EQ(ReadBytes(IniName()), (SalesIni + "[IniFileGroupedSections]\r\nSALES=POS\r\n").toStdString());
    ASSERT_EQ(page->Groups().size(), 1u);
    EXPECT_EQ(Column(page->GroupGrid->model(), 0), QStringList({"SALES"}));

    QAbstractItemModel *keys = page->KeyGrid->model();
    // The base section comes first, then the tills by number, so POS10 is last although it stands
    // first in the file.
    EXPECT_EQ(Captions(keys), QStringList({"Key", "SALES", "POS1", "POS2", "POS3", "POS10"}));
    // The keys of SALES only: Drawer of POS2 does not show.
    EXPECT_EQ(Column(keys, 0), QStringList({"Vat1", "Header1", "StationName", "Vat2"}));
    // Column 3 is POS2, which has only Vat2 of the four keys; a key that a section lacks shows as
    // an empty cell.
    EXPECT_EQ(Column(keys, 3), QStringList({"", "", "", "19"}));
    EXPECT_EQ(Column(keys, 5), QStringList({"7", "", "", ""}));
    EXPECT_EQ(Column(keys, 1)[1], "\" Welcome\"");

    // The tree: every section with its keys; a key shows its sheet and help text.
    EXPECT_EQ(TreeKeys(*page, "POS2"), QStringList({"Vat2", "Drawer"}));
    FocusTreeRow(*page, "SALES", 0);
    // Below the key's name the sheet has its value in row 1 and the mark for users in row 2.
    EXPECT_EQ(page->KeySheet->item(1, 0)->text(), "6");
    EXPECT_EQ(page->KeySheet->item(2, 0)->text(), "Yes");
    EXPECT_EQ(page->HelpMemo->toPlainText(), "The first VAT rate in percent.");
    FocusTreeRow(*page, "KITCHEN");
    EXPECT_EQ(Column(page->SectionGrid->model(), 1), QStringList({"2"}));
    EXPECT_TRUE(page->CommandEnable(CMD_CHANGE));
    EXPECT_FALSE(page->CommandEnable(CMD_ERASE));
    EXPECT_FALSE(page->CommandEnable(CMD_PRINT));
    EXPECT_FALSE(page->CommandEnable(CMD_PREVIEW));

    // A second opening finds the group and writes nothing.
    page.reset();
    // Read after the first page is gone, because closing may write too. The second page is a
    // temporary, closed at the end of its statement, so the comparison covers its opening and its
    // closing.
    const std::string before = ReadBytes(IniName());
    OpenPage();
    EXPECT_EQ(ReadBytes(IniName()), before);
}

TEST_F(SalesIniPage, AddingSections)
{
    auto page = OpenPage();
    AnswerSectionName(" POS7 ");
    page->AddSection();
    // The typed blanks are trimmed, and POS7 takes its place by number between POS3 and POS10.
    EXPECT_EQ(Captions(page->KeyGrid->model()), QStringList({"Key", "SALES", "POS1", "POS2", "POS3", "POS7", "POS10"}));
    EXPECT_EQ(page->SelectedSection(), "POS7");
    for (const char *name : {"POS", "POSX"}) {
        AnswerSectionName(name);
        page->AddSection();
    }
    // POS and POSX have no number after the prefix, so they become sections without a column:
    // still Key, SALES and five tills.
    EXPECT_EQ(Captions(page->KeyGrid->model()).size(), 7);
    // A section with keys is refused; an existing empty one is added once more.
    AnswerSectionName("sales");
    page->AddSection();
    // SALES is found whatever its case and has keys, so it is refused; the message repeats the
    // name as typed.
    EXPECT_EQ(Boxes, QStringList({"Section sales already exists"}));
    AnswerSectionName("POS3");
    page->AddSection();
    // POS3 has no keys and so does not count as existing; the list in memory then holds it twice.
    EXPECT_EQ(page->IniFile()->ReadSections().count("POS3"), 2);
    // Empty sections reach the file only with a key.
    page.reset();
    EXPECT_EQ(ReadBytes(IniName()).find("[POS7]"), std::string::npos);
}

TEST_F(SalesIniPage, ChangesReachTheFileWhenThePageCloses)
{
    const QString original = Dir.filePath("original.ini");
    auto page = OpenPage();
    // Copied after the opening, so the group entry added there is in both files and the comparison
    // shows the edit alone.
    QFile::copy(IniName(), original);
    page->Tabs->setCurrentIndex(1);
    page->KeyGrid->setCurrentIndex(page->KeyGrid->model()->index(3, 0));
    ASSERT_EQ(page->SelectedKey(), "Vat2");
    AnswerModal<TFormIniKeyEditor>([](TFormIniKeyEditor &dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Edit Key");
        EXPECT_TRUE(dialog.KeyNameEdit->isReadOnly());
        // One row for each section of the group: SALES, POS1, POS2, POS3, POS10. Row 2 is
        // therefore POS2.
        EXPECT_EQ(dialog.ValuesGrid->rowCount(), 5);
        EXPECT_EQ(dialog.ValuesGrid->currentRow(), 0);
        dialog.ValuesGrid->item(2, 1)->setText("18");   // POS2
        dialog.TryAccept();
    });
    page->Change();
    // The grid shows the new value at once from memory; the file gets it only when the page is
    // closed below.
    EXPECT_EQ(Column(page->KeyGrid->model(), 3)[3], "18");

    page.reset();
    QProcess diff;
    diff.start("diff", {original, IniName()});
    ASSERT_TRUE(diff.waitForFinished(30000));
    EXPECT_EQ(diff.readAllStandardOutput().toStdString(), "11c11\n< Vat2=19\r\n---\n> Vat2=18\r\n");
}

TEST_F(SalesIniPage, AFailedWriteBackKeepsThePageOpenWithItsChanges)
{
    auto page = OpenPage();
    page->IniFile()->WriteString("KITCHEN", "Printer", "3");
    const QString kept = Dir.filePath("kept.ini");
    ASSERT_TRUE(QFile::rename(IniName(), kept));
    ASSERT_TRUE(QFile::link(Dir.filePath("gone/Sales.ini"), IniName()));
    // The link leads into a folder that does not exist, so the write-back fails. Refusing to close
    // keeps the only copy of the change, and the second try succeeds once the real file is back.
    EXPECT_FALSE(page->FormCanClose());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not save ")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains("Reason: ")) << Boxes[0].toStdString();
    EXPECT_TRUE(page->IniFile()->HasChanges());

    ASSERT_TRUE(QFile::remove(IniName()) && QFile::rename(kept, IniName()));
    EXPECT_TRUE(page->FormCanClose());
    TQIniFile after(IniName(), true);
    EXPECT_EQ(after.ReadString("KITCHEN", "Printer", ""), "3");
}

TEST_F(SalesIniPage, AUserLoggedOnByNameSeesAndChangesOnlyKeysMarkedForUsers)
{
    // Uses the same installation but not GrantBatchRights, so what the user sees depends on the
    // marks in the help table.
    TDravikData user;
    user.IniPath = Module.IniPath;
    user.DataPath = Module.DataPath;
    user.SetUserDirectory(std::make_shared<TOneGroupDirectory>());
    // The check needs the directory to be set first, since user and group both come from it.
    ASSERT_TRUE(user.CheckUserInfo(user.UserDirectory()->Users()[0]));
    SetDravikData(&user);
    {
        auto page = OpenPage();
        EXPECT_TRUE(page->Restricted());
        EXPECT_EQ(TreeKeys(*page, "SALES"), QStringList({"Vat1"}));
        // The section is still in the tree, only without keys: a missing one would give "<no
        // section>".
        EXPECT_EQ(TreeKeys(*page, "KITCHEN"), QStringList());
        // The group still shows, from the file.
        EXPECT_EQ(Captions(page->KeyGrid->model()).size(), 6);

        // A key that is not marked for users cannot be added over the hidden one.
        FocusTreeRow(*page, "SALES");
        AnswerModal<TFormIniKeyEditor>([this](TFormIniKeyEditor &dialog) {
            EXPECT_FALSE(dialog.VisibleCheck->isVisibleTo(&dialog));
            dialog.KeyNameEdit->setText("Vat2");
            dialog.ValuesGrid->item(0, 1)->setText("0");
            dialog.TryAccept();
            EXPECT_EQ(Boxes, QStringList({"The key Vat2 is not open to users"}));
            // The refusal leaves the dialog open, so it has to be cancelled here or AddKey would
            // not return.
            dialog.reject();
        });
        page->AddKey();
        EXPECT_FALSE(page->IniFile()->HasChanges());
    }
    // The block has closed the page by now, so this also shows that closing it did not drop or
    // overwrite the hidden key.
    EXPECT_NE(ReadBytes(IniName()).find("Vat2=21\r\n"), std::string::npos);

    // The master password sees all.
    SetDravikData(&Module);
    EXPECT_EQ(TreeKeys(*OpenPage(), "SALES"), QStringList({"Vat1", "Header1", "StationName", "Vat2"}));
}

TEST_F(SalesIniPage, AnUnreadableSalesIniOpensThePageWithTheError)
{
    ASSERT_TRUE(QFile::remove(IniName()));
    ASSERT_TRUE(QDir().mkpath(IniName()));   // a folder cannot be read as a file
    auto page = OpenPage();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not open ")) << Boxes[0].toStdString();
    // The same text appears in the box, in LoadError and in the help field, so the reason stays
    // readable after the box is gone.
    EXPECT_EQ(page->LoadError(), Boxes[0]);
    EXPECT_EQ(page->HelpMemo->toPlainText(), Boxes[0]);
    EXPECT_FALSE(page->Tabs->isEnabled());
    EXPECT_FALSE(page->CommandEnable(CMD_ADD));
    EXPECT_FALSE(page->CommandEnable(CMD_CHANGE));
    // Nothing was loaded, so there is nothing to write back and the page must not hold the user.
    EXPECT_TRUE(page->FormCanClose());

    // No Sales.ini at all: the page is empty and disabled, without a message.
    ASSERT_TRUE(QDir(IniName()).removeRecursively());
    Boxes.clear();
    auto empty = OpenPage();
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_FALSE(empty->Tabs->isEnabled());
    // A missing file is a normal state, unlike an unreadable one, and opening the page must not
    // create it.
    EXPECT_FALSE(QFile::exists(IniName()));
}

TEST_F(SalesIniPage, ADamagedHelpTableIsNamedAndNeverWritten)
{
    const QString table = Data + "/SalesIni.db";
    // These bytes are no valid table. The help is lost, but the keys of Sales.ini must stay
    // usable.
    WriteBytes(table, QByteArray(3000, '\x07'));
    auto page = OpenPage();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("SalesIni.db")) << Boxes[0].toStdString();
    EXPECT_FALSE(page->Help().IsOpen());
    EXPECT_EQ(TreeKeys(*page, "SALES").size(), 4);
    FocusTreeRow(*page, "SALES", 0);
    EXPECT_EQ(page->HelpMemo->toPlainText(), "");
    AnswerModal<TFormIniKeyEditor>([](TFormIniKeyEditor &dialog) {
        // With no table to write to, the text cannot be edited; accepting the dialog must then
        // leave the damaged file as it is.
        EXPECT_TRUE(dialog.DescriptionMemo->isReadOnly());
        dialog.TryAccept();
    });
    page->Change();
    page.reset();
    EXPECT_EQ(ReadBytes(table), std::string(3000, '\x07'));
}

TEST_F(SalesIniPage, SearchOverNamesOfTheActiveTab)
{
    auto page = OpenPage();
    page->Seek();
    EXPECT_TRUE(page->SearchBar->isVisibleTo(page.get()));
    // The search runs as the text is typed and ignores case. "Find next" then goes on in file
    // order, so after the two keys of SALES comes POS10 and not POS1.
    page->SearchEdit->setText("vat");
    EXPECT_EQ(page->SelectedKey(), "Vat1");
    EXPECT_EQ(page->SelectedSection(), "SALES");
    page->FindNextButton->click();
    EXPECT_EQ(page->SelectedKey(), "Vat2");
    page->FindNextButton->click();
    EXPECT_EQ(page->SelectedSection(), "POS10");
    page->SearchEdit->setText("drawer");
    EXPECT_EQ(page->SelectedSection(), "POS2");
    page->FindNextButton->click();
    // Drawer occurs once, so the next search finds nothing more and the button is switched off; an
    // empty search text does the same.
    EXPECT_FALSE(page->FindNextButton->isEnabled());
    page->SearchEdit->clear();
    EXPECT_FALSE(page->FindNextButton->isEnabled());

    // The second tab lists keys, so the same search field now moves the selection there.
    page->Tabs->setCurrentIndex(1);
    page->SearchEdit->setText("header");
    EXPECT_EQ(page->SelectedKey(), "Header1");
}

// The key dialog on its own, over the file in memory.
class IniKeyDialog : public SalesIniPage {
protected:
    void SetUp() override
    {
        // The base class writes Sales.ini and the help table that the next two lines open, so it
        // must run first.
        SalesIniPage::SetUp();
        File = std::make_unique<TSalesIniFile>(IniName());
        Help.Open(Data);
    }
    // Each call replaces the dialog, so a reference from an earlier call is no longer valid.
    // Without a group both the prefix and the base section are passed empty, and the dialog has a
    // single row.
    TFormIniKeyEditor &Dialog(const QString &key, const QString &section, bool group = true)
    {
        Editor = std::make_unique<TFormIniKeyEditor>(*File, key, group ? "POS" : "", group ? "SALES" : "", section, &Help, false);
        return *Editor;
    }
    std::unique_ptr<TSalesIniFile> File;
    TSalesIniHelp Help;
    // Declared last and so destroyed first: the dialog refers to File and Help, which must outlive
    // it.
    std::unique_ptr<TFormIniKeyEditor> Editor;
};

TEST_F(IniKeyDialog, ANewKeyWithEmptyValuesGoesToTheBaseSectionOnly)
{
    TFormIniKeyEditor &dialog = Dialog("", "POS2");
    EXPECT_EQ(dialog.windowTitle(), "Add Key");
    EXPECT_EQ(dialog.ValuesGrid->currentRow(), 2);   // SALES, POS1, POS2: the selected section
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), 0);   // an empty name keeps the dialog open
    dialog.KeyNameEdit->setText(" Drawer ");
    dialog.TryAccept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    dialog.Save();
    // An untouched new key still gets an entry in the base section, so it exists at all. The 1
    // that POS2 already had for Drawer is kept, and POS1 gets no empty entry.
    EXPECT_EQ(File->ReadSectionValues("SALES").last(), "Drawer=");
    EXPECT_EQ(File->ReadString("POS2", "Drawer", "?"), "1");
    EXPECT_EQ(File->ReadString("POS1", "Drawer", "?"), "?");

    // Outside a group the only row is unchanged: nothing is written.
    TFormIniKeyEditor &single = Dialog("", "KITCHEN", false);
    ASSERT_EQ(single.ValuesGrid->rowCount(), 1);
    single.KeyNameEdit->setText("Cutter");
    single.TryAccept();
    single.Save();
    EXPECT_EQ(File->ReadSection("KITCHEN"), QStringList({"Printer"}));
}

TEST_F(IniKeyDialog, OneTillsValueChangedAlone)
{
    TFormIniKeyEditor &dialog = Dialog("Vat2", "SALES");
    QStringList shown;
    for (int row = 0; row < dialog.ValuesGrid->rowCount(); ++row)
        shown << dialog.ValuesGrid->item(row, 0)->text() + "=" + dialog.ValuesGrid->item(row, 1)->text();
    // A section without the key shows an empty value. The last check of this test makes sure that
    // such an untouched row is not stored as an empty entry.
    EXPECT_EQ(shown, QStringList({"SALES=21", "POS1=", "POS2=19", "POS3=", "POS10="}));
    dialog.ValuesGrid->item(2, 1)->setText(" 18 ");
    dialog.TryAccept();
    dialog.Save();
    EXPECT_EQ(File->ReadString("POS2", "Vat2", ""), "18");
    EXPECT_EQ(File->ReadString("SALES", "Vat2", ""), "21");
    EXPECT_EQ(File->ReadSection("POS1"), QStringList({"Vat1"}));
}

TEST_F(IniKeyDialog, TheHelpTextAlone)
{
    TFormIniKeyEditor &dialog = Dialog("Header1", "SALES");
    EXPECT_EQ(dialog.DescriptionMemo->toPlainText(), "First line of the ticket header.");
    EXPECT_FALSE(dialog.VisibleCheck->isChecked());
    dialog.DescriptionMemo->setPlainText("Printed first on every ticket.\nStart it with a blank to indent it.");
    dialog.VisibleCheck->setChecked(true);
    dialog.TryAccept();
    dialog.Save();
    // Help text and mark live in the table, so a change to them alone must not make Sales.ini
    // count as changed.
    EXPECT_FALSE(File->HasChanges());

    // Stored: pxlib reads the names and marks, the program's reader the memo.
    QProcess pxdump;
    pxdump.start(QStringLiteral(USERS_PXDUMP), {Data + "/SalesIni.db"});
    ASSERT_TRUE(pxdump.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(pxdump.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Checked before lines[2] and lines[3] are read. The two rows come in order of name, Header1
    // before Vat1, and both now carry the mark 1.
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[2], "Header1\t-\t1");
    EXPECT_EQ(lines[3], "Vat1\t-\t1");
    TTable table;
    table.SetDatabaseName(Data);
    table.SetTableName("SalesIni.db");
    table.Open();
    ASSERT_TRUE(table.Locate("C_NAME", {"Header1"}));
    EXPECT_EQ(table.FieldByName("M_DESCRIPTION").AsString(), "Printed first on every ticket.\nStart it with a blank to indent it.");
}

// Help rows are found by the whole key name, and a key longer than their names gets none: its help
// text is refused, not cut onto another key's row, and the dialog stays open with nothing written.
TEST_F(IniKeyDialog, AKeyLongerThanTheHelpNamesGetsNoHelpRow)
{
    const QString stored = QString(29, 'K') + "1";   // 30 characters: the longest name a row holds
    Help.Store(stored, "The thirty-character key.", true);
    const std::string before = ReadBytes(Data + "/SalesIni.db");
    // 31 characters that start with the whole stored name. A search that cut the name to 30 would
    // find the stored row and show or overwrite its text.
    const QString longer = stored + "2";
    EXPECT_EQ(Help.Find(longer), nullptr);
    EXPECT_FALSE(Help.ForUsers(longer));
    TFormIniKeyEditor &dialog = Dialog("", "SALES");
    dialog.KeyNameEdit->setText(longer);
    dialog.ValuesGrid->item(0, 1)->setText("5");
    dialog.DescriptionMemo->setPlainText("Help for the longer key.");
    dialog.TryAccept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not save the help text of " + longer + ". Reason: C_NAME holds at most 30 characters"))
        << Boxes[0].toStdString();
    EXPECT_EQ(ReadBytes(Data + "/SalesIni.db"), before);
    EXPECT_FALSE(File->HasChanges());
    // Without a help text the key itself is stored: the file sets no length on names.
    dialog.DescriptionMemo->clear();
    // Save is not called here: the value is expected to be stored once the dialog has been
    // accepted.
    dialog.TryAccept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(File->ReadString("SALES", longer, ""), "5");
}

TEST_F(IniKeyDialog, CancelChangesNothing)
{
    AnswerModal<TFormIniKeyEditor>([](TFormIniKeyEditor &dialog) {
        dialog.ValuesGrid->item(0, 1)->setText("99");
        dialog.DescriptionMemo->setPlainText("changed");
        dialog.reject();
    });
    // Returns false for a cancelled dialog. The answer had to be prepared before, since this call
    // opens the dialog and waits for it.
    EXPECT_FALSE(TFormIniKeyEditor::AddEditKey(*File, "Vat1", "POS", "SALES", "SALES", &Help, false));
    EXPECT_FALSE(File->HasChanges());
    EXPECT_EQ(Help.Description("Vat1"), "The first VAT rate in percent.");
}

} // namespace SalesIniPageTests

namespace SalesIniPageTests {

// The master password is never shown: masked in the grids, the sheet and the dialog, and kept
// unless typed over.
TEST_F(SalesIniPage, TheMasterPasswordIsNeverShown)
{
    // Replaces the fixture's file before the page opens, because the page reads it at that moment.
    WriteBytes(IniName(), "[SALES]\r\nMPW=Secret1\r\nVat1=6\r\n[POS1]\r\nMPW=\r\n");
    auto page = OpenPage();
    EXPECT_EQ(Column(page->KeyGrid->model(), 1), QStringList({"********", "6"}));
    // An empty password shows as empty, so one can see that none is set; only a value that exists
    // is masked.
    EXPECT_EQ(Column(page->KeyGrid->model(), 2), QStringList({"", ""}));
    FocusTreeRow(*page, "SALES", 0);
    EXPECT_EQ(page->KeySheet->item(1, 0)->text(), "********");
    FocusTreeRow(*page, "SALES");
    EXPECT_EQ(Column(page->SectionGrid->model(), 1), QStringList({"********", "6"}));

    TFormIniKeyEditor kept(*page->IniFile(), "MPW", "POS", "SALES", "SALES", &page->Help(), false);
    EXPECT_EQ(kept.ValuesGrid->item(0, 1)->text(), "********");
    kept.TryAccept();
    kept.Save();
    // The row holds the mask and not the password. Storing an untouched row would replace the
    // password with eight stars.
    EXPECT_FALSE(page->IniFile()->HasChanges());
    TFormIniKeyEditor typed(*page->IniFile(), "MPW", "POS", "SALES", "SALES", &page->Help(), false);
    typed.ValuesGrid->item(0, 1)->setText("Secret2");
    typed.TryAccept();
    typed.Save();
    page.reset();
    // The typed password is stored in plain form and the empty one in POS1 is left alone. The
    // group entry at the end comes from opening the page, as this file had none.
    EXPECT_EQ(ReadBytes(IniName()), "[SALES]\r\nMPW=Secret2\r\nVat1=6\r\n[POS1]\r\nMPW=\r\n[IniFileGroupedSections]\r\nSALES=POS\r\n");
}

} // namespace SalesIniPageTests
