// The block-name cache of each database: look-ups ignoring case, rebuilds, misses, the model
// space, forgotten names, and maps that go with their databases.

#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/reuseable_database_ptr.h"

#include <gtest/gtest.h>

namespace {

std::uint64_t tablesOpened() { return tsdbCounters().blockTablesOpened; }

TsDbObjectId recordNamed(TsDbDatabase* db, const TsString& name) {
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    TsDbObjectId id;
    table->getAt(name, id);
    return id;
}

}  // namespace

TEST(BlockNameCache, NamesIgnoreCaseAndTheTableIsOpenedOnce) {
    tsTestStartHost();
    TsDbDatabase db;
    tsTestAddBlocks(&db, {"Door", "Window"});
    TsDbObjectId door = recordNamed(&db, u"Door"), window = recordNamed(&db, u"Window");
    std::uint64_t before = tablesOpened();
    EXPECT_EQ(findBlockIdByName(u"door", &db, true), door);
    EXPECT_EQ(findBlockIdByName(u"DOOR", &db, true), door);
    EXPECT_EQ(findBlockIdByName(u"Window", &db, false), window);
    EXPECT_EQ(tablesOpened(), before + 1);
    // A rebuild enters every record lowered, layouts included; the model space is found by its
    // usual spelling without opening the table again.
    auto& map = TsDwgBlockNamesDataManager::getBlockNameMap(&db);
    EXPECT_EQ(map.begin()->first, TsString(u"*model_space"));
    EXPECT_EQ(findModelSpaceBlockId(&db), db.modelSpaceId());
    EXPECT_EQ(tablesOpened(), before + 1);
}

TEST(BlockNameCache, MissesRebuildsAndAnonymousNames) {
    tsTestStartHost();
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId anonymous = b.block(u"*U");
    TsDbObjectId plain = b.block(u"Plain");
    TsString anonymousName = static_cast<TsDbBlockTableRecord*>(anonymous.object())->getName();

    // Without a rebuild the one-name query leaves anonymous and reserved blocks out.
    std::uint64_t before = tablesOpened();
    EXPECT_TRUE(findBlockIdByName(anonymousName, &db, false).isNull());
    EXPECT_TRUE(findBlockIdByName(u"*Model_Space", &db, false).isNull());
    EXPECT_TRUE(findBlockIdByName(u"Missing", &db, false).isNull());
    EXPECT_TRUE(findBlockIdByName(u"Missing", &db, false).isNull());
    EXPECT_EQ(tablesOpened(), before + 4);  // a miss is never remembered
    EXPECT_TRUE(TsDwgBlockNamesDataManager::getBlockNameMap(&db).empty());
    EXPECT_EQ(findBlockIdByName(u"plain", &db, false), plain);
    EXPECT_EQ(TsDwgBlockNamesDataManager::getBlockNameMap(&db).size(), 1u);  // a hit is

    EXPECT_EQ(findBlockIdByName(anonymousName, &db, true), anonymous);
    EXPECT_TRUE(findBlockIdByName(u"Missing", &db, true).isNull());

    // An empty name or no database answers null without making a map.
    TsDbDatabase other;
    EXPECT_TRUE(findBlockIdByName(TsString(), &other, true).isNull());
    EXPECT_TRUE(findBlockIdByName(u"Plain", nullptr, true).isNull());
    EXPECT_TRUE(findModelSpaceBlockId(nullptr).isNull());
    EXPECT_FALSE(TsDwgBlockNamesDataManager::getBlockNameMap(&db).empty());
}

