/*
 * Builds the function tree from the tables and the payment list, and shows it. LoadFuncTree makes
 * the TFuncItem nodes, linked to their roots by ID and parent ID, and SetFuncItemLook fills the
 * parts that come from the key look. TFuncTreeSource then serves the nodes as columns, icons and
 * fonts, and TFuncHtmlDelegate lays out the descriptions. The Deleted flag of an item drives both
 * its struck-out look and the filter. SetupFuncTreeView joins a view to a source and needs that
 * source to stay alive while the view uses it.
 */
#include "keyboards/FuncTree.h"

#include "foundation/LanguageManager.h"
#include "till-config/PaymentList.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTextDocument>
#include <QTreeView>
#include <algorithm>

// The value numbers are the column tags given in the TFuncTreeSource constructor, so the two must
// change together. Tag 2, the first column, is not handled here and goes to the base class.
QVariant TFuncItem::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case ValCaption: return Caption;
    case ValDescription: return Description;
    default: return TqTreeObject::GetValue(valueIndex);
    }
}

TFuncTreeSource::TFuncTreeSource(TqObjectList *list, QObject *parent) : TqTreeDataSource(list, parent)
{
    // Stands in for a missing picture so that all function names start at the same indent. The
    // format needs an alpha channel, and the fill is needed because a new QImage has undefined
    // pixels.
    FEmptyIcon = QImage(16, 16, QImage::Format_ARGB32);
    FEmptyIcon.fill(Qt::transparent);
    SetColumns({{.Tag = 2, .Caption = Translate(QStringLiteral("Functions"))},
                {.Tag = TFuncItem::ValCaption, .Caption = Translate(QStringLiteral("Key caption"))},
                {.Tag = TFuncItem::ValDescription, .Caption = Translate(QStringLiteral("Description"))}});
}

