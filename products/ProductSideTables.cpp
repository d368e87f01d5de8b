/*
 * Fills the products of a product list with data kept in separate tables: supply rows, barcodes,
 * stock figures, entrance definitions and entrance resources. A loader works in two steps: it
 * first reads its table into plain rows, either at once (LoadData) or on a thread of its own
 * (StartLoad), and then attaches the rows to the products on the thread that finishes the load.
 * FRowsReady marks the handover between the two, and FLoaded tells that the data has arrived. The
 * shared loaders are made at first use, and the Update functions at the end re-read a single
 * product, but only once its loader has loaded.
 */
#include "products/ProductSideTables.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "foundation/Money.h"
#include "foundation/logging.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ListLoader.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "products/VendorMapper.h"

#include <QCoreApplication>
#include <QObject>
#include <QSet>
#include <QThread>

namespace {

// Values by field position; a position the table lacks reads as 0, false or empty.
int SideIntAt(TTable &table, int pos)
{
    return pos < table.FieldCount() ? table.Fields(pos).AsInteger() : 0;
}
bool SideFlagAt(TTable &table, int pos)
{
    return pos < table.FieldCount() && table.Fields(pos).AsBoolean();
}
qint64 SideCashAt(TTable &table, int pos)
{
    return pos < table.FieldCount() ? table.Fields(pos).AsCurrencyRaw() : 0;
}
QString SideTextAt(TTable &table, int pos)
{
    return pos < table.FieldCount() ? table.Fields(pos).AsString().trimmed() : QString();
}
int SideIntOf(TTable &table, const char *name)
{
    // Found by name rather than position, so the order of the table's fields does not matter; a
    // missing field reads as 0.
    TField *field = table.FindField(QLatin1String(name));
    return field ? field->AsInteger() : 0;
}

// The member pointer picks which folder of the data module is wanted. Without a data module the
// result is empty, which makes OpenTable answer false later on.
QString SideDataModuleFolder(QString TDravikData::*folder)
{
    TDravikData *data = DravikData();
    return data ? data->*folder : QString();
}

// 0 when there is no data module or no station yet.
int SideStationBusinessUnit()
{
    TDravikData *data = DravikData();
    TPosInfo *station = data ? data->Station() : nullptr;
    return station ? station->BusinessID : 0;
}

} // namespace

// --- the common pass ---

TSideTableLoader::TSideTableLoader(QString what, QString tableName)
    : FWhat(std::move(what)), FTableName(std::move(tableName)), FReceiver(std::make_unique<QObject>())
{
}

TSideTableLoader::~TSideTableLoader()
{
    // Derived classes stop their pass before their rows go; this is the last safety.
    FThread.reset();
}

// False means a folder not set or a table that does not exist, which callers treat as a quiet
// case. A failure while opening is an exception and passes to the caller.
bool TSideTableLoader::OpenTable(TTable &table, const QString &tableName) const
{
    table.SetDatabaseName(FFolder);
    table.SetTableName(tableName);
    table.SetReadOnly(true);
    if (FFolder.isEmpty() || !table.Exists())
        return false;
    table.Open();
    return true;
}

// Remembers the last product found, so a run of rows with the same number costs one search. The
// remembered pointer belongs to one list, which is why LoadData and FinishBackgroundLoad clear it
// before attaching. A number without product is not remembered and is searched again.
TProductInfo *TSideTableLoader::FindProduct(TProductsList &products, int plu)
{
    if (!FLastProduct || FLastPLU != plu) {
        FLastProduct = products.SeekProduct(plu);
        FLastPLU = plu;
    }
    return FLastProduct;
}

