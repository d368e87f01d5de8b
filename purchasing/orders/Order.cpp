/*
 * Keeps one supplier order in memory, builds its lines from product, supply, barcode and stock
 * rows, and loads and saves it with its lines and supplier entries. New lines go through
 * AddCreated, which takes the rows read ahead or seeks them; LoadOrder builds its lines the same
 * way and then lays the stored values over them. A save runs BeginSave, Store and EndSave in that
 * order: the number is settled, the rows are written, and the result is taken over or the header
 * values are put back. FItems owns the lines and FLinesByPLU points into it, so adding or removing
 * a line has to change both. Nested update brackets hold back the change notices until the
 * outermost one ends.
 */
#include "purchasing/orders/Order.h"

#include "core/FixedDocuments.h"
#include "foundation/DocumentSave.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/PurchasePrices.h"
#include "purchasing/orders/MenuOrderData.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderSources.h"
#include "purchasing/orders/OrderTables.h"

#include <QTime>
#include <algorithm>

using namespace OrderTables;
using StockTables::GuidText;

namespace {

// The field of that name, else the one at the position the loaders read (-1: none).
TField *FieldOf(TTable &table, const char *name, int position = -1)
{
    if (TField *field = table.FindField(QString::fromLatin1(name)))
        return field;
    return position >= 0 && position < table.FieldCount() ? &table.Fields(position) : nullptr;
}

// A missing field and an empty one both read as 0; where the difference matters, LoadOrder asks
// IsNull itself.
int IntOf(TTable &table, const char *name, int position = -1)
{
    TField *field = FieldOf(table, name, position);
    return field && !field->IsNull() ? field->AsInteger() : 0;
}

QString TextOf(TTable &table, const char *name, int position = -1)
{
    TField *field = FieldOf(table, name, position);
    return field ? field->AsString().trimmed() : QString();
}

// Goes by the raw currency value, so no floating point rounding comes between the table and Money.
Money MoneyOf(TField &field) { return Money::FromRaw(field.AsCurrencyRaw()); }

QString TimeText(const QDateTime &moment) { return moment.time().toString(QStringLiteral("hh:mm:ss")); }


// What became of an order elsewhere, by the state its row has now.
QString StateChangeText(int state)
{
    // Used for the refusal in Store when the row's state is no longer the one this order was
    // loaded with; state 3 is what Store itself gives an order left without lines.
    switch (state) {
    case 0: return Translate(QStringLiteral("opened again"));
    case 1: return Translate(QStringLiteral("placed"));
    case 2: return Translate(QStringLiteral("closed"));
    default: return Translate(QStringLiteral("withdrawn"));
    }
}

// A stored date with the time of day of its "hh:nn:ss" text; midnight when the text is no time,
// null when the date can not be read.
QDateTime DateWithTime(TField &date, TField &time)
{
    const QDate day = date.IsNull() ? QDate() : date.AsDate();
    if (!day.isValid())
        return {};
    // Hours, minutes and seconds are read with one or two digits, so "9:05:00" and "09:05:00" are
    // the same time.
    QTime clock = QTime::fromString(time.AsString().trimmed(), QStringLiteral("h:m:s"));
    return QDateTime(day, clock.isValid() ? clock : QTime(0, 0));
}

// An empty field gives a null GUID, for which GetGuid makes a new one when it is needed.
// Unreadable text is refused instead, since treating it as empty would give the order or line
// another identity at its next save.
QUuid GuidOf(TField &field, const QString &tableName)
{
    const QString text = field.AsString().trimmed();
    if (text.isEmpty())
        return {};
    const QUuid guid = QUuid::fromString(text);
    if (guid.isNull())
        throw EOrderError(Failure(QStringLiteral("load the order"), tableName,
                                  QStringLiteral("'%1' in %2 is not a GUID").arg(text, field.FieldName())));
    return guid;
}

void SetDate(TField &field, const QDate &date)
{
    if (date.isValid())
        field.SetAsDate(date);
    else
        field.Clear();
}

} // namespace

const QStringList &OrderStampFields()
{
    // LoadOrder reads the stored version with these fields and Store has the save compare them, so
    // both have to use this one list. A field added here must also be written by Store.
    static const QStringList fields{QStringLiteral("CHANGEDATE"), QStringLiteral("CHANGETIME"), QStringLiteral("QTY"), QStringLiteral("AMOUNT")};
    return fields;
}

// What a line takes from its product's rows: the product row, the supply conditions (deleted
// ones left out) and barcodes in index order, and the stock item.
struct TOrder::TProductRows {
    // Stays false when the product has no row, and CreateProduct then makes no line.
    bool HasProduct = false;
    int Category = 0;
    QString Description, Article;
    std::vector<TSupplyCondition> Conditions;
    std::vector<std::pair<int, QString>> Barcodes;   // (package, code)
    bool HasStock = false;
    int Vat = 0, Rest = 0, Ordered = 0, Reserved = 0, MinLevel = 0, MaxLevel = 0, OrderLevel = 0;

    void TakeProduct(TTable &product)
    {
        HasProduct = true;
        Category = IntOf(product, "CATEGORY", PR_EX_CATEGORY);
        Description = TextOf(product, "C_RECEPT", PR_NAME);
        Article = TextOf(product, "ARTICLE", PR_EX_ARTICLE);
    }
    void TakeCondition(TTable &supply)
    {
        // The order of the rows matters: when no preferred condition fits, CreateProduct falls
        // back on the first usable one.
        TSupplyCondition row = ReadSupplyCondition(supply);
        if (!row.Deleted)
            Conditions.push_back(std::move(row));
    }
    void TakeBarcode(TTable &barcodes)
    {
        Barcodes.emplace_back(IntOf(barcodes, "PACKAGEID", BC_PACK), TextOf(barcodes, "C_BARCODE", BC_BARCODE));
    }
    void TakeStock(TTable &stock)
    {
        // Tells a missing stock row from one full of zeros; without a row the line keeps its own
        // figures and gets no purchase VAT.
        HasStock = true;
        Vat = IntOf(stock, "VAT");
        Rest = IntOf(stock, "N_QTY", SI_QTY);
        Ordered = IntOf(stock, "N_ORDERED", SI_ORDER);
        Reserved = IntOf(stock, "N_CL_ORDER", SI_RESERV);
        MinLevel = IntOf(stock, "MINLEVEL", SI_MINLEVEL);
        MaxLevel = IntOf(stock, "MAXLEVEL", SI_MAXLEVEL);
        OrderLevel = IntOf(stock, "ORDLEVEL", SI_ORDLEVEL);
    }
};

TOrder::TOrder(TOrderData &dataModule) : FData(dataModule)
{
    Reset();
}

TOrder::~TOrder()
{
    // The sources hold a pointer to this order, so it is taken away from them before the order is
    // gone.
    if (DataSource)
        DataSource->SetOrder(nullptr);
    if (SupplierDataSource)
        SupplierDataSource->SetOrder(nullptr);
}

