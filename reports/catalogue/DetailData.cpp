/*
 * Gathers the tickets of a period into a list, shows them as grid rows and lets the user delete,
 * correct, add or mark them for invoice. The reading hands tickets to DoProcessData; the list
 * first takes the column values that need the ticket's lines, then packs those lines into bytes,
 * and methods that need them again unpack the ticket. The rows hold list indexes, so a gathering
 * runs between BeginFullUpdate and EndFullUpdate, and a single new ticket is announced with
 * TicketAdded. The name of a ticket's first line carries its journal folder, which the changing
 * methods use to find the day table; an empty folder bars the change.
 */
#include "reports/catalogue/DetailData.h"

#include "clients/Correction.h"
#include "clients/NewTicket.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/Masks.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/report/ReportGridView.h"
#include "reports/catalogue/DetailUI.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ReportDataModule.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "tickets/ClientTables.h"
#include "tickets/JournalModule.h"
#include "tickets/JournalTicket.h"
#include "tickets/OrderNumberCounters.h"
#include "till-config/UserGroupPermissions.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace DetailDataDetail {

// Moments are numbers of days, so a second is this fraction of one; DeleteTicket stamps the
// annulled copy that much after its original.
constexpr double OneSecond = 1.0 / 86400.0;
const QString JournalTableName = QStringLiteral("SALEDATA.DBF");
const QString Unknown = QStringLiteral("UNKNOWN");

// The hourglass while the journal is searched or the list is built and painted.
struct TDetailWaitCursor {
    // Qt stacks override cursors, so one restore must answer each set. The destructor does that on
    // early returns and exceptions too; a copy would restore twice, hence the deleted copying.
    TDetailWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TDetailWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TDetailWaitCursor(const TDetailWaitCursor &) = delete;
    TDetailWaitCursor &operator=(const TDetailWaitCursor &) = delete;
};

QString DetailTr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// Tests the line itself before its sub-lines, depth first. A line that is no product is not
// tested, but its sub-lines are still searched. The result points into the ticket and is gone once
// the ticket is packed.
const TCustomTicketItem *FindLine(const TCustomTicketItem &line, const std::function<bool(const TCustomTicketItem &)> &match)
{
    if (line.IsProduct() && match(line))
        return &line;
    for (int i = 0; i < line.GetCount(); ++i)
        if (const TCustomTicketItem *found = FindLine(*line.GetItems(i), match))
            return found;
    return nullptr;
}

const TCustomTicketItem *FindProductLine(const TCustomTicketContext &ticket, const std::function<bool(const TCustomTicketItem &)> &match)
{
    for (int i = 0; i < ticket.GetCount(); ++i)
        if (const TCustomTicketItem *found = FindLine(*ticket.GetItems(i), match))
            return found;
    return nullptr;
}

// Whether the table, limited to one ticket number, holds an annulled ticket of the till.
bool HoldsAnnulledCopy(TTable &table, int pos)
{
    // The loop has no Next: it relies on Load moving the table past the records of the ticket it
    // reads.
    for (table.First(); !table.Eof();) {
        TCustomTicketContext ticket;
        ticket.Load(table);
        // The range limits the ticket number alone, so a ticket of another till with the same
        // number can be in it; the till is compared here.
        if (ticket.FPOS == pos) {
            for (int i = 0; i < ticket.GetCount(); ++i)
                if (ticket.GetItems(i)->n_Code == N_CODE_ANNULATION)
                    return true;
        }
    }
    return false;
}

// Opens the day table of the ticket on its ticket-number index, limited to the ticket's number.
void OpenTicketRange(TTable &table, int ticket)
{
    // The range works on the current index, so the index on N_TICKET must be in place before
    // SetRange. Equal bounds leave one number; whoever writes through the table afterwards cancels
    // the range first, as DeleteTicket does.
    table.Open();
    EnsureIndexOnField(table, QStringLiteral("N_TICKET"));
    table.SetRange({ticket}, {ticket});
}

// Every field of a ticket line, for the packed form; a field added to the line must be added here.
// With several lines, `v` is called with the same field of each.
template <class TVisit, class... TLines>
void VisitLineFields(TVisit &&v, TLines &...f)
{
    // The order of these calls is the order of the mask bits and of the packed values. Writer and
    // reader both come through here, so they agree as long as neither visits the fields in another
    // way.
    v(f.c_Text...), v(f.n_Qty...), v(f.n_PLU...), v(f.c_Name...), v(f.n_UnitPrice...), v(f.n_Price...), v(f.n_Discount...), v(f.n_DiscPerc...);
    v(f.n_TotalPrice...), v(f.c_Group...), v(f.n_Vat...), v(f.n_FixtCost...), v(f.n_Ticket...), v(f.d_DateTime...), v(f.n_Pos...), v(f.n_User...);
    v(f.n_Provis...), v(f.n_WhosPro...), v(f.n_SaleType...), v(f.n_TypeNr...), v(f.n_Print...), v(f.n_Code...), v(f.n_Type...);
    v(f.n_SaleAccount...), v(f.n_VatAccount...), v(f.n_FinAccount...), v(f.n_Table...), v(f.n_Room...), v(f.n_Client...), v(f.n_RealQty...);
    v(f.n_Job_Cost...), v(f.n_Var_Cost...), v(f.n_TotCost...), v(f.n_BusinessUnit...), v(f.n_ExtCode...), v(f.n_ExtType...);
    v(f.n_OriginPrice...), v(f.n_ProductDiscount...), v(f.n_TicketDiscount...), v(f.n_PercentValue...), v(f.FCashCheckId...);
    v(f.FSummaryId...), v(f.n_EntityID...), v(f.n_OrigTable...), v(f.n_DetailCode...), v(f.n_ExtValue...), v(f.n_Selected...), v(f.Temp...);
    v(f.n_ExtraLines...), v(f.l_VarPrice...), v(f.c_LongName...), v(f.n_MenuPrice...), v(f.CourseId...), v(f.NOrder...);
    v(f.n_ClientDiscount...), v(f.n_PromoDiscount...), v(f.n_PromoPercent...), v(f.n_PromoID...), v(f.n_PromoType...);
    v(f.FConceptPrice...), v(f.FOrderId...), v(f.FProductDiscountValue...), v(f.FProductDiscountType...), v(f.FOrderNumber...);
    v(f.FOrderNumberCounterId...), v(f.FPromoDetailId...);
}
// The list above names every field: a new field changes the size and stops the build here.
static_assert(sizeof(TTicketItemFields) == 464, "a ticket line field is missing from VisitLineFields");

// Counts by visiting a blank line, once per run, so the mask width follows the list above without
// a number to keep up by hand.
int LineFieldCount()
{
    static const int count = [] {
        TTicketItemFields fields;
        int n = 0;
        VisitLineFields([&n](const auto &) { ++n; }, fields);
        return n;
    }();
    return count;
}

// Rounds up to whole bytes: 8 fields give 15 / 8 = 1 byte, 9 fields give 16 / 8 = 2.
int LineMaskBytes()
{
    return (LineFieldCount() + 7) / 8;
}

