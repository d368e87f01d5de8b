/*
 * Shows a picture library as cards beside a group tree and lets the user narrow and sort them. The
 * model keeps a snapshot record per card and looks the picture up by ID when one is needed; the
 * filter proxy decides which records show and in what order; the delegate draws them and the view
 * turns presses on a card's small buttons into callbacks. The form joins these parts: a tree
 * selection, a name search or a button choice becomes a condition in the proxy plus a readable
 * text kept beside it, and the two must change together. View indexes belong to the proxy while
 * record numbers belong to the model, so every crossing needs mapToSource or mapFromSource.
 */
#include "keyboards/frmBasicImageSearch.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/zrGraphicsUtils.h"
#include "keyboards/dmData.h"
#include "platform/os/Exception.h"
#include "keyboards/frameKBGroupTree.h"
#include "platform/ui/DamageNote.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace BasicImageSearchImpl {

// Serves both as the search box's minimum height and as the height Search gives it when it opens a
// collapsed box.
constexpr int SearchBoxMinHeight = 84;

// Every group below `group` depth-first, each after its own sub-groups, then the group itself; a
// cycle in stored parents ends the walk.
void CollectGroupTree(TDbImageGroupItem *group, QSet<const TDbImageGroupItem *> &seen, QSet<int> &ids)
{
    // Without this check two groups that name each other as parent would recurse without end.
    if (seen.contains(group))
        return;
    seen.insert(group);
    for (TDbImageGroupItem *child : group->GetChildList())
        CollectGroupTree(child, seen, ids);
    ids.insert(group->Id);
}

// The drop-down list of a filter button: Escape closes it without a choice.
class TRowFilterList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // ShowRowFilter sets WA_DeleteOnClose on the list, so closing it here also frees it and clears
    // the form's QPointer.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            close();
        else
            QListWidget::keyPressEvent(event);
    }
};

// The same caption starts a condition text and stands alone as the tip of a row without a
// condition.
QString RowCaption(TCardRow row)
{
    return Translate(row == TCardRow::Group ? QStringLiteral("Group") : QStringLiteral("Name"));
}

// The label is returned without a parent; the layout it is added to gives it one and so takes over
// its lifetime.
QLabel *PanelTitle(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace BasicImageSearchImpl

using namespace BasicImageSearchImpl;

// --- cards ----------------------------------------------------------------------------------

TImageCardModel::TImageCardModel(TPluginData &data, QObject *parent) : QAbstractListModel(parent), FData(data) {}

// A flat list: a valid parent is a card, and cards have no children.
int TImageCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRecords.size());
}

// Name and group ID come from the record, so a changed picture shows only after Rewrite or Fill.
// The group's name is looked up on each call and is empty when no group has the ID.
QVariant TImageCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(FRecords.size()))
        return {};
    const TRecord &record = FRecords[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return record.Name;
    case Qt::ToolTipRole:
        return record.Name;
    case PictureIdRole:
        return record.PictureId;
    case GroupIdRole:
        return record.GroupId;
    case GroupNameRole:
        return GroupName(record.GroupId);
    default:
        return {};
    }
}

