/*
 * Loads the add-on libraries of the plug-in folder and decides by their exports what becomes of
 * each. Install tries the files in name order: one that gives a title becomes a menu entry and
 * goes into a list kept for the whole run, a module that accepts the application joins FModules,
 * and the rest are unloaded. Choosing an entry calls Run, which hands over the data folder before
 * it starts the add-on. The destructor closes the modules only, so the menu add-ons outlive the
 * list.
 */
#include "core/AddOns.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/PluginLibrary.h"
#include "plugin-api/TallricAddOn.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QMenu>

namespace AddOnsDetail {

// Menu add-ons stay loaded for the life of the program, as their entries may be chosen any time.
QList<std::shared_ptr<QLibrary>> &MenuLibraries()
{
    static QList<std::shared_ptr<QLibrary>> libraries;
    return libraries;
}

// QString::fromUtf8 puts the replacement character where bytes are not valid UTF-8, so a title in
// another encoding is refused here along with blank ones and those with control characters.
bool ValidTitle(const QString &title)
{
    if (title.trimmed().isEmpty() || title.contains(QChar::ReplacementCharacter))
        return false;
    for (const QChar c : title)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace AddOnsDetail

QString TAddOnList::TitleOf(const char (&buffer)[33])
{
    // The limit counts bytes, so a title with multi-byte letters holds fewer than 32 characters.
    return QString::fromUtf8(buffer, qsizetype(qstrnlen(buffer, 32)));
}

void TAddOnList::Install(const QString &folder, QMenu *menu)
{
    if (folder.isEmpty())
        return;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.so")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Taken before the loop: each entry goes in front of this same action, so a.so stays above
    // b.so. In an empty menu it is null and insertAction appends.
    QAction *first = menu && !menu->actions().isEmpty() ? menu->actions().constFirst() : nullptr;
    for (const QString &fileName : names) {
        QString error;
        std::shared_ptr<QLibrary> library = PluginLibrary::Open(folder, fileName, error);
        if (!library)
            continue;   // not loadable: skipped without a message, as any other library
        if (auto title = reinterpret_cast<TallricAddOnTitleProc>(library->resolve("Title"))) {
            char buffer[33] = {};
            title(buffer);
            const QString caption = TitleOf(buffer);
            if (!AddOnsDetail::ValidTitle(caption)) {
                Logger()->Log(QStringLiteral("The add-on %1 gives no valid title; it is not offered").arg(fileName), ltWarning);
                library->unload();
                continue;
            }
            AddOnsDetail::MenuLibraries().append(library);
            if (menu) {
                auto *entry = new QAction(Translate(caption), menu);
                entry->setObjectName(QStringLiteral("AddOn_") + fileName);
                // The raw pointer stays valid because MenuLibraries keeps its owner. The data
                // folder is read when the entry is chosen, not now.
                QObject::connect(entry, &QAction::triggered, menu, [lib = library.get()] {
                    Run(*lib, DravikData() ? DravikData()->DataPath : QString());
                });
                menu->insertAction(first, entry);
                FMenuEntries.append(entry);
            }
            continue;
        }
        auto module = reinterpret_cast<TallricAddOnModuleProc>(library->resolve("TallricModule"));
        // A module that returns 0 declines and is unloaded below.
        if (module && module(qApp) != 0) {
            FModules.append(library);
            continue;
        }
        library->unload();
    }
}

void TAddOnList::Run(QLibrary &library, const QString &dataFolder)
{
    // Both exports are optional. The path's bytes live only until the call returns, so an add-on
    // that needs them later must copy them.
    if (auto dbPath = reinterpret_cast<TallricAddOnDBPathProc>(library.resolve("DBPath")))
        dbPath(dataFolder.toUtf8().constData());
    if (auto execute = reinterpret_cast<TallricAddOnExecuteProc>(library.resolve("Execute")))
        execute(qApp, QGuiApplication::primaryScreen());
}

TAddOnList::~TAddOnList()
{
    for (const std::shared_ptr<QLibrary> &library : FModules) {
        // "Close" has to run before the unload, which may take its code out of memory.
        if (auto close = reinterpret_cast<TallricAddOnCloseProc>(library->resolve("Close")))
            close();
        library->unload();
    }
}
