#pragma once
// The view of each document: what part of the drawing the screen shows. The shell has one fixed
// screen, so every document of it has a view; the console copy has no screen and no views. The
// system variables ScreenSize (pixels), ViewSize (height in drawing units) and ViewCtr (centre)
// read the current document's view; without one they read 0.
//
// This host's screen shows plan views without a twist and keeps no user coordinate systems, so the
// world, user and display coordinate systems coincide. The direction a drawing is looked at from is
// its saved view, the "*ACTIVE" viewport record, in model space (TILEMODE 1); a layout's paper
// (TILEMODE 0, CVPORT 1) is always seen in plan; in a floating viewport of the layout (CVPORT 2 or
// more) its display may be locked.

#include "host/base/tsstring.h"
#include "host/db/objectid.h"
#include "host/ge/vector.h"

class TsApDocument;

struct TsEdView {
    double screenWidth = 0, screenHeight = 0;  // pixels
    TsGePoint3d center;
    double height = 0;  // drawing units
    int zooms = 0;      // zooms made on the view
};

// The fixed screen of the shell.
inline constexpr double kTsEdScreenWidth = 1600;
inline constexpr double kTsEdScreenHeight = 900;

// The document's view (the current document's for null); null in the console copy or without a
// document. A document gets its view when first asked.
TsEdView* tsedViewOf(TsApDocument* doc = nullptr);

// Binds ScreenSize, ViewSize and ViewCtr to the current document's view (done at start).
void tsedBindViewVariables();

// Zooms the current document's view; mode 5 shows the window (minimum and maximum corner) whole.
// TsRt::Normal, or TsRt::Error without a view, for another mode or an empty window.
int zoomauto(int mode, double minX, double minY, double maxX, double maxY);

// Coordinate systems of tsedTrans.
namespace TsEdCoord {
constexpr int World = 0;
constexpr int User = 1;
constexpr int Display = 2;
constexpr int PaperDisplay = 3;
}  // namespace TsEdCoord

// Translates a point (or a displacement) between coordinate systems; TsRt::Normal, or TsRt::Error
// for a code that names none.
int tsedTrans(const TsGePoint3d& point, int from, int to, bool displacement, TsGePoint3d& result);

// The viewport entity of the working drawing's layout that CVPORT names, while TILEMODE is 0;
// null otherwise.

TsDbObjectId tsedGetCurViewportObjectId();

// The working drawing is seen from above: the paper of a layout, or a saved view along +Z.
// False without a working drawing.
bool tsedIsPlanView();
// Whether the active viewport's display is locked: only a floating viewport of a layout can be.
// With printIt the user is told so.
bool tsedIsActiveViewportLocked(bool printIt, int reserved);

// Visual styles of the current viewport.
class TsVSUtil {
public:
    static constexpr int kIs2dType = 20066;
    static constexpr int kIsNot2dType = 20067;
    static constexpr int kNoViewport = 20068;
    // kIs2dType when the current viewport shows the plain two-dimensional wireframe.
    static int isCvpVS2dType();
};
