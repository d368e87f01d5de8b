/*
 * Keeps the products under level control in memory together with their limits, writes each change
 * through to the tables, and serves both to a grid and a filter. Loading takes the products first
 * and the limits second, because a limit record is attached only to a product already listed;
 * quantities come last, through a separate UpdateRest call. A cell edit runs from the data source
 * through TProductLevel::SetValue to OnChangeLevel of the owner list, and a failed write comes
 * back the same way as an exception. The limits table is a single cursor shared by loading,
 * storing and deleting, so each of them has to leave it without a range and ordered by PLU for the
 * next.
 */
#include "purchasing/stock/StockLevels.h"

#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "foundation/Masks.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/ProductFilter.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "purchasing/StockTables.h"
#include "purchasing/stock/StockList.h"

#include <QElapsedTimer>
#include <algorithm>

namespace {

// The item table is opened under the retail path, the other two under the stock path.
// StocksRest.DB is only read here.
const QString StockItemName = QStringLiteral("rtStockItem.DBF");
const QString LimitsName = QStringLiteral("rtStockLimits.DBF");
const QString RestName = QStringLiteral("StocksRest.DB");

const std::vector<StockTables::TStockFieldDef> &StockItemFields()
{
    static const std::vector<StockTables::TStockFieldDef> fields{{"PLU", ftInteger}, {"TEMPCONTR", ftBoolean}};
    return fields;
}

// Runs a write on one table; any failure leaves the table browsing and raises EStockError
// "Can not <operation>. Reason: <table>: <cause>".
template <class Work>
void Write(TTable &table, const QString &name, const QString &operation, Work work)
{
    try {
        // Tested inside the try block, so that a closed table is reported with the same operation
        // and table name as a failed write.
        if (!table.Active())
            throw Exception(QStringLiteral("the table is not open"));
        work();
    } catch (const EStockError &) {
        // Already carries a complete message; passing it on unchanged avoids one reason nested
        // inside another.
        throw;
    } catch (const std::exception &error) {
        // An Edit or Append that was not posted is dropped, otherwise the next user of this shared
        // cursor would start in the middle of someone else's record.
        if (table.Active() && table.State() != dsBrowse)
            table.Cancel();
        // The work may have stopped while the table was still limited to one product's records;
        // later scans need all of them.
        if (table.Active())
            table.CancelRange();
        throw EStockError(StockTables::Failure(operation, name, QString::fromUtf8(error.what())));
    }
}

// The level ID sits above the low 16 bits, so level 1 begins at 65536 and everything below is a
// product column. A level with ID 0 could not be told from those columns.
bool IsLevelIndex(int valueIndex) { return valueIndex >= 65536; }

} // namespace

const std::vector<StockTables::TStockFieldDef> &StockLimitFields()
{
    // Built on the first call and kept, so the returned reference stays valid for callers that
    // hold on to its address.
    static const std::vector<StockTables::TStockFieldDef> fields{
        {"PLU", ftInteger}, {"LEVEL_ID", ftInteger}, {"MIN_QTY", ftInteger}, {"MAX_QTY", ftInteger}};
    return fields;
}

// ---- TProductLevel ----

TProductLevel::TProductLevel() : FLevels(std::make_unique<TqObjectList>(ItemClassOf<TLevel>())) {}
TProductLevel::~TProductLevel() = default;

TLevel *TProductLevel::GetLevel(int id, bool create)
{
    if (auto *level = static_cast<TLevel *>(FLevels->FindKey(id)))
        return level;
    if (!create)
        return nullptr;
    auto level = FLevels->CreateItem();
    // The ID is set before the list takes the item, because FindKey looks levels up by it.
    level->SetID(id);
    // Taken before the move: afterwards the list owns the level and the local pointer is empty.
    auto *made = static_cast<TLevel *>(level.get());
    FLevels->Add(std::move(level));
    return made;
}

void TProductLevel::DeleteLevel(int levelID)
{
    if (TqObject *level = FLevels->FindKey(levelID))
        FLevels->DeleteObject(level);
}

QVariant TProductLevel::GetValue(int valueIndex) const
{
    if (IsLevelIndex(valueIndex)) {
        // Splits the index back into its parts. For 196609, the division gives level 3 and the low
        // bits give 1, so the maximum is read; 196608 gives level 3 and 0, the minimum.
        const auto *level = static_cast<const TLevel *>(FLevels->FindKey(valueIndex / 65536));
        const int value = !level ? 0 : (valueIndex & 0xFFFF) ? level->Max : level->Min;
        return value == 0 ? QVariant() : QVariant(value);
    }
    // Tested only after the level values, which can be read without a product; the product columns
    // are then blank.
    if (!Product)
        return {};
    switch (valueIndex) {
    case slvPLU: return Product->PLU();
    case slvArticle: return Product->Article;
    case slvName: return Product->LongName;
    // Stock information is optional for a product, and without it the barcode cell is blank.
    case slvBarcode: return Product->StockInfo ? QVariant(Product->StockInfo->Barcode) : QVariant();
    case slvPrice: return QVariant::fromValue(Product->GetPrice(1));
    case slvQty: return Qty;
    default: return {};
    }
}

