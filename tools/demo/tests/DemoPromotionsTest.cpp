/*
 * Loads the demo's promotions twice: once without a manager's stations, to check their details,
 * rule sets and dates, and once for a manager of station 2, to check which ones remain. Products
 * and groups come from shared lists that are created first, so that the details can find their
 * objects. The key generator and the validity object serve both loads.
 */
#include "tools/demo/tests/DemoCopy.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "foundation/KeyGen.h"
#include "foundation/ValidityEx.h"
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "promotions/model/PromoList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

// The promotions page's load of the demo's promotions: every detail kind, current and past
// promotions on the demo's rule sets, products and groups found, and the stations stored so that
// a regional manager of the bistro sees only the bistro's and everywhere's promotions.
TEST(DemoInstallation, PromotionsOfEveryKindLoadForTheirProductsAndStations)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    data.StationID = 1;
    ASSERT_TRUE(data.GetIniData(dir.path()));
    // The shared data module is remembered here and put back at the end, since the one used in
    // between is local to this test.
    TDravikData *previous = DravikData();
    SetDravikData(&data);
    CreateProductsList(data.DataPath);
    CreateGroupList(data.DataPath);
    {
        // The promotion lists live in this block, so they are gone before the shared group and
        // product lists are destroyed.
        TKeyGen keyGen(data.DataPath);
        TPromoValidity validity;
        validity.SetSize(3);
        validity.Setup(1, data.DataPath);
        TPromoList list(TPromoListSetup{data.RetailPath, &keyGen, &validity, nullptr, 0});
        // A promotion counts as past only when its last day lies before today; one that ends today
        // is still current.
        const double today = double(DateToDayNumber(QDate::currentDate()));
        std::set<int> kinds, ruleSets;
        int current = 0, past = 0;
        for (int i = 0; i < list.Count(); ++i) {
            const TPromo &promo = *list.Items(i);
            ruleSets.insert(promo.RuleSetId);
            (promo.ToDate < today ? past : current) += 1;
            for (const auto &detail : promo.Details) {
                SCOPED_TRACE(detail->GetName().toStdString());
                kinds.insert(detail->FRecType);
                if (detail->FRecType == dtProdPrice || detail->FRecType == dtProdPercent || detail->FRecType == dtAmountSet) {
                    EXPECT_NE(detail->FanObject, nullptr);
                }
                if (detail->FRecType == dtGroupPercent) {
                    EXPECT_FALSE(static_cast<const TGroupDiscount &>(*detail).FSubitems.empty());
                }
                // The cast picks out the details built on TPromoDetailSet, whatever their kind
                // number.
                if (auto *set = dynamic_cast<const TPromoDetailSet *>(detail.get())) {
                    EXPECT_TRUE(set->SetFound);
                    // A dtQtySet has one line more than the other sets: 2 + 1 = 3 against 2.
                    ASSERT_EQ(set->FSubitems.size(), 2u + (set->FRecType == dtQtySet ? 1u : 0u));
                    for (const auto &line : set->FSubitems) {
                        EXPECT_NE(line->FanObject, nullptr) << line->FKey;
                        for (const auto &alternative : line->FAlternative)
                            EXPECT_NE(alternative->FanObject, nullptr) << alternative->FKey;
                    }
                }
            }
        }
        EXPECT_EQ(kinds, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        // No promotion uses rule set 4.
        EXPECT_EQ(ruleSets, (std::set<int>{0, 1, 2, 3, 5}));
        EXPECT_GE(current, 4);
        EXPECT_GE(past, 1);

        TRomPosSystems bistroManager;
        bistroManager.SetSize(3);
        bistroManager.SetMode(1);
        // The value is a bit mask with station 1 in the lowest bit: 2 is binary 10, so just
        // station 2 is set.
        bistroManager.GetBits().SetAsInt64(2);   // station 2, the bistro
        TPromoList managed(TPromoListSetup{data.RetailPath, &keyGen, &validity, &bistroManager, 0});
        QStringList seen;
        for (int i = 0; i < managed.Count(); ++i)
            seen << managed.Items(i)->Name;
        // The whole list is compared, so an extra promotion or another order fails too.
        EXPECT_EQ(seen, (QStringList{"Big spender", "Weekend treat", "Weekly breakfast", "Spring sale"}));
        validity.CloseTable();
    }
    DestroyGroupList();
    DestroyProductsList();
    SetDravikData(previous);
}
