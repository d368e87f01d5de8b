#include "foundation/zrClasses.h"
#include "foundation/zrSysControls.h"
#include "testing/LogCapture.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <climits>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>

namespace {

int AliveEntries = 0;

struct TEntry {
    explicit TEntry(QString name) : Name(std::move(name)) { ++AliveEntries; }
    ~TEntry() { --AliveEntries; }
    QString Name;
};

QStringList Names(const TzrIndexedList<TEntry> &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i)->Name;
    return names;
}

std::unique_ptr<TEntry> Entry(const char *name)
{
    return std::make_unique<TEntry>(QString::fromLatin1(name));
}

} // namespace

TEST(TzrIndexedList, KeysKeepListOrderAndRefuseDuplicates)
{
    AliveEntries = 0;
    {
        TzrIndexedList<TEntry> list(limByKey);
        list.AddPair(5, Entry("a"));
        list.AddPair(3, Entry("b"));
        list.AddPair(9, Entry("c"));
        EXPECT_EQ(Names(list), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(list.FindKey(3)->Name, QStringLiteral("b"));
        EXPECT_EQ(list.FindKey(9)->Name, QStringLiteral("c"));
        EXPECT_EQ(list.FindKey(4), nullptr);

        try {
            list.AddPair(3, Entry("d"));
            FAIL() << "duplicate accepted";
        } catch (const EzrIndexedListError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Key already exists. Duplicate key [3]"));
        }
        EXPECT_EQ(Names(list), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(AliveEntries, 3);   // the refused item was freed, not leaked

        list.AddPair(INT_MIN, Entry("min"));
        list.AddPair(INT_MAX, Entry("max"));
        list.AddPair(-1, Entry("neg"));
        EXPECT_EQ(list.FindKey(INT_MIN)->Name, QStringLiteral("min"));
        EXPECT_EQ(list.FindKey(INT_MAX)->Name, QStringLiteral("max"));
        EXPECT_EQ(list.KeyIndex()->Items(0).Key, INT_MIN);
        EXPECT_EQ(list.KeyIndex()->Items(1).Key, -1);
    }
    EXPECT_EQ(AliveEntries, 0);
}

TEST(TzrIndexedList, UpdateKeyMovesItemToTheEnd)
{
    TzrIndexedList<TEntry> list(limByKey);
    list.AddPair(5, Entry("a"));
    list.AddPair(3, Entry("b"));
    list.AddPair(9, Entry("c"));
    list.UpdateKey(3, 7);
    EXPECT_EQ(Names(list), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(list.FindKey(3), nullptr);
    EXPECT_EQ(list.FindKey(7)->Name, QStringLiteral("b"));
    list.UpdateKey(42, 1);
    EXPECT_EQ(Names(list), (QStringList{"a", "c", "b"}));

    // A key in use: the error, and the item stays findable under its old key.
    EXPECT_THROW(list.UpdateKey(7, 5), EzrIndexedListError);
    EXPECT_EQ(list.FindKey(7)->Name, QStringLiteral("b"));
    EXPECT_EQ(list.Count(), 3);
}

TEST(TzrIndexedList, DeleteFreesExtractDoesNot)
{
    AliveEntries = 0;
    TzrIndexedList<TEntry> list(limByKey);
    list.AddPair(1, Entry("a"));
    list.AddPair(2, Entry("b"));
    list.AddPair(3, Entry("c"));
    list.Delete(0);
    EXPECT_EQ(AliveEntries, 2);
    EXPECT_EQ(list.FindKey(1), nullptr);

    std::unique_ptr<TEntry> extracted(list.Extract(list.FindKey(2)));
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(AliveEntries, 2);
    EXPECT_EQ(list.FindKey(2), nullptr);
    EXPECT_EQ(Names(list), QStringList{"c"});
    // The key is free again.
    list.AddPair(2, std::move(extracted));
    EXPECT_TRUE(list.Remove(list.FindKey(3)));
    EXPECT_EQ(AliveEntries, 1);
    list.Clear();
    EXPECT_EQ(AliveEntries, 0);
    EXPECT_EQ(list.KeyIndex()->Count(), 0);
}

TEST(TzrIndexedList, ObjectIndexUsesFullAddress)
{
    TEntry a(QStringLiteral("a"));
    TEntry b(QStringLiteral("b"));
    TzrIndexedList<TEntry> byObject(limByObject, false);
    byObject.Add(&a);
    byObject.AddPair(77, &b);   // the key is not kept: the item stands for itself
    EXPECT_FALSE(byObject.KeyIndexed());
    EXPECT_EQ(byObject.FindKey(77), nullptr);
    try {
        byObject.Add(&a);
        FAIL() << "the same item twice";
    } catch (const EzrIndexedListError &error) {
        const auto address = qint64(reinterpret_cast<std::intptr_t>(&a));
        EXPECT_EQ(error.Message(), QStringLiteral("Key already exists. Duplicate key [%1]").arg(address));
    }
    EXPECT_EQ(byObject.Count(), 2);
    byObject.Extract(&a);
    EXPECT_EQ(byObject.Count(), 1);
    byObject.Add(&a);

    TzrIndexedList<TEntry> both(limByKeyAndObject, false);
    both.AddPair(1, &a);
    both.AddPair(2, &b);
    EXPECT_THROW(both.AddPair(3, &a), EzrIndexedListError);
    EXPECT_EQ(both.FindKey(3), nullptr);   // taken back out of the key index
    EXPECT_EQ(both.KeyIndex()->Count(), 2);
    both.Remove(&a);
    EXPECT_EQ(both.FindKey(1), nullptr);
    EXPECT_EQ(both.FindKey(2), &b);
    EXPECT_EQ(both.KeyIndex()->Count(), 1);
}

TEST(TzrListIndex, OnlyAMainIndexMakesPairs)
{
    TzrIntegerKeyIndex secondary(false);
    EXPECT_THROW(secondary.AddToIndex(1, nullptr), EzrIndexedListError);
    try {
        secondary.AddToIndex(1, nullptr);
    } catch (const EzrIndexedListError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("This overloaded function can be used only with main index."));
    }
    secondary.AddPairToIndex({4, nullptr});
    EXPECT_EQ(secondary.FindKeyIndex(4), 0);
}

// Adds wait unordered until positions are asked for; every read sees them in key order and every
// duplicate is refused, whether its twin waits or is already placed.
TEST(TzrListIndex, AddsInAnyOrderReadInKeyOrder)
{
    TzrIntegerKeyIndex index;
    std::map<std::int64_t, void *> model;
    std::mt19937 random(3);
    int values[64] = {};
    for (int step = 0; step < 2000; ++step) {
        const std::int64_t key = std::int64_t(random() % 200) - 100;
        void *value = &values[random() % 64];
        switch (random() % 4) {
        case 0:
        case 1:
            if (model.count(key)) {
                EXPECT_THROW(index.AddToIndex(key, value), EzrIndexedListError);
            } else {
                index.AddToIndex(key, value);
                model[key] = value;
            }
            break;
        case 2:
            index.Remove(key);
            model.erase(key);
            break;
        default:
            EXPECT_EQ(index.Find(key), model.count(key) ? model[key] : nullptr) << key;
            if (step % 16 == 0) {   // positions: everything placed, in order
                ASSERT_EQ(index.Count(), int(model.size()));
                int position = 0;
                for (const auto &[k, v] : model) {
                    EXPECT_EQ(index.Items(position).Key, k);
                    EXPECT_EQ(index.Items(position).Value, v);
                    ++position;
                }
                EXPECT_EQ(index.FindKeyIndex(key), model.count(key) ? int(std::distance(model.begin(), model.find(key))) : -1);
            }
        }
        ASSERT_EQ(index.Count(), int(model.size()));
    }
}

TEST(TzrDelayedExecution, RunsQueuedCallsWhileEnabled)
{
    int runs = 0;
    QObject *sender = nullptr;
    TzrDelayedExecution delayed;
    delayed.SetOnExecute([&](QObject *s) { ++runs; sender = s; });
    EXPECT_EQ(runs, 0);   // not before the event loop gets there
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sender, &delayed);

    delayed.Execute();
    delayed.Execute();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 3);   // calls are not merged

    delayed.Execute();
    delayed.SetEnabled(false);   // disabling after posting suppresses the run
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 3);
    delayed.Execute();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 3);
    delayed.SetEnabled(true);   // enabling runs once
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 4);
}

TEST(TzrDelayedExecution, DestroyedBeforeDeliveryAndFailingHandler)
{
    int runs = 0;
    {
        TzrDelayedExecution delayed;
        delayed.SetOnExecute([&](QObject *) { ++runs; });
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);

    TestSupport::LogCapture log;
    TzrDelayedExecution failing;
    failing.SetOnExecute([&](QObject *) {
        ++runs;
        throw std::runtime_error("handler failed");
    });
    QCoreApplication::processEvents();
    failing.Execute();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);   // still usable after an error
    EXPECT_TRUE(log.Text().contains(QStringLiteral("handler failed")));
}
