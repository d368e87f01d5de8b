#pragma once
#include <QImage>
#include <QString>
#include <memory>

class QLibrary;
class TQImage;

// The photo camera of the client and staff records: the library "photocoder.so" in the plug-in
// folder (plugin-api/TallricDevices.h). Without the library there is no video and no photo.
class TPhotoCamera {
public:
    static constexpr const char *LibraryName = "photocoder.so";

    // Loads the library from `pluginFolder` and opens its video device.
    explicit TPhotoCamera(const QString &pluginFolder);
    ~TPhotoCamera();   // closes the video device and unloads the library
    TPhotoCamera(const TPhotoCamera &) = delete;
    TPhotoCamera &operator=(const TPhotoCamera &) = delete;

    // Takes a photo into `picture`; false (the picture as it was) when there is no photo or it
    // does not decode (logged).
    bool GetImage(QImage &picture);

    bool VideoPresent = false;   // the video device opened: pages enable their photo commands
    bool PhotoIsHere = false;    // the last photo succeeded

private:
    using TOpenVideoFunc = int (*)();
    using TCloseVideoFunc = void (*)();
    using TGetPhotoFunc = const unsigned char *(*)(int *size);

    std::unique_ptr<QLibrary> DLLHandle;
    std::unique_ptr<TQImage> FJPEG;
    TOpenVideoFunc OpenVideo = nullptr;
    TCloseVideoFunc CloseVideo = nullptr;
    TGetPhotoFunc GetPhoto = nullptr;
};

// The program's camera, made on first use with the data module's plug-in folder.
TPhotoCamera *PhotoCamera();
void FreePhotoCamera();
