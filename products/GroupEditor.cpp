/*
 * Passes requests to add or change a product group either to the built-in dialog or to a loaded
 * library, which sees the group only as a flat TallricGroup record. The constructor settles which
 * one serves, so afterwards exactly one of FDefaultEditor and FEntries is set. For a library,
 * ToGroupRecord fills the record, the library may write it through the host's StoreGroup, and
 * FromGroupRecord copies the result back into the program's group. HostEntries lets that plain
 * callback find the group list and data path, so it must be set before InitGroup runs and cleared
 * before the entries are destroyed.
 */
#include "products/GroupEditor.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/PluginLibrary.h"
#include "plugin-api/TallricGroupEditor.h"
#include "products/GroupDlg.h"
#include "products/GroupStore.h"
#include "products/GroupsList.h"
#include "products/ListLoader.h"

#include <QApplication>
#include <QLibrary>
#include <QWidget>
#include <cstring>

// Host holds pointers into the byte arrays of the same object, so it must stay at one address once
// Host is filled; moving the unique_ptr that owns it is fine.
struct TGroupEditor::TEntryPoints {
    TallricGroupInitFunc Init = nullptr;
    TallricGroupCloseFunc Close = nullptr;
    TallricGroupAddFunc Add = nullptr;
    TallricGroupChangeFunc Change = nullptr;
    // What InitGroup got; valid until CloseGroup.
    QByteArray DataPath, RetailPath;
    TallricGroupEditorHost Host{};
    TGroupsList *Groups = nullptr;
};

namespace GroupEditorDetail {

// The loaded library's host data, for the host's StoreGroup; one library at a time.
TGroupEditor::TEntryPoints *HostEntries = nullptr;
std::unique_ptr<TGroupEditor> TheGroupEditor;

// The pointer is good only until the next call on the same thread, which reuses the buffer. A null
// text is treated as empty.
const char *TranslateForGroupEditor(const char *text)
{
    static thread_local QByteArray answer;
    answer = Translate(QString::fromUtf8(text ? text : "")).toUtf8();
    return answer.constData();
}

template <size_t N>
void PutGroupText(char (&to)[N], const QString &text)
{
    // N counts the terminating zero, so at most N - 1 bytes are kept. Example: "abé" takes 4
    // bytes; for a field of 4 the last byte goes first, then the lead byte left at the end, and
    // "ab" remains.
    QByteArray bytes = text.toUtf8();
    // Cut at a character boundary.
    while (bytes.size() > qsizetype(N - 1)) {
        bytes.chop(1);
        while (!bytes.isEmpty() && (uchar(bytes.back()) & 0xC0) == 0x80)
            bytes.chop(1);
        if (!bytes.isEmpty() && (uchar(bytes.back()) & 0x80))
            bytes.chop(1);
    }
    std::memcpy(to, bytes.constData(), size_t(bytes.size()));
    to[bytes.size()] = 0;
}

// A text field written by the library: read up to its end, terminated or not.
template <size_t N>
QString GroupText(const char (&from)[N])
{
    return QString::fromUtf8(from, qsizetype(strnlen(from, N))).trimmed();
}

void ToGroupRecord(const TGroupData &group, TallricGroup &record)
{
    record = TallricGroup{};
    record.StructSize = int(sizeof(TallricGroup));
    record.ID = group.ID();
    record.ParentID = group.ParentID();
    PutGroupText(record.Key, group.KeyStr);
    PutGroupText(record.Name, group.Name());
    record.Vat = group.n_Vat;
    record.Message = group.l_Message;
    record.SaleAccount = group.n_SaleAccount;
    record.VatAccount = group.n_VatAccount;
    PutGroupText(record.Print, group.c_Print);
    record.Deleted = group.l_Deleted;
    // The stored number is kept while it still stands for the group's colour, so an untouched
    // colour goes out exactly as it was read. Only when the two disagree is a number made from the
    // colour.
    record.BColor = ColorOfWindowsValue(group.BColorValue) == group.BColor ? group.BColorValue : WindowsColorValue(group.BColor);
    record.FColor = ColorOfWindowsValue(group.FColorValue) == group.FColor ? group.FColorValue : WindowsColorValue(group.FColor);
    record.Upmark = group.n_Upmark.Raw();
    record.Hidden = group.l_Hidden;
    record.Units = group.n_Units;
    PutGroupText(record.BU, group.BU());
    record.Fashion = group.Fashion;
    record.Exported = group.Exported;
    record.CourceOrder = group.CourceOrder;
    for (size_t level = 0; level < 8; ++level)
        record.Prices[level] = group.Prices[level].Raw();
    record.SaleProduct = group.SaleProduct;
}

// The values a library may change; the ID, key, parent and sale flag are the program's.
void FromGroupRecord(const TallricGroup &record, TGroupData &group)
{
    group.SetName(GroupText(record.Name));
    group.n_Vat = record.Vat;
    group.l_Message = record.Message != 0;
    group.n_SaleAccount = record.SaleAccount;
    group.n_VatAccount = record.VatAccount;
    group.c_Print = GroupText(record.Print);
    group.l_Deleted = record.Deleted != 0;
    // Number and colour are set together, because ToGroupRecord compares them to decide whether
    // the number can be used again.
    group.BColorValue = record.BColor;
    group.BColor = ColorOfWindowsValue(record.BColor);
    group.FColorValue = record.FColor;
    group.FColor = ColorOfWindowsValue(record.FColor);
    group.n_Upmark = Money::FromRaw(record.Upmark);
    group.l_Hidden = record.Hidden != 0;
    group.n_Units = record.Units;
    group.SetBU(GroupText(record.BU));
    group.Fashion = record.Fashion;
    group.Exported = record.Exported;
    group.CourceOrder = record.CourceOrder;
    for (size_t level = 0; level < 8; ++level)
        group.Prices[level] = Money::FromRaw(record.Prices[level]);
}

void PutGroupError(char *error, int size, const QString &text)
{
    // The size includes the terminating zero. Without a usable buffer the message is dropped, and
    // the caller still learns of the failure from the 0.
    if (!error || size <= 0)
        return;
    const QByteArray bytes = text.toUtf8().left(size - 1);
    std::memcpy(error, bytes.constData(), size_t(bytes.size()));
    error[bytes.size()] = 0;
}

// The host's StoreGroup: the library's group through the program's key and table rules.
int StoreGroupForLibrary(TallricGroup *record, char *error, int errorSize)
{
    TGroupEditor::TEntryPoints *entries = HostEntries;
    if (!record || !entries || !entries->Groups) {
        PutGroupError(error, errorSize, QStringLiteral("The group editor is not started."));
        return 0;
    }
    TGroupData group;
    group.SetID(record->ID);
    group.SetParentID(record->ParentID);
    group.KeyStr = GroupText(record->Key);
    // A stored group sent without a key is looked up by its number: ID 990004 gives "990004". With
    // ID 0 StoreGroup chooses the key.
    if (record->ID != 0 && group.KeyStr.isEmpty())
        group.KeyStr = QString::number(record->ID);
    FromGroupRecord(*record, group);
    try {
        TTable table;
        GroupStore::OpenGroups(table, QString::fromUtf8(entries->DataPath));
        // No dimensions are passed, so the links in GroupDim.dbf stay as they are. The result is
        // not looked at, since false only means that nothing had changed, which is a success for
        // the library too.
        GroupStore::StoreGroup(table, group, *entries->Groups);
    } catch (const std::exception &e) {
        PutGroupError(error, errorSize, QString::fromUtf8(e.what()));
        return 0;
    }
    // Reached only after a successful store. TGroupEditor::Add later checks this ID and key
    // against each other.
    record->ID = group.ID();
    PutGroupText(record->Key, group.KeyStr);
    return 1;
}

bool StoredKeyExists(const QString &dataPath, const QString &key)
{
    try {
        TTable table;
        table.SetDatabaseName(dataPath);
        table.SetTableName(QStringLiteral("GROUPS.DBF"));
        table.SetReadOnly(true);
        table.Open();
        return table.Locate(QStringLiteral("C_GR"), {key});
    } catch (const std::exception &) {
        // A table that cannot be opened or read counts as not holding the key, so Add refuses a
        // group it cannot confirm.
        return false;
    }
}

} // namespace GroupEditorDetail

