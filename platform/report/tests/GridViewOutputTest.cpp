/*
 * Checks what a TReportGridView gives on paper, in export files and as shown text, and how page
 * settings are stored. Print tests pass the view to BuildGridViewReport, export the TReport as PDF
 * and read its text back; they ask for PageCount after ExportPdf. Export tests mostly write a file
 * through GridExport or ExportGrid and read it again, so that types and formats are checked as
 * stored. SalesView supplies a grouped view whose sums are known, and the expected numbers follow
 * from its records.
 */
#include "platform/report/GridExport.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"
#include "platform/report/ReportGridView.h"
#include "ReportTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractTableModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace ReportTest;

// Sales by region and shop: three regions of two shops, `perShop` items each; amounts in
// quarters, the first item of every shop sold for nothing (shown blank by its pattern).
struct SalesView {
    TReportGridView View;
    // Column indexes as AddColumn returned them; the tests pass them on to Value, SetValue, sort
    // and the column options.
    int Region = 0, Shop = 0, Item = 0, Amount = 0, Qty = 0;

    // `onDemand`: the records are read through SetRecordSource instead of appended.
    explicit SalesView(int perShop = 5, bool onDemand = false)
    {
        View.resize(800, 600);
        View.SetCaption("Sales");
        View.BeginFill();
        const int labels = View.AddBand({.Caption = "Labels"});
        const int values = View.AddBand({.Caption = "Values"});
        Region = View.AddColumn({.Caption = "Region", .Band = labels});
        Shop = View.AddColumn({.Caption = "Shop", .Kind = TReportColumnKind::Integer, .Band = labels});
        Item = View.AddColumn({.Caption = "Item", .Width = 160, .Band = labels});
        // The three parts of the pattern serve positive, negative and zero amounts. The last is a
        // single blank.
        Amount = View.AddColumn({.Caption = "Amount", .Kind = TReportColumnKind::Float, .DisplayFormat = "0.00;-0.00; ", .Band = values});
        Qty = View.AddColumn({.Caption = "Qty", .Kind = TReportColumnKind::Integer, .Band = values});
        View.SetSummaries(Amount, TGridSummaryKind::Sum, TGridSummaryKind::Sum);
        View.SetSummaries(Qty, TGridSummaryKind::Sum, TGridSummaryKind::Sum);
        // The second argument is the nesting level: shops are grouped within regions.
        View.SetGroupColumn(Region, 0);
        View.SetGroupColumn(Shop, 1);
        View.SetGroupFooters(TGridFooterMode::WhenExpanded);
        View.SetShowFooter(true);
        // Shared, because the lambda given to SetRecordSource is still called after this
        // constructor has returned. It holds a copy of the pointer; a reference to a local vector
        // would dangle.
        auto records = std::make_shared<std::vector<QVariantList>>();
        int n = 0;
        // The regions are not added in alphabetical order, yet their groups come out as East,
        // North, South. The item number runs on through the shops: with perShop = 2 North has
        // items 01 to 04, South 05 to 08 and East 09 to 12. Within a shop the amounts are 0, 0.25,
        // 0.5 and so on, the quantities 1, 2, 3.
        for (const char *region : {"North", "South", "East"})
            for (int shop = 1; shop <= 2; ++shop)
                for (int i = 0; i < perShop; ++i, ++n)
                    records->push_back({region, shop, QStringLiteral("Item %1").arg(n + 1, 2, 10, QChar(u'0')), i * 0.25, i + 1});
        // Both ways deliver the same cells in the same order, so their results can be compared.
        // value(column) gives an invalid QVariant for a column outside the record, where at()
        // requires a valid index.
        if (onDemand)
            View.SetRecordSource(int(records->size()), [records](int record, int column) { return records->at(record).value(column); });
        else
            for (const QVariantList &record : *records)
                View.AppendRecord(record);
        View.EndFill();
    }
};

