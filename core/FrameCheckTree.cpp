/*
 * Shows rows with check boxes in a tree, with an "all" row, an optional "none" row and a search
 * field, and specializes this for stations grouped by business unit. The data source owns the rows
 * and answers the tree's reads and writes of names and checks; for stations the checks are bits in
 * a set, not states of the rows. Rows are added once and Arrange links them into a tree, again
 * after each new search text, so a search leaves the checks alone. The frames own the data source
 * and copy its bits to and from the filter items.
 */
#include "core/FrameCheckTree.h"

#include "core/DataFilters.h"
#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/qroTreeListEx.h"
#include "foundation/zrSysControls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The result is still null when no list is given and there is no data module or it has no
// stations; callers must check it.
const TPosList *StationsOrDataModule(const TPosList *stations)
{
    if (stations)
        return stations;
    return DravikData() ? DravikData()->PosStations() : nullptr;
}

// A check tree model that also shows each row's image.
class TCheckTreeImageModel : public TqroCheckTreeModel {
public:
    TCheckTreeImageModel(TqroDataSource *source, TqroTreeListPropertiesEx *properties, const QList<QIcon> &images,
                         QObject *parent)
        : TqroCheckTreeModel(source, properties, parent), FImages(images)
    {
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DecorationRole)
            return TqroCheckTreeModel::data(index, role);
        // Relies on this model being created only for a TCheckTreeDataSource, as TFrameCheckTree
        // does.
        auto *source = static_cast<TCheckTreeDataSource *>(DataSource());
        const auto *row = source && index.isValid() && index.column() == 0
                              ? static_cast<const TCheckTreeRow *>(source->GetItemByRecordHandle(RecordHandle(index)))
                              : nullptr;
        const int image = row ? source->GetRowImage(*row) : -1;
        // An index outside the list gives an empty value, so the row has no image: with one image
        // loaded only index 0 shows.
        return image >= 0 && image < FImages.size() ? QVariant(FImages[image]) : QVariant();
    }

private:
    // A reference, not a copy: images added after the model was created are found too, and the
    // list must live as long as the model is in use.
    const QList<QIcon> &FImages;
};

class TCheckTreeList : public TqroVirtualTreeListEx {
public:
    TCheckTreeList(const QList<QIcon> &images, QWidget *parent) : TqroVirtualTreeListEx(parent), FImages(images) {}

protected:
    TqroTreeModel *CreateTreeModel(TqroDataSource *source) override
    {
        return new TCheckTreeImageModel(source, &TreeListPropertiesEx(), FImages, this);
    }

private:
    const QList<QIcon> &FImages;
};
} // namespace

// ---- TCheckTreeDataSource ----

TCheckTreeDataSource::TCheckTreeDataSource()
    : FRows(TqroObject::staticMetaObject, [] { return std::unique_ptr<TqroObject>(std::make_unique<TCheckTreeRow>()); })
{
    FAllText = zrTranslate(GetAllText());
    // Every row gets a record index above 0, so that every check is read from and written here.
    ShowRootItem = true;
    SetObjectList(&FRows);
    // Tag 1 is the item that RowValue answers with the row's name.
    SetColumnTags({1});
    // Reads of each row except the root end in RowValue; the root stays unhandled and is left to
    // the base class.
    OnGetValue = [this](TqroDataSource *, qintptr record, int item, QVariant &value, bool &handled) {
        if (const auto *row = static_cast<const TCheckTreeRow *>(GetItemByRecordHandle(record));
            row && row != &FRows.RootItem()) {
            value = RowValue(*row, item);
            handled = true;
        }
    };
    OnSetValue = [this](TqroDataSource *, qintptr record, int item, const QVariant &value, bool &handled) {
        if (const auto *row = static_cast<const TCheckTreeRow *>(GetItemByRecordHandle(record));
            row && row != &FRows.RootItem()) {
            SetRowValue(*row, item, value);
            handled = true;
        }
    };
}

