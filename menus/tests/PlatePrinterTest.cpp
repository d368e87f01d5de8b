/*
 * Checks the plate cards from the data sets behind the form up to the finished PDF. The lower
 * tests set a plate and read single fields by data set, row and name; the upper ones prepare a
 * real form, export it and examine its text and pictures with PDF tools. A single-plate form takes
 * its plate from the list index, while the day-menu form asks for a date through AskDate and takes
 * the dishes of that day. Sales.ini and the tables must be in place before the printer or list
 * that uses them is built.
 */
#include "core/Links.h"
#include "menus/PlatePrinter.h"
#include "menus/tests/PlateFixture.h"
#include "platform/report/Report.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "products/ProductsList.h"
#include "testing/LogCapture.h"

#include <QFileInfo>

namespace PlatePrinterTestDetail {

using namespace MenuTableWriter;

// Label pictures for five allergen columns and one line that points out of the folder.
const QByteArray LabelSalesIni = "[PATH]\r\nLabelPicturePath=LABELS\r\n\r\n"
                                 "[TRLabelingPicts]\r\nGLUTEN=gluten.png\r\nBad=..\\x.bmp\r\nNUTS=nuts.png\r\n"
                                 "MILK=milk.png\r\nEGG=egg.png\r\nSESAM=sesame.png\r\n";

// Adds the label pictures and their Sales.ini to the plate installation.
class PlatePrinterTest : public PlateFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it creates the LABELS folder and the root that the lines below
        // write into.
        PlateFixture::SetUp();
        WriteSalesIni(LabelSalesIni);
        for (const char *name : {"gluten.png", "nuts.png", "milk.png", "egg.png", "sesame.png"}) {
            QFile file(Folder("LABELS") + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(Png(Qt::blue));
        }
    }

    // A schema valid all of 2024 with the dishes on Mondays: 20, 100, 30 (no plate), 41 (deleted)
    // and 999 (no product).
    void WriteMondayMenu()
    {
        // The schema starts on 1 January 2024, itself a Monday. Of the five dishes only 20 and 100
        // can give a card.
        AppendSchemas(Data.DoduZadodPath, {{1, "Lunch", QDate(2024, 1, 1), QDate(2024, 12, 31), {"Main"}, 1, 127}});
        AppendDetails(Data.DoduZadodPath, {{1, 1, 0, 0, 0, 20, 1}, {2, 1, 0, 0, 0, 100, 1}, {3, 1, 0, 0, 0, 30, 1},
                                           {4, 1, 0, 0, 0, 41, 1}, {5, 1, 0, 0, 0, 999, 1}});
    }

    QString Pdf(TDmPlatePrinter &printer) const
    {
        // The name is the same on each call, so a second export in one test replaces the first.
        const QString file = Dir.filePath("cards.pdf");
        printer.Report().ExportPdf(file);
        return file;
    }

    // The images pdfimages finds in the PDF.
    static int PdfImages(const QString &pdf)
    {
        const QStringList lines = QString::fromUtf8(ReportTest::Run("pdfimages", {"-list", pdf})).split('\n', Qt::SkipEmptyParts);
        // One picture gives three lines of output and so 1. The lower bound keeps empty output
        // from giving a negative count.
        return std::max(0, int(lines.size()) - 2);   // two heading lines
    }
};

} // namespace PlatePrinterTestDetail

using namespace PlatePrinterTestDetail;

TEST_F(PlatePrinterTest, SelectorRowsAndColumns)
{
    // Removed before the list is built, so that the five selectors are the only headers.
    QFile::remove(Data.DataPath + "ProdExtraFields.DBF");
    Data.PlateSelectors = "1;2;3;4;5";
    TPlateList list;
    TDmPlatePrinter printer;
    TPlate *soup = list.FindPlate(20);
    soup->LoadValues();
    printer.SetPlate(soup);
    ASSERT_EQ(printer.DataSetRows("DSSelectors"), 5);
    // The names of data sets and fields are matched without regard to case, hence the mixed
    // spelling here and below.
    EXPECT_EQ(printer.DataSetValue("dsselectors", 1, "SelectorName"), "Department");
    EXPECT_EQ(printer.DataSetValue("DSSelectors", 1, "SelectorValue"), "Kitchen");
    EXPECT_EQ(printer.DataSetValue("DSSelectors", 4, "selectorcount").toInt(), 5);
    EXPECT_EQ(printer.DataSetValue("DSSelectorColumns", 0, "SelectorHeaderColumn1"), "Brand\r\nDepartment\r\nCategory\r\n\r\n");
    // Five selectors split three and two. The second column holds Variety and Origin: "Warm", an
    // empty line for the origin the soup lacks, and the closing empty line.
    EXPECT_EQ(printer.DataSetValue("DSSelectorColumns", 0, "SelectorValueColumn2"), "Warm\r\n\r\n\r\n");
    EXPECT_FALSE(printer.DataSetValue("DSSelectors", 0, "NoSuchField").isValid());
    EXPECT_EQ(printer.DataSetValue("DSPlateInfo", 0, "PlateResultText").toString().left(8), "Voor 10 ");
    EXPECT_EQ(printer.DataSetValue("DSPlateInfo", 0, "PlateDescription"), "-");
    EXPECT_EQ(printer.DataSetValue("DSPlateInfo", 0, "PlateVariety"), "Warm");

    // Without a plate the fields give invalid values and the ingredient rows drop to 0.
    printer.SetPlate(nullptr);
    EXPECT_FALSE(printer.DataSetValue("DSPlateInfo", 0, "PlateName").isValid());
    EXPECT_EQ(printer.DataSetRows("DSIngredients"), 0);
}

