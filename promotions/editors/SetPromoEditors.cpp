/*
 * Lets the user edit the two kinds of set promotion, product sets and quantity sets. A tree model
 * shows the set's lines straight from memory, and line changes are written to the promotion list
 * at once, whereas the description, prices and rules wait for OK. Once a write has been tried
 * Cancel is disabled, because it could not take that write back. A shared base editor does the
 * storing, the picking of products and the undoing of a failed OK; the two editors on top build
 * their controls and decide what counts as changed.
 */
#include "promotions/editors/SetPromoEditors.h"

#include "core/CSVEditor.h"
#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/LogViewForm.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/uHelpers.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/ui/FileDialogs.h"
#include "products/PriceBarCode.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "products/SeekProductDialog.h"
#include "promotions/editors/FramePromoRules.h"
#include "promotions/editors/MultiRecordEditor.h"
#include "promotions/editors/PromoGridCells.h"
#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoList.h"
#include "promotions/rules/PromoRuleDataSource.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr double SetMaxPrice = 99999999.99;
constexpr int SetMaxLineQty = 100000;

QString SetBandedCaption(const QString &band, const char *caption)
{
    return band + QLatin1Char('\n') + QString::fromUtf8(caption);
}

PromoCells::TMoneyCellDelegate *SetMoneyColumn(QTableWidget *grid, int column, const QString &zero, int decimals = 2)
{
    // The grid becomes the delegate's parent because a view doesn't take ownership of its
    // delegates.
    auto *delegate = new PromoCells::TMoneyCellDelegate(SetMaxPrice, grid);
    delegate->ZeroText = zero;
    delegate->Decimals = decimals;
    delegate->FMinimum = -SetMaxPrice;
    grid->setItemDelegateForColumn(column, delegate);
    return delegate;
}

// Line quantities: whole numbers 0 to 100000.
class TSetQtyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new QSpinBox(parent);
        editor->setRange(0, SetMaxLineQty);
        editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
        return editor;
    }
};

// The product columns both set grids start with.
std::vector<TqColumn> SetProductColumns()
{
    // The tag is what a line's GetValue and SetValue are asked for; the position in this list is
    // the model column. Both editors append their own columns, so the first appended one is model
    // column 4.
    return {{.Tag = 1, .Caption = QStringLiteral("PLU"), .Kind = TqColumnKind::Integer},
            {.Tag = 2, .Caption = QStringLiteral("Article")},
            {.Tag = 3, .Caption = QStringLiteral("Description")},
            {.Tag = 4, .Caption = QStringLiteral("EAN")}};
}

QTreeView *SetContextView(TProductSetDataSource *source, const char *name)
{
    auto *view = new QTreeView;
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(source);
    view->setUniformRowHeights(true);
    view->setAlternatingRowColors(true);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    view->header()->setStretchLastSection(false);
    return view;
}

// All eight price levels in view without scrolling.
void SetFitPriceRows(QTableWidget *grid)
{
    const int row = grid->fontMetrics().height() + 8;
    grid->verticalHeader()->setDefaultSectionSize(row);
    // With a font height of 16 a row is 24 high and eight rows need 192, plus the header and both
    // frame edges. The minimum height has to cover this because the scroll bar is switched off.
    grid->setMinimumHeight(8 * row + grid->horizontalHeader()->sizeHint().height() + 2 * grid->frameWidth());
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QGroupBox *SetGroupBox(const char *name, const char *caption, QWidget *content)
{
    auto *box = new QGroupBox(QString::fromUtf8(caption));
    box->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

} // namespace

// --- TProductSetDataSource ----------------------------------------------------------------------

TProductSetDataSource::TProductSetDataSource(QObject *parent)
    : QAbstractItemModel(parent)
{
}

void TProductSetDataSource::SetColumns(std::vector<TqColumn> columns)
{
    beginResetModel();
    FColumns = std::move(columns);
    endResetModel();
}

void TProductSetDataSource::SetSet(TPromoDetailSet *set)
{
    // The set is borrowed, not owned. With null the model is simply empty.
    beginResetModel();
    FSet = set;
    endResetModel();
}

// The editors add and remove lines in the set's vectors without telling the model, whose indexes
// carry raw line pointers. They must call this afterwards, so that no view keeps an index to a
// destroyed line. A reset also drops the current row and the expanded branches.
void TProductSetDataSource::Refresh()
{
    beginResetModel();
    endResetModel();
}

void TProductSetDataSource::LineChanged(const TPromoSetItem *line)
{
    const QModelIndex first = IndexOf(line);
    // The signal spans the whole row because one value can affect others: ticking the selected
    // price flag makes that line's price cells editable.
    if (first.isValid())
        emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

TPromoSetItem *TProductSetDataSource::LineOf(const QModelIndex &index) const
{
    // The indexes made by this model carry their line as internal pointer, whatever the column.
    return index.isValid() ? static_cast<TPromoSetItem *>(index.internalPointer()) : nullptr;
}

// Finds a line by its address, so one no longer in the set gives an invalid index. An alternative
// needs its main line's index first: the third alternative of the second main line becomes row 2
// under the index of row 1. The recursion ends there, as main lines have no parent.
QModelIndex TProductSetDataSource::IndexOf(const TPromoSetItem *line, int column) const
{
    if (!FSet || !line)
        return {};
    const auto rowIn = [line](const std::vector<std::unique_ptr<TPromoSetItem>> &lines) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].get() == line)
                return int(i);
        return -1;
    };
    if (line->FParent) {
        const QModelIndex parent = IndexOf(line->FParent);
        const int row = parent.isValid() ? rowIn(line->FParent->FAlternative) : -1;
        return row < 0 ? QModelIndex() : index(row, column, parent);
    }
    const int row = rowIn(FSet->FSubitems);
    return row < 0 ? QModelIndex() : createIndex(row, column, const_cast<TPromoSetItem *>(line));
}

bool TProductSetDataSource::GetDetailHasChildren(int record) const
{
    return FSet && record >= 0 && record < int(FSet->FSubitems.size()) && !FSet->FSubitems[std::size_t(record)]->FAlternative.empty();
}

