#pragma once
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

class QAbstractItemModel;
enum class TReportExportFormat;
class TReport;

// The three parts of a printed grid's page header or footer. The printing fields "[Page #]",
// "[Total Pages]" and "[Date & Time Printed]" in them are filled in when the page prints; the rest
// prints as it stands.
struct TPrintPageParts {
    QString Left, Centre, Right;
};

// The printing page settings of a grid.
struct TGridPrintPage {
    QString ReportTitle;                          // printed above the rows of the first page
    TPrintPageParts Header, Footer;
    QSizeF PaperSize{210, 297};                   // millimetres, portrait
    bool Landscape = false;
    QMarginsF Margins{10, 10, 10, 10};            // millimetres
};

// Makes `report` print the rows of a model as its grid shows them: the report title, the column
// headers at the top of every page, one line per row (the rows of a tree depth first), under the
// page's header and above its footer. `columns` picks and orders the model's columns (all when
// empty); `widths` gives their widths in pixels (fitted to the texts when empty); either way the
// columns are narrowed to the paper's width. The report is ready to prepare, preview or print.
void BuildGridReport(TReport &report, const QAbstractItemModel &model, const TGridPrintPage &page,
                     const QList<int> &columns = {}, const QList<int> &widths = {});

// Writes the rows of a model (top level, in the model's order) as a table: the column headers, then
// one line per row with the texts shown; whole numbers, money and other numbers stay numbers, a
// check box is 1 or 0. `.xlsx` and the other export formats but PDF; EReportError on failure.
void ExportGrid(const QAbstractItemModel &model, const QString &fileName, TReportExportFormat format,
                const QString &title = {});
