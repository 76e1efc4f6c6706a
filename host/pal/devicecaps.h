#pragma once
// What the display says of itself. This host draws off screen only: without a display the answers
// are those of a standard one; a test sets others.

namespace Morvane::Tessaro::PAL {

class DeviceCaps {
public:
    // Logical pixels per inch along x: 96 unless set.
    static int getLogicalPixelsX();
    // Seam: a value below 1 goes back to the standard answer.
    static void setLogicalPixelsX(int dpi);
};

}  // namespace Morvane::Tessaro::PAL
