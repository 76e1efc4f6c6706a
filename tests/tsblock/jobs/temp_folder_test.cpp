#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"
#include "tests/support/test_env.h"
#include "tsblock/jobs/temp_folder.h"
#include "tsblock/jobs/temp_folder_registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(TempFolder, FreeNamesInAFolderPerNameAndProcess) {
    TsString folder = tsPalTempRoot() + TsString::format(u"/TsTemp_%d_preview.png", tsPalProcessId());
    TsTempFolder first(u"preview.png");
    EXPECT_EQ(first.makeTempFolderPath(), folder);
    EXPECT_TRUE(tsPalIsFolder(folder));
    EXPECT_EQ(first.path, folder + u"/Temp_0.preview.png");
    EXPECT_EQ(tempFolderRegistry().at(u"preview.png"), folder);

    // Uniqueness holds against files that exist: a second object before the first writes shares it.
    TsTempFolder same(u"preview.png");
    EXPECT_EQ(same.path, first.path);
    tsTestWriteFile(first.path.toUtf8(), "png");
    ASSERT_EQ(symlink("/nowhere", (folder + u"/Temp_1.preview.png").toUtf8().c_str()), 0);
    TsTempFolder third(u"preview.png");
    EXPECT_EQ(third.path, folder + u"/Temp_2.preview.png") << "a dangling link takes its name too";

    // A set path is kept.
    third.pickUniqueTempFileName();
    EXPECT_EQ(third.path, folder + u"/Temp_2.preview.png");
    TsTempFolder other(u"transparentPng.png");
    EXPECT_EQ(other.path, tsPalTempRoot() + TsString::format(u"/TsTemp_%d_transparentPng.png/Temp_0.transparentPng.png",
                                                             tsPalProcessId()));
    EXPECT_EQ(tempFolderRegistry().size(), 2u);
}

// Run by the next test in a process of its own, whose exit destroys the module's globals.
TEST(TempFolder, ChildKeepsAFileAndRemovesAFolderItself) {
    const char* parent = std::getenv("TS_TEMP_FOLDER_PARENT");
    if (!parent) GTEST_SKIP() << "run by RecordedFoldersGoAtExitWithWhatTheyHold";
    setenv("TMPDIR", parent, 1);
    TsTempFolder kept(u"kept.svg");
    tsTestWriteFile(kept.path.toUtf8(), "<svg/>");
    TsTempFolder gone(u"gone.png");
    ASSERT_TRUE(tsPalRemoveAll(gone.makeTempFolderPath()));
    tsTestWriteFile(std::string(parent) + "/kept-folder", kept.makeTempFolderPath().toUtf8());
}

TEST(TempFolder, RecordedFoldersGoAtExitWithWhatTheyHold) {
    std::string parent = tsTestMakeFolder("parent-tmp");
    TsTestProcessResult r = tsTestRun(tsTestBinDir() + "/tsblock_tests",
                                      {"--gtest_filter=TempFolder.ChildKeepsAFileAndRemovesAFolderItself"}, "",
                                      {"TS_TEMP_FOLDER_PARENT=" + parent});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string kept = tsTestReadFile(parent + "/kept-folder");
    ASSERT_FALSE(kept.empty()) << r.output;
    EXPECT_FALSE(tsPalExists(TsString(kept))) << "removed with its file";
    // The other recorded folder was gone already: nothing else is touched.
    EXPECT_TRUE(tsPalIsFile(TsString(parent + "/kept-folder")));
}
