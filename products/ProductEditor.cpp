/*
 * Passes the adding and changing of products to an external editor library, or to the in-program
 * dialog when no library is installed or opening it fails. Both operations first go through
 * CheckOrOpenEditor, which finds the file, resolves its entry points and calls Init. FModule and
 * FEntries are set together and dropped together by Unload, which calls Close while the library's
 * code is still loaded. A single shared editor serves the program and the edit requests that
 * arrive through the service registry.
 */
#include "products/ProductEditor.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/Services.h"
#include "foundation/LanguageManager.h"
#include "platform/os/Exception.h"
#include "platform/os/PluginLibrary.h"
#include "platform/os/WinPath.h"
#include "plugin-api/TallricProductEditor.h"
#include "products/RetailProdDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QWidget>
#include <vector>

// Kept on the heap as one block: moving its owner into FEntries leaves Host and the path buffers
// at the addresses Init is given.
struct TProductEditor::TEntryPoints {
    TallricEditorInitFunc Init = nullptr;
    TallricEditorCloseFunc Close = nullptr;
    TallricEditorAddFunc Add = nullptr;
    TallricEditorChangeFunc Change = nullptr;
    TallricEditorChangeListFunc ChangeList = nullptr;
    // What Init got; it stays valid until Close.
    QByteArray DataPath, RetailPath;
    TallricEditorHost Host{};
};

namespace {

// The program's dictionary for the editor's windows; the answer lives until the next call.
const char *TranslateForEditor(const char *text)
{
    // The caller gets a bare pointer, so the bytes must outlive this function; one buffer per
    // thread keeps a call on another thread from overwriting them.
    static thread_local QByteArray answer;
    answer = Translate(QString::fromUtf8(text ? text : "")).toUtf8();
    return answer.constData();
}

void ShowEditorFailure(const QString &reason)
{
    MessageBoxes::ShowError(Translate(QStringLiteral("Can not open product editor. Reason: ")) + reason, MessageBoxes::CancelButton);
}

TChangeProdResult ChangeResultOf(int answer)
{
    // An answer outside 0 to 4 counts as a change: 3 gives cpPrior, 7 gives cpOK.
    return answer >= cpCancel && answer <= cpMakeCopy ? TChangeProdResult(answer) : cpOK;
}

} // namespace

TProductEditor::TProductEditor(QString libraryName, QString pluginPath, bool optional)
    : FLibraryName(std::move(libraryName)), FPluginPath(std::move(pluginPath)), FOptional(optional)
{
}

bool TProductEditor::Installed() const
{
    if (FLibraryName.isEmpty())
        return false;
    // A library that is not optional is installed by its name alone, so a missing file is reported
    // when it is opened instead of passing silently to the dialog.
    return !FOptional || FModule || QFileInfo::exists(WinPath::FindNoCase(FPluginPath, FLibraryName));
}

TProductEditor::~TProductEditor()
{
    Unload();
}

void TProductEditor::Unload()
{
    // The order matters: Close lies in the library and may still use the paths and Host in
    // FEntries, so it runs first, then the entries go, then the module. It also runs after an Init
    // that declined.
    if (FModule && FEntries && FEntries->Close)
        FEntries->Close();
    FEntries.reset();
    if (FModule)
        FModule->unload();
    FModule.reset();
}

