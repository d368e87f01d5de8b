#include "purchasing/stock/RetailStockDocuments.h"

#include "core/DataHelpers.h"
#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/PosList.h"
#include "core/ViewLayout.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/qDataSources.h"
#include "foundation/qroTreeListEx.h"
#include "products/ProductBase.h"
#include "core/MessageBoxes.h"
#include "platform/os/Exception.h"
#include "purchasing/stock/DateRangeForm.h"
#include "purchasing/stock/StockReportSetup.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDockWidget>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString StockDocTr(const char *text) { return Translate(QString::fromLatin1(text)); }

const TPosList *StockDocStations(const TPosList *given)
{
    if (given)
        return given;
    const TDravikData *data = DravikData();
    return data ? data->PosStations() : nullptr;
}

// An empty date field shows nothing: its value is the lowest date.
const QDate NoStockDocDate(1900, 1, 1);

QDate StockDocDateOf(const QDateEdit &edit)
{
    return edit.date() <= NoStockDocDate ? QDate() : edit.date();
}

} // namespace

// ---- the filter

TRetailStockDocFilter::TRetailStockDocFilter(const TPosList *stations)
    : FStations(StockDocStations(stations)),
      FPosFilterItem(std::make_unique<TPosFilterItem>(FStations ? FStations->HiPos() : 0, FStations))
{
    Reset();
}

TRetailStockDocFilter::~TRetailStockDocFilter() = default;

void TRetailStockDocFilter::Reset()
{
    if (FStations)
        FPosFilterItem->ResetStations(*FStations);
    FPosFilterItem->Active = false;
    FPosFilterItem->NoPosSelected = false;
    DocumentDateFrom = DocumentDateTo = QDate();
    State = -1;
    ShowClosedDocuments = false;
    DocumentName.SetSearchString(QString());
    SearchString.SetSearchString(QString());
    SupplierId = 0;
}

bool TRetailStockDocFilter::StateAccepts(int state) const
{
    const bool closedShown = state == 2 && ShowClosedDocuments;
    if (State < 0)
        return state == 0 || state == 1 || closedShown;
    if (State == 0)
        return true;
    return state == State - 1 || closedShown;
}

bool TRetailStockDocFilter::Accepts(const TRetailStockDocRow &row, bool filterSet, const std::function<bool(int)> &stationListed) const
{
    if (stationListed && !stationListed(row.PosId))
        return false;
    if (!StateAccepts(row.State))
        return false;
    if (!filterSet)
        return true;
    if (SupplierId >= 1 && row.SupplierId != SupplierId)
        return false;
    if ((DocumentDateFrom.isValid() && row.Date < DocumentDateFrom) || (DocumentDateTo.isValid() && row.Date > DocumentDateTo))
        return false;
    if (FPosFilterItem->Active) {
        if (FPosFilterItem->NoPosSelected) {
            if (row.PosId >= 1)
                return false;
        } else {
            const TQBits &mask = FPosFilterItem->PosMask();
            if (row.PosId < 1 || row.PosId > mask.Size() || !mask.GetBit(row.PosId - 1))
                return false;
        }
    }
    if (DocumentName.Active() && !DocumentName.Accept(row.Document))
        return false;
    if (SearchString.Active())
        return std::any_of(row.SearchTexts.cbegin(), row.SearchTexts.cend(), [this](const QString &text) { return SearchString.Accept(text); });
    return true;
}

TRetailStockDocFilterController::TRetailStockDocFilterController(const TPosList *stations)
    : TCustomFilterController(std::make_unique<TRetailStockDocFilter>(stations))
{
}

TRetailStockDocFilter &TRetailStockDocFilterController::DocFilter() const
{
    return static_cast<TRetailStockDocFilter &>(Filter());
}

// ---- the frames

TRetailStockDocFilter *TFrameRetailStockDocFilter::GetFilter() const
{
    return FilterController() ? dynamic_cast<TRetailStockDocFilter *>(&FilterController()->Filter()) : nullptr;
}

