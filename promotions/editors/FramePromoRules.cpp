#include "promotions/editors/FramePromoRules.h"

#include "clients/ClientsDataEx.h"
#include "clients/SeekClientDlg.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectGroupDlg.h"
#include "promotions/VoucherTypes.h"
#include "promotions/model/PromoList.h"
#include "promotions/model/PromoSources.h"
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/rules/PromoRuleEngine.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr qint64 MsPerDay = 86'400'000;

qint64 DayMs(double fraction)
{
    return std::llround(fraction * double(MsPerDay));
}

int MinuteOf(double fraction)
{
    return int((DayMs(fraction) / 60'000) % 60);
}

// A grid over the promotions of the page's list: tag 0 the ID, 1 the name, 2 the first day, 3 the
// last day.
class TPromotionPickSource : public TqGridModel {
public:
    explicit TPromotionPickSource(TPromoList *list) : FList(list) {}

protected:
    int GridRecordCount() const override { return FList ? FList->Count() : 0; }
    QVariant GridValue(int record, int tag) const override
    {
        const TPromo *promo = FList->Items(record);
        switch (tag) {
        case 0: return promo->ID;
        case 1: return promo->Name;
        case 2: return DayNumberToDate(qint64(std::floor(promo->FromDate)));
        case 3: return DayNumberToDate(qint64(std::floor(promo->ToDate)));
        default: return {};
        }
    }
    void GridSetValue(int, int, const QVariant &) override {}

private:
    TPromoList *FList;
};

// A pick list of "Id" and "Name" over a list of named objects.
std::unique_ptr<TSelectorTableView> NamedListView(TFramePromoRules *owner, const QString &name, TqObjectList &list)
{
    auto view = std::make_unique<TSelectorTableView>(owner);
    view->setObjectName(name);
    view->SetDataSource(new TqDataSourceEx(&list));
    return view;
}

QModelIndex RowWithFirstValue(const QAbstractItemModel &model, const QModelIndex &parent, int id)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex at = model.index(row, 0, parent);
        if (at.data(Qt::EditRole).toInt() == id)
            return at;
    }
    return {};
}

} // namespace

// --- value editors -------------------------------------------------------------------------------

TRuleDateEditor::TRuleDateEditor(QWidget *parent) : QCalendarWidget(parent)
{
    setMinimumDate(QDate(2010, 1, 1));
    setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    setGridVisible(true);
    connect(this, &QCalendarWidget::clicked, this, [this] {
        if (FChanged)
            FChanged(this);
    });
    connect(this, &QCalendarWidget::activated, this, [this] {
        if (FChanged)
            FChanged(this);
    });
}

QVariant TRuleDateEditor::GetNewValue() const
{
    return double(DateToDayNumber(selectedDate()));
}

void TRuleDateEditor::Prepare(const QVariant &value, TChangeHandler changed)
{
    FChanged = std::move(changed);
    const double day = value.toDouble();
    setSelectedDate(day > 0 ? DayNumberToDate(qint64(std::floor(day))) : QDate::currentDate());
}

TRuleTimeEditor::TRuleTimeEditor(QWidget *parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm"));
    setKeyboardTracking(false);
    connect(this, &QTimeEdit::timeChanged, this, [this] {
        if (FChanged)
            FChanged(this);
    });
}

// Four decimals of a day can fall into the minute before or after the one shown: the value moves
// in steps of a ten-thousandth of a day back into the shown minute.
QVariant TRuleTimeEditor::GetNewValue() const
{
    const double shown = double(time().msecsSinceStartOfDay()) / double(MsPerDay);
    double value = std::round(shown * 10'000.0) / 10'000.0;
    const double step = value < shown ? 0.0001 : -0.0001;
    for (int guard = 0; MinuteOf(value) != time().minute() && guard < 10; ++guard)
        value = std::round((value + step) * 10'000.0) / 10'000.0;
    return value;
}

void TRuleTimeEditor::Prepare(const QVariant &value, TChangeHandler changed)
{
    FChanged = std::move(changed);
    const double fraction = value.toDouble() - std::floor(value.toDouble());
    setTime(QTime::fromMSecsSinceStartOfDay(int(DayMs(fraction) % MsPerDay)));
}

TRuleListEditor::TRuleListEditor(QWidget *parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemClicked, this, [this] {
        if (FChanged)
            FChanged(this);
    });
}

QVariant TRuleListEditor::GetNewValue() const
{
    return currentRow() < 0 ? QVariant() : QVariant(currentRow() + 1);
}

void TRuleListEditor::Prepare(const QVariant &value, TChangeHandler changed)
{
    FChanged = std::move(changed);
    const int n = int(value.toDouble());
    if (count() == 0)
        setCurrentRow(-1);
    else
        setCurrentRow(n >= 1 && n <= count() ? n - 1 : 0);
}

TRuleSpinEditor::TRuleSpinEditor(QWidget *parent) : QSpinBox(parent)
{
    setKeyboardTracking(false);
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (FChanged)
            FChanged(this);
    });
}

