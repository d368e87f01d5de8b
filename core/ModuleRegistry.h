#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Feature libraries reach the core only through registration: each one's Register...Module()
// adds itself here (and, as they grow, its pages, loaders and plug-in services), and app/ calls
// those functions once at start.
namespace ModuleRegistry {

void RegisterModule(const QString &name, std::function<void()> startUp = {});
QStringList RegisteredModules();
// Runs the start-up hooks of the registered modules in registration order.
void StartModules();

} // namespace ModuleRegistry