TEST(BlockNameCache, ARenamedBlockAndForgottenNames) {
    tsTestStartHost();
    TsDbDatabase db;
    tsTestAddBlocks(&db, {"Old"});
    TsDbObjectId block = findBlockIdByName(u"Old", &db, true);
    ASSERT_TRUE(block.isValid());
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(block, TsDb::kForWrite);
        btr->setName(u"New");
    }
    // The map keeps what it learnt until the name is forgotten.
    EXPECT_EQ(findBlockIdByName(u"old", &db, false), block);
    eraseCachedBlockName(u"OLD", &db);
    EXPECT_TRUE(findBlockIdByName(u"Old", &db, true).isNull());
    EXPECT_EQ(findBlockIdByName(u"new", &db, true), block);
    // Entries made directly (as the tracking reactors do) are found too.
    TsDbObjectId added = TsDbDrawingBuilder(&db).block(u"Added");
    TsDwgBlockNamesDataManager::insertRecordName(added, TsDwgBlockNamesDataManager::getBlockNameMap(&db));
    std::uint64_t before = tablesOpened();
    EXPECT_EQ(findBlockIdByName(u"ADDED", &db, false), added);
    EXPECT_EQ(tablesOpened(), before);
    TsDwgBlockNamesDataManager::insertRecordName(TsDbObjectId(), TsDwgBlockNamesDataManager::getBlockNameMap(&db));
}

TEST(BlockNameCache, TheModelSpaceIsAskedForOnce) {
    tsTestStartHost();
    TsDbDatabase db;
    std::uint64_t before = tablesOpened();
    EXPECT_EQ(findModelSpaceBlockId(&db), db.modelSpaceId());
    EXPECT_EQ(findModelSpaceBlockId(&db), db.modelSpaceId());
    EXPECT_EQ(tablesOpened(), before + 1);
    // A database without tables has no model space, and nothing is stored.
    TsDbDatabase bare(false, true);
    EXPECT_TRUE(findModelSpaceBlockId(&bare).isNull());
    EXPECT_TRUE(TsDwgBlockNamesDataManager::getBlockNameMap(&bare).empty());
}

TEST(BlockNameCache, TheComparatorFoldsCase) {
    TsDwgBlockNamesDataManager::BlockNameToIdMapComparator less;
    struct Case {
        const char* a;
        const char* b;
        bool aBeforeB, bBeforeA;
    };
    const Case cases[] = {
        {"", "a", true, false},          {"door", "DOOR", false, false}, {"Door", "Doors", true, false},
        {"a", "B", true, false},         {"_x", "a", true, false},       {"\xC3\x84rmel", "\xC3\xA4rmel", false, false},
        {"\xC3\xA4", "z", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(less(TsString(c.a), TsString(c.b)), c.aBeforeB) << c.a << " " << c.b;
        EXPECT_EQ(less(TsString(c.b), TsString(c.a)), c.bBeforeA) << c.a << " " << c.b;
    }
}

TEST(BlockNameCache, AMapGoesWithItsDatabase) {
    tsTestStartHost();
    std::string folder = tsTestMakeFolder("names");
    TsString f = tsTestWriteBlockFile(folder + "/lib.dwg", {"Chair"});
    TsDbObjectId chair;
    {
        TsDbReuseableDatabasePtr db(f);
        chair = findBlockIdByName(u"chair", db, true);
        ASSERT_TRUE(chair.isValid());
    }
    // The file changes: the pool reads it again into a new database, whose map starts empty;
    // the old id is not handed out again.
    tsTestWriteBlockFile(f.toUtf8(), {"Chair", "Table"}, kTestT0 + kTestSecond);
    TsDbReuseableDatabasePtr db(f);
    std::uint64_t before = tablesOpened();
    TsDbObjectId again = findBlockIdByName(u"chair", db, true);
    EXPECT_EQ(tablesOpened(), before + 1);
    EXPECT_TRUE(again.isValid());
    EXPECT_NE(again, chair);
    EXPECT_FALSE(chair.isValid());

    auto* local = new TsDbDatabase();
    findModelSpaceBlockId(local);
    ASSERT_TRUE(TsDwgBlockNamesDataManager::exists());
    delete local;
    TsDbDatabase fresh;
    EXPECT_TRUE(TsDwgBlockNamesDataManager::getBlockNameMap(&fresh).empty());
}

TEST(BlockNameCache, TheHolderLeavesWithTheModule) {
    tsTestStartHost();
    size_t reactors = tsrxEvent()->reactorCount();
    ASSERT_TRUE(tsTestLoadModule());
    TsDbDatabase db;
    findModelSpaceBlockId(&db);
    EXPECT_TRUE(TsDwgBlockNamesDataManager::exists());
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_FALSE(TsDwgBlockNamesDataManager::exists());
    EXPECT_EQ(tsrxEvent()->reactorCount(), reactors);
}
