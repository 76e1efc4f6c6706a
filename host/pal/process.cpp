/*
 * Asks the system for this process's id and executable.
 */
#include "host/pal/process.h"

#include <unistd.h>

#include <climits>

int tsPalProcessId() { return static_cast<int>(getpid()); }

TsString tsPalExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return TsString();
    // readlink writes no NUL, so n gives the length.
    return TsString(std::string(buf, static_cast<size_t>(n)));
}
