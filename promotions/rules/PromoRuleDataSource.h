#pragma once
#include "foundation/qDataSources.h"
#include "promotions/rules/RuleHandles.h"
#include "promotions/rules/RuleLoader.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <unordered_set>

class QItemSelectionModel;
class QTreeView;

// A click on a sentence word: the link and where the mouse was.
using TRuleLinkClickEvent = std::function<void(TRuleWordLink *link, int x, int y)>;

// The tree of one rule set's sentences, one row per line, nested sets' lines below their line, and
// the holder of one edit of that set: lines added and deleted in memory, the stored objects to
// delete on saving and to read back on cancelling.
class TPromoRuleDataSource : public TqTreeDataSource {
public:
    explicit TPromoRuleDataSource(TRuleSet *ruleSet, QObject *parent = nullptr);
    ~TPromoRuleDataSource() override;

    TRootRuleHandle *RootRuleHandle() const { return FRootRuleHandle.get(); }
    bool Editable() const { return FEditable; }
    void SetEditable(bool value);
    TRuleIdLists &DeleteLists();
    TRuleIdLists &UndoLists();
    TRuleEngine *GetRuleEngine() const;

    // The focus is the current index of this selection model (the tree list's).
    void SetSelectionModel(QItemSelectionModel *model) { FSelection = model; }
    TLineRuleHandle *FocusedHandle() const;
    void SetFocus(TLineRuleHandle *handle);
    TLineRuleHandle *GetRecordHandleByRuleSetLine(const TRuleSetLine *line) const;
    void FocusRecordByRuleSetLine(const TRuleSetLine *line);

    // A new AND-joined line of that type: into the focused nested set, after the focused line's
    // set, or at the end of the top-level set.
    TLineRuleHandle *AddNew(TRuleType *ruleType);
    // Deletes the focused line (a beep without one) and focuses the row nearest to it.
    void Delete();
    void DeleteLine(TLineRuleHandle *item);
    void DeleteRuleSetLine(TRuleSetLine *line);
    void DeleteRuleSet(TRuleSet *ruleSet);
    void ClearRules();

    bool GetModified() const;
    void Save(TRuleSaver &saver);
    void SaveDeletedItems(TRuleSaver &saver);
    // Drops the edited set from memory and reads back what was stored when editing began.
    void Cancel(TRuleLoader &loader);

    TRuleLinkClickEvent OnRuleLogicalOperatorLinkClick;
    TRuleLinkClickEvent OnRuleOperatorLinkClick;
    TRuleLinkClickEvent OnRuleValueLinkClick;
    TRuleLinkClickEvent OnRuleObjectValueLinkClick;
    TRuleLinkClickEvent OnRuleModifierLinkClick;
    void DoRuleLogicalOperatorLinkClick(TRuleWordLink *link, int x, int y) { Raise(OnRuleLogicalOperatorLinkClick, link, x, y); }
    void DoRuleOperatorLinkClick(TRuleWordLink *link, int x, int y) { Raise(OnRuleOperatorLinkClick, link, x, y); }
    void DoRuleValueLinkClick(TRuleWordLink *link, int x, int y) { Raise(OnRuleValueLinkClick, link, x, y); }
    void DoRuleObjectValueLinkClick(TRuleWordLink *link, int x, int y) { Raise(OnRuleObjectValueLinkClick, link, x, y); }
    void DoRuleModifierLinkClick(TRuleWordLink *link, int x, int y) { Raise(OnRuleModifierLinkClick, link, x, y); }

    // The handle's row (column 0); invalid for the root or none.
    QModelIndex IndexOfHandle(const TRuleHandle *handle, int column = 0) const;
    static TLineRuleHandle *HandleOfIndex(const QModelIndex &index);
    void RepaintHandle(const TLineRuleHandle *handle);

    // The tree is served through the root and its children only.
    int GetRecordCount() const override { return 0; }
    QVariant GetValue(int recordHandle, int itemHandle) const override;
    void SetValue(int recordHandle, int itemHandle, const QVariant &value) override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int, Qt::SortOrder) override {}

private:
    void Raise(const TRuleLinkClickEvent &event, TRuleWordLink *link, int x, int y) const
    {
        if (FEditable && event)
            event(link, x, y);
    }
    const TRuleHandle *HandleOrRoot(const QModelIndex &index) const;

    std::unique_ptr<TRootRuleHandle> FRootRuleHandle;
    bool FEditable = false;
    std::unique_ptr<TRuleIdLists> FDeleteLists;
    std::unique_ptr<TRuleIdLists> FUndoLists;
    QPointer<QItemSelectionModel> FSelection;
    std::unordered_set<const TRuleSet *> FDeleting;   // the sets DeleteRuleSet is in
};

// Paints each row of a tree view over a TPromoRuleDataSource through its line handle and passes
// the mouse over the rows to the handles (hover, cursor, clicks on words).
class TRuleSentenceDelegate : public QStyledItemDelegate {
public:
    TRuleSentenceDelegate(QTreeView *view, TPromoRuleDataSource *source);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeView *FView;
    QPointer<TPromoRuleDataSource> FSource;
};
