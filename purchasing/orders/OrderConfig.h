#pragma once
#include <QString>
#include <memory>
#include <vector>

class TQIniFile;

// Reading one ordering value: this station's section wins (its default when the text there is no
// value of the type), then the main section; a key in neither is written into the main section
// with its default, so the next start finds it there.
QString GetPosString(TQIniFile &ini, const QString &section, const QString &posSection, const QString &key, const QString &def);
int GetPosInteger(TQIniFile &ini, const QString &section, const QString &posSection, const QString &key, int def);
bool GetPosBool(TQIniFile &ini, const QString &section, const QString &posSection, const QString &key, bool def);
double GetPosFloat(TQIniFile &ini, const QString &section, const QString &posSection, const QString &key, double def);

// One line of "OrderExportPlugins": the name suppliers give in their Plugin field, and the file
// name of the order-export library.
class TRtOrderPlugin {
public:
    TRtOrderPlugin(QString name, QString dll) : FName(std::move(name)), FDLL(std::move(dll)) {}
    const QString &Name() const { return FName; }
    const QString &DLL() const { return FDLL; }

private:
    QString FName, FDLL;
};

// Where the order wizard's advice comes from.
class TRtOrderAdviseConfig {
public:
    // Reads the advice keys, then saves the file when a default was added (a file that cannot be
    // saved keeps its old content; the ini file logs why).
    void loadFromIni(const QString &section, const QString &posSection, TQIniFile &ini);

    bool UseFormerOrders() const { return FUseFormerOrders; }
    // Weeks of order history; the wizard may change it when FormerOrdersWeeksEditable.
    int LookFormerOrders() const { return FLookFormerOrders; }
    void SetLookFormerOrders(int weeks) { FLookFormerOrders = weeks; }
    bool FormerOrdersWeeksEditable() const { return FFormerOrdersWeeksEditable; }
    bool UseMenuOrder() const { return FUseMenuOrder; }
    int MenuOrderStartDateOffset() const { return FMenuOrderStartDateOffset; }
    int MenuOrderEndDateOffset() const { return FMenuOrderEndDateOffset; }
    const QString &AutoImportOrderFile() const { return FAutoImportOrderFile; }
    const QString &ImportFileKeyValue() const { return FImportFileKeyValue; }
    bool UseStockLevels() const { return FUseStockLevels; }

private:
    bool FUseFormerOrders = true;
    int FLookFormerOrders = 4;
    bool FFormerOrdersWeeksEditable = false;
    bool FUseMenuOrder = true;
    int FMenuOrderStartDateOffset = 1;
    int FMenuOrderEndDateOffset = 7;
    QString FAutoImportOrderFile;
    QString FImportFileKeyValue = QStringLiteral("PLU");
    bool FUseStockLevels = false;
};

// The Sales.ini values that steer supplier ordering, read at start from section "Orders" (with
// this station's section over it), and the order-export libraries of "OrderExportPlugins".
class TRtOrderConfig {
public:
    TRtOrderConfig();
    ~TRtOrderConfig();
    TRtOrderConfig(const TRtOrderConfig &) = delete;
    TRtOrderConfig &operator=(const TRtOrderConfig &) = delete;

    void loadFromIni(const QString &section, const QString &posSection, TQIniFile &ini);

    // The library entry of exactly that name (letter case counts); null when there is none.
    TRtOrderPlugin *GetPlugin(const QString &name) const;
    // Replaces the entry of that name or appends `plugin`.
    void SetPlugin(const QString &name, std::unique_ptr<TRtOrderPlugin> plugin);
    const std::vector<std::unique_ptr<TRtOrderPlugin>> &Plugins() const { return FPlugins; }

    TRtOrderAdviseConfig &Advise() { return *FAdvise; }
    const TRtOrderAdviseConfig &Advise() const { return *FAdvise; }
    int DeliveryDateOffset() const { return FDeliveryDateOffset; }
    bool HideOpenBookColumns() const { return FOpenBookColumns; }
    const QString &PrintSortField() const { return FPrintSortField; }
    bool OrderByCategory() const { return FOrderByCategory; }
    int OrderCatFreshID() const { return FOrderCatFreshID; }
    int OrderCatFrozenID() const { return FOrderCatFrozenID; }
    int OrderCatLongLifeID() const { return FOrderCatLongLifeID; }
    // The fraction of a package above which a remainder of history advice is rounded up to a
    // whole package; 1 or more: never.
    double OrderPackagePortion() const { return FOrderPackagePortion; }

    static QString MainSection() { return QStringLiteral("Orders"); }
    static QString PluginsSection() { return QStringLiteral("OrderExportPlugins"); }

private:
    qsizetype IndexOfPlugin(const QString &name) const;   // -1 for none

    std::vector<std::unique_ptr<TRtOrderPlugin>> FPlugins;
    std::unique_ptr<TRtOrderAdviseConfig> FAdvise;
    int FDeliveryDateOffset = 1;
    bool FOpenBookColumns = true;
    QString FPrintSortField;
    bool FOrderByCategory = false;
    int FOrderCatFreshID = -1;
    int FOrderCatFrozenID = -1;
    int FOrderCatLongLifeID = -1;
    double FOrderPackagePortion = 1;
};

// The program's ordering settings, made and loaded by the data module while it reads Sales.ini;
// null before that. FreeOrderConfig drops them (the data module's end, tests).
TRtOrderConfig *OrderConfig();
void SetOrderConfig(std::unique_ptr<TRtOrderConfig> config);
void FreeOrderConfig();
