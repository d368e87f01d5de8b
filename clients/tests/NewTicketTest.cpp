/*
 * Checks how a ticket made in the office gets into a till's journal: the choice of linked
 * products, the building of the ticket's lines, the numbering and appending, and the dialog that
 * joins these steps. A sale ticket is turned into a ticket context, NewTicketTable picks the live
 * or archive table for its moment, and AppendNewTicket gives it the next number of its till and
 * writes it. The tests then read the journal back and compare its lines. The fixture builds the
 * product, menu and link tables on disk first and loads the shared product list from them, so a
 * test that changes a table does so before the object that reads it.
 */
#include "clients/NewTicket.h"
#include "clients/tests/TicketsFixture.h"
#include "core/DataHelpers.h"
#include "foundation/DayNumber.h"
#include "products/tests/ProductTables.h"
#include "testing/TestSupport.h"
#include "tickets/LinkProductSelector.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketNumbers.h"
#include "tickets/tests/JournalTableWriter.h"
#include "till-config/UserInfo.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

namespace NewTicketTesting {

Money M(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// Reads every ticket of a journal table.
std::vector<std::unique_ptr<TCustomTicketContext>> ReadTickets(const QString &path)
{
    TTable table;
    table.SetTableName(path);
    table.Open();
    std::vector<std::unique_ptr<TCustomTicketContext>> tickets;
    // The loop has no Next: Load itself moves the table past the lines of the ticket it reads, up
    // to the first line of the next ticket or the end.
    for (table.First(); !table.Eof();) {
        tickets.push_back(std::make_unique<TCustomTicketContext>());
        tickets.back()->Load(table);
    }
    return tickets;
}

// The lines of a ticket in tree order.
std::vector<const TCustomTicketItem *> Lines(const TCustomTicketContext &ticket)
{
    std::vector<const TCustomTicketItem *> lines;
    // A std::function, because the lambda calls itself by name. A line comes before its parts, so
    // a menu stands ahead of its burger and fries. The pointers belong to the ticket and are good
    // as long as it lives.
    std::function<void(const TCustomTicketItem *)> walk = [&](const TCustomTicketItem *line) {
        lines.push_back(line);
        for (int i = 0; i < line->GetCount(); ++i)
            walk(line->GetItems(i));
    };
    for (int i = 0; i < ticket.GetCount(); ++i)
        walk(ticket.GetItems(i));
    return lines;
}

// Gives the first match in tree order, or nullptr. A negative plu takes a line of the code with
// whatever product; a product that is both a menu part and a line of its own is found at whichever
// comes first.
const TCustomTicketItem *Find(const TCustomTicketContext &ticket, int code, std::int64_t plu = -1)
{
    for (const TCustomTicketItem *line : Lines(ticket))
        if (line->n_Code == code && (plu < 0 || line->n_PLU == plu))
            return line;
    return nullptr;
}

// A ticket of one coffee for a till at a moment, paid in cash, built without the dialog.
std::unique_ptr<TCustomTicketContext> CoffeeTicket(int pos, double moment)
{
    // No ticket number is set here. It stays 0 until AppendNewTicket hands one out, which the
    // tests on numbering rely on.
    auto ticket = std::make_unique<TCustomTicketContext>();
    ticket->SetPos(pos);
    ticket->InitContext();
    ticket->SetDateTime(moment);
    auto coffee = ticket->CreateItem(N_CODE_PRODUCT);
    coffee->n_PLU = 1;
    coffee->n_Qty = 1;
    // With a quantity of 1 and no discount, the unit price, the price and the total are the same
    // 2.50.
    coffee->n_UnitPrice = coffee->n_Price = coffee->n_TotalPrice = M("2.50");
    ticket->Add(std::move(coffee));
    ticket->Add(ticket->CreateItem(N_CODE_LASTLINE));
    return ticket;
}

// Appends `count` tickets of till 3 to the journal table given, each under the table lock.
TALLRIC_TEST_HELPER(AppendNewTickets)
{
    // Runs in a process of its own, started with --helper; the first argument is the path of the
    // journal and the second the number of tickets.
    const QFileInfo file(args.value(0));
    const int count = args.value(1).toInt();
    for (int i = 0; i < count; ++i) {
        // A new ticket for each round, since an appended one already has its number.
        auto ticket = CoffeeTicket(3, DayNumberNow());
        const TAppendTicketResult result = AppendNewTicket(*ticket, {file.absolutePath(), file.fileName()});
        if (result.Kind != TAppendTicketResult::Written) {
            // The reason goes to stderr and the exit code becomes 1, so the test that started this
            // process can print why it failed.
            fprintf(stderr, "%s\n", qPrintable(result.Error));
            return 1;
        }
    }
    return 0;
}

// The payment installation with products (VAT 21 %): 1 coffee 2.50, 2 burger 12.00, 3 fries
// 10.00, 4 a menu of 20.00 of a burger and fries, 5 cola 2.42, 6 sauce 0.50, 7 salad 3.00. The
// coffee is linked to the choice groups 10 "Extras" (one or two of sauce, a product 99 that
// does not exist, salad) and 11 "Drinks" (cola, no bounds).
class NewTicket : public ClientsTesting::TicketsInstallation {
protected:
    void SetUp() override
    {
        TicketsInstallation::SetUp();
        Module->VATS = {M("21"), M("6"), M("-1"), M("-1"), M("-1")};
        TTable products;
        CreateTypedProductTable(products, Data);
        products.Open();
        // Every product allows any discount.
        const auto discountable = [](int arrangement) {
            // The inner function is called after the outer one has returned, so it holds
            // arrangement by value.
            return [arrangement](TTable &t) {
                t.Fields(PR_EX_DISCOUNT).SetAsInteger(1);
                // A currency field is set by its raw value, so the limit of 100 goes through Money
                // and not in as a bare number.
                t.Fields(PR_EX_DISCVALUE).SetAsCurrencyRaw(Money::FromInt(100).Raw());
                t.Fields(PR_NON_SALE).SetAsInteger(arrangement);
            };
        };
        AppendTypedProduct(products, 1, "Coffee", "2.50", 1, discountable(0));
        AppendTypedProduct(products, 2, "Burger", "12.00", 1, discountable(0));
        AppendTypedProduct(products, 3, "Fries", "10.00", 1, discountable(0));
        AppendTypedProduct(products, 4, "Menu", "20.00", 1, discountable(1));
        AppendTypedProduct(products, 5, "Cola", "2.42", 1, discountable(0));
        AppendTypedProduct(products, 6, "Sauce", "0.50", 1, discountable(0));
        AppendTypedProduct(products, 7, "Salad", "3.00", 1, discountable(0));
        products.Close();
        // One burger and one fries make up the menu. Apart they cost 22.00 against 20.00 for the
        // menu, which is why the discounts of the parts do not add up to that of the menu.
        MakeTable(Data, "MENU.DBF", {{"N_PLU", ftInteger}, {"N_MPLU", ftInteger}, {"N_QTY", ftInteger}}, {{4, 2, 1}, {4, 3, 1}});
        // The burger's row stands before those of the coffee, so links have to be picked by
        // product and not by their place in the table.
        MakeTable(Data, "LinkProd.dbf",
                  {{"PLU", ftInteger}, {"GROUP_ID", ftInteger}, {"MIN_QTY", ftInteger}, {"MAX_QTY", ftInteger}},
                  {{2, 11, 0, 0}, {1, 10, 1, 2}, {1, 11, 0, 0}});
        // A 0 and an empty field both mean an unused place in a group; 99 is a filled place whose
        // product does not exist.
        MakeTable(Data, "ChoiProd.dbf",
                  {{"N_NR", ftInteger}, {"C_NAME", ftString, 20}, {"N_PLU1", ftInteger}, {"N_PLU2", ftInteger},
                   {"N_PLU3", ftInteger}, {"N_PLU4", ftInteger}},
                  {{10, "Extras", 6, 99, 7, 0}, {11, "Drinks", 5, QVariant(), QVariant(), QVariant()}});
        // Comes after the product tables are written, because the list is filled from them.
        CreateProductsList(Data);
        // P is indexed by product number, so P[4] is the menu and P[0] stays null.
        for (int plu = 1; plu <= 7; ++plu)
            P[plu] = ProductsList()->SeekProduct(plu);
        ASSERT_NE(P[7], nullptr);
    }
    void TearDown() override
    {
        // The list goes before the installation it was loaded from, the reverse of SetUp. The
        // pointers in P come from this list and must not be used afterwards.
        DestroyProductsList();
        TicketsInstallation::TearDown();
    }
    // An empty live journal of a till in the data folder.
    QString LiveJournal(int pos)
    {
        const QString path = Data + QStringLiteral("/SALE_%1.DBF").arg(pos);
        TTable table;
        CreateJournalTable(table, path);
        return path;
    }
    void AddUser(int id, const char *name, bool deleted = false)
    {
        TUserInfo user;
        user.ID = id;
        user.Name = QString::fromLatin1(name);
        user.Deleted = deleted;
        TUserInfoList::Save(Data, user);
    }
    // The ticket owns the payment; the pointer returned is for further settings, such as the card
    // record. The method must be one of the ticket's own payment list.
    TPaymentItem *Pay(TSaleTicket &ticket, int method, const char *amount)
    {
        TPaymentItem *payment = ticket.AddPayment();
        payment->SetPaymentInfo(ticket.Payments().PaymentList().SeekPayment(method));
        payment->SetAmount(M(amount));
        return payment;
    }

    TProductInfo *P[8] = {};
};

// A selector over the test tables whose modal run is the test's.
class TTestSelector : public TLinkProductSelector {
public:
    explicit TTestSelector(const QString &folder) : TLinkProductSelector(nullptr, folder, folder) {}
    std::function<void(TTestSelector &)> Work;
    int Runs = 0;

protected:
    // Opens no window. The result is Rejected before Work runs, so work that neither accepts nor
    // clicks OK ends like a Cancel.
    int ShowModal() override
    {
        ++Runs;
        setResult(QDialog::Rejected);
        if (Work)
            Work(*this);
        return result();
    }
};

} // namespace NewTicketTesting

using namespace NewTicketTesting;

TEST_F(NewTicket, LinkedProductsOfferTheirGroupsAtTheDocumentsPrices)
{
    TTestSelector selector(Data);
    TSaleTicket doc(Data);
    doc.SetVatInclude(false);
    // The hook runs inside AddProduct, before the line is added. It holds the selector by
    // reference, so the selector is declared before the ticket and outlives it.
    doc.BeforeAddProduct = [&selector](TSaleItem &line) { selector.SelectLink(line); };
    QStringList offered;
    selector.Work = [&](TTestSelector &s) {
        EXPECT_EQ(s.Caption()->text(), "Coffee");
        // Records group, product and price of each item offered. The ticket is without VAT, so the
        // prices lose their 21 %: 0.50 / 1.21 is 0.41, 3.00 / 1.21 is 2.48 and 2.42 / 1.21 is
        // 2.00.
        for (const auto &item : s.ItemsList())
            offered << QStringLiteral("%1 %2 %3").arg(item->LinkGroup->ID).arg(item->PLU).arg(item->UnitPrice.ToString(2));
        EXPECT_EQ(s.Model()->item(0)->text(), "Extras Min.1 Max.2");
        EXPECT_EQ(s.Model()->item(1)->text(), "Drinks");
        // The index counts the items offered over all groups: 0 sauce, 1 salad, 2 cola. The
        // skipped product 99 takes no index.
        s.SetSelected(0, true);        // the sauce
        s.SetSelected(2, true);        // the cola, at a price the user typed
        s.SetUnitPrice(2, M("1.75"));
        s.OkButtonClick();
    };
    ASSERT_TRUE(doc.AddProduct(P[1], 1));
    EXPECT_EQ(selector.Runs, 1);
    // The product that does not exist is skipped; the cola of 2.42 with VAT is offered at 2.00.
    EXPECT_EQ(offered, QStringList({"10 6 0.41", "10 7 2.48", "11 5 2.00"}));
    // Linked products become children of the coffee line, so the ticket still counts one line.
    ASSERT_EQ(doc.Count(), 1);
    const TSaleItem &coffee = *doc.GetItems(0);
    ASSERT_EQ(coffee.Count(), 2);
    EXPECT_EQ(coffee.Items(0)->GetPLU(), 6);
    EXPECT_EQ(coffee.Items(1)->GetPLU(), 5);
    EXPECT_EQ(coffee.Items(1)->UnitPrice(), M("1.75"));
    EXPECT_EQ(coffee.Items(1)->Qty(), 1);

    // Fries have no links: no dialog. Cancel adds nothing.
    ASSERT_TRUE(doc.AddProduct(P[3], 1));
    EXPECT_EQ(selector.Runs, 1);
    // The sauce is ticked before the Cancel to show that a choice is dropped with it. AddProduct
    // still returns true, so a Cancel does not make the call fail.
    selector.Work = [](TTestSelector &s) { s.SetSelected(0, true); s.reject(); };
    ASSERT_TRUE(doc.AddProduct(P[1], 2));
    EXPECT_EQ(doc.GetItems(doc.Count() - 1)->Count(), 0);
}

TEST_F(NewTicket, LinkedProductGroupsKeepTheirBounds)
{
    TTestSelector selector(Data);
    TSaleTicket doc(Data);
    auto line = doc.CreateSaleItem();
    line->SetProduct(P[1]);
    ASSERT_TRUE(selector.ReadLinks(*line));
    selector.SetupView();
    // Items 0 and 1 are of "Extras" (minimum 1, maximum 2); item 2, the cola, is unbounded.
    struct Case { bool sauce, salad, cola; bool closes; };
    // "Extras" needs one or two: the cola alone leaves it at 0 and the dialog stays open, sauce or
    // salad alone gives 1, and both together give 2, which is still within the maximum.
    for (const Case c : {Case{false, false, true, false}, Case{true, false, false, true}, Case{true, true, true, true},
                         Case{false, true, true, true}}) {
        selector.SetupView();
        // An Accepted from the round before would stay and hide an OK that did not close, so the
        // result is set back each time.
        selector.setResult(QDialog::Rejected);
        selector.SetSelected(0, c.sauce);
        selector.SetSelected(1, c.salad);
        selector.SetSelected(2, c.cola);
        selector.OkButtonClick();
        EXPECT_EQ(selector.result() == QDialog::Accepted, c.closes) << c.sauce << c.salad << c.cola;
    }
    // The group rows show the bounds that are set.
    TLinkGroup group{.ID = 10, .Name = "Extras", .MinQty = 1, .MaxQty = 2};
    EXPECT_EQ(TLinkProductSelector::GroupIDColumnGetDisplayText(group), "Extras Min.1 Max.2");
    // A bound of 0 means that there is none, so its text falls away.
    group.MinQty = 0;
    EXPECT_EQ(TLinkProductSelector::GroupIDColumnGetDisplayText(group), "Extras Max.2");
}

TEST_F(NewTicket, LinkedProductGroupAboveItsMaximumStaysOpen)
{
    // The group gets a third product here so that its maximum of 2 can be passed. The table is
    // replaced before the selector reads it.
    MakeTable(Data, "ChoiProd.dbf",
              {{"N_NR", ftInteger}, {"C_NAME", ftString, 20}, {"N_PLU1", ftInteger}, {"N_PLU2", ftInteger}, {"N_PLU3", ftInteger}},
              {{10, "Extras", 6, 7, 5}, {11, "Drinks", 0, 0, 0}});
    TTestSelector selector(Data);
    TSaleTicket doc(Data);
    auto line = doc.CreateSaleItem();
    line->SetProduct(P[1]);
    ASSERT_TRUE(selector.ReadLinks(*line));
    ASSERT_EQ(selector.ItemsList().size(), 3u);   // "Drinks" offers nothing
    selector.SetupView();
    // Three ticked against a maximum of 2: OK leaves the dialog open. Taking the cola off brings
    // the group to 2, and the same click closes it.
    for (int i = 0; i < 3; ++i)
        selector.SetSelected(i, true);
    selector.setResult(QDialog::Rejected);
    selector.OkButtonClick();
    EXPECT_EQ(selector.result(), QDialog::Rejected);
    selector.SetSelected(2, false);
    selector.OkButtonClick();
    EXPECT_EQ(selector.result(), QDialog::Accepted);
}

TEST_F(NewTicket, IsAppendedAsTheTillsNextNumberWithMenuCardBudgetAndChange)
{
    const QString journal = LiveJournal(3);
    TSaleTicket ticket(Data);
    ticket.SetVatInclude(true);
    // Applies to the whole ticket: 20.00 becomes 18.00 and 12.00 becomes 10.80, together 28.80.
    ticket.SetDiscountPercent(M("10"));
    ASSERT_TRUE(ticket.AddProduct(P[4], 1));    // the menu: 20.00 less 2.00
    ASSERT_TRUE(ticket.AddProduct(P[2], 1));    // a burger: 12.00 less 1.20
    ASSERT_EQ(ticket.GetTotalNetto(), M("28.80"));
    ticket.FPosID = 3;
    ticket.FUserID = 5;
    ticket.FDateTime = DayNumberNow();
    // 12.50 by card and 20.00 in cash make 32.50 for a ticket of 28.80, so 3.70 has to come back
    // as change.
    TPaymentItem *card = Pay(ticket, 4, "12.50");
    card->RepCardRecord = {7, "Anna Verbeek", 41, Money::FromInt(200), true, true};
    Pay(ticket, 1, "20.00");

    std::unique_ptr<TCustomTicketContext> context = ticket.CreateTicketContext();
    context->SetCorrection(true);
    // A ticket of today goes to the live journal of its till, SALE_3.DBF, which has to exist
    // already.
    const TNewTicketTable target = NewTicketTable(context->FDateTime, 3, QDateTime::currentDateTime());
    EXPECT_EQ(QFileInfo(target.Path()).absoluteFilePath(), QFileInfo(journal).absoluteFilePath());
    TAppendTicketResult result = AppendNewTicket(*context, target);
    ASSERT_EQ(result.Kind, TAppendTicketResult::Written) << qPrintable(result.Error);
    // A till's numbers start at its own thousand: till 3 with an empty journal begins at 3 * 1000
    // + 1.
    EXPECT_EQ(result.Ticket, 3001);
    EXPECT_EQ(context->GetItems(0)->c_Name, target.Folder);
    EXPECT_TRUE(ticket.UpdateBudget().isEmpty());
    // 200.00 less the 12.50 paid with the card. The budget is booked by UpdateBudget, after the
    // ticket has been written.
    EXPECT_EQ(StateOf(7), M("187.50"));

    auto tickets = ReadTickets(journal);
    ASSERT_EQ(tickets.size(), 1u);
    const TCustomTicketContext &written = *tickets[0];
    EXPECT_EQ(written.FTicket, 3001);
    EXPECT_EQ(written.FPOS, 3);
    // The menu's 2.00 is spread over its parts by their prices; the menu line keeps the rest.
    const TCustomTicketItem *menu = Find(written, N_CODE_PRODUCT, 4);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->n_ExtCode & ITEM_EXT_CODE_START_MENU);
    ASSERT_EQ(menu->GetCount(), 2);
    EXPECT_EQ(menu->GetItems(0)->n_Discount, M("1.20"));
    EXPECT_EQ(menu->GetItems(0)->n_TotalPrice, M("10.80"));
    EXPECT_EQ(menu->GetItems(1)->n_Discount, M("1.00"));
    EXPECT_EQ(menu->GetItems(0)->n_DiscPerc, M("10"));
    // 10 % of the parts is 1.20 + 1.00 = 2.20, but the menu's own discount is 2.00. The menu line
    // takes the difference of -0.20, so that the lines together come to 2.00.
    EXPECT_EQ(menu->n_Discount, M("-0.20"));
    EXPECT_EQ(menu->GetTotalPrice(), M("18.00"));
    // The subtotal names the card holder; the card's payment carries its budget line.
    const TCustomTicketItem *subtotal = Find(written, N_CODE_SUBTOTAL);
    ASSERT_NE(subtotal, nullptr);
    EXPECT_EQ(subtotal->n_TotalPrice, M("28.80"));
    EXPECT_EQ(subtotal->c_Name.trimmed(), "Anna Verbeek");
    const TCustomTicketItem *budget = Find(written, N_CODE_REPCRDREST);
    ASSERT_NE(budget, nullptr);
    EXPECT_EQ(budget->n_UnitPrice, M("200"));
    EXPECT_EQ(budget->n_Price, M("28.80"));
    EXPECT_EQ(budget->n_TotalPrice, M("171.20"));
    const TCustomTicketItem *change = Find(written, N_CODE_CHANGE);
    ASSERT_NE(change, nullptr);
    // Negative, because the money leaves the till: 28.80 - 32.50.
    EXPECT_EQ(change->n_TotalPrice, M("-3.70"));
    EXPECT_EQ(change->c_Name.trimmed(), "EUR");
    EXPECT_EQ(written.GetItems(written.GetCount() - 1)->n_Code, N_CODE_LASTLINE);

