#include "tickets/TicketModel.h"
#include "tickets/tests/TicketTestLines.h"

#include <gtest/gtest.h>

using namespace TicketTestLines;

namespace {

// Lines and a ticket that write down what their hooks were told.
class TRecordingItem : public TCustomTicketItem {
public:
    explicit TRecordingItem(QStringList *log) : FLog(log) {}
    std::unique_ptr<TCustomTicketItem> CreateOfSameClass() const override { return std::make_unique<TRecordingItem>(FLog); }
    void DoTicketDiscount(Money Percent) override { *FLog << c_Name + " ticket " + Percent.ToPlainString(); }
    void DoClientDiscount(Money Percent) override { *FLog << c_Name + " client " + Percent.ToPlainString(); }
    void DoPriceLevel(int Level) override { *FLog << c_Name + " level " + QString::number(Level); }

private:
    QStringList *FLog;
};

class TRecordingContext : public TCustomTicketContext {
public:
    QStringList Log;
    int Updates = 0;
    std::function<void()> OnUpdate;
    void DoUpdateDiscounts() override
    {
        ++Updates;
        if (OnUpdate)
            OnUpdate();
    }

protected:
    std::unique_ptr<TCustomTicketItem> NewItem() const override
    {
        return std::make_unique<TRecordingItem>(const_cast<QStringList *>(&Log));
    }
};

QStringList Codes(const TCustomTicketContext &context)
{
    QStringList codes;
    for (int i = 0; i < context.GetCount(); ++i)
        codes << QString::number(context.GetItems(i)->n_Code);
    return codes;
}

} // namespace

TEST(TicketContext, BlocksOpenAndCloseInReadingOrder)
{
    struct Case { const char *lines, *shape; };
    const Case cases[] = {
        {"A{ B C} D", "A[B C] D"},
        {"A{ B{ C} D}", "A[B[C] D]"},
        {"A{ B C{} D} E", "A[B C[D]] E"},          // C closes A's block before it opens its own
        {"A{ B{ C}} D", "A[B[C]] D"},              // a second stop bit closes one more block
        {"A} B", "A B"},                           // a stop with no open block closes nothing
        {"A}} B{ C", "A B[C]"},
        {"A{ B{ C{ D}} E} F", "A[B[C[D]] E] F"},
    };
    for (const auto &c : cases) {
        TCustomTicketContext ticket;
        AddLines(ticket, c.lines);
        EXPECT_EQ(Shape(ticket), c.shape) << c.lines;
        for (int i = 0; i < ticket.GetCount(); ++i)
            EXPECT_EQ(ticket.GetItems(i)->FContext, &ticket) << c.lines;
    }
}

TEST(TicketContext, SubtotalCountsProductLinesAboveTheFirstSubtotal)
{
    struct Case { const char *lines, *shape; int qty; const char *subtotal; };
    const Case cases[] = {
        {"F/17 S/18 A*2@1.5 B@3 Sep/16 Sub/2", "F S A B Sep Sub", 3, "6"},
        {"A*0@5 B*2@1 Sub/2", "B Sub", 2, "2"},              // a product of quantity 0 goes
        {"A@2 Sub/2 B*0@1 C*3@1", "A Sub B C", 1, "2"},      // below the subtotal nothing counts or goes
        {"A@2 B*0@1 C*3@1", "A C", 4, "5"},
        {"Menu*2^{ Soup*2@3 Steak*2@4}~", "Menu[Soup Steak]", 2, "14"},   // a menu counts as its own quantity
        {"Combi@5{ X@1 Y*2@0.5}", "Combi[X Y]", 4, "7"},
        {"Q/81*0 P/88*0 A@1", "A", 1, "1"},
        {"A@2{ Note/63@9}", "A[Note]", 1, "2"},
        {"T/0*3@7 Pay/19@10", "T Pay", 0, "0"},
    };
    for (const auto &c : cases) {
        TCustomTicketContext ticket;
        AddLines(ticket, c.lines);
        ticket.UpdateSubtotal();
        EXPECT_EQ(Shape(ticket), c.shape) << c.lines;
        EXPECT_EQ(ticket.Qty, c.qty) << c.lines;
        EXPECT_EQ(ticket.SubTotal, M(c.subtotal)) << c.lines;
        for (int i = 0; i < ticket.GetCount(); ++i) {
            const TCustomTicketItem *line = ticket.GetItems(i);
            if (line->n_Code == N_CODE_SUBTOTAL) {
                EXPECT_EQ(line->n_Qty, c.qty) << c.lines;
                EXPECT_EQ(line->n_TotalPrice, M(c.subtotal)) << c.lines;
                break;
            }
        }
    }

    TCustomTicketContext two;
    AddLines(two, "A@1 Sub/2@0 B@2 Sub2/2@5");
    two.UpdateSubtotal();
    EXPECT_EQ(Find(two, "Sub")->n_TotalPrice, M("1"));
    EXPECT_EQ(Find(two, "Sub2")->n_TotalPrice, M("5"));   // only the first subtotal line is kept up to date
}

