#include "foundation/DBQUtils.h"
#include "foundation/TableUtils.h"
#include "foundation/qDBClasses.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/db/tests/HoldRecordLock.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

int AliveItems = 0;

class TItem : public TqDBObject {
public:
    TItem() { ++AliveItems; }
    ~TItem() override { --AliveItems; }
    void SaveToDataSet(TTable &dataSet) override
    {
        dataSet.FieldByName(QStringLiteral("ID")).SetAsInteger(ID());
        dataSet.FieldByName(QStringLiteral("NAME")).SetAsString(Name());
    }
};

class TItemList : public TqDBObjectList {
public:
    explicit TItemList(TTable *table = nullptr) : TqDBObjectList(ItemClassOf<TItem>(), table) {}
    int GetNewID() override { return ++LastIssued; }
    int LastIssued = 100;
};

class TCountingSource : public TqListSource {
public:
    void DataChanged(TqObject *) override { ++Changes; }
    void ListDestroying() override {}
    int Changes = 0;
};

} // namespace

class TqDBObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        DbTest::CreateSample(Dir.path(), QStringLiteral("ITEMS"), {{1, "one", 1}, {2, "two", 2}, {3, "three", 3}});
        Table.SetDatabaseName(Dir.path());
        Table.SetTableName(QStringLiteral("ITEMS"));
    }

    void RenameInTable(int recNo, const QString &name)
    {
        auto other = DbTest::OpenTable(Dir.path(), QStringLiteral("ITEMS"));
        other->SetRecNo(recNo);
        other->Edit();
        other->FieldByName(QStringLiteral("NAME")).SetAsString(name);
        other->Post();
    }

    QTemporaryDir Dir;
    TTable Table;
};

TEST_F(TqDBObjects, LoadReportsProgressAndReloadsSourcesOnce)
{
    TItemList list;
    TCountingSource source;
    list.AttachSource(&source);
    {
        auto stale = list.CreateItem();
        stale->SetID(99);
        list.Add(std::move(stale));
    }
    source.Changes = 0;
    std::vector<int> progress;
    ASSERT_TRUE(list.LoadFromDataSet(Table, [&](int counter, TTable &) { progress.push_back(counter); }));
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3, -1}));
    EXPECT_EQ(source.Changes, 1);
    EXPECT_FALSE(Table.Active());   // closed before, closed after
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.FindKey(2)->Name(), QStringLiteral("two"));
    EXPECT_EQ(list.FindKey(99), nullptr);
    EXPECT_EQ(list.DataSet(), &Table);
    list.DetachSource(&source);
}

// A load that builds the objects while a read-only table hands its records over gives what a load
// from the open table gives, with the progress counted against the header's count, and closes
// the table; a missing table answers false and leaves the list as it was.
TEST_F(TqDBObjects, AVisitingLoadGivesWhatALoadGives)
{
    DbTest::CreateSample(Dir.path(), QStringLiteral("ITEMS.DB"), {{3, "three", 3}, {1, "one", 1}, {2, "two", 2}});
    for (const char *name : {"ITEMS", "ITEMS.DB"}) {
        TTable reader;
        reader.SetDatabaseName(Dir.path());
        reader.SetTableName(QString::fromLatin1(name));
        reader.SetReadOnly(true);
        TItemList list;
        std::vector<int> progress;
        qint64 total = -1;
        ASSERT_TRUE(list.LoadVisiting(reader, [&](int counter, TTable &table) {
            progress.push_back(counter);
            if (counter == 0)
                total = table.File()->HeaderRecordCount();
        })) << name;
        EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3, -1})) << name;
        EXPECT_EQ(total, 3) << name;
        EXPECT_FALSE(reader.Active()) << name;
        TTable table;
        table.SetDatabaseName(Dir.path());
        table.SetTableName(QString::fromLatin1(name));
        TItemList loaded;
        ASSERT_TRUE(loaded.LoadFromDataSet(table)) << name;
        const auto namesOf = [](TItemList &items) {
            QStringList names;
            for (int i = 0; i < items.Count(); ++i)
                names << items.Items(i)->Name();
            return names;
        };
        EXPECT_EQ(namesOf(list), namesOf(loaded)) << name;
        EXPECT_EQ(namesOf(list).join(u' '), name == QLatin1String("ITEMS") ? "one two three" : "three one two") << name;

        reader.SetTableName(QStringLiteral("NOSUCH"));
        EXPECT_FALSE(list.LoadVisiting(reader)) << name;
        EXPECT_EQ(list.Count(), 3) << name;
    }
}

