/*
 * Edits one sales document in a dialog with header fields, a line grid and notes. ShowControls
 * fills the controls from the document, and TakeControls writes them back before a save or a
 * print. Client, price level, discount and VAT edits go to the document at once and reach the grid
 * through LinesChanged. FUpdating is raised while code sets the controls, so that their signals
 * are not taken for user edits. Products, codes from a scanner, collector or file, and lines of
 * other documents are appended to the same document, which the editor owns.
 */
#include "sales-documents/OfferEditor.h"

#include "clients/Client.h"
#include "clients/ClientEditor.h"
#include "clients/ClientsDataEx.h"
#include "clients/SeekClientDlg.h"
#include "core/BarCodeReader.h"
#include "core/CSVEditor.h"
#include "core/ControlsState.h"
#include "core/DataHelpers.h"
#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/LogViewForm.h"
#include "core/MessageBoxes.h"
#include "core/Services.h"
#include "core/ViewLayout.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/PriceBarCode.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "reports/framework/ReportEngine.h"
#include "sales-documents/OfferSelector.h"
#include "sales-documents/PrintFormsList.h"
#include "sales-documents/SaleLookupEditor.h"
#include "sales-documents/SalesDocumentPrint.h"
#include "tickets/LinkProductSelector.h"
#include "tickets/PromoDef.h"
#include "tickets/SaleFrame.h"
#include "till-config/UserInfo.h"
#include "platform/ui/MemoText.h"
#include "platform/ui/GridView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace OfferEditorDetail {

// The text is read as Latin-1, so captions passed here must stay within that character set.
QString Tr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// A message of code entry in a warning box with a Cancel button.
void Warn(const QString &text)
{
    MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::CancelButton, [&text] {
        return int(QMessageBox::warning(QApplication::activeWindow(), QString(), text, QMessageBox::Cancel));
    });
}

QString ClientDiscountText(Money percent)
{
    // asprintf writes a decimal point whatever the locale is: 7.5 gives "7.50 %".
    return QString::asprintf("%.2f", percent.ToDouble()) + QStringLiteral(" %");
}

} // namespace OfferEditorDetail

using namespace OfferEditorDetail;

// An empty path selects the invoices folder. The work is done by the second constructor, which
// takes any kind of sales document and its caption.
TrtOfferEditor::TrtOfferEditor(QWidget *parent, const QString &dataPath)
    : TrtOfferEditor(parent, std::make_unique<TrtOffer>(dataPath.isEmpty() ? DravikSettings().InvoicePath : dataPath), "Offer")
{
}

