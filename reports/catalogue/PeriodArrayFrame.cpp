/*
 * Shows a report period and its reference periods as groups in a side bar, each holding a period
 * frame, and lets the user switch the reference periods on and off by a check box in the caption.
 * The boxes work as a chain: a period can be switched on only after the one before it, and off
 * only while it is the last one on. The picture of each caption holds that state, and GroupOn and
 * GroupOff keep it in step with the neighbours and with the caller's periods. SetPeriods ties the
 * panel to an array it does not own, and ClearPeriods lets go of it.
 */
#include "reports/catalogue/PeriodArrayFrame.h"

#include "foundation/LanguageManager.h"
#include "platform/ui/NavBar.h"
#include "products/SelectionFrames.h"
#include "reports/framework/ReportPeriodFrame.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QVBoxLayout>

namespace PeriodArrayFrameDetail {

// The bar knows where a caption draws its picture: the check box of a period group.
class TPeriodsNavBar : public TNavBar {
public:
    using TNavBar::TNavBar;

    // Asks the style where it puts the icon, using an option filled as for drawing the caption.
    // Text, font and icon all go in because the style lays them out together; the result is in
    // viewport coordinates, like the mouse positions it is compared with.
    QRect DecorationRect(QTreeWidgetItem *item) const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex index = indexFromItem(item);
        option.rect = visualRect(index);
        option.text = item->text(0);
        option.icon = item->icon(0);
        option.font = item->font(0);
        option.features |= QStyleOptionViewItem::HasDisplay;
        if (!option.icon.isNull())
            option.features |= QStyleOptionViewItem::HasDecoration;
        return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    }
};

// The four pictures of a caption's check box: off, on, and the two locked forms.
QList<QIcon> CheckBoxImages(const QWidget &widget)
{
    QList<QIcon> images;
    const int size = widget.style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // The nesting fixes the order off, on, locked off, locked on. Group pictures are chosen by
    // number from this list, so the loops must stay in step with the gi constants.
    for (const bool locked : {false, true}) {
        for (const bool on : {false, true}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            QStyleOptionButton option;
            option.rect = QRect(0, 0, size, size);
            option.palette = widget.palette();
            if (locked)
                option.palette.setCurrentColorGroup(QPalette::Disabled);
            option.state = (on ? QStyle::State_On : QStyle::State_Off) | (locked ? QStyle::State_None : QStyle::State_Enabled);
            widget.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, &widget);
            images << QIcon(pixmap);
        }
    }
    return images;
}

} // namespace PeriodArrayFrameDetail

using namespace PeriodArrayFrameDetail;

TReportPeriods::TReportPeriods(QWidget *owner) : QWidget(owner)
{
    // A panel of choices beside the page's list, not a list of its own.
    setProperty("SidePanel", true);
    auto *bar = new TPeriodsNavBar(this);
    PeriodsBar = bar;
    PeriodsBar->setObjectName(QStringLiteral("PeriodsBar"));
    PeriodsBar->SetImages(CheckBoxImages(*PeriodsBar), {});
    for (int index = 0; index < GroupCount; ++index) {
        const QString caption = index == 0 ? Translate(QStringLiteral("Report period"))
                                           : Translate(QStringLiteral("Reference period %1").arg(index));
        QTreeWidgetItem *group = PeriodsBar->AddGroup(caption, index);
        group->setData(0, Qt::AccessibleTextRole, caption);
        auto *frame = new TReportPeriodFrame;
        frame->setObjectName(QStringLiteral("ReportPeriodFrame%1").arg(index + 1));
        // OnChange is looked up when a frame reports a change, so the owner may set it after
        // construction.
        frame->OnChange = [this] {
            if (OnChange)
                OnChange();
        };
        // A link without a caption serves as the row that carries the frame. It is enabled but not
        // selectable, and takes the frame's size hint so that the row is tall enough for it.
        QTreeWidgetItem *holder = PeriodsBar->AddLink(group, QString(), index);
        holder->setFlags(Qt::ItemIsEnabled);
        holder->setSizeHint(0, frame->sizeHint());
        PeriodsBar->setItemWidget(holder, 0, frame);
        FGroups[std::size_t(index)] = group;
        FFrames[std::size_t(index)] = frame;
    }
    PeriodsBar->setIndentation(0);
    // The frames are as wide as the bar lets them be: it takes their width.
    PeriodsBar->setMinimumWidth(Frame(0)->sizeHint().width() + PeriodsBar->verticalScrollBar()->sizeHint().width()
                                + 2 * PeriodsBar->frameWidth());
    // Without tracking, Qt sends mouse moves only while a button is held, and the cursor would not
    // change over a check box.
    PeriodsBar->setMouseTracking(true);
    PeriodsBar->viewport()->setMouseTracking(true);
    // Mouse events of a scrolling view go to its viewport, so the filter is installed there and
    // not on the bar.
    PeriodsBar->viewport()->installEventFilter(this);
    // A group that is not used does not open.
    connect(PeriodsBar, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        // The group has already opened when this signal arrives, so an unused one is closed again
        // at once.
        for (int index = 0; index < GroupCount; ++index)
            if (item == Group(index) && !GroupExpandable(index))
                item->setExpanded(false);
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PeriodsBar);
    for (int index = 1; index < GroupCount; ++index) {
        // At the start only the first reference period can be switched on; the later ones wait,
        // locked, for the one before them.
        SetGroupImage(index, index == 1 ? giOff : giOffLocked);
        SetExpandable(index, false);
    }
}

