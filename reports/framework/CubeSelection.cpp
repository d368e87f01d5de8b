/*
 * Edits the settings of a cube report: the dimension, view and fields of rows, columns and groups,
 * and the values and totals to show. The constructor builds the widgets and connects them to
 * handlers that write straight into the settings held in FSettings; Open loads stored settings
 * into the same widgets. Both ways share the change methods, whose `user` flag tells whether a new
 * choice is stored. FLocked keeps the handlers quiet while the code itself changes widgets, and
 * FOpening stops headers from being moved between axes during loading. Choosing a dimension
 * refills its views and fields, so those are selected after it.
 */
#include "reports/framework/CubeSelection.h"

#include "foundation/LanguageManager.h"
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/TimeHeader.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace CubeSelectionDetail {

// Under this role an item keeps its label number in the three field lists and a TReportValue
// pointer in the three value lists.
constexpr int ValueRole = Qt::UserRole;

// Runs the handlers of our own changes not at all while it lives.
struct TLock {
    // A count rather than a flag lets locks nest: FillReportValues locks again inside Open, and
    // the handlers stay off until the outermost lock ends.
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

// Marks the time in which Open runs and clears the mark on every way out, early returns and
// exceptions included. Being a plain flag, it does not nest as TLock does.
struct TOpening {
    explicit TOpening(bool &flag) : Flag(flag) { Flag = true; }
    ~TOpening() { Flag = false; }
    bool &Flag;
};

// Selects the first item with its change handler running, also when it was selected.
void SelectFirst(QComboBox *box, int &locked)
{
    {
        // The box signals a change of index alone, so it is first put to -1 unheard; the step from
        // -1 to 0 then runs the handler even if item 0 was current before. An empty box stays at
        // -1 and runs nothing.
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
    // `to` counts in the list without the taken item. The callers move items upwards, so it is
    // also the final row.
    QListWidgetItem *item = list->takeItem(from);
    list->insertItem(to, item);
}

} // namespace CubeSelectionDetail

int TCubeSelection::ViewLevelsAxis(const TDimensionClass &dimensionClass, int axis) const
{
    // The time header offers steps within a day unless asked for its day steps alone (axis -1).
    return FKind.TimeFromDays && &dimensionClass == &DimensionClassOf<TTimeHeader>() ? -1 : axis;
}

TCubeSelection::TCubeSelection(QWidget *owner, const TCubeSelectionKind &kind) : TBaseSelection(owner), FKind(kind)
{
    using namespace CubeSelectionDetail;
    PageControl = new QTabWidget(this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(PageControl);

    // --- Style ---
    auto *style = new QWidget;
    auto *styleLayout = StyleLayout = new QGridLayout(style);
    // Builds the box of one axis and hands its widgets back through the reference parameters,
    // which the calls below bind to members. The layouts give the widgets their parents, so Qt
    // deletes them with the page.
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
    // The spin box clamps to this range: where the level is not editable, a stored 15 shows as 10.
    // The settings keep their 15, since the handler below stores a level just for kinds that let
    // it be edited.
    cxGroupLevelEdit->setRange(0, kind.GroupLevelEditable ? 99 : 10);
    GroupLevelLabel->setVisible(kind.GroupLevelEditable);
    cxGroupLevelEdit->setVisible(kind.GroupLevelEditable);
    static_cast<QFormLayout *>(rows->layout())->addRow(GroupLevelLabel, cxGroupLevelEdit);
    // The box is made for kinds with this option alone, which is why later uses test the pointer.
    if (kind.ShowDetails)
        static_cast<QFormLayout *>(rows->layout())->addRow(ShowDetailsBox = new QCheckBox(Translate(QStringLiteral("Show details"))));
    styleLayout->addWidget(rows, 0, 0);
    styleLayout->addWidget(axisGroup(Translate(QStringLiteral(" Columns ")), cxCrossedValueBox, CrossedViewLabel,
                                     cxCrossedViewBox, CrossedValuesListBox), 0, 1);
    styleLayout->addWidget(axisGroup(Translate(QStringLiteral(" Groups  ")), cxGroupedValueBox, GroupedViewLabel,
                                     cxGroupedViewBox, GroupedValuesListBox), 0, 2);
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
    PageControl->addTab(content, Translate(kind.ContentCaption));
    if (kind.ContentFirst)
        PageControl->setCurrentWidget(content);

    // FillValueBox tests the mask, so it is read before the boxes are filled. The handlers are
    // connected after the filling and see none of it.
    ReadExcludedFilters();
    FillValueBox(cxGroupedValueBox, true);
    FillValueBox(cxCrossedValueBox, true);
    FillValueBox(cxDetailValueBox, false);
    FillReportValues();

    // Asked at the moment of the signal. A change made under a TLock still updates the widget, but
    // its handler does nothing.
    const auto unlocked = [this] { return FLocked == 0; };
    // Every unlocked change counts as the user's, also one made by SelectFirst or
    // TakeFromOtherAxes.
    connect(cxDetailValueBox, &QComboBox::currentIndexChanged, this, [=, this] { if (unlocked()) DetailValueChanged(true); });
    connect(cxCrossedValueBox, &QComboBox::currentIndexChanged, this, [=, this] { if (unlocked()) CrossedValueChanged(true); });
    connect(cxGroupedValueBox, &QComboBox::currentIndexChanged, this, [=, this] { if (unlocked()) GroupedValueChanged(true); });
    connect(cxDetailViewBox, &QComboBox::currentIndexChanged, this, [=, this] { if (unlocked()) DetailViewChanged(); });
    // An index of -1 comes from emptying the box or deselecting and is no choice to store.
    connect(cxCrossedViewBox, &QComboBox::currentIndexChanged, this, [=, this] {
        if (unlocked() && FSettings && cxCrossedViewBox->currentIndex() >= 0)
            FSettings->CrossedView = SelectedNumber(cxCrossedViewBox);
    });
    connect(cxGroupedViewBox, &QComboBox::currentIndexChanged, this, [=, this] {
        if (unlocked() && FSettings && cxGroupedViewBox->currentIndex() >= 0)
            FSettings->GroupView = SelectedNumber(cxGroupedViewBox);
    });
    connect(cxGroupLevelEdit, &QSpinBox::valueChanged, this, [=, this](int value) {
        if (unlocked() && FSettings && FKind.GroupLevelEditable)
            FSettings->GroupLevel = value;
    });
    // `set` writes into the settings open at the time of the click, so the connections survive a
    // later Open with other settings.
    const auto flag = [=, this](QAbstractButton *box, auto set) {
        connect(box, &QAbstractButton::toggled, this, [=, this](bool on) {
            if (unlocked() && FSettings)
                set(*FSettings, on);
        });
    };
    flag(RowSubtotCheckBox, [](TReportSettings &s, bool on) { s.RowShowSubtotal = on; });
    flag(RowTotalCheckBox, [](TReportSettings &s, bool on) { s.RowShowTotal = on; });
    // The details choice is kept in the settings' Landscape field, from which Open reads it back.
    if (ShowDetailsBox)
        flag(ShowDetailsBox, [](TReportSettings &s, bool on) { s.Landscape = on; });
    flag(ColTotalCheckBox, [](TReportSettings &s, bool on) { s.ColShowTotal = on; });

    // Checking a field and dragging it to another row both store the whole list again, because the
    // order of the checked items is part of the setting. LabelsOf can be dereferenced here since
    // it answers null just when FSettings is null, which is tested first.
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

// Number 0 means no dimension and answers null, as does a number outside the kind's list. Valid
// numbers run from 1 to Count - 1.
const TDimensionClass *TCubeSelection::ClassOf(int number) const
{
    return number > 0 && number < FKind.Count ? FKind.DimensionClass(number) : nullptr;
}

// Starts with all bits set and clears one for each filter number in the template's list. The text
// "3, 5" takes away 8 and 32 and leaves -41. Words that are no number or lie outside 0 to 31 are
// skipped. The arithmetic is unsigned so that bit 31 can be shifted as well.
void TCubeSelection::ReadExcludedFilters()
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

// Each item carries its dimension number as data, because skipped dimensions make row and number
// differ: with dimension 2 left out, a box with NONE holds dimension 3 at index 2. The lock is
// needed since clearing the box and adding its first item both change the current index.
void TCubeSelection::FillValueBox(QComboBox *box, bool withNone)
{
    const CubeSelectionDetail::TLock lock(FLocked);
    box->clear();
    for (int number = withNone ? 0 : 1; number < FKind.Count; ++number) {
        if (number == 0) {
            box->addItem(Translate(QStringLiteral("NONE")), 0);
            continue;
        }
        // `withNone` also tells the axis: the boxes for columns and groups have NONE, the one for
        // rows has not. RowsOnly may be unset, hence the test before the call.
        if (withNone && FKind.RowsOnly && FKind.RowsOnly(number))
            continue;
        // A negative number means the dimension belongs to no filter and is offered whatever the
        // mask says.
        const int filter = FKind.DimensionFilter(number);
        if (filter >= 0 && !(quint32(ItemMask) & (1u << unsigned(filter))))
            continue;
        const TDimensionClass *dimensionClass = ClassOf(number);
        const QString name = dimensionClass ? dimensionClass->Name() : QString();
        if (!name.isEmpty())
            box->addItem(Translate(name), number);
    }
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// 0 stands for an empty selection as well as for an item whose number is 0; callers that must tell
// them apart look at the index.
int TCubeSelection::SelectedNumber(const QComboBox *box)
{
    return box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
}

// A number the box does not offer makes findData answer -1, which leaves nothing selected.
void TCubeSelection::SelectNumber(QComboBox *box, int number)
{
    box->setCurrentIndex(box->findData(number));
}

// Brings the rows part in line with the chosen dimension. With `user` the choice is stored, its
// first view selected and its default fields written to the settings. Without it the views and
// fields are offered and Open then selects the stored ones. The other axes are looked at last,
// when this one is complete.
void TCubeSelection::DetailValueChanged(bool user)
{
    using namespace CubeSelectionDetail;
    const int number = SelectedNumber(cxDetailValueBox);
    if (FSettings && user)
        FSettings->Detailed = number;
    const TDimensionClass *dimensionClass = ClassOf(number);
    if (number > 0 && dimensionClass) {
        for (QWidget *w : {static_cast<QWidget *>(cxDetailViewBox), static_cast<QWidget *>(DetailViewLabel),
                           static_cast<QWidget *>(RowSubtotCheckBox), static_cast<QWidget *>(RowTotalCheckBox)})
            w->setEnabled(true);
        const bool levels = dimensionClass->GroupsLevel() > 0;
        GroupLevelLabel->setEnabled(levels);
        cxGroupLevelEdit->setEnabled(levels);
        {
            const TLock lock(FLocked);
            // Shows the stored level without writing it back. For a user's change the view
            // selected next decides, through ApplyRowView, whether the level stays.
            cxGroupLevelEdit->setValue(levels && FSettings ? FSettings->GroupLevel : 0);
            TLabeledValues views;
            dimensionClass->GetViewLevels(ViewLevelsAxis(*dimensionClass, 0), views);
            cxDetailViewBox->clear();
            for (const TLabeledValue &view : views)
                cxDetailViewBox->addItem(view.Text, view.Value);
        }
        if (user) {
            // The first view has the last word on the groups level.
            SelectFirst(cxDetailViewBox, FLocked);
        }
        {
            // The locks in this branch are confined to small blocks, because the view handler
            // above and the handlers that TakeFromOtherAxes sets off below have to run.
            const TLock lock(FLocked);
            FillLabels(DetailValuesListBox, number);
        }
        if (user && FSettings)
            StoreLabels(DetailValuesListBox, FSettings->DetailLabelList);
        if (user)
            TakeFromOtherAxes(cxDetailValueBox);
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
    // The lock kept the handlers from seeing the cleared widgets, so the settings are reset here
    // directly. The level is touched just for kinds that let it be edited, as in its own handler.
    if (FSettings) {
        if (FKind.GroupLevelEditable)
            FSettings->GroupLevel = 0;
        FSettings->RowShowSubtotal = FSettings->RowShowTotal = false;
    }
}

void TCubeSelection::DetailViewChanged()
{
    // Without this test an emptied box would overwrite the stored view with 0.
    if (cxDetailViewBox->currentIndex() < 0)
        return;
    const int level = SelectedNumber(cxDetailViewBox);
    if (FSettings)
        FSettings->DetailedView = level;
    ApplyRowView(level);
    // The edit may already have shown the value silently; the settings follow it all the same.
    if (FSettings && FKind.GroupLevelEditable)
        FSettings->GroupLevel = cxGroupLevelEdit->value();
}

void TCubeSelection::ApplyRowView(int level)
{
    // Only "Items in groups" shows groups to nest; the edit's change stores the level.
    const bool levels = level == vlAll && cxDetailValueBox->currentIndex() >= 0;
    GroupLevelLabel->setEnabled(levels);
    cxGroupLevelEdit->setEnabled(levels);
    // The earlier level is not remembered: leaving vlAll at level 3 sets 0, and coming back gives
    // 1. A level that is not 0 when vlAll is chosen stays as it is.
    if (!levels)
        cxGroupLevelEdit->setValue(0);
    else if (cxGroupLevelEdit->value() == 0)
        cxGroupLevelEdit->setValue(1);
}

void TCubeSelection::CrossedValueChanged(bool user)
{
    AxisValueChanged(user, cxCrossedValueBox, cxCrossedViewBox, CrossedViewLabel, CrossedValuesListBox,
                     &TReportSettings::Crossed, &TReportSettings::CrossedView, &TReportSettings::CrossedLabelList);
    // AxisValueChanged has just enabled or disabled the view box, so its state tells whether the
    // number led to a dimension.
    const bool used = SelectedNumber(cxCrossedValueBox) > 0 && cxCrossedViewBox->isEnabled();
    ColTotalCheckBox->setEnabled(used);
    if (!used) {
        // The lock silences the box's handler, hence the direct write to ColShowTotal.
        const CubeSelectionDetail::TLock lock(FLocked);
        ColTotalCheckBox->setChecked(false);
        if (FSettings)
            FSettings->ColShowTotal = false;
    }
    // Called once the locks above have ended, since the handlers of the other boxes must run for a
    // header to be taken from them.
    if (user)
        TakeFromOtherAxes(cxCrossedValueBox);
}

void TCubeSelection::GroupedValueChanged(bool user)
{
    AxisValueChanged(user, cxGroupedValueBox, cxGroupedViewBox, GroupedViewLabel, GroupedValuesListBox,
                     &TReportSettings::Grouped, &TReportSettings::GroupView, &TReportSettings::GroupedLabelList);
    if (user)
        TakeFromOtherAxes(cxGroupedValueBox);
}

void TCubeSelection::TakeFromOtherAxes(const QComboBox *chosen)
{
    // Only the user's choice moves a header: a stored report that shows one header on two axes
    // opens as it was stored, and opening never rewrites the settings from the last report's axes.
    const int number = SelectedNumber(chosen);
    if (!FKind.OneAxisPerHeader || FOpening || number <= 0)
        return;
    // The other box goes to its first entry: NONE for columns and groups, the first dimension for
    // rows. Its handler comes through here again. With rows on 3 and groups on 1, choosing 3 for
    // columns sends rows to their first dimension; if that is 1, groups then go to NONE. NONE has
    // number 0 and ends the chain above.
    for (QComboBox *other : {cxDetailValueBox, cxCrossedValueBox, cxGroupedValueBox})
        if (other != chosen && SelectedNumber(other) == number && other->currentIndex() != 0)
            other->setCurrentIndex(0); // its own handler runs as the user's change
}

// Shared by columns and groups; the member pointers say which settings fields to write. The lock
// lasts to the end of the method, so the view and the fields are stored here and not by the
// handlers of their widgets.
void TCubeSelection::AxisValueChanged(bool user, QComboBox *valueBox, QComboBox *viewBox, QLabel *viewLabel,
                                          QListWidget *labels, int TReportSettings::*number, int TReportSettings::*view,
                                          QList<int> TReportSettings::*labelList)
{
    const int selected = SelectedNumber(valueBox);
    if (FSettings && user)
        FSettings->*number = selected;
    const TDimensionClass *dimensionClass = ClassOf(selected);
    const CubeSelectionDetail::TLock lock(FLocked);
    const bool used = selected > 0 && dimensionClass;
    viewBox->setEnabled(used);
    viewLabel->setEnabled(used);
    // Choosing NONE empties the widgets but leaves the stored view and fields of the axis as they
    // are.
    if (!used) {
        viewBox->setCurrentIndex(-1);
        labels->clear();
        return;
    }
    TLabeledValues views;
    dimensionClass->GetViewLevels(ViewLevelsAxis(*dimensionClass, 1), views);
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

// Callers hold a lock, because checking an item signals a change that would store the half-filled
// list. Label 0 starts checked and so is the default choice.
void TCubeSelection::FillLabels(QListWidget *list, int dimension)
{
    list->clear();
    const TDimensionClass *dimensionClass = ClassOf(dimension);
    if (!dimensionClass)
        return;
    TLabeledValues labels;
    dimensionClass->GetValuesList(labels);
    for (const TLabeledValue &label : labels) {
        auto *item = new QListWidgetItem(Translate(label.Text), list);
        // An item that accepts no drops makes a dragged one land between rows, so dragging
        // reorders the list.
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
        item->setData(CubeSelectionDetail::ValueRole, label.Value);
        item->setCheckState(label.Value == 0 ? Qt::Checked : Qt::Unchecked);
    }
}

// The settings receive the checked labels in row order, which is the order LoadLabels restores.
void TCubeSelection::StoreLabels(const QListWidget *list, QList<int> &labels)
{
    labels.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            labels << list->item(i)->data(CubeSelectionDetail::ValueRole).toInt();
}

// Checks the stored labels and brings them to the top in stored order: rows 0, 1, 2 with labels 2,
// 0 become 2, 0, 1 with the first two checked. Empty `labels` receive label 0, and as they are a
// reference into the settings, the settings change too.
void TCubeSelection::LoadLabels(QListWidget *list, QList<int> &labels)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    if (labels.isEmpty())
        labels << 0;
    // Rows before `position` are already placed and not searched again, so a repeated label is
    // passed over, as is one the dimension lacks.
    int position = 0;
    for (int number : labels)
        for (int i = position; i < list->count(); ++i)
            if (list->item(i)->data(CubeSelectionDetail::ValueRole).toInt() == number) {
                list->item(i)->setCheckState(Qt::Checked);
                CubeSelectionDetail::MoveItem(list, i, position++);
                break;
            }
}

// Null without open settings. A list that belongs to neither rows nor columns is taken for that of
// the groups.
QList<int> *TCubeSelection::LabelsOf(const QListWidget *list) const
{
    if (!FSettings)
        return nullptr;
    if (list == DetailValuesListBox)
        return &FSettings->DetailLabelList;
    if (list == CrossedValuesListBox)
        return &FSettings->CrossedLabelList;
    return &FSettings->GroupedLabelList;
}

// Offers the module's values of this report kind, unchecked and in the module's order. Comparison
// values go to their own list; the others are offered twice, for the report period and for the
// reference period. Without a module the lists stay empty.
void TCubeSelection::FillReportValues()
{
    const CubeSelectionDetail::TLock lock(FLocked);
    for (QListWidget *list : {ReportValuesListBox, RefValuesListBox, CompValuesListBox})
        list->clear();
    TReportValueModule *module = ReportValueModule();
    if (!module)
        return;
    for (const auto &value : module->Values()) {
        if (value->ReportType != FKind.ValueKind)
            continue;
        const auto add = [&value](QListWidget *list) {
            auto *item = new QListWidgetItem(value->Title, list);
            item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
            // The item keeps a bare pointer to an object the module owns, so the object has to
            // live as long as the item can be stored or matched.
            item->setData(CubeSelectionDetail::ValueRole, QVariant::fromValue(static_cast<void *>(value.get())));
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

TReportValueList *TCubeSelection::ValuesOf(const QListWidget *list) const
{
    if (!FSettings)
        return nullptr;
    if (list == ReportValuesListBox)
        return &FSettings->CelValueList;
    if (list == RefValuesListBox)
        return &FSettings->RefValueList;
    return &FSettings->ComValueList;
}

// Needs open settings, as ValuesOf answers null without them; the connected handler tests this
// first. The stored list is rebuilt from the checked items in row order.
void TCubeSelection::StoreValues(const QListWidget *list)
{
    TReportValueList *values = ValuesOf(list);
    values->Clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            values->Add(static_cast<TReportValue *>(list->item(i)->data(CubeSelectionDetail::ValueRole).value<void *>()));
}

// Values are matched by address, so the stored ones must be the very objects FillReportValues
// listed; others are passed over. Unlike LoadLabels it unchecks nothing and has no default, so it
// expects freshly filled lists.
void TCubeSelection::LoadValues(QListWidget *list, const TReportValueList &values)
{
    int position = 0;
    for (const TReportValue *value : values)
        for (int i = position; i < list->count(); ++i)
            if (list->item(i)->data(CubeSelectionDetail::ValueRole).value<void *>() == value) {
                list->item(i)->setCheckState(Qt::Checked);
                CubeSelectionDetail::MoveItem(list, i, position++);
                break;
            }
}

// The settings are edited in place through the kept pointer and have to outlive its use. Null
// detaches them: the widgets stay as they are and the handlers store nothing more.
void TCubeSelection::Open(TReportSettings *settings)
{
    using namespace CubeSelectionDetail;
    FSettings = settings;
    if (!settings)
        return;
    const TOpening opening(FOpening);

    // Rows.
    if (cxDetailValueBox->findData(settings->Detailed) < 0) {
        // A stored dimension the box does not offer gives way to the first one. The handler runs
        // as for a user's change and writes that dimension, its first view and its default fields
        // to the settings.
        SelectFirst(cxDetailValueBox, FLocked);
    } else {
        {
            const TLock lock(FLocked);
            SelectNumber(cxDetailValueBox, settings->Detailed);
        }
        // Refills the views and fields for the dimension, so the stored view can be selected after
        // this call but not before.
        DetailValueChanged(false);
        const TLock lock(FLocked);
        SelectNumber(cxDetailViewBox, settings->DetailedView);
        ApplyRowView(settings->DetailedView);
        // ApplyRowView may have put 0 or 1 into the edit; set after it, the stored level has the
        // last word.
        cxGroupLevelEdit->setValue(settings->GroupLevel);
        RowSubtotCheckBox->setChecked(settings->RowShowSubtotal);
        RowTotalCheckBox->setChecked(settings->RowShowTotal);
    }
    {
        const TLock lock(FLocked);
        LoadLabels(DetailValuesListBox, settings->DetailLabelList);
    }
    if (ShowDetailsBox) {
        const TLock lock(FLocked);
        ShowDetailsBox->setChecked(settings->Landscape);
    }

    // Columns and groups.
    const auto openAxis = [this, settings](QComboBox *valueBox, int number, void (TCubeSelection::*changed)(bool),
                                           QComboBox *viewBox, int view, QListWidget *labels, QList<int> &labelList) {
        // NONE takes this way as well, so that the change method runs in full and clears what
        // depends on the axis. For a dimension not offered it also stores 0 as the axis's number.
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
    openAxis(cxCrossedValueBox, settings->Crossed, &TCubeSelection::CrossedValueChanged, cxCrossedViewBox,
             settings->CrossedView, CrossedValuesListBox, settings->CrossedLabelList);
    // Crossed is read again because the call above sets it to 0 when its dimension is not offered.
    if (settings->Crossed != 0 && cxCrossedValueBox->findData(settings->Crossed) >= 0) {
        const TLock lock(FLocked);
        ColTotalCheckBox->setChecked(settings->ColShowTotal);
    }
    openAxis(cxGroupedValueBox, settings->Grouped, &TCubeSelection::GroupedValueChanged, cxGroupedViewBox,
             settings->GroupView, GroupedValuesListBox, settings->GroupedLabelList);

    const TLock lock(FLocked);

    // Filled anew to drop the checks and the row order left by the settings opened before;
    // LoadValues relies on that.
    FillReportValues();
    LoadValues(ReportValuesListBox, settings->CelValueList);
    // Without a reference period both groups are disabled and show nothing checked. Their stored
    // lists stay unchanged, because the lock keeps the emptied widgets from being stored.
    const bool reference = settings->RefEnabled();
    for (QWidget *w : {static_cast<QWidget *>(RefGroup), static_cast<QWidget *>(ComGroup)})
        w->setEnabled(reference);
    if (reference) {
        LoadValues(RefValuesListBox, settings->RefValueList);
        LoadValues(CompValuesListBox, settings->ComValueList);
    }
}
