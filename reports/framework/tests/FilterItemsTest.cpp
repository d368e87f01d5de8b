// The filter items on master data and on the place of sale: their tests of tickets, check records
// and open orders, and the trees they fill from the installation's tables.
#include "reports/framework/MasterDataFilters.h"
#include "reports/framework/PlaceFilters.h"

#include "core/tests/FakeUserDirectory.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "platform/os/Exception.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/OrderedDataModule.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/tests/FilterItemsFixture.h"
#include "testing/LogCapture.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

namespace FilterItemsTests {

using namespace TestSupport;

// Tests the filter items without a user interface: SetChoice loads a choice into an item through a
// stream, and the item is then asked about hand-made records or told to fill a tree widget.
// Expected results are compact strings, so one comparison covers several answers at once: "+" and
// "-" per record, line lists for what is left of a ticket, TreeText for trees. Stations, units and
// folders come from the base fixture, and the tests that need master tables write them first.
// LogOn changes the current user for the whole fixture, so it has to come after the checks that
// expect no special user, and TearDown takes its effects back.
class FilterItems : public FilterItemsFixture {
protected:
    // "+" or "-" per datum: a ticket, a cash check record and a till check record of `station`
    // (user, account, payment method the same number), a stock figure and an entrance action.
    QString PassesKinds(TFilterItem &item, int value)
    {
        // Built anew for each call, because an item set to only-records may remove lines from the
        // ticket it tests. The same number goes into every tested field, so one value can serve
        // the station, user, account, payment, staff card and price level items alike.
        auto ticket = FixtureTicket(value, value);
        ticket->TicketHeader.nPriceLevel = value;
        AddProductLine(*ticket, value, value);
        AddPaymentLine(*ticket, {.Method = value, .Account = value, .Whos = value, .Staff = value});
        TCheckRecord check;
        check.PosID = check.UserID = check.FinAccount = check.PaymentID = value;
        TCheckRecordEx checkEx;
        checkEx.nPos = checkEx.nUser = checkEx.nAccount = checkEx.nValNr = value;
        // Stock and entrance data have no fields set here; a plain number stands in for them. The
        // expected strings in these tests all end in "++", so an item that began to judge these
        // two kinds would show up in the last two characters.
        int other = 0;
        QString result;
        result += item.FilterData(Period, rdSales, TReportRecord(ticket.get())) ? u'+' : u'-';
        result += item.FilterData(Period, rdCheck, TReportRecord(&check)) ? u'+' : u'-';
        result += item.FilterData(Period, rdCheckEx, TReportRecord(&checkEx)) ? u'+' : u'-';
        result += item.FilterData(Period, rdStock, TReportRecord(&other)) ? u'+' : u'-';
        result += item.FilterData(Period, rdEntrance, TReportRecord(&other)) ? u'+' : u'-';
        return result;
    }

