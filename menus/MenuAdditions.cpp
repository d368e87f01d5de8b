/*
 * Keeps the dated additions and removals of products in menu sections in memory, backed by
 * MenuAdditions.dbf. FItems owns the items in list order, while FSearchList and the query results
 * hold plain pointers into it, valid only until Reload or the end of the list. New items reach the
 * table in two ways: StoreItems commits a change of its own, and AddEntrance then lists the items
 * whether or not that worked; StageItems adds rows to the caller's change, and its items are
 * listed only by the callback after the commit. One shared list sits behind TheAdditions, made on
 * first request and dropped by FreeMenuAdditionsList.
 */
#include "menus/MenuAdditions.h"

#include "foundation/logging.h"
#include "menus/CommonPathProvider.h"
#include "menus/MenuStructure.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductsList.h"

namespace MenuAdditionsDetail {

std::unique_ptr<TMenuAdditionsList> &TheAdditions()
{
    static std::unique_ptr<TMenuAdditionsList> list;
    return list;
}

bool Holds(const TMenuAdditionItem &item, const QDate &date)
{
    // Both ends count, so an addition from the 3rd to the 3rd holds on that one day.
    return item.FromDate <= date && date <= item.ToDate;
}

} // namespace MenuAdditionsDetail

using namespace MenuAdditionsDetail;

TAdditionActions::TAdditionActions(std::initializer_list<TAdditionAction> actions)
{
    // Values outside 0..31 are left out because a shift by them is undefined for a 32-bit word.
    // {aaAdd, aaDelete} sets bits 0 and 1, giving 3.
    for (TAdditionAction action : actions)
        if (action >= 0 && action < 32)
            FBits |= 1u << unsigned(action);
}

// --- TBaseMenuAdditionsList ---

TBaseMenuAdditionsList::TBaseMenuAdditionsList(const QString &folder) : FFolder(folder)
{
    LoadDB();
}

TBaseMenuAdditionsList::~TBaseMenuAdditionsList() = default;

void TBaseMenuAdditionsList::OpenTable()
{
    if (!FTable) {
        FTable = std::make_unique<TTable>();
        MenuTables::Bind(*FTable, FFolder, QStringLiteral("MenuAdditions.dbf"));
    }
    if (!FTable->Active())
        MenuTables::Open(*FTable);
}

bool TBaseMenuAdditionsList::LoadDB()
{
    // Rows collect here and join the list only after the whole table was read, so an error
    // half-way adds none of them. They are appended to what the list already holds, which is why
    // Reload empties it first.
    std::vector<std::unique_ptr<TMenuAdditionItem>> items;
    try {
        const bool wasOpen = FTable && FTable->Active();
        OpenTable();
        // Only a table left open since an earlier read can lag behind rows written since; one just
        // opened is read afresh.
        if (wasOpen)
            FTable->Refresh();
        TTable &table = *FTable;
        TField &schema = table.FieldByName(QStringLiteral("SCHEMAID"));
        TField &section = table.FieldByName(QStringLiteral("SECTION"));
        TField &plu = table.FieldByName(QStringLiteral("PLU"));
        TField &action = table.FieldByName(QStringLiteral("ACTION"));
        TField &from = table.FieldByName(QStringLiteral("FROMDATE"));
        TField &to = table.FieldByName(QStringLiteral("TODATE"));
        TField &day = table.FieldByName(QStringLiteral("DAY_ID"));
        for (table.First(); !table.Eof(); table.Next()) {
            auto item = std::make_unique<TMenuAdditionItem>();
            item->SchemaID = schema.AsInteger();
            item->Section = section.AsInteger();
            item->PLU = plu.AsInteger();
            item->Action = TAdditionAction(action.AsInteger());
            item->FromDate = from.AsDate();
            item->ToDate = to.AsDate();
            item->Day = day.AsInteger();
            items.push_back(std::move(item));
        }
    } catch (const Exception &error) {
        // The error text needs a table to name. This one is bound but not opened, and serves when
        // FTable was never made.
        TTable named;
        MenuTables::Bind(named, FFolder, QStringLiteral("MenuAdditions.dbf"));
        FLastError = MenuTables::ErrorText(QStringLiteral("read the menu additions"), FTable ? *FTable : named, error);
        Logger()->LogError(FLastError);
        return false;
    }
    for (auto &item : items)
        AddAdditionItem(std::move(item), false);
    return true;
}

