#include "core/ModuleRegistry.h"

#include <QList>

namespace ModuleRegistry {
namespace {
struct Entry {
    QString Name;
    std::function<void()> StartUp;
};
QList<Entry> &Entries()
{
    static QList<Entry> entries;
    return entries;
}
} // namespace

void RegisterModule(const QString &name, std::function<void()> startUp)
{
    for (const Entry &entry : Entries())
        if (entry.Name == name)
            return;
    Entries().append({name, std::move(startUp)});
}

QStringList RegisteredModules()
{
    QStringList names;
    for (const Entry &entry : Entries())
        names << entry.Name;
    return names;
}

void StartModules()
{
    for (const Entry &entry : Entries())
        if (entry.StartUp)
            entry.StartUp();
}

} // namespace ModuleRegistry
