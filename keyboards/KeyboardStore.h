#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TSession;
class TTable;
class TTableChange;
class TTRKeyDef;
class TTRKeyboardDef;
class TTRKeyboardList;
class TKbdGroup;
class TKbdGroupList;

// The characters a key's caption, parameters and password and a step's parameters hold, as the
// tables say; 0 where not known.
struct TKeyTextWidths {
    int Caption = 0;
    int Params = 0;
    int Password = 0;
    int StepParams = 0;
};

// The four keyboard tables of the main database, which the tills read and this program alone
// writes: loading them into the keyboard model and every write of the keyboards page and the
// keyboard editors. Each operation opens the tables it needs and closes them, so nothing is held
// open between user actions. A write of several rows (a key with its steps, a move or exchange of
// keys, a keyboard with its keys) is one change of the tables: whole or not at all, also when the
// program is killed half way. A write whose table cannot be opened writes nothing and answers
// false; a value a field can not hold raises the table layer's error, and a name, caption,
// parameter text or password longer than its field an error naming the field (a password not
// repeated), with nothing written.
class TKeyboardStore {
public:
    // Gives a change the rows that belong to a record besides its own (its stations and
    // concepts), once the record's ID is known; the record's own row follows them.
    using TStageRows = std::function<void(TTableChange &change, int id)>;

    static const QString KeyboardTable;   // TOUCHKBD.DBF
    static const QString KeyTable;        // TOUCHKEY.DBF
    static const QString MacroTable;      // KEYMACRO.DBF
    static const QString GroupTable;      // KBDGROUP.DBF

    // `folder`: the folder of the main database (or its name); the tables open in `session`
    // (the main thread's when none).
    explicit TKeyboardStore(const QString &folder, TSession *session = nullptr);

    // Loads groups, keyboards, keys and steps. A missing group table leaves the groups empty; a
    // keyboard, key or step table that cannot be read leaves the keyboards empty and answers false
    // with `error` naming the file. Rows that cannot be used are logged and skipped.
    bool LoadKeyboardList(TTRKeyboardList &keyboards, TKbdGroupList &groups, QString *error = nullptr);

    // --- keys (the key carries its cell in ID) ---
    bool DBAddKey(int keyboardID, const TTRKeyDef &key);
    // A key row alone (a keyboard filled automatically writes its keys through TKeyboardFilling).
    bool AddKeyToDB(int keyboardID, const TTRKeyDef &key);
    bool DBChangeKey(int keyboardID, const TTRKeyDef &key);
    bool DBScaleKey(int keyboardID, const TTRKeyDef &key);
    // The key now stands at key.ID and came from oldID. A key that stood at key.ID is replaced,
    // its steps with it (DBExchangeKeys keeps it, at oldID).
    bool DBMoveKey(int keyboardID, const TTRKeyDef &key, int oldID);
    // The exchange of two keys in one: `moved` now at its ID, coming from oldID, where
    // `displaced` now stands. Each key keeps its own row, which takes its new cell; the tables
    // hold both keys, each with its own steps, before the change and after it.
    bool DBExchangeKeys(int keyboardID, const TTRKeyDef &moved, const TTRKeyDef &displaced, int oldID);
    // Empties the key's row (the row stays, as the tills expect a cell's row to) and its steps.
    bool DBDeleteKey(int keyboardID, int keyID);

    // --- keyboards ---
    // The new keyboard's ID (also set on it), taken as the highest stored ID + 1 under the table
    // lock; -1 with nothing written when the lock cannot be had or the table not opened.
    int AddKeyboardToDB(TTRKeyboardDef &keyboard);
    // Stores the keyboard under the table lock: its row by ID when there is one, else a new row
    // (a keyboard with ID 0 gets the next ID, set on it once stored). `allFields` writes what the
    // new-keyboard editor sets; otherwise the name and group only. The rows `sideRows` gives and
    // the keyboard's row are one change; a value refused or a row held elsewhere raises the table
    // layer's error with nothing written.
    bool SaveKeyboard(TTRKeyboardDef &keyboard, bool allFields, const TStageRows &sideRows = {});
    // Deletes the keyboard's row, its keys and their steps; keyboards that used it as their
    // template lose it, and its station and concept validity rows go, so that a later keyboard
    // given the same ID inherits nothing of it.
    bool DBDeleteKeyboard(int keyboardID);

