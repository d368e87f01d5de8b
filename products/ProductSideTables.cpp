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

#include <QCoreApplication>
#include <QMessageBox>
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
    TField *field = table.FindField(QLatin1String(name));
    return field ? field->AsInteger() : 0;
}

QString DataModuleFolder(QString TDravikData::*folder)
{
    TDravikData *data = DravikData();
    return data ? data->*folder : QString();
}

int StationBusinessUnit()
{
    TDravikData *data = DravikData();
    TPosInfo *station = data ? data->Station() : nullptr;
    return station ? station->BusinessID : 0;
}

void ReportLoadFailure(const QString &text)
{
    if (TLogger *logger = Logger())
        logger->LogError(text);
    MessageBoxes::ShowError(text, QMessageBox::Ok);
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

TProductInfo *TSideTableLoader::FindProduct(TProductsList &products, int plu)
{
    if (!FLastProduct || FLastPLU != plu) {
        FLastProduct = products.SeekProduct(plu);
        FLastPLU = plu;
    }
    return FLastProduct;
}

void TSideTableLoader::ReadTable(TSession *session, const std::atomic<bool> *terminated, const TLoadProgress &progress)
{
    TTable table(session);
    if (!OpenTable(table, FTableName))
        return;
    int step = 0, count = 0, position = 0;
    if (progress) {
        const qint64 records = table.RecordCount();
        if (records <= 100) {
            progress(int(records), 0);
        } else {
            progress(100, 0);
            step = int(records / 100);
        }
    }
    table.First();
    ReadRows(table, [&]() {
        if (progress && ++count > step) {
            count = 0;
            progress(0, ++position);
        }
        return !(terminated && *terminated);
    });
}

void TSideTableLoader::LoadData(const TLoadProgress &progress, TProductsList *products)
{
    // A pass already running in the background is awaited rather than read twice.
    if (FThread && (!products || products == FProducts)) {
        WaitLoaded();
        return;
    }
    Stop();
    try {
        ReadTable(nullptr, nullptr, progress);
    } catch (const std::exception &e) {
        ClearRows();
        ReportLoadFailure(QStringLiteral("%1 could not be loaded: %2").arg(FWhat, QString::fromUtf8(e.what())));
    }
    if (!products)
        products = ProductsList();
    FLastProduct = nullptr;
    if (products)
        AttachRows(*products);
    ClearRows();
    FLoaded = true;
}

void TSideTableLoader::StartLoad(TProductsList *products)
{
    Stop();
    FProducts = products;
    FRowsReady = false;
    FThread = std::make_unique<TListLoader>(
        FWhat,
        [this, products](TSession &session, const std::atomic<bool> &terminated) {
            ReadTable(&session, &terminated, {});
            // The rows attach to a complete list only.
            while (products && !products->Loaded() && !terminated)
                QThread::msleep(2);
        },
        [this] {
            FRowsReady = true;
            QMetaObject::invokeMethod(FReceiver.get(), [this] { FinishBackgroundLoad(); }, Qt::QueuedConnection);
        });
    FThread->start(QThread::LowPriority);
}

void TSideTableLoader::FinishBackgroundLoad()
{
    if (FLoaded || !FThread || !FRowsReady)
        return;
    FThread->wait();
    if (!FThread->ErrorText().isEmpty())
        ClearRows();   // the thread has logged and reported the failure
    FLastProduct = nullptr;
    if (FProducts)
        AttachRows(*FProducts);
    ClearRows();
    FThread.reset();
    FLoaded = true;
}

void TSideTableLoader::WaitLoaded()
{
    if (FLoaded || !FThread)
        return;
    WaitForLoaded([this] { return FRowsReady.load(); }, FThread.get());
    FinishBackgroundLoad();
}

void TSideTableLoader::Stop()
{
    if (!FThread)
        return;
    FThread.reset();   // asks the pass to stop and waits for it
    ClearRows();
    FRowsReady = false;
}

// --- item supply ---

struct TItemSupplyLoader::TRow {
    int PLU = 0, Vendor = 0, Package = 0, PackQty = 0, ID = 0;
    QString Article;
    qint64 Price = 0, NetPrice = 0;
    bool Preferred = false;

    static TRow Read(TTable &table)
    {
        TRow row;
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
};

TItemSupplyLoader::TItemSupplyLoader() : TSideTableLoader(QStringLiteral("Item supply"), QStringLiteral("rtItemSupply.DBF"))
{
}

TItemSupplyLoader::~TItemSupplyLoader()
{
    Stop();
}

void TItemSupplyLoader::ClearRows()
{
    FRows.clear();
}

void TItemSupplyLoader::ReadRows(TTable &table, const std::function<bool()> &counted)
{
    TField *deleted = table.FindField(QStringLiteral("L_DELETED"));
    for (; !table.Eof(); table.Next()) {
        if (!deleted || !deleted->AsBoolean())
            FRows.push_back(TRow::Read(table));
        if (!counted())
            return;
    }
}

void TItemSupplyLoader::Apply(TProductInfo &product, const TRow &row, int prodPackID)
{
    TStockInfo &stock = product.EnsureStockInfo();
    const int mapped = MapVendor ? MapVendor(StationBusinessUnit(), row.Vendor) : row.Vendor;
    TSupplierInfo *supplier = SupplierList(StockPath)->SeekVendor(mapped);
    stock.AddSupplier(supplier);
    if (row.Preferred) {
        stock.Vendor = supplier;
        stock.PackID = prodPackID != 0 && row.Package == 0 ? prodPackID : row.Package;
        stock.Article = row.Article;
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
    for (const TRow &row : FRows)
        if (TProductInfo *product = FindProduct(products, row.PLU))
            Apply(*product, row, 0);
}

void TItemSupplyLoader::Update(int plu, int prodPackID)
{
    TProductsList *products = ProductsList();
    TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    if (!product)
        return;
    TStockInfo &stock = product->EnsureStockInfo();
    std::vector<int> withoutPackage;
    try {
        TTable table;
        if (!OpenTable(table, TableName()))
            return;
        table.SetIndexFieldNames(QStringLiteral("PLU"));
        TField *deleted = table.FindField(QStringLiteral("L_DELETED"));
        stock.AltSuplier = false;
        stock.AltPack = false;
        table.SetRange({plu}, {plu});
        for (table.First(); !table.Eof(); table.Next()) {
            if (deleted && deleted->AsBoolean())
                continue;
            TRow row = TRow::Read(table);
            Apply(*product, row, prodPackID);
            if (prodPackID != 0 && row.Package == 0)
                withoutPackage.push_back(SideIntOf(table, "ID"));
        }
    } catch (const std::exception &e) {
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("Item supply of %1 could not be read: %2").arg(plu).arg(QString::fromUtf8(e.what())));
        return;
    }
    // The rows without package get the product's package in the table too.
    for (int id : withoutPackage) {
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

TBarcodesLoader::TBarcodesLoader() : TSideTableLoader(QStringLiteral("Barcodes"), QStringLiteral("rtBarcode.DBF"))
{
}

TBarcodesLoader::~TBarcodesLoader()
{
    Stop();
}

void TBarcodesLoader::ReadRows(TTable &table, const std::function<bool()> &counted)
{
    for (; !table.Eof(); table.Next()) {
        // Only the single item's barcode, not a package's.
        if (SideIntAt(table, BC_PACK) == 0)
            FRows.emplace_back(SideIntAt(table, BC_PLU), SideTextAt(table, BC_BARCODE));
        if (!counted())
            return;
    }
}

void TBarcodesLoader::AttachRows(TProductsList &products)
{
    for (const auto &[plu, barcode] : FRows)
        if (TProductInfo *product = FindProduct(products, plu))
            product->EnsureStockInfo().Barcode = barcode;
}

void TBarcodesLoader::Update(int plu)
{
    TProductsList *products = ProductsList();
    TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    if (!product)
        return;
    TStockInfo &stock = product->EnsureStockInfo();
    try {
        TTable table;
        if (!OpenTable(table, TableName()))
            return;
        table.SetIndexFieldNames(table.Fields(BC_PLU).FieldName());
        stock.Barcode.clear();
        table.SetRange({plu}, {plu});
        for (table.First(); !table.Eof(); table.Next())
            if (SideIntAt(table, BC_PACK) == 0) {
                stock.Barcode = SideTextAt(table, BC_BARCODE);
                break;
            }
    } catch (const std::exception &e) {
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("Barcode of %1 could not be read: %2").arg(plu).arg(QString::fromUtf8(e.what())));
    }
}

// --- stock figures ---

struct TStockInfoLoader::TRow {
    int PLU = 0, MinLevel = 0, MaxLevel = 0, WarnLevel = 0, OrdLevel = 0, Rest = 0, Order = 0, Reserv = 0;
    qint64 Cost = 0;
    int TechStock = 0;
    bool HasTechStock = false;

    static TRow Read(TTable &table, bool withTechStock)
    {
        TRow row;
        row.PLU = SideIntAt(table, SI_PLU);
        row.MinLevel = SideIntAt(table, SI_MINLEVEL);
        row.MaxLevel = SideIntAt(table, SI_MAXLEVEL);
        row.WarnLevel = SideIntAt(table, SI_WARLEVEL);
        row.OrdLevel = SideIntAt(table, SI_ORDLEVEL);
        row.Rest = SideIntAt(table, SI_QTY);
        row.Order = SideIntAt(table, SI_ORDER);
        row.Reserv = SideIntAt(table, SI_RESERV);
        row.Cost = SideCashAt(table, SI_COST);
        row.HasTechStock = withTechStock && table.FieldCount() > SI_TECHSTOC;
        if (row.HasTechStock)
            row.TechStock = SideIntAt(table, SI_TECHSTOC);
        return row;
    }
    void CopyTo(TProductInfo &product) const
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
};

TStockInfoLoader::TStockInfoLoader() : TSideTableLoader(QStringLiteral("Stock figures"), QStringLiteral("rtStockItem.DBF"))
{
}

TStockInfoLoader::~TStockInfoLoader()
{
    Stop();
}

void TStockInfoLoader::ClearRows()
{
    FRows.clear();
}

void TStockInfoLoader::ReadRows(TTable &table, const std::function<bool()> &counted)
{
    for (; !table.Eof(); table.Next()) {
        FRows.push_back(TRow::Read(table, true));
        if (!counted())
            return;
    }
}

void TStockInfoLoader::AttachRows(TProductsList &products)
{
    for (const TRow &row : FRows)
        if (TProductInfo *product = FindProduct(products, row.PLU))
            row.CopyTo(*product);
}

bool TStockInfoLoader::BeginUpdate()
{
    FTable = std::make_unique<TTable>();
    try {
        if (OpenTable(*FTable, TableName())) {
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

void TStockInfoLoader::Update(TProductInfo *product)
{
    if (product && FTable && FTable->Active() && FTable->FindKey({product->PLU()}))
        TRow::Read(*FTable, false).CopyTo(*product);
}

void TStockInfoLoader::EndUpdate()
{
    FTable.reset();
}

void TStockInfoLoader::Update(int plu)
{
    TProductsList *products = ProductsList();
    TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    if (!product || !BeginUpdate())
        return;
    Update(product);
    EndUpdate();
}

// --- entrance definitions ---

struct TEntranceLoader::TRow {
    int PLU = 0;
    std::unique_ptr<TEntrance> Entrance;
};

TEntranceLoader::TEntranceLoader() : TSideTableLoader(QStringLiteral("Entrance definitions"), QStringLiteral("entrance.DBF"))
{
}

TEntranceLoader::~TEntranceLoader()
{
    Stop();
}

void TEntranceLoader::ClearRows()
{
    FRows.clear();
}

void TEntranceLoader::ReadRows(TTable &table, const std::function<bool()> &counted)
{
    for (; !table.Eof(); table.Next()) {
        TRow row;
        row.PLU = SideIntOf(table, "PLU");
        row.Entrance = std::make_unique<TEntrance>();
        row.Entrance->LoadFromDataSet(table);
        FRows.push_back(std::move(row));
        if (!counted())
            return;
    }
}

void TEntranceLoader::AttachRows(TProductsList &products)
{
    for (TRow &row : FRows) {
        TProductInfo *product = FindProduct(products, row.PLU);
        if (!product)
            continue;
        if (product->Entrance) {
            // The type description is not kept in the table.
            row.Entrance->SubsTypeDesc = product->Entrance->SubsTypeDesc;
        }
        product->Entrance = std::move(row.Entrance);
    }
}

void TEntranceLoader::Update(int plu)
{
    TProductsList *products = ProductsList();
    TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    if (!product)
        return;
    try {
        TTable table;
        if (!OpenTable(table, TableName()))
            return;
        table.SetIndexFieldNames(QStringLiteral("PLU"));
        if (!table.FindKey({plu}))
            return;
        if (!product->Entrance)
            product->Entrance = std::make_unique<TEntrance>();
        product->Entrance->LoadFromDataSet(table, false);
    } catch (const std::exception &e) {
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("Entrance of %1 could not be read: %2").arg(plu).arg(QString::fromUtf8(e.what())));
    }
}

// --- entrance resources ---

struct TEntranceResourceLoader::TLink {
    int PLU = 0, Resource = 0, Entrance = 0, TimeLimit = 0, LimitType = 0;

    static TLink Read(TTable &table)
    {
        return {SideIntOf(table, "PLU"), SideIntOf(table, "RESOURCE"), SideIntOf(table, "ENTRANCE"),
                SideIntOf(table, "TIMELIMIT"), SideIntOf(table, "LIMITTYPE")};
    }
    // A new entry of the product's list: the resource's values with the link's limits, or zeros
    // when the resource is unknown.
    void AppendTo(TProductInfo &product, const TEntranceResource *resource) const
    {
        auto &entry = *product.EntranceResourceList.emplace_back(std::make_unique<TEntranceResource>());
        if (!resource)
            return;
        entry.AssignResource(*resource);
        entry.Entrance = Entrance;
        entry.TimeLimit = TimeLimit;
        entry.LimitType = LimitType;
    }
};

namespace {
const QString EntranceResourceTable = QStringLiteral("entresource.DBF");
}

TEntranceResourceLoader::TEntranceResourceLoader()
    : TSideTableLoader(QStringLiteral("Entrance resources"), QStringLiteral("entdetail.DBF"))
{
}

TEntranceResourceLoader::~TEntranceResourceLoader()
{
    Stop();
}

void TEntranceResourceLoader::ClearRows()
{
    FLinks.clear();
    FResources.clear();
}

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

void TEntranceResourceLoader::ReadRows(TTable &table, const std::function<bool()> &counted)
{
    // The resources are few: read once, instead of a search per link.
    TTable resources(&table.Session());
    if (OpenTable(resources, EntranceResourceTable))
        for (resources.First(); !resources.Eof(); resources.Next()) {
            auto resource = std::make_shared<TEntranceResource>();
            resource->LoadFromDataSet(resources);
            if (!FResources.contains(resource->ID))
                FResources.insert(resource->ID, resource);
        }
    for (; !table.Eof(); table.Next()) {
        FLinks.push_back(TLink::Read(table));
        if (!counted())
            return;
    }
}

void TEntranceResourceLoader::AttachRows(TProductsList &products)
{
    // A product's list is made anew by each full pass, so a second pass does not double it.
    QSet<TProductInfo *> met;
    for (const TLink &link : FLinks) {
        TProductInfo *product = FindProduct(products, link.PLU);
        if (!product || !product->IsTicket())
            continue;
        if (!met.contains(product)) {
            met.insert(product);
            product->EntranceResourceList.clear();
        }
        link.AppendTo(*product, FResources.value(link.Resource).get());
    }
}

void TEntranceResourceLoader::Update(int plu)
{
    TProductsList *products = ProductsList();
    TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
    if (!product)
        return;
    try {
        TTable links, resources;
        if (!OpenTable(links, TableName()))
            return;
        const bool haveResources = OpenTable(resources, EntranceResourceTable);
        product->EntranceResourceList.clear();
        for (links.First(); !links.Eof(); links.Next()) {
            const TLink link = TLink::Read(links);
            if (link.PLU != plu)
                continue;
            const auto resource = haveResources ? GetEntranceResource(link.Resource, resources) : nullptr;
            link.AppendTo(*product, resource.get());
        }
    } catch (const std::exception &e) {
        if (TLogger *logger = Logger())
            logger->LogError(QStringLiteral("Entrance resources of %1 could not be read: %2").arg(plu).arg(QString::fromUtf8(e.what())));
    }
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
TSideTableLoaders TheSideLoaders;

template <class T>
T *SharedSideLoader(std::unique_ptr<T> &loader, QString TDravikData::*folder)
{
    if (!loader) {
        loader = std::make_unique<T>();
        loader->SetFolder(DataModuleFolder(folder));
    }
    return loader.get();
}

} // namespace

TItemSupplyLoader *ItemSupplyLoader()
{
    const bool made = !TheSideLoaders.ItemSupply;
    TItemSupplyLoader *loader = SharedSideLoader(TheSideLoaders.ItemSupply, &TDravikData::RetailPath);
    if (made)
        loader->StockPath = DataModuleFolder(&TDravikData::StockPath);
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

void StartSideTableLoaders(TProductsList *products)
{
    ItemSupplyLoader()->StartLoad(products);
    BarcodesLoader()->StartLoad(products);
    StockInfoLoader()->StartLoad(products);
    EntranceLoader()->StartLoad(products);
    EntranceResourceLoader()->StartLoad(products);
}

void FreeSideTableLoaders()
{
    TheSideLoaders = TSideTableLoaders();
}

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
