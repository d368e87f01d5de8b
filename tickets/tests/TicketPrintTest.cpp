/*
 * Follows a point-of-sale ticket from XML text to typed values, from a ticket context to a printed
 * report, and from that same context to a selectable on-screen list. One fixture writes a schema
 * into a temporary folder; the other builds a small installation there with a ticket to print, and
 * answers message boxes through a hook. Files are damaged or rewritten before the object under
 * test is constructed, because construction already decides whether template and schema are
 * usable. Printed output is judged by the names of the bands shown and by text that pdftotext
 * pulls from a PDF, so that tool must be installed.
 */
#include "tickets/SchemaTicket.h"
#include "tickets/TicketFormater.h"
#include "tickets/TicketListBox.h"
#include "tickets/TicketPrinter.h"
#include "tickets/TicketTrace.h"

#include "core/MessageBoxes.h"
#include "foundation/logging.h"
#include "foundation/qmTree.h"
#include "platform/report/Report.h"
#include "products/tests/ProductTables.h"
#include "testing/LogCapture.h"
#include "testing/TestSupport.h"
#include "tickets/OrderNumberCounters.h"
#include "tickets/TicketFormat.h"
#include "tickets/TicketModel.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace TicketPrintTests {

// ---- trace switches ----

// The SysLog variables a child process sees.
std::map<QString, QString> ChildTraceEnvironment()
{
    // A QProcess without an environment of its own inherits the variables of this process, so
    // running env shows what InitTraceSwitches exported, not just what it stored in memory.
    QProcess env;
    env.start(QStringLiteral("/usr/bin/env"), {});
    EXPECT_TRUE(env.waitForFinished());
    std::map<QString, QString> seen;
    // Only the first '=' splits a line, so a log path that contains one survives whole. A variable
    // that is not set gets no map entry, which the count() check below relies on.
    for (const QString &line : QString::fromLocal8Bit(env.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("SysLog")))
            seen[line.section(u'=', 0, 0)] = line.section(u'=', 1);
    return seen;
}

// The argument lists run one after another in the same process, so state carries over: the first
// case exports SysLogFileName and the second must take it away again. DebugMode follows the file
// switch and not tracing as such: /debugoutput gives SysLogEnabled true but DebugMode false.
TEST(TraceSwitches, ReachChildProcesses)
{
    const bool debugMode = Logger()->DebugMode;
    struct Case {
        QStringList arguments;
        bool enabled, toFile;
        const char *enabledVar, *toFileVar;
    };
    const Case cases[] = {
        {{"tallric", "-DebugOutputToFile"}, true, true, "-1", "-1"},
        {{"tallric", "/debugoutput"}, true, false, "-1", "0"},
        {{"tallric"}, false, false, "0", "0"},
    };
    for (const Case &c : cases) {
        // Cleared per case, so that a true seen after InitTraceSwitches was set by that call and
        // is not left over from the case before.
        Logger()->DebugMode = false;
        InitTraceSwitches(c.arguments);
        EXPECT_EQ(SysLogEnabled.load(), c.enabled) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(SysLogToFile.load(), c.toFile);
        EXPECT_EQ(Logger()->DebugMode.load(), c.toFile);
        const auto seen = ChildTraceEnvironment();
        EXPECT_EQ(seen.at("SysLogEnabled"), c.enabledVar);
        EXPECT_EQ(seen.at("SysLogToFile"), c.toFileVar);
        if (c.toFile)
            EXPECT_EQ(seen.at("SysLogFileName"), Logger()->GetFileName());
        else
            EXPECT_EQ(seen.count("SysLogFileName"), 0u);
    }
    // The table's last case has no switches, so tracing is off here. This check depends on that
    // case staying last.
    TestSupport::LogCapture log;
    TRACE("not traced");   // no switches: nothing
    EXPECT_FALSE(log.Text().contains("not traced"));
    Logger()->DebugMode = debugMode;
}

// ---- the schema ticket ----

