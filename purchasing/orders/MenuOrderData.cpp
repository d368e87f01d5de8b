/*
 * Breaks planned menus down through recipes into stock products, and turns the units needed of
 * each into packages to order. Update walks the days, UpdateDay puts a day's entrances in a work
 * queue, and UpdateList takes them off one by one, books stock products as items and queues their
 * ingredients. Items read their supply conditions through tables that the owning list opens in its
 * constructor, so these come before any item. Needs are kept in units and orders in whole
 * packages; package view converts only what is shown and typed. The tree model and the detail
 * source write edits through the objects' SetValue and then announce the cells that depend on
 * them.
 */
#include "purchasing/orders/MenuOrderData.h"

#include "core/LogViewForm.h"
#include "foundation/LanguageManager.h"
#include "menus/Ingredients.h"
#include "menus/MenuMaker.h"
#include "menus/MenuStructure.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "products/PurchasePrices.h"

#include <algorithm>
#include <cmath>

namespace {

// A value that already is Money is taken as it is; anything else goes through its text, so an
// edited cell may hand over a number or a typed string.
Money MoneyOf(const QVariant &value)
{
    if (value.canConvert<Money>() && value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    return Money::Parse(value.toString());
}

// The result is never null: a table that failed to open comes back closed, and the users of it
// test Active(). The index is set inside the same try, so a table that opens but lacks its index
// is closed again and no range or key search runs in the wrong order.
std::unique_ptr<TTable> OpenReadOnly(const QString &folder, const QString &name, const QString &index)
{
    auto table = std::make_unique<TTable>();
    try {
        table->SetDatabaseName(folder);
        table->SetTableName(name);
        table->SetReadOnly(true);
        table->Open();
        table->SetIndexFieldNames(index);
    } catch (const std::exception &) {
        // Without the table the items have no conditions (or no package names).
        if (table->Active())
            table->Close();
    }
    return table;
}

// Ends the list's update bracket and the stock loader's batch, also on failure.
class TUpdateGuard {
public:
    explicit TUpdateGuard(TqObjectList &list) : FList(list)
    {
        FList.BeginUpdate();
        // The loader tells whether a batch was begun for this guard; the destructor ends only a
        // batch it began itself, and ends it before the list's bracket, in the reverse of the
        // opening order.
        FStock = StockInfoLoader()->BeginUpdate();
    }
    ~TUpdateGuard()
    {
        if (FStock)
            StockInfoLoader()->EndUpdate();
        FList.EndUpdate();
    }
    TUpdateGuard(const TUpdateGuard &) = delete;
    TUpdateGuard &operator=(const TUpdateGuard &) = delete;

private:
    TqObjectList &FList;
    bool FStock = false;
};

} // namespace

// --- TDeliveryCondition ---

QVariant TDeliveryCondition::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return Supplier ? QVariant(Supplier->Name) : QVariant();
    case 2: return PackageName;
    case 3: return Article;
    case 4: return DelivDays;
    case 5: return PackQty;
    case 6: return QVariant::fromValue(NetPrice);
    case 7: return QVariant::fromValue(UnitPrice);
    case 8: return MinQty;
    // No packages shows as an empty cell, while the amount in the next case is then a zero Money.
    case 9: return ToOrder > 0 ? QVariant(ToOrder) : QVariant();
    case 10: return QVariant::fromValue(NetPrice * ToOrder);
    case 11: return Prefered;
    default: return TqObject::GetValue(valueIndex);
    }
}

void TDeliveryCondition::SetValue(int valueIndex, const QVariant &value)
{
    if (valueIndex == 9)
        ToOrder = value.isNull() ? 0 : value.toInt();
    TqObject::SetValue(valueIndex, value);
}

// --- TMenuOrderItem ---

TMenuOrderData *TMenuOrderItem::List() const
{
    // Null when the item has no owner or its owner is another kind of list; the callers then go on
    // without setup, tables or package view.
    return dynamic_cast<TMenuOrderData *>(Owner());
}

