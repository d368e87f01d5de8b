#include "core/MessageBoxes.h"
#include "core/TallricPages.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/KeyGen.h"
#include "foundation/QBits.h"
#include "foundation/Recurr.h"
#include "foundation/ValidityEx.h"
#include "platform/ui/NavBar.h"
#include "testing/ModalAnswer.h"
#include "till-config/CheckTreeList.h"
#include "till-config/PersonnelGroupDlg.h"
#include "till-config/SchedulerFrame.h"
#include "till-config/UserInfo.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtEndian>
#include <QDir>
#include <QFileInfo>
#include <map>

using namespace AccountsTesting;

namespace PersonnelGroupDlgTests {

// The program's full bar as the main window leaves it for the editor: two groups of pages.
const QByteArray DefaultBar = "[Layout]\r\nItemCount=4\r\nGroupCount=2\r\n"
                              "[Item0]\r\nCaption=Products\r\nName=Products\r\nTag=11\r\nSmallImageIndex=1\r\n"
                              "[Item1]\r\nCaption=Groups\r\nName=Groups\r\nTag=17\r\n"
                              "[Item2]\r\nCaption=Users\r\nName=Users\r\nTag=5\r\n"
                              "[Item3]\r\nCaption=Clients\r\nName=Clients\r\nTag=20\r\n"
                              "[Group0]\r\nCaption=Product data\r\nName=Product data\r\nTag=3\r\nLargeImageIndex=2\r\n"
                              "LinkCount=2\r\nLink0ItemIndex=0\r\nLink1ItemIndex=1\r\n"
                              "[Group1]\r\nCaption=Clients\r\nName=Clients group\r\nTag=6\r\nLinkCount=2\r\n"
                              "Link0ItemIndex=2\r\nLink1ItemIndex=3\r\n";

class PersonnelGroupDialog : public AccountsInstallation {
protected:
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        TIndexDefs indexes;
        indexes.Add("ID", "ID");
        TFieldDefs validity;
        validity.Add("ID", ftInteger);
        validity.Add("VALIDITY", ftString, 8);
        DbTest::CreateTable(Data, "USRGRPVALID.DBF", validity, 3, indexes);
        CreateUserTables(Data);
        TPersonnelGroup boss{1, "Boss", DefaultBar, {}, false, false};
        boss.GroupLevel = 20;
        TPersonnelGroupList::Save(Data, boss);
        TUserInfoList::Save(Data, {1, "Anna", "pw", "", 1, false});
        Start();
        Module->DefaultNavBar = DefaultBar;
        AttachUsersToDataModule(*Module);
        KeyGenerator()->GenerateKey(KG_USER_GROUP);   // new groups follow the fixture's
        KeyGenerator()->AcceptKey(1);
    }
    void TearDown() override
    {
        Module->SetUserDirectory(nullptr);
        AccountsInstallation::TearDown();
    }
    // Runs the dialog on the group; `act` works it and presses OK or Cancel.
    bool Run(TPersonnelGroup &group, std::function<void(TPersonnelGroupDlg &)> act)
    {
        TPersonnelGroupDlg dialog;
        TestSupport::AnswerNextModal([&dialog, act](QWidget *) {
            act(dialog);
            if (dialog.isVisible())
                dialog.reject();   // a failed expectation still ends the run
        });
        return dialog.ChangeGroup(group);
    }
    static QTreeWidgetItem *Find(TNavBar &bar, const QString &caption)
    {
        const auto found = bar.findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(PersonnelGroupDialog, ComposesABarAndOkWritesStreamsAndStations)
{
    TPersonnelGroup group;
    group.Name = "Cashiers";
    const bool accepted = Run(group, [](TPersonnelGroupDlg &dialog) {
        TNavBar &templ = *dialog.TemplateBar;
        EXPECT_FALSE(dialog.ReadOnly());
        // The whole "Clients" group: its pages are copied and hidden in the template.
        dialog.DropTemplateGroup(Find(templ, "Clients"), nullptr);
        EXPECT_EQ(dialog.UserBar->Links().size(), 2);
        EXPECT_TRUE(templ.Group(1)->isHidden());
        ASSERT_NE(dialog.ActiveLink(), nullptr);
        EXPECT_EQ(dialog.ActiveLink()->text(0), "Users");
        // Given back, every page and the group show again.
        dialog.HandBackGroup(dialog.UserBar->Group(0));
        EXPECT_EQ(dialog.UserBar->GroupCount(), 0);
        EXPECT_FALSE(templ.Group(1)->isHidden());
        EXPECT_FALSE(templ.Group(1)->child(0)->isHidden());
        EXPECT_EQ(dialog.ActiveLink(), nullptr);

        // One page onto an empty part: a new group after its template group.
        dialog.DropTemplateLink(Find(templ, "Products"), nullptr);
        ASSERT_EQ(dialog.UserBar->GroupCount(), 1);
        EXPECT_EQ(dialog.UserBar->Group(0)->text(0), "Product data");
        EXPECT_EQ(TNavBar::LargeImageIndex(dialog.UserBar->Group(0)), 2);
        EXPECT_EQ(TNavBar::SmallImageIndex(dialog.UserBar->Links()[0]), 1);
        dialog.DropTemplateLink(Find(templ, "Users"), dialog.UserBar->Group(0), 0);
        EXPECT_EQ(dialog.UserBar->Group(0)->child(0)->text(0), "Users");

        // Products: Add, Change, Erase; clearing Erase switches command 3 off.
        dialog.SetActiveLink(Find(*dialog.UserBar, "Products"));
        ASSERT_EQ(dialog.ActionsGrid->rowCount(), 3);
        EXPECT_EQ(dialog.ActionsGrid->item(2, 1)->text(), "Erase");
        dialog.ActionsGrid->item(2, 1)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(dialog.WorkingSets().value(11), CommandBit(CMD_ERASE));

        dialog.AutomationTree->LoadBinValidity(0);
        dialog.Stations->GetBits().Reset(0);
        dialog.Stations->GetBits().SetBit(1, true);
        dialog.NameEdit->setText("   ");
        dialog.OkButtonClick();   // a name of blanks: nothing happens
        EXPECT_TRUE(dialog.isVisible());
        dialog.NameEdit->setText("Cashiers");
        dialog.OkButtonClick();
    });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(group.ID, 2);
    EXPECT_EQ(group.BinAutoValidity(), 0);
    ASSERT_NE(group.Stations, nullptr);   // written with the group's row
    TPersonnelGroupList::Save(Data, group);
    const TQBits &stations = Validities().UserGroupValidity().GetRecordBits(group.ID);
    EXPECT_TRUE(stations.GetBit(1));
    EXPECT_FALSE(stations.GetBit(0));
    // Definitions of the bar's pages in item order: Users (5), then Products (11) without Erase.
    QByteArray expected(4, '\0');
    qToLittleEndian(quint32(2), expected.data());
    for (const auto &[id, disabled] : {std::pair{5u, 0u}, {11u, 1u << CMD_ERASE}}) {
        QByteArray entry(10, '\0');
        qToLittleEndian(id, entry.data());
        qToLittleEndian(disabled, entry.data() + 4);
        expected += entry;
    }
    EXPECT_EQ(group.PageDefStream, expected);

    // Stored, and the main window's loader reads the same bar at the next log-on.
    TPersonnelGroupList::Save(Data, group);
    TPersonnelGroupList list;
    list.Load(Data);
    TNavBar next;
    ASSERT_TRUE(LoadNavigationBarFromSream(next, list.DBFindKey(group.ID)->NavBarStream, true));
    ASSERT_EQ(next.Links().size(), 2);
    EXPECT_EQ(TNavBar::Tag(next.Links()[1]), 11);
    TTallricPages pages;
    QBuffer buffer;
    buffer.setData(list.DBFindKey(group.ID)->PageDefStream);
    buffer.open(QIODevice::ReadOnly);
    pages.LoadFromStream(buffer);
    EXPECT_EQ(pages.GetPage(11)->DisabledActions, CommandBit(CMD_ERASE));
}

// OK on a stored group the user did not change writes nothing (not its row, streams or stations)
// and answers as Cancel; a real change is written.
TEST_F(PersonnelGroupDialog, AnUntouchedOkWritesNothing)
{
    const auto files = [this] {
        std::map<QString, QByteArray> bytes;
        for (const QFileInfo &info : QDir(Data).entryInfoList(QDir::Files))
            bytes[info.fileName()] = DbTest::ReadFile(info.filePath());
        return bytes;
    };
    TPersonnelGroupList list;
    list.Load(Data);
    TPersonnelGroup group = *list.DBFindKey(1);
    const auto before = files();
    TPersonnelGroupDlg dialog;
    int saves = 0;
    const auto save = [&] {
        ++saves;
        TPersonnelGroupList::Save(Data, group);
    };
    TestSupport::AnswerNextModal([&dialog](QWidget *) { dialog.OkButtonClick(); });
    EXPECT_FALSE(dialog.ChangeGroup(group, save));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(files(), before);

    TestSupport::AnswerNextModal([&dialog](QWidget *) {
        dialog.LevelEdit->setValue(15);
        dialog.OkButtonClick();
    });
    EXPECT_TRUE(dialog.ChangeGroup(group, save));
    EXPECT_EQ(saves, 1);
    list.Load(Data);
    EXPECT_EQ(list.DBFindKey(1)->GroupLevel, 15);
}

TEST_F(PersonnelGroupDialog, LevelCeilingReadOnlyAndDamagedStreams)
{
    Module->SetBatchUser(1);   // Anna, of a level-20 group
    TPersonnelGroup group;
    group.ID = 7;
    group.Name = "Floor";
    group.GroupLevel = 10;
    group.PageDefStream = QByteArray("\x05\x00\x00\x00", 4);   // five entries promised, none there
    group.NavBarStream = DefaultBar;
    EXPECT_TRUE(Run(group, [](TPersonnelGroupDlg &dialog) {
        EXPECT_TRUE(dialog.DamagedLabel->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.WorkingSets().value(11), ~TCommandSet(0));   // nothing granted from damage
        dialog.LevelEdit->setValue(50);
        EXPECT_EQ(dialog.LevelEdit->value(), 20);
        EXPECT_TRUE(dialog.TemplateBar->Group(0)->isHidden());   // every page is in the user bar
        dialog.OkButtonClick();
    }));
    EXPECT_EQ(group.GroupLevel, 20);
    EXPECT_EQ(group.PageDefStream.size(), 4 + 4 * 10);   // written anew

    // A group above the user's level is shown, not changed.
    group.GroupLevel = 60;
    EXPECT_FALSE(Run(group, [](TPersonnelGroupDlg &dialog) {
        EXPECT_TRUE(dialog.ReadOnly());
        EXPECT_FALSE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
        dialog.OkButtonClick();
        EXPECT_TRUE(dialog.isVisible());
    }));
    EXPECT_EQ(group.GroupLevel, 60);
}

} // namespace PersonnelGroupDlgTests

namespace SchedulerFrameTests {

TEST(SchedulerFrame, PatternsAndRangeAreReadBack)
{
    TSchedulerFrame frame;
    // No day ticked on the weekly tab: every day.
    for (QCheckBox *day : frame.WeekDays)
        day->setChecked(false);
    frame.YearlyTheButton->setChecked(true);
    frame.YearlyOfMonthBox->setCurrentIndex(2);
    frame.DailyEveryEdit->setText("");
    frame.MonthlyDayEdit->setText("");
    frame.GetControls();
    EXPECT_EQ(frame.Recurrence().GetPattern(1)->Day(), 127);
    EXPECT_EQ(frame.Recurrence().GetPattern(3)->Selector(), 1);
    EXPECT_EQ(frame.Recurrence().GetPattern(3)->Month(), 3);
    EXPECT_EQ(frame.Recurrence().GetPattern(0)->EveryX(), 1);   // no number: 1

    frame.PatternTabs->setCurrentIndex(2);
    EXPECT_EQ(frame.Recurrence().ActivePattern(), 2);

    // The end date follows the start unless an end date after it is chosen.
    frame.RangeStartEdit->setDate(QDate(2026, 3, 10));
    EXPECT_EQ(frame.RangeEndEdit->date(), QDate(2026, 4, 10));
    frame.EndByButton->click();
    EXPECT_EQ(frame.Recurrence().RangeType(), 2);
    frame.RangeEndEdit->setDate(QDate(2026, 12, 31));
    frame.RangeStartEdit->setDate(QDate(2026, 5, 1));
    EXPECT_EQ(frame.RangeEndEdit->date(), QDate(2026, 12, 31));

    // A rule handed in comes back unchanged through a copy.
    TRecurrence rule;
    rule.SetActivePattern(1);
    rule.GetPattern(1)->SetDay(0b0100010);
    frame.SetRecurrence(rule);
    EXPECT_TRUE(frame.WeekDays[1]->isChecked());
    EXPECT_FALSE(frame.WeekDays[0]->isChecked());
    EXPECT_EQ(frame.PatternTabs->currentIndex(), 1);
}

TEST(SchedulerFrame, AccessWindowFollowsTheBoxes)
{
    TSchedulerFrame frame;
    frame.StartTimeBox->setEditText("8:30");
    EXPECT_DOUBLE_EQ(frame.Recurrence().AccessTimeStart(), 510.0 / 1440);
    frame.EndTimeBox->OnDropDown();
    ASSERT_EQ(frame.EndTimeBox->count(), 48);
    EXPECT_EQ(frame.EndTimeBox->itemText(0), "8:30");
    EXPECT_EQ(frame.EndTimeBox->itemText(1), "9:00");
    EXPECT_EQ(frame.EndTimeBox->itemText(47), "8:00");

    emit frame.DurationBox->activated(5);   // the preset of one hour
    EXPECT_EQ(frame.Recurrence().Duration(), 60);
    EXPECT_EQ(frame.EndTimeBox->currentText(), "9:30");
    frame.EndTimeBox->setEditText("12:30");
    EXPECT_EQ(frame.Recurrence().Duration(), 240);
    EXPECT_EQ(frame.DurationBox->currentText(), GetDurationAsText(MinutesToDateTime(240)));

    // Free duration text counts when the box is left.
    frame.DurationBox->setEditText("90 m");
    EXPECT_EQ(frame.Recurrence().Duration(), 240);
    frame.DurationExit();
    EXPECT_EQ(frame.Recurrence().Duration(), 90);
    EXPECT_EQ(frame.EndTimeBox->currentText(), "10:00");

    // Unreadable time on leaving: "Value is not valid"; an empty start is midnight.
    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    frame.StartTimeBox->setEditText("8:");
    frame.StartTimeExit();
    EXPECT_EQ(boxes, QStringList{"Value is not valid"});
    frame.StartTimeBox->setEditText("");
    frame.StartTimeExit();
    EXPECT_EQ(frame.Recurrence().AccessTimeStart(), 0);
    MessageBoxes::SetHook({});
}

} // namespace SchedulerFrameTests
