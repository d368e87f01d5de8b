#include "tickets/SaleDoc.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "core/Services.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "testing/WholeAtEveryKill.h"
#include "tickets/tests/SaleDetailFields.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace SaleDocTests {

Money DM(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// A document class with its own tables in the test folder: the header keeps the two percentages,
// new documents are numbered from 100.
class TStoredDoc : public TSaleDoc {
public:
    using TSaleDoc::TSaleDoc;
    int NextID = 100;

protected:
    QString DocTableName() const override { return QStringLiteral("SALEDOC.DBF"); }
    QString DetailTableName() const override { return QStringLiteral("SALEDET.DBF"); }
    int GetDocumentID() override { return NextID++; }
    bool OnSaveHeader() override
    {
        DocTable()->FieldByName(QStringLiteral("DISC_PERC")).SetAsCurrencyRaw(DiscountPercent().Raw());
        DocTable()->FieldByName(QStringLiteral("CLIEN_PERC")).SetAsCurrencyRaw(ClientDiscountPercent().Raw());
        return true;
    }
};

} // namespace SaleDocTests

using namespace SaleDocTests;

// Products (VAT 21 %, price 10.00 unless said): 1 "Cola", 2 "Deposit" (0.10), 3 "Burger", 4 "Fries",
// 5 "Menu" (20.00, an arrangement of one burger and two fries), 6 "Beer" with the deposit as linked
// product at 0.15, 7 "Gone" (in the list, not in the table). Every product allows any discount
// unless a test says otherwise.
class SaleDocFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
        Data.VATS = {DM("21"), DM("6"), DM("-1"), DM("-1"), DM("-1")};
        SetDravikData(&Data);
        struct Row { int plu; const char *name; const char *price; int linked; const char *linkedPrice; int arrangement; };
        std::vector<QVariantList> rows;
        for (const Row &r : {Row{1, "Cola", "10", 0, "0", 0}, {2, "Deposit", "0.10", 0, "0", 0}, {3, "Burger", "10", 0, "0", 0},
                             {4, "Fries", "10", 0, "0", 0}, {5, "Menu", "20", 0, "0", 1}, {6, "Beer", "10", 2, "0.15", 0}}) {
            QVariantList row(ProductTableMinFields);
            row[PR_PLU] = r.plu;
            row[PR_LONGNAME] = QString::fromLatin1(r.name);
            row[PR_VATID] = 1;
            row[PR_PRICE1] = Cash(r.price);
            row[PR_NON_SALE] = r.arrangement;
            row[PR_EX_RECUPELPLU] = r.linked;
            row[PR_EX_RECUPELAMT] = Cash(r.linkedPrice);
            row[PR_EX_DISCOUNT] = 1;
            row[PR_EX_DISCVALUE] = Cash("100");
            rows.push_back(row);
        }
        MakeTable(Dir.path(), "PRODUCT.DBF",
                  PositionalFields(ProductTableMinFields,
                                   {{PR_PLU, {"N_PLU", ftInteger}}, {PR_PRICE1, {"PRICE1", ftCurrency}},
                                    {PR_LONGNAME, {"LONGNAME", ftString, 30}}, {PR_EX_RECUPELAMT, {"RECUPAMT", ftCurrency}},
                                    {PR_EX_DISCVALUE, {"DISCVALUE", ftCurrency}}}),
                  rows);
        MakeTable(Dir.path(), "MENU.DBF", {{"N_PLU", ftInteger}, {"N_MPLU", ftInteger}, {"N_QTY", ftInteger}},
                  {{5, 3, 1}, {5, 99, 1}, {5, 4, 2}});
        Dravik.SetDatabaseName(QStringLiteral("DRAVIK"));
        Dravik.SetParam(QStringLiteral("PATH"), Dir.path());
        Dravik.Open();
        CreateProductsList(Dir.path());
        for (int plu = 1; plu <= 6; ++plu)
            P[plu] = ProductsList()->SeekProduct(plu);
        ASSERT_NE(P[6], nullptr);
        auto gone = std::make_unique<TProductInfo>();
        gone->SetID(7);
        P[7] = gone.get();
        ProductsList()->Add(std::move(gone));
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        DestroyProductsList();
        Dravik.Close();
        SetDravikData(nullptr);
    }

    // A line of the document, not in its list, at quantity × unit price.
    std::unique_ptr<TSaleItem> Line(TSaleDoc &doc, TProductInfo *product, int qty, const char *unitPrice)
    {
        std::unique_ptr<TSaleItem> line = doc.CreateSaleItem();
        line->SetProduct(product);
        line->SetQty(qty);
        line->SetUnitPrice(DM(unitPrice));
        return line;
    }

    QTemporaryDir Dir;
    TDravikData Data;
    TDatabase Dravik;
    TProductInfo *P[8] = {};
    QStringList Boxes;   // the texts of the message boxes shown
};

