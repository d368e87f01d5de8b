#include "tickets/TicketModel.h"
#include "tickets/tests/TicketTestLines.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace TicketTestLines;

namespace TicketJoinTests {

using TChange = std::function<void(TCustomTicketItem &t, TCustomTicketItem &s)>;

struct JoinCase {
    const char *what;
    const char *target;
    const char *offered;
    TChange change;
    bool joined;
    const char *after;   // the target with its quantities afterwards
};

void Both(TCustomTicketItem &t, TCustomTicketItem &s, const std::function<void(TCustomTicketItem &)> &set)
{
    set(t);
    set(s);
}

// A ticket of a menu, whose parts were added without joining, and a cola, saved to the stream
// form and read back into `read`.
void ReadBackMenu(TCustomTicketContext &read, const char *menuSpec, std::initializer_list<const char *> parts)
{
    TCustomTicketContext ticket;
    ticket.InitContext();
    auto menu = Tree(ticket, menuSpec);
    for (const char *part : parts)
        menu->Add(Tree(ticket, part), true);
    ticket.Add(std::move(menu));
    ticket.Add(Tree(ticket, "Cola#1"));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ticket.SaveToStream(buffer);
    buffer.seek(0);
    read.LoadFromStream(buffer);
}

} // namespace TicketJoinTests

using namespace TicketJoinTests;

