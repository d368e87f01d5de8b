#include "reports/framework/ReportSettings.h"

#include "reports/framework/ReportStream.h"
#include "reports/framework/tests/ReportValuesWriter.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace ReportSettingsTests {

// Stream bytes laid out by hand, little-endian.
struct TBytes {
    QByteArray Data;
    TBytes &I(qint32 value)
    {
        const qint32 le = qToLittleEndian(value);
        Data.append(reinterpret_cast<const char *>(&le), 4);
        return *this;
    }
    TBytes &B(quint8 value)
    {
        Data.append(char(value));
        return *this;
    }
    TBytes &Fill(int count) { Data.append(count, char(0xAA)); return *this; }
    TBytes &List(std::initializer_list<qint32> items)
    {
        I(qint32(items.size()));
        for (qint32 item : items)
            I(item);
        return *this;
    }
};

// The current layout from the scalar fields on: detailed 4/1, group level 2, subtotals, crossed
// 5/2, column total, grouped 3/0, landscape.
TBytes CurrentScalars()
{
    TBytes b;
    b.I(-1).I(2).I(4).I(1).I(2).B(1).B(0).I(5).I(2).B(1).I(3).I(0).B(1);
    return b;
}

QList<int> Ids(const TReportValueList &list)
{
    QList<int> ids;
    for (const TReportValue *value : list)
        ids << value->Id;
    return ids;
}

} // namespace ReportSettingsTests

using namespace ReportSettingsTests;

class ReportSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        WriteReportValuesTable(FDir.path(), {{10, dkSales, "Amount", "Amount"},
                                             {11, dkSales, "Quantity", "Qty", false, true, "I"},
                                             {12, dkSales, "Growth", "AmountGrowth", true, false}});
        auto module = std::make_unique<TReportValueModule>();
        module->Load(FDir.path());
        ASSERT_EQ(module->Values().size(), 3u);
        SetReportValueModule(std::move(module));
    }
    void TearDown() override { SetReportValueModule(nullptr); }

    static TReportValue *Value(int id) { return ReportValueModule()->FindValue(id); }

    // Loads `bytes` into `settings` and answers whether the stream was whole.
    static bool Load(TReportSettings &settings, const QByteArray &bytes)
    {
        TReportStream stream(bytes);
        settings.LoadFromStream(stream);
        return !stream.Damaged();
    }

private:
    QTemporaryDir FDir;
};

TEST_F(ReportSettingsTest, EmptyStreamKeepsTheLayoutOfCreation)
{
    TSaleReportSettings settings;
    EXPECT_TRUE(Load(settings, QByteArray()));
    EXPECT_EQ(settings.Detailed, 1);
    EXPECT_EQ(settings.Crossed, 0);
    EXPECT_EQ(settings.Grouped, 0);
    EXPECT_EQ(settings.GroupLevel, 0);
    EXPECT_FALSE(settings.RowShowTotal || settings.Landscape || settings.ShowUnsoldProducts());
    EXPECT_EQ(settings.CelValueList.Count(), 0);
    EXPECT_TRUE(settings.DetailLabelList.isEmpty());
    EXPECT_FALSE(settings.IsModified());
}

TEST_F(ReportSettingsTest, OldFormsAreReadInTheirOwnOrder)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        int groupLevel;
        bool whole;
    };
    // Version 0: grouped, crossed, detailed from offset 0, 4 bytes, landscape, 8 bytes, group level.
    const QByteArray v0 = TBytes().I(3).I(1).I(2).I(2).I(4).I(0).Fill(4).B(1).Fill(8).Data;
    const Case cases[] = {
        {"version 0", v0 + TBytes().I(2).Data, 2, true},
        {"version 0 before the group level", v0, 0, true},
        {"version 0 cut in the group level", v0 + QByteArray(2, '\0'), 0, false},
        {"version 1", TBytes().I(-1).I(1).I(3).I(1).I(2).I(2).I(4).I(0).Fill(4).B(1).Fill(9).I(2).Data, 2, true},
    };
    for (const Case &c : cases) {
        TSaleReportSettings settings;
        settings.GroupLevel = 9;
        settings.RowShowTotal = true;
        settings.DetailLabelList = {7};
        settings.CelValueList.Add(Value(10));
        settings.SetShowUnsoldProducts(true);
        EXPECT_EQ(Load(settings, c.bytes), c.whole) << c.name;
        EXPECT_EQ(settings.Grouped, 3) << c.name;
        EXPECT_EQ(settings.GroupView, 1) << c.name;
        EXPECT_EQ(settings.Crossed, 2) << c.name;
        EXPECT_EQ(settings.CrossedView, 2) << c.name;
        EXPECT_EQ(settings.Detailed, 4) << c.name;
        EXPECT_EQ(settings.DetailedView, 0) << c.name;
        EXPECT_TRUE(settings.Landscape) << c.name;
        EXPECT_EQ(settings.GroupLevel, c.groupLevel) << c.name;
        // Nothing else is in these forms.
        EXPECT_TRUE(settings.RowShowTotal) << c.name;
        EXPECT_EQ(settings.DetailLabelList, QList<int>({7})) << c.name;
        EXPECT_EQ(Ids(settings.CelValueList), QList<int>({10})) << c.name;
        EXPECT_TRUE(settings.ShowUnsoldProducts()) << c.name;
    }
}