void TRuleSpinEditor::Prepare(const QVariant &value, TChangeHandler changed)
{
    FChanged = std::move(changed);
    setValue(int(value.toDouble()));
    selectAll();
}

TRuleCalcEditor::TRuleCalcEditor(QWidget *parent) : QDoubleSpinBox(parent)
{
    setDecimals(2);
    setRange(-99'999'999.99, 99'999'999.99);
    setKeyboardTracking(false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
        if (FChanged)
            FChanged(this);
    });
}

void TRuleCalcEditor::Prepare(const QVariant &value, TChangeHandler changed)
{
    FChanged = std::move(changed);
    setValue(value.toDouble());
    selectAll();
}

TRuleBooleanEditor::TRuleBooleanEditor(QWidget *parent) : QCheckBox(parent)
{
    setFixedHeight(21);
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        setText(Translate(on ? QStringLiteral("Yes") : QStringLiteral("No")));
        if (FChanged)
            FChanged(this);
    });
}

void TRuleBooleanEditor::Prepare(const QVariant &value, TChangeHandler changed)
{
    FChanged = std::move(changed);
    const bool on = value.isValid() && value.toDouble() != 0.0;
    setChecked(on);
    setText(Translate(on ? QStringLiteral("Yes") : QStringLiteral("No")));
}

// --- selector views ------------------------------------------------------------------------------

TSelectorTableView::TSelectorTableView(TFramePromoRules *owner, QWidget *parent) : QTreeView(parent), FOwner(owner)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    FColumns = {{{.Tag = 1, .Caption = Translate(QStringLiteral("Id")), .Kind = TqColumnKind::Integer}, 56},
                {{.Tag = 2, .Caption = Translate(QStringLiteral("Name"))}, 126}};
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        if (FSelectable && FGrid && index.isValid())
            FGrid->CellClicked(this);
    });
}

TSelectorTableView::~TSelectorTableView()
{
    QAbstractItemModel *source = FSource;
    const bool owned = FOwnsSource;
    setModel(nullptr);
    if (owned)
        delete source;
}

void TSelectorTableView::SetDataSource(QAbstractItemModel *source, bool owned)
{
    QAbstractItemModel *old = FSource;
    const bool ownedOld = FOwnsSource;
    FSource = source;
    FOwnsSource = owned;
    ApplyColumns();
    setModel(source);
    for (size_t i = 0; i < FColumns.size(); ++i)
        setColumnWidth(int(i), FColumns[i].Width);
    if (ownedOld && old != source)
        delete old;
}

void TSelectorTableView::DetachDataSource()
{
    setModel(nullptr);
    if (FOwnsSource)
        delete FSource;
    FSource = nullptr;
    FOwnsSource = false;
}

void TSelectorTableView::SetColumns(std::vector<TColumn> columns)
{
    FColumns = std::move(columns);
    ApplyColumns();
}

void TSelectorTableView::ApplyColumns()
{
    if (auto *grid = dynamic_cast<TqGridModel *>(FSource)) {
        std::vector<TqColumn> columns;
        for (const TColumn &column : FColumns)
            columns.push_back(column.Column);
        grid->SetColumns(std::move(columns));
    }
    header()->setVisible(FColumns.size() > 1);
}

void TSelectorTableView::Assign(const TSelectorTableView &source)
{
    SetColumns(source.FColumns);
    FGrid = source.FGrid;
}

