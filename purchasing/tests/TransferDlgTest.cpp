#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/ui/GridView.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/TransferDlg.h"
#include "purchasing/tests/OrderFixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>


namespace {

// Locations 1 Shop (sales floor), 2 its store room (store), 3 Warehouse (no type) and 4 Bar (a
// type without a name). Products 100 Cola (tray of 6), 200 Milk, 300 Bread, 400 deleted.
// Stock on hand: the shop 50 Cola, 10 Milk; the store room 30 Cola, 2 Milk. Limits of the store
// type: Cola 24 (the store room holds more), Milk 12, Bread 0, the deleted product and an unknown
// one 5; of the sales floor: Bread 8. Barcodes: 5400001 Cola in sixes, 5400002 Milk, 5400004 the
// deleted product.
struct TTransferDlgFolder {
    explicit TTransferDlgFolder(bool autoInc = true)
    {
        Stock = Dir.filePath(QStringLiteral("stock"));
        Data = Dir.filePath(QStringLiteral("data"));
        Retail = Dir.filePath(QStringLiteral("retail"));
        for (const QString &folder : {Stock, Data, Retail})
            QDir().mkpath(folder);
        CreateKeyGenTable(Data);
        CreateTransferTables(Stock, autoInc);

        CreateStocksTable(Stock);
        {
            auto stocks = DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"));
            const struct {
                int Parent;
                const char *Name, *Path;
                int Type;
            } locations[] = {{0, "Shop", "SHOP", 1}, {1, "Store room", "SHOP\\STORE", 2}, {0, "Warehouse", "WH", 0}, {0, "Bar", "BAR", 3}};
            for (const auto &l : locations) {
                stocks->Append();
                stocks->FieldByName("Parent").SetAsInteger(l.Parent);
                stocks->FieldByName("Name").SetAsString(QString::fromLatin1(l.Name));
                stocks->FieldByName("Path").SetAsString(QString::fromLatin1(l.Path));
                stocks->FieldByName("StockType").SetAsInteger(l.Type);
                stocks->Post();
            }
        }
        CreateMissingLevelTables(Stock);
        Rows(Stock, "rtStockLevels.DBF", {{1, QStringLiteral("Sales floor")}, {2, QStringLiteral("Store")}});
        Rows(Stock, "rtStockLimits.DBF",
             {{100, 2, 0, 24}, {200, 2, 0, 12}, {300, 2, 0, 0}, {400, 2, 0, 5}, {999, 2, 0, 5}, {300, 1, 0, 8}, {200, 1, 0, 0}});
        TFieldDefs rest;
        for (const char *name : {"StockID", "ItemID", "Value"})
            rest.Add(QString::fromLatin1(name), ftInteger);
        DbTest::CreateTable(Stock, QStringLiteral("StocksRest.DB"), rest);
        Rows(Stock, "StocksRest.DB", {{1, 100, 50}, {1, 200, 10}, {2, 100, 30}, {2, 200, 2}});
        TFieldDefs barcodes;
        barcodes.Add(QStringLiteral("N_PLU"), ftInteger);
        barcodes.Add(QStringLiteral("C_BARCODE"), ftString, 20);
        barcodes.Add(QStringLiteral("QTY"), ftInteger);
        TIndexDefs tags;
        tags.Add(QStringLiteral("C_BARCODE"), QStringLiteral("C_BARCODE"));
        DbTest::CreateTable(Retail, QStringLiteral("rtBarcode.dbf"), barcodes, 4, tags);
        Rows(Retail, "rtBarcode.dbf", {{100, QStringLiteral("5400001"), 6}, {200, QStringLiteral("5400002"), 0}, {400, QStringLiteral("5400004"), 1}});

        const auto product = [this](int plu, const char *name, bool deleted) {
            auto p = std::make_unique<TProductInfo>();
            p->SetID(plu);
            p->LongName = QString::fromUtf8(name);
            p->Article = QStringLiteral("A%1").arg(plu);
            p->Deleted = deleted;
            Products.Add(std::move(p));
        };
        product(100, "Cola", false);
        product(200, "Crème fraîche of the farm, full fat", false);
        product(300, "Bread", false);
        product(400, "Old", true);
        auto tray = std::make_unique<TPackage>();
        tray->ID = 11;
        tray->PLU = 100;
        tray->Name = QStringLiteral("Tray");
        tray->ItemsQty = 6;
        Packages.Add(std::move(tray));

        Setup.StockFolder = Stock;
        Setup.DataFolder = Data;
        Setup.RetailFolder = Retail;
        Setup.Products = &Products;
        Setup.PackageList = &Packages;
        Setup.UserID = 7;
        Setup.StationID = 3;
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            Boxes << QStringLiteral("%1 %2").arg(int(kind)).arg(text);
            return Answer;
        });
    }
    ~TTransferDlgFolder() { MessageBoxes::SetHook({}); }

    static void Rows(const QString &folder, const char *name, const std::vector<QVariantList> &rows)
    {
        auto table = DbTest::OpenTable(folder, QString::fromLatin1(name));
        for (const QVariantList &row : rows) {
            table->Append();
            for (int i = 0; i < row.size(); ++i)
                table->Fields(i).SetValue(row[i]);
            table->Post();
        }
    }
    std::unique_ptr<TNTransferDlg> Dialog() { return std::make_unique<TNTransferDlg>(nullptr, Setup); }
    // A new transfer from `source` to `destination` (0: none preset), as "New" opens it.
    std::unique_ptr<TNTransferDlg> NewTransfer(int source, int destination)
    {
        Setup.TransSrc = source;
        Setup.TransDst = destination;
        auto dialog = Dialog();
        dialog->PrepareNew();
        return dialog;
    }
    // The stored lines of a transfer: "PLU qty advise" in key order.
    QStringList StoredLines(int id) const
    {
        QStringList lines;
        auto table = DbTest::OpenTable(Stock, QStringLiteral("TransDtl.DB"));
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("DocID").AsInteger() == id)
                lines << QStringLiteral("%1 %2 %3").arg(table->FieldByName("ItemID").AsInteger()).arg(table->FieldByName("Qty").AsInteger())
                             .arg(table->FieldByName("Advise").AsInteger());
        return lines;
    }
    int StoredState(int id) const
    {
        auto table = DbTest::OpenTable(Stock, QStringLiteral("Transfer.db"));
        return table->Locate(QStringLiteral("ID"), {id}) ? table->FieldByName("State").AsInteger() : -1;
    }
    QByteArray Bytes() const
    {
        QByteArray all;
        for (const char *name : {"Transfer.db", "TransDtl.DB"}) {
            QFile file(QDir(Stock).filePath(QString::fromLatin1(name)));
            file.open(QIODevice::ReadOnly);
            all += file.readAll();
        }
        return all;
    }

    QTemporaryDir Dir;
    QString Stock, Data, Retail;
    TProductsList Products;
    TPackageList Packages{QString()};
    TTransferDlgSetup Setup;
    QStringList Boxes;
    int Answer = MessageBoxes::YesButton;
};

