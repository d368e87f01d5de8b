/*
 * Runs small object trees through the report engine and checks what comes out, either as text read
 * back from an exported PDF or as values asked of the engine's data sets. The document, line and
 * part classes publish their values by name, and the list classes among them give the engine its
 * levels: the document is level 0, its lines level 1, their parts level 2. A test writes a
 * template into a temporary folder, gives the engine its path and a plain pointer to the document,
 * and prepares before it reads pages or data sets. Each document is declared ahead of its engine
 * and so outlives it.
 */
#include "reports/framework/ReportEngine.h"

#include "foundation/Money.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "platform/script/PublishedValues.h"
#include "testing/LogCapture.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace ReportEngineTests {

// A document as the sales editors hand it over: the document is the list of its lines, a line
// with parts is the list of its parts, the customer and the address are object values.
class TTestAddress : public IPublishedObject {
public:
    QString City = QStringLiteral("Lindenfels");
    QString GetCity() const { return City; }
    const TPublishedClass &PublishedClass() const override
    {
        // The table is built by the lambda on the first call and then shared by all objects of the
        // class. It holds member function pointers and no object, so one table serves every
        // instance. The other classes here do the same.
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TTestAddress"));
            t.Add(QStringLiteral("City"), TPublishedKind::Text, &TTestAddress::GetCity);
            return t;
        }();
        return table;
    }
};

class TTestCustomer : public IPublishedObject {
public:
    TTestAddress Address;
    QString GetName() const { return QStringLiteral("Harbour Cafe"); }
    // The value refers to the Address member, not to a copy made here, so the customer has to live
    // as long as the value is in use.
    QVariant GetAddress() const { return ReportObjectValue(&Address); }
    const TPublishedClass &PublishedClass() const override
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TTestCustomer"));
            t.Add(QStringLiteral("Name"), TPublishedKind::Text, &TTestCustomer::GetName);
            // Published as Text although the getter returns an object value. A path such as
            // Customer.Address.City has to read on through it, while the bare name of an object is
            // expected to give an empty value.
            t.Add(QStringLiteral("Address"), TPublishedKind::Text, &TTestCustomer::GetAddress);
            return t;
        }();
        return table;
    }
};

// A list of objects that publishes values of its own.
template <class TItem>
class TTestList : public IPublishedObject, public IReportObjectList {
public:
    // The list owns its items. Growing the vector moves the owning pointers but not the items, so
    // addresses handed out by Item stay good until an entry is removed.
    std::vector<std::unique_ptr<TItem>> Entries;
    int Count() const override { return int(Entries.size()); }
    // at() throws on an index outside the list. A negative index turns into a huge size_t and
    // throws as well, so a wrong row shows up as an exception and not as a stray read.
    const IPublishedObject *Item(int index) const override { return Entries.at(size_t(index)).get(); }
};

class TTestPart : public IPublishedObject {
public:
    explicit TTestPart(QString name) : Name(std::move(name)) {}
    QString Name;
    QString GetName() const { return Name; }
    const TPublishedClass &PublishedClass() const override
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TTestPart"));
            t.Add(QStringLiteral("Name"), TPublishedKind::Text, &TTestPart::GetName);
            return t;
        }();
        return table;
    }
};

// A line is a list by its type even when it has no parts; Count is 0 then. Without any part in the
// whole document the engine is expected to stop at level 1 and not to add an empty level 2.
class TTestLine : public TTestList<TTestPart> {
public:
    TTestLine(int number, QString name, const char *amount) : Number(number), Name(std::move(name)), Amount(Money::Parse(QString::fromLatin1(amount))) {}
    int Number;
    QString Name;
    Money Amount;
    int GetNumber() const { return Number; }
    QString GetName() const { return Name; }
    Money GetAmount() const { return Amount; }
    const TPublishedClass &PublishedClass() const override
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TTestLine"));
            t.Add(QStringLiteral("Number"), TPublishedKind::Integer, &TTestLine::GetNumber);
            t.Add(QStringLiteral("Name"), TPublishedKind::Text, &TTestLine::GetName);
            t.Add(QStringLiteral("Amount"), TPublishedKind::Money, &TTestLine::GetAmount);
            return t;
        }();
        return table;
    }
};

