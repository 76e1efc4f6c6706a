#pragma once
// A temporary file name for a moment's preview or report: a free name in a folder kept per wanted name
// and per host process below the host's temporary path. Every folder used is recorded in the module's
// temporary-folder table and removed, with what it holds, at module exit.

#include "host/base/tsstring.h"

class TsTempFolder {
public:
    // Records the name's folder and picks the file name at once.
    explicit TsTempFolder(const TsString& wantedName);

    // "<temp>/TsTemp_<process id>_<wanted name>": two host processes never share one (the first to
    // exit would delete the other's files).
    TsString makeTempFolderPath() const;
    // True when the folder exists after the attempt to make it (with its parents).
    bool ensureTempFolder() const;
    // Chooses "Temp_<n>.<wanted name>" for the first n whose name is free, unless a path is set.
    // Free only against what exists: two objects made before either writes choose the same name.
    void pickUniqueTempFileName();

    TsString path;        // the file chosen; the caller writes it
    TsString wantedName;
};
