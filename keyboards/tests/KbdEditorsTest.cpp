/*
 * Drives the keyboard and keyboard group dialogs on tables in a temporary folder and checks what
 * they leave in the tables, the validity sets and the objects passed to them. The fixture writes
 * the tables, points the global data module, concept list and validities at them and loads the
 * keyboard and group lists. A test registers its steps with WhenShown, calls Edit, which shows the
 * dialog, and then reads the rows back. Later tests kill, lock out or refuse a save and compare
 * the tables with their earlier state.
 */
#include "core/DataFilters.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "foundation/qDataSources.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KbdGroupEditor.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/formExistingTouchKeyboardEditorU.h"
#include "keyboards/formNewTouchKeyboardEditorU.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/KeyboardTableWriter.h"
#include "core/MessageBoxes.h"
#include "platform/db/Table.h"
#include "platform/db/Session.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/os/Exception.h"
#include "products/GroupsList.h"
#include "products/ProductFilterFrames.h"
#include "products/tests/ProductTables.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace KbdEditorsTesting {

using KbdTest::WhenShown;

// Stations 1 to 3 and concepts 1 and 2 in use; keyboard groups 2 "Kitchen" and 3 "Bar";
// keyboards 1 "Base" (common group, 6 x 8), 2 "Tap" and 3 "Cellar" (Bar), 4 "Grill" (Kitchen);
// product groups 5 "Drinks" and 6 "Food". The Bar is valid for stations 1 and 3 and concept 2.
class KbdEditorsTest : public ::testing::Test {
protected:
    // The steps build on one another: the tables exist before the validities are set up on their
    // folder, and the lists are loaded last. A failed ASSERT ends SetUp early; googletest then
    // skips the test body but still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        using namespace KeyboardTableWriter;
        CreateKeyboardTables(Path());
        AppendGroups(Path(), {{2, QStringLiteral("Kitchen"), 0}, {3, QStringLiteral("Bar"), 0}});
        AppendKeyboards(Path(), {{1, QStringLiteral("Base"), 0, 0, 6, 8},
                                 {2, QStringLiteral("Tap"), 3, 1},
                                 {3, QStringLiteral("Cellar"), 3, 1},
                                 {4, QStringLiteral("Grill"), 2, 1}});
        for (const char *table : {"KBDVALID.DBF", "KBDGRPVALID.DBF"})
            KbdTest::CreateValidityTable(Path(), QString::fromLatin1(table));
        // Food is 5 and Drinks is 6 here, so a test that picks Food in the product group box
        // expects 5 in C_GROUP. The names sort the other way round than the numbers, which lets
        // NewKeyboards see that the box lists by name.
        MakeGroupTable(Path(), {{"5", "0", "Food"}, {"6", "0", "Drinks"}});
        CreateGroupList(Path());

        Data.PosIDList = {1, 2, 3};
        Data.StationID = 1;
        Data.LoadPosSystems();
        Data.DefaultConceptId = 1;
        // The concept list is global and may hold entries of an earlier test, so it is emptied
        // first; the bit mask comes after the last concept.
        ConceptList().Clear();
        for (int id = 1; id <= 2; ++id) {
            auto item = ConceptList().CreateItem();
            item->SetID(id);
            item->SetName(QStringLiteral("Concept %1").arg(id));
            ConceptList().Add(std::move(item));
        }
        ConceptList().CreateBitMask();
        SetDravikData(&Data);

        // Starts from fresh validity sets. The default sizes are set before Setup, so that
        // stations and concepts both have eight bits, the width that Bits() makes and Checked()
        // reads.
        FreeValidities();
        Validities().DefaultBitsSize = 8;
        Validities().DefaultConceptBitsSize = 8;
        for (TPosOrConceptValidity *kind : Kinds())
            kind->Setup(3, Path(), true);
        // Bits count from 0, stations and concepts from 1: {0, 2} is stations 1 and 3, {1} is
        // concept 2. Kitchen and the keyboards get no row, and a record without a row reads as
        // valid everywhere.
        Validities().KeyboardGroupValidity().SetRecordBits(3, *Bits({0, 2}));
        Validities().KeyboardGroupConceptValidity().SetRecordBits(3, *Bits({1}));

