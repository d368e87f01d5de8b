// The axes whose cells are made as records arrive: products under the product group tree,
// clients under their client groups, ticket lines, tickets and ticket remarks.
#include "reports/framework/ClientHeader.h"
#include "reports/framework/ProductHeader.h"
#include "reports/framework/RemarksHeader.h"
#include "reports/framework/TicketHeader.h"
#include "reports/framework/TicketHeader2.h"
#include "reports/framework/StdHeaders.h"
#include "reports/framework/TimeHeader.h"

#include "clients/tests/ClientTablesWriter.h"
#include "platform/os/Exception.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/StockReportData.h"
#include "reports/framework/tests/DimensionCellsText.h"
#include "reports/framework/tests/FilterItemsFixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace RecordHeadersTests {

using namespace TestSupport;

TDimensionCell *CellOf(const TDimensionHeader &header, const QString &caption)
{
    for (int i = 0; i < header.Count(); ++i)
        if (header.Items(i)->Caption() == caption)
            return header.Items(i);
    return nullptr;
}

std::vector<int> Indexes(TDimensionHeader &header, const QVariant &key)
{
    std::vector<int> indexes;
    header.GetValueIndexes(key, indexes);
    return indexes;
}

std::unique_ptr<TProduct> Line(int plu)
{
    auto line = std::make_unique<TProduct>();
    line->nCode = N_CODE_PRODUCT;
    line->nPlu = Money::FromInt(plu);
    return line;
}

// ---- products ----

// Groups in list order Food (1), Drinks (2), Wine (3, in Drinks), Beers (4, in Drinks) and Lager
// (5, in Beers): not in caption order. Products Ale 101 and Cola 102 of Drinks, Stout 104 of
// Beers, Pils 103 of Lager, Soup 105 of Food, Lost 106 of a group that is not there.
class ProductsHeader : public FilterItemsFixture {
protected:
    void SetUp() override
    {
        FilterItemsFixture::SetUp();
        for (const auto &[id, parent, name] : {std::tuple{1, 0, "Food"}, std::tuple{2, 0, "Drinks"}, std::tuple{3, 2, "Wine"},
                                               std::tuple{4, 2, "Beers"}, std::tuple{5, 4, "Lager"}}) {
            auto group = std::make_unique<TGroupData>();
            group->SetID(id);
            group->SetParentID(parent);
            group->SetName(QString::fromLatin1(name));
            Groups.Add(std::move(group));
        }
        for (const auto &[plu, group, name] : {std::tuple{102, 2, "Cola"}, std::tuple{101, 2, "Ale"}, std::tuple{104, 4, "Stout"},
                                               std::tuple{103, 5, "Pils"}, std::tuple{105, 1, "Soup"}, std::tuple{106, 99, "Lost"}}) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->SetName(QStringLiteral("%1 short").arg(QLatin1String(name)));
            product->Group = group;
            product->LongName = QString::fromLatin1(name);
            product->Article = QStringLiteral("A%1").arg(plu);
            Products.Add(std::move(product));
        }
        static_cast<TProductInfo *>(Products.FindKey(103))->EnsureStockInfo().Article = QStringLiteral("S-103");
    }

    std::unique_ptr<TProductsHeader> Make(int viewLevel, const QList<int> *labels = nullptr)
    {
        auto header = std::make_unique<TProductsHeader>();
        header->SetLists(&Groups, &Products);
        header->Create(viewLevel, labels);
        return header;
    }

    TGroupsList Groups;
    TProductsList Products;
};

