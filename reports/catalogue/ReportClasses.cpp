#include "reports/catalogue/ReportClasses.h"

#include "reports/framework/BaseReport.h"

#include <map>

namespace ReportClassesDetail {

std::map<int, TReportClassFactory> &Classes()
{
    static std::map<int, TReportClassFactory> classes;
    return classes;
}

} // namespace ReportClassesDetail

void RegisterTallricReportClass(int kind, TReportClassFactory factory)
{
    ReportClassesDetail::Classes()[kind] = std::move(factory);
}

std::unique_ptr<TBaseReport> CreateTallricReport(int kind, TBaseReport *owner, TSelections *viewList)
{
    const auto &classes = ReportClassesDetail::Classes();
    const auto found = classes.find(kind);
    return found != classes.end() && found->second ? found->second(owner, viewList) : nullptr;
}
