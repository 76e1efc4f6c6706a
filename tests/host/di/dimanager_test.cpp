#include "host/di/dimanager.h"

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
