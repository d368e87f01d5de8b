/*
 * Keeps planned product prices in memory and in step with their dBase tables. TPricesData opens
 * the tables, finds the columns and loads planned rows day by day, building a product with its
 * default prices the first time a row names it. Writing runs through TPrices: a row is posted at
 * once or staged in a TTableChange that is committed as a whole, and memory follows once the
 * commit succeeds. New rows are numbered under the table lock, with thread-local state shared
 * between TNewPricesBatch, the ID cache and StoreRow. Haserrors must run before the loading calls,
 * as it sets the column positions they use.
 */
#include "products/PricesData.h"

#include "core/MessageBoxes.h"
#include "platform/db/DbError.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableFile.h"
#include "products/ProductBase.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"

#include <QApplication>
#include <QCursor>
#include <algorithm>
#include <array>
#include <optional>

namespace PricesDataDetail {

// Shared by the writing table, the reading table and CreateNewPricesTable, so they all mean the
// same file.
const QString NewPricesTable = QStringLiteral("Newprices.dbf");

// A missing column gives -1, which the load and save helpers below take as "use the default" or
// "skip".
int NewPricesFieldIndex(TTable &table, const QString &name)
{
    TField *field = table.FindField(name);
    return field ? field->Index() : -1;
}

// A field of the product table by its name, else at the position this program reads it from.
int ProductFieldIndex(TTable &table, const QString &name, int position)
{
    const int index = NewPricesFieldIndex(table, name);
    if (index >= 0)
        return index;
    // The fallback position counts only when the table has that many columns: with 20 fields,
    // position 20 gives -1 instead of an out-of-range access.
    return position >= 0 && position < table.FieldCount() ? position : -1;
}

// A missing column or an unreadable value gives empty text, so one bad field does not stop a
// product from loading.
QString FieldText(TTable &table, int index)
{
    if (index < 0)
        return {};
    try {
        return table.Fields(index).AsString().trimmed();
    } catch (const std::exception &) {
        return {};
    }
}

// Like FieldText, but a missing or unreadable flag counts as false.
bool FieldFlag(TTable &table, int index)
{
    if (index < 0)
        return false;
    try {
        return table.Fields(index).AsBoolean();
    } catch (const std::exception &) {
        return false;
    }
}

void ShowTableError(const std::exception &e)
{
    MessageBoxes::ShowError(QString::fromUtf8(e.what()), MessageBoxes::OkButton);
}

// Holds the table lock while a new ID is taken and its row appended, so that no other program
// hands out the same ID meanwhile.
class TNewPricesLock {
public:
    explicit TNewPricesLock(TTable &table) : FFile(table.File())
    {
        // When this throws, the destructor does not run, so UnlockTable is called only for a lock
        // that was taken.
        if (!FFile)
            throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The table is not open."), table.TableName());
        FFile->LockTableWaiting(table.Session().LockWaitMs());
    }
    ~TNewPricesLock() { FFile->UnlockTable(); }
    // A copy would release the same lock a second time.
    TNewPricesLock(const TNewPricesLock &) = delete;
    TNewPricesLock &operator=(const TNewPricesLock &) = delete;

private:
    TTableFile *FFile;
};

// Where a planned price's fields lie in the table (-1: not there).
struct TNewPricesFields {
    int Id = -1, Date = -1, Plu = -1;
    std::array<int, 8> N {}, Comission {}, Bonus {};
};

// The table numbers levels from 1, the arrays from 0: level 0 is N1, P_1 and N_AUTO_P1. Columns
// the table lacks stay -1 and are skipped when saving.
TNewPricesFields FindNewPricesFields(TTable &table)
{
    TNewPricesFields fields;
    fields.Id = NewPricesFieldIndex(table, QStringLiteral("ID"));
    fields.Date = NewPricesFieldIndex(table, QStringLiteral("DATE"));
    fields.Plu = NewPricesFieldIndex(table, QStringLiteral("PLU"));
    for (size_t level = 0; level < 8; ++level) {
        const QString n = QString::number(level + 1);
        fields.N[level] = NewPricesFieldIndex(table, QStringLiteral("N") + n);
        fields.Comission[level] = NewPricesFieldIndex(table, QStringLiteral("P_") + n);
        fields.Bonus[level] = NewPricesFieldIndex(table, QStringLiteral("N_AUTO_P") + n);
    }
    return fields;
}

// Found once per batch: a long import stores every row through the same positions.
thread_local const TTable *BatchFieldsTable = nullptr;
// Valid only while BatchFieldsTable points to the table; TNewPricesBatch sets both and clears the
// pointer when it gives up the lock.
thread_local TNewPricesFields BatchFields;

// The highest ID of the table plus one; the table is scanned again only when its row count
// changed since the last time (another program appended), so a long import stays linear.
struct TNextIdCache {
    // Used for comparing addresses, not for reaching the table.
    const void *Table = nullptr;
    QString Path;
    qint64 Rows = -1;
    int LastId = 0;    // of the last row in file order, where another program appends
    // Differs from LastId when the rows are not in ID order: IDs 5, 9, 7 give LastId 7 and Highest
    // 9.
    int Highest = 0;
};
thread_local TNextIdCache NextIdCache;
// The table a TNewPricesBatch holds locked, and whether the cache has been checked against it
// since the lock was taken.
thread_local const TTable *BatchTable = nullptr;
thread_local bool BatchIdChecked = false;

// Returns the next free ID without reserving it; NoteAppended records it once the row is in. The
// caller must hold the table lock and have refreshed the table, and must expect the cursor to
// move. IDs 3, 8, 5 give 9; an empty table gives 1.
int NextPricesId(TTable &table, int idIndex)
{
    // Under the batch's lock nobody else appends: once checked, what this program noted last holds.
    if (BatchTable == &table && BatchIdChecked && NextIdCache.Table == &table)
        return NextIdCache.Highest + 1;
    const QString path = table.FullPath();
    const qint64 rows = table.RecordCount();
    table.Last();
    const int lastId = table.IsEmpty() ? 0 : table.Fields(idIndex).AsInteger();
    // Any difference forces a full scan. The row count alone would miss a table with as many rows
    // as before but a different last one, and the path tells apart two files opened through the
    // same table object.
    if (NextIdCache.Table != &table || NextIdCache.Path != path || NextIdCache.Rows != rows || NextIdCache.LastId != lastId) {
        int highest = 0;
        for (table.First(); !table.Eof(); table.Next())
            highest = std::max(highest, table.Fields(idIndex).AsInteger());
        NextIdCache = {&table, path, rows, lastId, highest};
    }
    // From here to the end of the batch the shortcut at the top answers, without touching the
    // table or its cursor.
    if (BatchTable == &table)
        BatchIdChecked = true;
    return NextIdCache.Highest + 1;
}

// Must follow a successful append while the lock is still held, otherwise the next call could hand
// out the same ID.
void NoteAppended(TTable &table, int id)
{
    // In a batch the row is counted here instead of asking the table. If 10 rows become 11 in the
    // cache and the change is then cancelled, the next batch finds 10 rows, sees the difference
    // and scans again.
    if (BatchTable == &table && NextIdCache.Table == &table) {
        NextIdCache.Rows += 1;
        NextIdCache.LastId = id;
        NextIdCache.Highest = std::max(NextIdCache.Highest, id);
        return;
    }
    // NextPricesId has just filled the cache for this table, so the old Highest belongs to it and
    // may be carried over.
    NextIdCache = {&table, table.FullPath(), table.RecordCount(), id, std::max(NextIdCache.Highest, id)};
}

} // namespace PricesDataDetail

