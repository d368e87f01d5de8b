/*
 * Narrows a product list by what the user types, picks or checks in five side panels. A change in
 * a frame calls FilterValueChanged; the frames' DoUpdateFilter then copies the widgets' state into
 * the one product filter owned by the controller, after which DoAfterFilterFramesUpdated drops
 * unreadable masks and makes the attached data source filter again. Two check tree data sources
 * hold the marks behind the concept and selector trees, and the frames read those marks, not the
 * tree's nodes. The data source of the grid only borrows the controller's filter, so the
 * controller has to take it back before it goes away.
 */
#include "products/ProductFilterFrames.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/Masks.h"
#include "foundation/QBits.h"
#include "foundation/classConceptList.h"
#include "foundation/qDataSources.h"
#include "foundation/qroTreeListEx.h"
#include "foundation/zrSysControls.h"
#include "products/SelectionFrames.h"

#include <QComboBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QVBoxLayout *ProductFrameLayout(QWidget *frame)
{
    // Giving the frame to the constructor installs the layout on it, so the frame owns the layout
    // and callers only add their widget.
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Clears each mask of the filter that can not be read; the messages of those masks.
QStringList DropUnreadableMasks(TCustomProductFilter &filter)
{
    QStringList errors;
    // Pointers to the members, so that clear() below empties the filter's own strings and not
    // copies.
    for (QString *mask : {&filter.ArticulMask, &filter.FilterMask, &filter.NameMask, &filter.PLUMask}) {
        if (mask->isEmpty())
            continue;
        // The mask object is built only to see whether its constructor throws, and is dropped at
        // once. One bad mask does not stop the loop, so two bad masks give two messages.
        try {
            (void)TMask(*mask);
        } catch (const EMaskError &error) {
            errors << error.Message();
            // Only the filter's string is emptied. The edit box keeps its text, and the next
            // DoUpdateFilter of the general frame writes it here again.
            mask->clear();
        }
    }
    return errors;
}

} // namespace

// ---- TProductFilterController ----

TProductFilterController::TProductFilterController() : TProductFilterController(std::make_unique<TProductFilter>())
{
}

// A null filter is replaced by a plain TProductFilter, so Filter() has an object behind it and
// ProductFilter() can cast it without a test.
TProductFilterController::TProductFilterController(std::unique_ptr<TProductFilter> filter)
    : TCustomFilterController(filter ? std::move(filter) : std::make_unique<TProductFilter>())
{
    // Every concept in use chosen; a reset does the same.
    ProductFilter().Reset();
}

TProductFilterController::~TProductFilterController()
{
    // The filter belongs to the base class and dies after this body, while the data source may
    // live on with a pointer into it. Letting go here keeps that pointer from dangling.
    SetDataSource(nullptr);
}

void TProductFilterController::SetDataSource(TqDataSourceEx *source)
{
    // The old source loses its filter only if it still has this controller's one; a filter that
    // someone else has set on it in the meantime stays. FDataSource is a QPointer, so a source
    // already destroyed reads as null and is skipped.
    if (FDataSource && FDataSource != source && FDataSource->Filter() == &ProductFilter().ObjectFilter())
        FDataSource->SetFilter(nullptr);
    FDataSource = source;
    if (source)
        source->SetFilter(&ProductFilter().ObjectFilter());
}

void TProductFilterController::DoAfterFilterFramesUpdated()
{
    // A mask that can not be read would fail every product's test while the grid refilters.
    if (const QStringList errors = DropUnreadableMasks(ProductFilter()); !errors.isEmpty())
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("filter the products")), errors.join(QLatin1Char('\n'))),
                                QMessageBox::Ok);
    if (!FDataSource)
        return;
    // Something else may have replaced the filter on the source, in which case it is set again.
    // Otherwise the source already has this object, whose contents have changed in place, and only
    // needs to run it anew.
    if (FDataSource->Filter() != &ProductFilter().ObjectFilter())
        FDataSource->SetFilter(&ProductFilter().ObjectFilter());
    else
        FDataSource->RefreshFilter();
}

TSaleProductFilterController::TSaleProductFilterController()
    : TProductFilterController(std::make_unique<TSaleProductFilter>())
{
}

