/*
 * Tests the printed delivery from its stored rows to the text of the exported PDF, and beside it
 * the printing of a grid and the dialog that edits a reason. The fixture saves one delivery whose
 * articles, packages and barcodes are chosen to make sorting and lookup visible. A test then
 * constructs the print data, which opens the tables, calls Execute with a delivery ID, and only
 * after that reads the lines and variables or opens the report. Program data and the message box
 * hook are global, so they are set before each fixture test and cleared after it.
 */
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "platform/report/Report.h"
#include "purchasing/deliveries/DeliveryPrint.h"
#include "purchasing/deliveries/MemoEdit.h"
#include "purchasing/deliveries/PrintGrid.h"
#include "purchasing/tests/DeliveryFixture.h"
#include "testing/ModalAnswer.h"
#include "testing/ProgramDateForm.h"
#include "testing/TestSupport.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

using namespace DeliveryTesting;

namespace {

class DeliveryPrintFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slash at the end is needed because file names are appended to this path directly.
        Data.FormsPath = Inst.Dir.filePath(QStringLiteral("forms")) + u'/';
        QDir().mkpath(Data.FormsPath);
        // Works on a copy of the template, so a test can delete it without touching the source
        // tree.
        QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/TRDelivery.fr3"), Data.FormsPath + QStringLiteral("TRDelivery.fr3"));
        SetDravikData(&Data);
        // Message texts are collected in Boxes, where a test can compare them, and each box is
        // answered with 0.
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
        // Supplier articles whose order differs with and without regard to case.
        auto supply = Inst.Table(Inst.Retail, "rtItemSupply.DBF");
        // Rows 1, 5, 7 and 11 become b2, A1, a3 and C4. Ignoring case, the articles sort as A1,
        // a3, b2, C4, S2; by character code they would come as A1, C4, S2, a3, b2.
        for (supply->First(); !supply->Eof(); supply->Next()) {
            const int id = supply->FieldByName("ID").AsInteger();
            const char *article = id == 1 ? "b2" : id == 5 ? "A1" : id == 7 ? "a3" : id == 11 ? "C4" : nullptr;
            // The other supply rows keep their articles, among them the S2 expected further down.
            if (!article)
                continue;
            supply->Edit();
            supply->FieldByName("ARTICUL").SetAsString(QString::fromLatin1(article));
            supply->Post();
        }
        // A second unit barcode of Cola: the last one is printed for a package without its own.
        auto barcodes = Inst.Table(Inst.Retail, "rtBarcode.DBF");
        barcodes->Append();
        // Fields are set by position here: PLU 100, package 0 for the single unit, then the
        // barcode.
        barcodes->Fields(0).SetAsInteger(100);
        barcodes->Fields(1).SetAsInteger(0);
        barcodes->Fields(2).SetAsString(QStringLiteral("5400000001002"));
        barcodes->Post();
        // Cola comes twice, in packages 11 and 12, to show that each package finds its own article
        // and barcode. The return of PLU 500 is given with positive quantities; its flag alone
        // makes it print as -12 units and -1 package.
        ID = Inst.Save(1, Lines(Line(100, 11, 2, 6), Line(200, 0, 6, 1), Line(300, 0, 3, 1), Line(500, 12, 1, 12, 0, 0, true),
                                Line(100, 12, 1, 12)));
    }
    // The hook captures this fixture and the global pointer refers to its Data member, so both
    // must be cleared before the fixture is destroyed.
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
    }

    // A failed connection is recorded, but the object is still returned and the test goes on.
    std::unique_ptr<TDataPrintDelivery> Connected()
    {
        auto data = std::make_unique<TDataPrintDelivery>(Inst.Setup());
        EXPECT_FALSE(data->HasErrors()) << qPrintable(data->ErrorText());
        return data;
    }

    TDeliveryInstallation Inst;
    TDravikData Data;
    QStringList Boxes;
    int ID = 0;
};

