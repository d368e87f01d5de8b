#include "tickets/TicketModel.h"
#include "tickets/tests/TicketTestLines.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace TicketTestLines;

namespace TicketTextTests {

// A till of a derived program that knows its own names.
class TNamedItem : public TCustomTicketItem {
public:
    std::unique_ptr<TCustomTicketItem> CreateOfSameClass() const override { return std::make_unique<TNamedItem>(); }
    QString GetPosName() const override { return QStringLiteral("Bistro till"); }
    int GetUserID() const override { return 7; }
    QString GetUserName() const override { return QStringLiteral("Sofie"); }
    QString GetClientName(int ClientID) const override { return QStringLiteral("Client %1 Janssens").arg(ClientID); }
};

class TNamedContext : public TCustomTicketContext {
protected:
    std::unique_ptr<TCustomTicketItem> NewItem() const override { return std::make_unique<TNamedItem>(); }
};

// "." decimals, "," thousands, "dd/mm/yy hh:mm", amounts as "12.50 EUR" and "-12.50 EUR".
TTicketLocale TestLocale()
{
    TTicketLocale locale;
    locale.CurrencyString = QStringLiteral("EUR");
    locale.CurrencyFormat = 3;
    locale.NegCurrFormat = 8;
    return locale;
}

// 1 February 2024 at 14:05.
const TDateTime February1At1405 = double(QDate(1899, 12, 30).daysTo(QDate(2024, 2, 1))) + (14 * 60 + 5) / 1440.0;

struct TextCase {
    const char *what;
    int code;
    std::function<void(TCustomTicketItem &)> fill;
    const char *expected;
};

void Product(TCustomTicketItem &line, int qty, const char *name, const char *total)
{
    line.n_Qty = qty;
    line.c_Name = QString::fromUtf8(name);
    line.n_TotalPrice = M(total);
    line.n_Price = line.n_TotalPrice;
}

void CheckTexts(const std::vector<TextCase> &cases, bool named = false)
{
    for (const TextCase &c : cases) {
        std::unique_ptr<TCustomTicketContext> ticket =
            named ? std::make_unique<TNamedContext>() : std::make_unique<TCustomTicketContext>();
        ticket->TextLocale = TestLocale();
        auto line = ticket->CreateItem(c.code, 0);
        line->d_DateTime = February1At1405;
        line->n_Ticket = 123;
        if (c.fill)
            c.fill(*line);
        EXPECT_EQ(line->AsText().toStdString(), c.expected) << c.what;
    }
}

} // namespace TicketTextTests

using namespace TicketTextTests;

TEST(TicketText, ProductLines)
{
    //                                                                          1234567890123456789012345678901234567890
    CheckTexts({
        {"product", 1, [](auto &l) { Product(l, 2, "Cappuccino", "6.80"); }, "   2 Cappuccino                   6.80"},
        {"return", 1, [](auto &l) { Product(l, -1, "Cola", "-3.40"); }, "  -1 Cola                        -3.40"},
        {"quantity 0", 1, [](auto &l) { Product(l, 0, "Cola", "0"); }, "   0 Cola                         0.00"},
        {"long name above 127", 1, [](auto &l) { Product(l, 1, "Crème brûlée à la maison", "7.5"); },
         "   1 Crème brûlée à la ma         7.50"},
        {"annulled product", 3, [](auto &l) { Product(l, -2, "Espresso", "-5.2"); }, "  -2 Espresso                    -5.20"},
        {"special price", 12, [](auto &l) { Product(l, 1, "Espresso", "1.99"); }, "   1 Espresso                     1.99"},
        {"large amount", 1, [](auto &l) { Product(l, 1000, "Coffee beans", "8950"); }, "1000 Coffee beans              8950.00"},
        {"weighed", 1,
         [](auto &l) {
             Product(l, 1, "Apples per kg", "2.175");
             l.n_ExtCode = ITEM_EXT_CODE_WEIGHT;
         },
         "     Apples per kg                2.18"},
        {"menu: menu price less its discount", 1,
         [](auto &l) {
             Product(l, 1, "Lunch menu", "3.00");
             l.n_ExtCode = ITEM_EXT_CODE_START_MENU;
             l.n_MenuPrice = M("24.50");
             l.n_Discount = M("2.45");
         },
         "   1 Lunch menu                  22.05"},
        {"message of one", 4, [](auto &l) { Product(l, 1, "Birthday table", "0"); }, "     Birthday table                   "},
        {"message of three", 4, [](auto &l) { Product(l, 3, "Birthday table", "0"); }, "   3 Birthday table      "},
        {"priced message", 4, [](auto &l) { Product(l, 1, "Corkage", "5"); }, "   1 Corkage                      5.00"},
        {"owner-drawn product", 1,
         [](auto &l) {
             Product(l, 1, "Tea", "2.8");
             l.n_ExtCode = ITEM_EXT_CODE_OWNEDRAW;
             l.c_Text = "drawn";
         },
         "   1 Tea                          2.80"},
    });
}