using namespace GroupEditorDetail;

TGroupEditor::TGroupEditor(const QString &libraryName, const QString &pluginPath, TGroupsList *groups)
    : FGroups(groups ? groups : GroupsList())
{
    // A blank name goes straight to the dialog without a warning in the log; a failed load logs
    // its reason and falls through to the dialog as well.
    if (!libraryName.trimmed().isEmpty() && LoadLibrary(libraryName.trimmed(), pluginPath))
        return;
    FDefaultEditor = std::make_unique<TGroupDlg>(QApplication::activeWindow(), FGroups);
}

TGroupEditor::~TGroupEditor()
{
    Unload();
}

void TGroupEditor::Unload()
{
    // CloseGroup comes first, while the library's code is loaded and the host data it was given
    // still exists. It is also called after InitGroup has declined.
    if (FModuleHandle && FEntries && FEntries->Close)
        FEntries->Close();
    // Compared first, so that an editor going away does not clear the registration of another one.
    if (HostEntries == FEntries.get())
        HostEntries = nullptr;
    FEntries.reset();
    if (FModuleHandle)
        FModuleHandle->unload();
    FModuleHandle.reset();
}

bool TGroupEditor::LoadLibrary(const QString &libraryName, const QString &pluginPath)
{
    const auto drop = [&libraryName](const QString &why) {
        Logger()->Log(QStringLiteral("The group editor %1 is not used; groups are edited in the program's dialog: %2").arg(libraryName, why),
                      ltWarning);
        return false;
    };
    QString error;
    std::unique_ptr<QLibrary> module = PluginLibrary::Open(pluginPath, libraryName, error);
    if (!module)
        return drop(error);
    auto entries = std::make_unique<TEntryPoints>();
    const std::pair<const char *, QFunctionPointer *> exports[] = {
        {"InitGroup", reinterpret_cast<QFunctionPointer *>(&entries->Init)},
        {"CloseGroup", reinterpret_cast<QFunctionPointer *>(&entries->Close)},
        {"AddGroup", reinterpret_cast<QFunctionPointer *>(&entries->Add)},
        {"ChangeGroup", reinterpret_cast<QFunctionPointer *>(&entries->Change)},
    };
    // Each entry points at a field of the entries object, so resolving fills it directly. A single
    // missing name refuses the whole library.
    for (const auto &[name, entry] : exports) {
        *entry = module->resolve(name);
        if (!*entry) {
            // Destroying a QLibrary does not unload it, so this has to be done by hand.
            module->unload();
            return drop(QStringLiteral("it has no entry point \"%1\"").arg(QString::fromLatin1(name)));
        }
    }
    const TDravikData &settings = DravikSettings();
    entries->Groups = FGroups;
    // Host takes bare pointers to these bytes below, so they must not be assigned again while the
    // library is in use.
    entries->DataPath = settings.DataPath.toUtf8();
    entries->RetailPath = (settings.RetailPath.isEmpty() ? settings.DataPath : settings.RetailPath).toUtf8();
    TallricGroupEditorHost &host = entries->Host;
    host.StructSize = int(sizeof(TallricGroupEditorHost));
    host.ApiVersion = TALLRIC_GROUP_EDITOR_API_VERSION;
    host.DataPath = entries->DataPath.constData();
    host.RetailPath = entries->RetailPath.constData();
    const QWidget *window = QApplication::activeWindow();
    host.ParentWindow = window ? quint64(window->winId()) : 0;
    host.Translate = TranslateForGroupEditor;
    host.OldFormat = FGroups && FGroups->OldFormat;
    host.BUnitUsed = FGroups && FGroups->BUnitUsed;
    host.FashionUsed = FGroups && FGroups->FashionUsed;
    host.PricesUsed = FGroups && FGroups->PricesUsed;
    host.StoreGroup = StoreGroupForLibrary;
    // Ownership and HostEntries are settled before InitGroup is called: the library can then
    // already use StoreGroup, and Unload can clean up if it declines.
    FModuleHandle = std::move(module);
    FEntries = std::move(entries);
    HostEntries = FEntries.get();
    if (FEntries->Init(&FEntries->Host) == 0) {
        Unload();
        return drop(QStringLiteral("it declined to start"));
    }
    return true;
}

