#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// The save and open dialogs of the user's own files: exports, imports, pictures. A dialog opens
// in the folder the user last chose for the same kind of file, else in the installation's folder
// for that kind (the results folder of exports), else in the user's documents folder (the home
// folder when there is none), never in the program's working folder. The folder chosen is kept
// per kind in the current user's registry settings, under "\Software\QUARRO\Tallric\Folders\",
// so each login of the machine keeps its own.
namespace FileDialogs {

enum class TFileKind {
    Spreadsheet,    // .xlsx exports of grids and reports
    Csv,            // comma-separated exports and imports
    Html,           // web-page exports
    Xml,            // XML exports
    Text,           // plain-text exports
    Pdf,            // reports saved as PDF in place of printing
    ReportExport,   // the report preview's export, in any of its formats
    Picture,        // photos and bitmaps loaded or saved
    Icon,           // icons loaded
    MailList,       // mail lists and labels of client selections
};

// The registry value that keeps the folder of `kind`.
QString KindName(TFileKind kind);

// The installation's folder for files of `kind`; empty: none.
void SetInstallationFolder(TFileKind kind, const QString &folder);

// The folder a dialog of `kind` opens in: the remembered one while it exists, else the
// installation's folder of the kind while it exists, else the documents folder, else the home
// folder.
QString StartFolder(TFileKind kind);
// Keeps the folder of `fileName` as the folder of `kind`.
void RememberFolder(TFileKind kind, const QString &fileName);

// A save dialog proposing `proposedName` (a bare name goes into the start folder; a path is kept
// as it is). The chosen file name, or empty when cancelled; the folder is remembered.
QString SaveFileName(QWidget *parent, TFileKind kind, const QString &caption, const QString &proposedName,
                     const QString &filter, QString *selectedFilter = nullptr);
// An open dialog; `startAt` (a file or folder the caller already has) wins over the start folder.
QString OpenFileName(QWidget *parent, TFileKind kind, const QString &caption, const QString &filter,
                     const QString &startAt = QString());
QStringList OpenFileNames(QWidget *parent, TFileKind kind, const QString &caption, const QString &filter);

} // namespace FileDialogs
