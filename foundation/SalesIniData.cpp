#include "foundation/SalesIniData.h"

#include <atomic>

namespace SalesIniDataDetail {
std::atomic<ISalesIniData *> FData{nullptr};
}

void RegisterIniData(ISalesIniData *Data)
{
    SalesIniDataDetail::FData.store(Data);
}

void UnRegisterIniData()
{
    SalesIniDataDetail::FData.store(nullptr);
}

ISalesIniData *getIniData()
{
    return SalesIniDataDetail::FData.load();
}
