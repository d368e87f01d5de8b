#include "products/ProductPackages.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"

#include <QFile>
#include <algorithm>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <time.h>

namespace ProductPackagesDetail {

const QString ProdPackName = QStringLiteral("rtProdPack.DBF");

Money MoneyOf(TField &field)
{
    return Money::FromDouble(field.AsFloat());
}

std::unique_ptr<TProductPackageList> SharedPackages;

// What shows that the package table was written since it was read: the identity, size and times
// of its file. Times advance in clock ticks, so a file written within a tick of being looked at
// may be written again without a new time: such a look is not trusted at the next call.
struct TPackStamp {
    qint64 Device = -1, Inode = -1, Size = -1, Modified = 0, Changed = 0;
    bool Racy = true;

    static TPackStamp Of(const QString &path)
    {
        TPackStamp stamp;
        struct stat info {};
        if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
            stamp.Racy = false;   // no file: the list is empty until one appears
            return stamp;
        }
        stamp.Device = qint64(info.st_dev);
        stamp.Inode = qint64(info.st_ino);
        stamp.Size = qint64(info.st_size);
        stamp.Modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        stamp.Changed = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 nowNs = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
        stamp.Racy = nowNs - std::max(stamp.Modified, stamp.Changed) < RacyNs;
        return stamp;
    }
    bool SameFile(const TPackStamp &other) const
    {
        return !Racy && Device == other.Device && Inode == other.Inode && Size == other.Size && Modified == other.Modified
               && Changed == other.Changed;
    }

private:
    static constexpr qint64 RacyNs = 20'000'000;
};

struct TSharedPackageList {
    QString Folder;
    TPackStamp Stamp;
    std::shared_ptr<const TPackageList> List;
};

std::mutex SharedPackageListLock;
std::unique_ptr<TSharedPackageList> SharedPackageListOf;

