/*
 * Checks the report filter from three sides: the stream forms it reads and writes, the records it
 * lets through, and the way choices travel between its items and the trees and option boxes. A
 * factory fills each filter with test items that note in a shared journal when they are asked.
 * Expected streams are put together byte by byte, apart from the filter's own writer, so that an
 * error made alike in reading and writing still shows. The clock of the base fixture stands at
 * Wednesday 15 May 2024, and every preset period is resolved from it.
 */
#include "reports/framework/ReportFilter.h"

#include "foundation/DayNumber.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/OrderedDataModule.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "reports/framework/tests/ReportStreamBytes.h"
#include "testing/LogCapture.h"
#include "tickets/JournalTicket.h"

#include <QApplication>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace ReportFilterTests {

using TestSupport::TStreamBytes;

using TestSupport::ReportDay;
using TestSupport::ReportTime;

// A list of IDs as text: readable in a failure, and two empty lists compare equal whatever their
// storage.
QString Ids(const QList<qint32> &ids)
{
    QStringList texts;
    for (qint32 id : ids)
        texts << QString::number(id);
    return texts.join(u',');
}

// An item with a tree of ten values in two groups, beside groups that hold no value, which records
// what the filter asks of it.
class TTestItem : public TFilterItem {
public:
    using TFilterItem::TFilterItem;

    // Writes the stored fields directly, without a tree. An empty list gets the count -1, meaning
    // that no single values are listed, and the checked flag then speaks for all values; {7, 9}
    // gets the count 2.
    void SetChoice(bool checked, const QList<qint32> &list)
    {
        FChecked = checked;
        FList = list;
        FCount = list.isEmpty() ? -1 : int(list.size());
    }

    void SetupView(QTreeWidget &view, const TReportPeriod &period) override
    {
        // A tree that already carries a tag has been filled. Without this return a second LoadView
        // on the same tree, as the option box test does it, would add every node again.
        if (FilterTree::TreeTag(view) != 0)
            return;
        using FilterTree::AddNode;
        QTreeWidgetItem *first = AddNode(view, nullptr, "First", 100, FilterTree::ntGroup);
        QTreeWidgetItem *second = AddNode(view, nullptr, "Second", 101, FilterTree::ntGroup);
        // Values 1 to 4 go under the first group and 5 to 10 under the second. The groups use 100
        // and up, so a group's number can never be mistaken for a value in a list of checked IDs.
        for (int id = 1; id <= 10; ++id)
            AddNode(view, id <= 4 ? first : second, QString::number(id), id, FilterTree::ntValue);
        // The inner group holds no value and is the only child of the outer one. Both have to
        // vanish on loading, so the outer group must be judged after its child is gone.
        QTreeWidgetItem *empty = AddNode(view, nullptr, "Empty", 102, FilterTree::ntGroup);
        AddNode(view, empty, "Empty too", 103, FilterTree::ntGroup);
        TFilterItem::SetupView(view, period);
    }

    bool FilterData(const TReportPeriod &, int, const TReportRecord &) override
    {
        // The entry is the item's number, with an "e" when the filter is handling end data: item 0
        // writes "0" or "0e". Both pointers may be null, as in the report group test, whose
        // factory sets neither.
        if (Journal)
            Journal->append(QStringLiteral("%1%2").arg(FilterID()).arg(Filter && Filter->EndData() ? "e" : ""));
        return Passes;
    }

    void FilterOrderData(int, TReportRecord &, const QList<qint32> *filterList) override
    {
        // A null list is a valid result here, so the call counter is needed to tell "called
        // without a list" from "not called".
        HandedList = filterList;
        ++OrderCalls;
    }

    bool Passes = true;
    QStringList *Journal = nullptr;
    TReportFilter *Filter = nullptr;
    const QList<qint32> *HandedList = nullptr;
    int OrderCalls = 0;
};

class ReportFilterFixture : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        // The base has to run first: it installs the data module and the clock and sets its own
        // date form, which the next step replaces. In the other order the titles would show
        // four-digit years.
        ReportDayFixture::SetUp();
        // Two-digit years, as a Sales.ini date format may set them.
        SetDateForm("dd/mm/yy", u'/');
    }
    std::unique_ptr<TReportFilter> NewFilter()
    {
        // The factory hands every item the fixture's journal. The journal is a member of the
        // fixture, so it outlives the filters, which are locals of the tests.
        auto filter = std::make_unique<TReportFilter>([this](int id) {
            auto item = std::make_unique<TTestItem>(id);
            item->Journal = &Journal;
            return item;
        });
        // The items get their way back to the filter only now, since the filter does not exist yet
        // for the factory to point to.
        for (int id = 0; id < FILTER_ITEM_COUNT; ++id)
            Item(*filter, id).Filter = filter.get();
        return filter;
    }
    static TTestItem &Item(const TReportFilter &filter, int id)
    {
        // The cast is unchecked. It holds because all filters of these tests are built with
        // factories that make TTestItem and nothing else.
        return *static_cast<TTestItem *>(filter.GetFilterItem(id));
    }

    // A filter with two used periods (0 and 3), a ticket range and two items with a choice.
    std::unique_ptr<TReportFilter> SampleFilter()
    {
        auto filter = NewFilter();
        TReportPeriod &reference = filter->GetReportPeriod(3);
        // Period 0 is in use from the start, so marking number 3 leaves a gap at 1 and 2. The gap
        // is what shows that only used periods are written and that they move together on reading.
        reference.SetUsed(true);
        reference.SetPeriod(rpNone);
        reference.SetFromDate(ReportDay(2024, 5, 1));
        reference.SetUntilDate(ReportDay(2024, 5, 7));
        filter->SetStartTicket(20);
        Item(*filter, 2).SetChoice(true, {7, 9});
        Item(*filter, 2).SetOnlySelected(true);
        // The value of a new item is 1, so 0 is a change that must survive the way through the
        // stream.
        Item(*filter, 8).SetHideNotClient(0);
        return filter;
    }

    // The filter's state as its current stream (a filter without changes stays unchanged).
    static QByteArray Snapshot(TReportFilter &filter)
    {
        // Saving also makes the present state the unchanged one, so a snapshot of a modified
        // filter clears its modified mark.
        TReportStream stream;
        filter.SaveToStream(stream);
        return stream.Bytes();
    }

    static TStreamBytes &Period(TStreamBytes &bytes, double from, double until, int preset, int month = -1)
    {
        // One period takes 47 bytes: two doubles for the dates (16), preset and month (8), three
        // single bytes (3), two more doubles (16) and a last word (4). The test with too many
        // periods counts on this size.
        return bytes.Double(from).Double(until).Int32(preset).Int32(month).Byte(10).Byte(0).Byte(0)
            .Double(0).Double(0).Int32(0);
    }

    static TStreamBytes &PlainItem(TStreamBytes &bytes, int number, bool extended)
    {
        // The order is number, only-selected flag, checked flag, count. With the count -1 no IDs
        // follow. The extended form adds the hide word, here with its initial value 1, which makes
        // 14 bytes instead of 10.
        bytes.Int32(number).Byte(0).Byte(1).Int32(-1);
        return extended ? bytes.Int32(1) : bytes;
    }

    // Shared by all items of all filters built in one test and never emptied on its own, so a test
    // clears it just before the call it wants to see.
    QStringList Journal;
};

