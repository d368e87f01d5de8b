/*
 * Runs the sales report from journal tickets to a finished cube. OnStartReport makes three headers
 * and a root node over them; each ticket then passes BeforeProcessData, which marks the products
 * it sold, and DoProcessData, which sends its lines into the cube; DoDataEnd works out totals and
 * shares. The closing record takes the same two steps, after receiving a line for each unsold
 * product when those are wanted. The data-valid flag links one run to the next: while it holds,
 * the cube is kept, and GetChanged clears it when the settings differ.
 */
#include "reports/catalogue/Sales.h"

#include "foundation/DayNumber.h"
#include "products/ProductsList.h"
#include "reports/catalogue/SaleDim.h"
#include "reports/catalogue/SalesUI.h"
#include "reports/framework/AnalysisGrid.h"
#include "reports/framework/BaseSelection.h"
#include "reports/framework/DimensionHeader.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportStream.h"
#include "platform/script/Script.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"
#include "tickets/TicketTrace.h"

#include <QTime>

TSalesReport::TSalesReport(TBaseReport *owner, TSelections *viewList)
    : TBaseReport(owner, viewList), FSaleSettings(std::make_unique<TSaleReportSettings>())
{
    SetSettings(FSaleSettings.get());
    if (viewList)
        SetUI(viewList->GetUI<TProductsSelection>());
    TReportDataTypeSet kinds;
    kinds.set(rdSales);
    SetDataTypeSet(kinds);
    // Holds the address of FHeaders behind one shared pointer, so that the destructor can set it
    // to null for every holder at once.
    FSelf = std::make_shared<std::array<TDimensionHeader *, 3> *>(&FHeaders);
}

TSalesReport::~TSalesReport()
{
    // Whoever still holds the shared pointer finds null from here on, not the address of a
    // destroyed array.
    if (FSelf)
        *FSelf = nullptr;
    // The cube's nodes point into the headers.
    FGrid.reset();
    FSubtotalSales.reset();
    FSales.reset();
    // The slots of HeaderReportPeriod are not this report's own: one that points elsewhere by now
    // is left alone.
    for (std::size_t i = 0; i < FPeriods.size(); ++i)
        if (HeaderReportPeriod[i] == &FPeriods[i])
            HeaderReportPeriod[i] = nullptr;
}

// More than a query: a change also marks the data invalid, and without that the next OnStartReport
// would keep the old cube.
bool TSalesReport::GetChanged()
{
    const bool changed = FSaleSettings->IsModified();
    if (changed)
        SetDataValid(false);
    return changed;
}

bool TSalesReport::Modified()
{
    return FSaleSettings->IsModified();
}

void TSalesReport::ResetChanges()
{
    FSaleSettings->Reset();
    // Opening again hands the restored settings to the layout panel.
    Open();
}

void TSalesReport::LoadFromStream(TReportStream &stream)
{
    FSaleSettings->LoadFromStream(stream);
    FSaleSettings->Update();
}

void TSalesReport::SaveToStream(TReportStream &stream) const
{
    FSaleSettings->SaveToStream(stream);
    FSaleSettings->Update();
}

void TSalesReport::Open()
{
    TBaseReport::Open();
    if (ReportOwner())
        if (const TReportFilter *filter = ReportOwner()->OwnedFilter())
            FSaleSettings->SetRefEnabled(filter->GetRefCount() > 1);
    if (auto *panel = dynamic_cast<TProductsSelection *>(UI()))
        panel->Open(FSaleSettings.get());
}

void TSalesReport::Close()
{
    TBaseReport::Close();
}

// CreateHeader, when set, replaces the class table entirely: a number for which it returns null
// gets the plain header and is not looked up in the table. Dimension 0 asks neither.
std::unique_ptr<TDimensionHeader> TSalesReport::MakeHeader(int dimension, int viewLevel, const QList<int> &labels)
{
    std::unique_ptr<TDimensionHeader> header;
    if (dimension != 0) {
        if (CreateHeader)
            header = CreateHeader(dimension, viewLevel, &labels);
        else if (const TDimensionClass *dimensionClass = SaleReportDimensionClass(dimension))
            header = dimensionClass->Create(viewLevel, &labels);
    }
    if (!header) {
        // No dimension, or a number the table does not know (a damaged record): the level takes
        // every line into one node.
        header = std::make_unique<TDimensionHeader>();
        header->Create(viewLevel, nullptr);
        dimension = 0;
    }
    // Records the dimension in effect, so an unknown number reads as 0 afterwards.
    header->ViewType = dimension;
    return header;
}

