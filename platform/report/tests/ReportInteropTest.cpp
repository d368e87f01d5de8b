// Templates as the designer writes them under any locale, and PDFs and spreadsheets as other
// programs read them (poppler's pdftotext, python3-openpyxl).
#include "platform/report/Report.h"
#include "platform/report/tests/ReportTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportInteropTestDetail {

// Wraps bands in a page of 100 by 100 mm with 5 mm margins. The bands go in as they are, so
// callers must escape quotes inside attributes themselves, as &#34;.
QByteArray SmallPage(const QByteArray &bands)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4.9\"><TfrxReportPage Name=\"Page1\" PaperWidth=\"100\" "
           "PaperHeight=\"100\" LeftMargin=\"5\" RightMargin=\"5\" TopMargin=\"5\" BottomMargin=\"5\">"
         + bands + "</TfrxReportPage></TfrxReport>";
}

// A fixture that does not open marks the test as failed but does not stop it; the caller then goes
// on with empty bytes.
QByteArray FixtureBytes(const QString &name)
{
    QFile file(ReportTest::Fixture(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace ReportInteropTestDetail

using namespace ReportInteropTestDetail;

TEST(ReportInterop, ATemplateWithDecimalCommasPrintsAsWithPoints)
{
    // The designer under a comma locale writes every size as "18,89765".
    const QByteArray points = FixtureBytes("GroupedList.fr3");
    QString commas = QString::fromUtf8(points);
    // Takes attributes whose name starts with a capital and whose whole value is a decimal number,
    // so Width="18.89765" becomes Width="18,89765". The version="1.0" of the XML declaration
    // starts in lower case and stays, and whole numbers have no point to replace.
    const QRegularExpression size("( [A-Z][A-Za-z.]*=\")(-?\\d+)\\.(\\d+)\"");
    const int sizes = int(commas.count(size));
    commas.replace(size, "\\1\\2,\\3\"");
    // Stops here if hardly anything was replaced, since two nearly equal templates would print
    // alike and prove nothing.
    ASSERT_GT(sizes, 20);

    QTemporaryDir dir;
    QStringList texts;
    // The order matters: texts[0] is the print with points and texts[1] the one with commas.
    for (const auto &[name, content] : {std::pair{"points.fr3", points}, std::pair{"commas.fr3", commas.toUtf8()}}) {
        TReport report;
        report.LoadFromData(content, name);
        report.SetDataSet("Products", ReportTest::Products());
        texts << ReportTest::PrintedText(report, dir.filePath(QString::fromLatin1(name) + ".pdf"));
    }
    // Checks the content first, because two prints that are wrong in the same way would still be
    // equal below.
    EXPECT_TRUE(ReportTest::InOrder(texts[1], {"Products of Corner Shop", "Group Fruit", "1. Item 01", "1.00", "Total Fruit: 21.25 in 10 rows",
                                               "Page 1 of 3", "Grand total 100.00", "Page 3 of 3"}))
        << texts[1].toStdString();
    EXPECT_EQ(texts[1], texts[0]);
}

TEST(ReportInterop, AmountsPrintWithTheTemplatesSeparators)
{
    // Three memos show the same field: the first names a decimal comma, the second also a
    // thousands point, and the third names neither and so takes the program's separators.
    const QByteArray bands =
        "<TfrxMasterData Name=\"M\" Top=\"0\" Height=\"20\" DataSetName=\"Rows\">"
        "<TfrxMemoView Name=\"Plain\" Left=\"0\" Top=\"0\" Width=\"90\" Height=\"18\" Text=\"[Rows.&#34;AMOUNT&#34;]\" HAlign=\"haRight\" "
        "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\" DisplayFormat.DecimalSeparator=\",\"/>"
        "<TfrxMemoView Name=\"Grouped\" Left=\"100\" Top=\"0\" Width=\"90\" Height=\"18\" Text=\"[Rows.&#34;AMOUNT&#34;]\" HAlign=\"haRight\" "
        "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"#,##0.00\" DisplayFormat.DecimalSeparator=\",\" "
        "DisplayFormat.ThousandSeparator=\".\"/>"
        "<TfrxMemoView Name=\"Program\" Left=\"200\" Top=\"0\" Width=\"90\" Height=\"18\" Text=\"[Rows.&#34;AMOUNT&#34;]\" HAlign=\"haRight\" "
        "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"/>"
        "</TfrxMasterData>";
    auto rows = std::make_shared<TReportMemTable>(QStringList{"AMOUNT"});
    rows->AppendRow({1234.5});
    // Lies exactly between 0.00 and -0.01, so it shows that the printed amount rounds away from
    // zero and keeps its sign.
    rows->AppendRow({-0.005});
    TReport report;
    report.LoadFromData(SmallPage(bands), "amounts.fr3");
    report.SetDataSet("Rows", rows);
    QTemporaryDir dir;
    const QString text = ReportTest::PrintedText(report, dir.filePath("amounts.pdf"));
    // The texts come row by row, three memos to a row: the first three belong to 1234.5 and the
    // last three to -0.005.
    EXPECT_TRUE(ReportTest::InOrder(text, {"1234,50", "1.234,50", "1234.50", "-0,01", "-0,01", "-0.01"})) << text.toStdString();

    // The spreadsheet keeps the numbers, with the decimals and grouping they were printed with.
    const QString xlsx = dir.filePath("amounts.xlsx");
    report.Export(xlsx, TReportExportFormat::Xlsx);
    // Only the first row is looked at. Each cell comes as its type, its value and its number
    // format.
    const QJsonArray cells = ReportTest::XlsxRows(xlsx).value("rows").toArray().at(0).toObject().value("cells").toArray();
    ASSERT_EQ(cells.size(), 3);
    // The comma asked for in the template is not part of the number format: "%2.2f" turns into
    // "0.00" and the value stays 1234.5.
    EXPECT_EQ(cells.at(0).toArray(), QJsonArray({"float", 1234.5, "0.00"}));
    EXPECT_EQ(cells.at(1).toArray(), QJsonArray({"float", 1234.5, "#,##0.00"}));
    EXPECT_EQ(cells.at(2).toArray(), QJsonArray({"float", 1234.5, "0.00"}));
}

TEST(ReportInterop, AnInvalidBarcodeLeavesItsLabelEmptyAndIsLogged)
{
    const QByteArray bands =
        "<TfrxMasterData Name=\"Labels\" Top=\"0\" Height=\"60\" DataSetName=\"Labels\">"
        "<TfrxBarcodeView Name=\"Code\" Left=\"0\" Top=\"0\" Width=\"150\" Height=\"50\" BarType=\"bcCodeEAN13\" "
        "DataSetName=\"Labels\" DataField=\"CODE\" ShowText=\"True\" Font.Height=\"-11\" Font.Name=\"Arial\"/>"
        "<TfrxMemoView Name=\"Name\" Left=\"170\" Top=\"0\" Width=\"160\" Height=\"18\" Font.Height=\"-12\" Font.Name=\"Arial\" "
        "Text=\"[Labels.&#34;NAME&#34;]\"/></TfrxMasterData>";
    auto labels = std::make_shared<TReportMemTable>(QStringList{"NAME", "CODE"});
    // Twelve digits here and thirteen in the last row: both lengths are accepted and must draw
    // bars.
    labels->AppendRow({"Ground beans", "400638133393"});
    labels->AppendRow({"Misprinted tea", "40063813339X"});   // a letter in an EAN-13
    labels->AppendRow({"Sugar cubes", "5901234123457"});
    // Has to exist before the report is printed, so that it catches the message about the bad
    // code.
    ReportTest::TLogCapture log;
    TReport report;
    // The name given here is the one the log message has to start with, so that a reader can tell
    // which template is concerned.
    report.LoadFromData(SmallPage(bands), "labels.fr3");
    report.SetDataSet("Labels", labels);
    QTemporaryDir dir;
    const QString text = ReportTest::PrintedText(report, dir.filePath("labels.pdf"));
    EXPECT_TRUE(ReportTest::InOrder(text, {"Ground beans", "400638133393", "Misprinted tea", "Sugar cubes", "5901234123457"})) << text.toStdString();
    // The first letters are left off so that "Error" and "error", or "Invalid" and "invalid", are
    // both found: no message may end up on the printed label.
    for (const char *absent : {"40063813339X", "rror", "nvalid"})
        EXPECT_FALSE(text.contains(absent)) << absent << " in " << text.toStdString();
    EXPECT_TRUE(log.Text().contains("Report labels.fr3: barcode Code (bcCodeEAN13) can not show \"40063813339X\" and is left empty: "))
        << log.Text().toStdString();
    EXPECT_EQ(log.Text().count("40063813339X"), 1) << log.Text().toStdString();   // once, however often it is drawn

    // Bars where the codes are valid, nothing at all where it is not.
    const QImage image = ReportTest::PageImage(report);
    // The bands start below the top margin, so its 5 mm are turned into pixels before positions
    // from the template can be used on the image.
    const int margin = int(5 * PixelsPerMm);
    // Each label's band is 60 high, so label 1 starts at margin + 60. The area is the barcode's
    // own 150 by 50 and leaves out the name, which starts at 170.
    const auto inkIn = [&](int label) { return ReportTest::DarkPixels(image, QRect(margin, margin + label * 60, 150, 50)); };
    EXPECT_GT(inkIn(0), 500);
    EXPECT_EQ(inkIn(1), 0);
    EXPECT_GT(inkIn(2), 500);
}

// Fonts may draw pairs such as "ff" or "fi" as one glyph. The PDF text must still give the single
// letters, or searching and copying would miss the words.
TEST(ReportInterop, PdfTextReadsAsTypedWithoutLigatures)
{
    const char *words[] = {"Coffee", "filter", "office", "affluent", "waffle", "fjord", "flow"};
    QByteArray bands = "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"200\">";
    int top = 0;
    for (const char *font : {"Arial", "Times New Roman", "Courier New"}) {
        // The running top serves as position and as part of the name, so the memos are M0, M30 and
        // M60 and neither overlap nor share a name.
        bands += QByteArray("<TfrxMemoView Name=\"M") + QByteArray::number(top) + "\" Left=\"0\" Top=\"" + QByteArray::number(top)
               + "\" Width=\"340\" Height=\"22\" Font.Height=\"-16\" Font.Name=\"" + font + "\" Text=\"";
        for (const char *word : words)
            bands += QByteArray(word) + ' ';
        bands += "\"/>";
        top += 30;
    }
    bands += "</TfrxReportTitle>";
    TReport report;
    report.LoadFromData(SmallPage(bands), "words.fr3");
    QTemporaryDir dir;
    const QString text = ReportTest::PrintedText(report, dir.filePath("words.pdf"));
    // One hit for each of the three fonts. None of the words is contained in another, so the count
    // is exact; a new word should keep to that.
    for (const char *word : words)
        EXPECT_EQ(text.count(QString::fromLatin1(word)), 3) << word << " in " << text.toStdString();
    // These code points are the ready-made Latin ligatures, from ff to st.
    EXPECT_FALSE(text.contains(QRegularExpression("[\\x{FB00}-\\x{FB06}]"))) << text.toStdString();
}

TEST(ReportInterop, SpreadsheetsOfAReportKeepDatesNumbersAndCodes)
{
    // Builds a memo for one field of the row. The format is a run of further attributes; without
    // it the memo has no display format and the cell follows the type of the value.
    const auto memo = [](const char *name, int left, const char *field, const char *format = "") {
        return QByteArray("<TfrxMemoView Name=\"") + name + "\" Left=\"" + QByteArray::number(left)
             + "\" Top=\"0\" Width=\"70\" Height=\"18\" Text=\"[Rows.&#34;" + field + "&#34;]\" " + format + "/>";
    };
    // The memos stand 80 apart from left to right, in the same order as the expected cells below.
    const QByteArray bands = "<TfrxMasterData Name=\"M\" Top=\"0\" Height=\"20\" DataSetName=\"Rows\">"
                           + memo("Code", 0, "CODE") + memo("Formula", 80, "FORMULA") + memo("Day", 160, "DAY")
                           + memo("Moment", 240, "MOMENT", "DisplayFormat.Kind=\"fkDateTime\" DisplayFormat.FormatStr=\"dd.mm.yyyy hh:nn\"")
                           + memo("Number", 320, "DAYNUMBER", "DisplayFormat.Kind=\"fkDateTime\" DisplayFormat.FormatStr=\"yyyy-mm-dd\"")
                           + memo("Amount", 400, "AMOUNT", "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"")
                           + "</TfrxMasterData>";
    auto rows = std::make_shared<TReportMemTable>(QStringList{"CODE", "FORMULA", "DAY", "MOMENT", "DAYNUMBER", "AMOUNT"});
    // The first two values are texts that a spreadsheet could spoil: "0042" would lose its zeros
    // as a number, and "=1+2" would be calculated as a formula.
    rows->AppendRow({"0042", "=1+2", QDate(2024, 3, 1), QDateTime(QDate(2024, 3, 1), QTime(14, 30)), 45413.75, 12.5});
    ReportSettings::TFormatting saved = ReportSettings::Formatting();
    ReportSettings::TFormatting dotted = saved;
    // The Day memo has no format of its own, so this setting decides how its date is shown. It
    // must be in place before the export.
    dotted.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    ReportSettings::SetFormatting(dotted);
    TReport report;
    report.LoadFromData(SmallPage(bands), "cells.fr3");
    report.SetDataSet("Rows", rows);
    QTemporaryDir dir;
    const QString xlsx = dir.filePath("cells.xlsx");
    report.Export(xlsx, TReportExportFormat::Xlsx);
    // Put back before the checks, because the ASSERT below leaves the test at once when it fails
    // and would skip a later restore.
    ReportSettings::SetFormatting(saved);

    const QJsonArray cells = ReportTest::XlsxRows(xlsx).value("rows").toArray().at(0).toObject().value("cells").toArray();
    // The minutes "nn" of the template become "mm", and the dots are escaped as literal
    // characters. Day 45413 counted from 30 December 1899 is 1 May 2024, and the .75 makes it
    // 18:00.
    const QJsonArray expected[] = {
        {"str", "0042", "General"},
        {"str", "=1+2", "General"},
        {"datetime", "2024-03-01T00:00:00", "dd\\.mm\\.yyyy"},                 // the program's date form
        {"datetime", "2024-03-01T14:30:00", "dd\\.mm\\.yyyy hh:mm"},
        {"datetime", "2024-05-01T18:00:00", "yyyy-mm-dd"},                     // a day number shown as a date
        {"float", 12.5, "0.00"},
    };
    // The loop takes its length from the cells, so a surplus cell would read past the end of the
    // expected ones if the test went on.
    ASSERT_EQ(cells.size(), int(std::size(expected)));
    for (int c = 0; c < cells.size(); ++c)
        EXPECT_EQ(cells.at(c).toArray(), expected[c]) << c;
}
