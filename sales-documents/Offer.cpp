/*
 * Ties an offer to the client-offer counter and its "OFR-" prefix, and decides which line type an
 * offer and a lookup offer create.
 */
#include "sales-documents/Offer.h"

#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"

TrtOffer::TrtOffer(const QString &dataPath) : TrtSalesDoc(dataPath, KG_CLIENT_OFFER, QStringLiteral("OFR-"))
{
}

QString TrtOffer::KindName() const
{
    return Translate(QStringLiteral("Offer"));
}

std::unique_ptr<TSaleItem> TrtOffer::CreateSaleItem()
{
    return std::make_unique<TrtOfferItem>(this);
}

std::unique_ptr<TSaleItem> TrtLookupOffer::CreateSaleItem()
{
    return std::make_unique<TLookupSaleItem>(this);
}
