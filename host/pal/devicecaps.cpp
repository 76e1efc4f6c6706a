/*
 * Keeps one process-wide resolution value, where 0 stands for unset and makes the getter answer
 * 96.
 */
#include "host/pal/devicecaps.h"

namespace Morvane::Tessaro::PAL {

namespace {
constexpr int kStandardDpi = 96;
int gLogicalPixelsX = 0;
}  // namespace

int DeviceCaps::getLogicalPixelsX() { return gLogicalPixelsX > 0 ? gLogicalPixelsX : kStandardDpi; }

void DeviceCaps::setLogicalPixelsX(int dpi) { gLogicalPixelsX = dpi > 0 ? dpi : 0; }

}  // namespace Morvane::Tessaro::PAL
