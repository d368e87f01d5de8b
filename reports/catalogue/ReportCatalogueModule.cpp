#include "reports/catalogue/ReportCatalogueModule.h"

#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "reports/catalogue/CashRegisterReport.h"
#include "reports/catalogue/ExploitationReport.h"
#include "reports/catalogue/ClPaymentsView.h"
#include "reports/catalogue/DetailData.h"
#include "reports/catalogue/ReportBook.h"
#include "reports/catalogue/ReportClasses.h"
#include "reports/catalogue/Sales.h"
#include "reports/catalogue/TicketReportView.h"
#include "reports/catalogue/UserReportTrust.h"
#include "reports/catalogue/Totals.h"

void RegisterReportCatalogueModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportCatalogue"));
    TallricForms::RegisterPageClass(QStringLiteral("TCashRegisterReport"), [](QWidget *owner) { return new TCashRegisterReport(owner); });
    TallricReportClasses::Register(0, [](TBaseReport *owner, TSelections *viewList) { return std::make_unique<TSalesReport>(owner, viewList); });
    TallricForms::RegisterPageClass(QStringLiteral("TClPaymentsView"), [](QWidget *owner) { return new TClPaymentsView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TTicketReportView"), [](QWidget *owner) { return new TTicketReportView(owner); });
    TallricReportClasses::Register(4, [](TBaseReport *owner, TSelections *viewList) { return std::make_unique<TDetailData>(owner, viewList); });
    ProvideUserReportTrust();
    TallricForms::RegisterPageClass(QStringLiteral("TTotalReports"), [](QWidget *owner) { return new TTotalReports(owner); });
    TallricReportClasses::Register(3, [](TBaseReport *owner, TSelections *viewList) { return std::make_unique<TExploitationReport>(owner, viewList); });
    TallricForms::RegisterPageClass(QStringLiteral("TReportBookForm"), [](QWidget *owner) { return new TReportBookForm(owner); });
}
