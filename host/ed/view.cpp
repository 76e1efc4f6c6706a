/*
 * Keeps one view record per document and answers questions about the space being worked in. The
 * view is made on first request, dropped when its document is destroyed, changed by zoomauto, and
 * read back through SCREENSIZE, VIEWSIZE and VIEWCTR. In the console role there is no view, so
 * those variables read as zeros and zoomauto returns an error. The remaining queries choose
 * between model space, paper space and a floating viewport from TILEMODE and CVPORT, then read the
 * matching viewport record.
 */
#include "host/ed/view.h"

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/viewport.h"
#include "host/ed/print.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"

#include <cmath>
#include <map>
#include <memory>

namespace {

// Views by document; a document's view goes with it.
class Views : public TsApDocManagerReactor {
public:
    // Registers as a reactor on first use, so that documentToBeDestroyed can erase the entry. The
    // returned pointer survives later insertions, because the map owns each view through its own
    // allocation, but it dies with the document.
    TsEdView* of(TsApDocument* doc) {
        if (!m_listening) {
            tsDocManagerPtr()->addReactor(this);
            m_listening = true;
        }
        auto& slot = m_views[doc];
        if (!slot) {
            slot = std::make_unique<TsEdView>();
            slot->screenWidth = kTsEdScreenWidth;
            slot->screenHeight = kTsEdScreenHeight;
            // Half of 56.25 is 28.125, the centre's y, so a new view has its lower edge at y = 0.
            slot->height = 56.25;
            slot->center = TsGePoint3d(50, 28.125, 0);
        }
        return slot.get();
    }
    void documentToBeDestroyed(TsApDocument* doc) override { m_views.erase(doc); }

private:
    std::map<TsApDocument*, std::unique_ptr<TsEdView>> m_views;
    bool m_listening = false;
};

// Never deleted, so the reactor registered with the document manager cannot dangle during exit.
Views& views() {
    static auto* v = new Views();
    return *v;
}

bool isCoord(int code) { return code >= TsEdCoord::World && code <= TsEdCoord::PaperDisplay; }

enum class Space { Model, Paper, FloatingViewport };

// TILEMODE decides first: CVPORT counts only when TILEMODE is 0, where 1 means paper space and any
// other number a floating viewport. Without a variables dictionary the answer is model space.
Space currentSpace() {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    if (!vars || vars->getInt16(u"TILEMODE", 1) != 0) return Space::Model;
    return vars->getInt16(u"CVPORT", 2) == 1 ? Space::Paper : Space::FloatingViewport;
}

}  // namespace

TsEdView* tsedViewOf(TsApDocument* doc) {
    if (TsHostApplicationServices::current()->role() == TsHostRole::Console) return nullptr;
    if (!doc) doc = tsCurDoc();
    return doc ? views().of(doc) : nullptr;
}

void tsedBindViewVariables() {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    if (!dict) return;
    // The view is looked up at each read, so the values follow the current document. The setter
    // refuses every value.
    auto bind = [&](const char16_t* name, TsVarValue initial, auto read) {
        TsRxVariable* v = dict->addVariable(name, initial, true);
        v->bind([read] {
            TsEdView* view = tsedViewOf();
            return read(view);
        }, [](const TsVarValue&) { return false; });
    };
    bind(u"SCREENSIZE", TsVarValue::ofPoint(0, 0, 0), [](TsEdView* v) {
        return v ? TsVarValue::ofPoint(v->screenWidth, v->screenHeight, 0) : TsVarValue::ofPoint(0, 0, 0);
    });
    bind(u"VIEWSIZE", TsVarValue::ofReal(0), [](TsEdView* v) { return TsVarValue::ofReal(v ? v->height : 0.0); });
    bind(u"VIEWCTR", TsVarValue::ofPoint(0, 0, 0), [](TsEdView* v) {
        return v ? TsVarValue::ofPoint(v->center.x, v->center.y, v->center.z) : TsVarValue::ofPoint(0, 0, 0);
    });
}

