#include "menus/FramePosList.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/classConceptList.h"

#include <algorithm>
#include <limits>

TPosTreeDataSource::TPosTreeDataSource(const TPosList *stations, const TQBits &filter) : FFilter(filter)
{
    if (!stations && DravikData())
        stations = DravikData()->PosStations();
    AddSpecialRows(false, QString());
    if (stations) {
        // Each unit once, in the order of its first station, even when its stations are apart.
        int lastBusinessID = std::numeric_limits<int>::max();
        for (int index = 0; index < stations->Count(); ++index) {
            TPosInfo *station = stations->Items(index);
            if (station->BusinessID == lastBusinessID)
                continue;
            lastBusinessID = station->BusinessID;
            TBusinessUnit *unit = station->GetBusinessUnit();
            if (unit && std::find(FBusinessUnitList.begin(), FBusinessUnitList.end(), unit) == FBusinessUnitList.end())
                FBusinessUnitList.push_back(unit);
        }
        for (TBusinessUnit *unit : FBusinessUnitList) {
            AddObjectRow(rhBusinessUnit, unit->ID + BUSINESS_UNIT_ID_OFFSET, unit->Name, unit->ID, 0);
            FConcepts.push_back(0);
        }
        for (int index = 0; index < stations->Count(); ++index) {
            TPosInfo *station = stations->Items(index);
            TBusinessUnit *unit = station->GetBusinessUnit();
            AddObjectRow(rhStation, station->ID, station->Name, station->ID, unit ? unit->ID : station->BusinessID);
            FConcepts.push_back(station->ConceptID);
        }
    }
    Arrange();
}

void TPosTreeDataSource::ArrangeObjectRows()
{
    std::vector<TCheckTreeRow *> units;
    for (TCheckTreeRow *row : ObjectRows()) {
        if (row->Handle == rhBusinessUnit) {
            units.push_back(row);
            AllRow()->ChildList().Add(row);
            continue;
        }
        const auto unit = std::find_if(units.begin(), units.end(), [row](const TCheckTreeRow *u) { return u->Number == row->ParentNumber; });
        (unit != units.end() ? (*unit)->ChildList() : AllRow()->ChildList()).Add(row);
    }
}

QVariant TPosTreeDataSource::GetRowCheck(const TCheckTreeRow &row) const
{
    if (row.Handle != rhStation)
        return {};
    const auto &rows = ObjectRows();
    const auto at = std::find(rows.begin(), rows.end(), &row);
    const int conceptID = at == rows.end() ? 0 : FConcepts[size_t(at - rows.begin())];
    if (conceptID <= 0 || conceptID - 1 >= FFilter.Size())
        return false;
    return FFilter.GetBit(conceptID - 1);
}

TFramePosList::TFramePosList(QWidget *parent, const TPosList *stations)
    : TFramePosList(std::make_unique<TQBits>(ConceptList().MaxConceptId()), parent, stations)
{
}

TFramePosList::TFramePosList(std::unique_ptr<TQBits> filter, QWidget *parent, const TPosList *stations)
    : TFrameCheckTree(std::make_unique<TPosTreeDataSource>(stations, *filter), parent), FFilter(std::move(filter))
{
}

TFramePosList::~TFramePosList() = default;

void TFramePosList::SetFilter(const TQBits &bits)
{
    FFilter->Assign(bits);
    GetPosDataSource()->ChecksChanged();
}

TPosTreeDataSource *TFramePosList::GetPosDataSource() const
{
    return static_cast<TPosTreeDataSource *>(DataSource());
}
