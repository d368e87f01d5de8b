#pragma once
#include <QDate>
#include <QString>

// The bistro kitchen's production: recipes with their yields for the dishes of the lunch menu and
// two preparations made in house (tomato sauce, whipped cream), every recipe owner marked as a
// production product; stock rests at the production stock location (1) for some ingredients; and
// a production document for `today` in the month tables of `resultsFolder`, made from today's
// lunch menu (or, on a day without lunch, from three dishes). The retail folder is `dataFolder`.
// Runs after the products, the stock rest and the menus are written; throws on failure.
void WriteDemoProduction(const QString &dataFolder, const QString &stockFolder, const QString &menusFolder,
                         const QString &resultsFolder, const QDate &today);