// Progress is told in two forms: (max, 0) once at the start, then (0, position) as the rows go by.
// The result is true only when the table was opened and the pass was not told to stop, so a pass
// cut short never counts as read.
bool TSideTableLoader::ReadTable(TSession *session, const std::atomic<bool> *terminated, const TLoadProgress &progress)
{
    TTable table(session);
    if (!OpenTable(table, FTableName))
        return false;
    int step = 0, count = 0, position = 0;
    if (progress) {
        const qint64 records = table.RecordCount();
        if (records <= 100) {
            progress(int(records), 0);
        } else {
            progress(100, 0);
            // Rounding down keeps the position below 100, because it moves on after step + 1 rows.
            // With 250 records the step is 2, every third row counts and the last position is 83.
            // Up to 100 records the step stays 0 and every row counts.
            step = int(records / 100);
        }
    }
    table.First();
    ReadRows(table, [&]() {
        if (progress && ++count > step) {
            count = 0;
            progress(0, ++position);
        }
        // False ends the reading after the current row.
        return !(terminated && *terminated);
    });
    return !(terminated && *terminated);
}

// Reads and attaches on the calling thread, in the default session. A null list stands for the
// shared product list; for a pass already running it means whatever list that pass was started
// with.
void TSideTableLoader::LoadData(const TLoadProgress &progress, TProductsList *products)
{
    // A pass already running in the background is awaited rather than read twice.
    if (FThread && (!products || products == FProducts)) {
        WaitLoaded(progress);
        return;
    }
    // A pass still running here was started for another list; it has to end before the same row
    // store is filled again.
    Stop();
    bool read = false;
    try {
        read = ReadTable(nullptr, nullptr, progress);
    } catch (const std::exception &e) {
        MessageBoxes::ReportFailure(QStringLiteral("%1 could not be loaded: %2").arg(FWhat, QString::fromUtf8(e.what())));
    }
    if (!read) {
        // Not loaded: the next reader that needs the data tries again.
        ClearRows();
        return;
    }
    if (!products)
        products = ProductsList();
    FLastProduct = nullptr;
    if (products)
        AttachRows(*products);
    ClearRows();
    FLoaded = true;
}

// The flags are reset before the thread exists, since the thread itself sets them from then on.
// The list must outlive the pass, which keeps the pointer for its wait and for the attaching.
void TSideTableLoader::StartLoad(TProductsList *products)
{
    Stop();
    FProducts = products;
    FRowsReady = false;
    FTableRead = false;
    FPassMax = 0;
    FPassPosition = 0;
    FThread = std::make_unique<TListLoader>(
        FWhat,
        [this, products](TSession &session, const std::atomic<bool> &terminated) {
            // The pass uses the session it is handed, not the default one, because it runs on its
            // own thread. A value of 0 marks the announcement of the maximum, as positions start
            // at 1.
            FTableRead = ReadTable(&session, &terminated, [this](int max, int value) {
                if (value == 0)
                    FPassMax = max;
                else
                    FPassPosition = value;
            });
            // The rows attach to a complete list only: the list's loader wakes this wait when it
            // ends; a stop is seen within a step.
            if (products)
                WaitForLoaded([products, &terminated] { return products->Loaded() || terminated; }, nullptr, 20);
        },
        [this] {
            FRowsReady = true;
            // Queued, so the attaching runs in the event loop of the thread FReceiver belongs to
            // and not on the reading thread. FRowsReady has to be set first, as
            // FinishBackgroundLoad returns without it. If the loader is gone by then, the call is
            // dropped together with FReceiver.
            QMetaObject::invokeMethod(FReceiver.get(), [this] { FinishBackgroundLoad(); }, Qt::QueuedConnection);
        });
    FThread->start(QThread::LowPriority);
}

void TSideTableLoader::FinishBackgroundLoad()
{
    // Reached both from the queued call and from WaitLoaded; the first one does the work, and the
    // later one finds the data loaded or the thread gone. A call left over from an earlier pass
    // finds FRowsReady false while a new pass is still reading.
    if (FLoaded || !FThread || !FRowsReady)
        return;
    // FRowsReady is set from within the thread, shortly before it ends; waiting here makes sure it
    // no longer touches the rows or the result flags.
    FThread->wait();
    // A failure was logged and reported by the thread; a missing table is quiet. Either way the
    // loader stays unloaded, so the next reader that needs the data tries again.
    const bool read = FTableRead && FThread->ErrorText().isEmpty();
    FLastProduct = nullptr;
    if (read && FProducts)
        AttachRows(*FProducts);
    ClearRows();
    FThread.reset();
    FLoaded = read;
}

