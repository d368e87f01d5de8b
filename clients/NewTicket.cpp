/*
 * Builds a sale ticket by hand in a dialog and appends it to a till's journal table. The dialog's
 * controls write straight into one TSaleTicket, which holds the product lines and the payments,
 * and nearly every change ends in UpdateControls, which copies the header fields into the ticket
 * and decides whether it may be created. Creating then runs in a fixed order: the check, the
 * conversion of the ticket into a context of journal lines, the append with a fresh ticket number
 * under a table lock, and last the budget changes of representation cards. The journal is chosen
 * by shift day, the archive for past days and the till's own table otherwise. A failed append
 * leaves the dialog open with the budgets untouched.
 */
#include "clients/NewTicket.h"

#include "clients/PaymentsDelegate.h"
#include "clients/RepCards.h"
#include "clients/SeekClientDlg.h"
#include "core/DataHelpers.h"
#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "core/PosList.h"
#include "core/Services.h"
#include "core/ViewLayout.h"
#include "foundation/DBQUtils.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/uHelpers.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/ProductsList.h"
#include "tickets/ClientTables.h"
#include "tickets/LinkProductSelector.h"
#include "tickets/PromoDef.h"
#include "tickets/SaleFrame.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketNumbers.h"
#include "till-config/PaymentList.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace PaymentColumns;