TCustomProductFilter *TFrameProductFilter::ProductFilter() const
{
    return FilterController() ? dynamic_cast<TCustomProductFilter *>(&FilterController()->Filter()) : nullptr;
}

// ---- TConceptDataSource ----

TConceptDataSource::TConceptDataSource(const TConceptList *concepts)
{
    if (!concepts)
        concepts = &ConceptList();
    FBits = std::make_unique<TQBits>(concepts->MaxConceptId());
    FBits->Reset(0);
    AddSpecialRows(false, QString());
    for (int i = 0; i < concepts->Count(); ++i) {
        const TConcept *item = concepts->Concepts(i);
        // The bit of a concept is its ID less one, so an ID below 1 has no bit and gets no row.
        if (item->ID() < 1)
            continue;
        AddObjectRow(0, item->ID(), item->Name(), item->ID(), 0);
        // The minus binds tighter than the stream operator, so ID 5 appends 4.
        FConceptBits << item->ID() - 1;
    }
    Arrange();
}

TConceptDataSource::~TConceptDataSource() = default;

bool TConceptDataSource::AllConceptsChecked() const
{
    // Only the bits of listed concepts count; bits of unused IDs may have either value. A bit
    // beyond the set's size counts as unchecked, which matters after LoadBits has assigned another
    // set. With no concept listed, both this and NoConceptChecked are true.
    return std::all_of(FConceptBits.begin(), FConceptBits.end(), [this](int bit) { return bit < FBits->Size() && FBits->GetBit(bit); });
}

bool TConceptDataSource::NoConceptChecked() const
{
    return std::none_of(FConceptBits.begin(), FConceptBits.end(), [this](int bit) { return bit < FBits->Size() && FBits->GetBit(bit); });
}

QVariant TConceptDataSource::GetRowCheck(const TCheckTreeRow &row) const
{
    // The "All" row has no mark of its own here, so an empty value is returned instead of true or
    // false.
    if (row.Handle == ALL_NODE_HANDLE)
        return {};
    const int bit = row.Number - 1;
    return bit >= 0 && bit < FBits->Size() && FBits->GetBit(bit);
}

void TConceptDataSource::SetRowCheck(const TCheckTreeRow &row, bool value)
{
    // "All" writes just the listed concepts' bits and leaves those of unlisted IDs alone.
    if (row.Handle == ALL_NODE_HANDLE)
        FBits->SetBits(FConceptBits, value);
    else if (row.Number >= 1)
        FBits->SetBit(row.Number - 1, value);
}

TFrameConceptCheckTree::TFrameConceptCheckTree(QWidget *parent, const TConceptList *concepts)
    : TFrameCheckTree(std::make_unique<TConceptDataSource>(concepts), parent)
{
    SetColumnCaption(QStringLiteral("Concept name"));
    // The handler is looked up at each change, so an owner can set OnConceptCheckChanged after
    // construction. The test is needed because calling an empty std::function throws.
    TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] {
        if (OnConceptCheckChanged)
            OnConceptCheckChanged(this);
    };
    zrDelayedExecution1->Execute();
}

void TFrameConceptCheckTree::LoadBits(const TQBits &bits)
{
    // This writes the bits without going through SetRowCheck, so the data source has to be told
    // afterwards that its marks are different.
    GetBits().Assign(bits);
    ConceptDataSource()->ChecksChanged();
}

// ---- TProductSelectorDataSource ----

