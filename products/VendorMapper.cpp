#include "products/VendorMapper.h"

#include "core/DravikData.h"
#include "foundation/QIni.h"
#include "foundation/SalesIniData.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/WinPath.h"

#include <QDir>
#include <QFileInfo>

namespace {

std::unique_ptr<TVendorMapper> TheVendorMapper;

} // namespace

QString TVendorMapper::Key(int businessUnitID, int vendorID)
{
    return QStringLiteral("%1=%2").arg(businessUnitID).arg(vendorID);
}

void TVendorMapper::Init(const QString &iniFolder, const QString &stockDir)
{
    FStockDir = stockDir;
    if (!iniFolder.isEmpty()) {
        FStockDir.clear();
        try {
            FStockDir = ReadSalesIniPathKey(iniFolder, QStringLiteral("StockDir"));
        } catch (const EQIniException &error) {
            if (TLogger *logger = Logger())
                logger->LogError(QStringLiteral("Supplier mapping: %1").arg(error.Message()));
        }
    }
    FTablePath.clear();
    if (!FStockDir.isEmpty()) {
        const QString path = WinPath::FindNoCase(FStockDir, QStringLiteral("vendorMapping.db"));
        if (QFileInfo(path).isFile())
            FTablePath = path;
    }
    FVendorTableExists = !FTablePath.isEmpty();
}

void TVendorMapper::LoadFromDatabase()
{
    if (!FVendorTableExists)
        return;
    try {
        TTable table;
        table.SetTableName(FTablePath);
        table.SetReadOnly(true);
        table.Open();
        TField &unit = table.FieldByName(QStringLiteral("BU_ID"));
        TField &vendor = table.FieldByName(QStringLiteral("VENDORID"));
        TField &mapped = table.FieldByName(QStringLiteral("MAPPEDID"));
        for (table.First(); !table.Eof(); table.Next())
            AddVendorMap(unit.AsInteger(), vendor.AsInteger(), mapped.AsInteger());
    } catch (const std::exception &error) {
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("Can not load the supplier mapping %1. Reason: %2")
                                 .arg(FTablePath, QString::fromUtf8(error.what())));
    }
}

int TVendorMapper::FindMappedVendorID(int businessUnitID, int vendorID) const
{
    const TVendorMap *map = slPosList.value(Key(businessUnitID, vendorID));
    return map && map->VendorID == vendorID ? map->MappedID : vendorID;
}

int TVendorMapper::AddVendorMap(int businessUnitID, int vendorID, int mappedID)
{
    auto map = std::make_unique<TVendorMap>(TVendorMap{businessUnitID, vendorID, mappedID});
    const QString key = Key(businessUnitID, vendorID);
    if (!slPosList.contains(key))
        slPosList.insert(key, map.get());
    VendorMapList.push_back(std::move(map));
    return int(std::distance(slPosList.begin(), slPosList.find(key)));
}

TVendorMapper *VendorMapper()
{
    if (!TheVendorMapper) {
        TheVendorMapper = std::make_unique<TVendorMapper>();
        TheVendorMapper->Init(DravikSettings().StartOptions().IniPath, DravikSettings().StockPath);
        TheVendorMapper->LoadFromDatabase();
    }
    return TheVendorMapper.get();
}

void FreeVendorMapper()
{
    TheVendorMapper.reset();
}