TEST(TicketText, HeaderAndFooterLines)
{
    const auto firstLine = [](int saleType, int type, int typeNr) {
        return [=](TCustomTicketItem &l) {
            l.n_SaleType = saleType;
            l.n_Type = type;
            l.n_TypeNr = typeNr;
        };
    };
    //                                                                          1234567890123456789012345678901234567890
    CheckTexts({
        {"ticket", 17, firstLine(0, 0, 0), "01/02/24 14:05      TICKET         12317"},
        {"order", 17, firstLine(1, 1, 4), "01/02/24 14:05      ORDER             17"},
        {"invoice", 17, [](auto &l) { l.n_Type = 2; l.n_Ticket = 100012; }, "01/02/24 14:05      INVOICE     10001217"},
        {"unknown ticket type", 17, firstLine(0, 5, 0), ""},
        {"start money", 17, firstLine(7, 0, 3), "01/02/24 14:05      START MONEY         "},
        {"end money", 17, firstLine(7, 0, 4), "01/02/24 14:05      END MONEY           "},
        {"loan", 17, firstLine(7, 0, 10), "01/02/24 14:05      LOAN                "},
        {"pick up", 17, firstLine(7, 0, 11), "01/02/24 14:05      PICK UP             "},
        {"unknown money action", 17, firstLine(7, 0, 5), ""},
        {"listing per user", 17, firstLine(8, 0, 1), "01/02/24 14:05      SPEC.LIST.PER USER17"},
        {"listing", 17, firstLine(8, 0, 0), "01/02/24 14:05      SPECIAL LISTING   17"},
        {"payments per user", 17, firstLine(9, 0, 2), "01/02/24 14:05    AP. BETAAL. PER USER17"},
        {"payments", 17, firstLine(9, 0, 0), "01/02/24 14:05    APARTE BETAALWIJZEN 17"},
        {"grand total", 17, [](auto &l) { l.n_SaleType = 10; l.n_Ticket = 77; }, "01/02/24 14:05      GRAND TOTAL     77"},
        {"users total", 17, firstLine(11, 0, 0), "01/02/24 14:05      USERS TOTAL       17"},
        {"user total", 17, firstLine(12, 0, 0), "01/02/24 14:05      USER TOTAL        17"},
        {"f-form", 17, firstLine(13, 0, 0), "01/02/24 14:05      F-FORM PER POS    17"},
        {"damaged date", 17, [](auto &l) { l.d_DateTime = std::nan(""); }, "30/12/99 00:00      TICKET         12317"},
        {"second line", 18, nullptr, "PEVRANE             0                 18"},
        {"separator", 16, nullptr, "+-------------------------------------16"},
        {"last line", 20, nullptr, "======================================20"},
        {"couverts", 27, [](auto &l) { l.n_Qty = 4; }, "NR. OF COUVERTS :   4"},
        {"client address", 30, [](auto &l) { l.c_Name = "Kerkstraat 12, Gent"; }, "Kerkstraat 12, Gent"},
    });
    CheckTexts({{"second line of a named till", 18, nullptr, "Bistro till         7 Sofie           18"}}, true);
}

