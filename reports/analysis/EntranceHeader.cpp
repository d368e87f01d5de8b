/*
 * Supplies two axes of the entrance cube, one of fixed resources and one that grows a row for
 * every record. A record is first turned into a key and the key then into cell indexes; the sign
 * of the key tells the source, with access actions giving their station number and sold lines a
 * negated number. On the resource axis one sale key can lead to several cells through the product
 * links loaded in OnCreate. On the detail axis asking for the key already creates the row, and the
 * key is that row's position.
 */
#include "reports/analysis/EntranceHeader.h"

#include "core/DravikData.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/TaxHeader.h"
#include "tickets/JournalTicket.h"

#include <array>

namespace {

// Reads every row of a table of the entrance folder; false when the table is not there. A table
// that is there but does not read raises the reason, naming the table.
bool ReadEntranceTable(const QString &tableName, const std::function<void(TTable &)> &row)
{
    const QString folder = DravikSettings().EntrancePath;
    {
        // The probe has a block of its own, so it is destroyed before ReadMasterTable goes to the
        // same table.
        TTable probe;
        probe.SetDatabaseName(folder);
        probe.SetTableName(tableName);
        if (!probe.Exists())
            return false;
    }
    FilterTree::ReadMasterTable(folder, tableName, row);
    return true;
}

// The position in this array is the field number that GetCommonKeyValue switches on, from 0 for
// Barcode to 7 for Type. Reordering or inserting an entry requires the same change in those cases.
const std::array<TCellProperty, 8> &EntrancePropArray()
{
    static const std::array<TCellProperty, 8> properties{{
        {QStringLiteral("Barcode"), u'C', 85},
        {QStringLiteral("Date"), u'C', 50},
        {QStringLiteral("Time"), u'C', 50},
        {QStringLiteral("Product name"), u'C', 200},
        {QStringLiteral("Article number"), u'C', 50},
        {QStringLiteral("PLU"), u'I', 50},
        {QStringLiteral("POS name"), u'C', 45},
        {QStringLiteral("Type"), u'C', 25},
    }};
    return properties;
}

} // namespace

void TPLUResourceList::AddLink(int plu, qint32 resource)
{
    // The index operator inserts an empty pointer for a new PLU, which is filled at once so that
    // FindKey never meets an entry without an object.
    std::shared_ptr<TPLUResource> &links = FItems[plu];
    if (!links)
        links = std::make_shared<TPLUResource>(plu);
    // A repeated link would make a sale count twice under one resource. Links to 3, 5 and 3 again
    // are kept as 3, 5.
    if (std::find(links->Resources.begin(), links->Resources.end(), resource) == links->Resources.end())
        links->Resources.push_back(resource);
}

// The result belongs to the list and stays valid as long as the list does; adding links for other
// products does not move it.
const TPLUResource *TPLUResourceList::FindKey(int plu) const
{
    const auto found = FItems.constFind(plu);
    return found == FItems.cend() ? nullptr : found->get();
}

int TEntranceHeader::GetViewLevels(int, TLabeledValues &strings)
{
    return ItemsOnlyViewLevels(strings);
}

const TDimensionClass &TEntranceHeader::Class() const
{
    return DimensionClassOf<TEntranceHeader>();
}

void TEntranceHeader::OnCreate()
{
    // Only tables read whole fill the axis.
    struct TResource {
        int ID;
        QString Name;
    };
    // Rows are collected first and become cells after both tables are read, so an error raised
    // while reading either one leaves no cells behind from this call.
    std::vector<TResource> resources;
    ReadEntranceTable(QStringLiteral("EntResource.DBF"), [&resources](TTable &table) {
        resources.push_back({table.FieldByName(QStringLiteral("ID")).AsInteger(),
                             table.FieldByName(QStringLiteral("DESCRIPT")).AsString()});
    });
    auto links = std::make_unique<TPLUResourceList>();
    // The links are handed over when the table exists. Otherwise FLinks is left as it was, and
    // while it is null sale keys find no resource.
    if (ReadEntranceTable(QStringLiteral("EntDetail.dbf"), [&links](TTable &table) {
            links->AddLink(table.FieldByName(QStringLiteral("PLU")).AsInteger(),
                           table.FieldByName(QStringLiteral("RESOURCE")).AsInteger());
        }))
        FLinks = std::move(links);
    for (const TResource &resource : resources)
        AddCell(resource.ID, resource.Name, 0, 0);
}

