/*
 * Holds a sale document in memory, computes its discounts and moves it to and from its header and
 * detail tables. Products become lines with optional components, get their discounts and are then
 * merged into an equal line or appended. The grid source reads the lines directly, and change
 * signals are held back while an update is open. Saving, closing and deleting run as one guarded
 * change that compares the stored version with the one read earlier; failures arrive as exceptions
 * and leave as a false result with the reason in FLastError.
 */
#include "tickets/SaleDoc.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "core/Services.h"
#include "foundation/DayNumber.h"
#include "foundation/DocumentSave.h"
#include "foundation/LanguageManager.h"
#include "foundation/uHelpers.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <array>
#include <climits>

namespace SaleDocument {

// The hourglass while a document is stored, read or deleted, on the GUI thread of a GUI program.
class TBusyCursor {
public:
    TBusyCursor()
    {
        QCoreApplication *app = QCoreApplication::instance();
        // The cast fails for a console program and for no application at all, so the thread is
        // compared only when an application exists. Qt cursors belong to the GUI thread.
        FShown = qobject_cast<QGuiApplication *>(app) && QThread::currentThread() == app->thread();
        if (FShown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyCursor()
    {
        // Qt keeps override cursors on a stack, so only an object that pushed one may pop one.
        // Nested operations then unwind correctly.
        if (FShown)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time.
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;

private:
    bool FShown = false;
};

std::unique_ptr<TTable> OpenIndexed(const QString &database, const QString &name, const QString &index, bool readOnly)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(database);
    table->SetTableName(name);
    table->SetReadOnly(readOnly);
    table->Open();
    if (index.isEmpty())
        return table;
    // The index argument may be the name of an index or a field name. The names are known only
    // after Open, hence the order; an empty argument leaves the table's own order.
    if (table->IndexNames().contains(index, Qt::CaseInsensitive))
        table->SetIndexName(index);
    else
        table->SetIndexFieldNames(index);
    return table;
}

void CancelEditing(TTable &table)
{
    try {
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
    } catch (const std::exception &) {
        // The table is beyond help; the failure is already being reported.
    }
}

// The line's amount field that a step of the sequence fills.
Money &StepField(TSaleItem &line, TDiscountSource source)
{
    switch (source) {
    case dsClient: return line.FClientDiscount;
    case dsPromo: return line.FPromoDiscount;
    case dsProduct: return line.FProductDiscount;
    case dsTicket: break;
    }
    // dsTicket lands here, outside the switch, so the function returns a field for whatever value
    // it is given. Callers write through the reference.
    return line.FDocDiscount;
}

Money StepSum(const TSaleItem &line)
{
    return line.FClientDiscount + line.FPromoDiscount + line.FProductDiscount + line.FDocDiscount;
}

// The steps computed so far, while the sequence runs over one line.
struct TSteps {
    // A reference to the line being calculated: clearing a step changes the line's own fields.
    TSaleItem &Line;
    std::array<Money *, 4> Filled{};
    int Count = 0;

    Money Discount() const { return Line.FDiscount; }
    // The step wins over those before it: they give nothing.
    void ClearEarlier()
    {
        // Only the first Count entries of Filled are set. The running total is cleared along with
        // the fields, so that it keeps matching them.
        for (int i = 0; i < Count; ++i)
            *Filled[std::size_t(i)] = Money();
        Line.FDiscount = Money();
    }
    // A step that takes the larger of itself and the earlier steps.
    Money Larger(Money amount)
    {
        // A tie keeps the earlier steps. With 5 given so far, a step of 5 yields nothing, while a
        // step of 8 clears the 5 and yields 8.
        if (amount <= Discount())
            return Money();
        ClearEarlier();
        return amount;
    }
};

Money PercentStep(TSteps &steps, TDiscountAction action, Money amount, Money percent)
{
    // A step without a percentage leaves before the switch, so even daRight does not wipe out the
    // earlier discounts.
    if (percent == Money())
        return Money();
    // With an amount of 100, an earlier discount of 20 and 10 percent: daMax keeps the 20 and adds
    // nothing, daSum takes 10 percent of the remaining 80 and gives 8, daLeft gives nothing, and
    // daRight clears the 20 and gives 10.
    switch (action) {
    case daMax: return steps.Larger(GetPercent(amount, percent));
    case daSum: return GetPercent(amount - steps.Discount(), percent);
    case daLeft: return steps.Discount() != Money() ? Money() : GetPercent(amount, percent);
    case daRight: steps.ClearEarlier(); return GetPercent(amount, percent);
    }
    return Money();
}

// Promotion kinds whose value is a discount per unit, and the product set, whose value is the
// line's amount.
constexpr int PromoSpecialPrice = 0, PromoProductSet = 3, PromoQuantitySet = 4;

Money PromoStep(TSteps &steps, TDiscountAction action, Money amount)
{
    TSaleItem &line = steps.Line;
    const Money value = line.FPromoPercent;
    Money x;
    if (value != Money()) {
        if (action == daLeft && steps.Discount() != Money())
            return Money();
        // These kinds hold a value per unit, so it is multiplied by the quantity: 2 off at
        // quantity 3 gives 6 before rounding. A product set's value already covers the line and is
        // used as it stands, and other kinds are percentages.
        if (line.FPromoType == PromoSpecialPrice || line.FPromoType == PromoQuantitySet)
            x = RoundMoney(value.Mul(Money::FromInt(line.Qty())), 0, -1);
        else if (line.FPromoType == PromoProductSet)
            x = value;
        else
            x = GetPercent(action == daSum ? amount - steps.Discount() : amount, value);
    } else if (line.IsMenu && line.FPromoType == PromoProductSet) {
        // The set's components carry the promotion; the set line shows their sum.
        x = line.GetPromoDiscount();
    } else {
        return Money();
    }
    // The sum and left actions need nothing more here: the remainder and the test for earlier
    // discounts were dealt with above.
    if (action == daMax)
        return steps.Larger(x);
    if (action == daRight)
        steps.ClearEarlier();
    return x;
}

// The sequence of the installation; client, promotion, line, document, all summed without one.
void Sequence(std::array<TDiscountSource, 4> &sources, std::array<TDiscountAction, 4> &actions)
{
    // The two arrays run in parallel: the action at a position says how the source at that
    // position combines with the steps before it.
    if (const TDravikData *data = DravikData()) {
        sources = data->DiscountSequence;
        actions = data->DiscountAction;
    } else {
        sources = {dsClient, dsPromo, dsProduct, dsTicket};
        actions = {daSum, daSum, daSum, daSum};
    }
}

} // namespace SaleDocument

// ---- TSaleDocSource ----

TSaleDocSource::TSaleDocSource(TSaleDoc *owner, QObject *parent) : TqGridModel(parent), FOwner(owner)
{
}

void TSaleDocSource::Detach()
{
    // The owner is dropped inside the reset, so views ask again and get a record count of 0
    // instead of reaching into a document that is going away.
    ResetRows([this] { FOwner = nullptr; });
}

int TSaleDocSource::GridRecordCount() const
{
    return FOwner ? FOwner->Count() : 0;
}

QVariant TSaleDocSource::GridValue(int record, int itemHandle) const
{
    // Covers a detached source as well as a row number that no longer exists.
    if (!FOwner || record < 0 || record >= FOwner->Count())
        return QVariant();
    return FOwner->GetItems(record)->GetValue(itemHandle);
}

void TSaleDocSource::GridSetValue(int record, int itemHandle, const QVariant &value)
{
    if (!FOwner || record < 0 || record >= FOwner->Count())
        return;
    TSaleItem &line = *FOwner->GetItems(record);
    // A typed quantity the document does not take is refused with its line named, as an import
    // names its line; the line keeps its quantity.
    bool ok = false;
    // Text that is no number gives 0 with ok false and passes on to the line itself. The call that
    // sets ok stands left of the && that reads it, which fixes their order.
    if (itemHandle == 5 && !FOwner->TakesNegativeQty() && value.toString().trimmed().toLongLong(&ok) < 0 && ok) {
        const QString reason = Translate(QStringLiteral("A quantity below 0 can not be taken: %1")).arg(value.toString().trimmed());
        MessageBoxes::ShowError(Translate(QStringLiteral("Line %1 (%2): %3")).arg(record + 1).arg(line.GetValue(1).toString(), reason),
                                MessageBoxes::OkButton);
        return;
    }
    line.SetValue(itemHandle, value);
}

// ---- TSaleDoc ----

TSaleDoc::TSaleDoc(const QString &dataPath)
    : FDataPath(dataPath), FDocDate(double(DateToDayNumber(QDate::currentDate()))),
      FDataSource(std::make_unique<TSaleDocSource>(this))
{
    // Without installation data the document keeps its default creator.
    if (const TDravikData *data = DravikData())
        CreateBy = data->CurrentUserID;
    CreateAt = FDocDate;
}

TSaleDoc::~TSaleDoc()
{
    // The source must let go of the document first: the lines it reads are members, destroyed only
    // after this body.
    FDataSource->Detach();
    FDataSource.reset();
    CloseDataSet();
}

// ---- lines ----

int TSaleDoc::IndexOf(const TSaleItem *line) const
{
    // Compares addresses among top-level lines only; a component inside a menu gives -1.
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == line)
            return int(i);
    return -1;
}

void TSaleDoc::NotifyChanged()
{
    // Inside an update nothing is signalled; the EndUpdate that brings the counter to 0 sends a
    // single refresh for the lot.
    if (FUpdateCounter == 0)
        FDataSource->DataChanged();
}

void TSaleDoc::EndUpdate()
{
    // Updates nest: LoadDetails inside LoadFromDataSet goes from 2 to 1 in silence, and the outer
    // call refreshes at 0. The lower bound keeps a surplus call from making the counter negative.
    FUpdateCounter = std::max(0, FUpdateCounter - 1);
    NotifyChanged();
}

void TSaleDoc::AppendItem(std::unique_ptr<TSaleItem> line)
{
    if (!line)
        return;
    // The line is stored before the signal, because views may read the new row as soon as they
    // hear of it.
    FItems.push_back(std::move(line));
    if (FUpdateCounter == 0)
        FDataSource->LineAdded(Count() - 1);
}

void TSaleDoc::DeleteItem(TSaleItem *line)
{
    // Taking the line out hands over its ownership, so it is destroyed when this function ends.
    const std::unique_ptr<TSaleItem> gone = ExtractItem(line);
}

std::unique_ptr<TSaleItem> TSaleDoc::ExtractItem(TSaleItem *line)
{
    if (!line)
        return nullptr;
    if (TSaleItem *parent = line->ParentItem()) {
        TSaleItem *top = parent;
        // Only top-level lines have a grid row, so a component's removal is shown as a change of
        // the outermost line above it.
        while (top->ParentItem())
            top = top->ParentItem();
        const int record = IndexOf(top);
        // Checked before anything is removed: a component whose outermost line is not in this
        // document stays where it is.
        if (record < 0)
            return nullptr;
        std::unique_ptr<TSaleItem> taken = parent->Remove(line);
        if (FUpdateCounter == 0)
            FDataSource->LineChanged(record);
        return taken;
    }
    const int record = IndexOf(line);
    if (record < 0)
        return nullptr;
    // Decided once, so that the begin and end signals around the erase are sent as a pair or not
    // at all.
    const bool signal = FUpdateCounter == 0;
    if (signal)
        FDataSource->BeginRemoveLine(record);
    std::unique_ptr<TSaleItem> taken = std::move(FItems[std::size_t(record)]);
    FItems.erase(FItems.begin() + record);
    if (signal)
        FDataSource->EndRemoveLine();
    return taken;
}

void TSaleDoc::Clear()
{
    FItems.clear();
    NotifyChanged();
}

int TSaleDoc::RecordCount() const
{
    int count = 0;
    for (const auto &line : FItems)
        count += line->RecordCount();
    return count;
}

Money TSaleDoc::GetTotalNetto() const
{
    Money total;
    for (const auto &line : FItems)
        total += line->GetNettoAmount();
    return total;
}

namespace SaleDocument {

TSaleItem *FindLine(TSaleItem &line, int docID, int lineID)
{
    // The line number alone is not enough: saving numbers the lines from 1 in each document, and
    // LoadRange can bring several documents together.
    if (line.FDocID == docID && line.ID() == lineID)
        return &line;
    // Searches depth first, a line before its components, and stops at the first match.
    for (int i = 0; i < line.Count(); ++i)
        if (TSaleItem *found = FindLine(*line.Items(i), docID, lineID))
            return found;
    return nullptr;
}

} // namespace SaleDocument

TSaleItem *TSaleDoc::FindByID(int docID, int lineID)
{
    for (const auto &line : FItems)
        if (TSaleItem *found = SaleDocument::FindLine(*line, docID, lineID))
            return found;
    return nullptr;
}

std::unique_ptr<TSaleItem> TSaleDoc::CreateSaleItem()
{
    return std::make_unique<TSaleItem>(this);
}

void TSaleDoc::ChangeDetails(TSaleItem &line)
{
    if (OnChangeDetails)
        OnChangeDetails(line);
}

bool TSaleDoc::JoinItem(const TSaleItem &line)
{
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        // The first line that accepts the new one absorbs it. True tells the caller that it must
        // not append the line as well.
        if (FItems[i]->Join(line)) {
            if (FUpdateCounter == 0)
                FDataSource->LineChanged(int(i));
            return true;
        }
    }
    return false;
}

