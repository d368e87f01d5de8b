#pragma once
// Builds ticket lines from a compact text and draws a ticket's tree back as text, so that the
// tests can state a ticket in one line.
//
// A line: Name[#plu][/code][*qty][@unitprice][flags], default a product (code 1) of quantity 1 and
// price 0; n_Price and n_TotalPrice are unit price × quantity. Without "#" the product number is
// made from the name, so that lines of one name are one product and lines of two names never join. Flags: '{' opens a block, '}'
// closes one and a second '}' one more, '^' a menu, '~' the last part of a menu, '%' a deposit.
// A tree: names in order, sub-lines in brackets: "F S Menu[Soup Steak] Sub"; Tree builds one
// line with its sub-lines from the same form.
#include "tickets/TicketModel.h"

#include <QBuffer>
#include <QStringList>
#include <gtest/gtest.h>

namespace TicketTestLines {

inline Money M(const char *text)
{
    bool ok = false;
    const Money value = Money::Parse(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << text;
    return value;
}

inline std::int64_t ProductNumberOf(const QString &name)
{
    std::uint32_t hash = 2166136261u;   // FNV-1a, kept positive and below 2^31
    for (const QChar c : name)
        hash = (hash ^ c.unicode()) * 16777619u;
    return std::int64_t(hash & 0x7FFFFFFF);
}

inline std::unique_ptr<TCustomTicketItem> ParseLine(TCustomTicketContext &context, const QString &spec)
{
    qsizetype i = 0;
    const auto readUntil = [&](const QString &stops) {
        const qsizetype start = i;
        while (i < spec.size() && !stops.contains(spec[i]))
            ++i;
        return spec.mid(start, i - start);
    };
    const QString name = readUntil(QStringLiteral("#/*@{}^~%"));
    int code = N_CODE_PRODUCT, qty = 1;
    std::int64_t plu = ProductNumberOf(name);
    Money price;
    std::int32_t ext = 0;
    while (i < spec.size()) {
        const QChar c = spec[i++];
        if (c == u'#')
            plu = readUntil(QStringLiteral("/*@{}^~%")).toLongLong();
        else if (c == u'/')
            code = readUntil(QStringLiteral("*@{}^~%")).toInt();
        else if (c == u'*')
            qty = readUntil(QStringLiteral("@{}^~%")).toInt();
        else if (c == u'@')
            price = Money::Parse(readUntil(QStringLiteral("{}^~%")));
        else if (c == u'{')
            ext |= ITEM_EXT_CODE_START_BLOCK;
        else if (c == u'}')
            ext |= (ext & ITEM_EXT_CODE_STOP_BLOCK) ? ITEM_EXT_CODE_STOP_BLOCK2 : ITEM_EXT_CODE_STOP_BLOCK;
        else if (c == u'^')
            ext |= ITEM_EXT_CODE_START_MENU;
        else if (c == u'~')
            ext |= ITEM_EXT_CODE_STOP_MENU;
        else if (c == u'%')
            ext |= ITEM_EXT_CODE_DEPOSIT_PRODUCT;
    }
    auto line = context.CreateItem(code, 0);
    line->c_Name = name;
    line->n_PLU = plu;
    line->n_Qty = qty;
    line->n_UnitPrice = price;
    line->n_Price = price * qty;
    line->n_TotalPrice = line->n_Price;
    line->n_ExtCode = ext;
    return line;
}

// A line and its sub-lines, added without joining: "Burger#10[Cheese#20@1 Note/63]".
inline std::unique_ptr<TCustomTicketItem> ParseTree(TCustomTicketContext &context, const QString &spec, qsizetype &i)
{
    const qsizetype start = i;
    while (i < spec.size() && spec[i] != u'[' && spec[i] != u']' && spec[i] != u' ')
        ++i;
    auto line = ParseLine(context, spec.mid(start, i - start));
    if (i < spec.size() && spec[i] == u'[') {
        ++i;
        while (i < spec.size() && spec[i] != u']') {
            if (spec[i] == u' ')
                ++i;
            else
                line->Add(ParseTree(context, spec, i), true);
        }
        ++i;
    }
    return line;
}

inline std::unique_ptr<TCustomTicketItem> Tree(TCustomTicketContext &context, const char *spec)
{
    qsizetype i = 0;
    return ParseTree(context, QString::fromUtf8(spec), i);
}

// Feeds the lines through AddItem, in reading order.
inline void AddLines(TCustomTicketContext &context, const char *specs)
{
    for (const QString &spec : QString::fromLatin1(specs).split(u' ', Qt::SkipEmptyParts))
        context.AddItem(ParseLine(context, spec));
}

// With withQty each name is followed by ':' and the line's quantity.
inline QString Shape(const TCustomTicketItem &line, bool withQty = false)
{
    QString text = line.c_Name;
    if (withQty)
        text += u':' + QString::number(line.n_Qty);
    if (line.GetCount() > 0) {
        QStringList subs;
        for (int i = 0; i < line.GetCount(); ++i)
            subs << Shape(*line.GetItems(i), withQty);
        text += u'[' + subs.join(u' ') + u']';
    }
    return text;
}

inline QString Shape(const TCustomTicketContext &context)
{
    QStringList lines;
    for (int i = 0; i < context.GetCount(); ++i)
        lines << Shape(*context.GetItems(i));
    return lines.join(u' ');
}

// The line of that name anywhere in the ticket.
inline TCustomTicketItem *Find(const TCustomTicketItem &line, const QString &name)
{
    for (int i = 0; i < line.GetCount(); ++i) {
        TCustomTicketItem *sub = line.GetItems(i);
        if (sub->c_Name == name)
            return sub;
        if (TCustomTicketItem *found = Find(*sub, name))
            return found;
    }
    return nullptr;
}

inline TCustomTicketItem *Find(const TCustomTicketContext &context, const char *name)
{
    const QString wanted = QString::fromLatin1(name);
    for (int i = 0; i < context.GetCount(); ++i) {
        TCustomTicketItem *line = context.GetItems(i);
        if (line->c_Name == wanted)
            return line;
        if (TCustomTicketItem *found = Find(*line, wanted))
            return found;
    }
    ADD_FAILURE() << "no line " << name;
    return nullptr;
}

// The ticket's stream form.
inline QByteArray SaveTicket(TCustomTicketContext &ticket)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ticket.SaveToStream(buffer);
    return bytes;
}

// A ticket as the new-ticket dialog builds it: header line, products with a menu and a combined
// product, separator, subtotal, payments, last line.
inline void BuildSale(TCustomTicketContext &ticket)
{
    AddLines(ticket, "F/17 S/18 Cola*2@2.5 Menu*1@18^{ Soup@4.25 Steak@11.5{~ Sauce/0 Fries@0}} "
                     "Combi@3{ Part/0*2} Sep/16 Sub/2 Cash/19@20 Card/19@10.7 Back/22@-2 End/20");
    ticket.SetPos(3);
    ticket.SetUser(7);
    ticket.SetSaleType(N_SALETYPE_TABLE);
    ticket.SetTypeNr(12);
    ticket.SetBusUnit(2);
    ticket.SetEntityID(5);
    ticket.SetTicket(4711);
    ticket.SetDateTime(45456.5);
    ticket.SetOrderId(31);
    ticket.SetPriceLevel(2);
    ticket.SetClientDiscountPercent(M("2.5"));
    ticket.SetDiscountPercent(M("10"));
    TCustomTicketItem *cola = Find(ticket, "Cola");
    cola->c_Group = "DRK";
    cola->n_PLU = 100234;
    cola->n_Vat = 2;
    cola->n_PercentValue = M("21");
    cola->n_ProductDiscount = M("0.3333");
    cola->n_Discount = M("0.3333");
    cola->n_TotalPrice = M("4.6667");
    cola->c_Text = QString::fromUtf8("Cola Café € 2 x 2.50");
    cola->FOrderNumber = 118;
    cola->FOrderNumberCounterId = 4;
    cola->SetCPrint("x x");
    Find(ticket, "Card")->n_TypeNr = 4;
    ticket.UpdateSubtotal();
}

} // namespace TicketTestLines
