#include "clients/ClientsModule.h"

#include "clients/ClData.h"
#include "clients/ClientConfigForm.h"
#include "clients/ClientsDataEx.h"
#include "clients/RepCardViewForm.h"
#include "clients/ExClientsView.h"
#include "clients/ExVisitorsView.h"
#include "clients/ExSelectedClientsView.h"
#include "clients/SeekClientDlg.h"
#include "core/DataModuleHooks.h"
#include "core/ModuleRegistry.h"
#include "core/PluginExports.h"
#include "core/Services.h"
#include "core/TallricPages.h"

namespace ClientsModuleDetail {

class TClientSeekForPlugins final : public IPluginClients {
public:
    int SeekClient(QWidget *owner, int clientKind) override { return ExpSeekClientDialog(owner, clientKind); }
};

// The sale documents' client lookup: the list of all clients, made on the first client asked for.
class TClientLookupForSales final : public IClientLookup {
public:
    bool FindClient(int id, TClientSaleTerms &terms) override
    {
        if (id <= 0)
            return false;
        const auto *client = static_cast<const TClient *>(ClientsDataEx()->ClientList().DBFindKey(id));
        if (!client)
            return false;
        terms.HasSalesTerms = client->SalesTerms() != nullptr;
        terms.Discount = client->GetDiscount();
        return true;
    }
};

} // namespace ClientsModuleDetail

void RegisterClientsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Clients"));
    // The clients are loaded by whoever needs them first; they go with the data module.
    DataModuleHooks::Register(QStringLiteral("Clients data"), DataModuleHooks::dmsLoaders, {},
                              [](TDravikData &) { FreeClientsDataEx(); });
    PluginExports::Clients().Provide(std::make_shared<ClientsModuleDetail::TClientSeekForPlugins>());
    Services().ClientLookup.Provide(std::make_shared<ClientsModuleDetail::TClientLookupForSales>());
    TallricForms::RegisterPageClass(QStringLiteral("TClientConfigForm"), TClientConfigForm::Create);
    DataModuleHooks::Register(QStringLiteral("Client configuration"), DataModuleHooks::dmsLoaders, {},
                              [](TDravikData &) { FreeClData(); });
    TallricForms::RegisterPageClass(QStringLiteral("TcxRepCardViewForm"), TcxRepCardViewForm::Create);
    TallricForms::RegisterPageClass(QStringLiteral("TExClientsView"), TExClientsView::Create);
    TallricForms::RegisterPageClass(QStringLiteral("TExVisitorsView"), TExVisitorsView::Create);
    TallricForms::RegisterPageClass(QStringLiteral("TExSelectedClientsView"), TExSelectedClientsView::Create);
}
