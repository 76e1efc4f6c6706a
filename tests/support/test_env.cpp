/*
 * Gives each test process its own temporary folder and the helpers that work in it: making files,
 * running programs and saving fuzz seeds. The folder object must be built first, since the helpers
 * take its path from a shared variable that is empty until then. It also points the environment at
 * the folder, which programs started later inherit.
 */
#include "tests/support/test_env.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {
std::string gFolder;
}

TsTestProcessFolder::TsTestProcessFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tsblock-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer with a closing zero.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make the test folder");
    gFolder = name.data();
    std::filesystem::create_directories(gFolder + "/home");
    std::filesystem::create_directories(gFolder + "/tmp");
    setenv("TESSARO_HOME", (gFolder + "/home").c_str(), 1);
    setenv("TMPDIR", (gFolder + "/tmp").c_str(), 1);
}

TsTestProcessFolder::~TsTestProcessFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
}

const std::string& TsTestProcessFolder::path() { return gFolder; }

std::string tsTestMakeFolder(const std::string& name) {
    std::string p = gFolder + "/" + name;
    // Whatever an earlier call left under this name is removed, so the folder starts empty.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

void tsTestWriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string tsTestReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string tsTestBinDir() { return TS_BIN_DIR; }
std::string tsTestSourceDir() { return TS_SOURCE_DIR; }

// Input and output go through files, so a program that prints a lot cannot block on a full pipe
// while this one waits. The file names hold only the process number, so one process must not do
// two runs at once.
TsTestProcessResult tsTestRun(const std::string& program, const std::vector<std::string>& args,
                              const std::string& stdinText, const std::vector<std::string>& env) {
    TsTestProcessResult result;
    std::string inPath = gFolder + "/stdin-" + std::to_string(getpid()) + ".txt";
    std::string outPath = gFolder + "/stdout-" + std::to_string(getpid()) + ".txt";
    tsTestWriteFile(inPath, stdinText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added: output must be opened before the error stream
    // is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The program sees only these three, whatever the test runner left open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once the store is full, because a growing vector would move its
    // strings.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. No child exists then, so there is nothing to
    // wait for.
    if (rc != 0) {
        result.output = std::string("spawn failed: ") + std::strerror(rc);
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is reported as a shell does: signal 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = tsTestReadFile(outPath);
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    return result;
}

void tsTestSaveFuzzSeed(const std::string& target, const std::string& bytes) {
    const char* root = std::getenv("TSBLOCK_FUZZ_SEEDS");
    if (!root || !*root || bytes.size() > (1u << 20)) return;
    // Named by content, so that the same fixture made by many tests is one seed.
    std::uint64_t h = 1469598103934665603ull;
    // Each byte is mixed in by exclusive or and then a multiplication that wraps at 64 bits, so
    // the order of the bytes matters.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    // Sixteen hex digits and the closing zero.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    std::string folder = std::string(root) + "/" + target;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    tsTestWriteFile(folder + "/" + name, bytes);
}
