/*
 * Holds menus in memory as a tree: a list of weeks, seven days in a week, numbered sections in a
 * day and dishes in a section, each level kept in an object list of the one above. Callers walk
 * down by index, while a dish finds its section, day, week and schema by climbing the owners. Days
 * and weeks also translate between a running row number and a dish, and both directions must count
 * rows alike. Dishes load from and save to table rows, directly or staged into a change, and take
 * their names from the product list.
 */
#include "menus/MenuStructure.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "foundation/logging.h"
#include "menus/MenuAdditions.h"
#include "menus/MenuSchema.h"
#include "menus/MenuTables.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/LocationPrices.h"
#include "products/ProductsList.h"

#include <QSet>
#include <algorithm>

namespace MenuStructureDetail {

// The climb takes two steps: an object's owner is the list holding it, and that list's owner is
// the containing object. An object outside such a list, or below an owner of another type, gives
// null.
template <class T>
T *OwnerOf(const TqObject *object)
{
    const auto *list = dynamic_cast<const TqOwnedObjectList *>(object->Owner());
    return list ? dynamic_cast<T *>(list->Owner()) : nullptr;
}

TProductInfo *FindProduct(int plu)
{
    TProductsList *products = ProductsList();
    return products ? products->SeekProduct(plu) : nullptr;
}

// A dish whose product the product list lacks is left out of day menus; the log says so once
// per product number.
void LogDishWithoutProduct(int plu)
{
    static QSet<int> logged;
    if (logged.contains(plu))
        return;
    logged.insert(plu);
    Logger()->Log(QStringLiteral("Menu dishes of product %1 are left out of the day menus: the product list has no such product.").arg(plu),
                  ltWarning);
}

// Frees items from the end, or appends new ones (ID = index) made ready by `prepare`.
void Resize(TqObjectList &list, int value, const std::function<void(TqObject &)> &prepare = {})
{
    value = std::max(value, 0);
    while (list.Count() > value)
        list.DeleteObject(list.Items(list.Count() - 1));
    while (list.Count() < value) {
        auto item = list.CreateItem();
        item->SetID(list.Count());
        if (prepare)
            prepare(*item);
        list.Add(std::move(item));
    }
}

} // namespace MenuStructureDetail

using namespace MenuStructureDetail;

// --- TMenuEntrance ---

void TMenuEntrance::SetProduct(TProductInfo *product)
{
    FProduct = product;
    FPLU = product ? product->PLU() : 0;
}

TMenuSection *TMenuEntrance::Section() const
{
    return OwnerOf<TMenuSection>(this);
}

// A schema found by climbing the owners counts only when its number equals the dish's own.
// Otherwise, as for a loose copy, the schema is looked up by number, and the result is null when
// there is no scheduler yet.
TMenuSchema *TMenuEntrance::Schema() const
{
    if (const TMenuSection *section = Section())
        if (const TDayMenu *day = section->Day())
            if (const TWeekMenu *week = day->Week())
                if (const TWeekMenuList *weeks = week->List())
                    if (auto *schema = dynamic_cast<TMenuSchema *>(weeks->Owner()); schema && schema->ID() == FSchemaID)
                        return schema;
    TMenuSchemaList *list = SchedulerIfCreated();
    return list ? list->GetSchemaById(FSchemaID) : nullptr;
}

int TMenuEntrance::ConceptId() const
{
    const TMenuSchema *schema = Schema();
    return schema ? schema->ConceptId() : 0;
}

int StationPriceLevel()
{
    const TDravikData *data = DravikData();
    const TPosInfo *station = data ? data->Station() : nullptr;
    return station ? station->PosPrice : 1;
}

Money DishPrice(const TProductInfo &product, int level, const QDate &date, int conceptId)
{
    const TLocationPriceProvider &prices = *LocationPriceProvider();
    // Without a valid date the price depends on level and concept alone.
    return date.isValid() ? prices.GetPrice(product, level, date, conceptId) : prices.GetConceptPrice(product, level, conceptId);
}

QVariant TMenuEntrance::GetValue(int valueIndex, const QDate &date) const
{
    // These values need no product, so a dish whose product is missing still shows its number and
    // quantity; its other values come back empty.
    switch (valueIndex) {
    case mvPLU: return FPLU;
    case mvQty: return FQty;
    case mvID: return ID();
    default: break;
    }
    if (!FProduct)
        return {};
    switch (valueIndex) {
    case mvLongName: return FProduct->LongName;
    case mvPrice: return QVariant::fromValue(DishPrice(*FProduct, StationPriceLevel(), date, ConceptId()));
    case mvArticle: return FProduct->Article;
    default: return {};
    }
}

