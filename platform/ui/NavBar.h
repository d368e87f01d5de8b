#pragma once
#include <QIcon>
#include <QList>
#include <QPair>
#include <QTreeWidget>
#include <QVariantMap>
#include <functional>

// The navigation bar: groups that fold open and shut, each holding links. Groups and links carry
// a number (tag), a name, picture indexes (a group shows its large picture, a link its small one,
// from the bar's two picture lists) and may be hidden. A link's click is reported with whether
// Ctrl was held.
//
// A layout read from a group's stream may hold keys the bar does not use (hints, painting styles):
// the bar keeps them as read, per group and link and for the bar, so a layout written back loses
// nothing.
class TNavBar : public QTreeWidget {
public:
    explicit TNavBar(QWidget *parent = nullptr);

    QTreeWidgetItem *AddGroup(const QString &caption, int tag);
    // At position `index` among the groups (the end when out of range).
    QTreeWidgetItem *InsertGroup(int index, const QString &caption, int tag);
    QTreeWidgetItem *AddLink(QTreeWidgetItem *group, const QString &caption, int tag);
    // At position `index` among the group's links (the end when out of range).
    QTreeWidgetItem *InsertLink(QTreeWidgetItem *group, int index, const QString &caption, int tag);
    static int Tag(const QTreeWidgetItem *item);
    static void SetTag(QTreeWidgetItem *item, int tag);
    static QString Name(const QTreeWidgetItem *item);
    static void SetName(QTreeWidgetItem *item, const QString &name);
    // -1: no picture.
    static int LargeImageIndex(const QTreeWidgetItem *item);
    static int SmallImageIndex(const QTreeWidgetItem *item);
    void SetLargeImageIndex(QTreeWidgetItem *item, int index);
    void SetSmallImageIndex(QTreeWidgetItem *item, int index);
    // The layout keys of a group or link that the bar keeps without using them.
    static QVariantMap KeptKeys(const QTreeWidgetItem *item);
    static void SetKeptKeys(QTreeWidgetItem *item, const QVariantMap &keys);
    static bool IsGroup(const QTreeWidgetItem *item) { return item && !item->parent(); }

    int GroupCount() const { return topLevelItemCount(); }
    QTreeWidgetItem *Group(int index) const { return topLevelItem(index); }
    // Every link in order, group by group, hidden ones included.
    QList<QTreeWidgetItem *> Links() const;
    // Whether the group has a link that is not hidden.
    static bool HasVisibleLink(const QTreeWidgetItem *group);
    // Removes the groups left without links.
    void DeleteEmptyGroups();
    // Removes the hidden links and groups, then the groups left without links.
    void DeleteHidden();
    // Clicks a link as the user would; `control` as if Ctrl were held.
    void ClickLink(QTreeWidgetItem *link, bool control);

    // The two picture lists: group headers show their large picture, links their small one.
    void SetImages(const QList<QIcon> &groupImages, const QList<QIcon> &itemImages);
    const QList<QIcon> &GroupImages() const { return FGroupImages; }
    const QList<QIcon> &ItemImages() const { return FItemImages; }

    // The bar's own layout keys (View, ActiveGroup, its style indexes ...) and its painting styles
    // (one section each, keys in order), kept as read; empty for a bar built by the program.
    QVariantMap LayoutKeys;
    QList<QList<QPair<QString, QString>>> Styles;

    std::function<void(int tag, bool control)> OnLinkClick;

private:
    void ShowImage(QTreeWidgetItem *item);

    QList<QIcon> FGroupImages, FItemImages;
};
