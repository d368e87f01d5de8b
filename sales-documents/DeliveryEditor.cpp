/*
 * Edits one delivery on screen, on top of the shared offer editor, with a source stock in place of
 * prices and a second date. Lines are added as products or taken over from a client's orders and
 * packages. The document's State and StockID decide what the user may do, so code that changes
 * either must call UpdateActions afterwards. Accepting first moves the controls into the document,
 * then leaves booking and storing to TrtDelivery::Accept.
 */
#include "sales-documents/DeliveryEditor.h"

#include "core/CSVEditor.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "foundation/logging.h"
#include "foundation/qGridModel.h"
#include "platform/db/Table.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/StockSelection.h"
#include "sales-documents/OfferSelector.h"
#include "sales-documents/Order.h"
#include "sales-documents/OrderEditor.h"
#include "sales-documents/Package.h"
#include "sales-documents/PackageEditor.h"
#include "tickets/SaleFrame.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using OfferEditorDetail::Tr;

std::vector<TqColumn> TrtDeliveryEditor::Columns()
{
    using SaleLines::TLineColumn;
    static const std::vector<TLineColumn> columns = {
        {"Document", 37, TqColumnKind::Text}, {"Description", 1, TqColumnKind::Text}, {"PLU", 2, TqColumnKind::Integer},
        {"Article", 3, TqColumnKind::Text},   {"EAN", 4, TqColumnKind::Text},         {"Packed", 5, TqColumnKind::Integer},
        {"Ordered", 32, TqColumnKind::Integer},
    };
    return SaleLines::GridColumns(columns);
}

// An empty path means the invoices folder. The order matters: the stock list, the actions and the
// grid's document must exist before ShowControls, which uses them.
TrtDeliveryEditor::TrtDeliveryEditor(QWidget *parent, const QString &dataPath)
    : TrtOfferEditor(parent, std::make_unique<TrtDelivery>(dataPath.isEmpty() ? DravikSettings().InvoicePath : dataPath), "Delivery")
{
    // No prices and no second date; the source location goes under the date.
    HidePrices();
    // These two calls free the very cells, row 2 columns 2 and 3, that the source label and field
    // take next.
    HideHeader(2, 2);
    HideHeader(2, 3);
    FHeader->addWidget(new QLabel(Tr("Source :")), 2, 2);
    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(FSource = new QLineEdit, 1);
    FSource->setReadOnly(true);
    auto *choose = new QToolButton;
    choose->setText(QStringLiteral("..."));
    connect(choose, &QToolButton::clicked, this, [this] { SourceClick(); });
    sourceRow->addWidget(choose);
    FHeader->addLayout(sourceRow, 2, 3);

    // A stock list that does not open is only logged: the editor still works, and SetSource then
    // shows an empty name.
    FStocks = std::make_unique<TStockList>(StockFolderForLists());
    if (!FStocks->Opened())
        Logger()->Log(QStringLiteral("Delivery: the stock locations do not read: ") + FStocks->LastError(), ltWarning);

    FAccept = new QAction(Tr("Accept delivery"), this);
    connect(FAccept, &QAction::triggered, this, [this] { AcceptDelivery(); });
    FBar->insertAction(FPrint, FAccept);
    auto *sources = new QMenu(this);
    FFromOrder = sources->addAction(Tr("From order"), this, [this] { FromOrderClick(); });
    FFromPackage = sources->addAction(Tr("From package"), this, [this] { FromPackageClick(); });
    SetAddProductSources(sources);

    FFrame->SetDocument(&Delivery(), Columns());
    // Returning false refuses the edit. An accepted delivery is closed to changes, and so are
    // lines from a package, which DeleteLine likewise treats as one unit.
    FFrame->OnEditing = [this](int row, int tag) {
        if (Delivery().State > 0)
            return false;
        if (row >= 0 && row < Delivery().Count() && Delivery().GetItems(row)->LookupType() == ltPackage)
            return false;
        return BeforeEditCell(row, tag);
    };
    ShowControls();
}

TrtDeliveryEditor::~TrtDeliveryEditor() = default;

void TrtDeliveryEditor::ShowControls()
{
    TrtOfferEditor::ShowControls();
    SetSource(Delivery().StockID);
    LockHeader(Delivery().State > 0);
    UpdateActions();
}

// The ID goes into the document even when its name can not be read; the actions are refreshed
// because adding and accepting depend on it.
void TrtDeliveryEditor::SetSource(int stockID)
{
    Delivery().StockID = stockID;
    FSource->setText(FStocks && FStocks->Opened() ? GetStockLocation(FStocks->Table(), stockID) : QString());
    UpdateActions();
}

void TrtDeliveryEditor::SourceClick()
{
    TStockSelection selection(this);
    selection.setWindowTitle(Tr("Select Source Stock"));
    if (selection.exec() == QDialog::Accepted)
        SetSource(selection.StockID);
}

