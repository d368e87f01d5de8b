#include "sales-documents/Delivery.h"

#include "core/DravikData.h"
#include "core/FixedDocuments.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "sales-documents/Order.h"

#include <algorithm>
#include <map>

// ---- lines ----

void TrtDeliveryItem::Assign(const TSaleItem &line)
{
    TLookupSaleItem::Assign(line);
    const auto *source = dynamic_cast<const TLookupSaleItem *>(&line);
    if (!source || source == this)
        return;
    FLookupType = source->FLookupType;
    FLookupID = source->FLookupID;
    FLookupRec = source->FLookupRec;
    FLookupNumber = source->FLookupNumber;
    FLookupDate = source->FLookupDate;
    FLookupReference = source->FLookupReference;
    FLookupQty = source->Qty();
}

bool TrtDeliveryItem::OnSaveItem(TTable &table, int number, int parent)
{
    if (!TLookupSaleItem::OnSaveItem(table, number, parent))
        return false;
    auto field = [&table](const char *name) -> TField & { return table.FieldByName(QString::fromLatin1(name)); };
    field("CLIEN_PERC").SetAsCurrencyRaw(GetClientDiscountPercent().Raw());
    field("DOC_PERC").SetAsCurrencyRaw(GetDocDiscountPercent().Raw());
    field("LOOKUP_TYP").SetAsInteger(FLookupType);
    field("LOOKUP_ID").SetAsInteger(FLookupID);
    field("LOOKUP_REC").SetAsInteger(FLookupRec);
    field("LOOKUP_REF").SetAsString(FLookupReference);
    field("LOOKUP_NR").SetAsString(FLookupNumber);
    field("LOOKUP_DAT").SetAsDateTime(FLookupDate);
    field("LOOKUP_QTY").SetAsInteger(FLookupQty);
    return true;
}

void TrtDeliveryItem::LoadFromDataSet(TTable &table)
{
    TLookupSaleItem::LoadFromDataSet(table);
    auto field = [&table](const char *name) -> TField & { return table.FieldByName(QString::fromLatin1(name)); };
    FClientDiscountPercent = Money::FromRaw(field("CLIEN_PERC").AsCurrencyRaw());
    FDocDiscountPercent = Money::FromRaw(field("DOC_PERC").AsCurrencyRaw());
    const int type = field("LOOKUP_TYP").AsInteger();
    FLookupType = type >= ltNone && type <= ltTicket ? TLookupType(type) : ltNone;
    FLookupID = field("LOOKUP_ID").AsInteger();
    FLookupRec = field("LOOKUP_REC").AsInteger();
    FLookupReference = field("LOOKUP_REF").AsString();
    FLookupNumber = field("LOOKUP_NR").AsString();
    FLookupDate = field("LOOKUP_DAT").AsDateTime();
    FLookupQty = field("LOOKUP_QTY").AsInteger();
}

// ---- the delivery ----

TrtDelivery::TrtDelivery(const QString &dataPath) : TrtSalesDoc(dataPath, KG_CLIENT_DELIVERY, QStringLiteral("DLV-"))
{
    if (const TDravikData *data = DravikData())
        StockID = data->Warehouse;
}

std::unique_ptr<TSaleItem> TrtDelivery::CreateSaleItem()
{
    return std::make_unique<TrtDeliveryItem>(this);
}

bool TrtDelivery::OnSaveHeader()
{
    if (!TrtSalesDoc::OnSaveHeader())
        return false;
    DocTable()->FieldByName(QStringLiteral("StockID")).SetAsInteger(StockID);
    // Not a priced document, but the deliveries page lists its amount.
    if (TField *total = DocTable()->FindField(QStringLiteral("TOTAL")))
        total->SetAsCurrencyRaw(GetTotalNetto().Raw());
    if (TField *invoice = DocTable()->FindField(QStringLiteral("INVOICEID")))
        invoice->SetAsInteger(InvoiceID);
    return true;
}

QString TrtDelivery::FixedNumberAndDateText(int storedState) const
{
    // Its order bookings were made and its invoice lines name it.
    return storedState > 0 ? FixedNumberAndDateRefusal(TFixedDocument::Delivery) : QString();
}

