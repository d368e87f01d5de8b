/*
 * Works out how much of each product to make and what that uses up, and stores the result as a
 * numbered document in a month folder. A product's line is expanded from its recipe into
 * ingredient lines; an ingredient that is itself produced gets a linked line of its own, so
 * quantities run down through the levels. The list owns the lines, while the parent, child and
 * link pointers between them are plain and must be undone before a line is deleted. Lines reach
 * the document through their owner, so they join the list before being filled. Saving writes both
 * tables as one change.
 */
#include "menus/Production.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "menus/Ingredients.h"
#include "menus/MenuMaker.h"
#include "menus/MenuStructure.h"
#include "menus/MenuTables.h"
#include "menus/StockRest.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Marks a line busy while a quantity passes through it, so a cycle of stored links ends.
class TBusyLine {
public:
    // Only the guard that found the line free clears the flag again. A nested guard on the same
    // line reports Entered() false and leaves the flag to the outer one.
    explicit TBusyLine(bool &busy) : FBusy(busy), FEntered(!busy) { FBusy = true; }
    ~TBusyLine()
    {
        if (FEntered)
            FBusy = false;
    }
    bool Entered() const { return FEntered; }

private:
    bool &FBusy;
    bool FEntered;
};

// How many times the recipe is made for this quantity: 25 pieces of a recipe for 10 give 2.5. The
// recipe quantity must not be 0, which the callers check.
Money PerRecipe(int qty, int receptQty)
{
    return Money::FromInt(qty).Div(Money::FromInt(receptQty));
}

TFieldDef Number(const char *name, int digits)
{
    return TFieldDef{QString::fromLatin1(name), ftBCD, 0, digits};
}

const TDravikData *Settings()
{
    return DravikData();
}

} // namespace

// A part of a unit counts as a whole one, since too little would be made otherwise: 2.25 becomes
// 3, while 2.00 stays 2.
int RoundProductionQty(Money value)
{
    const qint64 whole = value.Raw() / Money::Scale;
    return int(value.Raw() % Money::Scale != 0 ? whole + 1 : whole);
}

// --- a line ---

TProduction::TProduction() = default;
TProduction::~TProduction() = default;

// Null until the line is in a list. The methods that expand recipes use the result unchecked, so
// they may run only on a line already added.
TProductionList *TProduction::List() const
{
    return static_cast<TProductionList *>(Owner());
}

// Adding the same child twice leaves one entry. The pointer does not own the child; the list does.
void TProduction::AppendChild(TProduction *child)
{
    if (std::find(FChildList.begin(), FChildList.end(), child) == FChildList.end())
        FChildList.push_back(child);
    child->FParent = this;
}

// Fills the line from the product's recipe, adding a line per ingredient and, through
// AddSubProduction, a further production for ingredients that are produced themselves. That method
// calls back here, so the expansion goes as deep as the recipes do.
void TProduction::SetProduct(TProductInfo *product)
{
    TProductionList &list = *List();
    FProduct = product;
    FPLU = product ? product->PLU() : FPLU;
    if (!product)
        return;
    // The stock loader is asked only inside a BeginStockUpdate/EndStockUpdate pair; outside one
    // the product keeps the stock figures it has.
    if (list.FStockUpdates > 0)
        StockInfoLoader()->Update(product);
    FDefaultPackage = list.FPackages ? list.FPackages->GetDefaultPackage(product->PLU()) : nullptr;
    FStockQty = list.GetStockRest(product->PLU());
    TProductIngredients *recipe = list.IngredientList().FindKey(product->PLU());
    FReceptQty = recipe->Qty;
    // FExpanding holds the products on the path now being expanded, so a recipe that leads back to
    // one of them is noticed. The entry is removed after the loop, which lets the same product be
    // expanded again in another branch.
    list.FExpanding.append(product);
    for (int i = 0; i < recipe->Count(); ++i) {
        const TIngredient *ingredient = recipe->Items(i);
        TProduction *line = AddIngredientLine(ingredient->Product(), ingredient->PLU(), ingredient->Qty);
        if (line->FProduct && line->FProduct->IsProduction())
            AddSubProduction(*line);
    }
    list.FExpanding.removeLast();
    // The quantity is a divisor in SetPlanQty and SetQty. With 0 they would skip the ingredients;
    // with 1 the amounts count per piece.
    if (FReceptQty == 0)
        FReceptQty = 1;
}

