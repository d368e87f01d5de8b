/*
 * Adds a sale detail table's columns to the caller's field definitions, as SaleDocStore does
 * before it adds the DOCID index and creates the table.
 */
#pragma once
#include "platform/db/FieldDefs.h"

#include <QString>

// The columns of a sale document's detail table, one row per sale line.
inline void AddSaleDetailFields(TFieldDefs &defs)
{
    // PARENTID is the ID of the line a row belongs under, 0 for a top line.
    for (const char *name : {"ID", "DOCID", "PARENTID", "PLU"})
        defs.Add(QString::fromLatin1(name), ftInteger);
    defs.Add(QStringLiteral("NAME"), ftString, 40);
    defs.Add(QStringLiteral("QTY"), ftInteger);
    for (const char *name : {"VAT", "UNIT_PRICE", "DISC_PERC", "DOC_DISC", "PROD_DISC", "CLIEN_DISC", "DISCOUNT"})
        defs.Add(QString::fromLatin1(name), ftCurrency);
    defs.Add(QStringLiteral("PROMO_ID"), ftInteger);
    defs.Add(QStringLiteral("PROMO_TYPE"), ftInteger);
    defs.Add(QStringLiteral("PROMO_PERC"), ftCurrency);
    defs.Add(QStringLiteral("PROMO_AMNT"), ftCurrency);
    defs.Add(QStringLiteral("PROPERTIES"), ftInteger);
    defs.Add(QStringLiteral("TREATED"), ftInteger);
}
