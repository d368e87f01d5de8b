/*
 * Helper functions shared by pages that show products in a grid. They load the extra data that the
 * shown columns need, find a product number for a barcode, translate between grid rows and
 * products, carry the panel choices into a filter and give check boxes and grids a common setup.
 * The row functions rely on the data source to map a view row to a record and back, since sorting
 * and filtering make the two differ. Apart from the marker icon no state is kept here; loaders,
 * tables and settings are reached through global accessors.
 */
#include "products/ProductLookups.h"

#include "core/DataModuleTables.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/WaitForms.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/ProductColumns.h"
#include "products/ProductFilter.h"
#include "products/ProductSideTables.h"
#include "products/ProductsDataSource.h"
#include "products/ProductsList.h"
#include "products/SelectionFrames.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <set>

void LoadColumnSideData(TProductsList *products, const QList<int> &columns, std::unique_ptr<TLoadingForm> &loadingForm)
{
    // The loaders work on the list's products, so nothing is loaded before the list itself is.
    if (!products || !products->Loaded())
        return;
    std::set<TProductSideData> done;
    const TLoadProgress progress = [&loadingForm](int max, int value) { ShowLoadingProgress(loadingForm, max, value); };
    for (int column : columns) {
        const TProductSideData kind = ProductColumnSideData(column);
        // Several columns can need the same kind of data. The insert fails for a kind already met,
        // so each loader is considered once per call.
        if (kind == TProductSideData::None || !done.insert(kind).second)
            continue;
        TSideTableLoader *loader = nullptr;
        switch (kind) {
        case TProductSideData::Supply: loader = ItemSupplyLoader(); break;
        case TProductSideData::Barcodes: loader = BarcodesLoader(); break;
        case TProductSideData::Stock: loader = StockInfoLoader(); break;
        case TProductSideData::Entrance: loader = EntranceLoader(); break;
        case TProductSideData::EntranceResources: loader = EntranceResourceLoader(); break;
        case TProductSideData::None: break;
        }
        if (loader && !loader->Loaded())
            loader->LoadData(progress, products);
    }
    // Removes the form at the end, also one the caller passed in and also when no loader had to
    // run.
    loadingForm.reset();
}

namespace ProductLookupsDetail {

// The product number of `code` in the data module's barcode table (BarCodes.dbf), the scanner's
// table when the retail folder has none; 0 when it has none or can not be read (logged).
int DataModuleBarcodeNumber(const QString &code)
{
    TTable &table = DravikSettings().Tables().BarCodeTable();
    // The table is shared through the data module, so it is left as it was found: opened here only
    // if closed, and closed again below only in that case.
    const bool wasOpen = table.Active();
    int plu = 0;
    try {
        if (wasOpen || table.Exists()) {
            if (!wasOpen)
                table.Open();
            if (table.Locate(QStringLiteral("C_BARCODE"), {code}))
                plu = table.FieldByName(QStringLiteral("N_PLU")).AsInteger();
        }
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("The barcode %1 could not be looked up: %2").arg(code, QString::fromUtf8(e.what())));
    }
    // Reached after an error too, because the exceptions are caught above; plu is then still 0
    // unless the number had already been read.
    if (!wasOpen)
        table.Close();
    return plu;
}

} // namespace ProductLookupsDetail

// Two tables can answer, but the second is asked only when the first is missing or fails. A first
// table that could be read and lacks the code gives 0 at once.
int BarcodeProductNumber(const QString &code)
{
    if (code.isEmpty())
        return 0;
    const TDravikData &settings = DravikSettings();
    try {
        TTable table;
        // Without a retail folder of its own the table is looked for in the data folder.
        table.SetDatabaseName(settings.RetailPath.isEmpty() ? settings.DataPath : settings.RetailPath);
        table.SetTableName(QStringLiteral("rtBarcode.DBF"));
        table.SetReadOnly(true);
        if (!table.Exists())
            return ProductLookupsDetail::DataModuleBarcodeNumber(code);
        table.Open();
        TField *barcode = table.FindField(QStringLiteral("C_BARCODE"));
        TField *number = table.FindField(QStringLiteral("N_PLU"));
        // Fields are found by name first and by their fixed position second, for tables whose
        // columns are named differently. The field count is tested so that a short table does not
        // get an invalid position.
        if (!barcode && table.FieldCount() > BC_BARCODE)
            barcode = &table.Fields(BC_BARCODE);
        if (!number)
            number = &table.Fields(BC_PLU);
        // The search uses the name of the field actually found, which after the fallback by
        // position need not be C_BARCODE.
        if (barcode && table.Locate(barcode->FieldName(), {code}))
            return number->AsInteger();
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("The barcode %1 could not be looked up: %2").arg(code, QString::fromUtf8(e.what())));
        return ProductLookupsDetail::DataModuleBarcodeNumber(code);
    }
    return 0;
}

