#include "platform/ui/NavBar.h"

#include <QApplication>
#include <QHeaderView>

namespace {
constexpr int NavTagRole = Qt::UserRole + 1;
}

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
    auto *group = new QTreeWidgetItem(this, {caption});
    group->setData(0, NavTagRole, tag);
    QFont font = group->font(0);
    font.setBold(true);
    group->setFont(0, font);
    group->setExpanded(true);
    return group;
}

QTreeWidgetItem *TNavBar::AddLink(QTreeWidgetItem *group, const QString &caption, int tag)
{
    auto *link = new QTreeWidgetItem(group, {caption});
    link->setData(0, NavTagRole, tag);
    return link;
}

int TNavBar::Tag(const QTreeWidgetItem *item)
{
    return item ? item->data(0, NavTagRole).toInt() : 0;
}

QList<QTreeWidgetItem *> TNavBar::Links() const
{
    QList<QTreeWidgetItem *> links;
    for (int g = 0; g < topLevelItemCount(); ++g)
        for (int i = 0; i < topLevelItem(g)->childCount(); ++i)
            links << topLevelItem(g)->child(i);
    return links;
}

void TNavBar::DeleteEmptyGroups()
{
    for (int g = topLevelItemCount() - 1; g >= 0; --g)
        if (topLevelItem(g)->childCount() == 0)
            delete takeTopLevelItem(g);
}

void TNavBar::ClickLink(QTreeWidgetItem *link, bool control)
{
    if (link && link->parent() && OnLinkClick)
        OnLinkClick(Tag(link), control);
}
