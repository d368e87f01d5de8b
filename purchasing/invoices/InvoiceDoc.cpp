/*
 * Holds a supplier invoice, computes its amounts and keeps it in a header and a lines table.
 * TInvoiceDoc owns the lines, and each TInvoiceItem reaches it through Doc() for tables, decimals
 * and document discounts. Line amounts are computed on request, but the document's discounts and
 * VAT are kept results of TDiscountInfo::Update and TVatList::Update, which must run again after
 * lines or percents change. Discounts come before VAT, because the VAT list takes them off its
 * rates. Load reads the header, then the lines, then updates the totals; Save writes the lines
 * first and the header at the commit.
 */
#include "purchasing/invoices/InvoiceDoc.h"

#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "foundation/DocumentSave.h"
#include "foundation/KeyGen.h"
#include "foundation/qDataSources.h"
#include "foundation/uHelpers.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "products/PurchasePrices.h"
#include "purchasing/StockTables.h"

#include <algorithm>
#include <cmath>

using namespace StockTables;
using namespace InvoiceMath;
using InvoiceTables::InvoiceHeaderTable;
using InvoiceTables::InvoiceLinesTable;

// Save hands this to the document save as the wording for an invoice whose stored state or version
// no longer fits.
QString InvoiceChangedMeanwhile(int state)
{
    switch (state) {
    case 1: return QStringLiteral("the invoice has been accepted meanwhile");
    case 2: return QStringLiteral("the invoice has been closed meanwhile");
    default: return QStringLiteral("the invoice has been changed meanwhile");
    }
}

namespace {

const Money InvoiceHundred = Money::FromInt(100);

// The one definition of the header's columns: it creates the table and is also passed along when
// the document opens it.
const std::vector<TStockFieldDef> &InvoiceHeaderFields()
{
    static const std::vector<TStockFieldDef> fields = {
        {"ID", ftFloat}, {"INV_NR", ftString, 16}, {"VENDORID", ftFloat}, {"INV_DATE", ftDate},
        {"REFERENCE", ftString, 32}, {"AMOUNT", ftFloat}, {"STATE", ftFloat}, {"STOCKHNLD", ftFloat, 0, true},
        {"ACHDISC", ftFloat}, {"INVDISC", ftFloat}, {"PAYDISC", ftFloat}, {"NETTO", ftFloat},
        {"POSID", ftFloat}, {"RNDPRICE", ftBoolean}, {"GUID", ftString, 38},
    };
    return fields;
}

const std::vector<TStockFieldDef> &InvoiceLineFields()
{
    static const std::vector<TStockFieldDef> fields = {
        {"ID", ftInteger}, {"PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"QTY", ftInteger},
        {"ITEMSQTY", ftInteger}, {"PRICE", ftCurrency}, {"DELIVERYID", ftInteger}, {"VAT", ftCurrency},
        {"PACKPRICE", ftCurrency}, {"OPNBKPR1", ftCurrency}, {"OPNBKPR2", ftCurrency}, {"DISCOUNT", ftCurrency},
        {"GUID", ftString, 38}, {"INVGUID", ftString, 38},
    };
    return fields;
}

// Reads the raw currency value, so no floating point rounding gets into the amounts. An empty
// field counts as zero.
Money StoredMoney(TTable &table, const char *name)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    return field.IsNull() ? Money() : Money::FromRaw(field.AsCurrencyRaw());
}

int StoredInt(TTable &table, const char *name)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    return field.IsNull() ? 0 : field.AsInteger();
}

// A stored GUID; a text that is no GUID raises.
QUuid ReadGuid(TTable &table, const char *name)
{
    const QString text = table.FieldByName(QString::fromLatin1(name)).AsString().trimmed();
    if (text.isEmpty())
        return {};
    const QUuid guid = QUuid::fromString(text);
    if (guid.isNull())
        throw Exception(QStringLiteral("'%1' in %2 is not a GUID").arg(text, QString::fromLatin1(name)));
    return guid;
}

QVariant MoneyValue(Money value) { return QVariant::fromValue(value); }

bool IsBlankValue(const QVariant &value)
{
    return !value.isValid() || value.isNull()
        || (value.metaType().id() == QMetaType::QString && value.toString().isEmpty());
}

// A number of any kind as the whole number it rounds to; nothing for a value that is no number.
std::optional<qint64> WholeNumber(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().Round(0, Money::Rounding::HalfEven).Raw() / Money::Scale;
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: case QMetaType::Float:
        return qint64(std::nearbyint(value.toDouble()));
    case QMetaType::QDate:
        // Dates become day counts from 30 December 1899, and a time of day is dropped.
        return QDate(1899, 12, 30).daysTo(value.toDate());
    case QMetaType::QDateTime:
        return QDate(1899, 12, 30).daysTo(value.toDateTime().date());
    default:
        return std::nullopt;
    }
}

} // namespace

// Leaves the result unrounded, so that callers can chain percentages and round once at the end.
Money InvoiceMath::Percent(Money value, Money percent) { return value.Mul(percent).Div(InvoiceHundred); }
Money InvoiceMath::ToMoney(Money value, int decimals) { return RoundMoney(value, 0, decimals); }
// Multiplies before it divides and rounds last: 100.00 at 21 percent is 100 * 121 / 100 = 121.00.
Money InvoiceMath::WithVat(Money value, Money percent, int decimals)
{
    return ToMoney(value.Mul(InvoiceHundred + percent).Div(InvoiceHundred), decimals);
}