TFrameRetailStockDocPosFilter::TFrameRetailStockDocPosFilter(QWidget *parent, const TPosList *stations)
    : TFrameRetailStockDocFilter(parent)
{
    setObjectName(QStringLiteral("FrameRetailStockDocPosFilter1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FramePosValidity1 = new TFramePosValidityForFilters(this, StockDocStations(stations));
    FramePosValidity1->setObjectName(QStringLiteral("FramePosValidity1"));
    layout->addWidget(FramePosValidity1);
    FramePosValidity1->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] { FilterValueChanged(true); };
}

void TFrameRetailStockDocPosFilter::DoUpdateFilter()
{
    TRetailStockDocFilter *filter = GetFilter();
    if (!filter)
        return;
    TPosFilterItem &item = filter->PosFilterItem();
    FramePosValidity1->SetFilter(item);
    // The "None" row narrows to documents without a station only once a station is unticked.
    const auto *source = dynamic_cast<const TPosValidityDataSource *>(FramePosValidity1->DataSource());
    item.Active = source && !source->AllStationsChecked();
    FIsFilterSet = item.Active;
}

TFrameRetailStockDocGeneralFilter::TFrameRetailStockDocGeneralFilter(QWidget *parent) : TFrameRetailStockDocFilter(parent)
{
    setObjectName(QStringLiteral("FrameRetailStockDocGeneralFilter1"));
    const auto dateEdit = [](const char *name) {
        auto *edit = new TDateBox;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        edit->setMinimumDate(NoStockDocDate);
        edit->setSpecialValueText(QStringLiteral(" "));
        edit->setDate(NoStockDocDate);
        return edit;
    };
    editDateFrom = dateEdit("editDateFrom");
    editDateTo = dateEdit("editDateTo");
    editDocument = new QLineEdit;
    editDocument->setObjectName(QStringLiteral("editDocument"));
    editSearchString = new QLineEdit;
    editSearchString->setObjectName(QStringLiteral("editSearchString"));
    editState = new QComboBox;
    editState->setObjectName(QStringLiteral("editState"));
    for (const char *entry : {"All", "Created", "Accepted", "Closed", "Deleted"})
        editState->addItem(StockDocTr(entry));
    editState->setCurrentIndex(0);
    ckbShowClosedDocuments = new QCheckBox(StockDocTr("Show closed documents"));
    ckbShowClosedDocuments->setObjectName(QStringLiteral("ckbShowClosedDocuments"));
    SupplierComboBox = new QComboBox;
    SupplierComboBox->setObjectName(QStringLiteral("SupplierComboBox"));
    btnClearFilter = new QPushButton(StockDocTr("Clear Filter"));
    btnClearFilter->setObjectName(QStringLiteral("btnClearFilter"));

    auto *layout = new QFormLayout(this);
    layout->addRow(StockDocTr("Date from"), editDateFrom);
    layout->addRow(StockDocTr("Date to"), editDateTo);
    layout->addRow(StockDocTr("Document"), editDocument);
    layout->addRow(StockDocTr("Search string"), editSearchString);
    layout->addRow(StockDocTr("Show"), editState);
    layout->addRow(ckbShowClosedDocuments);
    layout->addRow(StockDocTr("Supplier"), SupplierComboBox);
    layout->addRow(btnClearFilter);

    // Choices apply at once, typing after the framework's pause.
    connect(ckbShowClosedDocuments, &QCheckBox::toggled, this, [this] { FilterValueChanged(true); });
    connect(editState, &QComboBox::currentIndexChanged, this, [this] { FilterValueChanged(true); });
    connect(SupplierComboBox, &QComboBox::currentIndexChanged, this, [this] { FilterValueChanged(true); });
    for (QDateEdit *edit : {editDateFrom, editDateTo})
        connect(edit, &QDateEdit::dateChanged, this, [this] { FilterValueChanged(false); });
    for (QLineEdit *edit : {editDocument, editSearchString})
        connect(edit, &QLineEdit::textChanged, this, [this] { FilterValueChanged(false); });
    connect(btnClearFilter, &QPushButton::clicked, this, [this] { ClearFilter(); });
}

void TFrameRetailStockDocGeneralFilter::SetCaptions(const QString &allEntry, const QString &showClosed)
{
    editState->setItemText(0, allEntry);
    ckbShowClosedDocuments->setText(showClosed);
}

void TFrameRetailStockDocGeneralFilter::LoadSuppliers(const QString &stockPath)
{
    BeginUpdate();
    TSupplierList suppliers;
    suppliers.LoadFromFolder(stockPath);
    suppliers.FillSuppliers(SupplierComboBox, false);
    SupplierComboBox->setCurrentIndex(-1);
    EndUpdate();
}

void TFrameRetailStockDocGeneralFilter::ClearFilter()
{
    BeginUpdate();
    editDateFrom->setDate(NoStockDocDate);
    editDateTo->setDate(NoStockDocDate);
    editDocument->clear();
    editSearchString->clear();
    editState->setCurrentIndex(-1);
    SupplierComboBox->setCurrentIndex(-1);
    ckbShowClosedDocuments->setChecked(false);
    EndUpdate();
}

void TFrameRetailStockDocGeneralFilter::DoUpdateFilter()
{
    TRetailStockDocFilter *filter = GetFilter();
    if (!filter)
        return;
    filter->ShowClosedDocuments = ckbShowClosedDocuments->isChecked();
    filter->DocumentDateFrom = StockDocDateOf(*editDateFrom);
    filter->DocumentDateTo = StockDocDateOf(*editDateTo);
    filter->DocumentName.SetSearchString(editDocument->text());
    filter->SearchString.SetSearchString(editSearchString->text());
    filter->State = editState->currentIndex();
    filter->SupplierId = SupplierComboBox->currentIndex() >= 0 ? SupplierComboBox->currentData().toInt() : 0;
    // "All" counts as a choice: only a cleared frame leaves the state alone deciding.
    FIsFilterSet = filter->ShowClosedDocuments || filter->DocumentDateFrom.isValid() || filter->DocumentDateTo.isValid() ||
                   filter->DocumentName.Active() || filter->SearchString.Active() || filter->State >= 0 ||
                   SupplierComboBox->currentIndex() >= 0;
}

// ---- the rows

void TRetailStockDocRows::sort(int column, Qt::SortOrder order)
{
    if (sourceModel())
        sourceModel()->sort(column, order);
}

bool TRetailStockDocRows::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return !RowFilter || RowFilter(sourceRow);
}

