// The recent block record and its item text: writing, reading, identity and order, and the
// serialize form with the block data cache.

#include "host/base/clock.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_data_cache.h"
#include "tsblock/recent/recent_block.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Entry = TsContentRecentBlock;
using Serialized = TsContentRecentBlockWithSerializeState;
using Data = TsContentBlockDataCache::CacheData;

// The test clock returns this fixed value, so entries that take their time from the clock can be
// compared exactly instead of against a moving time.
constexpr std::int64_t kNow = 1'750'000'000;

// Each test runs with the host started and the clock replaced. The clock function is set outside
// the fixture object, so TearDown has to take it out again or the fixed time would carry over into
// whatever runs next in the process.
class RecentBlock : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        tsClockSetNowSeconds([] { return kNow; });
    }
    void TearDown() override { tsClockSetNowSeconds(nullptr); }
};

// The constructor stamps the entry with the clock's time. Setting the time and the pin here
// overrides that, so the expected texts can spell out every field.
Entry entry(const char16_t* path, const char16_t* name, std::int64_t time, bool pinned) {
    Entry e(path, name);
    e.setInsertTime(time);
    e.setIsPinned(pinned);
    return e;
}

}  // namespace

TEST_F(RecentBlock, ItemTextIsWrittenExactly) {
    // An ampersand separates the fields, so one inside a name has to be written as "?amp;". Left
    // as it is, "A&B" would be read back as the name "A" followed by a stray piece "B".
    EXPECT_EQ(entry(u"C:\\lib\\parts.dwg", u"A&B", 600, false).getPropertyStr(),
              TsString(u"C:\\lib\\parts.dwg?BlockName=A?amp;B&InsertTime=600&IsPinned=False"));
    // With an empty path the text starts directly at the question mark, which is how a block of
    // the current drawing is recorded.
    EXPECT_EQ(entry(u"", u"Door", 5, true).getPropertyStr(), TsString(u"?BlockName=Door&InsertTime=5&IsPinned=True"));
    // The file path is never escaped; "%-d" keeps the time's low 32 bits as a signed number.
    EXPECT_EQ(entry(u"/a&b/x.dwg", u"D", 2147483647LL, false).getPropertyStr(),
              TsString(u"/a&b/x.dwg?BlockName=D&InsertTime=2147483647&IsPinned=False"));
    // 2147483648 is 2^31, one more than the largest signed 32-bit number, so it comes out as
    // -2147483648. The next check adds 600 to 2^32 and only the 600 is left.
    EXPECT_EQ(entry(u"/x.dwg", u"D", 2147483648LL, false).getPropertyStr(),
              TsString(u"/x.dwg?BlockName=D&InsertTime=-2147483648&IsPinned=False"));
    EXPECT_EQ(entry(u"/x.dwg", u"D", 4294967296LL + 600, false).getPropertyStr(),
              TsString(u"/x.dwg?BlockName=D&InsertTime=600&IsPinned=False"));
}