// Without program data only the decimals are filled in. ProductInfo is then left unset, which
// SetPLU checks before it calls it.
TInvoiceSetup ProgramInvoiceSetup()
{
    TInvoiceSetup setup;
    setup.Decimals = SystemCurrencyDecimals();
    TDravikData *data = DravikData();
    if (!data)
        return setup;
    setup.DataPath = data->DataPath;
    setup.RetailPath = data->RetailPath;
    setup.StockPath = data->StockPath;
    setup.StationID = data->StationID;
    setup.InvoicePrefix = data->InvoicePrefix;
    setup.ProductInfo = [](int plu) { return ProductsList()->SeekProduct(plu); };
    return setup;
}

// Both tables are keyed by ID. In the lines table that is the invoice's ID, shared by all its
// lines, which lets Load pick them with one range.
void CreateSupplierInvoiceTables(const QString &stockFolder)
{
    StockTables::CreateTable(stockFolder, QString::fromLatin1(InvoiceHeaderTable), InvoiceHeaderFields(), {"ID"});
    StockTables::CreateTable(stockFolder, QString::fromLatin1(InvoiceLinesTable), InvoiceLineFields(), {"ID"});
}

// ---- line ----

TInvoiceItem::TInvoiceItem() = default;
TInvoiceItem::~TInvoiceItem() = default;

// Null for a line that is not owned by an invoice. The methods that use it then fall back to two
// decimals and no document discounts.
TInvoiceDoc *TInvoiceItem::Doc() const { return dynamic_cast<TInvoiceDoc *>(Owner()); }

Money TInvoiceItem::Rounded(Money value) const { return ToMoney(value, Doc() ? Doc()->Decimals() : 2); }

// Loads the product's texts and appends its supplier conditions to FPackList. It sets no price or
// quantity; those follow from choosing a package. Without a document only the number is kept.
void TInvoiceItem::SetPLU(int plu)
{
    FPLU = plu;
    TInvoiceDoc *doc = Doc();
    if (!doc)
        return;
    const TInvoiceSetup &setup = doc->Setup();
    // A product that is not found leaves the description, article and unit as they were.
    if (TProductInfo *product = setup.ProductInfo ? setup.ProductInfo(plu) : nullptr) {
        FDescription = product->LongName;
        FArticle = product->Article;
        FUnitID = product->UnitsID;
        if (TqObject *unit = doc->Units().FindKey(FUnitID))
            FUnitName = unit->Name();
        FProductInfo = product;
    }
    const TInvoicePackageInfo *selected = FPackage;
    // The ID is noted before the list grows, because push_back can move the elements and leave
    // FPackage pointing at freed memory.
    const int selectedID = selected ? selected->ID : 0;
    TTable &supply = doc->ItemSupplyTable();
    const bool hasDeleted = supply.FindField(QStringLiteral("L_DELETED")) != nullptr;
    supply.Refresh();
    // The supply table is shared by all lines of the document, so the range set here is cancelled
    // after the loop.
    supply.SetRange({plu}, {plu});
    for (supply.First(); !supply.Eof(); supply.Next()) {
        // The deleted mark is tested only where the table has that column.
        if (hasDeleted && supply.FieldByName(QStringLiteral("L_DELETED")).AsBoolean())
            continue;
        const TSupplyCondition row = ReadSupplyCondition(supply);
        TInvoicePackageInfo info;
        info.ID = row.ID;
        info.SupplierID = row.VendorID;
        info.PackageID = row.PackageID;
        info.QtyPerPack = StoredInt(supply, "PACK_QTY");   // as stored: a package of 0 items stays 0
        info.Default = row.Preferred;
        info.Price = row.Price;
        info.Discount = row.Discount;
        info.NettoPrice = row.NettoPrice;
        info.Article = row.Article;
        info.Descript = row.Descript;
        if (TTable *bar = doc->BarTable()) {
            bar->SetRange({plu}, {plu});
            // The first barcode stored for this product and package becomes the EAN; later ones
            // are ignored.
            for (bar->First(); !bar->Eof(); bar->Next())
                if (StoredInt(*bar, "PACKAGEID") == info.PackageID) {
                    info.EAN = bar->FieldByName(QStringLiteral("C_BARCODE")).AsString().trimmed();
                    break;
                }
            bar->CancelRange();
        }
        const TPackage *package = info.PackageID != 0 ? doc->Packages().GetPack(info.PackageID) : nullptr;
        if (package) {
            info.PackageName = package->Name;
        } else {
            // With no package, or one the package list does not know, the condition counts as
            // loose units: the product's unit name and one item per pack, whatever quantity is
            // stored.
            info.PackageName = FUnitName;
            info.QtyPerPack = 1;
        }
        FPackList.push_back(info);
    }
    supply.CancelRange();
    // The list may have moved: the selection follows its condition.
    FPackage = nullptr;
    for (const TInvoicePackageInfo &info : FPackList)
        if (selectedID != 0 && info.ID == selectedID)
            FPackage = &info;
}

