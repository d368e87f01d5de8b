/*
 * Connects to one order-export library and passes order and delivery numbers to it. The public
 * constructors run Connect, which finds the file, resolves its exports and calls the library's
 * Init; a step that fails ends in NotConnected, which keeps and logs the state and reason.
 * PlaceOrder and PlaceDelivery call through the resolved pointers while the module handle is held.
 * Unload, run by the destructor and after a declined Init, calls Close before it lets go of the
 * library.
 */
#include "purchasing/orders/OrderExport.h"

#include "core/DravikData.h"
#include "foundation/logging.h"
#include "platform/os/PluginLibrary.h"
#include "platform/os/WinPath.h"
#include "plugin-api/TallricOrderExport.h"
#include "purchasing/orders/OrderConfig.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

// The byte arrays own the text that Host's pointers refer to. Both sit in one heap object, whose
// address stays the same when its unique_ptr is moved.
struct TOrderExport::TEntryPoints {
    TallricOrderExportInitFunc InitFunc = nullptr;
    TallricOrderExportCloseFunc CloseFunc = nullptr;
    TallricOrderExportOrderFunc ExportOrderFunc = nullptr;
    TallricOrderExportDeliveryFunc ExportDelivFunc = nullptr;
    // What Init got; it stays valid until Close.
    QByteArray ProgramPath, DataPath, StockPath, RetailPath;
    TallricOrderExportHost Host{};
};

namespace {

QString PluginPathOfProgram()
{
    const TDravikData *data = DravikData();
    return data ? data->PluginPath : QString();
}

} // namespace

TOrderExport::TOrderExport(const QString &fileName, const QString &pluginPath)
{
    Connect(fileName, pluginPath);
}

TOrderExport::TOrderExport(const QString &fileName) : TOrderExport(fileName, PluginPathOfProgram()) {}

TOrderExport::TOrderExport(TState state, const QString &reason)
{
    NotConnected(state, reason);
}

std::unique_ptr<TOrderExport> TOrderExport::ForPlugin(const QString &pluginName, const TRtOrderConfig *config)
{
    if (pluginName.isEmpty())
        return std::unique_ptr<TOrderExport>(new TOrderExport(oeNoLibrary, QStringLiteral("no library is named")));
    const TRtOrderPlugin *plugin = config ? config->GetPlugin(pluginName) : nullptr;
    if (!plugin)
        return std::unique_ptr<TOrderExport>(new TOrderExport(
            oeNotListed, QStringLiteral("\"%1\" is not listed in Sales.ini's section \"%2\"").arg(pluginName, TRtOrderConfig::PluginsSection())));
    return std::make_unique<TOrderExport>(plugin->DLL());
}

TOrderExport::~TOrderExport()
{
    Unload();
}

void TOrderExport::NotConnected(TState state, const QString &reason)
{
    // Set before logging because Unusable reads it: oeMissing is logged as a warning, oeNoLibrary
    // as a normal line.
    FState = state;
    FReason = reason;
    Logger()->Log(QStringLiteral("Order export not connected: %1").arg(reason), Unusable() ? ltWarning : ltNormal);
}

// Close has to run while the library's code is loaded and the strings given to Init still exist,
// so the entries and the handle go after it. Both pointers end up null, and a second call does
// nothing.
void TOrderExport::Unload()
{
    if (FModuleHandle && FEntries && FEntries->CloseFunc)
        FEntries->CloseFunc();
    FEntries.reset();
    if (FModuleHandle)
        FModuleHandle->unload();
    FModuleHandle.reset();
}

