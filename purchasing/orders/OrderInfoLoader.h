#pragma once
#include <QDate>
#include <QHash>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

class TProductInfo;

// The order history: for every product ordered in the last weeks a typical weekly quantity, kept
// in the product's History for the order advice and the stock seek dialog. Week 1 is the seven
// days before today (today itself is not in it); week n the seven days from today - 7n on. Orders
// of every state count; units that came from the menu advice (SRCMENU) do not.
//
// A table that can not be read ends an operation with EOrderError "Can not read the order
// history. Reason: <table>: ...", and nothing the loader had, nor any product's History, changes.
class TOrderInfoLoader {
public:
    // Reads the date of the oldest order (rtOrders.DBF of the stock folder). `productInfo` finds
    // a product of the shared list (null: none); `today` gives the day the weeks count back from
    // (empty: the current date).
    TOrderInfoLoader(const QString &stockPath, std::function<TProductInfo *(int plu)> productInfo,
                     std::function<QDate()> today = {});
    ~TOrderInfoLoader();
    TOrderInfoLoader(const TOrderInfoLoader &) = delete;
    TOrderInfoLoader &operator=(const TOrderInfoLoader &) = delete;

    bool Loaded() const { return FLoaded; }
    // The ORDERDATE of the oldest order; null when there is none.
    QDate FirstOrderDate() const { return FFirstOrderDate; }

    // Builds the weekly overview of `weeks` weeks and sets the History of every product in it;
    // `progress` is told the running number of overview rows done.
    void LoadData(int weeks, const std::function<void(int rowsDone)> &progress = {});
    // Builds the weekly overview of `weeks` weeks.
    void FillDataSet(int weeks);
    // The units of each week 1 to `weeks` (index 0 is week 1) of the overview.
    std::vector<int> WeeklyQuantities(int plu, int weeks) const;
    // The trimmed average of the product's weekly quantities.
    int getHistoryByProduct(int plu, int weeks) const;
    // The trimmed average of `weeks` weekly quantities: above two weeks one lowest and one highest
    // week are left out; negative weeks add nothing; rounded half to even. 0 for no weeks.
    static int getAVG(const std::vector<int> &quantities, int weeks);

private:
    // The units of one product in one week of the overview; a row with 0 units is still a row.
    struct TWeekRow {
        int PLU;
        int Week;
        int Qty;
    };
    // The overview: rows sorted by product and week, one per product and week. A shop's products
    // are each ordered in few weeks, so a product costs its rows only, not a slot for every week.
    using TOverview = std::vector<TWeekRow>;
    TOverview ReadOverview(int weeks) const;
    // The product's first row in the overview; FOverview.size() when it has none.
    std::size_t FirstRow(int plu) const;
    // The weekly units of the product's rows starting at `first` into `quantities` (`weeks` long).
    void FillWeeks(std::size_t first, int weeks, std::vector<int> &quantities) const;

    QString FStockPath;
    std::function<TProductInfo *(int)> FProductInfo;
    std::function<QDate()> FToday;
    TOverview FOverview;
    int FOverviewWeeks = 0;
    bool FLoaded = false;
    QDate FFirstOrderDate;
};

// The program's one loader on the data module's stock folder and product list, made on first call
// (which may raise EOrderError); freed with the data module.
TOrderInfoLoader *OrderInfoLoader();
void FreeOrderInfoLoader();
