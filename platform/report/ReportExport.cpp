/*
 * Turns a laid-out report, or a ready table of cells, into a CSV, plain text, HTML, XML
 * spreadsheet or xlsx file. Write lets TableOf rebuild a grid from the pixel positions of the
 * drawn texts and check boxes, then WriteTable picks the writer for the format. A table may hold
 * its rows or make them on demand through MoreRows; the xlsx writer takes such rows one by one,
 * while the other writers get them from Materialized first. Whether a cell goes out as date,
 * number or text is decided by CellDate and CellNumber, so the writers agree on it. Failures end
 * in Fail, which throws EReportError.
 */
#include "platform/report/ReportExport.h"

#include "platform/report/ReportEngine.h"
#include "platform/report/ReportFormat.h"

#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>
#include <QXmlStreamWriter>
#include <algorithm>
#include <functional>
#include <map>
#include <xlsxwriter.h>

namespace ReportExportDetail {

// TableOf uses the same tolerance across the page, to gather left edges into columns.
constexpr double SameLine = 2.0;   // pixels: texts whose tops differ less stand on one line

// Throws, so callers need no return after it. A QSaveFile that is open at that moment is dropped
// without a commit, which leaves an earlier file of that name as it was.
[[noreturn]] void Fail(const QString &fileName, const QString &why)
{
    throw EReportError(CanNotText(QStringLiteral("export report to %1").arg(fileName), why));
}

// The value a spreadsheet keeps for a cell: the number when the text shows one, else nothing.
bool CellNumber(const ReportExport::TCell &cell, double &number)
{
    // A number whose text is blank, such as a zero the report prints as nothing, is not a number
    // cell; otherwise the hidden value would appear in the spreadsheet.
    if (!ReportFormat::IsNumber(cell.Value) || cell.Text.trimmed().isEmpty())
        return false;
    // Set even when the answer is false for an infinite or NaN value, so callers may use it only
    // after a true answer.
    number = cell.Value.toDouble();
    return std::isfinite(number);
}

// The day number a spreadsheet keeps for a date cell (days since 30 December 1899, the time as
// the fraction), when the cell holds a date or time. Dates before March 1900 stay text: the
// spreadsheets' count of days is off there.
bool CellDate(const ReportExport::TCell &cell, double &serial)
{
    if (!ReportFormat::IsDateValue(cell.Value) || cell.Text.trimmed().isEmpty())
        return false;
    // A time alone is a part of a day of 86,400,000 ms: 06:00 is 21,600,000 ms and gives 0.25. The
    // result stays below 1, by which Xml recognises it.
    if (cell.Value.typeId() == QMetaType::QTime) {
        serial = cell.Value.toTime().msecsSinceStartOfDay() / 86400000.0;
        return true;
    }
    QDateTime moment;
    // 1 March 1900 itself passes, as day 61. A value that cannot be turned into a moment also
    // stays text.
    if (!ReportFormat::ToDateTime(cell.Value, moment) || moment.date() < QDate(1900, 3, 1) || moment.date().year() > 9999)
        return false;
    serial = ValueFormat::DateTimeToDayNumber(moment);
    return true;
}

// The format of a date cell: its own, else the one its value is written with by default.
QString DateCellFormat(const ReportExport::TCell &cell)
{
    return cell.NumberFormat.isEmpty() ? ReportExport::DateFormatOf(ReportFormat::DefaultDatePattern(cell.Value), cell.Value)
                                       : cell.NumberFormat;
}

// The format of a number cell: its own, else the one its text shows with the program's separators.
QString NumberCellFormat(const ReportExport::TCell &cell)
{
    if (!cell.NumberFormat.isEmpty())
        return cell.NumberFormat;
    const ReportSettings::TFormatting &formatting = ReportSettings::Formatting();
    return ReportExport::NumberFormatOf(cell.Text, formatting.DecimalSeparator, formatting.ThousandSeparator);
}

// A sheet's name from the report's title: at most 31 characters, none of those a sheet name
// may not hold.
QString SheetName(const QString &title)
{
    // Cutting first is enough: the replacements keep the length and trimming can only shorten.
    // "Sales: 2024/05" becomes "Sales  2024 05".
    QString sheet = title.left(31);
    for (QChar bad : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        sheet.replace(bad, u' ');
    sheet = sheet.trimmed();
    // A sheet name may not begin or end with an apostrophe; such a title, or one with nothing
    // left, is replaced as a whole.
    if (sheet.isEmpty() || sheet.startsWith(u'\'') || sheet.endsWith(u'\''))
        return QStringLiteral("Report");
    return sheet;
}

// Replaces each line break by one space, so the length stays the same and a text takes one line in
// PlainText.
QString OneLine(QString text)
{
    text.replace(u'\n', u' ');
    return text;
}

// Writes through QSaveFile: the bytes go to a temporary file that takes the place of the target at
// commit, so a failed export does not leave half a file.
void WriteText(const QString &fileName, const QString &text, bool byteOrderMark)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        Fail(fileName, file.errorString());
    QByteArray bytes = text.toUtf8();
    // The mark tells spreadsheet programs that the CSV is UTF-8; without it they may read accented
    // letters in a local code page.
    if (byteOrderMark)
        bytes.prepend("\xEF\xBB\xBF");
    // The commit is reached only when all bytes were accepted; without it the temporary file is
    // discarded.
    if (file.write(bytes) != bytes.size() || !file.commit())
        Fail(fileName, file.errorString());
}

// One line per row with semicolons between the fields. Spans are not shown: a spanning cell's text
// stands in its first column and the others stay empty.
QString Csv(const ReportExport::TExportTable &table)
{
    QString out;
    for (const auto &row : table.Rows) {
        // Starts with an empty field for every column, so gaps keep their semicolons and all lines
        // have the same number of fields. Cells must lie within ColumnCount, as they index this
        // list directly.
        QStringList fields(table.ColumnCount);
        for (const ReportExport::TCell &cell : row)
            fields[cell.Column] = cell.Text;
        for (int c = 0; c < fields.size(); ++c) {
            QString field = fields[c];
            // A field holding the separator, a quote or a line break is quoted and its quotes
            // doubled: a;"b" goes out as "a;""b""". A leading space is quoted too, so that a
            // reader keeps it.
            if (field.contains(u';') || field.contains(u'"') || field.contains(u'\n') || field.startsWith(u' ')) {
                field.replace(QLatin1String("\""), QLatin1String("\"\""));
                field = u'"' + field + u'"';
            }
            if (c > 0)
                out += u';';
            out += field;
        }
        out += QLatin1String("\r\n");
    }
    return out;
}

// Works in two passes: the first finds the longest text of each column, the second pads the cells
// to these widths with one space between columns. Cells must come in ascending column order, since
// the line is built from left to right.
QString PlainText(const ReportExport::TExportTable &table)
{
    std::vector<int> widths(table.ColumnCount, 0);
    for (const auto &row : table.Rows)
        for (const ReportExport::TCell &cell : row)
            widths[cell.Column] = std::max<int>(widths[cell.Column], int(OneLine(cell.Text).size()));
    QString out;
    for (const auto &row : table.Rows) {
        QString line;
        int column = 0;
        for (const ReportExport::TCell &cell : row) {
            // Fills the columns the row has no cell for, each with its width and the space after
            // it, so that later cells stay aligned.
            for (; column < cell.Column; ++column)
                line += QString(widths[column] + 1, u' ');
            double number = 0;
            const QString text = OneLine(cell.Text);
            // Numbers go to the right edge of their column so that their digits line up: in a
            // column 5 wide, "12" gets three spaces before it.
            line += CellNumber(cell, number) ? text.rightJustified(widths[column]) : text.leftJustified(widths[column]);
            line += u' ';
            ++column;
        }
        // Drops the padding after the last text; a row without texts becomes an empty line.
        while (line.endsWith(u' '))
            line.chop(1);
        out += line + u'\n';
    }
    return out;
}

// Header rows count as emphasised whatever Emphasis says. Emphasis may be shorter than the rows;
// those beyond its end are plain.
bool RowEmphasis(const ReportExport::TExportTable &table, size_t row)
{
    return int(row) < table.HeaderRows || (row < table.Emphasis.size() && table.Emphasis[row]);
}

// The outline level, held to 0 to 7 because a spreadsheet has no more than seven levels of
// grouping. A row beyond the end of Levels is at level 0.
int RowLevel(const ReportExport::TExportTable &table, size_t row)
{
    return row < table.Levels.size() ? std::clamp(table.Levels[row], 0, 7) : 0;
}

// The cells of a row by column, each with the columns it covers; a cell inside another's span
// is dropped.
template <typename TVisit>
void EachCell(const ReportExport::TExportTable &table, const std::vector<ReportExport::TCell> &row, TVisit visit)
{
    // The first column not yet covered. After a cell at column 1 with span 3 it is 4, so a cell at
    // column 2 is dropped. Cells must come in ascending column order, or later ones are lost.
    int next = 0;
    for (const ReportExport::TCell &cell : row) {
        if (cell.Column < next || cell.Column >= table.ColumnCount)
            continue;
        // A span of 0 counts as 1, and one that runs past the table is cut: with 5 columns, a cell
        // at column 4 with span 3 covers just that one. The test above keeps the upper bound at 1
        // or more, as clamp needs.
        const int span = std::clamp(cell.Span, 1, table.ColumnCount - cell.Column);
        visit(cell, span);
        next = cell.Column + span;
    }
}

QString Html(const ReportExport::TExportTable &table, const QString &title)
{
    // Written so that an XML reader takes it too: void elements closed, every text escaped.
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n<title>%1</title>\n"
                                 "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
                                 "td,th{padding:2px 8px;vertical-align:top}th{border-bottom:1px solid #888}"
                                 "td.n{text-align:right}tr.e td{font-weight:bold}</style>\n"
                                 "</head>\n<body>\n<table>\n")
                      .arg(title.toHtmlEscaped());
    for (size_t r = 0; r < table.Rows.size(); ++r) {
        const bool heading = int(r) < table.HeaderRows;
        // Heading rows are made of th cells, which are bold already, so they do not get the class
        // for emphasis.
        out += RowEmphasis(table, r) && !heading ? QLatin1String("<tr class=\"e\">") : QLatin1String("<tr>");
        int column = 0;
        const QLatin1String tag = heading ? QLatin1String("th") : QLatin1String("td");
        // Writes empty cells from the current column up to the given one. With 4 columns and one
        // cell at column 1 spanning 2, one empty cell goes before it and one after it, so the row
        // is full.
        const auto empty = [&](int upTo) {
            for (; column < upTo; ++column)
                out += u'<' + tag + QLatin1String("></") + tag + u'>';
        };
        EachCell(table, table.Rows[r], [&](const ReportExport::TCell &cell, int span) {
            empty(cell.Column);
            double number = 0;
            out += u'<' + tag;
            if (span > 1)
                out += QStringLiteral(" colspan=\"%1\"").arg(span);
            if (!heading && CellNumber(cell, number))
                out += QLatin1String(" class=\"n\"");
            // Escaping comes before the line breaks are turned into tags; the other way round the
            // tags would be escaped and shown as text.
            out += u'>' + cell.Text.toHtmlEscaped().replace(u'\n', QLatin1String("<br/>")) + QLatin1String("</") + tag + u'>';
            column = cell.Column + span;
        });
        empty(table.ColumnCount);
        out += QLatin1String("</tr>\n");
    }
    out += QLatin1String("</table>\n</body>\n</html>\n");
    return out;
}