TMenuOrderData &TOrder::MenuOrderData()
{
    // Made on first use, because making it opens tables and loads suppliers, which an order
    // without menu advice does not need.
    if (!FMenuOrderData)
        FMenuOrderData = std::make_unique<TMenuOrderData>(FData.Setup());
    return *FMenuOrderData;
}

IOrderUser &TOrder::User() const
{
    // Without a user set, questions and notices go to message boxes; LoadOrder puts a silent user
    // here while it runs.
    return FUser ? *FUser : MessageBoxOrderUser();
}

const QUuid &TOrder::GetGuid()
{
    // Made on first use and kept, so the header, the lines and the supplier entries of a save
    // carry the same GUID.
    if (FGuid.isNull())
        FGuid = QUuid::createUuid();
    return FGuid;
}

void TOrder::Notify()
{
    // Inside an update bracket nothing is announced; EndUpdate then gives one notice for all
    // changes.
    if (FUpdateCount == 0 && OnLinesChanged)
        OnLinesChanged();
}

void TOrder::EndUpdate(bool update)
{
    // Held at 0, so a surplus call can not drive the count negative and upset later brackets. With
    // `update` false the bracket ends without a notice.
    FUpdateCount = std::max(0, FUpdateCount - 1);
    if (FUpdateCount == 0 && update && OnLinesChanged)
        OnLinesChanged();
}

void TOrder::EndSupplierUpdate(bool update)
{
    // The supplier list has its own count and notice, so its bracket can be open while line
    // changes are announced, and the other way round.
    FSupplierUpdateCount = std::max(0, FSupplierUpdateCount - 1);
    if (FSupplierUpdateCount == 0 && update && OnSuppliersChanged)
        OnSuppliersChanged();
}

QVariant TOrder::GetValue(int index) const
{
    switch (index) {
    case ovOrderNr: return FOrderNr;
    case ovReference: return FReference;
    case ovVatExclude: return FVatExclude;
    case ovOrderDate: return FOrderDate;
    case ovDeliveryDate: return FDeliveryDate;
    case ovBackOrderEnabled: return FBackOrder;
    case ovEditor: return FEditor;
    case ovState: return FState;
    case ovPosId: return FPosId;
    case ovWareHouse: return FWareHouse;
    default: return {};
    }
}

// Sets the bare value and marks the order changed. Nothing else follows: setting ovVatExclude here
// leaves the VAT of the lines alone, while SetVatExclude changes that too.
void TOrder::SetValue(int index, const QVariant &value)
{
    switch (index) {
    case ovOrderNr: FOrderNr = value.toString(); break;
    case ovReference: FReference = value.toString(); break;
    case ovVatExclude: FVatExclude = value.toBool(); break;
    case ovOrderDate: FOrderDate = value.toDateTime(); break;
    case ovDeliveryDate: FDeliveryDate = value.toDate(); break;
    case ovBackOrderEnabled: FBackOrder = value.toBool(); break;
    case ovEditor: FEditor = value.toInt(); break;
    case ovState: FState = value.toInt(); break;
    case ovPosId: FPosId = value.toInt(); break;
    case ovWareHouse: FWareHouse = value.toInt(); break;
    default: break;
    }
    SetChanged();
}

// Makes this a new, empty order: with ID 0 the next save takes a new number. The notices come once
// at the end, or later when the caller has a bracket open, as LoadOrder does. The order counts as
// changed afterwards, which LoadOrder takes back when it ends.
void TOrder::Reset()
{
    FData.LookAtPackagesAgain();
    BeginUpdate();
    BeginSupplierUpdate();
    FItems.clear();
    FLinesByPLU.clear();
    FSuppliers.clear();
    FKeptRows.clear();
    FID = 0;
    FOrderNr.clear();
    FReference.clear();
    const QDateTime now = QDateTime::currentDateTime();
    FOrderDate = now;
    Creator = FData.Setup().UserID;
    SetSupplierID(0);
    FState = 0;
    FStoredVersion = {};
    FEditor = Creator;
    EditDateTime = CreateDateTime = now;
    FBackOrder = false;
    Notes.clear();
    FDeliveryDate = now.date();
    FVatExclude = false;
    FPosId = FData.Setup().StationID;
    FWareHouse = FData.Setup().Warehouse;
    EndSupplierUpdate();
    EndUpdate();
    SetChanged();
}

// An unknown supplier or 0 clears the name and the terms. The VAT and back order settings are
// overwritten as well, so a caller with its own values for these sets them after this call. Lines
// already in the order are not touched.
void TOrder::SetSupplierID(int supplierID)
{
    FSupplierID = supplierID;
    const TSupplierInfo *supplier = FData.Suppliers().SeekVendor(supplierID);
    FSupplierName = supplier ? supplier->Name : QString();
    FreeDelivery = supplier ? supplier->FreeDelivery : Money();
    StandartDiscount = supplier ? supplier->StandartDiscount : Money();
    InvoiceDiscount = supplier ? supplier->InvoiceDiscount : Money();
    PaymentDiscount = supplier ? supplier->PaymentDiscount : Money();
    CreditLimit = supplier ? supplier->CreditLimit : Money();
    FVatExclude = supplier && supplier->International;
    FBackOrder = supplier && supplier->InUse;
}

TedOrderItem *TOrder::FindItem(int plu, int packageID) const
{
    const auto found = FLinesByPLU.constFind(plu);
    if (found == FLinesByPLU.cend())
        return nullptr;
    // Package 0 matches any line of the product, so the first one added is returned.
    for (TedOrderItem *line : *found)
        if (packageID == 0 || line->GetPackageID() == packageID)
            return line;
    return nullptr;
}

// The line has to be in the index under its present PLU, so call this before the line is destroyed
// and do not change the PLU of a line once it is appended.
void TOrder::Unindex(const TedOrderItem *line)
{
    const auto found = FLinesByPLU.find(line->PLU);
    if (found == FLinesByPLU.end())
        return;
    found->erase(std::find(found->begin(), found->end(), line));
    // Numbers without lines are removed, so an entry in the index means that at least one line
    // exists.
    if (found->empty())
        FLinesByPLU.erase(found);
}

// The index keeps plain pointers. They stay good when FItems grows, because the vector moves the
// owning pointers and not the lines themselves.
TedOrderItem *TOrder::Append(std::unique_ptr<TedOrderItem> line)
{
    line->Order = this;
    FLinesByPLU[line->PLU].push_back(line.get());
    FItems.push_back(std::move(line));
    Notify();
    return FItems.back().get();
}

// A product already present with this package gets its next free package: with packages 3, 5 and 8
// at the supplier and lines for 3 and 5, the new line takes 8. True means a line was added. On
// false `line` is an existing line when every package is taken, and null when the product could
// not be made into a line.
bool TOrder::AddItem(int plu, int packageID, bool isEmergencyOrder, int isNewlyAdded, TedOrderItem **line)
{
    if (line)
        *line = nullptr;
    int package = packageID;
    if (TedOrderItem *found = FindItem(plu, packageID)) {
        // Only the packages of the supplier of the line found are tried, in the order of that
        // list.
        const auto packages = found->GetPackageList(found->GetSupplierID());
        TedOrderItem *last = found;
        bool free = false;
        for (const auto &[name, condition] : packages) {
            TedOrderItem *existing = FindItem(plu, condition->PackageID);
            if (!existing) {
                package = condition->PackageID;
                free = true;
                break;
            }
            last = existing;
        }
        if (!free) {
            User().Inform(Translate(QStringLiteral("All possible packages for PLU: %d are already in the order."))
                              .replace(QStringLiteral("%d"), QString::number(plu)));
            if (line)
                *line = last;
            return false;
        }
    }
    // Both numbers are needed: the one asked for guides the choice of the first condition, and the
    // free one is then selected on the finished line.
    TedOrderItem *added = AddCreated(plu, packageID, package, isEmergencyOrder, isNewlyAdded);
    if (line)
        *line = added;
    return added != nullptr;
}

