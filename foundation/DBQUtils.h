#pragma once
#include <functional>
#include <QString>

class QLineEdit;
class QVariant;
class QWidget;
class TField;
class TTable;
class TTableChange;

// Closes a table on leaving the scope when it was closed on entering it: for work that opens a
// table only when it must.
class TCloseAgain {
public:
    explicit TCloseAgain(TTable &table);
    ~TCloseAgain();
    TCloseAgain(const TCloseAgain &) = delete;
    TCloseAgain &operator=(const TCloseAgain &) = delete;
    bool WasOpen() const { return FWasOpen; }

private:
    TTable &FTable;
    bool FWasOpen;
};

// Holds the table lock of an open table while it lives, waiting for it as an append does. New
// record IDs are taken and appended under it, so two programs never hand out the same ID. Raises
// the table layer's error when the table is not open or the lock is not had in time. A lock the
// table holds already (an outer TTableLock) is left to its holder: the inner one neither takes
// nor releases it.
class TTableLock {
public:
    explicit TTableLock(TTable &table);
    ~TTableLock();
    TTableLock(const TTableLock &) = delete;
    TTableLock &operator=(const TTableLock &) = delete;

private:
    TTable &FTable;
    bool FTaken = false;
};

// How long EditRecord keeps trying while another program holds the record.
inline constexpr int OPENLOCKWAIT = 5000;

// Moves the table to a record by its physical number. False when there is no such record: past
// the end the cursor goes to the last record, before the start to the first.
bool GoToRecord(TTable &table, qint64 recordNumber);

// Puts the current record into edit mode, trying again for up to `waitMs` while another program
// holds it (a short pause between attempts, the busy cursor while waiting). On failure, with
// `showMessage`, the last error is shown in a message box. Errors other than the table layer's
// pass through.
bool EditRecord(TTable &table, bool showMessage, int waitMs = OPENLOCKWAIT);

// Fills the record the table is editing or inserting and posts it; on any failure the edit is
// cancelled (nothing half-written stays pending) and the error passes on.
void PostOrCancel(TTable &table, const std::function<void()> &fill);
// The same, the record given to `change` instead of posted (written at its Commit).
void StageOrCancel(TTable &table, TTableChange &change, const std::function<void()> &fill);

// Sets a field of the record being edited only when `value` differs from what it holds, so that
// an editor that changed nothing leaves the record unmodified (TTable::Modified) and a field
// left blank stays blank. A Null field holds its type's empty value (0, false, an empty text)
// as an editor shows it, unless `nullIsEmpty` is false (a number edit, where blank and 0 differ);
// an invalid `value` (blank) clears the field. Answers whether it wrote.
bool SetChangedValue(TField &field, const QVariant &value, bool nullIsEmpty = true);

// The characters the text field `field` holds; 0 when the table has no such text field.
int TextFieldWidth(TTable &table, const QString &field);
// Sets a text field; a text longer than the field holds raises an Exception naming the field,
// its width and the text, instead of being cut when written. A `secret` text (a password) is
// not repeated in the message, only its length.
void SetFittingText(TTable &table, const QString &field, const QString &text, bool secret = false);
// A line edit takes no more than `width` characters (a field's TextFieldWidth); 0 leaves it the
// box's own limit.
void LimitEdit(QLineEdit &edit, int width);
// The same refusal for a text checked before any row is touched (an editor's OK): raises the
// Exception SetFittingText would when `text` is longer than `width` characters; no limit for 0.
void CheckFittingText(const QString &field, int width, const QString &text, bool secret = false);
// The same check at a dialog's box: a text longer than `width` is refused at `box` with that
// message (the dialog staying open as it was) and false is answered.
bool CheckFittingBox(QWidget &box, const QString &field, int width, const QString &text, bool secret = false);
// Puts a text that comes from outside the keyboard (a chosen file, a read card) into a limited
// box; one the box would cut is refused instead (CheckFittingBox) and false is answered.
bool SetFittingEditText(QLineEdit &edit, const QString &field, const QString &text, bool secret = false);

// Creates the table named by the table object from its field and index definitions as a
// dBASE III table, replacing an existing one. Raises the table layer's error.
void CreateDBFTable(TTable &table);

// Creates an empty table with the structure and indexes of an open table under `tableName` in
// `folder`; an existing table of that name is kept. False when the source is not open or the
// table cannot be created; `errorText` then holds the reason when given.
bool CreateSameTable(const QString &folder, const QString &tableName, TTable &source, QString *errorText = nullptr);

// Tells whether a table file changed since it was last looked at: its last-write time went
// forward or its size changed. A file that did not exist when the watcher was made never changed;
// one that is away for the moment has not changed either.
class TDBTableWatcher {
public:
    explicit TDBTableWatcher(const TTable &table);
    explicit TDBTableWatcher(const QString &fileName);

    bool FileFound() const { return FFileFound; }
    const QString &FileName() const { return FFileName; }
    bool Changed() const;
    // Takes the file's present state as the seen one.
    void Update();

private:
    struct TFileInfo {
        qint64 WriteTimeNs = 0;
        qint64 Size = 0;
    };
    static bool ReadInfo(const QString &fileName, TFileInfo &info);

    QString FFileName;
    bool FFileFound = false;
    TFileInfo FFileInfo;
};