TEST(GridViewPrint, HeaderFooterPageNumbersAndAPagePerGroup)
{
    SalesView sales;
    QTemporaryDir dir;
    TGridPrintPage page;
    page.ReportTitle = "Sales by region";
    page.Header = {"Quarro Foods", "Week 12", ""};
    page.Footer = {"Printed at [Date & Time Printed] by Anna", "", "Page [Page #] from [Total Pages]"};

    // Expanded, one region per page: each page shows its region only, under the repeated heads.
    TReport report;
    // A new page starts for a group of the outer level, the region, and not for a shop, hence
    // three pages.
    BuildGridViewReport(report, sales.View, page, {.Expanded = true, .PagePerGroup = true});
    const QString pdf = dir.filePath("sales.pdf");
    report.ExportPdf(pdf);
    ASSERT_EQ(report.PageCount(), 3);
    // In the order of the sorted groups, not of the records, so regions[p - 1] is the region of
    // page p.
    const char *regions[] = {"East", "North", "South"};
    for (int p = 1; p <= 3; ++p) {
        const QString text = PdfText(pdf, p);
        QString missing;
        // Page 1 already has to say "from 3", so the page count must be known before its footer
        // text is final.
        EXPECT_TRUE(InOrder(text, {"Quarro Foods", "Week 12", "Labels", "Values", "Region", "Amount",
                                   QStringLiteral("Region: %1").arg(regions[p - 1]), "Shop: 1", "Item", "Shop: 2",
                                   QStringLiteral("Page %1 from 3").arg(p)},
                            &missing))
            << "page " << p << " lacks " << missing.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains("Printed at ")) << p;
        EXPECT_FALSE(text.contains("[Page #]")) << p;
        for (int other = 0; other < 3; ++other) {
            if (other != p - 1) {
                EXPECT_FALSE(text.contains(QStringLiteral("Region: %1").arg(regions[other]))) << p;
            }
        }
    }
    EXPECT_TRUE(PdfText(pdf, 1).contains("Sales by region"));
    // The total footer closes the last page: the sums of all amounts and quantities.
    EXPECT_TRUE(PdfText(pdf, 3).contains("15.00"));   // 6 shops x (0 + .25 + .5 + .75 + 1)
    EXPECT_TRUE(PdfText(pdf, 3).contains("90"));      // 6 shops x (1 + ... + 5)

    // As shown (all closed): group rows only, on one page.
    TReport shown;
    // The same view without options has to print closed, so building the expanded report must not
    // have opened the groups of the view itself.
    BuildGridViewReport(shown, sales.View, page);
    const QString closed = dir.filePath("closed.pdf");
    shown.ExportPdf(closed);
    EXPECT_EQ(shown.PageCount(), 1);
    const QString text = PdfText(closed);
    EXPECT_TRUE(InOrder(text, {"Region: East", "Region: North", "Region: South", "Page 1 from 1"}));
    EXPECT_FALSE(text.contains("Item 01"));
    EXPECT_FALSE(text.contains("Shop: 1"));
}

