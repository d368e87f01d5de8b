/*
 * Maps numeric page IDs to page classes and keeps a record for each page asked for. A fixed table
 * gives class names and captions, factories are registered by class name, and an ID that has a
 * class but no factory gets a placeholder page. TTallricPages makes a TPageData record at the
 * first request, and the record takes its page class at that moment, so a class has to be
 * registered before GetPage for the new record to pick it up. CreatePage then builds the widget,
 * while the stream methods carry disabled actions and library names in a little-endian binary
 * form.
 */
#include "core/TallricPages.h"

#include "core/InfoForm.h"

#include "core/MessageBoxes.h"
#include "foundation/EventsLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/CodePage.h"

#include <QIODevice>
#include <QLabel>
#include <QLayout>
#include <QLibrary>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QtEndian>
#include <array>
#include <exception>

namespace TallricPagesDetail {

// Both pointers refer to string literals, so entries can be copied freely and nothing is released.
// Both are null for an ID without a row.
struct TEntry {
    const char *ClassName;
    const char *Caption;
};

// Page ID -> class and caption; IDs absent here have no page class.
const std::array<TEntry, TallricForms::MaxPageID + 1> &Table()
{
    // Filled once, at the first call, and constant from then on. The rows carry their ID so that
    // gaps in the numbering need no filler lines.
    static const std::array<TEntry, TallricForms::MaxPageID + 1> table = [] {
        std::array<TEntry, TallricForms::MaxPageID + 1> t{};
        const struct {
            int ID;
            TEntry Entry;
        } rows[] = {
            {0, {"TInfoForm", "About"}},
            {3, {"TcxCardViewForm", "Identification"}},
            {4, {"TcxRepCardViewForm", "Rep. cards"}},
            {5, {"TcxUserList", "Users"}},
            {7, {"TFuncGroupsView", "Choice functions"}},
            {8, {"TChoiProdTreeView", "Choice products"}},
            {9, {"TUserGroupsView", "User groups"}},
            {11, {"TProductViewForm", "Products"}},
            {12, {"TPromoView", "Promotions"}},
            {13, {"TPricePlannerView", "Price scheduler"}},
            {16, {"TSalesIniForm", "Setup"}},
            {17, {"TProductGroupsView", "Groups"}},
            {20, {"TTouckKbdForm", "Touch keyboards"}},
            {21, {"THwConfigForm", "System configuration"}},
            {23, {"TTicketReportView", "Tickets report"}},
            {24, {"TClPaymentsView", "Client payments"}},
            {31, {"TKeyImageForm", "Key bitmaps"}},
            {32, {"TProdRestForm", ""}},
            {33, {"TExClientsView", "Clients"}},
            {34, {"TExVisitorsView", "Visitors"}},
            {35, {"TExSelectedClientsView", "Selections"}},
            {36, {"TNSupplierView", "Suppliers"}},
            {37, {"TStockCheckingView", "Stock checking"}},
            {38, {"TStockLevelsForm", "Stock levels"}},
            {39, {"TStocksView", "Stocks"}},
            {40, {"TStockRestForm", "Stocks rest"}},
            {41, {"TrtOrdersView", "Supplier orders"}},
            {42, {"TrtDeliveryViewForm", "Supplier deliveries"}},
            {43, {"TVendorInvForm", "Supplier invoices"}},
            {44, {"TStockTransferViewForm", "Transfers"}},
            {45, {"TNewPurchaseForm", "New purchase prices"}},
            {46, {"TStaffCardViewForm", "Staff cards"}},
            {48, {"TPlatesViewForm", "Semi-finished products and plates"}},
            {49, {"TProductionForm", "Production"}},
            {50, {"TMenuSchedulerForm", "Menu scheduler"}},
            {51, {"TMenuPlaningForm", "Menu planner"}},
            {52, {"TMenuTemplatesForm", "Menu templates"}},
            {53, {"TLayoutView", "Tables layout"}},
            {56, {"TTablesView", "Tables"}},
            {57, {"TAccViewForm", "Accounts"}},
            {60, {"TOffersView", "Offers"}},
            {61, {"TOrdersView", "Orders"}},
            {62, {"TPackagesView", "Packages"}},
            {63, {"TDeliveryView", "Deliveries"}},
            {64, {"TInvoiceView", "Invoices"}},
            {66, {"TPaymentsViewForm", "Payment methods"}},
            {67, {"TFuncViewForm", "Functions"}},
            {68, {"TMoneyActionsView", "Money actions"}},
            {69, {"TTotalReports", "Management"}},
            {70, {"TClientConfigForm", "Configuration"}},
            {72, {"TCashRegisterReport", "POS actions"}},
            {74, {"TReportBookForm", "Report groups"}},
            {75, {"TFormConceptPrices", "Concept Prices"}},
            {76, {"TFormPriceRaiseDiscount", "Location Prices"}},
            {77, {"TFormVoucherPage", "Vouchers"}},
        };
        // The ID is used directly as the index, so a row's ID must lie between 0 and MaxPageID,
        // and a repeated ID would silently replace the earlier row.
        for (const auto &row : rows)
            t[row.ID] = row.Entry;
        return t;
    }();
    return table;
}

// One place per page ID, empty while nothing is registered for it. Being a local static, the array
// is built at its first use, so a registration that runs during program start-up still finds it
// ready.
std::array<std::shared_ptr<const TPageClass>, TallricForms::MaxPageID + 1> &Registered()
{
    static std::array<std::shared_ptr<const TPageClass>, TallricForms::MaxPageID + 1> registered;
    return registered;
}

// Stands for a page whose subsystem is not built yet.
class TPlaceholderPage final : public TTallricForm {
public:
    TPlaceholderPage(QWidget *owner, int pageID)
        : TTallricForm(owner)
    {
        setObjectName(QStringLiteral("PlaceholderPage%1").arg(pageID));
        const QString caption = TallricForms::Caption(pageID);
        // A page with an empty caption is shown by its class name: page 32 has the caption "", so
        // its text begins with "TProdRestForm (page 32)".
        const QString name = caption.isEmpty() ? TallricForms::ClassName(pageID) : Translate(caption);
        auto *label = new QLabel(QStringLiteral("%1 (page %2): %3").arg(name).arg(pageID)
                                     .arg(Translate(QStringLiteral("this page is not available yet."))));
        label->setObjectName(QStringLiteral("PlaceholderText"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label);
        // Nothing to add, change or print on a page that shows nothing.
        for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE, CMD_PREVIEW, CMD_PRINT})
            SetCommandEnable(command, false);
    }

