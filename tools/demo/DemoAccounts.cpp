#include "tools/demo/DemoAccounts.h"

#include "core/Accounts.h"
#include "foundation/KeyGen.h"
#include "foundation/QBits.h"
#include "platform/db/Table.h"

namespace DemoAccountsDetail {

enum TKind { kDebit = 0, kCredit = 1 };

struct TDemoAccount {
    int Nr;
    const char *Number;
    const char *Text;
    int Parent;
    bool Group;
    int Kind;           // an N_ID of ACC_TYPE.dbf: 1 credit, 2 debit
    int VatPercent;
    int BuyPercent;
    int BuyAccount;
    bool IntSale;
    bool Deleted;
    int Station;        // 0: every till
};

// Groups first, then the chart below them.
const TDemoAccount DemoAccounts[] = {
    {1, "70", "Revenue", 0, true, 1, 0, 0, 0, false, false, 0},
    {2, "700", "Shop revenue", 1, true, 1, 21, 55, 30, false, false, 0},
    {3, "705", "Bistro revenue", 1, true, 1, 6, 35, 31, false, false, 0},
    {4, "5", "Cash and bank", 0, true, 2, 0, 0, 0, false, false, 0},
    {5, "45", "VAT", 0, true, 1, 0, 0, 0, false, false, 0},
    {6, "60", "Purchases", 0, true, 2, 0, 0, 0, false, false, 0},
    {7, "99", "Old chart", 0, true, 2, 0, 0, 0, false, true, 0},
    {20, "700000", "Sales shop 21%", 2, false, 1, 21, 55, 30, false, false, 1},
    {21, "700100", "Sales shop 6%", 2, false, 1, 6, 60, 30, false, false, 1},
    {22, "705000", "Sales bistro food", 3, false, 1, 6, 35, 31, false, false, 2},
    {23, "705100", "Sales bistro drinks", 3, false, 1, 21, 30, 31, false, false, 2},
    {24, "570000", "Cash", 4, false, 2, 0, 0, 0, false, false, 0},
    {25, "550000", "Bank", 4, false, 2, 0, 0, 0, false, false, 0},
    {26, "580000", "Card payments in transit", 4, false, 2, 0, 0, 0, false, false, 0},
    {27, "451000", "VAT payable 21%", 5, false, 1, 21, 0, 0, false, false, 0},
    {28, "451100", "VAT payable 6%", 5, false, 1, 6, 0, 0, false, false, 0},
    {29, "451200", "VAT payable 12%", 5, false, 1, 12, 0, 0, false, false, 0},
    {30, "600000", "Purchases goods", 6, false, 2, 0, 0, 0, false, false, 0},
    {31, "601000", "Purchases drinks", 6, false, 2, 0, 0, 0, false, false, 0},
    {32, "604000", "Internal consumption", 0, false, 2, 21, 40, 30, true, false, 0},
    {33, "440000", "Gift vouchers sold", 0, false, 1, 0, 0, 0, false, false, 0},
    {34, "659000", "Cash differences", 0, false, 2, 0, 0, 0, false, false, 0},
    {35, "700900", "Sales shop (old)", 2, false, 1, 21, 55, 30, false, true, 1},
};

void WriteAccountTypes(const QString &dataFolder)
{
    TTable types;
    types.SetDatabaseName(dataFolder);
    types.SetTableName(QStringLiteral("ACC_TYPE.dbf"));
    types.FieldDefs().Add(QStringLiteral("N_ID"), ftSmallint);
    types.FieldDefs().Add(QStringLiteral("C_DESCRIPT"), ftString, 30);
    types.CreateTable();
    types.Open();
    for (const auto &[id, text] : {std::pair{1, "Credit"}, std::pair{2, "Debit"}}) {
        types.Append();
        types.FieldByName(QStringLiteral("N_ID")).SetAsInteger(id);
        types.FieldByName(QStringLiteral("C_DESCRIPT")).SetAsString(QString::fromLatin1(text));
        types.Post();
    }
}

// The table in the field order and types the tills' bookkeeping export reads.
void CreateAccountsTable(TTable &table)
{
    TFieldDefs &defs = table.FieldDefs();
    defs.Add(QStringLiteral("N_NR"), ftSmallint);
    defs.Add(QStringLiteral("C_NR"), ftString, 32);
    defs.Add(QStringLiteral("C_TEXT"), ftString, 32);
    defs.Add(QStringLiteral("N_DEB_CRED"), ftSmallint);
    defs.Add(QStringLiteral("L_INT_SALE"), ftBoolean);
    defs.Add(QStringLiteral("N_BUY_PERC"), ftFloat);
    defs.Add(QStringLiteral("N_BUY_ACC"), ftSmallint);
    defs.Add(QStringLiteral("N_VAT_PERC"), ftFloat);
    defs.Add(QStringLiteral("N_CORR_BUY"), ftSmallint);
    defs.Add(QStringLiteral("N_CORR_PRC"), ftFloat);
    defs.Add(QStringLiteral("N_CORR_VAT"), ftSmallint);
    defs.Add(QStringLiteral("N_CORR_SAL"), ftSmallint);
    defs.Add(QStringLiteral("N_TEG_CORR"), ftSmallint);
    defs.Add(QStringLiteral("L_DELETED"), ftBoolean);
    defs.Add(QStringLiteral("N_PARENT"), ftSmallint);
    defs.Add(QStringLiteral("L_GROUP"), ftBoolean);
    defs.Add(QStringLiteral("M_REMARKS"), ftMemo);
    defs.Add(QStringLiteral("N_VALID"), ftString, 20);
    defs.Add(QStringLiteral("L_REP_SALE"), ftBoolean);
    table.IndexDefs().Add(QStringLiteral("N_NR"), QStringLiteral("N_NR"));
    table.IndexDefs().Add(QStringLiteral("C_TEXT"), QStringLiteral("C_TEXT"));
    table.CreateTable();
}

} // namespace DemoAccountsDetail

