#pragma once
#include "foundation/qGridModel.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TPackageInfo;
class TProductInfo;
class TSession;

// The supply packages of the stock seek: every supply condition (rtItemSupply.DBF) of the products
// valid here, and those of the one product shown. The package names (rtProdPack.DBF) are read at
// once; the conditions by LoadData, which the loader thread runs. Until the loader has been joined
// the loaded entries belong to it: the owner reads them (SeekPackages) only afterwards.
class TSeekPackageList {
public:
    // Reads the package names of rtProdPack.DBF in `retailFolder`; a table that is missing or can
    // not be read leaves the names (or the rest of them) empty.
    explicit TSeekPackageList(const QString &retailFolder);
    ~TSeekPackageList();
    TSeekPackageList(const TSeekPackageList &) = delete;
    TSeekPackageList &operator=(const TSeekPackageList &) = delete;

    const QString &RetailFolder() const { return FRetailFolder; }
    // The name of a package ID; empty when unknown.
    QString PackageName(int packageID) const { return FPackageNames.value(packageID); }

    // Reads rtItemSupply.DBF of the retail folder in `session`, appending one entry per row of a
    // product in `validPLUs` (rows marked deleted too), in table order. Stops when `cancelled`
    // turns true; an error ends the reading with what was read so far kept.
    void LoadData(TSession &session, const QSet<int> &validPLUs, const std::atomic<bool> &cancelled);

    // Shows the entries of the product, in load order; none for null.
    void SeekPackages(const TProductInfo *product);
    int Count() const { return int(FShown.size()); }
    TPackageInfo *Items(int index) const { return FShown.at(size_t(index)); }
    // Every loaded entry, in load order.
    int LoadedCount() const { return int(FDataList.size()); }

private:
    QString FRetailFolder;
    QHash<int, QString> FPackageNames;
    std::vector<std::unique_ptr<TPackageInfo>> FDataList;
    QHash<int, std::vector<int>> FByPLU;   // product -> indexes into FDataList, in load order
    std::vector<TPackageInfo *> FShown;
};

// The package grid's model over the shown entries: 1 package name, 2 article, 3 units per package,
// 4 net price, 10 preferred.
class TSeekPackageSource : public TqGridModel {
public:
    explicit TSeekPackageSource(TSeekPackageList &list, QObject *parent = nullptr);
    // Shows the list's entries again (after SeekPackages).
    void Reload() { ResetRows(); }

protected:
    int GridRecordCount() const override;
    QVariant GridValue(int record, int itemHandle) const override;
    void GridSetValue(int, int, const QVariant &) override {}

private:
    TSeekPackageList &FList;
};

// Fills a package list on its own thread, with a table-layer session and a table handle of its
// own. It touches no widget and no shared list: what it needs of the product list (the products
// valid here) is handed over when it is made. The owner polls Done and then joins; freeing it asks
// it to stop and joins. A plain thread: its end and the join are what the owner's reads of the
// list wait for, and a thread sanitizer sees both.
class TPackageLoad {
public:
    TPackageLoad(int id, TSeekPackageList &list, QSet<int> validPLUs);
    ~TPackageLoad();
    TPackageLoad(const TPackageLoad &) = delete;
    TPackageLoad &operator=(const TPackageLoad &) = delete;

    int ID() const { return FID; }
    void Start();
    // Asks the loading to stop at the next row.
    void Cancel() { FCancelled = true; }
    // The loading has ended; Join then returns at once.
    bool Done() const { return FDone.load(std::memory_order_acquire); }
    // Waits for the thread's end.
    void Join();

private:
    void Run();

    int FID;
    TSeekPackageList &FList;
    const QSet<int> FValidPLUs;
    std::atomic<bool> FCancelled{false}, FDone{false};
    std::thread FThread;
};