using namespace PricesDataDetail;

// Gives def for a missing column, a null field or a value that can't be read, so callers need no
// error handling of their own.
Money LoadCurrencyDef(TTable &table, int index, Money def)
{
    if (index < 0 || index >= table.FieldCount())
        return def;
    try {
        TField &field = table.Fields(index);
        if (field.IsNull())
            return def;
        // Currency fields are taken over raw, without a detour through floating point; other
        // numeric types are converted from double.
        if (field.DataType() == ftCurrency)
            return Money::FromRaw(field.AsCurrencyRaw());
        return Money::FromDouble(field.AsFloat());
    } catch (const std::exception &) {
        return def;
    }
}

// The integer counterpart of LoadCurrencyDef, with the same cases falling back to def.
int LoadIntegerDef(TTable &table, int index, int def)
{
    if (index < 0 || index >= table.FieldCount())
        return def;
    try {
        TField &field = table.Fields(index);
        return field.IsNull() ? def : field.AsInteger();
    } catch (const std::exception &) {
        return def;
    }
}

// Skips a missing column, but unlike the loading helpers lets errors out: StoreRow needs them to
// cancel the half-written row.
void SaveCurrency(TTable &table, int index, Money value)
{
    if (index < 0)
        return;
    TField &field = table.Fields(index);
    if (field.DataType() == ftCurrency)
        field.SetAsCurrencyRaw(value.Raw());
    else
        field.SetAsFloat(value.ToDouble());
}

// Skipping missing columns lets a table created without the commission and bonus columns still
// take the prices.
void SaveInteger(TTable &table, int index, int value)
{
    if (index >= 0)
        table.Fields(index).SetAsInteger(value);
}

void SaveDate(TTable &table, int index, const QDate &value)
{
    if (index >= 0)
        table.Fields(index).SetAsDate(value);
}

