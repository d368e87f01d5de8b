#include "platform/ui/FileDialogs.h"

#include "platform/os/Registry.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace FileDialogsDetail {

const QString FoldersKey = QStringLiteral("\\Software\\QUARRO\\Tallric\\Folders\\");

struct TInstallationFolders {
    QMutex Lock;
    QHash<int, QString> Folders;
};

TInstallationFolders &InstallationFolders()
{
    static TInstallationFolders folders;
    return folders;
}

QString InstallationFolder(FileDialogs::TFileKind kind)
{
    TInstallationFolders &folders = InstallationFolders();
    QMutexLocker locker(&folders.Lock);
    return folders.Folders.value(int(kind));
}

QString DefaultFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace FileDialogsDetail

namespace FileDialogs {

QString KindName(TFileKind kind)
{
    switch (kind) {
    case TFileKind::Spreadsheet: return QStringLiteral("Spreadsheet");
    case TFileKind::Csv: return QStringLiteral("CSV");
    case TFileKind::Html: return QStringLiteral("HTML");
    case TFileKind::Xml: return QStringLiteral("XML");
    case TFileKind::Text: return QStringLiteral("Text");
    case TFileKind::Pdf: return QStringLiteral("PDF");
    case TFileKind::ReportExport: return QStringLiteral("Report export");
    case TFileKind::Picture: return QStringLiteral("Picture");
    case TFileKind::Icon: return QStringLiteral("Icon");
    case TFileKind::MailList: return QStringLiteral("Mail list");
    }
    return QStringLiteral("Other");
}

void SetInstallationFolder(TFileKind kind, const QString &folder)
{
    FileDialogsDetail::TInstallationFolders &folders = FileDialogsDetail::InstallationFolders();
    QMutexLocker locker(&folders.Lock);
    folders.Folders.insert(int(kind), folder);
}

QString StartFolder(TFileKind kind)
{
    TRegistry user(TRegistry::CurrentUser);
    if (user.OpenKey(FileDialogsDetail::FoldersKey, false)) {
        const QString folder = user.ReadString(KindName(kind));
        // A folder that was removed, or a share that is not mounted now, is passed over.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    if (const QString folder = FileDialogsDetail::InstallationFolder(kind); !folder.isEmpty() && QFileInfo(folder).isDir())
        return QDir(folder).absolutePath();
    return FileDialogsDetail::DefaultFolder();
}

void RememberFolder(TFileKind kind, const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    TRegistry user(TRegistry::CurrentUser);
    if (user.OpenKey(FileDialogsDetail::FoldersKey, true))
        user.WriteString(KindName(kind), QFileInfo(fileName).absolutePath());
}

QString SaveFileName(QWidget *parent, TFileKind kind, const QString &caption, const QString &proposedName,
                     const QString &filter, QString *selectedFilter)
{
    const QString start = QFileInfo(proposedName).isAbsolute() ? proposedName : QDir(StartFolder(kind)).filePath(proposedName);
    const QString chosen = QFileDialog::getSaveFileName(parent, caption, start, filter, selectedFilter);
    RememberFolder(kind, chosen);
    return chosen;
}

QString OpenFileName(QWidget *parent, TFileKind kind, const QString &caption, const QString &filter, const QString &startAt)
{
    const QString chosen = QFileDialog::getOpenFileName(parent, caption, startAt.isEmpty() ? StartFolder(kind) : startAt, filter);
    RememberFolder(kind, chosen);
    return chosen;
}

QStringList OpenFileNames(QWidget *parent, TFileKind kind, const QString &caption, const QString &filter)
{
    const QStringList chosen = QFileDialog::getOpenFileNames(parent, caption, StartFolder(kind), filter);
    if (!chosen.isEmpty())
        RememberFolder(kind, chosen.first());
    return chosen;
}

} // namespace FileDialogs