TEST_F(SaleDocFixture, DiscountSequence)
{
    struct Case {
        const char *sequence;
        const char *client, *line, *doc;
        int promoType;
        const char *promo;
        int capMode;
        const char *capValue;
        int qty;
        const char *unitPrice;
        const char *c, *p, *d, *t, *total;
    };
    const Case cases[] = {
        // Percentages of what the steps before left.
        {"C+P+D+T", "10", "5", "0", 1, "0", 1, "100", 1, "100", "10", "0", "4.50", "0", "14.50"},
        {"C+P+D+T", "10", "5", "5", 1, "0", 1, "100", 1, "100", "10", "0", "4.50", "4.28", "18.78"},
        {"c + p + d + t", "10", "0", "0", 1, "10", 1, "100", 1, "100", "10", "9", "0", "0", "19"},
        // The larger of the step and the steps before.
        {"D^C+P+T", "10", "5", "0", 1, "0", 1, "100", 1, "100", "10", "0", "0", "0", "10"},
        {"D^C+P+T", "3", "5", "0", 1, "0", 1, "100", 1, "100", "0", "0", "5", "0", "5"},
        // The steps before win; this step wins.
        {"D>C+P+T", "10", "5", "0", 1, "0", 1, "100", 1, "100", "0", "0", "5", "0", "5"},
        {"D+P+T>C", "10", "0", "0", 1, "0", 1, "100", 1, "100", "10", "0", "0", "0", "10"},
        {"D<C+P+T", "10", "5", "0", 1, "0", 1, "100", 1, "100", "10", "0", "0", "0", "10"},
        {"C+D+T<P", "10", "5", "0", 1, "20", 1, "100", 1, "100", "0", "20", "0", "0", "20"},
        {"C+D+T^P", "10", "5", "0", 1, "10", 1, "100", 1, "100", "10", "0", "4.50", "0", "14.50"},
        {"C+D+T>P", "10", "0", "0", 1, "10", 1, "100", 1, "100", "10", "0", "0", "0", "10"},
        // Promotions by kind: per unit (special price, quantity set), an amount (product set).
        {"C+P+D+T", "0", "0", "0", 0, "1.2345", 1, "100", 2, "50", "0", "2.47", "0", "0", "2.47"},
        {"C+P+D+T", "0", "0", "0", 4, "1", 1, "100", 3, "10", "0", "3", "0", "0", "3"},
        {"C+P+D+T", "10", "0", "0", 3, "7", 1, "100", 1, "100", "10", "7", "0", "0", "17"},
        // The cap, taken back from the last step on.
        {"C+P+D+T", "10", "5", "0", 1, "0", 0, "0", 1, "100", "0", "0", "0", "0", "0"},
        {"C+P+D+T", "10", "0", "5", 1, "0", 1, "10", 1, "100", "10", "0", "0", "0", "10"},
        {"C+P+D+T", "10", "5", "0", 1, "0", 1, "5", 1, "100", "5", "0", "0", "0", "5"},
        {"C+P+D+T", "10", "5", "5", 1, "0", 1, "12", 1, "100", "10", "0", "2", "0", "12"},
        {"C+P+D+T", "10", "0", "0", 1, "0", 2, "3", 2, "50", "6", "0", "0", "0", "6"},
        // A setting that does not decode is client, promotion, line, document, summed.
        {"C+P+D", "10", "5", "0", 1, "0", 1, "100", 1, "100", "10", "0", "4.50", "0", "14.50"},
        {"X+P+D+T", "10", "5", "0", 1, "0", 1, "100", 1, "100", "10", "0", "4.50", "0", "14.50"},
        {"D^C^P", "10", "5", "0", 1, "0", 1, "100", 1, "100", "10", "0", "4.50", "0", "14.50"},
    };
    for (const Case &c : cases) {
        Data.DecodeDiscountMode(QString::fromLatin1(c.sequence));
        P[1]->DiscountMode = c.capMode;
        P[1]->DiscountValue = DM(c.capValue);
        TSaleDoc doc(Dir.path());
        doc.SetClientDiscountPercent(DM(c.client));
        doc.SetDiscountPercent(DM(c.doc));
        std::unique_ptr<TSaleItem> line = Line(doc, P[1], c.qty, c.unitPrice);
        line->FPromoType = c.promoType;
        line->FPromoPercent = DM(c.promo);
        line->SetDiscountPercent(DM(c.line));
        const std::string label = std::string(c.sequence) + " C" + c.client + " D" + c.line + " T" + c.doc + " P" + c.promo
                                  + " cap " + std::to_string(c.capMode) + "/" + c.capValue;
        EXPECT_EQ(line->FClientDiscount, DM(c.c)) << label;
        EXPECT_EQ(line->FPromoDiscount, DM(c.p)) << label;
        EXPECT_EQ(line->FProductDiscount, DM(c.d)) << label;
        EXPECT_EQ(line->FDocDiscount, DM(c.t)) << label;
        EXPECT_EQ(line->FDiscount, DM(c.total)) << label;
    }
}

