#pragma once
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

class QAbstractItemModel;
class QWidget;
class TGridView;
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

// How a grid view prints.
struct TGridViewPrintOptions {
    bool Expanded = false;       // every group open; else the rows as the view shows them
    bool PagePerGroup = false;   // each top-level group after the first starts a new page
};

// Makes `report` print a grid view: the report title, the band captions and column heads at the
// top of every page, then the rows: group rows indented by level, data rows in the view's columns
// and widths (narrowed to the paper), group footers and the total footer when the view shows
// one; all under the page's header and above its footer.
void BuildGridViewReport(TReport &report, const TGridView &view, const TGridPrintPage &page,
                         const TGridViewPrintOptions &options = {});

// ---- page settings, as the text a report keeps (docs/report-grid-views.md) ----

// "TallricPage=1;Paper=210x297;Orientation=Portrait;Margins=10,10,10,10" (millimetres).
QString GridPageSettingsText(const TGridPrintPage &page);
// Takes paper, orientation and margins from a stored text; false, with `page` untouched, when the
// text is not of that form or its sizes make no page.
bool ReadGridPageSettings(const QString &text, TGridPrintPage &page);
// The stored settings of `owner` (a report's name, for the log): an empty text gives the default
// paper, orientation and margins; a text that cannot be read (the old platform's form, damage)
// gives them too and one log line. Answers whether the stored settings were applied. The stored
// text is never rewritten here: it is replaced only when the user saves a page setup.
bool LoadGridPageSettings(const QString &text, TGridPrintPage &page, const QString &owner);
// The page setup dialog: paper, orientation and margins; false when cancelled.
bool EditGridPageSettings(QWidget *parent, TGridPrintPage &page);
// Writes the rows of a model (top level, in the model's order) as a table: the column headers, then
// one line per row with the texts shown; the model names no column kinds, so each cell is typed by
// its edit value: whole numbers, money and other numbers stay numbers, dates and times are dates, a
// check box is 1 or 0. `.xlsx` and the other export formats but PDF; EReportError on failure.
void ExportGrid(const QAbstractItemModel &model, const QString &fileName, TReportExportFormat format,
                const QString &title = {});
