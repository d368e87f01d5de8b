/*
 * Holds a stock count as lines of products with counted quantities, amounts and packages to order,
 * and moves it between memory and a count table. Supplies, package names and unit names are read
 * first; MakeItem then builds a line from the product, and LoadItems lays the stored values over
 * it. The setters keep the amounts in step with quantity and price. SaveItems matches lines to
 * rows by position, so it depends on the record numbers that LoadItems noted as skipped. The data
 * sources and the filter present the lines and their packages.
 */
#include "purchasing/stock/StockCheck.h"

#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "menus/StockRest.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/GroupsList.h"
#include "products/ProductBase.h"
#include "products/ProductFilter.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"

#include <limits>

using StockTables::TStockFieldDef;

namespace {

// A half of the last place goes outward: counted in that place, 2.5 becomes 3 and -2.5 becomes -3.
constexpr Money::Rounding Nearest = Money::Rounding::HalfAwayFromZero;

Money Times(Money amount, int qty) { return amount.Mul(Money::FromInt(qty), Nearest); }

const std::vector<TStockFieldDef> &CountFields()
{
    static const std::vector<TStockFieldDef> fields = {
        {"PLU", ftInteger}, {"TECHSTOCK", ftInteger}, {"STOCKQTY", ftInteger}, {"COST", ftBCD},
        {"COSTAMOUNT", ftBCD}, {"QTY", ftInteger}, {"SALEAMOUNT", ftBCD}, {"CHECKED", ftBoolean},
        {"SALEINCL", ftBCD, 0, true}, {"SALEPRICE", ftBCD, 0, true},
    };
    return fields;
}

// The values of one record of a count table; STOCKHNLD is never written.
struct TCountRow {
    int PLU = 0, TechStock = 0, StockQty = 0, Qty = 0;
    Money Cost, CostAmount, SaleAmount, SaleIncl, SalePrice;
    bool Checked = false;
    // SaveItems uses this to leave unchanged rows unwritten. A field added here must also be
    // handled in Read, Write and SaveItems, or the comparison no longer tells whether the row
    // changed.
    bool operator==(const TCountRow &) const = default;
};

// The fields of a count table, found once; SALEINCL and SALEPRICE may be missing.
class TCountFields {
public:
    // Keeps references to the table's own fields, so Read and Write act on whatever record the
    // table stands on, and this object must not outlive the table.
    explicit TCountFields(TTable &table)
        : FPLU(Field(table, "PLU")), FTechStock(Field(table, "TECHSTOCK")), FStockQty(Field(table, "STOCKQTY")),
          FCost(Field(table, "COST")), FCostAmount(Field(table, "COSTAMOUNT")), FQty(Field(table, "QTY")),
          FChecked(Field(table, "CHECKED")), FSaleAmount(Field(table, "SALEAMOUNT")),
          FSaleIncl(table.FindField(QStringLiteral("SALEINCL"))), FSalePrice(table.FindField(QStringLiteral("SALEPRICE")))
    {
    }
    bool HasSaleIncl() const { return FSaleIncl; }
    bool HasSalePrice() const { return FSalePrice; }