// ---- adding products ----

bool TSaleDoc::FindProduct(const TProductInfo &product)
{
    try {
        // Opened on first use and kept for later products. A successful search leaves the table on
        // the product's row, from which AddProduct reads further columns.
        if (!ProductTable)
            ProductTable = SaleDocument::OpenIndexed(QStringLiteral("DRAVIK"), QStringLiteral("PRODUCT.DBF"), QStringLiteral("N_PLU"), true);
        return ProductTable->FindKey({product.PLU()});
    } catch (const std::exception &) {
        // Tried again on the next product.
        ProductTable.reset();
        return false;
    }
}

void TSaleDoc::LoadMenu(TSaleItem &line)
{
    TProductsList *products = ProductsList();
    if (!products)
        return;
    try {
        if (!MenuTable)
            MenuTable = SaleDocument::OpenIndexed(QStringLiteral("DRAVIK"), QStringLiteral("MENU.DBF"), QStringLiteral("N_PLU"), true);
        TTable &menu = *MenuTable;
        const int plu = line.GetPLU();
        // Limits the table to the rows of this menu's product number, so the loop sees only its
        // own components.
        menu.SetRange({plu}, {plu});
        // The fields are looked up once before the loop; reading them gives the values of
        // whichever row the table stands on.
        const TField &componentPLU = menu.FieldByName(QStringLiteral("N_MPLU"));
        const TField &quantity = menu.FieldByName(QStringLiteral("N_QTY"));
        bool added = false;
        for (menu.First(); !menu.Eof(); menu.Next()) {
            TProductInfo *component = products->SeekProduct(componentPLU.AsInteger());
            // A component missing from the product list is passed over and the rest are still
            // added.
            if (!component)
                continue;
            std::unique_ptr<TSaleItem> sub = CreateSaleItem();
            sub->FMaster = &line;
            sub->SetProduct(component);
            // Per menu: a later change of the menu's quantity scales the components from here.
            const qint64 qty = qint64(quantity.AsInteger()) * line.Qty();
            // The product is formed in 64 bits and then limited to the range of int. Two per menu
            // with 3 menus ordered gives 6, while an extreme quantity stops at the limit instead
            // of wrapping around. The line must have its quantity before this method runs.
            sub->SetQty(int(std::clamp<qint64>(qty, INT_MIN, INT_MAX)));
            line.Add(std::move(sub));
            added = true;
        }
        menu.CancelRange();
        // A product without usable components stays an ordinary line, which also decides how
        // DoDiscounts treats it.
        if (added)
            line.IsMenu = true;
    } catch (const std::exception &) {
        // Without its menu table the line is sold without components.
        MenuTable.reset();
    }
}

