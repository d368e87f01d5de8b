#pragma once
#include "foundation/qroVirtualTreeList.h"

#include <functional>
#include <unordered_map>

// Options and events of the check boxes of a TqroVirtualTreeListEx.
struct TqroTreeListPropertiesEx {
    bool ShowCheckBox = false;
    // A parent whose children differ shows grayed; without it a parent is checked once any child is.
    bool ShowGreyedIfNotAllChildsChecked = true;
    bool AutoEnableDisable = true;
    bool AutoCheckUncheck = true;
    // Each node's check state is the value of item ItemTag of its record in the data source.
    bool UseDataSource = false;
    int ItemTag = 0;
    // A node set through SetChecked (by the user or by propagation).
    std::function<void(const QModelIndex &node, bool checked)> OnNodeCheck;
    // Once per user action, however many nodes changed.
    std::function<void()> OnCheckDataChanged;
};

// The check state of one node and the counters that keep propagation from running back.
struct TqroCheckBoxController {
    enum { csUnchecked = 0, csChecked = 1, csGrayed = 2 };
    enum { ctNormal = 0, ctHot = 1, ctPressed = 2, ctDisabled = 3 };
    int FControlState = ctNormal;
    int FAutocheckingByChildCount = 0;
    int FAutocheckingByParentCount = 0;
    int FAutocheckingByMeCount = 0;
    bool FChanging = false;
    int FCheckBoxState = csUnchecked;
    bool FCheckDataChangedNotified = false;
    // Bound to the data source: a read under way answers the held state, a write the stored one.
    bool GetingValue = false;
    int TempCheckBoxState = csUnchecked;
    bool CheckedByInput = false;

    bool Checked() const { return FCheckBoxState != csUnchecked; }
    bool Grayed() const { return FCheckBoxState == csGrayed; }
    bool Enabled() const { return FControlState != ctDisabled; }
    bool ChangedByRelative() const { return FAutocheckingByChildCount > 0 || FAutocheckingByParentCount > 0; }
};

// A tree model that adds a check box to the first column of every node, kept per record handle.
class TqroCheckTreeModel : public TqroTreeModel {
public:
    TqroCheckTreeModel(TqroDataSource *source, TqroTreeListPropertiesEx *properties, QObject *parent = nullptr);

    TqroCheckBoxController &Controller(const QModelIndex &node) const;
    // The stored state, or with UseDataSource the one read from the data source.
    int GetCheckBoxState(const QModelIndex &node) const;
    bool Checked(const QModelIndex &node) const { return GetCheckBoxState(node) != TqroCheckBoxController::csUnchecked; }
    bool Grayed(const QModelIndex &node) const { return GetCheckBoxState(node) == TqroCheckBoxController::csGrayed; }
    bool Enabled(const QModelIndex &node) { return Controller(node).Enabled(); }
    void SetChecked(const QModelIndex &node, bool value);
    void SetGrayed(const QModelIndex &node, bool value);
    void SetEnabled(const QModelIndex &node, bool value);
    // A click: a grayed box becomes checked, any other is inverted.
    void Toggle(const QModelIndex &node);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void SetCheckBoxState(const QModelIndex &node, int state);
    void SetCheckedBase(const QModelIndex &node, bool value);
    bool BoundToData() const;
    // The node's row in the data source; rows below 1 keep their state in the tree.
    int RecordIndex(const QModelIndex &node) const;
    void RepaintWithAncestors(const QModelIndex &node);
    void UpdateChildrenAndParent(const QModelIndex &node);
    void UpdateChildren(const QModelIndex &node);
    void UpdateParent(const QModelIndex &node);
    void CheckNeedToBeGreyed(const QModelIndex &node);
    void NotifyChecksChanged(TqroCheckBoxController &controller);
    void Repaint(const QModelIndex &node);

    TqroTreeListPropertiesEx *FProperties;
    mutable std::unordered_map<qintptr, TqroCheckBoxController> FControllers;
};

// A tree list with a three-state check box in front of every node, toggled by mouse and Space.
class TqroVirtualTreeListEx : public TqroVirtualTreeList {
public:
    explicit TqroVirtualTreeListEx(QWidget *parent = nullptr) : TqroVirtualTreeList(parent) {}

    TqroTreeListPropertiesEx &TreeListPropertiesEx() { return FTreeListPropertiesEx; }
    void SetShowCheckBox(bool value);
    TqroCheckTreeModel *CheckTreeModel() const { return static_cast<TqroCheckTreeModel *>(TreeModel()); }

protected:
    TqroTreeModel *CreateTreeModel(TqroDataSource *source) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TqroTreeListPropertiesEx FTreeListPropertiesEx;
};