// Answers the number of indexes found, 0 for a missing or unusable key. Key 3 seeks resource 3;
// key -120 seeks the links of PLU 120, and if those name resources 3 and 5 and both are on the
// axis, the answer is 2.
int TEntranceHeader::GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray)
{
    indexArray.clear();
    qint64 key = 0;
    if (!keyValue.isValid() || !DimensionWholeKey(keyValue, key))
        return 0;
    if (key > 0)
        return TDimensionHeader::GetValueIndexes(qint32(key), indexArray);
    // A sale key (the PLU negated), or a station number of 0 or below read as one.
    const TPLUResource *links = FLinks ? FLinks->FindKey(int(-key)) : nullptr;
    if (!links)
        return 0;
    // A linked resource that is not on the axis is skipped, and of one that is, the first index is
    // taken. FScratch is a separate buffer because the inherited call fills the vector it is
    // given, while indexArray must keep the earlier hits.
    for (const qint32 resource : links->Resources)
        if (TDimensionHeader::GetValueIndexes(resource, FScratch) > 0)
            indexArray.push_back(FScratch.front());
    return int(indexArray.size());
}

// The key is still a Money value here; GetValueIndexes gets the whole number through
// DimensionWholeKey.
QVariant TEntranceHeader::GetSaleKeyValue(const TProduct &product, const TTicket &, int)
{
    return QVariant::fromValue(-product.nPlu);
}

QVariant TEntranceHeader::GetEntranceKeyValue(const TEntranceAction &data, int)
{
    return data.StationID;
}

void TEntranceDetailHeader::GetValuesList(TLabeledValues &strings)
{
    CellPropertyLabels(EntrancePropArray(), strings);
}

const TCellProperty *TEntranceDetailHeader::GetValueProperty(int id)
{
    return CellPropertyOf(EntrancePropArray(), id);
}

const TDimensionClass &TEntranceDetailHeader::Class() const
{
    return DimensionClassOf<TEntranceDetailHeader>();
}

int TEntranceDetailHeader::GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray)
{
    indexArray.clear();
    qint64 key = 0;
    if (!keyValue.isValid() || !DimensionWholeKey(keyValue, key))
        return 0;
    // The sign only marks a sale, so it is dropped: keys 4 and -4 both mean row 4.
    return IndexChain(SeekCell(int(key < 0 ? -key : key)), indexArray);
}

// Every call makes a new row, so it must be asked once per record. A sale has no barcode or action
// type, and those columns stay empty.
QVariant TEntranceDetailHeader::GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int)
{
    const int plu = int(product.nPlu.Raw() / Money::Scale);
    return -GetCommonKeyValue(QString(), QString(), ticket.TicketHeader.nPOS, ticket.TicketHeader.dDateTime, plu);
}

QVariant TEntranceDetailHeader::GetEntranceKeyValue(const TEntranceAction &data, int)
{
    return GetCommonKeyValue(data.Barcode, data.ActionType, data.StationID, data.ActionDate, data.PLU);
}

int TEntranceDetailHeader::GetCommonKeyValue(const QString &code, const QString &actionType, int posId,
                                             double actionDate, int plu)
{
    // Taken before the row is added, so it is the index the row will get in FRows: the first row
    // is 0, the next 1. Key, member position and index must stay equal for SeekCell to find the
    // row.
    const int position = int(FRows.size());
    auto item = std::make_unique<TDimensionCell>();
    item->FKeyValue = position;
    TProductsList *products = ProductsList();
    const TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    const QDateTime when = DayNumberToDateTime(actionDate);
    const TFormatSettings &formats = ProgramFormatSettings();
    if (SelectedValues && !SelectedValues->isEmpty()) {
        // Values are added in the order chosen, one per chosen field. An unknown product or field
        // number still adds an empty text, which keeps later values in their columns.
        for (const int field : *SelectedValues) {
            switch (field) {
            case 0: item->AddValue(code); break;
            case 1: item->AddValue(FormatDateTime(formats.ShortDateFormat, when, formats)); break;
            case 2: item->AddValue(FormatDateTime(formats.LongTimeFormat, when, formats)); break;
            case 3: item->AddValue(product ? product->LongName : QString()); break;
            case 4: item->AddValue(product ? product->Article : QString()); break;
            case 5: item->AddValue(plu); break;
            case 6: item->AddValue(QStringLiteral("POS%1").arg(posId)); break;
            case 7: item->AddValue(actionType); break;
            default: item->AddValue(QString()); break;
            }
        }
    } else {
        item->AddValue(FormatDateTime(formats.ShortDateFormat + u' ' + formats.LongTimeFormat, when, formats));
    }
    FRows.push_back(InsertMember(std::move(item), position));
    return position;
}

TDimensionCell *TEntranceDetailHeader::SeekCell(int position) const
{
    return position >= 0 && std::size_t(position) < FRows.size() ? FRows[std::size_t(position)] : nullptr;
}

void TEntranceDetailHeader::Clear()
{
    // FRows holds bare pointers to the inserted cells, so it is emptied together with them;
    // numbering then restarts at 0.
    FRows.clear();
    TEntranceHeader::Clear();
}
