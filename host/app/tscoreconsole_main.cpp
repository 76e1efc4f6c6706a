/*
 * Runs a single job when the first argument is --job, otherwise the console role.
 */
#include "host/app/console_job.h"
#include "host/ed/shell.h"

#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--job") == 0)
        return tsConsoleJobMain(argc == 3 ? argv[2] : std::string());
    return tsHostMain(argc, argv, TsHostRole::Console);
}