        TKeyboardStore store(Path());
        ASSERT_TRUE(store.LoadKeyboardList(Keyboards, Groups));
    }
    void TearDown() override
    {
        // GroupDialog sets this global filter and leaves it in place, so it is cleared here for
        // the tests that follow.
        SetGlobalPosFilterFunction({});
        FreeValidities();
        ConceptList().Clear();
        DestroyGroupList();
        SetDravikData(nullptr);
    }

    QString Path() const { return Dir.path(); }
    static std::vector<TPosOrConceptValidity *> Kinds()
    {
        // Stations and concepts of one sort of record are two kinds over one table: KBDVALID.DBF
        // holds both sets of a keyboard and KBDGRPVALID.DBF both sets of a group. Code that turns
        // the validities to another folder has to take the four of them together.
        return {&Validities().KeyboardValidity(), &Validities().KeyboardGroupValidity(),
                &Validities().KeyboardConceptValidity(), &Validities().KeyboardGroupConceptValidity()};
    }
    static std::unique_ptr<TQBits> Bits(std::initializer_list<int> set)
    {
        auto bits = std::make_unique<TQBits>(8);
        bits->Reset(0u);
        for (int bit : set)
            bits->SetBit(bit, true);
        return bits;
    }
    // The numbers (from 1) set among the first eight of a record's set.
    static QList<int> Valid(TCustomValidity &kind, int id) { return Checked(kind.GetRecordBits(id)); }
    static QList<int> Checked(const TQBits &bits)
    {
        QList<int> numbers;
        // Stops at eight bits or at the end of a shorter set, and turns bit numbers into the
        // station and concept numbers of the expectations: bits 0 and 2 give 1 and 3.
        for (int bit = 0; bit < std::min(bits.Size(), 8); ++bit)
            if (bits.GetBit(bit))
                numbers << bit + 1;
        return numbers;
    }
    // The keyboard row of `id`: name, group, parent, rows, columns, product group, menu of the day.
    QString KeyboardRow(int id) const
    {
        // Opens the table afresh for each call, so the answer comes from the file and not from the
        // objects a dialog has changed. An empty field keeps its place between the bars: Base
        // 2|3|0|6|8||False has no product group.
        TTable table;
        table.SetDatabaseName(Path());
        table.SetTableName(TKeyboardStore::KeyboardTable);
        table.Open();
        if (!table.Locate(QStringLiteral("ID"), {id}))
            return QStringLiteral("none");
        QStringList values;
        for (const char *field : {"C_NAME", "N_GROUP", "N_PARENT", "N_ROWS", "N_COLUMNS", "C_GROUP", "L_MOD_TYPE"})
            values << table.FieldByName(QLatin1String(field)).AsString().trimmed();
        return values.join(u'|');
    }
    // Returns nothing because ASSERT_GE needs a void function; a failure leaves this helper, not
    // the caller. The text has to match an entry exactly. QComboBox::setCurrentIndex emits
    // currentIndexChanged but not activated, which is kept for the user's own choice.
    static void Choose(QComboBox *box, const QString &text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
    }

    QTemporaryDir Dir;
    TDravikData Data;
    TTRKeyboardList Keyboards;
    TKbdGroupList Groups;
};

