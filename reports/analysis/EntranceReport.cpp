/*
 * Runs the entrance analysis: it decides which journals are needed, passes their records into a
 * cube and works out totals and shares at the end. UpdateDataTypeSet asks for the tills' journal
 * if a chosen value depends on it, and DoProcessData sends access actions and sold entrance
 * tickets to the matching ProcessData of the cube. DoDataEnd computes the grand totals first and
 * the shares from them, and the page made by NewPage uses the same totals for its sums. The
 * dimension table links the numbers used in the layout to the header classes.
 */
#include "reports/analysis/EntranceReport.h"

#include "products/ProductsList.h"
#include "reports/analysis/EntranceHeader.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/ClientHeader.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/ProductHeader.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/TimeHeader.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <array>

namespace EntranceReportDetail {

// Gives the table a plain function address per header class, so the class description is fetched
// when a dimension is asked for and not when the table is built.
template <class T>
const TDimensionClass *ClassOf()
{
    return &DimensionClassOf<T>();
}

// The index is the dimension number kept in stored settings, so entries must keep their places and
// new ones go at the end, with EntranceReportDimensionCount raised. Entry 0 is null and must not
// be called.
const std::array<const TDimensionClass *(*)(), EntranceReportDimensionCount> &Entries()
{
    static const std::array<const TDimensionClass *(*)(), EntranceReportDimensionCount> entries{{
        nullptr,
        &ClassOf<TProductsHeader>,
        &ClassOf<TTimeHeader>,
        &ClassOf<TEntranceHeader>,
        &ClassOf<TClientsHeader>,
        &ClassOf<TEntranceDetailHeader>,
    }};
    return entries;
}

// Must stay the index of TEntranceDetailHeader in Entries, as it decides which dimension is
// limited to rows.
constexpr int DetailsDimension = 5;

// The starting set holds both journals; UpdateDataTypeSet later drops the sales journal if no
// chosen value needs it.
TReportDataTypeSet EntranceDataKinds()
{
    TReportDataTypeSet kinds;
    kinds.set(rdSales);
    kinds.set(rdEntrance);
    return kinds;
}

// Every header is offered whatever filters the installation excludes.
int NoFilter(int)
{
    return -1;
}

TCubeSelectionKind EntranceKind()
{
    TCubeSelectionKind kind;
    kind.Count = EntranceReportDimensionCount;
    kind.DimensionClass = EntranceReportDimensionClass;
    kind.DimensionFilter = NoFilter;
    kind.RowsOnly = EntranceReportRowsOnly;
    kind.ValueKind = dkEntrances;
    kind.GroupLevelEditable = true;
    kind.OneAxisPerHeader = true;
    kind.ContentCaption = QStringLiteral("Content");
    kind.ContentFirst = false;
    return kind;
}

// The values that need the tills' journal: the figures of sold entrance tickets.
bool IsSalesFigure(const QString &name)
{
    // These must match the names published by TEntranceCell, apart from case. A sales figure left
    // out here would not request the journal, and chosen without other sales figures it would stay
    // zero.
    static const QStringList names{
        QStringLiteral("Sold"),           QStringLiteral("Amount"),         QStringLiteral("AmountExcl"),
        QStringLiteral("Discount"),       QStringLiteral("VatAmount"),      QStringLiteral("TicketCount"),
        QStringLiteral("TicketDiscount"), QStringLiteral("ProductDiscount"), QStringLiteral("QtyPercent"),
        QStringLiteral("AmountPercent"),  QStringLiteral("AmountExclPercent"), QStringLiteral("TicketPercent"),
        QStringLiteral("ClientDiscount"), QStringLiteral("PromotionDiscount"),
    };
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace EntranceReportDetail

const TDimensionClass *EntranceReportDimensionClass(int number)
{
    // Refuses 0 as well as numbers outside the table, because entry 0 is a null function pointer.
    if (number <= 0 || number >= EntranceReportDimensionCount)
        return nullptr;
    return EntranceReportDetail::Entries()[std::size_t(number)]();
}

bool EntranceReportRowsOnly(int number)
{
    return number == EntranceReportDetail::DetailsDimension;
}

void TEntranceDimension::ProcessData(int refID, const TEntranceAction &action)
{
    // The first callback gives the key of the action on an axis, the second adds the action to a
    // cell it reached. With the detail header, asking for the key also makes the row.
    Accumulate(
        refID, [&](TDimensionHeader &header) { return header.GetEntranceKeyValue(action, refID); },
        [&](TEntranceCell &cell) { cell.ProcessData(action); });
}

void TEntranceDimension::ProcessData(int refID, const TProduct &product, const TTicket &ticket)
{
    // Sales use their own key method, so a line whose product is linked to three resources can
    // reach three cells and be added in full to each.
    Accumulate(
        refID, [&](TDimensionHeader &header) { return header.GetSaleKeyValue(product, ticket, refID); },
        [&](TEntranceCell &cell) { cell.ProcessData(product, ticket); });
}

TEntranceReport::TEntranceReport(TBaseReport *owner, TSelections *viewList)
    : TAnalysisReport(owner, viewList, viewList ? viewList->GetUI<TEntranceSelection>() : nullptr, EntranceReportDetail::EntranceDataKinds(),
                      QStringLiteral("Entrance report"))
{
}

TEntranceReport::~TEntranceReport() = default;

std::unique_ptr<TDimensionHeader> TEntranceReport::MakeKindHeader(int number, int viewLevel, const QList<int> *labels)
{
    const TDimensionClass *dimensionClass = EntranceReportDimensionClass(number);
    return dimensionClass ? dimensionClass->Create(viewLevel, labels) : nullptr;
}

// Replacing the cube destroys the old one with all its cells; null headers leave the report
// without a cube, and DoProcessData and DoDataEnd then do nothing with records or totals.
void TEntranceReport::NewCube(TDimensionHeader *const *headers)
{
    FEntrances = headers ? std::make_unique<TEntranceDimension>(3, headers) : nullptr;
}

const TPublishedClass &TEntranceReport::CellClass() const
{
    return TEntranceCell::Published();
}

std::unique_ptr<TAnalysisPage> TEntranceReport::NewPage()
{
    auto sources = PageSources<TEntranceCell, TEntranceDimension>();
    // The page gets a bare pointer, so it must not be used after NewCube has replaced the cube or
    // the report is gone.
    sources.Root = FEntrances.get();
    // The totals are looked up when a sum is finished, not when the page is made. Before DoDataEnd
    // has created them, the sum simply keeps its shares unset.
    sources.FinishTotal = [this](TEntranceCell &sum, int refID) {
        if (SubtotalEntrances)
            sum.Divide(SubtotalEntrances->Value(refID));
    };
    return std::make_unique<TAnalysisPageOf<TEntranceCell, TEntranceDimension>>(std::move(sources));
}

void TEntranceReport::UpdateDataTypeSet()
{
    // Starts from the current set so that other kinds survive, and clears sales first so that
    // removing the last sales figure also drops the journal. Choosing Visitors alone gives the
    // entrance journal; adding Amount brings in sales.
    TReportDataTypeSet kinds = DataTypeSet();
    kinds.reset(rdSales);
    kinds.set(rdEntrance);
    for (const TReportValue *value : LayoutSettings().CelValueList)
        if (value->IsProperty && EntranceReportDetail::IsSalesFigure(value->Name)) {
            kinds.set(rdSales);
            break;
        }
    SetDataTypeSet(kinds);
}

bool TEntranceReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (dataType == rdEntrance) {
        // While the data is still valid the cube already holds these records, and adding them
        // again would double the figures.
        if (!GetDataValid() && FEntrances)
            if (const TEntranceAction *action = data.As<TEntranceAction>())
                FEntrances->ProcessData(refID, *action);
        return true;
    }
    if (dataType != rdSales || GetDataValid() || !FEntrances)
        return true;
    const TTicket *ticket = data.As<TTicket>();
    if (!ticket)
        return true;
    // Order tickets are not sales, and this is the one case answered with false; records passed
    // over for other reasons answer true.
    if (ticket->TicketHeader.nType == N_TYPE_ORDER)
        return false;
    TProductsList *products = ProductsList();
    for (const auto &line : ticket->Products()) {
        // Rounding comes before the integer division, so the division has no fraction left to cut
        // off.
        const qint64 plu = line->nPlu.Round(0).Raw() / Money::Scale;
        const TProductInfo *product = products ? products->SeekProduct(int(plu)) : nullptr;
        // Judged per line: on a ticket with an entrance ticket and a drink, the drink is passed
        // over. A PLU that is not in the product list is passed over too.
        if (product && product->IsTicket())
            FEntrances->ProcessData(refID, *line, *ticket);
    }
    return true;
}

void TEntranceReport::DoDataEnd()
{
    if (!FEntrances || GetDataValid())
        return;
    // Created at the first run and reused by later ones. It has no headers, as it holds the grand
    // totals per period rather than cells along an axis.
    if (!SubtotalEntrances)
        SubtotalEntrances = std::make_unique<TEntranceDimension>(0, nullptr);
    // The totals must be complete before the shares, which divide by them.
    FEntrances->CalcSubtotal(*SubtotalEntrances);
    FEntrances->CalcPercentage(*SubtotalEntrances);
}

TEntranceSelection::TEntranceSelection(QWidget *owner) : TCubeSelection(owner, EntranceReportDetail::EntranceKind())
{
    setObjectName(QStringLiteral("EntranceSelection"));
}
