/*
 * Prints the document of one stock transfer from four tables: the transfer headers, their lines,
 * the products and the stocks. The constructor opens the tables and turns a failure into a stored
 * error; Execute then reads one transfer into FLines and FValues, and OpenReport hands these to
 * the template as a data set and a variable lookup. printTransfer runs the two steps in that
 * order, because the template is chosen by FPosUser, which Execute sets. PrintTransportDoc does
 * the whole job with a temporary object on the running program's setup.
 */
#include "purchasing/stock/TransportDocPrint.h"
#include "foundation/DateTimeFormat.h"

#include "core/MessageBoxes.h"
#include "core/ReportOpener.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "purchasing/PrintTables.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/Transfer.h"

#include <QDir>
#include <QFileInfo>

namespace TransportDocDetail {

// Opening and reading failures both put this text into their message, so they name the same
// operation.
const QString TransportOperation = QStringLiteral("print the transport document");

const std::vector<StockTables::TStockFieldDef> TransportHeaderFields = {
    {"ID", ftInteger}, {"FromID", ftInteger}, {"ToID", ftInteger}, {"Date", ftDate}, {"UserID", ftInteger},
    {"PosUser", ftBoolean}, {"ActionTime", ftTime}};
const std::vector<StockTables::TStockFieldDef> TransportLineFields = {
    {"DocID", ftInteger}, {"ItemID", ftInteger}, {"Qty", ftInteger}, {"Filled", ftBoolean}, {"Difference", ftInteger}};
// The last flag marks C_NAME as a field the table may lack, which is why ReadLine tests the field
// pointer.
const std::vector<StockTables::TStockFieldDef> TransportProductFields = {
    {"N_PLU", ftInteger}, {"ARTICLE", ftString}, {"C_RECEPT", ftString}, {"C_NAME", ftString, 0, true}};
const std::vector<StockTables::TStockFieldDef> TransportStockFields = {{"ID", ftInteger}, {"Name", ftString}};

// Upper case, since Variable converts the asked name before it looks here; the keys Execute
// inserts are spelled the same way.
const QStringList TransportVariables = {"DATETIME", "STOCKFROM", "STOCKTO", "USER", "FROMADDRESS", "TOADDRESS"};

// An empty field reads as false: a line without a value prints as not filled, and a header without
// one counts as not made at a till.
bool TransportBool(TTable &table, const char *name)
{
    TField &field = table.FieldByName(QString::fromLatin1(name));
    return !field.IsNull() && field.AsBoolean();
}

} // namespace TransportDocDetail

using namespace TransportDocDetail;

TDataPrintTransportDoc::TDataPrintTransportDoc(TStockReportSetup setup) : FSetup(std::move(setup))
{
    // The error is kept instead of thrown, so the object exists either way and Execute refuses to
    // read from then on.
    try {
        OpenTables();
    } catch (const Exception &error) {
        FHasErrors = true;
        FError = error.Message();
    }
}

TDataPrintTransportDoc::~TDataPrintTransportDoc() = default;

void TDataPrintTransportDoc::OpenTables()
{
    // The key named for a table serves its later search: Execute finds the header by ID and
    // ReadLine the product by N_PLU with FindKey, while ReadStock uses Locate.
    PrintTables::OpenPrintTables<ETransferError>(
        {
            {FTransfer, FSetup.StockPath, TransferTables::HeaderTableName, "ID", TransportHeaderFields},
            {FLinesTable, FSetup.StockPath, TransferTables::LinesTableName, "DocID;StockID;ItemID", TransportLineFields},
            {FProduct, FSetup.DataPath, "PRODUCT.DBF", "N_PLU", TransportProductFields},
            {FStocks, FSetup.StockPath, "Stocks.DB", "", TransportStockFields},
        },
        TransportOperation);
    // Address is not among the fields asked for above, so its presence is looked up once the table
    // is open; without it ReadStock leaves the address empty.
    FUseStockAddress = FStocks->FindField(QStringLiteral("Address")) != nullptr;
}

