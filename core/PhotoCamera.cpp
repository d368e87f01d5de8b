#include "core/PhotoCamera.h"

#include "core/DravikData.h"
#include "foundation/QImg.h"
#include "foundation/logging.h"
#include "platform/os/PluginLibrary.h"
#include "plugin-api/TallricDevices.h"

#include <QLibrary>

namespace PhotoCameraDetail {
std::unique_ptr<TPhotoCamera> &TheCamera()
{
    static std::unique_ptr<TPhotoCamera> camera;
    return camera;
}
} // namespace PhotoCameraDetail

TPhotoCamera *PhotoCamera()
{
    auto &camera = PhotoCameraDetail::TheCamera();
    if (!camera)
        camera = std::make_unique<TPhotoCamera>(DravikSettings().PluginPath);
    return camera.get();
}

void FreePhotoCamera()
{
    PhotoCameraDetail::TheCamera().reset();
}

TPhotoCamera::TPhotoCamera(const QString &pluginFolder)
{
    QString error;
    DLLHandle = PluginLibrary::Open(pluginFolder, QString::fromLatin1(LibraryName), error);
    if (!DLLHandle) {
        Logger()->Log(CanNotText(QStringLiteral("open the camera"), error), ltNormal);
        return;
    }
    FJPEG = std::make_unique<TQImage>();
    OpenVideo = reinterpret_cast<TOpenVideoFunc>(DLLHandle->resolve("OpenVideo"));
    CloseVideo = reinterpret_cast<TCloseVideoFunc>(DLLHandle->resolve("CloseVideo"));
    GetPhoto = reinterpret_cast<TGetPhotoFunc>(DLLHandle->resolve("GetPhoto"));
    if (OpenVideo)
        VideoPresent = OpenVideo() != 0;
}

TPhotoCamera::~TPhotoCamera()
{
    if (CloseVideo)
        CloseVideo();
    if (DLLHandle)
        DLLHandle->unload();
}

bool TPhotoCamera::GetImage(QImage &picture)
{
    PhotoIsHere = false;
    if (!GetPhoto)
        return false;
    int size = 0;
    const unsigned char *photo = GetPhoto(&size);
    if (!photo || size <= 0)
        return false;
    try {
        // The library's buffer stays as it is; the picture reads the photo's first byte as 0xFF.
        FJPEG->LoadFromMem(photo, size);
        picture = FJPEG->GetBitmap();
        PhotoIsHere = true;
    } catch (const Exception &error) {
        Logger()->Log(CanNotText(QStringLiteral("take a photo"), error.Message()), ltWarning);
    }
    return PhotoIsHere;
}
