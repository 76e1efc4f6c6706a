/*
 * Picks a free file name in a folder belonging to this process and records that folder for removal
 * at exit. The constructor enters the folder in the table before creating it, so a folder that
 * gets made is already listed for cleanup.
 */
#include "tsblock/jobs/temp_folder.h"

#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"
#include "tsblock/jobs/temp_folder_registry.h"

#include <sys/stat.h>

namespace {
// Anything at the path counts as taken, a dangling link too.
bool taken(const TsString& path) {
    struct stat st;
    return lstat(tsPalNativePath(path).c_str(), &st) == 0;
}
}  // namespace

TsTempFolder::TsTempFolder(const TsString& name) : wantedName(name) {
    tempFolderRegistry()[wantedName] = makeTempFolderPath();
    pickUniqueTempFileName();
}

TsString TsTempFolder::makeTempFolderPath() const {
    return tsPalJoin(tsPalTempRoot(), TsString::format(u"TsTemp_%d_", tsPalProcessId()) + wantedName);
}

bool TsTempFolder::ensureTempFolder() const {
    TsString folder = makeTempFolderPath();
    tsPalCreateFolders(folder, 0700);
    return tsPalIsFolder(folder);
}

void TsTempFolder::pickUniqueTempFileName() {
    if (!path.isEmpty()) return;
    ensureTempFolder();
    TsString folder = makeTempFolderPath();
    // Counts up from 0: for the wanted name "png", with Temp_0.png and Temp_1.png present, the
    // third probe settles on Temp_2.png.
    for (unsigned long long n = 0;; ++n) {
        TsString candidate = tsPalJoin(folder, TsString::format(u"Temp_%llu.", n) + wantedName);
        if (!taken(candidate)) {
            path = candidate;
            return;
        }
    }
}
