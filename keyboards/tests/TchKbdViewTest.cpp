/*
 * Tests the page that lists the touch keyboards: its tree in three views, the filters, the
 * commands to add, change and delete, the key pictures, and how edits in a layout window reach the
 * tables. The fixture writes real tables, builds the page on them with Open, and replaces message
 * boxes and layout windows by its own, so a test can choose the answers and call the editor events
 * itself. Checks compare the page with the rows read back from disk, as both must change together.
 * Tables a test needs must exist before Open.
 */
#include "core/DataFilters.h"
#include "core/MessageBoxes.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/QBits.h"
#include "foundation/TouchKbdEx.h"
#include "foundation/ValidityEx.h"
#include "keyboards/FuncTables.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KbdFrame.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/KeyImageTables.h"
#include "keyboards/TchKbdView.h"
#include "keyboards/KbdGroupEditor.h"
#include "keyboards/formExistingTouchKeyboardEditorU.h"
#include "keyboards/formNewTouchKeyboardEditorU.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "menus/MenusModule.h"
#include "menus/tests/MenuTableWriter.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "products/RtImageLoader.h"
#include "products/tests/ProductTables.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"

#include <QBuffer>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

namespace TchKbdViewTesting {

using namespace KeyboardTableWriter;
using KbdTest::WhenShown;

// The keyboard layout window as a test sees it: which keyboard, and the events it was given.
struct TStandIn {
    // Not owned. It points to a keyboard that belongs to the page, so it must not be used once
    // that page is gone.
    TTRKeyboardDef *Keyboard = nullptr;
    // A copy of the callbacks the page handed out. Calling one has the effect of a key edit in a
    // real layout window.
    TKbdEditorEvents Events;
    // Counts windows created. Bringing an open window forward does not raise it.
    int Opened = 0;
};

// Stations 1 to 3 with keyboard validity on; keyboard groups 2 "Kitchen", 3 "Bar" and 4 "Empty";
// keyboards 1 "Base" (common group, product 500), 2 "Tap" (Bar, template Base, function 9),
// 3 "Cellar" (Bar, template Tap), 4 "Grill" (Kitchen, a "Volgende" key to Tap) and 5 "Nowhere"
// (Bar, valid for no station). Products 500 to 503 for the menus. Boxes are answered by the test,
// and the layout window is a stand-in that keeps the events.
class TchKbdViewTest : public AccountsTesting::AccountsInstallation {
protected:
    void SetUp() override
    {
        // The base goes first, because everything below is written into the folders it provides.
        AccountsInstallation::SetUp();
        QFile ini(Root + "/Sales.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SALES]\r\nTallricID=1-3\r\nKeyboardValidity=3\r\n[Business Units]\r\nNorth=1\r\n[POS1]\r\nBusinessUnit=1\r\n"
                  "[POS2]\r\nBusinessUnit=1\r\n[POS3]\r\nBusinessUnit=1\r\n[PATH]\r\nSalesDir=DATA\r\nFormsDir=FORMS\r\n"
                  "DoduZadodDir=MENUS\r\n");
        // Closed here so that the whole text is on disk before Start runs.
        ini.close();
        ASSERT_TRUE(QDir().mkpath(Menus()));
        CreateKeyboardTables(Data);
        AppendGroups(Data, {{2, QStringLiteral("Kitchen"), 0}, {3, QStringLiteral("Bar"), 0}, {4, QStringLiteral("Empty"), 0}});
        // The fields are ID, name, group, template and grid size. Group 0 is the common group and
        // template 0 means none, so Cellar inherits from Tap and Tap from Base.
        AppendKeyboards(Data, {{1, QStringLiteral("Base"), 0, 0, 4, 4},
                               {2, QStringLiteral("Tap"), 3, 1, 4, 4},
                               {3, QStringLiteral("Cellar"), 3, 2, 4, 4},
                               {4, QStringLiteral("Grill"), 2, 0, 4, 4},
                               {5, QStringLiteral("Nowhere"), 3, 0, 4, 4}});
        AppendKeys(Data, {{1, 13, atProduct, 500, QStringLiteral("Soup")},
                          {2, 1, atFunction, 9, QStringLiteral("Disc")},
                          {4, 1, atKbdSwitch, 2, QStringLiteral("Volgende")}});
        for (const char *table : {"KBDVALID.DBF", "KBDGRPVALID.DBF"})
            KbdTest::CreateValidityTable(Data, QString::fromLatin1(table));
        Start();
        // A mask with all bits cleared makes keyboard 5 valid for no station. The other four are
        // left alone and pass the station filter.
        TQBits none(8);
        none.Reset(0u);
        Validities().KeyboardValidity().SetRecordBits(5, none);
        MakeProductTable(Data, {{500, "Soup", {"4.50"}, "1"}, {501, "Stew", {"12.00"}, "1"}, {502, "Pie", {"3.80"}, "1"},
                                {503, "Fish", {"21.00"}, "1"}});
        CreateProductsList(Data, TProductStation());
        // BoxAnswer is read when a box appears, not when the hook is set, so a test can change the
        // answer between two commands.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return BoxAnswer;
        });
        SetKeyboardEditorFactory([this](TTouckKbdForm &owner, TTRKeyboardDef &keyboard, const TKbdEditorEvents &events) {
            Editor.Keyboard = &keyboard;
            Editor.Events = events;
            ++Editor.Opened;
            // A plain window is enough for the page to keep as an open editor. As its parent, the
            // page also deletes it.
            return new QWidget(&owner, Qt::Window);
        });
    }
    void TearDown() override
    {
        // The page goes first, while the lists, the picture loader and the installation it uses
        // still exist.
        Page.reset();
        // The factory refers to this fixture, so it must not stay behind when the test object is
        // destroyed.
        SetKeyboardEditorFactory({});
        FreeMenuModel();
        DestroyProductsList();
        FreeRtImageLoader();
        AccountsInstallation::TearDown();
    }

    QString Menus() const { return Root + "/MENUS/"; }
    TTouckKbdForm &Open()
    {
        // On a second call the new page is built before the old one is destroyed. References from
        // an earlier Open, and the keyboard kept in Editor, are dead afterwards.
        Page = std::make_unique<TTouckKbdForm>(nullptr, Data);
        Page->SetFormName(QStringLiteral("TTouckKbdForm"));
        Page->AfterConstruction();
        Page->OpenView();
        // Set after the view has opened, so only beeps caused by the test itself are counted.
        Page->Beep = [this] { ++Beeps; };
        return *Page;
    }
    // The tree as text: "Top[child,child]" per top-level node, or the names of a flat list.
    QStringList Shown() const
    {
        QStringList tops;
        TKbdTreeRows &source = Page->TreeSource();
        for (int row = 0; row < source.TopCount(); ++row) {
            const TKbdTreeNode *top = source.Top(row);
            QStringList children;
            for (const TKbdTreeNode *child : source.ChildrenOf(top))
                children << source.NameOf(child);
            const QString name = source.NameOf(top);
            // Empty brackets mark a group without keyboards, as in "Empty[]". In the alphabetical
            // view the nodes are the keyboards themselves, so there the bare name is given.
            tops << (children.isEmpty() && Page->ViewMode() == smAlpha ? name : name + '[' + children.join(',') + ']');
        }
        return tops;
    }
    // Focuses the node of that name (a keyboard's own node before a template node).
    void Focus(const QString &name)
    {
        // In the template view Tap has two nodes: one below Base as a keyboard and one at the top
        // as Cellar's template. Children are searched first, so the name finds the one below Base.
        TKbdTreeRows &source = Page->TreeSource();
        for (int row = 0; row < source.TopCount(); ++row)
            for (TKbdTreeNode *child : source.ChildrenOf(source.Top(row)))
                if (source.NameOf(child) == name)
                    return Page->FocusNode(child);
        for (int row = 0; row < source.TopCount(); ++row)
            if (source.NameOf(source.Top(row)) == name)
                return Page->FocusNode(source.Top(row));
        FAIL() << "no node " << name.toStdString();
    }
    QString Focused() const { return Page->TreeSource().NameOf(Page->FocusedNode()); }
    // Rows other programs see, the fields given joined by "|".
    QStringList Rows(const QString &table, const QStringList &fields) const
    {
        // The table is opened anew for each call, so the answer is what is stored and not what the
        // page remembers. The rows come in table order.
        auto rows = DbTest::OpenTable(Data, table);
        QStringList out;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            QStringList values;
            for (const QString &field : fields)
                values << rows->FieldByName(field).AsString().trimmed();
            out << values.join(u'|');
        }
        return out;
    }
    QStringList KeyRows(int keyboard) const
    {
        QStringList rows;
        // The separator is part of the comparison, so keyboard 1 does not also catch the rows of
        // keyboard 10. The keyboard number is then cut off.
        for (const QString &row : Rows(QStringLiteral("TOUCHKEY.DBF"), {"N_KEYBOARD", "N_ID", "N_CODE", "N_VALUE", "N_SCALEX", "C_CAPTION"}))
            if (row.startsWith(QString::number(keyboard) + '|'))
                rows << row.mid(row.indexOf('|') + 1);
        return rows;
    }

    std::unique_ptr<TTouckKbdForm> Page;
    TStandIn Editor;
    // Open does not reset this, so a test that opens several pages clears it before each round.
    int Beeps = 0;
};