bool TSaleDoc::AddProduct(TProductInfo *product, int quantity)
{
    // A product that is not in PRODUCT.DBF adds nothing and answers false.
    if (!product || !FindProduct(*product))
        return false;
    std::unique_ptr<TSaleItem> line = CreateSaleItem();
    line->SetProduct(product);
    line->SetQty(quantity);

    TTable &row = *ProductTable;
    // Columns are read by position, so a table too short to have this one counts as having no
    // linked product.
    const int linkedPLU = PR_EX_RECUPELPLU < row.FieldCount() ? row.Fields(PR_EX_RECUPELPLU).AsInteger() : 0;
    TProductsList *products = linkedPLU != 0 ? ProductsList() : nullptr;
    if (TProductInfo *linked = products ? products->SeekProduct(linkedPLU) : nullptr) {
        std::unique_ptr<TSaleItem> sub = CreateSaleItem();
        sub->FMaster = line.get();
        sub->SetProduct(linked);
        sub->SetQty(quantity);
        // Set after SetProduct, so that the amount from the main product's row replaces the linked
        // product's own price.
        sub->SetUnitPrice(PR_EX_RECUPELAMT < row.FieldCount() ? Money::FromRaw(row.Fields(PR_EX_RECUPELAMT).AsCurrencyRaw()) : Money());
        line->Add(std::move(sub));
    }
    if (PR_NON_SALE < row.FieldCount() && row.Fields(PR_NON_SALE).AsInteger() != 0)
        LoadMenu(*line);

    // Components are complete by now, which the discounts need because they are passed on to them.
    // The callback then sees the finished line before it is merged or appended.
    line->SetVatInclude(FVatInclude);
    line->DoDiscounts();
    if (BeforeAddProduct)
        BeforeAddProduct(*line);
    // After a successful join the new line is no longer needed and is freed on return.
    if (!JoinItem(*line))
        AppendItem(std::move(line));
    return true;
}

