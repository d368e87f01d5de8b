/*
 * Gathers money movements, clock times, drawer openings, deleted products and sales per user and
 * till over a range of days, and adds them up into one total. Execute stores the user and till
 * filter, then takes each day twice: ReadTableCheck for the rows of Check.dbf and ReadSales for
 * the journal's tickets. Both pass through Selected and collect into the entries that GetUser
 * finds or creates in FUserList, while negative ticket lines go to two lists shared by all users.
 * GetTotalUser runs last, since it only sums what the days left behind. Days that cannot be read
 * completely leave a text in FReadErrors and do not stop the run.
 */
#include "reports/catalogue/CashRegisterData.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/ProductsList.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/TillDayTables.h"
#include "tickets/JournalColumns.h"
#include "tickets/JournalModule.h"
#include "tickets/TicketConsts.h"
#include "till-config/MoneyActions.h"
#include "till-config/PaymentList.h"
#include "till-config/UserInfo.h"

#include <QMessageBox>

namespace CashRegisterDataDetail {

// Row codes of Check.dbf.
enum : int {
    // A code added here must also go into UsedCode and the switch of ApplyCheckRow: without the
    // first its rows are skipped while reading, without the second they are read and then dropped.
    CodeClockOut = 0,
    CodeClockIn = 1,
    CodeStartMoney = 3,
    CodeEndMoney = 4,
    CodeBusinessUnit = 9,
    CodeMoneyIn = 10,
    CodeMoneyOut = 11,
    CodeDrawerOpened = 13,
    CodeProductDeleted = 14,
    CodeProductErased = 15,
};

// ReadTableCheck asks this before it reads the other columns of a row, so rows with other codes
// cost one field read and create no user entry.
bool UsedCode(int code)
{
    switch (code) {
    case CodeClockOut: case CodeClockIn: case CodeStartMoney: case CodeEndMoney: case CodeBusinessUnit:
    case CodeMoneyIn: case CodeMoneyOut: case CodeDrawerOpened: case CodeProductDeleted: case CodeProductErased:
        return true;
    default:
        return false;
    }
}

// A stored number read as a whole number, halves to even.
int WholeOf(qint64 raw)
{
    // The raw number carries four decimals, so 2.5 arrives as 25000 and gives 2, while 3.5 gives
    // 4. After rounding to no decimals the division is exact and cuts nothing off.
    return int(Money::FromRaw(raw).Round(0, Money::Rounding::HalfEven).Raw() / Money::Scale);
}

// a × b × c of three money values, rounded once to four decimals, halves to even. Products too
// large for that are rounded after each multiplication.
Money Product(Money a, Money b, Money c)
{
    // Each raw value carries the factor Scale once, so the product carries it three times and
    // dividing by Scale twice leaves a normal raw value. For 2 × 0.05 × 1.5 that is 20000 × 500 ×
    // 15000 = 150000000000, divided by 100000000 gives 1500, or 0.15. Rounding only once keeps
    // small parts that an intermediate rounding would lose.
    __int128 abc = 0;
    if (!__builtin_mul_overflow(__int128(a.Raw()) * b.Raw(), __int128(c.Raw()), &abc))
        return Money::FromRaw(DivideRounded(abc, __int128(Money::Scale) * Money::Scale, Money::Rounding::HalfEven));
    return a.Mul(b).Mul(c);
}

// The exchange rate of a payment method: its buy value, 1 when that is 0.
Money RateOf(const TPaymentInfo *method)
{
    // A null method takes the same way as a zero buy value and ends at rate 1, so an amount
    // multiplied by the result is never wiped out by an unset rate.
    const Money rate = method ? method->BayValue() : Money();
    return rate.IsZero() ? Money::FromInt(1) : rate;
}

// Appends a copy of every entry of `source` to `target`.
template <typename T>
void AppendCopies(TReporterUser::TOwnedList<T> &target, const TReporterUser::TOwnedList<T> &source)
{
    // Each entry becomes a new object owned by the target, so the total stays usable after
    // EmptyLists has freed the users' own entries.
    for (const auto &entry : source) {
        target.push_back(std::make_unique<T>());
        target.back()->Copy(entry.get());
    }
}

} // namespace CashRegisterDataDetail

using namespace CashRegisterDataDetail;