// Adds an ingredient line under this one. Without a product the line still carries the given
// number, but has no package or stock.
TProduction *TProduction::AddIngredientLine(TProductInfo *product, int plu, int receptQty)
{
    TProductionList &list = *List();
    auto line = std::make_unique<TProduction>();
    line->SetID(list.GetNewID());
    line->FProduct = product;
    line->FPLU = product ? product->PLU() : plu;
    line->FReceptQty = receptQty;
    // Set before list.Add, which takes a line with parent 0 for a top line and would report it as
    // an added production.
    line->SetParentID(ID());
    if (product) {
        if (list.FStockUpdates > 0)
            StockInfoLoader()->Update(product);
        line->FDefaultPackage = list.FPackages ? list.FPackages->GetDefaultPackage(product->PLU()) : nullptr;
        line->FStockQty = list.GetStockRest(product->PLU());
    }
    TProduction *added = line.get();
    AppendChild(added);
    list.Add(std::move(line));
    return added;
}

// Gives a produced ingredient its own production line and links the two in both directions:
// FRootPtr leads from the ingredient to its production, FIngrPtr back. The numbers beside the
// pointers are what the table stores.
void TProduction::AddSubProduction(TProduction &ingredient)
{
    TProductionList &list = *List();
    // If A needs B and B needs A, expanding A reaches B, whose ingredient A is still in
    // FExpanding. That ingredient line stays, without a production of its own.
    if (list.FExpanding.contains(ingredient.FProduct)) {
        // A recipe that names itself through its ingredients would never end.
        Logger()->LogError(QStringLiteral("The recipe of product %1 contains itself through product %2; it is not expanded again.")
                               .arg(FPLU)
                               .arg(ingredient.FPLU));
        return;
    }
    auto sub = std::make_unique<TProduction>();
    TProduction *line = sub.get();
    line->SetID(list.GetNewID());
    // Owned by the list from the start, so the recursive fill reaches it.
    list.Add(std::move(sub));
    line->SetProduct(ingredient.FProduct);
    line->FIngID = ingredient.ID();
    line->FIngrPtr = &ingredient;
    ingredient.FRootID = line->ID();
    ingredient.FRootPtr = line;
}

// Adds further ingredients by hand to an existing line. Their recipe quantity is 0, so scaling
// this line's recipe gives them 0.
void TProduction::AddIngredients(const QList<TProductInfo *> &products)
{
    TProductionList &list = *List();
    if (FKeepStored)
        return;
    list.BeginUpdate();
    list.BeginStockUpdate();
    for (TProductInfo *product : products) {
        if (!product)
            continue;
        TProduction *line = AddIngredientLine(product, product->PLU(), 0);
        if (product->IsProduction()) {
            // SetProduct is not running for this line, so its product is put on the path here; an
            // added ingredient whose recipe leads back to it is then stopped as usual.
            list.FExpanding.append(FProduct);
            AddSubProduction(*line);
            list.FExpanding.removeLast();
        }
    }
    list.EndStockUpdate();
    list.EndUpdate();
}

// Sets the planned quantity and scales it down through the recipe. With a recipe for 10, a plan of
// 25 gives a factor of 2.5, and an ingredient of 4 is planned at 10. Stock is not subtracted here;
// GetAdviseQty does that.
void TProduction::SetPlanQty(Money value)
{
    TBusyLine busy(FBusy);
    // A line reached again through a cycle of links is left as it is, which ends the recursion. A
    // placeholder keeps its stored figures.
    if (!busy.Entered() || FKeepStored)
        return;
    FPlanQty = RoundProductionQty(value);
    if (FReceptQty != 0) {
        const Money perRecipe = PerRecipe(FPlanQty, FReceptQty);
        for (TProduction *child : FChildList) {
            child->SetPlanQty(perRecipe * child->FReceptQty);
            // The linked production takes the ingredient's quantity as already rounded, so the two
            // lines show the same plan.
            if (child->FRootPtr)
                child->FRootPtr->SetPlanQty(Money::FromInt(child->FPlanQty));
        }
    }
    if (TProductionList *list = List())
        list->DataChanged(this);
}

// Sets the quantity to make, or for an ingredient the quantity to use, and passes it down as
// SetPlanQty does, but with stock taken into account for linked productions.
void TProduction::SetQty(Money value)
{
    TBusyLine busy(FBusy);
    if (!busy.Entered() || FKeepStored)
        return;
    FQty = RoundProductionQty(value);
    if (FReceptQty != 0) {
        const Money perRecipe = PerRecipe(FQty, FReceptQty);
        for (TProduction *child : FChildList)
            child->SetQty(perRecipe * child->FReceptQty);
    }
    // Only what the stock does not cover has to be made: 8 needed with 5 in stock asks the linked
    // production for 3. A production already done keeps its quantity.
    if (FRootPtr && !FRootPtr->FDone)
        FRootPtr->SetQty(Money::FromInt(FQty - FRootPtr->FStockQty));
    if (TProductionList *list = List())
        list->DataChanged(this);
}