bool TrtDelivery::LoadHeader()
{
    TrtSalesDoc::LoadHeader();
    StockID = DocTable()->FieldByName(QStringLiteral("StockID")).AsInteger();
    const TField *invoice = DocTable()->FindField(QStringLiteral("INVOICEID"));
    InvoiceID = invoice ? invoice->AsInteger() : 0;
    return true;
}

int TrtDelivery::MadeByInvoice(const QString &dataPath, int invoiceID)
{
    std::unique_ptr<TTable> table = SaleDocument::OpenIndexed(dataPath, QStringLiteral("Delivery.DBF"), QString(), true);
    const TField *invoice = table->FindField(QStringLiteral("INVOICEID"));
    if (!invoice || invoiceID == 0)
        return 0;
    const TField &id = table->FieldByName(QStringLiteral("ID"));
    const TField &state = table->FieldByName(QStringLiteral("STATE"));
    // Only an accepted delivery has booked its goods; an open one is what a failed accept left.
    for (table->First(); !table->Eof(); table->Next())
        if (invoice->AsInteger() == invoiceID && state.AsInteger() >= 1)
            return id.AsInteger();
    return 0;
}

std::unique_ptr<TSaleItem> TrtLookupDelivery::CreateSaleItem()
{
    return std::make_unique<TLookupDeliveryItem>(this);
}

void TLookupDeliveryItem::LoadFromDataSet(TTable &table)
{
    TrtDeliveryItem::LoadFromDataSet(table);
    FLookupType = ltDelivery;
    const auto *delivery = dynamic_cast<const TSaleDoc *>(Document());
    if (TTable *header = delivery ? delivery->DocTable() : nullptr) {
        FLookupID = header->FieldByName(QStringLiteral("ID")).AsInteger();
        FLookupReference = header->FieldByName(QStringLiteral("REFERENCE")).AsString();
        FLookupNumber = header->FieldByName(QStringLiteral("NUMBER")).AsString();
        FLookupDate = header->FieldByName(QStringLiteral("DOCDATE")).AsDateTime();
    }
    const int open = std::max(Qty() - Treated(), 0);
    SetQty(open);
    SetTreated(0);
    FLookupRec = ID();
    FLookupQty = open;
}

// ---- acceptance ----

namespace DeliveryAcceptance {

// An order line the acceptance books on, locked from when it is found.
struct TOrderRow {
    qint64 RecNo = 0;   // 0: the order has no such line
    int Open = 0;       // still open for this acceptance
    int Add = 0;        // booked by this acceptance
};

// The bookings of one acceptance on "OrdersDetail.DBF", written with the accepted delivery in one
// change. Closing the table lets go of the locks.
class TBookings {
public:
    // `lines`: "OrdersDetail.DBF" on its DocID index, the table the surplus order saves into too.
    explicit TBookings(TTable &lines) : FLines(&lines) {}
    TTable &Table() { return *FLines; }

    // Books up to `wanted` of the line on its order line, then its sub-lines in proportion to
    // what it booked; what it booked.
    int Book(const TSaleItem &line, int wanted)
    {
        if (wanted == 0)
            return 0;
        TOrderRow *row = RowOf(line);
        const int booked = row && row->Open > 0 ? std::min(row->Open, wanted) : 0;
        if (booked != 0) {
            row->Open -= booked;
            row->Add += booked;
        }
        for (int i = 0; i < line.Count(); ++i)
            Book(*line.Items(i), SaleLine::Proportion(booked, line.Items(i)->Qty(), line.Qty()));
        return booked;
    }