Qt::ItemFlags TImageCardModel::flags(const QModelIndex &index) const
{
    // Only a real card can be dragged; an invalid index keeps just the base flags.
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

TImageCardModel::TRecord TImageCardModel::RecordOf(const TDbImageItem &picture)
{
    return {picture.Id, picture.Name, picture.GroupId};
}

// Rebuilds the records in library order. The reset makes views and the proxy drop the indexes they
// hold, so selection and focus do not survive it.
void TImageCardModel::Fill()
{
    beginResetModel();
    FRecords.clear();
    TDbImageItemList &pictures = FData.ImageItemList();
    FRecords.reserve(size_t(pictures.Count()));
    for (int i = 0; i < pictures.Count(); ++i)
        FRecords.push_back(RecordOf(*pictures.Images(i)));
    endResetModel();
}

// The new record goes to the end, so existing record numbers stay valid. Attached views require
// beginInsertRows before the vector grows; with 5 records the new row is 5, which is also the
// return value.
int TImageCardModel::Append(const TDbImageItem &picture)
{
    const int row = int(FRecords.size());
    beginInsertRows({}, row, row);
    FRecords.push_back(RecordOf(picture));
    endInsertRows();
    return row;
}

// A record out of range is ignored, so the -1 that FocusedRecord gives for no card does nothing.
// dataChanged makes the proxy test the card against the filter again, so it may move or vanish
// from the view.
void TImageCardModel::Rewrite(int record, const TDbImageItem &picture)
{
    if (record < 0 || record >= int(FRecords.size()))
        return;
    FRecords[size_t(record)] = RecordOf(picture);
    emit dataChanged(index(record), index(record));
}

// Later records move down by one, so record numbers held by a caller go stale. To remove several,
// go from the highest to the lowest: removing 2 and then 5 would hit the former record 6.
void TImageCardModel::Remove(int record)
{
    if (record < 0 || record >= int(FRecords.size()))
        return;
    beginRemoveRows({}, record, record);
    FRecords.erase(FRecords.begin() + record);
    endRemoveRows();
}

// Looks up by ID rather than by position, so the order of records need not match the order of the
// library. Null for a record out of range.
TDbImageItem *TImageCardModel::Picture(int record) const
{
    if (record < 0 || record >= int(FRecords.size()))
        return nullptr;
    return FData.ImageItemList().ImageById(FRecords[size_t(record)].PictureId);
}

QString TImageCardModel::GroupName(int groupId) const
{
    const TDbImageGroupItem *group = FData.ImageGroupItemList().GroupById(groupId);
    return group ? group->Name : QString();
}

// No group set means that no group condition applies, whereas an empty set would hide every card.
// An empty name part matches every name.
void TImageCardFilter::SetConditions(std::optional<QSet<int>> groupIds, const QString &namePart)
{
    FGroupIds = std::move(groupIds);
    FNamePart = namePart;
    FGroupValue.reset();
    FNameValue.reset();
    invalidateFilter();
}

// The row's other condition is cleared first, since filterAcceptsRow joins all conditions with
// "and" and an old one would go on hiding cards. An empty text is a real choice that matches blank
// rows; only nullopt lifts the condition.
void TImageCardFilter::SetRowValue(TCardRow row, std::optional<QString> shownText)
{
    if (row == TCardRow::Group) {
        FGroupIds.reset();
        FGroupValue = std::move(shownText);
    } else {
        FNamePart.clear();
        FNameValue = std::move(shownText);
    }
    invalidateFilter();
}

std::optional<QString> TImageCardFilter::RowValue(TCardRow row) const
{
    return row == TCardRow::Group ? FGroupValue : FNameValue;
}

// True for a condition from either source, tree or search box as well as the button; RowValue
// knows only the button's choice.
bool TImageCardFilter::RowFiltered(TCardRow row) const
{
    return row == TCardRow::Group ? FGroupIds || FGroupValue : !FNamePart.isEmpty() || FNameValue;
}

// FSortBy must be set before sorting starts because lessThan reads it. Column -1 returns the proxy
// to the model's own order, and the descending flag then has no effect.
void TImageCardFilter::SetSort(TSortBy by, bool descending)
{
    FSortBy = by;
    if (by == TSortBy::None)
        sort(-1);
    else {
        // sort() does nothing when column and direction are unchanged, as on a switch from name to
        // group; invalidate() makes the proxy sort again by the new key.
        invalidate();
        sort(0, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

// A card must pass every condition that is set. The tree's condition compares group IDs, the
// button's compares the group's shown name, so two groups of the same name both pass the latter.
bool TImageCardFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (FGroupIds && !FGroupIds->contains(index.data(TImageCardModel::GroupIdRole).toInt()))
        return false;
    if (FGroupValue && index.data(TImageCardModel::GroupNameRole).toString().compare(*FGroupValue, Qt::CaseInsensitive) != 0)
        return false;
    const QString name = index.data(TImageCardModel::NameRole).toString();
    if (FNameValue && name.compare(*FNameValue, Qt::CaseInsensitive) != 0)
        return false;
    return FNamePart.isEmpty() || name.contains(FNamePart, Qt::CaseInsensitive);
}

// Compares upper-cased text by character code, not by locale, the same order RowFilterValues gives
// its list. Cards without a known group have an empty group name and come first when ascending.
bool TImageCardFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int role = FSortBy == TSortBy::Group ? TImageCardModel::GroupNameRole : TImageCardModel::NameRole;
    return left.data(role).toString().toUpper() < right.data(role).toString().toUpper();
}

// A picture larger in just one direction is shrunk too. A smaller one is never enlarged: 20 x 10
// in a 46 x 46 cell lands 13 to the right and 18 down from the cell's corner.
QRect TImageCardDelegate::PictureRect(const QRect &cell, const QSize &picture)
{
    if (picture.width() > cell.width() || picture.height() > cell.height())
        return zrStretchRect(cell, picture);
    return QRect(cell.left() + (cell.width() - picture.width()) / 2, cell.top() + (cell.height() - picture.height()) / 2,
                 picture.width(), picture.height());
}

// Must agree with TCardLayout. With a line height of 14 a card is 70 x 82: two borders of 2, two
// lines of 14, the cell of 46, and 4 for the two gaps of 2 around the cell.
QSize TImageCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int line = option.fontMetrics.height();
    return {CardWidth, 2 * CardBorder + 2 * line + PictureCell + 4};
}

namespace BasicImageSearchImpl {

// The lines of a card: the group row at the top, the picture cell, the name row; each row's value
// lies right of the caption column.
struct TCardLayout {
    QRect Inner, GroupLine, Cell, NameLine;
    TCardLayout(const QRect &card, int line)
    {
        constexpr int border = TImageCardDelegate::CardBorder;
        Inner = card.adjusted(border, border, -border, -border);
        const int valueLeft = Inner.left() + TImageCardDelegate::CaptionWidth;
        GroupLine = QRect(valueLeft, Inner.top(), TImageCardDelegate::PictureCell, line);
        Cell = QRect(valueLeft, GroupLine.bottom() + 3, TImageCardDelegate::PictureCell, TImageCardDelegate::PictureCell);
        NameLine = QRect(valueLeft, Cell.bottom() + 3, TImageCardDelegate::PictureCell, line);
    }
};

// Leaves the painter without a pen, so the caller has to set one before it draws text. The brush
// is reset so that later outlines are not filled.
void DrawFilterButton(QPainter &painter, const QRect &button, bool active, const QPalette &palette)
{
    painter.fillRect(button, palette.color(active ? QPalette::Highlight : QPalette::Button));
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawRect(button.adjusted(0, 0, -1, -1));
    const QPointF centre = QRectF(button).center();
    const QPolygonF arrow{{centre.x() - 3.5, centre.y() - 2}, {centre.x() + 3.5, centre.y() - 2}, {centre.x(), centre.y() + 2}};
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(active ? QPalette::HighlightedText : QPalette::ButtonText));
    painter.drawPolygon(arrow);
    painter.setBrush(Qt::NoBrush);
}

} // namespace BasicImageSearchImpl

