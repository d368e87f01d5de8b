#include "Version.h"
#include "app/Modules.h"
#include "core/ModuleRegistry.h"
#include "core/TallricStartup.h"
#include "foundation/TallricGlobals.h"
#include "platform/os/Exception.h"
#include "foundation/logging.h"
#include "platform/os/HugePageHeap.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    // Before anything else runs: the restart begins the process anew.
    HugePageHeap::RestartWithHugePages(argv);
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("Tallric %s\n", TALLRIC_VERSION);
            return 0;
        }
    }

    // The order from history runs from a timer or a service, often without a screen: there it
    // draws on no display at all instead of failing to find one.
    bool historyOrder = false;
    for (int i = 1; i < argc; ++i)
        historyOrder = historyOrder || std::strstr(argv[i], "MakeHistoryOrder") != nullptr;
    if (historyOrder && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    Logger();   // the program log starts first: its header opens this run in the .log file
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallric"));
    QApplication::setApplicationVersion(QStringLiteral(TALLRIC_VERSION));
    std::unique_ptr<TProcessUnits> units;
    try {
        units = std::make_unique<TProcessUnits>();
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
        std::fprintf(stderr, "%s\n", qPrintable(error.Message()));
        return 1;
    }
    RegisterModules();
    ModuleRegistry::StartModules();
    return RunTallric(TStartOptions::Parse(QApplication::arguments()));
}
