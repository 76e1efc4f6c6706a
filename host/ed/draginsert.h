#pragma once
// Inserting blocks from the command line: the insertion the host's -INSERT command makes and the
// drag-insert that modules preset and run (tsedDrgpreset, then drginsrt). A block is named by its
// name, by "name=path" (the drawing in the file becomes the block of that name) or by a drawing
// path; a leading '*' explodes the reference once it is placed. The reference follows a jig that
// samples the typed insertion point.

#include "host/db/objectid.h"
#include "host/ed/jig.h"

class TsDbBlockReference;
class TsDbDatabase;

// Flags of a drag-insert preset.
namespace TsEdDragFlag {
constexpr int PointOnScreen = 0x1;
constexpr int ScaleOnScreen = 0x2;
constexpr int RotationOnScreen = 0x4;
constexpr int Uniform = 0x8;
constexpr int BlockEditor = 0x10;
constexpr int CommandLine = 0x20;
constexpr int Repeat = 0x40;
constexpr int Explode = 0x80;
constexpr int RepeatRotation = 0x100;
constexpr int AutoPlacement = 0x200;
constexpr int RepeatScale = 0x400;
}  // namespace TsEdDragFlag

// The preset flags of a drag-insert from what goes on screen and how the reference is placed.
int tsedDragInsertFlags(bool pointOnScreen, bool scaleOnScreen, bool rotationOnScreen, bool uniform,
                        bool commandLine, bool repeat, bool explode, bool autoPlacement);

struct TsEdDragInsertPreset {
    TsString specification;  // "name", "name=path", a path, '*' in front to explode
    int reserved = 0;
    TsGePoint3d point;
    double scaleX = 1, scaleY = 1, scaleZ = 1;
    double rotation = 0;  // radians
    int flags = 0;
};

// Keeps the preset for the next drginsrt. TsRt::Normal.
int tsedDrgpreset(const TsString& specification, int reserved, const TsGePoint3d& point, double scaleX, double scaleY,
                  double scaleZ, double rotation, int flags);
// The preset kept (what the last tsedDrgpreset gave), and whether one is kept.
const TsEdDragInsertPreset& tsedDragInsertPreset();
bool tsedHasDragInsertPreset();

// Runs the preset drag-insert in the working drawing: asks on the command line for what the flags
// put on screen (the insertion point again for each further reference while repeating, until an
// empty answer), applies uniform scale, explode and attributes. The number of references placed
// (at least 1); a negative value when it was cancelled or failed, and then nothing it did is left
// in the drawing. The preset is used up.
int drginsrt();

// ---- the insertion a module prepared for the host's -INSERT ----

// What -INSERT runs at command version 3: the insertion a module prepared. The host asks for it
// through the function of the name kTsEdInsertRequestSymbol that a loaded module exports, which
// fills the record and answers whether an insertion is waiting.
struct TsEdInsertRequest {
    TsString blockName;    // the block (in the source drawing)
    TsString newName;      // the name it takes in this drawing; empty: its own
    TsString blockPath;    // a drawing loaded whole as the block
    TsString sourcePath;   // the drawing the definition is copied from; empty: a block of this drawing
    // An existing definition of the name: 0 asks, 1 replaces it, 2 keeps it, 3 replaces it and
    // places no reference.
    int redefineOption = 2;
    TsGePoint3d point;
    double scale[3] = {1, 1, 1};
    double rotation = 0;  // radians
    bool pointOnScreen = true, scaleOnScreen = false, rotationOnScreen = false, uniformScale = false;
    bool explode = false, repeat = false, autoPlacement = true;
};
inline constexpr const char* kTsEdInsertRequestSymbol = "tsBlockPendingInsertRequest";
extern "C" {
using TsEdInsertRequestFn = bool (*)(TsEdInsertRequest* request);
}
// Runs the prepared insertion: the definition copied from its source (or the drawing loaded as the
// block) as the option says, then placed by the drag-insert with the request's values. Nothing it
// did stays when it fails or is cancelled. TsRt::Normal when it placed (or, with option 3,
// defined) the block; TsRt::Cancel or TsRt::Error otherwise, the reason printed.
int tsedInsertPreparedBlock(const TsEdInsertRequest& request);

// The drawing file an insertion is reading (empty while none is read) is host/ed/paste.h's
// tsedGetInsertInputSourceFilePath.

// ---- the insertion both use ----

// The text names a drawing file (a folder separator, or a drawing extension).
bool tsedLooksLikeDrawingPath(const TsString& text);
// The block of that name in the drawing; null when there is none.
TsDbObjectId tsedBlockNamed(TsDbDatabase* db, const TsString& name);
// Prints the drawing's block names (layouts and anonymous blocks left out) on the command line.
// TsRt::Normal; TsRt::Error without a drawing.
int tsedListBlocks(TsDbDatabase* db);

// The jig that moves a reference to the typed insertion point.
class TsEdInsertJig : public TsEdJig {
public:
    explicit TsEdInsertJig(TsDbBlockReference* ref) : m_ref(ref) {}
    DragStatus sampler() override;
    bool update() override;
    TsDbEntity* entity() const override;
    const TsGePoint3d& position() const { return m_point; }

private:
    TsDbBlockReference* m_ref;
    TsGePoint3d m_point;
};

// Resolves the block a request names in the drawing (loading a drawing file as the block when the
// request asks for it). askRedefine: a block of that name that exists is redefined from its file
// only when the user says so. Null (the reason printed) when there is none; cancelled when the
// question was cancelled.
TsDbObjectId tsedResolveInsertRequest(TsDbDatabase* db, TsString request, bool askRedefine, TsString& name,
                                      bool& explode, bool& cancelled);

// Places a reference (made by the caller, in no drawing yet, at its position) of the block: scaled
// from the block's units to the drawing's, uniformly when the block asks for it, rotated, with its
// attributes (their values asked for when askValues), and exploded when asked. The drawing takes the
// reference. False (the reason printed) when it cannot be placed.
bool tsedPlaceBlockReference(TsDbDatabase* db, TsDbBlockReference* ref, double scaleX, double scaleY, double scaleZ,
                             double rotation, bool explode, bool askValues, TsDbObjectId& placed);
