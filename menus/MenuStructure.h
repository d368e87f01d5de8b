#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"
#include "menus/MenuSectionEnabler.h"

#include <QDate>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDayMenu;
class TMenuAdditionItem;
class TMenuSchema;
class TMenuSection;
class TProductInfo;
class TTable;
class TTableChange;
class TWeekMenu;
class TWeekMenuList;

// The value codes of a dish and of the week's grid rows (a grid column's Tag is the code it shows).
enum : int {
    mvPLU = 1,        // product number
    mvLongName = 2,   // the product's long name
    mvPrice = 3,      // the dish's price for this station (Money, DishPrice)
    mvQty = 4,        // planned quantity
    mvArticle = 5,    // the product's article
    mvID = 6,         // the dish's record ID (0 not stored yet, -1 from a menu addition)
    mvDay = 10,       // the row's weekday (scheduler) or date (planner)
    mvSection = 11,   // the row's section index
};

// The price level of this station (1 without one).
int StationPriceLevel();
// What a dish costs at a level, on screen and in print alike: the location price of the day for
// the concept; without a day (a schema's rotation week) the concept's price.
Money DishPrice(const TProductInfo &product, int level, const QDate &date, int conceptId);

// A kitchen menu in memory: a week of seven days (TDayMenu, ID 0 = Monday .. 6), each with the
// same numbered sections (TMenuSection, ID = section index from 0), each listing dishes
// (TMenuEntrance: a product and a planned quantity). Every level owns the one below; Section(),
// Day() and Week() walk up. A schema keeps one TWeekMenu per rotation week in a TWeekMenuList.
//
// Grid rows: a day has one row per dish and one placeholder row for each section without
// dishes, in section order; a week has the rows of its seven days in order.

// One dish of a section. The product is looked up by number in the product list; a number the
// list does not hold leaves the dish without product but keeps the number, so the dish is
// written back unchanged and stays out of day menus.
class TMenuEntrance : public TqObject {
public:
    // The record ID (ID()): 0 for a dish not stored yet, -1 for one made from a menu addition.
    TProductInfo *Product() const { return FProduct; }
    // Sets the product and its number (0 without product).
    void SetProduct(TProductInfo *product);
    int PLU() const { return FPLU; }
    int Qty() const { return FQty; }
    void SetQty(int qty) { FQty = qty; }
    int SchemaID() const { return FSchemaID; }
    void SetSchemaID(int value) { FSchemaID = value; }
    // The schema of SchemaID: the one the dish belongs to, else the program's schema list's;
    // looked up at each call, so no schema freed by a reload is ever reached.
    TMenuSchema *Schema() const;
    // The schema's first concept (0 without schema or concept).
    int ConceptId() const;
    bool IsEnabled() const { return FIsEnabled; }
    void SetIsEnabled(bool value) { FIsEnabled = value; }
    // The weekdays on which the dish is on (the section-edit dialog fills it).
    int ValidOnDays() const { return FValidOnDays; }
    void SetValidOnDays(int mask) { FValidOnDays = mask; }
    // The section holding the dish; nullptr outside a section.
    TMenuSection *Section() const;

    // mvPLU, mvLongName, mvPrice (DishPrice at the station's level for the dish's concept),
    // mvQty, mvArticle, mvID; Null for other codes and for product values of a dish without
    // product.
    QVariant GetValue(int valueIndex) const override { return GetValue(valueIndex, QDate()); }
    QVariant GetValue(int valueIndex, const QDate &date) const;
    // Only mvQty is written (as a whole number).
    void SetValue(int valueIndex, const QVariant &value) override;

    // Stores the dish in its schema's detail table; false when that cannot be opened or written
    // (the schema list's LastError says why).
    bool SaveToScheduler();
    // Writes the dish to `table`: edits the record whose ID is the dish's, else appends one with
    // the highest ID + 1 (taken under the table lock; the dish takes it). Writes SECTION, PLU, QTY
    // and SCHEMAID, then what `moreFields` writes, and posts. Raises the table layer's error with
    // nothing left pending.
    void SaveToDataSet(TTable &table, const std::function<void(TTable &)> &moreFields = {});
    // The same fields on a new row under `id` (taken by the caller under the table lock), given to
    // `change`; the dish takes the ID.
    void StageNew(TTable &table, int id, TTableChange &change, const std::function<void(TTable &)> &moreFields = {});
    // The same fields given to `change`: on the record whose ID is the dish's, else on a new row
    // under `newId` (taken by the caller under the table lock). The dish keeps its ID until the
    // caller gives it the new one once the change is written. True when a new row was staged.
    bool StageSave(TTable &table, int newId, TTableChange &change, const std::function<void(TTable &)> &moreFields = {});
    // Reads SCHEMAID, PLU (and the product), ID and QTY of the current record.
    void LoadFromDataSet(TTable &table);
    // A dish from an addition: its schema and product, record ID -1, quantity 0.
    void LoadFromAdditionItem(const TMenuAdditionItem &item);
    // Copies product, quantity, enabled flag and schema; not the ID and not ValidOnDays.
    void Assign(const TMenuEntrance &source);

private:
    void WriteFields(TTable &table, int id, const std::function<void(TTable &)> &moreFields) const;
    TProductInfo *FProduct = nullptr;
    int FPLU = 0;
    int FQty = 0;
    int FSchemaID = 0;
    bool FIsEnabled = true;
    int FValidOnDays = ALLDAYS;
};

// One section of a day: its dishes in order.
class TMenuSection : public TqObject {
public:
    TMenuSection();
    ~TMenuSection() override;

