#pragma once
#include "foundation/qBaseClasses.h"
#include "foundation/qComputedRows.h"

#include <functional>
#include <vector>

class QDockWidget;
class QPoint;
class QTreeView;
class TFrameConcepts;
class TMenu;
class TMenuFilter;
class TMenuList;

// The template list as a tree of computed rows: each template by name (column 0), its products
// below it with "PLU", "Article", "Description" and "Price" (a price of 0 blank). Follows the
// list: any change of the list or its grid computes the rows again, in name order until the view
// sorts. A row's key is its template's position in the list; templates drag as that position.
class TMenuTemplateRows : public TqComputedRows, public TqListSource {
public:
    static const QString MimeType;

    explicit TMenuTemplateRows(TMenuList &list, QObject *parent = nullptr);
    ~TMenuTemplateRows() override;

    // The template of a row, or of a product row's parent; nullptr for none.
    TMenu *MenuOf(const QModelIndex &index) const;
    // The list position of that template; -1 for none.
    int ListIndexOf(const QModelIndex &index) const;
    QModelIndex IndexOfMenu(const TMenu *menu) const;
    // Whether a drag may start now (the page's Add command); unset: always.
    std::function<bool()> CanDrag;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // Reads the list again.
    void Refresh();

    void OnDeleteObject(TqObject *) override { Clear(); }
    void DataChanged(TqObject *) override { Refresh(); }
    void ListClearing() override { Clear(); }
    void ListDestroying() override;

private:
    TMenuList *FList;
};

// Shows the templates in a tree view: one column per value, whole rows selected, sorted by a
// click on a caption.
void SetupTemplateTree(QTreeView &view, TMenuTemplateRows &model);
// The template list position carried by a drag; -1 when it carries none.
int DraggedTemplate(const class QMimeData *data);

// A week grid's view port taking dragged templates: a drag is accepted over a row `canDrop` allows,
// a drop runs `drop` (template position, row). False for events that are not drags or drops.
struct TTemplateDropTarget {
    std::function<int(const QPoint &viewportPos)> RowAt;
    std::function<bool(int row)> CanDrop;
    std::function<bool(int templateIndex, int row)> Drop;
};
bool HandleTemplateDrop(const TTemplateDropTarget &target, class QEvent *event);

// The menu pages' concept filter: the frame's choice copied into `filter`, and the panel marked
// while the frame filters.
void ReadConceptFrame(const TFrameConcepts &frame, TMenuFilter &filter, QDockWidget &panel);