TEST_F(ReportFilterFixture, CurrentFormIsWrittenByteExactAndReadBackCompacted)
{
    auto filter = SampleFilter();
    TReportStream stream;
    filter->SaveToStream(stream);
    EXPECT_FALSE(filter->Modified());

    TStreamBytes expected;
    // The form number comes first, then the number of periods in use. Periods that are not in use
    // leave no trace in the stream, not even their position.
    expected.Int32(-3).Int32(2);
    Period(expected, ReportDay(2024, 5, 15), ReportDay(2024, 5, 15), rpToday);
    Period(expected, ReportDay(2024, 5, 1), ReportDay(2024, 5, 7), rpNone);
    expected.Int32(20).Int32(0);
    for (int id = 0; id < FILTER_ITEM_COUNT; ++id) {
        // Item 2 reads as number 2, only selected, checked, two IDs, 7 and 9, then the hide word
        // 1. The IDs stand between the count and the hide word, so a wrong count would shift
        // everything after it.
        if (id == 2)
            expected.Int32(2).Byte(1).Byte(1).Int32(2).Int32(7).Int32(9).Int32(1);
        else if (id == 8)
            expected.Int32(8).Byte(0).Byte(1).Int32(-1).Int32(0);
        else
            PlainItem(expected, id, true);
    }
    // Items carry their number, so the list has no count of its own; the number -1 ends it.
    expected.Int32(-1);
    // Compared as hex text, so a failure shows the bytes. The reading below uses the same stream
    // and makes no sense when this fails, hence the ASSERT.
    ASSERT_EQ(stream.Bytes().toHex().toStdString(), expected.Bytes().toHex().toStdString());

    auto loaded = NewFilter();
    // Marked in advance to show that loading replaces the set of used periods and does not add to
    // it.
    loaded->GetReportPeriod(5).SetUsed(true);
    // After saving, the position stands behind the last byte, where a read would find nothing.
    stream.Seek(0);
    ASSERT_TRUE(loaded->LoadFromStream(stream));
    EXPECT_FALSE(stream.Damaged());
    // Two periods are in use after loading. They were 0 and 3 when written and are 0 and 1 now, so
    // anything that kept the number 3 no longer points to the same period.
    EXPECT_EQ(loaded->GetRefCount(), 2);
    EXPECT_EQ(loaded->GetReportPeriod(0).Title(), "15/05/24");
    EXPECT_EQ(loaded->GetReportPeriod(1).Title(), "01/05/24 - 07/05/24");
    EXPECT_FALSE(loaded->GetReportPeriod(3).Used());
    EXPECT_FALSE(loaded->GetReportPeriod(5).Used());
    EXPECT_EQ(loaded->StartTicket(), 20);
    EXPECT_EQ(Item(*loaded, 2).List(), QList<qint32>({7, 9}));
    EXPECT_TRUE(Item(*loaded, 2).OnlySelected());
    EXPECT_EQ(Item(*loaded, 8).HideNotClient(), 0);
    EXPECT_FALSE(loaded->Modified());
}

TEST_F(ReportFilterFixture, FormMinusTwoHasNoHideWords)
{
    TStreamBytes bytes;
    bytes.Int32(-2).Int32(1);
    // The stored day, 1 May, must not count, because the preset decides. Seen from Wednesday 15
    // May, last week runs from Monday 6 to Sunday 12 May.
    Period(bytes, ReportDay(2024, 5, 1), ReportDay(2024, 5, 1), rpLastWeek);
    bytes.Int32(5).Int32(9);
    // The two flags differ on purpose: 1 then 0 must be read as only selected and not checked, so
    // a reader that swaps them is caught.
    bytes.Int32(0).Byte(1).Byte(0).Int32(2).Int32(3).Int32(4);
    PlainItem(bytes, 8, false);
    bytes.Int32(-1);

    auto filter = NewFilter();
    // This form has no place for the hide word, so loading must leave the 2 standing and not put
    // the initial value 1 in its place.
    Item(*filter, 8).SetHideNotClient(2);
    filter->GetReportPeriod(2).SetUsed(true);
    TReportStream stream(bytes.Bytes());
    ASSERT_TRUE(filter->LoadFromStream(stream));
    EXPECT_EQ(filter->GetReportPeriod(0).Title(), "06/05/24 - 12/05/24");
    EXPECT_EQ(filter->GetRefCount(), 1);
    EXPECT_EQ(filter->StartTicket(), 5);
    EXPECT_EQ(filter->EndTicket(), 9);
    EXPECT_TRUE(Item(*filter, 0).OnlySelected());
    EXPECT_FALSE(Item(*filter, 0).Checked());
    EXPECT_EQ(Item(*filter, 0).List(), QList<qint32>({3, 4}));
    EXPECT_EQ(Item(*filter, 8).HideNotClient(), 2);
    EXPECT_FALSE(filter->Modified());
}

