/*
 * Prepares a retail and a stock folder with small tables and a product list in memory, for tests
 * of stock levels and their limits. Helpers append level and limit records directly, Open builds a
 * level list from the folders, and LimitsByDbfread shows what really reached the limits table. A
 * derived fixture can point ProductList at another list, but must do so before calling SetUp here,
 * which already adds products.
 */
#pragma once
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockLevels.h"
#include "purchasing/stock/StockList.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace StockLevelTesting {

// Products 1001 Cola, 1002 Milk (both stock products), 1003 Bread (deleted), 1004 Tea (a sale
// product only). rtStockItem.DBF puts 1001, 1002 and 1003 under level control and 1005 (no product)
// too; 1004 has a record without control.
class StockLevels : public ::testing::Test {
public:
    // Leaves the level and limit tables out, so that a test can check that opening the list makes
    // them; AddLevels and AddLimits create them when needed.
    void SetUp() override
    {
        Retail = Dir.filePath("retail");
        Stock = Dir.filePath("stock");
        QDir().mkpath(Retail);
        QDir().mkpath(Stock);
        AddProduct(1001, "Cola", true, false);
        AddProduct(1002, "Milk", true, false);
        AddProduct(1003, "Bread", true, true);
        AddProduct(1004, "Tea", false, false);
        TFieldDefs fields;
        fields.Add(QStringLiteral("PLU"), ftInteger);
        fields.Add(QStringLiteral("TEMPCONTR"), ftBoolean);
        TIndexDefs indexes;
        indexes.Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
        DbTest::CreateTable(Retail, QStringLiteral("rtStockItem.DBF"), fields, 3, indexes);
        auto items = DbTest::OpenTable(Retail, QStringLiteral("rtStockItem.DBF"));
        // Of these five records only 1001 and 1002 lead to a loaded product; the others each fail
        // one condition.
        for (auto [plu, on] : {std::pair{1001, true}, {1002, true}, {1003, true}, {1004, false}, {1005, true}}) {
            items->Append();
            items->FieldByName("PLU").SetAsInteger(plu);
            items->FieldByName("TEMPCONTR").SetAsBoolean(on);
            items->Post();
        }
    }

    // The fields are filled in through a plain pointer before the item moves into the list, which
    // owns it from then on.
    void AddProduct(int plu, const char *name, bool stock, bool deleted)
    {
        auto item = ProductList->CreateItem();
        auto *product = static_cast<TProductInfo *>(item.get());
        product->SetID(plu);
        product->LongName = QString::fromLatin1(name);
        product->Article = QStringLiteral("A%1").arg(plu);
        product->StockProduct = stock;
        product->Deleted = deleted;
        ProductList->Add(std::move(item));
    }

    // Appends in the order given and can be called repeatedly. The order matters, because the ID
    // of a new level is derived from the last record.
    void AddLevels(std::initializer_list<std::pair<int, const char *>> levels)
    {
        CreateMissingLevelTables(Stock);
        auto table = DbTest::OpenTable(Stock, QStringLiteral("rtStockLevels.DBF"));
        for (const auto &[id, name] : levels) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(id);
            table->FieldByName("DESCRIPT").SetAsString(QString::fromLatin1(name));
            table->Post();
        }
    }

    // Each row is product, level, minimum, maximum. Nothing checks that the product or level
    // exists, so tests can store limits that the list has to skip.
    void AddLimits(std::initializer_list<std::array<int, 4>> rows)
    {
        CreateMissingLevelTables(Stock);
        auto table = DbTest::OpenTable(Stock, QStringLiteral("rtStockLimits.DBF"));
        for (const auto &row : rows) {
            table->Append();
            table->FieldByName("PLU").SetAsInteger(row[0]);
            table->FieldByName("LEVEL_ID").SetAsInteger(row[1]);
            table->FieldByName("MIN_QTY").SetAsInteger(row[2]);
            table->FieldByName("MAX_QTY").SetAsInteger(row[3]);
            table->Post();
        }
    }

    // rtStockLimits.DBF through an independent reader: "PLU LEVEL MIN MAX" per record.
    QStringList LimitsByDbfread() const
    {
        // The reader runs as a process of its own and sees only the file, not values held in
        // memory. Records come in file order without deleted ones, and dropping empty parts
        // removes the piece after the last line break, so the list has one string per record.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1]):\n"
                                     " print(r['PLU'], r['LEVEL_ID'], r['MIN_QTY'], r['MAX_QTY'])"),
                      QDir(Stock).filePath("rtStockLimits.DBF")});
        python.waitForFinished();
        return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Each call loads a new list from the tables, so a second call shows whether changes were
    // stored.
    std::unique_ptr<TStockLevelList> Open() { return std::make_unique<TStockLevelList>(Stock, Retail, ProductList); }

    QTemporaryDir Dir;
    QString Retail, Stock;
    TProductsList Products;
    TProductsList *ProductList = &Products;   // where AddProduct puts products
};

} // namespace StockLevelTesting
