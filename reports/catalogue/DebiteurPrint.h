#pragma once
#include "reports/catalogue/DebiteurData.h"

#include <memory>

class QWidget;
class TReport;
class TReportMemTable;

// A client's card number as the print and the export show it: one "X" per character, since the
// number opens the client's account at the tills.
QString MaskedCardID(const QString &cardID);

// Prints or previews the payments per client through "TRBetaalwijzenPerDebiteur.fr3", or with
// months and days through "TRBetaalwijzenPerDebiteurPerMaand.fr3", of the forms folder. The
// template reads the data set "frxDBDataset1" (tablePrint) and the variable "DTRange".
class TDebiteurPrint {
public:
    TDebiteurPrint();
    ~TDebiteurPrint();
    TDebiteurPrint(const TDebiteurPrint &) = delete;
    TDebiteurPrint &operator=(const TDebiteurPrint &) = delete;

    static QString TemplateName(bool groupOnMonth);
    // One row per method, or with grouping one row per day of each month of each method.
    void Fill(bool groupOnMonth, const std::vector<std::unique_ptr<TPaymentReportClient>> &clients);
    // Fills the table and prints or previews; false (the missing template shown) when nothing went out.
    bool Print(bool toPrinter, bool groupOnMonth, const std::vector<std::unique_ptr<TPaymentReportClient>> &clients,
               const QString &rangeText, QWidget *parent = nullptr);

    std::shared_ptr<TReportMemTable> tablePrint;
};
