#include "sales-documents/SalesDocumentsModule.h"

#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "sales-documents/SalesDocumentViews.h"

void RegisterSalesDocumentsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("SalesDocuments"));
    TallricForms::RegisterPageClass(QStringLiteral("TOffersView"), [](QWidget *owner) { return new TOffersView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TOrdersView"), [](QWidget *owner) { return new TOrdersView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TPackagesView"), [](QWidget *owner) { return new TPackagesView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TDeliveryView"), [](QWidget *owner) { return new TDeliveryView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TInvoiceView"), [](QWidget *owner) { return new TInvoiceView(owner); });
}