    // --- groups ---
    // Group 0 is never stored; a negative ID is a new group, which gets the next ID under the
    // lock (set on it once stored). Its row and the rows `sideRows` gives are one change, as
    // SaveKeyboard's.
    bool SaveGroup(TKbdGroup &group, const TStageRows &sideRows = {});
    bool DBDeleteGroup(int groupID);

    // The characters a name of the table (KeyboardTable or GroupTable) holds; 0 when the table
    // can not be opened. A longer name is refused by the stores, never cut.
    int NameWidth(const QString &tableName);
    // The same for any text field of one of the tables.
    int TextWidth(const QString &tableName, const QString &field);
    // The characters a key's texts and a step's parameters hold (0: not known); a longer text is
    // refused by the key writes, never cut.
    TKeyTextWidths KeyTextWidths();

    // Colour text as the tables keep it: 8 upper-case hex digits of the whole stored value.
    static QString ColorText(quint32 value);

private:
    friend class TKeyboardFilling;
    bool OpenTable(TTable &table, const QString &name);
    // Opens a table of the load; raises the table layer's error.
    void OpenForLoad(TTable &table, const QString &name);
    // Set the fields of the current key row: the key's values, or those of an emptied cell.
    void WriteKey(TTable &table, const TTRKeyDef &key);
    void EraseKey(TTable &table);
    // Opens the key table and, where it can, the step table (`steps` stays closed otherwise), and
    // begins `change` on them: their locks are held to its end; false when the key table cannot
    // be opened.
    bool OpenKeyTables(TTable &keys, TTable &steps, TTableChange &change);
    bool AppendKey(int keyboardID, const TTRKeyDef &key);
    // Opens the table of the keyboards' station and concept validity; false when there is none.
    bool OpenValidityTable(TTable &table);

    QString FFolder;
    TSession *FSession;
};

// One automatic filling of a keyboard, with the follow-on keyboards it makes, written as one
// change: a kill half way leaves the keyboard as it was or filled, never half filled. Keys and
// keyboards are given as the filling makes them and nothing is written before Commit. A
// follow-on keyboard gets its ID (the highest stored + 1, and on) under the keyboard table's
// lock, held from then until the filling is committed or dropped, so no other writer takes the
// number meanwhile.
class TKeyboardFilling {
public:
    explicit TKeyboardFilling(const QString &folder, TSession *session = nullptr);
    ~TKeyboardFilling();
    TKeyboardFilling(const TKeyboardFilling &) = delete;
    TKeyboardFilling &operator=(const TKeyboardFilling &) = delete;

    // A generated key of the keyboard.
    void AddKey(int keyboardID, const TTRKeyDef &key);
    // The characters a keyboard's name holds; 0 when the keyboard table can not be had.
    int NameWidth();
    // A follow-on keyboard: its new ID, also set on it; -1 when the table can not be had (the
    // reason is said by Commit).
    int AddKeyboard(TTRKeyboardDef &keyboard);
    // Writes every row given, whole or not at all; raises when any could not be given or
    // written, with nothing written. Nothing given: nothing written.
    void Commit();
    // The follow-on keyboards given, by ID.
    const std::vector<int> &KeyboardIDs() const { return FKeyboardIDs; }

private:
    TTable &Table(std::unique_ptr<TTable> &table, const QString &name);
    void Stage(const QString &what, const std::function<void()> &stage);

    TKeyboardStore FStore;
    std::unique_ptr<TTable> FKeyboards, FKeys;
    std::unique_ptr<TTableChange> FChange;
    int FLastID = 0;
    std::vector<int> FKeyboardIDs;
    QString FError;
};
