/*
 * Hashes bytes with OpenSSL and spells the digest as hexadecimal text; the wide-text form first
 * lays its units out as bytes and then takes the same path.
 */
#include "host/pal/sha1.h"

#include <openssl/evp.h>

#include <string>

std::string Morvane::Tessaro::PAL::sha1FromStringView(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1) return std::string();
    static const char* hex = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned i = 0; i < length; ++i) {
        // High half first: byte 0xA9 gives "a9".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

TsString tsPalSha1Hex(std::string_view bytes) { return TsString(Morvane::Tessaro::PAL::sha1FromStringView(bytes)); }

TsString tsPalSha1Text(const TsString& text) {
    std::string bytes;
    bytes.reserve(text.length() * 2);
    for (char16_t c : text.str()) {
        // Low byte first whatever the machine's own order: U+0041 gives 41 00.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return tsPalSha1Hex(bytes);
}