// The values of one check row that the report uses, read before any of the day's rows is applied.
struct TData::TCheckRowValues {
    int User = 0;
    int Pos = 0;
    // Decides how the other values are read: in a business unit row Payment holds the unit, and in
    // a deleted or erased product row Value holds the PLU instead of money.
    int Code = 0;
    int Payment = 0;        // N_VAL_NR
    Money Pieces;           // N_NR
    Money Value;            // N_VALUE
    Money TotalPrice;       // N_TOTAL_PR
    Money Rate;             // N_RATE; 0 when empty or missing
    QString Description;    // DESCRIPT
    int TypeID = 0;
    double Moment = 0;
};

// An empty path means the configured data folder. The users and the names of the money actions are
// read once here and serve every later Execute.
TData::TData(const QString &dataPath) : FDataPath(dataPath.isEmpty() ? DravikSettings().DataPath : dataPath)
{
    UsersInfo = CreateUsersList(FDataPath);
    // The product list is asked at the moment a name is needed, not now. An absent list or an
    // unknown PLU gives an empty name.
    ProductName = [](int plu) {
        TProductsList *products = ProductsList();
        const TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
        return product ? product->Name() : QString();
    };
    TMoneyActionList actions(FDataPath);
    if (!actions.Load()) {
        // Construction still succeeds after this failure: the name map stays empty, and
        // AddMoneyHandling then falls back to its general texts.
        FMoneyActionsError = actions.OpenError();
        MessageBoxes::ShowError(FMoneyActionsError, QMessageBox::Ok);
        return;
    }
    for (int i = 0; i < actions.Count(); ++i) {
        const auto *action = static_cast<const TMoneyAction *>(actions.Items(i));
        // With duplicate IDs the first action in the list keeps its name.
        if (!FMoneyActionNames.contains(action->ID()))
            FMoneyActionNames.insert(action->ID(), action->Name());
    }
}

TData::~TData()
{
    EmptyLists();
    DestroyUsersList();
}

void TData::EmptyLists()
{
    FUserList.clear();
    FRetourList.clear();
    FAnnulationList.clear();
}

// Both end days are included; an invalid or reversed range reads nothing and gives an empty total.
// The two money results are always set, but startDate and stopDate are written only when start or
// stop money was found, so the caller must give them a value beforehand.
std::unique_ptr<TReporterUser> TData::Execute(int posID, int userID, const QDate &dateFrom, const QDate &dateTo, Money &startMoney,
                                              Money &stopMoney, double &startDate, double &stopDate, bool detailed)
{
    // Results of an earlier run must go first, because GetUser would otherwise find the old
    // entries and add to them. The filter fields below must be set before the first day is read,
    // as Selected depends on them.
    EmptyLists();
    FReadErrors.clear();
    FDetailedMoneyActions = detailed;
    UserID = userID;
    PosID = posID;
    if (dateFrom.isValid() && dateTo.isValid() && dateFrom <= dateTo) {
        // One reader for all the days: it reads the users and payment methods once.
        std::unique_ptr<TJournalModule> journal;
        try {
            journal = std::make_unique<TJournalModule>(FDataPath);
            journal->Clock = [] { return ReportNow(); };
        } catch (const Exception &error) {
            // Without a journal reader the loop still reads the check rows of each day, so only
            // the ticket figures are absent from the result.
            FReadErrors.append(CanNotText(QStringLiteral("read the journal"), error.Message()));
        }
        for (QDate day = dateFrom; day <= dateTo; day = day.addDays(1)) {
            ReadTableCheck(day);
            if (journal)
                ReadSales(*journal, day);
        }
    }
    return GetTotalUser(startMoney, stopMoney, startDate, stopDate);
}

// A negative UserID and a PosID of 0 each switch off their half of the test; when both are set, a
// row must match both. User 0 can thus be selected, but till 0 cannot be asked for on its own.
bool TData::Selected(int user, int pos) const
{
    // A user report takes that user's rows on every till, a till report that till's rows of
    // every user.
    return (UserID < 0 || user == UserID) && (PosID == 0 || pos == PosID);
}