bool TBaseMenuAdditionsList::Reload()
{
    // The search list goes first because its values point at items that FItems owns. Pointers
    // handed out earlier by the queries or Items end here too.
    FSearchList.clear();
    FItems.clear();
    if (FTable && FTable->Active())
        FTable->Close();
    return LoadDB();
}

void TBaseMenuAdditionsList::WriteRow(TTable &table, const TMenuAdditionItem &item)
{
    table.FieldByName(QStringLiteral("SCHEMAID")).SetAsInteger(item.SchemaID);
    table.FieldByName(QStringLiteral("SECTION")).SetAsInteger(item.Section);
    table.FieldByName(QStringLiteral("PLU")).SetAsInteger(item.PLU);
    table.FieldByName(QStringLiteral("ACTION")).SetAsInteger(item.Action);
    table.FieldByName(QStringLiteral("FROMDATE")).SetAsDate(item.FromDate);
    table.FieldByName(QStringLiteral("TODATE")).SetAsDate(item.ToDate);
    table.FieldByName(QStringLiteral("DAY_ID")).SetAsInteger(item.Day);
}

void TBaseMenuAdditionsList::StageRows(const std::vector<std::unique_ptr<TMenuAdditionItem>> &items, TTableChange &change)
{
    OpenTable();
    TTable &table = *FTable;
    for (const auto &item : items) {
        table.Append();
        StageOrCancel(table, change, [&] { WriteRow(table, *item); });
    }
}

void TBaseMenuAdditionsList::StageItems(std::vector<std::unique_ptr<TMenuAdditionItem>> items, TTableChange &change)
{
    if (items.empty())
        return;
    // Staging comes before the callback is registered: if it raises, the items are released with
    // this call and never reach the list.
    StageRows(items, change);
    // A vector of unique_ptr can only be moved, which would make the lambda below uncopyable; the
    // shared_ptr lets every copy of the callback refer to the same items. The callback also holds
    // `this`, so the list must outlive the change.
    auto held = std::make_shared<std::vector<std::unique_ptr<TMenuAdditionItem>>>(std::move(items));
    change.AfterCommit([this, held] {
        for (auto &item : *held)
            AddAdditionItem(std::move(item), false);
    });
}

bool TBaseMenuAdditionsList::StoreItems(const std::vector<std::unique_ptr<TMenuAdditionItem>> &items)
{
    if (items.empty())
        return true;
    try {
        // Several additions of one action are one change: all stored or none.
        TTableChange change(QStringLiteral("menu additions of schema %1").arg(items.front()->SchemaID));
        StageRows(items, change);
        change.Commit();
    } catch (const Exception &error) {
        FLastError = CanNotText(QStringLiteral("store the menu addition of product %1").arg(items.front()->PLU), error.Message());
        Logger()->LogErrorFmt(QStringLiteral("TMenuAdditionsList.AddAdditionItem Error:%1"), error.Message());
        return false;
    }
    return true;
}

int TBaseMenuAdditionsList::AddAdditionItem(std::unique_ptr<TMenuAdditionItem> item, bool save2DB, bool *stored)
{
    bool written = !save2DB;
    if (save2DB) {
        std::vector<std::unique_ptr<TMenuAdditionItem>> one;
        one.push_back(std::move(item));
        // StoreItems only reads the vector, so the item can be taken back afterwards and listed
        // whether or not its row was written.
        written = StoreItems(one);
        item = std::move(one.front());
    }
    // The reference is taken before the move below and stays good after it, since only the owning
    // pointer moves and not the item.
    TMenuAdditionItem &added = *item;
    FItems.push_back(std::move(item));
    const QString key = CreateID(added.SchemaID, added.Section, added.PLU);
    if (!FSearchList.contains(key))
        FSearchList.insert(key, &added);
    if (stored)
        *stored = written;
    return int(FItems.size()) - 1;
}