// Marking a line done also marks those of its ingredients that are produced; taking the mark away
// goes the other way, up to the parent. The busy guard keeps the two directions from calling each
// other without end.
void TProduction::SetDone(bool value)
{
    TBusyLine busy(FBusy);
    if (!busy.Entered() || FKeepStored)
        return;
    FDone = value;
    if (value) {
        for (TProduction *child : FChildList)
            if (child->FProduct && child->FProduct->IsProduction())
                child->SetDone(true);
    } else if (FParent) {
        FParent->SetDone(false);
    }
    if (TProductionList *list = List())
        list->DataChanged(this);
}

// A plan of 12 with 5 in stock advises 7. When the stock covers the plan, or the line is not a
// production, the result is an empty value rather than 0.
QVariant TProduction::GetAdviseQty() const
{
    if (!FProduct || !FProduct->IsProduction())
        return {};
    const int advise = FPlanQty - FStockQty;
    return advise > 0 ? QVariant(advise) : QVariant();
}

// Quantities are held in units and converted only for display: 18 units in packages of 12 show as
// 1.5. A package without a positive content is ignored, which also avoids dividing by 0.
QVariant TProduction::Shown(int qty) const
{
    const TProductionList *list = List();
    if (list && list->FPackageView && FDefaultPackage && FDefaultPackage->Items() > 0)
        return double(qty) / double(FDefaultPackage->Items());
    return qty;
}

// The quantity columns come from the line itself and pass through Shown; the other columns are
// left to the product.
QVariant TProduction::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case pvUnits: {
        const TProductionList *list = List();
        if (list && list->FPackageView && FDefaultPackage)
            return FDefaultPackage->Name();
        return FProduct ? FProduct->GetValue(pvUnits) : QVariant();
    }
    case pvRest: return FProduct ? Shown(FProduct->Rest) : QVariant();
    case pvStockRest: return Shown(FStockQty);
    case pvRecept: return Shown(FReceptQty);
    case pvPlan: return Shown(FPlanQty);
    case pvAdvise: {
        const QVariant advise = GetAdviseQty();
        return advise.isValid() ? Shown(advise.toInt()) : QVariant();
    }
    // One quantity serves two columns: a root line shows it as the amount to produce, an
    // ingredient line as the amount to use.
    case pvToProduce: return IsRoot() ? Shown(FQty) : QVariant();
    case pvDone: return IsRoot() ? QVariant(FDone) : QVariant();
    case pvUse: return IsRoot() ? QVariant() : Shown(FQty);
    default:
        if (FProduct)
            return FProduct->GetValue(valueIndex);
        // A placeholder shows its number.
        return valueIndex == 1 ? QVariant(FPLU) : QVariant();
    }
}

// Only the done mark and the quantity can be edited, the quantity through the column that fits the
// kind of line. Text that is not a number changes nothing.
void TProduction::SetValue(int valueIndex, const QVariant &value)
{
    // A finished document and a placeholder line take no edits.
    if (FKeepStored || (List() && List()->GetReadOnly()))
        return;
    if (valueIndex == pvDone) {
        if (IsRoot())
            SetDone(value.toBool());
        return;
    }
    if ((valueIndex == pvToProduce && !IsRoot()) || (valueIndex == pvUse && IsRoot()))
        return;
    if (valueIndex != pvToProduce && valueIndex != pvUse)
        return;
    bool ok = false;
    Money typed = Money::Parse(value.toString(), &ok);
    if (!ok)
        return;
    const TProductionList *list = List();
    // Typed packages are turned into units before rounding, the reverse of Shown: 1.3 packages of
    // 6 are 7.8 units, stored as 8.
    if (list && list->FPackageView && FDefaultPackage && FDefaultPackage->Items() > 0)
        typed = typed * FDefaultPackage->Items();
    // Up to a whole unit (the ceiling).
    const qint64 whole = typed.Raw() / Money::Scale + (typed.Raw() % Money::Scale > 0 ? 1 : 0);
    SetQty(Money::FromInt(whole));
}

// Stored as 1 for done, 0 for not done and -1 for a line that is not a production. A placeholder
// returns the value it was loaded with, so saving does not alter it.
int TProduction::StoredDone() const
{
    if (FKeepStored)
        return FStoredDone;
    if (!FProduct || !FProduct->IsProduction())
        return -1;
    return FDone ? 1 : 0;
}