TCheckTreeDataSource::~TCheckTreeDataSource()
{
    // FRows is destroyed before the base class, which must not keep a pointer to it.
    SetObjectList(nullptr);
}

// Without showNone FNoneRow is left as it is; other code tests that pointer to learn whether the
// row exists.
void TCheckTreeDataSource::AddSpecialRows(bool showNone, const QString &noneText)
{
    if (showNone) {
        auto none = std::make_unique<TCheckTreeRow>();
        none->Handle = NONE_NODE_HANDLE;
        none->SetID(NONE_NODE_HANDLE);
        none->SetName(noneText);
        FNoneRow = static_cast<TCheckTreeRow *>(FRows.Add(std::move(none)));
    }
    auto all = std::make_unique<TCheckTreeRow>();
    all->Handle = ALL_NODE_HANDLE;
    all->SetID(ALL_NODE_HANDLE);
    all->SetName(FAllText);
    FAllRow = static_cast<TCheckTreeRow *>(FRows.Add(std::move(all)));
}

// Only stores the row; it shows up in the tree after the next Arrange. `handle` tells the kind of
// row, `key` is its ID, and `number` and `parentNumber` link a child to its parent.
TCheckTreeRow *TCheckTreeDataSource::AddObjectRow(int handle, int key, const QString &text, int number, int parentNumber)
{
    auto row = std::make_unique<TCheckTreeRow>();
    row->Handle = handle;
    row->SetID(key);
    row->SetName(text);
    row->Number = number;
    row->ParentNumber = parentNumber;
    auto *added = static_cast<TCheckTreeRow *>(FRows.Add(std::move(row)));
    FObjectRows.push_back(added);
    return added;
}

// Rebuilds the links from scratch, so it can be called repeatedly without doubling rows. The child
// lists only point to rows that FRows keeps.
void TCheckTreeDataSource::Arrange()
{
    FRows.RootItem().ChildList().Clear();
    for (int index = 0; index < FRows.Count(); ++index)
        if (TqroObject *row = FRows.GetObject(index); row && row->HasChildList())
            row->ChildList().Clear();
    if (FNoneRow)
        FRows.RootItem().ChildList().Add(FNoneRow);
    if (FAllRow) {
        FRows.RootItem().ChildList().Add(FAllRow);
        ArrangeObjectRows();
    }
    DataChanged();
}

// The flat default: each object row directly below the "all" row. A descendant replaces it for
// deeper trees or for a search.
void TCheckTreeDataSource::ArrangeObjectRows()
{
    for (TCheckTreeRow *row : FObjectRows)
        FAllRow->ChildList().Add(row);
}

void TCheckTreeDataSource::SetNoneChecked(bool value)
{
    if (value == FNoneChecked)
        return;
    FNoneChecked = value;
    ChecksChanged();
}

