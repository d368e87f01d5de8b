/*
 * Builds the user, group, photo and card tables in a given folder, and fills the card table with
 * rows. Each table starts as a list of columns in its standard order, which the layout may reorder
 * or retype before Create filters it and makes the table. AppendCards opens CARDS.DBF by name, so
 * CreateCardsTable has to have run for the same folder first.
 */
#include "till-config/tests/UserTablesWriter.h"

#include "platform/db/Table.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace UserTablesWriterDetail {

// Size is the length of a character column and stays 0 for the other types used here.
struct TColumn {
    const char *Name;
    TFieldType Type;
    int Size;
};

void Create(const QString &folder, const char *name, const std::vector<TColumn> &columns, const TUserTablesLayout &layout)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QString::fromLatin1(name));
    table.SetTableLevel(layout.Level);
    for (const TColumn &column : columns) {
        const QString field = QString::fromLatin1(column.Name);
        // Level and Only both have to let a column through. Below level 7, N_SHORT_ACC (11
        // characters) is dropped while N_OVER_ACC (exactly 10) stays. Only is matched
        // case-sensitively, so "n_nr" does not select N_NR.
        if ((layout.Level == 7 || std::strlen(column.Name) <= 10) && (layout.Only.isEmpty() || layout.Only.contains(field)))
            table.FieldDefs().Add(field, column.Type, column.Size);
    }
    table.CreateTable();
}

} // namespace UserTablesWriterDetail

using namespace UserTablesWriterDetail;

void CreateUserLayoutTables(const QString &folder, const TUserTablesLayout &layout)
{
    std::vector<TColumn> groups = {{"ID", ftInteger, 0}, {"C_DESCRIPT", ftString, 40}, {"N_OVER_ACC", ftInteger, 0},
                                   {"N_SHORT_ACC", ftInteger, 0}, {"N_SPARE", ftInteger, 0}, {"C_AUTO_VAL", ftString, 20},
                                   {"C_JOB_VAL", ftString, 20}, {"B_ACCESS", ftBlob, 0}, {"B_SCHEDULE", ftBlob, 0},
                                   {"B_NAVBAR", ftBlob, 0}, {"B_PAGEDEF", ftBlob, 0}, {"L_DELETED", ftBoolean, 0},
                                   {"N_LEVEL", ftInteger, 0}, {"ROMERS", ftBoolean, 0}};
    // Switches N_AUTO_VAL's type and size together: a 20-character text column, or a large integer
    // with size 0.
    const bool autoValText = layout.AutoValText;
    std::vector<TColumn> users = {
        {"N_NR", ftInteger, 0},      {"C_NAME", ftString, 16},      {"C_TIME_IN", ftString, 5},  {"C_TIME_OUT", ftString, 5},
        {"C_DATE_IN", ftDate, 0},    {"C_DATE_OUT", ftDate, 0},     {"L_PROV", ftBoolean, 0},    {"P_LVL", ftInteger, 0},
        {"N_AUTO_VAL", autoValText ? ftString : ftLargeint, autoValText ? 20 : 0},              {"N_WAGES", ftCurrency, 0},
        {"L_DELETED", ftBoolean, 0}, {"N_GROUP", ftInteger, 0},     {"C_FIRST", ftString, 30},   {"C_MIDDLE", ftString, 8},
        {"C_LAST", ftString, 30},    {"D_HIRE", ftDate, 0},         {"D_VALID_TO", ftDate, 0},   {"C_ADDRESS", ftString, 60},
        {"C_POSTCODE", ftString, 10}, {"C_PLACE", ftString, 40},    {"N_COUNTRY", ftInteger, 0}, {"C_PHONE", ftString, 20},
        {"D_BIRTH", ftDate, 0},      {"L_MARRIED", ftBoolean, 0},   {"D_WEDDING", ftDate, 0},    {"C_PARTNER", ftString, 40},
        {"N_CHILDREN", ftInteger, 0}, {"N_SPARE", ftInteger, 0},    {"C_PASSWORD", ftString, 12}, {"C_GSM", ftString, 20},
        {"L_FULLTIME", ftBoolean, 0}, {"N_HOURS", ftCurrency, 0},   {"N_COST", ftCurrency, 0},   {"N_ADDSAL", ftCurrency, 0},
        {"N_OVER_ACC", ftInteger, 0}, {"N_SHORT_ACC", ftInteger, 0}, {"N_JOBS", ftString, 17},   {"C_SYSNAME", ftString, 40}};
    // The swaps go by position, so inserting a column earlier in either list means adjusting these
    // indexes. Both columns of each pair have the same type and size, so only their names tell
    // them apart.
    if (layout.Swapped) {
        std::swap(groups[9], groups[10]);    // B_NAVBAR and B_PAGEDEF
        std::swap(users[12], users[14]);     // C_FIRST and C_LAST
        std::swap(users[9], users[32]);      // N_WAGES and N_COST
    }
    Create(folder, "USERGROUP.DBF", groups, layout);
    Create(folder, "Users.DBF", users, layout);
    TUserTablesLayout photos = layout;
    // The photo table shares no column name with the other two, so a filter such as N_NR would
    // leave it without columns. Level and the other settings still apply.
    photos.Only.clear();
    Create(folder, "USERPHOTO.DBF", {{"N_ID", ftInteger, 0}, {"B_PHOTO", ftBlob, 0}}, photos);
}

