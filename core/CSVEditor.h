#pragma once
#include "core/FormTallricDialog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QTableView;
class TTable;
class TqDataSource;
class TqObjectList;

// One line of a quantity file: a product code (a barcode) and its quantity. A line that could
// not be read has an empty code.
struct TCSVLine {
    QString Barcode;
    int Qty = 0;
    bool operator==(const TCSVLine &) const = default;
};

// The largest quantity a quantity-file line may hold, and the most units that the lines of one
// product may come to: what a stored quantity (a whole number of 32 bits) holds.
inline constexpr qint64 MaxFileQuantity = 2147483647;
// The longest line a quantity file may hold: a code, a quantity and a few words after them.
inline constexpr qsizetype MaxQuantityLineLength = 256;

// What is wrong with one line of a quantity file.
enum class TQuantityLineFault { None, Format, TooLong, Range };
// One line of a quantity file split into its code and whole-number quantity: words are separated
// by runs of tabs, blanks, commas and semicolons; words after the second are ignored. Format for a
// line without a code and a whole-number quantity, and for a code of control characters or of
// more than 48 characters; TooLong for a line of more than MaxQuantityLineLength characters; Range
// for a quantity beyond MaxFileQuantity either way.
TQuantityLineFault SplitQuantityLine(const QString &text, QString &code, int &qty);
// Reads a quantity file: one entry per line, a line that is not a code and a quantity being an
// empty entry named in `log` ("Bad format of line <n>", or why the line was refused). A file that
// begins with the UTF-8 byte-order mark is read as UTF-8 after it, any other as Windows-1252.
// False when the file cannot be read.
bool ReadQuantityFile(const QString &fileName, QList<TCSVLine> &lines, QStringList *log = nullptr);

// Adds `units` to `total`, worked out in 64 bits; false, with `total` untouched and the reason
// (translated) in `reason`, for units below 0 or a sum above MaxFileQuantity. The factors of
// `units` must each fit in 32 bits.
bool AddUnits(int &total, qint64 units, QString *reason = nullptr);
// The units a code of an import comes to, added to `units` (what its line holds already): the
// quantity (0 counts as 1) times the units the code stands for (0 counts as 1). False, with the
// reason, for a quantity below 0 and as AddUnits.
bool AddImportUnits(int &units, qint64 qty, qint64 perCode, QString *reason = nullptr);
// A count the user typed (packages or units) times the units of its package; false, with the
// reason, for a count below 0 or a product beyond MaxFileQuantity.
bool CountedUnits(qint64 count, qint64 perPackage, int &units, QString *reason = nullptr);

// The retail folder's barcode table (rtBarcode.DBF), read-only, ordered by barcode (C_BARCODE)
// so that FindKey takes a code. Raises when it can not be opened.
std::unique_ptr<TTable> OpenBarcodeTable(const QString &retailFolder);

// "CSV File": checks lines of barcodes and quantities before a document takes them. Each line is
// looked up in the retail folder's barcode table and then among the products; lines whose barcode
// or product is unknown, or which come to no items, are not accepted. The user may change the
// quantities and the marks. The source file is never written.
class TCSVEditor : public TFormTallricDialog {
public:
    // `retailFolder` holds rtBarcode.DBF; empty: the data module's retail folder.
    explicit TCSVEditor(QWidget *parent = nullptr, const QString &retailFolder = {});
    ~TCSVEditor() override;

    // One row per line, accepted, then checked.
    void SetLines(const QList<TCSVLine> &lines);
    // The accepted rows' barcodes and quantities, in the grid's order.
    QList<TCSVLine> AcceptedLines() const;
    // The numbers of those rows (their places in the list SetLines was given, from 1), in the same order.
    QList<int> AcceptedNumbers() const;
    int AcceptedCount() const;
    // What "OK" does: nothing while no row is accepted, else closes.
    void TryAccept();
    // Writes the grid to a spreadsheet file (".xlsx" is added when missing); raises on failure.
    void ExportTo(const QString &fileName) const;

    QTableView *Grid() const { return FGrid; }
    TqDataSource &DataSource() const { return *FSource; }
    TqObjectList &Rows() const { return *FRows; }

    // The grid keeps its layout (core/ViewLayout.h).

private:
    class TLineSource;
    void ValidateRow(class TCSVRow &row);
    void ExportToExcel();

    QString FRetailFolder;
    std::unique_ptr<TTable> FBarcodes;
    bool FBarcodesTried = false;
    std::unique_ptr<TqObjectList> FRows;
    std::unique_ptr<TqDataSource> FSource;
    QTableView *FGrid;
};

// Opens the lines in the editor. On "OK" the list holds the accepted lines and the answer is true;
// "Cancel" empties it. The file name is where the lines came from; it is not read or written.
// With `numbers`: the places, from 1, that the accepted lines had in the list given.
bool EditCSVFile(const QString &fileName, QList<TCSVLine> &list, QList<int> *numbers = nullptr);