TEST(TicketJoin, CaseTable)
{
    const std::vector<JoinCase> cases = {
        // equal lines
        {"equal products", "Cola#1@2", "Cola#1*2@2", nullptr, true, "Cola:3"},
        {"names are not compared", "Cola#1@2", "Coke#1@2", nullptr, true, "Cola:2"},
        {"another price", "Cola#1@2", "Cola#1@2.5", nullptr, false, "Cola:1"},
        {"another product", "Cola#1@2", "Cola#2@2", nullptr, false, "Cola:1"},
        {"same day, other hour", "Cola#1", "Cola#1",
         [](auto &t, auto &s) { t.d_DateTime = 45000.3; s.d_DateTime = 45000.9; }, true, "Cola:2"},
        {"another day", "Cola#1", "Cola#1",
         [](auto &t, auto &s) { t.d_DateTime = 45000.9; s.d_DateTime = 45001.1; }, false, "Cola:1"},
        {"quantity-set promotion offered", "Cola#1", "Set#1/81", nullptr, true, "Cola:2"},
        {"text line offered", "Cola#1", "Cola#1/0", nullptr, false, "Cola:1"},
        {"a remark mark absorbs nothing", "Note#1/-64", "Note#1", nullptr, false, "Note:1"},
        {"annulled line", "Cola#1*3@2", "Cola#1/3*-1@2", nullptr, true, "Cola:2"},
        // NoJoin on either side
        {"target never joins", "Cola#1", "Cola#1", [](auto &t, auto &) { t.SetNoJoin(true); }, false, "Cola:1"},
        {"offered never joins", "Cola#1", "Cola#1", [](auto &, auto &s) { s.SetNoJoin(true); }, false, "Cola:1"},
        // promotion, discount, provision, order
        {"another promotion", "Cola#1", "Cola#1", [](auto &, auto &s) { s.n_PromoID = 5; }, false, "Cola:1"},
        {"another discount percentage", "Cola#1", "Cola#1", [](auto &, auto &s) { s.n_DiscPerc = M("10"); }, false,
         "Cola:1"},
        {"another provision receiver", "Cola#1", "Cola#1", [](auto &, auto &s) { s.n_WhosPro = 3; }, false, "Cola:1"},
        {"another order of a numbered ticket", "Cola#1", "Cola#1",
         [](auto &t, auto &s) {
             Both(t, s, [](auto &l) { l.n_Ticket = 5; });
             s.FOrderId = 2;
         },
         false, "Cola:1"},
        {"another order before numbering", "Cola#1", "Cola#1", [](auto &, auto &s) { s.FOrderId = 2; }, true, "Cola:2"},
        // courses
        {"other courses without course changes", "Steak#5", "Steak#5",
         [](auto &t, auto &s) { t.CourseId = 1; s.CourseId = 2; }, true, "Steak:2"},
        {"other courses named apart", "Steak#5[Starter/89]", "Steak#5[Main/89]",
         [](auto &t, auto &s) { t.CourseId = 1; s.CourseId = 2; }, false, "Steak:1[Starter:1]"},
        {"other course ids, one course name", "Steak#5[Main/89]", "Steak#5[Main/89]",
         [](auto &t, auto &s) { t.CourseId = 1; s.CourseId = 2; }, true, "Steak:2[Main:1]"},
        // sub-lines
        {"equal lines with sub-lines", "Burger#10@8[Cheese#20@1]", "Burger#10@8[Cheese#20@1]", nullptr, true,
         "Burger:2[Cheese:2]"},
        {"one extra each, of other kinds", "Burger#10[Cheese#20]", "Burger#10[Bacon#21]", nullptr, true,
         "Burger:2[Cheese:1 Bacon:1]"},
        {"extras in other proportions", "Burger#10[Cheese#20*2]", "Burger#10[Bacon#21*2]", nullptr, false,
         "Burger:1[Cheese:2]"},
        {"extras in the same proportion", "Burger#10[Cheese#20*2]", "Burger#10*2[Cheese#20*4]", nullptr, true,
         "Burger:3[Cheese:6]"},
        {"extras against none", "Burger#10[Cheese#20*2]", "Burger#10", nullptr, false, "Burger:1[Cheese:2]"},
        {"a sub-line with sub-lines", "Menu#9[Burger#10[Cheese#20]]", "Menu#9[Burger#10[Cheese#20]]", nullptr,
         false, "Menu:1[Burger:1[Cheese:1]]"},
        {"remarks equal but for numbers and dashes", "Steak#5[Rare/63]", "Steak#5[Rare/63]",
         [](auto &t, auto &s) {
             t.GetItems(0)->c_Text = "Rare - 1";
             s.GetItems(0)->c_Text = " rare 12";
         },
         true, "Steak:2[Rare:1]"},
        {"other remarks", "Steak#5[Rare/63]", "Steak#5[Rare/63]",
         [](auto &t, auto &s) {
             t.GetItems(0)->c_Text = "Rare";
             s.GetItems(0)->c_Text = "Well done";
         },
         false, "Steak:1[Rare:1]"},
        {"empty course shares go, joined or not", "Steak#5[Share/-90*0]", "Steak#5[Share/-90*0]", nullptr, false,
         "Steak:1"},
        // returns: every sub-line of the return must be on the sale
        {"return of an extra the sale had", "Burger#10[Cheese#20]", "Burger#10*-1[Cheese#20*-1]", nullptr, true,
         "Burger:0[Cheese:0]"},
        {"return of an extra the sale had not", "Burger#10[Bacon#21]", "Burger#10*-1[Cheese#20*-1]", nullptr, false,
         "Burger:1[Bacon:1]"},
        {"sale onto the return of another extra", "Burger#10*-1[Cheese#20*-1]", "Burger#10[Bacon#21]", nullptr, false,
         "Burger:-1[Cheese:-1]"},
        {"return without extras", "Burger#10[Cheese#20]", "Burger#10*-1", nullptr, true, "Burger:0[Cheese:1]"},
        // promotions of type 3 go together only as sales or as returns
        {"promotion, two sales", "Pizza#7[Olives#8]", "Pizza#7[Olives#8]",
         [](auto &t, auto &s) { Both(t, s, [](auto &l) { l.n_PromoType = 3; }); }, true, "Pizza:2[Olives:2]"},
        {"promotion, sale and return", "Pizza#7[Olives#8]", "Pizza#7*-1[Olives#8*-1]",
         [](auto &t, auto &s) { Both(t, s, [](auto &l) { l.n_PromoType = 3; }); }, false, "Pizza:1[Olives:1]"},
        {"no promotion, sale and return", "Pizza#7[Olives#8]", "Pizza#7*-1[Olives#8*-1]", nullptr, true,
         "Pizza:0[Olives:0]"},
        // a scanned set brings its products
        {"barcode first", "Gift#50[Cola#1@2]", "Gift#50[Scan/69*0 Cola#1@2]", nullptr, true, "Gift:2[Cola:2]"},
        {"barcode after a product", "Gift#50[Cola#1@2]", "Gift#50*2[Cola#1@2 Scan/69*0 Chips#2@1]", nullptr, true,
         "Gift:3[Cola:2 Chips:1]"},
    };
    for (const JoinCase &c : cases) {
        TCustomTicketContext ticket;
        auto t = Tree(ticket, c.target);
        auto s = Tree(ticket, c.offered);
        if (c.change)
            c.change(*t, *s);
        EXPECT_EQ(t->Join(s.get(), false, false, true), c.joined) << c.what;
        EXPECT_EQ(Shape(*t, true).toStdString(), c.after) << c.what;
    }
}