void TSelectorTableView::SelectRecord(int id)
{
    if (!FSource)
        return;
    const QModelIndex at = RowWithFirstValue(*FSource, {}, id);
    if (at.isValid())
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QVariant TSelectorTableView::FocusedValue() const
{
    const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    if (!current.isValid())
        return {};
    return current.siblingAtColumn(0).data(Qt::EditRole);
}

int TSelectorTableView::GetFullWidth() const
{
    int width = 0;
    for (const TColumn &column : FColumns)
        width += column.Width;
    return width;
}

void TPromotionSelectorTableView::SelectRecord(int id)
{
    TPromoDetail *detail = PromoList ? PromoList->FindPromotionDetail(id) : nullptr;
    if (!detail || !DataSource() || !DetailView)
        return;
    auto *details = dynamic_cast<TPromotionDetailSelectionDataSource *>(DetailView->DataSource());
    const int kind = int(detail->GetPromoType());
    setUpdatesEnabled(false);
    const QModelIndex kindRow = DataSource()->index(kind, 0);
    selectionModel()->setCurrentIndex(kindRow, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (details)
        details->SetMasterRecordIndex(kind);
    setUpdatesEnabled(true);
    DetailView->TSelectorTableView::SelectRecord(id);
}

// --- the grid editor -----------------------------------------------------------------------------

TRuleGridEditor::TRuleGridEditor(QWidget *parent) : QFrame(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    resize(186, 200);
}

QVariant TRuleGridEditor::GetNewValue() const
{
    TSelectorTableView *view = FFocused ? FFocused : FActive;
    return view ? view->FocusedValue() : QVariant();
}

void TRuleGridEditor::Prepare(const QVariant &value, TChangeHandler changed)
{
    FChangedHandler = std::move(changed);
    FOldValue = int(value.toDouble());
    FFocused = nullptr;
}

void TRuleGridEditor::SetActiveView(TSelectorTableView *view)
{
    if (FActive == view)
        return;
    if (FActive) {
        FActive->hide();
        layout()->removeWidget(FActive);
    }
    FActive = view;
    if (view) {
        view->FGrid = this;
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, view, 1);
        view->show();
    }
}

void TRuleGridEditor::SetLevel2View(TSelectorTableView *view)
{
    if (FLevel2 == view)
        return;
    if (FLevel2) {
        FLevel2->hide();
        layout()->removeWidget(FLevel2);
    }
    FLevel2 = view;
    if (view) {
        view->FGrid = this;
        static_cast<QVBoxLayout *>(layout())->addWidget(view, 1);
        view->show();
    }
}

void TRuleGridEditor::CellClicked(TSelectorTableView *view)
{
    FFocused = view;
    if (FChangedHandler)
        FChangedHandler(this);
}

// --- the frame -----------------------------------------------------------------------------------

TFramePromoRules::TFramePromoRules(QWidget *owner) : QFrame(owner)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    ActionAddRule = new QAction(Translate(QStringLiteral("Add Rule")), this);
    ActionDeleteRule = new QAction(Translate(QStringLiteral("Delete Rule")), this);
    ClearRules = new QAction(Translate(QStringLiteral("Clear Rules")), this);
    RuleTypesPopUp = new QMenu(this);
    LogicalOperatorsPopup = new QMenu(this);
    RuleOperatorPopup = new QMenu(this);
    RuleModifierPopup = new QMenu(this);
    RuleListPopupMenu = new QMenu(this);
    AddRule1 = RuleListPopupMenu->addAction(ActionAddRule->text());
    DeleteRule1 = RuleListPopupMenu->addAction(ActionDeleteRule->text());

    ControlPanel = new QWidget;
    auto *bar = new QHBoxLayout(ControlPanel);
    bar->setContentsMargins(2, 2, 2, 2);
    AddRuleButton = new QToolButton;
    AddRuleButton->setPopupMode(QToolButton::MenuButtonPopup);
    AddRuleButton->setDefaultAction(ActionAddRule);
    AddRuleButton->setMenu(RuleTypesPopUp);
    DeleteRuleButton = new QPushButton(ActionDeleteRule->text());
    ClearButton = new QPushButton(ClearRules->text());
    ResetButton = new QPushButton(Translate(QStringLiteral("Reset")));
    OnePerConditionCheckBox = new QCheckBox(Translate(QStringLiteral("One per condition")));
    for (QWidget *w : std::initializer_list<QWidget *>{AddRuleButton, DeleteRuleButton, ClearButton, ResetButton,
                                                       OnePerConditionCheckBox})
        bar->addWidget(w);
    bar->addStretch();
    ControlPanel->setVisible(false);
    layout->addWidget(ControlPanel);

    RuleTreeList = new QTreeView;
    RuleTreeList->setObjectName(QStringLiteral("RuleTreeList"));
    RuleTreeList->setHeaderHidden(true);
    RuleTreeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RuleTreeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    RuleTreeList->header()->setStretchLastSection(true);
    RuleTreeList->setStyleSheet(QStringLiteral("QTreeView::item:selected { background: rgb(255, 255, 198); color: black; }"));
    RuleTreeList->setContextMenuPolicy(Qt::NoContextMenu);
    connect(RuleTreeList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        RuleListPopupMenu->popup(RuleTreeList->viewport()->mapToGlobal(at));
    });
    layout->addWidget(RuleTreeList, 1);

    PanelEditors = new QWidget(this);
    PanelEditors->hide();
    DateEditor = new TRuleDateEditor(PanelEditors);
    TimeEditor = new TRuleTimeEditor(PanelEditors);
    WeekDayEditor = new TRuleListEditor(PanelEditors);
    MonthEditor = new TRuleListEditor(PanelEditors);
    SpinEditor = new TRuleSpinEditor(PanelEditors);
    CalcEditor = new TRuleCalcEditor(PanelEditors);
    GridEditor = new TRuleGridEditor(PanelEditors);
    BooleanEditor = new TRuleBooleanEditor(PanelEditors);
    const QLocale locale;
    for (int day = 1; day <= 7; ++day)
        WeekDayEditor->addItem(locale.dayName(day, QLocale::LongFormat));
    for (int month = 1; month <= 12; ++month)
        MonthEditor->addItem(locale.monthName(month, QLocale::LongFormat));
    WeekDayEditor->setFixedSize(120, WeekDayEditor->sizeHintForRow(0) * 7 + 6);
    MonthEditor->setFixedSize(120, MonthEditor->sizeHintForRow(0) * 12 + 6);
    TimeEditor->resize(80, 21);
    SpinEditor->resize(80, 21);
    CalcEditor->resize(100, 21);
    BooleanEditor->resize(80, 21);

    PopUp = new QFrame(this, Qt::Popup);
    PopUp->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PopUp->setMinimumSize(50, 21);
    auto *popLayout = new QVBoxLayout(PopUp);
    popLayout->setContentsMargins(1, 1, 1, 1);

    connect(ActionAddRule, &QAction::triggered, this, [this] {
        if (FEditMode)
            RuleTypesPopUp->popup(QCursor::pos() - QPoint(10, 10));
    });
    connect(AddRule1, &QAction::triggered, ActionAddRule, &QAction::trigger);
    connect(ActionDeleteRule, &QAction::triggered, this, [this] {
        if (FDataSource)
            FDataSource->Delete();
    });
    connect(DeleteRule1, &QAction::triggered, ActionDeleteRule, &QAction::trigger);
    connect(DeleteRuleButton, &QPushButton::clicked, ActionDeleteRule, &QAction::trigger);
    connect(ClearRules, &QAction::triggered, this, [this] {
        if (FDataSource)
            FDataSource->ClearRules();
    });
    connect(ClearButton, &QPushButton::clicked, ClearRules, &QAction::trigger);
    connect(RuleTypesPopUp, &QMenu::aboutToShow, this, &TFramePromoRules::FillRuleTypes);
    connect(RuleTypesPopUp, &QMenu::triggered, this, &TFramePromoRules::AddRule);
    connect(LogicalOperatorsPopup, &QMenu::aboutToShow, this, &TFramePromoRules::FillLogicalOperators);
    connect(LogicalOperatorsPopup, &QMenu::triggered, this, &TFramePromoRules::ChooseLogicalOperator);
    connect(RuleOperatorPopup, &QMenu::triggered, this, &TFramePromoRules::ChooseOperator);
    connect(RuleModifierPopup, &QMenu::triggered, this, &TFramePromoRules::ChooseModifier);
    DefaultChoosers();
}