void TProduction::SaveToDataSet(TTable &lines) const
{
    lines.FieldByName(QStringLiteral("ID")).SetAsInteger(ID());
    lines.FieldByName(QStringLiteral("PARENTID")).SetAsInteger(ParentID());
    lines.FieldByName(QStringLiteral("PLU")).SetAsInteger(FPLU);
    lines.FieldByName(QStringLiteral("QTY")).SetAsInteger(FQty);
    lines.FieldByName(QStringLiteral("RECQTY")).SetAsInteger(FReceptQty);
    lines.FieldByName(QStringLiteral("PLANQTY")).SetAsInteger(FPlanQty);
    lines.FieldByName(QStringLiteral("DONE")).SetAsInteger(StoredDone());
    // When a link could not be resolved after loading, the stored number is written back instead
    // of being lost.
    lines.FieldByName(QStringLiteral("ROOTLNK")).SetAsInteger(FRootPtr ? FRootPtr->ID() : FRootID);
    lines.FieldByName(QStringLiteral("PRDLNK")).SetAsInteger(FIngrPtr ? FIngrPtr->ID() : FIngID);
}

// Returns false when the product is no longer known. The line then becomes a placeholder, which
// keeps its stored figures and refuses changes through FKeepStored. Links are read as numbers
// only; ResolveLinks turns them into pointers.
bool TProduction::LoadFromDataSet(TTable &lines)
{
    SetID(lines.FieldByName(QStringLiteral("ID")).AsInteger());
    SetParentID(lines.FieldByName(QStringLiteral("PARENTID")).AsInteger());
    FPLU = lines.FieldByName(QStringLiteral("PLU")).AsInteger();
    TProductsList *products = ProductsList();
    FProduct = products ? products->SeekProduct(FPLU) : nullptr;
    FQty = lines.FieldByName(QStringLiteral("QTY")).AsInteger();
    FReceptQty = lines.FieldByName(QStringLiteral("RECQTY")).AsInteger();
    FPlanQty = lines.FieldByName(QStringLiteral("PLANQTY")).AsInteger();
    FStoredDone = lines.FieldByName(QStringLiteral("DONE")).AsInteger();
    FDone = FProduct && IsRoot() && FStoredDone == 1;
    FRootID = lines.FieldByName(QStringLiteral("ROOTLNK")).AsInteger();
    FIngID = lines.FieldByName(QStringLiteral("PRDLNK")).AsInteger();
    FKeepStored = FProduct == nullptr;
    return FProduct != nullptr;
}

// --- the document ---

TProductionList::TProductionList()
    : TqObjectList(ItemClassOf<TProduction>()),
      FDataSource(std::make_unique<TqTreeDataSource>(this)),
      FHeaderTable(std::make_unique<TTable>()),
      FLinesTable(std::make_unique<TTable>())
{
    const TDravikData *data = Settings();
    FStockRest = std::make_unique<TStockRest>(data ? data->StockPath : QString());
    // Packages are optional. After an error FPackages is null, which its users check, and
    // quantities are shown in units.
    try {
        FPackages = ProductPackageList();
        FPackages->CheckLoaded();
    } catch (const std::exception &error) {
        FPackages = nullptr;
        Logger()->LogError(QStringLiteral("The production shows no packages: %1").arg(QString::fromUtf8(error.what())));
    }
}

TProductionList::~TProductionList()
{
    // The data source was built on this list, so it goes before the lines are cleared.
    FDataSource.reset();
    Clear();
}

// The list of added productions points at lines about to be deleted, so it is emptied first. Line
// numbers start again because they are unique only within a document.
void TProductionList::Clear()
{
    FAddedProduction.clear();
    TqObjectList::Clear();
    FDetailID = 0;
}

// Raises the counter to the highest number seen, so lines added after loading do not reuse a
// stored number.
void TProductionList::SetNewID(int id)
{
    FDetailID = std::max(FDetailID, id);
}

// Takes ownership of the line. Lines with parent 0 are collected for AddProducts and
// LoadFromPlaner to return, and that includes the linked productions made by AddSubProduction.
TProduction *TProductionList::Add(std::unique_ptr<TProduction> line)
{
    TProduction *added = line.get();
    TqObjectList::Add(std::move(line));
    if (added->ParentID() == 0)
        FAddedProduction.append(added);
    return added;
}

TIngredientList &TProductionList::IngredientList()
{
    if (!FIngredientList)
        FIngredientList = std::make_unique<TIngredientList>();
    return *FIngredientList;
}

// Made on first use for the document's date at that moment, or today if it has none; later calls
// return the same object.
TDoduZadod &TProductionList::DoduZadod()
{
    if (!FDoduZadod)
        FDoduZadod = std::make_unique<TDoduZadod>(true, FDate.isValid() ? FDate : QDate::currentDate());
    return *FDoduZadod;
}