class TTestDocument : public TTestList<TTestLine> {
public:
    TTestCustomer Customer;
    QString GetNumber() const { return QStringLiteral("INV-2041"); }
    // A fixed text, not a sum. It agrees with the amounts set in Make, 12.50 + 30.00 + 4.75 =
    // 47.25, and has to be changed together with them.
    Money GetTotal() const { return Money::Parse(u"47.25"); }
    double GetDate() const { return 46005.5; }   // 14 December 2025, noon
    QVariant GetCustomer() const { return ReportObjectValue(&Customer); }
    const TPublishedClass &PublishedClass() const override
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TTestDocument"));
            t.Add(QStringLiteral("Number"), TPublishedKind::Text, &TTestDocument::GetNumber);
            t.Add(QStringLiteral("Total"), TPublishedKind::Money, &TTestDocument::GetTotal);
            t.Add(QStringLiteral("InvoiceDate"), TPublishedKind::DateTime, &TTestDocument::GetDate);
            t.Add(QStringLiteral("Customer"), TPublishedKind::Text, &TTestDocument::GetCustomer);
            return t;
        }();
        return table;
    }

    // Three lines; with parts, the second line has two and the third one.
    static std::unique_ptr<TTestDocument> Make(bool withParts)
    {
        auto document = std::make_unique<TTestDocument>();
        document->Entries.push_back(std::make_unique<TTestLine>(1, QStringLiteral("Cocoa beans"), "12.50"));
        document->Entries.push_back(std::make_unique<TTestLine>(2, QStringLiteral("Gift box"), "30.00"));
        document->Entries.push_back(std::make_unique<TTestLine>(3, QStringLiteral("Mug"), "4.75"));
        if (withParts) {
            // Entry 0 stays without parts in both forms. The data set test needs such a line to
            // see a level with no rows below a line that exists.
            document->Entries[1]->Entries.push_back(std::make_unique<TTestPart>(QStringLiteral("Tea tin")));
            document->Entries[1]->Entries.push_back(std::make_unique<TTestPart>(QStringLiteral("Biscuits")));
            document->Entries[2]->Entries.push_back(std::make_unique<TTestPart>(QStringLiteral("Gift wrap")));
        }
        return document;
    }
};

QByteArray Memo(const char *name, const QByteArray &text, int left = 0, const char *extra = "", int width = 600)
{
    // The pieces are joined as they are, without escaping. Text with quotes or other XML signs
    // must come in escaped, as the part memo does with &#34; around a name, and extra must be
    // complete attributes.
    return QByteArray("<TfrxMemoView Name=\"") + name + "\" Left=\"" + QByteArray::number(left)
         + "\" Top=\"0\" Width=\"" + QByteArray::number(width) + "\" Height=\"18\" Font.Height=\"-12\" Font.Name=\"Arial\" " + extra + " Text=\"" + text + "\"/>";
}

