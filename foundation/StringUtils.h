#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// S without every character for which `Chars` answers true.
QString StrRemoveChars(const QString &S, const std::function<bool(QChar)> &Chars);
// S in lower case with its first character in upper case: "hELLO" gives "Hello".
QString StrProper(const QString &S);
// The index of AString in AList, which is sorted by case-sensitive code-unit order; -1 when absent.
int BinSearch(const QStringList &AList, const QString &AString);

// The file name with its extension (from the last dot of the name, not of a folder) replaced by
// `extension` (".log"); added when the name has none.
QString ChangeFileExt(const QString &fileName, const QString &extension);