TEST_F(DeliveryPrintFixture, LinesComeSortedWithTheirArticlesPackagesAndBarcodes)
{
    // The slashes in the format stand for the separator, so 2 March 2026 prints as 02.03.2026.
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'.');
    auto data = Connected();
    data->Execute(ID);
    // Listed in print order. Quantities are units and Received is packages: 2 trays of 6 give 12
    // and 2, one returned crate of 12 gives -12 and -1.
    const struct {
        const char *Article;
        int PLU;
        const char *Barcode, *Package;
        int PerPack, Qty, RealQty, Received;
    } expected[] = {
        {"A1", 200, "0", "Stuks", 1, 6, 6, 6},                        // no barcode at all
        {"a3", 300, "0", "Stuks", 1, 3, 3, 3},                        // its own condition, not Milk's of package 0
        {"b2", 100, "5400000001118", "Tray", 6, 12, 12, 2},           // the package's barcode
        {"C4", 500, "0", "Crate", 12, -12, -12, -1},                  // a return line
        {"S2", 100, "5400000001002", "Crate", 12, 12, 12, 1},         // the last unit barcode
    };
    // Stops the test on a wrong count, since the loop below indexes the lines by position.
    ASSERT_EQ(data->Lines().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TPrintDeliveryProduct &line = *data->Lines()[i];
        SCOPED_TRACE(expected[i].Article);
        EXPECT_EQ(line.PLUSupplier, expected[i].Article);
        EXPECT_EQ(line.PLU, expected[i].PLU);
        EXPECT_EQ(line.Barcode, expected[i].Barcode);
        EXPECT_EQ(line.PackageName, expected[i].Package);
        EXPECT_EQ(line.PackageQty, expected[i].PerPack);
        EXPECT_EQ(line.QTY, expected[i].Qty);
        EXPECT_EQ(line.RealQTY, expected[i].RealQty);
        EXPECT_EQ(line.Received, expected[i].Received);
        EXPECT_EQ(line.DeliveryID, ID);
    }
    // Index 1 is article a3, which was given to supply row 7, so the supplier's text must come
    // from that same row. Index 2 is the Cola tray.
    EXPECT_EQ(data->Lines()[1]->SupplierartName, "Supplier text 7");
    EXPECT_EQ(data->Lines()[2]->Name, "Cola");
    EXPECT_EQ(data->Lines()[2]->Article, "A-100");

    // Every line's accepted units, returns counted negative.
    EXPECT_EQ(data->TotalPackages(), 6 + 3 + 12 - 12 + 12);
    // A null value marks the two variables that depend on the saved ID; their expected text is
    // built in the loop, the plain ID for DELIVID and "DEL" followed by the ID for DELIVNR.
    const struct {
        const char *Name, *Value;
    } variables[] = {{"SupplierName", "Fresh Fields"}, {"DELIVDATE", "02.03.2026"}, {"reference", "Van 4"},
                     {"DELIVID", nullptr}, {"DELIVNR", nullptr}, {"TOTALPACKAGES", "21"}};
    for (const auto &variable : variables) {
        QVariant value;
        ASSERT_TRUE(data->Variable(QString::fromLatin1(variable.Name), value)) << variable.Name;
        const QString want = variable.Value ? QString::fromLatin1(variable.Value)
                             : QString::fromLatin1(variable.Name) == "DELIVID" ? QString::number(ID) : QStringLiteral("DEL%1").arg(ID);
        EXPECT_EQ(value.toString(), want) << variable.Name;
    }
    // The beginning of a known name is not enough: "Supplier" is refused although "SupplierName"
    // exists.
    QVariant other;
    EXPECT_FALSE(data->Variable(QStringLiteral("Supplier"), other));
}

