/*
 * Runs the product editor wrapper against scripted plug-in libraries, over the program's message
 * socket and with an in-program dialog. The fixture copies two built libraries into a private
 * plug-in folder, opens one through TScriptedEditor and hands it a script, so the callbacks a test
 * sets answer the calls TProductEditor makes into that library. Callbacks log into the shared
 * EditorCalls list and message boxes land in Boxes; the tests compare both with what the editor
 * returned. The fallback test at the end needs neither library nor fixture.
 */
#include "core/AppForm.h"
#include "core/AppMessageLink.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/Services.h"
#include "plugin-api/TallricProductEditor.h"
#include "products/ProductEditor.h"
#include "products/tests/TestProductEditor.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The mode is set outright because QFile::copy carries over the mode of the built library, which
// depends on the build's umask. Group and others can read and run the copy but not write it.
constexpr QFileDevice::Permissions EditorPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                       | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                       | QFileDevice::ExeOther;

// Group codes and numbers the test editor was given.
QStringList EditorCalls;

// A plug-in folder holding the test editors, the data module naming one of them, and the boxes
// shown. The script of Editor.so is `Script`.
class ProductEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plugins = Dir.filePath("plugins");
        ASSERT_TRUE(QDir().mkpath(Plugins));
        ASSERT_TRUE(QFile::setPermissions(Plugins, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        for (const auto &[from, to] : {std::pair{TEST_PRODUCT_EDITOR, "Editor.so"}, std::pair{TEST_PARTIAL_EDITOR, "Partial.so"}}) {
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(from), QDir(Plugins).filePath(to)));
            ASSERT_TRUE(QFile::setPermissions(QDir(Plugins).filePath(to), EditorPermissions));
        }
        // The fixture opens the library before the code under test does, so the script is in place
        // by the time Init is called.
        ASSERT_TRUE(Scripted.Open(QDir(Plugins).filePath("Editor.so")));
        Scripted.SetScript(&Script);
        // Script{} starts at zero, and a zero from Init means that the editor declines, so the
        // default is set to accept.
        Script.InitResult = 1;
        // The list lives at namespace scope and would carry one test's calls into the next.
        EditorCalls.clear();
        Data.DataPath = Dir.filePath("data");
        Data.PluginPath = Plugins;
        SetDravikData(&Data);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        // Goes first, while the script, the box hook and the data module are still in place for
        // whatever closing the editor calls.
        FreeProductEditor();
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
        Scripted.SetScript(nullptr);
    }

    QTemporaryDir Dir;
    QString Plugins;
    TScriptedEditor Scripted;
    TestEditorScript Script{};
    TDravikData Data;
    QStringList Boxes;
};