    bool PrintBatchReport(int reportID, int, int) override
    {
        Logger()->LogError(QStringLiteral("Report %1 was not printed: %2 is not available yet").arg(reportID).arg(objectName()));
        return false;
    }
};

// Makes a new class object at each call and does not register it, so a later RegisterPageClass
// takes effect for the next lookup. The lambda holds the page ID by value because it runs long
// after this function has returned.
std::shared_ptr<const TPageClass> Placeholder(int pageID)
{
    auto placeholder = std::make_shared<TPageClass>();
    placeholder->ClassName = TallricForms::ClassName(pageID);
    placeholder->Placeholder = true;
    placeholder->Create = [pageID](QWidget *owner) -> TTallricForm * { return new TPlaceholderPage(owner, pageID); };
    return placeholder;
}

// Reads four bytes, lowest first, whatever the machine's own byte order: 05 00 00 00 gives 5. The
// page ID serves the error text only. A short read throws, so the caller never works with a
// half-filled number.
quint32 ReadU32(QIODevice &stream, int pageID)
{
    uchar bytes[4];
    if (stream.read(reinterpret_cast<char *>(bytes), 4) != 4)
        throw EPageDefinitionError(QStringLiteral("The page definitions end inside the entry of page %1.").arg(pageID));
    return qFromLittleEndian<quint32>(bytes);
}

void Write(QIODevice &stream, const QByteArray &bytes)
{
    // A partial write counts as a failure too, because a cut record would shift everything read
    // after it.
    if (stream.write(bytes) != bytes.size())
        throw EPageDefinitionError(QStringLiteral("Can not write the page definitions. Reason: %1").arg(stream.errorString()));
}

