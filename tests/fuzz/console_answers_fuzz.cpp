// The answers the console's extraction commands read at their prompts, as the job engine types them:
// the blocks JSON of a preview job, a size, a colour and a flag. An answer, never a crash.
#include "host/ed/print.h"
#include "tsblock/jobs/extraction_commands.h"
#include "tsblock/jobs/local_server.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsedSetOutputSink([](const TsString&) {}), true);
    (void)quiet;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    TsString answer(bytes);
    try {
        std::vector<TsBlockPreviewInfo> requests;
        TsLocalServer::getBlockPreviewInfosFromJsonStr(answer, requests);
        int n = promptAnswerInt(answer);
        std::string again = std::to_string(n);
        if (promptAnswerInt(TsString(again)) != n) __builtin_trap();
        int r = 255, g = 255, b = 255;
        TsLocalServer::parseRGBColorStr(answer, r, g, b);
        TsLocalServer::strToBool(bytes);
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