// ---- header values ----

void TSaleDoc::SetClientID(int id)
{
    IClientLookup *clients = Services().ClientLookup.Get();
    // Without a lookup service the number is accepted unchecked and the discount stays as it is.
    if (!clients) {
        FClientID = id;
        return;
    }
    TClientSaleTerms terms;
    if (!clients->FindClient(id, terms)) {
        // An unknown client becomes "no client", and the percentage of the previous one is removed
        // from the lines.
        FClientID = 0;
        SetClientDiscountPercent(Money());
        return;
    }
    FClientID = id;
    // A client without sales terms leaves the current client percentage unchanged.
    if (terms.HasSalesTerms)
        SetClientDiscountPercent(terms.Discount);
}

void TSaleDoc::CalculateDiscounts()
{
    // Recalculates the lines first and signals once at the end, so the grid is not refreshed line
    // by line.
    for (const auto &line : FItems)
        line->DoDiscounts();
    NotifyChanged();
}

void TSaleDoc::SetDiscountPercent(Money percent)
{
    FDiscountPercent = percent;
    CalculateDiscounts();
}

void TSaleDoc::SetClientDiscountPercent(Money percent)
{
    FClientDiscountPercent = percent;
    CalculateDiscounts();
}

void TSaleDoc::SetPriceLevel(int level)
{
    // An unchanged level returns before the lines are touched, so setting it again has no effect
    // on them.
    if (level == FPriceLevel)
        return;
    FPriceLevel = level;
    for (const auto &line : FItems)
        line->SetPriceLevel(level);
    NotifyChanged();
}

void TSaleDoc::SetVatInclude(bool include)
{
    // The document's value is kept too, because AddProduct gives it to lines added later.
    FVatInclude = include;
    for (const auto &line : FItems)
        line->SetVatInclude(include);
    NotifyChanged();
}