// Text keys in this form sort as the days do: 20240131 comes before 20240201. An invalid date
// gives an empty key, which sorts before any day, so a product's default entry stays in front.
QString PricesDateKey(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

// ---- TPrices ----

void TPrices::AssignValues(const TPrices &from)
{
    // ID, Date and Pr stay as they are, so the entry keeps its row in the table and its product.
    N = from.N;
    Comission = from.Comission;
    Bonus = from.Bonus;
}

// Writes the row at once and reports a failure to the user. It also returns true for a default
// entry, for which nothing is written.
bool TPrices::SaveMe(int plu, TTable &table)
{
    try {
        StoreRow(plu, table, nullptr);
        return true;
    } catch (const std::exception &e) {
        ShowTableError(e);
        return false;
    }
}

// Puts the row into the change without showing errors: they go to the caller, which must cancel
// the whole change.
void TPrices::StageMe(int plu, TTable &table, TTableChange &change)
{
    StoreRow(plu, table, &change);
}

// Edits the row that has this entry's ID, or appends a new one when there is none. With a change
// the post goes through it, without one it takes effect directly.
void TPrices::StoreRow(int plu, TTable &table, TTableChange *change)
{
    if (IsDefaults())
        return;
    // Prices of a Negative product are held in memory with the opposite sign, so the same factor
    // turns them back: 2.50 in the table is -2.50 in memory and is written as 2.50 again.
    const int sign = Pr && Pr->Negative ? -1 : 1;
    const TNewPricesFields fields = BatchFieldsTable == &table ? BatchFields : FindNewPricesFields(table);
    const int idIndex = fields.Id;
    if (idIndex < 0)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("Field 'ID' not found."), table.TableName());
    // Shared by the edit and the append; it expects the table to be in edit or insert state
    // already and ends that state by posting.
    const auto write = [&] {
        SaveInteger(table, idIndex, ID);
        SaveDate(table, fields.Date, Date);
        SaveInteger(table, fields.Plu, plu);
        for (size_t level = 0; level < 8; ++level) {
            SaveCurrency(table, fields.N[level], N[level] * sign);
            SaveInteger(table, fields.Comission[level], Comission[level]);
            SaveInteger(table, fields.Bonus[level], Bonus[level]);
        }
        if (change)
            change->Post(table);
        else
            table.Post();
    };
    try {
        // The refresh comes before the search so that rows changed by other programs are seen. An
        // entry whose row has vanished falls through and is appended under a new ID.
        if (ID > 0 && (table.Refresh(), table.Locate(QStringLiteral("ID"), {ID}))) {
            table.Edit();
            write();
            return;
        }
        // A new row of a change is numbered under the batch's lock, held until the change is in.
        if (change && BatchTable != &table)
            throw EDBEngineError(TDbErrorCode::General, QStringLiteral("A new planned price needs the table lock."), table.TableName());
        // Outside a batch the lock is taken for this one row and held until NoteAppended has run.
        // The refresh after it brings in rows that others appended before the lock was granted.
        std::optional<TNewPricesLock> lock;
        if (BatchTable != &table) {
            lock.emplace(table);
            table.Refresh();
        }
        // Taken before Append, because finding the ID can move the cursor.
        const int id = NextPricesId(table, idIndex);
        table.Append();
        const int was = ID;
        // Set before writing, since write stores the member itself; on failure the old ID returns,
        // so the entry does not claim a row that was never stored.
        ID = id;
        try {
            write();
        } catch (...) {
            ID = was;
            throw;
        }
        NoteAppended(table, id);
    } catch (...) {
        // Leaves edit or insert state, so the next operation does not start on a half-filled row.
        if (table.Active() && table.State() != dsBrowse)
            table.Cancel();
        throw;
    }
}

// A row that no longer exists is not an error: nothing is staged for it. Locate also places the
// cursor, so RecNo is the row to delete.
void TPrices::StageDelete(TTable &table, TTableChange &change)
{
    table.Refresh();
    if (ID > 0 && table.Locate(QStringLiteral("ID"), {ID}))
        change.Delete(table, table.RecNo());
}

// ---- TProductPrice ----

TPrices *TProductPrice::AddMe(const QDate &date)
{
    // The product owns its entries through unique pointers, so the pointer returned stays valid
    // while others are added or sorted, until Forget or the product's removal.
    auto entry = std::make_unique<TPrices>();
    entry->Date = date;
    entry->Pr = this;
    TPrices *added = entry.get();
    // After the last entry of an equal key, as a sorted string list adds it.
    const QString key = PricesDateKey(date);
    // The binary search relies on FPrices being sorted by date key. With entries for the 5th, 5th
    // and 9th, another for the 5th goes in at index 2.
    auto at = std::upper_bound(FPrices.begin(), FPrices.end(), key,
                               [](const QString &k, const std::unique_ptr<TPrices> &p) { return k < PricesDateKey(p->Date); });
    FPrices.insert(at, std::move(entry));
    return added;
}

