#include "tsblock/metadata/preview_info.h"

namespace {

constexpr char16_t kSpecialChars[] = {u'{', u'}', u'[', u']', u'\'', u'"', u','};

TsString codeOf(char16_t c) { return TsString::format(u"%%%04d%%", static_cast<int>(c)); }

}  // namespace

TsString TsBlockPreviewInfo::encodeSpecialChars(const TsString& text) {
    TsString out = text;
    for (char16_t c : kSpecialChars) out.replace(TsString(1, c), codeOf(c));
    return out;
}

TsString TsBlockPreviewInfo::decodeSpecialChars(const TsString& text) {
    TsString out = text;
    for (char16_t c : kSpecialChars) out.replace(codeOf(c), TsString(1, c));
    return out;
}
