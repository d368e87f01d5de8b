#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qComputedRows.h"

#include <QDate>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QTabBar;
class QTreeView;
class TFrameConceptCheckTree;
class TFramePosValidityForFilters;
class TKbdGroup;
class TKbdGroupList;
class TKeyboardFrame;
class TKeyboardStore;
struct TKeyTextWidths;
class TProductsList;
class TTable;
class TTRKeyDef;
class TTRKeyboardDef;
class TTRKeyboardList;
class TTRKeyImageList;
class TTouckKbdForm;

// What a row of the keyboard tree stands for: a group, a template (or "NO TEMPLATE") or a keyboard.
struct TKbdTreeNode {
    int Node = -1;                        // its node in the tree's rows
    int ID = 0;
    TTRKeyboardDef *Keyboard = nullptr;   // a keyboard row, or a template row's template
    TKbdGroup *Group = nullptr;           // a group row
    TKbdTreeNode *Parent = nullptr;       // null for a top-level row
};

// The keyboard list as computed rows, by group, by template or as a plain list; columns
// "Description" and "ID". Top-level rows of the grouped views are drawn bold. A node stays valid
// until the next Rebuild.
class TKbdTreeRows : public TqComputedRows {
public:
    enum : int { ColDescription, ColID, ColCount };
    // 1 groups, 2 templates, 3 list (the keyboard list's sort modes).
    using TValidTest = std::function<bool(const TTRKeyboardDef &)>;
    using TGroupTest = std::function<bool(const TKbdGroup &)>;

    TKbdTreeRows();
    ~TKbdTreeRows() override;

    int ViewMode() const { return FViewMode; }
    // Rebuilds every row for `viewMode` from the lists, with the keyboards that pass `valid`; in
    // the groups view empty rows of the common group and of groups that fail `groupValid` are
    // left out.
    void Rebuild(int viewMode, const TTRKeyboardList &keyboards, const TKbdGroupList &groups, const TValidTest &valid,
                 const TGroupTest &groupValid);
    // A keyboard row under its parent (made when the templates view has none); null when the
    // groups view has no row for its group.
    TKbdTreeNode *InsertKeyboard(TTRKeyboardDef *keyboard);
    TKbdTreeNode *InsertGroup(TKbdGroup *group);
    void RemoveNode(TKbdTreeNode *node);
    // Takes the row's name (and ID) again from its keyboard or group.
    void NodeChanged(TKbdTreeNode *node);
    // Moves a keyboard row under the groups view's row of its group.
    TKbdTreeNode *MoveToGroup(TKbdTreeNode *node);

    TKbdTreeNode *TreeNodeOf(const QModelIndex &index) const;
    QModelIndex IndexOfNode(const TKbdTreeNode *node, int column = 0) const;
    QString NameOf(const TKbdTreeNode *node) const;
    // The rows below a node (the top-level rows for null), as shown.
    std::vector<TKbdTreeNode *> ChildrenOf(const TKbdTreeNode *node) const;
    // The keyboard row of a keyboard (not a template row); null when not in the tree.
    TKbdTreeNode *FindKeyboard(const TTRKeyboardDef *keyboard) const;
    TKbdTreeNode *TopNode(int id) const;
    int TopCount() const { return rowCount(); }
    TKbdTreeNode *Top(int row) const { return TreeNodeOf(index(row, 0)); }
    static TKbdTreeNode *TopOf(TKbdTreeNode *node);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TKbdTreeNode *AddNode(TKbdTreeNode *parent, const QString &name, int id, TTRKeyboardDef *keyboard, TKbdGroup *group);
    TKbdTreeNode *TemplateNode(const TTRKeyboardDef &keyboard);

    std::deque<TKbdTreeNode> FNodes;   // by node number
    int FViewMode = 1;
};

// What a keyboard layout window reports to the page: each key change, for the page to show and
// store. A read-only keyboard's window gets none.
struct TKbdEditorEvents {
    std::function<void(int kbdID, TTRKeyDef &key)> OnAddKey;
    std::function<void(int kbdID, TTRKeyDef &key)> OnChangeKey;
    std::function<void(int kbdID, int keyID)> OnDeleteKey;
    std::function<void(int kbdID, TTRKeyDef &key)> OnScaleKey;
    // `key` now stands at its ID and came from `oldID`; `oldDef` the key moved to `oldID` in its
    // place, or null.
    std::function<void(int kbdID, TTRKeyDef &key, TTRKeyDef *oldDef, int oldID)> OnMoveKey;
};

