/*
 * Looks up cloud providers by technology and subscription, checks the table behind that lookup,
 * and pins constants of the module. The lookup answers through a flag and an out parameter, and
 * both are checked for hits and for misses.
 */
#include "tsblock/metadata/library_utils.h"
#include "tsblock/module/constants.h"

#include <gtest/gtest.h>

#include <set>

namespace {
struct ProviderCase {
    const char16_t* technology;
    const char16_t* subscription;
    const char16_t* provider;  // null: no row
};
}  // namespace

TEST(ProviderLookup, FindsTheProviderOfATechnologyAndSubscription) {
    // Matching ignores case and nothing else: the trailing blank in "Local " and the missing one
    // in "GoogleDrive" both miss. The two texts count as a pair, so Dropbox with Personal misses
    // although OneDrive has a Personal row.
    const ProviderCase cases[] = {
        {u"local", u"null", u"local"},
        {u"LOCAL", u"NULL", u"local"},
        {u"Local", u"Null", u"local"},
        {u"local network", u"NULL", u"network_drive"},
        {u"Dropbox", u"Basic", u"dropbox_personal"},
        {u"dropbox", u"business", u"dropbox_business"},
        {u"OneDrive", u"Personal", u"onedrive_personal"},
        {u"OneDrive", u"Business", u"onedrive_business"},
        {u"Google Drive", u"NULL", u"googledrive"},
        {u"box", u"null", u"box"},
        {u"Linkwell(MvDrive)", u"NULL", u"morvane_drive"},
        {u"Linkwell(CobaltDocs)", u"NULL", u"morvane_docs"},
        {u"LINKWELL(HELIX)", u"null", u"morvane_helix"},
        {u"Dropbox", u"Personal", nullptr},
        {u"OneDrive", u"Basic", nullptr},
        {u"", u"NULL", nullptr},
        {u"Local", u"", nullptr},
        {u"Local ", u"NULL", nullptr},
        {u"GoogleDrive", u"NULL", nullptr},
    };
    for (const ProviderCase& c : cases) {
        // Filled beforehand so that a miss can be seen to leave the caller's value alone.
        TsString out(u"untouched");
        bool found = TsBlockLibraryUtils::convertProviderDetailToProvider(c.technology, c.subscription, out);
        SCOPED_TRACE(TsString(c.technology).toUtf8() + " / " + TsString(c.subscription).toUtf8());
        if (c.provider) {
            EXPECT_TRUE(found);
            EXPECT_EQ(out, TsString(c.provider));
        } else {
            EXPECT_FALSE(found);
            EXPECT_EQ(out, TsString(u"untouched"));
        }
    }
}

TEST(ProviderLookup, TableHasElevenRowsWithUniquePairs) {
    const TsCloudProviderTable& table = cloudProviderTable();
    EXPECT_EQ(table.size(), 11u);
    std::set<std::pair<TsString, TsString>> pairs;
    // Lower-cased because the lookup ignores case: two rows that differ in case only would answer
    // the same question, and the set would then be smaller than the table.
    for (auto& [id, detail] : table) pairs.insert({detail.first.toLower(), detail.second.toLower()});
    EXPECT_EQ(pairs.size(), table.size());
}

TEST(ModuleConstants, NamesAndMarkers) {
    EXPECT_EQ(TsBlockCmx::getTsBlockCmxModuleName(), TsString(u"tsblock.cmx"));
    EXPECT_EQ(TsBlockCmx::getTsBlockCmxServiceName(), TsString(u"TsroBlockDialogs_CMX"));
    EXPECT_EQ(TsBlockConstants::kBlocksMetadataFolder, TsString(u".blocksMetadata"));
    EXPECT_EQ(TsBlockConstants::kPreviewMarkerNotAvailable, "Tessaro_Palisade_Preview_NA");
    EXPECT_EQ(TsBlockConstants::kPreviewMarkerTransparent, "Tessaro_Palisade_Preview_Transparent");
    EXPECT_EQ(TsBlockConstants::kDrawGraphTol.equalPoint(), 1e-6);
    EXPECT_EQ(TsBlockConstants::kDrawGraphTol.equalVector(), 1e-6);
}
