#include "keyboards/KeyboardsModule.h"

#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "keyboards/ChoiProdTreeView.h"
#include "keyboards/FuncGroupsView.h"
#include "keyboards/FunctView.h"
#include "keyboards/TchKbdEdit.h"
#include "keyboards/TchKbdView.h"
#include "keyboards/frmMainForm.h"

void RegisterKeyboardsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Keyboards"));
    TallricForms::RegisterPageClass(QStringLiteral("TKeyImageForm"), [](QWidget *owner) { return new TKeyImageForm(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TFuncViewForm"), [](QWidget *owner) { return new TFuncViewForm(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TFuncGroupsView"), [](QWidget *owner) { return new TFuncGroupsView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TChoiProdTreeView"), [](QWidget *owner) { return new TChoiProdTreeView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TTouckKbdForm"), [](QWidget *owner) { return new TTouckKbdForm(owner); });
    SetKeyboardEditorFactory([](TTouckKbdForm &owner, TTRKeyboardDef &keyboard, const TKbdEditorEvents &events) -> QWidget * {
        return new TKeyboardEditForm(owner, keyboard, events);
    });
}
