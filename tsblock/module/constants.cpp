/*
 * Defines the names, marker texts and tolerance shared across the module, and the table that maps
 * a provider identifier to its technology and subscription pair. The two module names stay private
 * to this file behind accessors, while the other constants are reached directly through their
 * extern declarations. The namespace-scope objects are built during static initialisation, so a
 * static initialiser in another source file must not count on them; the table is built on the
 * first call instead.
 */
#include "tsblock/module/constants.h"

namespace {
const TsString kModuleName(u"tsblock.cmx");
const TsString kServiceName(u"TsroBlockDialogs_CMX");
}  // namespace

namespace TsBlockCmx {
const TsString& getTsBlockCmxModuleName() { return kModuleName; }
const TsString& getTsBlockCmxServiceName() { return kServiceName; }
}  // namespace TsBlockCmx

namespace TsBlockConstants {
const TsString kBlocksMetadataFolder(u".blocksMetadata");
const TsString kPartialResultBlockList(u"BlockList");
const TsString kPartialResultBlockPreview(u"BlockPreview");
const std::string kPreviewMarkerNotAvailable("Tessaro_Palisade_Preview_NA");
const std::string kPreviewMarkerTransparent("Tessaro_Palisade_Preview_Transparent");
const TsString kConsoleHostNameFragment(u"tscoreconsole");
const std::string kSearchRequestShapeKey("shape");
const std::string kSearchRequestTextKey("text");
const TsString kVarBlockNavigate(u"BLOCKNAVIGATE");
const TsString kVarBlockMruList(u"BLOCKMRULIST");
const TsString kVarBlocksRecentFolder(u"BLOCKSRECENTFOLDER");
const TsString kVarBlockSyncFolder(u"BLOCKSYNCFOLDER");
const TsGeTol kDrawGraphTol(1e-6, 1e-6);
}  // namespace TsBlockConstants

const TsCloudProviderTable& cloudProviderTable() {
    // Built once, then shared by reference for the rest of the process. The map sorts by key, so
    // iteration does not follow the row order here. "NULL" is ordinary four-letter text, not a
    // null pointer: "box" yields ("Box", "NULL"), so callers must compare strings to detect it.
    static const TsCloudProviderTable table = {
        {u"local", {u"Local", u"NULL"}},
        {u"network_drive", {u"Local Network", u"NULL"}},
        {u"dropbox_business", {u"Dropbox", u"Business"}},
        {u"dropbox_personal", {u"Dropbox", u"Basic"}},
        {u"onedrive_business", {u"OneDrive", u"Business"}},
        {u"onedrive_personal", {u"OneDrive", u"Personal"}},
        {u"googledrive", {u"Google Drive", u"NULL"}},
        {u"box", {u"Box", u"NULL"}},
        {u"morvane_drive", {u"Linkwell(MvDrive)", u"NULL"}},
        {u"morvane_docs", {u"Linkwell(CobaltDocs)", u"NULL"}},
        {u"morvane_helix", {u"Linkwell(Helix)", u"NULL"}},
    };
    return table;
}
