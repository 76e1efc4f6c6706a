#pragma once
// The host's string: UTF-16 code units. Text is ordered, hashed and measured by 16-bit units;
// UTF-8 is used at every boundary (files, JSON, terminal, file names).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class TsString;

// One argument of the host's printf-style formatting, where %s takes a TsString.
class TsFormatArg {
public:
    enum class Kind { Signed, Unsigned, Double, Text16, Text8, Char, Pointer };

    TsFormatArg(int v) : m_kind(Kind::Signed), m_int(v), m_bits(32) {}
    TsFormatArg(long v) : m_kind(Kind::Signed), m_int(v), m_bits(64) {}
    TsFormatArg(long long v) : m_kind(Kind::Signed), m_int(v), m_bits(64) {}
    TsFormatArg(short v) : m_kind(Kind::Signed), m_int(v), m_bits(16) {}
    TsFormatArg(unsigned v) : m_kind(Kind::Unsigned), m_uint(v), m_bits(32) {}
    TsFormatArg(unsigned long v) : m_kind(Kind::Unsigned), m_uint(v), m_bits(64) {}
    TsFormatArg(unsigned long long v) : m_kind(Kind::Unsigned), m_uint(v), m_bits(64) {}
    TsFormatArg(unsigned short v) : m_kind(Kind::Unsigned), m_uint(v), m_bits(16) {}
    TsFormatArg(bool v) : m_kind(Kind::Signed), m_int(v ? 1 : 0), m_bits(32) {}
    TsFormatArg(double v) : m_kind(Kind::Double), m_double(v) {}
    TsFormatArg(float v) : m_kind(Kind::Double), m_double(v) {}
    TsFormatArg(char16_t c) : m_kind(Kind::Char), m_uint(c) {}
    TsFormatArg(char c) : m_kind(Kind::Char), m_uint(static_cast<unsigned char>(c)) {}
    TsFormatArg(const TsString& s);
    TsFormatArg(const std::u16string& s) : m_kind(Kind::Text16), m_text16(s) {}
    TsFormatArg(std::u16string_view s) : m_kind(Kind::Text16), m_text16(s) {}
    TsFormatArg(const char16_t* s) : m_kind(Kind::Text16), m_text16(s ? s : u"(null)") {}
    TsFormatArg(const char* s) : m_kind(Kind::Text8), m_text8(s ? s : "(null)") {}
    TsFormatArg(const std::string& s) : m_kind(Kind::Text8), m_text8(s) {}
    TsFormatArg(std::string_view s) : m_kind(Kind::Text8), m_text8(s) {}
    TsFormatArg(const void* p) : m_kind(Kind::Pointer), m_uint(reinterpret_cast<std::uintptr_t>(p)) {}

    Kind kind() const { return m_kind; }
    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asDouble() const;
    int bits() const { return m_bits; }
    std::u16string_view text16() const { return m_text16; }
    std::string_view text8() const { return m_text8; }

private:
    Kind m_kind;
    union {
        long long m_int;
        unsigned long long m_uint;
        double m_double;
    };
    int m_bits = 64;
    std::u16string_view m_text16;
    std::string_view m_text8;
};

class TsString {
public:
    static constexpr size_t npos = std::u16string::npos;

    TsString() = default;
    TsString(const char16_t* s) : m_s(s ? s : u"") {}
    TsString(const char16_t* s, size_t n) : m_s(s, n) {}
    TsString(std::u16string s) : m_s(std::move(s)) {}
    TsString(std::u16string_view s) : m_s(s) {}
    TsString(size_t count, char16_t c) : m_s(count, c) {}
    // Narrow text is UTF-8.
    TsString(const char* utf8);
    TsString(const std::string& utf8);
    TsString(std::string_view utf8);

    static TsString fromUtf8(std::string_view utf8);
    std::string toUtf8() const;

    const std::u16string& str() const { return m_s; }
    std::u16string& str() { return m_s; }
    const char16_t* c_str() const { return m_s.c_str(); }
    operator std::u16string_view() const { return m_s; }

    size_t length() const { return m_s.size(); }
    bool isEmpty() const { return m_s.empty(); }
    void clear() { m_s.clear(); }
    char16_t operator[](size_t i) const { return m_s[i]; }
    char16_t& operator[](size_t i) { return m_s[i]; }

    // Ordering by code units.
    int compare(const TsString& other) const;
    // Ordering of the case-folded code units: A-Z folded directly, above 127 by wide lower-casing.
    int compareNoCase(const TsString& other) const;
    bool equalsNoCase(const TsString& other) const { return compareNoCase(other) == 0; }

    TsString toLower() const;  // the case folding used by every comparison that ignores case
    TsString toUpper() const;