void TOrderExport::Connect(const QString &fileName, const QString &pluginPath)
{
    if (fileName.isEmpty()) {
        NotConnected(oeNoLibrary, QStringLiteral("no library is named"));
        return;
    }
    // A name that IsSafeComponent rejects skips this check and goes on to PluginLibrary::Open, so
    // it can end as oeRefused but not as oeMissing.
    if (WinPath::IsSafeComponent(fileName) && !QFileInfo::exists(WinPath::FindNoCase(pluginPath, fileName))) {
        NotConnected(oeMissing, QStringLiteral("the plug-in folder %1 has no file \"%2\"").arg(pluginPath, fileName));
        return;
    }
    QString error;
    std::unique_ptr<QLibrary> module = PluginLibrary::Open(pluginPath, fileName, error);
    if (!module) {
        NotConnected(oeRefused, error);
        return;
    }
    auto entries = std::make_unique<TEntryPoints>();
    entries->InitFunc = reinterpret_cast<TallricOrderExportInitFunc>(module->resolve("Init"));
    entries->CloseFunc = reinterpret_cast<TallricOrderExportCloseFunc>(module->resolve("Close"));
    entries->ExportOrderFunc = reinterpret_cast<TallricOrderExportOrderFunc>(module->resolve("PlaceOrder"));
    // "DoExport" is a fallback name for the order export, looked up only when "PlaceOrder" is
    // absent and "Init" is present.
    if (!entries->ExportOrderFunc && entries->InitFunc)
        entries->ExportOrderFunc = reinterpret_cast<TallricOrderExportOrderFunc>(module->resolve("DoExport"));
    entries->ExportDelivFunc = reinterpret_cast<TallricOrderExportDeliveryFunc>(module->resolve("PlaceDelivery"));
    if (!entries->InitFunc || !entries->CloseFunc || (!entries->ExportOrderFunc && !entries->ExportDelivFunc)) {
        // Destroying a QLibrary does not unload it, so this has to be done by hand.
        module->unload();
        NotConnected(oeNoExports, QStringLiteral("%1 does not export \"Init\", \"Close\" and \"PlaceOrder\" or \"PlaceDelivery\"")
                                      .arg(module->fileName()));
        return;
    }

    const TDravikData *data = DravikData();
    entries->ProgramPath = QCoreApplication::applicationDirPath().toUtf8();
    entries->DataPath = (data ? data->DataPath : QString()).toUtf8();
    entries->StockPath = (data ? data->StockPath : QString()).toUtf8();
    entries->RetailPath = (data ? data->RetailPath : QString()).toUtf8();
    TallricOrderExportHost &host = entries->Host;
    host.StructSize = int(sizeof(TallricOrderExportHost));
    host.ApiVersion = TALLRIC_ORDER_EXPORT_API_VERSION;
    host.ProgramPath = entries->ProgramPath.constData();
    host.DataPath = entries->DataPath.constData();
    host.StockPath = entries->StockPath.constData();
    host.RetailPath = entries->RetailPath.constData();
    const QWidget *window = QApplication::activeWindow();
    host.ParentWindow = window ? quint64(window->winId()) : 0;
    // The members are filled before Init runs, so that Unload finds the library and its Close when
    // Init answers 0.
    FModuleHandle = std::move(module);
    FEntries = std::move(entries);
    if (FEntries->InitFunc(&FEntries->Host) == 0) {
        // Copied first, because Unload resets the handle that knows the name.
        const QString library = FModuleHandle->fileName();
        Unload();
        NotConnected(oeInitDeclined, QStringLiteral("%1 declined \"Init\" and is unloaded").arg(library));
        return;
    }
    FState = oeConnected;
    FReason.clear();
}

// FEntries is set whenever FModuleHandle is, so testing the handle is enough before FEntries is
// used. PlaceDelivery relies on the same rule.
bool TOrderExport::PlaceOrder(int orderID)
{
    if (!FModuleHandle || !FEntries->ExportOrderFunc)
        return true;
    return FEntries->ExportOrderFunc(orderID) != 0;
}

bool TOrderExport::PlaceDelivery(int deliveryID)
{
    if (!FModuleHandle || !FEntries->ExportDelivFunc)
        return true;
    return FEntries->ExportDelivFunc(deliveryID) != 0;
}
