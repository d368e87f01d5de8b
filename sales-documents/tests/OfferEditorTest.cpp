/*
 * Drives the offer editor and the sale lookup dialog without a user, against tables created for
 * the test, and checks the resulting document, the message texts and the stored rows. Input goes
 * in through the editor's own entry points or its widgets, gathers in the document behind Offer(),
 * and reaches the tables only through SaveClick. Message texts pile up in Boxes, so a test that
 * expects an exact list has to clear it after earlier messages. The lookup tests reuse the same
 * fixture but work on a document they fill themselves.
 */
#include "sales-documents/tests/SalesDocStore.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "products/PriceBarCode.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "reports/framework/ReportEngine.h"
#include "sales-documents/SalesDocumentPrint.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"
#include "sales-documents/OfferEditor.h"
#include "sales-documents/SaleLookupEditor.h"
#include "tickets/SaleFrame.h"

#include "core/CSVEditor.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QTreeView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class OfferEditorTest : public SalesDocStore {
protected:
    // The base set-up runs first, and the barcode table is then added to the retail path. An
    // editor in a test can therefore resolve codes as soon as it is built.
    void SetUp() override
    {
        SalesDocStore::SetUp();
        // Barcodes "111" (Cola), "222" (Burger), the in-store code "2800011" (Fries), and "333" of a
        // product the shop does not have.
        TFieldDefs defs;
        defs.Add("N_PLU", ftInteger);
        defs.Add("C_BARCODE", ftString, 20);
        TIndexDefs indexes;
        indexes.Add("C_BARCODE", "C_BARCODE");
        DbTest::CreateTable(DravikSettings().RetailPath, "rtBarcode.dbf", defs, 4, indexes);
        auto table = DbTest::OpenTable(DravikSettings().RetailPath, "rtBarcode.dbf");
        // Code and product are separate steps of a lookup: "333" is found here but leads to PLU
        // 99, so it fails later than a code with no row at all.
        for (const auto &[plu, code] : {std::pair{1, "111"}, std::pair{2, "222"}, std::pair{3, "2800011"}, std::pair{99, "333"}}) {
            table->Append();
            table->FieldByName("N_PLU").SetAsInteger(plu);
            table->FieldByName("C_BARCODE").SetAsString(code);
            table->Post();
        }
    }
    // "PLU x quantity" of the top lines.
    static QStringList Lines(const TSaleDoc &doc)
    {
        QStringList lines;
        // Lines keep their document order, so comparisons with this list also check the order in
        // which products were first added.
        for (int i = 0; i < doc.Count(); ++i)
            lines << QStringLiteral("%1x%2").arg(doc.GetItems(i)->GetPLU()).arg(doc.GetItems(i)->Qty());
        return lines;
    }
    // The name is fixed, so a second call in one test overwrites the first file. The local QFile
    // closes and flushes on return, before the caller reads it. EXPECT is used because gtest's
    // ASSERT cannot return from a function that has a result.
    QString WriteFile(const char *text)
    {
        const QString name = Root + "/lines.csv";
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return name;
    }
};

TEST_F(OfferEditorTest, LinesComeFromSeekScannerCollectorAndFile)
{
    // Repeated products merge into their existing line. PLU 3 gets 1 from the seek, 2 from the
    // first price barcode and 1 from the second, giving 4; PLU 1 gets 1 from the scan and 3 from
    // the collector, also 4. The collector's blank entry adds nothing and shows no message.
    TrtOfferEditor editor(nullptr, Invoices);
    editor.AddProducts({P(3)});
    editor.Scanned("111", 0);       // quantity 0 adds one
    editor.Scanned("222", 2);
    editor.Collected(QList<TCSVLine>{{"111", 3}, {"", 0}}, false);
    PriceBarDecoder().SetPrefix("28");
    // With length 7, "2800011012345" is looked up as "2800011", the in-store code of PLU 3. The
    // decoder is not part of the editor, so the length is put back to 0 before the plain codes
    // that follow.
    PriceBarDecoder().CodeLength = 7;
    editor.Scanned("2800011012345", 2);   // a price barcode: its product code part
    editor.Scanned("2800011012345", 0);
    PriceBarDecoder().CodeLength = 0;
    EXPECT_EQ(Lines(editor.Offer()), QStringList({"3x4", "1x4", "2x2"}));
    EXPECT_TRUE(Boxes.isEmpty());

    editor.Scanned("999", 1);
    editor.Scanned("333", 1);
    EXPECT_EQ(Boxes, QStringList({"Unknown barcode : 999", "Can not add product with PLU = 99"}));

    const QString file = WriteFile("222;2\r\n\r\n999 1\r\n");
    const QStringList log = editor.ImportFile(file, false);
    EXPECT_EQ(Lines(editor.Offer()), QStringList({"3x4", "1x4", "2x4"}));
    // At least four entries are needed: the heading, a blank one and the two errors. The assertion
    // also guards the indexing below.
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log[0], "Import " + file);
    EXPECT_EQ(log[1], "");
    EXPECT_TRUE(log.contains("Bad format of line 2")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("LINE 3:Unknown barcode : 999")) << log.join('|').toStdString();

    // The two scan messages are still in the list. An unreadable file gives an empty log and a
    // message box instead of a log entry.
    Boxes.clear();
    EXPECT_TRUE(editor.ImportFile(Root + "/missing.csv", false).isEmpty());
    EXPECT_EQ(Boxes, QStringList({"Can not read file " + Root + "/missing.csv"}));
}

