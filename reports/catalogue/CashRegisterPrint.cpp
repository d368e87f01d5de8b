/*
 * Turns one gathered total user and the void and return lines into a single printable document.
 * PasUser and PasAnnRet copy the records into in-memory tables; PrepareDocument then loads a
 * template for each chosen section, binds the tables and that section's variables to it, and joins
 * the results. The tables must therefore be filled before Print runs, or the templates find them
 * empty. Print hands the document to the output hook when one is set, otherwise to the preview or
 * printer.
 */
#include "reports/catalogue/CashRegisterPrint.h"

#include "core/MessageBoxes.h"
#include "core/ReportOpener.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"

#include <QDateTime>
#include <QMessageBox>

namespace CashRegisterPrintDetail {

// The static local is created on the first call, so setting the hook does not depend on the order
// in which globals are built. One hook serves every TDataPrint.
TDataPrint::TOutputHook &OutputHook()
{
    static TDataPrint::TOutputHook hook;
    return hook;
}

// A moment as a report value: Null for none.
QVariant MomentValue(double moment)
{
    return moment == 0 ? QVariant() : QVariant(DayNumberToDateTime(moment));
}

// Gives the time of day alone: a moment of 45000.5 becomes 12:00, as the fraction is half a day. A
// moment of 0 stands for none and gives an empty text rather than 00:00.
QString ClockText(double moment)
{
    if (moment == 0)
        return QString();
    return FormatDateTime(QStringLiteral("hh:nn"), DayNumberToDateTime(moment), ProgramFormatSettings());
}

// Amounts reach the templates as numbers.
QVariant AmountValue(Money value)
{
    return value.ToDouble();
}

} // namespace CashRegisterPrintDetail

using namespace CashRegisterPrintDetail;