TEST(TicketItem, ChangeQtyScalesSubLines)
{
    struct Case { const char *lines; int qty; bool mainOnly; const char *shape; };
    const Case cases[] = {
        {"Menu*2@10^{ Soup*2@3 Steak*4@4}", 3, false, "Menu:3[Soup:3 Steak:6]"},
        {"Menu*3^{ Soup*3 Bread*1}", 2, false, "Menu:2[Soup:2]"},           // 1 × 2 / 3 is 0: the part goes
        {"A*2{ B*2 Note/63*1}", 0, false, "A:0[Note:1]"},                  // 0 removes every product sub-line
        {"A*2{ B*2}", 5, true, "A:5[B:2]"},                                // main line only
        {"A*2{ Share/-90*2 P1*1 P2*1}", 0, false, "A:0[Share:2]"},         // course shares: parts go from the end
        {"A*3{ Share/-90*3 P1*1 P2*5}", 1, false, "A:1[Share:3 P1:1 P2:2]"},
        {"A*2{ Share/-90*2 P1*1 P2*3}", -2, false, "A:-2[Share:2 P1:-1 P2:-2]"},
        {"A*0@2{ B*1}", 2, false, "A:2"},                                  // from 0 there is nothing to scale by
        {"A*0{ Note/63*1}", 2, false, "A:2[Note:1]"},
        {"Q/81*2{ B*2}", 4, false, "Q:4[B:4]"},
        {"T/0*2{ B*2}", 5, false, "T:2[B:2]"},                              // not a product line: unchanged
    };
    for (const auto &c : cases) {
        TCustomTicketContext ticket;
        AddLines(ticket, c.lines);
        TCustomTicketItem *line = ticket.GetItems(0);
        line->ChangeQty(c.qty, c.mainOnly);
        EXPECT_EQ(Shape(*line, true), c.shape) << c.lines << " to " << c.qty;
        EXPECT_EQ(line->n_Price, line->IsProduct() || line->n_Code == 81 ? line->n_UnitPrice * c.qty : line->n_Price) << c.lines;
        if (!c.mainOnly && line->GetCount() > 0) {
            EXPECT_TRUE(line->GetItems(line->GetCount() - 1)->n_ExtCode & ITEM_EXT_CODE_STOP_BLOCK) << c.lines;
        } else if (!c.mainOnly) {
            EXPECT_FALSE(line->GetCombineItem()) << c.lines;   // a block left empty is no block
        }
    }
}