    size_t find(const TsString& sub, size_t from = 0) const { return m_s.find(sub.m_s, from); }
    size_t find(char16_t c, size_t from = 0) const { return m_s.find(c, from); }
    size_t findNoCase(const TsString& sub, size_t from = 0) const;
    size_t rfind(const TsString& sub, size_t from = npos) const { return m_s.rfind(sub.m_s, from); }
    size_t rfind(char16_t c, size_t from = npos) const { return m_s.rfind(c, from); }
    size_t findLastOf(const TsString& chars) const { return m_s.find_last_of(chars.m_s); }
    size_t findFirstOf(const TsString& chars, size_t from = 0) const { return m_s.find_first_of(chars.m_s, from); }
    bool contains(const TsString& sub) const { return find(sub) != npos; }

    TsString left(size_t n) const { return TsString(m_s.substr(0, n)); }
    TsString right(size_t n) const { return n >= m_s.size() ? *this : TsString(m_s.substr(m_s.size() - n)); }
    TsString mid(size_t pos, size_t n = npos) const { return pos >= m_s.size() ? TsString() : TsString(m_s.substr(pos, n)); }

    bool startsWith(const TsString& prefix) const;
    bool endsWith(const TsString& suffix) const;
    bool startsWithNoCase(const TsString& prefix) const;
    bool endsWithNoCase(const TsString& suffix) const;

    // Replaces every occurrence; returns the number of replacements.
    size_t replace(const TsString& from, const TsString& to);
    size_t replace(char16_t from, char16_t to);
    TsString trimmed() const;       // blanks, tabs, CR and LF at both ends
    TsString trimmedLeft() const;
    TsString trimmedRight() const;
    std::vector<TsString> split(char16_t sep) const;

    TsString& operator+=(const TsString& o) { m_s += o.m_s; return *this; }
    TsString& operator+=(char16_t c) { m_s += c; return *this; }
    friend TsString operator+(TsString a, const TsString& b) { a += b; return a; }
    friend TsString operator+(TsString a, const char16_t* b) { a.m_s += b; return a; }
    friend TsString operator+(TsString a, const char* b) { a += TsString(b); return a; }
    friend TsString operator+(const char16_t* a, const TsString& b) { return TsString(a) + b; }
    friend TsString operator+(const char* a, const TsString& b) { return TsString(a) + b; }
    friend TsString operator+(TsString a, char16_t c) { a += c; return a; }

    friend bool operator==(const TsString& a, const TsString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const TsString& a, const char16_t* b) { return a.m_s == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const TsString& a, const TsString& b) { return a.m_s <=> b.m_s; }

    // printf-style formatting; %s takes a TsString, a UTF-16 or a UTF-8 text.
    template <typename... Args>
    static TsString format(const TsString& fmt, const Args&... args) {
        return formatArgs(fmt, {TsFormatArg(args)...});
    }
    static TsString formatArgs(const TsString& fmt, std::initializer_list<TsFormatArg> args);

    // Whole-text numbers in the C locale; false when the text is not a number.
    bool toInt(long long& out) const;
    bool toDouble(double& out) const;

private:
    std::u16string m_s;
};

inline TsFormatArg::TsFormatArg(const TsString& s) : m_kind(Kind::Text16), m_text16(s.str()) {}

// Case folding of one code unit, as the host's comparisons that ignore case do it.
char16_t tsFoldCase(char16_t c);
char16_t tsUpperCase(char16_t c);

std::u16string tsUtf8ToUtf16(std::string_view utf8);
// One code point of UTF-8 text at i, which moves past it; kTsBadCodePoint (one byte consumed) for a
// broken, truncated or overlong sequence or an encoded surrogate.
inline constexpr char32_t kTsBadCodePoint = 0xFFFFFFFF;
char32_t tsNextUtf8CodePoint(std::string_view utf8, size_t& i);
void tsAppendUtf8(std::string& out, char32_t codePoint);
// One code point of UTF-16 text at i, which moves past it; a lone surrogate becomes U+FFFD.
char32_t tsNextUtf16CodePoint(std::u16string_view utf16, size_t& i);
std::string tsUtf16ToUtf8(std::u16string_view utf16);

struct TsStringNoCaseLess {
    bool operator()(const TsString& a, const TsString& b) const { return a.compareNoCase(b) < 0; }
};
struct TsStringNoCaseHash {
    size_t operator()(const TsString& s) const;
    size_t operator()(std::u16string_view s) const;  // the same for a view
};
struct TsStringNoCaseEqual {
    bool operator()(const TsString& a, const TsString& b) const { return a.equalsNoCase(b); }
};

template <>
struct std::hash<TsString> {
    size_t operator()(const TsString& s) const { return std::hash<std::u16string>()(s.str()); }
};

// Test and diagnostic output.
std::ostream& operator<<(std::ostream& os, const TsString& s);
