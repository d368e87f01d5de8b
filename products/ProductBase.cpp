#include "products/ProductBase.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/TableUtils.h"
#include "platform/db/Table.h"

#include <QComboBox>
#include <algorithm>

namespace {

std::unique_ptr<TUnitsList> TheUnitsList;
std::unique_ptr<TSupplierList> TheSupplierList;

QString TextAt(TTable &table, int position)
{
    return position < table.FieldCount() ? table.Fields(position).AsString().trimmed() : QString();
}

void OpenSupplierTable(TTable &table, const QString &stockPath)
{
    table.SetDatabaseName(stockPath);
    table.SetTableName(QStringLiteral("Vendors.DB"));
    table.SetReadOnly(true);
    table.Open();
}

int SupplierIdAt(TTable &table)
{
    bool ok = false;
    const int id = TextAt(table, VD_ID).toInt(&ok);
    return ok ? id : 0;
}

} // namespace

QString AllergenName(int allergen)
{
    return allergen >= paFish && allergen <= paSulfine ? QString::fromLatin1(arAllergenNames[size_t(allergen)]) : QString();
}

void DefineProductPriceFields(TFieldDefs &defs)
{
    defs.Add(QStringLiteral("ID"), ftInteger);
    defs.Add(QStringLiteral("PLU"), ftInteger);
    defs.Add(QStringLiteral("CONCEPTID"), ftInteger);
    for (const QString &prefix : {QStringLiteral("PRICE"), QStringLiteral("CONCPRICE")})
        for (int level = 1; level <= 8; ++level)
            defs.Add(prefix + QString::number(level), ftCurrency);
}

void DefineIngredientFields(TFieldDefs &defs)
{
    defs.Add(QStringLiteral("ID"), ftInteger);
    defs.Add(QStringLiteral("PLU"), ftInteger);
    defs.Add(QStringLiteral("STOCK_PLU"), ftInteger);
    defs.Add(QStringLiteral("QTY"), ftInteger);
    defs.Add(QStringLiteral("NEWUNITS"), ftInteger);
    defs.Add(QStringLiteral("NEWQTY"), ftInteger);
}

void TUnit::LoadFromDataSet(TTable &dataSet)
{
    SetID(dataSet.Fields(0).AsInteger());
    SetName(TextAt(dataSet, 1));
    Scale = dataSet.FieldCount() > 2 ? dataSet.Fields(2).AsInteger() : 0;
    ScaleName = TextAt(dataSet, 3);
    Provider = TextAt(dataSet, 4);
}

TUnitsList::TUnitsList() : TqDBObjectList(ItemClassOf<TUnit>())
{
}

QString TUnitsList::UnitName(int id)
{
    TqObject *unit = FindKey(id);
    return unit ? unit->Name() : Translate(QStringLiteral("STUKS"));
}

void TUnitsList::LoadFromFolder(const QString &dataPath)
{
    TTable table;
    table.SetDatabaseName(dataPath);
    table.SetTableName(QStringLiteral("SaleUnits.DBF"));
    table.SetReadOnly(true);
    try {
        LoadFromDataSet(table);
    } catch (const std::exception &) {
        Clear();
    }
    table.Close();
}

void TSupplierInfo::LoadFromDataSet(TTable &table)
{
    ID = SupplierIdAt(table);
    Name = TextAt(table, VD_Vendor_Name);
    Contact = TextAt(table, VD_Contact);
    VatNumber = TextAt(table, VD_VAT_Number);
    Address = TextAt(table, VD_Street);
    Place = TextAt(table, VD_City);
    Country = TextAt(table, VD_Country);
    PostCode = TextAt(table, VD_Posta_Code);
    Phone = TextAt(table, VD_Phone);
    Gsm = TextAt(table, VD_GSM);
    Fax = TextAt(table, VD_Fax);
    EMail = TextAt(table, VD_E_Mail);
    Deleted = VD_Deleted < table.FieldCount() && table.Fields(VD_Deleted).AsBoolean();
    RoundPrice = VD_RoundPrice < table.FieldCount() && table.Fields(VD_RoundPrice).AsBoolean();
    FreeDelivery = GetAsCurrency(table, VD_FreeDelivery);
    StandartDiscount = GetAsCurrency(table, VD_StandartDiscount);
    InvoiceDiscount = GetAsCurrency(table, VD_InvoiveDiscount);
    PaymentDiscount = GetAsCurrency(table, VD_PaymentDiscount);
    CreditLimit = GetAsCurrency(table, VD_CreditLimit);
    InUse = GetAsBoolean(table, VD_InUse);
    International = GetAsBoolean(table, VD_International);
}