TProductSelectorDataSource::TProductSelectorDataSource(const TProductSelections *selections)
{
    if (!selections)
        selections = &ProductSelections();
    const TDravikData &settings = DravikSettings();
    // The order must match the selection types: type 1 takes titles[0], and type 5 takes
    // titles[4], which is ProdSelector[0].
    const QString titles[] = {settings.BrandTitle, settings.DepartmentTitle, settings.CategoryTitle, settings.VareityTitle,
                              settings.ProdSelector[0], settings.ProdSelector[1], settings.ProdSelector[2], settings.ProdSelector[3]};
    AddSpecialRows(false, QString());
    for (int type = 1; type <= 8; ++type) {
        const TSelectionList *list = selections->List(type);
        if (!list || list->isEmpty())
            continue;
        // k is the position among the shown kinds, not the type less one. If only types 1 and 3
        // have entries, type 3 gets k = 1. Kind rows thus have handles 0 to 7 at most.
        const int k = int(FKinds.size());
        TKind kind{type, list, AddObjectRow(k, k, zrTranslate(titles[type - 1]), type, 0)};
        for (int i = 0; i < list->size(); ++i) {
            // Entries start at one multiplier, above all kind handles: for k = 1 and i = 3 the
            // handle is 2000003. A list of more than 1000000 entries would run into the handles of
            // the next kind.
            const int handle = (k + 1) * SELECTOR_NAME_MULTIPLIER + i;
            AddObjectRow(handle, handle, list->at(i).Text, list->at(i).ID, k);
        }
        FKinds.push_back(kind);
    }
    // One mark per object row, found by the row's position in ObjectRows(). It is sized after the
    // last AddObjectRow and before Arrange, as RowChecked indexes it by that position.
    FChecked.assign(ObjectRows().size(), false);
    Arrange();
}

TProductSelectorDataSource::~TProductSelectorDataSource() = default;

const TProductSelectorDataSource::TKind *TProductSelectorDataSource::KindOf(const TSelectionList *list) const
{
    // Kinds are matched by the list's address, so an equal copy of a list is not found. The result
    // points into FKinds, which only the constructor fills.
    for (const TKind &kind : FKinds)
        if (list && kind.List == list)
            return &kind;
    return nullptr;
}

std::vector<TCheckTreeRow *> TProductSelectorDataSource::EntriesOf(const TKind &kind) const
{
    std::vector<TCheckTreeRow *> entries;
    const int k = kind.Row->Handle;
    // The parent number alone is not enough: kind rows are added with parent 0 and would pass as
    // entries of the first kind. The handle test keeps them out.
    for (TCheckTreeRow *row : ObjectRows())
        if (row->Handle >= SELECTOR_NAME_MULTIPLIER && row->ParentNumber == k)
            entries.push_back(row);
    return entries;
}

bool TProductSelectorDataSource::RowChecked(const TCheckTreeRow &row) const
{
    if (row.Handle == ALL_NODE_HANDLE)
        return FAllChecked;
    const auto &rows = ObjectRows();
    // Looks the row up by address, so a copy of a row counts as unchecked.
    const auto at = std::find(rows.begin(), rows.end(), &row);
    return at != rows.end() && FChecked[size_t(at - rows.begin())];
}

void TProductSelectorDataSource::ArrangeObjectRows()
{
    for (const TKind &kind : FKinds) {
        AllRow()->ChildList().Add(kind.Row);
        for (TCheckTreeRow *entry : EntriesOf(kind))
            kind.Row->ChildList().Add(entry);
    }
}

QVariant TProductSelectorDataSource::GetRowCheck(const TCheckTreeRow &row) const
{
    return RowChecked(row);
}

void TProductSelectorDataSource::SetKindChecked(const TKind &kind, bool value)
{
    const auto &rows = ObjectRows();
    auto mark = [&](const TCheckTreeRow *row, bool checked) {
        if (const auto at = std::find(rows.begin(), rows.end(), row); at != rows.end())
            FChecked[size_t(at - rows.begin())] = checked;
    };
    mark(kind.Row, value);
    // Checking a kind leaves its entries as they are, while unchecking it clears them. No entry
    // can therefore stay checked under an unchecked kind.
    if (!value)
        for (const TCheckTreeRow *entry : EntriesOf(kind))
            mark(entry, false);
}

void TProductSelectorDataSource::SetRowCheck(const TCheckTreeRow &row, bool value)
{
    if (row.Handle == ALL_NODE_HANDLE) {
        // The "All" mark changes only here. Unchecking a single kind later leaves it set, so it
        // does not tell whether all kinds are checked.
        FAllChecked = value;
        for (const TKind &kind : FKinds)
            SetKindChecked(kind, value);
        return;
    }
    if (row.Handle < SELECTOR_NAME_MULTIPLIER) {
        for (const TKind &kind : FKinds)
            if (kind.Row == &row)
                SetKindChecked(kind, value);
        return;
    }
    const auto &rows = ObjectRows();
    if (const auto at = std::find(rows.begin(), rows.end(), &row); at != rows.end())
        FChecked[size_t(at - rows.begin())] = value;
    // Goes one level up, to the kind row, and leaves the sibling entries alone. Unchecking an
    // entry does not touch the kind, so a kind may stay checked with no entry checked.
    if (value && row.ParentNumber >= 0 && row.ParentNumber < int(FKinds.size()))
        SetRowCheck(*FKinds[size_t(row.ParentNumber)].Row, true);
}

