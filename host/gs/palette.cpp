/*
 * Builds the table of 256 colours on the first lookup and answers later lookups from it. The hues
 * are computed from the digits of the index, the named colours and greys are listed.
 */
#include "host/gs/palette.h"

#include <array>
#include <cstddef>

namespace {

std::uint32_t rgb(int r, int g, int b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// A hue (degrees) at a brightness (the largest channel) and a floor (the smallest).
std::uint32_t hue(int degrees, int top, int floor) {
    // Each 60-degree sector holds one channel at the top and one at the floor while the third
    // moves between them.
    int sector = degrees / 60;
    double f = (degrees % 60) / 60.0;
    int rising = floor + static_cast<int>((top - floor) * f);
    int falling = top - static_cast<int>((top - floor) * f);
    switch (sector) {
    case 0: return rgb(top, rising, floor);
    case 1: return rgb(falling, top, floor);
    case 2: return rgb(floor, top, rising);
    case 3: return rgb(floor, falling, top);
    case 4: return rgb(rising, floor, top);
    default: return rgb(top, floor, falling);
    }
}

std::array<std::uint32_t, 256> build() {
    std::array<std::uint32_t, 256> t{};
    const std::uint32_t named[10] = {rgb(0, 0, 0),       rgb(255, 0, 0),     rgb(255, 255, 0), rgb(0, 255, 0),
                                     rgb(0, 255, 255),   rgb(0, 0, 255),     rgb(255, 0, 255), rgb(255, 255, 255),
                                     rgb(128, 128, 128), rgb(192, 192, 192)};
    for (int i = 0; i < 10; ++i) t[i] = named[i];
    const int brightness[5] = {255, 165, 127, 76, 38};
    for (int i = 10; i < 250; ++i) {
        // The tens choose the hue, the last digit the brightness, and odd indexes raise the floor
        // to half. Index 32 is 30 degrees at 165 with floor 0, which gives (165, 82, 0); index 21
        // is 15 degrees at 255 with floor 127, which gives (255, 159, 127).
        int degrees = (i / 10 - 1) * 15;
        int top = brightness[(i % 10) / 2];
        int floor = (i % 2) ? top / 2 : 0;
        t[i] = hue(degrees, top, floor);
    }
    const int greys[6] = {51, 91, 132, 173, 214, 255};
    for (int i = 0; i < 6; ++i) t[250 + i] = rgb(greys[i], greys[i], greys[i]);
    return t;
}

}  // namespace

std::uint32_t tsGsColorIndexRgb(int index) {
    static const std::array<std::uint32_t, 256> table = build();
    return index >= 0 && index < 256 ? table[static_cast<std::size_t>(index)] : 0;
}
