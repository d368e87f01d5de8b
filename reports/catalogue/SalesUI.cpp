#include "reports/catalogue/SalesUI.h"

#include "foundation/LanguageManager.h"
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportValue.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

namespace SalesUIDetail {

// The standard report filter of each dimension number.
constexpr std::array<int, SaleReportDimensionCount> DimensionFilters{
    -1, 2, 0, 1, 7, 8, 9, 5, 6, -1, 10, 11, 12, 13, 15, 16, 17, 18, 4, 20, -1, 19, -1, -1, 14};

constexpr int ValueRole = Qt::UserRole;

// Runs the handlers of our own changes not at all while it lives.
struct TLock {
    explicit TLock(int &count) : Count(count) { ++Count; }
    ~TLock() { --Count; }
    int &Count;
};

QListWidget *NewCheckList()
{
    auto *list = new QListWidget;
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    return list;
}

// Selects the first item with its change handler running, also when it was selected.
void SelectFirst(QComboBox *box, int &locked)
{
    {
        const TLock lock(locked);
        box->setCurrentIndex(-1);
    }
    box->setCurrentIndex(0);
}

// Moves the item at `from` to `to`, keeping its check.
void MoveItem(QListWidget *list, int from, int to)
{
    if (from == to)
        return;
    QListWidgetItem *item = list->takeItem(from);
    list->insertItem(to, item);
}

} // namespace SalesUIDetail

const TDimensionClass *SaleReportDimensionClass(int number)
{
    return number > 0 && number < SaleReportDimensionCount ? FindDimensionClass(number) : nullptr;
}

int SaleReportDimensionFilter(int number)
{
    return number >= 0 && number < SaleReportDimensionCount ? SalesUIDetail::DimensionFilters[std::size_t(number)] : -1;
}

