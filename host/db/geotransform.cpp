// A drawing point goes to its coordinate system as
//   cs = proj(reference point) + R(-north) * (p - design point) * unit scale,
// where the reference point is geodetic (longitude, latitude, elevation), the unit scale the
// coordinate system's units per drawing unit and north the angle of north from the drawing's
// Y axis. Two such frames meet through PROJ; the source's origin and a point along its x axis,
// carried across, give the point, the rotation and the scale.

#include "host/db/geotransform.h"

#include "host/db/database.h"
#include "host/db/dictionary.h"

#include <proj.h>

#include <cmath>
#include <memory>

namespace {

PJ_CONTEXT* context() {
    static PJ_CONTEXT* ctx = [] {
        PJ_CONTEXT* c = proj_context_create();
        proj_log_level(c, PJ_LOG_NONE);  // a failure is the caller's status, not a line on stderr
        proj_context_set_enable_network(c, 0);
        return c;
    }();
    return ctx;
}

struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using Pj = std::unique_ptr<PJ, PjDeleter>;

// The transformation between two coordinate systems, longitude before latitude.
Pj transformation(const TsString& from, const TsString& to) {
    Pj raw(proj_create_crs_to_crs(context(), from.toUtf8().c_str(), to.toUtf8().c_str(), nullptr));
    if (!raw) return nullptr;
    return Pj(proj_normalize_for_visualization(context(), raw.get()));
}

bool carry(PJ* p, PJ_DIRECTION direction, double& x, double& y) {
    PJ_COORD c = proj_coord(x, y, 0, 0);
    c = proj_trans(p, direction, c);
    if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y) || c.xy.x == HUGE_VAL) return false;
    x = c.xy.x;
    y = c.xy.y;
    return true;
}

struct Frame {
    TsGePoint3d design;
    double refX = 0, refY = 0;  // the reference point in the coordinate system
    double north = 0, scale = 1;
    double elevation = 0;
};

bool frameOf(const TsDbGeoData& geo, Frame& f) {
    Pj toCs = transformation(u"EPSG:4326", geo.coordinateSystem());
    if (!toCs) return false;
    f.design = geo.designPoint();
    f.refX = geo.referencePoint().x;
    f.refY = geo.referencePoint().y;
    f.elevation = geo.referencePoint().z;
    f.north = geo.northDirection();
    f.scale = geo.horizontalUnitScale() > 0 ? geo.horizontalUnitScale() : 1.0;
    return carry(toCs.get(), PJ_FWD, f.refX, f.refY);
}

void drawingToCs(const Frame& f, double px, double py, double& x, double& y) {
    double dx = (px - f.design.x) * f.scale, dy = (py - f.design.y) * f.scale;
    double c = std::cos(-f.north), s = std::sin(-f.north);
    x = f.refX + c * dx - s * dy;
    y = f.refY + s * dx + c * dy;
}

void csToDrawing(const Frame& f, double x, double y, double& px, double& py) {
    double dx = x - f.refX, dy = y - f.refY;
    double c = std::cos(f.north), s = std::sin(f.north);
    px = f.design.x + (c * dx - s * dy) / f.scale;
    py = f.design.y + (s * dx + c * dy) / f.scale;
}

}  // namespace

Tsro::ErrorStatus tsdbGetGeoDataTransform(TsDbDatabase* current, TsDbDatabase* source, TsGePoint3d& point,
                                          double& rotation, double& scale) {
    if (!current || !source) return Tsro::eNullDatabase;
    TsDbObjectId currentId, sourceId;
    if (tsdbGetGeoDataObjId(current, currentId) != Tsro::eOk || tsdbGetGeoDataObjId(source, sourceId) != Tsro::eOk)
        return Tsro::eKeyNotFound;
    TsDbObjectPointer<TsDbGeoData> cur(currentId, TsDb::kForRead), src(sourceId, TsDb::kForRead);
    if (!cur || !src) return Tsro::eKeyNotFound;
    Frame fc, fs;
    if (!frameOf(*cur.get(), fc) || !frameOf(*src.get(), fs)) return Tsro::eInvalidInput;
    Pj across = transformation(src->coordinateSystem(), cur->coordinateSystem());
    if (!across) return Tsro::eInvalidInput;
    // The source's origin and a point a unit along its x axis, in the current drawing.
    double q[2][2];
    const double sample[2][2] = {{0, 0}, {1, 0}};
    for (int i = 0; i < 2; ++i) {
        double x = 0, y = 0;
        drawingToCs(fs, sample[i][0], sample[i][1], x, y);
        if (!carry(across.get(), PJ_FWD, x, y)) return Tsro::eInvalidInput;
        csToDrawing(fc, x, y, q[i][0], q[i][1]);
    }
    const double ux = q[1][0] - q[0][0], uy = q[1][1] - q[0][1];
    scale = std::hypot(ux, uy);
    if (!(scale > 0) || !std::isfinite(scale)) return Tsro::eInvalidInput;
    rotation = std::atan2(uy, ux);
    const double dz = (fs.elevation - fc.elevation) / fc.scale;
    point = TsGePoint3d(q[0][0], q[0][1], fc.design.z - fs.design.z * scale + dz);
    return Tsro::eOk;
}