TFrameProductSelectorCheckTree::TFrameProductSelectorCheckTree(QWidget *parent, const TProductSelections *selections)
    : TFrameCheckTree(std::make_unique<TProductSelectorDataSource>(selections), parent)
{
    // Each row shows its own mark: the data source's rules decide what else changes.
    TqroTreeListPropertiesEx &properties = TreeList()->TreeListPropertiesEx();
    properties.ShowGreyedIfNotAllChildsChecked = false;
    properties.AutoCheckUncheck = false;
    SetColumnCaption(QStringLiteral("Name"));
    zrDelayedExecution1->Execute();
}

bool TFrameProductSelectorCheckTree::GetSelectedSelectorList(const TSelectionList *list, QList<int> &ids) const
{
    ids.clear();
    const TProductSelectorDataSource *source = SelectorDataSource();
    const TProductSelectorDataSource::TKind *kind = source->KindOf(list);
    if (!kind || !source->RowChecked(*kind->Row))
        return false;
    // A checked kind without checked entries gives true with an empty list, which differs from the
    // false of a kind that is not used.
    for (const TCheckTreeRow *entry : source->EntriesOf(*kind))
        if (source->RowChecked(*entry))
            ids << entry->Number;
    return true;
}

// ---- the frames ----

TFrameGeneralProductFilter::TFrameGeneralProductFilter(QWidget *parent) : TFrameProductFilter(parent)
{
    setObjectName(QStringLiteral("FrameGeneralProductFilter"));
    auto *form = new QFormLayout(this);
    auto edit = [this, form](const char *caption, const char *name) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setClearButtonEnabled(true);
        form->addRow(Translate(QString::fromLatin1(caption)), box);
        connect(box, &QLineEdit::textChanged, this, [this] { FilterValueChanged(false); });
        return box;
    };
    PLUEdit = edit("PLU :", "PLUEdit");
    NameEdit = edit("Name :", "NameEdit");
    ArticulEdit = edit("Article :", "ArticulEdit");
    FilterEdit = edit("Seek string : ", "FilterEdit");
    ShowComboBox = new QComboBox(this);
    ShowComboBox->setObjectName(QStringLiteral("ShowComboBox"));
    // The order carries meaning: DoUpdateFilter stores the index as ProductType.
    for (const char *item : {"All products", "Sale products only", "Stock products only"})
        ShowComboBox->addItem(Translate(QString::fromLatin1(item)));
    ShowComboBox->setCurrentIndex(0);
    form->addRow(Translate(QStringLiteral("Show ")), ShowComboBox);
    // Connected after the items are in, so that filling the box does not count as a change by the
    // user.
    connect(ShowComboBox, &QComboBox::currentIndexChanged, this, [this] { FilterValueChanged(false); });
}

bool TFrameGeneralProductFilter::GetIsFilterSet() const
{
    // Text of spaces only counts as empty, in line with DoUpdateFilter, which trims before it
    // writes.
    for (const QLineEdit *box : {PLUEdit, NameEdit, ArticulEdit, FilterEdit})
        if (!box->text().trimmed().isEmpty())
            return true;
    return ShowComboBox->currentIndex() > 0;
}

void TFrameGeneralProductFilter::DoUpdateFilter()
{
    TCustomProductFilter *filter = ProductFilter();
    if (!filter)
        return;
    filter->ArticulMask = ArticulEdit->text().trimmed();
    filter->FilterMask = FilterEdit->text().trimmed();
    // A combo box without a current item reports -1, which is stored as 0, all products.
    filter->ProductType = std::max(0, ShowComboBox->currentIndex());
    filter->PLUMask = PLUEdit->text().trimmed();
    filter->NameMask = NameEdit->text().trimmed();
}

