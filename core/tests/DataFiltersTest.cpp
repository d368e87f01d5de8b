#include "core/DataFilters.h"
#include "core/PosList.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"

#include <map>

#include <gtest/gtest.h>

TEST(TSearchStringFilterItem, WordsInOrderWithoutOverlap)
{
    struct TCase {
        const char *search;
        const char *text;
        bool accepted;
    };
    const TCase cases[] = {
        {"BR*AD", "bread", true},  {"BR*AD", "Brown bread", true}, {"BR*AD", "adbr", false},
        {"AB*AB", "ab", false},    {"AB*AB", "xabyab", true},      {" br ", "Bread", true},
        {"**", "a**b", true},      {"**", "a*b", false},           {"", "anything", true},
        {"*milk*", "Oat milk", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.search) + " / " + c.text);
        TSearchStringFilterItem item;
        item.SetSearchString(c.search);
        EXPECT_EQ(item.Accept(c.text), c.accepted);
    }
    TSearchStringFilterItem item;
    item.SetSearchString("  br*ad ");
    EXPECT_EQ(item.SearchString(), "BR*AD");
    EXPECT_TRUE(item.Active());
    item.SetSearchString("   ");
    EXPECT_FALSE(item.Active());
}

namespace datafilters_test {

// A validity kind held in memory: record ID -> station set as a string of 0 and 1.
class TMemoryValidity : public TCustomValidity {
public:
    QString ClassName() const override { return "TMemoryValidity"; }
    std::map<int, QString> Records;

protected:
    void LoadBits() override
    {
        const auto found = Records.find(FCurrentRecordId);
        if (Ignore() || found == Records.end()) {
            Reset();
            return;
        }
        GetBits().Reset(0);
        GetBits().SetAsString(found->second);
    }
};

// Stations 1, 2 and 5.
struct TStationList {
    TStationList() { list.CreatePos({1, 2, 5}); }
    TPosList list;
};

class TTestObjectFilter : public TCustomDataFilter {
public:
    explicit TTestObjectFilter(const TPosList *stations) : TCustomDataFilter(stations) {}
    TCustomValidity &GetValidity() override { return Validity; }
    bool GetObjectDeleted(TqObject *object) override { return object->ID() >= 100; }
    TMemoryValidity Validity;
};

} // namespace datafilters_test

using namespace datafilters_test;

TEST(TPosFilterItem, StationsSharedOrValidNowhere)
{
    TStationList stations;
    TMemoryValidity validity;
    validity.SetSize(5);
    validity.SetMode(1);
    validity.Records = {{1, "10000"}, {2, "01000"}, {3, "00000"}, {4, "00010"}, {5, "00001"}};
    TPosFilterItem item(5, &stations.list);
    EXPECT_EQ(item.PosMask().GetAsString(), "11001");
    EXPECT_TRUE(item.NoPosSelected);
    // Not active: everything passes.
    for (int id = 1; id <= 5; ++id)
        EXPECT_TRUE(item.Accept(validity, id));

    struct TCase {
        const char *mask;
        bool none;
        const char *accepted;   // records 1 to 5
    };
    // Record 3 is valid nowhere; record 4 only for station 4, which is not listed.
    const TCase cases[] = {
        {"11001", false, "++--+"},
        {"10000", false, "+----"},
        {"00000", true, "--++-"},
        {"01000", true, "-+++-"},
    };
    item.Active = true;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.mask);
        item.PosMask().SetAsString(c.mask);
        item.NoPosSelected = c.none;
        QString accepted;
        for (int id = 1; id <= 5; ++id)
            accepted += item.Accept(validity, id) ? '+' : '-';
        EXPECT_EQ(accepted, c.accepted);
    }
    // A kind switched off lets every record pass.
    validity.SetMode(0);
    EXPECT_TRUE(item.Accept(validity, 3));

    TPosFilterItem copy(5, nullptr);
    EXPECT_EQ(copy.PosMask().GetAsString(), "00000");
    copy.Assign(item);
    EXPECT_EQ(copy.PosMask().GetAsString(), "01000");
    EXPECT_TRUE(copy.Active);
    EXPECT_TRUE(copy.NoPosSelected);
}

TEST(TCustomDataFilter, DeletedThenGlobalRuleThenStations)
{
    TStationList stations;
    TTestObjectFilter filter(&stations.list);
    filter.Validity.SetSize(5);
    filter.Validity.SetMode(1);
    filter.Validity.Records = {{1, "10000"}, {2, "01000"}, {100, "10000"}};
    TqObject valid1, valid2, deleted;
    valid1.SetID(1);
    valid2.SetID(2);
    deleted.SetID(100);

    filter.SetPosFilterActive(true);
    filter.PosFilterItem().PosMask().SetAsString("10000");
    EXPECT_TRUE(filter.Accept(&valid1));
    EXPECT_FALSE(filter.Accept(&valid2));
    // A deleted object is hidden whatever the stations say.
    EXPECT_FALSE(filter.Accept(&deleted));
    filter.SetShowDeleted(true);
    EXPECT_TRUE(filter.Accept(&deleted));

    QList<int> asked;
    SetGlobalPosFilterFunction([&asked](TCustomValidity &, int id) {
        asked << id;
        return id != 1;
    });
    EXPECT_FALSE(filter.Accept(&valid1));
    EXPECT_FALSE(filter.Accept(&valid2));
    // The validity kind switched off: no station rule at all.
    filter.Validity.SetMode(0);
    EXPECT_TRUE(filter.Accept(&valid1));
    SetGlobalPosFilterFunction({});
    EXPECT_EQ(asked, QList<int>({1, 2}));
}