void TrtDeliveryEditor::SetClient(int clientID)
{
    ChooseClient(clientID);   // nothing is priced
}

bool TrtDeliveryEditor::CodeQuantity(TTable &barcode, int qty, int &units, QString *reason) const
{
    // A box's code stands for its items: the quantity counts boxes, worked out in 64 bits.
    units = 0;
    // The count starts from zero and AddImportUnits adds to it: 3 boxes of 12 come to 36 units.
    return AddImportUnits(units, qty, barcode.FieldByName(QStringLiteral("QTY")).AsInteger(), reason);
}

void TrtDeliveryEditor::UpdateActions()
{
    TrtOfferEditor::UpdateActions();
    if (!FFromOrder)
        return;   // still being built
    const bool open = Delivery().State == 0;
    // Without a source stock nothing can be added by hand or accepted, even while the delivery is
    // open.
    const bool source = open && Delivery().StockID != 0;
    for (QAction *action : {FAddProduct, FSeekClient, FAddClient, FAccept})
        action->setEnabled(source);
    FImport->setEnabled(open && BarcodesOpen());
    FDelete->setEnabled(open && FFrame->FocusedLine() != nullptr);
    // Qt gives -1 when nothing is chosen; both sources pick among one client's documents, so they
    // need a client.
    const bool client = FClient->currentIndex() >= 0;
    FFromOrder->setEnabled(client);
    FFromPackage->setEnabled(client);
}

bool TrtDeliveryEditor::AcceptDelivery()
{
    // Must come first: Accept stores what the document holds, not what the controls show.
    if (!TakeControls())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool accepted = Delivery().Accept();   // stores the delivery accepted with the booking
    QApplication::restoreOverrideCursor();
    if (!accepted)
        return false;
    // Accept has already stored the delivery, so no further save is due; its new State now locks
    // the header.
    FSaved = true;
    LockHeader(Delivery().State > 0);
    UpdateActions();
    return true;
}

void TrtDeliveryEditor::FromOrderClick()
{
    TOfferSelector selector(this);
    TrtOrderEditor::SelectValidOrders(selector, Delivery().DataPath());
    // An empty result means no choice was made, and the delivery stays as it was.
    if (const auto ids = SelectClientDocs(selector, QStringLiteral("Orders.DBF"), 1))
        AddOrders(*ids);
}

void TrtDeliveryEditor::FromPackageClick()
{
    TOfferSelector selector(this);
    selector.setWindowTitle(Tr("Select Package"));
    // Lets the user open a package from the selection list; the editor lives only for that call
    // and works on the same data folder.
    selector.OnOpenDoc = [this](int id) { TrtPackageEditor(this, Delivery().DataPath()).ChangePackage(id); };
    if (const auto ids = SelectClientDocs(selector, QStringLiteral("Packages.DBF"), 1))
        AddPackages(*ids);
}

void TrtDeliveryEditor::AddOrders(const QList<int> &ids, bool confirm)
{
    TrtLookupOrder lookup(Delivery().DataPath());
    TakeOver(lookup, ids, "Order", confirm);
}

void TrtDeliveryEditor::AddPackages(const QList<int> &ids)
{
    TrtLookupPackage lookup(Delivery().DataPath());
    TakeOver(lookup, ids, "Package", false);
}

void TrtDeliveryEditor::DeleteLine(bool confirm)
{
    TSaleItem *line = FFrame->FocusedLine();
    TrtDelivery &delivery = Delivery();
    // CanDelete comes last, so it is not reached when there is no line or the delivery is no
    // longer open.
    if (!line || delivery.State > 0 || (confirm && !CanDelete()))
        return;
    const auto *taken = dynamic_cast<const TLookupSaleItem *>(line);
    if (taken && taken->FLookupType == ltPackage) {
        // Copied before the loop, because the loop deletes the line that `taken` points to.
        const int package = taken->FLookupID;
        for (int i = delivery.Count() - 1; i >= 0; --i)
            if (const auto *other = dynamic_cast<const TLookupSaleItem *>(delivery.GetItems(i));
                other && other->FLookupType == ltPackage && other->FLookupID == package)
                delivery.DeleteItem(delivery.GetItems(i));
    } else {
        delivery.DeleteItem(line);
    }
    LinesChanged();
}

QString TrtDeliveryEditor::ReportFileName() const
{
    return QDir(DravikSettings().FormsPath).filePath(QStringLiteral("trClDelivery.fr3"));
}

bool TrtDeliveryEditor::LoadDelivery(int id)
{
    return LoadOffer(id);
}

int TrtDeliveryEditor::CreateDelivery()
{
    return CreateOffer();
}

bool TrtDeliveryEditor::ChangeDelivery(int id)
{
    return ChangeOffer(id);
}