    TCountRow Read() const
    {
        TCountRow row;
        row.PLU = FPLU.AsInteger();
        row.TechStock = FTechStock.AsInteger();
        row.StockQty = FStockQty.AsInteger();
        row.Cost = MoneyOf(FCost);
        row.CostAmount = MoneyOf(FCostAmount);
        row.Qty = FQty.AsInteger();
        row.Checked = FChecked.AsBoolean();
        row.SaleAmount = MoneyOf(FSaleAmount);
        if (FSaleIncl)
            row.SaleIncl = MoneyOf(*FSaleIncl);
        if (FSalePrice)
            row.SalePrice = MoneyOf(*FSalePrice);
        return row;
    }
    // Only sets field values: the caller puts the table into edit or append state before and posts
    // afterwards, as SaveItems does.
    void Write(const TCountRow &row) const
    {
        FPLU.SetAsInteger(row.PLU);
        FTechStock.SetAsInteger(row.TechStock);
        FStockQty.SetAsInteger(row.StockQty);
        FCost.SetAsCurrencyRaw(row.Cost.Raw());
        FCostAmount.SetAsCurrencyRaw(row.CostAmount.Raw());
        FQty.SetAsInteger(row.Qty);
        FChecked.SetAsBoolean(row.Checked);
        FSaleAmount.SetAsCurrencyRaw(row.SaleAmount.Raw());
        if (FSaleIncl)
            FSaleIncl->SetAsCurrencyRaw(row.SaleIncl.Raw());
        if (FSalePrice)
            FSalePrice->SetAsCurrencyRaw(row.SalePrice.Raw());
    }

private:
    static TField &Field(TTable &table, const char *name) { return table.FieldByName(QString::fromLatin1(name)); }
    static Money MoneyOf(const TField &field) { return Money::FromRaw(field.AsCurrencyRaw()); }
    TField &FPLU, &FTechStock, &FStockQty, &FCost, &FCostAmount, &FQty, &FChecked, &FSaleAmount;
    TField *FSaleIncl, *FSalePrice;
};

// Runs `body` on the whole table; a failure raises EStockCheckError naming the table.
template <class Body>
void OnCountTable(TTable &table, const QString &operation, Body body)
{
    try {
        StockTables::CheckLayout(table, CountFields());
        body();
    } catch (const EStockCheckError &) {
        // Passed on as it is, so that a message already made for the user is not wrapped a second
        // time.
        throw;
    } catch (const std::exception &error) {
        // A failure between Edit or Append and the post leaves a half-filled record pending; it is
        // dropped before the error goes up to the caller.
        if (table.State() != dsBrowse && table.Active())
            table.Cancel();
        throw EStockCheckError(StockTables::Failure(operation, table.TableName(), QString::fromUtf8(error.what())));
    }
}

// Reads a table of the folder, row by row; a table that does not read is logged and skipped.
template <class Row>
void ReadQuietly(const QString &folder, const QString &name, Row row)
{
    // Rows handled before a failure keep their effect, so a list may end up partly filled while
    // the count still opens.
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    try {
        table.SetReadOnly(true);
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            row(table);
    } catch (const std::exception &error) {
        Logger()->LogError(StockTables::Failure(QStringLiteral("read the stock count's lists"), name, QString::fromUtf8(error.what())));
    }
}

} // namespace

// --- packages

void TPackageInfo::SetPack2Order(int packages)
{
    // Both totals are worked out from QtyPack and PackagePrice as they are now, so those must be
    // set first. For example, 3 packages of 12 at 4.50 give 36 units and 13.50.
    Pack2Order = packages;
    QtyInUnits = packages * QtyPack;
    PackAmount = Times(PackagePrice, packages);
}

QVariant TPackageInfo::GetValue(int valueIndex) const
{
    // The package seek grid asks for values by these same numbers, so renumbering a case here
    // would change what its columns show.
    switch (valueIndex) {
    case 0: return SupplierName;
    case 1: return PackageName;
    case 2: return Article;
    case 3: return QtyPack;
    case 4: return QVariant::fromValue(PackagePrice);
    case 5: return PLU;
    case 6: return MinOrder;
    case 7: return Pack2Order;
    case 8: return QVariant::fromValue(PackAmount);
    case 9: return UnitName;
    case 10: return Preferred;
    default: return QVariant();
    }
}

void TPackageInfo::SetValue(int valueIndex, const QVariant &value)
{
    // The number of packages is the one value that can be edited here. A negative entry becomes 0,
    // as does text that is not a number.
    if (valueIndex == 7)
        SetPack2Order(std::max(0, value.toInt()));
    TqObject::SetValue(valueIndex, value);
}

// Adds up units, not packages: 2 packages of 6 and 1 of 10 give 22.
int TPackageInfoList::TotalOrder() const
{
    int total = 0;
    for (int i = 0; i < Count(); ++i)
        total += Items(i)->QtyInUnits;
    return total;
}

// --- lines

TStockCheckData *TStockCheckItem::Data() const { return dynamic_cast<TStockCheckData *>(Owner()); }