TEST_F(KbdEditorsTest, NewKeyboards)
{
    struct Case {
        const char *name;
        std::function<void(TFormNewTouchKeyboardEditor &)> act;
        QString row;
        // The dialog gives 0 without auto fill, 1 column-wise and 2 row-wise. KeyboardRow does not
        // read this value, so it is checked on the created object.
        int fillType;
    };
    const Case cases[] = {
        // Inherited: the template's size whatever the spin boxes hold.
        {"inherited",
         [](TFormNewTouchKeyboardEditor &d) {
             // Ticking the box locks the size and opens the template choice, so the template is
             // picked after it. setValue still works on a disabled spin box, and the 3 put in
             // below must not reach the row: it stays at Base's 6 x 8.
             d.InheritedCheckBox->setChecked(true);
             EXPECT_FALSE(d.WidthEdit->isEnabled());
             EXPECT_TRUE(d.ParentComboBox->isEnabled());
             Choose(d.ParentComboBox, QStringLiteral("Base"));
             d.WidthEdit->setValue(3);
             Choose(d.cbxProdGroup, QStringLiteral("Drinks"));
         },
         "New|3|1|6|8|6|False", 1},
        // A product group without "Auto Fill" is kept: filled row-wise.
        {"no auto fill",
         [](TFormNewTouchKeyboardEditor &d) {
             d.WidthEdit->setValue(3);
             d.HeightEdit->setValue(4);
             Choose(d.cbxProdGroup, QStringLiteral("Food"));
             EXPECT_TRUE(d.cbAutoFill->isEnabled());
             // Row-wise is picked while auto fill is still on, since click() does nothing on a
             // disabled button. Switching auto fill off afterwards outweighs the choice: the fill
             // type is 0, not 2. Height 4 and width 3 are stored as 4 rows and 3 columns.
             d.rbRow->click();
             d.cbAutoFill->click();
             EXPECT_FALSE(d.rbColumn->isEnabled());
         },
         "New|3|0|4|3|5|False", 0},
        {"row-wise",
         [](TFormNewTouchKeyboardEditor &d) {
             Choose(d.cbxProdGroup, QStringLiteral("Food"));
             d.rbRow->click();
         },
         "New|3|0|8|8|5|False", 2},
        // The menu of the day clears the product group.
        {"menu of the day",
         [](TFormNewTouchKeyboardEditor &d) {
             Choose(d.cbxProdGroup, QStringLiteral("Food"));
             d.cbMenuOfDay->click();
             EXPECT_FALSE(d.cbxProdGroup->isEnabled());
             EXPECT_EQ(d.cbxProdGroup->currentIndex(), -1);
             EXPECT_FALSE(d.cbAutoFill->isEnabled());
             EXPECT_FALSE(d.cbAutoFill->isChecked());
         },
         "New|3|0|8|8||True", 0},
    };
    // The highest ID in the table is 4 and each round stores one keyboard, so the rounds expect 5,
    // 6, 7 and 8. The ++id in the check moves on to the number that the lines after it read back.
    int id = 4;
    for (const Case &c : cases) {
        TTRKeyboardDef created;
        created.GroupID = 3;
        TFormNewTouchKeyboardEditor dialog(nullptr, Path());
        dialog.SetAutoFill(true);
        // Edit shows the dialog, so the steps are registered before it. They run on the open
        // dialog, and a TryOk that succeeds makes Edit return true.
        WhenShown<TFormNewTouchKeyboardEditor>([&](TFormNewTouchKeyboardEditor &d) {
            // A keyboard starts from its group's validity; every keyboard may be the template.
            EXPECT_EQ(Checked(d.PosFrame->GetBits()), (QList<int>{1, 3})) << c.name;
            EXPECT_EQ(Checked(d.ConceptFrame->GetBits()), QList<int>{2}) << c.name;
            EXPECT_EQ(d.ParentComboBox->count(), 4) << c.name;
            EXPECT_EQ(d.cbxProdGroup->itemText(0), QStringLiteral("Drinks")) << c.name;
            EXPECT_TRUE(d.cbAutoFill->isChecked()) << c.name;
            d.NameEdit->setText(QStringLiteral("New"));
            c.act(d);
            EXPECT_TRUE(d.TryOk()) << c.name;
        });
        ASSERT_TRUE(dialog.Edit(&Keyboards, &Groups, &created)) << c.name;
        EXPECT_EQ(created.ID, ++id) << c.name;
        EXPECT_EQ(KeyboardRow(id), c.row) << c.name;
        EXPECT_EQ(created.AutoFillType, c.fillType) << c.name;
        EXPECT_EQ(Valid(Validities().KeyboardValidity(), id), (QList<int>{1, 3})) << c.name;
        EXPECT_EQ(Valid(Validities().KeyboardConceptValidity(), id), QList<int>{2}) << c.name;
    }
}