const char *const SchemaXsd = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:complexType name="THeader">
    <xs:sequence>
      <xs:element name="TicketNumber" type="xs:integer"/>
      <xs:element name="TicketType" type="xs:integer"/>
      <xs:element name="TicketSaleType" type="xs:integer"/>
      <xs:element name="TicketDateTime" type="xs:dateTime"/>
      <xs:element name="CompanyName" type="xs:string"/>
      <xs:element name="UserName" type="xs:string"/>
      <xs:element name="TableName" type="xs:string"/>
      <xs:element name="OrderNumbers" type="xs:string"/>
      <xs:element name="TicketDiscount" type="xs:float"/>
      <xs:element name="ClientDiscount" type="xs:float"/>
      <xs:element name="TotalDiscount" type="xs:float"/>
      <xs:element name="TicketAmount" type="xs:decimal"/>
    </xs:sequence>
  </xs:complexType>
  <xs:complexType name="TTicketItem">
    <xs:sequence>
      <xs:element name="_CODE" type="xs:integer"/>
      <xs:element name="_NAME" type="xs:string"/>
      <xs:element name="_TOTAL_PR" type="xs:float"/>
    </xs:sequence>
  </xs:complexType>
  <xs:complexType name="TProductItem">
    <xs:sequence>
      <xs:element name="_CODE" type="xs:integer"/>
      <xs:element name="_NAME" type="xs:integer"/>
      <xs:element name="Qty" type="xs:integer"/>
      <xs:element name="LongName" type="xs:string"/>
      <xs:element name="TotalPrice" type="xs:float"/>
      <xs:element name="Wight" type="xs:float"/>
      <xs:element name="ProductDiscount" type="xs:float"/>
      <xs:element name="_PR_DISC" type="xs:float"/>
      <xs:element name="_PR_TYPE" type="xs:integer"/>
    </xs:sequence>
  </xs:complexType>
  <xs:complexType name="TPaymentItem">
    <xs:sequence>
      <xs:element name="_CODE" type="xs:integer"/>
      <xs:element name="Name" type="xs:string"/>
      <xs:element name="Total" type="xs:float"/>
    </xs:sequence>
  </xs:complexType>
</xs:schema>
)";

// WriteOnly truncates, so an existing file is replaced as a whole, and the QFile closes on return,
// so a later reader sees all the data. A failed open ends only this helper: ASSERT_TRUE returns
// from the function it stands in, and the calling test runs on with a recorded failure.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Gives each test its own temporary folder with the full schema in it. The folder goes away with
// the fixture, so a test may overwrite the schema without affecting the next one.
class SchemaTicketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        WriteFile(Xsd(), SchemaXsd);
    }
    QString Xsd() const { return Dir.filePath("TicketDef.xsd"); }
    QTemporaryDir Dir;
};

// Built to hit the odd cases: a header name in lower case where the schema has mixed case, a _NAME
// that two schema types declare differently, and a TOther element that no schema type describes.
const QByteArray TicketDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<TICKET>
  <context><TicketNumber>42</TicketNumber><ticketdatetime>46000.5</ticketdatetime><TicketAmount>12.5</TicketAmount></context>
  <TProductItem><_CODE>1</_CODE><_NAME>7</_NAME><Qty>2</Qty><LongName>Soup</LongName><TotalPrice>9.25</TotalPrice></TProductItem>
  <TTicketItem><_CODE>63</_CODE><_NAME>no salt</_NAME></TTicketItem>
  <TPaymentItem><_CODE>19</_CODE><Name>CASH</Name><Total>12.5</Total></TPaymentItem>
  <TOther><Note>x</Note></TOther>
</TICKET>)";