TFrameProductGroupFilter::TFrameProductGroupFilter(QWidget *parent, TGroupsList *groups) : TFrameProductFilter(parent)
{
    setObjectName(QStringLiteral("FrameProductGroupFilter"));
    GroupSelector1 = new TGroupSelector(this, groups);
    GroupSelector1->setObjectName(QStringLiteral("GroupSelector1"));
    ProductFrameLayout(this)->addWidget(GroupSelector1);
    GroupSelector1->OnSelectGroup = [this](int) { FilterValueChanged(true); };
}

bool TFrameProductGroupFilter::GetIsFilterSet() const
{
    return GroupSelector1->GetSelectedGroupID() > 0;
}

void TFrameProductGroupFilter::DoUpdateFilter()
{
    // Anything below 1 is stored as 0, the same limit by which GetIsFilterSet sees no group
    // chosen.
    if (TCustomProductFilter *filter = ProductFilter())
        filter->GroupID = std::max(0, GroupSelector1->GetSelectedGroupID());
}

TFrameProductSelectorFilter::TFrameProductSelectorFilter(QWidget *parent, const TProductSelections *selections)
    : TFrameProductFilter(parent)
{
    setObjectName(QStringLiteral("FrameProductSelectorFilter"));
    SelectorTree = new TFrameProductSelectorCheckTree(this, selections);
    ProductFrameLayout(this)->addWidget(SelectorTree);
    SelectorTree->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] { FilterValueChanged(false); };
}

bool TFrameProductSelectorFilter::GetIsFilterSet() const
{
    const TProductSelectorDataSource *source = SelectorTree->SelectorDataSource();
    // Looking at the kind rows is enough, since checking an entry also checks its kind.
    return std::any_of(source->Kinds().begin(), source->Kinds().end(),
                       [source](const TProductSelectorDataSource::TKind &kind) { return source->RowChecked(*kind.Row); });
}

void TFrameProductSelectorFilter::DoUpdateFilter()
{
    TCustomProductFilter *filter = ProductFilter();
    if (!filter)
        return;
    for (int type = 1; type <= 8; ++type) {
        QList<int> ids;
        // A kind the tree does not show (no entries) is not used.
        const TProductSelectorDataSource::TKind *kind = nullptr;
        // Searched by type, because kinds without entries are left out and the position in Kinds()
        // need not be the type less one.
        for (const auto &shown : SelectorTree->SelectorDataSource()->Kinds())
            if (shown.SelectorType == type)
                kind = &shown;
        // All eight types are written each time, so a kind unchecked since the last update is set
        // back to unused with an empty ID list.
        filter->SelectorUsed[size_t(type - 1)] = kind && SelectorTree->GetSelectedSelectorList(kind->List, ids);
        filter->SelectorArray[size_t(type - 1)] = ids;
    }
}

TFrameProductPosFilter::TFrameProductPosFilter(QWidget *parent, const TPosList *stations) : TFrameProductFilter(parent)
{
    setObjectName(QStringLiteral("FrameProductPosFilter"));
    PosFrame = new TFramePosValidityForFilters(this, stations);
    ProductFrameLayout(this)->addWidget(PosFrame);
    PosFrame->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] { FilterValueChanged(true); };
}

bool TFrameProductPosFilter::GetIsFilterSet() const
{
    const TCustomProductFilter *filter = ProductFilter();
    // Asks the filter's station item and not the tree, so a changed mark shows here only once
    // DoUpdateFilter has passed it on.
    return filter && filter->PosFilterItem() && filter->PosFilterItem()->Active;
}

void TFrameProductPosFilter::DoUpdateFilter()
{
    TCustomProductFilter *filter = ProductFilter();
    if (filter && filter->PosFilterItem())
        PosFrame->SetFilter(*filter->PosFilterItem());
}

TFrameProductConceptFilter::TFrameProductConceptFilter(QWidget *parent, const TConceptList *concepts) : TFrameProductFilter(parent)
{
    setObjectName(QStringLiteral("FrameProductConceptFilter"));
    ConceptTree = new TFrameConceptCheckTree(this, concepts);
    ProductFrameLayout(this)->addWidget(ConceptTree);
    // Sets the bits of unlisted IDs too, not just those of the shown concepts. It runs before the
    // change handler is assigned, so the starting state does not trigger an update.
    ConceptTree->GetBits().Reset(0xFFFFFFFFu);
    ConceptTree->GetBits().ResetAlignMemory(0);
    // Uses the tree frame's own callback, because that frame already occupies OnCheckDataChanged
    // of the tree list to forward changes.
    ConceptTree->OnConceptCheckChanged = [this](TFrameConceptCheckTree *) { FilterValueChanged(true); };
}

