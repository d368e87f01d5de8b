#include "purchasing/StockTables.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrdersView.h"
#include "purchasing/tests/KillFixture.h"
#include "purchasing/tests/OrderFixture.h"
#include "testing/LogCapture.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>


using namespace OrderTesting;

namespace {

TOrderDeliveryItem *Condition(int id, int vendor, int package, int packQty, const char *price, bool preferred = false)
{
    auto *condition = new TOrderDeliveryItem;
    condition->DeliveryID = id;
    condition->VendorID = vendor;
    condition->PackageID = package;
    condition->PackQty = packQty;
    condition->Price = M(price);
    condition->Prefered = preferred;
    return condition;
}

// The line's amounts: packages of 12 at 10.00 with 5 % discount and 6 % VAT.
TEST(OrderLine, Amounts)
{
    TedOrderItem line(1);
    line.AddCondition(std::unique_ptr<TOrderDeliveryItem>(Condition(1, 1, 12, 12, "10.00")));
    line.Conditions(0)->Discount = M("5");
    line.SetConditionID(1);
    line.Qty = 3;
    line.Vat = M("6");
    EXPECT_EQ(line.GetItemsQty(), 36);
    EXPECT_EQ(line.GetPrice(), M("30.00"));
    EXPECT_EQ(line.GetDiscountAmount(), M("1.50"));
    EXPECT_EQ(line.GetNettoPrice(), M("28.50"));
    EXPECT_EQ(line.GetVatAmount(), M("1.71"));
    EXPECT_EQ(line.GetTotalPrice(), M("30.21"));
    line.SetPrice(M("31.50"));
    EXPECT_EQ(line.PackPrice, M("10.50"));

    // Without condition a line counts single units but orders none of them.
    TedOrderItem bare(1);
    bare.Qty = 4;
    EXPECT_EQ(bare.GetPackageQTY(), 1);
    EXPECT_EQ(bare.GetItemsQty(), 0);
    EXPECT_EQ(bare.GetSupplierID(), 0);
    bare.SetConditionID(99);
    EXPECT_EQ(bare.Condition(), nullptr);
    EXPECT_EQ(bare.PackPrice, Money());
}

TEST(OrderLine, SourceLetters)
{
    struct Case { int History, Menu, Product, Category; const char *Source; };
    const Case cases[] = {
        {0, 0, 0, 0, ""}, {0, 5, 0, 0, "M"}, {3, 0, 0, 0, "H"}, {0, 0, 2, 0, "P"},
        {0, 0, 0, 1, "Y"}, {3, 5, 0, 0, "C"}, {0, 0, 2, 1, "C"},
    };
    for (const Case &c : cases) {
        TedOrderItem line(1);
        line.SetSourceQty("H", c.History);
        line.SetSourceQty("M", c.Menu);
        line.SetSourceQty("P", c.Product);
        line.SetSourceQty("Y", c.Category);
        line.SetSourceQty("X", 99);
        EXPECT_EQ(line.GetSource(), QString::fromLatin1(c.Source)) << c.History << c.Menu << c.Product << c.Category;
        EXPECT_EQ(line.GetSourceQty("M"), c.Menu);
        EXPECT_EQ(line.GetSourceQty("X"), 0);
    }
}

class OrderModel : public ::testing::Test {
protected:
    TOrderInstallation Inst;
    TRecordingUser User;
    std::unique_ptr<TOrderData> Data = Inst.Open(User);
    TOrder &Order = Data->Order();

    TedOrderItem *Add(int plu, int package = 0, bool emergency = false)
    {
        TedOrderItem *line = nullptr;
        EXPECT_TRUE(Order.AddItem(plu, package, emergency, &line)) << plu;
        return line;
    }
    // (supplier, category) of every supplier entry.
    std::vector<std::pair<int, int>> Entries() const
    {
        std::vector<std::pair<int, int>> entries;
        for (int i = 0; i < Order.SupplierCount(); ++i)
            entries.emplace_back(Order.Suppliers(i)->SupplierID, Order.Suppliers(i)->CategoryID);
        return entries;
    }
};

TEST_F(OrderModel, AddingAProductAgainTakesItsNextPackage)
{
    TedOrderItem *first = Add(100);
    ASSERT_TRUE(first);
    // The supplier of the first condition, its preferred package; supplier 3 (not valid at this
    // station) and the deleted condition are left out.
    EXPECT_EQ(first->GetConditionID(), 1);
    EXPECT_EQ(first->ConditionCount(), 3);
    EXPECT_EQ(first->GetPackageName(), "Tray");
    EXPECT_EQ(first->PackPrice, M("10.00"));
    EXPECT_EQ(first->Discount, M("5"));
    EXPECT_EQ(first->Vat, M("6"));
    EXPECT_EQ(first->Description, "Cola");
    EXPECT_EQ(first->Article, "A-100");
    EXPECT_EQ(first->EAN, "5400000001001");
    EXPECT_EQ(first->GetEan(), "5400000001118");
    EXPECT_EQ(first->Balance, 10 + 6 - 4);
    EXPECT_EQ(first->Advise, 48 - 12);
    EXPECT_EQ(first->CategoryID, 1);

    TedOrderItem *second = Add(100);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetPackageID(), 12);
    EXPECT_EQ(second->GetConditionID(), 2);
    EXPECT_TRUE(second->GetNotReOrdable());

