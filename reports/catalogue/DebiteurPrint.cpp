/*
 * Flattens the gathered clients, their payment methods and, when grouped, the months and days into
 * rows of an in-memory table, and hands that table to a print template. Print picks the template,
 * fills the table while the report is being set up and then sends it to the printer or preview.
 * The same grouping flag must choose both the template and the row shape.
 */
#include "reports/catalogue/DebiteurPrint.h"

#include "core/ReportOpener.h"
#include "platform/report/Report.h"
#include "reports/catalogue/CatalogueExport.h"

namespace DebiteurPrintDetail {

// The values index a row's cells, so their order must match the column names in the constructor
// below; a new column goes into both, before PrintFieldCount, which sizes the row.
enum TPrintField { pfClientID, pfClientName, pfPayname, pfValue, pfClientTotal, pfTotalQty, pfClientTotalQty, pfExchangeRate, pfEXAmount,
                   pfMDate, pfDDate, pfMonthTotalQTY, pfMonthTotal, pfCardID, PrintFieldCount };

} // namespace DebiteurPrintDetail

using namespace DebiteurPrintDetail;

QString MaskedCardID(const QString &cardID)
{
    return QString(cardID.size(), u'X');
}

TDebiteurPrint::TDebiteurPrint()
    : tablePrint(std::make_shared<TReportMemTable>(QStringList{
          QStringLiteral("ClientID"), QStringLiteral("ClientName"), QStringLiteral("Payname"), QStringLiteral("Value"), QStringLiteral("ClientTotal"),
          QStringLiteral("TotalQty"), QStringLiteral("ClientTotalQty"), QStringLiteral("ExchangeRate"), QStringLiteral("EXAmount"),
          QStringLiteral("MDate"), QStringLiteral("DDate"), QStringLiteral("MonthTotalQTY"), QStringLiteral("MonthTotal"), QStringLiteral("CardID")}))
{
}

TDebiteurPrint::~TDebiteurPrint() = default;

QString TDebiteurPrint::TemplateName(bool groupOnMonth)
{
    return groupOnMonth ? QStringLiteral("TRBetaalwijzenPerDebiteurPerMaand.fr3") : QStringLiteral("TRBetaalwijzenPerDebiteur.fr3");
}

void TDebiteurPrint::Fill(bool groupOnMonth, const std::vector<std::unique_ptr<TPaymentReportClient>> &clients)
{
    tablePrint->Clear();
    for (const auto &client : clients) {
        for (const auto &method : client->FPaymentList) {
            // A fresh row for each method keeps cells of the method before out of it. Without
            // grouping the month and day cells stay unset.
            QVariantList row(PrintFieldCount);
            row[pfClientID] = client->FID;
            row[pfClientName] = client->FName.left(100);
            row[pfPayname] = method->FName.left(20);
            row[pfClientTotal] = client->FtotalAmount.ToDouble();
            row[pfClientTotalQty] = client->FTOTALQTY;
            row[pfExchangeRate] = method->FExchangeRate.ToDouble();
            row[pfCardID] = MaskedCardID(client->FCardID);
            if (!groupOnMonth) {
                row[pfValue] = method->FAmount.ToDouble();
                row[pfTotalQty] = method->FQTY;
                row[pfEXAmount] = method->FExAmount.ToDouble();
                tablePrint->AppendRow(row);
                continue;
            }
            // One row is reused for the days, so client, method and month totals repeat on each:
            // two months of three days give six rows. A method without days gives none.
            for (const auto &month : method->FMonthDataList) {
                row[pfMDate] = month->FDataDate.startOfDay();
                row[pfMonthTotalQTY] = month->FQTY;
                row[pfMonthTotal] = month->FExAmount.ToDouble();
                for (const auto &day : month->FDayDataList) {
                    row[pfValue] = day->FAmount.ToDouble();
                    row[pfTotalQty] = day->FQTY;
                    row[pfEXAmount] = day->FExAmount.ToDouble();
                    row[pfDDate] = day->FDataDate.startOfDay();
                    tablePrint->AppendRow(row);
                }
            }
        }
    }
}

bool TDebiteurPrint::Print(bool toPrinter, bool groupOnMonth, const std::vector<std::unique_ptr<TPaymentReportClient>> &clients,
                           const QString &rangeText, QWidget *parent)
{
    TReport report;
    const bool opened = openReport(TemplateName(groupOnMonth), report, [&](const QString &, TReport &r) {
        Fill(groupOnMonth, clients);
        r.SetDataSet(QStringLiteral("frxDBDataset1"), tablePrint);
        r.SetVariable(QStringLiteral("DTRange"), rangeText);
    });
    // Nothing is sent when the template did not open.
    if (!opened)
        return false;
    return CatalogueExport::SendReport(report, toPrinter, parent);
}