TEST_F(SchemaTicketTest, LoadGivesTheTypedValuesOfTheSchema)
{
    TSchemaTicket ticket(Xsd());
    ASSERT_NE(ticket.Schema(0), nullptr);
    ASSERT_NE(ticket.Schema(1), nullptr);
    ticket.Load(TicketDocument);

    EXPECT_EQ(ticket.GetValue("TicketNumber"), QVariant(42));
    // A schema dateTime is held as a double. The name is found in either spelling, although the
    // document writes it in lower case.
    EXPECT_EQ(ticket.GetValue("TicketDateTime").metaType(), QMetaType::fromType<double>());
    EXPECT_DOUBLE_EQ(ticket.GetValue("ticketdatetime").toDouble(), 46000.5);
    EXPECT_EQ(ticket.GetValue("TicketAmount"), QVariant(QString("12.5")));   // a type the schema does not know
    EXPECT_FALSE(ticket.GetValue("NoSuchValue").isValid());

    // The context element supplies header values and does not count as a line. TOther does count:
    // it is kept as itUnknown instead of being dropped, and the lines stay in document order.
    ASSERT_EQ(ticket.Count(), 4);
    const TItemType types[] = {itProduct, itItem, itPayment, itUnknown};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ticket.GetItems(i)->ItemType(), types[i]) << i;
    const TTicketItem &soup = *ticket.GetItems(0);
    EXPECT_EQ(soup.GetValue("Qty"), QVariant(2));
    // An xs:float of the schema becomes Money, so 9.25 is compared as an amount and not as a
    // floating point number.
    EXPECT_EQ(soup.GetValue("TotalPrice").value<Money>(), Money::Parse(u"9.25"));
    // _NAME is listed by TTicketItem first (a text): the product's integer type does not count.
    EXPECT_EQ(soup.GetValue("_NAME"), QVariant(QString("7")));
    EXPECT_EQ(ticket.GetItems(1)->GetValue("_NAME"), QVariant(QString("no salt")));

    ticket.Load(TicketDocument);   // a second load appends
    EXPECT_EQ(ticket.Count(), 8);
    ticket.Clear();
    EXPECT_EQ(ticket.Count(), 0);
    EXPECT_FALSE(ticket.GetValue("TicketNumber").isValid());
}

// The first line is complete and stays. The text "two" is no xs:integer, so the second line raises
// before it is added and the count is 1, not 0 or 2. A caller that catches the error has to reckon
// with a partly filled ticket.
TEST_F(SchemaTicketTest, BadTextFailsTheLoadAndKeepsTheLinesBefore)
{
    TSchemaTicket ticket(Xsd());
    const QByteArray document = "<TICKET><TTicketItem><_CODE>2</_CODE></TTicketItem>"
                                "<TTicketItem><_CODE>two</_CODE></TTicketItem></TICKET>";
    EXPECT_THROW(ticket.Load(document), EConvertError);
    EXPECT_EQ(ticket.Count(), 1);
    // A document with its own entity declaration fails with the same exception type as a bad
    // number, so one catch covers both.
    EXPECT_THROW(ticket.Load("<!DOCTYPE t [<!ENTITY e 'x'>]><TICKET>&e;</TICKET>"), EConvertError);
}

// An unusable schema is no error for TSchemaTicket itself: construction succeeds, Schema() gives
// null and Load leaves the values as text. TTicketPrinter is stricter and refuses to print with
// such a schema.
TEST_F(SchemaTicketTest, DamagedSchemaLoadsValuesUncast)
{
    // The first 300 bytes end inside THeader, after TicketNumber has been declared. Schema(0) must
    // be null all the same, so what was read before the cut is not used.
    const std::pair<const char *, QByteArray> damaged[] = {
        {"cut", QByteArray(SchemaXsd).left(300)},
        {"entity", "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><s>&x;</s>"},
    };
    for (const auto &[why, text] : damaged) {
        WriteFile(Xsd(), text);
        TSchemaTicket ticket(Xsd());
        EXPECT_EQ(ticket.Schema(0), nullptr) << why;
        EXPECT_EQ(ticket.Schema(1), nullptr) << why;
        ticket.Load(TicketDocument);
        // With the intact schema this value is the number 42; the text "42" shows that no cast
        // took place.
        EXPECT_EQ(ticket.GetValue("TicketNumber"), QVariant(QString("42"))) << why;
    }
    TSchemaTicket missing(Dir.filePath("none.xsd"));
    EXPECT_EQ(missing.Schema(1), nullptr);
}

// Two hex digits make one character: 1B is 27 and 40 is 64. A pair that is not hex gives character
// 0 and reading goes on, so ZZ41 yields two characters and raises no error.
TEST(TicketControlCodes, HexPairs)
{
    EXPECT_EQ(TicketControlCodes(u"1B40"), QString(QChar(27)) + QChar(64));
    EXPECT_EQ(TicketControlCodes(u"0D0A"), QStringLiteral("\r\n"));
    EXPECT_EQ(TicketControlCodes(u"ZZ41"), QString(QChar(0)) + u'A');
    EXPECT_EQ(TicketControlCodes(u""), QString());
}

