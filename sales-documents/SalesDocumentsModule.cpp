#include "sales-documents/SalesDocumentsModule.h"

#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/ModuleRegistry.h"
#include "core/Services.h"
#include "core/TallricPages.h"
#include "sales-documents/Invoice.h"
#include "sales-documents/SalesDocumentViews.h"

namespace SalesDocumentsModuleDetail {

// Heard while the data module lives.
TSubscription &ProductsRead()
{
    static TSubscription subscription;
    return subscription;
}

} // namespace SalesDocumentsModuleDetail

void RegisterSalesDocumentsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("SalesDocuments"));
    TallricForms::RegisterPageClass(QStringLiteral("TOffersView"), [](QWidget *owner) { return new TOffersView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TOrdersView"), [](QWidget *owner) { return new TOrdersView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TPackagesView"), [](QWidget *owner) { return new TPackagesView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TDeliveryView"), [](QWidget *owner) { return new TDeliveryView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TInvoiceView"), [](QWidget *owner) { return new TInvoiceView(owner); });
    // An invoice acceptance a run left half done is finished at the start, once the products are
    // read (its lines need them); the batch modes leave it to the next start of the program.
    DataModuleHooks::Register(
        QStringLiteral("InvoiceAcceptances"), DataModuleHooks::dmsLoaders,
        [](TDravikData &data) {
            const TStartOptions &options = data.StartOptions();
            if (options.ReportRun || options.HistoryOrder || options.BarExport)
                return;
            SalesDocumentsModuleDetail::ProductsRead() =
                Services().ProductsLoaded.Subscribe([&data](int) { TrtInvoice::FinishAcceptances(data.InvoicePath); });
        },
        [](TDravikData &) { SalesDocumentsModuleDetail::ProductsRead().Cancel(); });
}
