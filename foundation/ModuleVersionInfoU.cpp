#include "foundation/ModuleVersionInfoU.h"

#include "Version.h"

#include <QFileInfo>

QString ModuleFileName()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

void GetModuleInfo(const QString &modulePath, TqModuleVersionInfo &info)
{
    info = TqModuleVersionInfo();
    const QFileInfo file(modulePath);
    if (!file.exists() || file.canonicalFilePath() != ModuleFileName())
        return;
    info.Signature = VersionBlockSignature;
    info.MajorVersion = TALLRIC_VERSION_MAJOR;
    info.MinorVersion = TALLRIC_VERSION_MINOR;
    info.ReleaseNumber = TALLRIC_VERSION_PATCH;
    info.BuildNumber = TALLRIC_VERSION_BUILD;
    info.ProductVersionMS = std::uint32_t(info.MajorVersion) << 16 | info.MinorVersion;
    info.ProductVersionLS = std::uint32_t(info.ReleaseNumber) << 16 | info.BuildNumber;
    info.CreationDate = file.lastModified();
    info.VersionString = QStringLiteral("%1.%2.%3.%4")
                             .arg(info.MajorVersion)
                             .arg(info.MinorVersion)
                             .arg(info.ReleaseNumber)
                             .arg(info.BuildNumber);
    info.FileDescription = QStringLiteral(TALLRIC_FILE_DESCRIPTION);
    info.ProductName = QStringLiteral(TALLRIC_PRODUCT_NAME);
    info.LegalCopyright = QStringLiteral(TALLRIC_LEGAL_COPYRIGHT);
}

const TqModuleVersionInfo &ExeVersion()
{
    static const TqModuleVersionInfo info = [] {
        TqModuleVersionInfo filled;
        GetModuleInfo(ModuleFileName(), filled);
        return filled;
    }();
    return info;
}

const TqModuleVersionInfo &DllVersion()
{
    return ExeVersion();
}