// The key is the pair of user and till, so user 5 working on tills 1 and 2 gets two entries. The
// reference points to an object held by pointer and stays valid while the list grows, until
// EmptyLists.
TReporterUser &TData::GetUser(int user, int pos)
{
    for (const auto &entry : FUserList)
        if (entry->FUserID == user && entry->FPosID == pos)
            return *entry;
    auto entry = std::make_unique<TReporterUser>();
    entry->FUserID = user;
    entry->FPosID = pos;
    entry->FUserName = UsersInfo ? UsersInfo->UserName(user) : QString();
    FUserList.push_back(std::move(entry));
    return *FUserList.back();
}

void TData::ReadTableCheck(const QDate &day)
{
    const double dayNumber = double(DateToDayNumber(day));
    TTable table;
    QString reason;
    const TillDayTables::TOpenResult opened = TillDayTables::OpenDayTable(
        table, TillDayTables::DayFolder(dayNumber, FDataPath), QStringLiteral("Check.dbf"), reason);
    // A day without the table is normal and passes silently, whereas a table that exists but does
    // not open is reported as an incomplete day.
    if (opened == TillDayTables::TOpenResult::Missing)
        return;
    if (opened == TillDayTables::TOpenResult::Failed) {
        FReadErrors.append(TillDayTables::IncompleteDayText(dayNumber, reason));
        return;
    }
    // The whole day is read before any row counts, so a table that fails half-way adds nothing.
    std::vector<TCheckRowValues> rows;
    try {
        using TillDayTables::OptionalField;
        // The column lookups stand inside the try so that an exception from them is reported for
        // this day and the next days are still read. The columns fetched through OptionalField may
        // be null and are tested before each use.
        TField &user = table.FieldByName(QStringLiteral("N_USER"));
        TField &code = table.FieldByName(QStringLiteral("N_CODE"));
        TField &payment = table.FieldByName(QStringLiteral("N_VAL_NR"));
        TField &pieces = table.FieldByName(QStringLiteral("N_NR"));
        TField &value = table.FieldByName(QStringLiteral("N_VALUE"));
        TField &date = table.FieldByName(QStringLiteral("D_DATE_IN"));
        TField *time = OptionalField(table, "C_TIME_IN");
        TField *pos = OptionalField(table, "N_POS");
        TField *totalPrice = OptionalField(table, "N_TOTAL_PR");
        TField *rate = OptionalField(table, "N_RATE");
        TField *description = OptionalField(table, "DESCRIPT");
        TField *typeID = OptionalField(table, "TYPEID");
        for (table.First(); !table.Eof(); table.Next()) {
            TCheckRowValues row;
            row.Code = code.AsInteger();
            if (!UsedCode(row.Code))
                continue;
            row.User = user.AsInteger();
            // Without an N_POS column all rows count as till 0, so they appear in a report over
            // all tills but not in one for a particular till.
            row.Pos = pos ? pos->AsInteger() : 0;
            if (!Selected(row.User, row.Pos))
                continue;
            row.Payment = payment.AsInteger();
            row.Pieces = Money::FromRaw(pieces.AsCurrencyRaw());
            row.Value = Money::FromRaw(value.AsCurrencyRaw());
            if (totalPrice)
                row.TotalPrice = Money::FromRaw(totalPrice->AsCurrencyRaw());
            // A rate left at 0 tells the money methods to take the rate of the payment method
            // instead.
            if (rate)
                row.Rate = Money::FromRaw(rate->AsCurrencyRaw());
            if (description)
                row.Description = description->AsString().trimmed();
            if (typeID)
                row.TypeID = typeID->AsInteger();
            row.Moment = TillDayTables::MomentOf(date, time);
            rows.push_back(std::move(row));
        }
    } catch (const Exception &error) {
        FReadErrors.append(TillDayTables::IncompleteDayText(
            dayNumber, TillDayTables::ReadFailureText(table, QStringLiteral("Check.dbf"), error.Message())));
        return;
    }
    // The rows hold their own copies of the values, so the table is no longer needed while they
    // are applied.
    table.Close();
    for (const TCheckRowValues &row : rows)
        ApplyCheckRow(row);
}