QString Lines(const TTransDoc &doc)
{
    QStringList lines;
    for (int i = 0; i < doc.Count(); ++i) {
        const TTransItem *l = doc.Items(i);
        lines << QStringLiteral("%1:%2/%3/%4/%5/%6").arg(l->ID()).arg(l->SrcQty).arg(l->DstQty).arg(l->MaxDst).arg(l->Advise).arg(l->ToMove);
    }
    return lines.join(u' ');
}

} // namespace

// The presets of a new transfer; the destination's stock limits give the advice at once.
TEST(TransferDialog, PresetsOfANewTransfer)
{
    struct Case {
        int TransSrc, Warehouse, TransDst;
        int Src;
        const char *SrcText;
        int Dst;
        const char *DstText;
        const char *Lines;   // PLU:source/destination/maximum/advice/to move
    };
    const Case cases[] = {
        {0, 3, 2, 3, "Warehouse", 2, "Shop - Store room / Store", "100:0/30/24/0/0 200:0/2/12/10/0"},
        {1, 3, 2, 1, "Shop / Sales floor", 2, "Shop - Store room / Store", "100:50/30/24/0/0 200:10/2/12/10/0"},
        {9, 3, 9, 0, "", 0, "", ""},   // locations that are not there; the warehouse is only the fallback of 0
        {0, 0, 4, 0, "", 4, "Bar", ""},   // a type without a name, and without limits
    };
    for (const Case &c : cases) {
        TTransferDlgFolder f;
        f.Setup.Warehouse = c.Warehouse;
        auto dialog = f.NewTransfer(c.TransSrc, c.TransDst);
        const TTransDoc &doc = dialog->TransDoc();
        EXPECT_EQ(doc.SrcID, c.Src) << c.TransSrc;
        EXPECT_EQ(dialog->SourceEdit()->text(), QString::fromUtf8(c.SrcText));
        EXPECT_EQ(doc.DstID, c.Dst);
        EXPECT_EQ(dialog->DestinationEdit()->text(), QString::fromUtf8(c.DstText));
        EXPECT_EQ(Lines(doc), QString::fromLatin1(c.Lines)) << c.TransSrc;
        EXPECT_EQ(dialog->AdviseAction()->isEnabled(), c.Dst != 0);   // a destination with a type, limits open
    }
    TTransferDlgFolder f;
    auto dialog = f.NewTransfer(1, 2);
    EXPECT_EQ(f.Boxes, QStringList());
    EXPECT_EQ(dialog->TransDoc().SrcPath, "SHOP");
    EXPECT_EQ(dialog->TransDoc().DstPath, "SHOP\\STORE");
    EXPECT_FALSE(dialog->AcceptAction()->isEnabled());   // nothing to move yet
    dialog->UpdateToAdvise();
    EXPECT_EQ(Lines(dialog->TransDoc()), "100:50/30/24/0/0 200:10/2/12/10/10");
    EXPECT_TRUE(dialog->AcceptAction()->isEnabled());

    // Another destination: every advice anew from its own type's limits.
    dialog->DestinationChosen(1, QStringLiteral("Shop"), QStringLiteral("SHOP"), 1);
    EXPECT_EQ(dialog->DestinationEdit()->text(), "Shop / Sales floor");
    EXPECT_EQ(Lines(dialog->TransDoc()), "100:50/50/0/0/0 200:10/10/0/0/10 300:0/0/8/8/0");
}