TEST_F(KbdEditorsTest, KeyboardPropertyNeedsANameAndAGroup)
{
    TTRKeyboardDef *base = Keyboards.GetKeyboard(1);
    TFormTouchKeyboardEditor dialog(nullptr, Path());
    WhenShown<TFormTouchKeyboardEditor>([&](TFormTouchKeyboardEditor &d) {
        // The common group is never offered: a keyboard of it has no group selected.
        ASSERT_EQ(d.GroupComboBox->count(), 2);
        EXPECT_EQ(d.GroupComboBox->itemText(0), QStringLiteral("Bar"));
        EXPECT_EQ(d.GroupComboBox->itemText(1), QStringLiteral("Kitchen"));
        // Base is in group 0, which has no entry here, so nothing is selected and the first TryOk
        // fails for want of a group. Picking Bar then loads Bar's stations into the frame, and the
        // emptied name makes the second TryOk fail. Neither refusal closes the dialog, so the same
        // callback can go on to a good save.
        EXPECT_EQ(d.GroupComboBox->currentIndex(), -1);
        EXPECT_EQ(d.NameEdit->text(), QStringLiteral("Base"));
        EXPECT_FALSE(d.TryOk());
        Choose(d.GroupComboBox, QStringLiteral("Bar"));
        EXPECT_EQ(Checked(d.PosFrame->GetBits()), (QList<int>{1, 3}));
        d.NameEdit->clear();
        EXPECT_FALSE(d.TryOk());
        d.NameEdit->setText(QStringLiteral("Base 2"));
        EXPECT_TRUE(d.TryOk());
    });
    ASSERT_TRUE(dialog.Edit(base, &Groups));
    EXPECT_EQ(KeyboardRow(1), QStringLiteral("Base 2|3|0|6|8||False"));
    EXPECT_EQ(base->GroupID, 3);
    EXPECT_EQ(Valid(Validities().KeyboardValidity(), 1), (QList<int>{1, 3}));

    // The other layout edits the same way; Cancel changes nothing.
    TFormExistingTouchKeyboardEditor other(nullptr, Path());
    WhenShown<TFormExistingTouchKeyboardEditor>([](TFormExistingTouchKeyboardEditor &d) {
        EXPECT_EQ(d.GroupComboBox->currentText(), QStringLiteral("Kitchen"));
        d.NameEdit->setText(QStringLiteral("Changed"));
    });
    EXPECT_FALSE(other.Edit(Keyboards.GetKeyboard(4), &Groups));
    EXPECT_EQ(KeyboardRow(4), QStringLiteral("Grill|2|1|6|8||False"));

    // A store that fails keeps the dialog open.
    ASSERT_TRUE(QFile::remove(Dir.filePath(TKeyboardStore::KeyboardTable)));
    QStringList boxes;
    // The hook takes the place of the message box, so the test can read its text and nothing waits
    // for a click. It refers to boxes, so it is taken out again before that list goes out of
    // scope.
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    WhenShown<TFormTouchKeyboardEditor>([](TFormTouchKeyboardEditor &d) { EXPECT_FALSE(d.TryOk()); });
    EXPECT_FALSE(dialog.Edit(base, &Groups));
    MessageBoxes::SetHook({});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Can not save keyboard \"Base 2\"."))) << boxes[0].toStdString();
}

