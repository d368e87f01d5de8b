/*
 * Checks how .fr3 report templates are read into a TReportTemplate, and what is reported when they
 * cannot be. Templates come from a fixture, from the forms directory, or from text that Template
 * wraps in a one-page report. ReadFr3 takes such text directly with a name for its messages, while
 * ReadFr3File and Fr3MenuName need a path, which WriteFile makes in a temporary directory. The
 * tests then look up bands and objects by name or tag, or catch EReportError and compare its
 * message.
 */
#include "platform/report/Fr3Reader.h"
#include "platform/report/ReportSettings.h"
#include "platform/report/tests/ReportTestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace Fr3ReaderTestDetail {

// Uses EXPECT_TRUE because the ASSERT macros do not compile in a function that returns a value.
// The QFile closes on return, which flushes the content, so the caller may open the path at once.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// `before` lands between the report's start tag and the page, for siblings of the page. Some tests
// patch the result by replacing Version="4.9" or PaperWidth="210"; replace() changes nothing when
// the text is not found, so these literals and the tests must change together.
QByteArray Template(const QByteArray &bands, const QByteArray &before = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4.9\">" + before
         + "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">" + bands + "</TfrxReportPage></TfrxReport>";
}

} // namespace Fr3ReaderTestDetail

using namespace Fr3ReaderTestDetail;

TEST(Fr3Reader, ReadsPagesBandsAndObjects)
{
    const TReportTemplate report = ReadFr3File(ReportTest::Fixture("GroupedList.fr3"));
    EXPECT_EQ(report.Name, "Grouped product list");
    ASSERT_EQ(report.Pages.size(), 1u);
    const TReportPage &page = report.Pages.front();
    EXPECT_EQ(page.PaperWidth, 120);
    EXPECT_EQ(page.PaperHeight, 110);
    EXPECT_EQ(page.LeftMargin, 10);
    // Of the 110 mm of paper height 90 mm remain, so the margins above and below take 20 mm
    // together. BodyHeight is in pixels, hence the factor and the tolerance.
    EXPECT_NEAR(page.BodyHeight(), 90 * PixelsPerMm, 1e-9);

    std::vector<TBandKind> kinds;
    for (const TReportBand &band : page.Bands)
        kinds.push_back(band.Kind);
    EXPECT_EQ(kinds, (std::vector<TBandKind>{TBandKind::ReportTitle, TBandKind::PageHeader, TBandKind::GroupHeader,
                                              TBandKind::MasterData, TBandKind::GroupFooter, TBandKind::ReportSummary,
                                              TBandKind::PageFooter}));
    const TReportBand *group = report.BandByName("GroupHeader1");
    // The pointer is dereferenced below, so a missing band has to end the test here.
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Condition, "Products.\"GROUP\"");
    EXPECT_TRUE(group->KeepTogether);
    EXPECT_EQ(report.BandByName("MasterData1")->DataSetName, "Products");

    const TReportObject *price = report.ObjectByName("RowPrice");
    ASSERT_TRUE(price);
    EXPECT_EQ(price->Text, "[Products.\"PRICE\"]");
    EXPECT_EQ(price->HAlign, Qt::AlignRight);
    EXPECT_EQ(price->Format.Kind, TFormatKind::Numeric);
    EXPECT_EQ(price->Format.FormatStr, "%2.2f");
    EXPECT_EQ(price->Font.pixelSize(), 12);
    EXPECT_TRUE(report.ObjectByName("TitleMemo")->Font.bold());
    EXPECT_EQ(report.ObjectByName("HeadName")->Frame.Sides, TReportObjectFrame::Bottom);
    // A memo without text of its own, bound to a field: its expression is composed from
    // DataSetName and DataField. The name in DataSet, frxDBDataset1, must not turn up in it.
    const TReportTemplate bound = ReadFr3(
        "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\">"
        "<TfrxMemoView Name=\"F\" DataSet=\"frxDBDataset1\" DataSetName=\"Products\" DataField=\"C_NAME\"/>"
        "</TfrxMasterData></TfrxReportPage></TfrxReport>",
        "bound.fr3");
    EXPECT_EQ(bound.ObjectByName("F")->Text, "[Products.\"C_NAME\"]");
    EXPECT_EQ(report.ObjectByName("GroupTotal")->Text,
              "Total [Products.\"GROUP\"]: [FormatFloat('0.00', SUM(<Products.\"PRICE\">, MasterData1))] in [COUNT(MasterData1)] rows");

    // Categories of the designer (names beginning with a blank) are no variables.
    EXPECT_EQ(report.Variables, (QList<QPair<QString, QString>>{{"SHOP_NAME", "'Corner Shop'"}, {"TITLE_NOTE", "'from the template'"}}));
}

