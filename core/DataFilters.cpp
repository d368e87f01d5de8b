#include "core/DataFilters.h"

void TSearchStringFilterItem::SetSearchString(const QString &value)
{
    FSearchString = value.trimmed().toUpper();
    FWords = FSearchString.split(u'*', Qt::SkipEmptyParts);
}

bool TSearchStringFilterItem::Accept(const QString &text) const
{
    if (!Active())
        return true;
    const QString upper = text.toUpper();
    if (FWords.isEmpty())
        return upper.contains(FSearchString);
    qsizetype from = 0;
    for (const QString &word : FWords) {
        const qsizetype at = upper.indexOf(word, from);
        if (at < 0)
            return false;
        from = at + word.size();
    }
    return true;
}
