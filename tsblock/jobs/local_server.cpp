#include "tsblock/jobs/local_server.h"

#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"

TsString TsLocalServer::getBlockResultsProcessFolder() {
    TsString root = tsPalTempRoot();
    if (root.isEmpty()) return TsString();
    TsString folder = tsPalJoin(tsPalJoin(tsPalJoin(root, u".kel.local.jobsroot"), u"BlockResults"),
                                TsString::format(u"%d", tsPalProcessId()));
    tsPalCreateFolders(folder, 0700);
    return folder;
}

bool TsLocalServer::cleanBlockResultsProcessFolder() {
    TsString folder = getBlockResultsProcessFolder();
    if (folder.isEmpty() || !tsPalExists(folder)) return true;
    // Only what lies inside the private temporary root is ever removed: a level replaced by a
    // link must not take the removal elsewhere.
    if (!tsPalIsInsideTempRoot(folder) || tsPalIsSymlink(folder)) return false;
    return tsPalRemoveAll(folder);
}
