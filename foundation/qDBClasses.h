#pragma once
#include "foundation/qBaseClasses.h"

#include <functional>

class TTable;
class TqDBObjectList;

// An object loaded from one table record (fields ID and NAME), re-read through its owner list.
class TqDBObject : public TqObject {
public:
    virtual void LoadFromDataSet(TTable &dataSet);
    virtual void SaveToDataSet(TTable &dataSet) = 0;
    // An object without ID (0) takes a new one from its owner list.
    virtual void CreateID();
    // Reads the object again from its record; nothing without an owner list.
    void Refresh();

protected:
    TqDBObjectList *DBOwner() const;
};

class TqDBTreeObject : public TqDBObject {
public:
    int ParentID() const { return FParentID; }
    virtual void SetParentID(int parentID) { FParentID = parentID; }

protected:
    int FParentID = 0;
};

// A list bound to a table, one object a record. The table is not owned. Access by key never
// raises for a missing record or a table that cannot be opened.
class TqDBObjectList : public TqObjectList {
public:
    // Called with 0 before the first record, the count after each record, -1 at the end.
    using ProgressEvent = std::function<void(int counter, TTable &dataSet)>;

    TqDBObjectList(TqObjectClass itemClass, TTable *dataSet = nullptr);

    TTable *DataSet() const { return FDataSet; }
    void SetDataSet(TTable *dataSet) { FDataSet = dataSet; }

    // Empties the list and loads one object per record of the table, all inside one update
    // bracket. False when the table cannot be opened.
    virtual bool LoadFromDataSet(TTable &dataSet, const ProgressEvent &progress = {});
    // As LoadFromDataSet from a closed read-only table that is opened here and hands each record
    // over as it reads it (TTable::SetVisitRecords), so that a large table is never held whole:
    // the objects come in the order a read without an index gives. The table is closed again.
    // False when the table does not exist (the list left as it was); an error while it is read
    // raises, the list emptied.
    virtual bool LoadVisiting(TTable &dataSet, const ProgressEvent &progress = {});
    // One object from the current record, when the item hooks allow it; nullptr otherwise.
    virtual TqObject *LoadItem(TTable &dataSet);

    // The object with that ID, loaded from its record when the list does not hold it yet.
    TqObject *DBFindKey(int id);
    // Reads the object again from its record.
    void Refresh(TqObject *object);
    // The value of a field of the object's record; Null when there is none.
    QVariant GetFieldValue(TqObject *object, const QString &fieldName);
    // Deletes the object's record (when BeforeDeleteItem allows it), then the object. A record
    // that another program holds locked raises, and the object stays.
    void DeleteObject(TqObject *object) override;

    virtual QString KeyFieldName() const { return QStringLiteral("ID"); }
    // A new record ID; 0 (none) in the base.
    virtual int GetNewID() { return 0; }

    std::function<void(TqDBObjectList *, TTable &)> OnAfterLoad;
    std::function<bool(TTable &, TqObject *)> OnAfterLoadItem;
    std::function<void(TTable &)> OnBeforeLoad;
    std::function<bool(TTable &)> OnBeforeLoadItem;

protected:
    virtual void BeforeLoad(TTable &dataSet);
    virtual void AfterLoad(TTable &dataSet);
    virtual bool BeforeLoadItem(TTable &dataSet);
    virtual bool AfterLoadItem(TTable &dataSet, TqObject *object);
    virtual bool BeforeDeleteItem(TTable &dataSet, TqObject *object);
    // Runs `action` with the table on the object's record (refreshed when open, opened and
    // closed again when closed); false when the record could not be reached.
    virtual bool WithRecord(int id, const std::function<void(TTable &)> &action);

private:
    TTable *FDataSet = nullptr;
};