void ShowProductOutOfSelection(const TProductInfo &product)
{
    MessageBoxes::ShowInformation(QStringLiteral("%1 %2\n").arg(product.PLU()).arg(product.LongName)
                                      + Translate(QStringLiteral("Product out of selection.")),
                                  MessageBoxes::OkButton);
}

// The grid must show this very source, because the view's row number is passed to it unchanged:
// row to record, then record to product.
TProductInfo *CurrentRowProduct(const QAbstractItemView &grid, const TProductsDataSource *source)
{
    if (!source || !grid.currentIndex().isValid())
        return nullptr;
    return source->Items(source->RecordOfRow(grid.currentIndex().row()));
}

QList<TProductInfo *> SelectedRowProducts(const QAbstractItemView &grid, const TProductsDataSource *source)
{
    QList<TProductInfo *> products;
    if (!source || !grid.selectionModel())
        return products;
    QModelIndexList rows = grid.selectionModel()->selectedRows();
    // Qt does not promise row order for the selected rows, and callers should get the products as
    // they stand on the screen.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &row : rows)
        if (TProductInfo *product = source->Items(source->RecordOfRow(row.row())))
            products << product;
    return products;
}

bool FocusProductRow(QAbstractItemView &grid, const TProductsDataSource *source, const TProductInfo *product)
{
    // The way back from product to row: -1 marks a missing source or an unknown product, and the
    // row test below also rejects a record that has no row in the grid at present.
    const int record = source ? source->IndexOf(product) : -1;
    const int row = record < 0 ? -1 : source->RowOfRecord(record);
    if (row < 0 || row >= source->rowCount())
        return false;
    const QModelIndex index = source->index(row, 0);
    grid.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid.scrollTo(index);
    return true;
}

void ApplyFrameChoices(TProductFilter &filter, const TProductSelector &selectors, const TFrameConcepts *concepts)
{
    // Selector kinds count from 1 and the filter's arrays from 0, so kind 3 is stored at index 2.
    // Both arrays are written for all eight kinds, which clears choices from an earlier call.
    for (int kind = 1; kind <= 8; ++kind) {
        QList<int> chosen;
        filter.SelectorUsed[size_t(kind - 1)] = selectors.GetSelectedNodes(kind, chosen);
        filter.SelectorArray[size_t(kind - 1)] = chosen;
    }
    // Without a concept frame the concept part of the filter keeps its values.
    if (!concepts)
        return;
    filter.AllConceptsSelected = concepts->AllConceptsSelected();
    filter.InclNotConn2Concept = concepts->InclNotConn2Concept();
    // The bits are copied into the filter's own set; a null result leaves the earlier bits in
    // place.
    if (const TQBits *chosen = concepts->GetFilter())
        filter.ConceptsFilter().Assign(*chosen);
}

void MarkFilterPanels(std::initializer_list<std::pair<QDockWidget *, bool>> panels)
{
    enum : int { PanelImageFilterSet = 5 };
    // Created on the first call and reused, so it keeps the look of the style in use at that time.
    static const QIcon marked = QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView);
    for (const auto &[panel, active] : panels) {
        if (!panel)
            continue;
        panel->setProperty("BarImageIndex", active ? int(PanelImageFilterSet) : -1);
        panel->setWindowIcon(active ? marked : QIcon());
    }
}

// The caption is passed untranslated. The object name is separate from it and so stays the same in
// every language. Adding the row gives the box its parent and with it an owner.
QCheckBox *AddFilterCheckBox(QFormLayout &form, const QString &caption, const QString &name)
{
    auto *box = new QCheckBox(Translate(caption));
    box->setObjectName(name);
    form.addRow(box);
    return box;
}

void SetupProductGrid(QTreeView &grid)
{
    grid.setRootIsDecorated(false);
    grid.setUniformRowHeights(true);
    grid.setAlternatingRowColors(true);
    grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setSortingEnabled(true);
    grid.header()->setSectionsMovable(true);
    // Section -1 stands for no sort column: the head shows no arrow until the user clicks one.
    grid.header()->setSortIndicator(-1, Qt::AscendingOrder);
}
