#pragma once
#include "core/FrameCheckTree.h"

#include <memory>
#include <vector>

class TBusinessUnit;
class TPosList;
class TQBits;

// Every business unit with its stations under "All"; a station is ticked when its concept is in
// the concept set (bit n - 1 for concept n). It only shows: a click stores nothing.
class TPosTreeDataSource : public TCheckTreeDataSource {
public:
    enum { rhBusinessUnit = 0, rhStation = 1 };
    // `stations` null: the data module's station list. The set is not owned.
    TPosTreeDataSource(const TPosList *stations, const TQBits &filter);

    const std::vector<TBusinessUnit *> &BusinessUnits() const { return FBusinessUnitList; }
    static constexpr int FPosObjectRecordIndexOffset = 1;   // the rows before the business units

protected:
    void ArrangeObjectRows() override;
    QVariant GetRowCheck(const TCheckTreeRow &row) const override;
    int GetRowImage(const TCheckTreeRow &row) const override { return row.Handle == rhStation ? 0 : -1; }

private:
    std::vector<TBusinessUnit *> FBusinessUnitList;
    std::vector<int> FConcepts;   // per object row: the station's concept, 0 for a unit
    const TQBits &FFilter;
};

// The stations a concept set covers, as the menu scheduler shows them under its concept filter.
class TFramePosList : public TFrameCheckTree {
public:
    explicit TFramePosList(QWidget *parent = nullptr, const TPosList *stations = nullptr);
    ~TFramePosList() override;

    const TQBits &GetFilter() const { return *FFilter; }
    // Copies the set and redraws the ticks.
    void SetFilter(const TQBits &bits);
    TPosTreeDataSource *GetPosDataSource() const;

private:
    TFramePosList(std::unique_ptr<TQBits> filter, QWidget *parent, const TPosList *stations);
    std::unique_ptr<TQBits> FFilter;
};