// Gives the line its product and one package entry per supply row of that product. The supplies
// come from the owning TStockCheckData, so a line without that owner gets the product but no
// packages. Entries are appended and nothing is cleared; MakeItem calls this on a new line.
void TStockCheckItem::SetProduct(TProductInfo *product)
{
    FProduct = product;
    const TStockCheckData *data = Data();
    if (!product || !data)
        return;
    const std::vector<TStockCheckData::TSupply> *supplies = data->SuppliesOf(product->PLU());
    if (!supplies)
        return;
    // The supplier is taken from the product's stock data, not from the supply row, so all
    // packages of one line show the same supplier.
    const QString supplier = product->StockInfo && product->StockInfo->Vendor ? product->StockInfo->Vendor->Name
                                                                             : Translate(QStringLiteral("Unknown Supplier"));
    for (const TStockCheckData::TSupply &supply : *supplies) {
        std::unique_ptr<TqObject> object = FPackageInfolist.CreateItem();
        auto *info = static_cast<TPackageInfo *>(object.get());
        info->PackageName = data->PackageName(supply.PackageID);
        info->SetName(info->PackageName);
        info->QtyPack = supply.PackQty;
        info->UnitName = data->UnitName(product->UnitsID);
        info->PackagePrice = supply.Price;
        info->SupplierName = supplier;
        info->Preferred = supply.Preferred;
        info->Article = supply.Article;
        info->PLU = product->PLU();
        FPackageInfolist.Add(std::move(object));
    }
}

Money TStockCheckItem::SaleCost() const
{
    // The rate is used as a fraction: at 0.21 a price of 12.10 gives 10.00. Without a product the
    // rate is zero and the price comes back unchanged.
    const Money rate = FProduct ? GetVatPercent(FProduct->VatID) : Money();
    return FSalePrice.Div(Money::FromInt(1) + rate, Nearest);
}

// Values the count at the product's purchase cost as MakeItem found it, whereas the cost amount
// builds on the StockCost stored in the table.
Money TStockCheckItem::PurchaseValue() const { return Times(PurchaseCost, FQty); }

// The cost of what was counted less the cost of the stock on record: with StockCost 2.00, StockQty
// 10 and a CostAmount of 14.00 for 7 pieces, the result is -6.00.
Money TStockCheckItem::CostDiff() const { return CostAmount - Times(StockCost, StockQty); }

void TStockCheckItem::SetQty(int qty)
{
    // The amounts move by the change instead of being worked out anew, so an amount that was
    // loaded or typed in keeps its deviation. Going from 4 to 6 at a cost of 2.50 turns a
    // CostAmount of 11.00 into 16.00, not 15.00.
    if (qty != FQty) {
        const int change = qty - FQty;
        CostAmount += Times(StockCost, change);
        SaleAmount += Times(SaleCost(), change);
        SaleAmountIncl += Times(FSalePrice, change);
        FQty = qty;
    }
    // Stands outside the test for a change, so entering the same quantity again still marks the
    // line. A quantity of 0 neither marks the line nor removes a mark.
    const TStockCheckData *data = Data();
    if (data && data->AutoMarkItem && FQty != 0)
        Done = true;
}

void TStockCheckItem::SetSalePrice(Money price)
{
    // The price must be stored first because SaleCost reads it. Unlike SetQty, this replaces both
    // sale amounts outright: 3 pieces at 12.10 with a rate of 0.21 give 36.30 with VAT and 30.00
    // without.
    FSalePrice = price;
    SaleAmountIncl = Times(price, FQty);
    SaleAmount = Times(SaleCost(), FQty);
}

QString TStockCheckItem::GroupName() const
{
    const TStockCheckData *data = Data();
    const int level = data ? data->GroupLevel() : 0;
    if (level <= 0)
        return QString();
    // At level 2 a path of three groups is cut to its first two, while a path of one or two groups
    // is returned whole. Level 0, or a line without an owner, has already given an empty name.
    const QStringList levels = FGroupName.split(StockCheck::GroupSeparator);
    return levels.size() <= level ? FGroupName : levels.mid(0, level).join(StockCheck::GroupSeparator);
}