bool TFrameProductConceptFilter::GetIsFilterSet() const
{
    // Unchecking one listed concept is enough to count as set; with no concepts listed it never
    // is.
    return !ConceptTree->ConceptDataSource()->AllConceptsChecked();
}

void TFrameProductConceptFilter::DoUpdateFilter()
{
    // The concept members are reached through TProductFilter, so a product filter of another class
    // is left unchanged.
    auto *filter = dynamic_cast<TProductFilter *>(ProductFilter());
    if (!filter)
        return;
    filter->ConceptsFilter().Assign(ConceptTree->GetBits());
    filter->ConceptsFilter().ResetAlignMemory(0);
    // With three concepts listed, none checked gives true here and false below, one checked gives
    // false for both, and three checked gives false here and true below.
    filter->InclNotConn2Concept = ConceptTree->ConceptDataSource()->NoConceptChecked();
    filter->AllConceptsSelected = ConceptTree->ConceptDataSource()->AllConceptsChecked();
}

// ---- TFormWithProductFilters ----

TFormWithProductFilters::TFormWithProductFilters(QWidget *owner) : TFormWithFrameFilters(owner)
{
    QDockWidget *general = FilterPanel();
    general->setWindowTitle(Translate(QStringLiteral(" Filter")));
    // The frames are made without a parent; the panel that takes each one becomes its owner.
    GeneralFilterFrame = new TFrameGeneralProductFilter;
    general->setWidget(GeneralFilterFrame);
    general->show();
    GroupFilterFrame = new TFrameProductGroupFilter;
    GroupsFilterPanel = AddFilterPanel(QStringLiteral("GroupsFilterPanel"), Translate(QStringLiteral("Groups")), GroupFilterFrame);
    SelectorFilterFrame = new TFrameProductSelectorFilter;
    ProductSelectorFilterPanel =
        AddFilterPanel(QStringLiteral("ProductSelectorFilterPanel"), Translate(QStringLiteral("Selectors")), SelectorFilterFrame);
    PosFilterFrame = new TFrameProductPosFilter;
    ProductPosFilterPanel = AddFilterPanel(QStringLiteral("ProductPosFilterPanel"), Translate(QStringLiteral("Pos systems")), PosFilterFrame);
    ConceptFilterFrame = new TFrameProductConceptFilter;
    ProductConceptFilterPanel =
        AddFilterPanel(QStringLiteral("ProductConceptFilterPanel"), Translate(QStringLiteral("Concepts")), ConceptFilterFrame);
    DockingManager()->resizeDocks({general}, {250}, Qt::Horizontal);
}

TFormWithProductFilters::~TFormWithProductFilters() = default;

QDockWidget *TFormWithProductFilters::AddFilterPanel(const QString &objectName, const QString &title, QWidget *frame)
{
    QDockWidget *panel = AddSidePanel(objectName, title, frame);
    panel->hide();
    return panel;
}

TProductFilterController *TFormWithProductFilters::ProductFilterController() const
{
    // Null when there is no controller yet or it is of another class, so callers have to test it.
    return dynamic_cast<TProductFilterController *>(FilterController());
}

std::unique_ptr<TCustomFilterController> TFormWithProductFilters::GetFilterControllerClass()
{
    return std::make_unique<TProductFilterController>();
}

void TFormWithProductFilters::RegisterFilters(TCustomFilterController &controller)
{
    // Reads the five frame pointers, which are set in the constructor body, so it must not run
    // before that. The list type is spelled out because the pointers have different classes and no
    // common type could be deduced.
    for (TFrameProductFilter *frame : std::initializer_list<TFrameProductFilter *>{
             GeneralFilterFrame, GroupFilterFrame, SelectorFilterFrame, PosFilterFrame, ConceptFilterFrame})
        frame->SetFilterController(&controller);
}
