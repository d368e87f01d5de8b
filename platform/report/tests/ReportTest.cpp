/*
 * Takes reports from template to output and checks the PDF text, the exported files or the drawn
 * pixels. Templates come from .fr3 files or are put together as XML, where Memo makes a text
 * object for a band and Page wraps the bands in a page. Values reach them through data sets,
 * variables or lookup callbacks. Many callbacks hold references to a test's locals, so a change to
 * such a local shows in the next measuring or drawing, and the local must live until the last of
 * these calls.
 */
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "platform/report/tests/ReportTestUtil.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportTestDetail {

// The grouped list of 25 products, ready to prepare.
void LoadGroupedList(TReport &report)
{
    report.LoadFromFile(ReportTest::Fixture("GroupedList.fr3"));
    // The name has to be the one MasterData1 is bound to in the fixture; without it Prepare
    // throws, as MissingDataSetIsAnError shows.
    report.SetDataSet("Products", ReportTest::Products());
}

// Builds a template of one page around the given bands. The paper argument is pasted in as raw
// attributes, so it must bring both width and height. The default of 100 by 100 mm leaves 90 by 90
// inside the margins.
QByteArray Page(const QByteArray &bands, const char *paper = "PaperWidth=\"100\" PaperHeight=\"100\"")
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4.9\"><TfrxReportPage Name=\"Page1\" ") + paper
         + " LeftMargin=\"5\" RightMargin=\"5\" TopMargin=\"5\" BottomMargin=\"5\">" + bands + "</TfrxReportPage></TfrxReport>";
}

// Builds one text object, 18 pixels high at the left edge. Nothing is escaped, so a quote inside
// text has to be passed as a character reference. Objects that stand side by side are written out
// by hand, since Left is fixed at 0.
QByteArray Memo(const char *name, const QByteArray &text, int top = 0, int width = 300, const char *extra = "")
{
    return QByteArray("<TfrxMemoView Name=\"") + name + "\" Left=\"0\" Top=\"" + QByteArray::number(top) + "\" Width=\""
         + QByteArray::number(width) + "\" Height=\"18\" Font.Height=\"-12\" Font.Name=\"Arial\" " + extra + " Text=\"" + text + "\"/>";
}

} // namespace ReportTestDetail

using namespace ReportTestDetail;