// A table written while it is visited hands its records over again from the first: the list
// drops what it built and holds what the table holds after the write, each record once.
TEST_F(TqDBObjects, AVisitingLoadStartsOverWhenTheTableChanges)
{
    TFieldDefs fields;
    fields.Add("ID", ftInteger);
    fields.Add("NAME", ftString, 250);
    TIndexDefs indexes;
    indexes.Add("", "ID", ixPrimary);
    DbTest::CreateTable(Dir.path(), QStringLiteral("WIDE.DB"), fields, 7, indexes);
    auto writer = DbTest::OpenTable(Dir.path(), QStringLiteral("WIDE.DB"));
    // Added out of key order, so that the chain runs back and forth through the file.
    for (int i = 0; i < 120; ++i) {
        writer->Append();
        writer->FieldByName("ID").SetAsInteger(i * 37 % 120 + 1);
        writer->FieldByName("NAME").SetAsString(QStringLiteral("n%1").arg(i * 37 % 120 + 1));
        writer->Post();
    }
    TTable reader;
    reader.SetDatabaseName(Dir.path());
    reader.SetTableName(QStringLiteral("WIDE.DB"));
    reader.SetReadOnly(true);
    TItemList list;
    bool written = false;
    list.OnAfterLoadItem = [&](TTable &, TqObject *) {
        // The last record goes while the first is built.
        if (!written && writer->Locate("ID", {120})) {
            written = true;
            writer->Delete();
        }
        return true;
    };
    std::vector<int> progress;
    ASSERT_TRUE(list.LoadVisiting(reader, [&](int counter, TTable &) { progress.push_back(counter); }));
    EXPECT_TRUE(written);
    ASSERT_EQ(std::count(progress.begin(), progress.end(), 0), 2) << "the visit did not start over";
    ASSERT_EQ(list.Count(), 119);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Items(i)->ID(), i + 1);
}

TEST_F(TqDBObjects, LoadFromMissingTableAnswersFalse)
{
    TItemList list;
    auto kept = list.CreateItem();
    list.Add(std::move(kept));
    TTable missing;
    missing.SetDatabaseName(Dir.path());
    missing.SetTableName(QStringLiteral("NOSUCH"));
    std::vector<int> progress;
    EXPECT_FALSE(list.LoadFromDataSet(missing, [&](int counter, TTable &) { progress.push_back(counter); }));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(progress.empty());
}

TEST_F(TqDBObjects, RefusedItemsAreFreedAndLeftOut)
{
    AliveItems = 0;
    TItemList list;
    list.OnAfterLoadItem = [](TTable &, TqObject *object) { return object->ID() != 2; };
    ASSERT_TRUE(list.LoadFromDataSet(Table));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(AliveItems, 2);
    EXPECT_EQ(list.FindKey(2), nullptr);

    list.OnAfterLoadItem = nullptr;
    list.OnBeforeLoadItem = [](TTable &table) { return table.FieldByName(QStringLiteral("ID")).AsInteger() == 3; };
    ASSERT_TRUE(list.LoadFromDataSet(Table));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(AliveItems, 1);
    EXPECT_EQ(list.Items(0)->ID(), 3);
}