void TSaleDoc::SetTakeOut(bool takeOut)
{
    FTakeOut = takeOut;
    for (const auto &line : FItems)
        line->SetTakeOut(takeOut);
    NotifyChanged();
}

// ---- the discount sequence ----

void TSaleDoc::DoDiscounts(TSaleItem &line)
{
    // A menu shares its discount with its components and takes its own route. For other lines,
    // sub-lines merely receive the line's percentage.
    if (line.IsMenu) {
        CalculateMenuDiscount(line);
        return;
    }
    CalculateItemDiscount(line, line.Price());
    for (int i = 0; i < line.Count(); ++i)
        line.Items(i)->SetDiscountPercent(line.DiscountPercent());
}

void TSaleDoc::CalculateMenuDiscount(TSaleItem &menu)
{
    CalculateItemDiscount(menu, menu.Price());
    if (menu.FDiscount == Money())
        return;
    // Components and menu together carry the menu's discount.
    for (int i = 0; i < menu.Count(); ++i) {
        TSaleItem &component = *menu.Items(i);
        component.SetDiscountPercent(menu.DiscountPercent());
        // The components' shares are taken out of the menu's own fields, so nothing is counted
        // twice. If the menu earns a client discount of 10 and its components carry 3 and 4, the
        // menu line keeps 3.
        menu.FClientDiscount -= component.GetClientDiscount();
        menu.FDocDiscount -= component.GetDocDiscount();
        menu.FProductDiscount -= component.GetProdDiscount();
    }
    // For a product set the components already carry the promotion, so the menu line gives up its
    // copy.
    if (menu.FPromoType == SaleDocument::PromoProductSet)
        menu.FPromoDiscount = Money();
    // The parts changed above, so the total is formed again from them.
    menu.FDiscount = SaleDocument::StepSum(menu);
}

void TSaleDoc::CalculateItemDiscount(TSaleItem &line, Money amount)
{
    // The steps add to this total and read it as "discount so far", so it has to start at zero.
    line.FDiscount = Money();
    TProductInfo *product = line.Product();
    if (!product)
        return;
    std::array<TDiscountSource, 4> sources{};
    std::array<TDiscountAction, 4> actions{};
    SaleDocument::Sequence(sources, actions);
    // A kind that a sequence naming another kind twice leaves out gives nothing.
    for (TDiscountSource kind : {dsClient, dsPromo, dsProduct, dsTicket})
        if (std::find(sources.begin(), sources.end(), kind) == sources.end())
            SaleDocument::StepField(line, kind) = Money();

    SaleDocument::TSteps steps{line};
    // Order matters, since a step can depend on the total before it. With an amount of 100, client
    // 10 percent, document 5 percent and both summed, the client step gives 10, the document step
    // gives 5 percent of 90, or 4.50, and the total is 14.50.
    for (std::size_t i = 0; i < 4; ++i) {
        Money value;
        switch (sources[i]) {
        case dsClient: value = SaleDocument::PercentStep(steps, actions[i], amount, line.GetClientDiscountPercent()); break;
        case dsPromo: value = SaleDocument::PromoStep(steps, actions[i], amount); break;
        case dsProduct: value = SaleDocument::PercentStep(steps, actions[i], amount, line.DiscountPercent()); break;
        case dsTicket: value = SaleDocument::PercentStep(steps, actions[i], amount, line.GetDocDiscountPercent()); break;
        }
        Money &field = SaleDocument::StepField(line, sources[i]);
        field = value;
        line.FDiscount += value;
        // Registered only after its value is known, so ClearEarlier, when called by a step,
        // reaches the steps before it and not the step itself.
        steps.Filled[i] = &field;
        steps.Count = int(i) + 1;
    }

    // Only a positive discount is held to the product's maximum; zero and negative totals pass
    // unchanged.
    if (line.FDiscount > Money()) {
        const Money maximum = product->GetMaximumDiscount(Money::FromInt(line.Qty()), amount);
        if (maximum < line.FDiscount) {
            // The excess is taken back from the last step on.
            Money excess = line.FDiscount - maximum;
            for (int i = 3; i >= 0 && excess != Money(); --i) {
                Money &field = *steps.Filled[std::size_t(i)];
                // With steps of 10 and 4.50 and a maximum of 8, the excess is 6.50: the later step
                // gives up its 4.50, the earlier one the remaining 2, leaving 8.
                if (field >= excess) {
                    field -= excess;
                    excess = Money();
                } else if (field != Money()) {
                    excess -= field;
                    field = Money();
                }
            }
        }
    }
    // Summed from the fields themselves, because the limit above lowers the fields and not the
    // running total.
    line.FDiscount = SaleDocument::StepSum(line);
}

// ---- tables ----

