/*
 * Has a separate Python process decode an image and turns its printed lines back into a structure,
 * so that images are judged by code other than the host's. The script prints one line per fact,
 * led by a key word, and the reader picks the field by that word. A second helper damages a PNG's
 * Exif entry while keeping the chunk's check sum valid.
 */
#include "tests/support/image_check.h"

#include "tests/support/test_env.h"

#include <zlib.h>

#include <cstring>
#include <sstream>

namespace {

// A failure is told by the "error" line and not by the exit code, which is 0 then as well. The
// comment is escaped so that line breaks in it cannot split the output line.
const char* kProgram = R"PY(
import sys
from PIL import Image
try:
    img = Image.open(sys.argv[1])
    img.load()
except Exception as e:
    print("error", type(e).__name__, str(e).replace("\n", " "))
    sys.exit(0)
print("format", img.format)
print("mode", img.mode)
print("size", img.size[0], img.size[1])
exif = img.getexif()
ifd = exif.get_ifd(0x8769) if exif is not None else {}
if 0x9286 in ifd:
    value = ifd[0x9286]
    if isinstance(value, bytes):
        value = value.decode("latin-1")
    print("comment", value.encode("unicode_escape").decode("ascii"))
rgba = img.convert("RGBA")
data = list(rgba.getdata())
print("pixels", " ".join("%x" % ((r << 16) | (g << 8) | b) for (r, g, b, a) in data))
print("alpha", " ".join("%x" % a for (r, g, b, a) in data))
)PY";

// Undoes Python's unicode_escape: the four characters \x41 become the one byte A. A lone backslash
// at the end is kept.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'r') out += '\r';
        else out += c;
    }
    return out;
}

// Reads to the end of the line; a word that does not start as a hex number makes stoul throw.
std::vector<unsigned> hexWords(std::istream& in) {
    std::vector<unsigned> v;
    std::string word;
    while (in >> word) v.push_back(static_cast<unsigned>(std::stoul(word, nullptr, 16)));
    return v;
}

}  // namespace

std::map<unsigned, int> TsTestPilImage::histogram() const {
    std::map<unsigned, int> h;
    for (unsigned p : rgb) ++h[p];
    return h;
}

TsTestPilImage tsTestReadImageWithPil(const std::string& path) {
    std::string script = TsTestProcessFolder::path() + "/read_image.py";
    tsTestWriteFile(script, kProgram);
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", {script, path});
    TsTestPilImage image;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "error") {
            std::getline(words, image.error);
        } else if (key == "format") {
            words >> image.format;
            image.opened = true;
        } else if (key == "mode") {
            words >> image.mode;
        } else if (key == "size") {
            words >> image.width >> image.height;
        } else if (key == "comment") {
            std::string rest;
            std::getline(words, rest);
            image.hasComment = true;
            // Drops only the one space that print put after the key, so a comment's own leading
            // spaces survive.
            image.comment = unescape(rest.empty() ? rest : rest.substr(1));
        } else if (key == "pixels") {
            image.rgb = hexWords(words);
        } else if (key == "alpha") {
            image.alpha = hexWords(words);
        }
    }
    // With neither a format nor an error line the script did not run properly, so the whole
    // output, error stream included, becomes the error.
    if (!image.opened && image.error.empty()) image.error = r.output;
    return image;
}

std::string tsTestPngWithExifEntryPastItsChunk(const std::string& png, const std::string& value) {
    size_t exifAt = png.find("eXIf");
    size_t valueAt = png.find(value);
    // An empty string tells the caller that the PNG lacks what is needed. The chunk's length
    // stands in the four bytes before its type, hence the test against 4.
    if (exifAt == std::string::npos || valueAt == std::string::npos || exifAt < 4) return std::string();
    std::string s = png;
    // Exif offsets count from the start of the block, just after the four type letters: a type at
    // 37 and a value at 67 give 67 - 41 = 26. The search below uses this machine's byte order, so
    // the block must be written in the same order.
    std::uint32_t offsetInBlock = static_cast<std::uint32_t>(valueAt - (exifAt + 4));
    size_t slot = s.find(std::string(reinterpret_cast<const char*>(&offsetInBlock), 4), exifAt);
    if (slot == std::string::npos || slot >= valueAt) return std::string();
    std::uint32_t far = 100000;
    std::memcpy(s.data() + slot, &far, 4);
    auto byte = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
    std::uint32_t length = byte(exifAt - 4) << 24 | byte(exifAt - 3) << 16 | byte(exifAt - 2) << 8 | byte(exifAt - 1);
    // A PNG check sum covers the type and the data but not the length, hence length + 4. It is
    // stored after the data, highest byte first.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(s.data() + exifAt), length + 4);
    for (int i = 0; i < 4; ++i) s[exifAt + 4 + length + static_cast<size_t>(i)] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
    return s;
}