void TCheckTreeDataSource::ChecksChanged()
{
    // An empty model has no valid corner indexes to report.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant TCheckTreeDataSource::RowValue(const TCheckTreeRow &row, int item) const
{
    if (item == 1)
        return row.Name();
    if (item != TREELIST_CHECKBOX_ITEM_TAG_VALUE)
        return {};
    // This check is a flag of its own and not part of what GetRowCheck answers.
    if (row.Handle == NONE_NODE_HANDLE)
        return FNoneChecked;
    // "All" too: most trees answer no value there, so that it follows its children.
    return GetRowCheck(row);
}

void TCheckTreeDataSource::SetRowValue(const TCheckTreeRow &row, int item, const QVariant &value)
{
    if (item != TREELIST_CHECKBOX_ITEM_TAG_VALUE)
        return;
    if (row.Handle == NONE_NODE_HANDLE) {
        FNoneChecked = value.toBool();
        // No other row depends on this check, so the full refresh below is skipped.
        return;
    }
    SetRowCheck(row, value.toBool());
    // A parent's check writes many rows: every row may show another state now.
    ChecksChanged();
}

// ---- TFilteredCheckTreeDataSource ----

TFilteredCheckTreeDataSource::TFilteredCheckTreeDataSource()
    : FSearchStringFilterItem(std::make_unique<TSearchStringFilterItem>())
{
}

TFilteredCheckTreeDataSource::~TFilteredCheckTreeDataSource() = default;

QString TFilteredCheckTreeDataSource::FilterText() const
{
    return FSearchStringFilterItem->SearchString();
}

bool TFilteredCheckTreeDataSource::SearchActive() const
{
    return FSearchStringFilterItem->Active();
}

// Compares pointers, so two rows with the same name stay distinct.
bool TFilteredCheckTreeDataSource::InSelection(const TCheckTreeRow *row) const
{
    return std::find(FSelection.begin(), FSelection.end(), row) != FSelection.end();
}

void TFilteredCheckTreeDataSource::SetFilterText(const QString &text)
{
    // With "ABC" as the stored search string, entering "abc" stops here and the tree is not
    // rebuilt.
    if (text.toUpper() == FSearchStringFilterItem->SearchString())
        return;
    FSearchStringFilterItem->SetSearchString(text);
    // With an inactive search the selection stays empty, and the arranging must then show the
    // object rows instead.
    FSelection.clear();
    if (FSearchStringFilterItem->Active())
        for (TCheckTreeRow *row : ObjectRows())
            if (FSearchStringFilterItem->Accept(row->Name()))
                AddFilteredItem(*row);
    Arrange();
}

// ---- TPosValidityDataSource ----

TPosValidityDataSource::TPosValidityDataSource(const TPosList *stations, bool showNone)
{
    stations = StationsOrDataModule(stations);
    // Station n is kept in bit n - 1: station 1 in bit 0, station 8 in bit 7. Without a station
    // list the set is empty.
    FBits = std::make_unique<TQBits>(stations ? stations->HiPos() : 0);
    AddSpecialRows(showNone, zrTranslate(QStringLiteral("Nowhere valid")));
    if (stations) {
        FExistingBits = stations->PosIdBitMask;
        // The units in the order of their first station, then the stations; a station without a
        // known unit counts under the common unit.
        auto unitId = [](const TBusinessUnit *unit) { return unit ? unit->ID : 0; };
        // Stations of the units 3, none, 3 give the unit rows 3 and 0, in that order.
        QList<int> units;
        for (int index = 0; index < stations->Count(); ++index) {
            const TBusinessUnit *unit = stations->Items(index)->BusinessUnit();
            if (const int id = unitId(unit); !units.contains(id)) {
                units << id;
                // The key is shifted by the offset to set it apart from the station IDs, while the
                // number stays the plain unit ID that the stations carry as parent number.
                AddObjectRow(rhBusinessUnit, id + BUSINESS_UNIT_ID_OFFSET, unit ? unit->Name : QString(), id, 0);
            }
        }
        // The stations must follow the units: ArrangeObjectRows and AddFilteredItem count on
        // meeting a unit before its stations.
        for (int index = 0; index < stations->Count(); ++index) {
            TPosInfo *station = stations->Items(index);
            AddObjectRow(rhStation, station->ID, station->Name, station->ID, unitId(station->BusinessUnit()));
        }
    }
    Arrange();
}

TPosValidityDataSource::~TPosValidityDataSource() = default;

// Numbers below 1 or beyond the set count as unchecked, which covers a loaded set that is shorter
// than the station list.
bool TPosValidityDataSource::StationChecked(int number) const
{
    return number >= 1 && number - 1 < FBits->Size() && FBits->GetBit(number - 1);
}

// Looks only at bits of existing stations; with no stations the answer is true.
bool TPosValidityDataSource::AllStationsChecked() const
{
    for (int bit : FExistingBits)
        if (!StationChecked(bit + 1))
            return false;
    return true;
}

// Hangs each station below its unit if that unit is shown, otherwise directly below the "all" row.
// A search that matches one station but not its unit therefore shows the station without a unit
// row.
void TPosValidityDataSource::ArrangeObjectRows()
{
    std::vector<TCheckTreeRow *> units;
    auto unitOf = [&units](const TCheckTreeRow &station) -> TCheckTreeRow * {
        for (TCheckTreeRow *unit : units)
            if (unit->Number == station.ParentNumber)
                return unit;
        return nullptr;
    };
    // While a search is active even an empty selection is used, so a text without matches leaves
    // the "all" row without children.
    const std::vector<TCheckTreeRow *> &shown = SearchActive() ? Selection() : ObjectRows();
    for (TCheckTreeRow *row : shown) {
        if (row->Handle == rhBusinessUnit) {
            units.push_back(row);
            AllRow()->ChildList().Add(row);
        } else if (TCheckTreeRow *unit = unitOf(*row)) {
            unit->ChildList().Add(row);
        } else {
            AllRow()->ChildList().Add(row);
        }
    }
}

QVariant TPosValidityDataSource::GetRowCheck(const TCheckTreeRow &row) const
{
    if (row.Handle == rhStation)
        return StationChecked(row.Number);
    // Units and the "all" row have no check of their own; an invalid value leaves their state to
    // their children.
    return {};
}

void TPosValidityDataSource::SetRowCheck(const TCheckTreeRow &row, bool value)
{
    if (row.Handle == ALL_NODE_HANDLE) {
        // Writes the bit of each existing station, including those a search hides at the moment,
        // and leaves bits without a station alone.
        FBits->SetBits(FExistingBits, value);
    } else if (row.Handle == rhBusinessUnit) {
        for (const TCheckTreeRow *station : StationsOf(row))
            FBits->SetBit(station->Number - 1, value);
    } else if (row.Handle == rhStation) {
        FBits->SetBit(row.Number - 1, value);
    }
}

// A matching unit brings in its stations even if their names do not match; a matching station
// comes alone.
void TPosValidityDataSource::AddFilteredItem(TCheckTreeRow &row)
{
    if (row.Handle == rhStation) {
        // The station may already be here through its unit: if both names match, it would
        // otherwise be listed twice.
        if (!InSelection(&row))
            AddToSelection(&row);
        return;
    }
    AddToSelection(&row);
    for (TCheckTreeRow *station : StationsOf(row))
        if (!InSelection(station))
            AddToSelection(station);
}

// Searches the full set of object rows, whatever the search shows, and matches by parent number.
std::vector<TCheckTreeRow *> TPosValidityDataSource::StationsOf(const TCheckTreeRow &unit) const
{
    std::vector<TCheckTreeRow *> stations;
    for (TCheckTreeRow *row : ObjectRows())
        if (row->Handle == rhStation && row->ParentNumber == unit.Number)
            stations.push_back(row);
    return stations;
}

// ---- TPosDataSourceForFilters ----

TPosDataSourceForFilters::TPosDataSourceForFilters(const TPosList *stations)
    : TPosValidityDataSource(stations, true)
{
    // Starts with each existing station ticked; clearing first keeps bits without a station at 0.
    Bits().Reset(0);
    Bits().SetBits(ExistingBits(), true);
}

// ---- TFrameCheckTree ----

TFrameCheckTree::TFrameCheckTree(std::unique_ptr<TCheckTreeDataSource> source, QWidget *parent)
    : QFrame(parent), FDataSource(std::move(source))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tree keeps a reference to TreeImageList, so a descendant's constructor can still add
    // images.
    FTreeList = new TCheckTreeList(TreeImageList, this);
    FTreeList->setObjectName(QStringLiteral("TreeList"));
    FTreeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The names are shown, never edited.
    FTreeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTreeList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TqroTreeListPropertiesEx &properties = FTreeList->TreeListPropertiesEx();
    properties.UseDataSource = true;
    // The tree asks for checks under this tag, the same one RowValue and SetRowValue test for.
    properties.ItemTag = TREELIST_CHECKBOX_ITEM_TAG_VALUE;
    FTreeList->SetShowCheckBox(true);
    FTreeList->SetDataSource(FDataSource.get());
    layout->addWidget(FTreeList);
    zrDelayedExecution1 = new TzrDelayedExecution(this);
    // GetRootNodeIndex is asked when this runs, not in the constructor, so a descendant's version
    // counts. The row count is checked then too, as the rows may have changed meanwhile.
    zrDelayedExecution1->SetOnExecute([this](QObject *) {
        if (FTreeList->TreeModel() && FTreeList->TreeModel()->rowCount() > GetRootNodeIndex())
            FTreeList->expand(FTreeList->TreeModel()->index(GetRootNodeIndex(), 0));
    });
}