QString TSaleDoc::TableReason(const TTable &table, const std::exception &error)
{
    QString reason = QString::fromUtf8(error.what());
    const QString name = QFileInfo(table.TableName()).fileName();
    // The table's file name is added only when the message does not mention it yet, whatever the
    // case of its letters.
    if (!reason.contains(name, Qt::CaseInsensitive))
        reason += QStringLiteral("\nTable: ") + name;
    return reason;
}

void TSaleDoc::ReportFailure(int buttons) const
{
    // With messages switched off the reason stays in FLastError, where the caller can still read
    // it. An empty reason shows nothing.
    if (FLastError.isEmpty() || !FShowFailures)
        return;
    const QString action = FAction.isEmpty() ? Translate(QStringLiteral("open document")) : FAction;
    MessageBoxes::ShowError(CanNotText(action, FLastError), buttons);
}

bool TSaleDoc::OpenDataSet()
{
    auto open = [this](std::unique_ptr<TTable> &table, const QString &name, const QString &index) {
        // An open table is kept, and a document class without a table name counts as success. True
        // therefore does not promise a table, and callers test the pointers they need.
        if (table || name.isEmpty())
            return true;
        try {
            table = SaleDocument::OpenIndexed(FDataPath, name, index, false);
            return true;
        } catch (const std::exception &error) {
            QString reason = QString::fromUtf8(error.what());
            if (!reason.contains(name, Qt::CaseInsensitive))
                reason += QStringLiteral("\nTable: ") + name;
            table.reset();
            SetLastError(reason);
            ReportFailure(MessageBoxes::CancelButton);
            return false;
        }
    };
    // Both are tried before the results are combined, so a header failure does not stop the detail
    // table from being opened.
    const bool header = open(FDocTable, DocTableName(), QString());
    const bool details = open(FDetailTable, DetailTableName(), QStringLiteral("DocID"));
    return header && details;
}

void TSaleDoc::CloseDataSet()
{
    FDetailTable.reset();
    FDocTable.reset();
}

bool TSaleDoc::SeekHeader(int id)
{
    // A hit leaves the header table on the document's row, where the version and header values are
    // then read.
    return FDocTable && FDocTable->Locate(QStringLiteral("ID"), {id});
}

namespace SaleDocument {

// A failure of a sale document's save or delete, as the document layer words it.
class EFailure : public Exception {
public:
    using Exception::Exception;
};

// "Can not <operation>. Reason: ", as the document layer begins its failures.
QString FailureHead(const QString &operation)
{
    // Taken from the document layer with empty parts, so the wording matches its real failures and
    // ReasonOf can cut it off.
    QString head = DocumentSave::Failure(operation, QString(), QString());
    head.chop(2);   // the empty table's ": "
    return head;
}

// The reason of a failure of `operation`: what follows its head.
QString ReasonOf(const QString &operation, const std::exception &error)
{
    // ReportFailure puts its own "can not" sentence in front, so the head is removed to avoid
    // saying it twice. A text that begins otherwise is kept whole.
    const QString text = QString::fromUtf8(error.what());
    const QString head = FailureHead(operation);
    return text.startsWith(head) ? text.mid(head.size()) : text;
}

} // namespace SaleDocument

bool TSaleDoc::SaveToDataSet()
{
    SaleDocument::TBusyCursor busy;
    FLastError.clear();
    FAction = Translate(QStringLiteral("save document"));
    // A document class without tables keeps its lines in memory only.
    if (!OpenDataSet() || !FDocTable || !FDetailTable)
        return false;
    TTable &header = *FDocTable;
    TTable &detail = *FDetailTable;
    try {
        TDocumentSaveAs<SaleDocument::EFailure> save(FAction, header);
        save.AddLines(detail, QStringLiteral("DOCID"));
        AddSavedTables(save);
        save.Begin();
        bool held = false;
        // A new document draws its number once. FNewNumber stays set until the commit succeeds, so
        // a retry after a failure uses the same number again and does not draw another.
        if (FID == 0 || FNewNumber) {
            if (FID == 0)
                FID = GetDocumentID();
            if (FID == 0)
                save.Fail(header.TableName(), Translate(QStringLiteral("The document has no number.")));
            FNewNumber = true;
            save.UseNewNumber(FID);
        } else {
            held = save.Hold(FID, FVersion, [this](int stored) { return ChangedElsewhere(stored); });
            // A document read earlier whose header is gone must have been erased in the meantime.
            // Without a known version there is nothing to contradict, and the save goes on.
            if (!held && FVersion.Known())
                save.Fail(header.TableName(), ChangedElsewhere(-1));
        }
        // Comes after the number is settled or the stored document held, and before any line is
        // written.
        PrepareSave(save, held);
        std::vector<TSaleItem::TNumbered> lines;
        int number = 1;
        // One counter runs through all top-level lines, so numbering continues from line to line
        // instead of restarting. Parent 0 marks a line that belongs to no other.
        for (const auto &line : FItems)
            line->Numbered(number, 0, lines);
        // The rows the document already has are passed along with the new number of lines. A line
        // that cannot be written fails the whole save.
        save.WriteLines(detail, save.Rows(detail), int(lines.size()), [&](int i, bool) {
            const TSaleItem::TNumbered &line = lines[size_t(i)];
            if (!line.Line->OnSaveItem(detail, line.Number, line.Parent))
                save.Fail(detail.TableName(), Translate(QStringLiteral("Line %1 could not be written.")).arg(line.Number));
        });
        StageWithDocument(save);
        // The header is written last, within the commit. The version that comes back replaces the
        // old one, so the next save from here compares with what this one stored.
        FVersion = save.Commit(StateToStore(save, held), [&](TTable &) {
            if (!OnSaveHeader())
                save.Fail(header.TableName(), FLastError);
        });
        FNewNumber = false;
        return true;
    } catch (const std::exception &error) {
        SetLastError(SaleDocument::ReasonOf(FAction, error));
        ReportFailure(MessageBoxes::OkButton);
        return false;
    }
}

