/*
 * Runs the detailed ticket report against a small installation on disk: two closed days in archive
 * folders, today's live tables, a users table and an invoice table where needed. The fixture
 * writes the journals, builds the report group and records each message box; the tests then open
 * the report, act through its form or its methods, and read the journal files back. They cover
 * listing, filtering, preview, search and export, as well as deleting, correcting and marking
 * tickets, with the refusals and locks around those. Tickets in the list can be packed, and
 * several tests check that they open again exactly as the journal holds them. Two tests at the end
 * need no installation: packing of ticket lines, and local times around the change to summer time.
 */
#include "clients/Correction.h"
#include "clients/NewTicket.h"
#include "clients/tests/TicketsFixture.h"
#include "core/tests/FakeUserDirectory.h"
#include "core/DataHelpers.h"
#include "foundation/DBQUtils.h"
#include "foundation/DayNumber.h"
#include "platform/db/Session.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/report/ReportGridView.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "reports/catalogue/CatalogueExport.h"
#include "reports/catalogue/DetailData.h"
#include "reports/catalogue/DetailUI.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/FilterItem.h"
#include "reports/framework/ReportDataModule.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportPeriod.h"
#include "testing/ModalAnswer.h"
#include "tickets/ClientTables.h"
#include "tickets/JournalTicket.h"
#include "tickets/tests/JournalTableWriter.h"
#include "tickets/tests/TicketTestLines.h"

#include <QBuffer>
#include <QDateTimeEdit>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>
#include <cmath>
#include <gtest/gtest.h>
#include <time.h>

namespace DetailReportTests {

// Parses from text for the same reason as elsewhere in these tests: the amount is exact and never
// a rounded floating-point number.
Money DetailAmount(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// Keeps only the tickets of one station when it is set.
class TOneStation : public TFilterItem {
public:
    // Keeps a reference to the station number, not a copy. A test can therefore change the number
    // later and the filter already built into the group follows it.
    TOneStation(int id, const int &station) : TFilterItem(id), FStation(station) {}
    bool FilterData(const TReportPeriod &, int, const TReportRecord &data) override
    {
        const TTicket *ticket = data.As<TTicket>();
        // Just the filter with number 0 does any filtering. A filter with another number, station
        // 0, or a record that is not a ticket lets the data through.
        return FilterID() != 0 || FStation == 0 || !ticket || ticket->TicketHeader.nPOS == FStation;
    }

private:
    const int &FStation;
};

// One journal ticket in brief: a single product paid in full. With the default sale type 0 it is
// an ordinary sale; the client sale in the fixture uses type 2 with client number 77.
struct TSale {
    int Station, Number, Plu;
    const char *Amount;
    int SaleType = 0, TypeNr = 0;
};

QString ProductName(int plu)
{
    switch (plu) {
    case 10: return QStringLiteral("Coffee");
    case 20: return QStringLiteral("Tea");
    case 30: return QStringLiteral("Croissant");
    default: return QStringLiteral("Water");
    }
}

// Three days of two tills: two closed days in their archive folders and today's live tables.
// Closed day 1: till 1 tickets 1001 (coffee) and 1002 (tea), till 2 ticket 1001 (coffee).
// Closed day 2: till 1 ticket 1003 (croissant, a client sale), till 2 ticket 1002 (water).
// Today: till 1 ticket 1004 (tea).
class DetailReport : public ClientsTesting::TicketsInstallation {
protected:
    void SetUp() override
    {
        TicketsInstallation::SetUp();
        // Noon of today, so the live tables hold the running business day at any hour of the run.
        SetReportClock([today = Today] { return QDateTime(today, QTime(12, 0)); });
        Module->ResultsPath = Root + "/RESULTS/";
        Module->InvoicePath = Root + "/INVOICE/";
        ASSERT_TRUE(QDir().mkpath(Module->InvoicePath));
        Module->SetBatchUser(0);
        // The table holds user 4 alone. Tickets of till 1 carry that number and tickets of other
        // tills carry 9, so the list shows both a known name and "UNKNOWN".
        DbTest::CreateTable(Data, "USERS.DBF", Users(), 3, {});
        {
            auto users = DbTest::OpenTable(Data, "USERS.DBF");
            users->Append();
            users->FieldByName("N_NR").SetAsInteger(4);
            users->FieldByName("C_NAME").SetAsString("Anna");
            users->FieldByName("C_SYSNAME").SetAsString("anna.b");
            users->Post();
        }
        WriteDay(Day1, {{1, 1001, 10, "2.50"}, {1, 1002, 20, "3.00"}, {2, 1001, 10, "2.50"}});
        WriteDay(Day2, {{1, 1003, 30, "4.00", 2, 77}, {2, 1002, 40, "1.50"}});
        WriteLive(1, {{1, 1004, 20, "3.00"}});

        // The selections are made first, as the group is built on them, and the report is built on
        // both. TearDown releases the three in the opposite order.
        Views = std::make_unique<TSelections>(&Panel);
        Group = std::make_unique<TReportGroup>(Views.get(), [this](int id) { return std::make_unique<TOneStation>(id, Station); });
        // Each run of the report asks for a new pump, so the factory sets the event interval to 0
        // for all runs.
        Group->CreatePump = [](QWidget *) {
            auto pump = std::make_unique<TReportDataPump>(nullptr);
            pump->SetEventInterval(0);
            return pump;
        };
        SetPeriod(Day1, Today);
        Report = std::make_unique<TDetailData>(Group.get(), Views.get());
        // Every box is recorded and answered at once: confirmations with Yes, all others with OK.
        // Without this hook a test would stop at a modal box. It captures the fixture, so TearDown
        // has to remove it.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            Boxes << text;
            return kind == MessageBoxes::bkConfirm ? MessageBoxes::YesButton : MessageBoxes::OkButton;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        SetReportClock({});
        Report.reset();
        Group.reset();
        Views.reset();
        TicketsInstallation::TearDown();
    }
    static TFieldDefs Users()
    {
        TFieldDefs defs;
        defs.Add("N_NR", ftInteger);
        defs.Add("C_NAME", ftString, 20);
        defs.Add("C_SYSNAME", ftString, 20);
        return defs;
    }
    // Makes the ticket model from which the journal rows are built. The payment equals the single
    // product line, so the total in the list is the amount of the sale.
    static std::unique_ptr<TTicket> Ticket(const TSale &sale, double moment)
    {
        auto t = std::make_unique<TTicket>();
        t->TicketHeader.nPOS = sale.Station;
        t->TicketHeader.nTicket = sale.Number;
        t->TicketHeader.nUser = sale.Station == 1 ? 4 : 9;
        t->TicketHeader.nPriceLevel = 1;
        t->TicketHeader.nBusUnit = 1;
        t->TicketHeader.nSaleType = sale.SaleType;
        t->TicketHeader.nTypeNr = Money::FromInt(sale.TypeNr);
        t->TicketHeader.dDateTime = moment;
        TProduct &p = t->AddProduct(std::make_unique<TProduct>());
        // Product and client numbers are held in Money fields here, so plain integers are
        // converted with FromInt.
        p.nPlu = Money::FromInt(sale.Plu);
        p.nNr = 1;
        p.nUnitPrice = p.nPrice = p.nTotalPr = DetailAmount(sale.Amount);
        p.nVatPercent = DetailAmount("6");
        p.nVat = 1;
        TPayment &pay = t->AddPayment(std::make_unique<TPayment>());
        pay.nTypeNr = 1;
        pay.nTotalPr = pay.nAmount = DetailAmount(sale.Amount);
        pay.nRate = DetailAmount("1");
        return t;
    }
    // Creates a journal table and saves the tickets to it in the given order. The first is stamped
    // 12:00 and each following one a minute later, so 1001 on closed day 1 is at 12:00 and 1002 at
    // 12:01.
    static void Write(const QString &path, const std::vector<TSale> &sales, const QDate &day)
    {
        TTable table;
        CreateJournalTable(table, path);
        int minute = 0;
        for (const TSale &sale : sales) {
            // As the tills write them: the subtotal before the payments.
            TCustomTicketContext context;
            BuildJournalTicketModel(*Ticket(sale, double(DateToDayNumber(day)) + (12 * 60 + minute++) / 1440.0), context,
                                    ProductName);
            auto subtotal = context.CreateItem(N_CODE_SUBTOTAL);
            subtotal->n_Qty = 1;
            subtotal->n_TotalPrice = DetailAmount(sale.Amount);
            // Position 2 lies behind the first line and the single product and before the payment.
            // A ticket with more products would need another position.
            context.Insert(2, std::move(subtotal));
            context.Save(table);
        }
    }
    // The archive folder comes with its closing separator, so the file name is simply added to it.
    void WriteDay(const QDate &day, const std::vector<TSale> &sales)
    {
        const QString folder = Module->GetArchiveFolder(day);
        ASSERT_TRUE(QDir().mkpath(folder));
        Write(folder + "SALEDATA.DBF", sales, day);
    }
    void WriteLive(int station, const std::vector<TSale> &sales)
    {
        Write(Module->DataPath + QStringLiteral("SALE_%1.DBF").arg(station), sales, Today);
    }
    // No predefined period is chosen, so the two given dates hold. Both days are included: the
    // same date twice selects that whole day.
    void SetPeriod(const QDate &from, const QDate &until)
    {
        TReportPeriod &period = Group->Filter()->GetReportPeriod(0);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(double(DateToDayNumber(from)));
        period.SetUntilDate(double(DateToDayNumber(until)));
    }
    TDetailUI &Form() const { return *Report->Form(); }
    // The list's ticket of a till and number that holds no annulation.
    TTicketObject *Find(int station, int number) const
    {
        // An annulled copy has the till and number of its original, so number and till alone would
        // not be enough after a delete. Leaving out tickets with an annulation line keeps this
        // returning the original.
        TDetailTicketList &list = Report->TicketList();
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i)->FPOS == station && list.Items(i)->FTicket == number && !list.Items(i)->FindItem(N_CODE_ANNULATION))
                return list.Items(i);
        return nullptr;
    }
    void Focus(const TTicketObject *ticket) { Form().FocusTicket(Report->TicketList().IndexOf(ticket)); }
    // The next correction dialog is paid and confirmed as it stands.
    static void ConfirmNextCorrection()
    {
        // Has to be called before the click that opens the dialog, because that click does not
        // return until the dialog has closed.
        TestSupport::AnswerNextModal([](QWidget *dialog) {
            auto *correction = dynamic_cast<TCorrection *>(dialog);
            ASSERT_NE(correction, nullptr);
            correction->AddPaymentButton()->click();
            correction->CreateTicketButton()->click();
        });
    }
    QString Day1Table() const { return Module->GetArchiveFolder(Day1) + "SALEDATA.DBF"; }
    // Every ticket of a journal table in its physical order.
    static std::vector<std::unique_ptr<TCustomTicketContext>> ReadTable(const QString &path)
    {
        TTable table;
        table.SetTableName(path);
        table.SetReadOnly(true);
        table.Open();
        std::vector<std::unique_ptr<TCustomTicketContext>> tickets;
        // There is no Next in this loop: Load reads the rows of one ticket and leaves the table on
        // the first row of the following one.
        for (table.First(); !table.Eof();) {
            tickets.push_back(std::make_unique<TCustomTicketContext>());
            tickets.back()->Load(table);
        }
        return tickets;
    }