// ---- the page

TFormRetailStockDocuments::TFormRetailStockDocuments(QWidget *owner, const TPosList *stations)
    : TFormWithFrameFilters(owner), FStations(StockDocStations(stations))
{
    StationListed = RegionalStationShown();
    QDockWidget *general = FilterPanel();
    general->setWindowTitle(StockDocTr(" Filters"));
    FrameRetailStockDocGeneralFilter1 = new TFrameRetailStockDocGeneralFilter;
    general->setWidget(FrameRetailStockDocGeneralFilter1);
    general->show();
    FrameRetailStockDocPosFilter1 = new TFrameRetailStockDocPosFilter(nullptr, FStations);
    AddSidePanel(QStringLiteral("PosPanel"), StockDocTr(" POS systems"), FrameRetailStockDocPosFilter1);
    DockingManager()->resizeDocks({general}, {250}, Qt::Horizontal);

    FRows = new TRetailStockDocRows(this);
    FRows->RowFilter = [this](int sourceRow) { return DocumentsDataControllerFilterRecord(sourceRow); };
    FGrid = new QTreeView;
    FGrid->setObjectName(QStringLiteral("DocumentsGrid"));
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(MainDockPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FGrid);
    connect(FGrid, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && CommandEnable(CMD_CHANGE))
            Change();
    });
}

QVariant TRetailStockDocSource::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ForegroundRole && index.isValid()) {
        const TqObject *row = GetObject(RecordOfRow(index.row()));
        return row && FClosed && FClosed(*row) ? QVariant(QBrush(QColor(128, 0, 0))) : QVariant();
    }
    return TqDataSourceEx::data(index, role);
}

TFormRetailStockDocuments::~TFormRetailStockDocuments()
{
    DetachDocuments();
}

