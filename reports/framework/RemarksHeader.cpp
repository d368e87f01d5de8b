#include "reports/framework/RemarksHeader.h"

#include "foundation/LanguageManager.h"
#include "tickets/JournalTicket.h"

const TDimensionClass &TTicketRemarksHeader::Class() const
{
    return DimensionClassOf<TTicketRemarksHeader>();
}

void TTicketRemarksHeader::Clear()
{
    FHash.Clear();
    TDimensionHeader::Clear();
}

int TTicketRemarksHeader::GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray)
{
    return IndexChain(FHash.CellOfKey(keyValue), indexArray);
}

QVariant TTicketRemarksHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    const QString text = ticket.Remark.isEmpty() ? Translate(QStringLiteral("NOT DEFINED")) : ticket.Remark.toUpper();
    bool found = false;
    const int position = FHash.Find(text, found);
    if (found)
        return position;
    auto cell = std::make_unique<TRemarksDimensionCell>(FHash);
    cell->GroupValue = 0;
    cell->AddValue(text);
    FHash.Insert(position, text, cell.get());
    InsertMember(std::move(cell), position);
    return position;
}