TEST_F(KbdEditorsTest, GroupDialog)
{
    // A new group starts valid everywhere and gets the next ID.
    TKbdGroup terrace;
    // An ID of -1 marks the group as new. Groups 2 and 3 exist, so it gets 4, and the save puts
    // that number into the object.
    terrace.SetID(-1);
    TKbdGroupDlg dialog(nullptr, Path());
    WhenShown<TKbdGroupDlg>([](TKbdGroupDlg &d) {
        EXPECT_EQ(Checked(d.PosFrame->GetBits()), (QList<int>{1, 2, 3}));
        EXPECT_EQ(Checked(d.ConceptFrame->GetBits()), (QList<int>{1, 2}));
        d.NameEdit->setText(QStringLiteral("Terrace"));
        d.PosFrame->GetBits().SetBit(1, false);
        EXPECT_TRUE(d.TryOk());
    });
    ASSERT_TRUE(dialog.Edit(&terrace, &Keyboards));
    EXPECT_EQ(terrace.ID(), 4);
    EXPECT_EQ(Valid(Validities().KeyboardGroupValidity(), 4), (QList<int>{1, 3}));
    TTRKeyboardList keyboards;
    TKbdGroupList groups;
    ASSERT_TRUE(TKeyboardStore(Path()).LoadKeyboardList(keyboards, groups));
    ASSERT_NE(groups.FindGroup(4), nullptr);
    EXPECT_EQ(groups.FindGroup(4)->Name(), QStringLiteral("Terrace"));

    // "Apply to all keyboards": only the group's keyboards that the user's stations reach.
    SetGlobalPosFilterFunction([](TCustomValidity &kind, int id) { return !(&kind == &Validities().KeyboardValidity() && id == 3); });
    TKbdGroupDlg bar(nullptr, Path());
    WhenShown<TKbdGroupDlg>([](TKbdGroupDlg &d) {
        EXPECT_EQ(d.NameEdit->text(), QStringLiteral("Bar"));
        EXPECT_EQ(Checked(d.PosFrame->GetBits()), (QList<int>{1, 3}));
        d.PosFrame->GetBits().SetBit(0, false);
        // The button saves and closes by itself, so no TryOk follows. Bar goes from {1, 3} to {3}.
        // Tap is in Bar and passes the filter, so it takes over stations {3} and concepts {2}.
        // Cellar is in Bar but the filter refuses it, and Grill is in another group, so neither is
        // changed.
        d.ApplyToAllButton->click();
    });
    ASSERT_TRUE(bar.Edit(Groups.FindGroup(3), &Keyboards));
    EXPECT_EQ(Valid(Validities().KeyboardGroupValidity(), 3), QList<int>{3});
    EXPECT_EQ(Valid(Validities().KeyboardValidity(), 2), QList<int>{3});
    EXPECT_EQ(Valid(Validities().KeyboardConceptValidity(), 2), QList<int>{2});
    // Still valid at station 1, as every keyboard without a row is.
    EXPECT_TRUE(Valid(Validities().KeyboardValidity(), 3).contains(1));
    EXPECT_TRUE(Valid(Validities().KeyboardValidity(), 4).contains(1));
}

