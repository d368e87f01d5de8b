#pragma once
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <functional>
#include <vector>

class TKeyGen;
class TTable;

// A document (an order, a delivery, an invoice, a count) could not be written; its message reads
// "Can not <operation>. Reason: <table>: <cause>".
class EDocumentError : public Exception {
public:
    using Exception::Exception;
};

// What a document's header held when its editor read it: the state the tills act on and, where
// the table keeps one, the stamp of its last change. A save, acceptance, close or erase compares
// it with the header as stored now, read under the row's lock, and refuses a copy that is no
// longer the stored one.
struct TDocumentVersion {
    int State = -1;          // -1: nothing read (a new document, or one taken over)
    QVariantList Stamp;      // the stamp fields' values, as read
    bool Known() const { return State >= 0; }
    bool operator==(const TDocumentVersion &other) const = default;
};

// One save of a document: its header row and its lines, written as one change that every reader
// sees whole. The protocol lives here, once, for every document writer:
//
//   TDocumentSaveAs<EOrderError> save(QStringLiteral("save the delivery"), header);
//   save.AddLines(lines, QStringLiteral("DELIVERYID"));
//   save.Begin();                                   // every table locked, held to the end
//   const int id = fresh ? save.TakeNumber(keys, KG_DELIVERY_ID) : record.ID;
//   if (!fresh) save.Hold(id, record.Version, WhyNotSaved);   // refused when changed elsewhere
//   const QString number = save.Number(prefix, id, QStringLiteral("DOC_NR"));
//   save.WriteLines(lines, save.Rows(lines), count, [&](int i, bool appended) { ...line i... });
//   record.Version = save.Commit(state, [&](TTable &h) { ...header fields... });   // header last
//
// Everything that decides the change (the new number, the rows found under it, the stored state)
// is read under the table locks Begin takes, so nobody writes those tables in between, and a text
// longer than its field refuses the save instead of being cut. A new document's number is taken
// for good before any row is written: a save that fails leaves a gap in the numbers, never a
// number that the next document takes as well, and rows found under a number just taken (a run
// killed before it took the number) are no part of the document and go. The header, which holds
// the state the tills act on, is given to the change last, by Commit.
//
// Failures raise the writer's own error (TDocumentSaveAs) as "Can not <operation>. Reason: <table>:
// <cause>"; nothing is written then, and every lock is let go when the save goes.
class TDocumentSave {
public:
    TDocumentSave(QString operation, TTable &header);
    virtual ~TDocumentSave();
    TDocumentSave(const TDocumentSave &) = delete;
    TDocumentSave &operator=(const TDocumentSave &) = delete;

    // The header's fields: its ID ("ID"), its state ("STATE") and the fields of its change stamp
    // (none unless set), which Hold compares with what the editor read.
    void SetFields(const QString &idField, const QString &stateField, const QStringList &stampFields = {});
    // A table of the document's lines, whose `keyField` holds the document's ID.
    void AddLines(TTable &lines, const QString &keyField);
    // Another table the change writes (a side document's, a record of what was passed on): it is
    // locked with the others.
    void AddTable(TTable &table);

    // Takes the table locks of the header and of every table added, at once and in the order of
    // their paths, and holds them to the end of the save (TTableChange::Begin). The tables must be
    // open. A save made while another change of this thread has begun joins it: its Commit then
    // writes nothing, the outer change writes it all.
    void Begin();

    // A new document's number: the next value of counter `counter`, taken for good at once. Rows
    // found under it in the header and in every table of lines are given to the change to be
    // deleted. No number ("the counter is held by another program") raises.
    int TakeNumber(TKeyGen &keys, int counter);
    // A number the writer took itself, as TakeNumber would treat it.
    void UseNewNumber(int id);

