#pragma once
#include "core/DataFilters.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TFrameCustomDataFilter;

// Owns a filter object and the frames that write into it; after a change every frame writes its
// part, then the page applies the filter.
class TCustomFilterController {
public:
    explicit TCustomFilterController(std::unique_ptr<TtrDataFilter> filter);
    virtual ~TCustomFilterController();
    TCustomFilterController(const TCustomFilterController &) = delete;
    TCustomFilterController &operator=(const TCustomFilterController &) = delete;

    TtrDataFilter &Filter() const { return *FFilter; }
    const std::vector<TFrameCustomDataFilter *> &FilterList() const { return FFilterList; }
    void RegisterFilterFrame(TFrameCustomDataFilter *frame);
    void UnregisterFilterFrame(TFrameCustomDataFilter *frame);
    void UpdateFilter();

    std::function<void(TCustomFilterController *)> OnFilterChanged;
    std::function<void(TCustomFilterController *)> OnApplyFilter;

protected:
    virtual void DoOnFilterChanged();
    virtual void DoAfterFilterFramesUpdated() {}
    virtual void DoApplyFilter();

private:
    std::unique_ptr<TtrDataFilter> FFilter;
    std::vector<TFrameCustomDataFilter *> FFilterList;
};

// A frame editing part of its controller's filter. Text changes apply after a pause
// (FilterValueChanged(false)); check boxes and trees apply at once (FilterValueChanged(true)).
class TFrameCustomDataFilter : public QFrame {
public:
    explicit TFrameCustomDataFilter(QWidget *parent = nullptr);
    ~TFrameCustomDataFilter() override;

    TCustomFilterController *FilterController() const { return FFilterController; }
    virtual void SetFilterController(TCustomFilterController *controller);
    // The frame currently restricts the data.
    virtual bool GetIsFilterSet() const { return false; }
    // Writes the controls' values into the controller's filter.
    virtual void DoUpdateFilter() {}
    virtual int GetDelayedFilterTimerInterval() const { return 600; }
    virtual void FilterValueChanged(bool doNow);

    // Batches changes: value changes inside wait, and the outermost EndUpdate applies them at once.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    // Made on first delayed change; null before.
    QTimer *DelayedFilterTimer() const { return FDelayedFilterTimer; }

private:
    friend class TCustomFilterController;
    TCustomFilterController *FFilterController = nullptr;
    QTimer *FDelayedFilterTimer = nullptr;
    int FUpdateCount = 0;
};