// Makes the window that shows a keyboard's layout (and with events, edits it): a top-level window
// of `owner`, deleted when closed.
using TKbdEditorFactory = std::function<QWidget *(TTouckKbdForm &owner, TTRKeyboardDef &keyboard, const TKbdEditorEvents &events)>;
// The visual keyboard editor registers itself here; empty: a read-only view of the keyboard.
void SetKeyboardEditorFactory(TKbdEditorFactory factory);

// Page 20, "Touch keyboards": the keyboards in a tree by group, by template or as a list, filtered
// by product, till function, station and concept; the focused keyboard in a keyboard frame (which
// fills keyboards with a product group); groups and keyboards added, changed and deleted through
// their editors; the layout window of a keyboard, whose key changes the page stores; and the
// preview of a menu-of-the-day section. Keyboard tables that can not be read leave the page with
// their error and without Add, Change and Erase.
class TTouckKbdForm : public TFormCustomWithSidePanels {
public:
    // `databaseName`: where the keyboard, picture and function tables lie (alias or folder);
    // `retailFolder` empty: the data module's; `products` null: the program's list.
    explicit TTouckKbdForm(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"),
                           const QString &retailFolder = QString(), TProductsList *products = nullptr);
    ~TTouckKbdForm() override;

    void OpenView() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;

    // --- the tree ---
    int ViewMode() const;
    void SetViewMode(int mode);
    void UpdateKbdTree();
    // Inserts the keyboard's node under its parent and scrolls to it; null when it has no parent.
    TKbdTreeNode *InsertKbdToTree(TTRKeyboardDef *keyboard, bool focus);
    TKbdTreeNode *FocusedNode() const;
    void FocusNode(TKbdTreeNode *node);
    // The keyboard shown in the frame; null for none.
    TTRKeyboardDef *CurrentKeyboard() const;
    bool KbdValid(const TTRKeyboardDef &keyboard) const;
    bool KeyboardGroupValid(const TKbdGroup &group) const;

    // --- the filters ---
    void SetSeekProduct(int plu, const QString &name);
    void SetSeekFunction(int function, const QString &name);
    void ChooseProduct();
    void ChooseFunction();
    void LookupKeyboard();
    bool ConceptFilterActive() const { return FConceptFilterActive; }

    // --- commands (each checks the user's right itself) ---
    std::unique_ptr<QMenu> AddMenu();
    std::unique_ptr<QMenu> ChangeMenu();
    void AddGroup();
    void AddKeyboard();
    void ChangeGroup();
    void ChangeKeyboardProperties();
    void ChangeKeyboardLayout();
    void TreeDoubleClicked();
    void DeleteFocused();

    // --- the layout windows ---
    void ChangeKeyboard(TTRKeyboardDef *keyboard);
    void ChangeVirtualKeyboard(TTRKeyboardDef *keyboard);
    void EditKeyboard(int keyboardID);
    void EditMODKeyboard(TTRKeyboardDef *keyboard, TTRKeyDef *key, int sectionID);
    TTRKeyboardDef *VirtualKeyboard() const { return FVirtKeyb.get(); }
    // The picture a key shows; null when none (a picture that can not be read is logged once).
    QImage OnGetKeyImage(const TTRKeyDef &key);
    // The key pictures of the picture table; null before they are loaded.
    TTRKeyImageList *ItemImageList() const { return FItemImageList.get(); }
    // What the key tables' texts hold, for the key editor's boxes.
    TKeyTextWidths KeyTextWidths() const;

    // --- key changes of a layout window ---
    void KeyAdded(int kbdID, TTRKeyDef &key);
    void KeyChanged(int kbdID, TTRKeyDef &key);
    void KeyDeleted(int kbdID, int keyID);
    void KeyScaled(int kbdID, TTRKeyDef &key);
    void KeyMoved(int kbdID, TTRKeyDef &key, TTRKeyDef *oldDef, int oldID);