    // Read once per test, so all dates of a test come from the same day. It has to stand before
    // Day1 and Day2, which are computed from it in order of declaration. Yesterday has no archive
    // folder.
    const QDate Today = QDate::currentDate();
    const QDate Day1 = Today.addDays(-3), Day2 = Today.addDays(-2);
    QWidget Panel;
    std::unique_ptr<TSelections> Views;
    std::unique_ptr<TReportGroup> Group;
    std::unique_ptr<TDetailData> Report;
    // The station that the filter lets through, 0 for all. The filters refer to this member, so a
    // change takes effect at the next gathering.
    int Station = 0;
    QStringList Boxes;
};

} // namespace DetailReportTests

using namespace DetailReportTests;

TEST_F(DetailReport, ListsEveryTicketOfThePeriodWithItsColumnsAndFiltersByStationAndPeriod)
{
    Report->Open();
    ASSERT_TRUE(Report->GetDataValid());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    TDetailTicketList &list = Report->TicketList();
    // Three tickets of day 1, two of day 2 and one of today. Yesterday's missing archive brings no
    // message.
    ASSERT_EQ(list.Count(), 6);
    ASSERT_EQ(Form().RowCount(), 6);

    const TTicketObject *coffee = Find(1, 1001);
    ASSERT_NE(coffee, nullptr);
    EXPECT_TRUE(coffee->DayFolder().startsWith(Module->GetArchiveFolder(Day1)));
    EXPECT_EQ(list.Value(*coffee, 6).toString(), "Anna");
    EXPECT_EQ(list.Value(*coffee, 16).toString(), "anna.b");
    EXPECT_EQ(list.Value(*Find(2, 1001), 6).toString(), "UNKNOWN");
    // The number given to Value is the column's tag, not its position. Tag 11 is the total, which
    // comes as the raw integer of the amount and is compared as such.
    EXPECT_EQ(list.Value(*coffee, 11).toLongLong(), DetailAmount("2.50").Raw());
    EXPECT_EQ(list.Value(*coffee, 10).toInt(), 1);
    EXPECT_EQ(list.Value(*coffee, 3).toDateTime(), QDateTime(Day1, QTime(12, 0)));
    const TTicketObject *client = Find(1, 1003);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(list.Value(*client, 7).toString(), "CLIENT");
    EXPECT_EQ(list.Value(*client, 8).toInt(), 77);
    EXPECT_EQ(list.Value(*client, 9).toString(), "UNKNOWN");   // no client database here
    EXPECT_EQ(list.Value(*coffee, 7).toString(), "");
    const TTicketObject *live = Find(1, 1004);
    ASSERT_NE(live, nullptr);
    // Tickets of the running day have no day folder. Tickets from an archive carry theirs, which
    // tells the two kinds apart.
    EXPECT_TRUE(live->DayFolder().isEmpty());

    // The preview gets the grid's rows.
    TReportFrame frame;
    ASSERT_TRUE(Group->CreateReport(&frame));
    ASSERT_EQ(frame.ViewCount(), 1);
    EXPECT_EQ(frame.View(0)->RecordCount(), 6);

    Station = 1;
    // The group still holds the data of the first run. It is declared invalid so that Open gathers
    // again with the new station; four of the six tickets are of till 1.
    Group->SetDataValid(false);
    Report->Open();
    EXPECT_EQ(Report->TicketList().Count(), 4);
    Station = 0;
    SetPeriod(Day2, Day2);
    Group->SetDataValid(false);
    Report->Open();
    ASSERT_EQ(Report->TicketList().Count(), 2);
    EXPECT_NE(Find(1, 1003), nullptr);
    EXPECT_NE(Find(2, 1002), nullptr);
}

