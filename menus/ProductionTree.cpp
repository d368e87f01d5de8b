/*
 * Lays a display and editing layer over the data source of a production list, so that its lines
 * can be shown in a tree. The table ColumnDefs fixes the order, tags, captions and widths of the
 * columns, and the rest of the code recognises a column by its tag. TProductionTreeModel formats
 * quantities, colours rows and decides through CellEditable what may be changed.
 * TProductionQtyDelegate supplies the matching number editor, and SetupProductionTree joins model,
 * widths and delegate to a view.
 */
#include "menus/ProductionTree.h"

#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "menus/Production.h"
#include "products/ProductsList.h"

#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QTreeView>
#include <cmath>

namespace ProductionTreeDetail {

// Caption is the untranslated text. It is translated each time ProductionColumns runs, so calling
// that again after a language change renews the heads.
struct TColumnDef {
    int Tag;
    const char *Caption;
    int Width;
};

// The position in this table is the column number of the model, so tags, captions and widths move
// together when an entry is moved. A tag may appear once only, as ColumnOf stops at the first
// match.
const TColumnDef ColumnDefs[] = {
    {3, "Product", 220}, {1, "PLU", 60}, {2, "Article", 80}, {pvUnits, "Units", 70},
    {pvRest, "Rest", 60}, {pvStockRest, "Stock rest", 70}, {pvRecept, "Recipe", 60}, {pvPlan, "Plan", 60},
    {pvAdvise, "Advise", 60}, {pvToProduce, "To produce", 75}, {pvUse, "Use", 60}, {pvDone, "Done", 45},
};

// The range test leans on the numeric order of the tags: one with a value from pvRest to
// pvToProduce gets right alignment, blank zeros and the number editor.
bool IsQuantity(int tag)
{
    return (tag >= pvRest && tag <= pvToProduce) || tag == pvUse;
}

} // namespace ProductionTreeDetail

using namespace ProductionTreeDetail;

std::vector<TqColumn> ProductionColumns()
{
    std::vector<TqColumn> columns;
    for (const TColumnDef &def : ColumnDefs) {
        TqColumn column{.Tag = def.Tag, .Caption = Translate(QString::fromLatin1(def.Caption))};
        if (def.Tag == pvDone)
            column.Kind = TqColumnKind::Flag;
        else if (def.Tag == 1)
            column.Kind = TqColumnKind::Integer;
        else if (IsQuantity(def.Tag))
            column.Alignment = Qt::AlignRight | Qt::AlignVCenter;
        columns.push_back(std::move(column));
    }
    return columns;
}

// The columns are set before the source is attached, so the proxy has them from the start. The
// list is kept in use and must outlive the model.
TProductionTreeModel::TProductionTreeModel(TProductionList &list, QObject *parent) : QIdentityProxyModel(parent), FList(list)
{
    list.DataSource().SetColumns(ProductionColumns());
    setSourceModel(&list.DataSource());
}

int TProductionTreeModel::ColumnOf(int tag)
{
    for (int column = 0; column < int(std::size(ColumnDefs)); ++column)
        if (ColumnDefs[column].Tag == tag)
            return column;
    return -1;
}

int TProductionTreeModel::TagOf(int column) const
{
    return column >= 0 && column < int(std::size(ColumnDefs)) ? ColumnDefs[column].Tag : 0;
}

// The index belongs to the proxy and has to be mapped before the data source can resolve it. The
// cast relies on that source holding only TProduction objects.
TProduction *TProductionTreeModel::LineOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    return static_cast<TProduction *>(FList.DataSource().ObjectOfIndex(mapToSource(index)));
}

QModelIndex TProductionTreeModel::IndexOf(const TProduction *line, int column) const
{
    const QModelIndex first = mapFromSource(FList.DataSource().IndexOfObject(line));
    return first.isValid() ? first.siblingAtColumn(column) : QModelIndex();
}

// Follows the rules of CellEditable, apart from FEditable: the used quantity on an ingredient
// line, the quantity to produce on a root line, and the tick once that line is done and its
// quantity locked. 0 means no column.
int TProductionTreeModel::FocusTag(const TProduction *line) const
{
    if (!line || FList.GetReadOnly())
        return 0;
    if (!line->IsRoot())
        return pvUse;
    return line->Done() ? pvDone : pvToProduce;
}

