/*
 * Loads the open orders of tables, rooms or client accounts for one day and hands them to a report
 * as a single datum. The data module opens the day on its pump, which picks the live or archive
 * folder, reads the rows in use into a list and sorts it by number. The calls go OpenDay,
 * GetNextData, GetData, CloseDay. The list belongs to the pump and outlives CloseDay, so pruning
 * done on it remains when the same day is opened again.
 */
#include "reports/framework/OrderedDataModule.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

#include <algorithm>
#include <cmath>

using namespace TillDayTables;

// --- TPumpOrderList ------------------------------------------------------------------------------

void TPumpOrderList::SortTables()
{
    // By the rounded number, so that the parts of a split table keep their order; a sort by the
    // rounded difference of two numbers would not be a consistent order.
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto &a, const auto &b) {
        return std::llround(a->Nr) < std::llround(b->Nr);
    });
}

// --- TOrderedDataPump ----------------------------------------------------------------------------

TOrderedDataPump::TOrderedDataPump() : OrderedTable(std::make_unique<TTable>())
{
    // The users are read once for the pump's lifetime. A failure is only logged, and the orders
    // then load with an empty UserName.
    QString error;
    FUsers = ReadDayUsers(error);
    if (!error.isEmpty())
        Logger()->LogError(error + QStringLiteral(" The open orders show no user names."));
}

// Defined here because the header only forward-declares TTable, and unique_ptr needs the complete
// type to delete it.
TOrderedDataPump::~TOrderedDataPump() = default;

QString TOrderedDataPump::LiveFolder() const
{
    return DravikSettings().DataPath;
}

double TOrderedDataPump::GetOrderedIdValue(TTable &table) const
{
    return table.FieldByName(QStringLiteral("N_NR")).AsFloat();
}

int TOrderedDataPump::GetOrderedPersonCount(TTable &table) const
{
    return table.FieldByName(QStringLiteral("N_PERSONS")).AsInteger();
}

bool TOrderedDataPump::OpenDay(double day)
{
    // The time of day is dropped, so 45000.75 and 45000 are the same day. Day 0 is not served from
    // the list, since FCurrentDay 0 stands for nothing loaded.
    day = std::floor(day);
    FReadError.clear();
    if (day == FCurrentDay && day != 0)
        return true;
    // Set before LoadData, whose virtual calls for the table name and path read it through
    // DataFromArchive.
    fDataFromArchive = !IsLiveDay(day);
    const QString folder = fDataFromArchive ? DravikSettings().GetArchiveFolder(DayNumberToDate(qint64(day))) : LiveFolder();
    FCurrentDay = day;
    FOrderData.Date = day;
    if (!LoadData(folder)) {
        // Forgetting the day makes the next OpenDay for it read again instead of serving the
        // emptied list as a success.
        FCurrentDay = 0;
        return false;
    }
    return true;
}

void TOrderedDataPump::CloseDay()
{
    OrderedTable->Close();
}

bool TOrderedDataPump::LoadData(const QString &folder)
{
    // Emptied first, so a table that cannot be opened leaves no orders of the previous day behind.
    FOrderData.Clear();
    const QString tableName = OrderedTableName();
    if (OpenDayTable(*OrderedTable, GetOrderedTableDataPath(folder), tableName, FReadError) != TOpenResult::Opened)
        return false;
    TTable &table = *OrderedTable;
    try {
        // The fields are looked up once and then read for each row as the cursor moves. Those
        // fetched as references must be there; a missing date or business unit gives 0.
        TField &used = table.FieldByName(QStringLiteral("L_USED"));
        TField *date = OptionalField(table, "D_DATE");
        TField *time = OptionalField(table, "C_TIME");
        TField &user = table.FieldByName(QStringLiteral("N_USER"));
        TField &number = table.FieldByName(QStringLiteral("N_NUMBER"));
        TField &sale = table.FieldByName(QStringLiteral("N_SALE"));
        TField *busUnit = OptionalField(table, "N_BUS_UNIT");
        for (table.First(); !table.Eof(); table.Next()) {
            if (!used.AsBoolean())
                continue;
            auto order = std::make_unique<TOrderedInfo>();
            order->Nr = GetOrderedIdValue(table);
            order->LastAction = date ? MomentOf(*date, time) : 0;
            order->UserID = user.AsInteger();
            const auto known = FUsers.constFind(order->UserID);
            if (known != FUsers.constEnd())
                order->UserName = known->Name;
            order->Couverts = GetOrderedPersonCount(table);
            order->Used = number.AsInteger();
            order->Amount = Money::FromRaw(sale.AsCurrencyRaw());
            order->BusUnit = busUnit ? busUnit->AsInteger() : 0;
            order->ClientName = GetOrderedClientName(order->Nr);
            FOrderData.Add(std::move(order));
        }
    } catch (const Exception &error) {
        // A table that fails part way gives nothing for the day rather than a part of it.
        FReadError = ReadFailureText(table, tableName, error.Message());
        FOrderData.Clear();
        table.Close();
        return false;
    }
    table.Close();
    if (FOrderData.Count() > 1)
        FOrderData.SortTables();
    return true;
}

