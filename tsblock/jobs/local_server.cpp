#include "tsblock/jobs/local_server.h"

#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"

TsString TsLocalServer::getBlockResultsProcessFolder() {
    return tsPalMakeTempSubFolder({u".kel.local.jobsroot", u"BlockResults", TsString::format(u"%d", tsPalProcessId())});
}

bool TsLocalServer::cleanBlockResultsProcessFolder() {
    TsString folder = getBlockResultsProcessFolder();
    // Refused: a link or a stranger stands in the way, and nothing may be removed through it.
    if (folder.isEmpty()) return tsPalTempRoot().isEmpty();
    if (!tsPalExists(folder)) return true;
    // Only what lies inside the private temporary root is ever removed: a level replaced by a
    // link must not take the removal elsewhere.
    if (!tsPalIsInsideTempRoot(folder) || tsPalIsSymlink(folder)) return false;
    return tsPalRemoveAll(folder);
}
