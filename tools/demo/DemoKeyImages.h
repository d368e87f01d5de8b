#pragma once
#include <QString>

class QImage;

// The demo's key-image library: ImageGroup.DBF with a small group tree and KEYIMAGE.DBF with fifty
// generated key pictures (IDs 1 to 50), small ones as bitmaps and larger ones as JPEG, which the
// demo keyboards use by ID. Throws Exception on failure.
void WriteDemoKeyImages(const QString &dataFolder);

// The demo's picture of that number: a coloured key with a simple white sign; `side` pixels square.
QImage DemoKeyPicture(int number, int side);
