#pragma once
// Small tests of the metadata cache: whether a folder lies in a cloud drive's sync folder, whether
// the cache's file names carry the machine's client id at all, and whether a preview PNG is marked
// transparent.

#include "host/base/tsstring.h"

namespace TsBlockMetadataUtils {
// The folder exists and the platform keeps it with a cloud drive's sync client: the storage
// technology "Dropbox", "OneDrive", "Google Drive" or "Box" (exactly), or one beginning with
// "Linkwell(".
bool IsCloudDriveSyncFolder(const TsString& folder);
// "Palisade_EnableMetadataClientId" reads as the number 1 (leading blanks and a sign allowed, what
// follows the number ignored). Decided at the first question and kept for the process.
bool IsMetadataClientIdEnabled();
bool IsTransparentImage(const TsString& pngPath);
}  // namespace TsBlockMetadataUtils

// The client id a cache folder's names carry: the machine's when client ids are enabled and the
// folder is a cloud sync folder, else empty.
TsString metadataClientIdFor(const TsString& folder);
