#pragma once
#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/classConceptList.h"
#include "menus/MenuAdditions.h"
#include "menus/MenusModule.h"
#include "menus/MenuSchema.h"
#include "menus/MenuSectionEnabler.h"
#include "menus/tests/MenuTableWriter.h"
#include "platform/db/Table.h"
#include "products/tests/ProductTables.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A menu-maker folder with empty menu tables, a product list of five dishes (100 Soup, 101 Salad,
// 102 Stew, 103 Pie, 104 Fish) and the data module pointing at both. The program's menu objects,
// the products and the concepts are let go after each test.
class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QDir(Dir.path()).mkpath(QStringLiteral("MENUS"));
        QDir(Dir.path()).mkpath(QStringLiteral("DATA"));
        Data.DoduZadodPath = Menus();
        Data.DataPath = Dir.filePath(QStringLiteral("DATA")) + u'/';
        SetDravikData(&Data);
        MakeProductTable(Data.DataPath, {{100, "Soup", {"4.50"}, "1"},
                                         {101, "Salad", {"7.00"}, "1"},
                                         {102, "Stew", {"15.50"}, "2"},
                                         {103, "Pie", {"3.80"}, "3"},
                                         {104, "Fish", {"21.00"}, "2"}});
        CreateProductsList(Data.DataPath, TProductStation());
        MenuTableWriter::CreateMenuTables(Menus());
    }

    void TearDown() override
    {
        FreeMenuModel();
        DestroyProductsList();
        ConceptList().Clear();
        SetDravikData(nullptr);
    }

    QString Menus() const { return Dir.filePath(QStringLiteral("MENUS")) + u'/'; }
    TProductInfo *Product(int plu) const { return ProductsList()->SeekProduct(plu); }

    // Concepts in use: concepts 1 to `count` ("Concept 1" ...), and this station (1) of `stationConcept`.
    void UseConcepts(int count, int stationConcept)
    {
        Data.DefaultConceptId = 1;
        ConceptList().Clear();
        for (int id = 1; id <= count; ++id) {
            auto item = ConceptList().CreateItem();
            item->SetID(id);
            item->SetName(QStringLiteral("Concept %1").arg(id));
            ConceptList().Add(std::move(item));
        }
        ConceptList().CreateBitMask();
        Data.PosIDList = {1};
        Data.StationID = 1;
        Data.LoadPosSystems();
        Data.Station()->ConceptID = stationConcept;
    }

    // Every value of every row of a menu table, in table order, as text.
    QList<QStringList> Rows(const QString &table) const { return MenuTableWriter::ReadRows(Menus(), table); }

    QTemporaryDir Dir;
    TDravikData Data;
};
