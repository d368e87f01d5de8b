#include "foundation/TallricMenuPlanners.h"

#include <algorithm>

namespace MenuPlannersDetail {

int CharClass(QChar c)
{
    if (c.isLetter())
        return 2;
    if (c.isDigit())
        return 1;
    return 0;
}

} // namespace MenuPlannersDetail

int ListTextCompare(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[i].toCaseFolded();
        if (x == y)
            continue;
        const int classX = MenuPlannersDetail::CharClass(x);
        const int classY = MenuPlannersDetail::CharClass(y);
        if (classX != classY)
            return classX < classY ? -1 : 1;
        return x.unicode() < y.unicode() ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool TTallricMenuPlanners::RegisterMenuPlanner(int aid, const QString &AName)
{
    const QString id = QString::number(aid);
    for (const QString &line : std::as_const(FLines))
        if (QStringView(line).left(line.indexOf(u'=')).compare(id, Qt::CaseInsensitive) == 0)
            return false;
    const QString line = id + u'=' + AName;
    const auto at = std::lower_bound(FLines.begin(), FLines.end(), line,
                                     [](const QString &a, const QString &b) { return ListTextCompare(a, b) < 0; });
    FLines.insert(at, line);
    CreateBitMask();
    return true;
}

void TTallricMenuPlanners::CreateBitMask()
{
    FPlannerIDBitMask.clear();
    for (int i = 0; i < Count(); ++i)
        FPlannerIDBitMask << GetID(i) - 1;
}

int TTallricMenuPlanners::GetID(int index) const
{
    const QString &line = FLines.at(index);
    return QStringView(line).left(line.indexOf(u'=')).toInt();
}

QString TTallricMenuPlanners::GetPlannerName(int index) const
{
    const QString &line = FLines.at(index);
    return line.mid(line.indexOf(u'=') + 1);
}

TTallricMenuPlanners &TallricMenuPlanners()
{
    static TTallricMenuPlanners planners;
    return planners;
}
