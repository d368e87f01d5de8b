#include "products/FormPriceRaiseDiscount.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/classConceptList.h"
#include "platform/os/Exception.h"
#include "products/FormConceptPrices.h"
#include "products/FrameBusinessUnitList.h"
#include "products/GroupsList.h"
#include "products/LocationPrices.h"
#include "products/PriceGridSources.h"
#include "products/ProductsList.h"
#include "products/dmConceptsU.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

// ---- TformPriceChangeMulti ----

TformPriceChangeMulti::TformPriceChangeMulti(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formPriceChangeMulti"));
    setWindowTitle(Translate(QStringLiteral("Change")));
    Grid = new QTableWidget(PriceLevelCount, 3, this);
    Grid->setObjectName(QStringLiteral("ChangeGrid"));
    Grid->setHorizontalHeaderLabels({Translate(QStringLiteral("Price level")), Translate(QStringLiteral("Discount %")), Translate(QStringLiteral("Actual"))});
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    RoundedBox = new QCheckBox(Translate(QStringLiteral("Rounded")), this);
    DefaultBox = new QCheckBox(Translate(QStringLiteral("Default")), this);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(RoundedBox);
    boxes->addWidget(DefaultBox);
    boxes->addStretch(1);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(Translate(QStringLiteral("Ok")), QDialogButtonBox::AcceptRole);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Grid, 1);
    layout->addLayout(boxes);
    layout->addWidget(buttons);
    resize(360, 360);
    Clear();
    connect(Grid, &QTableWidget::cellChanged, this, &TformPriceChangeMulti::CellChanged);
}

void TformPriceChangeMulti::Clear()
{
    const QSignalBlocker blocker(Grid);
    RoundedBox->setChecked(false);
    DefaultBox->setChecked(false);
    for (int row = 0; row < PriceLevelCount; ++row) {
        auto *level = new QTableWidgetItem(Translate(QStringLiteral("Price level ")) + QString::number(row + 1));
        level->setFlags(Qt::ItemIsEnabled);
        Grid->setItem(row, 0, level);
        for (int column = 1; column <= 2; ++column) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Grid->setItem(row, column, item);
        }
    }
}

void TformPriceChangeMulti::CellChanged(int row, int column)
{
    if (column < 1 || column > 2)
        return;
    // A level takes a discount or an actual price, not both.
    QTableWidgetItem *other = Grid->item(row, column == 1 ? 2 : 1);
    const bool empty = Grid->item(row, column)->text().trimmed().isEmpty();
    const QSignalBlocker blocker(Grid);
    other->setFlags(empty ? other->flags() | Qt::ItemIsEditable : other->flags() & ~Qt::ItemIsEditable);
}

std::optional<Money> TformPriceChangeMulti::Cell(int level, int column) const
{
    if (level < 1 || level > PriceLevelCount)
        return std::nullopt;
    const QTableWidgetItem *item = Grid->item(level - 1, column);
    return item ? TqCells::MoneyValue(item->text().trimmed()) : std::nullopt;
}

bool TformPriceChangeMulti::getRounded() const
{
    return RoundedBox->isChecked();
}

bool TformPriceChangeMulti::getDefault() const
{
    return DefaultBox->isChecked();
}

std::optional<Money> TformPriceChangeMulti::GetDiscount(int level) const
{
    return Cell(level, 1);
}

std::optional<Money> TformPriceChangeMulti::GetActual(int level) const
{
    return Cell(level, 2);
}

TPriceChangeValues TformPriceChangeMulti::Values() const
{
    TPriceChangeValues values;
    values.Rounded = getRounded();
    values.Default = getDefault();
    for (int level = 1; level <= PriceLevelCount; ++level) {
        values.Discount[size_t(level - 1)] = GetDiscount(level);
        values.Actual[size_t(level - 1)] = GetActual(level);
    }
    return values;
}

// ---- TFormPriceRaiseDiscount ----

