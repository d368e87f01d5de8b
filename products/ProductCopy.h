#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class TKeyGen;
class TProductInfo;
class TTable;

// The rows a product copy writes, in order.
enum class TProductCopyStep { Product, Picture, Stock, Supply, Package };

struct TProductCopyResult {
    int NewPLU = 0;         // 0 when no product row was written
    QStringList Failures;   // "Can not ... Reason: ...", one a failed step
};

// Copies a product's rows to a new product number: the product row (name empty, change stamp
// now), its first picture row, its first stock row with the stock figures at 0, and its preferred
// supply row with a new copy of that row's package chain. Barcodes belong to one product and are
// not copied. Each key is accepted after its row is posted and cancelled when the row could not
// be written, so the generator stays usable whatever fails. The product, picture and stock steps
// stop the copy when they fail; a supply row or package that cannot be written is reported and
// the copy goes on. A side table that does not exist has nothing to copy.
class TProductCopier {
public:
    TProductCopier(QString dataPath, QString retailPath, TKeyGen &keyGen, QString userName);
    virtual ~TProductCopier();

    TProductCopyResult CopyRows(int plu);
    // Copies the chain of packages that `sourceID` starts (each holding the next by CONTAIN_ID)
    // for `newPLU`, innermost first; the copy of the source package, 0 when none was made. A chain
    // that comes back on itself ends at the first package seen twice.
    int CopyPackage(int sourceID, int newPLU);

protected:
    // Called just before each row is posted (tests make a step fail here).
    virtual void BeforePost(TProductCopyStep) {}

private:
    bool CopyProductRow(int plu, TProductCopyResult &result);
    bool CopySideRow(TProductCopyStep step, const QString &tableName, int plu, int newPLU, TProductCopyResult &result);
    void CopySupplyRow(int plu, int newPLU, TProductCopyResult &result);
    std::unique_ptr<TTable> OpenTable(const QString &folder, const QString &name) const;

    QString FDataPath, FRetailPath, FUserName;
    TKeyGen &FKeyGen;
    QStringList *FPackageFailures = nullptr;
};

// The page's "Create copy": copies the product's rows with the data module's generator, brings
// the copy into the product list with its side data and reports a failed step in a box (a copy
// that stopped half-way is still loaded). The copy, or null when no product row was written.
TProductInfo *CreateCopy(const TProductInfo &product);
