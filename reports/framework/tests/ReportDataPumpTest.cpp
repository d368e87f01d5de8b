#include "reports/framework/ReportDataPump.h"

#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "testing/LogCapture.h"
#include "tickets/JournalModule.h"
#include "tickets/tests/BinJournalWriter.h"
#include "tickets/tests/JournalTableWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

namespace ReportDataPumpTests {

using TestSupport::ReportDay;

// The fixture's journals, with the clock at noon on Friday 10 May 2024: Monday 6 May from its
// binary journal (tickets 1 to 3; the table beside it holds the same), Tuesday 7 May without a
// journal, Wednesday 8 May from its table only (tickets 99 to 101).
const QDate BinaryDay(2024, 5, 6);
const QDate MissingDay(2024, 5, 7);
const QDate TableDay(2024, 5, 8);
const QDateTime JournalNow(QDate(2024, 5, 10), QTime(12, 0));

// A check record of the fake check module.
struct TFakeCheck {
    int Day = 0;
    int Number = 0;
};

// Every step the pump asks of the report tree and of the modules, in order.
using TSteps = QStringList;

QString DayText(double day)
{
    return DayNumberToDate(qint64(day)).toString(QStringLiteral("dd.MM"));
}

// A check module (data kind 1) with `PerDay` records a day; it notes its own steps.
class TFakeCheckModule : public TReportDataModule {
public:
    TFakeCheckModule(TSteps &steps, int perDay) : TReportDataModule(rdCheck), FSteps(steps), PerDay(perDay) {}

    TReportRecord GetData() override { return TReportRecord(&FRecord); }
    void StartData(int refID, double, double) override { FSteps << QStringLiteral("start-data 1 ref %1").arg(refID); }
    bool OpenDay(double day, bool lastDay) override
    {
        FSteps << QStringLiteral("open 1 %1%2").arg(DayText(day), lastDay ? QStringLiteral(" last") : QString());
        if (FailOn == day)
            throw std::runtime_error("CHECK.DBF is damaged");
        FRecord = {int(day), 0};
        return true;
    }
    bool GetNextData() override { return ++FRecord.Number <= PerDay; }
    void CloseDay() override { FSteps << QStringLiteral("close 1"); }
    void StopData(int, bool canceled) override { FSteps << QStringLiteral("stop-data 1%1").arg(canceled ? " canceled" : ""); }

    double FailOn = -1;

private:
    TSteps &FSteps;
    int PerDay;
    TFakeCheck FRecord;
};

// The root report of a run: writes every step into `Steps`; Cancel, a nested run or a fault can be
// set off on a given record.
class TStepReport : public TBaseReport {
public:
    explicit TStepReport(TSteps &steps, TBaseReport *owner = nullptr) : TBaseReport(owner, nullptr), FSteps(steps) {}

    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}

    bool DoPreProcessData(int refID, int dataType, TReportDataModule *module) override
    {
        EXPECT_EQ(module->DataType(), dataType);
        FSteps << QStringLiteral("pre %1").arg(dataType);
        return true;
    }
    bool DoProcessData(int refID, int dataType, const TReportRecord &data) override
    {
        if (const TTicket *ticket = data.As<TTicket>())
            FSteps << (EndData() ? QStringLiteral("end-ticket %1").arg(ticket->TicketHeader.nTicket)
                                 : QStringLiteral("ticket %1").arg(ticket->TicketHeader.nTicket));
        else if (const TFakeCheck *check = data.As<TFakeCheck>())
            FSteps << QStringLiteral("check %1").arg(check->Number);
        ++Records;
        if (OnRecord)
            OnRecord(Records);
        return true;
    }
    void DoDataEnd() override { FSteps << QStringLiteral("data-end"); }
    bool GetReportData() override { return RunPeriod ? RunPeriod() : false; }

    int Records = 0;
    std::function<void(int record)> OnRecord;
    std::function<bool()> RunPeriod;

private:
    TSteps &FSteps;
};