// A filling the key table can not take (another program holds it) writes nothing: the keyboard
// shows empty with the reason in a box and its follow-on is not kept; shown again, it is filled,
// a "Volgende" key leading to its follow-on.
TEST_F(TchKbdViewTest, AFillingThatCanNotBeWrittenLeavesNothing)
{
    // Auto has three cells and is filled from product group 1, which holds all four products. They
    // do not fit, so a follow-on keyboard is needed.
    AppendKeyboards(Data, {{6, QStringLiteral("Auto"), 3, 0, 1, 3, QStringLiteral("1")}});
    MakeGroupTable(Data, {{"1", "0", "Food"}});
    CreateGroupList(Data);
    // Frees the group list even when a failed check leaves the test early.
    struct TGroupsGone {
        ~TGroupsGone() { DestroyGroupList(); }
    } groupsGone;
    const QStringList keys = Rows(QStringLiteral("TOUCHKEY.DBF"), {"N_KEYBOARD", "N_CODE", "N_VALUE"});
    // Holds the key table as another program would, until reset lets it go further down.
    auto till = std::make_unique<TestSupport::TTillRecordLock>(Data + QStringLiteral("/TOUCHKEY.DBF"), 0);
    ASSERT_TRUE(till->Held);
    const int wait = TSession::Default().LockWaitMs();
    // A short wait makes the blocked write fail quickly. The old value is put back right after, as
    // the session is shared.
    TSession::Default().SetLockWaitMs(50);
    TTouckKbdForm &page = Open();
    // Showing the keyboard is what fills it, so the failure happens inside this call.
    Focus(QStringLiteral("Auto"));
    TSession::Default().SetLockWaitMs(wait);
    till.reset();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not fill the keyboard Auto. Reason: "))) << Boxes[0].toStdString();
    EXPECT_EQ(page.CurrentKeyboard()->Count(), 0);
    // 7 would have been the ID of the follow-on. It must be missing from the list and from the
    // table, which keeps its six keyboards.
    EXPECT_EQ(page.KbdList().GetKeyboard(7), nullptr);
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKEY.DBF"), {"N_KEYBOARD", "N_CODE", "N_VALUE"}), keys);
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKBD.DBF"), {"ID"}).size(), 6);

    // Another keyboard is focused in between, so that Auto is really shown again and the filling
    // gets its second chance, now without the lock.
    Focus(QStringLiteral("Tap"));
    Focus(QStringLiteral("Auto"));
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(page.CurrentKeyboard()->Count(), 3);
    ASSERT_NE(page.KbdList().GetKeyboard(7), nullptr);
    EXPECT_EQ(page.KbdList().GetKeyboard(7)->Name, QStringLiteral("Auto_1"));
    QStringList stored;
    for (const QString &row : Rows(QStringLiteral("TOUCHKEY.DBF"), {"N_KEYBOARD", "N_CODE", "N_VALUE"}))
        if (row.startsWith(QStringLiteral("6|")) || row.startsWith(QStringLiteral("7|")))
            stored << row;
    // Each keyboard has three cells: two products and a switch key with code 7. Keyboard 6 takes
    // 500 and 501 and leads to 7, which takes 502 and 503 and leads back to 6.
    EXPECT_EQ(stored, (QStringList{"6|2|500", "6|2|501", "6|7|7", "7|2|502", "7|2|503", "7|7|6"}));
}

