/*
 * Loads touch keyboards, their keys, macro steps and groups from DBF tables in one folder and
 * writes changes back. Loading runs groups, keyboards, keys, steps, because each kind looks up its
 * owner among those already loaded. Keys are found by keyboard ID and cell number, and steps refer
 * to the same pair, so a key that changes its cell needs its steps stored anew. Simple key writes
 * post one row directly, while writes over several rows are staged in a TTableChange and take
 * effect at Commit. TKeyboardFilling gathers many new keyboards and keys in one such change and
 * keeps its tables open meanwhile.
 */
#include "keyboards/KeyboardStore.h"

#include "foundation/DBQUtils.h"
#include "foundation/ValidityEx.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "keyboards/KbdClassesTallric.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ListLoader.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <vector>

const QString TKeyboardStore::KeyboardTable = QStringLiteral("TOUCHKBD.DBF");
const QString TKeyboardStore::KeyTable = QStringLiteral("TOUCHKEY.DBF");
const QString TKeyboardStore::MacroTable = QStringLiteral("KEYMACRO.DBF");
const QString TKeyboardStore::GroupTable = QStringLiteral("KBDGROUP.DBF");

namespace KeyboardStoreHelpers {

// Locate takes the values in this order: the keyboard first, then the cell.
const QString KeyFields = QStringLiteral("N_KEYBOARD;N_ID");

// A colour text of a key row; empty text gives the default quietly, other text that is no
// hexadecimal number is logged.
quint32 ReadColor(const QString &text, quint32 fallback, int keyboardID, int keyID)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    // The complement of the fallback marks a failed conversion, as it can not be confused with the
    // fallback itself. A text may really hold that value, though: with fallback 00FFFFFF the
    // marker is FF000000, and a row saying "ff000000" converts to the same number. The comparison
    // with ColorText below tells the two apart, ignoring case because ColorText gives capitals.
    const quint32 failed = ~fallback;
    const quint32 value = ColorValueFromHexText(trimmed, failed);
    if (value == failed && trimmed.compare(TKeyboardStore::ColorText(failed), Qt::CaseInsensitive) != 0) {
        Logger()->LogError(QStringLiteral("Key %1 of keyboard %2 has the colour \"%3\", which is no colour value.")
                               .arg(keyboardID)
                               .arg(keyID)
                               .arg(trimmed));
        return fallback;
    }
    return value;
}

// Field positions of a key row, looked up once per load.
struct TKeyFields {
    // The references point into the table, so this object must not outlive it. N_ASCII is looked
    // up with FindField because a table may lack it.
    explicit TKeyFields(TTable &table)
        : Keyboard(table.FieldByName(QStringLiteral("N_KEYBOARD"))), ID(table.FieldByName(QStringLiteral("N_ID"))),
          ScaleX(table.FieldByName(QStringLiteral("N_SCALEX"))), ScaleY(table.FieldByName(QStringLiteral("N_SCALEY"))),
          Code(table.FieldByName(QStringLiteral("N_CODE"))), Value(table.FieldByName(QStringLiteral("N_VALUE"))),
          BColor(table.FieldByName(QStringLiteral("C_BCOLOR"))), FColor(table.FieldByName(QStringLiteral("C_FCOLOR"))),
          Caption(table.FieldByName(QStringLiteral("C_CAPTION"))), Params(table.FieldByName(QStringLiteral("C_PARAMS"))),
          Image(table.FieldByName(QStringLiteral("N_IMAGE"))), UserLevel(table.FieldByName(QStringLiteral("N_USER_LVL"))),
          UserPassword(table.FieldByName(QStringLiteral("C_USER_PWD"))),
          UseText(table.FieldByName(QStringLiteral("L_USETEXT"))), UseIcon(table.FieldByName(QStringLiteral("L_USEICON"))),
          Ascii(table.FindField(QStringLiteral("N_ASCII")))
    {
    }
    TField &Keyboard, &ID, &ScaleX, &ScaleY, &Code, &Value, &BColor, &FColor, &Caption, &Params, &Image, &UserLevel,
        &UserPassword, &UseText, &UseIcon;
    // Null when the table has no N_ASCII; LoadKeys then leaves AsciiCode as a new key has it.
    TField *Ascii;
};

void LoadKeys(TTable &table, TTRKeyboardList &keyboards)
{
    // Needs the keyboards loaded already. The last keyboard found is remembered, so a run of rows
    // of one keyboard takes a single search. For a keyboard that does not exist the pointer stays
    // null, and each of its rows is searched for and logged again.
    const TKeyFields f(table);
    TTRKeyboardDef *keyboard = nullptr;
    QString text;
    for (table.First(); !table.Eof(); table.Next()) {
        const int keyboardID = f.Keyboard.AsInteger();
        if (!keyboard || keyboard->ID != keyboardID)
            keyboard = keyboards.GetKeyboard(keyboardID);
        const int keyID = f.ID.AsInteger();
        if (!keyboard) {
            Logger()->LogError(QStringLiteral("Key %1 of %2 belongs to keyboard %3, which does not exist: skipped.")
                                   .arg(keyID)
                                   .arg(table.TableName())
                                   .arg(keyboardID));
            continue;
        }
        auto key = std::make_unique<TTRKeyDef>();
        key->ID = keyID;
        key->ScaleX = f.ScaleX.AsInteger();
        key->ScaleY = f.ScaleY.AsInteger();
        key->Code = f.Code.AsInteger();
        key->Value = f.Value.AsInteger();
        // `text` serves both colours in turn, so each must be converted before the next read
        // overwrites it.
        f.BColor.ReadString(text);
        key->BColor = ReadColor(text, KeyWhite, keyboardID, keyID);
        f.FColor.ReadString(text);
        key->FColor = ReadColor(text, KeyBlack, keyboardID, keyID);
        f.Caption.ReadString(key->Caption);
        f.Params.ReadString(key->Params);
        key->Caption = key->Caption.trimmed();
        key->Params = key->Params.trimmed();
        key->Image = f.Image.AsInteger();
        key->UserLevel = f.UserLevel.AsInteger();
        f.UserPassword.ReadString(key->UserPassword);
        key->UserPassword = key->UserPassword.trimmed();
        key->UseText = f.UseText.AsBoolean();
        key->UseIcon = f.UseIcon.AsBoolean();
        if (f.Ascii)
            key->AsciiCode = f.Ascii->AsInteger();
        // The keyboard takes ownership here; `key` is empty afterwards.
        keyboard->Add(std::move(key));
    }
}

