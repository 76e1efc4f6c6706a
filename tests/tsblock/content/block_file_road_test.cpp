// The road of a block-file open with the module loaded as the host loads it: the handle, the
// pool reused by file time, names through the cache, a document opened for the file, the limit
// and the end of the module.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/content/side_db_pool.h"

#include <gtest/gtest.h>

namespace {
using Names = std::vector<std::string>;

int runCommand(const char16_t* name, const TsString& answers) {
    TsEdInput::instance().clear();
    TsEdInput::instance().pushLine(answers);
    int rc = tsedRunCommand(name);
    TsEdInput::instance().clear();
    return rc;
}

Names blocksOf(const TsString& path) {
    TsDbObjectIdArray ids;
    TsContentUtils::getDwgBlocks(path, TsString(), ids);
    return tsTestBlockNames(ids);
}
}  // namespace

TEST(BlockFileRoad, FromTheHandleToTheEndOfTheModule) {
    ASSERT_TRUE(tsTestLoadModule());
    TsApDocumentManager* dm = tsDocManagerPtr();
    dm->newDocument();
    std::string folder = tsTestMakeFolder("road");
    TsString lib = tsTestWriteBlockFile(folder + "/lib.dwg", {"Chair", "Table", "Lamp"});
    TsDbCounters& counters = tsdbCounters();

    // First open: read once; the blocks and their properties come from the same database.
    std::uint64_t reads = counters.filesRead;
    EXPECT_EQ(blocksOf(lib), (Names{"Chair", "Table", "Lamp"}));
    bool explodable, uniform, dynamic, annotative;
    TsDb::UnitsValue units;
    std::uint64_t tables = counters.blockTablesOpened;
    ASSERT_TRUE(TsContentUtils::getBlockInformation(lib, u"lamp", explodable, uniform, dynamic, annotative, units));
    ASSERT_TRUE(TsContentUtils::getBlockInformation(lib, u"CHAIR", explodable, uniform, dynamic, annotative, units));
    EXPECT_EQ(counters.blockTablesOpened, tables + 1);  // one rebuild serves both names
    EXPECT_EQ(counters.filesRead, reads + 1);
    EXPECT_EQ(TsDbSideDbPool::pool().entryState(lib), TsDbSideDbPool::kOpenedAsSideDb);

    // The file changes: read again, and the new block is there.
    tsTestWriteBlockFile(lib.toUtf8(), {"Chair", "Table", "Lamp", "Sofa"}, kTestT0 + kTestSecond);
    EXPECT_EQ(blocksOf(lib).back(), "Sofa");
    EXPECT_EQ(counters.filesRead, reads + 2);

    // Opened as a document, the file's blocks are the document's, changes included.
    ASSERT_EQ(runCommand(u"OPEN", lib), TsRt::Normal);
    TsApDocument* doc = dm->curDocument();
    ASSERT_EQ(doc->fileName(), lib);
    EXPECT_EQ(TsDbSideDbPool::pool().entryState(lib), TsDbSideDbPool::kOpenedInDoc);
    TsDbDrawingBuilder(doc->database()).block(u"Rug");
    EXPECT_EQ(blocksOf(lib).back(), "Rug");
    {
        TsDbReuseableDatabasePtr db(lib);
        EXPECT_EQ(db.get(), doc->database());
        EXPECT_FALSE(db.isFromPool());
    }
    // Closing it brings the drawings down to one: the pool empties.
    dm->closeDocument(doc);
    EXPECT_EQ(TsDbSideDbPool::pool().entryCount(), 0u);
    EXPECT_EQ(blocksOf(lib).size(), 4u);  // the file as saved: no rug

    // The limit, through its variable.
    for (int i = 0; i < 4; ++i) blocksOf(tsTestWriteBlockFile(folder + "/x" + std::to_string(i) + ".dwg", {"X"}));
    ASSERT_EQ(tsedSetVar(u"*CACHEMAXBLOCKSIDEDB", TsVarValue::ofShort(2)), TsRt::Normal);
    EXPECT_EQ(TsDbSideDbPool::pool().entryCount(), 2u);

    // The module goes: the pool no longer follows the host, and the name cache is gone.
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_FALSE(TsDwgBlockNamesDataManager::exists());
    EXPECT_EQ(TsDbSideDbPool::pool().entryCount(), 0u);
    blocksOf(lib);
    ASSERT_NE(dm->openDocument(lib), nullptr);
    tsedSetVar(u"*CACHEMAXBLOCKSIDEDB", TsVarValue::ofShort(0));
    EXPECT_EQ(TsDbSideDbPool::pool().entryState(lib), TsDbSideDbPool::kOpenedAsSideDb);
}
