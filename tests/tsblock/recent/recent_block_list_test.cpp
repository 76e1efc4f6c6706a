// The recent list over its three stores: the host list (on this host the registry list), each
// drawing's own list and the registry; reading, adding, removing, pinning, renaming and an
// insertion's transaction.

#include "host/ap/blockeditor.h"
#include "host/ap/longtransmgr.h"
#include "host/db/blockref.h"
#include "tests/tsblock/recent/recent_fixture.h"
#include "tsblock/recent/recent_data_providers.h"

namespace {

using List = TsContentRecentBlockList;

// Sets no block id. Tests that need an entry tied to a block of the open drawing set one
// themselves.
TsContentRecentBlock item(const TsString& path, const char16_t* name, std::int64_t time = 100, bool pinned = false) {
    TsContentRecentBlock e(path, name);
    e.setInsertTime(time);
    e.setIsPinned(pinned);
    return e;
}

class RecentList : public RecentTest {
protected:
    void SetUp() override {
        RecentTest::SetUp();
        lib = library("lib.dwg", {"Door", "Gate", "Window", "Lamp", "Sofa"});
        // Cleared last, so that a test sees only what its own calls raise.
        kindOne() = false;
    }
    // The assertion is fatal only to this helper: on failure the calling test is marked as failed
    // but carries on.
    void setMru(short n) { ASSERT_EQ(tsedSetVar(u"BLOCKMRULIST", TsVarValue::ofShort(n)), TsRt::Normal); }
    // Every call makes its own list object, here and in read(), so whatever carries over from one
    // call to the next lives in the stores and not in the object.
    void add(TsContentRecentBlock e, bool host = true, bool drawing = true) { List(db()).addToRecentBlockList(e, host, drawing); }
    std::vector<std::string> read() {
        TsContentRecentBlocks out;
        List(db()).readRecentBlockList(out);
        return entries(out);
    }
    TsString lib;
};

}  // namespace

TEST_F(RecentList, TheCapAndTheSwitchesThatRefuseAdditions) {
    struct Row {
        const char* what;
        std::function<void()> before, after;
        TsString path;
        bool withId;
        bool added;
    };
    // Switching tracking off is counted: after two disables and one enable it is still off, so the
    // addition is refused until the row's after step enables it once more. File types are compared
    // without regard to case, so LIB.DXF counts as a drawing file.
    const Row rows[] = {
        {"BLOCKMRULIST 0", [&] { setMru(0); }, [&] { setMru(50); }, lib, true, false},
        {"tracking off twice, on once", [] { List::disableRecentBlockTracking(); List::disableRecentBlockTracking(); List::enableRecentBlockTracking(); },
         [] { List::enableRecentBlockTracking(); }, lib, true, false},
        {"no drawing file", [] {}, [] {}, path("door.png"), false, false},
        {"a DXF file in capitals", [] {}, [] {}, path("LIB.DXF"), false, true},
        {"no path, no block id", [] {}, [] {}, TsString(), false, false},
        {"no path, a block id: the drawing's list only", [] {}, [] {}, TsString(), true, true},
    };
    for (const Row& r : rows) {
        r.before();
        kindOne() = false;
        TsContentRecentBlock e = item(r.path, u"Door");
        // Any id that is not null will do here, and the model space always has one.
        if (r.withId) e.setBlockId(db()->modelSpaceId());
        const size_t own = drawingList().size(), stored = registry().size();
        add(e);
        // Compares sizes instead of expecting empty stores, because the registry keeps its entries
        // from row to row while only the drawing's list is emptied below.
        const bool changed = drawingList().size() != own || registry().size() != stored;
        EXPECT_EQ(changed, r.added) << r.what;
        EXPECT_EQ(kindOne(), r.added) << r.what;
        r.after();
        TsContentRecentBlockList::getDwgRecentBlocks(db()).clear();
    }
    EXPECT_TRUE(List::isRecentBlockTrackingEnabled());
    EXPECT_EQ(registry(), std::vector<std::string>{"@/LIB.DXF|Door"});  // an entry without a path never reaches it
    setMru(0);
    EXPECT_TRUE(List::isBlockMRUListDisabled());
    EXPECT_TRUE(read().empty());
}

