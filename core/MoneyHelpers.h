#pragma once
#include "foundation/Money.h"

#include <QString>

// Money helpers shared by pages and documents everywhere. The VAT helpers read the five rates
// (VAT ids 1 to 5; a negative rate marks a free slot) of the data module's Sales.ini settings.

// The given percentage of an amount in cents: amount × percentage / 100 kept to four decimals
// (half to even, as a stored amount), then brought to two decimals by adding half a cent and
// cutting the rest off downwards, so halves round up: 0.125 gives 0.13 and -0.125 gives -0.12.
// Cutting downwards rather than toward zero keeps negative whole cents whole (-10% of 100 is
// -10.00, not -9.99).
Money GetPercent(Money amount, Money percentage);

// " 21.00 %": the rate in six characters with two decimals, a blank and "%"; the translation of
// "NO VAT" for an id outside 1..5 or a free slot.
QString GetVatName(int vatID);
// The rate as a fraction (21 gives 0.21, kept to four decimals); 0 for an id outside 1..5 or a free slot.
Money GetVatPercent(int vatID);
// The first VAT id whose rate differs from `rate` by less than 0.01; 0 when none.
int GetVatID(Money rate);
// How many rates are in use: the slots from 1 on up to the first free one.
int GetVatNumber();
// The price without or with VAT of the id, rounded to cents half away from zero in one step
// from the exact quotient or product.
Money PriceWithoutVAT(int vatID, Money price);
Money PriceWithVAT(int vatID, Money price);
