#pragma once
#include "platform/os/Exception.h"

// What went wrong in the table layer; callers that must react to one case (a locked record, the
// end of a table) test the code instead of the text.
enum class TDbErrorCode {
    General,
    TableNotFound,      // no such table file, folder or database name
    Damaged,            // header, descriptors or sizes do not add up; a file shorter than it says
    InvalidValue,       // a stored value that cannot be read, or a value that cannot be stored
    FieldNotFound,
    RecordLocked,       // another program or table object holds the record or table lock
    TableBusy,          // opened exclusively elsewhere, or exclusive access refused
    NeedExclusive,      // the operation needs the table opened exclusively
    ReadOnly,
    EndOfFile,          // a record number beyond the last record
    BeginningOfFile,    // a record number before the first record
    RecordDeleted,
    KeyViolation,       // a keyed table already holds a record with that key
    NotInEditMode,
    IndexNotFound,
    InvalidExpression,  // a filter text or key expression that cannot be parsed
    Unsupported,        // a field type, table level or file kind this layer does not handle
    IoError,
    TableFull,          // the table's format or layout holds no more records
};

// Any failure of the table layer.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A failure reported by the table engine: the message, what kind of failure it is and, where one
// file is concerned, that file.
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(TDbErrorCode code, const QString &message, const QString &file = QString());
    TDbErrorCode ErrorCode() const noexcept { return FCode; }
    const QString &FileName() const noexcept { return FFile; }
    // The same error naming the record whose value it concerns ("... (record 3).").
    EDBEngineError ForRecord(qint64 recNo) const;

private:
    TDbErrorCode FCode;
    QString FFile;
};

// The text of a locked record, as the tills' engine words it.
inline constexpr const char *RecordLockedText = "Record locked by another user.";