// Each editor's OK writes its record's row and its station and concept row (and "Apply to all
// keyboards" the rows of the group's keyboards) as one change: a kill at any write leaves every
// table as before or as after, and stations and concepts share one row per record.
TEST_F(KbdEditorsTest, EachSaveIsWholeAtEveryKill)
{
    // Each save on its own copy, with the lists read from it.
    struct TCopy {
        // The validities are global, so they are turned to the copy's folder before anything is
        // loaded or edited there; otherwise a save would put its validity row in another folder
        // than its record.
        explicit TCopy(const QString &folder)
        {
            for (TPosOrConceptValidity *kind : Kinds())
                kind->Setup(3, folder, true);
            EXPECT_TRUE(TKeyboardStore(folder).LoadKeyboardList(Keyboards, Groups));
        }
        TTRKeyboardList Keyboards;
        TKbdGroupList Groups;
    };
    const auto newKeyboard = [](const QString &folder) {
        TCopy copy(folder);
        TTRKeyboardDef created;
        created.GroupID = 3;
        TFormNewTouchKeyboardEditor dialog(nullptr, folder);
        WhenShown<TFormNewTouchKeyboardEditor>([](TFormNewTouchKeyboardEditor &d) {
            d.NameEdit->setText(QStringLiteral("New"));
            // The new keyboard starts with Bar's stations {1, 3}; without station 1 just bit 2 is
            // left, written as 04. Its concepts stay at {2}, written as 02.
            d.PosFrame->GetBits().SetBit(0, false);
            EXPECT_TRUE(d.TryOk());
        });
        ASSERT_TRUE(dialog.Edit(&copy.Keyboards, &copy.Groups, &created));
    };
    const auto property = [](const QString &folder) {
        TCopy copy(folder);
        TFormTouchKeyboardEditor dialog(nullptr, folder);
        WhenShown<TFormTouchKeyboardEditor>([](TFormTouchKeyboardEditor &d) {
            d.NameEdit->setText(QStringLiteral("Tap 2"));
            // The group is picked before the concept bit is cleared, because picking a group loads
            // that group's sets into the frames and would overwrite the change. Kitchen has no row
            // and so reads FF for both; clearing bit 0 makes the concepts FE.
            Choose(d.GroupComboBox, QStringLiteral("Kitchen"));
            d.ConceptFrame->GetBits().SetBit(0, false);
            EXPECT_TRUE(d.TryOk());
        });
        ASSERT_TRUE(dialog.Edit(copy.Keyboards.GetKeyboard(2), &copy.Groups));
    };
    const auto group = [](const QString &folder, int id, bool applyToAll) {
        TCopy copy(folder);
        TKbdGroup fresh;
        fresh.SetID(-1);
        TKbdGroupDlg dialog(nullptr, folder);
        WhenShown<TKbdGroupDlg>([applyToAll](TKbdGroupDlg &d) {
            d.NameEdit->setText(QStringLiteral("Terrace"));
            d.PosFrame->GetBits().SetBit(0, false);
            if (applyToAll)
                d.ApplyToAllButton->click();
            else
                EXPECT_TRUE(d.TryOk());
        });
        ASSERT_TRUE(dialog.Edit(id ? copy.Groups.FindGroup(id) : &fresh, &copy.Keyboards));
    };
    const QStringList tables{QStringLiteral("TOUCHKBD.DBF"), QStringLiteral("KBDGROUP.DBF"), QStringLiteral("KBDVALID.DBF"),
                             QStringLiteral("KBDGRPVALID.DBF")};
    QTemporaryDir work;
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Path(), work.path(),
        {{QStringLiteral("new keyboard"), newKeyboard},
         {QStringLiteral("keyboard property"), property},
         {QStringLiteral("new group"), [&](const QString &folder) { group(folder, 0, false); }},
         {QStringLiteral("group applied to its keyboards"), [&](const QString &folder) { group(folder, 3, true); }}},
        tables);
    // TCopy turns the global validities to the folder of its copy, so they are set back to the
    // fixture's own folder here.
    for (TPosOrConceptValidity *kind : Kinds())
        kind->Setup(3, Path(), true);
    // ID|VALIDITY|CNCPTVALID: one row per record, holding both sets.
    EXPECT_EQ(finished.value(QStringLiteral("new keyboard")).value(QStringLiteral("KBDVALID.DBF")), QStringList{QStringLiteral("5|04|02")});
    EXPECT_EQ(finished.value(QStringLiteral("keyboard property")).value(QStringLiteral("KBDVALID.DBF")), QStringList{QStringLiteral("2|FF|FE")});
    EXPECT_EQ(finished.value(QStringLiteral("group applied to its keyboards")).value(QStringLiteral("KBDVALID.DBF")),
              (QStringList{QStringLiteral("2|04|02"), QStringLiteral("3|04|02")}));
}

