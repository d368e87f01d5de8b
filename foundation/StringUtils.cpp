#include "foundation/StringUtils.h"

QString StrRemoveChars(const QString &S, const std::function<bool(QChar)> &Chars)
{
    QString result;
    result.reserve(S.size());
    for (const QChar c : S)
        if (!Chars(c))
            result += c;
    return result;
}

QString StrProper(const QString &S)
{
    QString result = S.toLower();
    if (!result.isEmpty())
        result[0] = result[0].toUpper();
    return result;
}

int BinSearch(const QStringList &AList, const QString &AString)
{
    qsizetype low = 0;
    qsizetype high = AList.size() - 1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        const int order = QString::compare(AList[middle], AString, Qt::CaseSensitive);
        if (order == 0)
            return int(middle);
        if (order > 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

QString ChangeFileExt(const QString &fileName, const QString &extension)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot > slash ? fileName.left(dot) : fileName) + extension;
}
