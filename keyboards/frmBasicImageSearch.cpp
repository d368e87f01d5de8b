#include "keyboards/frmBasicImageSearch.h"

#include "foundation/LanguageManager.h"
#include "foundation/zrGraphicsUtils.h"
#include "keyboards/dmData.h"
#include "keyboards/frameKBGroupTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace BasicImageSearchImpl {

constexpr int SearchBoxMinHeight = 84;

// Every group below `group` depth-first, each after its own sub-groups, then the group itself; a
// cycle in stored parents ends the walk.
void CollectGroupTree(TDbImageGroupItem *group, QSet<const TDbImageGroupItem *> &seen, QSet<int> &ids)
{
    if (seen.contains(group))
        return;
    seen.insert(group);
    for (TDbImageGroupItem *child : group->GetChildList())
        CollectGroupTree(child, seen, ids);
    ids.insert(group->Id);
}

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

int TImageCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRecords.size());
}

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
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

TImageCardModel::TRecord TImageCardModel::RecordOf(const TDbImageItem &picture)
{
    return {picture.Id, picture.Name, picture.GroupId};
}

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

int TImageCardModel::Append(const TDbImageItem &picture)
{
    const int row = int(FRecords.size());
    beginInsertRows({}, row, row);
    FRecords.push_back(RecordOf(picture));
    endInsertRows();
    return row;
}

void TImageCardModel::Rewrite(int record, const TDbImageItem &picture)
{
    if (record < 0 || record >= int(FRecords.size()))
        return;
    FRecords[size_t(record)] = RecordOf(picture);
    emit dataChanged(index(record), index(record));
}

void TImageCardModel::Remove(int record)
{
    if (record < 0 || record >= int(FRecords.size()))
        return;
    beginRemoveRows({}, record, record);
    FRecords.erase(FRecords.begin() + record);
    endRemoveRows();
}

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

void TImageCardFilter::SetConditions(std::optional<QSet<int>> groupIds, const QString &namePart)
{
    FGroupIds = std::move(groupIds);
    FNamePart = namePart;
    invalidateFilter();
}

void TImageCardFilter::SetSort(TSortBy by, bool descending)
{
    FSortBy = by;
    if (by == TSortBy::None)
        sort(-1);
    else {
        invalidate();
        sort(0, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

bool TImageCardFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (FGroupIds && !FGroupIds->contains(index.data(TImageCardModel::GroupIdRole).toInt()))
        return false;
    return FNamePart.isEmpty() || index.data(TImageCardModel::NameRole).toString().contains(FNamePart, Qt::CaseInsensitive);
}

bool TImageCardFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int role = FSortBy == TSortBy::Group ? TImageCardModel::GroupNameRole : TImageCardModel::NameRole;
    return left.data(role).toString().toUpper() < right.data(role).toString().toUpper();
}

QRect TImageCardDelegate::PictureRect(const QRect &cell, const QSize &picture)
{
    if (picture.width() > cell.width() || picture.height() > cell.height())
        return zrStretchRect(cell, picture);
    return QRect(cell.left() + (cell.width() - picture.width()) / 2, cell.top() + (cell.height() - picture.height()) / 2,
                 picture.width(), picture.height());
}

QSize TImageCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int line = option.fontMetrics.height();
    return {CardWidth, 2 * CardBorder + 2 * line + PictureCell + 4};
}

void TImageCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect card = option.rect.adjusted(1, 1, -1, -1);
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(card, option.palette.color(selected ? QPalette::Highlight : QPalette::Window));
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawRect(card.adjusted(0, 0, -1, -1));
    const int line = option.fontMetrics.height();
    const QRect inner = card.adjusted(CardBorder, CardBorder, -CardBorder, -CardBorder);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    const QRect groupLine(inner.left(), inner.top(), inner.width(), line);
    painter->drawText(groupLine, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data(TImageCardModel::GroupNameRole).toString(), Qt::ElideRight, groupLine.width()));

    const QRect cell(inner.left() + (inner.width() - PictureCell) / 2, groupLine.bottom() + 3, PictureCell, PictureCell);
    painter->fillRect(cell, Qt::white);
    const QModelIndex source = static_cast<const QSortFilterProxyModel *>(index.model())->mapToSource(index);
    const TDbImageItem *picture = FModel.Picture(source.row());
    if (picture && !picture->Picture.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(PictureRect(cell, picture->Picture.size()), picture->Picture);
    } else {
        painter->setPen(Qt::gray);
        painter->drawText(cell, Qt::AlignCenter, QString::number(index.data(TImageCardModel::PictureIdRole).toInt()));
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    }
    const QRect nameLine(inner.left(), cell.bottom() + 3, inner.width(), line);
    painter->drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data(TImageCardModel::NameRole).toString(), Qt::ElideRight, nameLine.width()));
    painter->restore();
}

void TImageCardView::startDrag(Qt::DropActions supportedActions)
{
    if (OnStartDrag)
        OnStartDrag();
    else
        QListView::startDrag(supportedActions);
}

// --- the form -------------------------------------------------------------------------------

