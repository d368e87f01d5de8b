/*
 * Creates the four keyboard DBF tables in a folder and appends rows to them. CreateKeyboardTables
 * has to run first, because the append functions open tables that must already exist. Each append
 * function hands its rows to one shared loop, along with a lambda that copies a row into the
 * current record. No table stays open between calls, so the folder is the only link between them.
 * Column names are plain text both at creation and in the lambdas, so a renamed column must be
 * changed in both places.
 */
#include "keyboards/tests/KeyboardTableWriter.h"

#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"

#include <functional>

namespace KeyboardTableWriter {

namespace {

// Size is the width of a string column; the other types used here pass 0.
struct TFieldSpec {
    const char *Name;
    TFieldType Type;
    int Size;
};

void Create(const QString &folder, const QString &name, const std::vector<TFieldSpec> &fields)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const TFieldSpec &field : fields)
        table.FieldDefs().Add(QString::fromLatin1(field.Name), field.Type, field.Size);
    // Comes last, because the table is created from the definitions added above.
    table.CreateTable();
}

// Row cannot be deduced from a lambda passed as std::function, so callers name it, as in
// Append<TKeyRow>. With empty rows the table is opened but gets no record.
template <class Row>
void Append(const QString &folder, const char *name, const std::vector<Row> &rows, const std::function<void(TTable &, const Row &)> &fill)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(QString::fromLatin1(name));
    table.Open();
    for (const Row &row : rows) {
        // The fields are filled between Append and Post, so each row becomes one record, in vector
        // order.
        table.Append();
        fill(table, row);
        table.Post();
    }
}

// The QVariant parameter lets the lambdas pass int, bool and QString members alike.
void Set(TTable &table, const char *field, const QVariant &value)
{
    table.FieldByName(QString::fromLatin1(field)).SetValue(value);
}

}

void CreateKeyboardTables(const QString &folder, bool withAscii)
{
    Create(folder, QStringLiteral("TOUCHKBD.DBF"),
           {{"ID", ftInteger, 0}, {"C_NAME", ftString, 40}, {"N_GROUP", ftInteger, 0}, {"N_PARENT", ftInteger, 0},
            {"N_ROWS", ftSmallint, 0}, {"N_COLUMNS", ftSmallint, 0}, {"C_GROUP", ftString, 10}, {"L_MOD_TYPE", ftBoolean, 0}});
    std::vector<TFieldSpec> keys = {{"N_KEYBOARD", ftInteger, 0}, {"N_ID", ftInteger, 0},     {"N_SCALEX", ftSmallint, 0},
                                    {"N_SCALEY", ftSmallint, 0},  {"N_CODE", ftSmallint, 0},  {"N_VALUE", ftInteger, 0},
                                    {"C_BCOLOR", ftString, 8},    {"C_FCOLOR", ftString, 8},  {"C_CAPTION", ftString, 40},
                                    {"C_PARAMS", ftString, 80},   {"N_IMAGE", ftInteger, 0},  {"N_USER_LVL", ftSmallint, 0},
                                    {"C_USER_PWD", ftString, 20}, {"L_USETEXT", ftBoolean, 0}, {"L_USEICON", ftBoolean, 0}};
    // The optional column goes last: 15 columns without it, 16 with it.
    if (withAscii)
        keys.push_back({"N_ASCII", ftSmallint, 0});
    Create(folder, QStringLiteral("TOUCHKEY.DBF"), keys);
    Create(folder, QStringLiteral("KEYMACRO.DBF"),
           {{"N_KEYBOARD", ftInteger, 0}, {"N_KEY", ftInteger, 0}, {"N_ACTION", ftSmallint, 0}, {"N_VALUE", ftInteger, 0},
            {"C_PARAMS", ftString, 80}});
    Create(folder, QStringLiteral("KBDGROUP.DBF"), {{"N_ID", ftInteger, 0}, {"C_NAME", ftString, 40}, {"N_GRPTYPE", ftSmallint, 0}});
}

// A row {3, "Beer", 2} stores N_GROUP 2 and, from the constructor's defaults, N_PARENT 0, N_ROWS 6
// and N_COLUMNS 8.
void AppendKeyboards(const QString &folder, const std::vector<TKeyboardRow> &rows)
{
    Append<TKeyboardRow>(folder, "TOUCHKBD.DBF", rows, [](TTable &table, const TKeyboardRow &row) {
        Set(table, "ID", row.ID);
        Set(table, "C_NAME", row.Name);
        Set(table, "N_GROUP", row.Group);
        Set(table, "N_PARENT", row.Parent);
        Set(table, "N_ROWS", row.Rows);
        Set(table, "N_COLUMNS", row.Cols);
        Set(table, "C_GROUP", row.ProductGroup);
        // No constructor argument sets this one, so it is false unless the caller assigns the
        // member.
        Set(table, "L_MOD_TYPE", row.MenuOfDay);
    });
}

void AppendKeys(const QString &folder, const std::vector<TKeyRow> &rows)
{
    Append<TKeyRow>(folder, "TOUCHKEY.DBF", rows, [](TTable &table, const TKeyRow &row) {
        Set(table, "N_KEYBOARD", row.Keyboard);
        Set(table, "N_ID", row.ID);
        Set(table, "N_SCALEX", row.ScaleX);
        Set(table, "N_SCALEY", row.ScaleY);
        Set(table, "N_CODE", row.Code);
        Set(table, "N_VALUE", row.Value);
        Set(table, "C_BCOLOR", row.BColor);
        Set(table, "C_FCOLOR", row.FColor);
        Set(table, "C_CAPTION", row.Caption);
        Set(table, "C_PARAMS", row.Params);
        Set(table, "N_IMAGE", row.Image);
        Set(table, "N_USER_LVL", row.UserLevel);
        Set(table, "C_USER_PWD", row.Password);
        Set(table, "L_USETEXT", row.UseText);
        Set(table, "L_USEICON", row.UseIcon);
        // The column is absent when the table was created without it. The value is then dropped,
        // so the same rows fit both layouts.
        if (TField *ascii = table.FindField(QStringLiteral("N_ASCII")))
            ascii->SetValue(row.Ascii);
    });
}

// The table has no sequence column, so the order of the steps is kept only by the order of the
// records.
void AppendSteps(const QString &folder, const std::vector<TStepRow> &rows)
{
    Append<TStepRow>(folder, "KEYMACRO.DBF", rows, [](TTable &table, const TStepRow &row) {
        Set(table, "N_KEYBOARD", row.Keyboard);
        Set(table, "N_KEY", row.Key);
        Set(table, "N_ACTION", row.Action);
        Set(table, "N_VALUE", row.Value);
        Set(table, "C_PARAMS", row.Params);
    });
}

void AppendGroups(const QString &folder, const std::vector<TGroupRow> &rows)
{
    Append<TGroupRow>(folder, "KBDGROUP.DBF", rows, [](TTable &table, const TGroupRow &row) {
        Set(table, "N_ID", row.ID);
        Set(table, "C_NAME", row.Name);
        // A QVariant left unset is passed on as null, not as 0.
        Set(table, "N_GRPTYPE", row.GroupType);
    });
}

} // namespace KeyboardTableWriter
