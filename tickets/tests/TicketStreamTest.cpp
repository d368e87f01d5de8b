#include "tickets/TicketModel.h"
#include "tickets/tests/TicketTestLines.h"

#include <QBuffer>
#include <QDataStream>
#include <gtest/gtest.h>
#include <limits>

using namespace TicketTestLines;

namespace {

void LoadTicket(TCustomTicketContext &ticket, const QByteArray &bytes, qint64 *endPosition = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ticket.LoadFromStream(buffer);
    if (endPosition)
        *endPosition = buffer.pos();
}

} // namespace

TEST(TicketStream, RecordLayout)
{
    TCustomTicketContext ticket;
    auto line = ticket.CreateItem(N_CODE_PAYMENT);
    line->c_Text = "ab";
    line->n_Qty = 2;
    line->n_PLU = 0x123456789;                      // only the low 32 bits are written
    line->c_Name = QString::fromUtf8("€");
    line->n_UnitPrice = M("1.5");
    line->n_TotalPrice = M("-12.3456");
    line->c_Group = "G";
    line->n_Ticket = 9;
    line->d_DateTime = 45000.75;
    line->n_Print = 5;
    line->n_ExtCode = ITEM_EXT_CODE_READONLY;
    line->n_PromoID = 66;
    line->FPromoDetailId = 53;

    QByteArray expected;
    QDataStream out(&expected, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    const auto text = [&](const QByteArray &bytes) { out << quint16(bytes.size()); out.writeRawData(bytes.constData(), int(bytes.size())); };
    text("ab");
    out << qint32(2) << qint32(0x23456789);
    text("\x80");                                   // Windows-1252
    out << 1.5 << 0.0 << 0.0 << 0.0 << -12.3456;    // unit price, price, discount, percentage, total
    text("G");
    out << qint32(0) << 0.0 << qint32(9) << 45000.75;   // VAT, fixed cost, ticket, date-time
    out << qint32(0) << qint32(0) << 0.0 << qint32(0) << qint32(0) << qint32(0);   // till, user, provision, receiver, sale type, type nr
    text("5");
    out << qint32(N_CODE_PAYMENT);
    for (int i = 0; i < 8; ++i)                     // type, accounts, table, room, client, real quantity
        out << qint32(0);
    out << 0.0 << 0.0 << 0.0 << qint32(0) << qint32(ITEM_EXT_CODE_READONLY) << qint32(0);
    for (int i = 0; i < 7; ++i)                     // origin price to promotion percentage
        out << 0.0;
    out << qint32(66) << qint32(0) << 0.0 << qint32(0) << 0.0 << qint32(0);   // promotion, type, concept price, order, discount value, type
    out << qint32(0) << qint32(0) << qint32(0) << qint32(53);   // entity, order number, counter, promotion detail

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    line->SaveToStream(buffer);
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    auto back = ticket.CreateItem(0);
    back->LoadFromStream(buffer);
    EXPECT_TRUE(buffer.atEnd());
    EXPECT_EQ(back->n_PLU, 0x23456789);
    EXPECT_EQ(back->c_Name, QString::fromUtf8("€"));
    EXPECT_EQ(back->n_TotalPrice, M("-12.3456"));
    EXPECT_EQ(back->n_ExtValue, M("-12.3456"));     // a payment's amount
    EXPECT_EQ(back->n_DetailCode, N_CODE_PAYMENT);
    EXPECT_EQ(back->d_DateTime, 45000.75);
    EXPECT_EQ(back->FPromoDetailId, 53);
}

TEST(TicketStream, TicketRoundTripsByteExact)
{
    TCustomTicketContext ticket;
    BuildSale(ticket);
    const QByteArray bytes = SaveTicket(ticket);

    TCustomTicketContext read;
    qint64 end = 0;
    LoadTicket(read, bytes + "trailing", &end);
    EXPECT_EQ(end, bytes.size());                   // the last line ends the reading
    EXPECT_EQ(Shape(read), Shape(ticket));
    EXPECT_EQ(Shape(read), "F S Cola Menu[Soup Steak[Sauce Fries]] Combi[Part] Sep Sub Cash Card Back End");
    EXPECT_EQ(SaveTicket(read), bytes);

    // Header values come back from the first line.
    EXPECT_EQ(read.FTicket, 4711);
    EXPECT_EQ(read.FPOS, 3);
    EXPECT_EQ(read.FUser, 7);
    EXPECT_EQ(read.FSaleType, N_SALETYPE_TABLE);
    EXPECT_EQ(read.FTypeNr, 12);
    EXPECT_EQ(read.FBusUnit, 2);
    EXPECT_EQ(read.FEntityID, 5);
    EXPECT_EQ(read.FDateTime, 45456.5);
    EXPECT_EQ(read.FOrderId, 31);
    EXPECT_EQ(read.FPriceLevel, 2);
    EXPECT_EQ(read.FDiscountPercent, M("10"));
    EXPECT_EQ(read.FClientDiscountPercent, M("2.5"));

    const TCustomTicketItem *cola = Find(read, "Cola");
    EXPECT_EQ(cola->c_Text, QString::fromUtf8("Cola Café € 2 x 2.50"));
    EXPECT_EQ(cola->n_TotalPrice, M("4.6667"));
    EXPECT_EQ(cola->GetCPrint(), "5");
    EXPECT_EQ(cola->FOrderNumber, 118);
    EXPECT_EQ(Find(read, "Card")->n_TypeNr, 4);
    EXPECT_EQ(Find(read, "Card")->n_ExtValue, M("10.7"));
    EXPECT_EQ(Find(read, "Menu")->n_MenuPrice, M("33.75"));   // its parts when the last part is read: 4.25 + 11.5 + 18
}

TEST(TicketStream, BlockBitsCarryTheTree)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "A{ B C D} E");
    // Stale bits from elsewhere must not bend the tree: a start bit on a line without sub-lines
    // and a second stop bit.
    Find(ticket, "B")->n_ExtCode |= ITEM_EXT_CODE_START_BLOCK | ITEM_EXT_CODE_STOP_BLOCK;
    Find(ticket, "C")->n_ExtCode |= ITEM_EXT_CODE_STOP_BLOCK2;
    const QByteArray bytes = SaveTicket(ticket);

    EXPECT_TRUE(Find(ticket, "A")->GetCombineItem());
    for (const char *name : {"B", "C"})
        EXPECT_EQ(Find(ticket, name)->n_ExtCode & (ITEM_EXT_CODE_START_BLOCK | ITEM_EXT_CODE_STOP_BLOCK | ITEM_EXT_CODE_STOP_BLOCK2), 0) << name;
    EXPECT_EQ(Find(ticket, "D")->n_ExtCode & ITEM_EXT_CODE_STOP_BLOCK, ITEM_EXT_CODE_STOP_BLOCK);

    TCustomTicketContext read;
    LoadTicket(read, bytes);
    EXPECT_EQ(Shape(read), "A[B C D] E");
}