QVariant TStockCheckItem::GetValue(int valueIndex) const
{
    // A line without a product shows nothing at all, not even its quantity or amounts.
    if (!FProduct)
        return QVariant();
    switch (valueIndex) {
    case scPLU: return FProduct->PLU();
    case scName: return FProduct->LongName;
    case scArticle: return FProduct->Article;
    case scBrand: return Brand;
    case scCategory: return Category;
    case scDepartment: return Department;
    case scVariety: return Variety;
    // The index is the distance from scSelector1, so these four constants must stay consecutive:
    // scSelector1 gives 0 and scSelector4 gives 3.
    case scSelector1:
    case scSelector2:
    case scSelector3:
    case scSelector4: return Selector[valueIndex - scSelector1];
    case scGroupName: return GroupName();
    case scSalePrice: return QVariant::fromValue(FSalePrice);
    case scQty: return FQty;
    case scChecked: return Done;
    case scSaleAmount: return QVariant::fromValue(SaleAmount);
    case scSaleAmountIncl: return QVariant::fromValue(SaleAmountIncl);
    case scCostAmount: return QVariant::fromValue(CostAmount);
    case scPurchaseValue: return QVariant::fromValue(PurchaseValue());
    case scQtyDiff: return QtyDiff();
    case scCostDiff: return QVariant::fromValue(CostDiff());
    default: return QVariant();
    }
}

namespace {
Money CheckMoneyOf(const QVariant &value)
{
    // A value that already holds Money is taken without a detour through text; anything else is
    // parsed from its text form.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    return Money::Parse(value.toString());
}
} // namespace

void TStockCheckItem::SetValue(int valueIndex, const QVariant &value)
{
    switch (valueIndex) {
    case scSalePrice: SetSalePrice(CheckMoneyOf(value)); break;
    case scQty: {
        // A count is never below 0 and always a stored whole number; anything else changes nothing.
        bool ok = false;
        // Read in 64 bits so that a number too large for int can be recognised instead of
        // wrapping: 3000000000 is refused and the old quantity stays.
        const qint64 count = value.toLongLong(&ok);
        if (ok && (count < 0 || count > std::numeric_limits<int>::max()))
            return;
        SetQty(int(count));
        break;
    }
    case scChecked: Done = value.toBool(); break;
    case scSaleAmount: SaleAmount = CheckMoneyOf(value); break;
    case scSaleAmountIncl: SaleAmountIncl = CheckMoneyOf(value); break;
    case scCostAmount: CostAmount = CheckMoneyOf(value); break;
    default: return;
    }
    // Reached only for the editable values, after the new one is in place; a refused count or a
    // read-only number has returned before this.
    TqObject::SetValue(valueIndex, value);
}

// --- the count

TStockCheckData::TStockCheckData(const QString &retailFolder, const QString &dataFolder)
    : TqObjectList(ItemClassOf<TStockCheckItem>()), FDataSource(std::make_unique<TStockCheckDataSource>(this))
{
    // The supplies must be in memory before the first line is made, because SetProduct copies a
    // line's packages from them.
    ReadTables(retailFolder, dataFolder);
}

TStockCheckData::TStockCheckData() : TStockCheckData(DravikSettings().RetailPath, DravikSettings().DataPath) {}

TStockCheckData::~TStockCheckData()
{
    // The source was given a pointer to this list, so it is freed while the list is still whole.
    FDataSource.reset();
}

