#pragma once
#include "core/DataFilters.h"
#include "foundation/qDBClasses.h"
#include "menus/MenuStructure.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

class TMenuSchemaList;
class TPeriodSelectionSource;
class TProductInfo;
class TQBits;
class TqDataSource;
class TTable;
class TTableChange;
class TWeekSource;

// A menu schema: a cycle of Length() rotation weeks, valid from ValidFrom() to ValidUntil() on
// the weekdays ValidDays(), with named sections (line i of the section text names section i) and
// optionally the concepts it is valid for (bit i = concept i + 1). Its dishes are read on demand
// (TMenuSchemaList::LoadSchemaDetails) into one week menu per rotation week.
class TMenuSchema : public TqDBObject {
public:
    // A schema row without end date is valid until this day.
    static QDate NoEndDate() { return QDate(2199, 12, 31); }
    // Rotation lengths and section counts beyond these (a damaged row) are cut to them.
    static constexpr int MaxLength = 520;
    static constexpr int MaxSections = 100;

    TMenuSchema();
    ~TMenuSchema() override;

    TMenuSchemaList *List() const;
    int Length() const { return FLength; }
    // Sets the rotation length and the number of week menus.
    void SetLength(int value);
    QDate ValidFrom() const { return FValidFrom; }
    void SetValidFrom(const QDate &date) { FValidFrom = date; }
    QDate ValidUntil() const { return FValidUntil; }
    void SetValidUntil(const QDate &date) { FValidUntil = date; }
    int ValidDays() const { return FValidDays; }
    void SetValidDays(int mask);
    const QStringList &Sections() const { return FSections; }
    // The section names, one per line, each ended by CR LF.
    QString SectionsText() const;
    // Sets the section names (lines split at CR LF or LF) and every day's section count.
    void SetSectionText(const QString &text);
    // The section's name; empty out of range.
    QString GetSectionName(int index) const;
    TQBits &Concept() { return *FConcept; }
    const TQBits &Concept() const { return *FConcept; }
    // The name of the first concept of the set, as the concept list had it at loading.
    QString ConceptName() const { return FConceptName; }
    void SetConceptName(const QString &name) { FConceptName = name; }
    // The first concept of the set (lowest bit + 1); 0 when the set is empty.
    int ConceptId() const;
    bool DetailsLoaded() const { return FDetailsLoaded; }
    TWeekMenuList &WeekList() { return FWeekList; }
    const TWeekMenuList &WeekList() const { return FWeekList; }
    // The rotation weeks as rows "1 week", "2 week" ...; made on first use.
    TPeriodSelectionSource &PeriodSelection();
    // The dishes of the active rotation week; made on first use.
    TWeekSource &WeekSource();
    int ActivePeriod() const { return FActivePeriod; }
    // Shows rotation week `value` in the week source (no week when there is none of that number).
    void SetActivePeriod(int value);

    // The schema grid: 1 the name, 2 valid from, 3 valid until; Null otherwise.
    QVariant GetValue(int valueIndex) const override;
    // ID, NAME, VALIDFROM, VALIDUNTIL (when the column exists and is set), SECTIONS, LENGTH,
    // VALIDDAYS and, with concepts in use, the concept set of the list's concept table.
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &dataSet) override;
    // Stores the schema row (a new schema takes the highest ID + 1 under the table lock),
    // with concepts in use its concept set, and with `copyDishesOf` the dishes of that schema
    // copied to this one, all or nothing; false with the list's LastError set on failure.
    bool Save(int copyDishesOf = 0);

    // Adds dishes of the products to section `section` of weekday `day` of the active rotation
    // week and stores them as one change; the last dish added, nullptr when none was (no active
    // week, no such section, or a failure in the list's LastError, with no dish added).
    TMenuEntrance *AddProducts(int day, int section, const QList<TProductInfo *> &products);
    // `day` counts the valid weekdays only; nullptr / 0 outside the rotation.
    TMenuEntrance *GetEntrance(int week, int day, int section, int recID) const;
    int GetEntranceCount(int week, int day, int section) const;
    // Deletes the dish's record, the schema's additions of its product, and the dish; false when
    // the record could not be deleted.
    bool DeleteProduct(TMenuEntrance *dish);
    // Copies the detail rows of schema `id` to schema `dupId` with new record IDs and reloads the
    // list; false, with nothing copied, when a row could not be written.
    bool Duplicate(int id, int dupId);

private:
    friend class TMenuSchemaList;
    void SetConceptText(const QString &hexText);
    TMenuSchemaList *ListOrScheduler() const;

    int FLength = 0;
    QDate FValidFrom;
    QDate FValidUntil = NoEndDate();
    QStringList FSections;
    TWeekMenuList FWeekList;
    int FValidDays = ALLDAYS;
    std::unique_ptr<TPeriodSelectionSource> FPeriodSelection;
    std::unique_ptr<TWeekSource> FWeekSource;
    int FActivePeriod = -1;
    std::unique_ptr<TQBits> FConcept;
    QString FConceptName;
    bool FDetailsLoaded = false;
};

// What the scheduler's concept filter lets through (the schema list's before-load test).
class TMenuFilter : public TtrDataFilter {
public:
    TMenuFilter();
    ~TMenuFilter() override;
    void Assign(const TMenuFilter &source);
    // The concepts chosen (bit i = concept i + 1); every bit set on creation.
    TQBits &ConceptsFilter() { return *FConceptsFilter; }
    const TQBits &ConceptsFilter() const { return *FConceptsFilter; }
    bool InclNotConn2Concept = true;   // also schemas connected to no concept
    bool AllConceptsSelected = false;

private:
    std::unique_ptr<TQBits> FConceptsFilter;
};

