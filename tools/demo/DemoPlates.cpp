/*
 * Prepares the kitchen's plate data and prints cards from it, in three steps. Every product with
 * the production option gets a drawn picture and a recipe text in the image table; the allergen
 * label pictures are drawn and registered in Sales.ini; then the program's own plate printer turns
 * it all into PDF files. Printing comes last because it reads the settings and tables of the demo
 * folder. For that step the global program data is swapped for a local set and put back
 * afterwards, also when printing fails.
 */
#include "tools/demo/DemoPlates.h"

#include "core/DravikData.h"
#include "foundation/QIni.h"
#include "menus/MenusModule.h"
#include "menus/PlatePrinter.h"
#include "menus/Plates.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "products/ProductBase.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "products/RtImageLoader.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace DemoPlatesDetail {

// Encodes in memory, since the picture is stored in a table field and not as a file. The buffer
// writes straight into `bytes`, which must therefore be declared first and outlive it.
QByteArray PngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A dish seen from above: a white plate with a serving in a colour of its own.
QImage DishPicture(int plu, const QString &name)
{
    // RGB32 has no transparency, so the table colour has to fill the whole picture before anything
    // is drawn.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(0x6b, 0x4f, 0x3a));   // the table
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 3));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(160, 120), 105, 105);
    // Hue from the product number, so a dish keeps its colour on every run: 1001 gives 47047 % 360
    // = 247.
    const QColor food = QColor::fromHsv((plu * 47) % 360, 170, 210);
    painter.setPen(Qt::NoPen);
    painter.setBrush(food);
    painter.drawEllipse(QPointF(160, 120), 62, 52);
    painter.setBrush(food.darker(130));
    // Five garnish spots whose places follow from the product number. For 1001 the first lies at x
    // = 130 + 3003 % 60 = 133 and y = 95 + 7007 % 50 = 102. The centres stay within 130 to 189 and
    // 95 to 144, which keeps each spot inside the serving.
    for (int i = 0; i < 5; ++i)
        painter.drawEllipse(QPointF(130 + (plu * (i + 3)) % 60, 95 + (plu * (i + 7)) % 50), 9, 7);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 11, QFont::Bold));
    painter.drawText(QRect(0, 212, 320, 24), Qt::AlignCenter, name);
    return image;
}

// A round label pictogram with the allergen's initial.
QImage LabelPicture(const QColor &colour, const QString &letter)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; this clears them and keeps the corners around the
    // circle see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(150), 4));
    painter.setBrush(colour);
    // Inset by 4 because the pen, 4 wide, reaches 2 beyond the shape; the outline then ends at 2
    // and 94, within the 96 pixels.
    painter.drawEllipse(QRectF(4, 4, 88, 88));
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 36, QFont::Bold));
    painter.drawText(QRect(0, 0, 96, 96), Qt::AlignCenter, letter);
    return image;
}

// Picks a preparation text by words in the dish's name. The first match wins, so the order of the
// tests counts: a "Tomato cream soup" gets the soup text, because soup is tested before cream.
// Names that match nothing get the general text at the end.
QString RecipeText(const QString &name)
{
    // The comparisons below are case-sensitive, so the name is lowered once for all of them.
    const QString lower = name.toLower();
    if (lower.contains(QLatin1String("soup")))
        return QStringLiteral("Sweat the vegetables in butter, add the stock and simmer for 40 minutes. Blend, season and "
                              "serve with fresh bread.");
    if (lower.contains(QLatin1String("sauce")) || lower.contains(QLatin1String("cream")))
        return QStringLiteral("Prepare in the morning, cool quickly and keep at 4 °C for at most two days.");
    if (lower.contains(QLatin1String("pie")) || lower.contains(QLatin1String("mousse")) || lower.contains(QLatin1String("tiramisu"))
        || lower.contains(QLatin1String("brûlée")) || lower.contains(QLatin1String("blanche")))
        return QStringLiteral("Portion cold, garnish just before serving.");
    return QStringLiteral("Cook to order. Plate warm, sauce on the side, garnish with fresh herbs.");
}

