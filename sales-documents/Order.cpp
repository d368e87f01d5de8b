/*
 * Keeps a customer order's delivery switches in one integer field, guards a stored accepted or
 * closed order against being overwritten, and reads order lines for takeover by other documents.
 * PrepareSave decides from the stored state together with Accepting, Reopening and State before
 * the base class prepares the save. The lookup order differs only in the line type it creates, and
 * that line reduces itself to its open quantity while loading.
 */
#include "sales-documents/Order.h"

#include "core/FixedDocuments.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"

TrtOrder::TrtOrder(const QString &dataPath) : TrtSalesDoc(dataPath, KG_CLIENT_ORDER, QStringLiteral("ORD-"))
{
}

std::unique_ptr<TSaleItem> TrtOrder::CreateSaleItem()
{
    return std::make_unique<TrtOrderItem>(this);
}

QString TrtOrder::KindName() const
{
    return Translate(QStringLiteral("Order"));
}

void TrtOrder::PrepareSave(TDocumentSave &save, bool held)
{
    // Read from the stored row, held for this save: another window or station may have accepted
    // the order while it was open here.
    const int stored = held ? save.Stored().State : 0;
    // Lifts the refusal for stored state 1 only: with 2 stored, a reopening save of an order with
    // State 0 still fails.
    const bool reopened = Reopening && stored == 1;
    if (stored > 0 && (Accepting || State <= 0) && !reopened)
        save.Fail(DocTable()->TableName(), ChangedElsewhere(stored));
    TrtSalesDoc::PrepareSave(save, held);
}

QString TrtOrder::ChangedElsewhere(int storedState) const
{
    // Only the accepted state has its own text here; other states get the base class's.
    if (storedState != 1)
        return TrtSalesDoc::ChangedElsewhere(storedState);
    return Translate(QStringLiteral("The order %1 was accepted elsewhere while it was open here; it is neither saved nor "
                                    "passed on again. Open it again to see it as stored."))
        .arg(DocTable()->FieldByName(QStringLiteral("NUMBER")).AsString());
}

bool TrtOrder::OnSaveHeader()
{
    if (!TrtSalesDoc::OnSaveHeader())
        return false;
    // One bit for each switch: BackOrder and SelfPickup set give 1 | 0 | 4 = 5, which LoadHeader
    // takes apart with the same masks.
    DocTable()->FieldByName(QStringLiteral("BOOLVALUES")).SetAsInteger(int(BackOrder) | int(WaitFreeDelivery) << 1 | int(SelfPickup) << 2);
    return true;
}

QString TrtOrder::FixedNumberAndDateText(int storedState) const
{
    // Passed on to the export, and the deliveries and packages made from it carry both.
    return storedState > 0 ? FixedNumberAndDateRefusal(TFixedDocument::Order) : QString();
}

bool TrtOrder::LoadHeader()
{
    TrtSalesDoc::LoadHeader();
    SetVatInclude(VatInclude());
    const int switches = DocTable()->FieldByName(QStringLiteral("BOOLVALUES")).AsInteger();
    BackOrder = switches & 1;
    WaitFreeDelivery = switches & 2;
    SelfPickup = switches & 4;
    return true;
}

std::unique_ptr<TSaleItem> TrtLookupOrder::CreateSaleItem()
{
    // The type is set here because LoadFromDataSet fills the other lookup fields but not this one.
    auto line = std::make_unique<TLookupOrderItem>(this);
    line->FLookupType = ltOrder;
    return line;
}

void TLookupOrderItem::LoadFromDataSet(TTable &table)
{
    TLookupSaleItem::LoadFromDataSet(table);
    const auto *order = dynamic_cast<const TSaleDoc *>(Document());
    // Without a header table the order's values are left alone, but the quantity below is still
    // reduced.
    if (TTable *header = order ? order->DocTable() : nullptr) {
        FClientDiscountPercent = Money::FromRaw(header->FieldByName(QStringLiteral("CLIEN_PERC")).AsCurrencyRaw());
        FDocDiscountPercent = Money::FromRaw(header->FieldByName(QStringLiteral("DISC_PERC")).AsCurrencyRaw());
        FLookupID = header->FieldByName(QStringLiteral("ID")).AsInteger();
        FLookupReference = header->FieldByName(QStringLiteral("REFERENCE")).AsString();
        FLookupNumber = header->FieldByName(QStringLiteral("NUMBER")).AsString();
        FLookupDate = header->FieldByName(QStringLiteral("DOCDATE")).AsDateTime();
    }
    // Worked out before either setter runs, as both change its inputs: QTY 10 with TREATED 4
    // becomes quantity 6, treated 0 and FLookupQty 6.
    const int open = Qty() - Treated();
    SetQty(open);
    SetTreated(0);
    FLookupRec = ID();
    FLookupQty = open;
}
