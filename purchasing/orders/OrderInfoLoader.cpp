/*
 * Turns the stored orders into weekly quantities per product and from these a trimmed weekly
 * average. ReadOverview gives the orders in the window a week number, then makes one pass over the
 * order lines and merges them into rows sorted by product and week. LoadData and FillDataSet swap
 * that result into FOverview, and LoadData also writes the averages into the products' History.
 * The lookups search FOverview by its sort order, so they answer from the last overview built and
 * read no table.
 */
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

// The list is static because callers get a reference to it and OpenReadOnly passes its address on.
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
    // EOrderError derives from Exception, so one raised inside `read` is wrapped here as well and
    // comes out with the history text around it.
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
            // FFirstOrderDate starts out invalid, so the first valid date is taken without a
            // comparison.
            if (day.isValid() && (!FFirstOrderDate.isValid() || day < FFirstOrderDate))
                FFirstOrderDate = day;
        }
    });
}

TOrderInfoLoader::~TOrderInfoLoader() = default;

TOrderInfoLoader::TOverview TOrderInfoLoader::ReadOverview(int weeks) const
{
    TOverview overview;
    if (weeks <= 0)
        return overview;
    const QDate today = FToday ? FToday() : QDate::currentDate();
    // The window runs from `first` up to but not including today. The product is taken in 64 bits,
    // so a large `weeks` does not overflow.
    const QDate first = today.addDays(-7 * qint64(weeks));

    // The orders of the weeks, each with its week.
    QHash<int, int> weekOfOrder;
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
            // Yesterday gives (1 - 1) / 7 + 1 = 1, seven days ago 6 / 7 + 1 = 1, and eight days
            // ago 7 / 7 + 1 = 2. With the date check above, the week stays between 1 and `weeks`,
            // which FillWeeks needs for its index.
            weekOfOrder.insert(id.AsInteger(), int((day.daysTo(today) - 1) / 7) + 1);
        }
    });
    if (weekOfOrder.isEmpty())
        return overview;

    // One pass over the lines in the order stored: an index by order would read every line to
    // be built, and then each line of the weeks once more.
    std::vector<TWeekRow> &rows = overview;
    Reading(LinesTableName, [&] {
        auto lines = OpenReadOnly(FStockPath, LinesTableName, HistoryLineFields());
        TField &order = lines->FieldByName(QStringLiteral("ORDERID"));
        TField &plu = lines->FieldByName(QStringLiteral("PLU"));
        TField &items = lines->FieldByName(QStringLiteral("ITEMSQTY"));
        TField &menu = lines->FieldByName(QStringLiteral("SRCMENU"));
        for (lines->First(); !lines->Eof(); lines->Next()) {
            if (plu.IsNull() || order.IsNull())
                continue;
            const auto week = weekOfOrder.constFind(order.AsInteger());
            if (week == weekOfOrder.cend())
                continue;
            // 12 items of which 5 came from the menu count as 7. More menu units than items give a
            // negative quantity, which still lowers the week's sum.
            rows.push_back({plu.AsInteger(), *week, IntOrZero(items) - IntOrZero(menu)});
        }
    });

    // Sorted by product and week, then the rows of one product and week summed into one.
    std::sort(rows.begin(), rows.end(),
              [](const TWeekRow &a, const TWeekRow &b) { return a.PLU != b.PLU ? a.PLU < b.PLU : a.Week < b.Week; });
    // Merges in place: `kept` never passes `i`, so no unread row is overwritten. Product 5 with
    // week 1 rows of 3 and 4 and a week 2 row of 1 ends as two rows, 7 and 1. The sort has to come
    // first, as only neighbours are compared.
    size_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (kept > 0 && rows[kept - 1].PLU == rows[i].PLU && rows[kept - 1].Week == rows[i].Week) {
            rows[kept - 1].Qty += rows[i].Qty;
            continue;
        }
        rows[kept++] = rows[i];
    }
    rows.resize(kept);
    rows.shrink_to_fit();
    return overview;
}

// Replaces the overview alone: the products' History and Loaded stay as they were.
void TOrderInfoLoader::FillDataSet(int weeks)
{
    TOverview overview = ReadOverview(weeks);
    std::swap(FOverview, overview);
    FOverviewWeeks = std::max(weeks, 0);
}