void WriteImages(const QString &retailFolder)
{
    // Numbers and names are collected first, so the product table is closed again before the image
    // table is made.
    std::vector<std::pair<int, QString>> dishes;
    TTable products;
    products.SetDatabaseName(retailFolder);
    products.SetTableName(QStringLiteral("PRODUCT.DBF"));
    products.SetReadOnly(true);
    products.Open();
    // Only products with the production bit among their option flags are dishes; other flags in
    // the same number are ignored.
    for (products.First(); !products.Eof(); products.Next())
        if ((products.Fields(PR_EX_OPTIONS).AsInteger() & BIT_OPTPRODUCTION) != 0)
            dishes.emplace_back(products.Fields(PR_PLU).AsInteger(), products.Fields(PR_NAME).AsString().trimmed());
    products.Close();

    TTable images;   // level 7: the picture field holds the picture's bytes
    images.SetDatabaseName(retailFolder);
    images.SetTableName(QStringLiteral("rtImages.DBF"));
    images.SetTableLevel(7);
    images.FieldDefs().Add(QStringLiteral("PLU"), ftInteger);
    images.FieldDefs().Add(QStringLiteral("P_IMAGE"), ftBlob);
    images.FieldDefs().Add(QStringLiteral("C_RECEPT"), ftMemo);
    // Defined before CreateTable, so that the index is made together with the table.
    images.IndexDefs().Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
    images.CreateTable();
    images.Open();
    for (const auto &[plu, name] : dishes) {
        images.Append();
        // Written by position, in the order the fields were defined above: number, picture, text.
        images.Fields(0).SetAsInteger(plu);
        images.Fields(1).SetAsBytes(PngOf(DishPicture(plu, name)));
        images.Fields(2).SetAsString(RecipeText(name));
        images.Post();
    }
    images.Close();
}

void WriteLabels(const QString &root)
{
    const QDir labels(QDir(root).filePath(QStringLiteral("LABELS")));
    QDir().mkpath(labels.path());
    // Field is the key of the ini line, File both the picture's name on disk and the value of that
    // line, Letter what is drawn in the circle.
    struct TLabel { const char *Field, *File, *Letter; QColor Colour; };
    const TLabel pictures[] = {
        {"GLUTEN", "gluten.png", "G", QColor(0xc8, 0x8a, 0x12)}, {"MILK", "milk.png", "M", QColor(0x3a, 0x7b, 0xd5)},
        {"EGG", "egg.png", "E", QColor(0xe0, 0xa8, 0x00)},       {"NUTS", "nuts.png", "N", QColor(0x8b, 0x5a, 0x2b)},
        {"CELERY", "celery.png", "C", QColor(0x4c, 0xa6, 0x3a)}, {"FISH", "fish.png", "F", QColor(0x1f, 0x8f, 0xa8)},
    };
    TQIniFile ini(QDir(root).filePath(QStringLiteral("Sales.ini")));
    // Just the folder's name is stored, not the full path the pictures are saved under.
    ini.WriteString(QStringLiteral("PATH"), QStringLiteral("LabelPicturePath"), QStringLiteral("LABELS"));
    for (const TLabel &label : pictures) {
        if (!LabelPicture(label.Colour, QString::fromLatin1(label.Letter)).save(labels.filePath(QString::fromLatin1(label.File))))
            throw EDBEngineError(TDbErrorCode::General, QStringLiteral("Can not write the label picture %1").arg(label.File));
        // Registered only after its picture was saved, e.g. GLUTEN with gluten.png. A failed save
        // throws before this line and before UpdateFile below.
        ini.WriteString(QStringLiteral("TRLabelingPicts"), QString::fromLatin1(label.Field), QString::fromLatin1(label.File));
    }
    ini.WriteString(QStringLiteral("SALES"), QStringLiteral("PlateDesignForm"), QStringLiteral("PlateForm.fr3"));
    ini.WriteString(QStringLiteral("SALES"), QStringLiteral("PlateSelectors"), QStringLiteral("2;4;5"));
    ini.UpdateFile();
}