// Takes the supplier's preferred condition, else its first one. A supplier without conditions
// clears the package, and with it the price and discount.
void TInvoiceItem::SetVendorID(int supplierID)
{
    const TInvoicePackageInfo *first = nullptr;
    for (const TInvoicePackageInfo &info : FPackList) {
        if (info.SupplierID != supplierID)
            continue;
        if (info.Default) {
            SetPackage(&info);
            return;
        }
        if (!first)
            first = &info;
    }
    SetPackage(first);
}

// Unlike SetVendorID, it looks at no supplier, and when nothing matches it drops the selection but
// keeps the price and discount.
void TInvoiceItem::SetPackageID(int packageID)
{
    for (const TInvoicePackageInfo &info : FPackList)
        if (info.PackageID == packageID) {
            SetPackage(&info);
            return;
        }
    FPackage = nullptr;
}

// The pointer must be null or point into this line's FPackList. Price and discount are overwritten
// with those of the condition, so values typed or stored for the line have to be set afterwards;
// the quantities are not touched.
void TInvoiceItem::SetPackage(const TInvoicePackageInfo *package)
{
    FPackage = package;
    FPackPrice = package ? package->Price : Money();
    FDiscount = package ? package->Discount : Money();
}

// The items follow from the packages: 3 packs of 12 give 36 items. Without a package the item
// count stays as it is.
void TInvoiceItem::SetPackQty(int packages)
{
    FPackQTY = packages;
    if (FPackage)
        FItemsQty = packages * FPackage->QtyPerPack;
}

// The opposite way round, where a started pack counts as a whole one: 25 items in packs of 12 give
// 2 + 1 = 3 packs. The item count stays 25, so the amounts are still computed on 25.
void TInvoiceItem::SetItemsQty(int items)
{
    FItemsQty = items;
    const int q = GetItemsPerPack();
    if (FPackage && q != 0)
        FPackQTY = items / q + (items % q != 0 ? 1 : 0);
    else
        FPackQTY = items;
}

// Only the pack price is stored, so an item price is turned into one: 0.50 with 12 per pack is
// kept as 6.00.
void TInvoiceItem::SetItemPrice(Money price)
{
    FPackPrice = FPackage ? price * std::int64_t(FPackage->QtyPerPack) : price;
}

// The rate comes as a fraction and is kept as a percentage, so 0.21 becomes 21.
void TInvoiceItem::SetVatID(int vatCode)
{
    FVatID = vatCode;
    FVAT = GetVatPercent(vatCode).Mul(InvoiceHundred);
}

// A package of 0 items gives a zero price instead of a division by zero.
Money TInvoiceItem::GetItemPrice() const
{
    if (!FPackage)
        return FPackPrice;
    const int q = FPackage->QtyPerPack;
    return q == 0 ? Money() : FPackPrice.Div(Money::FromInt(q));
}

// The pack price after the line's discount, not yet rounded; GetItemNetto divides this value so
// that it does not round twice.
Money TInvoiceItem::Netto100() const { return FPackPrice.Mul(InvoiceHundred - FDiscount).Div(InvoiceHundred); }

Money TInvoiceItem::GetPackNetto() const { return FDiscount == Money() ? FPackPrice : Rounded(Netto100()); }

// Rounding the unit price changes the line total. A pack of 12 at 10.00 without discount gives
// about 0.8333 per item and a total of 10.00; rounded to 0.83 first, the total is 9.96.
Money TInvoiceItem::GetItemNetto() const
{
    Money netto;
    if (FPackage) {
        const int q = FPackage->QtyPerPack;
        netto = q == 0 ? Money() : Netto100().Div(Money::FromInt(q));
    } else {
        netto = GetPackNetto();
    }
    return Doc() && Doc()->RoundUnitPrice() ? Rounded(netto) : netto;
}

// Totals are built from the item quantity, not the pack quantity, and each is rounded to the
// document's decimals.
Money TInvoiceItem::GetBruttoTotal() const { return Rounded(GetItemPrice() * std::int64_t(FItemsQty)); }
Money TInvoiceItem::GetNettoTotal() const { return Rounded(GetItemNetto() * std::int64_t(FItemsQty)); }
// The difference of two rounded totals, so brutto less discount is exactly netto.
Money TInvoiceItem::GetDiscountAmount() const { return GetBruttoTotal() - GetNettoTotal(); }
Money TInvoiceItem::GetNettoTotalInc() const { return WithVat(GetNettoTotal(), FVAT, Doc() ? Doc()->Decimals() : 2); }
Money TInvoiceItem::GetVatAmount() const { return GetNettoTotalInc() - GetNettoTotal(); }
Money TInvoiceItem::GetBruttoTotalInc() const { return WithVat(GetBruttoTotal(), FVAT, Doc() ? Doc()->Decimals() : 2); }

// The three document discounts apply in turn, each to what the earlier ones leave. A netto of
// 100.00 with 10, 5 and 2 percent gives 10.00, 4.50 and 1.71, together 16.21. These line shares
// are not rounded, unlike the document's own amounts in TDiscountInfo.
Money TInvoiceItem::GetAchDiscount() const
{
    return Doc() ? Percent(GetNettoTotal(), Doc()->DiscountInfo().FAchDiscount) : Money();
}

Money TInvoiceItem::GetInvDiscount() const
{
    return Doc() ? Percent(GetNettoTotal() - GetAchDiscount(), Doc()->DiscountInfo().FInvDiscount) : Money();
}