// Calls may be nested: only the outermost pair reaches the stock loader. Every begin needs its
// end, or the loader's update stays open.
void TProductionList::BeginStockUpdate()
{
    if (FStockUpdates++ == 0)
        StockInfoLoader()->BeginUpdate();
}

void TProductionList::EndStockUpdate()
{
    if (--FStockUpdates == 0)
        StockInfoLoader()->EndUpdate();
}

TProduction *TProductionList::FindRootLine(const TProductInfo *product) const
{
    for (int i = 0; i < Count(); ++i) {
        TProduction *line = Items(i);
        if (line->IsRoot() && line->FProduct == product)
            return line;
    }
    return nullptr;
}

// Returns the product's line, reusing one that is already there. The result is null for a product
// that is not produced or whose recipe yields no ingredient lines.
TProduction *TProductionList::InternalAddProduct(TProductInfo *product)
{
    if (!product || !product->IsProduction())
        return nullptr;
    if (TProduction *existing = FindRootLine(product))
        return existing;
    auto line = std::make_unique<TProduction>();
    TProduction *root = line.get();
    line->SetID(GetNewID());
    // In the list while it is filled, so that its lines find their document; taken out again when
    // the recipe gave it nothing to make.
    Add(std::move(line));
    root->SetProduct(product);
    if (root->GetCount() == 0) {
        FAddedProduction.removeOne(root);
        const int id = root->ID();
        DeleteObject(root);
        // The number is given back only when it was the last one handed out; otherwise lowering
        // the counter could repeat a number in use.
        if (FDetailID == id)
            --FDetailID;
        return nullptr;
    }
    return root;
}

// The result holds the lines added by this call, linked productions included. A product that
// already had its line is not in it.
QList<TProduction *> TProductionList::AddProducts(const QList<TProductInfo *> &products)
{
    FAddedProduction.clear();
    if (products.isEmpty())
        return {};
    BeginUpdate();
    BeginStockUpdate();
    for (TProductInfo *product : products)
        InternalAddProduct(product);
    EndStockUpdate();
    EndUpdate();
    return FAddedProduction;
}

QList<TProduction *> TProductionList::LoadFromPlaner(const QDate &date)
{
    FAddedProduction.clear();
    BeginUpdate();
    BeginStockUpdate();
    if (TDayMenu *day = DoduZadod().GetDayMenu(date)) {
        std::vector<std::unique_ptr<TMenuEntrance>> entrances;
        day->GetEntrances(entrances);
        for (const auto &entrance : entrances) {
            TProduction *line = InternalAddProduct(entrance->Product());
            if (!line)
                continue;
            // The plan comes first because the advice is worked out from it: a plan of 12 with 5
            // in stock sets 7 to produce, and a covered plan sets 0.
            line->SetPlanQty(Money::FromInt(entrance->Qty()));
            const QVariant advise = line->GetAdviseQty();
            line->SetQty(Money::FromInt(advise.isValid() ? advise.toInt() : 0));
        }
    }
    EndStockUpdate();
    EndUpdate();
    return FAddedProduction;
}

void TProductionList::SetPackageView(bool value)
{
    if (FPackageView == value)
        return;
    FPackageView = value;
    DataChanged();
}

int TProductionList::GetStockRest(int plu) const
{
    const TDravikData *data = Settings();
    return FStockRest->Value(data ? data->Warehouse : 0, plu);
}

void TProductionList::UpdateStockData()
{
    // Refreshed before the loop, since GetStockRest reads from this object.
    FStockRest->Refresh();
    BeginStockUpdate();
    for (int i = 0; i < Count(); ++i) {
        TProduction *line = Items(i);
        if (!line->FProduct)
            continue;
        StockInfoLoader()->Update(line->FProduct);
        line->FStockQty = GetStockRest(line->FPLU);
    }
    EndStockUpdate();
    DataChanged();
}

// Deletes a line with its ingredients and the productions linked to them, deepest first.
// `deleting` holds the lines already begun, so a cycle of links does not delete one twice.
void TProductionList::DeleteLine(TProduction *line, std::vector<TProduction *> &deleting)
{
    if (!line || std::find(deleting.begin(), deleting.end(), line) != deleting.end())
        return;
    deleting.push_back(line);
    // Runs over a copy, because each deleted child removes itself from FChildList.
    for (TProduction *child : std::vector<TProduction *>(line->FChildList))
        DeleteLine(child, deleting);
    if (line->FRootPtr)
        DeleteLine(line->FRootPtr, deleting);
    // The ingredient line this production served may outlive it, so both its pointer and its
    // stored number are cleared.
    if (line->FIngrPtr) {
        line->FIngrPtr->FRootPtr = nullptr;
        line->FIngrPtr->FRootID = 0;
    }
    if (line->FParent) {
        auto &siblings = line->FParent->FChildList;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), line), siblings.end());
    }
    // Lines that pointed at it forget it.
    for (TProduction *child : line->FChildList)
        child->FParent = nullptr;
    if (line->FRootPtr)
        line->FRootPtr->FIngrPtr = nullptr;
    FAddedProduction.removeOne(line);
    DeleteObject(line);
}