// Both painting and hit testing take the button from here, so what is drawn is what can be
// clicked. For a card at 0 the button starts at x = 5: the border of 2 plus half of the 6 pixels
// left over in the caption column. The minimum height of 8 keeps it usable with a small font.
QRect TImageCardDelegate::FilterButtonRect(const QRect &card, int lineHeight, TCardRow row)
{
    const TCardLayout layout(card, lineHeight);
    const QRect &line = row == TCardRow::Group ? layout.GroupLine : layout.NameLine;
    constexpr int width = 14;
    return QRect(layout.Inner.left() + (CaptionWidth - width) / 2, line.top() + 1, width, std::max(line.height() - 2, 8));
}

// Save and restore matter because the view uses one painter for all cards; a pen or render hint
// left behind would reach the next card.
void TImageCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect &card = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(card, option.palette.color(selected ? QPalette::Highlight : QPalette::Window));
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawRect(card.adjusted(0, 0, -1, -1));
    const int line = option.fontMetrics.height();
    const TCardLayout layout(card, line);
    // The view's indexes come from the proxy, which also knows whether a row is filtered. With an
    // index straight from the model the cast gives null and the buttons are drawn inactive.
    const auto *filter = dynamic_cast<const TImageCardFilter *>(index.model());
    for (TCardRow row : {TCardRow::Group, TCardRow::Name})
        DrawFilterButton(*painter, FilterButtonRect(card, line, row), filter && filter->RowFiltered(row), option.palette);
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText);
    // Has to follow the buttons, since DrawFilterButton leaves no pen set.
    painter->setPen(text);
    painter->drawText(layout.GroupLine, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data(TImageCardModel::GroupNameRole).toString(), Qt::ElideRight,
                                                    layout.GroupLine.width()));

    painter->fillRect(layout.Cell, Qt::white);
    // FModel counts in source rows; the proxy's row would fetch the wrong picture as soon as cards
    // are sorted or filtered.
    const QModelIndex source = filter ? filter->mapToSource(index) : index;
    const TDbImageItem *picture = FModel.Picture(source.row());
    // A card whose picture is gone from the library or has no image shows the picture's ID in grey
    // instead. The pen is then set back, because the name below uses the text colour.
    if (picture && !picture->Picture.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(PictureRect(layout.Cell, picture->Picture.size()), picture->Picture);
    } else {
        painter->setPen(Qt::gray);
        painter->drawText(layout.Cell, Qt::AlignCenter, QString::number(index.data(TImageCardModel::PictureIdRole).toInt()));
        painter->setPen(text);
    }
    painter->drawText(layout.NameLine, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data(TImageCardModel::NameRole).toString(), Qt::ElideRight,
                                                    layout.NameLine.width()));
    painter->restore();
}