namespace FormPriceRaiseDiscountDetail {

struct TLocationShapeDef {
    const char *Label;
    const char *Name;
    int Style;
    QColor Colour;
};
const TLocationShapeDef LocationShapes[] = {
    {"Default product price", "DefaultPrice", pcsOwnPrice, QColor(Qt::black)},
    {"Concept price", "ConceptPrice", pcsConceptPrice, QColor(0, 0, 192)},
    {"Inherited from Group", "Inherited", pcsGroupRecord, QColor(0, 128, 0)},
    {"Price set on selected date", "SelectedDate", pcsProductRecordOfDay, QColor(192, 0, 0)},
    {"Price set on previous date", "PreviousDate", pcsProductRecordBefore, QColor(128, 0, 128)},
};

QVariant MoneyCell(const std::optional<Money> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace FormPriceRaiseDiscountDetail

using namespace FormPriceRaiseDiscountDetail;

TFormPriceRaiseDiscount::TFormPriceRaiseDiscount(QWidget *owner) : TFormWithProductFilters(owner), FDay(QDate::currentDate())
{
    setObjectName(QStringLiteral("FormPriceRaiseDiscount"));
    FProductRaiseDiscountSource = std::make_unique<TProductRaiseDiscountSource>(ProductsList());
    FGroupRaiseDiscountDataSource = std::make_unique<TGroupRaiseDiscountDataSource>(*FProductRaiseDiscountSource, GroupsList());
    FModel = std::make_unique<TPriceRows>(*FProductRaiseDiscountSource, FGroupRaiseDiscountDataSource.get());
    // The rows are built once, with the columns and the first business unit's concept.
    const TPriceRows::THold building(*FModel);
    FModel->SetGrouped(true);
    // No concept shown until a business unit's concept is chosen.
    FProductRaiseDiscountSource->SetSelectedConcepts({});

    const auto tag = [](int level, int kind) { return 10 * level + kind; };
    std::vector<TPriceGridColumn> columns = {
        {.GroupTag = 1, .ProductTag = 1, .Format = {.Caption = Translate(QStringLiteral("ID")), .Kind = TqColumnKind::Integer}},
        {.GroupTag = 2, .ProductTag = 3, .Format = {.Caption = Translate(QStringLiteral("Description"))}},
        {.GroupTag = tag(1, lptRounded), .ProductTag = tag(1, lptRounded), .Format = {.Caption = Translate(QStringLiteral("Rounded")), .Kind = TqColumnKind::Flag},
         .GroupEditable = true, .ProductEditable = true},
        {.GroupTag = tag(1, lptReset), .ProductTag = tag(1, lptReset), .Format = {.Caption = Translate(QStringLiteral("Default")), .Kind = TqColumnKind::Flag},
         .GroupEditable = true, .ProductEditable = true},
    };
    std::vector<TPriceGridBand> bands = {{QString(), {0, 1, 2, 3}}};
    for (int level = 1; level <= PriceLevelCount; ++level) {
        const int first = int(columns.size());
        columns.push_back({.GroupTag = tag(level, lptDefaultPrice), .ProductTag = tag(level, lptDefaultPrice),
                           .Format = {.Caption = Translate(QStringLiteral("Def. Price")), .Kind = TqColumnKind::Money}});
        columns.push_back({.GroupTag = tag(level, lptPercent), .ProductTag = tag(level, lptPercent),
                           .Format = {.Caption = Translate(QStringLiteral("Discount %")), .Kind = TqColumnKind::Money},
                           .GroupEditable = true, .ProductEditable = true});
        columns.push_back({.GroupTag = tag(level, lptNewPrice), .ProductTag = tag(level, lptNewPrice),
                           .Format = {.Caption = Translate(QStringLiteral("Actual")), .Kind = TqColumnKind::Money},
                           .GroupEditable = true, .ProductEditable = true});
        bands.push_back({PriceLevelCaption(level), {first, first + 1, first + 2}});
    }
    FModel->SetPriceColumns(std::move(columns));
    FModel->StyleOf = [this](const TqObject &object, bool isGroup, int cellTag) { return CellStyleOf(object, isGroup, cellTag); };

    LocationPricesGrid = new TPriceGridView(MainDockPanel());
    LocationPricesGrid->setObjectName(QStringLiteral("LocationPricesGrid"));
    LocationPricesGrid->SetModel(FModel.get());
    LocationPricesGrid->SetBands(std::move(bands));
    LocationPricesGrid->BeforeEdit = [this] { return CheckBusinessUnitSelected(); };
    LocationPricesGrid->TreeView()->header()->resizeSection(1, 200);
    for (int column = 2; column < FModel->columnCount(); ++column)
        LocationPricesGrid->TreeView()->header()->resizeSection(column, column < 4 ? 60 : 72);
    auto *layout = new QVBoxLayout(MainDockPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LocationPricesGrid);

    // The business units, their concepts and the day.
    auto *choice = new QWidget;
    BusinessUnits = new TFrameBusinessUnitList(choice);
    auto *conceptBox = new QGroupBox(Translate(QStringLiteral("Location Concepts")), choice);
    LocationConcepts = new QListWidget(conceptBox);
    LocationConcepts->setObjectName(QStringLiteral("LocationConcepts"));
    (new QVBoxLayout(conceptBox))->addWidget(LocationConcepts);
    DateNavigator = new QCalendarWidget(choice);
    DateNavigator->setObjectName(QStringLiteral("DateNavigator"));
    DateNavigator->setSelectedDate(FDay);
    auto *choiceLayout = new QVBoxLayout(choice);
    choiceLayout->addWidget(BusinessUnits, 2);
    choiceLayout->addWidget(conceptBox, 1);
    choiceLayout->addWidget(DateNavigator);
    BusinessUnitsPanel = AddSidePanel(QStringLiteral("BusinessUnitsPanel"), Translate(QStringLiteral("Business Units")), choice);

    ColorShapes = new TPriceColorShapes;
    for (const TLocationShapeDef &shape : LocationShapes)
        ColorShapes->AddShape(Translate(QString::fromLatin1(shape.Label)), shape.Colour);
    ColorShapes->OnColorChosen = [this](int index, const QColor &colour) {
        StorePageColor(*this, QString::fromLatin1(LocationShapes[index].Name), colour);
        ApplyColors();
    };
    PreferencesPanel = AddSidePanel(QStringLiteral("PreferencesPanel"), Translate(QStringLiteral("Preferences")), ColorShapes);

    BusinessUnits->OnSelectionClick = [this] { BusinessUnitClicked(); };
    connect(LocationConcepts, &QListWidget::currentRowChanged, this, [this] { SetLocationProperties(); });
    connect(DateNavigator, &QCalendarWidget::selectionChanged, this, [this] { SetDay(DateNavigator->selectedDate()); });
    connect(LocationPricesGrid->TreeView(), &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!(FModel->flags(index) & Qt::ItemIsEditable) && CommandEnable(CMD_CHANGE))
            Change();
    });