// A grid far wider than the paper is narrowed to it, but its footers and totals of up to twelve
// digits keep the room they need as printed: the other columns give it.
TEST(GridViewPrint, NarrowedToThePaperTotalsStayWhole)
{
    // With 100 records the totals are 123456, 17577524.18 and 987654321012, the last with twelve
    // digits.
    for (const double amount : {1234.56, 175775.2418, 9876543210.12}) {
        TReportGridView view;
        view.resize(800, 600);
        view.BeginFill();
        const int region = view.AddColumn({.Caption = "Region"});
        view.AddColumn({.Caption = "Item", .Width = 3000});
        // Item asks for 3000 and Amount for 20, so narrowing both by the same factor would leave
        // the amounts almost no room.
        const int total = view.AddColumn({.Caption = "Amount", .Kind = TReportColumnKind::Float, .Width = 20});
        view.SetSummaries(total, TGridSummaryKind::Sum, TGridSummaryKind::Sum);
        view.SetGroupColumn(region, 0);
        view.SetGroupFooters(TGridFooterMode::Always);
        view.SetShowFooter(true);
        for (int i = 0; i < 100; ++i)
            view.AppendRecord({i % 2 ? "North" : "South", QStringLiteral("Item %1").arg(i), amount});
        view.EndFill();
        TReport report;
        BuildGridViewReport(report, view, TGridPrintPage{}, {.Expanded = true});
        const QList<int> shown = view.ShownColumns();
        // A cell is named after its band and its place among the shown columns, counted from 1.
        const QString cellName = QStringLiteral("Cell%1").arg(shown.indexOf(total) + 1);
        const QString footer = view.Rows().FooterText(total);
        ASSERT_GE(footer.size(), 9);
        int checked = 0;
        for (const TReportBand &band : report.Template().Pages.at(0).Bands) {
            if (band.Name != "Total" && band.Name != "GroupFooter")
                continue;
            for (const TReportObject &cell : band.Objects) {
                if (cell.Name != band.Name + cellName)
                    continue;
                ++checked;
                // The total is the widest text of the column: the group sums are half of it.
                EXPECT_LE(QFontMetricsF(cell.Font).horizontalAdvance(footer), cell.Rect.width()) << qPrintable(footer);
            }
        }
        // One cell in the group footer and one in the total. Without this count, renamed bands or
        // cells would let the loop pass with nothing measured.
        EXPECT_EQ(checked, 2) << qPrintable(footer);
    }
}

TEST(GridViewPrint, LongListsRepeatTheHeadsOnEveryPage)
{
    SalesView sales(40);   // 240 rows
    // The report prints the groups as shown unless told otherwise, so they are opened here to fill
    // several pages.
    sales.View.ExpandAll();
    TReport report;
    TGridPrintPage page;
    page.Footer.Right = "Page [Page #] from [Total Pages]";
    BuildGridViewReport(report, sales.View, page);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    report.ExportPdf(pdf);
    ASSERT_GE(report.PageCount(), 4);
    for (int p = 1; p <= report.PageCount(); ++p)
        EXPECT_TRUE(InOrder(PdfText(pdf, p), {"Labels", "Region", "Qty", QStringLiteral("Page %1 from %2").arg(p).arg(report.PageCount())}))
            << "page " << p;
}