TrtOfferEditor::TrtOfferEditor(QWidget *parent, std::unique_ptr<TrtSalesDoc> document, const char *caption)
    : TFormTallricDialog(parent), FOffer(std::move(document))
{
    setWindowTitle(Tr(caption));
    try {
        FLinkProductSelector = std::make_unique<TLinkProductSelector>(this);
        FOffer->BeforeAddProduct = [this](TSaleItem &line) { FLinkProductSelector->SelectLink(line); };
    } catch (const std::exception &error) {
        // Without the link tables products are added without their choice links.
        Logger()->Log(error.what(), ltWarning);
    }
    // FFrame is still null here. BuildForm creates it, and the callback reads it only when a
    // line's details change.
    FOffer->OnChangeDetails = [this](TSaleItem &) { FFrame->RefreshSubLines(); };
    // BuildForm connects the combo signals before FillLists adds the items, so filling has to run
    // with FUpdating raised.
    BuildForm();
    FillLists();
    FFrame->SetDocument(FOffer.get());
    // The grid has its selection model once it shows the document (a kind's columns keep it).
    connect(FFrame->Grid()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    FFrame->OnEditing = [this](int row, int tag) { return BeforeEditCell(row, tag); };
    try {
        // Stays open as long as the editor does, because ImportData looks codes up through this
        // barcode index.
        FBarcodes = SaleDocument::OpenIndexed(QStringLiteral("RETAIL"), QStringLiteral("rtBarcode.dbf"), QStringLiteral("C_BARCODE"), true);
    } catch (const std::exception &) {
        FBarcodes.reset();   // codes are then unknown; the editor works without them
    }
    // Without the barcode table a scan could not be resolved, so the scanner is left alone. The
    // result is remembered so that the destructor closes only a scanner opened here.
    if (FBarcodes)
        FScannerOpened = BarCodeReader()->OpenScanner([this](const QString &code, int qty) { Scanned(code, qty); });
    // The collector hands over an untyped pointer to its list, and null is ignored. Collected
    // takes the list by value, so clearing it after a cancelled edit does not touch the
    // collector's own list.
    BarCodeReader()->OpenCollector([this](void *data) {
        if (data)
            Collected(*static_cast<QList<TCSVLine> *>(data));
    });
    ShowControls();
}

// The device callbacks hold this editor, so they are closed first. The frame is a child widget and
// is deleted only after the members, FOffer among them, are gone; it must let go of the document
// here.
TrtOfferEditor::~TrtOfferEditor()
{
    BarCodeReader()->CloseCollector();
    if (FScannerOpened)
        BarCodeReader()->CloseScanner();
    FFrame->SetDocument(nullptr);
}

void TrtOfferEditor::BuildForm()
{
    auto *bar = FBar = new QToolBar;
    FSave = bar->addAction(Tr("&Save and Close"), QKeySequence(QStringLiteral("Ctrl+S")), this, [this] { SaveClick(); });
    FPrint = bar->addAction(Tr("&Print"), QKeySequence(QStringLiteral("Ctrl+P")), this, [this] { PrintClick(); });
    FSeekClient = bar->addAction(Tr("Seek &client"), QKeySequence(QStringLiteral("Ctrl+C")), this, [this] { SeekClientClick(); });
    const int treatment = DravikSettings().ClientsTreatment;
    QAction *addClient = FAddClient = bar->addAction(Tr("Add clien&t"), QKeySequence(QStringLiteral("Ctrl+T")), this, [this, treatment] {
        // The button itself adds kind 0 or 1: settings 0 and 1 pass unchanged, and 2 becomes 1.
        // From 2 on, the menu below offers both kinds.
        AddClientClick(treatment > 1 ? 1 : treatment);
    });
    if (treatment >= 2) {
        auto *kinds = new QMenu(this);
        kinds->addAction(Tr("Private person"), this, [this] { AddClientClick(0); });
        kinds->addAction(Tr("Organisation"), this, [this] { AddClientClick(1); });
        addClient->setMenu(kinds);
    }
    FAddProduct = bar->addAction(Tr("&Add product"), QKeySequence(QStringLiteral("Ctrl+A")), this, [this] { AddProductClick(); });
    FImport = bar->addAction(Tr("&Import"), QKeySequence(QStringLiteral("Ctrl+I")), this, [this] { ImportClick(); });
    FDelete = bar->addAction(Tr("&Delete"), QKeySequence(QStringLiteral("Ctrl+D")), this, [this] { DeleteLine(); });
    FCheckPromo = bar->addAction(Tr("Check Promo"), this, [this] { CheckPromo(); });

    auto *header = FHeader = new QGridLayout;
    auto label = [](const char *text) { return new QLabel(Tr(text)); };
    header->addWidget(label("Client :"), 0, 0);
    header->addWidget(FClient = new QComboBox, 0, 1);
    FClient->setMinimumWidth(220);
    header->addWidget(label("Reference :"), 1, 0);
    header->addWidget(FReference = new QLineEdit, 1, 1);
    header->addWidget(label("Owner :"), 2, 0);
    header->addWidget(FOwner = new QComboBox, 2, 1);
    header->addWidget(label("Document :"), 0, 2);
    header->addWidget(FNumber = new QLineEdit, 0, 3);
    header->addWidget(label("Date :"), 1, 2);
    header->addWidget(FDate = new TDateBox, 1, 3);
    header->addWidget(label("Valid until :"), 2, 2);
    header->addWidget(FValidUntil = new TDateBox, 2, 3);
    for (QDateEdit *edit : {FDate, FValidUntil})
        edit->setCalendarPopup(true);
    header->addWidget(label("Price level :"), 0, 4);
    header->addWidget(FPriceLevel = new QComboBox, 0, 5);
    header->addWidget(label("Discount :"), 1, 4);
    header->addWidget(FDiscount = new QDoubleSpinBox, 1, 5);
    FDiscount->setRange(0, 100);
    FDiscount->setDecimals(2);
    FDiscount->setSuffix(QStringLiteral(" %"));
    header->addWidget(FVat = new QCheckBox(Tr("VAT Include")), 2, 5);
    header->addWidget(label("Cl.discount :"), 3, 4);
    header->addWidget(FClientDiscount = new QLabel, 3, 5);
    // Column 6 is empty and takes the spare width, so the fields stay together on the left when
    // the window grows.
    header->setColumnStretch(6, 1);

    FFrame = new TSaleFrame;
    FNotes = new QPlainTextEdit;
    FNotes->setMaximumHeight(80);
    auto *root = new QVBoxLayout(this);
    root->setMenuBar(bar);
    root->addLayout(header);
    root->addWidget(FFrame, 1);
    FNotesRow = new QHBoxLayout;
    FNotesRow->addWidget(FNotes, 1);
    root->addLayout(FNotesRow);
    resize(1100, 640);

    connect(FClient, &QComboBox::currentIndexChanged, this, [this] {
        // No selection (index -1) is passed on as client 0, which SetClient treats as "no client"
        // and answers with its defaults.
        if (!FUpdating)
            SetClient(FClient->currentIndex() < 0 ? 0 : FClient->currentData().toInt());
    });
    connect(FPriceLevel, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdating)
            return;
        FOffer->SetPriceLevel(FPriceLevel->currentData().toInt());
        LinesChanged();
    });
    connect(FDiscount, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (FUpdating)
            return;
        // Money counts in ten-thousandths, so 12.5 percent becomes raw 125000. Rounding keeps the
        // binary error of the double from costing a unit.
        FOffer->SetDiscountPercent(Money::FromRaw(std::llround(value * 10000)));
        LinesChanged();
    });
    connect(FVat, &QCheckBox::toggled, this, [this](bool on) {
        if (FUpdating)
            return;
        FOffer->SetVatInclude(on);
        LinesChanged();
    });
    TSaleDocSource *source = FOffer->DataSource();
    // Rows also come and go without a call of LinesChanged, so the enabled state of the actions
    // follows the model itself.
    connect(source, &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { UpdateActions(); });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateActions(); });
}