// The stations row, or the whole validity table, held by another program: nothing is written,
// the reason is shown and the dialog stays open with what was entered.
TEST_F(KbdEditorsTest, ARefusedSaveWritesNothing)
{
    Validities().KeyboardValidity().SetRecordBits(2, *Bits({0, 1, 2}));   // record 1 of KBDVALID.DBF
    const QString keyboard = KeyboardRow(2);
    const auto stations = [this] { return KbdTest::DbfreadRows(Dir.filePath(QStringLiteral("KBDVALID.DBF")), QStringLiteral("ID,VALIDITY,CNCPTVALID")); };
    const QStringList before = stations();
    struct Case {
        const char *name;
        qint64 recNo;   // the record held, 0 for the table
    };
    const Case cases[] = {{"stations row held", 1}, {"validity table held", 0}};
    const int wait = TSession::Default().LockWaitMs();
    // A save waits for a lock before it gives up; 50 ms keeps the test short. The default session
    // is shared by the process, so the old wait is put back at the end.
    TSession::Default().SetLockWaitMs(50);
    for (const Case &c : cases) {
        auto till = std::make_unique<TestSupport::TTillRecordLock>(Dir.filePath(QStringLiteral("KBDVALID.DBF")), c.recNo);
        ASSERT_TRUE(till->Held) << c.name;
        QStringList boxes;
        MessageBoxes::SetHook([&](MessageBoxes::TBoxKind, const QString &text, int) {
            boxes << text;
            return 0;
        });
        TFormTouchKeyboardEditor dialog(nullptr, Path());
        WhenShown<TFormTouchKeyboardEditor>([&](TFormTouchKeyboardEditor &d) {
            d.NameEdit->setText(QStringLiteral("Tap 2"));
            d.PosFrame->GetBits().SetBit(1, false);
            EXPECT_FALSE(d.TryOk()) << c.name;
            EXPECT_TRUE(d.isVisible()) << c.name;
            EXPECT_EQ(d.NameEdit->text(), QStringLiteral("Tap 2")) << c.name;
        });
        EXPECT_FALSE(dialog.Edit(Keyboards.GetKeyboard(2), &Groups)) << c.name;
        MessageBoxes::SetHook({});
        till.reset();
        ASSERT_EQ(boxes.size(), 1) << c.name;
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Can not "))) << boxes[0].toStdString();
        // The lock is on the validity table, yet the keyboard's own row must stay as it was too: a
        // refusal on one table holds back the other.
        EXPECT_EQ(KeyboardRow(2), keyboard) << c.name;
        EXPECT_EQ(stations(), before) << c.name;
        EXPECT_EQ(Keyboards.GetKeyboard(2)->Name, QStringLiteral("Tap")) << c.name;
    }
    TSession::Default().SetLockWaitMs(wait);
}

