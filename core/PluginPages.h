#pragma once
#include <QString>

class QTreeWidgetItem;
class TNavBar;
class TTallricPages;

// Pages from plug-in libraries: files "*.trp" of the plug-in folder, each offering one page and
// optionally sibling pages through the entry points of plugin-api/TallricPlugin.h. A library is
// loaded from the folder by bare file name only; one outside it, a link out of it or a file any
// user may write is refused and logged. Other failures (no library, a missing entry point) are
// silent: the page is not offered.
namespace PluginPages {

// The ID of a new item: one more than the highest item tag of the bar, at least 1000.
int NewPageID(const TNavBar &bar);
// Every library of the folder, in file-name order: its page and siblings get new items (in the
// group whose tag the library names, else the bar's first group) and page data.
void InstallExtPages(TTallricPages &pages, TNavBar &bar, const QString &folder);
// The library of a layout item whose page data names it: the item keeps its caption, group and
// tag, and the library's siblings join the item's group. False (the caller removes the item)
// without page data, with its library already loaded, or when the library does not serve.
bool LoadExternalPage(TTallricPages &pages, TNavBar &bar, QTreeWidgetItem *item, const QString &folder);
// Drops the page data of plug-in pages, unloading their libraries, before a user's bar is built.
void FreePlugInPages(TTallricPages &pages);

} // namespace PluginPages