void TMenuEntrance::SetValue(int valueIndex, const QVariant &value)
{
    if (valueIndex != mvQty)
        return;
    bool ok = false;
    const int qty = value.toInt(&ok);
    if (!ok || qty == FQty)
        return;
    FQty = qty;
    TqObject::SetValue(valueIndex, value);
}

bool TMenuEntrance::SaveToScheduler()
{
    TMenuSchema *schema = Schema();
    TMenuSchemaList *list = schema && schema->List() ? schema->List() : SchedulerIfCreated();
    if (!list || !list->OpenDetail())
        return false;
    const bool saved = list->SaveEntrance(this);
    list->CloseDetail();
    return saved;
}

// An `id` of 0 stands for an existing row, whose ID column stays as it is. `moreFields` runs last,
// so it can add columns or override those set here.
void TMenuEntrance::WriteFields(TTable &table, int id, const std::function<void(TTable &)> &moreFields) const
{
    if (id != 0)
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
    const TMenuSection *section = Section();
    table.FieldByName(QStringLiteral("SECTION")).SetAsInteger(section ? section->ID() : 0);
    table.FieldByName(QStringLiteral("PLU")).SetAsInteger(FPLU);
    table.FieldByName(QStringLiteral("QTY")).SetAsInteger(FQty);
    table.FieldByName(QStringLiteral("SCHEMAID")).SetAsInteger(FSchemaID);
    if (moreFields)
        moreFields(table);
}

void TMenuEntrance::SaveToDataSet(TTable &table, const std::function<void(TTable &)> &moreFields)
{
    MenuTables::UseIndex(table, QStringLiteral("ID"));
    if (ID() > 0 && table.FindKey({ID()})) {
        table.Edit();
        MenuTables::PostOrCancel(table, [&] { WriteFields(table, 0, moreFields); });
        return;
    }
    // Held from reading the next number until the row is posted, so that another writer cannot
    // take the same number in between.
    MenuTables::TTableLock lock(table);
    const int id = MenuTables::NextId(table);
    table.Append();
    MenuTables::PostOrCancel(table, [&] { WriteFields(table, id, moreFields); });
    // Set after the post, so a post that throws leaves the dish with its former ID.
    SetID(id);
}

void TMenuEntrance::StageNew(TTable &table, int id, TTableChange &change, const std::function<void(TTable &)> &moreFields)
{
    table.Append();
    StageOrCancel(table, change, [&] { WriteFields(table, id, moreFields); });
    SetID(id);
}

// Returns true when a new row used `newId`, which tells the caller that the number is spent.
// Unlike StageNew it does not give the dish that ID; this is left to the caller.
bool TMenuEntrance::StageSave(TTable &table, int newId, TTableChange &change, const std::function<void(TTable &)> &moreFields)
{
    MenuTables::UseIndex(table, QStringLiteral("ID"));
    const bool stored = ID() > 0 && table.FindKey({ID()});
    if (stored)
        table.Edit();
    else
        table.Append();
    StageOrCancel(table, change, [&] { WriteFields(table, stored ? 0 : newId, moreFields); });
    return !stored;
}

void TMenuEntrance::LoadFromDataSet(TTable &table)
{
    FSchemaID = table.FieldByName(QStringLiteral("SCHEMAID")).AsInteger();
    FPLU = table.FieldByName(QStringLiteral("PLU")).AsInteger();
    // Null when the product is unknown, while FPLU keeps the stored number, so saving the dish
    // again does not lose it.
    FProduct = FindProduct(FPLU);
    SetID(table.FieldByName(QStringLiteral("ID")).AsInteger());
    FQty = table.FieldByName(QStringLiteral("QTY")).AsInteger();
}

void TMenuEntrance::LoadFromAdditionItem(const TMenuAdditionItem &item)
{
    FSchemaID = item.SchemaID;
    FPLU = item.PLU;
    FProduct = FindProduct(item.PLU);
    // Only an ID above 0 is searched for in the table, so SaveToDataSet and StageSave append a new
    // row for this dish.
    SetID(-1);
    FQty = 0;
}