TEST(Fr3Reader, DamagedTemplatesNameTheFileAndTheReason)
{
    QFile fixture(ReportTest::Fixture("GroupedList.fr3"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray whole = fixture.readAll();
    struct Case {
        const char *name;
        QByteArray content;
        const char *reason;
    };
    // The reasons are fragments of the message. For malformed XML, such as the mismatched end tag
    // or the undeclared entity, "line" is enough: the message has to give a position. entities.fr3
    // does declare its entities, so the declaration itself must be named as the reason.
    const Case cases[] = {
        {"truncated.fr3", whole.left(whole.size() * 6 / 10), "the file ends early"},
        {"badxml.fr3", Template("<TfrxMasterData Name=\"M\"></TfrxPageHeader>"), "line"},
        {"entities.fr3",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\"><TfrxMemoView Name=\"X\" Text=\"&b;\"/></TfrxMasterData></TfrxReportPage></TfrxReport>",
         "document type declaration"},
        {"empty.fr3", "", "the file is empty"},
        {"html.fr3", "<html><body>no report</body></html>", "no report template"},
        {"nopage.fr3", "<TfrxReport Version=\"4\"><Variables/></TfrxReport>", "no report page"},
        {"undeclared.fr3", Template("<TfrxMasterData Name=\"M\"><TfrxMemoView Text=\"&unknown;\"/></TfrxMasterData>"), "line"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = WriteFile(dir, c.name, c.content);
        // A try block instead of EXPECT_THROW, because the message is compared too. ADD_FAILURE
        // lets the loop go on to the next case.
        try {
            ReadFr3File(path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const EReportError &error) {
            EXPECT_TRUE(error.Message().startsWith("Can not open report " + path + ". Reason: ")) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(c.reason)) << c.name << ": " << error.Message().toStdString();
        }
    }
    try {
        ReadFr3File(dir.filePath("missing.fr3"));
        ADD_FAILURE() << "a missing file was read";
    } catch (const EReportError &error) {
        EXPECT_EQ(error.Message(), "Can not open report " + dir.filePath("missing.fr3") + ". Reason: the file does not exist");
    }
    // Nothing is written to a template while it is read.
    EXPECT_EQ(QFile(dir.filePath("truncated.fr3")).size(), whole.size() * 6 / 10);
}

TEST(Fr3Reader, NumbersWithADecimalCommaOrPointAndNothingElse)
{
    struct Case { const char *written; double read; };   // NaN: not a number
    // NaN is not equal even to itself, so the loop has to ask std::isnan and cannot compare with
    // bad.
    const double bad = std::nan("");
    // One comma or point may be the decimal sign, also first or last: ",5" is 0.5 and "12," is 12.
    // A second separator is refused even where it could mean grouping, as in "1.234,5". Blanks are
    // dropped around a number but refused inside it. "1e999" exceeds the range of a double and is
    // refused instead of becoming infinity.
    const Case cases[] = {
        {"18,89765", 18.89765}, {"18.89765", 18.89765}, {" -3,5 ", -3.5}, {"+7", 7}, {",5", 0.5}, {"12,", 12},
        {"1,5E2", 150}, {"2.5e-1", 0.25},
        {"18,8.9", bad}, {"1.234,5", bad}, {"18,,8", bad}, {"12px", bad}, {"12 mm", bad}, {"abc", bad}, {"", bad},
        {"1 000", bad}, {"\xd9\xa1\xd9\xa2", bad}, {"1e999", bad}, {"-", bad},
    };
    for (const Case &c : cases) {
        const QByteArray content = Template(QByteArray("<TfrxMasterData Name=\"M\" Height=\"20\"><TfrxMemoView Name=\"Memo1\" Left=\"1\" Height=\"")
                                            + c.written + "\" Text=\"x\"/></TfrxMasterData>");
        if (!std::isnan(c.read)) {
            // ObjectByName points into the temporary template, which lives until the end of this
            // full expression; a pointer kept for a later statement would dangle.
            EXPECT_DOUBLE_EQ(ReadFr3(content, "numbers.fr3").ObjectByName("Memo1")->Rect.height(), c.read) << c.written;
            continue;
        }
        try {
            // The content is passed in directly, so the path serves the message here. ReadFr3 says
            // "Can not load report" where ReadFr3File says "Can not open report".
            ReadFr3(content, "/forms/numbers.fr3");
            ADD_FAILURE() << "\"" << c.written << "\" was read";
        } catch (const EReportError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Can not load report /forms/numbers.fr3. Reason: Height of Memo1 (TfrxMemoView) is \"%1\", "
                                                      "which is not a number")
                                           .arg(QString::fromUtf8(c.written)));
        }
    }
    // Pages and bands too, and whole numbers: the attribute named as the template writes it.
    const struct { QByteArray content; const char *reason; } places[] = {
        {Template("", "").replace("PaperWidth=\"210\"", "PaperWidth=\"210mm\""), "PaperWidth of Page1 (TfrxReportPage) is \"210mm\""},
        {Template("<TfrxMasterData Name=\"M\" Top=\"1;5\"/>"), "Top of M (TfrxMasterData) is \"1;5\""},
        {Template("<TfrxMasterData Name=\"M\"><TfrxMemoView Name=\"T\" Tag=\"1,5\"/></TfrxMasterData>"), "Tag of T (TfrxMemoView) is \"1,5\""},
    };
    for (const auto &place : places) {
        try {
            ReadFr3(place.content, "places.fr3");
            ADD_FAILURE() << place.reason << " was read";
        } catch (const EReportError &error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not load report places.fr3. Reason: ") + place.reason))
                << error.Message().toStdString();
        }
    }
}

TEST(Fr3Reader, LeavesOutWhatItCannotDrawAndSaysSo)
{
    ReportTest::TLogCapture log;
    const QByteArray content = Template(
        "<TfrxMasterData Name=\"Master\" DataSetName=\"D\">"
        "<TfrxChartView Name=\"SalesChart\" Left=\"0\"/>"
        "<TfrxMemoView Name=\"Kept\" Text=\"x\"><Highlight Color=\"255\"/></TfrxMemoView>"
        "</TfrxMasterData><TfrxOverlay Name=\"Overlay1\"/>",
        "<TfrxDialogPage Name=\"AskDates\"><TfrxButtonControl Name=\"Ok\"/></TfrxDialogPage>");
    const TReportTemplate report = ReadFr3(content, "inline.fr3");
    // The list follows the order of the elements in the text: the dialog page before the report
    // page, the chart inside the band, the overlay after it. The dialog's button has no entry of
    // its own, because the dialog is left out as a whole.
    EXPECT_EQ(report.SkippedObjects, QStringList({"AskDates (TfrxDialogPage)", "SalesChart (TfrxChartView)", "Overlay1 (TfrxOverlay)"}));
    EXPECT_TRUE(log.Text().contains("Report inline.fr3: SalesChart (TfrxChartView) is not supported and is left out"));
    ASSERT_EQ(report.Pages.front().Bands.size(), 1u);
    EXPECT_EQ(report.Pages.front().Bands.front().Objects.size(), 1u);
}

TEST(Fr3Reader, OlderFilesInTheSystemCodePage)
{
    // A name in Windows-1252 under a UTF-8 declaration; the memo's own UTF-8 bytes inside it.
    QByteArray content = Template("<TfrxMasterData Name=\"Caf\xE9\"><TfrxMemoView Name=\"M\" Memo.UTF8=\"Cr\xC3\xA8me\"/></TfrxMasterData>");
    const TReportTemplate report = ReadFr3(content, "old.fr3");
    const TReportBand &band = report.Pages.front().Bands.front();
    // The byte E9 followed by a quote is not valid UTF-8, so the text has to be read as
    // Windows-1252 in spite of its declaration.
    EXPECT_EQ(band.Name, QString::fromUtf8("Caf\xC3\xA9"));
    // Read as Windows-1252, the bytes C3 A8 would give two characters. One is expected, so the
    // value of Memo.UTF8 needs its bytes back and a reading as UTF-8.
    EXPECT_EQ(band.Objects.front().Text, QString::fromUtf8("Cr\xC3\xA8me"));
}

TEST(Fr3Reader, PicturesStoredInTheTemplateAndBesideIt)
{
    // Different sizes tell the sources apart: 4 x 3 inside the template, 8 x 8 in the file beside
    // it.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The class name TPngObject stands behind a byte with its length, 0x0A for ten characters, and
    // the PNG bytes follow. Hex digits let binary data stand in an XML attribute.
    const QByteArray stored = (QByteArray("\x0ATPngObject") + png).toHex().toUpper();
    QTemporaryDir dir;
    image.scaled(8, 8).save(dir.filePath("logo.png"));
    const QString path = WriteFile(dir, "pictures.fr3",
                                   Template("<TfrxReportTitle Name=\"T\"><TfrxPictureView Name=\"Stored\" Picture.PropData=\"" + stored
                                            + "\"/><TfrxPictureView Name=\"Linked\" FileLink=\"C:\\Forms\\logo.png\"/>"
                                              "<TfrxPictureView Name=\"Escaping\" FileLink=\"../../etc/passwd\"/></TfrxReportTitle>"));
    ReportTest::TLogCapture log;
    const TReportTemplate report = ReadFr3File(path);
    EXPECT_EQ(report.ObjectByName("Stored")->Picture.size(), QSize(4, 3));
    EXPECT_EQ(report.ObjectByName("Linked")->Picture.size(), QSize(8, 8));   // by file name, beside the template
    // The directories of the link are dropped, so passwd is looked for beside the template. It is
    // not there: the picture stays null, the rest of the report is still read, and the log names
    // the path that was tried.
    EXPECT_TRUE(report.ObjectByName("Escaping")->Picture.isNull());
    EXPECT_TRUE(log.Text().contains("Can not load picture file " + dir.filePath("passwd"))) << log.Text().toStdString();
}

TEST(Fr3Reader, TheTemplatesTheProgramShips)
{
    const QDir forms(TestSupport::SourceDir() + "/forms");
    const QStringList files = forms.entryList({"*.fr3"}, QDir::Files);
    // An empty list would let the loop below pass without reading anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        ReportTest::TLogCapture log;
        const TReportTemplate report = ReadFr3File(forms.filePath(file));
        EXPECT_TRUE(report.SkippedObjects.isEmpty()) << file.toStdString();
        EXPECT_TRUE(log.Text().isEmpty()) << file.toStdString() << ": " << log.Text().toStdString();
    }
    // The ticket view has a band for each line the tills write most.
    const TReportTemplate view = ReadFr3File(forms.filePath("TicketView.fr3"));
    for (int tag : {17, 18, 1, 2, 3, 16, 19, 20, 63, 71000, 94000, 95000, 96000, 1702, 1703, 1704, 1705, 1706, 1710})
        EXPECT_TRUE(view.BandByTag(tag)) << tag;
    EXPECT_EQ(view.Pages.front().PaperWidth, 80);
}