TEST_F(RecentList, ReadingSortsPinnedThenNewestAndCaps) {
    add(item(lib, u"Door", 5));
    add(item(lib, u"Gate", 1, true));
    add(item(lib, u"Window", 9));
    add(item(lib, u"Lamp", 3, true));
    add(item(lib, u"Sofa", 7));
    setMru(3);
    // Pinned entries come first, newest first, and use up places under the cap: Lamp (3) and Gate
    // (1) take two of the three, and Window (9) gets the last. Sofa and Door drop out although
    // both are newer than the pinned ones.
    EXPECT_EQ(read(), (std::vector<std::string>{"@/lib.dwg|Lamp", "@/lib.dwg|Gate", "@/lib.dwg|Window"}));
    setMru(50);
}

TEST_F(RecentList, TheDrawingsOwnListKeepsOneEntryPerBlock) {
    TsDbObjectId door = blockId(u"Door");
    ASSERT_TRUE(door.isNull());
    TsDbDrawingBuilder(db()).block(u"Door");
    door = blockId(u"Door");
    TsContentRecentBlock first = item(lib, u"Door", 10);
    first.setBlockId(door);
    add(first);
    // Pinned directly in the stored list, so that only the store knows of it and the addition
    // below arrives unpinned.
    TsContentRecentBlockList::getDwgRecentBlocks(db())[0].setIsPinned(true);
    // The same block again, with path and name in different letter case, so it must be taken for
    // the existing entry.
    TsContentRecentBlock again = item(TsString(folder + "/LIB.dwg"), u"DOOR", 20);
    again.setBlockId(door);
    add(again);
    const TsContentRecentBlocks& own = TsContentRecentBlockList::getDwgRecentBlocks(db());
    ASSERT_EQ(own.size(), 1u);
    // The entry takes the newer time but keeps its pin, and its name still reads "Door", not
    // "DOOR".
    EXPECT_EQ(own[0].insertTime(), 20);
    EXPECT_TRUE(own[0].isPinned());
    EXPECT_EQ(own[0].blockName(), TsString(u"Door"));
}

TEST_F(RecentList, PinningRewritesTheRegistryListEveryTime) {
    createPalisadeRegistryStores();
    TsString key = buildBlockContentProfileKeyPath() + u"\\Recent";
    TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
    // The value name "Other" is not one the list writes itself. Finding only "Recent1" afterwards
    // proves that the whole list was rewritten, even when the pin state did not change.
    ASSERT_TRUE(store->writeString(key, u"Other", item(lib, u"Door", 5, true).getPropertyStr()));
    auto names = [&] {
        std::vector<TsString> n;
        store->enumValueNames(key, n);
        return n;
    };
    List::setRecentBlockItemPinState(item(lib, u"Door"), true);  // pinned already
    EXPECT_EQ(names(), std::vector<TsString>{u"Recent1"});
    store->deleteValue(key, u"Recent1");
    // Puts the entry back under the foreign name, unpinned this time, so that the next calls can
    // show both a rewrite and a real change.
    ASSERT_TRUE(store->writeString(key, u"Other", item(lib, u"Door", 5, false).getPropertyStr()));
    List::setRecentBlockItemPinState(item(lib, u"Gate"), true);  // not in the list
    EXPECT_EQ(names(), std::vector<TsString>{u"Recent1"});
    // Path and name differ in case from the stored entry, which must be pinned in place and not
    // joined by a second one.
    List::setRecentBlockItemPinState(item(TsString(folder + "/LIB.DWG"), u"door"), true);
    TsContentRecentBlocks list;
    readRecentBlockListFromRegistry(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].isPinned());
    EXPECT_FALSE(kindOne());  // the palette that asked redraws by itself
}

TEST_F(RecentList, RenamingReplacesTheEntryOfTheDrawingsFile) {
    // The drawing needs a file of its own, because renaming looks for the entry with that file's
    // path.
    ASSERT_EQ(doc->save(path("own.dwg")), Tsro::eOk);
    TsDbObjectId door = TsDbDrawingBuilder(db()).block(u"Door");
    // Pinned and with the old time 10, so that the checks after the rename can tell a new entry
    // from an edited one: the replacement is unpinned and has a later time.
    add(item(path("own.dwg"), u"Door", 10, true));
    // Only the letter case: nothing.
    List::renameBlockNameInCurDwgRecentList(door, u"Door", u"DOOR");
    EXPECT_EQ(registry(), std::vector<std::string>{"@/own.dwg|Door"});
    kindOne() = false;
    List::renameBlockNameInCurDwgRecentList(door, u"Door", u"Gate");
    EXPECT_EQ(registry(), std::vector<std::string>{"@/own.dwg|Gate"});
    TsContentRecentBlocks list;
    readRecentBlockListFromRegistry(list);
    EXPECT_FALSE(list[0].isPinned());
    EXPECT_GT(list[0].insertTime(), 10);
    EXPECT_EQ(drawingList(), std::vector<std::string>{"@/own.dwg|Gate"});
    EXPECT_EQ(TsContentRecentBlockList::getDwgRecentBlocks(db())[0].blockId(), door);
    EXPECT_TRUE(kindOne());
    // A block no store holds: nothing is added.
    List::renameBlockNameInCurDwgRecentList(door, u"Knob", u"Handle");
    EXPECT_EQ(registry(), std::vector<std::string>{"@/own.dwg|Gate"});
}

