#include "sales-documents/Delivery.h"

#include "core/DravikData.h"
#include "core/FixedDocuments.h"
#include "core/MessageBoxes.h"
#include "foundation/DocumentSave.h"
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

QString TrtDelivery::KindName() const
{
    return Translate(QStringLiteral("Delivery"));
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

int TrtDelivery::MadeByInvoice(TTable &deliveries, int invoiceID)
{
    const TField *invoice = deliveries.FindField(QStringLiteral("INVOICEID"));
    if (!invoice || invoiceID == 0)
        return 0;
    const TField &id = deliveries.FieldByName(QStringLiteral("ID"));
    const TField &state = deliveries.FieldByName(QStringLiteral("STATE"));
    // Only an accepted delivery has booked its goods; an open one is what a failed accept left.
    for (deliveries.First(); !deliveries.Eof(); deliveries.Next())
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

    // Gives the raised TREATED of every booked row to the save's change.
    void Stage(TDocumentSave &save)
    {
        save.Step(FLines->TableName(), [&] {
            FLines->CancelRange();
            for (auto &[key, row] : FRows) {
                if (row.Add == 0)
                    continue;
                FLines->SetRecNo(row.RecNo);
                FLines->Edit();
                TField &treated = FLines->FieldByName(QStringLiteral("TREATED"));
                treated.SetAsInteger(treated.AsInteger() + row.Add);
                save.Change().Post(*FLines);
            }
        });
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

// What an acceptance writes besides the delivery: the surplus order, collected by the client,
// and the bookings on the order lines; both use the one "OrdersDetail.DBF" table.
struct TAcceptance {
    explicit TAcceptance(const QString &dataPath) : Surplus(dataPath) {}
    TrtOrder Surplus;
    std::unique_ptr<TBookings> Bookings;
};

} // namespace DeliveryAcceptance

TrtDelivery::~TrtDelivery() = default;

void TrtDelivery::AddSavedTables(TDocumentSave &save)
{
    if (!FAccepting)
        return;
    save.AddTable(*FAcceptance->Surplus.DocTable());
    save.AddTable(*FAcceptance->Surplus.DetailTable());
}

void TrtDelivery::StageWithDocument(TDocumentSave &save)
{
    if (!FAccepting)
        return;
    DeliveryAcceptance::TBookings &bookings = *FAcceptance->Bookings;
    TrtOrder &surplus = FAcceptance->Surplus;
    // Read under the locks the save holds: what each line books, what goes beyond.
    save.Step(bookings.Table().TableName(), [&] {
        for (int i = 0; i < Count(); ++i) {
            const TSaleItem &line = *GetItems(i);
            const int booked = bookings.Book(line, line.Qty());
            if (booked >= line.Qty())
                continue;
            const int rest = line.Qty() - booked;
            std::unique_ptr<TSaleItem> copy = surplus.CreateSaleItem();
            copy->Assign(line);
            copy->SetQty(rest);
            copy->SetTreated(rest);
            surplus.AppendItem(std::move(copy));
        }
    });
    // The surplus order joins this change; it takes its number for good before (a failure
    // leaves a gap in the numbers, never a number twice).
    if (surplus.Count() > 0 && !surplus.SaveToDataSet())
        FailSave(save.Operation(), surplus.LastError());
    bookings.Stage(save);
}

bool TrtDelivery::Accept()
{
    const bool show = ShowFailures();
    const int before = State;
    auto fail = [&](const QString &why) {
        State = before;
        SetShowFailures(show);
        SetLastError(why);
        if (show)
            MessageBoxes::ShowError(CanNotText(Translate(QStringLiteral("accept delivery")), why), MessageBoxes::OkButton);
        return false;
    };

    FAcceptance = std::make_unique<DeliveryAcceptance::TAcceptance>(DataPath());
    DeliveryAcceptance::TAcceptance &acceptance = *FAcceptance;
    TrtOrder &surplus = acceptance.Surplus;
    surplus.SetShowFailures(false);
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
    const QString lines = QStringLiteral("OrdersDetail.DBF");
    try {
        surplus.UseDetailTable(SaleDocument::OpenIndexed(DataPath(), lines, QStringLiteral("DocID"), false));
    } catch (const std::exception &error) {
        return fail(lines + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    if (!surplus.OpenDataSet())
        return fail(surplus.LastError());
    acceptance.Bookings = std::make_unique<DeliveryAcceptance::TBookings>(*surplus.DetailTable());

    // The surplus order, the bookings and the accepted delivery are the delivery's one save,
    // the delivery's header last: all or nothing, also when the program is killed half way.
    State = 1;
    SetShowFailures(false);
    FAccepting = true;
    const bool saved = SaveToDataSet();
    FAccepting = false;
    if (!saved)
        return fail(LastError());
    SetShowFailures(show);
    return true;
}
