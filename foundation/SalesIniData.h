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

// The folder of Sales.ini named by a setting (the switch PATH, the registry value DataDir): a
// Windows or local path, blanks around it dropped. The local folder ending in '/'; empty for an
// empty value. Every part of the program that needs the folder takes it from here.
QString SalesIniFolder(const QString &value);
// A folder key of section PATH of the Sales.ini in `iniFolder` (a local folder), taken inside that
// folder when relative; the local folder ending in '/', or empty when the key is empty or missing.
// The file is only read. EQIniException when it exists but cannot be read.
QString ReadSalesIniPathKey(const QString &iniFolder, const QString &key);