TEST_F(RecentList, RemovingTellsWhetherEitherStoreHeldIt) {
    kindOne() = false;
    EXPECT_FALSE(List(db()).removeFromRecentBlockList(item(lib, u"Door")));
    EXPECT_FALSE(kindOne());
    // Stored as "Door" and later removed as "DOOR", so the removal must match names without regard
    // to case.
    add(item(lib, u"Door"));
    kindOne() = false;
    // Switched off on this host, where the host list is the registry list: nothing at all.
    List::disableRemovingOfRecentItem();
    EXPECT_TRUE(List::isRemovingOfRecentItemDisabled());
    EXPECT_FALSE(List(db()).removeFromRecentBlockList(item(lib, u"DOOR")));
    EXPECT_EQ(registry().size(), 1u);
    // The flag goes up only for a removal that took place, not for a refused one.
    EXPECT_FALSE(kindOne());
    List::enableRemovingOfRecentItem();
    EXPECT_TRUE(List(db()).removeFromRecentBlockList(item(lib, u"DOOR")));
    EXPECT_TRUE(registry().empty());
    EXPECT_TRUE(kindOne());
}

TEST_F(RecentList, ATransactionTakesBackOnlyWhatItAddedToTheHostList) {
    TsDbObjectId door = TsDbDrawingBuilder(db()).block(u"Door");
    TsDbObjectId gate = TsDbDrawingBuilder(db()).block(u"Gate");
    // Door is in the host list before the transaction starts, so adding it again inside only
    // refreshes it. The transaction notes Gate alone, and the revert must leave Door where it is.
    add(item(lib, u"Door", 1));
    List::startAddingRecentBlockListTransaction();
    TsContentRecentBlock d = item(lib, u"Door", 2), g = item(lib, u"Gate", 3);
    d.setBlockId(door);
    g.setBlockId(gate);
    add(d);
    add(g);
    ASSERT_NE(List::transactionRecentBlocks(), nullptr);
    EXPECT_EQ(entries(*List::transactionRecentBlocks()), std::vector<std::string>{"@/lib.dwg|Gate"});
    List::revertRecentItemsAddedInTransaction();
    EXPECT_EQ(registry(), std::vector<std::string>{"@/lib.dwg|Door"});
    // The revert touches the host list only: the drawing's own list keeps both blocks.
    EXPECT_EQ(drawingList(), (std::vector<std::string>{"@/lib.dwg|Door", "@/lib.dwg|Gate"}));
    EXPECT_TRUE(List::isRecentBlockListTransactionOpen());  // until it ends
    List::endAddingRecentBlockListTransaction();
    EXPECT_FALSE(List::isRecentBlockListTransactionOpen());
    List::endAddingRecentBlockListTransaction();  // nothing open: nothing happens
}

TEST_F(RecentList, UnloadFreesAnOpenTransaction) {
    List::startAddingRecentBlockListTransaction();
    add(item(lib, u"Door"));
    ASSERT_TRUE(List::isRecentBlockListTransactionOpen());
    // No end call is made first: the unload itself has to free the entries the transaction had
    // collected.
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_FALSE(List::isRecentBlockListTransactionOpen());
    EXPECT_EQ(List::transactionRecentBlocks(), nullptr);
    ASSERT_TRUE(tsTestLoadModule());
}

TEST_F(RecentList, NoListIsKeptForNoDrawing) {
    TsContentRecentBlocks& none = List::getDwgRecentBlocks(nullptr);
    // With no drawing the caller still gets a list it can write to, but whatever it puts there is
    // gone at the next call.
    none.push_back(item(lib, u"Door"));
    EXPECT_TRUE(List::getDwgRecentBlocks(nullptr).empty());
    TsContentRecentBlock e = item(TsString(), u"Door");
    // With a block id set, this entry would go into a drawing's own list, so only the missing
    // drawing keeps it out.
    e.setBlockId(db()->modelSpaceId());
    List(nullptr).addToRecentBlockList(e, true, true);
    EXPECT_TRUE(List::getDwgRecentBlocks(nullptr).empty());
    TsContentRecentBlocks out;
    List(nullptr).getCurrentDwgRecentBlocks(out);
    EXPECT_TRUE(out.empty());
    List(nullptr).cleanupSerializedBlocks({e});
    EXPECT_TRUE(List::getDwgRecentBlocks(nullptr).empty());
}

