/*
 * Checks the colours, painting and glyph layout of a single touch key without opening a window.
 * The style tests run texts through the ini loader and compare the resulting colours, the bytes
 * written back and the log. The key tests call Paint on an image through RenderButton and probe
 * single pixels, so the expected values rest on a 40 by 40 key. The glyph tests go in two steps,
 * CalcButtonLayout for the rectangles and DrawButtonGlyph for the pixels. The last test lines up
 * six keys in one strip and compares it with a stored picture.
 */
#include "foundation/BtnGlyph.h"
#include "foundation/QIni.h"
#include "foundation/TouchBtn.h"
#include "foundation/TouchBtnStyle.h"
#include "testing/LogCapture.h"
#include "foundation/tests/TouchKeyGolden.h"

#include <QDir>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace TouchBtnTests {

// Paint is called directly, so no show or event loop is needed. The image starts white, which is
// what a pixel reads as wherever the button draws nothing.
QImage RenderButton(TTouchBtn &button)
{
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    button.Paint(painter);
    return image;
}

QImage Filled(QSize size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace TouchBtnTests

using namespace TouchBtnTests;

TEST(TouchBtnStyle, ColourTexts)
{
    struct Case { const char *text; bool ok; QColor expected; };
    // A number holds blue, green and red from the high byte down, so $0000FF and the decimal 255
    // both give red and $FF0000 gives blue. Names match in either case and with spaces around
    // them. The text must parse as a whole: 12abc is refused although it starts with digits.
    const Case cases[] = {
        {"clRed", true, QColor(255, 0, 0)},       {"CLGRAY", true, QColor(128, 128, 128)},
        {"$0000FF", true, QColor(255, 0, 0)},     {"$FF0000", true, QColor(0, 0, 255)},
        {"$E5E5E5", true, QColor(229, 229, 229)}, {"255", true, QColor(255, 0, 0)},
        {" clSkyBlue ", true, QColor(166, 202, 240)},
        {"green", false, {}}, {"", false, {}}, {"clNoSuch", false, {}}, {"$1FFFFFFF", false, {}},
        {"12abc", false, {}},
    };
    for (const Case &c : cases) {
        QColor color;
        EXPECT_EQ(ColorFromIniText(QString::fromLatin1(c.text), &color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color, c.expected) << c.text;
        }
    }
    // The value of this colour is not pinned here, just that the name is known and yields a usable
    // colour.
    QColor face;
    EXPECT_TRUE(ColorFromIniText("clBtnFace", &face));
    EXPECT_TRUE(face.isValid());
}

TEST(TouchBtnStyle, EmptySectionGetsItsDefaultsWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Sales.ini");
    TTouchBtnStyle style;
    EXPECT_TRUE(style.GlassLook());   // a new style shades its keys
    {
        // The inner scope destroys ini before the file is read back, so the check holds whether
        // values go to disk at once or at destruction.
        TQIniFile ini(file);
        ini.AddSection("Keyboard style");
        style.LoadFromIniFile("Keyboard style", ini);
    }
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so it fixes the key order, the CRLF line ends and the
    // spelling: some defaults are written as names, others as hex. $969696 is 150 per channel and
    // $CECECE is 206.
    EXPECT_EQ(written.readAll(), QByteArray("[Keyboard style]\r\nBkColor=$E5E5E5\r\nFrameUPColor=$E5E5E5\r\n"
                                            "FrameSelectedColor=clGray\r\nFrameDownColor=clWhite\r\n"
                                            "BorderColor=$969696\r\nBorderReadOnlyColor=clRed\r\n"
                                            "BorderInnerColor=$CECECE\r\nGlasslook=0\r\n"));
    // Loading overrides the true a new style starts with, because the default for a section
    // without the key is 0.
    EXPECT_FALSE(style.GlassLook());
    EXPECT_EQ(style.Color(), QColor(229, 229, 229));
    EXPECT_EQ(style.FrameSelectedColor(), QColor(128, 128, 128));
    EXPECT_EQ(style.BorderReadOnlyColor(), QColor(255, 0, 0));
    EXPECT_EQ(style.BorderInnerColor(), QColor(206, 206, 206));
}

TEST(TouchBtnStyle, BadValuesTakeTheirDefaultsAndAreLogged)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Sales.ini");
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // One good value stands among three bad ones: the fallback works key by key, so FrameUPColor
    // still loads as (0, 255, 0). An empty value counts as bad and is logged too.
    text.write("[Keyboard style]\r\nBkColor=green\r\nFrameUPColor=$00FF00\r\nBorderColor=\r\nGlasslook=yes\r\n");
    text.close();
    TestSupport::LogCapture log;
    TTouchBtnStyle style;
    TQIniFile ini(file, true);
    style.LoadFromIniFile("Keyboard style", ini);
    EXPECT_EQ(style.Color(), QColor(229, 229, 229));
    EXPECT_EQ(style.FrameUPColor(), QColor(0, 255, 0));
    EXPECT_EQ(style.BorderColor(), QColor(150, 150, 150));
    EXPECT_FALSE(style.GlassLook());
    EXPECT_TRUE(log.Text().contains("BkColor \"green\""));
    EXPECT_TRUE(log.Text().contains("BorderColor \"\""));
    EXPECT_TRUE(log.Text().contains("Glasslook \"yes\""));
    EXPECT_EQ(ini.ReadString("Keyboard style", "BkColor", "-"), "green");   // the file is left as written
}

