/*
 * Gathers the packages in which products are supplied and offers those of one chosen product as
 * grid rows. The list reads the package names when it is made; the supply rows follow on a worker
 * thread, which opens its own session, fills the entry store with a per-product index and then
 * raises a done flag. After the join, SeekPackages uses that index to pick a product's entries,
 * and the grid source reads that pick.
 */
#include "purchasing/stock/SeekPackageList.h"

#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ProductPackages.h"
#include "products/ProductSideTables.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockCheck.h"

TSeekPackageList::TSeekPackageList(const QString &retailFolder) : FRetailFolder(retailFolder)
{
    try {
        TTable table;
        table.SetDatabaseName(retailFolder);
        table.SetTableName(QStringLiteral("rtProdPack.DBF"));
        table.SetReadOnly(true);
        if (!table.Exists())
            return;
        table.Open();
        // The fields are taken by position below, so a table too narrow to have a name column is
        // left unread.
        if (table.FieldCount() <= PP_NAME)
            return;
        TField &id = table.Fields(PP_ID);
        TField &name = table.Fields(PP_NAME);
        for (table.First(); !table.Eof(); table.Next())
            FPackageNames.insert(id.AsInteger(), name.AsString().trimmed());
    } catch (const std::exception &e) {
        // The names read so far stay; the others show empty.
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("rtProdPack.DBF: %1").arg(QString::fromUtf8(e.what())));
    }
}

TSeekPackageList::~TSeekPackageList() = default;

void TSeekPackageList::LoadData(TSession &session, const QSet<int> &validPLUs, const std::atomic<bool> &cancelled)
{
    try {
        TTable table(&session);
        table.SetDatabaseName(FRetailFolder);
        table.SetTableName(QStringLiteral("rtItemSupply.DBF"));
        table.SetReadOnly(true);
        if (!table.Exists())
            return;
        table.Open();
        // Relaxed order is enough here: the flag only asks for a stop and hands over no data.
        for (table.First(); !table.Eof() && !cancelled.load(std::memory_order_relaxed); table.Next()) {
            const TItemSupplyRow row = TItemSupplyRow::Read(table);
            if (!validPLUs.contains(row.PLU))
                continue;
            auto entry = std::make_unique<TPackageInfo>();
            entry->PLU = row.PLU;
            entry->Article = row.Article;
            entry->PackageName = PackageName(row.Package);
            entry->SetName(entry->PackageName);
            entry->Preferred = row.Preferred;
            entry->PackagePrice = Money::FromRaw(row.NetPrice);
            entry->QtyPack = row.PackQty;
            // The index is noted before the entry is stored, so it is the entry's own position:
            // with 5 entries present, the new one is noted as 5.
            FByPLU[row.PLU].push_back(int(FDataList.size()));
            FDataList.push_back(std::move(entry));
        }
    } catch (const std::exception &) {
        // What was read stays; the grid shows the packages found so far.
    }
}

void TSeekPackageList::SeekPackages(const TProductInfo *product)
{
    FShown.clear();
    if (!product)
        return;
    const auto found = FByPLU.constFind(product->PLU());
    if (found == FByPLU.cend())
        return;
    FShown.reserve(found->size());
    // FShown only borrows these pointers; FDataList owns the entries.
    for (int index : *found)
        FShown.push_back(FDataList[size_t(index)].get());
}

// ---- TSeekPackageSource ----

TSeekPackageSource::TSeekPackageSource(TSeekPackageList &list, QObject *parent) : TqGridModel(parent), FList(list)
{
    // The tags follow the value numbers of TPackageInfo::GetValue, not the order on screen.
    SetColumns({
        {.Tag = 2, .Caption = Translate(QStringLiteral("Article"))},
        {.Tag = 1, .Caption = Translate(QStringLiteral("Name"))},
        {.Tag = 3, .Caption = Translate(QStringLiteral("Qty")), .Kind = TqColumnKind::Integer},
        {.Tag = 10, .Caption = Translate(QStringLiteral("Preferred")), .Kind = TqColumnKind::Flag},
        {.Tag = 4, .Caption = Translate(QStringLiteral("Price")), .Kind = TqColumnKind::Money, .Decimals = 2},
    });
}

int TSeekPackageSource::GridRecordCount() const
{
    return FList.Count();
}

QVariant TSeekPackageSource::GridValue(int record, int itemHandle) const
{
    if (record < 0 || record >= FList.Count())
        return {};
    // Values that LoadData leaves unset, such as the supplier name (0) and the unit name (9), are
    // not passed on.
    switch (itemHandle) {
    case 1: case 2: case 3: case 4: case 10:
        return FList.Items(record)->GetValue(itemHandle);
    default:
        return {};
    }
}

// ---- TPackageLoad ----

TPackageLoad::TPackageLoad(int id, TSeekPackageList &list, QSet<int> validPLUs)
    : FID(id), FList(list), FValidPLUs(std::move(validPLUs))
{
}

TPackageLoad::~TPackageLoad()
{
    // Run uses this object's members, and destroying a thread that is still joinable ends the
    // program, so the join must come first; cancelling shortens the wait.
    Cancel();
    Join();
}

void TPackageLoad::Start()
{
    // The Done test keeps a finished and joined load from running again, which would append every
    // entry a second time.
    if (!FThread.joinable() && !Done())
        FThread = std::thread([this] { Run(); });
}

void TPackageLoad::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void TPackageLoad::Run()
{
    try {
        // The object's address makes the session name differ between two live loads that share an
        // ID.
        TSession session(QStringLiteral("PackageLoad%1_%2").arg(FID).arg(quintptr(this), 0, 16));
        FList.LoadData(session, FValidPLUs, FCancelled);
    } catch (...) {
        // A session that could not be made leaves the list empty.
    }
    // Set after a failure or a cancelled load too, so an owner that polls Done does not wait
    // forever.
    FDone.store(true, std::memory_order_release);
}
