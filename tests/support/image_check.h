#pragma once
// Reads an image file with the independent imaging library (python3-pil): what it says of the
// file's format, size and mode, the Exif user comment it finds, and the colours it decodes.

#include <map>
#include <string>
#include <utility>
#include <vector>

struct TsTestPilImage {
    bool opened = false;       // the library took the file as an image
    std::string error;         // its complaint when it did not
    std::string format, mode;  // "PNG", "BMP"...; "RGB", "RGBA"...
    int width = 0, height = 0;
    bool hasComment = false;
    std::string comment;  // the Exif IFD's user comment (37510), as the library gives it
    // Every pixel as 0xRRGGBB (alpha dropped), rows top-down, and each pixel's alpha.
    std::vector<unsigned> rgb;
    std::vector<unsigned> alpha;
    unsigned at(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    // How many pixels each colour has.
    std::map<unsigned, int> histogram() const;
};
TsTestPilImage tsTestReadImageWithPil(const std::string& path);

// A PNG whose Exif block's one value lies past the chunk: the entry's offset moved far out, the
// chunk's check sum made right again so that only the entry is wrong.
std::string tsTestPngWithExifEntryPastItsChunk(const std::string& png, const std::string& value);