QString TBaseMenuAdditionsList::CreateID(int schemaID, int section, int plu)
{
    // Schema 3, section 12 and product 4501 give "00003000124501". The product comes last because
    // it is not padded; the parts stay distinct while schema and section fit five digits.
    return QString::asprintf("%.5d%.5d%d", schemaID, section, plu);
}

std::vector<TMenuAdditionItem *> TBaseMenuAdditionsList::FillAdditionsList(int schemaID, TAdditionActions actions,
                                                                           const QDate &startDate) const
{
    // Starting within the seven days or holding the first of them together cover each period that
    // touches the week. For a week from the 3rd to the 9th, 5th to 20th matches by its start and
    // 1st to 4th by holding the 3rd; one from the 10th does not match.
    const QDate weekEnd = startDate.addDays(6);
    std::vector<TMenuAdditionItem *> found;
    for (const auto &item : FItems)
        if (item->SchemaID == schemaID && actions.Contains(item->Action)
            && ((item->FromDate >= startDate && item->FromDate <= weekEnd) || Holds(*item, startDate)))
            found.push_back(item.get());
    return found;
}

std::vector<TMenuAdditionItem *> TBaseMenuAdditionsList::CheckAdditionsList(int schemaID, TAdditionActions actions,
                                                                            const QDate &startDate) const
{
    // Narrower than FillAdditionsList: a period that starts later in the week is not found, as
    // only the given date is tested.
    std::vector<TMenuAdditionItem *> found;
    for (const auto &item : FItems)
        if (item->SchemaID == schemaID && actions.Contains(item->Action) && Holds(*item, startDate))
            found.push_back(item.get());
    return found;
}

// --- TMenuAdditionsList ---

std::vector<std::unique_ptr<TMenuAdditionItem>> TMenuAdditionsList::EntranceItems(const TMenuEntrance &dish, int dayID, const QDate &fromDate,
                                                                                  const QDate &toDate, TAdditionAction action,
                                                                                  const QList<TProductInfo *> *products)
{
    QList<int> plus;
    // A given product list replaces the dish's own product. Null entries are skipped, and an empty
    // list yields no items, which StoreItems counts as success and StageItems ignores.
    if (products) {
        for (const TProductInfo *product : *products)
            if (product)
                plus << product->PLU();
    } else {
        plus << dish.PLU();
    }
    const TMenuSection *section = dish.Section();
    std::vector<std::unique_ptr<TMenuAdditionItem>> items;
    for (int plu : plus) {
        auto item = std::make_unique<TMenuAdditionItem>();
        item->SchemaID = dish.SchemaID();
        item->Section = section ? section->ID() : 0;
        item->PLU = plu;
        item->Day = dayID;
        item->Action = action;
        item->FromDate = fromDate;
        item->ToDate = toDate;
        items.push_back(std::move(item));
    }
    return items;
}

bool TMenuAdditionsList::AddEntrance(const TMenuEntrance &dish, int dayID, const QDate &fromDate, const QDate &toDate,
                                     TAdditionAction action, const QList<TProductInfo *> *products)
{
    std::vector<std::unique_ptr<TMenuAdditionItem>> items = EntranceItems(dish, dayID, fromDate, toDate, action, products);
    const bool stored = StoreItems(items);
    // The rows were already tried above, so nothing is written here. Passing true would write each
    // stored row a second time.
    for (auto &item : items)
        AddAdditionItem(std::move(item), false);
    return stored;
}

void TMenuAdditionsList::StageEntrance(TTableChange &change, const TMenuEntrance &dish, int dayID, const QDate &fromDate,
                                       const QDate &toDate, TAdditionAction action, const QList<TProductInfo *> *products)
{
    StageItems(EntranceItems(dish, dayID, fromDate, toDate, action, products), change);
}

TMenuAdditionsList *MenuAdditionsList()
{
    std::unique_ptr<TMenuAdditionsList> &list = TheAdditions();
    // The folder is asked for only when the list is made; a different one takes effect after
    // FreeMenuAdditionsList and a new call.
    if (!list)
        list = std::make_unique<TMenuAdditionsList>(CommonPathProvider().GetDoduZadodDir());
    return list.get();
}

TMenuAdditionsList *MenuAdditionsListIfCreated()
{
    return TheAdditions().get();
}

void FreeMenuAdditionsList()
{
    TheAdditions().reset();
}