void TProductionList::DeleteProduction(TProduction *line)
{
    BeginUpdate();
    std::vector<TProduction *> deleting;
    DeleteLine(line, deleting);
    EndUpdate();
}

bool TProductionList::GetDone() const
{
    for (int i = 0; i < Count(); ++i) {
        const TProduction *line = Items(i);
        if (line->FDone && line->FProduct && line->FProduct->IsProduction())
            return true;
    }
    return false;
}

// Finishes the document by saving it with state 1. If the save fails the state goes back to 0, so
// the document can still be edited. A finished document is not saved again.
bool TProductionList::SetReadOnly()
{
    if (FState != 0)
        return true;
    FState = 1;
    if (SaveToDataSet())
        return true;
    FState = 0;
    return false;
}

// --- tables ---

void TProductionList::CreateHeaderTable(const QString &folder)
{
    TTable table;
    MenuTables::Bind(table, folder, HeaderTableName());
    TFieldDefs &defs = table.FieldDefs();
    defs.Add(Number("ID", 10));
    defs.Add(Number("STATION", 10));
    defs.Add(QStringLiteral("DAY"), ftDate);
    defs.Add(QStringLiteral("TIME"), ftString, 8);
    defs.Add(Number("CREATEBY", 10));
    defs.Add(Number("STATE", 6));
    defs.Add(Number("STOCKHNLD", 6));
    // OpenTable selects this index, and the searches by document number depend on it.
    table.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
    table.IndexDefs().Add(QStringLiteral("DAY"), QStringLiteral("DAY"));
    CreateDBFTable(table);
}

void TProductionList::CreateLinesTable(const QString &folder)
{
    TTable table;
    MenuTables::Bind(table, folder, LinesTableName());
    TFieldDefs &defs = table.FieldDefs();
    for (const char *name : {"DOCID", "ID", "PARENTID", "PLU", "QTY", "RECQTY", "PLANQTY"})
        defs.Add(Number(name, 10));
    defs.Add(Number("DONE", 6));
    for (const char *name : {"ROOTLNK", "PRDLNK", "STOCKHNLD"})
        defs.Add(Number(name, 10));
    // Not one entry per document but one per line; DocumentRows and LoadFromDB set their range on
    // it.
    table.IndexDefs().Add(QStringLiteral("DOCID"), QStringLiteral("DOCID"));
    CreateDBFTable(table);
}

// Records, logs and shows the error. The result is always false, so callers can return it
// directly.
bool TProductionList::Fail(const QString &text)
{
    FLastError = text;
    Logger()->LogError(text);
    MessageBoxes::ShowError(text, MessageBoxes::CancelButton);
    return false;
}

// Opens one of the two tables, or keeps it if it is already open in that folder; another month
// means closing and binding it anew. With `create` false a missing table gives false without a
// message.
bool TProductionList::OpenTable(TTable &table, const QString &folder, const QString &name, bool create, bool header)
{
    if (table.Active() && QDir(table.DatabaseName()) == QDir(folder))
        return true;
    table.Close();
    MenuTables::Bind(table, folder, name);
    try {
        if (!table.Exists()) {
            if (!create)
                return false;
            header ? CreateHeaderTable(folder) : CreateLinesTable(folder);
        }
        table.Open();
        MenuTables::UseIndex(table, header ? QStringLiteral("ID") : QStringLiteral("DOCID"));
    } catch (const Exception &error) {
        table.Close();
        return Fail(MenuTables::ErrorText(QStringLiteral("open %1").arg(name), table, error));
    }
    return true;
}

bool TProductionList::OpenData(const QString &folder, bool create)
{
    // Cleared first, so that after a false result an empty FLastError means that nothing was there
    // and a filled one that the user has seen the reason.
    FLastError.clear();
    if (folder.isEmpty())
        return Fail(CanNotText(QStringLiteral("open the production"), QStringLiteral("The results folder is not set.")));
    // With `create` the folder is made, missing parent folders included. Without it a missing
    // folder is no error to show.
    if (!QDir(folder).exists() && !(create && QDir().mkpath(folder)))
        return create ? Fail(CanNotText(QStringLiteral("open the production"), QStringLiteral("The folder %1 can not be made.").arg(folder)))
                      : false;
    return OpenTable(*FHeaderTable, folder, HeaderTableName(), create, true)
           && OpenTable(*FLinesTable, folder, LinesTableName(), create, false);
}

