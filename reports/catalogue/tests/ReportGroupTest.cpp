#include "reports/catalogue/ReportGroup.h"

#include "core/MessageBoxes.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "reports/catalogue/PeriodArrayFrame.h"
#include "reports/catalogue/ReportSelections.h"
#include "reports/framework/ReportPeriodFrame.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/OrderedDataModule.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/tests/ReportDayFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportGroupTests {

using TestSupport::ReportDay;
using TOrders = QList<int>;

// The numbers of an order list.
TOrders Numbers(const TPumpOrderList &list)
{
    TOrders numbers;
    for (int i = 0; i < list.Count(); ++i)
        numbers << int(list.Items(i).Nr);
    return numbers;
}

// Notes what the filter asks of it: "order <kind>" for each pruning, "data <kind>" for each test.
// It prunes an order list to its even numbers.
class TSpyItem : public TFilterItem {
public:
    // The list is held by reference and has to outlive the item; in these tests it is the
    // fixture's Calls.
    TSpyItem(int id, QStringList &calls) : TFilterItem(id), FCalls(calls) {}
    bool FilterData(const TReportPeriod &, int dataType, const TReportRecord &) override
    {
        // The factory makes an item for whichever ID it is given. Only the one with ID 0 writes,
        // so a request passed on to several items is noted once.
        if (FilterID() == 0)
            FCalls << QStringLiteral("data %1").arg(dataType);
        return true;
    }
    void FilterOrderData(int dataType, TReportRecord &orderData, const QList<qint32> *) override
    {
        if (FilterID() != 0)
            return;
        // Noted before the record's type is looked at, so a pruning request for a record that is
        // no order list would show up in Calls too.
        FCalls << QStringLiteral("order %1").arg(dataType);
        // Runs from the end because Delete moves the later items down; going forward would skip
        // the one after each deletion. From 1, 2, 3, 4 it leaves 2 and 4.
        if (TPumpOrderList *orders = orderData.As<TPumpOrderList>())
            for (int i = orders->Count() - 1; i >= 0; --i)
                if (int(orders->Items(i).Nr) % 2 != 0)
                    orders->Delete(i);
    }

private:
    QStringList &FCalls;
};

// A day-data module of one kind with one check record a day, at noon; it notes each period it
// starts.
class TDayModule : public TReportDataModule {
public:
    TDayModule(int kind, QStringList &periods) : TReportDataModule(kind), FPeriods(periods) {}
    // Hands out the address of the module's own record, which the next OpenDay overwrites.
    TReportRecord GetData() override { return TReportRecord(&FRecord); }
    void StartData(int refID, double from, double to) override
    {
        // Day numbers are cut to whole days and shown as days of the month only: period 0 from 6
        // to 7 May becomes "0 6-7".
        FPeriods << QStringLiteral("%1 %2-%3").arg(refID).arg(DayNumberToDate(qint64(from)).day()).arg(DayNumberToDate(qint64(to)).day());
    }
    bool OpenDay(double day, bool) override
    {
        FRecord.DateTime = day + 0.5;
        FRead = false;
        return true;
    }
    // exchange returns the old flag and sets it, so the first call after OpenDay says there is a
    // record and the next says there is none.
    bool GetNextData() override { return !std::exchange(FRead, true); }
    void CloseDay() override {}

private:
    QStringList &FPeriods;
    TCheckRecord FRecord;
    bool FRead = false;
};

// A report below the group: it asks for one data kind, counts what reaches it and can fail.
class TKindReport : public TBaseReport {
public:
    // Passing the group as owner places the report below it; there is no selection list, as this
    // report has no form.
    TKindReport(TBaseReport *owner, int kind) : TBaseReport(owner, nullptr), FKind(kind) {}
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    // Sets the one bit for this report's kind, which tells the group what data the report wants.
    void UpdateDataTypeSet() override
    {
        TReportDataTypeSet set;
        set.set(std::size_t(FKind));
        SetDataTypeSet(set);
    }
    bool DoProcessData(int, int, const TReportRecord &data) override
    {
        // Throws on real data only; a call that closes the data passes.
        if (FailOnRecord && !EndData())
            throw Exception(QStringLiteral("The report failed"));
        // Copies the numbers at this moment, so a test sees the list as it was when it got here,
        // after any pruning by the group.
        if (const TPumpOrderList *orders = data.As<TPumpOrderList>())
            SeenOrders = Numbers(*orders);
        // Counts each call that does not throw, a closing one included, so an unexpected closing
        // record would show in the total.
        ++Records;
        return true;
    }
    bool FailOnRecord = false;
    int Records = 0;
    TOrders SeenOrders;

private:
    int FKind;
};

