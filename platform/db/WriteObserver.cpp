#include "platform/db/WriteObserver.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QWaitCondition>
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

// Calls under way per observer, so that Remove can wait for them to end before the observer goes.
QHash<TWriteObserver *, int> &CallsUnderWay()
{
    static QHash<TWriteObserver *, int> calls;
    return calls;
}

QWaitCondition &CallEnded()
{
    static QWaitCondition ended;
    return ended;
}

// The observers this thread is calling right now (an observer may write a table itself, or remove
// itself while it is called).
thread_local QList<TWriteObserver *> CallingHere;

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
    using namespace WriteObserverDetail;
    QMutexLocker locker(&ObserversLock());
    if (Observers().removeAll(observer) > 0)
        --ObserverCount();
    // Other threads may still be inside the observer; it is freed once this returns.
    const int ownCalls = int(CallingHere.count(observer));
    while (CallsUnderWay().value(observer) > ownCalls)
        CallEnded().wait(&ObserversLock());
}

bool Any()
{
    return WriteObserverDetail::ObserverCount() > 0;
}

void Notify(const TWriteEvent &event)
{
    using namespace WriteObserverDetail;
    QList<TWriteObserver *> snapshot;
    {
        QMutexLocker locker(&ObserversLock());
        snapshot = Observers();
        for (TWriteObserver *observer : snapshot)
            ++CallsUnderWay()[observer];
    }
    // Called outside the lock: an observer may itself write a table (the change log does).
    for (TWriteObserver *observer : snapshot) {
        CallingHere.append(observer);
        try {
            observer->RecordWritten(event);
        } catch (const std::exception &error) {
            qWarning("A table write observer failed for %s record %lld: %s", qPrintable(event.TableFile),
                     static_cast<long long>(event.RecNo), error.what());
        }
        CallingHere.removeLast();
        QMutexLocker locker(&ObserversLock());
        auto calls = CallsUnderWay().find(observer);
        if (--calls.value() == 0) {
            CallsUnderWay().erase(calls);
            CallEnded().wakeAll();
        }
    }
}

} // namespace WriteObservers
