#pragma once
#include <QString>
#include <functional>

class QAbstractItemModel;
class QTreeView;
class QWidget;
class TReport;

// Prints the rows of a tree list with a template of the forms folder. The template's first
// master-data band prints every node of the tree in order, collapsed or not, from the data set
// "UserDataSet": "NODE_LEVEL" is the node's level (0 on top), a name that reads as a whole number
// the node's value in the column of that tag (the model's TreeColumnTagRole), anything else empty.
// A missing template, or one without a master-data band, prints and shows nothing.
class TTreePrintModule {
public:
    static const QString DataSetName;

    explicit TTreePrintModule(QWidget *owner = nullptr);

    // False when nothing was printed or shown.
    bool PrintTreeGrid(const QString &templateName, const QTreeView &tree, bool toPrinter);
    bool PrintTreeGrid(const QString &templateName, const QAbstractItemModel &model, bool toPrinter);

    // Prints or previews the prepared report; a caller may send it elsewhere (a file).
    std::function<void(TReport &report, bool toPrinter)> Output;
};
