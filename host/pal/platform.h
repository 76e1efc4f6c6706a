#pragma once
// What the platform library says of the machine: the operating system the host targets and its
// version, the file-system questions the module asks through it, and the machine-wide product keys.

#include "host/base/tsstring.h"
#include "host/pal/filesource.h"

#include <vector>

namespace Morvane::Tessaro::PAL {

// Target operating system 3 is this host: no version checks of another system apply, and a module
// keeps lists such as its recent blocks whole in the settings store, where they are checked at each
// start. Other values stand for platforms whose host keeps such lists itself; tests and
// TESSARO_TARGET_OS (read once, at the first question) set one.
class Platform {
public:
    static constexpr int kThisHost = 3;
    // kThisHost unless TESSARO_TARGET_OS holds another whole number, or a test set one.
    static int getTargetOS();
    // A value below 0 goes back to the environment's answer, as resetTargetOS does.
    static void setTargetOS(int os);
    // Forgets what was set: the next question reads the environment again.
    static void resetTargetOS();
    // The operating system's version, as the platform reports it; false when it cannot tell.
    static bool getOsVersion(int& major, int& minor);
    // Seam for tests: a major part below 0 goes back to the system's answer.
    static void setOsVersion(int major, int minor);
};

namespace FileSystem {
// Whether anything exists at the path; a question that cannot be answered is false.
bool exists(const TsString& path);
// The separator of the platform's paths.
char16_t path_separator();
// The path's absolute form (lexically normal, links kept; the file need not exist). False, with an
// empty answer, for an empty path.
bool getFullPath(const TsString& path, TsString& fullPath);
// Where a file described by its source lies on this machine: the folder registered for its storage
// technology, subscription type and provider, joined with its relative path (a "Local" file's
// relative path is its own path, made absolute). False, with an empty answer, when no folder is
// registered for the three, or when the relative path would lead out of the folder (an absolute
// path or a ".." name).
bool getFullPath(const TsPalFileSourceInfo& source, TsString& fullPath);
// Where the file at a path is kept (the file-source table).
bool getFileSourceInfoFromFullPath(const TsString& path, TsPalFileSourceInfo& info);
// A path as its storage sees it: "<storage>|<subscription>|<provider>|<path below the folder>" for
// a file of a synced folder, the path itself ('/' separated) for a local one. It names neither the
// machine's folders nor its user, so the translated and the secure form are one text on this host.
TsString getTranslatedPath(const TsString& path);
TsString getSecureTranslatedPath(const TsString& path);
// The secure form of a translated path or of a path: a translated text stays as it is; empty for
// an empty text.
TsString convertToSecureTranslatedPath(const TsString& path);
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