TEST_F(DeliveryPrintFixture, TheTemplatePrintsTheDeliveryAndAnUnknownOneEmpty)
{
    const TestSupport::TProgramDateForm dateForm("dd/mm/yyyy", u'.');
    // No delivery 999 is saved. It must still give a document, with a total of 0 and no lines or
    // supplier, rather than an error.
    for (const int id : {ID, 999}) {
        SCOPED_TRACE(id);
        auto data = Connected();
        data->Execute(id);
        TReport report;
        ASSERT_TRUE(data->OpenReport(report)) << qPrintable(Boxes.join('\n'));
        const QString pdf = Inst.Dir.filePath(QStringLiteral("delivery%1.pdf").arg(id));
        report.ExportPdf(pdf);
        const QString text = PdfText(pdf);
        if (id == ID) {
            for (const char *want : {"Delivery DEL", "Fresh Fields", "Date: 02.03.2026", "Reference: Van 4", "5400000001118",
                                     "Tray x6", "Total units: 21"})
                EXPECT_TRUE(text.contains(QString::fromLatin1(want))) << want << "\n" << qPrintable(text);
            EXPECT_LT(text.indexOf(QStringLiteral("A1")), text.indexOf(QStringLiteral("a3")));
            EXPECT_LT(text.indexOf(QStringLiteral("a3")), text.indexOf(QStringLiteral("b2")));
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("Total units: 0"))) << qPrintable(text);
            EXPECT_FALSE(text.contains(QStringLiteral("Stuks")));
            EXPECT_FALSE(text.contains(QStringLiteral("Fresh Fields")));
        }
    }
    // Neither pass may raise a message, the unknown delivery included.
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(DeliveryPrintFixture, MissingTablesAndTemplateGiveTheirMessages)
{
    // The template is needed only by OpenReport, so connecting and Execute still succeed and the
    // one message comes from opening the report.
    QFile::remove(Data.FormsPath + QStringLiteral("TRDelivery.fr3"));
    auto data = Connected();
    data->Execute(ID);
    TReport report;
    EXPECT_FALSE(data->OpenReport(report));
    EXPECT_EQ(Boxes, QStringList{Data.FormsPath + QStringLiteral("TRDelivery.fr3 not found")});

    // One table at a time is moved away and put back, so each message can only be about that
    // table. The barcodes lie in the retail folder, the other two in the stock folder.
    for (const char *table : {"rtBarcode.DBF", "rtOrders.DBF", "Vendors.DB"}) {
        const QString path = QDir(QString::fromLatin1(table) == "rtBarcode.DBF" ? Inst.Retail : Inst.Stock).filePath(QString::fromLatin1(table));
        ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".away")));
        // Execute is not called: a missing table must already show after construction.
        TDataPrintDelivery missing(Inst.Setup());
        EXPECT_TRUE(missing.HasErrors()) << table;
        EXPECT_TRUE(missing.ErrorText().startsWith(QStringLiteral("Can not print the delivery. Reason: %1: ").arg(QString::fromLatin1(table))))
            << qPrintable(missing.ErrorText());
        QFile::rename(path + QStringLiteral(".away"), path);
    }
}