void TImageCardView::startDrag(Qt::DropActions supportedActions)
{
    if (OnStartDrag)
        OnStartDrag();
    else
        QListView::startDrag(supportedActions);
}

// Only the card under the point is tested. The line height comes from the view's font, which has
// to match the font the delegate paints with, or the clickable area would drift from the drawn
// button.
std::optional<TCardRow> TImageCardView::FilterButtonAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return std::nullopt;
    const QRect card = visualRect(index);
    for (TCardRow row : {TCardRow::Group, TCardRow::Name})
        if (TImageCardDelegate::FilterButtonRect(card, fontMetrics().height(), row).contains(pos))
            return row;
    return std::nullopt;
}

// Only the left button counts; other presses on a filter button go the normal way. The base class
// does not see a press on a filter button, and this is what keeps the card from being selected or
// dragged.
void TImageCardView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const std::optional<TCardRow> row = event->button() == Qt::LeftButton ? FilterButtonAt(pos) : std::nullopt;
    if (!row) {
        QListView::mousePressEvent(event);
        return;
    }
    // Marks the matching release as one to swallow, since the base class never saw this press. Set
    // before the callback, which may open a popup.
    FButtonPressed = true;
    event->accept();
    if (OnFilterButton) {
        const QRect button = TImageCardDelegate::FilterButtonRect(visualRect(indexAt(pos)), fontMetrics().height(), *row);
        OnFilterButton(*row, QRect(viewport()->mapToGlobal(button.topLeft()), button.size()));
    }
}

// Reading the flag also clears it, so one press on a filter button swallows a single release.
void TImageCardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (std::exchange(FButtonPressed, false))
        event->accept();
    else
        QListView::mouseReleaseEvent(event);
}

void TImageCardView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A quick second click on a filter button is not a choice of the card.
    if (FilterButtonAt(event->position().toPoint()))
        mousePressEvent(event);
    else
        QListView::mouseDoubleClickEvent(event);
}

