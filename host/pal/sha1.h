#pragma once
// SHA-1 digests as lower-case hexadecimal text (40 characters).

#include "host/base/tsstring.h"

#include <string>
#include <string_view>

TsString tsPalSha1Hex(std::string_view bytes);
// The digest of a wide text: of its UTF-16 code units, little-endian.
TsString tsPalSha1Text(const TsString& text);

namespace Morvane::Tessaro::PAL {
// The digest of the bytes as 40 lower-case hexadecimal digits (OpenSSL's EVP); empty only when the
// digest cannot be made at all.
std::string sha1FromStringView(std::string_view bytes);
}  // namespace Morvane::Tessaro::PAL
