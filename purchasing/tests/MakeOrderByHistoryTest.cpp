#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "foundation/KeyGen.h"
#include "foundation/QIni.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductSelections.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "purchasing/orders/MakeOrderByHistory.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderInfoLoader.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/tests/OrderFixture.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

using namespace OrderTesting;

namespace {

// One saved order line: package count, items and the history and manual parts.
struct THistoryLine {
    int Qty, Items, History, Manual;
    bool operator==(const THistoryLine &) const = default;
};
std::ostream &operator<<(std::ostream &out, const THistoryLine &line)
{
    return out << "{" << line.Qty << ", " << line.Items << ", " << line.History << ", " << line.Manual << "}";
}

// A shop whose stock products each show one rule of the run (stock levels: rest, on order,
// reserved, technical stock, re-order level, maximum):
//   100 Cola, 150 Lemonade   ordered 13 and 16 items a week for four weeks; no re-order level
//   200 Milk                 10 in stock, re-order at 20, maximum 50: advises 40
//   250 Butter               10 + 15 on order - 10 reserved = 15 <= 20: advises 40 + 10 - 10 - 15 = 25
//   300 Crisps, 350 Cheese   no need (no re-order level; 30 in stock above 20)
//   400 Beer                 only in crates that can not be re-ordered; advises 24
//   500 Water                a sale product only;  600 Old cheese  deleted
//   700 Juice                5 in stock but 40 technical stock, maximum 30: advises less than nothing
//   800 Salt                 a condition of package quantity 0; advises 7
//   900 Sugar                needs ordering but has no supply condition
// Supply: trays of 6 (package 11), crates of 12 (12, not re-orderable); supplier 1 Fresh Fields
// delivers 100, 150, 300; supplier 2 Northbank the others.
class MakeOrderByHistoryTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Data = Inst.Data, Retail = Inst.Retail, Stock = Inst.Stock;
        MakeGroupTable(Data, {{"1", "0", "Shop"}});
        QFile::remove(QDir(Data).filePath("PRODUCT.DBF"));
        TTable products;
        CreateTypedProductTable(products, Data);
        products.Open();
        for (const auto &product : std::map<int, const char *>{{100, "Cola"}, {150, "Lemonade"}, {200, "Milk"}, {250, "Butter"},
                                                                {300, "Crisps"}, {350, "Cheese"}, {400, "Beer"}, {500, "Water"},
                                                                {600, "Old cheese"}, {700, "Juice"}, {800, "Salt"}, {900, "Sugar"}}) {
            const int plu = product.first;
            AppendTypedProduct(products, plu, product.second, "1.00", 1, [plu](TTable &t) {
                t.Fields(PR_EX_STOCKPROD).SetAsBoolean(plu != 500);
                t.Fields(PR_DELETED).SetAsBoolean(plu == 600);
            });
        }
        products.Close();

        const auto supply = [](int id, int plu, int vendor, int package, int packQty) {
            QVariantList values(37);
            values[0] = id, values[IS_PLU] = plu, values[IS_VENDOR] = vendor, values[IS_PACKAGE] = package;
            values[IS_PACKQTY] = packQty, values[IS_PRICE] = Cash("6.00"), values[IS_PREFFERED] = true, values[36] = false;
            return values;
        };
        QFile::remove(QDir(Retail).filePath("rtItemSupply.DBF"));
        MakeTable(Retail, "rtItemSupply.DBF",
                  PositionalFields(37, {{0, {"ID", ftInteger}}, {IS_PLU, {"PLU", ftInteger}}, {IS_VENDOR, {"VENDOR_ID", ftInteger}},
                                        {IS_ARTICUL, {"ARTICUL", ftString, 20}}, {IS_PACKAGE, {"PACKAGE_ID", ftInteger}},
                                        {IS_PACKQTY, {"PACK_QTY", ftInteger}}, {IS_PRICE, {"PRICE", ftCurrency}},
                                        {IS_PREFFERED, {"PREFFERED", ftBoolean}}, {29, {"DISCOUNT", ftCurrency}},
                                        {IS_NETPRICE, {"NETPRICE", ftCurrency}}, {36, {"L_DELETED", ftBoolean}}}),
                  {supply(1, 100, 1, 11, 6), supply(2, 150, 1, 11, 6), supply(3, 200, 2, 11, 6), supply(4, 250, 2, 11, 6),
                   supply(5, 300, 1, 11, 6), supply(6, 350, 2, 11, 6), supply(7, 400, 2, 12, 12), supply(8, 500, 2, 11, 6),
                   supply(9, 600, 2, 11, 6), supply(10, 700, 2, 11, 6), supply(11, 800, 2, 0, 0)});

