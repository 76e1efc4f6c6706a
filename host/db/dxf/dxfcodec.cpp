#include "host/db/dxf/dxfcodec.h"

#include "host/pal/fs.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace TsDbDxf {

namespace {
// Windows-1252 from 0x80 to 0x9F; the rest of the upper half is Latin-1. 0 marks the bytes the code
// page leaves undefined.
const char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

int hexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char16_t escapedByte(unsigned char b) { return static_cast<char16_t>(0xDC00 + b); }
bool isEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// "\U+XXXX" escapes of the text decoded. An escaped lone byte (U+DC80..U+DCFF) is one only where
// such bytes are written escaped: in pages of two-byte characters.
std::u16string decodeEscapes(std::u16string s, bool escapedBytes) {
    if (s.find(u"\\U+") == std::u16string::npos && s.find(u"\\u+") == std::u16string::npos) return s;
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 6 < s.size() && (s[i + 1] == u'U' || s[i + 1] == u'u') && s[i + 2] == u'+') {
            int v = 0;
            bool ok = true;
            for (size_t k = 3; k < 7 && ok; ++k) {
                int d = hexDigit(s[i + k]);
                ok = d >= 0;
                v = v * 16 + d;
            }
            // A surrogate is no character of its own (only an escaped lone byte, where those are escaped).
            bool surrogate = v >= 0xD800 && v <= 0xDFFF;
            if (ok && v != 0 && (!surrogate || (escapedBytes && v >= 0xDC80 && v <= 0xDCFF))) {
                out += static_cast<char16_t>(v);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

void appendEscape(std::string& out, char16_t c) {
    static const char* hex = "0123456789ABCDEF";
    out += "\\U+";
    out += hex[(c >> 12) & 15];
    out += hex[(c >> 8) & 15];
    out += hex[(c >> 4) & 15];
    out += hex[c & 15];
}

// What a group value cannot hold as it is: a line end as its escape (which reads back as it), NUL
// in the caret form.
bool appendControl(std::string& out, char16_t c) {
    if (c == u'\n') out += "\\U+000A";
    else if (c == u'\r') out += "\\U+000D";
    else if (c == 0) out += "^@";
    else return false;
    return true;
}

// "ANSI_1251" -> "CP1251"; empty when the name is not of that form.
std::string iconvName(std::string_view codePage) {
    std::string p(codePage);
    for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.pop_back();
    if (p.rfind("ANSI_", 0) == 0 && p.size() > 5) {
        std::string digits = p.substr(5);
        for (char c : digits)
            if (c < '0' || c > '9') return {};
        if (digits == "932") return "CP932";
        if (digits == "936") return "GBK";
        if (digits == "949") return "CP949";
        if (digits == "950") return "BIG5";
        return "CP" + digits;
    }
    if (p == "DOS437" || p == "DOS850" || p == "DOS852" || p == "DOS855" || p == "DOS857" || p == "DOS860" ||
        p == "DOS861" || p == "DOS863" || p == "DOS864" || p == "DOS865" || p == "DOS869" || p == "DOS866")
        return "CP" + p.substr(3);
    return {};
}

}  // namespace

struct TextCodec::Iconv {
    iconv_t toUtf16 = reinterpret_cast<iconv_t>(-1);
    iconv_t fromUtf16 = reinterpret_cast<iconv_t>(-1);
    ~Iconv() {
        if (toUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf16);
        if (fromUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf16);
    }
    // One byte sequence of the page to UTF-16 code units; false when it is not one character.
    bool decode(const char* in, size_t n, std::u16string& out) const {
        char16_t buf[8];
        char* src = const_cast<char*>(in);
        size_t left = n;
        char* dst = reinterpret_cast<char*>(buf);
        size_t room = sizeof buf;
        iconv(toUtf16, nullptr, nullptr, nullptr, nullptr);
        if (iconv(toUtf16, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0) return false;
        out.append(buf, (sizeof buf - room) / 2);
        return true;
    }
    // One character to the page; false when the page lacks it.
    bool encode(const char16_t* units, size_t n, std::string& out) const {
        char buf[16];
        char* src = reinterpret_cast<char*>(const_cast<char16_t*>(units));
        size_t left = n * 2;
        char* dst = buf;
        size_t room = sizeof buf;
        iconv(fromUtf16, nullptr, nullptr, nullptr, nullptr);
        if (iconv(fromUtf16, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0) return false;
        if (iconv(fromUtf16, nullptr, nullptr, &dst, &room) == static_cast<size_t>(-1)) return false;
        const size_t written = sizeof buf - room;
        // A page may write a character it lacks as a near one (U+00AC as the full-width sign):
        // only what reads back as the same character is written, the rest is escaped.
        std::u16string back;
        if (!decode(buf, written, back) || back != std::u16string_view(units, n)) return false;
        out.append(buf, written);
        return true;
    }
};

TextCodec::TextCodec() = default;
TextCodec::~TextCodec() = default;

TextCodec::TextCodec(std::string_view version, std::string_view codePage) {
    m_utf8 = versionIsUtf8(version);
    if (m_utf8) return;
    std::string name = iconvName(codePage);
    if (name.empty() || name == "CP1252") {
        m_cp1252 = true;
        return;
    }
    auto ic = std::make_unique<Iconv>();
    ic->toUtf16 = iconv_open("UTF-16LE", name.c_str());
    ic->fromUtf16 = iconv_open(name.c_str(), "UTF-16LE");
    if (ic->toUtf16 == reinterpret_cast<iconv_t>(-1) || ic->fromUtf16 == reinterpret_cast<iconv_t>(-1)) {
        m_cp1252 = true;  // a page this system does not know: read as the most common one
        return;
    }
    m_iconv = std::move(ic);
    m_multibyte = name == "CP932" || name == "GBK" || name == "CP949" || name == "BIG5";
}

bool versionIsUtf8(std::string_view version) { return version >= std::string_view("AC1021"); }

TsString TextCodec::decode(std::string_view bytes) const {
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    std::u16string s;
    if (ascii) {
        s.assign(bytes.begin(), bytes.end());
    } else if (m_utf8) {
        s = tsPalPathFromNative(bytes).str();
    } else if (m_cp1252 || !m_iconv) {
        s.reserve(bytes.size());
        for (char ch : bytes) {
            unsigned char b = static_cast<unsigned char>(ch);
            char16_t c = b < 0x80 ? b : (b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
            s += c ? c : escapedByte(b);
        }
    } else {
        s.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size();) {
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80) {
                s += static_cast<char16_t>(b);
                ++i;
                continue;
            }
            // A character of the page is one or two bytes.
            if (m_iconv->decode(bytes.data() + i, 1, s)) {
                ++i;
            } else if (i + 1 < bytes.size() && m_iconv->decode(bytes.data() + i, 2, s)) {
                i += 2;
            } else {
                s += escapedByte(b);
                ++i;
            }
        }
    }
    return TsString(decodeEscapes(std::move(s), m_multibyte));
}

std::string TextCodec::encode(const TsString& text) const {
    const std::u16string& s = text.str();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char16_t c = s[i];
        if (c < 0x80) {
            // A backslash that would read as the start of an escape is escaped itself.
            bool looksEscaped = c == u'\\' && i + 6 < s.size() && (s[i + 1] == u'U' || s[i + 1] == u'u') && s[i + 2] == u'+' &&
                                hexDigit(s[i + 3]) >= 0 && hexDigit(s[i + 4]) >= 0 && hexDigit(s[i + 5]) >= 0 && hexDigit(s[i + 6]) >= 0;
            if (looksEscaped) appendEscape(out, c);
            else if (!appendControl(out, c)) out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (isEscapedByte(c)) {
            // In a page of two-byte characters a lone byte would pair with the next character's.
            if (m_multibyte) appendEscape(out, c);
            else out += static_cast<char>(c - 0xDC00);
            ++i;
            continue;
        }
        if (m_utf8) {
            tsAppendUtf8(out, tsNextUtf16CodePoint(s, i));
            continue;
        }
        size_t units = (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) ? 2 : 1;
        bool done = false;
        if (m_cp1252) {
            if (c >= 0xA0 && c <= 0xFF) {
                out += static_cast<char>(c);
                done = true;
            } else {
                for (int k = 0; k < 32 && !done; ++k)
                    if (kCp1252High[k] == c) {
                        out += static_cast<char>(0x80 + k);
                        done = true;
                    }
            }
        } else if (m_iconv) {
            done = m_iconv->encode(s.data() + i, units, out);
        }
        if (!done)
            for (size_t k = 0; k < units; ++k) appendEscape(out, s[i + k]);
        i += units;
    }
    return out;
}

std::string TextCodec::decodeToKept(std::string_view bytes) const {
    bool plain = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') {
            plain = false;
            break;
        }
    if (plain) return std::string(bytes);
    return tsPalNativePath(decode(bytes));
}

std::string TextCodec::encodeFromKept(std::string_view kept) const {
    bool plain = true;
    for (char c : kept)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\n' || c == '\r' || c == 0 || c == '\\') {
            plain = false;
            break;
        }
    if (plain) return std::string(kept);
    return encode(tsPalPathFromNative(kept));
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
        int a = hexDigit(static_cast<unsigned char>(hex[i])), b = hexDigit(static_cast<unsigned char>(hex[i + 1]));
        if (a < 0 || b < 0) return false;
        bytes += static_cast<char>(a * 16 + b);
    }
    return true;
}

}  // namespace TsDbDxf
