// The side-database pool: reuse by file time, the limit and its variable, files open as
// documents, the extension rules, databases handed over by other modules, and databases that
// stay alive while they are held.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_identity.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/content/side_db_pool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

using State = TsDbSideDbPool::OpenState;
constexpr State kSide = TsDbSideDbPool::kOpenedAsSideDb;
constexpr State kInDoc = TsDbSideDbPool::kOpenedInDoc;

class SideDbPool : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        m_folder = tsTestMakeFolder("pool");
    }
    TsDbSideDbPool& pool() { return TsDbSideDbPool::pool(); }
    TsString file(const std::string& name, const std::vector<std::string>& blocks = {"A"},
                  std::int64_t time = kTestT0) {
        return tsTestWriteBlockFile(m_folder + "/" + name, blocks, time);
    }
    TsDbDatabase* open(const TsString& path, Tsro::ErrorStatus* statusOut = nullptr) {
        Tsro::ErrorStatus es = Tsro::eNotApplicable;
        TsDbDatabase* db = pool().openDb(path, kSide, es);
        if (statusOut) *statusOut = es;
        return db;
    }
    static std::uint64_t reads() { return tsdbCounters().filesRead; }
    std::string m_folder;
};

// Notes every database that goes.
struct DestroyedDatabases : TsRxEventReactor {
    DestroyedDatabases() { tsrxEvent()->addReactor(this); }
    ~DestroyedDatabases() override { tsrxEvent()->removeReactor(this); }
    void databaseToBeDestroyed(TsDbDatabase* db) override { gone.push_back(db); }
    bool saw(const TsDbDatabase* db) const { return std::find(gone.begin(), gone.end(), db) != gone.end(); }
    std::vector<TsDbDatabase*> gone;
};

}  // namespace

TEST_F(SideDbPool, ReusedWhileTheFileTimeStaysAndReadAgainWhenItChanges) {
    TsString f = file("door.dwg", {"Door"});
    std::uint64_t before = reads();
    Tsro::ErrorStatus es;
    TsDbDatabase* first = open(f, &es);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(es, Tsro::eOk);
    EXPECT_EQ(open(f, &es), first);
    EXPECT_EQ(es, Tsro::eOk);
    EXPECT_EQ(reads(), before + 1);  // read once
    EXPECT_EQ(pool().entryState(f), kSide);
    EXPECT_EQ(first->fileName(), f);

    // One unit of the platform's file time is within the tolerance; two are a change. (A time
    // recorded by a writer: touching the file itself moves its change time, which is a change.)
    {
        TsFileModTimeCacheEnabler scope;
        TsFileModTime::getFileModifyTime(f);
        TsFileModTime::setFileModifyTime(f, kTestT0 + 1);
        EXPECT_EQ(open(f), first);
        EXPECT_EQ(reads(), before + 1);
        TsFileModTime::setFileModifyTime(f, kTestT0 + 2);
        EXPECT_NE(open(f), nullptr);
        EXPECT_EQ(reads(), before + 2);
    }
    first = open(f);  // as the file itself says again
    before = reads();
    DestroyedDatabases gone;
    tsTestWriteBlockFile(f.toUtf8(), {"Door", "Window"}, kTestT0 + 2);
    TsDbDatabase* second = open(f, &es);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(es, Tsro::eOk);
    EXPECT_EQ(reads(), before + 1);  // read again
    EXPECT_TRUE(gone.saw(first));
    EXPECT_TRUE(findBlockIdByName(u"window", second, true).isValid());

    // A re-read that fails leaves no entry.
    tsTestWriteFile(f.toUtf8(), "0\nSECTION\n2\nENTITIES\n0\nLINE\n");
    tsPalSetFileWriteTime(f, kTestT0 + 10 * kTestSecond);
    EXPECT_EQ(open(f, &es), nullptr);
    EXPECT_NE(es, Tsro::eOk);
    EXPECT_FALSE(pool().hasEntry(f));
    EXPECT_TRUE(gone.saw(second));
}