// Rows arrive in table order and are appended in that order; GetTotalUser relies on it when it
// takes the first start or stop entry of a user for the date.
void TData::ApplyCheckRow(const TCheckRowValues &row)
{
    TReporterUser &user = GetUser(row.User, row.Pos);
    switch (row.Code) {
    case CodeClockOut:
        user.FCheckOut.push_back(std::make_unique<TDateListItem>(TDateListItem{row.Moment}));
        break;
    case CodeClockIn:
        user.FCheckIn.push_back(std::make_unique<TDateListItem>(TDateListItem{row.Moment}));
        break;
    case CodeStartMoney:
        AddStartStopMoney(user, row, true);
        break;
    case CodeEndMoney:
        AddStartStopMoney(user, row, false);
        break;
    case CodeBusinessUnit:
        // A later row replaces the value of an earlier one, so the last unit read for this user
        // and till counts.
        user.FBussinessUnit = row.Payment;
        break;
    case CodeMoneyIn:
        AddMoneyHandling(user, row, user.FMoneyIn);
        break;
    case CodeMoneyOut:
        AddMoneyHandling(user, row, user.FMoneyOut);
        break;
    case CodeDrawerOpened: {
        auto item = std::make_unique<TOpenDrawerListItem>();
        item->FDate = row.Moment;
        item->FUserID = row.User;
        item->FUsername = UsersInfo ? UsersInfo->UserName(row.User) : QString();
        user.FopenDrawerList.push_back(std::move(item));
        break;
    }
    case CodeProductDeleted:
    case CodeProductErased: {
        auto product = std::make_unique<TDeletedProduct>();
        // The PLU is stored as a money value: raw 1230000 divided by 10000 gives PLU 123, and
        // decimals are cut off.
        product->FPLU = int(row.Value.Raw() / Money::Scale);
        product->FProductName = GetProductName(product->FPLU);
        product->FProductQTY = WholeOf(row.Pieces.Raw());
        product->FProductPrice = row.TotalPrice;
        product->FDeletionTimeDate = row.Moment;
        // Both codes fill the same list, and this flag is all that tells them apart afterwards.
        product->FCompleteErase = row.Code == CodeProductErased;
        user.FDeletedProductList.push_back(std::move(product));
        break;
    }
    default:
        break;
    }
}

// Rows with an unknown payment method add nothing. The amount is pieces × value × rate, so 3
// pieces of 20 at rate 1.5 give 90.
void TData::AddStartStopMoney(TReporterUser &user, const TCheckRowValues &row, bool start)
{
    const TPaymentInfo *method = Payments().SeekPayment(row.Payment);
    if (!method)
        return;
    const Money rate = row.Rate.IsZero() ? RateOf(method) : row.Rate;
    auto entry = std::make_unique<TMoneyHandles>();
    entry->FPaymentID = row.Payment;
    entry->FPaymentName = method->Name();
    entry->FisCash = method->Cash();
    entry->FExchangeRate = rate;
    // Pieces are rounded to a whole number before multiplying, so 2.5 counts as 2;
    // AddMoneyHandling keeps the fraction.
    entry->FAmount = Product(Money::FromInt(WholeOf(row.Pieces.Raw())), row.Value, rate);
    entry->FDateHandling = row.Moment;
    (start ? user.FStartMoney : user.FStopMoney).push_back(std::move(entry));
}

// Comparing the moments exactly works because both come from the same calculation on stored date
// and time fields, so equal fields give equal numbers. The returned pointer still belongs to the
// list; null means that no entry matches.
TMoneyHandles *TData::FindMoneyHandling(int typeID, TReporterUser::TOwnedList<TMoneyHandles> &list, double moment)
{
    // Rows of one action come together: look from the newest entry back.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->FMoneyActionID == typeID && (*it)->FDateHandling == moment)
            return it->get();
    return nullptr;
}

void TData::AddMoneyHandling(TReporterUser &user, const TCheckRowValues &row, TReporterUser::TOwnedList<TMoneyHandles> &list)
{
    const TPaymentInfo *method = Payments().SeekPayment(row.Payment);
    if (!method)
        return;
    const Money rate = row.Rate.IsZero() ? RateOf(method) : row.Rate;
    const Money amount = Product(row.Pieces, row.Value, rate);
    // In the short form, rows of one action at one moment become a single entry: 50 at rate 1 and
    // 20 at rate 1.1 give 72. Adding across payment methods is possible because each amount
    // already includes its rate. The entry keeps the payment, rate and description of its first
    // row.
    if (!FDetailedMoneyActions)
        if (TMoneyHandles *found = FindMoneyHandling(row.TypeID, list, row.Moment)) {
            found->FAmount += amount;
            return;
        }
    auto entry = std::make_unique<TMoneyHandles>();
    entry->FPaymentID = row.Payment;
    entry->FExchangeRate = rate;
    entry->FPaymentName = method->Name();
    entry->FisCash = method->Cash();
    entry->FAmount = amount;
    entry->FMoneyActionCheckDescription = row.Description;
    entry->FDateHandling = row.Moment;
    entry->FMoneyActionID = row.TypeID;
    entry->FMoneyActionDescript = GetMoneyActionsDescription(row.TypeID);
    // Reached for a type that has no name in the loaded actions, including type 0 from a table
    // without a TYPEID column.
    if (entry->FMoneyActionDescript.isEmpty())
        entry->FMoneyActionDescript = Translate(row.Code == CodeMoneyIn ? QStringLiteral("PUT MONEY") : QStringLiteral("GET MONEY"));
    list.push_back(std::move(entry));
}

