// Every reader of the output envelopes a work item is handed: false or nothing, never an exception.
#include "host/ed/print.h"
#include "tsblock/jobs/local_server.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The comma expression silences the output sink once, on the first input; the static keeps
    // later inputs from setting it again.
    static const bool quiet = (tsedSetOutputSink([](const TsString&) {}), true);
    (void)quiet;
    TsString envelope(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        // Both preview readers get this one vector and both list readers share items, so the
        // second of each pair also runs on a container the first may have filled.
        std::vector<TsBlockPreviewInfo> previews;
        TsLocalServer::parseJsonBlockPreviews(envelope, previews);
        TsLocalServer::getBlockPreviewInfosFromJsonStr(envelope, previews);
        TsString fileName;
        std::vector<TsBlockDisplayItemData> items;
        TsLocalServer::parseJsonBlockList(envelope, fileName, items);
        TsLocalServer::parseJsonBlockMetadataBlockList(envelope, TsString(), items);
        std::pair<TsString, TsString> preview;
        TsLocalServer::parseJsonBlockMetadataBlockPreview(envelope, preview);
        TsLocalServer::readNamedResultEnvelope(u"BlockList", envelope);
        int r = 0, g = 0, b = 0;
        TsLocalServer::parseRGBColorStr(envelope, r, g, b);
    } catch (...) {
        // Catching everything and trapping makes an exception of any type end the run as a crash
        // on this input.
        __builtin_trap();
    }
    return 0;
}
