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
    // Every level is private to the user, as the root is.
    for (TsString level = folder; level.length() >= tsPalTempRoot().length(); level = tsPalParentFolder(level)) {
        struct stat st;
        ASSERT_EQ(lstat(level.toUtf8().c_str(), &st), 0) << level.toUtf8();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << level.toUtf8();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level.toUtf8();
        EXPECT_EQ(st.st_uid, getuid()) << level.toUtf8();
    }
    EXPECT_EQ(TsLocalServer::getBlockResultsProcessFolder(), folder);  // stable
}

TEST(ResultFolder, NoFolderIsMadeThroughALink) {
    // A level inside the private root replaced by a link to a folder outside it: nothing is made
    // out there, and no path is handed out.
    const TsString root = tsPalTempRoot();
    for (const char* level : {"/.kel.local.jobsroot", "/.kel.local.jobsroot/BlockResults"}) {
        ASSERT_TRUE(tsPalRemoveAll(root + u"/.kel.local.jobsroot"));
        std::string outside = tsTestMakeFolder(std::string("outside") + std::to_string(std::string(level).size()));
        if (std::string(level) != "/.kel.local.jobsroot") {
            ASSERT_TRUE(tsPalCreateFolders(root + u"/.kel.local.jobsroot"));
        }
        ASSERT_EQ(symlink(outside.c_str(), (root.toUtf8() + level).c_str()), 0);
        EXPECT_EQ(TsLocalServer::getBlockResultsProcessFolder(), TsString()) << level;
        EXPECT_TRUE(tsPalListFolder(TsString(outside)).empty()) << level;
        EXPECT_FALSE(TsLocalServer::cleanBlockResultsProcessFolder()) << level;  // it is in the way
        EXPECT_TRUE(tsPalListFolder(TsString(outside)).empty()) << level;
    }
    ASSERT_TRUE(tsPalRemoveAll(root + u"/.kel.local.jobsroot"));
    EXPECT_FALSE(TsLocalServer::getBlockResultsProcessFolder().isEmpty());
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
