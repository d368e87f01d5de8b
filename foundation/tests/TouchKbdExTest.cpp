/*
 * Drives a keyboard grid and its design-mode variant through layout, spans, mouse input and
 * dragging. A key has a number, and the number gives its cell: columns count from 1 and rows from
 * 0, row by row. Most expected pixels come from the default grid of 8 by 8 cells, 22 px each from
 * origin (4, 4). Spans hide the keys beneath them, which HiddenKeys reads back. In design mode a
 * selected key gets a sizer, and a drag runs as ResizeButton, BeginDrag, DragTo, EndDrag, with the
 * key's cells checked after the last step.
 */
#include "foundation/Sizer.h"
#include "foundation/TouchKbdEx.h"
#include "foundation/tests/TouchKeyGolden.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace TouchKbdTests {

// Paints the whole keyboard through one call on the grid, so it works on a grid that was never
// shown.
QImage Render(TTouchKbdEx &grid)
{
    QImage image(grid.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    grid.PaintKeyboard(painter, grid.rect());
    return image;
}

// Uses isHidden because it tells keys hidden on purpose from keys that are merely invisible since
// their grid is not shown; isVisible would be false for both. Sorting makes the result independent
// of the order of Buttons().
QList<int> HiddenKeys(const TTouchKbdEx &grid)
{
    QList<int> ids;
    for (const TTouchBtnEx *button : grid.Buttons())
        if (button->isHidden())
            ids << button->ID;
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Both corners are inclusive, so Cells(1, 0, 2, 1) is two columns by two rows. The corners are
// taken as given, even when the second lies before the first.
QRect Cells(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace TouchKbdTests

using namespace TouchKbdTests;

TEST(TouchKbdEx, NewGridNumbersItsKeysRowByRow)
{
    TTouchKbdEx grid;
    ASSERT_EQ(grid.ButtonCount(), 64);
    for (int id = 1; id <= 64; ++id) {
        ASSERT_NE(grid.Button(id), nullptr) << id;
        EXPECT_EQ(grid.PointToID(grid.IDToPoint(id)), id);
        EXPECT_EQ(grid.Button(id)->KbdRect().topLeft(), grid.IDToPoint(id)) << id;
    }
    EXPECT_EQ(grid.Button(65), nullptr);
    struct Case { int id; QPoint cell; };
    // With 8 columns, key 16 is the last of row 1 and key 64 = 7 * 8 + 8 is the last of row 7.
    // Numbers outside the grid give (0, 0), which cannot be mistaken for a cell because columns
    // start at 1.
    const Case cases[] = {{1, {1, 0}}, {9, {1, 1}}, {16, {8, 1}}, {64, {8, 7}}, {65, {0, 0}}, {0, {0, 0}}, {-3, {0, 0}}};
    for (const Case &c : cases)
        EXPECT_EQ(grid.IDToPoint(c.id), c.cell) << c.id;
}

TEST(TouchKbdEx, GeometryIsWholePixels)
{
    struct Case { QSize size; int cols, rows, margin, spacing; bool stretch; QSize cell; QPoint origin; };
    // The room is the size less both margins and the gaps between cells, divided in whole pixels;
    // what is left over centres the grid. 185 - 4 = 181 gives 22 px cells, and (185 - 176) / 2 = 4
    // is the origin. With spacing 3 there are seven gaps: (181 - 21) / 8 = 20. Without stretch the
    // cells are square, so 200 by 100 takes the smaller side, 96 / 8 = 12.
    const Case cases[] = {
        {{185, 185}, 8, 8, 2, 0, false, {22, 22}, {4, 4}},
        {{185, 185}, 8, 8, 2, 0, true, {22, 22}, {4, 4}},
        {{200, 100}, 8, 8, 2, 0, false, {12, 12}, {52, 2}},
        {{200, 100}, 8, 4, 2, 0, true, {24, 24}, {4, 2}},
        {{185, 185}, 8, 8, 2, 3, false, {20, 20}, {2, 2}},
        // No room for a cell: size 0, nothing drawn, nothing divided by it.
        {{10, 10}, 8, 8, 2, 0, false, {0, 0}, {5, 5}},
        {{185, 185}, 8, 8, 200, 0, true, {0, 0}, {197, 197}},
    };
    for (const Case &c : cases) {
        TTouchKbdEx grid;
        grid.show();   // a hidden widget hears of its new size only when shown
        // SetDimension takes rows first, the reverse of the table's order.
        grid.SetDimension(c.rows, c.cols);
        grid.SetMargin(c.margin);
        grid.SetSpacing(c.spacing);
        grid.SetStretch(c.stretch);
        grid.resize(c.size);
        EXPECT_EQ(QSize(grid.DefaultButtonWidth(), grid.DefaultButtonHeigth()), c.cell) << c.size.width() << " " << c.spacing;
        EXPECT_EQ(grid.Origin(), c.origin) << c.size.width() << " " << c.spacing;
        // The last key is the one to check: an error in cell size or spacing adds up over seven
        // steps and shows most there.
        const TTouchBtnEx *last = grid.Button(c.cols * c.rows);
        EXPECT_EQ(last->geometry(), QRect(c.origin.x() + (c.cols - 1) * (c.cell.width() + c.spacing),
                                          c.origin.y() + (c.rows - 1) * (c.cell.height() + c.spacing), c.cell.width(),
                                          c.cell.height()));
        if (c.cell.isEmpty()) {
            // The key gets a code so that there would be something to draw if its cell had a size;
            // the background must still show.
            grid.Button(1)->SetKeyCode(atProduct);
            const QImage image = Render(grid);
            EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), QColor(229, 229, 229).rgb());
        }
    }
}

TEST(TouchKbdEx, DimensionChangesMakeAndFreeKeys)
{
    TTouchKbdEx grid;
    TTouchBtnEx *key56 = grid.Button(56);
    // Zero and negative counts are refused and the grid stays as it is, as it does when the count
    // does not change.
    grid.SetColCount(0);
    grid.SetColCount(8);
    grid.SetRowCount(-1);
    EXPECT_EQ(grid.ButtonCount(), 64);
    grid.SetRowCount(7);
    EXPECT_EQ(grid.ButtonCount(), 56);
    EXPECT_EQ(grid.Button(57), nullptr);
    EXPECT_EQ(grid.Button(64), nullptr);
    // Keys that remain are the same objects, not new ones, so pointers to them outlive a change of
    // size. Those to keys beyond the new count do not.
    EXPECT_EQ(grid.Button(56), key56);
    grid.SetDimension(2, 3);
    EXPECT_EQ(grid.ButtonCount(), 6);
    EXPECT_EQ(grid.Button(4)->KbdRect().topLeft(), QPoint(1, 1));   // numbers stay, cells follow the columns
}

TEST(TouchKbdEx, SpansHideAndShowTheKeysBeneath)
{
    TTouchKbdEx grid;
    TTouchBtnEx *key1 = grid.Button(1);
    // Key 1 now covers (2, 0), (1, 1) and (2, 1), which are keys 2, 9 and 10, and measures 2 * 22
    // = 44 px.
    grid.SetButtonScale(key1, 2, 2);
    EXPECT_EQ(HiddenKeys(grid), QList<int>({2, 9, 10}));
    EXPECT_EQ(key1->size(), QSize(44, 44));
    EXPECT_EQ(key1->KbdRect(), Cells(1, 0, 2, 1));
    EXPECT_EQ(grid.GetButtonAt(2, 1), key1);   // the shown key before the covered one
    // A covered cell counts as empty according to the key spanning it: (2, 1) turns occupied once
    // key 1 has a code, although key 10 beneath it has none.
    EXPECT_TRUE(grid.EmptyPlace({2, 1}));
    key1->SetKeyCode(atProduct);
    EXPECT_FALSE(grid.EmptyPlace({2, 1}));

    grid.SetButtonScale(key1, 3, 1);   // keys left by the old span come back
    EXPECT_EQ(HiddenKeys(grid), QList<int>({2, 3}));
    grid.SetButtonScale(key1, 1, 1);
    EXPECT_TRUE(HiddenKeys(grid).isEmpty());
    EXPECT_EQ(key1->size(), QSize(22, 22));

    // A span over the grid's edge never touches the keys of the next row.
    grid.SetButtonScale(grid.Button(8), 2, 1);
    // Key 8 is in the last column. Going by number alone would have hidden key 9, which sits at
    // (1, 1) in the next row.
    EXPECT_TRUE(HiddenKeys(grid).isEmpty());
}

TEST(TouchBtnEx, CodesGiveKinds)
{
    struct Case { int code; TKeyType kind; };
    const Case cases[] = {{atNone, ktEmpty},       {atFixed, ktFixed},        {atProduct, ktItem},
                          {atProdWindow, ktFunction}, {atFunction, ktItem},    {atFuncWindow, ktFunction},
                          {atProdGroup, ktFunction}, {atKbdSwitch, ktSwitch},  {atMacro, ktItem},
                          {atExtFunction, ktItem},   {atPayment, ktItem},      {atDisabledItem, ktItem},
                          {12, ktEmpty},             {-1, ktEmpty}};
    for (const Case &c : cases) {
        TTouchBtnEx key;
        key.SetKeyCode(c.code);
        EXPECT_EQ(key.KeyType(), c.kind) << c.code;
        // Unknown codes such as 12 and -1 are kept as set; just the kind falls back to ktEmpty.
        EXPECT_EQ(key.KeyCode(), c.code);
    }

    TTouchBtnEx key;
    EXPECT_EQ(key.ActionCount(), 0);
    EXPECT_EQ(key.Action(1), nullptr);
    // A new key has no action. Setting a value creates the first one, so the count goes from 0 to
    // 1.
    key.SetKeyValue(42);
    EXPECT_EQ(key.ActionCount(), 1);
    EXPECT_EQ(key.KeyValue(), 42);
    key.SetKeyCode(atProduct);
    key.SetCaption("Cola");
    key.SetBkColor(Qt::red);
    key.SetGlyph(QImage(8, 8, QImage::Format_RGB32));
    key.SetMargin(-2);
    // Margins below -1 are brought up to -1, the value that means centred in the glyph layout.
    EXPECT_EQ(key.Margin(), -1);
    // Turning a key empty drops its caption and picture, and the face colour goes back to the
    // style's instead of the red set above.
    key.SetKeyType(ktEmpty);
    EXPECT_TRUE(key.Caption().isEmpty());
    EXPECT_TRUE(key.Glyph().isNull());
    EXPECT_FALSE(key.ShowCaption());
    EXPECT_EQ(key.GetBkColor(), key.Style().Color());
    key.SetShowCaption(true);   // an empty key shows no caption
    EXPECT_FALSE(key.ShowCaption());
}

TEST(TouchKbdEx, ClicksAndLongPresses)
{
    TTouchKbdEx grid;
    TTouchBtnEx *key = grid.Button(3);
    key->SetKeyCode(atProduct);
    int clicks = 0, holds = 0, downs = 0;
    // Clicks and holds count for key 3 alone, while downs counts presses on whichever key.
    grid.OnKeyClick = [&](TTouchKbdEx *, TTouchBtnEx *k) { clicks += k == key; };
    grid.OnKeyHold = [&](TTouchKbdEx *, TTouchBtnEx *k) { holds += k == key; };
    grid.OnKeyDown = [&](TTouchKbdEx *, TTouchBtnEx *) { ++downs; };

    QTest::mousePress(key, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(key->State(), bsDown);
    QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(key->State(), bsUp);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 1);

    // Released outside: no click.
    QTest::mousePress(key, Qt::LeftButton, {}, QPoint(5, 5));
    // The move is built by hand so that it carries the held left button. x = 40 is well past the
    // 22 px wide key, which lets the key up before the button is released.
    QMouseEvent away(QEvent::MouseMove, QPointF(40, 5), QPointF(40, 5), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(key, &away);
    EXPECT_EQ(key->State(), bsUp);
    QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(clicks, 1);

    // No timeout: no long press, however long the key is held.
    QTest::mousePress(key, Qt::LeftButton, {}, QPoint(5, 5));
    // Gives a timer the chance to fire: had a timeout of 0 started one, it would run out here and
    // count as a hold.
    QCoreApplication::processEvents();
    QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(holds, 0);
    EXPECT_EQ(clicks, 2);

    grid.SetKeyHoldTimeout(1);
    QTest::mousePress(key, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return holds > 0; }, 5000));
    // The long press itself lets the key up, before the mouse is released.
    EXPECT_EQ(key->State(), bsUp);
    QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(clicks, 2);   // the release after a long press is no click

    // An empty key is never pressed down, but still reports its mouse.
    QTest::mousePress(grid.Button(4), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(grid.Button(4)->State(), bsUp);
    QTest::mouseRelease(grid.Button(4), Qt::LeftButton, {}, QPoint(5, 5));
    // Five presses so far: the click, the one released outside, the one without a timeout, the
    // long press and the one on the empty key.
    EXPECT_EQ(downs, 5);
}

TEST(TouchKbdEx, EdgesAndMarks)
{
    TTouchKbdEx grid;
    grid.SetBorderColor(Qt::blue);
    grid.SetEdges(bBottom);
    TTouchBtnEx *function = grid.Button(1);
    function->SetKeyCode(atProdGroup);
    function->SetBkColor(Qt::white);
    // Without the glass look the faces are plain, so the pixels can be compared with exact
    // colours.
    grid.KeyStyle().SetGlassLook(false);
    const QImage image = Render(grid);
    EXPECT_EQ(QColor(image.pixel(90, 184)), QColor(Qt::blue));
    EXPECT_NE(QColor(image.pixel(90, 0)), QColor(Qt::blue));
    EXPECT_NE(QColor(image.pixel(0, 90)), QColor(Qt::blue));
    EXPECT_NE(QColor(image.pixel(184, 90)), QColor(Qt::blue));
    // The corner triangle of key 1 (bounds 4..25): legs of a quarter of the cell, 3 px in.
    EXPECT_EQ(QColor(image.pixel(8, 22)), QColor(Qt::black));
    // The triangle starts at 4 + 3 = 7 and its leg is 22 / 4 = 5 px, so x = 14 is past its tip and
    // shows the face.
    EXPECT_EQ(QColor(image.pixel(14, 20)), QColor(Qt::white));
    // An unknown code makes the key empty: the triangle goes and the face returns to the style's
    // 229, although white was set above.
    function->SetKeyCode(12);
    EXPECT_EQ(QColor(Render(grid).pixel(8, 22)), QColor(229, 229, 229));
}

TEST(TouchKbdEx, KeysAreDrawnAsTheirPictures)
{
    TTouchKbdEx grid;
    grid.show();
    grid.resize(240, 240);
    grid.SetDimension(4, 4);
    QFont font;
    font.setPixelSize(11);
    grid.setFont(font);
    QImage glyph(20, 20, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    {
        QPainter painter(&glyph);
        painter.setBrush(QColor(200, 30, 30));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(2, 2, 16, 16);
    }
    struct Key { int id; int code; QColor face; const char *caption; };
    // In four columns key 9 is at (1, 2). Its later 2 by 2 span covers keys 10, 13 and 14, which
    // carry no code here.
    const Key keys[] = {{1, atProduct, QColor(255, 210, 90), "Cola"}, {2, atFixed, QColor(180, 220, 255), "7"},
                        {3, atProdGroup, QColor(150, 230, 150), "Drinks"}, {4, atKbdSwitch, QColor(230, 180, 240), "Bar"},
                        {5, atProduct, QColor(255, 255, 255), "Tea"}, {9, atPayment, QColor(120, 200, 120), "Cash"}};
    for (const Key &k : keys) {
        TTouchBtnEx *button = grid.Button(k.id);
        button->SetKeyCode(k.code);
        button->SetBkColor(k.face);
        button->SetCaption(QString::fromLatin1(k.caption));
    }
    grid.Button(5)->SetGlyph(glyph);
    grid.Button(6)->SetKeyCode(atProduct);
    grid.Button(6)->SetReadOnly(true);
    grid.Button(6)->SetCaption("Locked");
    grid.Button(7)->SetSelected(true);
    grid.SetButtonScale(grid.Button(9), 2, 2);

    struct Case { const char *name; bool glass; };
    for (const Case c : {Case{"keyboard-flat", false}, Case{"keyboard-glass", true}}) {
        // The style belongs to the grid, so one switch changes the look of the whole picture and
        // the same keys serve both comparisons.
        grid.KeyStyle().SetGlassLook(c.glass);
        TouchKeyGolden::ExpectLikeGolden(Render(grid), c.name);
    }
}

// ---------------------------------------------------------------------------------------------
// Design mode

TEST(DesignTouchKbd, SelectionAndHandles)
{
    TDesignTouchKbd grid;
    // A new design grid already has key 1 selected.
    EXPECT_EQ(grid.Selected(), grid.Button(1));
    EXPECT_TRUE(grid.Button(1)->Selected());
    int selections = 0;
    grid.OnSelection = [&](TDesignTouchKbd *, TTouchBtnEx *) { ++selections; };
    QTest::mouseClick(grid.Button(5), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(grid.Button(5), Qt::LeftButton, {}, QPoint(5, 5));
    // The second click on the same key reports nothing, because the selection did not change.
    EXPECT_EQ(selections, 1);
    EXPECT_FALSE(grid.Button(1)->Selected());
    EXPECT_TRUE(grid.Button(5)->Selected());
    EXPECT_EQ(grid.Sizer(), nullptr);

    QTest::mouseClick(grid.Button(5), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    ASSERT_NE(grid.Sizer(), nullptr);
    EXPECT_TRUE(grid.Sizer()->MoveEnable());
    // The sizer stands 2 px out on each side, so a 22 px key gets one of 26 px. While it is shown,
    // the key drops its selected mark.
    EXPECT_EQ(grid.Sizer()->geometry(), grid.Button(5)->geometry().adjusted(-2, -2, 2, 2));
    EXPECT_FALSE(grid.Button(5)->Selected());
    const int w = grid.Sizer()->width();
    struct Hit { QPoint at; int handle; };
    // Handles run clockwise from 1 at the top left to 8 in the middle of the left side; 9 is the
    // inside, for moving. With w = 26 the last point is (19, 2), on the top edge between handles 2
    // and 3, and hits nothing.
    for (const Hit &h : {Hit{{1, 1}, 1}, Hit{{w / 2, 2}, 2}, Hit{{w - 2, 1}, 3}, Hit{{w - 1, w / 2}, 4},
                         Hit{{w - 1, w - 1}, 5}, Hit{{w / 2, w - 1}, 6}, Hit{{1, w - 2}, 7}, Hit{{2, w / 2}, 8},
                         Hit{{w / 2, w / 2}, 9}, Hit{{w / 2 + 6, 2}, 0}})
        EXPECT_EQ(grid.Sizer()->HitTest(h.at), h.handle) << h.at.x() << "," << h.at.y();

    grid.SetButtonScale(grid.Button(12), 2, 1);   // a wider key can be stretched but not moved
    QTest::mouseClick(grid.Button(12), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    QCoreApplication::processEvents();
    ASSERT_NE(grid.Sizer(), nullptr);
    EXPECT_FALSE(grid.Sizer()->MoveEnable());
    EXPECT_EQ(grid.Sizer()->HitTest(grid.Sizer()->rect().center()), 0);

    // Read-only takes away handles already shown. Later Shift clicks still change Selected(), but
    // neither handles nor the selected mark appear.
    grid.SetReadOnly(true);   // selection only
    EXPECT_EQ(grid.Sizer(), nullptr);
    QTest::mouseClick(grid.Button(20), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_EQ(grid.Selected(), grid.Button(20));
    EXPECT_EQ(grid.Sizer(), nullptr);
    EXPECT_FALSE(grid.Button(20)->Selected());
}

TEST(DesignTouchKbd, SizingStepsPerHandle)
{
    // Key 10 sits in cell (2, 1) at pixels 26..47; cells are 22 wide from origin (4, 4).
    struct Case { int handle; QPoint pointer; QRect sizer; QRect cells; QList<int> hidden; };
    const QRect start(24, 24, 26, 26);
    // A sizer of n cells is n * 22 + 4 px long, so two cells make 48 and three make 70, and the
    // side opposite the handle stays put. Growing left or up moves the key's top left cell, so 10,
    // the number of its old cell, ends up in the hidden list, and the number of the new corner
    // does not.
    const Case cases[] = {
        {4, {24 + 22 + 12, 30}, {24, 24, 48, 26}, Cells(2, 1, 3, 1), {11}},
        {4, {24 + 20, 30}, start, Cells(2, 1, 2, 1), {}},   // not a cell further yet
        {6, {30, 24 + 22 + 12}, {24, 24, 26, 48}, Cells(2, 1, 2, 2), {18}},
        {5, {24 + 44 + 12, 24 + 22 + 12}, {24, 24, 70, 48}, Cells(2, 1, 4, 2), {11, 12, 18, 19, 20}},
        {8, {8, 30}, {2, 24, 48, 26}, Cells(1, 1, 2, 1), {10}},
        {8, {-40, 30}, {2, 24, 48, 26}, Cells(1, 1, 2, 1), {10}},   // stops at column 1
        {2, {30, 6}, {24, 2, 26, 48}, Cells(2, 0, 2, 1), {10}},
        {1, {8, 6}, {2, 2, 48, 48}, Cells(1, 0, 2, 1), {2, 9, 10}},
        {7, {8, 24 + 22 + 12}, {2, 24, 48, 48}, Cells(1, 1, 2, 2), {10, 17, 18}},
    };
    for (const Case &c : cases) {
        TDesignTouchKbd grid;
        TTouchBtnEx *key = grid.Button(10);
        key->SetKeyCode(atProduct);
        int scaled = 0;
        grid.OnButtonScale = [&](TDesignTouchKbd *, TTouchBtnEx *k) { scaled += k == key; };
        // ResizeButton puts the handles round the selected key, so the selection has to come
        // first, and the sizer has to exist before BeginDrag.
        grid.SetSelectedByIndex(10);
        grid.ResizeButton();
        ASSERT_NE(grid.Sizer(), nullptr);
        ASSERT_EQ(grid.Sizer()->geometry(), start);
        grid.BeginDrag(c.handle);
        grid.DragTo(c.pointer);
        EXPECT_EQ(grid.Sizer()->geometry(), c.sizer) << "handle " << c.handle << " at " << c.pointer.x() << "," << c.pointer.y();
        grid.EndDrag();
        EXPECT_EQ(grid.Sizer(), nullptr);
        EXPECT_FALSE(grid.DragMode());
        EXPECT_EQ(key->KbdRect(), c.cells) << "handle " << c.handle;
        EXPECT_EQ(HiddenKeys(grid), c.hidden) << "handle " << c.handle;
        // The event comes once per drag, even in the second case, where the size did not change.
        EXPECT_EQ(scaled, 1);
        EXPECT_TRUE(key->Selected());
    }
}

TEST(DesignTouchKbd, KeysGrowOnlyOverEmptyKeys)
{
    TDesignTouchKbd grid;
    TTouchBtnEx *key = grid.Button(1);
    key->SetKeyCode(atProduct);
    // Key 2 carries a code, so key 1 cannot grow to the right; the sizer keeps its 26 px and the
    // key its single cell.
    grid.Button(2)->SetKeyCode(atProduct);
    grid.ResizeButton();
    grid.BeginDrag(4);
    grid.DragTo({2 + 22 + 12, 10});
    EXPECT_EQ(grid.Sizer()->width(), 26);
    grid.EndDrag();
    EXPECT_EQ(key->KbdRect(), Cells(1, 0, 1, 0));

    // The arguments are columns, then rows. Three rows down lie keys 9 and 17, both empty, while
    // two columns would run over key 2.
    EXPECT_TRUE(grid.CheckButtonSize(key, 1, 3));
    EXPECT_FALSE(grid.CheckButtonSize(key, 2, 1));
    EXPECT_FALSE(grid.CheckButtonSize(key, Cells(1, 0, 9, 0)));   // beyond the grid
    EXPECT_FALSE(grid.CheckButtonSize(key, Cells(0, 0, 1, 0)));
    // Put in order, the cells are (7, 6) to (8, 7), the empty keys 55, 56 and 63 along with key 64
    // itself.
    EXPECT_TRUE(grid.CheckButtonSize(grid.Button(64), Cells(8, 7, 7, 6)));   // put in order first

    // Cells too small to draw: no handles, no step divides by the cell size.
    grid.show();
    // 6 px less two margins of 2 leaves 2 px for 8 cells, so the cell size is 0.
    grid.resize(6, 6);
    grid.ResizeButton();
    EXPECT_EQ(grid.Sizer(), nullptr);
    EXPECT_FALSE(grid.CheckButtonSize(key, 0, 0));
}

TEST(DesignTouchKbd, MovingSwapsWithTheKeyAtTheTarget)
{
    for (const bool accept : {true, false}) {
        TDesignTouchKbd grid;
        TTouchBtnEx *key1 = grid.Button(1), *key5 = grid.Button(5);
        key1->SetKeyCode(atProduct);
        int target = 0;
        // The handler learns the target's number and decides through the accepted reference. Both
        // answers are run, so a refusal is shown to leave numbers and places untouched.
        grid.OnButtonMove = [&](TDesignTouchKbd *, TTouchBtnEx *, bool &accepted, int number) {
            target = number;
            accepted = accept;
        };
        const QRect place1 = key1->geometry(), place5 = key5->geometry();
        grid.ResizeButton();
        // Handle 9 is the move handle; the others resize.
        grid.BeginDrag(9);
        grid.DragTo({place5.center().x(), place5.center().y()});
        EXPECT_EQ(grid.Sizer()->geometry(), place5.adjusted(-2, -2, 2, 2));
        grid.DragTo({place5.left() + 1, place5.top() + 1});   // near the edge: no jump
        EXPECT_EQ(grid.Sizer()->geometry(), place5.adjusted(-2, -2, 2, 2));
        grid.EndDrag();
        EXPECT_EQ(target, 5);
        // An accepted move swaps numbers and places between the two objects. Each key keeps its
        // contents and address, so a lookup of number 5 now finds key1.
        EXPECT_EQ(key1->ID, accept ? 5 : 1);
        EXPECT_EQ(key5->ID, accept ? 1 : 5);
        EXPECT_EQ(key1->geometry(), accept ? place5 : place1);
        EXPECT_EQ(key5->geometry(), accept ? place1 : place5);
        EXPECT_EQ(grid.Button(5), accept ? key1 : key5);
    }
}

TEST(DesignTouchKbd, PixelsToCells)
{
    TDesignTouchKbd grid;   // cells of 22 from (4, 4)
    struct RectCase { QRect pixels; QRect cells; };
    // A cell needs more than a sliver inside the pixels. In the third case, 20..49 across, column
    // 1 (4..25) has 6 px inside and column 3 (48..69) has 2, so just column 2 counts. A rectangle
    // that holds no cell gives -1 throughout.
    const RectCase rects[] = {
        {QRect(4, 4, 22, 22), Cells(1, 0, 1, 0)},
        {QRect(4, 4, 44, 22), Cells(1, 0, 2, 0)},
        {QRect(20, 30, 30, 40), Cells(2, 1, 2, 2)},
        {QRect(0, 0, 185, 185), Cells(1, 0, 8, 7)},
        {QRect(0, 0, 3, 3), Cells(-1, -1, -1, -1)},
    };
    for (const RectCase &c : rects)
        EXPECT_EQ(grid.GetGridRect(c.pixels), c.cells) << c.pixels.x() << "," << c.pixels.y();
    struct PointCase { QPoint pixel; QPoint cell; };
    // The column is (x - 4) / 22 + 1: 25 still falls in column 1 and 26 in column 2, and the grid
    // ends at 179. Each axis is judged alone, so (2, 100) gives column -1 but row 96 / 22 = 4.
    // Since row 0 is valid, -1 marks a miss.
    const PointCase points[] = {{{4, 4}, {1, 0}}, {{25, 25}, {1, 0}}, {{26, 26}, {2, 1}}, {{179, 179}, {8, 7}},
                                {{2, 100}, {-1, 4}}, {{182, 0}, {-1, -1}}};
    for (const PointCase &c : points)
        EXPECT_EQ(grid.GetGridPoint(c.pixel), c.cell) << c.pixel.x() << "," << c.pixel.y();
}
