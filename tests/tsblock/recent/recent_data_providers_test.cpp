// The providers through which the host's data-item manager reads the recent list, against the real
// settings store and the host's manager: the whole registry list on this host, and elsewhere the
// list of what was added while the host runs with its hand-over cycle.

#include "host/base/clock.h"
#include "host/pal/platform.h"
#include "tests/tsblock/recent/recent_fixture.h"
#include "tsblock/recent/recent_data_providers.h"

namespace {

using List = TsContentRecentBlockList;
using State = TsContentRecentBlockWithSerializeState;
using Unsaved = DataProviderForUnsavedList;

constexpr std::int64_t kNow = 2'000'000'000;  // seconds; later than any file the tests write

TsContentRecentBlock item(const TsString& path, const char16_t* name, TsDbObjectId id = TsDbObjectId()) {
    TsContentRecentBlock e(path, name);
    e.setBlockId(id);
    return e;
}

// "name=state@time" of each stored item, in key order.
std::vector<std::string> stored(const Unsaved& p) {
    static const char* names[] = {"IN_MEMORY", "SERIALIZABLE", "SERIALIZING", "SERIALIZED"};
    std::vector<std::string> out;
    for (const auto& [key, value] : p.items())
        out.push_back(key.blockName.toUtf8() + "=" + names[value->serializeState()] + "@" +
                      std::to_string(key.modifyTime == 0 ? 0 : key.modifyTime - kNow));
    return out;
}

std::vector<std::string> states(const std::vector<TsString>& texts) {
    std::vector<std::string> out;
    for (const TsString& t : texts) {
        State s(t);
        static const char* names[] = {"IN_MEMORY", "SERIALIZABLE", "SERIALIZING", "SERIALIZED"};
        out.push_back(s.blockName().toUtf8() + "=" + names[s.serializeState()]);
    }
    return out;
}

class WholeListProvider : public RecentTest {};

class UnsavedListProvider : public RecentTest {
protected:
    void SetUp() override {
        Morvane::Tessaro::PAL::Platform::setTargetOS(1);
        tsClockSetNowSeconds([this] { return now; });
        RecentTest::SetUp();
        lib = library("lib.dwg", {"Door", "Gate"});
        libDoc = tsDocManagerPtr()->openDocument(lib);
        ASSERT_NE(libDoc, nullptr);
    }
    void TearDown() override {
        RecentTest::TearDown();
        tsClockSetNowSeconds(nullptr);
    }
    // A block added to the open library drawing now: its time is the clock's.
    TsDbObjectId newBlock(const char16_t* name) { return TsDbDrawingBuilder(libDoc->database()).block(name); }
    void fileTime(std::int64_t seconds) { ASSERT_TRUE(tsPalSetFileWriteTime(lib, seconds * 1'000'000'000)); }
    std::vector<TsString> fill(Unsaved& p) {
        std::vector<TsString> out;
        p.fillHostRecentBlockList(out);
        return out;
    }
    std::int64_t now = kNow;
    TsString lib;
    TsApDocument* libDoc = nullptr;
};

}  // namespace

TEST_F(WholeListProvider, IsTheRegistryList) {
    ASSERT_NE(dynamic_cast<DataProviderForWholeList*>(getRecentBlockHostDataProvider()), nullptr);
    EXPECT_EQ(recentBlockProviderTargetOS(), 3);
    TsString lib = library("lib.dwg", {"Door"});
    IRecentBlockHostDataProvider* p = getRecentBlockHostDataProvider();
    p->addRecentBlockItem(item(lib, u"Door"));
    EXPECT_EQ(registry(), std::vector<std::string>{"@/lib.dwg|Door"});
    // Removing what it does not hold rewrites the store all the same.
    TsString key = buildBlockContentProfileKeyPath() + u"\\Recent";
    TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
    TsString text;
    ASSERT_TRUE(store->readString(key, u"Recent1", text));
    store->writeString(key, u"Other", text);
    store->deleteValue(key, u"Recent1");
    EXPECT_FALSE(p->removeRecentBlockItem(item(lib, u"Gate")));
    std::vector<TsString> names;
    store->enumValueNames(key, names);
    EXPECT_EQ(names, std::vector<TsString>{u"Recent1"});
    EXPECT_TRUE(p->removeRecentBlockItem(item(TsString(folder + "/LIB.DWG"), u"door")));
    EXPECT_TRUE(registry().empty());
    // Saved under the same name: nothing for an item with a path.
    TsContentRecentBlock e = item(lib, u"Door");
    List list(db());
    p->renameRecentBlockItemsFile(e, list, lib, lib);
    EXPECT_TRUE(registry().empty());
    // An item without a path takes the new name and enters the host list only.
    TsContentRecentBlock own = item(TsString(), u"Door", db()->modelSpaceId());
    p->renameRecentBlockItemsFile(own, list, TsString(), path("saved.dwg"));
    EXPECT_EQ(registry(), std::vector<std::string>{"@/saved.dwg|Door"});
    EXPECT_TRUE(drawingList().empty());
    EXPECT_TRUE(List::allowUpdateRecentItemPath());
}

TEST_F(UnsavedListProvider, ABlockNewerThanItsFileStaysInMemory) {
    Unsaved p;
    TsDbObjectId chair = newBlock(u"Chair");
    fileTime(kNow - 100);  // the file was written before the block changed
    p.addRecentBlockItem(item(lib, u"Chair", chair));
    EXPECT_EQ(stored(p), std::vector<std::string>{"Chair=IN_MEMORY@0"});
    EXPECT_EQ(p.listState(), Unsaved::kChanged);
    // Saved since: the block is no newer than its file. The in-memory twin goes.
    fileTime(kNow + 5);
    p.addRecentBlockItem(item(lib, u"Chair", chair));
    EXPECT_EQ(stored(p), std::vector<std::string>{"Chair=SERIALIZABLE@0"});
    // A whole drawing is always in its file.
    p.addRecentBlockItem(item(lib, u""));
    EXPECT_EQ(p.items().rbegin()->second->serializeState(), State::SERIALIZABLE);
}

TEST_F(UnsavedListProvider, RemovingPrefersTheInMemoryEntry) {
    Unsaved p;
    TsDbObjectId chair = newBlock(u"Chair");
    fileTime(kNow + 5);
    p.addRecentBlockItem(item(lib, u"Chair", chair));
    fileTime(kNow - 5);
    fill(p);  // handed over: an in-memory entry now joins without replacing the saved one
    p.addRecentBlockItem(item(lib, u"Chair", chair));
    EXPECT_EQ(stored(p), (std::vector<std::string>{"Chair=IN_MEMORY@0", "Chair=SERIALIZABLE@0"}));
    EXPECT_TRUE(p.removeRecentBlockItem(item(lib, u"CHAIR")));
    EXPECT_EQ(stored(p), std::vector<std::string>{"Chair=SERIALIZABLE@0"});
    // The saved entry is found by the block's current time.
    EXPECT_TRUE(p.removeRecentBlockItem(item(lib, u"Chair")));
    EXPECT_TRUE(p.items().empty());
    EXPECT_EQ(p.listState(), Unsaved::kNothingHandedOver);
    EXPECT_FALSE(p.removeRecentBlockItem(item(lib, u"Chair")));
}

TEST_F(UnsavedListProvider, TheCleanUpComesOnlyAfterARead) {
    Unsaved p;
    TsDbObjectId chair = newBlock(u"Chair");
    fileTime(kNow - 100);
    p.addRecentBlockItem(item(lib, u"Chair", chair));  // in memory
    p.addRecentBlockItem(item(lib, u""));              // saved
    p.cleanupSerializedItems();
    EXPECT_EQ(p.items().size(), 2u);
    TsContentRecentBlocks read;
    p.readRecentBlockItems(read);
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(p.listState(), Unsaved::kHandedOver);
    p.cleanupSerializedItems();
    EXPECT_EQ(stored(p), std::vector<std::string>{"Chair=IN_MEMORY@0"});
    EXPECT_EQ(p.listState(), Unsaved::kSavedItemsDropped);
    p.cleanupSerializedItems();
    EXPECT_EQ(p.items().size(), 1u);
}

TEST_F(UnsavedListProvider, WhatTheManagerIsHanded) {
    Unsaved p;
    TsDbObjectId chair = newBlock(u"Chair");
    TsDbObjectId lamp = newBlock(u"Lamp");
    fileTime(kNow + 5);
    p.addRecentBlockItem(item(lib, u"Chair", chair));  // saved
    fileTime(kNow - 100);
    p.addRecentBlockItem(item(lib, u"Lamp", lamp));  // in memory
    // The library drawing is current; its own list holds both blocks.
    List::getDwgRecentBlocks(libDoc->database()).push_back(item(lib, u"Chair", chair));
    List::getDwgRecentBlocks(libDoc->database()).push_back(item(lib, u"Lamp", lamp));
    // The saved Chair once (its in-memory copy is not sent besides it) and the drawing's unsaved Lamp.
    EXPECT_EQ(states(fill(p)), (std::vector<std::string>{"Chair=SERIALIZABLE", "Lamp=IN_MEMORY"}));

    // The definition changed after the hand-over: the earlier saved entry stays beside the new one.
    now = kNow + 1;
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(chair, TsDb::kForWrite);
        btr->setComments(u"changed");
    }
    fileTime(kNow + 10);
    p.addRecentBlockItem(item(lib, u"Chair", chair));
    EXPECT_EQ(stored(p), (std::vector<std::string>{"Lamp=IN_MEMORY@0", "Chair=SERIALIZABLE@0", "Chair=SERIALIZABLE@1"}));
    EXPECT_EQ(states(fill(p)), (std::vector<std::string>{"Chair=SERIALIZABLE", "Chair=SERIALIZABLE", "Lamp=IN_MEMORY"}));
    p.cleanupSerializedItems();
    EXPECT_EQ(stored(p), std::vector<std::string>{"Lamp=IN_MEMORY@0"});

    // In-memory entries of a drawing that is not current are not handed over.
    tsDocManagerPtr()->setCurDocument(doc);
    EXPECT_TRUE(fill(p).empty());
}

TEST_F(UnsavedListProvider, ClosingADrawingDropsItsUnsavedEntries) {
    Unsaved p;
    TsDbObjectId chair = newBlock(u"Chair");
    TsDbObjectId stale;
    {
        TsDbDatabase gone;
        stale = TsDbDrawingBuilder(&gone).block(u"Lamp");
    }
    fileTime(kNow - 100);
    p.addRecentBlockItem(item(lib, u"Chair", chair));  // in memory, of the library drawing
    p.addRecentBlockItem(item(lib, u""));              // saved
    TsApDocument* other = tsDocManagerPtr()->openDocument(library("other.dwg", {"Own"}));
    ASSERT_NE(other, nullptr);
    TsDbObjectId own = TsDbDrawingBuilder(other->database()).block(u"New");
    ASSERT_TRUE(tsPalSetFileWriteTime(path("other.dwg"), (kNow - 100) * 1'000'000'000));
    p.addRecentBlockItem(item(path("other.dwg"), u"New", own));  // in memory, of another drawing
    EXPECT_EQ(stored(p), (std::vector<std::string>{"Chair=IN_MEMORY@0", "New=IN_MEMORY@0", "=SERIALIZABLE@-100"}));
    p.onDatabaseToBeDestroyed(libDoc->database());
    EXPECT_EQ(stored(p), (std::vector<std::string>{"New=IN_MEMORY@0", "=SERIALIZABLE@-100"}));
    // An in-memory entry whose block is gone goes when any drawing closes.
    p.addRecentBlockItem(item(lib, u"Chair", stale));
    p.onDatabaseToBeDestroyed(other->database());
    EXPECT_EQ(stored(p), std::vector<std::string>{"=SERIALIZABLE@-100"});
}

TEST_F(UnsavedListProvider, ASaveUnderTheSameNameHandsTheItemOverAgain) {
    IRecentBlockHostDataProvider* p = getRecentBlockHostDataProvider();
    ASSERT_NE(dynamic_cast<Unsaved*>(p), nullptr);
    TsDbObjectId chair = newBlock(u"Chair");
    fileTime(kNow + 5);
    TsContentRecentBlock e = item(lib, u"Chair", chair);
    List list(libDoc->database());
    p->renameRecentBlockItemsFile(e, list, lib, TsString(folder + "/LIB.DWG"));
    EXPECT_EQ(stored(*static_cast<Unsaved*>(p)), std::vector<std::string>{"Chair=SERIALIZABLE@0"});
}

// The whole cycle: an insertion adds, the command's end reports kind 1, the manager reads the list
// through the module's recent-block host, and its second callback lets the provider drop what it
// handed over, which the manager keeps.
TEST_F(UnsavedListProvider, TheCycleWithTheHostsManager) {
    auto* p = dynamic_cast<Unsaved*>(getRecentBlockHostDataProvider());
    ASSERT_NE(p, nullptr);
    TsString chairFile = library("chair.dwg", {"Seat"});
    tsDocManagerPtr()->setCurDocument(doc);
    kindOne() = false;
    run(u"-INSERT", chairFile + u";0,0;;;");
    EXPECT_FALSE(kindOne());  // reported when the command ended
    EXPECT_EQ(p->listState(), Unsaved::kNothingHandedOver);
    EXPECT_TRUE(p->items().empty());  // the whole drawing is in its file: handed over and dropped
    EXPECT_EQ(states(TsDiManager::recentBlocks()), std::vector<std::string>{"=SERIALIZABLE"});
    // The manager keeps it across its next read, although the provider holds it no more.
    EXPECT_EQ(manager(), std::vector<std::string>{"@/chair.dwg?BlockName=&IsPinned=False&Annotative=0&Dynamic=0&"
                                                  "Explodable=1&SCALE_UNIFORM=0&INSUNITS=0&SerializeState=SERIALIZABLE"});
}