TEST_F(ReportFilterFixture, FormMinusOneHoldsOnePeriodAndItsTimeWindow)
{
    TStreamBytes bytes;
    // This form has no period count. The dates, preset and month of its only period follow the
    // form number directly.
    bytes.Int32(-1).Double(ReportDay(2024, 5, 1)).Double(ReportDay(2024, 5, 7)).Int32(rpNone).Int32(-1);
    bytes.Int32(100).Int32(200);
    bytes.Int32(1).Byte(0).Byte(1).Int32(1).Int32(42);
    bytes.Int32(-1);
    // The time window stands behind the end marker of the items, one flag and two times. A reader
    // that stops at the marker would lose it.
    bytes.Byte(1).Double(ReportTime(8, 0)).Double(ReportTime(20, 0));

    auto filter = NewFilter();
    TReportStream stream(bytes.Bytes());
    ASSERT_TRUE(filter->LoadFromStream(stream));
    const TReportPeriod &period = filter->GetReportPeriod(0);
    EXPECT_EQ(period.Title(), "01/05/24 - 07/05/24");
    EXPECT_TRUE(period.TimeRangeUse());
    // An exact comparison is right here: the double is stored and read bit for bit, with no
    // arithmetic in between.
    EXPECT_EQ(period.FromTime(), ReportTime(8, 0));
    EXPECT_EQ(period.UntilTime(), ReportTime(20, 0));
    EXPECT_EQ(filter->StartTicket(), 100);
    EXPECT_EQ(filter->EndTicket(), 200);
    EXPECT_EQ(Item(*filter, 1).List(), QList<qint32>({42}));
    EXPECT_FALSE(filter->Modified());

    // A preset is resolved as of today; without the time window the stream ends at the marker.
    TStreamBytes preset;
    preset.Int32(-1).Double(ReportDay(2020, 1, 1)).Double(ReportDay(2020, 1, 1)).Int32(rpFromStartOfMonth).Int32(-1)
        .Int32(0).Int32(0).Int32(-1);
    TReportStream presetStream(preset.Bytes());
    // Loaded into the filter that already holds the first stream, so its explicit dates have to be
    // replaced as well.
    ASSERT_TRUE(filter->LoadFromStream(presetStream));
    EXPECT_EQ(filter->GetReportPeriod(0).Title(), "01/05/24 - 15/05/24");
}

TEST_F(ReportFilterFixture, OldestFormHasTenItemsWithoutNumbers)
{
    TStreamBytes bytes;
    // There is no form number; the stream starts with the first date. A whole day number such as
    // 45413 needs only the upper half of a double, so the first four bytes are zero and match none
    // of the negative form numbers.
    bytes.Double(ReportDay(2024, 5, 1)).Double(ReportDay(2024, 5, 2)).Int32(rpNone).Int32(-1).Int32(0).Int32(30);
    // The items are known by their place alone: the fourth one is item 3. Nothing marks the end
    // after the tenth.
    for (int id = 0; id < 10; ++id) {
        if (id == 3)
            bytes.Byte(0).Byte(0).Int32(1).Int32(77);
        else
            bytes.Byte(0).Byte(1).Int32(-1);
    }
    // Secures the precondition of this test. With a time of day in the date the first bytes could
    // be anything, and the stream would no longer stand for this form.
    ASSERT_EQ(bytes.Bytes().left(4), QByteArray(4, '\0'));

    auto filter = NewFilter();
    TReportStream stream(bytes.Bytes());
    ASSERT_TRUE(filter->LoadFromStream(stream));
    EXPECT_EQ(filter->GetReportPeriod(0).Title(), "01/05/24 - 02/05/24");
    EXPECT_EQ(filter->EndTicket(), 30);
    EXPECT_FALSE(Item(*filter, 3).Checked());
    EXPECT_EQ(Item(*filter, 3).List(), QList<qint32>({77}));
    EXPECT_TRUE(stream.AtEnd());
}

TEST_F(ReportFilterFixture, HideWordStoredAsOneByteIsReadAgainAsAFlag)
{
    TStreamBytes bytes;
    // The stream names no period at all, yet period 0 is expected to be in use afterwards, so a
    // loaded filter always has one to work with.
    bytes.Int32(-3).Int32(0).Int32(0).Int32(0);
    // Read as a whole word, the byte 1 and the first three bytes of the next number 9 give 0x0901,
    // or 2305, which is no hide value. At item 23 the byte 0 and three bytes of the end marker
    // give -256. Both show that only one byte belongs to the item and the rest to what follows.
    bytes.Int32(8).Byte(0).Byte(1).Int32(-1).Byte(1);           // one byte, then item 9
    bytes.Int32(9).Byte(1).Byte(1).Int32(-1).Int32(2);
    bytes.Int32(23).Byte(0).Byte(1).Int32(-1).Byte(0);          // one byte, then the end marker
    bytes.Int32(-1);

    auto filter = NewFilter();
    TReportStream stream(bytes.Bytes());
    ASSERT_TRUE(filter->LoadFromStream(stream));
    // As a flag the meaning turns round: 1 becomes the hide value 0, and 0 becomes 1. A full word,
    // as at item 9, is taken as it stands.
    EXPECT_EQ(Item(*filter, 8).HideNotClient(), 0);
    EXPECT_TRUE(Item(*filter, 9).OnlySelected());
    EXPECT_EQ(Item(*filter, 9).HideNotClient(), 2);
    EXPECT_EQ(Item(*filter, 23).HideNotClient(), 1);
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_TRUE(filter->GetReportPeriod(0).Used());
    EXPECT_FALSE(filter->Modified());
}

