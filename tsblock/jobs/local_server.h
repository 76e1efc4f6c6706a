#pragma once
// The host side of the local job server.

#include "host/base/tsstring.h"

class TsLocalServer {
public:
    // The job-result folder of this process: <temp>/.kel.local.jobsroot/BlockResults/<pid>,
    // each missing level created (private to the user, like the temporary root); empty when a
    // level is a link or not the user's (nothing is made through it).
    static TsString getBlockResultsProcessFolder();
    // Removes that folder with its contents; true when it is gone or never existed, false when a
    // link stands in its way.
    static bool cleanBlockResultsProcessFolder();
};
