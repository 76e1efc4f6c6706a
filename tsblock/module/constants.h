#pragma once
// Names and marker texts shared across the module, and the cloud-provider table.

#include "host/base/tsstring.h"
#include "host/ge/tol.h"

#include <map>
#include <string>
#include <utility>

namespace TsBlockCmx {
// "tsblock.cmx": the module's file name as passed to the host's module loader.
const TsString& getTsBlockCmxModuleName();
// "TsroBlockDialogs_CMX": the service name of the module's service object and its exports.
const TsString& getTsBlockCmxServiceName();
}  // namespace TsBlockCmx

namespace TsBlockConstants {
extern const TsString kBlocksMetadataFolder;       // ".blocksMetadata"
extern const TsString kPartialResultBlockList;     // "BlockList"
extern const TsString kPartialResultBlockPreview;  // "BlockPreview"
extern const std::string kPreviewMarkerNotAvailable;  // image comment of a placeholder preview
extern const std::string kPreviewMarkerTransparent;   // image comment of a transparent preview
extern const TsString kConsoleHostNameFragment;    // "tscoreconsole"
extern const std::string kSearchRequestShapeKey;   // "shape"
extern const std::string kSearchRequestTextKey;    // "text"
extern const TsString kVarBlockNavigate;
extern const TsString kVarBlockMruList;
extern const TsString kVarBlocksRecentFolder;
extern const TsString kVarBlockSyncFolder;
// Point-on-curve and projection tolerance of the draw graph.
extern const TsGeTol kDrawGraphTol;
}  // namespace TsBlockConstants

// Provider identifier -> (storage technology, subscription type), in key order.
using TsCloudProviderTable = std::map<TsString, std::pair<TsString, TsString>>;
const TsCloudProviderTable& cloudProviderTable();