class ReportDataPumpTest : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Data.DataPath = Dir.filePath(QStringLiteral("DATA")) + u'/';
        Data.ResultsPath = Data.DataPath;
        Data.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
        QDir().mkpath(Data.DataPath);
        WriteBinaryDay(BinaryDay, {1, 2, 3}, 4);
        WriteTableDay(TableDay, {99, 100, 101});
    }

    // A ticket of one product at 1.50 of station 1.
    static std::unique_ptr<TTicket> Ticket(const QDate &day, int number)
    {
        auto ticket = OneProductSale(1, number, 1, ReportDay(day.year(), day.month(), day.day()) + (9 + number % 10) / 24.0,
                                     500 + number, Money::FromRaw(15000));
        ticket->Products().front()->cGroup = QStringLiteral("TILL");   // the group the till wrote; a binary journal holds none
        return ticket;
    }
    QString DayFolder(const QDate &day)
    {
        const QString folder = Data.GetArchiveFolder(day);
        QDir().mkpath(folder);
        return folder;
    }
    void WriteTableDay(const QDate &day, const QList<int> &numbers)
    {
        std::vector<std::unique_ptr<TTicket>> tickets;
        for (const int number : numbers)
            tickets.push_back(Ticket(day, number));
        WriteJournalTable(DayFolder(day) + QStringLiteral("SALEDATA.DBF"), tickets);
    }
    // The table and, written after it, the binary journal of that version.
    void WriteBinaryDay(const QDate &day, std::initializer_list<int> numbers, int version)
    {
        WriteTableDay(day, numbers);
        TBinJournalWriter writer(version);
        for (const int number : numbers)
            writer.AddTicket(*Ticket(day, number));
        const QString path = DayFolder(day) + QStringLiteral("SALEDATA.BIN");
        writer.WriteFile(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QFileInfo(DayFolder(day) + QStringLiteral("SALEDATA.DBF")).lastModified().addSecs(5),
                         QFileDevice::FileModificationTime);
    }

    // The pump's modules: the sales module on the fixture's clock, and the fake check module.
    TReportDataModuleFactory Factory(int checksPerDay = 2)
    {
        return [this, checksPerDay](int kind) -> std::unique_ptr<TReportDataModule> {
            ++ModulesMade;
            if (kind == rdCheck) {
                auto check = std::make_unique<TFakeCheckModule>(Steps, checksPerDay);
                Check = check.get();
                return check;
            }
            auto module = CreateStandardReportDataModule(kind);
            if (auto *sales = dynamic_cast<TSalesDataModule *>(module.get()))
                sales->Journal().Clock = [] { return JournalNow; };
            return module;
        };
    }
    static TReportDataTypeSet Kinds(std::initializer_list<int> kinds)
    {
        TReportDataTypeSet set;
        for (const int kind : kinds)
            set.set(std::size_t(kind));
        return set;
    }
    static double Day(const QDate &day) { return double(DateToDayNumber(day)); }

    QTemporaryDir Dir;
    TSteps Steps;
    int ModulesMade = 0;
    TFakeCheckModule *Check = nullptr;
};

TEST_F(ReportDataPumpTest, DaysInOrderWithEachModulesDayAfterItsPreProcessStep)
{
    TStepReport report(Steps);
    TReportDataPump pump(nullptr, Factory());
    ASSERT_TRUE(pump.Execute(3, Kinds({rdCheck, rdSales, 9}), nullptr, &report, Day(BinaryDay), Day(TableDay)));
    const TSteps expected = {
        "start-data 1 ref 3",
        // Monday from the binary journal: the sales module reads before the check module.
        "pre 0", "ticket 1", "ticket 2", "ticket 3", "pre 1", "open 1 06.05", "check 1", "check 2", "close 1",
        // Tuesday has no journal, but the report still hears of the day.
        "pre 0", "pre 1", "open 1 07.05", "check 1", "check 2", "close 1",
        "pre 0", "ticket 99", "ticket 100", "ticket 101", "pre 1", "open 1 08.05 last", "check 1", "check 2", "close 1",
        // The closing pass: one empty ticket, then the modules' end and the report's.
        "end-ticket 0", "stop-data 1", "data-end"};
    EXPECT_EQ(Steps, expected);
    EXPECT_EQ(ModulesMade, 2);                 // the kinds 0 and 1; kind 9 is no pump's
    ASSERT_EQ(pump.ReportModuleList().size(), 2u);
    EXPECT_EQ(pump.ReportModuleList()[0]->DataType(), rdSales);
    EXPECT_EQ(pump.ProgressBar()->maximum(), 2);
    EXPECT_FALSE(pump.Incomplete());
    EXPECT_FALSE(report.DataIncomplete());

    // Each period makes its modules anew.
    Steps.clear();
    ASSERT_TRUE(pump.Execute(4, Kinds({rdSales}), nullptr, &report, Day(TableDay), Day(TableDay)));
    EXPECT_EQ(ModulesMade, 3);
    EXPECT_EQ(Steps, (TSteps{"pre 0", "ticket 99", "ticket 100", "ticket 101", "end-ticket 0", "data-end"}));
}

