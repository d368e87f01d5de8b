/*
 * Reads promotions and their details from four tables into memory, writes and erases them as
 * grouped table changes, and feeds the grids through one shared list per detail kind. FPromos owns
 * the promotions, while FShared, FSelectionList and the selected and edited promotion are bare
 * pointers into it, so an object must leave those before it is destroyed. Table work comes before
 * the matching change in memory, so that a failed erasure leaves the objects in place. A rule
 * change begun with RuleChange waits for the next save of a promotion, detail or set and is
 * committed with it.
 */
#include "promotions/model/PromoList.h"

#include "foundation/DBQUtils.h"
#include "foundation/KeyGen.h"
#include "foundation/logging.h"
#include "foundation/ValidityEx.h"
#include "platform/db/DbError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableFile.h"
#include "products/ProductsList.h"
#include "foundation/LanguageManager.h"
#include "promotions/model/PromoFilters.h"
#include "promotions/rules/PromoRuleTables.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

// Load, the saves, the erasures and CreatePromoTables all take the table names from here, so a
// changed name reaches them together.
const QString PromoFile = QStringLiteral("rtPromo.DBF");
const QString DetailFile = QStringLiteral("rtPromoDetl.DBF");
const QString SetFile = QStringLiteral("rtPromoSet.DBF");
const QString SetLinesFile = QStringLiteral("rtPromoSetDtl.DBF");

template <class F>
void OnTable(const QString &action, const TTable &table, F &&work)
{
    TDmPromoRuleModule::OnTable(action, table, std::forward<F>(work));
}

// Gives the current record, edited or appended by `write`, to the change; a failure cancels the
// edit, so the row stays as it was.
template <class F>
void StageRow(TTable &table, TTableChange &change, F &&write)
{
    OnTable(QStringLiteral("save"), table, [&] {
        try {
            write();
            change.Post(table);
        } catch (...) {
            // The failure may come before Edit or Append took effect, and then there is no open
            // edit to cancel. The exception goes on to the caller either way.
            if (table.State() == dsEdit || table.State() == dsInsert)
                table.Cancel();
            throw;
        }
    });
}

// Writes the current record, edited or appended by `write`; a failure leaves the row as it was.
template <class F>
void WriteRow(TTable &table, F &&write)
{
    // The change is local and holds this one row, so it neither joins nor commits a pending rule
    // change.
    TTableChange change;
    StageRow(table, change, std::forward<F>(write));
    OnTable(QStringLiteral("save"), table, [&] { change.Commit(); });
}

// Moves to the row whose ID is `id` (after reading the table again); false when there is none.
bool LocateID(TTable &table, int id)
{
    // The refresh comes first, also for ID 0, so that rows written elsewhere since the last read
    // are seen. ID 0 stands for an object not yet stored and is never looked up.
    table.Refresh();
    return id != 0 && table.Locate(QStringLiteral("ID"), {id});
}

// The next ID of a table whose rows are numbered by the program: above every row's ID, erased
// rows included, so that an erased row's ID (and what other tables keep under it) is never taken
// again. The caller holds the table lock until the new row is in.
int NextFreeId(TTable &table)
{
    TTableFile *file = table.File();
    int column = -1;
    for (int i = 0; i < file->Fields().size(); ++i)
        if (file->Fields()[i].Name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            column = i;
    if (column < 0)
        table.FieldByName(QStringLiteral("ID"));   // reports the missing field
    // Starting at 0 makes the first ID of an empty table 1. With rows 3, 7 (erased) and 5 the
    // result is 8; null and negative IDs leave the count as it is.
    int highest = 0;
    // Record numbers run from 1 to RecordCount. The records are read from the file itself and not
    // by moving through the table, so the erased ones are met too.
    for (qint64 recNo = 1; recNo <= file->RecordCount(); ++recNo) {
        bool isNull = false;
        const qint64 id = file->AsInteger(file->Record(recNo), column, &isNull);
        if (!isNull)
            highest = int(std::max<qint64>(highest, id));
    }
    // Without this check the addition below would overflow int.
    if (highest == std::numeric_limits<int>::max())
        throw Exception(QStringLiteral("Every ID is taken."));
    return highest + 1;
}

// Runs `work` under the table lock, which an append of a new numbered row needs from reading the
// highest ID until its row is in.
template <class F>
void UnderTableLock(TTable &table, F &&work)
{
    // Locking stays outside the try block: when the lock is not obtained, the exception leaves
    // here and UnlockTable is not called for a lock that was never held.
    OnTable(QStringLiteral("save"), table, [&] { table.LockTable(); });
    try {
        work();
    } catch (...) {
        table.UnlockTable();
        throw;
    }
    table.UnlockTable();
}

} // namespace