// Holds the address only and is null until SetTallricPages is called.
TTallricPages *ThePages = nullptr;

} // namespace TallricPagesDetail

// ---- the page table ----

namespace TallricForms {

QString ClassName(int pageID)
{
    // PageClass relies on this check: for an ID out of range it gets an empty name and returns
    // before it indexes the array of registered classes.
    if (pageID < 0 || pageID > MaxPageID)
        return QString();
    const char *name = TallricPagesDetail::Table()[pageID].ClassName;
    return name ? QString::fromLatin1(name) : QString();
}

QString Caption(int pageID)
{
    if (pageID < 0 || pageID > MaxPageID)
        return QString();
    const char *caption = TallricPagesDetail::Table()[pageID].Caption;
    return caption ? QString::fromLatin1(caption) : QString();
}

// Looks in order at the registered class, the built-in front page and the placeholder, so a
// registration for page 0 takes the place of TInfoForm. The result is null only for an ID without
// a class name; a known page always yields something that can be created.
std::shared_ptr<const TPageClass> PageClass(int pageID)
{
    if (ClassName(pageID).isEmpty())
        return nullptr;
    if (const auto &registered = TallricPagesDetail::Registered()[pageID])
        return registered;
    if (pageID == 0) {
        // The front page is the core's own.
        static const auto front = std::make_shared<const TPageClass>(
            TPageClass{QStringLiteral("TInfoForm"), [](QWidget *owner) -> TTallricForm * { return new TInfoForm(owner); }});
        return front;
    }
    return TallricPagesDetail::Placeholder(pageID);
}

// Binds a factory to the page IDs whose table entry has this class name, and replaces what was
// registered there. The new class object starts from its defaults, so settings made earlier with
// SetPageClassCommands are lost; call that function after this one.
bool RegisterPageClass(const QString &className, TPageFactory create, bool singleInstance)
{
    bool found = false;
    for (int id = 0; id <= MaxPageID; ++id) {
        // The search goes on after a match, since nothing in the table keeps a class from standing
        // under several IDs. That is also why the factory is copied below and not moved.
        if (ClassName(id) != className)
            continue;
        auto pageClass = std::make_shared<TPageClass>();
        pageClass->ClassName = className;
        pageClass->Create = create;
        pageClass->SingleInstance = singleInstance;
        TallricPagesDetail::Registered()[id] = std::move(pageClass);
        found = true;
    }
    if (!found)
        Logger()->LogError(QStringLiteral("No page of the page table has the class %1").arg(className));
    return found;
}

// Later lookups fall back to the front page or a placeholder. Records that already hold the class
// share its ownership, so it lives on until they let it go.
void UnregisterPageClass(const QString &className)
{
    for (int id = 0; id <= MaxPageID; ++id)
        if (ClassName(id) == className)
            TallricPagesDetail::Registered()[id].reset();
}

// Changes which commands are configurable and how the page's own commands are named, and keeps the
// factory and the other settings. It also works for a page without a registration: the copy of its
// placeholder or front page class is then registered.
bool SetPageClassCommands(const QString &className, TCommandSet configurable, std::function<QString(int)> ownCommandName)
{
    bool found = false;
    for (int id = 0; id <= MaxPageID; ++id) {
        if (ClassName(id) != className)
            continue;
        // A copy: pages opened before keep the class they were made with.
        auto pageClass = std::make_shared<TPageClass>(*PageClass(id));
        pageClass->ConfigurableCommands = configurable;
        pageClass->OwnCommandName = ownCommandName;
        TallricPagesDetail::Registered()[id] = std::move(pageClass);
        found = true;
    }
    if (!found)
        Logger()->LogError(QStringLiteral("No page of the page table has the class %1").arg(className));
    return found;
}

} // namespace TallricForms

QString TPageClass::CommandName(int command) const
{
    // An empty answer from the page class means it has no name of its own for the command. Command
    // 1 then becomes "Add", while command 12 stays empty because the base names end at 11.
    const QString own = OwnCommandName ? OwnCommandName(command) : QString();
    return own.isEmpty() ? BaseCommandName(command) : own;
}

