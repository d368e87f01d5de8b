#include "tools/demo/DemoKeyImages.h"

#include "keyboards/KeyImageFormat.h"
#include "keyboards/KeyImageTables.h"
#include "platform/db/Table.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace DemoKeyImagesImpl {

struct TDemoImageGroup {
    int Id;
    const char *Name;
    const char *Description;
    int ParentId;
};

const TDemoImageGroup DemoImageGroups[] = {
    {1, "Drinks", "Everything poured at the bar", 0},
    {2, "Hot drinks", "Coffee and tea", 1},
    {3, "Cold drinks", "Soft drinks and juices", 1},
    {4, "Beer", "Draught and bottled", 3},
    {5, "Food", "Kitchen and bakery", 0},
    {6, "Bakery", "", 5},
    {7, "Till functions", "Pictures of the function keys", 0},
    {8, "Seasonal", "Offers of the season, not on a keyboard yet", 0},
    {9, "Christmas", "Winter market", 8},
    {10, "Summer", "Terrace season", 8},
};

struct TDemoKeyPictureEntry {
    const char *Name;
    int GroupId;
};

const TDemoKeyPictureEntry DemoPictures[] = {
    {"Espresso", 2},     {"Cappuccino", 2},   {"Latte", 2},         {"Americano", 2},   {"Hot chocolate", 2},
    {"Black tea", 2},    {"Green tea", 2},    {"Mint tea", 2},      {"Cola", 3},        {"Lemonade", 3},
    {"Orange juice", 3}, {"Apple juice", 3},  {"Mineral water", 3}, {"Iced tea", 3},    {"Tonic", 3},
    {"Pils", 4},         {"Wheat beer", 4},   {"Dark ale", 4},      {"Cider", 4},       {"Alcohol-free", 4},
    {"Soup", 5},         {"Salad", 5},        {"Toast", 5},         {"Burger", 5},      {"Fries", 5},
    {"Pasta", 5},        {"Schnitzel", 5},    {"Omelette", 5},      {"Croissant", 6},   {"Roll", 6},
    {"Pretzel", 6},      {"Apple pie", 6},    {"Cheesecake", 6},    {"Muffin", 6},      {"Cookie", 6},
    {"Cash", 7},         {"Card", 7},         {"Voucher", 7},       {"Void", 7},        {"Discount", 7},
    {"Table", 7},        {"Print", 7},        {"Subtotal", 7},      {"Return", 7},      {"Open drawer", 7},
    {"Special", 0},      {"Daily offer", 0},  {"Happy hour", 1},    {"Snacks", 5},      {"Staff meal", 0},
    {"Mulled wine", 9},  {"Gingerbread", 9},  {"Stollen", 9},       {"Ice cream", 10},  {"Iced coffee", 10},
    {"Spritz", 10},
};

const QColor GroupColours[] = {QColor(120, 120, 120), QColor(40, 110, 170), QColor(150, 80, 40), QColor(30, 150, 150),
                               QColor(210, 160, 20),  QColor(60, 150, 60),  QColor(180, 110, 60), QColor(130, 60, 150),
                               QColor(200, 60, 60),   QColor(170, 30, 40),  QColor(240, 150, 40)};

} // namespace DemoKeyImagesImpl



QImage DemoKeyPicture(int number, int side)
{
    namespace impl = DemoKeyImagesImpl;
    const impl::TDemoKeyPictureEntry &entry = impl::DemoPictures[(number - 1) % std::size(impl::DemoPictures)];
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = impl::GroupColours[entry.GroupId % std::size(impl::GroupColours)];
    const QColor colour = base.lighter(90 + (number * 7) % 40);
    QLinearGradient gradient(0, 0, 0, side);
    gradient.setColorAt(0, colour.lighter(130));
    gradient.setColorAt(1, colour.darker(120));
    const qreal margin = side / 16.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(margin, margin, side - 2 * margin, side - 2 * margin), side / 8.0, side / 8.0);
    painter.setBrush(Qt::white);
    const QRectF sign(side * 0.3, side * 0.3, side * 0.4, side * 0.4);
    switch (number % 4) {
    case 0: painter.drawEllipse(sign); break;
    case 1: painter.drawRect(sign); break;
    case 2: {
        QPainterPath triangle;
        triangle.moveTo(sign.center().x(), sign.top());
        triangle.lineTo(sign.bottomRight());
        triangle.lineTo(sign.bottomLeft());
        triangle.closeSubpath();
        painter.drawPath(triangle);
        break;
    }
    default: painter.drawRoundedRect(sign, side / 10.0, side / 10.0); break;
    }
    return image;
}

void WriteDemoKeyImages(const QString &dataFolder)
{
    CreateKeyImageTables(dataFolder);
    TTable groups;
    groups.SetDatabaseName(dataFolder);
    groups.SetTableName(QStringLiteral("ImageGroup.DBF"));
    groups.Open();
    for (const DemoKeyImagesImpl::TDemoImageGroup &group : DemoKeyImagesImpl::DemoImageGroups) {
        groups.Append();
        groups.FieldByName(QStringLiteral("ID")).SetAsInteger(group.Id);
        groups.FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromUtf8(group.Name));
        groups.FieldByName(QStringLiteral("DESCRIPT")).SetAsString(QString::fromUtf8(group.Description));
        groups.FieldByName(QStringLiteral("PARENTID")).SetAsInteger(group.ParentId);
        groups.Post();
    }

    TTable pictures;
    pictures.SetDatabaseName(dataFolder);
    pictures.SetTableName(QStringLiteral("KEYIMAGE.DBF"));
    pictures.Open();
    int number = 0;
    for (const DemoKeyImagesImpl::TDemoKeyPictureEntry &entry : DemoKeyImagesImpl::DemoPictures) {
        ++number;
        // Every third picture is larger than a key and is stored as JPEG.
        const int side = number % 3 == 0 ? 96 : 48;
        pictures.Append();
        pictures.FieldByName(QStringLiteral("ID")).SetAsInteger(number);
        pictures.FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromUtf8(entry.Name));
        pictures.FieldByName(QStringLiteral("GROUPID")).SetAsInteger(entry.GroupId);
        pictures.FieldByName(QStringLiteral("IMAGE")).SetAsBytes(KeyImageFormat::WriteBlob(DemoKeyPicture(number, side)));
        pictures.FieldByName(QStringLiteral("TRNSPRNT")).SetAsBoolean(entry.GroupId == 7);
        pictures.Post();
    }
    // A picture whose copy broke off half way: the key bitmaps page names it and shows it empty.
    pictures.Append();
    pictures.FieldByName(QStringLiteral("ID")).SetAsInteger(DemoDamagedKeyPictureId);
    pictures.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Hot dog (damaged)"));
    pictures.FieldByName(QStringLiteral("GROUPID")).SetAsInteger(10);
    const QByteArray whole = KeyImageFormat::WriteBlob(DemoKeyPicture(DemoDamagedKeyPictureId, 48));
    pictures.FieldByName(QStringLiteral("IMAGE")).SetAsBytes(whole.left(whole.size() / 2));
    pictures.FieldByName(QStringLiteral("TRNSPRNT")).SetAsBoolean(false);
    pictures.Post();
}