QString TSaleDoc::ChangedElsewhere(int storedState) const
{
    // A negative state stands for a header that no longer exists; callers in this class pass -1
    // for it.
    return storedState < 0 ? Translate(QStringLiteral("The document was erased elsewhere while it was open here."))
                           : Translate(QStringLiteral("The document was changed elsewhere while it was open here. Open it again to see it as stored."));
}

bool TSaleDoc::StoredAsRead(int &storedState)
{
    // Stays -1 unless a stored header was actually seen, so the caller can tell "never read or
    // failed" from a real state.
    storedState = -1;
    // A document that was never read has no stored version to differ from and counts as unchanged.
    if (!FVersion.Known())
        return true;
    const QString operation = Translate(QStringLiteral("save document"));
    FLastError.clear();
    if (!OpenDataSet() || !FDocTable)
        return false;
    try {
        TDocumentSaveAs<SaleDocument::EFailure> look(operation, *FDocTable);
        look.Begin();
        if (!look.Hold(FID, FVersion, [this](int stored) { return ChangedElsewhere(stored); }))
            look.Fail(FDocTable->TableName(), ChangedElsewhere(-1));
        storedState = look.Stored().State;
        return true;   // nothing given: the look writes nothing and lets go
    } catch (const std::exception &error) {
        // Only the reason is recorded; unlike a save, this check shows no message of its own.
        SetLastError(SaleDocument::ReasonOf(operation, error));
        return false;
    }
}

void TSaleDoc::FailSave(const QString &operation, const QString &reason)
{
    // Begins with the same head as other save failures, so ReasonOf strips it, provided the
    // operation text equals the one of the running save.
    throw SaleDocument::EFailure(SaleDocument::FailureHead(operation) + reason);
}

void TSaleDoc::UseDetailTable(std::unique_ptr<TTable> table)
{
    // The document becomes the owner. OpenDataSet leaves a table that is already there alone, so
    // one handed in beforehand is used instead of DetailTableName.
    FDetailTable = std::move(table);
}

void TSaleDoc::DropLinesFrom(int count)
{
    // Sends no signal itself; both loaders call it inside an open update, whose end refreshes the
    // grid.
    while (Count() > count)
        FItems.pop_back();
}

bool TSaleDoc::LoadFromDataSet(int id)
{
    SaleDocument::TBusyCursor busy;
    FLastError.clear();
    FAction = Translate(QStringLiteral("load document"));
    BeginUpdate();
    // Loading appends to the lines already present, so their count is remembered to remove exactly
    // the newly read ones on failure.
    const int lines = Count();
    const int previousID = FID;
    const TDocumentVersion previousVersion = FVersion;
    const bool previousNew = FNewNumber;
    bool result = false;
    if (OpenDataSet()) {
        try {
            if (SeekHeader(id)) {
                FID = id;
                // Read from the row just found; this is the version later saves and deletes
                // compare with.
                FVersion = DocumentSave::ReadVersion(*FDocTable);
                FNewNumber = false;
                result = LoadHeader() && LoadDetails(id);
            }
        } catch (const std::exception &error) {
            SetLastError(TableReason(*FDocTable, error));
            result = false;
        }
        if (!result) {
            // Number, version and new-number mark go back together, so a later save does not pair
            // one document's number with another's version.
            FID = previousID;
            FVersion = previousVersion;
            FNewNumber = previousNew;
            DropLinesFrom(lines);
            // A number that was not found leaves no reason and so shows no message; the false
            // result is the only sign.
            ReportFailure(MessageBoxes::OkButton);
        }
    }
    EndUpdate();
    return result;
}

bool TSaleDoc::LoadDetails(int id)
{
    if (!FDetailTable)
        return false;
    TTable &table = *FDetailTable;
    BeginUpdate();
    bool result = true;
    try {
        // The details are opened with the DocID order, so this range holds one document's lines.
        table.SetRange({id}, {id});
        for (table.First(); !table.Eof(); table.Next())
            LoadSaleItem(*this, table);
    } catch (const std::exception &error) {
        SetLastError(TableReason(table, error));
        // Lines read before the failure are still in the list; the loaders that call this remove
        // them.
        result = false;
    }
    EndUpdate();
    return result;
}

