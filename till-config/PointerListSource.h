#pragma once
#include "foundation/qGridModel.h"

#include <QColor>
#include <algorithm>
#include <vector>

// A grid over the objects of a list that are no list objects of their own (users, personnel
// groups): the rows are the objects the subclass accepts, in list order; deleted ones grey.
template <class TItem>
class TPointerListSource : public TqGridModel {
public:
    using TqGridModel::TqGridModel;

    // Asks the subclass again: one reset.
    void RefreshFilter() { ResetRows([this] { Select(); }); }
    TItem *Item(int record) const
    {
        return record >= 0 && record < int(FRecords.size()) ? FRecords[std::size_t(record)] : nullptr;
    }
    // The object's record, -1 when it is not shown.
    int RecordOf(const TItem *item) const
    {
        const auto at = std::find(FRecords.begin(), FRecords.end(), item);
        return item && at != FRecords.end() ? int(at - FRecords.begin()) : -1;
    }
    // An object that joined the list: one row when it is accepted.
    void ItemAdded(TItem *item)
    {
        if (!item || !Accept(*item))
            return;
        FRecords.push_back(item);
        InsertRecordRow(int(FRecords.size()) - 1);
    }
    // A shown object changed: its row repaints.
    void ItemChanged(const TItem *item)
    {
        const int record = RecordOf(item);
        if (record >= 0)
            RefreshRecordRow(record);
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (role == Qt::ForegroundRole && index.isValid()) {
            const TItem *item = Item(RecordOfRow(index.row()));
            return item && item->Deleted ? QVariant(QColor(0xAC, 0xA8, 0x99)) : QVariant();
        }
        return TqGridModel::data(index, role);
    }

protected:
    virtual bool Accept(const TItem &item) const = 0;
    // Every object of the list, in list order.
    virtual std::vector<TItem *> AllItems() const = 0;
    // Fills the rows; a subclass calls it once it can answer AllItems.
    void Select()
    {
        FRecords.clear();
        for (TItem *item : AllItems())
            if (Accept(*item))
                FRecords.push_back(item);
    }
    int GridRecordCount() const override { return int(FRecords.size()); }
    void GridSetValue(int, int, const QVariant &) override {}

private:
    std::vector<TItem *> FRecords;
};
