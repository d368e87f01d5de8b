#pragma once
#include <QString>
#include <QStringList>
#include <qnamespace.h>
#include <vector>

class QAbstractItemView;
class QMainWindow;
class QWidget;
class TPropertiesStore;

// Where layouts lie under the forms folder: "Profiles/<user>/" and
// "Profiles/GroupProfiles/<group>/", each name reduced to one safe folder name. Empty while the
// forms folder is not known.
namespace ProfileFolders {
QString UserFolder(const QString &formsPath, const QString &userName);
QString GroupFolder(const QString &formsPath, const QString &groupName);
// The docking layout of a window in a layout file: written whole, read when the file exists (a
// layout that does not fit is logged and the window keeps its designed docking).
void WriteDockLayoutFile(const QString &path, const QMainWindow &docks, int version = 0);
void ReadDockLayoutFile(const QString &path, QMainWindow &docks, int version = 0);
} // namespace ProfileFolders

// A grid's or tree's column layout as the layout files hold it: per model column its visual
// position, whether it shows and its width; the sort when the view shows a sort indicator.
// Columns made at run time carry a name (the header's ColumnNameRole): a stored column with a
// name goes to the view's column of that name wherever it stands now, or nowhere.
struct TViewLayout {
    static constexpr int ColumnNameRole = Qt::UserRole + 0x4C00;
    struct TColumn {
        int Position = 0;
        bool Visible = true;
        int Width = 0;
        QString Name = {};
    };
    std::vector<TColumn> Columns;
    int SortColumn = -1;   // none
    int SortOrder = 0;     // Qt::SortOrder
    // Views whose rows group by columns (a grid view's rows): the grouping columns, outermost first.
    bool Groups = false;
    std::vector<int> GroupColumns;
};
// The layout `view` shows now (no columns for a view without a header).
TViewLayout CaptureViewLayout(const QAbstractItemView &view);

// Stores and restores window layouts (grid and tree columns, docking, properties) per user,
// falling back to the user's group and, for grid views, to installation-wide defaults in the
// forms folder. Files are named after the form and the component; see docs/layouts.md.
class TBaseProfileManager {
public:
    explicit TBaseProfileManager(const QString &formsPath);
    virtual ~TBaseProfileManager();

    QString FormsPath;   // ends with '/'

    // The folder (ending with '/') in which `fileName` is read from; empty when none.
    virtual QString GetLayoutPath(const QString &fileName);
    virtual bool CanManageLayouts() = 0;
    virtual bool ManageLayouts() = 0;
    virtual void SaveViewLayout(const QWidget &form, QAbstractItemView &view);
    virtual void SaveViewLayout(const QString &name, QAbstractItemView &view) = 0;
    void RestoreViewLayout(const QWidget &form, QAbstractItemView &view);
    // The user's (or group's) file; a ".del" marker in the forms folder wipes every user's file
    // of the view first; a newer default wins while layouts are managed; else the default.
    virtual void RestoreViewLayout(const QString &name, QAbstractItemView &view);
    // Whether a layout of the view is stored under `name` for the current user: the user's or the
    // group's file, or the default.
    bool HasViewLayout(const QString &name, const QString &viewName);
    // The first of `names` under which a layout of the view is stored is restored; false when none.
    bool RestoreFirstViewLayout(const QStringList &names, QAbstractItemView &view);
    // A name under which a layout was stored: the key and the view's name then.
    struct TLayoutName {
        QString Key;
        QString ViewName;
    };
    bool RestoreFirstViewLayout(const std::vector<TLayoutName> &names, QAbstractItemView &view);

private:
    void RestoreNamedViewLayout(const QString &name, const QString &viewName, QAbstractItemView &view);
};

class TProfileManager : public TBaseProfileManager {
public:
    using TBaseProfileManager::TBaseProfileManager;

    QString GetLayoutPath(const QString &fileName) override;
    bool CanManageLayouts() override;
    bool ManageLayouts() override;
    using TBaseProfileManager::SaveViewLayout;
    void SaveViewLayout(const QString &name, QAbstractItemView &view) override;
    // Writes a layout taken earlier (a view whose columns are gone by now) as SaveViewLayout does.
    void SaveViewLayout(const QString &name, const QString &viewName, const TViewLayout &layout);

    void SaveTreeLayout(const QWidget &form, QAbstractItemView &tree);
    void RestoreTreeLayout(const QWidget &form, QAbstractItemView &tree);
    // Dock layouts of a window that hosts dock widgets; `component` names the file.
    void SaveDockLayout(const QWidget &form, const QMainWindow &docks, const QString &component);
    void RestoreDockLayout(const QWidget &form, QMainWindow &docks, const QString &component);

    // Writes the store as <name>.ini into the user's folder and, when the user's group has no
    // such file yet, into the group's folder too.
    void StoreProperties(const TPropertiesStore &store, const QString &name);
    void StoreProperties(const TPropertiesStore &store, const QString &name, const QString &folder);
    void RestoreProperties(const TPropertiesStore &store, const QString &name);
    void RestoreProperties(const TPropertiesStore &store, const QString &name, const QString &folder);

    // The current user's folders, created when missing; empty without a forms folder (or group).
    QString UserFolder() const;
    QString GroupFolder() const;

private:
    void WriteLayoutFile(const QString &fileName, const TViewLayout &layout);
};

// The program's profile manager, made on first use with the data module's forms folder (and made
// again when that folder changes).
TProfileManager *ProfileManager();
// Frees it (shut-down; tests that change the forms folder).
void FreeProfileManager();