TEST(TouchBtnStyle, AssignCopiesColoursButNotTheOwner)
{
    // Declared before the styles, the widgets are destroyed after them, so each owner pointer
    // stays valid for its style's whole life.
    QWidget first, second;
    TTouchBtnStyle a(&first), b(&second);
    a.SetColor(Qt::yellow);
    a.SetBorderInnerColor(Qt::blue);
    a.SetGlassLook(false);
    b.Assign(a);
    EXPECT_EQ(b.Color(), QColor(Qt::yellow));
    EXPECT_EQ(b.BorderInnerColor(), QColor(Qt::blue));
    EXPECT_FALSE(b.GlassLook());
    EXPECT_EQ(b.Owner(), &second);
    EXPECT_EQ(a.Owner(), &first);
}

TEST(TouchBtn, KindEnablesAndPaintsTheFace)
{
    TTouchBtn button;
    // A new button behaves like ktEmpty: it is disabled and shows the style's face colour, 229 per
    // channel.
    EXPECT_EQ(button.size(), QSize(40, 40));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(QColor(RenderButton(button).pixel(20, 20)), QColor(229, 229, 229));
    button.SetBkColor(QColor(10, 120, 30));
    for (TKeyType kind : {ktFixed, ktItem, ktFunction, ktSwitch}) {
        button.SetType(kind);
        EXPECT_TRUE(button.isEnabled()) << kind;
        EXPECT_EQ(QColor(RenderButton(button).pixel(20, 12)), QColor(10, 120, 30)) << kind;
    }
    button.SetType(ktEmpty);
    EXPECT_FALSE(button.isEnabled());
}