TEST_F(SaleDocFixture, SubLinesAndMenusShareTheDiscount)
{
    TSaleDoc doc(Dir.path());
    doc.SetClientDiscountPercent(DM("10"));
    // A menu of 20.00 with components of 12.00 and 6.00: the components carry their part of the
    // menu's discount, the menu keeps the rest; a product set's promotion sits on its components.
    std::unique_ptr<TSaleItem> menu = Line(doc, P[5], 1, "20");
    menu->IsMenu = true;
    menu->FPromoType = 3;
    std::unique_ptr<TSaleItem> burger = Line(doc, P[3], 1, "12");
    burger->FPromoType = 3;
    burger->FPromoPercent = DM("1");
    menu->Add(std::move(burger));
    menu->Add(Line(doc, P[4], 1, "6"));
    menu->SetDiscountPercent(DM("5"));
    EXPECT_EQ(menu->Items(0)->DiscountPercent(), DM("5"));
    EXPECT_EQ(menu->Items(0)->FClientDiscount, DM("1.20"));
    EXPECT_EQ(menu->Items(0)->FPromoDiscount, DM("1"));
    EXPECT_EQ(menu->Items(1)->FClientDiscount, DM("0.60"));
    EXPECT_EQ(menu->GetClientDiscount(), DM("2"));              // 10 % of the menu's 20.00
    EXPECT_EQ(menu->FClientDiscount, DM("0.20"));
    EXPECT_EQ(menu->FPromoDiscount, Money());
    EXPECT_EQ(menu->GetPromoDiscount(), DM("1"));
    EXPECT_EQ(menu->GetProdDiscount(), DM("0.90"));              // 5 % of the 18.00 the client step left
    EXPECT_EQ(menu->FDiscount, menu->FClientDiscount + menu->FProductDiscount + menu->FDocDiscount);

    // Any other line: its sub-lines take its discount percentage.
    std::unique_ptr<TSaleItem> beer = Line(doc, P[6], 2, "10");
    beer->Add(Line(doc, P[2], 2, "0.15"));
    beer->SetDiscountPercent(DM("10"));
    EXPECT_EQ(beer->FClientDiscount, DM("2"));
    EXPECT_EQ(beer->FProductDiscount, DM("1.80"));
    EXPECT_EQ(beer->Items(0)->DiscountPercent(), DM("10"));
    EXPECT_EQ(beer->Items(0)->FClientDiscount, DM("0.03"));
}

