#pragma once
#include "foundation/qBaseClasses.h"
#include "purchasing/stock/StockCount.h"
#include "purchasing/stock/StockReportWindow.h"

#include <QDate>
#include <memory>

class TTable;
class TqDataSource;

// One line of the stock checking report: a counted line of an accepted or closed count.
class TStockCheckingReportLine : public TqObject {
public:
    // The grid's columns in their order, then the values the report keeps without showing them.
    enum : int {
        srID, srStockName, srDocDescr, srDocDate, srPLU, srArticle, srDescription, srGroupName, srBrand, srDepartment,
        srCategory, srVariety, srSelector1, srSelector2, srSelector3, srSelector4, srQty, srSaleAmount, srSaleAmountIncl,
        srCostAmount, srPurchaseValue, srQtyDiff, srCostDiff,
        srTechQty, srStockQty, srStockCost, srChecked, srUpmark, srSaleCost, srPurchaseCost, srFullGroupName, srSalePrice,
        srCount
    };
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    QVariantList Values;
};

// "Stock checking": every line of the accepted and closed counts, optionally of counts dated in a
// range, with the product's attributes, values and the differences against the technical stock.
class TStockCheckingReportForm : public TStockReportWindow {
public:
    explicit TStockCheckingReportForm(StockCount::TFolders folders = StockCount::TFolders::Program(), QWidget *parent = nullptr);
    ~TStockCheckingReportForm() override;

    // Fills the lines; whether there are any. Both dates null: every accepted and closed count.
    // A count whose table is missing or held by another program is left out; a header or count
    // table that does not read raises EStockCheckError "Can not create the stock checking report.
    // Reason: <table>: ...".
    bool CreateReport(QDate fromDate, QDate untilDate);
    TqObjectList &Lines() { return FLines; }

    // The path up to its level-th separator; the whole path when it has fewer.
    static QString ExtractGroup(const QString &path, int level);

private:
    void LoadDoc(TTable &header);

    StockCount::TFolders FFolders;
    TqObjectList FLines{ItemClassOf<TStockCheckingReportLine>()};
    std::unique_ptr<TqDataSource> FSource;
};

// Builds the report and shows it modally; beeps and shows nothing when it has no line, and shows a
// table that can not be read as its message.
void CreateCheckingReport(QDate fromDate, QDate untilDate, QWidget *parent = nullptr);
