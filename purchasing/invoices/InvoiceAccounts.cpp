/*
 * Builds the ledger postings of a supplier invoice from its lines and the accounts each product
 * has in the stock item table. Prepare walks the lines, and GetAccount finds or creates the
 * posting that each amount is added to. AddShare records which line the amount came from, so a
 * posting's shares add up to its amount. VAT is tracked per rate in the invoice's TVatList, whose
 * totals must be up to date before Prepare runs. JoinAccounts is a separate later step that nets
 * debit against credit on the same account number.
 */
#include "purchasing/invoices/InvoiceAccounts.h"

#include "core/Accounts.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "products/ProductsList.h"
#include "purchasing/StockTables.h"
#include "purchasing/invoices/InvoiceDoc.h"

// Columns 3 to 5 show the whole line's amounts, while column 6 is the part that belongs to this
// posting. A share without a line gives blanks.
QVariant TAccountSubItem::GetValue(int valueIndex) const
{
    if (!Item)
        return {};
    switch (valueIndex) {
    case 1: return Item->PLU();
    case 2: return Item->Description();
    case 3: return QVariant::fromValue(Item->GetBruttoTotal());
    case 4: return QVariant::fromValue(Item->GetVatAmount());
    case 5: return QVariant::fromValue(Item->GetDiscountAmount());
    case 6: return QVariant::fromValue(Amount);
    case 7: return Item->GetSupplierArticle();
    // Column 3 of the line is the product's own article, unlike the supplier's article in column
    // 7.
    case 8: return Item->GetValue(3);
    default: return {};
    }
}

TAccountSubItem *TAccountItem::Share(int index) { return static_cast<TAccountSubItem *>(Subitems().Items(index)); }

// Only records the share; the caller adds the same amount to the posting's Amount. Share IDs run
// from 1 within the posting.
TAccountSubItem *TAccountItem::AddShare(TInvoiceItem *item, Money amount)
{
    auto object = Subitems().CreateItem();
    auto *share = static_cast<TAccountSubItem *>(object.get());
    share->SetID(Subitems().Count() + 1);
    share->Item = item;
    share->Amount = amount;
    Subitems().Add(std::move(object));
    return share;
}

void TAccountItem::AddSubitems(TAccountItem &other)
{
    const int count = other.Subitems().Count();
    for (int i = 0; i < count; ++i)
        AddShare(other.Share(i)->Item, -other.Share(i)->Amount);
}

// The amount appears in column 3 for a credit account and in column 4 for a debit one; the other
// column stays blank.
QVariant TAccountItem::GetValue(int valueIndex) const
{
    switch (valueIndex) {
    case 1: return Number;
    case 2: return Name();
    case 3: return Credit ? QVariant::fromValue(Amount) : QVariant();
    case 4: return Credit ? QVariant() : QVariant::fromValue(Amount);
    default: return {};
    }
}

TAccounts::TAccounts(const QString &retailPath, TAccountList *accounts)
    : TqObjectList(ItemClassOf<TAccountItem>()), FAccounts(accounts ? accounts : &Accounts())
{
    FStockItem = std::make_unique<TTable>();
    try {
        StockTables::OpenTableOrThrow(*FStockItem, retailPath, QStringLiteral("rtStockItem.DBF"), QStringLiteral("PLU"), true, nullptr);
    } catch (const std::exception &) {
        FStockItem.reset();   // no stock items: no postings
    }
    FDataSource = std::make_unique<TqDataSource>(this);
    FDetailSource = std::make_unique<TqDetailSource>(this);
    FDataSource->SetNativeCompare(false);
    FDetailSource->SetNativeCompare(false);
}

// The sources are built over this list, so they go before the postings are cleared.
TAccounts::~TAccounts()
{
    FDetailSource.reset();
    FDataSource.reset();
    Clear();
}

TAccountItem *TAccounts::GetItems(int index) const { return static_cast<TAccountItem *>(Items(index)); }

// Returns the posting already made for this account, or adds an empty one that takes its name,
// number and side from the ledger. An account the ledger does not know gives null, and Prepare
// then posts nothing for it.
TAccountItem *TAccounts::GetAccount(int accountID)
{
    for (int i = 0; i < Count(); ++i)
        if (GetItems(i)->ID() == accountID)
            return GetItems(i);
    TAccount *account = FAccounts->FindAccount(accountID);
    if (!account)
        return nullptr;
    auto object = CreateItem();
    auto *posting = static_cast<TAccountItem *>(object.get());
    posting->SetID(accountID);
    posting->SetName(account->Name());
    posting->Number = account->Number;
    posting->Credit = account->Credit;
    Add(std::move(object));
    return posting;
}

