#include "host/db/dxf/dxfcodec.h"

#include <charconv>
#include <cmath>

namespace TsDbDxf {

namespace {
// Windows-1252 from 0x80 to 0x9F; the rest of the upper half is Latin-1.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string encodeText(const TsString& text) {
    std::string out;
    out.reserve(text.length());
    static const char* hex = "0123456789ABCDEF";
    for (char16_t c : text.str()) {
        if (c < 32 || c == 127) {
            out += ' ';
        } else if (c < 128) {
            out += static_cast<char>(c);
        } else {
            out += "\\U+";
            out += hex[(c >> 12) & 15];
            out += hex[(c >> 8) & 15];
            out += hex[(c >> 4) & 15];
            out += hex[c & 15];
        }
    }
    return out;
}

TsString decodeText(std::string_view bytes, bool utf8) {
    std::u16string s;
    if (utf8) {
        s = tsUtf8ToUtf16(bytes);
    } else {
        s.reserve(bytes.size());
        for (char ch : bytes) {
            unsigned char b = static_cast<unsigned char>(ch);
            s += (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
        }
    }
    if (s.find(u"\\U+") == std::u16string::npos && s.find(u"\\u+") == std::u16string::npos) return TsString(s);
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 6 < s.size() && (s[i + 1] == u'U' || s[i + 1] == u'u') && s[i + 2] == u'+') {
            int v = 0;
            bool ok = true;
            for (size_t k = 3; k < 7; ++k) {
                char16_t h = s[i + k];
                int d = h < 128 ? hexDigit(static_cast<char>(h)) : -1;
                if (d < 0) {
                    ok = false;
                    break;
                }
                v = v * 16 + d;
            }
            if (ok) {
                out += static_cast<char16_t>(v);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return TsString(out);
}

std::string formatReal(double v) {
    if (!std::isfinite(v)) v = 0.0;
    if (v == 0.0) return "0.0";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    std::string s(buf, end);
    // Whole numbers keep a decimal point, as real values of drawing files do.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

bool parseReal(std::string_view text, double& v) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(v);
}

bool parseInt(std::string_view text, long long& v) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::string toHex(std::string_view bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        unsigned char b = static_cast<unsigned char>(ch);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool fromHex(std::string_view hex, std::string& bytes) {
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t')) hex.remove_suffix(1);
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int a = hexDigit(hex[i]), b = hexDigit(hex[i + 1]);
        if (a < 0 || b < 0) return false;
        bytes += static_cast<char>(a * 16 + b);
    }
    return true;
}

}  // namespace TsDbDxf