// Rows are appended by position, so these field names and the values in PasUser and PasAnnRet must
// keep the same order. tableretour can take its names from TableAnnulation because the class
// declares, and so builds, TableAnnulation first.
TDataPrint::TDataPrint()
    : TableMoneyIn(std::make_shared<TReportMemTable>(QStringList{QStringLiteral("Date"), QStringLiteral("Value"), QStringLiteral("Description"),
                                                                 QStringLiteral("Descript2"), QStringLiteral("PaymentId"), QStringLiteral("Payment"),
                                                                 QStringLiteral("PaymentValue")})),
      TableMoneyOut(std::make_shared<TReportMemTable>(
          QStringList{QStringLiteral("Date"), QStringLiteral("Value"), QStringLiteral("Description"), QStringLiteral("Descript2")})),
      Tablesales(std::make_shared<TReportMemTable>(QStringList{QStringLiteral("PaymentID"), QStringLiteral("Value"), QStringLiteral("Payment")})),
      TableOpendrawer(
          std::make_shared<TReportMemTable>(QStringList{QStringLiteral("datetime"), QStringLiteral("userid"), QStringLiteral("username")})),
      TabledeletedProducts(std::make_shared<TReportMemTable>(QStringList{QStringLiteral("Datetime"), QStringLiteral("PLU"), QStringLiteral("Ticket"),
                                                                         QStringLiteral("QTY"), QStringLiteral("Price"), QStringLiteral("ProductName")})),
      TableAnnulation(std::make_shared<TReportMemTable>(QStringList{QStringLiteral("Time"), QStringLiteral("TicketID"), QStringLiteral("PLU"),
                                                                    QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Price")})),
      tableretour(std::make_shared<TReportMemTable>(TableAnnulation->FieldNames()))
{
}

TDataPrint::~TDataPrint() = default;

void TDataPrint::SetOutputHook(TOutputHook hook)
{
    OutputHook() = std::move(hook);
}

void TDataPrint::PasUser(const TReporterUser &user)
{
    // A second call replaces the rows rather than adding to them. The void and return tables are
    // left alone; PasAnnRet empties those.
    for (const auto &table : {TableMoneyIn, TableMoneyOut, Tablesales, TableOpendrawer, TabledeletedProducts})
        table->Clear();
    // Money put in and the takings share their rows: row i holds money-in entry i and sales entry i.
    const size_t rows = std::max(user.FMoneyIn.size(), user.FSales.size());
    // With three money-in entries and two sales there are three rows, the third with empty payment
    // columns. Looping over one list alone would drop the tail of the longer one.
    for (size_t i = 0; i < rows; ++i) {
        // Starts as seven invalid values, one per field of TableMoneyIn, so whichever list has run
        // out leaves its columns Null.
        QVariantList row(7);
        if (i < user.FMoneyIn.size()) {
            const TMoneyHandles &in = *user.FMoneyIn[i];
            row[0] = MomentValue(in.FDateHandling);
            row[1] = AmountValue(in.FAmount);
            row[2] = in.FMoneyActionDescript;
            row[3] = in.FMoneyActionCheckDescription;
        }
        if (i < user.FSales.size()) {
            const TMoneyHandles &sale = *user.FSales[i];
            row[4] = sale.FPaymentID;
            row[5] = sale.FPaymentName;
            // Goes in as text rounded to two decimals, whereas Tablesales below gets the same
            // amount as a number.
            row[6] = sale.FAmount.Round(2).ToPlainString();
        }
        TableMoneyIn->AppendRow(row);
    }
    // The sign is turned, so an entry of 30.00, which the soft count subtracts, reaches the
    // template as -30.
    for (const auto &out : user.FMoneyOut)
        TableMoneyOut->AppendRow({MomentValue(out->FDateHandling), AmountValue(-out->FAmount), out->FMoneyActionDescript,
                                  out->FMoneyActionCheckDescription});
    for (const auto &sale : user.FSales)
        Tablesales->AppendRow({sale->FPaymentID, AmountValue(sale->FAmount), sale->FPaymentName});
    for (const auto &drawer : user.FopenDrawerList)
        TableOpendrawer->AppendRow({MomentValue(drawer->FDate), drawer->FUserID, drawer->FUsername});
    // Quantity and price both change sign, so a stored -2 prints as 2. The ticket column stays
    // Null because the check table does not give the ticket.
    for (const auto &product : user.FDeletedProductList)
        TabledeletedProducts->AppendRow({MomentValue(product->FDeletionTimeDate), product->FPLU, QVariant(), -product->FProductQTY,
                                         AmountValue(-product->FProductPrice), product->FProductName});
}

void TDataPrint::PasAnnRet(const std::vector<std::unique_ptr<TRetour>> &annulations, const std::vector<std::unique_ptr<TRetour>> &retours)
{
    const auto fill = [](TReportMemTable &table, const std::vector<std::unique_ptr<TRetour>> &lines) {
        table.Clear();
        for (const auto &line : lines)
            table.AppendRow({MomentValue(line->FTime), line->FTicketID, line->FPLU, line->FName, line->FQty, AmountValue(line->FPrice)});
    };
    fill(*TableAnnulation, annulations);
    fill(*tableretour, retours);
}

QString TDataPrint::DateText(const QDate &from, const QDate &to, bool period)
{
    QString text = ProgramDateText(from);
    if (period)
        text += QStringLiteral(" - ") + ProgramDateText(to);
    return text;
}

bool TDataPrint::InitReport(TReport &report, const QString &templateName, const TSectionVariables &variables)
{
    // The data sets and variables are set in the callback given to openReport, whose result tells
    // whether the section can be used. The seven tables are bound whichever template it is, so a
    // section needs no list of its own.
    return openReport(templateName, report, [&](const QString &, TReport &r) {
        r.SetDataSet(QStringLiteral("frxDBMoneyIn"), TableMoneyIn);
        r.SetDataSet(QStringLiteral("frxDBMoneyOut"), TableMoneyOut);
        r.SetDataSet(QStringLiteral("frxDBSales"), Tablesales);
        r.SetDataSet(QStringLiteral("frxDBOpenDrawer"), TableOpendrawer);
        r.SetDataSet(QStringLiteral("frxDBDeletedProducts"), TabledeletedProducts);
        r.SetDataSet(QStringLiteral("frxDBAnnulation"), TableAnnulation);
        r.SetDataSet(QStringLiteral("frxDBRetour"), tableretour);
        variables(r);
    });
}

std::unique_ptr<TReport> TDataPrint::PrepareDocument(const TCashRegisterPrintJob &job, const TReporterUser &user)
{
    const QString dateText = DateText(job.DateFrom, job.DateTo, job.Period);
    const Money softCount = CashRegisterSoftCount(job.StartMoney, user);
    // Builds the setter for the name and date; only the name's variable differs between templates.
    // The returned lambda copies nameVariable, since that parameter is gone once named returns,
    // but refers to job and dateText, which outlive it.
    const auto named = [&](const char *nameVariable) {
        return [&, nameVariable](TReport &r) {
            r.SetVariable(QString::fromLatin1(nameVariable), job.Name);
            r.SetVariable(QStringLiteral("DateReport"), dateText);
        };
    };
    struct TSection {
        bool Chosen;
        const char *Template;
        TSectionVariables Variables;
    };
    // The order of this table is the print order. The setters hold references to locals, so they
    // may run only within this call.
    const TSection sections[] = {
        {job.Sections.CashFlow, "Cashflow.fr3",
         [&](TReport &r) {
             named("NAME")(r);
             r.SetVariable(QStringLiteral("StartMoneyTime"), ClockText(job.StartDate));
             r.SetVariable(QStringLiteral("SoftCountTime"), ClockText(job.StopDate));
             r.SetVariable(QStringLiteral("SoftCount"), softCount.ToString(2));
             r.SetVariable(QStringLiteral("StartMoney"), job.StartMoney.ToString(2));
             r.SetVariable(QStringLiteral("MoneyEnd"), job.StopMoney.ToString(2));
         }},
        {job.Sections.UserReport, "UserReport.fr3",
         [&](TReport &r) {
             named("NAME")(r);
             r.SetVariable(QStringLiteral("TypeUserPosReport"), Translate(job.IsUser ? QStringLiteral("User report") : QStringLiteral("POS report")));
             Money sales;
             for (const auto &sale : user.FSales)
                 sales += sale->FAmount;
             r.SetVariable(QStringLiteral("SALES"), AmountValue(sales));
             r.SetVariable(QStringLiteral("MoneyEnd"), AmountValue(softCount));
             // Set only for a soft count other than 0; the percentage below is set in both cases,
             // as zero when the soft count is 0.
             if (!softCount.IsZero())
                 r.SetVariable(QStringLiteral("Difference"), (job.StopMoney - softCount).ToString(2));
             r.SetVariable(QStringLiteral("Differences%"), CashRegisterDifferencePercent(softCount, job.StopMoney).ToString(2));
             r.SetVariable(QStringLiteral("ProductsOrdered"), user.FTotalQTYOrders);
             r.SetVariable(QStringLiteral("ProductsSold"), user.FTotalQTYTickets);
             r.SetVariable(QStringLiteral("NumberOfOrders"), user.FTotalOrders);
             r.SetVariable(QStringLiteral("NumberOfTickets"), user.FTotalTickets);
         }},
        {job.Sections.OpenDrawer, "OpenDrawer.fr3", named("NAME")},
        {job.Sections.DeletedProducts, "DeletedProducts.fr3", named("NAME")},
        {job.Sections.Annulation, "AnnulationReport.fr3", named("NAMEUser")},
        {job.Sections.Retour, "RetourReport.fr3", named("NAMEUser")},
    };
    std::unique_ptr<TReport> document;
    for (const TSection &section : sections) {
        if (!section.Chosen)
            continue;
        auto report = std::make_unique<TReport>();
        if (!InitReport(*report, QString::fromLatin1(section.Template), section.Variables))
            continue;   // shown; the other sections still go out
        // The first section that could be prepared becomes the document, and later ones are
        // appended to it, ownership included. With the cash flow unticked, the user report takes
        // that first place.
        if (!document)
            document = std::move(report);
        else
            document->AppendReport(std::move(report));
    }
    if (document)
        document->SetTitle(Translate(QStringLiteral("Cash register report")));
    return document;
}

bool TDataPrint::Print(bool toPrinter, const TCashRegisterPrintJob &job, const TReporterUser &user, QWidget *parent)
{
    std::unique_ptr<TReport> document = PrepareDocument(job, user);
    if (!document)
        return false;
    if (OutputHook()) {
        OutputHook()(*document, toPrinter);
        return true;
    }
    // Only the output itself is guarded: an Exception raised there is shown and answered with
    // false, while one that escaped PrepareDocument above would pass on to the caller.
    try {
        return document->PrintOrPreview(toPrinter, parent);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), QMessageBox::Ok);
        return false;
    }
}