void TStockCheckData::ReadTables(const QString &retailFolder, const QString &dataFolder)
{
    // Supplies are grouped by PLU and keep table order within a product, which is also the order
    // of the packages under a line.
    ReadQuietly(retailFolder, QStringLiteral("rtItemSupply.dbf"), [this](TTable &table) {
        TSupply supply;
        supply.PackageID = table.FieldByName(QStringLiteral("PACKAGE_ID")).AsInteger();
        supply.PackQty = table.FieldByName(QStringLiteral("PACK_QTY")).AsInteger();
        supply.Price = Money::FromRaw(table.FieldByName(QStringLiteral("PRICE")).AsCurrencyRaw());
        supply.Preferred = table.FieldByName(QStringLiteral("PREFFERED")).AsBoolean();
        supply.Article = table.FieldByName(QStringLiteral("ARTICUL")).AsString();
        FSupplies[table.FieldByName(QStringLiteral("PLU")).AsInteger()].push_back(supply);
    });
    // Makes a row handler that fills the given map. The handler keeps a reference to the map,
    // which holds because both maps are members. When an ID occurs twice, the later name wins.
    const auto names = [](QHash<int, QString> &into) {
        return [&into](TTable &table) {
            into.insert(table.FieldByName(QStringLiteral("ID")).AsInteger(), table.FieldByName(QStringLiteral("NAME")).AsString());
        };
    };
    ReadQuietly(retailFolder, QStringLiteral("rtProdPack.DBF"), names(FPackages));
    ReadQuietly(dataFolder, QStringLiteral("SALEUNITS.DBF"), names(FUnits));
}

const std::vector<TStockCheckData::TSupply> *TStockCheckData::SuppliesOf(int plu) const
{
    // Null, not an empty list, means that the product has no supply rows. Otherwise the result
    // points into FSupplies and is not a copy.
    const auto found = FSupplies.find(plu);
    return found == FSupplies.end() ? nullptr : &found->second;
}

void TStockCheckData::SetGroupLevel(int level)
{
    if (level == FGroupLevel)
        return;
    FGroupLevel = level;
    // The lines keep their full group paths and GroupName shortens them when asked, so a new level
    // needs only this notice.
    DataChanged(nullptr);
}

// Builds a line from the product's current data and adds it to the list. The product must not be
// null. LoadItems afterwards replaces the values that the count table stores.
TStockCheckItem *TStockCheckData::MakeItem(TProductInfo *product)
{
    std::unique_ptr<TqObject> object = CreateItem();
    auto *item = static_cast<TStockCheckItem *>(object.get());
    item->SetID(++FDetailID);
    item->SetProduct(product);
    item->Brand = GetSelectorName(BrandList(), product->Brand);
    item->Category = GetSelectorName(CategoryList(), product->Category);
    item->Department = GetSelectorName(DepartmentList(), product->Department);
    item->Variety = GetSelectorName(VareityList(), product->Variety);
    item->Selector[0] = GetSelectorName(Selector1List(), product->Selection1);
    item->Selector[1] = GetSelectorName(Selector2List(), product->Selection2);
    item->Selector[2] = GetSelectorName(Selector3List(), product->Selection3);
    item->Selector[3] = GetSelectorName(Selector4List(), product->Selection4);
    // A group list set on this object goes before the program-wide one; with neither, the group
    // name and the group's upmark are left out.
    TGroupsList *groups = Groups ? Groups : GroupsList();
    if (groups)
        item->SetFullGroupName(groups->FullPath(product->Group, StockCheck::GroupSeparator));
    item->Upmark = product->Upmark;
    // An upmark of zero on the product means that the group's applies: 0 with a group at 30 gives
    // 30, while a product's own 25 stays 25.
    if (item->Upmark.IsZero() && groups)
        if (const TGroupData *group = groups->SeekGroup(product->Group))
            item->Upmark = group->n_Upmark;
    // Comes after SetProduct because the amount without VAT needs the product's VAT rate.
    item->SetSalePrice(product->GetProductPrice(1));
    item->PurchaseCost = product->StockInfo ? product->StockInfo->GetCost() : Money();
    // The list owns the line from here on; the plain pointer returned is only borrowed.
    Add(std::move(object));
    return item;
}