TFrameCheckTree::~TFrameCheckTree()
{
    // The tree is a child widget and outlives the FDataSource member, so it is detached before the
    // source goes.
    FTreeList->SetDataSource(nullptr);
}

// Has an effect only once the tree has a model, that is after SetDataSource.
void TFrameCheckTree::SetColumnCaption(const QString &caption)
{
    if (FTreeList->TreeModel())
        FTreeList->TreeModel()->setHeaderData(0, Qt::Horizontal, zrTranslate(caption));
}

int TFrameCheckTree::GetRootNodeIndex() const
{
    return 0;
}

int TFrameCheckTree::RootNodeState() const
{
    TqroCheckTreeModel *model = FTreeList->CheckTreeModel();
    // -1 stands for "no such row", when there is no model or it has too few rows.
    if (!model || model->rowCount() <= GetRootNodeIndex())
        return -1;
    return model->GetCheckBoxState(model->index(GetRootNodeIndex(), 0));
}

bool TFrameCheckTree::IsAllSelected() const
{
    const int state = RootNodeState();
    // A missing root row counts as everything selected, so a tree without rows restricts nothing.
    return state < 0 || state == TqroCheckBoxController::csChecked;
}

bool TFrameCheckTree::IsNoneSelected() const
{
    return RootNodeState() == TqroCheckBoxController::csUnchecked;
}

