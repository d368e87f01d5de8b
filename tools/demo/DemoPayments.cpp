/*
 * Defines the demo's payment methods, groups and money actions in code and writes them in two
 * stages. The first creates and fills the payment tables themselves; the second adds rows to till
 * tables that must already exist and moves the ID counters on. Both stages build their rows from
 * the same two functions, so the IDs in the payment, validity and key tables agree. Deleted
 * entries are written and counted like the others but get no validity row.
 */
#include "tools/demo/DemoPayments.h"

#include "foundation/KeyGen.h"
#include "foundation/QBits.h"
#include "platform/db/Table.h"
#include "till-config/tests/PaymentTablesWriter.h"
#include "tools/demo/DemoTills.h"

namespace DemoPaymentsDetail {

// Group IDs, stored both in the methods' GroupID and as the first value of the rows in DemoGroups,
// so the two must change together. Group 5 has no name here because no method belongs to it.
enum TDemoGroup { gCash = 1, gCards = 2, gForeign = 3, gOnAccount = 4 };

QList<TPaymentRow> DemoMethods()
{
    // The methods the demo's journals pay with, as the tills know them.
    const auto tillMethod = [](int id, int group) {
        // Name, account and cash flag come from the definition shared with the journals, so a
        // change there reaches PAYMENTS.DBF without an edit here.
        const TDemoPaymentMethod &method = DemoPaymentMethod(id);
        return TPaymentRow{.ID = id, .Name = method.Abbrev, .FinAccount = method.Account, .Cash = method.Cash,
                           .GroupID = group};
    };
    TPaymentRow cash = tillMethod(DemoPayCash, gCash);
    cash.RetVal = 1;
    cash.StartMode = cash.EndMode = 2;
    cash.DrawerOpen = true;
    cash.AllowCorrection = true;
    TPaymentRow card = tillMethod(DemoPayCard, gCards);
    card.Copies = 1;
    card.AllowCorrection = true;
    TPaymentRow credit = tillMethod(DemoPayCredit, gCards);
    credit.RetVal = 1;
    credit.Copies = 2;
    TPaymentRow voucher{.ID = 3, .Name = "VOUCH", .RetVal = 1, .FinAccount = 33, .GroupID = gCards};
    voucher.ExtraLines = 2;
    // The rates are parsed from text, so no double comes in between, which could not hold 0.92
    // exactly.
    TPaymentRow usd{.ID = 4, .Name = "USD", .BuyValue = Money::Parse(u"0.92"), .SaleValue = Money::Parse(u"0.95"),
                    .RetVal = 1, .StartMode = 1, .EndMode = 2, .FinAccount = 24, .Cash = true, .GroupID = gForeign};
    usd.DrawerOpen = true;
    usd.EndDiff = Money::FromInt(2);
    // The two currencies differ on purpose in the data: USD has an EndDiff of 2 with the percent
    // flag set, GBP an EndDiff of 5 without it, so both settings occur.
    usd.DiffPercent = true;
    TPaymentRow gbp{.ID = 5, .Name = "GBP", .BuyValue = Money::Parse(u"1.17"), .SaleValue = Money::Parse(u"1.19"),
                    .RetVal = 1, .StartMode = 1, .EndMode = 2, .FinAccount = 24, .Cash = true, .GroupID = gForeign};
    gbp.DrawerOpen = true;
    gbp.EndDiff = Money::FromInt(5);
    TPaymentRow account{.ID = 6, .Name = "ACCOUNT", .Type = ptClient, .GroupID = gOnAccount};
    account.InvoiceNotes = "Payable within 30 days";
    account.Copies = 2;
    // Has a start date and no end date; the cheque below is the opposite, with only an end date.
    TPaymentRow staff{.ID = 7, .Name = "STAFF", .FinAccount = 32, .Type = ptStaf, .GroupID = gOnAccount,
                      .ValidFrom = QDate(2024, 1, 1)};
    staff.PriceLevel = 2;
    TPaymentRow ownUse{.ID = 8, .Name = "OWN USE", .FinAccount = 32, .Type = ptOwnUse, .GroupID = gOnAccount};
    TPaymentRow repCard{.ID = 11, .Name = "REP.CARD", .FinAccount = 32, .Type = ptInternal, .GroupID = gOnAccount};
    // A deleted method stays in the list: its row is still written and ID 9 stays taken, but
    // WriteDemoPaymentTillLinks gives it no stations and marks its key as deleted.
    TPaymentRow cheque{.ID = 9, .Name = "CHEQUE", .FinAccount = 25, .Deleted = true, .GroupID = gCards,
                       .ValidUntil = QDate(2019, 12, 31)};
    // Not sorted by ID, so code that needs the highest ID has to search for it instead of taking
    // the last entry.
    return {cash, card, voucher, usd, gbp, account, staff, ownUse, cheque, credit, repCard};
}

// Accounts 24 and 25 are the ones the foreign cash and cheque methods use as well; the tips action
// carries 0 instead of an account.
const QList<TMoneyActionRow> DemoMoneyActions = {
    {1, "Safe drop", 24, true, "Bag no.", true, "SafeDrop"},
    {2, "Bank deposit", 25, true, "Slip no.", true, "BankDeposit"},
    {3, "Change float top-up", 24, false, "", true, ""},
    {4, "Petty cash purchase", 30, true, "Receipt", false, ""},
    {5, "Cash correction", 34, true, "Reason:", false, ""},
    {6, "Tips paid out", 0, false, "", false, ""},
    {7, "Delivery paid cash", 31, true, "Supplier", false, ""},
};

QList<TPaymentGroupRow> DemoGroups()
{
    // Business units: both the shop (1) and the bistro (2), foreign money at the shop only.
    return {{gCash, "Cash", 0, false, Money::FromInt(1), 1, 24, true, {}, 0, "3"},
            {gCards, "Cards and vouchers", 0, false, Money::FromInt(1), 1, 26, false, {}, 0, "3"},
            {gForeign, "Foreign currency", 0, false, Money::FromInt(1), 1, 24, true, {}, 0, "1"},
            {gOnAccount, "On account", 0, false, Money::FromInt(1), 0, 0, false, {}, 0, "3"},
            {5, "Old methods", 0, true}};
}

// The rows of a validity table: every ID valid on both tills (stations 1 and 2).
void WriteTillValidity(const QString &dataFolder, const QString &tableName, const QList<int> &ids)
{
    // The table is opened, not created, and rows are only appended, so a second run over the same
    // folder would add every ID again.
    TTable validity;
    validity.SetDatabaseName(dataFolder);
    validity.SetTableName(tableName);
    validity.Open();
    TQBits tills(3);
    tills.Reset(0);
    // Station n is bit n - 1, so stations 1 and 2 are bits 0 and 1. The same mask serves every ID.
    tills.SetBit(0, true);
    tills.SetBit(1, true);
    for (int id : ids) {
        validity.Append();
        validity.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        validity.FieldByName(QStringLiteral("VALIDITY")).SetAsString(tills.GetAsHexString());
        validity.Post();
    }
}

} // namespace DemoPaymentsDetail