    // A stored document: its header row is held (locked and read again) and compared with
    // `loaded`; when that is known and the stored state or stamp differ, the save is refused with
    // `why(storedState)` naming the header's table. False, nothing held, when no header row holds
    // the ID (Commit then appends one). Call once, after Begin. A command on a document in a given
    // state (accept a created one, close an accepted one) holds it with an unknown `loaded` and
    // looks at Stored().State.
    bool Hold(int id, const TDocumentVersion &loaded, const std::function<QString(int storedState)> &why);
    // The version of the held header as it is stored now (after Hold).
    const TDocumentVersion &Stored() const { return FStored; }
    // A value of the held header as it is stored now (after Hold found it).
    QVariant StoredValue(const QString &field) const;

    // `prefix` and `id` as a number of the header's text field `field`: where the two do not fit,
    // the prefix gives way at its end (FittedNumber), the ID never; where not even that fits, the
    // save is refused. Never cut.
    QString Number(const QString &prefix, int id, const QString &field);

    // The document's rows in `lines` (a table given to AddLines), in the order of their record
    // numbers; none for a new number (those found are going).
    std::vector<qint64> Rows(TTable &lines);
    // Brings the document's lines in `lines` to `count`: line i is written into rows[i], surplus
    // rows are deleted, missing ones appended (the key field set to the document's ID). `fill`
    // sets line i's fields, told whether its row is new. Rows of the document not given in `rows`
    // (rows its editor did not load) stay as they are.
    void WriteLines(TTable &lines, const std::vector<qint64> &rows, int count,
                    const std::function<void(int index, bool appended)> &fill);

    // The change the rows go into, for what the writer gives it besides (side documents, rows of
    // other tables); the header stays Commit's.
    TTableChange &Change() { return FChange; }

    // Writes the header last: the held row (or a new one with the ID when none was held), filled
    // by `fill`, with `state` in the state field, set by the save itself after `fill`; then writes
    // the change. The version written, for the editor's next save.
    TDocumentVersion Commit(int state, const std::function<void(TTable &header)> &fill);
    // The same for a save that does not move the document's state: the state field stays as
    // stored (blank in a new header, as the tills' own program leaves a document it makes).
    TDocumentVersion CommitKeepingState(const std::function<void(TTable &header)> &fill);
    // Writes the change without a header of this document (an acceptance that only ties rows).
    void CommitRows();
    // Deletes the held document whole: its rows in every table given to AddLines, then its header
    // as it was read under its lock; then writes the change.
    void CommitErase();

    // Runs a step of the writer's on `table`: its own error passes as it is, any other failure is
    // raised as Fail(table, what it says).
    void Step(const QString &table, const std::function<void()> &work) const;
    [[noreturn]] void Fail(const QString &table, const QString &cause) const;

    const QString &Operation() const { return FOperation; }
    int ID() const { return FID; }
    bool Fresh() const { return FFresh; }

protected:
    // Raises the writer's own error with `text`; whether `error` is one.
    [[noreturn]] virtual void Raise(const QString &text) const;
    virtual bool Own(const std::exception &error) const;

private:
    struct TLines {
        TTable *Table;
        QString KeyField;
    };
    void ClearRowsOf(int id);
    // Commit, with `state` written into the state field unless null.
    TDocumentVersion CommitHeader(const int *state, const std::function<void(TTable &header)> &fill);
    TDocumentVersion VersionOf(TTable &header) const;

    QString FOperation;
    TTable &FHeader;
    QString FIdField = QStringLiteral("ID"), FStateField = QStringLiteral("STATE");
    QStringList FStampFields;
    std::vector<TLines> FLines;
    std::vector<TTable *> FOthers;
    TTableChange FChange;
    int FID = 0;
    bool FFresh = false;
    bool FHeld = false;
    TDocumentVersion FStored;
};

// A document save whose failures raise the writer's own error `Error` (an Exception).
template <class Error>
class TDocumentSaveAs final : public TDocumentSave {
public:
    using TDocumentSave::TDocumentSave;

protected:
    [[noreturn]] void Raise(const QString &text) const override { throw Error(text); }
    bool Own(const std::exception &error) const override { return dynamic_cast<const Error *>(&error) != nullptr; }
};

