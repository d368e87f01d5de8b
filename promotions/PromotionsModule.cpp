/*
 * Registers the promotions module and its two pages by name, giving a factory for each page.
 */
#include "promotions/PromotionsModule.h"

#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "promotions/PromoView.h"
#include "promotions/VoucherTypes.h"

void RegisterPromotionsModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("Promotions"));
    // No page is built here; each call of the lambda makes a new one for the given owner.
    TallricForms::RegisterPageClass(QStringLiteral("TPromoView"), [](QWidget *owner) { return new TPromoView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TFormVoucherPage"), [](QWidget *owner) { return new TFormVoucherPage(owner); });
}
