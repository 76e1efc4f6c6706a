// The shell on drawing files as a user meets them: a script stops at a command that fails to open or
// write (exit 2, naming the line), a damaged drawing says where, files are known by what they are
// rather than by their names, saves keep modes and links, and names that are not UTF-8 still name
// their files.

#include "host/db/block.h"
#include "host/db/database.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string tessaro() { return tsTestBinDir() + "/tessaro"; }
std::string console() { return tsTestBinDir() + "/tscoreconsole"; }
bool exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

TsTestProcessResult runScript(const std::string& program, const std::string& folder, const std::string& script,
                              const std::vector<std::string>& extra = {}) {
    tsTestWriteFile(folder + "/run.scr", script);
    std::vector<std::string> args{"--script", folder + "/run.scr"};
    args.insert(args.end(), extra.begin(), extra.end());
    return tsTestRun(program, args);
}
}  // namespace

TEST(DrawingSafety, AScriptStopsAtAFailedCommandThatOpensOrWrites) {
    const std::string folder = tsTestMakeFolder("stops");
    tsTestWriteFile(folder + "/cut.dwg", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n  0\nENDSEC\n");
    struct Case {
        const char* what;
        std::string program, script, message, mustNotExist;
    } cases[] = {
        {"a missing drawing", tessaro(), "LINE\n0,0\n1,1\n\nOPEN\n" + folder + "/missing.dwg\nSAVEAS\n" + folder + "/after.dwg\n",
         "the script stops at line 5", folder + "/after.dwg"},
        {"a cut drawing", tessaro(), "OPEN\n" + folder + "/cut.dwg\nSAVEAS\n" + folder + "/after.dwg\n",
         "without its EOF", folder + "/after.dwg"},
        {"a save into no folder", tessaro(), "SAVEAS\n" + folder + "/no/such/a.dwg\nSAVEAS\n" + folder + "/after.dwg\n",
         "the script stops at line 1 (SAVEAS): Cannot save", folder + "/after.dwg"},
        {"a setting that cannot be deleted", tessaro(), "SETTING\nDelete\nNoSuchKey\nNoSuchValue\nSAVEAS\n" + folder + "/after.dwg\n",
         "the script stops at line 1 (SETTING)", folder + "/after.dwg"},
        {"the console copy too", console(), "OPEN\n" + folder + "/missing.dwg\nSAVEAS\n" + folder + "/after.dwg\n",
         "the script stops at line 1 (OPEN)", folder + "/after.dwg"},
    };
    for (const Case& c : cases) {
        TsTestProcessResult r = runScript(c.program, folder, c.script + "QUIT\n");
        EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_FALSE(exists(c.mustNotExist)) << c.what;
    }
    // A damaged drawing given to the shell says why and where.
    TsTestProcessResult r = tsTestRun(tessaro(), {folder + "/cut.dwg"}, "QUIT\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("the drawing is damaged (line 16: the file ends without its EOF"), std::string::npos) << r.output;
}

TEST(DrawingSafety, FilesAreKnownByWhatTheyAreAndSavesKeepModesAndLinks) {
    const std::string folder = tsTestMakeFolder("identity");
    // Two drawings whose names differ only in case are two files.
    TsTestProcessResult made = runScript(tessaro(), folder,
                                         "LINE\n0,0\n1,1\n\nSAVEAS\n" + folder + "/Plan.dwg\nNEW\nCIRCLE\n0,0\n1\nSAVEAS\n" + folder +
                                             "/plan.dwg\nQUIT\n");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    TsTestProcessResult r = runScript(tessaro(), folder,
                                      "OPEN\n" + folder + "/Plan.dwg\nOPEN\n" + folder + "/plan.dwg\nERASE\nALL\n\nQSAVE\nQUIT\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    TsDbDatabase upper(false, true), lower(false, true);
    ASSERT_EQ(upper.readDwgFile(TsString(folder + "/Plan.dwg")), Tsro::eOk);
    ASSERT_EQ(lower.readDwgFile(TsString(folder + "/plan.dwg")), Tsro::eOk);
    auto count = [](TsDbDatabase& db) {
        size_t n = 0;
        for (TsDbObjectId id : static_cast<TsDbBlockTableRecord*>(db.modelSpaceId().object())->entityIds()) n += id.isAlive();
        return n;
    };
    EXPECT_EQ(count(upper), 1u);  // untouched
    EXPECT_EQ(count(lower), 0u);  // the one the edits went to

    // A private drawing stays private; a save through a link writes the drawing it leads to.
    const std::string real = folder + "/Plan.dwg", link = folder + "/link.dwg";
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    r = runScript(tessaro(), folder, "OPEN\n" + link + "\nCIRCLE\n5,5\n1\nQSAVE\nQUIT\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TsDbDatabase saved(false, true);
    ASSERT_EQ(saved.readDwgFile(TsString(real)), Tsro::eOk);
    EXPECT_EQ(count(saved), 2u);
    // Nothing is left beside the drawings.
    for (const char* leftover : {"/.tswrite", "/Plan.dwg.tswrite"})
        EXPECT_FALSE(exists(folder + leftover));
}

TEST(DrawingSafety, NamesThatAreNotUtf8NameTheirFiles) {
    const std::string folder = tsTestMakeFolder("latin1");
    const std::string cafe = folder + "/caf\xe9.dxf", copy = folder + "/copie-\xe9t\xe9.dwg";
    TsTestProcessResult r = runScript(tessaro(), folder, "LINE\n0,0\n1,1\n\nSAVEAS\n" + cafe + "\nQUIT\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(exists(cafe)) << r.output;
    r = runScript(tessaro(), folder, "SAVEAS\n" + copy + "\nQUIT\n", {cafe});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(exists(copy)) << r.output;
}