TEST_F(SaleDocFixture, AddingProducts)
{
    TSaleDoc doc(Dir.path());
    doc.SetVatInclude(true);
    QList<int> offered;
    doc.BeforeAddProduct = [&](TSaleItem &line) { offered << line.GetPLU(); };

    // The linked product comes along at its own price and the added quantity.
    ASSERT_TRUE(doc.AddProduct(P[6], 2));
    ASSERT_EQ(doc.Count(), 1);
    TSaleItem &beer = *doc.GetItems(0);
    ASSERT_EQ(beer.Count(), 1);
    EXPECT_EQ(beer.Items(0)->GetPLU(), 2);
    EXPECT_EQ(beer.Items(0)->Qty(), 2);
    EXPECT_EQ(beer.Items(0)->UnitPrice(), DM("0.15"));
    EXPECT_EQ(beer.Items(0)->FMaster, &beer);
    EXPECT_TRUE(beer.VatInclude());

    // The same product again joins the line.
    ASSERT_TRUE(doc.AddProduct(P[6], 1));
    EXPECT_EQ(doc.Count(), 1);
    EXPECT_EQ(beer.Qty(), 3);
    EXPECT_EQ(beer.Items(0)->Qty(), 3);

    // A menu's components come from the menu table (an unknown component is left out), per menu.
    ASSERT_TRUE(doc.AddProduct(P[5], 2));
    ASSERT_EQ(doc.Count(), 2);
    TSaleItem &menu = *doc.GetItems(1);
    EXPECT_TRUE(menu.IsMenu);
    ASSERT_EQ(menu.Count(), 2);
    EXPECT_EQ(menu.Items(0)->GetPLU(), 3);
    EXPECT_EQ(menu.Items(0)->Qty(), 2);
    EXPECT_EQ(menu.Items(1)->Qty(), 4);
    EXPECT_EQ(menu.Items(1)->Price(), DM("40"));
    // Down to one menu the components stay, in proportion.
    QList<TSaleItem *> rescaled;
    doc.OnChangeDetails = [&](TSaleItem &line) { rescaled << &line; };
    menu.SetQty(1);
    EXPECT_EQ(rescaled, (QList<TSaleItem *>{&menu}));
    ASSERT_EQ(menu.Count(), 2);
    EXPECT_EQ(menu.Items(0)->Qty(), 1);
    EXPECT_EQ(menu.Items(1)->Qty(), 2);

    EXPECT_EQ(offered, (QList<int>{6, 6, 5}));
    EXPECT_EQ(doc.RecordCount(), 5);
    EXPECT_EQ(doc.DataSource()->rowCount(), 2);
    EXPECT_EQ(doc.DataSource()->Owner(), &doc);

    // Not in the product table: nothing is added.
    EXPECT_FALSE(doc.AddProduct(P[7], 1));
    EXPECT_FALSE(doc.AddProduct(nullptr, 1));
    EXPECT_EQ(doc.Count(), 2);
}

TEST_F(SaleDocFixture, HeaderValuesReachEveryLine)
{
    TSaleDoc doc(Dir.path());
    EXPECT_EQ(doc.PriceLevel(), 1);
    EXPECT_EQ(doc.DocDate(), doc.CreateAt);
    ASSERT_TRUE(doc.AddProduct(P[1], 2));
    ASSERT_TRUE(doc.AddProduct(P[3], 1));
    doc.SetVatInclude(true);
    EXPECT_EQ(doc.GetItems(1)->UnitPrice(), DM("10"));
    doc.SetVatInclude(false);
    EXPECT_EQ(doc.GetItems(1)->UnitPrice(), DM("8.2645"));
    doc.SetClientDiscountPercent(DM("10"));
    EXPECT_EQ(doc.GetItems(0)->FClientDiscount, DM("1.65"));
    doc.SetDiscountPercent(DM("5"));
    EXPECT_EQ(doc.GetItems(1)->FDocDiscount, DM("0.37"));
    EXPECT_EQ(doc.GetTotalNetto(), DM("24.7935") - DM("2.39") - DM("1.20"));
    doc.SetClientID(12);
    EXPECT_EQ(doc.ClientID(), 12);

    // The grid reads and writes the lines through their value IDs.
    TSaleDocSource &source = *doc.DataSource();
    source.SetColumns({TqColumn{.Tag = 5, .Caption = QStringLiteral("Qty"), .Kind = TqColumnKind::Integer}});
    source.SetEditable(true);
    EXPECT_EQ(source.data(source.index(0, 0)).toInt(), 2);
    EXPECT_TRUE(source.setData(source.index(0, 0), 4));
    EXPECT_EQ(doc.GetItems(0)->Qty(), 4);

    doc.DeleteItem(doc.GetItems(0));
    EXPECT_EQ(doc.Count(), 1);
    EXPECT_EQ(source.rowCount(), 1);
    doc.BeginUpdate();
    doc.Clear();
    doc.EndUpdate();
    EXPECT_EQ(source.rowCount(), 0);
    doc.EndUpdate();                   // not below 0
    doc.BeginUpdate();
    doc.EndUpdate();
}

