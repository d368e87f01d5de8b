#pragma once
#include "tickets/TicketViews.h"

#include <QWidget>

class QScrollBar;
class TTicketFormater;

// The on-screen ticket: a narrow owner-drawn list of display lines (one band of the ticket view
// layout each), filled by the ticket views (TContextView::CreateView(box.Lines())). A click selects
// the whole block of a ticket line (a product with its remarks and extra bands). The list has no
// scroll bar of its own: a form connects one (ConnectScrollBar).
class TTicketListBox : public QWidget {
    Q_OBJECT
public:
    explicit TTicketListBox(QWidget *parent = nullptr);
    ~TTicketListBox() override;

    // The formatter that lays out and paints the lines; none: nothing is added or drawn.
    void SetFormater(TTicketFormater *formater);
    TTicketFormater *Formater() const { return FFormater; }

    // The lines, for the ticket views to fill; call Changed() after filling them directly.
    TTicketBoxLines &Lines() { return FLines; }
    void Changed();
    // Appends a line and leaves no block selected; its index.
    int AddData(const TTicketBoxData &line);
    const TTicketBoxData *GetData(int index) const;
    int GetCount() const { return FLines.Count(); }
    // Frees every line and leaves no selection.
    void Clear();

    void BeginUpdate();
    void EndUpdate();

    int GetTopIndex() const { return FTopIndex; }
    void SetTopIndex(int index);
    void ConnectScrollBar(QScrollBar *bar);

    // Selects the block of the line (its master line and every line belonging to it) when the
    // ticket allows it; -1 or an index without line clears the selection.
    void SetSelected(int index);
    int SelectedIndex() const { return FSelected; }
    // The ticket line of the selected block; null when none.
    TCustomTicketItem *GetSelectedItem() const;
    // The line under the point (y in the widget), or -1.
    int IndexAt(int y) const;
    // Selects the block under the point.
    void MouseUp(int x, int y);

signals:
    void ChangeSelection(TTicketListBox *sender, TCustomTicketItem *item);
    void TopIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void UpdateScrollRange();

    TTicketBoxLines FLines;
    TTicketFormater *FFormater = nullptr;
    QScrollBar *FScrollBar = nullptr;
    int FSelected = -1;
    int FTopIndex = 0;
    int FUpdating = 0;
};
