#include "tickets/TicketModel.h"

#include <QDate>
#include <cmath>

namespace TicketTextImpl {

// A ticket is 40 columns: 38 of text and, on many lines, a two-character line-kind mark.
constexpr int TextColumns = 38;

// Texts of the tills' message table.
constexpr QStringView MsgCashSale = u"CONTANTE VERK.";
constexpr QStringView MsgTable = u"TAFEL :";
constexpr QStringView MsgRoom = u"ROOM :";
constexpr QStringView MsgTotalItems = u"TOTAL ITEMS";
constexpr QStringView MsgToDeposit = u"TO DEPOSIT";
constexpr QStringView MsgSold = u"SOLD";
constexpr QStringView MsgOrdered = u"BESTEL.";
constexpr QStringView MsgSettled = u"AFR.";
constexpr QStringView MsgStartMoney = u"START MONEY";
constexpr QStringView MsgEndMoney = u"END MONEY";
constexpr QStringView MsgLoan = u"LOAN";
constexpr QStringView MsgPickUp = u"PICK UP";
constexpr QStringView MsgSpecListPerUser = u"SPEC.LIST.PER USER";
constexpr QStringView MsgSpecialListing = u"SPECIAL LISTING";
constexpr QStringView MsgUsersTotal = u"USERS TOTAL";
constexpr QStringView MsgUserTotal = u"USER TOTAL";
constexpr QStringView MsgPaymentsPerUser = u"AP. BETAAL. PER USER";
constexpr QStringView MsgSeparatePayments = u"APARTE BETAALWIJZEN";
constexpr QStringView MsgGrandTotal = u"GRAND TOTAL";
constexpr QStringView MsgFFormPerPos = u"F-FORM PER POS";
constexpr QStringView MsgTicket = u"TICKET";
constexpr QStringView MsgOrder = u"ORDER";
constexpr QStringView MsgInvoice = u"INVOICE";
constexpr QStringView MsgToPay = u"TE BETALEN :";
constexpr QStringView MsgMoneyBack = u"HERAFR :";
constexpr QStringView MsgChange = u"TERUGGAVE :";
constexpr QStringView MsgPaymentOk = u"BETALING OK !";
constexpr QStringView MsgTakenBack = u"TERUGNAME :";
constexpr QStringView MsgCouverts = u"NR. OF COUVERTS :";
constexpr QStringView MsgOldCardAmount = u"OLD CARD AMOUNT :";
constexpr QStringView MsgNewCardAmount = u"NEW CARD AMOUNT :";
constexpr QStringView MsgBudgetRest = u"REST OF BUDGET:";
constexpr QStringView MsgPer = u"PER";
constexpr QStringView MsgBonusPoints = u"BONUS POINTS :";
constexpr QStringView MsgBonusAccount = u"BONUS ACCOUNT :";
constexpr QStringView MsgTotal = u"TOTAL :";

const QString SeparatorLine = u'+' + QString(TextColumns - 1, u'-') + QStringLiteral("16");
const QString LastLine = QString(TextColumns, u'=') + QStringLiteral("20");
const QString DashLine = QString(TextColumns, u'-');
const QString DoubleLine = QString(TextColumns, u'=');

void AppendBlanks(QString &out, qsizetype count)
{
    if (count > 0)
        out.resize(out.size() + count, u' ');
}

void AppendTwoDigits(QString &out, int value)
{
    out += QChar(u'0' + value / 10 % 10);
    out += QChar(u'0' + value % 10);
}

// "dd/mm/yy hh:mm" with the locale's separators. A value outside the years 100 to 9999 (or not a
// number) is shown as day 0, which every date form can write.
void AppendDateTime(QString &out, const TTicketLocale &locale, TDateTime value)
{
    if (!(value >= -657434.0 && value < 2958466.0))
        value = 0;
    // The day is the whole part; the time is the fraction, also before day 0.
    double days = std::trunc(value);
    std::int64_t ms = std::llround(std::fabs(value - days) * 86400000.0);
    if (ms >= 86400000) {
        days += 1;
        ms = 0;
    }
    const QDate date = QDate(1899, 12, 30).addDays(std::int64_t(days));
    const int minutes = int(ms / 60000);
    AppendTwoDigits(out, date.day());
    out += locale.DateSeparator;
    AppendTwoDigits(out, date.month());
    out += locale.DateSeparator;
    AppendTwoDigits(out, date.year() % 100);
    out += u' ';
    AppendTwoDigits(out, minutes / 60);
    out += locale.TimeSeparator;
    AppendTwoDigits(out, minutes % 60);
}

// Centred in 38 columns: 19 minus half the length (rounded down) blanks before, blanks after up
// to 38. A text of 38 characters or more is left as it is.
QString Centred(const QString &text)
{
    const qsizetype length = ColumnCount(text);
    if (length >= TextColumns)
        return text;
    QString out;
    out.reserve(TextColumns);
    AppendBlanks(out, TextColumns / 2 - length / 2);
    out += text;
    AppendBlanks(out, TextColumns - (TextColumns / 2 - length / 2) - length);
    return out;
}

} // namespace TicketTextImpl