using namespace DemoPaymentsDetail;

void WriteDemoPayments(const QString &dataFolder)
{
    // Each table has to exist before rows are appended to it, so the create calls come first.
    CreatePaymentsTable(dataFolder);
    AppendPayments(dataFolder, DemoMethods());
    WritePaymentGroups(dataFolder, DemoGroups());
    CreateMoneyActionsTable(dataFolder);
    AppendMoneyActions(dataFolder, DemoMoneyActions);
}

void WriteDemoPaymentTillLinks(const QString &dataFolder)
{
    const QList<TPaymentGroupRow> groups = DemoGroups();
    QList<int> methodIDs, groupIDs;
    int lastMethod = 0, lastGroup = 0;
    for (const TPaymentRow &method : DemoMethods()) {
        // The maximum is taken before the deleted check, since a deleted ID must not be handed out
        // again. For the groups this gives 5 as the last ID, while only 1 to 4 get a validity row.
        lastMethod = std::max(lastMethod, method.ID);
        if (!method.Deleted)
            methodIDs << method.ID;
    }
    for (const TPaymentGroupRow &group : groups) {
        lastGroup = std::max(lastGroup, group.ID);
        if (!group.Deleted)
            groupIDs << group.ID;
    }
    WriteTillValidity(dataFolder, QStringLiteral("PAYVALID.DBF"), methodIDs);
    WriteTillValidity(dataFolder, QStringLiteral("PAYGRPVALID.DBF"), groupIDs);
    // New methods and groups are numbered after the demo's.
    TKeyGen keys(dataFolder);
    // Each counter is first drawn from and then set with the highest ID used, before the next
    // counter is touched.
    keys.GenerateKey(KG_PAYMENT_ID);
    keys.AcceptKey(lastMethod);
    keys.GenerateKey(KG_PAYMENT_GROUP_ID);
    keys.AcceptKey(lastGroup);
    keys.Close();
    TTable images;
    images.SetDatabaseName(dataFolder);
    images.SetTableName(QStringLiteral("funcimg.DBF"));
    images.Open();
    for (const TPaymentRow &method : DemoMethods()) {
        images.Append();
        // The key's function number is the base plus the method ID, so with a base of 2000 the
        // voucher, ID 3, sits on 2003.
        images.FieldByName(QStringLiteral("N_FUNC")).SetAsInteger(PaymentFunctionBase + method.ID);
        // The deleted mark takes the place of the text colour in the same column, so a deleted
        // method has no colour of its own.
        images.FieldByName(QStringLiteral("FCOLOR")).SetAsString(method.Deleted ? QStringLiteral("#DELETED") : QStringLiteral("00000000"));
        // The title and background columns are optional: without them the row is still written,
        // just without these values.
        if (TField *title = images.FindField(QStringLiteral("TITLE")))
            title->SetAsString(method.Name);
        if (TField *back = images.FindField(QStringLiteral("BCOLOR")))
            back->SetAsString(QStringLiteral("00FFFFFF"));
        images.Post();
    }
}