// Whether a field holds what it held in the line before; a number bit for bit (-0.0 is not 0.0).
template <class T>
bool SameField(const T &a, const T &b)
{
    return a == b;
}
// Chosen for doubles because a plain function wins over a template on an equal match. Comparing
// bits also makes an unchanged NaN count as the same field, which == would not.
bool SameField(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Most fields of a line are those of the line before it (the ticket's header values, the line's
// kind) or zero: a line is written as a bit for each field, set where the field differs from the
// line packed before it (the first line: from a blank line), then the values of those fields.
// Integers are written as zigzag varints, texts in Latin-1 when they fit it, else in UTF-16.
class TLineWriter {
public:
    // Into a std::string, whose appends are inline: a month packs millions of fields.
    explicit TLineWriter(std::string &bytes) : FBytes(bytes) {}
    void Line(const TTicketItemFields &line, const TTicketItemFields &before)
    {
        // Kept as an offset and not as a pointer: the values appended behind the mask may move the
        // buffer while mask bits are still being set.
        const std::size_t mask = FBytes.size();
        FBytes.append(std::size_t(LineMaskBytes()), '\0');
        int index = 0;
        // Inlined into each field's place: a call per field costs as much as the field's test.
        VisitLineFields(
            [&](const auto &value, const auto &old) __attribute__((always_inline)) {
                if (!SameField(value, old)) {
                    // Field 10, for example, sets bit 2 of mask byte 1. The value is written
                    // directly after, so the values stand in the order of the set bits.
                    FBytes[mask + std::size_t(index / 8)] |= char(1 << (index % 8));
                    (*this)(value);
                }
                ++index;
            },
            line, before);
    }
    // Seven bits a byte, lowest first, the high bit saying that more follow: 300 becomes 0xAC
    // 0x02, and a value below 128 takes one byte.
    void Unsigned(quint64 value)
    {
        for (; value >= 0x80; value >>= 7)
            FBytes.push_back(char(value | 0x80));
        FBytes.push_back(char(value));
    }
    // Zigzag puts the sign in the lowest bit, so small negative numbers stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3. Without it -1 would take ten bytes.
    void operator()(std::int64_t value) { Unsigned((quint64(value) << 1) ^ quint64(value >> 63)); }
    void operator()(std::int32_t value) { (*this)(std::int64_t(value)); }
    void operator()(bool value) { FBytes.push_back(char(value)); }
    void operator()(Money value) { (*this)(std::int64_t(value.Raw())); }
    void operator()(double value) { FBytes.append(reinterpret_cast<const char *>(&value), sizeof value); }
    void operator()(const QString &value)
    {
        // Written as Latin-1 in one pass; a character beyond it starts the text again in UTF-16.
        const std::size_t start = FBytes.size();
        // The head is the length doubled, with the low bit telling the form: a Latin-1 text of two
        // characters starts with 4 and has two bytes, a UTF-16 one starts with 5 and has four.
        Unsigned(quint64(value.size()) << 1);
        for (const QChar c : value) {
            if (c.unicode() >= 0x100) {
                FBytes.resize(start);
                Unsigned(quint64(value.size()) << 1 | 1);
                FBytes.append(reinterpret_cast<const char *>(value.utf16()), std::size_t(value.size()) * sizeof(char16_t));
                return;
            }
            FBytes.push_back(char(c.unicode()));
        }
    }

private:
    // The buffer belongs to the caller and must outlive the writer; Pack lends its scratch string.
    std::string &FBytes;
};

// Walks over bytes that TLineWriter wrote and keeps pointers into them, so the byte array must
// stay alive and unchanged while it reads. The fields carry no type marks: reading works because
// the same visit order and the matching overloads are used as in writing.
class TLineReader {
public:
    explicit TLineReader(const QByteArray &bytes) : FData(bytes.constData()), FEnd(bytes.constData() + bytes.size()) {}
    // The number of top-level lines is not stored; the end of the bytes ends the ticket.
    bool AtEnd() const { return FData >= FEnd; }
    // Reads a line written by TLineWriter::Line against the same line before it.
    void Line(TTicketItemFields &line, const TTicketItemFields &before)
    {
        // The mask stays where it is while FData moves on to the values behind it. A clear bit
        // takes no bytes and copies the field of the line before.
        const char *mask = FData;
        FData += LineMaskBytes();
        int index = 0;
        VisitLineFields(
            [&](auto &value, const auto &old) {
                if (quint8(mask[index / 8]) & (1u << (index % 8)))
                    (*this)(value);
                else
                    value = old;
                ++index;
            },
            line, before);
    }
    // Undoes the seven-bit groups: 0xAC 0x02 gives 0x2C + (2 << 7) = 300. A byte without the high
    // bit ends the number.
    quint64 Unsigned()
    {
        quint64 value = 0;
        for (int shift = 0; FData < FEnd; shift += 7) {
            const auto byte = quint8(*FData++);
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        return value;
    }
    void operator()(std::int64_t &value)
    {
        const quint64 raw = Unsigned();
        // Undoes the zigzag: raw 3 is 1 ^ -1 = -2, raw 2 is 1 ^ 0 = 1.
        value = std::int64_t(raw >> 1) ^ -std::int64_t(raw & 1);
    }
    void operator()(std::int32_t &value)
    {
        std::int64_t wide = 0;
        (*this)(wide);
        value = std::int32_t(wide);
    }
    void operator()(bool &value) { value = *FData++ != 0; }
    void operator()(Money &value)
    {
        std::int64_t raw = 0;
        (*this)(raw);
        value = Money::FromRaw(raw);
    }
    void operator()(double &value)
    {
        // Copied bytewise because the value can start at an address that is not aligned for a
        // double.
        std::memcpy(&value, FData, sizeof value);
        FData += sizeof value;
    }
    void operator()(QString &value)
    {
        const quint64 head = Unsigned();
        // The size counts characters, not bytes, so a UTF-16 text moves the pointer twice as far.
        // Both forms copy the characters, and the text does not depend on the packed bytes
        // afterwards.
        const auto size = qsizetype(head >> 1);
        if (head & 1) {
            value = QString(reinterpret_cast<const QChar *>(FData), size);
            FData += size * qsizetype(sizeof(char16_t));
        } else {
            value = QString::fromLatin1(FData, size);
            FData += size;
        }
    }

private:
    const char *FData;
    const char *FEnd;
};

// Packs the line and its sub-lines, depth first; `before` is the line packed last.
void PackLine(const TCustomTicketItem &line, TLineWriter &writer, const TTicketItemFields *&before)
{
    // Writes the line, the number of its sub-lines, then those. With A holding a and b, followed
    // by B, the order is A 2, a 0, b 0, B 0; a is compared with A, and B with b. UnpackLine must
    // follow the same chain.
    writer.Line(line, *before);
    before = &line;
    writer.Unsigned(quint64(line.GetCount()));
    for (int i = 0; i < line.GetCount(); ++i)
        PackLine(*line.GetItems(i), writer, before);
}

// Reads one packed line and its sub-lines; `attach` hangs the line in its place before its own
// sub-lines are read, as the tree was when packed. `before` holds the fields of the line read last.
void UnpackLine(TLineReader &reader, std::unique_ptr<TCustomTicketItem> line,
                const std::function<TCustomTicketItem *(std::unique_ptr<TCustomTicketItem>)> &attach,
                const std::function<std::unique_ptr<TCustomTicketItem>()> &make, TTicketItemFields &before)
{
    reader.Line(*line, before);
    // The fields as read: what hanging the line in the tree may change is no part of the packed form.
    before = *line;
    // Read before the line is attached, straight after its fields, as PackLine wrote it. After the
    // move the line is reached through the pointer `attach` returns.
    const quint64 subLines = reader.Unsigned();
    TCustomTicketItem *placed = attach(std::move(line));
    for (quint64 i = 0; i < subLines; ++i)
        UnpackLine(reader, make(), [placed](std::unique_ptr<TCustomTicketItem> sub) {
            TCustomTicketItem *added = sub.get();
            placed->Add(std::move(sub), true);
            return added;
        }, make, before);
}

// Line objects of packed tickets, made fresh again for the next tickets' lines: a month reads half
// a million lines, nine or so a ticket, more than the allocator's per-size cache holds, so each
// line's block would otherwise go the allocator's slow way out and back in.
class TSpareLines {
public:
    // Takes the line given back last, or makes a new one when there is none to spare; either way
    // the caller gets a blank line and owns it.
    std::unique_ptr<TCustomTicketItem> Take()
    {
        if (FLines.empty())
            return std::make_unique<TCustomTicketItem>();
        std::unique_ptr<TCustomTicketItem> line = std::move(FLines.back());
        FLines.pop_back();
        return line;
    }
    // Lines of the plain line class only, emptied by building them again in their own memory.
    void Give(std::unique_ptr<TCustomTicketItem> line)
    {
        // The exact type is compared because an object of a derived class could not be rebuilt as
        // a plain line in its place. A line that is refused here is freed as the parameter goes
        // out of scope.
        if (!line || typeid(*line) != typeid(TCustomTicketItem) || FLines.size() >= MaxSpare)
            return;
        // Ownership is released before the destructor runs, so the line is not destroyed twice.
        // The new object stands in the same block, which a later delete frees in the usual way.
        TCustomTicketItem *memory = line.release();
        memory->~TCustomTicketItem();
        FLines.emplace_back(new (memory) TCustomTicketItem());
    }

private:
    // Caps what one thread holds back; lines beyond it go to the allocator.
    static constexpr std::size_t MaxSpare = 64;
    std::vector<std::unique_ptr<TCustomTicketItem>> FLines;
};

TSpareLines &SpareLines()
{
    // One store per thread, so taking and giving need no lock.
    thread_local TSpareLines spare;
    return spare;
}

} // namespace DetailDataDetail

using namespace DetailDataDetail;

// ---- TTicketObject ----------------------------------------------------------------------------

void TTicketObject::Pack() const
{
    // Packing twice is harmless, and a ticket without lines keeps its plain form, having nothing
    // to write.
    if (Packed() || GetCount() == 0)
        return;
    // A month packs tens of thousands of tickets: they are written into one buffer that keeps its
    // memory, and each ticket's bytes then take one allocation of their own size.
    thread_local std::string scratch;
    scratch.clear();
    TLineWriter writer(scratch);
    // The first line has no predecessor and is written against this blank one; Unpack starts from
    // an equally blank `before`, otherwise the fields left out of the first line would come back
    // wrong.
    static const TTicketItemFields blank;
    const TTicketItemFields *before = &blank;
    for (int i = 0; i < GetCount(); ++i)
        PackLine(*GetItems(i), writer, before);
    // The lines go; the header values stay as they are (Clear would reset them).
    auto *self = const_cast<TTicketObject *>(this);
    // The lines go after the last one is packed, since `before` points to a line of this ticket
    // during the packing.
    while (self->GetCount() > 0)
        SpareLines().Give(self->Remove(self->GetItems(self->GetCount() - 1)));
    self->FPackedLines = QByteArray(scratch.data(), qsizetype(scratch.size()));
}

// Unpack gets its lines here as well, so the lines one ticket gives up when packed serve the next
// one that is read or unpacked.
std::unique_ptr<TCustomTicketItem> TTicketObject::NewItem() const
{
    return SpareLines().Take();
}

// Does nothing for a ticket that has its lines. Afterwards the ticket stays unpacked until Pack is
// called again, as KeepOpen does for the ticket it leaves.
void TTicketObject::Unpack() const
{
    if (!Packed())
        return;
    // The lines are the same ticket in another form: rebuilding them changes nothing the ticket says.
    auto *self = const_cast<TTicketObject *>(this);
    // Taken out of the ticket before the first Add, so the ticket does not count as packed while
    // its lines come back. The local copy keeps the bytes alive for the reader.
    const QByteArray bytes = std::exchange(self->FPackedLines, QByteArray());
    TLineReader reader(bytes);
    const auto make = [self] { return self->NewItem(); };
    TTicketItemFields before;
    while (!reader.AtEnd())
        UnpackLine(reader, make(), [self](std::unique_ptr<TCustomTicketItem> line) { return self->Add(std::move(line)); }, make, before);
}

// The folder travels in the name of the first line. It is empty for a ticket without lines and for
// copies added with no folder, and the callers take that as a ticket not to be changed.
QString TTicketObject::DayFolder() const
{
    Unpack();
    return GetCount() > 0 ? GetItems(0)->c_Name : QString();
}

// Returns the first product line with this number, sub-lines included, or null. The pointer holds
// until the ticket is packed again.
const TCustomTicketItem *TTicketObject::FindProduct(qint64 plu) const
{
    Unpack();
    return FindProductLine(*this, [plu](const TCustomTicketItem &line) { return line.n_PLU == plu; });
}

const TCustomTicketItem *TTicketObject::FindProduct(const TMask &mask) const
{
    Unpack();
    return FindProductLine(*this, [&mask](const TCustomTicketItem &line) {
        // An empty long name is not offered to the mask, so a mask that accepts empty text does
        // not match through it.
        return mask.Matches(line.c_Name) || (!line.c_LongName.isEmpty() && mask.Matches(line.c_LongName));
    });
}

const TCustomTicketItem *TTicketObject::FindItem(int code) const
{
    Unpack();
    // Two passes: a top-level line with the code wins over a sub-line of an earlier line.
    // Sub-lines are searched when no top-level line has it.
    for (int i = 0; i < GetCount(); ++i)
        if (GetItems(i)->n_Code == code)
            return GetItems(i);
    for (int i = 0; i < GetCount(); ++i)
        if (const TCustomTicketItem *sub = GetItems(i)->FindSubitem(code))
            return sub;
    return nullptr;
}

bool TTicketObject::HasCorrection() const
{
    Unpack();
    // Looks at the top-level lines and stops at the first correction; sub-lines are not asked.
    for (int i = 0; i < GetCount(); ++i)
        if (GetItems(i)->GetCorrection())
            return true;
    return false;
}

QString TTicketObject::Remark() const
{
    Unpack();
    // With several remark lines the first top-level one is shown; without one the text is empty.
    for (int i = 0; i < GetCount(); ++i)
        if (GetItems(i)->n_Code == N_CODE_TICKETREMARK)
            return GetItems(i)->c_Name;
    return QString();
}

// ---- TDetailTicketList ------------------------------------------------------------------------

namespace {

// The columns read from a ticket's lines, taken when it is added: their bits in TEntry::Taken.
enum TLineValue { lvDiscount, lvCorrection, lvRemark, lvOrderNumbers };

// Gives the bit number of a column whose value needs the ticket's lines: tag 15 gives 2, so its
// bit in Taken is 4. The result -1 means the value is asked for when needed. These tags must be
// the ones Add goes through.
int LineValueOf(int tag)
{
    switch (tag) {
    case 12: return lvDiscount;
    case 14: return lvCorrection;
    case 15: return lvRemark;
    case 17: return lvOrderNumbers;
    default: return -1;
    }
}

} // namespace

// FAlive holds the list's own address and is owned by the list alone; the readers keep a weak
// pointer to it, which expires with the list.
TDetailTicketList::TDetailTicketList()
    : FItems(std::make_shared<TEntries>()), FAlive(std::make_shared<const TDetailTicketList *>(this))
{
}

TDetailTicketList::~TDetailTicketList() = default;

// Does not check the index. The ticket remains the list's, and its address stays the same when the
// list grows.
TTicketObject *TDetailTicketList::Items(int index) const
{
    return (*FItems)[std::size_t(index)].Ticket.get();
}

// Compares addresses, not ticket numbers, in a search through the whole list; null or a ticket
// from elsewhere gives -1.
int TDetailTicketList::IndexOf(const TTicketObject *ticket) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i) == ticket)
            return i;
    return -1;
}

