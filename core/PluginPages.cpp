#include "core/PluginPages.h"

#include "core/PluginExports.h"
#include "core/TallricPages.h"
#include "foundation/EventsLog.h"
#include "foundation/LanguageManager.h"
#include "platform/os/PluginLibrary.h"
#include "platform/ui/NavBar.h"
#include "plugin-api/TallricPlugin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLibrary>
#include <QPixmap>
#include <QScreen>

namespace PluginPagesDetail {

using namespace TallricPluginApi;

// The entry points of one page (the main one, or sibling n) looked up in its library.
struct TPageEntries {
    TallricPlugInProc PlugIn = nullptr;
    TallricGetPageClassProc GetPageClass = nullptr;
};

TPageEntries Entries(QLibrary &library, int sibling)
{
    const QString suffix = sibling > 0 ? QStringLiteral("_%1").arg(sibling) : QString();
    return {reinterpret_cast<TallricPlugInProc>(library.resolve(("TallricPlugIn" + suffix).toLatin1().constData())),
            reinterpret_cast<TallricGetPageClassProc>(library.resolve(("GetPageClass" + suffix).toLatin1().constData()))};
}

TExtPageDef CallPlugIn(TallricPlugInProc plugIn)
{
    TExtPageDef def{};
    plugIn(QApplication::instance(), QGuiApplication::primaryScreen(), &def);
    return def;
}

int SiblingCount(QLibrary &library)
{
    auto count = reinterpret_cast<TallricSiblingMenuCountProc>(library.resolve("SiblingMenuCount"));
    return count ? count() : 0;
}

QIcon IconOf(const TExtPageDef &def)
{
    QPixmap pixmap;
    if (def.Icon && def.IconSize > 0)
        pixmap.loadFromData(def.Icon, uint(def.IconSize));
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QString TitleOf(const TExtPageDef &def)
{
    return def.Title ? QString::fromUtf8(def.Title) : QString();
}

// The group whose tag the library names, else the first; none in a bar without groups.
QTreeWidgetItem *GroupOf(const TNavBar &bar, int groupIndex)
{
    for (int g = 0; g < bar.GroupCount(); ++g)
        if (TNavBar::Tag(bar.Group(g)) == groupIndex)
            return bar.Group(g);
    return bar.GroupCount() > 0 ? bar.Group(0) : nullptr;
}

// A page class making the library's page. The page data holds the library; a page that is open
// when its data goes (a new log-on's bar) keeps it too, let go only once the page's destruction
// has left the library's code.
std::shared_ptr<const TPageClass> PageClassOf(const std::shared_ptr<QLibrary> &library, const QString &className,
                                              TallricCreatePage create)
{
    auto pageClass = std::make_shared<TPageClass>();
    pageClass->ClassName = className;
    pageClass->Create = [create, weak = std::weak_ptr<QLibrary>(library)](QWidget *owner) {
        auto *page = static_cast<TTallricForm *>(create(owner));
        if (std::shared_ptr<QLibrary> held = weak.lock(); page && held)
            QObject::connect(page, &QObject::destroyed, QCoreApplication::instance(), [held] {}, Qt::QueuedConnection);
        return page;
    };
    return pageClass;
}

void FillPage(TPageData &page, const QString &caption, const QString &libName, const std::shared_ptr<QLibrary> &library,
              const TExtPageDef &def, const QIcon &icon, TallricCreatePage create, int sibling)
{
    page.SetName(caption);
    page.LibName = libName;
    page.LibHandle = library;
    page.Icon = icon;
    page.GroupIndex = def.GroupIndex;
    page.ItemIndex = def.ItemIndex;
    page.Title = TitleOf(def);
    page.SiblingMenuIndex = sibling;
    const QString className = QFileInfo(libName).completeBaseName() + (sibling > 0 ? QStringLiteral("_%1").arg(sibling) : QString());
    page.PageClass = PageClassOf(library, className, create);
}

QTreeWidgetItem *AddItem(TTallricPages &pages, TNavBar &bar, QTreeWidgetItem *group, const QString &libName,
                         const std::shared_ptr<QLibrary> &library, const TExtPageDef &def, TallricCreatePage create, int sibling)
{
    const QIcon icon = IconOf(def);
    const QString caption = Translate(TitleOf(def));
    QTreeWidgetItem *item = bar.AddLink(group, caption, PluginPages::NewPageID(bar));
    item->setIcon(0, icon);
    FillPage(*pages.GetPage(TNavBar::Tag(item)), caption, libName, library, def, icon, create, sibling);
    return item;
}

void InstallSiblings(TTallricPages &pages, TNavBar &bar, QTreeWidgetItem *group, const QString &libName,
                     const std::shared_ptr<QLibrary> &library, int count, TCommandSet disabled)
{
    for (int n = 1; n <= count; ++n) {
        const TPageEntries entries = Entries(*library, n);
        auto command = reinterpret_cast<TallricPlugInCmdProc>(library->resolve(QStringLiteral("TallricPlugInCmd_%1").arg(n).toLatin1().constData()));
        if (!entries.PlugIn)
            return;   // the siblings end here
        if (command && (disabled & CommandBit(command())) != 0)
            continue;   // the user's group withdrew the command this sibling stands for
        const TExtPageDef def = CallPlugIn(entries.PlugIn);
        QTreeWidgetItem *into = group ? group : GroupOf(bar, def.GroupIndex);
        if (!into || !entries.GetPageClass)
            continue;
        if (TallricCreatePage create = entries.GetPageClass())
            AddItem(pages, bar, into, libName, library, def, create, n);
    }
}

// The library `fileName` of the folder, or none (a refusal is logged).
std::shared_ptr<QLibrary> OpenLibrary(const QString &folder, const QString &fileName)
{
    PluginExports::KeepLinked();
    QString error;
    const QString path = PluginLibrary::CheckedFile(folder, fileName, error);
    if (path.isEmpty()) {
        EventLog().WriteLog(QStringLiteral("The page library %1 is not loaded. Reason: %2").arg(fileName, error), 1);
        return nullptr;
    }
    // One handle per file: the pages still open of an earlier bar hold the same handle as the new
    // bar's page data, so the last of them to go decides when the code may be unloaded.
    static QHash<QString, std::weak_ptr<QLibrary>> openLibraries;
    if (std::shared_ptr<QLibrary> open = openLibraries.value(path).lock(); open && open->isLoaded())
        return open;
    std::unique_ptr<QLibrary> library = PluginLibrary::Open(folder, fileName, error);
    if (!library)
        return nullptr;
    std::shared_ptr<QLibrary> shared(std::move(library));
    openLibraries.insert(path, shared);
    return shared;
}

void Unload(const std::shared_ptr<QLibrary> &library)
{
    if (library && library.use_count() == 1)
        library->unload();
}

} // namespace PluginPagesDetail

namespace PluginPages {

using namespace PluginPagesDetail;

int NewPageID(const TNavBar &bar)
{
    int highest = TallricForms::FirstPlugInPageID - 1;
    for (QTreeWidgetItem *link : bar.Links())
        highest = std::max(highest, TNavBar::Tag(link));
    return highest + 1;
}

void InstallExtPages(TTallricPages &pages, TNavBar &bar, const QString &folder)
{
    if (folder.isEmpty())
        return;
    // Any letter case, any attributes; the library check refuses what may not be loaded.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.trp")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &fileName : names) {
        std::shared_ptr<QLibrary> library = OpenLibrary(folder, fileName);
        if (!library)
            continue;
        const TPageEntries entries = Entries(*library, 0);
        const int siblings = SiblingCount(*library);
        if (!entries.PlugIn) {
            Unload(library);
            continue;
        }
        const TExtPageDef def = CallPlugIn(entries.PlugIn);
        QTreeWidgetItem *group = GroupOf(bar, def.GroupIndex);
        TallricCreatePage create = group && entries.GetPageClass ? entries.GetPageClass() : nullptr;
        if (!create) {
            Unload(library);
            continue;
        }
        QTreeWidgetItem *item = AddItem(pages, bar, group, fileName, library, def, create, 0);
        if (siblings > 0)
            InstallSiblings(pages, bar, nullptr, fileName, library, siblings, pages.GetPage(TNavBar::Tag(item))->DisabledActions);
    }
}

bool LoadExternalPage(TTallricPages &pages, TNavBar &bar, QTreeWidgetItem *item, const QString &folder)
{
    TPageData *page = pages.FindPage(TNavBar::Tag(item));
    if (!page || page->LibHandle || page->LibName.isEmpty())
        return false;
    std::shared_ptr<QLibrary> library = OpenLibrary(folder, page->LibName);
    if (!library)
        return false;
    const TPageEntries entries = Entries(*library, 0);
    const int siblings = SiblingCount(*library);
    if (!entries.PlugIn) {
        Unload(library);
        return false;
    }
    const TExtPageDef def = CallPlugIn(entries.PlugIn);
    const QIcon icon = IconOf(def);
    item->setIcon(0, icon);
    TallricCreatePage create = entries.GetPageClass ? entries.GetPageClass() : nullptr;
    if (!create) {
        Unload(library);
        return false;
    }
    FillPage(*page, item->text(0), page->LibName, library, def, icon, create, 0);
    if (siblings > 0)
        InstallSiblings(pages, bar, item->parent(), page->LibName, library, siblings, page->DisabledActions);
    return true;
}

void FreePlugInPages(TTallricPages &pages)
{
    for (int i = pages.Count() - 1; i >= 0; --i) {
        auto *page = static_cast<TPageData *>(pages.Items(i));
        if (page->ID() >= TallricForms::FirstPlugInPageID)
            pages.DeleteObject(page);
    }
}

} // namespace PluginPages
