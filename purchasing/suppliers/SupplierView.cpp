/*
 * Runs the supplier page: Reload copies the suppliers not marked as deleted from Vendors.DB into
 * FRows, and FSource shows these rows in the grid. Add and Change go through a dialog or a
 * callback set in its place, while Delete marks the record itself; after a change each of them
 * reloads and sets the focus again, because the old row objects are gone. The report reads the
 * table anew instead of using FRows, filters it by the same Listed test, and passes the chosen
 * options to the template.
 */
#include "purchasing/suppliers/SupplierView.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ReportOpener.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "products/ProductBase.h"
#include "purchasing/suppliers/VendorDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Field is the name in Vendors.DB, Caption the text that SetColumns translates, and Width the
// starting width of the grid section.
struct TSupplierColumn {
    const char *Field;
    const char *Caption;
    TqColumnKind Kind;
    int Width;
};

// The order here sets the grid sections and the order of the values in a row. ID has to stay
// first, because AfterConstruction hides section 0.
const TSupplierColumn Columns[] = {
    {"ID", "ID", TqColumnKind::Integer, 40}, {"Vendor Name", "Vendor Name", TqColumnKind::Text, 180},
    {"Contact", "Contact", TqColumnKind::Text, 120}, {"VAT Number", "VAT Number", TqColumnKind::Text, 100},
    {"Street", "Address", TqColumnKind::Text, 160}, {"Zip/Postal Code", "Postal code", TqColumnKind::Text, 70},
    {"City", "Place", TqColumnKind::Text, 100}, {"Country", "Country", TqColumnKind::Text, 70},
    {"Phone", "Phone", TqColumnKind::Text, 100}, {"GSM", "GSM", TqColumnKind::Text, 100},
    {"Fax", "Fax", TqColumnKind::Text, 100}, {"E-Mail", "E-Mail", TqColumnKind::Text, 160},
    {"Delivery Time", "Delivery Time", TqColumnKind::Integer, 70}, {"StandartDiscount", "Discount", TqColumnKind::Money, 60},
    {"Info", "Info", TqColumnKind::Text, 200},
};

// Opens for reading; Delete opens the same table itself, with the flag before the operation text
// set to false, because it writes.
void OpenListed(TTable &table)
{
    StockTables::OpenTable<Exception>(table, DravikSettings().StockPath, SupplierTable::VendorsTable, QString(), true,
                                      QStringLiteral("open table"));
}

// A table without the Deleted field lists all its suppliers. Reload calls this for each record,
// and PrepareReport installs it as the record filter, so list and report agree.
bool Listed(TTable &table)
{
    const TField *deleted = table.FindField(QStringLiteral("Deleted"));
    return !deleted || !deleted->AsBoolean();
}

} // namespace

// Each ticked box sets one bit: remarks 1, delivery conditions 2, promotion info 4. Remarks and
// promotion info together give 5.
bool GetVendorsReportOptions(unsigned char &options, QWidget *owner)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(Translate(QStringLiteral("Report options")));
    auto *layout = new QVBoxLayout(&dialog);
    QCheckBox *boxes[3];
    const char *captions[] = {"Include remarks", "Include delivery conditions", "Include promotion info"};
    for (int bit = 0; bit < 3; ++bit) {
        boxes[bit] = new QCheckBox(Translate(QString::fromLatin1(captions[bit])));
        boxes[bit]->setObjectName(QStringLiteral("cbOption%1").arg(bit));
        layout->addWidget(boxes[bit]);
    }
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cleared before the dialog runs, so a cancelled dialog leaves 0 and the bits below start from
    // nothing.
    options = 0;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (int bit = 0; bit < 3; ++bit)
        if (boxes[bit]->isChecked())
            options |= (1 << bit);
    return true;
}

TNSupplierView::TNSupplierView(QWidget *owner)
    : TFormTallricPage(owner), FSource(std::make_unique<TqDataSourceEx>(&FRows))
{
    setObjectName(QStringLiteral("TNSupplierView"));
    SetDelConfirmation(true);
    SetColumns();
    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("SupplierGrid"));
    SetupListGrid(*FGrid, FSource.get(), 1);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid);
    // A double click goes through the same check as the Change command, so it does nothing while
    // that command is disabled.
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });
}

