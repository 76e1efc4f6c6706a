#pragma once
// The platform the host reports to its modules. Target operating system 3 is this host: no version
// checks of another system apply, and a module keeps lists such as its recent blocks whole in the
// settings store, where they are checked at each start. Other values stand for platforms whose host
// keeps such lists itself; tests and TESSARO_TARGET_OS (read once, at the first question) set one.

namespace Morvane::Tessaro::PAL {

class Platform {
public:
    static constexpr int kThisHost = 3;
    // kThisHost unless TESSARO_TARGET_OS holds another whole number, or a test set one.
    static int getTargetOS();
    static void setTargetOS(int os);
    // Forgets what was set: the next question reads the environment again.
    static void resetTargetOS();
    // Logical pixels per inch of the screen, across and down: this host's screen is 96 dpi.
    static int getLogicalPixelsPerInchX() { return 96; }
    static int getLogicalPixelsPerInchY() { return 96; }
};

}  // namespace Morvane::Tessaro::PAL
