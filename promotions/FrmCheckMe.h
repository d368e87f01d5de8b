#pragma once
#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;
class TdefList;

// "Check groups": the product groups as a tree of check boxes. Checking or unchecking an item
// takes its whole branch along; an item above stays checked while one of its children is.
class TfrmCheckMe : public QDialog {
public:
    explicit TfrmCheckMe(QWidget *parent = nullptr);

    // Fills the tree from the list, every item checked.
    void initialize(TdefList &list);
    QTreeWidget *ElItems = nullptr;
    void CheckAll(bool checked);

private:
    void ItemChanged(QTreeWidgetItem *item);
    bool FChanging = false;
};