TEST(TicketItem, ChangeQtyScalesAmountsHalfToEven)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "A*2@1.5");
    TCustomTicketItem *a = ticket.GetItems(0);
    a->n_ProductDiscount = M("0.30");
    a->n_TicketDiscount = M("0.10");
    a->n_ClientDiscount = M("0.0003");
    a->n_PromoDiscount = M("0.0001");
    a->n_PromoPercent = M("0.5");
    a->n_PromoType = 3;
    a->ChangeQty(3);
    EXPECT_EQ(a->n_ProductDiscount, M("0.45"));
    EXPECT_EQ(a->n_ClientDiscount, M("0.0004"));   // 0.00045 to even
    EXPECT_EQ(a->n_PromoDiscount, M("0.0002"));    // 0.00015 to even
    EXPECT_EQ(a->n_PromoPercent, M("0.75"));
    EXPECT_EQ(a->n_Discount, M("0.6006"));
    EXPECT_EQ(a->n_Price, M("4.5"));
    EXPECT_EQ(a->n_TotalPrice, M("3.8994"));

    a->n_PromoType = 0;
    a->ChangeQty(6);
    EXPECT_EQ(a->n_PromoPercent, M("0.75"));       // only a promotion of type 3 scales its value
    EXPECT_EQ(a->n_ProductDiscount, M("0.90"));

    // From quantity 0 there is no rate: the parts and the menu price become 0 instead of a division by zero.
    AddLines(ticket, "Menu*0@4^");
    TCustomTicketItem *menu = ticket.GetItems(1);
    menu->n_ProductDiscount = M("1");
    menu->n_MenuPrice = M("9");
    menu->ChangeQty(2);
    EXPECT_EQ(menu->n_ProductDiscount, Money());
    EXPECT_EQ(menu->n_MenuPrice, Money());
    EXPECT_EQ(menu->n_TotalPrice, M("8"));

    AddLines(ticket, "Promo/80*1@2");
    TCustomTicketItem *promo = ticket.GetItems(2);
    promo->n_Price = M("5");
    promo->ChangeQty(3);
    EXPECT_EQ(promo->n_Qty, 3);
    EXPECT_EQ(promo->n_TotalPrice, M("9"));        // (price - unit price) × quantity
    EXPECT_EQ(promo->n_Price, M("5"));
}

TEST(TicketItem, MenuKeepsOnlyWhatItsPartsDoNotCarry)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "Menu*2@10^{ Soup*2@3 Steak*2@4 Bottle@1%}");
    TCustomTicketItem *menu = ticket.GetItems(0);
    menu->n_Discount = M("2");
    menu->n_TotalPrice = M("18");
    menu->CommitMenu();
    EXPECT_EQ(menu->n_MenuPrice, M("20"));
    EXPECT_EQ(menu->n_Price, M("6"));              // 20 - 14 carried by the parts; the deposit is not
    EXPECT_EQ(menu->n_UnitPrice, M("3"));
    EXPECT_EQ(menu->n_TotalPrice, M("4"));
    menu->n_MenuPrice = Money();
    menu->RecoverMenu();
    EXPECT_EQ(menu->n_MenuPrice, M("20"));

    menu->n_Qty = 0;                                // a menu of quantity 0 is priced as one
    menu->n_TotalPrice = M("18");
    menu->CommitMenu();
    EXPECT_EQ(menu->n_UnitPrice, menu->n_Price);

    AddLines(ticket, "Odd*2@0.0003^");
    TCustomTicketItem *odd = ticket.GetItems(1);
    odd->CommitMenu();
    EXPECT_EQ(odd->n_UnitPrice, M("0.0003"));      // 0.0006 / 2
    odd->n_TotalPrice = M("0.0003");
    odd->CommitMenu();
    EXPECT_EQ(odd->n_UnitPrice, M("0.0002"));      // 0.00015 to even

    AddLines(ticket, "Plain*2@5");
    ticket.GetItems(2)->CommitMenu();
    EXPECT_EQ(ticket.GetItems(2)->n_UnitPrice, M("5"));
}