// The combo selects its first item as soon as one is added to the empty list. Whoever calls this
// must therefore set the client afterwards, as the constructor does with ShowControls and
// AddClientClick with SetClient.
void TrtOfferEditor::FillClients()
{
    // The former value is put back at the end instead of false, so a caller that has already
    // raised the flag keeps it raised.
    const bool updating = std::exchange(FUpdating, true);
    FClient->clear();
    if (TClientsDataEx *clients = ClientsDataEx())
        for (const TClientName &name : clients->GetClientStringList())
            FClient->addItem(name.first, name.second);
    FUpdating = updating;
}

void TrtOfferEditor::FillLists()
{
    FillClients();
    FUpdating = true;
    // User 0 is not taken from the users list but added by hand, so the combo has an entry even
    // when that list is not available.
    QList<std::pair<QString, int>> users{{Tr("Supervisor"), 0}};
    TUserInfoList *list = CreateUsersList(DravikSettings().DataPath);   // shared, not ours
    if (list)
        for (const auto &user : list->Items())
            if (!user->Deleted)
                users.append({user->Name, user->ID});
    // Pairs with CreateUsersList above. Names and IDs have been copied by now, so nothing below
    // refers to the shared list.
    DestroyUsersList();
    std::stable_sort(users.begin(), users.end(), [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    for (const auto &[name, id] : users)
        FOwner->addItem(name, id);
    // The level is stored as item data, and findData looks it up by that. SetClient keeps a
    // client's level within the same range of 1 to 8.
    for (int level = 1; level <= 8; ++level)
        FPriceLevel->addItem(PriceLevelName(level), level);
    FUpdating = false;
}

void TrtOfferEditor::RestoreLayout()
{
    TFormTallricDialog::RestoreLayout();
    // Only the grid in use has its layout kept: the grouped one when the frame has it, otherwise
    // the plain one.
    if (TGridView *grouped = FFrame->GroupedGrid())
        KeepViewLayout(*grouped, StoreName());
    else
        KeepViewLayout(*FFrame->Grid(), StoreName());
}

void TrtOfferEditor::ShowControls()
{
    // Without the flag, setting the client would run SetClient and replace the document's own VAT,
    // price level and client discount with those of the client record.
    FUpdating = true;
    const TrtSalesDoc &offer = *FOffer;
    // A client missing from the combo also gives -1 through findData, and TakeControls then
    // refuses until a client is chosen.
    FClient->setCurrentIndex(offer.ClientID() == 0 ? -1 : FClient->findData(offer.ClientID()));
    FReference->setText(offer.Reference);
    FOwner->setCurrentIndex(FOwner->findData(offer.CreateBy));
    FNumber->setText(offer.Number);
    // The cast drops the time of day: 45000.75 is shown as day 45000.
    FDate->setDate(DayNumberToDate(qint64(offer.DocDate())));
    FValidUntil->setDate(DayNumberToDate(qint64(offer.ValidUntil)));
    FPriceLevel->setCurrentIndex(FPriceLevel->findData(offer.PriceLevel()));
    FDiscount->setValue(offer.DiscountPercent().ToDouble());
    FClientDiscount->setText(ClientDiscountText(offer.ClientDiscountPercent()));
    FVat->setChecked(offer.VatInclude());
    FNotes->setPlainText(offer.GetNotes());
    FUpdating = false;
    UpdateActions();
}

// Copies the controls into the document in memory and writes no table. Without a client it changes
// nothing, puts the focus on the client box, beeps and returns false, which stops both saving and
// printing.
bool TrtOfferEditor::TakeControls()
{
    if (FClient->currentIndex() < 0) {
        FClient->setFocus();
        QApplication::beep();
        return false;
    }
    TrtSalesDoc &offer = *FOffer;
    offer.SetClientID(FClient->currentData().toInt());
    offer.Reference = FReference->text();
    // With no owner selected, the current user is stored as the creator.
    offer.CreateBy = FOwner->currentIndex() < 0 ? DravikSettings().CurrentUserID : FOwner->currentData().toInt();
    offer.Number = FNumber->text();
    offer.SetDocDate(double(DateToDayNumber(FDate->date())));
    offer.ValidUntil = double(DateToDayNumber(FValidUntil->date()));
    // An empty price level box, as SetClient leaves it when there is no client, counts as level 1.
    FOffer->KeepStoredPriceLevel(FPriceLevel->currentIndex() < 0 ? 1 : FPriceLevel->currentData().toInt());
    FOffer->KeepStoredDiscountPercent(Money::FromRaw(std::llround(FDiscount->value() * 10000)));
    offer.SetVatInclude(FVat->isChecked());
    offer.ChangeBy = DravikSettings().CurrentUserID;
    offer.ChangeAt = DateTimeToDayNumber(QDateTime::currentDateTime());
    offer.SetNotes(MemoTextToStore(offer.GetNotes(), *FNotes));
    return true;
}

bool TrtOfferEditor::SaveClick()
{
    // A locked document is closed without writing anything. It still counts as saved, so reject
    // has nothing to ask and ChangeOffer returns true.
    if (Locked()) {
        FSaved = true;
        accept();
        return true;
    }
    // The document is written only after the controls were taken. If either step fails, the dialog
    // stays open with the entries as they are.
    if (!TakeControls() || !FOffer->SaveToDataSet())
        return false;
    FSaved = true;
    accept();
    return true;
}

QString TrtOfferEditor::ReportFileName() const
{
    return QDir(DravikSettings().FormsPath).filePath(QStringLiteral("trOffer.fr3"));
}

// Prints what is on the screen, saved or not, since the controls are taken into the document
// first. The template is the one passed in, else the default of the form list, else the file named
// by ReportFileName.
void TrtOfferEditor::PrintClick(const QString &templateFile)
{
    if (!TakeControls())
        return;
    // Declared before the engine, which keeps a pointer to it, so it is destroyed after the
    // engine.
    TSalesDocumentPrint data(*FOffer);
    const QString file = !templateFile.isEmpty() ? templateFile : FForms ? FForms->GetDefaultForm() : ReportFileName();
    TReportEngine engine(file, &data);
    engine.SetOnError([](TReportEngine &, const Exception &error) { MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton); });
    engine.Preview(this);
}

// Offers the own template first and then the files of the folder. The section names where the
// default form is remembered, so document kinds with different sections keep separate defaults.
void TrtOfferEditor::UsePrintForms(const QString &section, const QString &ownTemplate, const QString &folder)
{
    const QDir forms(DravikSettings().FormsPath);
    FForms = std::make_unique<TfrxFormList>();
    FFormsSection = section;
    FForms->AddFile(forms.filePath(ownTemplate));
    FForms->AddDir(forms.filePath(folder));
    // With a single form there is nothing to choose, and the print button stays without a menu.
    if (FForms->Count() > 1) {
        auto *menu = new QMenu(this);
        FForms->CreateMenu(*menu, [this](int index) { PrintFormClick(index); });
        FPrint->setMenu(menu);
    }
    FForms->SetDefaultForm(DravikSettings().LoadFormVariableAsString(section, QStringLiteral("DefaultPrintForm")));
}

void TrtOfferEditor::PrintFormClick(int index)
{
    // TakeControls comes last in the test and before the default is stored, so a print refused for
    // want of a client leaves the remembered form unchanged.
    if (!FForms || index < 0 || index >= FForms->Count() || !TakeControls())
        return;
    const QString file = FForms->Items(index).FileName;
    FForms->SetDefaultForm(file);
    DravikSettings().StoreFormVariable(FFormsSection, QStringLiteral("DefaultPrintForm"), file);
    PrintClick(file);
}

// Country IDs 0 and 1 give prices with VAT included; a client with country 2, for example, is
// billed without it.
bool TrtOfferEditor::ClientIncludesVat(const TClient &client)
{
    return client.FCountryID == 0 || client.FCountryID == 1;
}

bool TrtOfferEditor::ClientIncludesVat(int clientID)
{
    if (clientID > 0)
        if (TClientsDataEx *clients = ClientsDataEx())
            if (const auto *client = static_cast<const TClient *>(clients->ClientList().DBFindKey(clientID)))
                return ClientIncludesVat(*client);
    // No client, an unknown one or an unavailable client list gives VAT included, the same default
    // that SetClient starts from.
    return true;
}

// Gives the document the terms of the client: VAT rule, discount and normal price level. ID 0 or
// an unknown client clears the choice, with VAT included, no discount and level 0. ChooseClient is
// the variant that leaves the terms alone.
void TrtOfferEditor::SetClient(int clientID)
{
    const TClient *client = nullptr;
    if (clientID > 0)
        if (TClientsDataEx *clients = ClientsDataEx())
            client = static_cast<const TClient *>(clients->ClientList().DBFindKey(clientID));
    bool vat = true;
    Money discount;
    int level = 0;
    if (client) {
        vat = ClientIncludesVat(*client);
        discount = client->GetDiscount();
        level = client->GetNormalPriceLevel();
        // Level 0 is reserved for "no client", so a client whose level lies outside the list, such
        // as 0 or 9, gets level 1.
        if (level < 1 || level > 8)
            level = 1;
    } else {
        clientID = 0;
    }
    TrtSalesDoc &offer = *FOffer;
    // Has to be worked out before the setters below, because afterwards the document would hold
    // the new values and nothing would differ.
    const bool differs = vat != offer.VatInclude() || discount != offer.ClientDiscountPercent() || level != offer.PriceLevel();
    FUpdating = true;
    FVat->setChecked(vat);
    offer.SetVatInclude(vat);
    FPriceLevel->setCurrentIndex(level == 0 ? -1 : FPriceLevel->findData(level));
    offer.SetPriceLevel(level);
    FClientDiscount->setText(ClientDiscountText(discount));
    const int item = clientID == 0 ? -1 : FClient->findData(clientID);
    // When the user picked the client in the combo, the index already matches. It is moved only
    // for calls from elsewhere, such as the client search.
    if (FClient->currentIndex() != item)
        FClient->setCurrentIndex(item);
    FUpdating = false;
    offer.SetClientID(clientID);
    offer.SetClientDiscountPercent(discount);
    if (differs)
        LinesChanged();
}

void TrtOfferEditor::SeekClientClick()
{
    TClientSaleInfo client;
    if (SeekClientForSale(this, client) && client.ID != 0)
        SetClient(client.ID);
}

// Kind 0 is a private person and 1 an organisation. Cancelling the client editor leaves the
// document's client as it was.
void TrtOfferEditor::AddClientClick(int kind)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TClientEditor *editor = nullptr;
    try {
        editor = GetClientEditor();
    } catch (const std::exception &) {
        // The exception ends here, so the wait cursor is restored on this path too. Without an
        // editor the click does nothing.
        editor = nullptr;
    }
    QApplication::restoreOverrideCursor();
    if (!editor)
        return;
    const bool saved = editor->AddNew(kind == 0, false) == QDialog::Accepted;
    // Read before the editor is released, since the pointer must not be used after that.
    const int id = editor->ClientId;
    ReleaseClientEditor();
    if (!saved)
        return;
    // The list is read again and the combo refilled before SetClient, which looks the new ID up in
    // both.
    if (TClientsDataEx *clients = ClientsDataEx())
        clients->Refresh();
    FillClients();
    SetClient(id);
}

