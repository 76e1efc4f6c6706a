#pragma once
// Helpers shared by the tests.

#include "host/base/tsstring.h"

#include <string>
#include <vector>

// A private folder for the test process; TESSARO_HOME and TMPDIR point into it while it lives.
class TsTestProcessFolder {
public:
    TsTestProcessFolder();
    ~TsTestProcessFolder();
    static const std::string& path();
};

// A fresh folder below the process folder.
std::string tsTestMakeFolder(const std::string& name);
void tsTestWriteFile(const std::string& path, const std::string& bytes);
std::string tsTestReadFile(const std::string& path);

// The build's bin folder (executables, TsBlock.cmx, resource tables) and the source tree.
std::string tsTestBinDir();
std::string tsTestSourceDir();

struct TsTestProcessResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};
// Runs a program with arguments, optional standard input and extra environment ("NAME=value").
TsTestProcessResult tsTestRun(const std::string& program, const std::vector<std::string>& args,
                              const std::string& stdinText = std::string(),
                              const std::vector<std::string>& env = {});

// Keeps a fixture a test made as a seed of the named fuzz target, when the run collects seeds
// (TSBLOCK_FUZZ_SEEDS names the folder; scripts/test sets it). Does nothing otherwise.
void tsTestSaveFuzzSeed(const std::string& target, const std::string& bytes);
