#pragma once
#include <functional>

// Work for the main of WidgetBenchMain.cpp to do after the benchmarks, while the application still
// lives: windows and what holds them must go before it. Run last registered first.
void AtBenchEnd(std::function<void()> work);
