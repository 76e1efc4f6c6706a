#pragma once
// The data-item manager: the host's own collections of the items its palettes show. The recent
// blocks collection is filled by the recent-block host that a module hands to the manager's host;
// the manager asks it for the items whenever it is told that the collection must be reset.

#include "host/base/tsstring.h"

#include <vector>

// What a module implements to give the manager its recent blocks.
class TsDiRecentBlockHost {
public:
    // Fills the manager's collection with item texts.
    virtual void getRecentBlocks(std::vector<TsString>& items) = 0;
    virtual ~TsDiRecentBlockHost() = default;
};

class TsDiHost {
public:
    // The recent-block host the manager asks; null drops the collection.
    void setRecentBlockHost(TsDiRecentBlockHost* host);
    TsDiRecentBlockHost* recentBlockHost() const { return m_recentBlockHost; }

private:
    TsDiRecentBlockHost* m_recentBlockHost = nullptr;
};

class TsDiManagerReactor {
public:
    virtual ~TsDiManagerReactor() = default;
    // The recent-blocks collection is about to be read again from the recent-block host.
    virtual void recentBlockCollectionWillReset() {}
    // The manager has taken the recent-block host's list.
    virtual void recentBlockCollectionReset() {}
    // The collection was emptied because the recent-block host went away.
    virtual void recentBlockCollectionCleared() {}
};

class TsDiManager {
public:
    static TsDiHost* getHost();
    static void addReactor(TsDiManagerReactor* reactor);
    static void removeReactor(TsDiManagerReactor* reactor);
    static bool hasReactor(const TsDiManagerReactor* reactor);
    // The recent-block items as the recent-block host last gave them.
    static const std::vector<TsString>& recentBlocks();
};

// Tells the manager that its recent-blocks collection is stale: it reads the list again from the
// recent-block host (an empty list without one) and tells its reactors.
void TsDiNotifyRecentBlockCollectionReset();