// ---- TPageData ----

TPageData::~TPageData()
{
    // Sibling pages share the library; it goes when the last of them goes.
    if (LibHandle && LibHandle.use_count() == 1 && LibHandle->isLoaded() && !LibHandle->unload())
        EventLog().WriteLog(QStringLiteral("Can not unload library %1. Reason: %2").arg(LibName, LibHandle->errorString()), 1);
}

// Builds the page and gets it ready to be shown. It returns null when there is no factory, when
// the factory returns null, or when an exception is thrown; in the last case the error has already
// been logged and shown, so the caller need not report it again.
TTallricForm *TPageData::CreatePage(QWidget *owner)
{
    if (!PageClass || !PageClass->Create)
        return nullptr;
    QString reason;
    try {
        TTallricForm *page = PageClass->Create(owner);
        if (page) {
            // The name must be set before AfterConstruction, because a page restoring its settings
            // there looks them up under FormName.
            page->SetFormName(PageClass->ClassName);
            // The panel's layout takes the page over here and keeps it at the panel's size from
            // now on.
            if (owner && owner->layout())
                owner->layout()->addWidget(page);
            // Called here and not from the base constructor, where a virtual call would not yet
            // reach the derived page's version.
            page->AfterConstruction();
        }
        return page;
    } catch (const Exception &error) {
        reason = error.Message();
    } catch (const std::exception &error) {
        // A standard exception carries plain bytes, which are read here in the system's local
        // encoding.
        reason = QString::fromLocal8Bit(error.what());
    }
    const QString text = QStringLiteral("Can not open page %1. Reason: %2").arg(PageClass->ClassName, reason);
    EventLog().WriteLog(text, 1);
    MessageBoxes::ShowError(text, QMessageBox::Ok);
    return nullptr;
}

// Writes four bytes of disabled actions, two bytes of name length and then the name in
// Windows-1252. A name of 7 characters gives 4 + 2 + 7 = 13 bytes. The page ID is not part of this
// record: TTallricPages::LoadFromStream expects it just before.
void TPageData::SaveToStream(QIODevice &stream) const
{
    QByteArray name;
    // The limit of 256 bytes is the one LoadFromStream enforces, so a longer name is refused now
    // and not when the definitions are read back. Nothing has been written at this point.
    if (!TCodePage::Windows1252().Encode(LibName, name) || name.size() > 256)
        throw EPageDefinitionError(QStringLiteral("The library name of page %1 can not be stored: %2").arg(ID()).arg(LibName));
    QByteArray record(6, '\0');
    qToLittleEndian<quint32>(DisabledActions, record.data());
    qToLittleEndian<quint16>(quint16(name.size()), record.data() + 4);
    TallricPagesDetail::Write(stream, record + name);
}

// Reads what SaveToStream writes. Everything goes into local variables first, so an exception on
// damaged or cut input leaves this record unchanged.
void TPageData::LoadFromStream(QIODevice &stream)
{
    const quint32 disabled = TallricPagesDetail::ReadU32(stream, ID());
    uchar lengthBytes[2];
    if (stream.read(reinterpret_cast<char *>(lengthBytes), 2) != 2)
        throw EPageDefinitionError(QStringLiteral("The page definitions end inside the entry of page %1.").arg(ID()));
    // Two bytes can state a length of up to 65535, far more than a valid name has, hence the check
    // that follows.
    const int length = qFromLittleEndian<quint16>(lengthBytes);
    // The field holds 256 bytes; a longer name is damage, never read past the field.
    if (length > 256)
        throw EPageDefinitionError(QStringLiteral("The library name of page %1 is %2 bytes long; the page definitions are damaged.")
                                       .arg(ID()).arg(length));
    const QByteArray name = stream.read(length);
    if (name.size() != length)
        throw EPageDefinitionError(QStringLiteral("The page definitions end inside the entry of page %1.").arg(ID()));
    DisabledActions = disabled;
    // An empty stored name leaves the present one alone; it does not clear it.
    if (length > 0)
        LibName = TCodePage::Windows1252().Decode(name);
}

