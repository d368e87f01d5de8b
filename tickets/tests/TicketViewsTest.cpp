#include "tickets/TicketViews.h"

#include "core/DravikData.h"
#include "foundation/qmTree.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "testing/LogCapture.h"
#include "tickets/OrderNumberCounters.h"
#include "tickets/ProxiViewer.h"
#include "tickets/TicketModel.h"
#include "tickets/tests/LookupTables.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

namespace TicketViewsTests {

using namespace LookupTablesTest;

TCustomTicketItem *AddLine(TCustomTicketContext &ticket, int code, int extCode = 0)
{
    auto line = std::make_unique<TCustomTicketItem>();
    line->n_Code = code;
    line->n_ExtCode = extCode;
    return ticket.Add(std::move(line));
}

TCustomTicketItem *AddSubLine(TCustomTicketItem &parent, int code, int extCode = 0)
{
    auto line = std::make_unique<TCustomTicketItem>();
    line->n_Code = code;
    line->n_ExtCode = extCode;
    TCustomTicketItem *added = line.get();
    parent.Add(std::move(line), true);
    return added;
}

// A layout with the bands it is given, 10.4 pixels high; it records every tag asked for.
class FakeFormatter : public TTicketBoxFormatter {
public:
    explicit FakeFormatter(std::initializer_list<int> tags)
    {
        for (int tag : tags)
            Bands[tag] = {tag, 10.4, true};
    }
    TTicketViewBand *GetBand(int tag) override
    {
        Asked.push_back(tag);
        const auto it = Bands.find(tag);
        return it == Bands.end() ? nullptr : &it->second;
    }
    void SetCurrentLine(const TTicketBoxData *line) override { Current = line; }
    void BeforePrint(TTicketViewBand &band) override
    {
        if (HideOnBeforePrint)
            band.Visible = false;
        if (const auto it = Measured.find(band.Tag); it != Measured.end())
            band.Height = it->second;
    }
    std::map<int, TTicketViewBand> Bands;
    std::map<int, double> Measured;   // heights the before-print steps give, by tag
    std::vector<int> Asked;
    const TTicketBoxData *Current = nullptr;
    bool HideOnBeforePrint = false;
};

TEST(TicketViews, BandCodes)
{
    TCustomTicketContext ticket;
    TCustomTicketItem *menu = AddLine(ticket, N_CODE_PRODUCT, ITEM_EXT_CODE_START_MENU);
    TCustomTicketItem *part = AddSubLine(*menu, N_CODE_PRODUCT);
    TCustomTicketItem *plain = AddLine(ticket, N_CODE_PRODUCT);
    TCustomTicketItem *remark = AddSubLine(*plain, N_CODE_REMARK);
    TCustomTicketItem *deposit = AddSubLine(*plain, N_CODE_PRODUCT, ITEM_EXT_CODE_DEPOSIT_PRODUCT);
    TCustomTicketItem *block = AddLine(ticket, N_CODE_PRODUCT, ITEM_EXT_CODE_START_BLOCK);
    TCustomTicketItem *linked = AddSubLine(*block, N_CODE_PRODUCT);
    TCustomTicketItem *text = AddLine(ticket, N_CODE_TEXT);
    TCustomTicketItem *underText = AddSubLine(*text, N_CODE_REMARK);
    TCustomTicketItem *payment = AddLine(ticket, N_CODE_PAYMENT);
    const std::pair<TCustomTicketItem *, int> cases[] = {
        {menu, 72001}, {part, 73001}, {plain, 1}, {remark, 71063}, {deposit, 75001},
        {linked, 74001}, {underText, 71063}, {payment, 19},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(TItemView(*line).GetNCode(), expected) << "code " << line->n_Code;
}

TEST(TicketViews, DisplayLinesOfProductLines)
{
    TCustomTicketContext ticket;
    TCustomTicketItem *plain = AddLine(ticket, N_CODE_PRODUCT);
    TCustomTicketItem *discounted = AddLine(ticket, N_CODE_PRODUCT);
    discounted->n_ProductDiscount = Money::FromInt(1);
    discounted->n_TicketDiscount = Money::FromInt(1);
    TCustomTicketItem *withRemark = AddLine(ticket, N_CODE_PRODUCT);
    AddSubLine(*withRemark, N_CODE_REMARK);
    AddLine(ticket, 55);   // a code the layout has no band for

    FakeFormatter layout({1, 63, BAND_PDOD_DISCOUNT, BAND_PDOD_TDISCOUNT});
    TTicketBoxLines box;
    EXPECT_EQ(TContextView(ticket).CreateView(box), 0);   // no formatter
    box.Formatter = &layout;
    EXPECT_EQ(TItemView(*plain).CreateView(box, -1), 10);
    ASSERT_EQ(box.Count(), 1);
    EXPECT_EQ(box.Lines[0].MasterIndex, -1);

    EXPECT_EQ(TItemView(*discounted).CreateView(box, -1), 30);
    ASSERT_EQ(box.Count(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(box.Lines[std::size_t(i)].MasterIndex, 1) << i;
    EXPECT_EQ(box.Lines[2].Band->Tag, BAND_PDOD_DISCOUNT);

    EXPECT_EQ(TItemView(*withRemark).CreateView(box, -1), 20);
    ASSERT_EQ(box.Count(), 6);
    EXPECT_EQ(box.Lines[5].Band->Tag, 63);   // no band 71063: the remark's own code
    EXPECT_EQ(box.Lines[5].MasterIndex, 4);

    box.Lines.clear();
    EXPECT_EQ(TContextView(ticket).CreateView(box), 60);
    EXPECT_EQ(box.Count(), 6);
}

// The first and second line bands each kind of ticket tries, in order.
TEST(TicketViews, HeaderBandsByTicketKind)
{
    struct Case {
        int saleType;
        bool owner;
        std::vector<int> firstLine, secondLine;
    };
    const Case cases[] = {
        {N_SALETYPE_CASH, false, {17}, {18}},
        {N_SALETYPE_CLIENT, false, {20000, 17}, {20018, 18}},
        {N_SALETYPE_TABLE, false, {20000, 17}, {10018, 18}},
        {N_SALETYPE_CASH, true, {1000000, 17}, {1000018, 18}},   // with an owner
    };
    int dummyOwner = 0;
    for (const Case &c : cases) {
        TCustomTicketContext ticket;
        ticket.FSaleType = c.saleType;
        ticket.Owner = c.owner ? &dummyOwner : nullptr;
        TCustomTicketItem *first = AddLine(ticket, N_CODE_FIRSTLINE);
        TCustomTicketItem *second = AddLine(ticket, N_CODE_SECONDLN);
        FakeFormatter layout({17, 18});
        TTicketBoxLines box;
        box.Formatter = &layout;
        TItemView(*first).CreateView(box, -1);
        EXPECT_EQ(layout.Asked, c.firstLine) << "sale type " << c.saleType;
        layout.Asked.clear();
        TItemView(*second).CreateView(box, -1);
        EXPECT_EQ(layout.Asked, c.secondLine) << "sale type " << c.saleType;
        EXPECT_EQ(box.Count(), 2);
    }
}

TEST(TicketViews, HiddenFirstLineStillShowsTheDiscountBands)
{
    TCustomTicketContext ticket;
    ticket.FDiscountPercent = Money::FromInt(10);
    TCustomTicketItem *first = AddLine(ticket, N_CODE_FIRSTLINE);
    FakeFormatter layout({17, BAND_HEADERDISCOUNT, BAND_HEADERCLIENTDISCOUNT});
    TTicketBoxLines box;
    box.Formatter = &layout;
    EXPECT_EQ(TItemView(*first).CreateView(box, -1), 20);
    EXPECT_EQ(box.Count(), 2);
    // Each band was measured with its own line; the last one measured stays current.
    EXPECT_EQ(layout.Current, &box.Lines[1]);

    layout.HideOnBeforePrint = true;
    box.Lines.clear();
    EXPECT_EQ(TItemView(*first).CreateView(box, -1), 10);
    ASSERT_EQ(box.Count(), 1);
    EXPECT_EQ(box.Lines[0].Band->Tag, BAND_HEADERDISCOUNT);
    EXPECT_EQ(layout.Current, &box.Lines[0]);   // never the dropped first line

    // A band that stretches with its values is as high as its before-print steps measure it.
    layout.HideOnBeforePrint = false;
    for (auto &[tag, band] : layout.Bands)
        band.Visible = true;
    layout.Measured[BAND_HEADERDISCOUNT] = 46.2;
    box.Lines.clear();
    EXPECT_EQ(TItemView(*first).CreateView(box, -1), 56);
    ASSERT_EQ(box.Count(), 2);
    EXPECT_EQ(box.Lines[1].Height, 46);
}

TEST(TicketViews, SubtotalDiscountBands)
{
    TCustomTicketContext ticket;
    TCustomTicketItem *product = AddLine(ticket, N_CODE_PRODUCT);
    product->n_TicketDiscount = Money::FromInt(2);
    TCustomTicketItem *subtotal = AddLine(ticket, N_CODE_SUBTOTAL);
    FakeFormatter layout({2, BAND_SUBTOTALDISCOUNT});   // no band 1705 in this layout
    TTicketBoxLines box;
    box.Formatter = &layout;
    EXPECT_EQ(TItemView(*subtotal).CreateView(box, -1), 20);
    EXPECT_EQ(box.Lines[1].Band->Tag, BAND_SUBTOTALDISCOUNT);
}

TEST(TicketViews, SelectableLines)
{
    TCustomTicketContext ticket;
    const TContextView view(ticket);
    const std::pair<int, bool> cases[] = {{N_CODE_PRODUCT, true}, {N_CODE_QTY_SET_PROMO, true},
                                          {N_CODE_AMOUNT_SET_PROMO, true}, {N_CODE_PAYMENT, false}, {N_CODE_REMARK, false}};
    for (const auto &[code, selectable] : cases)
        EXPECT_EQ(view.CanSelect(*AddLine(ticket, code)), selectable) << code;
    int owner = 0;
    ticket.Owner = &owner;
    EXPECT_FALSE(view.CanSelect(*ticket.GetItems(0)));
}

// The ticket schema of the ticket printer's folder, cut to what the tests need.
const char *const TicketDefXsd = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:complexType name="THeader">
    <xs:sequence>
      <xs:element name="TicketNumber" type="xs:int" minOccurs="0"/>
      <xs:element name="TicketDateTime" type="xs:double" minOccurs="0"/>
      <xs:element name="UserName" type="xs:string" minOccurs="0"/>
      <xs:element name="ClientName" type="xs:string" minOccurs="0"/>
      <xs:element name="NoSuchProperty" type="xs:string" minOccurs="0"/>
      <xs:element name="TicketAmount" type="xs:decimal" minOccurs="0"/>
      <xs:element name="OrderNumbersWithCounterNames" type="xs:string" minOccurs="0"/>
    </xs:sequence>
  </xs:complexType>
  <xs:complexType name="TTicketItem">
    <xs:sequence>
      <xs:element name="_CODE" type="xs:int" minOccurs="0"/>
      <xs:element name="_NAME" type="xs:string" minOccurs="0"/>
      <xs:element name="_TOTAL_PR" type="xs:decimal" minOccurs="0"/>
    </xs:sequence>
  </xs:complexType>
  <xs:complexType name="TProductItem">
    <xs:sequence>
      <xs:element name="_CODE" type="xs:int" minOccurs="0"/>
      <xs:element name="_PRINT" type="xs:int" minOccurs="0"/>
      <xs:element name="PLU" type="xs:long" minOccurs="0"/>
      <xs:element name="Qty" type="xs:int" minOccurs="0"/>
      <xs:element name="LongName" type="xs:string" minOccurs="0"/>
      <xs:element name="UnitPrice" type="xs:decimal" minOccurs="0"/>
      <xs:element name="TotalPrice" type="xs:decimal" minOccurs="0"/>
      <xs:element name="OrderNumber" type="xs:int" minOccurs="0"/>
      <xs:element name="OrderNumberCounterName" type="xs:string" minOccurs="0"/>
    </xs:sequence>
  </xs:complexType>
  <xs:complexType name="TPaymentItem">
    <xs:sequence>
      <xs:element name="_CODE" type="xs:int" minOccurs="0"/>
      <xs:element name="ID" type="xs:int" minOccurs="0"/>
      <xs:element name="Name" type="xs:string" minOccurs="0"/>
      <xs:element name="Total" type="xs:decimal" minOccurs="0"/>
      <xs:element name="Group" type="xs:string" minOccurs="0"/>
      <xs:element name="PurchaseValue" type="xs:decimal" minOccurs="0"/>
    </xs:sequence>
  </xs:complexType>
  <xs:element name="TICKET">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="Context" type="THeader" minOccurs="0"/>
        <xs:choice minOccurs="0" maxOccurs="unbounded">
          <xs:element name="TTicketItem" type="TTicketItem"/>
          <xs:element name="TProductItem" type="TProductItem"/>
          <xs:element name="TPaymentItem" type="TPaymentItem"/>
        </xs:choice>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

// The schema as the writer takes it: a top item per complex type, a child per element name.
void ReadSchemaTree(const QByteArray &xsd, TqmTree &tree)
{
    QXmlStreamReader reader(xsd);
    TqmTreeItem *type = nullptr;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"complexType" && reader.attributes().hasAttribute("name"))
            type = tree.AddItem(reader.attributes().value("name").toString());
        else if (reader.isEndElement() && reader.name() == u"complexType")
            type = nullptr;
        else if (reader.isStartElement() && reader.name() == u"element" && type)
            type->AddItem(reader.attributes().value("name").toString());
    }
}

// The document's elements under the root: name and the texts of their children.
std::vector<std::pair<QString, std::map<QString, QString>>> Elements(const QByteArray &xml, QString *root = nullptr)
{
    std::vector<std::pair<QString, std::map<QString, QString>>> elements;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 1 && root)
                *root = reader.name().toString();
            else if (depth == 2)
                elements.push_back({reader.name().toString(), {}});
            else if (depth == 3) {
                const QString name = reader.name().toString();
                elements.back().second[name] = reader.readElementText();
                --depth;
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return elements;
}

// A ticket with a header, a product with a remark, a separator with a text under it, a subtotal
// and a payment; the provider and the counters read the folder's tables.
class TicketXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QDir(Dir.path()).mkpath("kmdata");
        QDir(Dir.path()).mkpath("retail");
        // A name with a control character, as a damaged table may hold.
        MakeTable(Dir.path(), "USERS.DBF", {{"N_NR", ftInteger}, {"C_NAME", ftString, 20}}, {{7, QString("Sofie\x02")}});
        MakeTable(Dir.path(), "VALUES.DBF", {{"ID", ftInteger}, {"C_ABBREV", ftString, 10}, {"N_BUY_VAL", ftCurrency}, {"N_GROUPID", ftInteger}},
                   {{1, "CASH", Cash("1"), 5}});
        MakeTable(Dir.path(), "PAYGROUP.DBF", {{"ID", ftInteger}, {"C_ABBREV", ftString, 20}}, {{5, "Cash money"}});
        MakeTable(Dir.path(), "PrintGroups.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}}, {{1, "Kitchen"}});
        Databases = std::make_unique<TTestDatabases>(Dir.path(), Dir.path() + "/kmdata", Dir.path() + "/retail");
        CreateProxiViewer();
        ASSERT_TRUE(Counters.InitFromFolder(Dir.path()));
        QFile xsd(Xsd());
        ASSERT_TRUE(xsd.open(QIODevice::WriteOnly));
        xsd.write(TicketDefXsd);
        xsd.close();
        ReadSchemaTree(TicketDefXsd, Schema);

        Ticket.FTicket = 42;
        Ticket.FUser = 7;
        Ticket.FDateTime = 46000.5;
        Ticket.SubTotal = Money::Parse(u"12.5");
        AddLine(Ticket, N_CODE_FIRSTLINE);
        AddLine(Ticket, N_CODE_SECONDLN);
        TCustomTicketItem *soup = AddLine(Ticket, N_CODE_PRODUCT);
        soup->n_PLU = 1001;
        soup->c_Name = "Soup";
        soup->n_Qty = 2;
        soup->n_UnitPrice = Money::Parse(u"4.5");
        soup->n_TotalPrice = Money::FromInt(9);
        soup->n_Print = -1;
        soup->FOrderNumber = 15;
        soup->FOrderNumberCounterId = 1;
        AddSubLine(*soup, N_CODE_REMARK)->c_Name = QString("no\x01salt");
        TCustomTicketItem *separator = AddLine(Ticket, N_CODE_SEPARATOR);
        AddSubLine(*separator, N_CODE_TEXT)->c_Name = "Under the line";
        AddLine(Ticket, N_CODE_SUBTOTAL)->n_TotalPrice = Money::Parse(u"12.5");
        TCustomTicketItem *payment = AddLine(Ticket, N_CODE_PAYMENT);
        payment->n_TypeNr = 1;
        payment->n_TotalPrice = Money::Parse(u"12.5");
        AddLine(Ticket, N_CODE_LASTLINE);
    }
    void TearDown() override { DestroyProxiViewer(); }

    QString Xsd() const { return Dir.path() + "/TicketDef.xsd"; }

    QTemporaryDir Dir;
    std::unique_ptr<TTestDatabases> Databases;
    TpvOrderNumberCounterList Counters;
    TqmTree Schema;
    TCustomTicketContext Ticket;
};

TEST_F(TicketXmlTest, DocumentIsValidAndCarriesTheValuesOfEveryLine)
{
    TestSupport::LogCapture log;
    QByteArray xml;
    TContextView(Ticket).SaveToXML(xml, Schema);
    ASSERT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")) << xml.left(80).toStdString();

    const QString xmlPath = Dir.path() + "/ticket.xml";
    QFile file(xmlPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();
    QProcess xmllint;
    xmllint.start("xmllint", {"--noout", "--schema", Xsd(), xmlPath});
    ASSERT_TRUE(xmllint.waitForFinished());
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString() << xml.toStdString();

    QString root;
    const auto elements = Elements(xml, &root);
    EXPECT_EQ(root, "TICKET");
    ASSERT_EQ(elements.size(), 6u) << xml.toStdString();
    const std::vector<QString> names = {"Context", "TProductItem", "TTicketItem", "TTicketItem", "TTicketItem", "TPaymentItem"};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(elements[i].first, names[i]) << i;

    const auto &header = elements[0].second;
    EXPECT_EQ(header.at("TicketNumber"), "42");
    EXPECT_EQ(header.at("TicketDateTime"), "46000.5");
    EXPECT_EQ(header.at("UserName"), "Sofie");          // the control character dropped
    EXPECT_EQ(header.at("ClientName"), "");             // a cash sale
    EXPECT_EQ(header.count("NoSuchProperty"), 0u);
    EXPECT_EQ(header.at("TicketAmount"), "12.5");
    EXPECT_EQ(header.at("OrderNumbersWithCounterNames"), "Kitchen: 15");

    const auto &soup = elements[1].second;
    EXPECT_EQ(soup.at("_CODE"), "1");
    EXPECT_EQ(soup.at("_PRINT"), "-1");                 // every route, as a signed number
    EXPECT_EQ(soup.at("PLU"), "1001");
    EXPECT_EQ(soup.at("Qty"), "2");
    EXPECT_EQ(soup.at("LongName"), "Soup");             // no product list: the line's name
    EXPECT_EQ(soup.at("UnitPrice"), "4.5");
    EXPECT_EQ(soup.at("TotalPrice"), "9");
    EXPECT_EQ(soup.at("OrderNumberCounterName"), "Kitchen");

    EXPECT_EQ(elements[2].second.at("_CODE"), "71063");
    EXPECT_EQ(elements[2].second.at("_NAME"), "nosalt");
    EXPECT_EQ(elements[3].second.at("_CODE"), "71000");   // under the separator, which is not written
    EXPECT_EQ(elements[3].second.at("_NAME"), "Under the line");
    EXPECT_EQ(elements[4].second.at("_CODE"), "2");

    const auto &payment = elements[5].second;
    EXPECT_EQ(payment.at("ID"), "1");
    EXPECT_EQ(payment.at("Name"), "CASH");
    EXPECT_EQ(payment.at("Group"), "Cash money");
    EXPECT_EQ(payment.at("PurchaseValue"), "1");
    EXPECT_EQ(payment.at("Total"), "12.5");

    EXPECT_TRUE(log.Text().contains("UserName")) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("_NAME")) << log.Text().toStdString();
}

TEST_F(TicketXmlTest, RewriteKeepsTheRootAndSchemaLimitsTheElements)
{
    QByteArray xml = "<?xml version=\"1.0\"?><POSTICKET><Old>1</Old></POSTICKET>";
    TqmTree partial;
    TqmTreeItem *header = partial.AddItem("THeader");
    header->AddItem("ticketnumber");                    // letter case does not matter
    partial.AddItem("TTicketItem")->AddItem("_CODE");
    TContextView(Ticket).SaveToXML(xml, partial);
    QString root;
    const auto elements = Elements(xml, &root);
    EXPECT_EQ(root, "POSTICKET");
    ASSERT_EQ(elements.size(), 4u) << xml.toStdString();   // the context and three plain lines
    EXPECT_EQ(elements[0].second.at("TicketNumber"), "42");
    EXPECT_EQ(elements[1].first, "TTicketItem");
}

TEST(TicketViews, PaymentOfUnknownMethodAndPropertiesByName)
{
    TCustomTicketContext ticket;
    TCustomTicketItem *payment = AddLine(ticket, N_CODE_PAYMENT);
    payment->n_TypeNr = 8;
    const TPaymentView view(*payment);
    EXPECT_EQ(view.Value(u"Name").toString(), "");
    EXPECT_EQ(view.Value(u"PurchaseValue").value<Money>(), Money());
    EXPECT_EQ(view.Value(u"id").toInt(), 8);
    EXPECT_FALSE(view.Value(u"NoSuchProperty").isValid());
    TCustomTicketItem *menu = AddLine(ticket, N_CODE_PRODUCT, ITEM_EXT_CODE_START_MENU);
    menu->n_MenuPrice = Money::FromInt(30);
    menu->n_Qty = 0;
    EXPECT_EQ(TProductView(*menu).Value(u"UnitPrice").value<Money>(), Money::FromInt(30));   // no division by 0
    menu->n_Qty = 2;
    EXPECT_EQ(TProductView(*menu).Value(u"UnitPrice").value<Money>(), Money::FromInt(15));
}

// Settings with VAT rates and a price level name, a product list with product 5.
class TicketViewSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data.VATS = {Money::FromInt(21), Money::FromInt(6), Money::FromInt(12), Money::FromInt(-1), Money::FromInt(-1)};
        Data.PriceLevel[1] = "Terrace";
        Data.CompanyName = "Bistro Nova";
        Data.TicketHeader = QStringList{"Welcome", "Main street 1"};
        SetDravikData(&Data);
        QVariantList row(ProductTableMinFields);
        row[PR_PLU] = 5;
        row[PR_LONGNAME] = "Tomato soup";
        row[PR_EX_ARTICLE] = "ART-5";
        MakeTable(Dir.path(), "PRODUCT.DBF",
                  PositionalFields(ProductTableMinFields, {{PR_LONGNAME, {"LONGNAME", ftString, 30}}, {PR_EX_ARTICLE, {"ARTICLE", ftString, 10}}}),
                  {row});
        CreateProductsList(Dir.path());
    }
    void TearDown() override
    {
        DestroyProductsList();
        SetDravikData(nullptr);
    }
    QTemporaryDir Dir;
    TDravikData Data;
};

