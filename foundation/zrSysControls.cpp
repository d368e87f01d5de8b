#include "foundation/zrSysControls.h"

#include "foundation/logging.h"
#include "platform/os/Exception.h"

TzrWindowProcExecution::TzrWindowProcExecution(QObject *owner) : QObject(owner) {}

TzrWindowProcExecution::~TzrWindowProcExecution() = default;

int TzrWindowProcExecution::Deliver(int param1, int param2)
{
    try {
        return DoExecute(param1, param2);
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
    } catch (const std::exception &error) {
        Logger()->LogError(QString::fromUtf8(error.what()));
    }
    return 0;
}

TzrDelayedExecution::TzrDelayedExecution(QObject *owner) : TzrWindowProcExecution(owner) {}

void TzrDelayedExecution::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    if (FEnabled)
        Execute();
}

void TzrDelayedExecution::SetOnExecute(std::function<void(QObject *sender)> handler)
{
    FOnExecute = std::move(handler);
    Execute();
}

int TzrDelayedExecution::DoPostEvent(int param1, int param2)
{
    return FEnabled ? TzrWindowProcExecution::DoPostEvent(param1, param2) : 0;
}

int TzrDelayedExecution::DoSendWndMessage(int param1, int param2)
{
    // Queued on this object: dropped with it when it is destroyed first.
    QMetaObject::invokeMethod(this, [this, param1, param2] { Deliver(param1, param2); }, Qt::QueuedConnection);
    return 0;
}

int TzrDelayedExecution::DoExecute(int, int)
{
    if (FEnabled && FOnExecute)
        FOnExecute(this);
    return 0;
}