    TedOrderItem *third = nullptr;
    EXPECT_FALSE(Order.AddItem(100, 0, false, &third));
    EXPECT_EQ(third, second);
    EXPECT_EQ(Order.Count(), 2);
    EXPECT_EQ(User.Texts, QStringList{"info: All possible packages for PLU: 100 are already in the order."});

    // Not addable, without a word: no product row, or no condition valid here.
    User.Texts.clear();
    EXPECT_FALSE(Order.AddItem(400, 0, false));
    EXPECT_FALSE(Order.AddItem(300, 0, false));
    EXPECT_TRUE(User.Texts.isEmpty());
    EXPECT_EQ(Order.Count(), 2);
}

// The packages are read once for every order; a package renamed on disk by another program (the
// file keeps its size, only its times tell) shows in the next order of this data and of another.
TEST_F(OrderModel, PackagesChangedOnDiskShowInTheNextOrder)
{
    ASSERT_EQ(Add(100)->GetPackageName(), "Tray");
    const auto rename = [this](const char *name) {
        auto table = Inst.Table(Inst.Retail, "rtProdPack.DBF");
        ASSERT_TRUE(table->Locate("ID", {11}));
        table->Edit();
        table->FieldByName("NAME").SetAsString(QString::fromLatin1(name));
        table->Post();
    };
    rename("Box");
    Order.Reset();
    EXPECT_EQ(Add(100)->GetPackageName(), "Box");
    std::unique_ptr<TOrderData> other = Inst.Open(User);
    TedOrderItem *line = nullptr;
    ASSERT_TRUE(other->Order().AddItem(100, 0, false, &line));
    EXPECT_EQ(line->GetPackageName(), "Box");

    rename("Case");
    ASSERT_TRUE(Order.LoadOrder(Order.SaveOrder(true, false, false, false)));
    EXPECT_EQ(Order.Items(0)->GetPackageName(), "Case");
}

// The rows of many products read ahead in one pass make the lines that seeking each product's
// rows makes: conditions (deleted and invalid ones out) in their order, barcodes, stock, VAT; a
// product added twice, one without product row and one without conditions alike.
TEST_F(OrderModel, RowsReadAheadMakeTheSameLines)
{
    const std::vector<int> plus{500, 100, 300, 100, 200, 400, 999};
    const auto lines = [&](bool ahead) {
        Order.Reset();
        if (ahead)
            Order.ReadRowsAhead(plus);
        QStringList made;
        for (const int plu : plus) {
            TedOrderItem *line = nullptr;
            const bool added = Order.AddItem(plu, 0, false, &line);
            QString text = QStringLiteral("%1 %2").arg(plu).arg(added);
            if (line) {
                text += QStringLiteral(" %1|%2|%3|%4|%5|%6|%7|%8|%9").arg(line->Description, line->Article, line->EAN, line->GetEan())
                            .arg(line->CategoryID).arg(line->Rest).arg(line->Balance).arg(line->Advise).arg(line->Vat.ToString());
                for (int i = 0; i < line->ConditionCount(); ++i)
                    text += QStringLiteral(" [%1 %2 %3 %4]").arg(line->Conditions(i)->DeliveryID).arg(line->Conditions(i)->PackageName)
                                .arg(line->Conditions(i)->Price.ToString()).arg(line->Conditions(i)->NotReOrdable);
                text += QStringLiteral(" chosen %1").arg(line->GetConditionID());
            }
            made << text;
        }
        Order.ForgetRowsAhead();
        return made;
    };
    const QStringList sought = lines(false);
    EXPECT_EQ(lines(true), sought);
    EXPECT_TRUE(sought[1].contains("Cola|A-100|5400000001001|5400000001118")) << sought[1].toStdString();
}

TEST_F(OrderModel, SupplierChoiceFollowsPreferredConditions)
{
    struct Case { int Plu, Supplier, Condition; };
    const Case cases[] = {
        {500, 2, 11},   // the second condition is preferred
        {200, 2, 5},    // neither preferred: the first
        {200, 1, 6},
        {100, 2, 3},
        {100, 3, 0},    // no condition of that supplier here
    };
    for (const Case &c : cases) {
        TOrderData data(Inst.Setup());
        data.Order().SetUser(&User);
        TedOrderItem *line = nullptr;
        ASSERT_TRUE(data.Order().AddItem(c.Plu, 0, false, &line));
        line->SetSupplierID(c.Supplier);
        EXPECT_EQ(line->GetConditionID(), c.Condition) << c.Plu << " from " << c.Supplier;
    }
}

