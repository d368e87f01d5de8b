#include "products/ProductsModule.h"

#include "core/DataModuleHooks.h"
#include "core/DravikData.h"
#include "core/ModuleRegistry.h"
#include "core/PluginExports.h"
#include "core/Services.h"
#include "core/TallricPages.h"
#include "foundation/DayNumber.h"
#include "products/FormNotValidProducts.h"
#include "products/GroupEditor.h"
#include "products/GroupsList.h"
#include "products/LocationPrices.h"
#include "products/ProductBase.h"
#include "products/ProductFilter.h"
#include "products/ProductEditor.h"
#include "products/ProductGroupsView.h"
#include "products/ProductSideTables.h"
#include "products/ProductViewForm.h"
#include "products/dmConceptsU.h"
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

// What the plug-in exports ask of the products.
class TPluginProductsService : public IPluginProducts {
public:
    QString SupplierName(int supplierID) override { return ExtGetSupplierName(supplierID); }
    void UpdateProductInfo(int plu) override { ExtUpdateProductInfo(plu); }
    bool PosValidityWithConcepts(int plu) override { return ExpGetProdPosValidityWithConcepts(plu); }
    TProductInfo *Product(int plu) override { return ExpGetProduct(plu); }
    int ProductNumber(const TProductInfo &product) override { return product.PLU(); }
    QString ProductName(const TProductInfo &product) override { return product.Name(); }
    int ProductGroup(const TProductInfo &product) override { return product.Group; }
    Money ProductPrice(int plu, int level) override { return ExtProductProductPrice(plu, level); }
};

// The concept and location prices plug-ins ask for, from the price provider.
class TPluginPricesService : public IPluginPrices {
public:
    std::optional<Money> LocationPrice(int plu, int level, int businessUnitID, const QDate &date, int conceptID) override
    {
        return PriceOf(ExtGetLocationPrice(plu, level, businessUnitID, conceptID, double(DateToDayNumber(date))));
    }
    std::optional<Money> ConceptPrice(int plu, int level, int conceptID) override
    {
        return PriceOf(ExtGetConceptPrice(plu, level, conceptID));
    }

private:
    static std::optional<Money> PriceOf(const QVariant &price)
    {
        return price.isValid() ? std::optional<Money>(price.value<Money>()) : std::nullopt;
    }
};

} // namespace ProductsModuleDetail

void RegisterProductsModule()
{
    Services().ProductLookup.Provide(std::make_shared<ProductsModuleDetail::TProductLookupService>());
    Services().NotValidIngredients.Provide(std::make_shared<ProductsModuleDetail::TNotValidIngredientsService>());
    PluginExports::Products().Provide(std::make_shared<ProductsModuleDetail::TPluginProductsService>());
    PluginExports::Prices().Provide(std::make_shared<ProductsModuleDetail::TPluginPricesService>());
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
    // The concept and location price caches and their tables' watch end with the data module.
    DataModuleHooks::Register(QStringLiteral("Concepts"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeDmConcepts(); });
    DataModuleHooks::Register(QStringLiteral("ProductEditor"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeProductEditor(); });
    ProvideProductEditorService();
    TallricForms::RegisterPageClass(QStringLiteral("TProductViewForm"), [](QWidget *owner) { return new TProductViewForm(owner); });
    // The group editor (its library, or the group dialog) lives from its first use until the data module closes.
    DataModuleHooks::Register(QStringLiteral("GroupEditor"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeGroupEditor(); });
    TallricForms::RegisterPageClass(QStringLiteral("TProductGroupsView"), [](QWidget *owner) { return new TProductGroupsView(owner); });
}