void TStockCheckData::LoadItems(TTable &table)
{
    TProductsList *products = Products ? Products : ProductsList();
    OnCountTable(table, QStringLiteral("read the stock count"), [&] {
        const TCountFields fields(table);
        // The record numbers noted here belong to one reading of one table, so those of an earlier
        // load must go.
        FSkippedRows.clear();
        BeginUpdate();
        // Ends the update from a destructor, so that BeginUpdate is also matched when a row fails
        // to read and the error leaves the loop.
        struct TEnd {
            TStockCheckData *Data;
            ~TEnd() { Data->EndUpdate(); }
        } end{this};
        for (table.First(); !table.Eof(); table.Next()) {
            const TCountRow row = fields.Read();
            TProductInfo *product = products ? products->SeekProduct(row.PLU) : nullptr;
            // A row whose product is unknown or not valid here becomes no line. Its record number
            // is kept so that SaveItems does not take the row for a free slot and overwrite it.
            if (!product || !TCustomProductFilter::ProductValidForZezid(row.PLU)) {
                FSkippedRows.insert(table.RecNo());
                continue;
            }
            TStockCheckItem *item = MakeItem(product);
            item->TechQty = row.TechStock;
            item->StockQty = row.StockQty;
            item->StockCost = row.Cost;
            item->CostAmount = row.CostAmount;
            // Written to the field directly: SetQty would add the quantity's cost and sale value
            // to amounts that are already complete, and could mark the line as done.
            item->FQty = row.Qty;
            item->SaleAmount = row.SaleAmount;
            item->Done = row.Checked;
            if (fields.HasSaleIncl())
                item->SaleAmountIncl = row.SaleIncl;
            // Also set directly, since SetSalePrice would replace the sale amounts just read.
            // Without this column the line keeps the product's current price from MakeItem.
            if (fields.HasSalePrice())
                item->FSalePrice = row.SalePrice;
        }
    });
}

// Writes the lines over the rows that held lines, appends what does not fit and deletes what is
// left over. With countedOnly, just the lines marked done are kept. FSkippedRows must stem from
// loading this same table.
void TStockCheckData::SaveItems(TTable &table, TTableChange &change, bool countedOnly)
{
    OnCountTable(table, QStringLiteral("save the stock count"), [&] {
        const TCountFields fields(table);
        // The rows that hold lines, in table order; those not loaded are no line of this list.
        std::vector<qint64> rows, leaving;
        // Record numbers are collected before anything is written, because the writing moves the
        // table's position. A skipped row stays as it is, unless only counted lines are wanted and
        // it is not checked.
        for (table.First(); !table.Eof(); table.Next()) {
            if (!FSkippedRows.contains(table.RecNo()))
                rows.push_back(table.RecNo());
            else if (countedOnly && !fields.Read().Checked)
                leaving.push_back(table.RecNo());
        }
        // Lines and rows are paired by order, not by PLU. With five rows of which the second was
        // skipped, four slots remain: three lines fill rows 1, 3 and 4 and row 5 is deleted, while
        // six lines fill all four and append two.
        size_t next = 0;
        for (int i = 0; i < Count(); ++i) {
            const TStockCheckItem *item = Items(i);
            // A line left out uses up no slot, so the lines after it move up.
            if (countedOnly && !item->Done)
                continue;
            TCountRow row;
            row.PLU = item->Product() ? item->Product()->PLU() : 0;
            row.TechStock = item->TechQty;
            row.StockQty = item->StockQty;
            row.Cost = item->StockCost;
            row.CostAmount = item->CostAmount;
            row.Qty = item->Qty();
            row.Checked = item->Done;
            row.SaleAmount = item->SaleAmount;
            // A column the table lacks stays zero both here and in Read, so its absence does not
            // make the rows look different.
            if (fields.HasSaleIncl())
                row.SaleIncl = item->SaleAmountIncl;
            if (fields.HasSalePrice())
                row.SalePrice = item->SalePrice();
            if (next < rows.size()) {
                // The slot is used up before the comparison, so a row that needs no writing still
                // counts as taken by its line.
                table.SetRecNo(rows[next++]);
                if (fields.Read() == row)
                    continue;
                table.Edit();
            } else {
                table.Append();
            }
            fields.Write(row);
            change.Post(table);
        }
        // The slots no line has claimed join the rows to delete; when every slot was used this
        // adds nothing. Deleting comes last and goes by the record numbers collected at the start.
        leaving.insert(leaving.end(), rows.begin() + qsizetype(next), rows.end());
        for (const qint64 recNo : leaving)
            change.Delete(table, recNo);
    });
}

// A product can stand on several lines at different prices, so both must match, the price exactly.
// The first match wins, and null means there is none.
TStockCheckItem *TStockCheckData::FindProduct(const TProductInfo *product, Money salePrice) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Product() == product && Items(i)->SalePrice() == salePrice)
            return Items(i);
    return nullptr;
}

