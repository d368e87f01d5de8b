/*
 * Tests how TGroupEditor chooses between an external editor library and the program's own dialog,
 * and what it makes of the library's answers. Script is the shared state: a test sets the
 * library's behaviour there before it builds an editor, then reads back the calls and values the
 * library recorded. Stored groups are checked both in memory and in the table. Add does not put
 * the group into the list; that is left to the caller.
 */
#include "plugin-api/TallricGroupEditor.h"
#include "products/GroupDlg.h"
#include "products/GroupEditor.h"
#include "products/tests/GroupsFixture.h"
#include "products/tests/TestGroupEditor.h"
#include "testing/LogCapture.h"
#include "testing/ModalAnswer.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace GroupsTesting;

// The plug-in folder holds the test group editors; the script of GroupEditor.so is `Script`.
class GroupEditorTest : public GroupEditorInstallation {
protected:
    // The base fixture goes first, as the library and the groups are placed in what it sets up.
    // Account 20 lets a test see the parent's values arrive in a new group.
    void SetUp() override
    {
        GroupEditorInstallation::SetUp();
        InstallPlugin(TEST_PARTIAL_GROUP_EDITOR, "Partial.so");
        Script.NewName = "From the library";
        Groups(false, {{"1", 0, "Shop", [](TTable &t) { t.FieldByName("N_SALE_ACC").SetAsInteger(20); }}});
    }
    std::unique_ptr<TGroupEditor> Editor(const QString &name)
    {
        return std::make_unique<TGroupEditor>(name, Plugins, GroupsList());
    }
};

// Without a usable library the program's dialog edits groups; why is in the log, no box is shown.
TEST_F(GroupEditorTest, WithoutAUsableLibraryTheDialogServes)
{
    struct Case { const char *Name; const char *Logged; };
    const Case cases[] = {
        {"", nullptr},
        {"Missing.so", "Missing.so is not used"},
        {"../plugins/GroupEditor.so", "is not used"},   // only bare names in the plug-in folder
        {"Partial.so", "no entry point \"ChangeGroup\""},
    };
    for (const Case &c : cases) {
        // In place before the editor is built, because the reason is logged while the editor tries
        // its library.
        TestSupport::LogCapture log;
        auto editor = Editor(QString::fromLatin1(c.Name));
        EXPECT_FALSE(editor->LibraryLoaded()) << c.Name;
        EXPECT_NE(editor->DefaultEditor(), nullptr) << c.Name;
        // An empty name means no library is wanted, so that case expects no particular log text.
        if (c.Logged) {
            EXPECT_TRUE(log.Text().contains(QString::fromLatin1(c.Logged))) << c.Name << ": " << log.Text().toStdString();
        }
    }
    EXPECT_TRUE(Boxes.isEmpty());
    // None of the four names got as far as starting the scripted library.
    EXPECT_EQ(Script.InitCalls, 0);
}

TEST_F(GroupEditorTest, ALibraryThatDeclinesIsClosedAndDropped)
{
    // 0 is the library's refusal. It has been started by then, so it still gets its one closing
    // call before the dialog takes over.
    Script.InitResult = 0;
    auto editor = Editor("GroupEditor.so");
    EXPECT_FALSE(editor->LibraryLoaded());
    EXPECT_NE(editor->DefaultEditor(), nullptr);
    EXPECT_EQ(Script.InitCalls, 1);
    EXPECT_EQ(Script.CloseCalls, 1);
}

