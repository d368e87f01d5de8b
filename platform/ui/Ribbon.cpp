#include "platform/ui/Ribbon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

TRibbon::TRibbon(QWidget *parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("Ribbon"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setDocumentMode(true);
}

QWidget *TRibbon::Tab(const QString &name, const QString &caption)
{
    for (int i = 0; i < count(); ++i)
        if (widget(i)->objectName() == name)
            return widget(i);
    auto *tab = new QWidget;
    tab->setObjectName(name);
    auto *row = new QHBoxLayout(tab);
    row->setContentsMargins(2, 2, 2, 2);
    row->addStretch(1);
    addTab(tab, caption);
    return tab;
}

QToolBar *TRibbon::AddBar(QWidget *tab, const QString &name, const QString &caption)
{
    auto *group = new QWidget(tab);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(0);
    auto *bar = new QToolBar(group);
    bar->setObjectName(name);
    bar->setWindowTitle(caption);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    column->addWidget(bar);
    auto *title = new QLabel(caption, group);
    title->setAlignment(Qt::AlignCenter);
    title->setEnabled(false);
    column->addWidget(title);
    auto *row = static_cast<QHBoxLayout *>(tab->layout());
    row->insertWidget(row->count() - 1, group);   // groups before the closing stretch
    return bar;
}

void TRibbon::RemoveBar(QToolBar *bar)
{
    if (bar)
        delete bar->parentWidget();
}