TEST_F(ReportDataPumpTest, RangesAreSwappedAndOneDayIsTheLastDay)
{
    struct Case {
        QDate from, to;
        int maximum;
        TSteps opened;
    };
    const Case cases[] = {
        {TableDay, BinaryDay, 2, {"open 1 06.05", "open 1 07.05", "open 1 08.05 last"}},
        {MissingDay, MissingDay, 0, {"open 1 07.05 last"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        Steps.clear();
        TStepReport report(Steps);
        TReportDataPump pump(nullptr, Factory(0));
        // Times of day are cut: the pump walks whole days.
        ASSERT_TRUE(pump.Execute(0, Kinds({rdCheck}), nullptr, &report, Day(c.from) + 0.75, Day(c.to) + 0.25));
        EXPECT_EQ(Steps.filter(QStringLiteral("open")), c.opened);
        EXPECT_EQ(pump.ProgressBar()->maximum(), c.maximum);
    }
}

TEST_F(ReportDataPumpTest, TheFiltersTicketRangeReachesTheJournal)
{
    struct Case {
        int start, end;
        TSteps tickets;
    };
    const Case cases[] = {
        {100, 0, {"ticket 100"}},
        {99, 100, {"ticket 99", "ticket 100"}},
        {0, 0, {"ticket 99", "ticket 100", "ticket 101"}},
    };
    for (const Case &c : cases) {
        Steps.clear();
        TReportFilter filter;
        filter.SetStartTicket(c.start);
        filter.SetEndTicket(c.end);
        TStepReport report(Steps);
        TReportDataPump pump(nullptr, Factory());
        ASSERT_TRUE(pump.Execute(0, Kinds({rdSales}), &filter, &report, Day(TableDay), Day(TableDay)));
        EXPECT_EQ(Steps.filter(QRegularExpression(QStringLiteral("^ticket"))), c.tickets) << c.start << "-" << c.end;
    }
}

TEST_F(ReportDataPumpTest, CancelDuringTheFirstDay)
{
    TStepReport report(Steps);
    TReportDataPump pump(nullptr, Factory(3));
    report.OnRecord = [&](int record) {
        if (record == 2)
            pump.CancelBtn()->click();
    };
    EXPECT_FALSE(pump.Execute(0, Kinds({rdSales, rdCheck}), nullptr, &report, Day(BinaryDay), Day(TableDay)));
    // The check module of that day still opens and hands over one record; no day follows, and
    // neither the closing records nor the ends of the modules and the report.
    EXPECT_EQ(Steps, (TSteps{"start-data 1 ref 0", "pre 0", "ticket 1", "ticket 2", "pre 1", "open 1 06.05", "check 1",
                             "close 1"}));
    EXPECT_FALSE(pump.isVisible());
    EXPECT_FALSE(TReportDataPump::Gathering());

    // The next period runs again; Escape and the close box only stop the run, like Cancel.
    Steps.clear();
    report.OnRecord = [&](int record) {
        if (record == 1)
            pump.close();
    };
    report.Records = 0;
    EXPECT_FALSE(pump.Execute(1, Kinds({rdSales}), nullptr, &report, Day(TableDay), Day(TableDay)));
    EXPECT_EQ(Steps, (TSteps{"pre 0", "ticket 99"}));
}

TEST_F(ReportDataPumpTest, AClickOnCancelIsHeardWhenEventsRun)
{
    // The click waits in the event queue as a user's does; with no pause between event runs it is
    // heard right after the record during which it came.
    TStepReport report(Steps);
    TReportDataPump pump(nullptr, Factory(3));
    pump.SetEventInterval(0);
    report.OnRecord = [&](int record) {
        if (record == 2)
            QMetaObject::invokeMethod(pump.CancelBtn(), &QPushButton::click, Qt::QueuedConnection);
    };
    EXPECT_FALSE(pump.Execute(0, Kinds({rdSales, rdCheck}), nullptr, &report, Day(BinaryDay), Day(TableDay)));
    EXPECT_EQ(Steps, (TSteps{"start-data 1 ref 0", "pre 0", "ticket 1", "ticket 2", "pre 1", "open 1 06.05", "check 1",
                             "close 1"}));
}

TEST_F(ReportDataPumpTest, OneRunAtATimeAndFaultsOfTheReportPassOn)
{
    TStepReport report(Steps);
    TReportDataPump pump(nullptr, Factory());
    bool nested = true;
    report.OnRecord = [&](int record) {
        if (record == 1) {
            EXPECT_TRUE(TReportDataPump::Gathering());
            TSteps otherSteps;
            TStepReport other(otherSteps);
            TReportDataPump second(nullptr, Factory());
            nested = second.Execute(0, Kinds({rdSales}), nullptr, &other, Day(TableDay), Day(TableDay));
            EXPECT_TRUE(otherSteps.isEmpty());
        }
        if (record == 2)
            throw std::runtime_error("the cube is full");
    };
    EXPECT_THROW(pump.Execute(0, Kinds({rdSales}), nullptr, &report, Day(TableDay), Day(TableDay)), std::runtime_error);
    EXPECT_FALSE(nested);
    EXPECT_FALSE(TReportDataPump::Gathering());
    EXPECT_FALSE(pump.isVisible());
    EXPECT_FALSE(pump.Execute(0, Kinds({rdSales}), nullptr, nullptr, Day(TableDay), Day(TableDay)));
}

// The bytes and time stamp of every file under `folder`, to see that nothing was written.
QStringList FilePrints(const QString &folder)
{
    QStringList prints;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.isDir()) {
            prints << FilePrints(info.filePath());
            continue;
        }
        QFile file(info.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        prints << info.filePath() + u' ' + info.lastModified().toString(Qt::ISODateWithMs) + u' '
                + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    }
    return prints;
}

TEST_F(ReportDataPumpTest, ADamagedJournalEndsItsDayAndMarksTheRunIncomplete)
{
    // A binary journal of a version without checksum, cut inside its third ticket.
    const auto cutBinary = [this] {
        WriteBinaryDay(BinaryDay, {1, 2, 3}, 3);
        const QString path = DayFolder(BinaryDay) + QStringLiteral("SALEDATA.BIN");
        const QDateTime stamp = QFileInfo(path).lastModified();
        ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() - 4));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(stamp, QFileDevice::FileModificationTime);
    };
    // A journal table of 400 tickets (more than one read block) that loses its second half, in the
    // middle of a record, once its first ticket was handed over.
    QList<int> many;
    for (int number = 99; number < 499; ++number)
        many << number;
    const QString tablePath = DayFolder(TableDay) + QStringLiteral("SALEDATA.DBF");
    const auto cutTable = [&] { ASSERT_TRUE(QFile::resize(tablePath, QFileInfo(tablePath).size() / 2 + 7)); };

    struct Case {
        const char *what;
        std::function<void()> before;      // damage before the run
        std::function<void()> onTable;     // damage once the table day's first ticket arrived
        QString file;
    };
    const Case cases[] = {
        {"cut binary journal", cutBinary, {}, Data.GetArchiveFolder(BinaryDay) + QStringLiteral("SALEDATA.BIN")},
        {"table cut inside a record", [&] { WriteTableDay(TableDay, many); }, cutTable, tablePath},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBinaryDay(BinaryDay, {1, 2, 3}, 4);
        WriteTableDay(TableDay, {99, 100, 101});
        c.before();
        QStringList files = FilePrints(Data.DataPath);
        Steps.clear();
        TestSupport::LogCapture log;
        TStepReport root(Steps);
        TSteps subSteps;
        TStepReport sub(subSteps, &root);
        TReportDataPump pump(nullptr, Factory());
        root.RunPeriod = [&] {
            return pump.Execute(0, Kinds({rdSales}), nullptr, &root, Day(BinaryDay), Day(TableDay));
        };
        root.OnRecord = [&](int) {
            if (c.onTable && Steps.last() == QStringLiteral("ticket 99")) {
                c.onTable();
                files = FilePrints(Data.DataPath);
            }
        };
        // The run completes and makes the data valid, but says what it misses.
        EXPECT_TRUE(root.CreateReport(nullptr));
        EXPECT_EQ(subSteps, Steps);
        const TSteps tickets = Steps.filter(QRegularExpression(QStringLiteral("^ticket")));
        ASSERT_GE(tickets.size(), 3);
        ASSERT_EQ(pump.ReadErrors().size(), 1) << pump.ReadErrors().join(u'\n').toStdString();
        const QString &error = pump.ReadErrors()[0];
        // The line names the day and the last ticket handed over before the failure.
        const bool binary = !c.onTable;
        const TSteps before = binary ? tickets.mid(0, 2) : tickets.mid(3);
        EXPECT_EQ(before.first(), binary ? "ticket 1" : "ticket 99");
        const QString logLine =
            QStringLiteral("The report data of %1 are incomplete: the journal fails after %2 of station 1. "
                           "Can not read the journal %3 of ")
                .arg(binary ? QStringLiteral("06/05/2024") : QStringLiteral("08/05/2024"), before.last(), c.file);
        EXPECT_TRUE(error.startsWith(logLine)) << error.toStdString();
        EXPECT_TRUE(log.Text().contains(logLine)) << log.Text().toStdString();
        // Every other day's tickets arrive; the damaged day keeps what came before the failure.
        if (binary) {
            EXPECT_EQ(tickets.join(u' '), "ticket 1 ticket 2 ticket 99 ticket 100 ticket 101");
        } else {
            EXPECT_EQ(tickets.mid(0, 3).join(u' '), "ticket 1 ticket 2 ticket 3");
            EXPECT_LT(before.size(), many.size());
            for (qsizetype i = 0; i < before.size(); ++i)
                EXPECT_EQ(before[i], QStringLiteral("ticket %1").arg(many[i]));
        }
        EXPECT_TRUE(sub.DataIncomplete());
        EXPECT_EQ(root.DataReadErrors(), pump.ReadErrors());
        EXPECT_EQ(FilePrints(Data.DataPath), files);     // the journals are never written
        root.SetDataValid(false);
        EXPECT_FALSE(sub.DataIncomplete());
    }
}