// A document of goods handed over takes no quantity below 0: typed in its grid it is refused with
// the line named and the line keeps its quantity; a document that takes returns takes it.
TEST_F(SaleDocFixture, QuantitiesBelowZeroWhereTheDocumentTakesNone)
{
    class THandedOver : public TSaleDoc {
    public:
        using TSaleDoc::TSaleDoc;
        bool TakesNegativeQty() const override { return false; }
    };
    struct Case {
        const char *Name;
        bool Returns;
        QVariant Typed;
        int Qty;
        const char *Told;
    };
    const Case cases[] = {
        {"handed over, -3", false, -3, 2, "Line 2 (Burger): A quantity below 0 can not be taken: -3"},
        {"handed over, typed text", false, QStringLiteral("-3"), 2, "Line 2 (Burger): A quantity below 0 can not be taken: -3"},
        {"handed over, 0", false, 0, 0, ""},
        {"handed over, 5", false, 5, 5, ""},
        {"a return", true, -3, -3, ""},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TSaleDoc> doc = c.Returns ? std::make_unique<TSaleDoc>(Dir.path()) : std::make_unique<THandedOver>(Dir.path());
        ASSERT_TRUE(doc->AddProduct(P[1], 1));
        ASSERT_TRUE(doc->AddProduct(P[3], 2));
        TSaleDocSource &source = *doc->DataSource();
        source.SetColumns({TqColumn{.Tag = 5, .Caption = QStringLiteral("Qty"), .Kind = TqColumnKind::Integer}});
        source.SetEditable(true);
        Boxes.clear();
        source.setData(source.index(1, 0), c.Typed);
        EXPECT_EQ(doc->GetItems(1)->Qty(), c.Qty) << c.Name;
        EXPECT_EQ(Boxes.join(u'\n'), QString::fromLatin1(c.Told)) << c.Name;
        // Nor does any other way of setting the value take it.
        doc->GetItems(0)->SetValue(5, -1);
        EXPECT_EQ(doc->GetItems(0)->Qty(), c.Returns ? -1 : 1) << c.Name;
    }
}

// The clients module as the document meets it: three clients, one of them without sales terms.
class TClientsForSale final : public IClientLookup {
public:
    bool FindClient(int id, TClientSaleTerms &terms) override
    {
        switch (id) {
        case 7: terms = {.HasSalesTerms = true, .Discount = DM("10")}; return true;
        case 8: terms = {.HasSalesTerms = true, .Discount = DM("0")}; return true;
        case 9: terms = {}; return true;
        default: return false;
        }
    }
};

TEST_F(SaleDocFixture, AClientBringsItsDiscount)
{
    TSaleDoc doc(Dir.path());
    ASSERT_TRUE(doc.AddProduct(P[1], 2));
    Services().ClientLookup.Provide(std::make_shared<TClientsForSale>());
    struct Step { int id; int clientID; const char *percent; const char *lineDiscount; };
    const Step steps[] = {
        {7, 7, "10", "1.65"},    // 10 % of 16.5289 (two at 10.00 without VAT)
        {9, 9, "10", "1.65"},    // no sales terms: the percentage stays
        {8, 8, "0", "0"},        // terms of 0 %
        {7, 7, "10", "1.65"},
        {42, 0, "0", "0"},       // unknown: no client, no client discount
        {0, 0, "0", "0"},
    };
    for (const Step &step : steps) {
        doc.SetClientID(step.id);
        EXPECT_EQ(doc.ClientID(), step.clientID) << step.id;
        EXPECT_EQ(doc.ClientDiscountPercent(), DM(step.percent)) << step.id;
        EXPECT_EQ(doc.GetItems(0)->FClientDiscount, DM(step.lineDiscount)) << step.id;
    }
    // Without the clients module only the number is kept.
    Services().ClientLookup.Provide(nullptr);
    doc.SetClientDiscountPercent(DM("5"));
    doc.SetClientID(42);
    EXPECT_EQ(doc.ClientID(), 42);
    EXPECT_EQ(doc.ClientDiscountPercent(), DM("5"));
}