TEST(TicketContext, DiscountsReachTheLinesThroughTheHooks)
{
    TRecordingContext ticket;
    AddLines(ticket, "F/17 S/18 A@10 Menu@20^{ Soup@5 Steak@6}");
    TCustomTicketItem *first = ticket.GetItems(0);

    ticket.SetDiscountPercent(M("10"));
    EXPECT_EQ(first->n_DiscPerc, M("10"));
    EXPECT_EQ(ticket.Log, QStringList({"F ticket 10", "S ticket 10", "A ticket 10", "Menu ticket 10"}));   // menu parts are left alone
    EXPECT_EQ(ticket.Updates, 1);
    EXPECT_EQ(ticket.SubTotal, M("41"));

    ticket.Log.clear();
    ticket.SetTicketDiscount(M("5"));
    EXPECT_EQ(ticket.FDiscountPercent, Money());
    EXPECT_EQ(ticket.FTicketDiscountAmount, M("5"));
    EXPECT_EQ(first->n_DiscPerc, Money());
    EXPECT_EQ(first->n_TicketDiscount, M("5"));
    EXPECT_EQ(ticket.Log, QStringList());
    EXPECT_EQ(ticket.Updates, 2);

    ticket.SetDiscountPercent(M("8"));              // a percentage replaces the amount
    EXPECT_EQ(ticket.FTicketDiscountAmount, Money());
    EXPECT_EQ(first->n_TicketDiscount, Money());

    ticket.Log.clear();
    ticket.SetClientDiscountPercent(M("3"));
    EXPECT_EQ(first->n_ClientDiscount, M("3"));
    EXPECT_EQ(ticket.Log, QStringList({"F client 3", "S client 3", "A client 3", "Menu client 3"}));

    // While the discounts are being updated a new percentage neither clears the amount nor calls
    // the hooks or updates again.
    ticket.SetTicketDiscount(M("4"));
    ticket.Log.clear();
    const int updates = ticket.Updates;
    ticket.OnUpdate = [&] {
        EXPECT_TRUE(first->GetUpdatingDiscounts());
        ticket.SetDiscountPercent(M("7"));
        ticket.SubTotal = M("99");
        ticket.UpdateSubtotal();                    // does nothing meanwhile
        EXPECT_EQ(ticket.SubTotal, M("99"));
    };
    ticket.UpdateDiscounts();
    EXPECT_EQ(ticket.Updates, updates + 1);
    EXPECT_EQ(ticket.FDiscountPercent, M("7"));
    EXPECT_EQ(ticket.FTicketDiscountAmount, M("4"));
    EXPECT_EQ(first->n_TicketDiscount, M("4"));
    EXPECT_EQ(ticket.Log, QStringList());
    EXPECT_FALSE(ticket.FUpdatingDiscounts);

    ticket.OnUpdate = [] { throw Exception("failed"); };
    EXPECT_THROW(ticket.UpdateDiscounts(), Exception);
    EXPECT_FALSE(ticket.FUpdatingDiscounts);        // cleared also after a failure
}

TEST(TicketContext, PriceLevelAppliesTheDiscountsAgain)
{
    TRecordingContext ticket;
    AddLines(ticket, "F/17 S/18 Menu@20^{ Soup@5}");
    ticket.SetClientDiscountPercent(M("3"));
    ticket.SetDiscountPercent(M("10"));
    ticket.Log.clear();

    ticket.SetPriceLevel(1);                        // the current level changes nothing
    EXPECT_EQ(ticket.Log, QStringList());

    ticket.SetPriceLevel(2);
    EXPECT_EQ(ticket.FPriceLevel, 2);
    EXPECT_EQ(ticket.GetItems(0)->n_Qty, 2);
    EXPECT_EQ(ticket.Log, QStringList({"F level 2", "S level 2", "Soup level 2", "Menu level 2",
                                       "F client 3", "S client 3", "Menu client 3",
                                       "F ticket 10", "S ticket 10", "Menu ticket 10"}));
    EXPECT_EQ(ticket.FClientDiscountPercent, M("3"));
    EXPECT_EQ(ticket.FDiscountPercent, M("10"));
    EXPECT_EQ(ticket.GetItems(0)->n_DiscPerc, M("10"));

    ticket.SetTicketDiscount(M("6"));               // an amount is applied again rather than a percentage
    ticket.SetPriceLevel(3);
    EXPECT_EQ(ticket.FDiscountPercent, Money());
    EXPECT_EQ(ticket.FTicketDiscountAmount, M("6"));
    EXPECT_EQ(ticket.GetItems(0)->n_TicketDiscount, M("6"));
    EXPECT_EQ(ticket.GetItems(0)->n_Qty, 3);
}

