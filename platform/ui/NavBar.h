#pragma once
#include <QTreeWidget>
#include <functional>

// The navigation bar: groups that fold open and shut, each holding links. Groups and links carry
// a number (tag); a link's click is reported with whether Ctrl was held.
class TNavBar : public QTreeWidget {
public:
    explicit TNavBar(QWidget *parent = nullptr);

    QTreeWidgetItem *AddGroup(const QString &caption, int tag);
    QTreeWidgetItem *AddLink(QTreeWidgetItem *group, const QString &caption, int tag);
    static int Tag(const QTreeWidgetItem *item);
    int GroupCount() const { return topLevelItemCount(); }
    QTreeWidgetItem *Group(int index) const { return topLevelItem(index); }
    // Every link in order, group by group.
    QList<QTreeWidgetItem *> Links() const;
    // Removes the groups left without links.
    void DeleteEmptyGroups();
    // Clicks a link as the user would; `control` as if Ctrl were held.
    void ClickLink(QTreeWidgetItem *link, bool control);

    std::function<void(int tag, bool control)> OnLinkClick;
};