QString PackageTablePath(const QString &retailFolder)
{
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(ProdPackName);
    try {
        return table.FullPath();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace ProductPackagesDetail

using namespace ProductPackagesDetail;

// --- TPackageList ---

TPackageList::TPackageList(const QString &dataFolder)
    : FTable(std::make_unique<TTable>())
{
    FTable->SetDatabaseName(dataFolder);
    FTable->SetTableName(ProdPackName);
}

TPackageList::~TPackageList() = default;

void TPackageList::Load(int plu)
{
    FItems.clear();
    FIndexed = false;
    try {
        FTable->SetReadOnly(true);
        FTable->Open();
        if (plu != 0) {
            FTable->SetIndexFieldNames(FTable->Fields(PP_PLU).FieldName());
            FTable->SetRange({plu}, {plu});
        }
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            if (FTable->Fields(PP_LEVEL).AsInteger() != 0)
                continue;
            auto package = std::make_unique<TPackage>();
            package->ID = FTable->Fields(PP_ID).AsInteger();
            package->PLU = FTable->Fields(PP_PLU).AsInteger();
            package->Name = FTable->Fields(PP_NAME).AsString().trimmed();
            package->Qty = FTable->Fields(PP_QTY).AsInteger();
            package->ItemsQty = FTable->Fields(PP_IQTY).AsInteger();
            package->Contain = FTable->Fields(PP_CONTAIN).AsInteger();
            package->Width = MoneyOf(FTable->Fields(PP_WIDTH));
            package->Height = MoneyOf(FTable->Fields(PP_HEIGHT));
            package->Depth = MoneyOf(FTable->Fields(PP_DEPTH));
            package->Weight = MoneyOf(FTable->Fields(PP_WEIGHT));
            package->Default = FTable->FieldCount() > PP_DEF && FTable->Fields(PP_DEF).AsBoolean();
            package->NotOrderable = FTable->FieldCount() > PP_NOTORDER && FTable->Fields(PP_NOTORDER).AsBoolean();
            package->RecNo = FTable->RecNo();
            Adopt(package.get());
            FItems.push_back(std::move(package));
        }
        // As Add puts them, in one sort: inserting each in place is quadratic over a shop's packages.
        std::stable_sort(FItems.begin(), FItems.end(), [](const auto &a, const auto &b) { return a->ItemsQty < b->ItemsQty; });
    } catch (const std::exception &e) {
        FItems.clear();
        Logger()->LogError(QStringLiteral("The packages of product %1 could not be read: %2").arg(plu).arg(QString::fromUtf8(e.what())));
    }
    FTable->Close();
    FTable->SetIndexFieldNames(QString());
    FTable->SetReadOnly(false);
}

void TPackageList::Index() const
{
    if (FIndexed)
        return;
    FByID.clear();
    FByPLU.clear();
    for (const auto &package : FItems) {
        FByID.emplace(package->ID, package.get());   // the first of equal IDs, as a walk finds it
        FByPLU[package->PLU].push_back(package.get());
    }
    FIndexed = true;
}

TPackage *TPackageList::GetPack(int id) const
{
    Index();
    const auto at = FByID.find(id);
    return at != FByID.end() ? at->second : nullptr;
}

const std::vector<TPackage *> &TPackageList::PackagesOf(int plu) const
{
    static const std::vector<TPackage *> none;
    Index();
    const auto at = FByPLU.find(plu);
    return at != FByPLU.end() ? at->second : none;
}

void TPackageList::Adopt(TPackage *package)
{
    package->ID.FList = this;
    package->PLU.FList = this;
    FIndexed = false;
}

TPackageKey &TPackageKey::operator=(int value)
{
    if (value != FValue && FList)
        FList->FIndexed = false;
    FValue = value;
    return *this;
}

int TPackageList::Add(std::unique_ptr<TPackage> package)
{
    const auto at = std::upper_bound(FItems.begin(), FItems.end(), package->ItemsQty,
                                     [](int items, const auto &other) { return items < other->ItemsQty; });
    const auto index = at - FItems.begin();   // before the insert, which may move the items
    Adopt(package.get());
    FItems.insert(at, std::move(package));
    return int(index);
}

bool TPackageList::GetChanged() const
{
    return FChanged || std::any_of(FItems.begin(), FItems.end(), [](const auto &package) { return package->ID == 0; });
}

namespace ProductPackagesDetail {

int NewPackageID(TKeyGen &keyGen, const QString &name)
{
    const int id = keyGen.GetNewID(KG_PACKAGE_ID);
    // A package written with ID 0 could never be told from the others again.
    if (id == 0 || !keyGen.AcceptNewKey()) {
        keyGen.CancelKey();
        throw Exception(QStringLiteral("No new ID could be had for the package %1.").arg(name));
    }
    return id;
}

} // namespace ProductPackagesDetail

void TPackage::SaveToDataSet(TTable &table, TKeyGen &keyGen)
{
    if (ID == 0)
        ID = ProductPackagesDetail::NewPackageID(keyGen, Name);
    if (table.State() == dsBrowse)
        table.Edit();
    PostOrCancel(table, [&] { FillRow(table); });
}

void TPackage::StageToDataSet(TTable &table, TKeyGen &keyGen, TTableChange &change)
{
    if (ID == 0)
        ID = ProductPackagesDetail::NewPackageID(keyGen, Name);
    if (table.State() == dsBrowse)
        table.Edit();
    StageOrCancel(table, change, [&] { FillRow(table); });
}

void TPackage::FillRow(TTable &table) const
{
    table.Fields(PP_ID).SetAsInteger(ID);
    table.Fields(PP_PLU).SetAsInteger(PLU);
    table.Fields(PP_NAME).SetAsString(Name);
    table.Fields(PP_QTY).SetAsInteger(Qty);
    table.Fields(PP_CONTAIN).SetAsInteger(Contain);
    table.Fields(PP_IQTY).SetAsInteger(ItemsQty);
    table.Fields(PP_WIDTH).SetAsFloat(Width.ToDouble());
    table.Fields(PP_HEIGHT).SetAsFloat(Height.ToDouble());
    table.Fields(PP_DEPTH).SetAsFloat(Depth.ToDouble());
    table.Fields(PP_WEIGHT).SetAsFloat(Weight.ToDouble());
}

void TPackageList::xSave(int plu, TKeyGen &keyGen)
{
    try {
        FTable->Close();
        FTable->SetReadOnly(false);
        FTable->Open();
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("The packages of product %1 can not be saved: %2").arg(plu).arg(QString::fromUtf8(e.what())));
        return;
    }
    struct TCloser {
        TTable &Table;
        ~TCloser() { Table.Close(); }
    } closer{*FTable};
    // Only the rows the list was loaded from (level 0), matched by ID: the purchasing levels of
    // the same product are not the list's to overwrite.
    FTable->SetIndexFieldNames(FTable->Fields(PP_PLU).FieldName());
    FTable->SetRange({plu}, {plu});
    std::map<int, qint64> rowOf;
    for (FTable->First(); !FTable->Eof(); FTable->Next())
        if (FTable->Fields(PP_LEVEL).AsInteger() == 0)
            rowOf.emplace(FTable->Fields(PP_ID).AsInteger(), FTable->RecNo());
    TTableChange change(QStringLiteral("packages of product %1").arg(plu));
    for (const auto &package : FItems) {
        package->PLU = plu;
        const auto row = package->ID != 0 ? rowOf.find(package->ID) : rowOf.end();
        if (row != rowOf.end()) {
            FTable->SetRecNo(row->second);
            rowOf.erase(row);
        } else {
            FTable->Append();
        }
        package->StageToDataSet(*FTable, keyGen, change);
    }
    for (const auto &[id, recNo] : rowOf)
        change.Delete(*FTable, recNo);
    change.Commit();
    FChanged = false;
}

// --- TProductPackage ---

void TProductPackage::LoadFromDataSet(TTable &dataSet)
{
    SetID(dataSet.Fields(PP_ID).AsInteger());
    SetName(dataSet.Fields(PP_NAME).AsString().trimmed());
    FPLU = dataSet.Fields(PP_PLU).AsInteger();
    FQty = dataSet.Fields(PP_QTY).AsInteger();
    FItems = dataSet.Fields(PP_IQTY).AsInteger();
    FContainerID = dataSet.Fields(PP_CONTAIN).AsInteger();
    FDefault = dataSet.FieldCount() > PP_DEF && dataSet.Fields(PP_DEF).AsBoolean();
}

