#include "tickets/TicketModel.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace TicketStreamImpl {

// Ticket texts are Windows-1252, as the tills write them.
constexpr const char *TextCodePage = "windows-1252";

bool NestedTooDeep(const TCustomTicketItem *line)
{
    int depth = 0;
    for (; line; line = line->FOwner)
        if (++depth > MaxTicketLineNesting)
            return true;
    return false;
}

class RecordWriter {
public:
    void Int(std::int32_t value)
    {
        const quint32 le = qToLittleEndian(quint32(value));
        FBytes.append(reinterpret_cast<const char *>(&le), sizeof le);
    }
    void Float(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        bits = qToLittleEndian(bits);
        FBytes.append(reinterpret_cast<const char *>(&bits), sizeof bits);
    }
    void Amount(Money value) { Float(double(value.Raw()) / double(Money::Scale)); }
    // A 16-bit length and the bytes. The length cannot say more than 65535, so a longer text is cut.
    void Text(const QString &value)
    {
        QByteArray bytes = FEncoder.isValid() ? QByteArray(FEncoder.encode(value)) : value.toLatin1();
        if (bytes.size() > 0xFFFF)
            bytes.truncate(0xFFFF);
        const quint16 le = qToLittleEndian(quint16(bytes.size()));
        FBytes.append(reinterpret_cast<const char *>(&le), sizeof le);
        FBytes.append(bytes);
    }
    void WriteTo(QIODevice &stream) const
    {
        if (stream.write(FBytes) != FBytes.size())
            throw ETicketStreamError(QStringLiteral("The ticket could not be written: %1").arg(stream.errorString()));
    }

private:
    QByteArray FBytes;
    QStringEncoder FEncoder{TextCodePage};
};

class RecordReader {
public:
    explicit RecordReader(QIODevice &stream) : FStream(stream) {}
    std::int32_t Int()
    {
        quint32 le;
        Read(&le, sizeof le);
        return std::int32_t(qFromLittleEndian(le));
    }
    double Float()
    {
        quint64 le;
        Read(&le, sizeof le);
        const quint64 bits = qFromLittleEndian(le);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Back to four decimals, half to even as a stored amount.
    Money Amount()
    {
        const double scaled = Float() * double(Money::Scale);
        if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
            throw ETicketStreamError(QStringLiteral("The ticket holds an amount that is out of range."));
        return Money::FromRaw(std::int64_t(std::nearbyint(scaled)));
    }
    QString Text()
    {
        quint16 le;
        Read(&le, sizeof le);
        QByteArray bytes(qFromLittleEndian(le), Qt::Uninitialized);
        Read(bytes.data(), size_t(bytes.size()));
        return FDecoder.isValid() ? QString(FDecoder.decode(bytes)) : QString::fromLatin1(bytes);
    }

private:
    void Read(void *target, size_t size)
    {
        if (size > 0 && FStream.read(static_cast<char *>(target), qint64(size)) != qint64(size))
            throw ETicketStreamError(QStringLiteral("The ticket data ends in the middle of a line."));
    }

    QIODevice &FStream;
    QStringDecoder FDecoder{TextCodePage};
};

} // namespace TicketStreamImpl

using namespace TicketStreamImpl;

void TCustomTicketItem::MarkBlocksForWriting(bool JournalledOnly)
{
    // The tree is carried by these bits alone: a stale start bit on a line without sub-lines, or a
    // second stop bit, would make a reader hang the following lines in the wrong place. Journal
    // rows leave model-only lines out, so there the block closes on the last line written.
    const TCustomTicketItem *last = nullptr;
    for (const auto &sub : FItemList)
        if (!JournalledOnly || sub->IsJournalled())
            last = sub.get();
    if (last)
        n_ExtCode |= ITEM_EXT_CODE_START_BLOCK;
    else
        n_ExtCode &= ~ITEM_EXT_CODE_START_BLOCK;
    n_ExtCode &= ~ITEM_EXT_CODE_STOP_BLOCK2;
    for (const auto &sub : FItemList) {
        if (sub.get() == last)
            sub->n_ExtCode |= ITEM_EXT_CODE_STOP_BLOCK;
        else if (!JournalledOnly || sub->IsJournalled())
            sub->n_ExtCode &= ~ITEM_EXT_CODE_STOP_BLOCK;
    }
}