// Need and NeedBefore are left as they are; only the ID, the conditions and the default condition
// follow the product. With a null product the ID becomes 0 and no conditions remain.
void TMenuOrderItem::SetProduct(TProductInfo *product)
{
    Product = product;
    SetID(product ? product->PLU() : 0);
    // This points into the sub-items, so it is cleared before they are destroyed.
    DefaultCondition = nullptr;
    Subitems().Clear();
    if (!product)
        return;
    // Advise reads Rest and Order from the product, so they are brought up to date before the item
    // is used.
    StockInfoLoader()->Update(product);
    TMenuOrderData *list = List();
    TTable *supply = list ? list->ItemSupTable() : nullptr;
    if (!supply || !supply->Active())
        return;
    const TOrderSetup &setup = list->Setup();
    TTable *packages = list->PackagesTable();
    // The table is in PLU order, so a range with the same number at both ends holds just this
    // product's rows. It is cancelled after the loop because all items share the table.
    supply->SetRange({product->PLU()}, {product->PLU()});
    for (supply->First(); !supply->Eof(); supply->Next()) {
        const TSupplyCondition row = ReadSupplyCondition(*supply);
        // Without a SupplierValid function every supplier is accepted.
        if (row.Deleted || (setup.SupplierValid && !setup.SupplierValid(row.VendorID)))
            continue;
        auto condition = std::make_unique<TDeliveryCondition>();
        condition->SetID(row.ID);
        condition->SetName(row.Descript);
        condition->Supplier = list->Suppliers().SeekVendor(row.VendorID);
        condition->Article = row.Article;
        condition->PackageID = row.PackageID;
        // Package 0 stands for single units and has no row in the package table. Another package
        // that is not found there leaves the name empty, but the condition stays usable.
        if (row.PackageID == 0)
            condition->PackageName = Translate(QStringLiteral("STUKS"));
        else if (packages && packages->Active() && packages->FindKey({row.PackageID}))
            condition->PackageName = packages->FieldByName(QStringLiteral("NAME")).AsString().trimmed();
        condition->PackQty = row.PackQty;
        condition->Price = row.Price;
        condition->Discount = row.Discount;
        // A zero net price falls back on the price, so that amounts are not reckoned from zero.
        condition->NetPrice = row.NettoPrice.IsZero() ? row.Price : row.NettoPrice;
        condition->NetNetPrice = row.NetNetPrice;
        condition->NetReason = row.NetReason;
        // The prices are per package: 12.00 for a package of 24 gives 0.50 a unit. Without a
        // package size the unit price stays zero, which avoids a division by zero.
        if (condition->PackQty > 0)
            condition->UnitPrice = condition->NetPrice.Div(Money::FromInt(condition->PackQty));
        condition->Prefered = row.Preferred;
        condition->MinQty = row.MinQty;
        condition->DelivDays = row.Overhead;
        // Kept before the move, since the sub-items own the condition from the next line on.
        TDeliveryCondition *added = condition.get();
        Subitems().Add(std::move(condition));
        // The first preferred condition in index order wins; further preferred ones keep their
        // mark but get no advised packages.
        if (added->Prefered && !DefaultCondition)
            DefaultCondition = added;
    }
    supply->CancelRange();
}

// With 10 needed before, 30 in the range, 12 in stock and 8 on order the advice is 20; with 50 in
// stock it is 0. A missing product counts as no stock and nothing on order.
int TMenuOrderItem::Advise() const
{
    const int rest = Product ? Product->Rest : 0;
    const int onOrder = Product ? Product->Order : 0;
    return std::max(0, NeedBefore + Need - rest - onOrder);
}

int TMenuOrderItem::GetOrdered()
{
    int units = 0;
    for (int i = 0; i < ConditionCount(); ++i)
        units += Conditions(i)->ToOrder * Conditions(i)->PackQty;
    return units;
}

// Packages put on the other conditions stay and count toward `units`; only the default condition
// takes up the difference.
void TMenuOrderItem::SetOrdered(int units)
{
    if (!DefaultCondition || DefaultCondition->PackQty <= 0)
        return;
    const int difference = units - GetOrdered();
    const int packQty = DefaultCondition->PackQty;
    // Suppose packages of 12 and 12 units ordered: asking 30 leaves 18, which is 1 package and a
    // rest of 6, so 2 are added and 36 units are ordered. Integer division cuts toward zero and
    // the rest takes the sign of the difference: going from 36 down to 18 removes just 1 package,
    // which leaves 24 and still covers the request.
    const int packages = difference / packQty + (difference % packQty > 0 ? 1 : 0);
    DefaultCondition->ToOrder = std::max(0, DefaultCondition->ToOrder + packages);
}

Money TMenuOrderItem::Amount()
{
    Money amount;
    // NetPrice is the price of a package, so it is multiplied by the packages and not by the
    // units.
    for (int i = 0; i < ConditionCount(); ++i)
        amount += Conditions(i)->NetPrice * Conditions(i)->ToOrder;
    return amount;
}

QString TMenuOrderItem::GetUnits() const
{
    const TMenuOrderData *list = List();
    if (list && list->PackageView() && DefaultCondition)
        return DefaultCondition->PackageName;
    return UnitsList(list ? list->Setup().DataPath : QString())->UnitName(Product ? Product->UnitsID : 0);
}