// The ID is not copied, so the copy does not take over the source's stored row.
void TMenuEntrance::Assign(const TMenuEntrance &source)
{
    FProduct = source.FProduct;
    FPLU = source.FPLU;
    FQty = source.FQty;
    FIsEnabled = source.FIsEnabled;
    FSchemaID = source.FSchemaID;
}

// --- TMenuSection ---

TMenuSection::TMenuSection() : FItems(ItemClassOf<TMenuEntrance>(), this) {}

TMenuSection::~TMenuSection() = default;

TMenuEntrance *TMenuSection::GetItem(int recID) const
{
    return recID >= 0 && recID < FItems.Count() ? static_cast<TMenuEntrance *>(FItems.Items(recID)) : nullptr;
}

int TMenuSection::CountExclDeleted() const
{
    int count = 0;
    for (int i = 0; i < FItems.Count(); ++i)
        if (const TProductInfo *product = GetItem(i)->Product(); product && !product->Deleted)
            ++count;
    return count;
}

std::unique_ptr<TMenuEntrance> TMenuSection::CreateItem()
{
    return std::unique_ptr<TMenuEntrance>(static_cast<TMenuEntrance *>(FItems.CreateItem().release()));
}

int TMenuSection::Add(std::unique_ptr<TMenuEntrance> dish)
{
    return FItems.Add(std::move(dish));
}

TMenuEntrance *TMenuSection::AddProduct(TProductInfo *product)
{
    if (!product)
        return nullptr;
    auto dish = CreateItem();
    dish->SetProduct(product);
    // The answer is for the schema selected in the enabler, which therefore has to be this menu's.
    // With ALLDAYS the flag is true only for a dish without a row, so one that is off on a single
    // day starts as not enabled.
    dish->SetIsEnabled(MenuSectionEnabler()->GetEntranceState(ID(), product->PLU(), ALLDAYS));
    TMenuEntrance *added = dish.get();
    Add(std::move(dish));
    return added;
}

bool TMenuSection::Delete(TMenuEntrance *dish)
{
    if (!dish || FItems.GetRecordIndex(dish) < 0)
        return false;
    FItems.DeleteObject(dish);
    return true;
}

bool TMenuSection::ProductExist(int plu) const
{
    for (int i = 0; i < FItems.Count(); ++i)
        if (GetItem(i)->PLU() == plu)
            return true;
    return false;
}

void TMenuSection::DeletePLU(int plu)
{
    for (int i = 0; i < FItems.Count(); ++i)
        if (TMenuEntrance *dish = GetItem(i); dish->PLU() == plu) {
            FItems.DeleteObject(dish);
            return;
        }
}

// The copies are appended to `list` and belong to the caller. They carry product, quantity and
// enabled flag but not the ID, schema number or section, so they do not lead back to the stored
// row.
void TMenuSection::GetEntrances(std::vector<std::unique_ptr<TMenuEntrance>> &list) const
{
    for (int i = 0; i < FItems.Count(); ++i) {
        const TMenuEntrance *dish = GetItem(i);
        if (!dish->Product()) {
            LogDishWithoutProduct(dish->PLU());
            continue;
        }
        auto copy = std::make_unique<TMenuEntrance>();
        copy->SetProduct(dish->Product());
        copy->SetQty(dish->Qty());
        copy->SetIsEnabled(dish->IsEnabled());
        list.push_back(std::move(copy));
    }
}

void TMenuSection::Assign(const TMenuSection &source)
{
    // Copies go behind the dishes already present, so an exact copy needs an empty section to
    // start with.
    for (int i = 0; i < source.Count(); ++i) {
        auto copy = CreateItem();
        copy->Assign(*source.GetItem(i));
        Add(std::move(copy));
    }
}

QVariant TMenuSection::GetValue(int record, int item, const QDate &date) const
{
    const TMenuEntrance *dish = GetItem(record);
    return dish ? dish->GetValue(item, date) : QVariant();
}

TDayMenu *TMenuSection::Day() const
{
    return OwnerOf<TDayMenu>(this);
}

// --- TMenuSectionList ---

TMenuSectionList::TMenuSectionList(TqObject *owner) : TqOwnedObjectList(ItemClassOf<TMenuSection>(), owner) {}

void TMenuSectionList::SetLength(int value)
{
    // A new section gets its index as ID, and that ID is the section number under which the
    // enabler looks up its rules.
    Resize(*this, value);
}

