#include "products/ProductsModule.h"

#include "core/AppForm.h"
#include "core/DataModuleHooks.h"
#include "core/DataModuleTables.h"
#include "core/DravikData.h"
#include "core/ModuleRegistry.h"
#include "core/PluginExports.h"
#include "core/Services.h"
#include "core/TallricPages.h"
#include "foundation/DayNumber.h"
#include "foundation/QBits.h"
#include "products/FormConceptPrices.h"
#include "products/FormNotValidProducts.h"
#include "products/FormPriceRaiseDiscount.h"
#include "products/GroupEditor.h"
#include "products/GroupsList.h"
#include "products/LocationPrices.h"
#include "products/ProductBase.h"
#include "products/ProductFilter.h"
#include "products/PriceBarCode.h"
#include "products/ProductEditor.h"
#include "products/ProductGroupsView.h"
#include "products/ProductPackages.h"
#include "products/RtImageLoader.h"
#include "products/PricePlannerView.h"
#include "products/ProductSideTables.h"
#include "products/ProductViewForm.h"
#include "products/dmConceptsU.h"
#include "products/NewPurchaseForm.h"
#include "products/ProdRestForm.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"

#include <algorithm>
#include <cmath>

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
    QString ProductCode(const QString &barcode) override
    {
        QString code = barcode;
        PriceBarDecoder().Decode(code);
        return code;
    }
};

// The seek window for the pages: the shared window for a single seek, a window of its own for a
// list. Add and Edit follow the user's rights on the products page.
class TProductSeekService : public IProductSeek {
public:
    bool SelectProduct(TProductChoice &choice) override
    {
        TakeRights();
        TRetailSeekProduct *dialog = SeekProductDialog();
        if (!choice.Group.isEmpty())
            dialog->SetSelectedGroup(choice.Group);
        TProductInfo *product = nullptr;
        if (!dialog->SeekProduct(product, int(std::llround(choice.PLU.ToDouble())), false) || !product)
            return false;
        choice.PLU = Money::FromInt(product->PLU());
        choice.Description = product->LongName;
        const TGroupData *group = GroupsList() ? GroupsList()->SeekGroup(product->Group) : nullptr;
        choice.Group = group ? group->Name() : product->strGroup;
        choice.VAT = product->VatID;
        for (int level = 1; level <= int(choice.Price.size()); ++level)
            choice.Price[size_t(level - 1)] = product->GetProductPrice(level);
        return true;
    }
    bool SelectProductList(QList<TProductInfo *> &list, bool includeNotLinked) override
    {
        TakeRights();
        TRetailSeekProduct dialog;
        return dialog.SeekProduct(list, nullptr, includeNotLinked, nullptr);
    }

private:
    static void TakeRights()
    {
        if (const TAppForm *form = AppForm()) {
            RetailSeekAddEnabled = form->SeekCanAddProducts;
            RetailSeekChangeEnabled = form->SeekCanChangeProducts;
        }
    }
};