TEST_F(TchKbdViewTest, ViewsShowTheKeyboardsByGroupTemplateAndName)
{
    TTouckKbdForm &page = Open();
    // The common group last; an empty group stays, the common group's node only with keyboards.
    EXPECT_EQ(Shown(), (QStringList{"Kitchen[Grill]", "Bar[Cellar,Nowhere,Tap]", "Empty[]", "COMMON[Base]"}));
    // The first keyboard below the first node is shown.
    EXPECT_EQ(page.CurrentKeyboard()->Name, QStringLiteral("Grill"));

    page.ViewTabs()->setCurrentIndex(1);
    EXPECT_EQ(page.KbdList().SortMode(), smTemplate);
    // The top nodes are the keyboards used as templates. Base is one and has no template itself,
    // so it also appears below NO TEMPLATE.
    EXPECT_EQ(Shown(), (QStringList{"Base[Tap]", "Tap[Cellar]", "NO TEMPLATE[Base,Grill,Nowhere]"}));
    EXPECT_EQ(page.CurrentKeyboard()->Name, QStringLiteral("Grill"));
    // A template's node shows the template.
    Focus(QStringLiteral("Tap"));
    page.FocusNode(page.TreeSource().Top(1));
    EXPECT_EQ(page.CurrentKeyboard()->Name, QStringLiteral("Tap"));
    // The third top node is NO TEMPLATE. It stands for no keyboard, so nothing is shown and there
    // is nothing to erase.
    page.FocusNode(page.TreeSource().Top(2));
    EXPECT_EQ(page.CurrentKeyboard(), nullptr);
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));

    // Setting the view in code must move the tabs along, just as choosing a tab set the view
    // above.
    page.SetViewMode(smAlpha);
    EXPECT_EQ(page.ViewTabs()->currentIndex(), 2);
    EXPECT_EQ(Shown(), (QStringList{"Base", "Cellar", "Grill", "Nowhere", "Tap"}));
    for (int command : {CMD_PREVIEW, CMD_PRINT, CMD_SEEK})
        EXPECT_FALSE(page.CommandEnable(command)) << command;
}