void TProductionList::StageHeader(TTable &header, int docID, TTableChange &change)
{
    // The numbers differ only for a document not saved before, since FDocID is set after the
    // commit. That one needs a complete header row.
    if (docID != FDocID) {
        const TDravikData *data = Settings();
        header.Append();
        StageOrCancel(header, change, [&] {
            header.FieldByName(QStringLiteral("ID")).SetAsInteger(docID);
            header.FieldByName(QStringLiteral("STATION")).SetAsInteger(data ? data->StationID : 0);
            header.FieldByName(QStringLiteral("DAY")).SetAsDate(FDate);
            header.FieldByName(QStringLiteral("TIME")).SetAsString(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
            header.FieldByName(QStringLiteral("CREATEBY")).SetAsInteger(data ? data->CurrentUserID : 0);
            header.FieldByName(QStringLiteral("STATE")).SetAsInteger(FState);
        });
        return;
    }
    // For a stored document only the state can change here, so an open one needs no header write.
    if (FState == 0)
        return;
    header.Refresh();
    if (!header.FindKey({FDocID}))
        throw EMenuTableError(CanNotText(QStringLiteral("save the production %1").arg(FDocID),
                                         QStringLiteral("Its row is missing in %1.").arg(header.FullPath())));
    header.Edit();
    StageOrCancel(header, change, [&] { header.FieldByName(QStringLiteral("STATE")).SetAsInteger(FState); });
}

// Collects the record numbers first and lifts the range afterwards, so the callers edit and delete
// by record number without a range in force.
std::vector<qint64> TProductionList::DocumentRows(TTable &lines, int docID)
{
    lines.Refresh();
    lines.SetRange({docID}, {docID});
    std::vector<qint64> rows;
    for (lines.First(); !lines.Eof(); lines.Next())
        rows.push_back(lines.RecNo());
    lines.CancelRange();
    return rows;
}

// Reuses the document's rows in place, appends what does not fit and deletes what is left over.
// With 5 stored rows and 3 lines, three rows are rewritten and the fifth and fourth are deleted,
// in that order.
void TProductionList::StageDetails(TTable &lines, int docID, TTableChange &change)
{
    // The document's rows, read whole before the first is staged; a new number takes over rows
    // found under it.
    const std::vector<qint64> rows = DocumentRows(lines, docID);
    std::vector<TProduction *> sorted;
    sorted.reserve(size_t(Count()));
    for (int i = 0; i < Count(); ++i)
        sorted.push_back(Items(i));
    // Sorted by number, parents come before their ingredients, which LoadFromDB relies on when it
    // looks for a parent among the lines already read.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TProduction *a, const TProduction *b) { return a->ID() < b->ID(); });
    size_t at = 0;
    for (; at < sorted.size() && at < rows.size(); ++at) {
        lines.SetRecNo(rows[at]);
        lines.Edit();
        StageOrCancel(lines, change, [&] { sorted[at]->SaveToDataSet(lines); });
    }
    for (; at < sorted.size(); ++at) {
        lines.Append();
        StageOrCancel(lines, change, [&] {
            lines.FieldByName(QStringLiteral("DOCID")).SetAsInteger(docID);
            sorted[at]->SaveToDataSet(lines);
        });
    }
    for (size_t surplus = rows.size(); surplus > at; --surplus)
        change.Delete(lines, rows[surplus - 1]);
}

bool TProductionList::SaveToDataSet()
{
    const TDravikData *data = Settings();
    const QString folder = data ? data->GetArchiveMonthFolder(FDate) : QString();
    if (!OpenData(folder, true))
        return false;
    TTable &header = *FHeaderTable;
    // Follows the table being worked on, so that the error text names the right one.
    TTable *failed = &header;
    try {
        // The lines and the header are one change, the header (the state) last. A new number is
        // the highest + 1 under the header's table lock, held until the change is written.
        std::optional<MenuTables::TTableLock> numbering;
        int docID = FDocID;
        if (docID == 0) {
            // Refreshed after locking, so numbers given out by other stations up to then are seen:
            // a highest number of 41 gives 42. The lock is declared before the change and
            // therefore outlives it.
            numbering.emplace(header);
            header.Refresh();
            docID = BiggestTableId(header, QStringLiteral("ID")) + 1;
        }
        TTableChange change(QStringLiteral("production %1 of %2").arg(docID).arg(FDate.toString(Qt::ISODate)));
        failed = FLinesTable.get();
        StageDetails(*FLinesTable, docID, change);
        failed = &header;
        StageHeader(header, docID, change);
        change.Commit();
        // Set only after the commit. A failed first save leaves 0, and the next attempt takes a
        // new number.
        FDocID = docID;
    } catch (const Exception &error) {
        if (FLinesTable->Active())
            FLinesTable->CancelRange();
        return Fail(MenuTables::ErrorText(QStringLiteral("save the production of %1").arg(FDate.toString(Qt::ISODate)), *failed, error));
    }
    return true;
}

bool TProductionList::DeleteDocument(const QDate &date, int docID)
{
    const TDravikData *data = Settings();
    const QString folder = data ? data->GetArchiveMonthFolder(date) : QString();
    // OpenData may fail without a message when the month has no tables; only then is one added
    // here.
    if (!OpenData(folder, false))   // the reason shown, or no such table
        return FLastError.isEmpty() ? Fail(CanNotText(QStringLiteral("delete the production %1").arg(docID),
                                                      QStringLiteral("The month folder %1 holds no production.").arg(folder)))
                                    : false;
    TTable &header = *FHeaderTable;
    TTable &lines = *FLinesTable;
    TTable *failed = &lines;
    try {
        TTableChange change(QStringLiteral("delete production %1 of %2").arg(docID).arg(date.toString(Qt::ISODate)));
        for (const qint64 row : DocumentRows(lines, docID))
            change.Delete(lines, row);
        failed = &header;
        header.Refresh();
        // A header that is already gone is no error; the document's lines are still deleted.
        if (header.FindKey({docID}))
            change.Delete(header, header.RecNo());
        change.Commit();
    } catch (const Exception &error) {
        lines.CancelRange();
        return Fail(MenuTables::ErrorText(QStringLiteral("delete the production %1").arg(docID), *failed, error));
    }
    return true;
}

// Needs all lines in the list, because an ingredient's link can lead to a line read after it. A
// link to the line itself is ignored, and a number that is not found leaves the pointer null.
void TProductionList::ResolveLinks()
{
    for (int i = 0; i < Count(); ++i) {
        TProduction *line = Items(i);
        if (line->FRootID != 0)
            if (TProduction *sub = FindLine(line->FRootID); sub && sub != line)
                line->FRootPtr = sub;
        if (line->FIngID != 0)
            if (TProduction *served = FindLine(line->FIngID); served && served != line)
                line->FIngrPtr = served;
    }
}

// Replaces the contents with a stored document. The result is false when it is not found, has no
// lines or can not be read; after a read error the list is empty.
bool TProductionList::LoadFromDB(int docID, const QDate &date)
{
    BeginUpdate();
    Clear();
    FDocID = 0;
    FState = 0;
    FDate = date;
    const TDravikData *data = Settings();
    bool loaded = false;
    if (OpenData(data ? data->GetArchiveMonthFolder(date) : QString(), true)) {
        TTable *failed = FHeaderTable.get();
        try {
            FHeaderTable->Refresh();
            if (FHeaderTable->FindKey({docID})) {
                const int state = FHeaderTable->FieldByName(QStringLiteral("STATE")).AsInteger();
                failed = FLinesTable.get();
                TTable &lines = *FLinesTable;
                lines.Refresh();
                lines.SetRange({docID}, {docID});
                for (lines.First(); !lines.Eof(); lines.Next()) {
                    auto line = std::make_unique<TProduction>();
                    line->LoadFromDataSet(lines);
                    // The parent has to be in the list already. The child pointer stays valid when
                    // the line is moved into the list below, since only the ownership moves.
                    if (line->ParentID() != 0)
                        if (TProduction *root = FindLine(line->ParentID()))
                            root->AppendChild(line.get());
                    // Lines with unknown products are kept as placeholders, so saving the document
                    // again does not lose them.
                    if (line->FProduct)
                        line->FDefaultPackage = FPackages ? FPackages->GetDefaultPackage(line->FPLU) : nullptr;
                    SetNewID(line->ID());
                    Add(std::move(line));
                }
                lines.CancelRange();
                ResolveLinks();
                // Taken over only once the lines are read, so a failure midway does not leave the
                // number of a half-read document.
                FDocID = docID;
                FState = state;
            }
            loaded = Count() > 0;
        } catch (const Exception &error) {
            if (FLinesTable->Active())
                FLinesTable->CancelRange();
            Clear();
            FDocID = 0;
            FState = 0;
            Fail(MenuTables::ErrorText(QStringLiteral("load the production %1 of %2").arg(docID).arg(date.toString(Qt::ISODate)),
                                       *failed, error));
        }
    }
    // Add has collected the loaded top lines as if they were new, so they are forgotten again.
    FAddedProduction.clear();
    EndUpdate();
    return loaded;
}
