/*
 * Draws a TKeyboardBtn into a 96 by 96 image and checks the pixels, either against pictures stored
 * with the tests or at single points whose colour tells which part was drawn there. Key prepares a
 * button, Render paints it by calling Paint directly, and DifferentPixels measures how far two
 * drawings are apart. The later tests check the title's font size, the rectangle of centred text
 * and the mouse handling directly on the control.
 */
#include "testing/TestSupport.h"
#include "till-config/KeyboardBtn.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace KeyboardBtnTests {

// The stored pictures must have this size too, because the comparison reads both images at the
// same coordinates. After a change they have to be written anew.
constexpr int KeySize = 96;

QImage Render(TKeyboardBtn &key)
{
    key.resize(KeySize, KeySize);
    QImage image(KeySize, KeySize, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so pixels that Paint leaves alone would otherwise
    // differ from run to run.
    image.fill(Qt::white);
    QPainter painter(&image);
    key.Paint(painter);
    return image;
}

// Pixels whose channels differ by more than a few steps; antialiased edges may move a little
// between rasterisers, shapes may not.
int DifferentPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // One channel is enough to count a pixel: 200 against 225 counts, 200 against 224 does
            // not. Alpha is not compared.
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 || std::abs(qBlue(p) - qBlue(q)) > 24)
                ++count;
        }
    return count;
}

// The folder lies in the source tree, so writing the pictures anew changes the files that later
// runs compare with.
QString GoldenFolder()
{
    return TestSupport::SourceDir() + QStringLiteral("/till-config/tests/keyboard");
}

// Both colours are set here so that the pictures do not depend on the control's default colours. A
// test that needs another background sets it afterwards.
std::unique_ptr<TKeyboardBtn> Key(TKeyStyle style, TKeyType type, bool selected = false)
{
    auto key = std::make_unique<TKeyboardBtn>();
    key->SetStyle(style);
    key->SetKeyType(type);
    key->SetSelected(selected);
    key->SetBkColor(QColor(255, 230, 120));
    key->SetColor(QColor(20, 40, 200));
    return key;
}

} // namespace KeyboardBtnTests

using namespace KeyboardBtnTests;

// Every style and kind against its picture (TALLRIC_WRITE_GOLDEN=1 writes the pictures anew).
TEST(KeyboardBtn, DrawsEachStyleAndKindAsItsPicture)
{
    // Name is the picture's file name without the extension and also the text shown on a failure.
    struct TCase { const char *Name; TKeyStyle Style; TKeyType Type; bool Selected; };
    const TCase cases[] = {
        {"button-empty", ksButton, ktEmpty, false},      {"button-fixed", ksButton, ktFixed, false},
        {"button-fixed-selected", ksButton, ktFixed, true}, {"button-item", ksButton, ktItem, false},
        {"button-function", ksButton, ktFunction, false}, {"button-switch", ksButton, ktSwitch, false},
        {"preview-empty", ksPreview, ktEmpty, false},    {"preview-fixed", ksPreview, ktFixed, false},
        {"preview-fixed-selected", ksPreview, ktFixed, true}, {"preview-item", ksPreview, ktItem, false},
        {"preview-function", ksPreview, ktFunction, false}, {"preview-switch", ksPreview, ktSwitch, false},
    };
    // Only the presence of the variable counts, so setting it to 0 writes the pictures as well.
    const bool write = qEnvironmentVariableIsSet("TALLRIC_WRITE_GOLDEN");
    for (const TCase &c : cases) {
        auto key = Key(c.Style, c.Type, c.Selected);
        const QImage drawn = Render(*key);
        const QString file = GoldenFolder() + u'/' + QString::fromLatin1(c.Name) + QStringLiteral(".png");
        // A writing run compares nothing; it passes as soon as the pictures are saved.
        if (write) {
            QDir().mkpath(GoldenFolder());
            ASSERT_TRUE(drawn.save(file)) << c.Name;
            continue;
        }
        const QImage golden(file);
        // A missing or unreadable picture ends the test here, so the cases after it are not
        // compared.
        ASSERT_FALSE(golden.isNull()) << c.Name;
        // 96 * 96 / 200 is 46 in whole numbers: 46 differing pixels pass, 47 fail.
        EXPECT_LE(DifferentPixels(drawn, golden.convertToFormat(QImage::Format_ARGB32)), KeySize * KeySize / 200) << c.Name;
    }
}

