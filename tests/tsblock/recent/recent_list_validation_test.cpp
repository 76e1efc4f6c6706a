// Validation of the recent list: the host list once per module load (files and blocks that are
// gone, the drawing named by the crash guard), a drawing's own list at every read, and the
// block-existence test that reads block names without loading drawings.

#include "host/db/dwgstrings.h"
#include "host/pal/platform.h"
#include "tests/tsblock/recent/recent_fixture.h"
#include "tsblock/content/side_db_pool.h"
#include "tsblock/recent/recent_data_providers.h"

#include <sys/stat.h>

namespace {

using List = TsContentRecentBlockList;

TsContentRecentBlock item(const TsString& path, const char16_t* name, std::int64_t time = 100) {
    TsContentRecentBlock e(path, name);
    e.setInsertTime(time);
    return e;
}

class RecentValidation : public RecentTest {
protected:
    void SetUp() override {
        RecentTest::SetUp();
        key = buildBlockContentProfileKeyPath() + u"\\Recent";
    }
    // Stores entries as a user's earlier runs left them, each under its own value name.
    void store(const std::vector<TsContentRecentBlock>& list) {
        int n = 100;
        for (const TsContentRecentBlock& e : list)
            ASSERT_TRUE(TsPalisadeRepository::instance_currentUser()->writeString(key, TsString::format(u"Old%d", n++),
                                                                                 e.getPropertyStr()));
    }
    std::vector<TsString> valueNames() {
        std::vector<TsString> names;
        TsPalisadeRepository::instance_currentUser()->enumValueNames(key, names);
        return names;
    }
    // What an earlier run stored is validated by the first read after the module's load (the
    // manager reads the list at the first document switch after it).
    void restartModule() {
        ASSERT_TRUE(tsTestUnloadModule());
        ASSERT_TRUE(tsTestLoadModule());
    }
    std::vector<std::string> firstRead() {
        TsContentRecentBlocks out;
        List(db()).readRecentBlockList(out);
        return entries(out);
    }
    static TsString crashGuard() {
        TsString v;
        TsPalisadeUIRegistryUtils::read(u"LastCrashedRecentDrawing", v);
        return v;
    }
    TsString key;
};

}  // namespace

TEST_F(RecentValidation, TheFirstReadDropsWhatIsGoneAndRewritesTheStoreOnce) {
    TsString lib = library("lib.dwg", {"Door", "Gate", "*U1"});
    TsString other = library("other.dwg", {"Chair"});
    store({item(lib, u"Door", 9), item(lib, u"door", 8), item(lib, u"*U1", 7), item(path("gone.dwg"), u"", 6),
           item(other, u"", 5), item(other, u"Table", 4), item(lib, u"Gate", 3)});
    restartModule();
    const std::uint64_t stringReads = TsHsUtil::filesRead(), drawingReads = tsdbCounters().filesRead;
    EXPECT_EQ(firstRead(), (std::vector<std::string>{"@/lib.dwg|Door", "@/other.dwg|", "@/lib.dwg|Gate"}));
    // Each drawing's names were read once, without loading it; the whole-drawing entry was not read.
    EXPECT_EQ(TsHsUtil::filesRead() - stringReads, 2u);
    EXPECT_EQ(tsdbCounters().filesRead, drawingReads);
    EXPECT_EQ(drawingBlockNameCacheSize(), 2u);
    // The store holds what stayed, renumbered; the guard is empty again.
    EXPECT_EQ(registry(), (std::vector<std::string>{"@/lib.dwg|Door", "@/other.dwg|", "@/lib.dwg|Gate"}));
    EXPECT_EQ(valueNames(), (std::vector<TsString>{u"Recent1", u"Recent2", u"Recent3"}));
    EXPECT_TRUE(crashGuard().isEmpty());
    // Once per load: a later read checks nothing again.
    store({item(path("gone.dwg"), u"Door", 10)});
    EXPECT_EQ(firstRead().front(), "@/gone.dwg|Door");
}

TEST_F(RecentValidation, NothingDroppedNothingWritten) {
    TsString lib = library("lib.dwg", {"Door"});
    store({item(lib, u"Door")});
    restartModule();
    EXPECT_EQ(firstRead(), std::vector<std::string>{"@/lib.dwg|Door"});
    EXPECT_EQ(valueNames(), std::vector<TsString>{u"Old100"});
}

TEST_F(RecentValidation, TheCrashGuardDropsTheDrawingUnread) {
    TsString bad = library("bad.dwg", {"Door"});
    TsString lib = library("lib.dwg", {"Door"});
    store({item(bad, u"Door", 3), item(TsString(folder + "/BAD.DWG"), u"Door", 2), item(lib, u"Door", 1)});
    ASSERT_TRUE(TsPalisadeUIRegistryUtils::write(u"LastCrashedRecentDrawing", bad));
    restartModule();
    std::vector<std::string> guardWhileReading;
    TsHsUtil::setReadObserver([&](const TsString& p) { guardWhileReading.push_back(shown(p) + "=" + shown(crashGuard())); });
    EXPECT_EQ(firstRead(), std::vector<std::string>{"@/lib.dwg|Door"});
    TsHsUtil::setReadObserver(nullptr);
    // Only the other drawing was read, with its path in the guard meanwhile.
    EXPECT_EQ(guardWhileReading, std::vector<std::string>{"@/lib.dwg=@/lib.dwg"});
    EXPECT_EQ(registry(), std::vector<std::string>{"@/lib.dwg|Door"});
    TsString guard(u"unread");
    EXPECT_TRUE(TsPalisadeUIRegistryUtils::read(u"LastCrashedRecentDrawing", guard));  // the value stays, emptied
    EXPECT_TRUE(guard.isEmpty());
}