QString TData::GetMoneyActionsDescription(int typeID) const
{
    return FMoneyActionNames.value(typeID);
}

QString TData::GetProductName(int plu) const
{
    return ProductName ? ProductName(plu) : QString();
}

// Tickets count as soon as they are read, unlike check rows: when the journal fails half-way, the
// tickets before the failure stay in the figures and the error text marks the day as incomplete.
void TData::ReadSales(TJournalModule &journal, const QDate &day)
{
    // One ticket object is filled again for each ticket, so HandleTicket must copy whatever it
    // wants to keep.
    auto ticket = journal.CreateTicket();
    if (journal.OpenArchiveDay(false, double(DateToDayNumber(day))))
        while (journal.GetNextTicket(*ticket))
            HandleTicket(*ticket);
    for (const QString &error : journal.ReadErrors())
        FReadErrors.append(TillDayTables::IncompleteDayText(double(DateToDayNumber(day)), error));
    journal.CloseDay();
}

bool TData::TicketHasMarker(const TTicket &ticket) const
{
    // Only a ticket read from a journal table has its rows. The table stands past the ticket's
    // end line (on it when the table ended there): its rows are looked at from the end line back
    // to the header line, and the table is put back where it stood.
    if (!ticket.FOwner || ticket.FOwner->BinarySource() || !ticket.FDataSet || !ticket.FDataSet->Active())
        return false;
    TTable &table = *ticket.FDataSet;
    // The check on the number of columns must come before the fields are fetched by position
    // below.
    if (table.IsEmpty() || table.FieldCount() <= JournalColumn::N_NR)
        return false;
    TField &code = table.Fields(JournalColumn::N_CODE);
    TField &quantity = table.Fields(JournalColumn::N_NR);
    const bool atEnd = table.Eof();
    int back = 0;
    bool marked = false;
    try {
        // Steps from the row after the ticket onto its end line. At the end of the table the
        // cursor is already on that line, and a step here would skip it. MoveBy returns the signed
        // number of rows moved, so back becomes 1.
        if (!atEnd)
            back -= table.MoveBy(-1);
        for (;;) {
            const int rowCode = code.AsInteger();
            if (rowCode == N_CODE_STARTWAIT || (rowCode == N_CODE_TEXT && quantity.AsInteger() == 5)) {
                marked = true;
                break;
            }
            // Stopping at the header line keeps the markers of the previous ticket out; a move of
            // 0 rows means the table begins here.
            if (rowCode == N_CODE_FIRSTLINE || table.MoveBy(-1) == 0)
                break;
            ++back;
        }
    } catch (const Exception &) {
        marked = false;
    }
    // Returns exactly the rows walked: for a ticket of four rows, one step onto the end line and
    // three to the header make 4. Reading on from another position would repeat or skip rows.
    table.MoveBy(back);
    // Moving back lands on the last row, so one more step is needed to restore the end-of-table
    // state.
    if (atEnd)
        table.Next();
    return marked;
}

