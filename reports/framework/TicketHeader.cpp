/*
 * Turns ticket lines into sorted report rows. Each record is written as a fixed-width text of
 * moment, ticket number and PLU, so that comparing texts puts the rows in time order. KeyOfText
 * looks that text up in FIndexList and either returns the position of its row or makes the row
 * there, filled with the chosen labels. The position is the key, and GetValueIndexes turns it back
 * into a cell. An insert further up shifts the rows behind it, so a key holds only until then,
 * while a cell asked for its key gives the current one.
 */
#include "reports/framework/TicketHeader.h"

#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "products/ProductsList.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/ReportPeriod.h"
#include "tickets/JournalTicket.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace TicketHeaderDetail {

// The order is fixed: the cases in KeyOfText number these labels from 0, so moving "PLU" away from
// index 4 would put its values under another caption.
const std::array<TCellProperty, 8> &TicketProperties()
{
    static const std::array<TCellProperty, 8> properties{{
        {QStringLiteral("Ticket nr."), u'I', 50},
        {QStringLiteral("Date and time"), u'C', 110},
        {QStringLiteral("Product name"), u'C', 200},
        {QStringLiteral("Article number"), u'C', 35},
        {QStringLiteral("PLU"), u'I', 50},
        {QStringLiteral("POS name"), u'C', 35},
        {QStringLiteral("User name"), u'C', 50},
        {QStringLiteral("System name"), u'C', 100},
    }};
    return properties;
}

bool TextLess(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

QDateTime MomentOf(double moment)
{
    return IsReportDate(moment) ? DayNumberToDateTime(moment) : QDateTime();
}

// "Date and time" as the program shows a moment: its short date and long time.
QString MomentText(double moment)
{
    if (!IsReportDate(moment))
        return {};
    const TFormatSettings &formats = ProgramFormatSettings();
    return FormatDateTime(formats.ShortDateFormat + u' ' + formats.LongTimeFormat, DayNumberToDateTime(moment), formats);
}

} // namespace TicketHeaderDetail

using namespace TicketHeaderDetail;

// ---- the sorted texts ----

QVariant TTextPositionCell::GetKeyValue() const
{
    return FOwner.PositionOf(*this);
}

int TSortedTextCells::Find(const QString &text, bool &found) const
{
    // Records mostly come in the list's order: a text after the last one is appended at once.
    if (FEntries.empty() || TextLess(FEntries.back().Text, text)) {
        found = false;
        return int(FEntries.size());
    }
    // Bisection gives the first entry not less than the text, which is either the match or the
    // place to insert: among "a" and "c", a search for "b" gives position 1 and not found. It
    // needs the entries sorted by the same case-blind comparison.
    const auto at = std::lower_bound(FEntries.begin(), FEntries.end(), text,
                                     [](const TEntry &entry, const QString &value) { return TextLess(entry.Text, value); });
    found = at != FEntries.end() && QString::compare(at->Text, text, Qt::CaseInsensitive) == 0;
    return int(at - FEntries.begin());
}

void TSortedTextCells::Insert(int position, const QString &text, TTextPositionCell *cell)
{
    position = std::clamp(position, 0, Count());
    // Only an insert before other entries makes their stored numbers wrong. An append leaves them
    // right, so records that arrive in order never cause a renumbering.
    if (position < Count())
        FPositionsStale = true;
    cell->FPosition = position;
    FEntries.insert(FEntries.begin() + position, TEntry{text, cell});
}

TDimensionCell *TSortedTextCells::CellOfKey(const QVariant &key) const
{
    qint64 position = 0;
    if (key.isNull() || !DimensionWholeKey(key, position) || position < 0 || position >= Count())
        return nullptr;
    return FEntries[std::size_t(position)].Cell;
}

int TSortedTextCells::PositionOf(const TTextPositionCell &cell) const
{
    // Renumbered once after inserts rather than moved on every insert: a year of tickets makes
    // hundreds of thousands of rows.
    if (FPositionsStale) {
        for (std::size_t i = 0; i < FEntries.size(); ++i)
            FEntries[i].Cell->FPosition = int(i);
        FPositionsStale = false;
    }
    return cell.FPosition;
}

void TSortedTextCells::Clear()
{
    FEntries.clear();
    FPositionsStale = false;
}

// ---- the ticket lines ----

int TTicketHeader::GetViewLevels(int, TLabeledValues &strings)
{
    strings.clear();
    strings << TLabeledValue{Translate(QStringLiteral("Only items")), vlItems};
    return 0;
}

void TTicketHeader::GetValuesList(TLabeledValues &strings)
{
    CellPropertyLabels(TicketProperties(), strings);
}

