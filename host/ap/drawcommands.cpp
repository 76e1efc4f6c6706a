// The host's commands that draw: LINE, CIRCLE, ARC and TEXT, in the current space on the
// current layer.

#include "host/ap/cmdinput.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/entity.h"
#include "host/db/text.h"
#include "host/ed/hostcommands.h"
#include "host/ed/print.h"

#include <cmath>

namespace {

// Typed angles are in degrees while the text and the UCS rotation take radians: 90 typed becomes
// about 1.5708.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Hands back the id of the new entity. LINE stops on a null id; CIRCLE, ARC and TEXT have nothing
// left to do and ignore it.
TsDbObjectId append(TsDbEntity* entity) { return TsApInput::appendToCurrentSpace(entity); }

}  // namespace

// Each segment enters the drawing as soon as its end is given, so Enter or a cancel leaves what
// was drawn so far. The vector works as a stack for Undo: after 0,0 then 10,0 then 10,5 it holds
// two segments, and U erases the second and sets the next start back to 10,0.
TS_HOST_COMMAND(LINE) {
    TsGePoint3d first, last;
    if (TsApInput::getPoint(u"\nSpecify first point: ", first) != TsRt::Normal) return;
    last = first;
    std::vector<std::pair<TsDbObjectId, TsGePoint3d>> made;  // each segment and its start
    for (;;) {
        // Close needs two segments; with one it would only draw back over the same line.
        TsString prompt = made.size() >= 2 ? u"\nSpecify next point or [Close/Undo]: " : u"\nSpecify next point or [Undo]: ";
        TsString answer;
        if (TsApInput::getText(prompt, answer) != TsRt::Normal) return;
        if (answer.isEmpty()) return;
        if (answer.equalsNoCase(u"U") || answer.equalsNoCase(u"UNDO")) {
            if (made.empty()) {
                tsutPrint(u"\nAll segments already undone.");
                continue;
            }
            // The entry is popped even when the segment cannot be opened, so the stack and the
            // running start point stay in step.
            TsDbObjectPointer<TsDbEntity> seg(made.back().first, TsDb::kForWrite, false, true);
            if (seg) seg->erase();
            last = made.back().second;
            made.pop_back();
            continue;
        }
        TsGePoint3d next;
        // With fewer than two segments C is not taken as an option and goes on to the point
        // parser. The closing segment is not recorded, since the command ends here and cannot undo
        // it.
        if ((answer.equalsNoCase(u"C") || answer.equalsNoCase(u"CLOSE")) && made.size() >= 2) {
            append(new TsDbLine(last, first));
            return;
        }
        if (!TsApInput::parseWorldPoint(answer, next, &last)) {
            tsutPrint(u"\nPoint or option keyword required.");
            continue;
        }
        // An empty id means the segment was not added, so nothing is recorded and the command
        // ends.
        TsDbObjectId id = append(new TsDbLine(last, next));
        if (id.isNull()) return;
        // The start is stored before it moves on to the new point; the other order would make Undo
        // resume at the end of the erased segment.
        made.push_back({id, last});
        last = next;
    }
}

TS_HOST_COMMAND(CIRCLE) {
    TsGePoint3d center;
    double radius = 0;
    if (TsApInput::getPoint(u"\nSpecify center point for circle: ", center) != TsRt::Normal) return;
    if (TsApInput::getReal(u"\nSpecify radius of circle: ", radius, false) != TsRt::Normal) return;
    // Written as a negated test so that a NaN is refused along with zero and negative values.
    if (!(radius > 0)) {
        tsutPrint(u"\nThe radius must be positive.");
        return;
    }
    append(new TsDbCircle(center, TsGeVector3d::kZAxis, radius));
}