// Builds the data sources before anything is loaded, since Load already empties the shared lists
// through them. The detail sources take their master source as an argument, so their order in this
// list follows the order in which they depend on each other.
TPromoList::TPromoList(const TPromoListSetup &setup)
    : SpecialPriceSource(std::make_unique<TPromoDetailDataSource>()),
      ProdDiscountSource(std::make_unique<TPromoDetailDataSource>()),
      GroupDiscountSource(std::make_unique<TqMasterDataSource>()),
      GroupContextSource(std::make_unique<TqDetailDataSource>(GroupDiscountSource.get())),
      ProductSetSource(std::make_unique<TqMasterDataSource>()),
      ProdSetContextSource(std::make_unique<TqDetailDataSource>(ProductSetSource.get())),
      ProdSetAlternSource(std::make_unique<TqSubDetailDataSource>(ProdSetContextSource.get())),
      QuantumSetSource(std::make_unique<TqMasterDataSource>()),
      QtySetContextSource(std::make_unique<TqDetailDataSource>(QuantumSetSource.get())),
      AmountDiscountSource(std::make_unique<TPromoDetailDataSource>()),
      AmountSetSource(std::make_unique<TPromoDetailDataSource>()),
      VoucherPromoSource(std::make_unique<TPromoDetailDataSource>()),
      FSetup(setup)
{
    Load();
    // The sources are given the address of each list in FShared, not a copy, so later fills need
    // no new SetDataSources call but must be announced to the sources.
    SetDataSources(&FShared);
}

TPromoList::~TPromoList() = default;

// Returns the table, opening it on first use. For a table already open, `file` and `index` are not
// looked at, so every caller must pass the same ones for the same member.
TTable &TPromoList::Open(std::unique_ptr<TTable> &table, const QString &file, const QString &index)
{
    if (!table) {
        auto opened = std::make_unique<TTable>();
        opened->SetDatabaseName(FSetup.Folder);
        opened->SetTableName(file);
        OnTable(QStringLiteral("open"), *opened, [&] {
            opened->Open();
            if (!index.isEmpty()) {
                // `index` may be the name of an index the table has; otherwise it is taken as the
                // field to order by, so a table without that index can still be used in the same
                // order.
                if (opened->IndexNames().contains(index, Qt::CaseInsensitive))
                    opened->SetIndexName(index);
                else
                    opened->SetIndexFieldNames(index);
            }
        });
        // The member is set only after opening succeeded, so a failed attempt leaves it null and
        // the next call tries again.
        table = std::move(opened);
    }
    return *table;
}

// Creates a detail and gives it what it needs from the list: product and voucher details a way
// back to it, product sets the configured PLU. Load and AddItem both come through here, so a new
// kind that needs wiring gets it in one place. A null detail falls through the casts and is
// returned as null.
std::unique_ptr<TPromoDetail> TPromoList::MakeDetail(int kind)
{
    std::unique_ptr<TPromoDetail> detail = CreatePromoDetail(kind);
    if (auto *product = dynamic_cast<TProductPromoDetail *>(detail.get()))
        product->FPromoList = this;
    else if (auto *voucher = dynamic_cast<TVoucherPromoDetail *>(detail.get()))
        voucher->FPromoList = this;
    else if (auto *set = dynamic_cast<TProductSet *>(detail.get()))
        set->ConfiguredSetPLU = FSetup.ProductSetPLU;
    return detail;
}

void TPromoList::Load()
{
    // The pointers and shared lists are emptied before FPromos is cleared, because they point into
    // the objects that the clearing destroys.
    FSelectedPromo = nullptr;
    EditedPromo = nullptr;
    FillShared({});
    FPromos.clear();
    TTable &promo = Open(FPromoTable, PromoFile, {});
    // The detail and set tables may be missing: promotions then load without details, and
    // the first set detail reports the set tables. A table that is there but does not open is
    // reported, never read as "no details".
    const auto optional = [&](std::unique_ptr<TTable> &table, const QString &file, const QString &index) -> TTable * {
        // The probe runs only while the table is not open yet. It keeps a missing file, which
        // gives null, apart from one that fails to open, which raises from Open.
        if (!table) {
            TTable probe;
            probe.SetDatabaseName(FSetup.Folder);
            probe.SetTableName(file);
            if (!probe.Exists())
                return nullptr;
        }
        return &Open(table, file, index);
    };
    TTable *sets = optional(FSetTable, SetFile, QStringLiteral("ID"));
    TTable *lines = optional(FDetailSetTable, SetLinesFile, QStringLiteral("SETID"));
    TTable *details = optional(FDetailTable, DetailFile, {});
    // The DISC columns are optional in the detail table; CreatePromoTables adds them only on
    // request. Finding DISC1 is taken as the sign that amount sets can be stored.
    FAmountSetEnabled = details && details->FindField(QStringLiteral("DISC1"));
    // Without manager stations every promotion is kept; with them, only those valid for at least
    // one of these stations.
    const auto keep = [this](const TPromo &p) { return !FSetup.ManagerStations || CheckPromoIsValid4ROM(p.ID); };
    try {
        ReadPromotions({&promo, details, sets, lines}, keep, [this](int kind) { return MakeDetail(kind); }, FPromos);
    } catch (const EPromoRuleTableError &) {
        // This error goes on unchanged; wrapping it below would put a second "load" text around
        // it.
        throw;
    } catch (const Exception &error) {
        // Name the table the failure was met on.
        const TTable *culprit = &promo;
        // Only an engine error carries a file name. It is compared without folder and letter case
        // against the three optional tables; when none matches, or the error is of another type,
        // the header table is named.
        const auto *engine = dynamic_cast<const EDBEngineError *>(&error);
        for (const TTable *table : {details, sets, lines})
            if (engine && table && QFileInfo(engine->FileName()).fileName().compare(QFileInfo(table->TableName()).fileName(), Qt::CaseInsensitive) == 0)
                culprit = table;
        throw EPromoRuleTableError(TDmPromoRuleModule::ErrorText(QStringLiteral("load"), *culprit, error));
    }
}

