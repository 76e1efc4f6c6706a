// The result JSON a similar-block search job leaves, read the way the module reads it: rewritten
// with the drawings' paths after a local-cache search, then parsed by the replacement test's reports.
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tsblock/suggest/replace_test_report.h"
#include "tsblock/suggest/search_files.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsedSetOutputSink([](const TsString&) {}), true);
    (void)quiet;
    static const TsString path = tsPalJoin(tsPalTempRoot(), u"suggest_result_fuzz.json");
    static const TsBlockSearchDrawingMap drawings{{"A", u"/lib/a.dwg"}, {"1", u"/lib/one.dwg"}, {"true", u"/lib/t.dwg"}};
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        parseSuggestResultText(text);
        {
            std::ofstream out(tsPalNativePath(path), std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            if (!out) return 0;
        }
        rewriteSearchResult(path, drawings);
        parseSuggestResultJson(path);
        searchReportPath(TsString::fromUtf8(text));
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