// The XML spreadsheet form that spreadsheet programs open.
void Xml(const ReportExport::TExportTable &table, const QString &fileName, const QString &title)
{
    // A style for bold rows, and one per date format (and boldness) the date cells use.
    std::map<std::pair<QString, bool>, QString> dateStyles;
    // The styles stand before the rows in the file and the file is written in one go, so the date
    // formats are gathered in a pass of their own. It must use the same test and key as the cells
    // below, whose lookup throws on a missing style.
    for (size_t r = 0; r < table.Rows.size(); ++r)
        for (const ReportExport::TCell &cell : table.Rows[r]) {
            double serial = 0;
            if (CellDate(cell, serial))
                dateStyles.emplace(std::pair{DateCellFormat(cell), RowEmphasis(table, r)}, QString());
        }
    // The ids d1, d2 and so on are given once the map is complete; "e" is kept for the bold rows.
    int styleNumber = 0;
    for (auto &[key, id] : dateStyles)
        id = QStringLiteral("d%1").arg(++styleNumber);

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        Fail(fileName, file.errorString());
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    const QString ns = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    xml.writeDefaultNamespace(ns);
    xml.writeNamespace(ns, QStringLiteral("ss"));
    xml.writeStartElement(ns, QStringLiteral("Workbook"));
    xml.writeStartElement(ns, QStringLiteral("Styles"));
    // Writes one style. Attributes go to the element begun last, so the ID has to be written
    // before the Font and NumberFormat elements.
    const auto style = [&](const QString &id, bool bold, const QString &numberFormat) {
        xml.writeStartElement(ns, QStringLiteral("Style"));
        xml.writeAttribute(ns, QStringLiteral("ID"), id);
        if (bold) {
            xml.writeEmptyElement(ns, QStringLiteral("Font"));
            xml.writeAttribute(ns, QStringLiteral("Bold"), QStringLiteral("1"));
        }
        if (!numberFormat.isEmpty()) {
            xml.writeEmptyElement(ns, QStringLiteral("NumberFormat"));
            xml.writeAttribute(ns, QStringLiteral("Format"), numberFormat);
        }
        xml.writeEndElement();
    };
    style(QStringLiteral("e"), true, QString());
    for (const auto &[key, id] : dateStyles)
        style(id, key.second, key.first);
    xml.writeEndElement();
    xml.writeStartElement(ns, QStringLiteral("Worksheet"));
    xml.writeAttribute(ns, QStringLiteral("Name"), SheetName(title));
    xml.writeStartElement(ns, QStringLiteral("Table"));
    for (size_t r = 0; r < table.Rows.size(); ++r) {
        xml.writeStartElement(ns, QStringLiteral("Row"));
        const bool bold = RowEmphasis(table, r);
        if (bold)
            xml.writeAttribute(ns, QStringLiteral("StyleID"), QStringLiteral("e"));
        // The column a reader gives to a cell without an Index. Empty cells are left out without
        // moving it, so the next cell names its place: after cells at 0 and then 3, the second
        // gets Index 4, counted from 1.
        int next = 0;
        EachCell(table, table.Rows[r], [&](const ReportExport::TCell &cell, int span) {
            if (cell.Text.isEmpty())
                return;
            xml.writeStartElement(ns, QStringLiteral("Cell"));
            if (cell.Column != next)
                xml.writeAttribute(ns, QStringLiteral("Index"), QString::number(cell.Column + 1));
            // Counts the columns added to the cell's own, so a span of 3 is written as 2.
            if (span > 1)
                xml.writeAttribute(ns, QStringLiteral("MergeAcross"), QString::number(span - 1));
            next = cell.Column + span;
            double number = 0;
            QString type = QStringLiteral("String"), data = cell.Text;
            // Dates go out as ISO text, not as day numbers. The time 06:00 has the number 0.25, is
            // raised to 1.25 and becomes 1899-12-31T06:00:00.000.
            if (CellDate(cell, number)) {
                // A cell's style takes the place of its row's style, so boldness is part of the
                // key; without it dates in bold rows would be plain.
                xml.writeAttribute(ns, QStringLiteral("StyleID"), dateStyles.at({DateCellFormat(cell), bold}));
                type = QStringLiteral("DateTime");
                // Times alone stand on the spreadsheets' day 0, 31 December 1899.
                data = ValueFormat::DayNumberToDateTime(number + (number < 1 ? 1 : 0)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            } else if (CellNumber(cell, number)) {
                type = QStringLiteral("Number");
                // 17 significant digits bring back the same double, and QString::number writes a
                // decimal point whatever the locale.
                data = QString::number(number, 'g', 17);
            }
            xml.writeStartElement(ns, QStringLiteral("Data"));
            xml.writeAttribute(ns, QStringLiteral("Type"), type);
            xml.writeCharacters(data);
            xml.writeEndElement();
            xml.writeEndElement();
        });
        xml.writeEndElement();
    }
    // Also closes the elements still open: Table, Worksheet and Workbook.
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit())
        Fail(fileName, file.errorString());
}

