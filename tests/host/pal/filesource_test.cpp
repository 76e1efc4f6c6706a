/*
 * Registers a few synced folders and checks how a full path is split into its storage, its
 * subscription and the part relative to the matching folder. A path outside them all is "Local"
 * and keeps its full text. The registrations are shared state, so the test clears them near its
 * end and then looks up one path again.
 */
#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

TEST(FileSource, LocalUnlessInARegisteredSyncedFolder) {
    std::string folder = tsTestMakeFolder("sources");
    tsPalRegisterFileSource(TsString(folder + "/Dropbox"), u"Dropbox", u"Personal", u"dbx");
    // This folder lies inside the one above, so a path below it matches both and the deeper one
    // must win.
    tsPalRegisterFileSource(TsString(folder + "/Dropbox/Team"), u"Dropbox", u"Business", u"dbx-team");
    tsPalRegisterFileSource(TsString(folder + "/Nas"), u"Local Network", u"NULL", TsString());
    struct Row {
        std::string path;
        const char16_t* storage;
        const char16_t* subscription;
        std::string relative;
        bool fileSource;  // the leading flag: a folder of the table
    };
    // A match has to end at a separator, so "DropboxOther" is not inside "Dropbox". Backslashes
    // count as separators and come out as "/", and the folder itself has an empty relative part.
    // No file of these rows is created: the lookup goes by the path text.
    const Row rows[] = {
        {folder + "/local/a.dwg", u"Local", u"NULL", folder + "/local/a.dwg", false},
        {folder + "/Dropbox/lib/a.dwg", u"Dropbox", u"Personal", "lib/a.dwg", true},
        {folder + "\\Dropbox\\lib\\a.dwg", u"Dropbox", u"Personal", "lib/a.dwg", true},
        {folder + "/Dropbox/Team/a.dwg", u"Dropbox", u"Business", "a.dwg", true},  // the deepest folder
        {folder + "/DropboxOther/a.dwg", u"Local", u"NULL", folder + "/DropboxOther/a.dwg", false},
        {folder + "/Dropbox/", u"Dropbox", u"Personal", "", true},
        {folder + "/Nas/a.dwg", u"Local Network", u"NULL", "a.dwg", true},
    };
    for (const Row& r : rows) {
        TsPalFileSourceInfo info;
        ASSERT_TRUE(tsPalGetFileSourceInfoFromFullPath(TsString(r.path), info)) << r.path;
        EXPECT_EQ(info.storageTechnology, TsString(r.storage)) << r.path;
        EXPECT_EQ(info.subscriptionType, TsString(r.subscription)) << r.path;
        EXPECT_EQ(info.relativePath, TsString(r.relative)) << r.path;
        EXPECT_EQ(info.isFileSource, r.fileSource) << r.path;
    }
    // isDirectory, unlike the rows above, needs a folder that exists on disk.
    tsPalCreateFolders(TsString(folder + "/local"));
    TsPalFileSourceInfo info;
    ASSERT_TRUE(tsPalGetFileSourceInfoFromFullPath(TsString(folder + "/local"), info));
    EXPECT_TRUE(info.isDirectory);
    // The marker shows that a refused empty path leaves the caller's structure as it was.
    info.storageTechnology = u"untouched";
    EXPECT_FALSE(tsPalGetFileSourceInfoFromFullPath(TsString(), info));
    EXPECT_EQ(info.storageTechnology, TsString(u"untouched"));
    tsPalClearFileSources();
    // The same path was in the synced folder before the clearing and now falls back to "Local".
    ASSERT_TRUE(tsPalGetFileSourceInfoFromFullPath(TsString(folder + "/Dropbox/lib/a.dwg"), info));
    EXPECT_EQ(info.storageTechnology, TsString(u"Local"));
    EXPECT_FALSE(info.isFileSource);
}
