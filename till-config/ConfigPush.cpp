/*
 * Sends each target its file over TCP and tracks how far every station has got. Start gives a
 * worker on a thread of its own a copy of the targets, and that thread's event loop drives one
 * socket and two timers per station. Each change of state comes back as a queued call to
 * TConfigPush::Report, so results and signals are handled on the owner's thread and need no lock.
 * After the last station is done, the worker and its thread are taken down before Finished is
 * emitted.
 */
#include "till-config/ConfigPush.h"

#include "foundation/LanguageManager.h"
#include "foundation/logging.h"

#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ConfigPushDetail {

// Qt signals when bytes are handed to the kernel but not when the peer acknowledges them, so the
// worker has to ask at this interval.
constexpr int AcknowledgePollMs = 20;

// Bytes the peer's network stack has not acknowledged yet (sent or not), or -1 when unknown.
int Unacknowledged(int fd)
{
    int count = 0;
    // Unknown stays apart from 0 because CheckTaken reads exactly 0 as delivered; a bad handle or
    // a failed query must not pass for that.
    return fd >= 0 && ::ioctl(fd, SIOCOUTQ, &count) == 0 ? count : -1;
}

QString Seconds(int ms)
{
    // Three significant digits without trailing zeros: 5000 ms gives "5" and 2500 ms gives "2.5".
    return QString::number(ms / 1000.0, 'g', 3);
}

} // namespace ConfigPushDetail

using namespace ConfigPushDetail;

// Lives on the push's thread: one socket per station, all under way at once, driven by that
// thread's event loop. Reports each change to the push on the push's own thread.
class TConfigPushWorker : public QObject {
public:
    TConfigPushWorker(TConfigPush *owner, int connectTimeoutMs, int sendTimeoutMs)
        : FOwner(owner), FConnectTimeoutMs(connectTimeoutMs), FSendTimeoutMs(sendTimeoutMs)
    {
    }

    ~TConfigPushWorker() override
    {
        // Finish resets the handle to -1, so only jobs cut off midway are closed here. Sockets and
        // timers are children of the worker and go with it.
        for (TJob &job : FJobs)
            if (job.AckFd >= 0)
                ::close(job.AckFd);
    }

    void Run(const std::vector<TConfigPushTarget> &targets)
    {
        // Sized once, before any job starts: StartJob and Finish hold references into the vector,
        // which a later resize would invalidate.
        FJobs.resize(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i)
            StartJob(int(i), targets[i]);
    }

    void CancelAll()
    {
        for (std::size_t i = 0; i < FJobs.size(); ++i)
            if (!FJobs[i].Done)
                Finish(int(i), TConfigPushState::Failed, Translate(QStringLiteral("cancelled")));
    }

private:
    struct TJob {
        QTcpSocket *Socket = nullptr;
        // Serves twice: for the connection, then restarted for the sending.
        QTimer *Deadline = nullptr;
        QTimer *Poll = nullptr;
        // A second handle on the connection, so that the acknowledgement can still be read when
        // the socket object has already let go of its own (the peer closed first).
        int AckFd = -1;
        bool Connected = false;
        bool Done = false;
    };

    void StartJob(int index, const TConfigPushTarget &target)
    {
        TJob &job = FJobs[std::size_t(index)];
        job.Socket = new QTcpSocket(this);
        job.Deadline = new QTimer(this);
        job.Deadline->setSingleShot(true);
        job.Poll = new QTimer(this);
        job.Poll->setInterval(AcknowledgePollMs);
        // Captured by value below, because the target is gone by the time the connection stands.
        const QByteArray packet = ConfigPushPacket(target.Bytes);
        connect(job.Deadline, &QTimer::timeout, this, [this, index] {
            const TJob &late = FJobs[std::size_t(index)];
            Finish(index, TConfigPushState::Failed,
                   late.Connected ? Translate(QStringLiteral("the station did not take the file within %1 s")).arg(Seconds(FSendTimeoutMs))
                                  : Translate(QStringLiteral("no connection within %1 s")).arg(Seconds(FConnectTimeoutMs)));
        });
        connect(job.Socket, &QTcpSocket::connected, this, [this, index, packet] {
            TJob &open = FJobs[std::size_t(index)];
            open.Connected = true;
            open.AckFd = ::dup(int(open.Socket->socketDescriptor()));
            // Restarting replaces the connect limit, so a slow connection still leaves the full
            // time for sending.
            open.Deadline->start(FSendTimeoutMs);
            Report(index, TConfigPushState::Sending, {});
            open.Socket->write(packet);
            open.Poll->start();
        });
        connect(job.Poll, &QTimer::timeout, this, [this, index] { CheckTaken(index); });
        connect(job.Socket, &QAbstractSocket::errorOccurred, this, [this, index] {
            TJob &failed = FJobs[std::size_t(index)];
            // A station that reads everything and closes also raises an error here; asking
            // CheckTaken first turns that case into Sent instead of Failed.
            if (failed.Done || CheckTaken(index))
                return;
            Finish(index, TConfigPushState::Failed, failed.Socket->errorString());
        });
        Report(index, TConfigPushState::Connecting, {});
        // Started before connectToHost, so that an error raised within that call finds a running
        // deadline for Finish to stop.
        job.Deadline->start(FConnectTimeoutMs);
        job.Socket->connectToHost(target.Host, target.Port);
    }