    TqOwnedObjectList &Items() { return FItems; }
    int Count() const { return FItems.Count(); }
    // The dish at that index; nullptr past the end.
    TMenuEntrance *GetItem(int recID) const;
    // Dishes whose product is present and not marked deleted.
    int CountExclDeleted() const;
    // Appends a dish of the product (quantity 0), enabled as the section enabler's current schema
    // says (GetEntranceState with ALLDAYS); nullptr for no product. Raises EMenuTableError when
    // the section rules cannot be read.
    TMenuEntrance *AddProduct(TProductInfo *product);
    // A new dish owned by the caller until Add.
    std::unique_ptr<TMenuEntrance> CreateItem();
    int Add(std::unique_ptr<TMenuEntrance> dish);
    void Clear() { FItems.Clear(); }
    // Removes and frees the dish; false when it is not in this section.
    bool Delete(TMenuEntrance *dish);
    bool ProductExist(int plu) const;
    // Removes and frees the first dish of that product number.
    void DeletePLU(int plu);
    // Appends to `list` a copy of every dish that has a product (product, quantity, enabled flag).
    void GetEntrances(std::vector<std::unique_ptr<TMenuEntrance>> &list) const;
    // Appends copies of the source's dishes; the dishes held stay.
    void Assign(const TMenuSection &source);
    using TqObject::GetValue;
    // The value of the dish at `record`; Null when there is none.
    QVariant GetValue(int record, int item, const QDate &date) const;
    TDayMenu *Day() const;

    // Its dishes come from the planner's table rather than from the schema.
    bool Loaded = false;
    TEnabledState EnabledState = esEnabled;

private:
    TqOwnedObjectList FItems;
};

// The sections of a day, section i at index i.
class TMenuSectionList : public TqOwnedObjectList {
public:
    explicit TMenuSectionList(TqObject *owner);
    int Length() const { return Count(); }
    // Removes sections from the end, or appends new ones (ID = index).
    void SetLength(int value);
    TMenuSection *Sections(int index) const { return static_cast<TMenuSection *>(Items(index)); }
};

// The menu of one weekday.
class TDayMenu : public TqObject {
public:
    TDayMenu();
    ~TDayMenu() override;

    TMenuSectionList &Sections() { return FSections; }
    int SectionCount() const { return FSections.Count(); }
    void SetSectionCount(int value) { FSections.SetLength(value); }
    // nullptr out of range.
    TMenuSection *Section(int index) const;
    TWeekMenu *Week() const;
    TMenuEntrance *GetEntrance(int section, int recID) const;
    int GetEntranceCount(int section) const;
    // Appends copies of the dishes served this weekday: sections the enabler (under its current
    // schema) calls disabled add nothing; disabled dishes of a mixed section come with their flag
    // false. Dishes without product stay out (logged once per product number). Raises
    // EMenuTableError when the section rules cannot be read.
    void GetEntrances(std::vector<std::unique_ptr<TMenuEntrance>> &list) const;
    // Appends, section by section, copies of the source's dishes.
    void Assign(const TDayMenu &source);

    // Grid rows.
    int GetRecordsCount() const;
    // The section holding row `recordIndex`, which becomes the position inside it; nullptr (and
    // the index past the rows) when the day has no such row.
    TMenuSection *GetSectionByRecordIndex(int &recordIndex) const;
    // The row of a dish; -1 when it is not in this day.
    int GetRecordIndex(const TMenuEntrance *dish) const;
    // The section index for mvSection, else the dish's value; Null when there is no such row or
    // the row is a placeholder.
    QVariant GetValue(int record, int item, const QDate &date) const;

private:
    TMenuSectionList FSections;
};

// One week: seven days, all with the same number of sections.
class TWeekMenu : public TqObject {
public:
    TWeekMenu();
    ~TWeekMenu() override;

    int SectionCount() const { return FSectionCount; }
    void SetSectionCount(int value);
    // The weekday 0 .. 6; nullptr out of range.
    TDayMenu *Day(int index) const;
    TWeekMenuList *List() const;
    // `validDay` counts only the valid weekdays of the owning week list (all seven without one).
    TMenuEntrance *GetEntrance(int validDay, int section, int recID) const;
    int GetEntranceCount(int validDay, int section) const;
    // Takes the source's section count and copies the dishes of each day.
    void Assign(const TWeekMenu &source);

    // Grid rows of the seven days.
    int GetRecordsCount() const;
    // The day holding row `recordIndex`, which becomes the row inside that day.
    TDayMenu *GetDayByRecordIndex(int &recordIndex) const;
    // The row of a dish in this week; -1 when absent.
    int GetRecordIndex(const TMenuEntrance *dish) const;

private:
    TqOwnedObjectList FDays;
    int FSectionCount = 0;
};

// The rotation weeks of a schema (week i at index i, ID = i), with the schema's section count and
// weekdays.
class TWeekMenuList : public TqOwnedObjectList {
public:
    explicit TWeekMenuList(TqObject *owner = nullptr);
    int Length() const { return Count(); }
    // Removes weeks from the end, or appends new ones (ID = index, the list's section count).
    void SetLength(int value);
    int SectionCount() const { return FSectionCount; }
    void SetSectionCount(int value);
    int ValidDays() const { return FValidDays; }
    void SetValidDays(int mask) { FValidDays = mask; }
    TWeekMenu *Weeks(int index) const;
    // The 1-based weekday of the valid weekday at position `recIndex` (0-based); 0 for a negative
    // position or one past the valid weekdays.
    int GetDayByIndex(int recIndex) const;

private:
    int FSectionCount = 0;
    int FValidDays = ALLDAYS;
};

// The 1-based weekday of the valid weekday at position `recIndex` of a weekday mask; 0 when none.
int WeekdayOfValidIndex(int validDays, int recIndex);
