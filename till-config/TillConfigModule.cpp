#include "till-config/TillConfigModule.h"

#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "till-config/AccView.h"
#include "till-config/LayoutView.h"
#include "till-config/CardViewForm.h"
#include "till-config/DmConfigData.h"
#include "till-config/HwConfigForm.h"
#include "till-config/MoneyActionsView.h"
#include "till-config/PaymentList.h"
#include "till-config/PaymentsView.h"
#include "till-config/SalesIniView.h"
#include "till-config/StaffCardViewForm.h"
#include "till-config/TablesView.h"
#include "till-config/UserGroupPermissions.h"
#include "till-config/UserGroupsView.h"
#include "till-config/UserInfo.h"
#include "till-config/UserList.h"

void RegisterTillConfigModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("TillConfig"));
    TallricForms::RegisterPageClass("TAccViewForm", [](QWidget *owner) { return new TAccViewForm(owner); });
    TallricForms::RegisterPageClass("TLayoutView", [](QWidget *owner) { return new TLayoutView(owner); });
    TallricForms::RegisterPageClass("TcxCardViewForm", [](QWidget *owner) { return new TcxCardViewForm(owner); });
    TallricForms::RegisterPageClass("TStaffCardViewForm", [](QWidget *owner) { return new TStaffCardViewForm(owner); });
    TallricForms::RegisterPageClass("TMoneyActionsView", [](QWidget *owner) { return new TMoneyActionsView(owner); });
    TallricForms::RegisterPageClass("TPaymentsViewForm", [](QWidget *owner) { return new TPaymentsViewForm(owner); });
    TallricForms::RegisterPageClass("THwConfigForm", [](QWidget *owner) { return new THwConfigForm(owner); });
    DataModuleHooks::Register(QStringLiteral("Users"), DataModuleHooks::dmsLoaders, AttachUsersToDataModule,
                              [](TDravikData &data) { data.SetUserDirectory(nullptr); });
    RegisterUserRightsExports();
    // The payment methods read the module's data folder and stations.
    // The hardware configuration that the till files are written from.
    DataModuleHooks::Register(QStringLiteral("ConfigData"), DataModuleHooks::dmsLoaders,
                              [](TDravikData &data) { StartConfigData(data.ConfigPath); }, [](TDravikData &) { StopConfigData(); });
    DataModuleHooks::Register(QStringLiteral("Payments"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreePayments(); });
    TallricForms::RegisterPageClass("TUserGroupsView", [](QWidget *owner) { return new TUserGroupsView(owner); });
    TallricForms::RegisterPageClass("TTablesView", [](QWidget *owner) { return new TTablesView(owner); });
    TallricForms::RegisterPageClass("TSalesIniForm", [](QWidget *owner) { return new TSalesIniForm(owner); });
    TallricForms::RegisterPageClass("TcxUserList", [](QWidget *owner) { return new TcxUserList(owner); });
}