TEST_F(TchKbdViewTest, FiltersByProductFunctionAndStations)
{
    TTouckKbdForm &page = Open();
    page.SetViewMode(smAlpha);
    // This filter is shared by the whole program, so the test changes it outside the page, and the
    // page has to pick it up.
    TPosFilterItem &stations = *GlobalPosFilter();
    struct Case {
        const char *name;
        int plu, function;
        bool stationsActive, noStation;
        QStringList shown;
    };
    // A PLU or function of 0 means no such filter. With both set a keyboard must pass both: Base
    // holds product 500 but does not have function 9, so only Tap and Cellar remain.
    const Case cases[] = {
        // Through the template chain: Cellar -> Tap -> Base holds product 500.
        {"product", 500, 0, false, true, {"Base", "Cellar", "Tap"}},
        {"function", 0, 9, false, true, {"Cellar", "Tap"}},
        {"both", 500, 9, false, true, {"Cellar", "Tap"}},
        // A keyboard valid for no station passes while records without station are accepted.
        {"stations with none", 0, 0, true, true, {"Base", "Cellar", "Grill", "Nowhere", "Tap"}},
        {"stations only", 0, 0, true, false, {"Base", "Cellar", "Grill", "Tap"}},
    };
    for (const Case &c : cases) {
        // Only the first station is chosen. Nowhere is valid for no station, so it depends on
        // NoPosSelected alone whether it is shown.
        stations.PosMask().Reset(0u);
        stations.PosMask().SetBit(0, true);
        stations.Active = c.stationsActive;
        stations.NoPosSelected = c.noStation;
        page.OpenView();
        // Both filters are set in every case, as the page is the same one and a 0 has to take away
        // what the previous case left.
        page.SetSeekProduct(c.plu, QStringLiteral("Soup"));
        page.SetSeekFunction(c.function, QStringLiteral("Discount"));
        EXPECT_EQ(Shown(), c.shown) << c.name;
        // The panel carries image 0 while one of its filters is in use and -1, no image,
        // otherwise.
        EXPECT_EQ(page.FilterPanel()->property("BarImageIndex").toInt(), c.plu || c.function ? 0 : -1) << c.name;
        EXPECT_EQ(page.PosPanel()->property("BarImageIndex").toInt(), c.stationsActive ? 0 : -1) << c.name;
    }
    // Esc in a box that holds a filter clears it.
    QTest::keyClick(page.FuncSeekEdit(), Qt::Key_Escape);
    EXPECT_EQ(page.SeekFunc(), 0);
    EXPECT_TRUE(page.FuncSeekEdit()->text().isEmpty());
}

TEST_F(TchKbdViewTest, NewKeyboardInTheListViewIsFocused)
{
    TTouckKbdForm &page = Open();
    page.SetViewMode(smAlpha);
    WhenShown<TFormNewTouchKeyboardEditor>([](TFormNewTouchKeyboardEditor &editor) {
        editor.NameEdit->setText(QStringLiteral("Aperitif"));
        editor.GroupComboBox->setCurrentIndex(editor.GroupComboBox->findText(QStringLiteral("Kitchen")));
        EXPECT_TRUE(editor.TryOk());
    });
    page.AddKeyboard();
    // The new keyboard is appended and the list is not sorted again, so Aperitif stands after Tap.
    EXPECT_EQ(Shown().last(), QStringLiteral("Aperitif"));
    EXPECT_EQ(Focused(), QStringLiteral("Aperitif"));
    // In this view the keyboards are top nodes, so the new node must have the same parent as the
    // first one and not hang below a group.
    EXPECT_EQ(page.FocusedNode()->Parent, page.TreeSource().Top(0)->Parent);
    ASSERT_NE(page.CurrentKeyboard(), nullptr);
    // The new ID is one above the highest in use, which was 5.
    EXPECT_EQ(page.CurrentKeyboard()->ID, 6);
    EXPECT_TRUE(Rows(QStringLiteral("TOUCHKBD.DBF"), {"ID", "C_NAME", "N_GROUP"}).contains(QStringLiteral("6|Aperitif|2")));
}

TEST_F(TchKbdViewTest, NewKeyboardInTheGroupsViewStartsInTheFocusedGroup)
{
    TTouckKbdForm &page = Open();
    // A group node focused: that group is chosen.
    page.FocusNode(page.TreeSource().TopNode(3));
    WhenShown<TFormNewTouchKeyboardEditor>([](TFormNewTouchKeyboardEditor &editor) {
        EXPECT_EQ(editor.GroupComboBox->currentText(), QStringLiteral("Bar"));
        editor.NameEdit->setText(QStringLiteral("Bottles"));
        EXPECT_TRUE(editor.TryOk());
    });
    page.AddKeyboard();
    EXPECT_EQ(Shown()[1], QStringLiteral("Bar[Cellar,Nowhere,Tap,Bottles]"));
    EXPECT_EQ(Focused(), QStringLiteral("Bottles"));

    // A keyboard focused: no group, and OK waits for one.
    WhenShown<TFormNewTouchKeyboardEditor>([](TFormNewTouchKeyboardEditor &editor) {
        EXPECT_EQ(editor.GroupComboBox->currentIndex(), -1);
        editor.NameEdit->setText(QStringLiteral("Loose"));
        // A refused OK leaves the editor open, so the group can still be chosen and OK tried again
        // in the same callback.
        EXPECT_FALSE(editor.TryOk());
        editor.GroupComboBox->setCurrentIndex(editor.GroupComboBox->findText(QStringLiteral("Empty")));
        EXPECT_TRUE(editor.TryOk());
    });
    page.AddKeyboard();
    EXPECT_EQ(Shown()[2], QStringLiteral("Empty[Loose]"));
    // Without the Add right nothing opens.
    page.DisableCommands(CommandBit(CMD_ADD));
    page.AddKeyboard();
    page.AddGroup();
    // Five keyboards from the fixture and the two added above. The calls without the right added
    // nothing.
    EXPECT_EQ(page.KbdList().Count(), 7);
}

