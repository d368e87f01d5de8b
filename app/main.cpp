#include "Version.h"
#include "core/ModuleRegistry.h"
#include "core/TallricStartup.h"
#include "foundation/TallricGlobals.h"
#include "platform/os/Exception.h"
#include "foundation/logging.h"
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

#include <QApplication>
#include <cstdio>
#include <memory>

static void RegisterModules()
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

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("Tallric %s\n", TALLRIC_VERSION);
            return 0;
        }
    }

    Logger();   // the program log starts first: its header opens this run in the .log file
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallric"));
    QApplication::setApplicationVersion(QStringLiteral(TALLRIC_VERSION));
    std::unique_ptr<TProcessUnits> units;
    try {
        units = std::make_unique<TProcessUnits>();
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
        std::fprintf(stderr, "%s\n", qPrintable(error.Message()));
        return 1;
    }
    RegisterModules();
    ModuleRegistry::StartModules();
    return RunTallric(TStartOptions::Parse(QApplication::arguments()));
}