TEST_F(ReportDataPumpTest, AModuleThatFailsLosesThatDayOnly)
{
    TStepReport report(Steps);
    TReportDataPump pump(nullptr, Factory(1));
    report.OnRecord = [&](int record) {
        if (record == 1)
            Check->FailOn = Day(MissingDay);
    };
    ASSERT_TRUE(pump.Execute(0, Kinds({rdCheck}), nullptr, &report, Day(BinaryDay), Day(TableDay)));
    EXPECT_EQ(Steps.filter(QStringLiteral("check")), (TSteps{"check 1", "check 1"}));
    EXPECT_EQ(Steps.filter(QStringLiteral("close")).size(), 3);
    ASSERT_EQ(pump.ReadErrors().size(), 1);
    EXPECT_EQ(pump.ReadErrors()[0], "The report data of 07/05/2024 are incomplete: the records of data kind 1 could "
                                    "not be read. Reason: CHECK.DBF is damaged");
    EXPECT_TRUE(report.DataIncomplete());
}

// A report that writes each product line it is handed as "station/ticket plu group supplier".
class TLinesReport : public TBaseReport {
public:
    TLinesReport(bool usesProperties, QStringList &lines, TBaseReport *owner = nullptr)
        : TBaseReport(owner, nullptr), FUsesProperties(usesProperties), FLines(lines)
    {
    }
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    bool UsesProductProperties() const override { return FUsesProperties; }
    bool DoProcessData(int, int, const TReportRecord &data) override
    {
        if (const TTicket *ticket = data.As<TTicket>(); ticket && !EndData())
            for (const auto &line : ticket->Products())
                FLines << QStringLiteral("%1/%2 %3 %4 %5")
                              .arg(ticket->TicketHeader.nPOS)
                              .arg(ticket->TicketHeader.nTicket)
                              .arg(line->nPlu.Raw() / Money::Scale)
                              .arg(line->cGroup)
                              .arg(line->SupplierID);
        return true;
    }

private:
    bool FUsesProperties;
    QStringList &FLines;
};

