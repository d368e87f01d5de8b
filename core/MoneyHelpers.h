#pragma once
#include "foundation/Money.h"

// Money helpers shared by pages and documents everywhere: plain functions, no state.

// The given percentage of an amount in cents: amount × percentage / 100 kept to four decimals
// (half to even, as a stored amount), then brought to two decimals by adding half a cent and
// cutting the rest off downwards, so halves round up: 0.125 gives 0.13 and -0.125 gives -0.12.
// Cutting downwards rather than toward zero keeps negative whole cents whole (-10% of 100 is
// -10.00, not -9.99).
Money GetPercent(Money amount, Money percentage);
