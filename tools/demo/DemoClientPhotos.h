#pragma once
#include <QString>

// Passport-like photos for the demo's first persons, so that the clients page shows faces in its
// photo box and its cards. Run after WriteDemoClients.
void WriteDemoClientPhotos(const QString &clientsFolder, const QString &logFolder);
