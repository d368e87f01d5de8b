#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/deliveries/DeliveryAcceptance.h"
#include "purchasing/invoices/VendorInvForm.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderExport.h"
#include "purchasing/orders/OrderWizard.h"
#include "purchasing/stock/StockCount.h"
#include "purchasing/stock/Transfer.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "purchasing/tests/DeliveryFixture.h"
#include "purchasing/tests/InvoiceFixture.h"
#include "purchasing/tests/StockCountFixture.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

// Two stations working on one data folder at the same moment, each on every document in turn: the
// same placed orders sent, the same deliveries, supplier invoices and stock counts accepted, and
// new orders, invoices, transfers and counts saved. Each document is booked once, none is lost, and no number is
// shared. TALLRIC_STATION_DOCUMENTS sets how many documents of each a station handles (8 unless
// set; the shops' busy hour is 200).
namespace TwoStationsTesting {

using OrderTesting::M;

// The products a transfer's lines are made of.
const int TransferPlus[] = {100, 200, 300, 400, 500, 600};

// Quantities of the shared orders' lines: order k orders FirstSharedQty + k trays, so that the
// order it became at its supplier tells which it was.
constexpr int FirstSharedQty = 1000;

QString Folder(const QString &root, const char *name)
{
    return root + u'/' + QLatin1String(name);
}

// The order installation with the delivery, supplier invoice and transfer tables; supplier 1 sends
// its orders through the export library "Exp", which passes on every order it is given and notes
// each call in the data folder.
class TStationInstallation : public DeliveryTesting::TDeliveryInstallation {
public:
    TStationInstallation()
    {
        CreateSupplierInvoiceTables(Stock);
        CreateTransferTables(Stock, false);
        StockCountTesting::CreateHeaderTable(Stock);
        WriteVendorsWithPlugins({QStringLiteral("Exp")});
        const QString plugins = Dir.filePath("plugins");
        EXPECT_TRUE(QDir().mkpath(plugins));
        QFile::setPermissions(plugins, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString library = QDir(plugins).filePath(QStringLiteral("TakingExport.so"));
        EXPECT_TRUE(QFile::copy(QDir(QStringLiteral(TEST_ORDER_EXPORT_DIR)).filePath(QStringLiteral("TakingExport.so")), library));
        QFile::setPermissions(library, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                           | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }

    // The documents both stations handle: `count` placed orders of supplier 1, created deliveries
    // of supplier 2 (a line without order, which the acceptance orders in an emergency order) and
    // created invoices of supplier 1 (a line entered by hand, which the acceptance orders and
    // delivers), and new, empty stock counts of location 2. Their IDs, by kind, in "shared.txt" of
    // the installation.
    void MakeShared(int count)
    {
        QStringList orders, deliveries, invoices;
        OrderTesting::TRecordingUser user;
        for (int k = 1; k <= count; ++k) {
            auto data = Open(user);
            TedOrderItem *line = nullptr;
            EXPECT_TRUE(data->Order().AddItem(100, 11, false, &line));
            line->Qty = FirstSharedQty + k;
            line->SetSupplierID(1);
            data->Order().MarkChanged();
            orders << QString::number(data->Order().SaveOrder(true, false, false, false));
            deliveries << QString::number(Save(2, DeliveryTesting::Lines(DeliveryTesting::Line(500, 12, k, 12))));
        }
        auto header = Table(Stock, "rtSupInv.DBF");
        auto lines = Table(Stock, "rtSupInvDtl.dbf");
        for (int id = 1; id <= count; ++id) {
            header->Append();
            header->FieldByName("ID").SetAsInteger(id);
            header->FieldByName("INV_NR").SetAsString(QStringLiteral("F-%1").arg(id));
            header->FieldByName("VENDORID").SetAsInteger(1);
            header->FieldByName("INV_DATE").SetValue(QDate(2026, 4, 3));
            header->FieldByName("REFERENCE").SetAsString(QStringLiteral("Ref %1").arg(id));
            header->FieldByName("STATE").SetAsInteger(0);
            header->FieldByName("AMOUNT").SetAsCurrencyRaw(M("21.20").Raw());
            header->FieldByName("NETTO").SetAsCurrencyRaw(M("20.00").Raw());
            header->Post();
            lines->Append();
            lines->FieldByName("ID").SetAsInteger(id);
            lines->FieldByName("PLU").SetAsInteger(100);
            lines->FieldByName("PACKAGEID").SetAsInteger(11);
            lines->FieldByName("QTY").SetAsInteger(2);
            lines->FieldByName("ITEMSQTY").SetAsInteger(12);
            lines->FieldByName("PRICE").SetAsCurrencyRaw(M("12.00").Raw());
            lines->FieldByName("PACKPRICE").SetAsCurrencyRaw(M("10.00").Raw());
            lines->FieldByName("DISCOUNT").SetAsCurrencyRaw(M("5").Raw());
            lines->FieldByName("VAT").SetAsCurrencyRaw(M("0.06").Raw());
            lines->Post();
            invoices << QString::number(id);
        }
        // The invoices written here took their numbers from the counter as a save does.
        TKeyGen keys(Data);
        if (keys.GenerateKey(KG_SUPPINVOICE) > 0)
            keys.AcceptKey(count);
        QStringList counts;
        const StockCount::TFolders folders{Stock, Data, Retail, nullptr, nullptr};
        for (int k = 1; k <= count; ++k)
            counts << QString::number(StockCount::CreateCount(folders, 2, QStringLiteral("Shared %1").arg(k), StockCount::TFill::Empty));
        QFile shared(Dir.filePath("shared.txt"));
        EXPECT_TRUE(shared.open(QIODevice::WriteOnly));
        for (const QStringList *ids : {&orders, &deliveries, &invoices, &counts})
            shared.write((ids->join(u' ') + u'\n').toUtf8());
    }
};

// The IDs of the shared documents of the installation at `root`: orders, deliveries, invoices,
// stock counts.
std::vector<QList<int>> SharedDocuments(const QString &root)
{
    QFile file(root + QStringLiteral("/shared.txt"));
    std::vector<QList<int>> kinds;
    if (!file.open(QIODevice::ReadOnly))
        return kinds;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        QList<int> ids;
        for (const QString &id : line.split(u' ', Qt::SkipEmptyParts))
            ids << id.toInt();
        kinds.push_back(ids);
    }
    return kinds;
}

// What a station works with: the products, its setups and the export library's settings.
struct TStation {
    TStation(const QString &root, int station) : Packages(QString())
    {
        for (const int plu : TransferPlus) {
            auto item = Products.CreateItem();
            auto *product = static_cast<TProductInfo *>(item.get());
            product->SetID(plu);
            product->LongName = QStringLiteral("Product %1").arg(plu);
            product->Category = plu == 200 ? 2 : 1;
            product->StockProduct = true;
            Products.Add(std::move(item));
        }
        const QString data = Folder(root, "data"), retail = Folder(root, "retail"), stock = Folder(root, "stock");
        Invoices = InvoiceTesting::InvoiceSetupOf(data, retail, stock);
        Invoices.StationID = station;
        // The order installation's settings (TOrderInstallation::Setup) at this station.
        TOrderSetup &orders = Delivery.Orders;
        orders.DataPath = data;
        orders.RetailPath = retail;
        orders.StockPath = stock;
        orders.StationID = station;
        orders.UserID = 7;
        orders.Warehouse = 2;
        orders.OrderPrefix = QStringLiteral("ORD");
        orders.VatRate = [](int vatID) { return vatID == 1 ? Money::Parse(u"0.06") : vatID == 2 ? Money::Parse(u"0.21") : Money(); };
        Delivery.DeliveryPrefix = QStringLiteral("DEL");
        Program.DataPath = data;
        Program.StockPath = stock;
        Program.PluginPath = Folder(root, "plugins");
        Config.SetPlugin(QStringLiteral("Exp"), std::make_unique<TRtOrderPlugin>(QStringLiteral("Exp"), QStringLiteral("TakingExport.so")));
    }