int TDetailTicketList::Add(std::unique_ptr<TTicketObject> ticket)
{
    // What the columns read from the lines is taken while they are at hand; then only the packed
    // form is kept.
    TEntry entry;
    for (const int tag : {12, 14, 15, 17}) {
        QVariant value;
        if (!OnGetValue || !OnGetValue(*ticket, tag, value))
            continue;
        const int line = LineValueOf(tag);
        // The bit tells a value that was taken from one that was not: a discount of zero is shown
        // as zero, while an unset bit leaves the cell empty.
        entry.Taken = quint8(entry.Taken | (1 << line));
        switch (line) {
        // The callback delivers amounts as raw integers, which must be turned back through
        // FromRaw; a plain conversion would change the scale.
        case lvDiscount: entry.Discount = Money::FromRaw(value.toLongLong()); break;
        case lvCorrection: entry.Correction = value.toBool(); break;
        case lvRemark: entry.Remark = value.toString(); break;
        case lvOrderNumbers: entry.OrderNumbers = value.toString(); break;
        }
    }
    // Packed after the loop, because the callback reads the lines; packing earlier would have them
    // unpacked again at once.
    ticket->Pack();
    entry.Ticket = std::move(ticket);
    FItems->push_back(std::move(entry));
    return Count() - 1;
}

