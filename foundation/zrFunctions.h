#pragma once
#include "foundation/Money.h"

#include <QString>
#include <QStringList>

// Rounds half away from zero to `currencyDecimals` decimals (-1: the system's currency decimals;
// 0 or fewer: cut to a whole number towards zero).
Money zrRoundMoney(int currencyDecimals, Money amount);
// Rounds so that the last decimal is 0 or 5 (1.22 -> 1.20, 1.23 -> 1.25, 1.28 -> 1.30); decimals
// as zrRoundMoney.
Money zrRoundMoney2(int currencyDecimals, Money amount);

// Splits the text at any of the separator characters into `list` (cleared first); parts are kept
// as they are, empty ones only when asked for.
void zrParseCommaStringStr(const QString &text, QStringList &list, const QString &chars,
                           bool includeEmptyStrings = false);
