#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The users' and the staff cards' tables as the tills lay them out, for the tests: one definition
// of their columns, in variants a test asks for.
struct TUserTablesLayout {
    int Level = 7;              // below 7 the columns with names of more than ten characters are left out
    bool Swapped = false;       // USERGROUP.DBF: B_NAVBAR and B_PAGEDEF exchanged; Users.DBF: C_FIRST
                                // and C_LAST, N_WAGES and N_COST; CARDS.DBF: C_CARD_NR and N_USER_NR
    bool AutoValText = false;   // Users.DBF's N_AUTO_VAL a character column
    QStringList Only = {};      // only these columns of each table (every column when empty)
};

// Creates USERGROUP.DBF, Users.DBF and USERPHOTO.DBF, empty; existing tables are replaced.
void CreateUserLayoutTables(const QString &folder, const TUserTablesLayout &layout = {});
// Creates CARDS.DBF, empty; an existing table is replaced.
void CreateCardsTable(const QString &folder, const TUserTablesLayout &layout = {});

// One row of CARDS.DBF; a value not given is left empty.
struct TCardRow {
    int ID = 0;
    QString Code = {};
    int User = 0;
    std::optional<int> Level = {};   // N_TYPE
    QString Valid = {};         // N_VALID
    bool Deleted = false;
    std::optional<int> Kinds = {};   // N_CARD_TYP
    QString AutoVal = {};       // M_AUTO_VAL
    QByteArray Access = {};     // B_ACCESS
};
void AppendCards(const QString &folder, const std::vector<TCardRow> &rows);