TEST(TicketContext, AnnulmentNegatesTheTicketAndMarksIt)
{
    struct Case { const char *lines, *shape; };
    const Case cases[] = {
        {"F/17 S/18", "F S"},                                     // two lines: no annulation line
        {"F/17 S/18 A@2", "F S ANNULATION A"},
        {"F/17 S/18 Extra/78 A@2", "F S ANNULATION A"},           // a 2nd-addition line becomes the annulation line
        {"F/17 S/18 Cancel/73", "F S ANNULATION"},
    };
    for (const auto &c : cases) {
        TCustomTicketContext ticket;
        AddLines(ticket, c.lines);
        ticket.Annulate(arInvoiced);
        EXPECT_EQ(Shape(ticket), c.shape) << c.lines;
        if (ticket.GetCount() > 2) {
            EXPECT_EQ(ticket.GetItems(2)->n_Code, N_CODE_ANNULATION) << c.lines;
            EXPECT_EQ(ticket.GetItems(2)->n_ExtType, arInvoiced) << c.lines;
        }
    }

    TCustomTicketContext ticket;
    AddLines(ticket, "F/17 S/18 Menu*2@10^{ Soup*2@3} Sub/2 Pay/19@26 Rest/61@4");
    TCustomTicketItem *menu = Find(ticket, "Menu");
    menu->n_Discount = M("1");
    menu->n_ProductDiscount = M("1");
    menu->n_TotCost = M("3");
    menu->n_Job_Cost = M("0.5");
    menu->n_MenuPrice = M("26");
    menu->n_Selected = 1;
    TCustomTicketItem *rest = Find(ticket, "Rest");
    rest->n_TotalPrice = M("7");
    rest->n_Provis = M("2");
    ticket.UpdateSubtotal();
    ticket.Annulate(arAnnulation);

    EXPECT_EQ(menu->n_Qty, -2);
    EXPECT_EQ(menu->n_Price, M("-20"));
    EXPECT_EQ(menu->n_TotalPrice, M("-20"));
    EXPECT_EQ(menu->n_Discount, M("-1"));
    EXPECT_EQ(menu->n_ProductDiscount, M("-1"));
    EXPECT_EQ(menu->n_TotCost, M("-3"));
    EXPECT_EQ(menu->n_Job_Cost, M("-0.5"));
    EXPECT_EQ(menu->n_MenuPrice, M("-26"));
    EXPECT_EQ(menu->n_Selected, 0);
    EXPECT_EQ(Find(ticket, "Soup")->n_Qty, -2);
    EXPECT_EQ(Find(ticket, "Pay")->n_TotalPrice, M("-26"));
    EXPECT_EQ(rest->n_UnitPrice, M("7"));           // unit price and total exchanged
    EXPECT_EQ(rest->n_TotalPrice, M("4"));
    EXPECT_EQ(rest->n_Price, M("-4"));
    EXPECT_EQ(rest->n_Provis, M("-2"));
    EXPECT_EQ(Find(ticket, "Sub")->n_Qty, -2);
    EXPECT_EQ(Find(ticket, "Sub")->n_TotalPrice, M("-26"));
    EXPECT_EQ(ticket.SubTotal, M("-26"));
}

TEST(TicketContext, InsertItemGoesBeforeTheLastSeparator)
{
    struct Case { const char *lines; int index; const char *shape; };
    const Case cases[] = {
        {"A B", -1, "A B N"},
        {"A Sep/16 B Sep2/16 C", -1, "A Sep B N Sep2 C"},
        {"A B", 1, "A N B"},
        {"A B", 2, "A B N"},
    };
    for (const auto &c : cases) {
        TCustomTicketContext ticket;
        AddLines(ticket, c.lines);
        TCustomTicketItem *n = ticket.InsertItem(c.index, ParseLine(ticket, "N"));
        EXPECT_EQ(n->FContext, &ticket);
        EXPECT_EQ(Shape(ticket), c.shape) << c.lines << " at " << c.index;
    }
    TCustomTicketContext ticket;
    AddLines(ticket, "A");
    EXPECT_THROW(ticket.InsertItem(2, ParseLine(ticket, "N")), ETicketListError);
    EXPECT_THROW(ticket.GetItems(1), ETicketListError);
}