void TDetailTicketList::Clear()
{
    // A reader made before keeps the tickets it reads.
    FItems = std::make_shared<TEntries>();
    // The open ticket may have gone with the old entries, so the pointer is dropped and not
    // packed.
    FOpen = nullptr;
}

// Goes from column index to tag. Values taken in Add come from the entry, so drawing or sorting
// those columns leaves the ticket packed; the others are asked from the callback at the moment
// they are shown. An unknown column gives an empty value.
QVariant TDetailTicketList::EntryValue(const TEntry &entry, int column) const
{
    const std::vector<TDetailColumn> &columns = DetailColumns();
    if (column < 0 || column >= int(columns.size()))
        return QVariant();
    const int tag = columns[std::size_t(column)].Tag;
    const int line = LineValueOf(tag);
    QVariant value;
    if (line >= 0) {
        if (entry.Taken & (1 << line)) {
            switch (line) {
            case lvDiscount: value = QVariant::fromValue(entry.Discount); break;
            case lvCorrection: value = entry.Correction; break;
            case lvRemark: value = entry.Remark; break;
            case lvOrderNumbers: value = entry.OrderNumbers; break;
            }
        }
        return value;
    }
    if (!OnGetValue || !OnGetValue(*entry.Ticket, tag, value))
        return QVariant();
    // The list gives amounts as raw money.
    if (tag == 11 && value.isValid())
        value = QVariant::fromValue(Money::FromRaw(value.toLongLong()));
    return value;
}

QVariant TDetailTicketList::ColumnValue(int index, int column) const
{
    return index >= 0 && index < Count() ? EntryValue((*FItems)[std::size_t(index)], column) : QVariant();
}

// The same values by tag instead of column, with money turned back into its raw integer, the form
// in which OnGetValue gives amounts. A ticket that is not in the list, or an unknown tag, gives an
// empty value.
QVariant TDetailTicketList::Value(const TTicketObject &ticket, int tag) const
{
    const int index = IndexOf(&ticket);
    const std::vector<TDetailColumn> &columns = DetailColumns();
    for (std::size_t i = 0; index >= 0 && i < columns.size(); ++i)
        if (columns[i].Tag == tag) {
            const QVariant value = ColumnValue(index, int(i));
            if (value.metaType() == QMetaType::fromType<Money>())
                return qlonglong(value.value<Money>().Raw());
            return value;
        }
    return QVariant();
}

std::function<QVariant(int row, int column)> TDetailTicketList::Reader(std::vector<int> order) const
{
    // Sharing the entries keeps the tickets through a Clear, but the values are still worked out
    // by the list and its callback. Once the list itself is gone the weak pointer fails and the
    // cells come out empty.
    return [items = FItems, alive = std::weak_ptr<const TDetailTicketList *>(FAlive), order = std::move(order)](int row, int column) {
        const std::shared_ptr<const TDetailTicketList *> list = alive.lock();
        if (!list || row < 0 || row >= int(order.size()))
            return QVariant();
        const int index = order[std::size_t(row)];
        return index >= 0 && index < int(items->size()) ? (*list)->EntryValue((*items)[std::size_t(index)], column) : QVariant();
    };
}

void TDetailTicketList::KeepOpen(TTicketObject *ticket)
{
    // IndexOf compares addresses without touching the ticket, so a pointer that is no longer in
    // the list is not used. Leaving a ticket packs it again, which keeps memory down; null closes
    // the open ticket without opening another.
    if (FOpen && FOpen != ticket && IndexOf(FOpen) >= 0)
        FOpen->Pack();
    FOpen = ticket;
    if (ticket)
        ticket->Unpack();
}

// ---- TDetailRows ------------------------------------------------------------------------------

const std::vector<TDetailColumn> &DetailColumns()
{
    // The position here is the column index used by the rows and the readers; the tag is what the
    // code chooses values by. The two differ: tag 17 stands at index 4. Columns can be moved, but
    // a tag must keep its meaning.
    static const std::vector<TDetailColumn> columns = {
        {1, "POS ID"}, {2, "POS Name"}, {3, "Date and time"}, {4, "Ticket number"}, {17, "Order number"},
        {5, "User ID"}, {6, "User name"}, {16, "System name"}, {7, "Order type"}, {8, "Order ID"},
        {9, "Order name"}, {10, "Items"}, {11, "Total"}, {12, "Discount"}, {13, "Bonuses"},
        {14, "Correction"}, {15, "Remark"}};
    return columns;
}

