#include "app/Modules.h"

#include "clients/ClientsModule.h"
#include "keyboards/KeyboardsModule.h"
#include "menus/MenusModule.h"
#include "products/ProductsModule.h"
#include "promotions/PromotionsModule.h"
#include "purchasing/PurchasingModule.h"
#include "reports/analysis/ReportAnalysisModule.h"
#include "reports/catalogue/ReportCatalogueModule.h"
#include "reports/framework/ReportFrameworkModule.h"
#include "sales-documents/SalesDocumentsModule.h"
#include "tickets/TicketsModule.h"
#include "till-config/TillConfigModule.h"

void RegisterModules()
{
    RegisterProductsModule();
    RegisterTicketsModule();
    RegisterTillConfigModule();
    RegisterMenusModule();
    RegisterKeyboardsModule();
    RegisterReportFrameworkModule();
    RegisterReportCatalogueModule();
    RegisterReportAnalysisModule();
    RegisterClientsModule();
    RegisterPromotionsModule();
    RegisterPurchasingModule();
    RegisterSalesDocumentsModule();
}