void LoadSteps(TTable &table, TTRKeyboardList &keyboards)
{
    TField &keyboardField = table.FieldByName(QStringLiteral("N_KEYBOARD"));
    TField &keyField = table.FieldByName(QStringLiteral("N_KEY"));
    TField &action = table.FieldByName(QStringLiteral("N_ACTION"));
    TField &value = table.FieldByName(QStringLiteral("N_VALUE"));
    TField &params = table.FieldByName(QStringLiteral("C_PARAMS"));
    // `found` says that a lookup has been made, not that it succeeded. Without it a first row with
    // keyboard 0 and key 0 would match the starting values and skip its lookup.
    int lastKeyboard = 0, lastKey = 0;
    bool found = false;
    TTRKeyDef *key = nullptr;
    for (table.First(); !table.Eof(); table.Next()) {
        const int keyboardID = keyboardField.AsInteger();
        const int keyID = keyField.AsInteger();
        // A failed lookup is remembered too: further steps of the same missing key are skipped
        // without another search. Rows of one key need not stand together, they only cost more
        // lookups when they do not.
        if (!found || keyboardID != lastKeyboard || keyID != lastKey) {
            TTRKeyboardDef *keyboard = keyboards.GetKeyboard(keyboardID);
            key = keyboard ? keyboard->GetKey(keyID) : nullptr;
            lastKeyboard = keyboardID;
            lastKey = keyID;
            found = true;
        }
        if (!key || key->Code != atMacro) {
            Logger()->LogError(QStringLiteral("A step of %1 belongs to key %2 of keyboard %3, which is no macro key: skipped.")
                                   .arg(table.TableName())
                                   .arg(keyID)
                                   .arg(keyboardID));
            continue;
        }
        auto step = std::make_unique<TMacro>();
        step->Action = action.AsInteger();
        step->Value = value.AsInteger();
        params.ReadString(step->Params);
        step->Params = step->Params.trimmed();
        // Steps go in the order of the table rows, which is the order in which StageSteps appends
        // them.
        key->GetMacrosList().push_back(std::move(step));
    }
}

// Which fields of a keyboard row a write sets: the property editor's name and group, what a
// generated keyboard gets (no menu-of-the-day flag), or all the new-keyboard editor sets.
enum class TKeyboardFields { NameAndGroup, Layout, All };

void WriteKeyboardRow(TTable &table, const TTRKeyboardDef &keyboard, int id, TKeyboardFields fields)
{
    // Written for every choice of fields, since SaveKeyboard can also append a new row with just
    // name and group.
    table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
    SetFittingText(table, QStringLiteral("C_NAME"), keyboard.Name);
    table.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(keyboard.GroupID);
    // In an edited row the layout fields keep their stored values.
    if (fields == TKeyboardFields::NameAndGroup)
        return;
    table.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(keyboard.TemplateID);
    table.FieldByName(QStringLiteral("N_ROWS")).SetAsInteger(keyboard.Rows);
    table.FieldByName(QStringLiteral("N_COLUMNS")).SetAsInteger(keyboard.Cols);
    SetFittingText(table, QStringLiteral("C_GROUP"), keyboard.ProductGroup);
    // A table without L_MOD_TYPE is written without the flag, just as LoadKeyboardList reads it as
    // false there.
    if (fields == TKeyboardFields::All)
        if (TField *menuOfDay = table.FindField(QStringLiteral("L_MOD_TYPE")))
            menuOfDay->SetAsBoolean(keyboard.IsMenuOfDayType);
}

// Gives the change one row of `table`: record `recNo` edited, or a new row when `recNo` is 0,
// with the fields `fill` sets. A value the field can not hold stops the change unwritten.
void StageRow(TTableChange &change, TTable &table, qint64 recNo, const std::function<void()> &fill)
{
    // This moves the table's cursor. A caller walking through the same table must therefore stage
    // only the row it stands on, as DBDeleteKeyboard does with the parent links.
    if (recNo) {
        table.SetRecNo(recNo);
        table.Edit();
    } else {
        table.Append();
    }
    StageOrCancel(table, change, fill);
}

// Gives the change the deletion of every row whose integer fields hold the values.
void StageDeletes(TTableChange &change, TTable &table, const QStringList &fields, const std::function<bool(const QList<int> &)> &match)
{
    // The whole table is walked instead of using Locate, so that every matching row goes,
    // duplicates included. `match` gets the values in the order of `fields`; the list is reused
    // for the next row, so it must not be kept.
    QList<TField *> columns;
    for (const QString &name : fields)
        columns << &table.FieldByName(name);
    QList<int> values(columns.size());
    for (table.First(); !table.Eof(); table.Next()) {
        for (qsizetype i = 0; i < columns.size(); ++i)
            values[i] = columns[i]->AsInteger();
        if (match(values))
            change.Delete(table, table.RecNo());
    }
}

