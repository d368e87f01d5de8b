#pragma once
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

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

// A process-wide list loaded in the background: the list, its loader, and the accessor that
// waits for the list's loaded flag.
template <class TList>
class TBackgroundList {
public:
    // The list, waiting while it is not loaded; null before Start.
    TList *Get()
    {
        TList *list = FList.get();
        if (list)
            WaitForLoaded([list] { return list->Loaded(); }, FLoader.get());
        return list;
    }
    // The list without waiting; null before Start.
    TList *Peek() const { return FList.get(); }
    // Makes a new list and starts `load` on it in the background.
    TList *Start(const QString &what, std::function<void(TList &, TSession &, const std::atomic<bool> &)> load)
    {
        Stop();
        FList = std::make_unique<TList>();
        TList *list = FList.get();
        FLoader = std::make_unique<TListLoader>(
            what, [list, load](TSession &session, const std::atomic<bool> &terminated) { load(*list, session, terminated); },
            [list] { list->SetLoaded(true); });
        FLoader->start(QThread::LowPriority);
        return list;
    }
    // Stops the loader (waiting for it) and frees the list.
    void Stop()
    {
        FLoader.reset();
        FList.reset();
    }

private:
    std::unique_ptr<TList> FList;
    std::unique_ptr<TListLoader> FLoader;
};

#include <QColor>
// A colour stored as hexadecimal text; `fallback` when the text is not hexadecimal.
QColor ColorFromHexText(const QString &hex, QRgb fallback);