// A document template: title with the document's values, a master band per line and a detail
// band per part. The bands name data sets the engine does not have: it binds them by kind.
QByteArray DocumentTemplate()
{
    // The title memo mixes several cases in one line. A path in lower case must still find its
    // values, and the two names that nobody publishes come last, so that the expected text "in
    // Lindenfels" followed directly by a line break proves they print nothing. PrintIfDetailEmpty
    // keeps lines without parts on the page. The number format of the amount and total memos turns
    // 30 into "30.00", while text in the same memo, such as the document number in the summary,
    // stays as it is.
    const QByteArray bands =
        "<TfrxReportTitle Name=\"Title\" Top=\"0\" Height=\"40\">"
        + Memo("Head", "Invoice [Number] of [InvoiceDate] for [Customer.Name] in [customer.address.city][Nowhere][Customer.Nothing.City]", 0,
               "DisplayFormat.Kind=\"fkDateTime\" DisplayFormat.FormatStr=\"dd.mm.yyyy\"")
        + "</TfrxReportTitle>"
          "<TfrxMasterData Name=\"Lines\" Top=\"60\" Height=\"20\" DataSetName=\"LineData\" PrintIfDetailEmpty=\"True\">"
        + Memo("Line", "Line [Number]: [Name] ([::Number]/[0::Total])", 0, "", 400)
        + Memo("Amount", "[Amount]", 450, "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"", 200)
        + "</TfrxMasterData>"
          "<TfrxDetailData Name=\"Parts\" Top=\"100\" Height=\"20\" DataSetName=\"PartData\">"
        + Memo("Part", "- [Name] of line [1::Number] [::Name] in [LineData.&#34;Name&#34;] [2::Name]")
        + "</TfrxDetailData>"
          "<TfrxReportSummary Name=\"Summary\" Top=\"140\" Height=\"20\">"
        + Memo("Sum", "Total [Total] [::Number]", 0, "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2f\"")
        + "</TfrxReportSummary>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4.9\"><TfrxReportPage Name=\"Page1\" "
           "PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">"
         + bands + "</TfrxReportPage></TfrxReport>";
}

class ReportEngineFixture : public ::testing::Test {
protected:
    // Writing under a name already used replaces the earlier file. The file object closes on
    // return, so the content is on disk before the engine opens the path. The check is an EXPECT
    // because the ASSERT macros return without a value and cannot stand in a method that returns
    // one.
    QString WriteTemplate(const QByteArray &content, const QString &name = QStringLiteral("Invoice.fr3"))
    {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // The report's pages as pdftotext reads them.
    QString PdfText(TReportEngine &engine)
    {
        // Every call writes the same out.pdf, so the text belongs to the latest export only. The
        // engine must have been prepared, since the export works on the finished pages.
        const QString pdf = Dir.filePath(QStringLiteral("out.pdf"));
        engine.FastReport().ExportPdf(pdf);
        return ReportTest::PdfText(pdf);
    }
    static void ExpectInOrder(const QString &text, const QStringList &expected)
    {
        // InOrder names the first text it did not find, and the failure message shows it together
        // with the whole page text, as a plain true or false would not tell which line was lost.
        QString missing;
        EXPECT_TRUE(ReportTest::InOrder(text, expected, &missing)) << "missing " << missing.toStdString() << " in\n" << text.toStdString();
    }
    QTemporaryDir Dir;
};

// Closes every modal window that opens while it lives and counts those that were previews.
class PreviewCloser {
public:
    // The timer can fire only while an event loop runs, which during a preview is the loop of the
    // modal window itself. The closer must therefore exist before Preview is called, or nothing
    // would end that loop and the test would hang.
    PreviewCloser()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // A modal window that is not on screen yet, or is already closed, is left for a later
            // tick and not counted.
            if (!modal || !modal->isVisible())
                return;
            // Other modal windows, such as a message box, are closed too but not counted. A test
            // that expects no preview can then fail on its count instead of waiting for a click.
            if (dynamic_cast<TReportPreview *>(modal))
                ++Previews;
            modal->close();
        });
        FTimer.start(5);
    }
    int Previews = 0;

private:
    QTimer FTimer;
};

} // namespace ReportEngineTests

using namespace ReportEngineTests;