TEST(GridViewExport, XlsxKeepsNumbersAndOutlineLevels)
{
    SalesView sales(2);
    sales.View.ExpandToLevel(1);   // the export opens everything anyway
    QTemporaryDir dir;
    const QString file = dir.filePath("sales.xlsx");
    GridExport::Write(sales.View, file, TReportExportFormat::Xlsx, true, "Sales");
    const QJsonObject sheet = XlsxRows(file);
    const QJsonArray rows = sheet.value("rows").toArray();
    // Two heading rows, then for each of the three regions a group row, two shops and a footer,
    // then the total. A shop takes a group row, two items and a footer, so a region has 1 + 2 x 4
    // + 1 = 10 rows and the sheet 2 + 30 + 1 = 33.
    ASSERT_EQ(rows.size(), 2 + 3 * (1 + 2 * (1 + 2 + 1) + 1) + 1);

    // A cell comes back as an array of type, value and number format, or as null when it is empty.
    const auto cell = [&](int row, int column) { return rows.at(row).toObject().value("cells").toArray().at(column); };
    const auto level = [&](int row) { return rows.at(row).toObject().value("level").toInt(); };
    // Band captions across their columns, then the heads.
    EXPECT_EQ(cell(0, 0).toArray().at(1).toString(), "Labels");
    EXPECT_EQ(cell(0, 3).toArray().at(1).toString(), "Values");
    // Labels spans Region, Shop and Item, Values the two columns after them, so the second caption
    // stands in column 3, the first cell of its range.
    EXPECT_EQ(sheet.value("merged").toArray(), QJsonArray({"A1:C1", "D1:E1"}));
    EXPECT_EQ(cell(1, 4).toArray().at(1).toString(), "Qty");

    struct Case { int row; int level; int column; const char *type; QVariant value; };
    // Rows 2 to 11 are East: its group row, shop 1 with items 09 and 10 and a footer in row 6,
    // shop 2 in rows 7 to 10, the region's footer in row 11. A footer lies one level deeper than
    // its group row, like the rows inside the group. Amounts add up to 0.25 a shop, 0.5 a region
    // and 1.5 in all, quantities to 3 a shop and 18 in all.
    const Case cases[] = {
        {2, 0, 0, "str", "Region: East"},
        {3, 1, 0, "str", "Shop: 1"},
        {4, 2, 2, "str", "Item 09"},
        {4, 2, 3, "", QVariant()},          // an amount of 0 shows blank, and stays empty
        {4, 2, 4, "int", 1},
        {5, 2, 3, "float", 0.25},
        {5, 2, 1, "int", 1},                // the shop number stays a number
        {6, 2, 3, "float", 0.25},           // the shop's footer: its sum
        {6, 2, 4, "int", 3},
        {11, 1, 3, "float", 0.5},           // the region's footer
        {int(rows.size()) - 1, 0, 3, "float", 1.5},   // the total
        {int(rows.size()) - 1, 0, 4, "int", 18},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(level(c.row), c.level) << "row " << c.row;
        const QJsonValue value = cell(c.row, c.column);
        // An invalid QVariant in the table stands for an empty cell, which has no type or value to
        // compare.
        if (!c.value.isValid()) {
            EXPECT_TRUE(value.isNull()) << "row " << c.row << " column " << c.column;
            continue;
        }
        EXPECT_EQ(value.toArray().at(0).toString(), c.type) << "row " << c.row << " column " << c.column;
        EXPECT_EQ(value.toArray().at(1).toVariant(), c.value) << "row " << c.row << " column " << c.column;
    }
}

TEST(GridViewExport, HtmlAndXmlEscapeTextsAndTextSeparatesFields)
{
    TReportGridView view;
    const int name = view.AddColumn({.Caption = "Name <first>"});
    const int price = view.AddColumn({.Caption = "Price", .Kind = TReportColumnKind::Float, .DisplayFormat = "0.00"});
    view.AppendRecord({"Fish & \"Chips\" <large> 'to go'", 4.5});
    view.AppendRecord({"Tea; hot", 2});
    view.SetSummaries(price, TGridSummaryKind::None, TGridSummaryKind::Sum);
    view.SetShowFooter(true);
    (void)name;

    QTemporaryDir dir;
    for (const auto &[file, format] : {std::pair{"list.html", TReportExportFormat::Html}, std::pair{"list.xml", TReportExportFormat::Xml}}) {
        const QString path = dir.filePath(file);
        GridExport::Write(view, path, format, true, "List & <prices>");
        // The exit code tells whether the text is well-formed, so the HTML has to be well-formed
        // XML too. If xmllint is not installed, waitForFinished returns false and the test fails.
        QProcess lint;
        lint.start("xmllint", {"--noout", path});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode(), 0) << file << ": " << lint.readAllStandardError().toStdString();
        QFile read(path);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(read.readAll());
        // The match stops before the quotes, so it holds however those are escaped.
        EXPECT_TRUE(text.contains("Fish &amp; ")) << file;
        EXPECT_TRUE(text.contains("&lt;large&gt;")) << file;
        EXPECT_TRUE(text.contains("6.5")) << file;   // the total
    }
    const QString txt = dir.filePath("list.txt");
    GridExport::Write(view, txt, TReportExportFormat::Text, true);
    QFile read(txt);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(read.readAll());
    // A field with a semicolon or a quote is put in quotes and its own quotes are doubled, while
    // angle brackets and apostrophes stay as they are. Amounts follow the pattern, so 2 becomes
    // 2.00, and the total row has an empty first field.
    EXPECT_TRUE(InOrder(text, {"Name <first>;Price", "Fish & \"\"Chips\"\" <large> 'to go'\";4.50", "\"Tea; hot\";2.00", ";6.50"}))
        << text.toStdString();
}