TEST_F(RecentBlock, ItemTextIsRead) {
    struct Row {
        const char16_t* text;
        const char16_t* path;
        const char16_t* name;
        std::int64_t time;  // as the plain reader gives it (0 when absent)
        bool pinned;
    };
    // The rows fix the reader's rules. Keys match by exact case, and of two equal keys the last
    // one wins. A value runs from the first equals sign, so "a=b=c" stays whole. The escape is
    // undone in a single pass: "?amp;amp;" becomes "&amp;", not "&". The pin accepts "true" in any
    // case but neither "yes" nor "1". The time is read in full, so 4294967896 stays as it is here,
    // although the writer would put out 600 for it.
    const Row rows[] = {
        {u"no question mark", u"", u"", 0, false},
        {u"", u"", u"", 0, false},
        {u"/lib/a.dwg?BlockName=Door", u"/lib/a.dwg", u"Door", 0, false},
        {u"?BlockName=Door&InsertTime=9&IsPinned=true", u"", u"Door", 9, true},
        {u"/a.dwg?BlockName=D&IsPinned=TRUE", u"/a.dwg", u"D", 0, true},
        {u"/a.dwg?BlockName=D&IsPinned=yes", u"/a.dwg", u"D", 0, false},
        {u"/a.dwg?BlockName=D&IsPinned=1", u"/a.dwg", u"D", 0, false},
        {u"/a.dwg?BlockName=D&IsPinned=", u"/a.dwg", u"D", 0, false},
        {u"/a.dwg?BlockName=A?amp;B", u"/a.dwg", u"A&B", 0, false},
        {u"/a.dwg?BlockName=A?amp;amp;B", u"/a.dwg", u"A&amp;B", 0, false},
        {u"/a.dwg?BlockName=a=b=c", u"/a.dwg", u"a=b=c", 0, false},
        {u"/a.dwg?&&BlockName=First&&BlockName=Second&", u"/a.dwg", u"Second", 0, false},
        {u"/a.dwg?blockname=lower&=nokey&novalue", u"/a.dwg", u"", 0, false},
        {u"/a.dwg?BlockName=D&InsertTime=", u"/a.dwg", u"D", 0, false},
        {u"/a.dwg?BlockName=D&InsertTime=-12", u"/a.dwg", u"D", -12, false},
        {u"/a.dwg?BlockName=D&InsertTime=4294967896", u"/a.dwg", u"D", 4294967896LL, false},
        {u"/a.dwg?x?BlockName=D", u"/a.dwg", u"", 0, false},  // the first '?' ends the path
    };
    for (const Row& r : rows) {
        tsTestSaveFuzzSeed("recent_item", TsString(r.text).toUtf8());
        Entry e{TsString(r.text)};
        EXPECT_EQ(e.filePath(), TsString(r.path)) << TsString(r.text);
        EXPECT_EQ(e.blockName(), TsString(r.name)) << TsString(r.text);
        EXPECT_EQ(e.insertTime(), r.time) << TsString(r.text);
        EXPECT_EQ(e.isPinned(), r.pinned) << TsString(r.text);
        // The current drawing is recognised by the empty path alone, so even a text without a
        // question mark counts as belonging to it.
        EXPECT_EQ(e.isFromCurrentDrawing(), TsString(r.path).isEmpty());
        // The text has no field for the block id or the new-block mark, so an entry read from it
        // starts without either.
        EXPECT_TRUE(e.blockId().isNull());
        EXPECT_FALSE(e.isNewBlock());
    }
    // Names survive a write and a read.
    for (const char16_t* name : {u"A&B", u"x=y", u"?amp;", u"& &", u"Tür"}) {
        Entry written = entry(u"/lib/a.dwg", name, 77, true);
        Entry read{written.getPropertyStr()};
        TsString expected(name);
        // The writer escapes ampersands but not an escape that is already in the name. The name
        // "?amp;" is therefore written unchanged and decoded to "&".
        expected.replace(u"?amp;", u"&");  // a name holding the escape reads back with "&" in its place
        EXPECT_EQ(read.blockName(), expected);
        EXPECT_EQ(read.insertTime(), 77);
        EXPECT_TRUE(read.isPinned());
    }
    // The serialize reader starts from now when the text carries no time.
    EXPECT_EQ(Serialized(TsString(u"/lib/a.dwg?BlockName=Door")).insertTime(), kNow);
    EXPECT_EQ(Serialized(TsString(u"/lib/a.dwg?BlockName=Door&InsertTime=3")).insertTime(), 3);
    // Entries built without a text take the clock's time, while the plain text reader gives 0 when
    // the time is absent.
    EXPECT_EQ(Entry().insertTime(), kNow);
    EXPECT_EQ(Entry(u"/x.dwg", u"D").insertTime(), kNow);
}

TEST_F(RecentBlock, IdentityAndOrder) {
    // Identity is path plus name, both ignoring case. The two entries differ in time and pin, and
    // neither counts.
    EXPECT_TRUE(entry(u"/Lib/A.dwg", u"Door", 1, true).isBlockPathEqualTo(entry(u"/lib/a.DWG", u"DOOR", 2, false)));
    // Case is also ignored beyond ASCII, and two empty names are equal.
    EXPECT_TRUE(entry(u"/lib/Ä.dwg", u"", 1, false).isBlockPathEqualTo(entry(u"/lib/ä.dwg", u"", 1, false)));
    EXPECT_FALSE(entry(u"/lib/a.dwg", u"Door", 1, false).isBlockPathEqualTo(entry(u"/lib/a.dwg", u"Window", 1, false)));
    EXPECT_FALSE(entry(u"", u"Door", 1, false).isBlockPathEqualTo(entry(u"/a.dwg", u"Door", 1, false)));

    std::vector<Entry> list{entry(u"/u5", u"x", 5, false), entry(u"/p1", u"x", 1, true), entry(u"/u9", u"x", 9, false),
                            entry(u"/p3", u"x", 3, true)};
    // Pinned entries sort first, and within each group the newer one leads. "/p3" therefore comes
    // before "/u9", although 3 is the older time.
    std::sort(list.begin(), list.end());
    std::vector<TsString> order;
    for (const Entry& e : list) order.push_back(e.filePath());
    EXPECT_EQ(order, (std::vector<TsString>{u"/p3", u"/p1", u"/u9", u"/u5"}));
}

