#include "core/Accounts.h"
#include "core/AccountLookup.h"
#include "core/DataModuleTables.h"
#include "core/tests/AccountsFixture.h"
#include "foundation/FileDictionary.h"
#include "foundation/LanguageManager.h"
#include "foundation/TableUtils.h"
#include "foundation/qDataSources.h"
#include "testing/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QProcess>
#include <QSignalSpy>

using namespace AccountsTesting;

namespace AccountsTests {

// Groups: 1 Revenue (prefix 70) at the top, 2 Shop below it, 3 Old (deleted), 8 and 9 naming each
// other as parent. Accounts: 10 Sales (Shop, credit, internal sale, 55.5 % purchase, 21 % VAT,
// bought on 11), 11 Purchases (no group, debit), 12 Old sales (Shop, deleted), 13 In loop (8).
void WriteChart(const QString &folder)
{
    TAccountRecord sales = Account(10, "4000", "Sales", 2);
    sales.DebCred = 1;
    sales.IntSale = true;
    sales.BuyPercent = Money::Parse(u"55.5");
    sales.VatPercent = Money::FromInt(21);
    sales.BuyAccount = 11;
    sales.TegCorrAccount = 99;   // not in the list
    TAccountRecord purchases = Account(11, "6000", "Purchases", 0);
    purchases.DebCred = 2;
    AppendRows(folder, {Group(1, "70", "Revenue", 0), Group(2, "700", "Shop", 1), Group(3, "99", "Old", 0, true),
                        Group(8, "8", "Loop A", 9), Group(9, "9", "Loop B", 8), sales, purchases,
                        Account(12, "4010", "Old sales", 2, true), Account(13, "9999", "In loop", 8)});
}

// "+" for each of the accounts 10, 11, 12, 13 the filter accepts.
QString Accepted(TAccountList &list, TAccountFilter &filter)
{
    QString shown;
    for (int id : {10, 11, 12, 13})
        shown += filter.Accept(list.FindAccount(id)) ? u'+' : u'-';
    return shown;
}

} // namespace AccountsTests

using namespace AccountsTests;

TEST(AccountRecord, FieldsGoByPosition)
{
    QTemporaryDir dir;
    // Names that say nothing: only the positions tell the fields apart.
    TFieldDefs defs;
    for (int i = 0; i < 17; ++i) {
        const bool logical = i == accL_INT_SALE || i == accL_DELETED || i == accL_GROUP;
        const bool text = i == accC_NR || i == accC_TEXT;
        defs.Add(QStringLiteral("F%1").arg(i), i == accM_REMARKS ? ftMemo : text ? ftString : logical ? ftBoolean : ftFloat,
                 text ? 32 : 0);
    }
    defs.Add("L_REP_SALE", ftBoolean);
    DbTest::CreateTable(dir.path(), "ACC_NR.DBF", defs);
    TAccountRecord written{.ID = 7, .Number = "4000", .Text = "Sales", .DebCred = 1, .IntSale = true,
                           .BuyPercent = Money::Parse(u"55.25"), .BuyAccount = 3, .VatPercent = Money::FromInt(21),
                           .CorrBuyAccount = 4, .CorrPercent = Money::Parse(u"1.5"), .CorrVatAccount = 5,
                           .CorrSaleAccount = 6, .TegCorrAccount = 8, .Deleted = true, .Parent = 9, .Group = false,
                           .Remarks = QByteArray("\x02\x00\x00\x00", 4), .RepSale = true};
    {
        auto table = DbTest::OpenTable(dir.path(), "ACC_NR.DBF");
        table->Append();
        written.Write(*table, true);
        table->Post();
    }
    auto table = DbTest::OpenTable(dir.path(), "ACC_NR.DBF");
    table->First();
    EXPECT_EQ(GetAsInteger(*table, 0), 7);
    EXPECT_EQ(GetAsString(*table, 1), "4000");
    EXPECT_EQ(GetAsInteger(*table, 12), 8);
    EXPECT_EQ(GetAsInteger(*table, 14), 9);
    TAccountRecord read;
    read.Read(*table, true);
    EXPECT_EQ(read.ID, 7);
    EXPECT_EQ(read.Text, "Sales");
    EXPECT_EQ(read.BuyPercent, Money::Parse(u"55.25"));
    EXPECT_EQ(read.CorrPercent, Money::Parse(u"1.5"));
    EXPECT_EQ(read.CorrVatAccount, 5);
    EXPECT_EQ(read.TegCorrAccount, 8);
    EXPECT_TRUE(read.Deleted && read.IntSale && read.RepSale);
    EXPECT_EQ(read.Remarks, written.Remarks);

    // A table of an older layout: what it lacks reads as nothing and is not written.
    QTemporaryDir old;
    TFieldDefs three;
    three.Add("N_NR", ftInteger);
    three.Add("C_NR", ftString, 32);
    three.Add("C_TEXT", ftString, 32);
    DbTest::CreateTable(old.path(), "ACC_NR.DBF", three);
    auto short_ = DbTest::OpenTable(old.path(), "ACC_NR.DBF");
    short_->Append();
    written.Write(*short_, true);
    short_->Post();
    TAccountRecord partial;
    partial.Read(*short_, true);
    EXPECT_EQ(partial.Text, "Sales");
    EXPECT_EQ(partial.Parent, 0);
    EXPECT_FALSE(partial.Deleted || partial.Group || partial.RepSale);
}