// --- TDayMenu ---

TDayMenu::TDayMenu() : FSections(this) {}

TDayMenu::~TDayMenu() = default;

TMenuSection *TDayMenu::Section(int index) const
{
    return index >= 0 && index < FSections.Count() ? FSections.Sections(index) : nullptr;
}

TWeekMenu *TDayMenu::Week() const
{
    return OwnerOf<TWeekMenu>(this);
}

TMenuEntrance *TDayMenu::GetEntrance(int section, int recID) const
{
    const TMenuSection *s = Section(section);
    return s ? s->GetItem(recID) : nullptr;
}

int TDayMenu::GetEntranceCount(int section) const
{
    const TMenuSection *s = Section(section);
    return s ? s->Count() : 0;
}

// The day's ID is its weekday from 0, as the enabler expects. Only esDisabled drops a section; an
// esMixed one passes, and its dishes keep their own enabled flags.
void TDayMenu::GetEntrances(std::vector<std::unique_ptr<TMenuEntrance>> &list) const
{
    TMenuSectionEnabler *enabler = MenuSectionEnabler();
    for (int i = 0; i < FSections.Count(); ++i) {
        const TMenuSection *section = FSections.Sections(i);
        if (enabler->GetSectionEnabledState(section->ID(), ID()) != esDisabled)
            section->GetEntrances(list);
    }
}

void TDayMenu::Assign(const TDayMenu &source)
{
    const int count = std::min(FSections.Count(), source.FSections.Count());
    for (int i = 0; i < count; ++i)
        FSections.Sections(i)->Assign(*source.FSections.Sections(i));
}

// An empty section still takes one row: sections of 3, 0 and 2 dishes make 3 + 1 + 2 = 6 rows. The
// two index methods below must count the same way.
int TDayMenu::GetRecordsCount() const
{
    int rows = 0;
    for (int i = 0; i < FSections.Count(); ++i)
        rows += std::max(FSections.Sections(i)->Count(), 1);
    return rows;
}

// Turns the day's row number into the row within the section found. With 3, 0 and 2 dishes, row 4
// loses 3 and then 1 and ends as row 0 of the third section, while row 3 gives row 0 of the empty
// second one. On a null result the number may already be reduced.
TMenuSection *TDayMenu::GetSectionByRecordIndex(int &recordIndex) const
{
    if (recordIndex < 0)
        return nullptr;
    for (int i = 0; i < FSections.Count(); ++i) {
        TMenuSection *section = FSections.Sections(i);
        const int rows = std::max(section->Count(), 1);
        if (recordIndex < rows)
            return section;
        recordIndex -= rows;
    }
    return nullptr;
}

int TDayMenu::GetRecordIndex(const TMenuEntrance *dish) const
{
    int rows = 0;
    for (int i = 0; i < FSections.Count(); ++i) {
        const TMenuSection *section = FSections.Sections(i);
        if (dish && dish->Section() == section) {
            const int position = const_cast<TMenuSection *>(section)->Items().GetRecordIndex(dish);
            return position < 0 ? -1 : rows + position;
        }
        rows += std::max(section->Count(), 1);
    }
    return -1;
}

QVariant TDayMenu::GetValue(int record, int item, const QDate &date) const
{
    const TMenuSection *section = GetSectionByRecordIndex(record);
    if (!section)
        return {};
    // Answered before a dish is looked up, so the single row of an empty section still shows its
    // section number; its other values are empty.
    if (item == mvSection)
        return section->ID();
    return section->GetValue(record, item, date);
}

// --- TWeekMenu ---

TWeekMenu::TWeekMenu() : FDays(ItemClassOf<TDayMenu>(), this)
{
    // All seven days exist from here on, which is why the loops over 0 to 6 below use Day without
    // a null check.
    for (int day = 0; day < 7; ++day) {
        auto menu = FDays.CreateItem();
        menu->SetID(day);
        FDays.Add(std::move(menu));
    }
}

TWeekMenu::~TWeekMenu() = default;

void TWeekMenu::SetSectionCount(int value)
{
    FSectionCount = std::max(value, 0);
    for (int day = 0; day < 7; ++day)
        Day(day)->SetSectionCount(FSectionCount);
}

TDayMenu *TWeekMenu::Day(int index) const
{
    return index >= 0 && index < FDays.Count() ? static_cast<TDayMenu *>(FDays.Items(index)) : nullptr;
}

