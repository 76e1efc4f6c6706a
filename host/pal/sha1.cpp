#include "host/pal/sha1.h"

#include <openssl/evp.h>

#include <string>

TsString tsPalSha1Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1) return TsString();
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return TsString(text);
}

TsString tsPalSha1Text(const TsString& text) {
    std::string bytes;
    bytes.reserve(text.length() * 2);
    for (char16_t c : text.str()) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return tsPalSha1Hex(bytes);
}
