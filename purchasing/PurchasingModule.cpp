#include "purchasing/PurchasingModule.h"

#include "core/DataModuleHooks.h"
#include "core/ModuleRegistry.h"
#include "purchasing/deliveries/ComplaintEditor.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderInfoLoader.h"

void RegisterPurchasingModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Purchasing"));
    // The ordering settings are made anew each time the data module reads Sales.ini.
    DataModuleHooks::RegisterIniReader(QStringLiteral("OrderConfig"), [](TDravikData &, TQIniFile &ini, const QString &posSection) {
        auto config = std::make_unique<TRtOrderConfig>();
        config->loadFromIni(TRtOrderConfig::MainSection(), posSection, ini);
        SetOrderConfig(std::move(config));
    });
    DataModuleHooks::Register(QStringLiteral("OrderConfig"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeOrderConfig(); });
    DataModuleHooks::Register(QStringLiteral("ComplaintEditor"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeComplaintEditor(); });
    DataModuleHooks::Register(QStringLiteral("OrderInfoLoader"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeOrderInfoLoader(); });
}
