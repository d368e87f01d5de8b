#include "tools/demo/DemoReportCatalogue.h"

#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/catalogue/ReportRecordTables.h"
#include "reports/framework/ReportPeriod.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportStream.h"
#include "reports/analysis/DelProductsReport.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/TimeHeader.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>


namespace DemoReportCatalogueDetail {

// The report values of the demo's RESULTS5.DBF the sales reports show, and those of the
// financial report.
constexpr int AmountValue = 1;
constexpr int FinAmountValue = 14, FinPaymentsValue = 15, FinAverageValue = 16;
constexpr int StockStartValue = 17, StockSoldValue = 18, StockEndValue = 19, StockSellThroughValue = 21;
constexpr int StockDeliveredValue = 22, StockMovedInValue = 23, StockMovedOutValue = 24, StockCorrectedValue = 25;
constexpr int EntrancesValue = 32, VisitorsValue = 33, EntrancesShareValue = 34;
constexpr int WorkStartValue = 42, WorkEndValue = 43, WorkTimeValue = 44, SalaryValue = 45, WorkShareValue = 46;
constexpr int CardStartBudgetValue = 47, CardEndBudgetValue = 48, CardAmountValue = 49, CardTicketsValue = 50,
              CardShareValue = 51;
// The sales report's dimensions the demo's layouts use.
constexpr int ProductsDimension = 1, UsersDimension = 3, TimeDimension = 9, VatDimension = 20;
// The financial report's dimensions.
constexpr int FinPaymentsDimension = 1, FinStationsDimension = 2;
// The stock report's dimensions.
constexpr int StockProductsDimension = 1, StockLocationsDimension = 11;

// A group's settings: the report filter with its first period on a calendar preset.
QByteArray GroupSettings(int preset)
{
    TReportGroup group(nullptr);
    TReportPeriod &period = group.Filter()->GetReportPeriod(0);
    double from = 0, until = 0;
    TReportPeriod::GetRangeFromPeriod(preset, -1, from, until);
    period.SetUsed(true);
    period.SetPeriod(preset);
    period.SetFromDate(from);
    period.SetUntilDate(until);
    TReportStream stream;
    group.SaveToStream(stream);
    return stream.Bytes();
}

// A sales report's layout: the amount per hour, per product (in its top product group) or per
// user, each split by VAT rate with a total. Every view is one the layout panel offers for its
// axis, so the panel shows the stored layout and the user can choose it back.
enum class TDemoLayout { ByHour, ByProductGroup, ByUser };

QByteArray SalesSettings(TDemoLayout kind)
{
    TReportValue amount;
    amount.Id = AmountValue;
    TSaleReportSettings layout;
    switch (kind) {
    case TDemoLayout::ByHour:
        layout.Detailed = TimeDimension;
        layout.DetailedView = tlHour;
        break;
    case TDemoLayout::ByProductGroup:
        // The products under their top group, which sums them.
        layout.Detailed = ProductsDimension;
        layout.DetailedView = vlAll;
        layout.GroupLevel = 1;
        layout.RowShowSubtotal = true;
        break;
    case TDemoLayout::ByUser:
        layout.Detailed = UsersDimension;
        layout.DetailedView = vlItems;
        break;
    }
    layout.Crossed = VatDimension;
    layout.CrossedView = vlItems;
    layout.ColShowTotal = true;
    layout.RowShowTotal = true;
    // The first field of each axis shown, as the layout panel ticks it.
    layout.DetailLabelList = {0};
    layout.CrossedLabelList = {0};
    layout.GroupedLabelList = {0};
    layout.CelValueList.Add(&amount);
    layout.RefValueList.Add(&amount);
    TReportStream stream;
    layout.SaveToStream(stream);
    return stream.Bytes();
}

// A layout of rows by one dimension and columns by another (0: none) with the values given.
QByteArray CubeSettings(TReportSettings &layout, int rows, int rowView, int columns, int columnView,
                        std::initializer_list<int> valueIds, int referenceIndex, const QList<int> &rowFields = {0})
{
    std::vector<TReportValue> values(valueIds.size());
    std::size_t k = 0;
    for (int id : valueIds)
        values[k++].Id = id;
    layout.Detailed = rows;
    layout.DetailedView = rowView;
    layout.Crossed = columns;
    layout.CrossedView = columnView;
    layout.ColShowTotal = columns != 0;
    layout.RowShowTotal = true;
    layout.DetailLabelList = rowFields;
    layout.CrossedLabelList = {0};
    layout.GroupedLabelList = {0};
    for (TReportValue &value : values)
        layout.CelValueList.Add(&value);
    if (referenceIndex >= 0)
        layout.RefValueList.Add(&values[std::size_t(referenceIndex)]);
    TReportStream stream;
    layout.SaveToStream(stream);
    return stream.Bytes();
}

// The financial report's layout: the takings per payment method, split by till with a total;
// the amount and the number of payments are cell values, the average payment a script value.
QByteArray TakingsSettings()
{
    TReportSettings layout;
    return CubeSettings(layout, FinPaymentsDimension, vlItems, FinStationsDimension, vlItems,
                        {FinAmountValue, FinPaymentsValue, FinAverageValue}, 0);
}

// The stock report's layout: per product at each stock location, with a total, the stock at the
// start, every movement that takes it to the stock at the end (in before out), the stock at the
// end and the sell-through (a script value).
QByteArray StockSettings()
{
    TReportSettings layout;
    return CubeSettings(layout, StockProductsDimension, vlItems, StockLocationsDimension, vlItems,
                        {StockStartValue, StockDeliveredValue, StockMovedInValue, StockCorrectedValue, StockSoldValue,
                         StockMovedOutValue, StockEndValue, StockSellThroughValue},
                        6);
}

// The entrance report's layout: per resource the persons admitted, the visitors and each
// resource's share of the entrances, with a total.
QByteArray EntranceSettings()
{
    std::array<TReportValue, 3> values;
    values[0].Id = EntrancesValue;
    values[1].Id = VisitorsValue;
    values[2].Id = EntrancesShareValue;
    TReportSettings layout;
    layout.Detailed = 3;   // "Resources"
    layout.DetailedView = vlItems;
    layout.RowShowTotal = true;
    layout.DetailLabelList = {0};
    layout.CrossedLabelList = {0};
    layout.GroupedLabelList = {0};
    for (TReportValue &value : values)
        layout.CelValueList.Add(&value);
    layout.RefValueList.Add(&values[0]);
    TReportStream stream;
    layout.SaveToStream(stream);
    return stream.Bytes();
}

// The personnel report: per user the start and end of work, the hours, the salary and the share
// of the hours, per day.
QByteArray PersonnelSettings()
{
    TReportSettings layout;
    return CubeSettings(layout, 1, vlItems, 2, tlDay, {WorkStartValue, WorkEndValue, WorkTimeValue, SalaryValue, WorkShareValue}, 2);
}

// The representation cards report: per card the budgets, the amount, the tickets and its share.
QByteArray RepCardSettings()
{
    TReportSettings layout;
    return CubeSettings(layout, 1, vlItems, 0, vlItems,
                        {CardStartBudgetValue, CardEndBudgetValue, CardAmountValue, CardTicketsValue, CardShareValue}, 2);
}

// The deleted, voided and returned products reports show their fixed quantity and price: deleted
// lines per product and user; voided and returned lines per ticket.
QByteArray DelProductSettings(int rows, int columns)
{
    TDelProductSettings layout;
    // Ticket lines show their number, time and product.
    return CubeSettings(layout, rows, vlItems, columns, vlItems, {}, -1, rows == 1 ? QList<int>{0, 1, 2} : QList<int>{0});
}

struct TDemoRecord {
    int ID, Parent, Kind;
    const char *Name;
    const char *Trusts;
    QByteArray Settings;
};

// The trust rows (group, user) into TRUSTEDUSERS.DBF, and `lastID` as the highest report ID given.
void AddTrustAndLastID(const QString &dataFolder, const std::vector<std::pair<int, int>> &trusts, int lastID)
{
    TTable trust;
    trust.SetDatabaseName(dataFolder);
    trust.SetTableName(QStringLiteral("TRUSTEDUSERS.DBF"));
    trust.Open();
    for (const auto &[report, user] : trusts) {
        trust.Append();
        trust.FieldByName(QStringLiteral("REPORT_ID")).SetAsInteger(report);
        trust.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(user);
        trust.Post();
    }
    trust.Close();

    TKeyGen keys(dataFolder);
    keys.GenerateKey(KG_RESULTS4_ID);
    keys.AcceptKey(lastID);
    keys.Close();
}

} // namespace DemoReportCatalogueDetail

