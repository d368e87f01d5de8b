#include "keyboards/KeyboardStore.h"

#include "foundation/DBQUtils.h"
#include "foundation/ValidityEx.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "keyboards/KbdClassesTallric.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "products/ListLoader.h"

#include <QFileInfo>
#include <functional>

const QString TKeyboardStore::KeyboardTable = QStringLiteral("TOUCHKBD.DBF");
const QString TKeyboardStore::KeyTable = QStringLiteral("TOUCHKEY.DBF");
const QString TKeyboardStore::MacroTable = QStringLiteral("KEYMACRO.DBF");
const QString TKeyboardStore::GroupTable = QStringLiteral("KBDGROUP.DBF");

namespace KeyboardStoreHelpers {

const QString KeyFields = QStringLiteral("N_KEYBOARD;N_ID");

void PostRow(TTable &table, const std::function<void()> &fill)
{
    try {
        fill();
        table.Post();
    } catch (...) {
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
        throw;
    }
}

// A colour text of a key row; empty text gives the default quietly, other text that is no
// hexadecimal number is logged.
quint32 ReadColor(const QString &text, quint32 fallback, int keyboardID, int keyID)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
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
    TField *Ascii;
};

void LoadKeys(TTable &table, TTRKeyboardList &keyboards)
{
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
    int lastKeyboard = 0, lastKey = 0;
    bool found = false;
    TTRKeyDef *key = nullptr;
    for (table.First(); !table.Eof(); table.Next()) {
        const int keyboardID = keyboardField.AsInteger();
        const int keyID = keyField.AsInteger();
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
        key->GetMacrosList().push_back(std::move(step));
    }
}

// Which fields of a keyboard row a write sets: the property editor's name and group, what a
// generated keyboard gets (no menu-of-the-day flag), or all the new-keyboard editor sets.
enum class TKeyboardFields { NameAndGroup, Layout, All };

void WriteKeyboardRow(TTable &table, const TTRKeyboardDef &keyboard, int id, TKeyboardFields fields)
{
    table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
    table.FieldByName(QStringLiteral("C_NAME")).SetAsString(keyboard.Name);
    table.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(keyboard.GroupID);
    if (fields == TKeyboardFields::NameAndGroup)
        return;
    table.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(keyboard.TemplateID);
    table.FieldByName(QStringLiteral("N_ROWS")).SetAsInteger(keyboard.Rows);
    table.FieldByName(QStringLiteral("N_COLUMNS")).SetAsInteger(keyboard.Cols);
    table.FieldByName(QStringLiteral("C_GROUP")).SetAsString(keyboard.ProductGroup);
    if (fields == TKeyboardFields::All)
        if (TField *menuOfDay = table.FindField(QStringLiteral("L_MOD_TYPE")))
            menuOfDay->SetAsBoolean(keyboard.IsMenuOfDayType);
}

// Deletes every row whose fields hold the values, in one pass.
void DeleteRows(TTable &table, const QStringList &fields, const QList<int> &values)
{
    QList<TField *> columns;
    for (const QString &name : fields)
        columns << &table.FieldByName(name);
    table.First();
    while (!table.Eof()) {
        bool match = true;
        for (qsizetype i = 0; i < columns.size() && match; ++i)
            match = columns[i]->AsInteger() == values[i];
        if (match)
            table.Delete();   // moves on to the next row
        else
            table.Next();
    }
}

// Record numbers of the steps stored under the cells of the keyboard.
QList<qint64> StepRecords(TTable &table, int keyboardID, const QList<int> &cells)
{
    QList<qint64> records;
    if (cells.isEmpty())
        return records;
    TField &keyboard = table.FieldByName(QStringLiteral("N_KEYBOARD"));
    TField &key = table.FieldByName(QStringLiteral("N_KEY"));
    for (table.First(); !table.Eof(); table.Next())
        if (keyboard.AsInteger() == keyboardID && cells.contains(key.AsInteger()))
            records << table.RecNo();
    return records;
}

void DeleteRecords(TTable &table, const QList<qint64> &records)
{
    for (qint64 record : records) {
        table.SetRecNo(record);
        table.Delete();
    }
}

}

using namespace KeyboardStoreHelpers;