TedOrderItem *TOrder::AddPackageItem(int plu, int packageID, bool isEmergencyOrder)
{
    // Compared exactly, so 0 means units here and not any package as in FindItem. An existing line
    // is returned and no other package is tried in its place.
    if (const auto found = FLinesByPLU.constFind(plu); found != FLinesByPLU.cend())
        for (TedOrderItem *line : *found)
            if (line->GetPackageID() == packageID)
                return line;
    TedOrderItem *added = AddCreated(plu, packageID, packageID, isEmergencyOrder, -1);
    // Units have no package of their own to select by the general rule: chosen here as any other.
    if (added && packageID == 0)
        added->SelectPackage(0);
    return added;
}

// Nothing is added when the product has no row or no usable condition is left for it; the order is
// then unchanged and null is returned.
TedOrderItem *TOrder::AddCreated(int plu, int packageID, int package, bool isEmergencyOrder, int isNewlyAdded)
{
    // Has to live as long as `rows`, which may refer to it.
    TProductRows scratch;
    const TProductRows &rows = RowsOf(plu, scratch);
    std::unique_ptr<TedOrderItem> created = CreateProduct(plu, rows, isEmergencyOrder, packageID);
    if (!created || !created->Condition())
        return nullptr;
    TedOrderItem &added = *Append(std::move(created));
    added.NewlyAdded = isNewlyAdded;
    ReadStock(added, rows);
    // The order's own supplier comes first; with none set, the line stays with the supplier of the
    // condition chosen for it.
    added.SetSupplierID(FSupplierID != 0 ? FSupplierID : added.Condition()->VendorID);
    if (package != 0)
        added.SelectPackage(package);
    return &added;
}

void TOrder::ReadRowsAhead(std::vector<int> plus)
{
    FRowsAhead.clear();
    // Sorted, so that the first and the last number give the span of the ranges below; duplicates
    // would distort the count compared with the table's size.
    std::sort(plus.begin(), plus.end());
    plus.erase(std::unique(plus.begin(), plus.end()), plus.end());
    if (plus.empty())
        return;
    // A pass reads the rows in blocks and walks the index; a seek reads a row alone. Below about
    // one product in sixteen rows, seeking each is cheaper.
    if (qint64(plus.size()) * 16 < FData.ProdTable().RecordCount())
        return;
    // Each table walked in its PLU order over the products' span, as a seek of each product
    // would meet its rows: the first product and stock row of a product, all its conditions and
    // barcodes in that order.
    struct TWalk {
        TTable &Table;
        const char *Key;
        void (*Take)(TTable &, TProductRows &);
    };
    const TWalk walks[] = {
        {FData.ProdTable(), "N_PLU", [](TTable &table, TProductRows &rows) {
             if (!rows.HasProduct)
                 rows.TakeProduct(table);
         }},
        {FData.ItemSupTable(), "PLU", [](TTable &table, TProductRows &rows) { rows.TakeCondition(table); }},
        {FData.BarcodeTable(), "N_PLU", [](TTable &table, TProductRows &rows) { rows.TakeBarcode(table); }},
        {FData.StockItemTable(), "PLU", [](TTable &table, TProductRows &rows) {
             if (!rows.HasStock)
                 rows.TakeStock(table);
         }},
    };
    // Checked before any entry is made, so that a table without its key field leaves the cache
    // empty and RowsOf seeks each product.
    for (const TWalk &walk : walks)
        if (!walk.Table.FindField(QString::fromLatin1(walk.Key)))
            return;
    // Every product asked for gets an entry, also one that turns out to have no rows; RowsOf then
    // answers from that entry without another search.
    for (const int plu : plus)
        FRowsAhead.try_emplace(plu);
    try {
        for (const TWalk &walk : walks) {
            TField &key = walk.Table.FieldByName(QString::fromLatin1(walk.Key));
            // The span also covers products in between that were not asked for; the search in the
            // map passes over them.
            walk.Table.SetRange({plus.front()}, {plus.back()});
            for (walk.Table.First(); !walk.Table.Eof(); walk.Table.Next())
                if (const auto found = FRowsAhead.find(key.AsInteger()); found != FRowsAhead.end())
                    walk.Take(walk.Table, found->second);
            walk.Table.CancelRange();
        }
    } catch (const std::exception &error) {
        // A row the products do not need may be what failed: each product is sought alone.
        Logger()->LogError(QStringLiteral("The order's product rows could not be read in one pass: %1").arg(QString::fromUtf8(error.what())));
        // Entries filled halfway would pass for complete ones, so all of them go. Which table was
        // being walked is not known here, so the range is cancelled on each.
        FRowsAhead.clear();
        for (const TWalk &walk : walks)
            walk.Table.CancelRange();
    }
}

void TOrder::ForgetRowsAhead()
{
    // The entries are a picture of the tables at the time of reading; after this RowsOf reads the
    // tables again. References it gave into the cache end here.
    FRowsAhead.clear();
}

// The result refers to the cache or to `scratch`, so it is good only while that exists. The caller
// passes an empty `scratch`; for an unknown product it comes back unchanged, with HasProduct
// false.
const TOrder::TProductRows &TOrder::RowsOf(int plu, TProductRows &scratch)
{
    if (const auto found = FRowsAhead.find(plu); found != FRowsAhead.end())
        return found->second;
    TTable &product = FData.ProdTable();
    if (!product.FindKey({plu}))
        return scratch;
    scratch.TakeProduct(product);
    TTable &supply = FData.ItemSupTable();
    // Read in the same PLU order as the pass in ReadRowsAhead, so the conditions come in the same
    // sequence either way. The range is cancelled because the table is shared.
    supply.SetRange({plu}, {plu});
    for (supply.First(); !supply.Eof(); supply.Next())
        scratch.TakeCondition(supply);
    supply.CancelRange();
    TTable &barcodes = FData.BarcodeTable();
    barcodes.SetRange({plu}, {plu});
    for (barcodes.First(); !barcodes.Eof(); barcodes.Next())
        scratch.TakeBarcode(barcodes);
    barcodes.CancelRange();
    TTable &stock = FData.StockItemTable();
    if (stock.FindKey({plu}))
        scratch.TakeStock(stock);
    return scratch;
}