class SaleDocStore : public SaleDocFixture {
protected:
    void SetUp() override
    {
        SaleDocFixture::SetUp();
        // A sale document's header keeps the state, which its save writes last.
        MakeTable(Dir.path(), "SALEDOC.DBF", {{"ID", ftInteger}, {"DISC_PERC", ftCurrency}, {"CLIEN_PERC", ftCurrency}, {"STATE", ftInteger}}, {});
        TTable detail;
        detail.SetDatabaseName(Dir.path());
        detail.SetTableName(QStringLiteral("SALEDET.DBF"));
        AddSaleDetailFields(detail.FieldDefs());
        detail.IndexDefs().Add(QStringLiteral("DocID"), QStringLiteral("DOCID"), 0);
        detail.CreateTable();
    }

    // The detail rows of document `id`, in index order.
    void OpenRows(TTable &table, int id)
    {
        table.SetDatabaseName(Dir.path());
        table.SetTableName(QStringLiteral("SALEDET.DBF"));
        table.Open();
        table.SetIndexName(QStringLiteral("DocID"));
        table.SetRange({id}, {id});
    }
    // ID/PARENTID/PLU of the rows of document `id`.
    QStringList Rows(int id)
    {
        TTable table;
        OpenRows(table, id);
        QStringList rows;
        for (table.First(); !table.Eof(); table.Next())
            rows << QStringLiteral("%1/%2/%3").arg(table.FieldByName("ID").AsInteger())
                        .arg(table.FieldByName("PARENTID").AsInteger()).arg(table.FieldByName("PLU").AsInteger());
        return rows;
    }
    // Every value of every row of document `id`.
    std::vector<QVariantList> Values(int id)
    {
        TTable table;
        OpenRows(table, id);
        std::vector<QVariantList> rows;
        for (table.First(); !table.Eof(); table.Next()) {
            QVariantList row;
            for (int i = 0; i < table.FieldCount(); ++i)
                row << table.Fields(i).Value();
            rows.push_back(row);
        }
        return rows;
    }
    int HeaderRows()
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName(QStringLiteral("SALEDOC.DBF"));
        table.Open();
        int count = 0;
        for (table.First(); !table.Eof(); table.Next())
            ++count;
        return count;
    }
};

TEST_F(SaleDocStore, SavedLoadedAndDeleted)
{
    // Another document's rows stay whatever this one does.
    TStoredDoc other(Dir.path());
    ASSERT_TRUE(other.AddProduct(P[1], 1));
    ASSERT_TRUE(other.SaveToDataSet());
    EXPECT_EQ(other.ID(), 100);

    TStoredDoc doc(Dir.path());
    doc.NextID = 200;
    doc.SetDiscountPercent(DM("5"));
    ASSERT_TRUE(doc.AddProduct(P[5], 1));   // menu with two components
    ASSERT_TRUE(doc.AddProduct(P[6], 1));   // beer with its deposit
    ASSERT_TRUE(doc.AddProduct(P[1], 3));
    ASSERT_TRUE(doc.SaveToDataSet());
    EXPECT_EQ(doc.ID(), 200);
    EXPECT_EQ(Rows(200), (QStringList{"1/0/5", "2/1/3", "3/1/4", "4/0/6", "5/4/2", "6/0/1"}));

    // Saved again without a component: the last row goes, the rest are numbered anew.
    doc.DeleteItem(doc.GetItems(0)->Items(0));
    ASSERT_TRUE(doc.SaveToDataSet());
    EXPECT_EQ(Rows(200), (QStringList{"1/0/5", "2/1/4", "3/0/6", "4/3/2", "5/0/1"}));
    EXPECT_EQ(Rows(100), (QStringList{"1/0/1"}));
    EXPECT_EQ(HeaderRows(), 2);

    TStoredDoc read(Dir.path());
    ASSERT_TRUE(read.LoadFromDataSet(200));
    EXPECT_EQ(read.ID(), 200);
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read.RecordCount(), 5);
    EXPECT_TRUE(read.GetItems(0)->IsMenu);
    ASSERT_EQ(read.GetItems(1)->Count(), 1);
    EXPECT_EQ(read.GetItems(1)->Items(0)->GetPLU(), 2);
    EXPECT_EQ(read.GetTotalNetto(), doc.GetTotalNetto());
    EXPECT_EQ(read.DataSource()->rowCount(), 3);
    EXPECT_FALSE(read.LoadFromDataSet(999));

    ASSERT_TRUE(read.DeleteFromDataSet(200));
    EXPECT_TRUE(Rows(200).isEmpty());
    EXPECT_EQ(Rows(100), (QStringList{"1/0/1"}));
    EXPECT_EQ(HeaderRows(), 1);
    EXPECT_FALSE(read.DeleteFromDataSet(200));

    // A document class without number for new documents can not be saved.
    TStoredDoc unnumbered(Dir.path());
    unnumbered.NextID = 0;
    EXPECT_FALSE(unnumbered.SaveToDataSet());
    EXPECT_EQ(Boxes, (QStringList{"Can not save document. Reason: SALEDOC.DBF: The document has no number."}));
}

