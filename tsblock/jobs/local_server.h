#pragma once
// The host side of the local job server: the console line that announces an output, the readers of
// the output envelopes the job engine hands back to a work item (and of the result files they name),
// the job-result folder of this process and a few small conversions.

#include "host/base/tsstring.h"
#include "tsblock/content/block_display_item_data.h"
#include "tsblock/metadata/preview_info.h"

#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

class TsLocalServer {
public:
    // Inside the console copy of the host: announces an output ("!TSESAPI:onOutputReady(N,V,F)") and
    // waits for the engine's continue token. A name or value holding CR, LF or NUL would end the line
    // early: it is not announced and nothing waits.
    static void OnOutputReady(const TsString& name, const TsString& value, bool flag);

    static void writeLogMsg(const TsString& message);  // printed as text, not as a format
    static bool strToBool(const std::string& text);    // "true" ignoring case
    // "(r,g,b)": nothing read sets all three to 0; else what was read is stored.
    static void parseRGBColorStr(const TsString& text, int& red, int& green, int& blue);
    static bool useLocalServer() { return true; }

    // The job-result folder of this process: <temp>/.kel.local.jobsroot/BlockResults/<pid>,
    // each missing level created (private to the user, like the temporary root).
    static TsString getBlockResultsProcessFolder();
    // Removes that folder with its contents; true when it is gone or never existed.
    static bool cleanBlockResultsProcessFolder();

    // Readers of output envelopes. A member of the wrong JSON kind counts as absent; a malformed
    // element of a list is skipped. None throws.
    static bool parseJsonBlockPreviews(const TsString& envelope, std::vector<TsBlockPreviewInfo>& infos);
    static void getBlockPreviewInfosFromJsonStr(const TsString& json, std::vector<TsBlockPreviewInfo>& infos);
    static bool parseJsonBlockList(const TsString& envelope, TsString& fileName,
                                   std::vector<TsBlockDisplayItemData>& items);
    static bool parseJsonBlockMetadataBlockList(const TsString& envelope, const TsString& associated,
                                                std::vector<TsBlockDisplayItemData>& items);
    static bool parseJsonBlockMetadataBlockPreview(const TsString& envelope, std::pair<TsString, TsString>& preview);

    // ---- module-internal ----
    // A regular file's text (at most 64 MiB), UTF-8 after an optional byte-order mark, with every line
    // feed removed; a file that cannot be read (a FIFO, a folder: never waited on) gives the empty
    // text and message 54501.
    static TsString readUtf8FileToString(const TsString& path);
    static bool parseResultJsonText(const TsString& text, Json::Value& value);
    // The text of the envelope's output: the file "url" names, else the "json" member written
    // compactly; the text as read (backslashes become '/' only in the paths taken from it).
    static TsString readResultEnvelope(const TsString& envelope);
    // The "url" of an envelope whose "name" is the wanted one (letter case ignored); else empty.
    static TsString readNamedResultEnvelope(const TsString& name, const TsString& envelope);
    static void parseBlockPreviewEntry(const Json::Value& entry, TsBlockPreviewInfo& info);
    static bool parseBlockListEntry(const Json::Value& entry, TsBlockDisplayItemData& item);
};