TPrices *TProductPrice::GetPrices(int id) const
{
    // 0 is what ReadPlannedRow gets for a missing ID, so it must not match an entry that has no
    // number yet.
    if (id == 0)
        return nullptr;
    for (const auto &entry : FPrices)
        if (entry->ID == id)
            return entry.get();
    return nullptr;
}

// Default entries are passed over, so only planned prices are found; if a day has several, the
// first in list order wins.
TPrices *TProductPrice::PricesByDate(const QDate &date) const
{
    for (const auto &entry : FPrices)
        if (!entry->IsDefaults() && entry->Date == date)
            return entry.get();
    return nullptr;
}

// Destroys the entry, so pointers to it must not be used afterwards. An entry that is not in the
// list changes nothing.
void TProductPrice::Forget(TPrices *entry)
{
    std::erase_if(FPrices, [entry](const std::unique_ptr<TPrices> &p) { return p.get() == entry; });
}

// Needed after a Date is changed in place, because AddMe's search depends on the order. The stable
// sort keeps entries of the same day in their order.
void TProductPrice::Resort()
{
    std::stable_sort(FPrices.begin(), FPrices.end(), [](const std::unique_ptr<TPrices> &a, const std::unique_ptr<TPrices> &b) {
        return PricesDateKey(a->Date) < PricesDateKey(b->Date);
    });
}

// ---- TProductPriceList ----

TProductPrice *TProductPriceList::AddMe(int plu)
{
    // Does not check for a known PLU; GetProductInfo looks the product up first.
    auto product = std::make_unique<TProductPrice>();
    product->PLU = plu;
    TProductPrice *added = product.get();
    FItems.push_back(std::move(product));
    FByPlu.insert(plu, added);
    return added;
}

bool TProductPriceList::ExistProductForDate(const QDate &date) const
{
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto &product) { return product->PricesByDate(date); });
}

// Appends at most one entry per product and returns the size of the whole list: with 3 entries
// already in it and 2 found, the result is 5.
int TProductPriceList::GetProductsWithPricesForDate(QList<TPrices *> &list, const QDate &date) const
{
    for (const auto &product : FItems)
        if (TPrices *entry = product->PricesByDate(date))
            list << entry;
    return int(list.size());
}

void TProductPriceList::Remove(TProductPrice *product)
{
    if (!product)
        return;
    // The lookup entry goes first, because erasing the item destroys the product whose PLU is read
    // here.
    FByPlu.remove(product->PLU);
    std::erase_if(FItems, [product](const std::unique_ptr<TProductPrice> &p) { return p.get() == product; });
}

// ---- TPricesData ----

TPricesData::TPricesData(const QString &dataPath, const QString &retailPath)
    : FDataPath(dataPath), FRetailPath(retailPath.isEmpty() ? dataPath : retailPath)
{
    // The constructor only sets the tables up; ConnectTables opens them. Without a retail path
    // both folders are the data path.
    CreateProductSelections();
    FProducts.SetDatabaseName(FDataPath);
    FProducts.SetTableName(QStringLiteral("PRODUCT.DBF"));
    FProducts.SetReadOnly(true);
    FNewPrices.SetDatabaseName(FRetailPath);
    FNewPrices.SetTableName(NewPricesTable);
    // A second table object on the same file, so that loading scans do not disturb the cursor and
    // edit state of the one used for writing.
    FNewPricesReadOnly.SetDatabaseName(FRetailPath);
    FNewPricesReadOnly.SetTableName(NewPricesTable);
    FNewPricesReadOnly.SetReadOnly(true);
}

TPricesData::~TPricesData()
{
    // The cache remembers the table by address, and a later table could be created at the same one
    // and be mistaken for it.
    if (NextIdCache.Table == &FNewPrices)
        NextIdCache = {};
    ConnectTables(false);
}

// Returns true when the tables can't be opened. The order matters: the field indexes must be known
// before the planned days can be read.
bool TPricesData::Haserrors()
{
    if (!ConnectTables(true))
        return true;
    GetFieldIndexes();
    LoadBarcodes();
    LoadNewPricesDates();
    return false;
}

// Opens all three tables or leaves none open, and may be called again as tables already in the
// wanted state are skipped. A failure while closing is not shown to the user.
bool TPricesData::ConnectTables(bool activate)
{
    try {
        for (TTable *table : {&FProducts, &FNewPrices, &FNewPricesReadOnly}) {
            if (activate && !table->Active())
                table->Open();
            else if (!activate && table->Active())
                table->Close();
        }
        FActive = activate;
        return true;
    } catch (const std::exception &e) {
        for (TTable *table : {&FProducts, &FNewPrices, &FNewPricesReadOnly})
            if (table->Active())
                table->Close();
        FActive = false;
        if (activate)
            ShowTableError(e);
        return false;
    }
}

