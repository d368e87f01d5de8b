/*
 * Runs the dialog that creates or edits an order in four steps: general options, products,
 * suppliers, sending. The order lives in FOrderData; the advice and both grids work on that same
 * object, so they are created after it, and the grids are released before it. Moving on goes
 * through doMove, which checks the current step and then lets doStep show the next. The advice
 * knows the dialog only through its Controls, so ControlsToAdvice has to run before it is
 * consulted. While FFilling is set, the handlers that honour it do not take changes made by code
 * for edits. Cancelling, closing and completing all end in Finish.
 */
#include "purchasing/orders/OrderWizard.h"

#include "core/BarCodeReader.h"
#include "core/CSVEditor.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/report/Fr3Reader.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "purchasing/deliveries/DeliveryData.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/MenuOrderData.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderPrint.h"
#include "purchasing/orders/OrderSources.h"
#include "purchasing/orders/PassedOnOrders.h"
#include "purchasing/stock/RetailSeekStock.h"
#include "purchasing/stock/StockList.h"
#include "till-config/UserInfo.h"

#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

QString WizText(const char *text) { return Translate(QString::fromUtf8(text)); }

// Detaches the change handlers of the wizard's controls while it fills them, also on failure.
class TWizFillGuard {
public:
    // Remembers the former state, so a guard inside another one does not switch the handlers back
    // on too early.
    explicit TWizFillGuard(bool &filling) : FFilling(filling), FWas(filling) { FFilling = true; }
    ~TWizFillGuard() { FFilling = FWas; }

private:
    bool &FFilling;
    bool FWas;
};

void WizSelectByID(QComboBox *box, int id)
{
    // An ID that is not in the list gives index -1 and clears the selection, which the check of
    // step 1 reports as a missing field.
    box->setCurrentIndex(box->findData(id));
}

// A check box that serves as a display: it takes neither mouse nor keyboard focus and is ticked by
// the code when a step passes its check.
QCheckBox *WizStepIndicator(const QString &caption)
{
    auto *box = new QCheckBox(caption);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

TAdviceBox WizBoxState(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Checked: return TAdviceBox::Checked;
    case Qt::PartiallyChecked: return TAdviceBox::Grayed;
    default: return TAdviceBox::Unchecked;
    }
}

} // namespace

// ---- the date box ----

TWizardDateBox::TWizardDateBox(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FText = new QLineEdit;
    FText->setReadOnly(true);
    FText->setMaximumWidth(110);
    auto *button = new QToolButton;
    button->setText(QStringLiteral("..."));
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    auto *calendar = new QCalendarWidget;
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(calendar);
    menu->addAction(action);
    button->setMenu(menu);
    // The calendar is set each time the menu opens, because the date may have been changed through
    // SetDate since; without a date it starts on today.
    connect(menu, &QMenu::aboutToShow, calendar, [this, calendar] {
        calendar->setSelectedDate(FDate.isValid() ? FDate : QDate::currentDate());
    });
    connect(calendar, &QCalendarWidget::clicked, this, [this, menu](const QDate &date) {
        // A click inside an embedded widget does not close the menu by itself.
        menu->close();
        Pick(date);
    });
    layout->addWidget(FText);
    layout->addWidget(button);
    layout->addStretch();
}

// Does not call OnPicked, so code can set a date without starting the handlers for a user's
// choice. Whoever needs the order to follow must write it there too. An invalid date empties the
// field.
void TWizardDateBox::SetDate(const QDate &date)
{
    FDate = date;
    FText->setText(date.isValid() ? ProgramDateText(date) : QString());
}

// The way of a user's choice: the date is stored before the callback, which reads it back through
// Date().
void TWizardDateBox::Pick(const QDate &date)
{
    SetDate(date);
    if (OnPicked)
        OnPicked();
}

// ---- the setup of the running program ----

TOrderWizardSetup ProgramOrderWizardSetup()
{
    TOrderWizardSetup setup;
    setup.Delivery = ProgramDeliverySetup();
    setup.DeliveryDialog = ProgramDeliveryDialogSettings();
    setup.Advice = ProgramOrderAdviceSettings();
    setup.Products = ProductsList();
    // Without a configuration the default values of the setup stay in force.
    if (const TRtOrderConfig *config = OrderConfig()) {
        setup.DeliveryDateOffset = config->DeliveryDateOffset();
        setup.UseStockLevels = config->Advise().UseStockLevels();
        setup.FormerOrdersWeeksEditable = config->Advise().FormerOrdersWeeksEditable();
        setup.MenuOrderStartDateOffset = config->Advise().MenuOrderStartDateOffset();
        setup.MenuOrderEndDateOffset = config->Advise().MenuOrderEndDateOffset();
    }
    if (TStockList *stocks = CreateStockList()) {
        const int station = setup.Delivery.Orders.StationID;
        for (int i = 0; i < stocks->Count(); ++i) {
            const auto *stock = static_cast<const TStock *>(stocks->Items(i));
            // Stocks that are not valid on this station are left out, so they can not be chosen in
            // step 1.
            if (StockValidOnStation(stock->PosBits(), station))
                setup.Stocks.append({stock->Name(), stock->ID()});
        }
        // Name and ID were copied into the setup above, so nothing refers to the list once it is
        // destroyed.
        DestroyStockList();
    }
    if (const TDravikData *data = DravikData()) {
        TUserInfoList users;
        try {
            users.Load(data->DataPath);
        } catch (const Exception &e) {
            // A user file that can not be read is logged and does not stop the wizard; the owner
            // list is then filled with whatever was loaded.
            Logger()->LogError(e.Message());
        }
        setup.Users = users.LoadToList();
        setup.FormsList = OrderForms(data->FormsPath);
        setup.ProductView = data->ProductView;
        setup.PropertyTitles = {data->BrandTitle, data->DepartmentTitle, data->CategoryTitle, data->VareityTitle,
                                data->ProdSelector[0], data->ProdSelector[1], data->ProdSelector[2], data->ProdSelector[3]};
    }
    if (const TRtOrderConfig *config = OrderConfig())
        setup.HideOpenBookColumns = config->HideOpenBookColumns();
    // The first argument is false, so the wizard's print opens the preview and does not go
    // straight to the printer.
    setup.Print = [](int orderID, const QString &form, int sortTag) { PrintOrder(false, orderID, form, sortTag); };
    setup.ShowDelivery = [](TRetailDelivery &dialog) { dialog.exec(); };
    return setup;
}

// ---- what the advice asks ----

