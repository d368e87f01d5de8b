#pragma once
#include "purchasing/stock/StockReportSetup.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTime>
#include <QVariant>
#include <memory>
#include <vector>

class QWidget;
class TReport;
class TReportMemTable;
class TTable;

// One printed line of a transport document.
struct TTransportDocLine {
    int PLU = 0;
    QString ArticleName;   // empty when the product is not in PRODUCT.DBF
    QString prName;        // the long name (the short one without it); "PLU_<plu>" for an unknown product
    int QTY = 0;
    bool Filled = false;
    int Diff = 0;
};

// The document that travels with a stock transfer: "TransportDoc.fr3" for a transfer made in the
// back office, "StockLoad.fr3" for a stock load recorded at a till, each with the lines in the data
// set "frxDBDataset1" and the variables DateTime, StockFrom, StockTo, User, FromAddress and
// ToAddress (values, names without regard to case).
class TDataPrintTransportDoc {
public:
    explicit TDataPrintTransportDoc(TStockReportSetup setup);
    ~TDataPrintTransportDoc();
    TDataPrintTransportDoc(const TDataPrintTransportDoc &) = delete;
    TDataPrintTransportDoc &operator=(const TDataPrintTransportDoc &) = delete;

    // Set when a table did not open or fit at creation; ErrorText() then reads "Can not print the
    // transport document. Reason: <table>: ...". Nothing is printed then.
    bool HasErrors() const { return FHasErrors; }
    const QString &ErrorText() const { return FError; }
    bool UseLongName() const { return FUseLongName; }
    bool UseStockAddress() const { return FUseStockAddress; }

    // Reads transfer `id` with its lines in key order; false with ErrorText() "Document <id> not
    // found" when there is no such transfer, or the read error naming the table.
    bool Execute(int id);

    // The template's file name: "StockLoad.fr3" for a stock load made at a till, else "TransportDoc.fr3".
    QString TemplateName() const;
    const std::vector<TTransportDocLine> &Lines() const { return FLines; }
    std::shared_ptr<TReportMemTable> DataSet() const;
    // A variable by name (case ignored); false for a name that is none of the document's.
    bool Variable(const QString &name, QVariant &value) const;

    // Loads the template from the forms folder and gives it the data; false, with the message
    // shown, when it is missing ("Cannot load <path>") or damaged.
    bool OpenReport(TReport &report) const;

    // Reads the transfer and prints it: the print dialog when `toPrinter`, else the preview. Every
    // failure is shown in an error box and nothing is printed.
    void printTransfer(int id, bool toPrinter, QWidget *parent = nullptr);

private:
    void OpenTables();
    void ReadStock(int id, QString &name, QString &address);
    void ReadLine(TTransportDocLine &line);

    TStockReportSetup FSetup;
    bool FUseLongName = true;
    bool FUseStockAddress = false;
    bool FPosUser = false;
    bool FHasErrors = false;
    QString FError;
    std::unique_ptr<TTable> FTransfer, FLinesTable, FProduct, FStocks;
    std::vector<TTransportDocLine> FLines;
    QHash<QString, QString> FValues;   // by upper-case variable name
};

// The transport document of transfer `id` for the transfer dialog (preview) and the transfers page
// (printer), on the running program's tables and forms folder.
void PrintTransportDoc(int id, bool toPrinter, QWidget *parent = nullptr);