void TAccounts::Prepare(TInvoiceDoc &invoice)
{
    // The guard below ends the update on each way out, including the early return and an
    // exception.
    BeginUpdate();
    struct TEnd {
        TAccounts &List;
        ~TEnd() { List.EndUpdate(); }
    } end{*this};
    TVatList &vats = invoice.VatList();
    // Sets each rate's Redim to its full VAT and forgets LastAccount, which may still point to a
    // posting that Clear is about to delete.
    vats.PrepareAccounts();
    Clear();
    if (!FStockItem)
        return;
    FStockItem->Refresh();
    const auto account = [this](const char *name) {
        TField *field = FStockItem->FindField(QString::fromLatin1(name));
        return field && !field->IsNull() ? field->AsInteger() : 0;
    };
    for (int i = 0; i < invoice.Count(); ++i) {
        TInvoiceItem *line = invoice.Item(i);
        if (!FStockItem->FindKey({line->PLU()}))
            continue;
        // The accounts are read from the record FindKey has just found. A missing or empty field
        // counts as account 0.
        const int purchase = account("TAKE_ACC"), vat = account("INTVAT_ACC"), discount = account("ENV_TAX");
        if (TAccountItem *posting = GetAccount(purchase)) {
            posting->Amount += line->GetBruttoTotal();
            posting->AddShare(line, line->GetBruttoTotal());
        }
        if (TAccountItem *posting = GetAccount(vat)) {
            const Money amount = line->GetNettoNettoVatAmount();
            posting->Amount += amount;
            posting->AddShare(line, amount);
            if (TVatObject *rate = vats.FindVat(line->Vat())) {
                // Redim counts down to what rounding per line leaves. Two lines of 0.33 at 10%
                // post 0.03 each, the rate's VAT on 0.66 is 0.07, so 0.01 remains.
                rate->Redim -= amount;
                rate->LastAccount = posting;
            }
        }
        // The line's own discount and its part of the document discounts go to one account, since
        // the purchase posting took the amount before either.
        const Money discounts = line->GetDiscountAmount() + line->GetTotalDiscount();
        if (line->GetDiscountAmount() != Money() || line->GetTotalDiscount() != Money())
            if (TAccountItem *posting = GetAccount(discount)) {
                posting->Amount += discounts;
                posting->AddShare(line, discounts);
            }
    }
    // What the lines' own VAT leaves of a rate's VAT goes to the rate's last VAT posting and its
    // first share; a rate posted to no VAT account keeps it.
    for (int i = 0; i < vats.Count(); ++i) {
        TVatObject *rate = vats.Vat(i);
        if (rate->Redim == Money())
            continue;
        if (TAccountItem *posting = rate->LastAccount) {
            posting->Amount += rate->Redim;
            // The first share takes the same correction, so the shares still add up to the
            // posting.
            if (posting->Subitems().Count() > 0)
                posting->Share(0)->Amount += rate->Redim;
        }
        rate->LastAccount = nullptr;
        rate->Redim = Money();
    }
}

// Nets a debit and a credit posting with the same number into the larger one: debit 100 against
// credit 30 leaves debit 70, with the credit's shares added negated. On equal amounts the earlier
// posting stays, with amount zero.
void TAccounts::JoinAccounts()
{
    for (int s = 0; s < Count(); ++s) {
        TAccountItem *first = GetItems(s);
        if (first->Deleted)
            continue;
        for (int t = s + 1; t < Count(); ++t) {
            TAccountItem *other = GetItems(t);
            if (other->Deleted || other->Credit == first->Credit
                || QString::compare(other->Number, first->Number, Qt::CaseInsensitive) != 0)
                continue;
            if (other->Amount > first->Amount) {
                other->Amount -= first->Amount;
                other->AddSubitems(*first);
                // Only marked here, because removing it now would shift the indexes both loops are
                // using.
                first->Deleted = true;
            } else {
                first->Amount -= other->Amount;
                first->AddSubitems(*other);
                other->Deleted = true;
            }
            break;
        }
    }
    // Runs from the end so that a deletion does not move the postings still to be checked.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetItems(i)->Deleted)
            DeleteObject(GetItems(i));
}