        // rest, on order, reserved, technical stock, re-order level, maximum
        WriteStockItems({{200, {10, 0, 0, 0, 20, 50}}, {250, {10, 15, 10, 0, 20, 40}}, {350, {30, 0, 0, 0, 20, 40}},
                         {400, {0, 0, 0, 0, 10, 24}}, {500, {0, 0, 0, 0, 10, 24}}, {600, {0, 0, 0, 0, 10, 24}},
                         {700, {5, 0, 0, 40, 20, 30}}, {800, {2, 0, 0, 0, 5, 9}}, {900, {0, 0, 0, 0, 5, 9}}});

        QFile::remove(QDir(Retail).filePath("rtBarcode.DBF"));
        {
            // Ordered by product for the order model, by code for the import.
            TTable barcodes;
            barcodes.SetDatabaseName(Retail);
            barcodes.SetTableName("rtBarcode.DBF");
            barcodes.FieldDefs().Add("N_PLU", ftInteger);
            barcodes.FieldDefs().Add("PACKAGEID", ftInteger);
            barcodes.FieldDefs().Add("C_BARCODE", ftString, 20);
            barcodes.FieldDefs().Add("QTY", ftInteger);
            barcodes.IndexDefs().Add("N_PLU", "N_PLU");
            barcodes.IndexDefs().Add("C_BARCODE", "C_BARCODE");
            barcodes.CreateTable();
            barcodes.Open();
            for (const auto &[plu, code, items] : {std::tuple{300, "5400000003116", 0}, std::tuple{350, "5400000003505", 2}}) {
                barcodes.Append();
                barcodes.Fields(0).SetAsInteger(plu);
                barcodes.Fields(1).SetAsInteger(11);
                barcodes.Fields(2).SetAsString(QString::fromLatin1(code));
                barcodes.Fields(3).SetAsInteger(items);
                barcodes.Post();
            }
        }

        ResetOrders();

        CreateStocksTable(Stock);
        SetStockFolderForLists(Stock);
        {
            TStockList list(Stock);
            for (const auto &[name, station] : {std::pair{"Cellar", 2}, std::pair{"Shop floor", 1}}) {
                TStock location;
                location.SetName(QString::fromLatin1(name));
                for (int other = 1; other <= 4; ++other)
                    location.PosBits().SetBit(StockStationBit(other), other == station);
                list.SaveStock(location);
            }
        }