void TFormRetailStockDocuments::DetachDocuments()
{
    FGrid->setModel(nullptr);
    FRows->setSourceModel(nullptr);
}

QAbstractItemModel *TFormRetailStockDocuments::GetDocumentsDataController()
{
    return FDocuments;
}

void TFormRetailStockDocuments::SetDocuments(TqDataSourceEx &source, std::span<const TRetailStockDocColumn> columns, int shown)
{
    FDocuments = &source;
    FColumns = columns;
    FShownColumns = shown;
    SetDocumentColumns();
}

void TFormRetailStockDocuments::SetDocumentColumns()
{
    if (!FDocuments)
        return;
    std::vector<TqColumn> columns;
    for (const TRetailStockDocColumn &column : FColumns)
        columns.push_back({.Tag = column.Tag, .Caption = StockDocTr(column.Caption), .Kind = column.Kind, .BlankZero = column.BlankZero});
    FDocuments->SetColumns(columns);
}

void TFormRetailStockDocuments::LanguageChanged(int languageIndex)
{
    TFormWithFrameFilters::LanguageChanged(languageIndex);
    SetDocumentColumns();
}

void TFormRetailStockDocuments::LayOutDocumentColumns()
{
    QHeaderView *header = FGrid->header();
    for (int section = 0; section < int(FColumns.size()); ++section) {
        header->resizeSection(section, FColumns[section].Width);
        header->setSectionHidden(section, section >= FShownColumns);
    }
    KeepViewLayout(*FGrid, FormName());
}

QMenu *TFormRetailStockDocuments::AddGridMenu()
{
    FGridMenu = new QMenu(this);
    FGridMenu->setObjectName(QStringLiteral("GridMenu"));
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid, &QTreeView::customContextMenuRequested, this, [this](const QPoint &at) { ShowGridMenu(at); });
    return FGridMenu;
}

TqObject *TFormRetailStockDocuments::FocusDocumentAt(const QPoint &at)
{
    const QModelIndex index = FGrid->indexAt(at);
    if (!index.isValid())
        return nullptr;
    FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return FocusedDocument();
}

void TFormRetailStockDocuments::PopupGridMenu(const QPoint &at)
{
    FGridMenu->popup(FGrid->viewport()->mapToGlobal(at));
}

void TFormRetailStockDocuments::ShowDocuments(int row)
{
    Reload();
    LayOutDocumentColumns();
    FocusGridRow(row);
}

bool TFormRetailStockDocuments::RunDialogOnce(const std::function<void()> &run)
{
    if (FDialogOpen)
        return false;
    FDialogOpen = true;
    const auto closed = qScopeGuard([this] { FDialogOpen = false; });
    run();
    return true;
}

std::unique_ptr<TCustomFilterController> TFormRetailStockDocuments::GetFilterControllerClass()
{
    return std::make_unique<TRetailStockDocFilterController>(FStations);
}

void TFormRetailStockDocuments::RegisterFilters(TCustomFilterController &controller)
{
    TFormWithFrameFilters::RegisterFilters(controller);
    FrameRetailStockDocGeneralFilter1->SetFilterController(&controller);
    FrameRetailStockDocPosFilter1->SetFilterController(&controller);
}

void TFormRetailStockDocuments::DoApplyFilter(TtrDataFilter &filter)
{
    TFormWithFrameFilters::DoApplyFilter(filter);
    FRows->Refilter();
}

void TFormRetailStockDocuments::AfterConstruction()
{
    TFormWithFrameFilters::AfterConstruction();
    FillFieldIndexes(FFieldIndexes);
    FRows->setSourceModel(GetDocumentsDataController());
    // " Filters" is the panel shown first.
    FilterPanel()->raise();
    SetupListGrid(*FGrid, FRows, std::max(FFieldIndexes.DateIndex, 0));
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (FilterController())
        FilterController()->UpdateFilter();
}

QAbstractItemView *TFormRetailStockDocuments::MainGrid() const
{
    return FGrid;
}

