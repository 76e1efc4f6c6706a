// The host command RECENTBLOCKS: what the data-item manager's recent-blocks collection holds.

#include "host/di/dimanager.h"
#include "host/ed/hostcommands.h"
#include "host/ed/print.h"

// The manager reads the collection afresh, as an opening palette has it do, and the texts are
// printed one a line.
TS_HOST_COMMAND(RECENTBLOCKS) {
    TsDiNotifyRecentBlockCollectionReset();
    const std::vector<TsString>& items = TsDiManager::recentBlocks();
    if (items.empty()) tsutPrint(u"\nNo recent blocks.");
    for (const TsString& text : items) tsutPrintf(u"\n%s", text);
}
