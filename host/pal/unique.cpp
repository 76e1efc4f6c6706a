#include "host/pal/unique.h"

#include "host/pal/fs.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

bool tsPalRandomBytes(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = getrandom(out + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

TsString tsPalNewGuidText() {
    unsigned char b[16] = {};
    if (!tsPalRandomBytes(b, sizeof b)) return TsString();
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // the standard variant
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return TsString(text);
}

TsString tsPalMakeUniquePath(const TsString& model) {
    static const char16_t digits[] = u"0123456789abcdef";
    size_t slash = model.findLastOf(u"/");
    size_t nameStart = slash == TsString::npos ? 0 : slash + 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        TsString candidate = model;
        for (size_t i = nameStart; i < candidate.length(); ++i) {
            if (candidate[i] != u'%') continue;
            unsigned char r = 0;
            if (!tsPalRandomBytes(&r, 1)) return TsString();
            candidate[i] = digits[r & 0x0F];
        }
        // Only the name is claimed here, as mkstemp does: no byte is written, and callers fill the
        // file through the safe writer, which replaces it whole.
        int fd = ::open(tsPalNativePath(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a name taken by someone else is worth another draw; a model without '%' has one name.
        if (errno != EEXIST || model.find(u'%', nameStart) == TsString::npos) return TsString();
    }
    return TsString();
}