void TrtOfferEditor::HideHeader(int row, int column)
{
    // A cell may be empty: row 2 has no label in column 4, only the VAT box in column 5, and
    // HidePrices passes over both.
    if (QLayoutItem *item = FHeader->itemAtPosition(row, column); item && item->widget())
        item->widget()->hide();
}

void TrtOfferEditor::HidePrices()
{
    for (int row = 0; row < 4; ++row)
        for (int column : {4, 5})
            HideHeader(row, column);
    FCheckPromo->setVisible(false);
}

// Puts an editable box into the cell of the client discount label, which is hidden. The callback
// runs on changes of the value except while FUpdating is raised, so code that fills the box has to
// raise it.
QDoubleSpinBox *TrtOfferEditor::AddClientDiscountEdit(std::function<void(double)> edited)
{
    FClientDiscount->hide();
    auto *edit = new QDoubleSpinBox;
    FHeader->addWidget(edit, 3, 5);
    edit->setRange(0, 100);
    edit->setDecimals(2);
    edit->setSuffix(QStringLiteral(" %"));
    connect(edit, &QDoubleSpinBox::valueChanged, this, [this, edited = std::move(edited)](double value) {
        if (!FUpdating)
            edited(value);
    });
    return edit;
}

// Sets only the client and leaves VAT, price level and discounts as they are, unlike SetClient. An
// ID that the combo does not hold is stored as 0, so the document and the box agree.
void TrtOfferEditor::ChooseClient(int clientID)
{
    const bool updating = std::exchange(FUpdating, true);
    const int item = clientID <= 0 ? -1 : FClient->findData(clientID);
    if (FClient->currentIndex() != item)
        FClient->setCurrentIndex(item);
    FUpdating = updating;
    FOffer->SetClientID(item < 0 ? 0 : clientID);
    UpdateActions();
}