TEST_F(PlatePrinterTest, FixedPicturesFollowTheExtraInformation)
{
    // Must exist before the printer, because the refused line is logged while the printer reads
    // its pictures.
    TestSupport::LogCapture log;
    TPlateList list;
    TDmPlatePrinter printer;
    // Sales.ini has six lines; the one that leads out of the folder is left out.
    ASSERT_EQ(printer.ProductPictures().size(), 5u);
    EXPECT_TRUE(log.Text().contains("..\\x.bmp")) << log.Text().toStdString();

    TPlate *soup = list.FindPlate(20);
    soup->LoadValues();
    printer.SetPlate(soup);
    QStringList names;
    for (const QString &file : printer.ReportPictures())
        names << QFileInfo(file).fileName();
    // Five matching lines: the first four in line order.
    EXPECT_EQ(names, (QStringList{"gluten.png", "nuts.png", "milk.png", "egg.png"}));

    TPlate *stew = list.FindPlate(100);
    stew->LoadValues();
    printer.SetPlate(stew);
    // The stew has "n" in four columns and "J" for gluten, so one picture remains.
    ASSERT_EQ(printer.ReportPictures().size(), 1);
    EXPECT_EQ(QFileInfo(printer.ReportPictures()[0]).fileName(), "gluten.png");

    // An empty picture folder switches the label pictures off, even with a valid line below it. It
    // takes a new printer to see the changed file.
    WriteSalesIni("[PATH]\r\nLabelPicturePath=\r\n[TRLabelingPicts]\r\nGLUTEN=gluten.png\r\n");
    TDmPlatePrinter withoutFolder;
    EXPECT_TRUE(withoutFolder.ProductPictures().empty());
}

TEST_F(PlatePrinterTest, AnIngredientNotValidHereIsNamedWithItsPlu)
{
    auto notValid = std::make_unique<TNotValidProduct>();
    notValid->SetID(302);
    notValid->LongName = "Saffron";
    ProductsList()->Add(std::move(notValid));
    MakeTable(Data.RetailPath, "rtIngredients.DBF",
              {{"ID", ftInteger}, {"PLU", ftInteger}, {"STOCK_PLU", ftInteger}, {"QTY", ftInteger}, {"NEWUNITS", ftInteger}, {"NEWQTY", ftInteger}},
              {{1, 100, 300, 1, 0, 0}, {2, 100, 302, 1, 0, 0}});
    TPlateList list;
    TDmPlatePrinter printer;
    printer.SetPlate(list.FindPlate(100));
    ASSERT_EQ(printer.DataSetRows("DSIngredients"), 2);
    EXPECT_EQ(printer.DataSetValue("DSIngredients", 0, "NotValidIngredientMsg"), "");
    // The message names the PLU, and the ingredient keeps its row and its name. The valid Carrot
    // above has an empty message.
    EXPECT_EQ(printer.DataSetValue("DSIngredients", 1, "NotValidIngredientMsg"), "Ingredient not valid! PLU: 302");
    EXPECT_EQ(printer.DataSetValue("DSIngredients", 1, "IngredientLongName"), "Saffron");
}

TEST_F(PlatePrinterTest, APlateCardPrintsItsTextsAndPictures)
{
    Data.PlateSelectors = "2;4";
    TPlateList list;
    list.FindPlate(20)->LoadValues();
    TDmPlatePrinter printer;
    // The plate is passed by its record index, so the index is looked up and not assumed from the
    // PLU.
    ASSERT_TRUE(printer.PreparePlate(list, list.GetRecordIndex(list.FindPlate(20)), TestSupport::SourceDir() + "/forms/PlateForm.fr3"));
    const QString pdf = Pdf(printer);
    const QString text = ReportTest::PdfText(pdf);
    QString missing;
    // The texts must appear in this sequence, which also checks the layout of the form from top to
    // bottom.
    EXPECT_TRUE(ReportTest::InOrder(text, {"Soup long", "PLU 20", "Warm", "4.50", "Voor 10", "Allergens:", "Ingredients",
                                           "Carrot long", "Onion long", "Department", "Kitchen", "Simmer for an hour."},
                                    &missing))
        << missing.toStdString() << "\n" << text.toStdString();
    // The dish's picture and four label pictures.
    EXPECT_EQ(PdfImages(pdf), 5);
    // An index without plate prepares nothing.
    EXPECT_FALSE(printer.PreparePlate(list, 99, TestSupport::SourceDir() + "/forms/PlateForm.fr3"));
}

