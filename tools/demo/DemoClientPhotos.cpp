/*
 * Draws simple portraits in code and stores them for thirty of the demo's persons: the even
 * indexes 0 to 58 become clients 1001 to 1059. A picture depends on its index alone.
 */
#include "tools/demo/DemoClientPhotos.h"

#include "clients/ClientDBData.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace DemoClientPhotosDetail {

// A head and shoulders in plain colours: the hue moves with the client.
QImage DemoPortrait(int index)
{
    QImage photo(120, 160, QImage::Format_RGB32);
    photo.fill(QColor::fromHsv((index * 37) % 360, 40, 235));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((index * 53 + 200) % 360, 120, 120));
    QPainterPath shoulders;
    // Reaches down to y 182 on a picture 160 high, so the lower rounded corners fall outside it.
    shoulders.addRoundedRect(QRectF(14, 112, 92, 70), 36, 36);
    painter.drawPath(shoulders);
    static const QColor skins[] = {QColor(0xf1, 0xc2, 0x9b), QColor(0xd9, 0xa0, 0x76), QColor(0xa8, 0x72, 0x4e), QColor(0xf6, 0xd5, 0xb8)};
    painter.setBrush(skins[index % 4]);
    painter.drawEllipse(QRectF(34, 40, 52, 64));
    painter.setBrush(QColor::fromHsv(25, 160, 40 + (index * 29) % 120));
    // Qt counts these angles in sixteenths of a degree; 180 * 16 keeps the upper half of the
    // ellipse.
    painter.drawChord(QRectF(32, 34, 56, 44), 0, 180 * 16);
    return photo;
}

} // namespace DemoClientPhotosDetail

void WriteDemoClientPhotos(const QString &clientsFolder, const QString &logFolder)
{
    TDmClientDbBDEData photos(clientsFolder, logFolder);
    // Every other one of the first sixty persons (IDs 1001 ...).
    for (int i = 0; i < 60; i += 2)
        photos.SaveFirstPhoto(1001 + i, DemoClientPhotosDetail::DemoPortrait(i));
}
