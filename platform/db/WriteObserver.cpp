#include "platform/db/WriteObserver.h"

#include <QList>
#include <QMutex>
#include <QtGlobal>
#include <atomic>
#include <exception>

namespace WriteObserverDetail {

QMutex &ObserversLock()
{
    static QMutex lock;
    return lock;
}

QList<TWriteObserver *> &Observers()
{
    static QList<TWriteObserver *> observers;
    return observers;
}

std::atomic<int> &ObserverCount()
{
    static std::atomic<int> count{0};
    return count;
}

QVariant ValueOf(const QStringList &names, const QVariantList &values, const QString &field)
{
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i)
        if (names[i].compare(field, Qt::CaseInsensitive) == 0)
            return values[i];
    return QVariant();
}

} // namespace WriteObserverDetail

QVariant TWriteEvent::OldValue(const QString &field) const
{
    return WriteObserverDetail::ValueOf(FieldNames, OldValues, field);
}

QVariant TWriteEvent::NewValue(const QString &field) const
{
    return WriteObserverDetail::ValueOf(FieldNames, NewValues, field);
}

namespace WriteObservers {

void Add(TWriteObserver *observer)
{
    QMutexLocker locker(&WriteObserverDetail::ObserversLock());
    if (!WriteObserverDetail::Observers().contains(observer)) {
        WriteObserverDetail::Observers().append(observer);
        ++WriteObserverDetail::ObserverCount();
    }
}

void Remove(TWriteObserver *observer)
{
    QMutexLocker locker(&WriteObserverDetail::ObserversLock());
    if (WriteObserverDetail::Observers().removeAll(observer) > 0)
        --WriteObserverDetail::ObserverCount();
}

bool Any()
{
    return WriteObserverDetail::ObserverCount() > 0;
}

void Notify(const TWriteEvent &event)
{
    QList<TWriteObserver *> snapshot;
    {
        QMutexLocker locker(&WriteObserverDetail::ObserversLock());
        snapshot = WriteObserverDetail::Observers();
    }
    const QList<TWriteObserver *> &observers = snapshot;   // shared with the list, never detached
    // Called outside the lock: an observer may itself write a table (the change log does).
    for (TWriteObserver *observer : observers) {
        try {
            observer->RecordWritten(event);
        } catch (const std::exception &error) {
            qWarning("A table write observer failed for %s record %lld: %s", qPrintable(event.TableFile),
                     static_cast<long long>(event.RecNo), error.what());
        }
    }
}

} // namespace WriteObservers
