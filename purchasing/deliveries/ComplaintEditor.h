#pragma once
#include <QString>
#include <memory>
#include <vector>

class QLibrary;
class QDate;
class TDelivery;
class TDeliveryItem;

// The complaint editor library an add-on registered (plugin-api/TallricComplaintEditor.h): loaded
// once from the plug-in folder, by bare file name only. A library that is missing, refused, does
// not load or lacks "ChangeComplaint" leaves the wrapper without one, and then it does nothing.
// Main thread only.
class TComplaintEditor {
public:
    // Loads `fileName` (empty: none) from `pluginPath`, or uses the library when the process has
    // it loaded already from the same resolved path.
    TComplaintEditor(const QString &fileName, const QString &pluginPath);
    // Unloads the library it loaded itself; one the process had loaded before stays loaded.
    ~TComplaintEditor();
    TComplaintEditor(const TComplaintEditor &) = delete;
    TComplaintEditor &operator=(const TComplaintEditor &) = delete;

    bool Loaded() const { return FChangeComplaintFunc != nullptr; }
    // Why no library is loaded; empty when one is.
    const QString &Reason() const { return FReason; }

    // Hands the delivery and its lines to the library and copies back what it changed in the
    // lines; nothing without a library.
    void ShowComplaintEditor(TDelivery &delivery, int selectededItemID);

private:
    std::unique_ptr<QLibrary> FModuleHandle;
    void (*FChangeComplaintFunc)() = nullptr;
    QString FReason;
    bool FLoadedBefore = false;   // the process had the library loaded before this wrapper
};

// What the complaint editor gets for the focused line of a delivery of `vendorId` on `date`: the
// focused line's delivery ID, order number and order, and every line of `lines` of the same
// order (every line without order for a line without one), in their order, not copied.
std::unique_ptr<TDelivery> ComplaintDelivery(int vendorId, const QDate &date, const std::vector<std::unique_ptr<TDeliveryItem>> &lines,
                                             const TDeliveryItem &focused);

// The one complaint editor of the program, made on first use from the registered library.
TComplaintEditor &ComplaintEditor();
// Frees it (at the end of the data module).
void FreeComplaintEditor();