    // Makes the current user a regional manager (group 2) who may see stations 1 and 3, or a
    // cashier (group 1).
    void LogOn(bool regional)
    {
        // A test may call this twice to switch users. The table file is written once and kept on
        // the second call, while the bits, the directory and the current user are set afresh each
        // time.
        Data.UseRegionalOperationsManagers = true;
        if (!QFile::exists(DataFolder + QStringLiteral("/RomPosSystems.DBF")))
            WriteFixtureTable(DataFolder, QStringLiteral("RomPosSystems.DBF"), {{"ID", ftInteger}, {"VALIDITY", ftString, 200}}, {});
        TRomPosSystems &kind = Validities().RomPosSystems();
        kind.Setup(1, DataFolder, false);
        kind.SetSize(3);
        // Bits count from 0: with three stations, bits 0 and 2 allow stations 1 and 3, and bit 1,
        // left clear, keeps station 2 out.
        TQBits allowed(3);
        allowed.Reset(0);
        allowed.SetBits({0, 2}, true);
        kind.SetRecordBits(2, allowed);
        auto users = std::make_shared<TFakeUserDirectory>();
        users->UserList = {{1, "Anna", "", "", 1, false, true}, {2, "Rita", "", "", 2, false, true}};
        users->Groups = {{1, "Cashiers", "bar", false, {}}, {2, "Regional", "bar", true, {}}};
        Data.SetUserDirectory(users);
        Data.SetBatchUser(regional ? 2 : 1);
    }
    void TearDown() override
    {
        // Runs after every test, also those that never called LogOn, so both calls have to work
        // with nothing set. The base class comes last, because the validities were set up on this
        // test's own data folder.
        Data.SetUserDirectory(nullptr);
        FreeValidities();
        FilterItemsFixture::TearDown();
    }
};

TEST_F(FilterItems, StationItemsMatchTheLowBitsOfTheirValues)
{
    // How `checked` and `list` combine here and in the other tables of cases: checked with a list
    // includes only the listed values, unchecked with a list excludes them, checked with an empty
    // list takes everything and unchecked with an empty list takes nothing.
    struct TCase { bool checked; QList<qint32> list; int station; const char *expected; };
    // Only the low 16 bits are compared: 0x10002 & 0xFFFF is 2, so the first case passes station 2
    // and the second fails station 1. Likewise 0x70001 excludes station 1 and leaves station 3 in.
    const TCase cases[] = {
        {true, {0x10002}, 2, "+++++"},    // bits above the low 16 are no part of the station
        {true, {0x10002}, 1, "---++"},
        {false, {0x70001}, 1, "---++"},   // an exclude list
        {false, {0x70001}, 3, "+++++"},
        {false, {}, 1, "---++"},          // nothing chosen
        {true, {}, 3, "+++++"},
    };
    for (auto *item : std::initializer_list<TPosFilter *>{new TPosFilter, new TPosConceptsFilter}) {
        // Takes over the raw pointer, since elements of an initializer list are const and a
        // unique_ptr could not be moved out of it.
        std::unique_ptr<TPosFilter> owned(item);
        for (const TCase &c : cases) {
            SetChoice(*item, c.checked, c.list);
            EXPECT_EQ(PassesKinds(*item, c.station), c.expected) << item->FilterID() << " station " << c.station;
        }
    }
}

TEST_F(FilterItems, RegionalManagerGetsHisStationsWhenNothingIsChosen)
{
    // The choice is set once, before anyone logs on, and is not touched by LogOn. The different
    // answers below therefore come from the current user alone, looked up when the data is tested
    // and not when the choice is loaded.
    TPosFilter item;
    SetChoice(item, false, {});
    LogOn(false);
    EXPECT_EQ(PassesKinds(item, 1) + PassesKinds(item, 2), "---++---++");

    // For a regional manager an empty choice means his own stations instead of none: 1 and 3 pass
    // and 2 fails, where the cashier above got nothing for the same choice.
    LogOn(true);
    ASSERT_TRUE(Data.IsCurrUserROM());
    EXPECT_EQ(PassesKinds(item, 1) + PassesKinds(item, 2) + PassesKinds(item, 3), "+++++---+++++++");
    // A station outside his set fails even when an exclude list does not name it.
    SetChoice(item, false, {3});
    // Station 1 passes, being allowed and not listed; station 2 fails because it is not allowed,
    // and station 3 because it is excluded. The manager's set and the list must both agree.
    EXPECT_EQ(PassesKinds(item, 1) + PassesKinds(item, 2) + PassesKinds(item, 3), "+++++---++---++");
}

TEST_F(FilterItems, NothingChosenPerDataKind)
{
    // Ticket, cash check, till check, stock figure, entrance action; each of value 5.
    struct TCase { std::unique_ptr<TFilterItem> item; const char *expected; };
    // The users item rejects check records when nothing is chosen, while the others let them
    // through and reject only the ticket. The ticket fails the staff cards item because
    // PassesKinds gives its payment line staff card 5.
    TCase cases[] = {
        {std::make_unique<TUsersFilter>(), "---++"},
        {std::make_unique<TAccountsFilter>(), "-++++"},   // check records pass: nothing is listed
        {std::make_unique<TPaymentsFilter>(), "-++++"},
        {std::make_unique<TRepCardsFilter>(), "-++++"},
        {std::make_unique<TStaffCardsFilter>(), "-++++"},
        {std::make_unique<TPriceLevelFilter>(), "-++++"},
        {std::make_unique<TTablesFilter>(), "-++++"},
        {std::make_unique<TRoomsFilter>(), "-++++"},
    };
    for (TCase &c : cases) {
        SetChoice(*c.item, false, {});
        EXPECT_EQ(PassesKinds(*c.item, 5), c.expected) << c.item->FilterID();
        SetChoice(*c.item, true, {});
        EXPECT_EQ(PassesKinds(*c.item, 5), "+++++") << c.item->FilterID();
    }
    // The payment methods still pass tickets without payment lines, the staff cards tickets paid
    // without a staff card.
    TPaymentsFilter payments;
    TStaffCardsFilter staff;
    SetChoice(payments, false, {});
    SetChoice(staff, false, {});
    auto unpaid = FixtureTicket(1);
    EXPECT_TRUE(payments.FilterData(Period, rdSales, TReportRecord(unpaid.get())));
    // The same ticket now has a payment line with staff card 0. That is enough for the payments
    // item to reject it, but 0 counts as no card, so the staff cards item still lets it pass.
    AddPaymentLine(*unpaid, {.Method = 1});
    EXPECT_FALSE(payments.FilterData(Period, rdSales, TReportRecord(unpaid.get())));
    EXPECT_TRUE(staff.FilterData(Period, rdSales, TReportRecord(unpaid.get())));
}

TEST_F(FilterItems, ValueListsOverCheckRecordsAndTicketHeaders)
{
    struct TCase { std::unique_ptr<TFilterItem> item; bool checked; QList<qint32> list; int value; const char *expected; };
    // With a list, accounts and payment methods are compared with the check records too, so value
    // 6 against {5} gives "---++". Representative cards and price levels have no field in those
    // records, so there the same mismatch fails only the ticket and gives "-++++".
    TCase cases[] = {
        {std::make_unique<TUsersFilter>(), true, {4, 5}, 5, "+++++"},
        {std::make_unique<TUsersFilter>(), false, {4, 5}, 5, "---++"},
        {std::make_unique<TAccountsFilter>(), true, {5}, 5, "+++++"},
        {std::make_unique<TAccountsFilter>(), true, {5}, 6, "---++"},
        {std::make_unique<TPaymentsFilter>(), false, {5}, 5, "---++"},
        {std::make_unique<TPaymentsFilter>(), false, {5}, 6, "+++++"},
        {std::make_unique<TRepCardsFilter>(), true, {5}, 5, "+++++"},
        {std::make_unique<TRepCardsFilter>(), true, {5}, 6, "-++++"},
        {std::make_unique<TPriceLevelFilter>(), true, {2, 5}, 5, "+++++"},
        {std::make_unique<TPriceLevelFilter>(), true, {2, 5}, 6, "-++++"},
    };
    for (TCase &c : cases) {
        SetChoice(*c.item, c.checked, c.list);
        EXPECT_EQ(PassesKinds(*c.item, c.value), c.expected) << c.item->FilterID() << " value " << c.value;
    }
}

// Tickets of two product lines (accounts 10/11 and 20/21) and two payment lines (methods 1 and 2,
// accounts 30 and 40), tested with only-records off and on: "+" or "-", then the accounts of the
// product lines and the methods of the payment lines left.
TEST_F(FilterItems, AccountsAndPaymentsOnTicketLines)
{
    // Tests a fresh ticket per call and then lists the lines it still has, which makes the second
    // effect of FilterData visible: with only-records on, it removes lines from the ticket itself.
    // A rejected ticket can have lost lines as well, so the list is given after "-" too.
    const auto run = [this](TFilterItem &item, bool checked, const QList<qint32> &list, bool onlyRecords,
                            const QList<TPaymentSpec> &payments) {
        auto ticket = FixtureTicket(1);
        AddProductLine(*ticket, 10, 11);
        AddProductLine(*ticket, 20, 21);
        for (const TPaymentSpec &payment : payments)
            AddPaymentLine(*ticket, payment);
        SetChoice(item, checked, list, onlyRecords);
        QString result = item.FilterData(Period, rdSales, TReportRecord(ticket.get())) ? QStringLiteral("+") : QStringLiteral("-");
        for (const auto &line : ticket->Products())
            result += QStringLiteral(" p%1").arg(line->nSaleAcc);
        for (const auto &line : ticket->Payments())
            result += QStringLiteral(" m%1").arg(line->nTypeNr);
        return result;
    };
    const QList<TPaymentSpec> twoPayments = {{.Method = 1, .Account = 30}, {.Method = 2, .Account = 40}};
    TAccountsFilter accounts;
    // With only-records off, one match anywhere on the ticket is enough, and no line is removed.
    // 21 is the VAT account of the second product and 40 the account of the second payment, so
    // both lists pass; 99 occurs nowhere. In the exclude lists, the ticket passes as soon as one
    // account, here 40, is not listed.
    EXPECT_EQ(run(accounts, true, {21}, false, twoPayments), "+ p10 p20 m1 m2");
    EXPECT_EQ(run(accounts, true, {40}, false, twoPayments), "+ p10 p20 m1 m2");
    EXPECT_EQ(run(accounts, true, {99}, false, twoPayments), "- p10 p20 m1 m2");
    EXPECT_EQ(run(accounts, false, {10, 11, 20, 21, 30, 40}, false, twoPayments), "- p10 p20 m1 m2");
    EXPECT_EQ(run(accounts, false, {10, 11, 20, 21, 30}, false, twoPayments), "+ p10 p20 m1 m2");
    // Only records: an include list of a product account but no payment account leaves the
    // ticket without payment lines, and rejects it.
    EXPECT_EQ(run(accounts, true, {11}, true, twoPayments), "- p10");
    // The first product stays because 11 is its VAT account, and the second payment because its
    // account is 40. The product 20/21 and the payment on account 30 match nothing and are
    // removed.
    EXPECT_EQ(run(accounts, true, {11, 40}, true, twoPayments), "+ p10 m2");
    // An exclude list drops a product line only when both its accounts are listed.
    EXPECT_EQ(run(accounts, false, {10, 20, 21, 30}, true, twoPayments), "+ p10 m2");

    TPaymentsFilter payments;
    // A change line with amount 0 does not count as a payment. It cannot make a ticket pass, even
    // when its method 2 is listed, and only-records removes it. With amount -5 the same line
    // counts like any other.
    const QList<TPaymentSpec> withChange = {{.Method = 1}, {.Method = 2, .Amount = 0, .Code = N_CODE_CHANGE}};
    const QList<TPaymentSpec> onlyChange = {{.Method = 2, .Amount = 0, .Code = N_CODE_CHANGE}};
    EXPECT_EQ(run(payments, true, {2}, false, onlyChange), "- p10 p20 m2");
    EXPECT_EQ(run(payments, false, {1}, false, onlyChange), "- p10 p20 m2");
    EXPECT_EQ(run(payments, true, {2}, false, {{.Method = 2, .Amount = -5, .Code = N_CODE_CHANGE}}), "+ p10 p20 m2");
    EXPECT_EQ(run(payments, true, {1, 2}, true, withChange), "+ p10 p20 m1");
    // Method 1 goes because it is excluded, and the empty change line goes although method 2 is
    // not. No payment line is left, so the ticket is rejected; its product lines stay, since this
    // item does not touch them.
    EXPECT_EQ(run(payments, false, {1}, true, withChange), "- p10 p20");
    EXPECT_EQ(run(payments, true, {1}, false, twoPayments), "+ p10 p20 m1 m2");
}

TEST_F(FilterItems, StaffCardsTestEveryCardOfTheTicket)
{
    struct TCase { bool checked; QList<qint32> list; QList<int> cards; bool passes; };
    // Each number in `cards` becomes one payment line, 0 meaning a line without a card. Lines
    // without a card are skipped, so a ticket that has none passes even an include list. Among
    // real cards one bad one is enough to reject: {7, 8} against the include list {7} fails
    // because of 8.
    const TCase cases[] = {
        {false, {}, {0, 0}, true},     // paid without a staff card
        {false, {}, {0, 7}, false},
        {true, {7}, {0, 0}, true},
        {true, {7}, {7, 8}, false},    // a card outside the include list
        {true, {7, 8}, {7, 8}, true},
        {false, {8}, {7, 0}, true},
        {false, {8}, {7, 8}, false},
    };
    TStaffCardsFilter item;
    for (const TCase &c : cases) {
        auto ticket = FixtureTicket(1);
        for (int card : c.cards)
            AddPaymentLine(*ticket, {.Staff = card});
        SetChoice(item, c.checked, c.list);
        EXPECT_EQ(item.FilterData(Period, rdSales, TReportRecord(ticket.get())), c.passes) << c.cards.first() << c.cards.last();
    }
    TRepCardsFilter cards;
    // The representative cards item differs from the staff cards here: even an exclude list that
    // names something else rejects a ticket without payment lines.
    SetChoice(cards, false, {3});
    auto unpaid = FixtureTicket(1);
    EXPECT_FALSE(cards.FilterData(Period, rdSales, TReportRecord(unpaid.get()))) << "a value list needs a payment line";
}

TEST_F(FilterItems, PlaceItemsTestSaleTypeAndNumber)
{
    // A ticket of each sale type, number 12 (nTypeNr 120000); "+" per ticket that passes.
    const auto run = [this](TFilterItem &item) {
        QString result;
        for (int saleType : {N_SALETYPE_CASH, N_SALETYPE_TABLE, N_SALETYPE_CLIENT, N_SALETYPE_ROOM}) {
            auto ticket = FixtureTicket(1, 1, saleType, 12);
            result += item.FilterData(Period, rdSales, TReportRecord(ticket.get())) ? u'+' : u'-';
        }
        return result;
    };
    // Amounts hold four decimals, so number 12 is stored as 120000. The number is rounded to the
    // nearest whole and a half goes up: 124999 still gives 12 and 125000 gives 13.
    EXPECT_EQ(SaleTypeNumber(Money::FromRaw(120000)), 12);
    EXPECT_EQ(SaleTypeNumber(Money::FromRaw(124999)), 12);
    EXPECT_EQ(SaleTypeNumber(Money::FromRaw(125000)), 13);

    TTablesFilter tables;
    TRoomsFilter rooms;
    struct TCase { bool checked; QList<qint32> list; const char *tables; const char *rooms; };
    // As soon as values are listed, an item passes only tickets of its own sale type, also with an
    // exclude list. Excluding 11 therefore gives "-+--" for tables: table 12 passes, but the cash,
    // client and room tickets with the same number do not.
    const TCase cases[] = {
        {true, {}, "++++", "++++"},
        {false, {}, "----", "----"},
        {true, {12}, "-+--", "---+"},
        {true, {11}, "----", "----"},
        {false, {11}, "-+--", "---+"},
    };
    for (const TCase &c : cases) {
        SetChoice(tables, c.checked, c.list);
        SetChoice(rooms, c.checked, c.list);
        EXPECT_EQ(run(tables), c.tables) << c.checked << c.list.size();
        EXPECT_EQ(run(rooms), c.rooms) << c.checked << c.list.size();
    }

    TClientsFilter clients;
    struct TClientCase { int gate; bool checked; QList<qint32> list; const char *expected; };
    // The gate decides about tickets that are not client sales. With 1 they pass whatever is
    // listed, and only the client ticket is tested; with 2 they all fail. With 0 and no list, the
    // cash ticket fails while table and room pass. The client ticket itself follows the list for
    // each gate: 12 included passes, 12 against the include list {11} fails.
    const TClientCase clientCases[] = {
        {1, true, {}, "++++"},     // the default state: ignored
        {2, true, {}, "--+-"},
        {0, true, {}, "-+++"},
        {1, false, {}, "++-+"},
        {0, true, {12}, "--+-"},   // with the gate 0 a table ticket fails a value list
        {1, true, {12}, "++++"},
        {1, true, {11}, "++-+"},
        {2, false, {11}, "--+-"},
    };
    for (const TClientCase &c : clientCases) {
        // Only-records is switched on for the gates 0 and 2 and stays off for 1, the state in
        // which the item can be ignored.
        SetChoice(clients, c.checked, c.list, c.gate != 1, c.gate);
        EXPECT_EQ(run(clients), c.expected) << c.gate << c.checked << c.list.size();
    }
    // Everything but the gate is equal in these two choices, so the gate alone decides: an item
    // that takes all clients may be skipped with 1, but not with 2, where it still has to reject
    // the other sale types.
    SetChoice(clients, true, {}, false, 1);
    EXPECT_TRUE(clients.Ignore());
    SetChoice(clients, true, {}, false, 2);
    EXPECT_FALSE(clients.Ignore());
}

TEST_F(FilterItems, OpenOrdersArePrunedByTheUnitsOfTheChosenStations)
{
    // Orders of business units North (1), South (2) and 0.
    const auto run = [this](TReportFilter &filter, int dataType) {
        // The filter removes orders from this list in place, so a new list is needed for each
        // call. The units left are read in list order: an untouched list gives "1201".
        TPumpOrderList orders;
        for (int unit : {1, 2, 0, 1}) {
            auto order = std::make_unique<TOrderedInfo>();
            order->BusUnit = unit;
            orders.Add(std::move(order));
        }
        TReportRecord record(&orders);
        filter.FilterOrderData(dataType, record);
        QString units;
        for (int i = 0; i < orders.Count(); ++i)
            units += QString::number(orders.Items(i).BusUnit);
        return units;
    };
    TReportFilter filter;
    // Other items' choices (users, payment methods) do not touch the orders.
    SetChoice(*filter.GetFilterItem(1), true, {7});
    SetChoice(*filter.GetFilterItem(4), false, {});
    for (int kind : {rdTables, rdRooms, rdClients})
        EXPECT_EQ(run(filter, kind), "1201") << kind;

    // Orders carry a unit and no station, so the chosen stations are first turned into their
    // units. Station 3 belongs to unit 2, which leaves "2"; the order of unit 0 belongs to no
    // chosen station and goes too.
    SetChoice(*filter.GetFilterItem(0), true, {3});   // Bar, of South
    for (int kind : {rdTables, rdRooms, rdClients})
        EXPECT_EQ(run(filter, kind), "2") << kind;
    // The first station item is set back to everything before item 22 gets its list, otherwise
    // both choices would apply together and no unit would be left.
    SetChoice(*filter.GetFilterItem(0), true, {});
    SetChoice(*filter.GetFilterItem(22), false, {3});   // Shop and Bistro, of North
    EXPECT_EQ(run(filter, rdTables), "11");
    // The choice of item 22 still stands, but sales are not an order kind, so the list is left
    // alone.
    EXPECT_EQ(run(filter, rdSales), "1201");

    // Both station items now take everything, so only the manager's own set limits the orders.
    // Stations 1 and 3 cover units 1 and 2, and just the order of unit 0 is dropped.
    SetChoice(*filter.GetFilterItem(22), true, {});
    LogOn(true);   // Rita sees Shop (North) and Bar (South)
    EXPECT_EQ(run(filter, rdRooms), "121");
}

// ---- trees ----

TEST_F(FilterItems, StationTreesGroupByUnitAndConcept)
{
    QTreeWidget stations, concepts;
    TPosFilter pos;
    TPosConceptsFilter byConcept;
    pos.LoadView(stations, Period);
    byConcept.LoadView(concepts, Period);
    // Names decide the order within a group, not numbers: Bistro (2) comes before Shop (1). In the
    // second tree the concept is the outer level, so unit North appears under both concepts, each
    // time with only the stations of that concept.
    EXPECT_EQ(TreeText(stations), "North[1]*{Bistro[2],Shop[1]},South[2]*{Bar[3]}");
    EXPECT_EQ(TreeText(concepts), "[1]*{North[1]*{Shop[1]},South[2]*{Bar[3]}},[2]*{North[1]*{Bistro[2]}}");
    EXPECT_TRUE(stations.topLevelItem(0)->font(0).bold());
    EXPECT_EQ(FilterTree::TreeTag(concepts), 1);

    // A concept chosen adds no value of its own: only its stations.
    for (QTreeWidgetItem *node : FilterTree::AllNodes(concepts))
        node->setCheckState(0, Qt::Unchecked);
    // The check passes down from the concept through the unit node North to Bistro. The saved list
    // holds the single value 2 for the station; North's 1 would appear in it if group nodes were
    // saved.
    concepts.topLevelItem(1)->setCheckState(0, Qt::Checked);   // propagates to Bistro
    byConcept.SaveView(concepts);
    EXPECT_EQ(byConcept.CheckedItemsList(), QList<qint32>({2}));
}

TEST_F(FilterItems, MasterTablesFillTheirTrees)
{
    WriteFixtureTable(DataFolder, "USERGROUP.DBF", {{"ID", ftInteger}, {"C_DESCRIPT", ftString, 20}},
                      {{1, "Waiters"}, {2, "Cooks"}});
    // Covers each way a user can be placed: a known group, group 0 (COMMON), a deleted user, who
    // is left out, and group 9, which does not exist. Lone then stands at the top level, beside
    // the groups. Cooks has no users but is shown all the same.
    WriteFixtureTable(DataFolder, "USERS.DBF",
                      {{"N_NR", ftInteger}, {"C_NAME", ftString, 20}, {"N_GROUP", ftInteger}, {"L_DELETED", ftBoolean}},
                      {{3, "Zoe", 1, false}, {4, "Adam", 1, false}, {5, "Max", 0, false}, {6, "Gone", 1, true}, {7, "Lone", 9, false}});
    // Account 12 comes before its parent 11, so the tree may not depend on the order of the rows.
    // Accounts that cannot be reached from the root are left out: 14 names a parent that does not
    // exist, and 16 and 17 are each other's parent, which must not end in an endless loop.
    WriteFixtureTable(DataFolder, "ACC_NR.DBF",
                      {{"N_NR", ftInteger}, {"C_NR", ftString, 10}, {"C_TEXT", ftString, 20}, {"L_GROUP", ftBoolean},
                       {"N_PARENT", ftInteger}, {"L_DELETED", ftBoolean}},
                      {{12, "7000", "Sales", false, 11, false},
                       {11, "", "Revenue", true, 0, false},
                       {13, "5700", "Cash", false, 0, false},
                       {14, "9999", "Orphan", false, 50, false},
                       {15, "8888", "Deleted", false, 0, true},
                       {16, "", "Loop A", true, 17, false},
                       {17, "", "Loop B", true, 16, false}});
    // Group 2 is deleted, so its method Cheque moves to COMMON instead of disappearing with it.
    // Gone is itself deleted and is left out, although its group is in use.
    WriteFixtureTable(DataFolder, "PAYGROUP.DBF", {{"ID", ftInteger}, {"C_ABBREV", ftString, 10}, {"L_DELETED", ftBoolean}},
                      {{1, "Cards", false}, {2, "Old", true}});
    WriteFixtureTable(DataFolder, "PAYMENTS.DBF",
                      {{"ID", ftInteger}, {"C_ABBREV", ftString, 10}, {"N_GROUPID", ftInteger}, {"L_DELETED", ftBoolean}},
                      {{1, "Cash", 0, false}, {2, "Visa", 1, false}, {3, "Cheque", 2, false}, {4, "Gone", 1, true}});
    WriteFixtureTable(DataFolder, "REP_GRP.DBF", {{"N_GROUP", ftInteger}, {"C_DESCRIPT", ftString, 20}}, {{4, "Guides"}});
    WriteFixtureTable(DataFolder, "REP_CARD.DBF",
                      {{"N_CL_NR", ftInteger}, {"C_NAME1", ftString, 20}, {"N_GROUP", ftInteger}, {"L_DELETED", ftBoolean}},
                      {{8, "Tours Inc", 4, false}, {9, "Walker", 0, false}});
    WriteFixtureTable(DataFolder, "STAFFGRP.DBF", {{"N_GROUP", ftInteger}, {"C_DESCRIPT", ftString, 20}}, {{2, "Bar"}});
    // The text is middle name, surname, first name, and an empty middle name leaves no extra
    // space: "van Dijk Eva" but "Berg Tom". Group 7 does not exist, and its card goes to COMMON,
    // unlike a user of an unknown group.
    WriteFixtureTable(DataFolder, "STAFFCRD.DBF",
                      {{"N_ID", ftInteger}, {"C_NAME", ftString, 20}, {"C_MIDNAME", ftString, 10}, {"C_SURNAME", ftString, 20},
                       {"N_GROUP", ftInteger}},
                      {{21, "Eva", "van", "Dijk", 2}, {22, "Tom", "", "Berg", 7}});

    struct TCase { std::unique_ptr<TFilterItem> item; const char *tree; };
    TCase cases[] = {
        {std::make_unique<TUsersFilter>(), "COMMON[0]*{Max[5]},Cooks[2]*,Lone[7],Waiters[1]*{Adam[4],Zoe[3]}"},
        {std::make_unique<TAccountsFilter>(), "ACCOUNTS[0]*{5700 Cash[13],Revenue[11]*{7000 Sales[12]}}"},
        {std::make_unique<TPaymentsFilter>(), "Cards[1]*{Visa[2]},COMMON[0]*{Cash[1],Cheque[3]}"},
        {std::make_unique<TRepCardsFilter>(), "COMMON[0]*{Walker[9]},Guides[4]*{Tours Inc[8]}"},
        {std::make_unique<TStaffCardsFilter>(), "Bar[2]*{van Dijk Eva[21]},COMMON[0]*{Berg Tom[22]}"},
        {std::make_unique<TPriceLevelFilter>(), "PRICE LEVEL 1[1],PRICE LEVEL 2[2],PRICE LEVEL 3[3],PRICE LEVEL 4[4],"
                                                "PRICE LEVEL 5[5],PRICE LEVEL 6[6],PRICE LEVEL 7[7],PRICE LEVEL 8[8]"},
    };
    for (TCase &c : cases) {
        QTreeWidget tree;
        c.item->SetupView(tree, Period);
        EXPECT_EQ(TreeText(tree), c.tree) << c.item->FilterID();
        EXPECT_EQ(FilterTree::TreeTag(tree), 1) << c.item->FilterID();
        // Filled once: a second showing leaves the tree as it is.
        tree.topLevelItem(0)->setText(0, QStringLiteral("kept"));
        c.item->SetupView(tree, Period);
        EXPECT_EQ(tree.topLevelItem(0)->text(0), "kept") << c.item->FilterID();
    }

    // The root "ACCOUNTS", all checked, adds no value of its own.
    TAccountsFilter accounts;
    QTreeWidget tree;
    accounts.LoadView(tree, Period);
    accounts.SaveView(tree);
    // Values are saved in tree order, so Cash (13) comes before Sales (12). The group account
    // Revenue (11) is checked as well but is not saved.
    EXPECT_EQ(accounts.CheckedItemsList(), QList<qint32>({13, 12}));
}

TEST_F(FilterItems, PlaceTablesFillTheirTrees)
{
    WriteFixtureTable(DataFolder, "TBLOCATE.DBF", {{"ID", ftInteger}, {"C_NANE", ftString, 20}}, {{1, "Terrace"}, {2, "Hall"}});
    // 12.0 and 12.5 share one node, TABLE 12. Location 9 does not exist, so table 7 goes to
    // COMMON.
    WriteFixtureTable(DataFolder, "TABLES.DBF", {{"N_NR", ftBCD, 2}, {"N_LOCATION", ftInteger}},
                      {{12.0, 1}, {12.5, 1}, {3.0, 1}, {100.0, 2}, {20.0, 2}, {7.0, 9}});
    WriteFixtureTable(DataFolder, "RMLOCATE.DBF", {{"ID", ftInteger}, {"C_NANE", ftString, 20}}, {{1, "Annex"}});
    // This table has no location field, so the rooms all go to COMMON and Annex is shown without
    // any.
    WriteFixtureTable(DataFolder, "ROOMS.DBF", {{"N_NR", ftBCD, 2}}, {{102.0}, {101.0}});
    WriteFixtureTable(ClientsFolder, "ClType.db", {{"ID", ftInteger}, {"Name", ftString, 20}}, {{1, "Companies"}});
    // The text is built from Prename, Surnames and Name, but for the row with Sexe 2 Name is left
    // out, giving just "Acme Ltd". Type 0 and the unknown type 4 both end up in COMMON.
    WriteFixtureTable(ClientsFolder, "Cliens.db",
                      {{"ClientID", ftInteger}, {"ClientType", ftInteger}, {"Sexe", ftInteger}, {"Prename", ftString, 10},
                       {"Surnames", ftString, 20}, {"Name", ftString, 20}},
                      {{5, 1, 2, "", "Acme Ltd", "ignored"}, {6, 0, 0, "de", "Vries", "Jan"}, {7, 4, 1, "", "Smit", "Ann"}});

    struct TCase { std::unique_ptr<TFilterItem> item; const char *tree; };
    TCase cases[] = {
        // Locations alphabetically, their tables in numeric order; 12.5 is part of table 12.
        {std::make_unique<TTablesFilter>(),
         "COMMON[0]*{TABLE 7[7]},Hall[2]*{TABLE 20[20],TABLE 100[100]},Terrace[1]*{TABLE 3[3],TABLE 12[12]}"},
        {std::make_unique<TRoomsFilter>(), "Annex[1]*,COMMON[0]*{ROOM 101[101],ROOM 102[102]}"},
        {std::make_unique<TClientsFilter>(), "COMMON[0]*{de Vries Jan[6],Smit Ann[7]},Companies[1]*{Acme Ltd[5]}"},
    };
    for (TCase &c : cases) {
        QTreeWidget tree;
        c.item->SetupView(tree, Period);
        EXPECT_EQ(TreeText(tree), c.tree) << c.item->FilterID();
        EXPECT_EQ(FilterTree::TreeTag(tree), 1) << c.item->FilterID();
    }
}

TEST_F(FilterItems, UnreadableTablesRaiseWithTheirFileButTheUsersTreeClears)
{
    // Every table missing, then every table damaged (bytes that are no table).
    struct TCase { std::unique_ptr<TFilterItem> item; const char *table; QString folder; };
    // Each case names the table its item reads first. In the first round the others are missing as
    // well, so the message shows that groups and locations are read before the records that belong
    // to them.
    TCase cases[] = {
        {std::make_unique<TAccountsFilter>(), "ACC_NR.DBF", DataFolder},
        {std::make_unique<TPaymentsFilter>(), "PAYGROUP.DBF", DataFolder},
        {std::make_unique<TRepCardsFilter>(), "REP_GRP.DBF", DataFolder},
        {std::make_unique<TStaffCardsFilter>(), "STAFFGRP.DBF", DataFolder},
        {std::make_unique<TTablesFilter>(), "TBLOCATE.DBF", DataFolder},
        {std::make_unique<TRoomsFilter>(), "RMLOCATE.DBF", DataFolder},
        {std::make_unique<TClientsFilter>(), "ClType.db", ClientsFolder},
    };
    for (bool damaged : {false, true}) {
        for (TCase &c : cases) {
            const QString file = c.folder + u'/' + QString::fromLatin1(c.table);
            if (damaged) {
                // The file object ends with this block, which writes out and closes the file
                // before SetupView opens it.
                QFile bytes(file);
                ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
                bytes.write("no table here");
            }
            QTreeWidget tree;
            try {
                c.item->SetupView(tree, Period);
                ADD_FAILURE() << c.table << " did not raise";
            } catch (const Exception &error) {
                EXPECT_TRUE(error.Message().contains(QString::fromLatin1(c.table))) << error.Message().toStdString();
                EXPECT_TRUE(error.Message().startsWith("Can not read")) << error.Message().toStdString();
            }
            EXPECT_EQ(tree.topLevelItemCount(), 0) << c.table;
            // The tag stays 0 after a failure, so SetupView does not take the empty tree for a
            // filled one.
            EXPECT_EQ(FilterTree::TreeTag(tree), 0) << c.table << ": the next showing tries again";
        }
    }

    // Has to exist before the first SetupView, since the users item reports an unreadable table in
    // the log instead of raising.
    LogCapture log;
    TUsersFilter users;
    QTreeWidget tree;
    // USERGROUP.DBF does not exist yet at this call, because the loop above writes only the tables
    // named in its cases. The unusable bytes are written below, for the second tree, so both kinds
    // of failure are tested.
    users.SetupView(tree, Period);   // USERGROUP.DBF is damaged
    QFile bytes(DataFolder + "/USERGROUP.DBF");
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write("no table here");
    // Closed by hand, because this object lives until the end of the test and the bytes must be on
    // disk before the next call.
    bytes.close();
    QTreeWidget damaged;
    EXPECT_NO_THROW(users.SetupView(damaged, Period));
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_EQ(damaged.topLevelItemCount(), 0);
    // Unlike the items above, the users item marks its tree as filled even when reading failed, so
    // a later SetupView on the same tree leaves it empty.
    EXPECT_EQ(FilterTree::TreeTag(damaged), 1);
    EXPECT_TRUE(log.Text().contains("USERGROUP.DBF")) << log.Text().toStdString();
}

} // namespace FilterItemsTests