void WriteDemoReportCatalogue(const QString &dataFolder)
{
    using namespace DemoReportCatalogueDetail;
    CreateReportRecordsTable(dataFolder);
    CreateReportTrustTable(dataFolder);
    TTable results;
    results.SetDatabaseName(dataFolder);
    results.SetTableName(QStringLiteral("RESULTS4.DBF"));
    results.Open();
    // Managers (personnel group 1) get the sales groups by default, cashiers (2) their own.
    const TDemoRecord records[] = {
        {10, 0, 0, "Last week", "1", GroupSettings(rpLastWeek)},
        {11, 10, 0, "Sales per hour", "", SalesSettings(TDemoLayout::ByHour)},
        {12, 10, 0, "Sales per product group", "", SalesSettings(TDemoLayout::ByProductGroup)},
        {20, 0, 0, "This month", "1", GroupSettings(rpFromStartOfMonth)},
        {21, 20, 0, "Sales per product group", "", SalesSettings(TDemoLayout::ByProductGroup)},
        {22, 20, 0, "Sales per user", "", SalesSettings(TDemoLayout::ByUser)},
        {23, 20, 4, "Tickets", "", {}},
        {24, 20, 1, "Takings per payment method", "", TakingsSettings()},
        {25, 20, 5, "Stock per location", "", StockSettings()},
        {32, 20, 7, "Entrances per resource", "", EntranceSettings()},
        {33, 20, 2, "Working hours per user", "", PersonnelSettings()},
        {34, 20, 6, "Representation cards", "", RepCardSettings()},
        {35, 20, 8, "Deleted products", "", DelProductSettings(2, 4)},
        {36, 20, 9, "Voided products", "", DelProductSettings(1, 0)},
        {37, 20, 10, "Returned products", "", DelProductSettings(1, 0)},
        {30, 0, 0, "Cashier figures", "2", GroupSettings(rpYesterday)},
        {31, 30, 0, "Sales per hour", "", SalesSettings(TDemoLayout::ByHour)},
    };
    for (const TDemoRecord &record : records) {
        results.Append();
        results.FieldByName(QStringLiteral("N_ID")).SetAsInteger(record.ID);
        results.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(record.Parent);
        results.FieldByName(QStringLiteral("N_TYPE")).SetAsInteger(record.Kind);
        results.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(0);
        results.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString::fromLatin1(record.Name));
        results.FieldByName(QStringLiteral("C_TRUSTS")).SetAsString(QString::fromLatin1(record.Trusts));
        if (!record.Settings.isEmpty())
            results.FieldByName(QStringLiteral("B_SELECTS")).SetAsRawBytes(record.Settings);
        results.Post();
    }
    results.Close();

    // Owner (1) and Demo (2) are managers, Kim (3) a cashier. 37 is the highest ID.
    AddTrustAndLastID(dataFolder, {{10, 1}, {10, 2}, {20, 1}, {20, 2}, {30, 3}}, 37);
}

