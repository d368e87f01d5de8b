#pragma once
#include <QList>
#include <QPointer>
#include <QStringList>

class QObject;
class TQIniFile;

// The properties a window keeps between runs: for each object its listed properties. "Top",
// "Left", "Width" and "Height" of a widget are its placement; any other name is a Qt property of
// the object. The profile manager decides where the file lies.
class TPropertiesStore {
public:
    void AddComponent(QObject *component, const QStringList &properties);
    void Clear() { FItems.clear(); }
    bool IsEmpty() const { return FItems.isEmpty(); }

    // One section per object, named after the object; values as text.
    void StoreTo(TQIniFile &ini) const;
    // Values missing from the file leave the object as it is.
    void RestoreFrom(TQIniFile &ini) const;

private:
    struct TItem {
        QPointer<QObject> Component;
        QStringList Properties;
    };
    QList<TItem> FItems;
};