TEST_F(OrderModel, SupplierListFollowsLinesAndCategories)
{
    TedOrderItem *cola = Add(100);
    Add(200);
    using E = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Entries(), (E{{1, 1}, {2, 2}}));
    EXPECT_EQ(Order.Suppliers(0)->SupplierName(), "Fresh Fields");
    EXPECT_EQ(Order.Suppliers(0)->StDisc, Money::FromInt(1));
    EXPECT_EQ(Order.Suppliers(0)->GetCategoryName(), "Beverages");

    cola->Qty = 2;
    cola->SetSupplierID(2);
    EXPECT_EQ(Entries(), (E{{2, 2}, {2, 1}}));
    EXPECT_EQ(Order.GetTotalBySupplierID(2, 1), cola->GetTotalPrice());
    EXPECT_EQ(Order.Suppliers(1)->GetSupplierTotal(), cola->GetTotalPrice());

    // Lines of an emergency order share one entry per supplier, whatever their category.
    TOrderData emergency(Inst.Setup());
    TedOrderItem *line = nullptr;
    ASSERT_TRUE(emergency.Order().AddItem(100, 0, true, &line));
    EXPECT_EQ(line->CategoryID, -1);
    ASSERT_TRUE(emergency.Order().AddItem(200, 0, true, &line));
    line->SetSupplierID(1);
    ASSERT_EQ(emergency.Order().SupplierCount(), 2);
    EXPECT_EQ(emergency.Order().Suppliers(0)->CategoryID, -1);
}

TEST_F(OrderModel, DeliveryDateByCategory)
{
    Add(100);
    Add(200);
    const QDate before = Order.DeliveryDate();
    const QDate friday(2026, 12, 18), monday(2026, 12, 21);
    Order.SaveOrder(true, false, false, false);
    ASSERT_FALSE(Order.Changed());
    Order.SetDeliveryDate(1, friday);
    EXPECT_EQ(Order.Suppliers(0)->DeliveryDate, friday);
    EXPECT_EQ(Order.Suppliers(1)->DeliveryDate, before);
    EXPECT_EQ(Order.DeliveryDate(), before);
    EXPECT_FALSE(Order.Changed());
    Order.SetDeliveryDate(-1, monday);
    EXPECT_EQ(Order.DeliveryDate(), monday);
    EXPECT_TRUE(Order.Changed());
}

TEST_F(OrderModel, SaveAndLoadRoundTrip)
{
    TedOrderItem *cola = Add(100);
    cola->Qty = 3;
    cola->QtyHistory = 12;
    cola->QtyProduct = 6;
    cola->Remark = "Before noon";
    TedOrderItem *milk = Add(200);
    milk->Qty = 10;
    milk->QtyMenu = 10;
    Order.SetValue(TOrder::ovOrderDate, QDateTime(QDate(2026, 12, 14), QTime(9, 41, 7)));
    Order.SetValue(TOrder::ovDeliveryDate, QDate(2026, 12, 17));
    Order.AdviseProperties = QStringList{"{\"days\": 7}", "history=1"};
    const int id = Order.SaveOrder(true, false, false, false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Order.OrderNr(), QStringLiteral("ORD%1").arg(id));
    EXPECT_EQ(Order.Reference(), Order.OrderNr());

    TRecordingUser other;
    auto again = Inst.Open(other);
    TOrder &loaded = again->Order();
    ASSERT_TRUE(loaded.LoadOrder(id));
    EXPECT_FALSE(loaded.Changed());
    EXPECT_EQ(loaded.ID(), id);
    EXPECT_EQ(loaded.GetGuid(), Order.GetGuid());
    EXPECT_EQ(loaded.OrderDate(), QDateTime(QDate(2026, 12, 14), QTime(9, 41, 7)));
    EXPECT_EQ(loaded.DeliveryDate(), QDate(2026, 12, 17));
    EXPECT_EQ(loaded.AdviseProperties, Order.AdviseProperties);
    EXPECT_EQ(loaded.Creator, 7);
    EXPECT_EQ(loaded.WareHouse(), 2);
    EXPECT_EQ(loaded.PosId(), 1);
    EXPECT_EQ(loaded.CategoryID, -1000);   // two supplier entries
    EXPECT_EQ(loaded.CreateDateTime.date(), QDate::currentDate());
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.OrderedItems(), Order.OrderedItems());
    EXPECT_EQ(loaded.OrderedPrice(), Order.OrderedPrice());
    for (int i = 0; i < 2; ++i) {
        const TedOrderItem *saved = Order.Items(i);
        const TedOrderItem *line = loaded.FindItem(saved->PLU, saved->GetPackageID());
        ASSERT_TRUE(line) << saved->PLU;
        EXPECT_EQ(line->Guid, saved->Guid);
        EXPECT_EQ(line->GetConditionID(), saved->GetConditionID());
        EXPECT_EQ(line->Qty, saved->Qty);
        EXPECT_EQ(line->Remark, saved->Remark);
        EXPECT_EQ(line->GetSource(), saved->GetSource());
        EXPECT_EQ(line->GetTotalPrice(), saved->GetTotalPrice());
    }
    EXPECT_TRUE(other.Texts.isEmpty());

    // Stored nulls and a time that is no time: the condition's price stays, no discount, midnight.
    {
        auto lines = Inst.Table(Inst.Stock, "rtOrdDetls.DBF");
        for (lines->First(); !lines->Eof(); lines->Next()) {
            lines->Edit();
            lines->FieldByName("PACKPRICE").Clear();
            lines->FieldByName("DISCOUNT").Clear();
            lines->FieldByName("REMARK").Clear();
            lines->Post();
        }
        auto header = Inst.Table(Inst.Stock, "rtOrders.DBF");
        header->First();
        header->Edit();
        header->FieldByName("ORDERTIME").SetAsString("noon");
        header->Post();
    }
    ASSERT_TRUE(loaded.LoadOrder(id));
    EXPECT_EQ(loaded.OrderDate(), QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
    const TedOrderItem *line = loaded.FindItem(100, 11);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->PackPrice, M("10.00"));
    EXPECT_EQ(line->Discount, Money());
    EXPECT_EQ(line->Remark, "");
    EXPECT_FALSE(loaded.LoadOrder(id + 1000));
}