void TOrder::ReadStock(TedOrderItem &line, const TProductRows &rows)
{
    if (!rows.HasStock)
        return;
    line.Rest = rows.Rest;
    line.Ordered = rows.Ordered;
    line.Reserved = rows.Reserved;
    // With 10 in stock, 20 on order and 5 reserved the balance is 25. A maximum level of 40 then
    // advises 15, a maximum of 20 advises nothing.
    line.Balance = line.Rest + line.Ordered - line.Reserved;
    line.MinLevel = rows.MinLevel;
    line.MaxLevel = rows.MaxLevel;
    line.OrderLevel = rows.OrderLevel;
    line.Advise = std::max(0, line.MaxLevel - line.Balance);
}

// Makes a line that belongs to the caller: it knows this order, but it is neither in the list nor
// in the index.
std::unique_ptr<TedOrderItem> TOrder::CreateProduct(int plu, bool isEmergencyOrder, int packageID)
{
    TProductRows scratch;
    return CreateProduct(plu, RowsOf(plu, scratch), isEmergencyOrder, packageID);
}

std::unique_ptr<TedOrderItem> TOrder::CreateProduct(int plu, const TProductRows &rows, bool isEmergencyOrder, int packageID)
{
    const TOrderSetup &setup = FData.Setup();
    if (!rows.HasProduct)
        return nullptr;
    // An emergency order's lines carry category -1 in place of the product's, which the supplier
    // list treats as having no category.
    auto line = std::make_unique<TedOrderItem>(isEmergencyOrder ? -1 : rows.Category);
    line->PLU = plu;
    line->Order = this;
    line->Description = rows.Description;
    line->Article = rows.Article;
    line->ProductInfo = setup.ProductInfo ? setup.ProductInfo(plu) : nullptr;

    for (const TSupplyCondition &row : rows.Conditions) {
        auto condition = std::make_unique<TOrderDeliveryItem>();
        condition->DeliveryID = row.ID;
        // The mapped number is used from here on, so the name, the deleted mark and the validity
        // check all concern the supplier that will be ordered from.
        condition->VendorID = setup.MapVendor ? setup.MapVendor(row.VendorID) : row.VendorID;
        if (const TSupplierInfo *supplier = FData.Suppliers().SeekVendor(condition->VendorID)) {
            condition->VendorName = supplier->Name;
            condition->VendorIsDeleted = supplier->Deleted;
        }
        condition->Description = row.Descript;
        condition->Article = row.Article;
        condition->PackageID = row.PackageID;
        // Package 0 and a package that is not known both get the name for single units.
        const TPackage *package = row.PackageID != 0 ? FData.Packages().GetPack(row.PackageID) : nullptr;
        condition->PackageName = package ? package->Name : Translate(QStringLiteral("STUKS"));
        condition->NotReOrdable = package && package->NotOrderable;
        condition->PackQty = row.PackQty;
        condition->Price = row.Price;
        condition->OpenBookPrice1 = row.OpenBookPrice1;
        condition->OpenBookPrice2 = row.OpenBookPrice2;
        condition->Discount = row.Discount;
        condition->NetPrice = row.NettoPrice.IsZero() ? row.Price : row.NettoPrice;
        condition->NetNetPrice = row.NetNetPrice;
        condition->NetReason = row.NetReason;
        condition->Overhead = row.Overhead;
        condition->LimitFrom = row.LimitFrom;
        condition->LimitTo = row.LimitTo;
        // A net price of 9.60 for a package of 6 gives 1.60 a unit; without a package size the
        // unit price stays as it was made.
        if (condition->PackQty > 0)
            condition->UnitPrice = condition->NetPrice.Div(Money::FromInt(condition->PackQty));
        condition->Prefered = row.Preferred;
        condition->MinQty = row.MinQty;
        // A condition of a supplier that may not be used is dropped here and never reaches the
        // line; without a SupplierValid function all stay.
        if (setup.SupplierValid && !setup.SupplierValid(condition->VendorID))
            continue;
        // Both values are read before the condition is moved into the line, and it is selected
        // after that, since the line finds it by its ID. When several preferred conditions have
        // the package asked for, the last one is selected last.
        const bool take = condition->Prefered && condition->PackageID == packageID;
        const int id = condition->DeliveryID;
        line->AddCondition(std::move(condition));
        if (take)
            line->SetConditionID(id);
    }
    for (const auto &[package, code] : rows.Barcodes)
        line->SetBarcode(package, code);
    if (rows.HasStock) {
        const Money rate = setup.VatRate ? setup.VatRate(rows.Vat) : Money();
        // The rate is brought to a percentage: 0.21 becomes 21.
        line->PurchaseVat = rate * 100;
    }
    // PurchaseVat keeps the rate even when VAT is excluded, so that SetVatExclude can put it back
    // on the line later.
    line->Vat = FVatExclude ? Money() : line->PurchaseVat;
    // Without a preferred condition for the package, the first usable one is taken. When none is
    // left the line has no condition, and AddCreated refuses it.
    if (!line->Condition() && line->ConditionCount() > 0)
        line->SetConditionID(line->Conditions(0)->DeliveryID);
    return line;
}

// Direct removal destroys the line and makes the positions behind it move up. Otherwise it is only
// marked: it keeps its position, FindItem still finds it, and Delete4Real removes it later. The
// index has to be from 0 to Count() - 1.
void TOrder::DeleteItem(int index, bool directDel)
{
    if (directDel) {
        Unindex(FItems[size_t(index)].get());
        FItems.erase(FItems.begin() + index);
        SetChanged();
        Notify();
    } else {
        FItems[size_t(index)]->IsDeleted = true;
    }
}

void TOrder::Delete4Real()
{
    // Walked from the end, so erasing a line moves only lines that have been looked at already.
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->IsDeleted) {
            Unindex(FItems[size_t(i)].get());
            FItems.erase(FItems.begin() + i);
        }
    SetChanged();
    Notify();
}

// Removes lines with a quantity of exactly 0. BeginSave calls this on request before it looks
// whether anything is left to save, and EndSave does not bring the lines back when the save fails.
void TOrder::filterNulValues()
{
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->Qty == 0) {
            Unindex(FItems[size_t(i)].get());
            FItems.erase(FItems.begin() + i);
        }
    Notify();
}

int TOrder::OrderedItems() const
{
    int sum = 0;
    for (const auto &line : FItems)
        sum += line->GetItemsQty();
    return sum;
}

Money TOrder::OrderedPrice() const
{
    Money sum;
    for (const auto &line : FItems)
        sum += line->GetTotalPrice();
    return sum;
}

Money TOrder::GetTotalBySupplierID(int supplierID, int categoryID) const
{
    Money sum;
    for (const auto &line : FItems)
        if (line->GetSupplierID() == supplierID && line->GetOrderItemCategoryID() == categoryID)
            sum += line->GetTotalPrice();
    return sum;
}

TSupplierItem *TOrder::FindSupplier(int supplierID, int categoryID) const
{
    // Category -1 takes the first entry of the supplier, whatever its category.
    for (const auto &entry : FSuppliers)
        if (entry->SupplierID == supplierID && (categoryID == -1 || entry->CategoryID == categoryID))
            return entry.get();
    return nullptr;
}

