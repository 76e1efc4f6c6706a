/*
 * Decides whether cache file names carry a client id, from an environment switch and from the
 * storage technology the platform reports for the folder.
 */
#include "tsblock/metadata/metadata_utils.h"

#include "host/pal/platform.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/metadata/preview_png.h"

namespace PAL = Morvane::Tessaro::PAL;

bool TsBlockMetadataUtils::IsCloudDriveSyncFolder(const TsString& folder) {
    if (!PAL::FileSystem::exists(folder)) return false;
    TsPalFileSourceInfo info;
    // A folder the platform can say nothing about counts as an ordinary one.
    if (!PAL::FileSystem::getFileSourceInfoFromFullPath(folder, info)) return false;
    const TsString& technology = info.storageTechnology;
    return technology == u"Dropbox" || technology == u"OneDrive" || technology == u"Google Drive" ||
           technology == u"Box" || technology.startsWith(u"Linkwell(");
}

bool TsBlockMetadataUtils::IsMetadataClientIdEnabled() {
    // A change of the variable after the first call has no effect until the process restarts.
    static const bool enabled =
        tsContentSettingIsOne(TsContentUtils::getEnvironmentVariableValue(u"Palisade_EnableMetadataClientId"));
    return enabled;
}

bool TsBlockMetadataUtils::IsTransparentImage(const TsString& pngPath) { return isTransparentMarkedPng(pngPath); }

TsString metadataClientIdFor(const TsString& folder) {
    // The switch is tested first, so with client ids disabled the folder is not looked up at all.
    if (!TsBlockMetadataUtils::IsMetadataClientIdEnabled() || !TsBlockMetadataUtils::IsCloudDriveSyncFolder(folder))
        return TsString();
    return TsContentUtils::GetClientId();
}
