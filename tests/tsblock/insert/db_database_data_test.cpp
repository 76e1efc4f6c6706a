/*
 * Checks a store that keeps one value for each database. getData makes an empty value the first
 * time it sees a database and returns the same object afterwards; the destroy notice for that
 * database drops the value. The holder hears those notices as a reactor on the event service, so
 * the tests create and destroy databases to drive it and compare reactor counts to see it join and
 * leave.
 */
#include "host/db/database.h"
#include "host/ed/shell.h"
#include "host/rx/event.h"
#include "tsblock/insert/db_database_data.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace {

TsRxEvent* events() { return TsRxEvent::cast(tsrxSysRegistry()->at(u"TsRxEvent")); }

// Counts how many of its kind are alive.
struct Counted {
    static int alive;
    int value = 0;
    Counted() { ++alive; }
    Counted(const Counted&) = delete;
    ~Counted() { --alive; }
};
int Counted::alive = 0;

}  // namespace

TEST(DatabaseData, OneValuePerDatabaseDroppedWhenTheDatabaseGoes) {
    TsDbDatabaseData<std::set<long long>> holder;
    auto first = std::make_unique<TsDbDatabase>();
    auto second = std::make_unique<TsDbDatabase>();
    std::set<long long>& a = holder.getData(first.get());
    EXPECT_TRUE(a.empty());
    a.insert(42);
    EXPECT_EQ(&holder.getData(first.get()), &a);
    EXPECT_NE(&holder.getData(second.get()), &a);
    EXPECT_TRUE(holder.getData(second.get()).empty());
    // The address of a value holds while other databases come and go.
    for (int i = 0; i < 20; ++i) {
        // passing dies at the end of each round and takes its value with it, so twenty insertions
        // still leave a count of 2.
        TsDbDatabase passing;
        holder.getData(&passing).insert(i);
    }
    EXPECT_EQ(holder.databaseCount(), 2u);
    EXPECT_EQ(&holder.getData(first.get()), &a);
    EXPECT_EQ(a.count(42), 1u);

    first.reset();
    EXPECT_EQ(holder.databaseCount(), 1u);
    EXPECT_TRUE(holder.hasData(second.get()));
    // A destroy notice for a database never seen changes nothing.
    TsDbDatabase unseen;
    events()->fireDatabaseToBeDestroyed(&unseen);
    EXPECT_EQ(holder.databaseCount(), 1u);
    EXPECT_FALSE(holder.hasData(&unseen));
}

TEST(DatabaseData, ANewDatabaseAtAReusedAddressStartsEmpty) {
    TsDbDatabaseData<std::map<long long, long long>> holder;
    alignas(TsDbDatabase) unsigned char storage[sizeof(TsDbDatabase)];
    // Building both databases in one buffer forces the same address, and so the same key. A value
    // that outlived the first database would show up as the entry for 7.
    auto* db = new (storage) TsDbDatabase();
    holder.getData(db)[7] = 1700000000;
    db->~TsDbDatabase();
    auto* again = new (storage) TsDbDatabase();
    ASSERT_EQ(static_cast<void*>(again), static_cast<void*>(db));
    EXPECT_TRUE(holder.getData(again).empty());
    again->~TsDbDatabase();
    EXPECT_EQ(holder.databaseCount(), 0u);
}

TEST(DatabaseData, TheHolderLeavesTheEventServiceOnceWithItsValues) {
    tsHostShell().startup(TsHostRole::Shell);
    TsRxEventReactor other;
    events()->addReactor(&other);
    // Taken after other has joined, so the holder alone accounts for the difference of one.
    const size_t before = events()->reactorCount();
    TsDbDatabase db;
    {
        std::unique_ptr<TsDbDatabaseData<Counted>> owner;
        TsDbDatabaseData<Counted>& holder = tsDbDatabaseDataOf(owner);
        EXPECT_EQ(&tsDbDatabaseDataOf(owner), &holder);  // made once
        EXPECT_TRUE(events()->hasReactor(&holder));
        EXPECT_EQ(events()->reactorCount(), before + 1);
        holder.getData(&db).value = 3;
        // Null gets a value of its own, which with the one for db makes two alive.
        holder.getData(nullptr);
        EXPECT_EQ(Counted::alive, 2);
        owner.reset();  // as the module does at unload
        EXPECT_EQ(Counted::alive, 0);
        EXPECT_EQ(events()->reactorCount(), before);
        // A second holder after the first is a fresh one.
        EXPECT_EQ(tsDbDatabaseDataOf(owner).databaseCount(), 0u);
    }
    EXPECT_EQ(events()->reactorCount(), before);
    EXPECT_TRUE(events()->hasReactor(&other));
    events()->removeReactor(&other);
}