void WriteDemoBigShopReportGroups(const QString &dataFolder)
{
    using namespace DemoReportCatalogueDetail;
    TTable results;
    results.SetDatabaseName(dataFolder);
    results.SetTableName(QStringLiteral("RESULTS4.DBF"));
    results.Open();
    struct TCopy { int Kind; QString Name; QByteArray Settings; };
    std::vector<TCopy> thisMonth;
    int last = 0;
    for (results.First(); !results.Eof(); results.Next()) {
        last = std::max(last, results.FieldByName(QStringLiteral("N_ID")).AsInteger());
        if (results.FieldByName(QStringLiteral("N_PARENT")).AsInteger() == 20)
            thisMonth.push_back({results.FieldByName(QStringLiteral("N_TYPE")).AsInteger(),
                                 results.FieldByName(QStringLiteral("C_NAME")).AsString(),
                                 results.FieldByName(QStringLiteral("B_SELECTS")).AsRawBytes()});
    }
    const auto append = [&](int parent, int kind, const QString &name, const QByteArray &settings) {
        results.Append();
        results.FieldByName(QStringLiteral("N_ID")).SetAsInteger(++last);
        results.FieldByName(QStringLiteral("N_PARENT")).SetAsInteger(parent);
        results.FieldByName(QStringLiteral("N_TYPE")).SetAsInteger(kind);
        results.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(0);
        results.FieldByName(QStringLiteral("C_NAME")).SetAsString(name);
        if (parent == 0)
            results.FieldByName(QStringLiteral("C_TRUSTS")).SetAsString(QStringLiteral("1"));
        if (!settings.isEmpty())
            results.FieldByName(QStringLiteral("B_SELECTS")).SetAsRawBytes(settings);
        results.Post();
        return last;
    };
    // Each group with the kinds of the "This month" reports it takes: sales (0), the detail report
    // (4), takings (1) and exploitation (3).
    const struct { const char *Name; TReportPeriodPreset Period; std::vector<int> Kinds; } groups[] = {
        {"Sales of the year", rpFromStartOfYear, {0}},
        {"Tickets of last month", rpLastMonth, {4}},
        {"Analysis of the year", rpFromStartOfYear, {1, 3}},
    };
    std::vector<int> groupIDs;
    for (const auto &group : groups) {
        const int id = append(0, 0, QString::fromLatin1(group.Name), GroupSettings(group.Period));
        groupIDs.push_back(id);
        bool salesTaken = false;
        for (const TCopy &report : thisMonth) {
            if (std::find(group.Kinds.begin(), group.Kinds.end(), report.Kind) == group.Kinds.end() || (report.Kind == 0 && salesTaken))
                continue;
            salesTaken = salesTaken || report.Kind == 0;   // one sales report: per product group
            append(id, report.Kind, report.Name, report.Settings);
        }
    }
    results.Close();

    std::vector<std::pair<int, int>> trusts;
    for (int group : groupIDs)
        for (int user : {1, 2})
            trusts.emplace_back(group, user);
    AddTrustAndLastID(dataFolder, trusts, last);
}