TEST(TicketContext, AddProductInsertsAboveTheSubtotalPart)
{
    struct Case { const char *lines; int level; const char *shape; };
    const Case cases[] = {
        {"F/17 S/18 A Sep/16 Sub/2 Sep2/16 Pay/19", 0, "F S A B Sep Sub Sep2 Pay"},   // before the lowest separator
        {"F/17 S/18 A Sep/16 Sub/2 Sep2/16 Pay/19", 4, "F S A Sep Sub B Sep2 Pay"},   // the walk stops at Level
        {"F/17 S/18 Sep/16 Disc/1704 Pay/19", 0, "F S Sep Disc Pay B"},               // a bare line ends the walk
        {"F/17 Sep/16 Entry/0 Pay/19", 0, "F B Sep Entry Pay"},
    };
    for (const auto &c : cases) {
        TCustomTicketContext ticket;
        AddLines(ticket, c.lines);
        int hookCalls = 0;
        ticket.FProcedureAddCourseNumber = [&](TCustomTicketItem *) { ++hookCalls; };
        auto b = ParseLine(ticket, "B");
        ticket.AddProduct(b, c.level, true);
        EXPECT_FALSE(b) << c.lines;
        EXPECT_EQ(Shape(ticket), c.shape) << c.lines;
        EXPECT_GE(hookCalls, 2) << c.lines;
    }

    TCustomTicketContext empty;
    auto product = ParseLine(empty, "P@2");
    empty.AddProduct(product, 0, false);
    EXPECT_EQ(Codes(empty), QStringList({"17", "18", "1"}));   // an empty ticket is started first
    EXPECT_GT(empty.FDateTime, 40000.0);

    auto text = ParseLine(empty, "T/0");
    empty.AddProduct(text, 0, false);
    ASSERT_TRUE(text);                              // not a product line: it stays the caller's
    EXPECT_EQ(empty.GetCount(), 3);
    text->Add(ParseLine(empty, "X"));               // with a product sub-line it is taken
    empty.AddProduct(text, 0, false);
    EXPECT_FALSE(text);
    EXPECT_EQ(empty.GetCount(), 4);
}

TEST(TicketContext, HeaderValuesReachEveryLine)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "A{ B Pay/19}");
    AddLines(ticket, "C{ D}");
    Find(ticket, "Pay")->n_TypeNr = 3;
    Find(ticket, "C")->SetOrderId(4);

    ticket.SetTicket(5);
    ticket.SetTypeNr(7);
    ticket.SetBusUnit(2);
    ticket.SetDateTime(45000.25);
    EXPECT_EQ(Find(ticket, "B")->n_Ticket, 5);
    EXPECT_EQ(Find(ticket, "B")->n_TypeNr, 7);
    EXPECT_EQ(Find(ticket, "Pay")->n_TypeNr, 3);    // a payment keeps its method
    EXPECT_EQ(Find(ticket, "D")->n_BusinessUnit, 2);
    EXPECT_EQ(Find(ticket, "D")->d_DateTime, 45000.25);

    ticket.SetOrderId(9);                           // lines of another order stay in it
    EXPECT_EQ(Find(ticket, "B")->FOrderId, 9);
    EXPECT_EQ(Find(ticket, "D")->FOrderId, 4);
    ticket.SetOrderId(0);
    EXPECT_EQ(Find(ticket, "D")->FOrderId, 0);

    ticket.SetCorrection(true);                     // top-level lines only
    EXPECT_TRUE(Find(ticket, "A")->GetCorrection());
    EXPECT_FALSE(Find(ticket, "B")->GetCorrection());

    ticket.FOrigTable = 12;
    ticket.SetSaleType(N_SALETYPE_TABLE);
    ticket.SetOrderId(6);
    const auto line = ticket.CreateItem(N_CODE_PAYMENT);
    EXPECT_EQ(line->n_Code, N_CODE_PAYMENT);
    EXPECT_EQ(line->n_DetailCode, N_CODE_PAYMENT);
    EXPECT_EQ(line->n_Ticket, 5);
    EXPECT_EQ(line->n_TypeNr, 7);
    EXPECT_EQ(line->n_SaleType, N_SALETYPE_TABLE);
    EXPECT_EQ(line->d_DateTime, 45000.25);
    EXPECT_EQ(line->n_OrigTable, 12);
    EXPECT_EQ(line->FOrderId, 6);
    EXPECT_EQ(line->GetCPrint(), "-1");             // all print routes
    EXPECT_EQ(line->FContext, &ticket);
    EXPECT_EQ(line->n_BusinessUnit, 0);

    ticket.SetPriceLevel(4);
    ticket.SetDiscountPercent(M("5"));
    ticket.Reset();
    EXPECT_EQ(ticket.GetCount(), 0);
    EXPECT_EQ(ticket.FTicket, 0);
    EXPECT_EQ(ticket.FDateTime, 0.0);
    EXPECT_EQ(ticket.FPriceLevel, 1);
    EXPECT_EQ(ticket.FDiscountPercent, Money());
    EXPECT_EQ(ticket.FOrderId, 0);

    ticket.InitContext();
    EXPECT_EQ(Codes(ticket), QStringList({"17", "18"}));
    EXPECT_GT(ticket.FDateTime, 40000.0);
    EXPECT_EQ(ticket.GetItems(1)->d_DateTime, ticket.FDateTime);
}