using namespace TicketTextImpl;

const TTicketLocale &TCustomTicketItem::TextLocale() const
{
    return FContext ? FContext->TextLocale : TTicketLocale::System();
}

QString TCustomTicketItem::AsText() const
{
    if (GetOwnerDraw() && !IsProduct())
        return c_Text;
    const TTicketLocale &locale = TextLocale();
    const int dec = locale.CurrencyDecimals;
    const auto format = [&locale](QStringView text, std::initializer_list<TFormatArg> args) {
        return FormatTicketText(locale, text, args);
    };
    if (::IsProduct(n_DetailCode)) {
        if (n_DetailCode == N_CODE_MESSAGE && n_Price.IsZero())
            return n_Qty < 2 ? format(u"     %-33.33s", {c_Name}) : format(u"%4.0d %-20.20s", {n_Qty, c_Name});
        if (GetItemWithWeight())
            return format(u"     %-20.20s %12.*f", {c_Name, dec, n_TotalPrice});
        const Money amount = GetMenuItem() ? n_MenuPrice - n_Discount : n_TotalPrice;
        return format(u"%4.0d %-20.20s %12.*f", {n_Qty, c_Name, dec, amount});
    }
    switch (n_DetailCode) {
    case N_CODE_TEXT:
        // The quantity holds the alignment.
        switch (n_Qty) {
        case 0: return Centred(c_Name);
        case 1: return c_Name;
        case 2: return format(u"%38s", {c_Name});
        default: return {};
        }
    case N_CODE_SUBTOTAL:
        return SubtotalText(locale);
    case N_CODE_SEPARATOR:
        return SeparatorLine;
    case N_CODE_FIRSTLINE:
        return FirstLineText(locale);
    case N_CODE_SECONDLN:
        return format(u"%-17.17s%4d %-16.16s18", {GetPosName(), GetUserID(), GetUserName()});
    // Payment lines keep the decimals of their amount in the quantity.
    case N_CODE_PAYMENT:
        return format(u"%-18s%10.*f %-9s19", {MsgToPay, n_Qty, n_TotalPrice, c_Name});
    case N_CODE_LASTLINE:
        return LastLine;
    case N_CODE_MONEYBACK:
        return format(u"%-18s%10.*f %-9s23", {MsgMoneyBack, n_Qty, n_TotalPrice, c_Name});
    case N_CODE_CHANGE:
        return format(u"%-18.18s%10.*f %-9.9s22",
                      {n_TotalPrice.IsZero() ? MsgPaymentOk : MsgChange, n_Qty, n_TotalPrice, c_Name});
    case N_CODE_CHANGEBACK:
        return format(u"%-18.18s%10.*f %-9.9s24", {MsgTakenBack, n_Qty, n_TotalPrice, c_Name});
    case N_CODE_COUVERTS:
        return format(u"%-17.17s%4d", {MsgCouverts, n_Qty});
    case N_CODE_CLADDRESS:
        return c_Name;
    case N_CODE_CARDOLDAMN:
    case N_CODE_CARDNEWAMN:
        return format(u"%-18.18s%10m",
                      {n_DetailCode == N_CODE_CARDOLDAMN ? MsgOldCardAmount : MsgNewCardAmount, n_TotalPrice});
    case N_CODE_STAFFCARD:
        return format(u"%-35.35s", {c_Name});
    case N_CODE_REPCRDREST:
        return format(u"     %-22.22s %10.*f", {MsgBudgetRest, dec, n_TotalPrice});
    case N_CODE_WEIGHT:
        return n_ExtType != 0 ? format(u"     %-33.38s W", {c_Name}) : WeightText(locale);
    case N_CODE_CANCEL_TICKET:
    case N_CODE_2ADDITION:
        return Centred(c_Name);
    case N_CODE_BONUS:
    case N_CODE_BONUS_ACCOUNT:
        return format(u"%-18.18s%d", {n_DetailCode == N_CODE_BONUS ? MsgBonusPoints : MsgBonusAccount, n_Qty});
    case N_CODE_CHANGE_COURSE:
        return QStringLiteral("    ") + c_Name;
    case 101:
        return format(u"     %-20.20s %12.*f 1", {c_Name, dec, n_TotalPrice});
    case 102:
    case 103:
        return format(u"     %-22.22s %10.*f 2", {MsgTotal, dec, n_TotalPrice});
    case 105:
        return format(u"%4d %-23.23s%10.*f", {n_Qty, c_Name, dec, n_TotalPrice});
    case 119:
        return format(u"%-18s%10.*f", {c_Name, n_Qty, n_TotalPrice});
    // Money lines keep the decimals of their amounts in n_WhosPro.
    case N_CODE_MONEY_ITEM: {
        const QString inner = format(u"%-10.*f %-3.3s", {n_WhosPro, n_UnitPrice, c_Name});
        return format(u"%4.0d * %-18.18s %12.*f 1", {n_Qty, inner, n_WhosPro, n_Price});
    }
    case N_CODE_MONEY_SUBTITLE:
        return c_Name;
    case N_CODE_MONEY_SEPARATOR:
        return DashLine;
    case N_CODE_MONEY_SUBTOTAL:
        return format(u"%-18.18s%-8.8s%12.*f  ", {c_Group, c_Name, n_WhosPro, n_TotalPrice});
    case N_CODE_TABLES_GROUP:
        return DoubleLine;
    default:
        return c_Text;
    }
}