// The steps stored under the cells of the keyboard go.
void StageStepDeletes(TTableChange &change, TTable &steps, int keyboardID, const QList<int> &cells)
{
    // Without cells no row could match, so the walk through the step table is saved.
    if (cells.isEmpty())
        return;
    StageDeletes(change, steps, {QStringLiteral("N_KEYBOARD"), QStringLiteral("N_KEY")},
                 [&](const QList<int> &row) { return row[0] == keyboardID && cells.contains(row[1]); });
}

// The key's steps come under `cell`, in order.
void StageSteps(TTableChange &change, TTable &steps, int keyboardID, const TTRKeyDef &key, int cell)
{
    // The code decides, not the list: a key that is no macro key gets no step rows even if it
    // still carries a list.
    const TMacroList *list = key.Macros();
    if (key.Code != atMacro || !list)
        return;
    // Each step becomes a new row. No step number is stored, so the order of appending is all that
    // keeps the steps in sequence.
    for (const auto &step : *list)
        StageRow(change, steps, 0, [&] {
            steps.FieldByName(QStringLiteral("N_KEYBOARD")).SetAsInteger(keyboardID);
            steps.FieldByName(QStringLiteral("N_KEY")).SetAsInteger(cell);
            steps.FieldByName(QStringLiteral("N_ACTION")).SetAsInteger(step->Action);
            steps.FieldByName(QStringLiteral("N_VALUE")).SetAsInteger(step->Value);
            SetFittingText(steps, QStringLiteral("C_PARAMS"), step->Params);
        });
}

// The record number and the action code of the key row at a cell; 0 and 0 without a row.
struct TKeyRowAt {
    qint64 RecNo = 0;
    int Code = 0;
};

TKeyRowAt FindKeyRow(TTable &keys, int keyboardID, int cell)
{
    // The code comes from the stored row, not from a key in memory, because it tells whether steps
    // are stored under the cell now. On success the cursor stays on the row; DBChangeKey and
    // DBDeleteKey count on that when they call Edit straight afterwards.
    if (!keys.Locate(KeyFields, {keyboardID, cell}))
        return {};
    return {keys.RecNo(), keys.FieldByName(QStringLiteral("N_CODE")).AsInteger()};
}

}

using namespace KeyboardStoreHelpers;

TKeyboardStore::TKeyboardStore(const QString &folder, TSession *session) : FFolder(folder), FSession(session) {}

