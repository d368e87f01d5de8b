#pragma once
#include "core/FormTallricPage.h"

#include <QIcon>
#include <QList>
#include <memory>

class TCustomFilterController;
class TtrDataFilter;

// A page whose side panels hold filter frames. The page owns one filter controller; the frames
// register with it in RegisterFilters, and every change ends in DoApplyFilter.
class TFormWithFrameFilters : public TFormCustomWithSidePanels {
public:
    explicit TFormWithFrameFilters(QWidget *owner = nullptr);
    ~TFormWithFrameFilters() override;

    // Creates the controller, restores the layout, then connects the controller and registers
    // the frames.
    void AfterConstruction() override;
    TCustomFilterController *FilterController() const { return FFilterController.get(); }
    // Image 0 marks a side panel whose filter is set.
    QList<QIcon> BarImageList;
    // The image a side panel shows; -1 for none.
    static int PanelImageIndex(const QWidget &panel);

protected:
    virtual std::unique_ptr<TCustomFilterController> GetFilterControllerClass() = 0;
    virtual void RegisterFilters(TCustomFilterController &) {}
    virtual void PrepareFilterController(TCustomFilterController &controller);
    // Marks each side panel holding a frame whose filter is set.
    virtual void OnFilterChanged(TCustomFilterController *sender);
    virtual void DoApplyFilter(TtrDataFilter &) {}

private:
    std::unique_ptr<TCustomFilterController> FFilterController;
};
