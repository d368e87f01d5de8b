#pragma once
#include "core/FormTallricDialog.h"
#include "foundation/qGridModel.h"

#include <functional>
#include <vector>

class TGridView;
class TqDataSource;
class TReport;
struct TGridPrintPage;

// A report window of the stock documents: the tool bar "Tools" (Export, Preview, Print and Exit at
// the right) over a read-only grid whose rows are selected whole. Export writes the grid as shown
// (groups as they are) to an .xlsx file and opens it; Preview and Print show the grid under the
// print title with the purchasing footer on A4 landscape.
class TStockReportWindow : public TFormTallricDialog {
public:
    ~TStockReportWindow() override;

    TGridView *Grid() const { return FGrid; }
    void ExportTo(const QString &fileName) const;
    void BuildPrint(TReport &report) const;

protected:
    // `caption` titles the window and the sheet, `printTitle` the print; `exportName` is the file
    // the save dialog proposes.
    TStockReportWindow(const QString &objectName, const QString &caption, const QString &printTitle,
                       const QString &exportName, QWidget *parent);

    struct TReportColumn {
        int Tag;
        const char *Caption;   // translated when shown
        TqColumnKind Kind;
        int Width;
    };
    // Shows `source` (it sorts on the values shown) with these columns, in this order, and keeps
    // the grid's layout for the user under `layoutKey`.
    void ShowSource(TqDataSource &source, const std::vector<TReportColumn> &columns, const QString &layoutKey);
    // A report may change the printed page (margins).
    virtual void AdjustPage(TGridPrintPage &) const {}

private:
    void ExportToExcel();
    void PrintReport(bool toPrinter);

    TGridView *FGrid = nullptr;
    QString FCaption, FPrintTitle, FExportName;
};

// Runs `create` under the wait cursor and shows the report modally when it has anything to show;
// beeps when it has not, and shows a failure's message instead.
void ShowStockReport(TStockReportWindow &form, const std::function<bool()> &create);
