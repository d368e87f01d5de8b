#pragma once
#include "foundation/Money.h"
#include "reports/framework/DimensionHeader.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// A cell's share of a total: part × 100 / total. A total of 0 keeps the share as it is.
inline void SetCubeShare(Money &share, Money part, Money total)
{
    if (!total.IsZero())
        share = (part * 100).Div(total);
}
inline void SetCubeShare(Money &share, qint64 part, qint64 total)
{
    if (total != 0)
        share = Money::FromInt(part * 100).Div(Money::FromInt(total));
}

// One node of a report cube, generic over the cell a report kind sums into and over the node class
// that derives from it (its children are of that class). The root has three levels below it:
// groups, rows and columns, each keyed by one dimension header of the report's array. A record is
// added to the node of its item and to the node of every group above it, so group subtotals are
// ordinary nodes once the data have passed; the totals leave the group nodes out.
//
// Children sit at their header cell's KeyIndex, which a header hands out in the order records first
// reach its cells, so child lists stay dense and are reached without search. Cells exist only for
// the (node, period) pairs that received data. A header may answer a key with any number of cells
// (the item and its group chain): the lists grow.
//
// The cell needs Add(const TCell *) and Divide(const TCell *) only for the totals and shares.
template <class TCell, class TNode>
class TCubeDimension {
public:
    // `headers` points at the header that keys this node's children in the report's array; the
    // next level's follows it. A leaf, or a node made by Add, has none.
    TCubeDimension(int level, TDimensionHeader *const *headers) : FHeader(headers), FLevel(level) {}
    TCubeDimension(const TCubeDimension &) = delete;
    TCubeDimension &operator=(const TCubeDimension &) = delete;

    // Adds one record of period `refID` here and below. `keyOf` (header) answers the record's key
    // for that header, `addTo` (cell) adds the record to a cell. A record whose key maps to no cell
    // of a level is counted neither in the node above that level nor below it.
    template <class TKeyOf, class TAddTo>
    void Accumulate(int refID, const TKeyOf &keyOf, const TAddTo &addTo)
    {
        // The nodes are asked for before the cell is touched. A node's scratch is free again here:
        // its children use their own.
        const int count = GetNextDimension(keyOf, FNodes);
        if (count >= 1 || FLevel == 0)
            addTo(CellOf(refID));
        for (int i = 0; i < count; ++i)
            FNodes[std::size_t(i)]->Accumulate(refID, keyOf, addTo);
    }

    // The children of a record at this level (made on first use) into `nodes`; their count.
    template <class TKeyOf>
    int GetNextDimension(const TKeyOf &keyOf, std::vector<TNode *> &nodes)
    {
        if (FLevel == 0)
            return 0;
        if (FHeader && *FHeader && (*FHeader)->ViewType != 0)
            return GetDimensionCell(keyOf, nodes);
        // A level without a dimension keeps one child that takes every record.
        nodes.assign(1, &ChildAt(0, QString()));
        return 1;
    }

    template <class TKeyOf>
    int GetDimensionCell(const TKeyOf &keyOf, std::vector<TNode *> &nodes)
    {
        TDimensionHeader &header = **FHeader;
        const QVariant key = keyOf(header);
        const int count = header.GetValueIndexes(key, FIndexes);
        nodes.clear();
        for (int i = 0; i < count; ++i)
            nodes.push_back(&ChildAt(FIndexes[std::size_t(i)], key));
        return count;
    }

    // Adds the cells of `source` and of its direct children into this node and its children.
    void Add(const TNode &source)
    {
        AddCells(*this, source);
        for (std::size_t i = 0; i < source.DataList.size(); ++i) {
            const TNode *child = source.DataList[i].get();
            if (!child)
                continue;
            if (DataList.size() <= i)
                DataList.resize(i + 1);
            if (!DataList[i])
                DataList[i] = std::make_unique<TNode>(0, nullptr);
            AddCells(*DataList[i], *child);
        }
    }

    // Called on the root: fills `subtotal` with the grand total per period, and its children with
    // the grand total of each column. Only item cells of the groups and rows headers count, so no
    // record counts twice through its groups.
    void CalcSubtotal(TNode &subtotal) const
    {
        subtotal.ResetData();
        TDimensionHeader *groups = FHeader ? FHeader[0] : nullptr;
        TDimensionHeader *rows = FHeader ? FHeader[1] : nullptr;
        const auto addRows = [&subtotal, rows](const TCubeDimension &group) {
            if (!rows || rows->ViewType == 0)
                return;
            for (int i = 0; i < rows->Count(); ++i) {
                const TDimensionCell *cell = rows->Items(i);
                if (cell->GroupLevel == 0 && cell->KeyIndex >= 0)
                    if (const TNode *row = group.GetItem(cell->KeyIndex))
                        subtotal.Add(*row);
            }
        };
        if (groups && groups->ViewType != 0) {
            for (int i = 0; i < groups->Count(); ++i) {
                const TDimensionCell *cell = groups->Items(i);
                if (cell->GroupLevel == 0 && cell->KeyIndex >= 0)
                    if (const TNode *group = GetItem(cell->KeyIndex))
                        addRows(*group);
            }
        } else if (const TNode *single = GetItem(0)) {
            addRows(*single);
        }
    }