// ---- the ticket printer ----

TCustomTicketItem *AddLine(TCustomTicketContext &ticket, int code, const QString &name = {}, int extCode = 0)
{
    // The ticket takes ownership of the line; the pointer it hands back lets the caller set
    // further fields.
    auto line = std::make_unique<TCustomTicketItem>();
    line->n_Code = code;
    line->c_Name = name;
    line->n_ExtCode = extCode;
    return ticket.Add(std::move(line));
}

TCustomTicketItem *AddSubLine(TCustomTicketItem &parent, int code, const QString &name)
{
    auto line = std::make_unique<TCustomTicketItem>();
    line->n_Code = code;
    line->c_Name = name;
    // Taken before the move, because the unique_ptr is empty afterwards.
    TCustomTicketItem *added = line.get();
    parent.Add(std::move(line), true);
    return added;
}

// An installation folder with Sales.ini, the forms and the ticket definition, and a ticket with a
// menu, a weighed discounted product with a remark, a subtotal and a payment.
class TicketPrinterTest : public ::testing::Test {
protected:
    // Also called in the middle of a test to undo damage, hence the remove: QFile::copy does not
    // overwrite an existing file. Sales.ini is written without a Ticketprint entry, so the default
    // template name applies.
    void WriteInstallation()
    {
        WriteFile(Dir.filePath("Sales.ini"), "[SALES]\r\nCompanyName=Test\r\n");
        WriteFile(Dir.filePath("TicketDef.xsd"), SchemaXsd);
        QFile::remove(Dir.filePath("TicketPrint.fr3"));
        ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + "/forms/TicketPrint.fr3", Dir.filePath("TicketPrint.fr3")));
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Setup.IniPath = Setup.FormsPath = Setup.ConfigPath = Dir.path() + u'/';
        Setup.StationID = 3;
        WriteInstallation();
        // The ids 1 and 2 in this table are the ones the ticket's lines use as
        // FOrderNumberCounterId.
        MakeTable(Dir.path(), "PrintGroups.DBF", {{"ID", ftInteger}, {"NAME", ftString, 20}}, {{1, "Kitchen"}, {2, "Bar"}});
        ASSERT_TRUE(Counters.InitFromFolder(Dir.path()));
        // Message texts are recorded and answered with Cancel, so no dialog waits for a user. The
        // lambda holds this, so the hook has to be taken out before the fixture is destroyed,
        // which TearDown does.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::CancelButton;
        });

        Ticket.FTicket = 42;
        Ticket.FDateTime = 46000.5;
        AddLine(Ticket, N_CODE_FIRSTLINE);
        AddLine(Ticket, N_CODE_SECONDLN);
        // The menu carries order number 7 of counter 2, and its part carries 15 of counter 1. The
        // table order header is expected to read "Order numbers 15, 7", so numbers must also be
        // collected from sub-lines, and counter 1 comes first although the menu is the earlier
        // line.
        TCustomTicketItem *menu = AddLine(Ticket, N_CODE_PRODUCT, "Lunch menu", ITEM_EXT_CODE_START_MENU);
        menu->n_Qty = 1;
        menu->n_TotalPrice = Money::FromInt(15);
        menu->FOrderNumber = 7;
        menu->FOrderNumberCounterId = 2;
        AddSubLine(*menu, N_CODE_PRODUCT, "Tomato soup")->FOrderNumber = 15;
        menu->GetItems(0)->FOrderNumberCounterId = 1;
        // The price already allows for the discount: 15 + 4.5 = 19.5 is both the subtotal and the
        // payment, so the 0.50 is shown on its own band and not deducted again.
        TCustomTicketItem *cheese = AddLine(Ticket, N_CODE_PRODUCT, "Old cheese", ITEM_EXT_CODE_WEIGHT);
        cheese->n_Qty = 1;
        cheese->n_TotalPrice = Money::Parse(u"4.5");
        cheese->n_ProductDiscount = Money::Parse(u"0.5");
        AddSubLine(*cheese, N_CODE_REMARK, "sliced");
        AddLine(Ticket, N_CODE_SUBTOTAL)->n_TotalPrice = Money::Parse(u"19.5");
        TCustomTicketItem *payment = AddLine(Ticket, N_CODE_PAYMENT);
        payment->n_TypeNr = 1;
        payment->n_TotalPrice = Money::Parse(u"19.5");
        AddLine(Ticket, N_CODE_LASTLINE);
    }
    void TearDown() override { MessageBoxes::SetHook({}); }

    // The text of the ticket printed to PDF.
    QString PrintedText(TTicketPrinter &printer)
    {
        // A failed Prepare gives an empty text, so the caller's checks fail instead of reading a
        // ticket.pdf left by an earlier call.
        if (!printer.Prepare(Ticket))
            return {};
        const QString pdf = Dir.filePath("ticket.pdf");
        printer.Report().ExportPdf(pdf);
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // function that returns a QString.
        EXPECT_TRUE(text.waitForFinished());
        return QString::fromUtf8(text.readAllStandardOutput());
    }

    QTemporaryDir Dir;
    TTicketPrinterSetup Setup;
    TpvOrderNumberCounterList Counters;
    TCustomTicketContext Ticket;
    QStringList Boxes;
};

