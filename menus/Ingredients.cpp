#include "menus/Ingredients.h"

#include "core/DravikData.h"
#include "foundation/Money.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "menus/ChangeIngredDlg.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QSet>

namespace {

TProductInfo *ListedProduct(int plu)
{
    TProductsList *products = ProductsList();
    return products ? products->SeekProduct(plu) : nullptr;
}

} // namespace

void TIngredient::SetPLU(int value)
{
    FProduct = ListedProduct(value);
    SetID(value);
}

TProductIngredients::TProductIngredients() = default;
TProductIngredients::~TProductIngredients() = default;

void TProductIngredients::SetPLU(int value)
{
    FProduct = ListedProduct(value);
    SetID(value);
}

void TProductIngredients::Add(int plu, int qty, int newUnits, int newQty)
{
    auto item = std::make_unique<TIngredient>();
    item->SetPLU(plu);
    item->Qty = qty;
    item->NewUnits = newUnits;
    item->NewQty = newQty;
    FItems.push_back(std::move(item));
}

TIngredient *TProductIngredients::Items(int index) const
{
    return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

TIngredient *TProductIngredients::FindIngredient(int plu) const
{
    for (const auto &item : FItems)
        if (item->Product() && item->Product()->PLU() == plu)
            return item.get();
    return nullptr;
}

void TProductIngredients::Refresh()
{
    if (auto *list = dynamic_cast<TIngredientList *>(Owner()))
        list->Refresh(*this);
}

TIngredientList::TIngredientList()
    : TIngredientList(DravikData() ? (DravikData()->RetailPath.isEmpty() ? DravikData()->DataPath : DravikData()->RetailPath) : QString(),
                      DravikData() ? DravikData()->DataPath : QString())
{
}

TIngredientList::TIngredientList(const QString &retailFolder, const QString &dataFolder)
    : TqObjectList(ItemClassOf<TProductIngredients>()),
      FIngrTable(std::make_unique<TTable>()),
      FProdTable(std::make_unique<TTable>())
{
    if (const TDravikData *data = DravikData()) {
        FCheckStations = data->UsePosValidityWithConcepts;
        FStationID = data->StationID;
    }
    Open(*FIngrTable, retailFolder, QStringLiteral("rtIngredients.DBF"));
    Open(*FProdTable, dataFolder, QStringLiteral("Product.DBF"));
    if (FProdTable->Active()) {
        try {
            MenuTables::UseIndex(*FProdTable, QStringLiteral("N_PLU"));
            FQtyField = FProdTable->FindField(QStringLiteral("STLINK_QTY"));
            // Tables that name their fields otherwise keep the yield at its place in the record.
            if (!FQtyField && FProdTable->FieldCount() >= ProductTableMinFields)
                FQtyField = &FProdTable->Fields(PR_EX_STLINKQTY);
        } catch (const Exception &error) {
            Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the recipe yields"), *FProdTable, error));
            FProdTable->Close();
        }
    }
    LoadFromDataSet();
}

TIngredientList::~TIngredientList()
{
    Clear();
}

void TIngredientList::Open(TTable &table, const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return;
    MenuTables::Bind(table, folder, name);
    try {
        if (!table.Exists()) {
            Logger()->LogError(CanNotText(QStringLiteral("read the recipes"),
                                          QStringLiteral("The table %1 is missing.").arg(QDir(folder).filePath(name))));
            return;
        }
        table.Open();
    } catch (const Exception &error) {
        Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the recipes"), table, error));
    }
}

TProductIngredients *TIngredientList::FindKey(int id)
{
    if (auto *found = static_cast<TProductIngredients *>(TqObjectList::FindKey(id)))
        return found;
    auto recipe = std::make_unique<TProductIngredients>();
    recipe->SetPLU(id);
    TProductIngredients *added = recipe.get();
    Add(std::move(recipe));
    return added;
}

bool TIngredientList::RowCounts(int stockPLU) const
{
    if (!FCheckStations)
        return true;
    TProductValidity &validity = Validities().ProductValidity();
    validity.SetCurrentRecordId(stockPLU);
    return validity.GetValid(FStationID);
}

void TIngredientList::ReadRow(TProductIngredients &recipe)
{
    TTable &table = *FIngrTable;
    const int stockPLU = table.FieldByName(QStringLiteral("STOCK_PLU")).AsInteger();
    if (!RowCounts(stockPLU))
        return;
    auto intOf = [&table](const char *name) {
        TField *field = table.FindField(QString::fromLatin1(name));
        return field ? field->AsInteger() : 0;
    };
    recipe.Add(stockPLU, intOf("QTY"), intOf("NEWUNITS"), intOf("NEWQTY"));
}

void TIngredientList::ReadYield(TProductIngredients &recipe)
{
    if (!FProdTable->Active() || !FQtyField)
        return;
    if (FProdTable->FindKey({recipe.PLU()})) {
        const int qty = FQtyField->AsInteger();
        recipe.Qty = qty == 0 ? 1 : qty;
    }
}

void TIngredientList::LoadFromDataSet()
{
    if (!FIngrTable->Active())
        return;
    BeginUpdate();
    Clear();
    try {
        TTable &table = *FIngrTable;
        TField &pluField = table.FieldByName(QStringLiteral("PLU"));
        TProductIngredients *recipe = nullptr;
        for (table.First(); !table.Eof(); table.Next()) {
            const int plu = pluField.AsInteger();
            if (!recipe || recipe->PLU() != plu)
                recipe = FindKey(plu);
            ReadRow(*recipe);
        }
        for (int i = 0; i < Count(); ++i)
            ReadYield(*static_cast<TProductIngredients *>(Items(i)));
    } catch (const Exception &error) {
        // A table cut short keeps no half-read recipes.
        Clear();
        Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the recipes"), *FIngrTable, error));
    }
    EndUpdate();
}

void TIngredientList::Refresh(TProductIngredients &ingredients)
{
    ingredients.Clear();
    if (FIngrTable->Active()) {
        TTable &table = *FIngrTable;
        try {
            table.Refresh();
            MenuTables::UseIndex(table, QStringLiteral("PLU"));
            table.SetRange({ingredients.PLU()}, {ingredients.PLU()});
            for (table.First(); !table.Eof(); table.Next())
                ReadRow(ingredients);
        } catch (const Exception &error) {
            ingredients.Clear();
            Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the recipe of %1").arg(ingredients.PLU()), table, error));
        }
        table.CancelRange();
        table.SetIndexName(QString());
    }
    if (FProdTable->Active() && FQtyField) {
        try {
            FProdTable->Refresh();
            ReadYield(ingredients);
        } catch (const Exception &error) {
            Logger()->LogError(MenuTables::ErrorText(QStringLiteral("read the recipe yields"), *FProdTable, error));
        }
    }
}

int TIngredientList::ExchangedQty(int qty, const TIngredientExchange &exchange)
{
    if (exchange.SrcQty == 0)
        return qty;
    return int(DivideRounded(__int128(qty) * exchange.DstQty, exchange.SrcQty, Money::Rounding::HalfEven));
}

bool TIngredientList::Change(const TIngredientExchange &exchange)
{
    FLastError.clear();
    if (!FIngrTable->Active())
        return true;
    TTable &table = *FIngrTable;
    QList<int> changed;
    bool ok = true;
    try {
        table.Refresh();
        TField &pluField = table.FieldByName(QStringLiteral("PLU"));
        TField &stockField = table.FieldByName(QStringLiteral("STOCK_PLU"));
        TField &qtyField = table.FieldByName(QStringLiteral("QTY"));
        for (table.First(); !table.Eof(); table.Next()) {
            if (stockField.AsInteger() != exchange.SrcPLU)
                continue;
            const int plu = pluField.AsInteger();
            const TProductInfo *product = ListedProduct(plu);
            if (!product || !product->IsProduction())
                continue;
            table.Edit();
            MenuTables::PostOrCancel(table, [&] {
                stockField.SetAsInteger(exchange.DstPLU);
                qtyField.SetAsInteger(ExchangedQty(qtyField.AsInteger(), exchange));
            });
            if (!changed.contains(plu))
                changed << plu;
        }
    } catch (const Exception &error) {
        FLastError = MenuTables::ErrorText(QStringLiteral("change the ingredient %1").arg(exchange.SrcPLU), table, error);
        Logger()->LogError(FLastError);
        ok = false;
    }
    for (int plu : changed)
        Refresh(*FindKey(plu));
    return ok;
}

bool CanChangeIngredient(TIngredientExchange &exchange)
{
    TChangeIngredDlg dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetResult(exchange);
    return true;
}