// A copy of the filter; nullptr for none.
std::unique_ptr<TMenuFilter> CopyMenuFilter(const TMenuFilter *filter);

// A row of the schemas valid on a date, as the menu maker chooses among them.
struct TValidSchemaRow {
    int ID = 0;
    QDate ValidFrom;
    QString Concepts;   // the hexadecimal concept set; empty without one
};

// The schemas of the menu-maker folder (MenuSch.dbf), their dishes (MenuSchDtl.dbf) and concept
// sets (menuschvalid.dbf). Failures leave the list as it was, set LastError() ("Can not ...
// Reason: ..." naming the file) and are logged; nothing is written to a table that could not be
// read whole.
class TMenuSchemaList : public TqDBObjectList {
public:
    explicit TMenuSchemaList(const QString &folder);
    ~TMenuSchemaList() override;

    const QString &Folder() const { return FFolder; }
    TMenuSchema *Schemas(int index) const { return static_cast<TMenuSchema *>(Items(index)); }
    TqDataSource &DataSource();
    TTable &MasterTable() { return *FMasterTable; }
    TTable &DetailTable() { return *FDetailTable; }
    const TMenuFilter *Filter() const { return FFilter.get(); }
    const QString &LastError() const { return FLastError; }

    // Reads every schema row (those the filter lets through), without dishes; false when the
    // master table could not be read, the list then unchanged.
    bool Load();
    // The schema with its dishes read; nullptr when it is not in the list.
    TMenuSchema *Load(int schemaID);
    // Reads the schema's dishes once; false when they could not be read (the schema then has
    // none and stays unloaded).
    bool LoadSchemaDetails(TMenuSchema *schema);
    // Reads the detail rows, all or (with an index name) those whose key is `id`, into the
    // schemas of the list that have not read their dishes yet; rows of other schemas, weeks,
    // days or sections are passed over. All or nothing: on failure no dish of this read stays.
    bool LoadDetails(const QString &ndx, int id);
    // Loads the dishes of every schema in one pass over the detail table.
    bool LoadAllDetails() { return LoadDetails(QString(), 0); }

    bool OpenDetail();
    void CloseDetail();
    // With the detail table open: writes the dish with its schema, week and weekday.
    bool SaveEntrance(TMenuEntrance *dish);
    // Deletes the dish's detail row (found by its ID) and the schema's additions of its product
    // in one change; false, with nothing deleted, when the row is missing or could not be deleted.
    bool DeleteEntrance(TMenuEntrance *dish);
    // Deletes the schema's dishes, its row and its additions in one change, then the schema;
    // false, with nothing deleted, when a table could not be opened, has no such row or holds a
    // row another program has locked.
    bool DeleteSchema(TMenuSchema *schema);
    // Copies the detail rows of one schema to another under new IDs (the highest ID + 1 on),
    // all or nothing.
    bool CopyDetails(int id, int dupId);
    // Stages the copies of the detail rows of `id` for `dupId`; call it holding the table lock.
    static void StageDetailCopy(TTable &table, int id, int dupId, TTableChange &change);
    // Stages the deletion of the rows of schema `schemaID`, of one product or of all (-1).
    static void StageDeleteWhere(TTable &table, int schemaID, TTableChange &change, int plu = -1);

    // A copy of the filter (nullptr: none) and a new load through it; the list never refers to
    // the caller's filter, which may go with its page.
    void SetFilter(const TMenuFilter *filter);
    // The schema valid on `date` with the latest ValidFrom (the later one in the list on a tie);
    // with `onlyThisPos`, concepts in use and a station of concept 1 or above, only schemas
    // valid for that concept.
    TMenuSchema *GetNearest(bool onlyThisPos, const QDate &date);
    TMenuSchema *GetSchemaById(int id) { return static_cast<TMenuSchema *>(FindKey(id)); }
    // The hexadecimal concept set of the schema as read from the concept table; empty when none.
    QString GetSchemaValidity(int id) const { return FValidList.value(id); }
    bool ValidListLoaded() const { return FValidListLoaded; }
    // Reads the concept table into the valid list (a missing table gives an empty list).
    void FillValidList();
    // Deletes the schema's addition rows, of one product or of all (-1), and has the program's
    // additions list read its table again.
    bool DeleteFromMenuAdditions(int schemaID, int plu);
    // The rows of the schemas valid on `date` (a row without end date is valid on), ordered by
    // ValidFrom, with their concept sets. Raises EMenuTableError.
    std::vector<TValidSchemaRow> QueryValidOn(const QDate &date) const;

protected:
    bool BeforeLoadItem(TTable &dataSet) override;

private:
    friend class TMenuSchema;
    bool Fail(const QString &error);
    bool AcceptConcepts(const QString &hexText) const;
    std::unique_ptr<TTable> NewTable(const QString &name) const;
    void ReadDetails(const QString &ndx, int id, std::vector<TMenuSchema *> &touched);

    QString FFolder;
    std::unique_ptr<TTable> FMasterTable;
    std::unique_ptr<TTable> FDetailTable;
    std::unique_ptr<TqDataSource> FDataSource;
    std::unique_ptr<TMenuFilter> FFilter;
    QHash<int, QString> FValidList;
    bool FValidListLoaded = false;
    QString FLastError;
};

// The program's schema list over the menu-maker folder, made and loaded on first call.
TMenuSchemaList *Scheduler();
// The program's schema list when it was made; nullptr otherwise.
TMenuSchemaList *SchedulerIfCreated();
void FreeScheduler();

// A concept set of `size` bits from its hexadecimal text: empty text gives no concept.
std::unique_ptr<TQBits> ConceptSetFromHex(const QString &hexText, int size);
