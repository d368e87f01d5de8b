#pragma once
#include <QList>
#include <QString>
#include <memory>

class QLibrary;

// What the editor answers for a change.
enum TChangeProdResult : int {
    cpCancel = 0,     // nothing changed
    cpOK = 1,         // changed
    cpNext = 2,       // changed; go on with the next product
    cpPrior = 3,      // changed; go on with the previous product
    cpMakeCopy = 4,   // changed; make a copy of the product and go on with the copy
};

// What the editor asks of its in-program product dialog (TRetailProdDlg, RetailProdDlg.h), which it
// falls back to when no editor library is loaded.
class TDefaultProductEditor {
public:
    virtual ~TDefaultProductEditor() = default;
    // A new product in the group of that code; its number, 0 for none.
    virtual int Add(const QString &groupCode) = 0;
    // False when the user cancelled.
    virtual bool Change(int plu) = 0;
    // After a change: above 0 the user asked for the next product, below 0 for the previous one.
    int GoNext = 0;
};

// The product editor library named in Sales.ini (plugin-api/TallricProductEditor.h): products
// are added and changed by the library's own windows, which write the product tables. The library
// is loaded by bare file name from the plug-in folder on the first Add or Change (again at the
// next use after a failure), initialised once, and closed and unloaded when the editor goes.
// Main thread only.
class TProductEditor {
public:
    // `libraryName` a bare file name in `pluginPath`; empty: no editor is installed. An `optional`
    // library, one the program names itself, counts as not installed while its file is not in
    // the plug-in folder.
    TProductEditor(QString libraryName, QString pluginPath, bool optional = false);
    ~TProductEditor();
    TProductEditor(const TProductEditor &) = delete;
    TProductEditor &operator=(const TProductEditor &) = delete;

    // A library is named. Without one Add and Change go to the in-program dialog, when there is
    // one, and otherwise answer their neutral results.
    bool Installed() const;
    const QString &LibraryName() const { return FLibraryName; }
    bool Loaded() const { return FModule != nullptr; }

    // A new product in the group of that code (empty: none chosen); its number, 0 for none.
    int Add(const QString &groupCode);
    TChangeProdResult Change(int plu);
    // Several products at once: cpCancel, or another answer when they changed.
    TChangeProdResult Change(const QList<int> &plus);
    // Pages offer changing several selected products at once: through a library; the in-program
    // dialog edits one product at a time.
    bool Multiedit() const { return Installed() || !FDefaultEditor; }
    // The dialog Add and Change fall back to without a library (the list form of Change has none).
    void SetDefaultEditor(std::unique_ptr<TDefaultProductEditor> dialog) { FDefaultEditor = std::move(dialog); }
    TDefaultProductEditor *DefaultEditor() const { return FDefaultEditor.get(); }
    TChangeProdResult DefaultChange(int plu);

private:
    struct TEntryPoints;
    // Loads and initialises the library unless it is loaded; false (the failure shown) when it
    // can not be, or when its Init declines.
    bool CheckOrOpenEditor();
    void Unload();

    QString FLibraryName, FPluginPath;
    bool FOptional = false;
    std::unique_ptr<QLibrary> FModule;
    std::unique_ptr<TEntryPoints> FEntries;
    std::unique_ptr<TDefaultProductEditor> FDefaultEditor;
};

// The program's editor, made on first use from Sales.ini's ExterenalProductEditor and the plug-in
// folder of the data module, with the in-program dialog as its fallback; FreeProductEditor closes
// it (program end, tests).
TProductEditor *ProductEditor();
void FreeProductEditor();
// Gives the program's editor to the service registry, for edit requests of other programs.
void ProvideProductEditorService();
