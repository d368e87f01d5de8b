#include "platform/report/GridExport.h"

#include "platform/report/GridPrint.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportGridView.h"
#include "platform/report/ReportSettings.h"
#include "platform/ui/GridView.h"

#include <memory>

namespace GridExportDetail {

// A text that shows a number (digits with signs, separators and blanks): a cell whose raw value
// is a number keeps it only then, so a hook's caption or a time text stays text.
bool ReadsAsNumber(const QString &text)
{
    const ReportSettings::TFormatting &formatting = ReportSettings::Formatting();
    bool digit = false;
    for (QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (c != u'-' && c != u'+' && c != u' ' && c != formatting.DecimalSeparator && c != formatting.ThousandSeparator)
            return false;
    }
    return digit;
}

ReportExport::TCell Cell(int column, const QString &text, const QVariant &raw)
{
    // A blank text (a zero its pattern hides) leaves the cell empty.
    ReportExport::TCell cell{column, text.trimmed().isEmpty() ? QString() : text, {}, 1, {}};
    double number = 0;
    if (TGroupedGridModel::NumberOf(raw, number) && ReadsAsNumber(text))
        cell.Value = number;
    return cell;
}

// How a column writes dates: whether its numbers are day numbers (a report's date-time column),
// and its pattern (empty: the default one of each value).
struct TDateColumn {
    bool DayNumbers = false;
    QString Pattern;
};

TDateColumn DateColumnOf(const TGridView &view, int column)
{
    const auto *report = dynamic_cast<const TReportGridView *>(&view);
    if (!report || column >= report->RecordColumnCount() || report->Column(column).Kind != TReportColumnKind::DateTime)
        return {};
    return {true, report->Column(column).DisplayFormat};
}

// A data cell: a date when its value is one and its text is the one the value shows (no hook made
// it a caption), else as Cell.
ReportExport::TCell DataCell(const TGroupedGridModel &model, const TGridRow &row, int sourceColumn, int column, const TDateColumn &dates)
{
    const QString text = model.CellText(row, sourceColumn, true);
    const QVariant raw = model.CellValue(row, sourceColumn);
    double number = 0;
    QVariant date = ReportFormat::IsDateValue(raw) ? raw : QVariant();
    if (!date.isValid() && dates.DayNumbers && TGroupedGridModel::NumberOf(raw, number))
        if (const QDateTime moment = ValueFormat::DayNumberToDateTime(number); moment.isValid())
            date = moment;
    if (!date.isValid() || text.trimmed().isEmpty()
        || text != model.SourceModel()->index(row.Index, sourceColumn).data(Qt::DisplayRole).toString())
        return Cell(column, text, raw);
    const QString pattern = dates.Pattern.isEmpty() ? ReportFormat::DefaultDatePattern(date) : dates.Pattern;
    return {column, text, date, 1, ReportExport::DateFormatOf(pattern, date)};
}

} // namespace GridExportDetail

namespace GridExport {

// The headings in Rows, the grid's rows made as the writer asks for them. The view must outlive
// the table.
ReportExport::TExportTable StreamedTableOf(const TGridView &view, bool expanded)
{
    using GridExportDetail::Cell;
    const TGroupedGridModel &model = view.Rows();
    const QList<int> columns = view.ShownColumns();
    ReportExport::TExportTable table;
    table.ColumnCount = int(columns.size());
    for (int column : columns)
        table.ColumnWidths.push_back(view.ColumnWidth(column));
    const auto addRow = [&table](std::vector<ReportExport::TCell> cells, int level, bool emphasis) {
        table.Rows.push_back(std::move(cells));
        table.Levels.push_back(level);
        table.Emphasis.push_back(emphasis);
    };

    // Headings: a row per band level, each caption across its columns; then the column heads.
    const int bandRows = view.BandRowCount();
    for (int level = 0; level < bandRows; ++level) {
        std::vector<ReportExport::TCell> cells;
        for (int b = 0; b < int(view.Bands().size()); ++b) {
            if (!view.BandShown(b) || view.BandLevel(b) != level)
                continue;
            int first = -1, last = -1;
            for (int i = 0; i < columns.size(); ++i)
                if (view.ColumnUnderBand(columns[i], b)) {
                    first = first < 0 ? i : first;
                    last = i;
                }
            if (first >= 0)
                cells.push_back({first, view.Bands()[b].Caption, {}, last - first + 1});
        }
        std::sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) { return a.Column < b.Column; });
        addRow(std::move(cells), 0, true);
    }
    std::vector<ReportExport::TCell> heads;
    for (int i = 0; i < columns.size(); ++i)
        heads.push_back({i, model.ColumnCaption(columns[i]), {}, 1});
    addRow(std::move(heads), 0, true);
    table.HeaderRows = bandRows + 1;

    auto rows = std::make_shared<const std::vector<TGridRow>>(expanded ? model.ExpandedRows() : model.ShownRows());
    const bool footer = view.ShowFooter() && model.HasFooterSummaries();
    std::vector<GridExportDetail::TDateColumn> dates;
    for (int column : columns)
        dates.push_back(GridExportDetail::DateColumnOf(view, column));
    table.MoreRowCount = rows->size() + (footer ? 1 : 0);
    table.MoreRows = [&model, columns, rows, dates](size_t index, std::vector<ReportExport::TCell> &cells, int &level, bool &emphasis) {
        if (index >= rows->size()) {
            for (int i = 0; i < columns.size(); ++i)
                if (const QString text = model.FooterText(columns[i]); !text.isEmpty())
                    cells.push_back(Cell(i, text, model.FooterValue(columns[i])));
            level = 0;
            emphasis = true;
            return;
        }
        const TGridRow &row = (*rows)[index];
        switch (row.Kind) {
        case TGridRowKind::Group:
            cells.push_back({0, model.GroupText(row, true), {}, 1});
            level = row.Level;
            emphasis = true;
            break;
        case TGridRowKind::Data:
            cells.reserve(std::size_t(columns.size()));
            for (int i = 0; i < columns.size(); ++i)
                cells.push_back(GridExportDetail::DataCell(model, row, columns[i], i, dates[size_t(i)]));
            level = row.Level;
            emphasis = false;
            break;
        case TGridRowKind::GroupFooter:
            for (int i = 0; i < columns.size(); ++i)
                if (const QString text = model.CellText(row, columns[i]); !text.isEmpty())
                    cells.push_back(Cell(i, text, model.CellValue(row, columns[i])));
            level = row.Level + 1;
            emphasis = true;
            break;
        }
    };
    return table;
}

ReportExport::TExportTable TableOf(const TGridView &view, bool expanded)
{
    return ReportExport::Materialized(StreamedTableOf(view, expanded));
}

void Write(const TGridView &view, const QString &fileName, TReportExportFormat format, bool expanded, const QString &title)
{
    if (format == TReportExportFormat::Pdf) {
        TReport report;
        TGridPrintPage page;
        page.ReportTitle = title;
        BuildGridViewReport(report, view, page, {.Expanded = expanded});
        report.ExportPdf(fileName);
        return;
    }
    ReportExport::WriteTable(StreamedTableOf(view, expanded), fileName, format == TReportExportFormat::Text ? TReportExportFormat::Csv : format,
                             title);
}

} // namespace GridExport
