#pragma once
#include "foundation/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// Writes the tills' day tables (CHECK.DBF, CHECKED.DBF, the order tables, the client names and the
// users with their hourly cost) as the tills do, for the tests, the benchmark and the demo
// installation; the program only reads them.

// One row of CHECK.DBF.
struct TCheckRow {
    int Code = 0;
    QDate DateIn{};
    QString TimeIn{};
    int User = 0;
    int Pos = 1;
    int Payment = 0;
    int Pieces = 0;
    Money Value{};
    std::optional<Money> Rate{};   // empty: the field is left empty
    int TypeID = 0;                // 0: the field is left empty
    QString Description{};
    int Unit = 0;
    QDate DateOut{};
    QString TimeOut{};
    int Account = 0;
    Money TotalPrice{};
};

// The optional columns of a CHECK.DBF.
struct TCheckColumns {
    bool Pos = true;
    bool Rate = true;
    bool DateOut = true;   // D_DATE_OUT and C_TIME_OUT
};

void WriteCheckTable(const QString &folder, const QList<TCheckRow> &rows, const TCheckColumns &columns = {});

// One row of CHECKED.DBF, the counted end amounts.
struct TCheckedRow {
    int Pos = 1;
    int User = 0;
    int Unit = 0;
    int Payment = 0;
    int Pieces = 0;
    Money Value{};
    Money Total{};
};

void WriteCheckedTable(const QString &folder, const QList<TCheckedRow> &rows);

// One row of an order table (TABLES.DBF, ROOMS.DBF, CLIENTS.DBF, cliens.db).
struct TOrderRow {
    double Nr = 0;
    bool Used = true;
    QDate Date{};
    QString Time{};
    int User = 0;
    int Persons = 0;
    int Number = 0;
    Money Sale{};
    int BusUnit = 0;
    // Client accounts: CLIENTID and the name columns of the client table.
    int ClientID = 0;
    int Sexe = 0;
    QString Name{}, Prename{}, Surnames{};
};

struct TOrderColumns {
    bool BusUnit = true;
    bool ClientID = false;   // CLIENTID
    bool ClientNames = false;   // ClientID, Sexe, Name, Prename, Surnames (the client table)
};

// `tableName` with its extension: ".DBF" a dBASE table, ".db" a Paradox table.
void WriteOrderTable(const QString &folder, const QString &tableName, const QList<TOrderRow> &rows,
                     const TOrderColumns &columns = {});

// USERS.DBF with N_NR, C_NAME and N_SALCOST.
struct TDayUserRow {
    int ID = 0;
    QString Name;
    Money Salary{};
};
void WriteDayUsersTable(const QString &folder, const QList<TDayUserRow> &rows);