TNSupplierView::~TNSupplierView()
{
    // The grid is a child widget and is destroyed by the base class after the members, FSource
    // among them. Detaching the model here keeps the grid from reaching a source that is already
    // gone.
    FGrid->setModel(nullptr);
}

void TNSupplierView::SetColumns()
{
    std::vector<TqColumn> columns;
    // The size before the push becomes the tag, so a tag equals the position of its value in a
    // row: ID is 0, Vendor Name 1 and StandartDiscount 13.
    for (const TSupplierColumn &column : Columns)
        columns.push_back({.Tag = int(columns.size()), .Caption = Translate(QString::fromLatin1(column.Caption)), .Kind = column.Kind});
    FSource->SetColumns(columns);
}

void TNSupplierView::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    Reload();
    for (int section = 0; section < FSource->columnCount(); ++section)
        FGrid->header()->resizeSection(section, Columns[section].Width);
    // The number is the key, not something to read.
    FGrid->header()->setSectionHidden(0, true);
    KeepViewLayout(*FGrid, FormName());
    // A first row is focused right away so that Change and Delete have a supplier to work on; an
    // empty list stays without focus.
    if (FSource->rowCount() > 0)
        FGrid->selectionModel()->setCurrentIndex(FSource->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TNSupplierView::LanguageChanged(int)
{
    // Captions are translated when the columns are made, so a new language needs them made again;
    // the rows stay as they are.
    SetColumns();
}

void TNSupplierView::Reload()
{
    TTable table;
    // Opened before the rows are cleared, so a table that does not open raises its error with the
    // old list still in place.
    OpenListed(table);
    FRows.BeginUpdate();
    FRows.Clear();
    for (table.First(); !table.Eof(); table.Next()) {
        if (!Listed(table))
            continue;
        auto row = std::make_unique<TSupplierRow>();
        for (const TSupplierColumn &column : Columns) {
            const TField *field = table.FindField(QString::fromLatin1(column.Field));
            // A missing or null field still adds an empty value, because skipping it would move
            // the later values of the row into the wrong columns.
            QVariant value;
            if (field && !field->IsNull()) {
                if (column.Kind == TqColumnKind::Money)
                    value = QVariant::fromValue(Money::FromDouble(field->AsFloat()));
                else if (column.Kind == TqColumnKind::Integer)
                    value = field->AsInteger();
                else
                    value = field->AsString().trimmed();
            }
            row->Values.append(value);
        }
        row->SetID(table.FieldByName(QStringLiteral("ID")).AsInteger());
        row->SetName(table.FieldByName(QStringLiteral("Vendor Name")).AsString().trimmed());
        // Kept outside the columns; it blocks erasing in GetCommandEnable and Delete.
        row->InUse = table.FieldByName(QStringLiteral("InUse")).AsBoolean();
        FRows.Add(std::move(row));
    }
    FRows.EndUpdate();
}

TSupplierRow *TNSupplierView::Focused() const
{
    return static_cast<TSupplierRow *>(FocusedObject(*FGrid, *FSource));
}

// An ID that is not in the list leaves the focus where it was.
void TNSupplierView::Focus(int id)
{
    for (int i = 0; i < FRows.Count(); ++i)
        if (FRows.Items(i)->ID() == id)
            FocusObject(*FGrid, *FSource, FRows.Items(i));
}

TCommandSet TNSupplierView::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | PrintCommands | QuitCommand;
}

// Erasing asks more than changing: a supplier in use can be edited but not erased. Change and
// Delete repeat these tests, so a direct call is refused as well.
bool TNSupplierView::GetCommandEnable(int command) const
{
    const TSupplierRow *row = Focused();
    switch (command) {
    case CMD_CHANGE: return row && row->ID() != 0;
    case CMD_ERASE: return row && row->ID() != 0 && !row->InUse;
    case CMD_SEEK: return false;
    default: return TFormTallricPage::GetCommandEnable(command);
    }
}

