#include "foundation/qStrUtils.h"

int WordCount(QStringView S, QStringView WordDelims)
{
    int count = 1;
    for (const QChar c : S)
        if (WordDelims.contains(c))
            ++count;
    return count;
}

qsizetype PtrWordPos(int N, QStringView S, QStringView WordDelims)
{
    if (N < 2)
        return 0;
    int delimiters = 0;
    for (qsizetype i = 0; i < S.size(); ++i)
        if (WordDelims.contains(S[i]) && ++delimiters == N - 1)
            return i + 1;
    return -1;
}

QString ExtractWord(int N, QStringView S, QStringView WordDelims)
{
    const qsizetype start = PtrWordPos(N, S, WordDelims);
    if (start < 0)
        return {};
    qsizetype end = start;
    while (end < S.size() && !WordDelims.contains(S[end]))
        ++end;
    return S.mid(start, end - start).toString();
}