bool TProductEditor::CheckOrOpenEditor()
{
    if (FModule)
        return true;
    if (!Installed()) {
        ShowEditorFailure(Translate(QStringLiteral("no product editor is installed (Sales.ini names none in ExterenalProductEditor).")));
        return false;
    }
    // A name that is no safe component skips this check and goes to PluginLibrary::Open, whose
    // error text is shown.
    if (WinPath::IsSafeComponent(FLibraryName) && !QFileInfo::exists(WinPath::FindNoCase(FPluginPath, FLibraryName))) {
        ShowEditorFailure(QStringLiteral("Can not find editor \"%1\".").arg(QDir(FPluginPath).filePath(FLibraryName)));
        return false;
    }
    QString error;
    std::unique_ptr<QLibrary> module = PluginLibrary::Open(FPluginPath, FLibraryName, error);
    if (!module) {
        ShowEditorFailure(error);
        return false;
    }
    // Built in locals and moved to the members once all five entry points are found, so a failure
    // leaves the editor unloaded and the next use starts afresh.
    auto entries = std::make_unique<TEntryPoints>();
    const std::pair<const char *, QFunctionPointer *> exports[] = {
        {"Init", reinterpret_cast<QFunctionPointer *>(&entries->Init)},
        {"Close", reinterpret_cast<QFunctionPointer *>(&entries->Close)},
        {"Add", reinterpret_cast<QFunctionPointer *>(&entries->Add)},
        {"Change", reinterpret_cast<QFunctionPointer *>(&entries->Change)},
        {"ChangeList", reinterpret_cast<QFunctionPointer *>(&entries->ChangeList)},
    };
    for (const auto &[name, entry] : exports) {
        *entry = module->resolve(name);
        if (!*entry) {
            ShowEditorFailure(QStringLiteral("%1 has no entry point \"%2\".").arg(module->fileName(), QString::fromLatin1(name)));
            module->unload();
            return false;
        }
    }
    const TDravikData *data = DravikData();
    // Host carries bare pointers, so the UTF-8 bytes are held beside it for as long as the library
    // is loaded.
    entries->DataPath = (data ? data->DataPath : QString()).toUtf8();
    entries->RetailPath = (data ? data->RetailPath : QString()).toUtf8();
    TallricEditorHost &host = entries->Host;
    host.StructSize = int(sizeof(TallricEditorHost));
    host.ApiVersion = TALLRIC_PRODUCT_EDITOR_API_VERSION;
    host.DataPath = entries->DataPath.constData();
    host.RetailPath = entries->RetailPath.constData();
    const QWidget *window = QApplication::activeWindow();
    host.ParentWindow = window ? quint64(window->winId()) : 0;
    host.Translate = TranslateForEditor;
    // Set before Init, because Unload needs both members to close and unload a library that
    // declines.
    FModule = std::move(module);
    FEntries = std::move(entries);
    if (FEntries->Init(&FEntries->Host) == 0) {
        // The editor declined: the operation goes on without it, and the next use tries again.
        Unload();
        return false;
    }
    return true;
}

int TProductEditor::Add(const QString &groupCode)
{
    // Without a library the in-program dialog is the editor, not a failure to report.
    if ((!Installed() && FDefaultEditor) || !CheckOrOpenEditor())
        return FDefaultEditor ? FDefaultEditor->Add(groupCode) : 0;
    // A named buffer, so that the pointer stays valid for the whole call.
    const QByteArray code = groupCode.toUtf8();
    return FEntries->Add(code.constData());
}

TChangeProdResult TProductEditor::DefaultChange(int plu)
{
    if (!FDefaultEditor || !FDefaultEditor->Change(plu))
        return cpCancel;
    // Read and cleared at once, or a step asked for here would apply again after the next change.
    // A GoNext of 1 gives cpNext, -1 gives cpPrior.
    const int next = FDefaultEditor->GoNext;
    FDefaultEditor->GoNext = 0;
    return next > 0 ? cpNext : next < 0 ? cpPrior : cpOK;
}

TChangeProdResult TProductEditor::Change(int plu)
{
    if ((!Installed() && FDefaultEditor) || !CheckOrOpenEditor())
        return DefaultChange(plu);
    return ChangeResultOf(FEntries->Change(plu));
}

TChangeProdResult TProductEditor::Change(const QList<int> &plus)
{
    // An empty list answers before the library is loaded.
    if (plus.isEmpty() || !CheckOrOpenEditor())
        return cpCancel;
    const std::vector<int> numbers(plus.begin(), plus.end());
    return ChangeResultOf(FEntries->ChangeList(numbers.data(), int(numbers.size())));
}

namespace {

std::unique_ptr<TProductEditor> TheProductEditor;

// Edit requests of other programs: whether the product changed; nothing is reloaded.
class TProductEditorService : public IProductEditor {
public:
    bool EditProduct(int plu) override { return ProductEditor()->Change(plu) != cpCancel; }
};

} // namespace

TProductEditor *ProductEditor()
{
    // The settings are read here once; a later change of them has no effect until
    // FreeProductEditor drops the editor. Without a data module the name is empty, and the dialog
    // does the work.
    if (!TheProductEditor) {
        const TDravikData *data = DravikData();
        TheProductEditor = std::make_unique<TProductEditor>(data ? data->ExterenalProductEditor.trimmed() : QString(),
                                                            data ? data->PluginPath : QString());
        TheProductEditor->SetDefaultEditor(std::make_unique<TRetailProdDlg>());
    }
    return TheProductEditor.get();
}

void FreeProductEditor()
{
    TheProductEditor.reset();
}

void ProvideProductEditorService()
{
    // The service holds no pointer to the editor but asks ProductEditor() at each request, so it
    // goes on working after FreeProductEditor.
    Services().ProductEditor.Provide(std::make_shared<TProductEditorService>());
}
