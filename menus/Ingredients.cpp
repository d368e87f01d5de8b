#include "menus/Ingredients.h"

#include "core/DravikData.h"
#include "foundation/Money.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "menus/ChangeIngredDlg.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <limits>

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

qint64 TIngredientList::ExchangedQty(qint64 qty, const TIngredientExchange &exchange)
{
    if (exchange.SrcQty == 0)
        return qty;
    return DivideRounded(__int128(qty) * exchange.DstQty, exchange.SrcQty, Money::Rounding::HalfEven);
}

bool TIngredientList::Change(const TIngredientExchange &exchange)
{
    FLastError.clear();
    if (!FIngrTable->Active())
        return true;
    TTable &table = *FIngrTable;
    const QString action = QStringLiteral("change the ingredient %1").arg(exchange.SrcPLU);
    struct TRowChange {
        qint64 RecNo;
        int PLU;
        qint64 OldQty, NewQty;
    };
    std::vector<TRowChange> rows;
    // Every row is checked before the first is written: a replacement is stored whole or not at all.
    try {
        table.Refresh();
        TField &pluField = table.FieldByName(QStringLiteral("PLU"));
        TField &stockField = table.FieldByName(QStringLiteral("STOCK_PLU"));
        TField &qtyField = table.FieldByName(QStringLiteral("QTY"));
        for (table.First(); !table.Eof(); table.Next()) {
            if (stockField.AsLargeInt() != exchange.SrcPLU)
                continue;
            const int plu = pluField.AsInteger();
            const TProductInfo *product = ListedProduct(plu);
            if (!product || !product->IsProduction())
                continue;
            const qint64 qty = qtyField.AsLargeInt();
            const qint64 newQty = ExchangedQty(qty, exchange);
            // The recipes are read as 32-bit quantities, whatever width the field has.
            if (newQty < std::numeric_limits<qint32>::min() || newQty > std::numeric_limits<qint32>::max()
                || !qtyField.CanHold(newQty)) {
                FLastError = CanNotText(action, QStringLiteral("The recipe of product %1 would take %2 of product %3, more than the field %4 "
                                                               "of %5 holds. No recipe was changed.")
                                                    .arg(plu)
                                                    .arg(newQty)
                                                    .arg(exchange.DstPLU)
                                                    .arg(qtyField.FieldName(), QFileInfo(table.FullPath()).fileName()));
                Logger()->LogError(FLastError);
                return false;
            }
            rows.push_back({table.RecNo(), plu, qty, newQty});
        }
        QString reason;
        if (!rows.empty() && !stockField.CanHold(exchange.DstPLU, &reason)) {
            FLastError = CanNotText(action, reason + QStringLiteral(" No recipe was changed."));
            Logger()->LogError(FLastError);
            return false;
        }
    } catch (const Exception &error) {
        FLastError = MenuTables::ErrorText(action, table, error);
        Logger()->LogError(FLastError);
        return false;
    }

    // The rows are one change: a row another program holds stops the replacement before anything
    // is written.
    try {
        TTableChange change(action);
        for (const TRowChange &row : rows) {
            table.SetRecNo(row.RecNo);
            table.Edit();
            StageOrCancel(table, change, [&] {
                table.FieldByName(QStringLiteral("STOCK_PLU")).SetAsInteger(exchange.DstPLU);
                table.FieldByName(QStringLiteral("QTY")).SetAsInteger(row.NewQty);
            });
        }
        change.Commit();
    } catch (const Exception &error) {
        FLastError = MenuTables::ErrorText(action, table, error);
        Logger()->LogError(FLastError);
        return false;
    }
    QList<int> changed;
    for (const TRowChange &row : rows)
        if (!changed.contains(row.PLU))
            changed << row.PLU;
    for (int plu : changed)
        Refresh(*FindKey(plu));
    return true;
}

bool CanChangeIngredient(TIngredientExchange &exchange)
{
    TChangeIngredDlg dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetResult(exchange);
    return true;
}
