/*
 * Shows business units as a filterable list and keeps the chosen ones to units that share their
 * concepts. Each item carries a borrowed unit pointer, which the frame reads back for the
 * selection and the delegate reads to colour the row. A click runs OnSelectionClick, whose handler
 * asks CanSelect; that call settles which unit is the first chosen and takes back a clashing one.
 * FFilling is set while the frame changes the selection itself, so that those changes are not
 * reported as clicks.
 */
#include "products/FrameBusinessUnitList.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/LanguageManager.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace FrameBusinessUnitListDetail {

// The unit is stored as a void pointer, so it has to be read back as void * before the cast, as
// UnitOf and paint do. The unit itself stays owned by Businesses of the station list, so the list
// must be refilled when units there are removed.
constexpr int UnitRole = Qt::UserRole + 1;

// Units with the concepts of the first chosen one highlighted when selected, the others grey.
class TBusinessUnitDelegate : public QStyledItemDelegate {
public:
    // Parented to the frame because a view does not take ownership of its delegate.
    TBusinessUnitDelegate(TFrameBusinessUnitList &frame) : QStyledItemDelegate(&frame), FFrame(frame) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!FFrame.MultiSelect()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const auto *unit = static_cast<const TBusinessUnit *>(index.data(UnitRole).value<void *>());
        const bool selected = option.state & QStyle::State_Selected;
        const TBusinessUnit *first = FFrame.FirstSelected();
        const bool alike = !first || !unit || TFrameBusinessUnitList::SameConcepts(*first, *unit);
        QColor text = option.palette.color(QPalette::Text);
        // Tested before the selected state, so a clashing row gets no highlight even in the moment
        // before CanSelect deselects it.
        if (!alike) {
            text = Qt::gray;
        } else if (selected) {
            painter->fillRect(option.rect, option.palette.color(QPalette::Highlight));
            text = Qt::white;
        }
        painter->setPen(text);
        painter->drawText(option.rect.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }

private:
    TFrameBusinessUnitList &FFrame;
};

} // namespace FrameBusinessUnitListDetail

using namespace FrameBusinessUnitListDetail;

TFrameBusinessUnitList::TFrameBusinessUnitList(QWidget *parent, const TPosList *stations)
    : QFrame(parent), FStations(stations ? stations : (DravikData() ? DravikData()->PosStations() : nullptr))
{
    setObjectName(QStringLiteral("FrameBusinessUnitList"));
    auto *box = new QGroupBox(Translate(QStringLiteral("Business Units")), this);
    BusinessUnitList = new QListWidget(box);
    BusinessUnitList->setObjectName(QStringLiteral("BusinessUnitList"));
    BusinessUnitList->setItemDelegate(new TBusinessUnitDelegate(*this));
    FilterEdit = new QLineEdit(box);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    ClearButton = new QToolButton(box);
    ClearButton->setText(QStringLiteral("X"));
    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(Translate(QStringLiteral("Filter:")), box));
    filter->addWidget(FilterEdit, 1);
    filter->addWidget(ClearButton);
    auto *inner = new QVBoxLayout(box);
    inner->addWidget(BusinessUnitList, 1);
    inner->addLayout(filter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    connect(FilterEdit, &QLineEdit::textChanged, this, &TFrameBusinessUnitList::SetFilterText);
    // Clearing the edit emits textChanged, so the full list comes back through SetFilterText.
    connect(ClearButton, &QToolButton::clicked, FilterEdit, &QLineEdit::clear);
    connect(BusinessUnitList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!FFilling && OnSelectionClick)
            OnSelectionClick();
        // Redrawn on every change, because a new first unit can alter the colour of rows whose own
        // selection stayed the same.
        BusinessUnitList->viewport()->update();
    });
    SetMultiSelect(true);
    FillBusinessUnits();
}

TFrameBusinessUnitList::~TFrameBusinessUnitList() = default;