// Over a filter button the button's tip replaces the card's own, which is the picture name. The
// help event's position is in viewport coordinates, as FilterButtonAt expects.
bool TImageCardView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && FilterButtonTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<TCardRow> row = FilterButtonAt(help->pos())) {
            QToolTip::showText(help->globalPos(), FilterButtonTip(*row), viewport());
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

// --- the form -------------------------------------------------------------------------------

TFormBasicImage::TFormBasicImage(QWidget *owner, const QString &databaseName)
    : TFormTallricPage(owner), FPluginData(std::make_unique<TPluginData>())
{
    // The database name has to be in place before PrepareData runs at the end of this constructor.
    // All widgets are built before that, so a failed load still leaves a complete form whose
    // pointers are valid.
    FPluginData->DatabaseName = databaseName;

    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(PanelTitle(Translate(QStringLiteral("Image Groups"))));
    FrameGroups = new TFrameImageGroups;
    leftLayout->addWidget(FrameGroups);

    CardModel = new TImageCardModel(*FPluginData, this);
    CardFilter = new TImageCardFilter(this);
    CardFilter->setSourceModel(CardModel);
    cxImageCardView = new TImageCardView;
    cxImageCardView->setViewMode(QListView::IconMode);
    cxImageCardView->setFlow(QListView::LeftToRight);
    cxImageCardView->setResizeMode(QListView::Adjust);
    cxImageCardView->setMovement(QListView::Static);
    // Lets the view measure one card for all, which holds because sizeHint depends only on the
    // font and not on the card.
    cxImageCardView->setUniformItemSizes(true);
    cxImageCardView->setSpacing(2);
    cxImageCardView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxImageCardView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxImageCardView->setModel(CardFilter);
    // The delegate gets the model, not the proxy, because it fetches pictures by record number.
    cxImageCardView->setItemDelegate(new TImageCardDelegate(*CardModel, cxImageCardView));
    cxImageCardView->OnFilterButton = [this](TCardRow row, const QRect &button) { ShowRowFilter(row, button); };
    cxImageCardView->FilterButtonTip = [this](TCardRow row) {
        const QString condition = RowConditionText(row);
        return condition.isEmpty() ? RowCaption(row) : condition;
    };

    auto *searchBox = new QWidget;
    searchBox->setMinimumHeight(SearchBoxMinHeight);
    auto *searchOuter = new QHBoxLayout(searchBox);
    auto *searchLayout = new QVBoxLayout;
    searchOuter->addLayout(searchLayout, 1);
    SearchBoxSide = new QVBoxLayout;
    searchOuter->addLayout(SearchBoxSide);
    searchLayout->addWidget(PanelTitle(Translate(QStringLiteral("Search for image"))));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(Translate(QStringLiteral("By Name:"))));
    EditSearch = new QLineEdit;
    searchRow->addWidget(EditSearch, 1);
    ButtonSearch = new QPushButton(Translate(QStringLiteral("Search")));
    searchRow->addWidget(ButtonSearch);
    searchLayout->addLayout(searchRow);
    auto *sortRow = new QHBoxLayout;
    RadioSortByName = new QRadioButton(Translate(QStringLiteral("Sort by name")));
    RadioSortByName->setChecked(true);
    RadioSortByGroup = new QRadioButton(Translate(QStringLiteral("Sort by group")));
    CheckDescending = new QCheckBox(Translate(QStringLiteral("Descending")));
    sortRow->addWidget(RadioSortByName);
    sortRow->addWidget(RadioSortByGroup);
    sortRow->addWidget(CheckDescending);
    sortRow->addStretch(1);
    searchLayout->addLayout(sortRow);

    auto *cards = new QWidget;
    auto *cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->addWidget(PanelTitle(Translate(QStringLiteral("Images"))));
    DamageNote = new TDamageNote;
    cardsLayout->addWidget(DamageNote);
    cardsLayout->addWidget(cxImageCardView, 1);
    SearchSplitter = new QSplitter(Qt::Vertical);
    SearchSplitter->addWidget(cards);
    SearchSplitter->addWidget(searchBox);
    // Only the card pane is kept from collapsing. The search box may be dragged shut, and Search
    // opens it again.
    SearchSplitter->setCollapsible(0, false);
    SearchSplitter->setStretchFactor(0, 1);

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(left);
    splitter->addWidget(SearchSplitter);
    splitter->setStretchFactor(1, 1);
    auto *root = new QVBoxLayout(this);
    root->addWidget(splitter);

    connect(ButtonSearch, &QPushButton::clicked, this, [this] { Search(); });
    connect(EditSearch, &QLineEdit::returnPressed, this, [this] { Search(); });
    // clicked comes from the user and not from setChecked, so code that changes these buttons has
    // to call ResortImages itself.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(RadioSortByName), static_cast<QAbstractButton *>(RadioSortByGroup),
                                    static_cast<QAbstractButton *>(CheckDescending)})
        connect(button, &QAbstractButton::clicked, this, [this] { ResortImages(); });

    // On failure the tree gets no library and no callbacks and the cards stay empty; HasErrors
    // tells the creator.
    if (!FPluginData->PrepareData()) {
        FHasErrors = true;
        setEnabled(false);
        return;
    }
    // Library and callbacks are set before DoAfterCreate so that the tree has them from its start.
    // A selection reported while this constructor runs reaches this class's OnSelectGroup and not
    // an override, since the derived part does not exist yet.
    FrameGroups->PluginData = FPluginData.get();
    FrameGroups->OnSelectGroupItem = [this](TFrameImageGroups &sender, TDbImageGroupItem *group) { OnSelectGroup(sender, group); };
    FrameGroups->OnDeleteGroupItem = [this](TFrameImageGroups &sender, int groupId) { OnDeleteGroup(sender, groupId); };
    FrameGroups->SetTreeReadOnly(true);
    FrameGroups->DoAfterCreate();
    FillCardView();
}

