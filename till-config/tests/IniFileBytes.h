#pragma once
// Files of the Sales.ini tests, byte for byte.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace IniFileBytes {

// The file's bytes, as a string so that a failed comparison prints them readably.
inline std::string ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace IniFileBytes