// --- TClientsDataPump ----------------------------------------------------------------------------

QString TClientsDataPump::OrderedTableName() const
{
    return DataFromArchive() ? QStringLiteral("CLIENTS.DBF") : QStringLiteral("cliens.db");
}

QString TClientsDataPump::GetOrderedTableDataPath(const QString &folder) const
{
    // The live client table is in the clients folder whatever folder is passed; only an archive
    // day uses the argument.
    return DataFromArchive() ? folder : DravikSettings().ClientsPath;
}

QString TClientsDataPump::LiveFolder() const
{
    return DravikSettings().ClientsPath;
}

double TClientsDataPump::GetOrderedIdValue(TTable &table) const
{
    if (TField *client = OptionalField(table, "CLIENTID"))
        return client->AsFloat();
    return TOrderedDataPump::GetOrderedIdValue(table);
}

// Leaves out an empty Name or Prename: Name N, Prename P and Surnames S give "N P S", without
// Prename "N S", and with sexe 2 just "S".
QString OrderClientName(int sexe, const QString &name, const QString &prename, const QString &surnames)
{
    if (sexe > 1)
        return surnames;
    QString person = prename.isEmpty() ? surnames : prename + u' ' + surnames;
    return name.isEmpty() ? person : name + u' ' + person;
}

QString TClientsDataPump::GetOrderedClientName(double nr)
{
    // The flag is set before reading, so a failed read is logged once and not tried again for each
    // account; names read up to the failure are kept.
    if (!FNamesRead) {
        // The client table is read once, by the pump's first client account.
        FNamesRead = true;
        TTable clients;
        try {
            clients.SetDatabaseName(DravikSettings().ClientsPath);
            clients.SetTableName(QStringLiteral("Cliens.DB"));
            clients.SetReadOnly(true);
            clients.Open();
            TField &id = clients.FieldByName(QStringLiteral("ClientID"));
            TField *sexe = OptionalField(clients, "Sexe");
            TField *name = OptionalField(clients, "Name");
            TField *prename = OptionalField(clients, "Prename");
            TField &surnames = clients.FieldByName(QStringLiteral("Surnames"));
            for (clients.First(); !clients.Eof(); clients.Next())
                FClientNames.insert(id.AsInteger(),
                                    OrderClientName(sexe ? sexe->AsInteger() : 0, name ? name->AsString().trimmed() : QString(),
                                                    prename ? prename->AsString().trimmed() : QString(),
                                                    surnames.AsString().trimmed()));
        } catch (const Exception &error) {
            Logger()->LogError(CanNotText(QStringLiteral("read the client names of %1").arg(TablePathText(clients, QStringLiteral("Cliens.DB"))), error.Message()));
        }
    }
    // A number without a client row gives an empty name.
    return FClientNames.value(int(std::llround(nr)));
}

// --- TOrderedDataModule --------------------------------------------------------------------------

TOrderedDataModule::TOrderedDataModule(int dataType, std::unique_ptr<TOrderedDataPump> pump)
    : TReportDataModule(dataType), FPump(std::move(pump))
{
}

TOrderedDataModule::~TOrderedDataModule() = default;

TReportRecord TOrderedDataModule::GetData()
{
    // Clearing the flag makes GetNextData false until the next OpenDay, so the list is served
    // once. The record is built on the pump's own list, not on a copy.
    DataReady = false;
    return TReportRecord(&FPump->OrderData());
}

bool TOrderedDataModule::OpenDay(double day, bool /*lastDay*/)
{
    // A day without orders still opens with true; it is GetNextData that then reports no datum.
    DataReady = FPump->OpenDay(day);
    if (!FPump->ReadError().isEmpty())
        NoteReadError(IncompleteDayText(day, FPump->ReadError()));
    return DataReady;
}

bool TOrderedDataModule::GetNextData()
{
    // Only tests, without moving on: the answer changes through GetData, not through repeated
    // calls.
    return DataReady && FPump->OrderData().Count() > 0;
}

void TOrderedDataModule::CloseDay()
{
    FPump->CloseDay();
    DataReady = false;
}