// ---- TFrameFilteredCheckTree ----

TFrameFilteredCheckTree::TFrameFilteredCheckTree(std::unique_ptr<TFilteredCheckTreeDataSource> source, QWidget *parent)
    : TFrameCheckTree(std::move(source), parent)
{
    auto *panel = new QWidget(this);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QLabel(zrTranslate(QStringLiteral("Filter:")), panel));
    edtPosFilter = new QLineEdit(panel);
    edtPosFilter->setObjectName(QStringLiteral("edtPosFilter"));
    row->addWidget(edtPosFilter);
    btnClearPosFilter = new QToolButton(panel);
    btnClearPosFilter->setObjectName(QStringLiteral("btnClearPosFilter"));
    btnClearPosFilter->setText(QStringLiteral("X"));
    // A click on the button leaves the keyboard focus in the search field.
    btnClearPosFilter->setFocusPolicy(Qt::NoFocus);
    row->addWidget(btnClearPosFilter);
    // Relies on the base constructor having installed a QVBoxLayout; index 0 puts the search line
    // above the tree.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, panel);
    // Clearing raises textChanged, so the handler below also brings back the full tree.
    connect(btnClearPosFilter, &QToolButton::clicked, edtPosFilter, &QLineEdit::clear);
    connect(edtPosFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        FilteredDataSource()->SetFilterText(text);
        // Arrange has relinked the rows, so the "all" row is expanded again.
        zrDelayedExecution1->Execute();
    });
}

TFilteredCheckTreeDataSource *TFrameFilteredCheckTree::FilteredDataSource() const
{
    // The cast holds because the constructor accepts only a filtered source.
    return static_cast<TFilteredCheckTreeDataSource *>(DataSource());
}

