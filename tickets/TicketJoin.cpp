#include "tickets/TicketModel.h"

// Equal lines are not folded together yet: every offered line stays a line of its own.

bool TCustomTicketItem::Join(TCustomTicketItem *S, bool AOnDisplay, bool HasOwner, bool TakePromoIntoAccount)
{
    return false;
}

bool TCustomTicketItem::CanJoinItem(const TCustomTicketItem *) const
{
    return false;
}

bool TCustomTicketItem::CmpTicketItem(const TCustomTicketItem *, const TCustomTicketItem *) const
{
    return false;
}
