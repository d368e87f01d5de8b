/*
 * Finds product pictures and delivers their bytes. The constructor scans the picture folder once
 * and maps product numbers to file paths that PictureFile accepted; GetRtImage then takes the
 * bytes from the table's picture field or decodes the mapped file into BMP. Pictures added later
 * are not found until FreeRtImageLoader drops the shared loader and the next RtImageLoader call
 * scans again.
 */
#include "products/RtImageLoader.h"

#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <memory>

namespace RtImageLoaderDetail {

std::unique_ptr<TRtImageLoader> SharedLoader;

bool IsPictureSuffix(const QString &suffix)
{
    static const QStringList suffixes{QStringLiteral("jpg"), QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("gif")};
    return suffixes.contains(suffix.toLower());
}

} // namespace RtImageLoaderDetail

TRtImageLoader::TRtImageLoader(const QString &retailFolder)
    : FRetailPath(QDir(retailFolder).filePath(QStringLiteral("RtImages")))
{
    QDir folder(FRetailPath);
    if (!folder.exists())
        return;
    // Sorted by name, and the first usable file of a product wins: of "12_a.jpg" and "12_b.png"
    // the first is kept.
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        if (!RtImageLoaderDetail::IsPictureSuffix(QFileInfo(name).suffix()))
            continue;
        const qsizetype underscore = name.indexOf(QLatin1Char('_'));
        // Skips names without an underscore (-1) and names that begin with one (0), as neither has
        // a number in front.
        if (underscore <= 0)
            continue;
        bool ok = false;
        const int plu = name.left(underscore).toInt(&ok);
        if (!ok || plu <= 0 || FRtImgList.contains(plu))
            continue;
        const QString file = PictureFile(name);
        if (!file.isEmpty())
            FRtImgList.insert(plu, file);
    }
}

QString TRtImageLoader::PictureFile(const QString &name) const
{
    if (!WinPath::IsSafeComponent(name))
        return {};
    const QString file = QDir(FRetailPath).filePath(name);
    // A link may point anywhere: only a file that really lies in the folder is read.
    const QString real = QFileInfo(file).canonicalFilePath();
    // Both paths are resolved before comparing, so a picture folder that is itself reached through
    // a link still matches. A missing file resolves to an empty path and is refused.
    const QString folder = QFileInfo(FRetailPath).canonicalFilePath();
    if (real.isEmpty() || folder.isEmpty() || QFileInfo(real).absolutePath() != folder)
        return {};
    return file;
}

bool TRtImageLoader::GetRtImage(TTable *table, int plu, QByteArray &stream)
{
    stream.clear();
    if (table) {
        if (TField *field = table->FindField(QStringLiteral("P_IMAGE")); field && IsBlobType(field->DataType())) {
            stream = field->AsBytes();
            return !stream.isEmpty();
        }
    }
    const QString file = FRtImgList.value(plu);
    if (file.isEmpty())
        return false;
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (!FReported.contains(plu)) {
            FReported.insert(plu);
            Logger()->LogError(QStringLiteral("The picture %1 of product %2 could not be read: %3").arg(file).arg(plu).arg(reader.errorString()));
        }
        return false;
    }
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly);
    // A failed save may leave part of a bitmap behind; clearing it makes the result false.
    if (!image.save(&buffer, "BMP"))
        stream.clear();
    return !stream.isEmpty();
}

TRtImageLoader *RtImageLoader(const QString &retailFolder)
{
    if (!RtImageLoaderDetail::SharedLoader)
        RtImageLoaderDetail::SharedLoader = std::make_unique<TRtImageLoader>(retailFolder);
    return RtImageLoaderDetail::SharedLoader.get();
}

void FreeRtImageLoader()
{
    // Pointers handed out by RtImageLoader dangle after this.
    RtImageLoaderDetail::SharedLoader.reset();
}