// With packages of 12, 30 units show as 2.5. The result is for showing only and may be a fraction,
// which is why it is Money and not a count.
Money TMenuOrderItem::GetQty(int units) const
{
    const TMenuOrderData *list = List();
    if (list && list->PackageView() && DefaultCondition && DefaultCondition->PackQty != 0)
        return Money::FromInt(units).Div(Money::FromInt(DefaultCondition->PackQty));
    return Money::FromInt(units);
}

int TMenuOrderItem::SetQty(Money shown) const
{
    const TMenuOrderData *list = List();
    Money units = shown;
    if (list && list->PackageView() && DefaultCondition && DefaultCondition->PackQty != 0)
        units = shown * DefaultCondition->PackQty;
    // In package view 2.5 packages of 12 come back as 30 units; otherwise 2.5 becomes 2 and 3.5
    // becomes 4. Once rounded to no decimals, the raw value is a whole multiple of the scale, so
    // the division loses nothing.
    return int(units.Round(0, Money::Rounding::HalfEven).Raw() / Money::Scale);
}

QVariant TMenuOrderItem::GetValue(int valueIndex) const
{
    // GetOrdered and Amount change nothing, but they reach the conditions through Subitems(),
    // which is not const.
    auto *self = const_cast<TMenuOrderItem *>(this);
    switch (valueIndex) {
    case 1: return ID();
    case 2: return Product ? QVariant(Product->Article) : QVariant();
    case 3: return Product ? QVariant(Product->LongName) : QVariant();
    case 4: return GetUnits();
    case 5: return QVariant::fromValue(GetQty(Product ? Product->Rest : 0));
    case 6: return QVariant::fromValue(GetQty(Product ? Product->Order : 0));
    case 7: return QVariant::fromValue(GetQty(NeedBefore));
    case 8: return QVariant::fromValue(GetQty(Need));
    case 9: return QVariant::fromValue(GetQty(Product ? Product->MinLevel : 0));
    case 10: return QVariant::fromValue(GetQty(Advise()));
    case 11: return QVariant::fromValue(GetQty(self->GetOrdered()));
    case 12: return QVariant::fromValue(self->Amount());
    default: return TqMasterObject::GetValue(valueIndex);
    }
}

void TMenuOrderItem::SetValue(int valueIndex, const QVariant &value)
{
    // The typed quantity becomes units first and whole packages after that, so the cell may read
    // back higher than it was typed: 30 units in packages of 12 read back as 36.
    if (valueIndex == 11)
        SetOrdered(value.isNull() ? 0 : SetQty(MoneyOf(value)));
    TqMasterObject::SetValue(valueIndex, value);
}

// --- TDetailOrderDataSource ---

void TDetailOrderDataSource::SetValue(int recordHandle, int itemHandle, const QVariant &value)
{
    // The master row is used directly as the position in the list, so it is checked on every edit;
    // with no current row the edit is dropped.
    TqObjectList *list = ObjectList();
    if (!list || MasterRecordIndex() < 0 || MasterRecordIndex() >= list->RecordCount())
        return;
    auto *item = static_cast<TMenuOrderItem *>(list->GetObject(MasterRecordIndex()));
    if (recordHandle < 0 || recordHandle >= item->ConditionCount())
        return;
    item->Conditions(recordHandle)->SetValue(itemHandle, value);
    // The item's ordered units and amount follow.
    list->DataChanged(item);
}

// --- TMenuOrderTreeModel ---

TMenuOrderTreeModel::TMenuOrderTreeModel(TMenuOrderData &data, QObject *parent) : QAbstractItemModel(parent), FData(data) {}

void TMenuOrderTreeModel::Reload()
{
    // An empty reset makes the views drop their indexes and ask for the row counts and values
    // again.
    beginResetModel();
    endResetModel();
}

// An item's index carries 0, a condition's the row of its item plus 1.
QModelIndex TMenuOrderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    // A condition below item row 4 carries 5, and parent() takes the 1 off again; without the
    // added 1, conditions of item row 0 would look like items.
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex TMenuOrderTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int TMenuOrderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return FData.Count();
    // Only column 0 of an item has children. Conditions have none, and an item row beyond the
    // present count answers 0.
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= FData.Count())
        return 0;
    return FData.Items(parent.row())->ConditionCount();
}

int TMenuOrderTreeModel::columnCount(const QModelIndex &) const
{
    // The longer of the two tag lists sets the width; in the shorter one's extra columns ObjectAt
    // finds no object and the cells stay empty.
    return int(std::max(ItemTags.size(), ConditionTags.size()));
}