// ---- TTallricPages ----

TTallricPages::TTallricPages()
    : TqObjectList(ItemClassOf<TPageData>())
{
}

TPageData *TTallricPages::FindPage(int pageID)
{
    // The cast relies on the list holding TPageData items, the item class given to it in the
    // constructor.
    return static_cast<TPageData *>(FindKey(pageID));
}

// Finds a page whose library is already loaded, so that another page can share its handle. A page
// that merely knows its library's name does not count. Case is ignored in the comparison, and the
// first match in list order wins.
TPageData *TTallricPages::FindPlugIn(const QString &libName)
{
    if (libName.isEmpty())
        return nullptr;
    for (int i = 0; i < Count(); ++i) {
        auto *page = static_cast<TPageData *>(Items(i));
        if (page->LibHandle && page->LibName.compare(libName, Qt::CaseInsensitive) == 0)
            return page;
    }
    return nullptr;
}

// Returns the page's record and makes it at the first request, so the result is never null. An ID
// outside the table also gets a record, with an empty name and no page class, for which CreatePage
// returns null.
TPageData *TTallricPages::GetPage(int pageID)
{
    if (TPageData *page = FindPage(pageID))
        return page;
    auto page = std::make_unique<TPageData>();
    // The ID is what FindPage searches by, so it is set before the record enters the list.
    page->SetID(pageID);
    page->SetName(TallricForms::Caption(pageID));
    page->PageClass = TallricForms::PageClass(pageID);
    // Taken before the move, which leaves the unique_ptr empty. The list owns the record
    // afterwards, and the caller must not delete it.
    TPageData *result = page.get();
    Add(std::move(page));
    return result;
}

// Expects a four-byte count, then for each entry a four-byte page ID and the record of TPageData.
// One entry with a 7-byte library name takes 4 + 4 + 13 = 21 bytes. Reading starts at the
// beginning wherever the stream stands, so the device must be able to seek.
void TTallricPages::LoadFromStream(QIODevice &stream)
{
    if (!stream.seek(0))
        throw EPageDefinitionError(QStringLiteral("Can not read the page definitions. Reason: %1").arg(stream.errorString()));
    uchar countBytes[4];
    if (stream.read(reinterpret_cast<char *>(countBytes), 4) != 4)
        return;   // shorter than its count: no definitions
    // The count is signed: zero or a negative number runs no loop and changes no page. A count
    // larger than the data ends in an exception from ReadU32 or the entry's own load.
    const qint32 count = qFromLittleEndian<qint32>(countBytes);
    // Read every entry into loose records first, so damage leaves the pages as they were.
    std::vector<std::unique_ptr<TPageData>> entries;
    for (qint32 i = 0; i < count; ++i) {
        auto entry = std::make_unique<TPageData>();
        // The ID is the very thing being read, so -1 stands in for it in the error text.
        entry->SetID(qint32(TallricPagesDetail::ReadU32(stream, -1)));
        entry->LoadFromStream(stream);
        entries.push_back(std::move(entry));
    }
    // Merges the entries into the live pages, making records where needed. Pages the stream does
    // not name keep their settings, and if an ID occurs twice the later entry's disabled actions
    // stand.
    for (const auto &entry : entries) {
        TPageData *page = GetPage(entry->ID());
        page->DisabledActions = entry->DisabledActions;
        // With a library loaded, LibName has to go on naming the one behind LibHandle, since
        // FindPlugIn matches on it and the destructor reports it.
        if (!entry->LibName.isEmpty() && !page->LibHandle)
            page->LibName = entry->LibName;
    }
}

// Null until SetTallricPages has been called, so code that may run earlier has to check the
// result.
TTallricPages *TallricPages()
{
    return TallricPagesDetail::ThePages;
}

// Neither the old nor the new list is deleted here. The list's owner has to keep it alive while it
// is set, and pass null before destroying it if TallricPages may still be called.
void SetTallricPages(TTallricPages *pages)
{
    TallricPagesDetail::ThePages = pages;
}