// --- TProductPackageList ---

TProductPackageList::TProductPackageList(const QString &retailFolder, const QString &dataFolder, TKeyGen *keyGen)
    : TqDBObjectList(ItemClassOf<TProductPackage>()), FTable(std::make_unique<TTable>()), FDataFolder(dataFolder), FKeyGen(keyGen)
{
    FTable->SetDatabaseName(retailFolder);
    FTable->SetTableName(ProdPackName);
    FTable->Open();
    FTable->SetIndexFieldNames(FTable->Fields(PP_ID).FieldName());
    FDefaultEnabled = FTable->FieldCount() > PP_DEF;
    SetDataSet(FTable.get());
}

TProductPackageList::~TProductPackageList() = default;

bool TProductPackageList::CheckLoaded()
{
    const bool held = Count() > 0;
    if (!held)
        LoadFromDataSet(*FTable);
    return held;
}

TProductPackage *TProductPackageList::FindByPLU(int plu) const
{
    if (!FDefaultEnabled)
        return nullptr;
    for (int i = 0; i < Count(); ++i)
        if (auto *package = static_cast<TProductPackage *>(Items(i)); package->PLU() == plu)
            return package;
    return nullptr;
}

TProductPackage *TProductPackageList::GetDefaultPackage(int plu) const
{
    TProductPackage *package = FindByPLU(plu);
    return package && package->Default() ? package : nullptr;
}

int TProductPackageList::CreateDefaultPackage(int plu, int saleUnitID)
{
    if (!FKeyGen)
        return 0;
    try {
        if (!FTable->Active())
            FTable->Open();
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("The package table could not be opened: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!FTable->Active() || !FDefaultEnabled)
        return 0;
    TUnitsList units;
    units.LoadFromFolder(FDataFolder);
    auto package = std::make_unique<TProductPackage>();
    package->FPLU = plu;
    package->FQty = 1;
    package->FDefault = true;
    package->SetName(units.UnitName(saleUnitID).toUpper());
    try {
        package->SetID(FKeyGen->GetNewID(ProdPackName, QStringLiteral("RetailDir")));
        FTable->Append();
        const QVariant values[] = {package->ID(), 0, 0, plu, package->Name(), 1, 1, 0, 0.0, 0.0, 0.0, 0.0, true, false};
        for (int i = 0; i < FTable->FieldCount() && i <= PP_NOTORDER; ++i)
            FTable->Fields(i).SetValue(values[i]);
        FTable->Post();
    } catch (const std::exception &e) {
        if (FTable->State() == dsInsert)
            FTable->Cancel();
        Logger()->LogError(QStringLiteral("The default package of product %1 could not be written: %2").arg(plu).arg(QString::fromUtf8(e.what())));
        return 0;
    }
    const int id = package->ID();
    Add(std::move(package));
    return id;
}

TProductPackageList *ProductPackageList()
{
    if (!SharedPackages) {
        const TDravikData &data = DravikSettings();
        SharedPackages = std::make_unique<TProductPackageList>(data.RetailPath.isEmpty() ? data.DataPath : data.RetailPath,
                                                               data.DataPath, KeyGenerator());
    }
    return SharedPackages.get();
}

void FreeProductPackageList()
{
    SharedPackages.reset();
    const std::lock_guard lock(SharedPackageListLock);
    SharedPackageListOf.reset();
}

std::shared_ptr<const TPackageList> SharedPackageList(const QString &retailFolder)
{
    const std::lock_guard lock(SharedPackageListLock);
    // Looked at before reading, so that a write while reading shows at the next call.
    const TPackStamp now = TPackStamp::Of(PackageTablePath(retailFolder));
    auto &shared = SharedPackageListOf;
    if (shared && shared->Folder == retailFolder && shared->Stamp.SameFile(now))
        return shared->List;
    auto list = std::make_shared<TPackageList>(retailFolder);
    list->Load(0);
    list->GetPack(0);   // builds the indexes now: lookups through the shared list change nothing
    shared = std::make_unique<TSharedPackageList>(TSharedPackageList{retailFolder, now, list});
    return list;
}

void OpenProdPackTable(TTable &table, TProductsList *list, bool onAsk)
{
    if (onAsk && list) {
        list->OpenProdPackTableOnAsk([&table, list] { OpenProdPackTable(table, list); });
        return;
    }
    try {
        if (!table.Exists())
            return;   // an installation without packages
        if (!table.Active())
            table.Open();
    } catch (const std::exception &e) {
        Logger()->LogError(QStringLiteral("The package table could not be opened; every stock product counts as orderable: %1")
                               .arg(QString::fromUtf8(e.what())));
        return;
    }
    if (list)
        list->ProdPackTable = &table;
}

void CloseProdPackTable(TProductsList *list)
{
    if (list)
        list->OpenProdPackTableOnAsk({});
    if (!list || !list->ProdPackTable)
        return;
    list->ProdPackTable->Close();
    list->ProdPackTable = nullptr;
}
