/*
 * Connects the station tree of the clients page to the client data filter. The controller owns the
 * filter, and the frame reaches it through ClientFilter(). A tick in the tree reports a changed
 * value, and DoUpdateFilter copies the tree's state into the station item and decides whether that
 * item is active.
 */
#include "clients/FrameClientFilter.h"

#include "clients/ClientFilters.h"
#include "core/DataFilters.h"
#include "core/FrameCheckTree.h"
#include "foundation/QBits.h"
#include "foundation/qroTreeListEx.h"

#include <QVBoxLayout>

TClientFilterController::TClientFilterController(const TPosList *stations)
    : TCustomFilterController(stations ? std::make_unique<TClientDataFilter>(stations) : std::make_unique<TClientDataFilter>())
{
}

TClientDataFilter &TClientFilterController::ClientFilter() const
{
    // The constructor hands the base class a TClientDataFilter in both cases, which is what makes
    // the unchecked cast valid.
    return static_cast<TClientDataFilter &>(Filter());
}

TClientDataFilter *TFrameClientFilter::ClientFilter() const
{
    return FilterController() ? dynamic_cast<TClientDataFilter *>(&FilterController()->Filter()) : nullptr;
}

TFrameClientPosFilter::TFrameClientPosFilter(bool validOnNew, QWidget *parent, const TPosList *stations)
    : TFrameClientFilter(parent), FValidOnNew(validOnNew)
{
    setObjectName(QStringLiteral("FrameClientPosFilter"));
    PosFrame = new TFramePosValidityForFilters(this, stations);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PosFrame);
    if (!validOnNew) {
        // Done before the tick callback is set below, so clearing the tree reports no filter
        // change.
        PosFrame->Reset(false);
        PosFrame->SetNoneNodeSelected(false);
    }
    PosFrame->TreeList()->TreeListPropertiesEx().OnCheckDataChanged = [this] { FilterValueChanged(true); };
}

bool TFrameClientPosFilter::GetIsFilterSet() const
{
    TClientDataFilter *filter = ClientFilter();
    // Deleted clients shown also mark the panel the frame sits in.
    return filter && (filter->PosFilterItem().Active || filter->ClientDataSourceFilter().ShowDeleted());
}

QList<int> TFrameClientPosFilter::CheckedStations() const
{
    // Bit 0 stands for station 1: bits 0 and 2 set give stations 1 and 3.
    QList<int> stations;
    TQBits &bits = PosFrame->GetBits();
    for (int bit = 0; bit < bits.Size(); ++bit)
        if (bits.GetBit(bit))
            stations << bit + 1;
    return stations;
}

void TFrameClientPosFilter::DoUpdateFilter()
{
    TClientDataFilter *filter = ClientFilter();
    if (!filter)
        return;
    TPosFilterItem &item = filter->PosFilterItem();
    PosFrame->SetFilter(item);   // the mask, its spare bits cleared, and the no-station flag
    auto *source = static_cast<TPosValidityDataSource *>(PosFrame->DataSource());
    // Only bits of existing stations count. With three stations and two ticked the item is active
    // in both modes; with all three ticked it is active only without FValidOnNew, and with none
    // ticked only with it, unless the no-station node is selected.
    bool anyChecked = false;
    for (int bit : source->ExistingBits())
        anyChecked = anyChecked || source->Bits().GetBit(bit);
    item.Active = (FValidOnNew ? !source->AllStationsChecked() : anyChecked) || item.NoPosSelected;
}