// Planned price columns are found by name alone; product columns may fall back to their fixed
// position. Must run again if the tables are opened with another structure.
void TPricesData::GetFieldIndexes()
{
    FNp.ID = NewPricesFieldIndex(FNewPricesReadOnly, QStringLiteral("ID"));
    FNp.PLU = NewPricesFieldIndex(FNewPricesReadOnly, QStringLiteral("PLU"));
    FNp.Date = NewPricesFieldIndex(FNewPricesReadOnly, QStringLiteral("DATE"));
    for (int level = 0; level < 8; ++level) {
        const QString n = QString::number(level + 1);
        FNp.Price[size_t(level)] = NewPricesFieldIndex(FNewPricesReadOnly, QStringLiteral("N") + n);
        FNp.Comission[size_t(level)] = NewPricesFieldIndex(FNewPricesReadOnly, QStringLiteral("P_") + n);
        FNp.Bonus[size_t(level)] = NewPricesFieldIndex(FNewPricesReadOnly, QStringLiteral("N_AUTO_P") + n);
        // The fallback assumes that the eight levels lie side by side: level 2 is N_3, or else
        // position PR_PRICE1 + 2.
        FPr.Price[size_t(level)] = ProductFieldIndex(FProducts, QStringLiteral("N_") + n, PR_PRICE1 + level);
        FPr.Comission[size_t(level)] = ProductFieldIndex(FProducts, QStringLiteral("P_") + n, PR_P1 + level);
        FPr.Bonus[size_t(level)] = ProductFieldIndex(FProducts, QStringLiteral("N_AUTO_P") + n, PR_AUTO_P1 + level);
    }
    FPr.PLU = ProductFieldIndex(FProducts, QStringLiteral("N_PLU"), PR_PLU);
    // The receipt name; tables without it show the product's name.
    FPr.Name = ProductFieldIndex(FProducts, QStringLiteral("C_RECEPT"), PR_NAME);
    FPr.Article = ProductFieldIndex(FProducts, QStringLiteral("Article"), PR_EX_ARTICLE);
    FPr.Brand = ProductFieldIndex(FProducts, QStringLiteral("BRAND"), PR_EX_BRAND);
    FPr.Department = ProductFieldIndex(FProducts, QStringLiteral("DEPARTMENT"), PR_EX_DEPARTMENT);
    FPr.Category = ProductFieldIndex(FProducts, QStringLiteral("CATEGORY"), PR_EX_CATEGORY);
    FPr.Variety = ProductFieldIndex(FProducts, QStringLiteral("VARIETY"), PR_EX_VARIETY);
    FPr.Negative = ProductFieldIndex(FProducts, QStringLiteral("L_POS_NEG"), PR_POS_NEG);
    for (int s = 0; s < 4; ++s)
        FPr.Selector[size_t(s)] = ProductFieldIndex(FProducts, QStringLiteral("SELECTOR%1").arg(s + 1), PR_EX_SELECTION1 + s);
}

void TPricesData::LoadBarcodes()
{
    FPluByBarcode.clear();
    FFirstBarcode.clear();
    // Set before reading, so that a missing or unreadable file is not tried again at each lookup.
    FBarcodesRead = true;
    try {
        TTable table;
        table.SetDatabaseName(FRetailPath);
        table.SetTableName(QStringLiteral("rtBarcode.DBF"));
        table.SetReadOnly(true);
        if (!table.Exists())
            return;
        table.Open();
        const int plu = NewPricesFieldIndex(table, QStringLiteral("N_PLU"));
        const int code = NewPricesFieldIndex(table, QStringLiteral("C_BARCODE"));
        if (plu < 0 || code < 0)
            return;
        // Rows in file order: the first registration of a code or of a product wins.
        for (table.First(); !table.Eof(); table.Next()) {
            const QString text = table.Fields(code).AsString().trimmed();
            const int number = table.Fields(plu).AsInteger();
            if (text.isEmpty())
                continue;
            // The two maps fill independently: if product 10 has codes A and then B, both lead to
            // 10, while its first barcode stays A.
            if (!FPluByBarcode.contains(text))
                FPluByBarcode.insert(text, number);
            if (!FFirstBarcode.contains(number))
                FFirstBarcode.insert(number, text);
        }
    } catch (const std::exception &e) {
        Logger()->Log(QStringLiteral("The barcodes could not be read: %1").arg(QString::fromUtf8(e.what())), ltWarning);
    }
}

QString TPricesData::GetFirstBarcode(int plu)
{
    if (!FBarcodesRead)
        LoadBarcodes();
    return FFirstBarcode.value(plu);
}

