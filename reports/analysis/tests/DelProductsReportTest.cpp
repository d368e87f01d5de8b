#include "reports/analysis/DelProductsReport.h"

#include "platform/report/ReportGridView.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/tests/DayDataFixture.h"
#include "reports/framework/tests/DayTablesWriter.h"
#include "reports/framework/tests/ReportValuesWriter.h"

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

// The tills' CHECK.DBF of two archived days read by the program's pump for a report group that
// holds a deleted products report, as the catalogue runs it.
class DeletedLinesFromTheTills : public TestSupport::DayDataFixture {
protected:
    void SetUp() override
    {
        DayDataFixture::SetUp();
        // The installation's deleted-products values: 7 is titled "Aantal".
        WriteReportValuesTable(Dir.path(), {{7, dkDeleetedProducts, QStringLiteral("Aantal"), QStringLiteral("Qty"), false,
                                             true, QStringLiteral("I")}});
        auto module = std::make_unique<TReportValueModule>();
        module->Load(Dir.path());
        SetReportValueModule(std::move(module));
        WriteCheckTable(ArchiveFolder(First), {Row(14, "10:15", 1001, 2, "5"), Row(15, "11:00", 1002, 1, "3.5"),
                                               Row(13, "11:30", 1001, 4, "9"), Row(14, "12:00", 1001, 1, "2.5")});
        WriteCheckTable(ArchiveFolder(Second), {Row(14, "09:00", 1001, 3, "7.5")});
        Group = std::make_unique<TReportGroup>(nullptr);
        Group->CreatePump = [](QWidget *) {
            auto pump = std::make_unique<TReportDataPump>(nullptr);
            pump->SetEventInterval(0);
            return pump;
        };
        Frame.SetFileOpener([](const QString &) {});
    }
    void TearDown() override
    {
        Group.reset();
        SetReportValueModule(nullptr);
        DayDataFixture::TearDown();
    }
    // A row of the first day, at ticket 40 of user 1; N_NR holds the pieces.
    TCheckRow Row(int code, const char *time, int plu, int pieces, const char *total) const
    {
        TCheckRow row;
        row.Code = code;
        row.DateIn = First;
        row.TimeIn = QString::fromLatin1(time);
        row.User = 1;
        row.Pieces = pieces;
        row.Value = Money::FromInt(plu);
        row.Account = 40;
        row.TotalPrice = TestSupport::Amount(total);
        return row;
    }
    void UsePeriod(int index, const QDate &day)
    {
        TReportPeriod &period = Group->Filter()->GetReportPeriod(index);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(Day(day));
        period.SetUntilDate(Day(day));
    }
    // The grid column under a path of band captions ("Band/Sub-band/Column"); -1 when none.
    static int ColumnAt(const TReportGridView &view, const QString &path)
    {
        for (int c = 0; c < view.RecordColumnCount(); ++c)
            if (Path(view, c) == path)
                return c;
        return -1;
    }
    static QString Path(const TReportGridView &view, int column)
    {
        QString path = view.Column(column).Caption;
        for (int band = view.ColumnBand(column); band >= 0; band = view.Bands()[std::size_t(band)].Parent)
            path = view.Bands()[std::size_t(band)].Caption + u'/' + path;
        return path;
    }
    // A column's texts down the page as the grid shows them.
    static QStringList Texts(const TReportGridView &view, int column)
    {
        QStringList texts;
        for (int r = 0; column >= 0 && r < view.RecordCount(); ++r)
            texts << view.ValueText(column, view.Value(r, column));
        return texts;
    }

    const QDate First{2024, 3, 4}, Second{2024, 3, 11};
    std::unique_ptr<TReportGroup> Group;
    TReportFrame Frame;
};

// A stored layout naming the fixed values, "Aantal" and a value the installation lacks: rows by
// ticket line with "Ticket nr.", "Date and time" (in the program's formats) and "PLU". Only codes 14 and 15 of the report period count, shown
// negated; "Ticket nr." stays empty; the footers show whatever the totals say; "Aantal" takes a
// hidden column in the values band; a reference period adds no columns and no comparisons.
TEST_F(DeletedLinesFromTheTills, CheckTableRowsOnTheReportPage)
{
    TDelProductSettings stored;
    stored.DetailLabelList = {0, 1, 4};
    TReportValue aantal, missing;
    aantal.Id = 7;
    missing.Id = 99;
    stored.CelValueList.Add(&aantal);
    stored.CelValueList.Add(&missing);
    TReportStream bytes;
    stored.SaveToStream(bytes);

    TDelProductsReport report(Group.get(), nullptr);
    TReportStream in(bytes.Bytes());
    report.LoadFromStream(in);
    QStringList titles;
    for (const TReportValue *value : report.LayoutSettings().CelValueList)
        titles << value->Title;
    EXPECT_EQ(titles, (QStringList{"QTY", "Price", "Aantal"})) << "the missing value adds nothing";

    for (const int periods : {1, 2}) {
        UsePeriod(0, First);
        if (periods == 2)
            UsePeriod(1, Second);
        // Several periods give top-level period bands; one gives the "Values" band.
        const QString values = periods == 2 ? Group->Filter()->GetReportPeriod(0).Title() : QStringLiteral("Values");
        report.SetDataValid(false);
        Group->SetDataValid(false);
        const int pages = Frame.ViewCount();
        ASSERT_TRUE(Group->CreateReport(&Frame));
        ASSERT_EQ(Frame.ViewCount(), pages + 1);
        const TReportGridView &view = *Frame.View(Frame.ViewCount() - 1);
        QStringList paths;
        for (int col = 0; col < view.RecordColumnCount(); ++col)
            paths << Path(view, col);
        // A row per time and PLU of codes 14 and 15 on 4 March; code 13 and the other day's 14 add none.
        ASSERT_EQ(view.RecordCount(), 3) << paths.join(u',').toStdString();
        EXPECT_EQ(Texts(view, ColumnAt(view, "TICKET/Ticket nr.")), (QStringList{"", "", ""}));
        EXPECT_EQ(Texts(view, ColumnAt(view, "TICKET/PLU")), (QStringList{"1001", "1002", "1001"}));
        EXPECT_EQ(Texts(view, ColumnAt(view, "TICKET/Date and time")),
                  (QStringList{"04/03/2024 10:15:00", "04/03/2024 11:00:00", "04/03/2024 12:00:00"}));
        EXPECT_EQ(Texts(view, ColumnAt(view, values + "/QTY")), (QStringList{"-2", "-1", "-1"})) << periods;
        EXPECT_EQ(Texts(view, ColumnAt(view, values + "/Price")), (QStringList{"-5.00", "-3.50", "-2.50"})) << periods;
        const int hidden = ColumnAt(view, values + "/Aantal");
        ASSERT_GE(hidden, 0) << paths.join(u',').toStdString();
        EXPECT_EQ(view.Column(hidden).Visible, periods == 2) << "the values band hides it, a period band does not";
        EXPECT_EQ(Texts(view, hidden), (QStringList{"2", "1", "1"})) << "in the installation's own format";
        EXPECT_TRUE(view.ShowFooter());
        if (periods == 2) {
            const QString reference = Group->Filter()->GetReportPeriod(1).Title();
            for (const QString &path : paths)
                EXPECT_FALSE(path.contains(reference) || path.contains(QStringLiteral("Range comparison")))
                    << path.toStdString();
        }
    }
}

} // namespace DelProductsReportTests