TEST_F(RecentBlock, SerializeStateAndFlagsInText) {
    struct Row {
        const char16_t* state;
        Serialized::SerializeState expected;
    };
    // State names match by exact case. Unknown, empty and absent ones all fall back to IN_MEMORY.
    const Row rows[] = {{u"&SerializeState=SERIALIZABLE", Serialized::SERIALIZABLE},
                        {u"&SerializeState=SERIALIZING", Serialized::SERIALIZING},
                        {u"&SerializeState=SERIALIZED", Serialized::SERIALIZED},
                        {u"&SerializeState=IN_MEMORY", Serialized::IN_MEMORY},
                        {u"&SerializeState=serializable", Serialized::IN_MEMORY},
                        {u"&SerializeState=", Serialized::IN_MEMORY},
                        {u"", Serialized::IN_MEMORY}};
    for (const Row& r : rows) {
        tsTestSaveFuzzSeed("recent_item", (TsString(u"/nowhere/a.dwg?BlockName=Door") + r.state).toUtf8());
        Serialized s{TsString(u"/nowhere/a.dwg?BlockName=Door") + r.state};
        EXPECT_EQ(s.serializeState(), r.expected) << TsString(r.state);
    }
    // Building from a plain entry keeps its time and pin; the state starts as IN_MEMORY.
    Serialized copy{entry(u"/a.dwg", u"Door", 4, true)};
    EXPECT_EQ(copy.serializeState(), Serialized::IN_MEMORY);
    EXPECT_EQ(copy.insertTime(), 4);
    EXPECT_TRUE(copy.isPinned());
}

TEST_F(RecentBlock, TheSerializeFormTakesTheFlagsFromTheCache) {
    // The file does not exist: its modify time is 0.
    const TsString path(u"C:\\lib\\parts.dwg");
    // The key is path, name and the file's modify time, so the 0 must match what the entry's own
    // lookup uses. In the data the second value is Annotative, the fourth SCALE_UNIFORM and the
    // last the units, here written as 4.
    tsBlockDataCacheInstance().insert({path, u"Door", 0}, Data{true, false, true, false, TsDb::kUnitsMillimeters});
    Serialized s{entry(path.c_str(), u"Door", 600, true)};
    s.setSerializeState(Serialized::SERIALIZABLE);
    const TsString text = s.getPropertyStr();
    // The five flags follow the plain fields in a fixed order, and the state comes last.
    EXPECT_EQ(text, TsString(u"C:\\lib\\parts.dwg?BlockName=Door&InsertTime=600&IsPinned=True&Annotative=0&Dynamic=1"
                             u"&Explodable=1&SCALE_UNIFORM=0&INSUNITS=4&SerializeState=SERIALIZABLE"));
    Serialized back{text};
    EXPECT_EQ(back.getPropertyStr(), text);
    EXPECT_EQ(back.serializeState(), Serialized::SERIALIZABLE);
    // The plain form of the same entry.
    EXPECT_EQ(Entry(text).getPropertyStr(),
              TsString(u"C:\\lib\\parts.dwg?BlockName=Door&InsertTime=600&IsPinned=True"));
    // A state without a name is written empty and reads back in memory.
    s.setSerializeState(static_cast<Serialized::SerializeState>(7));
    EXPECT_TRUE(s.getPropertyStr().endsWith(u"&SerializeState="));
}

TEST_F(RecentBlock, OnlyTheFlagsATextCarriesGoIntoTheCache) {
    TsContentBlockDataCache& cache = tsBlockDataCacheInstance();
    Data d;
    // A plain text carries no flags: the cache learns nothing (it would answer false for all).
    Serialized plain{TsString(u"/none/a.dwg?BlockName=A&InsertTime=1&IsPinned=False")};
    EXPECT_FALSE(cache.lookup({u"/none/a.dwg", u"A", 0}, d));
    // Some flags without an entry to complete: still nothing.
    Serialized partial{TsString(u"/none/b.dwg?BlockName=B&Dynamic=2")};
    EXPECT_FALSE(cache.lookup({u"/none/b.dwg", u"B", 0}, d));
    // All five: stored as read ("Dynamic=2" is true, low 32 bits).
    Serialized full{TsString(u"/none/c.dwg?BlockName=C&Annotative=0&Dynamic=2&Explodable=1&SCALE_UNIFORM=4294967296"
                             u"&INSUNITS=6")};
    // 4294967296 is 2^32, whose low 32 bits are 0, so SCALE_UNIFORM is stored as false.
    ASSERT_TRUE(cache.lookup({u"/none/c.dwg", u"C", 0}, d));
    EXPECT_EQ(d, (Data{true, false, true, false, TsDb::kUnitsMeters}));
    // Some flags over an entry: only those change.
    Serialized update{TsString(u"/none/c.dwg?BlockName=C&Annotative=1&INSUNITS=1")};
    ASSERT_TRUE(cache.lookup({u"/none/c.dwg", u"C", 0}, d));
    // Annotative turns true and the units go from metres to inches; the other three keep the
    // values stored before.
    EXPECT_EQ(d, (Data{true, true, true, false, TsDb::kUnitsInches}));
    // A block of the current drawing without a working drawing: nothing, and no failure.
    Serialized current{TsString(u"?BlockName=C&Annotative=0&Dynamic=1&Explodable=1&SCALE_UNIFORM=0&INSUNITS=6")};
    // The one file is "/none/c.dwg". The cache is a shared instance, so this count also relies on
    // it holding no other file when the test begins.
    EXPECT_EQ(cache.fileCount(), 1u);
}
