#include "platform/ui/qcxComboBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

TqcxComboBox::TqcxComboBox(QWidget *parent) : QWidget(parent), FComboBox(new QComboBox(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FComboBox, 1);
    setFocusProxy(FComboBox);
    setSizePolicy(FComboBox->sizePolicy());
}

int TqcxComboBox::AddButton(const QString &caption, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setText(caption);
    button->setIcon(icon);
    button->setFocusPolicy(Qt::NoFocus);
    const int index = int(FButtons.size());
    FButtons.append(button);
    layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, index] { emit OnButtonClick(index); });
    return index;
}

int TqcxComboBox::AddButton(const QString &caption)
{
    return AddButton(caption, QIcon());
}