void TrtOfferEditor::LockHeader(bool locked)
{
    // A document is locked once stored past its first state: the number shown is the one stored,
    // not the prefix the new document started with.
    if (locked) {
        const bool updating = std::exchange(FUpdating, true);
        FNumber->setText(FOffer->Number);
        FUpdating = updating;
    }
    FClient->setEnabled(!locked);
    FNumber->setReadOnly(locked);
    FDate->setReadOnly(locked);
}

// Adds the fields that decide prices to those LockHeader locks. Combo and check boxes have no
// read-only mode, so they are disabled instead.
void TrtOfferEditor::LockPricedHeader(bool locked)
{
    LockHeader(locked);
    FPriceLevel->setEnabled(!locked);
    FDiscount->setReadOnly(locked);
    FVat->setEnabled(!locked);
}

// An empty optional means that no client is chosen and no dialog was shown, which the caller can
// tell apart from an empty selection.
std::optional<QList<int>> TrtOfferEditor::SelectClientDocs(TOfferSelector &selector, const QString &tableName, int state)
{
    if (FClient->currentIndex() < 0)
        return std::nullopt;
    return selector.SelectDocs(FClient->currentData().toInt(), FClient->currentText(), tableName, state, FOffer->DataPath());
}

// The common end of changes to lines or pricing. Changes made before the dialog is visible belong
// to the state it opens with and do not mark it as changed.
void TrtOfferEditor::LinesChanged()
{
    // A change to the lines counts even where the grid would show it the same.
    if (isVisible())
        FLinesChanged = true;
    FFrame->Refresh();
    UpdateActions();
}

