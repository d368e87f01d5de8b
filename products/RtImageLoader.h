#pragma once
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

class TTable;

// The pictures of products kept as files in the retail picture folder ("RtImages" below the
// retail data folder), named "<PLU>_<anything>" with a .jpg, .bmp, .png or .gif extension, or in
// the picture field P_IMAGE of a product table.
class TRtImageLoader {
public:
    // Scans the folder once; a missing folder gives a loader without file pictures.
    explicit TRtImageLoader(const QString &retailFolder);

    // The product's picture as a bitmap (BMP bytes), or the P_IMAGE field's bytes when `table`
    // (positioned on the product's row) has that memo field, which then is the only source. True
    // when `stream` is not empty. A file that is gone, unreadable or not a picture gives none; it
    // is logged once per product.
    bool GetRtImage(TTable *table, int plu, QByteArray &stream);

    const QString &RetailPath() const { return FRetailPath; }
    // The registered picture file of a product; empty when none.
    QString PicturePath(int plu) const { return FRtImgList.value(plu); }
    // A stored picture name as a file inside the picture folder; empty when the name is not one
    // safe file name or the file leads out of the folder.
    QString PictureFile(const QString &name) const;

private:
    QString FRetailPath;
    QHash<int, QString> FRtImgList;   // product number -> full file name
    QSet<int> FReported;
};

// The shared loader, made on first call with that folder (later folders are not looked at).
TRtImageLoader *RtImageLoader(const QString &retailFolder);
void FreeRtImageLoader();