TRetailStockDocFilter &TFormRetailStockDocuments::Filter() const
{
    return static_cast<TRetailStockDocFilterController *>(FilterController())->DocFilter();
}

int TFormRetailStockDocuments::SourceRowOf(int gridRow) const
{
    const QModelIndex index = FRows->mapToSource(FRows->index(gridRow, 0));
    return index.isValid() ? index.row() : -1;
}

int TFormRetailStockDocuments::GridRowOf(int sourceRow) const
{
    if (!FRows->sourceModel())
        return -1;
    const QModelIndex index = FRows->mapFromSource(FRows->sourceModel()->index(sourceRow, 0));
    return index.isValid() ? index.row() : -1;
}

TqObject *TFormRetailStockDocuments::FocusedDocument() const
{
    const auto *source = dynamic_cast<const TqDataSourceEx *>(FRows->sourceModel());
    const int sourceRow = SourceRowOf(FGrid->currentIndex().row());
    return source && sourceRow >= 0 ? source->GetObject(source->RecordOfRow(sourceRow)) : nullptr;
}

bool TFormRetailStockDocuments::FocusDocument(int id)
{
    const auto *source = dynamic_cast<const TqDataSourceEx *>(FRows->sourceModel());
    if (!source)
        return false;
    for (int sourceRow = 0; sourceRow < source->rowCount(); ++sourceRow) {
        const TqObject *object = source->GetObject(source->RecordOfRow(sourceRow));
        if (!object || object->ID() != id)
            continue;
        const int row = GridRowOf(sourceRow);
        if (row < 0 || !FGrid->selectionModel())
            return false;
        const QModelIndex index = FRows->index(row, 0);
        FGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        FGrid->scrollTo(index);
        return true;
    }
    return false;
}

void TFormRetailStockDocuments::FocusGridRow(int row)
{
    if (const int rows = FRows->rowCount(); rows > 0 && FGrid->selectionModel())
        FGrid->selectionModel()->setCurrentIndex(FRows->index(std::clamp(row, 0, rows - 1), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TFormRetailStockDocuments::DocumentsDataControllerFilterRecord(int sourceRow) const
{
    const QAbstractItemModel *source = FRows->sourceModel();
    if (!source || !FilterController())
        return true;
    const auto value = [&](int column) { return column >= 0 ? source->index(sourceRow, column).data(Qt::EditRole) : QVariant(); };
    TRetailStockDocRow row;
    row.State = value(FFieldIndexes.StateIndex).toInt();
    row.PosId = value(FFieldIndexes.PosIdIndex).toInt();
    row.SupplierId = value(FFieldIndexes.SupplierIdIndex).toInt();
    const QVariant date = value(FFieldIndexes.DateIndex);
    row.Date = date.typeId() == QMetaType::QDateTime ? date.toDateTime().date() : date.toDate();
    row.Document = value(FFieldIndexes.DocumentIndex).toString();
    for (const int column : FFieldIndexes.SearchStringIndexes)
        row.SearchTexts << value(column).toString();
    bool filterSet = false;
    for (const TFrameCustomDataFilter *frame : FilterController()->FilterList())
        filterSet = filterSet || frame->GetIsFilterSet();
    return Filter().Accepts(row, filterSet, StationListed);
}

bool TFormRetailStockDocuments::AskReportPeriod(const QString &caption, QDate &from, QDate &until)
{
    return OnAskDateRange ? OnAskDateRange(from, until) : AskDateRange(caption, from, until, this);
}

void TFormRetailStockDocuments::ShowPeriodReport(const QString &caption, const std::function<void(QDate, QDate)> &show)
{
    QDate from, until;
    if (AskReportPeriod(caption, from, until))
        show(from, until);
}

TFormRetailStockDocuments::TDocumentChange TFormRetailStockDocuments::RunDocumentChange(
    const std::function<bool()> &change, const std::function<void(const QString &)> &fail)
{
    try {
        if (change())
            return TDocumentChange::Made;
    } catch (const Exception &error) {
        if (fail)
            fail(error.Message());
        else
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return TDocumentChange::Failed;
    }
    QApplication::beep();
    return TDocumentChange::Refused;
}