TEST_F(ReportFilterFixture, DamagedStreamsLeaveTheFilterAsItWas)
{
    auto sample = SampleFilter();
    const QByteArray good = Snapshot(*sample);

    TStreamBytes hugeCount;
    // Item 4 claims 2147483647 IDs and brings one. A reader that made room by the count alone
    // would ask for about 8 GB before it noticed the end of the stream.
    hugeCount.Int32(-3).Int32(0).Int32(0).Int32(0).Int32(4).Byte(0).Byte(1).Int32(0x7fffffff).Int32(1);
    TStreamBytes manyPeriods;
    // The eight periods are complete in length, so it is their number that is wrong: period 7 is
    // already unknown to the filter.
    manyPeriods.Int32(-3).Int32(8).Raw(QByteArray(8 * 47, '\0'));
    // The first two keep a good body behind an unknown form number. The last one leaves a single
    // byte of the four-byte end marker.
    const QByteArray damaged[] = {
        TStreamBytes().Int32(-4).Raw(good.mid(4)).Bytes(),
        TStreamBytes().Int32(7).Raw(good.mid(4)).Bytes(),
        good.left(2),
        hugeCount.Bytes(),
        manyPeriods.Bytes(),
        good.left(good.size() - 3),
    };
    for (const QByteArray &bytes : damaged) {
        auto filter = NewFilter();
        // The filter gets a state unlike both a new one and the sample. A load that fails halfway
        // and leaves some of its values behind, or resets the filter, then shows in the snapshot.
        filter->SetEndTicket(99);
        Item(*filter, 5).SetChoice(false, {1});
        const QByteArray before = Snapshot(*filter);
        TReportStream stream(bytes);
        EXPECT_FALSE(filter->LoadFromStream(stream)) << bytes.left(8).toHex().constData();
        EXPECT_TRUE(stream.Damaged());
        EXPECT_EQ(Snapshot(*filter), before);
    }

    // Every cut of a good stream either reads as a whole (it ended between items) or changes nothing.
    int whole = 0, refused = 0;
    // Starts at 1 because a stream of no bytes is a case of its own, checked at the end.
    for (int length = 1; length < good.size(); ++length) {
        auto filter = NewFilter();
        filter->SetEndTicket(99);
        const QByteArray before = Snapshot(*filter);
        TReportStream stream(good.left(length));
        if (filter->LoadFromStream(stream)) {
            ++whole;
            EXPECT_EQ(filter->StartTicket(), 20) << length;
        } else {
            ++refused;
            EXPECT_TRUE(stream.Damaged()) << length;
            EXPECT_EQ(Snapshot(*filter), before) << length;
        }
    }
    // A stream that just lacks its end marker is accepted, so a cut behind the last item counts as
    // whole too. That gives one cut for each item and one before the first.
    EXPECT_EQ(whole, FILTER_ITEM_COUNT + 1);   // after the ticket range and after each item
    EXPECT_GT(refused, 0);

    TReportStream empty;
    auto filter = NewFilter();
    // An empty stream gives false but no damage. A caller can so tell settings that were never
    // stored from settings that are broken.
    EXPECT_FALSE(filter->LoadFromStream(empty));
    EXPECT_FALSE(empty.Damaged());
}

// A stand-in for the group report: its settings stream is the filter's.
class TFilterReport : public TBaseReport {
public:
    explicit TFilterReport(TFilterItemFactory factory)
        : TBaseReport(nullptr, nullptr), Filter(std::make_unique<TReportFilter>(std::move(factory)))
    {
    }
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &stream) override
    {
        // The result is not passed on, but the stream keeps its damaged mark. Empty settings reset
        // the filter, since LoadFromStream alone would leave the old state in place.
        if (stream.Size() > 0)
            Filter->LoadFromStream(stream);
        else
            Filter->Reset();
    }
    void SaveToStream(TReportStream &stream) const override { Filter->SaveToStream(stream); }

    std::unique_ptr<TReportFilter> Filter;
};

TEST_F(ReportFilterFixture, DamagedFilterOfAReportGroupIsLoggedOnce)
{
    TFilterReport group([](int id) { return std::make_unique<TTestItem>(id); });
    group.ID = 17;
    group.Title = "Week";
    group.Filter->SetStartTicket(5);
    const QByteArray before = group.SaveSettings();

    TestSupport::LogCapture log;
    // One byte less cuts into the end marker, so everything before it is readable and still none
    // of it may be taken over.
    group.LoadSettings(before.left(before.size() - 1));
    ASSERT_EQ(log.Lines().size(), 1) << qPrintable(log.Text());
    EXPECT_TRUE(log.Text().contains("report 17 \"Week\"")) << qPrintable(log.Text());
    EXPECT_EQ(group.Filter->StartTicket(), 5);
    // The settings saved after the failed load must equal the ones before it, which covers all the
    // state that the start ticket alone does not show.
    EXPECT_EQ(group.SaveSettings(), before);
}

