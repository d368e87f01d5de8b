/*
 * Builds the modal dialogs around planned prices: the ticked tree of an import's files and lines,
 * the table where the prices of just added products are typed, the question before planned prices
 * are overwritten, and the choice of a day. Tree and table are filled once in their constructors
 * and write each accepted edit straight into the objects they were given, not when the dialog
 * closes. FFilling marks the changes the code makes itself, so that the change handlers do not
 * take them for edits. The static and free functions make a dialog, run it and, where there is a
 * choice, answer it as a bool.
 */
#include "products/PricePlannerDialogs.h"

#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "products/CSVFileImporter.h"
#include "products/ChangeDateForm.h"
#include "products/PricesData.h"
#include "products/ProductsList.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace PricePlannerDialogsDetail {

// The name its layout was stored under before the list kept its own.
const QString CSVStatusLayout = QStringLiteral("FormCSVImportStatus_TableViewCSVFileRecords");
constexpr int RecordFieldColumn = 4;   // the first column of the file's own fields
// Columns 4 to 11 hold the eight prices, so the hidden ID follows at 4 + 8 = 12.
constexpr int AddNewIdColumn = 12;

// The item loses only its edit flag and can still be selected. The table it is set into becomes
// its owner.
QTableWidgetItem *ReadOnlyCell(const QString &text, bool grey)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (grey)
        item->setBackground(QColor(0xE0, 0xE0, 0xE0));
    return item;
}

} // namespace PricePlannerDialogsDetail

using namespace PricePlannerDialogsDetail;

// ---- TFormCSVImportStatus ----

TFormCSVImportStatus::TFormCSVImportStatus(TCSVFileList &files, QWidget *parent) : QDialog(parent), FFiles(files)
{
    setObjectName(QStringLiteral("FormCSVImportStatus"));
    setWindowTitle(Translate(QStringLiteral("CSV Files")));
    resize(900, 520);
    Tree = new QTreeWidget;
    Tree->setObjectName(QStringLiteral("TableViewCSVFileRecords"));
    QStringList heads{Translate(QStringLiteral("Import")), Translate(QStringLiteral("PLU")), Translate(QStringLiteral("Name")),
                      Translate(QStringLiteral("Error Description"))};
    // One head per field of the format, after the four fixed ones: field 2 stands over column 4 +
    // 2 = 6, where the value of the same number is put below.
    for (int i = 0; i < files.FileFormats.Count(); ++i)
        heads << files.FileFormats.FieldName(i);
    Tree->setHeaderLabels(heads);
    Tree->setUniformRowHeights(true);
    FFilling = true;
    for (int f = 0; f < files.Count(); ++f) {
        TCSVFileImporter *file = files.Items(f);
        auto *fileItem = new QTreeWidgetItem(Tree);
        fileItem->setFirstColumnSpanned(true);
        fileItem->setText(0, QStringLiteral("%1    %2: %3").arg(file->FileName(), Translate(QStringLiteral("Error Count"))).arg(file->ErrorCount()));
        fileItem->setCheckState(0, file->Selected ? Qt::Checked : Qt::Unchecked);
        // The file's index in the list, read back by ItemChanged; the list must keep its order
        // while the dialog is open.
        fileItem->setData(0, Qt::UserRole, f);
        for (int r = 0; r < file->GetRecordCount(); ++r) {
            const TCSVFileRecord *record = file->GetRecord(r);
            auto *item = new QTreeWidgetItem(fileItem);
            item->setCheckState(0, record->Selected() ? Qt::Checked : Qt::Unchecked);
            // Without this flag the box is still drawn but the user can not toggle it.
            if (record->ErrorCode() != ceNone)
                item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // A line may have no product. PLU and name then stay blank, while its error text and
            // its own fields still show.
            if (const TProductInfo *product = record->ExtraObject()) {
                item->setText(1, QString::number(product->PLU()));
                item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
                item->setText(2, product->LongName);
            }
            item->setText(3, record->GetErrorDescription());
            if (record->ErrorCode() != ceNone)
                item->setForeground(3, QColor(0xC0, 0, 0));
            for (int v = 0; v < record->ValueCount(); ++v)
                item->setText(RecordFieldColumn + v, record->GetValue(v).toString());
        }
    }
    FFilling = false;
    Tree->expandAll();
    for (int c = RecordFieldColumn; c < Tree->columnCount(); ++c)
        Tree->header()->resizeSection(c, 70);
    Tree->header()->resizeSection(0, 70);
    Tree->header()->resizeSection(1, 60);
    Tree->header()->resizeSection(2, 170);
    Tree->header()->resizeSection(3, 260);
    KeepViewLayout(*Tree, objectName(), {CSVStatusLayout});
    // Connected once the tree is full, so the ticks set above are not written back to the records
    // they came from.
    connect(Tree, &QTreeWidget::itemChanged, this, &TFormCSVImportStatus::ItemChanged);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(Tree);
    root->addWidget(buttons);
}