TEST_F(PlatePrinterTest, TheDayMenuPrintsItsPlatesInTextOrder)
{
    WriteMondayMenu();
    TestSupport::LogCapture log;
    TPlateList list;
    TDmPlatePrinter printer;
    QDate asked;
    // Takes the place of the date dialog. 4 March 2024 is a Monday within the schema, so the
    // dishes above apply.
    printer.AskDate = [&](QDate &date) {
        date = QDate(2024, 3, 4);
        asked = date;
        return true;
    };
    // The index is -1 because this form takes its dishes from the day menu and needs no current
    // plate.
    ASSERT_TRUE(printer.PreparePlate(list, -1, TestSupport::SourceDir() + "/forms/PlateDayMenu.fr3"));
    EXPECT_EQ(asked, QDate(2024, 3, 4));
    EXPECT_EQ(printer.Report().PageCount(), 2);   // 30, 41 and 999 are no plates
    const QString pdf = Pdf(printer);
    const QString text = ReportTest::PdfText(pdf);
    // PLUs are ordered as text, and "100" comes before "20". By number or by name the soup would
    // be first.
    EXPECT_TRUE(ReportTest::InOrder(text, {"Stew long", "Braise.", "Soup long", "Simmer for an hour."})) << text.toStdString();
    EXPECT_FALSE(text.contains("Bread"));
    // The stew's picture does not decode: its card has only its label picture.
    EXPECT_EQ(PdfImages(pdf), 1 + 1 + 4);
    EXPECT_TRUE(log.Text().contains("picture of dish 100")) << log.Text().toStdString();

    // A day without menu, or a cancelled date, prepares nothing.
    printer.AskDate = [](QDate &date) {
        // Also a Monday, but a year before the schema starts, so only the period rules it out.
        date = QDate(2023, 3, 6);
        return true;
    };
    EXPECT_FALSE(printer.PreparePlate(list, 0, TestSupport::SourceDir() + "/forms/PlateDayMenu.fr3"));
    printer.AskDate = [](QDate &) { return false; };
    EXPECT_FALSE(printer.PreparePlate(list, 0, TestSupport::SourceDir() + "/forms/PlateDayMenu.fr3"));
}

TEST_F(PlatePrinterTest, DesignReportOpensOneFileOfTheFormsFolder)
{
    QStringList opened;
    // Records the file instead of starting a program. It is a global setting and the function
    // refers to the local list, so it is reset at the end of the test.
    DesktopLinks::SetOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    TPlateList list;
    TDmPlatePrinter printer;
    Data.PlateDesignForm = "MyPlate.fr3";
    // The file does not exist yet: the call writes an empty template in the forms folder and then
    // opens it.
    EXPECT_TRUE(printer.DesignAReport(list, 0));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).absoluteFilePath(), QFileInfo(Data.FormsPath + "MyPlate.fr3").absoluteFilePath());
    // The empty template written is one the report layer reads.
    TReport report;
    EXPECT_NO_THROW(report.LoadFromFile(opened[0]));

    // A name with a path in either slash style, or no name, is refused before anything is opened,
    // so the count stays 1.
    for (const char *name : {"..\\Sales.ini", "../x.fr3", ""}) {
        Data.PlateDesignForm = name;
        EXPECT_FALSE(printer.DesignAReport(list, 0)) << name;
    }
    EXPECT_EQ(opened.size(), 1);
    DesktopLinks::SetOpener({});
}

TEST_F(PlatePrinterTest, AFailingPrintIsReportedAndPrintsNothing)
{
    TPlateList list;
    TDmPlatePrinter printer;
    printer.AskDate = [](QDate &date) {
        date = QDate(2024, 3, 4);
        return true;
    };
    // PrintPlate turns the failure into one message box and returns false; no exception reaches
    // the caller.
    QStringList boxes = BoxesShownBy([&] { EXPECT_FALSE(printer.PrintPlate(list, 0, Dir.filePath("missing.fr3"))); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Can not")) << boxes[0].toStdString();
    // A day-menu card whose schema table is gone.
    QFile::remove(Data.DoduZadodPath + "MenuSch.dbf");
    // The date given above lets the day menu get as far as reading its schemas, where the removed
    // table makes it fail.
    boxes = BoxesShownBy([&] { EXPECT_FALSE(printer.PrintPlate(list, 0, TestSupport::SourceDir() + "/forms/PlateDayMenu.fr3")); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("MenuSch.dbf")) << boxes[0].toStdString();
}
