/*
 * Shows the product rests in a grid and lets the user add, change, delete, reset and pack them.
 * TProdRestModel reads straight from the rows of FTable, so the table is reloaded first and the
 * model after it. TProdRestDlg collects a product and two quantities; the form passes them to
 * FTable inside Write, which reports errors and reloads the model. Because a reload replaces the
 * rows, the commands remember a record number and focus the grid by it afterwards. ShowTableState
 * switches between the grid and the notice that there is no table.
 */
#include "products/ProdRestForm.h"

#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/qGridModel.h"
#include "platform/os/Exception.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// The rows of the rests table with the product names, deleted rows faint.
class TProdRestModel : public TqGridModel {
public:
    explicit TProdRestModel(const TProdRestTable &table) : FTable(table) {}
    void Reload() { ResetRows(); }
    // record is a position in FTable.Rows(), neither a grid row nor a RecNo. Out of range gives
    // null, and the pointer holds only until the table is reloaded.
    const TProdRestRow *Row(int record) const
    {
        return record >= 0 && record < int(FTable.Rows().size()) ? &FTable.Rows()[size_t(record)] : nullptr;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::ForegroundRole) {
            const TProdRestRow *row = Row(RecordOfRow(index.row()));
            return row && row->Deleted ? QVariant(QApplication::palette().color(QPalette::Mid)) : QVariant();
        }
        return TqGridModel::data(index, role);
    }

protected:
    int GridRecordCount() const override { return int(FTable.Rows().size()); }
    QVariant GridValue(int record, int itemHandle) const override
    {
        const TProdRestRow *row = Row(record);
        if (!row)
            return {};
        // The numbers are the tags given in SetColumns; the two lists have to change together.
        switch (itemHandle) {
        case 1: return row->PLU;
        case 2: {
            // The rests table stores only the PLU, so the name is looked up at each request. It
            // stays empty while the products list is missing or not loaded, or when the PLU is not
            // found.
            TProductsList *products = LoadingProductsList();
            TProductInfo *product = products && products->Loaded() ? products->SeekProduct(row->PLU) : nullptr;
            return product ? product->Name() : QString();
        }
        case 3: return row->Cooked;
        case 4: return row->Rest;
        default: return {};
        }
    }
    void GridSetValue(int, int, const QVariant &) override {}

private:
    const TProdRestTable &FTable;
};

namespace ProdRestFormDetail {

// Empty gives 0, a whole number that number, anything else -1.
int QuantityOf(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // toInt refuses text such as 1.5 and numbers too large for int; -3 parses but becomes -1 in
    // the range check, so a caller needs to test only for less than 0.
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? value : -1;
}

} // namespace ProdRestFormDetail

using namespace ProdRestFormDetail;

TProdRestDlg::TProdRestDlg(QWidget *parent) : TFormTallricDialog(parent)
{
    setObjectName(QStringLiteral("TProdRestDlg"));
    setWindowTitle(Translate(QStringLiteral("Product Rest")));
    FProduct = new QLineEdit;
    FProduct->setReadOnly(true);
    auto *ellipsis = new QToolButton;
    ellipsis->setText(QStringLiteral("..."));
    connect(ellipsis, &QToolButton::clicked, this, &TProdRestDlg::SeekProduct);
    auto *productRow = new QHBoxLayout;
    productRow->addWidget(FProduct, 1);
    productRow->addWidget(ellipsis);
    FCooked = new QLineEdit;
    FRest = new QLineEdit;
    // textEdited fires for typing but not for setText, so SetCooked leaves the rest alone, while
    // typing 12 makes the rest 1 and then 12. Text that is not a number, also an empty field,
    // keeps the last rest.
    connect(FCooked, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok)
            FRest->setText(QString::number(value));
    });
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Product")), productRow);
    form->addRow(Translate(QStringLiteral("Cooked")), FCooked);
    form->addRow(Translate(QStringLiteral("Rest")), FRest);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TProdRestDlg::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Installing the layout makes this dialog the parent of the widgets created above without one,
    // so they are deleted with it.
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
}

QString TProdRestDlg::ProdName() const
{
    return FProduct->text();
}

int TProdRestDlg::Cooked() const
{
    return QuantityOf(FCooked);
}