QAbstractItemView *TNSupplierView::MainGrid() const
{
    return FGrid;
}

void TNSupplierView::Add()
{
    int id = 0;
    if (OnAddSupplier) {
        id = OnAddSupplier();
    } else {
        TVendorDlg dialog(this);
        id = dialog.Add();
    }
    // 0 means that nothing was added, so the list and its focus are left alone.
    if (id == 0)
        return;
    Reload();
    Focus(id);
}

void TNSupplierView::Change()
{
    const TSupplierRow *row = Focused();
    if (!row || row->ID() == 0)
        return;
    // Copied because Reload clears the rows, after which the row pointer must not be used; the
    // number finds the new row.
    const int id = row->ID();
    bool changed = false;
    if (OnChangeSupplier) {
        changed = OnChangeSupplier(id);
    } else {
        TVendorDlg dialog(this);
        changed = dialog.Change(id);
    }
    if (!changed)
        return;
    Reload();
    Focus(id);
}

// Erasing sets the Deleted mark and keeps the record, so NextSupplierID still counts its number
// and does not give it out again.
void TNSupplierView::Delete()
{
    const TSupplierRow *row = Focused();
    if (!row || row->ID() == 0 || row->InUse)
        return;
    const int id = row->ID();
    // The grid position is taken before Reload, since the erased row can not be focused
    // afterwards.
    const int at = FGrid->currentIndex().row();
    try {
        TTable table;
        StockTables::OpenTable<Exception>(table, DravikSettings().StockPath, SupplierTable::VendorsTable, QString(), false,
                                          QStringLiteral("open table"));
        // When the record is no longer there, nothing is written and the list is still read again.
        if (table.Locate(QStringLiteral("ID"), {id})) {
            try {
                table.Edit();
                table.FieldByName(QStringLiteral("Deleted")).SetAsBoolean(true);
                table.Post();
            } catch (const std::exception &error) {
                // Edit itself may have failed, and then there is no open change to cancel.
                if (table.State() == dsEdit)
                    table.Cancel();
                throw Exception(StockTables::Failure(QStringLiteral("erase the supplier"), SupplierTable::VendorsTable,
                                                     QString::fromUtf8(error.what())));
            }
        }
        Reload();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    UpdateSupplierInfo(id);
    // The focus goes to the row that moved up, or to the new last one: erasing position 4 of five
    // rows leaves four, and min(4, 3) selects position 3.
    if (const int rows = FSource->rowCount(); rows > 0)
        FGrid->selectionModel()->setCurrentIndex(FSource->index(std::min(at, rows - 1), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// False comes back for a cancelled dialog as well as for a failure; the cancelled flag tells the
// two apart.
bool TNSupplierView::PrepareReport(TReport &report, bool &cancelled)
{
    unsigned char options = 0;
    cancelled = !(OnReportOptions ? OnReportOptions(options) : GetVendorsReportOptions(options, this));
    if (cancelled)
        return false;
    std::shared_ptr<TReportMemTable> rows;
    try {
        TTable table;
        OpenListed(table);
        table.SetOnFilterRecord(Listed);
        table.SetFiltered(true);
        // The rows are taken into a memory table here because the supplier table goes out of scope
        // at the end of this block, before the report is prepared.
        rows = TReportMemTable::FromTable(table);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    // The callback holds its own shared pointer to the rows, so they stay alive as long as it
    // does. The option bits reach the template as the variable FFlag.
    return openReport(QStringLiteral("VendorReport"), Translate(QStringLiteral("Suppliers")), report,
                      [rows, options](const QString &, TReport &prepared) {
                          prepared.SetDataSet(QStringLiteral("frxDBDataset1"), rows);
                          prepared.SetVariable(QStringLiteral("FFlag"), int(options));
                      });
}

void TNSupplierView::RunReport(bool print)
{
    TReport report;
    bool cancelled = false;
    if (!PrepareReport(report, cancelled))
        return;
    try {
        report.PrintOrPreview(print, this);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}