namespace {

// The kind has to suit what EntryValue gives for the tag, a Money for 11 and 12 and a bool for 14.
// Tags not named in the switch keep the default kind.
std::vector<TqColumn> DetailGridColumns()
{
    std::vector<TqColumn> columns;
    for (const TDetailColumn &detail : DetailColumns()) {
        TqColumn column{.Tag = detail.Tag, .Caption = DetailTr(detail.Caption)};
        switch (detail.Tag) {
        case 1: case 4: case 5: case 8: case 10: column.Kind = TqColumnKind::Integer; break;
        case 3: column.Kind = TqColumnKind::DateTime; break;
        case 11: case 12: column.Kind = TqColumnKind::Money; break;
        case 14: column.Kind = TqColumnKind::Flag; break;
        default: break;
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

} // namespace

TDetailRows::TDetailRows(TDetailTicketList &list, QObject *parent) : TqComputedRows(DetailGridColumns(), parent), FList(list)
{
    // A month's rows read their cells from the list when shown or sorted by; none are kept.
    ValueOf = [this](int node, int column) { return FList.ColumnValue(Key(node).toInt(), column); };
    KeepReadValues = false;
    // Tickets marked for invoice are drawn in the "selected" style.
    CellStyle = [this](int node, int, int role) -> QVariant {
        // A node's key is its index in the ticket list; one outside the list gets no style.
        const int index = Key(node).toInt();
        const TTicketObject *ticket = index >= 0 && index < FList.Count() ? FList.Items(index) : nullptr;
        if (!ticket || !ticket->Selected)
            return {};
        if (role == Qt::BackgroundRole)
            return QColor(255, 236, 179);
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    };
}

TTicketObject *TDetailRows::Ticket(int row) const
{
    return TicketOf(IndexOf(NodeAt(row)));
}

TTicketObject *TDetailRows::TicketOf(const QModelIndex &index) const
{
    const int at = ListIndex(index);
    return at >= 0 ? FList.Items(at) : nullptr;
}

// Gives 0 outside the columns, a tag that no column has.
int TDetailRows::Tag(int column) const
{
    return column >= 0 && column < columnCount() ? Columns()[std::size_t(column)].Tag : 0;
}

int TDetailRows::ColumnOfTag(int tag) const
{
    for (int i = 0; i < columnCount(); ++i)
        if (Tag(i) == tag)
            return i;
    return -1;
}

// Reads the key through the index's own data, so an index of a sorted model over these rows works
// as well; GetReport depends on that. An index without a usable key gives -1.
int TDetailRows::ListIndex(const QModelIndex &index) const
{
    bool ok = false;
    const int at = index.data(KeyRole).toInt(&ok);
    return ok && at >= 0 && at < FList.Count() ? at : -1;
}

// Empties the rows before the caller touches the list, so no row refers to a ticket being removed.
// While frozen, single additions and changes are ignored.
void TDetailRows::BeginFullUpdate()
{
    FFrozen = true;
    Clear();
}

// Builds one row per ticket, keyed 0 to Count - 1 in list order, which takes in whatever was added
// while frozen. TicketChanged relies on this order.
void TDetailRows::EndFullUpdate()
{
    FFrozen = false;
    std::vector<TqComputedRow> rows;
    rows.reserve(std::size_t(FList.Count()));
    for (int i = 0; i < FList.Count(); ++i)
        rows.push_back({{}, -1, i});
    SetRows(std::move(rows));
}

void TDetailRows::TicketAdded(int index)
{
    if (!FFrozen && index >= 0 && index < FList.Count())
        AddRow({{}, -1, index});
}

void TDetailRows::TicketChanged(int index)
{
    if (FFrozen || index < 0 || index >= FList.Count())
        return;
    // Rows were added in list order, so a ticket's node is its index.
    if (Key(index).toInt() == index)
        RefreshRow(index);
}

// ---- InvTicket.DBF ----------------------------------------------------------------------------

void CreateInvTicketTable(const QString &folder)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("InvTicket.DBF"));
    table.SetTableLevel(5);
    TFieldDefs &defs = table.FieldDefs();
    // MarkForInvoice looks these fields up by name. It requires the others but accepts a table
    // without CONTEXT.
    defs.Add(QStringLiteral("TICKET"), ftInteger);
    defs.Add(QStringLiteral("WORK_DAY"), ftDate);
    defs.Add(QStringLiteral("DATE"), ftDate);
    defs.Add(QStringLiteral("TIME"), ftString, 8);
    defs.Add(QStringLiteral("TOTAL"), ftCurrency);
    defs.Add(QStringLiteral("CLIENT"), ftInteger);
    defs.Add(QStringLiteral("CONTEXT"), ftBlob);
    table.CreateTable();
}

// ---- TDetailData ------------------------------------------------------------------------------

TDetailData::TDetailData(TBaseReport *owner, TSelections *viewList)
    : TBaseReport(owner, viewList), FDataSource(std::make_unique<TDetailRows>(FTicketList))
{
    UICommands = true;
    TReportDataTypeSet kinds;
    kinds.set(rdSales);
    SetDataTypeSet(kinds);
    if (viewList)
        SetUI(viewList->GetUI<TDetailUI>());
    // Set in the constructor, before a ticket can be added: without it Add would take no values
    // from the lines and those columns would stay empty for good.
    FTicketList.OnGetValue = [this](const TTicketObject &ticket, int tag, QVariant &value) {
        return GetDetailValue(ticket, tag, value);
    };
    LoadUsers();
    LoadOrderNumberCounters();
}

TDetailData::~TDetailData()
{
    // The form can be showing another report by now; it is unbound when it still shows this one,
    // so that it keeps no pointer to a destroyed report.
    if (TDetailUI *form = Form(); form && form->Report() == this)
        form->Bind(nullptr);
}

TDetailUI *TDetailData::Form() const
{
    return static_cast<TDetailUI *>(UI());
}

void TDetailData::LoadUsers()
{
    TTable users;
    users.SetDatabaseName(DravikSettings().DataPath);
    users.SetTableName(QStringLiteral("USERS.DBF"));
    try {
        users.SetReadOnly(true);
        users.Open();
        TField &id = users.FieldByName(QStringLiteral("N_NR"));
        TField &name = users.FieldByName(QStringLiteral("C_NAME"));
        // Looked up with FindField because a table without this column is accepted; the system
        // names are then empty.
        TField *sysName = users.FindField(QStringLiteral("C_SYSNAME"));
        for (users.First(); !users.Eof(); users.Next())
            FUsers.insert(id.AsInteger(), {name.AsString().trimmed(), sysName ? sysName->AsString().trimmed() : QString()});
    } catch (const Exception &error) {
        // Every seller then shows as unknown.
        Logger()->Log(QStringLiteral("TDetailData: %1").arg(error.Message()), ltWarning);
    }
}

void TDetailData::LoadOrderNumberCounters()
{
    auto counters = std::make_unique<TpvOrderNumberCounterList>();
    const QString folder = DravikSettings().ConfigPath;
    TTable groups;
    groups.SetDatabaseName(folder);
    groups.SetTableName(QStringLiteral("PrintGroups.DBF"));
    // Without a configuration folder or table the counters stay as constructed, and no message is
    // shown. After a failed load the list is still put in place below.
    if (!folder.isEmpty() && groups.Exists()) {
        try {
            groups.SetReadOnly(true);
            groups.Open();
            counters->InitCounters(groups);
        } catch (const Exception &error) {
            MessageBoxes::ShowError(DetailTr("Can not load items from ") + groups.FullPath() + DetailTr(". Reason: ") + error.Message(),
                                    MessageBoxes::OkButton);
        }
    }
    FCounters = std::move(counters);
}

// During a gathering an unknown number is noted and an empty text returned, so that one search
// serves the whole list; outside it the client is looked up at once. The answer is kept either
// way, and the grid can ask for it repeatedly.
QString TDetailData::ClientName(int clientID) const
{
    const auto cached = FClientNames.constFind(clientID);
    if (cached != FClientNames.constEnd())
        return *cached;
    if (FDataSource->Updating()) {
        FPendingClients.insert(clientID);
        return QString();
    }
    LookUpClients({clientID});
    return FClientNames.value(clientID, Unknown);
}

void TDetailData::LookUpClients(const QSet<int> &clientIDs) const
{
    QHash<int, TClientRecord> found;
    const QString clients = DravikSettings().ClientsPath;
    // Without a clients folder nothing is found, and the loop below files the numbers as unknown.
    if (!clients.isEmpty() && QFileInfo(clients).isDir())
        found = MakeClientDirectory(clients)->FindClients(clientIDs);
    for (const int id : clientIDs) {
        QString name = Unknown;
        if (const auto client = found.constFind(id); client != found.constEnd()) {
            // Below 2 the name is built from three parts: "A", "B" and "C" give "A B C". Otherwise
            // Surnames alone is the name.
            if (client->Sexe < 2) {
                name = client->Prename.trimmed();
                if (!name.isEmpty())
                    name += u' ';
                name += client->Surnames.trimmed();
                if (!name.isEmpty())
                    name += u' ';
                name += client->Name.trimmed();
            } else {
                name = client->Surnames.trimmed();
            }
        }
        // Numbers that were not found are stored too, as UNKNOWN, so a missing client is not
        // searched for again each time its row is drawn.
        FClientNames.insert(id, name);
    }
}

void TDetailData::NamePendingClients()
{
    if (FPendingClients.isEmpty())
        return;
    // The tickets' rows read the names when they are shown.
    LookUpClients(FPendingClients);
    FPendingClients.clear();
}

QDateTime DetailLocalMoment(double dayNumber, QHash<qint64, int> &dayOffsets)
{
    // As DayNumberToDateTime splits it, on the UTC clock, which asks nothing of the system.
    static const QDateTime zero(DayNumberZero(), QTime(0, 0), Qt::UTC);
    // Counts milliseconds from day zero: a fraction of 0.5 is 43200000, noon. Rounding takes away
    // the small error a double leaves, which could otherwise show a second too early.
    const QDateTime wall = zero.addMSecs(std::llround(dayNumber * 86400000.0));
    const QDate date = wall.date();
    const QTime time = wall.time();
    constexpr int Changes = std::numeric_limits<int>::min();
    auto offset = dayOffsets.constFind(date.toJulianDay());
    if (offset == dayOffsets.constEnd()) {
        // The offset from UTC is asked at both ends of the day and remembered. If the ends agree
        // it serves all moments of that day; if they differ the clock changes that day, and the
        // moments are converted one by one.
        const int first = QDateTime(date, QTime(0, 0)).offsetFromUtc();
        const int last = QDateTime(date, QTime(23, 59, 59, 999)).offsetFromUtc();
        offset = dayOffsets.insert(date.toJulianDay(), first == last ? first : Changes);
    }
    // The marker is the smallest int, far outside real offsets in seconds, so it can not be
    // mistaken for one.
    if (*offset == Changes)
        return QDateTime(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, *offset);
}

// Gives the value of one column by tag, amounts as raw integers, and false for an unknown tag.
// Tags 14 and 15 unpack a packed ticket, which is why the list takes them in Add and does not ask
// again for drawing.
bool TDetailData::GetDetailValue(const TTicketObject &ticket, int tag, QVariant &value) const
{
    switch (tag) {
    case 1: value = ticket.FPOS; break;
    case 2: {
        const TDravikData *data = DravikData();
        value = data && data->PosStations() ? data->PosStations()->PosName(ticket.FPOS) : QString();
        break;
    }
    case 3: value = DetailLocalMoment(ticket.FDateTime, FDayOffsets); break;
    case 4: value = ticket.FTicket; break;
    case 17: value = FCounters ? FCounters->GetOrderNumbersForTicket(ticket, false) : QString(); break;
    case 5: value = ticket.FUser; break;
    case 6:
    case 16: {
        const auto user = FUsers.constFind(ticket.FUser);
        value = user == FUsers.constEnd() ? Unknown : tag == 6 ? user->Name : user->SysName;
        break;
    }
    case 7:
        value = ticket.FSaleType == 1 ? QStringLiteral("TABLE")
              : ticket.FSaleType == 2 ? QStringLiteral("CLIENT")
              : ticket.FSaleType == 3 ? QStringLiteral("ROOM")
                                      : QString();
        break;
    case 8: value = ticket.FTypeNr; break;
    case 9:
        // Types 1 and 3 show the number itself, type 2 the client's name; another type leaves the
        // text empty.
        value = ticket.FSaleType == 1 || ticket.FSaleType == 3 ? QString::number(ticket.FTypeNr)
              : ticket.FSaleType == 2                          ? ClientName(ticket.FTypeNr)
                                                               : QString();
        break;
    case 10: value = ticket.Qty; break;
    case 11: value = qlonglong(ticket.SubTotal.Raw()); break;
    case 12: value = qlonglong(ticket.Discount().Raw()); break;
    case 13: value = QString(); break;
    case 14: value = ticket.HasCorrection(); break;
    case 15: value = ticket.Remark(); break;
    default: return false;
    }
    return true;
}

void TDetailData::Open()
{
    // Noted before CreateReport runs, because the question is asked again below: the error box
    // belongs to a fresh gathering, not to reopening data that was already there.
    const bool gather = !GetDataValid();
    {
        // The pump's progress window closes when the reading ends; the hourglass shows until the
        // rows are built and the form's grid is painted.
        TDetailWaitCursor wait;
        if (gather)
            CreateReport(nullptr);
        TBaseReport::Open();
        if (TDetailUI *form = Form()) {
            form->Bind(this);
            if (form->isVisible())
                form->Grid()->repaint();
        }
    }
    // The tickets read before a damaged journal stay listed; the user learns the list is short.
    if (gather && DataIncomplete())
        MessageBoxes::ShowError(DataReadErrors().join(u'\n'), MessageBoxes::OkButton);
    QCoreApplication::processEvents();
}

void TDetailData::ResetReportData()
{
    FEod = false;
    // The rows are emptied before the tickets go and rebuilt from the empty list, so the grid does
    // not reach for a removed ticket.
    FDataSource->BeginFullUpdate();
    FTicketList.Clear();
    FPendingClients.clear();
    FDataSource->EndFullUpdate();
}

// Leaves the rows frozen for the gathering that follows; DoDataEnd thaws them, or GetReport if
// that did not happen. Data that is still valid keeps its list and rows.
void TDetailData::OnStartReport()
{
    FDayOffsets.clear();
    if (!GetDataValid()) {
        FDataSource->BeginFullUpdate();
        FTicketList.Clear();
        FPendingClients.clear();
    }
}

bool TDetailData::DoPreProcessData(int, int dataType, TReportDataModule *dataModule)
{
    if (dataType == rdSales) {
        if (auto *sales = dynamic_cast<TSalesDataModule *>(dataModule)) {
            sales->SetDetail(true);
            // Has the journal build its tickets as TTicketObject from the start, so DoProcessData
            // can take them over without copying the lines.
            sales->Journal().OnNewTicketContext = [] { return std::make_unique<TTicketObject>(); };
        }
        FEod = false;
    }
    return true;
}

bool TDetailData::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    // Tickets are accepted between OnStartReport and DoDataEnd; outside that the rows are not
    // frozen and the record is passed by.
    if (EndData() || refID != 0 || dataType != rdSales || !FDataSource->Updating())
        return true;
    TTicket *ticket = data.As<TTicket>();
    if (!ticket || !ticket->TicketContext)
        return true;
    // Takes the ticket out of the record, which is left without one.
    std::unique_ptr<TCustomTicketContext> context = std::move(ticket->TicketContext);
    std::unique_ptr<TTicketObject> object;
    if (auto *own = dynamic_cast<TTicketObject *>(context.get())) {
        // The cast is checked first, then the ownership goes from one pointer to the other, so the
        // ticket has one owner. A context of another class is copied instead.
        context.release();
        object.reset(own);
    } else {
        object = std::make_unique<TTicketObject>();
        object->AssignAsStored(*context);
    }
    // A client's name is looked up with the others' when the gathering ends.
    if (object->FSaleType == 2)
        ClientName(object->FTypeNr);
    FTicketList.Add(std::move(object));
    return true;
}