TEST_F(TchKbdViewTest, GroupsAndKeyboardsChangeInPlace)
{
    TTouckKbdForm &page = Open();
    WhenShown<TKbdGroupDlg>([](TKbdGroupDlg &dialog) {
        dialog.NameEdit->setText(QStringLiteral("Terrace"));
        EXPECT_TRUE(dialog.TryOk());
    });
    page.AddGroup();
    EXPECT_EQ(Focused(), QStringLiteral("Terrace"));
    // The highest group ID was 4, so the new group is stored with 5.
    EXPECT_EQ(Rows(QStringLiteral("KBDGROUP.DBF"), {"N_ID", "C_NAME"}).last(), QStringLiteral("5|Terrace"));

    // A keyboard given another group moves under that group's node and keeps the focus.
    Focus(QStringLiteral("Tap"));
    WhenShown<TFormExistingTouchKeyboardEditor>([](TFormExistingTouchKeyboardEditor &editor) {
        editor.NameEdit->setText(QStringLiteral("Taps"));
        editor.GroupComboBox->setCurrentIndex(editor.GroupComboBox->findText(QStringLiteral("Terrace")));
        EXPECT_TRUE(editor.TryOk());
    });
    page.ChangeKeyboardProperties();
    // Nodes are changed in place and not sorted again: the new group's node was appended and
    // therefore stands after the common group.
    EXPECT_EQ(Shown(), (QStringList{"Kitchen[Grill]", "Bar[Cellar,Nowhere]", "Empty[]", "COMMON[Base]", "Terrace[Taps]"}));
    EXPECT_EQ(Focused(), QStringLiteral("Taps"));

    // "Group" changes the group of the focused node's top node.
    WhenShown<TKbdGroupDlg>([](TKbdGroupDlg &dialog) {
        dialog.NameEdit->setText(QStringLiteral("Patio"));
        EXPECT_TRUE(dialog.TryOk());
    });
    // The menu is built at each call for the node focused at that moment, so it has to be asked
    // for again after moving the focus. Its first entry changes the group.
    EXPECT_TRUE(page.ChangeMenu()->actions().at(0)->isEnabled());
    page.ChangeGroup();
    EXPECT_EQ(Shown().last(), QStringLiteral("Patio[Taps]"));
    // The common group is no group to change; groups are added in the groups view only.
    Focus(QStringLiteral("Base"));
    EXPECT_FALSE(page.ChangeMenu()->actions().at(0)->isEnabled());
    page.SetViewMode(smTemplate);
    EXPECT_FALSE(page.AddMenu()->actions().at(0)->isEnabled());
}

TEST_F(TchKbdViewTest, OnlyEmptyGroupsAreDeleted)
{
    TTouckKbdForm &page = Open();
    // Bar still has keyboards, so the command is off. Empty has none and can be deleted once the
    // question is answered with yes.
    page.FocusNode(page.TreeSource().TopNode(3));
    EXPECT_FALSE(page.CommandEnable(CMD_ERASE));
    page.FocusNode(page.TreeSource().TopNode(4));
    EXPECT_TRUE(page.CommandEnable(CMD_ERASE));
    BoxAnswer = MessageBoxes::NoButton;
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(Shown().size(), 4);

    BoxAnswer = MessageBoxes::YesButton;
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(Shown(), (QStringList{"Kitchen[Grill]", "Bar[Cellar,Nowhere,Tap]", "COMMON[Base]"}));
    // The stored group must go with the node. Only Kitchen and Bar are left in the table.
    EXPECT_EQ(Rows(QStringLiteral("KBDGROUP.DBF"), {"N_ID"}), (QStringList{"2", "3"}));
    EXPECT_EQ(page.KbdGroupList().FindGroup(4), nullptr);
}

TEST_F(TchKbdViewTest, DeletingATemplateAsksAgainAndItsInheritorsLoseIt)
{
    TTouckKbdForm &page = Open();
    Focus(QStringLiteral("Base"));
    // The delete confirmation, then the inheritors' warning.
    int asked = 0;
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &text, int) {
        Boxes << text;
        return ++asked == 1 ? MessageBoxes::YesButton : MessageBoxes::NoButton;
    });
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(Boxes.last(), QStringLiteral("This keyboard has inheritors. Continue?"));
    EXPECT_NE(page.KbdList().GetKeyboard(1), nullptr);

    BoxAnswer = MessageBoxes::YesButton;
    // Replaces the counting hook, so that both questions now get the same yes. The texts are no
    // longer recorded.
    MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &, int) { return BoxAnswer; });
    page.ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(page.KbdList().GetKeyboard(1), nullptr);
    EXPECT_EQ(page.KbdList().GetKeyboard(2)->Template, nullptr);
    EXPECT_EQ(page.CurrentKeyboard(), nullptr);
    // Base was the only keyboard of the common group, so that node disappears together with it and
    // Empty becomes the last one.
    EXPECT_EQ(Shown().last(), QStringLiteral("Empty[]"));
    // Only Tap inherited from Base directly, so only its parent becomes 0. Cellar keeps Tap,
    // number 2, as its template.
    EXPECT_EQ(Rows(QStringLiteral("TOUCHKBD.DBF"), {"ID", "N_PARENT"}), (QStringList{"2|0", "3|2", "4|0", "5|0"}));
    EXPECT_TRUE(KeyRows(1).isEmpty());
}