TEST_F(ProductsHeader, ProductsFollowTheirGroupBeforeItsSubgroups)
{
    const auto header = Make(vlAll);
    EXPECT_EQ(DimensionCellsText(*header), QStringLiteral("*Food,*Drinks,*Wine,*Beers,*Lager"));
    EXPECT_EQ(header->FGroupDepth, 3);
    EXPECT_EQ(header->GroupDepth(), 3);
    EXPECT_EQ(TProductsHeader::GroupsLevel(), 10);

    auto ticket = FixtureTicket(1);
    for (int plu : {102, 104, 103, 101, 106, 999, 102, 105})
        ticket->AddProduct(Line(plu));
    std::vector<std::size_t> counts;
    for (const auto &line : ticket->Products())
        counts.push_back(Indexes(*header, header->GetSaleKeyValue(*line, *ticket, 0)).size());
    // Lost's group and PLU 999 are unknown: those lines have no cell.
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 3, 4, 2, 0, 0, 2, 2}));
    EXPECT_EQ(DimensionCellsText(*header), QStringLiteral("*Food,Soup,*Drinks,Ale,Cola,*Wine,*Beers,Stout,*Lager,Pils"));

    // Positions in the order records first reached the cells: Cola 0 with Drinks 1, Stout 2 with
    // Beers 3, Pils 4 with Lager 5; the chain runs from the product out to the top group.
    EXPECT_EQ(Indexes(*header, 103), (std::vector<int>{4, 5, 3, 1}));
    EXPECT_EQ(Indexes(*header, QVariant::fromValue(Money::FromInt(102))), (std::vector<int>{0, 1}));
    EXPECT_TRUE(Indexes(*header, QVariant()).empty());
    EXPECT_TRUE(Indexes(*header, QVariant::fromValue(Money::Parse(u"102.5"))).empty());
    EXPECT_EQ(CellOf(*header, QStringLiteral("Drinks"))->GroupCount, 7);
    EXPECT_EQ(CellOf(*header, QStringLiteral("Pils"))->GroupCell, CellOf(*header, QStringLiteral("Lager")));
}

TEST_F(ProductsHeader, OnlyItemsListsProductsWithoutGroups)
{
    const QList<int> labels{2, 0, 4, 1, 3, 9};
    const auto header = Make(vlItems, &labels);
    EXPECT_EQ(header->GroupDepth(), 0);
    for (int plu : {105, 103, 101, 106})
        Indexes(*header, plu);
    EXPECT_EQ(Indexes(*header, 103), (std::vector<int>{1}));
    EXPECT_EQ(Indexes(*header, 106), (std::vector<int>{}));
    ASSERT_EQ(header->Count(), 3);
    QStringList rows;
    for (int i = 0; i < header->Count(); ++i)
        rows << header->Items(i)->Caption();
    EXPECT_EQ(rows.join(u','), QStringLiteral("101 Ale  Ale short A101 ,103 Pils S-103 Pils short A103 ,105 Soup  Soup short A105 "));
}

TEST_F(ProductsHeader, KeysOfEachKindOfRecord)
{
    TProductsHeader header;
    auto ticket = FixtureTicket(1);
    const auto line = Line(103);
    TStockTicket stock;
    stock.PLU = 104;
    TEntranceAction entrance;
    entrance.PLU = 105;
    TCheckRecordEx till;
    till.cValue = Money::Parse(u"101.75");
    EXPECT_EQ(header.GetSaleKeyValue(*line, *ticket, 0).value<Money>(), Money::FromInt(103));
    EXPECT_EQ(header.GetStockKeyValue(stock, 0).toInt(), 104);
    EXPECT_EQ(header.GetEntranceKeyValue(entrance, 0).toInt(), 105);
    EXPECT_EQ(header.GetCheckExKeyValue(till, 0).toLongLong(), 101);
}

// ---- clients ----

// Members (1) is the only client group. Clients: 7 Eva van Dijk and 9 Bo Lind of Members, 8 the
// company Acme Ltd of group 4, which Cltype.DB lacks.
class ClientsHeader : public FilterItemsFixture {
protected:
    void SetUp() override
    {
        FilterItemsFixture::SetUp();
        CreateClientGroupTable(ClientsFolder, {{1, QStringLiteral("Members")}});
        CreateClientsTable(ClientsFolder);
        const auto client = [](int id, const char *first, const char *middle, const char *name, int sex, int group) {
            TClientRow row;
            row.ID = id;
            row.FirstName = QString::fromLatin1(first);
            row.MidName = QString::fromLatin1(middle);
            row.Name = QString::fromLatin1(name);
            row.Sex = sex;
            row.Group = group;
            return row;
        };
        AppendClients(ClientsFolder, {client(7, "Eva", "van", "Dijk", 1, 1), client(8, "ignored", "", "Acme Ltd", 2, 4),
                                      client(9, "Bo", "", "Lind", 0, 1)});
    }

    static std::unique_ptr<TDimensionHeader> Make(int viewLevel, const QList<int> *labels = nullptr)
    {
        auto header = std::make_unique<TClientsHeader>();
        header->Create(viewLevel, labels);
        return header;
    }

    // The key of a ticket of that sale type and number.
    static QVariant TicketKey(TDimensionHeader &header, int saleType, int number)
    {
        const auto ticket = FixtureTicket(1, 1, saleType, number);
        return header.GetSaleKeyValue(*Line(101), *ticket, 0);
    }
};