TEST(GridViewExport, ExportTextHookGivesCaptionsInsteadOfKeys)
{
    SalesView sales(1);
    // This is a copy, so the hook has no effect until SetColumnOptions hands it back.
    TGridColumnOptions shop = sales.View.ColumnOptions(sales.Shop);
    shop.ExportText = [](const TGridTextArgs &args, QString &text) { text = QStringLiteral("Shop %1").arg(args.Value.toInt()); };
    sales.View.SetColumnOptions(sales.Shop, shop);
    // TableOf gives the table without writing a file. Rows 0 and 1 are the headings, 2 is the
    // region East, 3 its shop 1 and 4 the single item of that shop.
    const ReportExport::TExportTable table = GridExport::TableOf(sales.View, true);
    // Row 4: the first data row; its shop is a text now, its quantity still a number.
    ASSERT_GT(table.Rows.size(), size_t(4));
    EXPECT_EQ(table.Rows[4][1].Text, "Shop 1");
    EXPECT_FALSE(table.Rows[4][1].Value.isValid());
    EXPECT_EQ(table.Rows[3][0].Text, "Shop: Shop 1");   // the group row too
    EXPECT_EQ(table.Rows[4][4].Value.toDouble(), 1.0);
}

// A model with no column kinds: one row of shown texts over their edit values.
class TPlainRow : public QAbstractTableModel {
public:
    // One pair for a column: the text for DisplayRole and the value for EditRole. It must be
    // filled before the model is used, as no change signals are sent.
    std::vector<std::pair<QString, QVariant>> Cells;
    // A valid parent is a cell, and cells of a table have no children, so Qt expects 0 for it.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(Cells.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto &[text, value] = Cells.at(index.column());
        // Other roles get an invalid QVariant, so the exporter finds no hint there and has to go
        // by the value.
        return role == Qt::DisplayRole ? QVariant(text) : role == Qt::EditRole ? value : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("C%1").arg(section)) : QVariant();
    }
};

TEST(GridViewExport, PlainModelCellsAreTypedByTheirValue)
{
    TPlainRow model;
    // The type of the edit value decides, not the look of the text: "0042" is a string and keeps
    // its zeros, while the dates and 12.5 are exported as dates and a number.
    model.Cells = {{"0042", QStringLiteral("0042")},
                   {"01-03-2024", QDate(2024, 3, 1)},
                   {"01-03-2024 14:30", QDateTime(QDate(2024, 3, 1), QTime(14, 30))},
                   {"12.50", 12.5}};
    QTemporaryDir dir;
    const QString file = dir.filePath("plain.xlsx");
    ExportGrid(model, file, TReportExportFormat::Xlsx, "Plain");
    // Row 0 holds the heads, so the data is in row 1.
    const QJsonArray cells = XlsxRows(file).value("rows").toArray().at(1).toObject().value("cells").toArray();
    struct Case { int column; const char *type; QVariant value; };
    const Case cases[] = {
        {0, "str", "0042"},
        {1, "datetime", "2024-03-01T00:00:00"},
        {2, "datetime", "2024-03-01T14:30:00"},
        {3, "float", 12.5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cells.at(c.column).toArray().at(0).toString(), c.type) << c.column;
        EXPECT_EQ(cells.at(c.column).toArray().at(1).toVariant(), c.value) << c.column;
    }
}

