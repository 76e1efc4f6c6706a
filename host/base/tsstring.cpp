/*
 * Implements the UTF-16 string, its UTF-8 conversions, case folding, number parsing and
 * printf-style formatting. Narrow text enters through tsUtf8ToUtf16 and leaves through
 * tsUtf16ToUtf8; broken input becomes U+FFFD instead of an error. Comparison, search and hashing
 * that ignore case all go through tsFoldCase, so they agree on which texts are equal. formatArgs
 * walks the format once, rebuilds each conversion as a narrow spec and hands numbers to snprintf,
 * while texts are placed directly. Two fixed locales keep folding and number text independent of
 * the user's settings.
 */
#include "host/base/tsstring.h"

#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace {

// Made once, never the process locale: folding must not change with the user's settings.
locale_t utf8Locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // The plain C locale stands in where the system has no C.UTF-8.
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

locale_t cLocale() {
    // Numbers are read and printed under this locale, so the decimal point is a dot whatever the
    // user's settings.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

// Maps one unit to one unit, so folding never changes the length of a text. Surrogate halves pass
// unchanged, which leaves letters above U+FFFF unfolded, and a result that does not fit one unit
// is dropped in favour of the original.
char16_t tsFoldCase(char16_t c) {
    if (c < 128) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (isSurrogate(c)) return c;
    wint_t lower = towlower_l(static_cast<wint_t>(c), utf8Locale());
    return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

char16_t tsUpperCase(char16_t c) {
    if (c < 128) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (isSurrogate(c)) return c;
    wint_t upper = towupper_l(static_cast<wint_t>(c), utf8Locale());
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

// The caller ensures i < s.size(). The lead byte gives the length and its low bits, and each
// further byte adds six bits: E2 82 AC has length 3 and yields 2, then 0x82, then 0x20AC.
char32_t tsNextUtf8CodePoint(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return kTsBadCodePoint;
    }
    char32_t c = b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so a good character behind it is not lost: E2 41 42
            // gives one bad code point, then A and B.
            ++i;
            return kTsBadCodePoint;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    // The smallest value that needs each length. C0 80 decodes to 0, which is below 0x80, and is
    // refused as overlong.
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kTsBadCodePoint;
    }
    i += len;
    return c;
}

// The value is not checked here: it must be at most 0x10FFFF and no surrogate, or the bytes are
// not valid UTF-8.
void tsAppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string tsUtf8ToUtf16(std::string_view in) {
    std::u16string out;
    // Enough for the whole result, since no sequence yields more units than it has bytes: four
    // bytes give two units, a bad byte gives one.
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        char32_t cp = tsNextUtf8CodePoint(in, i);
        if (cp == kTsBadCodePoint) cp = 0xFFFD;  // one replacement character per bad byte
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D
            // and whose lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

char32_t tsNextUtf16CodePoint(std::u16string_view in, size_t& i) {
    char32_t cp = in[i++];
    // A high half joins only with a low half right behind it. Otherwise the next unit is not
    // consumed and is read by the next call.
    if (cp >= 0xD800 && cp <= 0xDBFF && i < in.size() && in[i] >= 0xDC00 && in[i] <= 0xDFFF)
        return 0x10000 + ((cp - 0xD800) << 10) + (in[i++] - 0xDC00);
    return (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
}

std::string tsUtf16ToUtf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) tsAppendUtf8(out, tsNextUtf16CodePoint(in, i));
    return out;
}

TsString::TsString(const char* utf8) : m_s(utf8 ? tsUtf8ToUtf16(utf8) : std::u16string()) {}
TsString::TsString(const std::string& utf8) : m_s(tsUtf8ToUtf16(utf8)) {}
TsString::TsString(std::string_view utf8) : m_s(tsUtf8ToUtf16(utf8)) {}

TsString TsString::fromUtf8(std::string_view utf8) { return TsString(tsUtf8ToUtf16(utf8)); }
std::string TsString::toUtf8() const { return tsUtf16ToUtf8(m_s); }

int TsString::compare(const TsString& other) const {
    int c = m_s.compare(other.m_s);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The first differing folded unit decides; if there is none, the shorter text comes first, so "AB"
// is less than "abc".
int TsString::compareNoCase(const TsString& other) const {
    const size_t n = std::min(m_s.size(), other.m_s.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t a = tsFoldCase(m_s[i]);
        char16_t b = tsFoldCase(other.m_s[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (m_s.size() == other.m_s.size()) return 0;
    return m_s.size() < other.m_s.size() ? -1 : 1;
}

TsString TsString::toLower() const {
    std::u16string r(m_s);
    for (auto& c : r) c = tsFoldCase(c);
    return TsString(std::move(r));
}

TsString TsString::toUpper() const {
    std::u16string r(m_s);
    for (auto& c : r) c = tsUpperCase(c);
    return TsString(std::move(r));
}

size_t TsString::findNoCase(const TsString& sub, size_t from) const {
    // Folding keeps every position, so the index found in the folded copy is valid in the original
    // text.
    return toLower().find(sub.toLower(), from);
}

bool TsString::startsWith(const TsString& p) const { return m_s.size() >= p.m_s.size() && m_s.compare(0, p.m_s.size(), p.m_s) == 0; }
bool TsString::endsWith(const TsString& s) const {
    return m_s.size() >= s.m_s.size() && m_s.compare(m_s.size() - s.m_s.size(), s.m_s.size(), s.m_s) == 0;
}
bool TsString::startsWithNoCase(const TsString& p) const {
    return m_s.size() >= p.m_s.size() && left(p.length()).equalsNoCase(p);
}
bool TsString::endsWithNoCase(const TsString& s) const {
    return m_s.size() >= s.m_s.size() && right(s.length()).equalsNoCase(s);
}

size_t TsString::replace(const TsString& from, const TsString& to) {
    // An empty pattern would match without moving pos forward, and the loop would never end.
    if (from.isEmpty()) return 0;
    size_t count = 0;
    std::u16string r;
    size_t pos = 0;
    for (;;) {
        // Searches the old text only, so inserted text is not replaced again: "a" to "aa" in "aa"
        // gives "aaaa" and a count of 2.
        size_t hit = m_s.find(from.m_s, pos);
        if (hit == npos) break;
        r.append(m_s, pos, hit - pos);
        r += to.m_s;
        pos = hit + from.m_s.size();
        ++count;
    }
    if (count) {
        r.append(m_s, pos, npos);
        // The string changes only after the last use of from and to, so either may be this same
        // string.
        m_s = std::move(r);
    }
    return count;
}

size_t TsString::replace(char16_t from, char16_t to) {
    size_t count = 0;
    for (auto& c : m_s)
        if (c == from) { c = to; ++count; }
    return count;
}

TsString TsString::trimmed() const { return trimmedLeft().trimmedRight(); }
TsString TsString::trimmedLeft() const {
    size_t i = 0;
    while (i < m_s.size() && isBlank(m_s[i])) ++i;
    return mid(i);
}
TsString TsString::trimmedRight() const {
    size_t n = m_s.size();
    while (n > 0 && isBlank(m_s[n - 1])) --n;
    return left(n);
}

// Empty parts are kept and there is always at least one: "a,,b" gives three parts, and an empty
// text gives one empty part.
std::vector<TsString> TsString::split(char16_t sep) const {
    std::vector<TsString> parts;
    size_t start = 0;
    for (;;) {
        size_t hit = m_s.find(sep, start);
        parts.emplace_back(m_s.substr(start, hit == npos ? npos : hit - start));
        if (hit == npos) break;
        start = hit + 1;
    }
    return parts;
}

bool TsString::toInt(long long& out) const {
    std::string s = trimmed().toUtf8();
    if (s.empty()) return false;
    // strtoll reports overflow only through errno and does not clear an old value.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(s.c_str(), &end, 10);
    // Parsing must reach the end of the text, so "12x" fails. On failure out keeps its value.
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

bool TsString::toDouble(double& out) const {
    std::string s = trimmed().toUtf8();
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // strtod_l also takes "inf", "nan" and hexadecimal forms, so these count as numbers; "1e400"
    // overflows and is refused.
    double v = strtod_l(s.c_str(), &end, cLocale());
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

size_t TsStringNoCaseHash::operator()(const TsString& s) const { return (*this)(std::u16string_view(s.str())); }

size_t TsStringNoCaseHash::operator()(std::u16string_view s) const {
    // The folded units hashed as they come, without a folded copy (FNV-1a).
    std::uint64_t h = 1469598103934665603ull;
    // Must fold as compareNoCase does, because texts that compare equal without case need equal
    // hashes.
    for (char16_t c : s) h = (h ^ static_cast<std::uint64_t>(tsFoldCase(c))) * 1099511628211ull;
    // Mixes high bits into the low ones, which also matter when a table uses only part of the
    // hash.
    return static_cast<size_t>(h ^ (h >> 29));
}

std::ostream& operator<<(std::ostream& os, const TsString& s) { return os << s.toUtf8(); }

// ---------------------------------------------------------------------------------------------
// Formatting

long long TsFormatArg::asSigned() const {
    switch (m_kind) {
        case Kind::Signed: return m_int;
        case Kind::Unsigned:
        case Kind::Char:
        case Kind::Pointer: return static_cast<long long>(m_uint);
        // Drops the fraction, so 2.9 under %d prints 2.
        case Kind::Double: return static_cast<long long>(m_double);
        default: return 0;
    }
}

unsigned long long TsFormatArg::asUnsigned() const {
    switch (m_kind) {
        case Kind::Signed: {
            // A negative int printed with %x shows its own width's two's complement, as printf does.
            if (m_bits == 16) return static_cast<unsigned short>(m_int);
            // Without the cut, an int of -1 would print as sixteen f digits instead of ffffffff.
            if (m_bits == 32) return static_cast<unsigned int>(m_int);
            return static_cast<unsigned long long>(m_int);
        }
        case Kind::Unsigned:
        case Kind::Char:
        case Kind::Pointer: return m_uint;
        case Kind::Double: return static_cast<unsigned long long>(m_double);
        default: return 0;
    }
}

double TsFormatArg::asDouble() const {
    switch (m_kind) {
        case Kind::Double: return m_double;
        case Kind::Signed: return static_cast<double>(m_int);
        case Kind::Unsigned:
        case Kind::Char: return static_cast<double>(m_uint);
        default: return 0.0;
    }
}

namespace {

// spec holds the percent sign, flags, width and precision but no length modifier. Integers arrive
// widened to 64 bits, so "ll" is added here to match what is passed.
std::string formatNumber(const std::string& spec, const TsFormatArg& arg, char conv) {
    char buf[512];
    // Switches the locale of this thread only, and the previous one must be put back before
    // returning.
    locale_t previous = uselocale(cLocale());
    int n = 0;
    switch (conv) {
        case 'd':
        case 'i': n = snprintf(buf, sizeof buf, (spec + "lld").c_str(), arg.asSigned()); break;
        case 'u':
        case 'x':
        case 'X':
        case 'o': n = snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), arg.asUnsigned()); break;
        case 'p': n = snprintf(buf, sizeof buf, (spec + "p").c_str(), reinterpret_cast<void*>(arg.asUnsigned())); break;
        default: n = snprintf(buf, sizeof buf, (spec + conv).c_str(), arg.asDouble()); break;
    }
    uselocale(previous);
    if (n < 0) return std::string();
    // snprintf returns the length the full text would have had, so a width of 600 yields 600 while
    // the buffer holds 511 characters.
    return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

}  // namespace

// Arguments are taken strictly from left to right, a '*' included. Text arguments are only views,
// so their strings must outlive the call.
TsString TsString::formatArgs(const TsString& fmtText, std::initializer_list<TsFormatArg> args) {
    const std::u16string& fmt = fmtText.m_s;
    std::u16string out;
    out.reserve(fmt.size() + 16);
    auto next = args.begin();
    size_t i = 0;
    while (i < fmt.size()) {
        char16_t c = fmt[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        size_t j = i + 1;
        // Only checked flags, numbers and a listed conversion get into the spec, so something like
        // %n never reaches snprintf.
        std::string spec = "%";
        bool leftAlign = false;
        while (j < fmt.size() && std::u16string_view(u"-+ #0").find(fmt[j]) != std::u16string_view::npos) {
            if (fmt[j] == u'-') leftAlign = true;
            spec += static_cast<char>(fmt[j++]);
        }
        int width = -1, precision = -1;
        auto readCount = [&](int& target) {
            if (j < fmt.size() && fmt[j] == u'*') {
                // The count comes before the value it applies to: "%*d" with 5 and 42 prints 42 in
                // a field of five.
                target = next != args.end() ? static_cast<int>((next++)->asSigned()) : 0;
                ++j;
                return;
            }
            // Stays -1 when there are no digits, which sets a missing width apart from 0. The cap
            // keeps a long run of digits from overflowing the int.
            int v = -1;
            while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') {
                v = (v < 0 ? 0 : v * 10) + (fmt[j] - u'0');
                if (v > 4096) v = 4096;
                ++j;
            }
            target = v;
        };
        readCount(width);
        if (width >= 0) spec += std::to_string(width);
        if (j < fmt.size() && fmt[j] == u'.') {
            ++j;
            readCount(precision);
            // A dot without digits means precision 0, as in printf.
            if (precision < 0) precision = 0;
            spec += "." + std::to_string(precision);
        }
        // Length modifiers only say what the caller passed; the argument knows its own type.
        while (j < fmt.size() && std::u16string_view(u"hlLqjztI3264").find(fmt[j]) != std::u16string_view::npos) ++j;
        if (j >= fmt.size()) {  // a lone % at the end prints as it stands
            out.append(fmt, i, std::u16string::npos);
            break;
        }
        char16_t conv = fmt[j];
        // Moved past the conversion first, so each continue below resumes behind it.
        i = j + 1;
        if (std::u16string_view(u"diuxXofFeEgGaApcsS").find(conv) == std::u16string_view::npos) {
            // An unlisted conversion loses its flags and width: "%5q" prints "%q".
            out += u'%';
            out += conv;
            continue;
        }
        if (next == args.end()) continue;  // missing argument: print nothing for it
        const TsFormatArg& arg = *next++;
        std::u16string piece;
        if (conv == u's' || conv == u'S' || conv == u'c') {
            if (conv == u'c') {
                piece = std::u16string(1, static_cast<char16_t>(arg.asUnsigned()));
            } else if (arg.kind() == TsFormatArg::Kind::Text16) {
                piece = std::u16string(arg.text16());
            } else if (arg.kind() == TsFormatArg::Kind::Text8) {
                piece = tsUtf8ToUtf16(arg.text8());
            } else {
                // Passes a bare percent sign, because width and precision are applied to the
                // finished piece below.
                piece = tsUtf8ToUtf16(formatNumber("%", arg, 'd'));
            }
            // Cuts before padding and counts UTF-16 units: "%5.2s" of "abc" becomes "ab" behind
            // three blanks.
            if (conv != u'c' && precision >= 0 && piece.size() > static_cast<size_t>(precision)) piece.resize(precision);
            if (width > 0 && piece.size() < static_cast<size_t>(width)) {
                std::u16string pad(width - piece.size(), u' ');
                piece = leftAlign ? piece + pad : pad + piece;
            }
        } else {
            // Width, flags and precision are already in the spec, so snprintf does the padding for
            // numbers.
            piece = tsUtf8ToUtf16(formatNumber(spec, arg, static_cast<char>(conv)));
        }
        out += piece;
    }
    return TsString(std::move(out));
}
