#include "purchasing/orders/OrderInfoLoader.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderTables.h"

#include <algorithm>
#include <memory>

using namespace OrderTables;

namespace {

const std::vector<TOrderFieldDef> &HistoryHeaderFields()
{
    static const std::vector<TOrderFieldDef> fields = {{"ID", ftInteger}, {"ORDERDATE", ftDate}};
    return fields;
}

const std::vector<TOrderFieldDef> &HistoryLineFields()
{
    static const std::vector<TOrderFieldDef> fields = {
        {"ORDERID", ftInteger}, {"PLU", ftInteger}, {"ITEMSQTY", ftInteger}, {"SRCMENU", ftInteger}};
    return fields;
}

// Opens an order table read-only and checks the fields the history reads.
std::unique_ptr<TTable> OpenReadOnly(const QString &stockPath, const char *name, const std::vector<TOrderFieldDef> &fields,
                                     const QString &index = QString())
{
    auto table = std::make_unique<TTable>();
    StockTables::OpenTableOrThrow(*table, stockPath, QString::fromLatin1(name), index, true, &fields);
    return table;
}

// Runs `read`; any failure of the table layer becomes the loader's error naming `table`.
template <typename F>
void Reading(const char *table, F &&read)
{
    try {
        read();
    } catch (const Exception &error) {
        throw EOrderError(Failure(QStringLiteral("read the order history"), QString::fromLatin1(table), error.Message()));
    } catch (const std::exception &error) {
        throw EOrderError(Failure(QStringLiteral("read the order history"), QString::fromLatin1(table), QString::fromUtf8(error.what())));
    }
}

int IntOrZero(const TField &field) { return field.IsNull() ? 0 : field.AsInteger(); }

} // namespace

TOrderInfoLoader::TOrderInfoLoader(const QString &stockPath, std::function<TProductInfo *(int)> productInfo,
                                   std::function<QDate()> today)
    : FStockPath(stockPath), FProductInfo(std::move(productInfo)), FToday(std::move(today))
{
    // The oldest date by a walk over the headers: the folder comes from the settings and is never
    // put into query text.
    Reading(OrdersTableName, [this] {
        auto headers = OpenReadOnly(FStockPath, OrdersTableName, HistoryHeaderFields());
        TField &date = headers->FieldByName(QStringLiteral("ORDERDATE"));
        for (headers->First(); !headers->Eof(); headers->Next()) {
            if (date.IsNull())
                continue;
            const QDate day = date.AsDate();
            if (day.isValid() && (!FFirstOrderDate.isValid() || day < FFirstOrderDate))
                FFirstOrderDate = day;
        }
    });
}

TOrderInfoLoader::~TOrderInfoLoader() = default;

QHash<int, TOrderInfoLoader::TWeeks> TOrderInfoLoader::ReadOverview(int weeks) const
{
    QHash<int, TWeeks> overview;
    if (weeks <= 0)
        return overview;
    const QDate today = FToday ? FToday() : QDate::currentDate();
    const QDate first = today.addDays(-7 * qint64(weeks));

    // The headers of the weeks, each with its week.
    std::vector<std::pair<int, int>> orders;
    Reading(OrdersTableName, [&] {
        auto headers = OpenReadOnly(FStockPath, OrdersTableName, HistoryHeaderFields());
        TField &id = headers->FieldByName(QStringLiteral("ID"));
        TField &date = headers->FieldByName(QStringLiteral("ORDERDATE"));
        for (headers->First(); !headers->Eof(); headers->Next()) {
            if (date.IsNull())
                continue;
            const QDate day = date.AsDate();
            if (!day.isValid() || day < first || day >= today)
                continue;
            orders.emplace_back(id.AsInteger(), int((day.daysTo(today) - 1) / 7) + 1);
        }
    });
    std::sort(orders.begin(), orders.end());

    Reading(LinesTableName, [&] {
        auto lines = OpenReadOnly(FStockPath, LinesTableName, HistoryLineFields(), QStringLiteral("ORDERID"));
        TField &plu = lines->FieldByName(QStringLiteral("PLU"));
        TField &items = lines->FieldByName(QStringLiteral("ITEMSQTY"));
        TField &menu = lines->FieldByName(QStringLiteral("SRCMENU"));
        for (const auto &[orderID, week] : orders) {
            lines->SetRange({orderID}, {orderID});
            for (lines->First(); !lines->Eof(); lines->Next()) {
                if (plu.IsNull())
                    continue;
                TWeeks &row = overview[plu.AsInteger()];
                if (row.Qty.empty()) {
                    row.Qty.assign(size_t(weeks), 0);
                    row.Present.assign(size_t(weeks), 0);
                }
                row.Qty[size_t(week - 1)] += IntOrZero(items) - IntOrZero(menu);
                row.Present[size_t(week - 1)] = 1;
            }
        }
        lines->CancelRange();
    });
    return overview;
}

