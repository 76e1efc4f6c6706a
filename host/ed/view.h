#pragma once
// The view the user works in. This host keeps one view per drawing: the drawing's "*ACTIVE"
// viewport record in model space (TILEMODE 1), the layout's paper (TILEMODE 0, CVPORT 1), or a
// floating viewport of the layout (TILEMODE 0, CVPORT 2 or more), whose display may be locked.

#include "host/db/objectid.h"

class TsDbDatabase;

// The working drawing is seen from above: the paper of a layout, or a view direction along +Z.
// False without a working drawing.
bool tsedIsPlanView();
// Whether the active viewport's display is locked; only a floating viewport of a layout can be.
// With printIt the user is told so.
bool tsedIsActiveViewportLocked(bool printIt, int reserved);
// Locks or unlocks the display of the floating viewports of a drawing's layout.
void tsedSetFloatingViewportsLocked(TsDbDatabase* db, bool locked);

// Visual styles of the current viewport.
class TsVSUtil {
public:
    static constexpr int kIs2dType = 20066;
    static constexpr int kIsNot2dType = 20067;
    static constexpr int kNoViewport = 20068;
    // kIs2dType when the current viewport shows the plain two-dimensional wireframe.
    static int isCvpVS2dType();
};