TEST(GridViewExport, SpreadsheetsKeepDatesNumbersAndCodes)
{
    TReportGridView view;
    const int code = view.AddColumn({.Caption = "Code"});
    const int day = view.AddColumn({.Caption = "Day", .Kind = TReportColumnKind::DateTime, .DisplayFormat = "dd.mm.yyyy"});
    const int moment = view.AddColumn({.Caption = "Moment", .Kind = TReportColumnKind::DateTime, .DisplayFormat = "dd/mm/yyyy hh:nn"});
    const int week = view.AddColumn({.Caption = "Week", .Kind = TReportColumnKind::DateTime});
    const int amount = view.AddColumn({.Caption = "Amount", .Kind = TReportColumnKind::Float, .DisplayFormat = "0.00"});
    // A hook that writes a caption for the date: the cell is that text, not a date.
    TGridColumnOptions weekOptions = view.ColumnOptions(week);
    weekOptions.ExportText = [](const TGridTextArgs &, QString &text) { text = QStringLiteral("Week 9"); };
    view.SetColumnOptions(week, weekOptions);
    view.BeginFill();
    // Dates go in as a day number, a QDateTime and a QDate. Day numbers count from 30 December
    // 1899, which makes 45352 the first of March 2024.
    view.AppendRecord({"0042", 45352.0, QDateTime(QDate(2024, 3, 1), QTime(14, 30)), QDate(2024, 3, 1), 12.5});   // a day number
    view.AppendRecord({"=SUM(A1:A9)", QDate(2024, 2, 29), QDateTime(QDate(2024, 12, 31), QTime(23, 59)), QDate(2024, 3, 1), -3.0});
    view.AppendRecord({"-", QDate(1899, 1, 1), QVariant(), QVariant(), QVariant()});   // before the spreadsheets' days: text
    view.EndFill();
    (void)code, (void)day, (void)moment, (void)amount;

    QTemporaryDir dir;
    const QString file = dir.filePath("dates.xlsx");
    GridExport::Write(view, file, TReportExportFormat::Xlsx, true, "Dates");
    const QJsonArray rows = XlsxRows(file).value("rows").toArray();
    // One row of heads and three records: without bands there is no caption row, and no footer is
    // shown.
    ASSERT_EQ(rows.size(), 4);
    const auto cell = [&](int row, int column) { return rows.at(row).toObject().value("cells").toArray().at(column).toArray(); };
    struct Case { int row, column; const char *type; QVariant value; const char *format; };
    // Patterns are translated for the spreadsheet: nn for minutes becomes mm, and literal dots are
    // escaped. A text that begins with an equals sign stays text and does not become a formula.
    // The whole amount -3 is read back as "int" although its column is Float, and its format still
    // asks for two decimals.
    const Case cases[] = {
        {1, 0, "str", "0042", "General"},
        {1, 1, "datetime", "2024-03-01T00:00:00", "dd\\.mm\\.yyyy"},
        {1, 2, "datetime", "2024-03-01T14:30:00", "dd/mm/yyyy hh:mm"},
        {1, 3, "str", "Week 9", "General"},
        {1, 4, "float", 12.5, "0.00"},
        {2, 0, "str", "=SUM(A1:A9)", "General"},
        {2, 1, "datetime", "2024-02-29T00:00:00", "dd\\.mm\\.yyyy"},
        {2, 2, "datetime", "2024-12-31T23:59:00", "dd/mm/yyyy hh:mm"},
        {2, 4, "int", -3, "0.00"},
        {3, 1, "str", "01.01.1899", "General"},
    };
    for (const Case &c : cases) {
        const QJsonArray value = cell(c.row, c.column);
        EXPECT_EQ(value.at(0).toString(), c.type) << c.row << "," << c.column;
        EXPECT_EQ(value.at(1).toVariant(), c.value) << c.row << "," << c.column;
        EXPECT_EQ(value.at(2).toString(), c.format) << c.row << "," << c.column;
    }

    // The XML spreadsheet has the same dates, typed, with their format.
    const QString xml = dir.filePath("dates.xml");
    GridExport::Write(view, xml, TReportExportFormat::Xml, true, "Dates");
    QFile read(xml);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(read.readAll());
    EXPECT_TRUE(text.contains("<ss:NumberFormat ss:Format=\"dd\\.mm\\.yyyy\"/>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<ss:Data ss:Type=\"DateTime\">2024-03-01T14:30:00.000</ss:Data>")) << text.toStdString();
    // Typed as a number, the code would lose its leading zeros.
    EXPECT_TRUE(text.contains("<ss:Data ss:Type=\"String\">0042</ss:Data>")) << text.toStdString();
}

