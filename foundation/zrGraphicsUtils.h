#pragma once
#include <QRect>

class QImage;
class QPainter;

// The part of `rect` a graphic of `graphicSize` fills when stretched with its aspect kept and
// centred; the whole rectangle for an empty graphic.
QRect zrStretchRect(const QRect &rect, const QSize &graphicSize);
// Draws the graphic into the rectangle, aspect kept, centred; small graphics are enlarged.
void zrStretchDraw(QPainter &canvas, const QRect &rect, const QImage &graphic);