bool TOrder::AddSupplier(int supplierID, TSupplierItem **entry)
{
    return AddSupplier(supplierID, -1, entry);
}

// True only when an entry was made. On false `entry` tells the cases apart: it is the existing
// entry, or null when the supplier is not known.
bool TOrder::AddSupplier(int supplierID, int categoryID, TSupplierItem **entry)
{
    if (entry)
        *entry = nullptr;
    if (TSupplierItem *existing = FindSupplier(supplierID, categoryID)) {
        if (entry)
            *entry = existing;
        return false;
    }
    const TSupplierInfo *supplier = FData.Suppliers().SeekVendor(supplierID);
    if (!supplier)
        return false;
    auto item = std::make_unique<TSupplierItem>();
    item->DoOrder = true;
    item->SupplierID = supplierID;
    item->Name = supplier->Name;
    // The entry starts with the header's date, numbers and settings and holds its own copies from
    // then on. Later changes to the header do not reach it, and Store writes what the entry holds.
    item->DeliveryDate = FDeliveryDate;
    item->StDisc = supplier->StandartDiscount;
    item->InvDisc = supplier->InvoiceDiscount;
    item->PayDisc = supplier->PaymentDiscount;
    item->FoCDeliv = supplier->FreeDelivery;
    item->CredLimit = supplier->CreditLimit;
    item->OrderNr = FOrderNr;
    item->Reference = FReference;
    item->BackOrder = FBackOrder;
    item->VatExclude = FVatExclude;
    item->CategoryID = categoryID;
    item->Order = this;
    FSuppliers.push_back(std::move(item));
    if (entry)
        *entry = FSuppliers.back().get();
    if (FSupplierUpdateCount == 0 && OnSuppliersChanged)
        OnSuppliersChanged();
    return true;
}

// To be called once the line already has its new supplier: the former one's entry goes when no
// line uses it in this category any more, and the new one's is added. The result tells whether an
// entry was added.
bool TOrder::UpdateSuppliers(int formerSupplierID, TedOrderItem &line)
{
    const int category = line.GetOrderItemCategoryID();
    // For category -1 the former entry stays, since a search with -1 would find the supplier's
    // entry of any category and remove that.
    if (category != -1) {
        bool used = false;
        for (const auto &other : FItems)
            if (other->GetSupplierID() == formerSupplierID && other->GetOrderItemCategoryID() == category)
                used = true;
        if (!used)
            DeleteSupplier(formerSupplierID, category);
    }
    return AddSupplier(line.GetSupplierID(), category);
}

void TOrder::DeleteSupplier(int supplierID, int categoryID)
{
    TSupplierItem *entry = FindSupplier(supplierID, categoryID);
    if (!entry)
        return;
    // The list owns the entry, so pointers to it are no longer good after this.
    FSuppliers.erase(std::find_if(FSuppliers.begin(), FSuppliers.end(), [entry](const auto &item) { return item.get() == entry; }));
    if (FSupplierUpdateCount == 0 && OnSuppliersChanged)
        OnSuppliersChanged();
}

void TOrder::RebuildSuppliers()
{
    BeginSupplierUpdate();
    // A line without category (an emergency order's) counts for its supplier in any category.
    auto usedBy = [](const TedOrderItem &line, const TSupplierItem &entry) {
        const int category = line.GetOrderItemCategoryID();
        return !line.IsDeleted && line.GetSupplierID() == entry.SupplierID && (category == -1 || category == entry.CategoryID);
    };
    std::vector<std::unique_ptr<TSupplierItem>> former;
    // Entries still in use are moved back with the dates, numbers and references set on them;
    // making them anew would lose these. What stays in `former` is destroyed at the end, and new
    // entries come behind the kept ones.
    former.swap(FSuppliers);
    for (auto &entry : former)
        if (std::any_of(FItems.begin(), FItems.end(), [&](const auto &line) { return usedBy(*line, *entry); }))
            FSuppliers.push_back(std::move(entry));
    // AddSupplier does nothing where an entry exists, so this only fills the gaps.
    for (const auto &line : FItems)
        if (!line->IsDeleted)
            AddSupplier(line->GetSupplierID(), line->GetOrderItemCategoryID());
    EndSupplierUpdate();
}

// Category -1 means the order itself: the header's date changes along with the entries that carry
// -1, and entries of other categories keep theirs.
void TOrder::SetDeliveryDate(int categoryID, const QDate &date)
{
    for (const auto &entry : FSuppliers)
        if (entry->CategoryID == categoryID)
            entry->DeliveryDate = date;
    if (categoryID == -1)
        SetValue(ovDeliveryDate, date);
}

void TOrder::SetVatExclude(bool vatExclude)
{
    FVatExclude = vatExclude;
    // The rate comes back from PurchaseVat, so switching the setting on and off again restores the
    // product's rate.
    for (const auto &line : FItems)
        line->Vat = vatExclude ? Money() : line->PurchaseVat;
    Notify();
}

QString TOrder::GetCategoryName(int categoryID) const
{
    TTable &categories = FData.CategoryTable();
    return categories.FindKey({categoryID}) ? TextOf(categories, "DESCRIPT") : QString();
}