TFramePromoRules::~TFramePromoRules()
{
    ClosePopUp();
    GridEditor->SetActiveView(nullptr);
    GridEditor->SetLevel2View(nullptr);
    FVoucherTypeView.reset();
    FClientTypeView.reset();
    FPromotionView.reset();
    if (FPromotionDetailMasterView)
        FPromotionDetailMasterView->DetachDataSource();
    FPromotionDetailMasterView.reset();
    FPromotionDetailView.reset();
    SetRuleSet(nullptr);
}

void TFramePromoRules::DefaultChoosers()
{
    Choosers.ChooseProduct = [](int currentPlu, int &plu) {
        TProductInfo *product = nullptr;
        if (!SeekProductDialog()->SeekProduct(product, currentPlu) || !product)
            return false;
        plu = product->PLU();
        return true;
    };
    Choosers.ChooseClient = [this] {
        TSeekClientDlg dialog(this);
        dialog.SetCompanyOnly(false);
        return dialog.Seek();
    };
    Choosers.ChooseGroup = [this](int currentGroup, QString &key) {
        TSelectGroupDlg dialog(this);
        dialog.SetCategory(true);
        if (!dialog.Select(currentGroup))
            return false;
        key = dialog.Key();
        return true;
    };
}

// --- showing a set -------------------------------------------------------------------------------

void TFramePromoRules::Edit(TRuleSet *ruleSet, TRuleEngine *ruleEngine)
{
    if (!ruleSet) {
        auto created = ruleEngine->CreateRuleSet();
        created->Init();
        ruleSet = static_cast<TRuleSet *>(ruleEngine->RuleSets().AddItem(std::move(created)));
    }
    SetRuleSet(ruleSet);
    SetEditMode(true);
}