TProductsSelection::TProductsSelection(QWidget *owner) : TBaseSelection(owner)
{
    using namespace SalesUIDetail;
    setObjectName(QStringLiteral("ProductsSelection"));
    PageControl = new QTabWidget(this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(PageControl);

    // --- Style ---
    auto *style = new QWidget;
    auto *styleLayout = new QGridLayout(style);
    const auto axisGroup = [](const QString &caption, QComboBox *&valueBox, QLabel *&viewLabel, QComboBox *&viewBox,
                              QListWidget *&labels) {
        auto *group = new QGroupBox(caption);
        auto *form = new QFormLayout(group);
        form->addRow(Translate(QStringLiteral("Value :")), valueBox = new QComboBox);
        viewLabel = new QLabel(Translate(QStringLiteral("Show :")));
        form->addRow(viewLabel, viewBox = new QComboBox);
        form->addRow(new QLabel(Translate(QStringLiteral("Fields to show :"))));
        form->addRow(labels = NewCheckList());
        return group;
    };
    QGroupBox *rows = axisGroup(Translate(QStringLiteral(" Rows ")), cxDetailValueBox, DetailViewLabel, cxDetailViewBox,
                                DetailValuesListBox);
    GroupLevelLabel = new QLabel(Translate(QStringLiteral("Groups level :")));
    cxGroupLevelEdit = new QSpinBox;
    cxGroupLevelEdit->setRange(0, 99);
    static_cast<QFormLayout *>(rows->layout())->addRow(GroupLevelLabel, cxGroupLevelEdit);
    styleLayout->addWidget(rows, 0, 0);
    styleLayout->addWidget(axisGroup(Translate(QStringLiteral(" Columns ")), cxCrossedValueBox, CrossedViewLabel,
                                     cxCrossedViewBox, CrossedValuesListBox), 0, 1);
    styleLayout->addWidget(axisGroup(Translate(QStringLiteral(" Groups  ")), cxGroupedValueBox, GroupedViewLabel,
                                     cxGroupedViewBox, GroupedValuesListBox), 0, 2);
    auto *source = new QGroupBox(Translate(QStringLiteral(" Data from")));
    auto *sourceLayout = new QVBoxLayout(source);
    sourceLayout->addWidget(cxTicketsButton = new QRadioButton(Translate(QStringLiteral("Tickets"))));
    sourceLayout->addWidget(cxOrdersButton = new QRadioButton(Translate(QStringLiteral("Orders"))));
    sourceLayout->addWidget(chkNotSoldProducts = new QCheckBox(Translate(QStringLiteral("Show unsold products"))));
    sourceLayout->addStretch();
    cxTicketsButton->setChecked(true);
    styleLayout->addWidget(source, 0, 3);
    PageControl->addTab(style, Translate(QStringLiteral("Style")));

    // --- Content ---
    auto *content = new QWidget;
    auto *contentLayout = new QGridLayout(content);
    const auto valuesGroup = [](const QString &caption, QLabel *&label, QListWidget *&list) {
        auto *group = new QGroupBox(caption);
        auto *layout = new QVBoxLayout(group);
        layout->addWidget(label = new QLabel(Translate(QStringLiteral("Cells to show :"))));
        layout->addWidget(list = NewCheckList());
        return group;
    };
    QLabel *reportLabel = nullptr;
    contentLayout->addWidget(valuesGroup(Translate(QStringLiteral("Report period")), reportLabel, ReportValuesListBox), 0, 0);
    contentLayout->addWidget(RefGroup = valuesGroup(Translate(QStringLiteral("Reference period")), RefSelLabel, RefValuesListBox), 0, 1);
    contentLayout->addWidget(ComGroup = valuesGroup(Translate(QStringLiteral("Periods comparison")), ComSelLabel, CompValuesListBox), 0, 2);
    auto *totals = new QGroupBox(Translate(QStringLiteral("Totals to show")));
    auto *totalsLayout = new QFormLayout(totals);
    auto *rowBoxes = new QHBoxLayout;
    rowBoxes->addWidget(RowSubtotCheckBox = new QCheckBox(Translate(QStringLiteral("Show subtotal"))));
    rowBoxes->addWidget(RowTotalCheckBox = new QCheckBox(Translate(QStringLiteral("Show total"))));
    totalsLayout->addRow(Translate(QStringLiteral("Row :")), rowBoxes);
    totalsLayout->addRow(Translate(QStringLiteral("Column :")), ColTotalCheckBox = new QCheckBox(Translate(QStringLiteral("Show total"))));
    contentLayout->addWidget(totals, 0, 3);
    PageControl->addTab(content, Translate(QStringLiteral("Content")));

    ReadExcludedFilters();
    FillValueBox(cxGroupedValueBox, true);
    FillValueBox(cxCrossedValueBox, true);
    FillValueBox(cxDetailValueBox, false);
    FillReportValues();

    const auto unlocked = [this] { return FLocked == 0; };
    connect(cxDetailValueBox, &QComboBox::currentIndexChanged, this, [=, this] { if (unlocked()) DetailValueChanged(true); });
    connect(cxCrossedValueBox, &QComboBox::currentIndexChanged, this, [=, this] { if (unlocked()) CrossedValueChanged(true); });
    connect(cxGroupedValueBox, &QComboBox::currentIndexChanged, this, [=, this] { if (unlocked()) GroupedValueChanged(true); });
    connect(cxDetailViewBox, &QComboBox::currentIndexChanged, this, [=, this] { if (unlocked()) DetailViewChanged(); });
    connect(cxCrossedViewBox, &QComboBox::currentIndexChanged, this, [=, this] {
        if (unlocked() && FSettings && cxCrossedViewBox->currentIndex() >= 0)
            FSettings->CrossedView = SelectedNumber(cxCrossedViewBox);
    });
    connect(cxGroupedViewBox, &QComboBox::currentIndexChanged, this, [=, this] {
        if (unlocked() && FSettings && cxGroupedViewBox->currentIndex() >= 0)
            FSettings->GroupView = SelectedNumber(cxGroupedViewBox);
    });
    connect(cxGroupLevelEdit, &QSpinBox::valueChanged, this, [=, this](int value) {
        if (unlocked() && FSettings)
            FSettings->GroupLevel = value;
    });
    const auto flag = [=, this](QAbstractButton *box, auto set) {
        connect(box, &QAbstractButton::toggled, this, [=, this](bool on) {
            if (unlocked() && FSettings)
                set(*FSettings, on);
        });
    };
    flag(RowSubtotCheckBox, [](TSaleReportSettings &s, bool on) { s.RowShowSubtotal = on; });
    flag(RowTotalCheckBox, [](TSaleReportSettings &s, bool on) { s.RowShowTotal = on; });
    flag(ColTotalCheckBox, [](TSaleReportSettings &s, bool on) { s.ColShowTotal = on; });
    flag(cxOrdersButton, [](TSaleReportSettings &s, bool on) { s.SetUseOrderData(on); });
    flag(chkNotSoldProducts, [](TSaleReportSettings &s, bool on) { s.SetShowUnsoldProducts(on); });

    for (QListWidget *list : {DetailValuesListBox, CrossedValuesListBox, GroupedValuesListBox}) {
        const auto store = [=, this] {
            if (unlocked() && FSettings)
                StoreLabels(list, *LabelsOf(list));
        };
        connect(list, &QListWidget::itemChanged, this, store);
        connect(list->model(), &QAbstractItemModel::rowsMoved, this, store);
    }
    for (QListWidget *list : {ReportValuesListBox, RefValuesListBox, CompValuesListBox}) {
        const auto store = [=, this] {
            if (unlocked() && FSettings)
                StoreValues(list);
        };
        connect(list, &QListWidget::itemChanged, this, store);
        connect(list->model(), &QAbstractItemModel::rowsMoved, this, store);
    }
}

void TProductsSelection::ReadExcludedFilters()
{
    ItemMask = -1;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &word : ReportsTitleTemplate(QStringLiteral("ExcludeReportFilters")).split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = word.trimmed().toInt(&ok);
        if (ok && number >= 0 && number <= 31)
            ItemMask = qint32(quint32(ItemMask) & ~(1u << unsigned(number)));
    }
}

