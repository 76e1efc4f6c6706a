// The box of an entity: what its world draw produces, gathered by a sink of boxes.

#include "host/db/entity.h"
#include "host/gi/worlddraw.h"

#include <cmath>

namespace {

class ExtentsSink : public TsGiGeometrySink {
public:
    TsGeExtents3d box;
    bool any = false, finite = true;

    void geometry(const TsGeEntity3d& g, const TsGiSubEntityTraits&, bool) override {
        if (auto* c = dynamic_cast<const TsGeCurve3d*>(&g)) {
            // A not-a-number drops out of a box quietly: the curve's own points tell.
            TsGeInterval iv = c->interval();
            for (double t : {iv.lowerBound(), (iv.lowerBound() + iv.upperBound()) / 2, iv.upperBound()}) {
                if (!std::isfinite(t)) {
                    finite = false;
                    return;
                }
                add(c->evalPoint(t));
            }
            add(c->boundBlock());
        } else if (auto* p = dynamic_cast<const TsGePosition3d*>(&g)) add(p->point());
    }
    void text(const TsGePoint3dArray& corners, const TsString&, const TsGiTextStyle&, const TsGiSubEntityTraits&) override {
        for (const TsGePoint3d& p : corners) add(p);
    }

private:
    void add(const TsGePoint3d& p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            finite = false;
            return;
        }
        box.addPoint(p);
        any = true;
    }
    void add(const TsGeExtents3d& e) {
        if (!e.isValid()) return;
        add(e.minPoint());
        add(e.maxPoint());
    }
};

}  // namespace

Tsro::ErrorStatus TsDbEntity::getGeomExtents(TsGeExtents3d& extents) const {
    extents.reset();
    ExtentsSink sink;
    TsGiWorldDrawImp wd(&sink, database());
    // Drawn whatever its visibility: the box is the geometry's.
    setAttributes(wd.subEntityTraits() ? static_cast<TsGiDrawableTraits*>(wd.subEntityTraits()) : nullptr);
    worldDraw(&wd);
    if (!sink.finite) return Tsro::eInvalidExtents;
    if (!sink.any) return Tsro::eNullExtents;
    extents = sink.box;
    return Tsro::eOk;
}