TEST(TouchBtn, FunctionKeyTriangleHasLegsOfAQuarterWidth)
{
    TTouchBtn button;
    button.SetType(ktFunction);
    button.SetBkColor(Qt::white);
    button.SetFontColor(Qt::black);
    const QImage image = RenderButton(button);
    const int left = 2, bottom = 38;   // the face: 2 px inside
    // The right angle sits in the bottom left corner of the face. With legs of about 10 px, (7, 1)
    // from the corner is inside and 12 px along either leg is outside. The point (8, 8) is within
    // both legs' reach but beyond the slanted side, so a filled square would fail here.
    EXPECT_EQ(QColor(image.pixel(left + 1, bottom - 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(left + 7, bottom - 1)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(left + 1, bottom - 7)), QColor(Qt::black));
    EXPECT_NE(QColor(image.pixel(left + 12, bottom - 2)), QColor(Qt::black));
    EXPECT_NE(QColor(image.pixel(left + 1, bottom - 12)), QColor(Qt::black));
    EXPECT_NE(QColor(image.pixel(left + 8, bottom - 8)), QColor(Qt::black));
}

TEST(TouchBtn, ShortFixedCaptionsAreThreeTimesAsLarge)
{
    QFont font;
    font.setPointSize(8);
    struct Case { TKeyType kind; const char *caption; int size; };
    // Tripling needs both ktFixed and a short caption: 8 * 3 = 24. The text 000 with its line
    // break still counts as short, while the five letters of Enter do not.
    const Case cases[] = {{ktFixed, "7", 24}, {ktFixed, "000\n", 24}, {ktFixed, "Enter", 8}, {ktItem, "7", 8}};
    for (const Case &c : cases)
        EXPECT_EQ(TouchKeyPaint::CaptionFont(font, c.kind, c.caption).pointSize(), c.size) << c.caption;
}

TEST(ButtonGlyph, OnlyTheFirstImageOfTheStripIsDrawn)
{
    QImage strip = Filled(QSize(64, 16), Qt::blue);
    // The temporary painter ends with this statement, so nothing is still painting on strip when
    // it is handed to the glyph.
    QPainter(&strip).fillRect(0, 0, 16, 16, Qt::red);
    TButtonGlyph glyph;
    glyph.SetGlyph(strip);
    glyph.SetNumGlyphs(4);
    EXPECT_EQ(glyph.GlyphSize(), QSize(16, 16));
    glyph.SetNumGlyphs(5);   // refused
    EXPECT_EQ(glyph.NumGlyphs(), 4);
    QImage canvas = Filled(QSize(60, 60), Qt::white);
    QPainter painter(&canvas);
    // Margin -1 centres the glyph: (60 - 16) / 2 = 22 on both axes.
    const TButtonPlacement place = glyph.CalcButtonLayout(canvas.rect(), QString(), QFont(), 0, blGlyphTop, -1, 4, {});
    EXPECT_EQ(place.Glyph, QRect(22, 22, 16, 16));
    glyph.DrawButtonGlyph(painter, place, false);
    painter.end();
    int red = 0, blue = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            red += QColor(canvas.pixel(x, y)) == QColor(Qt::red);
            blue += QColor(canvas.pixel(x, y)) == QColor(Qt::blue);
        }
    // 16 * 16 = 256 pixels of pure red means the image was neither scaled nor blended, and no blue
    // means nothing leaked in from its neighbour.
    EXPECT_EQ(red, 256);
    EXPECT_EQ(blue, 0);
}

TEST(ButtonGlyph, TinyPicturesAreDrawnFiveByFive)
{
    TButtonGlyph glyph;
    glyph.SetGlyph(Filled(QSize(3, 3), Qt::red));
    QImage canvas = Filled(QSize(30, 30), Qt::white);
    QPainter painter(&canvas);
    glyph.DrawButtonGlyph(painter, {QRect(10, 10, 3, 3), QRect(), true}, false);
    painter.end();
    // The 3 by 3 placement grows to 5 by 5 from its top left corner, covering 10..14, so 14 is the
    // last red pixel and 15 is white again.
    EXPECT_EQ(QColor(canvas.pixel(14, 14)), QColor(Qt::red));
    EXPECT_EQ(QColor(canvas.pixel(15, 14)), QColor(Qt::white));
    EXPECT_EQ(QColor(canvas.pixel(14, 15)), QColor(Qt::white));
}

