#pragma once
#include <QString>
#include <QStringList>

// Windows paths from Sales.ini and tables ("C:\Tallric\Data", "\\server\share\data", "..\forms")
// are turned into local paths here, and only here.
//
// A drive letter maps to a folder set with SetDriveRoot (default /mnt/<letter>); a UNC share
// "\\server\share" maps to a folder set with SetShareRoot (default /mnt/<server>/<share>). A path
// that is neither absolute in Windows nor in POSIX form is relative to the base folder given.
namespace WinPath {

void SetDriveRoot(QChar drive, const QString &folder);
void SetShareRoot(const QString &server, const QString &share, const QString &folder);
void ResetRoots();

// True for "\\server\share...", "C:\..." or "C:/...", and POSIX absolute paths.
bool IsAbsolute(const QString &path);

// The local form of `path`: separators become '/', drive letters and shares are mapped, a
// relative path is taken inside `baseFolder`. Existing components are matched without regard to
// letter case, so "Product.DBF" finds "PRODUCT.DBF". The result is cleaned ("a/./b/../c" -> "a/c").
QString ToLocal(const QString &path, const QString &baseFolder = QString());

// Finds `name` inside `folder` without regard to letter case; an exact match wins. Returns the
// full path of the match, or folder/name when nothing matches (so a new file gets that name).
QString FindNoCase(const QString &folder, const QString &name);

// FindNoCase for many names in one folder: the folder is listed once, when this is made, instead
// of at every call. It answers for the folder as it was then, and as told since: a pass that
// makes or removes files in the folder while it uses this says so with Added and Removed.
class TNoCaseFolder {
public:
    explicit TNoCaseFolder(const QString &folder);
    QString Find(const QString &name) const;
    void Added(const QString &name);
    void Removed(const QString &name);

private:
    QString FFolder;
    QStringList FEntries;   // in FindNoCase's order
};

// True when `name` is one safe path component: not empty, not "." or "..", without '/', '\\',
// ':' or control characters.
bool IsSafeComponent(const QString &name);
// `name` reduced to one safe path component (unsafe characters become '_'; "" and dots become "_").
QString SafeComponent(const QString &name);

} // namespace WinPath