// Accepting needs a quantity to move and keeps only those lines; "Save and Close" keeps all.
TEST(TransferDialog, SaveAndAccept)
{
    TTransferDlgFolder f;
    auto dialog = f.NewTransfer(1, 2);
    const QByteArray empty = f.Bytes();
    EXPECT_FALSE(dialog->AcceptMovement());   // every line moves 0
    EXPECT_EQ(dialog->TransDoc().State, 0);
    EXPECT_EQ(f.Bytes(), empty);

    dialog->TransDoc().FindItem(200)->ToMove = 4;
    ASSERT_TRUE(dialog->SaveAndClose());
    const int id = dialog->TransDoc().ID;
    EXPECT_EQ(id, 1);
    EXPECT_EQ(f.StoredLines(id), (QStringList{"100 0 0", "200 4 10"}));
    EXPECT_EQ(f.StoredState(id), 0);

    // Opened again and accepted: only the line that moves something stays, and nothing changes any more.
    auto again = f.Dialog();
    ASSERT_TRUE(again->LoadTransfer(id));
    EXPECT_EQ(Lines(again->TransDoc()), "100:50/30/24/0/0 200:10/2/12/10/4");
    ASSERT_TRUE(again->AcceptAction()->isEnabled());
    ASSERT_TRUE(again->AcceptMovement());
    EXPECT_EQ(f.StoredState(id), 1);
    EXPECT_EQ(f.StoredLines(id), (QStringList{"200 4 10"}));
    EXPECT_EQ(Lines(again->TransDoc()), "200:10/2/12/10/4");
    for (QAction *action : {again->AddAction(), again->AdviseAction(), again->DeleteAction(), again->ImportAction(), again->AcceptAction()})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_TRUE(again->ExportAction()->isEnabled());

    // Read only when opened later: locations and quantities locked, scans ignored, closing writes nothing.
    auto shown = f.Dialog();
    ASSERT_TRUE(shown->LoadTransfer(id));
    EXPECT_FALSE(shown->SourceButton()->isEnabled());
    EXPECT_FALSE(shown->DestinationEdit()->isEnabled());
    const int toMove = [&] {
        for (int column = 0; column < shown->Lines()->columnCount(); ++column)
            if (shown->Lines()->headerData(column, Qt::Horizontal).toString() == "To move")
                return column;
        return -1;
    }();
    ASSERT_GE(toMove, 0);
    EXPECT_FALSE(shown->Lines()->flags(shown->Lines()->index(0, toMove)) & Qt::ItemIsEditable);
    const QByteArray accepted = f.Bytes();
    shown->Scanned(QStringLiteral("5400002"), 1);
    shown->AddProducts({300});
    EXPECT_EQ(Lines(shown->TransDoc()), "200:10/2/12/10/4");
    EXPECT_TRUE(shown->SaveAndClose());
    EXPECT_EQ(f.Bytes(), accepted);

    // An unknown transfer opens nothing.
    EXPECT_EQ(f.Dialog()->Edit(5), 0);
    EXPECT_EQ(f.Boxes, QStringList());
}

