// The block data cache: least-recently-used eviction by file, entries replaced when a block's
// modify time changes, capacity changes, and the blocks' questions answered through it.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_data_cache.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_tree.h"
#include "tsblock/content/content_utils.h"

#include <gtest/gtest.h>

namespace {

using Key = TsContentBlockDataCache::CacheKey;
using Data = TsContentBlockDataCache::CacheData;

TsString file(int i) { return TsString::format(u"/lib/f%d.dwg", i); }

std::vector<TsString> recency(const TsContentBlockDataCache& cache) {
    return std::vector<TsString>(cache.recency().begin(), cache.recency().end());
}

const Data kDynamic{true, false, true, false, TsDb::kUnitsMillimeters};

class BlockDataCache : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        m_folder = tsTestMakeFolder("cache");
    }
    std::string m_folder;
};

}  // namespace

TEST_F(BlockDataCache, TheLeastRecentlyUsedFileGoesWithAllItsBlocks) {
    TsContentBlockDataCache cache;
    EXPECT_EQ(cache.capacity(), 100);  // BLOCKMRULIST 50 + 50
    for (int i = 0; i < 100; ++i) {
        cache.insert({file(i), u"A", 1}, kDynamic);
        cache.insert({file(i), u"B", 1}, kDynamic);
    }
    EXPECT_EQ(cache.fileCount(), 100u);
    Data d;
    // A look-up that finds the file but not the block still counts as a use of the file.
    EXPECT_FALSE(cache.lookup({file(0), u"Missing", 1}, d));
    EXPECT_EQ(d, Data());
    EXPECT_FALSE(cache.lookup({u"/lib/uncached.dwg", u"A", 1}, d));  // changes no order
    EXPECT_EQ(cache.recency().back(), file(0));
    cache.insert({file(100), u"A", 1}, kDynamic);  // the 101st file
    EXPECT_EQ(cache.fileCount(), 100u);
    EXPECT_FALSE(cache.lookup({file(1), u"A", 1}, d));
    EXPECT_FALSE(cache.lookup({file(1), u"B", 1}, d));
    EXPECT_TRUE(cache.lookup({file(0), u"A", 1}, d));
    EXPECT_EQ(d, kDynamic);
    EXPECT_TRUE(cache.lookup({file(100), u"A", 1}, d));
}

TEST_F(BlockDataCache, EntriesAreReplacedAndRemoved) {
    TsContentBlockDataCache cache;
    Data d;
    cache.insert({u"/a.dwg", u"Door", 1}, kDynamic);
    cache.insert({u"/a.dwg", u"door", 1}, Data());  // names are told apart by case
    cache.insert({u"/a.dwg", u"Door", 2}, Data{false, true, false, true, TsDb::kUnitsInches});
    EXPECT_FALSE(cache.lookup({u"/a.dwg", u"Door", 1}, d));  // the older time is gone
    EXPECT_TRUE(cache.lookup({u"/a.dwg", u"Door", 2}, d));
    EXPECT_EQ(d.insUnits, TsDb::kUnitsInches);
    EXPECT_TRUE(cache.lookup({u"/a.dwg", u"door", 1}, d));
    EXPECT_FALSE(cache.lookup({u"/A.dwg", u"Door", 2}, d));  // paths exactly

    cache.insert({u"/b.dwg", u"Only", 1}, kDynamic);
    EXPECT_EQ(recency(cache), (std::vector<TsString>{u"/a.dwg", u"/b.dwg"}));
    cache.remove({u"/a.dwg", u"Door", 99});  // every time of the name
    EXPECT_FALSE(cache.lookup({u"/a.dwg", u"Door", 2}, d));
    EXPECT_EQ(cache.fileCount(), 2u);
    cache.remove({u"/b.dwg", u"Only", 0});  // its last block: the file leaves
    EXPECT_EQ(cache.fileCount(), 1u);
    EXPECT_EQ(recency(cache), (std::vector<TsString>{u"/a.dwg"}));
    cache.insert({u"/b.dwg", u"Only", 1}, kDynamic);
    EXPECT_EQ(recency(cache), (std::vector<TsString>{u"/a.dwg", u"/b.dwg"}));  // new, at the back
    cache.remove({u"/c.dwg", u"X", 0});  // not cached: nothing
    EXPECT_EQ(cache.fileCount(), 2u);
}

TEST_F(BlockDataCache, CapacityChanges) {
    TsContentBlockDataCache cache;
    for (int i = 0; i < 5; ++i) cache.insert({file(i), u"A", 1}, kDynamic);
    cache.setCapacity(3);  // evicts from the front at once
    EXPECT_EQ(recency(cache), (std::vector<TsString>{file(2), file(3), file(4)}));
    cache.setCapacity(10);  // raising evicts nothing
    EXPECT_EQ(cache.fileCount(), 3u);
    // Never below one file: the file being inserted stays until its entry is stored.
    cache.setCapacity(-40);
    EXPECT_EQ(cache.capacity(), 1);
    cache.insert({file(9), u"A", 1}, kDynamic);
    Data d;
    EXPECT_TRUE(cache.lookup({file(9), u"A", 1}, d));
    EXPECT_EQ(cache.fileCount(), 1u);
}

TEST_F(BlockDataCache, TheBoundFollowsBlockMruListAtCreationAndIsAtLeastOne) {
    ASSERT_EQ(tsedSetVar(u"BLOCKMRULIST", TsVarValue::ofShort(-80)), TsRt::Normal);
    TsContentBlockDataCache& cache = tsBlockDataCacheInstance();
    EXPECT_EQ(cache.capacity(), 1);
    tsedSetVar(u"BLOCKMRULIST", TsVarValue::ofShort(3));
    TsContentBlockDataCache three;
    EXPECT_EQ(three.capacity(), 53);
}