TEST(ButtonGlyph, LayoutRules)
{
    TButtonGlyph glyph;
    glyph.SetGlyph(Filled(QSize(10, 10), Qt::red));
    const QRect client(0, 0, 50, 40);
    // Worked for a 10 by 10 glyph in 50 by 40: right is 50 - 10 - 3 = 37, bottom is 40 - 10 - 3 =
    // 27, and the centred axes give (50 - 10) / 2 = 20 and (40 - 10) / 2 = 15. The right-to-left
    // case further down is the same 37 and 15 plus the press offset of 1.
    struct Case { TButtonLayout layout; int margin; int spacing; QPoint glyphAt; };
    // Without a caption the spacing is 0 and the glyph sits margin from its edge, or centred.
    const Case cases[] = {
        {blGlyphLeft, 3, 4, {3, 15}},   {blGlyphRight, 3, 4, {37, 15}}, {blGlyphTop, 3, 4, {20, 3}},
        {blGlyphBottom, 3, 4, {20, 27}}, {blGlyphTop, -1, 4, {20, 15}},   {blGlyphLeft, -1, -1, {20, 15}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(glyph.CalcButtonLayout(client, QString(), QFont(), 0, c.layout, c.margin, c.spacing, {}).Glyph.topLeft(),
                  c.glyphAt)
            << c.layout << " " << c.margin << " " << c.spacing;
    // Right to left swaps left and right; the press offset moves both.
    EXPECT_EQ(glyph.CalcButtonLayout(client, QString(), QFont(), 0, blGlyphLeft, 3, 4, {1, 1}, Qt::RightToLeft).Glyph.topLeft(),
              QPoint(38, 16));
    // A picture as large as the client area covers it.
    glyph.SetGlyph(Filled(QSize(50, 10), Qt::red));
    // Matching the client's width is enough here, though the picture is just 10 of its 40 px high.
    const TButtonPlacement cover = glyph.CalcButtonLayout(client, "A", QFont(), 0, blGlyphTop, -1, 4, {});
    EXPECT_FALSE(cover.GlyphFits);
    EXPECT_EQ(cover.Glyph, client);
}

TEST(ButtonGlyph, SmoothResizeInterpolatesBetweenPixels)
{
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(1, 0, qRgb(200, 100, 40));
    const QImage wide = SmoothResized(picture, QSize(4, 2));
    ASSERT_EQ(wide.size(), QSize(4, 2));
    // Source step (2 - 1) * 65536 / 4: a quarter of a pixel per target pixel.
    EXPECT_EQ(QColor(wide.pixel(0, 0)), QColor(0, 0, 0));
    // Column 2 lies at 2 * 16384 = 32768, half way between the two pixels, and column 3 at three
    // quarters. The source has one row, so the vertical step is 0 and both target rows are alike.
    EXPECT_EQ(QColor(wide.pixel(2, 0)), QColor(100, 50, 20));
    EXPECT_EQ(QColor(wide.pixel(3, 1)), QColor(150, 75, 30));
    EXPECT_TRUE(SmoothResized(picture, QSize(0, 3)).isNull());
    const QImage single = SmoothResized(Filled(QSize(1, 1), Qt::green), QSize(3, 3));   // one pixel: no neighbour
    EXPECT_EQ(QColor(single.pixel(2, 2)), QColor(Qt::green));
}

// Each kind of key against its picture.
TEST(TouchBtn, KindsAreDrawnAsTheirPictures)
{
    QImage glyph = Filled(QSize(12, 12), Qt::transparent);
    {
        // The block ends the painter before the glyph is copied into a button.
        QPainter painter(&glyph);
        painter.fillRect(2, 2, 8, 8, QColor(30, 90, 200));
    }
    struct Case { TKeyType kind; const char *caption; bool withGlyph; };
    const Case cases[] = {{ktEmpty, "", false},     {ktFixed, "7", false},     {ktItem, "Cola", false},
                          {ktItem, "Tea", true},    {ktFunction, "Menu", false}, {ktSwitch, "Bar", false}};
    QImage strip(int(std::size(cases)) * 48, 48, QImage::Format_ARGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    QFont font;
    // A size in pixels keeps the text the same height whatever the screen's resolution, which the
    // picture comparison relies on.
    font.setPixelSize(10);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        TTouchBtn button;
        button.resize(48, 48);
        button.setFont(font);
        button.SetType(cases[i].kind);
        button.SetBkColor(QColor(255, 220, 120));
        button.SetTitle({QString::fromLatin1(cases[i].caption)});
        if (cases[i].withGlyph)
            button.SetGlyph(glyph);
        painter.drawImage(i * 48, 0, RenderButton(button));
    }
    painter.end();
    TouchKeyGolden::ExpectLikeGolden(strip, "touch-buttons");
}