class TRtOrderWizard::TAdviceUser final : public IOrderAdviceUser {
public:
    // Passes the questions of the advice on to the wizard's message boxes, so the advice itself
    // needs no window. It keeps a reference and must not outlive the wizard.
    explicit TAdviceUser(TRtOrderWizard &wizard) : FWizard(wizard) {}
    bool AskClearLines(const QString &text) override
    {
        return FWizard.Ask(MessageBoxes::bkConfirm, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    TAnswer AskCreateCondition(const QString &text) override
    {
        const int answer = FWizard.Ask(MessageBoxes::bkConfirm, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll);
        // An answer other than the two kinds of yes, such as closing the box, counts as No.
        return answer == QMessageBox::Yes ? Yes : answer == QMessageBox::YesToAll ? YesToAll : No;
    }
    bool AskAddQuantity(const QString &text) override
    {
        return FWizard.Ask(MessageBoxes::bkConfirm, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void Warn(const QString &text) override { FWizard.Ask(MessageBoxes::bkWarning, text, QMessageBox::Cancel); }
    // A changed line can bring another supplier entry into play, so the dates of the dialog are
    // written to the order again.
    void LineChanged() override { FWizard.SetDeliDateControls(); }

private:
    TRtOrderWizard &FWizard;
};

// ---- creation ----

TRtOrderWizard::TRtOrderWizard(QWidget *owner, TOrderWizardSetup setup) : TFormTallricDialog(owner), FSetup(std::move(setup))
{
    setWindowTitle(WizText("Create Order"));
    // The order data comes first: the advice and both grid sources below are built on the order it
    // holds.
    FOrderData = std::make_unique<TOrderData>(FSetup.Delivery.Orders);
    FAdviceUser = std::make_unique<TAdviceUser>(*this);
    FAdvice = std::make_unique<TOrderAdvice>(*FOrderData, FSetup.Products ? *FSetup.Products : *ProductsList(), FSetup.Advice,
                                             *FAdviceUser);
    FOrderSource = std::make_unique<TOrderSource>(&Order());
    FSupplierSource = std::make_unique<TSupplierSource>(&Order());
    // The three category arrays share one index: 0 fresh, 1 long shelf life, 2 frozen. FCatIDs,
    // FCatBoxes and FCatDates must keep the same order.
    FCatIDs[0] = FSetup.Advice.OrderCatFreshID;
    FCatIDs[1] = FSetup.Advice.OrderCatLongLifeID;
    FCatIDs[2] = FSetup.Advice.OrderCatFrozenID;
    BuildControls();
    // Limits typing to what the table field can hold; without a known width the field stays
    // unlimited.
    if (const int width = Order().TextWidth(false, "REFERENCE"); width > 0)
        FReference->setMaxLength(width);
    KeepGridLayouts();
    // Room for the product grid of step 2, which the general options alone would not give.
    resize(sizeHint().expandedTo(QSize(980, 620)));
    // The result is kept, so that the destructor closes the scanner only if this dialog opened it.
    FScannerOpen = BarCodeReader()->OpenScanner([this](const QString &code, int qty) { OnScanner(code, qty); });
    // The collector hands over an untyped pointer. The cast relies on it being a list of CSV
    // lines; null is ignored.
    BarCodeReader()->OpenCollector([this](void *data) {
        if (data)
            OnDataCollector(*static_cast<const QList<TCSVLine> *>(data));
    });

    FError->clear();
    EditMode = false;
    {
        TWizFillGuard guard(FFilling);
        FEmergency->setChecked(true);   // a new order starts as an emergency order
    }
    // The guard above kept the handler from running, so its work is done here by hand: the
    // category boxes are cleared and the order gets category -1. The dates must wait, because the
    // date box is still empty and could raise the message about a too early date.
    EmergencyChanged(false);        // its dates follow in SetupControls
    SetupControls();
    // The position is set before doStep, which shows the page for Step. PreviousStep 0 stands for
    // "no step before".
    Step = 1;
    PreviousStep = 0;
    doStep();
    setWindowState(Qt::WindowMaximized);
}

TRtOrderWizard::~TRtOrderWizard()
{
    // The callbacks given to the reader refer to this dialog, so they are withdrawn before its
    // members go.
    BarCodeReader()->CloseCollector();
    if (FScannerOpen)
        BarCodeReader()->CloseScanner();
    // The sources clear their slots in the order when destroyed, so they go while FOrderData still
    // holds it.
    FOrderSource.reset();
    FSupplierSource.reset();
}

TOrder &TRtOrderWizard::Order() const { return FOrderData->Order(); }

int TRtOrderWizard::Ask(int kind, const QString &text, int buttons)
{
    // The box is built inside the callback, so it appears only if MessageBoxes decides to call it.
    // Kinds without an icon of their own here, such as bkConfirm, get the question mark.
    return MessageBoxes::Ask(MessageBoxes::TBoxKind(kind), text, buttons, [&] {
        QMessageBox box(kind == MessageBoxes::bkError         ? QMessageBox::Critical
                        : kind == MessageBoxes::bkWarning     ? QMessageBox::Warning
                        : kind == MessageBoxes::bkInformation ? QMessageBox::Information
                                                              : QMessageBox::Question,
                        windowTitle(), text, QMessageBox::StandardButtons(buttons), this);
        return box.exec();
    });
}

QWidget *TRtOrderWizard::BuildGeneralPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);

    auto *general = new QGroupBox(WizText("General"));
    auto *form = new QFormLayout(general);
    FStock = new QComboBox;
    FReference = new QLineEdit;
    FOwner = new QComboBox;
    FOrderDate = new TWizardDateBox;
    FDeliveryDate = new TWizardDateBox;
    FDeliveryDateLabel = new QLabel(WizText("Delivery Date:"));
    FBackOrder = new QCheckBox(WizText("Backorder enabled"));
    FVatInclude = new QCheckBox(WizText("Vat include"));
    form->addRow(WizText("Stock :"), FStock);
    form->addRow(WizText("Reference :"), FReference);
    form->addRow(WizText("Owner :"), FOwner);
    form->addRow(WizText("Date :"), FOrderDate);
    form->addRow(FDeliveryDateLabel, FDeliveryDate);
    form->addRow(FBackOrder);
    form->addRow(FVatInclude);
    form->addRow(new QLabel(WizText("Supervisor")));
    layout->addWidget(general);

    FAdviseGroup = new QGroupBox(WizText("Advise"));
    auto *advise = new QVBoxLayout(FAdviseGroup);
    FHistoryGroup = new QGroupBox(WizText("Historical Orders"));
    auto *history = new QGridLayout(FHistoryGroup);
    FUseHistory = new QCheckBox(WizText("Use history"));
    FWeeks = new QSpinBox;
    history->addWidget(FUseHistory, 0, 0, 1, 3);
    history->addWidget(new QLabel(WizText("Based on")), 1, 0);
    history->addWidget(FWeeks, 1, 1);
    history->addWidget(new QLabel(WizText("weeks")), 1, 2);
    FMenuGroup = new QGroupBox(WizText("Menu Order"));
    auto *menu = new QFormLayout(FMenuGroup);
    FUseMenu = new QCheckBox(WizText("Use menu order"));
    FMenuFrom = new TWizardDateBox;
    FMenuUntil = new TWizardDateBox;
    menu->addRow(FUseMenu);
    menu->addRow(WizText("Date from"), FMenuFrom);
    menu->addRow(WizText("Date to"), FMenuUntil);
    FStockGroup = new QGroupBox(WizText("Stock level"));
    auto *stock = new QVBoxLayout(FStockGroup);
    FUseStock = new QCheckBox(WizText("Use stock levels"));
    FStockWarning = new QLabel(WizText("No TransDst and/or TransSrc"));
    FStockWarning->setStyleSheet(QStringLiteral("color: red"));
    stock->addWidget(FUseStock);
    stock->addWidget(FStockWarning);
    advise->addWidget(FHistoryGroup);
    advise->addWidget(FMenuGroup);
    advise->addWidget(FStockGroup);
    advise->addStretch();
    layout->addWidget(FAdviseGroup);

    FCategoryGroup = new QGroupBox(WizText("Order by Category"));
    auto *categories = new QGridLayout(FCategoryGroup);
    categories->addWidget(new QLabel(WizText("Category")), 0, 0);
    categories->addWidget(new QLabel(WizText("Delivery date")), 0, 1);
    const char *names[3] = {"(Daily) fresh", "Long shelf life", "Frozen products"};
    for (int i = 0; i < 3; ++i) {
        FCatBoxes[i] = new QCheckBox(WizText(names[i]));
        FCatDates[i] = new TWizardDateBox;
        FCatDates[i]->setEnabled(false);
        categories->addWidget(FCatBoxes[i], i + 1, 0);
        categories->addWidget(FCatDates[i], i + 1, 1);
        // Listens to stateChanged because a box can also be gray: a change from gray to ticked
        // does not emit toggled.
        connect(FCatBoxes[i], &QCheckBox::stateChanged, this, [this, i] {
            if (!FFilling)
                CategoryBoxChanged(i);
        });
        FCatDates[i]->OnPicked = [this, i] {
            if (!FFilling)
                CategoryDateChanged(i);
        };
    }
    FEmergency = new QCheckBox(WizText("Immediate/Emergency order"));
    categories->addWidget(FEmergency, 4, 0, 1, 2);
    categories->setRowStretch(5, 1);
    layout->addWidget(FCategoryGroup);
    layout->addStretch();

    connect(FEmergency, &QCheckBox::toggled, this, [this] {
        if (!FFilling)
            EmergencyChanged();
    });
    FDeliveryDate->OnPicked = [this] {
        if (!FFilling)
            GeneralDateChanged();
    };
    FOrderDate->OnPicked = [this] {
        // The picker supplies a date alone, so the time of day already in the order is carried
        // over.
        if (!FFilling)
            Order().SetValue(TOrder::ovOrderDate, QDateTime(FOrderDate->Date(), Order().OrderDate().time()));
    };
    connect(FStock, &QComboBox::currentIndexChanged, this, [this] {
        // Clearing or refilling the list can give index -1, which must not be written as a stock.
        if (!FFilling && FStock->currentIndex() >= 0)
            Order().SetValue(TOrder::ovWareHouse, FStock->currentData());
    });
    connect(FOwner, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling && FOwner->currentIndex() >= 0)
            Order().SetValue(TOrder::ovEditor, FOwner->currentData());
    });
    // textEdited reports typing but not setText, so this handler needs no check of FFilling.
    connect(FReference, &QLineEdit::textEdited, this, [this](const QString &text) {
        TOrder &order = Order();
        // Supplier entries that still carry the order's reference follow it, others keep their
        // own. The order must be written last, as the comparison needs its old text: when "A1"
        // becomes "A12", an entry with "A1" follows and one with "B7" stays.
        for (int i = 0; i < order.SupplierCount(); ++i)
            if (order.Suppliers(i)->Reference == order.Reference())
                order.Suppliers(i)->Reference = text;
        order.SetValue(TOrder::ovReference, text);
    });
    connect(FBackOrder, &QCheckBox::toggled, this, [this](bool on) {
        if (FFilling)
            return;
        TOrder &order = Order();
        // Same rule as for the reference: entries are compared with the order's old flag, so the
        // order itself is changed after the loop.
        for (int i = 0; i < order.SupplierCount(); ++i)
            if (order.Suppliers(i)->BackOrder == order.BackOrderEnabled())
                order.Suppliers(i)->BackOrder = on;
        order.SetValue(TOrder::ovBackOrderEnabled, on);
    });
    connect(FVatInclude, &QCheckBox::toggled, this, [this](bool on) {
        // The box says "include" while the order and its entries store "exclude", hence the
        // inverted value below.
        if (FFilling)
            return;
        TOrder &order = Order();
        for (int i = 0; i < order.SupplierCount(); ++i)
            if (order.Suppliers(i)->VatExclude == order.VatExclude())
                order.Suppliers(i)->VatExclude = !on;
        order.SetValue(TOrder::ovVatExclude, !on);
    });
    return page;
}

