#include "reports/catalogue/ReportCatalogueModule.h"

#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "reports/catalogue/CashRegisterReport.h"
#include "reports/catalogue/ClPaymentsView.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/Sales.h"
#include "reports/catalogue/TicketReportView.h"

void RegisterReportCatalogueModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportCatalogue"));
    TallricForms::RegisterPageClass(QStringLiteral("TCashRegisterReport"), [](QWidget *owner) { return new TCashRegisterReport(owner); });
    RegisterTallricReportClass(0, [](TBaseReport *owner, TSelections *viewList) { return std::make_unique<TSalesReport>(owner, viewList); });
    TallricForms::RegisterPageClass(QStringLiteral("TClPaymentsView"), [](QWidget *owner) { return new TClPaymentsView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TTicketReportView"), [](QWidget *owner) { return new TTicketReportView(owner); });
}
