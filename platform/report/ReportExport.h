#pragma once
#include "platform/report/Report.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class TReportCore;

// The data of a prepared report as a table: each band printed becomes a row (a band whose texts
// stand on several lines, several rows), each text a cell, in columns by where the texts begin.
// Page footers are left out, page headers are kept from the first page only.
namespace ReportExport {

struct TCell {
    int Column = 0;
    QString Text;              // as printed
    QVariant Value;            // the value of a text that is one expression (numbers stay numbers, dates dates)
    int Span = 1;              // columns the cell covers (band captions of a grid)
    QString NumberFormat = {}; // a number or date cell's format in a spreadsheet; empty: read from the text
};

struct TExportTable {
    int ColumnCount = 0;
    std::vector<double> ColumnWidths;      // pixels
    std::vector<std::vector<TCell>> Rows;  // cells in column order
    // Optional, per row: the outline level (groups of a grid) and whether it stands out (group
    // rows, footers); the first HeaderRows rows are headings.
    std::vector<int> Levels;
    std::vector<bool> Emphasis;
    int HeaderRows = 0;
    // Rows after those in Rows, made one at a time as the writer reaches them, so that a large
    // grid's cells are never all held at once: fills the cells, outline level and emphasis of the
    // row `index` (from 0) of the MoreRowCount rows.
    std::function<void(size_t index, std::vector<TCell> &cells, int &level, bool &emphasis)> MoreRows;
    size_t MoreRowCount = 0;
};

// The spreadsheet number format of a number shown as `text`: its decimals, and thousands
// grouping when the text has it ("1,234.50" gives "#,##0.00").
QString NumberFormatOf(const QString &text, QChar decimalSeparator, QChar thousandSeparator);
// The spreadsheet number format of a date written by a FormatDateTime pattern ("dd.mm.yyyy hh:nn"
// gives "dd\.mm\.yyyy hh:mm"); `value` decides what the patterns that depend on it ("c") show.
QString DateFormatOf(const QString &pattern, const QVariant &value);

// The table with every row in Rows (MoreRows made and appended).
TExportTable Materialized(TExportTable table);

TExportTable TableOf(const TReportCore &engine);

// Writes the report's table in a format other than PDF; EReportError on failure.
void Write(const TReportCore &engine, const QString &fileName, TReportExportFormat format);
// Writes a table made elsewhere (a grid's rows) the same way, in a format other than PDF (PDF writes
// nothing); `title` names the sheet or page; EReportError on failure.
void WriteTable(const TExportTable &table, const QString &fileName, TReportExportFormat format, const QString &title);

} // namespace ReportExport