TEST_F(SideDbPool, ARewriteWithinOneTickOfTheClockIsReadAgain) {
    // The host's save makes a new file; the clock may not have moved since the last one.
    TsString f = file("tick.dwg", {"First"});
    TsDbDatabase* first = open(f);
    ASSERT_NE(first, nullptr);
    tsTestWriteBlockFile(f.toUtf8(), {"Second"}, kTestT0);  // the same time to the nanosecond
    ASSERT_EQ(tsPalFileWriteTime(f), kTestT0);
    TsDbDatabase* second = open(f);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(findBlockIdByName(u"Second", second, true).isValid());
    // Rewrites as fast as they come, without touching the times: each one is seen.
    for (int i = 0; i < 20; ++i) {
        TsDbDatabase db;
        tsTestAddBlocks(&db, {"R" + std::to_string(i)});
        ASSERT_EQ(db.saveAs(f), Tsro::eOk);
        TsDbDatabase* now = open(f);
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(findBlockIdByName(TsString("R" + std::to_string(i)), now, true).isValid()) << i;
    }
    // An edit in place that puts the old time back still moves the change time.
    std::uint64_t before = reads();
    open(f);
    EXPECT_EQ(reads(), before);
    std::string bytes = tsTestReadFile(f.toUtf8());
    const std::int64_t written = tsPalFileWriteTime(f);
    {
        FILE* out = std::fopen(f.toUtf8().c_str(), "r+");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    struct timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
    tsPalSetFileWriteTime(f, written);
    open(f);
    EXPECT_EQ(reads(), before + 1);
}

TEST_F(SideDbPool, TheLeastRecentlyUsedGoFirst) {
    std::vector<TsString> files;
    for (int i = 0; i < 11; ++i) files.push_back(file("f" + std::to_string(i) + ".dwg"));
    EXPECT_EQ(pool().maxCount(), 10u);
    for (int i = 0; i < 10; ++i) ASSERT_NE(open(files[i]), nullptr);
    open(files[0]);  // f0 is the most recent now; f1 the least
    open(files[10]);
    EXPECT_TRUE(pool().hasEntry(files[0]));
    EXPECT_FALSE(pool().hasEntry(files[1]));
    EXPECT_EQ(pool().entryCount(), 10u);
    std::uint64_t before = reads();
    open(files[1]);  // read again, evicting f2
    EXPECT_EQ(reads(), before + 1);
    EXPECT_FALSE(pool().hasEntry(files[2]));
    std::vector<TsString> order = pool().recencyOrder();
    ASSERT_EQ(order.size(), 10u);
    EXPECT_EQ(order.front(), files[3]);
    EXPECT_EQ(order.back(), files[1]);
    // getDb neither reads nor changes the order.
    EXPECT_NE(pool().getDb(files[3], kSide), nullptr);
    EXPECT_EQ(pool().getDb(files[3], kInDoc), nullptr);
    EXPECT_EQ(pool().getDb(files[2], kSide), nullptr);
    EXPECT_EQ(pool().recencyOrder(), order);
}

TEST_F(SideDbPool, TheLimitFollowsItsVariable) {
    std::vector<TsString> files;
    for (int i = 0; i < 8; ++i) files.push_back(file("v" + std::to_string(i) + ".dwg"));
    for (const TsString& f : files) open(f);
    ASSERT_EQ(tsedSetVar(u"*CACHEMAXBLOCKSIDEDB", TsVarValue::ofShort(3)), TsRt::Normal);
    EXPECT_EQ(pool().maxCount(), 3u);
    EXPECT_EQ(pool().recencyOrder(), (std::vector<TsString>{files[5], files[6], files[7]}));
    tsedSetVar(u"*CACHEMAXBLOCKSIDEDB", TsVarValue::ofShort(12));
    EXPECT_EQ(pool().entryCount(), 3u);  // raising evicts nothing
    // A negative value widens to a very large limit.
    tsedSetVar(u"*CACHEMAXBLOCKSIDEDB", TsVarValue::ofShort(-1));
    EXPECT_EQ(pool().maxCount(), static_cast<size_t>(-1));
    TsDbSideDbPool::setMaxCount(1);
    EXPECT_EQ(pool().recencyOrder(), (std::vector<TsString>{files[7]}));
}

TEST_F(SideDbPool, TheLimitReadAtTheStart) {
    tsedSetVar(u"*CACHEMAXBLOCKSIDEDB", TsVarValue::ofShort(2));
    EXPECT_EQ(pool().maxCount(), 2u);  // the pool is made after the variable was set
}

TEST_F(SideDbPool, FilesOpenAsDocuments) {
    TsString f = file("plan.dwg", {"Plan"});
    TsApDocumentManager* dm = tsDocManagerPtr();
    dm->newDocument();
    TsApDocument* doc = dm->openDocument(f);
    ASSERT_NE(doc, nullptr);
    Tsro::ErrorStatus es;
    std::uint64_t before = reads();
    EXPECT_EQ(open(f, &es), nullptr);
    EXPECT_EQ(es, Tsro::eInvalidInput);
    EXPECT_EQ(reads(), before);
    EXPECT_EQ(pool().entryState(f), kInDoc);  // a marker, not counted against the limit
    EXPECT_TRUE(pool().recencyOrder().empty());
    EXPECT_TRUE(pool().isAlreadyOpened(f));
    EXPECT_EQ(pool().getDb(f, kInDoc), nullptr);

    // A pooled file opened as a document: its database goes and a marker stays.
    TsString g = file("site.dwg", {"Site"});
    TsDbDatabase* pooled = open(g);
    ASSERT_NE(pooled, nullptr);
    DestroyedDatabases gone;
    TsApDocument* siteDoc = dm->openDocument(g);
    ASSERT_NE(siteDoc, nullptr);
    EXPECT_TRUE(gone.saw(pooled));
    EXPECT_EQ(pool().entryState(g), kInDoc);
    EXPECT_EQ(pool().switchToOpenedInDocState(g), kInDoc);
    EXPECT_EQ(pool().switchToOpenedInDocState(m_folder + "/none.dwg"), std::nullopt);
    dm->closeDocument(siteDoc);
    before = reads();
    EXPECT_NE(open(g), nullptr);  // the document is gone: read again
    EXPECT_EQ(reads(), before + 1);
    EXPECT_EQ(pool().entryState(g), kSide);

    // The document count falling to one empties the pool, markers included.
    EXPECT_EQ(dm->documentCount(), 2);
    dm->closeDocument(doc);
    EXPECT_EQ(pool().entryCount(), 0u);
    EXPECT_FALSE(pool().isAlreadyOpened(g));
    EXPECT_TRUE(pool().isAlreadyOpened(TsString()));  // a current document
    dm->closeAll();
    EXPECT_FALSE(pool().isAlreadyOpened(TsString()));
}

TEST_F(SideDbPool, ClosingGivesBackAndDropsOnlyMarkers) {
    TsString f = file("a.dwg"), g = file("b.dwg");
    open(f);
    pool().closeDb(f);
    EXPECT_EQ(pool().entryState(f), kSide);
    pool().switchToOpenedInDocState(f);
    pool().closeDb(f);
    EXPECT_FALSE(pool().hasEntry(f));
    open(g);
    pool().cleanup(g);
    EXPECT_FALSE(pool().hasEntry(g));
    EXPECT_TRUE(pool().recencyOrder().empty());
}

TEST_F(SideDbPool, OnlyDrawingFilesAreRead) {
    struct Case {
        std::string name;
        Tsro::ErrorStatus status;
    };
    const std::vector<Case> cases = {
        {"a.dwg", Tsro::eOk},   {"b.DWT", Tsro::eOk}, {"c.dws", Tsro::eOk}, {"d.dxf", Tsro::eOk},
        {"e.dxb", Tsro::eUnsupportedDrawingExtension}, {"noextension", Tsro::eUnsupportedDrawingExtension},
        {"f.txt", Tsro::eUnsupportedDrawingExtension},
    };
    for (const Case& c : cases) {
        TsString f = file(c.name);
        Tsro::ErrorStatus es;
        TsDbDatabase* db = open(f, &es);
        EXPECT_EQ(es, c.status) << c.name;
        EXPECT_EQ(db != nullptr, c.status == Tsro::eOk) << c.name;
        EXPECT_EQ(pool().hasEntry(f), c.status == Tsro::eOk) << c.name;
    }
    // A file that is not a drawing gives the reader's status and leaves nothing behind.
    tsTestWriteFile(m_folder + "/bad.dwg", std::string("AC1032\0\0\0binary", 15));
    Tsro::ErrorStatus es;
    EXPECT_EQ(open(TsString(m_folder + "/bad.dwg"), &es), nullptr);
    EXPECT_EQ(es, Tsro::eBinaryDwgFile);
    EXPECT_FALSE(pool().hasEntry(TsString(m_folder + "/bad.dwg")));
    EXPECT_EQ(open(TsString(m_folder + "/missing.dwg"), &es), nullptr);
    EXPECT_EQ(es, Tsro::eFileNotFound);
    EXPECT_EQ(pool().entryCount(), 4u);
}

TEST_F(SideDbPool, NamesThatDifferOnlyInCaseAreTwoFilesHere) {
    TsString upper = file("Door.dwg", {"Upper"});
    TsString lower = file("door.dwg", {"Lower"});
    ASSERT_FALSE(tsPalIsFile(TsString(m_folder + "/DOOR.dwg")));  // this file system tells case apart
    TsDbDatabase* u = open(upper);
    TsDbDatabase* l = open(lower);
    ASSERT_NE(u, nullptr);
    ASSERT_NE(l, u);
    EXPECT_EQ(pool().entryCount(), 2u);
    EXPECT_TRUE(findBlockIdByName(u"Upper", u, true).isValid());
    EXPECT_TRUE(findBlockIdByName(u"Lower", l, true).isValid());
    EXPECT_EQ(TsDbSideDbPool::getPoolKey(upper), upper);
    // A spelling that names no file is a miss, and does not disturb the files that exist.
    Tsro::ErrorStatus es;
    EXPECT_EQ(open(TsString(m_folder + "/DOOR.dwg"), &es), nullptr);
    EXPECT_EQ(es, Tsro::eFileNotFound);
    EXPECT_EQ(pool().getDb(lower, kSide), l);
    // The same file named once with '/' and once with '\' has two entries: nothing but case is
    // ever folded, and here not even that.
    EXPECT_NE(TsDbSideDbPool::getPoolKey(u"C:\\Lib\\Door.dwg"), TsDbSideDbPool::getPoolKey(u"C:/Lib/Door.dwg"));
}

TEST_F(SideDbPool, ALinkSpelledInOtherCaseDoesNotMakeTheFolderFoldCase) {
    // Dir/X.dxf with a link Dir/x.dxf to it, and another file dir/x.dxf in another folder.
    const std::string upperDir = m_folder + "/Dir", lowerDir = m_folder + "/dir";
    ASSERT_TRUE(tsPalCreateFolders(TsString(upperDir)));
    ASSERT_TRUE(tsPalCreateFolders(TsString(lowerDir)));
    TsString x = tsTestWriteBlockFile(upperDir + "/X.dxf", {"Upper"});
    ASSERT_EQ(symlink("X.dxf", (upperDir + "/x.dxf").c_str()), 0);
    TsString other = tsTestWriteBlockFile(lowerDir + "/x.dxf", {"Other"});
    EXPECT_FALSE(tsContentFileSystemFoldsCase(x));
    EXPECT_EQ(TsDbSideDbPool::getPoolKey(x), x);
    EXPECT_EQ(TsDbSideDbPool::getPoolKey(other), other);
    EXPECT_FALSE(tsContentIsSameFile(x, other));
    TsDbDatabase* a = open(x);
    TsDbDatabase* b = open(other);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool().entryCount(), 2u);
    EXPECT_TRUE(findBlockIdByName(u"Other", b, true).isValid());
    // The link is a name of its own: its text is its key.
    EXPECT_EQ(TsDbSideDbPool::getPoolKey(TsString(upperDir + "/x.dxf")), TsString(upperDir + "/x.dxf"));
}