// A pump that says when it is freed.
class TWatchedPump : public TReportDataPump {
public:
    TWatchedPump(TReportDataModuleFactory factory, bool &freed) : TReportDataPump(nullptr, std::move(factory)), FFreed(freed)
    {
        SetEventInterval(0);
    }
    // Sets a flag outside the pump, which can still be read when the pump is gone.
    ~TWatchedPump() override { FFreed = true; }

private:
    bool &FFreed;
};

// The fixture's clock is Wednesday 15 May 2024; dates show with "/".
class ReportGroupFixture : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        GroupPtr = std::make_unique<TReportGroup>(nullptr, [this](int id) { return std::make_unique<TSpyItem>(id, Calls); });
        SetDateForm("dd/mm/yyyy", u'/');
        Group().Title = QStringLiteral("Week");
        // PumpFreed is cleared whenever a pump is made, so true after a run means that the pump
        // made last was destroyed. Pumps shows how many a run needed.
        Group().CreatePump = [this](QWidget *) {
            ++Pumps;
            PumpFreed = false;
            return std::make_unique<TWatchedPump>(
                [this](int kind) { return std::make_unique<TDayModule>(kind, Periods); }, PumpFreed);
        };
    }
    void SetPeriod(int index, const QDate &from, const QDate &until)
    {
        TReportPeriod &period = Group().Filter()->GetReportPeriod(index);
        period.SetUsed(true);
        // rpNone takes the period off a named span such as rpToday, so that the two dates set next
        // are what counts.
        period.SetPeriod(rpNone);
        period.SetFromDate(double(DateToDayNumber(from)));
        period.SetUntilDate(double(DateToDayNumber(until)));
    }

    void TearDown() override
    {
        // The group is freed first, while the lists its spies write to and the base fixture's
        // set-up still exist.
        GroupPtr.reset();
        ReportDayFixture::TearDown();
    }

    QStringList Calls;
    std::unique_ptr<TReportGroup> GroupPtr;
    TReportGroup &Group() { return *GroupPtr; }
    QStringList Periods;
    int Pumps = 0;
    bool PumpFreed = false;
};

} // namespace ReportGroupTests

using namespace ReportGroupTests;

TEST_F(ReportGroupFixture, AnEmptyStreamResetsTheFilter)
{
    SetPeriod(1, QDate(2024, 5, 1), QDate(2024, 5, 2));
    Group().Filter()->SetStartTicket(5);
    const QByteArray stored = Group().SaveSettings();
    ASSERT_FALSE(stored.isEmpty());

    // No bytes means no settings: the ticket returns to 0 and the reference count to 1, with
    // period 0 on today. The bytes saved before bring back the ticket and period 1, and loading
    // does not count as a modification.
    Group().LoadSettings(QByteArray());
    EXPECT_EQ(Group().Filter()->StartTicket(), 0);
    EXPECT_EQ(Group().Filter()->GetRefCount(), 1);
    EXPECT_EQ(Group().Filter()->GetReportPeriod(0).Period(), rpToday);

    Group().LoadSettings(stored);
    EXPECT_EQ(Group().Filter()->StartTicket(), 5);
    EXPECT_TRUE(Group().Filter()->GetReportPeriod(1).Used());
    EXPECT_FALSE(Group().Modified());
}

TEST_F(ReportGroupFixture, EveryUsedPeriodRunsThePump)
{
    TKindReport checks(&Group(), rdCheck);
    SetPeriod(0, QDate(2024, 5, 6), QDate(2024, 5, 7));
    SetPeriod(2, QDate(2024, 4, 8), QDate(2024, 4, 8));
    EXPECT_TRUE(Group().CreateReport(nullptr));
    // Period 1 is not used and is skipped. The two others give 2 days + 1 day = 3 records, all
    // from a single pump.
    EXPECT_EQ(Periods, (QStringList{QStringLiteral("0 6-7"), QStringLiteral("2 8-8")}));
    EXPECT_EQ(Pumps, 1);
    EXPECT_TRUE(PumpFreed);
    EXPECT_EQ(checks.Records, 3);   // a record a day, and no closing record
}

