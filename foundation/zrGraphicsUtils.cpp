#include "foundation/zrGraphicsUtils.h"

#include <QImage>
#include <QPainter>

QRect zrStretchRect(const QRect &rect, const QSize &graphicSize)
{
    const int w = graphicSize.width();
    const int h = graphicSize.height();
    const int cw = rect.width();
    const int ch = rect.height();
    if (w < 1 || h < 1)
        return rect;
    const double aspect = double(w) / double(h);
    int dw;
    int dh;
    if (h < w) {
        dw = cw;
        dh = int(cw / aspect);
        if (dh > ch) {
            dh = ch;
            dw = int(ch * aspect);
        }
    } else {
        dh = ch;
        dw = int(ch * aspect);
        if (dw > cw) {
            dw = cw;
            dh = int(cw / aspect);
        }
    }
    return QRect(rect.left() + (cw - dw) / 2, rect.top() + (ch - dh) / 2, dw, dh);
}

void zrStretchDraw(QPainter &canvas, const QRect &rect, const QImage &graphic)
{
    canvas.drawImage(zrStretchRect(rect, graphic.size()), graphic);
}