        Settings.DataPath = Data;
        Settings.RetailPath = Retail;
        Settings.StockPath = Settings.EntrancePath = Stock;
        Settings.FormsPath = Inst.Dir.filePath("FORMS");
        Settings.IniPath = Inst.Dir.path();
        Settings.StationID = 1;
        Settings.CurrentUserID = 7;
        Settings.OrderPrefix = QStringLiteral("ORD");
        SetDravikData(&Settings);
        CreateGroupList(Data);
        CreateProductsList(Data, TProductStation());
        ProductsList();
        Configure({});
        MessageBoxes::SetBatchRun(true);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        MessageBoxes::SetBatchRun(false);
        FreeOrderInfoLoader();
        FreeSideTableLoaders();
        DestroyProductsList();
        DestroyGroupList();
        DestroyProductSelections();
        FreeProductBaseLists();
        FreeProfileManager();
        FreeOrderConfig();
        SetStockFolderForLists(QString());
        SetDravikData(nullptr);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    }

    void WriteStockItems(const std::map<int, std::array<int, 6>> &rows)
    {
        QFile::remove(QDir(Retail).filePath("rtStockItem.DBF"));
        std::vector<QVariantList> values;
        for (const auto &[plu, levels] : rows) {
            QVariantList row(45);
            row[SI_PLU] = plu, row[SI_QTY] = levels[0], row[SI_ORDER] = levels[1], row[SI_RESERV] = levels[2];
            row[SI_TECHSTOC] = levels[3], row[SI_ORDLEVEL] = levels[4], row[SI_MAXLEVEL] = levels[5];
            values.push_back(row);
        }
        MakeTable(Retail, "rtStockItem.DBF",
                  PositionalFields(45, {{SI_PLU, {"PLU", ftInteger}}, {SI_MINLEVEL, {"MINLEVEL", ftInteger}},
                                        {SI_MAXLEVEL, {"MAXLEVEL", ftInteger}}, {SI_WARLEVEL, {"WARLEVEL", ftInteger}},
                                        {SI_ORDLEVEL, {"ORDLEVEL", ftInteger}}, {SI_QTY, {"N_QTY", ftInteger}},
                                        {SI_ORDER, {"N_ORDERED", ftInteger}}, {SI_RESERV, {"N_CL_ORDER", ftInteger}},
                                        {SI_COST, {"N_COST", ftCurrency}}, {SI_TECHSTOC, {"N_TECHSTOC", ftInteger}}}),
                  values);
    }

    // Empty order tables with the four weeks of history, under IDs the run's counter does not give.
    void ResetOrders()
    {
        CreateOrderTables(Stock);
        for (int week = 1; week <= 4; ++week)
            AddHistoryOrder(900 + week, QDate::currentDate().addDays(4 - 7 * week), {{100, 13}, {150, 16}});
    }
    // A new product list, as a new run has: the history of an earlier load is gone.
    void ReloadProducts()
    {
        FreeOrderInfoLoader();
        FreeSideTableLoaders();
        DestroyProductsList();
        CreateProductsList(Data, TProductStation());
        ProductsList();
    }

    void AddHistoryOrder(int id, const QDate &date, std::initializer_list<std::pair<int, int>> lines)
    {
        auto header = Inst.Table(Stock, "rtOrders.DBF");
        header->Append();
        header->FieldByName("ID").SetAsInteger(id);
        header->FieldByName("ORDERDATE").SetAsDate(date);
        header->FieldByName("STATE").SetAsInteger(2);
        header->Post();
        auto details = Inst.Table(Stock, "rtOrdDetls.DBF");
        for (const auto &[plu, items] : lines) {
            details->Append();
            details->FieldByName("ID").SetAsInteger(id * 10 + plu / 50);
            details->FieldByName("ORDERID").SetAsInteger(id);
            details->FieldByName("PLU").SetAsInteger(plu);
            details->FieldByName("ITEMSQTY").SetAsInteger(items);
            details->Post();
        }
    }

    // The ordering settings of a Sales.ini with these lines of [Orders] besides the defaults.
    void Configure(const QStringList &lines, const char *packagePortion = "0.5")
    {
        const QString path = Inst.Dir.filePath("Sales.ini");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (packagePortion)
            file.write(QByteArray("[SALES]\r\nOrderPackagePortion=") + packagePortion + "\r\n");
        file.write(("[Orders]\r\n" + lines.join("\r\n") + "\r\n").toLatin1());
        file.close();
        TQIniFile ini(path);
        auto config = std::make_unique<TRtOrderConfig>();
        config->loadFromIni(TRtOrderConfig::MainSection(), QStringLiteral("POS1"), ini);
        SetOrderConfig(std::move(config));
    }

    // The one order the run saved (not a history order): its header row is current.
    std::unique_ptr<TTable> SavedHeader()
    {
        auto header = Inst.Table(Stock, "rtOrders.DBF");
        std::unique_ptr<TTable> found;
        for (header->First(); !header->Eof(); header->Next())
            if (header->FieldByName("ID").AsInteger() < 900) {
                EXPECT_FALSE(found) << "more than one order saved";
                const int id = header->FieldByName("ID").AsInteger();
                found = Inst.Table(Stock, "rtOrders.DBF");
                EXPECT_TRUE(found->Locate("ID", {id}));
            }
        return found;
    }
    int SavedID()
    {
        auto header = SavedHeader();
        return header ? header->FieldByName("ID").AsInteger() : 0;
    }
    // The saved order's lines by PLU, in line order.
    std::multimap<int, THistoryLine> SavedLines()
    {
        const int id = SavedID();
        std::multimap<int, THistoryLine> lines;
        auto details = Inst.Table(Stock, "rtOrdDetls.DBF");
        for (details->First(); !details->Eof(); details->Next())
            if (details->FieldByName("ORDERID").AsInteger() == id)
                lines.emplace(details->FieldByName("PLU").AsInteger(),
                              THistoryLine{details->FieldByName("QTY").AsInteger(), details->FieldByName("ITEMSQTY").AsInteger(),
                                           details->FieldByName("SRCHISTORY").AsInteger(), details->FieldByName("SRCMANUAL").AsInteger()});
        return lines;
    }
    QString WriteImportFile(const QByteArray &text)
    {
        const QString path = Inst.Dir.filePath("import/order.csv");
        QDir().mkpath(Inst.Dir.filePath("import"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    QStringList ImportLog()
    {
        QFile file(Inst.Dir.filePath("import/OrderImport.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {"<no log>"};
        QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    TOrderInstallation Inst;
    QString Data, Retail, Stock;
    TDravikData Settings;
    QStringList Boxes;
};

// Which products get a line, with which advice and how many packages: by history or by the level
// rule, with the package portion 0.5 and the default 1, and without history weeks.
TEST_F(MakeOrderByHistoryTest, ProposesFromHistoryAndStockLevels)
{
    const std::multimap<int, THistoryLine> byLevels = {
        {200, {7, 42, 40, 0}},   // 40 / 6 = 6.67: the remainder 0.67 is above half a package
        {250, {4, 24, 25, 0}},   // 25 / 6 = 4.17
        {400, {0, 0, 24, 0}},    // crates can not be re-ordered
        {700, {0, 0, 0, 0}},     // the technical stock covers more than the maximum
        {800, {7, 7, 7, 0}},     // a package of 0 items counts as 1
    };
    std::multimap<int, THistoryLine> withHistory = byLevels;
    withHistory.insert({{100, {2, 12, 13, 0}}, {150, {3, 18, 16, 0}}});   // 13 / 6 = 2.17, 16 / 6 = 2.67
    std::multimap<int, THistoryLine> wholeOnly = withHistory;
    wholeOnly.find(150)->second = {2, 12, 16, 0};
    wholeOnly.find(200)->second = {6, 36, 40, 0};
    struct Case {
        QStringList Settings;
        const char *Portion;
        std::multimap<int, THistoryLine> Lines;
    };
    const Case cases[] = {
        {{}, "0.5", withHistory},
        {{"LookFormerOrders=0"}, "0.5", byLevels},
        {{}, nullptr, wholeOnly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Settings.join(' ').toStdString() + (c.Portion ? c.Portion : "default portion"));
        ResetOrders();
        ReloadProducts();
        Configure(c.Settings, c.Portion);
        TestSupport::LogCapture programLog;
        TMakeOrderByHistory::Execute();
        EXPECT_EQ(SavedLines(), c.Lines);
        EXPECT_TRUE(programLog.Text().contains("WARNING: The supply condition 11 of PLU 800 has package quantity 0; it is counted as 1."))
            << programLog.Text().toStdString();
    }
}

// The header of the run's order and its supplier rows.
TEST_F(MakeOrderByHistoryTest, HeaderAndSuppliers)
{
    Configure({"DeliveryDateOffset=3"});
    TMakeOrderByHistory::Execute();
    auto header = SavedHeader();
    ASSERT_TRUE(header);
    const int id = header->FieldByName("ID").AsInteger();
    EXPECT_EQ(header->FieldByName("ORDERNR").AsString().trimmed(), "ORD" + QString::number(id));
    EXPECT_EQ(header->FieldByName("STATE").AsInteger(), 0);
    EXPECT_EQ(header->FieldByName("SUPPLIERID").AsInteger(), 0);
    EXPECT_EQ(header->FieldByName("CATEGORYID").AsInteger(), 0);
    EXPECT_EQ(header->FieldByName("POSID").AsInteger(), 1);
    EXPECT_EQ(header->FieldByName("CREATEBY").AsInteger(), 7);
    EXPECT_EQ(header->FieldByName("WAREHOUSE").AsInteger(), 2);   // the shop floor, valid at station 1
    EXPECT_EQ(header->FieldByName("DELIV_DATE").AsDate(), QDate::currentDate().addDays(3));
    EXPECT_EQ(header->FieldByName("QTY").AsInteger(), 12 + 18 + 42 + 24 + 7);

    std::map<int, std::pair<int, QDate>> suppliers;   // supplier -> category, delivery date
    auto rows = Inst.Table(Stock, "rtOrdSupDt.DBF");
    for (rows->First(); !rows->Eof(); rows->Next())
        if (rows->FieldByName("ORDERID").AsInteger() == id) {
            EXPECT_TRUE(rows->FieldByName("DOORDER").AsBoolean());
            suppliers[rows->FieldByName("VENDORID").AsInteger()] = {rows->FieldByName("CATEGORYID").AsInteger(),
                                                                     rows->FieldByName("DELIV_DATE").AsDate()};
        }
    const auto due = std::pair{-1, QDate::currentDate().addDays(3)};
    EXPECT_EQ(suppliers, (std::map<int, std::pair<int, QDate>>{{1, due}, {2, due}}));
}

// With no location valid at the station the warehouse is 0; nothing to order still saves a header.
TEST_F(MakeOrderByHistoryTest, NothingToOrderSavesAnEmptyHeader)
{
    Configure({"LookFormerOrders=0"});
    WriteStockItems({});
    Settings.StationID = 3;
    TMakeOrderByHistory::Execute();
    auto header = SavedHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->FieldByName("QTY").AsInteger(), 0);
    EXPECT_EQ(header->FieldByName("AMOUNT").AsFloat(), 0.0);
    EXPECT_EQ(header->FieldByName("STATE").AsInteger(), 0);
    EXPECT_EQ(header->FieldByName("WAREHOUSE").AsInteger(), 0);
    EXPECT_EQ(header->FieldByName("POSID").AsInteger(), 3);
    EXPECT_TRUE(SavedLines().empty());
}

// The advice text saved with the order follows the two settings; the history selects products
// whatever they say.
TEST_F(MakeOrderByHistoryTest, AdviceTextOfEachSetting)
{
    struct Case {
        const char *FormerOrders, *MenuOrder;
        const char *Advice;   // compact JSON, or empty for none
    };
    const Case cases[] = {
        {"1", "1", R"({"NumWeeks":4,"UseHistory":true})"},
        {"1", "0", R"({"NumWeeks":4,"UseHistory":true})"},
        {"0", "1", "{}"},
        {"0", "0", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.FormerOrders) + c.MenuOrder);
        ResetOrders();
        Configure({QStringLiteral("UseFormerOrders=%1").arg(c.FormerOrders), QStringLiteral("UseMenuOrder=%1").arg(c.MenuOrder)});
        TMakeOrderByHistory::Execute();
        auto header = SavedHeader();
        ASSERT_TRUE(header);
        const QString advice = header->FieldByName("ADVISE").AsString();
        if (!*c.Advice) {
            EXPECT_TRUE(advice.isEmpty()) << advice.toStdString();
        } else {
            const QJsonDocument json = QJsonDocument::fromJson(advice.toUtf8());
            ASSERT_TRUE(json.isObject()) << advice.toStdString();
            EXPECT_EQ(json.toJson(QJsonDocument::Compact), QByteArray(c.Advice));
            EXPECT_TRUE(advice.contains('\n') || json.object().isEmpty()) << "indented";
        }
        EXPECT_EQ(SavedLines().count(100), 1u);
    }
}

// Import by PLU: the format, unknown codes, a product without supply, and a product the history
// already proposed getting a line of its own.
TEST_F(MakeOrderByHistoryTest, ImportByPlu)
{
    const QString file = WriteImportFile("100;5;x\n1234\n100;five\nabc 3\n999,2\n900\t1\n\n");
    Configure({"AutoImportOrderFile=" + file, "ImportFileKeyValue=plu"});
    TMakeOrderByHistory::Execute();
    EXPECT_EQ(ImportLog(), (QStringList{"Import " + file, "", "Bad format of line 2", "Bad format of line 3",
                                        "Bad format of line 7", "LINE 4: Unknown PLU or Barcode: -1",
                                        "LINE 5: Unknown PLU or Barcode: 999", "LINE 6: Can not add product with PLU = 900"}));
    const auto lines = SavedLines();
    const auto [first, last] = lines.equal_range(100);
    std::vector<THistoryLine> cola;
    for (auto it = first; it != last; ++it)
        cola.push_back(it->second);
    std::sort(cola.begin(), cola.end(), [](const auto &a, const auto &b) { return a.Qty < b.Qty; });
    EXPECT_EQ(cola, (std::vector<THistoryLine>{{2, 12, 13, 0}, {5, 30, 0, 30}}));
    EXPECT_TRUE(QFile::exists(file));
}

// Import by barcode: a product added by the barcode of its only package, then once more, when the
// order model refuses a second line and the quantity goes to the first; a barcode's multiplier;
// an unknown barcode. The model's own message lands in the log, never in a box.
TEST_F(MakeOrderByHistoryTest, ImportByBarcode)
{
    const QString file = WriteImportFile("5400000003116;8\r\n5400000003116;3\r\n5400000003505;3\r\n0000000000000;1\r\n");
    Configure({"AutoImportOrderFile=" + file, "ImportFileKeyValue=Barcode"});
    TestSupport::LogCapture programLog;
    TMakeOrderByHistory::Execute();
    EXPECT_EQ(ImportLog(), (QStringList{"Import " + file, "", "LINE 2: All possible packages for PLU: 300 are already in the order.",
                                        "LINE 2: Product is already in order. Quantity is added. PLU = 300",
                                        "LINE 4: Unknown PLU or Barcode: 0000000000000"}));
    EXPECT_TRUE(programLog.Text().contains("All possible packages for PLU: 300 are already in the order."));
    const auto lines = SavedLines();
    ASSERT_EQ(lines.count(300), 1u);
    EXPECT_EQ(lines.find(300)->second, (THistoryLine{9, 54, 0, 54}));   // 8 packages, then 3 items: one more
    ASSERT_EQ(lines.count(350), 1u);
    EXPECT_EQ(lines.find(350)->second, (THistoryLine{6, 36, 0, 36}));   // 3 times the barcode's 2
}

// A run with nothing to log writes no log and leaves an earlier one; an import file given relative
// to the folder of Sales.ini is found there.
TEST_F(MakeOrderByHistoryTest, EmptyLogLeavesTheEarlierOne)
{
    WriteImportFile("300;2\n");
    QFile old(Inst.Dir.filePath("import/OrderImport.log"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier\r\n");
    old.close();
    Configure({"AutoImportOrderFile=import\\order.csv"});
    TMakeOrderByHistory::Execute();
    EXPECT_EQ(ImportLog(), QStringList{"earlier"});
    ASSERT_EQ(SavedLines().count(300), 1u);
    EXPECT_EQ(SavedLines().find(300)->second, (THistoryLine{2, 12, 0, 12}));
}

// A table that does not read, a field of another type and a counter row held by another program
// each end the run with "Can not ... Reason: ..." naming the table; the stored rows stay as they
// were.
TEST_F(MakeOrderByHistoryTest, BadTablesEndTheRunAndKeepTheRows)
{
    struct Case {
        const char *Name;
        std::function<void()> Damage;
        const char *Expected;
    };
    std::unique_ptr<TKeyGen> other;
    const Case cases[] = {
        {"damaged header",
         [this] {
             QFile file(QDir(Stock).filePath("rtOrdDetls.DBF"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(8);
             file.write("\xff\xff\x01\x00", 4);   // a header length past the file's end
         },
         "Can not open the order tables. Reason: rtOrdDetls.DBF: "},
        {"field of another type", [this] { ASSERT_TRUE(RetypeField(QDir(Stock).filePath("rtOrders.DBF"), "QTY", 'D')); },
         "Can not open the order tables. Reason: rtOrders.DBF: "},
        {"counter row locked",
         [&other, this] {
             other = std::make_unique<TKeyGen>(Data);
             ASSERT_GT(other->GenerateKey(KG_ORDER_ID), 0);
         },
         "Can not save the order. Reason: rtOrders.DBF: Orders table is busy."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        CreateOrderTables(Stock);
        AddHistoryOrder(901, QDate::currentDate().addDays(-3), {{100, 13}});
        c.Damage();
        const QByteArray before = OrderTableBytes(Inst);
        TestSupport::LogCapture programLog;
        try {
            TMakeOrderByHistory::Execute();
            ADD_FAILURE() << "no error";
        } catch (const EOrderError &error) {
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Expected))) << error.Message().toStdString();
        }
        EXPECT_EQ(OrderTableBytes(Inst), before);
        if (other) {
            other->CancelKey();
            other.reset();
            EXPECT_TRUE(programLog.Text().contains(QRegularExpression("ERROR: .*Orders table is busy."))) << programLog.Text().toStdString();
        }
    }
}

} // namespace
