#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QWidget;
class TProductInfo;
class TReport;
class TStockRest;

// Prints a production document, or one product of it, with "ProductionReport.fr3" of the forms
// folder: "fxdsMaster" holds the root lines of the document (or the product's root line),
// "fxdsDetail" the ingredient lines of the master row printed. Product names, units, packages
// and stock come from the value lookup for the product of the row printed; any other name from
// the product's extra information.
class TProductionPrinter {
public:
    static const QString ReportName;
    static const QString MasterName;
    static const QString DetailName;

    explicit TProductionPrinter(QWidget *owner = nullptr);
    ~TProductionPrinter();

    // `plu` -1: the whole document. A missing template is an error box; a document (or product)
    // without ingredient lines prints nothing and sets NoData.
    void PrintProductionData(int docID, bool toPrinter, int plu, const QDate &date);
    bool NoData() const { return FNoData; }

    // The value the lookup answers for a name the template asks for; false when it has none.
    bool LookupValue(TReport &report, const QString &name, QVariant &value);

    // Prints or previews the prepared report; a caller may send it elsewhere (a file).
    std::function<void(TReport &report, bool toPrinter)> Output;

private:
    // The product of the row being printed (the template's "ThisPLU" when no row is printed).
    TProductInfo *ThisProduct(TReport &report, int &plu) const;

    std::unique_ptr<TStockRest> FStockRest;
    bool FNoData = false;
};