void TProductsSelection::FillValueBox(QComboBox *box, bool withNone)
{
    const SalesUIDetail::TLock lock(FLocked);
    box->clear();
    for (int number = withNone ? 0 : 1; number < SaleReportDimensionCount; ++number) {
        if (number == 0) {
            box->addItem(Translate(QStringLiteral("NONE")), 0);
            continue;
        }
        const int filter = SaleReportDimensionFilter(number);
        if (filter >= 0 && !(quint32(ItemMask) & (1u << unsigned(filter))))
            continue;
        const TDimensionClass *dimensionClass = SaleReportDimensionClass(number);
        const QString name = dimensionClass ? dimensionClass->Name() : QString();
        if (!name.isEmpty())
            box->addItem(Translate(name), number);
    }
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

int TProductsSelection::SelectedNumber(const QComboBox *box)
{
    return box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
}

void TProductsSelection::SelectNumber(QComboBox *box, int number)
{
    box->setCurrentIndex(box->findData(number));
}

void TProductsSelection::DetailValueChanged(bool user)
{
    using namespace SalesUIDetail;
    const int number = SelectedNumber(cxDetailValueBox);
    if (FSettings && user)
        FSettings->Detailed = number;
    const TDimensionClass *dimensionClass = SaleReportDimensionClass(number);
    if (number > 0 && dimensionClass) {
        for (QWidget *w : {static_cast<QWidget *>(cxDetailViewBox), static_cast<QWidget *>(DetailViewLabel),
                           static_cast<QWidget *>(RowSubtotCheckBox), static_cast<QWidget *>(RowTotalCheckBox)})
            w->setEnabled(true);
        const bool levels = dimensionClass->GroupsLevel() > 0;
        GroupLevelLabel->setEnabled(levels);
        cxGroupLevelEdit->setEnabled(levels);
        {
            const TLock lock(FLocked);
            cxGroupLevelEdit->setValue(levels && FSettings ? FSettings->GroupLevel : 0);
            TLabeledValues views;
            dimensionClass->GetViewLevels(0, views);
            cxDetailViewBox->clear();
            for (const TLabeledValue &view : views)
                cxDetailViewBox->addItem(view.Text, view.Value);
        }
        if (user) {
            // The first view has the last word on the groups level.
            SelectFirst(cxDetailViewBox, FLocked);
        }
        {
            const TLock lock(FLocked);
            FillLabels(DetailValuesListBox, number);
        }
        if (user && FSettings)
            StoreLabels(DetailValuesListBox, FSettings->DetailLabelList);
        return;
    }
    const TLock lock(FLocked);
    if (cxDetailValueBox->count() > 0 && cxDetailValueBox->currentIndex() < 0)
        cxDetailValueBox->setCurrentIndex(0);
    cxDetailViewBox->setCurrentIndex(-1);
    cxDetailViewBox->setEnabled(false);
    DetailViewLabel->setEnabled(false);
    DetailValuesListBox->clear();
    GroupLevelLabel->setEnabled(false);
    cxGroupLevelEdit->setEnabled(false);
    cxGroupLevelEdit->setValue(0);
    RowSubtotCheckBox->setChecked(false);
    RowTotalCheckBox->setChecked(false);
    RowSubtotCheckBox->setEnabled(false);
    RowTotalCheckBox->setEnabled(false);
    if (FSettings) {
        FSettings->GroupLevel = 0;
        FSettings->RowShowSubtotal = FSettings->RowShowTotal = false;
    }
}

void TProductsSelection::DetailViewChanged()
{
    if (cxDetailViewBox->currentIndex() < 0)
        return;
    const int level = SelectedNumber(cxDetailViewBox);
    if (FSettings)
        FSettings->DetailedView = level;
    ApplyRowView(level);
    // The edit may already have shown the value silently; the settings follow it all the same.
    if (FSettings)
        FSettings->GroupLevel = cxGroupLevelEdit->value();
}

void TProductsSelection::ApplyRowView(int level)
{
    // Only "Items in groups" shows groups to nest; the edit's change stores the level.
    const bool levels = level == vlAll && cxDetailValueBox->currentIndex() >= 0;
    GroupLevelLabel->setEnabled(levels);
    cxGroupLevelEdit->setEnabled(levels);
    if (!levels)
        cxGroupLevelEdit->setValue(0);
    else if (cxGroupLevelEdit->value() == 0)
        cxGroupLevelEdit->setValue(1);
}

void TProductsSelection::CrossedValueChanged(bool user)
{
    AxisValueChanged(user, cxCrossedValueBox, cxCrossedViewBox, CrossedViewLabel, CrossedValuesListBox,
                     &TReportSettings::Crossed, &TReportSettings::CrossedView, &TReportSettings::CrossedLabelList);
    const bool used = SelectedNumber(cxCrossedValueBox) > 0 && cxCrossedViewBox->isEnabled();
    ColTotalCheckBox->setEnabled(used);
    if (!used) {
        const SalesUIDetail::TLock lock(FLocked);
        ColTotalCheckBox->setChecked(false);
        if (FSettings)
            FSettings->ColShowTotal = false;
    }
}

void TProductsSelection::GroupedValueChanged(bool user)
{
    AxisValueChanged(user, cxGroupedValueBox, cxGroupedViewBox, GroupedViewLabel, GroupedValuesListBox,
                     &TReportSettings::Grouped, &TReportSettings::GroupView, &TReportSettings::GroupedLabelList);
}

void TProductsSelection::AxisValueChanged(bool user, QComboBox *valueBox, QComboBox *viewBox, QLabel *viewLabel,
                                          QListWidget *labels, int TReportSettings::*number, int TReportSettings::*view,
                                          QList<int> TReportSettings::*labelList)
{
    const int selected = SelectedNumber(valueBox);
    if (FSettings && user)
        FSettings->*number = selected;
    const TDimensionClass *dimensionClass = SaleReportDimensionClass(selected);
    const SalesUIDetail::TLock lock(FLocked);
    const bool used = selected > 0 && dimensionClass;
    viewBox->setEnabled(used);
    viewLabel->setEnabled(used);
    if (!used) {
        viewBox->setCurrentIndex(-1);
        labels->clear();
        return;
    }
    TLabeledValues views;
    dimensionClass->GetViewLevels(1, views);
    viewBox->clear();
    for (const TLabeledValue &level : views)
        viewBox->addItem(level.Text, level.Value);
    if (user) {
        viewBox->setCurrentIndex(0);
        if (FSettings)
            FSettings->*view = SelectedNumber(viewBox);
    }
    FillLabels(labels, selected);
    if (user && FSettings)
        StoreLabels(labels, FSettings->*labelList);
}

void TProductsSelection::FillLabels(QListWidget *list, int dimension)
{
    list->clear();
    const TDimensionClass *dimensionClass = SaleReportDimensionClass(dimension);
    if (!dimensionClass)
        return;
    TLabeledValues labels;
    dimensionClass->GetValuesList(labels);
    for (const TLabeledValue &label : labels) {
        auto *item = new QListWidgetItem(Translate(label.Text), list);
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
        item->setData(SalesUIDetail::ValueRole, label.Value);
        item->setCheckState(label.Value == 0 ? Qt::Checked : Qt::Unchecked);
    }
}

void TProductsSelection::StoreLabels(const QListWidget *list, QList<int> &labels)
{
    labels.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            labels << list->item(i)->data(SalesUIDetail::ValueRole).toInt();
}

void TProductsSelection::LoadLabels(QListWidget *list, QList<int> &labels)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    if (labels.isEmpty())
        labels << 0;
    int position = 0;
    for (int number : labels)
        for (int i = position; i < list->count(); ++i)
            if (list->item(i)->data(SalesUIDetail::ValueRole).toInt() == number) {
                list->item(i)->setCheckState(Qt::Checked);
                SalesUIDetail::MoveItem(list, i, position++);
                break;
            }
}