// The group frame is a child widget, deleted by the QWidget base destructor after this class's own
// part is gone. Clearing the callbacks keeps it from calling back into the form by then.
TFormBasicImage::~TFormBasicImage()
{
    // The tree's nodes and the cards point into the library: let them go first.
    FrameGroups->OnSelectGroupItem = nullptr;
    FrameGroups->OnDeleteGroupItem = nullptr;
}

// Choosing a group starts afresh: MakeFilter(false) empties the search field and drops the choices
// made with the filter buttons.
void TFormBasicImage::OnSelectGroup(TFrameImageGroups &, TDbImageGroupItem *group)
{
    FilterGroup = group;
    MakeFilter(false);
}

// The records still hold the group ID from before the deletion, and this is how the affected cards
// are found. Rewrite changes neither the number nor the order of records, so the loop may go on
// counting while the proxy rearranges the cards.
void TFormBasicImage::OnDeleteGroup(TFrameImageGroups &, int groupId)
{
    // The pictures were freed with the group: the cards show them without it.
    for (int record = 0; record < CardModel->rowCount(); ++record)
        if (const TDbImageItem *picture = CardModel->Picture(record); picture && CardModel->Record(record).GroupId == groupId)
            CardModel->Rewrite(record, *picture);
}

void TFormBasicImage::FillCardView()
{
    CardModel->Fill();
    ShowDamagedPictures();
}

// Goes through the whole library, not just the shown cards, and rebuilds the note each time, so a
// picture that has become readable drops out of it.
void TFormBasicImage::ShowDamagedPictures()
{
    QStringList damaged;
    const TDbImageItemList &pictures = FPluginData->ImageItemList();
    // The two-argument arg() fills both places in one pass, so a "%2" inside a picture's name
    // stays as it is.
    for (int i = 0; i < pictures.Count(); ++i)
        if (const TDbImageItem *picture = pictures.Images(i); !picture->PictureDamage.isEmpty())
            damaged << QStringLiteral("\"%1\": %2").arg(picture->Name, picture->PictureDamage);
    DamageNote->ShowDamage(damaged.isEmpty() ? QString()
                                             : Translate(QStringLiteral("These pictures can not be read and show empty; loading a new picture replaces them:")) +
                                                   QLatin1Char('\n') + damaged.join(QLatin1Char('\n')));
}

void TFormBasicImage::AddItemToGrid(const TDbImageItem &picture)
{
    CardModel->Append(picture);
}

void TFormBasicImage::SaveImageItemToCardView(int recordIndex, const TDbImageItem &picture)
{
    CardModel->Rewrite(recordIndex, picture);
    ShowDamagedPictures();
}

TDbImageItem *TFormBasicImage::GetImageItem(int recordIndex) const
{
    return CardModel->Picture(recordIndex);
}

// With no focused card FocusedRecord gives -1, and the lookup turns that into null.
TDbImageItem *TFormBasicImage::GetFocusedImageItem() const
{
    return GetImageItem(FocusedRecord());
}

// Builds proxy conditions and readable texts from the selected group and, with withSearch, the
// typed name. For group "Keys" and the search "up" the texts are "Group = Keys" and "Name like
// '%up%'".
void TFormBasicImage::MakeFilter(bool withSearch)
{
    cxImageCardView->clearSelection();
    std::optional<QSet<int>> groupIds;
    // Both texts go, because SetConditions below replaces every condition, the filter buttons'
    // choices included.
    FConditionText[int(TCardRow::Group)].clear();
    FConditionText[int(TCardRow::Name)].clear();
    // No group, or the one with ID 0, sets no group condition. Otherwise the sub-groups count too:
    // a group 3 with children 5 and 8 gives the set {3, 5, 8}, though the text names only the
    // chosen group.
    if (FilterGroup && FilterGroup->Id != 0) {
        QSet<const TDbImageGroupItem *> seen;
        QSet<int> ids;
        CollectGroupTree(FilterGroup, seen, ids);
        groupIds = std::move(ids);
        FConditionText[int(TCardRow::Group)] = RowCaption(TCardRow::Group) + QStringLiteral(" = ")
                                               + (FilterGroup->Name.isEmpty() ? QStringLiteral(" ") : FilterGroup->Name);
    }
    if (!withSearch)
        EditSearch->clear();
    const QString search = withSearch ? EditSearch->text() : QString();
    if (!search.isEmpty())
        FConditionText[int(TCardRow::Name)] = RowCaption(TCardRow::Name) + QStringLiteral(" like '%") + search + QStringLiteral("%'");
    CardFilter->SetConditions(std::move(groupIds), search);
    // The buttons' highlight depends on the filter and not on card data, so cards that stay in
    // view are not repainted by a data change and need this.
    cxImageCardView->viewport()->update();
}