int TFrameFilteredCheckTree::GetRootNodeIndex() const
{
    // The "none" row, if present, is the first top-level row and moves the "all" row to index 1.
    return DataSource()->NoneRow() ? 1 : 0;
}

bool TFrameFilteredCheckTree::NoneNodeSelected() const
{
    return DataSource()->NoneRow() && DataSource()->NoneChecked();
}

void TFrameFilteredCheckTree::SetNoneNodeSelected(bool value)
{
    // Without a "none" row the value is ignored, matching NoneNodeSelected, which then answers
    // false.
    if (DataSource()->NoneRow())
        DataSource()->SetNoneChecked(value);
}

// ---- TFramePosValidity ----

TFramePosValidity::TFramePosValidity(QWidget *parent, const TPosList *stations)
    : TFramePosValidity(std::make_unique<TPosValidityDataSource>(stations), parent)
{
}

TFramePosValidity::TFramePosValidity(std::unique_ptr<TPosValidityDataSource> source, QWidget *parent)
    : TFrameFilteredCheckTree(std::move(source), parent)
{
    TreeImageList << style()->standardIcon(QStyle::SP_ComputerIcon);
    SetColumnCaption(QStringLiteral("Pos name"));
}

TPosValidityDataSource *TFramePosValidity::PosDataSource() const
{
    return static_cast<TPosValidityDataSource *>(DataSource());
}

// Hands out the live set, not a copy. Whoever changes it directly must call ChecksChanged for the
// tree to show it.
TQBits &TFramePosValidity::GetBits()
{
    return PosDataSource()->Bits();
}

void TFramePosValidity::LoadBits(const TQBits &bits)
{
    // The loaded set replaces the old one; stations beyond its size read as unchecked.
    PosDataSource()->Bits().Assign(bits);
    PosDataSource()->ChecksChanged();
}

void TFramePosValidity::Reset(bool value)
{
    PosDataSource()->Bits().Reset(value ? 0xFFFFFFFFu : 0u);
    // A set loaded shorter than the station list grows to hold every listed station.
    if (value)
        PosDataSource()->Bits().SetBits(PosDataSource()->ExistingBits(), true);
    PosDataSource()->ChecksChanged();
}

// ---- TFramePosValidityForFilters ----

TFramePosValidityForFilters::TFramePosValidityForFilters(QWidget *parent, const TPosList *stations)
    : TFramePosValidity(std::make_unique<TPosDataSourceForFilters>(stations), parent)
{
}

// Takes over the station bits and the "none" tick; Active is not read, since SetFilter works it
// out anew.
void TFramePosValidityForFilters::LoadFilter(const TPosFilterItem &item)
{
    LoadBits(item.PosMask());
    // Clears the spare bits behind the last station, as SetFilter does for the filter's own mask.
    GetBits().ResetAlignMemory(0);
    SetNoneNodeSelected(item.NoPosSelected);
}

void TFramePosValidityForFilters::SetFilter(TPosFilterItem &item) const
{
    TPosValidityDataSource *source = PosDataSource();
    item.PosMask().Assign(source->Bits());
    // The filter compares whole words: bits beyond the last station must not match.
    item.PosMask().ResetAlignMemory(0);
    item.NoPosSelected = NoneNodeSelected();
    // Judged on the set: while a search shows part of the stations the tree's root says less.
    item.Active = !(NoneNodeSelected() && source->AllStationsChecked());
}

// Without a global filter the present ticks stay.
void TFramePosValidityForFilters::LoadGlobalFilter()
{
    if (const TPosFilterItem *global = GlobalPosFilter())
        LoadFilter(*global);
}

// Writes into the shared filter item only; refiltering is up to the caller, as in AddPosSidePanel.
void TFramePosValidityForFilters::SetGlobalFilter() const
{
    if (TPosFilterItem *global = GlobalPosFilter())
        SetFilter(*global);
}