// The preview reads the listed values: the form's rows in its order and filter, its shown columns,
// amounts as numbers; a later run of the report leaves a preview already made as it was.
TEST_F(DetailReport, ThePreviewShowsTheFormsRowsAndKeepsThemOverANewRun)
{
    Report->Open();
    TDetailRows &rows = Report->DataSource();
    QHeaderView *header = Form().Grid()->header();
    // Sorting by the total in descending order puts the 4.00 croissant first, and one column is
    // hidden. Neither is the default, so a preview that ignored the form would differ.
    header->setSortIndicator(rows.ColumnOfTag(11), Qt::DescendingOrder);
    header->hideSection(rows.ColumnOfTag(2));
    struct TShown { int Pos, Number; double Total; QString User; };
    // Takes copies of the values shown, not pointers to tickets. The copies can still be compared
    // after a new run has replaced the ticket list.
    const auto shownByForm = [&] {
        std::vector<TShown> shown;
        for (int row = 0; row < Form().RowCount(); ++row) {
            const TTicketObject *ticket = Form().RowTicket(row);
            shown.push_back({ticket->FPOS, ticket->FTicket, ticket->SubTotal.ToDouble(),
                             Report->TicketList().Value(*ticket, 6).toString()});
        }
        return shown;
    };
    const auto shownByPreview = [](const TReportGridView &view) {
        std::vector<TShown> shown;
        for (int record = 0; record < view.RecordCount(); ++record)
            shown.push_back({view.Value(record, view.ColumnByTag(1)).toInt(), view.Value(record, view.ColumnByTag(4)).toInt(),
                             view.Value(record, view.ColumnByTag(11)).toDouble(), view.Value(record, view.ColumnByTag(6)).toString()});
        return shown;
    };
    // Compares row by row in order, so a preview with the right tickets in the wrong order does
    // not pass.
    const auto same = [](const std::vector<TShown> &a, const std::vector<TShown> &b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const TShown &x, const TShown &y) {
                   return x.Pos == y.Pos && x.Number == y.Number && x.Total == y.Total && x.User == y.User;
               });
    };

    TReportFrame sorted;
    ASSERT_TRUE(Group->CreateReport(&sorted));
    ASSERT_EQ(sorted.ViewCount(), 1);
    const TReportGridView &all = *sorted.View(0);
    const std::vector<TShown> first = shownByForm();
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first.front().Total, 4.0);
    EXPECT_TRUE(same(shownByPreview(all), first));
    EXPECT_EQ(all.ColumnByTag(2), -1);   // hidden on the form
    EXPECT_EQ(all.ValueText(all.ColumnByTag(11), all.Value(0, all.ColumnByTag(11))), "4.00");
    EXPECT_EQ(all.Value(0, all.ColumnByTag(14)), QString());

    Form().FindAll(20, {});
    TReportFrame filtered;
    ASSERT_TRUE(Group->CreateReport(&filtered));
    // Product 20 is on tickets 1002 and 1004. The preview is made while the form's search filter
    // is on and holds just these two.
    ASSERT_EQ(filtered.View(0)->RecordCount(), 2);
    EXPECT_TRUE(same(shownByPreview(*filtered.View(0)), shownByForm()));
    Form().FindAll(0, {});

    // Replaces the six listed tickets by the two of till 2. The first preview must still give the
    // six rows copied earlier, so it cannot be reading the live list.
    Station = 2;
    Group->SetDataValid(false);
    Report->Open();
    ASSERT_EQ(Report->TicketList().Count(), 2);
    EXPECT_TRUE(same(shownByPreview(all), first));
}

TEST_F(DetailReport, ARunningDayTicketIsNeitherChangedDeletedNorMarked)
{
    // With the invoice table in place, the refusal to mark has to come from the ticket and not
    // from a missing table.
    CreateInvTicketTable(Module->InvoicePath);
    Report->Open();
    TTicketObject *live = Find(1, 1004);
    ASSERT_NE(live, nullptr);
    Focus(live);
    ASSERT_EQ(Form().FocusedTicket(), live);
    EXPECT_FALSE(Form().ChangeButton()->isEnabled());
    EXPECT_FALSE(Form().DeleteButton()->isEnabled());
    EXPECT_FALSE(Form().MarkButton()->isEnabled());
    EXPECT_TRUE(Form().PrintButton()->isEnabled());
    QString reason;
    // CanChange gives 1 for a ticket that may be changed and 0 for one that may not. The methods
    // are called directly as well, since a disabled button alone would not hold back another
    // caller.
    EXPECT_EQ(Report->CanChange(*live, reason), 0);
    EXPECT_EQ(Report->DeleteTicket(*live), -1);
    EXPECT_FALSE(Report->MarkForInvoice(*live));
    EXPECT_EQ(ReadTable(Module->DataPath + "SALE_1.DBF").size(), 1u);

    // The same buttons come back for a ticket of a closed day, so they follow the focused row.
    Focus(Find(1, 1001));
    EXPECT_TRUE(Form().ChangeButton()->isEnabled());
    EXPECT_TRUE(Form().DeleteButton()->isEnabled());
    EXPECT_TRUE(Form().MarkButton()->isEnabled());
}

TEST_F(DetailReport, DeleteAppendsTheAnnulledCopyOneSecondLaterAndOnlyOnce)
{
    Report->Open();
    TTicketObject *coffee = Find(1, 1001);
    ASSERT_NE(coffee, nullptr);
    const int before = Report->TicketList().Count();
    Focus(coffee);
    Form().DeleteClick();
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join('\n').toStdString();   // the confirmation only
    // The copy is added to the end of the list, so the old count is its index. The list is not
    // gathered again.
    ASSERT_EQ(Report->TicketList().Count(), before + 1);

    auto tickets = ReadTable(Day1Table());
    ASSERT_EQ(tickets.size(), 4u);
    const TCustomTicketContext &copy = *tickets.back();
    EXPECT_EQ(copy.FPOS, 1);
    EXPECT_EQ(copy.FTicket, 1001);
    // Moments are day numbers with the time as a fraction, so the difference is multiplied by the
    // 86400 seconds of a day and rounded before it is compared.
    EXPECT_EQ(std::llround((copy.FDateTime - coffee->FDateTime) * 86400), 1);
    ASSERT_GT(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetItems(2)->n_Code, N_CODE_ANNULATION);
    EXPECT_EQ(copy.GetItems(2)->n_ExtType, arAnnulation);
    // The copy keeps till and number and turns the amount round, so original and copy together
    // come to zero.
    EXPECT_EQ(copy.SubTotal, -DetailAmount("2.50"));
    const TTicketObject *listed = Report->TicketList().Items(before);
    EXPECT_TRUE(listed->DayFolder().isEmpty());
    EXPECT_EQ(Form().FocusedTicket(), listed);

    // The list still shows the original without the annulation: the journal refuses it.
    Boxes.clear();
    Focus(coffee);
    Form().DeleteClick();
    // The single box is the refusal itself. The ticket is checked before the user is asked, as a
    // confirmation would have been recorded as well.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], "Can not delete ticket\nTicket has been deleted");
    EXPECT_EQ(ReadTable(Day1Table()).size(), 4u);
    EXPECT_EQ(Report->TicketList().Count(), before + 1);

    // Till 2's ticket of the same number in the same folder is not blocked by till 1's copy.
    QString reason;
    // The check for an annulled copy has to look at the till as well as the number, because both
    // tills numbered a ticket 1001 on this day.
    EXPECT_EQ(Report->CanChange(*Find(2, 1001), reason), 1) << reason.toStdString();
}

// A ticket whose coffee holds two equal sugars, kept apart when rung up: its annulled copy, by
// Delete and by a correction, holds every line as the journal does, none joined.
TEST_F(DetailReport, AnAnnulledCopyHoldsEveryLineAsTheJournalHoldsIt)
{
    for (int number : {1005, 1006}) {
        // As Write makes a ticket, with two equal sugars below its coffee.
        TCustomTicketContext ticket;
        // The last digit of the number becomes the minute, so the tickets are at 13:05 and 13:06,
        // after those the fixture wrote.
        BuildJournalTicketModel(*Ticket({1, number, 10, "2.50"}, double(DateToDayNumber(Day1)) + (13 * 60 + number % 10) / 1440.0),
                                ticket, ProductName);
        TCustomTicketItem *coffee = nullptr;
        for (int i = 0; i < ticket.GetCount() && !coffee; ++i)
            if (ticket.GetItems(i)->c_Name == "Coffee")
                coffee = ticket.GetItems(i);
        ASSERT_NE(coffee, nullptr);
        // Marks the coffee as the start of a block, so that the two sugars below it belong to it
        // when the journal rows are read back.
        coffee->n_ExtCode |= ITEM_EXT_CODE_START_BLOCK;
        coffee->Add(TicketTestLines::Tree(ticket, "Sugar#3"), true);
        coffee->Add(TicketTestLines::Tree(ticket, "Sugar#3}"), true);
        auto subtotal = ticket.CreateItem(N_CODE_SUBTOTAL);
        subtotal->n_Qty = 1;
        subtotal->n_TotalPrice = DetailAmount("2.50");
        // The sugars are sub-lines of the coffee and do not count as lines of the ticket, so
        // position 2 is still the place before the payment.
        ticket.Insert(2, std::move(subtotal));
        TTable table;
        table.SetTableName(Day1Table());
        table.Open();
        ticket.Save(table);
    }
    const auto coffeeOf = [](const TCustomTicketContext &ticket) {
        for (int i = 0; i < ticket.GetCount(); ++i)
            if (ticket.GetItems(i)->c_Name == "Coffee")
                return TicketTestLines::Shape(*ticket.GetItems(i), true).toStdString();
        return std::string("no coffee");
    };
    // Makes sure that the journal really holds two separate sugars. If they were joined already on
    // saving, the checks on the copies would prove nothing.
    ASSERT_EQ(coffeeOf(*ReadTable(Day1Table()).back()), "Coffee:1[Sugar:1 Sugar:1]");
    Report->Open();

    TTicketObject *deleted = Find(1, 1005);
    ASSERT_NE(deleted, nullptr);
    ASSERT_GE(Report->DeleteTicket(*deleted), 0);
    EXPECT_EQ(coffeeOf(*ReadTable(Day1Table()).back()), "Coffee:-1[Sugar:-1 Sugar:-1]");

    TTicketObject *corrected = Find(1, 1006);
    ASSERT_NE(corrected, nullptr);
    Focus(corrected);
    ConfirmNextCorrection();
    Form().ChangeClick();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    const auto tickets = ReadTable(Day1Table());
    // A correction adds two tickets to the table, the annulled copy and the new one, so the copy
    // is not the last. It is found by its number together with its annulation line.
    const auto annulled = std::find_if(tickets.begin(), tickets.end(), [](const auto &ticket) {
        bool annulation = false;
        for (int i = 0; i < ticket->GetCount(); ++i)
            annulation = annulation || ticket->GetItems(i)->n_Code == N_CODE_ANNULATION;
        return ticket->FTicket == 1006 && annulation;
    });
    ASSERT_NE(annulled, tickets.end());
    EXPECT_EQ(coffeeOf(**annulled), "Coffee:-1[Sugar:-1 Sugar:-1]");
}