TEST_F(ReportFilterFixture, TicketsPassThePeriodTheTicketRangeAndEveryItemInOrder)
{
    auto filter = NewFilter();
    TTicket ticket;
    ticket.TicketHeader.nTicket = 15;
    // The new filter's period 0 is today, and 10:00 lies within the business day of 15 May, so
    // only the ticket range can decide the cases below.
    ticket.TicketHeader.dDateTime = DateTimeToDayNumber(QDateTime(QDate(2024, 5, 15), QTime(10, 0)));
    const TReportRecord record(&ticket);

    struct Case { int start, end; bool passes; };
    // Both ends belong to the range, as 15 to 15 shows, and 0 leaves an end open: 10 to 0 takes
    // ticket 15, 20 to 0 does not.
    const Case cases[] = {{0, 0, true}, {20, 0, false}, {15, 15, true}, {0, 14, false}, {10, 0, true}, {16, 30, false}};
    for (const auto &c : cases) {
        filter->SetStartTicket(c.start);
        filter->SetEndTicket(c.end);
        EXPECT_EQ(filter->FilterData(0, rdSales, record), c.passes) << c.start << "-" << c.end;
    }
    filter->SetStartTicket(0);
    filter->SetEndTicket(0);

    // Unused and unknown periods reject everything; so does a ticket that is no ticket.
    EXPECT_FALSE(filter->FilterData(1, rdSales, record));
    EXPECT_FALSE(filter->FilterData(1, rdStock, record));
    EXPECT_FALSE(filter->FilterData(7, rdSales, record));
    EXPECT_FALSE(filter->FilterData(-1, rdSales, record));
    // A pointer of another type makes a record that is no ticket. The filter has to notice this by
    // the type and must not read the number behind it as a ticket header.
    int other = 0;
    EXPECT_FALSE(filter->FilterData(0, rdSales, TReportRecord(&other)));
    // The ticket is of a Wednesday. Bit value 1 stands for Monday, and 0 restricts nothing, so the
    // later reset opens all days again.
    filter->GetReportPeriod(0).SetWeekDays(1);   // Mondays only
    EXPECT_FALSE(filter->FilterData(0, rdSales, record));
    filter->GetReportPeriod(0).SetWeekDays(0);

    // The calls above have already written to the journal.
    Journal.clear();
    Item(*filter, 3).Passes = false;
    EXPECT_FALSE(filter->FilterData(0, rdSales, record));
    // The items are asked by rising number and the first refusal ends the round, so item 4 and
    // those after it never see the record.
    EXPECT_EQ(Journal, QStringList({"0", "1", "2", "3"}));

    Journal.clear();
    // Item 3 still refuses, so this also shows that the end data state is taken back after a
    // refusal and not only after success.
    EXPECT_FALSE(filter->FilterEndData(0, rdStock, TReportRecord()));
    EXPECT_EQ(Journal.first(), "0e");
    EXPECT_FALSE(filter->EndData());
    Item(*filter, 3).Passes = true;
    // A stock record without an object passes: no moment is looked at for this kind, only that the
    // period is in use and the items agree.
    EXPECT_TRUE(filter->FilterData(0, rdStock, TReportRecord()));
}

// A moment of May 2024 (or another month) as a day number.
double At(int month, int day, int hour, int minute)
{
    return DateTimeToDayNumber(QDateTime(QDate(2024, month, day), QTime(hour, minute)));
}

