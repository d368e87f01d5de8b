#include "foundation/QmgImagePlugin.h"

#include "foundation/QImg.h"

#include <QImage>

namespace QmgImagePluginDetail {

bool IsQmg(const QByteArray &format)
{
    const QByteArray lower = format.toLower();
    return lower == "qmg" || lower == "qimg";
}

class TQmgImageIOHandler final : public QImageIOHandler {
public:
    bool canRead() const override
    {
        if (!device() || !device()->isReadable())
            return false;
        setFormat("qmg");
        return true;
    }
    bool read(QImage *image) override
    {
        try {
            TQImage picture;
            picture.LoadFromStream(*device());
            *image = picture.GetBitmap();
            return !image->isNull();
        } catch (const Exception &) {
            return false;
        }
    }
    bool write(const QImage &image) override
    {
        try {
            TQImage picture;
            picture.Assign(image);
            picture.SaveToStream(*device());
            return true;
        } catch (const Exception &) {
            return false;
        }
    }
};

} // namespace QmgImagePluginDetail

QImageIOPlugin::Capabilities TQmgImageIOPlugin::capabilities(QIODevice *device, const QByteArray &format) const
{
    // The data is told by the file's extension only: its first byte need not be a JPEG marker's.
    if (!QmgImagePluginDetail::IsQmg(format))
        return {};
    Capabilities capabilities;
    if (!device || device->isReadable())
        capabilities |= CanRead;
    if (!device || device->isWritable())
        capabilities |= CanWrite;
    return capabilities;
}

QImageIOHandler *TQmgImageIOPlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new QmgImagePluginDetail::TQmgImageIOHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
