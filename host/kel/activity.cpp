/*
 * Keeps the job engine's activity rows in one process-wide vector, searched from the front by
 * exact id. A lookup returns a copy, so changing it does not alter the table, and adding
 * overwrites the row with the same id in place, which keeps ids unique.
 */
#include "host/kel/activity.h"

#include <algorithm>

namespace {

std::vector<TsKelActivity>& table() {
    // Allocated on first use and never deleted, so the rows remain usable while other static
    // objects are being destroyed.
    static auto* rows = new std::vector<TsKelActivity>{
        {u"Tessaro.ExtractBlockFileMetadata+prod", u"ExtractFileMetaData", u"HostDwg",
         {u"HostDwg", u"MetadataParam", u"Results"}},
        {u"Tessaro.ExtractBlockPreview+prod", u"ExtractBlockPreview", u"HostDwg", {u"Blocks", u"Result"}},
        // The search stand-in's scorer needs no drawing: the console starts on a new one.
        {u"Tessaro.BlockSuggestion+prod", u"BLOCKSUGGEST", u"",
         {u"BlockInfoJson", u"FileList", u"EncodeFile", u"Result", u"Version", u"Threshold", u"TopK", u"Method"}},
    };
    return *rows;
}

}  // namespace

std::optional<TsKelActivity> tsKelFindActivity(const TsString& id) {
    for (const TsKelActivity& a : table())
        if (a.id == id) return a;
    return std::nullopt;
}

void tsKelAddActivity(const TsKelActivity& activity) {
    for (TsKelActivity& a : table())
        if (a.id == activity.id) {
            a = activity;
            return;
        }
    table().push_back(activity);
}

bool tsKelRemoveActivity(const TsString& id) {
    return std::erase_if(table(), [&](const TsKelActivity& a) { return a.id == id; }) > 0;
}
