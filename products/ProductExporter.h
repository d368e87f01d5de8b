#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TKeyGen;
class TProductInfo;
class TTable;
class TTableChange;
class TCodePage;

// The product text file: one product per line with its stock item, its preferred supply
// condition and one barcode, every value followed by ";", lines ended by CR LF, 8-bit text in
// the product table's code page. Other programs read and write it, so its form is fixed.
namespace ProductText {
// Line breaks inside a value: CR LF as "\n", a lone CR as "\r", a lone LF as "\l".
QString Pack(const QString &value);
// The reverse, letters in either case.
QString Unpack(const QString &value);
// The values of a line, unpacked; the ";" after the last value gives no empty value.
QStringList SplitLine(QStringView line);
// Flag names that stand in the header in place of the product's function flags.
const QStringList &FlagNames();
} // namespace ProductText

// A product text file as read: the header's names and the lines that fit it, kept as views into
// the decoded text and split only when used (a file of 50,000 products holds some ten million
// values, and a string of its own for each would cost more than the whole import).
class TProductTextFile {
public:
    QStringList Header;
    QStringList Rejected;
    qsizetype LineCount() const { return qsizetype(FLines.size()); }
    QStringView Line(qsizetype row) const { return FLines[size_t(row)]; }
    // A line's values, unpacked.
    QStringList Values(qsizetype row) const { return ProductText::SplitLine(Line(row)); }

private:
    friend class TProductExporter;
    QString FText;
    std::vector<QStringView> FLines;
};

// Writes products to a product text file and reads such files back into the product, stock-item,
// supply and barcode tables. Shared by the products page through ProductExporter().
class TProductExporter {
public:
    // Opens the four tables of the data and retail folders; throws when one can not be opened.
    TProductExporter(const QString &dataPath, const QString &retailPath);
    ~TProductExporter();
    TProductExporter(const TProductExporter &) = delete;
    TProductExporter &operator=(const TProductExporter &) = delete;

    // Asks for the file (false when cancelled), then starts a buffer with the header.
    bool StartExport();
    bool StartExport(const QString &fileName);
    // Appends the product's line; false when its row is not in the product table.
    bool ExportProduct(int plu);
    bool ExportProduct(const TProductInfo &product);
    // Writes the buffer when it holds a product. False (with the error shown) when the file can
    // not be written; nothing half-written is left.
    bool CloseExport();
    // Values of the lines exported so far that hold the separator, as "product: field" texts.
    const QStringList &ExportWarnings() const { return FWarnings; }
    QString HeaderLine() const;

    // The whole import: asks for the file, shows it in the viewer and imports on "Next".
    void ImportData();
    void ImportData(const QString &fileName);
    // Reads a product text file: header names and the lines. Lines whose number of values
    // differs from the header are left out and named in `Rejected`. False with the message
    // shown when the file can not be read or is no product text file.
    bool LoadFile(const QString &fileName, TProductTextFile &file);
    // Imports one line (values in header order) as one change of the product's rows: 0 done, 1 done
    // with warnings, -1 failed (nothing of the line written). `message` gets the warnings or the
    // error, each line ended by CR LF.
    int ImportLine(const QStringList &header, const QStringList &values, QString &message);

    // Where the file names come from; a file dialog unless replaced (tests).
    std::function<QString()> AskExportFile;
    std::function<QString()> AskImportFile;
    // The record-ID generator for new products, supply conditions and barcodes; the data
    // module's when null.
    TKeyGen *KeyGen = nullptr;
    // Shows the lines left out of an import; the log window unless replaced (tests).
    std::function<void(const QStringList &)> ShowLog;

private:
    // What each header column writes, found once per header.
    struct TImportColumn {
        enum TKind { None, Plu, Flag, Product, Stock, SupplyId, Supply, Barcode, BarcodeField } Kind = None;
        int Field = -1;   // the field's index (-1: the table lacks it); the bit number of a flag
    };
    struct TImportColumns {
        QStringList Header;
        std::vector<TImportColumn> Columns;
        bool HasSupply = false;
    };
    const TImportColumns &ColumnsOf(const QStringList &header);
    template <typename TSetFields>
    void ImportSupply(const TImportColumns &columns, const QStringList &values, int plu, bool existing, TKeyGen *keyGen,
                      QString &message, bool &warned, const TSetFields &setFields, bool anySupplyValue, TTableChange &change);

    TImportColumns FColumns;
    std::unique_ptr<TTable> FProducts, FStock, FSupply, FBarcodes;
    QString FRetailPath;
    QString FFileName;
    QList<QByteArray> FLines;
    QStringList FWarnings;
    bool FBarcodeByCode = false;
    const TCodePage &CodePage() const;
    void UseBarcodeIndex(bool byCode);
    void RefreshTables();
};

// The exporter of the products page, made on first use; null when its tables can not be opened
// (the error has been shown).
TProductExporter *ProductExporter();
void DestroyExporter();