// Tickets add to the sales amount, while orders (type 1) add only to their count and quantity.
// Payments and negative lines are handled for every type.
void TData::HandleTicket(const TTicket &ticket)
{
    const TJournalTicketHeader &header = ticket.TicketHeader;
    if (!Selected(header.nUser, header.nPOS))
        return;
    TReporterUser &user = GetUser(header.nUser, header.nPOS);
    const bool marked = TicketHasMarker(ticket);
    if (header.nType == N_TYPE_TICKET) {
        user.FTotalTickets += 1;
        user.FTotalSales += ticket.GetSubtotal();
        user.FTotalQTYTickets += ticket.GetQty();
    } else if (header.nType == 1) {
        user.FTotalOrders += 1;
        user.FTotalQTYOrders += ticket.GetQty();
    }
    for (const auto &payment : ticket.Payments())
        HandlePayment(*payment, user);
    for (const auto &product : ticket.Products()) {
        // Only lines with a negative quantity are listed: those of orders in FRetourList, those of
        // all other types in FAnnulationList.
        if (product->nNr >= 0)
            continue;
        auto line = std::make_unique<TRetour>();
        // A marked ticket is listed with -1 in place of its number.
        line->FTicketID = marked ? -1 : header.nTicket;
        line->FTime = header.dDateTime;
        line->FPLU = int(product->nPlu.Raw() / Money::Scale);
        line->FName = GetProductName(line->FPLU);
        line->FQty = product->nNr;
        line->FPrice = product->nTotalPr;
        (header.nType == 1 ? FRetourList : FAnnulationList).push_back(std::move(line));
    }
}

void TData::HandlePayment(const TPayment &payment, TReporterUser &user)
{
    // Entries are created only for cash methods, so a match here needs no further check, and
    // payments by other methods never enter the list. The rate stored is that of the first
    // payment; later ones add only their amount.
    for (const auto &entry : user.FSales)
        if (entry->FPaymentID == payment.nTypeNr) {
            entry->FAmount += payment.nAmount;
            return;
        }
    const TPaymentInfo *method = Payments().SeekPayment(payment.nTypeNr);
    if (!method || !method->Cash())
        return;
    auto entry = std::make_unique<TMoneyHandles>();
    entry->FPaymentID = payment.nTypeNr;
    entry->FPaymentName = method->Name();
    entry->FAmount = payment.nAmount;
    entry->FisCash = true;
    entry->FExchangeRate = payment.nRate.IsZero() ? RateOf(method) : payment.nRate;
    user.FSales.push_back(std::move(entry));
}

// Start and stop money leave through the parameters, not through the returned user. Clock times
// and the business unit are not carried over and remain in the entries per user and till.
std::unique_ptr<TReporterUser> TData::GetTotalUser(Money &startMoney, Money &stopMoney, double &startDate, double &stopDate)
{
    startMoney = Money();
    stopMoney = Money();
    auto total = std::make_unique<TReporterUser>();
    for (const auto &user : FUserList) {
        for (const auto &entry : user->FStartMoney)
            startMoney += entry->FAmount;
        for (const auto &entry : user->FStopMoney)
            stopMoney += entry->FAmount;
        total->FTotalSales += user->FTotalSales;
        total->FTotalOrders += user->FTotalOrders;
        total->FTotalTickets += user->FTotalTickets;
        total->FTotalQTYOrders += user->FTotalQTYOrders;
        total->FTotalQTYTickets += user->FTotalQTYTickets;
        if (!user->FStartMoney.empty())
            startDate = user->FStartMoney.front()->FDateHandling;
        if (!user->FStopMoney.empty())
            stopDate = user->FStopMoney.front()->FDateHandling;
        for (const auto &entry : user->FSales) {
            // Sales are merged by payment method, so 100 on one till and 40 on another under the
            // same method become one entry of 140. The other lists are simply joined in the order
            // of the users.
            const auto same = std::find_if(total->FSales.begin(), total->FSales.end(),
                                           [&](const auto &mine) { return mine->FPaymentID == entry->FPaymentID; });
            if (same != total->FSales.end()) {
                (*same)->FAmount += entry->FAmount;
            } else {
                total->FSales.push_back(std::make_unique<TMoneyHandles>());
                // The first entry of a method is copied, so adding later amounts to the total
                // leaves the user's own figure unchanged.
                total->FSales.back()->Copy(entry.get());
            }
        }
        AppendCopies(total->FMoneyIn, user->FMoneyIn);
        AppendCopies(total->FMoneyOut, user->FMoneyOut);
        AppendCopies(total->FopenDrawerList, user->FopenDrawerList);
        for (const auto &entry : user->FDeletedProductList) {
            total->FDeletedProductList.push_back(std::make_unique<TDeletedProduct>());
            total->FDeletedProductList.back()->Copy(entry.get(), false);
        }
    }
    return total;
}