// Gives the number of characters a text may have, from the size of its column, so that an input
// field can be limited to what fits. A missing column gives 0. Asking for the set name opens the
// set table, which raises when that table is missing.
int TPromoList::TextWidth(TPromoText text)
{
    TTable &table = text == TPromoText::SetName ? Open(FSetTable, SetFile, QStringLiteral("ID")) : Open(FPromoTable, PromoFile, {});
    const TField *field = table.FindField(text == TPromoText::TicketText ? QStringLiteral("DESCRIPT") : QStringLiteral("NAME"));
    return field ? field->Size() : 0;
}

TPromo *TPromoList::FindPromo(int id) const
{
    for (const auto &promo : FPromos)
        if (promo->ID == id)
            return promo.get();
    return nullptr;
}

// The promotion owns the new detail and the returned pointer only refers to it. Nothing is written
// to a table here; a kind for which no detail is made gives null.
TPromoDetail *TPromoList::AddItem(TPromo &promo, int kind)
{
    std::unique_ptr<TPromoDetail> detail = MakeDetail(kind);
    return detail ? promo.Add(std::move(detail)) : nullptr;
}

// Tells whether a promotion is valid for at least one of the manager's stations. Without manager
// stations or without a validity there is nothing to restrict by, and the answer is true.
bool TPromoList::CheckPromoIsValid4ROM(int promoId)
{
    if (!FSetup.ManagerStations || !FSetup.PromoValidity)
        return true;
    TQBits &stations = FSetup.ManagerStations->GetBits();
    // Bits count from 0 and stations from 1: with bits 0 and 2 set, stations 1 and 3 are asked
    // for. No bit set gives false.
    for (int bit = 0; bit < stations.Size(); ++bit)
        if (stations.GetBit(bit) && FSetup.PromoValidity->GetRecordValid(promoId, bit + 1))
            return true;
    return false;
}

void TPromoList::CheckIsValidProduct(TProductInfo *product)
{
    // Collects placeholder products once per PLU, the first one met staying in the list. A null
    // product fails the cast and is passed over.
    if (dynamic_cast<TNotValidProduct *>(product) && !FNotValidProductList.contains(product->PLU()))
        FNotValidProductList.insert(product->PLU(), product);
}

// --- saving -------------------------------------------------------------------------------------

int TPromoList::NewKey(int definition, const TTable &table)
{
    // A missing generator and one that returns 0 are treated alike: both end in the exception
    // below, so the generator is there when the key is accepted.
    const int id = FSetup.KeyGen ? FSetup.KeyGen->GetNewID(definition) : 0;
    if (id == 0) {
        if (FSetup.KeyGen)
            FSetup.KeyGen->CancelKey();
        OnTable(QStringLiteral("save"), table, [] { throw Exception(QStringLiteral("The record-ID generator gave no ID.")); });
    }
    // The key is accepted before its row is written, so a save that fails later does not give it
    // back and may leave a gap in the numbers.
    FSetup.KeyGen->AcceptNewKey();
    return id;
}

int TPromoList::Save(std::unique_ptr<TPromo> promo)
{
    TPromo &saved = *promo;
    // ID 0 makes the save below append a row, whatever ID the object came with.
    saved.ID = 0;
    // The promotion joins the list before it is saved, so that the inner Save finds it and can
    // return its index. On failure it is still the last entry, and pop_back takes it out and
    // destroys it.
    FPromos.push_back(std::move(promo));
    try {
        return Save(saved);
    } catch (...) {
        FPromos.pop_back();
        throw;
    }
}

// Returns the waiting rule change, creating it on the first call. Later calls get the same object
// and their `module` and `engine` are not used until a save or DropRuleChange has taken it away.
TPromoRuleChange &TPromoList::RuleChange(TDmPromoRuleModule *module, TPromoRuleEngine *engine)
{
    if (!FRuleChange)
        FRuleChange = std::make_unique<TPromoRuleChange>(module, engine, QStringLiteral("promotion rules"));
    return *FRuleChange;
}

void TPromoList::DropRuleChange()
{
    // The member is emptied before Drop runs, so no later save can pick up a change that is being
    // dropped.
    if (std::unique_ptr<TPromoRuleChange> rules = std::move(FRuleChange))
        rules->Drop();
}

bool TPromoList::RuleChangePending() const
{
    return FRuleChange && !FRuleChange->IsEmpty();
}

// Runs `stage` to collect rows and commits them together with the waiting rule change, if there is
// one. Promotion, detail and set saves pass through here, so rules and the record that refers to
// them are written as one change.
void TPromoList::WithRuleChange(TTable &table, const std::function<void(TTableChange &)> &stage, const QString &description)
{
    // Taking the rule change out of the member uses it up whether the save succeeds or fails;
    // after a failure the rules must be staged again.
    std::unique_ptr<TPromoRuleChange> rules = std::move(FRuleChange);
    TTableChange own(description);
    TTableChange &change = rules ? rules->Change() : own;
    try {
        stage(change);
        // With rules waiting, their own Commit must run and not that of the inner change, because
        // the rows were staged into the change that the rule change holds.
        OnTable(QStringLiteral("save"), table, [&] { rules ? rules->Commit() : change.Commit(); });
    } catch (...) {
        if (rules)
            rules->Drop();
        throw;
    }
}

