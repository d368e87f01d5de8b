#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TKeyGen;
class TProductInfo;
class TTable;
class TTableChange;

// The rows of a product copy, as a failure names them.
enum class TProductCopyStep { Product, Picture, Stock, Supply, Package };

struct TProductCopyResult {
    int NewPLU = 0;         // 0 when nothing was written
    QStringList Failures;   // "Can not ... Reason: ...", the step that failed
};

// Copies a product's rows to a new product number: the product row (name empty, change stamp
// now), its first picture row, its first stock row with the stock figures at 0, and its preferred
// supply row with a new copy of that row's package chain. Barcodes belong to one product and are
// not copied. Every row is written in one change, the product row last: the copy is there whole
// or not at all, also when the process is killed half way. The new numbers are taken for good
// before the change, so a failure leaves a gap in them, never a number used twice. A side table
// that does not exist has nothing to copy.
class TProductCopier {
public:
    TProductCopier(QString dataPath, QString retailPath, TKeyGen &keyGen, QString userName);
    virtual ~TProductCopier();

    TProductCopyResult CopyRows(int plu);
    // Copies the chain of packages that `sourceID` starts (each holding the next by CONTAIN_ID)
    // for `newPLU`, as one change; the copy of the source package, 0 when none was made. A chain
    // that comes back on itself ends at the first package seen twice.
    int CopyPackage(int sourceID, int newPLU);

protected:
    // Called just before each row is given to the change (tests make a step fail here).
    virtual void BeforePost(TProductCopyStep) {}

private:
    using TRowValues = std::vector<QVariant>;
    // The chain of packages `sourceID` starts, outermost first.
    std::vector<TRowValues> ReadPackageChain(TTable &table, int sourceID) const;
    // Gives `change` copies of the chain, innermost first, with new IDs; the outermost copy's ID.
    int StagePackages(TTable &table, const std::vector<TRowValues> &chain, int newPLU, TTableChange &change);
    // A new ID of `counter`, taken for good.
    int NewID(int counter);
    std::unique_ptr<TTable> OpenTable(const QString &folder, const QString &name) const;

    QString FDataPath, FRetailPath, FUserName;
    TKeyGen &FKeyGen;
};

// The page's "Create copy": copies the product's rows with the data module's generator, brings
// the copy into the product list with its side data and reports a failure in a box (a copy that
// failed wrote nothing). The copy, or null when no product row was written.
TProductInfo *CreateCopy(const TProductInfo &product);