QString TFormBasicImage::RowConditionText(TCardRow row) const
{
    return FConditionText[int(row)];
}

// With both rows filtered this reads, for example, "Group = Keys and Name = Copy".
QString TFormBasicImage::FilterText() const
{
    QStringList parts;
    for (TCardRow row : {TCardRow::Group, TCardRow::Name})
        if (!RowConditionText(row).isEmpty())
            parts << RowConditionText(row);
    return parts.join(QStringLiteral(" and "));
}

// Reads the model rather than the proxy, so texts of cards hidden at the moment are offered too.
QStringList TFormBasicImage::RowFilterValues(TCardRow row) const
{
    QMap<QString, QString> byKey;   // upper-cased text -> the first spelling met
    for (int record = 0; record < CardModel->rowCount(); ++record) {
        const QModelIndex index = CardModel->index(record);
        const QString text = row == TCardRow::Group ? index.data(TImageCardModel::GroupNameRole).toString()
                                                    : index.data(TImageCardModel::NameRole).toString();
        // value() returns the spelling already stored, or this text if there is none, so the first
        // one met wins: "Copy" followed by "COPY" leaves one entry, "Copy".
        byKey.insert(text.toUpper(), byKey.value(text.toUpper(), text));
    }
    // The map's order: upper-cased, ordinal, as the cards sort; the empty text first.
    return byKey.values();
}

// Changes the condition text and the proxy for one row only. A blank choice is written as a single
// space after the equals sign, so the text is not empty and the row still reads as filtered.
void TFormBasicImage::SetRowFilter(TCardRow row, std::optional<QString> shownText)
{
    cxImageCardView->clearSelection();
    FConditionText[int(row)] = shownText ? RowCaption(row) + QStringLiteral(" = ") + (shownText->isEmpty() ? QStringLiteral(" ") : *shownText)
                                         : QString();
    // The text is moved away here, so the condition text above has to be built first.
    CardFilter->SetRowValue(row, std::move(shownText));
    cxImageCardView->viewport()->update();
}

QListWidget *TFormBasicImage::RowFilterList() const
{
    return FRowFilterList;
}