TEST_F(SideDbPool, DatabasesHandedOverByOtherModules) {
    tsDocManagerPtr()->newDocument();
    EXPECT_FALSE(tsedCacheToBlockSideDbPool(nullptr));
    EXPECT_EQ(pool().fillInSideDb(nullptr), Tsro::eNullDatabase);
    EXPECT_EQ(pool().fillInSideDb(tsdbWorkingDatabase()), Tsro::eInvalidInput);  // a document's

    TsString f = file("lib.dwg", {"Lib"});
    TsDbDatabase mine(false, true);
    ASSERT_EQ(mine.readDwgFile(f), Tsro::eOk);
    ASSERT_TRUE(tsedCacheToBlockSideDbPool(&mine));
    TsDbDatabase* copy = pool().getDb(f, kSide);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &mine);
    EXPECT_EQ(copy->fileName(), f);
    EXPECT_TRUE(findBlockIdByName(u"Lib", copy, true).isValid());
    std::uint64_t before = reads();
    EXPECT_EQ(open(f), copy);  // reused: the copy carries the file's time
    EXPECT_EQ(reads(), before);

    // Already pooled: no copy, and the file becomes the most recent.
    TsString g = file("other.dwg");
    open(g);
    EXPECT_FALSE(tsedCacheToBlockSideDbPool(&mine));
    EXPECT_EQ(pool().recencyOrder().back(), f);
    EXPECT_EQ(pool().getDb(f, kSide), copy);

    // A marker: nothing is cached, and that is not reported as success.
    TsString h = file("marked.dwg");
    TsDbDatabase marked(false, true);
    ASSERT_EQ(marked.readDwgFile(h), Tsro::eOk);
    open(h);
    pool().switchToOpenedInDocState(h);
    EXPECT_EQ(pool().fillInSideDb(&marked), Tsro::eInvalidInput);
    EXPECT_EQ(pool().entryState(h), kInDoc);
    EXPECT_EQ(pool().getDb(h, kSide), nullptr);

    // An autosave copy is pooled under the drawing it was made from.
    TsDbDatabase autosave;
    tsTestAddBlocks(&autosave, {"Saved"});
    autosave.setFileName(TsString(m_folder + "/plan_1_2_3.sv$"));
    autosave.setOriginalFileName(TsString(m_folder + "/plan.dwg"));
    ASSERT_TRUE(tsedCacheToBlockSideDbPool(&autosave));
    EXPECT_NE(pool().getDb(TsString(m_folder + "/plan.dwg"), kSide), nullptr);
}

