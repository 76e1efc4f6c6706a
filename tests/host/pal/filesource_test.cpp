#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

TEST(FileSource, LocalUnlessInARegisteredSyncedFolder) {
    std::string folder = tsTestMakeFolder("sources");
    tsPalRegisterFileSource(TsString(folder + "/Dropbox"), u"Dropbox", u"Personal", u"dbx");
    tsPalRegisterFileSource(TsString(folder + "/Dropbox/Team"), u"Dropbox", u"Business", u"dbx-team");
    struct Row {
        std::string path;
        const char16_t* storage;
        const char16_t* subscription;
        std::string relative;
    };
    const Row rows[] = {
        {folder + "/local/a.dwg", u"Local", u"", folder + "/local/a.dwg"},
        {folder + "/Dropbox/lib/a.dwg", u"Dropbox", u"Personal", "lib/a.dwg"},
        {folder + "\\Dropbox\\lib\\a.dwg", u"Dropbox", u"Personal", "lib/a.dwg"},
        {folder + "/Dropbox/Team/a.dwg", u"Dropbox", u"Business", "a.dwg"},  // the deepest folder
        {folder + "/DropboxOther/a.dwg", u"Local", u"", folder + "/DropboxOther/a.dwg"},
        {folder + "/Dropbox/", u"Dropbox", u"Personal", ""},
    };
    for (const Row& r : rows) {
        TsPalFileSourceInfo info;
        ASSERT_TRUE(tsPalGetFileSourceInfoFromFullPath(TsString(r.path), info)) << r.path;
        EXPECT_EQ(info.storageTechnology, TsString(r.storage)) << r.path;
        EXPECT_EQ(info.subscriptionType, TsString(r.subscription)) << r.path;
        EXPECT_EQ(info.relativePath, TsString(r.relative)) << r.path;
    }
    tsPalCreateFolders(TsString(folder + "/local"));
    TsPalFileSourceInfo info;
    ASSERT_TRUE(tsPalGetFileSourceInfoFromFullPath(TsString(folder + "/local"), info));
    EXPECT_TRUE(info.isDirectory);
    info.storageTechnology = u"untouched";
    EXPECT_FALSE(tsPalGetFileSourceInfoFromFullPath(TsString(), info));
    EXPECT_EQ(info.storageTechnology, TsString(u"untouched"));
    tsPalClearFileSources();
    ASSERT_TRUE(tsPalGetFileSourceInfoFromFullPath(TsString(folder + "/Dropbox/lib/a.dwg"), info));
    EXPECT_EQ(info.storageTechnology, TsString(u"Local"));
}
