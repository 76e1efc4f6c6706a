#pragma once
// Texts, numbers and bytes as DXF group values.

#include "host/base/tsstring.h"

#include <string>
#include <string_view>

namespace TsDbDxf {

// A text for a file of the written version: ASCII as it is, every other character as a
// "\U+XXXX" escape; control characters, which a group value cannot hold, become blanks.
std::string encodeText(const TsString& text);
// A text read from a file: UTF-8 for utf8 files, else Windows-1252; "\U+XXXX" escapes decoded.
TsString decodeText(std::string_view bytes, bool utf8);

// The shortest text that reads back as the same double, in the C locale.
std::string formatReal(double v);
bool parseReal(std::string_view text, double& v);
bool parseInt(std::string_view text, long long& v);

// Bytes as upper-case hexadecimal and back (false for an odd length or a non-hex digit).
std::string toHex(std::string_view bytes);
bool fromHex(std::string_view hex, std::string& bytes);

}  // namespace TsDbDxf
