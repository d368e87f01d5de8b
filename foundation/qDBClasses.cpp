/*
 * Keeps lists of objects in step with the records of a table. Both loaders pass records through
 * LoadItem, where the item hooks may refuse one before or after its object is filled. Work on a
 * single record, such as finding, refreshing or deleting, goes through WithRecord, which positions
 * the bound table by key and runs a callback there. The list does not own that table, so the table
 * must outlive its use here. Objects reach the same code through their owner list.
 */
#include "foundation/qDBClasses.h"

#include "foundation/DBQUtils.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"

#include <cstring>

namespace qDBClassesDetail {

// Opens a closed table; a table that cannot be opened stays closed.
void TryOpen(TTable &table)
{
    // The failure is not reported, so callers test Active afterwards.
    try {
        table.Open();
    } catch (const Exception &) {
    }
}

} // namespace qDBClassesDetail

using namespace qDBClassesDetail;

// --- TqDBObject ---

void TqDBObject::LoadFromDataSet(TTable &dataSet)
{
    SetID(dataSet.FieldByName(QStringLiteral("ID")).AsInteger());
    SetName(dataSet.FieldByName(QStringLiteral("NAME")).AsString());
}

TqDBObjectList *TqDBObject::DBOwner() const
{
    return dynamic_cast<TqDBObjectList *>(Owner());
}

// An ID already set is kept. With the base GetNewID, which returns 0, the object stays without
// one.
void TqDBObject::CreateID()
{
    if (ID() == 0 && Owner())
        if (TqDBObjectList *owner = DBOwner())
            SetID(owner->GetNewID());
}

void TqDBObject::Refresh()
{
    if (TqDBObjectList *owner = DBOwner())
        owner->Refresh(this);
}

// --- TqDBObjectList ---

TqDBObjectList::TqDBObjectList(TqObjectClass itemClass, TTable *dataSet)
    : TqObjectList(itemClass), FDataSet(dataSet)
{
}

void TqDBObjectList::BeforeLoad(TTable &dataSet)
{
    if (OnBeforeLoad)
        OnBeforeLoad(dataSet);
}

void TqDBObjectList::AfterLoad(TTable &dataSet)
{
    if (OnAfterLoad)
        OnAfterLoad(this, dataSet);
}

bool TqDBObjectList::BeforeLoadItem(TTable &dataSet)
{
    return OnBeforeLoadItem ? OnBeforeLoadItem(dataSet) : true;
}

bool TqDBObjectList::AfterLoadItem(TTable &dataSet, TqObject *object)
{
    return OnAfterLoadItem ? OnAfterLoadItem(dataSet, object) : true;
}

bool TqDBObjectList::BeforeDeleteItem(TTable &, TqObject *)
{
    return true;
}

TqObject *TqDBObjectList::LoadItem(TTable &dataSet)
{
    if (!BeforeLoadItem(dataSet))
        return nullptr;
    auto item = CreateItem();
    if (auto *dbItem = dynamic_cast<TqDBObject *>(item.get()))
        dbItem->LoadFromDataSet(dataSet);
    if (!AfterLoadItem(dataSet, item.get()))
        return nullptr;   // the refused item is freed here
    TqObject *added = item.get();
    Add(std::move(item));
    return added;
}

bool TqDBObjectList::LoadFromDataSet(TTable &dataSet, const ProgressEvent &progress)
{
    BeginUpdate();
    struct EndAtExit {
        TqObjectList &List;
        ~EndAtExit() { List.EndUpdate(); }
    } endAtExit{*this};

    Clear();
    FDataSet = &dataSet;
    // Made before TryOpen, because it has to know whether the table was open. Declared after
    // endAtExit, it is destroyed first, so the update ends last.
    TCloseAgain closeAgain(dataSet);
    if (!dataSet.Active())
        TryOpen(dataSet);
    // By now the list is already empty and bound to this table.
    if (!dataSet.Active())
        return false;

    dataSet.First();
    int counter = 0;
    if (progress)
        progress(counter, dataSet);
    BeforeLoad(dataSet);
    // Refused records count as well: three records report 0, 1, 2, 3 and then -1. Hooks must leave
    // the table on its record, since Next goes on from there.
    while (!dataSet.Eof()) {
        LoadItem(dataSet);
        dataSet.Next();
        if (progress)
            progress(++counter, dataSet);
    }
    AfterLoad(dataSet);
    if (progress)
        progress(-1, dataSet);
    return true;
}