// The one rule for editing, shared by flags and setData. The tick stays editable on a root line
// that is done, so it can be taken off, which opens the quantity to produce again.
bool TProductionTreeModel::CellEditable(const TProduction *line, int tag) const
{
    if (!FEditable || !line || FList.GetReadOnly())
        return false;
    if (!line->IsRoot())
        return tag == pvUse;
    return tag == pvDone || (tag == pvToProduce && !line->Done());
}

QString TProductionTreeModel::QuantityText(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const double number = value.toDouble();
    const int decimals = FList.PackageView() ? 3 : 0;
    // Zero shows blank; so does what rounds to zero in the decimals shown.
    const double scale = std::pow(10.0, decimals);
    // With 0 decimals 0.4 rounds to 0 and shows blank, while 0.6 shows as 1. In package view
    // 0.0004 * 1000 = 0.4 is blank, and 0.0006 shows as 0.001.
    if (std::llround(std::fabs(number) * scale) == 0)
        return {};
    return QString::number(number, 'f', decimals);
}

QVariant TProductionTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int tag = TagOf(index.column());
    switch (role) {
    case Qt::DisplayRole:
        if (IsQuantity(tag))
            return QuantityText(QIdentityProxyModel::data(index, Qt::EditRole));
        break;
    case Qt::CheckStateRole:
        // An empty check state draws no box, so ingredient lines show none in this column.
        if (tag == pvDone) {
            const TProduction *line = LineOf(index);
            if (!line || !line->IsRoot())
                return {};
        }
        break;
    case Qt::BackgroundRole: {
        const TProduction *line = LineOf(index);
        if (!line)
            return {};
        if (line->IsRoot())
            return RootColor;
        return line->Product() && line->Product()->IsProduction() ? ProductionColor : DefaultColor;
    }
    case Qt::ForegroundRole:
        if (TextColor.isValid())
            return TextColor;
        break;
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}

// Tested here as well, because setData can be called without flags having been asked first.
bool TProductionTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!CellEditable(LineOf(index), TagOf(index.column())))
        return false;
    return QIdentityProxyModel::setData(index, value, role);
}

Qt::ItemFlags TProductionTreeModel::flags(const QModelIndex &index) const
{
    // The source's own edit flags are dropped first, so only CellEditable can grant them. The Done
    // column gets the check flag alone: it is toggled in place and opens no editor.
    Qt::ItemFlags result = QIdentityProxyModel::flags(index) & ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    if (!index.isValid())
        return result;
    const int tag = TagOf(index.column());
    if (CellEditable(LineOf(index), tag))
        result |= tag == pvDone ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return result;
}

// Gives the tag along with the header, so code that knows only a column number, such as the
// delegate, can tell which column it has.
QVariant TProductionTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == TreeColumnTagRole)
        return TagOf(section);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// --- the quantity editor ---

TProductionQtyDelegate::TProductionQtyDelegate(TProductionTreeModel &model, QObject *parent) : QStyledItemDelegate(parent), FModel(model)
{
}

QWidget *TProductionQtyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!IsQuantity(FModel.headerData(index.column(), Qt::Horizontal, TreeColumnTagRole).toInt()))
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *editor = new QDoubleSpinBox(parent);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The same decimals as in QuantityText, so the editor and the cell show a quantity alike.
    editor->setDecimals(FModel.List().PackageView() ? 3 : 0);
    // A new spin box accepts only 0 to 99.99; this range lets larger and negative quantities
    // through.
    editor->setRange(-1e9, 1e9);
    return editor;
}

void TProductionQtyDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
        spin->setValue(index.data(Qt::EditRole).toDouble());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void TProductionQtyDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor)) {
        // Takes over text that was typed but not yet turned into a value.
        spin->interpretText();
        // QString::number writes a dot whatever the locale: 2.5 with three decimals is passed on
        // as "2.500".
        model->setData(index, QString::number(spin->value(), 'f', spin->decimals()), Qt::EditRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

void SetupProductionTree(QTreeView &tree, TProductionTreeModel &model)
{
    // The model comes first, because the header has no sections to size without it.
    tree.setModel(&model);
    tree.setUniformRowHeights(true);
    // The model colours rows by the kind of line, which striping would confuse.
    tree.setAlternatingRowColors(false);
    tree.setSelectionBehavior(QAbstractItemView::SelectRows);
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
    for (int column = 0; column < int(std::size(ColumnDefs)); ++column)
        tree.header()->resizeSection(column, ColumnDefs[column].Width);
    // A view does not own its delegate; with the tree as parent it is deleted together with the
    // tree.
    tree.setItemDelegate(new TProductionQtyDelegate(model, &tree));
}
