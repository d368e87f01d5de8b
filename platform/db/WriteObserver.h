#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

// What a write did to one record.
enum class TWriteKind { Insert, Modify, Delete };

// One record written through the table layer (or, later, through SQL over it): the table's full
// path, the physical record number and the values of every field before and after (empty
// before an insert, empty after a delete).
struct TWriteEvent {
    TWriteKind Kind = TWriteKind::Modify;
    QString TableFile;
    qint64 RecNo = 0;
    QStringList FieldNames;
    QVariantList OldValues;
    QVariantList NewValues;

    // The value of a field by name (without regard to case); invalid when absent.
    QVariant OldValue(const QString &field) const;
    QVariant NewValue(const QString &field) const;
};

// Told of every successful record write of the process, on the writing thread, after the write.
// An observer reports its own failures: an exception it lets out is logged and dropped, so the
// write that was already made stands.
class TWriteObserver {
public:
    virtual ~TWriteObserver() = default;
    virtual void RecordWritten(const TWriteEvent &event) = 0;
};

namespace WriteObservers {
void Add(TWriteObserver *observer);
void Remove(TWriteObserver *observer);
// True when any observer is registered (writers skip collecting values otherwise).
bool Any();
void Notify(const TWriteEvent &event);
} // namespace WriteObservers