// A stored line the dialog does not show (its product deleted since) stays as it was, every
// field, through a save and an acceptance; the lines shown are written around it.
TEST(TransferDialog, ALineOfADeletedProductIsKeptAsItWas)
{
    TTransferDlgFolder f;
    auto dialog = f.NewTransfer(1, 2);
    dialog->TransDoc().FindItem(200)->ToMove = 4;
    ASSERT_TRUE(dialog->SaveAndClose());
    const int id = dialog->TransDoc().ID;
    const auto rowOf400 = [&f, id] {
        QStringList values;
        auto table = DbTest::OpenTable(f.Stock, QStringLiteral("TransDtl.DB"));
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("DocID").AsInteger() == id && table->FieldByName("ItemID").AsInteger() == 400)
                for (int i = 0; i < table->FieldCount(); ++i)
                    values << table->Fields(i).AsString();
        return values.join(u'|');
    };
    {
        // Written while the product was there, by a till that had begun to fill it.
        auto lines = DbTest::OpenTable(f.Stock, QStringLiteral("TransDtl.DB"));
        lines->Append();
        lines->FieldByName("DocID").SetAsInteger(id);
        lines->FieldByName("StockID").SetAsInteger(1);
        lines->FieldByName("ItemID").SetAsInteger(400);
        lines->FieldByName("Qty").SetAsInteger(3);
        lines->FieldByName("Accepted").SetAsInteger(2);
        lines->FieldByName("Filled").SetAsBoolean(true);
        lines->FieldByName("Difference").SetAsInteger(1);
        lines->FieldByName("Advise").SetAsInteger(5);
        lines->Post();
    }
    const QString stored = rowOf400();
    ASSERT_FALSE(stored.isEmpty());

    auto edited = f.Dialog();
    ASSERT_TRUE(edited->LoadTransfer(id));
    EXPECT_EQ(edited->TransDoc().FindItem(400), nullptr);
    edited->TransDoc().FindItem(200)->ToMove = 6;
    ASSERT_TRUE(edited->SaveAndClose());
    EXPECT_EQ(f.StoredLines(id), (QStringList{"100 0 0", "200 6 10", "400 3 5"}));
    EXPECT_EQ(rowOf400(), stored);

    auto accepted = f.Dialog();
    ASSERT_TRUE(accepted->LoadTransfer(id));
    ASSERT_TRUE(accepted->AcceptMovement());
    EXPECT_EQ(f.StoredLines(id), (QStringList{"200 6 10", "400 3 5"}));
    EXPECT_EQ(rowOf400(), stored);
    EXPECT_EQ(f.Boxes, QStringList());
}