TEST_F(TchKbdViewTest, CtrlOnAKeyboardSwitchKeyFocusesItsKeyboard)
{
    TTouckKbdForm &page = Open();
    // The page gets a size and is shown so that the buttons are laid out and the mouse events hit
    // a real place on them.
    page.resize(900, 600);
    page.show();
    Focus(QStringLiteral("Grill"));
    TTouchBtnEx *button = page.KbdFrame()->Button(1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Caption(), QStringLiteral("Volgende"));
    // A plain press only selects the key.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    EXPECT_EQ(Focused(), QStringLiteral("Grill"));
    QTest::mousePress(button, Qt::LeftButton, Qt::ControlModifier, button->rect().center());
    QTest::mouseRelease(button, Qt::LeftButton, Qt::ControlModifier, button->rect().center());
    // The key in cell 1 of Grill switches to keyboard 2, so the focus in the tree moves to Tap and
    // the page shows that keyboard.
    EXPECT_EQ(Focused(), QStringLiteral("Tap"));
    EXPECT_EQ(page.CurrentKeyboard()->Name, QStringLiteral("Tap"));
}

TEST_F(TchKbdViewTest, LayoutEditingOfATemplateNeedsTheAddRight)
{
    struct Case {
        const char *name;
        bool addRight;
        int answer;
        int opened, beeps;
    };
    // Base is the template of Tap, so changing it changes other keyboards too. That takes the Add
    // right and a yes to the warning. Both refusals end in one beep and no window.
    const Case cases[] = {
        {"no Add right", false, MessageBoxes::YesButton, 0, 1},
        {"warning declined", true, MessageBoxes::NoButton, 0, 1},
        {"warning accepted", true, MessageBoxes::YesButton, 1, 0},
    };
    for (const Case &c : cases) {
        // Every case needs a page of its own, because commands that were disabled stay disabled
        // for that page.
        TTouckKbdForm &page = Open();
        // Clears the count and also drops the pointer to a keyboard of the page that was just
        // replaced.
        Editor = {};
        Beeps = 0;
        if (!c.addRight)
            page.DisableCommands(CommandBit(CMD_ADD));
        BoxAnswer = c.answer;
        Focus(QStringLiteral("Base"));
        const std::unique_ptr<QMenu> menu = page.ChangeMenu();
        EXPECT_EQ(menu->actions().at(2)->isEnabled(), c.addRight) << c.name;
        // The double click takes the same way as the menu.
        page.TreeDoubleClicked();
        EXPECT_EQ(Editor.Opened, c.opened) << c.name;
        EXPECT_EQ(Beeps, c.beeps) << c.name;
    }
    // A keyboard without inheritors needs no Add right; the open window is brought forward.
    TTouckKbdForm &page = Open();
    page.DisableCommands(CommandBit(CMD_ADD));
    Editor = {};
    Focus(QStringLiteral("Grill"));
    page.ChangeKeyboardLayout();
    page.ChangeKeyboardLayout();
    EXPECT_EQ(Editor.Opened, 1);
    EXPECT_EQ(Editor.Keyboard->Name, QStringLiteral("Grill"));
    EXPECT_TRUE(Editor.Events.OnMoveKey != nullptr);
    // Without the Change right a double click does nothing.
    page.DisableCommands(CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE));
    // The open window is removed first. Otherwise the double click could merely bring it forward,
    // and the count of 1 would prove nothing.
    delete page.EditorWindows().value(0);
    page.TreeDoubleClicked();
    EXPECT_EQ(Editor.Opened, 1);
}

