#pragma once
// What the platform library says of the machine: the operating system the host targets and its
// version, the file-system questions the module asks through it, and the machine-wide product keys.

#include "host/base/tsstring.h"

#include <vector>

namespace Morvane::Tessaro::PAL {

namespace Platform {
// The operating system the host targets: 3 on this host (TESSARO_TARGET_OS, read once, may name
// another for the executables).
int getTargetOS();
// The operating system's version, as the platform reports it; false when it cannot tell.
bool getOsVersion(int& major, int& minor);
// Seams for tests: a target below 0 goes back to the environment's answer; a version with a
// major part below 0 goes back to the system's.
void setTargetOS(int id);
void setOsVersion(int major, int minor);
}  // namespace Platform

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