TEST(TicketText, SubtotalLines)
{
    const auto subtotal = [](int saleType, int type, int typeNr, const char *unitPrice, const char *nick) {
        return [=](TCustomTicketItem &l) {
            Product(l, 3, "", "12.50");
            l.n_SaleType = saleType;
            l.n_Type = type;
            l.n_TypeNr = typeNr;
            l.n_UnitPrice = M(unitPrice);
            l.FContext->TableNick = QString::fromLatin1(nick);
        };
    };
    //                                                                          1234567890123456789012345678901234567890
    CheckTexts({
        {"cash", 2, subtotal(0, 0, 0, "0", ""), "   3 AFR.    CONTANTE VERK.      12.50 2"},
        {"table by nick, ordered", 2, subtotal(1, 1, 12, "0", "Terrace"), "   3 BESTEL. TAFEL :  Terra      12.50 2"},
        {"table", 2, subtotal(1, 0, 12, "0", ""), "   3 AFR.    TAFEL :     12      12.50 2"},
        {"sub-table", 2, subtotal(1, 0, 12, "2", ""), "   3 AFR.    TAFEL :   12/2      12.50 2"},
        {"client without a name", 2, subtotal(2, 0, 31, "0", ""), "   3 AFR.                        12.50 2"},
        {"room", 2, subtotal(3, 0, 204, "0", ""), "   3 AFR.    ROOM :     204      12.50 2"},
        {"wait list", 2, subtotal(4, 0, 0, "0", ""), "   3 AFR.                        12.50 2"},
        {"returned ticket", 2,
         [](auto &l) { Product(l, -3, "", "-12.5"); }, "  -3 AFR.    CONTANTE VERK.     -12.50 2"},
        {"listing total", 2,
         [](auto &l) {
             Product(l, 42, "", "311.2");
             l.n_SaleType = 8;
         },
         "  42 TOTAL ITEMS                311.20"},
        {"f-form to deposit", 2,
         [](auto &l) {
             Product(l, 1, "", "150");
             l.n_SaleType = 13;
         },
         "     TO DEPOSIT                 150.00"},
        {"f-form sold", 2,
         [](auto &l) {
             Product(l, 0, "", "-20");
             l.n_SaleType = 13;
         },
         "     SOLD                       -20.00"},
    });
    CheckTexts({{"client by name", 2, subtotal(2, 0, 31, "0", ""), "   3 AFR.    Client 31 Jans      12.50 2"}}, true);
}

TEST(TicketText, PaymentAndOtherLines)
{
    const auto payment = [](const char *name, const char *amount) {
        return [=](TCustomTicketItem &l) {
            Product(l, 2, name, amount);
        };
    };
    // A weight line: the quantity is the unit divisor, the real quantity the weight in its units.
    const auto weight = [](int divisor, int real, const char *unit, const char *price) {
        return [=](TCustomTicketItem &l) {
            l.n_Qty = divisor;
            l.n_RealQty = real;
            l.c_Name = unit;
            l.n_UnitPrice = M(price);
        };
    };
    //                                                                          1234567890123456789012345678901234567890
    CheckTexts({
        {"payment", 19, payment("Cash", "25"), "TE BETALEN :           25.00 Cash     19"},
        {"payment in 3 decimals", 19,
         [](auto &l) { Product(l, 3, "Bancontact card", "25"); }, "TE BETALEN :          25.000 Bancontact card19"},
        {"money back", 21, payment("Cash", "5"), "HERAFR :                5.00 Cash     23"},
        {"no change", 22, payment("Cash", "0"), "BETALING OK !           0.00 Cash     22"},
        {"change", 22, payment("Cash", "-1.5"), "TERUGGAVE :            -1.50 Cash     22"},
        {"taken back", 23, payment("Voucher", "10"), "TERUGNAME :            10.00 Voucher  24"},
        {"old card amount", 51, payment("", "12.5"), "OLD CARD AMOUNT :  12.50 EUR"},
        {"new card amount", 52, payment("", "-1234.5"), "NEW CARD AMOUNT : -1,234.50 EUR"},
        {"staff card", 60, payment("Staff card of Sofie Peeters, kitchen", "0"), "Staff card of Sofie Peeters, kitche"},
        {"budget rest", 61, payment("", "80"), "     REST OF BUDGET:             80.00"},
        {"weight", 70, weight(1000, 1250, "kg", "12.50"), "     1.250 kg PER 12.50                W"},
        {"weight in thirds", 70, weight(3, 5, "portion", "4"), "     1.7 portion PER 4.00              W"},
        {"weight without a divisor", 70, weight(0, 250, "g", "0.02"), "     250 g PER 0.02                    W"},
        {"weight by its name", 70,
         [](auto &l) {
             l.n_ExtType = 1;
             l.c_Name = "Scale ticket";
         },
         "     Scale ticket                      W"},
        {"cancelled ticket", 73, payment("CANCELLED", "0"), "               CANCELLED              "},
        {"second addition", 78, payment("ANNULATION", "0"), "              ANNULATION              "},
        {"bonus points", 75, [](auto &l) { l.n_Qty = 120; }, "BONUS POINTS :    120"},
        {"bonus account", 76, [](auto &l) { l.n_Qty = -5; }, "BONUS ACCOUNT :   -5"},
        {"course change", 89, payment("Main course", "0"), "    Main course"},
        {"101", 101, payment("Coins", "12.3"), "     Coins                       12.30 1"},
        {"102", 102, payment("", "45"), "     TOTAL :                     45.00 2"},
        {"105", 105, payment("Phone cards", "20"), "   2 Phone cards                 20.00"},
        {"119", 119, [](auto &l) { Product(l, 3, "Tips", "5"); }, "Tips                   5.000"},
        {"money item", 1001,
         [](auto &l) {
             l.n_Qty = 3;
             l.n_WhosPro = 2;
             l.n_UnitPrice = M("0.50");
             l.c_Name = "EUR";
             l.n_Price = M("1.50");
         },
         "   3 * 0.50       EUR             1.50 1"},
        {"money subtitle", 1002, payment("Coins", "0"), "Coins"},
        {"money separator", 1003, nullptr, "--------------------------------------"},
        {"money subtotal", 1004,
         [](auto &l) {
             Product(l, 0, "Total", "12.3");
             l.c_Group = "Coins";
             l.n_WhosPro = 2;
         },
         "Coins             Total          12.30  "},
        {"tables group", 1006, nullptr, "======================================"},
        {"no rule: the stored text", 79, [](auto &l) { l.c_Text = "stored"; }, "stored"},
        {"no rule, new line", 79, nullptr, ""},
        {"owner-drawn separator", 16,
         [](auto &l) {
             l.n_ExtCode = ITEM_EXT_CODE_OWNEDRAW;
             l.c_Text = "drawn";
         },
         "drawn"},
    });
}

