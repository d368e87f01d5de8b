#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TQIniFile;

// The variables of one report template: a Sales.ini section named after the template file.
struct TFormSetting {
    QString FormName;
    QStringList Values;   // "name=value" lines in file order
};

// Answers report-template variables from Sales.ini, so report code can ask without knowing the
// data module (which is the one provider).
class ISalesIniData {
public:
    virtual ~ISalesIniData() = default;
    // (Re)collects the report-template sections of an open settings file.
    virtual void ReadFormSections(TQIniFile &ini) = 0;
    // The value of `Designator` in the section of template `Form`; empty when absent.
    virtual QString GetFormSectionValue(const QString &Form, const QString &Designator) const = 0;
    virtual const QList<TFormSetting> &GetAllSettings() const = 0;
};

// The provider of report variables; registering replaces an earlier one. The provider must
// unregister before it is destroyed.
void RegisterIniData(ISalesIniData *Data);
void UnRegisterIniData();
// The provider, or null while none is registered.
ISalesIniData *getIniData();