TEST_F(TicketViewSettingsTest, ProductLinesReadTheirProductAndVat)
{
    TCustomTicketContext ticket;
    TCustomTicketItem *soup = AddLine(ticket, N_CODE_PRODUCT);
    soup->n_PLU = 5;
    soup->c_Name = "Soup";
    soup->n_Qty = 1;
    soup->n_UnitPrice = Money::Parse(u"12.10");
    soup->n_TotalPrice = Money::Parse(u"12.10");
    soup->n_PercentValue = Money::FromInt(21);
    const TProductView view(*soup);
    EXPECT_EQ(view.Value(u"Article").toString(), "ART-5");
    EXPECT_EQ(view.Value(u"LongName").toString(), "Tomato soup");
    EXPECT_EQ(view.Value(u"VatCode").toInt(), 1);
    EXPECT_EQ(view.Value(u"UnitPriceExVat").value<Money>(), Money::Parse(u"10"));
    EXPECT_EQ(view.Value(u"UnitVatAmount").value<Money>(), Money::Parse(u"2.1"));
    EXPECT_EQ(view.Value(u"TotalPriceExVat").value<Money>(), Money::Parse(u"10"));
    EXPECT_EQ(view.Value(u"Brand").toString(), "");
    EXPECT_EQ(view.Value(u"OrderNumberCounterName").toString(), "0");   // no counters: the number
    soup->n_PLU = 6;                                                     // not in the product list
    EXPECT_EQ(view.Value(u"Article").toString(), "");
    EXPECT_EQ(view.Value(u"LongName").toString(), "Soup");
}