// The library adds and changes groups; it stores them through the host, by the program's rules.
TEST_F(GroupEditorTest, TheLibraryAddsAndChangesGroups)
{
    auto editor = Editor("GroupEditor.so");
    ASSERT_TRUE(editor->LibraryLoaded());
    EXPECT_EQ(editor->DefaultEditor(), nullptr);
    // Script holds what the library was told about the host when it started; the old-format flag
    // is 0 because Groups was called with false.
    EXPECT_EQ(Script.HostStructSize, int(sizeof(TallricGroupEditorHost)));
    EXPECT_EQ(Script.HostApiVersion, TALLRIC_GROUP_EDITOR_API_VERSION);
    EXPECT_EQ(Script.HostOldFormat, 0);
    EXPECT_EQ(Script.HostPricesUsed, 1);
    EXPECT_STREQ(Script.Translated, "Cancel");

    TGroupsList &list = *GroupsList();
    auto group = std::make_unique<TGroupData>();
    group->Assign(*list.SeekGroup(1));
    group->SetParentID(1);
    ASSERT_TRUE(editor->Add(*group)) << Boxes.join('\n').toStdString();
    EXPECT_EQ(Script.AddedParent, 1);
    EXPECT_EQ(group->KeyStr, "990001");
    EXPECT_EQ(group->ID(), 990001);
    EXPECT_EQ(group->Name(), "From the library");
    EXPECT_EQ(group->n_SaleAccount, 20);   // the parent's values came along
    EXPECT_EQ(Stored("990001", "C_DISPLAY").toString().trimmed(), "From the library");
    EXPECT_EQ(Stored("990001", "C_PARENT").toString().trimmed(), "1");
    // The list owns the group after the move, so this plain pointer stays usable for the change
    // below.
    TGroupData *added = group.get();
    list.Add(std::move(group));

    Script.NewName = "Renamed by the library";
    // The library gives the upmark in ten-thousandths: 125000 / 10000 = 12.5.
    Script.NewUpmark = 125000;   // 12.5 %
    ASSERT_TRUE(editor->Change(*added));
    EXPECT_EQ(added->Name(), "Renamed by the library");
    EXPECT_EQ(added->n_Upmark, Money::Parse(u"12.5"));
    EXPECT_EQ(added->KeyStr, "990001");
    EXPECT_DOUBLE_EQ(Stored("990001", "N_UPMARK").toDouble(), 12.5);
    // Shop and the added group: the change went into the existing row.
    EXPECT_EQ(RecordCount(), 2);

    editor.reset();
    EXPECT_EQ(Script.CloseCalls, 1);
}

// A library that answers "stored" without a record is not believed: nothing joins the list.
TEST_F(GroupEditorTest, AnAddThatStoredNothingIsRefused)
{
    // The library reports success but stores nothing. Add finds the group without a valid key,
    // shows why and returns false.
    Script.Store = 0;
    auto editor = Editor("GroupEditor.so");
    ASSERT_TRUE(editor->LibraryLoaded());
    TGroupData group;
    group.SetParentID(1);
    EXPECT_FALSE(editor->Add(group));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not add the group. Reason: the group editor gave the new group no valid key"))
        << Boxes[0].toStdString();
    EXPECT_EQ(group.ID(), 0);
    EXPECT_EQ(RecordCount(), 1);
}

// The program's editor follows Sales.ini; with the dialog, adding runs it modally.
TEST_F(GroupEditorTest, TheProgramsEditorFollowsTheSettings)
{
    Settings.ExterenalGroupEditor = QString();
    TGroupEditor *editor = GroupEditor();
    ASSERT_NE(editor->DefaultEditor(), nullptr);
    TGroupData group;
    group.SetParentID(1);
    // The dialog refuses a group without a business unit, and this one has no parent's values to
    // bring one.
    group.SetBU(QStringLiteral("1"));
    TestSupport::AnswerNextModal([](QWidget *shown) {
        auto *dialog = static_cast<TGroupDlg *>(shown);
        dialog->NameEdit->setText("Made in the dialog");
        dialog->OKButton->click();
    });
    ASSERT_TRUE(editor->Add(group));
    EXPECT_EQ(group.KeyStr, "990001");
    // Drops the shared editor, so the next GroupEditor call builds one from the changed setting.
    // `editor` must not be used after this.
    FreeGroupEditor();

    Settings.ExterenalGroupEditor = QStringLiteral("GroupEditor.so");
    EXPECT_TRUE(GroupEditor()->LibraryLoaded());
}

} // namespace
