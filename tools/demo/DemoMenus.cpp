#include "tools/demo/DemoMenus.h"

#include "menus/MenuAdditions.h"
#include "menus/tests/MenuTableWriter.h"

#include <QDir>
#include <map>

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

void WriteDemoMenus(const QString &menusFolder, const QString &resultsFolder, const QDate &today)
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

    // Three lunch templates; the vegetarian one and the soup and main are the bistro's.
    CreateTemplateTables(menusFolder);
    AppendTemplates(menusFolder, {{1, QStringLiteral("Soup and main"), {2010, 2020}},
                                  {2, QStringLiteral("Vegetarian lunch"), {2110, 2126, 2139}},
                                  {3, QStringLiteral("Dessert trio"), {2030, 2031, 2139}}});
    AppendTemplateConcepts(menusFolder, {{1, QStringLiteral("02")}, {2, QStringLiteral("02")}});
    // The planner of this month and the next: on Tuesdays and Thursdays the kitchen plans its own
    // main courses, on Wednesdays the soup is off. A week is kept in the month of its Monday.
    std::map<QString, std::vector<TPlannerRow>> planner;
    const QDate first(today.year(), today.month(), 1);
    const QDate end = first.addMonths(2);
    for (QDate day = first.addDays(1 - first.dayOfWeek()); day < end; day = day.addDays(1)) {
        const QDate weekMonday = day.addDays(1 - day.dayOfWeek());
        if (weekMonday < first)
            continue;
        std::vector<TPlannerRow> &rows = planner[QDir(resultsFolder).filePath(weekMonday.toString(QStringLiteral("yyyy/MM/")))];
        auto add = [&](int section, int plu, int qty) { rows.push_back({int(rows.size()) + 1, day, section, plu, qty, 1}); };
        if (day.dayOfWeek() == Qt::Tuesday || day.dayOfWeek() == Qt::Thursday) {
            add(1, 2020, 18);
            add(1, day.dayOfWeek() == Qt::Tuesday ? 2128 : 2126, 12);
        } else if (day.dayOfWeek() == Qt::Wednesday) {
            add(0, 2010, -1);
        }
    }
    for (const auto &[folder, rows] : planner)
        AppendPlannerRows(folder, rows);
}