TWeekMenuList *TWeekMenu::List() const
{
    return dynamic_cast<TWeekMenuList *>(Owner());
}

// `validDay` counts only the weekdays in the list's mask. With mask 21 (Monday, Wednesday, Friday)
// index 1 gives weekday 3, so Day(2), the Wednesday, is read. A week outside a list counts all
// seven.
TMenuEntrance *TWeekMenu::GetEntrance(int validDay, int section, int recID) const
{
    const TWeekMenuList *list = List();
    const int weekday = WeekdayOfValidIndex(list ? list->ValidDays() : ALLDAYS, validDay);
    const TDayMenu *day = weekday > 0 ? Day(weekday - 1) : nullptr;
    return day ? day->GetEntrance(section, recID) : nullptr;
}

int TWeekMenu::GetEntranceCount(int validDay, int section) const
{
    const TWeekMenuList *list = List();
    const int weekday = WeekdayOfValidIndex(list ? list->ValidDays() : ALLDAYS, validDay);
    const TDayMenu *day = weekday > 0 ? Day(weekday - 1) : nullptr;
    return day ? day->GetEntranceCount(section) : 0;
}

void TWeekMenu::Assign(const TWeekMenu &source)
{
    // Must come first: TDayMenu::Assign copies only as many sections as both days have, so dishes
    // of missing sections would be lost.
    SetSectionCount(source.FSectionCount);
    for (int day = 0; day < 7; ++day)
        Day(day)->Assign(*source.Day(day));
}

int TWeekMenu::GetRecordsCount() const
{
    int rows = 0;
    for (int day = 0; day < FDays.Count(); ++day)
        rows += Day(day)->GetRecordsCount();
    return rows;
}

// The same reduction one level up: with days of 6 and 4 rows, row 7 becomes row 1 of the second
// day, ready for GetSectionByRecordIndex.
TDayMenu *TWeekMenu::GetDayByRecordIndex(int &recordIndex) const
{
    if (recordIndex < 0)
        return nullptr;
    for (int day = 0; day < FDays.Count(); ++day) {
        TDayMenu *menu = Day(day);
        const int rows = menu->GetRecordsCount();
        if (recordIndex < rows)
            return menu;
        recordIndex -= rows;
    }
    return nullptr;
}

int TWeekMenu::GetRecordIndex(const TMenuEntrance *dish) const
{
    // A null or loose dish gives a null owner, which matches no day, so the result is -1.
    const TMenuSection *section = dish ? dish->Section() : nullptr;
    const TDayMenu *owner = section ? section->Day() : nullptr;
    int rows = 0;
    for (int day = 0; day < FDays.Count(); ++day) {
        const TDayMenu *menu = Day(day);
        if (menu == owner) {
            const int row = menu->GetRecordIndex(dish);
            return row < 0 ? -1 : rows + row;
        }
        rows += menu->GetRecordsCount();
    }
    return -1;
}

// --- TWeekMenuList ---

TWeekMenuList::TWeekMenuList(TqObject *owner) : TqOwnedObjectList(ItemClassOf<TWeekMenu>(), owner) {}

void TWeekMenuList::SetLength(int value)
{
    Resize(*this, value, [this](TqObject &week) { static_cast<TWeekMenu &>(week).SetSectionCount(FSectionCount); });
}

void TWeekMenuList::SetSectionCount(int value)
{
    FSectionCount = std::max(value, 0);
    for (int i = 0; i < Count(); ++i)
        Weeks(i)->SetSectionCount(FSectionCount);
}

TWeekMenu *TWeekMenuList::Weeks(int index) const
{
    return index >= 0 && index < Count() ? static_cast<TWeekMenu *>(Items(index)) : nullptr;
}

int TWeekMenuList::GetDayByIndex(int recIndex) const
{
    return WeekdayOfValidIndex(FValidDays, recIndex);
}

// The result runs from 1 to 7, which leaves 0 to mean no such day. `seen` grows only on set bits,
// because && stops before it otherwise: mask 21 and index 1 count day 0, skip day 1 and match at
// day 2, giving 3.
int WeekdayOfValidIndex(int validDays, int recIndex)
{
    if (recIndex < 0)
        return 0;
    int seen = 0;
    for (int day = 0; day < 7; ++day)
        if ((validDays >> day & 1) != 0 && seen++ == recIndex)
            return day + 1;
    return 0;
}