void TDetailData::DoDataEnd()
{
    FEod = true;
    // The names come before the rows are rebuilt, so rows drawn at once already find them.
    NamePendingClients();
    FDataSource->EndFullUpdate();
}

void TDetailData::GetReport(TReportFrame *view)
{
    // Finishes a gathering that is still open here, with the same steps in the same order as
    // DoDataEnd.
    if (FDataSource->Updating()) {
        NamePendingClients();
        FDataSource->EndFullUpdate();
    }
    if (!view)
        return;
    TReportGridView *grid = view->AddReportView(this);
    TDetailUI *form = Form();
    // When the form shows this report its sorted model gives the row order; otherwise the rows
    // stand in list order.
    const QAbstractItemModel *model = form && form->Report() == this ? static_cast<QAbstractItemModel *>(form->SortedModel())
                                                                    : FDataSource.get();
    // The form's columns in the order and visibility the user left them.
    std::vector<int> sourceColumns;
    const QHeaderView *header = form && form->Report() == this ? form->Grid()->header() : nullptr;
    for (int visual = 0; visual < FDataSource->columnCount(); ++visual) {
        // The header is walked by visible position and asked which column stands there, so the
        // preview follows moved columns and leaves out hidden ones.
        const int logical = header ? header->logicalIndex(visual) : visual;
        if (!header || !header->isSectionHidden(logical))
            sourceColumns.push_back(logical);
    }
    for (const int column : sourceColumns) {
        const int tag = FDataSource->Tag(column);
        TReportGridColumn def;
        def.Caption = FDataSource->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        def.Tag = tag;
        if (tag == 1 || tag == 4 || tag == 5 || tag == 8 || tag == 10)
            def.Kind = TReportColumnKind::Integer;
        if (tag == 11 || tag == 12) {
            def.Kind = TReportColumnKind::Float;
            def.DisplayFormat = QString::fromLatin1(ReportCurrencyFormat);
        }
        if (tag == 3) {
            def.Kind = TReportColumnKind::DateTime;
            def.DisplayFormat = QStringLiteral("ddddd hh:nn:ss");
            def.Width = 140;
        }
        grid->AddColumn(def);
    }
    // The grid reads the list's values as it needs them, in the rows the form showed when the
    // preview was made.
    std::vector<int> order;
    order.reserve(size_t(model->rowCount()));
    // Fixes the order as list indexes: rows showing tickets 2, 0, 1 give {2, 0, 1}, and record 0
    // reads ticket 2 even if the form is sorted differently later.
    for (int row = 0; row < model->rowCount(); ++row)
        order.push_back(FDataSource->ListIndex(model->index(row, 0)));
    // Taken before the call, which moves `order` away; the order in which arguments are evaluated
    // is not fixed.
    const int count = int(order.size());
    grid->SetRecordSource(count, [read = FTicketList.Reader(std::move(order)), columns = std::move(sourceColumns),
                                  yes = DetailTr("Yes")](int record, int column) -> QVariant {
        // The rows' columns are those of DetailColumns(), in its order.
        const int source = columns[size_t(column)];
        const QVariant value = read(record, source);
        switch (DetailColumns()[size_t(source)].Tag) {
        case 11:
        case 12: return value.value<Money>().ToDouble();
        case 14: return value.toBool() ? yes : QString();
        default: return value;
        }
    });
}

