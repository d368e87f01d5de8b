#pragma once
#include "keyboards/pluginClasses.h"

#include <QString>
#include <memory>

class TTable;

// The key-image library of one page or dialog: KEYIMAGE.DBF and ImageGroup.DBF with the pictures
// and groups read from them. Every user makes its own; they share nothing.
class TPluginData {
public:
    // Limits and database from the program's data module when there is one.
    TPluginData();
    ~TPluginData();
    TPluginData(const TPluginData &) = delete;
    TPluginData &operator=(const TPluginData &) = delete;

    // The database name or folder both tables are in ("DRAVIK" unless set).
    QString DatabaseName = QStringLiteral("DRAVIK");

    TTable &TableKeyImage() { return *FTableKeyImage; }
    TTable &TableImageGroup() { return *FTableImageGroup; }
    TDbImageItemList &ImageItemList() { return FImageItemList; }
    TDbImageGroupItemList &ImageGroupItemList() { return FImageGroupItemList; }

    void OpenTables();
    void CloseTables();
    // Opens both tables and reads groups and pictures. A failure shows "Error on loading data: "
    // with the reason and the table's file, and answers false; nothing is written.
    bool PrepareData();
    // Deletes the groups' rows and frees their pictures (group 0, on disk and in the picture
    // list) as one change: a row another program holds refuses it with the table layer's error,
    // nothing written and nothing changed. The group items are left to the caller.
    void DeleteGroupRows(const QList<int> &groupIds);
    // The message of the last failed PrepareData.
    const QString &LastError() const { return FLastError; }

private:
    std::unique_ptr<TTable> FTableKeyImage;
    std::unique_ptr<TTable> FTableImageGroup;
    TDbImageItemList FImageItemList;
    TDbImageGroupItemList FImageGroupItemList;
    QString FLastError;
};
