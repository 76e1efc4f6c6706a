// The recent-blocks registry store: reading every value, renumbering on save, the BLOCKMRULIST cap,
// the insert-or-refresh of one entry, the folder list, and a save that fails half way.

#include "host/base/resultcodes.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/module/palisade_repository.h"
#include "tsblock/recent/recent_registry_store.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Entry = TsContentRecentBlock;

// Builds a stored entry from the fields the order depends on: a pinned entry comes before the
// unpinned ones, and among unpinned entries the higher time comes first. No block id is set.
Entry entry(const char16_t* path, const char16_t* name, std::int64_t time, bool pinned = false) {
    Entry e(path, name);
    e.setInsertTime(time);
    e.setIsPinned(pinned);
    return e;
}

// Each test works on the registry below one key, computed in SetUp. put() writes raw values past
// the store's own save, values() shows what lies in a subkey, and paths() reduces a list to what
// the tests compare.
class RecentStore : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        // The stores have to exist first: put() and values() use instance_currentUser() directly.
        createPalisadeRegistryStores();
        key = buildBlockContentProfileKeyPath();
        // A fatal failure in SetUp keeps the test body from running, so no test writes below a
        // path that starts at an empty key.
        ASSERT_FALSE(key.isEmpty());
    }
    // An injected fault left in place could hit the registry calls of the next test.
    void TearDown() override { tsRegClearFaults(); }

    // The values of a subkey by name.
    std::map<std::string, std::string> values(const char16_t* sub) {
        // The map sorts by value name, so the registry's own order is not visible here; tests
        // about order read the list instead.
        std::map<std::string, std::string> out;
        TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
        std::vector<TsString> names;
        store->enumValueNames(key + u"\\" + sub, names);
        for (const TsString& n : names) {
            TsString v;
            store->readString(key + u"\\" + sub, n, v);
            out[n.toUtf8()] = v.toUtf8();
        }
        return out;
    }
    void put(const char16_t* sub, const char16_t* name, const TsString& text) {
        // A failed ASSERT returns from put() only; the calling test is marked failed but carries
        // on.
        ASSERT_TRUE(TsPalisadeRepository::instance_currentUser()->writeString(key + u"\\" + sub, name, text));
    }
    static std::vector<std::string> paths(const std::vector<Entry>& list) {
        std::vector<std::string> out;
        // Time, id and pinned mark are left out, so a test that cares about them has to check the
        // entry itself.
        for (const Entry& e : list) out.push_back(e.filePath().toUtf8() + "|" + e.blockName().toUtf8());
        return out;
    }
    TsString key;
};

}  // namespace

TEST_F(RecentStore, TheKeyBelowTheCurrentProfile) {
    TsString profile;
    ASSERT_TRUE(TsHostApplicationServices::current()->currentProfile(profile));
    EXPECT_EQ(key, TsHostApplicationServices::current()->userProductRegistryKey() + u"\\Profiles\\" + profile +
                       u"\\BlockContent");
    // Without a profile: no key, empty lists, nothing written.
    ASSERT_EQ(tsRegDeleteTree(TS_HKEY_CURRENT_USER, TsHostApplicationServices::current()->userProductRegistryKey()),
              TsReg::Success);
    EXPECT_TRUE(buildBlockContentProfileKeyPath().isEmpty());
    saveRecentBlockListToRegistry({entry(u"/a.dwg", u"A", 1)});
    saveBlockContentFolders({u"/lib"});
    // The list starts with an entry so that an empty result proves the read clears it, not merely
    // that it adds nothing.
    std::vector<Entry> list{entry(u"/x", u"x", 1)};
    readRecentBlockListFromRegistry(list);
    EXPECT_TRUE(list.empty());
    TsHKey k = nullptr;
    // The open has to fail: if either save above had created the missing key again, it would
    // succeed.
    EXPECT_NE(tsRegOpenKeyEx(TS_HKEY_CURRENT_USER, TsHostApplicationServices::current()->userProductRegistryKey(), 0,
                             TsReg::Read, &k),
              TsReg::Success);
}

TEST_F(RecentStore, EveryValueIsReadAndASaveRenumbersInOrder) {
    // The names have a gap (1, 5, 7, 8) and one does not begin with Recent, so a reader that
    // counted up from Recent1 until a name was missing would lose entries.
    put(u"Recent", u"Recent1", entry(u"/lib/a.dwg", u"A", 10).getPropertyStr());
    put(u"Recent", u"Recent5", entry(u"/lib/b.dwg", u"B", 30).getPropertyStr());
    put(u"Recent", u"Other", entry(u"/lib/c.dwg", u"C", 20, true).getPropertyStr());
    put(u"Recent", u"Recent7", u"?BlockName=NoPath&InsertTime=99&IsPinned=False");  // not read
    put(u"Recent", u"Recent8", entry(u"/LIB/A.dwg", u"A", 5).getPropertyStr());    // not merged
    std::vector<Entry> list;
    readRecentBlockListFromRegistry(list);
    // Pinned C leads in spite of its time of 20; the others follow by falling time, 30, 10 and 5.
    EXPECT_EQ(paths(list), (std::vector<std::string>{"/lib/c.dwg|C", "/lib/b.dwg|B", "/lib/a.dwg|A", "/LIB/A.dwg|A"}));
    saveRecentBlockListToRegistry(list);
    auto v = values(u"Recent");
    // Five values were put and one was rejected by the read, so four remain. The size is checked
    // before the lookups because operator[] on the map would add a missing name.
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v["Recent1"], entry(u"/lib/c.dwg", u"C", 20, true).getPropertyStr().toUtf8());
    EXPECT_EQ(v["Recent2"], entry(u"/lib/b.dwg", u"B", 30).getPropertyStr().toUtf8());
    EXPECT_EQ(v["Recent3"], entry(u"/lib/a.dwg", u"A", 10).getPropertyStr().toUtf8());
    EXPECT_EQ(v["Recent4"], entry(u"/LIB/A.dwg", u"A", 5).getPropertyStr().toUtf8());
    EXPECT_EQ(v.count("Other"), 0u);
}