void CreateCardsTable(const QString &folder, const TUserTablesLayout &layout)
{
    std::vector<TColumn> cards = {{"N_NR", ftInteger, 0},      {"C_CARD_NR", ftString, 16}, {"N_USER_NR", ftInteger, 0},
                                  {"N_TYPE", ftInteger, 0},    {"N_VALID", ftString, 20},   {"L_DELETED", ftBoolean, 0},
                                  {"N_CARD_TYP", ftInteger, 0}, {"M_AUTO_VAL", ftMemo, 0},  {"B_ACCESS", ftBlob, 0}};
    // Whole entries change places, so each name keeps its own type and size.
    if (layout.Swapped)
        std::swap(cards[1], cards[2]);   // C_CARD_NR and N_USER_NR
    Create(folder, "CARDS.DBF", cards, layout);
}

void AppendCards(const QString &folder, const std::vector<TCardRow> &rows)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QStringLiteral("CARDS.DBF"));
    table.Open();
    // Fields are found by name, so rows land correctly in a swapped table too. N_NR, C_CARD_NR,
    // N_USER_NR and L_DELETED are set for every row, whatever columns the table was created with.
    for (const TCardRow &row : rows) {
        table.Append();
        table.FieldByName(QStringLiteral("N_NR")).SetAsInteger(row.ID);
        table.FieldByName(QStringLiteral("C_CARD_NR")).SetAsString(row.Code);
        table.FieldByName(QStringLiteral("N_USER_NR")).SetAsInteger(row.User);
        // Tests whether a value was given, not whether it is nonzero: a Level of 0 is written as
        // 0, and only an unset one leaves N_TYPE untouched.
        if (row.Level)
            table.FieldByName(QStringLiteral("N_TYPE")).SetAsInteger(*row.Level);
        if (!row.Valid.isEmpty())
            table.FieldByName(QStringLiteral("N_VALID")).SetAsString(row.Valid);
        table.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(row.Deleted);
        if (row.Kinds)
            table.FieldByName(QStringLiteral("N_CARD_TYP")).SetAsInteger(*row.Kinds);
        if (!row.AutoVal.isEmpty())
            table.FieldByName(QStringLiteral("M_AUTO_VAL")).SetAsString(row.AutoVal);
        if (!row.Access.isEmpty())
            table.FieldByName(QStringLiteral("B_ACCESS")).SetAsBytes(row.Access);
        table.Post();
    }
}