TEST(TicketText, TextLinesByAlignment)
{
    const auto text = [](int alignment, const char *name) {
        return [=](TCustomTicketItem &l) {
            l.n_Qty = alignment;
            l.c_Name = QString::fromUtf8(name);
        };
    };
    //                                                                          1234567890123456789012345678901234567890
    CheckTexts({
        {"centred", 0, text(0, "WELCOME"), "                WELCOME               "},
        {"centred, even", 0, text(0, "Café Noir"), "               Café Noir              "},
        {"centred, empty", 0, text(0, ""), "                                      "},
        {"centred, too long", 0, text(0, "A name of forty characters, far too long"),
         "A name of forty characters, far too long"},
        {"as it is", 0, text(1, "  left  "), "  left  "},
        {"right", 0, text(2, "Thank you"), "                             Thank you"},
        {"unknown alignment", 0, text(7, "lost"), ""},
    });
}

TEST(TicketText, FollowsTheTicketLocale)
{
    TCustomTicketContext ticket;
    ticket.TextLocale.DecimalSeparator = u',';
    ticket.TextLocale.DateSeparator = u'-';
    ticket.TextLocale.TimeSeparator = u'.';
    ticket.TextLocale.CurrencyDecimals = 3;
    ticket.SetDateTime(February1At1405);
    ticket.SetTicket(9);
    auto first = ticket.CreateItem(N_CODE_FIRSTLINE, 0);
    auto cola = ticket.CreateItem(N_CODE_PRODUCT, 0);
    Product(*cola, 1, "Cola", "3.2");
    EXPECT_EQ(first->AsText(), "01-02-24 14.05      TICKET           917");
    EXPECT_EQ(cola->AsText(), "   1 Cola                        3,200");

    // A copy of the ticket writes in the same locale.
    ticket.Add(std::move(cola));
    TCustomTicketContext copy;
    copy.Assign(ticket);
    EXPECT_EQ(copy.GetItems(0)->AsText(), "   1 Cola                        3,200");
}

TEST(TicketText, FollowsTheCodeTheLineWasReadWith)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "F/17 S/18 Extra/78 Cola*2@3");
    ticket.Annulate(arAnnulation);
    const TCustomTicketItem *annulation = ticket.GetItems(2);
    ASSERT_EQ(annulation->n_Code, N_CODE_ANNULATION);
    EXPECT_EQ(annulation->AsText(), "              ANNULATION              ");
    EXPECT_EQ(ticket.GetItems(3)->AsText().left(5), "  -2 ");
}
