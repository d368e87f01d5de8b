/*
 * Gathers what the stock reports need from the running program into one setup of paths, lists and
 * name lookups, and resolves names through it. The product and station hooks ask for the shared
 * objects at each call, whereas the user hook keeps its list alive itself.
 */
#include "purchasing/stock/StockReportSetup.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "till-config/UserInfo.h"

#include <memory>

namespace {

// Holds the shared users list for as long as a setup's name hook lives.
struct TStockReportUsers {
    explicit TStockReportUsers(const QString &dataFolder) : List(CreateUsersList(dataFolder)) {}
    ~TStockReportUsers() { DestroyUsersList(); }
    // A copy would call DestroyUsersList a second time for a single CreateUsersList.
    TStockReportUsers(const TStockReportUsers &) = delete;
    TStockReportUsers &operator=(const TStockReportUsers &) = delete;
    TUserInfoList *List;
};

} // namespace

TStockReportSetup ProgramStockReportSetup()
{
    TStockReportSetup setup;
    const TDravikData *data = DravikData();
    // The setup then has its hooks unset, which is why the functions below test Selections and
    // UserName before use.
    if (!data)
        return setup;
    setup.DataPath = data->DataPath;
    setup.StockPath = data->StockPath;
    setup.FormsPath = data->FormsPath;
    setup.ProductInfo = [](int plu) -> TProductInfo * {
        TProductsList *products = ProductsList();
        return products ? products->SeekProduct(plu) : nullptr;
    };
    CreateProductSelections();
    setup.Selections = &ProductSelections();
    // Shared because a std::function must be copyable; the users list is released when the last
    // copy of the hook goes.
    auto users = std::make_shared<TStockReportUsers>(data->DataPath);
    setup.UserName = [users](int userID) { return users->List ? users->List->UserName(userID) : QString(); };
    setup.StationName = [](int stationID) {
        const TDravikData *current = DravikData();
        return current && current->PosStations() ? current->PosStations()->PosName(stationID) : QString();
    };
    setup.StationShown = RegionalStationShown();
    return setup;
}

std::function<bool(int)> RegionalStationShown()
{
    const TDravikData *data = DravikData();
    // The empty function must be tested before it is called, as calling it throws.
    if (!data || !data->IsCurrUserROM())
        return {};
    return [](int stationID) {
        const TDravikData *current = DravikData();
        const TQBits *allowed = current ? current->ROMPosSystems() : nullptr;
        // Station n is bit n - 1: with a size of 16, station 16 reads bit 15, while 0 and 17 are
        // refused before any bit is read.
        return allowed && stationID > 0 && stationID <= allowed->Size() && allowed->GetBit(stationID - 1);
    };
}

std::array<QString, 4> ClassificationNames(const TStockReportSetup &setup, const TProductInfo &product)
{
    if (!setup.Selections)
        return {};
    const int ids[] = {product.Brand, product.Department, product.Category, product.Variety};
    std::array<QString, 4> names;
    // The selector lists count from 1, so Brand goes with list 1 and Variety with list 4; the
    // order of ids must match.
    for (int i = 0; i < 4; ++i)
        names[size_t(i)] = GetSelectorName(setup.Selections->List(i + 1), ids[i]);
    return names;
}

QString DocumentUserName(const TStockReportSetup &setup, int userID)
{
    // ID 0 is answered here and does not reach the users list.
    if (userID == 0)
        return Translate(QStringLiteral("SUPERVISOR"));
    return setup.UserName ? setup.UserName(userID) : QString();
}