// Writes the header row and the stations of a promotion, but not its details. The ID decides: a
// row found under it is edited, while ID 0 or an ID no longer in the table leads to a new row with
// a new ID.
int TPromoList::Save(TPromo &promo)
{
    TTable &table = Open(FPromoTable, PromoFile, {});
    OnTable(QStringLiteral("save"), table, [&] { table.Refresh(); });
    const bool found = LocateID(table, promo.ID);
    // A new promotion's ID is taken under the table lock, held until its row is in; its stations
    // row and its header row (last: the tills go by it) are one change.
    const auto write = [&] {
        const int id = found ? promo.ID : NextFreeId(table);
        WithRuleChange(table, [&](TTableChange &change) {
            if (FSetup.PromoValidity) {
                TQBits stations;
                // The set is sized to the validity's number of stations before the promotion's hex
                // text is read into it. Without a validity no stations row is written.
                stations.SetSize(FSetup.PromoValidity->GetBitsSize());
                stations.SetAsHexString(promo.PosValid);
                try {
                    FSetup.PromoValidity->StageRecordBits(id, stations, change);
                } catch (const Exception &error) {
                    throw EPromoRuleTableError(CanNotText(QStringLiteral("save PROMOVALID.DBF"), error.Message()));
                }
            }
            StageRow(table, change, [&] {
                if (found)
                    table.Edit();
                else
                    table.Append();
                table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
                SetFittingText(table, QStringLiteral("NAME"), promo.Name);
                SetFittingText(table, QStringLiteral("DESCRIPT"), promo.Description);
                table.FieldByName(QStringLiteral("FROMDATE")).SetAsDateTime(promo.FromDate);
                table.FieldByName(QStringLiteral("TODATE")).SetAsDateTime(promo.ToDate);
                table.FieldByName(QStringLiteral("RULESETID")).SetAsInteger(promo.RuleSetId);
            });
        }, QStringLiteral("promotion %1").arg(id));
        // The new ID reaches the object only after the commit, so a failed save leaves the
        // promotion with its former ID.
        promo.ID = id;
    };
    // An existing row keeps its ID and needs no table lock; only an append must keep others from
    // taking the same number.
    if (found)
        write();
    else
        UnderTableLock(table, write);
    // Gives the position in FPromos by comparing addresses, so a promotion object that is not in
    // the list is saved all the same but gives -1.
    for (std::size_t i = 0; i < FPromos.size(); ++i)
        if (FPromos[i].get() == &promo)
            return int(i);
    return -1;
}

// Adds one detail row to the change and returns its ID without storing it in the detail, as the
// change may still fail. An ID that is no longer in the table is replaced by a new key.
int TPromoList::StageDetailRow(TPromoDetail &detail, TTableChange &change)
{
    TTable &table = Open(FDetailTable, DetailFile, {});
    const bool found = LocateID(table, detail.ID);
    const int id = found ? detail.ID : NewKey(KG_PROMODETAIL, table);
    StageRow(table, change, [&] {
        if (found)
            table.Edit();
        else
            table.Append();
        const TPromoDetailColumns columns(table);
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        // The row names its promotion by ID, so a new promotion must be saved before its details;
        // a detail without a promotion gets 0.
        table.FieldByName(QStringLiteral("PROMOID")).SetAsInteger(detail.FPromo ? detail.FPromo->ID : 0);
        detail.Save(columns);
    });
    return id;
}

// Writes several details as one change, with `first` putting in rows that must go before them.
// SaveSet uses that for the set row.
void TPromoList::WriteDetailRows(const std::vector<TPromoDetail *> &details, const std::function<void(TTableChange &)> &first)
{
    std::vector<int> ids;
    WithRuleChange(Open(FDetailTable, DetailFile, {}), [&](TTableChange &change) {
        if (first)
            first(change);
        for (TPromoDetail *detail : details)
            ids.push_back(StageDetailRow(*detail, change));
    }, details.size() == 1 && details.front()->ID != 0 ? QStringLiteral("promotion detail %1").arg(details.front()->ID)
                                                        : QStringLiteral("promotion details"));
    // IDs are handed out after the commit. With details 12, 0 and 0 a success may give 12, 40 and
    // 41, while a failure leaves 12, 0 and 0, so a repeated save appends the last two again.
    for (std::size_t i = 0; i < details.size(); ++i)
        details[i]->ID = ids[i];
}

void TPromoList::CheckDetailRowFree(const TPromoDetail &detail)
{
    if (detail.ID == 0)
        return;
    TTable &table = Open(FDetailTable, DetailFile, {});
    OnTable(QStringLiteral("save"), table, [&] {
        if (!LocateID(table, detail.ID))
            return;
        const qint64 record = table.RecNo();
        // Takes the record lock and gives it back at once, so that a row held elsewhere is
        // reported before work starts. Nothing stays locked, so the save itself can still meet a
        // lock. A detail without a stored row has nothing to test.
        table.LockRecord(record);
        table.UnlockRecord(record);
    });
}

int TPromoList::Save(TPromoDetail &detail)
{
    WriteDetailRows({&detail});
    // The grid is told after the rows are written, so it shows a detail that already has its ID.
    DetailChanged(detail);
    return detail.ID;
}

void TPromoList::Save(const std::vector<TPromoDetail *> &details)
{
    WriteDetailRows(details);
    for (const TPromoDetail *detail : details)
        DetailChanged(*detail);
}