void TFormBasicImage::ShowRowFilter(TCardRow row, const QRect &button)
{
    // At most one list exists. The QPointer is null once a closed list has been freed, and
    // deleting null does nothing.
    delete FRowFilterList;
    // A list rather than a menu: a library of thousands of pictures offers thousands of names.
    FRowFilterList = new TRowFilterList(this);
    QListWidget &list = *FRowFilterList;
    list.setWindowFlags(Qt::Popup);
    list.setAttribute(Qt::WA_DeleteOnClose);
    const std::optional<QString> current = CardFilter->RowValue(row);
    // An invalid QVariant stands for "(All)", while a valid one with an empty string stands for
    // the blanks; the two must not be mixed up. "(All)" is preselected only when nothing filters
    // the row, so a group picked in the tree leaves no entry preselected.
    const auto add = [&](const QString &caption, const QVariant &value) {
        auto *item = new QListWidgetItem(caption, &list);
        item->setData(Qt::UserRole, value);
        const bool chosen = value.isValid() ? current && current->compare(value.toString(), Qt::CaseInsensitive) == 0
                                            : !CardFilter->RowFiltered(row);
        if (chosen)
            list.setCurrentItem(item);
    };
    add(Translate(QStringLiteral("(All)")), QVariant());
    for (const QString &value : RowFilterValues(row))
        add(value.isEmpty() ? Translate(QStringLiteral("(Blanks)")) : value, value);
    // The value is read before the list closes, because closing it schedules the list and its
    // items for deletion.
    const auto choose = [this, row](QListWidgetItem *item) {
        const QVariant value = item->data(Qt::UserRole);
        FRowFilterList->close();
        SetRowFilter(row, value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    };
    // A click covers the mouse; activation covers the Enter key.
    connect(&list, &QListWidget::itemClicked, this, choose);
    connect(&list, &QListWidget::itemActivated, this, choose);

    // At most 20 entries show at once, and room for a scroll bar is added only beyond that. With
    // 50 entries, rows of 18 and a total frame of 2 the list is 362 high; its width stays between
    // 120 and 320. "(All)" is always there, so row 0 exists to measure.
    constexpr int visibleRows = 20;
    const int frame = 2 * list.frameWidth();
    const int rows = std::min(list.count(), visibleRows);
    const int scrollBar = list.count() > visibleRows ? list.style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const QSize size(std::clamp(list.sizeHintForColumn(0) + frame + scrollBar + 4, 120, 320), rows * list.sizeHintForRow(0) + frame);
    QRect place(button.bottomLeft() + QPoint(0, 1), size);
    // A list that would run off the bottom of the screen goes above the button instead. It is then
    // pushed sideways into the screen; std::max keeps the upper bound from falling below the lower
    // one, which std::clamp does not allow, when the list is wider than the screen.
    if (const QScreen *screen = QGuiApplication::screenAt(button.center())) {
        const QRect free = screen->availableGeometry();
        if (place.bottom() > free.bottom())
            place.moveBottom(button.top() - 1);
        place.moveLeft(std::clamp(place.left(), free.left(), std::max(free.left(), free.right() - place.width())));
    }
    list.setGeometry(place);
    list.show();
    // Focus lets the arrow keys, Enter and Escape reach the list at once.
    list.setFocus();
    if (list.currentItem())
        list.scrollToItem(list.currentItem());
}

// Reads the order from the buttons' present state, so it can be called at any time to bring the
// cards in line with them.
void TFormBasicImage::ResortImages()
{
    TImageCardFilter::TSortBy by = TImageCardFilter::TSortBy::None;
    if (RadioSortByName->isChecked())
        by = TImageCardFilter::TSortBy::Name;
    else if (RadioSortByGroup->isChecked())
        by = TImageCardFilter::TSortBy::Group;
    CardFilter->SetSort(by, CheckDescending->isChecked());
}

// A collapsed pane has size 0 in the splitter. With fewer than two panes there is nothing to open,
// so the box counts as open.
bool TFormBasicImage::SearchBoxOpen() const
{
    const QList<int> sizes = SearchSplitter->sizes();
    return sizes.size() < 2 || sizes[1] > 0;
}

// On a collapsed box the first call only opens it, and the next one filters. An empty search text
// lifts the name condition but keeps the group from the tree.
void TFormBasicImage::Search()
{
    if (!SearchBoxOpen()) {
        // The lower limit leaves the card pane at least as much as the search box, even before the
        // splitter has a real height. A height of 600 gives 516 and 84; a height of 100 is taken
        // as 168 and gives 84 and 84, which the splitter fits to its space.
        const int total = qMax(SearchSplitter->height(), 2 * SearchBoxMinHeight);
        SearchSplitter->setSizes({total - SearchBoxMinHeight, SearchBoxMinHeight});
    } else {
        MakeFilter(true);
    }
    // The text is selected so that typing replaces the last search.
    EditSearch->setFocus();
    EditSearch->selectAll();
}

// The result is a model record, usable with GetImageItem and SaveImageItemToCardView whatever the
// sort order. It holds only until records are removed or refilled.
int TFormBasicImage::FocusedRecord() const
{
    const QModelIndex current = cxImageCardView->currentIndex();
    return current.isValid() ? CardFilter->mapToSource(current).row() : -1;
}

QList<int> TFormBasicImage::SelectedRecords() const
{
    QList<int> records;
    for (const QModelIndex &index : cxImageCardView->selectionModel()->selectedIndexes())
        records << CardFilter->mapToSource(index).row();
    // The selection lists its indexes in no useful order, and mapping from a sorted proxy mixes
    // them further.
    std::sort(records.begin(), records.end());
    return records;
}

bool TFormBasicImage::FocusRecord(int recordIndex)
{
    // Gives an invalid index both for a card the filter hides and for a record number out of
    // range, so either one returns false before the selection is touched.
    const QModelIndex index = CardFilter->mapFromSource(CardModel->index(recordIndex));
    if (!index.isValid())
        return false;
    cxImageCardView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    cxImageCardView->scrollTo(index);
    return true;
}

// Walks the proxy, so hidden cards are left out and the IDs follow the current sort.
QList<int> TFormBasicImage::ShownPictureIds() const
{
    QList<int> ids;
    for (int row = 0; row < CardFilter->rowCount(); ++row)
        ids << CardFilter->index(row, 0).data(TImageCardModel::PictureIdRole).toInt();
    return ids;
}
