#pragma once
// The host side of the local job server.

#include "host/base/tsstring.h"

class TsLocalServer {
public:
    // The job-result folder of this process: <temp>/.kel.local.jobsroot/BlockResults/<pid>,
    // each missing level created (private to the user, like the temporary root).
    static TsString getBlockResultsProcessFolder();
    // Removes that folder with its contents; true when it is gone or never existed.
    static bool cleanBlockResultsProcessFolder();
};