    // Sets the shares of this node's cells against `source`'s, and of its direct children's
    // against the child of `source` at the same position. No matching cell leaves a share as it is.
    void Divide(const TNode &source)
    {
        DivideCells(*this, &source);
        for (std::size_t i = 0; i < DataList.size(); ++i)
            if (DataList[i])
                DivideCells(*DataList[i], source.GetItem(int(i)));
    }

    // Called on the root: every group-and-row node takes its share of the grand total of its
    // period, and its columns the share of their column's.
    void CalcPercentage(const TNode &subtotal)
    {
        for (const auto &group : DataList)
            if (group)
                for (const auto &row : group->DataList)
                    if (row)
                        row->Divide(subtotal);
    }

    // Frees every cell here and below; the child slots stay, empty.
    void ResetData()
    {
        FValues.clear();
        for (auto it = DataList.rbegin(); it != DataList.rend(); ++it)
            it->reset();
    }
    // Frees every child, the last first.
    void DestroyData()
    {
        while (!DataList.empty())
            DataList.pop_back();
    }

    const QVariant &KeyValue() const { return FKeyValue; }
    int Level() const { return FLevel; }
    TNode *GetItem(int index) const
    {
        return index >= 0 && std::size_t(index) < DataList.size() ? DataList[std::size_t(index)].get() : nullptr;
    }
    TNode *Item(int index) const { return GetItem(index); }
    // Replaces a child within the list; an index outside it changes nothing.
    void SetItem(int index, std::unique_ptr<TNode> node)
    {
        if (index >= 0 && std::size_t(index) < DataList.size())
            DataList[std::size_t(index)] = std::move(node);
    }
    int GetCount() const { return int(DataList.size()); }
    int Count() const { return GetCount(); }
    // Grows the child list with empty slots; it never shrinks here.
    void SetCount(int count)
    {
        if (count > 0 && std::size_t(count) > DataList.size())
            DataList.resize(std::size_t(count));
    }
    TCell *GetValue(int refID) const
    {
        return refID >= 0 && std::size_t(refID) < FValues.size() ? FValues[std::size_t(refID)].get() : nullptr;
    }
    TCell *Value(int refID) const { return GetValue(refID); }
    int ValueCount() const { return int(FValues.size()); }

protected:
    ~TCubeDimension() = default;

    // The cell of a period, made on first use; the list grows with empty slots up to it.
    TCell &CellOf(int refID)
    {
        if (std::size_t(refID) >= FValues.size())
            FValues.resize(std::size_t(refID) + 1);
        auto &cell = FValues[std::size_t(refID)];
        if (!cell)
            cell = std::make_unique<TCell>();
        return *cell;
    }

    // The child at `index`, made with that key when the slot is empty.
    TNode &ChildAt(int index, const QVariant &key)
    {
        if (std::size_t(index) >= DataList.size())
            DataList.resize(std::size_t(index) + 1);
        auto &child = DataList[std::size_t(index)];
        if (!child) {
            child = std::make_unique<TNode>(FLevel - 1, FHeader ? FHeader + 1 : nullptr);
            child->FKeyValue = key;
        }
        return *child;
    }

    // Scratch of Accumulate: the children found for the record being added.
    std::vector<TNode *> FNodes;

private:
    static void AddCells(TCubeDimension &target, const TCubeDimension &from)
    {
        if (target.FValues.size() < from.FValues.size())
            target.FValues.resize(from.FValues.size());
        for (std::size_t ref = 0; ref < from.FValues.size(); ++ref)
            if (from.FValues[ref])
                target.CellOf(int(ref)).Add(from.FValues[ref].get());
    }
    static void DivideCells(TCubeDimension &target, const TCubeDimension *total)
    {
        if (!total)
            return;
        for (std::size_t ref = 0; ref < target.FValues.size(); ++ref)
            if (target.FValues[ref])
                target.FValues[ref]->Divide(total->GetValue(int(ref)));
    }

    QVariant FKeyValue;
    std::vector<std::unique_ptr<TCell>> FValues;   // by period; slots may be empty
    TDimensionHeader *const *FHeader = nullptr;
    int FLevel = 0;
    std::vector<std::unique_ptr<TNode>> DataList;   // by the header cells' KeyIndex
    std::vector<int> FIndexes;                      // scratch of GetDimensionCell
};
