#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/jobs/local_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(ResultFolder, IsCreatedPerProcessBelowThePrivateTempRoot) {
    TsString folder = TsLocalServer::getBlockResultsProcessFolder();
    TsString expected = tsPalTempRoot() + u"/.kel.local.jobsroot/BlockResults/" +
                        TsString::format(u"%d", tsPalProcessId());
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(tsPalIsFolder(folder));
    struct stat st;
    ASSERT_EQ(stat(tsPalTempRoot().toUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(TsLocalServer::getBlockResultsProcessFolder(), folder);  // stable
}

TEST(ResultFolder, CleanRemovesTheFolderWithItsContents) {
    TsString folder = TsLocalServer::getBlockResultsProcessFolder();
    ASSERT_TRUE(tsPalCreateFolders(folder + u"/job1/nested"));
    tsTestWriteFile((folder + u"/job1/nested/result.json").toUtf8(), "{}");
    EXPECT_TRUE(TsLocalServer::cleanBlockResultsProcessFolder());
    EXPECT_FALSE(tsPalExists(folder));
    // The clean re-creates the empty folder first, as taking its path does, then removes it.
    EXPECT_TRUE(TsLocalServer::cleanBlockResultsProcessFolder());
    EXPECT_FALSE(tsPalExists(folder));
}

TEST(ResultFolder, CleanNeverFollowsALinkOutOfTheTempRoot) {
    // The per-process level replaced by a link to a folder outside: the outside stays intact.
    std::string outside = tsTestMakeFolder("outside");
    tsTestWriteFile(outside + "/keep.txt", "precious");
    TsString folder = TsLocalServer::getBlockResultsProcessFolder();
    ASSERT_TRUE(tsPalRemoveAll(folder));
    ASSERT_EQ(symlink(outside.c_str(), folder.toUtf8().c_str()), 0);
    EXPECT_FALSE(TsLocalServer::cleanBlockResultsProcessFolder());
    EXPECT_EQ(tsTestReadFile(outside + "/keep.txt"), "precious");

    // The same with a link higher up the chain.
    ASSERT_EQ(unlink(folder.toUtf8().c_str()), 0);
    TsString jobsRoot = tsPalTempRoot() + u"/.kel.local.jobsroot";
    ASSERT_TRUE(tsPalRemoveAll(jobsRoot));
    std::string outside2 = tsTestMakeFolder("outside2");
    std::string pidFolder = outside2 + "/BlockResults/" + std::to_string(getpid());
    tsPalCreateFolders(TsString(pidFolder));
    tsTestWriteFile(pidFolder + "/keep.txt", "precious");
    ASSERT_EQ(symlink(outside2.c_str(), jobsRoot.toUtf8().c_str()), 0);
    EXPECT_FALSE(TsLocalServer::cleanBlockResultsProcessFolder());
    EXPECT_EQ(tsTestReadFile(pidFolder + "/keep.txt"), "precious");
    unlink(jobsRoot.toUtf8().c_str());
}

TEST(ResultFolder, ExistsWhileTheModuleIsLoaded) {
    ASSERT_TRUE(tsTestLoadModule());
    TsString folder = tsPalTempRoot() + u"/.kel.local.jobsroot/BlockResults/" +
                      TsString::format(u"%d", tsPalProcessId());
    EXPECT_TRUE(tsPalIsFolder(folder));
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_FALSE(tsPalExists(folder));
}