TEST_F(DeliveryPrintFixture, BadTablesEndThePrintNamingTheTableAndWriteNothing)
{
    const QString lines = QDir(Inst.Stock).filePath(QStringLiteral("rtDelivDetls.DBF"));
    const struct {
        const char *Case;
        std::function<void()> Spoil;
        bool Prints;
    } cases[] = {
        {"damaged header", [&] {
             // In a DBF header, bytes 8 to 11 hold the header length and the record length, two
             // 16-bit numbers; both become 65535.
             QFile file(lines);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(8);
             file.write("\xff\xff\xff\xff", 4);   // header and record lengths that do not fit the file
         }, false},
        {"field of another type", [&] { ASSERT_TRUE(RetypeField(lines, "QTY", 'D')); }, false},
        // A till's row lock keeps no reader out: the document prints as stored.
        {"row locked by a till", [] {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        const QByteArray saved = Inst.TableBytes();
        {
            QFile file(lines);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray original = file.readAll();
            file.close();
            c.Spoil();
            // Taken after the spoiling, so that the later comparison shows only what printing
            // itself changed.
            const QByteArray spoilt = Inst.TableBytes();
            TTillRecordLock lock(lines, 1);
            ASSERT_TRUE(lock.Held);
            TDataPrintDelivery data(Inst.Setup());
            QString error;
            // A failure can arrive in two ways, as an error kept by the constructor or as an
            // exception from Execute. Both end up in the same string, and Execute is skipped if
            // the tables did not open.
            try {
                if (data.HasErrors())
                    error = data.ErrorText();
                else
                    data.Execute(ID);
            } catch (const EOrderError &failure) {
                error = failure.Message();
            }
            if (c.Prints) {
                EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
                EXPECT_EQ(data.Lines().size(), 5u);
            } else {
                EXPECT_TRUE(error.startsWith(QStringLiteral("Can not print the delivery. Reason: rtDelivDetls.DBF: "))) << qPrintable(error);
            }
            EXPECT_EQ(Inst.TableBytes(), spoilt);   // printing writes nothing
            // Opening for writing empties the file before the original bytes go back. The end of
            // the block closes it and flushes the data, which must happen before the tables are
            // compared with the saved bytes.
            QFile restore(lines);
            ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
            restore.write(original);
        }
        EXPECT_EQ(Inst.TableBytes(), saved);
    }
}

TEST_F(DeliveryPrintFixture, PrintedGridsCarryTitleAndFooter)
{
    // The user's name has to appear in the footer. The company name is set only to prove that it
    // is not printed.
    Data.CurrentUserName = QStringLiteral("Anna");
    Data.CompanyName = QStringLiteral("Corner Shop");
    // Declared before the view, which does not own its model, so the model is destroyed after it.
    // The model does own the items it is given.
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("Product"), QStringLiteral("Units")});
    for (int row = 0; row < 3; ++row) {
        model.setItem(row, 0, new QStandardItem(QStringLiteral("Product %1").arg(row + 1)));
        model.setItem(row, 1, new QStandardItem(QString::number(row * 6)));
    }
    QTreeView grid;
    grid.setModel(&model);
    TReport report;
    TPrintGridModule::BuildReport(report, grid, QStringLiteral("Supplier delivery"));
    const QString pdf = Inst.Dir.filePath(QStringLiteral("grid.pdf"));
    report.ExportPdf(pdf);
    const QString text = PdfText(pdf);
    for (const char *want : {"Supplier delivery", "Product 3", "Printed at ", " by Anna", "Page 1 from 1"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(want))) << want << "\n" << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Corner Shop")));
    EXPECT_GT(report.PageSize(0).width(), report.PageSize(0).height());   // landscape
}

TEST(MemoEdit, OkReturnsTheLinesAndCancelKeepsTheReason)
{
    const struct {
        const char *Case;
        bool Ok;
        const char *Expected;
    } cases[] = {{"OK", true, "Broken seal\r\nBox wet\r\nTwo bottles missing"}, {"Cancel", false, "Old reason"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        // The answer must be registered first, because EditReasonText does not return until the
        // dialog closes. The handler runs during that call, so capturing the loop variable by
        // reference is fine.
        TestSupport::AnswerNextModal([&c](QWidget *dialog) {
            auto *memo = dialog->findChild<QPlainTextEdit *>(QStringLiteral("cxMemo"));
            EXPECT_EQ(dialog->windowTitle(), "Edit text");
            EXPECT_EQ(memo->toPlainText(), "Old reason");
            memo->setPlainText(QStringLiteral("Broken seal\nBox wet\nTwo bottles missing"));
            dialog->findChild<QPushButton *>(c.Ok ? QStringLiteral("btnOk") : QStringLiteral("btnCancel"))->click();
        });
        // OK returns the typed text with its line breaks turned from \n into \r\n; Cancel drops
        // the typed text and returns the reason passed in.
        EXPECT_EQ(TFrmMemoEdit::EditReasonText(QStringLiteral("Old reason")), c.Expected);
    }
}

} // namespace
