#pragma once
#include <QTabWidget>

class QToolBar;

// The ribbon: tabs of tool bars, each bar a titled group of buttons.
class TRibbon : public QTabWidget {
public:
    explicit TRibbon(QWidget *parent = nullptr);

    // The tab named `caption`, made when missing; its object name is `name`.
    QWidget *Tab(const QString &name, const QString &caption);
    // A new group of buttons on `tab`, titled `caption` under its buttons.
    QToolBar *AddBar(QWidget *tab, const QString &name, const QString &caption);
    // Takes a group off its tab and deletes it.
    void RemoveBar(QToolBar *bar);
};