void TFrameBusinessUnitList::SetMultiSelect(bool value)
{
    FMultiSelect = value;
    BusinessUnitList->setSelectionMode(value ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

TBusinessUnit *TFrameBusinessUnitList::UnitOf(int row) const
{
    const QListWidgetItem *item = BusinessUnitList->item(row);
    return item ? static_cast<TBusinessUnit *>(item->data(UnitRole).value<void *>()) : nullptr;
}

void TFrameBusinessUnitList::FillBusinessUnits()
{
    // Read before clear() destroys the items that hold the selection. Each refill knows only the
    // selection just before it, so a selected unit hidden by the filter comes back unselected.
    const QList<TBusinessUnit *> selected = SelectedUnits();
    std::vector<TBusinessUnit *> units;
    if (FStations)
        for (const std::unique_ptr<TBusinessUnit> &unit : FStations->Businesses)
            if (unit->ID > 0 && (FFilterText.isEmpty() || unit->Name.toLower().contains(FFilterText)))
                units.push_back(unit.get());
    std::stable_sort(units.begin(), units.end(), [](const TBusinessUnit *a, const TBusinessUnit *b) {
        return QString::localeAwareCompare(a->Name, b->Name) < 0;
    });
    FFilling = true;
    BusinessUnitList->clear();
    for (TBusinessUnit *unit : units) {
        auto *item = new QListWidgetItem(unit->Name, BusinessUnitList);
        item->setData(UnitRole, QVariant::fromValue(static_cast<void *>(unit)));
        item->setSelected(selected.contains(unit));
    }
    FFilling = false;
}

void TFrameBusinessUnitList::SelectFirst()
{
    FFilling = true;
    BusinessUnitList->clearSelection();
    if (BusinessUnitList->count() > 0) {
        BusinessUnitList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        FFirstSelected = UnitOf(0);
    } else {
        FFirstSelected = nullptr;
    }
    FFilling = false;
}

int TFrameBusinessUnitList::SelectionCount() const
{
    const int count = int(BusinessUnitList->selectedItems().size());
    return FMultiSelect ? count : std::min(count, 1);
}

QList<TBusinessUnit *> TFrameBusinessUnitList::SelectedUnits() const
{
    QList<TBusinessUnit *> units;
    for (int row = 0; row < BusinessUnitList->count(); ++row)
        if (BusinessUnitList->item(row)->isSelected())
            units << UnitOf(row);
    return units;
}

// Example: A is the first chosen and B, with other concepts, is clicked. Both are selected, A
// stays the reference, B is deselected and the answer is false. One call takes back one unit at
// most. With single selection the answer is true and FFirstSelected is left alone.
bool TFrameBusinessUnitList::CanSelect()
{
    if (!FMultiSelect)
        return true;
    const QList<TBusinessUnit *> units = SelectedUnits();
    if (units.isEmpty()) {
        FFirstSelected = nullptr;
        return true;
    }
    // One left: that one, also when the click took another away.
    if (units.size() == 1) {
        FFirstSelected = units.front();
        return true;
    }
    // The first chosen unit stays the reference while it is selected, even when a unit higher in
    // the list is added; after that the topmost selected unit takes over.
    if (!FFirstSelected || !units.contains(FFirstSelected))
        FFirstSelected = units.front();
    for (int row = 0; row < BusinessUnitList->count(); ++row) {
        QListWidgetItem *item = BusinessUnitList->item(row);
        if (item->isSelected() && !SameConcepts(*FFirstSelected, *UnitOf(row))) {
            // Deselecting emits itemSelectionChanged; without the flag OnSelectionClick would run
            // again from inside the check it asked for.
            FFilling = true;
            item->setSelected(false);
            FFilling = false;
            BusinessUnitList->viewport()->update();
            return false;
        }
    }
    return true;
}

void TFrameBusinessUnitList::SetFilterText(const QString &text)
{
    // Lowered here because FillBusinessUnits compares it with lowered names: BAR finds Sports Bar.
    FFilterText = text.toLower();
    FillBusinessUnits();
}

// Order does not matter: {1, 2} matches {2, 1}, {1, 2} and {1, 3} differ, and two empty lists
// match. Equal size plus a one-way search is enough as long as no ID repeats within a list.
bool TFrameBusinessUnitList::SameConcepts(const TBusinessUnit &a, const TBusinessUnit &b)
{
    const QList<int> first = a.ConceptList();
    const QList<int> second = b.ConceptList();
    return first.size() == second.size() && std::all_of(first.begin(), first.end(), [&second](int id) { return second.contains(id); });
}
