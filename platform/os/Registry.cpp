#include "platform/os/Registry.h"

#include <QSettings>

namespace RegistryDetail {

QSettings::Scope ScopeOf(TRegistry::TRootKey root)
{
    return root == TRegistry::CurrentUser ? QSettings::UserScope : QSettings::SystemScope;
}

// "\Software\QUARRO\Tallric\" -> "Software/QUARRO/Tallric"
QString SectionPath(const QString &key)
{
    QString path = key;
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace RegistryDetail

TRegistry::TRegistry(TRootKey root)
    : FSettings(std::make_unique<QSettings>(QSettings::IniFormat, RegistryDetail::ScopeOf(root),
                                            QStringLiteral("Tallric"), QStringLiteral("registry")))
{
    FSettings->setFallbacksEnabled(false);
}

TRegistry::~TRegistry() = default;

QString TRegistry::FileName(TRootKey root)
{
    return QSettings(QSettings::IniFormat, RegistryDetail::ScopeOf(root), QStringLiteral("Tallric"),
                     QStringLiteral("registry"))
        .fileName();
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = RegistryDetail::SectionPath(key);
    if (!canCreate) {
        FSettings->beginGroup(path);
        const bool exists = !FSettings->allKeys().isEmpty();
        FSettings->endGroup();
        if (!exists)
            return false;
    }
    FCurrentKey = path;
    FOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    FCurrentKey.clear();
    FOpen = false;
}

QString TRegistry::ValueKey(const QString &name) const
{
    return FCurrentKey.isEmpty() ? name : FCurrentKey + u'/' + name;
}

bool TRegistry::ValueExists(const QString &name) const
{
    return FOpen && FSettings->contains(ValueKey(name));
}

std::optional<int> TRegistry::ReadInteger(const QString &name) const
{
    if (!ValueExists(name))
        return std::nullopt;
    bool ok = false;
    const int value = FSettings->value(ValueKey(name)).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString TRegistry::ReadString(const QString &name) const
{
    return ValueExists(name) ? FSettings->value(ValueKey(name)).toString() : QString();
}

bool TRegistry::WriteInteger(const QString &name, int value)
{
    return WriteString(name, QString::number(value));
}

bool TRegistry::WriteString(const QString &name, const QString &value)
{
    if (!FOpen)
        return false;
    FSettings->setValue(ValueKey(name), value);
    FSettings->sync();
    return FSettings->status() == QSettings::NoError;
}
