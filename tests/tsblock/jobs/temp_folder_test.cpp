#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"
#include "tests/support/test_env.h"
#include "tsblock/jobs/temp_folder.h"
#include "tsblock/jobs/temp_folder_registry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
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

TEST(TempFolder, RecordedFoldersGoAtExitWithWhatTheyHold) {
    std::string marker = TsTestProcessFolder::path() + "/kept-folder";
    // A child of this process records two folders, keeps a file in one, removes the other itself and
    // exits: its exit destroys the module's globals, and the recorded folders with them.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TsTempFolder kept(u"kept.svg");
        tsTestWriteFile(kept.path.toUtf8(), "<svg/>");
        TsTempFolder gone(u"gone.png");
        tsPalRemoveAll(gone.makeTempFolderPath());
        tsTestWriteFile(marker, kept.makeTempFolderPath().toUtf8());
        std::exit(tsPalIsFile(kept.path) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string kept = tsTestReadFile(marker);
    ASSERT_FALSE(kept.empty());
    EXPECT_FALSE(tsPalExists(TsString(kept))) << "removed with its file";
    EXPECT_TRUE(tsPalIsFolder(tsPalTempRoot())) << "nothing but the recorded folders";
}
