#pragma once
#include <QFrame>
#include <QList>
#include <functional>
#include <memory>

class QCursor;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TConceptList;
class TGroupData;
class TGroupsList;
class TProductSelections;
class TQBits;
class TTallricMenuPlanners;
class TqBaseFilter;
class TqTreeDataSource;

// The product-group tree; focusing a group tells OnSelectGroup its ID.
class TGroupSelector : public QFrame {
public:
    // `groups` null: the program's group list.
    explicit TGroupSelector(QWidget *parent = nullptr, TGroupsList *groups = nullptr);
    ~TGroupSelector() override;

    int GetSelectedGroupID() const;
    // The focused group; null when none (or the root) is focused.
    TGroupData *GetGroupData() const;
    // Focuses and shows the group without telling OnSelectGroup; nothing when it is not listed.
    void SetSelectedGroupID(int value);

    std::function<void(int groupID)> OnSelectGroup;
    QTreeView *TreeList;

private:
    TGroupsList *FGroups;
    std::unique_ptr<TqBaseFilter> FFilter;
    std::unique_ptr<TqTreeDataSource> FDataSource;
    bool FSelecting = false;
};

// A tree whose nodes carry an ID and a check mark that only the frame's click handling changes.
// Column 0 the description, column 1 the ID.
class TStateImageTreeFrame : public QFrame {
public:
    explicit TStateImageTreeFrame(QWidget *parent = nullptr);

    QTreeWidget *TreeList;
    // A click on the node's check mark; `ctrl` whether the Ctrl key was held.
    virtual void OnClickTreeItem(QTreeWidgetItem *node, bool ctrl) = 0;
    static int NodeData(const QTreeWidgetItem *node);
    static bool NodeChecked(const QTreeWidgetItem *node);
    // The cursor shown while the mouse is over a check mark.
    static const QCursor &crMarkCursor();

protected:
    // Shows crMarkCursor over the check marks.
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    friend class TStateImageTreeItem;
    QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const QString &caption, int data, bool checked);
    void SetNodeChecked(QTreeWidgetItem *node, bool checked);
    QTreeWidgetItem *RootNode(int data) const;
    // Set while the frame itself writes a check mark.
    bool FSettingState = false;
};

// The product selectors (brands, departments, categories, varieties, four free selectors), one
// root per kind with its values below; kinds 1 to 8 as in TProductSelections.
class TProductSelector : public TStateImageTreeFrame {
public:
    // `selections` null: the program's lists.
    explicit TProductSelector(QWidget *parent = nullptr, const TProductSelections *selections = nullptr);

    void LoadSelectors();
    // Rebuilds one root from its list; the rebuilt root goes to the end.
    void RefreshList(int root);
    // The IDs of the checked values of a root; false (and `list` empty) when the root is missing
    // or unchecked.
    bool GetSelectedNodes(int root, QList<int> &list) const;
    void Reset();
    // Checks that category and locks the categories; -1 does nothing.
    void AddCategoryFilter(int id);
    void OnClickTreeItem(QTreeWidgetItem *node, bool ctrl) override;

    bool CategoryReadOnly = false;
    std::function<void(QTreeWidgetItem *node)> FOnSelectionChanged;
    QTreeWidgetItem *FCategoryRootItem = nullptr;

private:
    QTreeWidgetItem *AddRoot(int root);
    const TProductSelections *FSelections;
};

// A check tree of "All ..." with one entry per item, and "Not connected to ...". Checked entries
// give a bit set (bit ID - 1).
class TConnectionFilterTree : public TStateImageTreeFrame {
public:
    using TStateImageTreeFrame::TStateImageTreeFrame;
    ~TConnectionFilterTree() override;

    void OnClickTreeItem(QTreeWidgetItem *node, bool ctrl) override;
    void UpdateFilter();
    // The bit set; null before the tree is loaded with items.
    TQBits *GetFilter() const { return FFilter.get(); }
    bool IsFiltered() const { return FIsFiltered; }
    std::function<void(QTreeWidgetItem *node)> OnSelectionChanged;

protected:
    QTreeWidgetItem *FirstRoot() const;
    QTreeWidgetItem *LastRoot() const;
    std::unique_ptr<TQBits> FFilter;
    bool FIsFiltered = false;
    bool FAllSelected = false;
    bool FInclNotConnected = true;
};

// The concepts a list is narrowed to; shown only while concepts are in use.
class TFrameConcepts : public TConnectionFilterTree {
public:
    // `concepts` null: the program's concept list.
    explicit TFrameConcepts(QWidget *parent = nullptr, const TConceptList *concepts = nullptr);

    // Rebuilds the tree from the frame's concept list (empty: only "Not connected to a concept").
    void LoadConcepts();
    void LoadConcepts(const TConceptList &concepts);
    // Checks the concepts whose bit is set; both roots unchecked.
    void AssignAFilter(const TQBits &AFilter);
    bool AllConceptsSelected() const { return FAllSelected; }
    bool InclNotConn2Concept() const { return FInclNotConnected; }

private:
    const TConceptList *FConcepts;
};

// The registry of menu planners, supplied on demand; null when there is none.
using TLoadDoduZadods = std::function<TTallricMenuPlanners *()>;

// The menu planners a list is narrowed to; hidden until a registry with planners is supplied.
class TFrameMenuPlannerFilter : public TConnectionFilterTree {
public:
    explicit TFrameMenuPlannerFilter(QWidget *parent = nullptr);

    void LoadPlanners();
    void SetLoadDoduZadods(TLoadDoduZadods value);
    bool AllPlannersSelected() const { return FAllSelected; }
    bool InclNotConn2Planner() const { return FInclNotConnected; }

private:
    TLoadDoduZadods FLoadDoduZadods;
    TTallricMenuPlanners *FPlanners = nullptr;
};