    // Gives the raised TREATED of every booked row to `change`; a failure names the table.
    void Stage(TTableChange &change)
    {
        try {
            FLines->CancelRange();
            for (auto &[key, row] : FRows) {
                if (row.Add == 0)
                    continue;
                FLines->SetRecNo(row.RecNo);
                FLines->Edit();
                TField &treated = FLines->FieldByName(QStringLiteral("TREATED"));
                treated.SetAsInteger(treated.AsInteger() + row.Add);
                change.Post(*FLines);
            }
        } catch (const std::exception &error) {
            if (FLines->State() != dsBrowse)
                FLines->Cancel();
            throw Exception(TSaleDoc::TableReason(*FLines, error));
        }
    }

private:
    // The order line a line of the delivery was taken from; null for a line not taken from an
    // order or whose order line is gone.
    TOrderRow *RowOf(const TSaleItem &line)
    {
        const auto *lookup = dynamic_cast<const TLookupSaleItem *>(&line);
        if (!lookup || lookup->LookupType() != ltOrder || lookup->FLookupID <= 0)
            return nullptr;
        const auto key = std::pair{lookup->FLookupID, lookup->FLookupRec};
        auto found = FRows.find(key);
        if (found == FRows.end()) {
            TOrderRow row;
            FLines->SetRange({key.first}, {key.first});
            if (FLines->Locate(QStringLiteral("ID"), {key.second})) {
                row.RecNo = FLines->RecNo();
                FLines->LockRecord(row.RecNo);
                row.Open = FLines->FieldByName(QStringLiteral("QTY")).AsInteger() - FLines->FieldByName(QStringLiteral("TREATED")).AsInteger();
            }
            found = FRows.emplace(key, row).first;
        }
        return found->second.RecNo != 0 ? &found->second : nullptr;
    }

    TTable *FLines;
    std::map<std::pair<int, int>, TOrderRow> FRows;
};

} // namespace DeliveryAcceptance

void TrtDelivery::StageWithDocument(TTableChange &change)
{
    if (FBookings)
        FBookings->Stage(change);
}

bool TrtDelivery::Accept()
{
    using namespace DeliveryAcceptance;
    const bool show = ShowFailures();
    QString reason;
    TrtOrder surplus(DataPath());
    surplus.SetShowFailures(false);
    std::unique_ptr<TBookings> bookings;
    auto fail = [&](const QString &why) {
        reason = why;
        State = 0;
        SetShowFailures(show);
        SetLastError(reason);
        if (show)
            MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("accept delivery")), reason), MessageBoxes::OkButton);
        return false;
    };

    // The surplus order: what goes beyond the orders, collected by the client.
    surplus.SetClientID(ClientID());
    surplus.SetDocDate(DocDate());
    surplus.SetDiscountPercent(Money());
    surplus.SetClientDiscountPercent(Money());
    surplus.SetPriceLevel(1);
    surplus.SetVatInclude(true);
    surplus.Reference = Reference;
    surplus.Notes = Notes;
    surplus.SelfPickup = true;
    surplus.State = 1;

    // The order lines booked on and the surplus order's lines are rows of one file: one table.
    try {
        surplus.UseDetailTable(SaleDocument::OpenIndexed(DataPath(), QStringLiteral("OrdersDetail.DBF"), QStringLiteral("DocID"), false));
    } catch (const std::exception &error) {
        QString why = QString::fromUtf8(error.what());
        if (!why.contains(QLatin1String("OrdersDetail.DBF"), Qt::CaseInsensitive))
            why += QStringLiteral("\nTable: OrdersDetail.DBF");
        return fail(why);
    }
    bookings = std::make_unique<TBookings>(*surplus.DetailTable());
    try {
        for (int i = 0; i < Count(); ++i) {
            const TSaleItem &line = *GetItems(i);
            const int booked = bookings->Book(line, line.Qty());
            if (booked >= line.Qty())
                continue;
            const int rest = line.Qty() - booked;
            std::unique_ptr<TSaleItem> copy = surplus.CreateSaleItem();
            copy->Assign(line);
            copy->SetQty(rest);
            copy->SetTreated(rest);
            surplus.AppendItem(std::move(copy));
        }
    } catch (const std::exception &error) {
        return fail(TableReason(bookings->Table(), error));
    }
    // The surplus order, the bookings and the accepted delivery are one change, the delivery's
    // header last: all or nothing, also when the program is killed half way. The surplus order
    // takes its number before; a failure leaves a gap in the numbers, never a number twice.
    // Declared after the tables it uses, so that it is dropped before they close.
    TTableChange change(QStringLiteral("accept delivery %1").arg(ID()));
    if (surplus.Count() > 0 && !surplus.StageInto(change))
        return fail(surplus.LastError());
    State = 1;
    SetShowFailures(false);
    FBookings = bookings.get();
    const bool staged = StageInto(change);
    FBookings = nullptr;
    if (!staged)
        return fail(LastError());
    try {
        change.Commit();
    } catch (const std::exception &error) {
        return fail(TableReason(*DocTable(), error));
    }
    SetShowFailures(show);
    return true;
}