TEST(Fr3Reader, ShippedTemplatesWriteDaysInTheProgramsShortDate)
{
    // A day is written through "ddddd", the program's short date; a weekday name ("dddd") or a month
    // heading ("mmmm yyyy") may stand beside it, but no template orders day, month and year itself.
    const QString root = TestSupport::SourceDir() + "/forms";
    // Unlike the test before, this one walks the subdirectories too.
    QDirIterator files(root, {"*.fr3"}, QDir::Files, QDirIterator::Subdirectories);
    int dates = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const TReportTemplate report = ReadFr3File(path);
        for (const TReportPage &page : report.Pages)
            for (const TReportBand &band : page.Bands)
                for (const TReportObject &object : band.Objects) {
                    if (object.Format.Kind != TFormatKind::DateTime)
                        continue;
                    ++dates;
                    // "ddddd" has to go before "dddd": the other way round, a short date would
                    // leave one "d" and fail. From "dddd ddddd" only a blank remains, while
                    // "dd-mm-yyyy" keeps its "dd" and is reported.
                    QString rest = object.Format.FormatStr.toLower();
                    rest.remove(QStringLiteral("ddddd"));
                    rest.remove(QStringLiteral("dddd"));
                    EXPECT_FALSE(rest.contains(u'd')) << QDir(root).relativeFilePath(path).toStdString() << " " << object.Name.toStdString()
                                                      << ": " << object.Format.FormatStr.toStdString();
                }
    }
    // The check in the loop also passes when no date is found, so a minimum count shows that dates
    // were met.
    EXPECT_GT(dates, 20);
}