bool TGroupEditor::Add(TGroupData &group)
{
    if (FDefaultEditor)
        return FDefaultEditor->Add(group);
    if (!FEntries)
        return false;
    TallricGroup record;
    ToGroupRecord(group, record);
    if (FEntries->Add(&record) == 0)
        return false;
    // The program relies on what the library answered: a key that names the ID, no group of the
    // list has yet, and that the table holds.
    const QString key = GroupText(record.Key);
    // The checks run from cheap to costly, and the table is opened only for the last. Key "990001"
    // with ID 990001 passes the first one; "99x", or the same key with ID 5, does not. On a fault
    // the caller's group is left untouched.
    bool number = false;
    const int id = key.toInt(&number);
    QString fault;
    if (!number || id <= 0 || id != record.ID)
        fault = QStringLiteral("the group editor gave the new group no valid key (\"%1\", ID %2).").arg(key).arg(record.ID);
    else if (FGroups && FGroups->SeekGroup(id))
        fault = QStringLiteral("the group editor gave the new group the key of group %1.").arg(id);
    else if (!StoredKeyExists(FEntries->DataPath, key))
        fault = QStringLiteral("the group editor stored no record of group %1.").arg(key);
    if (!fault.isEmpty()) {
        MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("add the group")), fault), MessageBoxes::OkButton);
        return false;
    }
    FromGroupRecord(record, group);
    // FromGroupRecord leaves key and ID alone, so the checked values are set here.
    group.KeyStr = key;
    group.SetID(id);
    return true;
}

bool TGroupEditor::Change(TGroupData &group)
{
    if (FDefaultEditor)
        return FDefaultEditor->Change(group);
    if (!FEntries)
        return false;
    TallricGroup record;
    ToGroupRecord(group, record);
    // The library works on the record, so a 0 leaves the program's group as it was even if fields
    // of the record were altered.
    if (FEntries->Change(&record) == 0)
        return false;
    FromGroupRecord(record, group);
    return true;
}

TGroupEditor *GroupEditor()
{
    // The settings are read only here; a changed library name takes effect after FreeGroupEditor
    // and the next call.
    if (!TheGroupEditor) {
        const TDravikData &settings = DravikSettings();
        TheGroupEditor = std::make_unique<TGroupEditor>(settings.ExterenalGroupEditor, settings.PluginPath);
    }
    return TheGroupEditor.get();
}

// Pointers obtained from GroupEditor() are invalid after this.
void FreeGroupEditor()
{
    TheGroupEditor.reset();
}
