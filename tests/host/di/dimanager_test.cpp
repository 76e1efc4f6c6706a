#include "host/di/dimanager.h"

#include "host/pal/registry.h"
#include "host/rx/appservices.h"

#include <gtest/gtest.h>


#include <string>
#include <vector>

namespace {

class Host : public TsDiRecentBlockHost {
public:
    std::vector<TsString> items;
    int asked = 0;
    void getRecentBlocks(std::vector<TsString>& out) override {
        ++asked;
        out.insert(out.end(), items.begin(), items.end());
    }
};

class Watcher : public TsDiManagerReactor {
public:
    std::vector<std::string>* log = nullptr;
    const char* name = "";
    bool removeSelfOnReset = false;
    void recentBlockCollectionWillReset() override { log->push_back(std::string(name) + " will-reset"); }
    void recentBlockCollectionReset() override {
        log->push_back(std::string(name) + " reset " + std::to_string(TsDiManager::recentBlocks().size()));
        if (removeSelfOnReset) TsDiManager::removeReactor(this);
    }
    void recentBlockCollectionCleared() override { log->push_back(std::string(name) + " cleared"); }
};

}  // namespace

TEST(DataItemManager, AResetReadsTheHostListAndTellsTheReactors) {
    std::vector<std::string> log;
    Watcher first, second;
    first.log = second.log = &log;
    first.name = "first";
    second.name = "second";
    first.removeSelfOnReset = true;
    TsDiManager::addReactor(&first);
    TsDiManager::addReactor(&first);  // once only
    TsDiManager::addReactor(&second);

    Host host;
    host.items = {u"a.dwg|A", u"b.dwg|B"};
    TsDiManager::getHost()->setRecentBlockHost(&host);
    EXPECT_EQ(TsDiManager::getHost()->recentBlockHost(), &host);
    TsDiNotifyRecentBlockCollectionReset();
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(TsDiManager::recentBlocks(), host.items);
    // The first reactor removed itself while being told; the second still heard it.
    EXPECT_EQ(log, (std::vector<std::string>{"first will-reset", "second will-reset", "first reset 2", "second reset 2"}));
    EXPECT_FALSE(TsDiManager::hasReactor(&first));

    // A reset replaces the collection; without a host it drops it.
    log.clear();
    host.items = {u"c.dwg|C"};
    TsDiNotifyRecentBlockCollectionReset();
    EXPECT_EQ(TsDiManager::recentBlocks(), host.items);
    TsDiManager::getHost()->setRecentBlockHost(nullptr);
    EXPECT_TRUE(TsDiManager::recentBlocks().empty());
    TsDiNotifyRecentBlockCollectionReset();
    EXPECT_EQ(host.asked, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"second will-reset", "second reset 1", "second cleared",
                                             "second will-reset", "second reset 0"}));
    TsDiManager::removeReactor(&second);
}

namespace {

const TsString kA1(u"/lib/a.dwg?BlockName=A&InsertTime=1&IsPinned=False&SerializeState=SERIALIZABLE");
const TsString kA2(u"/LIB/A.DWG?BlockName=a&InsertTime=2&IsPinned=False&SerializeState=SERIALIZABLE");
const TsString kB(u"/lib/b.dwg?BlockName=B&InsertTime=3&IsPinned=False&SerializeState=SERIALIZED");
const TsString kMemory(u"/lib/a.dwg?BlockName=A&InsertTime=4&IsPinned=False&SerializeState=IN_MEMORY");
const TsString kPlain(u"/lib/c.dwg?BlockName=C&InsertTime=5&IsPinned=False");
const TsString kAmp(u"/lib/d.dwg?BlockName=D?amp;E&InsertTime=6&IsPinned=False&SerializeState=SERIALIZABLE");

}  // namespace

// What the manager keeps: saved texts until a later saved text of the same block replaces them;
// in-memory and plain texts only until the next reset.
TEST(DataItemManager, SavedTextsOutliveResetsAndInMemoryOnesDoNot) {
    TsHostApplicationServices::current()->ensureCurrentProfile();
    Host host;
    TsDiManager::getHost()->setRecentBlockHost(&host);
    struct Step {
        std::vector<TsString> handed;
        std::vector<TsString> shown;
        std::vector<TsString> saved;
    };
    const Step steps[] = {
        {{kA1, kMemory, kPlain}, {kA1, kMemory, kPlain}, {kA1}},
        {{kB}, {kB, kA1}, {kB, kA1}},               // the in-memory and plain texts are gone
        {{kA2, kAmp}, {kA2, kAmp, kB}, {kA2, kAmp, kB}},  // same path and name ignoring case: the later wins
        {{kA1, kA2}, {kA2, kAmp, kB}, {kA2, kAmp, kB}},   // of two handed at once, the later
        {{}, {kA2, kAmp, kB}, {kA2, kAmp, kB}},
    };
    for (const Step& s : steps) {
        host.items = s.handed;
        TsDiNotifyRecentBlockCollectionReset();
        EXPECT_EQ(TsDiManager::recentBlocks(), s.shown);
        EXPECT_EQ(TsDiManager::savedRecentBlocks(), s.saved);
    }
    // Without a host the collection shown is dropped; what was saved stays.
    TsDiManager::getHost()->setRecentBlockHost(nullptr);
    EXPECT_TRUE(TsDiManager::recentBlocks().empty());
    EXPECT_EQ(TsDiManager::savedRecentBlocks(), steps[4].saved);

    // The kept texts are one value of the settings store, below the current profile.
    TsString profile;
    ASSERT_TRUE(TsHostApplicationServices::current()->currentProfile(profile));
    TsString key = TsHostApplicationServices::current()->userProductRegistryKey() + u"\\Profiles\\" + profile + u"\\" +
                   kTsDiStoreKey;
    TsHKey k = nullptr;
    ASSERT_EQ(tsRegOpenKeyEx(TS_HKEY_CURRENT_USER, key, 0, TsReg::Read, &k), TsReg::Success);
    unsigned type = 0, bytes = 0;
    EXPECT_EQ(tsRegGetValue(k, kTsDiRecentBlocksValue, 0, &type, nullptr, &bytes), TsReg::Success);
    EXPECT_EQ(type, 7u);
    tsRegCloseKey(k);
}

// A new run finds what an earlier one saved (each test is a process of its own).
TEST(DataItemManager, ARunFindsTheTextsAnEarlierRunSaved) {
    TsHostApplicationServices* services = TsHostApplicationServices::current();
    services->ensureCurrentProfile();
    TsString profile;
    ASSERT_TRUE(services->currentProfile(profile));
    TsString key = services->userProductRegistryKey() + u"\\Profiles\\" + profile + u"\\" + kTsDiStoreKey;
    std::u16string list = kB.str() + u'\0' + kA1.str() + u'\0' + u'\0';
    TsHKey k = nullptr;
    ASSERT_EQ(tsRegCreateKeyEx(TS_HKEY_CURRENT_USER, key, 0, TsString(), 0, TsReg::Write, nullptr, &k, nullptr),
              TsReg::Success);
    ASSERT_EQ(tsRegSetValueEx(k, kTsDiRecentBlocksValue, 0, 7, list.data(), static_cast<unsigned>(list.size() * 2)),
              TsReg::Success);
    tsRegCloseKey(k);

    Host host;
    host.items = {kMemory};
    TsDiManager::getHost()->setRecentBlockHost(&host);
    TsDiNotifyRecentBlockCollectionReset();
    EXPECT_EQ(TsDiManager::recentBlocks(), (std::vector<TsString>{kMemory, kB, kA1}));
    TsDiManager::getHost()->setRecentBlockHost(nullptr);
}