// Saves details that were already added to `promo`. When the save fails they are taken out again,
// so the promotion does not keep details without a row; the pointers in `added` must not be used
// after that.
void TPromoList::SaveAdded(TPromo &promo, const std::vector<TPromoDetail *> &added)
{
    if (added.empty())
        return;
    try {
        Save(added);
    } catch (...) {
        for (const TPromoDetail *detail : added)
            promo.Remove(detail);
        throw;
    }
}

int TPromoList::SaveSet(TPromoDetailSet &set)
{
    TTable &table = Open(FSetTable, SetFile, QStringLiteral("ID"));
    const bool found = LocateID(table, set.FKey);
    const int oldKey = set.FKey;
    // A new set's key is taken under the table lock, held until its row is in; the detail row
    // names it.
    const auto write = [&] {
        // The key is set before the detail row is staged, because that row refers to the set by
        // it. It therefore changes in memory before the commit, and the catch below puts the old
        // one back.
        set.FKey = found ? set.FKey : NextFreeId(table);
        WriteDetailRows({&set}, [&](TTableChange &change) {
            StageRow(table, change, [&] {
                if (found) {
                    table.Edit();
                } else {
                    table.Append();
                    table.FieldByName(QStringLiteral("ID")).SetAsInteger(set.FKey);
                }
                SetFittingText(table, QStringLiteral("NAME"), set.Name);
                table.FieldByName(QStringLiteral("QTY")).SetAsInteger(set.FQty);
            });
        });
    };
    try {
        // The lock is on the set table, whose IDs are numbered by NextFreeId; the detail row gets
        // its key from the generator.
        if (found)
            write();
        else
            UnderTableLock(table, write);
    } catch (...) {
        set.FKey = oldKey;
        throw;
    }
    set.SetFound = true;
    DetailChanged(set);
    return set.ID;
}

// Writes one line or alternative as a change of its own. The set must be saved first, since SETID
// is taken from its key.
int TPromoList::SaveSetLine(TPromoSetItem &line)
{
    TTable &table = Open(FDetailSetTable, SetLinesFile, QStringLiteral("SETID"));
    const bool found = LocateID(table, line.ID);
    const int id = found ? line.ID : NewKey(KG_PROMOSETITEM, table);
    WriteRow(table, [&] {
        if (found) {
            table.Edit();
        } else {
            table.Append();
            table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        }
        table.FieldByName(QStringLiteral("SETID")).SetAsInteger(line.FPromoSet ? line.FPromoSet->FKey : 0);
        table.FieldByName(QStringLiteral("PLU")).SetAsInteger(line.FKey);
        table.FieldByName(QStringLiteral("QTY")).SetAsInteger(line.FQty);
        TField &master = table.FieldByName(QStringLiteral("MASTER_PLU"));
        // An alternative names its main line by that line's PLU, not by its row ID. A null
        // MASTER_PLU marks a main line, so the field is cleared and not set to 0.
        if (line.FParent)
            master.SetAsInteger(line.FParent->FKey);
        else
            master.Clear();
        table.FieldByName(QStringLiteral("SPEC_PRICE")).SetAsBoolean(line.FUseSpecialPrice);
        // Columns count from 1 and the array from 0: PRICE1 holds element 0 and PRICE8 element 7.
        for (int n = 0; n < 8; ++n)
            table.FieldByName(QStringLiteral("PRICE%1").arg(n + 1)).SetAsCurrencyRaw(line.FSpecialPrice[std::size_t(n)].Raw());
    });
    line.ID = id;
    return id;
}

// Saves the set first, because its lines need its key, and then each main line followed by its
// alternatives. Every line is committed separately, so when one fails, the set and the lines
// before it are already stored.
int TPromoList::SaveSetWithLines(TPromoDetailSet &set)
{
    const int id = SaveSet(set);
    for (const auto &line : set.FSubitems) {
        SaveSetLine(*line);
        for (const auto &alternative : line->FAlternative)
            SaveSetLine(*alternative);
    }
    DetailChanged(set);   // its lines may have changed too
    return id;
}

// Copies a detail into `promo`, which may be another promotion than its own, and saves the copy at
// once. Gives null when no detail can be made for its kind.
TPromoDetail *TPromoList::Drop(TPromo &promo, const TPromoDetail &detail)
{
    TPromoDetail *copy = AddItem(promo, detail.FRecType);
    if (!copy)
        return nullptr;
    copy->Assign(detail);
    if (auto *set = dynamic_cast<TPromoDetailSet *>(copy)) {
        // For a set FKey is the ID of its set row. Left as the source's key, it would make SaveSet
        // edit the source's row; 0 makes it append one. The other kinds keep their key.
        set->FKey = 0;
        SaveSetWithLines(*set);
    } else {
        Save(*copy);
    }
    return copy;
}

// --- erasing ------------------------------------------------------------------------------------

void TPromoList::TakeOut(const TPromoDetail *detail)
{
    for (int kind = 0; kind < PromoTypeCount; ++kind) {
        auto &shared = FShared[std::size_t(kind)];
        if (std::find(shared.begin(), shared.end(), detail) == shared.end())
            continue;
        TPromoDetailDataSource *source = KindSource(kind);
        source->ObjectRemoving(detail);
        shared.erase(std::remove(shared.begin(), shared.end(), detail), shared.end());
        source->ObjectRemoved();
    }
}

