/*
 * Checks how the order settings are read from an ini file and completed in it. Each test writes
 * its own Sales.ini with Write, reads it for one station through Load, and then compares the
 * settings or the file's bytes. The station number picks a section such as [POS3], whose values go
 * before those of the main sections. Load reads and saves in one call, so Bytes shows the
 * completed file only after Load has returned.
 */
#include "foundation/QIni.h"
#include "purchasing/orders/OrderConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A Sales.ini of `lines` (CR LF) in a temporary folder.
class OrderConfigTest : public ::testing::Test {
protected:
    void Write(const QStringList &lines)
    {
        QFile file(FileName());
        // A failed assertion returns from Write alone. The calling test goes on with the failure
        // noted, so what it reports next may only follow from this one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The last line gets its CR LF too. The file is opened without the Text flag, so the bytes
        // reach the disk exactly as joined here and can be compared one by one.
        file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }
    QString FileName() const { return Dir.filePath(QStringLiteral("Sales.ini")); }
    QByteArray Bytes() const
    {
        QFile file(FileName());
        // A file that can not be opened gives the same empty array as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The settings as station `station` reads them; the file is saved when the ini file goes.
    std::unique_ptr<TRtOrderConfig> Load(int station)
    {
        // The ini object lives for this call only. By the time the caller holds the settings the
        // file is on disk, and the settings outlive the object they were read from.
        TQIniFile ini(FileName());
        auto config = std::make_unique<TRtOrderConfig>();
        config->loadFromIni(TRtOrderConfig::MainSection(), QStringLiteral("POS") + QString::number(station), ini);
        return config;
    }

    // googletest makes a new fixture for every test, so no test sees the Sales.ini of another.
    QTemporaryDir Dir;
};

TEST_F(OrderConfigTest, AStationSectionOverridesTheMainSection)
{
    // The main values lie in two sections, [SALES] and [Orders], while one station section may
    // override keys of both: [POS3] replaces OrderPackagePortion of the first and
    // DeliveryDateOffset of the second.
    Write({"[SALES]", "HideOpenBookColumns=0", "OrderPackagePortion=0.5",
           "[POS3]", "DeliveryDateOffset=3", "OrderPackagePortion=0.25", "UseStockLevels=1",
           "[POS4]", "DeliveryDateOffset=soon", "HideOpenBookColumns=1",
           "[Orders]", "DeliveryDateOffset=2", "UseStockLevels=0", "PrintSortField=PLU"});
    struct Case {
        int station;
        int deliveryDateOffset;
        double packagePortion;
        bool hideOpenBook, useStockLevels;
    };
    // Station 3 takes 3, 0.25 and stock levels from its own section and falls back to [SALES] for
    // HideOpenBookColumns. Station 1 has no section and gets the main values throughout.
    const Case cases[] = {
        {3, 3, 0.25, false, true},
        {1, 2, 0.5, false, false},
        {4, 1, 0.5, true, false},   // a station value that is no number gives the default, not the main value
    };
    for (const Case &c : cases) {
        const auto config = Load(c.station);
        EXPECT_EQ(config->DeliveryDateOffset(), c.deliveryDateOffset) << c.station;
        EXPECT_DOUBLE_EQ(config->OrderPackagePortion(), c.packagePortion) << c.station;
        EXPECT_EQ(config->HideOpenBookColumns(), c.hideOpenBook) << c.station;
        EXPECT_EQ(config->Advise().UseStockLevels(), c.useStockLevels) << c.station;
        // No station section holds this key, so every case must see the value of [Orders].
        EXPECT_EQ(config->PrintSortField(), "PLU");
    }
}

// The first start writes every ordering key with its default into the main sections, after what
// the file held, which keeps its comments and order; the next start adds nothing.
TEST_F(OrderConfigTest, AFileWithoutOrdersGainsTheSectionWithEveryDefault)
{
    const QStringList before{"; shop settings", "[SALES]", "; the tills' number", "NumberPos=2", "", "[POS1]",
                             "; a till", "PosName=Shop"};
    Write(before);
    // [POS1] exists but holds no ordering key, so station 1 gets the defaults just as a station
    // without a section would.
    const auto config = Load(1);
    EXPECT_EQ(config->DeliveryDateOffset(), 1);
    EXPECT_TRUE(config->HideOpenBookColumns());
    EXPECT_EQ(config->OrderCatFreshID(), -1);
    EXPECT_DOUBLE_EQ(config->OrderPackagePortion(), 1);
    EXPECT_EQ(config->Advise().LookFormerOrders(), 4);
    EXPECT_EQ(config->Advise().MenuOrderEndDateOffset(), 7);
    EXPECT_EQ(config->Advise().ImportFileKeyValue(), "PLU");
    EXPECT_TRUE(config->Plugins().empty());

    // New [SALES] keys go after the section's last key and before the blank line that ends it,
    // while [Orders], which was missing, is added at the end. An empty default is written as well,
    // as in "PrintSortField=". [POS1] gains nothing.
    const QStringList expected{"; shop settings", "[SALES]", "; the tills' number", "NumberPos=2",
                               "HideOpenBookColumns=1", "OrderPackagePortion=1", "", "[POS1]", "; a till", "PosName=Shop",
                               "[Orders]", "DeliveryDateOffset=1", "PrintSortField=", "UseFormerOrders=1",
                               "LookFormerOrders=4", "FormerOrdersWeeksEditable=0", "UseMenuOrder=1",
                               "MenuOrderStartDateOffset=1", "MenuOrderEndDateOffset=7", "AutoImportOrderFile=",
                               "ImportFileKeyValue=PLU", "UseStockLevels=0", "OrderByCategory=0", "OrderCatFreshID=-1",
                               "OrderCatLongLifeID=-1", "OrderCatFrozenID=-1"};
    const QByteArray written = Bytes();
    EXPECT_EQ(QString::fromLatin1(written), expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // Station 2 has no section in the file, and reading for it must not create one.
    Load(2);
    EXPECT_EQ(Bytes(), written);
}

TEST_F(OrderConfigTest, ExportLibrariesAreListedByExactName)
{
    Write({"[OrderExportPlugins]", "Acme=acme.so", "Bolt=bolt.so", "no library here", "Acme=acme2.so",
           "acme=lower.so", "Eq=a=b.so"});
    const auto config = Load(1);
    struct Case {
        const char *name;
        const char *library;   // null: none
    };
    const Case cases[] = {
        {"Acme", "acme2.so"},   // the later line wins
        {"acme", "lower.so"},   // letter case counts
        {"ACME", nullptr},
        {"Bolt", "bolt.so"},
        {"Eq", "a=b.so"},       // the name ends at the first "="
        {"no library here", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        const TRtOrderPlugin *plugin = config->GetPlugin(QString::fromLatin1(c.name));
        if (!c.library) {
            EXPECT_EQ(plugin, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(plugin, nullptr) << c.name;
        EXPECT_EQ(plugin->Name(), QString::fromLatin1(c.name));
        EXPECT_EQ(plugin->DLL(), QString::fromLatin1(c.library));
    }
    QStringList names;
    for (const auto &plugin : config->Plugins())
        names << plugin->Name();
    // The list keeps the order in which names first appear: the second "Acme" line replaces the
    // library but not the place. The line without "=" makes no entry.
    EXPECT_EQ(names, (QStringList{"Acme", "Bolt", "acme", "Eq"}));

    // No section at all: no library for any name.
    Write({"[SALES]", "NumberPos=2"});
    // Write truncates the file, so the plug-in section of the first part is gone here.
    const auto none = Load(1);
    EXPECT_TRUE(none->Plugins().empty());
    EXPECT_EQ(none->GetPlugin(QStringLiteral("Acme")), nullptr);
}

} // namespace