void TCustomTicketItem::SaveToStream(QIODevice &Stream)
{
    MarkBlocksForWriting();
    RecordWriter w;
    w.Text(c_Text);
    w.Int(n_Qty);
    w.Int(std::int32_t(std::uint32_t(std::uint64_t(n_PLU))));   // only the low 32 bits are kept
    w.Text(c_Name);
    w.Amount(n_UnitPrice);
    w.Amount(n_Price);
    w.Amount(n_Discount);
    w.Amount(n_DiscPerc);
    w.Amount(n_TotalPrice);
    w.Text(c_Group);
    w.Int(n_Vat);
    w.Amount(n_FixtCost);
    w.Int(n_Ticket);
    w.Float(d_DateTime);
    w.Int(n_Pos);
    w.Int(n_User);
    w.Amount(n_Provis);
    w.Int(n_WhosPro);
    w.Int(n_SaleType);
    w.Int(n_TypeNr);
    w.Text(GetCPrint());
    w.Int(n_Code);
    w.Int(n_Type);
    w.Int(n_SaleAccount);
    w.Int(n_VatAccount);
    w.Int(n_FinAccount);
    w.Int(n_Table);
    w.Int(n_Room);
    w.Int(n_Client);
    w.Int(n_RealQty);
    w.Amount(n_Job_Cost);
    w.Amount(n_Var_Cost);
    w.Amount(n_TotCost);
    w.Int(n_BusinessUnit);
    w.Int(n_ExtCode);
    w.Int(n_ExtType);
    w.Amount(n_OriginPrice);
    w.Amount(n_ProductDiscount);
    w.Amount(n_TicketDiscount);
    w.Amount(n_PercentValue);
    w.Amount(n_ClientDiscount);
    w.Amount(n_PromoDiscount);
    w.Amount(n_PromoPercent);
    w.Int(n_PromoID);
    w.Int(n_PromoType);
    w.Amount(FConceptPrice);
    w.Int(FOrderId);
    w.Amount(FProductDiscountValue);
    w.Int(FProductDiscountType);
    w.Int(n_EntityID);
    w.Int(FOrderNumber);
    w.Int(FOrderNumberCounterId);
    w.Int(FPromoDetailId);
    w.WriteTo(Stream);
    for (const auto &sub : FItemList)
        sub->SaveToStream(Stream);
}

void TCustomTicketItem::LoadFromStream(QIODevice &Stream)
{
    RecordReader r(Stream);
    c_Text = r.Text();
    n_Qty = r.Int();
    n_PLU = r.Int();
    c_Name = r.Text();
    n_UnitPrice = r.Amount();
    n_Price = r.Amount();
    n_Discount = r.Amount();
    n_DiscPerc = r.Amount();
    n_TotalPrice = r.Amount();
    c_Group = r.Text();
    n_Vat = r.Int();
    n_FixtCost = r.Amount();
    n_Ticket = r.Int();
    d_DateTime = r.Float();
    n_Pos = r.Int();
    n_User = r.Int();
    n_Provis = r.Amount();
    n_WhosPro = r.Int();
    n_SaleType = r.Int();
    n_TypeNr = r.Int();
    SetCPrint(r.Text());
    n_Code = r.Int();
    n_DetailCode = n_Code;
    n_Type = r.Int();
    n_SaleAccount = r.Int();
    n_VatAccount = r.Int();
    n_FinAccount = r.Int();
    n_Table = r.Int();
    n_Room = r.Int();
    n_Client = r.Int();
    n_RealQty = r.Int();
    n_Job_Cost = r.Amount();
    n_Var_Cost = r.Amount();
    n_TotCost = r.Amount();
    n_BusinessUnit = r.Int();
    n_ExtCode = r.Int();
    n_ExtType = r.Int();
    n_OriginPrice = r.Amount();
    n_ProductDiscount = r.Amount();
    n_TicketDiscount = r.Amount();
    n_PercentValue = r.Amount();
    n_ClientDiscount = r.Amount();
    n_PromoDiscount = r.Amount();
    n_PromoPercent = r.Amount();
    n_PromoID = r.Int();
    n_PromoType = r.Int();
    FConceptPrice = r.Amount();
    FOrderId = r.Int();
    FProductDiscountValue = r.Amount();
    FProductDiscountType = r.Int();
    n_EntityID = r.Int();
    FOrderNumber = r.Int();
    FOrderNumberCounterId = r.Int();
    FPromoDetailId = r.Int();
    if (IsPayment())
        n_ExtValue = n_TotalPrice;
}

void TCustomTicketContext::SaveToStream(QIODevice &Stream)
{
    for (const auto &line : FItems) {
        if (line->n_Code == N_CODE_FIRSTLINE)
            PutHeaderValues(*line);
        line->SaveToStream(Stream);
    }
}

void TCustomTicketContext::LoadFromStream(QIODevice &Stream)
{
    Reset();
    while (!Stream.atEnd()) {
        auto item = CreateItem(0, 0);
        item->LoadFromStream(Stream);
        if (item->n_Code == N_CODE_FIRSTLINE)
            TakeHeaderValues(*item);
        const bool lastOfMenu = item->n_ExtCode & ITEM_EXT_CODE_STOP_MENU;
        const bool lastLine = item->n_Code == N_CODE_LASTLINE;
        TCustomTicketItem *const block = FGroupList.empty() ? nullptr : FGroupList.back();
        TCustomTicketItem *added = AddItem(std::move(item));
        if (!added) {
            // Folded into an equal part before it: the menu it ends is priced all the same.
            if (lastOfMenu && block)
                block->RecoverMenu();
            continue;
        }
        if (NestedTooDeep(added))
            throw ETicketStreamError(QStringLiteral("The ticket nests its lines too deep."));
        if (lastOfMenu && added->FOwner)
            added->FOwner->RecoverMenu();
        if (lastLine)
            break;
    }
}
