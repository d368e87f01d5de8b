/*
 * Stores and reads packages: a header with parcel data and lines that remember the customer order
 * line they were packed from. Assign fills that origin when a line is taken over, OnSaveItem and
 * LoadFromDataSet carry it through the LOOKUP fields, and GetValue hands it to the grid. The
 * header methods let the base class handle the common fields first and then add the parcel's own.
 * TrtLookupPackage reads the same documents as a source for further documents, with a different
 * line type.
 */
#include "sales-documents/Package.h"

#include "sales-documents/Order.h"

#include "core/FixedDocuments.h"
#include "foundation/DayNumber.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"

namespace {

TField &Field(TTable &table, const char *name)
{
    return table.FieldByName(QString::fromLatin1(name));
}

} // namespace

void TrtPackageItem::Assign(const TSaleItem &line)
{
    TSaleItem::Assign(line);
    // Only a lookup line knows its source. For other lines the method ends here and the order
    // fields keep their values.
    const auto *source = dynamic_cast<const TLookupSaleItem *>(&line);
    if (!source)
        return;
    OrderID = source->FLookupID;
    OrderRec = source->FLookupRec;
    OrderNumber = source->FLookupNumber;
    OrderDate = source->FLookupDate;
    OrderReference = source->FLookupReference;
    // Fixed at takeover: a line taken over with 10 pieces and then changed to 6 packed still
    // reports 10 as ordered.
    OrderQty = source->Qty();
}

bool TrtPackageItem::OnSaveItem(TTable &table, int number, int parent)
{
    // When the base refuses the line, none of the LOOKUP fields is touched.
    if (!TSaleItem::OnSaveItem(table, number, parent))
        return false;
    Field(table, "LOOKUP_ID").SetAsInteger(OrderID);
    Field(table, "LOOKUP_REC").SetAsInteger(OrderRec);
    Field(table, "LOOKUP_NR").SetAsString(OrderNumber);
    if (OrderDate == 0)
        Field(table, "LOOKUP_DAT").Clear();   // no order: no date, not the day numbers' start
    else
        Field(table, "LOOKUP_DAT").SetAsDateTime(OrderDate);
    Field(table, "LOOKUP_REF").SetAsString(OrderReference);
    Field(table, "LOOKUP_QTY").SetAsInteger(OrderQty);
    return true;
}

void TrtPackageItem::LoadFromDataSet(TTable &table)
{
    TSaleItem::LoadFromDataSet(table);
    OrderID = Field(table, "LOOKUP_ID").AsInteger();
    OrderRec = Field(table, "LOOKUP_REC").AsInteger();
    OrderNumber = Field(table, "LOOKUP_NR").AsString();
    OrderDate = Field(table, "LOOKUP_DAT").AsDateTime();
    OrderReference = Field(table, "LOOKUP_REF").AsString();
    OrderQty = Field(table, "LOOKUP_QTY").AsInteger();
}

// Numbers 31 to 34 are the value numbers used by the package editor's columns, so the two must
// change together. Anything higher gives an empty value without asking the base class.
QVariant TrtPackageItem::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 31: return OrderQty;
    case 32: return OrderNumber;
    case 33: return OrderDate == 0 ? QVariant() : QVariant(DayNumberToDateTime(OrderDate).date());
    case 34: return OrderReference;
    default: return valueIndex <= 30 ? TSaleItem::GetValue(valueIndex) : QVariant();
    }
}

TrtPackage::TrtPackage(const QString &dataPath) : TrtSalesDoc(dataPath, KG_CLIENT_PACKAGE, QStringLiteral("VRP-"))
{
}

std::unique_ptr<TSaleItem> TrtPackage::CreateSaleItem()
{
    // The package's lines must be of this type, since the base line type has no LOOKUP fields to
    // save or load.
    return std::make_unique<TrtPackageItem>(this);
}

bool TrtPackage::OnSaveHeader()
{
    if (!TrtSalesDoc::OnSaveHeader())
        return false;
    TTable &table = *DocTable();
    // Raw values pass Money's ten-thousandths as whole numbers, so 12.5 travels as 125000 with no
    // rounding through a double. LoadHeader reads them the same way.
    Field(table, "WIDTH").SetAsCurrencyRaw(Width.Raw());
    Field(table, "HEIGHT").SetAsCurrencyRaw(Height.Raw());
    Field(table, "DEPTH").SetAsCurrencyRaw(Depth.Raw());
    Field(table, "WEIGHT").SetAsCurrencyRaw(Weight.Raw());
    // Cuts only what is written; the member keeps its full text until the header is loaded again.
    // The editor's input limits use the same lengths, 13 and 32.
    Field(table, "BARCODE").SetAsString(Barcode.left(13));
    Field(table, "LOCATION").SetAsString(Location.left(32));
    return true;
}

QString TrtPackage::KindName() const
{
    return Translate(QStringLiteral("Package"));
}

QString TrtPackage::StateName(int state) const
{
    return state == 1 ? Translate(QStringLiteral("closed")) : state == 2 ? Translate(QStringLiteral("delivered")) : TrtSalesDoc::StateName(state);
}

// Goes by the state passed in, not by the State member, so a package closed in the editor but not
// yet stored is judged by its stored state.
QString TrtPackage::FixedNumberAndDateText(int storedState) const
{
    // The deliveries that took its lines name it by both.
    return storedState > 0 ? FixedNumberAndDateRefusal(TFixedDocument::Package) : QString();
}

bool TrtPackage::LoadHeader()
{
    TrtSalesDoc::LoadHeader();
    TTable &table = *DocTable();
    Width = Money::FromRaw(Field(table, "WIDTH").AsCurrencyRaw());
    Height = Money::FromRaw(Field(table, "HEIGHT").AsCurrencyRaw());
    Depth = Money::FromRaw(Field(table, "DEPTH").AsCurrencyRaw());
    Weight = Money::FromRaw(Field(table, "WEIGHT").AsCurrencyRaw());
    Barcode = Field(table, "BARCODE").AsString();
    Location = Field(table, "LOCATION").AsString();
    return true;
}

std::unique_ptr<TSaleItem> TrtLookupPackage::CreateSaleItem()
{
    // Read as an order's line is: the header row names the source.
    auto line = std::make_unique<TLookupOrderItem>(this);
    // Marks the source as a package; apart from this the line is an ordinary order lookup line.
    line->FLookupType = ltPackage;
    return line;
}