TEST(TicketItem, AssignCopiesTheWholeTree)
{
    TRecordingContext ticket;
    AddLines(ticket, "Menu*2@10^{ Soup@3{ Salt/63} Course/89*2}");
    TCustomTicketItem *menu = ticket.GetItems(0);
    menu->c_LongName = "Menu of the day";
    menu->FPromoDetailId = 77;
    menu->SetNoJoin(true);

    auto copy = ticket.CreateItem(0);
    copy->Assign(*menu);
    EXPECT_EQ(Shape(*copy), "Menu[Soup[Salt] Course]");
    EXPECT_EQ(copy->c_LongName, "Menu of the day");
    EXPECT_EQ(copy->FPromoDetailId, 77);
    EXPECT_TRUE(copy->GetNoJoin());
    EXPECT_EQ(copy->CourseId, 2);                   // from the course-change sub-line
    EXPECT_NE(copy->GetItems(0), menu->GetItems(0));
    EXPECT_NE(dynamic_cast<TRecordingItem *>(copy->GetItems(0)->GetItems(0)), nullptr);
    EXPECT_EQ(copy->GetItems(0)->FOwner, copy.get());

    menu->Assign(*menu->GetItems(0));               // from its own sub-line
    EXPECT_EQ(Shape(*menu), "Soup[Salt]");

    TCustomTicketContext other;
    AddLines(other, "Old");
    ticket.SetTicket(8);
    ticket.TableNick = "T4";
    ticket.SetPriceLevel(2);
    other.Assign(ticket);
    EXPECT_EQ(Shape(other), "Soup[Salt]");
    EXPECT_EQ(other.FTicket, 8);
    EXPECT_EQ(other.TableNick, "T4");
    EXPECT_EQ(other.FPriceLevel, 2);
    EXPECT_EQ(other.GetItems(0)->GetItems(0)->FContext, &other);
}

TEST(TicketContext, OpenBlocksNeverOutliveTheirLines)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "A{ B");
    ticket.Clear();
    AddLines(ticket, "C");
    EXPECT_EQ(Shape(ticket), "C");

    ticket.Reset();
    AddLines(ticket, "A*0{ B");
    ticket.UpdateSubtotal();                        // removes A, whose block is open
    AddLines(ticket, "C");
    EXPECT_EQ(Shape(ticket), "C");

    ticket.Reset();
    AddLines(ticket, "A{ B{ C");
    Find(ticket, "A")->Remove(Find(ticket, "B"));
    AddLines(ticket, "D");
    EXPECT_EQ(Shape(ticket), "A[D]");
}