void TSupplierList::LoadFromFolder(const QString &stockPath)
{
    FItems.clear();
    FStockPath = stockPath;
    TTable table;
    try {
        OpenSupplierTable(table, stockPath);
        for (table.First(); !table.Eof(); table.Next()) {
            auto supplier = std::make_unique<TSupplierInfo>();
            supplier->LoadFromDataSet(table);
            FItems.push_back(std::move(supplier));
        }
    } catch (const std::exception &) {
        FItems.clear();
    }
}

TSupplierInfo *TSupplierList::SeekVendor(int id) const
{
    for (const auto &supplier : FItems)
        if (supplier->ID == id)
            return supplier.get();
    return nullptr;
}

QString TSupplierList::SupplierName(int id) const
{
    const TSupplierInfo *supplier = SeekVendor(id);
    return supplier ? supplier->Name : QString();
}

QString TSupplierList::SupplierNameOrID(int id) const
{
    const TSupplierInfo *supplier = SeekVendor(id);
    return supplier ? supplier->Name : QString::number(id);
}

void TSupplierList::FillSuppliers(QComboBox *comboBox, bool allEnabled) const
{
    comboBox->clear();
    std::vector<const TSupplierInfo *> shown;
    for (const auto &supplier : FItems)
        if (!supplier->Deleted)
            shown.push_back(supplier.get());
    std::stable_sort(shown.begin(), shown.end(), [](const TSupplierInfo *a, const TSupplierInfo *b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
    for (const TSupplierInfo *supplier : shown)
        comboBox->addItem(supplier->Name, supplier->ID);
    if (allEnabled) {
        comboBox->insertItem(0, Translate(QStringLiteral("ALL")), 0);
        comboBox->setCurrentIndex(0);
    }
}

void TSupplierList::ReloadSupplier(int id, bool append)
{
    TTable table;
    try {
        OpenSupplierTable(table, FStockPath);
        for (table.First(); !table.Eof(); table.Next()) {
            if (SupplierIdAt(table) != id)
                continue;
            TSupplierInfo *supplier = append ? nullptr : SeekVendor(id);
            if (!supplier) {
                FItems.push_back(std::make_unique<TSupplierInfo>());
                supplier = FItems.back().get();
            }
            supplier->LoadFromDataSet(table);
            return;
        }
    } catch (const std::exception &) {
        // A supplier table that does not open leaves the list as it is.
    }
}

void UpdateSupplierInfo(int id)
{
    if (TheSupplierList)
        TheSupplierList->ReloadSupplier(id, false);
}

void AppendSupplierInfo(int id)
{
    if (TheSupplierList)
        TheSupplierList->ReloadSupplier(id, true);
}

QString ExtGetSupplierName(int id)
{
    const TDravikData *data = DravikData();
    return SupplierList(data ? data->StockPath : QString())->SupplierName(id);
}

TUnitsList *UnitsList(const QString &dataPath)
{
    if (!TheUnitsList) {
        TheUnitsList = std::make_unique<TUnitsList>();
        TheUnitsList->LoadFromFolder(dataPath);
    }
    return TheUnitsList.get();
}

TSupplierList *SupplierList(const QString &stockPath)
{
    if (!TheSupplierList) {
        TheSupplierList = std::make_unique<TSupplierList>();
        TheSupplierList->LoadFromFolder(stockPath);
    }
    return TheSupplierList.get();
}

void FreeProductBaseLists()
{
    TheUnitsList.reset();
    TheSupplierList.reset();
}