    // The next ticket of the till follows it; another till's numbers count apart.
    auto second = CoffeeTicket(3, DayNumberNow());
    result = AppendNewTicket(*second, target);
    EXPECT_EQ(result.Ticket, 3002);
    // Written to the same table as the tickets of till 3. The number follows the till of the
    // ticket and not the name of the file, so it starts at 2001.
    auto other = CoffeeTicket(2, DayNumberNow());
    result = AppendNewTicket(*other, target);
    EXPECT_EQ(result.Ticket, 2001);
}

TEST_F(NewTicket, GoesToTheArchiveOfAPastDayAfterItsTillsHighestNumber)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime past = now.addDays(-3);
    const double moment = DateTimeToDayNumber(past);
    const TNewTicketTable target = NewTicketTable(moment, 2, now);
    EXPECT_EQ(target.TableName, "SALEDATA.DBF");
    // The folder is asked through DayOfShift and not taken from the calendar date, so the test
    // holds at whatever hour it runs.
    EXPECT_EQ(target.Folder, DravikSettings().GetArchiveFolder(DayOfShift(past)));

    // No table for the day: nothing is written.
    auto ticket = CoffeeTicket(2, moment);
    // A past day without a table gives NoTable, a kind of its own beside Failed. The append does
    // not make the table.
    EXPECT_EQ(AppendNewTicket(*ticket, target).Kind, TAppendTicketResult::NoTable);

    ASSERT_TRUE(QDir().mkpath(target.Folder));
    {
        TTable table;
        CreateJournalTable(table, target.Path());
        // Till 2's highest number is neither in the last row nor the highest of the table: 1020 of
        // till 1 comes last. The answer has to be 2011 + 1.
        for (auto [pos, number] : {std::pair{1, 1017}, {2, 2008}, {2, 2011}, {1, 1020}}) {
            auto old = CoffeeTicket(pos, moment);
            old->SetTicket(number);
            old->Save(table);
        }
    }
    // The same ticket that was turned away above; a refused append leaves it fit for another try.
    const TAppendTicketResult result = AppendNewTicket(*ticket, target);
    ASSERT_EQ(result.Kind, TAppendTicketResult::Written) << qPrintable(result.Error);
    EXPECT_EQ(result.Ticket, 2012);
}