TEST_F(SideDbPool, AHeldDatabaseOutlivesWhateverThePoolDoes) {
    TsString f = file("held.dwg", {"Held"});
    Tsro::ErrorStatus es;
    std::shared_ptr<TsDbDatabase> held = pool().openSharedDb(f, kSide, es);
    ASSERT_TRUE(held);
    TsDbObjectId block = findBlockIdByName(u"Held", held.get(), true);
    DestroyedDatabases gone;

    // A re-read, an eviction, a document for the file and a clean-up each let the pool's
    // reference go; the holder's database stays whole.
    tsPalSetFileWriteTime(f, kTestT0 + kTestSecond);
    std::shared_ptr<TsDbDatabase> reread = pool().openSharedDb(f, kSide, es);
    ASSERT_TRUE(reread);
    EXPECT_NE(reread, held);
    TsDbSideDbPool::setMaxCount(0);
    EXPECT_EQ(pool().entryCount(), 0u);
    TsDbSideDbPool::setMaxCount(10);
    std::shared_ptr<TsDbDatabase> third = pool().openSharedDb(f, kSide, es);
    TsApDocument* doc = tsDocManagerPtr()->openDocument(f);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pool().entryState(f), kInDoc);
    pool().cleanupAll();
    TsDbSideDbPool::destoryPool();
    EXPECT_TRUE(gone.gone.empty());
    EXPECT_EQ(block.database(), held.get());
    TsDbObjectIdArray ids;
    TsContentUtils::getDwgBlocks(held.get(), TsString(), ids);
    EXPECT_EQ(tsTestBlockNames(ids), std::vector<std::string>{"Held"});

    TsDbDatabase* raw = held.get();
    held.reset();
    EXPECT_TRUE(gone.saw(raw));
    EXPECT_FALSE(block.isValid());  // its ids are invalid now, never dangling
    reread.reset();
    third.reset();
    EXPECT_EQ(gone.gone.size(), 3u);
}

