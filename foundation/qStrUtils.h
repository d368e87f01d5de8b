#pragma once
#include <QString>
#include <QStringView>

// Fields of a delimited line. `WordDelims` holds the delimiter characters; a delimiter always
// separates two fields, so two adjacent delimiters enclose an empty field.

// The number of fields: the delimiters in S plus 1 (an empty S is one empty field).
int WordCount(QStringView S, QStringView WordDelims);
// Where field N (counted from 1) begins in S: 0 for N below 2, otherwise just after the
// (N - 1)th delimiter; -1 when S has fewer delimiters.
qsizetype PtrWordPos(int N, QStringView S, QStringView WordDelims);
// Field N, up to the next delimiter or the end of S; empty when there is no such field.
QString ExtractWord(int N, QStringView S, QStringView WordDelims);