// The price-barcode layout of the station's Sales.ini.
void SetPriceBarDecoder(const TDravikData &data)
{
    TPriceBarCodeDecoder &decoder = PriceBarDecoder();
    decoder.SetPrefix(data.PriceBarCodePrefix);
    decoder.CodeLength = data.PriceBarCodeLength;
    decoder.SeparatorLength = data.PriceBarCodeSeparatorLength;
    decoder.PriceLength = data.PriceBarCodePriceLength;
}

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
    bool SelectProducts(QList<TProductInfo *> &list, const std::function<bool(int plu)> &offered) override
    {
        return ExtSelectProduct(list, [&offered](TProductInfo *product) { return product && offered(product->PLU()); });
    }
    bool SelectPlannerProducts(QList<TProductInfo *> &list, const QList<int> &planners) override
    {
        TQBits set;
        int highest = -1;
        for (int planner : planners)
            highest = std::max(highest, planner);
        set.SetSize(highest + 1);
        set.SetBits(planners, true);
        return ExtSeekProductListPlannerFilter(list, &set);
    }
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
    Services().ProductSeek.Provide(std::make_shared<ProductsModuleDetail::TProductSeekService>());
    Services().NotValidIngredients.Provide(std::make_shared<ProductsModuleDetail::TNotValidIngredientsService>());
    PluginExports::Products().Provide(std::make_shared<ProductsModuleDetail::TPluginProductsService>());
    PluginExports::Prices().Provide(std::make_shared<ProductsModuleDetail::TPluginPricesService>());
    ModuleRegistry::RegisterModule(QStringLiteral("Products"));
    DataModuleHooks::Register(
        QStringLiteral("Groups"), DataModuleHooks::dmsLoaders,
        [](TDravikData &data) { CreateGroupList(data.DataPath); }, [](TDravikData &) { DestroyGroupList(); });
    DataModuleHooks::Register(
        QStringLiteral("Products"), DataModuleHooks::dmsLoaders,
        // A report run reads the products only when its report asks for them.
        [](TDravikData &data) { CreateProductsList(data.DataPath, TProductStation::Of(data), data.StartOptions().ReportRun); },
        [](TDravikData &) { DestroyProductsList(); });
    // Supplier conditions, barcodes, stock figures and entrance data follow the products.
    DataModuleHooks::Register(
        QStringLiteral("ProductSideTables"), DataModuleHooks::dmsLoaders,
        [](TDravikData &) { WhenProductsLoading([] { StartSideTableLoaders(LoadingProductsList()); }); },
        [](TDravikData &) { FreeSideTableLoaders(); });
    // The seek window shows the product list: it goes before the list does.
    DataModuleHooks::Register(
        QStringLiteral("ProductSeek"), DataModuleHooks::dmsLoaders,
        [](TDravikData &data) { ProductsModuleDetail::SetPriceBarDecoder(data); }, [](TDravikData &) { ReleaseProductDialog(); });
    // The package table tells which stock products may be ordered; the shared package list is
    // made on first use. A report run opens the table only when something asks.
    DataModuleHooks::Register(
        QStringLiteral("ProdPackTable"), DataModuleHooks::dmsStock,
        [](TDravikData &data) {
            OpenProdPackTable(data.Tables().ProdPackTable(), LoadingProductsList(), data.StartOptions().ReportRun);
        },
        [](TDravikData &) {
            CloseProdPackTable(LoadingProductsList());
            FreeProductPackageList();
            FreeRtImageLoader();
        });
    // The concept and location price caches and their tables' watch end with the data module.
    DataModuleHooks::Register(QStringLiteral("Concepts"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeDmConcepts(); });
    // The product editor library is loaded on its first use and closed with the data module.
    DataModuleHooks::Register(QStringLiteral("ProductEditor"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeProductEditor(); });
    ProvideProductEditorService();
    TallricForms::RegisterPageClass(QStringLiteral("TProductViewForm"), [](QWidget *owner) { return new TProductViewForm(owner); });
    // The group editor (its library, or the group dialog) lives from its first use until the data module closes.
    DataModuleHooks::Register(QStringLiteral("GroupEditor"), DataModuleHooks::dmsLoaders, {}, [](TDravikData &) { FreeGroupEditor(); });
    TallricForms::RegisterPageClass(QStringLiteral("TProductGroupsView"), [](QWidget *owner) { return new TProductGroupsView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TPricePlannerView"), [](QWidget *owner) { return new TPricePlannerView(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TNewPurchaseForm"), [](QWidget *owner) { return new TNewPurchaseForm(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TProdRestForm"), [](QWidget *owner) { return new TProdRestForm(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TFormConceptPrices"), [](QWidget *owner) { return new TFormConceptPrices(owner); });
    TallricForms::RegisterPageClass(QStringLiteral("TFormPriceRaiseDiscount"), [](QWidget *owner) { return new TFormPriceRaiseDiscount(owner); });
}
