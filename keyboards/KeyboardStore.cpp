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

bool TKeyboardStore::WriteMacro(int keyboardID, const TTRKeyDef &key)
{
    const TMacroList *steps = key.Macros();
    if (!steps || steps->empty())
        return true;
    TTable table(FSession);
    if (!OpenTable(table, MacroTable))
        return false;
    for (const auto &step : *steps) {
        table.Append();
        PostRow(table, [&] {
            table.FieldByName(QStringLiteral("N_KEYBOARD")).SetAsInteger(keyboardID);
            table.FieldByName(QStringLiteral("N_KEY")).SetAsInteger(key.ID);
            table.FieldByName(QStringLiteral("N_ACTION")).SetAsInteger(step->Action);
            table.FieldByName(QStringLiteral("N_VALUE")).SetAsInteger(step->Value);
            table.FieldByName(QStringLiteral("C_PARAMS")).SetAsString(step->Params);
        });
    }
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

bool TKeyboardStore::DBChangeKey(int keyboardID, const TTRKeyDef &key)
{
    int oldCode = 0;
    {
        TTable table(FSession);
        if (!OpenTable(table, KeyTable))
            return false;
        if (!table.Locate(KeyFields, {keyboardID, key.ID}))
            return false;
        oldCode = table.FieldByName(QStringLiteral("N_CODE")).AsInteger();
        table.Edit();
        PostRow(table, [&] { WriteKey(table, key); });
    }
    if (oldCode == atMacro && !DeleteMacro(keyboardID, key.ID))
        return false;
    return key.Code != atMacro || WriteMacro(keyboardID, key);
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
    bool rowAtTarget = false;
    int targetCode = 0;
    {
        TTable table(FSession);
        if (!OpenTable(table, KeyTable))
            return false;
        rowAtTarget = table.Locate(KeyFields, {keyboardID, key.ID});
        if (rowAtTarget) {
            targetCode = table.FieldByName(QStringLiteral("N_CODE")).AsInteger();
            table.Edit();
            PostRow(table, [&] { WriteKey(table, key); });
            if (table.Locate(KeyFields, {keyboardID, oldID}))
                EraseKey(table);
        } else if (table.Locate(KeyFields, {keyboardID, oldID})) {
            table.Edit();
            PostRow(table, [&] { table.FieldByName(QStringLiteral("N_ID")).SetAsInteger(key.ID); });
        } else {
            return false;
        }
    }
    // The steps stored under the target belong to the key that stood there, which is written
    // at the old cell afterwards; the moved key's steps are written from the key itself, so no
    // step stays under the wrong cell or is stored twice.
    if (targetCode == atMacro && !DeleteMacro(keyboardID, key.ID))
        return false;
    if (key.Code != atMacro)
        return true;
    return DeleteMacro(keyboardID, oldID) && WriteMacro(keyboardID, key);
}

bool TKeyboardStore::DBExchangeKeys(int keyboardID, const TTRKeyDef &moved, const TTRKeyDef &displaced, int oldID)
{
    return DBMoveKey(keyboardID, moved, oldID) && DBChangeKey(keyboardID, displaced);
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
