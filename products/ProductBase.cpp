#include "products/ProductBase.h"

#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"

#include <array>
#include <memory>

namespace {

std::unique_ptr<TUnitsList> TheUnitsList;
std::unique_ptr<TSupplierList> TheSupplierList;

// Positions of the supplier table that a supplier record holds.
enum : int {
    VD_ID = 0, VD_Vendor_Name = 1, VD_Contact = 2, VD_VAT_Number = 3, VD_Street = 4, VD_City = 5,
    VD_Country = 6, VD_Posta_Code = 7, VD_Phone = 8, VD_GSM = 9, VD_Fax = 10, VD_E_Mail = 11,
    VD_Deleted = 25, VD_RoundPrice = 35,
};

QString TextAt(TTable &table, int position)
{
    return position < table.FieldCount() ? table.Fields(position).AsString().trimmed() : QString();
}

} // namespace

QString AllergenName(int allergen)
{
    static const std::array<const char *, 14> names = {"FISH", "GLUTEN", "SOJA", "EGG", "MILK",
        "SHELLFISH", "NUTS", "MOLLUSCS", "PEANUTS", "SESAME", "LUPINE", "CELERY", "MUSTARD", "SULFINE"};
    return allergen >= paFish && allergen <= paSulfine ? QString::fromLatin1(names[size_t(allergen - 1)]) : QString();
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
    bool ok = false;
    ID = TextAt(table, VD_ID).toInt(&ok);
    if (!ok)
        ID = 0;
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
}

void TSupplierList::LoadFromFolder(const QString &stockPath)
{
    FItems.clear();
    TTable table;
    table.SetDatabaseName(stockPath);
    table.SetTableName(QStringLiteral("Vendors.DB"));
    table.SetReadOnly(true);
    try {
        table.Open();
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
