#include "platform/os/WinPath.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace WinPath {
namespace {

struct Roots {
    QMutex Lock;
    QHash<QChar, QString> Drives;
    QHash<QString, QString> Shares;   // "server\share" in lower case
};

Roots &TheRoots()
{
    static Roots roots;
    return roots;
}

QString DriveRoot(QChar drive)
{
    Roots &roots = TheRoots();
    QMutexLocker locker(&roots.Lock);
    return roots.Drives.value(drive.toLower(), QStringLiteral("/mnt/") + drive.toLower());
}

QString ShareRoot(const QString &server, const QString &share)
{
    Roots &roots = TheRoots();
    QMutexLocker locker(&roots.Lock);
    const QString key = (server + u'\\' + share).toLower();
    return roots.Shares.value(key, QStringLiteral("/mnt/%1/%2").arg(server, share));
}

// Joins the components onto `start`, matching each existing one without regard to case.
QString ResolveComponents(QString current, const QStringList &components)
{
    for (const QString &component : components) {
        if (component.isEmpty() || component == u'.')
            continue;
        if (component == QLatin1String("..")) {
            current = QFileInfo(QDir::cleanPath(current)).path();
            continue;
        }
        current = FindNoCase(current, component);
    }
    return QDir::cleanPath(current);
}

} // namespace

void SetDriveRoot(QChar drive, const QString &folder)
{
    Roots &roots = TheRoots();
    QMutexLocker locker(&roots.Lock);
    roots.Drives.insert(drive.toLower(), folder);
}

void SetShareRoot(const QString &server, const QString &share, const QString &folder)
{
    Roots &roots = TheRoots();
    QMutexLocker locker(&roots.Lock);
    roots.Shares.insert((server + u'\\' + share).toLower(), folder);
}

void ResetRoots()
{
    Roots &roots = TheRoots();
    QMutexLocker locker(&roots.Lock);
    roots.Drives.clear();
    roots.Shares.clear();
}

static bool HasDriveLetter(const QString &path)
{
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128;
}

bool IsAbsolute(const QString &path)
{
    return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))
        || HasDriveLetter(path) || path.startsWith(u'/');
}

QString ToLocal(const QString &path, const QString &baseFolder)
{
    QString text = path.trimmed();
    text.replace(u'\\', u'/');
    if (text.startsWith(QLatin1String("//"))) {
        QStringList parts = text.mid(2).split(u'/', Qt::SkipEmptyParts);
        if (parts.size() < 2)
            return QDir::cleanPath(QStringLiteral("/mnt/") + parts.value(0));
        const QString root = ShareRoot(parts[0], parts[1]);
        return ResolveComponents(root, parts.mid(2));
    }
    if (HasDriveLetter(text))
        return ResolveComponents(DriveRoot(text[0]), text.mid(2).split(u'/', Qt::SkipEmptyParts));
    if (text.startsWith(u'/'))
        return ResolveComponents(QStringLiteral("/"), text.split(u'/', Qt::SkipEmptyParts));
    const QString base = baseFolder.isEmpty() ? QDir::currentPath() : baseFolder;
    return ResolveComponents(base, text.split(u'/', Qt::SkipEmptyParts));
}

namespace {

QString ExactPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QStringList FolderEntries(const QDir &dir)
{
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString FirstMatch(const QDir &dir, const QStringList &entries, const QString &name, const QString &exact)
{
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return exact;
}

} // namespace

QString FindNoCase(const QString &folder, const QString &name)
{
    const QString exact = ExactPath(folder, name);
    if (QFileInfo::exists(exact))
        return exact;
    const QDir dir(folder);
    return FirstMatch(dir, FolderEntries(dir), name, exact);
}

TNoCaseFolder::TNoCaseFolder(const QString &folder) : FFolder(folder), FEntries(FolderEntries(QDir(folder)))
{
}

QString TNoCaseFolder::Find(const QString &name) const
{
    const QString exact = ExactPath(FFolder, name);
    if (FEntries.contains(name) && QFileInfo::exists(exact))
        return exact;
    return FirstMatch(QDir(FFolder), FEntries, name, exact);
}

void TNoCaseFolder::Added(const QString &name)
{
    if (!FEntries.contains(name))
        FEntries.append(name);
}

void TNoCaseFolder::Removed(const QString &name)
{
    FEntries.removeAll(name);
}

bool IsSafeComponent(const QString &name)
{
    if (name.isEmpty() || name == u'.' || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32)
            return false;
    return true;
}

QString SafeComponent(const QString &name)
{
    QString result = name;
    for (QChar &c : result)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32)
            c = u'_';
    if (result.isEmpty() || result == u'.' || result == QLatin1String(".."))
        result = QStringLiteral("_");
    return result;
}

} // namespace WinPath