Money TInvoiceItem::GetPayDiscount() const
{
    return Doc() ? Percent(GetNettoTotal() - GetAchDiscount() - GetInvDiscount(), Doc()->DiscountInfo().FPayDiscount)
                 : Money();
}

Money TInvoiceItem::GetTotalDiscount() const { return GetAchDiscount() + GetInvDiscount() + GetPayDiscount(); }
Money TInvoiceItem::GetNettoNettoTotal() const { return GetNettoTotal() - GetTotalDiscount(); }

// An average over the items, so a line with no items gives zero.
Money TInvoiceItem::GetNettoNettoItem() const
{
    return FItemsQty == 0 ? Money() : GetNettoNettoTotal().Div(Money::FromInt(FItemsQty));
}

Money TInvoiceItem::GetNettoNettoTotalInc() const
{
    // The payment discount does not lower the VAT base.
    return WithVat(GetNettoNettoTotal() + GetPayDiscount(), FVAT, Doc() ? Doc()->Decimals() : 2);
}

// Takes off the same base that the VAT was computed on: 102.60 - 83.79 - 1.71 = 17.10. TAccounts
// posts this amount.
Money TInvoiceItem::GetNettoNettoVatAmount() const
{
    return GetNettoNettoTotalInc() - GetNettoNettoTotal() - GetPayDiscount();
}

// Tells whether the line's pack price departs from the supplier's condition. Without a package a
// nonzero price counts as different.
bool TInvoiceItem::GetPriceDiff() const { return FPackPrice != (FPackage ? FPackage->Price : Money()); }

// Names and pointers are filled in the same order, so one index serves both. The pointers refer
// into FPackList and stop being valid once SetPLU adds to it.
QStringList TInvoiceItem::GetPackageList(int supplierID, std::vector<const TInvoicePackageInfo *> *packages) const
{
    QStringList names;
    if (packages)
        packages->clear();
    for (const TInvoicePackageInfo &info : FPackList)
        if (info.SupplierID == supplierID) {
            names << info.PackageName;
            if (packages)
                packages->push_back(&info);
        }
    return names;
}

// Created on first request and then kept, so saving gives a new line its lasting identity.
QUuid TInvoiceItem::GetGuid()
{
    if (FGuid.isNull())
        FGuid = QUuid::createUuid();
    return FGuid;
}

// These column numbers are shared with SetValue and Compare; changing one here changes what is
// edited and sorted there.
QVariant TInvoiceItem::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return FPLU;
    case 2: return FDescription;
    case 3: return FArticle;
    case 4: return GetPackageName();
    case 5: return GetItemsPerPack();
    case 6: return MoneyValue(FPackPrice);
    case 7: return MoneyValue(GetItemPrice());
    case 8: return MoneyValue(FDiscount);
    case 9: return MoneyValue(GetPackNetto());
    case 10: return MoneyValue(GetItemNetto());
    case 11: return FPackQTY;
    case 12: return FItemsQty;
    case 13: return MoneyValue(FVAT);
    case 14: return MoneyValue(GetNettoTotalInc());
    case 15: return MoneyValue(GetNettoTotal());
    case 16: return MoneyValue(GetVatAmount());
    case 17: return FDeliveryName;
    case 18: return MoneyValue(GetDiscountAmount());
    case 19: return MoneyValue(GetBruttoTotal());
    case 20: return MoneyValue(GetBruttoTotalInc());
    case 21: return GetSupplierDescription();
    case 22: return GetSupplierArticle();
    case 23: return GetEanCode();
    case 30: return MoneyValue(GetAchDiscount());
    case 31: return MoneyValue(GetInvDiscount());
    case 32: return MoneyValue(GetPayDiscount());
    case 33: return MoneyValue(GetTotalDiscount());
    case 34: return MoneyValue(GetNettoNettoTotal());
    case 35: return MoneyValue(GetNettoNettoItem());
    case 36: return MoneyValue(FOpenBookPrice1);
    case 37: return MoneyValue(FOpenBookPrice2);
    default: return {};
    }
}

// Column 4 shows a package name but takes a package ID. Text that is no number there, or a column
// that can not be edited, returns before the base class is told of a change. Changing packages or
// items adjusts the other quantity through its setter.
void TInvoiceItem::SetValue(int valueIndex, const QVariant &value)
{
    const auto money = [&value] {
        return value.metaType() == QMetaType::fromType<Money>() ? value.value<Money>() : Money::Parse(value.toString());
    };
    switch (valueIndex) {
    case 1: SetPLU(value.toInt()); break;
    case 4: {
        bool ok = false;
        const int id = value.toString().trimmed().toInt(&ok);
        if (!ok)
            return;
        SetPackageID(id);
        break;
    }
    case 6: FPackPrice = money(); break;
    case 7: SetItemPrice(money()); break;
    case 8: FDiscount = money(); break;
    case 11: SetPackQty(value.toInt()); break;
    case 12: SetItemsQty(value.toInt()); break;
    case 13: SetVat(money()); break;
    default: return;
    }
    TqObject::SetValue(valueIndex, value);
}