TEST_F(RecentValidation, HowTheExistenceTestDecides) {
    TsString open = library("open.dwg", {"Door"});
    TsString pooled = library("pooled.dwg", {"Door"});
    TsString closed = library("closed.dwg", {"Door", "*Hidden"});
    TsString damaged = path("damaged.dwg");
    tsTestWriteFile(damaged.toUtf8(), "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n");
    ASSERT_NE(tsDocManagerPtr()->openDocument(open), nullptr);
    Tsro::ErrorStatus es;
    ASSERT_NE(TsDbSideDbPool::pool().openDb(pooled, TsDbSideDbPool::kOpenedAsSideDb, es), nullptr);
    ASSERT_EQ(mkfifo((folder + "/pipe.dwg").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder + "/folder.dwg").c_str(), 0700), 0);
    struct Row {
        TsString path;
        const char16_t* name;
        bool exists;
        int stringReads;
        int drawingReads;  // full opens
    };
    const Row rows[] = {
        {open, u"DOOR", true, 0, 0},        // an open drawing answers, ignoring case
        {pooled, u"door", true, 0, 0},      // so does a pooled one
        {closed, u"Door", true, 1, 0},      // the names are read without loading the drawing
        {closed, u"Door", true, 0, 0},      // and answered again from what was read
        {closed, u"DOOR", false, 0, 0},     // exactly
        {closed, u"*Hidden", false, 0, 0},  // anonymous names are not kept
        {damaged, u"Door", false, 1, 1},    // unreadable names: a full open, which fails too
        // Only regular files are read or opened: nothing here can keep the host waiting.
        {path("pipe.dwg"), u"Door", false, 0, 0},
        {path("folder.dwg"), u"Door", false, 0, 0},
        {u"/dev/zero", u"Door", false, 0, 0},
        {path("none.dwg"), u"Door", false, 0, 0},
    };
    for (const Row& r : rows) {
        const std::uint64_t strings = TsHsUtil::filesRead(), drawings = tsdbCounters().filesRead;
        EXPECT_EQ(recentBlockSourceExists(r.path, r.name), r.exists) << r.path << " " << TsString(r.name);
        EXPECT_EQ(TsHsUtil::filesRead() - strings, static_cast<std::uint64_t>(r.stringReads)) << r.path;
        EXPECT_EQ(tsdbCounters().filesRead - drawings, static_cast<std::uint64_t>(r.drawingReads)) << r.path;
    }
    // The cache lives until the module goes.
    EXPECT_GE(drawingBlockNameCacheSize(), 1u);
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_EQ(drawingBlockNameCacheSize(), 0u);
    ASSERT_TRUE(tsTestLoadModule());
}

TEST_F(RecentValidation, ADrawingsOwnListDropsBlocksThatAreGoneOrRenamed) {
    TsDbDrawingBuilder b(db());
    TsDbObjectId door = b.block(u"Door");
    TsDbObjectId gate = b.block(u"Gate");
    TsDbObjectId lamp = b.block(u"Lamp");
    auto own = [&](const char16_t* name, TsDbObjectId id) {
        TsContentRecentBlock e = item(TsString(), name);
        e.setBlockId(id);
        TsContentRecentBlockList::getDwgRecentBlocks(db()).push_back(e);
    };
    own(u"Nobody", TsDbObjectId());  // no block id: kept
    own(u"DOOR", door);               // its name ignoring case: kept
    own(u"Was", gate);                // the record has another name now: dropped
    own(u"", lamp);                   // no name recorded: kept while the block exists
    own(u"Lamp", lamp);
    {
        TsDbObjectPointer<TsDbBlockTableRecord> l(lamp, TsDb::kForWrite);
        l->erase();
    }
    kindOne() = false;
    TsContentRecentBlocks out;
    List(db()).getCurrentDwgRecentBlocks(out);
    EXPECT_EQ(drawingList(), (std::vector<std::string>{"|Nobody", "|DOOR"}));
    EXPECT_FALSE(kindOne());
    EXPECT_TRUE(registry().empty());
    // The palette's request changes nothing while every listed block is valid.
    List::removeInvalidItemsFromCurDwgRecentBlockList(db());
    EXPECT_EQ(drawingList(), (std::vector<std::string>{"|Nobody", "|DOOR"}));
    EXPECT_FALSE(kindOne());
    List::removeInvalidItemsFromCurDwgRecentBlockList(nullptr);
}

// Without a crashed drawing recorded, an entry without a path is dropped by the host list's check.
TEST(RecentValidationUnsaved, AnEntryWithoutAPathIsDropped) {
    Morvane::Tessaro::PAL::Platform::setTargetOS(1);  // the provider that appends what it reads
    ASSERT_TRUE(tsTestLoadModule());
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    TsContentRecentBlocks list{TsContentRecentBlock(TsString(), u"Door")};
    TsContentRecentBlockList(doc->database()).readSerializedRecentBlockList(list);
    EXPECT_TRUE(list.empty());
    tsTestUnloadModule();
}
