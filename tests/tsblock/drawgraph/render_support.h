#pragma once
// Reading back what rsvg-convert renders of an SVG file, as grey pixels.

#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

struct TsTestGray {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> pixels;
    // The darkest pixel of the 3 x 3 square around (x, y).
    int darkest(int x, int y) const {
        int best = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int px = x + dx, py = y + dy;
                if (px < 0 || py < 0 || px >= static_cast<int>(width) || py >= static_cast<int>(height)) continue;
                best = std::min(best, static_cast<int>(pixels[static_cast<size_t>(py) * width + static_cast<size_t>(px)]));
            }
        return best;
    }
};

inline bool tsTestReadPng(const std::string& path, TsTestGray& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_GRAY;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Renders the file on white at its own size (or the size given) and reads the pixels back.
inline TsTestGray tsTestRenderSvg(const std::string& svgPath, int width = 0, int height = 0) {
    std::string png = svgPath + ".png";
    std::vector<std::string> args{"-b", "white"};
    if (width > 0) args.insert(args.end(), {"-w", std::to_string(width), "-h", std::to_string(height)});
    args.insert(args.end(), {"-o", png, svgPath});
    TsTestProcessResult r = tsTestRun("/usr/bin/rsvg-convert", args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    TsTestGray g;
    EXPECT_TRUE(tsTestReadPng(png, g)) << png;
    return g;
}