QModelIndex TProductSetDataSource::index(int row, int column, const QModelIndex &parent) const
{
    if (!FSet || row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row < int(FSet->FSubitems.size()) ? createIndex(row, column, FSet->FSubitems[std::size_t(row)].get()) : QModelIndex();
    const TPromoSetItem *master = LineOf(parent);
    if (!master || master->FParent || row >= int(master->FAlternative.size()))
        return {};
    return createIndex(row, column, master->FAlternative[std::size_t(row)].get());
}

QModelIndex TProductSetDataSource::parent(const QModelIndex &child) const
{
    const TPromoSetItem *line = LineOf(child);
    return line && line->FParent ? IndexOf(line->FParent) : QModelIndex();
}

int TProductSetDataSource::rowCount(const QModelIndex &parent) const
{
    if (!FSet)
        return 0;
    if (!parent.isValid())
        return int(FSet->FSubitems.size());
    // By Qt's convention children hang on column 0, so the other columns report none.
    if (parent.column() != 0)
        return 0;
    const TPromoSetItem *line = LineOf(parent);
    return line && !line->FParent ? int(line->FAlternative.size()) : 0;
}

int TProductSetDataSource::columnCount(const QModelIndex &) const
{
    return int(FColumns.size());
}

QVariant TProductSetDataSource::data(const QModelIndex &index, int role) const
{
    const TPromoSetItem *line = LineOf(index);
    if (!line || index.column() >= columnCount())
        return {};
    const TqColumn &column = FColumns[std::size_t(index.column())];
    const QVariant raw = line->GetValue(column.Tag);
    // Editors take numbers: money goes to them as a real.
    if (role == Qt::EditRole && column.Kind == TqColumnKind::Money)
        return MoneyOf(raw).ToDouble();
    return TqCells::Data(column, raw, role);
}

bool TProductSetDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TPromoSetItem *line = LineOf(index);
    // A cell that is checkable but not editable passes too, since a tick also arrives through
    // setData.
    if (!line || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const TqColumn &column = FColumns[std::size_t(index.column())];
    QVariant written = TqCells::WrittenValue(column, value, role);
    if (!written.isValid())
        return false;
    // Numbers beyond the limits are pulled in, not refused: a quantity of 250000 becomes 100000
    // and -5 becomes 0.
    if (column.Kind == TqColumnKind::Money)
        written = QVariant::fromValue(Money::FromDouble(std::clamp(written.toDouble(), -SetMaxPrice, SetMaxPrice)));
    else if (column.Kind == TqColumnKind::Integer)
        written = std::clamp(written.toInt(), 0, SetMaxLineQty);
    // An unchanged value ends here, before the callback, so closing a cell editor without a change
    // causes no write.
    if (line->GetValue(column.Tag) == written)
        return true;
    // The line takes the value before the callback runs, because the callback stores the line as
    // it stands in memory.
    line->SetValue(column.Tag, written);
    LineChanged(line);
    if (OnObjectValueChanged)
        OnObjectValueChanged(*line);
    return true;
}

QVariant TProductSetDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return FColumns[std::size_t(section)].Caption;
}

Qt::ItemFlags TProductSetDataSource::flags(const QModelIndex &index) const
{
    const TPromoSetItem *line = LineOf(index);
    if (!line || index.column() >= columnCount())
        return Qt::NoItemFlags;
    const TqColumn &column = FColumns[std::size_t(index.column())];
    const bool editable = CanEdit && CanEdit(*line, column.Tag);
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | TqCells::Flags(column, editable);
    // Tells the view that there is nothing to expand. It is worked out on each call, so a main
    // line loses the flag as soon as it has an alternative.
    if (line->FParent || line->FAlternative.empty())
        result |= Qt::ItemNeverHasChildren;
    return result;
}

// --- TFormPromoSetEditor ------------------------------------------------------------------------