void TrtOfferEditor::UpdateActions()
{
    // From state 2 on, lines can no longer be added, imported or deleted. DeleteLine tests the
    // state again for calls that do not come from the button.
    const bool open = FOffer->State < 2;
    FAddProduct->setEnabled(open);
    FImport->setEnabled(open);
    FDelete->setEnabled(open && FFrame->FocusedLine() != nullptr);
    FCheckPromo->setEnabled(FOffer->Count() > 0);
}

void TrtOfferEditor::AddProductClick()
{
    IProductSeek *seek = Services().ProductSeek.Get();
    QList<TProductInfo *> chosen;
    if (seek && seek->SelectProductList(chosen, true))
        AddProducts(chosen);
}

void TrtOfferEditor::AddProducts(const QList<TProductInfo *> &products)
{
    SaleLines::AddProducts(*FOffer, products, false);
    FFrame->RefreshSubLines();
    FFrame->SetFocusedRecordIndex(FOffer->Count() - 1);
    UpdateActions();
}

// Adds one product by its barcode and returns true only when it was added. A failure goes to the
// log when there is one, otherwise into a warning box.
bool TrtOfferEditor::ImportData(const QString &code, int qty, int lineNr, QStringList *log)
{
    QString key = code;
    // Decode works on a copy, so the message about an unknown barcode shows the code as it was
    // read.
    PriceBarDecoder().Decode(key);
    QString message;
    const QString prefix = lineNr != 0 ? Tr("LINE") + u' ' + QString::number(lineNr) + u':' : QString();
    if (FBarcodes && FBarcodes->FindKey({key})) {
        const int plu = FBarcodes->FieldByName(QStringLiteral("N_PLU")).AsInteger();
        TProductInfo *product = ProductsList() ? ProductsList()->SeekProduct(plu) : nullptr;
        int units = 0;
        QString refused;
        // The quantity is settled before the product is added, so a refused quantity leaves the
        // document untouched and its own reason is reported.
        if (!CodeQuantity(*FBarcodes, qty, units, &refused))
            message = prefix + refused;
        else if (product && FOffer->AddProduct(product, units))
            return true;
        else
            message = prefix + Tr("Can not add product with PLU = ") + QString::number(plu);
    } else {
        message = prefix + Tr("Unknown barcode : ") + code;
    }
    if (log)
        log->append(message);
    else
        Warn(message);
    return false;
}

