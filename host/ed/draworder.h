#pragma once
// Draw order as a command changes it: objects take a place in their space's draw order relative to
// another object of that space.

#include "host/db/object.h"

namespace TsEdDrawOrder {
enum Command : int { kNone = 0, kBottom = 1, kTop = 2, kBelow = 3, kAbove = 4 };
}

// Gives the children a place relative to the parent (kAbove: directly above it, kBelow: directly
// below it) or in the whole space (kTop, kBottom); they must share the parent's space. TsRt::Normal,
// or TsRt::Error when the parent's space or its draw order table cannot be opened.
int tsedDrawOrderInherit(TsDbObjectId parent, const TsDbObjectIdArray& children, int command);