void WriteDemoAccounts(const QString &dataFolder)
{
    using namespace DemoAccountsDetail;
    WriteAccountTypes(dataFolder);
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("ACC_NR.DBF"));
    CreateAccountsTable(table);
    table.Open();
    TTable validity;
    validity.SetDatabaseName(dataFolder);
    validity.SetTableName(QStringLiteral("ACCVALID.DBF"));
    validity.Open();
    int last = 0;
    for (const TDemoAccount &demo : DemoAccounts) {
        TAccountRecord record;
        record.ID = demo.Nr;
        record.Number = QString::fromLatin1(demo.Number);
        record.Text = QString::fromLatin1(demo.Text);
        record.Parent = demo.Parent;
        record.Group = demo.Group;
        record.DebCred = demo.Kind;
        record.VatPercent = Money::FromInt(demo.VatPercent);
        record.BuyPercent = Money::FromInt(demo.BuyPercent);
        record.BuyAccount = demo.BuyAccount;
        record.IntSale = demo.IntSale;
        record.Deleted = demo.Deleted;
        record.CorrSaleAccount = demo.Group ? 0 : (demo.Kind == 1 && demo.VatPercent ? 34 : 0);
        table.Append();
        record.Write(table);
        table.Post();
        last = std::max(last, demo.Nr);
        if (demo.Station) {
            // The demo has three stations: the shop till, the bistro till and the back office.
            TQBits bits(3);
            bits.Reset(0);
            bits.SetBit(demo.Station - 1, true);
            validity.Append();
            validity.FieldByName(QStringLiteral("ID")).SetAsInteger(demo.Nr);
            validity.FieldByName(QStringLiteral("VALIDITY")).SetAsString(bits.GetAsHexString());
            validity.Post();
        }
    }
    // New accounts are numbered after the demo's.
    TKeyGen keys(dataFolder);
    keys.GenerateKey(KG_ACCOUNT);
    keys.AcceptKey(last);
    keys.Close();
}