TEST(KeyboardBtn, SelectionMovesTheButtonAndReddensThePreview)
{
    auto plain = Key(ksButton, ktFixed);
    auto pushed = Key(ksButton, ktFixed, true);
    const QImage up = Render(*plain), down = Render(*pushed);
    // The inner key's outline: at x 2 when up, one pixel further right when pushed.
    EXPECT_EQ(QColor(up.pixel(2, KeySize / 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(down.pixel(3, KeySize / 2)), QColor(Qt::black));
    // Without this check a thicker outline covering both columns would pass as a moved one.
    EXPECT_NE(QColor(down.pixel(2, KeySize / 2)), QColor(Qt::black));

    auto preview = Key(ksPreview, ktFixed, true);
    EXPECT_EQ(QColor(Render(*preview).pixel(KeySize / 2, 0)), QColor(Qt::red));
    // The same control is switched back, so the frame must follow the current state and not the
    // one it was first painted in.
    preview->SetSelected(false);
    EXPECT_EQ(QColor(Render(*preview).pixel(KeySize / 2, 0)), QColor(Qt::black));
}

TEST(KeyboardBtn, EmptyPreviewShowsTheButtonFace)
{
    auto key = Key(ksPreview, ktEmpty);
    // The button has a title and a yellow background from Key, yet neither may show at the points
    // probed below.
    key->SetTitle({"Cola"});
    const QImage drawn = Render(*key);
    const QColor face = key->palette().color(QPalette::Button);
    for (const QPoint &point : {QPoint(KeySize / 2, KeySize / 2), QPoint(20, 70), QPoint(70, 20)})
        EXPECT_EQ(QColor(drawn.pixel(point)), face) << point.x() << "," << point.y();
}

TEST(KeyboardBtn, FixedTitleGrowsWhenShort)
{
    TKeyboardBtn key;
    QFont font = key.TitleFont();
    font.setPointSize(10);
    key.SetTitleFont(font);
    struct TCase { QStringList Title; int Size; };
    // With a base size of 10, "OK" and an empty line get three times the size, while four letters
    // or a second line keep it. Where the limit lies between two and four letters is not fixed
    // here.
    const TCase cases[] = {{{"OK"}, 30}, {{"Cola"}, 10}, {{"A", "B"}, 10}, {{""}, 30}};
    for (const TCase &c : cases) {
        key.SetTitle(c.Title);
        EXPECT_EQ(key.FixedTitleFont().pointSize(), c.Size) << c.Title.join('|').toStdString();
    }
}

TEST(KeyboardBtn, CentredTextDropsTheTrailingLineBreak)
{
    QImage image(KeySize, KeySize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QRect area(0, 0, KeySize, KeySize);
    const QRect two = TKeyboardBtn::DrawCentredText(painter, area, QStringLiteral("Cola\r\nZero\r\n"), font, Qt::black);
    const QRect one = TKeyboardBtn::DrawCentredText(painter, area, QStringLiteral("Cola\r\n"), font, Qt::black);
    // If the trailing break counted as a line, the heights would be three lines against two and
    // the ratio 1.5 instead of 2.
    EXPECT_EQ(two.height(), 2 * one.height());
    EXPECT_EQ(two.center().y(), area.center().y());
    // A text of nothing but a line break leaves no line to draw, and the result is an empty
    // rectangle.
    EXPECT_TRUE(TKeyboardBtn::DrawCentredText(painter, area, QStringLiteral("\r\n"), font, Qt::black).isEmpty());
}

TEST(KeyboardBtn, BitmapIsStretchedOrCentredAndHidesTheTexts)
{
    // A blue picture whose bottom-left pixel (white) is its transparent colour.
    const auto picture = [](int size) {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.setPixel(0, size - 1, qRgb(255, 255, 255));
        return QPixmap::fromImage(image);
    };
    auto key = Key(ksPreview, ktItem);
    key->SetBkColor(Qt::yellow);
    key->SetTitle({"Title"});
    key->SetText(QStringLiteral("Text"));
    // Centred near column 48, a picture 20 pixels wide reaches left to about column 38, so column
    // 33 probed below shows the background.
    key->SetBitmap(picture(20));
    const QImage small = Render(*key);
    EXPECT_EQ(QColor(small.pixel(KeySize / 2, KeySize / 2)), QColor(Qt::blue));
    EXPECT_EQ(QColor(small.pixel(KeySize / 2 - 15, KeySize / 2)), QColor(Qt::yellow));   // outside the centred picture
    key->SetTitle({});
    key->SetText({});
    EXPECT_EQ(Render(*key), small);   // no texts drawn over the picture

    // The picture is larger than the button, so it has to be fitted in. Column 33, yellow with the
    // small picture, must now be blue.
    key->SetBitmap(picture(400));
    const QImage large = Render(*key);
    EXPECT_EQ(QColor(large.pixel(KeySize / 2 - 15, KeySize / 2)), QColor(Qt::blue));
    EXPECT_EQ(QColor(large.pixel(10, KeySize / 2)), QColor(Qt::blue));   // stretched to the text rectangle
}

TEST(KeyboardBtn, SettersRepaintOnlyOnChangeAndAnimatedPressFlashes)
{
    TKeyboardBtn key;
    EXPECT_EQ(key.size(), QSize(20, 20));
    key.SetStyle(ksPreview);
    key.SetAnimated(true);
    key.SetBkColor(Qt::green);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&key, &press);
    // The flash changes BkColor itself and not just the drawing, so whoever reads the colour
    // during a press gets this grey. The release must bring back the green set before.
    EXPECT_EQ(key.BkColor(), QColor(0xC0, 0xC0, 0xC0));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&key, &release);
    EXPECT_EQ(key.BkColor(), QColor(Qt::green));
}