int TProdRestDlg::Rest() const
{
    return QuantityOf(FRest);
}

void TProdRestDlg::SetProduct(int plu, const QString &name)
{
    // An empty FPLU means that no product was chosen, which TryAccept checks; the text 0 would
    // count as a choice.
    FPLU = QString::number(plu);
    FProduct->setText(name);
}

void TProdRestDlg::SetCooked(int value)
{
    FCooked->setText(QString::number(value));
}

void TProdRestDlg::SetRest(int value)
{
    FRest->setText(QString::number(value));
}

// Checks from top to bottom and stops at the first refused field, with the dialog still open. An
// accept from here therefore means a chosen PLU and two quantities of 0 or more.
void TProdRestDlg::TryAccept()
{
    if (FPLU.isEmpty())
        return RefuseField(FProduct, Translate(QStringLiteral("Choose a product.")));
    if (Cooked() < 0)
        return RefuseField(FCooked, Translate(QStringLiteral("Enter the cooked quantity as a whole number, 0 or more.")));
    if (Rest() < 0)
        return RefuseField(FRest, Translate(QStringLiteral("Enter the rest as a whole number, 0 or more.")));
    accept();
}

void TProdRestDlg::SeekProduct()
{
    TProductInfo *product = nullptr;
    // Without a product yet, FPLU.toInt() gives 0. When the search brings no product, the dialog
    // keeps the one it had.
    if (SeekProductDialog()->SeekProduct(product, FPLU.toInt()) && product)
        SetProduct(product->PLU(), product->LongName.isEmpty() ? product->Name() : product->LongName);
}

TProdRestForm::TProdRestForm(QWidget *owner)
    : TFormTallricPage(owner), FModel(std::make_unique<TProdRestModel>(FTable))
{
    setObjectName(QStringLiteral("TProdRestForm"));
    SetColumns();
    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("ProdRestGrid"));
    SetupListGrid(*FGrid, FModel.get(), 0);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The user sizes the columns; they start at their contents once the table is read.
    FGrid->header()->setStretchLastSection(false);
    // The double click calls Change directly, so the command's state has to be checked here;
    // Change itself tests only that the table is open, no other edit runs and a row has the focus.
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });

    FPanel = new QWidget;
    FPanel->setObjectName(QStringLiteral("ProdRestPanel"));
    FToCookedButton = new QPushButton(Translate(QStringLiteral("Set To Cooked")));
    FToNullButton = new QPushButton(Translate(QStringLiteral("Set to Null")));
    FPackButton = new QPushButton(Translate(QStringLiteral("Pack table")));
    FPackButton->setToolTip(Translate(QStringLiteral("Removes the deleted rows for good; every till must be closed first")));
    connect(FToCookedButton, &QPushButton::clicked, this, &TProdRestForm::SetToCooked);
    connect(FToNullButton, &QPushButton::clicked, this, &TProdRestForm::SetToNull);
    connect(FPackButton, &QPushButton::clicked, this, &TProdRestForm::PackTable);
    FConnected = new QLabel(Translate(QStringLiteral("POS systems")) + QLatin1Char('\n') + Translate(QStringLiteral("are connected !")));
    FConnected->setAlignment(Qt::AlignCenter);
    QFont bold = FConnected->font();
    bold.setBold(true);
    FConnected->setFont(bold);
    FConnected->setStyleSheet(QStringLiteral("color: #b00000"));
    FConnected->hide();
    auto *panelLayout = new QVBoxLayout(FPanel);
    panelLayout->addWidget(FToCookedButton);
    panelLayout->addWidget(FToNullButton);
    panelLayout->addSpacing(16);
    panelLayout->addWidget(FConnected);
    panelLayout->addStretch(1);
    panelLayout->addWidget(FPackButton);

    FNoTable = new QLabel(Translate(QStringLiteral("DB Table does not exist!")));
    FNoTable->setAlignment(Qt::AlignCenter);
    FNoTable->hide();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid, 1);
    layout->addWidget(FPanel);
    layout->addWidget(FNoTable, 1);
}

TqGridModel &TProdRestForm::Model() const
{
    return *FModel;
}

TProdRestForm::~TProdRestForm()
{
    // FModel is destroyed with the members, before the base class deletes the child widgets, so
    // the grid must let go of it while both still exist.
    FGrid->setModel(nullptr);
}

