#pragma once
#include <QDate>
#include <QString>

// The menu-maker tables of the bistro: a lunch schema of two rotation weeks from the Monday four
// weeks before `today` on, Monday to Friday, with soups, main courses and desserts of the bistro's
// lunch products, valid for the bistro's concept (2), and a few dated additions around `today`;
// three menu templates, and the planner tables of this month and the next in the results folder.
// Made anew; throws on failure.
void WriteDemoMenus(const QString &menusFolder, const QString &resultsFolder, const QDate &today);
