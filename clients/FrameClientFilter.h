#pragma once
#include "core/FrameCustomDataFilter.h"

class TClientDataFilter;
class TFramePosValidityForFilters;
class TPosList;

// The filter controller of the clients page: it owns a client data filter (stations and name).
class TClientFilterController : public TCustomFilterController {
public:
    // `stations` null: the data module's station list.
    explicit TClientFilterController(const TPosList *stations = nullptr);
    TClientDataFilter &ClientFilter() const;
};

// A filter frame writing into its controller's client data filter.
class TFrameClientFilter : public TFrameCustomDataFilter {
public:
    using TFrameCustomDataFilter::TFrameCustomDataFilter;
    // Null without a controller or when its filter is no client data filter.
    TClientDataFilter *ClientFilter() const;
};

// The stations the listed clients must be valid on, and the node for clients valid on none. With
// ClientsAreValidOnNewPosSystems the filter is set while not every station is ticked; without it,
// while any station is ticked (no tick lists every client). The node for clients valid on no
// station sets it too. A tick applies at once.
class TFrameClientPosFilter : public TFrameClientFilter {
public:
    // `validOnNew`: the installation's ClientsAreValidOnNewPosSystems; without it the tree starts
    // with no station ticked.
    TFrameClientPosFilter(bool validOnNew, QWidget *parent = nullptr, const TPosList *stations = nullptr);
    // The station item is active, or deleted clients are shown.
    bool GetIsFilterSet() const override;
    void DoUpdateFilter() override;

    TFramePosValidityForFilters *PosFrame;
    // The checked station numbers, for the validity of a new client.
    QList<int> CheckedStations() const;

private:
    bool FValidOnNew;
};