    StockCount::TFolders Counts() { return {Delivery.Orders.StockPath, Delivery.Orders.DataPath, Delivery.Orders.RetailPath, &Products, nullptr}; }

    TOrderWizardSetup WizardSetup()
    {
        TOrderWizardSetup setup;
        setup.Delivery = Delivery;
        setup.Delivery.Orders.ProductInfo = [this](int plu) { return Products.SeekProduct(plu); };
        setup.DeliveryDialog.OrderExport = [this](const QString &name) { return TOrderExport::ForPlugin(name, &Config); };
        setup.Advice.UseFormerOrders = false;
        setup.Advice.UseMenuOrder = false;
        setup.Products = &Products;
        setup.Stocks = {{QStringLiteral("Main"), 2}};
        setup.Users = {{QStringLiteral("Anna"), 7}};
        setup.Print = [](int, const QString &, int) {};
        setup.ShowDelivery = [](TRetailDelivery &) {};
        return setup;
    }

    TProductsList Products;
    TPackageList Packages;
    TInvoiceSetup Invoices;
    TDeliverySetup Delivery;
    TDravikData Program;
    TRtOrderConfig Config;
};

// Process & Send of a stored order in the order wizard, as the orders page opens it, once both
// stations have it open (`together`): "placed" when this station passed it on, "refused" (with
// what the station was told) when it was not sent here.
QString SendStoredOrder(TStation &station, int id, QStringList &told, const std::function<void()> &together)
{
    TRtOrderWizard wizard(nullptr, station.WizardSetup());
    const bool opened = wizard.LoadForEdit(id) && !wizard.Order().ReadOnly();
    if (opened)
        wizard.doMove(+1);
    together();
    if (!opened)
        return QStringLiteral("refused opened as sent");
    if (wizard.Step != 3)
        return QStringLiteral("refused at step %1: %2").arg(wizard.Step).arg(told.join(u'|'));
    wizard.doMove(+1);
    for (int row = 0; row < wizard.SendingRowCount(); ++row)
        if (wizard.SendingPicture(row) == 1)
            return QStringLiteral("placed");
    return QStringLiteral("refused: ") + told.join(u'|');
}

// A stored count entered at this station, accepted once both stations have it open (`together`):
// "accepted" with its one line of `qty` Cola, or "refused" with the reason when the other station
// was opening it at that moment (its table is read alone) or accepted it meanwhile.
QString AcceptCount(TStation &station, int id, int qty, const std::function<void()> &together)
{
    TStockCountEntry entry(station.Counts());
    try {
        if (!entry.Open(id))
            throw Exception(QStringLiteral("no count %1").arg(id));
    } catch (const EStockCheckError &error) {
        together();
        return QStringLiteral("refused ") + error.Message();
    }
    TStockCheckItem *line = entry.AppendProduct(station.Products.SeekProduct(100), Money::Parse(u"1.00"));
    line->SetQty(qty);
    line->Done = true;
    together();
    try {
        if (!entry.Accept(QStringLiteral("Anna"), QDateTime(QDate(2026, 4, 3), QTime(18, 0)), [](const QString &) { return true; }))
            throw Exception(QStringLiteral("count %1 not accepted").arg(id));
    } catch (const EStockCheckError &error) {
        if (!error.Message().contains(QLatin1String("meanwhile")))
            throw;
        return QStringLiteral("refused ") + error.Message();
    }
    return QStringLiteral("accepted");
}

// A new invoice of Cola and Milk whose reference names the station and the document.
int SaveInvoice(const TInvoiceSetup &setup, const QString &reference)
{
    TInvoiceDoc doc(setup);
    doc.SetVendorID(1);
    doc.FReference = reference;
    InvoiceTesting::AddLine(doc, 100, "2.00", 4, "6");
    InvoiceTesting::AddLine(doc, 200, "1.10", 3, "21");
    doc.UpdateTotals();
    doc.Save();
    return doc.FID;
}

// A new order of `qty` trays of Cola, saved as the order model saves it.
int SaveOrder(const TStation &station, int qty)
{
    OrderTesting::TRecordingUser user;
    TOrderData data(station.Delivery.Orders);
    data.Order().SetUser(&user);
    if (!data.Order().AddItem(100, 11, false))
        throw Exception(QStringLiteral("no Cola line"));
    data.Order().Items(0)->Qty = qty;
    const int id = data.Order().SaveOrder(true, false, false, false);
    if (id <= 0)
        throw Exception(user.Texts.join(u'|'));
    return id;
}

// A new transfer of `quantity` of each product, saved by user `user` at `station` from a dialog of
// its own, which opens the transfer tables.
int SaveTransfer(TStation &station, int quantity, int user, int stationID)
{
    TTransferTables tables(station.Invoices.StockPath, station.Invoices.DataPath);
    TTransDoc doc;
    doc.Products = &station.Products;
    doc.PackageList = &station.Packages;
    doc.SrcID = 1;
    doc.SrcPath = QStringLiteral("\\Shop");
    doc.DstID = 2;
    doc.DstPath = QStringLiteral("\\Shop\\Bar");
    for (const int plu : TransferPlus)
        doc.AddItem(plu)->ToMove = quantity;
    return tables.Save(doc, true, {user, stationID});
}

// The values of each row of a snapshot's table by field name, the names read from the table.
std::vector<QHash<QString, QString>> NamedRows(const KillHarness::TSnapshot &snapshot, const QString &folder, const char *table,
                                               const QString &key)
{
    TTable reader;
    reader.SetDatabaseName(folder);
    reader.SetTableName(QString::fromLatin1(table));
    reader.SetReadOnly(true);
    reader.Open();
    QStringList names;
    for (int i = 0; i < reader.FieldCount(); ++i)
        names << reader.Fields(i).FieldName().toUpper();
    std::vector<QHash<QString, QString>> rows;
    for (const QString &row : snapshot.value(key)) {
        const QStringList values = row.split(u'|');
        QHash<QString, QString> named;
        for (int i = 0; i < names.size() && i < values.size(); ++i)
            named.insert(names[i], values[i].trimmed());
        rows.push_back(named);
    }
    return rows;
}

int Int(const QHash<QString, QString> &row, const char *field)
{
    return int(row.value(QString::fromLatin1(field)).toDouble());
}

// The values of `field` that more than one row holds.
QStringList Shared(const std::vector<QHash<QString, QString>> &rows, const char *field)
{
    QHash<QString, int> seen;
    for (const auto &row : rows)
        ++seen[row.value(QString::fromLatin1(field))];
    QStringList twice;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > 1)
            twice << it.key();
    return twice;
}

} // namespace TwoStationsTesting

