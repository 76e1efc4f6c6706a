#pragma once
// Texts, numbers and bytes as DXF group values.

#include "host/base/tsstring.h"

#include <memory>
#include <string>
#include <string_view>

namespace TsDbDxf {

// The text encoding of a drawing file: UTF-8 from R2007 (AC1021) on, before that the code page
// $DWGCODEPAGE names ("ANSI_1251", through iconv). A character the code page lacks is written as a
// "\U+XXXX" escape, which reading decodes again. A byte the code page (or UTF-8) cannot decode is
// kept as a lone surrogate U+DC80..U+DCFF and written back as the same byte, so names keep every
// byte they were read with. A group value cannot hold a line end (or NUL): a line end is written as
// its "\U+" escape, NUL as "^@".
class TextCodec {
public:
    TextCodec();  // UTF-8
    TextCodec(std::string_view version, std::string_view codePage);
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    bool isUtf8() const { return m_utf8; }
    TsString decode(std::string_view bytes) const;
    std::string encode(const TsString& text) const;
    // Kept text values travel as UTF-8 with the lone surrogates as their bytes.
    std::string decodeToKept(std::string_view bytes) const;
    std::string encodeFromKept(std::string_view kept) const;

private:
    struct Iconv;
    bool m_utf8 = true;
    bool m_cp1252 = false;  // the built-in table when iconv does not know the page
    bool m_multibyte = false;  // a page of two-byte characters: a lone byte is written escaped
    std::unique_ptr<Iconv> m_iconv;
};

// Whether a version string names a file of UTF-8 text.
bool versionIsUtf8(std::string_view version);

// The shortest text that reads back as the same double, in the C locale.
std::string formatReal(double v);
bool parseReal(std::string_view text, double& v);
bool parseInt(std::string_view text, long long& v);

// Bytes as upper-case hexadecimal and back (false for an odd length or a non-hex digit).
std::string toHex(std::string_view bytes);
bool fromHex(std::string_view hex, std::string& bytes);

}  // namespace TsDbDxf
