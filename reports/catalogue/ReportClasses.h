#pragma once
#include <functional>
#include <memory>

class TBaseReport;
class TSelections;

// The report kinds of the report records (N_TYPE 0 to 10): each library that builds a kind files
// its class under the kind's number at start.
using TReportClassFactory = std::function<std::unique_ptr<TBaseReport>(TBaseReport *owner, TSelections *viewList)>;

// A kind registered again takes the new class.
void RegisterTallricReportClass(int kind, TReportClassFactory factory);
// A new report of that kind below `owner`; null for a kind no library builds.
std::unique_ptr<TBaseReport> CreateTallricReport(int kind, TBaseReport *owner, TSelections *viewList);
