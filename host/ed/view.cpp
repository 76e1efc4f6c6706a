#include "host/ed/view.h"

#include "host/db/database.h"
#include "host/db/viewport.h"
#include "host/ed/print.h"
#include "host/rx/sysvar.h"

#include <cmath>
#include <set>

namespace {

// Databases (by serial) whose floating viewports are locked.
std::set<std::uint32_t>& lockedDrawings() {
    static std::set<std::uint32_t> s;
    return s;
}

enum class Space { Model, Paper, FloatingViewport };

Space currentSpace() {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    if (!vars || vars->getInt16(u"TILEMODE", 1) != 0) return Space::Model;
    return vars->getInt16(u"CVPORT", 2) == 1 ? Space::Paper : Space::FloatingViewport;
}

}  // namespace

bool tsedIsPlanView() {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return false;
    if (currentSpace() == Space::Paper) return true;
    TsDbObjectPointer<TsDbViewportTableRecord> active(tsdbActiveViewportId(db), TsDb::kForRead);
    if (!active) return true;  // a drawing without a saved view is shown in plan
    const TsGeVector3d& d = active->viewDirection();
    double length = d.length();
    if (!(length > 0) || !std::isfinite(length)) return true;
    return std::fabs(d.x) / length < 1e-8 && std::fabs(d.y) / length < 1e-8 && d.z > 0;
}

bool tsedIsActiveViewportLocked(bool printIt, int) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    bool locked = db && currentSpace() == Space::FloatingViewport && lockedDrawings().count(db->serial());
    if (locked && printIt) tsutPrintf(u"\nThe active viewport's display is locked.");
    return locked;
}

void tsedSetFloatingViewportsLocked(TsDbDatabase* db, bool locked) {
    if (!db) return;
    if (locked) lockedDrawings().insert(db->serial());
    else lockedDrawings().erase(db->serial());
}

int TsVSUtil::isCvpVS2dType() {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return kNoViewport;
    if (currentSpace() == Space::Paper) return kIs2dType;
    TsDbObjectPointer<TsDbViewportTableRecord> active(tsdbActiveViewportId(db), TsDb::kForRead);
    if (!active) return kIs2dType;
    return active->visualStyle().equalsNoCase(TsDbViewportTableRecord::k2dWireframe) ? kIs2dType : kIsNot2dType;
}
