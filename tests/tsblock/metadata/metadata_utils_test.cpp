// Whether a cache folder's names carry the machine's client id: cloud sync folders and the switch.

#include "host/pal/env.h"
#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "host/pal/registry.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/metadata/metadata_utils.h"
#include "tsblock/module/palisade_repository.h"

#include <gtest/gtest.h>

// A folder counts as cloud storage when it lies in a registered file source whose technology
// matches a known name exactly. A trailing blank ("Box "), another letter case or just the start
// of a name ("Linkwell") is no match.
TEST(MetadataClientId, CloudSyncFoldersByTheirStorageTechnology) {
    const std::string folder = tsTestMakeFolder("clouds");
    struct Case {
        const char16_t* technology;
        bool cloud;
    } cases[] = {
        {u"Dropbox", true}, {u"OneDrive", true}, {u"Google Drive", true}, {u"Box", true},
        {u"box", false},   // letter case counts
        {u"Linkwell(Helix)", true}, {u"Linkwell(MvDrive)", true}, {u"Linkwell", false},
        {u"Google", false}, {u"Box ", false},
    };
    for (const Case& c : cases) {
        const std::string root = folder + "/" + TsString(c.technology).toUtf8();
        ASSERT_TRUE(tsPalCreateFolders(TsString(root + "/Lib")));
        // Registrations pile up until the end of the test, but each source has its own folder, so
        // an earlier one does not decide a later case.
        tsPalRegisterFileSource(TsString(root), c.technology, u"Personal", u"p");
        EXPECT_EQ(TsBlockMetadataUtils::IsCloudDriveSyncFolder(TsString(root + "/Lib")), c.cloud)
            << TsString(c.technology).toUtf8();
        // A folder that does not exist is none, wherever it would lie.
        EXPECT_FALSE(TsBlockMetadataUtils::IsCloudDriveSyncFolder(TsString(root + "/Missing")));
    }
    EXPECT_FALSE(TsBlockMetadataUtils::IsCloudDriveSyncFolder(TsString(folder)));  // local
    EXPECT_FALSE(TsBlockMetadataUtils::IsCloudDriveSyncFolder(TsString()));
    tsPalClearFileSources();
}

TEST(MetadataClientId, TheSwitchReadsAsOneAndIsKeptForTheProcess) {
    struct Case {
        const char16_t* text;
        bool on;
    } cases[] = {{u"1", true},  {u"  1", true}, {u"+1", true}, {u"1abc", true}, {u"0", false}, {u"2", false},
                 {u"-1", false}, {u"yes", false}, {u"", false}, {u"99999999999999999999", false}, {u"4294967297", false}};
    // The text is read as a leading number: blanks and a sign are skipped and reading stops at the
    // first other character, so "1abc" is one. Overflow must not wrap: 4294967297 is 2^32 + 1,
    // which cut to 32 bits would be 1, yet it reads as off.
    for (const Case& c : cases) EXPECT_EQ(tsContentSettingIsOne(c.text), c.on) << TsString(c.text).toUtf8();

    tsTestStartHost();
    createPalisadeRegistryStores();
    const std::string folder = tsTestMakeFolder("clouds");
    ASSERT_TRUE(tsPalCreateFolders(TsString(folder + "/Dropbox/Lib")));
    tsPalRegisterFileSource(TsString(folder + "/Dropbox"), u"Dropbox", u"Personal", u"p");
    tsPalSetEnv(u"Palisade_EnableMetadataClientId", u" 1");
    EXPECT_TRUE(TsBlockMetadataUtils::IsMetadataClientIdEnabled());
    tsPalSetEnv(u"Palisade_EnableMetadataClientId", u"0");
    EXPECT_TRUE(TsBlockMetadataUtils::IsMetadataClientIdEnabled()) << "decided at the first question";
    // An id needs both conditions, the switch on and a cloud folder. The parent folder checked
    // below has the switch but lies outside the registered source, so it gets none.
    EXPECT_EQ(metadataClientIdFor(TsString(folder + "/Dropbox/Lib")), TsContentUtils::GetClientId());
    EXPECT_FALSE(TsContentUtils::GetClientId().isEmpty()) << "the host stored the machine's identity at its start";
    EXPECT_TRUE(metadataClientIdFor(TsString(folder)).isEmpty());
    tsPalClearFileSources();
}

TEST(MetadataClientId, WithoutTheSwitchNoFolderGetsAnId) {
    // Since the answer is kept for the process, this test needs one in which the switch has not
    // already been read as on.
    tsPalUnsetEnv(u"Palisade_EnableMetadataClientId");
    const std::string folder = tsTestMakeFolder("clouds");
    ASSERT_TRUE(tsPalCreateFolders(TsString(folder + "/Box")));
    tsPalRegisterFileSource(TsString(folder + "/Box"), u"Box", u"Personal", u"p");
    EXPECT_FALSE(TsBlockMetadataUtils::IsMetadataClientIdEnabled());
    // Box is a cloud technology, so the missing switch alone is what withholds the id.
    EXPECT_TRUE(metadataClientIdFor(TsString(folder + "/Box")).isEmpty());
    tsPalClearFileSources();
}