TEST_F(ReportGroupFixture, AnErrorInARunEndsGatheringAndFreesThePump)
{
    TKindReport checks(&Group(), rdCheck);
    checks.FailOnRecord = true;
    // Period 0 still stands on today, 15 May, and runs first. Its first record throws, so period 1
    // is never started and Periods holds one entry.
    SetPeriod(1, QDate(2024, 4, 8), QDate(2024, 4, 8));
    EXPECT_THROW(Group().CreateReport(nullptr), Exception);
    EXPECT_EQ(Periods, QStringList{QStringLiteral("0 15-15")});
    EXPECT_TRUE(PumpFreed);
    EXPECT_FALSE(TReportDataPump::Gathering());
    EXPECT_FALSE(Group().GetDataValid());
}

TEST_F(ReportGroupFixture, RangeTextsAndExportNames)
{
    struct Case {
        QDate from, until;
        const char *title, *range, *exportName;
    };
    const Case cases[] = {
        {QDate(2024, 3, 5), QDate(2024, 3, 5), "Week", "05/03/2024", "Week_05.03.2024.xlsx"},
        {QDate(2024, 3, 1), QDate(2024, 3, 7), "Week", "01/03/2024 - 07/03/2024", "Week_01.03.2024-07.03.2024.xlsx"},
        {QDate(2024, 5, 10), QDate(2024, 6, 30), "Sales 1/2", "10/05/2024 - 15/05/2024", "Sales 1_2_10.05.2024-15.05.2024.xlsx"},
    };
    // A single day shows one date, a longer span both. The third period ends on 30 June, after the
    // fixture's today, and is shown only up to 15 May. File names take dots for the date
    // separators, and the "/" in a title becomes "_".
    for (const Case &c : cases) {
        Group().Title = QString::fromLatin1(c.title);
        SetPeriod(0, c.from, c.until);
        EXPECT_EQ(Group().Range(), QString::fromLatin1(c.range));
        EXPECT_EQ(Group().DefaultExcelName(), QString::fromLatin1(c.exportName));
        EXPECT_EQ(Group().GroupSelectionReportGetValue(QStringLiteral("range")), QString::fromLatin1(c.range));
        EXPECT_EQ(Group().GroupSelectionReportGetValue(QStringLiteral("Title")), QString::fromLatin1(c.title));
    }
    // A name the group does not know gives an empty text.
    EXPECT_EQ(Group().GroupSelectionReportGetValue(QStringLiteral("PAGE")), QString());
    // The program's own date form is left as it was.
    EXPECT_EQ(ProgramFormatSettings().DateSeparator, u'/');
    // The group still has the title and period of the last case, so the name below it is the
    // group's file name with the report's own title added.
    TKindReport sub(&Group(), rdSales);
    sub.Title = QStringLiteral("Drinks");
    EXPECT_EQ(sub.DefaultExcelName(), QStringLiteral("Sales 1_2_10.05.2024-15.05.2024_Drinks.xlsx"));
}

TEST_F(ReportGroupFixture, OnlyOpenOrdersArePruned)
{
    TKindReport below(&Group(), rdTables);
    // Records of today, the report period's one day.
    const double noon = ReportDay(2024, 5, 15) + 0.5;
    TCheckRecord check;
    check.DateTime = noon;
    TEntranceAction pass;
    pass.ActionDate = noon;
    // The seven kinds have the numbers 1 to 7 in this order. Tables, rooms and clients carry an
    // order list and are pruned before they are tested, as "order 2" before "data 2" shows; the
    // others are only tested.
    for (const int kind : {rdCheck, rdTables, rdStock, rdEntrance, rdRooms, rdCheckEx, rdClients}) {
        TPumpOrderList orders;
        orders.Date = ReportDay(2024, 5, 15);
        for (int number = 1; number <= 4; ++number) {
            auto order = std::make_unique<TOrderedInfo>();
            order->Nr = number;
            orders.Add(std::move(order));
        }
        const bool order = kind == rdTables || kind == rdRooms || kind == rdClients;
        // The record refers to the local list instead of a copy, so pruning by the group can be
        // seen in orders afterwards.
        const TReportRecord record = order ? TReportRecord(&orders) : kind == rdEntrance ? TReportRecord(&pass) : TReportRecord(&check);
        Group().ProcessData(0, kind, record);
        EXPECT_EQ(Numbers(orders), order ? TOrders({2, 4}) : TOrders({1, 2, 3, 4})) << kind;
    }
    EXPECT_EQ(Calls, (QStringList{"data 1", "order 2", "data 2", "data 3", "data 4", "order 5", "data 5", "data 6",
                                  "order 7", "data 7"}));
    EXPECT_EQ(below.SeenOrders, (TOrders{2, 4}));
}

