// Settings persist in the host's store across runs and processes.

#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the built executables as separate processes and judges the settings store by their printed
// output, so a value can reach a later run only through the store itself. The scripts type SETTING
// and its answers one per line, from a file or on standard input. The cases cover a value read
// back by later processes, two writers at once on the same key, and a store that cannot be opened,
// where the session must go on and say why.
std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

std::string setCommand(const std::string& key, const std::string& name, const std::string& value) {
    return "SETTING\nSet\n" + key + "\n" + name + "\n" + value + "\n";
}

// Counts matches that do not overlap, as each search resumes after the last match. The text sought
// must not be empty, or the search would never advance.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

TEST(Settings, ASettingWrittenInOneRunIsReadInTheNext) {
    std::string folder = tsTestMakeFolder("settings");
    tsTestWriteFile(folder + "/write.scr", setCommand("Dialogs\\Palisade", "LastAccessedLibrary", "/srv/block library") +
                                               "QUIT\n");
    TsTestProcessResult first = tsTestRun(tessaro(), {"--script", folder + "/write.scr"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(first.output.find("could not be written"), std::string::npos) << first.output;

    // The name is asked for in lower case but expected back as LastAccessedLibrary: lookup ignores
    // case and the answer shows the stored spelling.
    const std::string read = "SETTING\nGet\nDialogs\\Palisade\nlastaccessedlibrary\nQUIT\n";
    TsTestProcessResult second = tsTestRun(tessaro(), {}, read);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("LastAccessedLibrary = /srv/block library"), std::string::npos) << second.output;
    // The console copy of the host shares the store.
    TsTestProcessResult console = tsTestRun(tsTestBinDir() + "/tscoreconsole", {}, read);
    EXPECT_NE(console.output.find("LastAccessedLibrary = /srv/block library"), std::string::npos) << console.output;

    TsTestProcessResult missing = tsTestRun(tessaro(), {}, "SETTING\nGet\nDialogs\\Palisade\nNoSuchValue\n");
    EXPECT_NE(missing.output.find("NoSuchValue is not set."), std::string::npos) << missing.output;
}

TEST(Settings, TwoProcessesWritingAtOnceLoseNothing) {
    std::string folder = tsTestMakeFolder("concurrent");
    const int perProcess = 150;
    for (const char* who : {"A", "B"}) {
        std::string script;
        for (int i = 0; i < perProcess; ++i)
            script += setCommand("Concurrent", std::string(who) + std::to_string(i), "value " + std::to_string(i));
        tsTestWriteFile(folder + "/" + who + ".scr", script + "QUIT\n");
    }
    // Both shells start in the background so that their writes overlap. A bare wait returns 0
    // whatever the jobs returned, so losses must show in the two output files and the listing
    // below.
    const std::string run = "'" + tessaro() + "' --script '" + folder + "/A.scr' >'" + folder + "/A.out' 2>&1 & '" +
                            tessaro() + "' --script '" + folder + "/B.scr' >'" + folder + "/B.out' 2>&1 & wait";
    TsTestProcessResult both = tsTestRun("/bin/sh", {"-c", run});
    ASSERT_EQ(both.exitCode, 0) << both.output;
    for (const char* who : {"A", "B"}) {
        std::string out = tsTestReadFile(folder + "/" + who + ".out");
        EXPECT_EQ(out.find("could not be written"), std::string::npos) << out;
    }

    TsTestProcessResult list = tsTestRun(tessaro(), {}, "SETTING\nList\nConcurrent\n");
    ASSERT_EQ(list.exitCode, 0) << list.output;
    for (const char* who : {"A", "B"})
        for (int i = 0; i < perProcess; ++i) {
            // The newlines at both ends pin a whole line: "A1 = value 1" cannot be satisfied by
            // "A1 = value 10". A count of exactly one also catches a value listed twice.
            std::string line = "\n" + std::string(who) + std::to_string(i) + " = value " + std::to_string(i) + "\n";
            EXPECT_EQ(count(list.output, line), 1u) << line;
        }
}

TEST(Settings, AStoreThatCannotBeUsedIsNamedOnceAtTheStartAndBySetting) {
    std::string folder = tsTestMakeFolder("no-store");
    // The first home exists but holds a registry.sqlite of 4096 'j' bytes; the second lies beneath
    // a regular file, so its folder cannot be created.
    struct Case {
        std::string home;
        std::string cause;
    } cases[] = {
        {folder + "/junk", "not a database"},
        {folder + "/file/tessaro", "cannot be made"},
    };
    tsTestWriteFile(folder + "/file", "a file where the settings folder should be");
    tsPalCreateFolders(TsString(folder + "/junk"));
    tsTestWriteFile(folder + "/junk/registry.sqlite", std::string(4096, 'j'));
    const std::string saved = tsPalGetEnv(u"TESSARO_HOME").toUtf8();
    for (const Case& c : cases) {
        tsPalSetEnv(u"TESSARO_HOME", TsString(c.home));
        TsTestProcessResult r = tsTestRun(tessaro(), {}, "SETTING\nGet\nDialogs\\Palisade\nLastAccessedLibrary\nQUIT\n");
        // Restored before any check, so later runs use the former store again.
        tsPalSetEnv(u"TESSARO_HOME", TsString(saved));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string named = "The settings store \"" + c.home + "/registry.sqlite\" cannot be used: ";
        // Once at the start, and once more as SETTING's answer.
        EXPECT_EQ(count(r.output, named), 2u) << r.output;
        EXPECT_EQ(count(r.output, "Settings are not kept in this session."), 1u) << r.output;
        EXPECT_NE(r.output.find(c.cause), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("There is no current profile."), std::string::npos) << r.output;
    }
    // The unusable file must be left byte for byte as it was, not replaced by a new store.
    EXPECT_EQ(tsTestReadFile(folder + "/junk/registry.sqlite"), std::string(4096, 'j'));
}
