/*
 * Answers the host questions with a folder read from TESSARO_HOME, a checked path join and a fixed
 * pixel density; an unset or empty variable leaves the caller's folder untouched.
 */
#include "tsblock/suggest/suggest_host.h"

#include "host/pal/env.h"
#include "host/pal/fs.h"

bool suggestHostRootFolder(TsString& folder) {
    TsString home;
    if (tsPalGetEnv(u"TESSARO_HOME", home) && !home.isEmpty()) {
        folder = home;
        return true;
    }
    return false;
}

TsString suggestHostAppendPath(const TsString& folder, const TsString& component) {
    if (folder.isEmpty() || component.isEmpty()) return TsString();
    return tsPalAbsolutePath(tsPalJoin(folder, component));
}

int suggestHostLogicalPixelsX() { return 96; }