QList<int> *TProductsSelection::LabelsOf(const QListWidget *list) const
{
    if (!FSettings)
        return nullptr;
    if (list == DetailValuesListBox)
        return &FSettings->DetailLabelList;
    if (list == CrossedValuesListBox)
        return &FSettings->CrossedLabelList;
    return &FSettings->GroupedLabelList;
}

void TProductsSelection::FillReportValues()
{
    const SalesUIDetail::TLock lock(FLocked);
    for (QListWidget *list : {ReportValuesListBox, RefValuesListBox, CompValuesListBox})
        list->clear();
    TReportValueModule *module = ReportValueModule();
    if (!module)
        return;
    for (const auto &value : module->Values()) {
        if (value->ReportType != dkSales)
            continue;
        const auto add = [&value](QListWidget *list) {
            auto *item = new QListWidgetItem(value->Title, list);
            item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
            item->setData(SalesUIDetail::ValueRole, QVariant::fromValue(static_cast<void *>(value.get())));
            item->setCheckState(Qt::Unchecked);
        };
        if (value->IsComparison) {
            add(CompValuesListBox);
        } else {
            add(ReportValuesListBox);
            add(RefValuesListBox);
        }
    }
}

TReportValueList *TProductsSelection::ValuesOf(const QListWidget *list) const
{
    if (!FSettings)
        return nullptr;
    if (list == ReportValuesListBox)
        return &FSettings->CelValueList;
    if (list == RefValuesListBox)
        return &FSettings->RefValueList;
    return &FSettings->ComValueList;
}

