#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/stock/Transfer.h"
#include "purchasing/tests/InvoiceFixture.h"
#include "testing/KillHarness.h"
#include "testing/TestSupport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

// Two stations saving supplier invoices and stock transfers on one data folder at the same moment:
// each document gets a number of its own and is stored whole. TALLRIC_STATION_DOCUMENTS sets how
// many of each a station saves (50 unless set; the shops' busy hour is 200).
namespace TwoStationsTesting {

using namespace InvoiceTesting;

QString Folder(const QString &root, const char *name)
{
    return root + u'/' + QLatin1String(name);
}

// The products a transfer's lines are made of.
const int TransferPlus[] = {100, 200, 300, 400, 500, 600};

struct TStationProducts {
    TStationProducts() : Packages(QString())
    {
        for (const int plu : TransferPlus) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->LongName = QStringLiteral("Product %1").arg(plu);
            Products.Add(std::move(product));
        }
    }
    TProductsList Products;
    TPackageList Packages;
};

// An invoice of Cola and Milk whose reference names the station and the document.
void SaveInvoice(const TInvoiceSetup &setup, const QString &reference, int &id)
{
    TInvoiceDoc doc(setup);
    doc.SetVendorID(1);
    doc.FReference = reference;
    AddLine(doc, 100, "2.00", 4, "6");
    AddLine(doc, 200, "1.10", 3, "21");
    doc.UpdateTotals();
    doc.Save();
    id = doc.FID;
}

// A transfer of `quantity` of each product, saved by user `user` at `station` from a dialog of its
// own, which opens the transfer tables.
int SaveTransfer(const TInvoiceSetup &setup, TStationProducts &products, int quantity, int user, int station)
{
    TTransferTables tables(setup.StockPath, setup.DataPath);
    TTransDoc doc;
    doc.Products = &products.Products;
    doc.PackageList = &products.Packages;
    doc.SrcID = 1;
    doc.SrcPath = QStringLiteral("\\Shop");
    doc.DstID = 2;
    doc.DstPath = QStringLiteral("\\Shop\\Bar");
    for (const int plu : TransferPlus)
        doc.AddItem(plu)->ToMove = quantity;
    return tables.Save(doc, true, {user, station});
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

} // namespace TwoStationsTesting

using namespace TwoStationsTesting;

// Child: station args[1] on the installation at args[0]; after "ready" it waits for a line, then
// saves args[2] invoices and as many transfers, one after the other: "invoice <k> <id>",
// "transfer <k> <id>", or "failed <kind> <k>: <reason>".
TALLRIC_TEST_HELPER(StationSavesDocuments)
{
    const QString root = args[0];
    const int station = args[1].toInt();
    const int count = args[2].toInt();
    TInvoiceSetup setup = InvoiceSetupOf(Folder(root, "data"), Folder(root, "retail"), Folder(root, "stock"));
    setup.StationID = station;
    TStationProducts products;
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    for (int k = 1; k <= count; ++k) {
        try {
            int id = 0;
            SaveInvoice(setup, QStringLiteral("S%1-%2").arg(station).arg(k), id);
            std::cout << "invoice " << k << ' ' << id << '\n';
        } catch (const std::exception &error) {
            std::cout << "failed invoice " << k << ": " << error.what() << '\n';
        }
        try {
            std::cout << "transfer " << k << ' ' << SaveTransfer(setup, products, k, k, station) << '\n';
        } catch (const std::exception &error) {
            std::cout << "failed transfer " << k << ": " << error.what() << '\n';
        }
    }
    std::cout.flush();
    return 0;
}

