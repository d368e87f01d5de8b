#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;
class TNamedLock;

// What a second copy of the program does (switch "Alone" 0 to 3).
enum TAloneMode { crNone = 0, crOld = 1, crNew = 2, crAsk = 3 };

// The mode of the switch "Alone": 1 to 3, anything else (none, 7, text) crNone.
TAloneMode AloneMode(const QStringList &arguments);

// Keeps one interactive copy of the program per user. The first copy holds a lock file in the
// runtime folder and answers a local socket there; a later copy asks it to come forward
// ("activate") or to end ("end") instead of reaching into its process.
class TSingleInstance {
public:
    explicit TSingleInstance(const QString &AppID);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance &) = delete;
    TSingleInstance &operator=(const TSingleInstance &) = delete;

    // True when this copy may go on starting.
    bool CheckAlone(TAloneMode mode);

    // The first copy's answers to a later one. OnActivate is set once there is a window to bring
    // forward; until then a later copy hears that none can come. OnEnd runs after this copy gave
    // up its place.
    std::function<void()> OnActivate;
    std::function<void()> OnEnd;
    // How long a copy that takes over waits for the first to end; tests shorten it.
    static int TakeOverWait;

private:
    bool BecomeFirst();
    // Sends `command` to the first copy; false when it cannot be reached or does not answer.
    bool SendToFirst(const QByteArray &command);
    // Asks the first copy to bring its window forward; says so in a box when it cannot. Always
    // false: this copy ends.
    bool Activate();
    bool TakeOver();
    void Serve();

    QString FAppID;
    QString FSocketName;
    std::unique_ptr<TNamedLock> FLock;
    std::unique_ptr<QLocalServer> FServer;
};
