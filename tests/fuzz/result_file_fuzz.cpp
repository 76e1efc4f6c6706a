// The result files and partial results a console leaves, read the way the host side reads them:
// through an envelope's "url", by readUtf8FileToString and by the partial-result readers.
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/metadata/partial_results.h"
#include "tsblock/module/json_utils.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsedSetOutputSink([](const TsString&) {}), true);
    (void)quiet;
    static const TsString path = tsPalJoin(tsPalTempRoot(), u"result_file_fuzz.json");
    {
        // A plain write: the readers are under test, not the writer (whose sync would slow every run).
        std::ofstream out(tsPalNativePath(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    try {
        TsLocalServer::readUtf8FileToString(path);
        Json::Value root;
        root["data"]["name"] = "BlockList";
        root["data"]["url"] = path.toUtf8();
        TsString envelope(jsonToString(root));
        TsString fileName;
        std::vector<TsBlockDisplayItemData> items;
        TsLocalServer::parseJsonBlockList(envelope, fileName, items);
        TsLocalServer::parseJsonBlockMetadataBlockList(envelope, TsString(), items);
        TsBlockMetadataPartialResults_BlockPreview preview(path);
        preview.blockName();
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