TEST_F(ReportGroupFixture, TheFormsChangesReachTheFilter)
{
    QWidget page;
    TSelections forms(&page);
    // Unlike the fixture's group, this one gets a selection list and so has a form. It is declared
    // after the page and the list, and is therefore freed before them.
    TReportGroup group(&forms, [this](int id) { return std::make_unique<TSpyItem>(id, Calls); });
    TReportSelections &form = *group.SelectionForm();
    group.LoadSettings(QByteArray());
    group.Open();
    EXPECT_EQ(form.Selector(), group.Filter());
    // Marks the data as valid first, so that the later false can only come from the edit in the
    // form.
    group.SetDataValid(true);
    EXPECT_FALSE(group.GetChanged());
    EXPECT_TRUE(group.GetDataValid());

    form.StartTicketEdit->setText(QStringLiteral("30"));
    EXPECT_TRUE(group.GetChanged());
    EXPECT_EQ(group.Filter()->StartTicket(), 30);
    EXPECT_FALSE(group.GetDataValid());
    EXPECT_TRUE(group.Modified());

    // Goes back to the loaded settings in both places: 0 in the filter, which the form shows as an
    // empty field.
    group.ResetChanges();
    EXPECT_EQ(group.Filter()->StartTicket(), 0);
    EXPECT_EQ(form.StartTicketEdit->text(), QString());
    EXPECT_FALSE(group.GetChanged());

    // A freed group leaves the form bound to nothing: the period frames do not reach its periods.
    {
        // Both groups use the same form, and Open binds it to the group opened last. When that
        // group is freed the form does not return to the first one.
        TReportGroup other(&forms, [this](int id) { return std::make_unique<TSpyItem>(id, Calls); });
        other.Open();
        EXPECT_EQ(form.Selector(), other.Filter());
    }
    EXPECT_EQ(form.Selector(), nullptr);
    EXPECT_EQ(form.PeriodsFrame->Frame(0)->Period(), nullptr);
}

TEST_F(ReportGroupFixture, TheSelectionTemplate)
{
    QTemporaryDir forms;
    ASSERT_TRUE(forms.isValid());
    Data.FormsPath = forms.path() + u'/';
    QStringList boxes;
    // Catches message boxes instead of showing them and answers OK, so the test does not wait for
    // a user. The hook refers to the local list and is therefore taken off at the end.
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return MessageBoxes::OkButton;
    });
    SetPeriod(0, QDate(2024, 3, 1), QDate(2024, 3, 7));

    TReport missing;
    EXPECT_FALSE(Group().PrepareSelectionReport(missing));
    EXPECT_TRUE(boxes.isEmpty());   // an installation without the template prints nothing

    ASSERT_TRUE(QDir(forms.path()).mkpath(QStringLiteral("RESULTS")));
    QFile file(forms.filePath(QStringLiteral("RESULTS/reportgroup.fr3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The XML breaks off inside a tag: the file is there but can not be read as a template. Unlike
    // a missing file, this is reported to the user, with the file's name.
    file.write("<TfrxReport><TfrxReportPage");
    file.close();
    TReport damaged;
    EXPECT_FALSE(Group().PrepareSelectionReport(damaged));
    EXPECT_FALSE(damaged.Prepared());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("reportgroup.fr3"))) << boxes[0].toStdString();
    MessageBoxes::SetHook({});
}