// Deletes the row first, so an error leaves the detail in its promotion and on the grid. After
// that the shared lists let go of it before the promotion does. For sets there is EraseSet, which
// takes the set and line rows too.
void TPromoList::Erase(TPromoDetail *detail)
{
    if (detail->ID != 0) {
        TTable &table = Open(FDetailTable, DetailFile, {});
        OnTable(QStringLiteral("delete from"), table, [&] {
            if (LocateID(table, detail->ID))
                table.Delete();
        });
    }
    TakeOut(detail);
    if (detail->FPromo)
        detail->FPromo->Remove(detail);
}

// The rows of one table that an erasure takes away.
struct TPromoList::TRowsOf {
    TTable *Table;
    std::vector<qint64> Records;
    // Adds the row whose ID is `id`, when there is one.
    void Find(int id)
    {
        if (id != 0 && LocateID(*Table, id))
            Records.push_back(Table->RecNo());
    }
};

// Deletes the rows as one change: every row is locked before the first goes, and a held row
// leaves them all.
void TPromoList::DeleteTogether(const QString &description, std::initializer_list<TRowsOf *> all)
{
    TTableChange change(description);
    TTable *first = nullptr;
    for (TRowsOf *rows : all)
        for (qint64 record : rows->Records) {
            // The first table with a row lends its name to an error in the commit, which covers
            // them all. With no row found there is nothing to commit.
            first = first ? first : rows->Table;
            OnTable(QStringLiteral("delete from"), *rows->Table, [&] { change.Delete(*rows->Table, record); });
        }
    if (first)
        OnTable(QStringLiteral("delete from"), *first, [&] { change.Commit(); });
}

TPromoList::TRowsOf TPromoList::Rows(std::unique_ptr<TTable> &table, const QString &file, const QString &index)
{
    TRowsOf rows{&Open(table, file, index), {}};
    OnTable(QStringLiteral("read"), *rows.Table, [&] { rows.Table->Refresh(); });
    return rows;
}

// Erases the rows of a line and its alternatives together, so no alternative stays behind without
// its main line. The line object is left as it is; the caller takes it out of the set.
void TPromoList::EraseSetLine(const TPromoSetItem &line)
{
    TRowsOf lines = Rows(FDetailSetTable, SetLinesFile, QStringLiteral("SETID"));
    OnTable(QStringLiteral("read"), *lines.Table, [&] {
        for (const auto &alternative : line.FAlternative)
            lines.Find(alternative->ID);
        lines.Find(line.ID);
    });
    DeleteTogether(QStringLiteral("set line %1").arg(line.ID), {&lines});
}

// Adds the rows of the set, its lines and their alternatives to the two lists and deletes nothing.
// EraseSet and the erasure of a whole promotion share it. Unsaved parts have ID 0 and are passed
// over by Find.
void TPromoList::FindSetRows(const TPromoDetailSet &set, TRowsOf &lines, TRowsOf &sets)
{
    OnTable(QStringLiteral("read"), *lines.Table, [&] {
        for (const auto &line : set.FSubitems) {
            for (const auto &alternative : line->FAlternative)
                lines.Find(alternative->ID);
            lines.Find(line->ID);
        }
    });
    OnTable(QStringLiteral("read"), *sets.Table, [&] { sets.Find(set.FKey); });
}

void TPromoList::EraseSet(TPromoDetailSet *set)
{
    TRowsOf lines = Rows(FDetailSetTable, SetLinesFile, QStringLiteral("SETID"));
    TRowsOf sets = Rows(FSetTable, SetFile, QStringLiteral("ID"));
    TRowsOf details = Rows(FDetailTable, DetailFile, {});
    FindSetRows(*set, lines, sets);
    OnTable(QStringLiteral("read"), *details.Table, [&] { details.Find(set->ID); });
    // The message uses the set's key and the object is used again below, so the set has to stay
    // alive until its promotion removes it.
    DeleteTogether(QStringLiteral("set %1").arg(set->FKey), {&lines, &sets, &details});
    TakeOut(set);
    if (set->FPromo)
        set->FPromo->Remove(set);
}

// Erases a promotion with its details, sets and lines as one change and then destroys the object,
// so `promo` must not be used afterwards. A promotion without a stored ID is left alone.
void TPromoList::Erase(TPromo *promo)
{
    if (promo->ID <= 0)
        return;
    TRowsOf lines = Rows(FDetailSetTable, SetLinesFile, QStringLiteral("SETID"));
    TRowsOf sets = Rows(FSetTable, SetFile, QStringLiteral("ID"));
    TRowsOf details = Rows(FDetailTable, DetailFile, {});
    TRowsOf header = Rows(FPromoTable, PromoFile, {});
    for (const auto &detail : promo->Details) {
        OnTable(QStringLiteral("read"), *details.Table, [&] { details.Find(detail->ID); });
        if (auto *set = dynamic_cast<TPromoDetailSet *>(detail.get()))
            FindSetRows(*set, lines, sets);
    }
    OnTable(QStringLiteral("read"), *header.Table, [&] { header.Find(promo->ID); });
    // The stations row is not among these. As NextFreeId does not give out an erased ID again, no
    // new promotion comes to inherit it.
    DeleteTogether(QStringLiteral("promotion %1").arg(promo->ID), {&lines, &sets, &details, &header});
    // From here on only memory changes. All pointers to the promotion and its details go first, as
    // erasing it from FPromos destroys them.
    for (const auto &detail : promo->Details)
        TakeOut(detail.get());
    if (FSelectedPromo == promo)
        FSelectedPromo = nullptr;
    FSelectionList.erase(std::remove(FSelectionList.begin(), FSelectionList.end(), promo), FSelectionList.end());
    if (EditedPromo == promo)
        EditedPromo = nullptr;
    FPromos.erase(std::find_if(FPromos.begin(), FPromos.end(), [&](const auto &p) { return p.get() == promo; }));
}

