#pragma once
#include <QComboBox>
#include <QList>
#include <QListWidget>
#include <QStringList>

// What a report's layout form shows, read the way its tests compare it.
namespace SelectionFormText {

// The numbers the combo box's items stand for, in their order.
inline QList<int> Numbers(const QComboBox &box)
{
    QList<int> numbers;
    for (int i = 0; i < box.count(); ++i)
        numbers << box.itemData(i).toInt();
    return numbers;
}

// The texts of the ticked items, in their order.
inline QStringList Ticked(const QListWidget &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->checkState() == Qt::Checked)
            texts << list.item(i)->text();
    return texts;
}

} // namespace SelectionFormText
