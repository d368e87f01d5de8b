#include "tickets/TicketListBox.h"

#include "tickets/TicketFormater.h"
#include "tickets/TicketModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

TTicketListBox::TTicketListBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

TTicketListBox::~TTicketListBox() = default;

void TTicketListBox::SetFormater(TTicketFormater *formater)
{
    FFormater = formater;
    FLines.Formatter = formater;
    if (formater)
        setFixedWidth(formater->TicketWidth());
    update();
}

void TTicketListBox::Changed()
{
    FSelected = -1;
    for (TTicketBoxData &line : FLines.Lines)
        line.Selected = false;
    UpdateScrollRange();
    if (!FUpdating)
        update();
}

int TTicketListBox::AddData(const TTicketBoxData &line)
{
    FLines.Lines.push_back(line);
    FLines.Lines.back().Selected = false;
    FSelected = -1;
    UpdateScrollRange();
    if (!FUpdating)
        update();
    return FLines.Count() - 1;
}

const TTicketBoxData *TTicketListBox::GetData(int index) const
{
    return index >= 0 && index < FLines.Count() ? &FLines.Lines[std::size_t(index)] : nullptr;
}

void TTicketListBox::Clear()
{
    FLines.Lines.clear();
    FSelected = -1;
    FTopIndex = 0;
    UpdateScrollRange();
    if (!FUpdating)
        update();
}

void TTicketListBox::BeginUpdate()
{
    ++FUpdating;
}

void TTicketListBox::EndUpdate()
{
    if (FUpdating > 0 && --FUpdating == 0)
        update();
}

void TTicketListBox::SetTopIndex(int index)
{
    index = std::clamp(index, 0, std::max(0, GetCount() - 1));
    if (index == FTopIndex)
        return;
    FTopIndex = index;
    if (!FUpdating)
        update();
    emit TopIndexChanged(FTopIndex);
}

void TTicketListBox::ConnectScrollBar(QScrollBar *bar)
{
    FScrollBar = bar;
    if (!bar)
        return;
    connect(bar, &QScrollBar::valueChanged, this, &TTicketListBox::SetTopIndex);
    connect(this, &TTicketListBox::TopIndexChanged, bar, &QScrollBar::setValue);
    UpdateScrollRange();
}

void TTicketListBox::UpdateScrollRange()
{
    if (FTopIndex >= GetCount())
        FTopIndex = std::max(0, GetCount() - 1);
    if (FScrollBar) {
        FScrollBar->setRange(0, std::max(0, GetCount() - 1));
        FScrollBar->setValue(FTopIndex);
    }
}

void TTicketListBox::SetSelected(int index)
{
    const TTicketBoxData *line = GetData(index);
    if (!line) {
        if (FSelected >= 0) {
            for (TTicketBoxData &l : FLines.Lines)
                l.Selected = false;
            FSelected = -1;
            update();
        }
        return;
    }
    const int master = line->MasterIndex >= 0 && line->MasterIndex < GetCount() ? line->MasterIndex : index;
    const TTicketBoxData &masterLine = FLines.Lines[std::size_t(master)];
    if (!masterLine.Context || !masterLine.Item || !TContextView(*masterLine.Context).CanSelect(*masterLine.Item))
        return;
    if (master == FSelected)
        return;
    for (int i = 0; i < GetCount(); ++i) {
        TTicketBoxData &l = FLines.Lines[std::size_t(i)];
        l.Selected = i == master || (i > master && masterLine.MasterIndex == master && l.MasterIndex == master);
    }
    FSelected = master;
    update();
    emit ChangeSelection(this, masterLine.Item);
}

TCustomTicketItem *TTicketListBox::GetSelectedItem() const
{
    const TTicketBoxData *line = GetData(FSelected);
    return line ? line->Item : nullptr;
}

int TTicketListBox::IndexAt(int y) const
{
    if (y < 0)
        return -1;
    int top = 0;
    for (int i = FTopIndex; i < GetCount(); ++i) {
        const int bottom = top + FLines.Lines[std::size_t(i)].Height;
        if (y < bottom)
            return i;
        top = bottom;
        if (top > height())
            break;
    }
    return -1;
}

void TTicketListBox::MouseUp(int x, int y)
{
    if (x < 0 || x >= width())
        return;
    const int index = IndexAt(y);
    if (index >= 0)
        SetSelected(index);
}

void TTicketListBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        MouseUp(event->position().toPoint().x(), event->position().toPoint().y());
    QWidget::mouseReleaseEvent(event);
}

void TTicketListBox::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 40;
    if (steps != 0)
        SetTopIndex(FTopIndex - steps);
    event->accept();
}

void TTicketListBox::paintEvent(QPaintEvent *)
{
    if (FUpdating)
        return;
    QPainter painter(this);
    const QColor background = FFormater ? FFormater->BkColor() : palette().color(QPalette::Base);
    int top = 0;
    for (int i = FTopIndex; i < GetCount() && top < height(); ++i) {
        const int h = FLines.Lines[std::size_t(i)].Height;
        const QRect rect(0, top, width(), h);
        if (FFormater)
            FFormater->DrawBand(*this, i, painter, rect);
        else
            painter.fillRect(rect, background);
        top += h;
    }
    if (top < height())
        painter.fillRect(QRect(0, top, width(), height() - top), background);
}