// A save killed before any of its writes leaves the document as it was or as saved, header and
// lines together, never a mix; saving again then writes nothing twice.
TEST_F(SaleDocStore, ASaveKilledAtAnyWriteLeavesTheOldDocumentOrTheNew)
{
    TStoredDoc doc(Dir.path());
    for (int plu : {1, 3, 4})
        ASSERT_TRUE(doc.AddProduct(P[plu], 1));
    ASSERT_TRUE(doc.SaveToDataSet());
    ASSERT_EQ(doc.ID(), 100);
    // Fewer top lines, more rows (a menu with its parts), another header value.
    const WholeAtEveryKill::TOperation save = [this](const QString &folder) {
        TStoredDoc again(folder);
        again.SetShowFailures(false);
        again.SetID(100);
        again.SetDiscountPercent(DM("5"));
        if (!again.AddProduct(P[5], 1) || !again.AddProduct(P[1], 2) || !again.SaveToDataSet())
            throw std::runtime_error(again.LastError().toStdString());
    };
    WholeAtEveryKill::TCheck check;
    check.Folders = {QStringLiteral(".")};
    check.Tables = {QStringLiteral("SALEDOC.DBF"), QStringLiteral("SALEDET.DBF")};
    check.Retry = save;
    const WholeAtEveryKill::TOutcome outcome = WholeAtEveryKill::Expect(Dir.path(), save, check);
    EXPECT_GT(outcome.Old, 0);
    EXPECT_GT(outcome.New, 0);
}

TEST_F(SaleDocStore, AFailedSaveLeavesThePreviousRows)
{
    TStoredDoc doc(Dir.path());
    for (int plu : {1, 3, 4})
        ASSERT_TRUE(doc.AddProduct(P[plu], 1));
    ASSERT_TRUE(doc.SaveToDataSet());
    const std::vector<QVariantList> saved = Values(100);
    ASSERT_EQ(saved.size(), 3u);

    // The third row can not hold its text: more rows, other quantities, and a failed save.
    for (int i = 0; i < 3; ++i)
        doc.GetItems(i)->SetQty(5);
    doc.GetItems(2)->SetDescription(QStringLiteral("Fries \u4e2d"));
    ASSERT_TRUE(doc.AddProduct(P[6], 1));
    EXPECT_FALSE(doc.SaveToDataSet());
    EXPECT_EQ(Values(100), saved);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith("Can not save document. Reason: ")) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains("SALEDET.DBF")) << Boxes[0].toStdString();

    // Fewer rows than stored, failing on the first.
    Boxes.clear();
    doc.Clear();
    ASSERT_TRUE(doc.AddProduct(P[4], 1));
    doc.GetItems(0)->SetDescription(QStringLiteral("\u4e2d"));
    EXPECT_FALSE(doc.SaveToDataSet());
    EXPECT_EQ(Values(100), saved);
    EXPECT_EQ(Boxes.size(), 1);
}

