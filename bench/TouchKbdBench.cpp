#include "foundation/TouchKbdEx.h"

#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A 48 x 48 key picture: a coloured disc on a transparent ground.
QImage KeyPicture(int seed)
{
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv(seed * 37 % 360, 200, 220));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 40, 40);
    return picture;
}

// An 8 x 8 keyboard of `side` pixels: every key a product with a caption, a colour and a picture.
std::unique_ptr<TTouchKbdEx> FullKeyboard(int side, bool glass)
{
    auto grid = std::make_unique<TTouchKbdEx>();
    grid->show();
    grid->resize(side, side);
    grid->KeyStyle().SetGlassLook(glass);
    for (TTouchBtnEx *key : grid->Buttons()) {
        key->SetKeyCode(key->ID % 9 == 0 ? atProdGroup : atProduct);
        key->SetBkColor(QColor::fromHsv(key->ID * 23 % 360, 90, 240));
        key->SetCaption(QStringLiteral("Item %1").arg(key->ID));
        key->SetGlyph(KeyPicture(key->ID));
    }
    return grid;
}

// The grid's paint event: every key into its kept surface, which is then copied out once.
void Repaint(TTouchKbdEx &grid, QImage &screen)
{
    grid.render(&screen);
}

void BM_RepaintKeyboard(benchmark::State &state)
{
    const auto grid = FullKeyboard(int(state.range(0)), state.range(1) != 0);
    QImage screen(grid->size(), QImage::Format_RGB32);
    Repaint(*grid, screen);   // pictures resized to the cell once
    for (auto _ : state)
        Repaint(*grid, screen);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_RepaintKeyboard)->ArgsProduct({{185, 640}, {0, 1}})->ArgNames({"side", "glass"})->Unit(benchmark::kMillisecond);

// The same with every picture new, so each is resized again (the first paint after a change).
void BM_RepaintKeyboardNewPictures(benchmark::State &state)
{
    const auto grid = FullKeyboard(int(state.range(0)), true);
    QImage screen(grid->size(), QImage::Format_RGB32);
    std::vector<QImage> pictures;
    for (int seed = 0; seed < 64; ++seed)
        pictures.push_back(KeyPicture(seed));
    for (auto _ : state) {
        for (TTouchBtnEx *key : grid->Buttons())
            key->SetGlyph(pictures[std::size_t(key->ID - 1)]);
        Repaint(*grid, screen);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_RepaintKeyboardNewPictures)->Arg(185)->Arg(640)->ArgName("side")->Unit(benchmark::kMillisecond);

} // namespace
