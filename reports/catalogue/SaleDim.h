#pragma once
#include <QVariant>
#include <memory>
#include <vector>

class TDimensionHeader;
class TSalesCell;
struct TSaleLineAmounts;
class TTicket;
struct TProduct;

// One node of the sales cube. The root has three levels below it: groups, rows and columns, each
// keyed by one dimension header. A sale line is added to the node of its item and to the node of
// every group above it, so group subtotals are ordinary nodes once the data have passed.
class TSaleDimension {
public:
    // `headers` points at this node's header in the report's array; the next level's follows it.
    // A leaf, or a node made by Add, has none.
    TSaleDimension(int level, TDimensionHeader *const *headers);
    ~TSaleDimension();
    TSaleDimension(const TSaleDimension &) = delete;
    TSaleDimension &operator=(const TSaleDimension &) = delete;

    // Adds one sale line of period `refID` to this node and the nodes below it. A line whose key
    // maps to no cell of a level is counted neither there nor below.
    void ProcessData(int refID, const TProduct &line, const TTicket &ticket);
    // The child nodes of a line at this level (made on first use) into `nodes`; their count.
    int GetNextDimension(int refID, const TProduct &line, std::vector<TSaleDimension *> &nodes,
                         const TTicket &ticket);
    int GetDimensionCell(int refID, const TProduct &line, std::vector<TSaleDimension *> &nodes,
                         const TTicket &ticket);

    // Adds the cells of `source` and of its direct children into this node and its children.
    void Add(const TSaleDimension &source);
    // Called on the root: fills `subtotal` with the grand total per period, and its children with
    // the grand total of each column.
    void CalcSubtotal(TSaleDimension &subtotal) const;
    // Sets the shares of this node's cells and its direct children's against `source`'s.
    void Divide(const TSaleDimension &source);
    // Called on the root: every group-and-row node takes its share of the grand total of its
    // period, and its columns the share of their column's.
    void CalcPercentage(const TSaleDimension &subtotal);
    // Frees every cell here and below; the child slots stay, empty.
    void ResetData();
    // Frees every child.
    void DestroyData();

    const QVariant &KeyValue() const { return FKeyValue; }
    int Level() const { return FLevel; }
    TSaleDimension *GetItem(int index) const;
    TSaleDimension *Item(int index) const { return GetItem(index); }
    void SetItem(int index, std::unique_ptr<TSaleDimension> node);
    int GetCount() const { return int(DataList.size()); }
    int Count() const { return GetCount(); }
    void SetCount(int count);
    TSalesCell *GetValue(int refID) const;
    TSalesCell *Value(int refID) const { return GetValue(refID); }
    int ValueCount() const { return int(FValues.size()); }

private:
    void ProcessLine(int refID, const TProduct &line, const TTicket &ticket, const TSaleLineAmounts &amounts);
    TSalesCell &CellOf(int refID);
    TSaleDimension &ChildAt(int index, const QVariant &key);

    QVariant FKeyValue;
    std::vector<std::unique_ptr<TSalesCell>> FValues;   // by period; slots may be empty
    TDimensionHeader *const *FHeader = nullptr;
    int FLevel = 0;
    std::vector<std::unique_ptr<TSaleDimension>> DataList;   // by the header cells' KeyIndex
    std::vector<int> FIndexes;                               // scratch of GetDimensionCell
    std::vector<TSaleDimension *> FNodes;                    // scratch of ProcessData
};