TEST_F(ProductEditorTest, TheLibrarysEntryPointsAnswerAddAndChange)
{
    Script.OnAdd = [](const char *group) {
        EditorCalls << QStringLiteral("add %1").arg(QString::fromUtf8(group));
        return 77;
    };
    Script.OnChange = [](int plu) {
        EditorCalls << QStringLiteral("change %1").arg(plu);
        // PLU 5 gives a valid code, 6 gives 42, which is no result code, and other numbers cancel,
        // so one run shows how answers in and out of range are mapped.
        return plu == 5 ? int(TALLRIC_CP_NEXT) : plu == 6 ? 42 : int(TALLRIC_CP_CANCEL);
    };
    Script.OnChangeList = [](const int *plus, int count) {
        QStringList numbers;
        for (int i = 0; i < count; ++i)
            numbers << QString::number(plus[i]);
        EditorCalls << QStringLiteral("list %1").arg(numbers.join(u','));
        return int(TALLRIC_CP_OK);
    };
    {
        TProductEditor editor(QStringLiteral("editor.so"), Plugins);   // any letter case
        EXPECT_FALSE(editor.Loaded());
        EXPECT_EQ(editor.Add(QStringLiteral("12")), 77);
        EXPECT_TRUE(editor.Loaded());
        EXPECT_EQ(editor.Change(5), cpNext);
        EXPECT_EQ(editor.Change(6), cpOK);   // an answer out of range counts as changed
        EXPECT_EQ(editor.Change(7), cpCancel);
        EXPECT_EQ(editor.Change(QList<int>{3, 4}), cpOK);
        // An empty list is answered as cancelled without entering the library: EditorCalls below
        // ends at "list 3,4".
        EXPECT_EQ(editor.Change(QList<int>{}), cpCancel);
        EXPECT_TRUE(editor.Multiedit());
        EXPECT_EQ(EditorCalls, (QStringList{"add 12", "change 5", "change 6", "change 7", "list 3,4"}));
        // Init once, with what the host gives.
        EXPECT_EQ(Script.InitCalls, 1);
        EXPECT_EQ(Script.HostStructSize, int(sizeof(TallricEditorHost)));
        EXPECT_EQ(Script.HostApiVersion, TALLRIC_PRODUCT_EDITOR_API_VERSION);
        EXPECT_STREQ(Script.Translated, "Close");
        EXPECT_EQ(QString::fromUtf8(Script.DataPath), Data.DataPath);
        // The inner block ends the editor's life. Close has to come from its destructor, so the
        // count is still 0 here and 1 after the brace.
        EXPECT_EQ(Script.CloseCalls, 0);
    }
    EXPECT_EQ(Script.CloseCalls, 1);   // closed with the editor
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(ProductEditorTest, AnEditorThatCanNotBeOpenedSaysWhyEachTime)
{
    struct Case {
        const char *library;
        const char *says;
    };
    // The third path leads to a file that exists, yet it is refused because it holds a folder part
    // and not a bare file name.
    const Case cases[] = {
        {"", "Can not open product editor. Reason: no product editor is installed"},
        {"Missing.so", "Can not open product editor. Reason: Can not find editor \""},
        {"../plugins/Editor.so", "is not the name of a file of the plug-in folder"},
        {"Partial.so", "ChangeList"},
    };
    for (const Case &c : cases) {
        Boxes.clear();
        TProductEditor editor(QString::fromLatin1(c.library), Plugins);
        EXPECT_EQ(editor.Add(QString()), 0) << c.library;
        EXPECT_EQ(editor.Change(1), cpCancel) << c.library;
        ASSERT_EQ(Boxes.size(), 2) << c.library;   // tried again at the next use
        EXPECT_TRUE(Boxes[0].contains(QString::fromLatin1(c.says))) << Boxes[0].toStdString();
        EXPECT_FALSE(editor.Loaded());
    }

    // An editor whose Init declines is closed and unloaded; the operation goes on without it.
    Boxes.clear();
    Script.InitResult = 0;
    TProductEditor editor(QStringLiteral("Editor.so"), Plugins);
    EXPECT_EQ(editor.Change(1), cpCancel);
    // This also proves that none of the cases above got as far as Init, for the count starts at 0
    // with the fixture.
    EXPECT_EQ(Script.InitCalls, 1);
    EXPECT_EQ(Script.CloseCalls, 1);
    EXPECT_EQ(Script.ChangeCalls, 0);
    EXPECT_FALSE(editor.Loaded());
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(ProductEditorTest, ProductEditRequestsOfOtherProgramsOpenTheEditor)
{
    Data.ExterenalProductEditor = QStringLiteral("Editor.so");
    Script.OnChange = [](int plu) {
        EditorCalls << QStringLiteral("change %1").arg(plu);
        return plu == 42 ? int(TALLRIC_CP_OK) : int(TALLRIC_CP_CANCEL);
    };
    ProvideProductEditorService();
    TAppForm form;
    ASSERT_TRUE(form.ListenForMessages(Dir.filePath("messages")));
    QLocalSocket client;
    client.connectToServer(form.MessageLink()->SocketName());
    ASSERT_TRUE(client.waitForConnected(5000));
    // The form answers on this same thread, so the wait has to run the event loop; a blocking read
    // on the socket would keep the form from seeing the request.
    auto answer = [&client] {
        EXPECT_TRUE(QTest::qWaitFor([&client] { return client.canReadLine(); }, 5000));
        return client.readLine();
    };
    client.write("EDITPRODUCT 42\n");
    // The reply line is 1 for an accepted edit and 0 for a cancelled one.
    EXPECT_EQ(answer(), "1\n");
    client.write("EDITPRODUCT 7\n");
    EXPECT_EQ(answer(), "0\n");
    EXPECT_EQ(EditorCalls, (QStringList{"change 42", "change 7"}));
    // The service registry outlives the test, so the provider is taken out before a later test can
    // reach it.
    Services().ProductEditor.Provide(nullptr);
}

} // namespace

namespace ProductEditorFallbackTests {

class TFakeProdDlg : public TDefaultProductEditor {
public:
    bool Accept = true;
    int NextAfter = 0;
    QString GroupAsked;
    int Add(const QString &groupCode) override
    {
        GroupAsked = groupCode;
        return 42;
    }
    bool Change(int) override
    {
        GoNext = NextAfter;
        return Accept;
    }
};

// Without an editor library the in-program dialog answers; the list form of Change has no fallback.
TEST(ProductEditorFallbackTest, WithoutALibraryTheInProgramDialogAnswers)
{
    TProductEditor editor{QString(), QString()};
    int boxes = 0;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &, int) {
        ++boxes;
        return MessageBoxes::OkButton;
    });
    EXPECT_EQ(editor.Change(7), cpCancel);   // neither library nor dialog: said so
    EXPECT_EQ(boxes, 1);
    auto dialog = std::make_unique<TFakeProdDlg>();
    // The editor takes ownership of the dialog; the plain pointer steers and reads it and is valid
    // while the editor holds it.
    TFakeProdDlg *fake = dialog.get();
    editor.SetDefaultEditor(std::move(dialog));
    EXPECT_EQ(editor.Add(QStringLiteral("0102")), 42);
    EXPECT_EQ(fake->GroupAsked, "0102");
    // An accepted dialog is judged by the sign of GoNext: 0 gives cpOK, 3 gives cpNext and -1
    // gives cpPrior, and GoNext is 0 afterwards. A refused one gives cpCancel and keeps its 3.
    const struct {
        bool Accept;
        int Next;
        TChangeProdResult Expected;
        int GoNextAfter;
    } cases[] = {{true, 0, cpOK, 0}, {true, 3, cpNext, 0}, {true, -1, cpPrior, 0}, {false, 3, cpCancel, 3}};
    for (const auto &c : cases) {
        fake->Accept = c.Accept;
        fake->NextAfter = c.Next;
        EXPECT_EQ(editor.Change(7), c.Expected);
        EXPECT_EQ(fake->GoNext, c.GoNextAfter);
    }
    EXPECT_EQ(boxes, 1);                     // the dialog is the editor: nothing to report
    EXPECT_EQ(editor.Change(QList<int>{7, 8}), cpCancel);
    MessageBoxes::SetHook({});
}

} // namespace ProductEditorFallbackTests