using namespace TwoStationsTesting;

// Child: station args[1] on the installation at args[0]; after "ready" it waits for a line, then
// handles the shared documents and saves args[2] documents of each kind, one round after the
// other: "send <k> placed|refused ...", "delivery <k> accepted|refused", "invoice <k>
// accepted|refused", "count <k> accepted|refused ..." for the k-th shared order, delivery, invoice
// and stock count; "order <k> <id>", "newinvoice <k> <id>", "transfer <k> <id>", "newcount <k>
// <id>" for what it saved; "failed <kind> <k>: <reason>".
TALLRIC_TEST_WIDGET_HELPER(StationHandlesDocuments)
{
    const QString root = args[0];
    const int stationID = args[1].toInt();
    const int count = args[2].toInt();
    TStation station(root, stationID);
    SetDravikData(&station.Program);
    QStringList told;
    MessageBoxes::SetHook([&told](MessageBoxes::TBoxKind, const QString &text, int) {
        told << text;
        return int(QMessageBox::Yes);
    });
    const std::vector<QList<int>> shared = SharedDocuments(root);
    const TVendorInvSetup invoices{station.Invoices, station.Delivery.Orders};
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    const auto step = [](const char *kind, int k, const std::function<QString()> &work) {
        try {
            std::cout << kind << ' ' << k << ' ' << work().replace(u'\n', u' ').toStdString() << '\n';
        } catch (const std::exception &error) {
            std::cout << "failed " << kind << ' ' << k << ": " << QString::fromUtf8(error.what()).replace(u'\n', u' ').toStdString() << '\n';
        }
    };
    for (int k = 1; k <= count; ++k) {
        told.clear();
        if (shared.size() == 4 && k <= shared[0].size()) {
            // Both stations have the document open before either sends or accepts it: two windows
            // on one document.
            const auto together = [&](const char *kind) {
                const QString mine = QStringLiteral("%1/%2-%3-%4").arg(root, QLatin1String(kind)).arg(k).arg(stationID);
                const QString other = QStringLiteral("%1/%2-%3-%4").arg(root, QLatin1String(kind)).arg(k).arg(3 - stationID);
                QFile(mine).open(QIODevice::WriteOnly);
                if (!QTest::qWaitFor([&] { return QFileInfo::exists(other); }, 60000))
                    throw Exception(QStringLiteral("the other station never opened the %1").arg(QLatin1String(kind)));
            };
            step("send", k, [&] { return SendStoredOrder(station, shared[0][k - 1], told, [&] { together("order"); }); });
            step("delivery", k, [&] {
                OrderTesting::TRecordingUser user;
                const TAcceptResult result = AcceptDelivery(shared[1][k - 1], station.Delivery, user);
                return result == TAcceptResult::Accepted ? QStringLiteral("accepted")
                                                         : QStringLiteral("refused %1 %2").arg(int(result)).arg(user.Texts.join(u'|'));
            });
            step("invoice", k, [&] {
                return AcceptStoredInvoice(invoices, shared[2][k - 1]) ? QStringLiteral("accepted") : QStringLiteral("refused");
            });
            step("count", k, [&] { return AcceptCount(station, shared[3][k - 1], 10 * stationID + k, [&] { together("count"); }); });
        }
        step("order", k, [&] { return QString::number(SaveOrder(station, k)); });
        step("newinvoice", k, [&] { return QString::number(SaveInvoice(station.Invoices, QStringLiteral("S%1-%2").arg(stationID).arg(k))); });
        step("transfer", k, [&] { return QString::number(SaveTransfer(station, k, k, stationID)); });
        step("newcount", k, [&] {
            return QString::number(StockCount::CreateCount(station.Counts(), 2, QStringLiteral("S%1-%2").arg(stationID).arg(k), StockCount::TFill::Empty));
        });
    }
    std::cout.flush();
    MessageBoxes::SetHook({});
    SetDravikData(nullptr);
    return 0;
}