// Keeps a pointer to the caller's array, which must stay alive until ClearPeriods or the next
// call. FPeriods is set first because GroupOn writes through it.
void TReportPeriods::SetPeriods(TReportPeriodArray &periods)
{
    FPeriods = &periods;
    for (int index = 0; index < GroupCount; ++index) {
        TReportPeriod &period = periods[std::size_t(index)];
        Frame(index)->SetReportPeriod(&period);
        if (index == 0 || period.Used()) {
            // GroupOn also sets the picture of the next group, so the loop has to run upwards for
            // each group to have the last word on its own. With periods 1 and 2 used and 3 not,
            // the pictures end as locked on, on and off.
            GroupOn(index);
            // Comes after GroupOn, which makes the group expandable; otherwise the itemExpanded
            // handler would close it again.
            Group(index)->setExpanded(true);
        } else {
            Group(index)->setExpanded(false);
            SetExpandable(index, false);
            SetGroupImage(index, periods[std::size_t(index - 1)].Used() ? giOff : giOffLocked);
        }
    }
}

// The frames are given null too, as each one holds a pointer into the array.
void TReportPeriods::ClearPeriods()
{
    FPeriods = nullptr;
    for (TReportPeriodFrame *frame : FFrames)
        frame->SetReportPeriod(nullptr);
}

int TReportPeriods::GroupImage(int index) const
{
    // The report period at index 0 is always in use and has no check box, hence -1.
    return index <= 0 ? -1 : TNavBar::LargeImageIndex(Group(index));
}

// The child indicator setting doubles as the record of whether a group may open; SetExpandable
// writes it.
bool TReportPeriods::GroupExpandable(int index) const
{
    return Group(index)->childIndicatorPolicy() != QTreeWidgetItem::DontShowIndicator;
}

QRect TReportPeriods::CheckBoxRect(int index) const
{
    // The cast holds because the constructor creates PeriodsBar as a TPeriodsNavBar.
    return static_cast<TPeriodsNavBar *>(PeriodsBar)->DecorationRect(Group(index));
}

int TReportPeriods::PointInCheckBox(const QPoint &point) const
{
    for (int index = 1; index < GroupCount; ++index) {
        const int image = GroupImage(index);
        // The locked pictures are passed over, so a click on a locked box is treated as one on the
        // plain caption.
        if ((image == giOff || image == giOn) && CheckBoxRect(index).contains(point))
            return index;
    }
    return -1;
}

bool TReportPeriods::MouseDown(const QPoint &point)
{
    const int index = PointInCheckBox(point);
    if (index < 0)
        return false;
    if (GroupImage(index) == giOff)
        GroupOn(index);
    else
        GroupOff(index);
    // Called after the pictures and the period are updated, so the listener finds the new state.
    if (OnChange)
        OnChange();
    return true;
}

bool TReportPeriods::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PeriodsBar->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint point = static_cast<QMouseEvent *>(event)->position().toPoint();
            if (PointInCheckBox(point) >= 0)
                PeriodsBar->viewport()->setCursor(TStateImageTreeFrame::crMarkCursor());
            else
                PeriodsBar->viewport()->unsetCursor();
        } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && PointInCheckBox(mouse->position().toPoint()) >= 0) {
                // The second press of a double click arrives as MouseButtonDblClick. It is
                // swallowed without switching, so a double click switches the period once and not
                // back again.
                if (event->type() == QEvent::MouseButtonPress)
                    MouseDown(mouse->position().toPoint());
                return true;   // the click switches the period; it does not open or close the group
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Switches a period on and moves the chain forward. With 1 on, switching on 2 locks 1 in its on
// state and frees the box of 3.
void TReportPeriods::GroupOn(int index)
{
    if (index <= 0)
        return;
    SetGroupImage(index, giOn);
    SetExpandable(index, true);
    if (TReportPeriod *period = PeriodOf(index))
        period->SetUsed(true);
    if (index > 1)
        SetGroupImage(index - 1, giOnLocked);
    if (index + 1 < GroupCount)
        SetGroupImage(index + 1, giOff);
}

// The reverse of GroupOn. Switching off 2 unlocks 1, which is the last one on again, and locks 3,
// whose predecessor is now off.
void TReportPeriods::GroupOff(int index)
{
    if (index <= 0)
        return;
    SetGroupImage(index, giOff);
    // Closed first, so no open group is left behind without an indicator.
    Group(index)->setExpanded(false);
    SetExpandable(index, false);
    if (TReportPeriod *period = PeriodOf(index))
        period->SetUsed(false);
    if (index > 1)
        SetGroupImage(index - 1, giOn);
    if (index + 1 < GroupCount)
        SetGroupImage(index + 1, giOffLocked);
}

void TReportPeriods::SetGroupImage(int index, int image)
{
    PeriodsBar->SetLargeImageIndex(Group(index), image);
}

void TReportPeriods::SetExpandable(int index, bool expandable)
{
    Group(index)->setChildIndicatorPolicy(expandable ? QTreeWidgetItem::DontShowIndicatorWhenChildless
                                                     : QTreeWidgetItem::DontShowIndicator);
}

TReportPeriod *TReportPeriods::PeriodOf(int index) const
{
    // Null while no array is set; GroupOn and GroupOff then change the pictures only.
    return FPeriods ? &(*FPeriods)[std::size_t(index)] : nullptr;
}