// When null is returned the tag is not touched, so callers start it at 0. Rows are checked against
// the present counts because an index may be older than the list's contents.
TqObject *TMenuOrderTreeModel::ObjectAt(const QModelIndex &index, int *tag) const
{
    if (!index.isValid())
        return nullptr;
    const size_t column = size_t(index.column());
    if (index.internalId() == 0) {
        if (index.row() >= FData.Count() || column >= ItemTags.size())
            return nullptr;
        *tag = ItemTags[column];
        return FData.Items(index.row());
    }
    const int itemRow = int(index.internalId() - 1);
    if (itemRow >= FData.Count() || column >= ConditionTags.size())
        return nullptr;
    TMenuOrderItem *item = FData.Items(itemRow);
    if (index.row() >= item->ConditionCount())
        return nullptr;
    *tag = ConditionTags[column];
    return item->Conditions(index.row());
}

QVariant TMenuOrderTreeModel::data(const QModelIndex &index, int role) const
{
    int tag = 0;
    TqObject *object = ObjectAt(index, &tag);
    if (!object || tag == 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant value = object->GetValue(tag);
    // Only the display gets Money as text; an editor receives the Money itself.
    if (role == Qt::DisplayRole && value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().ToString();
    return value;
}

bool TMenuOrderTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    int tag = 0;
    TqObject *object = ObjectAt(index, &tag);
    // flags() decides what may be written, so values other than an item's 11 and a condition's 9
    // are refused here before they reach SetValue.
    if (!object || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    object->SetValue(tag, value);
    // The item's ordered units and amount follow a condition; its conditions follow the item.
    const QModelIndex item = index.internalId() == 0 ? index.siblingAtColumn(0) : index.parent();
    emit dataChanged(item, item.siblingAtColumn(columnCount() - 1));
    const int conditions = rowCount(item);
    if (conditions > 0)
        emit dataChanged(this->index(0, 0, item), this->index(conditions - 1, columnCount() - 1, item));
    return true;
}

Qt::ItemFlags TMenuOrderTreeModel::flags(const QModelIndex &index) const
{
    int tag = 0;
    if (!ObjectAt(index, &tag))
        return Qt::NoItemFlags;
    // The tag decides and not the column, so a changed tag list takes the editable cell along.
    const bool editable = index.internalId() == 0 ? tag == 11 : tag == 9;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | (editable ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

// --- TMenuOrderData ---

TMenuOrderData::TMenuOrderData(TOrderSetup setup, const QDate &today)
    : TqObjectList(ItemClassOf<TMenuOrderItem>()), FSetup(std::move(setup))
{
    // `setup` has been moved from, so everything from here on reads FSetup.
    FItemSup = OpenReadOnly(FSetup.RetailPath, QStringLiteral("rtItemSupply.DBF"), QStringLiteral("PLU"));
    FPackages = OpenReadOnly(FSetup.RetailPath, QStringLiteral("rtProdPack.DBF"), QStringLiteral("ID"));
    FSuppliers = std::make_unique<TSupplierList>();
    FSuppliers->LoadFromFolder(FSetup.StockPath);
    FDoduZadod = std::make_unique<TDoduZadod>(false, today);
    FIngredientList = std::make_unique<TIngredientList>(FSetup.RetailPath, FSetup.DataPath);
    // The sources and the tree model refer to this list, so they are made once its tables,
    // suppliers and recipes stand.
    FMasterSource = std::make_unique<TMenuOrderDataSource>(this);
    FDetailSource = std::make_unique<TDetailOrderDataSource>(this);
    FTreeModel = std::make_unique<TMenuOrderTreeModel>(*this);
}

TMenuOrderData::~TMenuOrderData()
{
    // The views go first, so that none of them still refers to an item when the items are cleared.
    // The tables and suppliers are members and outlive this body, so the items go while these
    // still exist.
    FTreeModel.reset();
    FDetailSource.reset();
    FMasterSource.reset();
    Clear();
}

TMenuOrderItem *TMenuOrderData::FindItem(TProductInfo *product)
{
    if (!product)
        return nullptr;
    // Products are compared as objects and not by number, so the same product has to come as the
    // same TProductInfo each time.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Product == product)
            return Items(i);
    // While needs before the range are counted, a product that is not in the list yet gets no
    // item, and the caller receives null.
    if (!ToOrder)
        return nullptr;
    std::unique_ptr<TqObject> object = CreateItem();
    auto *item = static_cast<TMenuOrderItem *>(object.get());
    item->SetProduct(product);
    Add(std::move(object));
    return item;
}

void TMenuOrderData::SetPackageView(bool value)
{
    if (FPackageView == value)
        return;
    FPackageView = value;
    // No stored quantity changes with the view; both grids only have to ask for their values
    // again.
    FMasterSource->Refresh();
    FTreeModel->Reload();
}

void TMenuOrderData::Update(const QDate &first, const QDate &last, bool doAdvice)
{
    FTreeModel->BeginRebuild();
    struct TRebuilt {
        TMenuOrderTreeModel &Model;
        ~TRebuilt() { Model.EndRebuild(); }
    } rebuilt{*FTreeModel};
    // Destroyed before `rebuilt`: the list and the stock batch are finished first, then the tree's
    // reset ends and its views read completed rows. Both also happen when a menu raises an
    // exception.
    TUpdateGuard guard(*this);
    Clear();
    ToOrder = true;
    // An invalid first day or a last day before it leaves the list empty; days without a menu are
    // skipped.
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1))
        if (TDayMenu *menu = FDoduZadod->GetDayMenu(day))
            UpdateDay(*menu, doAdvice);
}

void TMenuOrderData::UpdateDay(TDayMenu &day, bool doAdvice)
{
    std::vector<std::unique_ptr<TMenuEntrance>> work;
    day.GetEntrances(work);
    // Each call takes one entrance off and may add its ingredients, so the loop goes on through
    // recipes within recipes until nothing is queued.
    while (!work.empty())
        UpdateList(work, doAdvice);
}

void TMenuOrderData::UpdateList(std::vector<std::unique_ptr<TMenuEntrance>> &work, bool doAdvice)
{
    if (work.empty())
        return;
    // Taken out of the queue before anything is appended, because appending may move the queue's
    // storage while this entrance is still in use.
    std::unique_ptr<TMenuEntrance> entrance = std::move(work.front());
    work.erase(work.begin());
    TProductInfo *product = entrance->Product();
    if (entrance->Qty() == 0 || !product)
        return;
    // A produced product is not ordered itself, but its recipe is still worked out below. A stock
    // product with a recipe gets both: its own need and that of its ingredients.
    if (product->StockProduct && !product->IsProduction())
        AddEntrance(*entrance, doAdvice);

    TProductIngredients *recipe = FIngredientList->FindKey(product->PLU());
    if (!recipe)
        return;
    // A recipe that says it makes no portions is taken to make one.
    const qint64 makes = std::max(recipe->Qty, 1);
    for (int i = 0; i < recipe->Count(); ++i) {
        const TIngredient *ingredient = recipe->Items(i);
        if (!ingredient->Product()) {
            const QStringList text = {Translate(QStringLiteral("Add products")), QString(),
                                      Translate(QStringLiteral("Can not add product with PLU = ")) + QStringLiteral(" %1").arg(product->PLU())};
            if (OnMessage)
                OnMessage(text);
            else
                ShowMemo(text);
            // The rest of this recipe is skipped, while ingredients queued before this one stay
            // queued.
            break;
        }
        // Half up: add a half, then cut the fraction off.
        const double exact = double(qint64(ingredient->Qty) * entrance->Qty()) / double(makes);
        // An ingredient quantity of 3 in a recipe that makes 4, wanted 2 times, gives 1.5 and so 2
        // units; wanted once it gives 0.75 and so 1 unit.
        const int units = int(std::trunc(exact + 0.5));
        // An ingredient that is still waiting gets the units added, so its own recipe is worked
        // out once for the sum.
        const auto same = std::find_if(work.begin(), work.end(),
                                       [&](const auto &queued) { return queued->Product() == ingredient->Product(); });
        if (same != work.end()) {
            (*same)->SetQty((*same)->Qty() + units);
        } else {
            auto added = std::make_unique<TMenuEntrance>();
            added->SetProduct(ingredient->Product());
            added->SetQty(units);
            work.push_back(std::move(added));
        }
    }
}

void TMenuOrderData::AddEntrance(const TMenuEntrance &entrance, bool doAdvice)
{
    TMenuOrderItem *item = FindItem(entrance.Product());
    if (!item)
        return;
    if (ToOrder)
        item->Need += entrance.Qty();
    else
        item->NeedBefore += entrance.Qty();
    // Advice only raises the order. With packages of 12 an advice of 20 orders 24 units, and a
    // later entrance that lifts the advice to 24 changes nothing.
    if (doAdvice && item->GetOrdered() < item->Advise())
        item->SetOrdered(item->Advise());
}
