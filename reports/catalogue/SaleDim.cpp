#include "reports/catalogue/SaleDim.h"

#include "reports/catalogue/SalesCell.h"
#include "reports/framework/DimensionHeader.h"

TSaleDimension::TSaleDimension(int level, TDimensionHeader *const *headers) : FHeader(headers), FLevel(level) {}

TSaleDimension::~TSaleDimension() = default;

TSalesCell &TSaleDimension::CellOf(int refID)
{
    if (size_t(refID) >= FValues.size())
        FValues.resize(size_t(refID) + 1);
    auto &cell = FValues[size_t(refID)];
    if (!cell)
        cell = std::make_unique<TSalesCell>();
    return *cell;
}

TSaleDimension &TSaleDimension::ChildAt(int index, const QVariant &key)
{
    if (size_t(index) >= DataList.size())
        DataList.resize(size_t(index) + 1);
    auto &child = DataList[size_t(index)];
    if (!child) {
        child = std::make_unique<TSaleDimension>(FLevel - 1, FHeader ? FHeader + 1 : nullptr);
        child->FKeyValue = key;
    }
    return *child;
}

void TSaleDimension::ProcessData(int refID, const TProduct &line, const TTicket &ticket)
{
    ProcessLine(refID, line, ticket, TSalesCell::LineAmounts(line));
}

void TSaleDimension::ProcessLine(int refID, const TProduct &line, const TTicket &ticket, const TSaleLineAmounts &amounts)
{
    // The nodes are asked for before the cell is touched: a line of no cell is counted nowhere.
    // A node's scratch is free again here: its children use their own.
    const int count = GetNextDimension(refID, line, FNodes, ticket);
    if (count >= 1 || FLevel == 0)
        CellOf(refID).ProcessData(line, ticket, amounts);
    for (int i = 0; i < count; ++i)
        FNodes[size_t(i)]->ProcessLine(refID, line, ticket, amounts);
}

int TSaleDimension::GetNextDimension(int refID, const TProduct &line, std::vector<TSaleDimension *> &nodes,
                                     const TTicket &ticket)
{
    if (FLevel == 0)
        return 0;
    if (FHeader && *FHeader && (*FHeader)->ViewType != 0)
        return GetDimensionCell(refID, line, nodes, ticket);
    // A level without a dimension keeps one child that takes every line.
    nodes.assign(1, &ChildAt(0, QString()));
    return 1;
}

int TSaleDimension::GetDimensionCell(int refID, const TProduct &line, std::vector<TSaleDimension *> &nodes,
                                     const TTicket &ticket)
{
    TDimensionHeader &header = **FHeader;
    const QVariant key = header.GetSaleKeyValue(line, ticket, refID);
    const int count = header.GetValueIndexes(key, FIndexes);
    nodes.clear();
    for (int i = 0; i < count; ++i)
        nodes.push_back(&ChildAt(FIndexes[size_t(i)], key));
    return count;
}

void TSaleDimension::Add(const TSaleDimension &source)
{
    const auto addCells = [](TSaleDimension &target, const TSaleDimension &from) {
        if (target.FValues.size() < from.FValues.size())
            target.FValues.resize(from.FValues.size());
        for (size_t ref = 0; ref < from.FValues.size(); ++ref)
            if (from.FValues[ref])
                target.CellOf(int(ref)).Add(from.FValues[ref].get());
    };
    addCells(*this, source);
    for (size_t i = 0; i < source.DataList.size(); ++i) {
        const TSaleDimension *child = source.DataList[i].get();
        if (!child)
            continue;
        if (DataList.size() <= i)
            DataList.resize(i + 1);
        if (!DataList[i])
            DataList[i] = std::make_unique<TSaleDimension>(0, nullptr);
        addCells(*DataList[i], *child);
    }
}

void TSaleDimension::CalcSubtotal(TSaleDimension &subtotal) const
{
    subtotal.ResetData();
    TDimensionHeader *groups = FHeader ? FHeader[0] : nullptr;
    TDimensionHeader *rows = FHeader ? FHeader[1] : nullptr;
    const auto addRows = [&subtotal, rows](const TSaleDimension &group) {
        if (!rows || rows->ViewType == 0)
            return;
        for (int i = 0; i < rows->Count(); ++i) {
            const TDimensionCell *cell = rows->Items(i);
            if (cell->GroupLevel == 0 && cell->KeyIndex >= 0)
                if (const TSaleDimension *row = group.GetItem(cell->KeyIndex))
                    subtotal.Add(*row);
        }
    };
    if (groups && groups->ViewType != 0) {
        // Items only: a line also reached its groups, which must not count it again.
        for (int i = 0; i < groups->Count(); ++i) {
            const TDimensionCell *cell = groups->Items(i);
            if (cell->GroupLevel == 0 && cell->KeyIndex >= 0)
                if (const TSaleDimension *group = GetItem(cell->KeyIndex))
                    addRows(*group);
        }
    } else if (const TSaleDimension *single = GetItem(0)) {
        addRows(*single);
    }
}

void TSaleDimension::Divide(const TSaleDimension &source)
{
    for (size_t ref = 0; ref < FValues.size(); ++ref)
        if (FValues[ref])
            FValues[ref]->Divide(source.GetValue(int(ref)));
    for (size_t i = 0; i < DataList.size(); ++i) {
        const TSaleDimension *total = source.GetItem(int(i));
        if (!DataList[i] || !total)
            continue;
        for (size_t ref = 0; ref < DataList[i]->FValues.size(); ++ref)
            if (DataList[i]->FValues[ref])
                DataList[i]->FValues[ref]->Divide(total->GetValue(int(ref)));
    }
}

void TSaleDimension::CalcPercentage(const TSaleDimension &subtotal)
{
    for (const auto &group : DataList)
        if (group)
            for (const auto &row : group->DataList)
                if (row)
                    row->Divide(subtotal);
}

void TSaleDimension::ResetData()
{
    FValues.clear();
    for (auto &child : DataList)
        child.reset();
}

void TSaleDimension::DestroyData()
{
    DataList.clear();
}

TSaleDimension *TSaleDimension::GetItem(int index) const
{
    return index >= 0 && size_t(index) < DataList.size() ? DataList[size_t(index)].get() : nullptr;
}

void TSaleDimension::SetItem(int index, std::unique_ptr<TSaleDimension> node)
{
    if (index >= 0 && size_t(index) < DataList.size())
        DataList[size_t(index)] = std::move(node);
}

void TSaleDimension::SetCount(int count)
{
    if (count > 0 && size_t(count) > DataList.size())
        DataList.resize(size_t(count));
}

TSalesCell *TSaleDimension::GetValue(int refID) const
{
    return refID >= 0 && size_t(refID) < FValues.size() ? FValues[size_t(refID)].get() : nullptr;
}
