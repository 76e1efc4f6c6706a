#pragma once
// The drawing colour indexes (1 to 255) as red, green and blue: the nine named colours, 24 hues in
// steps of 15 degrees at five brightnesses each full and half saturated (10 to 249), and six greys.
// Index 7 is white (the foreground colour on the dark background); 0 and 256 give black.

#include <cstdint>

// 0xRRGGBB of a colour index.
std::uint32_t tsGsColorIndexRgb(int index);