TFormCSVImportStatus::~TFormCSVImportStatus() = default;

// Carries a tick into the import list at once. A top item is a file, found by the index in its
// user data; a child is a line of that file, found by its position among the children. Unticking a
// file leaves the ticks of its lines as they are.
void TFormCSVImportStatus::ItemChanged(QTreeWidgetItem *item, int column)
{
    // The signal comes for a change in any column, but only column 0 has a box.
    if (FFilling || column != 0)
        return;
    const bool ticked = item->checkState(0) == Qt::Checked;
    if (!item->parent()) {
        FFiles.Items(item->data(0, Qt::UserRole).toInt())->Selected = ticked;
        return;
    }
    // The children were added in record order, so child 3 is record 3. Sorting the tree would
    // break this.
    QTreeWidgetItem *fileItem = item->parent();
    TCSVFileRecord *record = FFiles.Items(fileItem->data(0, Qt::UserRole).toInt())->GetRecord(fileItem->indexOfChild(item));
    record->SetSelected(ticked);
    // The record has the last word: when it does not take the tick, the box is cleared again.
    // FFilling keeps that correction from coming back here as another edit.
    if (record->Selected() != ticked) {
        FFilling = true;
        item->setCheckState(0, Qt::Unchecked);
        FFilling = false;
    }
}

// The ticks are written while the dialog is open and false does not put them back, so after a
// cancel the caller must not act on the Selected values.
bool TFormCSVImportStatus::ShowImportStatus(TCSVFileList &files, QWidget *parent)
{
    TFormCSVImportStatus dialog(files, parent);
    return dialog.exec() == QDialog::Accepted;
}

// ---- TfrmAddNew ----

TfrmAddNew::TfrmAddNew(const QList<TPrices *> &prices, TPricesData &data, QWidget *parent) : QDialog(parent), FData(data)
{
    setWindowTitle(Translate(QStringLiteral("Add new product")));
    resize(1000, 400);
    Grid = new QTableWidget(0, 13);
    QStringList heads{QString(), Translate(QStringLiteral("Date")), QStringLiteral("PLU"), Translate(QStringLiteral("Name"))};
    for (int level = 1; level <= 8; ++level)
        heads << Translate(QStringLiteral("Price %1")).arg(level);
    heads << QStringLiteral("ID");
    Grid->setHorizontalHeaderLabels(heads);
    Grid->setColumnHidden(AddNewIdColumn, true);
    Grid->setColumnWidth(0, 12);
    FFilling = true;
    for (TPrices *planned : prices) {
        // The upper row is read from the product's current prices, so an entry without a product
        // or without those gets no rows.
        if (!planned || !planned->Pr || !planned->Pr->Defaults())
            continue;
        const TProductPrice &product = *planned->Pr;
        const int row = Grid->rowCount();
        // Two rows per entry: the current prices above, greyed and locked, and the planned ones
        // below, open for typing.
        Grid->setRowCount(row + 2);
        const TPrices *pair[2] = {product.Defaults(), planned};
        for (int i = 0; i < 2; ++i) {
            const bool defaults = i == 0;
            Grid->setItem(row + i, 0, ReadOnlyCell({}, true));
            Grid->setItem(row + i, 1, ReadOnlyCell(ProgramDateText(planned->Date), true));
            auto *plu = ReadOnlyCell(QString::number(product.PLU), true);
            plu->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Grid->setItem(row + i, 2, plu);
            Grid->setItem(row + i, 3, ReadOnlyCell(product.Name, true));
            for (int level = 0; level < 8; ++level) {
                // Level index 2, the third price, lands in column 4 + 2 = 6; CellChanged takes the
                // 4 off again.
                auto *cell = new QTableWidgetItem(pair[i]->N[size_t(level)].ToString(2));
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (defaults) {
                    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
                    cell->setBackground(QColor(0xE0, 0xE0, 0xE0));
                }
                Grid->setItem(row + i, 4 + level, cell);
            }
            // Both rows carry the planned entry's ID, though only the lower one can be edited.
            Grid->setItem(row + i, AddNewIdColumn, ReadOnlyCell(QString::number(planned->ID), false));
        }
        // A merged cell shows the upper row's item. The lower row keeps its own items underneath,
        // and CellChanged reads the PLU from there.
        Grid->setSpan(row, 2, 2, 1);
        Grid->setSpan(row, 3, 2, 1);
        Grid->setSpan(row, 1, 2, 1);
    }
    FFilling = false;
    connect(Grid, &QTableWidget::cellChanged, this, &TfrmAddNew::CellChanged);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *root = new QVBoxLayout(this);
    root->addWidget(Grid);
    root->addWidget(buttons);
}

