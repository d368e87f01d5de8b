#include "core/FrameCustomDataFilter.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>

TCustomFilterController::TCustomFilterController(std::unique_ptr<TtrDataFilter> filter) : FFilter(std::move(filter))
{
    if (!FFilter)
        FFilter = std::make_unique<TtrDataFilter>();
}

TCustomFilterController::~TCustomFilterController()
{
    for (TFrameCustomDataFilter *frame : FFilterList)
        frame->FFilterController = nullptr;
}

void TCustomFilterController::RegisterFilterFrame(TFrameCustomDataFilter *frame)
{
    if (frame && std::find(FFilterList.begin(), FFilterList.end(), frame) == FFilterList.end())
        FFilterList.push_back(frame);
}

void TCustomFilterController::UnregisterFilterFrame(TFrameCustomDataFilter *frame)
{
    std::erase(FFilterList, frame);
}

void TCustomFilterController::UpdateFilter()
{
    FFilter->Reset();
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct TCursorRestore {
            ~TCursorRestore() { QApplication::restoreOverrideCursor(); }
        } cursorRestore;
        // A frame may leave the list while updating; walk a copy.
        const std::vector<TFrameCustomDataFilter *> frames = FFilterList;
        for (TFrameCustomDataFilter *frame : frames)
            frame->DoUpdateFilter();
        DoAfterFilterFramesUpdated();
        DoApplyFilter();
    }
    DoOnFilterChanged();
}

void TCustomFilterController::DoOnFilterChanged()
{
    if (OnFilterChanged)
        OnFilterChanged(this);
}

void TCustomFilterController::DoApplyFilter()
{
    if (OnApplyFilter)
        OnApplyFilter(this);
}

TFrameCustomDataFilter::TFrameCustomDataFilter(QWidget *parent) : QFrame(parent) {}

TFrameCustomDataFilter::~TFrameCustomDataFilter()
{
    if (FFilterController)
        FFilterController->UnregisterFilterFrame(this);
}

void TFrameCustomDataFilter::SetFilterController(TCustomFilterController *controller)
{
    if (controller == FFilterController)
        return;
    if (FFilterController)
        FFilterController->UnregisterFilterFrame(this);
    FFilterController = controller;
    if (controller)
        controller->RegisterFilterFrame(this);
}

void TFrameCustomDataFilter::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        FilterValueChanged(true);
}

void TFrameCustomDataFilter::FilterValueChanged(bool doNow)
{
    if (FDelayedFilterTimer)
        FDelayedFilterTimer->stop();
    // Without a controller there is nothing to update; inside a batch the outermost EndUpdate
    // applies every change at once.
    if (!FFilterController || FUpdateCount > 0)
        return;
    if (doNow) {
        FFilterController->UpdateFilter();
        return;
    }
    if (!FDelayedFilterTimer) {
        FDelayedFilterTimer = new QTimer(this);
        FDelayedFilterTimer->setSingleShot(true);
        FDelayedFilterTimer->setInterval(GetDelayedFilterTimerInterval());
        connect(FDelayedFilterTimer, &QTimer::timeout, this, [this] {
            if (FFilterController)
                FFilterController->UpdateFilter();
        });
    }
    FDelayedFilterTimer->start();
}