TEST(Fr3Reader, AMenuNamesATemplateInWords)
{
    // In a run of capitals the last one belongs to the next word when small letters follow, so
    // "TROrderSupplier" splits into TR, Order and Supplier, and TR keeps its capitals. A name that
    // already holds blanks is left as it is, hence McAllister stays in one piece.
    const struct { const char *Name; const char *Words; } names[] = {
        {"DeliveryCheckList", "Delivery check list"}, {"ProductsToOrder", "Products to order"},
        {"TROrderSupplier", "TR order supplier"}, {"trPromotion3", "Tr promotion 3"}, {"Price_list", "Price list"},
        {"Packing slip", "Packing slip"}, {"Order for McAllister", "Order for McAllister"}, {"EAN", "EAN"}, {"", ""},
    };
    for (const auto &n : names)
        EXPECT_EQ(NameInWords(QString::fromUtf8(n.Name)), n.Words) << n.Name;

    // The report's own name wins; a template without one, or one that does not read, shows its file name.
    QTemporaryDir dir;
    // OrderPickingList carries its file name as the report name, and the menu still has to show
    // words. NotATemplate has a name attribute, but on a root element other than TfrxReport, so it
    // does not count. Fr3MenuName must not let a reading error out as an exception.
    const struct { const char *File; QByteArray Content; const char *Menu; } files[] = {
        {"DeliveryCheckList.fr3", Template({}).replace("Version=\"4.9\"", "Version=\"4.9\" ReportOptions.Name=\"Goods receipt\""),
         "Goods receipt"},
        {"OrderPickingList.fr3", Template({}).replace("Version=\"4.9\"", "reportoptions.name=\"OrderPickingList\""), "Order picking list"},
        {"ProductsToOrder.fr3", Template({}), "Products to order"},
        {"Broken_form.fr3", "<TfrxReport", "Broken form"},
        {"NotATemplate.fr3", "<Other ReportOptions.Name=\"x\"/>", "Not a template"},
    };
    for (const auto &f : files)
        EXPECT_EQ(Fr3MenuName(WriteFile(dir, QString::fromUtf8(f.File), f.Content)), f.Menu) << f.File;
    EXPECT_EQ(Fr3MenuName(dir.filePath("Missing.fr3")), "Missing");
}
