#pragma once
#include "reports/catalogue/CashRegisterRecords.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TReport;
class TReportMemTable;

// The sections of the printed cash-register report, in the order they print.
struct TCashRegisterSections {
    bool CashFlow = true;
    bool UserReport = true;
    bool OpenDrawer = true;
    bool DeletedProducts = true;
    bool Annulation = true;
    bool Retour = true;
};

// What the page prints: the choice it gathered and the sums of the gathering.
struct TCashRegisterPrintJob {
    QString Name;                // the chosen user's or till's name
    QDate DateFrom, DateTo;
    bool Period = false;
    bool IsUser = false;         // a user report rather than a till report
    TCashRegisterSections Sections;
    Money StartMoney, StopMoney;
    double StartDate = 0, StopDate = 0;   // moments of the start and end money
};

// Prints or previews the cash-register report: one template of the forms folder per section
// ("Cashflow.fr3", "UserReport.fr3", "OpenDrawer.fr3", "DeletedProducts.fr3",
// "AnnulationReport.fr3", "RetourReport.fr3"), all prepared into one document. The page makes one
// for each preview or print, fills its tables (PasUser, PasAnnRet) and calls Print.
//
// Names and texts reach the templates as values, so quotes in a name print as they stand.
class TDataPrint {
public:
    TDataPrint();
    ~TDataPrint();
    TDataPrint(const TDataPrint &) = delete;
    TDataPrint &operator=(const TDataPrint &) = delete;

    // Fills the money-in, money-out, sales, drawer and deleted-products tables from the total user.
    void PasUser(const TReporterUser &user);
    // Fills the void and return line tables.
    void PasAnnRet(const std::vector<std::unique_ptr<TRetour>> &annulations, const std::vector<std::unique_ptr<TRetour>> &retours);

    // The chosen sections prepared into one document; none when no section could be prepared (a
    // template that is missing or damaged was shown in an error box and is left out).
    std::unique_ptr<TReport> PrepareDocument(const TCashRegisterPrintJob &job, const TReporterUser &user);
    // Prepares the document and shows it in the preview or sends it to the printer; false when
    // nothing went out.
    bool Print(bool toPrinter, const TCashRegisterPrintJob &job, const TReporterUser &user, QWidget *parent = nullptr);

    // "DD/MM/YYYY" of the start date, and for a period " - DD/MM/YYYY" of the end date.
    static QString DateText(const QDate &from, const QDate &to, bool period);

    // Where a prepared document goes instead of the preview or the printer (tests); none: there.
    using TOutputHook = std::function<void(TReport &document, bool toPrinter)>;
    static void SetOutputHook(TOutputHook hook);

    // The report's data sets, by their names in the templates.
    std::shared_ptr<TReportMemTable> TableMoneyIn;       // "frxDBMoneyIn"
    std::shared_ptr<TReportMemTable> TableMoneyOut;      // "frxDBMoneyOut"
    std::shared_ptr<TReportMemTable> Tablesales;         // "frxDBSales"
    std::shared_ptr<TReportMemTable> TableOpendrawer;    // "frxDBOpenDrawer"
    std::shared_ptr<TReportMemTable> TabledeletedProducts;   // "frxDBDeletedProducts"
    std::shared_ptr<TReportMemTable> TableAnnulation;    // "frxDBAnnulation"
    std::shared_ptr<TReportMemTable> tableretour;        // "frxDBRetour"

private:
    using TSectionVariables = std::function<void(TReport &report)>;
    // Loads one section's template with the data sets and variables and prepares it; false (the
    // failure shown) when the template is missing or damaged.
    bool InitReport(TReport &report, const QString &templateName, const TSectionVariables &variables);
};