TEST(TransferDialog, NothingIsSavedWithoutLocationsOrLines)
{
    TTransferDlgFolder f;
    auto dialog = f.Dialog();
    dialog->AddProducts({100});
    EXPECT_FALSE(dialog->SaveAndClose());   // no locations
    dialog->SourceChosen(2, QStringLiteral("Shop - Store room"), QStringLiteral("SHOP\\STORE"), 2);
    dialog->DestinationChosen(2, QStringLiteral("Shop - Store room"), QStringLiteral("SHOP\\STORE"), 2);
    dialog->TransDoc().Clear();
    EXPECT_FALSE(dialog->SaveTransfer(true));   // no lines
    EXPECT_EQ(DbTest::OpenTable(f.Stock, QStringLiteral("Transfer.db"))->RecordCount(), 0);
    EXPECT_EQ(f.Boxes, QStringList());
}

// The same location as source and destination is a transfer like any other.
TEST(TransferDialog, SameLocationBothWays)
{
    TTransferDlgFolder f;
    auto dialog = f.Dialog();
    dialog->SourceChosen(2, QStringLiteral("Shop - Store room"), QStringLiteral("SHOP\\STORE"), 2);
    dialog->DestinationChosen(2, QStringLiteral("Shop - Store room"), QStringLiteral("SHOP\\STORE"), 2);
    EXPECT_EQ(dialog->SourceEdit()->text(), "Shop - Store room / Store");
    EXPECT_EQ(Lines(dialog->TransDoc()), "100:30/30/24/0/0 200:2/2/12/10/0");
    dialog->UpdateToAdvise();
    ASSERT_TRUE(dialog->AcceptMovement());
    EXPECT_EQ(f.StoredLines(dialog->TransDoc().ID), (QStringList{"200 10 10"}));
}