void TFramePromoRules::SetRuleSet(TRuleSet *ruleSet)
{
    ClosePopUp();
    FCurrentPopUpLink = nullptr;
    if (FDataSource) {
        QAbstractItemDelegate *delegate = RuleTreeList->itemDelegate();
        RuleTreeList->setItemDelegate(nullptr);
        delete delegate;
        RuleTreeList->setModel(nullptr);
        FDataSource.reset();
    }
    if (!ruleSet)
        return;
    FDataSource = std::make_unique<TPromoRuleDataSource>(ruleSet);
    RuleTreeList->setModel(FDataSource.get());
    RuleTreeList->setItemDelegate(new TRuleSentenceDelegate(RuleTreeList, FDataSource.get()));
    FDataSource->SetSelectionModel(RuleTreeList->selectionModel());
    FDataSource->SetEditable(FEditMode);
    RuleTreeList->expandAll();
    FDataSource->OnRuleLogicalOperatorLinkClick = [this](TRuleWordLink *link, int, int) { RuleLogicalOperatorLinkClick(link); };
    FDataSource->OnRuleOperatorLinkClick = [this](TRuleWordLink *link, int, int) { RuleOperatorLinkClick(link); };
    FDataSource->OnRuleValueLinkClick = [this](TRuleWordLink *link, int, int) { RuleValueLinkClick(link); };
    FDataSource->OnRuleObjectValueLinkClick = [this](TRuleWordLink *link, int, int) { RuleObjectValueLinkClick(link); };
    FDataSource->OnRuleModifierLinkClick = [this](TRuleWordLink *link, int, int) { RuleModifierLinkClick(link); };
    // New nested lines show at once.
    connect(FDataSource.get(), &QAbstractItemModel::rowsInserted, RuleTreeList,
            [this](const QModelIndex &parent) { RuleTreeList->expand(parent); });
}

TRuleSet *TFramePromoRules::GetRuleSet() const
{
    return FDataSource ? FDataSource->RootRuleHandle()->RuleSet() : nullptr;
}

TRuleEngine *TFramePromoRules::GetRuleEngine() const
{
    return FDataSource ? FDataSource->GetRuleEngine() : nullptr;
}