// --- shared lists -------------------------------------------------------------------------------

TPromoDetailDataSource *TPromoList::KindSource(int kind) const
{
    const std::array<TPromoDetailDataSource *, PromoTypeCount> sources{
        SpecialPriceSource.get(), ProdDiscountSource.get(), GroupDiscountSource.get(), ProductSetSource.get(),
        QuantumSetSource.get(), AmountDiscountSource.get(), AmountSetSource.get(), VoucherPromoSource.get()};
    return kind >= 0 && kind < PromoTypeCount ? sources[std::size_t(kind)] : nullptr;
}

// Connects each source to the list of its kind; null disconnects them all.
void TPromoList::SetDataSources(const TDetailLists *lists)
{
    for (int kind = 0; kind < PromoTypeCount; ++kind)
        KindSource(kind)->SetList(lists ? &(*lists)[std::size_t(kind)] : nullptr);
}

void TPromoList::DetailChanged(const TPromoDetail &detail)
{
    if (TPromoDetailDataSource *source = KindSource(detail.FRecType))
        source->DataChanged(&detail);
}

void TPromoList::FillShared(const std::vector<TPromo *> &promos)
{
    // One reset per grid at the end, not a row per detail.
    for (int kind = 0; kind < PromoTypeCount; ++kind)
        KindSource(kind)->BeginUpdate();
    // Only pointers are dropped here; the details stay with their promotions. The lists are
    // refilled in the order of `promos`, leaving out details that the product filter refuses or
    // whose kind has no list.
    for (auto &shared : FShared)
        shared.clear();
    for (const TPromo *promo : promos)
        for (const auto &detail : promo->Details)
            if (detail->FRecType >= 0 && detail->FRecType < PromoTypeCount && DetailShown(*detail))
                FShared[std::size_t(detail->FRecType)].push_back(detail.get());
    for (int kind = 0; kind < PromoTypeCount; ++kind)
        KindSource(kind)->EndUpdate();
}

// Shows the details of one promotion, or none for null, and ends the display of a date range.
void TPromoList::SelectPromo(TPromo *promo)
{
    FSelectedPromo = promo;
    FRangeShown = false;
    FillShared(promo ? std::vector<TPromo *>{promo} : std::vector<TPromo *>());
}

// Starts a range selection: call this, then SelectRangeDate for each day, then EndRange. The grids
// stay empty until EndRange fills them.
void TPromoList::BeginRange()
{
    FillShared({});
    FSelectionList.clear();
}

void TPromoList::SelectRangeDate(double day)
{
    // A promotion valid on several of the chosen days is added once, at the first of them, so its
    // details do not appear twice.
    for (const auto &promo : FPromos)
        if (promo->InRange(day, day)
            && std::find(FSelectionList.begin(), FSelectionList.end(), promo.get()) == FSelectionList.end())
            FSelectionList.push_back(promo.get());
}

void TPromoList::EndRange()
{
    FillShared(FSelectionList);
    // A range has no single selected promotion. FRangeShown records which of the two views a
    // change of the product filter must fill again.
    FSelectedPromo = nullptr;
    FRangeShown = true;
}

// Looks for a promotion that contains the product and overlaps the edited one in time. Without an
// edited promotion there is no period to compare with, and the answer is false.
bool TPromoList::UnderPromotion(int plu, QStringList *texts) const
{
    const TPromo *reference = GetEditedPromo();
    if (!reference)
        return false;
    bool found = false;
    for (const auto &promo : FPromos) {
        // Strict: one ending on the day the other starts does not overlap.
        const bool overlaps = promo->ToDate > reference->FromDate && promo->FromDate < reference->ToDate;
        // With the edited promotion from day 1 to 10, one from 9 to 20 overlaps and one from 10 to
        // 20 does not. The search ends at the first hit, so `texts` does not list further
        // promotions.
        if (overlaps && promo->UnderPromotion(plu, texts)) {
            found = true;
            break;
        }
    }
    if (found && texts) {
        TProductsList *products = ProductsList();
        TProductInfo *product = products ? products->SeekProduct(plu) : nullptr;
        // The heading goes in at the front, since the promotion has already been given the list to
        // fill. A product that is not found leaves the name empty.
        texts->insert(0, (product ? product->Name() : QString()) + QLatin1Char(' ')
                             + Translate(QStringLiteral("is under promotion")) + QLatin1Char(':'));
    }
    return found;
}

void TPromoList::SetFilter(TPromoFilter *filter)
{
    // Whether the filter is active is decided at this moment, so call this again when its stations
    // change. The list does not own the filter, which must live as long as it is set.
    FSelectionFilter = filter && filter->PosFilterActive() ? filter : nullptr;
}

bool TPromoList::PromoShown(const TPromo &promo) const
{
    return !FSelectionFilter || FSelectionFilter->AcceptPromo(promo);
}