// Blocks until the pass is ready and then attaches the rows itself, without waiting for the queued
// call. Returns at once when the data is loaded or no pass was started, so it never starts a load.
void TSideTableLoader::WaitLoaded(const TLoadProgress &progress)
{
    if (FLoaded || !FThread)
        return;
    if (!progress) {
        WaitForLoaded([this] { return FRowsReady.load(); }, FThread.get());
    } else {
        // Told outside the wait, whose lock the pass takes when it ends.
        int max = 0, position = 0;
        // Passes on only the latest position, so some may be skipped: a jump from 3 to 7 is told
        // once, as 7. Nothing is told before the maximum is known, nor for a table without
        // records, whose maximum stays 0.
        while (!FRowsReady) {
            if (max == 0 && FPassMax > 0)
                progress(max = FPassMax, 0);
            if (max > 0 && FPassPosition != position)
                progress(0, position = FPassPosition);
            WaitForLoaded([&] { return FRowsReady || (max == 0 && FPassMax > 0) || (max > 0 && FPassPosition != position); },
                          FThread.get(), 100);
        }
    }
    FinishBackgroundLoad();
}

// The rows go only after the thread has ended, since the pass writes to them. What was already
// attached to the products stays, and FLoaded is not changed. Derived destructors call this while
// their own rows and overrides still exist.
void TSideTableLoader::Stop()
{
    if (!FThread)
        return;
    FThread.reset();   // asks the pass to stop and waits for it
    ClearRows();
    FRowsReady = false;
}

// Starts at the current row, so the caller positions the table first. The row is read before the
// count is asked, which means the row at which a stop is noticed has still been taken.
void ForEachSideRow(TTable &table, const std::function<bool()> &counted, const std::function<void(TTable &)> &read)
{
    for (; !table.Eof(); table.Next()) {
        read(table);
        if (!counted())
            return;
    }
}

