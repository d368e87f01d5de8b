#pragma once
#include "foundation/DocumentSave.h"
#include "foundation/qBaseClasses.h"
#include "foundation/qDataSources.h"

#include <QDate>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>
#include <vector>

class TKeyGen;
class TPackage;
class TPackageList;
class TProductInfo;
class TProductsList;
class TTable;
class TTransDoc;

// A stock transfer that can not be read or written; the text names the table and the reason.
class ETransferError : public Exception {
public:
    using Exception::Exception;
};

// One line of a transfer: a product and the quantities, all in the product's base unit. The
// package only changes how the quantities are shown and entered.
class TTransItem : public TqObject {
public:
    // Grid columns.
    enum : int {
        tcPLU = 1, tcArticle, tcName, tcBarcode, tcSrcQty, tcToMove, tcDstQty, tcMaxDst, tcAdvise, tcPackage,
    };

    TProductInfo *Product = nullptr;
    int SrcQty = 0;
    int DstQty = 0;
    int MaxDst = 0;
    int ToMove = 0;
    int Advise = 0;

    TPackage *Package() const { return FPackage; }
    int GetPackageID() const;
    // Chooses the product's package with that ID; any other ID leaves the line in the base unit.
    void SetPackageID(int packageID);
    // The product's packages (they belong to the document's package list).
    const std::vector<TPackage *> &Packages() const { return FPackages; }
    void AddPackage(TPackage *package) { FPackages.push_back(package); }

    QVariant GetValue(int valueIndex) const override;
    void SetValue(int valueIndex, const QVariant &value) override;

    // A line without a quantity to move takes the advice, rounded up to whole packages.
    void UpdateToAdvise();
    // The pick list of the package cell: the sale unit (0), then each package (its ID).
    void LoadPackages(QStringList &names, std::vector<int> &ids) const;

    // A base quantity counted in the chosen package: Null for 0, partly filled packages count whole.
    QVariant CountPackValue(int quantity) const;

private:
    TTransDoc *Doc() const;
    TPackage *FPackage = nullptr;
    std::vector<TPackage *> FPackages;
};

// A transfer being edited: the header and its lines, keyed by PLU.
class TTransDoc : public TqObjectList {
public:
    TTransDoc();

    int ID = 0;
    int SrcID = 0;
    QString SrcPath, SrcName;
    int SrcType = 0;
    int DstID = 0;
    QString DstPath, DstName;
    int DstType = 0;
    int State = 0;
    // The stored header as loaded or last saved: a save refuses a transfer changed elsewhere since.
    TDocumentVersion Version;
    // The keys (StockID, ItemID) of the stored lines that loading left out (their product unknown
    // or deleted): a save keeps those rows as they are.
    QSet<QPair<int, int>> NotLoaded;

    // What lines are made from; set by the document's user, none of them owned.
    TProductsList *Products = nullptr;
    const TPackageList *PackageList = nullptr;
    bool TransPack = false;                         // new lines start in the default package
    std::function<QString(int)> UnitName;           // the sale unit's name of a unit ID

    TTransItem *Items(int index) const { return static_cast<TTransItem *>(TqObjectList::Items(index)); }
    TTransItem *FindItem(int plu) { return static_cast<TTransItem *>(FindKey(plu)); }
    // The line of the product: the one there, or a new one; none for an unknown or deleted product.
    TTransItem *AddItem(int plu);
};

// The grid of a transfer; it sorts on the values shown.
class TTransSource : public TqDataSource {
public:
    explicit TTransSource(TTransDoc *doc = nullptr, QObject *parent = nullptr);
};

// The header row of a stored transfer.
struct TTransferHeader {
    int ID = 0;
    int FromID = 0, ToID = 0;
    QString FromPath, ToPath;
    int State = 0;
    QDate Date;
    int UserID = 0;
    bool PosUser = false;
    int PosID = 0;
    QTime ActionTime;
    int StockHandled = 0;
};

// Who saves a transfer.
struct TTransferWriter {
    int UserID = 0;
    int StationID = 0;
};

// The transfer tables of the stock folder (Transfer.db, TransDtl.DB). Their ID is either an
// auto-increment field or a number from the record-ID generator of the data folder.
class TTransferTables {
public:
    // Opens and checks both tables; raises ETransferError "Can not open the transfer tables.
    // Reason: <table>: ..." when one does not open or does not fit.
    TTransferTables(const QString &stockFolder, const QString &dataFolder);
    ~TTransferTables();
    TTransferTables(const TTransferTables &) = delete;
    TTransferTables &operator=(const TTransferTables &) = delete;

    bool AutoIncrementID() const { return FAutoInc; }
    bool HasPackageField() const { return FHasPackage; }

    // Writes the header and replaces the transfer's lines by the lines with a quantity to move, or
    // by every line when `detailed`, as one change through the document layer, the header and its
    // state last; returns the ID, which the document takes with the version written. A new
    // transfer takes its number for good first and clears rows found under it; a stored one is
    // refused when its header is no longer the one the document read (accepted, deleted or saved
    // elsewhere meanwhile). Stored lines the document did not load stay. A failure raises
    // ETransferError "Can not save the transfer. Reason: <table>: ..." with the stored rows as
    // they were.
    int Save(TTransDoc &doc, bool detailed, const TTransferWriter &writer);
    // The header of a transfer; false when there is none.
    bool ReadHeader(int id, TTransferHeader &header);
    // Fills the document with the transfer and its lines (products that no longer exist or are
    // deleted left out, their keys kept in NotLoaded) and the header's version; false when there
    // is no such transfer.
    bool Load(int id, TTransDoc &doc);
    // Every header, in ID order.
    std::vector<TTransferHeader> Headers();

    TTable &HeaderTable() { return *FHeader; }
    TTable &LinesTable() { return *FLines; }

private:
    void ReadCurrent(TTransferHeader &header);
    // The number of a new transfer: from the table's own counter when ID is an auto-increment
    // field, else from the record-ID generator, accepted at once; past every ID of the table.
    int NewNumber();
    std::unique_ptr<TTable> FHeader, FLines;
    std::unique_ptr<TKeyGen> FKeyGen;
    bool FAutoInc = false;
    bool FHasPackage = false;
};

namespace TransferTables {
constexpr const char *HeaderTableName = "Transfer.db";
constexpr const char *LinesTableName = "TransDtl.DB";
// The header's fields a save sets every time: together with State, what tells one stored
// version of a transfer from the next.
const QStringList &StampFields();
// Why a copy of a transfer is no longer the stored one, by the state stored now (-1: no header).
QString ChangedMeanwhile(int storedState);
} // namespace TransferTables

// Makes the two empty transfer tables in the stock folder: `ID` auto-increment as the tills make
// it, or integer; `PackageID` only with `withPackage`.
void CreateTransferTables(const QString &stockFolder, bool autoIncrementID, bool withPackage = true);