int zoomauto(int mode, double minX, double minY, double maxX, double maxY) {
    TsEdView* view = tsedViewOf();
    // The negated comparisons also reject NaN limits, which a plain <= would let through.
    if (!view || mode != 5 || !(maxX > minX) || !(maxY > minY) || view->screenWidth <= 0) return TsRt::Error;
    double height = maxY - minY;
    // The box width is converted to the view height that would just show it, and the larger height
    // wins. On a 1600 by 900 screen a box 200 wide and 50 high gives 200 * 900 / 1600 = 112.5, so
    // the height becomes 112.5.
    double widthAsHeight = (maxX - minX) * view->screenHeight / view->screenWidth;
    view->height = height > widthAsHeight ? height : widthAsHeight;
    view->center = TsGePoint3d((minX + maxX) / 2, (minY + maxY) / 2, view->center.z);
    ++view->zooms;
    return TsRt::Normal;
}

int tsedTrans(const TsGePoint3d& point, int from, int to, bool displacement, TsGePoint3d& result) {
    (void)displacement;  // the systems coincide: points and displacements alike stay as they are
    if (!isCoord(from) || !isCoord(to)) return TsRt::Error;
    result = point;
    return TsRt::Normal;
}

TsDbObjectId tsedGetCurViewportObjectId() {
    TsDbDatabase* db = tsdbWorkingDatabase();
    TsVarValue tile, port;
    if (!db || tsedGetVar(u"TILEMODE", tile) != TsRt::Normal || tile.integer != 0 ||
        tsedGetVar(u"CVPORT", port) != TsRt::Normal)
        return TsDbObjectId();
    TsDbObjectPointer<TsDbBlockTableRecord> paper(db->paperSpaceId(), TsDb::kForRead);
    if (!paper) return TsDbObjectId();
    // The number is matched against CVPORT among the paper space entities; without a match the id
    // is null.
    for (TsDbObjectId id : paper->entityIds()) {
        auto* viewport = TsDbViewport::cast(id.object());
        if (viewport && !viewport->isErased() && viewport->number() == port.integer) return id;
    }
    return TsDbObjectId();
}

bool tsedIsPlanView() {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return false;
    if (currentSpace() == Space::Paper) return true;
    TsDbObjectPointer<TsDbViewportTableRecord> active(tsdbActiveViewportId(db), TsDb::kForRead);
    if (!active) return true;  // a drawing without a saved view is shown in plan
    const TsGeVector3d& d = active->viewDirection();
    double length = d.length();
    // A zero or non-finite direction cannot be normalised and counts as plan.
    if (!(length > 0) || !std::isfinite(length)) return true;
    // Dividing by the length makes the tolerance independent of the vector's scale: (0, 0, 5) is
    // plan, (1, 0, 1) gives 0.707 and is not, and (0, 0, -1) looks from below and fails on the
    // sign of z.
    return std::fabs(d.x) / length < 1e-8 && std::fabs(d.y) / length < 1e-8 && d.z > 0;
}

bool tsedIsActiveViewportLocked(bool printIt, int) {
    if (currentSpace() != Space::FloatingViewport) return false;
    TsDbObjectPointer<TsDbViewport> viewport(tsedGetCurViewportObjectId(), TsDb::kForRead);
    bool locked = viewport && viewport->isLocked();
    if (locked && printIt) tsutPrintf(u"\nThe active viewport's display is locked.");
    return locked;
}

int TsVSUtil::isCvpVS2dType() {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return kNoViewport;
    if (currentSpace() == Space::Paper) return kIs2dType;
    TsDbObjectPointer<TsDbViewportTableRecord> active(tsdbActiveViewportId(db), TsDb::kForRead);
    if (!active) return kIs2dType;
    return active->visualStyle().equalsNoCase(TsDbViewportTableRecord::k2dWireframe) ? kIs2dType : kIsNot2dType;
}