const TCellProperty *TTicketHeader::GetValueProperty(int id)
{
    return CellPropertyOf(TicketProperties(), id);
}

const TDimensionClass &TTicketHeader::Class() const
{
    return DimensionClassOf<TTicketHeader>();
}

void TTicketHeader::Clear()
{
    // The list holds plain pointers to cells that the header owns, so it lets go of them before
    // the base class clears the cells.
    FIndexList.Clear();
    TDimensionHeader::Clear();
}

int TTicketHeader::GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray)
{
    return IndexChain(FIndexList.CellOfKey(keyValue), indexArray);
}

QString TTicketHeader::MomentAndTicketText(double moment, qint64 ticketNr)
{
    // A moment outside the report dates gives an invalid date, whose year prints as 0000, so such
    // rows sort ahead of the dated ones. Ticket 42 on 2 March 2024 at 09:05:07 gives "2024.03.02
    // 09:05:07 000042".
    const QDateTime at = MomentOf(moment);
    const QDate date = at.date();
    const QTime time = at.time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), time.hour(),
                  time.minute(), time.second());
    return QString::fromLatin1(text) + DigitsText(ticketNr, 6);
}

QString TTicketHeader::DigitsText(qint64 value, int digits)
{
    char text[32];
    // The zero padding makes text order agree with number order as long as the value fits the
    // width; a longer value is written in full, not cut.
    std::snprintf(text, sizeof text, " %.*lld", digits, static_cast<long long>(value));
    return QString::fromLatin1(text);
}

int TTicketHeader::KeyOfText(const QString &text, const TRowSource &source)
{
    bool found = false;
    const int position = FIndexList.Find(text, found);
    if (found)
        return position;
    TProductsList *products = FProducts ? FProducts : ProductsList();
    const TProductInfo *product = nullptr;
    // The PLU is checked against the int range before it is narrowed, so a value too large can not
    // turn into another product's number. Without a product the name and article labels stay
    // empty.
    if (products && source.PLU >= 0 && source.PLU <= std::numeric_limits<int>::max())
        product = products->SeekProduct(int(source.PLU));
    auto cell = std::make_unique<TTextPositionCell>(FIndexList);
    cell->GroupValue = 0;
    if (!SelectedValues || SelectedValues->isEmpty()) {
        cell->AddValue(MomentText(source.Moment));
    } else {
        // Values are added in the order of the selected labels, and an unknown label still adds an
        // empty text, so that each value stays under its own label.
        for (int label : *SelectedValues) {
            switch (label) {
            case 0: cell->AddValue(source.TicketNr); break;
            case 1: cell->AddValue(MomentText(source.Moment)); break;
            case 2: cell->AddValue(product ? product->LongName : QString()); break;
            case 3: cell->AddValue(product ? product->Article : QString()); break;
            case 4: cell->AddValue(source.PLU); break;
            case 5: cell->AddValue(QStringLiteral("POS%1").arg(source.Station)); break;
            case 6: cell->AddValue(source.Ticket ? source.Ticket->GetUsername() : QString()); break;
            case 7: cell->AddValue(source.Ticket ? source.Ticket->GetUserSysname() : QString()); break;
            default: cell->AddValue(QString()); break;
            }
        }
    }
    // The text and the cell go in at the same position, which keeps the list and the header's
    // members in step. The list takes the bare pointer first, since the move hands the cell over
    // to the header.
    FIndexList.Insert(position, text, cell.get());
    InsertMember(std::move(cell), position);
    return position;
}

QVariant TTicketHeader::GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int)
{
    const TJournalTicketHeader &header = ticket.TicketHeader;
    // The PLU is stored as a Money, so its raw value is divided by the scale to get the whole
    // number. Lines of one product on the same ticket and moment give the same text and share a
    // row.
    const qint64 plu = product.nPlu.Raw() / Money::Scale;
    const QString text = MomentAndTicketText(header.dDateTime, header.nTicket) + DigitsText(plu, 8);
    return KeyOfText(text, TRowSource{header.nTicket, header.dDateTime, plu, header.nPOS, &ticket});
}

QVariant TTicketHeader::GetCheckExKeyValue(const TCheckRecordEx &data, int)
{
    const qint64 plu = data.cValue.Raw() / Money::Scale;
    // Built in the same form as for a sale line, so equal moment, number and PLU lead to the same
    // row. There is no ticket to pass on, which leaves the user labels empty.
    const QString text = MomentAndTicketText(data.dtDateIn, data.nAccount) + DigitsText(plu, 8);
    return KeyOfText(text, TRowSource{data.nAccount, data.dtDateIn, plu, data.nPos, nullptr});
}