QVariant TFuncTreeSource::data(const QModelIndex &index, int role) const
{
    const TFuncItem *item = index.isValid() ? ItemOfIndex(index) : nullptr;
    if (!item)
        return TqTreeDataSource::data(index, role);
    switch (role) {
    case Qt::DecorationRole:
        // Roots get no picture at all, not even the empty one, and neither do the other columns.
        if (index.column() == 0 && !item->IsRoot())
            return item->Icon.isNull() ? FEmptyIcon : item->Icon;
        return {};
    case Qt::FontRole:
        if (item->Deleted) {
            QFont font = QApplication::font();
            font.setStrikeOut(true);
            return font;
        }
        if (item->IsRoot()) {
            QFont font = QApplication::font();
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        // Without the mark an empty value is returned, which leaves the text colour to the view's
        // palette.
        return item->Deleted ? QVariant(QColor(Qt::gray)) : QVariant();
    default: return TqTreeDataSource::data(index, role);
    }
}

bool TFuncDeletedFilter::Accept(TqObject *object)
{
    const auto *item = dynamic_cast<const TFuncItem *>(object);
    // Roots never get the mark in LoadFuncTree, so they stay visible even when all their functions
    // are hidden. An object of another type passes too.
    return ShowDeleted || !item || !item->Deleted;
}

namespace FuncTreeImpl {

bool IsHtmlCell(const QModelIndex &index, QString &text)
{
    // The text is filled in either case, but callers use it only on true. The prefix, compared
    // with regard to case, is the one FuncDescriptionHtml writes.
    text = index.data(Qt::DisplayRole).toString();
    return text.startsWith(QLatin1String("<html>"));
}

// Used for both measuring and painting, so that the row height fits the lines as they are drawn.
// The floor of 20 keeps the text width positive in a very narrow column; QTextDocument takes -1 as
// no wrapping at all.
void PrepareDocument(QTextDocument &document, const QString &html, const QFont &font, int width)
{
    document.setDefaultFont(font);
    document.setDocumentMargin(2);
    document.setHtml(html);
    document.setTextWidth(std::max(width, 20));
}

} // namespace FuncTreeImpl

void TFuncHtmlDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QString text;
    if (!FuncTreeImpl::IsHtmlCell(index, text)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The style draws only the background, selection and focus; with the text left in, the raw
    // markup would appear under the formatted document.
    cell.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    QTextDocument document;
    FuncTreeImpl::PrepareDocument(document, text, cell.font, option.rect.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = cell.palette;
    // The layout takes its default text colour from this palette, so a selected row needs the
    // highlighted colour put there. In other rows the cell's own colour stays, which is grey for a
    // deleted function.
    context.palette.setColor(QPalette::Text, option.state & QStyle::State_Selected
                                                 ? cell.palette.color(QPalette::HighlightedText)
                                                 : cell.palette.color(QPalette::Text));
    painter->save();
    // The document draws from its own origin, so the painter moves to the cell's corner first and
    // the clip is given in cell coordinates. Save and restore keep both from reaching the next
    // cell.
    painter->translate(option.rect.topLeft());
    painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize TFuncHtmlDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QString text;
    if (!FuncTreeImpl::IsHtmlCell(index, text))
        return QStyledItemDelegate::sizeHint(option, index);
    const auto *view = qobject_cast<const QTreeView *>(option.widget);
    // The height depends on where the lines wrap, so the column's present width is asked of the
    // view; the option's rectangle serves only for other widgets.
    const int width = view ? view->columnWidth(index.column()) : option.rect.width();
    QTextDocument document;
    FuncTreeImpl::PrepareDocument(document, text, option.font, width);
    return QSize(width, int(document.size().height()));
}

QImage FuncIcon(const QByteArray &blob, int number)
{
    const QImage picture = FuncImagePicture(blob, number);
    if (picture.isNull())
        return {};
    // The picture is stretched to a square: 64 x 32 also becomes 16 x 16. A null picture has
    // returned above and is later shown as the empty icon.
    return picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The item's ID and kind must be set before the call, since both are read here. Description is not
// touched.
void SetFuncItemLook(TFuncItem &item, const QString &name, const TFuncLook *look)
{
    item.Deleted = look && look->Deleted();
    item.Icon = look ? FuncIcon(look->Image, item.ID()) : QImage();
    // A payment method shows its key caption as its name and leaves the caption column empty: a
    // title of "Card", CR LF, "EUR" gives the name "Card EUR". A blank title falls back to the
    // given name.
    if (item.Kind() == frkPayment) {
        const QString title = look ? FuncCaptionLine(look->Title).trimmed() : QString();
        item.SetName(title.isEmpty() ? name : title);
        item.Caption.clear();
        return;
    }
    item.SetName(name);
    if (!look) {
        item.Caption.clear();
        return;
    }
    const QString caption = FuncCaptionLine(look->Title).trimmed();
    // A row with a blank title shows the function's name as its caption, while a function without
    // a row shows none.
    item.Caption = caption.isEmpty() ? name : caption;
}

void LoadFuncTree(TqObjectList &list, TFuncTables &tables, const TPaymentList *payments, bool listDeleted)
{
    // All looks are read once into a hash, so that no function needs its own search in FUNCIMG.
    // The row pointers used below point into this hash.
    const QHash<int, TFuncLook> looks = tables.Looks();
    list.BeginUpdate();
    list.Clear();
    const auto addRoot = [&list](TFuncRootKind kind, const char *text) {
        auto root = std::make_unique<TFuncItem>();
        // Roots take the IDs -1, -2 and -3, which can not meet the function numbers, as those
        // start at 1. They go straight into the list, ahead of all functions.
        root->SetID(-kind);
        root->SetParentID(0);
        root->FKind = kind;
        root->SetName(Translate(QLatin1String(text)));
        list.Add(std::move(root));
    };
    std::vector<std::unique_ptr<TFuncItem>> items;
    const auto addFunction = [&](TFuncRootKind kind, int number, const QString &name, const QString *description) {
        const auto look = looks.constFind(number);
        const TFuncLook *row = look == looks.constEnd() ? nullptr : &*look;
        // Only a look row can carry the mark, so a function without one is always listed.
        if (!listDeleted && row && row->Deleted())
            return;
        auto item = std::make_unique<TFuncItem>();
        item->SetID(number);
        item->SetParentID(-kind);
        item->FKind = kind;
        SetFuncItemLook(*item, name, row);
        if (description)
            item->Description = FuncDescriptionHtml(*description);
        items.push_back(std::move(item));
    };

    addRoot(frkInternal, "Internal functions");
    for (const TInternalFunc &function : tables.InternalFunctions())
        addFunction(frkInternal, function.Number, function.Name, &function.Description);
    addRoot(frkExternal, "External functions");
    for (const TExternalFunc &function : tables.ExternalFunctions())
        addFunction(frkExternal, function.Number(), function.Name, &function.Description);
    if (payments) {
        addRoot(frkPayment, "Payment methods");
        for (int i = 0; i < payments->Count(); ++i) {
            const auto *method = dynamic_cast<const TPaymentInfo *>(payments->Items(i));
            // A method deleted in the payment list is left out whatever listDeleted says; that
            // switch concerns only the mark in the key look.
            if (method && !method->Deleted())
                addFunction(frkPayment, method->FunctionNumber(), method->Description(), nullptr);
        }
    }
    // Functions are ordered by kind and then by name in the user's locale; equal names keep the
    // order in which they were read.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        if (a->Kind() != b->Kind())
            return a->Kind() < b->Kind();
        return QString::localeAwareCompare(a->Name(), b->Name()) < 0;
    });
    for (auto &item : items)
        list.Add(std::move(item));
    list.EndUpdate();
}

void SetupFuncTreeView(QTreeView &view, TFuncTreeSource &source)
{
    // The model comes first because the header has no sections to resize before it.
    view.setModel(&source);
    // The view does not take ownership of a delegate, so the view is made its parent to have it
    // deleted.
    view.setItemDelegate(new TFuncHtmlDelegate(&view));
    // Wrapped descriptions give rows of different heights, which uniform heights would cut to one.
    view.setUniformRowHeights(false);
    view.setWordWrap(true);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, the view sends its entered signal only while a mouse button is held.
    view.setMouseTracking(true);
    view.setIconSize(QSize(16, 16));
    view.header()->resizeSection(0, 220);
    view.header()->resizeSection(1, 180);
    view.header()->setStretchLastSection(true);
    // A description's height follows its column's width.
    QObject::connect(view.header(), &QHeaderView::sectionResized, &view, [&view] { view.doItemsLayout(); });
    // Moving the mouse over an item selects it.
    QObject::connect(&view, &QAbstractItemView::entered, &view, [&view](const QModelIndex &index) {
        // The current index is set along with the selection, as it is the current index that tells
        // a form which function is meant.
        view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
    // Expands only what the source holds now; after a reload the caller has to expand again.
    view.expandAll();
}