// A counter-clockwise arc by its centre, start point and the direction of its end.
TS_HOST_COMMAND(ARC) {
    TsGePoint3d center, start, end;
    if (TsApInput::getPoint(u"\nSpecify center point of arc: ", center) != TsRt::Normal) return;
    if (TsApInput::getPoint(u"\nSpecify start point of arc: ", start, &center) != TsRt::Normal) return;
    if (TsApInput::getPoint(u"\nSpecify end point of arc: ", end, &center) != TsRt::Normal) return;
    // Measured in the XY plane only; a difference in Z between the start and the centre does not
    // count. The distance of the end point is not used: centre 0,0, start 5,0 and end 0,20 give
    // radius 5 and an arc ending at 0,5.
    double radius = std::hypot(start.x - center.x, start.y - center.y);
    if (!(radius > 0) || end.isEqualTo(center)) {
        tsutPrint(u"\nThe arc needs a start and an end away from its centre.");
        return;
    }
    // The angles come out between -pi and pi, so the end may be less than the start. Start 0,5 and
    // end 5,0 give pi/2 and 0, which is the three-quarter arc counter-clockwise through the
    // negative X side.
    double a0 = std::atan2(start.y - center.y, start.x - center.x);
    double a1 = std::atan2(end.y - center.y, end.x - center.x);
    auto* arc = new TsDbArc(center, TsGeVector3d::kZAxis, radius, 0, 0);
    arc->setStartAngle(a0);
    arc->setEndAngle(a1);
    append(arc);
}

TS_HOST_COMMAND(TEXT) {
    TsGePoint3d at;
    double height = 2.5, angle = 0;
    TsString value;
    if (TsApInput::getPoint(u"\nSpecify start point of text: ", at) != TsRt::Normal) return;
    // Enter answers None and leaves the preset 2.5 in place; the angle below keeps its 0 in the
    // same way. A cancel ends the command with nothing drawn.
    int rc = TsApInput::getReal(u"\nSpecify height <2.5>: ", height);
    if (rc != TsRt::Normal && rc != TsRt::None) return;
    rc = TsApInput::getReal(u"\nSpecify rotation angle of text <0>: ", angle);
    if (rc != TsRt::Normal && rc != TsRt::None) return;
    if (TsApInput::getText(u"\nEnter text: ", value, true) != TsRt::Normal) return;
    if (!(height > 0)) {
        tsutPrint(u"\nThe height must be positive.");
        return;
    }
    append(new TsDbText(at, value, height, angle * kDegToRad));
}

// The current user coordinate system: back to the world, a new origin (typed in the current
// one), or turned about its Z axis. Points typed afterwards are taken in it.
TS_HOST_COMMAND(UCS) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return;
    TsString option;
    int rc = TsApInput::getKeyword(u"\nEnter an option [World/Origin/Z] <World>: ", {u"World", u"Origin", u"Z"}, option);
    if (rc == TsRt::None) option = u"World";
    else if (rc != TsRt::Normal) return;
    if (option == u"World") {
        db->setUcsToWorld(TsGeMatrix3d::kIdentity);
    } else if (option == u"Origin") {
        TsGePoint3d origin;  // in world coordinates, typed in the current UCS
        rc = TsApInput::getPoint(u"\nSpecify new origin point <0,0,0>: ", origin, nullptr, true);
        // Enter means 0,0,0 of the current system, which is its present origin, so the move below
        // comes to nothing.
        if (rc == TsRt::None) origin = TsGePoint3d().transformBy(db->ucsToWorld());
        else if (rc != TsRt::Normal) return;
        const TsGePoint3d old = TsGePoint3d().transformBy(db->ucsToWorld());
        // Multiplied on the left, the shift is applied in world axes and the directions of the UCS
        // stay as they are. With the origin at 10,0 and unturned axes, typing 5,0 gives the world
        // point 15,0, a shift of 5,0 and a new origin at 15,0.
        db->setUcsToWorld(TsGeMatrix3d::translation(origin - old) * db->ucsToWorld());
    } else {
        double angle = 90;
        rc = TsApInput::getReal(u"\nSpecify rotation angle about Z axis <90>: ", angle);
        if (rc != TsRt::Normal && rc != TsRt::None) return;
        // Multiplied on the right, the turn is about the UCS's own Z axis through its own origin;
        // on the left it would swing the origin around the world's.
        db->setUcsToWorld(db->ucsToWorld() * TsGeMatrix3d::rotation(angle * kDegToRad, TsGeVector3d::kZAxis));
    }
}