void TSalesReport::OnStartReport()
{
    TRACE(QStringLiteral("On start report : ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    if (GetDataValid())
        return;
    // Taken down from user to used: the grid holds a pointer to the root node, and the nodes point
    // into the headers, which therefore go last.
    FGrid.reset();
    FSales.reset();
    FSubtotalSales.reset();
    FHeaders = {};
    FOwnedHeaders = {};
    if (ReportOwner())
        if (const TReportFilter *filter = ReportOwner()->OwnedFilter())
            for (std::size_t i = 0; i < FPeriods.size(); ++i) {
                // The period is copied into the report, so the global slot points at something
                // that lives as long as the report does.
                FPeriods[i].Assign(filter->GetReportPeriod(int(i)));
                HeaderReportPeriod[i] = &FPeriods[i];
            }
    const TSaleReportSettings &s = *FSaleSettings;
    FOwnedHeaders[0] = MakeHeader(s.Grouped, s.GroupView, s.GroupedLabelList);
    FOwnedHeaders[1] = MakeHeader(s.Detailed, s.DetailedView, s.DetailLabelList);
    FOwnedHeaders[2] = MakeHeader(s.Crossed, s.CrossedView, s.CrossedLabelList);
    for (std::size_t i = 0; i < FHeaders.size(); ++i)
        FHeaders[i] = FOwnedHeaders[i].get();
    FSales = std::make_unique<TSaleDimension>(3, FHeaders.data());
    PrepareNotSoldList();
}

void TSalesReport::PrepareNotSoldList()
{
    // Emptied before the option is tested: with the option off the list stays empty, and
    // BeforeProcessData then has nothing to mark or add.
    FNotSoldPluList.clear();
    FSold.clear();
    FNotSoldIndex.clear();
    if (!FSaleSettings->ShowUnsoldProducts())
        return;
    TProductsList *products = Products ? Products : ProductsList();
    if (!products)
        return;
    FNotSoldPluList.reserve(std::size_t(products->Count()));
    for (int i = 0; i < products->Count(); ++i) {
        const qint32 plu = products->Items(i)->ID();
        // A PLU listed twice keeps its first position: 5, 7, 5 gives the list 5, 7 with indexes 0
        // and 1. FSold uses the same positions, so the two must stay equally long.
        if (FNotSoldIndex.emplace(plu, FNotSoldPluList.size()).second)
            FNotSoldPluList.push_back(plu);
    }
    FSold.assign(FNotSoldPluList.size(), false);
}

void TSalesReport::BeforeProcessData(int refID, int dataType, const TReportRecord &data, bool endData)
{
    TBaseReport::BeforeProcessData(refID, dataType, data, endData);
    TTicket *ticket = dataType == rdSales ? data.As<TTicket>() : nullptr;
    if (!ticket || FNotSoldPluList.empty())
        return;
    if (endData) {
        // A kept cube already holds its unsold lines, so they are added only while a new one is
        // being built.
        if (!GetDataValid())
            AddNotSoldLines(*ticket);
        return;
    }
    // Every ticket read counts, also one the filter rejects later.
    for (const auto &line : ticket->Products()) {
        // Dividing the raw value by the scale gives the whole PLU number and drops any decimals,
        // to match the integer keys of the index.
        const auto found = FNotSoldIndex.find(qint32(line->nPlu.Raw() / Money::Scale));
        if (found != FNotSoldIndex.end())
            FSold[found->second] = true;
    }
}

void TSalesReport::AddNotSoldLines(TTicket &ticket)
{
    TProductsList *products = Products ? Products : ProductsList();
    if (!products)
        return;
    ticket.TicketHeader.dDateTime = DateTimeToDayNumber(ReportNow());
    for (std::size_t i = 0; i < FNotSoldPluList.size(); ++i) {
        if (FSold[i])
            continue;
        // Looked up again by PLU, because only the numbers were kept at the start; a product no
        // longer found is left out.
        const TProductInfo *product = products->SeekProduct(FNotSoldPluList[i]);
        if (!product)
            continue;
        auto line = std::make_unique<TProduct>();
        line->nPlu = Money::FromInt(FNotSoldPluList[i]);
        line->nCode = N_CODE_PRODUCT;
        // With quantity 0 the line reaches its product's place in the cube without adding to the
        // quantity sold.
        line->nNr = 0;
        line->cGroup = QString::number(product->Group);
        ticket.AddProduct(std::move(line));
    }
}

// False is the answer only for a ticket or closing record that the settings leave out. Data of
// another kind, a kept cube or a null ticket gives true with nothing added.
bool TSalesReport::DoProcessData(int refID, int dataType, const TReportRecord &data)
{
    if (dataType != rdSales || GetDataValid() || !FSales)
        return true;
    const TTicket *ticket = data.As<TTicket>();
    if (!ticket)
        return true;
    if (EndData()) {
        if (!FSaleSettings->ShowUnsoldProducts())
            return false;
    } else {
        const TJournalTicketHeader &header = ticket->TicketHeader;
        // With order data, type 0 is skipped unless its sale type is 0; without it, type 1 is
        // skipped. So type 0 with sale type 2 counts only without order data, type 1 only with it,
        // and type 0 with sale type 0 both ways.
        if (FSaleSettings->UseOrderData() ? header.nType == 0 && header.nSaleType != 0 : header.nType == 1)
            return false;
    }
    for (const auto &line : ticket->Products())
        FSales->ProcessData(refID, *line, *ticket);
    return true;
}

void TSalesReport::DoDataEnd()
{
    TRACE(QStringLiteral("On End data : ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    if (!FSales)
        return;
    if (!FSubtotalSales)
        FSubtotalSales = std::make_unique<TSaleDimension>(0, nullptr);
    // The totals must be complete before the shares are taken from them.
    FSales->CalcSubtotal(*FSubtotalSales);
    FSales->CalcPercentage(*FSubtotalSales);
}
