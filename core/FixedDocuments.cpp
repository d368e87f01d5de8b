/*
 * Turns the kind of a fixed document into the translated sentence that refuses a new number or
 * date; %1 is still open in the result, for the caller to fill.
 */
#include "core/FixedDocuments.h"

#include "foundation/LanguageManager.h"

QString FixedNumberAndDateRefusal(TFixedDocument document)
{
    switch (document) {
    case TFixedDocument::Order:
        return Translate(QStringLiteral("Order %1 is accepted: its number and date can not be changed."));
    case TFixedDocument::Delivery:
        return Translate(QStringLiteral("Delivery %1 is accepted: its number and date can not be changed."));
    case TFixedDocument::Invoice:
        return Translate(QStringLiteral("Invoice %1 is accepted: its number and date can not be changed."));
    case TFixedDocument::Package:
        return Translate(QStringLiteral("Package %1 is closed: its number and date can not be changed."));
    }
    // Only a value outside the enumerators gets here.
    return {};
}