// Returns 0 when the code is empty or unknown. The text is trimmed just as it was on loading, so
// the two compare equal.
int TPricesData::GetPLUByBarcode(const QString &code)
{
    if (!FBarcodesRead)
        LoadBarcodes();
    const QString text = code.trimmed();
    if (text.isEmpty())
        return 0;
    if (const auto found = FPluByBarcode.constFind(text); found != FPluByBarcode.constEnd())
        return found.value();
    // The exact code is tried first. Failing that, a longer code beginning with 21 is looked up by
    // its first 7 characters: 2112345006789 is sought as 2112345.
    if (text.size() > 7 && text.startsWith(QLatin1String("21")))
        return FPluByBarcode.value(text.left(7));
    return 0;
}

// Asks the shared product list, not the product table opened here, and gives null when there is no
// such list.
TProductInfo *TPricesData::CheckPLU(int plu) const
{
    TProductsList *list = ProductsList();
    return list ? list->SeekProduct(plu) : nullptr;
}

// Returns the product from memory or builds it from its table row, together with its default
// prices. Null means that the tables are not ready, the product does not exist or reading failed;
// negative is then false.
TProductPrice *TPricesData::GetProductInfo(int plu, bool &negative)
{
    negative = false;
    if (TProductPrice *known = FList.GetProduct(plu)) {
        negative = known->Negative;
        return known;
    }
    if (!FProducts.Active() || FPr.PLU < 0)
        return nullptr;
    try {
        // One pass finds every product's row; a long import then looks each up at once.
        if (FProductRows.isEmpty()) {
            for (FProducts.First(); !FProducts.Eof(); FProducts.Next()) {
                const int number = LoadIntegerDef(FProducts, FPr.PLU, 0);
                // For a PLU that occurs twice the first row counts, and later ones are ignored.
                if (!FProductRows.contains(number))
                    FProductRows.insert(number, FProducts.RecNo());
            }
        }
        // 0 stands for a product that was not in the table when the rows were collected.
        const qint64 row = FProductRows.value(plu, 0);
        if (row > 0)
            FProducts.SetRecNo(row);
        // A product added since (or a row that moved) is looked for in the table itself.
        if (row <= 0 || LoadIntegerDef(FProducts, FPr.PLU, 0) != plu) {
            // Checking the PLU of the row just visited catches outdated row numbers. The position
            // found now replaces the remembered one, so the next lookup goes straight there.
            FProducts.Refresh();
            if (!FProducts.Locate(FProducts.Fields(FPr.PLU).FieldName(), {plu}))
                return nullptr;
            FProductRows.insert(plu, FProducts.RecNo());
        }
    } catch (const std::exception &) {
        return nullptr;
    }
    // Added only now that the row is found, so a failed search leaves no empty product in the
    // list. The reads below depend on the cursor staying on that row.
    TProductPrice *product = FList.AddMe(plu);
    product->Name = FieldText(FProducts, FPr.Name);
    product->Article = FieldText(FProducts, FPr.Article);
    product->Barcode = GetFirstBarcode(plu);
    product->Brand = GetSelectorName(BrandList(), LoadIntegerDef(FProducts, FPr.Brand, 0));
    product->Department = GetSelectorName(DepartmentList(), LoadIntegerDef(FProducts, FPr.Department, 0));
    product->Category = GetSelectorName(CategoryList(), LoadIntegerDef(FProducts, FPr.Category, 0));
    product->Variety = GetSelectorName(VareityList(), LoadIntegerDef(FProducts, FPr.Variety, 0));
    const TSelectionList *selectors[4] = {Selector1List(), Selector2List(), Selector3List(), Selector4List()};
    for (int s = 0; s < 4; ++s)
        product->Selectors[size_t(s)] = GetSelectorName(selectors[s], LoadIntegerDef(FProducts, FPr.Selector[size_t(s)], 0));
    product->Negative = FieldFlag(FProducts, FPr.Negative);
    negative = product->Negative;
    const int sign = product->Negative ? -1 : 1;
    // Each product built here starts with this entry of current values, with no date and ID -1.
    // DeletePlannedPrices counts on it when it decides whether planned prices are left.
    TPrices *defaults = product->AddMe(QDate());
    defaults->ID = -1;
    for (size_t level = 0; level < 8; ++level) {
        defaults->N[level] = LoadCurrencyDef(FProducts, FPr.Price[level], Money()) * sign;
        defaults->Comission[level] = LoadIntegerDef(FProducts, FPr.Comission[level], 0);
        defaults->Bonus[level] = LoadIntegerDef(FProducts, FPr.Bonus[level], 0);
    }
    return product;
}