TKeyboardStore::TKeyboardStore(const QString &folder, TSession *session) : FFolder(folder), FSession(session) {}

QString TKeyboardStore::ColorText(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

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
        for (int i = 0; i < keyboards.Count(); ++i) {
            TTRKeyboardDef *keyboard = keyboards.Items(i);
            if (keyboard->TemplateID == 0)
                continue;
            if (keyboard->TemplateID == keyboard->ID) {
                Logger()->LogError(QStringLiteral("TTouckKbdForm.LoadKeyboardList - Invalid keyboard (ID = %1) definition: parent = %2")
                                       .arg(keyboard->ID)
                                       .arg(keyboard->TemplateID));
                keyboard->Template = nullptr;
            } else {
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
        keyboards.Clear();
        groups.Clear();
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

void TKeyboardStore::WriteKey(TTable &table, const TTRKeyDef &key)
{
    table.FieldByName(QStringLiteral("N_ID")).SetAsInteger(key.ID);
    table.FieldByName(QStringLiteral("N_CODE")).SetAsInteger(key.Code);
    table.FieldByName(QStringLiteral("N_SCALEX")).SetAsInteger(key.ScaleX);
    table.FieldByName(QStringLiteral("N_SCALEY")).SetAsInteger(key.ScaleY);
    table.FieldByName(QStringLiteral("N_VALUE")).SetAsInteger(key.Value);
    table.FieldByName(QStringLiteral("C_BCOLOR")).SetAsString(ColorText(key.BColor));
    table.FieldByName(QStringLiteral("C_FCOLOR")).SetAsString(ColorText(key.FColor));
    table.FieldByName(QStringLiteral("C_CAPTION")).SetAsString(key.Caption);
    table.FieldByName(QStringLiteral("C_PARAMS")).SetAsString(key.Params);
    table.FieldByName(QStringLiteral("N_IMAGE")).SetAsInteger(key.Image);
    table.FieldByName(QStringLiteral("N_USER_LVL")).SetAsInteger(key.UserLevel);
    table.FieldByName(QStringLiteral("C_USER_PWD")).SetAsString(key.UserPassword);
    table.FieldByName(QStringLiteral("L_USETEXT")).SetAsBoolean(key.UseText);
    table.FieldByName(QStringLiteral("L_USEICON")).SetAsBoolean(key.UseIcon);
    if (TField *ascii = table.FindField(QStringLiteral("N_ASCII")))
        ascii->SetAsInteger(key.AsciiCode);
}

void TKeyboardStore::EraseKey(TTable &table)
{
    table.Edit();
    PostRow(table, [&] {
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
    });
}

void TKeyboardStore::AppendSteps(TTable &table, int keyboardID, const TTRKeyDef &key, int cell)
{
    const TMacroList *steps = key.Macros();
    if (!steps)
        return;
    for (const auto &step : *steps) {
        table.Append();
        PostRow(table, [&] {
            table.FieldByName(QStringLiteral("N_KEYBOARD")).SetAsInteger(keyboardID);
            table.FieldByName(QStringLiteral("N_KEY")).SetAsInteger(cell);
            table.FieldByName(QStringLiteral("N_ACTION")).SetAsInteger(step->Action);
            table.FieldByName(QStringLiteral("N_VALUE")).SetAsInteger(step->Value);
            table.FieldByName(QStringLiteral("C_PARAMS")).SetAsString(step->Params);
        });
    }
}

bool TKeyboardStore::WriteMacro(int keyboardID, const TTRKeyDef &key)
{
    const TMacroList *steps = key.Macros();
    if (!steps || steps->empty())
        return true;
    TTable table(FSession);
    if (!OpenTable(table, MacroTable))
        return false;
    AppendSteps(table, keyboardID, key, key.ID);
    return true;
}

bool TKeyboardStore::DeleteMacro(int keyboardID, int keyID)
{
    TTable table(FSession);
    if (!OpenTable(table, MacroTable))
        return false;
    DeleteRows(table, {QStringLiteral("N_KEYBOARD"), QStringLiteral("N_KEY")}, {keyboardID, keyID});
    return true;
}

bool TKeyboardStore::OpenLocked(TTable &table, const QString &name)
{
    if (!OpenTable(table, name))
        return false;
    table.LockTable();   // held until the table closes; raises "Table is busy." after the wait
    table.Refresh();
    return true;
}

bool TKeyboardStore::AppendKey(int keyboardID, const TTRKeyDef &key)
{
    TTable table(FSession);
    if (!OpenTable(table, KeyTable))
        return false;
    table.Append();
    PostRow(table, [&] {
        table.FieldByName(QStringLiteral("N_KEYBOARD")).SetAsInteger(keyboardID);
        WriteKey(table, key);
    });
    return true;
}

bool TKeyboardStore::DBAddKey(int keyboardID, const TTRKeyDef &key)
{
    if (!AppendKey(keyboardID, key))
        return false;
    return key.Code != atMacro || WriteMacro(keyboardID, key);
}

bool TKeyboardStore::AddKeyToDB(int keyboardID, const TTRKeyDef &key)
{
    return AppendKey(keyboardID, key);
}

// The changes of keys that have steps keep a whole keyboard in the tables at every moment a
// till may read them or this program may be killed: the new steps are appended first (under a
// cell whose key is no macro key they are not read at all), then each key row is written once
// with its final content, and only then are the steps they replace deleted, by record number.
// Where a macro key's steps change, a reader in between sees its old or new steps followed by
// the ones about to replace or be replaced, never a key without its own. Both tables stay
// locked throughout, so no other writer of this program comes in between.

bool TKeyboardStore::DBChangeKey(int keyboardID, const TTRKeyDef &key)
{
    TTable keys(FSession);
    if (!OpenLocked(keys, KeyTable))
        return false;
    if (!keys.Locate(KeyFields, {keyboardID, key.ID}))
        return false;
    const int oldCode = keys.FieldByName(QStringLiteral("N_CODE")).AsInteger();
    TTable steps(FSession);
    const bool stepsChange = oldCode == atMacro || key.Code == atMacro;
    if (stepsChange && !OpenLocked(steps, MacroTable))
        return false;
    const QList<qint64> superseded = oldCode == atMacro ? StepRecords(steps, keyboardID, {key.ID}) : QList<qint64>();
    if (key.Code == atMacro)
        AppendSteps(steps, keyboardID, key, key.ID);
    keys.Edit();
    PostRow(keys, [&] { WriteKey(keys, key); });
    DeleteRecords(steps, superseded);
    return true;
}

bool TKeyboardStore::DBScaleKey(int keyboardID, const TTRKeyDef &key)
{
    TTable table(FSession);
    if (!OpenTable(table, KeyTable))
        return false;
    if (!table.Locate(KeyFields, {keyboardID, key.ID}))
        return false;
    table.Edit();
    PostRow(table, [&] {
        table.FieldByName(QStringLiteral("N_SCALEX")).SetAsInteger(key.ScaleX);
        table.FieldByName(QStringLiteral("N_SCALEY")).SetAsInteger(key.ScaleY);
    });
    return true;
}

bool TKeyboardStore::DBMoveKey(int keyboardID, const TTRKeyDef &key, int oldID)
{
    if (oldID == key.ID)
        return DBChangeKey(keyboardID, key);
    TTable keys(FSession);
    if (!OpenLocked(keys, KeyTable))
        return false;
    qint64 targetRow = 0;
    int targetCode = 0;
    if (keys.Locate(KeyFields, {keyboardID, key.ID})) {
        targetRow = keys.RecNo();
        targetCode = keys.FieldByName(QStringLiteral("N_CODE")).AsInteger();
    }
    const qint64 oldRow = keys.Locate(KeyFields, {keyboardID, oldID}) ? keys.RecNo() : 0;
    if (!targetRow && !oldRow)
        return false;
    TTable steps(FSession);
    const bool stepsChange = targetCode == atMacro || key.Code == atMacro;
    if (stepsChange && !OpenLocked(steps, MacroTable))
        return false;
    // The steps under the target belonged to the key that stood there; the moved key's steps
    // are written from the key itself, so no step stays under the wrong cell or is stored twice.
    QList<int> cells;
    if (targetCode == atMacro)
        cells << key.ID;
    if (key.Code == atMacro)
        cells << oldID;
    const QList<qint64> superseded = stepsChange ? StepRecords(steps, keyboardID, cells) : QList<qint64>();
    if (key.Code == atMacro)
        AppendSteps(steps, keyboardID, key, key.ID);
    if (targetRow) {
        keys.SetRecNo(targetRow);
        keys.Edit();
        PostRow(keys, [&] { WriteKey(keys, key); });
        if (oldRow) {
            keys.SetRecNo(oldRow);
            EraseKey(keys);
        }
    } else {
        keys.SetRecNo(oldRow);
        keys.Edit();
        PostRow(keys, [&] { keys.FieldByName(QStringLiteral("N_ID")).SetAsInteger(key.ID); });
    }
    DeleteRecords(steps, superseded);
    return true;
}

bool TKeyboardStore::DBExchangeKeys(int keyboardID, const TTRKeyDef &moved, const TTRKeyDef &displaced, int oldID)
{
    TTable keys(FSession);
    if (!OpenLocked(keys, KeyTable))
        return false;
    const bool targetHasRow = keys.Locate(KeyFields, {keyboardID, moved.ID});
    const qint64 targetRow = targetHasRow ? keys.RecNo() : 0;
    const int targetCode = targetHasRow ? keys.FieldByName(QStringLiteral("N_CODE")).AsInteger() : 0;
    if (!targetHasRow || oldID == moved.ID || !keys.Locate(KeyFields, {keyboardID, oldID})) {
        keys.Close();
        return DBMoveKey(keyboardID, moved, oldID) && DBChangeKey(keyboardID, displaced);
    }
    const qint64 oldRow = keys.RecNo();
    const int oldCode = keys.FieldByName(QStringLiteral("N_CODE")).AsInteger();
    TTable steps(FSession);
    const bool stepsChange = targetCode == atMacro || oldCode == atMacro || moved.Code == atMacro || displaced.Code == atMacro;
    if (stepsChange && !OpenLocked(steps, MacroTable))
        return false;
    QList<int> cells;
    if (oldCode == atMacro)
        cells << oldID;
    if (targetCode == atMacro)
        cells << moved.ID;
    const QList<qint64> superseded = stepsChange ? StepRecords(steps, keyboardID, cells) : QList<qint64>();
    if (moved.Code == atMacro)
        AppendSteps(steps, keyboardID, moved, moved.ID);
    if (displaced.Code == atMacro)
        AppendSteps(steps, keyboardID, displaced, displaced.ID);
    // Each key keeps its own row and takes its new cell in that row's one write, so at no
    // moment is one key written on both cells and the other on none.
    for (const auto &[row, key] : {std::pair{oldRow, &moved}, std::pair{targetRow, &displaced}}) {
        keys.SetRecNo(row);
        keys.Edit();
        PostRow(keys, [&, written = key] { WriteKey(keys, *written); });
    }
    DeleteRecords(steps, superseded);
    return true;
}

bool TKeyboardStore::DBDeleteKey(int keyboardID, int keyID)
{
    int oldCode = 0;
    {
        TTable table(FSession);
        if (!OpenTable(table, KeyTable))
            return false;
        if (!table.Locate(KeyFields, {keyboardID, keyID}))
            return false;
        oldCode = table.FieldByName(QStringLiteral("N_CODE")).AsInteger();
        EraseKey(table);
    }
    return oldCode != atMacro || DeleteMacro(keyboardID, keyID);
}

int TKeyboardStore::AddKeyboardToDB(TTRKeyboardDef &keyboard)
{
    TTable table(FSession);
    if (!OpenTable(table, KeyboardTable))
        return -1;
    try {
        TTableLock lock(table);
        table.Refresh();
        const int id = BiggestTableId(table, QStringLiteral("ID")) + 1;
        table.Append();
        PostRow(table, [&] { WriteKeyboardRow(table, keyboard, id, TKeyboardFields::Layout); });
        keyboard.ID = id;
        return id;
    } catch (const EDBEngineError &error) {
        if (error.ErrorCode() != TDbErrorCode::RecordLocked)
            throw;
        Logger()->LogError(CanNotText(QStringLiteral("add keyboard \"%1\"").arg(keyboard.Name), error.Message()));
        return -1;
    }
}

bool TKeyboardStore::SaveKeyboard(TTRKeyboardDef &keyboard, bool allFields)
{
    TTable table(FSession);
    if (!OpenTable(table, KeyboardTable))
        return false;
    TTableLock lock(table);
    table.Refresh();
    if (keyboard.ID > 0 && table.Locate(QStringLiteral("ID"), {keyboard.ID})) {
        table.Edit();
    } else {
        if (keyboard.ID == 0)
            keyboard.ID = BiggestTableId(table, QStringLiteral("ID")) + 1;
        table.Append();
    }
    PostRow(table, [&] {
        WriteKeyboardRow(table, keyboard, keyboard.ID, allFields ? TKeyboardFields::All : TKeyboardFields::NameAndGroup);
    });
    return true;
}

bool TKeyboardStore::DBDeleteKeyboard(int keyboardID)
{
    TTable keyboards(FSession);
    if (!OpenTable(keyboards, KeyboardTable))
        return false;
    {
        TTable steps(FSession);
        if (OpenTable(steps, MacroTable))
            DeleteRows(steps, {QStringLiteral("N_KEYBOARD")}, {keyboardID});
    }
    {
        TTable keys(FSession);
        if (OpenTable(keys, KeyTable))
            DeleteRows(keys, {QStringLiteral("N_KEYBOARD")}, {keyboardID});
    }
    while (keyboards.Locate(QStringLiteral("N_PARENT"), {keyboardID})) {
        keyboards.Edit();
        PostRow(keyboards, [&] { keyboards.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(0); });
    }
    RemoveValidityRows(keyboardID);
    while (keyboards.Locate(QStringLiteral("ID"), {keyboardID}))
        keyboards.Delete();
    return true;
}

void TKeyboardStore::RemoveValidityRows(int keyboardID)
{
    TKeyboardValidity &stations = Validities().KeyboardValidity();
    TKeyboardConceptValidity &concepts = Validities().KeyboardConceptValidity();
    // Both kinds keep their sets in one table; the first folder set up names it.
    QString folder = stations.GetDataBaseName();
    if (folder.isEmpty())
        folder = concepts.GetDataBaseName();
    if (folder.isEmpty())
        return;
    TTable table(FSession);
    table.SetDatabaseName(folder);
    table.SetTableName(stations.GetTableName());
    if (!QFileInfo::exists(table.FullPath()))
        return;
    table.Open();
    while (table.Locate(stations.GetIdFieldName(), {keyboardID}))
        table.Delete();
    table.Close();
    // The kinds read their table afresh, so the deleted sets are not served from memory.
    for (TCustomDBValidity *kind : {static_cast<TCustomDBValidity *>(&stations), static_cast<TCustomDBValidity *>(&concepts)}) {
        kind->CloseTable();
        kind->SetCurrentRecordId(-1);
    }
}

bool TKeyboardStore::SaveGroup(TKbdGroup &group)
{
    if (group.ID() == 0)
        return false;
    TTable table(FSession);
    if (!OpenTable(table, GroupTable))
        return false;
    std::unique_ptr<TTableLock> lock;
    if (group.ID() < 0) {
        lock = std::make_unique<TTableLock>(table);
        table.Refresh();
        group.SetID(BiggestTableId(table, QStringLiteral("N_ID")) + 1);
        table.Append();
    } else if (table.Locate(QStringLiteral("N_ID"), {group.ID()})) {
        table.Edit();
    } else {
        table.Append();
    }
    PostRow(table, [&] {
        table.FieldByName(QStringLiteral("N_ID")).SetAsInteger(group.ID());
        table.FieldByName(QStringLiteral("C_NAME")).SetAsString(group.Name());
        table.FieldByName(QStringLiteral("N_GRPTYPE")).SetAsInteger(group.GroupType);
    });
    return true;
}

bool TKeyboardStore::DBDeleteGroup(int groupID)
{
    TTable table(FSession);
    if (!OpenTable(table, GroupTable))
        return false;
    while (table.Locate(QStringLiteral("N_ID"), {groupID}))
        table.Delete();
    return true;
}
