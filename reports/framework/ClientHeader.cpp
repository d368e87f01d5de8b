/*
 * Makes the cells of the client axis on demand while records pass through a report cube. OnCreate
 * opens the group and client tables read-only; after that a record's key, taken from a ticket or
 * an entrance action, goes to GetValueIndexes, which finds or appends the client's cell and
 * answers its index chain. AppendClient seeks the client, asks for the cell of its group and fills
 * in the fields the report selected. Two hashes map keys to cells handed over to the base header,
 * so hashes and cells have to be cleared together.
 */
#include "reports/framework/ClientHeader.h"

#include "clients/ClientTables.h"
#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "reports/framework/EntranceData.h"
#include "reports/framework/TillDayTables.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <QDir>
#include <array>
#include <limits>

namespace ClientHeaderDetail {

// The order counts: AppendClient fills label 0 with the name and label 1 with the key, so a
// changed order needs the same change there.
const std::array<TCellProperty, 2> &ClientProperties()
{
    static const std::array<TCellProperty, 2> properties{{
        {QStringLiteral("Client name"), u'C', 120},
        {QStringLiteral("ID"), u'C', 50},
    }};
    return properties;
}

// A failure while opening comes out as an Exception with the table's read-failure text. A missing
// table is noted in `exists` and raised after the try block, so that its own message is not
// wrapped by the handler.
std::unique_ptr<TTable> OpenClientsTable(const QString &tableName)
{
    const QString folder = DravikSettings().ClientsPath;
    auto table = std::make_unique<TTable>();
    bool exists = false;
    try {
        table->SetDatabaseName(folder);
        table->SetTableName(tableName);
        table->SetReadOnly(true);
        exists = table->Exists();
        if (exists) {
            table->Open();
            // Looked up by the key in the first field (ClientID, ID), whatever the installation names it.
            if (table->FieldCount() > 0)
                table->SetIndexFieldNames(table->Fields(0).FieldName());
        }
    } catch (const Exception &error) {
        throw Exception(TillDayTables::ReadFailureText(*table, tableName, error.Message()));
    }
    if (!exists)
        throw Exception(CanNotText(QStringLiteral("read ") + QDir(folder).filePath(tableName),
                                   QStringLiteral("The table does not exist.")));
    return table;
}

// A field of Cliens.DB by its position, which is the same in every installation.
QString TextAt(TTable &table, int position)
{
    return position < table.FieldCount() ? table.Fields(position).AsString().trimmed() : QString();
}

int IntegerAt(TTable &table, int position)
{
    return position < table.FieldCount() ? table.Fields(position).AsInteger() : 0;
}

// A company by its name alone; a person as "prename surnames name".
QString ClientName(TTable &clients)
{
    const QString surnames = TextAt(clients, cfSurnames);
    if (IntegerAt(clients, cfSexe) > 1)
        return surnames;
    const QString prename = TextAt(clients, cfPrename);
    return (prename.isEmpty() ? QString() : prename + u' ') + surnames + u' ' + TextAt(clients, cfName);
}

// A key outside the range of int is refused before the cast; 4294967297 would otherwise turn into
// 1 and find another client. On success the table stands on the record, which the callers then
// read.
bool SeekKey(TTable *table, qint64 key)
{
    return table && key >= std::numeric_limits<int>::min() && key <= std::numeric_limits<int>::max()
        && table->FindKey({int(key)});
}

} // namespace ClientHeaderDetail

using namespace ClientHeaderDetail;

TClientsHeader::TClientsHeader() = default;

TClientsHeader::~TClientsHeader()
{
    Clear();
}

void TClientsHeader::GetValuesList(TLabeledValues &strings)
{
    CellPropertyLabels(ClientProperties(), strings);
}

const TCellProperty *TClientsHeader::GetValueProperty(int id)
{
    return CellPropertyOf(ClientProperties(), id);
}

const TDimensionClass &TClientsHeader::Class() const
{
    return DimensionClassOf<TClientsHeader>();
}