TEST_F(NewTicket, AFailedAppendSaysWhatWasWritten)
{
    // A journal of an older layout that lacks the columns the ticket needs: nothing is written.
    const QString path = Data + "/SALE_3.DBF";
    {
        TTable table;
        CreateJournalTable(table, path, 10, false);
    }
    auto ticket = CoffeeTicket(3, DayNumberNow());
    const TAppendTicketResult result = AppendNewTicket(*ticket, {Data, "SALE_3.DBF"});
    EXPECT_EQ(result.Kind, TAppendTicketResult::Failed);
    // The text for the user has a fixed start and end with the reason in between, and the end
    // tells whether the journal was changed.
    EXPECT_TRUE(result.Error.startsWith("Can not save ticket. Reason: ")) << qPrintable(result.Error);
    EXPECT_TRUE(result.Error.endsWith("Nothing was written.")) << qPrintable(result.Error);
    // The ticket keeps no number it was not written under.
    EXPECT_EQ(ticket->FTicket, 0);
}

TEST_F(NewTicket, TwoProgramsAddingTicketsToOneTillGetDistinctNumbers)
{
    const QString journal = LiveJournal(3);
    constexpr int perProgram = 15;
    QProcess first, second;
    // Both processes are started before either is waited for, so that their appends overlap and
    // compete for the table lock.
    for (QProcess *process : {&first, &second})
        process->start(TestSupport::TestBinary(), {"--helper", "AppendNewTickets", journal, QString::number(perProgram)});
    for (QProcess *process : {&first, &second}) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
    }
    QList<int> numbers;
    for (const auto &ticket : ReadTickets(journal))
        numbers << ticket->FTicket;
    // The two programs' tickets may be mixed in whatever order, so only the sorted numbers can be
    // compared.
    std::sort(numbers.begin(), numbers.end());
    QList<int> expected;
    for (int i = 1; i <= 2 * perProgram; ++i)
        expected << 3000 + i;
    // Two times 15 tickets must give 3001 to 3030; a number given twice or skipped makes the lists
    // differ.
    EXPECT_EQ(numbers, expected);
}