TEST_F(ClientsHeader, ClientsUnderTheirGroupsMadeOnce)
{
    const auto header = Make(vlAll);
    EXPECT_EQ(header->Count(), 0);
    struct TStep {
        int saleType, number;
        std::vector<int> indexes;
    };
    const TStep steps[] = {
        {N_SALETYPE_CLIENT, 7, {0, 1}},
        {N_SALETYPE_CLIENT, 8, {2, 3}},
        {N_SALETYPE_CLIENT, 7, {0, 1}},
        {N_SALETYPE_TABLE, 12, {4, 5}},    // no client: client 0
        {N_SALETYPE_CLIENT, 55, {6, 5}},   // no such client
        {N_SALETYPE_CLIENT, 9, {7, 1}},
        {N_SALETYPE_CASH, 0, {4, 5}},
    };
    for (const TStep &step : steps)
        EXPECT_EQ(Indexes(*header, TicketKey(*header, step.saleType, step.number)), step.indexes)
            << step.saleType << " " << step.number;
    EXPECT_EQ(DimensionCellsText(*header),
              QStringLiteral("*COMMON,(Not on client),(Not on client),*GROUP 4,Acme Ltd,*Members,Lind Bo,van Dijk Eva"));
    TEntranceAction entrance;
    entrance.ClientId = 9;
    EXPECT_EQ(Indexes(*header, header->GetEntranceKeyValue(entrance, 0)), (std::vector<int>{7, 1}));
}

TEST_F(ClientsHeader, OnlyItemsWithLabels)
{
    const QList<int> labels{1, 0, 5};
    const auto header = Make(vlItems, &labels);
    EXPECT_EQ(Indexes(*header, TicketKey(*header, N_SALETYPE_CLIENT, 8)), (std::vector<int>{0}));
    EXPECT_EQ(Indexes(*header, TicketKey(*header, N_SALETYPE_CLIENT, 55)), (std::vector<int>{1}));
    EXPECT_EQ(Indexes(*header, TicketKey(*header, N_SALETYPE_CLIENT, 7)), (std::vector<int>{2}));
    QStringList rows;
    for (int i = 0; i < header->Count(); ++i)
        rows << QStringLiteral("[%1]").arg(header->Items(i)->Caption());
    EXPECT_EQ(rows.join(u','), QStringLiteral("[(Not on client) ],[7 van Dijk Eva ],[8 Acme Ltd ]"));
}

TEST_F(ClientsHeader, MissingClientTableRaises)
{
    QFile::remove(ClientsFolder + QStringLiteral("/Cliens.DB"));
    try {
        Make(vlAll);
        FAIL() << "no error";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not read "))) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains(QStringLiteral("Cliens.DB"))) << error.Message().toStdString();
    }
}

// ---- tickets and remarks ----

class TicketHeaders : public FilterItemsFixture {
protected:
    void SetUp() override
    {
        FilterItemsFixture::SetUp();
        for (const auto &[plu, name] : {std::pair{101, "Ale"}, std::pair{102, "Cola"}}) {
            auto product = std::make_unique<TProductInfo>();
            product->SetID(plu);
            product->LongName = QString::fromLatin1(name);
            product->Article = QStringLiteral("A%1").arg(plu);
            Products.Add(std::move(product));
        }
    }

    static std::unique_ptr<TTicket> Ticket(int station, int number, int hour, int minute, int second,
                                           std::initializer_list<int> plus)
    {
        auto ticket = FixtureTicket(station);
        ticket->TicketHeader.nTicket = number;
        ticket->TicketHeader.dDateTime = ReportDay(2024, 5, 2) + (hour * 3600 + minute * 60 + second) / 86400.0;
        for (int plu : plus)
            ticket->AddProduct(Line(plu));
        return ticket;
    }

    // The keys of every line of the tickets, in order.
    static QList<int> Keys(TDimensionHeader &header, const std::vector<std::unique_ptr<TTicket>> &tickets)
    {
        QList<int> keys;
        for (const auto &ticket : tickets)
            for (const auto &line : ticket->Products())
                keys << header.GetSaleKeyValue(*line, *ticket, 0).toInt();
        return keys;
    }

    TProductsList Products;
};