TEST(TicketJoin, AmountsAddUp)
{
    TCustomTicketContext ticket;
    auto t = Tree(ticket, "Pizza#7*2@9");
    auto s = Tree(ticket, "Pizza#7*1@9");
    int n = 1;
    for (TCustomTicketItem *line : {t.get(), s.get()}) {
        line->n_Discount = M("1.5") * n;
        line->n_ProductDiscount = M("0.5") * n;
        line->n_TicketDiscount = M("0.25") * n;
        line->n_ClientDiscount = M("0.5") * n;
        line->n_PromoDiscount = M("0.25") * n;
        line->n_TotalPrice = line->n_Price - line->n_Discount;
        line->n_Job_Cost = M("3") * n;
        line->n_MenuPrice = M("10") * n;
        line->n_PromoPercent = M("5");
        line->n_PromoType = 3;
        line->SetAutoQty(n);
        line->FOrderNumber = 10 * n;
        n = 2;
    }
    ASSERT_TRUE(t->Join(s.get(), false, false, true));
    EXPECT_EQ(t->n_Qty, 3);
    EXPECT_EQ(t->n_Price, M("27"));
    EXPECT_EQ(t->n_Discount, M("4.5"));
    EXPECT_EQ(t->n_TotalPrice, M("22.5"));
    EXPECT_EQ(t->n_ProductDiscount, M("1.5"));
    EXPECT_EQ(t->n_TicketDiscount, M("0.75"));
    EXPECT_EQ(t->n_ClientDiscount, M("1.5"));
    EXPECT_EQ(t->n_PromoDiscount, M("0.75"));
    EXPECT_EQ(t->n_Job_Cost, M("9"));
    EXPECT_EQ(t->n_MenuPrice, M("30"));
    EXPECT_EQ(t->n_PromoPercent, M("10"));   // summed only on promotions of this kind
    EXPECT_EQ(t->GetAutoQty(), 3);
    EXPECT_EQ(t->FOrderNumber, 20);

    auto plain = Tree(ticket, "Cola#1");
    auto other = Tree(ticket, "Cola#1");
    plain->n_PromoPercent = other->n_PromoPercent = M("5");
    ASSERT_TRUE(plain->Join(other.get(), false, false, true));
    EXPECT_EQ(plain->n_PromoPercent, M("5"));
}

TEST(TicketJoin, SubLinesOfEqualText)
{
    struct Case { const char *a, *b; bool equal; };
    const Case cases[] = {
        {"Seat-1", "seat 12", true},
        {"  Table 4 - rare ", "TABLE 7 - RARE", true},
        {"Table 4 rare", "Table 10 rare", false},   // the blanks left by the digits differ
        {"Rare", "Well done", false},
        {"Crème", "CRÈME", true},
    };
    TCustomTicketContext ticket;
    for (const Case &c : cases) {
        auto a = Tree(ticket, "Note/63");
        auto b = Tree(ticket, "Note/63");
        a->c_Text = QString::fromUtf8(c.a);
        b->c_Text = QString::fromUtf8(c.b);
        EXPECT_EQ(a->CmpTicketItem(a.get(), b.get()), c.equal) << c.a << " / " << c.b;
    }
    auto a = Tree(ticket, "Note#5/63");
    auto b = Tree(ticket, "Note#5/63");
    b->c_Name = " note ";
    EXPECT_TRUE(a->CmpTicketItem(a.get(), b.get()));
    b->CourseId = 2;
    EXPECT_FALSE(a->CmpTicketItem(a.get(), b.get()));
    EXPECT_EQ(TCustomTicketItem::StringReplaceNumbers("A1-B23", u'#'), "A#-B##");
}

TEST(TicketJoin, PromotionOfTheParentLine)
{
    // Parts of a promotion of type 3 are not joined through their parent, and when joined on
    // purpose the promotion's own sign rule is not applied to them.
    TCustomTicketContext ticket;
    auto deal = Tree(ticket, "Deal#90");
    deal->n_PromoType = 3;
    deal->Add(Tree(ticket, "Pizza#7[Olives#8]"));
    deal->Add(Tree(ticket, "Pizza#7*-1[Olives#8*-1]"));
    for (int i = 0; i < 2; ++i)
        deal->GetItems(i)->n_PromoType = 3;
    EXPECT_EQ(Shape(*deal, true).toStdString(), "Deal:1[Pizza:1[Olives:1] Pizza:-1[Olives:-1]]");

    TCustomTicketItem *sale = deal->GetItems(0);
    EXPECT_TRUE(sale->Join(deal->GetItems(1), false, true, true));
    EXPECT_EQ(Shape(*sale, true).toStdString(), "Pizza:0[Olives:0]");
}