bool TqDBObjectList::LoadVisiting(TTable &dataSet, const ProgressEvent &progress)
{
    if (dataSet.Active() || !dataSet.ReadOnly())
        return LoadFromDataSet(dataSet, progress);
    if (!dataSet.Exists())
        return false;
    BeginUpdate();
    // Runs on every way out from here, exceptions included. The visitor captures locals by
    // reference, so it must not stay on the table after this call.
    struct TEndVisit {
        TqDBObjectList &List;
        TTable &Table;
        ~TEndVisit()
        {
            Table.Close();
            Table.SetVisitRecords({});
            List.EndUpdate();
        }
    } endVisit{*this, dataSet};

    Clear();
    FDataSet = &dataSet;
    // A normal read puts a keyed table whose records are out of key order in order: such a table
    // is loaded that way instead. The keys compare as their stored bytes.
    bool started = false;
    bool inKeyOrder = true;
    QByteArray lastKey;
    int counter = 0;
    const auto start = [&] {
        // Should record 1 come again, everything starts from scratch, so nothing is loaded twice.
        started = true;
        inKeyOrder = true;
        lastKey.clear();
        counter = 0;
        Clear();
        if (progress)
            progress(counter, dataSet);
        BeforeLoad(dataSet);
    };
    dataSet.SetVisitRecords([&](TTableFile &file, qint64 number, const char *record) {
        if (number == 1)
            start();
        if (!inKeyOrder)
            return;
        // The key is taken from the first bytes of the record; length 0 means no check. Equal keys
        // pass: 1, 2, 2, 5 is accepted, while 1, 5, 3 stops at 3 and the records after it are
        // ignored.
        if (const int keyLength = file.PrimaryKeyLength(); keyLength > 0) {
            if (!lastKey.isEmpty() && std::memcmp(lastKey.constData(), record, size_t(keyLength)) > 0) {
                inKeyOrder = false;
                return;
            }
            lastKey.resize(keyLength);
            std::memcpy(lastKey.data(), record, size_t(keyLength));
        }
        LoadItem(dataSet);
        if (progress)
            progress(++counter, dataSet);
    });
    try {
        dataSet.Open();
    } catch (...) {
        Clear();
        throw;
    }
    if (!inKeyOrder) {
        // The visitor has to go first, or opening the table again could call it. LoadFromDataSet
        // then clears the objects loaded so far.
        dataSet.Close();
        dataSet.SetVisitRecords({});
        return LoadFromDataSet(dataSet, progress);
    }
    // With no record visited, the first progress call and BeforeLoad have not happened yet.
    if (!started)
        start();
    AfterLoad(dataSet);
    if (progress)
        progress(-1, dataSet);
    return true;
}

bool TqDBObjectList::WithRecord(int id, const std::function<void(TTable &)> &action)
{
    if (!FDataSet)
        return false;
    TTable &table = *FDataSet;
    TCloseAgain closeAgain(table);
    if (closeAgain.WasOpen()) {
        // Other programs' writes become visible.
        try {
            table.Refresh();
        } catch (const Exception &) {
        }
    } else {
        TryOpen(table);
    }
    if (!table.Active())
        return false;
    bool found = false;
    try {
        found = table.Locate(KeyFieldName(), {id});
    } catch (const EDatabaseError &) {
        found = false;
    }
    if (!found)
        return false;
    // Runs outside the try blocks, so what the action raises reaches the caller; DeleteObject
    // depends on that.
    action(table);
    return true;
}

TqObject *TqDBObjectList::DBFindKey(int id)
{
    if (TqObject *object = FindKey(id))
        return object;
    TqObject *loaded = nullptr;
    WithRecord(id, [&](TTable &table) { loaded = LoadItem(table); });
    return loaded;
}

void TqDBObjectList::Refresh(TqObject *object)
{
    if (!object)
        return;
    WithRecord(object->ID(), [&](TTable &table) {
        if (auto *dbObject = dynamic_cast<TqDBObject *>(object))
            dbObject->LoadFromDataSet(table);
        // The hook's answer is ignored here: a refusal does not take the object out of the list.
        AfterLoadItem(table, object);
        DataChanged(nullptr);
    });
}

QVariant TqDBObjectList::GetFieldValue(TqObject *object, const QString &fieldName)
{
    QVariant value;
    if (!object)
        return value;
    WithRecord(object->ID(), [&](TTable &table) {
        if (const TField *field = table.FindField(fieldName))
            value = field->Value();
    });
    return value;
}

void TqDBObjectList::DeleteObject(TqObject *object)
{
    if (!object)
        return;
    if (FDataSet) {
        // An exception in here skips the last line, so the object stays. A missing record or a
        // refusal by BeforeDeleteItem does not: the object is deleted all the same.
        WithRecord(object->ID(), [&](TTable &table) {
            if (BeforeDeleteItem(table, object))
                table.Delete();
        });
    }
    TqObjectList::DeleteObject(object);
}