TEST_F(OrderModel, RowsAreRecycled)
{
    for (const int plu : {100, 100, 200, 500, 500})
        Add(plu)->Qty = 1;
    const int id = Order.SaveOrder(true, false, false, false);
    const QStringList ids = Inst.Column("rtOrdDetls.DBF", "ID");
    ASSERT_EQ(ids.size(), 5);

    // Three lines left: two rows go from the end, the last line goes into the first row.
    Order.DeleteItem(4, true);
    Order.DeleteItem(3, true);
    ASSERT_EQ(Order.SaveOrder(true, false, false, false), id);
    EXPECT_EQ(Inst.Column("rtOrdDetls.DBF", "ID"), ids.mid(0, 3));
    EXPECT_EQ(Inst.Column("rtOrdDetls.DBF", "PLU"), (QStringList{"200", "100", "100"}));

    // Six lines: the three rows are kept, three are added with new row IDs.
    Add(500)->Qty = 2;
    Add(500)->Qty = 2;
    Order.Items(0)->Qty = 0;
    Order.Append(Order.CreateProduct(100, false, 0))->Qty = 5;
    ASSERT_EQ(Order.SaveOrder(true, false, false, false), id);
    const QStringList grown = Inst.Column("rtOrdDetls.DBF", "ID");
    ASSERT_EQ(grown.size(), 6);
    EXPECT_EQ(grown.mid(0, 3), ids.mid(0, 3));
    EXPECT_EQ(QSet<QString>(grown.begin(), grown.end()).size(), 6);
    EXPECT_EQ(Inst.Column("rtOrdDetls.DBF", "ORDERID"), QStringList(6, QString::number(id)));

    // RemoveZeros drops the line of quantity 0 before writing.
    ASSERT_EQ(Order.SaveOrder(true, true, false, false), id);
    EXPECT_EQ(Inst.Column("rtOrdDetls.DBF", "ID").size(), 5);
}

TEST_F(OrderModel, CategoryOfTheHeader)
{
    struct Case { std::vector<int> Plus; bool Emergency; int Stored; };
    const Case cases[] = {
        {{100, 200}, false, -1000},   // two supplier entries
        {{100, 200}, true, 4},        // stored as an emergency order
        {{100}, false, 4},
    };
    for (const Case &c : cases) {
        TOrderData data(Inst.Setup());
        data.Order().SetUser(&User);
        data.Order().CategoryID = 4;
        for (const int plu : c.Plus)
            ASSERT_TRUE(data.Order().AddItem(plu, 0, false));
        const int id = data.Order().SaveOrder(true, false, c.Emergency, false);
        auto header = Inst.Table(Inst.Stock, "rtOrders.DBF");
        ASSERT_TRUE(header->Locate("ID", {id}));
        EXPECT_EQ(header->FieldByName("CATEGORYID").AsInteger(), c.Stored) << c.Plus.size() << c.Emergency;
    }
}

TEST_F(OrderModel, OrdersTableBusyWhenNoIdCanBeHad)
{
    Add(100);
    TKeyGen other(Inst.Data);
    ASSERT_GT(other.GenerateKey(KG_ORDER_ID), 0);   // another program holds the counter
    EXPECT_EQ(Order.SaveOrder(true, false, false, false), 0);
    other.CancelKey();
    EXPECT_EQ(User.Texts, QStringList{"error: Orders table is busy."});
    EXPECT_TRUE(Inst.Column("rtOrders.DBF", "ID").isEmpty());
    EXPECT_TRUE(Inst.Column("rtOrdDetls.DBF", "ID").isEmpty());
    EXPECT_EQ(Order.ID(), 0);
}

