#pragma once
#include "foundation/Money.h"

#include <QDate>
#include <QList>
#include <QString>

// Writes REP_GRP.DBF and Rep_card.DBF as the tills' configuration keeps them, for the tests, the
// benchmarks and the demo installation; the program writes single records through its lists.

struct TRepGroupRow {
    int ID = 0;
    QString Name{};
    int FinAccount = 0;
    QDate Valid{};
    bool Selectable = false;
};

struct TRepCardRow {
    int ID = 0;                 // N_CL_NR
    QString Name{};
    QString CardNumber{};       // N_CRD_NR as the text the table holds
    int Group = 0;
    int Account = 0;            // N_VALUES
    QDate Expires{}, FirstVisit{}, LastVisit{};
    bool UseBudget = false, PrintBudget = false;
    Money Budget{}, State{};
    bool Deleted = false;
    int Ordered = 0;
    Money Used{};
    QString Photo{};            // C_PHOTO
};

// Empty tables in `folder`, replacing tables there; Rep_card.DBF without D_EXPIR when told.
void CreateRepGroupTable(const QString &folder);
void CreateRepCardTable(const QString &folder, bool withExpiry = true);
// Appends the rows in this order. Throws Exception.
void AppendRepGroups(const QString &folder, const QList<TRepGroupRow> &rows);
void AppendRepCards(const QString &folder, const QList<TRepCardRow> &rows);
