#include "clients/ZImage.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace ZImageTesting {

void Mouse(QWidget &widget, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void Drag(QWidget &widget, QPoint from, QPoint to, Qt::MouseButton button)
{
    Mouse(widget, QEvent::MouseButtonPress, from, button);
    Mouse(widget, QEvent::MouseMove, to, button);
    Mouse(widget, QEvent::MouseButtonRelease, to, button);
}

QImage Filled(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A 200 x 200 picture in a control whose image area is 200 x 200 (border 7).
class ZImageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Image.resize(207, 207);
        Image.SetBitmap(Filled(200, 200, Qt::green));
    }
    TZImage Image;
};

TEST_F(ZImageFixture, SmallPictureIsCentredOnTheControlColour)
{
    Image.SetColor(Qt::blue);
    Image.SetBitmap(Filled(20, 10, Qt::red));
    ASSERT_EQ(Image.Bitmap().size(), QSize(200, 200));
    EXPECT_EQ(Image.Bitmap().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(Image.Bitmap().pixelColor(90, 95), QColor(Qt::red));
    EXPECT_EQ(Image.Bitmap().pixelColor(109, 104), QColor(Qt::red));
    EXPECT_EQ(Image.Bitmap().pixelColor(110, 95), QColor(Qt::blue));
    EXPECT_EQ(Image.PicRect(), QRect(0, 0, 200, 200));
    // Zooming works on the padded bitmap.
    Image.SetZoom(50);
    EXPECT_EQ(Image.PicRect(), QRect(0, 0, 100, 100));
    EXPECT_EQ(Image.Render().pixelColor(100, 100), QColor(Qt::blue));

    // Wider than the area but lower: padded in height only, nothing of it cut off.
    Image.SetBitmap(Filled(300, 10, Qt::red));
    EXPECT_EQ(Image.Bitmap().size(), QSize(300, 200));
    EXPECT_EQ(Image.Bitmap().pixelColor(0, 95), QColor(Qt::red));
    EXPECT_EQ(Image.Bitmap().pixelColor(299, 104), QColor(Qt::red));

    Image.SetBitmap(QImage());
    EXPECT_TRUE(Image.Bitmap().isNull());
    EXPECT_EQ(Image.Zoom(), 0);
}

TEST_F(ZImageFixture, ZoomStepsAndTheirEnds)
{
    struct Case { double from; double in; double out; };
    const Case cases[] = {{100, 75, 100}, {80, 75, 100}, {75, 50, 100}, {30, 25, 50}, {5, 5, 10}, {150, 75, 100}};
    for (const Case &c : cases) {
        Image.SetZoom(c.from);
        Image.ZoomIn();
        EXPECT_EQ(Image.Zoom(), c.in) << "in from " << c.from;
        Image.SetZoom(c.from);
        Image.ZoomOut();
        EXPECT_EQ(Image.Zoom(), c.out) << "out from " << c.from;
    }
    // A step keeps the visible part's corner where it can.
    Image.SetZoom(25);
    Image.PanTo(150, 10);
    EXPECT_EQ(Image.PicRect(), QRect(150, 10, 50, 50));
    Image.ZoomOut();
    EXPECT_EQ(Image.PicRect(), QRect(100, 10, 100, 100));
    Image.ActualPixels();
    EXPECT_EQ(Image.PicRect(), QRect(0, 0, 200, 200));
}

TEST_F(ZImageFixture, RightButtonRectangleZooms)
{
    Drag(Image, {10, 10}, {13, 90}, Qt::RightButton);   // narrower than 5 pixels
    EXPECT_EQ(Image.PicRect(), QRect(0, 0, 200, 200));
    EXPECT_EQ(Image.MouseMode(), TZImage::mNone);

    Drag(Image, {120, 150}, {20, 50}, Qt::RightButton);   // corners in any order
    EXPECT_EQ(Image.PicRect(), QRect(20, 50, 100, 100));
    EXPECT_EQ(Image.Zoom(), 50);
}

TEST_F(ZImageFixture, DraggingStopsAtTheEdges)
{
    Image.SetZoom(50);
    Drag(Image, {100, 100}, {150, 160}, Qt::LeftButton);   // towards the top left: already there
    EXPECT_EQ(Image.PicRect(), QRect(0, 0, 100, 100));
    Drag(Image, {150, 150}, {0, 0}, Qt::LeftButton);      // 75 bitmap pixels right and down
    EXPECT_EQ(Image.PicRect(), QRect(75, 75, 100, 100));
    Drag(Image, {150, 150}, {0, 0}, Qt::LeftButton);      // stops at the right and bottom edge
    EXPECT_EQ(Image.PicRect(), QRect(100, 100, 100, 100));
    Drag(Image, {0, 0}, {60, 0}, Qt::LeftButton);
    EXPECT_EQ(Image.PicRect(), QRect(70, 100, 100, 100));
    EXPECT_EQ(Image.MouseMode(), TZImage::mNone);
}

TEST_F(ZImageFixture, CornerOpensTheMenuInsteadOfADrag)
{
    Image.SetZoom(50);
    Image.PanTo(50, 50);
    Mouse(Image, QEvent::MouseButtonPress, {203, 203}, Qt::LeftButton);
    EXPECT_EQ(Image.MouseMode(), TZImage::mNone);
    EXPECT_TRUE(Image.Menu()->isVisible());
    Mouse(Image, QEvent::MouseMove, {100, 100}, Qt::LeftButton);
    Mouse(Image, QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton);
    EXPECT_EQ(Image.PicRect(), QRect(50, 50, 100, 100));
    Image.Menu()->close();

    // The menu's items, in order: ActualPixels, Fit on View, separator, Zoom In, Zoom Out.
    const QList<QAction *> items = Image.Menu()->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[2]->isSeparator());
    items[3]->trigger();
    EXPECT_EQ(Image.Zoom(), 25);
    items[1]->trigger();
    EXPECT_EQ(Image.Zoom(), 100);
}

TEST_F(ZImageFixture, DoubleClickShowsTheWholePicture)
{
    Drag(Image, {20, 20}, {60, 60}, Qt::RightButton);
    ASSERT_EQ(Image.PicRect(), QRect(20, 20, 40, 40));
    Mouse(Image, QEvent::MouseButtonDblClick, {30, 30}, Qt::LeftButton);
    EXPECT_EQ(Image.PicRect(), QRect(0, 0, 200, 200));
    EXPECT_EQ(Image.MouseMode(), TZImage::mNone);
}

TEST_F(ZImageFixture, KeepAspectFitsThePartToTheScreen)
{
    // A screen twice as wide as high shows a part of the same shape, centred on the old one.
    Image.resize(407, 207);
    Image.SetBitmap(Filled(400, 400, Qt::green));
    Image.Render();
    EXPECT_EQ(Image.PicRect(), QRect(0, 100, 400, 200));
    Image.SetKeepAspect(false);
    Image.SetZoom(100);
    Image.Render();
    EXPECT_EQ(Image.PicRect(), QRect(0, 0, 400, 400));
}

} // namespace ZImageTesting