// Blank values sort before filled ones, numbers and dates compare as whole numbers, and texts are
// case sensitive. Values of another kind count as equal.
int TInvoiceItem::Compare(const TqObject &other, int valueIndex) const
{
    const QVariant mine = GetValue(valueIndex);
    const QVariant theirs = other.GetValue(valueIndex);
    if (IsBlankValue(mine))
        return IsBlankValue(theirs) ? 0 : -1;
    if (const auto a = WholeNumber(mine)) {
        const qint64 b = WholeNumber(theirs).value_or(0);
        return *a < b ? -1 : *a > b ? 1 : 0;
    }
    if (mine.metaType().id() == QMetaType::QString) {
        const int order = QString::compare(mine.toString(), theirs.toString(), Qt::CaseSensitive);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    return 0;
}

// The order matters: SetPLU builds the conditions that SetPackageID searches, and that call puts
// in the condition's price and discount. The stored values are read last, so the line keeps the
// terms it was saved with.
void TInvoiceItem::LoadFromDataSet(TTable &dataSet)
{
    SetPLU(StoredInt(dataSet, "PLU"));
    SetPackageID(StoredInt(dataSet, "PACKAGEID"));
    // Both quantities are set directly, because the setters would work one out from the other and
    // lose what was stored.
    FPackQTY = StoredInt(dataSet, "QTY");
    FItemsQty = StoredInt(dataSet, "ITEMSQTY");
    FDeliveryID = StoredInt(dataSet, "DELIVERYID");
    FDeliveryName.clear();
    if (FDeliveryID != 0 && Doc())
        if (TTable *delivery = Doc()->DeliveryTable())
            if (delivery->Locate(QStringLiteral("ID"), {FDeliveryID}))
                FDeliveryName = delivery->FieldByName(QStringLiteral("DOC_NR")).AsString().trimmed();
    // The table holds the rate as a fraction, the line as a percentage; SaveToDataSet divides by
    // 100 again.
    FVAT = StoredMoney(dataSet, "VAT").Mul(InvoiceHundred);
    FDiscount = StoredMoney(dataSet, "DISCOUNT");
    FPackPrice = StoredMoney(dataSet, "PACKPRICE");
    FOpenBookPrice1 = StoredMoney(dataSet, "OPNBKPR1");
    FOpenBookPrice2 = StoredMoney(dataSet, "OPNBKPR2");
    // The line keeps its identity over saves.
    FGuid = ReadGuid(dataSet, "GUID");
}

void TInvoiceItem::SaveToDataSet(TTable &dataSet)
{
    TInvoiceDoc *doc = Doc();
    const auto put = [&dataSet](const char *name) -> TField & { return dataSet.FieldByName(QString::fromLatin1(name)); };
    // The line writes its document's current ID, which is why TInvoiceDoc::Save sets FID before it
    // writes the lines.
    put("ID").SetAsInteger(doc ? doc->FID : 0);
    put("PLU").SetAsInteger(FPLU);
    put("PACKAGEID").SetAsInteger(GetPackageID());
    put("QTY").SetAsInteger(FPackQTY);
    put("ITEMSQTY").SetAsInteger(FItemsQty);
    // PRICE holds the line's total after its own discount, with VAT. It is not read back; the
    // line's price comes from PACKPRICE.
    put("PRICE").SetAsCurrencyRaw(GetNettoTotalInc().Raw());
    put("DELIVERYID").SetAsInteger(FDeliveryID);
    put("VAT").SetAsCurrencyRaw(FVAT.Div(InvoiceHundred).Raw());
    put("PACKPRICE").SetAsCurrencyRaw(FPackPrice.Raw());
    put("OPNBKPR1").SetAsCurrencyRaw(FOpenBookPrice1.Raw());
    put("OPNBKPR2").SetAsCurrencyRaw(FOpenBookPrice2.Raw());
    put("DISCOUNT").SetAsCurrencyRaw(FDiscount.Raw());
    put("GUID").SetAsString(GuidText(GetGuid()));
    put("INVGUID").SetAsString(doc ? GuidText(doc->GetGuid()) : QString());
}

// ---- document discounts ----

void TDiscountInfo::Update()
{
    const int decimals = FOwner.Decimals();
    const Money total = FOwner.GetTotalAmount();
    FAchAmount = ToMoney(Percent(total, FAchDiscount), decimals);
    FInvAmount = ToMoney(Percent(total - FAchAmount, FInvDiscount), decimals);
    FPayAmount = ToMoney(Percent(total - FAchAmount - FInvAmount, FPayDiscount), decimals);
    FDiscount = FAchAmount + FInvAmount + FPayAmount;
    FOwner.VatList().Update();
}

// `percent` refers to one of the three percent fields, so the setters share this code. An
// unchanged value causes no recalculation and no notice.
void TDiscountInfo::SetPercent(Money &percent, Money value)
{
    if (percent == value)
        return;
    percent = value;
    Update();
    FOwner.DataChanged();
}

void TDiscountInfo::SetAmount(Money &percent, Money amount, Money base)
{
    if (base == Money())
        return;
    percent = amount.Mul(InvoiceHundred).Div(base);
    Update();
    FOwner.DataChanged();
}

void TDiscountInfo::SetAchDiscount(Money percent) { SetPercent(FAchDiscount, percent); }
void TDiscountInfo::SetInvDiscount(Money percent) { SetPercent(FInvDiscount, percent); }
void TDiscountInfo::SetPayDiscount(Money percent) { SetPercent(FPayDiscount, percent); }
void TDiscountInfo::SetAchAmount(Money amount) { SetAmount(FAchDiscount, amount, FOwner.GetTotalAmount()); }
// The base must be the one Update uses for this discount, or the entered amount would come back as
// another.
void TDiscountInfo::SetInvAmount(Money amount) { SetAmount(FInvDiscount, amount, FOwner.GetTotalAmount() - FAchAmount); }
void TDiscountInfo::SetPayAmount(Money amount)
{
    SetAmount(FPayDiscount, amount, FOwner.GetTotalAmount() - FAchAmount - FInvAmount);
}

// ---- VAT ----

Money TVatObject::GetVatInclude() const { return WithVat(Amount, FVatRate, Decimals); }

QVariant TVatObject::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return MoneyValue(FVatRate);
    case 2: return MoneyValue(Amount);
    case 3: return MoneyValue(GetVatAmount());
    case 4: return MoneyValue(GetVatInclude());
    default: return {};
    }
}

