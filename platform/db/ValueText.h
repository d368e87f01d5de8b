#pragma once
#include <QDate>
#include <QString>

// Values that callers give as text: filter literals, key values, field values.

// A date written "yyyy-MM-dd", "yyyyMMdd", "dd.MM.yyyy" or "MM/dd/yyyy"; invalid otherwise.
QDate DateFromText(const QString &text);
// The text without the blanks (and NULs) that fixed-width fields end in.
QString RightTrimmed(const QString &text);