void TOrderInfoLoader::LoadData(int weeks, const std::function<void(int)> &progress)
{
    // Read first: a table that fails leaves the loader as it was.
    TOverview before = ReadOverview(weeks);
    // From here `before` holds the previous overview and FOverview the new one. The loop below
    // depends on that: it visits each product of the old rows once and clears its History if
    // FirstRow no longer finds it.
    std::swap(FOverview, before);
    FOverviewWeeks = std::max(weeks, 0);
    // A product ordered only in weeks a shorter look-back no longer covers has no history now;
    // leaving it the figure of the wider window would advise from orders the user left out.
    for (size_t i = 0; i < before.size(); ++i)
        if ((i == 0 || before[i - 1].PLU != before[i].PLU) && FirstRow(before[i].PLU) == FOverview.size())
            if (TProductInfo *product = FProductInfo ? FProductInfo(before[i].PLU) : nullptr)
                product->History = 0;
    int done = 0;
    std::vector<int> quantities;
    const TOverview &rows = FOverview;
    for (size_t first = 0; first < rows.size();) {
        const int plu = rows[first].PLU;
        size_t end = first + 1;
        while (end < rows.size() && rows[end].PLU == plu)
            ++end;
        if (TProductInfo *product = FProductInfo ? FProductInfo(plu) : nullptr) {
            // Weeks without a row stay 0 and count in the average.
            quantities.assign(size_t(std::max(weeks, 0)), 0);
            FillWeeks(first, weeks, quantities);
            product->History = getAVG(quantities, weeks);
        }
        // Told once per row, also for rows whose product was not found, so the last number equals
        // the row count.
        if (progress)
            for (size_t i = first; i < end; ++i)
                progress(++done);
        first = end;
    }
    FLoaded = true;
}

// The binary search relies on ReadOverview's sort by product.
std::size_t TOrderInfoLoader::FirstRow(int plu) const
{
    const auto found = std::lower_bound(FOverview.cbegin(), FOverview.cend(), plu,
                                        [](const TWeekRow &row, int key) { return row.PLU < key; });
    return found != FOverview.cend() && found->PLU == plu ? std::size_t(found - FOverview.cbegin()) : FOverview.size();
}

// `first` must be a valid row and `quantities` already zeroed, since units are added to it. With
// an overview of 8 weeks and `weeks` 4, the rows of weeks 5 to 8 are passed over.
void TOrderInfoLoader::FillWeeks(std::size_t first, int weeks, std::vector<int> &quantities) const
{
    const int plu = FOverview[first].PLU;
    const int last = std::min(weeks, FOverviewWeeks);
    for (size_t i = first; i < FOverview.size() && FOverview[i].PLU == plu; ++i)
        if (FOverview[i].Week <= last)
            quantities[size_t(FOverview[i].Week - 1)] += FOverview[i].Qty;
}

// Asking for more weeks than the overview covers gives zeros for the rest, and getHistoryByProduct
// averages these in.
std::vector<int> TOrderInfoLoader::WeeklyQuantities(int plu, int weeks) const
{
    std::vector<int> quantities(size_t(std::max(weeks, 0)), 0);
    if (const std::size_t first = FirstRow(plu); first < FOverview.size())
        FillWeeks(first, weeks, quantities);
    return quantities;
}

int TOrderInfoLoader::getHistoryByProduct(int plu, int weeks) const
{
    return getAVG(WeeklyQuantities(plu, weeks), weeks);
}

// For {4, 10, 0, 6} the 0 and the 10 drop out, and (4 + 6) / 2 gives 5.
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
        // Skipping `lowest` makes sure two different weeks drop out, as the divisor assumes. For
        // {5, 5, 5} these are the first and second, leaving 5 / 1 = 5.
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
    // Sum 5 over 2 has quotient 2 and remainder 1, an exact half, and stays at the even 2; sum 7
    // over 2 goes from 3 to 4.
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

// If the constructor throws, the pointer stays null and the next call tries again.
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

// Pointers handed out earlier are invalid after this; a later OrderInfoLoader call makes a new
// loader with nothing loaded.
void FreeOrderInfoLoader()
{
    TheLoader().reset();
}