TEST_F(ReportEngineFixture, DocumentPrintsALinePerMasterRow)
{
    const auto document = TTestDocument::Make(false);
    TReportEngine engine(WriteTemplate(DocumentTemplate()), document.get());
    engine.Prepare();
    ASSERT_TRUE(engine.Prepared());
    // Lines hold no lists: levels 0 and 1 only, and the detail band prints nothing.
    ASSERT_EQ(engine.DataSetList().size(), 2u);
    // The data sets form a chain through Parent, which the "::" names climb. A level the data does
    // not have gives a null pointer and not an empty data set.
    EXPECT_EQ(engine.DataSetByLevel(1)->Parent, engine.DataSetByLevel(0));
    EXPECT_EQ(engine.DataSetByLevel(2), nullptr);

    const QString text = PdfText(engine);
    // Money comes as a number and the date as a date; a path reads through object values; names
    // the objects do not publish print empty; "::" on level 0 stays on level 0.
    ExpectInOrder(text, {"Invoice INV-2041 of 14.12.2025 for Harbour Cafe in Lindenfels\n", "Line 1: Cocoa beans (INV-2041/47.25)", "12.50",
                         "Line 2: Gift box (INV-2041/47.25)", "30.00", "Line 3: Mug (INV-2041/47.25)", "4.75", "Total 47.25 INV-2041"});
    // Only the master band prints "Line " with a capital letter, and only the detail band prints "
    // of line ", so these two counts show how often each band ran.
    EXPECT_EQ(text.count("Line "), 3);
    EXPECT_FALSE(text.contains(" of line "));
}

TEST_F(ReportEngineFixture, DetailBandsReadTheirLevelAndTheLevelsAbove)
{
    const auto document = TTestDocument::Make(true);
    TReportEngine engine(WriteTemplate(DocumentTemplate()), document.get());
    engine.Prepare();
    ASSERT_TRUE(engine.Prepared());
    // The first line has no parts, so level 2 can only be found by looking beyond the first object
    // of level 1.
    ASSERT_EQ(engine.DataSetList().size(), 3u);
    EXPECT_EQ(engine.DataSetByLevel(2)->Parent, engine.DataSetByLevel(1));

    // In a part's band: its own name, "1::" the current line, "::" the line above, the band's
    // data set name of the template the line; "2::" the part itself.
    ExpectInOrder(PdfText(engine), {"Line 1: Cocoa beans", "Line 2: Gift box", "- Tea tin of line 2 Gift box in Gift box Tea tin",
                                    "- Biscuits of line 2 Gift box in Gift box Biscuits", "Line 3: Mug",
                                    "- Gift wrap of line 3 Mug in Mug Gift wrap", "Total 47.25"});
}

TEST_F(ReportEngineFixture, DataSetsReadTheirCurrentObjects)
{
    const auto document = TTestDocument::Make(true);
    TReportEngine engine(WriteTemplate(DocumentTemplate()), document.get());
    engine.Prepare();
    ASSERT_TRUE(engine.Prepared());
    TRepEngUserDataSet &root = *engine.DataSetByLevel(0);
    TRepEngUserDataSet &lines = *engine.DataSetByLevel(1);
    TRepEngUserDataSet &parts = *engine.DataSetByLevel(2);

    struct Case { TRepEngUserDataSet *set; const char *name; QVariant expected; };
    // Setting the position of the lines also decides which parts are seen: row 1 is the gift box,
    // so the parts read below are the tea tin and the biscuits.
    lines.CurrentPos = 1;
    const Case cases[] = {
        {&root, "Number", QStringLiteral("INV-2041")},
        {&root, " ::Number ", QStringLiteral("INV-2041")},                     // level 0 has no level above
        {&root, "InvoiceDate", QDateTime(QDate(2025, 12, 14), QTime(12, 0))},   // typed: a date, money a number
        {&root, "Customer.Address.City", QStringLiteral("Lindenfels")},
        {&root, "Customer", QVariant()},                                       // an object prints as nothing
        {&root, "Customer.Name.City", QVariant()},
        {&root, "Unknown", QVariant()},
        {&lines, "Amount", 30.0},
        {&lines, "::Total", 47.25},
        {&parts, "Name", QStringLiteral("Tea tin")},
        {&parts, "::Name", QStringLiteral("Gift box")},
        {&parts, "::::Number", QStringLiteral("INV-2041")},
    };
    // Each leading "::" climbs one level, so "::::Number" asked of the parts goes from level 2
    // over 1 to 0 and gives INV-2041. The comparison is between variants, so an empty value is a
    // result of its own and differs from an empty text.
    for (const Case &c : cases)
        EXPECT_EQ(c.set->GetValue(c.name), c.expected) << c.name;

    // Navigation walks the objects of the level.
    parts.First();
    EXPECT_EQ(parts.CurrentItem(), document->Entries[1]->Entries[0].get());
    // With two parts the first Next reaches row 1 and the second moves past the end. Prior then
    // has to come back onto row 1, which ends the Eof state.
    parts.Next();
    parts.Next();
    EXPECT_TRUE(parts.Eof());
    parts.Prior();
    EXPECT_FALSE(parts.Eof());
    lines.CurrentPos = 0;   // the first line has no parts
    EXPECT_EQ(parts.RowCount(), 0);
    EXPECT_TRUE(parts.Eof());
}