// Keeps a stored document's header row locked across the several saves of one operation that
// stores a state nobody else may act on while it runs (an invoice "being accepted", finished by
// whoever finds it so): the saves through the same header table hold and write the row as usual,
// and the lock stays until the keep goes. It is the row's record lock, which the system lets go
// when the process ends: a row left in that state by a killed run can be kept, one whose run is
// still going can not.
class TDocumentKeep {
public:
    explicit TDocumentKeep(TTable &header, QString idField = QStringLiteral("ID"), QString stateField = QStringLiteral("STATE"));
    ~TDocumentKeep();
    TDocumentKeep(const TDocumentKeep &) = delete;
    TDocumentKeep &operator=(const TDocumentKeep &) = delete;

    enum class TResult { Kept, HeldElsewhere, Missing };
    // Takes the lock of document `id`'s header row at once, without waiting, and reads the row
    // again under it. HeldElsewhere when another program or table holds it, Missing when no row
    // holds the ID. A row that this table keeps already stays the outer keep's. A keep holds one
    // row: keeping another lets go of the one before. Table failures raise.
    TResult Keep(int id);
    // The stored state, as read under the lock (after Keep gave Kept).
    int StoredState() const { return FStoredState; }
    // Lets go now (the keep's end does too).
    void Release();

private:
    TTable &FHeader;
    QString FIdField, FStateField;
    qint64 FRow = 0;          // kept by this keep
    int FStoredState = -1;
};

namespace DocumentSave {

// "Can not <operation>. Reason: <table>: <cause>", translated.
QString Failure(const QString &operation, const QString &table, const QString &cause);
// The same for a change that could not be written: the table the failure concerns, else `table`.
QString ChangeFailure(const QString &operation, const QString &table, const std::exception &error);

// The version of the current record of `header` (STATE and the stamp fields), as an editor keeps
// it from loading to its next save.
TDocumentVersion ReadVersion(TTable &header, const QString &stateField = QStringLiteral("STATE"),
                             const QStringList &stampFields = {});

// A document number of `prefix` and `id` that fits `width` characters (0: any length). When the
// two do not fit, the prefix gives way at its end, then also its digits at the end of what is
// kept, so that the ID reads off the number's end: two IDs never share a number, neither with each
// other nor with a number of the whole prefix. Empty when no such number fits (an ID longer than
// the field, or an all-digit prefix that the ID starts with).
QString FittedNumber(const QString &prefix, qint64 id, int width);

// Why a counter prefix can not number documents in a field of `width` characters; empty when it
// can. A prefix must leave at least two characters for the ID, so that the first 99 documents
// carry the whole prefix; later ones give way at the prefix's end (FittedNumber), never at the ID.
QString PrefixRefusal(const QString &prefix, int width);

// The mark of a document that a change makes as a side effect of another (an acceptance's
// emergency order, the delivery of an invoice): a GUID made from the source document's GUID and
// the side document's kind ("order", "delivery"). Only that change writes it, so a retry finds
// what a killed run of it left by the mark alone, never by a number another document may share.
QUuid SideMark(const QUuid &source, const QString &kind);
// The ID of the first row of `header` (from its start) whose `markField` holds `mark`, any case of
// the braced text; 0 when none.
int MarkedDocument(TTable &header, const QUuid &mark, const QString &markField = QStringLiteral("GUID"),
                   const QString &idField = QStringLiteral("ID"));

// The braced, upper-case text of a GUID; empty for the null GUID.
QString GuidText(const QUuid &guid);

// The records of `table` whose field `field` holds `key`, in the order of their record numbers.
// The table's index is the same afterwards.
std::vector<qint64> RowsOf(TTable &table, const QString &field, int key);

} // namespace DocumentSave