TEST_F(DetailReport, ChangesAreRefusedOnAReadOnlyOrDamagedDayTable)
{
    Report->Open();
    const TTicketObject *coffee = Find(1, 1001);
    ASSERT_NE(coffee, nullptr);
    const QString file = Day1Table();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QString reason;
    EXPECT_EQ(Report->CanChange(*coffee, reason), 0);
    EXPECT_EQ(reason, "File is read only : " + file);
    // Gives back the right to write, since the next part has to damage the file itself.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);

    // A delete whose table can not be written leaves journal and list as they were.
    const QByteArray bytes = DbTest::ReadFile(file);
    const int count = Report->TicketList().Count();
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 40 bytes are the 32-byte start of a DBF header and a piece of the first field
        // description, so the table can no longer be opened.
        damaged.write(bytes.left(40));
    }
    EXPECT_EQ(Report->CanChange(*coffee, reason), 0);
    EXPECT_EQ(reason, "Can not open table  " + file);
    QString error;
    // With a place for the error text, the delete reports there and shows no box; the one box
    // counted below is that of the correction.
    EXPECT_EQ(Report->DeleteTicket(*coffee, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    // The correction stops before its dialog.
    EXPECT_EQ(Report->ChangeTicket(*coffee), -1);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not open table " + file + ". Reason: ")) << Boxes[0].toStdString();
    EXPECT_EQ(Report->TicketList().Count(), count);
    // The damaged file must be left just as it is: a refused command neither repairs nor extends
    // it.
    EXPECT_EQ(DbTest::ReadFile(file), bytes.left(40));
}

TEST_F(DetailReport, ADamagedDayIsNamedAndTheOtherDaysStayListed)
{
    const QString file = Module->GetArchiveFolder(Day2) + "SALEDATA.DBF";
    const QByteArray bytes = DbTest::ReadFile(file);
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(bytes.left(40));
    }
    Report->Open();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("SALEDATA.DBF")) << Boxes[0].toStdString();
    // Gathering goes on after the damaged day, so one bad file costs its own two tickets and no
    // others.
    EXPECT_EQ(Report->TicketList().Count(), 4);   // day 1 and today
    EXPECT_EQ(DbTest::ReadFile(file), bytes.left(40));
}

TEST_F(DetailReport, ATicketReadOnlyInPartIsListedButNeverWrittenBack)
{
    // A price of till 1's ticket 1002 that is not a number: the row does not read.
    const QString file = Day1Table();
    int recNo = 0;
    {
        TTable table;
        table.SetTableName(file);
        table.SetReadOnly(true);
        table.Open();
        int rows = 0;
        for (table.First(); !table.Eof() && !recNo; table.Next())
            if (table.Fields(JournalColumn::N_POS).AsInteger() == 1 && table.Fields(JournalColumn::N_TICKET).AsInteger() == 1002 && ++rows == 2)
                recNo = int(table.RecNo());
    }
    ASSERT_GT(recNo, 0);
    QByteArray bytes = DbTest::ReadFile(file);
    ASSERT_EQ(bytes[32 + 11], 'C');    // 32-byte field descriptors
    // DBF headers store these sizes with the low byte first. The casts to uchar keep bytes above
    // 127 from turning negative before they are joined.
    const int headerSize = uchar(bytes[8]) | uchar(bytes[9]) << 8;
    const int recordSize = uchar(bytes[10]) | uchar(bytes[11]) << 8;
    // Each record begins with one byte for the deletion mark, so the fields start at 1. The widths
    // of the columns before the price, byte 16 of each description, are added to that.
    int offset = 1;
    for (int column = 0; column < JournalColumn::N_PRICE; ++column)
        offset += uchar(bytes[32 + 32 * column + 16]);
    const int length = uchar(bytes[32 + 32 * JournalColumn::N_PRICE + 16]);
    // Record numbers count from 1, so the first record begins right behind the header. The
    // replacement has the exact width of the field, which leaves the positions of all other data
    // unchanged.
    bytes.replace(headerSize + (recNo - 1) * recordSize + offset, length, QByteArray(length, 'x'));
    DbTest::WriteFile(file, bytes);

    CreateInvTicketTable(Module->InvoicePath);
    Report->Open();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains("not a number")) << Boxes[0].toStdString();
    TTicketObject *partial = Find(1, 1002);
    ASSERT_NE(partial, nullptr);
    // The ticket is listed with what could be read, and this mark is what bars it from commands.
    // An annulled copy or an invoice mark made from it would lack what was not read.
    EXPECT_TRUE(partial->ReadIncomplete);
    Focus(partial);
    EXPECT_FALSE(Form().ChangeButton()->isEnabled());
    EXPECT_FALSE(Form().DeleteButton()->isEnabled());
    EXPECT_FALSE(Form().MarkButton()->isEnabled());
    QString reason;
    EXPECT_EQ(Report->CanChange(*partial, reason), 0);
    EXPECT_EQ(reason, "The ticket could not be read whole");
    EXPECT_EQ(Report->DeleteTicket(*partial), -1);
    EXPECT_FALSE(Report->MarkForInvoice(*partial));
    // Compares the whole file, so that not even a changed header passes unnoticed.
    EXPECT_EQ(DbTest::ReadFile(file), bytes);

    // The whole tickets of the same day stay open to changes.
    EXPECT_EQ(Report->CanChange(*Find(1, 1001), reason), 1) << reason.toStdString();
}

TEST_F(DetailReport, MarkForInvoiceWritesTheTicketWithItsStreamOnce)
{
    Report->Open();
    TTicketObject *client = Find(1, 1003);
    ASSERT_NE(client, nullptr);

    // No table yet.
    EXPECT_FALSE(Report->MarkForInvoice(*client));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], "Can not open database table");
    // A failed mark must not colour the row, so the flag is set only when the record has been
    // written.
    EXPECT_FALSE(client->Selected);

    CreateInvTicketTable(Module->InvoicePath);
    Boxes.clear();
    Focus(client);
    Form().MarkClick();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(client->Selected);
    const QModelIndex row = Form().Grid()->currentIndex();
    EXPECT_TRUE(row.data(Qt::BackgroundRole).isValid());

    // Marked again from a new run of the report.
    client->Selected = false;
    EXPECT_FALSE(Report->MarkForInvoice(*client));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], "Ticket is already marked");

    // Reads the table with a separate Python library, so a mistake made alike in the program's own
    // writing and reading would still show. The ticket's binary field is turned into hex, since
    // JSON cannot hold bytes.
    const char *script = R"(
import dbfread, json, sys
rows = []
for r in dbfread.DBF(sys.argv[1], raw=False):
    r = dict(r)
    r['CONTEXT'] = r['CONTEXT'].hex() if r['CONTEXT'] else ''
    rows.append(r)