// What a save writes for an order with and without ID, with and without lines.
TEST_F(OrderModel, HeaderAlwaysMatchesTheLines)
{
    // Without ID and without lines: nothing at all, and no number used.
    EXPECT_EQ(Order.SaveOrder(true, false, false, true), 0);
    EXPECT_TRUE(Inst.Column("rtOrders.DBF", "ID").isEmpty());

    // Without ID but with lines, processed and without supplier: a header with supplier 0.
    Add(100)->Qty = 2;
    Add(200)->Qty = 1;
    const int id = Order.SaveOrder(true, false, false, true);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Inst.Column("rtOrders.DBF", "SUPPLIERID"), QStringList{"0"});
    EXPECT_EQ(Inst.Column("rtOrders.DBF", "QTY"), QStringList{"13"});
    EXPECT_EQ(Inst.Column("rtOrdDetls.DBF", "ORDERID"), (QStringList{QString::number(id), QString::number(id)}));

    // With ID and no line left: the header says withdrawn and empty; no line rows stay.
    Order.DeleteItem(1, true);
    Order.DeleteItem(0, true);
    EXPECT_EQ(Order.SaveOrder(true, false, false, true), id);
    EXPECT_EQ(Inst.Column("rtOrders.DBF", "STATE"), QStringList{"3"});
    EXPECT_EQ(Inst.Column("rtOrders.DBF", "QTY"), QStringList{"0"});
    EXPECT_EQ(Inst.Table(Inst.Stock, "rtOrders.DBF")->FieldByName("AMOUNT").AsFloat(), 0.0);
    EXPECT_TRUE(Inst.Column("rtOrdDetls.DBF", "ID").isEmpty());
}

TEST_F(OrderModel, RowsThatCanNotBeRebuiltAreKept)
{
    Add(100)->Qty = 2;
    Add(200)->Qty = 3;
    Add(500)->Qty = 4;
    const int id = Order.SaveOrder(true, false, false, false);
    // The milk's supplier is not valid at another station, the water's condition is gone.
    {
        auto supply = Inst.Table(Inst.Retail, "rtItemSupply.DBF");
        ASSERT_TRUE(supply->Locate("ID", {11}));
        supply->Edit();
        supply->FieldByName("L_DELETED").SetAsBoolean(true);
        supply->Post();
    }
    const auto row = [this](int plu) {
        auto lines = Inst.Table(Inst.Stock, "rtOrdDetls.DBF");
        QStringList values;
        if (lines->Locate("PLU", {plu}))
            for (int i = 1; i < lines->FieldCount(); ++i)   // the row ID belongs to the row
                values << lines->Fields(i).AsString();
        return values;
    };
    const QStringList milk = row(200), water = row(500);
    TOrderSetup elsewhere = Inst.Setup();
    elsewhere.SupplierValid = [](int supplier) { return supplier == 1; };
    TOrderData data(elsewhere);
    TRecordingUser user;
    data.Order().SetUser(&user);
    ASSERT_TRUE(data.Order().LoadOrder(id));
    EXPECT_EQ(data.Order().Count(), 1);
    EXPECT_EQ(data.Order().KeptRowCount(), 2);
    data.Order().Items(0)->Qty = 9;
    ASSERT_EQ(data.Order().SaveOrder(true, false, false, false), id);
    EXPECT_TRUE(user.Texts.isEmpty());
    EXPECT_EQ(row(200), milk);
    EXPECT_EQ(row(500), water);
    EXPECT_EQ(Inst.Column("rtOrdDetls.DBF", "QTY").size(), 3);
}

// The prefix gives way to the ID where the two do not fit ORDERNR: two orders keep two numbers
// that each fit, the user hears it once and the log each time.
TEST_F(OrderModel, NumberLongerThanTheFieldMakesThePrefixGiveWay)
{
    Inst.Prefix = "SUPPLIERS-";
    TRecordingUser user;
    auto data = Inst.Open(user);
    TestSupport::LogCapture log;
    std::vector<int> ids;
    for (int plu : {100, 200}) {
        data->Order().Reset();
        ASSERT_TRUE(data->Order().AddItem(plu, 0, false));
        ids.push_back(data->Order().SaveOrder(true, false, false, false));
        ASSERT_GT(ids.back(), 0);
    }
    QStringList expected;
    for (int id : ids) {
        const QString digits = QString::number(id);
        expected << QStringLiteral("SUPPLIERS-").left(10 - digits.size()) + digits;
    }
    const QStringList stored = Inst.Column("rtOrders.DBF", "ORDERNR");
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()), QSet<QString>(expected.begin(), expected.end()));
    EXPECT_NE(expected[0], expected[1]);
    ASSERT_EQ(user.Texts.size(), 1) << user.Texts.join(u'\n').toStdString();
    EXPECT_TRUE(user.Texts[0].startsWith("warn: The order prefix SUPPLIERS-")) << user.Texts[0].toStdString();
    for (const QString &number : expected)
        EXPECT_TRUE(log.Text().contains(number)) << number.toStdString();
}

