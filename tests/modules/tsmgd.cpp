// A module named as the host's managed wrapper library, for the tests of the recent written
// blocks: it hands back fixed arrays, the snapshot paths one shorter than the others.

#include "host/base/tsstring.h"
#include "host/rx/dynlinker.h"

#include <cstdint>
#include <vector>

extern "C" {

int tsrxEntryPoint(int message, void* packet) {
    if (message == kTsRxInitAppMsg) tsrxDynamicLinker()->unlockModule(packet);
    return 0;
}

void tsmgdGetRecentWblocks(std::vector<TsString>& hostFiles, std::vector<TsString>& blockNames,
                           std::vector<TsString>& snapshotPaths, std::vector<std::int32_t>& flags) {
    hostFiles = {u"/lib/doors.dwg", u"/lib/windows.dwg"};
    blockNames = {u"Door", u"Window"};
    snapshotPaths = {u"/snap/door.png"};
    flags = {5, 2};
}

}  // extern "C"