// As a report-only start has it, the product list is made but read only when asked for: a run
// whose reports read none of the lines' product properties neither loads it nor its supplier rows
// and hands on the lines as the journal holds them; once one report of the tree reads them, every
// line of the binary journal and of the table takes group and supplier from the list.
TEST_F(ReportDataPumpTest, TheProductListIsReadOnlyForARunWhoseReportsUseItsProperties)
{
    MakeProductTable(Data.DataPath, {{501, "Cola", {"1.5", "1.5", "1.5", "1.5", "1.5", "1.5", "1.5", "1.5"}, "BAR"},
                                     {599, "Soup", {"1.5", "1.5", "1.5", "1.5", "1.5", "1.5", "1.5", "1.5"}, "KITCHEN"}});
    MakeTable(Data.DataPath, "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 30}}, {{7, "Brouwerij Vos"}});
    QVariantList supply(9);
    supply[IS_PLU] = 501, supply[IS_VENDOR] = 7, supply[IS_PREFFERED] = true;
    MakeTable(Data.DataPath, "rtItemSupply.DBF",
              PositionalFields(9, {{IS_PREFFERED, {"PREFFERED", ftBoolean}}, {IS_ARTICUL, {"ARTICUL", ftString, 20}}}),
              {supply});
    FreeProductBaseLists();
    CreateProductsList(Data.DataPath, TProductStation(), true);
    int loads = 0;
    WhenProductsLoading([this, &loads] {
        ++loads;
        ItemSupplyLoader()->SetFolder(Data.DataPath);
        ItemSupplyLoader()->StockPath = Data.DataPath;
        ItemSupplyLoader()->StartLoad(LoadingProductsList());
    });
    const auto freeLists = qScopeGuard([] {
        FreeSideTableLoaders();
        DestroyProductsList();
        FreeProductBaseLists();
    });
    const auto run = [this](TBaseReport &root) {
        TReportDataPump pump(nullptr, Factory());
        pump.SetEventInterval(0);
        EXPECT_TRUE(pump.Execute(0, Kinds({rdSales}), nullptr, &root, Day(BinaryDay), Day(TableDay)));
        EXPECT_TRUE(pump.ReadErrors().isEmpty()) << pump.ReadErrors().join('\n').toStdString();
    };

    QStringList asHeld;
    TLinesReport journalOnly(false, asHeld);
    run(journalOnly);
    EXPECT_EQ(asHeld, (QStringList{"1/1 501  0", "1/2 502  0", "1/3 503  0", "1/99 599 TILL 0", "1/100 600 TILL 0",
                                   "1/101 601 TILL 0"}));
    EXPECT_EQ(loads, 0);
    ASSERT_NE(LoadingProductsList(), nullptr);
    EXPECT_FALSE(LoadingProductsList()->Loaded());
    EXPECT_EQ(ItemSupplyLoader()->Loaded(), false);

    QStringList seen, completed;
    TLinesReport root(false, seen);
    TLinesReport byGroup(true, completed, &root);
    run(root);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(completed, (QStringList{"1/1 501 BAR 7", "1/2 502  0", "1/3 503  0", "1/99 599 KITCHEN 0",
                                      "1/100 600 TILL 0", "1/101 601 TILL 0"}));
    EXPECT_EQ(seen, completed);
}

} // namespace ReportDataPumpTests