void Xlsx(const ReportExport::TExportTable &table, const QString &fileName, const QString &title)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Rows go out as they are written (texts inline, no table of shared strings): large grids
    // export in little memory and time. Every row is therefore written whole, in order.
    lxw_workbook_options workbookOptions{};
    workbookOptions.constant_memory = LXW_TRUE;
    // Zip64 lifts the size limits of the plain zip form; both held rows and rows still to be made
    // count toward the threshold.
    workbookOptions.use_zip64 = table.Rows.size() + table.MoreRowCount > 500'000 ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *workbook = workbook_new_opt(path.constData(), &workbookOptions);
    if (!workbook)
        Fail(fileName, QStringLiteral("the file cannot be made"));
    // When the library refuses the name, the sheet is added again with the library's default name.
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook, SheetName(title).toUtf8().constData());
    if (!worksheet)
        worksheet = workbook_add_worksheet(workbook, nullptr);
    // One format per number pattern and boldness, made on first use.
    std::map<std::pair<QString, bool>, lxw_format *> formats;
    // Null stands for the library's default format, enough for a plain cell without a pattern. The
    // formats belong to the workbook, which frees them when it is closed.
    const auto formatOf = [&](const QString &pattern, bool bold) -> lxw_format * {
        if (pattern.isEmpty() && !bold)
            return nullptr;
        // The lookup creates a null entry when there is none, and the reference stores the new
        // format in the map for the next cell.
        lxw_format *&format = formats[{pattern, bold}];
        if (!format) {
            format = workbook_add_format(workbook);
            if (format && bold)
                format_set_bold(format);
            if (format && !pattern.isEmpty())
                format_set_num_format(format, pattern.toUtf8().constData());
        }
        return format;
    };
    lxw_error error = LXW_NO_ERROR;
    // Turns pixels into character widths at 7 pixels each, between 4 and 80: 140 pixels give 20,
    // 14 give 4 and 700 give 80. ColumnWidths must have an entry for every column.
    for (int c = 0; c < table.ColumnCount && worksheet; ++c)
        worksheet_set_column(worksheet, lxw_col_t(c), lxw_col_t(c), std::clamp(table.ColumnWidths[c] / 7.0, 4.0, 80.0), nullptr);
    bool outlined = false;
    std::vector<ReportExport::TCell> made;
    const size_t held = table.Rows.size();
    // Counts through the held rows and on into the made ones, which MoreRows numbers from 0 again:
    // with 2 held rows, sheet row 2 is made row 0. Stops at the first error.
    for (size_t r = 0; r < held + table.MoreRowCount && worksheet && error == LXW_NO_ERROR; ++r) {
        bool bold = false;
        int level = 0;
        if (r < held) {
            bold = RowEmphasis(table, r);
            level = RowLevel(table, r);
        } else {
            // The buffer is used again for each made row; cells left from the row before would be
            // written twice if MoreRows appends.
            made.clear();
            table.MoreRows(r - held, made, level, bold);
            level = std::clamp(level, 0, 7);
        }
        if (level > 0) {
            lxw_row_col_options options{};
            options.level = uint8_t(level);
            error = worksheet_set_row_opt(worksheet, lxw_row_t(r), LXW_DEF_ROW_HEIGHT, nullptr, &options);
            outlined = true;
        }
        EachCell(table, r < held ? table.Rows[r] : made, [&](const ReportExport::TCell &cell, int span) {
            // EachCell cannot be stopped from here, so the remaining cells are skipped to keep the
            // first error for the message.
            if (error != LXW_NO_ERROR)
                return;
            double number = 0;
            const auto row = lxw_row_t(r);
            const auto column = lxw_col_t(cell.Column);
            // A spreadsheet cell holds at most 32,767 characters, and the library refuses longer
            // texts. The cut is made before the conversion because the limit counts characters,
            // not UTF-8 bytes.
            const QByteArray text = cell.Text.left(32767).toUtf8();
            // The call for merged cells takes a text, so a spanning number or date is written as
            // its text. The last column is included: column 2 with span 3 merges 2 to 4.
            if (span > 1)
                error = worksheet_merge_range(worksheet, row, column, row, lxw_col_t(cell.Column + span - 1), text.constData(),
                                              formatOf(QString(), bold));
            else if (CellDate(cell, number))
                error = worksheet_write_number(worksheet, row, column, number, formatOf(DateCellFormat(cell), bold));
            else if (CellNumber(cell, number))
                error = worksheet_write_number(worksheet, row, column, number, formatOf(NumberCellFormat(cell), bold));
            else if (!cell.Text.isEmpty())
                error = worksheet_write_string(worksheet, row, column, text.constData(), formatOf(QString(), bold));
        });
    }
    if (outlined && worksheet)
        worksheet_outline_settings(worksheet, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);   // group rows above their rows
    // Must run after an error too, as it frees the workbook with its sheets and formats. From here
    // on the worksheet pointer may only be compared with null.
    const lxw_error closed = workbook_close(workbook);
    // An earlier error is the cause and is kept; the result of closing counts only when the rows
    // went well.
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR || !worksheet) {
        QFile::remove(fileName);
        Fail(fileName, worksheet ? QString::fromUtf8(lxw_strerror(error)) : QStringLiteral("the sheet cannot be made"));
    }
}

