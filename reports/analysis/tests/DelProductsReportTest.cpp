#include "reports/analysis/DelProductsReport.h"

#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportStream.h"

#include <gtest/gtest.h>

namespace DelProductsReportTests {

// A journal ticket of a type with lines (quantity, total) and its journal rows' codes.
std::unique_ptr<TTicket> Ticket(int type, int number, std::initializer_list<std::pair<int, int>> lines,
                                std::vector<TJournalRowCode> rows = {})
{
    auto ticket = std::make_unique<TTicket>();
    ticket->TicketHeader.nType = type;
    ticket->TicketHeader.nTicket = number;
    ticket->TicketHeader.dDateTime = 45001.5;
    for (const auto &[qty, total] : lines) {
        auto line = std::make_unique<TProduct>();
        line->nNr = qty;
        line->nPlu = Money::FromInt(1001);
        line->nTotalPr = Money::FromInt(total);
        ticket->AddProduct(std::move(line));
    }
    ticket->RowCodes = std::move(rows);
    return ticket;
}

struct TSums {
    int Qty = 0;
    Money Price;
    QList<QVariant> Numbers;   // "Ticket nr." of the rows as the grid fills it
};

class DelProducts : public ::testing::Test {
protected:
    void Start(TDelProductsReport &report)
    {
        report.LayoutSettings().DetailLabelList = {0};
        report.OnStartReport();
    }
    // The row cells of the report period, and the ticket numbers the page shows.
    static TSums Sums(TDelProductsReport &report, TDelProductsReport *shownBy = nullptr)
    {
        TSums sums;
        const TDelProdDimension *group = report.Root()->Item(0);
        TDimensionHeader *rows = report.Header(1);
        for (int i = 0; group && i < rows->Count(); ++i) {
            const TDimensionCell *cell = rows->Items(i);
            if (const TDelProdDimension *row = group->Item(cell->KeyIndex))
                if (const TDelProdCell *c = row->Value(0)) {
                    sums.Qty += c->Qty();
                    sums.Price += c->Price();
                }
            sums.Numbers << cell->Values.value(0);
        }
        (void)shownBy;
        return sums;
    }

    TReportGroup Group{nullptr};
};

TEST_F(DelProducts, CountsDeletionCodesOfTheReportPeriodOnly)
{
    struct TCase {
        int Code;
        int RefID;
        int Qty;
        Money Price;
        bool Answer;
    };
    const TCase cases[] = {
        {14, 0, 2, Money::FromInt(-5), true},
        {15, 0, 2, Money::FromInt(-5), true},
        {13, 0, 0, Money(), false},
        {14, 1, 0, Money(), true},
    };
    for (const TCase &c : cases) {
        TDelProductsReport report(&Group, nullptr);
        Start(report);
        TCheckRecordEx record;
        record.nCode = c.Code;
        record.cNr = Money::FromInt(2);
        record.cTotalPrice = Money::FromInt(5);
        record.cValue = Money::FromInt(1001);
        record.dtDateIn = 45001.5;
        record.nAccount = 77;
        EXPECT_EQ(report.DoProcessData(c.RefID, rdCheckEx, TReportRecord(&record)), c.Answer) << c.Code;
        const TSums sums = Sums(report);
        EXPECT_EQ(sums.Qty, c.Qty) << c.Code << " ref " << c.RefID;
        EXPECT_EQ(sums.Price, c.Price) << c.Code << " ref " << c.RefID;
    }
}

TEST_F(DelProducts, VoidedAndReturnedCountTheirTicketTypesNegativeLines)
{
    struct TCase {
        int Type;
        std::vector<TJournalRowCode> Rows;
        int VoidedQty, ReturnedQty;
        qint64 ReturnedNumber;   // the number the returned report keys the ticket by
    };
    const TCase cases[] = {
        {0, {}, 2, 0, 0},
        {1, {}, 0, 2, 12},
        {2, {}, 0, 0, 0},
        {1, {{17, 1}, {85, 0}, {20, 0}}, 0, 2, -1},
        {1, {{17, 1}, {0, 5}, {20, 0}}, 0, 2, -1},
        {1, {{17, 1}, {0, 4}, {20, 0}}, 0, 2, 12},
    };
    for (const TCase &c : cases) {
        TAnulProductsReport voided(&Group, nullptr);
        TReturnProductsReport returned(&Group, nullptr);
        Start(voided);
        Start(returned);
        const auto ticket = Ticket(c.Type, 12, {{-2, -7}, {3, 9}}, c.Rows);
        // Reference periods count too in these kinds.
        for (TDelProductsReport *report : {static_cast<TDelProductsReport *>(&returned), static_cast<TDelProductsReport *>(&voided)})
            EXPECT_EQ(report->DoProcessData(0, rdSales, TReportRecord(ticket.get())),
                      (report == &voided ? c.Type == 0 : c.Type == 1));
        // The returned report's mark stays its own: the ticket keeps its number.
        EXPECT_EQ(ticket->TicketHeader.nTicket, 12);
        const TSums v = Sums(voided), r = Sums(returned);
        EXPECT_EQ(v.Qty, c.VoidedQty) << c.Type;
        EXPECT_EQ(r.Qty, c.ReturnedQty) << c.Type;
        EXPECT_EQ(r.Price, c.ReturnedQty ? Money::FromInt(-7) : Money()) << c.Type;
        if (c.ReturnedQty) {
            ASSERT_EQ(r.Numbers.size(), 1);
            EXPECT_EQ(r.Numbers[0].toLongLong(), c.ReturnedNumber);
        }
        if (c.VoidedQty) {
            ASSERT_EQ(v.Numbers.size(), 1);
            EXPECT_EQ(v.Numbers[0].toLongLong(), 12);
        }
    }
}

TEST_F(DelProducts, NewSettingsWriteTheFixedValuesAndReadThemBackOnce)
{
    TDelProductSettings settings;
    ASSERT_EQ(settings.CelValueList.Count(), 2);
    EXPECT_EQ(settings.CelValueList.Items(0)->Title, QStringLiteral("QTY"));
    EXPECT_EQ(settings.CelValueList.Items(1)->Format, QStringLiteral("0.00"));
    TReportStream stream;
    settings.SaveToStream(stream);
    const QByteArray expected = QByteArray::fromHex(
        "ffffffff02000000"           // version marker, version 2
        "01000000" "00000000" "00000000" // rows: ticket lines, items, group level
        "00" "00"                    // no subtotal, no total
        "00000000" "00000000" "00"   // no columns, view, no column total
        "00000000" "00000000" "00"   // no groups, view, portrait
        "02000000" "00000000" "01000000" // cells: IDs 0 and 1
        "00000000" "00000000"        // no reference or comparison values
        "00000000" "00000000" "00000000"); // three empty label lists         // no reference or comparison values
    EXPECT_EQ(stream.Bytes().toHex().toStdString(), expected.toHex().toStdString());
    stream.Seek(0);
    TDelProductSettings loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.CelValueList.Count(), 2);
}

} // namespace DelProductsReportTests