// The ID always reads off the number's end, so two IDs never share a number, also where the
// prefix ends in digits; no number at all where even that can not be had.
TEST(OrderNumbers, FittedToTheField)
{
    struct TCase {
        const char *Prefix;
        qint64 Id;
        int Width;
        const char *Number;
    } cases[] = {
        {"ORD", 12, 10, "ORD12"},               // fits whole
        {"ORD", 12, 0, "ORD12"},                // no width known
        {"SUPPLIERS-", 7, 10, "SUPPLIERS7"},
        {"SUPPLIERS-", 1234, 10, "SUPPLI1234"},
        {"ORD12", 55, 8, "ORD1255"},            // whole
        {"ORD12", 1255, 8, "OR1255"},           // "ORD1255" would be the whole prefix and ID 55
        {"PO-2024", 77, 8, "PO-77"},            // "PO-20277" would be ID 277's number as well
        {"PO-2024", 277, 8, "PO-277"},
        {"", 123, 3, "123"},
        {"ABC", 1234, 3, ""},                   // the ID alone is longer
        {"2024", 2024123456, 10, ""},           // all digits, and the ID starts with them
    };
    for (const TCase &c : cases)
        EXPECT_EQ(StockTables::FittedDocumentNumber(QString::fromLatin1(c.Prefix), c.Id, c.Width),
                  QString::fromLatin1(c.Number))
            << c.Prefix << " " << c.Id << " " << c.Width;
}

// Bad input ends the operation with a message naming the table, and the stored rows stay as they
// were: a table whose field list does not read, a row another program holds, a field of the wrong
// type. Each case damages an installation that holds a saved order, then loads, changes and saves it.
TEST(OrderTables, BadInput)
{
    struct Case {
        const char *Name;
        std::function<void(TOrderInstallation &)> Damage;
        const char *Expected;
    };
    std::unique_ptr<TTillRecordLock> till;
    const Case cases[] = {
        {"field list that does not read",
         [](TOrderInstallation &inst) {
             QFile file(QDir(inst.Stock).filePath("rtOrdSupDt.DBF"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(32);
             file.write(QByteArray(64, '\xff'));
         },
         "Can not open the order tables. Reason: rtOrdSupDt.DBF: "},
        {"row held by a till",
         [&till](TOrderInstallation &inst) {
             // The first line row, which the save would write after taking the surplus one away.
             till = std::make_unique<TTillRecordLock>(QDir(inst.Stock).filePath("rtOrdDetls.DBF"), 1);
             ASSERT_TRUE(till->Held);
         },
         "Can not save the order. Reason: rtOrdDetls.DBF: "},
        {"field of the wrong type",
         [](TOrderInstallation &inst) { ASSERT_TRUE(RetypeField(QDir(inst.Stock).filePath("rtOrdDetls.DBF"), "QTY", 'C')); },
         "Can not open the order tables. Reason: rtOrdDetls.DBF: the field QTY is a text field, not a number field"},
    };
    for (const Case &c : cases) {
        TOrderInstallation inst;
        int id = 0;
        {
            auto data = inst.Open(SilentOrderUser());
            for (const int plu : {100, 200})
                ASSERT_TRUE(data->Order().AddItem(plu, 0, false));
            id = data->Order().SaveOrder(true, false, false, false);
            ASSERT_GT(id, 0);
        }
        c.Damage(inst);
        const QByteArray before = OrderTableBytes(inst);
        std::unique_ptr<TOrderData> data;
        try {
            data = inst.Open(SilentOrderUser());
            ASSERT_TRUE(data->Order().LoadOrder(id)) << c.Name;
            data->Order().Items(0)->Qty = 7;
            data->Order().DeleteItem(1, true);
            data->Order().SaveOrder(true, false, false, false);
            ADD_FAILURE() << c.Name << ": saved";
        } catch (const EOrderError &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Expected))) << c.Name << ": " << error.what();
        }
        EXPECT_EQ(OrderTableBytes(inst), before) << c.Name;
        if (till) {
            // Once the till lets go, the same order saves.
            till.reset();
            EXPECT_EQ(data->Order().SaveOrder(true, false, false, false), id);
        }
    }
}

