#include "purchasing/PurchasingModule.h"

#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "purchasing/deliveries/ComplaintEditor.h"
#include "purchasing/deliveries/DeliveryViewForm.h"
#include "purchasing/invoices/VendorInvForm.h"
#include "purchasing/orders/MakeOrderByHistory.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderInfoLoader.h"
#include "purchasing/orders/OrdersView.h"
#include "purchasing/stock/StockCheckingView.h"
#include "purchasing/stock/StockLevelsForm.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/StockRestForm.h"
#include "purchasing/stock/StocksView.h"
#include "purchasing/stock/TransferViewForm.h"
#include "purchasing/suppliers/SupplierView.h"

void RegisterPurchasingModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Purchasing"));
    TallricForms::RegisterPageClass("TStocksView", [](QWidget *owner) { return new TStocksView(owner); });
    TallricForms::RegisterPageClass("TStockLevelsForm", [](QWidget *owner) { return new TStockLevelsForm(owner); });
    TallricForms::RegisterPageClass("TStockRestForm", [](QWidget *owner) { return new TStockRestForm(owner); });
    TallricForms::RegisterPageClass("TNSupplierView", [](QWidget *owner) { return new TNSupplierView(owner); });
    TallricForms::RegisterPageClass("TStockCheckingView", [](QWidget *owner) { return new TStockCheckingView(owner); });
    TallricForms::RegisterPageClass("TrtDeliveryViewForm", [](QWidget *owner) { return new TrtDeliveryViewForm(owner); });
    TallricForms::RegisterPageClass("TStockTransferViewForm", [](QWidget *owner) { return new TStockTransferViewForm(owner); });
    TallricForms::RegisterPageClass("TrtOrdersView", [](QWidget *owner) { return new TrtOrdersView(owner); });
    TallricForms::RegisterPageClass("TVendorInvForm", [](QWidget *owner) { return new TVendorInvForm(owner); });
    // The ordering settings are made anew each time the data module reads Sales.ini.
    DataModuleHooks::RegisterIniReader(QStringLiteral("OrderConfig"), [](TDravikData &, TQIniFile &ini, const QString &posSection) {
        auto config = std::make_unique<TRtOrderConfig>();
        config->loadFromIni(TRtOrderConfig::MainSection(), posSection, ini);
        SetOrderConfig(std::move(config));
    });
    DataModuleHooks::Register(QStringLiteral("OrderConfig"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeOrderConfig(); });
    DataModuleHooks::Register(QStringLiteral("ComplaintEditor"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeComplaintEditor(); });
    // The alias STOCKDATA on the stock folder, kept only when the folder is a stock folder.
    DataModuleHooks::Register(QStringLiteral("StockData"), DataModuleHooks::dmsStock,
                              [](TDravikData &data) { StartStockData(data.StockPath); }, [](TDravikData &) { FreeStockData(); });
    DataModuleHooks::Register(QStringLiteral("OrderInfoLoader"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeOrderInfoLoader(); });
    // The "MakeHistoryOrder" run.
    DataModuleHooks::SetHistoryOrderBatch([](TDravikData &) { TMakeOrderByHistory::Execute(); });
}
