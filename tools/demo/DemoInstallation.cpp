#include "tools/demo/DemoInstallation.h"

#include "platform/os/Exception.h"
#include "tools/demo/DemoJournal.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace {

void MakeFolder(const QDir &root, const QString &name)
{
    if (!root.mkpath(name))
        throw Exception(QStringLiteral("Can not create the folder %1").arg(root.filePath(name)));
}

void WriteText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Can not write %1: %2").arg(path, file.errorString()));
}

// The settings shared with the tills. Windows line endings, as the tills write them.
QByteArray SalesIni()
{
    const char *lines[] = {
        "; Demo installation of a small shop with a restaurant",
        "[SALES]",
        "CompanyName=Corner Shop & Bistro",
        "DataPath=DATA",
        "",
        "[PATH]",
        "DataPath=DATA",
        "",
        "[POS1]",
        "Name=Shop till",
        "",
        "[POS2]",
        "Name=Bistro till",
        "",
    };
    QByteArray text;
    for (const char *line : lines)
        text += QByteArray(line) + "\r\n";
    return text;
}

} // namespace

void WriteDemoInstallation(const QString &folder)
{
    const QDir root(folder);
    MakeFolder(root, QStringLiteral("."));
    MakeFolder(root, QStringLiteral("DATA"));
    WriteText(root.filePath(QStringLiteral("Sales.ini")), SalesIni());
    // The closed days' journals lie in day folders of the results folder, which is the data folder.
    WriteDemoJournal(root.filePath(QStringLiteral("DATA")), QDate::currentDate());
}