TEST_F(TqDBObjects, AccessByKeyOnClosedAndOpenTable)
{
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open table" : "closed table");
        DbTest::CreateSample(Dir.path(), QStringLiteral("ITEMS"), {{1, "one", 1}, {2, "two", 2}, {3, "three", 3}});
        TItemList list(&Table);
        if (open)
            Table.Open();

        // DBFindKey: a record not yet in the list is loaded and added; an absent one gives nothing.
        TqObject *two = list.DBFindKey(2);
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(two->Name(), QStringLiteral("two"));
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.DBFindKey(2), two);
        EXPECT_EQ(list.DBFindKey(7), nullptr);
        EXPECT_EQ(Table.Active(), open);

        // Refresh sees another program's write.
        RenameInTable(2, QStringLiteral("second"));
        list.Refresh(two);
        EXPECT_EQ(two->Name(), QStringLiteral("second"));
        EXPECT_EQ(Table.Active(), open);

        EXPECT_EQ(list.GetFieldValue(two, QStringLiteral("NAME")), QVariant(QStringLiteral("second")));
        EXPECT_FALSE(list.GetFieldValue(two, QStringLiteral("NOSUCH")).isValid());
        EXPECT_EQ(Table.Active(), open);

        // DeleteObject removes the record and the object.
        list.DeleteObject(two);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(Table.Active(), open);
        auto check = DbTest::OpenTable(Dir.path(), QStringLiteral("ITEMS"));
        EXPECT_EQ(DbTest::Ids(*check), (QList<int>{1, 3}));
        Table.Close();
    }
}

