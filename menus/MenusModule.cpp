#include "menus/MenusModule.h"

#include "core/DataModuleHooks.h"
#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "foundation/TallricMenuPlanners.h"
#include "menus/MenuAdditions.h"
#include "menus/MenuPlaningForm.h"
#include "menus/MenuSchedulerForm.h"
#include "menus/MenuSchema.h"
#include "menus/MenuSectionEnabler.h"
#include "menus/MenuTemplates.h"
#include "menus/MenuTemplatesForm.h"
#include "menus/ProductionForm.h"
#include "menus/PlatesViewForm.h"
#include "menus/XtraProdInfoVariableHandler.h"

void RegisterMenusModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Menus"));
    // The menu model is made on first use; it goes with the data module, before the products its
    // dishes point at.
    DataModuleHooks::Register(QStringLiteral("Menus"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeMenuModel(); });
    TallricForms::RegisterPageClass(QStringLiteral("TMenuSchedulerForm"), [](QWidget *owner) { return new TMenuSchedulerForm(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TMenuTemplatesForm"), [](QWidget *owner) { return new TMenuTemplatesForm(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TProductionForm"), [](QWidget *owner) { return new TProductionForm(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TPlatesViewForm"), [](QWidget *owner) { return new TPlatesViewForm(owner); });
    // The plate editor library stays loaded until the data module goes.
    TallricForms::RegisterPageClass(QStringLiteral("TMenuPlaningForm"), [](QWidget *owner) { return new TMenuPlaningForm(owner); });
    // The program's own menu planner is planner 1, whether or not its page is ever opened.
    TallricMenuPlanners().RegisterMenuPlanner(1, QStringLiteral("Menu planner"));
    DataModuleHooks::Register(QStringLiteral("PlateEditor"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreePlateEditor(); });
}

void FreeMenuModel()
{
    FreeMenusList();
    FreeScheduler();
    FreeMenuAdditionsList();
    FreeMenuSectionEnabler();
    FreeXtraProdInfoVariableHandler();
}