TEST_F(TicketHeaders, TicketLinesOnePerTicketTimeAndProduct)
{
    const QList<int> labels{0, 2, 3, 4, 5, 9};
    TTicketHeader header;
    header.SetProducts(&Products);
    header.Create(vlItems, &labels);
    std::vector<std::unique_ptr<TTicket>> tickets;
    tickets.push_back(Ticket(1, 12, 10, 15, 30, {102, 101, 102}));
    tickets.push_back(Ticket(2, 3, 9, 0, 0, {777}));
    // A new text before the others moves them: keys are positions at the time of keying.
    EXPECT_EQ(Keys(header, tickets), (QList<int>{0, 0, 1, 0}));
    QStringList rows;
    for (int i = 0; i < header.Count(); ++i)
        rows << QStringLiteral("%1:%2").arg(header.Items(i)->KeyValue().toInt()).arg(header.Items(i)->Caption());
    EXPECT_EQ(rows.join(u','), QStringLiteral("0:3   777 POS2 ,1:12 Ale A101 101 POS1 ,2:12 Cola A102 102 POS1 "));
    EXPECT_EQ(Indexes(header, 2), (std::vector<int>{0}));
    EXPECT_EQ(Indexes(header, 0), (std::vector<int>{1}));
    EXPECT_EQ(Indexes(header, 2), (std::vector<int>{0}));
    for (const QVariant &key : {QVariant(), QVariant(-1), QVariant(3)})
        EXPECT_TRUE(Indexes(header, key).empty()) << key.toString().toStdString();
    EXPECT_EQ(header.GroupDepth(), 0);

    // A till check record keys the same way: its account as ticket, its value as PLU.
    TCheckRecordEx till;
    till.dtDateIn = tickets[0]->TicketHeader.dDateTime;
    till.nAccount = 12;
    till.cValue = Money::Parse(u"101.9");
    till.nPos = 4;
    EXPECT_EQ(header.GetCheckExKeyValue(till, 0).toInt(), 1);
    EXPECT_EQ(header.Count(), 3);
}

TEST_F(TicketHeaders, TicketsOnePerTicketTimeAndStation)
{
    const QList<int> labels{0, 5, 2};
    TTicketHeader2 header;
    header.SetProducts(&Products);
    header.Create(vlItems, &labels);
    std::vector<std::unique_ptr<TTicket>> tickets;
    tickets.push_back(Ticket(2, 12, 10, 15, 30, {102, 101, 101, 102, 101}));
    tickets.push_back(Ticket(1, 12, 10, 15, 30, {101}));   // the same number on another station
    EXPECT_EQ(Keys(header, tickets), (QList<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(DimensionCellsText(header), QStringLiteral("12 POS1 Ale,12 POS2 Cola"));
}

TEST_F(TicketHeaders, RemarksMergeWithoutRegardToCase)
{
    TTicketRemarksHeader header;
    header.Create(vlItems, nullptr);
    std::vector<std::unique_ptr<TTicket>> tickets;
    for (const char *remark : {"late", "LATE", "", "allergy", "", "Late"}) {
        tickets.push_back(Ticket(1, 1, 12, 0, 0, {101}));
        tickets.back()->Remark = QString::fromLatin1(remark);
    }
    EXPECT_EQ(Keys(header, tickets), (QList<int>{0, 0, 1, 0, 2, 1}));
    EXPECT_EQ(DimensionCellsText(header), QStringLiteral("ALLERGY,LATE,NOT DEFINED"));
    // Cells answer their position now, not the one they were made at.
    EXPECT_EQ(CellOf(header, QStringLiteral("LATE"))->KeyValue(), QVariant(1));
    EXPECT_EQ(CellOf(header, QStringLiteral("NOT DEFINED"))->KeyValue(), QVariant(2));
    EXPECT_EQ(Indexes(header, 2), (std::vector<int>{0}));
    EXPECT_EQ(CellOf(header, QStringLiteral("NOT DEFINED"))->KeyIndex, 0);
    header.Clear();
    EXPECT_EQ(header.Count(), 0);
    EXPECT_TRUE(Indexes(header, 0).empty());
}

TEST(RecordHeaderClasses, RegisteredUnderTheirNumbers)
{
    RegisterStandardDimensionClasses();
    const std::pair<int, const TDimensionClass *> classes[] = {
        {1, &DimensionClassOf<TProductsHeader>()}, {5, &DimensionClassOf<TClientsHeader>()},
        {9, &DimensionClassOf<TTimeHeader>()},     {22, &DimensionClassOf<TTicketRemarksHeader>()},
        {23, &DimensionClassOf<TTicketHeader2>()},
    };
    for (const auto &[number, dimension] : classes)
        EXPECT_EQ(FindDimensionClass(number), dimension) << number;
    EXPECT_EQ(FindDimensionClass(23)->Name(), QStringLiteral("TICKET"));
    EXPECT_EQ(FindDimensionClass(22)->Name(), QStringLiteral("TICKET REMARKS"));
}

} // namespace RecordHeadersTests
