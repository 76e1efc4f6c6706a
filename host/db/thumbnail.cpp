#include "host/db/thumbnail.h"

#include "host/pal/fs.h"

#include <cstring>
#include <vector>

namespace {

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool appendHex(std::string_view hex, std::string& bytes) {
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t')) hex.remove_suffix(1);
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int a = hexDigit(hex[i]), b = hexDigit(hex[i + 1]);
        if (a < 0 || b < 0) return false;
        bytes += static_cast<char>(a * 16 + b);
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The drawing text as group code and value lines.
class GroupLines {
public:
    explicit GroupLines(std::string_view text) : m_text(text) {}
    bool next(int& code, std::string_view& value) {
        std::string_view codeLine, valueLine;
        if (!line(codeLine) || !line(valueLine)) return false;
        codeLine = trimmed(codeLine);
        if (codeLine.empty() || codeLine.size() > 6) return false;
        int c = 0;
        bool negative = codeLine[0] == '-';
        for (size_t i = negative ? 1 : 0; i < codeLine.size(); ++i) {
            if (codeLine[i] < '0' || codeLine[i] > '9') return false;
            c = c * 10 + (codeLine[i] - '0');
        }
        code = negative ? -c : c;
        value = valueLine;
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        return true;
    }

private:
    bool line(std::string_view& out) {
        if (m_at >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_at);
        if (end == std::string_view::npos) end = m_text.size();
        out = m_text.substr(m_at, end - m_at);
        m_at = end + 1;
        return true;
    }
    std::string_view m_text;
    size_t m_at = 0;
};

// Drawings the host reads are text; a thumbnail is a few hundred kilobytes at most, the file around it
// may be large.
constexpr std::size_t kDrawingReadLimit = std::size_t(1) << 30;

}  // namespace

bool tsdbReadThumbnailOfFile(const TsString& path, std::string& imageBytes) {
    imageBytes.clear();
    std::string text;
    return tsPalReadFile(path, text, kDrawingReadLimit) && tsdbFindThumbnailInDrawingText(text, imageBytes);
}

bool tsdbFindThumbnailInDrawingText(std::string_view text, std::string& imageBytes) {
    imageBytes.clear();
    // Most drawings store none: one search of the text settles that without reading its groups.
    if (text.find("THUMBNAILIMAGE") == std::string::npos || text.find('\0') != std::string::npos) return false;
    GroupLines groups(text);
    int code = 0;
    std::string_view value;
    bool sectionStarts = false, inThumbnail = false;
    std::string bytes;
    while (groups.next(code, value)) {
        if (inThumbnail) {
            if (code == 0) {
                if (trimmed(value) != "ENDSEC" || bytes.empty()) return false;
                imageBytes = std::move(bytes);
                return true;
            }
            if (code == 310 && !appendHex(value, bytes)) return false;
            continue;
        }
        if (code == 0) {
            if (trimmed(value) == "EOF") return false;
            sectionStarts = trimmed(value) == "SECTION";
            continue;
        }
        if (sectionStarts && code == 2) inThumbnail = trimmed(value) == "THUMBNAILIMAGE";
        sectionStarts = false;
    }
    return false;
}

HBITMAP tsdbDecodeThumbnailBitmap(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t at = 0, pixelsAt = 0;
    bool file = bytes.size() >= 14 && p[0] == 'B' && p[1] == 'M';
    if (file) {
        at = 14;
        pixelsAt = le32(p + 10);
    }
    if (bytes.size() < at + sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, p + at, sizeof h);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > bytes.size() - at) return nullptr;
    if (h.biCompression != BI_RGB || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return nullptr;
    const int rows = h.biHeight > 0 ? h.biHeight : -h.biHeight;
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    if (!tsGsBitmapSizeAllowed(h.biWidth, rows)) return nullptr;
    size_t colors = 0;
    if (bits <= 8) {
        size_t full = size_t(1) << bits;
        if (h.biClrUsed > full) return nullptr;
        colors = h.biClrUsed ? h.biClrUsed : full;
    }
    size_t tableAt = at + h.biSize;
    if (colors * sizeof(RGBQUAD) > bytes.size() - tableAt) return nullptr;
    if (!file) pixelsAt = tableAt + colors * sizeof(RGBQUAD);
    else if (pixelsAt < tableAt + colors * sizeof(RGBQUAD) || pixelsAt > bytes.size()) return nullptr;
    const size_t stride = (static_cast<size_t>(h.biWidth) * static_cast<size_t>(bits) + 31) / 32 * 4;
    const size_t needed = stride * static_cast<size_t>(rows);
    if (needed > bytes.size() - pixelsAt) return nullptr;
    if (h.biSizeImage != 0 && h.biSizeImage < needed) return nullptr;

    // The header and its table as one block: the colour entries right behind the header.
    std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD));
    BITMAPINFOHEADER plain = h;
    plain.biSize = sizeof(BITMAPINFOHEADER);
    std::memcpy(info.data(), &plain, sizeof plain);
    if (colors) std::memcpy(info.data() + sizeof plain, p + tableAt, colors * sizeof(RGBQUAD));
    return CreateDIBitmap(nullptr, &plain, CBM_INIT, p + pixelsAt, reinterpret_cast<const BITMAPINFO*>(info.data()),
                          DIB_RGB_COLORS);
}