// Both stations start saving at one moment. None of their saves fails, no number is handed out
// twice, and an independent reader finds every document with its lines and the counters past the
// last numbers.
TEST(TwoStations, SaveInvoicesAndTransfersAtOnce)
{
    const int count = qEnvironmentVariableIsSet("TALLRIC_STATION_DOCUMENTS") ? qEnvironmentVariableIntValue("TALLRIC_STATION_DOCUMENTS") : 50;
    TInvoiceInstallation installation;
    CreateTransferTables(installation.Stock, false);
    const QString root = installation.Dir.path();

    QElapsedTimer clock;
    clock.start();
    QProcess stations[2];
    for (int s = 0; s < 2; ++s)
        stations[s].start(TestSupport::TestBinary(), {"--helper", "StationSavesDocuments", root, QString::number(s + 1), QString::number(count)});
    for (QProcess &station : stations) {
        QByteArray seen;
        ASSERT_TRUE(TestSupport::WaitForOutput(station, "ready", seen)) << seen.constData() << station.readAllStandardError().constData();
    }
    for (QProcess &station : stations)
        station.write("go\n");
    // station, document -> number
    QHash<QPair<int, int>, int> invoices, transfers;
    QStringList failures;
    for (int s = 0; s < 2; ++s) {
        ASSERT_TRUE(stations[s].waitForFinished(600000));
        ASSERT_EQ(stations[s].exitCode(), 0) << stations[s].readAllStandardError().constData();
        for (const QByteArray &line : stations[s].readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3 && (words[0] == "invoice" || words[0] == "transfer"))
                (words[0] == "invoice" ? invoices : transfers).insert({s + 1, words[1].toInt()}, words[2].toInt());
            else if (!line.isEmpty() && line != "ready")
                failures << QStringLiteral("station %1: %2").arg(s + 1).arg(QString::fromUtf8(line));
        }
    }
    RecordProperty("documents_per_station", count);
    RecordProperty("milliseconds", int(clock.elapsed()));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed:\n" << failures.join(u'\n').toStdString();
    for (const auto *numbers : {&invoices, &transfers}) {
        EXPECT_EQ(numbers->size(), 2 * count);
        const QList<int> values = numbers->values();
        EXPECT_EQ(QSet<int>(values.begin(), values.end()).size(), values.size()) << "a number was handed out twice";
    }

    const KillHarness::TSnapshot seen = KillHarness::ReadTables(root);
    // Invoices: the header under its number with the station's reference, its two lines under
    // its ID and GUID.
    QHash<QString, QHash<QString, QString>> invoiceHeads;
    for (const auto &row : NamedRows(seen, installation.Stock, "rtSupInv.DBF", "STOCK/RTSUPINV.DBF")) {
        EXPECT_FALSE(invoiceHeads.contains(row.value("REFERENCE"))) << row.value("REFERENCE").toStdString() << " twice";
        invoiceHeads.insert(row.value("REFERENCE"), row);
    }
    QHash<int, QStringList> invoiceLines;   // ID -> PLU and GUID of the invoice of each line
    for (const auto &row : NamedRows(seen, installation.Stock, "rtSupInvDtl.dbf", "STOCK/RTSUPINVDTL.DBF"))
        invoiceLines[Int(row, "ID")] << row.value("PLU") + u' ' + row.value("INVGUID");
    EXPECT_EQ(invoiceHeads.size(), 2 * count);
    for (auto it = invoices.cbegin(); it != invoices.cend(); ++it) {
        const QString reference = QStringLiteral("S%1-%2").arg(it.key().first).arg(it.key().second);
        const auto head = invoiceHeads.value(reference);
        EXPECT_EQ(Int(head, "ID"), it.value()) << reference.toStdString();
        EXPECT_EQ(head.value("INV_NR"), QStringLiteral("INV%1").arg(it.value())) << reference.toStdString();
        EXPECT_EQ(Int(head, "POSID"), it.key().first) << reference.toStdString();
        const QString guid = head.value("GUID");
        EXPECT_EQ(invoiceLines.value(it.value()), (QStringList{QStringLiteral("100 ") + guid, QStringLiteral("200 ") + guid}))
            << reference.toStdString();
    }
    // Transfers: the header under its number with the station and user that saved it, and its lines.
    QHash<int, QHash<QString, QString>> transferHeads;
    for (const auto &row : NamedRows(seen, installation.Stock, "Transfer.db", "STOCK/TRANSFER.DB")) {
        EXPECT_FALSE(transferHeads.contains(Int(row, "ID"))) << Int(row, "ID") << " twice";
        transferHeads.insert(Int(row, "ID"), row);
    }
    QHash<int, QStringList> transferLines;   // ID -> item and quantity of each line
    for (const auto &row : NamedRows(seen, installation.Stock, "TransDtl.DB", "STOCK/TRANSDTL.DB"))
        transferLines[Int(row, "DOCID")] << QStringLiteral("%1x%2").arg(Int(row, "ITEMID")).arg(Int(row, "QTY"));
    EXPECT_EQ(transferHeads.size(), 2 * count);
    for (auto it = transfers.cbegin(); it != transfers.cend(); ++it) {
        const auto head = transferHeads.value(it.value());
        EXPECT_EQ(Int(head, "POSID"), it.key().first) << it.value();
        EXPECT_EQ(Int(head, "USERID"), it.key().second) << it.value();
        QStringList lines;
        for (const int plu : TransferPlus)
            lines << QStringLiteral("%1x%2").arg(plu).arg(it.key().second);
        EXPECT_EQ(transferLines.value(it.value()), lines) << it.value();
    }
    // The counters stand at the last numbers handed out.
    const auto counters = NamedRows(seen, installation.Data, "Gen_ID.DBF", "DATA/GEN_ID.DBF");
    ASSERT_GE(int(counters.size()), KG_LAST);
    EXPECT_EQ(Int(counters[KG_SUPPINVOICE - 1], "N_ID"), 2 * count);
    EXPECT_EQ(Int(counters[KG_TRANSFER - 1], "N_ID"), 2 * count);
}