print(json.dumps(rows, default=str))
)";
    QString error;
    const QByteArray json = DbTest::RunPython(QString::fromLatin1(script), {Module->InvoicePath + "InvTicket.DBF"}, &error);
    ASSERT_FALSE(json.isEmpty()) << error.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(json).array();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject mark = rows[0].toObject();
    EXPECT_EQ(mark["TICKET"].toInt(), 1003);
    // The mark carries the day and time of the sale, not the moment of marking: ticket 1003 is the
    // first of day 2 and so is at 12:00.
    EXPECT_EQ(mark["WORK_DAY"].toString(), Day2.toString(Qt::ISODate));
    EXPECT_EQ(mark["TIME"].toString(), "12:00:00");
    EXPECT_DOUBLE_EQ(mark["TOTAL"].toDouble(), 4.0);
    EXPECT_EQ(mark["CLIENT"].toInt(), 77);
    QByteArray stream = QByteArray::fromHex(mark["CONTEXT"].toString().toLatin1());
    QBuffer buffer(&stream);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    TCustomTicketContext read;
    // The stored stream has to give back the whole ticket, with as many lines as the listed one
    // and the product behind the first line.
    read.LoadFromStream(buffer);
    ASSERT_EQ(read.GetCount(), client->GetCount());
    EXPECT_EQ(read.GetItems(1)->c_Name, "Croissant");
}

TEST_F(DetailReport, FindsTicketsByNumberAndByMask)
{
    Report->Open();
    Form().FindClick();
    ASSERT_NE(Form().SeekForm(), nullptr);
    EXPECT_TRUE(Form().SeekForm()->isVisible());

    // FindNext searches onward from the current row, so the first row is made current to give the
    // search a fixed start.
    Form().Grid()->setCurrentIndex(Form().SortedModel()->index(0, 0));
    ASSERT_TRUE(Form().FindNext(20, {}));
    EXPECT_EQ(Form().FocusedTicket()->FTicket, 1002);
    ASSERT_TRUE(Form().FindNext(20, {}));
    EXPECT_EQ(Form().FocusedTicket()->FTicket, 1004);
    EXPECT_FALSE(Form().FindNext(20, {}));   // nothing after the last
    Form().Grid()->setCurrentIndex(Form().SortedModel()->index(0, 0));
    // With number 0 the description decides. The mask is in capitals and finds "Croissant", so
    // case does not count.
    ASSERT_TRUE(Form().FindNext(0, "CROI*"));
    EXPECT_EQ(Form().FocusedTicket()->FTicket, 1003);

    // Through the window: a number that is no number counts as 0, the description is used.
    Form().SeekForm()->PluEdit()->setText("");
    Form().SeekForm()->DescriptionEdit()->setText("c*");
    Form().SeekForm()->FindAllButton()->click();
    EXPECT_EQ(Form().RowCount(), 3);   // two coffees and the croissant
    Form().FindAll(10, {});
    EXPECT_EQ(Form().RowCount(), 2);
    Form().FindAll(0, {});
    EXPECT_EQ(Form().RowCount(), 6);
    // Leaves a filter active that shows one ticket, so that the return to six rows below can only
    // come from closing the window.
    Form().FindAll(30, {});
    Form().SeekForm()->reject();   // closing switches the filter off
    EXPECT_EQ(Form().RowCount(), 6);
    EXPECT_FALSE(Form().SeekForm()->isVisible());
}

// A ticket with a menu of two equal parts, a refund line and a text outside Latin-1, as a till
// wrote it on closed day 2: till 3, ticket 2001.
std::unique_ptr<TCustomTicketContext> RichTicket(const QDate &day)
{
    TTicket sale;
    sale.TicketHeader.nPOS = 3;
    sale.TicketHeader.nTicket = 2001;
    sale.TicketHeader.nUser = 4;
    sale.TicketHeader.nPriceLevel = 1;
    // Three quarters of a day, so the ticket is at 18:00, after the other tickets of that day.
    sale.TicketHeader.dDateTime = double(DateToDayNumber(day)) + 0.75;
    TProduct &coffee = sale.AddProduct(std::make_unique<TProduct>());
    coffee.nPlu = Money::FromInt(10);
    coffee.nNr = 1;
    coffee.nUnitPrice = coffee.nPrice = coffee.nTotalPr = DetailAmount("2.50");
    TPayment &pay = sale.AddPayment(std::make_unique<TPayment>());
    pay.nTypeNr = 1;
    // The payment fits the finished ticket and not the coffee alone: 2.50 + 9.50 for the menu -
    // 2.50 for the refund = 9.50.
    pay.nTotalPr = pay.nAmount = DetailAmount("9.50");
    pay.nRate = DetailAmount("1");
    auto context = std::make_unique<TCustomTicketContext>();
    BuildJournalTicketModel(sale, *context, ProductName);
    auto menu = context->CreateItem(N_CODE_PRODUCT);
    menu->n_PLU = 60;
    menu->c_Name = QStringLiteral("Menu du jour");
    menu->n_Qty = 1;
    menu->n_UnitPrice = menu->n_Price = menu->n_TotalPrice = DetailAmount("9.50");
    menu->n_ExtCode = ITEM_EXT_CODE_START_MENU;
    for (int part = 0; part < 2; ++part) {
        auto fries = context->CreateItem(N_CODE_PRODUCT);
        fries->n_PLU = 50;
        fries->c_Name = QStringLiteral("Frites € maison");
        fries->n_Qty = 1;
        // The last part carries the mark that ends the menu. Together with the start mark on the
        // menu line it tells a reader of the flat journal rows which lines belong below the menu.
        fries->n_ExtCode = part == 1 ? ITEM_EXT_CODE_STOP_MENU : 0;
        menu->Add(std::move(fries), true);
    }
    auto refund = context->CreateItem(N_CODE_PRODUCT);
    refund->n_PLU = 10;
    refund->c_Name = QStringLiteral("Coffee");
    refund->n_Qty = -1;
    refund->n_UnitPrice = DetailAmount("2.50");
    refund->n_Price = refund->n_TotalPrice = -DetailAmount("2.50");
    // The order becomes first line, coffee, menu, refund, payment. Position 3 for the refund
    // counts the menu that was just inserted, so the two calls can not be swapped.
    context->Insert(2, std::move(menu));
    context->Insert(3, std::move(refund));
    return context;
}

// Line by line, sub-line by sub-line: what the ticket view, the searches and the commands read.
void ExpectSameLines(const TCustomTicketItem &listed, const TCustomTicketItem &read, const QString &where)
{
    SCOPED_TRACE(where.toStdString());
    EXPECT_EQ(listed.n_Code, read.n_Code);
    EXPECT_EQ(listed.n_DetailCode, read.n_DetailCode);
    if (read.n_Code != N_CODE_FIRSTLINE) {   // the listed ticket's first line names its day folder
        EXPECT_EQ(listed.c_Name, read.c_Name);
    }
    EXPECT_EQ(listed.c_Text, read.c_Text);
    EXPECT_EQ(listed.c_LongName, read.c_LongName);
    EXPECT_EQ(listed.n_PLU, read.n_PLU);
    EXPECT_EQ(listed.n_Qty, read.n_Qty);
    EXPECT_EQ(listed.n_UnitPrice, read.n_UnitPrice);
    EXPECT_EQ(listed.n_Price, read.n_Price);
    EXPECT_EQ(listed.n_TotalPrice, read.n_TotalPrice);
    EXPECT_EQ(listed.n_Discount, read.n_Discount);
    EXPECT_EQ(listed.n_ExtCode, read.n_ExtCode);
    EXPECT_EQ(listed.n_ExtType, read.n_ExtType);
    EXPECT_EQ(listed.n_Print, read.n_Print);
    EXPECT_EQ(listed.n_ExtValue, read.n_ExtValue);
    EXPECT_EQ(listed.d_DateTime, read.d_DateTime);
    EXPECT_EQ(listed.AsText(), read.AsText());
    // Stops this level when the counts differ, before the loop below reads a sub-line that is not
    // there.
    ASSERT_EQ(listed.GetCount(), read.GetCount());
    for (int i = 0; i < read.GetCount(); ++i)
        ExpectSameLines(*listed.GetItems(i), *read.GetItems(i), where + QStringLiteral("/%1").arg(i));
}