TEST_F(TicketViewSettingsTest, TicketPropertiesBySaleType)
{
    TCustomTicketContext ticket;
    ticket.FPriceLevel = 2;
    ticket.FTypeNr = 12;
    ticket.SubTable = 3;
    AddLine(ticket, N_CODE_COUVERTS)->n_Qty = 4;
    const TContextView view(ticket);
    EXPECT_EQ(view.Value(u"TicketPriceLevelName").toString(), "Terrace");
    EXPECT_EQ(view.Value(u"CompanyName").toString(), "Bistro Nova");
    EXPECT_EQ(view.Value(u"TicketHeader").toString(), "Welcome\nMain street 1");
    EXPECT_EQ(view.Value(u"TableName").toString(), "12");
    struct Case {
        int saleType;
        const char *property;
        QVariant expected;
    };
    const Case cases[] = {
        {N_SALETYPE_TABLE, "TableNumber", 12}, {N_SALETYPE_TABLE, "TableSubNumber", 3}, {N_SALETYPE_TABLE, "CouvertNumber", 4},
        {N_SALETYPE_TABLE, "ClientID", 0},     {N_SALETYPE_CLIENT, "ClientID", 12},     {N_SALETYPE_CLIENT, "TableNumber", 0},
        {N_SALETYPE_CLIENT, "CouvertNumber", 0}, {N_SALETYPE_ROOM, "RoomID", 12},        {N_SALETYPE_ROOM, "RoomName", "12"},
        {N_SALETYPE_CASH, "RoomName", ""},
    };
    for (const Case &c : cases) {
        ticket.FSaleType = c.saleType;
        EXPECT_EQ(view.Value(QString::fromLatin1(c.property)).toString(), c.expected.toString()) << c.property << " sale type " << c.saleType;
    }
    ticket.FPriceLevel = 9;
    EXPECT_EQ(view.Value(u"TicketPriceLevelName").toString(), "");
}

} // namespace TicketViewsTests
