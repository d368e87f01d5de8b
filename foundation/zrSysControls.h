#pragma once
#include <QObject>
#include <functional>

// Runs work later on the thread that created it, through that thread's event loop. A call still
// queued when the object is destroyed is never run.
class TzrWindowProcExecution : public QObject {
public:
    explicit TzrWindowProcExecution(QObject *owner = nullptr);
    ~TzrWindowProcExecution() override;

    void Execute() { DoPostEvent(0, 0); }

protected:
    virtual int DoPostEvent(int param1, int param2) { return DoSendWndMessage(param1, param2); }
    virtual int DoSendWndMessage(int, int) { return 0; }
    virtual int DoExecute(int, int) { return 0; }
    // Runs DoExecute; an error is logged and does not reach the event loop.
    int Deliver(int param1, int param2);
};

// Runs OnExecute once the event loop reaches each queued Execute, while Enabled. Assigning the
// handler queues a run, so a handler set while a form is built runs after it has loaded.
class TzrDelayedExecution : public TzrWindowProcExecution {
public:
    explicit TzrDelayedExecution(QObject *owner = nullptr);

    bool Enabled() const { return FEnabled; }
    // Enabling queues a run.
    void SetEnabled(bool enabled);
    const std::function<void(QObject *sender)> &OnExecute() const { return FOnExecute; }
    void SetOnExecute(std::function<void(QObject *sender)> handler);

protected:
    int DoPostEvent(int param1, int param2) override;
    int DoSendWndMessage(int param1, int param2) override;
    int DoExecute(int param1, int param2) override;

private:
    std::function<void(QObject *sender)> FOnExecute;
    bool FEnabled = true;
};