TEST_F(OfferEditorTest, NoClientStopsTheSave)
{
    TrtOfferEditor editor(nullptr, Invoices);
    editor.AddProducts({P(1)});
    editor.DiscountEdit()->setValue(10);
    // Client 0 means no client: VAT is ticked, no price level is chosen, and the client's discount
    // shows as zero although the offer's own discount was set to 10.
    editor.SetClient(0);
    EXPECT_TRUE(editor.VatBox()->isChecked());
    EXPECT_EQ(editor.ClientDiscountLabel()->text(), "0.00 %");
    EXPECT_EQ(editor.PriceLevelBox()->currentIndex(), -1);
    EXPECT_FALSE(editor.SaveClick());
    // A refused save must leave no trace, so the offer gets no ID and the header table stays
    // empty.
    EXPECT_EQ(editor.Offer().ID(), 0);
    EXPECT_EQ(TableText(Invoices, "Offers.DBF"), "");
}

TEST_F(OfferEditorTest, OnlyTheDiscountOfALineWithoutProductIsEditable)
{
    TrtOfferEditor editor(nullptr, Invoices);
    editor.AddProducts({P(1)});
    auto bare = editor.Offer().CreateSaleItem();
    bare->SetDescription("Service");
    // Appending hands the line over to the document, so its description has to be set before the
    // move.
    editor.Offer().AppendItem(std::move(bare));
    struct Case { int Row, Tag; bool Editable; };
    // Row 0 has a product and accepts all three tags tried. Row 1 has none and accepts only tag
    // 11, the discount. Row 5 lies past the two lines and is still answered with true.
    for (const Case &c : {Case{0, 1, true}, Case{0, 5, true}, Case{0, 11, true}, Case{1, 1, false}, Case{1, 5, false},
                          Case{1, 7, false}, Case{1, 11, true}, Case{5, 5, true}})
        EXPECT_EQ(editor.BeforeEditCell(c.Row, c.Tag), c.Editable) << c.Row << "/" << c.Tag;
}

TEST_F(OfferEditorTest, SavedOfferReopensEqual)
{
    int id = 0;
    {
        TrtOfferEditor editor(nullptr, Invoices);
        // A client the clients module does not hold: kept by its number.
        const QSignalBlocker quiet(editor.ClientBox());
        editor.ClientBox()->addItem("Acme", 5);
        editor.ClientBox()->setCurrentIndex(0);
        editor.AddProducts({P(1), P(2)});
        editor.Scanned("111", 2);
        editor.ReferenceEdit()->setText("spring");
        editor.DiscountEdit()->setValue(5);
        ASSERT_TRUE(editor.SaveClick()) << Boxes.join('\n').toStdString();
        id = editor.Offer().ID();
    }
    TrtOfferEditor again(nullptr, Invoices);
    again.ClientBox()->addItem("Acme", 5);
    EXPECT_FALSE(again.ChangeOffer(id + 100));   // no such offer: the editor never opens
    ASSERT_TRUE(again.LoadOffer(id));
    // PLU 1 was added once and then scanned with quantity 2, hence 3.
    EXPECT_EQ(Lines(again.Offer()), QStringList({"1x3", "2x1"}));
    EXPECT_EQ(again.ClientBox()->currentData().toInt(), 5);
    EXPECT_EQ(again.ReferenceEdit()->text(), "spring");
    // No number was typed before saving, so this one was formed from the offer's ID.
    EXPECT_EQ(again.NumberEdit()->text(), "OFR-" + QString::number(id));
    EXPECT_EQ(again.Offer().DiscountPercent(), DM("5"));
    EXPECT_EQ(again.Frame()->Grid()->model()->rowCount(), 2);
}

