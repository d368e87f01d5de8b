/*
 * Adapts the offer editor to packages: prices are hidden, parcel fields are added to the header
 * and the grid gets its own columns. The TrtPackage passed to the base class is the one document
 * that controls, grid and actions work on, and ShowControls and TakeControls move its values both
 * ways. Its State decides what is editable. Closing changes only that state in memory, and a later
 * save has to write it. Lines from customer orders arrive through a selector set up by the order
 * editor.
 */
#include "sales-documents/PackageEditor.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "foundation/qGridModel.h"
#include "platform/db/Table.h"
#include "sales-documents/OfferSelector.h"
#include "sales-documents/OrderEditor.h"
#include "tickets/SaleFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <cmath>

using OfferEditorDetail::Tr;

std::vector<TqColumn> TrtPackageEditor::Columns()
{
    using SaleLines::TLineColumn;
    // The number in each entry is the value number given to GetValue, and also the tag that
    // OnEditing receives. 31 to 34 are answered by TrtPackageItem, the lower ones by the base
    // line.
    static const std::vector<TLineColumn> columns = {
        {"Doc number", 32, TqColumnKind::Text}, {"Doc. date", 33, TqColumnKind::Text}, {"Reference", 34, TqColumnKind::Text},
        {"Description", 1, TqColumnKind::Text}, {"PLU", 2, TqColumnKind::Integer},     {"Article", 3, TqColumnKind::Text},
        {"EAN", 4, TqColumnKind::Text},         {"Packed", 5, TqColumnKind::Integer},  {"Ordered", 31, TqColumnKind::Integer},
    };
    return SaleLines::GridColumns(columns);
}

TrtPackageEditor::TrtPackageEditor(QWidget *parent, const QString &dataPath)
    : TrtOfferEditor(parent, std::make_unique<TrtPackage>(dataPath.isEmpty() ? DravikSettings().InvoicePath : dataPath), "Package")
{
    HidePrices();
    // Relies on the offer editor's header layout: the widget at row 2, column 2 must be the label
    // of the second date, as the cast does not check it. For a package that date is the delivery
    // date.
    if (QLayoutItem *item = FHeader->itemAtPosition(2, 2); item && item->widget())
        static_cast<QLabel *>(item->widget())->setText(Tr("Delivery date :"));
    FHeader->addWidget(new QLabel(Tr("Location :")), 0, 4);
    FHeader->addWidget(FLocation = new QLineEdit, 0, 5);
    // Same length as the cut in TrtPackage::OnSaveHeader, so that typed text is not shortened on
    // saving. The barcode's limit of 13 matches in the same way.
    FLocation->setMaxLength(32);
    FHeader->addWidget(new QLabel(Tr("Barcode :")), 1, 4);
    FHeader->addWidget(FBarcode = new QLineEdit, 1, 5);
    FBarcode->setMaxLength(13);
    const char *sizes[] = {"Width :", "Height :", "Depth :", "Weight :"};
    // Row i and FSizes[i] follow the order width, height, depth, weight. ShowControls and
    // TakeControls list the members in that order too, so a change here must be made in all three
    // places.
    for (int i = 0; i < 4; ++i) {
        FHeader->addWidget(new QLabel(Tr(sizes[i])), i, 6);
        FHeader->addWidget(FSizes[i] = new QDoubleSpinBox, i, 7);
        FSizes[i]->setRange(0, 999999);
        FSizes[i]->setDecimals(2);
    }
    FHeader->setColumnStretch(6, 0);
    // Column 8 holds none of the widgets added here and takes up the spare width, which keeps the
    // fields together on the left.
    FHeader->setColumnStretch(8, 1);

    FClose = new QAction(Tr("Close package"), this);
    connect(FClose, &QAction::triggered, this, [this] { ClosePackage(); });
    FBar->insertAction(FPrint, FClose);
    FAddOrder = new QAction(Tr("Add &order"), this);
    FAddOrder->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(FAddOrder, &QAction::triggered, this, [this] { AddOrderClick(); });
    FBar->insertAction(FAddProduct, FAddOrder);

    // Gives the grid the package's columns before ShowControls fills the editor.
    FFrame->SetDocument(&Package(), Columns());
    FFrame->OnEditing = [this](int row, int tag) {
        // Matches the numbers in Columns(): only the description and the packed quantity can be
        // edited, while the order's data and the ordered quantity stay as taken over.
        constexpr int tagDescription = 1, tagPacked = 5;
        return Package().State <= 0 && (tag == tagDescription || tag == tagPacked) && BeforeEditCell(row, tag);
    };
    ShowControls();
}

