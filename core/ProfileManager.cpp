#include "core/ProfileManager.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PropertiesStore.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "platform/os/WinPath.h"
#include "platform/ui/GroupedGridModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QMainWindow>
#include <algorithm>
#include <memory>

namespace ProfileManagerDetail {

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString MadeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        Logger()->Log(QStringLiteral("Can not create the layout folder %1").arg(folder), ltWarning);
    return WithSeparator(folder);
}

QString ProfilesFolder(const QString &formsPath)
{
    return WinPath::FindNoCase(formsPath, QStringLiteral("Profiles"));
}

// File names are made from form and component names; they too stay one path component.
QString LayoutFileName(const QString &formName, const QString &componentName)
{
    return WinPath::SafeComponent(formName + u'_' + componentName + QStringLiteral(".ini"));
}

bool Exists(const QString &folder, const QString &fileName, QString *path = nullptr)
{
    const QString found = WinPath::FindNoCase(folder, fileName);
    if (path)
        *path = found;
    return QFileInfo(found).isFile();
}

void WriteLayout(const TViewLayout &layout, TQIniFile &ini)
{
    ini.WriteInteger(QStringLiteral("View"), QStringLiteral("ColumnCount"), int(layout.Columns.size()));
    if (layout.SortColumn >= 0) {
        ini.WriteInteger(QStringLiteral("View"), QStringLiteral("SortColumn"), layout.SortColumn);
        ini.WriteInteger(QStringLiteral("View"), QStringLiteral("SortOrder"), layout.SortOrder);
    }
    if (layout.Groups) {
        QStringList columns;
        for (int column : layout.GroupColumns)
            columns << QString::number(column);
        ini.WriteString(QStringLiteral("View"), QStringLiteral("GroupColumns"), columns.join(u','));
    }
    for (int logical = 0; logical < int(layout.Columns.size()); ++logical) {
        const TViewLayout::TColumn &column = layout.Columns[size_t(logical)];
        const QString section = QStringLiteral("Column%1").arg(logical);
        if (!column.Name.isEmpty())
            ini.WriteString(section, QStringLiteral("Name"), column.Name);
        ini.WriteInteger(section, QStringLiteral("Position"), column.Position);
        ini.WriteBool(section, QStringLiteral("Visible"), column.Visible);
        if (column.Visible)
            ini.WriteInteger(section, QStringLiteral("Width"), column.Width);
    }
}

// Columns the file does not know keep their designed place; columns the view no longer has are
// ignored. A stored column with a name goes to the view's column of that name.
void RestoreHeader(QHeaderView &header, TQIniFile &ini)
{
    QHash<QString, int> named;   // name -> the view's column
    for (int logical = 0; logical < header.count(); ++logical)
        if (const QString name = header.model() ? header.model()->headerData(logical, Qt::Horizontal, TViewLayout::ColumnNameRole).toString() : QString();
            !name.isEmpty())
            named.insert(name, logical);
    const int stored = std::max(header.count(), ini.ReadInteger(QStringLiteral("View"), QStringLiteral("ColumnCount"), 0));
    QHash<int, int> placed;   // stored column -> the view's column
    QList<int> taken;
    QList<QPair<int, int>> order;   // stored position, column
    for (int index = 0; index < stored; ++index) {
        const QString section = QStringLiteral("Column%1").arg(index);
        if (!ini.SectionExists(section))
            continue;
        const QString name = ini.ReadString(section, QStringLiteral("Name"), QString());
        const int logical = name.isEmpty() ? index : named.value(name, -1);
        if (logical < 0 || logical >= header.count() || taken.contains(logical))
            continue;
        placed.insert(index, logical);
        taken.append(logical);
        order.append({ini.ReadInteger(section, QStringLiteral("Position"), logical), logical});
        header.setSectionHidden(logical, !ini.ReadBool(section, QStringLiteral("Visible"), true));
        const int width = ini.ReadInteger(section, QStringLiteral("Width"), 0);
        if (width > 0 && !header.isSectionHidden(logical))
            header.resizeSection(logical, width);
    }
    std::stable_sort(order.begin(), order.end());
    for (int target = 0; target < order.size(); ++target)
        header.moveSection(header.visualIndex(order[target].second), target);
    const int sortColumn = ini.ReadInteger(QStringLiteral("View"), QStringLiteral("SortColumn"), -1);
    if (const int sorted = placed.value(sortColumn, -1); sorted >= 0)
        header.setSortIndicator(sorted, Qt::SortOrder(ini.ReadInteger(QStringLiteral("View"), QStringLiteral("SortOrder"), 0)));
}

void WriteLayoutFile(const QString &path, const TViewLayout &layout)
{
    if (layout.Columns.empty())
        return;
    TQIniFile ini(path);
    ini.Clear();
    WriteLayout(layout, ini);
    ini.UpdateFile();
}