void TProductsSelection::StoreValues(const QListWidget *list)
{
    TReportValueList *values = ValuesOf(list);
    values->Clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            values->Add(static_cast<TReportValue *>(list->item(i)->data(SalesUIDetail::ValueRole).value<void *>()));
}

void TProductsSelection::LoadValues(QListWidget *list, const TReportValueList &values)
{
    int position = 0;
    for (const TReportValue *value : values)
        for (int i = position; i < list->count(); ++i)
            if (list->item(i)->data(SalesUIDetail::ValueRole).value<void *>() == value) {
                list->item(i)->setCheckState(Qt::Checked);
                SalesUIDetail::MoveItem(list, i, position++);
                break;
            }
}

void TProductsSelection::Open(TSaleReportSettings *settings)
{
    using namespace SalesUIDetail;
    FSettings = settings;
    if (!settings)
        return;

    // Rows.
    if (cxDetailValueBox->findData(settings->Detailed) < 0) {
        SelectFirst(cxDetailValueBox, FLocked);
    } else {
        {
            const TLock lock(FLocked);
            SelectNumber(cxDetailValueBox, settings->Detailed);
        }
        DetailValueChanged(false);
        const TLock lock(FLocked);
        SelectNumber(cxDetailViewBox, settings->DetailedView);
        ApplyRowView(settings->DetailedView);
        cxGroupLevelEdit->setValue(settings->GroupLevel);
        RowSubtotCheckBox->setChecked(settings->RowShowSubtotal);
        RowTotalCheckBox->setChecked(settings->RowShowTotal);
    }
    {
        const TLock lock(FLocked);
        LoadLabels(DetailValuesListBox, settings->DetailLabelList);
    }

    // Columns and groups.
    const auto openAxis = [this, settings](QComboBox *valueBox, int number, void (TProductsSelection::*changed)(bool),
                                           QComboBox *viewBox, int view, QListWidget *labels, QList<int> &labelList) {
        if (number == 0 || valueBox->findData(number) < 0) {
            SelectFirst(valueBox, FLocked);
        } else {
            {
                const TLock lock(FLocked);
                SelectNumber(valueBox, number);
            }
            (this->*changed)(false);
            const TLock lock(FLocked);
            SelectNumber(viewBox, view);
        }
        const TLock lock(FLocked);
        LoadLabels(labels, labelList);
    };
    openAxis(cxCrossedValueBox, settings->Crossed, &TProductsSelection::CrossedValueChanged, cxCrossedViewBox,
             settings->CrossedView, CrossedValuesListBox, settings->CrossedLabelList);
    if (settings->Crossed != 0 && cxCrossedValueBox->findData(settings->Crossed) >= 0) {
        const TLock lock(FLocked);
        ColTotalCheckBox->setChecked(settings->ColShowTotal);
    }
    openAxis(cxGroupedValueBox, settings->Grouped, &TProductsSelection::GroupedValueChanged, cxGroupedViewBox,
             settings->GroupView, GroupedValuesListBox, settings->GroupedLabelList);

    const TLock lock(FLocked);
    (settings->UseOrderData() ? cxOrdersButton : cxTicketsButton)->setChecked(true);
    chkNotSoldProducts->setChecked(settings->ShowUnsoldProducts());

    FillReportValues();
    LoadValues(ReportValuesListBox, settings->CelValueList);
    const bool reference = settings->RefEnabled();
    for (QWidget *w : {static_cast<QWidget *>(RefGroup), static_cast<QWidget *>(ComGroup)})
        w->setEnabled(reference);
    if (reference) {
        LoadValues(RefValuesListBox, settings->RefValueList);
        LoadValues(CompValuesListBox, settings->ComValueList);
    }
}