void TOrderInfoLoader::FillDataSet(int weeks)
{
    QHash<int, TWeeks> overview = ReadOverview(weeks);
    FOverview.swap(overview);
    FOverviewWeeks = std::max(weeks, 0);
}

void TOrderInfoLoader::LoadData(int weeks, const std::function<void(int)> &progress)
{
    const QList<int> loadedBefore = FOverview.keys();
    FillDataSet(weeks);
    // A product ordered only in weeks a shorter look-back no longer covers has no history now;
    // leaving it the figure of the wider window would advise from orders the user left out.
    for (const int plu : loadedBefore)
        if (!FOverview.contains(plu))
            if (TProductInfo *product = FProductInfo ? FProductInfo(plu) : nullptr)
                product->History = 0;
    int done = 0;
    for (auto it = FOverview.cbegin(); it != FOverview.cend(); ++it) {
        TProductInfo *product = FProductInfo ? FProductInfo(it.key()) : nullptr;
        const int history = product ? getHistoryByProduct(it.key(), weeks) : 0;
        for (const char present : it->Present) {
            if (!present)
                continue;
            if (product)
                product->History = history;
            if (progress)
                progress(++done);
        }
    }
    FLoaded = true;
}

std::vector<int> TOrderInfoLoader::WeeklyQuantities(int plu, int weeks) const
{
    std::vector<int> quantities(size_t(std::max(weeks, 0)), 0);
    const auto it = FOverview.constFind(plu);
    if (it == FOverview.cend())
        return quantities;
    for (int week = 1; week <= std::min(weeks, FOverviewWeeks); ++week)
        quantities[size_t(week - 1)] += it->Qty[size_t(week - 1)];
    return quantities;
}

int TOrderInfoLoader::getHistoryByProduct(int plu, int weeks) const
{
    return getAVG(WeeklyQuantities(plu, weeks), weeks);
}

int TOrderInfoLoader::getAVG(const std::vector<int> &quantities, int weeks)
{
    const int count = std::min(weeks, int(quantities.size()));
    if (count <= 0)
        return 0;
    int lowest = -1, highest = -1;
    if (count > 2) {
        lowest = 0;
        for (int i = 1; i < count; ++i)
            if (quantities[size_t(i)] < quantities[size_t(lowest)])
                lowest = i;
        for (int i = 0; i < count; ++i)
            if (i != lowest && (highest < 0 || quantities[size_t(i)] > quantities[size_t(highest)]))
                highest = i;
    }
    qint64 sum = 0;
    for (int i = 0; i < count; ++i)
        if (i != lowest && i != highest)
            sum += std::max(quantities[size_t(i)], 0);
    const qint64 divisor = count > 2 ? count - 2 : count;
    // Half to even: the quotient's remainder against half the divisor.
    qint64 quotient = sum / divisor;
    const qint64 twice = 2 * (sum % divisor);
    if (twice > divisor || (twice == divisor && quotient % 2 != 0))
        ++quotient;
    return int(quotient);
}

namespace {
std::unique_ptr<TOrderInfoLoader> &TheLoader()
{
    static std::unique_ptr<TOrderInfoLoader> loader;
    return loader;
}
} // namespace

TOrderInfoLoader *OrderInfoLoader()
{
    std::unique_ptr<TOrderInfoLoader> &loader = TheLoader();
    if (!loader) {
        TDravikData *data = DravikData();
        loader = std::make_unique<TOrderInfoLoader>(data ? data->StockPath : QString(),
                                                    [](int plu) { return ProductsList()->SeekProduct(plu); });
    }
    return loader.get();
}

void FreeOrderInfoLoader()
{
    TheLoader().reset();
}