TVatList::TVatList(TInvoiceDoc &owner)
    : TqObjectList(ItemClassOf<TVatObject>()), FOwner(owner), FDataSource(std::make_unique<TqDataSource>(this))
{
}

TVatList::~TVatList() { FDataSource.reset(); }

TVatObject *TVatList::Vat(int index) const { return static_cast<TVatObject *>(Items(index)); }

// Rates match only when exactly equal, and null means no line with VAT has this percentage.
TVatObject *TVatList::FindVat(Money percent) const
{
    for (int i = 0; i < Count(); ++i)
        if (Vat(i)->FVatRate == percent)
            return Vat(i);
    return nullptr;
}

// Rebuilds the list from the lines: netto totals are summed per rate, the rates sorted from low to
// high, and the first two document discounts taken off. Needs current amounts in TDiscountInfo.
// All earlier TVatObject pointers are invalid afterwards.
void TVatList::Update()
{
    BeginUpdate();
    Clear();
    FVatAmount = Money();
    // Rates are gathered outside the list because they must be sorted and reduced before they are
    // added.
    std::vector<std::unique_ptr<TqObject>> rates;
    for (int i = 0; i < FOwner.Count(); ++i) {
        const TInvoiceItem *line = FOwner.Item(i);
        if (line->Vat() <= Money())
            continue;   // a line without VAT belongs to no rate
        auto found = std::find_if(rates.begin(), rates.end(), [&](const auto &rate) {
            return static_cast<TVatObject &>(*rate).FVatRate == line->Vat();
        });
        if (found == rates.end()) {
            auto rate = CreateItem();
            static_cast<TVatObject &>(*rate).FVatRate = line->Vat();
            static_cast<TVatObject &>(*rate).Decimals = FOwner.Decimals();
            rates.push_back(std::move(rate));
            found = rates.end() - 1;
        }
        static_cast<TVatObject &>(**found).Amount += line->GetNettoTotal();
    }
    std::stable_sort(rates.begin(), rates.end(), [](const auto &a, const auto &b) {
        return static_cast<TVatObject &>(*a).FVatRate < static_cast<TVatObject &>(*b).FVatRate;
    });
    const TDiscountInfo &discounts = FOwner.DiscountInfo();
    const Money p = discounts.FAchDiscount + discounts.FInvDiscount;
    Money rest = discounts.FAchAmount + discounts.FInvAmount;
    for (size_t i = 0; i < rates.size(); ++i) {
        auto &rate = static_cast<TVatObject &>(*rates[i]);
        // The highest rate takes what the others leave of the discounts, so none is lost to rounding.
        const Money d = i + 1 == rates.size() ? rest : ToMoney(Percent(rate.Amount, p), FOwner.Decimals());
        rate.Amount -= d;
        rest -= d;
        // Summed after the discount is off, so this is the VAT of the reduced amounts.
        FVatAmount += rate.GetVatAmount();
        Add(std::move(rates[i]));
    }
    EndUpdate();
}

// Starts the count for TAccounts::Prepare, which subtracts each VAT amount it posts from Redim and
// notes the posting in LastAccount.
void TVatList::PrepareAccounts()
{
    for (int i = 0; i < Count(); ++i) {
        Vat(i)->Redim = Vat(i)->GetVatAmount();
        Vat(i)->LastAccount = nullptr;
    }
}

// Gives one text line per rate. The four texts below use the same order, so their rows match when
// set side by side.
QString TVatList::Join(const std::function<QString(const TVatObject &)> &text) const
{
    QStringList parts;
    for (int i = 0; i < Count(); ++i)
        parts << text(*Vat(i));
    return parts.join(QStringLiteral("\r\n"));
}

QString TVatList::GetBTWCode() const
{
    // Padded to five characters, so that 9.00 and 21.00 line up.
    return Join([](const TVatObject &v) { return QStringLiteral("%1%").arg(v.FVatRate.ToString(2), 5); });
}
QString TVatList::GetExBtw() const { return Join([](const TVatObject &v) { return v.Amount.ToString(2); }); }
QString TVatList::GetBtw() const { return Join([](const TVatObject &v) { return v.GetVatAmount().ToString(2); }); }
QString TVatList::GetIncBtw() const { return Join([](const TVatObject &v) { return v.GetVatInclude().ToString(2); }); }

// ---- document ----

