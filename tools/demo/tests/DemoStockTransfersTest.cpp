/*
 * Checks the generated demo stock data by loading it through the purchasing classes and comparing
 * the result with fixed rules and raw table rows. Each test copies the demo installation into its
 * own temporary folder, so no files are shared between tests. The count tables sit in STOCK, the
 * product table and the archived transfers in DATA. The transfer, the count and the dialog are
 * each given a pointer to a product list, which the test fills before it loads any lines.
 */
#include "tools/demo/tests/DemoCopy.h"

#include "platform/db/Table.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockCheck.h"
#include "purchasing/stock/StockCount.h"
#include "purchasing/stock/Transfer.h"
#include "purchasing/stock/TransferDlg.h"
#include "products/ProductBase.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLineEdit>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

// The demo's transfers go between its locations, numbered from the generator, one of them a stock
// load made at a till; each loads with its lines. The results folder holds one archived month.
TEST(DemoStockTransfers, TransfersBetweenTheLocations)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    TTransferTables tables(root.filePath("STOCK"), root.filePath("DATA"));
    EXPECT_FALSE(tables.AutoIncrementID());
    const std::vector<TTransferHeader> headers = tables.Headers();
    ASSERT_EQ(headers.size(), 6u);
    int atTill = 0, open = 0;
    for (const TTransferHeader &header : headers) {
        EXPECT_NE(header.FromID, header.ToID);
        for (int location : {header.FromID, header.ToID})
            EXPECT_TRUE(location >= 1 && location <= 5) << header.ID;
        EXPECT_TRUE(header.Date.isValid() && header.Date <= QDate::currentDate()) << header.ID;
        // Adds 1 only when all three conditions hold, so the total of 1 expected after the loop
        // means a single header has PosUser, a PosID and a UserID together.
        atTill += header.PosUser && header.PosID != 0 && header.UserID != 0;
        open += header.State == 0;
        // The document keeps plain pointers to both lists, so they are declared before it and
        // outlive it; a fresh set is made for each header.
        TProductsList products;
        TPackageList packages{QString()};
        TTransDoc doc;
        doc.PackageList = &packages;
        doc.Products = &products;
        // Every stored line's product is listed for the load.
        for (tables.LinesTable().First(); !tables.LinesTable().Eof(); tables.LinesTable().Next()) {
            const int plu = tables.LinesTable().FieldByName("ItemID").AsInteger();
            if (!products.SeekProduct(plu)) {
                auto product = std::make_unique<TProductInfo>();
                product->SetID(plu);
                products.Add(std::move(product));
            }
        }
        ASSERT_TRUE(tables.Load(header.ID, doc)) << header.ID;
        EXPECT_GE(doc.Count(), 2) << header.ID;
        for (int i = 0; i < doc.Count(); ++i)
            EXPECT_GT(doc.Items(i)->ToMove, 0) << header.ID;
    }
    EXPECT_EQ(atTill, 1);
    EXPECT_EQ(open, 2);
    TTable archived;
    archived.SetDatabaseName(root.filePath("DATA"));
    archived.SetTableName(QStringLiteral("Transfer.db"));
    archived.Open();
    EXPECT_EQ(archived.RecordCount(), 2);
    for (archived.First(); !archived.Eof(); archived.Next()) {
        const QDate date = archived.FieldByName("Date").AsDate();
        // Only the month number is compared, not the year: a run in February expects 11.
        // QDate::addMonths clamps the day, so 31 May still gives February and not early March.
        EXPECT_EQ(date.month(), QDate::currentDate().addMonths(-3).month());
        EXPECT_EQ(archived.FieldByName("State").AsInteger(), 1);
    }
}

