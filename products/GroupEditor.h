#pragma once
#include <QString>
#include <memory>

class QLibrary;
class TGroupData;
class TGroupDlg;
class TGroupsList;

// Adds and changes product groups: through the group editor library named in Sales.ini
// (plugin-api/TallricGroupEditor.h) when one is configured and loads, else through the program's
// own dialog TGroupDlg. The library is looked for by bare file name in the plug-in folder only;
// a library that is missing, refused, lacks an entry point or declines its start is dropped
// (logged) and the dialog serves. The choice is made once, when the editor is made, and holds until
// it is freed. Main thread only.
class TGroupEditor {
public:
    // `libraryName` empty: no library. `groups` null: the program's group list.
    TGroupEditor(const QString &libraryName, const QString &pluginPath, TGroupsList *groups = nullptr);
    ~TGroupEditor();
    TGroupEditor(const TGroupEditor &) = delete;
    TGroupEditor &operator=(const TGroupEditor &) = delete;

    // A new group (ID 0, parent and the parent's values set): true when it was stored, with its
    // key and ID. The caller adds it to the group list.
    bool Add(TGroupData &group);
    // True when the group was changed and stored.
    bool Change(TGroupData &group);

    bool LibraryLoaded() const { return FModuleHandle != nullptr; }
    // The built-in dialog; null while a library serves.
    TGroupDlg *DefaultEditor() const { return FDefaultEditor.get(); }

    // The library's entry points and what its start was given.
    struct TEntryPoints;

private:
    bool LoadLibrary(const QString &libraryName, const QString &pluginPath);
    void Unload();

    TGroupsList *FGroups;
    std::unique_ptr<TGroupDlg> FDefaultEditor;
    std::unique_ptr<QLibrary> FModuleHandle;
    std::unique_ptr<TEntryPoints> FEntries;
};

// The program's group editor, made on first use from Sales.ini's ExterenalGroupEditor and the
// data module's plug-in folder; FreeGroupEditor closes it (program end, tests).
TGroupEditor *GroupEditor();
void FreeGroupEditor();
