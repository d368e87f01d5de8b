/*
 * Supplies the sales tests with a small shop: VAT rates, a product group tree, products, and
 * tickets built from short line specifications. SalesFixture fills the group and product lists in
 * SetUp, and MakeHeader then makes dimension headers that look into those lists. SaleTicket turns
 * specifications into a ticket through SaleLine, and such tickets are fed to cells and cubes line
 * by line.
 */
#pragma once
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/ProductHeader.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <memory>
#include <tuple>

namespace SalesTests {

// A header of the stations 1 to 3 that keys a line by its ticket's station.
class TStationKeys : public TDimensionHeader {
public:
    TStationKeys() { LevelID = vlItems; }
    void OnCreate() override
    {
        for (int station = 1; station <= 3; ++station)
            AddCell(station, QStringLiteral("Station %1").arg(station), {}, 0);
    }
    // The key has to equal one given to AddCell above, so a ticket of a station outside 1 to 3
    // finds no cell.
    QVariant GetSaleKeyValue(const TProduct &, const TTicket &ticket, int) override { return ticket.TicketHeader.nPOS; }
};

// The defaults let a test write only what it needs: {101, "10"} is one piece for 10 without VAT or
// cost. Amounts are texts so that they are parsed as exact decimals. Total is for the whole line,
// not per piece.
struct TLineSpec {
    int Plu = 0;
    const char *Total = "0";
    int Qty = 1;
    const char *VatPercent = "0";
    int VatCode = 0;
    const char *Cost = "0";
};

inline std::unique_ptr<TProduct> SaleLine(const TLineSpec &spec)
{
    auto line = std::make_unique<TProduct>();
    line->nCode = N_CODE_PRODUCT;
    line->nPlu = Money::FromInt(spec.Plu);
    line->nNr = spec.Qty;
    line->nTotalPr = Money::Parse(QString::fromLatin1(spec.Total));
    line->nVatPercent = Money::Parse(QString::fromLatin1(spec.VatPercent));
    line->nVat = spec.VatCode;
    line->nCost = Money::Parse(QString::fromLatin1(spec.Cost));
    return line;
}

// A journal ticket of a station, number and business day with lines.
inline std::unique_ptr<TTicket> SaleTicket(int station, int number, double day, std::initializer_list<TLineSpec> lines,
                                           int couverts = 0)
{
    auto ticket = std::make_unique<TTicket>();
    ticket->TicketHeader.nPOS = station;
    ticket->TicketHeader.nTicket = number;
    ticket->TicketHeader.nUser = 1;
    ticket->TicketHeader.dDateTime = day + TestSupport::ReportTime(12, 0);
    // The business day is kept apart from the time of sale, so a test can move dDateTime within
    // the day and leave this alone.
    ticket->DayStamp = day;
    ticket->Couverts = couverts;
    for (const TLineSpec &spec : lines)
        ticket->AddProduct(SaleLine(spec));
    return ticket;
}

// Products 101 to 106 in a three-level group tree: Drinks (2) > Beers (4) > Lager (5); 105 is food.
class SalesFixture : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        // A line's VAT code counts from 1 in this list: code 1 is 6 %, code 2 is 21 %.
        Data.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(12), Money::FromInt(-1), Money::FromInt(-1)};
        // Parent 0 makes a top group. Product 103 sits in Lager (5), whose parents are 4 and 2, so
        // a sale of it also counts for Beers and Drinks.
        for (const auto &[id, parent, name] : {std::tuple{1, 0, "Food"}, std::tuple{2, 0, "Drinks"},
                                               std::tuple{4, 2, "Beers"}, std::tuple{5, 4, "Lager"}}) {
            auto group = std::make_unique<TGroupData>();
            group->SetID(id);
            group->SetParentID(parent);
            group->SetName(QString::fromLatin1(name));
            Groups.Add(std::move(group));
        }
        for (const auto &[plu, group] : {std::tuple{101, 2}, std::tuple{102, 2}, std::tuple{103, 5}, std::tuple{104, 4},
                                         std::tuple{105, 1}, std::tuple{106, 5}}) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->SetName(QStringLiteral("Product %1").arg(plu));
            product->Group = group;
            Products.Add(std::move(product));
        }
    }

    // A header of a dimension number as the report makes it: 1 the products above, 2 the stations.
    std::unique_ptr<TDimensionHeader> MakeHeader(int dimension, int viewLevel, const QList<int> *labels)
    {
        std::unique_ptr<TDimensionHeader> header;
        if (dimension == 1) {
            auto products = std::make_unique<TProductsHeader>();
            // The header gets its lists before Create, so they are in place when it is set up. It
            // keeps no copy of its own to fall back on here: these are pointers to the fixture's
            // members, which have to outlive it.
            products->SetLists(&Groups, &Products);
            header = std::move(products);
        } else if (dimension == 2) {
            header = std::make_unique<TStationKeys>();
        } else {
            header = std::make_unique<TDimensionHeader>();
        }
        // Stations have no groups, so they are made at item level whatever view level the caller
        // asks for.
        header->Create(dimension == 2 ? int(vlItems) : viewLevel, labels);
        header->ViewType = dimension;
        return header;
    }

    TGroupsList Groups;
    TProductsList Products;
};

} // namespace SalesTests
