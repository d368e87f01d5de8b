#include "bench/WidgetBenchMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

std::vector<std::function<void()>> &EndWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}

} // namespace

void AtBenchEnd(std::function<void()> work)
{
    EndWork().push_back(std::move(work));
}

// The main of benchmarks that make widgets: a QApplication, on the offscreen platform unless one
// is chosen.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto work = EndWork().rbegin(); work != EndWork().rend(); ++work)
        (*work)();
    return 0;
}