bool TDataPrintTransportDoc::Execute(int id)
{
    // The previous result goes first, so a call that fails leaves no lines or values of another
    // transfer behind.
    FLines.clear();
    FValues.clear();
    FPosUser = false;
    if (FHasErrors)
        return false;
    FError.clear();
    // Follows the table being read, so that the catch block can name it in the message.
    QString table = QString::fromLatin1(TransferTables::HeaderTableName);
    try {
        TTable &header = *FTransfer;
        if (!header.FindKey({id})) {
            FError = Translate(QStringLiteral("Document %d not found")).replace(QStringLiteral("%d"), QString::number(id));
            return false;
        }
        FPosUser = TransportBool(header, "PosUser");
        const QDate date = header.FieldByName(QStringLiteral("Date")).AsDate();
        const QTime time = header.FieldByName(QStringLiteral("ActionTime")).Value().toTime();
        // A till load prints date and time, with 00:00 when no valid time is stored; another
        // transfer prints the date alone.
        FValues.insert(QStringLiteral("DATETIME"), FPosUser ? ProgramDateText(date) + u' ' + (time.isValid() ? time : QTime(0, 0)).toString(QStringLiteral("HH:mm"))
                                                            : ProgramDateText(date));
        FValues.insert(QStringLiteral("USER"), DocumentUserName(FSetup, PrintTables::PrintedInt(header, "UserID")));
        const int from = PrintTables::PrintedInt(header, "FromID"), to = PrintTables::PrintedInt(header, "ToID");
        table = QStringLiteral("Stocks.DB");
        QString name, address;
        ReadStock(from, name, address);
        FValues.insert(QStringLiteral("STOCKFROM"), name);
        FValues.insert(QStringLiteral("FROMADDRESS"), address);
        ReadStock(to, name, address);
        FValues.insert(QStringLiteral("STOCKTO"), name);
        FValues.insert(QStringLiteral("TOADDRESS"), address);
        table = QString::fromLatin1(TransferTables::LinesTableName);
        TTable &lines = *FLinesTable;
        for (const qint64 row : StockTables::RowsOf(lines, id)) {
            // The previous round ended with the product table's name here, so it is set back
            // before the next line is read.
            table = QString::fromLatin1(TransferTables::LinesTableName);
            lines.SetRecNo(row);
            TTransportDocLine &line = FLines.emplace_back();
            line.PLU = PrintTables::PrintedInt(lines, "ItemID");
            line.QTY = PrintTables::PrintedInt(lines, "Qty");
            line.Filled = TransportBool(lines, "Filled");
            line.Diff = PrintTables::PrintedInt(lines, "Difference");
            table = QStringLiteral("PRODUCT.DBF");
            ReadLine(line);
        }
    } catch (const std::exception &error) {
        // Lines read before the failure are dropped, so a half-read document does not reach the
        // report.
        FLines.clear();
        FValues.clear();
        FError = StockTables::Failure(TransportOperation, table, QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void TDataPrintTransportDoc::ReadStock(int id, QString &name, QString &address)
{
    // Execute passes the same two strings for source and destination. Without emptying them, an
    // unknown destination would print with the source's name and address.
    name.clear();
    address.clear();
    TTable &stocks = *FStocks;
    if (!stocks.Locate(QStringLiteral("ID"), {id}))
        return;
    name = PrintTables::PrintedText(stocks, "Name");
    if (FUseStockAddress)
        address = PrintTables::PrintedText(stocks, "Address");
}

void TDataPrintTransportDoc::ReadLine(TTransportDocLine &line)
{
    TTable &products = *FProduct;
    // An unknown product does not drop the line: PLU 1234 prints as PLU_1234 with no article.
    if (!products.FindKey({line.PLU})) {
        line.ArticleName.clear();
        line.prName = QStringLiteral("PLU_%1").arg(line.PLU);
        return;
    }
    line.ArticleName = PrintTables::PrintedText(products, "ARTICLE");
    TField *name = products.FindField(FUseLongName ? QStringLiteral("C_RECEPT") : QStringLiteral("C_NAME"));
    line.prName = name ? name->AsString().trimmed() : QString();
}

QString TDataPrintTransportDoc::TemplateName() const
{
    return FPosUser ? QStringLiteral("StockLoad.fr3") : QStringLiteral("TransportDoc.fr3");
}

std::shared_ptr<TReportMemTable> TDataPrintTransportDoc::DataSet() const
{
    // AppendRow below has to give its values in the order of these column names.
    auto data = std::make_shared<TReportMemTable>(QStringList{"PLU", "ArticleName", "prName", "QTY", "Filled", "Diff"});
    for (const TTransportDocLine &line : FLines)
        data->AppendRow({line.PLU, line.ArticleName, line.prName, line.QTY, line.Filled, line.Diff});
    return data;
}

bool TDataPrintTransportDoc::Variable(const QString &name, QVariant &value) const
{
    const QString upper = name.toUpper();
    // A name from the list gives true even when no value is stored, and the value is then an empty
    // text.
    if (!TransportVariables.contains(upper))
        return false;
    value = FValues.value(upper);
    return true;
}

bool TDataPrintTransportDoc::OpenReport(TReport &report) const
{
    const QString fileName = QDir(FSetup.FormsPath).filePath(TemplateName());
    if (!QFileInfo(fileName).isFile()) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Cannot load %s")).replace(QStringLiteral("%s"), fileName), MessageBoxes::CancelButton);
        return false;
    }
    // The lookup captures this object, which therefore has to outlive the use of the report; the
    // lines are copied into the data set instead.
    return openReport(fileName, report, [this](const QString &, TReport &r) {
        r.SetDataSet(QStringLiteral("frxDBDataset1"), DataSet());
        r.SetValueLookup([this](const QString &name, QVariant &value) { return Variable(name, value); });
    });
}

void TDataPrintTransportDoc::printTransfer(int id, bool toPrinter, QWidget *parent)
{
    if (!Execute(id)) {
        MessageBoxes::ShowError(FError, MessageBoxes::CancelButton);
        return;
    }
    try {
        TReport report;
        if (OpenReport(report))
            report.PrintOrPreview(toPrinter, parent);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::CancelButton);
    }
}

void PrintTransportDoc(int id, bool toPrinter, QWidget *parent)
{
    TDataPrintTransportDoc data(ProgramStockReportSetup());
    if (data.HasErrors()) {
        MessageBoxes::ShowError(data.ErrorText(), MessageBoxes::CancelButton);
        return;
    }
    data.printTransfer(id, toPrinter, parent);
}