TEST_F(RecentStore, TheListIsCutToBlockMruList) {
    // Stores B1 to B3 with times 1 to 3, so the newest entry has the highest number.
    for (int i = 1; i <= 3; ++i)
        put(u"Recent", TsString::format(u"Recent%d", i).c_str(), entry(u"/a.dwg", TsString::format(u"B%d", i).c_str(), i).getPropertyStr());
    ASSERT_EQ(tsedSetVar(u"BLOCKMRULIST", TsVarValue::ofShort(2)), TsRt::Normal);
    std::vector<Entry> list;
    readRecentBlockListFromRegistry(list);
    // The cut comes after the sorting: of times 3, 2 and 1 the two newest stay, although B1 was
    // stored first.
    EXPECT_EQ(paths(list), (std::vector<std::string>{"/a.dwg|B3", "/a.dwg|B2"}));
    std::vector<Entry> three{entry(u"/a.dwg", u"B1", 1), entry(u"/a.dwg", u"B2", 2), entry(u"/a.dwg", u"B3", 3)};
    saveRecentBlockListToRegistry(three);
    // The save applies the cap too, without relying on the caller to pass a list already cut.
    EXPECT_EQ(values(u"Recent").size(), 2u);
    // A cap of 0 is a valid setting that means no entries: the save then removes the two values
    // stored above.
    tsedSetVar(u"BLOCKMRULIST", TsVarValue::ofShort(0));
    saveRecentBlockListToRegistry(three);
    EXPECT_TRUE(values(u"Recent").empty());
    // The list still holds B3 and B2 from the earlier read, so this also shows that they are
    // dropped.
    readRecentBlockListFromRegistry(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(RecentStore, InsertOrRefresh) {
    put(u"Recent", u"Other", entry(u"/lib/a.dwg", u"Door", 10, true).getPropertyStr());
    put(u"Recent", u"Other2", entry(u"/lib/b.dwg", u"Window", 20).getPropertyStr());
    // Stored already: nothing is written (the odd value names would be renumbered by a save).
    upsertRecentItem(entry(u"/lib/a.dwg", u"Door", 10, true));
    EXPECT_EQ(values(u"Recent").count("Other"), 1u);

    // The same block at a new time: time and id refreshed, the pinned mark kept.
    Entry again = entry(u"/LIB/a.dwg", u"DOOR", 40, false);
    // The match ignores letter case in path and name, so this meets the stored /lib/a.dwg|Door.
    // The stored spelling stays, and the time goes from 10 to 40.
    upsertRecentItem(again);
    std::vector<Entry> list;
    readRecentBlockListFromRegistry(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].filePath(), TsString(u"/lib/a.dwg"));
    EXPECT_EQ(list[0].insertTime(), 40);
    EXPECT_TRUE(list[0].isPinned());
    // Here something did change, so the list was saved and the odd value name is gone.
    EXPECT_EQ(values(u"Recent").count("Other"), 0u);

    // A new block: added at the head of the unpinned entries.
    upsertRecentItem(entry(u"/lib/c.dwg", u"Chair", 30));
    readRecentBlockListFromRegistry(list);
    // The pinned Door stays first, then Chair at 30 goes ahead of Window at 20.
    EXPECT_EQ(paths(list), (std::vector<std::string>{"/lib/a.dwg|Door", "/lib/c.dwg|Chair", "/lib/b.dwg|Window"}));
    // Unlike the match in upsertRecentItem, this one takes the time into account and respects
    // letter case; a difference in either makes it another entry.
    EXPECT_TRUE(isInRecentList(list, entry(u"/lib/c.dwg", u"Chair", 30)));
    EXPECT_FALSE(isInRecentList(list, entry(u"/lib/c.dwg", u"Chair", 31)));
    EXPECT_FALSE(isInRecentList(list, entry(u"/lib/C.dwg", u"Chair", 30)));  // exact text

    // A full list: the oldest unpinned entry is cut.
    tsedSetVar(u"BLOCKMRULIST", TsVarValue::ofShort(3));
    // Four entries meet a cap of 3: pinned Door, Desk at 50, Chair at 30 and Window at 20, so
    // Window falls out.
    upsertRecentItem(entry(u"/lib/d.dwg", u"Desk", 50));
    readRecentBlockListFromRegistry(list);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"/lib/a.dwg|Door", "/lib/d.dwg|Desk", "/lib/c.dwg|Chair"}));
}