// An imported package the product has no condition for gets a new condition of the line's
// supplier, stored and taken by the line.
TEST_F(OrderModel, NewSupplyConditionForAnImportedPackage)
{
    struct Case { int Package; const char *Name; int Qty; bool NotReorderable; };
    const Case cases[] = {{12, "Crate", 12, true}, {0, "UNITS", 1, false}};
    for (const Case &c : cases) {
        TedOrderItem *milk = Add(200, 0);
        ASSERT_TRUE(milk);
        auto condition = std::make_unique<TOrderDeliveryItem>();
        condition->PackageID = c.Package;
        Data->CreateDeliveryConditions(*milk, std::move(condition));
        ASSERT_TRUE(milk->Condition());
        EXPECT_EQ(milk->GetPackageName(), c.Name);
        EXPECT_EQ(milk->GetPackageQTY(), c.Qty);
        EXPECT_EQ(milk->GetNotReOrdable(), c.NotReorderable);
        EXPECT_EQ(milk->GetSupplierID(), 2);
        EXPECT_EQ(milk->PackPrice, Money());
        auto supply = Inst.Table(Inst.Retail, "rtItemSupply.DBF");
        ASSERT_TRUE(supply->Locate("ID", {milk->GetConditionID()})) << c.Name;
        EXPECT_EQ(supply->FieldByName("PLU").AsInteger(), 200);
        EXPECT_EQ(supply->FieldByName("VENDOR_ID").AsInteger(), 2);
        EXPECT_EQ(supply->FieldByName("PACKAGE_ID").AsInteger(), c.Package);
        EXPECT_EQ(supply->FieldByName("PACK_QTY").AsInteger(), c.Qty);
        EXPECT_FALSE(supply->FieldByName("PREFFERED").AsBoolean());
        Order.DeleteItem(Order.Count() - 1, true);
    }
}

// A remark the table's code page can not hold stops the save before its first row.
TEST_F(OrderModel, TextTheTableCanNotHoldWritesNothing)
{
    Add(100)->Qty = 1;
    Add(200)->Remark = QString::fromUtf8("\xe7\x89\x9b\xe5\xa5\xb6");
    try {
        Order.SaveOrder(true, false, false, false);
        ADD_FAILURE() << "saved";
    } catch (const EOrderError &error) {
        EXPECT_TRUE(error.Message().startsWith("Can not save the order. Reason: rtOrdDetls.DBF: ")) << error.what();
    }
    EXPECT_EQ(Order.ID(), 0);
    for (const char *table : {"rtOrders.DBF", "rtOrdDetls.DBF", "rtOrdSupDt.DBF"})
        EXPECT_TRUE(Inst.Column(table, "ID").isEmpty()) << table;
    Order.Items(1)->Remark = "Milk";
    EXPECT_GT(Order.SaveOrder(true, false, false, false), 0);
}

// Two windows on one order: once it was placed, closed (its delivery in) or withdrawn elsewhere,
// the window left open neither writes it back to its former state nor changes its lines; opened
// again, it saves.
TEST_F(OrderModel, AnOrderChangedElsewhereIsNotWrittenBack)
{
    struct Case { const char *Name; int Start; std::function<void(TOrder &elsewhere)> Change; const char *Says; int Stored; };
    const Case cases[] = {
        {"placed", 0, [](TOrder &order) { order.SetValue(TOrder::ovState, 1); order.SaveOrder(true, false, false, false); }, "placed", 1},
        {"closed", 1, [this](TOrder &order) { ASSERT_TRUE(CloseStoredOrder(Inst.Stock, order.ID(), 7, 1, QDateTime::currentDateTime())); }, "closed", 2},
        {"withdrawn", 1, [this](TOrder &order) { ASSERT_TRUE(DeleteStoredOrder(Inst.Stock, order.ID())); }, "withdrawn", 3},
    };
    std::vector<int> ids;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto stored = Inst.Open(User);
        TedOrderItem *line = nullptr;
        ASSERT_TRUE(stored->Order().AddItem(100, 0, false, &line));
        line->Qty = 3;
        stored->Order().SetValue(TOrder::ovState, c.Start);
        const int id = stored->Order().SaveOrder(true, false, false, false);
        ASSERT_GT(id, 0);
        ids.push_back(id);
        auto window = Inst.Open(User), elsewhere = Inst.Open(User);
        ASSERT_TRUE(window->Order().LoadOrder(id));
        ASSERT_TRUE(elsewhere->Order().LoadOrder(id));
        c.Change(elsewhere->Order());
        const QByteArray before = OrderTableBytes(Inst);

        window->Order().SetValue(TOrder::ovState, 0);
        window->Order().Items(0)->Qty = 9;
        window->Order().MarkChanged();
        try {
            window->Order().SaveOrder(true, false, false, false);
            ADD_FAILURE() << "saved";
        } catch (const EOrderError &error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not save the order. Reason: rtOrders.DBF: The order ORD%1 was %2 elsewhere "
                                                                  "while it was open here; it is not saved.").arg(id).arg(c.Says)))
                << error.Message().toStdString();
        }
        EXPECT_EQ(OrderTableBytes(Inst), before);
        // The window keeps what was entered in it.
        EXPECT_EQ(window->Order().Items(0)->Qty, 9);

        auto again = Inst.Open(User);
        ASSERT_TRUE(again->Order().LoadOrder(id));
        again->Order().Notes = "seen";
        again->Order().MarkChanged();
        EXPECT_EQ(again->Order().SaveOrder(true, false, false, false), id);
    }
    const KillHarness::TSnapshot read = KillHarness::ReadTables(Inst.Stock);
    QStringList states, quantities;
    for (const int id : ids) {
        states << KillTesting::ColumnWhere(read, "RTORDERS.DBF", 0, QString::number(id), 12);   // STATE
        quantities << KillTesting::ColumnWhere(read, "RTORDDETLS.DBF", 1, QString::number(id), 6);   // ORDERID, QTY
    }
    EXPECT_EQ(states, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(quantities, (QStringList{"3", "3", "3"}));
}

