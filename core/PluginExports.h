#pragma once
#include "core/Services.h"
#include "foundation/Money.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class TPosInfo;
class TProductInfo;

// What the functions exported to plug-in libraries (plugin-api/TallricPlugin.h) need of the
// feature libraries. Each feature provides its part when it registers; an export whose part
// nobody provides answers as for a record that is not there (0, false, empty).
class IPluginProducts {
public:
    virtual ~IPluginProducts() = default;
    virtual QString SupplierName(int supplierID) = 0;
    // Reloads one product from the product table into the product list.
    virtual void UpdateProductInfo(int plu) = 0;
    virtual bool PosValidityWithConcepts(int plu) = 0;
    // The product of the product list; none when there is none.
    virtual TProductInfo *Product(int plu) = 0;
    virtual int ProductNumber(const TProductInfo &product) = 0;
    virtual QString ProductName(const TProductInfo &product) = 0;
    virtual int ProductGroup(const TProductInfo &product) = 0;
    virtual Money ProductPrice(int plu, int level) = 0;
    // The product seek's choice among the products `offered` lets through, or among the products of
    // the menu planners numbered in `planners`; false when cancelled or when there is no seek.
    virtual bool SelectProducts(QList<TProductInfo *> &, const std::function<bool(int plu)> &offered)
    {
        (void)offered;
        return false;
    }
    virtual bool SelectPlannerProducts(QList<TProductInfo *> &, const QList<int> &planners)
    {
        (void)planners;
        return false;
    }
};

class IPluginPrices {
public:
    virtual ~IPluginPrices() = default;
    // A concept or business unit of 0 or less is this workstation's; none when there is no price.
    virtual std::optional<Money> LocationPrice(int plu, int level, int businessUnitID, const QDate &date, int conceptID) = 0;
    virtual std::optional<Money> ConceptPrice(int plu, int level, int conceptID) = 0;
};

class IPluginClients {
public:
    virtual ~IPluginClients() = default;
    // The client seek; the chosen client's id, 0 when cancelled.
    virtual int SeekClient(QWidget *owner, int clientKind) = 0;
};

// The rights and the regional operations managers' restriction, as plug-in libraries ask them.
class IPluginRights {
public:
    virtual ~IPluginRights() = default;
    virtual bool GetPermission(const QString &libraryName, int command) = 0;
    virtual bool PosIsValidForROM(int stationID) = 0;
    virtual bool ProdIsValidForROM(int plu) = 0;
    virtual bool ConceptIsValidForROM(int conceptID) = 0;
    virtual bool BUIsValidForROM(int businessUnitID) = 0;
};

namespace PluginExports {

TService<IPluginProducts> &Products();
TService<IPluginPrices> &Prices();
TService<IPluginClients> &Clients();
TService<IPluginRights> &Rights();
// Whether a station of the data module's station list (as the log-on reduced it) matches.
bool AnyStation(const std::function<bool(const TPosInfo &)> &match);

// The complaint editor library a plug-in announced (a file of the plug-in folder); empty when none.
QString ComplaintsEditor();
bool ComplaintsEditorLoaded();

// One exported function by name and ordinal.
struct TExport {
    int Ordinal;
    const char *Name;
    void (*Address)();
};
// The export table, ordinals 1 to 29 in order, then the interface's own functions (ordinal 0).
const QList<TExport> &Table();
// Referenced by the plug-in loader so that the exports are always part of the program.
void KeepLinked();

} // namespace PluginExports