    BusinessUnits->SelectFirst();
    FillConceptList();
    SetLocationProperties();
    ApplyColors();

    // Another program's change of the price tables is shown.
    TDmConcepts *concepts = DmConcepts();
    concepts->SetCallBackProc([this] { RefreshPrices(); });
    concepts->SetWatchTablesChanges(true);
}

TFormPriceRaiseDiscount::~TFormPriceRaiseDiscount()
{
    TDmConcepts *concepts = DmConcepts();
    concepts->SetWatchTablesChanges(false);
    concepts->SetCallBackProc({});
    LocationPricesGrid->SetModel(nullptr);
    // The rows go first: the filter's letting go resets the sources.
    FModel.reset();
    if (TProductFilterController *controller = ProductFilterController())
        controller->SetDataSource(nullptr);
    FGroupRaiseDiscountDataSource.reset();
    FProductRaiseDiscountSource.reset();
}

std::unique_ptr<TCustomFilterController> TFormPriceRaiseDiscount::GetFilterControllerClass()
{
    return std::make_unique<TSaleProductFilterController>();
}

void TFormPriceRaiseDiscount::AfterConstruction()
{
    // The filter rebuilds the rows once.
    const TPriceRows::THold building(*FModel);
    TFormWithProductFilters::AfterConstruction();
    if (TProductFilterController *controller = ProductFilterController())
        controller->SetDataSource(FProductRaiseDiscountSource.get());
    for (int index = 0; index < ColorShapes->ShapeCount(); ++index)
        ColorShapes->SetShapeColor(index, LoadPageColor(*this, QString::fromLatin1(LocationShapes[index].Name), LocationShapes[index].Colour));
    ApplyColors();
    KeepViewLayout(*LocationPricesGrid->TreeView(), FormName(), {FormName() + QStringLiteral("_Grid")});
    PreferencesPanel->show();
    BusinessUnitsPanel->show();
    BusinessUnitsPanel->raise();
}

TformPriceChangeMulti &TFormPriceRaiseDiscount::ChangeDialog()
{
    if (!FChangeDialog)
        FChangeDialog = new TformPriceChangeMulti(this);
    return *FChangeDialog;
}

bool TFormPriceRaiseDiscount::CheckBusinessUnitSelected() const
{
    if (BusinessUnits->SelectionCount() > 0)
        return true;
    MessageBoxes::ShowError(Translate(QStringLiteral("Please select at least one business unit.")), MessageBoxes::OkButton);
    return false;
}

void TFormPriceRaiseDiscount::BusinessUnitClicked()
{
    if (!BusinessUnits->CanSelect())
        return;
    FillConceptList();
    SetLocationProperties();
}

void TFormPriceRaiseDiscount::FillConceptList()
{
    QList<int> ids;
    for (const TBusinessUnit *unit : BusinessUnits->SelectedUnits())
        for (const TPosInfo *station : unit->PosList())
            if (station->ConceptID > 0 && !ids.contains(station->ConceptID))
                ids << station->ConceptID;
    const QSignalBlocker blocker(LocationConcepts);
    LocationConcepts->clear();
    for (const int id : ids) {
        const TqObject *entry = ConceptList().FindKey(id);
        auto *item = new QListWidgetItem(entry ? entry->Name() : QString::number(id), LocationConcepts);
        item->setData(Qt::UserRole, id);
    }
    if (LocationConcepts->count() > 0)
        LocationConcepts->setCurrentRow(0);
}

