#pragma once
#include "foundation/Money.h"
#include "reports/framework/ReportDataModule.h"
#include "reports/framework/TillDayTables.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TTable;

// One open order of a table, hotel room or client account: opened by a till, not yet settled.
struct TOrderedInfo {
    double Nr = 0;            // the table, room or client number (a split table has a fraction)
    double LastAction = 0;    // moment of the last action on the order
    int UserID = 0;
    QString UserName = {};
    int Couverts = 0;         // persons
    int Used = 0;             // N_NUMBER of the row
    Money Amount = {};        // the open amount
    QString ClientName = {};  // client accounts only
    int BusUnit = 0;          // 0 when the table has no business units
};

// The open orders of one order table on one day, by number: the datum of rdTables, rdRooms and
// rdClients. The report filter prunes it in place.
class TPumpOrderList {
public:
    int Count() const { return int(FItems.size()); }
    TOrderedInfo &Items(int index) const { return *FItems[std::size_t(index)]; }
    void Add(std::unique_ptr<TOrderedInfo> order) { FItems.push_back(std::move(order)); }
    // Takes the order off the list and frees it.
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    void Clear() { FItems.clear(); }
    // By number; numbers whose difference rounds to 0 (tables 12.1 and 12.4) compare as equal.
    void SortTables();

    double Date = 0;          // the day the list was loaded for

private:
    std::vector<std::unique_ptr<TOrderedInfo>> FItems;
};

// Reads one order table of the tills for a day. The subclasses name the table and where its
// numbers, persons and client names come from.
class TOrderedDataPump {
public:
    TOrderedDataPump();
    virtual ~TOrderedDataPump();
    TOrderedDataPump(const TOrderedDataPump &) = delete;
    TOrderedDataPump &operator=(const TOrderedDataPump &) = delete;

    // Loads the day's open orders: the live folder for the current business day and later, else
    // the day's archive folder. The day already loaded is served again as it was left. False when
    // the order table could not be read; ReadError then says why when it is there but damaged or
    // locked (empty for a missing table).
    bool OpenDay(double day);
    // Closes the order table; the list stays.
    void CloseDay();

    TPumpOrderList &OrderData() { return FOrderData; }
    bool DataFromArchive() const { return fDataFromArchive; }
    double CurrentDay() const { return FCurrentDay; }
    const QString &ReadError() const { return FReadError; }

protected:
    virtual QString OrderedTableName() const = 0;
    virtual QString GetOrderedTableDataPath(const QString &folder) const { return folder; }
    // The order's number of the current row.
    virtual double GetOrderedIdValue(TTable &table) const;
    virtual int GetOrderedPersonCount(TTable &table) const;
    virtual QString GetOrderedClientName(double nr) { return {}; }
    // The live folder of the order table.
    virtual QString LiveFolder() const;

private:
    bool LoadData(const QString &folder);

    double FCurrentDay = 0;
    TPumpOrderList FOrderData;
    std::unique_ptr<TTable> OrderedTable;
    bool fDataFromArchive = false;
    QHash<int, TillDayTables::TDayUser> FUsers;
    QString FReadError;
};

class TTablesDataPump : public TOrderedDataPump {
protected:
    QString OrderedTableName() const override { return QStringLiteral("TABLES.DBF"); }
};

class TRoomsDataPump : public TOrderedDataPump {
protected:
    QString OrderedTableName() const override { return QStringLiteral("ROOMS.DBF"); }
};

// The client accounts: cliens.db of the clients folder for a live day, CLIENTS.DBF of the archive
// folder for an earlier day; the names from the client table of the clients folder.
class TClientsDataPump : public TOrderedDataPump {
protected:
    QString OrderedTableName() const override;
    QString GetOrderedTableDataPath(const QString &folder) const override;
    double GetOrderedIdValue(TTable &table) const override;
    int GetOrderedPersonCount(TTable &) const override { return 1; }
    QString GetOrderedClientName(double nr) override;
    QString LiveFolder() const override;

private:
    bool FNamesRead = false;
    QHash<int, QString> FClientNames;
};

// The client's display name of a Cliens.DB row: a company (Sexe above 1) by its Surnames, a
// person by Name, Prename and Surnames.
QString OrderClientName(int sexe, const QString &name, const QString &prename, const QString &surnames);

// The data module of one kind of open orders: each day's list is one datum, served once.
class TOrderedDataModule : public TReportDataModule {
public:
    TOrderedDataModule(int dataType, std::unique_ptr<TOrderedDataPump> pump);
    ~TOrderedDataModule() override;

    TReportRecord GetData() override;
    bool OpenDay(double day, bool lastDay) override;
    bool GetNextData() override;
    void CloseDay() override;

    TOrderedDataPump &Pump() const { return *FPump; }

private:
    std::unique_ptr<TOrderedDataPump> FPump;
    bool DataReady = false;
};

class TTablesDataModule : public TOrderedDataModule {
public:
    TTablesDataModule() : TOrderedDataModule(rdTables, std::make_unique<TTablesDataPump>()) {}
};

class TRoomsDataModule : public TOrderedDataModule {
public:
    TRoomsDataModule() : TOrderedDataModule(rdRooms, std::make_unique<TRoomsDataPump>()) {}
};

class TClientsDataModule : public TOrderedDataModule {
public:
    TClientsDataModule() : TOrderedDataModule(rdClients, std::make_unique<TClientsDataPump>()) {}
};