// Each kind of record is dated against its own window of the period: tickets and entrance passes
// by the week days and the time window, check records and each day's open orders from the first
// day to the close of the last business day (here 06:00 the morning after it).
TEST_F(ReportFilterFixture, EachRecordKindPassesItsOwnWindowOfThePeriod)
{
    auto filter = NewFilter();
    TReportPeriod &period = filter->GetReportPeriod(0);
    period.SetPeriod(rpNone);
    period.SetFromDate(ReportDay(2024, 5, 6));    // Monday
    period.SetUntilDate(ReportDay(2024, 5, 7));   // Tuesday

    enum TKind { Ticket, Entrance, Check, Tables, Rooms, Clients };
    // The order matters. The value is the index into the table of times below, and everything from
    // Noon on switches the time window on.
    enum TWindow { None, MondaysOnly, Noon, AcrossMidnight, OneStretch };
    struct Case { const char *what; TWindow window; TKind kind; double moment; bool passes; };
    // The end of the check window belongs to it: 8 May 06:00 passes, 06:01 does not. The entrance
    // pass of Sunday 12 May lies outside the dates 6 and 7 May and is still expected to pass,
    // because without a time window only the week day is looked at for this kind.
    const Case cases[] = {
        {"check record at the first day's midnight", None, Check, At(5, 6, 0, 0), true},
        {"check record the evening before", None, Check, At(5, 5, 23, 59), false},
        {"check record at the close after the last day", None, Check, At(5, 8, 6, 0), true},
        {"check record after that close", None, Check, At(5, 8, 6, 1), false},
        {"check record of a year before", None, Check, DateTimeToDayNumber(QDateTime(QDate(2023, 1, 15), QTime(10, 0))), false},
        {"open tables of the first day", None, Tables, ReportDay(2024, 5, 6), true},
        {"open rooms of the last day", None, Rooms, ReportDay(2024, 5, 7), true},
        {"open tables of the day before", None, Tables, ReportDay(2024, 5, 5), false},
        {"open client accounts of the day after the close", None, Clients, ReportDay(2024, 5, 9), false},
        {"entrance pass of a Sunday, every week day", None, Entrance, At(5, 12, 10, 0), true},
        // Mondays only: a moment counts on its business day, so Tuesday 02:00 is Monday's.
        {"entrance pass on Monday", MondaysOnly, Entrance, At(5, 6, 10, 0), true},
        {"entrance pass on Tuesday", MondaysOnly, Entrance, At(5, 7, 10, 0), false},
        {"entrance pass of Monday's night", MondaysOnly, Entrance, At(5, 7, 2, 0), true},
        {"ticket on Tuesday", MondaysOnly, Ticket, At(5, 7, 10, 0), false},
        {"check record on Tuesday", MondaysOnly, Check, At(5, 7, 10, 0), true},
        {"open tables of Tuesday", MondaysOnly, Tables, ReportDay(2024, 5, 7), true},
        // 12:00 to 14:00 on every day.
        {"entrance pass at the window's start", Noon, Entrance, At(5, 6, 12, 0), true},
        {"entrance pass at the window's end", Noon, Entrance, At(5, 7, 14, 0), true},
        {"entrance pass a minute after it", Noon, Entrance, At(5, 7, 14, 1), false},
        {"entrance pass a minute before it", Noon, Entrance, At(5, 6, 11, 59), false},
        {"ticket a minute after it", Noon, Ticket, At(5, 6, 14, 1), false},
        {"check record outside it", Noon, Check, At(5, 6, 15, 0), true},
        // 22:00 to 02:00 on every day, the business day itself running past midnight.
        {"entrance pass before midnight", AcrossMidnight, Entrance, At(5, 6, 23, 30), true},
        {"entrance pass just before 02:00", AcrossMidnight, Entrance, At(5, 7, 1, 59), true},
        {"entrance pass after 02:00", AcrossMidnight, Entrance, At(5, 7, 2, 1), false},
        {"entrance pass in the evening", AcrossMidnight, Entrance, At(5, 6, 21, 59), false},
        {"entrance pass before the opening", AcrossMidnight, Entrance, At(5, 7, 6, 30), false},
        // One stretch from Monday 10:00 to 02:00 after Tuesday's business day.
        {"entrance pass before the stretch", OneStretch, Entrance, At(5, 6, 9, 59), false},
        {"entrance pass at its end", OneStretch, Entrance, At(5, 8, 2, 0), true},
        {"entrance pass after its end", OneStretch, Entrance, At(5, 8, 2, 1), false},
        {"check record after its end, before the close", OneStretch, Check, At(5, 8, 5, 0), true},
    };
    for (const Case &c : cases) {
        period.SetWeekDays(c.window == MondaysOnly ? 1 : 0);
        period.SetTimeRangeUse(c.window >= Noon);
        // With OnlyRange the times apply to each day by itself. Without it the first time belongs
        // to the first day and the second to the end of the last, which makes one unbroken
        // stretch.
        period.SetOnlyRange(c.window != OneStretch);
        // Minutes from midnight, one pair for each window; dividing by 1440 gives the fraction of
        // a day, so 12 * 60 becomes 0.5. An end smaller than its start, as in 22:00 to 02:00, runs
        // over midnight.
        const std::pair<int, int> times[] = {{0, 0}, {0, 0}, {12 * 60, 14 * 60}, {22 * 60, 2 * 60}, {10 * 60, 2 * 60}};
        period.SetFromTime(times[c.window].first / 1440.0);
        period.SetUntilTime(times[c.window].second / 1440.0);

        // All four records get the same moment, but only the one of the wanted kind is handed
        // over.
        TTicket ticket;
        ticket.TicketHeader.dDateTime = c.moment;
        TEntranceAction action;
        action.ActionDate = c.moment;
        TCheckRecord check;
        check.DateTime = c.moment;
        TPumpOrderList orders;
        orders.Date = c.moment;
        bool passes = false;
        switch (c.kind) {
        case Ticket: passes = filter->FilterData(0, rdSales, TReportRecord(&ticket)); break;
        case Entrance: passes = filter->FilterData(0, rdEntrance, TReportRecord(&action)); break;
        case Check: passes = filter->FilterData(0, rdCheck, TReportRecord(&check)); break;
        case Tables: passes = filter->FilterData(0, rdTables, TReportRecord(&orders)); break;
        case Rooms: passes = filter->FilterData(0, rdRooms, TReportRecord(&orders)); break;
        case Clients: passes = filter->FilterData(0, rdClients, TReportRecord(&orders)); break;
        }
        EXPECT_EQ(passes, c.passes) << c.what;
    }

    // A business day that closes the same evening ends the check records there.
    period.SetWeekDays(0);
    period.SetTimeRangeUse(false);
    // The filter sees the fixture's data module, so new hours count at once without setting the
    // period again. With a close at 22:00, later than the opening, the last day ends on 7 May
    // itself and not the morning after.
    Data.OpenTime = QTime(6, 0);
    Data.CloseTime = QTime(22, 0);
    TCheckRecord late;
    late.DateTime = At(5, 7, 22, 0);
    EXPECT_TRUE(filter->FilterData(0, rdCheck, TReportRecord(&late)));
    late.DateTime = At(5, 7, 22, 30);
    EXPECT_FALSE(filter->FilterData(0, rdCheck, TReportRecord(&late)));
    Data.OpenTime = QTime(7, 0);
    Data.CloseTime = QTime(6, 0);

    // A record that is not of its kind's type passes nothing.
    TTicket ticket;
    // The moment lies well inside the period, so only the wrong type can be the reason for a
    // refusal.
    ticket.TicketHeader.dDateTime = At(5, 6, 10, 0);
    for (int kind : {rdCheck, rdEntrance, rdTables, rdRooms, rdClients})
        EXPECT_FALSE(filter->FilterData(0, kind, TReportRecord(&ticket))) << kind;
}

// A shift that overlaps the period passes clipped to it, with its working time worked out again;
// one outside it, or one an item refuses, passes nothing and stays as the till wrote it.
TEST_F(ReportFilterFixture, WorkTimesAreClippedToThePeriod)
{
    auto filter = NewFilter();
    TReportPeriod &period = filter->GetReportPeriod(0);
    period.SetPeriod(rpNone);
    period.SetFromDate(ReportDay(2024, 5, 6));
    period.SetUntilDate(ReportDay(2024, 5, 7));
    // The week day and the times would shut out nearly all shifts below. They are set to show that
    // they have no say for working times.
    period.SetWeekDays(2);   // Tuesdays only: no part of a shift's window
    period.SetTimeRangeUse(true);
    period.SetFromTime(ReportTime(12, 0));
    period.SetUntilTime(ReportTime(13, 0));

    struct Case {
        const char *what;
        double start, end;
        bool passes;
        double clippedStart, clippedEnd;
    };
    // The window runs from 6 May 00:00 to 8 May 06:00. The first shift shrinks from four hours to
    // two, the one past the close from ten to eight. The last two only touch the window and have
    // no time in common with it, so they are refused and expected back unchanged.
    const Case cases[] = {
        {"a night shift begun before the period", At(5, 5, 22, 0), At(5, 6, 2, 0), true, At(5, 6, 0, 0), At(5, 6, 2, 0)},
        {"a shift inside the period", At(5, 6, 9, 0), At(5, 6, 17, 0), true, At(5, 6, 9, 0), At(5, 6, 17, 0)},
        {"the last night, past the close", At(5, 7, 22, 0), At(5, 8, 8, 0), true, At(5, 7, 22, 0), At(5, 8, 6, 0)},
        {"a shift starting at the close", At(5, 8, 6, 0), At(5, 8, 9, 0), false, At(5, 8, 6, 0), At(5, 8, 9, 0)},
        {"a shift ending at the first midnight", At(5, 5, 18, 0), At(5, 6, 0, 0), false, At(5, 5, 18, 0), At(5, 6, 0, 0)},
    };
    for (const Case &c : cases) {
        TCheckRecord shift;
        shift.WorkTimeRecord = true;
        shift.StartShift = c.start;
        shift.EndShift = c.end;
        shift.WorkingTime = c.end - c.start;
        // The filter changes the shift itself through the record, so each case needs a fresh one.
        EXPECT_EQ(filter->FilterData(0, rdCheck, TReportRecord(&shift)), c.passes) << c.what;
        // Clipping and subtracting day fractions may leave rounding errors; 1e-9 of a day is less
        // than a tenth of a millisecond.
        EXPECT_NEAR(shift.StartShift, c.clippedStart, 1e-9) << c.what;
        EXPECT_NEAR(shift.EndShift, c.clippedEnd, 1e-9) << c.what;
        EXPECT_NEAR(shift.WorkingTime, c.clippedEnd - c.clippedStart, 1e-9) << c.what;
    }

    TCheckRecord refused;
    refused.WorkTimeRecord = true;
    refused.StartShift = At(5, 5, 22, 0);
    refused.EndShift = At(5, 6, 2, 0);
    Item(*filter, 1).Passes = false;
    EXPECT_FALSE(filter->FilterData(0, rdCheck, TReportRecord(&refused)));
    // This shift would be clipped to midnight if it passed. The exact comparison shows that the
    // refusal of an item leaves the start unclipped, not merely clipped and roughly put back.
    EXPECT_EQ(refused.StartShift, At(5, 5, 22, 0));
}