TEST_F(TchKbdViewTest, KeyChangesOfTheLayoutWindowAreStored)
{
    TTouckKbdForm &page = Open();
    Focus(QStringLiteral("Tap"));
    page.ChangeKeyboardLayout();
    ASSERT_EQ(Editor.Keyboard, page.KbdList().GetKeyboard(2));
    Boxes.clear();   // Tap is Cellar's template: the warning was answered
    TTRKeyboardDef &tap = *Editor.Keyboard;
    const TKbdEditorEvents &events = Editor.Events;

    // The order is that of a real layout window: the keyboard in memory is changed first, and then
    // the event tells the page to store and show it.
    TTRKeyDef *added = KbdTest::AddKey(tap, 5, atProduct, 501);
    added->Caption = QStringLiteral("Stew");
    events.OnAddKey(2, *added);
    EXPECT_EQ(page.KbdFrame()->Button(5)->Caption(), QStringLiteral("Stew"));
    added->Caption = QStringLiteral("Stew XL");
    events.OnChangeKey(2, *added);
    added->ScaleX = 2;
    events.OnScaleKey(2, *added);
    // The fields are cell, code, value, width and caption. All three events worked on the one row
    // of cell 5, which now has the new caption and width 2.
    EXPECT_EQ(KeyRows(2), (QStringList{"1|4|9|1|Disc", "5|2|501|2|Stew XL"}));

    // Two macro keys change places: their steps follow them.
    TTRKeyDef *first = KbdTest::AddKey(tap, 9, atMacro);
    first->Caption = QStringLiteral("A");
    KbdTest::AddStep(*first, atProduct, 500);
    TTRKeyDef *second = KbdTest::AddKey(tap, 10, atMacro);
    second->Caption = QStringLiteral("B");
    KbdTest::AddStep(*second, atProduct, 502);
    KbdTest::AddStep(*second, atProduct, 503);
    events.OnAddKey(2, *first);
    events.OnAddKey(2, *second);
    // The IDs are exchanged before the event is sent. It then passes the moved key, the key it
    // changed places with, and 9, the cell the first one came from.
    first->ID = 10;
    second->ID = 9;
    events.OnMoveKey(2, *first, second, 9);
    EXPECT_EQ(page.KbdFrame()->Button(9)->Caption(), QStringLiteral("B"));
    EXPECT_EQ(page.KbdFrame()->Button(10)->Caption(), QStringLiteral("A"));
    // Each key keeps its row, which takes its new cell.
    EXPECT_EQ(KeyRows(2), (QStringList{"1|4|9|1|Disc", "5|2|501|2|Stew XL", "10|8|0|1|A", "9|8|0|1|B"}));
    // The steps must be exchanged in one go. Renaming 9 to 10 and then 10 to 9 would put all three
    // steps on key 9. Here A's single step goes to 10 and B's two steps go to 9.
    EXPECT_EQ(Rows(QStringLiteral("KEYMACRO.DBF"), {"N_KEYBOARD", "N_KEY", "N_VALUE"}),
              (QStringList{"2|10|500", "2|9|502", "2|9|503"}));

    events.OnDeleteKey(2, 5);
    EXPECT_EQ(page.KbdFrame()->Button(5)->KeyCode(), 0);
    // Deleting keeps the row of cell 5 and empties it, so the number of rows does not change.
    EXPECT_EQ(KeyRows(2).at(1), QStringLiteral("5|0|0|1|"));
    // A change of a keyboard not shown is stored without touching the grid.
    TTRKeyboardDef &grill = *page.KbdList().GetKeyboard(4);
    grill.GetKey(1)->Caption = QStringLiteral("Next");
    events.OnChangeKey(4, *grill.GetKey(1));
    EXPECT_EQ(KeyRows(4), (QStringList{"1|7|2|1|Next"}));
    // Both keyboards have a key in cell 1. The grid shows Tap, so its button must keep Disc while
    // Grill's key becomes Next in the table.
    EXPECT_EQ(page.KbdFrame()->Button(1)->Caption(), QStringLiteral("Disc"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();

    // A store that fails is said.
    ASSERT_TRUE(QFile::remove(Data + "/TOUCHKEY.DBF"));
    events.OnChangeKey(2, *added);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Can not save the key 5 of keyboard 2. Reason:"))) << Boxes[0].toStdString();
}

TEST_F(TchKbdViewTest, SectionPreviewShowsTheDishesOfTheRotationWeek)
{
    // Wednesday 18 March 2026 is in the third week of a three-week rotation begun on 2 March.
    const QDate today(2026, 3, 18);
    MenuTableWriter::CreateMenuTables(Menus());
    MenuTableWriter::AppendSchemas(Menus(), {{1, QStringLiteral("Lunch"), QDate(2026, 3, 2), QDate(2026, 12, 31),
                                              {QStringLiteral("Soups"), QStringLiteral("Mains")}, 3}});
    // The fields used here are ID, schema, week, day, section and product, with weeks, days and
    // sections counted from 0. The 18th is 16 days after the start, so 16 / 7 gives week 2, and
    // Wednesday is day 2. In section 1 only rows 3 and 4 match, with products 502 and 503. Row 5
    // is of another section and row 6 of another day.
    MenuTableWriter::AppendDetails(Menus(), {{1, 1, 0, 2, 1, 500, 0},
                                             {2, 1, 1, 2, 1, 501, 0},
                                             {3, 1, 2, 2, 1, 502, 0},
                                             {4, 1, 2, 2, 1, 503, 0},
                                             {5, 1, 2, 2, 0, 500, 0},
                                             {6, 1, 2, 3, 1, 501, 0}});
    TTouckKbdForm &page = Open();
    // The page asks this function for the date, so the result does not depend on the day the test
    // runs.
    page.Today = [today] { return today; };
    TTRKeyboardDef &cellar = *page.KbdList().GetKeyboard(3);
    page.EditMODKeyboard(&cellar, nullptr, 1);

    TTRKeyboardDef *preview = page.VirtualKeyboard();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(Editor.Keyboard, preview);
    // Without events nothing done in the preview can reach the tables. ID -1 and the read-only
    // mark fit that: it is no stored keyboard.
    EXPECT_EQ(Editor.Events.OnAddKey, nullptr);
    EXPECT_TRUE(preview->ReadOnly);
    EXPECT_EQ(preview->ID, -1);
    EXPECT_EQ(preview->Template, cellar.Template);
    // The template's keys stay free: cell 1 holds Tap's function key.
    std::map<int, int> keys;
    for (int i = 0; i < preview->Count(); ++i)
        keys[preview->Items(i)->ID] = preview->Items(i)->Value;
    EXPECT_EQ(keys, (std::map<int, int>{{2, 502}, {3, 503}}));
    EXPECT_EQ(preview->Items(0)->Code, atProduct);

    // Without a schema valid today nothing opens.
    page.Today = [] { return QDate(2025, 1, 1); };
    Editor = {};
    page.EditMODKeyboard(&cellar, nullptr, 1);
    EXPECT_EQ(Editor.Opened, 0);
}

TEST_F(TchKbdViewTest, UnreadableKeyboardTablesLeaveThePageWithoutCommands)
{
    QFile damaged(Data + "/TOUCHKEY.DBF");
    // Truncating replaces the good table by a text without a table header, so the page can not
    // load it.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a table at all, not even close to one");
    damaged.close();
    TTouckKbdForm &page = Open();
    EXPECT_TRUE(page.LoadError().contains(QStringLiteral("TOUCHKEY.DBF"))) << page.LoadError().toStdString();
    EXPECT_EQ(page.ErrorLabel()->text(), page.LoadError());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], page.LoadError());
    // Nothing was loaded, so a command could only work on incomplete lists. All three stay off.
    for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE})
        EXPECT_FALSE(page.CommandEnable(command)) << command;
    // Opening the view again must not repeat the box for the error already reported.
    page.OpenView();
    EXPECT_EQ(Boxes.size(), 1);
}