void TDetailData::Add()
{
    if (TDetailUI *form = Form())
        form->AddClick();
}

void TDetailData::Change()
{
    if (TDetailUI *form = Form())
        form->ChangeClick();
}

void TDetailData::Delete()
{
    if (TDetailUI *form = Form())
        form->DeleteClick();
}

// Needs the loaded data, the general setting and the user's own permission together; without data
// the answer is no. The two methods below follow the same pattern.
bool TDetailData::CanAddTicket()
{
    const TDravikData *data = DravikData();
    return data && data->CanAddTicket && UserMay(TDetailData::ReportPageID, CMD_ADD_TICKET);
}

bool TDetailData::CanChangeTicket()
{
    const TDravikData *data = DravikData();
    return data && data->CanChangeTicket && UserMay(TDetailData::ReportPageID, CMD_CHANGE_TICKET);
}

bool TDetailData::CanDelTicket()
{
    const TDravikData *data = DravikData();
    return data && data->CanDelTicket && UserMay(TDetailData::ReportPageID, CMD_ERASE_TICKET);
}

// Returns 1 when the ticket may be changed, else 0 with the reason filled in. What the ticket
// itself tells is tested first, then the file, and last the journal. ChangeTicket runs it a second
// time before writing.
int TDetailData::CanChange(const TTicketObject &ticket, QString &reason) const
{
    if (ticket.FindItem(N_CODE_ANNULATION)) {
        reason = DetailTr("Ticket has been deleted");
        return 0;
    }
    if (ticket.ReadIncomplete) {
        reason = DetailTr("The ticket could not be read whole");
        return 0;
    }
    const QString folder = ticket.DayFolder();
    if (folder.isEmpty()) {
        reason = DetailTr("The ticket is not in the journal of a closed day");
        return 0;
    }
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(JournalTableName);
    // A missing table has no path of its own to show, so one is put together for the message.
    const QString file = table.Exists() ? table.FullPath() : QDir(folder).filePath(JournalTableName);
    const QFileInfo info(file);
    if (!info.exists()) {
        reason = DetailTr("File does not exists") + QStringLiteral(" : ") + file;
        return 0;
    }
    // Root may write a file without write permission; the tills' read-only mark is the bits.
    const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (!info.isWritable() || !(info.permissions() & writeBits)) {
        reason = DetailTr("File is read only") + QStringLiteral(" : ") + file;
        return 0;
    }
    try {
        // Looking needs no write access, and this table object is separate from the one a caller
        // may have open on the same journal.
        table.SetReadOnly(true);
        OpenTicketRange(table, ticket.FTicket);
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("TDetailData.CanChange: %1").arg(error.Message()));
        reason = DetailTr("Can not open table") + QStringLiteral("  ") + file;
        return 0;
    }
    try {
        TDetailWaitCursor wait;
        // The listed ticket shows the journal as it was when read; an annulled copy written since
        // then is found here.
        if (HoldsAnnulledCopy(table, ticket.FPOS)) {
            reason = DetailTr("Ticket has been deleted");
            return 0;
        }
    } catch (const Exception &error) {
        reason = CanNotText(DetailTr("read table") + u' ' + file, error.Message());
        return 0;
    }
    return 1;
}

int TDetailData::AddCopy(const TCustomTicketContext &source, const QString &folder)
{
    auto copy = std::make_unique<TTicketObject>();
    copy->AssignAsStored(source);
    // The folder must be in place before Add, which packs the lines. It replaces the first line's
    // name in the copy, not in `source`.
    if (copy->GetCount() > 0)
        copy->GetItems(0)->c_Name = folder;
    const int index = FTicketList.Add(std::move(copy));
    FDataSource->TicketAdded(index);
    return index;
}

// Removes nothing from the journal: it writes an annulled copy next to the original and adds that
// copy to the list. Returns the copy's index, or -1 with the message in `error` when the caller
// passed one.
int TDetailData::DeleteTicket(const TTicketObject &ticket, QString *error)
{
    const QString folder = ticket.DayFolder();
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(JournalTableName);
    try {
        // Thrown inside the try, so this refusal is logged and reported in the same way as a
        // failed write.
        if (folder.isEmpty())
            throw Exception(DetailTr("The ticket is not in the journal of a closed day"));
        OpenTicketRange(table, ticket.FTicket);
        // Held over the check and the write together; otherwise two programs could both find no
        // annulled copy and each write one. It is let go on an exception too.
        TTableLock lock(table);
        // Another program may have deleted it since the check.
        table.Refresh();
        if (HoldsAnnulledCopy(table, ticket.FPOS))
            throw Exception(DetailTr("Ticket has been deleted"));
        TTicketObject copy;
        ticket.Unpack();
        copy.AssignAsStored(ticket);
        copy.Annulate(arAnnulation);
        // In the list this name holds the folder; it is cleared so the folder is not saved into
        // the journal as a line's name.
        if (copy.GetCount() > 0)
            copy.GetItems(0)->c_Name.clear();
        copy.SetDateTime(ticket.FDateTime + OneSecond);
        // The search's range is lifted before the copy is written through the same table.
        table.CancelRange();
        copy.Save(table);
        // The empty folder marks the copy as one that can not be changed or deleted again from the
        // list.
        return AddCopy(copy, QString());
    } catch (const Exception &failure) {
        Logger()->LogError(QStringLiteral("TDetailData.DeleteTicket: %1").arg(failure.Message()));
        if (error)
            *error = failure.Message();
        return -1;
    }
}