// Replaces the contents of this order by the stored one. The header comes first, then the supplier
// rows, which tell what kind of order it is, then the lines, which build the supplier list anew.
// False means that there is no such order.
bool TOrder::LoadOrder(int orderID)
{
    IOrderUser *caller = FUser;
    FUser = &SilentOrderUser();
    BeginUpdate();
    BeginSupplierUpdate();
    // Run on every way out, so that the caller gets its user and its notices back. The changed
    // mark is cleared last, because Reset and the line changes before it set it.
    const auto finish = [&]() {
        FUser = caller;
        EndSupplierUpdate();
        EndUpdate();
        FChanged = false;
    };
    try {
        // Done before the order is sought, so after false or an exception the former contents are
        // gone.
        Reset();
        TTable &header = FData.OrdersTable();
        const QString headerName = QString::fromLatin1(OrdersTableName);
        header.Refresh();
        if (!header.FindKey({orderID})) {
            finish();
            return false;
        }
        const auto field = [&header](const char *name) -> TField & { return header.FieldByName(QString::fromLatin1(name)); };
        FID = orderID;
        FOrderNr = field("ORDERNR").AsString().trimmed();
        FReference = field("REFERENCE").AsString().trimmed();
        FGuid = GuidOf(field("GUID"), headerName);
        FOrderDate = DateWithTime(field("ORDERDATE"), field("ORDERTIME"));
        Creator = IntOf(header, "CREATEBY");
        // This also sets the VAT and back order values from the supplier; the stored ones read
        // further down have to come after it.
        SetSupplierID(IntOf(header, "SUPPLIERID"));
        FState = IntOf(header, "STATE");
        // The state and stamps as they are at loading; Store hands them to the save, which detects
        // by them that the order was changed elsewhere.
        FStoredVersion = DocumentSave::ReadVersion(header, QStringLiteral("STATE"), OrderStampFields());
        FEditor = IntOf(header, "CHANGEBY");
        CategoryID = IntOf(header, "CATEGORYID");
        FCategoryName = GetCategoryName(CategoryID);
        EditDateTime = DateWithTime(field("CHANGEDATE"), field("CHANGETIME"));
        CreateDateTime = DateWithTime(field("CREATEDATE"), field("CREATETIME"));
        FBackOrder = field("BACKORDER").AsBoolean();
        Notes = FData.HasNotesField() ? field("NOTES").AsString() : QString();
        FDeliveryDate = field("DELIV_DATE").IsNull() ? QDate() : field("DELIV_DATE").AsDate();
        FVatExclude = field("VATEXCLUDE").AsBoolean();
        const QString advise = field("ADVISE").AsString();
        // Splitting an empty text would give a list with one empty entry, so an empty field gives
        // an empty list. Store joins the entries with the same separator.
        AdviseProperties = advise.isEmpty() ? QStringList() : advise.split(QStringLiteral("\r\n"));
        FWareHouse = IntOf(header, "WAREHOUSE");
        FPosId = IntOf(header, "POSID");

        TTable &suppliers = FData.OrdSupTable();
        suppliers.Refresh();
        // An order counts as an emergency order when no supplier row has a category other than -1:
        // rows with -1 and 4 make it an ordinary one, and an order without supplier rows counts as
        // one too.
        bool emergency = true;
        for (const qint64 row : StockTables::RowsOf(suppliers, orderID)) {
            suppliers.SetRecNo(row);
            if (IntOf(suppliers, "CATEGORYID") != -1)
                emergency = false;
        }

        TTable &lines = FData.OrdDetlTable();
        lines.Refresh();
        for (const qint64 row : StockTables::RowsOf(lines, orderID)) {
            lines.SetRecNo(row);
            const auto value = [&lines](const char *name) -> TField & { return lines.FieldByName(QString::fromLatin1(name)); };
            TedOrderItem *line = nullptr;
            const int conditionID = IntOf(lines, "DELIVERYID");
            // When a second row has the same package, AddItem builds its line with another
            // package, and the stored condition is set right after. When no package is free it
            // returns false with an existing line, so the result has to be tested too, or this
            // row's values would overwrite that line.
            bool rebuilt = AddItem(IntOf(lines, "PLU"), IntOf(lines, "PACKAGEID"), emergency, &line) && line;
            if (rebuilt) {
                // The stored condition may be another supplier's than the one the line was built
                // with: the supplier list follows it.
                const int former = line->GetSupplierID();
                line->SetConditionID(conditionID);
                if (line->Condition() && line->GetSupplierID() != former)
                    UpdateSuppliers(former, *line);
                if (conditionID != 0 && !line->Condition()) {
                    // the condition is gone: the row stays as stored
                    DeleteItem(Count() - 1, true);
                    rebuilt = false;
                }
            }
            if (!rebuilt) {
                // A row that no line can be built for is kept as plain values, and Store writes it
                // back behind the lines. ID and ORDERID belong to the row and not to its contents,
                // which may land in another row at the next save.
                TKeptRow kept;
                for (int i = 0; i < lines.FieldCount(); ++i) {
                    TField &f = lines.Fields(i);
                    if (f.FieldName().compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0
                        && f.FieldName().compare(QLatin1String("ORDERID"), Qt::CaseInsensitive) != 0)
                        kept.Values.insert(f.FieldName(), f.Value());
                }
                FKeptRows.push_back(std::move(kept));
                continue;
            }
            line->Qty = IntOf(lines, "QTY");
            // An empty price field leaves the price the line got when it was built, while an empty
            // discount or VAT below counts as zero.
            if (!value("PACKPRICE").IsNull())
                line->PackPrice = MoneyOf(value("PACKPRICE"));
            if (!value("OPNBKPR1").IsNull())
                line->OpenBookPrice1 = MoneyOf(value("OPNBKPR1"));
            if (!value("OPNBKPR2").IsNull())
                line->OpenBookPrice2 = MoneyOf(value("OPNBKPR2"));
            line->Discount = value("DISCOUNT").IsNull() ? Money() : MoneyOf(value("DISCOUNT"));
            if (!value("SRCMENU").IsNull())
                line->QtyMenu = value("SRCMENU").AsInteger();
            if (!value("SRCHISTORY").IsNull())
                line->QtyHistory = value("SRCHISTORY").AsInteger();
            if (!value("SRCMANUAL").IsNull())
                line->QtyProduct = value("SRCMANUAL").AsInteger();
            if (!value("SRCCATGRY").IsNull())
                line->QtyCategory = value("SRCCATGRY").AsInteger();
            line->Vat = value("VAT").IsNull() ? Money() : MoneyOf(value("VAT"));
            line->Delivered = IntOf(lines, "DELIVERED");
            if (!value("REMARK").IsNull())
                line->Remark = value("REMARK").AsString().trimmed();
            line->Guid = GuidOf(value("GUID"), QString::fromLatin1(LinesTableName));
        }
    } catch (const EOrderError &) {
        // These errors already say what failed and are passed on as they are; other exceptions are
        // wrapped below with the action and the table.
        finish();
        throw;
    } catch (const std::exception &error) {
        finish();
        throw EOrderError(Failure(QStringLiteral("load the order"), QString::fromLatin1(OrdersTableName),
                                  QString::fromUtf8(error.what())));
    }
    finish();
    return true;
}

// Returns the ID of the saved order, or 0 when BeginSave declined: there was nothing to keep or no
// number could be had. A failed write raises an exception.
int TOrder::SaveOrder(bool saveDetails, bool removeZeros, bool isEmergencyOrder, bool orderIsProcessed,
                      bool headerWithoutLines)
{
    Q_UNUSED(orderIsProcessed)   // an order with lines always gets its header, see StageSave
    TSaving saving;
    if (!BeginSave(saving, removeZeros, headerWithoutLines))
        return 0;
    try {
        Store(saving, saveDetails, isEmergencyOrder);
    } catch (...) {
        // Puts the header values back for whatever kind of exception, so the order in memory can
        // be saved again.
        EndSave(saving, false);
        throw;
    }
    EndSave(saving, true);
    return saving.ID;
}