// The name boxes take no more than the table's name field holds (the group table's is narrower
// here); a longer name handed to a store is refused with the field named, and nothing is written.
TEST_F(KbdEditorsTest, NamesHoldNoMoreThanTheirField)
{
    // This table takes the place of the fixture's, with 24 characters for a name, and starts
    // empty, so Kitchen and Bar are written again to match the lists already loaded. The 50
    // letters below exceed both widths, 24 and 40.
    TFieldDefs groupFields;
    groupFields.Add(QStringLiteral("N_ID"), ftInteger, 0);
    groupFields.Add(QStringLiteral("C_NAME"), ftString, 24);
    groupFields.Add(QStringLiteral("N_GRPTYPE"), ftSmallint, 0);
    DbTest::CreateTable(Path(), TKeyboardStore::GroupTable, groupFields);
    KeyboardTableWriter::AppendGroups(Path(), {{2, QStringLiteral("Kitchen"), 0}, {3, QStringLiteral("Bar"), 0}});
    const QString tooLong(50, QLatin1Char('n'));
    const auto storedGroupName = [this] {
        TTRKeyboardList keyboards;
        TKbdGroupList groups;
        EXPECT_TRUE(TKeyboardStore(Path()).LoadKeyboardList(keyboards, groups));
        return groups.FindGroup(3) ? groups.FindGroup(3)->Name() : QString();
    };

    TTRKeyboardDef created;
    created.GroupID = 3;
    struct Case {
        const char *name;
        int width;
        std::function<bool()> run;   // shows the editor; true when it stored
        std::function<QString()> stored;
    };
    // Takes the common base of the three dialogs. QLineEdit::setText cuts at maxLength, so the 50
    // letters become 24 in the group dialog and 40 in the other two, and the save then passes.
    const auto typeLongName = [&](TFormCommonKeyboardEditor &d, int width) {
        EXPECT_EQ(d.NameEdit->maxLength(), width);
        d.NameEdit->setText(tooLong);
        EXPECT_EQ(d.NameEdit->text(), tooLong.left(width));
        EXPECT_TRUE(d.TryOk());
    };
    const Case cases[] = {
        {"keyboard property", 40,
         [&] {
             TFormTouchKeyboardEditor dialog(nullptr, Path());
             WhenShown<TFormTouchKeyboardEditor>([&](TFormTouchKeyboardEditor &d) { typeLongName(d, 40); });
             return dialog.Edit(Keyboards.GetKeyboard(2), &Groups);
         },
         [&] { return KeyboardRow(2).section(u'|', 0, 0); }},
        {"new keyboard", 40,
         [&] {
             TFormNewTouchKeyboardEditor dialog(nullptr, Path());
             WhenShown<TFormNewTouchKeyboardEditor>([&](TFormNewTouchKeyboardEditor &d) { typeLongName(d, 40); });
             return dialog.Edit(&Keyboards, &Groups, &created);
         },
         [&] { return KeyboardRow(5).section(u'|', 0, 0); }},
        {"keyboard group", 24,
         [&] {
             TKbdGroupDlg dialog(nullptr, Path());
             WhenShown<TKbdGroupDlg>([&](TKbdGroupDlg &d) { typeLongName(d, 24); });
             return dialog.Edit(Groups.FindGroup(3), &Keyboards);
         },
         storedGroupName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.run());
        EXPECT_EQ(c.stored(), tooLong.left(c.width));
    }

    // Names from elsewhere: refused whole, never cut; the record keeps its ID and the table its row.
    TKeyboardStore store(Path());
    const QString keyboardRow = KeyboardRow(2);
    // These names are set on the objects directly, past the limits of the dialogs, and are one
    // character too long for their field: 41 against 40 and 25 against 24. That leaves the store's
    // own check to refuse them.
    TTRKeyboardDef &tap = *Keyboards.GetKeyboard(2);
    tap.Name = QString(41, QLatin1Char('k'));
    TTRKeyboardDef fresh;
    fresh.Name = tap.Name;
    TKbdGroup group;
    group.SetID(-1);
    group.SetName(QString(25, QLatin1Char('g')));
    const std::pair<const char *, std::function<void()>> stores[] = {
        {"keyboard", [&] { store.SaveKeyboard(tap, false); }},
        {"new keyboard", [&] { store.SaveKeyboard(fresh, true); }},
        {"group", [&] { store.SaveGroup(group); }},
    };
    for (const auto &[name, save] : stores) {
        SCOPED_TRACE(name);
        try {
            save();
            ADD_FAILURE() << "stored";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("C_NAME holds at most "))) << error.what();
        }
    }
    EXPECT_EQ(fresh.ID, 0);
    EXPECT_EQ(group.ID(), -1);
    EXPECT_EQ(KeyboardRow(2), keyboardRow);
    // ID 5 went to the keyboard stored through the dialog above, so a fresh one would have been 6.
    // Its absence shows that the refused name left no row behind.
    EXPECT_EQ(KeyboardRow(6), QStringLiteral("none"));
    EXPECT_EQ(KbdTest::DbfreadRows(Dir.filePath(TKeyboardStore::GroupTable), QStringLiteral("N_ID,C_NAME")),
              (QStringList{QStringLiteral("2|Kitchen"), QStringLiteral("3|") + tooLong.left(24)}));
}

} // namespace KbdEditorsTesting