TEST_F(ReportFilterFixture, OrderListsGoToEveryItemWithoutAStationRestriction)
{
    // Checked lists of other items (users, payment methods ...) say nothing about open orders.
    auto filter = NewFilter();
    QTreeWidget first, sixth;
    Item(*filter, 1).SetChoice(true, {2});
    filter->LoadView(1, first, nullptr);
    Item(*filter, 5).SetChoice(false, {1});
    filter->LoadView(5, sixth, nullptr);

    int orders = 0;
    TReportRecord list(&orders);
    // Sales are not a kind of open orders, so no item may be called. The number behind the record
    // is never read, as the test items only note the call.
    filter->FilterOrderData(rdSales, list);
    EXPECT_EQ(Item(*filter, 7).OrderCalls, 0);

    filter->FilterOrderData(rdTables, list);
    for (int id = 0; id < FILTER_ITEM_COUNT; ++id) {
        EXPECT_EQ(Item(*filter, id).OrderCalls, 1) << id;
        EXPECT_EQ(Item(*filter, id).HandedList, nullptr) << id;
    }
}

TEST_F(ReportFilterFixture, TreesStoreTheSmallerSide)
{
    auto filter = NewFilter();
    struct Case { QList<qint32> checked; bool storedChecked; int count; QList<qint32> list; };
    // The shorter of the two sides is stored, with the flag telling which one it is. Seven checked
    // values of ten are kept as the three unchecked 8, 9, 10. When all values are alike no list is
    // needed, the count is -1 and the flag alone says which.
    const Case cases[] = {
        {{1, 2, 3}, true, 3, {1, 2, 3}},
        {{1, 2, 3, 4, 5, 6, 7}, false, 3, {8, 9, 10}},
        {{1, 2, 3, 4, 5}, false, 5, {6, 7, 8, 9, 10}},   // a tie keeps the unchecked side
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true, -1, {}},
        {{}, false, -1, {}},
    };
    for (const auto &c : cases) {
        QTreeWidget tree;
        filter->LoadView(4, tree, nullptr);
        // The group nodes are unchecked in every case, as their numbers are in no list. Saving
        // must go by the values alone, or ten checked values under two unchecked groups would not
        // be stored as all checked.
        for (QTreeWidgetItem *node : FilterTree::AllNodes(tree))
            node->setCheckState(0, c.checked.contains(FilterTree::NodeData(*node)) ? Qt::Checked : Qt::Unchecked);
        filter->SaveView(4, tree, nullptr);
        const TFilterItem &item = Item(*filter, 4);
        EXPECT_EQ(item.Checked(), c.storedChecked) << c.checked.size();
        EXPECT_EQ(item.Count(), c.count) << c.checked.size();
        EXPECT_EQ(Ids(item.List()), Ids(c.list)) << c.checked.size();
        // Gives the checked values whichever side is stored, so a reader of this list need not
        // care about the flag.
        EXPECT_EQ(Ids(item.CheckedItemsList()), Ids(c.checked)) << c.checked.size();
        EXPECT_EQ(item.GetActive(), c.count > 0);
        // Only "all checked" lets a caller pass over the item. "None checked" has the count -1 as
        // well, so the count alone is not enough to decide it.
        EXPECT_EQ(item.Ignore(), c.count < 0 && c.storedChecked);

        // Shown again, the tree holds the same choice, the groups showing their values.
        QTreeWidget again;
        filter->LoadView(4, again, nullptr);
        EXPECT_EQ(Ids(item.CheckedItemsList()), Ids(c.checked));
        for (QTreeWidgetItem *node : FilterTree::AllNodes(again)) {
            if (FilterTree::NodeTag(*node) == FilterTree::ntValue) {
                EXPECT_EQ(FilterTree::IsChecked(*node), c.checked.contains(FilterTree::NodeData(*node)));
            }
        }
    }
}

