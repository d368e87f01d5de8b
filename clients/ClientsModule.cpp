#include "clients/ClientsModule.h"

#include "clients/ClientsDataEx.h"
#include "clients/SeekClientDlg.h"
#include "core/DataModuleHooks.h"
#include "core/ModuleRegistry.h"
#include "core/PluginExports.h"

namespace ClientsModuleDetail {

class TClientSeekForPlugins final : public IPluginClients {
public:
    int SeekClient(QWidget *owner, int clientKind) override { return ExpSeekClientDialog(owner, clientKind); }
};

} // namespace ClientsModuleDetail

void RegisterClientsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Clients"));
    // The clients are loaded by whoever needs them first; they go with the data module.
    DataModuleHooks::Register(QStringLiteral("Clients data"), DataModuleHooks::dmsLoaders, {},
                              [](TDravikData &) { FreeClientsDataEx(); });
    PluginExports::Clients().Provide(std::make_shared<ClientsModuleDetail::TClientSeekForPlugins>());
}