bool TrtOfferEditor::CodeQuantity(TTable &, int qty, int &units, QString *) const
{
    // A code without a quantity counts as one piece: 0 gives 1, while 5 or -2 pass unchanged. This
    // rule refuses nothing.
    units = qty == 0 ? 1 : qty;
    return true;
}

void TrtOfferEditor::Scanned(const QString &code, int qty)
{
    if (!TakesCodes()) {
        QApplication::beep();
        return;
    }
    FOffer->BeginUpdate();
    // Without a log, a code that cannot be added is reported at once in a warning box.
    ImportData(code, qty, 0, nullptr);
    FOffer->EndUpdate();
    LinesChanged();
}

void TrtOfferEditor::Collected(QList<TCSVLine> lines, bool edit)
{
    if (!TakesCodes())
        return;
    // Cancelling the edit empties the list, so the loop below adds nothing.
    if (edit && !EditCSVFile(QString(), lines))
        lines.clear();
    FOffer->BeginUpdate();
    for (const TCSVLine &line : lines)
        if (!line.Barcode.isEmpty())
            ImportData(line.Barcode, line.Qty, 0, nullptr);
    FOffer->EndUpdate();
    LinesChanged();
}

// Returns the messages under a heading with the file name, or an empty list when there is nothing
// to report. An unreadable file also returns an empty list, because its error box has already been
// shown.
QStringList TrtOfferEditor::ImportFile(const QString &fileName, bool edit)
{
    QList<TCSVLine> lines;
    QStringList log;
    if (!LoadCSVFile(fileName, lines, &log, edit)) {
        MessageBoxes::ShowError(Tr("Can not read file ") + fileName, MessageBoxes::CancelButton);
        return {};
    }
    FOffer->BeginUpdate();
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].Barcode.isEmpty())
            ImportData(lines[i].Barcode, lines[i].Qty, i + 1, &log);
    FOffer->EndUpdate();
    LinesChanged();
    if (log.isEmpty())
        return log;
    log.insert(0, Tr("Import") + u' ' + fileName);
    log.insert(1, QString());
    return log;
}

void TrtOfferEditor::ImportClick()
{
    const QString fileName =
        QFileDialog::getOpenFileName(this, QString(), QString(), Tr("CSV (Comma delimited)") + QStringLiteral(" (*.csv);;") + Tr("Text") + QStringLiteral(" (*.txt)"));
    if (fileName.isEmpty())
        return;
    const QStringList log = ImportFile(fileName);
    if (!log.isEmpty())
        ShowMemo(log);
}

void TrtOfferEditor::DeleteLine(bool confirm)
{
    TSaleItem *line = FFrame->FocusedLine();
    // The question comes last, so the user is not asked about a line that cannot be deleted
    // anyway.
    if (!line || FOffer->State >= 2 || (confirm && !CanDelete()))
        return;
    FOffer->DeleteItem(line);
    LinesChanged();
}

bool TrtOfferEditor::BeforeEditCell(int row, int tag) const
{
    constexpr int tagDiscountPercent = 11;
    if (row < 0 || row >= FOffer->Count())
        return true;
    // A line without a product lets only its discount percent be edited. Rows outside the document
    // are not held back here.
    return FOffer->GetItems(row)->Product() != nullptr || tag == tagDiscountPercent;
}

