#pragma once
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"

#include <QString>

class TGridView;

// Exports of a grid view: all its rows, as the view shows them or with every group open.
namespace GridExport {

// The band captions and column heads, then the rows: group rows with their outline level, data
// rows in the view's columns, group footers and the total footer when the view shows one. Texts
// are the export texts (a column's export hook, else its display hook); a cell whose raw value is
// a number and whose text reads as one keeps the number.
ReportExport::TExportTable TableOf(const TGridView &view, bool expanded);
// The same with the headings in Rows and the grid's rows made as a writer asks for them
// (MoreRows); the view must outlive the table.
ReportExport::TExportTable StreamedTableOf(const TGridView &view, bool expanded);

// Writes the view: .xlsx (numbers stay numbers, groups as outline levels), HTML and XML with
// escaped texts, text with ";" between fields (Text and Csv), or a PDF of its print. `title`
// names the sheet or page. EReportError "Can not export report to <file>. Reason: ..." on failure;
// a failed export leaves no file behind.
void Write(const TGridView &view, const QString &fileName, TReportExportFormat format, bool expanded, const QString &title = {});

} // namespace GridExport