TEST_F(TchKbdViewTest, KeysShowKeyFunctionAndProductPictures)
{
    const auto picture = [](QColor colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    TestSupport::LogCapture log;
    {
        // Without picture tables every key is drawn without picture.
        TTouckKbdForm &page = Open();
        TTRKeyDef key;
        key.Code = atProduct;
        key.Image = 3;
        EXPECT_TRUE(page.OnGetKeyImage(key).isNull());
    }
    // The tables are created only now. The page above was built without them, which is why a new
    // one is opened before the cases run.
    CreateKeyImageTables(Data);
    {
        // The block ends the table's life, so it is closed before the page reads the pictures.
        TTable images;
        images.SetDatabaseName(Data);
        images.SetTableName(QStringLiteral("KEYIMAGE.DBF"));
        images.Open();
        images.Append();
        images.FieldByName(QStringLiteral("ID")).SetAsInteger(3);
        images.FieldByName(QStringLiteral("IMAGE")).SetAsBytes(KeyImageFormat::WriteBlob(picture(Qt::red)));
        images.Post();
        images.Append();
        images.FieldByName(QStringLiteral("ID")).SetAsInteger(4);
        // Starts with the letters of a bitmap but can not be decoded as one, so reading it has to
        // fail without disturbing other keys.
        images.FieldByName(QStringLiteral("IMAGE")).SetAsBytes("BM this is no bitmap at all");
        images.Post();
    }
    CreateFunctionTables(Data);
    TFuncTables functions(Data);
    functions.Open();
    functions.StoreLook(9, QStringLiteral("Disc"), QStringLiteral("00FFFFFF"), QStringLiteral("00000000"), picture(Qt::blue));
    {
        TTable products;
        products.SetDatabaseName(Data);
        products.SetTableName(QStringLiteral("rtImages.DBF"));
        products.SetTableLevel(7);
        products.FieldDefs().Add(QStringLiteral("PLU"), ftInteger);
        products.FieldDefs().Add(QStringLiteral("P_IMAGE"), ftBlob);
        products.IndexDefs().Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
        products.CreateTable();
        products.Open();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture(Qt::green).save(&buffer, "PNG");
        // 500 gets a real picture and 501 bytes that are none. 502 gets no row, so a missing
        // picture can be told from a damaged one.
        for (const auto &[plu, bytes] : {std::pair{500, png}, std::pair{501, QByteArray("garbage, no picture")}}) {
            products.Append();
            products.Fields(0).SetAsInteger(plu);
            products.Fields(1).SetAsBytes(bytes);
            products.Post();
        }
    }
    TTouckKbdForm &page = Open();
    struct Case {
        const char *name;
        int code, value, image;
        QColor colour;   // invalid: no picture
    };
    // Image is the ID of a key picture, -1 asks for the product's own picture and 0 means none.
    // Function 9 has a look of its own, which wins over key picture 3, while 2001 uses the key's
    // picture. Whatever can not be read gives no picture, not an error.
    const Case cases[] = {
        {"key picture", atProduct, 500, 3, Qt::red},
        {"function look", atFunction, 9, 3, Qt::blue},
        {"payment takes the key picture", atFunction, 2001, 3, Qt::red},
        {"product picture", atProduct, 500, -1, Qt::green},
        {"product without picture row", atProduct, 502, -1, QColor()},
        {"undecodable product picture", atProduct, 501, -1, QColor()},
        {"undecodable key picture", atProduct, 500, 4, QColor()},
        {"no picture", atProduct, 500, 0, QColor()},
    };
    for (const Case &c : cases) {
        TTRKeyDef key;
        key.Code = c.code;
        key.Value = c.value;
        key.Image = c.image;
        const QImage shown = page.OnGetKeyImage(key);
        // Each picture is 8 x 8 in a single colour, so one pixel near the middle tells which was
        // used. A null image is compared as an invalid colour.
        EXPECT_EQ(shown.isNull() ? QColor() : shown.pixelColor(4, 4), c.colour) << c.name;
    }
    // A picture that can not be read is logged once, however often its keys are drawn.
    TTRKeyDef broken;
    broken.Code = atProduct;
    broken.Value = 501;
    broken.Image = -1;
    // Product 501 was already asked for in the cases above, so this second request must not add
    // another line to the log.
    page.OnGetKeyImage(broken);
    EXPECT_EQ(log.Text().count(QStringLiteral("The picture of product 501")), 1);
    // The blank after the 4 keeps a number such as 40 from being counted as well.
    EXPECT_EQ(log.Text().count(QStringLiteral("The key picture 4 ")), 1);
}

} // namespace TchKbdViewTesting