// Eight capital hexadecimal digits with leading zeros, so 255 gives "000000FF". ReadColor compares
// with this form and WriteKey stores it.
QString TKeyboardStore::ColorText(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// A database error is logged and becomes false, so most writing methods can simply give up.
// OpenForLoad lets the same error through instead, for LoadKeyboardList to report.
bool TKeyboardStore::OpenTable(TTable &table, const QString &name)
{
    table.SetDatabaseName(FFolder);
    table.SetTableName(name);
    try {
        table.Open();
        return true;
    } catch (const EDatabaseError &error) {
        Logger()->LogError(CanNotText(QStringLiteral("open %1").arg(table.FullPath()), error.Message()));
        return false;
    }
}

void TKeyboardStore::OpenForLoad(TTable &table, const QString &name)
{
    table.SetDatabaseName(FFolder);
    table.SetTableName(name);
    table.Open();
}

bool TKeyboardStore::LoadKeyboardList(TTRKeyboardList &keyboards, TKbdGroupList &groups, QString *error)
{
    keyboards.Clear();
    groups.Clear();
    // Names the table being read; the handler at the end uses it to say where loading failed, so
    // it must be set before each table is opened.
    QString step = GroupTable;
    try {
        {
            TTable table(FSession);
            table.SetDatabaseName(FFolder);
            table.SetTableName(GroupTable);
            // Without a group table no group is known, not even the common one; the keyboards
            // still load.
            if (QFileInfo::exists(table.FullPath())) {
                table.Open();
                groups.LoadFromDataSet(table);
            } else {
                Logger()->LogError(QStringLiteral("%1 does not exist: the keyboards load without groups.").arg(table.FullPath()));
            }
        }
        step = KeyboardTable;
        {
            TTable table(FSession);
            OpenForLoad(table, KeyboardTable);
            TField &id = table.FieldByName(QStringLiteral("ID"));
            TField &name = table.FieldByName(QStringLiteral("C_NAME"));
            TField &group = table.FieldByName(QStringLiteral("N_GROUP"));
            TField &parent = table.FieldByName(QStringLiteral("N_PARENT"));
            TField &rows = table.FieldByName(QStringLiteral("N_ROWS"));
            TField &cols = table.FieldByName(QStringLiteral("N_COLUMNS"));
            TField &productGroup = table.FieldByName(QStringLiteral("C_GROUP"));
            TField *menuOfDay = table.FindField(QStringLiteral("L_MOD_TYPE"));
            for (table.First(); !table.Eof(); table.Next()) {
                auto keyboard = std::make_unique<TTRKeyboardDef>();
                keyboard->ID = id.AsInteger();
                keyboard->Name = name.AsString().trimmed();
                keyboard->GroupID = group.AsInteger();
                keyboard->TemplateID = parent.AsInteger();
                keyboard->Rows = rows.AsInteger();
                keyboard->Cols = cols.AsInteger();
                keyboard->ProductGroup = productGroup.AsString().trimmed();
                keyboard->IsMenuOfDayType = menuOfDay && menuOfDay->AsBoolean();
                // An unknown group number falls back to group 0, and the keyboard takes over that
                // number in memory; the next save of the keyboard stores it. If group 0 is not
                // there either, the keyboard keeps its number and gets no group name.
                TKbdGroup *found = groups.FindGroup(keyboard->GroupID);
                if (!found)
                    found = groups.FindGroup(0);
                if (found) {
                    keyboard->GroupID = found->ID();
                    keyboard->GroupName = found->Name();
                }
                keyboards.Add(std::move(keyboard));
            }
        }
        // Templates are linked only after all keyboards are read, since a template may stand
        // further down in the table than a keyboard using it.
        for (int i = 0; i < keyboards.Count(); ++i) {
            TTRKeyboardDef *keyboard = keyboards.Items(i);
            if (keyboard->TemplateID == 0)
                continue;
            // A keyboard naming itself as its template would lead back to itself, so it gets no
            // link. Its TemplateID stays as stored.
            if (keyboard->TemplateID == keyboard->ID) {
                Logger()->LogError(QStringLiteral("TTouckKbdForm.LoadKeyboardList - Invalid keyboard (ID = %1) definition: parent = %2")
                                       .arg(keyboard->ID)
                                       .arg(keyboard->TemplateID));
                keyboard->Template = nullptr;
            } else {
                // Null when the template does not exist; that case is not logged.
                keyboard->Template = keyboards.GetKeyboard(keyboard->TemplateID);
            }
        }
        step = KeyTable;
        {
            TTable table(FSession);
            OpenForLoad(table, KeyTable);
            LoadKeys(table, keyboards);
        }
        step = MacroTable;
        {
            TTable table(FSession);
            OpenForLoad(table, MacroTable);
            LoadSteps(table, keyboards);
        }
    } catch (const EDatabaseError &failure) {
        // What was read so far is dropped, so the caller gets either everything or two empty
        // lists.
        keyboards.Clear();
        groups.Clear();
        // This table is never opened; it only puts together the full path for the message.
        TTable named(FSession);
        named.SetDatabaseName(FFolder);
        named.SetTableName(step);
        const QString text = CanNotText(QStringLiteral("load the keyboards from %1").arg(named.FullPath()), failure.Message());
        Logger()->LogError(text);
        if (error)
            *error = text;
        return false;
    }
    return true;
}

// Fills the current row, which must be in edit or append state. N_KEYBOARD is not set here: an
// edited row keeps its own, and whoever appends a row has to set it.
void TKeyboardStore::WriteKey(TTable &table, const TTRKeyDef &key)
{
    table.FieldByName(QStringLiteral("N_ID")).SetAsInteger(key.ID);
    table.FieldByName(QStringLiteral("N_CODE")).SetAsInteger(key.Code);
    table.FieldByName(QStringLiteral("N_SCALEX")).SetAsInteger(key.ScaleX);
    table.FieldByName(QStringLiteral("N_SCALEY")).SetAsInteger(key.ScaleY);
    table.FieldByName(QStringLiteral("N_VALUE")).SetAsInteger(key.Value);
    table.FieldByName(QStringLiteral("C_BCOLOR")).SetAsString(ColorText(key.BColor));
    table.FieldByName(QStringLiteral("C_FCOLOR")).SetAsString(ColorText(key.FColor));
    SetFittingText(table, QStringLiteral("C_CAPTION"), key.Caption);
    SetFittingText(table, QStringLiteral("C_PARAMS"), key.Params);
    table.FieldByName(QStringLiteral("N_IMAGE")).SetAsInteger(key.Image);
    table.FieldByName(QStringLiteral("N_USER_LVL")).SetAsInteger(key.UserLevel);
    SetFittingText(table, QStringLiteral("C_USER_PWD"), key.UserPassword, true);
    table.FieldByName(QStringLiteral("L_USETEXT")).SetAsBoolean(key.UseText);
    table.FieldByName(QStringLiteral("L_USEICON")).SetAsBoolean(key.UseIcon);
    if (TField *ascii = table.FindField(QStringLiteral("N_ASCII")))
        ascii->SetAsInteger(key.AsciiCode);
}

// Empties the cell but leaves its row in the table, as N_KEYBOARD and N_ID are not touched. A
// later write to the cell therefore finds a row to edit.
void TKeyboardStore::EraseKey(TTable &table)
{
    table.FieldByName(QStringLiteral("N_CODE")).SetAsInteger(0);
    table.FieldByName(QStringLiteral("N_SCALEX")).SetAsInteger(1);
    table.FieldByName(QStringLiteral("N_SCALEY")).SetAsInteger(1);
    table.FieldByName(QStringLiteral("N_VALUE")).SetAsInteger(0);
    table.FieldByName(QStringLiteral("C_BCOLOR")).SetAsString(QStringLiteral("FFFFFF"));
    table.FieldByName(QStringLiteral("C_FCOLOR")).SetAsString(QStringLiteral("000000"));
    table.FieldByName(QStringLiteral("C_CAPTION")).SetAsString(QString());
    table.FieldByName(QStringLiteral("C_PARAMS")).SetAsString(QString());
    table.FieldByName(QStringLiteral("C_USER_PWD")).SetAsString(QString());
    table.FieldByName(QStringLiteral("N_IMAGE")).SetAsInteger(0);
    table.FieldByName(QStringLiteral("N_USER_LVL")).SetAsInteger(0);
    table.FieldByName(QStringLiteral("L_USETEXT")).SetAsBoolean(false);
    table.FieldByName(QStringLiteral("L_USEICON")).SetAsBoolean(false);
}

// False only when the key table can not be opened. With true the step table may still be closed,
// so a caller that has steps to change must ask steps.Active() first.
bool TKeyboardStore::OpenKeyTables(TTable &keys, TTable &steps, TTableChange &change)
{
    if (!OpenTable(keys, KeyTable))
        return false;
    // A write that finds no step to change goes on without the step table.
    const bool withSteps = OpenTable(steps, MacroTable);
    change.Begin(withSteps ? std::vector<TTable *>{&keys, &steps} : std::vector<TTable *>{&keys});
    return true;
}

// Appends without looking for a row already at the cell, so the caller must know that there is
// none; DBChangeKey is the way to rewrite an existing one.
bool TKeyboardStore::AppendKey(int keyboardID, const TTRKeyDef &key)
{
    TTable table(FSession);
    if (!OpenTable(table, KeyTable))
        return false;
    table.Append();
    PostOrCancel(table, [&] {
        table.FieldByName(QStringLiteral("N_KEYBOARD")).SetAsInteger(keyboardID);
        WriteKey(table, key);
    });
    return true;
}

// A key and its steps are one change of the key and step tables: whole or not at all, also when
// the program is killed half way (the next open of either table finishes or takes back what the
// change record holds). The steps under a cell are those of its key when its row says it is a
// macro key; a change replaces them whole and writes the key rows last. A change of one row
// alone is a plain write.

bool TKeyboardStore::DBAddKey(int keyboardID, const TTRKeyDef &key)
{
    // Without steps there is just one row to write, so no change record is needed. This includes a
    // macro key whose list is still empty.
    if (key.Code != atMacro || !key.Macros() || key.Macros()->empty())
        return AppendKey(keyboardID, key);
    TTable keys(FSession), steps(FSession);
    TTableChange change(QStringLiteral("key %1 of keyboard %2 added").arg(key.ID).arg(keyboardID));
    // A macro key with steps is not added at all when its steps can not be stored.
    if (!OpenKeyTables(keys, steps, change) || !steps.Active())
        return false;
    StageSteps(change, steps, keyboardID, key, key.ID);
    StageRow(change, keys, 0, [&] {
        keys.FieldByName(QStringLiteral("N_KEYBOARD")).SetAsInteger(keyboardID);
        WriteKey(keys, key);
    });
    change.Commit();
    return true;
}

// Stores the key row alone; steps the key may carry are written by DBAddKey, not here.
bool TKeyboardStore::AddKeyToDB(int keyboardID, const TTRKeyDef &key)
{
    return AppendKey(keyboardID, key);
}

bool TKeyboardStore::DBChangeKey(int keyboardID, const TTRKeyDef &key)
{
    TTable keys(FSession), steps(FSession);
    TTableChange change(QStringLiteral("key %1 of keyboard %2 changed").arg(key.ID).arg(keyboardID));
    if (!OpenKeyTables(keys, steps, change))
        return false;
    const TKeyRowAt row = FindKeyRow(keys, keyboardID, key.ID);
    if (!row.RecNo)
        return false;
    // Neither the stored key nor the new one is a macro key, so the step table is not needed and
    // may be missing. Edit works on the row where FindKeyRow left the cursor.
    if (row.Code != atMacro && key.Code != atMacro) {
        keys.Edit();
        PostOrCancel(keys, [&] { WriteKey(keys, key); });
        return true;
    }
    if (!steps.Active())
        return false;
    // A macro key that stays one has its steps replaced. One that becomes another kind loses them,
    // as StageSteps then adds nothing. A key that only now becomes a macro key has nothing
    // deleted, just its steps added.
    StageStepDeletes(change, steps, keyboardID, row.Code == atMacro ? QList<int>{key.ID} : QList<int>());
    StageSteps(change, steps, keyboardID, key, key.ID);
    StageRow(change, keys, row.RecNo, [&] { WriteKey(keys, key); });
    change.Commit();
    return true;
}

// Sets the two scale fields and nothing else, so other differences between `key` and its stored
// row are not saved. The cell stays the same, so the steps need no change.
bool TKeyboardStore::DBScaleKey(int keyboardID, const TTRKeyDef &key)
{
    TTable table(FSession);
    if (!OpenTable(table, KeyTable))
        return false;
    if (!table.Locate(KeyFields, {keyboardID, key.ID}))
        return false;
    table.Edit();
    PostOrCancel(table, [&] {
        table.FieldByName(QStringLiteral("N_SCALEX")).SetAsInteger(key.ScaleX);
        table.FieldByName(QStringLiteral("N_SCALEY")).SetAsInteger(key.ScaleY);
    });
    return true;
}

bool TKeyboardStore::DBMoveKey(int keyboardID, const TTRKeyDef &key, int oldID)
{
    if (oldID == key.ID)
        return DBChangeKey(keyboardID, key);
    TTable keys(FSession), steps(FSession);
    TTableChange change(QStringLiteral("key %1 of keyboard %2 moved to %3").arg(oldID).arg(keyboardID).arg(key.ID));
    if (!OpenKeyTables(keys, steps, change))
        return false;
    // Either row may be missing, and the second search moves the cursor away from the first. That
    // is why the rows are addressed by record number below.
    const TKeyRowAt target = FindKeyRow(keys, keyboardID, key.ID);
    const TKeyRowAt old = FindKeyRow(keys, keyboardID, oldID);
    if (!target.RecNo && !old.RecNo)
        return false;
    // One macro key among the three is enough to need the step table; otherwise the move goes on
    // without it.
    const bool stepsChange = target.Code == atMacro || old.Code == atMacro || key.Code == atMacro;
    if (stepsChange && !steps.Active())
        return false;
    // The steps under the target belonged to the key replaced there, those under the old cell to
    // the moved key, which brings its steps along itself.
    QList<int> cells;
    if (target.Code == atMacro)
        cells << key.ID;
    if (old.Code == atMacro)
        cells << oldID;
    if (stepsChange) {
        // Moving a macro key from cell 3 onto a macro key in cell 8 gives the cells 8 and 3: the
        // steps of both go, and those of the moved key come back under 8. They are taken from
        // `key` in memory, so it must hold its complete list of steps.
        StageStepDeletes(change, steps, keyboardID, cells);
        StageSteps(change, steps, keyboardID, key, key.ID);
    }
    // With a row at the target, that row takes the whole key and the old row is emptied, so both
    // cells keep a row.
    if (target.RecNo) {
        StageRow(change, keys, target.RecNo, [&] { WriteKey(keys, key); });
        if (old.RecNo)
            StageRow(change, keys, old.RecNo, [&] { EraseKey(keys); });
    } else {
        // Without a row at the target the old row just gets the new cell number and keeps its
        // other stored fields. The check above ensures that the old row exists here.
        StageRow(change, keys, old.RecNo, [&] { keys.FieldByName(QStringLiteral("N_ID")).SetAsInteger(key.ID); });
    }
    change.Commit();
    return true;
}

// Both keys must already carry their new cells in ID, because these are the numbers written to the
// rows and the steps.
bool TKeyboardStore::DBExchangeKeys(int keyboardID, const TTRKeyDef &moved, const TTRKeyDef &displaced, int oldID)
{
    if (oldID == moved.ID)
        return DBChangeKey(keyboardID, moved);
    TTable keys(FSession), steps(FSession);
    TTableChange change(QStringLiteral("keys %1 and %2 of keyboard %3 exchanged").arg(oldID).arg(moved.ID).arg(keyboardID));
    if (!OpenKeyTables(keys, steps, change))
        return false;
    const TKeyRowAt target = FindKeyRow(keys, keyboardID, moved.ID);
    const TKeyRowAt old = FindKeyRow(keys, keyboardID, oldID);
    if (!target.RecNo && !old.RecNo)
        return false;
    const bool stepsChange = target.Code == atMacro || old.Code == atMacro || moved.Code == atMacro || displaced.Code == atMacro;
    if (stepsChange && !steps.Active())
        return false;
    QList<int> cells;
    if (old.Code == atMacro)
        cells << oldID;
    if (target.Code == atMacro)
        cells << moved.ID;
    if (stepsChange) {
        // The stored steps of both cells go before either key's steps are added under its new
        // cell, so both keys need their complete steps in memory.
        StageStepDeletes(change, steps, keyboardID, cells);
        StageSteps(change, steps, keyboardID, moved, moved.ID);
        StageSteps(change, steps, keyboardID, displaced, displaced.ID);
    }
    // Each key keeps its own row and takes its new cell in it; a cell without a row gets one.
    const qint64 movedRow = old.RecNo ? old.RecNo : target.RecNo;
    // With the old row at record 12 and the target at 7, the moved key stays in 12 and the
    // displaced one in 7. If the target has no row, the displaced key is appended. If only the
    // target has one, say 7, the moved key takes it and the displaced key is appended.
    const qint64 displacedRow = old.RecNo ? target.RecNo : 0;
    StageRow(change, keys, movedRow, [&] { WriteKey(keys, moved); });
    StageRow(change, keys, displacedRow, [&] {
        // Only an appended row lacks its keyboard number; WriteKey does not supply it.
        if (!displacedRow)
            keys.FieldByName(QStringLiteral("N_KEYBOARD")).SetAsInteger(keyboardID);
        WriteKey(keys, displaced);
    });
    change.Commit();
    return true;
}

bool TKeyboardStore::DBDeleteKey(int keyboardID, int keyID)
{
    TTable keys(FSession), steps(FSession);
    TTableChange change(QStringLiteral("key %1 of keyboard %2 deleted").arg(keyID).arg(keyboardID));
    if (!OpenKeyTables(keys, steps, change))
        return false;
    const TKeyRowAt row = FindKeyRow(keys, keyboardID, keyID);
    if (!row.RecNo)
        return false;
    if (row.Code != atMacro) {
        // The cursor is still on the row FindKeyRow found.
        keys.Edit();
        PostOrCancel(keys, [&] { EraseKey(keys); });
        return true;
    }
    if (!steps.Active())
        return false;
    // The row first: steps under a key that is no macro key are not run.
    StageRow(change, keys, row.RecNo, [&] { EraseKey(keys); });
    StageStepDeletes(change, steps, keyboardID, {keyID});
    change.Commit();
    return true;
}

int TKeyboardStore::AddKeyboardToDB(TTRKeyboardDef &keyboard)
{
    TTable table(FSession);
    if (!OpenTable(table, KeyboardTable))
        return -1;
    try {
        // The lock comes before the refresh and the search for the biggest ID, and is held until
        // the row is posted. Otherwise two programs could both read 41 as the biggest and both
        // store a keyboard 42.
        TTableLock lock(table);
        table.Refresh();
        const int id = BiggestTableId(table, QStringLiteral("ID")) + 1;
        table.Append();
        PostOrCancel(table, [&] { WriteKeyboardRow(table, keyboard, id, TKeyboardFields::Layout); });
        // Set only after the row is posted, so a failed write leaves the caller's keyboard without
        // a number that is not in the table.
        keyboard.ID = id;
        return id;
    } catch (const EDBEngineError &error) {
        // A table or record locked elsewhere is an expected case and gives -1; other engine errors
        // go on to the caller.
        if (error.ErrorCode() != TDbErrorCode::RecordLocked)
            throw;
        Logger()->LogError(CanNotText(QStringLiteral("add keyboard \"%1\"").arg(keyboard.Name), error.Message()));
        return -1;
    }
}

bool TKeyboardStore::SaveKeyboard(TTRKeyboardDef &keyboard, bool allFields, const TStageRows &sideRows)
{
    TTable table(FSession);
    if (!OpenTable(table, KeyboardTable))
        return false;
    TTableLock lock(table);
    table.Refresh();
    // A known keyboard whose row has gone gets record 0 and is appended again under its old ID. ID
    // 0 marks a new keyboard, which takes the biggest ID plus one while the lock is held.
    const qint64 recNo = keyboard.ID > 0 && table.Locate(QStringLiteral("ID"), {keyboard.ID}) ? table.RecNo() : 0;
    const int id = keyboard.ID == 0 ? BiggestTableId(table, QStringLiteral("ID")) + 1 : keyboard.ID;
    TTableChange change(QStringLiteral("keyboard %1").arg(id));
    // The caller's own rows join the same change and get the final ID, which a new keyboard does
    // not have until now. They are staged before the keyboard row and are committed or lost
    // together with it.
    if (sideRows)
        sideRows(change, id);
    StageRow(change, table, recNo, [&] {
        WriteKeyboardRow(table, keyboard, id, allFields ? TKeyboardFields::All : TKeyboardFields::NameAndGroup);
    });
    change.Commit();
    // Only after Commit, so when an exception comes earlier a new keyboard still counts as new.
    keyboard.ID = id;
    return true;
}

// The keyboard row, the template link of the keyboards that used it, its validity rows, its keys
// and their steps go in one change, the keyboard row first: its keys are not read without it.
bool TKeyboardStore::DBDeleteKeyboard(int keyboardID)
{
    TTable keyboards(FSession), keys(FSession), steps(FSession), validity(FSession);
    if (!OpenTable(keyboards, KeyboardTable))
        return false;
    std::vector<TTable *> tables{&keyboards};
    // A key or step table that does not open is left out, and the deletion goes on with the rest.
    // The loop further down asks Active() for the same reason.
    for (auto [table, name] : {std::pair{&keys, KeyTable}, std::pair{&steps, MacroTable}})
        if (OpenTable(*table, name))
            tables.push_back(table);
    const bool withValidity = OpenValidityTable(validity);
    if (withValidity)
        tables.push_back(&validity);
    TTableChange change(QStringLiteral("keyboard %1 deleted").arg(keyboardID));
    change.Begin(tables);
    StageDeletes(change, keyboards, {QStringLiteral("ID")}, [&](const QList<int> &row) { return row[0] == keyboardID; });
    TField &parent = keyboards.FieldByName(QStringLiteral("N_PARENT"));
    TField &id = keyboards.FieldByName(QStringLiteral("ID"));
    // Keyboards built on the deleted one lose their template but stay. The row of the deleted
    // keyboard itself is passed over, as its deletion is already staged.
    for (keyboards.First(); !keyboards.Eof(); keyboards.Next())
        if (parent.AsInteger() == keyboardID && id.AsInteger() != keyboardID)
            StageRow(change, keyboards, keyboards.RecNo(), [&] { parent.SetAsInteger(0); });
    if (withValidity) {
        const QString idField = Validities().KeyboardValidity().GetIdFieldName();
        StageDeletes(change, validity, {idField}, [&](const QList<int> &row) { return row[0] == keyboardID; });
    }
    for (TTable *table : {&keys, &steps})
        if (table->Active())
            StageDeletes(change, *table, {QStringLiteral("N_KEYBOARD")}, [&](const QList<int> &row) { return row[0] == keyboardID; });
    change.Commit();
    if (withValidity) {
        validity.Close();
        // The kinds read their table afresh, so the deleted sets are not served from memory.
        for (TCustomDBValidity *kind : {static_cast<TCustomDBValidity *>(&Validities().KeyboardValidity()),
                                        static_cast<TCustomDBValidity *>(&Validities().KeyboardConceptValidity())}) {
            kind->CloseTable();
            kind->SetCurrentRecordId(-1);
        }
    }
    return true;
}

// False means that no validity folder is set or the table file does not exist, which is no error
// for the deletion. A table that exists but does not open raises its exception to the caller,
// unlike in OpenTable.
bool TKeyboardStore::OpenValidityTable(TTable &table)
{
    TKeyboardValidity &stations = Validities().KeyboardValidity();
    TKeyboardConceptValidity &concepts = Validities().KeyboardConceptValidity();
    // Both kinds keep their sets in one table; the first folder set up names it.
    QString folder = stations.GetDataBaseName();
    if (folder.isEmpty())
        folder = concepts.GetDataBaseName();
    if (folder.isEmpty())
        return false;
    table.SetDatabaseName(folder);
    table.SetTableName(stations.GetTableName());
    if (!QFileInfo::exists(table.FullPath()))
        return false;
    table.Open();
    return true;
}

bool TKeyboardStore::SaveGroup(TKbdGroup &group, const TStageRows &sideRows)
{
    // Group 0 is the one LoadKeyboardList falls back to, and it is not changed here.
    if (group.ID() == 0)
        return false;
    TTable table(FSession);
    if (!OpenTable(table, GroupTable))
        return false;
    TTableLock lock(table);
    table.Refresh();
    const qint64 recNo = group.ID() > 0 && table.Locate(QStringLiteral("N_ID"), {group.ID()}) ? table.RecNo() : 0;
    // Here a negative ID marks a new group, since 0 is taken; with 5 as the biggest stored number,
    // a group with -1 becomes 6. The lock above keeps that number free until the row is written.
    const int id = group.ID() < 0 ? BiggestTableId(table, QStringLiteral("N_ID")) + 1 : group.ID();
    TTableChange change(QStringLiteral("keyboard group %1").arg(id));
    if (sideRows)
        sideRows(change, id);
    StageRow(change, table, recNo, [&] {
        table.FieldByName(QStringLiteral("N_ID")).SetAsInteger(id);
        SetFittingText(table, QStringLiteral("C_NAME"), group.Name());
        table.FieldByName(QStringLiteral("N_GRPTYPE")).SetAsInteger(group.GroupType);
    });
    change.Commit();
    group.SetID(id);
    return true;
}

int TKeyboardStore::NameWidth(const QString &tableName)
{
    return TextWidth(tableName, QStringLiteral("C_NAME"));
}

int TKeyboardStore::TextWidth(const QString &tableName, const QString &field)
{
    // A width of 0 means that the table could not be opened, so callers must not take it for a
    // real limit.
    TTable table(FSession);
    return OpenTable(table, tableName) ? TextFieldWidth(table, field) : 0;
}

TKeyTextWidths TKeyboardStore::KeyTextWidths()
{
    TKeyTextWidths widths;
    TTable keys(FSession);
    // One opening serves the three widths of the key table. If it fails they keep the values of a
    // new TKeyTextWidths, while the step width is still tried on its own.
    if (OpenTable(keys, KeyTable)) {
        widths.Caption = TextFieldWidth(keys, QStringLiteral("C_CAPTION"));
        widths.Params = TextFieldWidth(keys, QStringLiteral("C_PARAMS"));
        widths.Password = TextFieldWidth(keys, QStringLiteral("C_USER_PWD"));
    }
    widths.StepParams = TextWidth(MacroTable, QStringLiteral("C_PARAMS"));
    return widths;
}

bool TKeyboardStore::DBDeleteGroup(int groupID)
{
    TTable table(FSession);
    if (!OpenTable(table, GroupTable))
        return false;
    TTableChange change(QStringLiteral("keyboard group %1 deleted").arg(groupID));
    // Keyboards of the group keep its number in their rows; LoadKeyboardList puts them under group
    // 0 the next time. A number that matches no row also ends in true.
    StageDeletes(change, table, {QStringLiteral("N_ID")}, [&](const QList<int> &row) { return row[0] == groupID; });
    change.Commit();
    return true;
}

// --- TKeyboardFilling ---

TKeyboardFilling::TKeyboardFilling(const QString &folder, TSession *session)
    : FStore(folder, session), FChange(std::make_unique<TTableChange>(QStringLiteral("keyboard filled")))
{
}

TKeyboardFilling::~TKeyboardFilling() = default;

// Opens a table at its first use and then hands out the same one until the filling ends. A failure
// becomes an exception, which Stage or AddKeyboard catches.
TTable &TKeyboardFilling::Table(std::unique_ptr<TTable> &table, const QString &name)
{
    if (!table) {
        auto opened = std::make_unique<TTable>(FStore.FSession);
        if (!FStore.OpenTable(*opened, name))
            throw Exception(QStringLiteral("%1 can not be opened.").arg(opened->FullPath()));
        if (name == TKeyboardStore::KeyboardTable) {
            // Held until the table closes with the filling: the IDs given stay free.
            opened->LockTable();
            opened->Refresh();
            // Read under the lock and after the refresh; AddKeyboard counts on from here without
            // searching the table again.
            FLastID = BiggestTableId(*opened, QStringLiteral("ID"));
        }
        // Stored only when opening, locking and refreshing have all worked, so after a failure the
        // next call starts afresh.
        table = std::move(opened);
    }
    return *table;
}

// A row that can not be given stops the filling's change: the first reason is kept for Commit.
void TKeyboardFilling::Stage(const QString &what, const std::function<void()> &stage)
{
    // After the first failure nothing more is staged, as the change can no longer be written and
    // later errors would only hide the cause.
    if (!FError.isEmpty())
        return;
    try {
        stage();
    } catch (const Exception &error) {
        FError = CanNotText(what, error.Message());
    }
}

void TKeyboardFilling::AddKey(int keyboardID, const TTRKeyDef &key)
{
    // A failure is not reported to the caller here; it comes out as the exception Commit throws.
    Stage(QStringLiteral("save the key %1 of keyboard %2").arg(key.ID).arg(keyboardID), [&] {
        TTable &keys = Table(FKeys, TKeyboardStore::KeyTable);
        StageRow(*FChange, keys, 0, [&] {
            keys.FieldByName(QStringLiteral("N_KEYBOARD")).SetAsInteger(keyboardID);
            FStore.WriteKey(keys, key);
        });
    });
}

int TKeyboardFilling::AddKeyboard(TTRKeyboardDef &keyboard)
{
    // A follow-on keyboard that can not be given ends the filling at its page; what was filled
    // stays in the change.
    try {
        // Must come before FLastID is used, because the first call to Table sets it. With 41 as
        // the biggest stored ID, the first keyboard gets 42 and the next 43.
        TTable &table = Table(FKeyboards, TKeyboardStore::KeyboardTable);
        StageRow(*FChange, table, 0, [&] { WriteKeyboardRow(table, keyboard, FLastID + 1, TKeyboardFields::Layout); });
    } catch (const Exception &error) {
        // The error is logged and not put into FError, so unlike a failed key it does not make
        // Commit refuse the filling.
        Logger()->LogError(CanNotText(QStringLiteral("add keyboard \"%1\"").arg(keyboard.Name), error.Message()));
        keyboard.ID = -1;
        return -1;
    }
    // Counted up only after the row is staged, so a keyboard that failed uses up no number.
    keyboard.ID = ++FLastID;
    FKeyboardIDs.push_back(keyboard.ID);
    return keyboard.ID;
}

int TKeyboardFilling::NameWidth()
{
    try {
        // This may be the first use of the keyboard table, and then it also locks it until the
        // filling ends.
        return TextFieldWidth(Table(FKeyboards, TKeyboardStore::KeyboardTable), QStringLiteral("C_NAME"));
    } catch (const Exception &) {
        return 0;   // AddKeyboard says why the table can not be had
    }
}

void TKeyboardFilling::Commit()
{
    if (!FError.isEmpty()) {
        // The staged rows are given up before the exception leaves, so none of the keyboards and
        // keys is written when one key failed.
        FChange->Cancel();
        throw Exception(FError);
    }
    FChange->Commit();
}