int TStockCheckData::DoneCount(bool any) const
{
    int done = 0;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Done) {
            // With `any` the answer is only 0 or 1, and the search ends at the first line that is
            // done.
            if (any)
                return 1;
            ++done;
        }
    return done;
}

void TStockCheckData::TakeStockOnHand(const TStockRest &rest, int location)
{
    // Replaces just the stock on record; the count and its amounts stay, so CostDiff shifts with
    // the new figure. Views are told once, after all lines are done.
    for (int i = 0; i < Count(); ++i)
        if (TProductInfo *product = Items(i)->Product())
            Items(i)->StockQty = rest.Value(location, product->PLU());
    DataChanged(nullptr);
}

// --- filter and grids

TStockCheckFilter::TStockCheckFilter() : FProductFilter(std::make_unique<TCustomProductFilter>()) {}

TStockCheckFilter::~TStockCheckFilter() = default;

void TStockCheckFilter::Reset() { FProductFilter->Reset(); }

bool TStockCheckFilter::Accept(TqObject *object)
{
    auto *item = dynamic_cast<TStockCheckItem *>(object);
    // A null object, one of another type or a line without a product is rejected before the
    // product filter is asked.
    return item && item->Product() && FProductFilter->Accepted(item->Product());
}

TStockCheckDataSource::TStockCheckDataSource(TStockCheckData *data, QObject *parent) : TqDataSource(data, parent)
{
    SetNativeCompare(false);
}

bool TStockCheckDataSource::GetDetailHasChildren(int recordIndex) const
{
    auto *item = dynamic_cast<TStockCheckItem *>(GetItem(recordIndex));
    return item && item->PackageInfolist().Count() > 0;
}

TPackageInfoDataSource::TPackageInfoDataSource(TStockCheckDataSource *master, QObject *parent)
    : TqDataSource(nullptr, parent), FMaster(master)
{
    SetNativeCompare(false);
}

void TPackageInfoDataSource::SetMasterRecordIndex(int recordIndex)
{
    // An index outside the master's records, such as -1 for no selection, leaves the detail source
    // without a list. Otherwise it works on the line's own package list, so edits there reach the
    // line.
    auto *item = FMaster && recordIndex >= 0 && recordIndex < FMaster->GetRecordCount()
                     ? dynamic_cast<TStockCheckItem *>(FMaster->GetItem(recordIndex))
                     : nullptr;
    SetObjectList(item ? &item->PackageInfolist() : nullptr);
}

namespace StockCheck {

void CreateCountTable(const QString &folder, const QString &name, bool withPrices)
{
    // Numbers of ten places as the count pages make them; STOCKHNLD is kept for the tills.
    struct TColumn {
        const char *Name;
        int Scale;   // -1: logical
        bool Price = false;
    };
    const TColumn columns[] = {
        {"PLU", 0}, {"TECHSTOCK", 0}, {"STOCKQTY", 0}, {"COST", 4}, {"QTY", 0}, {"COSTAMOUNT", 4},
        {"SALEAMOUNT", 4}, {"CHECKED", -1}, {"STOCKHNLD", 0}, {"SALEINCL", 4, true}, {"SALEPRICE", 4, true},
    };
    StockTables::CreateTableWhole(folder, name, [&](TTable &table) {
        for (const TColumn &column : columns) {
            // Leaves out SALEINCL and SALEPRICE, the two columns that TCountFields accepts as
            // missing.
            if (column.Price && !withPrices)
                continue;
            TFieldDef def;
            def.Name = QString::fromLatin1(column.Name);
            // COST, with scale 4, becomes a BCD field of precision 10 and size 4. CHECKED, with
            // scale -1, becomes a logical field with both at 0.
            def.DataType = column.Scale < 0 ? ftBoolean : ftBCD;
            def.Precision = column.Scale < 0 ? 0 : 10;
            def.Size = std::max(0, column.Scale);
            table.FieldDefs().Add(def);
        }
    });
}

} // namespace StockCheck