void TClientsHeader::Clear()
{
    // The hashes point to cells the base class holds, so they are emptied first and no lookup can
    // answer a dead cell.
    FClients.clear();
    FGroupCells.clear();
    TDimensionHeader::Clear();
}

void TClientsHeader::OnCreate()
{
    GroupTable = OpenClientsTable(QStringLiteral("Cltype.DB"));
    ItemTable = OpenClientsTable(QStringLiteral("Cliens.DB"));
}

// Group 0 is the common group. A number missing from Cltype.DB still gets a cell of its own,
// captioned with the translated word and the number, such as GROUP 7, so its clients keep a
// subtotal.
TDimensionCell *TClientsHeader::GroupCellOf(qint64 groupID)
{
    if (TDimensionCell *cell = FGroupCells.value(groupID))
        return cell;
    QString caption;
    if (groupID == 0) {
        caption = Translate(QStringLiteral("COMMON"));
    } else if (SeekKey(GroupTable.get(), groupID)) {
        const TField *name = GroupTable->FindField(QStringLiteral("Name"));
        caption = name ? name->AsString().trimmed() : QString();
    } else {
        caption = Translate(QStringLiteral("GROUP")) + u' ' + QString::number(groupID);
    }
    auto cell = std::make_unique<TDimensionCell>();
    cell->FKeyValue = groupID;
    cell->GroupLevel = 1;
    cell->AddValue(caption);
    cell->InUse = true;
    TDimensionCell *made = cell.get();
    AddItem(std::move(cell));
    FGroupCells.insert(groupID, made);
    return made;
}

TDimensionCell *TClientsHeader::AppendClient(qint64 key)
{
    // With items alone no group cell is made and the client's cell has no parent.
    const bool itemsOnly = GetViewLevel() == vlItems;
    const bool found = SeekKey(ItemTable.get(), key);
    const qint64 groupID = found && !itemsOnly ? IntegerAt(*ItemTable, cfClientType) : 0;
    TDimensionCell *group = itemsOnly ? nullptr : GroupCellOf(groupID);

    auto cell = std::make_unique<TDimensionCell>();
    cell->FKeyValue = key;
    cell->GroupValue = groupID;
    cell->GroupCell = group;
    cell->InUse = true;
    // ItemTable still stands on the client found above, because GroupCellOf moves GroupTable
    // alone.
    const QString name = found ? ClientName(*ItemTable) : Translate(QStringLiteral("(Not on client)"));
    if (!SelectedValues || SelectedValues->isEmpty()) {
        cell->AddValue(name);
    } else {
        // A label without a value still adds an empty one, so the values stay in step with the
        // selected labels. The number of an unknown client is shown in views with groups and left
        // blank with items alone.
        for (int label : *SelectedValues) {
            if (label == 0)
                cell->AddValue(name);
            else if (label == 1 && (found || !itemsOnly))
                cell->AddValue(key);
            else
                cell->AddValue(QString());
        }
    }
    TDimensionCell *made = cell.get();
    AddItem(std::move(cell));
    FClients.insert(key, made);
    return made;
}

int TClientsHeader::GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray)
{
    indexArray.clear();
    // A null key, as from a ticket of another sale type, stays 0. A key that is not a whole number
    // answers no cells, so the cube leaves the record out from this level on.
    qint64 key = 0;
    if (!keyValue.isNull() && !DimensionWholeKey(keyValue, key))
        return 0;
    TDimensionCell *cell = FClients.value(key);
    return IndexChain(cell ? cell : AppendClient(key), indexArray);
}

QVariant TClientsHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    if (ticket.TicketHeader.nSaleType != N_SALETYPE_CLIENT)
        return {};
    return QVariant::fromValue(ticket.TicketHeader.nTypeNr);
}

QVariant TClientsHeader::GetEntranceKeyValue(const TEntranceAction &data, int)
{
    return data.ClientId;
}
