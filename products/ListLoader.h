#pragma once
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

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
    // Run on the creating thread through its event loop once the list is marked loaded; dropped
    // when the loader is freed before.
    std::function<void()> OnDone;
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

// Waits until `loaded` answers true: raises the loader's priority, shows the wait cursor (on the
// main thread) and sleeps until a loader ends (NotifyLoadedChanged), looking at the flag again at
// least every `longestStepMs`; queued calls wait until it returns.
void WaitForLoaded(const std::function<bool()> &loaded, TListLoader *loader, int longestStepMs = 300);
// Wakes every WaitForLoaded to look at its flag again; a loader calls it once it has set its flag.
void NotifyLoadedChanged();

// A process-wide list loaded in the background: the list, its loader, and the accessor that
// waits for the list's loaded flag.
template <class TList>
class TBackgroundList {
public:
    // The list, waiting while it is not loaded (a deferred load starts now); null before Start.
    TList *Get()
    {
        StartDeferred();
        TList *list = FList.get();
        if (list)
            WaitForLoaded([list] { return list->Loaded(); }, FLoader.get());
        return list;
    }
    // The list without waiting; null before Start.
    TList *Peek() const { return FList.get(); }
    using TLoad = std::function<void(TList &, TSession &, const std::atomic<bool> &)>;
    // Makes a new list and starts `load` on it in the background; `done` runs on this thread once
    // the list is marked loaded, after which the loader is freed.
    TList *Start(const QString &what, TLoad load, std::function<void(TList &)> done = {})
    {
        TList *list = Create();
        Load(what, std::move(load), std::move(done));
        return list;
    }
    // Stops and frees the present list and makes a new, empty one, not yet loading.
    TList *Create()
    {
        Stop();
        FList = std::make_unique<TList>();
        return FList.get();
    }
    // Like Load, but the load waits for the list's first reader (Get or Force), which then waits
    // for it as for a load started at once. Until then the list is empty and not loaded: a run
    // that never reads it (a report run without products) neither reads nor holds it.
    void Defer(const QString &what, TLoad load, std::function<void(TList &)> done = {})
    {
        FLoader.reset();
        FList->SetLoaded(false);
        FList->Clear();
        FDeferred = [this, what, load = std::move(load), done = std::move(done)] { Load(what, load, done); };
    }
    // Runs `started` once the list's load has begun: now, or when a deferred load starts.
    void WhenLoading(std::function<void()> started)
    {
        if (FDeferred)
            FWhenLoading.push_back(std::move(started));
        else if (started)
            started();
    }
    // Starts `load` on the present list at the lower priority, stopping an earlier loader first.
    void Load(const QString &what, TLoad load, std::function<void(TList &)> done = {})
    {
        std::vector<std::function<void()>> started = std::move(FWhenLoading);
        FWhenLoading.clear();
        StopLoader();
        TList *list = FList.get();
        // A list read before is read again from empty, and its readers wait for the new pass
        // instead of reading the list while the loader fills it.
        list->SetLoaded(false);
        list->Clear();
        FLoader = std::make_unique<TListLoader>(
            what, [list, load](TSession &session, const std::atomic<bool> &terminated) { load(*list, session, terminated); },
            [list] { list->SetLoaded(true); });
        FLoader->OnDone = [this, list, done] {
            if (done)
                done(*list);
            // Freed after this call returns: the loader is the receiver of the call running now.
            if (FLoader)
                FLoader.release()->deleteLater();
        };
        FLoader->start(QThread::LowPriority);
        for (const auto &call : started)
            if (call)
                call();
    }
    // Raises a running loader to the higher priority; a deferred load starts now.
    void Force()
    {
        StartDeferred();
        if (FLoader && FLoader->isRunning())
            FLoader->setPriority(QThread::HighPriority);
    }
    // Asks the loader to stop, waits for it and frees it; the list stays, marked loaded (a
    // deferred load is dropped, its list marked loaded empty, so that no reader waits for it).
    void StopLoader()
    {
        if (FDeferred) {
            FDeferred = nullptr;
            FList->SetLoaded(true);
        }
        FLoader.reset();
    }
    // Stops the loader (waiting for it) and frees the list.
    void Stop()
    {
        FWhenLoading.clear();
        StopLoader();
        FList.reset();
    }

private:
    void StartDeferred()
    {
        if (!FDeferred)
            return;
        const std::function<void()> load = std::move(FDeferred);
        FDeferred = nullptr;
        load();
        // Somebody waits for it.
        if (FLoader)
            FLoader->setPriority(QThread::HighPriority);
    }

    std::unique_ptr<TList> FList;
    std::unique_ptr<TListLoader> FLoader;
    std::function<void()> FDeferred;
    std::vector<std::function<void()>> FWhenLoading;
};

#include <QColor>
// A colour stored as hexadecimal text of a Windows colour value (00BBGGRR, as the tills read it);
// `fallback` when the text is not hexadecimal.
QColor ColorFromHexText(const QString &hex, QRgb fallback);
// The Windows colour value of such a text, all 32 bits; `fallback` (a Windows value) when the
// text is not hexadecimal.
quint32 ColorValueFromHexText(const QString &hex, quint32 fallback);
// The colour of a Windows colour value: its low 24 bits.
QColor ColorOfWindowsValue(quint32 value);
// The Windows colour value (00BBGGRR) of a colour, as the tables keep it.
quint32 WindowsColorValue(const QColor &color);