    // A key of the page's grid pressed with Ctrl: a keyboard switch key focuses its keyboard.
    void KeyPressedWithCtrl(int buttonID);

    TTRKeyboardList &KbdList() const { return *FKbdList; }
    TKbdGroupList &KbdGroupList() const { return *FKbdGroupList; }
    TKbdTreeRows &TreeSource() const { return *FSource; }
    const QString &LoadError() const { return FLoadError; }
    TKeyboardFrame *KbdFrame() const { return FKbdFrame; }
    QTreeView *Tree() const { return FTree; }
    QTabBar *ViewTabs() const { return FViewTabs; }
    QLineEdit *ProdSeekEdit() const { return FProdSeekEdit; }
    QLineEdit *FuncSeekEdit() const { return FFuncSeekEdit; }
    TFramePosValidityForFilters *PosFrame() const { return FPosFrame; }
    TFrameConceptCheckTree *ConceptFrame() const { return FConceptFrame; }
    QDockWidget *PosPanel() const { return FPosPanel; }
    QDockWidget *ConceptsPanel() const { return FConceptsPanel; }
    QLabel *ErrorLabel() const { return FErrorLabel; }
    int SeekPLU() const { return FSeekPLU; }
    int SeekFunc() const { return FSeekFunc; }
    // The open layout windows.
    QList<QWidget *> EditorWindows() const;

    // Today's date for the section preview; tests set their own.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };
    // The computer's beep; tests count them.
    std::function<void()> Beep;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadImages();
    void OpenImagesTable();
    void FocusChanged();
    void ShowKeyboard(TTRKeyboardDef *keyboard);
    void HideKeyboard();
    void SetMarker(QDockWidget *panel, bool active);
    bool HasRight(int command) const;
    bool ConfirmInheritors(const TTRKeyboardDef &keyboard) const;
    void OpenEditor(TTRKeyboardDef *keyboard, bool withEvents);
    void CloseEditor(TTRKeyboardDef *keyboard);
    // Runs one store of the keyboard tables; a failure is shown ("Can not <action>. Reason: ...")
    // and answers false, the change staying in memory.
    bool RunStore(const QString &action, const std::function<bool()> &store);
    TKbdTreeNode *FocusedTop() const;
    QImage ProductPicture(int plu);

    QString FDatabaseName;
    QString FRetailFolder;
    TProductsList *FProducts;
    std::unique_ptr<TKeyboardStore> FStore;
    std::unique_ptr<TKbdGroupList> FKbdGroupList;
    std::unique_ptr<TTRKeyboardList> FKbdList;
    std::unique_ptr<TKbdTreeRows> FSource;
    std::unique_ptr<TTRKeyboardDef> FVirtKeyb;
    std::unique_ptr<TTRKeyImageList> FItemImageList;
    std::unique_ptr<TTRKeyImageList> FFuncImageList;
    std::unique_ptr<TTable> FImagesTable;
    std::unique_ptr<QMenu> FMenu;
    QImage FBufBmp;
    QSet<int> FReportedPictures;   // key pictures and products (negative) logged once
    QString FLoadError;
    int FCurrentKbd = 0;
    int FSeekPLU = 0;
    int FSeekFunc = 0;
    bool FConceptFilterActive = false;
    bool FConceptsInUse = false;
    bool FRunning = false;
    bool FErrorShown = false;
    bool FRebuilding = false;
    std::vector<int> FStoredFollowOns;
    std::vector<QPointer<QWidget>> FEditors;

    TKeyboardFrame *FKbdFrame;
    QTreeView *FTree;
    QTabBar *FViewTabs;
    QLabel *FErrorLabel;
    QDockWidget *FKeyboardsPanel;
    QLineEdit *FProdSeekEdit;
    QLineEdit *FFuncSeekEdit;
    TFramePosValidityForFilters *FPosFrame = nullptr;
    TFrameConceptCheckTree *FConceptFrame = nullptr;
    QDockWidget *FPosPanel = nullptr;
    QDockWidget *FConceptsPanel = nullptr;
};
