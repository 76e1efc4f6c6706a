/*
 * Starts the host in its shell role and returns its status.
 */
#include "host/ed/shell.h"

int main(int argc, char** argv) { return tsHostMain(argc, argv, TsHostRole::Shell); }
