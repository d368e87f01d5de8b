#pragma once
#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QStringList>

// What the model tests share.
namespace ModelTesting {

// The texts a column shows under `parent`, top to bottom.
inline QStringList Column(const QAbstractItemModel &model, int column, const QModelIndex &parent = {})
{
    QStringList values;
    for (int row = 0; row < model.rowCount(parent); ++row)
        values << model.index(row, column, parent).data().toString();
    return values;
}

// Qt's model tester watches the model for as long as it lives; any fault fails the test.
inline void Check(QAbstractItemModel *model)
{
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
}

} // namespace ModelTesting