TEST(TicketStream, DamagedDataFailsClearly)
{
    TCustomTicketContext ticket;
    BuildSale(ticket);
    const QByteArray bytes = SaveTicket(ticket);

    TCustomTicketContext read;
    EXPECT_THROW(LoadTicket(read, bytes.left(bytes.size() - 3)), ETicketStreamError);
    EXPECT_EQ(Shape(read), "F S Cola Menu[Soup Steak[Sauce Fries]] Combi[Part] Sep Sub Cash Card Back");   // what was read stays

    // An amount that is not a number: the unit price of a record whose texts are empty comes
    // after two empty texts and two integers.
    TCustomTicketContext one;
    one.Add(one.CreateItem(N_CODE_PRODUCT))->n_UnitPrice = M("1");
    QByteArray damaged = SaveTicket(one);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(damaged.mid(12, 8), QByteArray::fromHex("000000000000f03f"));
    damaged.replace(12, 8, QByteArray(reinterpret_cast<const char *>(&nan), 8));
    EXPECT_THROW(LoadTicket(read, damaged), ETicketStreamError);

    // Blocks nested far deeper than any ticket.
    TCustomTicketContext deep;
    TCustomTicketItem *line = deep.Add(deep.CreateItem(N_CODE_PRODUCT));
    for (int i = 0; i < 150; ++i) {
        auto sub = deep.CreateItem(N_CODE_PRODUCT);
        TCustomTicketItem *next = sub.get();
        line->Add(std::move(sub), true);
        line = next;
    }
    TCustomTicketContext readDeep;
    EXPECT_THROW(LoadTicket(readDeep, SaveTicket(deep)), ETicketStreamError);
    EXPECT_EQ(readDeep.GetCount(), 1);
}

TEST(TicketStream, TextLimitsAndProductNumbers)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "A B");
    ticket.GetItems(0)->c_Name = QString(70000, u'a');   // a 16-bit length keeps at most 65535 characters
    ticket.GetItems(0)->n_PLU = 3000000000;              // beyond 31 bits: read back with the sign of bit 31
    TCustomTicketContext read;
    LoadTicket(read, SaveTicket(ticket));
    EXPECT_EQ(read.GetItems(0)->c_Name.size(), 65535);
    EXPECT_EQ(read.GetItems(0)->n_PLU, 3000000000LL - 4294967296LL);
    EXPECT_EQ(Shape(read), QString(65535, u'a') + " B");
}
