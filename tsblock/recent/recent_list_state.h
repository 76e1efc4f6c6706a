#pragma once
// The module-wide state of the recent list and its tracking, shared by the list, its validation
// and the tracking rules.

#include "host/base/tsstring.h"
#include "tsblock/insert/db_database_data.h"
#include "tsblock/recent/recent_block_list.h"

#include <memory>
#include <set>

struct TsRecentListState {
    std::unique_ptr<TsDbDatabaseData<TsContentRecentBlocks>> lists;
    std::unique_ptr<TsDbDatabaseData<std::set<TsDbObjectId>>> newlyAdded;
    // What the open insertion added to the host list; null while none is open.
    std::unique_ptr<TsContentRecentBlocks> transaction;
    int trackingCounter = 1;
    bool removalDisabled = false;
    bool allowUpdatePath = true;
    bool validatedSinceLoad = false;
    TsString wholeExternalFileName;
    TsString copyPastedBlockName;
    TsString insertTargetName;
};

TsRecentListState& recentListState();
// Sets the notifier's kind 1: the listeners hear of it when the command ends.
void markRecentListChanged();
// The drawing's list when it has one, else null (nothing is made).
TsContentRecentBlocks* existingDwgRecentBlocks(const TsDbDatabase* db);
