/*
 * Builds a two-level tree in which top-level items are groups and their children are links.
 * Whatever an item carries besides its caption lives in its own item data under user roles, so it
 * goes away with the item. A mouse click folds a group or passes a link's tag to the OnLinkClick
 * callback, the same path a click made by the program takes. Icons are worked out again from the
 * stored indexes whenever an index or a picture list changes, so either may be set first.
 */
#include "platform/ui/NavBar.h"

#include <QApplication>
#include <QHeaderView>

namespace NavBarDetail {
constexpr int NavTagRole = Qt::UserRole + 1;
constexpr int NavNameRole = Qt::UserRole + 2;
constexpr int NavLargeImageRole = Qt::UserRole + 3;
constexpr int NavSmallImageRole = Qt::UserRole + 4;
constexpr int NavKeptKeysRole = Qt::UserRole + 5;

int IntData(const QTreeWidgetItem *item, int role, int fallback)
{
    if (!item)
        return fallback;
    const QVariant value = item->data(0, role);
    // A role never set gives an invalid variant. Calling toInt on it would give 0, which is a real
    // picture index, so the fallback has to be chosen here.
    return value.isValid() ? value.toInt() : fallback;
}
} // namespace NavBarDetail

using namespace NavBarDetail;

TNavBar::TNavBar(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("dxNavBar"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(12);
    setMinimumWidth(160);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
        if (item->parent())
            ClickLink(item, QApplication::keyboardModifiers() & Qt::ControlModifier);
        else
            item->setExpanded(!item->isExpanded());
    });
}

QTreeWidgetItem *TNavBar::AddGroup(const QString &caption, int tag)
{
    return InsertGroup(topLevelItemCount(), caption, tag);
}

QTreeWidgetItem *TNavBar::InsertGroup(int index, const QString &caption, int tag)
{
    auto *group = new QTreeWidgetItem(QStringList{caption});
    group->setData(0, NavTagRole, tag);
    QFont font = group->font(0);
    font.setBold(true);
    group->setFont(0, font);
    // The index is checked against the count before insertion: with 3 groups, 3 appends, and -1 or
    // 7 also end up last.
    insertTopLevelItem(index >= 0 && index <= topLevelItemCount() ? index : topLevelItemCount(), group);
    // Expanding works only once the item belongs to a tree, so this must follow the insertion.
    group->setExpanded(true);
    return group;
}

QTreeWidgetItem *TNavBar::AddLink(QTreeWidgetItem *group, const QString &caption, int tag)
{
    return InsertLink(group, group->childCount(), caption, tag);
}

// The group must not be null. The new link belongs to it and is deleted with it.
QTreeWidgetItem *TNavBar::InsertLink(QTreeWidgetItem *group, int index, const QString &caption, int tag)
{
    auto *link = new QTreeWidgetItem(QStringList{caption});
    link->setData(0, NavTagRole, tag);
    group->insertChild(index >= 0 && index <= group->childCount() ? index : group->childCount(), link);
    return link;
}

int TNavBar::Tag(const QTreeWidgetItem *item)
{
    return IntData(item, NavTagRole, 0);
}

void TNavBar::SetTag(QTreeWidgetItem *item, int tag)
{
    item->setData(0, NavTagRole, tag);
}

QString TNavBar::Name(const QTreeWidgetItem *item)
{
    return item ? item->data(0, NavNameRole).toString() : QString();
}

void TNavBar::SetName(QTreeWidgetItem *item, const QString &name)
{
    item->setData(0, NavNameRole, name);
}

int TNavBar::LargeImageIndex(const QTreeWidgetItem *item)
{
    return IntData(item, NavLargeImageRole, -1);
}

int TNavBar::SmallImageIndex(const QTreeWidgetItem *item)
{
    return IntData(item, NavSmallImageRole, -1);
}

void TNavBar::SetLargeImageIndex(QTreeWidgetItem *item, int index)
{
    item->setData(0, NavLargeImageRole, index);
    ShowImage(item);
}

void TNavBar::SetSmallImageIndex(QTreeWidgetItem *item, int index)
{
    // On a group the small index is stored but changes nothing on screen, since ShowImage reads a
    // group's large index.
    item->setData(0, NavSmallImageRole, index);
    ShowImage(item);
}

QVariantMap TNavBar::KeptKeys(const QTreeWidgetItem *item)
{
    return item ? item->data(0, NavKeptKeysRole).toMap() : QVariantMap();
}

void TNavBar::SetKeptKeys(QTreeWidgetItem *item, const QVariantMap &keys)
{
    item->setData(0, NavKeptKeysRole, keys);
}

QList<QTreeWidgetItem *> TNavBar::Links() const
{
    QList<QTreeWidgetItem *> links;
    for (int g = 0; g < topLevelItemCount(); ++g)
        for (int i = 0; i < topLevelItem(g)->childCount(); ++i)
            links << topLevelItem(g)->child(i);
    return links;
}

bool TNavBar::HasVisibleLink(const QTreeWidgetItem *group)
{
    for (int i = 0; group && i < group->childCount(); ++i)
        if (!group->child(i)->isHidden())
            return true;
    return false;
}

void TNavBar::DeleteEmptyGroups()
{
    // Runs backwards because taking an item out moves the later ones down by one; a forward loop
    // would skip the next group. Taking it also hands over ownership, hence the delete.
    for (int g = topLevelItemCount() - 1; g >= 0; --g)
        if (topLevelItem(g)->childCount() == 0)
            delete takeTopLevelItem(g);
}

void TNavBar::DeleteHidden()
{
    for (int g = topLevelItemCount() - 1; g >= 0; --g) {
        QTreeWidgetItem *group = topLevelItem(g);
        // A hidden group goes with all its links, including those not hidden themselves.
        if (group->isHidden()) {
            delete takeTopLevelItem(g);
            continue;
        }
        for (int i = group->childCount() - 1; i >= 0; --i)
            if (group->child(i)->isHidden())
                delete group->takeChild(i);
    }
    // Comes last, since removing hidden links may have just emptied a group.
    DeleteEmptyGroups();
}

void TNavBar::ClickLink(QTreeWidgetItem *link, bool control)
{
    // Null, a group or an unset callback makes the click do nothing.
    if (link && link->parent() && OnLinkClick)
        OnLinkClick(Tag(link), control);
}

void TNavBar::SetImages(const QList<QIcon> &groupImages, const QList<QIcon> &itemImages)
{
    FGroupImages = groupImages;
    FItemImages = itemImages;
    for (int g = 0; g < topLevelItemCount(); ++g) {
        ShowImage(topLevelItem(g));
        for (int i = 0; i < topLevelItem(g)->childCount(); ++i)
            ShowImage(topLevelItem(g)->child(i));
    }
}

void TNavBar::ShowImage(QTreeWidgetItem *item)
{
    // An item without a parent counts as a group, so a link gets its small picture only once it is
    // inserted.
    const bool group = IsGroup(item);
    const int index = group ? LargeImageIndex(item) : SmallImageIndex(item);
    const QList<QIcon> &images = group ? FGroupImages : FItemImages;
    // An index outside the list clears the icon: with 3 pictures, -1 and 3 both show none.
    item->setIcon(0, index >= 0 && index < images.size() ? images[index] : QIcon());
}