void TProdRestForm::SetColumns()
{
    // Tags count from 1 while model columns count from 0: PRODUCT has tag 2 and is column 1, where
    // Change reads the name.
    FModel->SetColumns({
        {.Tag = 1, .Caption = Translate(QStringLiteral("PLU")), .Kind = TqColumnKind::Integer},
        {.Tag = 2, .Caption = Translate(QStringLiteral("PRODUCT"))},
        {.Tag = 3, .Caption = Translate(QStringLiteral("COOKED")), .Kind = TqColumnKind::Integer},
        {.Tag = 4, .Caption = Translate(QStringLiteral("REST")), .Kind = TqColumnKind::Integer},
    });
}

void TProdRestForm::AfterConstruction()
{
    TFormTallricPage::AfterConstruction();
    OpenTable();
    for (int column = 0; column < FModel->columnCount(); ++column)
        FGrid->resizeColumnToContents(column);
    KeepViewLayout(*FGrid, FormName());
}

void TProdRestForm::OpenTable()
{
    const TDravikData *data = DravikData();
    if (data)
        FTable.Open(data->DataPath);
    // Set also when the open failed: it records the attempt, so a later OpenView does not try
    // again.
    FOpened = true;
    ShowTableState();
    FModel->Reload();
    if (!FTable.Rows().empty())
        FocusRecNo(FTable.Rows().front().RecNo);
}

void TProdRestForm::ShowTableState()
{
    const bool open = FTable.Active();
    FGrid->setVisible(open);
    FPanel->setVisible(open);
    FNoTable->setVisible(!open);
    // The tills may hold the table whenever it is open: this program can not tell.
    FConnected->setVisible(open);
    // Resetting the rests changes every row; packing removes rows.
    FToCookedButton->setEnabled(CommandEnable(CMD_CHANGE));
    FToNullButton->setEnabled(CommandEnable(CMD_CHANGE));
    FPackButton->setEnabled(CommandEnable(CMD_ERASE));
}

void TProdRestForm::OpenView()
{
    // The user's rights hold from here on.
    ShowTableState();
    if (!FOpened)
        OpenTable();
    else if (FTable.Active()) {
        // The record number is taken out before Reload makes the row pointer invalid; 0 stands for
        // no focused row and sends FocusRecNo to the first one.
        const TProdRestRow *row = FocusedRow();
        const qint64 recNo = row ? row->RecNo : 0;
        FTable.Reload();
        FModel->Reload();
        FocusRecNo(recNo);
    }
}

void TProdRestForm::LanguageChanged(int)
{
    SetColumns();
}

TCommandSet TProdRestForm::AccessibleCommands() const
{
    return EditCommands | NavigationCommands | QuitCommand;
}

bool TProdRestForm::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE:
    case CMD_ERASE: return FTable.Active();
    case CMD_QUIT: return TFormTallricPage::GetCommandEnable(command);
    default: return false;
    }
}

QAbstractItemView *TProdRestForm::MainGrid() const
{
    // No rows to move through while the table is not open.
    return FTable.Active() ? FGrid : nullptr;
}

// The result points into FTable.Rows(): copy what is needed before a call that reloads the table.
const TProdRestRow *TProdRestForm::FocusedRow() const
{
    const QModelIndex current = FGrid->currentIndex();
    return current.isValid() ? FModel->Row(FModel->RecordOfRow(current.row())) : nullptr;
}