TInvoiceDoc::TInvoiceDoc(TInvoiceSetup setup)
    : TqDBObjectList(ItemClassOf<TInvoiceItem>()), FSetup(std::move(setup))
{
    // The invoice can not work without the supply, header and lines tables, so failing to open one
    // of them raises EInvoiceError out of the constructor.
    FDiscountInfo = std::make_unique<TDiscountInfo>(*this);
    FVatList = std::make_unique<TVatList>(*this);
    const QString operation = QStringLiteral("open the supplier invoice tables");
    FItemSupply = std::make_unique<TTable>();
    FMaster = std::make_unique<TTable>();
    FDetail = std::make_unique<TTable>();
    OpenTable<EInvoiceError>(*FItemSupply, FSetup.RetailPath, QStringLiteral("rtItemSupply.DBF"), QStringLiteral("PLU"), true,
                             operation);
    OpenTable<EInvoiceError>(*FMaster, FSetup.StockPath, QString::fromLatin1(InvoiceHeaderTable), QStringLiteral("ID"), false,
                             operation, &InvoiceHeaderFields());
    OpenTable<EInvoiceError>(*FDetail, FSetup.StockPath, QString::fromLatin1(InvoiceLinesTable), QStringLiteral("ID"), false,
                             operation, &InvoiceLineFields());
    // The barcodes give the packages' EAN and the deliveries the lines' delivery numbers where the
    // installation keeps them; without them those texts stay empty.
    const auto optional = [](std::unique_ptr<TTable> &table, const QString &folder, const QString &name, const QString &index) {
        table = std::make_unique<TTable>();
        try {
            OpenTableOrThrow(*table, folder, name, index, true, nullptr);
        } catch (const std::exception &) {
            table.reset();
        }
    };
    optional(FBar, FSetup.RetailPath, QStringLiteral("rtBarcode.dbf"), QStringLiteral("N_PLU"));
    optional(FDelivery, FSetup.StockPath, QStringLiteral("rtDelivery.DBF"), QString());
    FPackages = std::make_unique<TPackageList>(FSetup.RetailPath);
    FPackages->Load(0);
    FUnits = std::make_unique<TUnitsList>();
    FUnits->LoadFromFolder(FSetup.DataPath);
    try {
        FKeyGen = std::make_unique<TKeyGen>(FSetup.DataPath);
    } catch (const std::exception &error) {
        // A failure of the key generator is turned into the same exception type, so callers need
        // to catch only one.
        throw EInvoiceError(Failure(operation, QStringLiteral("Gen_ID.DBF"), QString::fromUtf8(error.what())));
    }
}

TInvoiceDoc::~TInvoiceDoc()
{
    // The lines go while this is still a TInvoiceDoc. In the base class destructor the cast in
    // Doc() would no longer find one.
    Clear();
    FVatList.reset();
}

TInvoiceItem *TInvoiceDoc::Item(int index) const { return static_cast<TInvoiceItem *>(Items(index)); }

// The list owns the line; the returned pointer is valid until the line is removed or the list
// cleared.
TInvoiceItem *TInvoiceDoc::AddItem()
{
    auto object = CreateItem();
    auto *line = static_cast<TInvoiceItem *>(object.get());
    line->CreateID();
    Add(std::move(object));
    return line;
}

// Removes the lines and restarts their counter. The header fields stay, and Load overwrites them.
void TInvoiceDoc::Clear()
{
    TqDBObjectList::Clear();
    FIDCounter = 0;
}

QUuid TInvoiceDoc::GetGuid()
{
    if (FGuid.isNull())
        FGuid = QUuid::createUuid();
    return FGuid;
}

// Adds the rounded line totals, so the sum agrees with the lines as shown.
Money TInvoiceDoc::GetTotalAmount() const
{
    Money total;
    for (int i = 0; i < Count(); ++i)
        total += Item(i)->GetNettoTotal();
    return total;
}

Money TInvoiceDoc::GetTotalDiscount() const { return FDiscountInfo->FDiscount; }
Money TInvoiceDoc::GetVatAmount() const { return FVatList->FVatAmount; }
// The first term is computed now, the other two come from the last update. After a change to the
// lines they agree only once UpdateTotals has run.
Money TInvoiceDoc::GetTotalAmountInc() const { return GetTotalAmount() - GetTotalDiscount() + GetVatAmount(); }

void TInvoiceDoc::UpdateTotals()
{
    FDiscountInfo->Update();
    FVatList->Update();
}

void TInvoiceDoc::SetRoundUnitPrice(bool value)
{
    if (FRoundUnitPrice == value)
        return;
    FRoundUnitPrice = value;
    DataChanged();
}