bool TSaleDoc::LoadRange(const QList<int> &ids)
{
    SaleDocument::TBusyCursor busy;
    FLastError.clear();
    FAction = Translate(QStringLiteral("load document"));
    BeginUpdate();
    Clear();
    bool result = false;
    // -1: no document read yet.
    Money discount = Money::FromInt(-1), clientDiscount = Money::FromInt(-1);
    // Keeps a percentage only while the documents agree: 5 and 5 give 5, while 5 and 3 give 0, and
    // once it is 0 through disagreement no later document brings it back.
    auto merge = [](Money &merged, Money value, bool first) {
        if (first)
            merged = value;
        else if (merged != value)
            merged = Money();
    };
    if (OpenDataSet()) {
        bool first = true;
        QString failures;
        for (int id : ids) {
            try {
                // A missing document is skipped without a message and the remaining ones are still
                // read.
                if (!SeekHeader(id))
                    continue;
                const Money documentPercent = Money::FromRaw(FDocTable->FieldByName(QStringLiteral("DISC_PERC")).AsCurrencyRaw());
                const Money clientPercent = Money::FromRaw(FDocTable->FieldByName(QStringLiteral("CLIEN_PERC")).AsCurrencyRaw());
                merge(discount, documentPercent, first);
                merge(clientDiscount, clientPercent, first);
                first = false;
            } catch (const std::exception &error) {
                failures += (failures.isEmpty() ? QString() : QStringLiteral("\n")) + TableReason(*FDocTable, error);
                continue;
            }
            const int lines = Count();
            // Emptied for each document, so that its own reason alone is added to the collected
            // failures.
            FLastError.clear();
            if (LoadDetails(id)) {
                // One document whose details could be read is enough for success, even if others
                // failed; those are reported together in a single message.
                result = true;
            } else {
                DropLinesFrom(lines);
                failures += (failures.isEmpty() ? QString() : QStringLiteral("\n")) + FLastError;
            }
        }
        FLastError = failures;
        ReportFailure(MessageBoxes::OkButton);
    }
    // Still -1 when no header was read, in which case the document keeps its percentages. Setting
    // them recalculates the merged lines, inside the update that is still open.
    if (clientDiscount >= Money())
        SetClientDiscountPercent(clientDiscount);
    if (discount >= Money())
        SetDiscountPercent(discount);
    EndUpdate();
    return result;
}

bool TSaleDoc::DeleteFromDataSet(int id)
{
    // The version held here describes only the open document; for another number an empty one is
    // passed.
    return Delete(id, id == FID ? FVersion : TDocumentVersion());
}

bool TSaleDoc::DeleteStored(int id, const TDocumentVersion &listed)
{
    // The expected version comes from the caller, so a document can be deleted from a list without
    // being loaded first.
    return Delete(id, listed);
}

bool TSaleDoc::CloseStored(int id, const TDocumentVersion &listed, int state)
{
    SaleDocument::TBusyCursor busy;
    FLastError.clear();
    FAction = Translate(QStringLiteral("close document"));
    if (!OpenDataSet() || !FDocTable)
        return false;
    try {
        TDocumentSaveAs<SaleDocument::EFailure> save(FAction, *FDocTable);
        save.Begin();
        // A missing document is an error here, since there is no state left to change. Only the
        // header table is needed, and this object's own number and version stay as they were.
        if (!save.Hold(id, listed, [this](int stored) { return ChangedElsewhere(stored); }))
            save.Fail(FDocTable->TableName(), Translate(QStringLiteral("The document is no longer there.")));
        // Only the state changes.
        save.Commit(state, [](TTable &) {});
        return true;
    } catch (const std::exception &error) {
        SetLastError(SaleDocument::ReasonOf(FAction, error));
        ReportFailure(MessageBoxes::OkButton);
        return false;
    }
}

bool TSaleDoc::Delete(int id, const TDocumentVersion &expected)
{
    SaleDocument::TBusyCursor busy;
    FLastError.clear();
    FAction = Translate(QStringLiteral("delete document"));
    if (!OpenDataSet() || !FDocTable || !FDetailTable)
        return false;
    try {
        // The lines and the header go as one change, the header last.
        TDocumentSaveAs<SaleDocument::EFailure> save(FAction, *FDocTable);
        save.AddLines(*FDetailTable, QStringLiteral("DOCID"));
        save.Begin();
        // A document that is already gone answers false without a message, unlike CloseStored.
        if (!save.Hold(id, expected, [this](int stored) { return ChangedElsewhere(stored); }))
            return false;
        FID = id;
        save.CommitErase();
        // The erased version is forgotten, so a later save of these lines does not mistake the
        // missing header for a deletion made elsewhere.
        FVersion = TDocumentVersion();
        return true;
    } catch (const std::exception &error) {
        SetLastError(SaleDocument::ReasonOf(FAction, error));
        ReportFailure(MessageBoxes::OkButton);
        return false;
    }
}