// Turns a typed price into a stored one: the PLU and ID of the row lead to the planned entry, and
// the text has to read as an amount in the regional form. If any of this fails, it beeps and shows
// the entry's old price again, or nothing when no entry was found.
void TfrmAddNew::CellChanged(int row, int column)
{
    if (FFilling || column < 4 || column >= 12)
        return;
    QTableWidgetItem *cell = Grid->item(row, column);
    const QTableWidgetItem *pluCell = Grid->item(row, 2);
    const QTableWidgetItem *idCell = Grid->item(row, AddNewIdColumn);
    bool pluOk = false, idOk = false;
    const int plu = pluCell ? pluCell->text().toInt(&pluOk) : 0;
    const int id = idCell ? idCell->text().toInt(&idOk) : 0;
    Money value;
    const bool moneyOk = cell && ParseRegionalCurrency(cell->text(), value);
    TProductPrice *product = pluOk ? FData.ProductPriceList().GetProduct(plu) : nullptr;
    TPrices *planned = product && idOk ? product->GetPrices(id) : nullptr;
    // An entry of default prices is refused as well, so the current prices can not be changed
    // through this table.
    if (!cell || !moneyOk || !planned || planned->IsDefaults()) {
        QApplication::beep();
        FFilling = true;
        if (cell)
            cell->setText(planned ? planned->N[size_t(column - 4)].ToString(2) : QString());
        FFilling = false;
        return;
    }
    planned->N[size_t(column - 4)] = value;
    planned->SaveMe(plu, FData.TableNewPrices());
    // The accepted amount is shown with two decimals however it was typed. Setting the text raises
    // cellChanged again, hence the flag.
    FFilling = true;
    cell->setText(value.ToString(2));
    FFilling = false;
}

// Without prices no dialog opens. Nothing is answered, since edits are saved while the dialog is
// still open.
void DoNewProduct(const QList<TPrices *> &prices, TPricesData &data, QWidget *parent)
{
    if (prices.isEmpty())
        return;
    TfrmAddNew dialog(prices, data, parent);
    dialog.exec();
}

// ---- TWarningForm ----

TWarningForm::TWarningForm(const QList<TPrices *> &prices, const QDate &date, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Warning")));
    // The text holds its place as %s, which QString::arg does not fill, so the date is put in with
    // replace.
    auto *text = new QLabel(Translate(QStringLiteral("New prices for products in the list below already exist for the date %s. Do you want to overwrite these prices?"))
                                .replace(QStringLiteral("%s"), ProgramDateText(date)));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: red;"));
    auto *list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setHeaderLabels({Translate(QStringLiteral("PLU")), Translate(QStringLiteral("Name"))});
    // The list given as parent takes ownership of each item.
    for (const TPrices *entry : prices)
        if (entry && entry->Pr)
            new QTreeWidgetItem(list, {QString::number(entry->Pr->PLU), entry->Pr->Name});
    list->sortItems(0, Qt::AscendingOrder);
    auto *buttons = new QDialogButtonBox;
    QPushButton *overwrite = buttons->addButton(Translate(QStringLiteral("Overwrite")), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    // Push buttons in a dialog are auto default unless told otherwise. This one gives that up, so
    // that Enter answers Cancel and does not overwrite.
    overwrite->setAutoDefault(false);
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(text);
    root->addWidget(list);
    root->addWidget(buttons);
}

bool TWarningForm::ShowDialog(const QList<TPrices *> &prices, const QDate &date, QWidget *parent)
{
    TWarningForm dialog(prices, date, parent);
    return dialog.exec() == QDialog::Accepted;
}

// `date` is both the day shown first and the answer. An invalid one opens the dialog on today;
// after a cancel it still has the value it came with.
bool AskChangeDate(QDate &date, QWidget *parent)
{
    TChangeDateForm dialog(parent);
    dialog.SetDate(date.isValid() ? date : QDate::currentDate());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    date = dialog.Date();
    return true;
}