bool TOrder::BeginSave(TSaving &saving, bool removeZeros, bool headerWithoutLines)
{
    // Comes before the check for an empty order, which has to see only the lines that remain.
    if (removeZeros)
        filterNulValues();
    // The four values that BeginSave and Store may change are noted first; EndSave puts them back
    // when the write fails.
    saving = TSaving();
    saving.OrderNr = FOrderNr;
    saving.Reference = FReference;
    saving.State = FState;
    saving.PosId = FPosId;
    // An order that has an ID goes on even without lines, so that Store can withdraw the stored
    // one.
    if (FID == 0 && FItems.empty() && FKeptRows.empty() && !headerWithoutLines)
        return false;   // nothing to keep, and no number to give back
    TKeyGen &keys = FData.KeyGenerator();
    // A number is asked for even when the order has one; 0 refuses the save in both cases.
    const int newID = keys.GetNewID(KG_ORDER_ID);
    if (newID == 0) {
        keys.CancelKey();
        User().Error(Translate(QStringLiteral("Orders table is busy.")));
        return false;
    }
    if (FID != 0) {
        keys.CancelKey();   // the order keeps its number
        saving.ID = FID;
    } else {
        try {
            // The number is used up from here on: when the write fails later it is not given back,
            // which leaves a gap but can not make two orders alike.
            keys.AcceptKey(newID);
        } catch (const std::exception &error) {
            keys.CancelKey();
            throw EOrderError(Failure(QStringLiteral("save the order"), QStringLiteral("Gen_ID.DBF"), QString::fromUtf8(error.what())));
        }
        saving.ID = newID;
        saving.Fresh = true;
    }
    if (FOrderNr.isEmpty()) {
        // The number is the prefix and the ID; where the field can not hold both, the prefix gives
        // way (a cut ID would make two orders alike).
        const QString prefix = FData.Setup().OrderPrefix;
        // A prefix "ORD" and ID 12345 make eight characters: a field of 8 takes them whole, a
        // field of 7 does not.
        const QString whole = prefix + QString::number(saving.ID);
        const int width = FData.OrdersTable().FieldByName(QStringLiteral("ORDERNR")).Size();
        const QString number = StockTables::FittedDocumentNumber(prefix, saving.ID, width);
        if (number.isEmpty())
            throw EOrderError(Failure(QStringLiteral("save the order"), QString::fromLatin1(OrdersTableName),
                                      Translate(QStringLiteral("The order number %1 does not fit the %2 characters of ORDERNR."))
                                          .arg(whole)
                                          .arg(width)));
        if (number != whole) {
            const QString text =
                Translate(QStringLiteral("The order prefix %1 and the order's number do not fit the %2 characters of the "
                                         "orders table; the prefix is shortened: order %3 is numbered %4."))
                    .arg(prefix)
                    .arg(width)
                    .arg(saving.ID)
                    .arg(number);
            // Logged for each order concerned, but shown to the user only when the data module
            // says that it is the first.
            Logger()->Log(text, ltWarning);
            if (FData.FirstFittedNumber())
                User().Warn(text);
        }
        // Set as the last step, so a number that does not fit leaves the order without one, as it
        // was.
        FOrderNr = number;
    }
    return true;
}

// After a written save the ID and the version are taken over, so the next save updates the same
// row and compares with this one's stamps. After a failed one FID is left alone, so a new order is
// still new.
void TOrder::EndSave(const TSaving &saving, bool written)
{
    if (written) {
        FID = saving.ID;
        FStoredVersion = saving.Version;
        FChanged = false;
        return;
    }
    FOrderNr = saving.OrderNr;
    FReference = saving.Reference;
    FState = saving.State;
    FPosId = saving.PosId;
}

std::vector<TTable *> TOrder::Tables() const
{
    return {&FData.OrdersTable(), &FData.OrdDetlTable(), &FData.OrdSupTable()};
}

int TOrder::TextWidth(bool supplierRow, const char *field) const
{
    return (supplierRow ? FData.OrdSupTable() : FData.OrdersTable()).FieldByName(QString::fromLatin1(field)).Size();
}

