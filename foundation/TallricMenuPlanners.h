#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The menu planners present in the process: the program's own planner and those of planner
// libraries. Lines "id=name" in text order ("10=..." before "2=..."); planner `id` is bit id - 1
// of the planner bit sets that menu-planner filters and the product seek use.
class TTallricMenuPlanners {
public:
    // False, keeping the first name, when a planner with `aid` is already there.
    bool RegisterMenuPlanner(int aid, const QString &AName);
    // Rebuilds PlannerIDBitMask from the lines.
    void CreateBitMask();

    int Count() const { return int(FLines.size()); }
    const QStringList &Lines() const { return FLines; }
    int GetID(int index) const;
    QString GetPlannerName(int index) const;
    QString PlannerName(int index) const { return GetPlannerName(index); }
    // For each line in list order its id - 1.
    const QList<int> &PlannerIDBitMask() const { return FPlannerIDBitMask; }

private:
    QStringList FLines;
    QList<int> FPlannerIDBitMask;
};

// The process's registry, made on first use.
TTallricMenuPlanners &TallricMenuPlanners();

// Text order of sorted name lists: case ignored, signs before digits before letters, so "1=" sorts
// before "10=" and "10=" before "2=". Negative, zero or positive like QString::compare.
int ListTextCompare(QStringView a, QStringView b);
