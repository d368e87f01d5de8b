#pragma once
#include <QList>
#include <QString>
#include <initializer_list>
#include <memory>
#include <utility>

class QCheckBox;
class QFormLayout;
class TLoadingForm;
class TProductInfo;
class TProductsList;

// Runs the side-data loaders the grid columns need (supplier conditions, barcodes, stock figures,
// entrance data), each once and only when not loaded yet, with the loading form as progress.
void LoadColumnSideData(TProductsList *products, const QList<int> &columns, std::unique_ptr<TLoadingForm> &loadingForm);

// The product number the barcode table (rtBarcode.DBF of the retail folder) gives `code`; where
// that table is missing or can not be read (logged), the data module's barcode table (BarCodes.dbf
// of the data folder) answers. 0 when neither has the code.
int BarcodeProductNumber(const QString &code);

// Tells the user that a scanned product is hidden by the grid's filter.
void ShowProductOutOfSelection(const TProductInfo &product);

class QAbstractItemView;
class QDockWidget;
class QTreeView;
class TFrameConcepts;
class TProductFilter;
class TProductSelector;
class TProductsDataSource;

// A check box of a filter panel, translated, named and added to the panel's form as a row.
QCheckBox *AddFilterCheckBox(QFormLayout &form, const QString &caption, const QString &name);

// A product grid: flat rows selected whole (several with Ctrl and Shift), read-only, sortable,
// with movable columns and no sort at first.
void SetupProductGrid(QTreeView &grid);

// The rows of a product grid over a products data source: the product of the current row, those
// of the selected rows in row order (rows without a product skipped), and focusing a product's
// row (false when the grid does not show it).
TProductInfo *CurrentRowProduct(const QAbstractItemView &grid, const TProductsDataSource *source);
QList<TProductInfo *> SelectedRowProducts(const QAbstractItemView &grid, const TProductsDataSource *source);
bool FocusProductRow(QAbstractItemView &grid, const TProductsDataSource *source, const TProductInfo *product);

// The choices of the selector tree and of the concept frame (may be null) into the filter.
void ApplyFrameChoices(TProductFilter &filter, const TProductSelector &selectors, const TFrameConcepts *concepts);

// Shows the filter-set marker on each panel (may be null) whose part of the filter is set.
void MarkFilterPanels(std::initializer_list<std::pair<QDockWidget *, bool>> panels);