TEST_F(TqDBObjects, ObjectsWithoutRecordOrTable)
{
    TItemList unbound;
    auto item = unbound.CreateItem();
    item->SetID(5);
    TqObject *five = item.get();
    unbound.Add(std::move(item));
    EXPECT_EQ(unbound.DBFindKey(6), nullptr);
    EXPECT_FALSE(unbound.GetFieldValue(five, QStringLiteral("NAME")).isValid());
    unbound.DeleteObject(five);
    EXPECT_EQ(unbound.Count(), 0);

    // A table that cannot be opened: the object still leaves the list.
    TTable missing;
    missing.SetDatabaseName(Dir.path());
    missing.SetTableName(QStringLiteral("NOSUCH"));
    TItemList list(&missing);
    auto other = list.CreateItem();
    other->SetID(1);
    TqObject *one = other.get();
    list.Add(std::move(other));
    list.Refresh(one);
    EXPECT_FALSE(list.GetFieldValue(one, QStringLiteral("ID")).isValid());
    list.DeleteObject(one);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(TqDBObjects, CreateIDAndRefreshThroughOwner)
{
    TItemList list(&Table);
    auto item = list.CreateItem();
    auto *dbItem = dynamic_cast<TqDBObject *>(item.get());
    dbItem->CreateID();
    EXPECT_EQ(dbItem->ID(), 101);
    dbItem->CreateID();   // has an ID already
    EXPECT_EQ(dbItem->ID(), 101);
    dbItem->SetID(3);
    dbItem->Refresh();
    EXPECT_EQ(dbItem->Name(), QStringLiteral("three"));

    TItem orphan;
    orphan.CreateID();
    orphan.Refresh();
    EXPECT_EQ(orphan.ID(), 0);
}

TEST_F(TqDBObjects, EditRecordWaitsForAnotherProgramsLock)
{
    QProcess child;
    child.start(TestSupport::TestBinary(), {"--helper", "HoldRecordLock", Dir.path(), "ITEMS", "2"});
    QByteArray seen;
    ASSERT_TRUE(TestSupport::WaitForOutput(child, "locked", seen));

    Table.Open();
    Table.SetRecNo(2);
    EXPECT_FALSE(EditRecord(Table, false, 200));
    EXPECT_EQ(Table.State(), dsBrowse);

    // Deleting the object of a record held elsewhere fails and keeps the object.
    TItemList list(&Table);
    TqObject *two = list.DBFindKey(2);
    ASSERT_NE(two, nullptr);
    EXPECT_THROW(list.DeleteObject(two), EDBEngineError);
    EXPECT_EQ(list.FindKey(2), two);
    Table.SetRecNo(2);

    // Let go while EditRecord is still trying.
    child.write("post\n");
    ASSERT_TRUE(child.waitForBytesWritten(30000));
    EXPECT_TRUE(EditRecord(Table, false, 30000));
    EXPECT_EQ(Table.State(), dsEdit);
    Table.Cancel();
    child.write("exit\n");
    ASSERT_TRUE(child.waitForBytesWritten(30000));
    EXPECT_TRUE(child.waitForFinished(30000));
}

TEST_F(TqDBObjects, GoToRecord)
{
    Table.Open();
    EXPECT_TRUE(GoToRecord(Table, 2));
    EXPECT_EQ(Table.RecNo(), 2);
    EXPECT_FALSE(GoToRecord(Table, 9));
    EXPECT_EQ(Table.RecNo(), 3);
    EXPECT_FALSE(GoToRecord(Table, 0));
    EXPECT_EQ(Table.RecNo(), 1);
}

// An inner lock of a table that holds it already leaves it held: the outer holder lets it go.
TEST_F(TqDBObjects, ANestedTableLockLeavesTheOuterOneHeld)
{
    Table.Open();
    auto other = DbTest::OpenTable(Dir.path(), QStringLiteral("ITEMS"));
    {
        TTableLock outer(Table);
        { TTableLock inner(Table); }
        EXPECT_FALSE(other->File()->TryLockTable());
    }
    EXPECT_TRUE(other->File()->TryLockTable());
    other->File()->UnlockTable();
}

TEST_F(TqDBObjects, CreateTables)
{
    TTable created;
    created.SetDatabaseName(Dir.path());
    created.SetTableName(QStringLiteral("NEWONE"));
    created.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    created.FieldDefs().Add(QStringLiteral("NAME"), ftString, 10);
    created.IndexDefs().Add(QStringLiteral("BYID"), QStringLiteral("ID"));
    CreateDBFTable(created);
    created.Open();
    EXPECT_EQ(created.FieldCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("NEWONE.DBF"))));

    QString error;
    TTable closed;
    closed.SetDatabaseName(Dir.path());
    closed.SetTableName(QStringLiteral("ITEMS"));
    EXPECT_FALSE(CreateSameTable(Dir.path(), QStringLiteral("COPY"), closed, &error));
    EXPECT_FALSE(error.isEmpty());

    Table.Open();
    EXPECT_TRUE(CreateSameTable(Dir.path(), QStringLiteral("COPY"), Table));
    auto copy = DbTest::OpenTable(Dir.path(), QStringLiteral("COPY"));
    EXPECT_EQ(copy->FieldCount(), 3);
    EXPECT_EQ(copy->RecordCount(), 0);
    EXPECT_FALSE(CreateSameTable(Dir.path(), QStringLiteral("COPY"), Table));   // kept, not replaced
}

TEST_F(TqDBObjects, FieldAccessByPosition)
{
    Table.Open();
    Table.SetRecNo(3);
    EXPECT_EQ(GetField(Table, -1), nullptr);
    EXPECT_EQ(GetField(Table, 3), nullptr);
    EXPECT_EQ(GetAsInteger(Table, 0), 3);
    EXPECT_EQ(GetAsString(Table, 1), QStringLiteral("three"));
    EXPECT_EQ(GetAsCurrency(Table, 2), Money::FromInt(3));
    EXPECT_EQ(GetAsInteger(Table, 5), 0);
    EXPECT_EQ(GetAsString(Table, 5), QString());
    EXPECT_FALSE(GetAsBoolean(Table, 5));
    EXPECT_EQ(GetAsFloat(Table, 9), 0.0);
    EXPECT_EQ(GetAsDateTime(Table, 9), 0.0);
    SetFieldValue(Table, 1, QStringLiteral("x"));   // not in edit mode: swallowed
    SetFieldValue(Table, 7, 1);
    EXPECT_EQ(GetAsString(Table, 1), QStringLiteral("three"));
}
