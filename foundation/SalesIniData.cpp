#include "foundation/SalesIniData.h"

#include "foundation/QIni.h"
#include "platform/os/WinPath.h"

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

namespace SalesIniDataDetail {
QString WithSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}
} // namespace SalesIniDataDetail

QString SalesIniFolder(const QString &value)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? QString() : SalesIniDataDetail::WithSeparator(WinPath::ToLocal(trimmed));
}

QString ReadSalesIniPathKey(const QString &iniFolder, const QString &key)
{
    TQIniFile ini(WinPath::FindNoCase(iniFolder, QStringLiteral("Sales.ini")), true);
    const QString value = ini.ReadString(QStringLiteral("PATH"), key, QString()).trimmed();
    return value.isEmpty() ? QString() : SalesIniDataDetail::WithSeparator(WinPath::ToLocal(value, iniFolder));
}