void TRtOrderWizard::BuildControls()
{
    auto *main = new QVBoxLayout(this);
    auto *toolBar = new QToolBar;
    FSaveAction = toolBar->addAction(WizText("&Save"), this, [this] { SaveClick(); });
    FSaveAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    FPrintAction = toolBar->addAction(WizText("Print"), this, [this] { PrintClick(); });
    // A menu is worth having from two templates on. The button itself then still prints with the
    // first one, and a menu entry passes its index in FormsList.
    if (FSetup.FormsList.size() >= 2) {
        FPrintMenu = new QMenu(this);
        for (int i = 0; i < FSetup.FormsList.size(); ++i)
            FPrintMenu->addAction(Fr3MenuName(FSetup.FormsList[i]), this, [this, i] { PrintClick(i); });
        FPrintAction->setMenu(FPrintMenu);
        if (auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(FPrintAction)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    FCreateDeliveryAction = toolBar->addAction(WizText("Create Delivery"), this, [this] { CreateDeliveryClick(); });
    BuildLineActions(toolBar);
    main->addWidget(toolBar);

    auto *body = new QHBoxLayout;
    auto *band = new QVBoxLayout;
    auto *title = new QLabel(WizText("Create order"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 4);
    title->setFont(titleFont);
    band->addWidget(title);
    const char *steps[4] = {"1. General options", "2. Select products", "3. Select supplier(s)", "4. Send order(s)"};
    for (int i = 0; i < 4; ++i) {
        FStepBoxes[i] = WizStepIndicator(WizText(steps[i]));
        band->addWidget(FStepBoxes[i]);
    }
    FError = new QLabel;
    FError->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    FError->setWordWrap(true);
    // With word wrap and a fixed width a long message grows downwards and does not push the pages
    // aside.
    FError->setFixedWidth(180);
    band->addWidget(FError);
    band->addStretch();
    body->addLayout(band);

    // Pages are added in step order, and the step methods select them by number: step 1 shows
    // index 0, step 4 index 3. An inserted page would shift these numbers.
    FPages = new QStackedWidget;
    FPages->addWidget(BuildGeneralPage());

    BuildProductGrid();
    auto *products = new QWidget;
    (new QVBoxLayout(products))->addWidget(FProductGrid);
    FPages->addWidget(products);

    FSupplierGrid = new TGridView;
    // Each Tag is a value number of TSupplierSource. The category column has to stay at position
    // 1, because doStep3 hides it by that position.
    FSupplierSource->SetColumns({
        {.Tag = 0, .Caption = WizText("Do Order"), .Kind = TqColumnKind::Flag},
        {.Tag = 13, .Caption = WizText("Order category")},
        {.Tag = 1, .Caption = WizText("Name")},
        {.Tag = 2, .Caption = WizText("Document :")},
        {.Tag = 4, .Caption = WizText("Reference :")},
        {.Tag = 3, .Caption = WizText("Delivery Date:"), .Kind = TqColumnKind::Date},
        {.Tag = 5, .Caption = WizText("TOTAL"), .Kind = TqColumnKind::Money},
        {.Tag = 6, .Caption = WizText("Standard discount"), .Kind = TqColumnKind::Money},
        {.Tag = 7, .Caption = WizText("Invoice discount"), .Kind = TqColumnKind::Money},
        {.Tag = 8, .Caption = WizText("Payment discount"), .Kind = TqColumnKind::Money},
        {.Tag = 9, .Caption = WizText("Free of charge delivery "), .Kind = TqColumnKind::Money},
        {.Tag = 10, .Caption = WizText("Credit limit"), .Kind = TqColumnKind::Money},
        {.Tag = 11, .Caption = WizText("Backorder enabled"), .Kind = TqColumnKind::Flag},
        {.Tag = 12, .Caption = WizText("Vat include"), .Kind = TqColumnKind::Flag},
    });
    FSupplierGrid->SetSourceModel(FSupplierSource.get());
    FSupplierGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Writes the entries directly, so the order is marked and the grid refreshed once instead of
    // once per supplier.
    auto selectAll = [this](bool on) {
        for (int i = 0; i < Order().SupplierCount(); ++i)
            Order().Suppliers(i)->DoOrder = on;
        Order().MarkChanged();
        FSupplierSource->Refresh();
    };
    FSupplierGrid->addAction(new QAction(WizText("&Select All"), FSupplierGrid));
    FSupplierGrid->addAction(new QAction(WizText("Deselect all"), FSupplierGrid));
    // The two actions are found by position, in the order they were added above. The lambda is
    // copied into the handlers, as the local one ends with this method.
    connect(FSupplierGrid->actions()[0], &QAction::triggered, this, [selectAll] { selectAll(true); });
    connect(FSupplierGrid->actions()[1], &QAction::triggered, this, [selectAll] { selectAll(false); });
    auto *suppliers = new QWidget;
    (new QVBoxLayout(suppliers))->addWidget(FSupplierGrid);
    FPages->addWidget(suppliers);

    auto *sending = new QWidget;
    FSendingCaption = new QLabel;
    FSendingCaption->setWordWrap(true);
    auto *sendingLayout = new QVBoxLayout(sending);
    sendingLayout->addWidget(FSendingCaption);
    FSendingRows = new QWidget;   // the rows are placed by position, one per supplier line
    sendingLayout->addWidget(FSendingRows);
    sendingLayout->addStretch();
    FPages->addWidget(sending);
    body->addWidget(FPages, 1);
    main->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    FPrevious = new QPushButton(WizText("Previous"));
    FNext = new QToolButton;
    FNext->setText(WizText("Next"));
    FNext->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FNext->setMinimumWidth(130);   // wide enough for "Process & Send" with its menu arrow
    FNextMenu = new QMenu(FNext);
    // An action group is exclusive by default, so ticking one of the two entries clears the other.
    auto *group = new QActionGroup(FNextMenu);
    FNextWith = FNextMenu->addAction(WizText("Next with recalculation"));
    FNextWithout = FNextMenu->addAction(WizText("Next without recalculation"));
    for (QAction *action : {FNextWith, FNextWithout}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    FNextWithout->setChecked(true);
    connect(FNextWith, &QAction::triggered, this, [this] { NextWith(true); });
    connect(FNextWithout, &QAction::triggered, this, [this] { NextWith(false); });
    // A click on the button itself repeats the ticked menu choice, but only while the menu is
    // attached. On steps without the menu it moves on without recalculation, even if that entry is
    // still ticked from step 1.
    connect(FNext, &QToolButton::clicked, this, [this] { NextWith(FNextMenu && FNext->menu() && FNextWith->isChecked()); });
    FCancel = new QPushButton(WizText("Cancel"));
    connect(FPrevious, &QPushButton::clicked, this, [this] { doMove(-1); });
    connect(FCancel, &QPushButton::clicked, this, [this] { doCancel(); });
    // Return in a field must neither step back nor cancel the order.
    FPrevious->setAutoDefault(false);
    FCancel->setAutoDefault(false);
    buttons->addWidget(FPrevious);
    buttons->addWidget(FNext);
    buttons->addWidget(FCancel);
    main->addLayout(buttons);
}

// ---- the order's values into the controls ----

void TRtOrderWizard::SetupControls()
{
    TOrder &order = Order();
    // An order without a number counts as new; the default date and advice options below apply to
    // it alone.
    const bool newOrder = order.OrderNr().isEmpty();
    {
        TWizFillGuard guard(FFilling);
        // Clearing and filling emit index changes, which would write a stock into the order if the
        // guard did not hold the handlers back.
        FStock->clear();
        for (const auto &[name, id] : FSetup.Stocks)
            FStock->addItem(name, id);
        WizSelectByID(FStock, order.WareHouse());

        FOwner->clear();
        for (const auto &[name, id] : FSetup.Users)
            FOwner->addItem(name, id);
        WizSelectByID(FOwner, order.Editor());
        // The owner is hidden for a read-only order with editor 0 that the list does not know. The
        // check of step 1 then does not ask for it.
        FOwner->setVisible(!(FOwner->currentIndex() < 0 && order.ReadOnly() && order.Editor() == 0));

        FOrderDate->SetDate(order.OrderDate().date());
        // A new order gets today plus the offset, for example the 12th when made on the 10th with
        // an offset of 2. SetDate calls no handler, so the order is written separately. With an
        // offset of 0 the field stays empty for the user to fill.
        if (newOrder && FSetup.DeliveryDateOffset != 0) {
            const QDate date = QDate::currentDate().addDays(FSetup.DeliveryDateOffset);
            FDeliveryDate->SetDate(date);
            order.SetValue(TOrder::ovDeliveryDate, date);
        } else {
            FDeliveryDate->SetDate(newOrder ? QDate() : order.DeliveryDate());
        }
        FReference->setText(order.Reference());
        FBackOrder->setChecked(order.BackOrderEnabled());
        FVatInclude->setChecked(!order.VatExclude());

        const TOrderAdviceSettings &advice = FSetup.Advice;
        // The maximum goes first, because a spin box cuts a value to its current range. It is at
        // least 1, even when the advice offers no weeks.
        FWeeks->setMaximum(std::max(1, FAdvice->HistoryWeeks(advice.LookFormerOrders)));
        FWeeks->setValue(FAdvice->HistoryWeeks(advice.LookFormerOrders));
        FMenuFrom->SetDate(QDate::currentDate().addDays(FSetup.MenuOrderStartDateOffset));
        FMenuUntil->SetDate(QDate::currentDate().addDays(FSetup.MenuOrderEndDateOffset));
        FStockWarning->hide();
        // An existing order starts with the advice options off; values that the advice holds for
        // it are copied back further down.
        if (!newOrder) {
            FUseHistory->setChecked(false);
            FUseMenu->setChecked(false);
            FUseStock->setChecked(false);
            FWeeks->setEnabled(FSetup.FormerOrdersWeeksEditable);
        } else {
            FUseHistory->setChecked(advice.UseFormerOrders);
            FHistoryGroup->setVisible(advice.UseFormerOrders);
            FWeeks->setEnabled(FSetup.FormerOrdersWeeksEditable);
            FUseMenu->setChecked(advice.UseMenuOrder);
            FMenuGroup->setVisible(advice.UseMenuOrder);
            FUseStock->setChecked(FSetup.UseStockLevels);
            FStockGroup->setVisible(FSetup.UseStockLevels);
            // Stock levels need both defaults. If one is 0, the warning appears and the box is
            // disabled, and ControlsToAdvice then ignores it even though it is ticked.
            if (FSetup.UseStockLevels && (advice.DefaultTransDst == 0 || advice.DefaultTransSrc == 0)) {
                FStockWarning->show();
                FUseStock->setEnabled(false);
            }
            FAdviseGroup->setVisible(advice.UseFormerOrders || advice.UseMenuOrder || FSetup.UseStockLevels);
        }

        FCategoryGroup->setVisible(advice.OrderByCategory);
        // The category dates start out equal to the general delivery date; saved dates may replace
        // them below.
        if (advice.OrderByCategory)
            for (TWizardDateBox *date : FCatDates)
                date->SetDate(FDeliveryDate->Date());
        if (order.CategoryID != -1) {
            ControlsToAdvice();
            // Ticks the category boxes for which the order has a supplier entry. While a stored
            // order is being opened they turn gray instead, which the advice receives as a state
            // of its own. A box that is already fully ticked is passed over and keeps its date.
            for (int s = 0; s < order.SupplierCount(); ++s)
                for (int i = 0; i < 3; ++i)
                    if (FCatBoxes[i]->checkState() != Qt::Checked && order.Suppliers(s)->CategoryID == FCatIDs[i]) {
                        FCatBoxes[i]->setTristate(EditMode);
                        FCatBoxes[i]->setCheckState(EditMode ? Qt::PartiallyChecked : Qt::Checked);
                        FCatDates[i]->SetDate(FAdvice->ReadSavedDelivDate(FCatIDs[i]));
                    }
        }
        // Category -1 marks an emergency order, so the box is derived from it and not from the
        // category boxes.
        FEmergency->setChecked(order.CategoryID == -1);
        for (int i = 0; i < 3; ++i)
            FCatDates[i]->setEnabled(FCatBoxes[i]->checkState() != Qt::Unchecked);
    }
    // Runs after the guard has ended and the boxes have their final state, since they decide
    // whether the general date or the category dates go to the order.
    SetDeliDateControls();
    ControlsToAdvice();
    // The advice may adjust its Controls here, so they are handed over just before and read back
    // just after.
    FAdvice->SetAdviseControls();
    {
        TWizFillGuard guard(FFilling);
        const TOrderAdviceControls &c = FAdvice->Controls;
        FUseHistory->setChecked(c.UseHistory);
        FUseMenu->setChecked(c.UseMenu);
        // Weeks are held as text; empty, unreadable or zero values leave the number set above. The
        // two dates below likewise replace theirs only when valid.
        if (c.Weeks.toInt() > 0)
            FWeeks->setValue(c.Weeks.toInt());
        if (c.MenuFrom.isValid())
            FMenuFrom->SetDate(c.MenuFrom);
        if (c.MenuUntil.isValid())
            FMenuUntil->SetDate(c.MenuUntil);
    }
    // Comes after the settings above, because it narrows the enabled state they left on some
    // controls.
    SetReadOnly(order.ReadOnly());
    FOrderSource->Refresh();
    FSupplierSource->Refresh();
    order.ClearChanged();   // filling the controls is no edit of the user's
    UpdateActions();
}

void TRtOrderWizard::ControlsToAdvice()
{
    // Copies the whole state of the dialog, so it can be called as often as needed before the
    // advice is asked something.
    TOrderAdviceControls &c = FAdvice->Controls;
    c.DailyFresh = WizBoxState(FCatBoxes[0]);
    c.LongLife = WizBoxState(FCatBoxes[1]);
    c.Frozen = WizBoxState(FCatBoxes[2]);
    c.DailyFreshDate = FCatDates[0]->Date();
    c.LongLifeDate = FCatDates[1]->Date();
    c.FrozenDate = FCatDates[2]->Date();
    c.ImmediateOrder = FEmergency->isChecked();
    // Uses isHidden and not isVisible: a widget on a page that is not shown, or in a dialog not
    // yet open, is not visible although nobody hid it. The options must still count on the later
    // steps.
    c.AdviseVisible = !FAdviseGroup->isHidden();
    // An option counts only if it is ticked and neither its own group nor the whole advice group
    // is hidden.
    c.UseHistory = FUseHistory->isChecked() && !FHistoryGroup->isHidden() && !FAdviseGroup->isHidden();
    c.UseMenu = FUseMenu->isChecked() && !FMenuGroup->isHidden() && !FAdviseGroup->isHidden();
    // The box must be enabled as well, since it can be ticked but locked when the transaction
    // defaults are not set.
    c.UseStockLevels = FUseStock->isChecked() && FUseStock->isEnabled() && !FStockGroup->isHidden() && !FAdviseGroup->isHidden();
    c.Weeks = QString::number(FWeeks->value());
    c.MenuFrom = FMenuFrom->Date();
    c.MenuUntil = FMenuUntil->Date();
    c.DeliveryDate = FDeliveryDate->Date();
}

void TRtOrderWizard::SetReadOnly(bool readOnly)
{
    FOrderSource->SetEditable(!readOnly);
    FSupplierSource->SetEditable(!readOnly);
    for (QWidget *control : std::initializer_list<QWidget *>{FStock, FOwner, FReference, FOrderDate, FDeliveryDate, FBackOrder,
                                                             FVatInclude, FUseHistory, FUseMenu, FMenuFrom, FMenuUntil,
                                                             FCatBoxes[0], FCatBoxes[1], FCatBoxes[2], FEmergency})
        control->setEnabled(!readOnly);
    // These two may already be disabled by the settings. Combining with their current state keeps
    // this call from unlocking them.
    FWeeks->setEnabled(FWeeks->isEnabled() && !readOnly);
    FUseStock->setEnabled(FUseStock->isEnabled() && !readOnly);
    for (int i = 0; i < 3; ++i)
        FCatDates[i]->setEnabled(!readOnly && FCatBoxes[i]->checkState() == Qt::Checked);
}

// ---- delivery dates ----

void TRtOrderWizard::SetDeliDateControls()
{
    // Writes the dates of the dialog to the order: one general date for an emergency order,
    // otherwise one per category. The controls are handed over first, so the emergency question is
    // answered for what is on screen now.
    ControlsToAdvice();
    const bool emergency = FAdvice->IsEmergencyOrder();
    FDeliveryDateLabel->setVisible(emergency);
    FDeliveryDate->setVisible(emergency);
    if (emergency) {
        GeneralDateChanged();
        return;
    }
    // Gray boxes are skipped as well as empty ones, so the dates the order holds for those
    // categories stay as they are.
    for (int i = 0; i < 3; ++i)
        if (FCatBoxes[i]->checkState() == Qt::Checked)
            Order().SetDeliveryDate(FCatIDs[i], FCatDates[i]->Date());
}

void TRtOrderWizard::GeneralDateChanged()
{
    // The earliest date is tomorrow, or later with a larger offset: offsets 0 and 1 both give
    // tomorrow, 3 gives three days from today.
    const QDate earliest = QDate::currentDate().addDays(std::max(FSetup.DeliveryDateOffset, 1));
    const QDate date = FDeliveryDate->Date();
    // Without an offset an empty date is no error yet; leaving step 1 asks for it.
    if (FSetup.DeliveryDateOffset == 0 && !date.isValid())
        return;
    // From state 1 on an order keeps whatever date it has, even one in the past. Category -1
    // addresses the order as a whole.
    if ((date.isValid() && date >= earliest) || Order().State() >= 1) {
        Order().SetDeliveryDate(-1, date);
        return;
    }
    Ask(MessageBoxes::bkError, WizText("Delivery date should be %s or later.").replace(QStringLiteral("%s"), ProgramDateText(earliest)),
        QMessageBox::Ok);
    // After the message the date is moved to the earliest allowed one, in the field and in the
    // order alike, so the two stay equal.
    FDeliveryDate->SetDate(earliest);
    Order().SetDeliveryDate(-1, earliest);
}

void TRtOrderWizard::CategoryDateChanged(int index)
{
    // In an emergency order the general date rules, so a category date is then not written.
    ControlsToAdvice();
    if (!FAdvice->IsEmergencyOrder())
        Order().SetDeliveryDate(FCatIDs[index], FCatDates[index]->Date());
}

void TRtOrderWizard::EmergencyChanged(bool followDates)
{
    {
        // Without the guard each box change below would call CategoryBoxChanged, which sets the
        // emergency box again while this method is still working.
        TWizFillGuard guard(FFilling);
        const bool emergency = FEmergency->isChecked();
        for (int i = 0; i < 3; ++i) {
            // The emergency box and the categories exclude each other: ticking it clears all three
            // boxes, clearing it ticks all three.
            FCatBoxes[i]->setCheckState(emergency ? Qt::Unchecked : Qt::Checked);
            FCatDates[i]->setEnabled(!emergency);
        }
        Order().CategoryID = emergency ? -1 : 0;
    }
    // The constructor passes false, because its date fields are not filled yet.
    if (followDates)
        SetDeliDateControls();
}

void TRtOrderWizard::CategoryBoxChanged(int index)
{
    {
        TWizFillGuard guard(FFilling);
        FCatDates[index]->setEnabled(FCatBoxes[index]->checkState() != Qt::Unchecked);
        bool any = false;
        for (QCheckBox *box : FCatBoxes)
            any = any || box->checkState() != Qt::Unchecked;
        // The reverse of EmergencyChanged: once the last category is cleared the order becomes an
        // emergency order, and one ticked or gray box is enough to end that. The guard keeps the
        // handler of the emergency box from changing the other boxes.
        FEmergency->setChecked(!any);
    }
    SetDeliDateControls();
}

// Tells whether the products can be had on their delivery dates. A false result does not block by
// itself; the callers ask the user whether to go on.
bool TRtOrderWizard::checkDeliveryDates()
{
    TOrder &order = Order();
    if (order.ReadOnly())
        return true;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < order.Count(); ++i) {
        const TedOrderItem *line = order.Items(i);
        // The date is looked up from narrow to wide: the supplier's entry for the line's category,
        // then its entry for the order's category, then the order's own date.
        const TSupplierItem *entry = order.FindSupplier(line->GetSupplierID(), line->GetOrderItemCategoryID());
        if (!entry)
            entry = order.FindSupplier(line->GetSupplierID(), order.CategoryID);
        const QDate date = entry && entry->DeliveryDate.isValid() ? entry->DeliveryDate : order.DeliveryDate();
        // Without a date there is nothing to compare, so the line passes.
        if (!date.isValid())
            continue;
        // The delivery must lie at least as many days ahead as the line needs: with 3 days needed,
        // a delivery in 2 days fails and one in 3 passes this test.
        if (today.daysTo(date) < line->GetPackageOverhead())
            return false;
        const QDate from = line->GetPackageLimitFrom(), to = line->GetPackageLimitTo();
        if (from.isValid() && to.isValid() && date > from && date < to)
            return false;
    }
    return true;
}

// ---- navigation ----

void TRtOrderWizard::NextWith(bool recalculate)
{
    // The flag holds for this one move. It is reset afterwards, so a later move does not
    // recalculate unasked.
    FAdvice->Recalculate = recalculate;
    doMove(+1);
    FAdvice->Recalculate = false;
}

void TRtOrderWizard::doMove(int direction)
{
    // The check runs in both directions and may refuse; Step is then unchanged and the page stays.
    if (!checkStep(direction))
        return;
    if (Step < 1 || Step > 4)
        return;
    // Moving on from step 4 gives 5, which has no page and ends the dialog.
    Step += direction;
    if (Step <= 4)
        doStep();
    else
        Finish();
}

bool TRtOrderWizard::checkStep(int direction)
{
    switch (Step) {
    case 1: return checkStep1();
    case 2: return checkStep2(direction);
    case 3: return checkStep3();
    default: return true;
    }
}

void TRtOrderWizard::doStep()
{
    for (QCheckBox *box : FStepBoxes) {
        QFont font = box->font();
        font.setBold(false);
        box->setFont(font);
    }
    // Step 4 can move back by itself when the user declines. An inner doStep has then already
    // shown step 3 and made it bold, so the outer call must not mark a title again.
    const int shown = Step;
    switch (Step) {
    case 1: doStep1(); break;
    case 2: doStep2(); break;
    case 3: doStep3(); break;
    case 4: doStep4(); break;
    default: break;
    }
    if (Step == shown) {
        QFont font = FStepBoxes[Step - 1]->font();
        font.setBold(true);
        FStepBoxes[Step - 1]->setFont(font);
    }
    // Set after the step method has run, because doStep2 passes the former step to the advice to
    // learn whether a run is due.
    PreviousStep = Step;
    UpdateActions();
}

void TRtOrderWizard::SetButtonVisibility(bool previous, bool next, bool cancel)
{
    FPrevious->setVisible(previous);
    FNext->setVisible(next);
    FCancel->setVisible(cancel);
}

void TRtOrderWizard::SetNextMenu(bool withMenu)
{
    // Taking the menu off also makes a plain click move on without recalculation, see the handler
    // of the button.
    FNext->setMenu(withMenu ? FNextMenu : nullptr);
    FNext->setPopupMode(withMenu ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

void TRtOrderWizard::doStep1()
{
    FPages->setCurrentIndex(0);
    SetButtonVisibility(false, true, true);
    FPrevious->setEnabled(false);
    FNext->setEnabled(true);
    FNext->setText(WizText("Next"));
    const TOrderAdviceSettings &advice = FSetup.Advice;
    // The choice about recalculation is offered only if there are lines to recalculate and at
    // least one of these advice settings is on.
    SetNextMenu(Order().Count() > 0 && (advice.UseFormerOrders || advice.UseMenuOrder || advice.OrderByCategory));
}

bool TRtOrderWizard::checkStep1()
{
    ControlsToAdvice();
    // The advice can refuse to leave the page; the required fields are then not examined.
    if (!FAdvice->LeaveGeneralOptions())
        return false;
    QStringList missing;
    if (FStock->currentIndex() < 0)
        missing << QStringLiteral("Stock");
    // A hidden owner field can not be filled in, so it is not required.
    if (FOwner->currentIndex() < 0 && !FOwner->isHidden())
        missing << QStringLiteral("Owner");
    if (!FDeliveryDate->Date().isValid())
        missing << QStringLiteral("Deliverydate");
    return handleCheck(missing);
}

void TRtOrderWizard::doStep2()
{
    ControlsToAdvice();
    // Whether the advice runs depends on where the user comes from, so returning to this page need
    // not calculate the lines again.
    if (FAdvice->AdviceDue(PreviousStep)) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            FAdvice->Run();
        } catch (const Exception &e) {
            // The wait cursor is lifted for the message and set again, because override cursors
            // are stacked and the restore below needs its counterpart.
            QApplication::restoreOverrideCursor();
            Ask(MessageBoxes::bkError, e.Message(), QMessageBox::Ok);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        QApplication::restoreOverrideCursor();
        if (Order().Count() > 0)
            Order().MarkChanged();   // advised lines are unsaved work: "&Save" and the close question see them
    }
    // Also done after a failed or skipped run, so the grid shows the lines the order has now.
    FOrderSource->Refresh();
    SetupProductSorting();
    FPages->setCurrentIndex(1);
    FPrevious->setEnabled(true);
    FNext->setEnabled(true);
    FNext->setText(WizText("Next"));
    SetNextMenu(false);
    SetButtonVisibility(true, true, true);
}

bool TRtOrderWizard::checkStep2(int direction)
{
    // An empty order stops the way forward but not the way back to the options.
    if (direction > 0 && Order().Count() == 0) {
        Ask(MessageBoxes::bkInformation, WizText("There are no products to be processed. Please add some products first."),
            QMessageBox::Ok);
        return false;
    }
    // An empty list clears an earlier error text and ticks the step.
    return handleCheck({});
}

void TRtOrderWizard::doStep3()
{
    // The supplier entries are brought in line with the lines first, because products may have
    // changed in step 2.
    Order().RebuildSuppliers();
    ControlsToAdvice();
    // Position 1 is the category column, which an emergency order does not need. The present
    // options are read and only the visibility is changed, so the others survive.
    FSupplierGrid->SetColumnOptions(1, [&] {
        TGridColumnOptions options = FSupplierGrid->ColumnOptions(1);
        options.Visible = !FAdvice->IsEmergencyOrder();
        return options;
    }());
    FSupplierSource->Refresh();
    FPages->setCurrentIndex(2);
    // The doubled ampersand shows as a single one; a single one would mark a shortcut key. A
    // read-only order is not sent again, so its button says "Next".
    FNext->setText(Order().ReadOnly() ? WizText("Next") : WizText("Process && Send"));
    SetNextMenu(false);
    SetButtonVisibility(true, true, true);
    FPrevious->setEnabled(true);
    FNext->setEnabled(true);
    FCancel->setEnabled(true);
}

bool TRtOrderWizard::checkStep3()
{
    // The user can accept unavailable products. Refusing keeps the dialog on this step and names
    // the delivery date in the error text.
    if (!checkDeliveryDates()
        && Ask(MessageBoxes::bkConfirm, WizText("Some products will not be available on the delivery date. Do you want to proceed?"),
               QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return handleCheck({QStringLiteral("Delivery Date.")});
    return handleCheck({});
}

void TRtOrderWizard::doStep4()
{
    if (Ask(MessageBoxes::bkConfirm, WizText("The order will be processed and sent. Continue?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
        != QMessageBox::Yes) {
        // Without a Yes the wizard returns to step 3. That move shows its page itself, so this
        // method must leave at once.
        doMove(-1);
        return;
    }
    FPages->setCurrentIndex(3);
    FPrevious->setEnabled(false);
    FNext->setEnabled(false);
    TOrder &order = Order();
    if (order.ReadOnly()) {
        // Editor 0 is shown as the supervisor, a listed user by name and an unknown one by number.
        const QString owner = order.Editor() == 0 ? QStringLiteral("SUPERVISOR")
                              : FOwner->findData(order.Editor()) >= 0 ? FOwner->itemText(FOwner->findData(order.Editor()))
                                                                      : QString::number(order.Editor());
        FSendingCaption->setText(WizText("Order is processed on %0:s by %1:s")
                                     .replace(QStringLiteral("%0:s"), ProgramDateText(order.OrderDate().date()))
                                     .replace(QStringLiteral("%1:s"), owner));
        FPrevious->setEnabled(true);
        FNext->setEnabled(true);
    } else {
        // From here on the order is sent, with "Previous" and "Next" disabled until the run
        // returns.
        FSendingCaption->clear();
        // A run that stopped before anything was sent leaves the lines here: "Previous" leads
        // back to them.
        const bool processed = ProcessOrder();
        FNext->setEnabled(true);
        FCancel->setEnabled(false);
        FStepBoxes[3]->setChecked(processed);
        // Once processed there is no way back to the earlier steps, only "Close".
        FPrevious->setEnabled(!processed);
        // Processing may have changed the order's read-only state, so the controls are set after
        // it.
        SetReadOnly(order.ReadOnly());
    }
    FNext->setText(WizText("Close"));
    // "Cancel" gives way to "Close", which is the "Next" button and leads to Finish.
    SetButtonVisibility(true, true, false);
}

// Common end of the step checks: shows or clears the error and ticks the step when nothing is
// missing. A step ticked once keeps its mark when a later check fails.
bool TRtOrderWizard::handleCheck(const QStringList &missing)
{
    showError(missing);
    if (missing.isEmpty())
        FStepBoxes[Step - 1]->setChecked(true);
    return missing.isEmpty();
}

void TRtOrderWizard::showError(const QStringList &missing)
{
    FError->clear();
    if (missing.isEmpty())
        return;
    QString fields;
    // The list is put between two words of the sentence, so it starts and ends with a line break:
    // Stock and Owner give two lines, "- Stock" and "- Owner". The names are translated here, not
    // by the callers.
    for (const QString &field : missing)
        fields += u'\n' + QStringLiteral("- ") + Translate(field);
    fields += u'\n';
    FError->setText(WizText("The following required fields%sare not assigned!").replace(QStringLiteral("%s"), fields));
}

QString TRtOrderWizard::ErrorText() const { return FError->text(); }

// ---- opening a stored order ----

bool TRtOrderWizard::LoadForEdit(int orderID)
{
    SavePassedOnStates(FSetup.Delivery.Orders);   // an order passed on loads as sent where it can
    if (!Order().LoadOrder(orderID))
        return false;
    // Holds during loading only; SetupControls uses it to show the order's categories gray.
    EditMode = true;
    SetupControls();
    if (FAdvice->Controls.UseMenu)
        Order().MenuOrderData().Update(FMenuFrom->Date(), FMenuUntil->Date(), true);
    FOrderSource->Refresh();
    FSupplierSource->Refresh();
    // The checks of steps 1 and 2 run without the user, and the dialog opens on step 2 if both
    // pass. Step must match the check that runs, because the error handling ticks the box of the
    // current step. On failure the dialog stays on step 1.
    Step = 1;
    if (checkStep(+1)) {
        Step = 2;
        if (checkStep(+1))
            doStep();
        else
            Step = 1;
    }
    EditMode = false;
    // Filling the controls and an advice run may have marked the order as changed, but the user
    // has edited nothing yet.
    Order().ClearChanged();
    UpdateActions();
    return true;
}

bool TRtOrderWizard::EditOrder(int orderID)
{
    if (!LoadForEdit(orderID))
        return false;
    // Finish accepts the dialog after a cancel too, so true tells that the order was loaded and
    // the dialog closed, not that something was saved.
    return exec() == QDialog::Accepted;
}

// ---- the tool bar ----

void TRtOrderWizard::UpdateActions()
{
    UpdateLineActions();
    TOrder &order = Order();
    FSaveAction->setEnabled(order.Changed() && order.Count() > 0 && !order.ReadOnly());
    // The delivery lines are read from the table, so this test stands last and is reached only for
    // a stored order in state 1.
    FCreateDeliveryAction->setEnabled(order.State() == 1 && order.ID() > 0 && !IncludedInDelivery());
}

void TRtOrderWizard::SaveWithFlags()
{
    TOrder &order = Order();
    try {
        // A result of 0 means nothing was stored, so neither the log nor the owner's list is told.
        if (order.SaveOrder(true, false, true, false) == 0)
            return;
        // The owner chosen is stored as the order's editor, as the tills' side reads it; the log
        // keeps who really saved.
        Logger()->Log(QStringLiteral("Order %1 saved by user %2 (owner %3)")
                          .arg(order.OrderNr())
                          .arg(FSetup.Delivery.Orders.UserID)
                          .arg(order.Editor()));
        if (OrdersChanged)
            OrdersChanged();
    } catch (const Exception &e) {
        Ask(MessageBoxes::bkError, e.Message(), QMessageBox::Ok);
    }
}

void TRtOrderWizard::SaveClick()
{
    TOrder &order = Order();
    // Same condition as in UpdateActions, repeated because the action's state may be older than
    // the order's.
    if (!(order.Changed() && order.Count() > 0 && !order.ReadOnly()))
        return;
    // The advice takes its values from Controls, so the dialog's state is copied before
    // GetAdviseControls runs.
    ControlsToAdvice();
    FAdvice->GetAdviseControls();
    if (!checkDeliveryDates()
        && Ask(MessageBoxes::bkConfirm, WizText("Some products will not be available on the delivery date. Do you want to proceed?"),
               QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // Ticking a category box clears the emergency box but leaves the order's category at -1, so it
    // is set to 0 before the order is stored.
    if (order.CategoryID == -1 && !FAdvice->IsEmergencyOrder())
        order.CategoryID = 0;
    SaveWithFlags();
    UpdateActions();
}

// Gives the sorted column as its tag plus 1, negative for descending. The added 1 keeps tag 0
// apart from "not sorted" and lets it carry a sign: PLU ascending is 1, description (tag 2)
// descending is -3.
int TRtOrderWizard::SortTag() const
{
    const int column = FProductGrid->Rows().SortColumn();
    if (column < 0 || column >= int(FOrderSource->Columns().size()))
        return 0;
    const int tag = FOrderSource->Columns()[size_t(column)].Tag + 1;
    return FProductGrid->Rows().SortOrder() == Qt::DescendingOrder ? -tag : tag;
}

void TRtOrderWizard::PrintClick(int form)
{
    ControlsToAdvice();
    FAdvice->GetAdviseControls();
    // Tested before saving, so a missing template does not lead to a stored order.
    if (FSetup.FormsList.isEmpty()) {
        Ask(MessageBoxes::bkError, WizText("Can not find report form TROrderSupplier.fr3"), QMessageBox::Cancel);
        return;
    }
    // The print is given just the order's ID, so the order has to be stored first. If that fails
    // and it has no ID, nothing is printed.
    SaveWithFlags();
    if (Order().ID() <= 0 || !FSetup.Print)
        return;
    // A negative number comes from the button itself and means the first template; a number
    // outside the list falls back to the first as well.
    FSetup.Print(Order().ID(), FSetup.FormsList.value(form < 0 ? 0 : form, FSetup.FormsList.first()), SortTag());
    UpdateActions();
}

bool TRtOrderWizard::IncludedInDelivery()
{
    if (Order().ID() <= 0)
        return false;
    try {
        TTable lines;
        lines.SetDatabaseName(FSetup.Delivery.Orders.StockPath);
        lines.SetTableName(QString::fromLatin1(DeliveryTables::LinesTableName));
        lines.SetReadOnly(true);
        lines.Open();
        lines.SetIndexName(QStringLiteral("ORDERID"));
        // Both ends of the range are this order's ID, so one record within it is enough to know
        // that the order is in a delivery.
        lines.SetRange({Order().ID()}, {Order().ID()});
        lines.First();
        return !lines.Eof();
    } catch (const Exception &e) {
        Logger()->LogError(e.Message());
        return true;   // without the delivery lines no second delivery may be made
    }
}

void TRtOrderWizard::CreateDeliveryClick()
{
    TOrder &order = Order();
    // Tested again on the click, because a delivery may have been made since the action was
    // enabled.
    if (order.State() != 1 || order.ID() <= 0 || IncludedInDelivery())
        return;
    hide();
    try {
        // The wizard is hidden by now, so its own parent becomes the parent of the delivery
        // dialog.
        TRetailDelivery dialog(parentWidget(), FSetup.Delivery, FSetup.DeliveryDialog);
        dialog.LoadAutoImportCSV(order.SupplierID());
        int id = 0;
        {
            // The new ID is used here only for the proposed document number, prefix and number
            // together: "D" and 57 give "D57". The inner block ends the key object before the
            // dialog opens.
            TKeyGen keys(FSetup.Delivery.Orders.DataPath);
            id = keys.GetNewID(KG_DELIVERY_ID);
            keys.CancelNewKey();
        }
        if (id > 0) {
            dialog.DateEdit()->setDate(QDate::currentDate());
            dialog.DocNrEdit()->setText(FSetup.Delivery.DeliveryPrefix + QString::number(id));
            dialog.SetVendorID(order.SupplierID());
            dialog.AddOrder(order.ID());
            if (FSetup.ShowDelivery)
                FSetup.ShowDelivery(dialog);
        } else {
            Ask(MessageBoxes::bkError, WizText("Can not create the delivery. Reason: no delivery number could be had."), QMessageBox::Ok);
        }
    } catch (const Exception &e) {
        Ask(MessageBoxes::bkError, e.Message(), QMessageBox::Ok);
    }
    // Reached after a failure too, since the wizard is already hidden and could not be used
    // further.
    Finish();
}

// ---- ending ----

bool TRtOrderWizard::doCancel()
{
    // A finished wizard has nothing left to ask; the question must not come a second time while it
    // closes.
    if (FFinished)
        return true;
    // The question appears only for unsaved changes. A result of false means the user stays in the
    // wizard.
    if (Order().Changed()
        && Ask(MessageBoxes::bkConfirm, WizText("You will lose all changes!") + u'\n' + WizText("Are you sure you want to continue?"),
               QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return false;
    Finish();
    return true;
}

void TRtOrderWizard::Finish()
{
    // Set before accept, so a close event that follows is let through without a question.
    FFinished = true;
    accept();   // the owner refreshes its list whatever happened
}

// Escape reaches a dialog as reject, so it gets the same question about unsaved changes as the
// button.
void TRtOrderWizard::reject() { doCancel(); }

void TRtOrderWizard::closeEvent(QCloseEvent *event)
{
    // doCancel may itself finish the dialog; the window stays open only if the user declines.
    if (FFinished || doCancel())
        event->accept();
    else
        event->ignore();
}
