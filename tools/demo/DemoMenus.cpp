#include "tools/demo/DemoMenus.h"

#include "menus/MenuAdditions.h"
#include "menus/tests/MenuTableWriter.h"

namespace DemoMenusDetail {

// The lunch of each weekday of the two rotation weeks: soup, main courses, dessert (product
// numbers of the bistro's lunch, dinner and dessert groups).
struct TDemoLunchDay { int Soup; int Mains[2]; int Dessert; };
const TDemoLunchDay DemoLunch[2][5] = {
    {{2010, {2020, 2022}, 2030}, {2110, {2021, 0}, 2031}, {2010, {2128, 2022}, 2139}, {2110, {2126, 0}, 2030}, {2010, {2021, 2012}, 2031}},
    {{2110, {2129, 2022}, 2140}, {2010, {2130, 0}, 2030}, {2110, {2020, 2012}, 2141}, {2010, {2131, 2022}, 2031}, {2110, {2021, 0}, 2139}},
};

} // namespace DemoMenusDetail

using namespace DemoMenusDetail;
using namespace MenuTableWriter;

void WriteDemoMenus(const QString &menusFolder, const QDate &today)
{
    CreateMenuTables(menusFolder);
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate start = monday.addDays(-28);
    AppendSchemas(menusFolder, {{1, QStringLiteral("Bistro lunch"), start, {},
                                 {QStringLiteral("Soups"), QStringLiteral("Main courses"), QStringLiteral("Desserts")}, 2, 31}});
    // Valid for the bistro: concept 2 is bit 1.
    AppendConcepts(menusFolder, {{1, QStringLiteral("02")}});
    std::vector<TDetailRow> dishes;
    int id = 1;
    for (int week = 0; week < 2; ++week)
        for (int day = 0; day < 5; ++day) {
            const TDemoLunchDay &lunch = DemoLunch[week][day];
            dishes.push_back({id++, 1, week, day, 0, lunch.Soup, 25});
            for (int main : lunch.Mains)
                if (main != 0)
                    dishes.push_back({id++, 1, week, day, 1, main, 15});
            dishes.push_back({id++, 1, week, day, 2, lunch.Dessert, 12});
        }
    AppendDetails(menusFolder, dishes);
    // The quiche joins the main courses on Fridays for a month; the steak is off next week.
    AppendAdditions(menusFolder, {{1, 1, 2012, aaAdd, monday, monday.addDays(27), 4},
                                  {1, 1, 2020, aaDelete, monday.addDays(7), monday.addDays(13), -1},
                                  {1, 2, 2141, aaAdd, monday, monday.addDays(13), -1}});
}