// A file without the entry leaves the view's grouping alone; an empty entry takes it away.
void RestoreGrouping(TGroupedGridModel &rows, TQIniFile &ini)
{
    if (!ini.ValueExists(QStringLiteral("View"), QStringLiteral("GroupColumns")))
        return;
    std::vector<int> grouped;
    for (const QString &word : ini.ReadString(QStringLiteral("View"), QStringLiteral("GroupColumns"), QString()).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int column = word.trimmed().toInt(&ok);
        if (ok && column >= 0 && column < rows.columnCount() && std::find(grouped.begin(), grouped.end(), column) == grouped.end())
            grouped.push_back(column);
    }
    if (grouped == rows.GroupColumns())
        return;
    rows.BeginUpdate();
    for (int column = 0; column < rows.columnCount(); ++column) {
        const auto at = std::find(grouped.begin(), grouped.end(), column);
        TGridColumnOptions options = rows.ColumnOptions(column);
        options.GroupIndex = at == grouped.end() ? -1 : int(at - grouped.begin());
        rows.SetColumnOptions(column, std::move(options));
    }
    rows.EndUpdate();
}

void ReadHeader(const QString &path, QAbstractItemView &view)
{
    QHeaderView *header = ColumnHeader(view);
    if (!header)
        return;
    TQIniFile ini(path, true);
    // Grouping first: it regroups the rows, the columns stay as they are.
    if (auto *rows = dynamic_cast<TGroupedGridModel *>(view.model()))
        RestoreGrouping(*rows, ini);
    RestoreHeader(*header, ini);
    ini.DiscardChanges();
}

// Removes every regular file named `fileName` (letter case aside) under the profiles folder. Links
// are neither followed nor removed, and names are compared whole, never as patterns.
void DeleteUserCopies(const QString &profiles, const QString &fileName)
{
    const QFileInfo root(profiles);
    if (!root.exists())
        return;
    if (root.isSymLink() || !root.isDir()) {
        Logger()->Log(QStringLiteral("The profiles folder %1 is not a plain folder; no layout is deleted").arg(profiles), ltWarning);
        return;
    }
    QDirIterator it(profiles, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo file = it.fileInfo();
        if (file.isSymLink() || !file.isFile() || file.fileName().compare(fileName, Qt::CaseInsensitive) != 0)
            continue;
        if (!QFile::remove(file.filePath()))
            Logger()->Log(QStringLiteral("Can not delete the layout file %1").arg(file.filePath()), ltWarning);
    }
}

std::unique_ptr<TProfileManager> &TheManager()
{
    static std::unique_ptr<TProfileManager> manager;
    return manager;
}

} // namespace ProfileManagerDetail

TViewLayout CaptureViewLayout(const QAbstractItemView &view)
{
    TViewLayout layout;
    const QHeaderView *header = ColumnHeader(view);
    if (!header)
        return layout;
    if (header->isSortIndicatorShown()) {
        layout.SortColumn = header->sortIndicatorSection();
        layout.SortOrder = int(header->sortIndicatorOrder());
    }
    if (auto *rows = dynamic_cast<const TGroupedGridModel *>(view.model())) {
        layout.Groups = true;
        layout.GroupColumns = rows->GroupColumns();
    }
    layout.Columns.reserve(size_t(header->count()));
    for (int logical = 0; logical < header->count(); ++logical)
        layout.Columns.push_back({header->visualIndex(logical), !header->isSectionHidden(logical), header->sectionSize(logical),
                                  header->model() ? header->model()->headerData(logical, Qt::Horizontal, TViewLayout::ColumnNameRole).toString() : QString()});
    return layout;
}

namespace ProfileFolders {

QString UserFolder(const QString &formsPath, const QString &userName)
{
    if (formsPath.isEmpty())
        return QString();
    return ProfileManagerDetail::MadeFolder(
        WinPath::FindNoCase(ProfileManagerDetail::ProfilesFolder(formsPath), WinPath::SafeComponent(userName)));
}

QString GroupFolder(const QString &formsPath, const QString &groupName)
{
    if (formsPath.isEmpty() || groupName.isEmpty())
        return QString();
    const QString groups = WinPath::FindNoCase(ProfileManagerDetail::ProfilesFolder(formsPath), QStringLiteral("GroupProfiles"));
    return ProfileManagerDetail::MadeFolder(WinPath::FindNoCase(groups, WinPath::SafeComponent(groupName)));
}

void WriteDockLayoutFile(const QString &path, const QMainWindow &docks, int version)
{
    TQIniFile ini(path);
    ini.Clear();
    ini.WriteString(QStringLiteral("Docking"), QStringLiteral("State"), QString::fromLatin1(docks.saveState(version).toBase64()));
    ini.UpdateFile();
}

void ReadDockLayoutFile(const QString &path, QMainWindow &docks, int version)
{
    if (!QFileInfo(path).isFile())
        return;
    TQIniFile ini(path, true);
    const QByteArray state = QByteArray::fromBase64(ini.ReadString(QStringLiteral("Docking"), QStringLiteral("State"), QString()).toLatin1());
    ini.DiscardChanges();
    if (!state.isEmpty() && !docks.restoreState(state, version))
        Logger()->Log(QStringLiteral("The docking layout %1 could not be read; the designed layout stays").arg(path), ltWarning);
}

} // namespace ProfileFolders