TFormPromoSetEditor::TFormPromoSetEditor(QWidget *owner)
    : TFormPromoDetailEditor(owner)
{
    // Written while open: the dialog ends by its buttons only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ToolBar = new QToolBar;
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddProdAction = ToolBar->addAction(QStringLiteral("Add product"));
    AddProdAction->setObjectName(QStringLiteral("AddProdAction"));
    // Created without a place on the tool bar: the two editors add it themselves, one after "Add
    // alternative", the other before the import.
    DelProdAction = new QAction(QStringLiteral("Delete product"), this);
    DelProdAction->setObjectName(QStringLiteral("DelProdAction"));
    static_cast<QVBoxLayout *>(EditorPanel()->layout())->insertWidget(0, ToolBar);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { ToolBar->setVisible(PageControl1->currentWidget() == GeneralTabSheet); });

    DescriptionEdit = new QLineEdit;
    DescriptionEdit->setObjectName(QStringLiteral("DescriptionEdit"));
    ContextSource = new TProductSetDataSource(this);
    ContextSource->setObjectName(QStringLiteral("ContextSource"));
    cxContextGrid = SetContextView(ContextSource, "cxContextGridTableView");
    ContextGroupBox = SetGroupBox("ContextGroupBox", "Context", cxContextGrid);
    cxPriceGridTableView = nullptr;
    PricesGroupBox = nullptr;
    connect(cxContextGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    // A reset clears the current index without currentChanged being emitted, so the action's state
    // needs this second signal.
    connect(ContextSource, &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
    SeekProducts = [](QList<TProductInfo *> &products) { return SeekProductDialog()->SeekProduct(products); };
    SkipProduct = [this](int plu) { return DefaultSkipProduct(plu); };
}

TFormPromoSetEditor::~TFormPromoSetEditor() = default;

TPromoDetailSet *TFormPromoSetEditor::PromoSet() const
{
    return dynamic_cast<TPromoDetailSet *>(FPromoDetail);
}

bool TFormPromoSetEditor::CancelDisabled() const
{
    // The button's enabled state is the one record of this; there is no separate flag to keep in
    // step.
    return !CancelButton()->isEnabled();
}

void TFormPromoSetEditor::SetCancelDisabled(bool disabled)
{
    CancelButton()->setEnabled(!disabled);
}

void TFormPromoSetEditor::RestoreLayout()
{
    TFormPromoDetailEditor::RestoreLayout();
    // Written back only when the user moved or sized a column.
    KeepViewLayout(*cxContextGrid, StoreName());
}

void TFormPromoSetEditor::BeforeEdit()
{
    TFormPromoDetailEditor::BeforeEdit();
    // Clears what an earlier editing may have left: Cancel works again, and no snapshot or failure
    // is carried over.
    SetCancelDisabled(false);
    FYesForAllMode = 0;
    FOkSnapshot.reset();
    FOkStoreFailed = false;
    ContextSource->SetSet(PromoSet());
    UpdateActions();
}

void TFormPromoSetEditor::AfterEdit()
{
    TFormPromoDetailEditor::AfterEdit();
    ContextSource->OnObjectValueChanged = nullptr;
}

void TFormPromoSetEditor::OnOkButton()
{
    FOkStoreFailed = false;
    FOkSnapshot.reset();
    // Taken before the base's OnOkButton, which writes the rule set, the priority and other values
    // into the set. Taken later it would hold the new values, and StoreSet could not put the old
    // ones back.
    if (const TPromoDetailSet *set = PromoSet())
        FOkSnapshot = TOkSnapshot{set->Name, set->FQty, set->FValue, set->FPriority, set->FOnePerCondition,
                                  set->FRuleSetId, set->FNoDiscount, CancelDisabled(), set->FKey};
    TFormPromoDetailEditor::OnOkButton();
}

// When StoreSet noted a failure during OK the dialog stays open. Flag and snapshot are cleared in
// either case: a later StoreSet outside OK, as when a product is added to a new set, must not
// restore values from this one.
void TFormPromoSetEditor::accept()
{
    const bool failed = FOkStoreFailed;
    FOkStoreFailed = false;
    FOkSnapshot.reset();
    if (failed)
        return;
    TFormPromoDetailEditor::accept();
}

void TFormPromoSetEditor::reject()
{
    // Escape calls reject() directly, past the disabled button, so the state is tested here too.
    if (CancelDisabled())
        return;
    TFormPromoDetailEditor::reject();
}

void TFormPromoSetEditor::closeEvent(QCloseEvent *event)
{
    // Refuses close requests such as Alt+F4; accept() and reject() are the ways out.
    event->ignore();
}

bool TFormPromoSetEditor::DefaultSkipProduct(int plu)
{
    return SkipProductUnderPromotion(this, PromoList(), plu, FYesForAllMode);
}

// Runs a write and turns its Exception into a log entry, an error message and false, so that
// callers can undo their part and go on. Other exception types pass through.
bool TFormPromoSetEditor::Guarded(const std::function<void()> &write)
{
    try {
        write();
        return true;
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltError);
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
}

bool TFormPromoSetEditor::StoreSet()
{
    TPromoDetailSet *set = PromoSet();
    TPromoList *list = PromoList();
    if (!set || !list)
        return true;
    // Disabled before the attempt, since a write that fails may already have got part of the way.
    SetCancelDisabled(true);
    if (Guarded([&] { list->SaveSet(*set); }))
        return true;
    if (FOkSnapshot) {
        // The OK under way: the set in memory as before it; a set row already appended keeps its
        // key, and with it Cancel stays disabled.
        FOkStoreFailed = true;
        const TOkSnapshot &before = *FOkSnapshot;
        set->Name = before.Name;
        set->FQty = before.Qty;
        set->FValue = before.Value;
        set->FPriority = before.Priority;
        set->FOnePerCondition = before.OnePerCondition;
        set->FRuleSetId = before.RuleSetId;
        set->FNoDiscount = before.NoDiscount;
        // Say a new set had key 0 and SaveSet gave it key 17 before failing: 17 differs from 0, so
        // Cancel stays off. With the key unchanged Cancel returns to its state before OK.
        SetCancelDisabled(before.CancelDisabled || set->FKey != before.Key);
    }
    return false;
}

bool TFormPromoSetEditor::RulesStaged() const
{
    // A pending rule change is written together with the row of its set, so OK has to store the
    // set even when none of its own values differ.
    return PromoList() && PromoList()->RuleChangePending();
}

bool TFormPromoSetEditor::StoreNewSet()
{
    const TPromoDetailSet *set = PromoSet();
    // Key 0 marks a set without a stored row. It gets one before its first line is added, with the
    // values it has in memory at that moment.
    return !set || set->FKey != 0 || StoreSet();
}

bool TFormPromoSetEditor::StoreLine(TPromoSetItem &line)
{
    TPromoList *list = PromoList();
    if (!list)
        return true;
    SetCancelDisabled(true);
    return Guarded([&] { list->SaveSetLine(line); });
}

// Hangs the line under its main line or into the set, then stores it. FParent must be set
// beforehand, as it decides which vector is used. When the store fails the line is taken out and
// destroyed, so a pointer the caller kept is good only after true.
bool TFormPromoSetEditor::StoreNewLine(std::unique_ptr<TPromoSetItem> line)
{
    TPromoDetailSet *set = PromoSet();
    if (!set || !line)
        return false;
    auto &lines = line->FParent ? line->FParent->FAlternative : set->FSubitems;
    lines.push_back(std::move(line));
    if (StoreLine(*lines.back()))
        return true;
    lines.pop_back();
    return false;
}

// Removes the stored row first and the line in memory after that, so a failed write leaves the
// line in place. Removing a main line destroys its alternatives with it. After true the pointer is
// dead, and the caller has to refresh the model.
bool TFormPromoSetEditor::EraseLine(TPromoSetItem *line)
{
    TPromoDetailSet *set = PromoSet();
    if (!set || !line)
        return false;
    TPromoList *list = PromoList();
    SetCancelDisabled(true);
    if (list && !Guarded([&] { list->EraseSetLine(*line); }))
        return false;
    auto &lines = line->FParent ? line->FParent->FAlternative : set->FSubitems;
    lines.erase(std::remove_if(lines.begin(), lines.end(), [line](const auto &l) { return l.get() == line; }), lines.end());
    return true;
}

// The loop behind the add actions. met finds a line the product already has, make builds a new
// one, and the result is the line to focus. picked tells an abandoned search from a pick that
// added nothing. Of three products, the first already in the set, the second auto-combined and the
// third new, the third one's line is returned; were its write to fail, it would be the first
// one's.
const TPromoSetItem *TFormPromoSetEditor::AddPickedProducts(bool &picked, const std::function<TPromoSetItem *(int plu)> &met,
                                                           const std::function<std::unique_ptr<TPromoSetItem>(TProductInfo &)> &make)
{
    QList<TProductInfo *> products;
    picked = PromoSet() && SeekProducts && SeekProducts(products);
    if (!picked || !StoreNewSet())
        return nullptr;
    FYesForAllMode = products.size() > 1 ? 1 : 0;
    const TPromoSetItem *last = nullptr;
    for (TProductInfo *product : std::as_const(products)) {
        if (!product)
            continue;
        if (product->AutoCombined) {
            RefuseAutoCombinedProduct();
            continue;
        }
        // Tested before SkipProduct, which then isn't asked about a product the set already has.
        if (const TPromoSetItem *line = met(product->PLU())) {
            last = line;
            continue;
        }
        if (SkipProduct && SkipProduct(product->PLU()))
            continue;
        auto line = make(*product);
        const TPromoSetItem *added = line.get();
        if (StoreNewLine(std::move(line)))
            last = added;
    }
    FYesForAllMode = 0;
    ContextSource->Refresh();
    return last;
}

// Looks through the main lines. With passSelected, lines restricted to selected prices are passed
// over, so such a line doesn't stop the product from being added again.
TPromoSetItem *TFormPromoSetEditor::LineOfProduct(int plu, bool passSelected) const
{
    const TPromoDetailSet *set = PromoSet();
    if (!set)
        return nullptr;
    for (const auto &line : set->FSubitems)
        if (line->FKey == plu && !(passSelected && line->FUseSpecialPrice))
            return line.get();
    return nullptr;
}

// Makes a line that knows its promotion and set but isn't in the set yet. The caller fills in
// parent and prices before StoreNewLine takes it.
std::unique_ptr<TPromoSetItem> TFormPromoSetEditor::NewLine(TProductInfo &product, int qty) const
{
    auto line = std::make_unique<TPromoSetItem>();
    TPromoDetailSet *set = PromoSet();
    line->FPromo = set ? set->FPromo : nullptr;
    line->FPromoSet = set;
    line->SetKey(product.PLU());
    line->FQty = qty;
    return line;
}

void TFormPromoSetEditor::FocusLine(const TPromoSetItem *line)
{
    const QModelIndex index = ContextSource->IndexOf(line);
    if (!index.isValid())
        return;
    if (index.parent().isValid())
        cxContextGrid->expand(index.parent());
    cxContextGrid->setCurrentIndex(index);
    cxContextGrid->scrollTo(index);
}

TPromoSetItem *TFormPromoSetEditor::FocusedLine() const
{
    return ContextSource->LineOf(cxContextGrid->currentIndex());
}

void TFormPromoSetEditor::UpdateActions()
{
    DelProdAction->setEnabled(FocusedLine() != nullptr);
}

// --- TProductSetPromoEditor ---------------------------------------------------------------------

TProductSetPromoEditor::TProductSetPromoEditor(QWidget *owner)
    : TFormPromoSetEditor(owner)
{
    setWindowTitle(QStringLiteral("Product set promotion"));
    AddAltAction = ToolBar->addAction(QStringLiteral("Add alternative"));
    AddAltAction->setObjectName(QStringLiteral("AddAltAction"));
    ToolBar->addAction(DelProdAction);

    auto *general = new QVBoxLayout(GeneralTabSheet);
    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Description :")), 0, 0);
    form->addWidget(DescriptionEdit, 0, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Product :")), 1, 0);
    cxMenuEdit = new QLineEdit;
    cxMenuEdit->setObjectName(QStringLiteral("cxMenuEdit"));
    cxMenuEdit->setReadOnly(true);
    cxMenuButton = new QToolButton;
    cxMenuButton->setObjectName(QStringLiteral("cxMenuButton"));
    cxMenuButton->setText(QStringLiteral("..."));
    auto *menu = new QHBoxLayout;
    menu->addWidget(cxMenuEdit, 1);
    menu->addWidget(cxMenuButton);
    form->addLayout(menu, 1, 1);
    UseSumOfProductsCheckBox = new QCheckBox(QStringLiteral("Use sum of products"));
    UseSumOfProductsCheckBox->setObjectName(QStringLiteral("UseSumOfProductsCheckBox"));
    form->addWidget(UseSumOfProductsCheckBox, 1, 2);
    general->addLayout(form);

    std::vector<TqColumn> columns = SetProductColumns();
    columns.push_back({.Tag = 5, .Caption = QStringLiteral("Qty"), .Kind = TqColumnKind::Integer, .BlankZero = true});
    // Tags 11 to 18 are the prices inc. VAT and 101 to 108 those ex. VAT; level 3 gives 13 and
    // 103.
    for (int level = 1; level <= 8; ++level) {
        const QString band = PriceLevelName(level);
        columns.push_back({.Tag = 10 + level, .Caption = SetBandedCaption(band, "Price inc. VAT"), .Kind = TqColumnKind::Money, .BlankZero = true});
        columns.push_back({.Tag = 100 + level, .Caption = SetBandedCaption(band, "Price ex. VAT"), .Kind = TqColumnKind::Money, .BlankZero = true});
    }
    ContextSource->SetColumns(std::move(columns));
    // Alternatives are created with quantity 0, and it can't be edited.
    ContextSource->CanEdit = [](const TPromoSetItem &line, int tag) { return tag == 5 && !line.FParent; };
    // Column 4 is Qty, the first one after the four product columns. Reordering the columns means
    // changing this number.
    cxContextGrid->setItemDelegateForColumn(4, new TSetQtyDelegate(cxContextGrid));
    general->addWidget(ContextGroupBox, 2);

    const QString total = QStringLiteral("Total price"), promo = QStringLiteral("Promotion price");
    cxPriceGridTableView = PromoCells::PriceLevelGrid(
        "cxPriceGridTableView", {QStringLiteral("Price level"), SetBandedCaption(total, "Price inc. VAT"), SetBandedCaption(total, "Price ex. VAT"),
                                 SetBandedCaption(promo, "Price inc. VAT"), SetBandedCaption(promo, "Price ex. VAT")});
    SetMoneyColumn(cxPriceGridTableView, bTotalPriceColumn, QStringLiteral(" "));
    SetMoneyColumn(cxPriceGridTableView, bTotalPriceColumnEx, QStringLiteral(" "));
    SetMoneyColumn(cxPriceGridTableView, bPromoPriceColumn, QStringLiteral("0.00"));
    SetMoneyColumn(cxPriceGridTableView, bPromoPriceColumnEx, QStringLiteral("0.00"));
    PromoCells::SetColumnEditable(cxPriceGridTableView, bTotalPriceColumn, false);
    PromoCells::SetColumnEditable(cxPriceGridTableView, bTotalPriceColumnEx, false);
    SetFitPriceRows(cxPriceGridTableView);
    PricesGroupBox = SetGroupBox("PricesGroupBox", "Prices", cxPriceGridTableView);
    general->addWidget(PricesGroupBox, 1);
    resize(900, 640);

    // Connected after the grid is filled and its flags are set, as both raise cellChanged.
    connect(cxPriceGridTableView, &QTableWidget::cellChanged, this, [this](int row, int column) { PriceCellChanged(row, column); });
    // textEdited fires for typing but not for setText, so filling the dialog doesn't mark the set
    // as changed.
    connect(DescriptionEdit, &QLineEdit::textEdited, this, [this] { FPromoPropsChanged = true; });
    // toggled also fires when SetControls sets the box; FLocked keeps that from recalculating
    // prices halfway through the filling.
    connect(UseSumOfProductsCheckBox, &QCheckBox::toggled, this, [this] {
        if (!FLocked)
            UpdatePromoPrices();
    });
    connect(cxMenuButton, &QToolButton::clicked, this, [this] { ChooseMenuProduct(); });
    connect(AddProdAction, &QAction::triggered, this, [this] { AddProducts(); });
    connect(AddAltAction, &QAction::triggered, this, [this] { AddAlternatives(); });
    connect(DelProdAction, &QAction::triggered, this, [this] { DeleteProduct(); });
    connect(cxContextGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { AddAltAction->setEnabled(FocusedLine() != nullptr); });
    connect(ContextSource, &QAbstractItemModel::modelReset, this, [this] { AddAltAction->setEnabled(FocusedLine() != nullptr); });
    SeekOneProduct = [](TProductInfo *&product, int startPLU) { return SeekProductDialog()->SeekProduct(product, startPLU); };
}

TProductSet *TProductSetPromoEditor::ProductSet() const
{
    return dynamic_cast<TProductSet *>(FPromoDetail);
}

Money TProductSetPromoEditor::ExVat(Money price) const
{
    return FPromoSetInfo ? PriceWithoutVAT(FPromoSetInfo->VatID, price) : price;
}

Money TProductSetPromoEditor::IncVat(Money price) const
{
    return FPromoSetInfo ? PriceWithVAT(FPromoSetInfo->VatID, price) : price;
}

void TProductSetPromoEditor::BeforeEdit()
{
    TFormPromoSetEditor::BeforeEdit();
    SetControls();
    FPromoPropsChanged = false;
    FMenuProductPicked = false;
    const TPromoDetail *set = FPromoDetail;
    // These four are kept aside because on OK the base writes the new values into the set before
    // OnOkButton compares.
    FOpenedPriority = set ? set->FPriority : 1;
    FOpenedOnePerCondition = set && set->FOnePerCondition;
    FOpenedNoDiscount = set && set->FNoDiscount;
    FOpenedRuleSetId = set ? set->FRuleSetId : 0;
    ContextSource->OnObjectValueChanged = [this](TPromoSetItem &line) { OnObjectValueChanged(line); };
    AddAltAction->setEnabled(FocusedLine() != nullptr);
}

void TProductSetPromoEditor::SetControls()
{
    const TProductSet *set = ProductSet();
    FLocked = true;
    // The length limit comes before the text, which is cut to it, and is kept at 1 or more.
    if (PromoList())
        DescriptionEdit->setMaxLength(std::max(PromoList()->TextWidth(TPromoText::SetName), 1));
    DescriptionEdit->setText(set ? set->Name : QString());
    // A product set keeps the PLU of its product in FQty. The product is looked up ahead of the
    // prices because its VAT code is needed for them.
    SetPromoSetPLU(set ? set->FQty : 0);
    UseSumOfProductsCheckBox->setChecked(set && set->FNoDiscount);
    FLocked = false;
    // The totals come first: with "Use sum of products" the promotion prices are copied from them.
    // Both methods set and clear FLocked themselves.
    UpdateTotalPrices();
    UpdatePromoPrices();
}

// Shows the product for a PLU, falling back to the configured one when the PLU is 0 or unknown. If
// PLU 500 is gone and 900 is configured, 900 is shown. With neither, FPromoSetPLU becomes 0 and
// CanCloseOnOk refuses.
void TProductSetPromoEditor::SetPromoSetPLU(int plu)
{
    TProductsList *products = ProductsList();
    TProductInfo *product = products && plu != 0 ? products->SeekProduct(plu) : nullptr;
    if (!product && products) {
        const int configured = DravikData() ? DravikData()->ProductSetPLU : 0;
        product = configured != 0 ? products->SeekProduct(configured) : nullptr;
    }
    FPromoSetInfo = product;
    FPromoSetPLU = product ? product->PLU() : 0;
    cxMenuEdit->setText(product ? product->LongName : QString());
}

void TProductSetPromoEditor::ChooseMenuProduct()
{
    TProductInfo *product = nullptr;
    if (!SeekOneProduct || !SeekOneProduct(product, FPromoSetPLU) || !product)
        return;
    FPromoPropsChanged = true;
    FMenuProductPicked = true;
    SetPromoSetPLU(product->PLU());
    if (!UseSumOfProductsCheckBox->isChecked())
        UpdatePromoPrices();   // the prices without VAT follow the product's VAT code
}

// Adds up what the main lines report for each level; alternatives don't count. Main lines
// reporting 4.50 and 2.00 give 6.50, whatever hangs below them.
void TProductSetPromoEditor::UpdateTotalPrices()
{
    const TProductSet *set = ProductSet();
    FLocked = true;
    for (int level = 1; level <= 8; ++level) {
        Money inc, ex;
        if (set)
            for (const auto &line : set->FSubitems) {
                inc += MoneyOf(line->GetValue(10 + level));
                ex += MoneyOf(line->GetValue(100 + level));
            }
        PromoCells::SetCellMoney(cxPriceGridTableView, level - 1, bTotalPriceColumn, inc);
        PromoCells::SetCellMoney(cxPriceGridTableView, level - 1, bTotalPriceColumnEx, ex);
    }
    FLocked = false;
}

// Ticked, the promotion prices are copies of the totals and closed to typing. Unticked, the price
// inc. VAT comes from the set in memory and the other is worked out from it.
void TProductSetPromoEditor::UpdatePromoPrices()
{
    const bool sum = UseSumOfProductsCheckBox->isChecked();
    const TProductSet *set = ProductSet();
    // Changing flags and writing cells both raise cellChanged, which PriceCellChanged would take
    // for the user's input.
    FLocked = true;
    PromoCells::SetColumnEditable(cxPriceGridTableView, bPromoPriceColumn, !sum);
    PromoCells::SetColumnEditable(cxPriceGridTableView, bPromoPriceColumnEx, !sum);
    for (int row = 0; row < 8; ++row) {
        Money inc, ex;
        if (sum) {
            inc = PromoCells::CellMoney(cxPriceGridTableView, row, bTotalPriceColumn);
            ex = PromoCells::CellMoney(cxPriceGridTableView, row, bTotalPriceColumnEx);
        } else {
            inc = set ? set->Value(row + 1) : Money();
            ex = ExVat(inc);
        }
        PromoCells::SetCellMoney(cxPriceGridTableView, row, bPromoPriceColumn, inc);
        PromoCells::SetCellMoney(cxPriceGridTableView, row, bPromoPriceColumnEx, ex);
    }
    FLocked = false;
}

// Works out the cell beside the one typed: a price inc. VAT sets the one ex. VAT and the other way
// round. The total columns are ignored.
void TProductSetPromoEditor::PriceCellChanged(int row, int column)
{
    if (FLocked || row < 0 || row > 7 || (column != bPromoPriceColumn && column != bPromoPriceColumnEx))
        return;
    const Money value = PromoCells::CellMoney(cxPriceGridTableView, row, column);
    // Without the lock the write below would come back here and convert the result into the cell
    // just typed, where rounding could alter it.
    FLocked = true;
    if (column == bPromoPriceColumn)
        PromoCells::SetCellMoney(cxPriceGridTableView, row, bPromoPriceColumnEx, ExVat(value));
    else
        PromoCells::SetCellMoney(cxPriceGridTableView, row, bPromoPriceColumn, IncVat(value));
    FLocked = false;
    FPromoPropsChanged = true;
}

void TProductSetPromoEditor::LinesChanged()
{
    UpdateTotalPrices();
    if (UseSumOfProductsCheckBox->isChecked())
        UpdatePromoPrices();
}

void TProductSetPromoEditor::OnObjectValueChanged(TPromoSetItem &line)
{
    StoreLine(line);
    LinesChanged();
}

// Adds main lines when master is null, otherwise alternatives of that master. Main lines start
// with quantity 1.
void TProductSetPromoEditor::AddPicked(TPromoSetItem *master)
{
    TProductSet *set = ProductSet();
    if (!set)
        return;
    bool picked = false;
    const TPromoSetItem *last = AddPickedProducts(
        picked, [set](int plu) { return set->MainItemOf(plu); },
        [this, master](TProductInfo &product) {
            auto line = NewLine(product, master ? 0 : 1);
            line->FParent = master;
            return line;
        });
    if (!picked)
        return;
    LinesChanged();
    // The refresh has closed the branches, so the master's is opened again. The master pointer
    // still holds: growing a vector moves the owning pointers, not the lines.
    if (master)
        cxContextGrid->expand(ContextSource->IndexOf(master));
    FocusLine(last ? last : master);
}

void TProductSetPromoEditor::AddProducts()
{
    AddPicked(nullptr);
}

void TProductSetPromoEditor::AddAlternatives()
{
    TPromoSetItem *focused = FocusedLine();
    if (!focused)
        return;
    // On an alternative the new ones join its main line, because the tree ends at the second
    // level.
    AddPicked(focused->FParent ? focused->FParent : focused);
}

void TProductSetPromoEditor::DeleteProduct()
{
    TPromoSetItem *line = FocusedLine();
    if (!line || !CanDelete())
        return;
    TPromoSetItem *master = line->FParent;
    EraseLine(line);
    ContextSource->Refresh();
    LinesChanged();
    // After an alternative is deleted the focus goes to the last one left, or to the main line
    // when none remain.
    if (master)
        FocusLine(master->FAlternative.empty() ? master : master->FAlternative.back().get());
}

void TProductSetPromoEditor::SetPromoDetail(TPromoDetail &detail)
{
    TFormPromoSetEditor::SetPromoDetail(detail);
    // FNoDiscount holds the "Use sum of products" tick. It is in the set by the time OnOkButton
    // compares it with the opened value.
    detail.FNoDiscount = UseSumOfProductsCheckBox->isChecked();
}

bool TProductSetPromoEditor::CanCloseOnOk()
{
    if (!TFormPromoSetEditor::CanCloseOnOk())
        return false;
    if (DescriptionEdit->text().trimmed().isEmpty())
        return Refuse(GeneralTabSheet, DescriptionEdit);
    if (FPromoSetPLU == 0)
        return Refuse(GeneralTabSheet, cxMenuEdit);
    bool priced = false;
    for (int row = 0; row < 8 && !priced; ++row)
        priced = cxPriceGridTableView->item(row, bPromoPriceColumn)->data(Qt::EditRole).isValid();
    if (!priced)
        return Refuse(GeneralTabSheet, cxPriceGridTableView);
    return true;
}

void TProductSetPromoEditor::OnOkButton()
{
    // Runs first: it takes the snapshot and puts rules, priority and the sum tick into the set,
    // which the comparison below relies on.
    TFormPromoSetEditor::OnOkButton();
    TProductSet *set = ProductSet();
    if (!set)
        return;
    // A set that is merely confirmed isn't written again. Key 0 counts as a change, and so do
    // rules waiting to be written with the set's row.
    const bool changed = FPromoPropsChanged || set->FKey == 0 || set->FNoDiscount != FOpenedNoDiscount
                         || set->FPriority != FOpenedPriority || set->FOnePerCondition != FOpenedOnePerCondition
                         || set->FRuleSetId != FOpenedRuleSetId || RulesStaged();
    if (!changed)
        return;
    // The prices inc. VAT are what the set keeps; those ex. VAT are derived for display. With the
    // sum ticked these are the totals of the lines.
    for (int row = 0; row < 8; ++row)
        set->FValue[std::size_t(row)] = PromoCells::CellMoney(cxPriceGridTableView, row, bPromoPriceColumn);
    set->Name = DescriptionEdit->text().trimmed();
    // A set that names no product (or one no longer there) shows the configured one; it keeps
    // what it names until the user picks another.
    if (FMenuProductPicked)
        set->FQty = FPromoSetPLU;
    StoreSet();
}

// --- TQtySetPromoEditor -------------------------------------------------------------------------

TQtySetPromoEditor::TQtySetPromoEditor(QWidget *owner)
    : TFormPromoSetEditor(owner)
{
    setWindowTitle(QStringLiteral("Quantity set promotion"));
    ToolBar->addAction(DelProdAction);
    ToolBar->addSeparator();
    ImportAction = ToolBar->addAction(QStringLiteral("Import CSV"));
    ImportAction->setObjectName(QStringLiteral("ImportAction"));

    auto *general = new QVBoxLayout(GeneralTabSheet);
    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Description :")), 0, 0);
    form->addWidget(DescriptionEdit, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Number of items :")), 1, 0);
    QtyEdit = new QSpinBox;
    QtyEdit->setObjectName(QStringLiteral("QtyEdit"));
    QtyEdit->setRange(1, 999999);
    QtyEdit->setValue(1);
    form->addWidget(QtyEdit, 1, 1, Qt::AlignLeft);
    general->addLayout(form);

    std::vector<TqColumn> columns = SetProductColumns();
    columns.push_back({.Tag = 6, .Caption = QStringLiteral("Selected price"), .Kind = TqColumnKind::Flag});
    for (int level = 1; level <= 8; ++level)
        columns.push_back({.Tag = 10 + level, .Caption = QStringLiteral("Price level %1").arg(level), .Kind = TqColumnKind::Money, .BlankZero = true});
    ContextSource->SetColumns(std::move(columns));
    // Prices are the line's own only while it is restricted to selected prices.
    ContextSource->CanEdit = [](const TPromoSetItem &line, int tag) { return tag == 6 || (tag > 10 && line.FUseSpecialPrice); };
    ContextSource->OnObjectValueChanged = [this](TPromoSetItem &line) { StoreLine(line); };
    cxContextGrid->setRootIsDecorated(false);
    general->addWidget(ContextGroupBox, 2);

    cxPriceGridTableView = PromoCells::PriceLevelGrid(
        "cxPriceGridTableView", {QStringLiteral("Price level"), QStringLiteral("Total price"), QStringLiteral("Unit price")});
    SetMoneyColumn(cxPriceGridTableView, TotalPriceColumn, QStringLiteral(" "));
    // Four decimals, because a total seldom divides evenly: 10.00 for 3 items is 3.3333 each.
    SetMoneyColumn(cxPriceGridTableView, PromoPriceColumn, QStringLiteral(" "), 4);
    SetFitPriceRows(cxPriceGridTableView);
    PricesGroupBox = SetGroupBox("PricesGroupBox", "Prices", cxPriceGridTableView);
    general->addWidget(PricesGroupBox, 1);
    resize(860, 620);

    connect(QtyEdit, &QSpinBox::valueChanged, this, [this] {
        if (!FLocked)
            QtyChanged();
    });
    connect(cxPriceGridTableView, &QTableWidget::cellChanged, this, [this](int row, int column) { PriceCellChanged(row, column); });
    connect(AddProdAction, &QAction::triggered, this, [this] { AddProducts(); });
    connect(DelProdAction, &QAction::triggered, this, [this] { DeleteProduct(); });
    connect(ImportAction, &QAction::triggered, this, [this] { ImportCSV(); });
    ChooseImportFile = [this] {
        return FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Csv, Translate(QStringLiteral("Import CSV")),
                                         QStringLiteral("CSV (Comma delimited) (*.csv);;Text (*.txt)"));
    };
    LoadFile = [](const QString &fileName, QList<TCSVLine> &lines, QStringList *log) { return LoadCSVFile(fileName, lines, log, true); };
    ShowLog = [](const QStringList &log) { ShowMemo(log); };
}

TQtySetPromoEditor::~TQtySetPromoEditor() = default;

TQtySet *TQtySetPromoEditor::QtySet() const
{
    return dynamic_cast<TQtySet *>(FPromoDetail);
}

void TQtySetPromoEditor::BeforeEdit()
{
    TFormPromoSetEditor::BeforeEdit();
    ContextSource->OnObjectValueChanged = [this](TPromoSetItem &line) { StoreLine(line); };
    SetControls();
    const TPromoDetail *set = FPromoDetail;
    // Just the values the base overwrites on OK are kept aside; name, number of items and prices
    // are compared with the set itself.
    FOpenedPriority = set ? set->FPriority : 1;
    FOpenedOnePerCondition = set && set->FOnePerCondition;
    FOpenedRuleSetId = set ? set->FRuleSetId : 0;
}

void TQtySetPromoEditor::SetControls()
{
    const TQtySet *set = QtySet();
    FLocked = true;
    if (PromoList())
        DescriptionEdit->setMaxLength(std::max(PromoList()->TextWidth(TPromoText::SetName), 1));
    DescriptionEdit->setText(set ? set->Name : QString());
    // Set before the loop, whose totals multiply by it. A stored number below 1 is shown as 1.
    QtyEdit->setValue(set ? std::max(set->FQty, 1) : 1);
    for (int row = 0; row < 8; ++row) {
        const Money unit = set ? set->Value(row + 1) : Money();
        PromoCells::SetCellMoney(cxPriceGridTableView, row, PromoPriceColumn, unit);
        // The total isn't kept in the set but worked out from the unit price: 3 items at 3.3333
        // make 9.9999, which then goes through RoundMoney.
        PromoCells::SetCellMoney(cxPriceGridTableView, row, TotalPriceColumn, RoundMoney(unit * QtyEdit->value(), 0, 2));
    }
    FLocked = false;
}

// The unit price stays and the total follows: at 2.50 each, going from 4 to 6 items moves the
// total from 10.00 to 15.00.
void TQtySetPromoEditor::QtyChanged()
{
    FLocked = true;
    for (int row = 0; row < 8; ++row) {
        const Money unit = PromoCells::CellMoney(cxPriceGridTableView, row, PromoPriceColumn);
        PromoCells::SetCellMoney(cxPriceGridTableView, row, TotalPriceColumn, RoundMoney(unit * QtyEdit->value(), 0, 2));
    }
    FLocked = false;
}

void TQtySetPromoEditor::PriceCellChanged(int row, int column)
{
    if (FLocked || row < 0 || row > 7 || column == TitleColumn)
        return;
    // The other cell follows once the edit has been posted.
    const bool unitChanged = column != TotalPriceColumn;
    // The queued call carries the row and which cell was typed; the amounts are read again when it
    // runs.
    QMetaObject::invokeMethod(this, [this, row, unitChanged] { PricePosted(row, unitChanged); }, Qt::QueuedConnection);
}

// Works out the partner of the typed cell with the number of items valid at this moment. Its own
// write raises cellChanged as well, and without FLocked that would queue another round.
void TQtySetPromoEditor::PricePosted(int row, bool unitChanged)
{
    const int items = QtyEdit->value();
    FLocked = true;
    if (unitChanged) {
        const Money unit = PromoCells::CellMoney(cxPriceGridTableView, row, PromoPriceColumn);
        PromoCells::SetCellMoney(cxPriceGridTableView, row, TotalPriceColumn, RoundMoney(unit * items, 0, 2));
    } else {
        const Money total = PromoCells::CellMoney(cxPriceGridTableView, row, TotalPriceColumn);
        PromoCells::SetCellMoney(cxPriceGridTableView, row, PromoPriceColumn, items > 0 ? total / Money::FromInt(items) : Money());
    }
    FLocked = false;
}

// Adds one product without a search dialog, as the import needs it. False means nothing was added:
// no product, an auto-combined one, one already there, one skipped, or a failed write.
bool TQtySetPromoEditor::AddProduct(TProductInfo *product, int qty, Money price)
{
    if (!product)
        return false;
    if (product->AutoCombined) {
        RefuseAutoCombinedProduct();
        return false;
    }
    // A line without selected prices blocks the product, even when this one brings a price.
    if (LineOfProduct(product->PLU(), true))
        return false;
    if (!StoreNewSet())
        return false;
    if (SkipProduct && SkipProduct(product->PLU()))
        return false;
    auto line = NewLine(*product, qty > 0 ? qty : 1);
    // A price, such as one read from a barcode, restricts the line to selected prices and becomes
    // the first of them: 3.50 ticks the flag and fills entry 0. A price of 0 leaves the flag off.
    line->FUseSpecialPrice = price != Money();
    line->FSpecialPrice[0] = price;
    return StoreNewLine(std::move(line));
}

void TQtySetPromoEditor::AddProducts()
{
    bool picked = false;
    const TPromoSetItem *last = AddPickedProducts(
        picked, [this](int plu) { return LineOfProduct(plu, true); },
        [this](TProductInfo &product) {
            auto line = NewLine(product, 1);
            // A product whose level 1 price is 0 starts as a selected price line, so that its
            // price cells can be filled in.
            line->FUseSpecialPrice = product.GetProductPrice(1) == Money();
            return line;
        });
    if (picked)
        FocusLine(last);
}

void TQtySetPromoEditor::DeleteProduct()
{
    TPromoSetItem *line = FocusedLine();
    if (!line || !CanDelete())
        return;
    EraseLine(line);
    ContextSource->Refresh();
}

// Opens the table in which ImportData looks up barcodes. BarcodeFolder goes before the configured
// path. A failure is logged as a warning, not shown, and ends the import.
bool TQtySetPromoEditor::OpenBarTable()
{
    try {
        BarTable = OpenBarcodeTable(BarcodeFolder.isEmpty() ? DravikSettings().RetailPath : BarcodeFolder);
        return true;
    } catch (const Exception &error) {
        Logger()->Log(error.Message(), ltWarning);
        return false;
    }
}

void TQtySetPromoEditor::ImportCSV()
{
    if (!OpenBarTable())
        return;
    const QString fileName = ChooseImportFile ? ChooseImportFile() : QString();
    if (!fileName.isEmpty()) {
        FYesForAllMode = 1;
        QStringList log;
        QList<TCSVLine> lines;
        if (!LoadFile || !LoadFile(fileName, lines, &log)) {
            MessageBoxes::ShowError(Translate(QStringLiteral("Can not read file ")) + fileName, MessageBoxes::OkButton);
        } else {
            // Lines without a barcode are passed over but still counted, so the third line is
            // reported as 3 even if the second is empty.
            for (int i = 0; i < lines.size(); ++i)
                if (!lines[i].Barcode.isEmpty())
                    ImportData(lines[i].Barcode, 1, i + 1, &log);
            ContextSource->Refresh();
            const TQtySet *set = QtySet();
            if (set && !set->FSubitems.empty())
                FocusLine(set->FSubitems.back().get());
        }
        if (!log.isEmpty() && ShowLog) {
            log.insert(0, Translate(QStringLiteral("Import")) + QLatin1Char(' ') + fileName);
            log.insert(1, QString());
            ShowLog(log);
        }
    }
    // Reached too when no file was chosen, so the table opened above is released on that path as
    // well.
    FYesForAllMode = 0;
    BarTable.reset();
}

void TQtySetPromoEditor::ImportData(const QString &code, int qty, int lineNumber, QStringList *log)
{
    const QString prefix = lineNumber == 0 ? QString()
                                           : Translate(QStringLiteral("LINE")) + QLatin1Char(' ') + QString::number(lineNumber) + QLatin1Char(':');
    const auto report = [&](const QString &text) {
        if (log) {
            *log << prefix + text;
            return;
        }
        MessageBoxes::Ask(MessageBoxes::bkWarning, text, MessageBoxes::OkButton, [&] {
            return int(QMessageBox::warning(this, Translate(QStringLiteral("Warning")), text));
        });
    };
    QString barcode = code;
    Money price;
    PriceBarDecoder().Decode(barcode, &price);
    int plu = 0;
    bool found = false;
    // A missing table or a failing look-up ends as an unknown barcode, so one bad record doesn't
    // stop the import.
    if (BarTable) {
        try {
            found = BarTable->FindKey({barcode});
            if (found)
                plu = BarTable->FieldByName(QStringLiteral("N_PLU")).AsInteger();
        } catch (const Exception &error) {
            Logger()->Log(error.Message(), ltWarning);
            found = false;
        }
    }
    if (!found) {
        report(Translate(QStringLiteral("Unknown barcode : ")) + barcode);
        return;
    }
    TProductsList *products = ProductsList();
    TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    // The same message covers the different reasons AddProduct can have, including a product the
    // set already holds.
    if (!product || !AddProduct(product, qty, price))
        report(Translate(QStringLiteral("Can not add product with PLU = ")) + QString::number(plu));
}

bool TQtySetPromoEditor::CanCloseOnOk()
{
    if (!TFormPromoSetEditor::CanCloseOnOk())
        return false;
    if (DescriptionEdit->text().trimmed().isEmpty())
        return Refuse(GeneralTabSheet, DescriptionEdit);
    if (QtyEdit->value() <= 1)
        return Refuse(GeneralTabSheet, QtyEdit);
    bool priced = false;
    // One level with a unit price above 0 is enough; 0 and negative prices don't count.
    for (int row = 0; row < 8 && !priced; ++row)
        priced = PromoCells::CellMoney(cxPriceGridTableView, row, PromoPriceColumn) > Money();
    if (!priced)
        return Refuse(GeneralTabSheet, cxPriceGridTableView);
    return true;
}

void TQtySetPromoEditor::OnOkButton()
{
    TFormPromoSetEditor::OnOkButton();
    TQtySet *set = QtySet();
    if (!set)
        return;
    TPriceLevelValues values{};
    // Row 0 is price level 1. The unit prices are kept, not the totals.
    for (int row = 0; row < 8; ++row)
        values[std::size_t(row)] = PromoCells::CellMoney(cxPriceGridTableView, row, PromoPriceColumn);
    const QString name = DescriptionEdit->text().trimmed();
    const int qty = QtyEdit->value();
    // Only what changed is written: a set opened and confirmed as it was keeps its rows.
    const bool changed = set->FKey == 0 || name != set->Name || qty != set->FQty || values != set->FValue
                         || set->FPriority != FOpenedPriority || set->FOnePerCondition != FOpenedOnePerCondition
                         || set->FRuleSetId != FOpenedRuleSetId || RulesStaged();
    // Assigned after the comparison, which needs the old values. If the write fails, StoreSet puts
    // those back from the snapshot.
    set->Name = name;
    set->FQty = qty;
    set->FValue = values;
    if (changed)
        StoreSet();
}