// Writes the order under the number BeginSave settled; the caller has to finish with EndSave,
// because FState, FPosId and FReference may change here. The two filters choose what is stored,
// and without them everything is. Long texts are refused first, then the stored order is checked,
// the line and supplier rows are written, and the header comes last.
void TOrder::Store(TSaving &saving, bool saveDetails, bool isEmergencyOrder, const std::function<bool(const TedOrderItem &)> &keepLine,
                   const std::function<bool(const TSupplierItem &)> &keepSupplier)
{
    TTable &header = FData.OrdersTable();
    TTable &lineTable = FData.OrdDetlTable();
    TTable &suppliers = FData.OrdSupTable();
    const QString headerName = QString::fromLatin1(OrdersTableName);
    const QString linesName = QString::fromLatin1(LinesTableName);
    const QString suppliersName = QString::fromLatin1(SuppliersTableName);
    const int id = saving.ID;

    // What the stored order holds: the lines and entries that stay in it.
    std::vector<TedOrderItem *> lines;
    for (const auto &line : FItems)
        if (!keepLine || keepLine(*line))
            lines.push_back(line.get());
    std::vector<const TSupplierItem *> entries;
    for (const auto &entry : FSuppliers)
        if (!keepSupplier || keepSupplier(*entry))
            entries.push_back(entry.get());

    TDocumentSaveAs<EOrderError> save(QStringLiteral("save the order"), header);
    // Texts the purchaser typed are refused when the field can not hold them, before anything
    // is staged.
    const auto refuseLonger = [&](bool supplierRow, const char *field, const QString &text) {
        const int width = TextWidth(supplierRow, field);
        // A width of 0 sets no limit.
        if (width > 0 && text.size() > width)
            save.Fail(supplierRow ? suppliersName : headerName, Translate(QStringLiteral("\"%1\" is longer than the %2 characters of %3."))
                                                                    .arg(text)
                                                                    .arg(width)
                                                                    .arg(QString::fromLatin1(field)));
    };
    refuseLonger(false, "REFERENCE", FReference);
    if (saveDetails)
        for (const TSupplierItem *entry : entries) {
            refuseLonger(true, "ORDERNR", entry->OrderNr);
            refuseLonger(true, "REFERENCE", entry->Reference);
        }
    save.SetFields(QStringLiteral("ID"), QStringLiteral("STATE"), OrderStampFields());
    save.AddLines(lineTable, QStringLiteral("ORDERID"));
    save.AddLines(suppliers, QStringLiteral("ORDERID"));
    save.Begin();
    // An order placed or closed is named by its number and date in the supplier's hands, in the
    // deliveries and invoices made from it: a save that would change either is refused. A window
    // left open on the order writes nothing once another window or station changed it.
    QString fixedNumber;
    QDate fixedDate;
    bool fixed = false;
    bool held = false;
    if (saving.Fresh) {
        save.UseNewNumber(id);
    } else if ((held = save.Hold(id, FStoredVersion, [this](int stored) {
                   const QString what = stored == FStoredVersion.State ? Translate(QStringLiteral("changed")) : StateChangeText(stored);
                   return Translate(QStringLiteral("The order %1 was %2 elsewhere while it was open here; it is not saved. "
                                                   "Open it again to see it as stored."))
                       .arg(FOrderNr, what);
               }))) {
        // Any state above 0 fixes the number and the date. They are taken from the stored row and
        // not from this order, which may have been edited since it was loaded.
        fixed = save.Stored().State > 0;
        fixedNumber = save.StoredValue(QStringLiteral("ORDERNR")).toString();
        fixedDate = save.StoredValue(QStringLiteral("ORDERDATE")).toDate();
    }

    const QString orderGuid = GuidText(GetGuid());
    // Line rows are reused by position; the missing ones are appended with new row IDs.
    const auto writeRows = [&](TTable &table, const QString &name, int count, const std::function<void(int)> &write) {
        // With 3 rows stored and 5 to write, 2 new row IDs are reserved; the appended positions 3
        // and 4 get the first and the second of them.
        const std::vector<qint64> rows = save.Rows(table);
        int firstID = 0;
        save.Step(name, [&] { firstID = StockTables::ReserveRowIDs(FData.DetailKeyGen(), name, count - int(rows.size())); });
        save.WriteLines(table, rows, count, [&](int i, bool appended) {
            if (appended)
                table.FieldByName(QStringLiteral("ID")).SetAsInteger(firstID + (i - int(rows.size())));
            write(i);
        });
    };
    if (saveDetails) {
        const auto set = [&lineTable](const char *name, const QVariant &value) {
            lineTable.FieldByName(QString::fromLatin1(name)).SetValue(value);
        };
        // Money fields take the raw value, so prices, discounts and VAT are stored without going
        // through floating point.
        const auto money = [&lineTable](const char *name, Money value) {
            lineTable.FieldByName(QString::fromLatin1(name)).SetAsCurrencyRaw(value.Raw());
        };
        const int lineCount = int(lines.size());
        // Row 1 gets the last line, row 2 the one before, and so on; the rows kept as they were
        // read come behind them.
        writeRows(lineTable, linesName, lineCount + int(FKeptRows.size()), [&](int row) {
            if (row >= lineCount) {
                const TKeptRow &kept = FKeptRows[size_t(row - lineCount)];
                for (auto it = kept.Values.cbegin(); it != kept.Values.cend(); ++it)
                    lineTable.FieldByName(it.key()).SetValue(it.value());
                return;
            }
            TedOrderItem &line = *lines[size_t(lineCount - 1 - row)];
            // May be null, in which case the condition's number, package and open book prices are
            // written as 0.
            const TOrderDeliveryItem *condition = line.Condition();
            set("DELIVERYID", condition ? condition->DeliveryID : 0);
            set("PACKAGEID", condition ? condition->PackageID : 0);
            money("OPNBKPR1", condition ? condition->OpenBookPrice1 : Money());
            money("OPNBKPR2", condition ? condition->OpenBookPrice2 : Money());
            set("VENDORID", FSupplierID);
            set("PLU", line.PLU);
            set("QTY", line.Qty);
            set("ITEMSQTY", line.GetItemsQty());
            money("PACKPRICE", line.PackPrice);
            money("DISCOUNT", line.Discount);
            money("VAT", line.Vat);
            set("AMOUNT", line.GetTotalPrice().ToDouble());
            set("OPNBKAM1", line.GetTotalOpenBookPrice1().ToDouble());
            set("OPNBKAM2", line.GetTotalOpenBookPrice2().ToDouble());
            set("SRCMENU", line.QtyMenu);
            set("SRCHISTORY", line.QtyHistory);
            set("SRCMANUAL", line.QtyProduct);
            set("SRCCATGRY", line.QtyCategory);
            set("GUID", GuidText(line.GetGuid()));
            set("ORDGUID", orderGuid);
            set("REMARK", line.Remark);
        });
        writeRows(suppliers, suppliersName, int(entries.size()), [&](int row) {
            const TSupplierItem &entry = *entries[size_t(row)];
            const auto put = [&suppliers](const char *name, const QVariant &value) {
                suppliers.FieldByName(QString::fromLatin1(name)).SetValue(value);
            };
            put("VENDORID", entry.SupplierID);
            put("DOORDER", entry.DoOrder);
            // An entry without a number of its own is stored with the order's, which BeginSave has
            // filled in by now.
            put("ORDERNR", entry.OrderNr.isEmpty() ? FOrderNr : entry.OrderNr);
            put("REFERENCE", entry.Reference);
            put("BACKORDER", entry.BackOrder);
            SetDate(suppliers.FieldByName(QStringLiteral("DELIV_DATE")), entry.DeliveryDate);
            put("VATEXCLUDE", entry.VatExclude);
            put("CATEGORYID", entry.CategoryID);
            put("ORDGUID", orderGuid);
        });
    }

    // The header always says what the rows say now: an order left without lines is withdrawn.
    if (!saving.Fresh && lines.empty() && FKeptRows.empty())
        FState = 3;
    // The order is stored under the station that saves it, not the one that made it.
    FPosId = FData.Setup().StationID;
    // One moment serves for the creation and the change fields, so both agree on a new order.
    const QDateTime now = QDateTime::currentDateTime();
    // Filled in after the length check, since it is the order number and not a text the purchaser
    // typed.
    if (FReference.isEmpty())
        FReference = FOrderNr;
    int items = 0;
    Money amount;
    for (const TedOrderItem *line : lines) {
        items += line->GetItemsQty();
        amount += line->GetTotalPrice();
    }
    // The state goes to Commit directly and the callback fills the other fields of the header row.
    // The version that comes back is what EndSave keeps for the next save.
    saving.Version = save.Commit(FState, [&](TTable &h) {
        const auto put = [&h](const char *name, const QVariant &value) { h.FieldByName(QString::fromLatin1(name)).SetValue(value); };
        // The creation date and time are written only when no stored order was held, so a later
        // save leaves them as they are.
        if (!held) {
            h.FieldByName(QStringLiteral("CREATEDATE")).SetAsDate(now.date());
            h.FieldByName(QStringLiteral("CREATETIME")).SetAsString(TimeText(now));
        }
        put("ORDERNR", FOrderNr);
        put("REFERENCE", FReference);
        SetDate(h.FieldByName(QStringLiteral("ORDERDATE")), FOrderDate.date());
        // Compared as the fields hold them: the date field keeps the day only.
        if (fixed) {
            TField &date = h.FieldByName(QStringLiteral("ORDERDATE"));
            // The fields are set first and read back, so both sides have the form the table gives
            // them. Throwing here ends Store, and SaveOrder then restores the header values.
            if (h.FieldByName(QStringLiteral("ORDERNR")).AsString() != fixedNumber || (date.IsNull() ? QDate() : date.AsDate()) != fixedDate)
                throw Exception(FixedNumberAndDateRefusal(TFixedDocument::Order).arg(fixedNumber.trimmed()));
        }
        put("ORDERTIME", FOrderDate.isValid() ? TimeText(FOrderDate) : QString());
        put("CREATEBY", Creator);
        put("SUPPLIERID", FSupplierID);
        put("CHANGEBY", FEditor);
        // The change date and time, QTY and AMOUNT are the stamp fields: writing them is what lets
        // another window see that the order changed.
        h.FieldByName(QStringLiteral("CHANGEDATE")).SetAsDate(now.date());
        put("CHANGETIME", TimeText(now));
        put("QTY", items);
        put("AMOUNT", amount.ToDouble());
        put("BACKORDER", FBackOrder);
        SetDate(h.FieldByName(QStringLiteral("DELIV_DATE")), FDeliveryDate);
        put("VATEXCLUDE", FVatExclude);
        put("WAREHOUSE", FWareHouse);
        put("ADVISE", AdviseProperties.join(QStringLiteral("\r\n")));
        // The order's own category is written for an emergency order or with at most one supplier
        // entry; with two or more entries an ordinary order gets -1000 instead.
        put("CATEGORYID", !isEmergencyOrder && entries.size() > 1 ? -1000 : CategoryID);
        put("POSID", FPosId);
        put("GUID", orderGuid);
    });
}