TEST_F(RecentList, ASavedDrawingKeepsInMemoryOnlyWhatTheHostListHolds) {
    ASSERT_EQ(doc->save(path("own.dwg")), Tsro::eOk);
    TsDbObjectId door = TsDbDrawingBuilder(db()).block(u"Door");
    TsContentRecentBlock kept = item(lib, u"Door", 3), gone = item(path("other.dwg"), u"Door", 4);
    kept.setBlockId(door);
    gone.setBlockId(door);
    add(kept);
    // Put straight into the drawing's list, bypassing the host list, which makes it the entry that
    // must go.
    TsContentRecentBlockList::getDwgRecentBlocks(db()).push_back(gone);
    // Reading does the pruning: it drops the entry from the result and, as the next check shows,
    // from the drawing's list in memory as well.
    EXPECT_EQ(read(), std::vector<std::string>{"@/lib.dwg|Door"});
    EXPECT_EQ(drawingList(), std::vector<std::string>{"@/lib.dwg|Door"});
}

TEST_F(RecentList, TheHostsTextsLeaveOutBlocksBeingEdited) {
    ASSERT_EQ(doc->save(path("own.dwg")), Tsro::eOk);
    TsDbDrawingBuilder b(db());
    TsDbObjectId door = b.block(u"Door");
    TsDbObjectId gate = b.block(u"Gate");
    // Editing in place starts from an inserted reference, not from the block definition, so one
    // has to exist.
    TsDbObjectId gateRef = b.reference(u"Gate", TsGePoint3d());
    add(item(path("own.dwg"), u"Door", 3));
    add(item(path("own.dwg"), u"Gate", 2));
    add(item(lib, u"Door", 1));
    auto texts = [] {
        std::vector<TsString> out;
        fillHostRecentBlocksFromWholeList(out);
        return out.size();
    };
    EXPECT_EQ(texts(), 3u);
    ASSERT_EQ(TsAuthEnvironServices::getHost()->openBlockEditor(doc, door), Tsro::eOk);
    EXPECT_EQ(texts(), 2u);  // the library's Door stays
    // Closed before the next step, so that the second count of 2 is due to Gate alone, with Door
    // back in the list.
    TsAuthEnvironServices::getHost()->closeBlockEditor(doc);
    TsDbObjectId lt;
    ASSERT_EQ(tsapLongTransactionManager()->beginReferenceEdit(doc, gateRef, lt), Tsro::eOk);
    EXPECT_EQ(texts(), 2u);
    (void)gate;
}

TEST_F(RecentList, TracingASourceRoundTwoDrawingsEnds) {
    TsApDocument* a = tsDocManagerPtr()->openDocument(library("a.dwg", {"Door"}));
    TsApDocument* b = tsDocManagerPtr()->openDocument(library("b.dwg", {"Door"}));
    ASSERT_TRUE(a && b);
    TsContentRecentBlock fromB = item(path("b.dwg"), u"Door"), fromA = item(path("a.dwg"), u"Door");
    fromB.setBlockId(blockId(u"Door", a->database()));
    fromA.setBlockId(blockId(u"Door", b->database()));
    // Each drawing claims that its Door came from the other, which makes a circle: a to b and back
    // to a.
    TsContentRecentBlockList::getDwgRecentBlocks(a->database()).push_back(fromB);
    TsContentRecentBlockList::getDwgRecentBlocks(b->database()).push_back(fromA);
    TsString origin;
    EXPECT_TRUE(traceBlockSourceFilePath(path("a.dwg"), u"Door", origin));
    // Either drawing may be named as the origin. What matters is that the search ends and gives an
    // answer.
    EXPECT_FALSE(origin.isEmpty());
    // A chain that ends: the first drawing's block copied from a library that is not open.
    TsContentRecentBlockList::getDwgRecentBlocks(b->database())[0].setFilePath(lib);
    origin.clear();
    EXPECT_TRUE(traceBlockSourceFilePath(path("a.dwg"), u"Door", origin));
    // The chain now runs from a to b to the library and stops there, because the library is not
    // open and has no list to follow.
    EXPECT_EQ(origin, lib);
    origin.clear();
    // Starting from a file that is not open gives no trace at all, even though the file does
    // contain a block named Door.
    EXPECT_FALSE(traceBlockSourceFilePath(lib, u"Door", origin));
}