namespace NewTicketDetail {

QString TrTicket(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// The sale types of a ticket.
enum TNewTicketSaleType { stCash = 0, stTable = 1, stClient = 2, stRoom = 3 };

// Compared with the column handle in BuildForm's trace logging, so it has to equal the handle the
// product grid's unit price column has.
constexpr int tagUnitPrice = 7;

// A product line of the ticket from a sale line, with the line's own amounts: its sub-lines
// become ticket lines of their own and carry theirs.
std::unique_ptr<TCustomTicketItem> ProductLine(TCustomTicketContext &context, const TSaleItem &line, bool takeOut)
{
    // The total is derived here as price minus discount; callers that clear the discount
    // afterwards have to set n_TotalPrice again themselves.
    auto item = context.CreateItem(N_CODE_PRODUCT);
    item->n_Qty = line.Qty();
    item->n_PLU = line.GetPLU();
    item->c_Name = line.GetDescription();
    item->n_UnitPrice = line.UnitPrice();
    item->n_Price = line.Price();
    item->n_Discount = line.FDiscount;
    item->n_TotalPrice = item->n_Price - item->n_Discount;
    item->n_DiscPerc = line.DiscountPercent();
    // The line's rate is a fraction and the ticket wants a percentage: 0.21 becomes 21, which is
    // also the value the VAT ID is looked up by.
    const Money percent = line.Vat() * 100;
    item->n_Vat = GetVatID(percent);
    item->n_PercentValue = percent;
    // A line without a product keeps whatever CreateItem put in the group, print and account
    // fields.
    if (const TProductInfo *product = line.Product()) {
        item->c_Group = product->strGroup;
        item->SetCPrint(product->strPrint);
        item->n_SaleAccount = product->SaleAccount;
        // The VAT account depends on the take-out choice of the whole ticket, handed in by
        // AddSaleLine.
        item->n_VatAccount = takeOut ? product->TakeOutVatAccount : product->VatAccount;
    }
    item->n_ProductDiscount = line.FProductDiscount;
    item->n_TicketDiscount = line.FDocDiscount;
    item->n_ClientDiscount = line.FClientDiscount;
    item->n_PromoDiscount = line.FPromoDiscount;
    item->n_PromoPercent = line.FPromoPercent;
    item->n_PromoID = line.FPromoID;
    item->n_PromoType = line.FPromoType;
    return item;
}

// Leaves n_TotalPrice and the ticket, client and promotion discounts as they are, so the caller
// must recompute the total after it.
void ClearDiscount(TCustomTicketItem &item)
{
    item.n_Discount = Money();
    item.n_DiscPerc = Money();
    item.n_ProductDiscount = Money();
}

// A table of the data folder, read-only; none when it cannot be opened.
std::unique_ptr<TTable> OpenListTable(const QString &name)
{
    // Failure to open is logged as a warning and turned into a null pointer, so callers have to
    // test the result before using it.
    auto table = std::make_unique<TTable>();
    try {
        table->SetDatabaseName(QStringLiteral("DRAVIK"));
        table->SetTableName(name);
        table->SetReadOnly(true);
        table->Open();
        return table;
    } catch (const Exception &error) {
        Logger()->Log(CanNotText(QStringLiteral("open %1").arg(name), error.Message()), ltWarning);
        return nullptr;
    }
}

// The values of N_NR of a table scaled and rounded, sorted, with their texts.
QList<std::pair<int, QString>> NumberList(const QString &tableName, int scale)
{
    // A missing table or a table without N_NR gives an empty list, which FillLists takes to mean
    // that the sale type is not available.
    QList<std::pair<int, QString>> list;
    std::unique_ptr<TTable> table = OpenListTable(tableName);
    TField *number = table ? table->FindField(QStringLiteral("N_NR")) : nullptr;
    if (!number)
        return list;
    for (table->First(); !table->Eof(); table->Next()) {
        const double value = number->AsFloat();
        // With scale 10 the table number 12.1 gets the text "12.1" and the value 121; with scale 1
        // the text has no decimals.
        const QString text = scale == 1 ? QString::number(qint64(std::floor(value))) : QString::asprintf("%.1f", value);
        // Rounding instead of truncating keeps the value right when the stored double lies a
        // little below the number meant, such as 120.9999 for 121.
        list.append({int(std::llround(value * scale)), text});
    }
    // Sorted by the number and not by the text, so table 2.0 comes before 10.0, which a text sort
    // would turn round.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return list;
}

// Fills a list box with texts and values sorted by text.
void FillByName(QComboBox &box, QList<std::pair<int, QString>> items)
{
    // The list came in by value, so sorting it here leaves the caller's copy alone. The value goes
    // into the box as item data, which is what currentData and findData work with later.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.second, b.second) < 0; });
    for (const auto &[value, text] : items)
        box.addItem(text, value);
}

} // namespace NewTicketDetail

using namespace NewTicketDetail;

// ---- TSaleTicket ----

TSaleTicket::TSaleTicket(const QString &dataPath)
    : TSaleDoc(QString()), FDataPath(dataPath), FPayments(std::make_unique<TPayments>(dataPath))
{
}

TSaleTicket::~TSaleTicket() = default;

std::unique_ptr<TSaleItem> TSaleTicket::CreateSaleItem()
{
    return std::make_unique<TSaleTicketItem>(this);
}

// Starts the new payment at what is still open: with a total of 50.00 and 20.00 already paid it
// gets 30.00. After an overpayment the amount comes out negative.
TPaymentItem *TSaleTicket::AddPayment()
{
    auto line = FPayments->CreateItem();
    line->SetNettoAmount(GetTotalNetto() - FPayments->GetNettoAmount());
    // Taken before the move, since the unique pointer is empty afterwards. The payments own the
    // line; the caller gets a plain pointer that is valid as long as the line stays in the list.
    TPaymentItem *added = line.get();
    FPayments->Add(std::move(line));
    return added;
}

// Writes a sale line in one of three shapes: a single product line, a menu whose discount is
// divided over its parts, or a block of a head line followed by its sub-lines. The start and stop
// codes on the first and last line mark where a block begins and ends.
void TSaleTicket::AddSaleLine(TCustomTicketContext &context, const TSaleItem &line)
{
    if (line.Count() == 0) {
        context.AddItem(ProductLine(context, line, TakeOut()));
        return;
    }
    // A menu is written at full prices first and gets its discount afterwards, because the shares
    // of the parts can be worked out only from the menu's total figures.
    if (line.IsMenu) {
        auto head = ProductLine(context, line, TakeOut());
        head->n_ExtCode |= ITEM_EXT_CODE_START_MENU | ITEM_EXT_CODE_START_BLOCK;
        ClearDiscount(*head);
        // ProductLine had already taken the discount off the total, so after clearing the discount
        // the total goes back to the full price.
        head->n_TotalPrice = head->n_Price;
        // The context takes ownership of the line; the pointer it returns is kept because the menu
        // line is changed again below.
        TCustomTicketItem *menu = context.AddItem(std::move(head));
        std::vector<TCustomTicketItem *> parts;
        for (int i = 0; i < line.Count(); ++i) {
            auto part = ProductLine(context, *line.Items(i), TakeOut());
            ClearDiscount(*part);
            part->n_TotalPrice = part->n_Price;
            // The last part closes both the menu and the block which the head line opened.
            if (i == line.Count() - 1)
                part->n_ExtCode |= ITEM_EXT_CODE_STOP_MENU | ITEM_EXT_CODE_STOP_BLOCK;
            if (TCustomTicketItem *added = context.AddItem(std::move(part)))
                parts.push_back(added);
        }
        menu->CommitMenu();
        // The menu's discount (what the document gave the menu and its parts) is spread over the
        // parts by their prices; the menu line keeps what rounding leaves.
        const Money gross = line.GetBruttoAmount();
        // A menu with a gross amount of zero has nothing to divide by, so its lines stay without a
        // discount.
        if (!gross.IsZero()) {
            const Money discount = line.GetTotalDiscount();
            // Example: gross 30.00 and discount 1.50 give a ratio of 0.05. Parts of 10.00 and 5.00
            // get 0.50 and 0.25, so 0.75 is spread and the other 0.75 stays on the menu line,
            // whose own price is the remaining 15.00.
            const Money ratio = discount / gross;
            Money spread;
            for (TCustomTicketItem *part : parts) {
                // Rounded to the decimals of the currency, because the share is booked as an
                // amount on the part's own line. The rounded shares are summed in spread so that
                // the difference can be found.
                const Money share = RoundMoney(part->n_Price * ratio, 0, SystemCurrencyDecimals());
                part->n_Discount = part->n_ProductDiscount = share;
                part->n_DiscPerc = ratio * 100;
                part->n_TotalPrice -= share;
                spread += share;
            }
            menu->n_DiscPerc = ratio * 100;
            // Taking the remainder instead of a rounded share makes the discounts of the menu line
            // and its parts add up exactly to the discount of the sale line.
            menu->n_Discount = menu->n_ProductDiscount = discount - spread;
            menu->n_TotalPrice -= menu->n_Discount;
        }
        return;
    }
    // What is left are lines with sub-lines that are not menus. Unlike menu parts, their sub-lines
    // keep the discounts ProductLine copied.
    std::unique_ptr<TCustomTicketItem> head;
    if (line.Product()) {
        head = ProductLine(context, line, TakeOut());
    } else {
        // Without a product there is no PLU, group or account to fill in, so the head becomes a
        // promotion line that carries the sale line's gross amount and total discount.
        head = context.CreateItem(N_CODE_QTY_SET_PROMO);
        head->n_Qty = line.Qty();
        head->c_Name = line.GetDescription();
        head->n_UnitPrice = line.UnitPrice();
        head->n_Price = line.GetBruttoAmount();
        head->n_Discount = line.GetTotalDiscount();
        head->n_TotalPrice = head->n_Price - head->n_Discount;
        // For this kind of line the quantity field n_RealQty carries the ID of the promotion, not
        // a quantity.
        head->n_RealQty = line.FPromoID;
    }
    head->n_ExtCode |= ITEM_EXT_CODE_START_BLOCK;
    context.AddItem(std::move(head));
    for (int i = 0; i < line.Count(); ++i) {
        auto sub = ProductLine(context, *line.Items(i), TakeOut());
        if (i == line.Count() - 1)
            sub->n_ExtCode |= ITEM_EXT_CODE_STOP_BLOCK;
        context.AddItem(std::move(sub));
    }
}

// Turns the ticket into journal lines in the order they are written: the products, a separator,
// the subtotal, the payments and the last line. The context has no ticket number yet;
// AppendNewTicket gives it one.
std::unique_ptr<TCustomTicketContext> TSaleTicket::CreateTicketContext()
{
    // Filled again by AppendPaymentLines below. Without clearing it, a second try after a failed
    // save would charge the same cards twice.
    FBudgetMoves.clear();
    auto context = std::make_unique<TCustomTicketContext>();
    context->SetTicket(0);
    context->SetPos(FPosID);
    context->SetUser(FUserID);
    context->SetSaleType(FSaleType);
    context->SetTypeNr(FSaleTypeNr);
    context->SetType(0);
    // The business unit is set only when the till is found in the station list; otherwise it stays
    // as the new context has it.
    if (const TDravikData *data = DravikData(); data && data->PosStations())
        if (const TPosInfo *station = data->PosStations()->Find(FPosID))
            context->SetBusUnit(station->BusinessID);
    context->SetDiscountPercent(Money());
    context->FPriceLevel = PriceLevel();
    // The sub-table goes with the ticket: a ticket of table 12.1 is booked on 12.1.
    context->SubTable = FSaleType == stTable ? FSubtable : 0;
    context->InitContext();
    context->SetDateTime(FDateTime);
    for (int i = 0; i < Count(); ++i)
        AddSaleLine(*context, *GetItems(i));

    // Has to come after the last product line and before the subtotal line, which copies the
    // quantity and the amount from the context.
    context->UpdateSubtotal();
    context->Add(context->CreateItem(N_CODE_SEPARATOR));
    auto subtotal = context->CreateItem(N_CODE_SUBTOTAL);
    subtotal->n_Qty = context->Qty;
    subtotal->n_TotalPrice = context->SubTotal;
    // The tills keep a table's sub-table on the subtotal line, as its unit price.
    subtotal->n_UnitPrice = Money::FromInt(context->SubTable);
    context->Add(std::move(subtotal));
    // Besides adding the payment lines this collects the budget changes in FBudgetMoves, to be
    // carried out by UpdateBudget once the ticket is stored.
    AppendPaymentLines(*context, *FPayments, FBudgetMoves);
    context->Add(context->CreateItem(N_CODE_LASTLINE));
    return context;
}

// Carries out the moves collected by the latest CreateTicketContext. It is to be called after the
// ticket has been written; one card that fails does not stop the others, and an empty list means
// that no change was reported as failed.
QStringList TSaleTicket::UpdateBudget()
{
    QStringList failures;
    // A ticket created without a data path works on the program's own data folder through the
    // database name DRAVIK.
    const QString database = FDataPath.isEmpty() ? QStringLiteral("DRAVIK") : FDataPath;
    for (const TBudgetMove &move : FBudgetMoves) {
        QString error;
        if (ChangeRepCardBudget(database, move.CardID, move.Amount, &error) == TRepCardBudgetResult::Failed)
            failures << CanNotText(TrTicket("change the budget of representation card %1 by %2").arg(move.CardID).arg(move.Amount.ToString(2)),
                                   error);
    }
    return failures;
}

// ---- writing ----

QString TNewTicketTable::Path() const
{
    return QDir(Folder).filePath(TableName);
}

// Chooses the journal by shift day, not by calendar date. A moment in an earlier shift goes to
// SALEDATA.DBF in that day's archive folder; the current shift of till 3 goes to SALE_3.DBF in the
// data folder.
TNewTicketTable NewTicketTable(double dateTime, int pos, const QDateTime &now)
{
    const QDate day = DayOfShift(DayNumberToDateTime(dateTime));
    if (day < DayOfShift(now))
        return {DravikSettings().GetArchiveFolder(day), QStringLiteral("SALEDATA.DBF")};
    return {DravikSettings().DataPath, QStringLiteral("SALE_%1.DBF").arg(pos)};
}

// Gives the context the next free number of its till and appends it to the table. Database
// exceptions do not leave this function: they come back as a kind of result with a text, and the
// caller decides what to show.
TAppendTicketResult AppendNewTicket(TCustomTicketContext &context, const TNewTicketTable &target)
{
    TAppendTicketResult result;
    TTable table;
    table.SetDatabaseName(target.Folder);
    table.SetTableName(target.TableName);
    // Tested before opening so that an absent journal is reported as a kind of its own, which
    // SaveContext treats more mildly than a journal that cannot be opened.
    if (!table.Exists()) {
        result.Kind = TAppendTicketResult::NoTable;
        result.Error = TrTicket("There is no journal table %1.").arg(target.Path());
        return result;
    }
    try {
        table.Open();
    } catch (const Exception &error) {
        result.Kind = TAppendTicketResult::NotOpened;
        result.Error = TrTicket("Can not open table") + QLatin1Char(' ') + target.Path() + QStringLiteral(". ") + error.Message();
        return result;
    }
    // Stays -1 when taking the lock or finding the highest number fails, which shows the error
    // handling that writing had not begun.
    qint64 rowsBefore = -1;
    try {
        // The number is taken and the ticket appended under one lock: no other program can
        // write the same number in between.
        TTableLock lock(table);
        const int highest = HighestTicketNumber(table, context.FPOS);
        // The till number times 1000 is the lowest base: till 3 starts with 3001 when its journal
        // has no ticket yet, and continues with 3018 when the highest number is 3017.
        const int ticket = std::max(context.FPOS * 1000, highest) + 1;
        // Counted inside the lock, right before writing, so the error text can tell from which
        // record on this ticket's rows begin.
        rowsBefore = table.RecordCount();
        // The number must be in the context before Save, since the rows are written from the
        // context.
        context.SetTicket(ticket);
        context.Save(table);
        result.Kind = TAppendTicketResult::Written;
        result.Ticket = ticket;
    } catch (const Exception &error) {
        result.Kind = TAppendTicketResult::Failed;
        result.Error = error.Message();
        // A message already phrased as "Can not ..." is kept as it is; others get the failed
        // action put in front.
        if (!result.Error.startsWith(QStringLiteral("Can not ")))
            result.Error = CanNotText(TrTicket("save ticket"), result.Error);
        qint64 rowsAfter = rowsBefore;
        try {
            table.Refresh();
            rowsAfter = table.RecordCount();
        } catch (const Exception &) {
        }
        // With 120 records before and 123 after, the text names records 121 to 123. These rows are
        // not removed here, so the user has to know where they are.
        if (rowsBefore >= 0 && rowsAfter > rowsBefore)
            result.Error += QLatin1Char('\n') + TrTicket("Records %1 to %2 of %3 were written; the ticket there is incomplete.")
                                                     .arg(rowsBefore + 1)
                                                     .arg(rowsAfter)
                                                     .arg(target.Path());
        else
            result.Error += QLatin1Char('\n') + TrTicket("Nothing was written.");
        // Back to the unnumbered state; the number was not used for a complete ticket, and a new
        // try works out its own.
        context.SetTicket(0);
        return result;
    }
    // Set after Save, so the folder is not in the rows just written; it is kept only in the
    // context that goes back to the caller.
    if (context.GetCount() > 0)
        context.GetItems(0)->c_Name = target.Folder;
    return result;
}

// ---- the till users ----

TPevraneUserList::TPevraneUserList(const QString &database)
{
    // Reads the users by column position instead of by field name, so the order of the columns in
    // USERS.DBF matters. An error is logged and leaves the list with the users read up to then.
    TTable table;
    try {
        table.SetDatabaseName(database);
        table.SetTableName(QStringLiteral("USERS.DBF"));
        table.SetReadOnly(true);
        table.Open();
        const int columns = table.FieldCount();
        // A column the table does not have, or an empty value, counts as 0, so tables with fewer
        // columns can be read as well.
        const auto intAt = [&](int position) {
            return position < columns && !table.Fields(position).IsNull() ? int(table.Fields(position).AsLargeInt()) : 0;
        };
        for (table.First(); !table.Eof(); table.Next()) {
            TPevraneUser user;
            user.ID = intAt(0);
            user.Name = columns > 1 ? table.Fields(1).AsString().trimmed() : QString();
            if (columns > 10) {
                // The mark can be a boolean or a number; as a number, anything but 0 means
                // deleted. Deleted users stay in this list and are left out where the dialog fills
                // its box.
                const TField &deleted = table.Fields(10);
                user.Deleted = deleted.DataType() == ftBoolean ? deleted.AsBoolean() : intAt(10) != 0;
            }
            user.GroupID = intAt(11);
            FItems.push_back(user);
        }
    } catch (const Exception &error) {
        Logger()->Log(CanNotText(QStringLiteral("read USERS.DBF"), error.Message()), ltWarning);
    }
}

// ---- TNewTicketDlg ----

TNewTicketDlg::TNewTicketDlg(QWidget *parent) : TFormTallricDialog(parent), FTicket(std::make_unique<TSaleTicket>())
{
    // BuildForm has to run before FillLists, which fills the boxes created there, and
    // UpdateControls needs both the controls and the grids' selection models.
    setWindowTitle(TrTicket("New ticket"));
    setObjectName(QStringLiteral("NewTicketDlg"));
    try {
        FLinkProductSelector = std::make_unique<TLinkProductSelector>(this);
        TLinkProductSelector *selector = FLinkProductSelector.get();
        // The hook holds a plain pointer to the selector owned by the dialog; the destructor
        // empties the hook before either of them goes.
        FTicket->BeforeAddProduct = [selector](TSaleItem &line) { selector->SelectLink(line); };
    } catch (const Exception &error) {
        // Without the link tables products are added without their linked products.
        Logger()->Log(CanNotText(TrTicket("offer linked products"), error.Message()), ltWarning);
    }
    FTicket->SetVatInclude(true);
    // Captures the dialog, so it too has to be cleared in the destructor.
    FTicket->OnChangeDetails = [this](TSaleItem &) { RefreshDetails(); };
    BuildForm();
    FillLists();
    UpdateControls();
}

TNewTicketDlg::~TNewTicketDlg()
{
    Promotions.reset();
    // The grids and the controls let go of the ticket before it goes.
    FProductGrid->setModel(nullptr);
    FPaymentGrid->setModel(nullptr);
    // The handlers connected to these sources read the dialog's controls. Cutting the connections
    // keeps a late model signal from reaching a dialog that is half destroyed.
    disconnect(FTicket->DataSource(), nullptr, this, nullptr);
    disconnect(&FTicket->Payments().DataSource(), nullptr, this, nullptr);
    FTicket->BeforeAddProduct = {};
    FTicket->OnChangeDetails = {};
}

// Creates the controls, then attaches the grids to the ticket's data sources, and connects the
// handlers last. The order matters, because the selection models used for the connections exist
// only after setModel.
void TNewTicketDlg::BuildForm()
{
    auto *bar = new QHBoxLayout;
    FCreate = new QPushButton(TrTicket("Create ticket"));
    FAddProduct = new QPushButton(TrTicket("Add product"));
    FDeleteProduct = new QPushButton(TrTicket("Delete product"));
    FAddPayment = new QPushButton(TrTicket("Add payment"));
    FDeletePayment = new QPushButton(TrTicket("Delete payment"));
    FCheckPromo = new QPushButton(TrTicket("Check promo"));
    FCancel = new QPushButton(TrTicket("Cancel"));
    for (QPushButton *button : {FCreate, FAddProduct, FDeleteProduct, FAddPayment, FDeletePayment, FCheckPromo, FCancel}) {
        // In a dialog Qt makes push buttons auto-default, so Enter pressed in a field could click
        // one of them, for instance while an amount is being typed.
        button->setAutoDefault(false);
        bar->addWidget(button);
    }
    // Puts the stretch before the last button: with seven buttons it goes in at index 6, which
    // pushes Cancel to the right edge.
    bar->insertStretch(bar->count() - 1, 1);

    auto *ticketBox = new QGroupBox(TrTicket("Ticket"));
    auto *ticketForm = new QFormLayout(ticketBox);
    ticketForm->addRow(TrTicket("POS"), FPos = new QComboBox);
    ticketForm->addRow(TrTicket("User"), FUser = new QComboBox);
    ticketForm->addRow(TrTicket("Date and time"), FDateTime = new TDateTimeBox);
    FDateTime->setCalendarPopup(true);
    ticketForm->addRow(TrTicket("Price level :"), FPriceLevel = new QComboBox);
    for (QDoubleSpinBox **edit : {&FDiscount, &FClientDiscount}) {
        *edit = new QDoubleSpinBox;
        (*edit)->setRange(0, 100);
        (*edit)->setDecimals(2);
        (*edit)->setSuffix(QStringLiteral(" %"));
    }
    ticketForm->addRow(TrTicket("Discount :"), FDiscount);
    ticketForm->addRow(TrTicket("Cl.discount :"), FClientDiscount);

    auto *saleBox = new QGroupBox(TrTicket("Sale type"));
    auto *saleGrid = new QGridLayout(saleBox);
    FCash = new QRadioButton(TrTicket("Cash"));
    FRoom = new QRadioButton(TrTicket("Room"));
    FClient = new QRadioButton(TrTicket("Client"));
    FTable = new QRadioButton(TrTicket("Table"));
    auto *types = new QButtonGroup(this);
    for (QRadioButton *button : {FCash, FRoom, FClient, FTable})
        types->addButton(button);
    FClientEdit = new QLineEdit;
    // The name is display only. The client itself is the ID that SetClient stores in the ticket,
    // so typing a name here could not select anyone.
    FClientEdit->setReadOnly(true);
    FClientSeek = new QToolButton;
    FClientSeek->setText(QStringLiteral("..."));
    auto *clientRow = new QHBoxLayout;
    clientRow->addWidget(FClientEdit, 1);
    clientRow->addWidget(FClientSeek);
    FTableList = new QComboBox;
    FRoomList = new QComboBox;
    FTakeOut = new QCheckBox(TrTicket("Take out"));
    saleGrid->addWidget(FCash, 0, 0);
    saleGrid->addWidget(FTakeOut, 0, 1);
    saleGrid->addWidget(FClient, 1, 0);
    saleGrid->addLayout(clientRow, 1, 1);
    saleGrid->addWidget(FTable, 2, 0);
    saleGrid->addWidget(FTableList, 2, 1);
    saleGrid->addWidget(FRoom, 3, 0);
    saleGrid->addWidget(FRoomList, 3, 1);

    auto *productsBox = new QGroupBox(TrTicket("Products"));
    auto *productsLayout = new QVBoxLayout(productsBox);
    FProductGrid = new QTreeView;
    FProductGrid->setRootIsDecorated(false);
    FProductGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    FDetails = new QTreeWidget;
    FDetails->setHeaderLabels({TrTicket("PLU"), TrTicket("Description"), TrTicket("Qty")});
    FDetails->setMaximumHeight(140);
    productsLayout->addWidget(FProductGrid, 3);
    productsLayout->addWidget(FDetails, 1);

    auto *paymentsBox = new QGroupBox(TrTicket("Payments"));
    auto *paymentsLayout = new QVBoxLayout(paymentsBox);
    FPaymentGrid = new QTreeView;
    FPaymentGrid->setRootIsDecorated(false);
    FPaymentGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The delegate fetches the payments through a function at the time it needs them, and hands
    // the choice of a card back to ChooseCard.
    FPaymentGrid->setItemDelegate(new TPaymentsDelegate([this]() -> TPayments * { return &FTicket->Payments(); },
                                                        [this](const QModelIndex &index) { ChooseCard(index); }, FPaymentGrid));
    paymentsLayout->addWidget(FPaymentGrid);

    auto *top = new QHBoxLayout;
    top->addWidget(ticketBox);
    top->addWidget(saleBox, 1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addLayout(top);
    root->addWidget(productsBox, 3);
    root->addWidget(paymentsBox, 1);
    resize(900, 680);

    // The grids.
    TSaleDocSource *products = FTicket->DataSource();
    // The columns are set before the model is given to the grid. AddPaymentClick counts on the
    // order of the payment columns below: Payment is 0 and Amount is 1.
    products->SetColumns(SaleLines::GridColumns(SaleLines::PricedColumns()));
    products->SetEditable(true);
    FProductGrid->setModel(products);
    TqDataSource &payments = FTicket->Payments().DataSource();
    // The lookup captures this pointer, which belongs to the ticket's payments; the destructor
    // takes the model off the grid before the ticket goes.
    TPaymentList *methods = &FTicket->Payments().PaymentList();
    payments.SetColumns({
        {.Tag = tagPayment, .Caption = TrTicket("Payment"), .Kind = TqColumnKind::Lookup,
         .Lookup = [methods](const QVariant &id) {
             // The line stores the ID of the payment method and the column shows its name; an
             // unknown ID gives an empty cell.
             const TPaymentInfo *method = methods->SeekPayment(id.toInt());
             return method ? method->Name() : QString();
         }},
        {.Tag = tagAmount, .Caption = TrTicket("Amount"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = tagRate, .Caption = TrTicket("Rate"), .Kind = TqColumnKind::Money, .Decimals = 4},
        {.Tag = tagLocalAmount, .Caption = TrTicket("Local amount"), .Kind = TqColumnKind::Money, .Decimals = 2},
        {.Tag = tagProperties, .Caption = TrTicket("Properties")},
    });
    FPaymentGrid->setModel(&payments);

    // What the controls do.
    connect(FCreate, &QPushButton::clicked, this, [this] { CreateTicketClick(); });
    connect(FAddProduct, &QPushButton::clicked, this, [this] { AddProductClick(); });
    connect(FDeleteProduct, &QPushButton::clicked, this, [this] { DeleteProductClick(); });
    connect(FAddPayment, &QPushButton::clicked, this, [this] { AddPaymentClick(); });
    connect(FDeletePayment, &QPushButton::clicked, this, [this] { DeletePaymentClick(); });
    connect(FCheckPromo, &QPushButton::clicked, this, [this] { CheckPromo(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked signal comes from the user and not from setChecked, which is why FillLists calls
    // SaleTypeClicked itself.
    for (QRadioButton *button : {FCash, FRoom, FClient, FTable})
        connect(button, &QRadioButton::clicked, this, [this] { SaleTypeClicked(); });
    connect(FClientSeek, &QToolButton::clicked, this, [this] { SeekClient(); });
    connect(FPriceLevel, &QComboBox::currentIndexChanged, this, [this] {
        // Filling the box in FillLists changes its index too; that must not reprice the ticket.
        if (FUpdating)
            return;
        FTicket->SetPriceLevel(FPriceLevel->currentData().toInt());
        ProductsChanged();
    });
    connect(FDiscount, &QDoubleSpinBox::valueChanged, this, [this] {
        // Goes through text with two decimals, so that the ticket gets exactly the 12.35 shown and
        // not the nearest binary fraction of it.
        FTicket->SetDiscountPercent(Money::Parse(QString::number(FDiscount->value(), 'f', 2)));
        ProductsChanged();
    });
    // This is the way the client discount gets into the ticket: SetClient and SaleTypeClicked just
    // set the spin box and rely on this handler. Setting the value it already has sends no signal.
    connect(FClientDiscount, &QDoubleSpinBox::valueChanged, this, [this] {
        FTicket->SetClientDiscountPercent(Money::Parse(QString::number(FClientDiscount->value(), 'f', 2)));
        ProductsChanged();
    });
    connect(FTakeOut, &QCheckBox::toggled, this, [this](bool on) {
        FTicket->SetTakeOut(on);
        ProductsChanged();
    });
    for (QComboBox *box : {FPos, FUser, FTableList, FRoomList})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(FDateTime, &QDateTimeEdit::dateTimeChanged, this, [this] { UpdateControls(); });
    // The total and the paid amount decide whether the ticket can be created, so edits, added or
    // removed rows and resets of both grids lead to a new check. The casts give the two sources a
    // common type for the list.
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(products), static_cast<QAbstractItemModel *>(&payments)}) {
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { UpdateControls(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { UpdateControls(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateControls(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { UpdateControls(); });
    }
    connect(products, &QAbstractItemModel::dataChanged, this, [this] { RefreshDetails(); });
    connect(FProductGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateControls(); });
    connect(FPaymentGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { PaymentChanged(); });
    connect(&payments, &QAbstractItemModel::dataChanged, this, [this] { PaymentChanged(); });
    // A typed unit price goes to the trace log.
    connect(products, &QAbstractItemModel::dataChanged, this, [products](const QModelIndex &from, const QModelIndex &to) {
        for (int column = from.column(); column <= to.column(); ++column)
            if (products->GetItemHandle(column) == tagUnitPrice)
                Logger()->Log(QStringLiteral("New ticket: unit price %1").arg(products->index(from.row(), column).data().toString()),
                              ltTrace);
    });
}

void TNewTicketDlg::FillLists()
{
    // Adding items changes the current index and sends signals; while this is set, UpdateControls
    // and the price level handler return at once.
    FUpdating = true;
    QList<std::pair<int, QString>> tills;
    // Without station data the box stays empty, and CanCreateTicket then refuses because no till
    // is chosen.
    if (const TDravikData *data = DravikData(); data && data->PosStations())
        for (int i = 0; i < data->PosStations()->Count(); ++i)
            tills.append({data->PosStations()->Items(i)->ID, data->PosStations()->Items(i)->Name});
    FillByName(*FPos, tills);
    QList<std::pair<int, QString>> users;
    const TPevraneUserList userList;
    for (const TPevraneUser &user : userList.Items())
        if (!user.Deleted)
            users.append({user.ID, user.Name});
    FillByName(*FUser, users);
    for (int level = 1; level <= 8; ++level)
        FPriceLevel->addItem(PriceLevelName(level), level);
    FPriceLevel->setCurrentIndex(0);

    // Scale 10 keeps the sub-table in the whole number: 12.1 is stored as 121 and taken apart
    // again in CanCreateTicket.
    for (const auto &[value, text] : NumberList(QStringLiteral("TABLES.DBF"), 10))
        FTableList->addItem(text, value);
    FTable->setEnabled(FTableList->count() > 0);
    for (const auto &[value, text] : NumberList(QStringLiteral("ROOMS.DBF"), 1))
        FRoomList->addItem(text, value);
    const bool rooms = FRoomList->count() > 0;
    // Without rooms the choice disappears altogether, while a missing table list just disables its
    // radio button.
    FRoom->setEnabled(rooms);
    FRoom->setVisible(rooms);
    FRoomList->setVisible(rooms);
    // Has to be reset before SaleTypeClicked, whose call of UpdateControls would otherwise do
    // nothing.
    FUpdating = false;
    FCash->setChecked(true);
    SaleTypeClicked();
}

void TNewTicketDlg::RestoreLayout()
{
    TFormTallricDialog::RestoreLayout();
    KeepViewLayout(*FProductGrid, objectName());
    KeepViewLayout(*FPaymentGrid, objectName());
}

// Runs the dialog modally. The result is null when the user cancels; otherwise it is the context
// of a ticket already in the journal, and the caller becomes its owner.
std::unique_ptr<TCustomTicketContext> TNewTicketDlg::CreateTicket(const QDateTime &dateTime)
{
    Prepare(dateTime);
    if (exec() != QDialog::Accepted)
        return nullptr;
    return TakeContext();
}

void TNewTicketDlg::Prepare(const QDateTime &dateTime)
{
    if (const TDravikData *data = DravikData()) {
        // findData gives -1 for an unknown till or user, which empties the box, and the ticket
        // cannot be created until one is chosen.
        FPos->setCurrentIndex(FPos->findData(data->StationID));
        FUser->setCurrentIndex(FUser->findData(data->CurrentPosUserID));
    }
    const QDateTime now = QDateTime::currentDateTime();
    // A moment in an earlier shift is kept; one in the current shift or later is replaced by the
    // present time, as CanCreateTicket refuses a future moment.
    FDateTime->setDateTime(DayOfShift(dateTime) < DayOfShift(now) ? dateTime : now);
    UpdateControls();
}

// Starts the chosen sale type from scratch: client, table, room and client discount are cleared on
// each click, so nothing of the former type can remain on the ticket.
void TNewTicketDlg::SaleTypeClicked()
{
    const bool client = FClient->isChecked();
    const bool table = FTable->isChecked();
    const bool room = FRoom->isChecked();
    FClientEdit->clear();
    FClientEdit->setEnabled(client);
    FClientSeek->setEnabled(client);
    FTicket->SetClientID(0);
    FTicket->FSaleTypeNr = 0;
    // Through the signal of the spin box this also takes the discount of the former client off the
    // ticket's lines.
    FClientDiscount->setValue(0);
    FClientDiscount->setEnabled(client);
    FTicket->FSaleType = client ? stClient : table ? stTable : room ? stRoom : stCash;
    // With no entry selected the number counts as 0, so the user has to pick a table before the
    // ticket can be created.
    FTableList->setCurrentIndex(-1);
    FTableList->setEnabled(table);
    FRoomList->setCurrentIndex(-1);
    FRoomList->setEnabled(room);
    UpdateControls();
}

// For a client sale the client's ID is also the number of the sale type. The discount is put in
// the spin box, whose handler gives it to the ticket and refreshes the lines.
void TNewTicketDlg::SetClient(int clientID, const QString &name, Money discount)
{
    FTicket->SetClientID(clientID);
    FTicket->FSaleTypeNr = clientID;
    FClientEdit->setText(name);
    FClientDiscount->setValue(discount.ToDouble());
    UpdateControls();
}

void TNewTicketDlg::SeekClient()
{
    TClientSaleInfo client;
    // A cancelled search, or a client without a positive ID, leaves the client chosen earlier in
    // place.
    if (!SeekClientForSale(this, client) || client.ID <= 0)
        return;
    SetClient(client.ID, client.Name.isEmpty() ? QString::number(client.ID) : client.Name, client.Discount);
}

void TNewTicketDlg::AddProductClick()
{
    IProductSeek *seek = Services().ProductSeek.Get();
    // The product search is a service that may be absent; UpdateControls disables the button in
    // that case.
    if (!seek)
        return;
    QList<TProductInfo *> chosen;
    if (!seek->SelectProductList(chosen, true))
        return;
    AddProducts(chosen);
}

void TNewTicketDlg::AddProducts(const QList<TProductInfo *> &products)
{
    SaleLines::AddProducts(*FTicket, products, true);
    RefreshDetails();
    TSaleDocSource *source = FTicket->DataSource();
    if (FTicket->Count() > 0) {
        // The grid's rows need not be the records' positions, so the last line added is translated
        // to its row before it gets the focus.
        const int row = source->RowOfRecord(FTicket->Count() - 1);
        FProductGrid->setCurrentIndex(source->index(row, 0));
    }
    UpdateControls();
}

// Null when the grid has no current row; DeleteProductClick and UpdateControls rely on that to
// tell whether there is something to delete.
TSaleItem *TNewTicketDlg::FocusedLine() const
{
    const QModelIndex current = FProductGrid->currentIndex();
    if (!current.isValid())
        return nullptr;
    return SaleLines::LineOfRow(*FTicket, current.row());
}

void TNewTicketDlg::DeleteProductClick()
{
    if (TSaleItem *line = FocusedLine())
        FTicket->DeleteItem(line);
    RefreshDetails();
    UpdateControls();
}

void TNewTicketDlg::CheckPromo()
{
    // The promotions object belongs to the dialog and is passed by reference, so it can be used
    // again at the next check. The grid is refreshed only when the call returns true.
    if (SaleLines::CheckPromotions(*FTicket, Promotions))
        ProductsChanged();
}

// For changes made to the ticket itself and not through the grid: the data source has to be told,
// or the grid would go on showing the old amounts.
void TNewTicketDlg::ProductsChanged()
{
    FTicket->DataSource()->DataChanged();
    RefreshDetails();
    UpdateControls();
}

void TNewTicketDlg::RefreshDetails()
{
    SaleLines::FillSubLines(*FDetails, *FTicket);
}

void TNewTicketDlg::AddPaymentClick()
{
    // With a total of zero there is nothing to pay, and the button is disabled by the same
    // condition.
    if (FTicket->GetTotalNetto().IsZero())
        return;
    TPaymentItem *line = FTicket->AddPayment();
    TqDataSource &source = FTicket->Payments().DataSource();
    // The new line is found by its record and then its row; a negative row means the grid does not
    // show it, so the focus stays where it is.
    const int row = source.RowOfRecord(source.GetRecordIndex(line));
    if (row >= 0) {
        // Column 1 is the amount, so the user can correct the proposed open amount at once.
        FPaymentGrid->setCurrentIndex(source.index(row, 1));
        FPaymentGrid->setFocus();
    }
    UpdateControls();
}

TPaymentItem *TNewTicketDlg::FocusedPayment() const
{
    const QModelIndex current = FPaymentGrid->currentIndex();
    if (!current.isValid())
        return nullptr;
    TqDataSource &source = FTicket->Payments().DataSource();
    // The row is translated to a record first. The cast relies on this source holding nothing but
    // payment lines.
    return static_cast<TPaymentItem *>(source.GetItem(source.RecordOfRow(current.row())));
}

void TNewTicketDlg::DeletePaymentClick()
{
    if (TPaymentItem *line = FocusedPayment())
        FTicket->Payments().DeleteObject(line);
    UpdateControls();
}

void TNewTicketDlg::PaymentChanged()
{
    // "Properties" opens its editor only on a representation-card payment (the delegate asks
    // the line); the buttons follow the focused payment.
    UpdateControls();
}

void TNewTicketDlg::ChooseCard(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    TqDataSource &source = FTicket->Payments().DataSource();
    auto *line = static_cast<TPaymentItem *>(source.GetItem(source.RecordOfRow(index.row())));
    // The card belongs to representation-card payments; on another kind of payment the call does
    // nothing.
    if (!line || !line->IsRepCardPayment())
        return;
    TRepCardRecord card;
    if (SelectRepCard(card, QStringLiteral("DRAVIK"), this)) {
        line->RepCardRecord = card;
        // Tells the source that the line changed, which redraws it and runs the checks again.
        FTicket->Payments().DataChanged(line);
    }
}

// More than a test: it also copies the till, user, moment and sale type from the controls into the
// ticket. An early return leaves the later fields at their former values, so the ticket's header
// is complete only when the result is true.
bool TNewTicketDlg::CanCreateTicket()
{
    TSaleTicket &ticket = *FTicket;
    if (FPos->currentIndex() < 0 || FUser->currentIndex() < 0)
        return false;
    ticket.FPosID = FPos->currentData().toInt();
    ticket.FUserID = FUser->currentData().toInt();
    const QDateTime moment = FDateTime->dateTime();
    ticket.FDateTime = DateTimeToDayNumber(moment);
    const QDateTime now = QDateTime::currentDateTime();
    if (moment > now)
        return false;
    // In the current shift a ticket can be made for this station's own till alone; other tills can
    // be chosen for earlier shift days.
    if (DayOfShift(moment) == DayOfShift(now) && (!DravikData() || ticket.FPosID != DravikData()->StationID))
        return false;
    ticket.FSubtable = 0;
    if (FClient->isChecked()) {
        ticket.FSaleType = stClient;
        ticket.FSaleTypeNr = ticket.ClientID();
    } else if (FTable->isChecked()) {
        ticket.FSaleType = stTable;
        // Example: table 12.1 has the value 121, which gives table 12 and sub-table 1. No
        // selection gives 0 and is refused below.
        const int value = FTableList->currentIndex() >= 0 ? FTableList->currentData().toInt() : 0;
        ticket.FSaleTypeNr = value / 10;
        ticket.FSubtable = value % 10;
    } else if (FRoom->isChecked()) {
        ticket.FSaleType = stRoom;
        ticket.FSaleTypeNr = FRoomList->currentIndex() >= 0 ? FRoomList->currentData().toInt() : 0;
    } else {
        ticket.FSaleType = stCash;
        ticket.FSaleTypeNr = 0;
    }
    const Money total = ticket.GetTotalNetto();
    if (total.IsZero())
        return false;
    // Cash is the lowest sale type and needs no number; a client, table or room has to be chosen,
    // and number 0 counts as not chosen.
    if (ticket.FSaleType > stCash && ticket.FSaleTypeNr == 0)
        return false;
    const Money paid = RoundMoney(ticket.Payments().GetNettoAmount(), 0, SystemCurrencyDecimals());
    // The payments must cover the total in its own direction: 25.00 accepts 30.00 but not 20.00,
    // and a refund of -10.00 accepts -10.00 but not -5.00.
    return total > Money() ? total <= paid : total >= paid;
}

// Besides enabling the buttons this brings the ticket's header up to date, through
// CanCreateTicket, so it is called after changes of the controls as well as of the lines.
void TNewTicketDlg::UpdateControls()
{
    if (FUpdating)
        return;
    FCreate->setEnabled(CanCreateTicket());
    FDeleteProduct->setEnabled(FocusedLine() != nullptr);
    FCheckPromo->setEnabled(FTicket->Count() > 0);
    FAddPayment->setEnabled(!FTicket->GetTotalNetto().IsZero());
    FDeletePayment->setEnabled(FocusedPayment() != nullptr);
    FAddProduct->setEnabled(Services().ProductSeek.Get() != nullptr);
}

// The steps depend on each other: the check fills in the header that the context copies, and
// building the context collects the budget changes carried out after saving.
void TNewTicketDlg::CreateTicketClick()
{
    // Checked again on the click, because the result also depends on the clock: a new shift may
    // have begun since the button was enabled.
    if (!CanCreateTicket())
        return;
    std::unique_ptr<TCustomTicketContext> context = FTicket->CreateTicketContext();
    context->SetCorrection(true);
    // On failure the dialog stays open with lines and payments intact, so the user can change
    // something or try again.
    if (!SaveContext(*context)) {
        QApplication::beep();
        return;
    }
    // Only after the ticket is stored, so a failed save leaves the card budgets alone. A failure
    // here is reported but does not undo the ticket, and the dialog still closes as accepted.
    const QStringList failures = FTicket->UpdateBudget();
    if (!failures.isEmpty()) {
        Logger()->Log(failures.join(QLatin1Char('\n')), ltError);
        MessageBoxes::ShowError(failures.join(QLatin1Char('\n')), MessageBoxes::OkButton);
    }
    // Kept in the dialog until CreateTicket hands it to its caller through TakeContext.
    FContext = std::move(context);
    accept();
}

// Chooses the journal by the context's own moment and till, and reports the outcome. A missing
// journal is only logged as a warning, while the other failures are logged as errors and shown to
// the user.
bool TNewTicketDlg::SaveContext(TCustomTicketContext &context)
{
    const TAppendTicketResult result =
        AppendNewTicket(context, NewTicketTable(context.FDateTime, context.FPOS, QDateTime::currentDateTime()));
    switch (result.Kind) {
    case TAppendTicketResult::Written:
        return true;
    case TAppendTicketResult::NoTable:
        Logger()->Log(result.Error, ltWarning);
        return false;
    case TAppendTicketResult::NotOpened:
    case TAppendTicketResult::Failed:
        Logger()->Log(result.Error, ltError);
        MessageBoxes::ShowError(result.Error, MessageBoxes::OkButton);
        return false;
    }
    return false;
}