TEST_F(OfferEditorTest, PrintsTheShippedTemplateWithItsLines)
{
    TrtOfferEditor editor(nullptr, Invoices);
    // QFile::copy does not overwrite, so this also requires that no template exists yet at the
    // editor's report path.
    ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + "/forms/trOffer.fr3", editor.ReportFileName()));
    editor.AddProducts({P(2), P(3)});
    editor.Scanned("222", 1);
    editor.ReferenceEdit()->setText("spring");
    editor.NumberEdit()->setText("OFR-12");
    const QSignalBlocker quiet(editor.ClientBox());
    editor.ClientBox()->addItem("Acme", 5);
    editor.ClientBox()->setCurrentIndex(0);
    // Moves the typed reference, number and client into the offer without saving it. The report
    // reads the offer, not the widgets, so this has to come before printing.
    ASSERT_TRUE(editor.TakeControls());

    // The engine keeps working from the address of this object, so it is declared first and
    // destroyed last.
    TSalesDocumentPrint data(editor.Offer());
    TReportEngine engine(editor.ReportFileName(), &data);
    engine.Prepare();
    ASSERT_TRUE(engine.Prepared());
    const QString text = ReportTest::PrintedText(engine.FastReport(), Root + "/offer.pdf");
    QString missing;
    // The texts must appear in this order. Two of PLU 2 at 8.00 make 16.00, and one of PLU 3 at
    // 3.00 brings the total to 19.00.
    EXPECT_TRUE(ReportTest::InOrder(text, {"Offer OFR-12", "Reference: spring", "Burger", "2", "8.00", "16.00", "Fries", "1", "3.00",
                                           "Total: 19.00"}, &missing))
        << missing.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(TableText(Invoices, "Offers.DBF"), "");   // printing never saves
}

// A damaged table, a row another program holds and a field of the wrong type: the editor stays open
// with the error naming the table, and the stored rows are as they were.
TEST_F(OfferEditorTest, BadTablesKeepTheEditorOpenAndTheRows)
{
    enum TDamage { dmHeaderBytes, dmLockedRow, dmWrongType };
    struct Case { TDamage Damage; const char *Says; };
    // Only the locked row is held to a full message. For the other two the start is compared, and
    // the table name is checked separately below.
    for (const Case &c : {Case{dmHeaderBytes, "Can not save document. Reason: "},
                          Case{dmLockedRow, "Can not save document. Reason: Offers.DBF: Record locked by another user."},
                          Case{dmWrongType, "Can not save document. Reason: "}}) {
        SCOPED_TRACE(c.Says);
        // Each round damages the tables in its own way, so the next begins with newly created
        // ones.
        CreateSalesDocTables(Invoices);
        TrtOffer stored(Invoices);
        AddLine(stored, 1, 2);
        ASSERT_TRUE(stored.SaveToDataSet());
        // The document lets go of its tables before the file is changed, locked or rebuilt from
        // outside.
        stored.CloseDataSet();
        const QString file = Invoices + "/Offers.DBF";
        // Declared outside the branches so that the lock lasts through the save attempt.
        std::unique_ptr<TForeignRecordLock> lock;
        if (c.Damage == dmHeaderBytes) {
            QByteArray bytes = DbTest::ReadFile(file);
            bytes[8] = char(0x01);   // a header length shorter than its field list
            DbTest::WriteFile(file, bytes);
        } else if (c.Damage == dmLockedRow) {
            lock = std::make_unique<TForeignRecordLock>(file, 1);
            ASSERT_TRUE(lock->Locked());
        } else {
            RemakeWithFieldType("Offers.DBF", "DISC_PERC", ftDate);
            auto header = DbTest::OpenTable(Invoices, "Offers.DBF");
            // The rebuilt table gets a row with the stored offer's ID, so the save has an existing
            // row that it could wrongly overwrite.
            header->Append();
            header->FieldByName("ID").SetAsInteger(stored.ID());
            header->FieldByName("REFERENCE").SetAsString("theirs");
            header->Post();
        }
        // Taken after the damage, so the later comparison shows what the save attempt changed and
        // not what the test did. The detail table is included because a failed header must not
        // leave new lines behind.
        const QString before = TableText(Invoices, "Offers.DBF") + TableText(Invoices, "OffersDetail.DBF");
        Boxes.clear();
        TrtOfferEditor editor(nullptr, Invoices);
        if (c.Damage == dmLockedRow)
            ASSERT_TRUE(editor.LoadOffer(stored.ID()));
        else
            editor.Offer().SetID(stored.ID());   // as loaded before the table went bad
        // Drops anything reported while opening or loading, so the single message expected below
        // comes from the save.
        Boxes.clear();
        const QSignalBlocker quiet(editor.ClientBox());
        editor.ClientBox()->addItem("Acme", 5);
        editor.ClientBox()->setCurrentIndex(0);
        editor.Scanned("222", 1);
        EXPECT_FALSE(editor.SaveClick());
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith(c.Says)) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains("Offers.DBF", Qt::CaseInsensitive)) << Boxes[0].toStdString();
        // The lock is released before the tables are read again for the comparison.
        lock.reset();
        EXPECT_EQ(TableText(Invoices, "Offers.DBF") + TableText(Invoices, "OffersDetail.DBF"), before);
    }
}