TEST_F(AccountsInstallation, ListLoadsAccountsAndGroups)
{
    WriteChart(Data);
    TAccountList list(Data);
    list.Refresh(true);

    // Accounts, deleted ones included and marked; group rows are no accounts.
    EXPECT_EQ(list.Count(), 4);
    ASSERT_NE(list.FindAccount(12), nullptr);
    EXPECT_TRUE(list.FindAccount(12)->Deleted);
    EXPECT_EQ(list.FindAccount(1), nullptr);

    // The fixed groups, the table's groups but the deleted one; a group without a parent hangs
    // under the root, beside "COMMON".
    TqObjectList &groups = list.AccountGroups();
    EXPECT_EQ(groups.Count(), 6);
    EXPECT_EQ(list.FindGroup(ACCOUNTS_ROOT_GROUP)->Name(), "Accounts");
    EXPECT_EQ(list.FindGroup(ACCOUNTS_COMMON_GROUP)->ParentID(), ACCOUNTS_ROOT_GROUP);
    EXPECT_EQ(list.FindGroup(1)->ParentID(), ACCOUNTS_ROOT_GROUP);
    EXPECT_EQ(list.FindGroup(2)->ParentID(), 1);
    EXPECT_EQ(list.FindGroup(3), nullptr);
    QAbstractItemModelTester tester(&list.GroupSource(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex rootNode = list.GroupSource().IndexOfObject(list.FindGroup(ACCOUNTS_ROOT_GROUP));
    EXPECT_FALSE(rootNode.parent().isValid());
    EXPECT_EQ(list.GroupSource().IndexOfObject(list.FindGroup(1)).parent(), rootNode);

    const TAccount &sales = *list.FindAccount(10);
    struct TCase { int Index; QVariant Value; };
    const TCase cases[] = {
        {1, 10}, {2, "Sales"}, {3, "4000"}, {4, "Shop"}, {5, "CREDIT"}, {6, true},
        {7, QVariant::fromValue(Money::Parse(u"55.5"))}, {8, QVariant::fromValue(Money::FromInt(21))},
        {9, QVariant::fromValue(Money())}, {10, "6000 Purchases"}, {11, ""}, {14, ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(sales.GetValue(c.Index), c.Value) << c.Index;
    EXPECT_EQ(list.FindAccount(11)->GetValue(4), "COMMON");
    EXPECT_EQ(list.FindAccount(11)->GetValue(5), "DEBET");
    TAccount loose;
    EXPECT_EQ(loose.GroupName(), "UNKNOWN");

    EXPECT_EQ(list.GetAccountFullName(10), "4000-Sales");
    EXPECT_EQ(list.GetAccountFullName(55), "");
    EXPECT_FALSE(list.EmptyGroup(2));   // Sales is active; the deleted Old sales would not count
    EXPECT_TRUE(list.EmptyGroup(1));    // accounts of the groups below do not count
}

TEST_F(AccountsInstallation, GroupsContainTheirSubgroupsAndEndCircles)
{
    WriteChart(Data);
    TAccountList list(Data);
    list.Refresh(true);
    const TAccount &sales = *list.FindAccount(10);
    EXPECT_TRUE(sales.InGroup(2));
    EXPECT_TRUE(sales.InGroup(1));
    EXPECT_FALSE(sales.InGroup(0));
    EXPECT_TRUE(list.FindAccount(11)->InGroup(0));
    EXPECT_TRUE(list.FindAccount(13)->InGroup(9));
    EXPECT_FALSE(list.FindAccount(13)->InGroup(1));   // the circle 8 - 9 ends

    TAccountFilter filter(nullptr);
    struct TCase { int Group; bool ShowDeleted; const char *Shown; };
    const TCase cases[] = {
        {-1, false, "++-+"}, {-1, true, "++++"}, {1, false, "+---"}, {2, true, "+-+-"}, {0, false, "-+--"}, {9, false, "---+"},
    };
    for (const TCase &c : cases) {
        filter.GroupID = c.Group;
        filter.SetShowDeleted(c.ShowDeleted);
        EXPECT_EQ(Accepted(list, filter), c.Shown) << c.Group << " " << c.ShowDeleted;
    }
}

TEST_F(AccountsInstallation, DeletingMarksAccountsAndRemovesGroups)
{
    WriteChart(Data);
    AppendRows(Data, {Group(4, "71", "Empty", 1)});
    TAccountList list(Data);
    list.Refresh(true);
    TqDataSource grid(&list);
    QSignalSpy reset(&grid, &QAbstractItemModel::modelReset);

    list.DeleteObject(list.FindAccount(10));
    ASSERT_NE(list.FindAccount(10), nullptr);
    EXPECT_TRUE(list.FindAccount(10)->Deleted);
    EXPECT_TRUE(Row(10).Deleted);
    EXPECT_EQ(reset.count(), 0);   // one row repaints
    EXPECT_TRUE(list.EmptyGroup(2));

    list.DeleteObject(list.FindGroup(4));
    EXPECT_EQ(list.FindGroup(4), nullptr);
    EXPECT_FALSE(RowExists(4));
    list.DeleteObject(list.FindGroup(ACCOUNTS_COMMON_GROUP));   // no row: stays
    EXPECT_NE(list.FindGroup(ACCOUNTS_COMMON_GROUP), nullptr);
}

TEST_F(AccountsInstallation, RowsReadAgainOneByOne)
{
    WriteChart(Data);
    TAccountList list(Data);
    list.Refresh(true);
    TqDataSource grid(&list);
    QSignalSpy reset(&grid, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);

    // Another writer adds an account and renames a group and an account.
    AppendRows(Data, {Account(14, "4020", "Sales online", 2)});
    {
        auto table = DbTest::OpenTable(Data, "ACC_NR.DBF");
        for (int id : {2, 10}) {
            ASSERT_TRUE(table->Locate("N_NR", {id}));
            table->Edit();
            table->FieldByName("C_TEXT").SetAsString(id == 2 ? "Shop floor" : "Sales shop");
            table->Post();
        }
    }
    TAccount *added = list.RefreshAccount(14);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Name(), "Sales online");
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(list.RefreshAccount(10)->Name(), "Sales shop");
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(list.RefreshAccount(2), nullptr);   // a group row is no account
    EXPECT_EQ(list.RefreshAccount(77), nullptr);
    list.RefreshGroup(2);
    EXPECT_EQ(list.FindGroup(2)->Name(), "Shop floor");
}

TALLRIC_TEST_HELPER(AppendAccount)
{
    AppendRows(args.value(0), {Account(args.value(1).toInt(), "5000", "Appended elsewhere", 0)});
    return 0;
}

TEST_F(AccountsInstallation, WatcherSeesAnotherProgramsChangeOnce)
{
    WriteChart(Data);
    TAccountList list(Data);
    list.Refresh(true);
    TDBTableWatcher watcher(Data + "/ACC_NR.DBF");
    EXPECT_TRUE(watcher.FileFound());
    EXPECT_FALSE(watcher.Changed());

    QProcess other;
    other.start(TestSupport::TestBinary(), {"--helper", "AppendAccount", Data, "15"});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0);

    EXPECT_TRUE(watcher.Changed());
    watcher.Update();
    EXPECT_FALSE(watcher.Changed());
    // The list reloads once on a soft refresh, and not again.
    EXPECT_EQ(list.FindAccount(15), nullptr);
    list.Refresh(false);
    ASSERT_NE(list.FindAccount(15), nullptr);
    TAccount *loaded = list.FindAccount(15);
    list.Refresh(false);
    EXPECT_EQ(list.FindAccount(15), loaded);   // not loaded again: the same object

    // A table that was not there when the watcher was made is never reported.
    TDBTableWatcher missing(Data + "/NONE.DBF");
    EXPECT_FALSE(missing.FileFound());
    QFile(Data + "/NONE.DBF").open(QIODevice::WriteOnly);
    EXPECT_FALSE(missing.Changed());
}

TEST_F(AccountsInstallation, StationsComeFromTheAccountValidity)
{
    WriteChart(Data);
    SetStations(10, "100");
    SetStations(11, "011");
    Start();
    TAccountList &list = Accounts();
    EXPECT_TRUE(list.FindAccount(10)->Validity().GetBit(0));
    EXPECT_FALSE(list.FindAccount(10)->Validity().GetBit(1));
    EXPECT_TRUE(list.FindAccount(13)->Validity().GetBit(2));   // no row: every station

    TAccountFilter filter;
    filter.SetShowDeleted(true);
    filter.PosFilterItem().PosMask().Reset(0);
    filter.PosFilterItem().PosMask().SetBit(1, true);   // station 2
    filter.PosFilterItem().NoPosSelected = false;
    filter.SetPosFilterActive(true);
    EXPECT_EQ(Accepted(list, filter), "-+++");
}

TEST_F(AccountsInstallation, LookupPicksByNumberOrDescription)
{
    WriteChart(Data);
    TAccountList list(Data);
    list.Refresh(true);
    TAccountLookup lookup;
    int clicks = 0;
    lookup.OnClick = [&clicks](TAccountLookup *) { ++clicks; };
    lookup.SetAccountList(&list);
    // Deleted accounts are left out; both lists are sorted.
    EXPECT_EQ(lookup.NumberEdit()->count(), 3);
    EXPECT_EQ(lookup.NumberEdit()->itemText(0), "4000");
    EXPECT_EQ(lookup.DescriptionBox()->itemText(0), "In loop");
    EXPECT_EQ(lookup.GetAccountID(), 0);

    lookup.NumberEdit()->setEditText("6000");
    EXPECT_EQ(lookup.GetAccountID(), 11);
    EXPECT_EQ(lookup.DescriptionBox()->currentText(), "Purchases");
    lookup.NumberEdit()->setEditText("1234");
    EXPECT_EQ(lookup.GetAccountID(), 0);
    EXPECT_FALSE(lookup.IsValid());
    lookup.DescriptionBox()->setCurrentIndex(lookup.DescriptionBox()->findText("Sales"));
    EXPECT_EQ(lookup.NumberEdit()->currentText(), "4000");
    EXPECT_TRUE(lookup.IsValid());
    EXPECT_EQ(clicks, 3);

    lookup.SetAccountID(13);
    EXPECT_EQ(lookup.NumberEdit()->currentText(), "9999");
    lookup.SetAccountID(12);   // deleted: none
    EXPECT_EQ(lookup.GetAccountID(), 0);
    EXPECT_EQ(clicks, 3);
}

TEST_F(AccountsInstallation, TableComponentsAndTheirComputedValues)
{
    WriteChart(Data);
    // A product with commission levels, units whose numbering does not follow their IDs, stock.
    TFieldDefs product;
    product.Add("N_PLU", ftInteger);
    product.Add("P_2", ftSmallint);
    product.Add("P_3", ftSmallint);
    DbTest::CreateTable(Data, "PRODUCT.DBF", product);
    auto products = DbTest::OpenTable(Data, "PRODUCT.DBF");
    products->Append();
    products->FieldByName("N_PLU").SetAsInteger(1);
    products->FieldByName("P_2").SetAsInteger(2);
    products->FieldByName("P_3").SetAsInteger(6);
    products->Post();
    TFieldDefs units;
    units.Add("ID", ftSmallint);
    units.Add("NAME", ftString, 10);
    DbTest::CreateTable(Data, "UNITS.dbf", units);
    auto unitRows = DbTest::OpenTable(Data, "UNITS.dbf");
    for (const auto &[id, name] : {std::pair{1, "piece"}, std::pair{3, "litre"}}) {
        unitRows->Append();
        unitRows->FieldByName("ID").SetAsInteger(id);
        unitRows->FieldByName("NAME").SetAsString(name);
        unitRows->Post();
    }
    TFieldDefs stock;
    for (const char *name : {"N_LEV_NR", "N_LVL_NR1", "N_LVL_NR2", "N_UN_CODE", "N_UN_SIZE", "N_UN_NUMB", "N_ACTUAL"})
        stock.Add(name, ftFloat);
    stock.Add("C_DESCRIPT", ftString, 30);
    DbTest::CreateTable(Data, "STOCK.DBF", stock);
    auto stockRows = DbTest::OpenTable(Data, "STOCK.DBF");
    const double rows[][4] = {{1, 12, 2, 48}, {2, 0, 6, 10}};   // unit code, size, count, actual
    for (const auto &row : rows) {
        stockRows->Append();
        stockRows->FieldByName("N_UN_CODE").SetAsFloat(row[0]);
        stockRows->FieldByName("N_UN_SIZE").SetAsFloat(row[1]);
        stockRows->FieldByName("N_UN_NUMB").SetAsFloat(row[2]);
        stockRows->FieldByName("N_ACTUAL").SetAsFloat(row[3]);
        stockRows->Post();
    }
    TFieldDefs users;
    for (const char *name : {"C_NAME", "C_FIRST", "C_MIDDLE", "C_LAST"})
        users.Add(name, ftString, 16);
    DbTest::CreateTable(Data, "USERS.DBF", users);
    auto userRows = DbTest::OpenTable(Data, "USERS.DBF");
    const char *names[][4] = {{"anna", "Anna", "VAN", "Dam"}, {"bob", "", "", ""}, {"cas", "Cas", "", "Bos"}};
    for (const auto &name : names) {
        userRows->Append();
        for (int i = 0; i < 4; ++i)
            userRows->Fields(i).SetAsString(name[i]);
        userRows->Post();
    }

    TQuietData &data = Start();
    TDataModuleTables &tables = data.Tables();
    EXPECT_EQ(data.GetAccountInfo(10, true), "4000");
    EXPECT_EQ(data.GetAccountInfo(10, false), "4000 Sales");
    EXPECT_EQ(data.GetAccountInfo(55, false), "");

    TTable &accounts = tables.AccountsTable();
    accounts.Open();
    ASSERT_TRUE(accounts.Locate("N_NR", {10}));
    EXPECT_EQ(tables.AccountDebet(), "CREDIT");
    EXPECT_EQ(tables.AccountLinkText("N_BUY_ACC"), "6000");
    EXPECT_EQ(tables.AccountLinkText("N_TEG_CORR"), "");
    ASSERT_TRUE(accounts.Locate("N_NR", {13}));
    EXPECT_EQ(tables.AccountDebet(), "DEBET");

    tables.ProductTable().Open();
    EXPECT_EQ(tables.ProductCommission(2), "12.50 %");
    EXPECT_EQ(tables.ProductCommission(3), "");

    TTable &stockTable = tables.StockTable();
    stockTable.Open();
    stockTable.SetIndexFieldNames("");
    stockTable.First();
    EXPECT_DOUBLE_EQ(tables.StockActualPack(), 2.0);
    EXPECT_EQ(tables.StockUnitName(), "piece");
    stockTable.Next();
    EXPECT_EQ(tables.StockActualPack(), 0.0);   // a unit size of 0
    EXPECT_EQ(tables.StockUnitName(), "");      // record 2 of the units is unit 3

    TTable &userTable = tables.UsersTable();
    userTable.Open();
    const char *full[] = {"Anna van Dam", "bob", "Cas Bos"};
    for (const char *expected : full) {
        EXPECT_EQ(data.CompleteUserName(), expected);
        userTable.Next();
    }

    EXPECT_GE(tables.OpenCount(), 4);
    data.DBClose();
    EXPECT_EQ(tables.OpenCount(), 0);
    EXPECT_TRUE(data.AccNrTable()->Active());
}

// Products are numbered and added by the product editor: the component refuses to begin one.
TEST_F(AccountsInstallation, ProductTableRefusesInserts)
{
    TFieldDefs product;
    product.Add("N_PLU", ftInteger);
    DbTest::CreateTable(Data, "PRODUCT.DBF", product);
    auto rows = DbTest::OpenTable(Data, "PRODUCT.DBF");
    rows->Append();
    rows->FieldByName("N_PLU").SetAsInteger(7);
    rows->Post();
    TQuietData &data = Start();
    TTable &products = data.Tables().ProductTable();
    products.Open();
    EXPECT_THROW(products.Append(), EAbort);
    EXPECT_THROW(products.Insert(), EAbort);
    EXPECT_EQ(products.State(), dsBrowse);
    products.Edit();   // a record of its own may still be changed
    products.FieldByName("N_PLU").SetAsInteger(8);
    products.Post();
    rows->Refresh();
    EXPECT_EQ(rows->RecordCount(), 1);
    rows->First();
    EXPECT_EQ(rows->FieldByName("N_PLU").AsInteger(), 8);
}

// FuncMemTable holds the functions of FUNC3.DBF by record number, their names in the program's
// language whenever read; DBClose empties it and the next use reads the table again.
TEST_F(AccountsInstallation, TillFunctionsAreHeldInMemoryWithTheirLocalNames)
{
    TFieldDefs defs;
    defs.Add("C_NAME", ftString, 20);
    defs.Add("BCOLOR", ftString, 8);
    defs.Add("FCOLOR", ftString, 8);
    defs.Add("TITLE", ftString, 32);
    DbTest::CreateTable(Data, "FUNC3.DBF", defs);
    auto func3 = DbTest::OpenTable(Data, "FUNC3.DBF");
    const char *rows[][4] = {{"Cash", "0080FF80", "00000000", "CASH"}, {"", "", "", ""}, {"Void", "008080FF", "00FFFFFF", "VOID"}};
    for (const auto &row : rows) {
        func3->Append();
        for (int i = 0; i < 4; ++i)
            func3->Fields(i).SetAsString(row[i]);
        func3->Post();
    }
    QFile mld(Data + "/Tallric.mld");
    ASSERT_TRUE(mld.open(QIODevice::WriteOnly));
    mld.write("Language\t1\tEnglish\ten\t1\t1252\nLanguage\t2\tDutch\tnl\t0\t1252\nText\tCash\t\tKas\n");
    mld.close();
    TQuietData &data = Start();
    TFileDictionary &dictionary = TallricLanguageManager()->Dictionary();
    dictionary.SetFileName(mld.fileName());
    ASSERT_TRUE(dictionary.Open());
    dictionary.SetLanguage(2);   // Dutch

    TDataModuleTables &tables = data.Tables();
    TqObjectList &functions = tables.FuncMemTable();
    ASSERT_EQ(functions.Count(), 2);
    const TqObject *cash = functions.Items(0);
    EXPECT_EQ(cash->ID(), 1);
    EXPECT_EQ(cash->GetValue(fmLocalName).toString(), "Kas");
    EXPECT_EQ(cash->GetValue(fmBColor).toString(), "0080FF80");
    EXPECT_EQ(cash->GetValue(fmTitle).toString(), "CASH");
    EXPECT_EQ(functions.Items(1)->ID(), 3);   // the unnamed record 2 keeps its number unused
    EXPECT_EQ(functions.Items(1)->GetValue(fmLocalName).toString(), "Void");

    TqDataSourceEx &source = tables.FuncSource();
    QAbstractItemModelTester tester(&source, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(source.rowCount(), 2);
    EXPECT_FALSE(source.flags(source.index(0, 1)) & Qt::ItemIsEditable);
    dictionary.SetLanguage(1);   // English
    EXPECT_EQ(cash->GetValue(fmLocalName).toString(), "Cash");

    func3->Append();
    func3->FieldByName("C_NAME").SetAsString("Subtotal");
    func3->Post();
    data.DBClose();
    EXPECT_EQ(functions.Count(), 0);
    EXPECT_EQ(tables.FuncMemTable().Count(), 3);
    EXPECT_EQ(source.rowCount(), 3);
    dictionary.SetLanguage(-1);
    dictionary.Close();
}

TEST_F(AccountsInstallation, FunctionPicturesAreMarkedDeleted)
{
    TFieldDefs defs;
    defs.Add("N_FUNC", ftInteger);
    defs.Add("FCOLOR", ftString, 10);
    DbTest::CreateTable(Data, "funcimg.DBF", defs);
    auto table = DbTest::OpenTable(Data, "funcimg.DBF");
    for (int func : {4, 5, 4}) {
        table->Append();
        table->FieldByName("N_FUNC").SetAsInteger(func);
        table->FieldByName("FCOLOR").SetAsString("00FF00");
        table->Post();
    }
    TQuietData &data = Start();
    data.DeleteFuncImgRecord(4);
    table->Refresh();
    QStringList colours;
    for (table->First(); !table->Eof(); table->Next())
        colours << table->FieldByName("FCOLOR").AsString();
    EXPECT_EQ(colours, (QStringList{"#DELETED", "00FF00", "#DELETED"}));
}