// Finds the record by its number and maps its position to a grid row through RowOfRecord. When the
// number is not there the first row gets the focus; with an empty table nothing happens.
void TProdRestForm::FocusRecNo(qint64 recNo)
{
    const auto &rows = FTable.Rows();
    for (size_t record = 0; record < rows.size(); ++record)
        if (rows[record].RecNo == recNo) {
            const QModelIndex index = FModel->index(FModel->RowOfRecord(int(record)), 0);
            FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            FGrid->scrollTo(index);
            return;
        }
    if (!rows.empty()) {
        const QModelIndex index = FModel->index(0, 0);
        FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

bool TProdRestForm::Run(TProdRestDlg &dialog)
{
    return RunDialog ? RunDialog(dialog) : dialog.exec() == QDialog::Accepted;
}

// action completes the error text, as in "save the rest of product 15", so it is worded as what
// could not be done. An Exception ends here and is not passed on, so callers go on to set the
// focus either way.
void TProdRestForm::Write(const QString &action, const std::function<void()> &change)
{
    try {
        change();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(action, error.Message()), MessageBoxes::OkButton);
        // The change may have thrown before its own Reload, so the rows are read again here.
        FTable.Reload();
    }
    FModel->Reload();
}

void TProdRestForm::Add()
{
    if (FEditing || !FTable.Active())
        return;
    // Keeps a second Add or Change from starting while the modal dialog processes events.
    FEditing = true;
    TProdRestDlg dialog(this);
    if (Run(dialog)) {
        // Stays 0 when Put throws, and FocusRecNo then picks the first row. For a product that
        // already has a row, Put overwrites that row and returns its number.
        qint64 recNo = 0;
        const int plu = dialog.PLU().toInt();
        Write(QStringLiteral("save the rest of product %1").arg(plu),
              [&] { recNo = FTable.Put(plu, dialog.Cooked(), dialog.Rest()); });
        FocusRecNo(recNo);
    }
    FEditing = false;
}

void TProdRestForm::Change()
{
    if (FEditing || !FTable.Active())
        return;
    const TProdRestRow *focused = FocusedRow();
    if (!focused) {
        QApplication::beep();
        return;
    }
    // A copy, because FTable.Change reloads the rows that focused points into, and RecNo is still
    // needed after that.
    const TProdRestRow row = *focused;
    FEditing = true;
    TProdRestDlg dialog(this);
    dialog.SetProduct(row.PLU, FModel->data(FModel->index(FGrid->currentIndex().row(), 1), Qt::DisplayRole).toString());
    dialog.SetCooked(row.Cooked);
    dialog.SetRest(row.Rest);
    if (Run(dialog)) {
        const int plu = dialog.PLU().toInt();
        Write(QStringLiteral("save the rest of product %1").arg(plu),
              [&] { FTable.Change(row.RecNo, plu, dialog.Cooked(), dialog.Rest()); });
        FocusRecNo(row.RecNo);
    }
    FEditing = false;
}

void TProdRestForm::Delete()
{
    if (!FTable.Active())
        return;
    const TProdRestRow *focused = FocusedRow();
    if (!focused) {
        QApplication::beep();
        return;
    }
    // Copied since FTable.Delete reloads the rows. The record remains, only marked, so the focus
    // can return to the same number.
    const TProdRestRow row = *focused;
    Write(QStringLiteral("delete the rest of product %1").arg(row.PLU), [&] { FTable.Delete(row.RecNo); });
    FocusRecNo(row.RecNo);
}

void TProdRestForm::PackTable()
{
    if (!FTable.Active())
        return;
    if (!CommandEnable(CMD_ERASE)) {
        QApplication::beep();
        return;
    }
    if (!MessageBoxes::ConfirmPackWithTillsClosed(QStringLiteral("ProdRest.DBF")))
        return;
    Write(QStringLiteral("pack table ProdRest.DBF"), [this] { FTable.PackDeleted(); });
    // Packing closes and reopens the table; if the reopening fails, the page has to switch to the
    // notice.
    ShowTableState();
    // Removing records can renumber those behind them, so a RecNo from before may belong to
    // another product; the focus starts at the first row.
    if (!FTable.Rows().empty())
        FocusRecNo(FTable.Rows().front().RecNo);
}

void TProdRestForm::SetToCooked()
{
    ResetRests(true);
}

void TProdRestForm::SetToNull()
{
    ResetRests(false);
}

void TProdRestForm::ResetRests(bool toCooked)
{
    if (!FTable.Active())
        return;
    if (!CommandEnable(CMD_CHANGE)) {
        QApplication::beep();
        return;
    }
    const TProdRestRow *focused = FocusedRow();
    // Only quantities change, so the record number finds the same row again once the model is
    // reloaded.
    const qint64 recNo = focused ? focused->RecNo : 0;
    Write(QStringLiteral("set the rests"), [this, toCooked] { FTable.SetAllRests(toCooked); });
    FocusRecNo(recNo);
}