void TProductLevel::SetValue(int valueIndex, const QVariant &value)
{
    // Product columns are ignored here without an error, since their values belong to the shared
    // product list.
    if (!IsLevelIndex(valueIndex))
        return;
    // The level is made on demand. One that still has both limits at 0 reads just like a level the
    // product lacks, so the grid shows no difference.
    TLevel *level = GetLevel(valueIndex / 65536, true);
    bool ok = false;
    const int number = value.isNull() ? 0 : value.toString().trimmed().toInt(&ok);
    // Null and blank text both go on as 0 and clear the limit. Text such as "12a" is refused and
    // the limit stays, while " 12 " is trimmed and gives 12.
    if (!value.isNull() && !ok && !value.toString().trimmed().isEmpty())
        return;
    qint32 &limit = (valueIndex & 0xFFFF) ? level->Max : level->Min;
    const qint32 before = limit;
    // Has to be set before the call below, because OnChangeLevel takes both limits from the level
    // object rather than as arguments.
    limit = number;
    // A product that is not owned by a TStockLevelList changes in memory only.
    if (auto *list = dynamic_cast<TStockLevelList *>(Owner())) {
        try {
            list->OnChangeLevel(*this, *level);
        } catch (...) {
            limit = before;   // the cell shows what is stored
            throw;
        }
    }
}

// ---- TStockLevelList ----

TStockLevelList::TStockLevelList(const QString &stockPath, const QString &retailPath, TProductsList *products)
    : TqObjectList(ItemClassOf<TProductLevel>()), FRetailPath(retailPath), FStockPath(stockPath),
      FProducts(products ? products : ProductsList()), FStockItemTable(std::make_unique<TTable>()),
      FStockLimitsTable(std::make_unique<TTable>())
{
    FLevelNameList = std::make_unique<TLevelNameList>(stockPath, true);
    // Opened with the PLU index and kept open as long as the list lives, since every limit edit
    // goes through it.
    StockTables::OpenTable<EStockError>(*FStockLimitsTable, stockPath, LimitsName, QStringLiteral("PLU"), false,
                                        QStringLiteral("open stock limits"), &StockLimitFields());
    LoadData();
}

TStockLevelList::~TStockLevelList()
{
    // The entries are freed while the tables and level names still exist; members of this class
    // are destroyed before the base class that holds the entries.
    Clear();
}

QString TStockLevelList::GetLevelName(int id) const { return FLevelNameList->GetLevelName(id); }
void TStockLevelList::SetLevelName(int id, const QString &value) { FLevelNameList->SetLevelName(id, value); }

TTable &TStockLevelList::Limits() { return *FStockLimitsTable; }

// Opens the table the first time a product is put under control or taken off it, then keeps it
// open. LoadProducts reads through a table of its own.
TTable &TStockLevelList::StockItems()
{
    if (!FStockItemTable->Active())
        StockTables::OpenTable<EStockError>(*FStockItemTable, FRetailPath, StockItemName, QStringLiteral("PLU"), false,
                                            QStringLiteral("open stock items"), &StockItemFields());
    return *FStockItemTable;
}

