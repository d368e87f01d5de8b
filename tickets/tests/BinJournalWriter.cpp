#include "tickets/tests/BinJournalWriter.h"

#include "platform/os/Exception.h"

#include <QDate>
#include <QFile>
#include <QStringEncoder>
#include <bit>
#include <cmath>
#include <vector>

namespace BinJournalWriting {

[[noreturn]] void Refuse(const QString &what)
{
    throw Exception(QStringLiteral("The binary journal can not hold %1").arg(what));
}

// Appends `count` little-endian bytes of `value`.
void Put(QByteArray &out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The flag block, written one bit at a time: bit n is bit n % 8 of byte n / 8.
class TFlagBlock {
public:
    explicit TFlagBlock(int bytes) : FBytes(std::size_t(bytes), 0) {}
    void Field(std::uint32_t value, int width)
    {
        if (width < 32 && value >> width)
            Refuse(QStringLiteral("%1 in a %2-bit field").arg(value).arg(width));
        for (int i = 0; i < width; ++i, ++FBit) {
            if (value & (1u << i))
                FBytes[std::size_t(FBit / 8)] |= std::uint8_t(1u << (FBit % 8));
        }
    }
    void AppendTo(QByteArray &out) const
    {
        for (const std::uint8_t byte : FBytes)
            out.append(char(byte));
    }

private:
    std::vector<std::uint8_t> FBytes;
    int FBit = 0;
};

// A sized value: the size code chosen and the number stored in the bytes that code selects.
struct TSized {
    int Code = 0;
    int Bytes = 0;
};

// Tables as the layout lists them: the smallest code whose byte count holds the value.
TSized InOneOrTwo(std::uint32_t n, const char *what)    // 0: 1 byte, 1: 2 bytes
{
    if (n < 0x100) return {0, 1};
    if (n < 0x10000) return {1, 2};
    Refuse(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(n));
}
TSized InTwoOrThree(std::uint32_t n, const char *what)  // 0: 2 bytes, 1: 3 bytes
{
    if (n < 0x10000) return {0, 2};
    if (n < 0x1000000) return {1, 3};
    Refuse(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(n));
}
TSized UpToThree(std::uint32_t n, const char *what)     // 0, 1, 2, 3 bytes
{
    if (n == 0) return {0, 0};
    if (n < 0x100) return {1, 1};
    if (n < 0x10000) return {2, 2};
    if (n < 0x1000000) return {3, 3};
    Refuse(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(n));
}
TSized NoneOrThree(std::uint32_t n, const char *what)   // 0 or 3 bytes
{
    if (n == 0) return {0, 0};
    if (n < 0x1000000) return {1, 3};
    Refuse(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(n));
}
TSized NoneOrOne(std::uint32_t n, const char *what)     // 0 or 1 byte
{
    if (n == 0) return {0, 0};
    if (n < 0x100) return {1, 1};
    Refuse(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(n));
}
TSized MoneySize(std::uint32_t n)                       // 0, 2, 3, 4 bytes
{
    if (n == 0) return {0, 0};
    if (n < 0x10000) return {1, 2};
    if (n < 0x1000000) return {2, 3};
    return {3, 4};
}

// The widest of one field over the lines of a ticket.
TSized Widest(TSized a, TSized b)
{
    return a.Code >= b.Code ? a : b;
}

std::uint32_t NonNegative(std::int64_t value, const char *what)
{
    if (value < 0 || value > 0xFFFFFFFFLL)
        Refuse(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(value));
    return std::uint32_t(value);
}

// A signed whole number with its sign in bit 0.
std::uint32_t SignInBitZero(std::int64_t value, const char *what)
{
    const std::int64_t magnitude = value < 0 ? -value : value;
    if (magnitude > 0x7FFFFF)
        Refuse(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(value));
    return std::uint32_t(magnitude) * 2 + (value < 0 ? 1 : 0);
}

std::uint32_t WholeMoney(Money value, const char *what)
{
    if (value.Raw() % Money::Scale != 0)
        Refuse(QStringLiteral("the fraction of %1 %2").arg(QLatin1String(what), value.ToPlainString()));
    return NonNegative(value.Raw() / Money::Scale, what);
}

// Hundredths in bits 0-6, the sign in bit 7, the whole units above.
std::uint32_t Cents(Money value, const char *what)
{
    const std::int64_t magnitude = value.Abs().Raw();
    if (magnitude % 100 != 0 || magnitude / Money::Scale >= (1 << 24))
        Refuse(QStringLiteral("%1 %2").arg(QLatin1String(what), value.ToPlainString()));
    const auto units = std::uint32_t(magnitude / Money::Scale);
    const auto hundredths = std::uint32_t(magnitude % Money::Scale / 100);
    return units << 8 | (value.Raw() < 0 ? 0x80u : 0u) | hundredths;
}

// Ten-thousandths in bits 0-13, the sign in bit 14, the whole units above.
std::uint32_t TenThousandths(Money value, const char *what)
{
    const std::int64_t magnitude = value.Abs().Raw();
    if (magnitude / Money::Scale >= (1 << 17))
        Refuse(QStringLiteral("%1 %2").arg(QLatin1String(what), value.ToPlainString()));
    const auto units = std::uint32_t(magnitude / Money::Scale);
    const auto fraction = std::uint32_t(magnitude % Money::Scale);
    return units << 15 | (value.Raw() < 0 ? 0x4000u : 0u) | fraction;
}

// Date in the high word (year - 1980, month, day), time in the low word (hour, minute, seconds / 2).
std::uint32_t DosStamp(double dateTime)
{
    double whole = std::floor(dateTime);
    auto seconds = std::int64_t(std::llround((dateTime - whole) * 86400.0));
    if (seconds == 86400) {
        whole += 1;
        seconds = 0;
    }
    const QDate date = QDate(1899, 12, 30).addDays(std::int64_t(whole));
    if (!date.isValid() || date.year() < 1980 || date.year() > 1980 + 127 || seconds % 2 != 0)
        Refuse(QStringLiteral("the date and time %1").arg(dateTime, 0, 'f', 8));
    const auto day = std::uint32_t((date.year() - 1980) << 9 | date.month() << 5 | date.day());
    const auto time = std::uint32_t((seconds / 3600) << 11 | (seconds / 60 % 60) << 5 | (seconds % 60) / 2);
    return day << 16 | time;
}

QByteArray RemarkBytes(const QString &remark)
{
    QStringEncoder encoder("windows-1252");
    QByteArray bytes = encoder(remark);
    if (encoder.hasError() || bytes.contains('\0'))
        Refuse(QStringLiteral("the remark %1").arg(remark));
    return bytes;
}

} // namespace BinJournalWriting

using namespace BinJournalWriting;

TBinJournalWriter::TBinJournalWriter(int version) : FVersion(version)
{
    if (version < 0 || version > 4)
        Refuse(QStringLiteral("version %1").arg(version));
}

void TBinJournalWriter::AddTicket(const TTicket &ticket)
{
    const bool newLayout = FVersion == 0 || FVersion >= 3;
    const int flagBytes = newLayout ? 9 : 8;
    const int productBits = newLayout ? 13 : 11;
    const int paymentBits = FVersion == 1 ? 5 : 7;
    const TJournalTicketHeader &h = ticket.TicketHeader;
    const auto &products = ticket.Products();
    const auto &payments = ticket.Payments();

    std::int32_t staffCode = payments.empty() ? 0 : payments.front()->StaffCode;
    for (const auto &payment : payments) {
        if (payment->StaffCode != staffCode)
            Refuse(QStringLiteral("two staff codes in one ticket"));
    }
    if (h.nPriceLevel < 1 || h.nPriceLevel > 8)
        Refuse(QStringLiteral("the price level %1").arg(h.nPriceLevel));
    if (h.nSaleType < 0 || h.nSaleType > 7)
        Refuse(QStringLiteral("the sale type %1").arg(h.nSaleType));
    QByteArray remark;
    if (!ticket.Remark.isEmpty()) {
        if (FVersion < 3)
            Refuse(QStringLiteral("a remark in version %1").arg(FVersion));
        remark = RemarkBytes(ticket.Remark);
    }

    const std::uint32_t pos = NonNegative(h.nPOS, "the till"), number = NonNegative(h.nTicket, "the ticket number"),
                        user = NonNegative(h.nUser, "the user"), typeNr = WholeMoney(h.nTypeNr, "the sale-type number"),
                        staff = NonNegative(staffCode, "the staff code"), unit = NonNegative(h.nBusUnit, "the business unit"),
                        couverts = SignInBitZero(ticket.Couverts, "couverts");
    const TSized posSize = InOneOrTwo(pos, "the till"), numberSize = InTwoOrThree(number, "the ticket number"),
                 userSize = InOneOrTwo(user, "the user"), typeNrSize = UpToThree(typeNr, "the sale-type number"),
                 staffSize = NoneOrThree(staff, "the staff code"), unitSize = NoneOrOne(unit, "the business unit"),
                 couvertsSize = NoneOrOne(couverts, "couverts");

    // Each line's stored numbers, then the widest size of each column.
    struct ProductValues {
        std::uint32_t qty, plu, disc, total, weight, cost, saleAcc, vatAcc, prodDisc, ticketDisc;
        Money vat;
    };
    std::vector<ProductValues> lines;
    TSized qtyS, pluS, discS, totalS, weightS, costS, saleAccS, vatAccS, vatS, prodDiscS, ticketDiscS;
    for (const auto &p : products) {
        if (p->nWeight != std::trunc(p->nWeight))
            Refuse(QStringLiteral("the real quantity %1").arg(p->nWeight));
        ProductValues v {SignInBitZero(p->nNr, "a quantity"), WholeMoney(p->nPlu, "a product number"),
                         Cents(p->nDisc, "a discount"), Cents(p->nTotalPr, "a total price"),
                         SignInBitZero(std::int64_t(p->nWeight), "a real quantity"), Cents(p->nCost, "a cost"),
                         NonNegative(p->nSaleAcc, "a sales account"), NonNegative(p->nVatAcc, "a VAT account"),
                         Cents(p->nProdDiscount, "a product discount"), Cents(p->nTicketDiscount, "a ticket discount"),
                         p->nVatPercent};
        qtyS = Widest(qtyS, UpToThree(v.qty, "a quantity"));
        pluS = Widest(pluS, UpToThree(v.plu, "a product number"));
        discS = Widest(discS, MoneySize(v.disc));
        totalS = Widest(totalS, MoneySize(v.total));
        weightS = Widest(weightS, UpToThree(v.weight, "a real quantity"));
        costS = Widest(costS, MoneySize(v.cost));
        saleAccS = Widest(saleAccS, UpToThree(v.saleAcc, "a sales account"));
        vatAccS = Widest(vatAccS, UpToThree(v.vatAcc, "a VAT account"));
        // VAT percent: a whole percent in one byte, else two bytes of cents.
        const Money vat = p->nVatPercent;
        if (vat.IsZero())
            vatS = Widest(vatS, {0, 0});
        else if (vat.Raw() % Money::Scale == 0 && vat.Raw() > 0 && vat.Raw() < 256 * Money::Scale)
            vatS = Widest(vatS, {1, 1});
        else if (Cents(vat, "a VAT percent") < 0x10000)
            vatS = Widest(vatS, {2, 2});
        else
            Refuse(QStringLiteral("the VAT percent %1").arg(vat.ToPlainString()));
        prodDiscS = Widest(prodDiscS, MoneySize(v.prodDisc));
        ticketDiscS = Widest(ticketDiscS, MoneySize(v.ticketDisc));
        lines.push_back(v);
    }

    struct PaymentValues {
        std::uint32_t total, rate, whos, account, method;
    };
    std::vector<PaymentValues> paymentLines;
    bool withRate = false;
    for (const auto &p : payments)
        withRate = withRate || p->nRate != Money::FromInt(1);
    TSized amountS, whosS, accountS, methodS;
    for (const auto &p : payments) {
        PaymentValues v {Cents(p->nTotalPr, "a payment"), withRate ? TenThousandths(p->nRate, "a rate") : 0,
                         NonNegative(p->Whos, "Whos"), NonNegative(p->nFinAccount, "a ledger account"),
                         NonNegative(p->nTypeNr, "a payment method")};
        amountS = Widest(amountS, MoneySize(v.total));
        whosS = Widest(whosS, UpToThree(v.whos, "Whos"));
        accountS = Widest(accountS, UpToThree(v.account, "a ledger account"));
        methodS = Widest(methodS, UpToThree(v.method, "a payment method"));
        paymentLines.push_back(v);
    }

    TFlagBlock flags(flagBytes);
    flags.Field(std::uint32_t(products.size()), productBits);
    flags.Field(std::uint32_t(payments.size()), paymentBits);
    flags.Field(posSize.Code, 1);
    flags.Field(numberSize.Code, 1);
    flags.Field(userSize.Code, 1);
    flags.Field(std::uint32_t(h.nSaleType), 3);
    flags.Field(typeNrSize.Code, 3);
    flags.Field(std::uint32_t(h.nPriceLevel - 1), 3);
    flags.Field(staffSize.Code, 1);
    flags.Field(unitSize.Code, 1);
    flags.Field(couvertsSize.Code, 1);
    if (FVersion >= 3)
        flags.Field(remark.isEmpty() ? 0 : 1, 1);
    for (const TSized &s : {qtyS, pluS, discS, totalS, weightS, costS, saleAccS, vatAccS, vatS, prodDiscS, ticketDiscS})
        flags.Field(s.Code, 2);
    flags.Field(amountS.Code, 2);
    flags.Field(withRate ? 1 : 0, 1);
    flags.Field(whosS.Code, 2);
    flags.Field(accountS.Code, 2);
    flags.Field(methodS.Code, 2);
    flags.AppendTo(FRecords);

    Put(FRecords, pos, posSize.Bytes);
    Put(FRecords, number, numberSize.Bytes);
    Put(FRecords, user, userSize.Bytes);
    Put(FRecords, DosStamp(h.dDateTime), 4);
    Put(FRecords, typeNr, typeNrSize.Bytes);
    Put(FRecords, staff, staffSize.Bytes);
    Put(FRecords, unit, unitSize.Bytes);
    Put(FRecords, couverts, couvertsSize.Bytes);
    if (!remark.isEmpty())
        FRecords.append(remark).append('\0');

    for (const ProductValues &v : lines) {
        Put(FRecords, v.qty, qtyS.Bytes);
        Put(FRecords, v.plu, pluS.Bytes);
        Put(FRecords, v.disc, discS.Bytes);
        Put(FRecords, v.total, totalS.Bytes);
        Put(FRecords, v.weight, weightS.Bytes);
        Put(FRecords, v.cost, costS.Bytes);
        Put(FRecords, v.saleAcc, saleAccS.Bytes);
        Put(FRecords, v.vatAcc, vatAccS.Bytes);
        const std::uint32_t vat = vatS.Code >= 2 ? Cents(v.vat, "a VAT percent") : std::uint32_t(v.vat.Raw() / Money::Scale);
        Put(FRecords, vat, vatS.Bytes);
        Put(FRecords, v.prodDisc, prodDiscS.Bytes);
        Put(FRecords, v.ticketDisc, ticketDiscS.Bytes);
    }
    for (const PaymentValues &v : paymentLines) {
        Put(FRecords, v.total, amountS.Bytes);
        if (withRate)
            Put(FRecords, v.rate, 4);
        Put(FRecords, v.whos, whosS.Bytes);
        Put(FRecords, v.account, accountS.Bytes);
        Put(FRecords, v.method, methodS.Bytes);
    }
    ++FTicketCount;
}

QByteArray TBinJournalWriter::Bytes() const
{
    if (FTicketCount >= (1 << 24))
        Refuse(QStringLiteral("%1 tickets").arg(FTicketCount));
    QByteArray body;
    Put(body, std::uint32_t(FTicketCount), 3);
    body.append(FRecords);
    QByteArray file;
    file.append(char(FVersion));
    if (FVersion == 4) {
        std::uint32_t sum = 0;
        for (const char byte : body)
            sum = std::rotl(sum, 2) ^ std::uint8_t(byte);
        Put(file, sum, 4);
    }
    return file + body;
}

void TBinJournalWriter::WriteFile(const QString &path) const
{
    const QByteArray bytes = Bytes();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(QStringLiteral("Can not write %1: %2").arg(path, file.errorString()));
}