TEST_F(ReportSettingsTest, CurrentFormIsWrittenByteExactAndReadBack)
{
    TSaleReportSettings settings;
    settings.Detailed = 4;
    settings.DetailedView = 1;
    settings.GroupLevel = 2;
    settings.RowShowSubtotal = true;
    settings.Crossed = 5;
    settings.CrossedView = 2;
    settings.ColShowTotal = true;
    settings.Grouped = 3;
    settings.SetUseOrderData(true);
    settings.CelValueList.Add(Value(11));
    settings.CelValueList.Add(Value(10));
    settings.RefValueList.Add(Value(10));
    settings.ComValueList.Add(Value(12));
    settings.DetailLabelList = {1, 2};
    settings.GroupedLabelList = {-4};
    settings.SetShowUnsoldProducts(true);

    TReportStream stream;
    settings.SaveToStream(stream);
    const QByteArray expected =
        CurrentScalars().List({11, 10}).List({10}).List({12}).List({1, 2}).List({}).List({-4}).B(1).Data;
    EXPECT_EQ(stream.Bytes().toHex(), expected.toHex());
    EXPECT_EQ(stream.Bytes().mid(40, 4), TBytes().I(2).Data);   // the cell values' count at offset 40

    TSaleReportSettings loaded;
    EXPECT_TRUE(Load(loaded, stream.Bytes()));
    EXPECT_TRUE(loaded.Equal(settings));
    EXPECT_TRUE(loaded.UseOrderData());

    // The plain settings write the same without the sales switch.
    TReportSettings plain;
    plain.Assign(settings);
    TReportStream plainStream;
    plain.SaveToStream(plainStream);
    EXPECT_EQ(plainStream.Bytes(), expected.chopped(1));
}

TEST_F(ReportSettingsTest, UnknownVersionsAreReadInTheCurrentLayout)
{
    for (qint32 version : {0, 2, 3, 77}) {
        TBytes bytes = CurrentScalars();
        bytes.Data.replace(4, 4, TBytes().I(version).Data);
        TReportSettings settings;
        EXPECT_TRUE(Load(settings, bytes.List({10}).Data)) << version;
        EXPECT_EQ(settings.Detailed, 4) << version;
        EXPECT_EQ(settings.Crossed, 5) << version;
        EXPECT_EQ(Ids(settings.CelValueList), QList<int>({10})) << version;
    }
}

TEST_F(ReportSettingsTest, StreamEndingAfterTheScalarsKeepsValuesAndEmptiesLabels)
{
    TSaleReportSettings settings;
    settings.CelValueList.Add(Value(11));
    settings.DetailLabelList = {1};
    settings.CrossedLabelList = {2};
    settings.SetShowUnsoldProducts(true);
    EXPECT_TRUE(Load(settings, CurrentScalars().Data));
    EXPECT_EQ(settings.Grouped, 3);
    EXPECT_TRUE(settings.Landscape);
    EXPECT_EQ(Ids(settings.CelValueList), QList<int>({11}));
    EXPECT_TRUE(settings.DetailLabelList.isEmpty());
    EXPECT_TRUE(settings.CrossedLabelList.isEmpty());
    EXPECT_TRUE(settings.ShowUnsoldProducts());
}

TEST_F(ReportSettingsTest, UnknownValueIdsAreSkipped)
{
    TReportSettings settings;
    EXPECT_TRUE(Load(settings, CurrentScalars().List({12, 99, 10, -1, 11}).List({}).List({99}).Data));
    EXPECT_EQ(Ids(settings.CelValueList), QList<int>({12, 10, 11}));
    EXPECT_EQ(settings.ComValueList.Count(), 0);
}

TEST_F(ReportSettingsTest, DamagedStreamsKeepWhatWasRead)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QList<int> cellValues;
        QList<int> detailLabels;
        int grouped;
    };
    const Case cases[] = {
        // A count far beyond the bytes: the IDs that are there, nothing allocated from the count.
        {"value count too large", CurrentScalars().I(1000000000).I(10).I(11).Data, {10, 11}, {}, 3},
        {"label count too large", CurrentScalars().List({}).List({}).List({}).I(0x7fffffff).I(5).Data, {}, {5}, 3},
        {"negative count", CurrentScalars().I(-3).I(10).Data, {}, {}, 3},
        {"cut inside a scalar", CurrentScalars().Data.left(33), {}, {}, 0},
        {"cut inside an ID", CurrentScalars().I(2).I(10).B(11).Data, {10}, {}, 3},
        {"marker without version", TBytes().I(-1).Data, {}, {}, 0},
    };
    for (const Case &c : cases) {
        TReportSettings settings;
        EXPECT_FALSE(Load(settings, c.bytes)) << c.name;
        EXPECT_EQ(Ids(settings.CelValueList), c.cellValues) << c.name;
        EXPECT_EQ(settings.DetailLabelList, c.detailLabels) << c.name;
        EXPECT_EQ(settings.Grouped, c.grouped) << c.name;
    }
}

TEST_F(ReportSettingsTest, StoredCopyTellsChangesAndUndoesThem)
{
    TSaleReportSettings settings;
    ASSERT_TRUE(Load(settings, CurrentScalars().List({10}).List({}).List({}).List({1, 2}).List({}).List({}).B(0).Data));
    settings.Update();
    EXPECT_FALSE(settings.IsModified());

    settings.DetailLabelList[1] = 3;
    EXPECT_TRUE(settings.IsModified());
    settings.Reset();
    EXPECT_FALSE(settings.IsModified());
    EXPECT_EQ(settings.DetailLabelList, QList<int>({1, 2}));

    settings.SetShowUnsoldProducts(true);
    EXPECT_TRUE(settings.IsModified());
    settings.CelValueList.Add(Value(11));
    settings.Update();
    EXPECT_FALSE(settings.IsModified());
    settings.Reset();
    EXPECT_TRUE(settings.ShowUnsoldProducts());
    EXPECT_EQ(Ids(settings.CelValueList), QList<int>({10, 11}));

    // Neither the reference switch nor the copy flag is part of the layout.
    settings.SetRefEnabled(true);
    EXPECT_FALSE(settings.IsModified());
}