// The spreadsheet format of a text object's value: a date by the object's date pattern, a number
// by the decimals and separators its text shows.
QString CellFormatOf(const TReportObject &object, const QString &text, const QVariant &value)
{
    if (ReportFormat::IsDateValue(value)) {
        // A pattern set for another kind of format says nothing about dates, so the default
        // pattern is used then.
        const bool patterned = object.Format.Kind == TFormatKind::DateTime && !object.Format.FormatStr.isEmpty();
        return ReportExport::DateFormatOf(patterned ? object.Format.FormatStr : ReportFormat::DefaultDatePattern(value), value);
    }
    if (!ReportFormat::IsNumber(value))
        return QString();
    const ReportSettings::TFormatting &formatting = ReportSettings::Formatting();
    const bool numeric = object.Format.Kind == TFormatKind::Numeric;
    // The text has to be read with the separators it was written with: a numeric format's own ones
    // where set, else the program's.
    const QChar decimal = numeric ? object.Format.DecimalSeparator.value_or(formatting.DecimalSeparator) : formatting.DecimalSeparator;
    const QChar thousands = numeric ? object.Format.ThousandSeparator.value_or(formatting.ThousandSeparator) : formatting.ThousandSeparator;
    return ReportExport::NumberFormatOf(text, decimal, thousands);
}

} // namespace ReportExportDetail