// ---- TBaseProfileManager ----

TBaseProfileManager::TBaseProfileManager(const QString &formsPath)
    : FormsPath(formsPath.isEmpty() ? QString() : ProfileManagerDetail::WithSeparator(formsPath))
{
    if (!FormsPath.isEmpty())
        ProfileManagerDetail::MadeFolder(
            WinPath::FindNoCase(ProfileManagerDetail::ProfilesFolder(FormsPath), QStringLiteral("GroupProfiles")));
}

TBaseProfileManager::~TBaseProfileManager() = default;

QString TBaseProfileManager::GetLayoutPath(const QString &)
{
    return QString();
}

void TBaseProfileManager::SaveViewLayout(const QWidget &form, QAbstractItemView &view)
{
    SaveViewLayout(form.objectName(), view);
}

void TBaseProfileManager::RestoreViewLayout(const QWidget &form, QAbstractItemView &view)
{
    RestoreViewLayout(form.objectName(), view);
}

bool TBaseProfileManager::HasViewLayout(const QString &name, const QString &viewName)
{
    using namespace ProfileManagerDetail;
    if (FormsPath.isEmpty())
        return false;
    const QString fileName = LayoutFileName(name, viewName);
    const QString folder = GetLayoutPath(fileName);
    return Exists(FormsPath, fileName) || (!folder.isEmpty() && Exists(folder, fileName));
}

bool TBaseProfileManager::RestoreFirstViewLayout(const QStringList &names, QAbstractItemView &view)
{
    std::vector<TLayoutName> named;
    for (const QString &name : names)
        named.push_back({name, view.objectName()});
    return RestoreFirstViewLayout(named, view);
}

bool TBaseProfileManager::RestoreFirstViewLayout(const std::vector<TLayoutName> &names, QAbstractItemView &view)
{
    for (const TLayoutName &name : names)
        if (HasViewLayout(name.Key, name.ViewName)) {
            RestoreNamedViewLayout(name.Key, name.ViewName, view);
            return true;
        }
    return false;
}

void TBaseProfileManager::RestoreViewLayout(const QString &name, QAbstractItemView &view)
{
    RestoreNamedViewLayout(name, view.objectName(), view);
}

void TBaseProfileManager::RestoreNamedViewLayout(const QString &name, const QString &viewName, QAbstractItemView &view)
{
    using namespace ProfileManagerDetail;
    if (FormsPath.isEmpty())
        return;
    const QString fileName = LayoutFileName(name, viewName);
    const QString folder = GetLayoutPath(fileName);
    QString found, byDefault;
    const bool hasDefault = Exists(FormsPath, fileName, &byDefault);
    if (!folder.isEmpty() && Exists(folder, fileName, &found)) {
        QString marker;
        const QString markerName = fileName.left(fileName.size() - 4) + QStringLiteral(".del");
        if (Exists(FormsPath, markerName, &marker) && !QFileInfo(marker).isSymLink()) {
            // Everyone goes back to the designed layout of this view.
            QFile::remove(marker);
            DeleteUserCopies(ProfilesFolder(FormsPath), fileName);
            return;
        }
        if (ManageLayouts() && hasDefault && QFileInfo(byDefault).lastModified() > QFileInfo(found).lastModified())
            ReadHeader(byDefault, view);
        else
            ReadHeader(found, view);
    } else if (hasDefault) {
        ReadHeader(byDefault, view);
    }
}

// ---- TProfileManager ----

QString TProfileManager::UserFolder() const
{
    return ProfileFolders::UserFolder(FormsPath, DravikSettings().CurrentUserName);
}

QString TProfileManager::GroupFolder() const
{
    return ProfileFolders::GroupFolder(FormsPath, DravikSettings().CurrentUserGroupName);
}

QString TProfileManager::GetLayoutPath(const QString &fileName)
{
    const QString user = UserFolder();
    if (user.isEmpty() || DravikSettings().CurrentUserGroupName.isEmpty() || ProfileManagerDetail::Exists(user, fileName))
        return user;
    return GroupFolder();
}

bool TProfileManager::ManageLayouts()
{
    return DravikSettings().ManageLayouts;
}