TEST_F(ReportFilterFixture, LoadingATreeDropsEmptyGroupsAndGreysMixedOnes)
{
    auto filter = NewFilter();
    Item(*filter, 6).SetChoice(true, {1, 2, 3, 4, 5});
    QTreeWidget tree;
    filter->LoadView(6, tree, nullptr);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(FilterTree::TreeTag(tree), 1);
    QTreeWidgetItem *first = tree.topLevelItem(0);
    QTreeWidgetItem *second = tree.topLevelItem(1);
    // Values 1 to 4 fill the first group. Of the second only 5 is checked, so it turns grey, and
    // grey does not count as checked.
    EXPECT_EQ(first->checkState(0), Qt::Checked);
    EXPECT_EQ(second->checkState(0), Qt::PartiallyChecked);
    EXPECT_FALSE(FilterTree::IsChecked(*second));
    EXPECT_EQ(Item(*filter, 6).CheckedItemsList(), QList<qint32>({1, 2, 3, 4, 5}));

    // A grey group counts as mixed for the group above it.
    QTreeWidget holder;
    QTreeWidgetItem *top = FilterTree::AddNode(holder, nullptr, "Top", 1, FilterTree::ntGroup);
    FilterTree::AddNode(holder, top, "Grey", 2, FilterTree::ntGroup)->setCheckState(0, Qt::PartiallyChecked);
    // Called directly on a tree made by hand, because the tree of the test item has no group with
    // values below another group.
    Item(*filter, 6).UpdateEnables(holder);
    EXPECT_EQ(top->checkState(0), Qt::PartiallyChecked);

    // Everything unchecked: every node unchecked, nothing in the checked list.
    Item(*filter, 6).SetChoice(false, {});
    QTreeWidget none;
    filter->LoadView(6, none, nullptr);
    for (QTreeWidgetItem *node : FilterTree::AllNodes(none))
        EXPECT_EQ(node->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(Item(*filter, 6).CheckedItemsList().isEmpty());
}

TEST_F(ReportFilterFixture, OptionBoxesShowAndStoreTheItemSwitches)
{
    auto filter = NewFilter();
    QTreeWidget tree;
    TFilterOptionBox plain("Selected accounts only");
    // The normal text colour is taken from the application and not written down, since it depends
    // on the desktop's theme.
    const QColor windowText = QApplication::palette(&plain).color(QPalette::WindowText);
    Item(*filter, 3).SetOnlySelected(true);
    filter->LoadView(3, tree, &plain);
    EXPECT_TRUE(plain.isChecked());
    EXPECT_EQ(plain.palette().color(QPalette::WindowText), QColor(Qt::red));
    plain.setChecked(false);
    filter->SaveView(3, tree, &plain);
    EXPECT_FALSE(Item(*filter, 3).OnlySelected());
    // The tree is shown a second time to refresh the box: red marks a switch that restricts the
    // report, and after saving the cleared box it must be gone.
    filter->LoadView(3, tree, &plain);
    EXPECT_EQ(plain.palette().color(QPalette::WindowText), windowText);

    TFilterOptionBox threeState("Include not client tickets");
    // The three numbers belong to checked, grey and unchecked in this order. Grey stands for 1,
    // the initial value, and is therefore shown without the red mark.
    threeState.SetStateValues(0, 1, 2);
    QTreeWidget clients;
    filter->LoadView(8, clients, &threeState);
    EXPECT_EQ(threeState.checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(threeState.palette().color(QPalette::WindowText), windowText);
    filter->SaveView(8, clients, &threeState);
    EXPECT_EQ(Item(*filter, 8).HideNotClient(), 1);
    EXPECT_FALSE(Item(*filter, 8).OnlySelected());

    struct Case { Qt::CheckState state; int hide; };
    for (const Case c : {Case{Qt::Checked, 0}, Case{Qt::Unchecked, 2}}) {
        threeState.setCheckState(c.state);
        filter->SaveView(8, clients, &threeState);
        EXPECT_EQ(Item(*filter, 8).HideNotClient(), c.hide);
        // Both outer states count as a restriction, so the only-selected switch goes on with them,
        // even for the unchecked box.
        EXPECT_TRUE(Item(*filter, 8).OnlySelected());
        filter->LoadView(8, clients, &threeState);
        EXPECT_EQ(threeState.checkState(), c.state);
        EXPECT_EQ(threeState.palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    // An unknown item changes nothing.
    filter->LoadView(40, tree, &plain);
    filter->SaveView(40, tree, &plain);
}

TEST_F(ReportFilterFixture, ModifiedAndResetChanges)
{
    auto filter = NewFilter();
    EXPECT_FALSE(filter->Modified());
    EXPECT_FALSE(filter->GetActive());

    filter->SetEndTicket(40);
    EXPECT_TRUE(filter->Modified());
    EXPECT_TRUE(filter->GetActive());
    // Goes back to the state of the last save or load, or of the new filter when there was none.
    filter->ResetChanges();
    EXPECT_EQ(filter->EndTicket(), 0);
    EXPECT_FALSE(filter->Modified());

    filter->GetReportPeriod(2).SetUsed(true);
    EXPECT_TRUE(filter->Modified());
    filter->ResetChanges();
    EXPECT_FALSE(filter->GetReportPeriod(2).Used());

    QTreeWidget tree;
    filter->LoadView(1, tree, nullptr);
    // A new item shows all values checked. Clearing value 1 leaves nine against one, so the item
    // stores the single unchecked value and becomes active.
    tree.topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    filter->SaveView(1, tree, nullptr);
    EXPECT_TRUE(filter->Modified());
    EXPECT_TRUE(filter->GetActive());
    filter->ResetChanges();
    EXPECT_EQ(Item(*filter, 1).Count(), -1);
    EXPECT_FALSE(filter->Modified());

    Item(*filter, 8).SetHideNotClient(2);
    EXPECT_TRUE(filter->Modified());
    filter->ResetChanges();
    EXPECT_EQ(Item(*filter, 8).HideNotClient(), 1);

    Item(*filter, 8).SetHideNotClient(0);
    filter->SetStartTicket(3);
    TReportStream stream;
    // Saving sets a new base: the hide value 0 and the start ticket 3 are no longer changes.
    filter->SaveToStream(stream);
    EXPECT_FALSE(filter->Modified());

    filter->Reset();
    EXPECT_EQ(filter->StartTicket(), 0);
    EXPECT_EQ(filter->GetRefCount(), 1);
    // Reset clears the ticket range but leaves the hide value at 0, so it does not bring back the
    // state of a new filter in full.
    EXPECT_EQ(Item(*filter, 8).HideNotClient(), 0);
}

} // namespace ReportFilterTests