// Collects the days that have rows without loading their prices. After a read error the days found
// so far stay and false is returned.
bool TPricesData::LoadNewPricesDates()
{
    FDates.clear();
    if (!FActive || FNp.Date < 0)
        return false;
    try {
        FNewPricesReadOnly.Refresh();
        for (FNewPricesReadOnly.First(); !FNewPricesReadOnly.Eof(); FNewPricesReadOnly.Next()) {
            const QDate day = FNewPricesReadOnly.Fields(FNp.Date).AsDate();
            if (day.isValid())
                FDates.insert(day);
        }
        return true;
    } catch (const std::exception &e) {
        Logger()->Log(QStringLiteral("The planned price days could not be read: %1").arg(QString::fromUtf8(e.what())), ltWarning);
        return false;
    }
}

void TPricesData::ReadPlannedRow(TTable &table, const QSet<QDate> *days, const QDate &date)
{
    const QDate day = table.Fields(FNp.Date).AsDate();
    // When a set of days is given it decides alone; the single date counts only without one.
    if (!day.isValid() || (days ? !days->contains(day) : day != date))
        return;
    bool negative = false;
    TProductPrice *product = GetProductInfo(LoadIntegerDef(table, FNp.PLU, 0), negative);
    // Rows of products that can't be found are left out of memory but stay in the table.
    if (!product)
        return;
    const int id = LoadIntegerDef(table, FNp.ID, 0);
    if (product->GetPrices(id))
        return;   // already in memory, perhaps edited since
    const int sign = negative ? -1 : 1;
    TPrices *entry = product->AddMe(day);
    entry->ID = id;
    for (size_t level = 0; level < 8; ++level) {
        entry->N[level] = LoadCurrencyDef(table, FNp.Price[level], Money()) * sign;
        entry->Comission[level] = LoadIntegerDef(table, FNp.Comission[level], 0);
        entry->Bonus[level] = LoadIntegerDef(table, FNp.Bonus[level], 0);
    }
}

// Reads the whole table once and takes in the rows of the wanted days. Without a set, a day that
// already has planned prices in memory is not read again.
void TPricesData::LoadNewPricesForDate(const QSet<QDate> *days, const QDate &date)
{
    if (!FActive || FNp.Date < 0)
        return;
    if (!days && FList.ExistProductForDate(date))
        return;
    // The wait cursor exists only in a GUI application; under a plain QCoreApplication it must not
    // be touched.
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FNewPricesReadOnly.Refresh();
        for (FNewPricesReadOnly.First(); !FNewPricesReadOnly.Eof(); FNewPricesReadOnly.Next())
            ReadPlannedRow(FNewPricesReadOnly, days, date);
    } catch (const std::exception &e) {
        // What was read stays; the rest of the table is left for the next look.
        Logger()->Log(QStringLiteral("Planned prices could not be read: %1").arg(QString::fromUtf8(e.what())), ltWarning);
    }
    // Override cursors stack, so each one set needs its restore; errors are caught above to make
    // sure that this line is reached.
    if (gui)
        QApplication::restoreOverrideCursor();
}

// Gathers the days that have no planned prices in memory and loads them in one scan. For the 1st
// to the 3rd with the 2nd loaded, the set holds the 1st and the 3rd. An invalid start, or one
// after the end, loads nothing.
void TPricesData::LoadNewPricesForDateRange(const QDate &from, const QDate &until)
{
    QSet<QDate> days;
    for (QDate day = from; day.isValid() && day <= until; day = day.addDays(1))
        if (!FList.ExistProductForDate(day))
            days.insert(day);
    if (!days.isEmpty())
        LoadNewPricesForDate(&days, from);
}

// Goes by the entries in memory, so the day must have been loaded first; otherwise a day with rows
// in the table would lose its mark.
void TPricesData::UpdatePriceDate(const QDate &date)
{
    if (FList.ExistProductForDate(date))
        FDates.insert(date);
    else
        FDates.remove(date);
}

void TPricesData::UpdatePriceDates(const QSet<QDate> &days)
{
    for (const QDate &day : days)
        UpdatePriceDate(day);
}

// Both ends are included.
void TPricesData::UpdatePriceDates(const QDate &from, const QDate &until)
{
    for (QDate day = from; day.isValid() && day <= until; day = day.addDays(1))
        UpdatePriceDate(day);
}

// Null, an entry without a product and a default entry give false; the rest goes through the list
// version.
bool TPricesData::DeletePlannedPrice(TPrices *entry)
{
    return entry && entry->Pr && !entry->IsDefaults() && DeletePlannedPrices({entry});
}

