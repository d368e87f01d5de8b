#include "core/DataModuleHooks.h"

#include <QList>

namespace DataModuleHooksDetail {
struct THookEntry {
    QString Name;
    DataModuleHooks::TStage Stage;
    DataModuleHooks::THook StartHook, StopHook;
};
QList<THookEntry> &HookEntries()
{
    static QList<THookEntry> entries;
    return entries;
}
DataModuleHooks::THook &Batch()
{
    static DataModuleHooks::THook batch;
    return batch;
}
struct TProductsLoadedEntry {
    int Subscription;
    DataModuleHooks::TProductsLoaded Subscriber;
};
QList<TProductsLoadedEntry> &ProductsLoadedEntries()
{
    static QList<TProductsLoadedEntry> entries;
    return entries;
}
} // namespace DataModuleHooksDetail

namespace DataModuleHooks {

void Register(const QString &name, TStage stage, THook start, THook stop)
{
    for (const auto &entry : DataModuleHooksDetail::HookEntries())
        if (entry.Name == name)
            return;
    DataModuleHooksDetail::HookEntries().append({name, stage, std::move(start), std::move(stop)});
}

void Start(TStage stage, TDravikData &data)
{
    for (const auto &entry : DataModuleHooksDetail::HookEntries())
        if (entry.Stage == stage && entry.StartHook)
            entry.StartHook(data);
}

void StopAll(TDravikData &data)
{
    const auto &entries = DataModuleHooksDetail::HookEntries();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (it->StopHook)
            it->StopHook(data);
}

void SetHistoryOrderBatch(THook batch)
{
    DataModuleHooksDetail::Batch() = std::move(batch);
}

const THook &HistoryOrderBatch()
{
    return DataModuleHooksDetail::Batch();
}

int SubscribeProductsLoaded(TProductsLoaded subscriber)
{
    static int lastSubscription = 0;
    DataModuleHooksDetail::ProductsLoadedEntries().append({++lastSubscription, std::move(subscriber)});
    return lastSubscription;
}

void UnsubscribeProductsLoaded(int subscription)
{
    DataModuleHooksDetail::ProductsLoadedEntries().removeIf(
        [subscription](const auto &entry) { return entry.Subscription == subscription; });
}

void NotifyProductsLoaded(int notValidPlates)
{
    // A copy: a subscriber may unsubscribe while it is told.
    const auto entries = DataModuleHooksDetail::ProductsLoadedEntries();
    for (const auto &entry : entries)
        entry.Subscriber(notValidPlates);
}

} // namespace DataModuleHooks
