#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

// One print template a user may choose for a document.
class TfrxPrintForm {
public:
    QString Name;        // the menu caption: the template's report name, else its file name without extension
    QString FileName;    // the full path of the .fr3 file
    bool Default = false;
};

// The templates an editor's print button offers, in the order they were added, and which one is
// the default. A file is listed only when it reads as a report template.
class TfrxFormList {
public:
    TfrxFormList();
    ~TfrxFormList();

    // Adds the template when it reads; a file that does not is left out with a log line.
    bool AddFile(const QString &fileName);
    // Adds the "*.fr3" files of the folder (not sub-folders), by file name; how many were added.
    int AddDir(const QString &folder);

    int Count() const { return int(FItems.size()); }
    const TfrxPrintForm &Items(int index) const { return *FItems[size_t(index)]; }

    // The marked default's file, else the first template's; empty for an empty list.
    QString GetDefaultForm() const;
    // Marks every template whose file equals `fileName` without regard to case.
    void SetDefaultForm(const QString &fileName);
    // One entry per template in list order, captioned with its name; `onClick` gets the position.
    void CreateMenu(QMenu &menu, const std::function<void(int)> &onClick) const;

private:
    std::vector<std::unique_ptr<TfrxPrintForm>> FItems;
};
