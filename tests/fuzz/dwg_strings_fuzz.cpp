// The drawing string reader on arbitrary bytes, whole and in pieces whose size the input's length
// picks: any input is read or refused, never a crash, and the pieces do not change the answer.
#include "host/db/dwgstrings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {

class Collect : public TsHsObjStringNotifier {
public:
    std::set<TsString> names;
    void stringFound(const TsString& text, int, std::uint64_t, int) override { names.insert(text); }
};

TsHsDwgStringScanner::Result scan(std::string_view bytes, std::size_t piece, std::set<TsString>& names) {
    Collect c;
    TsHsDwgStringScanner scanner(c);
    bool more = true;
    for (std::size_t at = 0; more && at < bytes.size(); at += piece) more = scanner.feed(bytes.substr(at, piece));
    TsHsDwgStringScanner::Result r = more ? scanner.finish() : scanner.result();
    names = c.names;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t piece = 1 + size % 61;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::set<TsString> whole, pieces;
    TsHsDwgStringScanner::Result a = scan(bytes, bytes.size() + 1, whole);
    TsHsDwgStringScanner::Result b = scan(bytes, piece, pieces);
    if (a != b || whole != pieces) std::abort();
    return 0;
}
