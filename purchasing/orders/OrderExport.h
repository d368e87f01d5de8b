#pragma once
#include <QString>
#include <memory>

class QLibrary;
class TRtOrderConfig;

// One order-export library (plugin-api/TallricOrderExport.h), loaded for one export: made, asked
// to pass on an order or a delivery while Connected, and freed right afterwards, which closes and
// unloads the library. The library is loaded by bare file name from the plug-in folder only, and
// gets the host structure, nothing of the program's own objects. An object that could not connect
// says why (Reason, State), and the program log says it too. Main thread only.
class TOrderExport {
public:
    // Why an object is not connected. oeNoLibrary and oeNotListed: the supplier has no library;
    // the others: a library is named but can not be used.
    enum TState {
        oeConnected,
        oeNoLibrary,      // no library name
        oeNotListed,      // a supplier's name that "OrderExportPlugins" does not list
        oeMissing,        // no such file in the plug-in folder
        oeRefused,        // a name with a folder, a file outside the plug-in folder or writable by others, or it does not load
        oeNoExports,      // the library lacks "Init", "Close", or both order and delivery exports
        oeInitDeclined,   // its "Init" answered 0
    };

    // Loads `fileName` (empty: none) from `pluginPath`.
    TOrderExport(const QString &fileName, const QString &pluginPath);
    // Loads `fileName` from the data module's plug-in folder.
    explicit TOrderExport(const QString &fileName);
    // The library that a supplier names by `pluginName` (its Plugin field) in the ordering
    // settings (null: none loaded), from the data module's plug-in folder.
    static std::unique_ptr<TOrderExport> ForPlugin(const QString &pluginName, const TRtOrderConfig *config);
    ~TOrderExport();
    TOrderExport(const TOrderExport &) = delete;
    TOrderExport &operator=(const TOrderExport &) = delete;

    // The library is loaded and initialised.
    bool Connected() const { return FState == oeConnected; }
    TState State() const { return FState; }
    // Why it is not connected; empty when it is.
    const QString &Reason() const { return FReason; }
    // A library is named, but it can not be used.
    bool Unusable() const { return FState != oeConnected && FState != oeNoLibrary && FState != oeNotListed; }

    // The library's answer for the order; true when no library is loaded or it has no order export.
    bool PlaceOrder(int orderID);
    // The library's answer for the delivery; true when no library is loaded or it has no delivery export.
    bool PlaceDelivery(int deliveryID);

private:
    struct TEntryPoints;
    TOrderExport(TState state, const QString &reason);
    void Connect(const QString &fileName, const QString &pluginPath);
    void NotConnected(TState state, const QString &reason);
    void Unload();

    std::unique_ptr<QLibrary> FModuleHandle;
    std::unique_ptr<TEntryPoints> FEntries;
    TState FState = oeNoLibrary;
    QString FReason;
};