TEST_F(SaleDocStore, RowsOfUnknownProductsAreWrittenBackUnchanged)
{
    TStoredDoc doc(Dir.path());
    ASSERT_TRUE(doc.AddProduct(P[7], 1) == false);
    ASSERT_TRUE(doc.AddProduct(P[1], 2));
    ASSERT_TRUE(doc.AddProduct(P[3], 1));
    ASSERT_TRUE(doc.SaveToDataSet());
    // The second line's product is no longer sold: the row names a product the list lacks.
    {
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName(QStringLiteral("SALEDET.DBF"));
        table.Open();
        ASSERT_TRUE(table.Locate(QStringLiteral("ID"), {2}));
        table.Edit();
        table.FieldByName(QStringLiteral("PLU")).SetAsInteger(77);
        table.FieldByName(QStringLiteral("DISCOUNT")).SetAsCurrencyRaw(DM("1.25").Raw());
        table.Post();
    }
    const std::vector<QVariantList> stored = Values(100);

    TStoredDoc read(Dir.path());
    ASSERT_TRUE(read.LoadFromDataSet(100));
    ASSERT_EQ(read.Count(), 2);
    EXPECT_FALSE(read.GetItems(1)->IsProduct());
    read.SetDiscountPercent(DM("10"));   // recomputes every line
    ASSERT_TRUE(read.SaveToDataSet());
    const std::vector<QVariantList> again = Values(100);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1], stored[1]);
    EXPECT_NE(again[0], stored[0]);      // the known line took the new discount
}

TEST_F(SaleDocStore, LoadRangeMergesThePercentages)
{
    struct Case { const char *first, *second, *merged; };
    for (const Case &c : {Case{"5", "5", "5"}, Case{"5", "3", "0"}}) {
        QList<int> ids;
        for (const char *percent : {c.first, c.second}) {
            TStoredDoc doc(Dir.path());
            doc.NextID = 300 + ids.size();
            doc.SetDiscountPercent(DM(percent));
            doc.SetClientDiscountPercent(DM("2"));
            ASSERT_TRUE(doc.AddProduct(P[1], 1));
            ASSERT_TRUE(doc.SaveToDataSet());
            ids << doc.ID();
        }
        TStoredDoc merged(Dir.path());
        ASSERT_TRUE(merged.AddProduct(P[3], 1));   // the lines there go
        ASSERT_TRUE(merged.LoadRange({ids[0], 999, ids[1]}));
        EXPECT_EQ(merged.Count(), 2) << c.first << "/" << c.second;
        EXPECT_EQ(merged.DiscountPercent(), DM(c.merged)) << c.first << "/" << c.second;
        EXPECT_EQ(merged.ClientDiscountPercent(), DM("2"));
        const TSaleItem &line = *merged.GetItems(0);   // computed again with the merged percentages
        EXPECT_EQ(line.FDocDiscount, GetPercent(line.Price() - line.FClientDiscount, DM(c.merged)));
        EXPECT_NE(line.FClientDiscount, Money());
        ASSERT_TRUE(merged.DeleteFromDataSet(ids[0]));
        ASSERT_TRUE(merged.DeleteFromDataSet(ids[1]));
    }
    TStoredDoc none(Dir.path());
    EXPECT_FALSE(none.LoadRange({998, 999}));
    EXPECT_EQ(none.DiscountPercent(), Money());
}

TEST_F(SaleDocFixture, MissingTablesFailCleanly)
{
    // No header or detail table in the folder: an error box and false; the document stays usable.
    TStoredDoc doc(Dir.path());
    ASSERT_TRUE(doc.AddProduct(P[1], 1));
    EXPECT_FALSE(doc.SaveToDataSet());
    EXPECT_FALSE(Boxes.isEmpty());
    EXPECT_FALSE(doc.LoadFromDataSet(1));
    EXPECT_FALSE(doc.DeleteFromDataSet(1));
    EXPECT_EQ(doc.Count(), 1);

    // A document without tables keeps its lines in memory only.
    TSaleDoc memory(Dir.path());
    EXPECT_FALSE(memory.SaveToDataSet());
    EXPECT_FALSE(memory.LoadFromDataSet(1));

    // Without its product table nothing can be added.
    Dravik.Close();
    TSaleDoc lost(QDir::tempPath());
    EXPECT_FALSE(lost.AddProduct(P[1], 1));
    Dravik.Open();
    EXPECT_TRUE(lost.AddProduct(P[1], 1));
}
