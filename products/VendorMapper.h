#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// In business unit BU_ID, supplier VendorID is known as MappedID.
struct TVendorMap {
    int BU_ID = 0;
    int VendorID = 0;
    int MappedID = 0;
};

// The supplier numbers each business unit uses for the suppliers, from vendorMapping.db of the
// stock folder. A loaded mapping always applies.
class TVendorMapper {
public:
    // Finds the stock folder: the StockDir of the Sales.ini in `iniFolder` (the folder the switch
    // PATH named, empty when the program was started without it), else `stockDir` (the data
    // module's stock folder).
    void Init(const QString &iniFolder, const QString &stockDir);
    // Reads the mapping table when it exists. A table that cannot be read keeps the rows read
    // before the error, which is logged.
    void LoadFromDatabase();

    // The supplier's number in that business unit: its mapped number, or the number itself.
    int FindMappedVendorID(int businessUnitID, int vendorID) const;
    // Adds a mapping; a unit and supplier mapped before keep their first mapping. The key's
    // position among the sorted keys.
    int AddVendorMap(int businessUnitID, int vendorID, int mappedID);

    bool VendorTableExists() const { return FVendorTableExists; }
    const QString &StockDir() const { return FStockDir; }

private:
    static QString Key(int businessUnitID, int vendorID);

    std::vector<std::unique_ptr<TVendorMap>> VendorMapList;
    QMap<QString, TVendorMap *> slPosList;   // "unit=supplier"
    QString FStockDir;
    QString FTablePath;
    bool FVendorTableExists = false;
};

// The program's mapper, made and loaded on first call from the program's arguments and the data
// module's stock folder. Main thread only.
TVendorMapper *VendorMapper();
void FreeVendorMapper();