// Bands come in ticket order, with the extra bands straight after their product: the menu gives
// ProductLine and MenuPart, the cheese gives ProductLine, DiscountLine and RemarkLine.
TEST_F(TicketPrinterTest, PrintsTheBandsOfEveryLine)
{
    TTicketPrinter printer(Setup);
    ASSERT_TRUE(printer.CanPrint()) << Boxes.join('\n').toStdString();
    const QString text = PrintedText(printer);
    // No weight band: the views give every product a weight of 0.
    EXPECT_EQ(printer.ShownBands().join(','), "Header,ColumnHeads,ProductLine,MenuPart,ProductLine,DiscountLine,"
                                              "RemarkLine,SubtotalLine,PaymentLine,Footer");
    for (const char *expected : {"Ticket 42", "Lunch menu", "15.00", "- Tomato soup", "Old cheese", "4.50",
                                 "Discount 0.50", "sliced", "TOTAL", "19.50", "Thank you **"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    // The default template name was written for the next time.
    QFile ini(Dir.filePath("Sales.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Ticketprint=TicketPrint.fr3"));
}

// The header band is looked up by a tag made from the ticket's kind, going from the exact tag to
// more general ones. Sale type 101 gives 101 * 10000 + 17 = 1010017; with no such band the lookup
// goes on to 10017, and in the last case it ends at the plain 17. Ticket type 1 adds 10000000,
// which leads to 10010017.
TEST_F(TicketPrinterTest, HeaderBandsByTicketKind)
{
    struct Case {
        int type, saleType;
        const char *band, *text;
    };
    const Case cases[] = {
        {1, N_SALETYPE_TABLE, "TableOrderHeader", "Order numbers 15, 7"},   // tag 10010017
        {0, 101, "TableHeader", "Table 12, ticket 42"},                      // 1010017, then 10017
        {0, N_SALETYPE_CLIENT, "Header", "Ticket 42"},                       // 20017 missing: 17
    };
    // One printer serves all the cases, so its band list must start afresh with each Prepare;
    // otherwise first() would still name the first case's header.
    TTicketPrinter printer(Setup);
    for (const Case &c : cases) {
        Ticket.FType = c.type;
        Ticket.FSaleType = c.saleType;
        Ticket.FTypeNr = 12;
        const QString text = PrintedText(printer);
        ASSERT_FALSE(printer.ShownBands().isEmpty());
        EXPECT_EQ(printer.ShownBands().first(), c.band) << c.saleType;
        EXPECT_TRUE(text.contains(QLatin1String(c.text))) << c.text << "\n" << text.toStdString();
    }
}

// For station 3 the [POS3] entry wins over [SALES]. Station 4 has no section of its own and gets
// Other.fr3 from [SALES]. That file is not in the folder, so the printer has errors, yet
// FormName() still gives the configured name.
TEST_F(TicketPrinterTest, TemplateNameFromTheStationFirst)
{
    WriteFile(Dir.filePath("Sales.ini"), "[SALES]\r\nTicketprint=Other.fr3\r\n[POS3]\r\nTicketprint=TicketPrint.fr3\r\n");
    EXPECT_EQ(TTicketPrinter(Setup).FormName(), "TicketPrint.fr3");
    Setup.StationID = 4;
    TTicketPrinter other(Setup);
    EXPECT_EQ(other.FormName(), "Other.fr3");
    EXPECT_TRUE(other.HasErrors());
}

TEST_F(TicketPrinterTest, FailuresStopThePrintAndNameTheFile)
{
    struct Case {
        const char *what;
        std::function<void()> damage;
        const char *message;
    };
    // Besides absent and cut files there is a schema that is still well-formed XML: renaming
    // TPaymentItem to TOther takes away a type the printer needs, and that is refused with the
    // same message as a damaged schema.
    const Case cases[] = {
        {"no template", [&] { QFile::remove(Dir.filePath("TicketPrint.fr3")); }, "Can not load print form"},
        {"damaged template", [&] { WriteFile(Dir.filePath("TicketPrint.fr3"), "<TfrxReport><TfrxReportPage"); }, "Can not load print form"},
        {"damaged schema", [&] { WriteFile(Dir.filePath("TicketDef.xsd"), "<xs:schema><xs:complexType name=\"THeader\">"); }, "Can not load ticket definition."},
        {"type missing", [&] { WriteFile(Dir.filePath("TicketDef.xsd"), QByteArray(SchemaXsd).replace("TPaymentItem", "TOther")); }, "Can not load ticket definition."},
    };
    const int lines = Ticket.GetCount();
    for (const Case &c : cases) {
        // Puts the files back first, so that a case meets only its own damage.
        WriteInstallation();
        Boxes.clear();
        c.damage();
        TTicketPrinter printer(Setup);
        EXPECT_TRUE(printer.HasErrors()) << c.what;
        EXPECT_FALSE(printer.Prepare(Ticket)) << c.what;
        // One box for construction and Prepare together: the user is told once. The check is an
        // ASSERT because Boxes[0] is read next.
        ASSERT_EQ(Boxes.size(), 1) << c.what;
        EXPECT_TRUE(Boxes[0].startsWith("Can not print ticket. Reason: " + QString(c.message))) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains(Dir.path())) << Boxes[0].toStdString();
        EXPECT_EQ(Ticket.GetCount(), lines) << c.what;   // the ticket is left as it was
    }
}

// An absent Sales.ini is treated as printing not being set up, which differs from a failure:
// HasErrors() stays false while CanPrint() is false, and Print() returns without a box.
// HasErrors() alone therefore does not tell whether a ticket can be printed.
TEST_F(TicketPrinterTest, WithoutSalesIniNothingHappens)
{
    QFile::remove(Dir.filePath("Sales.ini"));
    TTicketPrinter printer(Setup);
    EXPECT_FALSE(printer.HasErrors());
    EXPECT_FALSE(printer.CanPrint());
    printer.Print(false, Ticket);
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_FALSE(PrintPosTicket(true, Ticket));
}

// ---- the on-screen ticket ----

TEST_F(TicketPrinterTest, ListBoxShowsTheTicketBandByBandAndSelectsBlocks)
{
    // Declared before the box, which is given its address, so that it is destroyed after the box.
    TTicketFormater formater(TestSupport::SourceDir() + "/forms/TicketView.fr3");
    EXPECT_EQ(formater.TicketWidth(), 302);
    TTicketListBox box;
    box.SetFormater(&formater);
    box.resize(302, 600);
    // CreateView writes straight into the box's line list, so the box is told through Changed()
    // before its entries are read.
    TContextView(Ticket).CreateView(box.Lines());
    box.Changed();
    ASSERT_GE(box.GetCount(), 6);
    QStringList bands;
    for (int i = 0; i < box.GetCount(); ++i)
        bands << QString::number(box.GetData(i)->Band->Tag);
    EXPECT_EQ(bands.first(), "17") << bands.join(',').toStdString();

    // Painting must leave the application's default locale as it was; the decimal point before and
    // after render() shows whether it did.
    const QLocale before;
    QImage image(302, 600, QImage::Format_RGB32);
    box.render(&image);
    EXPECT_EQ(QLocale().decimalPoint(), before.decimalPoint());

    // The cheese: its line, its weight and discount bands and its remark are one block.
    int cheese = -1;
    // An entry's Item is tested for null before its name is read. The index found is the block's
    // master, which the other entries of the block name in MasterIndex.
    for (int i = 0; i < box.GetCount() && cheese < 0; ++i)
        if (box.GetData(i)->Item && box.GetData(i)->Item->c_Name == "Old cheese")
            cheese = i;
    ASSERT_GE(cheese, 0);
    int changes = 0;
    QObject::connect(&box, &TTicketListBox::ChangeSelection, [&changes](TTicketListBox *, TCustomTicketItem *) { ++changes; });
    int y = 0;
    int last = cheese;
    for (int i = 0; i < box.GetCount(); ++i)
        if (box.GetData(i)->MasterIndex == cheese)
            last = i;
    // The heights of all entries above the block's last one add up to that entry's top edge, so y
    // + 1 lies just inside it. This holds while the box is not scrolled.
    for (int i = 0; i < last; ++i)
        y += box.GetData(i)->Height;
    box.MouseUp(10, y + 1);   // the block's last line
    // The click landed on a subordinate line, but the selection is its master, and the signal
    // comes once for the block and not once per line.
    EXPECT_EQ(box.SelectedIndex(), cheese);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.GetSelectedItem()->c_Name, "Old cheese");
    // The Selected flag is set on the master and on each entry that points to it, and on no other.
    for (int i = 0; i < box.GetCount(); ++i)
        EXPECT_EQ(box.GetData(i)->Selected, i == cheese || box.GetData(i)->MasterIndex == cheese) << i;
    box.MouseUp(10, y + 1);   // the same block again: nothing
    EXPECT_EQ(changes, 1);
    // A refused selection leaves the cheese selected instead of clearing the selection.
    box.SetSelected(box.GetCount() - 1);   // the last line cannot be selected
    EXPECT_EQ(box.SelectedIndex(), cheese);

    box.Clear();
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_EQ(box.SelectedIndex(), -1);
    EXPECT_EQ(box.GetSelectedItem(), nullptr);
}