TEST_F(DetailReport, AListedTicketOpensAsTheJournalHoldsItAndItsCommandsReachIt)
{
    const QString day2 = Module->GetArchiveFolder(Day2) + "SALEDATA.DBF";
    {
        TTable table;
        table.SetTableName(day2);
        table.Open();
        RichTicket(Day2)->Save(table);
    }
    // Reads the table anew and moves the wanted ticket out of the list, which is then dropped. The
    // result is empty when no ticket has the number.
    const auto journalTicket = [&] {
        for (auto &ticket : ReadTable(day2))
            if (ticket->FTicket == 2001)
                return std::move(ticket);
        return std::unique_ptr<TCustomTicketContext>();
    };
    const std::unique_ptr<TCustomTicketContext> read = journalTicket();
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetItems(2)->GetCount(), 2);   // the equal parts are two lines in the journal

    Report->Open();
    TDetailTicketList &list = Report->TicketList();
    TTicketObject *rich = nullptr;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->FTicket == 2001)
            rich = list.Items(i);
    ASSERT_NE(rich, nullptr);
    // Right after Open the ticket is still packed, and the list can give its total and its
    // quantity all the same.
    EXPECT_TRUE(rich->Packed());
    EXPECT_EQ(list.Value(*rich, 11).toLongLong(), read->SubTotal.Raw());
    EXPECT_EQ(list.Value(*rich, 10).toInt(), read->Qty);

    // Shown, left for another ticket (packed again), shown again: each time the journal's ticket.
    // (Find opens every ticket it looks at; these are found by their header alone.)
    const auto listed = [&list](int station, int number) {
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i)->FPOS == station && list.Items(i)->FTicket == number)
                return list.Items(i);
        return static_cast<TTicketObject *>(nullptr);
    };
    const TTicketObject *coffee = listed(1, 1001);
    const TTicketObject *water = listed(2, 1002);
    ASSERT_TRUE(coffee && water);
    // The second round opens a ticket that was packed again after use, so a loss that shows only
    // after opening and packing once more is caught as well.
    for (int round = 0; round < 2; ++round) {
        Focus(rich);
        ASSERT_EQ(Form().FocusedTicket(), rich);
        EXPECT_FALSE(rich->Packed());
        ASSERT_EQ(rich->GetCount(), read->GetCount());
        for (int i = 0; i < read->GetCount(); ++i)
            ExpectSameLines(*rich->GetItems(i), *read->GetItems(i), QStringLiteral("round %1 line %2").arg(round).arg(i));
        Focus(coffee);
        // Moving the focus is what packs the ticket again, so lines of a listed ticket must not be
        // held on to past a change of focus.
        EXPECT_TRUE(rich->Packed());
    }

    // A search by a menu part finds it and leaves the tickets it looked at packed.
    Form().FindAll(50, {});
    ASSERT_EQ(Form().RowCount(), 1);
    EXPECT_EQ(Form().RowTicket(0), rich);
    EXPECT_TRUE(water->Packed());
    Form().FindAll(0, "FRITES € *");
    EXPECT_EQ(Form().RowCount(), 1);
    Form().FindAll(0, {});

    // Deleted while packed: the annulled copy carries the journal's lines, the menu with both parts.
    Focus(coffee);
    ASSERT_TRUE(rich->Packed());
    EXPECT_GE(Report->DeleteTicket(*rich), 0);
    const std::vector<std::unique_ptr<TCustomTicketContext>> after = ReadTable(day2);
    const TCustomTicketContext &copy = *after.back();
    EXPECT_EQ(copy.FTicket, 2001);
    EXPECT_EQ(copy.FPOS, 3);
    EXPECT_EQ(copy.SubTotal, -read->SubTotal);
    int annulations = 0, menuParts = 0;
    for (int i = 0; i < copy.GetCount(); ++i) {
        annulations += copy.GetItems(i)->n_Code == N_CODE_ANNULATION;
        // The copy is made by the ticket's own Assign, which joins equal parts into one line.
        for (int part = 0; copy.GetItems(i)->n_PLU == 60 && part < copy.GetItems(i)->GetCount(); ++part)
            menuParts += std::abs(copy.GetItems(i)->GetItems(part)->n_Qty);
    }
    EXPECT_EQ(annulations, 1);
    EXPECT_EQ(menuParts, 2);
}

TEST_F(DetailReport, ExportWritesTheRowsAsShown)
{
    Report->Open();
    QString opened;
    // Takes the place of opening the finished file in another program and notes its name. The
    // lambda refers to a local, so it is removed right after the export.
    CatalogueExport::SetFileOpener([&opened](const QString &file) { opened = file; });
    Form().FindAll(20, {});
    const QString file = Root + "/tickets.xlsx";
    ASSERT_TRUE(Form().ExportTo(file));
    CatalogueExport::SetFileOpener({});
    EXPECT_EQ(opened, QFileInfo(file).absoluteFilePath());
    // An xlsx file is a zip archive. Cell texts stand in the shared strings if the file has that
    // part and in the sheet itself otherwise, so the script reads whichever is there.
    const char *script = R"(
import zipfile, sys
z = zipfile.ZipFile(sys.argv[1])
print(z.read('xl/sharedStrings.xml').decode() if 'xl/sharedStrings.xml' in z.namelist() else z.read('xl/worksheets/sheet1.xml').decode())
)";
    QString error;
    const QString xml = QString::fromUtf8(DbTest::RunPython(QString::fromLatin1(script), {file}, &error));
    ASSERT_FALSE(xml.isEmpty()) << error.toStdString();
    EXPECT_TRUE(xml.contains("Ticket number"));
    EXPECT_TRUE(xml.contains("Anna"));
}

TEST_F(DetailReport, CorrectionAndNewTicketAreReachedFromTheReport)
{
    Report->Open();
    TTicketObject *tea = Find(1, 1002);
    ASSERT_NE(tea, nullptr);
    const int before = Report->TicketList().Count();
    Focus(tea);
    ConfirmNextCorrection();
    Form().ChangeClick();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    // A correction adds the annulled copy first and the corrected ticket after it, in this order.
    ASSERT_EQ(Report->TicketList().Count(), before + 2);
    const TTicketObject *annulled = Report->TicketList().Items(before);
    const TTicketObject *made = Report->TicketList().Items(before + 1);
    EXPECT_NE(annulled->FindItem(N_CODE_ANNULATION), nullptr);
    // The number is counted within the day's table alone: till 1 ended there at 1002. That the
    // same till used 1003 on day 2 does not matter.
    EXPECT_EQ(made->FTicket, 1003);   // after till 1's highest number in the day's table
    EXPECT_EQ(made->DayFolder(), Module->GetArchiveFolder(Day1));
    EXPECT_EQ(Form().FocusedTicket(), made);
    // The three tickets of the day, the annulled copy and the new ticket.
    EXPECT_EQ(ReadTable(Day1Table()).size(), 5u);
    QString reason;
    EXPECT_EQ(Report->CanChange(*tea, reason), 0);
    EXPECT_EQ(reason, "Ticket has been deleted");

    // Deleted elsewhere while the correction was open: nothing is written.
    TTicketObject *other = Find(2, 1001);
    ASSERT_NE(other, nullptr);
    Focus(other);
    TestSupport::AnswerNextModal([this, other](QWidget *dialog) {
        auto *correction = dynamic_cast<TCorrection *>(dialog);
        ASSERT_NE(correction, nullptr);
        // Happens while the correction dialog is open, after the check that let it open. The
        // correction therefore has to check again before it writes.
        EXPECT_GE(Report->DeleteTicket(*other), 0);   // as another station would
        correction->AddPaymentButton()->click();
        correction->CreateTicketButton()->click();
    });
    Boxes.clear();
    // The box waits for the user with the day's journal free for the tills and other stations.
    bool journalFree = false;
    MessageBoxes::SetHook([this, &journalFree](MessageBoxes::TBoxKind, const QString &text, int) {
        Boxes << text;
        TSession::Default().SetLockWaitMs(50);
        TTable station;
        station.SetTableName(Day1Table());
        station.Open();
        try {
            // Tries to lock the table as another station would, at the very moment the box is
            // shown. The wait is cut to 50 ms, so a journal that is still locked fails quickly.
            // The lock ends with the try block, and the usual wait is then set again.
            TTableLock lock(station);
            journalFree = true;
        } catch (const Exception &) {
        }
        TSession::Default().SetLockWaitMs(5000);
        return MessageBoxes::OkButton;
    });
    Form().ChangeClick();
    EXPECT_EQ(Boxes, QStringList{"Can not change ticket\nTicket has been deleted"});
    EXPECT_TRUE(journalFree);
    EXPECT_EQ(ReadTable(Day1Table()).size(), 6u);   // the other station's annulled copy only

    // A new ticket at the report's last day, at the close of the business day.
    const QDateTime moment = Report->NewTicketMoment();
    QDateTime offered;
    TestSupport::AnswerNextModal([&offered](QWidget *dialog) {
        auto *add = dynamic_cast<TNewTicketDlg *>(dialog);
        ASSERT_NE(add, nullptr);
        offered = add->DateTimeEdit()->dateTime();
        add->reject();
    });
    Form().AddClick();
    // Two tickets of the first correction and the copy that the delete inside the dialog made. The
    // new ticket was cancelled and adds nothing.
    EXPECT_EQ(Report->TicketList().Count(), before + 3);
    QDateTime expected(Today, Module->CloseTime);
    // A closing time earlier than the opening time lies after midnight. With opening at 06:00 and
    // closing at 04:00, for instance, today's business day ends tomorrow at 04:00.
    if (Module->CloseTime < Module->OpenTime)
        expected = expected.addDays(1);
    EXPECT_EQ(moment, expected);
    // A moment in today's business day is offered as now.
    EXPECT_TRUE(offered.isValid());
}

