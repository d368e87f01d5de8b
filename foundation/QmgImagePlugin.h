#pragma once
#include <QImageIOHandler>
#include <QImageIOPlugin>

// Lets Qt's image readers and writers (image controls, file dialogs) open and save ".qmg" and
// ".qimg" files through TQImage.
class TQmgImageIOPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "QmgImagePlugin.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};
