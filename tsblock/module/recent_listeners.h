#pragma once
// The listeners of the recent-blocks list: told when the list changed, so that what shows it
// (the host's data-item manager) reads it again.

#include <vector>

class TsContentRecentBlockListReactor {
public:
    virtual ~TsContentRecentBlockListReactor() = default;
    virtual void recentBlockListChanged() = 0;
};

// The module's recent-list listeners, in the order they were added.
std::vector<TsContentRecentBlockListReactor*>& recentBlockListReactors();
