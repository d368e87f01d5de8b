#include "reports/analysis/RepCardsReport.h"

#include "reports/framework/BaseSelection.h"
#include "reports/framework/PosHeader.h"
#include "reports/framework/StdHeaders.h"
#include "reports/framework/TimeHeader.h"
#include "tickets/JournalTicket.h"

namespace {

TReportDataTypeSet RepCardsDataKinds()
{
    TReportDataTypeSet kinds;
    kinds.set(rdSales);
    return kinds;
}

TCubeSelectionKind RepCardsKind()
{
    TCubeSelectionKind kind;
    kind.Count = RepCardsReportDimensionCount;
    kind.DimensionClass = RepCardsReportDimensionClass;
    kind.DimensionFilter = [](int) { return -1; };
    kind.ValueKind = dkRepCards;
    kind.GroupLevelEditable = false;
    kind.OneAxisPerHeader = true;
    kind.ContentCaption = QStringLiteral("Context");
    kind.TimeFromDays = true;
    return kind;
}

} // namespace

const TDimensionClass *RepCardsReportDimensionClass(int number)
{
    switch (number) {
    case 1: return &DimensionClassOf<TRepCardsHeader>();
    case 2: return &DimensionClassOf<TPosHeader>();
    case 3: return &DimensionClassOf<TTimeHeader>();
    default: return nullptr;
    }
}

void TRepCardsDimension::ProcessData(int refID, const TPayment &payment, const TTicket &ticket)
{
    Accumulate(
        refID, [&](TDimensionHeader &header) { return header.GetFinKeyValue(payment, ticket, refID); },
        [&](TRepCardCell &cell) { cell.ProcessData(payment, ticket); });
}

TRepCardsReport::TRepCardsReport(TBaseReport *owner, TSelections *viewList)
    : TShareCubeReport(owner, viewList, viewList ? viewList->GetUI<TRepCardsSelection>() : nullptr,
                       RepCardsDataKinds(), QStringLiteral("RepCards report"), RepCardsReportDimensionClass)
{
    ExportsGroupCaptions = false;
}

TRepCardsReport::~TRepCardsReport() = default;

bool TRepCardsReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (dataType != rdSales || GetDataValid() || !Cube())
        return true;
    const TTicket *ticket = data.As<TTicket>();
    if (!ticket || ticket->TicketHeader.nType == 1)
        return false;
    bool handed = false;
    for (const auto &payment : ticket->Payments())
        if (payment->Whos != 0) {
            Cube()->ProcessData(refID, *payment, *ticket);
            handed = true;
        }
    return handed;
}

TRepCardsSelection::TRepCardsSelection(QWidget *owner) : TCubeSelection(owner, RepCardsKind())
{
    setObjectName(QStringLiteral("RepCardsSelection"));
}