TEST_F(SideDbPool, ALimitOfZeroStillHandsOutALiveDatabase) {
    TsDbSideDbPool::setMaxCount(0);
    TsString f = file("zero.dwg", {"Zero"}), g = file("one.dwg");
    TsDbDatabase* db = open(f);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(pool().entryCount(), 0u);
    EXPECT_TRUE(findBlockIdByName(u"Zero", db, true).isValid());  // valid until the next openDb
    DestroyedDatabases gone;
    open(g);
    EXPECT_TRUE(gone.saw(db));
}

// The host application's save log, when it offers one, is off while a side database is read.
namespace {
std::vector<bool> gSaveLogCalls;
int saveLogModuleEntry(int message, void* packet) {
    if (message == kTsRxInitAppMsg) tsrxDynamicLinker()->unlockModule(packet);
    return 0;
}
struct AppService : TsRxService {
    TsString moduleName() const override { return u"tsapp.cmx"; }
};
}  // namespace

extern "C" void whSaveLog(bool on) { gSaveLogCalls.push_back(on); }

TEST_F(SideDbPool, TheSaveLogIsOffWhileAFileIsRead) {
    TsString f = file("log.dwg");
    open(f);
    EXPECT_TRUE(gSaveLogCalls.empty());  // no such service: read without it
    pool().cleanupAll();
    ASSERT_TRUE(tsrxDynamicLinker()->loadLinkedModule(u"tsapp.cmx", &saveLogModuleEntry));
    static AppService service;
    tsrxDynamicLinker()->registerService(u"TsroTsApp_CMX", &service);
    open(f);
    EXPECT_EQ(gSaveLogCalls, (std::vector<bool>{false, true}));
    tsTestWriteFile(m_folder + "/broken.dwg", "garbage");
    open(TsString(m_folder + "/broken.dwg"));
    EXPECT_EQ(gSaveLogCalls, (std::vector<bool>{false, true, false, true}));  // on again after a failure
    open(TsString(m_folder + "/x.txt"));
    EXPECT_EQ(gSaveLogCalls.size(), 6u);
    tsrxServiceDictionary()->remove(u"TsroTsApp_CMX");
}

TEST_F(SideDbPool, DestroyingThePoolTakesItsReactorsAway) {
    TsString f = file("gone.dwg");
    open(f);
    TsDbSideDbPool::destoryPool();
    EXPECT_EQ(pool().entryCount(), 0u);
    open(f);
    ASSERT_NE(tsDocManagerPtr()->openDocument(f), nullptr);
    EXPECT_EQ(pool().entryState(f), kSide);  // no longer told about documents
    tsedSetVar(u"*CACHEMAXBLOCKSIDEDB", TsVarValue::ofShort(0));
    EXPECT_EQ(pool().entryCount(), 1u);  // nor about the variable
    TsDbSideDbPool::destoryPool();  // twice is harmless
}