TFormBasicImage::TFormBasicImage(QWidget *owner, const QString &databaseName)
    : TTallricForm(owner), FPluginData(std::make_unique<TPluginData>())
{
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
    cxImageCardView->setUniformItemSizes(true);
    cxImageCardView->setSpacing(2);
    cxImageCardView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxImageCardView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxImageCardView->setModel(CardFilter);
    cxImageCardView->setItemDelegate(new TImageCardDelegate(*CardModel, cxImageCardView));
    FFilterLabel = new QLabel;
    FFilterLabel->setVisible(false);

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
    cardsLayout->addWidget(cxImageCardView, 1);
    cardsLayout->addWidget(FFilterLabel);
    SearchSplitter = new QSplitter(Qt::Vertical);
    SearchSplitter->addWidget(cards);
    SearchSplitter->addWidget(searchBox);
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
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(RadioSortByName), static_cast<QAbstractButton *>(RadioSortByGroup),
                                    static_cast<QAbstractButton *>(CheckDescending)})
        connect(button, &QAbstractButton::clicked, this, [this] { ResortImages(); });

    if (!FPluginData->PrepareData()) {
        FHasErrors = true;
        setEnabled(false);
        return;
    }
    FrameGroups->PluginData = FPluginData.get();
    FrameGroups->OnSelectGroupItem = [this](TFrameImageGroups &sender, TDbImageGroupItem *group) { OnSelectGroup(sender, group); };
    FrameGroups->OnDeleteGroupItem = [this](TFrameImageGroups &sender, int groupId) { OnDeleteGroup(sender, groupId); };
    FrameGroups->SetTreeReadOnly(true);
    FrameGroups->DoAfterCreate();
    FillCardView();
}

TFormBasicImage::~TFormBasicImage()
{
    // The tree's nodes and the cards point into the library: let them go first.
    FrameGroups->OnSelectGroupItem = nullptr;
    FrameGroups->OnDeleteGroupItem = nullptr;
}

void TFormBasicImage::OnSelectGroup(TFrameImageGroups &, TDbImageGroupItem *group)
{
    FilterGroup = group;
    MakeFilter(false);
}

void TFormBasicImage::OnDeleteGroup(TFrameImageGroups &, int groupId)
{
    for (int record = 0; record < CardModel->rowCount(); ++record) {
        TDbImageItem *picture = CardModel->Picture(record);
        if (!picture || picture->GroupId != groupId)
            continue;
        picture->GroupId = 0;
        picture->SaveToTable();
        CardModel->Rewrite(record, *picture);
    }
}

void TFormBasicImage::FillCardView()
{
    CardModel->Fill();
}

void TFormBasicImage::AddItemToGrid(const TDbImageItem &picture)
{
    CardModel->Append(picture);
}

void TFormBasicImage::SaveImageItemToCardView(int recordIndex, const TDbImageItem &picture)
{
    CardModel->Rewrite(recordIndex, picture);
}

TDbImageItem *TFormBasicImage::GetImageItem(int recordIndex) const
{
    return CardModel->Picture(recordIndex);
}

TDbImageItem *TFormBasicImage::GetFocusedImageItem() const
{
    return GetImageItem(FocusedRecord());
}

void TFormBasicImage::MakeFilter(bool withSearch)
{
    cxImageCardView->clearSelection();
    std::optional<QSet<int>> groupIds;
    QString groupCaption;
    if (FilterGroup && FilterGroup->Id != 0) {
        QSet<const TDbImageGroupItem *> seen;
        QSet<int> ids;
        CollectGroupTree(FilterGroup, seen, ids);
        groupIds = std::move(ids);
        groupCaption = FilterGroup->Name.isEmpty() ? QStringLiteral(" ") : FilterGroup->Name;
    }
    if (!withSearch)
        EditSearch->clear();
    const QString search = withSearch ? EditSearch->text() : QString();
    CardFilter->SetConditions(std::move(groupIds), search);
    UpdateFilterLabel(groupCaption, search);
}

void TFormBasicImage::UpdateFilterLabel(const QString &groupCaption, const QString &search)
{
    QStringList parts;
    if (!groupCaption.isEmpty())
        parts << Translate(QStringLiteral("Group")) + QStringLiteral(" = ") + groupCaption;
    if (!search.isEmpty())
        parts << Translate(QStringLiteral("Name")) + QStringLiteral(" like '%") + search + QStringLiteral("%'");
    FFilterText = parts.join(QStringLiteral(" and "));
    FFilterLabel->setText(FFilterText);
    FFilterLabel->setVisible(!FFilterText.isEmpty());
}

QString TFormBasicImage::FilterText() const
{
    return FFilterText;
}

void TFormBasicImage::ResortImages()
{
    TImageCardFilter::TSortBy by = TImageCardFilter::TSortBy::None;
    if (RadioSortByName->isChecked())
        by = TImageCardFilter::TSortBy::Name;
    else if (RadioSortByGroup->isChecked())
        by = TImageCardFilter::TSortBy::Group;
    CardFilter->SetSort(by, CheckDescending->isChecked());
}

bool TFormBasicImage::SearchBoxOpen() const
{
    const QList<int> sizes = SearchSplitter->sizes();
    return sizes.size() < 2 || sizes[1] > 0;
}

void TFormBasicImage::Search()
{
    if (!SearchBoxOpen()) {
        const int total = qMax(SearchSplitter->height(), 2 * SearchBoxMinHeight);
        SearchSplitter->setSizes({total - SearchBoxMinHeight, SearchBoxMinHeight});
    } else {
        MakeFilter(true);
    }
    EditSearch->setFocus();
    EditSearch->selectAll();
}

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
    std::sort(records.begin(), records.end());
    return records;
}

bool TFormBasicImage::FocusRecord(int recordIndex)
{
    const QModelIndex index = CardFilter->mapFromSource(CardModel->index(recordIndex));
    if (!index.isValid())
        return false;
    cxImageCardView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    cxImageCardView->scrollTo(index);
    return true;
}

QList<int> TFormBasicImage::ShownPictureIds() const
{
    QList<int> ids;
    for (int row = 0; row < CardFilter->rowCount(); ++row)
        ids << CardFilter->index(row, 0).data(TImageCardModel::PictureIdRole).toInt();
    return ids;
}