QString TCustomTicketItem::SubtotalText(const TTicketLocale &Locale) const
{
    const int dec = Locale.CurrencyDecimals;
    // Listing tickets print their own total instead.
    switch (n_SaleType) {
    case 8:
    case 10:
    case 11:
    case 12:
        return FormatTicketText(Locale, u"%4d %-22.22s %10.*f", {n_Qty, MsgTotalItems, dec, n_TotalPrice});
    case 13:
        return FormatTicketText(Locale, u"     %-22.22s %10.*f",
                                {n_Qty != 0 ? MsgToDeposit : MsgSold, dec, n_TotalPrice});
    default:
        break;
    }
    QString place;
    switch (n_SaleType) {
    case N_SALETYPE_CASH:
        place = MsgCashSale.toString();
        break;
    case N_SALETYPE_TABLE:
        if (FContext && !FContext->TableNick.isEmpty())
            place = FormatTicketText(Locale, u"%-8.8s %5s", {MsgTable, FContext->TableNick});
        else if (n_UnitPrice.IsZero())
            place = FormatTicketText(Locale, u"%-8.8s %5d", {MsgTable, n_TypeNr});
        else   // the unit price holds the sub-table
            place = FormatTicketText(Locale, u"%-8.8s %3d/%1.0f", {MsgTable, n_TypeNr, n_UnitPrice});
        break;
    case N_SALETYPE_CLIENT:
        place = GetClientName(n_TypeNr);
        break;
    case N_SALETYPE_ROOM:
        place = FormatTicketText(Locale, u"%-8.8s %5d", {MsgRoom, n_TypeNr});
        break;
    default:
        break;
    }
    return FormatTicketText(Locale, u"%4d %-7.7s %-14.14s %10.*f 2",
                            {n_Qty, n_Type == N_TYPE_ORDER ? MsgOrdered : MsgSettled, place, dec, n_TotalPrice});
}

