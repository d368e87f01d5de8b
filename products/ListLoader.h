#pragma once
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class TSession;

// A background load of one global list: runs on its own thread with a table-layer session of its
// own, and always ends by marking its list loaded, so that readers waiting for the flag are
// released even when the tables could not be read. The main thread hears of the end through a
// queued call, which frees the loader.
class TListLoader : public QThread {
public:
    using TLoad = std::function<void(TSession &session, const std::atomic<bool> &terminated)>;
    // `load` fills the list; `markLoaded` sets its loaded flag; `what` names the list in messages.
    TListLoader(const QString &what, TLoad load, std::function<void()> markLoaded);
    ~TListLoader() override;

    // Asks the load to stop at the next row.
    void Terminate() { FTerminated = true; }
    const QString &ErrorText() const { return FError; }

protected:
    void run() override;

private:
    QString FWhat;
    TLoad FLoad;
    std::function<void()> FMarkLoaded;
    std::atomic<bool> FTerminated{false};
    QString FError;
};

// Waits on the main thread until `loaded` answers true: raises the loader's priority, shows the
// wait cursor and sleeps in steps of 300 ms, keeping queued calls flowing.
void WaitForLoaded(const std::function<bool()> &loaded, TListLoader *loader);