TEST_F(BlockDataCache, BlocksAnswerFromTheCacheAndOpenTheFileOnlyOnAMiss) {
    TsString path = tsTestWriteBlockFile(m_folder + "/door.dwg", {"Door"}, kTestT0);
    TsContentBlock door(path, u"Door");
    TsContentBlockDataCache& cache = tsBlockDataCacheInstance();
    const std::uint64_t before = tsdbCounters().filesRead;
    EXPECT_TRUE(door.explodable());
    EXPECT_FALSE(door.isDynamic());
    EXPECT_EQ(door.insunits(), TsDb::kUnitsUndefined);
    EXPECT_EQ(tsdbCounters().filesRead - before, 1u);
    Data d;
    EXPECT_TRUE(cache.lookup({path, u"Door", kTestT0 / kTestSecond, tsPalFileVersion(path)}, d));  // by seconds
    EXPECT_FALSE(cache.lookup({path, u"Door", kTestT0 / kTestSecond}, d));  // an entry is of one version of the file

    // The block is redefined: its time moves on, the next query misses, and the entry is replaced.
    {
        TsDbDatabase db;
        tsTestAddBlocks(&db, {"Door"});
        TsDbObjectPointer<TsDbBlockTableRecord> btr(findBlockIdByName(u"Door", &db, true), TsDb::kForWrite);
        btr->setExplodable(false);
        btr->setBlockInsertUnits(TsDb::kUnitsMeters);
        btr.close();
        ASSERT_EQ(db.saveAs(path), Tsro::eOk);
        tsPalSetFileWriteTime(path, kTestT0 + kTestSecond);
    }
    EXPECT_FALSE(door.explodable());
    EXPECT_EQ(door.insunits(), TsDb::kUnitsMeters);
    EXPECT_FALSE(cache.lookup({path, u"Door", kTestT0 / kTestSecond}, d));
    EXPECT_TRUE(cache.lookup({path, u"Door", kTestT0 / kTestSecond + 1, tsPalFileVersion(path)}, d));

    // Saved again within one tick of the clock: the same time, but another file.
    {
        TsDbDatabase db;
        tsTestAddBlocks(&db, {"Door"});
        TsDbObjectPointer<TsDbBlockTableRecord> btr(findBlockIdByName(u"Door", &db, true), TsDb::kForWrite);
        btr->setBlockInsertUnits(TsDb::kUnitsFeet);
        btr.close();
        ASSERT_EQ(db.saveAs(path), Tsro::eOk);
        tsPalSetFileWriteTime(path, kTestT0 + kTestSecond);
    }
    EXPECT_EQ(door.insunits(), TsDb::kUnitsFeet);
    EXPECT_TRUE(door.explodable());

    // A file that no longer exists: every flag false, units 0, nothing cached.
    TsString gone(m_folder + "/gone.dwg");
    TsContentBlock lost(gone, u"Door");
    EXPECT_FALSE(lost.explodable());
    EXPECT_EQ(lost.insunits(), TsDb::kUnitsUndefined);
    EXPECT_FALSE(cache.lookup({gone, u"Door", 0}, d));
    const size_t files = cache.fileCount();
    EXPECT_FALSE(lost.uniformScale());
    EXPECT_EQ(cache.fileCount(), files);
}

TEST_F(BlockDataCache, BlocksOfTheCurrentDrawing) {
    // Without a working drawing nothing is answered and nothing is cached.
    TsContentBlock current(TsString(), u"Door");
    EXPECT_FALSE(current.explodable());
    TsContentBlockDataCache& cache = tsBlockDataCacheInstance();
    EXPECT_EQ(cache.fileCount(), 0u);

    TsString path = tsTestWriteBlockFile(m_folder + "/host.dwg", {"Door"});
    TsApDocument* doc = tsDocManagerPtr()->openDocument(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(current.explodable());
    // Cached under the drawing's file name, with the time of the empty path.
    Data d;
    EXPECT_TRUE(cache.lookup({path, u"Door", TsContentUtils::getBlockModifyTime(TsString(), u"Door")}, d));
    EXPECT_TRUE(d.explodable);
    EXPECT_FALSE(cache.lookup({TsString(), u"Door", 0}, d));

    // The drawing as a whole: its model space's flags and the drawing's own units.
    doc->database()->setInsunits(TsDb::kUnitsFeet);
    TsContentBlock whole(path, TsString());
    EXPECT_EQ(whole.insunits(), TsDb::kUnitsFeet);
}

TEST_F(BlockDataCache, FillingFromALiveBlock) {
    TsDbDatabase db;
    tsTestAddBlocks(&db, {"Door"});
    TsDbObjectId door = findBlockIdByName(u"Door", &db, true);
    TsContentBlockDataCache& cache = tsBlockDataCacheInstance();
    struct Probe : TsContentBlock {
        using TsContentBlock::fillBlockDataCache;
    };
    Key key{u"/side.dwg", u"Door", 5};
    cache.insert(key, kDynamic);
    Probe::fillBlockDataCache(key, door);  // a hit changes nothing
    Data d;
    ASSERT_TRUE(cache.lookup(key, d));
    EXPECT_EQ(d, kDynamic);
    Key fresh{u"/side.dwg", u"Door", 6};
    Probe::fillBlockDataCache(fresh, door);
    ASSERT_TRUE(cache.lookup(fresh, d));
    EXPECT_EQ(d, (Data{false, false, true, false, TsDb::kUnitsUndefined}));
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(door, TsDb::kForWrite);
        btr->erase();
    }
    Key erased{u"/erased.dwg", u"Door", 1};
    Probe::fillBlockDataCache(erased, door);
    EXPECT_FALSE(cache.lookup(erased, d));
}
