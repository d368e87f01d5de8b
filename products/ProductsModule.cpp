#include "products/ProductsModule.h"

#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/ModuleRegistry.h"
#include "core/Services.h"
#include "core/TallricPages.h"
#include "products/FormNotValidProducts.h"
#include "products/GroupEditor.h"
#include "products/GroupsList.h"
#include "products/ProductEditor.h"
#include "products/ProductGroupsView.h"
#include "products/PricePlannerView.h"
#include "products/ProductSideTables.h"
#include "products/ProductViewForm.h"
#include "products/ProductsList.h"

namespace ProductsModuleDetail {

// Products by number for the core's dialogs, from the product list.
class TProductLookupService : public IProductLookup {
public:
    bool FindProduct(int plu, TProductFacts &facts) override
    {
        TProductsList *list = ProductsList();
        TProductInfo *product = list ? list->SeekProduct(plu) : nullptr;
        if (!product)
            return false;
        facts = {product->PLU(), product->Article, product->LongName};
        return true;
    }
};

class TNotValidIngredientsService : public INotValidIngredients {
public:
    int PlateCount() override { return NotValidPlateCount(); }
    void ShowPlates() override { ShowNotValidIngredients(); }
};

} // namespace ProductsModuleDetail

void RegisterProductsModule()
{
    Services().ProductLookup.Provide(std::make_shared<ProductsModuleDetail::TProductLookupService>());
    Services().NotValidIngredients.Provide(std::make_shared<ProductsModuleDetail::TNotValidIngredientsService>());
    ModuleRegistry::RegisterModule(QStringLiteral("Products"));
    DataModuleHooks::Register(
        QStringLiteral("Groups"), DataModuleHooks::dmsLoaders,
        [](TDravikData &data) { CreateGroupList(data.DataPath); }, [](TDravikData &) { DestroyGroupList(); });
    DataModuleHooks::Register(
        QStringLiteral("Products"), DataModuleHooks::dmsLoaders,
        [](TDravikData &data) { CreateProductsList(data.DataPath, TProductStation::Of(data)); },
        [](TDravikData &) { DestroyProductsList(); });
    // Supplier conditions, barcodes, stock figures and entrance data follow the products.
    DataModuleHooks::Register(
        QStringLiteral("ProductSideTables"), DataModuleHooks::dmsLoaders,
        [](TDravikData &) { StartSideTableLoaders(LoadingProductsList()); }, [](TDravikData &) { FreeSideTableLoaders(); });
    // The product editor library is loaded on its first use and closed with the data module.
    DataModuleHooks::Register(QStringLiteral("ProductEditor"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeProductEditor(); });
    ProvideProductEditorService();
    TallricForms::RegisterPageClass(QStringLiteral("TProductViewForm"), [](QWidget *owner) { return new TProductViewForm(owner); });
    // The group editor (its library, or the group dialog) lives from its first use until the data module closes.
    DataModuleHooks::Register(QStringLiteral("GroupEditor"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeGroupEditor(); });
    TallricForms::RegisterPageClass(QStringLiteral("TProductGroupsView"), [](QWidget *owner) { return new TProductGroupsView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TPricePlannerView"), [](QWidget *owner) { return new TPricePlannerView(owner); });
}