TEST(Report, GroupedListToPdf)
{
    TReport report;
    LoadGroupedList(report);
    // Quotes, brackets and the signs of a reference print as they are: a value is never evaluated.
    report.SetVariable("SHOP_NAME", QStringLiteral("Tom's \"best\" [TITLE_NOTE] <Page#>"));
    report.Prepare();
    ASSERT_EQ(report.PageCount(), 3);
    EXPECT_EQ(report.PageSize(0), QSizeF(120, 110));

    QTemporaryDir dir;
    const QString pdf = dir.filePath("list.pdf");
    report.ExportPdf(pdf);
    const QString text = ReportTest::PdfText(pdf);
    QString missing;
    // The expected figures fit prices that start at 1.00 and rise by 0.25 per item: ten rows from
    // 1.00 to 3.25 make 21.25, and the three groups together make 100.00. Row numbers restart in
    // each group, so Item 11 prints as 1 and Item 25 as 7.
    EXPECT_TRUE(ReportTest::InOrder(text, {"Products of Tom's \"best\" [TITLE_NOTE]", "<Page#> from the template", "Product", "Price",
                                           "Group Fruit", "1. Item 01", "1.00", "10. Item 10", "3.25", "Total Fruit: 21.25 in 10 rows",
                                           "Page 1 of 3", "Group Dairy", "1. Item 11", "3.50", "Total Dairy: 35.00 in 8 rows",
                                           "Page 2 of 3", "Group Bakery", "7. Item 25", "7.00", "Total Bakery: 43.75 in 7 rows",
                                           "Grand total 100.00", "Page 3 of 3"},
                                    &missing))
        << "missing " << missing.toStdString() << " in\n" << text.toStdString();

    // Each group is kept together on its page, under the page header, above the page footer.
    for (int page = 1; page <= 3; ++page) {
        const QString pageText = ReportTest::PdfText(pdf, page);
        EXPECT_TRUE(ReportTest::InOrder(pageText, {"Product", "Price", "Group", "Total", QStringLiteral("Page %1 of 3").arg(page)}))
            << pageText.toStdString();
        // A second heading on a page would mean that a group had begun beside another one.
        EXPECT_EQ(pageText.count("Group "), 1) << pageText.toStdString();
    }
    EXPECT_FALSE(ReportTest::PdfText(pdf, 2).contains("Products of"));   // the title only once

    // The page is drawn, not just written: poppler renders ink in the title's place.
    ReportTest::Run("pdftoppm", {"-r", "40", "-f", "1", "-l", "1", "-png", pdf, dir.filePath("page")});
    // pdftoppm adds the page number to the given prefix, a single digit for a document of three
    // pages.
    QImage image(dir.filePath("page-1.png"));
    ASSERT_FALSE(image.isNull());
    int dark = 0;
    // Only the top fifth is searched: 110 mm at 40 dpi is about 173 pixel rows, so some 34 of
    // them, where the title stands.
    for (int y = 0; y < image.height() / 5; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    EXPECT_GT(dark, 20);
}

TEST(Report, GroupsSplitAcrossPagesWithoutKeepTogether)
{
    TReport report;
    LoadGroupedList(report);
    // The loaded template is changed before Prepare, which lays the bands out with the flags they
    // have by then.
    for (TReportBand &band : report.EditTemplate().Pages.front().Bands)
        band.KeepTogether = false;
    report.Prepare();
    QTemporaryDir dir;
    report.ExportPdf(dir.filePath("split.pdf"));
    const QString first = ReportTest::PdfText(dir.filePath("split.pdf"), 1);
    // Dairy now starts on page 1 below the fruit total, while the kept-together list has it on
    // page 2.
    EXPECT_TRUE(ReportTest::InOrder(first, {"Group Fruit", "Total Fruit", "Group Dairy", "Page 1 of"})) << first.toStdString();
}

TEST(Report, MissingDataSetIsAnError)
{
    TReport report;
    report.LoadFromFile(ReportTest::Fixture("GroupedList.fr3"));
    // Caught by hand because the whole message is compared; it must name the file, the band and
    // the data set.
    try {
        report.Prepare();
        FAIL() << "prepared without its data set";
    } catch (const EReportError &error) {
        EXPECT_EQ(error.Message(), "Can not prepare report " + ReportTest::Fixture("GroupedList.fr3")
                                       + ". Reason: the band MasterData1 is bound to the data set \"Products\", which the report does not have");
    }
    // The failed Prepare leaves the report unprepared but usable: once the binding is removed, the
    // same object prepares.
    EXPECT_FALSE(report.Prepared());
    // Bound to nothing on purpose, the band prints nothing.
    report.SetBandDataSet("MasterData1", QString());
    report.Prepare();
    // A page comes out even though the data band has no rows.
    EXPECT_EQ(report.PageCount(), 1);
}

TEST(Report, PrintsThroughAPrinter)
{
    TReport report;
    LoadGroupedList(report);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    // With PDF as the output format the printer writes a file, so the test needs no real device.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
    // Picks from the finished pages without renumbering them: the output holds two pages, and
    // their footers still read 2 of 3 and 3 of 3.
    printer.setFromTo(2, 3);
    // Printing also works without an earlier call to Prepare.
    report.Print(printer);
    const QString text = ReportTest::PdfText(dir.filePath("printed.pdf"));
    EXPECT_TRUE(ReportTest::InOrder(text, {"Group Dairy", "Page 2 of 3", "Group Bakery", "Page 3 of 3"})) << text.toStdString();
    EXPECT_FALSE(text.contains("Group Fruit"));
}

TEST(Report, ExportsReadBackWithTheSameCells)
{
    TReport report;
    LoadGroupedList(report);
    report.Prepare();
    QTemporaryDir dir;
    for (const char *name : {"list.csv", "list.xlsx", "list.xml", "list.html", "list.txt"}) {
        TReportExportFormat format;
        // format has no initial value, so the test must stop here if the file name yields none.
        ASSERT_TRUE(ReportExportFormatOf(name, format));
        report.Export(dir.filePath(name), format);
    }

    QFile csvFile(dir.filePath("list.csv"));
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    const QByteArray csvBytes = csvFile.readAll();
    // The UTF-8 byte order mark takes three bytes, which the mid(3) below skips.
    ASSERT_TRUE(csvBytes.startsWith("\xEF\xBB\xBF"));
    QList<QStringList> csv;
    // Skipping empty parts drops the piece after the last line break. Splitting at every semicolon
    // works as long as no cell contains one.
    for (const QString &line : QString::fromUtf8(csvBytes.mid(3)).split("\r\n", Qt::SkipEmptyParts))
        csv << line.split(';');
    // Title, column heads once, then per group its head, rows and total, then the grand total.
    ASSERT_EQ(csv.size(), 1 + 1 + 3 * 2 + 25 + 1);
    // SHOP_NAME is not set in this test, so Corner Shop appears where GroupedListToPdf printed its
    // own value.
    EXPECT_EQ(csv[0].first(), "Products of Corner Shop from the template");
    EXPECT_EQ(csv[1], QStringList({"Product", "", "Price"}));
    EXPECT_EQ(csv[2].first(), "Group Fruit");
    // Product rows leave the first of the three cells empty; the number and name share the second,
    // and the price has the third.
    EXPECT_EQ(csv[3], QStringList({"", "1. Item 01", "1.00"}));
    EXPECT_EQ(csv.last().first(), "Grand total 100.00");

    // The spreadsheet has the same cells, with numbers as numbers.
    const QList<QStringList> xlsx = ReportTest::XlsxCells(dir.filePath("list.xlsx"));
    ASSERT_EQ(xlsx.size(), csv.size());
    for (int r = 0; r < csv.size(); ++r)
        for (int c = 0; c < csv[r].size(); ++c) {
            // A spreadsheet row may come back shorter than the CSV row; a cell beyond its end
            // counts as empty.
            const QString cell = c < xlsx[r].size() ? xlsx[r][c] : QString();
            bool number = false;
            const double value = csv[r][c].toDouble(&number);
            // 1.00 is text in the CSV but a number in the sheet, so the two are compared by value.
            // "1. Item 01" and empty cells do not parse as numbers and are compared as text.
            if (number)
                EXPECT_DOUBLE_EQ(cell.toDouble(), value) << r << "," << c;
            else
                EXPECT_EQ(cell, csv[r][c]) << r << "," << c;
        }

    QFile xml(dir.filePath("list.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    int rows = 0, numbers = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Row"))
            ++rows;
        // The Type attribute belongs to the spreadsheet namespace, so it has to be looked up with
        // that namespace; the bare name would not find it.
        if (reader.isStartElement() && reader.name() == QLatin1String("Data")
            && reader.attributes().value("urn:schemas-microsoft-com:office:spreadsheet", "Type") == QLatin1String("Number"))
            ++numbers;
    }
    // The loop also ends when the reader meets malformed XML, so the error has to be checked
    // before the counts mean anything.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(rows, csv.size());
    // Just the 25 product prices are numbers. The totals stand inside sentences such as "Total
    // Fruit: 21.25 in 10 rows" and stay text.
    EXPECT_EQ(numbers, 25);

    QFile html(dir.filePath("list.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_EQ(page.count("<tr>"), csv.size());
    EXPECT_TRUE(page.contains("<td class=\"n\">1.00</td>"));

    QFile text(dir.filePath("list.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), csv.size());
    // Index 3 is the first product, after the title, the column heads and the first group's head.
    // The pattern allows any padding between the columns but wants the price at the end of the
    // line.
    EXPECT_TRUE(lines[3].contains(QRegularExpression("1\\. Item 01 +1\\.00$"))) << lines[3].toStdString();
}

TEST(Report, ExportedCellsAreTheTextsTheFormatsShow)
{
    // A number shown as a flag is exported as shown, one shown as a date as that date; a number
    // shown as one stays a number.
    const QByteArray bands = "<TfrxMasterData Name=\"M\" Top=\"0\" Height=\"20\" RowCount=\"1\">"
                           + Memo("Flag", "[1]", 0, 60, "DisplayFormat.Kind=\"fkBoolean\" DisplayFormat.FormatStr=\"No,Yes\"")
                           + "<TfrxMemoView Name=\"Day\" Left=\"100\" Top=\"0\" Width=\"80\" Height=\"18\" Text=\"[45413.75]\" "
                             "DisplayFormat.Kind=\"fkDateTime\" DisplayFormat.FormatStr=\"dd.mm.yyyy\"/>"
                             "<TfrxMemoView Name=\"Amount\" Left=\"200\" Top=\"0\" Width=\"80\" Height=\"18\" Text=\"[2.5]\" "
                             "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"/></TfrxMasterData>";
    TReport report;
    report.LoadFromData(Page(bands), "formats.fr3");
    QTemporaryDir dir;
    report.Export(dir.filePath("formats.xlsx"), TReportExportFormat::Xlsx);
    const QJsonArray rows = ReportTest::XlsxRows(dir.filePath("formats.xlsx")).value("rows").toArray();
    ASSERT_EQ(rows.size(), 1);
    // 45413.75 counts days from 30 December 1899, so it is 1 May 2024, and .75 of a day is 18:00.
    // The cell keeps that time although its format shows only the date. The flag turns 1 into the
    // second text of "No,Yes", and %2.2f becomes the sheet format 0.00.
    EXPECT_EQ(rows.at(0).toObject().value("cells").toArray(),
              QJsonArray({QJsonArray{"str", "Yes", "General"}, QJsonArray{"datetime", "2024-05-01T18:00:00", "dd\\.mm\\.yyyy"},
                          QJsonArray{"float", 2.5, "0.00"}}));
}

TEST(Report, ExportToAFolderThatIsNotThereFails)
{
    TReport report;
    LoadGroupedList(report);
    // The three formats have to fail alike, with an EReportError that starts with the file's name,
    // whatever the reason given after it.
    for (TReportExportFormat format : {TReportExportFormat::Pdf, TReportExportFormat::Csv, TReportExportFormat::Xlsx}) {
        const QString file = "/nonexistent-folder/out.file";
        try {
            report.Export(file, format);
            // Unlike FAIL, this records the failure without leaving the test, so the remaining
            // formats are still tried.
            ADD_FAILURE() << "exported to " << file.toStdString();
        } catch (const EReportError &error) {
            EXPECT_TRUE(error.Message().startsWith("Can not export report to " + file + ". Reason: ")) << error.Message().toStdString();
        }
    }
}

TEST(Report, MasterAndDetailOverLists)
{
    // Three orders; the second has no lines.
    const QList<QStringList> lines = {{"Tea", "Cake"}, {}, {"Soup"}};
    auto orders = std::make_shared<TReportListDataSet>([] { return 3; },
                                                      [](int row, const QString &name) -> QVariant {
                                                          // The orders are numbered 100, 101 and 102; 101 is
                                                          // the one without lines.
                                                          return name == "Number" ? QVariant(100 + row) : QVariant();
                                                      });
    // Row of the order whose lines are wanted. TDetails writes it and both callbacks of details
    // read it; at minus one there are no lines.
    int parent = -1;
    auto details = std::make_shared<TReportListDataSet>([&] { return parent < 0 ? 0 : int(lines[parent].size()); },
                                                       [&](int row, const QString &name) -> QVariant {
                                                           return name == "Name" ? QVariant(lines[parent][row]) : QVariant();
                                                       });
    // Passes its calls on to Inner, except that SetParentRow stores the master's row through
    // Parent. RowCount and Value then answer for that order, so the report has to call
    // SetParentRow before it reads the lines of an order. Parent points to a local of the test and
    // is not owned.
    struct TDetails : IReportDataSet {
        std::shared_ptr<TReportListDataSet> Inner;
        int *Parent;
        int FieldIndex(const QString &name) override { return Inner->FieldIndex(name); }
        int RowCount() override { return Inner->RowCount(); }
        QVariant Value(int row, int field) override { return Inner->Value(row, field); }
        void SetParentRow(int row) override { *Parent = row; }
    };
    auto detailSet = std::make_shared<TDetails>();
    detailSet->Inner = details;
    detailSet->Parent = &parent;

    // The detail line also names a field of Orders, which shows that the master's row is still
    // readable while its lines print.
    const QByteArray bands =
        "<TfrxMasterData Name=\"Orders\" Top=\"10\" Height=\"18\" DataSetName=\"Orders\" PrintIfDetailEmpty=\"True\">"
        + Memo("Number", "Order [Orders.&#34;Number&#34;]") + "</TfrxMasterData>"
        "<TfrxDetailData Name=\"Lines\" Top=\"40\" Height=\"18\" DataSetName=\"Lines\">"
        + Memo("Line", "- [Lines.&#34;Name&#34;] of [Orders.&#34;Number&#34;]") + "</TfrxDetailData>"
        "<TfrxFooter Name=\"LinesFooter\" Top=\"60\" Height=\"18\">" + Memo("Lines", "[COUNT(Lines)] lines") + "</TfrxFooter>"
        "<TfrxFooter Name=\"OrdersFooter\" Top=\"80\" Height=\"18\">" + Memo("Count", "[COUNT(Orders)] orders") + "</TfrxFooter>";
    QTemporaryDir dir;
    for (bool printEmpty : {true, false}) {
        TReport report;
        report.LoadFromData(Page(bands), "orders.fr3");
        // Overrides the value written in the template. The first band is Orders, so its place in
        // the XML above matters.
        report.EditTemplate().Pages.front().Bands.front().PrintIfDetailEmpty = printEmpty;
        report.SetDataSet("Orders", orders);
        report.SetDataSet("Lines", detailSet);
        report.ExportPdf(dir.filePath("orders.pdf"));
        const QString text = ReportTest::PdfText(dir.filePath("orders.pdf"));
        // With the flag set, order 101 prints without lines and is counted, which makes 3 orders.
        // Without it, 101 is left out of both the print and the count, which makes 2.
        if (printEmpty)
            EXPECT_TRUE(ReportTest::InOrder(text, {"Order 100", "- Tea of 100", "- Cake of 100", "2 lines", "Order 101",
                                                   "Order 102", "- Soup of 102", "1 lines", "3 orders"}))
                << text.toStdString();
        else
            EXPECT_TRUE(ReportTest::InOrder(text, {"Order 100", "- Cake of 100", "Order 102", "2 orders"}) && !text.contains("101"))
                << text.toStdString();
    }
}

TEST(Report, BuiltByHandWithBandsByTag)
{
    // A ticket: header (17), a line per product (1), the end (20); values come from the lookup.
    const QByteArray bands = "<TfrxMasterData Name=\"Header\" Tag=\"17\" Top=\"0\" Height=\"18\">" + Memo("Ticket", "Ticket [::TicketNumber]")
                           + "</TfrxMasterData><TfrxMasterData Name=\"Product\" Tag=\"1\" Top=\"20\" Height=\"18\">"
                           + Memo("Name", "[_NAME] [FormatFloat('0.00', _TOTAL_PR)]")
                           + "</TfrxMasterData><TfrxMasterData Name=\"End\" Tag=\"20\" Top=\"40\" Height=\"18\">"
                           + Memo("Bye", "Thank you[##0D0A]") + "</TfrxMasterData>";
    TReport report;
    report.LoadFromData(Page(bands, "PaperWidth=\"80\" PaperHeight=\"40\""), "ticket.fr3");
    const QList<QPair<QString, double>> items = {{"Cocoa", 2.2}, {"Bun [big]", 1.5}, {"Water", 1}, {"Tea", 1.9}, {"Cake", 3.1}};
    // Index of the product being shown. While it is negative the lookup does not answer the
    // product names.
    int current = -1;
    report.SetValueLookup([&](const QString &name, QVariant &value) {
        if (name == "::TicketNumber")
            value = 4711;
        else if (name == "_NAME" && current >= 0)
            value = items[current].first;
        else if (name == "_TOTAL_PR" && current >= 0)
            value = items[current].second;
        else if (name == "##0D0A")
            value = QStringLiteral("\r\n");
        else
            return false;
        // True tells the report that value has been filled in; the last branch above returns false
        // for names unknown here.
        return true;
    });
    // The bands come out in the order of these ShowBand calls, not by walking a data set. Setting
    // current before each call decides what the product band shows.
    report.SetManualBuild([&](TReport &r) {
        r.ShowBand(*r.BandByTag(17));
        for (current = 0; current < items.size(); ++current)
            r.ShowBand(*r.BandByTag(1));
        // The loop leaves current at 5, one past the last item. The lookup checks only for
        // negative values, so without this reset a product name asked for by the last band would
        // index beyond the list.
        current = -1;
        r.ShowBand(*r.BandByTag(20));
    });
    report.Prepare();
    EXPECT_EQ(report.PageCount(), 2);   // seven bands of 18 pixels do not fit on 30 mm
    QTemporaryDir dir;
    report.ExportPdf(dir.filePath("ticket.pdf"));
    const QString text = ReportTest::PdfText(dir.filePath("ticket.pdf"));
    // The brackets of "Bun [big]" come from a value and print unchanged, and FormatFloat turns 1
    // into 1.00.
    EXPECT_TRUE(ReportTest::InOrder(text, {"Ticket 4711", "Cocoa 2.20", "Bun [big] 1.50", "Water 1.00", "Tea 1.90", "Cake 3.10", "Thank you"}))
        << text.toStdString();
}

TEST(Report, OneBandDrawnOnItsOwn)
{
    const QByteArray bands = "<TfrxMasterData Name=\"Line\" Tag=\"1\" Top=\"0\" Height=\"18\" Stretched=\"True\">"
                           + Memo("Text", "[_NAME]", 0, 60, "StretchMode=\"smActualHeight\"") + "</TfrxMasterData>";
    TReport report;
    report.LoadFromData(Page(bands), "view.fr3");
    QString name = "Short";
    // Answers any name with the current text. name is held by reference, so assigning it changes
    // the next measurement without loading the template again.
    report.SetValueLookup([&](const QString &, QVariant &value) {
        value = name;
        return true;
    });
    const TReportBand &band = *report.BandByTag(1);
    // A text that fits leaves the band at its template height. The band is measured without a
    // Prepare.
    EXPECT_EQ(report.BandHeight(band), 18);
    name = "A much longer product name that wraps over several lines of the narrow column";
    const double tall = report.BandHeight(band);
    EXPECT_GT(tall, 50);
    // A word wider than its column (an e-mail address) wraps inside it instead of being cut.
    name = "orders@a-very-long-supplier-domain.example.com";
    EXPECT_GT(report.BandHeight(band), 30);
    // Back to the text that tall was measured with, because the image below is sized for it.
    name = "A much longer product name that wraps over several lines of the narrow column";

    // The extra 10 pixels leave 5 above the band, where it is drawn, and 5 below it.
    QImage image(300, int(tall) + 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    report.DrawBand(band, painter, QPointF(5, 5));
    painter.end();
    // Counts pixel rows with at least one dark pixel; the break moves on to the next row after the
    // first hit.
    int darkRows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++darkRows;
                break;
            }
    EXPECT_GT(darkRows, 30);   // several lines of text
}

TEST(Report, TemplateQueriesRunThroughTheProgramsDatabase)
{
    // Written out in full instead of using Page, because the query sits on a data page of its own
    // ahead of the report page. Its two parameters are expressions: one reads the variable
    // GROUP_ID, the other the report's Date.
    const QByteArray content =
        "<TfrxReport><TfrxDataPage Name=\"Data\">"
        "<TfrxBDEQuery Name=\"ProductQuery\" UserName=\"ProductQuery\" DatabaseName=\"DRAVIK\" SQL.Text=\"select NAME from PRODUCT where N_GROUP = :GROUP and D_FROM &#60;= :TODAY\">"
        "<Parameters><item Name=\"GROUP\" DataType=\"ftInteger\" Expression=\"&#60;GROUP_ID&#62;\"/>"
        "<item Name=\"TODAY\" DataType=\"ftDate\" Expression=\"Date\"/></Parameters></TfrxBDEQuery>"
        "</TfrxDataPage><TfrxReportPage Name=\"P\" PaperWidth=\"100\" PaperHeight=\"100\">"
        "<TfrxMasterData Name=\"M\" Height=\"18\" DataSetName=\"ProductQuery\">" + Memo("N", "[ProductQuery.&#34;NAME&#34;]")
        + "</TfrxMasterData></TfrxReportPage></TfrxReport>";
    QString sql, database;
    QVariantMap params;
    // The opener is set on ReportSettings and not on the report, so it outlasts this report. It
    // receives the query and its evaluated parameters, and returns the rows to print.
    ReportSettings::SetQueryOpener([&](const TReportQuery &query, const QVariantMap &values) -> std::shared_ptr<IReportDataSet> {
        sql = query.SQL;
        database = query.DatabaseName;
        params = values;
        auto rows = std::make_shared<TReportMemTable>(QStringList{"NAME"});
        rows->AppendRow({"Apple"});
        rows->AppendRow({"Pear"});
        return rows;
    });
    TReport report;
    report.LoadFromData(content, "query.fr3");
    report.SetVariable("GROUP_ID", 7);
    // Taken before Prepare so that a run across midnight still passes: the check below accepts
    // this day or the current one.
    const QDate before = QDate::currentDate();
    report.Prepare();
    // The opener refers to sql, database and params of this test, so it must be removed before
    // they go out of scope.
    ReportSettings::SetQueryOpener(nullptr);
    EXPECT_EQ(database, "DRAVIK");
    // The character reference in the attribute has become a less-than sign, while the parameter
    // marks stay in the SQL and their values travel separately.
    EXPECT_EQ(sql, "select NAME from PRODUCT where N_GROUP = :GROUP and D_FROM <= :TODAY");
    EXPECT_EQ(params.value("GROUP"), QVariant(7));
    const QDate today = params.value("TODAY").toDate();   // the report's own names reach parameters too
    EXPECT_TRUE(today == before || today == QDate::currentDate()) << params.value("TODAY").toString().toStdString();
    QTemporaryDir dir;
    report.ExportPdf(dir.filePath("query.pdf"));
    EXPECT_TRUE(ReportTest::InOrder(ReportTest::PdfText(dir.filePath("query.pdf")), {"Apple", "Pear"}));
}

TEST(Report, BandFilterAndCurrentValues)
{
    TReport report;
    LoadGroupedList(report);
    // Only the rows of a selection print; the group bands are left out (rows still count per group).
    report.SetBandFilter([&](const TReportBand &band) {
        // While the filter runs, the report's current band is the very one it is asked about,
        // which lets the filter read the current row.
        EXPECT_EQ(report.CurrentBand(), &band);
        if (band.Kind == TBandKind::GroupHeader || band.Kind == TBandKind::GroupFooter)
            return false;
        // Other bands, such as the grand total, always print; only the product rows are chosen by
        // name.
        if (band.Name != "MasterData1")
            return true;
        const QString name = report.CurrentValue("Products", "NAME").toString();
        return name == "Item 03" || name == "Item 20";
    });
    QTemporaryDir dir;
    report.ExportPdf(dir.filePath("selection.pdf"));
    const QString text = ReportTest::PdfText(dir.filePath("selection.pdf"));
    // Item 03 costs 1.50 and Item 20 costs 5.75, so the grand total of 7.25 covers just the
    // printed rows. Both are numbered 1, as each is the first printed row of its group.
    EXPECT_TRUE(ReportTest::InOrder(text, {"1. Item 03", "1. Item 20", "Grand total 7.25"})) << text.toStdString();
    EXPECT_FALSE(text.contains("Group"));
    EXPECT_FALSE(text.contains("Item 04"));
    EXPECT_EQ(report.CurrentBand(), nullptr);
}

TEST(Report, TheShippedTicketViewDrawsATicket)
{
    TReport report;
    // This is the form from the source tree, not a fixture. The value names and band tags below
    // have to match it, so a change to the form may need one here.
    report.LoadFromFile(TestSupport::SourceDir() + "/forms/TicketView.fr3");
    QHash<QString, QVariant> values = {{"::CompanyName", "Corner Shop"}, {"::TicketHeader", "Market Square 3"},
                                       {"::TicketNumber", 812},          {"::TicketDateTime", QDateTime(QDate(2024, 5, 2), QTime(12, 5))},
                                       {"::PosName", "Shop till"},       {"::UserName", "Anna"},
                                       {"Qty", 2},                       {"LongName", "Cocoa"},
                                       {"TotalPrice", 4.4},              {"_TOTAL_PR", 4.4},
                                       {"Name", "Cash"},                 {"Total", 5.0},
                                       {"::TicketFooter", "Thank you"}};
    report.SetValueLookup([&](const QString &name, QVariant &value) {
        if (!values.contains(name))
            return false;
        value = values.value(name);
        return true;
    });
    const double oneLine = report.BandHeight(*report.BandByTag(17));
    // The lookup reads values by reference, so the longer header counts in the next BandHeight
    // call.
    values["::TicketHeader"] = "Market Square 3\nSpringfield";
    EXPECT_GT(report.BandHeight(*report.BandByTag(17)), oneLine);   // the header lines stretch the band

    QImage ticket(302, 400, QImage::Format_RGB32);
    ticket.fill(Qt::white);
    QPainter painter(&ticket);
    double y = 0;
    // The bands are stacked: each is drawn at y, then y grows by its height. Both calls use the
    // same values, so the height fits what was drawn.
    for (int tag : {17, 1, 2, 19, 20}) {
        const TReportBand *band = report.BandByTag(tag);
        // Ends the test on a missing tag, before the pointer is used below.
        ASSERT_TRUE(band) << tag;
        report.DrawBand(*band, painter, QPointF(0, y));
        y += report.BandHeight(*band);
    }
    painter.end();
    int inked = 0;
    // Rows are read down to y, the sum of the band heights, so the bands together have to fit in
    // the image's 400 rows.
    for (int row = 0; row < int(y); ++row)
        for (int x = 0; x < ticket.width(); ++x)
            if (qGray(ticket.pixel(x, row)) < 128) {
                ++inked;
                break;
            }
    EXPECT_GT(inked, int(y) / 3);
}

TEST(Report, TablesAndQueriesAreCopiedAtTheirCursor)
{
    // Declared first so that it is destroyed last, after the table and the query that use its
    // files.
    QTemporaryDir dir;
    TTable table;
    table.SetDatabaseName(dir.path());
    table.SetTableName("ITEMS.DBF");
    table.FieldDefs().Add("C_NAME", ftString, 20);
    table.FieldDefs().Add("N_PRICE", ftFloat);
    table.CreateTable();
    table.Open();
    const std::pair<const char *, double> rows[] = {{"Tea", 1.5}, {"Cake [big]", 3.25}, {"Soup", 4}};
    for (const auto &[name, price] : rows) {
        table.Append();
        table.FieldByName("C_NAME").SetAsString(name);
        table.FieldByName("N_PRICE").SetAsFloat(price);
        table.Post();
    }
    // Hides Tea at 1.5 and leaves Cake at 3.25 and Soup at 4, so the copy must have two rows. This
    // shows that the copy follows the table's filter.
    table.SetFilter("N_PRICE > 2");
    table.SetFiltered(true);
    const auto copy = TReportMemTable::FromTable(table);
    ASSERT_EQ(copy->RowCount(), 2);
    EXPECT_EQ(copy->FieldNames(), QStringList({"C_NAME", "N_PRICE"}));
    // The lower-case name has to find C_NAME: fields are looked up without regard to case.
    EXPECT_EQ(copy->Value(0, copy->FieldIndex("c_name")), QVariant("Cake [big]"));
    EXPECT_DOUBLE_EQ(copy->Value(1, copy->FieldIndex("N_PRICE")).toDouble(), 4);
    // Closed before the query below opens the same table.
    table.Close();

    TQuery query;
    query.SetDatabaseName(dir.path());
    // The query reads the table by itself, without the filter set above, and finds the one row
    // under 2.
    query.SetSQL("select C_NAME from ITEMS where N_PRICE < 2");
    query.Open();
    const auto fromQuery = TReportMemTable::FromQuery(query);
    ASSERT_EQ(fromQuery->RowCount(), 1);
    EXPECT_EQ(fromQuery->Value(0, 0), QVariant("Tea"));
}

TEST(Report, TextsThatDoNotFitStayInsideTheirObject)
{
    // Unwrapped texts wider or taller than their object, as narrowed grid columns have them.
    const QByteArray bands = "<TfrxMasterData Name=\"M\" Top=\"0\" Height=\"60\" RowCount=\"1\">"
                           + Memo("Wide", "WWWWWWWWWWWWWWWWWWWWWWWW", 0, 60, "WordWrap=\"False\"")
                           + "<TfrxMemoView Name=\"Tall\" Left=\"0\" Top=\"30\" Width=\"100\" Height=\"18\" Font.Height=\"-40\" "
                             "WordWrap=\"False\" Text=\"Tall\"/></TfrxMasterData>";
    TReport report;
    report.LoadFromData(Page(bands), "clip.fr3");
    report.Prepare();
    // One image pixel a template pixel; the body starts 5 mm in.
    const QImage image = ReportTest::PageImage(report);
    // The 5 mm margins in image pixels; the object positions below are added to them.
    const int left = int(5 * PixelsPerMm), top = int(5 * PixelsPerMm);
    const auto inked = [&](const QRect &area) { return ReportTest::DarkPixels(image, area, 160) > 0; };
    EXPECT_TRUE(inked(QRect(left, top, 60, 18)));
    // The object ends at 60. The checked area starts two pixels further right, so that ink on the
    // very edge does not count.
    EXPECT_FALSE(inked(QRect(left + 62, top, 200, 18))) << "the wide text runs past its object";
    EXPECT_TRUE(inked(QRect(left, top + 30, 100, 18)));
    // The tall object runs from 30 to 48, and the check starts at 50 for the same reason.
    EXPECT_FALSE(inked(QRect(left, top + 50, 100, 30))) << "the tall text runs below its object";
}

TEST(Report, AppendedReportsMakeOneDocument)
{
    // Returns a loaded but unprepared report with one title band; text and paper tell the sections
    // apart.
    const auto section = [](const QByteArray &text, const char *paper) {
        auto report = std::make_unique<TReport>();
        report->LoadFromData(Page("<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"20\">" + Memo("Title", text) + "</TfrxReportTitle>", paper),
                             "section.fr3");
        return report;
    };
    auto document = section("First section", "PaperWidth=\"100\" PaperHeight=\"100\"");
    document->Prepare();
    // The appended report is handed over as a temporary unique pointer, so the test keeps no
    // access to it except through document.
    document->AppendReport(section("Second section", "PaperWidth=\"148\" PaperHeight=\"210\""));   // prepared here
    document->AppendReport(section("Third section", "PaperWidth=\"100\" PaperHeight=\"100\""));
    ASSERT_EQ(document->PageCount(), 3);
    // An appended page keeps its own paper size instead of taking that of the first report.
    EXPECT_EQ(document->PageSize(1), QSizeF(148, 210));
    int inReport = -1;
    // Pages are numbered from 0 across the whole document. Index 2 belongs to the third section,
    // where it is page 0, and index 3 is past the end and gives null.
    EXPECT_NE(document->ReportOfPage(2, inReport), document.get());
    EXPECT_EQ(inReport, 0);
    EXPECT_EQ(document->ReportOfPage(3, inReport), nullptr);

    QTemporaryDir dir;
    document->ExportPdf(dir.filePath("document.pdf"));
    EXPECT_TRUE(ReportTest::InOrder(ReportTest::PdfText(dir.filePath("document.pdf")), {"First section", "Second section", "Third section"}));
    // The export to cells has to cover the appended reports as well, in the same order as the PDF.
    document->Export(dir.filePath("document.csv"), TReportExportFormat::Csv);
    QFile csv(dir.filePath("document.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ReportTest::InOrder(QString::fromUtf8(csv.readAll()), {"First section", "Second section", "Third section"}));
}