TEST_F(ReportEngineFixture, AListThatHoldsItselfEndsTheLevels)
{
    // Its only item is the list itself, so a search for levels that just follows the first item
    // would never finish. It publishes no values, and every name in the template prints empty.
    struct TSelfList : TTestList<IPublishedObject> {
        const TPublishedClass &PublishedClass() const override
        {
            static const TPublishedClass table(QStringLiteral("TSelfList"));
            return table;
        }
        int Count() const override { return 1; }
        const IPublishedObject *Item(int) const override { return this; }
    } selfList;
    TestSupport::LogCapture log;
    TReportEngine engine(WriteTemplate(DocumentTemplate()), &selfList);
    engine.Prepare();
    EXPECT_TRUE(engine.Prepared());
    EXPECT_EQ(engine.DataSetList().size(), 2u);
    EXPECT_TRUE(log.Text().contains("holds itself")) << log.Text().toStdString();
}

TEST_F(ReportEngineFixture, TemplateThatCannotBeLoadedLeavesTheEngineUnprepared)
{
    const auto document = TTestDocument::Make(false);
    const QByteArray whole = DocumentTemplate();
    // Three ways to fail: a file that does not exist, one that is no XML at all, and one cut in
    // the middle so that its elements never close.
    const QString templates[] = {
        Dir.filePath("Missing.fr3"),
        WriteTemplate("this is no report", "Damaged.fr3"),
        WriteTemplate(whole.left(whole.size() / 2), "Cut.fr3"),
    };
    for (const QString &file : templates) {
        TReportEngine engine(file, document.get());
        QStringList errors;
        engine.SetOnError([&](TReportEngine &from, const Exception &error) {
            EXPECT_EQ(&from, &engine);
            errors << error.Message();
        });
        // Guards the loop against a window that opens in spite of the error: it would be closed
        // and counted, not left waiting.
        PreviewCloser closer;
        engine.Preview();
        EXPECT_FALSE(engine.Prepared()) << file.toStdString();
        EXPECT_EQ(closer.Previews, 0) << file.toStdString();
        // One call has to report one error, although Preview prepares the report on its own and
        // then has nothing to show. The ASSERT also protects the access to the first entry below.
        ASSERT_EQ(errors.size(), 1) << file.toStdString();
        EXPECT_FALSE(errors[0].isEmpty());

        // Without a handler the error goes to the program log with the template's name.
        engine.SetOnError(nullptr);
        TestSupport::LogCapture log;
        engine.Prepare();
        EXPECT_FALSE(engine.Prepared());
        EXPECT_TRUE(log.Text().contains("ERROR:") && log.Text().contains(file)) << log.Text().toStdString();
    }

    // A sound template then prepares, and the preview shows it.
    TReportEngine engine(WriteTemplate(DocumentTemplate()), document.get());
    PreviewCloser closer;
    engine.Preview();
    EXPECT_TRUE(engine.Prepared());
    EXPECT_EQ(closer.Previews, 1);
    EXPECT_EQ(engine.FastReport().PageCount(), 1);
}
