#pragma once
#include <QByteArray>
#include <QString>

// Appends `bytes` to the file with one write, creating the file when missing (its mode from the
// umask), so lines of several threads or programs appending to one file never interleave.
// False when the file cannot be opened or written.
bool AppendToFile(const QString &fileName, const QByteArray &bytes);