TEST(TicketItem, PrintMask)
{
    struct Case { const char *text; std::int32_t mask; };
    const Case cases[] = {
        {"", 0}, {"x x", 5}, {"$FFFFFFFF", -1}, {"12", 12}, {"$10", 16}, {"$ff", 255}, {"-3", -3},
        {" 7", 7}, {"$1FFFFFFFF", -1}, {"4294967298", 2}, {"X  X", 9}, {"12a", 7}, {"$", 1},
        {"$G1", 7}, {"99999999999999999999", (1 << 20) - 1},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", -1},   // 40 positions: only 32 routes exist
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BinPrint(QString::fromLatin1(c.text)), c.mask) << c.text;
        TCustomTicketItem line;
        line.SetCPrint(QString::fromLatin1(c.text));
        EXPECT_EQ(line.GetCPrint(), QString::number(c.mask)) << c.text;
    }
}

TEST(TicketItem, LineClassesAndTotals)
{
    for (int code : {1, 3, 4, 12})
        EXPECT_TRUE(IsProduct(code)) << code;
    for (int code : {0, 2, 11, 19, 80, 81})
        EXPECT_FALSE(IsProduct(code)) << code;
    for (int code : {19, 21, 22, 23})
        EXPECT_TRUE(IsPayment(code)) << code;
    EXPECT_FALSE(IsPayment(20));

    TCustomTicketContext ticket;
    AddLines(ticket, "A*2@2{ Dep@0.25% Box/0{ X*3@1} Share/-90*2 Share2/-90*1 Note/63}");
    AddLines(ticket, "Msg/4 Disc/1703 Ent/0");
    TCustomTicketItem *a = ticket.GetItems(0);
    EXPECT_EQ(a->GetTotalPrice(), M("7.25"));
    EXPECT_EQ(a->GetTotalWODeposit(), M("7"));
    EXPECT_EQ(a->GetTotalQty(), 6);
    EXPECT_EQ(a->GetDepth(), 2);
    EXPECT_EQ(Find(ticket, "Box")->GetDepth(), 1);
    EXPECT_EQ(Find(ticket, "X")->GetDepth(), 0);
    EXPECT_EQ(a->CountSubItems(), 3);
    EXPECT_EQ(a->FindSubitem(63), Find(ticket, "Note"));
    EXPECT_EQ(a->FindSubitem(99), nullptr);
    EXPECT_TRUE(Find(ticket, "Note")->GetIsRemark());
    EXPECT_TRUE(Find(ticket, "Box")->HasProduct());
    EXPECT_FALSE(Find(ticket, "Note")->HasProduct());
    EXPECT_THROW(a->GetItems(9), ETicketListError);
    EXPECT_EQ(Find(ticket, "X")->GetItems(0), nullptr);   // no sub-lines: none

    Find(ticket, "Ent")->n_ExtCode = ITEM_EXT_CODE_ENTRANCE;
    EXPECT_TRUE(Find(ticket, "Msg")->IsBare());
    EXPECT_TRUE(Find(ticket, "Disc")->IsBare());
    EXPECT_TRUE(Find(ticket, "Ent")->IsBare());
    EXPECT_FALSE(a->IsBare());

    Find(ticket, "X")->n_ClientDiscount = M("0.5");
    Find(ticket, "Dep")->n_ClientDiscount = M("0.25");
    Find(ticket, "Note")->n_ClientDiscount = M("9");      // not a product: not counted
    a->n_TicketDiscount = M("1");
    EXPECT_EQ(a->ClientDiscount(), M("0.75"));
    EXPECT_EQ(ticket.ClientDiscount(), M("0.75"));
    EXPECT_EQ(ticket.GetTicketDiscount(), M("1"));

    a->n_Provis = M("2.7");
    EXPECT_EQ(a->GetAutoQty(), 2);
    a->n_Provis = M("-2.7");
    EXPECT_EQ(a->GetAutoQty(), -2);
    a->SetAutoQty(3);
    EXPECT_EQ(a->n_Provis, M("3"));
}