// Both stations start at one moment on the same documents. Each shared order is passed on to its
// supplier once, each shared delivery and invoice is booked once (one station accepts it, the
// other is refused), none of their saves fails, no number is handed out twice, and an independent
// reader (python3-dbfread, pxlib) finds every document whole with the counters past the last
// numbers.
TEST(TwoStations, AcceptSaveAndSendTheSameDocumentsAtOnce)
{
    const int count = qEnvironmentVariableIsSet("TALLRIC_STATION_DOCUMENTS") ? qEnvironmentVariableIntValue("TALLRIC_STATION_DOCUMENTS") : 8;
    TStationInstallation installation;
    installation.MakeShared(count);
    const QString root = installation.Dir.path();
    const std::vector<QList<int>> shared = SharedDocuments(root);
    ASSERT_EQ(shared.size(), 4u);

    QElapsedTimer clock;
    clock.start();
    QProcess stations[2];
    for (int s = 0; s < 2; ++s)
        stations[s].start(TestSupport::TestBinary(), {"--helper", "StationHandlesDocuments", root, QString::number(s + 1), QString::number(count)});
    for (QProcess &station : stations) {
        QByteArray seen;
        ASSERT_TRUE(TestSupport::WaitForOutput(station, "ready", seen)) << seen.constData() << station.readAllStandardError().constData();
    }
    // Each station is told to go before either works: written out now, not when the test first
    // waits on that station.
    for (QProcess &station : stations) {
        station.write("go\n");
        ASSERT_TRUE(station.waitForBytesWritten(10000));
    }
    // Both stations' pipes are drained as they work, so neither waits on a full pipe.
    QByteArray output[2], errors[2];
    QElapsedTimer limit;
    limit.start();
    while ((stations[0].state() != QProcess::NotRunning || stations[1].state() != QProcess::NotRunning) && limit.elapsed() < 3600000)
        for (int s = 0; s < 2; ++s) {
            stations[s].waitForReadyRead(50);
            output[s] += stations[s].readAllStandardOutput();
            errors[s] += stations[s].readAllStandardError();
        }
    // kind -> (station, document) -> what the station answered
    QHash<QString, QHash<QPair<int, int>, QString>> answers;
    QStringList failures;
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(stations[s].state(), QProcess::NotRunning) << "station " << s + 1 << " still works";
        output[s] += stations[s].readAllStandardOutput();
        errors[s] += stations[s].readAllStandardError();
        ASSERT_EQ(stations[s].exitStatus(), QProcess::NormalExit) << errors[s].constData();
        ASSERT_EQ(stations[s].exitCode(), 0) << errors[s].constData();
        for (const QByteArray &line : output[s].split('\n')) {
            const QString text = QString::fromUtf8(line);
            const QString kind = text.section(u' ', 0, 0);
            if (kind == QLatin1String("failed") || (!text.isEmpty() && text != QLatin1String("ready") && text.count(u' ') < 2))
                failures << QStringLiteral("station %1: %2").arg(s + 1).arg(text);
            else if (!text.isEmpty() && text != QLatin1String("ready"))
                answers[kind].insert({s + 1, text.section(u' ', 1, 1).toInt()}, text.section(u' ', 2));
        }
    }
    RecordProperty("documents_per_station", count);
    RecordProperty("milliseconds", int(clock.elapsed()));
    std::cout << "two stations, " << count << " documents of each kind: " << clock.elapsed() << " ms" << std::endl;
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed:\n" << failures.join(u'\n').toStdString();

    // Each shared document was taken by exactly one station.
    for (const char *kind : {"send", "delivery", "invoice", "count"}) {
        QStringList twice, never;
        for (int k = 1; k <= count; ++k) {
            const QStringList said{answers[kind].value({1, k}), answers[kind].value({2, k})};
            const qsizetype took = said.count(QStringLiteral("placed")) + said.count(QStringLiteral("accepted"));
            if (took > 1)
                twice << QString::number(k);
            else if (took == 0)
                never << QStringLiteral("%1 (%2)").arg(k).arg(said.join(QStringLiteral(" / ")));
        }
        int byStation[2] = {0, 0};
        for (int s = 0; s < 2; ++s)
            for (int k = 1; k <= count; ++k)
                byStation[s] += answers[kind].value({s + 1, k}) == QLatin1String("placed") || answers[kind].value({s + 1, k}) == QLatin1String("accepted");
        std::cout << kind << ": station 1 took " << byStation[0] << ", station 2 took " << byStation[1] << ", the other refused" << std::endl;
        EXPECT_TRUE(twice.isEmpty()) << kind << " taken by both stations: " << twice.join(u' ').toStdString();
        EXPECT_TRUE(never.isEmpty()) << kind << " taken by neither: " << never.join(u'\n').toStdString();
    }
    // New documents: a number of their own each.
    for (const char *kind : {"order", "newinvoice", "transfer", "newcount"}) {
        QList<int> numbers;
        for (const QString &answer : std::as_const(answers[kind]))
            numbers << answer.toInt();
        EXPECT_EQ(numbers.size(), 2 * count) << kind;
        EXPECT_EQ(QSet<int>(numbers.begin(), numbers.end()).size(), numbers.size()) << kind << ": a number was handed out twice";
    }

    const KillHarness::TSnapshot seen = KillHarness::ReadTables(root);
    const QString stock = installation.Stock;
    const auto orders = NamedRows(seen, stock, "rtOrders.DBF", "STOCK/RTORDERS.DBF");
    const auto orderLines = NamedRows(seen, stock, "rtOrdDetls.DBF", "STOCK/RTORDDETLS.DBF");
    const auto deliveries = NamedRows(seen, stock, "rtDelivery.DBF", "STOCK/RTDELIVERY.DBF");
    const auto deliveryLines = NamedRows(seen, stock, "rtDelivDetls.DBF", "STOCK/RTDELIVDETLS.DBF");
    const auto invoiceHeads = NamedRows(seen, stock, "rtSupInv.DBF", "STOCK/RTSUPINV.DBF");
    const auto invoiceLines = NamedRows(seen, stock, "rtSupInvDtl.dbf", "STOCK/RTSUPINVDTL.DBF");
    // No two documents of a table share an ID or a number.
    for (const auto &[rows, number] : {std::pair{&orders, "ORDERNR"}, std::pair{&deliveries, "DOC_NR"}, std::pair{&invoiceHeads, "INV_NR"}}) {
        EXPECT_TRUE(Shared(*rows, "ID").isEmpty()) << number << ": IDs twice: " << Shared(*rows, "ID").join(u' ').toStdString();
        EXPECT_TRUE(Shared(*rows, number).isEmpty()) << number << " twice: " << Shared(*rows, number).join(u' ').toStdString();
    }

    // Orders: each shared order became one sent order of its supplier, passed on once; the library
    // was asked for nothing else.
    QHash<int, int> state;   // order ID -> STATE
    for (const auto &row : orders)
        state.insert(Int(row, "ID"), Int(row, "STATE"));
    QHash<int, QList<int>> sentAs;   // shared order k -> the orders holding its line
    for (const auto &row : orderLines)
        if (Int(row, "QTY") > FirstSharedQty)
            sentAs[Int(row, "QTY") - FirstSharedQty] << Int(row, "ORDERID");
    QStringList placed;
    QFile calls(QDir(installation.Data).filePath("order-export.calls"));
    if (calls.open(QIODevice::ReadOnly))
        for (const QString &call : QString::fromUtf8(calls.readAll()).split(u'\n', Qt::SkipEmptyParts))
            if (call.startsWith(QLatin1String("PlaceOrder ")))
                placed << call.mid(11);
    QStringList expected;
    for (int k = 1; k <= count; ++k) {
        const QList<int> holders = sentAs.value(k);
        QStringList names;
        for (const int holder : holders)
            names << QString::number(holder);
        ASSERT_EQ(holders.size(), 1) << "shared order " << k << " is in orders " << names.join(u' ').toStdString();
        EXPECT_EQ(state.value(holders[0]), 1) << "shared order " << k << " as order " << holders[0];
        expected << QString::number(holders[0]);
    }
    placed.sort();
    expected.sort();
    EXPECT_EQ(placed, expected) << "the library was asked for these orders";

    // Deliveries: each accepted once, with one emergency order of its line.
    QHash<int, QHash<QString, QString>> deliveryByID;
    for (const auto &row : deliveries)
        deliveryByID.insert(Int(row, "ID"), row);
    QHash<int, int> emergencies;   // delivery ID -> orders numbered after it
    for (const auto &row : orders)
        if (row.value("ORDERNR").startsWith(QLatin1String("DEL")))
            ++emergencies[row.value("ORDERNR").mid(3).toInt()];
    for (const int id : shared[1]) {
        EXPECT_EQ(Int(deliveryByID.value(id), "STATE"), 1) << "delivery " << id;
        EXPECT_EQ(emergencies.value(id), 1) << "delivery " << id;
    }
    QHash<int, QStringList> deliveryOrders;   // delivery ID -> the order of each line
    for (const auto &row : deliveryLines)
        deliveryOrders[Int(row, "DELIVERYID")] << row.value("ORDERID");
    for (const int id : shared[1])
        EXPECT_EQ(deliveryOrders.value(id).size(), 1) << "delivery " << id;

    // Shared invoices: each accepted once, with one delivery of its own; new invoices: the header
    // under its number with the station's reference, its two lines under its ID and GUID.
    QHash<int, int> invoiceDeliveries;   // invoice ID -> deliveries marked as its own
    for (const auto &row : deliveries)
        if (Int(row, "INVOICEID") > 0)
            ++invoiceDeliveries[Int(row, "INVOICEID")];
    QHash<QString, QHash<QString, QString>> byReference;
    QHash<int, int> invoiceState;
    for (const auto &row : invoiceHeads) {
        byReference.insert(row.value("REFERENCE"), row);
        invoiceState.insert(Int(row, "ID"), Int(row, "STATE"));
    }
    for (const int id : shared[2]) {
        EXPECT_EQ(invoiceState.value(id), 1) << "invoice " << id;
        EXPECT_EQ(invoiceDeliveries.value(id), 1) << "invoice " << id;
    }
    QHash<int, QStringList> linesOfInvoice;   // ID -> PLU and GUID of the invoice of each line
    for (const auto &row : invoiceLines)
        linesOfInvoice[Int(row, "ID")] << row.value("PLU") + u' ' + row.value("INVGUID");
    EXPECT_EQ(int(invoiceHeads.size()), 3 * count);
    for (auto it = answers["newinvoice"].cbegin(); it != answers["newinvoice"].cend(); ++it) {
        const QString reference = QStringLiteral("S%1-%2").arg(it.key().first).arg(it.key().second);
        const auto head = byReference.value(reference);
        const int id = it.value().toInt();
        EXPECT_EQ(Int(head, "ID"), id) << reference.toStdString();
        EXPECT_EQ(head.value("INV_NR"), QStringLiteral("INV%1").arg(id)) << reference.toStdString();
        EXPECT_EQ(Int(head, "POSID"), it.key().first) << reference.toStdString();
        const QString guid = head.value("GUID");
        EXPECT_EQ(linesOfInvoice.value(id), (QStringList{QStringLiteral("100 ") + guid, QStringLiteral("200 ") + guid})) << reference.toStdString();
    }

    // Transfers: the header under its number with the station and user that saved it, and its lines.
    QHash<int, QHash<QString, QString>> transferHeads;
    for (const auto &row : NamedRows(seen, stock, "Transfer.db", "STOCK/TRANSFER.DB")) {
        EXPECT_FALSE(transferHeads.contains(Int(row, "ID"))) << Int(row, "ID") << " twice";
        transferHeads.insert(Int(row, "ID"), row);
    }
    QHash<int, QStringList> transferLines;   // ID -> item and quantity of each line
    for (const auto &row : NamedRows(seen, stock, "TransDtl.DB", "STOCK/TRANSDTL.DB"))
        transferLines[Int(row, "DOCID")] << QStringLiteral("%1x%2").arg(Int(row, "ITEMID")).arg(Int(row, "QTY"));
    EXPECT_EQ(transferHeads.size(), 2 * count);
    for (auto it = answers["transfer"].cbegin(); it != answers["transfer"].cend(); ++it) {
        const int id = it.value().toInt();
        const auto head = transferHeads.value(id);
        EXPECT_EQ(Int(head, "POSID"), it.key().first) << id;
        EXPECT_EQ(Int(head, "USERID"), it.key().second) << id;
        QStringList lines;
        for (const int plu : TransferPlus)
            lines << QStringLiteral("%1x%2").arg(plu).arg(it.key().second);
        EXPECT_EQ(transferLines.value(id), lines) << id;
    }
    // Stock counts: each shared count accepted once, holding the one line the station that
    // accepted it entered; every count under a number of its own.
    const auto counts = NamedRows(seen, stock, "rtStockCheck.DBF", "STOCK/RTSTOCKCHECK.DBF");
    EXPECT_EQ(int(counts.size()), 3 * count);
    EXPECT_TRUE(Shared(counts, "ID").isEmpty()) << "counts twice: " << Shared(counts, "ID").join(u' ').toStdString();
    QHash<int, int> countState;
    for (const auto &row : counts)
        countState.insert(Int(row, "ID"), Int(row, "STATE"));
    for (int k = 1; k <= count; ++k) {
        const int id = shared[3][k - 1];
        EXPECT_EQ(countState.value(id), 1) << "count " << id;
        const int by = answers["count"].value({1, k}) == QLatin1String("accepted") ? 1 : 2;
        const QString table = StockCount::DetailTableName(id);
        const auto lines = NamedRows(seen, stock, table.toLatin1().constData(), QStringLiteral("STOCK/") + table.toUpper());
        ASSERT_EQ(lines.size(), 1u) << "count " << id;
        EXPECT_EQ(Int(lines[0], "PLU"), 100) << "count " << id;
        EXPECT_EQ(Int(lines[0], "QTY"), 10 * by + k) << "count " << id;
    }

    // The counters stand at the last numbers handed out.
    const auto counters = NamedRows(seen, installation.Data, "Gen_ID.DBF", "DATA/GEN_ID.DBF");
    ASSERT_GE(int(counters.size()), KG_LAST);
    EXPECT_EQ(Int(counters[KG_SUPPINVOICE - 1], "N_ID"), 3 * count);
    EXPECT_EQ(Int(counters[KG_TRANSFER - 1], "N_ID"), 2 * count);
    int highestOrder = 0;
    for (const auto &row : orders)
        highestOrder = std::max(highestOrder, Int(row, "ID"));
    EXPECT_GE(Int(counters[KG_ORDER_ID - 1], "N_ID"), highestOrder);
}