// A logo tagged 111 shows the till's own file when there is one, else its own file; an untagged
// picture never takes the till's file; a picture without file keeps the layout's.
TEST(TicketFormater, LogosPerTill)
{
    // The till's file is the linked name with a 0 before the extension here, so logo0.png stands
    // in for logo.png. The colours tell which file was loaded: red is the till's, blue and green
    // are the plain ones. PNG is lossless, so single pixels can be compared exactly.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto image = [&dir](const char *name, QColor color) {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(color);
        ASSERT_TRUE(picture.save(dir.filePath(name)));
    };
    image("logo.png", Qt::blue);
    image("logo0.png", Qt::red);
    image("plain.png", Qt::green);
    image("plain0.png", Qt::red);
    WriteFile(dir.filePath("View.fr3"), R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="58">
      <TfrxMasterData Name="First" Tag="17" Height="40">
        <TfrxPictureView Name="TillLogo" Tag="111" Width="4" Height="4" FileLink="logo.png"/>
        <TfrxPictureView Name="Plain" Width="4" Height="4" FileLink="plain.png"/>
        <TfrxPictureView Name="Missing" Tag="111" Width="4" Height="4" FileLink="none.png"/>
      </TfrxMasterData></TfrxReportPage></TfrxReport>)");
    TTicketFormater formater(dir.filePath("View.fr3"));
    // The width is the paper width in pixels at 96 per inch: 58 mm / 25.4 * 96 = 219.2, which
    // gives 219.
    EXPECT_EQ(formater.TicketWidth(), 219);
    const TReportTemplate &layout = formater.Report().Template();
    EXPECT_EQ(layout.ObjectByName("TillLogo")->Picture.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(layout.ObjectByName("Plain")->Picture.pixelColor(0, 0), QColor(Qt::green));
    // There is neither a none.png nor a none0.png, and the layout has no embedded picture to fall
    // back on, so the picture stays null and loading does not fail.
    EXPECT_TRUE(layout.ObjectByName("Missing")->Picture.isNull());
}

// Unlike TTicketPrinter, which keeps the error and reports it in a message box, the formater
// throws from its constructor, so no object exists without a layout.
TEST(TicketFormater, MissingLayoutFails)
{
    EXPECT_THROW(TTicketFormater("/nonexistent/TicketView.fr3"), EReportError);
}

} // namespace TicketPrintTests