class SaleLookupTest : public OfferEditorTest {
protected:
    // A lookup line of `plu`: from order `number` (none: a current offer line).
    void AddLookup(TSaleDoc &doc, int plu, int qty, const char *number = nullptr)
    {
        std::unique_ptr<TSaleItem> line = doc.CreateSaleItem();
        // The cast holds only for a document whose CreateSaleItem makes lookup lines, as
        // TrtLookupOffer does here. Another kind of document must not be passed in.
        auto &lookup = static_cast<TLookupSaleItem &>(*line);
        lookup.SetProduct(P(plu));
        lookup.SetQty(qty);
        if (number) {
            lookup.FLookupType = ltOrder;
            lookup.FLookupNumber = number;
            lookup.FLookupDate = Day(2026, 3, 2);
        }
        doc.AppendItem(std::move(line));
    }
};

TEST_F(SaleLookupTest, GroupsBySourceAndKeepsTheChosenLines)
{
    TrtLookupOffer doc(Invoices);
    AddLookup(doc, 1, 2, "ORD-7");
    AddLookup(doc, 2, 0, "ORD-7");
    AddLookup(doc, 3, 1, "ORD-9");
    AddLookup(doc, 2, 4);
    AddLookup(doc, 1, 1, "ORD-7");
    // Set before the dialog builds its headings, which contain the order date in this form.
    const TestSupport::TProgramDateForm dateForm("yyyy-mm-dd", u'-');
    TSaleLookupEditor dialog;
    dialog.Prepare("Order", doc);
    // Prepare has already dropped the line with quantity 0, leaving four of the five.
    EXPECT_EQ(Lines(doc), QStringList({"1x2", "3x1", "2x4", "1x1"}));
    const auto groups = dialog.Groups();
    ASSERT_EQ(groups.size(), 3);
    QStringList headings;
    for (const auto &[heading, count] : groups)
        headings << QStringLiteral("%1 (%2)").arg(heading.section(';', 0, 0)).arg(count);
    // The current offer comes first although it was added fourth. ORD-7 counts two lines although
    // others stand between them in the document.
    EXPECT_EQ(headings.join(" | "), "Current (1) | Order ORD-7 from 2026-03-02 (2) | Order ORD-9 from 2026-03-02 (1)");

    dialog.OkClick();   // nothing selected: stays open, nothing dropped
    EXPECT_EQ(doc.Count(), 4);
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // Row 1 is chosen and its quantity raised from 1 to 3 through tag 5; row 2 is chosen
    // unchanged. OK then drops the unselected rows 0 and 3.
    doc.GetItems(1)->SetValue(SaleLookupColumns::tagSelected, true);
    doc.GetItems(1)->SetValue(5, 3);
    doc.GetItems(2)->SetValue(SaleLookupColumns::tagSelected, true);
    dialog.OkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Lines(doc), QStringList({"3x3", "2x4"}));
}

TEST_F(SaleLookupTest, CancelAnswersFalseAndOnlyDropsEmptyLines)
{
    TrtLookupOffer doc(Invoices);
    AddLookup(doc, 1, 0, "ORD-7");
    AddLookup(doc, 2, 1, "ORD-7");
    TSaleLookupEditor dialog;
    dialog.SelectAll(true);
    // Edit blocks until the dialog closes, so the rejection is queued beforehand and fires once
    // the dialog's event loop runs.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
    EXPECT_FALSE(dialog.Edit("Order", doc));
    // Cancelling keeps the unselected line of PLU 2; only the line with quantity 0 is gone.
    EXPECT_EQ(Lines(doc), QStringList({"2x1"}));

    struct Case { bool Product; int Tag; bool Editable; };
    auto bare = doc.CreateSaleItem();
    doc.AppendItem(std::move(bare));
    // The product line is now row 0 and the bare one row 1. Tag 31 is editable on both, tag 5 only
    // with a product, and tags 2 and 37 are refused even with one.
    for (const Case &c : {Case{true, 31, true}, Case{true, 5, true}, Case{true, 2, false}, Case{true, 37, false},
                          Case{false, 31, true}, Case{false, 5, false}})
        EXPECT_EQ(dialog.BeforeEditCell(c.Product ? 0 : 1, c.Tag), c.Editable) << c.Product << "/" << c.Tag;
}

} // namespace