// A file from a spreadsheet (the UTF-8 mark first) moves its first line; quantities below 0, sums
// beyond what a line holds (also through a barcode's units) and overlong lines are refused with
// their line named, and make no line.
TEST(TransferDialog, ImportRefusesQuantitiesALineCanNotMean)
{
    TTransferDlgFolder f;
    auto dialog = f.NewTransfer(1, 0);
    const QString file = f.Dir.filePath(QStringLiteral("codes.csv"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("\xEF\xBB\xBF" "5400002;1\n5400002;2000000000\n5400002;2000000000\n5400002;-5\n5400002;1;" + QByteArray(300, 'x')
              + "\n5400001;400000000\n");
    out.close();
    EXPECT_EQ(dialog->ImportFile(file, false),
              (QStringList{"Import " + file, "", "Line 5 is longer than 256 characters", "LINE 3:The quantity comes to more than 2147483647 units.",
                           "LINE 4:A quantity below 0 can not be taken: -5", "LINE 6:The quantity comes to more than 2147483647 units."}));
    EXPECT_EQ(Lines(dialog->TransDoc()), "200:10/0/0/0/2000000001");
}

// Codes from the scanner, the collector and files: the barcode's units per scan, times the quantity.
TEST(TransferDialog, CodesAddTheirUnits)
{
    TTransferDlgFolder f;
    auto dialog = f.NewTransfer(1, 0);
    dialog->Scanned(QStringLiteral("5400001"), 0);
    dialog->Scanned(QStringLiteral("5400001"), 0);
    dialog->Scanned(QStringLiteral("5400002"), 3);
    EXPECT_EQ(Lines(dialog->TransDoc()), "100:50/0/0/0/12 200:10/0/0/0/3");
    // Problems of a scan show at once.
    dialog->Scanned(QStringLiteral("999"), 1);
    dialog->Scanned(QStringLiteral("5400004"), 1);
    EXPECT_EQ(f.Boxes, (QStringList{"3 Unknown barcode : 999", "3 Can not add product with PLU = 400"}));
    dialog->Collected({{QStringLiteral("5400002"), 2}, {QString(), 5}, {QStringLiteral("5400001"), 1}}, false);
    EXPECT_EQ(Lines(dialog->TransDoc()), "100:50/0/0/0/18 200:10/0/0/0/5");

    // A file: problems go to the log, under its title and an empty line.
    const QString file = f.Dir.filePath(QStringLiteral("codes.csv"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("5400002;1\r\n999;2\r\n\r\n5400004;1\r\nnonsense line here\r\n5400001;2\r\n");
    out.close();
    f.Boxes.clear();
    const QStringList log = dialog->ImportFile(file, false);
    EXPECT_EQ(log, (QStringList{"Import " + file, "", "Bad format of line 3", "Bad format of line 5", "LINE 2:Unknown barcode : 999",
                                "LINE 4:Can not add product with PLU = 400"}));
    EXPECT_EQ(Lines(dialog->TransDoc()), "100:50/0/0/0/30 200:10/0/0/0/6");
    EXPECT_EQ(f.Boxes, QStringList());

    EXPECT_TRUE(dialog->ImportFile(f.Dir.filePath(QStringLiteral("missing.csv")), false).isEmpty());
    EXPECT_EQ(f.Boxes, QStringList{"0 Can not read file " + f.Dir.filePath(QStringLiteral("missing.csv"))});
}

TEST(TransferDialog, ExportColumnsOfTheSetting)
{
    using C = TTransferExportColumn;
    EXPECT_EQ(TNTransferDlg::ExportColumns(QStringLiteral("1:6;3:-20,6:4")), (std::vector<C>{{1, 6}, {3, -20}, {6, 4}}));
    // No width, no integer ID, width 0, a negative ID, three parts, an empty entry, a width that is no number.
    EXPECT_EQ(TNTransferDlg::ExportColumns(QStringLiteral("3;x:5;2:0;-1:4;4:7:1;;5:y;0:12")), (std::vector<C>{{0, 12}}));
    EXPECT_TRUE(TNTransferDlg::ExportColumns(QString()).empty());
}

// The text file for the other system, byte for byte: fill and cut, right alignment for a negative
// width, the delimiter after every value, CR LF, Windows-1252.
TEST(TransferDialog, TextExport)
{
    TTransferDlgFolder f;
    f.Setup.TransExport = QStringLiteral("1:6;3:-20,6:4");
    f.Setup.TransExportFill = true;
    auto dialog = f.NewTransfer(1, 2);
    dialog->AddProducts({300});
    dialog->TransDoc().FindItem(200)->ToMove = 10;
    // Typed in the grid: Cola in trays, three of them; only a line with packages offers the package cell.
    QAbstractItemModel *lines = dialog->Lines();
    const auto column = [lines](const char *caption) {
        for (int c = 0; c < lines->columnCount(); ++c)
            if (lines->headerData(c, Qt::Horizontal).toString() == QString::fromLatin1(caption))
                return c;
        return -1;
    };
    ASSERT_EQ(lines->index(0, 0).data().toInt(), 100);
    EXPECT_TRUE(lines->flags(lines->index(0, column("Package"))) & Qt::ItemIsEditable);
    EXPECT_FALSE(lines->flags(lines->index(1, column("Package"))) & Qt::ItemIsEditable);
    EXPECT_FALSE(lines->flags(lines->index(0, column("Advise"))) & Qt::ItemIsEditable);
    ASSERT_TRUE(lines->setData(lines->index(0, column("Package")), 11));
    ASSERT_TRUE(lines->setData(lines->index(0, column("To move")), QStringLiteral("3")));
    EXPECT_EQ(dialog->TransDoc().FindItem(100)->ToMove, 18);
    EXPECT_EQ(lines->index(0, column("Package")).data().toString(), "Tray");
    const QString target = f.Dir.filePath(QStringLiteral("StockMovement.txt"));
    ASSERT_TRUE(dialog->ExportTextFile(target));
    QFile written(target), expected(QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("golden/TransferExport.txt")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), expected.readAll());

    // Without fill: the texts as they are, each followed by the delimiter.
    f.Setup.TransExportFill = false;
    f.Setup.TransExportDelimiter = QStringLiteral("|");
    f.Setup.TransExport = QStringLiteral("6:1,0:1");
    auto plain = f.NewTransfer(1, 2);
    plain->TransDoc().FindItem(100)->ToMove = 5;
    EXPECT_EQ(plain->ExportText(), QByteArray("5|Cola|\r\n|Cr\xe8me fra\xee" "che of the farm, full fat|\r\n"));
}

// Both forms of the transfer number, as pxlib reads what the dialog wrote.
TEST(TransferDialog, TablesReadByPxlib)
{
    for (const bool autoInc : {true, false}) {
        TTransferDlgFolder f(autoInc);
        for (int round = 0; round < 2; ++round) {
            auto dialog = f.NewTransfer(1, 2);
            dialog->TransDoc().FindItem(100)->SetPackageID(11);
            dialog->TransDoc().FindItem(100)->ToMove = 12;
            ASSERT_TRUE(round == 0 ? dialog->SaveAndClose() : dialog->AcceptMovement()) << autoInc;
            EXPECT_EQ(dialog->TransDoc().ID, round + 1);
        }
#ifdef PXDUMP_PATH
        const DbTest::TPxDump heads = DbTest::PxDump(QDir(f.Stock).filePath("Transfer.db"));
        const DbTest::TPxDump rows = DbTest::PxDump(QDir(f.Stock).filePath("TransDtl.DB"));
        EXPECT_EQ(heads.Column("ID"), (QStringList{"1", "2"})) << autoInc;
        EXPECT_EQ(heads.Column("FromID"), (QStringList{"1", "1"}));
        EXPECT_EQ(heads.Column("ToPath"), (QStringList{"SHOP\\STORE", "SHOP\\STORE"}));
        EXPECT_EQ(heads.Column("State"), (QStringList{"0", "1"}));
        EXPECT_EQ(heads.Column("UserID"), (QStringList{"7", "7"}));
        EXPECT_EQ(heads.Column("PosID"), (QStringList{"3", "3"}));
        EXPECT_EQ(rows.Column("DocID"), (QStringList{"1", "1", "2"}));
        EXPECT_EQ(rows.Column("ItemID"), (QStringList{"100", "200", "100"}));
        EXPECT_EQ(rows.Column("Qty"), (QStringList{"12", "0", "12"}));
        EXPECT_EQ(rows.Column("Advise"), (QStringList{"0", "10", "0"}));
        EXPECT_EQ(rows.Column("PackageID"), (QStringList{"11", "0", "11"}));
#endif
    }
}

// A damaged table, a row held by another program, a field of the wrong kind: the dialog says
// which table, and the stored rows stay as they were.
TEST(TransferDialog, BadInput)
{
    using TillLock = std::unique_ptr<OrderTesting::TTillRecordLock>;
    struct Case {
        const char *Name;
        const char *Table;
        std::function<void(const QString &path, TillLock &till)> Damage;
        const char *Error;
        bool OnOpen;   // the dialog does not open; else the save fails
    };
    const Case cases[] = {
        {"header that does not read", "TransDtl.DB",
         [](const QString &path, TillLock &) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(QByteArray(8, '\xff'));
         },
         "Can not open the transfer tables. Reason: TransDtl.DB: ", true},
        {"stock rest that does not read", "StocksRest.DB",
         [](const QString &path, TillLock &) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(QByteArray(8, '\xff'));
         },
         "Can not open the transfer tables. Reason: StocksRest.DB: ", true},
        {"row held by a till", "Transfer.db",
         [](const QString &path, TillLock &till) {
             till = std::make_unique<OrderTesting::TTillRecordLock>(path, 1);
             ASSERT_TRUE(till->Held);
         },
         "Can not save the transfer. Reason: Transfer.db: ", false},
        {"field of the wrong type", "TransDtl.DB",
         [](const QString &path, TillLock &) {
             QFile file(path);   // Qty, the fourth field, becomes alpha
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(0x78 + 3 * 2);
             file.write(QByteArray("\x01", 1));
         },
         "Can not open the transfer tables. Reason: TransDtl.DB: the field Qty is a text field", true},
    };
    for (const Case &c : cases) {
        TTransferDlgFolder f(false);
        int id = 0;
        {
            auto dialog = f.NewTransfer(1, 2);
            dialog->TransDoc().FindItem(200)->ToMove = 3;
            ASSERT_TRUE(dialog->SaveAndClose());
            id = dialog->TransDoc().ID;
        }
        TillLock till;
        c.Damage(QDir(f.Stock).filePath(QString::fromLatin1(c.Table)), till);
        const QByteArray before = f.Bytes();
        try {
            auto dialog = f.Dialog();
            EXPECT_FALSE(c.OnOpen) << c.Name << ": opened";
            ASSERT_TRUE(dialog->LoadTransfer(id)) << c.Name;
            dialog->TransDoc().FindItem(100)->ToMove = 9;
            EXPECT_FALSE(dialog->SaveAndClose()) << c.Name;
            EXPECT_FALSE(dialog->AcceptMovement()) << c.Name;
            EXPECT_EQ(dialog->TransDoc().State, 0) << c.Name;
            ASSERT_EQ(f.Boxes.size(), 2) << c.Name;
            EXPECT_TRUE(f.Boxes[0].startsWith(QStringLiteral("0 ") + QString::fromLatin1(c.Error))) << c.Name << ": " << f.Boxes[0].toStdString();
        } catch (const ETransferError &error) {
            EXPECT_TRUE(c.OnOpen) << c.Name << ": " << error.what();
            EXPECT_TRUE(error.Message().startsWith(QString::fromLatin1(c.Error))) << c.Name << ": " << error.what();
        }
        EXPECT_EQ(f.Bytes(), before) << c.Name;
    }
}

// Limits that do not read are shown once; the dialog works on without advice.
TEST(TransferDialog, UnreadableLimitsLeaveNoAdvice)
{
    TTransferDlgFolder f;
    f.Setup.TransSrc = 1;
    f.Setup.TransDst = 2;
    QFile limits(QDir(f.Stock).filePath(QStringLiteral("rtStockLimits.DBF")));
    ASSERT_TRUE(limits.open(QIODevice::ReadWrite));
    limits.write(QByteArray(32, '\xff'));
    limits.close();
    auto dialog = f.Dialog();
    ASSERT_EQ(f.Boxes.size(), 1);
    EXPECT_TRUE(f.Boxes[0].startsWith(QStringLiteral("3 rtStockLimits.DBF: "))) << f.Boxes[0].toStdString();
    dialog->PrepareNew();
    EXPECT_FALSE(dialog->LimitsOpen());
    EXPECT_FALSE(dialog->AdviseAction()->isEnabled());
    EXPECT_EQ(dialog->TransDoc().Count(), 0);
    dialog->AddProducts({200});
    EXPECT_EQ(Lines(dialog->TransDoc()), "200:10/2/0/0/0");
}