// Returns the list index of the last ticket added, or -1 when nothing was written. The journal is
// opened before the dialog, so a table that can not be opened is reported before the user has
// typed a correction.
int TDetailData::ChangeTicket(const TTicketObject &ticket)
{
    const QString folder = ticket.DayFolder();
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(JournalTableName);
    try {
        table.Open();
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("TDetailData.ChangeTicket: %1").arg(error.Message()));
        MessageBoxes::ShowError(CanNotText(DetailTr("open table") + u' ' + QDir(folder).filePath(JournalTableName), error.Message()),
                                MessageBoxes::CancelButton);
        return -1;
    }
    TCorrection dialog({}, {}, Form());
    ticket.Unpack();
    dialog.Start(ticket);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // Another station may have deleted or corrected it while the dialog was open. The check runs
    // again under the table lock, held until the correction is written: of two stations
    // correcting one ticket, the second finds the first one's annulled copy.
    TCorrectionResult result;
    QString refusal;
    bool refused = false;
    try {
        TTableLock lock(table);
        table.Refresh();
        refused = !CanChange(ticket, refusal);
        if (!refused)
            result = dialog.WriteResults(table);
    } catch (const Exception &error) {
        Logger()->LogError(QStringLiteral("TDetailData.ChangeTicket: %1").arg(error.Message()));
        MessageBoxes::ShowError(DetailTr("Can not change ticket") + u'\n' + error.Message(), MessageBoxes::OkButton);
        return -1;
    }
    // Shown once the journal's lock is let go: no till or station waits for it while the box is open.
    if (refused) {
        MessageBoxes::ShowError(DetailTr("Can not change ticket") + u'\n' + refusal, MessageBoxes::OkButton);
        return -1;
    }
    // An incomplete result is reported, but what did get written is in the journal and is still
    // added to the list below.
    if (!result.Complete) {
        Logger()->LogError(result.Text());
        MessageBoxes::ShowError(result.Text(), MessageBoxes::OkButton);
    }
    // What was written went in order: the annulled copy, then the new tickets.
    int last = -1;
    // Stops at the number written, so results that did not reach the journal are not listed.
    for (int i = 0; i < result.Written.size() && i < dialog.ResultCount(); ++i)
        if (const TCustomTicketContext *written = dialog.GetResult(i))
            last = AddCopy(*written, folder);
    return last;
}

// Proposes the closing time of the last business day in the report's period, or of today without a
// filter. A closing hour before the opening hour lies past midnight: open 10:00, close 02:00, day
// 10 gives 02:00 on day 11.
QDateTime TDetailData::NewTicketMoment() const
{
    const TDravikData &settings = DravikSettings();
    double day = DayNumberToday();
    const TBaseReport *owner = ReportOwner();
    // The owner's filter is used when there is an owner, else the report's own. The floor below
    // drops the time of day from the period's end.
    if (const TReportFilter *filter = owner ? owner->OwnedFilter() : OwnedFilter())
        day = std::floor(filter->GetReportPeriod(0).GetUntilDate());
    QDateTime moment(DayNumberToDate(qint64(day)), settings.CloseTime);
    if (settings.CloseTime < settings.OpenTime)
        moment = moment.addDays(1);
    return moment;
}

int TDetailData::AddTicket()
{
    TNewTicketDlg dialog(Form());
    std::unique_ptr<TCustomTicketContext> made = dialog.CreateTicket(NewTicketMoment());
    if (!made)
        return -1;
    // A ticket of the running day went to a till's live table: like the tills' own tickets of
    // that day it is not changed from here.
    const TNewTicketTable table = NewTicketTable(made->FDateTime, made->FPOS, QDateTime::currentDateTime());
    // A ticket written to the day journal keeps the folder in its first line and can be changed
    // later; for another table the empty folder prevents that.
    const bool archived = table.TableName.compare(JournalTableName, Qt::CaseInsensitive) == 0;
    return AddCopy(*made, archived && made->GetCount() > 0 ? made->GetItems(0)->c_Name : QString());
}

bool TDetailData::MarkForInvoice(TTicketObject &ticket)
{
    ticket.Unpack();
    // Already marked, no journal folder, type 1 or no lines: refused without a message.
    if (ticket.Selected || ticket.DayFolder().isEmpty() || ticket.FType == 1 || ticket.GetCount() == 0)
        return false;
    // The table stays open from one mark to the next. A failed opening drops the object, so the
    // next call tries afresh.
    if (!InvTicketTable || !InvTicketTable->Active()) {
        InvTicketTable = std::make_unique<TTable>();
        InvTicketTable->SetDatabaseName(DravikSettings().InvoicePath);
        InvTicketTable->SetTableName(QStringLiteral("InvTicket.DBF"));
        try {
            InvTicketTable->Open();
        } catch (const Exception &error) {
            Logger()->LogError(QStringLiteral("TDetailData.MarkForInvoice: %1").arg(error.Message()));
            InvTicketTable.reset();
            MessageBoxes::ShowError(DetailTr("Can not open database table"), MessageBoxes::CancelButton);
            return false;
        }
    }
    TTable &table = *InvTicketTable;
    const QDateTime moment = DayNumberToDateTime(ticket.FDateTime);
    // The business day, not the calendar date, goes with the number in the search, so a sale after
    // midnight is filed under the shift it belongs to.
    const QDate workDay = StartShift(moment).date();
    try {
        // No other program marks the ticket between the search and the append.
        TTableLock lock(table);
        table.Refresh();
        TField &number = table.FieldByName(QStringLiteral("TICKET"));
        TField &day = table.FieldByName(QStringLiteral("WORK_DAY"));
        for (table.First(); !table.Eof(); table.Next()) {
            // The number alone is not enough to call it marked: the same number on another
            // business day is another ticket.
            if (number.AsInteger() == ticket.FTicket && day.AsDate() == workDay) {
                MessageBoxes::ShowError(DetailTr("Ticket is already marked"), MessageBoxes::CancelButton);
                return false;
            }
        }
        // The ticket is written to memory before Append, so a failure there leaves no half-filled
        // record.
        QByteArray stream;
        QBuffer buffer(&stream);
        buffer.open(QIODevice::WriteOnly);
        ticket.SaveToStream(buffer);
        table.Append();
        number.SetAsInteger(ticket.FTicket);
        day.SetAsDate(workDay);
        table.FieldByName(QStringLiteral("DATE")).SetAsDateTime(ticket.FDateTime);
        table.FieldByName(QStringLiteral("TIME")).SetAsString(moment.time().toString(QStringLiteral("hh:mm:ss")));
        table.FieldByName(QStringLiteral("TOTAL")).SetAsCurrencyRaw(ticket.SubTotal.Raw());
        // Type 2 tickets carry the client's number in FTypeNr; for the others that number means
        // something else, and 0 is stored.
        table.FieldByName(QStringLiteral("CLIENT")).SetAsInteger(ticket.FSaleType == 2 ? ticket.FTypeNr : 0);
        if (TField *context = table.FindField(QStringLiteral("CONTEXT")))
            context->SetAsBytes(stream);
        table.Post();
    } catch (const Exception &error) {
        // Gives up the record begun by Append, so the table, which stays open, is back in browse
        // state for the next mark.
        if (table.State() != dsBrowse && table.Active())
            table.Cancel();
        Logger()->LogError(QStringLiteral("TDetailData.MarkForInvoice: %1").arg(error.Message()));
        MessageBoxes::ShowError(CanNotText(DetailTr("mark ticket for invoice"), error.Message()), MessageBoxes::CancelButton);
        return false;
    }
    // Set after Post has succeeded, so a failed mark can be tried again; the row is then redrawn
    // in its marked style.
    ticket.Selected = true;
    FDataSource->TicketChanged(FTicketList.IndexOf(&ticket));
    return true;
}