void TrtOfferEditor::CheckPromo()
{
    if (PromoTakesDates()) {
        // The date boxes reach the document only in TakeControls, so a check that depends on the
        // dates has to fetch them first.
        FOffer->SetDocDate(double(DateToDayNumber(FDate->date())));
        FOffer->ValidUntil = double(DateToDayNumber(FValidUntil->date()));
    }
    // The grid is refreshed and the document marked as changed only when the check altered
    // something.
    if (SaleLines::CheckPromotions(*FOffer, FPromotions))
        LinesChanged();
}

void TrtOfferEditor::AddItems(const TSaleDoc &lookup)
{
    FOffer->BeginUpdate();
    for (int i = 0; i < lookup.Count(); ++i) {
        // This document creates the line, so it gets the line type of this document and not that
        // of the source.
        std::unique_ptr<TSaleItem> line = FOffer->CreateSaleItem();
        line->Assign(*lookup.GetItems(i));
        // Priced as this document bills, not as the source did.
        line->SetVatInclude(FOffer->VatInclude());
        FOffer->AppendItem(std::move(line));
    }
    FOffer->EndUpdate();
    LinesChanged();
    FFrame->RefreshSubLines();
    // The new lines were appended, so the last row is the last one taken over: with 5 lines, row
    // 4.
    FFrame->SetFocusedRecordIndex(FOffer->Count() - 1);
}

// Loads the lines of the given documents into the lookup and appends them here. With confirm the
// user goes through them in the item lookup first, and cancelling adds nothing.
void TrtOfferEditor::TakeOver(TrtSalesDoc &lookup, const QList<int> &ids, const char *title, bool confirm)
{
    // A load that fails has said why; a choice without lines is told by the item lookup.
    if (!lookup.LoadRange(ids) || (!confirm && lookup.Count() == 0))
        return;
    // Set before the item lookup opens, so that it works with this document's client.
    lookup.SetClientID(FOffer->ClientID());
    if (confirm && !TSaleLookupEditor(this).Edit(Tr(title), lookup))
        return;
    AddItems(lookup);
}

bool TrtOfferEditor::LoadOffer(int id)
{
    if (!FOffer->LoadFromDataSet(id))
        return false;
    // The lines are shown first, then the header. ShowControls keeps the stored terms, and a
    // failed load leaves the controls as they were.
    FFrame->Refresh();
    ShowControls();
    return true;
}

int TrtOfferEditor::CreateOffer()
{
    // However a new document was started (a client set by a list, lines of a template), it is
    // priced by its client's VAT rule, as choosing that client sets it.
    if (FOffer->ID() == 0)
        FOffer->SetVatInclude(ClientIncludesVat(FOffer->ClientID()));
    ShowControls();
    // The ID is read only after the dialog has closed, because a new document has ID 0 until then.
    // Anything but a completed save returns 0.
    return exec() == QDialog::Accepted && FSaved ? FOffer->ID() : 0;
}

bool TrtOfferEditor::ChangeOffer(int id)
{
    if (!LoadOffer(id))
        return false;
    return exec() == QDialog::Accepted && FSaved;
}

void TrtOfferEditor::showEvent(QShowEvent *event)
{
    TFormTallricDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Taking the state again then would make edits already made look unchanged.
    if (event->spontaneous())
        return;
    // A new document that opens with lines already holds something to lose, so its state is left
    // empty, which ChangedSinceShown reads as changed.
    FShownState = FOffer->ID() == 0 && FOffer->Count() > 0 ? QByteArray() : ControlsState(*this);
    FLinesChanged = false;
}

bool TrtOfferEditor::ChangedSinceShown() const
{
    // The controls are compared last, and only when neither the empty state nor a line change has
    // settled the answer.
    return FShownState.isEmpty() || FLinesChanged || ControlsState(*this) != FShownState;
}

// Escape, the close box and Cancel all end here, so each asks before unsaved changes are lost.
void TrtOfferEditor::reject()
{
    if (!FSaved && AsksOnClose() && ChangedSinceShown() &&
        !MessageBoxes::Confirm(Tr("You will lose all changes!") + u'\n' + Tr("Are you sure you want to continue?")))
        return;
    // The grid layout is saved apart from the document, so it is kept even when the edits are
    // given up.
    if (FFrame->FLayoutChanged)
        SaveLayout();
    TFormTallricDialog::reject();
}

void TrtOfferEditor::SetAddProductSources(QMenu *sources)
{
    FAddProduct->setMenu(sources);
    // A tool button's menu otherwise opens only while the button is held down.
    if (auto *button = qobject_cast<QToolButton *>(FBar->widgetForAction(FAddProduct)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
}