TEST_F(RecentStore, ASaveThatFailsAtAnyStepLeavesTheEarlierListWhole) {
    const std::vector<Entry> before{entry(u"/a.dwg", u"A", 3), entry(u"/b.dwg", u"B", 2), entry(u"/c.dwg", u"C", 1)};
    const std::vector<std::string> abc{"/a.dwg|A", "/b.dwg|B", "/c.dwg|C"};
    struct Case {
        const char* what;
        TsRegOperation operation;
        // How many calls of the operation succeed before the one that fails: 0 fails the first, 2
        // the third.
        int skip;
    } cases[] = {
        {"the first write", TsRegOperation::SetValue, 0},
        {"the second write", TsRegOperation::SetValue, 1},
        {"the first delete", TsRegOperation::DeleteValue, 0},
        {"the last delete", TsRegOperation::DeleteValue, 2},
        {"the enumeration", TsRegOperation::EnumValue, 1},
    };
    std::vector<Entry> list;
    for (const Case& c : cases) {
        // The fault of the previous case has to go first, or it could spoil the save that sets up
        // the starting list.
        tsRegClearFaults();
        saveRecentBlockListToRegistry(before);
        tsRegInjectFault(c.operation, TsReg::IoFailed, c.skip);
        // Two entries replace three, so the save has both values to write and values to remove,
        // and each kind of fault can strike.
        saveRecentBlockListToRegistry({entry(u"/x.dwg", u"X", 9), entry(u"/y.dwg", u"Y", 8)});
        readRecentBlockListFromRegistry(list);
        EXPECT_EQ(paths(list), abc) << c.what;
        // The count shows that no value of the failed save is left beside the three old ones,
        // which the list alone might hide behind the cap or a rejected text.
        EXPECT_EQ(values(u"Recent").size(), 3u) << c.what;
    }
    // An insert that fails half way: the list as it was, not X in A's place.
    tsRegClearFaults();
    tsRegInjectFault(TsRegOperation::SetValue, TsReg::IoFailed, 1);
    // X would sort to the front. Written in place it would take the first value, and the failure
    // at the second would lose A.
    upsertRecentItem(entry(u"/x.dwg", u"X", 9));
    readRecentBlockListFromRegistry(list);
    EXPECT_EQ(paths(list), abc);
    // Pinning one entry of two that fails half way leaves both, not the pinned one twice.
    tsRegClearFaults();
    saveRecentBlockListToRegistry({entry(u"/a.dwg", u"A", 3), entry(u"/b.dwg", u"B", 2)});
    tsRegInjectFault(TsRegOperation::SetValue, TsReg::IoFailed, 1);
    saveRecentBlockListToRegistry({entry(u"/a.dwg", u"A", 3), entry(u"/b.dwg", u"B", 2, true)});
    readRecentBlockListFromRegistry(list);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"/a.dwg|A", "/b.dwg|B"}));
    // paths() does not show the pinned mark, so it is checked here: B must not have kept the mark
    // from the failed save.
    EXPECT_FALSE(list[1].isPinned());
    // Written whole, a shorter list removes what lies beyond it.
    tsRegClearFaults();
    saveRecentBlockListToRegistry({entry(u"/x.dwg", u"X", 9)});
    EXPECT_EQ(values(u"Recent").size(), 1u);
}

TEST_F(RecentStore, TheFolderList) {
    // The empty folder is skipped before numbering, so C:\b becomes Path2 and no gap is left.
    saveBlockContentFolders({u"C:\\a", u"", u"C:\\b"});
    auto v = values(u"Content");
    EXPECT_EQ(v, (std::map<std::string, std::string>{{"Path1", "C:\\a"}, {"Path2", "C:\\b"}}));
    // Written past the save, which would have dropped an empty folder.
    put(u"Content", u"Extra", u"");
    // The old content shows that the read replaces the array and does not append to it.
    TsArray<TsString> folders{u"stale"};
    readBlockContentFolders(folders);
    EXPECT_EQ(folders, (TsArray<TsString>{u"C:\\a", u"C:\\b", u""}));  // the registry's order, empty ones too
    saveBlockContentFolders({u"/only"});
    // Both Path2 and the foreign name Extra are gone: a save clears the whole subkey, not just the
    // names it made itself.
    EXPECT_EQ(values(u"Content"), (std::map<std::string, std::string>{{"Path1", "/only"}}));
    // Half way: the earlier list whole.
    tsRegInjectFault(TsRegOperation::SetValue, TsReg::IoFailed, 1);
    // The write of /x succeeds and that of /y fails, so /x has to be taken back as well.
    saveBlockContentFolders({u"/x", u"/y"});
    readBlockContentFolders(folders);
    EXPECT_EQ(folders, (TsArray<TsString>{u"/only"}));
}