// The tables as an independent dBASE reader sees them.
TEST(OrderTables, ReadByDbfread)
{
    TOrderInstallation inst;
    TRecordingUser user;
    auto data = inst.Open(user);
    TOrder &order = data->Order();
    TedOrderItem *line = nullptr;
    ASSERT_TRUE(order.AddItem(100, 12, false, &line));
    line->Qty = 3;
    line->Remark = "Crates";
    order.SetValue(TOrder::ovOrderDate, QDateTime(QDate(2026, 12, 14), QTime(9, 41, 7)));
    const int id = order.SaveOrder(true, false, false, false);
    ASSERT_GT(id, 0);
    const QString script = QStringLiteral(
        "import sys\n"
        "from dbfread import DBF\n"
        "h = list(DBF(sys.argv[1] + '/rtOrders.DBF'))[0]\n"
        "print(h['ID'], h['ORDERNR'], h['ORDERDATE'], h['ORDERTIME'], h['SUPPLIERID'], h['STATE'], h['QTY'], h['AMOUNT'], h['CATEGORYID'], len(h['GUID']))\n"
        "for r in DBF(sys.argv[1] + '/rtOrdDetls.DBF'):\n"
        "    print(r['ORDERID'], r['PLU'], r['DELIVERYID'], r['PACKAGEID'], r['QTY'], r['ITEMSQTY'], r['PACKPRICE'], r['VAT'], r['AMOUNT'], r['REMARK'], r['ORDGUID'] == h['GUID'])\n"
        "for r in DBF(sys.argv[1] + '/rtOrdSupDt.DBF'):\n"
        "    print(r['ORDERID'], r['VENDORID'], r['DOORDER'], r['ORDERNR'], r['CATEGORYID'])\n");
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, inst.Stock});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QString nr = QStringLiteral("ORD%1").arg(id);
    // 3 crates of 12 at 19.00 with 6 % VAT: 57.00 + 3.42.
    EXPECT_EQ(out, QStringLiteral("%1 %2 2026-12-14 09:41:07 0 0 36 60.42 0 38\n"
                                  "%1 100 2 12 3 36 19.0 6.0 60.42 Crates True\n"
                                  "%1 1 True %2 1\n").arg(id).arg(nr));
}


// An order saved new or changed, ended at any write: the old order or the new one, never a mix.
// The number of a new order is taken for good before its first row: after every kill the next new
// order holds its number alone, also where rows that a killed run of an earlier program wrote
// under it are found (they go).
class OrderKill : public OrderModel {
protected:
    void SetUp() override
    {
        Add(100)->Qty = 2;
        Add(200)->Qty = 5;
        Stored = Order.SaveOrder(true, false, false, false);
        ASSERT_GT(Stored, 0);
        KillTesting::LeaveRowsUnder(Inst.Stock, Stored + 1, "rtOrders.DBF", "ORDERNR", "rtOrdDetls.DBF", "ORDERID");
    }
    static void AddLine(TOrder &order, int plu, int qty)
    {
        TedOrderItem *line = nullptr;
        if (!order.AddItem(plu, 0, false, &line) || !line)
            throw Exception(QStringLiteral("no line of %1").arg(plu));
        line->Qty = qty;
    }
    // Ends `edit` and the save at every write; then a new order on every copy.
    void KillAndSaveNext(const std::function<void(TOrder &)> &edit)
    {
        QTemporaryDir work;
        const auto runs = KillTesting::EveryKillLeavesOldOrNew(Inst.Dir.path(), work.path(), [&](const QString &root) {
            TOrderData data(Inst.SetupAt(root));
            data.Order().SetUser(&SilentOrderUser());
            edit(data.Order());
            if (data.Order().SaveOrder(true, false, false, false) == 0)
                throw Exception(QStringLiteral("not saved"));
        });
        KillTesting::NextDocumentHoldsItsNumberAlone(runs, [this](const QString &root) {
            TOrderData data(Inst.SetupAt(root));
            data.Order().SetUser(&SilentOrderUser());
            AddLine(data.Order(), 100, 4);
            return data.Order().SaveOrder(true, false, false, false);
        }, "STOCK/RTORDERS.DBF", "STOCK/RTORDDETLS.DBF", 1, 2, {"100"});
    }

    int Stored = 0;
};

TEST_F(OrderKill, NewOrder)
{
    KillAndSaveNext([](TOrder &order) { AddLine(order, 500, 3); });
}

TEST_F(OrderKill, StoredOrderChanged)
{
    KillAndSaveNext([this](TOrder &order) {
        order.LoadOrder(Stored);
        order.Items(0)->Qty = 7;
        order.DeleteItem(1, true);
        AddLine(order, 500, 1);
    });
}

} // namespace
