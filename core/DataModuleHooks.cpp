/*
 * Keeps three process-wide stores, hooks, settings readers and one batch, and runs what they hold
 * on the data module passed in. Registration has to come before the matching Start or ReadIni
 * call, because both only walk the entries present at that moment. Nothing is ever removed from
 * the lists.
 */
#include "core/DataModuleHooks.h"

#include "core/Services.h"

#include <QList>

namespace DataModuleHooksDetail {
struct THookEntry {
    QString Name;
    DataModuleHooks::TStage Stage;
    DataModuleHooks::THook StartHook, StopHook;
};
QList<THookEntry> &HookEntries()
{
    // Made on the first call, so registration works however early it comes.
    static QList<THookEntry> entries;
    return entries;
}
QList<std::pair<QString, DataModuleHooks::TIniReader>> &IniReaders()
{
    static QList<std::pair<QString, DataModuleHooks::TIniReader>> readers;
    return readers;
}
DataModuleHooks::THook &Batch()
{
    static DataModuleHooks::THook batch;
    return batch;
}
} // namespace DataModuleHooksDetail

namespace DataModuleHooks {

// The first registration of a name wins; a repeated one is ignored, even with another stage or
// other hooks.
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

// Does not look at the stage or at whether the start hook ran, so a stop hook must cope with a
// part that was not started.
void StopAll(TDravikData &data)
{
    const auto &entries = DataModuleHooksDetail::HookEntries();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (it->StopHook)
            it->StopHook(data);
}

void RegisterIniReader(const QString &name, TIniReader read)
{
    for (const auto &entry : DataModuleHooksDetail::IniReaders())
        if (entry.first == name)
            return;
    DataModuleHooksDetail::IniReaders().append({name, std::move(read)});
}

void ReadIni(TDravikData &data, TQIniFile &ini, const QString &posSection)
{
    for (const auto &entry : DataModuleHooksDetail::IniReaders())
        entry.second(data, ini, posSection);
}

void SetHistoryOrderBatch(THook batch)
{
    DataModuleHooksDetail::Batch() = std::move(batch);
}

const THook &HistoryOrderBatch()
{
    return DataModuleHooksDetail::Batch();
}

void NotifyProductsLoaded(int notValidPlates)
{
    Services().ProductsLoaded.Notify(notValidPlates);
}

} // namespace DataModuleHooks