// The counts: the shop's accepted with only counted lines, the bistro's open and half counted;
// each line's amounts agree with its count.
TEST(DemoStockTransfers, StockCountsReadThroughTheCountModel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    TTable header;
    header.SetDatabaseName(root.filePath("STOCK"));
    header.SetTableName("rtStockCheck.DBF");
    header.Open();
    ASSERT_EQ(header.RecordCount(), 3);
    for (header.First(); !header.Eof(); header.Next()) {
        const int id = header.FieldByName("ID").AsInteger();
        const bool accepted = header.FieldByName("STATE").AsInteger() >= 1;
        // An accepted or closed count keeps its lines as saved before accepting in its backup.
        const QDate acceptedOn = header.FieldByName("ACCEPTDATE").AsDate();
        // Compared as two booleans, so this checks both ways: an accepted count must have its
        // backup file and an open one must have none. Count 2, for example, looks for StkChk_2.DBF
        // in the folder for its accept date.
        EXPECT_EQ(accepted, QFile::exists(QDir(StockCount::BackupFolder(root.filePath("STOCK") + u'/', acceptedOn))
                                              .filePath(QStringLiteral("StkChk_%1.DBF").arg(id))))
            << id;
        TTable lines;
        lines.SetDatabaseName(root.filePath("STOCK"));
        lines.SetTableName(QStringLiteral("StkChk_%1.DBF").arg(id));
        lines.Open();
        TProductsList products;
        for (lines.First(); !lines.Eof(); lines.Next()) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(lines.FieldByName("PLU").AsInteger());
            if (!products.SeekProduct(product->ID()))
                products.Add(std::move(product));
        }
        TStockCheckData count(root.filePath("DATA"), root.filePath("DATA"));
        count.Products = &products;
        // The loop above leaves the cursor past the last row. The count check that follows holds
        // LoadItems to taking in every row regardless.
        count.LoadItems(lines);
        ASSERT_EQ(count.Count(), lines.RecordCount()) << id;
        ASSERT_GE(count.Count(), 4) << id;
        const int done = count.DoneCount(false);
        // With four lines, four done gives true and requires an accepted count, while two done
        // gives false and requires an open one. Together with the check for more than zero, an
        // open count must be partly done.
        EXPECT_EQ(done == count.Count(), accepted) << id;
        EXPECT_GT(done, 0) << id;
        int differences = 0;
        for (int i = 0; i < count.Count(); ++i) {
            const TStockCheckItem *line = count.Items(i);
            // The quantity is turned into Money so that it can be passed to Mul: a cost of 2.50
            // and a quantity of 3 must give exactly 7.50.
            EXPECT_EQ(line->CostAmount, line->StockCost.Mul(Money::FromInt(line->Qty()))) << id;
            EXPECT_EQ(line->SaleAmountIncl, line->SalePrice().Mul(Money::FromInt(line->Qty()))) << id;
            differences += line->Done && line->QtyDiff() != 0;
        }
        EXPECT_GT(differences, 0) << id;
    }
}

// The shop's store room's stock load opens in the transfer dialog with its lines, read only.
TEST(DemoStockTransfers, StoreRoomTransferOpensInTheDialog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    const QDir root(dir.path());
    TProductsList products;
    {
        // The inner block ends the table's life before the dialog is built on the same DATA
        // folder.
        TTable table;
        table.SetDatabaseName(root.filePath("DATA"));
        table.SetTableName(QStringLiteral("PRODUCT.DBF"));
        table.SetReadOnly(true);
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(table.Fields(PR_PLU).AsInteger());
            product->LongName = table.Fields(PR_NAME).AsString().trimmed();
            products.Add(std::move(product));
        }
    }
    TTransferDlgSetup setup;
    setup.StockFolder = root.filePath("STOCK");
    setup.DataFolder = root.filePath("DATA");
    setup.RetailFolder = root.filePath("DATA");
    setup.Products = &products;
    TNTransferDlg dialog(nullptr, setup);
    // Zero means not found, and the assertion below then stops the test before it reaches
    // LoadTransfer. With several matches the last one in the list would be loaded.
    int storeRoomToShop = 0;
    for (const TTransferHeader &header : dialog.Tables().Headers())
        if (header.FromID == 3 && header.ToID == 1)
            storeRoomToShop = header.ID;
    ASSERT_NE(storeRoomToShop, 0);
    ASSERT_TRUE(dialog.LoadTransfer(storeRoomToShop));
    EXPECT_EQ(dialog.SourceEdit()->text(), "Shop - Shop store room / Dry store");
    EXPECT_EQ(dialog.DestinationEdit()->text(), "Shop / Sales floor");
    ASSERT_GE(dialog.Lines()->rowCount(), 2);
    EXPECT_FALSE(dialog.Lines()->index(0, 2).data().toString().isEmpty());   // the product's name
    // Read only shows in the actions: adding is off while export stays available.
    EXPECT_FALSE(dialog.AddAction()->isEnabled());
    EXPECT_TRUE(dialog.ExportAction()->isEnabled());
}