TrtPackageEditor::~TrtPackageEditor() = default;

void TrtPackageEditor::ShowControls()
{
    TrtOfferEditor::ShowControls();
    const TrtPackage &package = Package();
    FLocation->setText(package.Location);
    FBarcode->setText(package.Barcode);
    const Money values[] = {package.Width, package.Height, package.Depth, package.Weight};
    for (int i = 0; i < 4; ++i)
        FSizes[i]->setValue(values[i].ToDouble());
    Lock();
    UpdateActions();
}

bool TrtPackageEditor::TakeControls()
{
    if (!TrtOfferEditor::TakeControls())
        return false;
    TrtPackage &package = Package();
    package.Location = FLocation->text();
    package.Barcode = FBarcode->text();
    // Pointers in the same order as FSizes, so each box writes back to its own member. A box
    // showing 12.35 gives raw 123500; llround guards against a product that lands just under the
    // whole number.
    Money *values[] = {&package.Width, &package.Height, &package.Depth, &package.Weight};
    for (int i = 0; i < 4; ++i)
        *values[i] = Money::FromRaw(std::llround(FSizes[i]->value() * 10000));
    return true;
}

void TrtPackageEditor::SetClient(int clientID)
{
    ChooseClient(clientID);   // no prices, VAT or discounts follow the client
}

void TrtPackageEditor::Lock()
{
    // Covers the header; the grid is held by the State check in OnEditing.
    LockHeader(Package().State > 0);
}

void TrtPackageEditor::UpdateActions()
{
    TrtOfferEditor::UpdateActions();
    // Calls can arrive before the constructor has made FAddOrder, and the actions used below may
    // not exist by then.
    if (!FAddOrder)
        return;   // still being built
    const bool open = Package().State == 0;
    for (QAction *action : {FAddProduct, FImport, FSeekClient, FAddClient, FClose})
        action->setEnabled(open);
    FDelete->setEnabled(open && FFrame->FocusedLine() != nullptr);
    FAddOrder->setEnabled(open && FClient->currentIndex() >= 0);
    // Set after the base call, whatever that decided. Saving must stay possible on a closed
    // package, because ClosePackage writes nothing itself, and printing does not depend on the
    // state.
    FSave->setEnabled(true);
    FPrint->setEnabled(true);
}

void TrtPackageEditor::ClosePackage()
{
    // The controls are not read here; their values reach the package when TakeControls runs.
    Package().State = 1;
    Lock();
    UpdateActions();
}

void TrtPackageEditor::AddOrderClick()
{
    TOfferSelector selector(this);
    // Must come before the selection: it installs the filter that keeps orders valid today and the
    // callback that opens one.
    TrtOrderEditor::SelectValidOrders(selector, Package().DataPath());
    // State 1 limits the list to accepted orders. Without a result no lines are added.
    if (const auto ids = SelectClientDocs(selector, QStringLiteral("Orders.DBF"), 1))
        AddOrders(*ids);
}

void TrtPackageEditor::AddOrders(const QList<int> &ids, bool confirm)
{
    TrtLookupOrder lookup(Package().DataPath());
    TakeOver(lookup, ids, "Order", confirm);
}

QString TrtPackageEditor::ReportFileName() const
{
    return QDir(DravikSettings().FormsPath).filePath(QStringLiteral("trPackage.fr3"));
}

int TrtPackageEditor::CreatePackage()
{
    // Runs the offer editor's own procedure on the TrtPackage given in the constructor; loading
    // and changing do the same.
    return CreateOffer();
}

bool TrtPackageEditor::LoadPackage(int id)
{
    return LoadOffer(id);
}

bool TrtPackageEditor::ChangePackage(int id)
{
    return ChangeOffer(id);
}
