#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QThread;
class TConfigPushWorker;

// One station's configuration file and where it goes.
struct TConfigPushTarget {
    QString Station;
    QString Host;
    quint16 Port = 0;
    QByteArray Bytes;
};

enum class TConfigPushState { Waiting, Connecting, Sending, Sent, Failed };

struct TConfigPushResult {
    TConfigPushState State = TConfigPushState::Waiting;
    QString Reason;   // why it failed
};

// Sends the files to their stations from a worker thread, every station at once, so that a station
// that does not answer holds up neither the window nor the others. The stations send nothing back:
// a file counts as sent once the station's network stack has acknowledged every byte of it.
class TConfigPush : public QObject {
    Q_OBJECT
public:
    explicit TConfigPush(QObject *parent = nullptr);
    // Stops what is still under way.
    ~TConfigPush() override;

    int ConnectTimeoutMs = 5000;
    // From the connection to the acknowledgement of the last byte.
    int SendTimeoutMs = 10000;

    // Returns at once; Changed and Finished report on this object's thread.
    void Start(std::vector<TConfigPushTarget> targets);
    // Stations not yet done fail with "cancelled".
    void Cancel();
    bool Running() const { return FPending > 0; }

    int Count() const { return int(FTargets.size()); }
    const TConfigPushTarget &Target(int index) const { return FTargets.at(std::size_t(index)); }
    const TConfigPushResult &Result(int index) const { return FResults.at(std::size_t(index)); }
    int DoneCount() const { return Count() - FPending; }

    static QString StateText(TConfigPushState state);

signals:
    void Changed(int index);
    void Finished();

private:
    friend class TConfigPushWorker;
    void Report(int index, TConfigPushState state, const QString &reason);
    void StopWorker();

    std::vector<TConfigPushTarget> FTargets;
    std::vector<TConfigPushResult> FResults;
    int FPending = 0;
    QThread *FThread = nullptr;
    TConfigPushWorker *FWorker = nullptr;
};

// The frame a station reads: the file's length as a 32-bit little-endian number, then its bytes.
QByteArray ConfigPushPacket(const QByteArray &bytes);
