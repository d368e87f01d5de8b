#include "Version.h"
#include "core/ModuleRegistry.h"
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
#include <QLabel>
#include <QMainWindow>
#include <cstdio>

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
    RegisterModules();
    ModuleRegistry::StartModules();

    QString installation;
    for (const QString &arg : QApplication::arguments().mid(1))
        if (arg.startsWith(QLatin1String("-PATH="), Qt::CaseInsensitive)
            || arg.startsWith(QLatin1String("/PATH="), Qt::CaseInsensitive))
            installation = arg.mid(6);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tallric"));
    auto *label = new QLabel(installation.isEmpty()
                                 ? QStringLiteral("Tallric %1").arg(QStringLiteral(TALLRIC_VERSION))
                                 : QStringLiteral("Tallric %1 on %2").arg(QStringLiteral(TALLRIC_VERSION), installation));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