// Rebuilds the list from the tables. The entries are new objects, so a TProductLevel pointer taken
// earlier must not be used afterwards, and Qty is 0 until UpdateRest is called again.
void TStockLevelList::LoadData()
{
    BeginUpdate();
    try {
        Clear();
        LoadProducts();
        LoadLevels();
    } catch (...) {
        // BeginUpdate needs its EndUpdate on the failing path too, or the list would remain in its
        // updating state.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStockLevelList::LoadProducts()
{
    TTable table;
    try {
        StockTables::OpenTableOrThrow(table, FRetailPath, StockItemName, QString(), true, &StockItemFields());
    } catch (const std::exception &error) {
        // A table that can not be opened leaves the list empty with a warning in the log. A
        // failure while reading the records, further down, is raised as an error instead.
        Logger()->Log(StockItemName + QStringLiteral(": ") + QString::fromUtf8(error.what()), ltWarning);
        return;
    }
    TField &plu = table.FieldByName(QStringLiteral("PLU"));
    TField &controlled = table.FieldByName(QStringLiteral("TEMPCONTR"));
    try {
        for (table.First(); !table.Eof(); table.Next()) {
            // Products taken off control keep their record with this field false, as DeleteProduct
            // leaves it.
            if (!controlled.AsBoolean())
                continue;
            const int number = int(plu.AsInteger());
            // A product number that occurs twice is entered once, from the first record accepted.
            if (FindKey(number) || !TCustomProductFilter::ProductValidForZezid(number))
                continue;
            TProductInfo *product = FProducts ? FProducts->SeekProduct(number) : nullptr;
            if (!product || product->Deleted)
                continue;
            auto entry = CreateItem();
            entry->SetID(number);
            // Only points into the shared product list, so that list has to outlive this entry.
            static_cast<TProductLevel *>(entry.get())->Product = product;
            Add(std::move(entry));
        }
    } catch (const std::exception &error) {
        throw EStockError(StockTables::Failure(QStringLiteral("read stock items"), StockItemName, QString::fromUtf8(error.what())));
    }
}

void TStockLevelList::LoadLevels()
{
    QElapsedTimer timer;
    timer.start();
    TTable &table = Limits();
    TField &plu = table.FieldByName(QStringLiteral("PLU"));
    TField &levelID = table.FieldByName(QStringLiteral("LEVEL_ID"));
    TField &minQty = table.FieldByName(QStringLiteral("MIN_QTY"));
    TField &maxQty = table.FieldByName(QStringLiteral("MAX_QTY"));
    try {
        table.SetIndexFieldNames(QString());
        for (table.First(); !table.Eof(); table.Next()) {
            // Limits of products that were not loaded are passed over and stay in the table
            // untouched.
            TProductLevel *product = Find(int(plu.AsInteger()));
            if (!product)
                continue;
            // Should two records name the same product and level, both land on the same TLevel and
            // the one read last counts.
            TLevel *level = product->GetLevel(int(levelID.AsInteger()), true);
            level->Min = qint32(minQty.AsInteger());
            level->Max = qint32(maxQty.AsInteger());
        }
        // Puts the order by product back, which the lookups in OnChangeLevel and DeleteProduct
        // work with on this same cursor.
        table.SetIndexFieldNames(QStringLiteral("PLU"));
    } catch (const std::exception &error) {
        throw EStockError(StockTables::Failure(QStringLiteral("read stock limits"), LimitsName, QString::fromUtf8(error.what())));
    }
    Logger()->Log(QStringLiteral("Dataset done : %1").arg(timer.elapsed()), ltDebug1);
}

// Adds to Qty without clearing it first, so it belongs once after each LoadData: a stock of 5
// counted twice would show 10. A table that can not be read is only logged, and the list stays
// usable without quantities.
void TStockLevelList::UpdateRest(int stockID)
{
    QElapsedTimer timer;
    timer.start();
    TTable table;
    try {
        StockTables::OpenTableOrThrow(table, FStockPath, RestName, QString(), true, nullptr);
        TField &stock = table.FieldByName(QStringLiteral("StockID"));
        TField &item = table.FieldByName(QStringLiteral("ItemID"));
        TField &value = table.FieldByName(QStringLiteral("Value"));
        for (table.First(); !table.Eof(); table.Next()) {
            if (stock.AsInteger() != stockID)
                continue;
            // Several records for one product are summed, each cut to a whole number before it is
            // added: 2.7 and 1.6 together add 3.
            if (TProductLevel *product = Find(int(item.AsInteger())))
                product->Qty += qint32(value.AsFloat());
        }
    } catch (const std::exception &error) {
        Logger()->Log(RestName + QStringLiteral(": ") + QString::fromUtf8(error.what()), ltWarning);
    }
    Logger()->Log(QStringLiteral("Updated for : %1").arg(timer.elapsed()), ltDebug1);
}

void TStockLevelList::OnChangeLevel(TProductLevel &product, TLevel &level)
{
    TTable &table = Limits();
    Write(table, LimitsName, QStringLiteral("store stock limits of product %1").arg(product.ID()), [&] {
        bool found = false;
        // Goes through the product's record numbers until one has the right level. The break
        // leaves the cursor on that record, and the Edit below depends on it.
        for (qint64 row : StockTables::RowsOf(table, product.ID())) {
            table.SetRecNo(row);
            if (table.FieldByName(QStringLiteral("LEVEL_ID")).AsInteger() == level.ID()) {
                found = true;
                break;
            }
        }
        // Lifts the restriction to one product before writing, so the cursor is left open to the
        // whole table for the next caller.
        table.CancelRange();
        if (found) {
            table.Edit();
        } else {
            // Only a new record needs its two key fields; one that was found already holds them.
            table.Append();
            table.FieldByName(QStringLiteral("PLU")).SetAsInteger(product.ID());
            table.FieldByName(QStringLiteral("LEVEL_ID")).SetAsInteger(level.ID());
        }
        // Both limits are written even if one of them changed, so the record always equals the
        // level in memory.
        table.FieldByName(QStringLiteral("MIN_QTY")).SetAsInteger(level.Min);
        table.FieldByName(QStringLiteral("MAX_QTY")).SetAsInteger(level.Max);
        table.Post();
    });
}

TProductLevel *TStockLevelList::CreateProduct(int plu)
{
    if (TProductLevel *entry = Find(plu))
        return entry;
    TProductInfo *product = FProducts ? FProducts->SeekProduct(plu) : nullptr;
    // Stricter than LoadProducts: a product must also be marked as a stock product to be added by
    // hand.
    if (!product || product->Deleted || !product->StockProduct)
        return nullptr;
    TTable &table = StockItems();
    Write(table, StockItemName, QStringLiteral("put product %1 under stock level control").arg(plu), [&] {
        // A product that was under control before still has its record, which is switched on again
        // instead of adding a second one for the same number.
        if (table.FindKey({plu})) {
            table.Edit();
        } else {
            table.Append();
            table.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
        }
        table.FieldByName(QStringLiteral("TEMPCONTR")).SetAsBoolean(true);
        table.Post();
    });
    // The entry is made only after the record is stored, so a failed write leaves the list as it
    // was. It starts without levels and with Qty 0.
    auto entry = CreateItem();
    entry->SetID(plu);
    auto *made = static_cast<TProductLevel *>(entry.get());
    made->Product = product;
    Add(std::move(entry));
    return made;
}

// Products that CreateProduct refuses are skipped without notice. A failed write ends the run at
// that product, while those before it stay stored and listed.
void TStockLevelList::CreateProducts(const QList<int> &plus)
{
    BeginUpdate();
    try {
        for (int plu : plus)
            CreateProduct(plu);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Works from the table to the memory to the name. If the limits can not be deleted, the exception
// leaves both the loaded limits and the level name in place.
void TStockLevelList::DeleteLevel(int levelID)
{
    BeginUpdate();
    try {
        TTable &table = Limits();
        Write(table, LimitsName, QStringLiteral("delete stock level %1").arg(levelID), [&] {
            table.SetIndexFieldNames(QString());
            // The loop has no step of its own: after Delete the cursor is expected to stand on the
            // following record, and calling Next as well would skip it.
            for (table.First(); !table.Eof();) {
                if (table.FieldByName(QStringLiteral("LEVEL_ID")).AsInteger() == levelID)
                    table.Delete();
                else
                    table.Next();
            }
            table.SetIndexFieldNames(QStringLiteral("PLU"));
        });
        for (int i = 0; i < Count(); ++i)
            Items(i)->DeleteLevel(levelID);
        FLevelNameList->DeleteLevel(levelID);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Deletes the limit records, switches the control field off and drops the entry last. The pointer
// passed in is no longer valid after a successful call.
void TStockLevelList::DeleteProduct(TProductLevel *product)
{
    if (!product)
        return;
    const int plu = product->ID();
    BeginUpdate();
    try {
        TTable &limits = Limits();
        Write(limits, LimitsName, QStringLiteral("delete stock limits of product %1").arg(plu), [&] {
            std::vector<qint64> rows = StockTables::RowsOf(limits, plu);
            limits.CancelRange();
            // Sorts the record numbers from high to low, so that a deletion can not shift one
            // still to come: 4, 7 and 9 are deleted as 9, 7, 4.
            std::sort(rows.rbegin(), rows.rend());
            for (qint64 row : rows) {
                limits.SetRecNo(row);
                limits.Delete();
            }
        });
        TTable &items = StockItems();
        Write(items, StockItemName, QStringLiteral("take product %1 off stock level control").arg(plu), [&] {
            // The item record itself is kept with the field off; LoadProducts then skips it and
            // CreateProduct can take it up again. Without a record there is nothing to switch off.
            if (items.FindKey({plu})) {
                items.Edit();
                items.FieldByName(QStringLiteral("TEMPCONTR")).SetAsBoolean(false);
                items.Post();
            }
        });
        DeleteObject(product);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---- TStockLevelDataSource ----

TStockLevelDataSource::TStockLevelDataSource(TStockLevelList *list, QObject *parent) : TqDataSourceEx(list, parent)
{
    SetNativeCompare(false);
    SetEditable(true);
}

Qt::ItemFlags TStockLevelDataSource::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = TqDataSourceEx::flags(index);
    // Only takes the flag away from product columns. Whether a level cell can be edited is still
    // decided by the base class.
    if (!IsLevelIndex(GetItemHandle(index.column())))
        flags &= ~Qt::ItemIsEditable;
    return flags;
}

QVariant TStockLevelDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == TViewLayout::ColumnNameRole && orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        const int tag = GetItemHandle(section);
        // Tag 131073 gives "Max2" and 131072 gives "Min2". The level ID makes the name unique and
        // keeps it the same when a level is renamed, while the captions repeat for each level.
        if (IsLevelIndex(tag))
            return (tag % 65536 ? QStringLiteral("Max") : QStringLiteral("Min")) + QString::number(tag / 65536);
    }
    return TqDataSourceEx::headerData(section, orientation, role);
}

void TStockLevelDataSource::SetValue(int recordHandle, int itemHandle, const QVariant &value)
{
    try {
        TqDataSourceEx::SetValue(recordHandle, itemHandle, value);
    } catch (const Exception &error) {
        // The error ends here because Qt's event handling is not meant to have exceptions pass
        // through it. TProductLevel::SetValue has already put the old limit back by then.
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}

// ---- TStockLevelFilter ----

TStockLevelFilter::TStockLevelFilter() = default;
// Defined here, where TMask is a complete type; the header only declares it, and the unique_ptr
// members need the full type to delete it.
TStockLevelFilter::~TStockLevelFilter() = default;

// Returns the criteria to "show everything". The compiled masks stay, as Matches replaces one when
// its text differs.
void TStockLevelFilter::Reset()
{
    GroupID = 0;
    ArticulMask.clear();
    FilterMask.clear();
    NameMask.clear();
    PLUMask.clear();
    SelectorUsed.fill(false);
    for (QList<int> &ids : SelectorIDs)
        ids.clear();
}

bool TStockLevelFilter::Matches(int which, const QString &mask, const QString &text)
{
    if (mask.isEmpty())
        return true;
    // Runs for every product tested, so a compiled mask is kept per slot and made anew only when
    // its text changes.
    if (!FMasks[size_t(which)] || FMaskTexts[size_t(which)] != mask) {
        FMasks[size_t(which)] = std::make_unique<TMask>(mask);
        // Noted only after the mask was made. If TMask throws, the old text stays, and the same
        // unreadable mask throws again at the next call instead of passing as known.
        FMaskTexts[size_t(which)] = mask;
    }
    return FMasks[size_t(which)]->Matches(text);
}

// Compiles the masks in use before any product is tested; the results do not matter. The slot
// numbers have to agree with those in AcceptProduct, so that the compiled masks are reused there.
void TStockLevelFilter::CheckMasks()
{
    Matches(0, ArticulMask, QString());
    Matches(1, FilterMask, QString());
    Matches(2, NameMask, QString());
    Matches(3, PLUMask, QString());
}

bool TStockLevelFilter::Accept(TqObject *object)
{
    const auto *entry = static_cast<TProductLevel *>(object);
    // An entry without a product is never shown, even with no criteria set.
    return entry && entry->Product && AcceptProduct(*entry->Product);
}

bool TStockLevelFilter::AcceptProduct(const TProductInfo &product)
{
    // The product's own group is compared first, and the group tree is asked only for the groups
    // below. Without a group list, only an exact match passes.
    if (GroupID != 0 && product.Group != GroupID) {
        TGroupsList *groups = GroupsList();
        if (!groups || !groups->Descent(product.Group, GroupID))
            return false;
    }
    if (!Matches(0, ArticulMask, product.Article) || !Matches(1, FilterMask, product.FilterString)
        || !Matches(2, NameMask, product.LongName) || !Matches(3, PLUMask, QString::number(product.PLU())))
        return false;
    // Selector kinds count from 1, the arrays from 0. Each selector in use has to agree, so one
    // mismatch is enough to hide the product.
    for (int kind = 1; kind <= 8; ++kind) {
        if (!SelectorUsed[size_t(kind - 1)])
            continue;
        const int value = ProductSelectorValue(product, kind);
        const QList<int> &ids = SelectorIDs[size_t(kind - 1)];
        // With IDs 3 and 5 chosen, a product with value 5 passes and one with 4 does not. With a
        // selector in use but no IDs, value 0 passes and 5 does not.
        if (ids.isEmpty() ? value != 0 : !ids.contains(value))
            return false;
    }
    return true;
}