TEST_F(NewTicket, DialogCreatesATableTicketOnThisWorkstationsTill)
{
    QFile::remove(Data + "/LinkProd.dbf");   // the products come without the linked-products dialog
    CreateUserTables(Data);
    AddUser(4, "Maria");
    AddUser(5, "Bert");
    AddUser(6, "Old", true);
    // The whole part is the table and the decimal the sub-table: 12.1 is sub-table 1 of table 12.
    // The rows are out of order on purpose, as the box must show them sorted.
    MakeTable(Data, "TABLES.DBF", {{"N_NR", ftFloat}}, {{12.1}, {3.0}, {12.0}});
    const QString journal = LiveJournal(1);
    // Has to be set before Prepare, which selects this user in the box.
    Module->CurrentPosUserID = 5;

    TNewTicketDlg dialog;
    dialog.Prepare(QDateTime::currentDateTime());
    EXPECT_EQ(dialog.PosBox()->currentData().toInt(), 1);
    EXPECT_EQ(dialog.UserBox()->currentText(), "Bert");
    // The deleted user is left out.
    EXPECT_EQ(dialog.UserBox()->count(), 2);
    ASSERT_EQ(dialog.TableBox()->count(), 3);
    EXPECT_EQ(dialog.TableBox()->itemText(0), "3.0");
    EXPECT_EQ(dialog.TableBox()->itemText(2), "12.1");
    EXPECT_FALSE(dialog.RoomButton()->isEnabled());
    EXPECT_FALSE(dialog.CreateTicketButton()->isEnabled());
    EXPECT_FALSE(dialog.AddPaymentButton()->isEnabled());

    dialog.AddProducts({P[1], P[3]});
    EXPECT_EQ(dialog.ProductGrid()->model()->rowCount(), 2);
    EXPECT_TRUE(dialog.CheckPromoButton()->isEnabled());
    EXPECT_FALSE(dialog.CreateTicketButton()->isEnabled());   // not paid
    // No amount is entered, so the payment takes what is open: 2.50 + 10.00 = 12.50. The ticket is
    // then paid and can be created.
    dialog.AddPaymentClick();
    ASSERT_EQ(dialog.Ticket().Payments().Count(), 1);
    EXPECT_EQ(dialog.Ticket().Payments().GetNettoAmount(), M("12.50"));
    EXPECT_TRUE(dialog.CreateTicketButton()->isEnabled());

    // Today's ticket of another till is not this workstation's to write.
    dialog.PosBox()->setCurrentIndex(dialog.PosBox()->findData(2));
    EXPECT_FALSE(dialog.CreateTicketButton()->isEnabled());
    dialog.PosBox()->setCurrentIndex(dialog.PosBox()->findData(1));
    // A table sale needs its table.
    dialog.TableButton()->click();
    EXPECT_FALSE(dialog.CreateTicketButton()->isEnabled());
    // The third entry after sorting, 12.1.
    dialog.TableBox()->setCurrentIndex(2);
    EXPECT_TRUE(dialog.CreateTicketButton()->isEnabled());

    dialog.CreateTicketButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Hands the written ticket over to the caller, or null when none was written.
    std::unique_ptr<TCustomTicketContext> made = dialog.TakeContext();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->FTicket, 1001);
    EXPECT_EQ(made->SubTable, 1);
    auto tickets = ReadTickets(journal);
    ASSERT_EQ(tickets.size(), 1u);
    const TCustomTicketContext &written = *tickets[0];
    EXPECT_EQ(written.FSaleType, 1);
    // Table 12.1 is split up: 12 is kept here, and the 1 in SubTable and on the subtotal line.
    EXPECT_EQ(written.FTypeNr, 12);
    EXPECT_EQ(written.FUser, 5);
    EXPECT_TRUE(written.GetItems(2)->GetCorrection());
    const TCustomTicketItem *subtotal = Find(written, N_CODE_SUBTOTAL);
    ASSERT_NE(subtotal, nullptr);
    EXPECT_EQ(subtotal->n_UnitPrice, Money::FromInt(1));   // the sub-table, as the tills keep it
    EXPECT_EQ(subtotal->n_TotalPrice, M("12.50"));
}

TEST_F(NewTicket, DialogStaysOpenWhenTheDayHasNoJournal)
{
    QFile::remove(Data + "/LinkProd.dbf");
    CreateUserTables(Data);
    AddUser(4, "Maria");
    Module->CurrentPosUserID = 4;
    TNewTicketDlg dialog;
    dialog.Prepare(QDateTime::currentDateTime());
    dialog.AddProducts({P[1]});
    dialog.AddPaymentClick();
    // The button looks at the ticket and not at the disk: it is enabled although no journal was
    // made for till 1. The lack of one shows only when the ticket is appended.
    ASSERT_TRUE(dialog.CreateTicketButton()->isEnabled());
    dialog.CreateTicketButton()->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.TakeContext(), nullptr);
    // The failed attempt must not leave a new journal behind.
    EXPECT_FALSE(QFileInfo::exists(Data + "/SALE_1.DBF"));
}
