/*
 * Checks the ticket statistics page by filling its ticket list, clicking its radio buttons and
 * comparing the resulting grid as text. The list is the shared state: tests push entries into it
 * directly or let Collect read them from written day files, and a click on a period, grouping,
 * type or average button groups the same entries again. Rows and footer are separate models,
 * joined here into one list of strings. The last test follows the same figures into the printed
 * form and the exported workbook.
 */
#include "reports/catalogue/TicketReportView.h"

#include "core/PosList.h"
#include "reports/catalogue/tests/ClientTicketsFixture.h"
#include "testing/ProgramDateForm.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QHeaderView>
#include <QRadioButton>
#include <QTreeView>

namespace TicketReportViewTests {

class TicketReportViewTest : public TestSupport::ClientTicketsFixture {
protected:
    void SetUp() override
    {
        ClientTicketsFixture::SetUp();
        // The till names come from this file, which has to be written and closed before
        // LoadPosSystems reads it.
        QFile ini(Dir.filePath(QStringLiteral("Sales.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[POS1]\r\nPosName=Shop\r\n[POS2]\r\nPosName=Bistro\r\n");
        ini.close();
        Data.IniPath = Dir.path() + u'/';
        Data.PosIDList = {1, 2};
        Data.LoadPosSystems();
    }

    static TTicketinfo Info(const QDateTime &at, const char *total, qint64 items, int user = 1, int pos = 1, int type = 0)
    {
        // The moment is a day number plus the fraction of the day: 09:15 is 33300000 ms, and
        // divided by 86400000 that adds about 0.3854.
        return {type, 1, double(DateToDayNumber(at.date())) + at.time().msecsSinceStartOfDay() / 86400000.0, pos, user, 1,
                TestSupport::Amount(total), items};
    }
    // The grid's rows, then the footer, as "Period|Name|ID|tickets|sales|items|AVG".
    static QStringList Grid(const TTicketReportView &page)
    {
        QStringList rows;
        for (int row = 0; row < page.Rows().rowCount(); ++row) {
            QStringList cells;
            // Columns are read from the model, so the average appears here even while the view
            // hides it: total reports give 0.00 in the rows and n/a in the footer.
            for (int column = 0; column < TTicketReportView::ColumnCount; ++column)
                cells << page.Rows().index(row, column).data().toString();
            rows << cells.join(u'|');
        }
        QStringList footer;
        for (int column = 0; column < TTicketReportView::ColumnCount; ++column)
            footer << page.Footer().index(0, column).data().toString();
        rows << QStringLiteral("footer ") + footer.join(u'|');
        return rows;
    }
};

TEST_F(TicketReportViewTest, MergesPeriodsAndListsThemInTextOrder)
{
    // Days show in the program's form and stay in date order, which their text is not.
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'/');
    TTicketReportView page;
    // Watches the row model through the regroupings below. In Warning mode a broken model rule is
    // logged and does not by itself fail the test.
    QAbstractItemModelTester tester(&page.Rows(), QAbstractItemModelTester::FailureReportingMode::Warning);
    auto &tickets = page.TicketList();
    tickets.push_back(Info(QDateTime(QDate(2023, 5, 10), QTime(9, 15)), "10", 2));
    tickets.push_back(Info(QDateTime(QDate(2023, 12, 30), QTime(9, 45)), "5", 1));
    tickets.push_back(Info(QDateTime(QDate(2024, 1, 2), QTime(14, 5)), "4", 4));
    tickets.push_back(Info(QDateTime(QDate(2024, 3, 6), QTime(14, 10)), "1", 1));
    tickets.push_back(Info(QDateTime(QDate(2024, 5, 10), QTime(9, 0)), "2", 1));

    struct Case {
        QRadioButton *Button;
        QStringList Expected;
    };
    // The five tickets stay the same for all cases and only the grouping changes. By month, the 10
    // of May 2023 and the 2 of May 2024 meet in one row of 12.00.
    const Case cases[] = {
        // The same month of two years is one row; months by name.
        {page.rbMonthly, {"December|||1|5.00|1|0.00", "January|||1|4.00|4|0.00", "March|||1|1.00|1|0.00", "May|||2|12.00|3|0.00",
                          "footer |||5|22.00|9|n/a"}},
        // Week 10 before week 2.
        {page.rbWeekly, {"Week : 1|||1|4.00|4|0.00", "Week : 10|||1|1.00|1|0.00", "Week : 19|||2|12.00|3|0.00",
                         "Week : 52|||1|5.00|1|0.00", "footer |||5|22.00|9|n/a"}},
        {page.rbHourly, {"09:00|||3|17.00|4|0.00", "14:00|||2|5.00|5|0.00", "footer |||5|22.00|9|n/a"}},
        {page.rbDaily, {"10/05/2023|||1|10.00|2|0.00", "30/12/2023|||1|5.00|1|0.00", "02/01/2024|||1|4.00|4|0.00",
                        "06/03/2024|||1|1.00|1|0.00", "10/05/2024|||1|2.00|1|0.00", "footer |||5|22.00|9|n/a"}},
    };
    for (const Case &c : cases) {
        c.Button->click();
        EXPECT_EQ(Grid(page), c.Expected) << c.Button->text().toStdString();
    }
    // The title follows the button clicked last, which is rbDaily, the final case.
    EXPECT_EQ(page.Title(), QStringLiteral("Total tickets for all tickets per day"));
}

TEST_F(TicketReportViewTest, GroupsPerUserTillAndBusinessUnitWithTheirNames)
{
    TTicketReportView page;
    auto &tickets = page.TicketList();
    const QDateTime nine(QDate(2024, 5, 10), QTime(9, 30));
    tickets.push_back(Info(nine, "10", 2, 2, 1));
    tickets.push_back(Info(nine, "6", 1, 1, 2));
    tickets.push_back(Info(nine, "4", 1, 1, 1));
    // Orders are counted only with "Order".
    tickets.push_back(Info(nine, "99", 9, 1, 1, 1));
    page.Collect(QDate(2024, 5, 9), QDate(2024, 5, 9));   // a day without tickets: the list starts over
    EXPECT_TRUE(page.TicketList().empty());
    // The reference taken before Collect still names the page's list, so the emptied list can be
    // filled again through it.
    tickets.push_back(Info(nine, "10", 2, 2, 1));
    tickets.push_back(Info(nine, "6", 1, 1, 2));
    tickets.push_back(Info(nine, "4", 1, 1, 1));
    tickets.push_back(Info(nine, "99", 9, 1, 1, 1));

    page.rbPerUser->click();
    EXPECT_EQ(Grid(page), (QStringList{"09:00|Anna|1|2|10.00|2|0.00", "09:00|Bert|2|1|10.00|2|0.00", "footer |||3|20.00|4|n/a"}));
    page.rbPerPOS->click();
    // Bistro is till 2 and still precedes Shop, till 1: within an hour the rows go by name, not by
    // ID. Shop adds up 10 + 4 = 14.00.
    EXPECT_EQ(Grid(page), (QStringList{"09:00|Bistro|2|1|6.00|1|0.00", "09:00|Shop|1|2|14.00|3|0.00", "footer |||3|20.00|4|n/a"}));
    page.rbOrder->click();
    // Switching to orders keeps the grouping per till, so only the type 1 entry of 99 is left,
    // under Shop.
    EXPECT_EQ(Grid(page), (QStringList{"09:00|Shop|1|1|99.00|9|0.00", "footer |||1|99.00|9|n/a"}));
    EXPECT_EQ(page.Title(), QStringLiteral("Total orders per POS per hour"));
    // The order choice would otherwise stay in force for the business unit grouping.
    page.rbTickets->click();
    page.rbPerBU->click();
    const QString unit = Data.PosStations()->BussinesUnitName(1);
    // The three tickets share one unit and merge into 10 + 6 + 4 = 20.00. The unit's name is asked
    // from Data because SetUp writes none.
    EXPECT_EQ(Grid(page), (QStringList{"09:00|" + unit + "|1|3|20.00|4|0.00", "footer |||3|20.00|4|n/a"}));
}

TEST_F(TicketReportViewTest, AveragesPerTicketAndPerItemAndTheFooterSaysNaWithoutADivisor)
{
    TTicketReportView page;
    // Switching the report type before collecting changes only the column.
    EXPECT_TRUE(page.ResultsView()->isColumnHidden(TTicketReportView::AVGColumn));
    page.rbAVGTicket->click();
    EXPECT_FALSE(page.ResultsView()->isColumnHidden(TTicketReportView::AVGColumn));
    EXPECT_EQ(page.Rows().headerData(TTicketReportView::AVGColumn, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Average ticket"));
    EXPECT_EQ(page.Rows().rowCount(), 0);
    page.rbAVGProduct->click();
    EXPECT_EQ(page.Rows().headerData(TTicketReportView::AVGColumn, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Average sale"));
    page.rbTotalTicketReport->click();
    EXPECT_TRUE(page.ResultsView()->isColumnHidden(TTicketReportView::AVGColumn));

    auto &tickets = page.TicketList();
    tickets.push_back(Info(QDateTime(QDate(2024, 5, 10), QTime(9, 0)), "10", 0));   // a ticket without items
    tickets.push_back(Info(QDateTime(QDate(2024, 5, 10), QTime(10, 0)), "10", 3));
    tickets.push_back(Info(QDateTime(QDate(2024, 5, 10), QTime(10, 0)), "0.01", 0));
    page.rbAVGProduct->click();
    // At 10:00, 10.01 over 3 items is 3.3367, shown as 3.34. The 09:00 row has no items to divide
    // by and shows 0.00. The footer divides the totals, 20.01 / 3 = 6.67.
    EXPECT_EQ(Grid(page), (QStringList{"09:00|||1|10.00|0|0.00", "10:00|||2|10.01|3|3.34", "footer |||3|20.01|3|6.67"}));
    page.rbAVGTicket->click();
    // Now tickets are the divisor: 10.01 / 2 = 5.005, shown as 5.01. The footer equals the one
    // above only because there are three tickets and three items.
    EXPECT_EQ(Grid(page), (QStringList{"09:00|||1|10.00|0|10.00", "10:00|||2|10.01|3|5.01", "footer |||3|20.01|3|6.67"}));
    // Takes out the one entry with items, which leaves the footer an item count of 0 and so n/a.
    // The click that follows is needed to group the shortened list.
    tickets.erase(tickets.begin() + 1);
    page.rbAVGProduct->click();
    EXPECT_EQ(Grid(page).last(), QStringLiteral("footer |||2|10.01|0|n/a"));
}

TEST_F(TicketReportViewTest, CollectsTicketsAndOrdersButNeverInvoices)
{
    WriteDay(May13, Tickets(ClientTicket(May13, 9, 1, 0, {{1, "12"}}, 0, 0, {{2, "8"}, {1, "4"}}),
                            ClientTicket(May13, 9, 2, 0, {{1, "50"}}, 2, 0, {{5, "50"}}),
                            ClientTicket(May13, 10, 3, 0, {}, 1, 1, {{4, "20"}})));
    WriteDay(May14, Tickets(ClientTicket(May14, 9, 4, 9, {{1, "3"}}, 0, 2, {{1, "3"}})));
    TTicketReportView page;
    page.Collect(May13, May14);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    ASSERT_EQ(page.TicketList().size(), 4u);   // the invoice is collected
    EXPECT_EQ(page.TicketList()[0].FnTotal, TestSupport::Amount("12"));
    EXPECT_EQ(page.TicketList()[0].FnTotalItems, 3);
    // 12 + 3 = 15.00, with 3 + 1 items. The invoice's 50 is in the list but in neither grid, so
    // invoices are left out when grouping, not when collecting.
    EXPECT_EQ(Grid(page), (QStringList{"09:00|||2|15.00|4|0.00", "footer |||2|15.00|4|n/a"}));
    page.rbOrder->click();
    EXPECT_EQ(Grid(page), (QStringList{"10:00|||1|20.00|4|0.00", "footer |||1|20.00|4|n/a"}));
}

TEST_F(TicketReportViewTest, PrintsTheTotalAverageWithTwoDecimalsAndExportsTheGrid)
{
    // The print form has to be in place before Output is called.
    UseForms({QStringLiteral("TicketStatistics.fr3")});
    TTicketReportView page;
    auto &tickets = page.TicketList();
    tickets.push_back(Info(QDateTime(QDate(2024, 5, 10), QTime(9, 0)), "10", 3, 1));
    tickets.push_back(Info(QDateTime(QDate(2024, 5, 10), QTime(9, 0)), "10", 3, 2));
    tickets.push_back(Info(QDateTime(QDate(2024, 5, 10), QTime(11, 0)), "0.02", 1, 2));
    page.rbPerUser->click();
    page.rbAVGProduct->click();
    ASSERT_TRUE(page.Output(false));
    ASSERT_EQ(Outputs.size(), 1);
    // Anna's average is 10 / 3 = 3.33. The total line divides the sums, 20.02 / 7 = 2.86, and is
    // not the mean of the row averages.
    EXPECT_TRUE(ReportTest::InOrder(Outputs[0], {"AVG Product on tickets per user per hour", "Period", "Name", "Total Tickets", "Total Sale",
                                                 "AVG Product", "Total Items", "09:00", "Anna", "1", "10.00", "3.33", "3", "09:00", "Bert",
                                                 "11:00", "Bert", "0.02", "TOTAL", "3", "20.02", "2.86", "7"}))
        << Outputs[0].toStdString();
    page.rbTotalTicketReport->click();
    ASSERT_TRUE(page.Output(true));
    EXPECT_TRUE(Outputs[1].startsWith(QStringLiteral("print\n")));
    // Back on the total report, the printout drops the average column together with its figures.
    EXPECT_FALSE(Outputs[1].contains(QStringLiteral("AVG Product")));
    EXPECT_FALSE(Outputs[1].contains(QStringLiteral("3.33")));

    page.rbAVGTicket->click();
    const QString file = Dir.filePath(QStringLiteral("tickets.xlsx"));
    ASSERT_TRUE(page.Export(file));
    EXPECT_EQ(Opened, QStringList{QFileInfo(file).absoluteFilePath()});
    // IDs are exported as text, counts and amounts as numbers. The closing row leaves its first
    // three cells empty, and its average is 20.02 / 3 = 6.67, rounded to two decimals.
    EXPECT_EQ(XlsxRows(file), (QStringList{
        "'Period'|'Name'|'ID'|'Total tickets'|'Total sales'|'Total items'|'Average ticket'",
        "'09:00'|'Anna'|'1'|1|10|3|10",
        "'09:00'|'Bert'|'2'|1|10|3|10",
        "'11:00'|'Bert'|'2'|1|0.02|1|0.02",
        "None|None|None|3|20.02|7|6.67",
    }));
}

} // namespace TicketReportViewTests
