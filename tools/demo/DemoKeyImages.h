#pragma once
#include <QString>

class QImage;

// The demo's key-image library: ImageGroup.DBF with a group tree three levels deep and KEYIMAGE.DBF
// with 56 generated key pictures (IDs 1 to 56), small ones as bitmaps and larger ones as JPEG,
// which keys name by ID; the seasonal groups' pictures (51 to 56) are on no keyboard. Picture 57
// ("Hot dog (damaged)", group "Summer", on no keyboard) holds a bitmap cut off half way. Throws
// Exception on failure.
void WriteDemoKeyImages(const QString &dataFolder);
inline constexpr int DemoDamagedKeyPictureId = 57;

// The demo's picture of that number: a coloured key with a simple white sign; `side` pixels square.
QImage DemoKeyPicture(int number, int side);