// Stages all the rows and commits them together, then removes the entries from memory. An entry
// may be listed only once, as Forget destroys it. An empty list succeeds.
bool TPricesData::DeletePlannedPrices(const QList<TPrices *> &entries)
{
    TTableChange change(QStringLiteral("planned prices deleted"));
    try {
        for (TPrices *entry : entries)
            if (entry && entry->Pr && !entry->IsDefaults())
                entry->StageDelete(FNewPrices, change);
        change.Commit();
    } catch (const std::exception &e) {
        change.Cancel();
        ShowTableError(e);
        return false;
    }
    // Runs only after the commit, so that after a failure memory still shows what the table holds.
    for (TPrices *entry : entries) {
        TProductPrice *product = entry ? entry->Pr : nullptr;
        if (!product || entry->IsDefaults())
            continue;
        product->Forget(entry);
        // One entry left means just the defaults. The product is dropped with them, and
        // GetProductInfo reads it afresh when it is next needed.
        if (product->GetCount() <= 1)
            FList.Remove(product);
    }
    return true;
}

// Gives the entries a new day and deletes the planned prices they replace there, all in one
// change: either everything moves or the old dates come back.
bool TPricesData::MovePlannedPrices(const QList<TPrices *> &moved, const QDate &newDate)
{
    TTable &table = FNewPrices;
    QList<TPrices *> replaced;
    std::vector<std::pair<TPrices *, QDate>> was;
    TTableChange change(QStringLiteral("planned prices moved"));
    try {
        // Holds the lock until the commit is done. StageMe needs it for an entry whose row has
        // vanished and must be appended anew.
        const TNewPricesBatch batch(table);
        for (TPrices *entry : moved) {
            if (!entry || !entry->Pr || entry->IsDefaults())
                continue;
            TProductPrice *product = entry->Pr;
            // Another planned price of the product on the new day goes.
            for (int i = 0; i < product->GetCount(); ++i) {
                TPrices *other = product->GetItem(i);
                // Entries that are being moved themselves are spared, and the check against
                // replaced keeps a row from being staged for deletion twice.
                if (other != entry && !other->IsDefaults() && other->Date == newDate && !replaced.contains(other) && !moved.contains(other)) {
                    other->StageDelete(table, change);
                    replaced << other;
                }
            }
            // The old day is noted before it is overwritten, for the catch below. The new one must
            // be set before StageMe, which writes Date to the row.
            was.emplace_back(entry, entry->Date);
            entry->Date = newDate;
            entry->StageMe(product->PLU, table, change);
        }
        change.Commit();
    } catch (const std::exception &e) {
        change.Cancel();
        for (const auto &[entry, date] : was)
            entry->Date = date;
        ShowTableError(e);
        return false;
    }
    // Destroyed only after the commit, since a cancelled change leaves these rows in the table.
    for (TPrices *other : replaced)
        other->Pr->Forget(other);
    // The dates were changed in place, so each product's list has to be put back in order.
    for (const auto &[entry, date] : was)
        entry->Pr->Resort();
    return true;
}

// Without levels the commission and bonus columns are left out; loading then gives 0 for them and
// saving skips them.
void CreateNewPricesTable(const QString &folder, bool levels)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(NewPricesTable);
    auto &defs = table.FieldDefs();
    defs.Add(QStringLiteral("ID"), ftInteger);
    defs.Add(QStringLiteral("PLU"), ftInteger);
    defs.Add(QStringLiteral("DATE"), ftDate);
    for (int level = 1; level <= 8; ++level)
        defs.Add(QStringLiteral("N%1").arg(level), ftCurrency);
    if (levels) {
        for (int level = 1; level <= 8; ++level)
            defs.Add(QStringLiteral("P_%1").arg(level), ftInteger);
        for (int level = 1; level <= 8; ++level)
            defs.Add(QStringLiteral("N_AUTO_P%1").arg(level), ftInteger);
    }
    table.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
    table.CreateTable();
}

TNewPricesBatch::TNewPricesBatch(TTable &table) : FTable(table), FOuter(BatchTable)
{
    // A batch inside another on the same table takes no second lock and keeps the outer one's
    // column positions and checked ID.
    if (BatchTable != &table) {
        TTableFile *file = table.File();
        if (!file)
            throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The table is not open."), table.FullPath());
        file->LockTableWaiting(table.Session().LockWaitMs());
        table.Refresh();
        // Other programs may have appended before the lock was granted, so the cache has to be
        // compared with the table once more.
        BatchIdChecked = false;
        BatchFields = FindNewPricesFields(table);
        BatchFieldsTable = &table;
    }
    // Set last: if locking throws, the destructor does not run, and BatchTable must still name the
    // outer batch's table.
    BatchTable = &table;
}

TNewPricesBatch::~TNewPricesBatch()
{
    // Only the batch that took the lock releases it. Batches must end in the reverse order of
    // their creation, because each puts back the table that it found in BatchTable.
    if (FOuter != &FTable) {
        if (TTableFile *file = FTable.File())
            file->UnlockTable();
        BatchFieldsTable = nullptr;
        BatchIdChecked = false;
    }
    BatchTable = FOuter;
}