// The check that the ticket may still be changed and the correction's writing share one hold of
// the day table's lock: while another station holds it, the correction is refused before the
// check, never checked first and written after the other station's change.
TEST_F(DetailReport, ACorrectionIsCheckedAndWrittenUnderOneHoldOfTheTableLock)
{
    Report->Open();
    TTicketObject *tea = Find(1, 1002);
    ASSERT_NE(tea, nullptr);
    Focus(tea);
    const size_t rows = ReadTable(Day1Table()).size();
    TSession::Default().SetLockWaitMs(50);
    // Runs at each way out of the test, a failed assertion included, so the short waiting time
    // does not reach later tests.
    const auto restore = qScopeGuard([] { TSession::Default().SetLockWaitMs(5000); });
    TTable station;
    station.SetTableName(Day1Table());
    station.Open();
    // Declared outside the lambda, so the lock is still held after the dialog has closed. Standing
    // after the table, it is also released before the table closes.
    std::unique_ptr<TTableLock> held;
    TestSupport::AnswerNextModal([&station, &held](QWidget *dialog) {
        auto *correction = dynamic_cast<TCorrection *>(dialog);
        ASSERT_NE(correction, nullptr);
        correction->AddPaymentButton()->click();
        correction->CreateTicketButton()->click();
        // Taken once the dialog is confirmed but before control is back in the report. The
        // correction meets the lock in its first step after the dialog.
        held = std::make_unique<TTableLock>(station);   // another station starts its change of the day
    });
    Form().ChangeClick();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not change ticket\n")) << qPrintable(Boxes[0]);
    // Neither the annulled copy nor the new ticket may be there: the pair is written whole or not
    // at all.
    EXPECT_EQ(ReadTable(Day1Table()).size(), rows);
    held.reset();
}


TEST_F(DetailReport, TheGroupsRightsOnTheReportPageHoldOnEveryPath)
{
    // The rights of a page are bits, one for each command, and the bit of the delete command is
    // withdrawn here. CheckUserInfo then makes this user the current one, before the report is
    // opened.
    Module->SetUserDirectory(OneUserDirectory("cashier", "Cashiers", PageDefsWithdrawing(TDetailData::ReportPageID, 1u << TDetailData::CMD_ERASE_TICKET)));
    ASSERT_TRUE(Module->CheckUserInfo(Module->UserDirectory()->Users()[0]));
    Report->Open();
    Focus(Find(1, 1001));
    EXPECT_FALSE(Form().DeleteButton()->isEnabled());
    EXPECT_TRUE(Form().ChangeButton()->isEnabled());
    EXPECT_TRUE(Form().AddButton()->isEnabled());
    // Calls the command without the button. It has to check the right by itself, and it stops
    // before the confirmation, as no box is recorded.
    Report->Delete();   // the page's record command
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(ReadTable(Day1Table()).size(), 3u);

    // Withdrawn on another page only.
    Module->SetUserDirectory(OneUserDirectory("cashier", "Cashiers", PageDefsWithdrawing(11, 1u << TDetailData::CMD_ERASE_TICKET)));
    ASSERT_TRUE(Module->CheckUserInfo(Module->UserDirectory()->Users()[0]));
    // The buttons were set under the former rights, so they are worked out again. A right
    // withdrawn on page 11 has no effect on this page.
    Form().UpdateActions();
    EXPECT_TRUE(Form().DeleteButton()->isEnabled());
    Module->SetUserDirectory(nullptr);
}