namespace {

// Opens the loader's table for a single-product update, with the index that finds the product.
template <class TUpdate>
void UpdateOneSideProduct(TSideTableLoader &loader, int plu, const QString &what, TUpdate update)
{
    // Finds the product in the shared list and guards the callback, which opens the table itself.
    // Without a list or product the callback is not run. An exception is logged and goes no
    // further; whatever the callback had already changed in the product remains.
    TProductsList *products = ProductsList();
    TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    if (!product)
        return;
    try {
        update(*product);
    } catch (const std::exception &e) {
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("%1 of %2 could not be read: %3").arg(what).arg(plu).arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

// --- item supply ---

bool TItemSupplyRow::Wanted(TTable &table)
{
    // A table without this field has all its rows wanted.
    TField *deleted = table.FindField(QStringLiteral("L_DELETED"));
    return !deleted || !deleted->AsBoolean();
}

// The amounts stay raw numbers here and become Money only when Apply attaches the row.
TItemSupplyRow TItemSupplyRow::Read(TTable &table)
{
    TItemSupplyRow row;
    row.PLU = SideIntAt(table, IS_PLU);
    row.Vendor = SideIntAt(table, IS_VENDOR);
    row.Article = SideTextAt(table, IS_ARTICUL);
    row.Package = SideIntAt(table, IS_PACKAGE);
    row.PackQty = SideIntAt(table, IS_PACKQTY);
    row.Price = SideCashAt(table, IS_PRICE);
    row.Preferred = SideFlagAt(table, IS_PREFFERED);
    row.NetPrice = SideCashAt(table, IS_NETPRICE);
    return row;
}

TItemSupplyLoader::TItemSupplyLoader() : TRowsLoader(QStringLiteral("Item supply"), QStringLiteral("rtItemSupply.DBF"))
{
}

TItemSupplyLoader::~TItemSupplyLoader()
{
    Stop();
}

// Needs FBusinessUnit set beforehand, because the vendor number in the row is translated per
// business unit. The preferred row supplies the vendor, package, article and prices; the other
// rows only set a flag, by comparing with the vendor known so far.
void TItemSupplyLoader::Apply(TProductInfo &product, const TItemSupplyRow &row, int prodPackID)
{
    TStockInfo &stock = product.EnsureStockInfo();
    const int mapped = MapVendor ? MapVendor(FBusinessUnit, row.Vendor)
                                 : VendorMapper()->FindMappedVendorID(FBusinessUnit, row.Vendor);
    TSupplierInfo *supplier = SupplierList(StockPath)->SeekVendor(mapped);
    stock.AddSupplier(supplier);
    if (row.Preferred) {
        stock.Vendor = supplier;
        // The row's own package goes first, and the product's package only fills a gap. With
        // prodPackID 7, a row without package gives 7 and a row with package 3 gives 3. The full
        // pass hands in 0, so there the row's value stands.
        stock.PackID = prodPackID != 0 && row.Package == 0 ? prodPackID : row.Package;
        stock.Article = row.Article;
        // The table's price is for the whole pack and is kept per piece: 12.00 for a pack of 6
        // becomes 2.00. A quantity below 1 counts as 1, which avoids a division by zero and leaves
        // the price as it is.
        const Money quantity = Money::FromInt(row.PackQty < 1 ? 1 : row.PackQty);
        stock.Price = Money::FromRaw(row.Price).Div(quantity);
        stock.NetPrice = Money::FromRaw(row.NetPrice).Div(quantity);
    } else if (!stock.Vendor || stock.Vendor->ID != mapped) {
        stock.AltSuplier = true;
    } else {
        stock.AltPack = true;
    }
}

void TItemSupplyLoader::AttachRows(TProductsList &products)
{
    // Looked up once for the whole pass, before the first row is applied.
    FBusinessUnit = SideStationBusinessUnit();
    AttachEach(products, [this](TProductInfo &product, const TItemSupplyRow &row) { Apply(product, row, 0); });
}

// Re-reads one product's supply rows and, when prodPackID is not 0, also writes that package into
// those rows which have none. The table is open read-only during the scan, so the IDs are
// collected first and written after it is closed.
void TItemSupplyLoader::Update(int plu, int prodPackID)
{
    std::vector<int> withoutPackage;
    FBusinessUnit = SideStationBusinessUnit();
    UpdateOneSideProduct(*this, plu, QStringLiteral("Item supply"), [&](TProductInfo &product) {
        TStockInfo &stock = product.EnsureStockInfo();
        TTable table;
        if (!OpenTable(table, TableName()))
            return;
        table.SetIndexFieldNames(QStringLiteral("PLU"));
        // Apply only ever sets these flags, so they are cleared before the rows are gone through
        // again.
        stock.AltSuplier = false;
        stock.AltPack = false;
        table.SetRange({plu}, {plu});
        for (table.First(); !table.Eof(); table.Next()) {
            if (!TItemSupplyRow::Wanted(table))
                continue;
            const TItemSupplyRow row = TItemSupplyRow::Read(table);
            Apply(product, row, prodPackID);
            if (prodPackID != 0 && row.Package == 0)
                withoutPackage.push_back(SideIntOf(table, "ID"));
        }
    });
    // The rows without package get the product's package in the table too.
    for (int id : withoutPackage) {
        // Each row has its own guard: a failed update is logged and the remaining rows still get
        // their package.
        try {
            TQuery query;
            query.SetDatabaseName(Folder());
            query.SetSQL(QStringLiteral("update rtitemsupply set package_id = :pack where id = :id"));
            query.ParamByName(QStringLiteral("pack")).SetAsInteger(prodPackID);
            query.ParamByName(QStringLiteral("id")).SetAsInteger(id);
            query.ExecSQL();
        } catch (const std::exception &e) {
            if (TLogger *logger = Logger())
                logger->LogError(QStringLiteral("Can not give the supply row %1 its package. Reason: %2").arg(id).arg(QString::fromUtf8(e.what())));
        }
    }
}

// --- barcodes ---

bool TBarcodeRow::Wanted(TTable &table)
{
    // Only rows without a package number give the product its barcode.
    return SideIntAt(table, BC_PACK) == 0;
}

TBarcodeRow TBarcodeRow::Read(TTable &table)
{
    return {SideIntAt(table, BC_PLU), SideTextAt(table, BC_BARCODE)};
}

TBarcodesLoader::TBarcodesLoader() : TRowsLoader(QStringLiteral("Barcodes"), QStringLiteral("rtBarcode.DBF"))
{
}

TBarcodesLoader::~TBarcodesLoader()
{
    Stop();
}

void TBarcodesLoader::AttachRows(TProductsList &products)
{
    AttachEach(products, [](TProductInfo &product, const TBarcodeRow &row) {
        product.EnsureStockInfo().Barcode = row.Barcode;
    });
}

void TBarcodesLoader::Update(int plu)
{
    UpdateOneSideProduct(*this, plu, QStringLiteral("Barcode"), [&](TProductInfo &product) {
        TStockInfo &stock = product.EnsureStockInfo();
        TTable table;
        if (!OpenTable(table, TableName()))
            return;
        // The index is named after the field at the PLU position, so the table has to be open
        // before this line.
        table.SetIndexFieldNames(table.Fields(BC_PLU).FieldName());
        // Cleared before the search, so a product whose last barcode was deleted ends up with
        // none. The first wanted row then decides, and the rest are not read.
        stock.Barcode.clear();
        table.SetRange({plu}, {plu});
        for (table.First(); !table.Eof(); table.Next())
            if (TBarcodeRow::Wanted(table)) {
                stock.Barcode = TBarcodeRow::Read(table).Barcode;
                break;
            }
    });
}

// --- stock figures ---

TStockItemRow TStockItemRow::Read(TTable &table)
{
    TStockItemRow row;
    row.PLU = SideIntAt(table, SI_PLU);
    row.MinLevel = SideIntAt(table, SI_MINLEVEL);
    row.MaxLevel = SideIntAt(table, SI_MAXLEVEL);
    row.WarnLevel = SideIntAt(table, SI_WARLEVEL);
    row.OrdLevel = SideIntAt(table, SI_ORDLEVEL);
    row.Rest = SideIntAt(table, SI_QTY);
    row.Order = SideIntAt(table, SI_ORDER);
    row.Reserv = SideIntAt(table, SI_RESERV);
    row.Cost = SideCashAt(table, SI_COST);
    // Remembers whether the field exists at all. Without this, a table lacking it would read as 0
    // and CopyTo would overwrite the product's technical stock.
    row.HasTechStock = table.FieldCount() > SI_TECHSTOC;
    if (row.HasTechStock)
        row.TechStock = SideIntAt(table, SI_TECHSTOC);
    return row;
}

void TStockItemRow::CopyTo(TProductInfo &product) const
{
    product.MinLevel = MinLevel;
    product.MaxLevel = MaxLevel;
    product.WarnLevel = WarnLevel;
    product.OrdLevel = OrdLevel;
    product.Rest = Rest;
    product.Order = Order;
    product.Reserv = Reserv;
    product.Cost = Money::FromRaw(Cost);
    if (HasTechStock)
        product.TechStock = TechStock;
}

TStockInfoLoader::TStockInfoLoader() : TRowsLoader(QStringLiteral("Stock figures"), QStringLiteral("rtStockItem.DBF"))
{
}

TStockInfoLoader::~TStockInfoLoader()
{
    Stop();
}

void TStockInfoLoader::AttachRows(TProductsList &products)
{
    AttachEach(products, [](TProductInfo &product, const TStockItemRow &row) { row.CopyTo(product); });
}

// Opens the table once and keeps it in FTable, so that many products can be updated before
// EndUpdate closes it. On false FTable is empty and Update(TProductInfo *) does nothing.
bool TStockInfoLoader::BeginUpdate()
{
    FTable = std::make_unique<TTable>();
    try {
        if (OpenTable(*FTable, TableName())) {
            // FindKey in Update searches on this index.
            FTable->SetIndexFieldNames(QStringLiteral("PLU"));
            return true;
        }
    } catch (const std::exception &e) {
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("Stock figures could not be read: %1").arg(QString::fromUtf8(e.what())));
    }
    FTable.reset();
    return false;
}

// Works only between BeginUpdate and EndUpdate. A product without a row keeps the figures it had.
void TStockInfoLoader::Update(TProductInfo *product)
{
    if (!product || !FTable || !FTable->Active() || !FTable->FindKey({product->PLU()}))
        return;
    // The single update leaves the technical stock alone.
    TStockItemRow row = TStockItemRow::Read(*FTable);
    // Cleared after reading, so CopyTo passes over TechStock even when the table has the field.
    row.HasTechStock = false;
    row.CopyTo(*product);
}

void TStockInfoLoader::EndUpdate()
{
    FTable.reset();
}

void TStockInfoLoader::Update(int plu)
{
    UpdateOneSideProduct(*this, plu, QStringLiteral("Stock figures"), [&](TProductInfo &product) {
        if (!BeginUpdate())
            return;
        Update(&product);
        EndUpdate();
    });
}

// --- entrance definitions ---

TEntranceRow TEntranceRow::Read(TTable &table)
{
    TEntranceRow row;
    row.PLU = SideIntOf(table, "PLU");
    row.Entrance.LoadFromDataSet(table);
    return row;
}

TEntranceLoader::TEntranceLoader() : TRowsLoader(QStringLiteral("Entrance definitions"), QStringLiteral("entrance.DBF"))
{
}

TEntranceLoader::~TEntranceLoader()
{
    Stop();
}

void TEntranceLoader::AttachRows(TProductsList &products)
{
    AttachEach(products, [](TProductInfo &product, const TEntranceRow &row) {
        if (!product.Entrance)
            product.Entrance = std::make_unique<TEntrance>();
        // The type description is not kept in the table.
        const QString description = product.Entrance->SubsTypeDesc;
        *product.Entrance = row.Entrance;
        // The assignment above replaces the whole record, so the description saved before it is
        // put back here.
        product.Entrance->SubsTypeDesc = description;
    });
}

void TEntranceLoader::Update(int plu)
{
    UpdateOneSideProduct(*this, plu, QStringLiteral("Entrance"), [&](TProductInfo &product) {
        TTable table;
        if (!OpenTable(table, TableName()))
            return;
        table.SetIndexFieldNames(QStringLiteral("PLU"));
        // Without a row the product keeps its present entrance data, and no empty TEntrance is
        // made for it.
        if (!table.FindKey({plu}))
            return;
        if (!product.Entrance)
            product.Entrance = std::make_unique<TEntrance>();
        product.Entrance->LoadFromDataSet(table, false);
    });
}

// --- entrance resources ---

TEntranceLinkRow TEntranceLinkRow::Read(TTable &table)
{
    return {SideIntOf(table, "PLU"), SideIntOf(table, "RESOURCE"), SideIntOf(table, "ENTRANCE"),
            SideIntOf(table, "TIMELIMIT"), SideIntOf(table, "LIMITTYPE")};
}

// Adds an entry for every link, even when its resource is not found; that entry then keeps its
// default values and takes nothing from the link.
void TEntranceLinkRow::AppendTo(TProductInfo &product, const TEntranceResource *resource) const
{
    auto &entry = *product.EntranceResourceList.emplace_back(std::make_unique<TEntranceResource>());
    if (!resource)
        return;
    entry.AssignResource(*resource);
    // Set after AssignResource, so the values of the link are the ones that remain.
    entry.Entrance = Entrance;
    entry.TimeLimit = TimeLimit;
    entry.LimitType = LimitType;
}

namespace {
const QString EntranceResourceTable = QStringLiteral("entresource.DBF");
}

TEntranceResourceLoader::TEntranceResourceLoader()
    : TRowsLoader(QStringLiteral("Entrance resources"), QStringLiteral("entdetail.DBF"))
{
}

TEntranceResourceLoader::~TEntranceResourceLoader()
{
    Stop();
}

// The links refer to FResources by ID until they are attached, so rows and resources are dropped
// together.
void TEntranceResourceLoader::ClearRows()
{
    TRowsLoader::ClearRows();
    FResources.clear();
}

// Null when no resource has that ID. The refresh before each search lets it see rows changed since
// the table was opened.
std::unique_ptr<TEntranceResource> TEntranceResourceLoader::GetEntranceResource(int id, TTable &resources)
{
    if (!resources.Active())
        resources.Open();
    resources.Refresh();
    if (!resources.Locate(QStringLiteral("ID"), {id}))
        return nullptr;
    auto resource = std::make_unique<TEntranceResource>();
    resource->LoadFromDataSet(resources);
    return resource;
}

// Runs within the pass, so the second table is opened in the session of the first. If the resource
// table is missing, the links are still read and later give entries with default values.
void TEntranceResourceLoader::ReadRows(TTable &table, const std::function<bool()> &counted)
{
    // The resources are few: read once, instead of a search per link.
    TTable resources(&table.Session());
    if (OpenTable(resources, EntranceResourceTable))
        for (resources.First(); !resources.Eof(); resources.Next()) {
            auto resource = std::make_shared<TEntranceResource>();
            resource->LoadFromDataSet(resources);
            // With a repeated ID the first row wins, as a search from the top would have it.
            if (!FResources.contains(resource->ID))
                FResources.insert(resource->ID, resource);
        }
    TRowsLoader::ReadRows(table, counted);
}

void TEntranceResourceLoader::AttachRows(TProductsList &products)
{
    // A product's list is made anew by each full pass, so a second pass does not double it.
    QSet<TProductInfo *> met;
    AttachEach(products, [this, &met](TProductInfo &product, const TEntranceLinkRow &link) {
        if (!product.IsTicket())
            return;
        // A set is needed because a product's links need not follow each other: for links of
        // products 5, 8 and 5, the list of product 5 is cleared at the first link only, and the
        // third is added to it.
        if (!met.contains(&product)) {
            met.insert(&product);
            product.EntranceResourceList.clear();
        }
        // An unknown resource gives a null pointer here, which AppendTo accepts.
        link.AppendTo(product, FResources.value(link.Resource).get());
    });
}

void TEntranceResourceLoader::Update(int plu)
{
    UpdateOneSideProduct(*this, plu, QStringLiteral("Entrance resources"), [&](TProductInfo &product) {
        TTable links, resources;
        if (!OpenTable(links, TableName()))
            return;
        // A missing resource table does not stop the update; the links are then appended without
        // resource data.
        const bool haveResources = OpenTable(resources, EntranceResourceTable);
        product.EntranceResourceList.clear();
        for (links.First(); !links.Eof(); links.Next()) {
            const TEntranceLinkRow link = TEntranceLinkRow::Read(links);
            // No index or range is set on the links, so the whole table is gone through and other
            // products are skipped here.
            if (link.PLU != plu)
                continue;
            const auto resource = haveResources ? GetEntranceResource(link.Resource, resources) : nullptr;
            link.AppendTo(product, resource.get());
        }
    });
}

// --- the shared loaders ---

namespace {

struct TSideTableLoaders {
    std::unique_ptr<TItemSupplyLoader> ItemSupply;
    std::unique_ptr<TBarcodesLoader> Barcodes;
    std::unique_ptr<TStockInfoLoader> StockInfo;
    std::unique_ptr<TEntranceLoader> Entrance;
    std::unique_ptr<TEntranceResourceLoader> EntranceResource;
};
// Sole owner of the shared loaders; the accessors below hand out plain pointers that stay valid
// until FreeSideTableLoaders.
TSideTableLoaders TheSideLoaders;

// Makes the loader on first use and gives it its folder only then; a later change of the data
// module's folder is not noticed until the loaders are freed. The making thread is also the one on
// which a background pass is finished, so it should be the thread that works with the products.
template <class T>
T *SharedSideLoader(std::unique_ptr<T> &loader, QString TDravikData::*folder)
{
    if (!loader) {
        loader = std::make_unique<T>();
        loader->SetFolder(SideDataModuleFolder(folder));
    }
    return loader.get();
}

} // namespace

TItemSupplyLoader *ItemSupplyLoader()
{
    // Asked before SharedSideLoader makes the loader, so the stock folder is set just once, along
    // with the supply folder.
    const bool made = !TheSideLoaders.ItemSupply;
    TItemSupplyLoader *loader = SharedSideLoader(TheSideLoaders.ItemSupply, &TDravikData::RetailPath);
    if (made)
        loader->StockPath = SideDataModuleFolder(&TDravikData::StockPath);
    return loader;
}

TBarcodesLoader *BarcodesLoader()
{
    return SharedSideLoader(TheSideLoaders.Barcodes, &TDravikData::RetailPath);
}

TStockInfoLoader *StockInfoLoader()
{
    return SharedSideLoader(TheSideLoaders.StockInfo, &TDravikData::RetailPath);
}

TEntranceLoader *EntranceLoader()
{
    return SharedSideLoader(TheSideLoaders.Entrance, &TDravikData::EntrancePath);
}

TEntranceResourceLoader *EntranceResourceLoader()
{
    return SharedSideLoader(TheSideLoaders.EntranceResource, &TDravikData::EntrancePath);
}

// Makes any loader not yet there and gives each a thread of its own, so the tables are read side
// by side. Returns without waiting for them.
void StartSideTableLoaders(TProductsList *products)
{
    ItemSupplyLoader()->StartLoad(products);
    BarcodesLoader()->StartLoad(products);
    StockInfoLoader()->StartLoad(products);
    EntranceLoader()->StartLoad(products);
    EntranceResourceLoader()->StartLoad(products);
}

// Replacing the struct destroys the loaders, and each destructor stops its pass and waits for it,
// so this can block for a moment. Pointers obtained earlier are invalid afterwards; the next
// accessor call makes a new loader with the folders of that time.
void FreeSideTableLoaders()
{
    TheSideLoaders = TSideTableLoaders();
}

// Looks at TheSideLoaders directly, so an update does not make a loader just to refresh it. Until
// the full load is done the call does nothing; the update functions below keep to the same rule.
void UpdateItemSuply(int plu, int prodPackID)
{
    if (TheSideLoaders.ItemSupply && TheSideLoaders.ItemSupply->Loaded())
        TheSideLoaders.ItemSupply->Update(plu, prodPackID);
}

void UpdateBarcodes(int plu)
{
    if (TheSideLoaders.Barcodes && TheSideLoaders.Barcodes->Loaded())
        TheSideLoaders.Barcodes->Update(plu);
}

void UpdateStockInfo(int plu)
{
    if (TheSideLoaders.StockInfo && TheSideLoaders.StockInfo->Loaded())
        TheSideLoaders.StockInfo->Update(plu);
}

void UpdateEntrance(int plu)
{
    if (TheSideLoaders.Entrance && TheSideLoaders.Entrance->Loaded())
        TheSideLoaders.Entrance->Update(plu);
}

void UpdateEntranceResource(int plu)
{
    if (TheSideLoaders.EntranceResource && TheSideLoaders.EntranceResource->Loaded())
        TheSideLoaders.EntranceResource->Update(plu);
}