// The cards printed by the program's own plate printer over the demo's folders.
void PrintCards(const QString &root, const QDate &today)
{
    const QDir dir(root);
    TQIniFile ini(dir.filePath(QStringLiteral("Sales.ini")), true);
    const auto sales = [&](const char *key) { return ini.ReadString(QStringLiteral("SALES"), QString::fromLatin1(key), QString()); };
    // Kept so that it can be put back at the end: `data` is a local variable, and the global
    // pointer must not refer to it after this function returns.
    TDravikData *previous = DravikData();
    TDravikData data;
    // The folder paths end in a slash because file names are appended to them directly, as with
    // the form names below.
    data.IniPath = root + u'/';
    // The demo keeps its data, retail and results tables in one folder, the same DATA folder
    // WriteImages wrote to.
    data.DataPath = data.RetailPath = data.ResultsPath = dir.filePath(QStringLiteral("DATA")) + u'/';
    data.ClientsPath = dir.filePath(QStringLiteral("CLIENTS")) + u'/';
    data.DoduZadodPath = dir.filePath(QStringLiteral("MENUS")) + u'/';
    data.FormsPath = dir.filePath(QStringLiteral("FORMS")) + u'/';
    data.BrandTitle = sales("BrandTitle");
    data.DepartmentTitle = sales("DepartmentTitle");
    data.CategoryTitle = sales("CategoryTitle");
    data.VareityTitle = sales("VareityTitle");
    // The ini keys count from 1 and the array from 0: ProdSelector1 goes to element 0,
    // ProdSelector4 to element 3.
    for (int n = 1; n <= 4; ++n)
        data.ProdSelector[size_t(n - 1)] = ini.ReadString(QStringLiteral("SALES"), QStringLiteral("ProdSelector%1").arg(n), QString());
    data.PlateSelectors = sales("PlateSelectors");
    data.StationID = 1;
    // The global data is in place before the products list and the plates are built.
    SetDravikData(&data);
    CreateProductsList(data.DataPath, TProductStation());
    // A failure is kept as text and thrown again after the clean-up, so that the global models are
    // released on both paths.
    QString error;
    try {
        QDir().mkpath(dir.filePath(QStringLiteral("PRINTS")));
        // Plates and printer live inside the try block, so they are gone before the models are
        // freed below.
        TPlateList plates;
        TDmPlatePrinter printer;
        int soup = -1;
        // Ends at the first dish with "soup" in its name, in any case; -1 means none was found.
        for (int i = 0; i < plates.Count() && soup < 0; ++i)
            if (plates.Plates(i)->Product()->Name().contains(QLatin1String("soup"), Qt::CaseInsensitive))
                soup = i;
        if (soup < 0)
            throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The demo kitchen has no soup to print a plate card of"));
        plates.Plates(soup)->LoadValues();
        if (printer.PreparePlate(plates, soup, data.FormsPath + QStringLiteral("PlateForm.fr3")))
            printer.Report().ExportPdf(dir.filePath(QStringLiteral("PRINTS/PlateCard.pdf")));
        // Tries today and up to 13 days after it, and stops at the first day the printer can
        // prepare. With no menu until the day after tomorrow, the rounds for 0 and 1 fail and the
        // one for 2 prints.
        for (int days = 0; days < 14; ++days) {
            // Answers the printer's question for a date in place of a user. It refers to `days` of
            // the current round, so it is set anew each time.
            printer.AskDate = [&](QDate &date) {
                date = today.addDays(days);
                return true;
            };
            if (printer.PreparePlate(plates, -1, data.FormsPath + QStringLiteral("PlateDayMenu.fr3"))) {
                printer.Report().ExportPdf(dir.filePath(QStringLiteral("PRINTS/DayMenuCards.pdf")));
                break;
            }
        }
    } catch (const Exception &failure) {
        error = failure.Message();
    }
    // The menu model, image loader and selections go before the products list; the global pointer
    // is switched back last.
    FreeMenuModel();
    FreeRtImageLoader();
    DestroyProductSelections();
    DestroyProductsList();
    SetDravikData(previous);
    if (!error.isEmpty())
        throw EDBEngineError(TDbErrorCode::General, error);
}

} // namespace DemoPlatesDetail

using namespace DemoPlatesDetail;

void WriteDemoPlates(const QString &root, const QDate &today)
{
    WriteImages(QDir(root).filePath(QStringLiteral("DATA")));
    WriteLabels(root);
    PrintCards(root, today);
}
