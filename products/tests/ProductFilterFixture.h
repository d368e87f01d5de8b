/*
 * Gives product filter tests a small list to work on: six products of different kinds spread over
 * three groups, with two vendors. Derived tests hand a filter to Accepted and compare the numbers
 * that pass, in list order. The group list and the base lists live outside the fixture, so they
 * are set up for its folder and freed again in TearDown.
 */
#pragma once
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductFilter.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "products/tests/ProductTables.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Products of each kind in groups 1 (Drinks) > 2 (Beer) and 3 (Food).
class TProductFilterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGroupTable(Dir.path(), {{"1", "0", "Drinks"}, {"2", "1", "Beer"}, {"3", "0", "Food"}});
        CreateGroupList(Dir.path());
        // Frees lists an earlier test may have loaded from its own folder, before SupplierList is
        // asked for this one.
        FreeProductBaseLists();
        MakeTable(Dir.path(), "Vendors.DB", {{"ID", ftInteger}, {"Vendor Name", ftString, 30}}, {{1, "Vos"}, {2, "Lind"}});

        Add(1, "Pils (0.25)", 2, [](TProductInfo &p) { p.SaleProduct = true; p.Article = "B.1+x"; });
        Add(2, "Bread", 3, [this](TProductInfo &p) {
            p.StockProduct = true;
            p.EnsureStockInfo().AddSupplier(SupplierList(Dir.path())->SeekVendor(2));
            p.Brand = 4;
        });
        Add(3, "Old cola", 1, [](TProductInfo &p) { p.Deleted = true; });
        Add(4, "Menu of the day", 3, [](TProductInfo &p) { p.SaleProduct = p.AutoCombined = true; });
        Add(5, "Day pass", 3, [](TProductInfo &p) { p.ProdOptions = BIT_OPTSUBSCRIPT; p.FilterString = "spa"; });
        Add(12, "Robot wash", 3, [](TProductInfo &p) { p.AutomationProduct = true; p.Brand = 7; });
        // Comes after the last Add, so the index covers the whole list.
        Products.CreateIndex();
    }
    void TearDown() override
    {
        DestroyGroupList();
        FreeProductBaseLists();
    }
    template <class TSet>
    void Add(int plu, const char *name, int group, TSet set)
    {
        // The callback fills in the product before it is moved into the list, which owns it from
        // then on.
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->SetName(name);
        product->LongName = QStringLiteral("%1 long").arg(name);
        product->Group = group;
        set(*product);
        Products.Add(std::move(product));
    }
    // The numbers the filter accepts.
    QList<int> Accepted(TCustomProductFilter &filter)
    {
        QList<int> plus;
        for (int i = 0; i < Products.Count(); ++i)
            if (filter.Accepted(Products.Items(i)))
                plus << Products.Items(i)->PLU();
        return plus;
    }
    QTemporaryDir Dir;
    TProductsList Products;
};