QString TCustomTicketItem::FirstLineText(const TTicketLocale &Locale) const
{
    QString out;
    out.reserve(TextColumns + 2);
    const auto dateTime = [&](int blanks) {
        AppendDateTime(out, Locale, d_DateTime);
        AppendBlanks(out, blanks);
    };
    switch (n_SaleType) {
    case N_SALETYPE_MONEYACT: {
        QStringView action;
        switch (n_TypeNr) {
        case 3: action = MsgStartMoney; break;
        case 4: action = MsgEndMoney; break;
        case 10: action = MsgLoan; break;
        case 11: action = MsgPickUp; break;
        default: return {};
        }
        dateTime(6);
        AppendTicketText(out, Locale, u"%-12.12s        ", {action});
        return out;
    }
    case 8:
        dateTime(6);
        AppendTicketText(out, Locale, u"%-18.18s17", {n_TypeNr != 0 ? MsgSpecListPerUser : MsgSpecialListing});
        return out;
    case 9:
        dateTime(4);
        AppendTicketText(out, Locale, u"%-20.20s17", {n_TypeNr != 0 ? MsgPaymentsPerUser : MsgSeparatePayments});
        return out;
    case 10:
        dateTime(6);
        AppendTicketText(out, Locale, u"%-12.12s%6d", {MsgGrandTotal, n_Ticket});
        return out;
    case 11:
    case 12:
    case 13:
        dateTime(6);
        AppendTicketText(out, Locale, u"%-18.18s17",
                         {n_SaleType == 11 ? MsgUsersTotal : n_SaleType == 12 ? MsgUserTotal : MsgFFormPerPos});
        return out;
    default:
        break;
    }
    switch (n_Type) {
    case N_TYPE_TICKET:
    case N_TYPE_INVOICE:
        dateTime(6);
        AppendTicketText(out, Locale, u"%-12.12s%6d17", {n_Type == N_TYPE_TICKET ? MsgTicket : MsgInvoice, n_Ticket});
        return out;
    case N_TYPE_ORDER:
        dateTime(6);
        AppendTicketText(out, Locale, u"%-12.12s      17", {MsgOrder});
        return out;
    default:
        return {};
    }
}

QString TCustomTicketItem::WeightText(const TTicketLocale &Locale) const
{
    // The quantity is the unit divisor: the weight has as many decimals as it takes to write a
    // part of it. A divisor below 1 leaves the real quantity as it is.
    const std::int64_t divisor = n_Qty > 0 ? n_Qty : 1;
    int decimals = 0;
    std::int64_t unit = 1;
    while (unit < divisor) {
        unit *= 10;
        ++decimals;
    }
    const __int128 scaled = __int128(n_RealQty) * unit;
    __int128 weight = scaled / divisor;
    const __int128 rest = scaled % divisor;
    if (2 * (rest < 0 ? -rest : rest) >= divisor)
        weight += scaled < 0 ? -1 : 1;   // half away from zero
    const QString text = FormatTicketText(Locale, u"     %-.*f %-s %-s %-.*f",
                                          {decimals, TFormatArg::FixedPoint(std::int64_t(weight), decimals), c_Name,
                                           MsgPer, Locale.CurrencyDecimals, n_UnitPrice});
    return FormatTicketText(Locale, u"%-38.38s W", {text});
}