// Returns false for an unknown ID, by which time the old lines are gone. A failure while reading
// raises EInvoiceError.
bool TInvoiceDoc::Load(int invoiceID)
{
    BeginUpdate();
    Clear();
    const QString operation = QStringLiteral("load invoice");
    // Names the table being read, so that the error message points to the right one.
    QString current = QString::fromLatin1(InvoiceHeaderTable);
    try {
        TTable &master = *FMaster;
        master.Refresh();
        if (!master.FindKey({invoiceID})) {
            EndUpdate();
            return false;
        }
        FID = invoiceID;
        // A state other than 0 makes the invoice read only; an empty state counts as 0.
        FReadOnly = StoredInt(master, "STATE") != 0;
        FVendorID = StoredInt(master, "VENDORID");
        const TField &date = master.FieldByName(QStringLiteral("INV_DATE"));
        FDocDate = date.IsNull() ? QDateTime() : QDateTime(date.AsDate(), QTime(0, 0));
        FReference = master.FieldByName(QStringLiteral("REFERENCE")).AsString().trimmed();
        FDocNr = master.FieldByName(QStringLiteral("INV_NR")).AsString().trimmed();
        FRoundUnitPrice = master.FieldByName(QStringLiteral("RNDPRICE")).AsBoolean();
        // The percentages are set directly, not through the setters, which would recalculate
        // before there are any lines. The totals follow once all lines are in.
        FDiscountInfo->FAchDiscount = StoredMoney(master, "ACHDISC");
        FDiscountInfo->FInvDiscount = StoredMoney(master, "INVDISC");
        FDiscountInfo->FPayDiscount = StoredMoney(master, "PAYDISC");
        FPosId = StoredInt(master, "POSID");
        // Save passes this version on to find out whether the stored invoice has changed since it
        // was read.
        FStoredVersion = DocumentSave::ReadVersion(master);
        // The invoice keeps its identity over saves.
        FGuid = ReadGuid(master, "GUID");
        current = QString::fromLatin1(InvoiceLinesTable);
        TTable &detail = *FDetail;
        detail.Refresh();
        detail.SetRange({invoiceID}, {invoiceID});
        for (detail.First(); !detail.Eof(); detail.Next())
            AddItem()->LoadFromDataSet(detail);
        detail.CancelRange();
    } catch (const std::exception &error) {
        // The table stays open for later loads, so a range left behind would hide rows from them.
        // With the lines cleared and FID 0, no half-read invoice remains under its old ID.
        FDetail->CancelRange();
        Clear();
        FID = 0;
        EndUpdate();
        throw EInvoiceError(Failure(operation, current, QString::fromUtf8(error.what())));
    }
    FDiscountInfo->Update();
    EndUpdate();
    return true;
}

// Returns false when the stored invoice can not be held for this save; nothing has been written by
// then. An ID of 0 means a new invoice, which first takes a number from the key generator.
bool TInvoiceDoc::Save()
{
    TTable &master = *FMaster;
    TTable &detail = *FDetail;
    const QString headerName = QString::fromLatin1(InvoiceHeaderTable);
    TDocumentSaveAs<EInvoiceError> save(QStringLiteral("save invoice"), master);
    save.AddLines(detail, QStringLiteral("ID"));
    save.Begin();
    const bool isNew = FID == 0;
    int id = FID;
    if (isNew) {
        id = save.TakeNumber(*FKeyGen, KG_SUPPINVOICE);
    } else {
        if (!save.Hold(id, FStoredVersion, InvoiceChangedMeanwhile))
            return false;
        // Once accepted, its order, deliveries and postings name its number and date: only a
        // created invoice is saved.
        if (save.Stored().State != 0)
            save.Fail(headerName, InvoiceChangedMeanwhile(save.Stored().State));
    }
    // The prefix and the ID; where INV_NR can not hold both, the prefix gives way, never the ID.
    const QString docNr = save.Number(FSetup.InvoicePrefix, id, QStringLiteral("INV_NR"));
    const int savedID = FID;
    FID = id;   // the lines write the invoice's ID
    try {
        // Line i goes into the invoice's i-th stored row.
        save.WriteLines(detail, save.Rows(detail), Count(), [&](int i, bool) { Item(i)->SaveToDataSet(detail); });
        // The version returned by the commit replaces the one read earlier, so the same document
        // can be saved again without seeming changed by someone else.
        FStoredVersion = save.Commit(0, [&](TTable &h) {
            const auto put = [&h](const char *name) -> TField & { return h.FieldByName(QString::fromLatin1(name)); };
            put("VENDORID").SetAsInteger(FVendorID);
            if (FDocDate.isValid())
                put("INV_DATE").SetAsDate(FDocDate.date());
            else
                put("INV_DATE").Clear();
            put("INV_NR").SetAsString(docNr);
            put("REFERENCE").SetAsString(FReference);
            // AMOUNT leaves the document discounts in, NETTO takes them off. The 200.00 example,
            // all at 20 percent, has VAT 34.20 on 171.00: AMOUNT is 234.20 and NETTO 200.00 -
            // 32.42 + 34.20 = 201.78.
            put("AMOUNT").SetAsCurrencyRaw((GetTotalAmount() + GetVatAmount()).Raw());
            put("RNDPRICE").SetAsBoolean(FRoundUnitPrice);
            put("ACHDISC").SetAsCurrencyRaw(FDiscountInfo->FAchDiscount.Raw());
            put("INVDISC").SetAsCurrencyRaw(FDiscountInfo->FInvDiscount.Raw());
            put("PAYDISC").SetAsCurrencyRaw(FDiscountInfo->FPayDiscount.Raw());
            put("GUID").SetAsString(GuidText(GetGuid()));
            put("NETTO").SetAsCurrencyRaw(GetTotalAmountInc().Raw());
            put("POSID").SetAsInteger(FSetup.StationID);
        });
    } catch (...) {
        // After a failure a new invoice is 0 again, so a retry treats it as new and does not look
        // for a header that was never stored.
        FID = savedID;
        throw;
    }
    // The number and station are taken over only after the commit, so a failed save leaves them as
    // they were.
    FDocNr = docNr;
    FPosId = FSetup.StationID;
    return true;
}