int TFormPriceRaiseDiscount::ChosenConcept() const
{
    const QListWidgetItem *item = LocationConcepts->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TFormPriceRaiseDiscount::SetDay(const QDate &day)
{
    if (!day.isValid() || day == FDay)
        return;
    FDay = day;
    SetLocationProperties();
}

void TFormPriceRaiseDiscount::SetLocationProperties()
{
    const QList<TBusinessUnit *> units = BusinessUnits->SelectedUnits();
    if (!units.isEmpty()) {
        FProductRaiseDiscountSource->ClearBusinessUnits();
        for (const TBusinessUnit *unit : units)
            FProductRaiseDiscountSource->AddBusinessUnit(unit->ID, ChosenConcept(), FDay);
    }
    FModel->RefreshAll();
}

void TFormPriceRaiseDiscount::RefreshPrices()
{
    FModel->RefreshAll();
}

int TFormPriceRaiseDiscount::CellStyleOf(const TqObject &object, bool isGroup, int tag) const
{
    if (isGroup || tag < LOCATION_FIRST_ITEM || tag > 10 * PriceLevelCount + lptNewPrice)
        return 0;
    const auto *product = dynamic_cast<const TProductInfo *>(&object);
    if (!product)
        return 0;
    int style = pcsNone;
    FProductRaiseDiscountSource->CellValue(*product, tag, &style);
    return style;
}

void TFormPriceRaiseDiscount::ApplyColors()
{
    for (int index = 0; index < ColorShapes->ShapeCount(); ++index)
        FModel->Styles[LocationShapes[index].Style].Text = ColorShapes->ShapeColor(index);
    // The colours are read as the cells paint; the values stay.
    LocationPricesGrid->TreeView()->viewport()->update();
}

bool TFormPriceRaiseDiscount::GetCommandEnable(int command) const
{
    if (command == CMD_CHANGE)
        return LocationPricesGrid->TreeView()->selectionModel() && LocationPricesGrid->TreeView()->selectionModel()->hasSelection();
    return TFormWithProductFilters::GetCommandEnable(command);
}

bool TFormPriceRaiseDiscount::CanNavigate(int direction) const
{
    return LocationPricesGrid->CanNavigate(direction);
}

void TFormPriceRaiseDiscount::Navigate(int direction)
{
    LocationPricesGrid->Navigate(direction);
}

void TFormPriceRaiseDiscount::Change()
{
    if (!CheckBusinessUnitSelected())
        return;
    TformPriceChangeMulti &dialog = ChangeDialog();
    dialog.Clear();
    if (dialog.exec() == QDialog::Accepted)
        ApplyChange(dialog.Values());
}

void TFormPriceRaiseDiscount::ApplyChange(const TPriceChangeValues &values)
{
    if (!CheckBusinessUnitSelected())
        return;
    QTreeView &tree = *LocationPricesGrid->TreeView();
    const QModelIndexList selected = tree.selectionModel()->selectedRows();
    std::vector<int> groupRows;
    std::vector<std::pair<int, int>> productRows;   // group row, product row
    for (const QModelIndex &index : selected) {
        if (FModel->IsGroupRow(index))
            groupRows.push_back(index.row());
        else if (index.parent().isValid() && tree.isExpanded(index.parent()))
            productRows.emplace_back(index.parent().row(), index.row());
    }
    std::sort(groupRows.begin(), groupRows.end());
    std::sort(productRows.begin(), productRows.end());
    std::vector<TPriceCellTarget> targets;
    for (const int row : groupRows)
        if (TqObject *group = FModel->ObjectOf(FModel->index(row, 0)))
            targets.push_back({true, group->ID()});
    for (const auto &[groupRow, row] : productRows)
        if (TqObject *product = FModel->ObjectOf(FModel->index(row, 0, FModel->index(groupRow, 0))))
            targets.push_back({false, static_cast<TProductInfo *>(product)->PLU()});
    std::vector<TPriceCellValue> cells{{10 + lptRounded, values.Rounded}, {10 + lptReset, values.Default}};
    for (int level = 1; level <= PriceLevelCount; ++level) {
        if (values.Discount[size_t(level - 1)])
            cells.push_back({10 * level + lptPercent, MoneyCell(values.Discount[size_t(level - 1)])});
        if (values.Actual[size_t(level - 1)])
            cells.push_back({10 * level + lptNewPrice, MoneyCell(values.Actual[size_t(level - 1)])});
    }
    try {
        FProductRaiseDiscountSource->StoreCells(targets, cells);
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not save record. Reason: ")) + QString::fromUtf8(error.what()),
                                MessageBoxes::OkButton);
    }
    FModel->RefreshAll();
}