    // Finishes the job as sent once every byte left the socket and was acknowledged.
    bool CheckTaken(int index)
    {
        TJob &job = FJobs[std::size_t(index)];
        // Both queues must be empty: just after write the packet may still sit in Qt's buffer
        // while the kernel's count is 0.
        if (job.Done || !job.Connected || job.Socket->bytesToWrite() > 0 || Unacknowledged(job.AckFd) != 0)
            return false;
        Finish(index, TConfigPushState::Sent, {});
        return true;
    }

    void Finish(int index, TConfigPushState state, const QString &reason)
    {
        TJob &job = FJobs[std::size_t(index)];
        // Set before the socket is touched, because closing it may raise signals whose handlers
        // check this flag to avoid finishing the job twice.
        job.Done = true;
        job.Deadline->stop();
        job.Poll->stop();
        if (state == TConfigPushState::Sent)
            job.Socket->disconnectFromHost();
        else
            job.Socket->abort();
        if (job.AckFd >= 0) {
            ::close(job.AckFd);
            job.AckFd = -1;
        }
        Report(index, state, reason);
    }

    void Report(int index, TConfigPushState state, const QString &reason)
    {
        // Copied so that the posted call holds no pointer to the worker, which may be deleted
        // before the call runs.
        TConfigPush *owner = FOwner;
        QMetaObject::invokeMethod(owner, [owner, index, state, reason] { owner->Report(index, state, reason); },
                                  Qt::QueuedConnection);
    }

    TConfigPush *FOwner;
    int FConnectTimeoutMs;
    int FSendTimeoutMs;
    std::vector<TJob> FJobs;
};

QByteArray ConfigPushPacket(const QByteArray &bytes)
{
    // A file of 300 bytes gets the prefix 2C 01 00 00 and makes a packet of 304 bytes; an empty
    // file is sent as four zero bytes.
    QByteArray packet(4, '\0');
    qToLittleEndian<quint32>(quint32(bytes.size()), packet.data());
    return packet + bytes;
}

TConfigPush::TConfigPush(QObject *parent) : QObject(parent)
{
}

TConfigPush::~TConfigPush()
{
    StopWorker();
}

QString TConfigPush::StateText(TConfigPushState state)
{
    switch (state) {
    case TConfigPushState::Waiting:
        return Translate(QStringLiteral("Waiting"));
    case TConfigPushState::Connecting:
        return Translate(QStringLiteral("Connecting"));
    case TConfigPushState::Sending:
        return Translate(QStringLiteral("Sending"));
    case TConfigPushState::Sent:
        return Translate(QStringLiteral("Sent"));
    case TConfigPushState::Failed:
        return Translate(QStringLiteral("Not sent"));
    }
    return {};
}

void TConfigPush::Start(std::vector<TConfigPushTarget> targets)
{
    StopWorker();
    FTargets = std::move(targets);
    FResults.assign(FTargets.size(), {});
    FPending = Count();
    // With no targets, Finished is emitted from within this call and no thread is made.
    if (FPending == 0) {
        emit Finished();
        return;
    }
    FThread = new QThread(this);
    FThread->setObjectName(QStringLiteral("config push"));
    // Has no parent, since Qt refuses to move an object with a parent to another thread;
    // StopWorker deletes it.
    FWorker = new TConfigPushWorker(this, ConnectTimeoutMs, SendTimeoutMs);
    FWorker->moveToThread(FThread);
    FThread->start();
    TConfigPushWorker *worker = FWorker;
    // The call carries its own copy of the targets, so the worker does not read FTargets across
    // threads.
    QMetaObject::invokeMethod(worker, [worker, targets = FTargets] { worker->Run(targets); }, Qt::QueuedConnection);
}

void TConfigPush::Cancel()
{
    if (TConfigPushWorker *worker = FWorker)
        QMetaObject::invokeMethod(worker, [worker] { worker->CancelAll(); }, Qt::QueuedConnection);
}

void TConfigPush::Report(int index, TConfigPushState state, const QString &reason)
{
    TConfigPushResult &result = FResults.at(std::size_t(index));
    // A final state is kept, so FPending drops only once per station.
    if (result.State == TConfigPushState::Sent || result.State == TConfigPushState::Failed)
        return;
    result = {state, reason};
    const bool final = state == TConfigPushState::Sent || state == TConfigPushState::Failed;
    if (state == TConfigPushState::Failed) {
        const TConfigPushTarget &target = Target(index);
        Logger()->Log(QStringLiteral("The configuration was not sent to station %1 (%2:%3): %4")
                          .arg(target.Station, target.Host, QString::number(target.Port), reason),
                      ltWarning);
    }
    // Counted before Changed is emitted, so that a slot reading DoneCount or Running already sees
    // this station as done.
    if (final)
        --FPending;
    emit Changed(index);
    if (final && FPending == 0) {
        StopWorker();
        emit Finished();
    }
}

void TConfigPush::StopWorker()
{
    if (!FThread)
        return;
    // The sockets belong to the worker's thread and are closed there.
    TConfigPushWorker *worker = FWorker;
    // Must come before quit: a blocking call to a thread whose event loop has ended would never
    // return. It must not be made from the worker's own thread either, where it would deadlock.
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    FWorker = nullptr;
    FThread->quit();
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}
