/*
 * Connects the filter frames in a page's side panels to one filter controller. AfterConstruction
 * creates the controller and registers the frames; later the controller calls back, either to mark
 * the panels whose filter is set or to apply the filter through DoApplyFilter.
 */
#include "core/FormWithFrameFilters.h"

#include "core/FrameCustomDataFilter.h"

#include <QApplication>
#include <QDockWidget>
#include <QStyle>

namespace {
const char *const PanelImageProperty = "BarImageIndex";
}

TFormWithFrameFilters::TFormWithFrameFilters(QWidget *owner)
    : TFormCustomWithSidePanels(owner)
{
    BarImageList << QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView);
}

TFormWithFrameFilters::~TFormWithFrameFilters()
{
    // The frames are children of the page and still alive: they leave the controller with it.
    FFilterController.reset();
}

void TFormWithFrameFilters::AfterConstruction()
{
    // Created here and not in the constructor, where the descendant's override could not be
    // reached yet.
    if (!FFilterController)
        FFilterController = GetFilterControllerClass();
    TFormCustomWithSidePanels::AfterConstruction();
    if (!FFilterController)
        return;
    // The handlers are set before the frames register, so a change raised by registering already
    // reaches the page.
    PrepareFilterController(*FFilterController);
    RegisterFilters(*FFilterController);
}

void TFormWithFrameFilters::PrepareFilterController(TCustomFilterController &controller)
{
    controller.OnFilterChanged = [this](TCustomFilterController *sender) { OnFilterChanged(sender); };
    controller.OnApplyFilter = [this](TCustomFilterController *sender) { DoApplyFilter(sender->Filter()); };
}

int TFormWithFrameFilters::PanelImageIndex(const QWidget &panel)
{
    const QVariant index = panel.property(PanelImageProperty);
    return index.isValid() ? index.toInt() : -1;
}

void TFormWithFrameFilters::OnFilterChanged(TCustomFilterController *sender)
{
    if (!sender)
        return;
    for (TFrameCustomDataFilter *frame : sender->FilterList()) {
        // The side panel the frame sits in.
        QWidget *panel = frame->parentWidget();
        // Climbs to the nearest dock widget, since a frame may sit deeper inside it; without one,
        // the direct parent is marked.
        for (QWidget *at = panel; at; at = at->parentWidget())
            if (qobject_cast<QDockWidget *>(at)) {
                panel = at;
                break;
            }
        if (!panel)
            continue;
        // The number is an index into BarImageList; -1 clears the icon. PanelImageIndex reads it
        // back from the property.
        const int image = frame->GetIsFilterSet() ? 0 : -1;
        panel->setProperty(PanelImageProperty, image);
        panel->setWindowIcon(image >= 0 && image < BarImageList.size() ? BarImageList[image] : QIcon());
    }
}
