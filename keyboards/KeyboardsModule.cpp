#include "keyboards/KeyboardsModule.h"

#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "keyboards/FunctView.h"
#include "keyboards/frmMainForm.h"

void RegisterKeyboardsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Keyboards"));
    TallricForms::RegisterPageClass(QStringLiteral("TKeyImageForm"), [](QWidget *owner) { return new TKeyImageForm(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TFuncViewForm"), [](QWidget *owner) { return new TFuncViewForm(owner); });
}
