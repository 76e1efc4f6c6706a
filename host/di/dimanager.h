#pragma once
// The data-item manager: the host's own collections of the items its palettes show. The recent
// blocks collection is filled by the recent-block host that a module hands to the manager's host;
// the manager asks it for the items whenever it is told that the collection must be reset.
//
// Item texts name a block of a file: "<path>?BlockName=<name>&..." (with "?amp;" for '&' inside a
// piece); a text may carry its serialize state ("&SerializeState=SERIALIZABLE"). A text whose block
// is saved in its file (any state but "IN_MEMORY") is kept by the manager across resets until a
// later saved text of the same path and block name (ignoring case) replaces it; those kept texts
// live in the settings store, below the current profile, so that they outlive the host. Every
// other text (an in-memory block, or a text without a state) lasts only until the next reset.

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
    // The recent-block host the manager asks; null drops the collection shown (the kept saved
    // texts stay).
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
    // The recent-block items shown: the texts of the last reset in their order, then the kept
    // saved texts it did not replace.
    static const std::vector<TsString>& recentBlocks();
    // The kept saved texts, the latest first.
    static const std::vector<TsString>& savedRecentBlocks();
};

// Tells the manager that its recent-blocks collection is stale: it reads the list again from the
// recent-block host (an empty list without one), keeps the saved texts and tells its reactors.
void TsDiNotifyRecentBlockCollectionReset();

// Where the kept texts are stored: one list value below the current profile's key.
inline constexpr const char16_t* kTsDiStoreKey = u"DataItems";
inline constexpr const char16_t* kTsDiRecentBlocksValue = u"RecentBlocks";
