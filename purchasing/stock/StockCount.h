#pragma once
#include "foundation/DocumentSave.h"
#include "foundation/Money.h"
#include "purchasing/stock/StockCheck.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>

class TGroupsList;
class TProductsList;
class TStockRest;
class TTable;
class TTableChange;

// The stock counts of the stock folder: the header table rtStockCheck.DBF and one detail table
// StkChk_<ID>.DBF per count.
namespace StockCount {

QString HeaderTableName();
QString DetailTableName(int id);
// Why a copy of a count is no longer the stored one, by the state stored now (-1: no header).
QString ChangedMeanwhile(int storedState);

// What a new count starts from.
enum class TFill { StockRest, Empty, History };

// How the cost rules round: a new count to four decimals half away from zero; entry rounds up, away
// from zero, to the currency's decimals and starts the upmark modes from the line's price.
enum class TCostRounding { Creation, Entry };

// The cost figures of one product of Product.DBF (read by position) and rtStockItem.DBF.
struct TCostRow {
    int Mode = 0;
    int VatID = 0;
    QString Group;          // the group's ID as text
    Money FixedCost, JobCost, VarCostPercent, Upmark, Price1;
    std::optional<Money> AverageCost;   // N_COST of rtStockItem.DBF
};

// The products' cost figures, read once. Raises EStockCheckError naming Product.DBF when it does not read;
// rtStockItem.DBF missing leaves the average costs 0.
class TStockCountCosts {
public:
    TStockCountCosts(const QString &dataFolder, const QString &retailFolder, TProductsList *products = nullptr,
                     TGroupsList *groups = nullptr);
    bool Has(int plu) const { return FRows.contains(plu); }
    Money Price1(int plu) const { return FRows.value(plu).Price1; }
    // The cost per item; `salePrice` is the line's price for the upmark modes in entry.
    Money Cost(int plu, TCostRounding rounding, Money salePrice = Money()) const;
    // The rule itself, for one row; `supplierCost` is the product list's cost, `groupUpmark` the upmark of
    // the row's group.
    static Money Cost(const TCostRow &row, TCostRounding rounding, Money salePrice, Money supplierCost,
                      Money groupUpmark, int currencyDecimals);

private:
    QHash<int, TCostRow> FRows;
    TProductsList *FProducts;
    TGroupsList *FGroups;
};

// The folders and lists a count works with; the program's when left empty.
struct TFolders {
    QString Stock, Data, Retail;
    TProductsList *Products = nullptr;
    TGroupsList *Groups = nullptr;
    static TFolders Program();
};

// Makes a count through the document layer: the number (the highest + 1) read and the header row
// written under the header table's lock; the detail table first (in place of one a creation cut
// short left under that number), then its lines and the header row as one change, the header and
// its state last. Any failure leaves neither and raises EStockCheckError "Can not create the
// stock count. Reason: <table>: ...".
int CreateCount(const TFolders &folders, int location, const QString &description, TFill fill,
                const QDate &today = QDate::currentDate());

// The name recorded for the accepting user: first, middle and last name joined by blanks, else the
// log-on name; without a user "Supervisor" for user 0, else "unknown".
struct TUserNames {
    QString First, Middle, Last, Name;
};
QString AcceptingUser(const std::optional<TUserNames> &user, int userID);

// The folder of an accepted count's backup: <folder><year>/<month>/.
QString BackupFolder(const QString &detailFolder, const QDate &today);

// Lines of a count import file: code and whole quantity separated by tab, blank, comma or semicolon.
struct TImportEntry {
    QString Code;
    int Qty = 0;
    int Line = 0;   // its line in its file, as the messages about it name it
};
// Reads the files; a bad line logs "<file> : Bad format of line <n>".
std::vector<TImportEntry> ReadImportFiles(const QStringList &files, QStringList &log);

} // namespace StockCount

// One count opened for entry: its header, its lines and its detail table.
class TStockCountEntry {
public:
    explicit TStockCountEntry(const StockCount::TFolders &folders = StockCount::TFolders::Program());
    ~TStockCountEntry();

    // Loads the count; false when there is no such header row. A detail table another program holds
    // raises EStockCheckError "Cannot open document: It is being used by another person or program.";
    // a missing one leaves the count without lines.
    bool Open(int id);
    int ID() const { return FID; }
    int Location() const { return FLocation; }
    QString Description;
    QDate Date;
    bool ReadOnly() const { return FReadOnly; }
    TStockCheckData &Data() { return *FData; }

    // A line of the product at that price (the one there, or a new one valued from the stock rest).
    TStockCheckItem *AppendProduct(TProductInfo *product, Money salePrice);
    // One barcode read: adds (qty, 1 for 0) × the barcode's multiplier to the product's line. Returns
    // the problem ("Unknown barcode : ...", "Can not add product with PLU = ...") prefixed by
    // "LINE <n>:" when `line` is not 0; empty when the code was taken.
    QString ImportData(const QString &code, int qty, int line);

    // Writes the lines and the description as one change through the document layer: stored lines
    // written over only where they differ, rows this entry did not load kept (the detail table is
    // made when missing). A count that is no longer as this entry read it (accepted, closed or
    // deleted meanwhile, or its lines saved elsewhere) is refused. Raises EStockCheckError, with
    // the stored rows as they were.
    void Save();
    // Accepts: backs the detail table up as last saved (with every line when it holds none), then
    // keeps only the done lines and marks the header accepted, as one change through the document
    // layer, refused as Save is for a count changed elsewhere. `withoutBackup` answers whether to go
    // on when the backup fails. False when no line is done or the user declined.
    bool Accept(const QString &userName, const QDateTime &now,
                const std::function<bool(const QString &error)> &withoutBackup);

    // Where the scanner reads barcodes from; open only when rtBarcode.DBF is there.
    bool BarcodesOpen() const { return FBarcodesOpen; }

private:
    void ReadBarcodes();
    void OpenDetail(TTable &detail, const QString &operation);
    void OpenHeader(TTable &header, const QString &operation);
    // Begins `save` on the header and the detail table and holds the header: refused when the
    // count is not as this entry read it (its state, or the rows of its table).
    void Hold(TDocumentSave &save, TTable &detail);
    // The copy of the detail table for an acceptance; the error, or empty.
    QString BackUp(TTable &detail, const QDate &today);
    StockCount::TFolders FFolders;
    std::unique_ptr<TStockCheckData> FData;
    std::unique_ptr<StockCount::TStockCountCosts> FCosts;
    std::unique_ptr<TStockRest> FRest;
    struct TBarcode {
        int PLU = 0;
        int Qty = 0;
    };
    QHash<QString, TBarcode> FBarcodes;
    bool FBarcodesOpen = false;
    int FID = 0;
    int FLocation = 0;
    bool FReadOnly = false;
    // The count as read or last written: its header's state, and the rows of its table (a count's
    // header keeps no stamp of a change of its lines).
    TDocumentVersion FVersion;
    QByteArray FRowsSeen;
};