TEST(TicketJoin, WhereLinesAreAdded)
{
    TCustomTicketContext ticket;
    ticket.InitContext();
    auto add = [&](const char *spec, bool join) {
        std::unique_ptr<TCustomTicketItem> line = Tree(ticket, spec);
        ticket.AddProduct(line, 0, join);
    };
    add("Cola#1@3", true);
    add("Tea#2@2.8", true);
    add("Cola#1*2@3", true);
    add("Cola#1@3", false);
    ticket.AddItem(Tree(ticket, "Note/4"));   // a message line ends the search
    add("Tea#2@2.8", true);
    EXPECT_EQ(Shape(ticket).toStdString(), "  Cola Tea Cola Note Tea");
    EXPECT_EQ(ticket.GetItems(2)->n_Qty, 3);
    EXPECT_EQ(ticket.GetItems(4)->n_Qty, 1);

    // Sub-lines join unless the caller says not to.
    auto menu = Tree(ticket, "Menu#9^");
    menu->Add(Tree(ticket, "Soup#3"));
    menu->Add(Tree(ticket, "Soup#3"));
    menu->Add(Tree(ticket, "Soup#3"), true);
    EXPECT_EQ(Shape(*menu, true).toStdString(), "Menu:1[Soup:2 Soup:1]");
}

TEST(TicketJoin, ReadingAStreamJoinsEqualSubLinesOnly)
{
    // Two equal parts, each with an extra, kept apart while the ticket was made. Read back, the
    // second part must keep its extra and leave its menu's block open for the dessert.
    TCustomTicketContext read;
    ReadBackMenu(read, "Menu#9", {"Burger#10[Cheese#20]", "Burger#10[Cheese#20]", "Coffee#30", "Coffee#30", "Pie#40"});
    EXPECT_EQ(Shape(read).toStdString(), "  Menu[Burger[Cheese] Burger[Cheese] Coffee Pie] Cola");
    EXPECT_EQ(Shape(*read.GetItems(2), true).toStdString(), "Menu:1[Burger:1[Cheese:1] Burger:1[Cheese:1] Coffee:2 Pie:1]");
}

TEST(TicketJoin, AMenuWhoseLastPartJoinsIsStillPriced)
{
    // The last part of the menu carries the menu's end mark; read back it folds into the equal
    // part before it, and the menu must still take its parts' amounts into its price.
    TCustomTicketContext read;
    ReadBackMenu(read, "Menu#9@4^", {"Soup#3@5", "Coffee#30@2", "Coffee#30@2~"});
    const TCustomTicketItem *menu = read.GetItems(2);
    EXPECT_EQ(Shape(*menu, true).toStdString(), "Menu:1[Soup:1 Coffee:2]");
    EXPECT_EQ(menu->n_MenuPrice, M("13"));
}

TEST(TicketJoin, ACopyAsStoredKeepsEverySubLine)
{
    // Two equal soups kept apart on the ticket: a copy joins them, a copy as stored (written back
    // to the journal line for line) keeps them apart, also below a copied ticket's lines.
    TCustomTicketContext ticket;
    ticket.InitContext();
    auto menu = Tree(ticket, "Menu#9^");
    menu->Add(Tree(ticket, "Soup#3"), true);
    menu->Add(Tree(ticket, "Soup#3"), true);
    ticket.Add(std::move(menu));
    const std::string stored = "Menu:1[Soup:1 Soup:1]";
    ASSERT_EQ(Shape(*ticket.GetItems(2), true).toStdString(), stored);

    TCustomTicketContext joined, asStored;
    joined.Assign(ticket);
    asStored.AssignAsStored(ticket);
    EXPECT_EQ(Shape(*joined.GetItems(2), true).toStdString(), "Menu:1[Soup:2]");
    EXPECT_EQ(Shape(*asStored.GetItems(2), true).toStdString(), stored);
    EXPECT_EQ(Shape(asStored).toStdString(), Shape(ticket).toStdString());
}