void TPromoList::SetFilter(TPromoProductFilter *filter)
{
    FProductFilter = filter;
    // The sources get the filter as well as the list, and then the current view is filled again.
    // Calling this with the same filter after changing its conditions therefore brings the grids
    // up to date.
    for (int kind = 0; kind < PromoTypeCount; ++kind)
        KindSource(kind)->SetFilter(filter);
    if (FRangeShown)
        FillShared(FSelectionList);
    else
        SelectPromo(FSelectedPromo);
}

bool TPromoList::DetailShown(const TPromoDetail &detail) const
{
    return !FProductFilter || FProductFilter->Accept(detail);
}

// Searches only the details now in the shared lists; one of an unselected promotion, or one hidden
// by the product filter, gives null.
TPromoDetail *TPromoList::FindPromotionDetail(int id) const
{
    for (const auto &shared : FShared)
        for (TPromoDetail *detail : shared)
            if (detail->ID == id)
                return detail;
    return nullptr;
}

TPromoDetail *FindItemByKey(const std::vector<TPromoDetail *> &list, int key, bool passSelected)
{
    // With `passSelected`, details that use a special price are passed over and the search goes on
    // to a later one with the same key.
    for (TPromoDetail *detail : list)
        if (detail->FKey == key && !(passSelected && detail->FUseSpecialPrice))
            return detail;
    return nullptr;
}

TPromoDetail *FindSameItem(const std::vector<TPromoDetail *> &list, const TPromoDetail &detail)
{
    for (TPromoDetail *item : list)
        if (item->SameItem(detail))
            return item;
    return nullptr;
}

// Finds the detail in `list` that a newly made one would double. Product prices and discounts are
// compared with SameItem, the group, amount and voucher kinds by key alone. Other kinds, sets
// among them, give null and are never merged.
TPromoDetail *FindMergeTarget(const std::vector<TPromoDetail *> &list, const TPromoDetail &made)
{
    switch (made.FRecType) {
    case dtProdPrice:
    case dtProdPercent:
        return FindSameItem(list, made);
    case dtGroupPercent:
    case dtAmountPercent:
    case dtAmountSet:
    case dtVoucherPromoDetail:
        return FindItemByKey(list, made.FKey, false);
    default:
        return nullptr;
    }
}

// Creates the four tables in `folder` with the columns and indexes that Load and the saves use. A
// column added to a save must be added here too, or new tables will lack it.
void CreatePromoTables(const QString &folder, bool amountSets)
{
    struct TSpec { QString Name; TFieldType Type; int Size; };
    // Adds eight currency columns numbered from 1, so the prefix PRICE gives PRICE1 to PRICE8.
    const auto levels = [](std::vector<TSpec> &fields, const char *prefix) {
        for (int n = 1; n <= 8; ++n)
            fields.push_back({QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n), ftCurrency, 0});
    };
    std::vector<TSpec> promo{{"ID", ftInteger, 0}, {"NAME", ftString, 60}, {"DESCRIPT", ftString, 60}, {"FROMDATE", ftDate, 0},
                             {"TODATE", ftDate, 0}, {"POSVALID", ftString, 60}, {"RULESETID", ftInteger, 0}};
    std::vector<TSpec> detail{{"ID", ftInteger, 0}, {"PROMOID", ftInteger, 0}, {"REC_TYPE", ftInteger, 0}, {"KEYDATA", ftInteger, 0}};
    levels(detail, "VALUE");
    detail.push_back({"SPEC_PRICE", ftBoolean, 0});
    levels(detail, "PRICE");
    // Load looks for DISC1 to tell whether amount sets can be stored, so leaving these columns out
    // turns them off for this folder.
    if (amountSets)
        levels(detail, "DISC");
    detail.insert(detail.end(), {{"RULESETID", ftInteger, 0}, {"ONEPERCOND", ftBoolean, 0}, {"PRIORITY", ftFloat, 0}, {"NODISCOUNT", ftBoolean, 0}});
    std::vector<TSpec> set{{"ID", ftInteger, 0}, {"NAME", ftString, 60}, {"QTY", ftInteger, 0}};
    std::vector<TSpec> line{{"ID", ftInteger, 0}, {"SETID", ftInteger, 0}, {"PLU", ftInteger, 0}, {"QTY", ftInteger, 0},
                            {"MASTER_PLU", ftInteger, 0}, {"SPEC_PRICE", ftBoolean, 0}};
    levels(line, "PRICE");
    // The entries refer to the field lists above and do not copy them, so those must be complete
    // by now. The index names are the ones Load passes to Open, each equal to the field it is
    // built on.
    const struct { const QString &File; const std::vector<TSpec> &Fields; QString Index; } tables[] = {
        {PromoFile, promo, {}}, {DetailFile, detail, {}}, {SetFile, set, QStringLiteral("ID")}, {SetLinesFile, line, QStringLiteral("SETID")}};
    for (const auto &spec : tables) {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(spec.File);
        for (const TSpec &field : spec.Fields) {
            TFieldDef def;
            def.Name = field.Name;
            def.DataType = field.Type;
            def.Size = field.Size;
            table.FieldDefs().Add(def);
        }
        if (!spec.Index.isEmpty())
            table.IndexDefs().Add(spec.Index, spec.Index);
        table.CreateTable();
    }
}