// Records read on demand are grouped, sorted, summed and exported as copied ones are; records
// appended after them follow them, and only those take SetValue.
TEST(ReportGridView, RecordsReadOnDemandShowAsCopiedOnes)
{
    QTemporaryDir dir;
    // Indexed by onDemand: 0 for the copied records, 1 for those read through the source.
    QJsonObject sheets[2];
    for (const bool onDemand : {false, true}) {
        SalesView sales(2, onDemand);
        // Sorting needs the amounts too, so it has to fetch them through the source when the
        // records are not copied.
        sales.View.Rows().sort(sales.Amount, Qt::DescendingOrder);
        const QString file = dir.filePath(onDemand ? "read.xlsx" : "copied.xlsx");
        GridExport::Write(sales.View, file, TReportExportFormat::Xlsx, true, "Sales");
        sheets[onDemand] = XlsxRows(file);
    }
    // Two empty results would be equal as well, so there must be rows before the comparison
    // counts.
    ASSERT_FALSE(sheets[0].value("rows").toArray().isEmpty());
    EXPECT_EQ(sheets[1], sheets[0]);

    SalesView sales(1, true);
    ASSERT_EQ(sales.View.RecordCount(), 6);
    // The records of the source keep the numbers 0 to 5, and the appended one becomes 6.
    const int own = sales.View.AppendRecord({"West", 1, "Item 07", 2.5, 1});
    EXPECT_EQ(own, 6);
    EXPECT_EQ(sales.View.RecordCount(), 7);
    // Has no effect on a record of the source: the cases below still expect "Item 01" there.
    sales.View.SetValue(0, sales.Item, "changed");
    sales.View.SetValue(own, sales.Item, "Item 08");
    struct Case { int record; int column; QVariant value; };
    // Record 7 is one past the last and column 99 does not exist; both give an invalid QVariant
    // instead of an error.
    const Case cases[] = {
        {0, sales.Region, "North"}, {0, sales.Item, "Item 01"}, {5, sales.Shop, 2}, {own, sales.Item, "Item 08"},
        {own, sales.Amount, 2.5}, {7, sales.Item, QVariant()}, {0, 99, QVariant()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sales.View.Value(c.record, c.column), c.value) << c.record << " " << c.column;
    // Drops the source together with the appended record, so record 0 can no longer be read.
    sales.View.ClearRecords();
    EXPECT_EQ(sales.View.RecordCount(), 0);
    EXPECT_EQ(sales.View.Value(0, sales.Region), QVariant());
}

TEST(ReportGridView, ValuesShowByTheirPatterns)
{
    TReportGridView view;
    const int amount = view.AddColumn({.Caption = "Amount", .Kind = TReportColumnKind::Float, .DisplayFormat = "0.00;-0.00; "});
    const int when = view.AddColumn({.Caption = "Day", .Kind = TReportColumnKind::DateTime, .DisplayFormat = "dd/mm/yy"});
    const int count = view.AddColumn({.Caption = "Count", .Kind = TReportColumnKind::Integer});
    struct Case { int column; QVariant value; const char *text; };
    // Null and 0 differ: null gives an empty text, 0 the blank of the pattern's third part. The
    // day number 45358.5 is noon of 7 March 2024, of which the pattern shows the date alone. An
    // integer column rounds, so 2.6 shows as 3.
    const Case cases[] = {
        {amount, 12.345, "12.35"}, {amount, 0.0, " "}, {amount, -3.5, "-3.50"}, {amount, QVariant(), ""},
        {when, QDate(2024, 3, 7), "07/03/24"}, {when, 45358.5, "07/03/24"},   // a day number
        {count, 7, "7"}, {count, 2.6, "3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(view.ValueText(c.column, c.value), c.text) << c.column << " " << c.value.toString().toStdString();
    // Masked, because the alignment may hold a vertical flag as well.
    EXPECT_EQ(view.Rows().ColumnAlignment(amount) & Qt::AlignRight, Qt::AlignRight);
    // None of the columns sets a tag, and 0 has to find the first one added.
    EXPECT_EQ(view.ColumnByTag(0), amount);
}

TEST(GridPageSettings, StoredTextRoundTripsAndBadTextsGiveTheDefaultPage)
{
    TGridPrintPage page;
    page.PaperSize = QSizeF(148, 210);
    page.Landscape = true;
    // Left, top, right, bottom, and the stored text keeps this order. Fractions are written with a
    // point, since the comma separates the margins.
    page.Margins = QMarginsF(12.7, 10, 12.7, 5.08);
    const QString text = GridPageSettingsText(page);
    EXPECT_EQ(text, "TallricPage=1;Paper=148x210;Orientation=Landscape;Margins=12.7,10,12.7,5.08");
    TGridPrintPage read;
    ASSERT_TRUE(ReadGridPageSettings(text, read));
    EXPECT_EQ(read.PaperSize, page.PaperSize);
    EXPECT_TRUE(read.Landscape);
    EXPECT_EQ(read.Margins, page.Margins);

    // In the fourth text, side margins of 100 mm each leave 10 mm of a 210 mm page. The last one
    // lacks both the orientation and a margin.
    const char *bad[] = {
        "[dxPrintStyle]\r\nPaperSize=9\r\n",                                       // the old platform's form
        "TallricPage=1;Paper=abcx297;Orientation=Portrait;Margins=10,10,10,10",   // damaged
        "TallricPage=2;Paper=210x297;Orientation=Portrait;Margins=10,10,10,10",   // a later form
        "TallricPage=1;Paper=210x297;Orientation=Portrait;Margins=100,10,100,10", // no room left
        "TallricPage=1;Paper=210x297;Orientation=Sideways;Margins=10,10,10,10",
        "TallricPage=1;Paper=210x297;Margins=10,10,10",
    };
    for (const char *stored : bad) {
        TLogCapture log;
        TGridPrintPage loaded = page;   // not the default
        // A refused text has to set the whole default page. Neither the landscape settings from
        // before nor the readable parts of the text may remain.
        EXPECT_FALSE(LoadGridPageSettings(stored, loaded, "Week")) << stored;
        EXPECT_EQ(loaded.PaperSize, QSizeF(210, 297)) << stored;
        EXPECT_FALSE(loaded.Landscape) << stored;
        EXPECT_EQ(loaded.Margins, QMarginsF(10, 10, 10, 10)) << stored;
        // The message stays on one line even for the first text, which holds line breaks of its
        // own.
        EXPECT_EQ(log.Text().count('\n'), 0) << stored;
        EXPECT_TRUE(log.Text().contains("The page settings of Week cannot be read")) << stored;
    }
    TLogCapture quiet;
    TGridPrintPage empty = page;
    EXPECT_FALSE(LoadGridPageSettings("", empty, "Week"));
    EXPECT_EQ(empty.PaperSize, QSizeF(210, 297));
    EXPECT_TRUE(quiet.Text().isEmpty());
    // The page is back at its default by now, so Landscape shows that the stored text was applied.
    EXPECT_TRUE(LoadGridPageSettings(text, empty, "Week"));
    EXPECT_TRUE(empty.Landscape);
}

} // namespace