void TFramePromoRules::SetEditMode(bool value)
{
    FEditMode = value;
    ControlPanel->setVisible(value);
    if (FDataSource)
        FDataSource->SetEditable(value);
    RuleTreeList->setContextMenuPolicy(value ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

bool TFramePromoRules::GetCanClose()
{
    TRuleSet *set = GetRuleSet();
    if (!set || set->Validate())
        return true;
    if (TLineRuleHandle *handle = FDataSource->GetRecordHandleByRuleSetLine(set->GetValidationFailLine())) {
        for (QModelIndex up = FDataSource->IndexOfHandle(handle).parent(); up.isValid(); up = up.parent())
            RuleTreeList->expand(up);
        FDataSource->SetFocus(handle);
        RuleTreeList->scrollTo(FDataSource->IndexOfHandle(handle));
    }
    RuleTreeList->setFocus();
    return false;
}

void TFramePromoRules::SetPromoViewForm(TPromoList *promoList, TPromotionTypeDatasource *kindSource)
{
    FPromoList = promoList;
    FKindSource = kindSource;
}

void TFramePromoRules::UseVoucherData(std::unique_ptr<TDmPromoVoucherData> data)
{
    FVoucherData = std::move(data);
}

// --- menus ---------------------------------------------------------------------------------------

void TFramePromoRules::ShowMenuUnder(QMenu *menu, TRuleWordLink *link)
{
    FCurrentPopUpLink = link;
    menu->popup(RuleTreeList->viewport()->mapToGlobal(link->Rect().bottomLeft() + QPoint(0, 1)));
}

void TFramePromoRules::FillRuleTypes()
{
    TRuleEngine *engine = GetRuleEngine();
    if (FRuleTypesFilled || !engine)
        return;
    FRuleTypesFilled = true;
    TRuleTypeList &types = engine->RuleTypes();
    for (int i = 0; i < types.Count(); ++i) {
        auto *type = dynamic_cast<TRuleType *>(types.Items(i));
        if (!type)
            continue;
        QAction *item = RuleTypesPopUp->addAction(type->GetName());
        item->setData(QVariant::fromValue(static_cast<void *>(type)));
    }
}

void TFramePromoRules::FillLogicalOperators()
{
    TRuleEngine *engine = GetRuleEngine();
    if (FLogicalOperatorsFilled || !engine)
        return;
    FLogicalOperatorsFilled = true;
    TLogicalRuleOperatorList &operators = engine->LogicalOperators();
    for (int i = 0; i < operators.Count(); ++i) {
        auto *op = dynamic_cast<TLogicalRuleOperator *>(operators.Items(i));
        if (!op)
            continue;
        QAction *item = LogicalOperatorsPopup->addAction(op->GetName());
        item->setData(QVariant::fromValue(static_cast<void *>(op)));
    }
}

void TFramePromoRules::RuleLogicalOperatorLinkClick(TRuleWordLink *link)
{
    ShowMenuUnder(LogicalOperatorsPopup, link);
}

void TFramePromoRules::RuleOperatorLinkClick(TRuleWordLink *link)
{
    RuleOperatorPopup->clear();
    auto *rule = dynamic_cast<TRuleWithOperator *>(link->GetRule());
    if (rule) {
        TRuleOperatorList &operators = rule->RuleEngine()->RuleOperators();
        for (TOperatorType id : rule->GetPossibleOperators())
            if (auto *op = dynamic_cast<TRuleOperator *>(operators.FindOperator(id))) {
                QAction *item = RuleOperatorPopup->addAction(op->GetName());
                item->setData(QVariant::fromValue(static_cast<void *>(op)));
            }
    }
    ShowMenuUnder(RuleOperatorPopup, link);
}

void TFramePromoRules::RuleModifierLinkClick(TRuleWordLink *link)
{
    RuleModifierPopup->clear();
    if (TRule *rule = link->GetRule()) {
        TModifierRuleOperatorList &modifiers = rule->RuleEngine()->Modifiers();
        for (TOperatorType id : rule->GetPossibleModifiers())
            if (auto *modifier = dynamic_cast<TRuleModifier *>(modifiers.FindOperator(id))) {
                QAction *item = RuleModifierPopup->addAction(modifier->GetName());
                item->setData(QVariant::fromValue(static_cast<void *>(modifier)));
            }
    }
    ShowMenuUnder(RuleModifierPopup, link);
}

void TFramePromoRules::AddRule(QAction *item)
{
    if (!FDataSource)
        return;
    auto *type = static_cast<TRuleType *>(item->data().value<void *>());
    try {
        TLineRuleHandle *handle = FDataSource->AddNew(type);
        FDataSource->SetFocus(handle);
        RuleTreeList->setFocus();
    } catch (const ERuleEngineException &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}

void TFramePromoRules::ChooseLogicalOperator(QAction *item)
{
    TRuleWordLink *link = std::exchange(FCurrentPopUpLink, nullptr);
    if (!link || !link->GetRulSetLine())
        return;
    link->GetRulSetLine()->SetLogicalOperator(static_cast<TLogicalRuleOperator *>(item->data().value<void *>()));
    link->Handle()->Repaint();
}

void TFramePromoRules::ChooseOperator(QAction *item)
{
    TRuleWordLink *link = std::exchange(FCurrentPopUpLink, nullptr);
    auto *rule = link ? dynamic_cast<TRuleWithOperator *>(link->GetRule()) : nullptr;
    if (!rule)
        return;
    TLineRuleHandle *handle = link->Handle();
    rule->SetOperator(static_cast<TRuleOperator *>(item->data().value<void *>()));
    handle->ResetLinks();
    handle->Repaint();
}

void TFramePromoRules::ChooseModifier(QAction *item)
{
    TRuleWordLink *link = std::exchange(FCurrentPopUpLink, nullptr);
    auto *rule = link ? dynamic_cast<TClientHistoryRule *>(link->GetRule()) : nullptr;
    if (!rule)
        return;
    TLineRuleHandle *handle = link->Handle();
    rule->SetTimeRangeModifier(static_cast<TRuleModifier *>(item->data().value<void *>()));
    handle->ResetLinks();
    handle->Repaint();
}

// --- value editors -------------------------------------------------------------------------------

void TFramePromoRules::RuleValueLinkClick(TRuleWordLink *link)
{
    TRule *rule = link->GetRule();
    IRulePopUpEditor *editor = nullptr;
    const auto spin = [this](int highest) {
        SpinEditor->setRange(1, highest);
        return SpinEditor;
    };
    if (dynamic_cast<TRuleModifierBooleanValueWordLink *>(link)) {
        if (dynamic_cast<TProductGroupRule *>(rule))
            editor = BooleanEditor;
    } else if (dynamic_cast<TRuleOperatorValueWordLink *>(link) || dynamic_cast<TRuleModifierValueWordLink *>(link)) {
        if (dynamic_cast<TProductAmountRule *>(rule) || dynamic_cast<TTicketAmountRule *>(rule)
            || dynamic_cast<TProductGroupAmountRule *>(rule))
            editor = CalcEditor;
        else if (dynamic_cast<TTicketDateRule *>(rule))
            editor = DateEditor;
        else if (dynamic_cast<TTicketTimeRule *>(rule))
            editor = TimeEditor;
        else if (dynamic_cast<TTicketDayOfWeekRule *>(rule))
            editor = WeekDayEditor;
        else if (dynamic_cast<TTicketDayOfMonthRule *>(rule))
            editor = spin(31);
        else if (dynamic_cast<TTicketDayOfYearRule *>(rule))
            editor = spin(366);
        else if (dynamic_cast<TAppliedPromoClientHistoryRule *>(rule))
            editor = spin(999);
        else if (dynamic_cast<TTicketMonthOfYearRule *>(rule))
            editor = MonthEditor;
    }
    if (editor)
        ShowValueEditor(editor, link);
}

void TFramePromoRules::ShowValueEditor(IRulePopUpEditor *editor, TRuleWordLink *link)
{
    ClosePopUp();
    FPreparingPopUpEditor = true;
    try {
        editor->Prepare(link->GetValue(), [this](IRulePopUpEditor *sender) { EditorChanged(sender); });
    } catch (...) {
        FPreparingPopUpEditor = false;
        throw;
    }
    FPreparingPopUpEditor = false;
    QWidget *control = editor->GetControl();
    const QSize size = control->size();
    PopUp->layout()->addWidget(control);
    control->show();
    const int border = 2 * (1 + PopUp->frameWidth());
    PopUp->resize(std::max(50, size.width() + border), std::max(21, size.height() + border));
    FCurrentRuleValueLink = link;
    FOpenEditor = editor;
    PopUp->move(RuleTreeList->viewport()->mapToGlobal(link->Rect().bottomLeft() + QPoint(0, 1)));
    PopUp->show();
    control->setFocus();
}

IRulePopUpEditor *TFramePromoRules::OpenEditor() const
{
    return PopUp->isVisible() ? FOpenEditor : nullptr;
}

void TFramePromoRules::ClosePopUp()
{
    if (FOpenEditor) {
        QWidget *control = FOpenEditor->GetControl();
        PopUp->layout()->removeWidget(control);
        control->setParent(PanelEditors);
        FOpenEditor = nullptr;
    }
    FCurrentRuleValueLink = nullptr;
    PopUp->hide();
}

void TFramePromoRules::EditorChanged(IRulePopUpEditor *sender)
{
    if (FPreparingPopUpEditor || !FCurrentRuleValueLink || sender != FOpenEditor)
        return;
    const QVariant value = sender->GetNewValue();
    if (!value.isValid())
        return;
    TRuleWordLink *link = FCurrentRuleValueLink;
    link->SetValue(value.toDouble());
    link->Handle()->Repaint();
    ClosePopUp();
}

// --- object values -------------------------------------------------------------------------------

void TFramePromoRules::SetObjectValue(TRuleWordLink *link, double value)
{
    link->SetValue(value);
    link->Handle()->Repaint();
}

void TFramePromoRules::ShowGrid(TSelectorTableView *view, TRuleWordLink *link)
{
    GridEditor->SetActiveView(view);
    view->SelectRecord(int(link->GetValue()));
    GridEditor->resize(view->GetFullWidth() + 4, GridEditor->height());
    ShowValueEditor(GridEditor, link);
}

TSelectorTableView *TFramePromoRules::VoucherView()
{
    if (!FVoucherTypeView) {
        if (!FVoucherData)
            FVoucherData = std::make_unique<TDmPromoVoucherData>();
        FVoucherTypeView = NamedListView(this, QStringLiteral("dVoucherTypeView"), FVoucherData->Rows());
    }
    return FVoucherTypeView.get();
}

TSelectorTableView *TFramePromoRules::ClientView()
{
    if (!FClientTypeView) {
        if (!FClientGroups)
            FClientGroups = &ClientsDataEx()->ClientGroups();
        FClientTypeView = NamedListView(this, QStringLiteral("ClientTypeView"), *FClientGroups);
    }
    return FClientTypeView.get();
}

TSelectorTableView *TFramePromoRules::PromoView()
{
    if (!FPromotionView) {
        FPromotionView = std::make_unique<TSelectorTableView>(this);
        FPromotionView->setObjectName(QStringLiteral("PromotionSelectionGridView"));
        FPromotionView->SetColumns({
            {{.Tag = 0, .Caption = Translate(QStringLiteral("Id")), .Kind = TqColumnKind::Integer}, 40},
            {{.Tag = 1, .Caption = Translate(QStringLiteral("Description"))}, 160},
            {{.Tag = 2, .Caption = Translate(QStringLiteral("Start from")), .Kind = TqColumnKind::Date}, 80},
            {{.Tag = 3, .Caption = Translate(QStringLiteral("Stop at")), .Kind = TqColumnKind::Date}, 80},
        });
        FPromotionView->setSortingEnabled(true);
        FPromotionView->SetDataSource(new TPromotionPickSource(FPromoList));
        FPromotionView->sortByColumn(2, Qt::AscendingOrder);
    }
    return FPromotionView.get();
}

void TFramePromoRules::SetupDetailViews()
{
    if (!FPromotionDetailMasterView) {
        FPromotionDetailMasterView = std::make_unique<TPromotionSelectorTableView>(this);
        FPromotionDetailMasterView->setObjectName(QStringLiteral("PromotionDetailSelectionMasterView"));
        FPromotionDetailMasterView->FSelectable = false;
        FPromotionDetailMasterView->SetColumns({{{.Tag = 0}, 180}});
        FPromotionDetailMasterView->SetDataSource(FKindSource, false);
    }
    if (!FPromotionDetailView) {
        FPromotionDetailView = std::make_unique<TPromotionSelectorTableView>(this);
        FPromotionDetailView->setObjectName(QStringLiteral("PromotionDetailSelectionGridView"));
        FPromotionDetailView->SetColumns({
            {{.Tag = 0, .Caption = Translate(QStringLiteral("Id")), .Kind = TqColumnKind::Integer}, 56},
            {{.Tag = 1, .Caption = Translate(QStringLiteral("Name"))}, 126},
        });
        FPromotionDetailView->setSortingEnabled(true);
    }
    TPromo *promotion = FPromoList ? FPromoList->GetEditedPromo() : nullptr;
    FPromotionDetailSelectionSource = new TPromotionDetailSelectionDataSource(promotion);
    FPromotionDetailView->SetDataSource(FPromotionDetailSelectionSource);
    FPromotionDetailView->sortByColumn(0, Qt::AscendingOrder);
    FPromotionDetailMasterView->PromoList = FPromoList;
    FPromotionDetailMasterView->DetailView = FPromotionDetailView.get();
    if (FPromotionDetailMasterView->selectionModel())
        connect(FPromotionDetailMasterView->selectionModel(), &QItemSelectionModel::currentRowChanged,
                FPromotionDetailView.get(), [this](const QModelIndex &current) {
                    if (FPromotionDetailSelectionSource)
                        FPromotionDetailSelectionSource->SetMasterRecordIndex(current.isValid() ? current.row() : -1);
                }, Qt::UniqueConnection);
}

void TFramePromoRules::RuleObjectValueLinkClick(TRuleWordLink *link)
{
    TRule *rule = link->GetRule();
    if (auto *product = dynamic_cast<TProductRule *>(rule)) {
        int plu = 0;
        if (Choosers.ChooseProduct && Choosers.ChooseProduct(int(product->GetPlu()), plu))
            SetObjectValue(link, plu);
    } else if (dynamic_cast<TClientRule *>(rule)) {
        if (const int id = Choosers.ChooseClient ? Choosers.ChooseClient() : 0; id > 0)
            SetObjectValue(link, id);
    } else if (dynamic_cast<TVoucherIsInTicketRule *>(rule)) {
        ShowGrid(VoucherView(), link);
    } else if (auto *group = dynamic_cast<TProductGroupRule *>(rule)) {
        QString key;
        if (Choosers.ChooseGroup && Choosers.ChooseGroup(group->GetGroupId(), key)) {
            bool number = false;
            const int id = key.trimmed().toInt(&number);
            SetObjectValue(link, number ? id : group->GetGroupId());
        }
    } else if (dynamic_cast<TClientTypeIsInTicketRule *>(rule)) {
        ShowGrid(ClientView(), link);
    } else if (dynamic_cast<TPromotionClientHistoryRule *>(rule)) {
        ShowGrid(PromoView(), link);
    } else if (dynamic_cast<TPromotionDetailClientHistoryRule *>(rule)) {
        SetupDetailViews();
        GridEditor->SetActiveView(FPromotionDetailMasterView.get());
        GridEditor->SetLevel2View(FPromotionDetailView.get());
        FPromotionDetailMasterView->SelectRecord(int(link->GetValue()));
        GridEditor->resize(FPromotionDetailView->GetFullWidth() + 4, 320);
        ShowValueEditor(GridEditor, link);
    }
}