TEST_F(DetailReport, TheGridKeepsItsWidthsAndSortForTheNextForm)
{
    Report->Open();
    QCoreApplication::processEvents();
    QHeaderView *header = Form().Grid()->header();
    // Differs from the present width on purpose, so that finding it again can not be the default.
    const int width = header->sectionSize(0) + 23;
    header->resizeSection(0, width);
    header->setSortIndicator(1, Qt::DescendingOrder);
    Form().Bind(nullptr);   // its columns go: the layout is written

    // A second form on the same panel stands for the next time the report is shown. It has to take
    // width and sort order from what the first form stored when it was unbound.
    TDetailUI next(&Panel);
    next.Bind(Report.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(next.Grid()->header()->sectionSize(0), width);
    EXPECT_EQ(next.Grid()->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(next.Grid()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    next.Bind(nullptr);
}

namespace {
// Client 77 of a clients table that counts how often it is opened, how many are open and how often
// it is asked for several clients at once.
int ClientTablesOpened = 0, ClientTablesOpen = 0, ClientBatches = 0;
class TCountedClients final : public IClientDirectory {
public:
    TCountedClients()
    {
        ++ClientTablesOpened;
        ++ClientTablesOpen;
    }
    // Lets the test see whether the directory has really been destroyed, not merely left unused.
    ~TCountedClients() override { --ClientTablesOpen; }
    std::optional<TClientRecord> FindClient(int clientID) override
    {
        if (clientID != 77)
            return std::nullopt;
        TClientRecord client;
        client.Prename = QStringLiteral("Eva");
        client.Surnames = QStringLiteral("de");
        client.Name = QStringLiteral("Wit");
        return client;
    }
    QHash<int, TClientRecord> FindClients(const QSet<int> &clientIDs) override
    {
        ++ClientBatches;
        // Counts the call and leaves the answer to the inherited version, so the names still come
        // from the directory.
        return IClientDirectory::FindClients(clientIDs);
    }
    QString CountryName(int) override { return {}; }
};
}

// A big shop's clients table costs seconds to read: the report reads it only for a period that holds
// a client's ticket, asks it once for every client its tickets name, and lets it go once the rows
// are built; the names stay.
TEST_F(DetailReport, ReadsTheClientsTableOnlyForClientTicketsAndLetsItGo)
{
    Module->ClientsPath = Root;
    // Replaces the way the report gets its clients table. The guard below puts back the standard
    // one, as this setting outlasts the test.
    SetClientDirectoryMaker([](const QString &) -> std::unique_ptr<IClientDirectory> { return std::make_unique<TCountedClients>(); });
    const auto restore = qScopeGuard([] { SetClientDirectoryMaker(nullptr); });
    struct TCase {
        QDate From, Until;
        int Opened;
    };
    // Day 1 has no client sale, so the table must not be opened at all. Day 2 and the whole period
    // hold one client ticket, for which one opening and one question are expected.
    for (const TCase &c : {TCase{Day1, Day1, 0}, TCase{Day2, Day2, 1}, TCase{Day1, Today, 1}}) {
        ClientTablesOpened = ClientBatches = 0;
        Report = std::make_unique<TDetailData>(Group.get(), Views.get());
        // Making the report is not yet a reason to read clients; the table is opened only when
        // tickets have been gathered.
        EXPECT_EQ(ClientTablesOpened, 0);
        SetPeriod(c.From, c.Until);
        Report->Open();
        EXPECT_EQ(ClientTablesOpened, c.Opened) << qPrintable(c.Until.toString());
        EXPECT_EQ(ClientBatches, c.Opened);
        EXPECT_EQ(ClientTablesOpen, 0);
        if (const TTicketObject *client = c.Opened ? Find(1, 1003) : nullptr) {
            // The name is still in the list although the directory is already gone, so the row
            // holds its own copy. It is put together from first name, middle part and surname.
            EXPECT_EQ(Report->TicketList().Value(*client, 9).toString(), "Eva de Wit");
        }
    }
}

// A report of the group that reads the product lines' group and supplier.
class TProductPropertiesReader final : public TBaseReport {
public:
    // Being made with the group as its owner is enough to take part in the next run. It asks for
    // nothing special, so what the base class requires by default is what has the product list
    // read.
    explicit TProductPropertiesReader(TBaseReport *owner) : TBaseReport(owner, nullptr) {}
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
};

// The detail report lists its tickets as the journal holds them: a report-only start, whose product
// list is read only when asked for, neither reads nor waits for it; a report beside it that reads
// the lines' product properties has the list read, and the detail rows stay the same.
TEST_F(DetailReport, ListsItsTicketsWithoutReadingTheProductListUnlessAnotherReportNeedsIt)
{
    const std::array<const char *, 8> prices{"2.5", "2.5", "2.5", "2.5", "2.5", "2.5", "2.5", "2.5"};
    MakeProductTable(Module->DataPath, {{10, "Coffee", prices, "BAR"}, {20, "Tea", prices, "BAR"}});
    FreeProductBaseLists();
    CreateProductsList(Module->DataPath, TProductStation(), true);
    int loads = 0;
    // Counts the loads, so the test can tell "not read" from "read once" without measuring time.
    WhenProductsLoading([&loads] { ++loads; });
    // The list is destroyed before the base lists are freed, also when an assertion ends the test
    // early.
    const auto freeLists = qScopeGuard([] {
        DestroyProductsList();
        FreeProductBaseLists();
    });
    // Copies every column of every ticket as plain values, so the first run can be compared after
    // the second has replaced the tickets.
    const auto rows = [this] {
        QList<QVariantList> values;
        const TDetailTicketList &list = Report->TicketList();
        for (int i = 0; i < list.Count(); ++i) {
            values.append(QVariantList());
            for (const TDetailColumn &column : DetailColumns())
                values.back() << list.Value(*list.Items(i), column.Tag);
        }
        return values;
    };

    Report->Open();
    ASSERT_TRUE(Report->GetDataValid());
    const QList<QVariantList> alone = rows();
    ASSERT_EQ(alone.size(), 6);
    EXPECT_EQ(loads, 0);
    // The list object exists but has not been filled, which shows that the report passed it by,
    // and not that there was nothing to read.
    ASSERT_NE(LoadingProductsList(), nullptr);
    EXPECT_FALSE(LoadingProductsList()->Loaded());

    // A local of the test, so it is gone before TearDown destroys the group that owns the reports.
    TProductPropertiesReader reader(Group.get());
    Group->SetDataValid(false);
    Report->Open();
    ASSERT_TRUE(Report->GetDataValid());
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(LoadingProductsList()->Loaded());
    EXPECT_EQ(rows(), alone);
}

// A packed ticket holds each line as it differs from the line before: a field that changes back
// to blank, zero or -0.0 after a line that set it, or that stays set into a sub-line, opens as it was.
TEST(DetailPackedLines, OpenAsTheyWereWhereFieldsChangeFromLineToLine)
{
    struct Line {
        const char *name;
        QString text;
        std::int64_t plu;
        const char *discount;
        double moment;
        int extCode;
        int subLines;
    };
    const QString beyondLatin1 = QStringLiteral("Frites € maison");
    // Written in the order in which packing meets the lines, each owner before its sub-lines. The
    // number -9,000,000,000 does not fit in 32 bits, and -0.0 equals 0.0 in a comparison although
    // its sign differs.
    const Line lines[] = {
        {"Menu", beyondLatin1, 60, "1.25", 46000.5, ITEM_EXT_CODE_START_MENU, 2},
        {"Menu", beyondLatin1, 60, "1.25", 46000.5, 0, 0},      // a sub-line equal to its owner
        {"", QString(), 0, "0", -0.0, ITEM_EXT_CODE_STOP_MENU, 0},
        {"Refund", QStringLiteral("x"), -9'000'000'000, "-0.0001", 46000.75, 0, 0},
        {"", QString(), 0, "0", 0.0, 0, 0},
    };
    TTicketObject ticket;
    ticket.FTicket = 7;
    TCustomTicketItem *owner = nullptr;
    int subLinesLeft = 0;
    for (const Line &l : lines) {
        auto line = ticket.CreateItem(N_CODE_PRODUCT);
        line->c_Name = QString::fromUtf8(l.name);
        line->c_LongName = l.text;
        line->n_PLU = l.plu;
        line->n_Discount = DetailAmount(l.discount);
        line->d_DateTime = l.moment;
        line->n_ExtCode = l.extCode;
        // The plain pointer is taken before the line is moved into the ticket; afterwards the
        // local owner is empty.
        TCustomTicketItem *added = line.get();
        if (subLinesLeft > 0) {
            owner->Add(std::move(line), true);
            --subLinesLeft;
        } else {
            ticket.Add(std::move(line));
            owner = added;
            subLinesLeft = l.subLines;
        }
    }
    // The second round packs lines that came out of unpacking, so a value that is changed a little
    // each time would show here.
    for (int round = 0; round < 2; ++round) {
        ticket.Pack();
        ASSERT_TRUE(ticket.Packed());
        ticket.Unpack();
        ASSERT_EQ(ticket.GetCount(), 3);
        ASSERT_EQ(ticket.GetItems(0)->GetCount(), 2);
        // Flattens the tree into the order of the table: the menu, its two sub-lines, then the two
        // remaining lines. Index i then means the same line in both.
        std::vector<const TCustomTicketItem *> read = {ticket.GetItems(0), ticket.GetItems(0)->GetItems(0),
                                                       ticket.GetItems(0)->GetItems(1), ticket.GetItems(1), ticket.GetItems(2)};
        for (std::size_t i = 0; i < read.size(); ++i) {
            const Line &l = lines[i];
            SCOPED_TRACE(testing::Message() << "round " << round << " line " << i);
            EXPECT_EQ(read[i]->c_Name, QString::fromUtf8(l.name));
            EXPECT_EQ(read[i]->c_LongName, l.text);
            EXPECT_EQ(read[i]->n_PLU, l.plu);
            EXPECT_EQ(read[i]->n_Discount, DetailAmount(l.discount));
            // The comparison in the next line takes -0.0 and 0.0 for equal, so the sign is checked
            // separately.
            EXPECT_EQ(std::signbit(read[i]->d_DateTime), std::signbit(l.moment));
            EXPECT_EQ(read[i]->d_DateTime, l.moment);
            EXPECT_EQ(read[i]->n_ExtCode, l.extCode);
            EXPECT_EQ(read[i]->n_Code, N_CODE_PRODUCT);
        }
    }
}

// The listed moment keeps each day's offset from UTC instead of asking the zone per ticket: it is
// the moment the journal's day number means, on ordinary days and on the days summer time begins
// and ends, around the hour that is skipped or repeated.
TEST(DetailLocalMoment, IsTheDayNumbersLocalMomentAlsoOnTheDaysSummerTimeChanges)
{
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Brussels");
    // A change of the environment variable alone is not enough: the C library takes over the new
    // zone when tzset is called. The guard therefore calls it again after restoring.
    tzset();
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
    });
    // One table of offsets serves all days and times, so later times of a day are computed with
    // the entry made by the first. A single offset per day has to be right on both sides of the
    // change.
    QHash<qint64, int> offsets;
    for (const QDate day : {QDate(2026, 3, 29), QDate(2026, 10, 25), QDate(2026, 6, 15), QDate(2026, 12, 31)})
        for (const QTime time : {QTime(0, 0), QTime(1, 59, 59), QTime(2, 30), QTime(3, 0, 1), QTime(12, 0), QTime(23, 59, 59)}) {
            const double number = double(DateToDayNumber(day)) + time.msecsSinceStartOfDay() / 86400000.0;
            const QDateTime expected = DayNumberToDateTime(number);
            const QDateTime listed = DetailLocalMoment(number, offsets);
            EXPECT_EQ(listed, expected) << qPrintable(day.toString(Qt::ISODate) + u' ' + time.toString());
            // Two moments are equal when they mean the same instant, whatever the clock shows.
            // Date and time are compared too, since these are what the user sees in the list.
            EXPECT_EQ(listed.date(), expected.date());
            EXPECT_EQ(listed.time(), expected.time());
        }
    // The offsets are kept in seconds by Julian day: 7200 is two hours ahead of UTC in summer,
    // 3600 one hour in winter.
    EXPECT_EQ(offsets.value(QDate(2026, 6, 15).toJulianDay()), 7200);
    EXPECT_EQ(offsets.value(QDate(2026, 12, 31).toJulianDay()), 3600);
}
