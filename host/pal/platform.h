#pragma once
// The platform the host reports to its modules. Target operating system 3 is this host: no version
// checks of another system apply, and a module keeps lists such as its recent blocks whole in the
// settings store, where they are checked at each start. Other values stand for platforms whose host
// keeps such lists itself; tests and TESSARO_TARGET_OS (read once, at the first question) set one.
// Beside it: the system's version, the file-system questions the module asks through the platform,
// and the machine-wide product keys.

#include "host/base/tsstring.h"

#include <vector>

namespace Morvane::Tessaro::PAL {

class Platform {
public:
    static constexpr int kThisHost = 3;
    // kThisHost unless TESSARO_TARGET_OS holds another whole number, or a test set one.
    static int getTargetOS();
    static void setTargetOS(int os);
    // Forgets what was set: the next question reads the environment again.
    static void resetTargetOS();
    // The operating system's version as the platform reports it; false when it cannot tell.
    static bool getOsVersion(int& major, int& minor);
    // Seam for tests: a major part below 0 goes back to the system's answer.
    static void setOsVersion(int major, int minor);
};

namespace FileSystem {
// Whether anything exists at the path; a question that cannot be answered is false.
bool exists(const TsString& path);
// The separator of the platform's paths.
char16_t path_separator();
}  // namespace FileSystem

namespace Settings {
namespace Roots {
// The product's key below the machine's root.
TsString productGlobalRootName();
}  // namespace Roots
// The machine-wide keys a product value is looked for in, most specific first.
std::vector<TsString> getHKLMBaseProductGlobalRootKeys();
// A string value below one of those keys; false when it is not there.
bool readLocalMachineProductValue(const TsString& key, const TsString& valueName, TsString& value);
}  // namespace Settings

}  // namespace Morvane::Tessaro::PAL