namespace ReportExport {

// Reads the format off the shown text: "1,234.50 kg" with point and comma has two digits after the
// point and a comma before it, which gives #,##0.00. The result uses point and comma whatever the
// separators of the text, as spreadsheet patterns do.
QString NumberFormatOf(const QString &text, QChar decimalSeparator, QChar thousandSeparator)
{
    const QString trimmed = text.trimmed();
    const qsizetype point = decimalSeparator.isNull() ? -1 : trimmed.lastIndexOf(decimalSeparator);
    int decimals = 0;
    // Stops at the first character that is not a digit, so a unit or percent sign after the number
    // adds no decimals.
    if (point >= 0)
        for (qsizetype i = point + 1; i < trimmed.size() && trimmed[i].isDigit(); ++i)
            ++decimals;
    // Looks only before the decimal separator, so a thousand separator in what follows the number
    // does not turn grouping on.
    const bool grouped = !thousandSeparator.isNull() && trimmed.left(point < 0 ? trimmed.size() : point).contains(thousandSeparator);
    QString format = grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        format += u'.' + QString(std::min(decimals, 10), u'0');
    return format;
}

namespace {

// `depth` ends patterns that name themselves through the settings ("c", "t", "ddddd").
QString DateFormatPart(const QString &pattern, const QVariant &value, int depth)
{
    using ValueFormat::TDatePart;
    // A short date format set to "c" would name itself again and again; the nesting ends here at
    // depth 3 with an empty part.
    if (depth > 2)
        return QString();
    const ReportSettings::TFormatting &formatting = ReportSettings::Formatting();
    // Signs a spreadsheet shows as they are; any other character is escaped.
    const auto literal = [](const QString &text) {
        QString out;
        for (QChar c : text)
            out += QStringView(u" -/:()").contains(c) ? QString(c) : QString(u'\\') + c;
        return out;
    };
    QString out;
    for (const TDatePart &part : ValueFormat::DatePatternParts(pattern)) {
        const int n = part.Count;
        switch (part.Kind) {
        case TDatePart::Literal:
            out += literal(part.Text);
            break;
        case TDatePart::Day:
            // One to four signs are the same in a spreadsheet pattern. Five stand for the short
            // date from the settings and six or more for a long date, both translated by this
            // function in turn.
            out += n <= 4 ? QString(n, u'd')
                 : n == 5 ? DateFormatPart(formatting.ShortDateFormat, value, depth + 1)
                          : DateFormatPart(QStringLiteral("dddd, d mmmm yyyy"), value, depth + 1);
            break;
        case TDatePart::Month:
            out += QString(std::min(n, 4), u'm');
            break;
        case TDatePart::Year:
            out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case TDatePart::Hour:
            out += QString(std::min(n, 2), u'h');
            break;
        case TDatePart::Minute:   // "m" after an hour or before seconds is the minutes there too
            out += QString(std::min(n, 2), u'm');
            break;
        case TDatePart::Second:
            out += QString(std::min(n, 2), u's');
            break;
        case TDatePart::Millisecond:
            // The literal point arrives escaped as two characters, so both are taken off: "ss.zzz"
            // becomes ss.000.
            if (out.endsWith(QLatin1String("\\."))) {   // the point before the milliseconds is the decimal point
                out.chop(2);
                out += u'.';
            }
            out += QString(std::min(n, 3), u'0');
            break;
        case TDatePart::Time:
            out += DateFormatPart(n == 1 ? QStringLiteral("hh:nn") : formatting.LongTimeFormat, value, depth + 1);
            break;
        // The time is added only when it is not midnight, so the format depends on the value and
        // not on the pattern alone. This is why the value is handed down through all the calls.
        case TDatePart::DateTime: {
            out += DateFormatPart(formatting.ShortDateFormat, value, depth + 1);
            QDateTime moment;
            if (ReportFormat::ToDateTime(value, moment) && moment.time() != QTime(0, 0))
                out += u' ' + DateFormatPart(formatting.LongTimeFormat, value, depth + 1);
            break;
        }
        case TDatePart::AmPm:
            out += part.Text == QLatin1String("a/p") ? QStringLiteral("A/P") : QStringLiteral("AM/PM");
            break;
        // Goes through the same escaping as other literals, so a point between day and month is
        // not read as a decimal point.
        case TDatePart::DateSeparator:
            out += literal(ValueFormat::DateSeparatorOf(formatting.ShortDateFormat));
            break;
        }
    }
    return out;
}

} // namespace

QString DateFormatOf(const QString &pattern, const QVariant &value)
{
    return DateFormatPart(pattern, value, 0);
}

// Rebuilds rows and columns from drawn positions in three steps: the pages of all reports are
// listed, the items of each band are split into lines by their tops, and the left edges of the
// whole document are gathered into common columns into which the lines are then sorted.
TExportTable TableOf(const TReportCore &engine)
{
    using ReportExportDetail::SameLine;
    struct TPlaced {
        double Left, Top, Width;
        QString Text;
        QVariant Value;
        QString NumberFormat;
    };
    std::vector<std::vector<TPlaced>> lines;
    std::vector<double> lefts;
    // A document of several reports: each report's pages in turn, each with its first page header.
    std::vector<std::pair<const TReportCore *, int>> pages;
    // Appended reports may have appended ones of their own, so the function calls itself. Pages
    // are numbered within their report, which lets the test for page headers below keep the first
    // one of each report.
    const std::function<void(const TReportCore &)> collect = [&](const TReportCore &source) {
        for (int page = 0; page < int(source.Pages.size()); ++page)
            pages.emplace_back(&source, page);
        for (const std::unique_ptr<TReport> &next : source.Appended)
            collect(next->Engine());
    };
    collect(engine);
    for (const auto &[source, page] : pages) {
        // Must live as long as byInstance, whose pointers lead into its items.
        const std::shared_ptr<const TRenderedPage> rendered = source->RenderedPage(page);
        // The items of one band, by instance, in the order they were placed.
        std::map<int, std::vector<const TRenderItem *>> byInstance;
        for (const TRenderItem &item : rendered->Items) {
            const TObjectKind kind = item.Object->Kind;
            // Page footers and repeated page headers would break up the rows of the table, so they
            // are left out, as are other kinds of objects.
            if ((kind != TObjectKind::Text && kind != TObjectKind::CheckBox) || item.BandKind == TBandKind::PageFooter
                || (item.BandKind == TBandKind::PageHeader && page > 0))
                continue;
            if (kind == TObjectKind::Text && item.Text.trimmed().isEmpty())
                continue;
            byInstance[item.Instance].push_back(&item);
        }
        // Lines are made band by band, so texts of two bands do not share a line even when their
        // tops are close.
        for (auto &[instance, items] : byInstance) {
            std::stable_sort(items.begin(), items.end(), [](const TRenderItem *a, const TRenderItem *b) {
                return a->Rect.top() < b->Rect.top();
            });
            const size_t firstLine = lines.size();
            double lineTop = 0;
            for (const TRenderItem *item : items) {
                // Compares with the first item of the line, not the one before, so a line cannot
                // drift downwards: tops of 10, 11.5 and 12.5 give one line with the first two and
                // a new line for the third.
                if (lines.size() == firstLine || item->Rect.top() - lineTop > SameLine) {
                    lines.emplace_back();
                    lineTop = item->Rect.top();
                }
                const QString text = item->Object->Kind == TObjectKind::CheckBox ? (item->Checked ? QStringLiteral("X") : QString())
                                                                               : item->Text;
                lines.back().push_back({item->Rect.left(), item->Rect.top(), item->Rect.width(), text, item->Value,
                                        ReportExportDetail::CellFormatOf(*item->Object, text, item->Value)});
                lefts.push_back(item->Rect.left());
            }
            for (size_t l = firstLine; l < lines.size(); ++l)
                std::stable_sort(lines[l].begin(), lines[l].end(), [](const TPlaced &a, const TPlaced &b) { return a.Left < b.Left; });
        }
    }
    std::sort(lefts.begin(), lefts.end());
    std::vector<double> columns;
    // The same rule for columns: left edges of 100, 101 and 102.5 give columns at 100 and 102.5.
    for (double left : lefts)
        if (columns.empty() || left - columns.back() > SameLine)
            columns.push_back(left);
    TExportTable table;
    table.ColumnCount = int(columns.size());
    table.ColumnWidths.assign(columns.size(), 0);
    for (const auto &line : lines) {
        std::vector<TCell> row;
        for (const TPlaced &placed : line) {
            // Takes the last column that starts no more than 2 pixels to the right of the text.
            // There is one for every text, because the first column is the smallest left edge of
            // all.
            const int column = int(std::upper_bound(columns.begin(), columns.end(), placed.Left + SameLine) - columns.begin()) - 1;
            table.ColumnWidths[column] = std::max(table.ColumnWidths[column], placed.Width);
            auto same = std::find_if(row.begin(), row.end(), [&](const TCell &cell) { return cell.Column == column; });
            // Texts of one line that fall into the same column are joined from left to right. The
            // value is dropped, or the cell would be written as the first number alone.
            if (same != row.end()) {
                same->Text += u' ' + placed.Text;
                same->Value = QVariant();
            } else {
                row.push_back({column, placed.Text, placed.Value, 1, placed.NumberFormat});
            }
        }
        // The writers walk a row by ascending column and rely on this order.
        std::sort(row.begin(), row.end(), [](const TCell &a, const TCell &b) { return a.Column < b.Column; });
        if (!row.empty())
            table.Rows.push_back(std::move(row));
    }
    return table;
}

void Write(const TReportCore &engine, const QString &fileName, TReportExportFormat format)
{
    WriteTable(TableOf(engine), fileName, format, engine.Owner.Title());
}

// Works on its own copy and returns it with every made row held, so the writers that read only
// Rows see the whole table.
TExportTable Materialized(TExportTable table)
{
    if (!table.MoreRows || table.MoreRowCount == 0) {
        table.MoreRows = nullptr;
        table.MoreRowCount = 0;
        return table;
    }
    const size_t held = table.Rows.size();
    // Levels and Emphasis may be shorter than Rows. Filling them up first keeps the appended
    // entries in step: with 3 held rows and no levels, the first made level must land at index 3.
    table.Levels.resize(held, 0);
    table.Emphasis.resize(held, false);
    table.Rows.reserve(held + table.MoreRowCount);
    for (size_t i = 0; i < table.MoreRowCount; ++i) {
        std::vector<TCell> cells;
        int level = 0;
        bool emphasis = false;
        table.MoreRows(i, cells, level, emphasis);
        table.Rows.push_back(std::move(cells));
        table.Levels.push_back(level);
        table.Emphasis.push_back(emphasis);
    }
    // With the count at 0, WriteTable does not ask for the rows again, and its call to itself ends
    // after one round.
    table.MoreRows = nullptr;
    table.MoreRowCount = 0;
    return table;
}

void WriteTable(const TExportTable &table, const QString &fileName, TReportExportFormat format, const QString &title)
{
    using namespace ReportExportDetail;
    // Only the spreadsheet writes rows as they are made; the text formats take them all first.
    if (format != TReportExportFormat::Xlsx && format != TReportExportFormat::Pdf && table.MoreRowCount > 0) {
        WriteTable(Materialized(table), fileName, format, title);
        return;
    }
    switch (format) {
    case TReportExportFormat::Csv: WriteText(fileName, Csv(table), true); break;
    case TReportExportFormat::Text: WriteText(fileName, PlainText(table), false); break;
    case TReportExportFormat::Html: WriteText(fileName, Html(table, title), false); break;
    case TReportExportFormat::Xml: Xml(table, fileName, title); break;
    case TReportExportFormat::Xlsx: Xlsx(table, fileName, title); break;
    case TReportExportFormat::Pdf: break;
    }
}

} // namespace ReportExport
