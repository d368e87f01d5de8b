#include "core/PropertiesStore.h"

#include "foundation/QIni.h"

#include <QMetaProperty>
#include <QVariant>
#include <QWidget>

namespace PropertiesStoreDetail {

QString SectionOf(const QObject &object)
{
    return object.objectName().isEmpty() ? QString::fromLatin1(object.metaObject()->className()) : object.objectName();
}

bool IsPlacement(const QString &name)
{
    return name == u"Top" || name == u"Left" || name == u"Width" || name == u"Height";
}

} // namespace PropertiesStoreDetail

void TPropertiesStore::AddComponent(QObject *component, const QStringList &properties)
{
    if (component)
        FItems.append({component, properties});
}

void TPropertiesStore::StoreTo(TQIniFile &ini) const
{
    for (const TItem &item : FItems) {
        if (!item.Component)
            continue;
        const QString section = PropertiesStoreDetail::SectionOf(*item.Component);
        auto *widget = qobject_cast<QWidget *>(item.Component.data());
        for (const QString &name : item.Properties) {
            if (widget && PropertiesStoreDetail::IsPlacement(name)) {
                const QRect r = widget->geometry();
                const int value = name == u"Top" ? r.top() : name == u"Left" ? r.left() : name == u"Width" ? r.width() : r.height();
                ini.WriteInteger(section, name, value);
            } else {
                const QVariant value = item.Component->property(name.toLatin1().constData());
                if (value.isValid() && value.canConvert<QString>())
                    ini.WriteString(section, name, value.toString());
            }
        }
    }
}

void TPropertiesStore::RestoreFrom(TQIniFile &ini) const
{
    for (const TItem &item : FItems) {
        if (!item.Component)
            continue;
        const QString section = PropertiesStoreDetail::SectionOf(*item.Component);
        auto *widget = qobject_cast<QWidget *>(item.Component.data());
        QRect placement = widget ? widget->geometry() : QRect();
        bool placed = false;
        for (const QString &name : item.Properties) {
            if (!ini.ValueExists(section, name))
                continue;
            if (widget && PropertiesStoreDetail::IsPlacement(name)) {
                const int value = ini.ReadInteger(section, name, 0);
                if (name == u"Top")
                    placement.moveTop(value);
                else if (name == u"Left")
                    placement.moveLeft(value);
                else if (name == u"Width" && value > 0)
                    placement.setWidth(value);
                else if (name == u"Height" && value > 0)
                    placement.setHeight(value);
                placed = true;
                continue;
            }
            const QByteArray propertyName = name.toLatin1();
            const int index = item.Component->metaObject()->indexOfProperty(propertyName.constData());
            QVariant value(ini.ReadString(section, name, QString()));
            if (index >= 0 && value.convert(item.Component->metaObject()->property(index).metaType()))
                item.Component->setProperty(propertyName.constData(), value);
        }
        if (placed)
            widget->setGeometry(placement);
    }
}
