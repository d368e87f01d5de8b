/*
 * Prints reports whose rows come from callbacks that the caller steps through, not from a data
 * set. Bind loads the fixture and ties one TDishWalk to it: two row sources, a value lookup and a
 * picture hook all read the same Dish and Line. A detail line, a note or a picture therefore
 * belongs to whichever dish the walk stands on when it is asked for. The tests compare the PDF
 * with the walk's contents, with and without dishes, and with a band left without its source.
 */
#include "platform/report/Report.h"
#include "platform/report/tests/ReportTestUtil.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportRowSourceTestDetail {

struct TDish {
    QString Name;
    QString Note;
    QStringList Lines;
    QColor Colour;     // invalid: no picture
    QSize Size;
};

// Dishes walked by the caller, each with its lines; the report only sees callbacks.
struct TDishWalk {
    QList<TDish> Dishes{{"Soup", "hot [spicy] \"red\" 'x'", {"carrot", "leek"}, Qt::red, {40, 30}},
                        {"Stew", "mild", {}, QColor(), {}},
                        {"Pie", "sweet", {"apple"}, Qt::blue, {48, 36}}};
    // Minus one until the source's first callback sets it to 0; the value lookup gives no note
    // while it is negative.
    int Dish = -1;
    int Line = -1;

    std::shared_ptr<TReportRowSource> DishSource()
    {
        return std::make_shared<TReportRowSource>(TReportRowSource::TCallbacks{
            [this] { Dish = 0; }, [this] { ++Dish; }, [this] { return Dish >= Dishes.size(); },
            [this](const QString &field) -> QVariant {
                // The bounds check covers a field asked for after the walk has ended, when Dish
                // equals the size; the answer is then a null value.
                return field.compare("NAME", Qt::CaseInsensitive) == 0 && Dish < Dishes.size() ? QVariant(Dishes[Dish].Name) : QVariant();
            }});
    }
    std::shared_ptr<TReportRowSource> LineSource()
    {
        // The first callback restarts Line for the current dish, so one source serves all master
        // rows. Stew has no lines, so 0 >= 0 ends its detail at once.
        return std::make_shared<TReportRowSource>(TReportRowSource::TCallbacks{
            [this] { Line = 0; }, [this] { ++Line; },
            [this] { return Dish >= Dishes.size() || Line >= Dishes[Dish].Lines.size(); },
            [this](const QString &field) -> QVariant { return field == "TEXT" ? QVariant(Dishes[Dish].Lines[Line]) : QVariant(); }});
    }
};

// The TReport of the fixture with both sources, the variable, the value callback and the hook.
void Bind(TReport &report, TDishWalk &walk)
{
    report.LoadFromFile(ReportTest::Fixture("RowSources.fr3"));
    report.SetVariable("CARD_DAY", "Monday");
    // Both sources and the two lambdas below keep a pointer or reference to walk, so it has to
    // outlive the report's use of them.
    report.SetBandRowSource("DishBand", "DishData", walk.DishSource());
    report.SetBandRowSource("LineBand", "LineData", walk.LineSource());
    report.SetValueLookup([&walk](const QString &name, QVariant &value) {
        if (name != "X_NOTE" || walk.Dish < 0 || walk.Dish >= walk.Dishes.size())
            return false;
        value = walk.Dishes[walk.Dish].Note;
        return true;
    });
    report.SetPictureHook([&walk](const TReportObject &object, QImage &picture) {
        if (object.Name != "DishPicture" || walk.Dish >= walk.Dishes.size())
            return;
        const TDish &dish = walk.Dishes[walk.Dish];
        // Clears whatever was passed in, so that a dish with an invalid colour, such as Stew, ends
        // with a null image.
        picture = QImage();
        if (dish.Colour.isValid()) {
            picture = QImage(dish.Size, QImage::Format_RGB32);
            picture.fill(dish.Colour);
        }
    });
}

} // namespace ReportRowSourceTestDetail

using namespace ReportRowSourceTestDetail;

TEST(ReportRowSource, MasterAndDetailWalkedByTheCallerPrintToPdf)
{
    ReportTest::TLogCapture log;
    TDishWalk walk;
    TReport report;
    Bind(report, walk);
    // Bind supplies nothing for SpareData. With this set, SpareBand prints nothing and is named in
    // the log, where Prepare would otherwise throw.
    report.SetMissingDataSetsEmpty(true);
    report.Prepare();
    // The caller's position has moved past the last dish: what prints was taken while laying out.
    EXPECT_EQ(walk.Dish, walk.Dishes.size());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("dishes.pdf");
    report.ExportPdf(pdf);
    const QString text = ReportTest::PdfText(pdf);
    EXPECT_TRUE(ReportTest::InOrder(text, {"Dishes of Monday", "Dish Soup", "Note hot [spicy] \"red\" 'x'", "- carrot of Soup",
                                           "- leek of Soup", "Dish Stew", "Note mild", "Dish Pie", "Note sweet",
                                           "- apple of Pie", "3 dishes"}))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Spare")) << text.toStdString();
    EXPECT_TRUE(log.Text().contains("SpareBand") && log.Text().contains("SpareData")) << log.Text().toStdString();

    // Two pictures (the stew has none), each at its own size, on the one page.
    const QString list = QString::fromUtf8(ReportTest::Run("pdfimages", {"-list", pdf}));
    // pdfimages prints two heading lines before its entries.
    const QStringList rows = list.split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(rows.size(), 2) << list.toStdString();
    const QRegularExpression columns("\\s+");
    // The first five columns are page, image number, type, width and height.
    EXPECT_EQ(rows[0].trimmed().split(columns).mid(0, 5), QStringList({"1", "0", "image", "40", "30"})) << list.toStdString();
    EXPECT_EQ(rows[1].trimmed().split(columns).mid(0, 5), QStringList({"1", "1", "image", "48", "36"})) << list.toStdString();
}

TEST(ReportRowSource, ABandOnAMissingSourceFailsUnlessItMayPrintEmpty)
{
    TDishWalk walk;
    TReport report;
    Bind(report, walk);
    EXPECT_THROW(report.Prepare(), EReportError);
}

TEST(ReportRowSource, NoRowsPrintNoRow)
{
    TDishWalk walk;
    walk.Dishes.clear();
    TReport report;
    Bind(report, walk);
    report.SetMissingDataSetsEmpty(true);
    QTemporaryDir dir;
    // Prepare is not called here; the export alone has to produce the pages.
    report.ExportPdf(dir.filePath("empty.pdf"));
    const QString text = ReportTest::PdfText(dir.filePath("empty.pdf"));
    EXPECT_TRUE(ReportTest::InOrder(text, {"Dishes of Monday", "0 dishes"})) << text.toStdString();
    // The trailing space matters: the title "Dishes of Monday" would match without it.
    EXPECT_FALSE(text.contains("Dish ")) << text.toStdString();
}
