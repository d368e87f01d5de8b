#pragma once
#include <QString>
#include <QStringList>

class QMenu;
class TQIniFile;

// The manuals of the help menu: "menu name=file" entries from section "TallricHelp" of Sales.ini,
// in file order. A file name is taken inside the manuals folder (relative to it, or an absolute
// path that lies in it); only documents that exist there are opened, through the desktop.
class TTallricManualsList : public QStringList {
public:
    // Replaces the entries with the section's keys; an entry whose name or file is empty, too long
    // or holds control characters is skipped and logged. `manualsFolder` holds the documents.
    void Load(TQIniFile &iniFile, const QString &manualsFolder);
    // One item per manual, its index in the item's data.
    void FillMenu(QMenu *popupMenu) const;
    // The menu caption of a manual's name: every "_" becomes a blank.
    static QString CreateMenuName(const QString &s);
    // Opens manual `index`; "File %s doesn't exist." when it is not a document of the manuals
    // folder. False when nothing was opened.
    bool MenuItemClick(int index) const;
    // The document of manual `index` inside the manuals folder, or empty.
    QString DocumentOf(int index) const;
    const QString &ManualsFolder() const { return FFolder; }

private:
    QString FFolder;
};

// The program's list, made on first use.
TTallricManualsList *TallricManualsList();
