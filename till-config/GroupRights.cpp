/*
 * Turns a group's navigation bar and its switched-off commands into two byte streams and back.
 * Saving writes a definition only for items whose page qualifies. Loading joins items and
 * definitions by tag, moves plug-in items to the IDs of the installed pages and hides in the
 * template bar what the user bar already shows. Damage in either stream switches off all commands
 * of the pages that remain.
 */
#include "till-config/GroupRights.h"

#include "core/NavBarStream.h"
#include "core/TallricPages.h"
#include "platform/ui/NavBar.h"

#include <QBuffer>
#include <QtEndian>

namespace GroupRightsDetail {

// Tags below this are fixed page IDs and are used as they stand; from here up a saved tag has to
// be matched to an installed plug-in first.
constexpr int FirstPlugInPageID = 1000;

void WriteLe32(QIODevice &stream, quint32 value)
{
    uchar bytes[4];
    qToLittleEndian(value, bytes);
    stream.write(reinterpret_cast<const char *>(bytes), 4);
}

} // namespace GroupRightsDetail

using namespace GroupRightsDetail;

void SaveNavBar(const TNavBar &userBar, const TWorkingCommandSets &sets, TTallricPages &pages, QByteArray &navBarStream,
                QByteArray &pageDefStream)
{
    navBarStream = NavBarStream::Save(userBar);
    pageDefStream.clear();
    QBuffer buffer(&pageDefStream);
    buffer.open(QIODevice::WriteOnly);
    WriteLe32(buffer, 0);   // the count, written once known
    quint32 count = 0;
    for (const QTreeWidgetItem *link : userBar.Links()) {
        const int tag = TNavBar::Tag(link);
        TPageData *page = pages.FindPage(tag);
        if (!page || page->SiblingMenuIndex != 0)
            continue;
        TPageData entry;
        entry.DisabledActions = sets.value(tag, 0);
        entry.LibName = page->LibName;
        WriteLe32(buffer, quint32(tag));
        entry.SaveToStream(buffer);
        ++count;
    }
    buffer.seek(0);
    WriteLe32(buffer, count);
}

void HideTemplatePage(TNavBar &templateBar, int tag)
{
    for (QTreeWidgetItem *link : templateBar.Links())
        if (TNavBar::Tag(link) == tag)
            link->setHidden(true);
    for (int g = 0; g < templateBar.GroupCount(); ++g)
        if (!TNavBar::HasVisibleLink(templateBar.Group(g)))
            templateBar.Group(g)->setHidden(true);
}

void UpdateTemplateGroups(TNavBar &templateBar)
{
    for (int g = 0; g < templateBar.GroupCount(); ++g)
        templateBar.Group(g)->setHidden(!TNavBar::HasVisibleLink(templateBar.Group(g)));
}

bool LoadNavBar(const QByteArray &navBarStream, const QByteArray &pageDefStream, TNavBar &userBar, TNavBar &templateBar,
                TTallricPages &pages, TWorkingCommandSets &sets)
{
    bool sound = true;
    TTallricPages loaded;
    if (!pageDefStream.isEmpty()) {
        QBuffer buffer;
        buffer.setData(pageDefStream);
        buffer.open(QIODevice::ReadOnly);
        try {
            loaded.LoadFromStream(buffer);
        } catch (const EPageDefinitionError &) {
            // Definitions read before the error are ignored as well, because each lookup below
            // depends on `sound`.
            sound = false;
        }
    }
    if (!navBarStream.isEmpty()) {
        if (!NavBarStream::IsLayout(navBarStream) || !LoadNavigationBarFromSream(userBar, navBarStream, true)) {
            userBar.clear();
            sound = false;
        }
    }
    const QList<QTreeWidgetItem *> links = userBar.Links();
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        QTreeWidgetItem *link = *it;
        const int tag = TNavBar::Tag(link);
        const TPageData *stored = sound ? loaded.FindPage(tag) : nullptr;
        // A stored definition gives its own set, a sound stream without one gives 0 (all allowed),
        // and damage gives a set with all bits on, so every command is off.
        const TCommandSet storedSet = sound ? (stored ? stored->DisabledActions : 0) : ~TCommandSet(0);
        if (tag < FirstPlugInPageID) {
            HideTemplatePage(templateBar, tag);
            // Without a definition in a sound stream, neither a page entry nor a working set is
            // added here.
            if (stored || !sound) {
                pages.GetPage(tag);
                sets[tag] = storedSet;
            }
            continue;
        }
        // A plug-in page is known only by its library, and only a library installed from the
        // plug-in folder is accepted.
        TPageData *installed = stored ? pages.FindPlugIn(stored->LibName) : nullptr;
        if (!installed) {
            delete link;   // each item has this one link
            continue;
        }
        // The saved tag was needed for the lookup above, so it changes only now: an item saved as
        // 1003 whose library is installed as 1001 becomes 1001, and its set is filed under 1001.
        TNavBar::SetTag(link, installed->ID());
        sets[installed->ID()] = storedSet;
        HideTemplatePage(templateBar, installed->ID());
    }
    UpdateTemplateGroups(templateBar);
    return sound;
}