bool TProfileManager::CanManageLayouts()
{
    // Level 0 is also the level before any log-on, when no right holds.
    const TDravikData &data = DravikSettings();
    return ManageLayouts() && data.HasRights() && data.CurrentUserLevel == 0;
}

void TProfileManager::WriteLayoutFile(const QString &fileName, const TViewLayout &layout)
{
    const QString folder = UserFolder();
    if (!folder.isEmpty())
        ProfileManagerDetail::WriteLayoutFile(WinPath::FindNoCase(folder, fileName), layout);
}

void TProfileManager::SaveViewLayout(const QString &name, QAbstractItemView &view)
{
    SaveViewLayout(name, view.objectName(), CaptureViewLayout(view));
}

void TProfileManager::SaveViewLayout(const QString &name, const QString &viewName, const TViewLayout &layout)
{
    if (FormsPath.isEmpty() || layout.Columns.empty())
        return;
    const QString fileName = ProfileManagerDetail::LayoutFileName(name, viewName);
    if (CanManageLayouts() && MessageBoxes::Confirm(Translate(QStringLiteral("Save layout as a new default?"))))
        ProfileManagerDetail::WriteLayoutFile(WinPath::FindNoCase(FormsPath, fileName), layout);
    WriteLayoutFile(fileName, layout);
}

void TProfileManager::SaveTreeLayout(const QWidget &form, QAbstractItemView &tree)
{
    WriteLayoutFile(ProfileManagerDetail::LayoutFileName(form.objectName(), tree.objectName()), CaptureViewLayout(tree));
}

void TProfileManager::RestoreTreeLayout(const QWidget &form, QAbstractItemView &tree)
{
    const QString fileName = ProfileManagerDetail::LayoutFileName(form.objectName(), tree.objectName());
    QString path;
    const QString folder = GetLayoutPath(fileName);
    if (!folder.isEmpty() && ProfileManagerDetail::Exists(folder, fileName, &path))
        ProfileManagerDetail::ReadHeader(path, tree);
}

void TProfileManager::SaveDockLayout(const QWidget &form, const QMainWindow &docks, const QString &component)
{
    const QString folder = UserFolder();
    if (!folder.isEmpty())
        ProfileFolders::WriteDockLayoutFile(WinPath::FindNoCase(folder, ProfileManagerDetail::LayoutFileName(form.objectName(), component)), docks);
}

void TProfileManager::RestoreDockLayout(const QWidget &form, QMainWindow &docks, const QString &component)
{
    const QString fileName = ProfileManagerDetail::LayoutFileName(form.objectName(), component);
    QString path;
    const QString folder = GetLayoutPath(fileName);
    if (!folder.isEmpty() && ProfileManagerDetail::Exists(folder, fileName, &path))
        ProfileFolders::ReadDockLayoutFile(path, docks);
}

void TProfileManager::StoreProperties(const TPropertiesStore &store, const QString &name, const QString &folder)
{
    if (folder.isEmpty())
        return;
    TQIniFile ini(WinPath::FindNoCase(folder, WinPath::SafeComponent(name + QStringLiteral(".ini"))));
    ini.Clear();
    store.StoreTo(ini);
    ini.UpdateFile();
}

void TProfileManager::StoreProperties(const TPropertiesStore &store, const QString &name)
{
    StoreProperties(store, name, UserFolder());
    // The first member of a group who closes a window sets the group's starting layout.
    const QString group = GroupFolder();
    if (!group.isEmpty() && !ProfileManagerDetail::Exists(group, WinPath::SafeComponent(name + QStringLiteral(".ini"))))
        StoreProperties(store, name, group);
}

void TProfileManager::RestoreProperties(const TPropertiesStore &store, const QString &name, const QString &folder)
{
    QString path;
    if (folder.isEmpty() || !ProfileManagerDetail::Exists(folder, WinPath::SafeComponent(name + QStringLiteral(".ini")), &path))
        return;
    TQIniFile ini(path, true);
    store.RestoreFrom(ini);
    ini.DiscardChanges();
}

void TProfileManager::RestoreProperties(const TPropertiesStore &store, const QString &name)
{
    const QString fileName = WinPath::SafeComponent(name + QStringLiteral(".ini"));
    RestoreProperties(store, name, GetLayoutPath(fileName));
}

TProfileManager *ProfileManager()
{
    auto &manager = ProfileManagerDetail::TheManager();
    // Made again when the forms folder became known (or changed) after the first use.
    const QString formsPath = DravikSettings().FormsPath;
    if (!manager || (!formsPath.isEmpty() && manager->FormsPath != ProfileManagerDetail::WithSeparator(formsPath)))
        manager = std::make_unique<TProfileManager>(formsPath);
    return manager.get();
}

void FreeProfileManager()
{
    ProfileManagerDetail::TheManager().reset();
}
