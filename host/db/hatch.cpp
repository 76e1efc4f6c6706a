/*
 * Checks and stores the loops and pattern of a hatch, reports its boundary sources as references,
 * and transforms it. Loop and pattern data are two-dimensional, so a transform is reduced to a map
 * from the old plane to the new one and applied to each stored coordinate. Input is checked before
 * assertWriteEnabled, so a rejected call changes nothing.
 */
#include "host/db/hatch.h"

#include "host/db/entity_geom.h"

#include <cmath>

TS_RX_DEFINE_MEMBERS(TsDbHatch, TsDbEntity)

Tsro::ErrorStatus TsDbHatch::appendLoop(const Loop& loop) {
    // The polyline flag alone decides which list must be filled; edges in a polyline loop do not
    // count.
    if (loop.isPolyline() ? loop.vertices.empty() : loop.edges.empty()) return Tsro::eInvalidInput;
    if (!loop.bulges.empty() && loop.bulges.size() != loop.vertices.size()) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_loops.push_back(loop);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbHatch::setPattern(const TsString& name, bool solid, const std::vector<PatternLine>& lines) {
    if (name.isEmpty()) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_patternName = name;
    m_solid = solid;
    m_patternLines = solid ? std::vector<PatternLine>() : lines;
    return Tsro::eOk;
}

void TsDbHatch::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbEntity::forEachReference(visit);
    for (Loop& l : m_loops)
        for (TsDbObjectId& id : l.sources) visit(id, TsDb::ReferenceKind::SoftPointer);
}

Tsro::ErrorStatus TsDbHatch::transformBy(const TsGeMatrix3d& xform) {
    using namespace TsDbGeom;
    const TsGeVector3d n = unitNormal(m_normal);
    const TsGeMatrix3d toWorld = TsGeMatrix3d::planeToWorld(n);
    TsGeVector3d nx = TsGeVector3d::kXAxis, ny = TsGeVector3d::kYAxis;
    nx.transformBy(toWorld).transformBy(xform);
    ny.transformBy(toWorld).transformBy(xform);
    double s = nx.length();
    // Tests the images of the plane's own axes, relative to s so that drawing size does not
    // matter. The negated comparison also rejects a NaN length.
    if (!(s > 0) || std::fabs(ny.length() - s) > 1e-9 * s || std::fabs(nx.dotProduct(ny)) > 1e-9 * s * s)
        return Tsro::eCannotScaleNonUniformly;
    // Taking the normal from the mapped axes keeps them right-handed even under a mirror. The flip
    // goes into the normal, so bulges and ccw flags stay as they are.
    const TsGeVector3d newNormal = nx.crossProduct(ny).normal();
    const TsGeMatrix3d map = TsGeMatrix3d::worldToPlane(newNormal) * xform * toWorld;
    auto point = [&](const TsGePoint2d& p) {
        TsGePoint3d q = TsGePoint3d(p.x, p.y, m_elevation).transformBy(map);
        return TsGePoint2d(q.x, q.y);
    };
    const TsGePoint2d origin = point(TsGePoint2d(0, 0));
    // Subtracting the mapped origin removes the translation, leaving turn and scale for directions
    // and offsets.
    auto vector = [&](const TsGeVector2d& v) {
        TsGePoint2d q = point(TsGePoint2d(v.x, v.y));
        return TsGeVector2d(q.x - origin.x, q.y - origin.y);
    };
    TsGeVector2d unit = vector(TsGeVector2d(1, 0));
    const double turn = std::atan2(unit.y, unit.x);
    assertWriteEnabled();
    for (Loop& l : m_loops) {
        for (TsGePoint2d& v : l.vertices) v = point(v);
        for (Edge& e : l.edges) {
            e.start = point(e.start);
            e.end = point(e.end);
            e.center = point(e.center);
            e.radius *= s;
            e.majorAxis = vector(e.majorAxis);
            // Elliptical arcs need no angle change, as their major axis has already turned.
            if (e.type == kCircArc) {
                // Clockwise arcs keep their angles measured the other way round.
                double d = e.ccw ? turn : -turn;
                e.startAngle += d;
                e.endAngle += d;
            }
            for (TsGePoint2d& c : e.controlPoints) c = point(c);
            for (TsGePoint2d& f : e.fitPoints) f = point(f);
            e.startTangent = vector(e.startTangent);
            e.endTangent = vector(e.endTangent);
        }
    }
    for (PatternLine& pl : m_patternLines) {
        // The base goes through vector, so moving the hatch does not shift it.
        pl.angle += turn;
        TsGeVector2d b = vector(TsGeVector2d(pl.base.x, pl.base.y));
        pl.base = TsGePoint2d(b.x, b.y);
        pl.offset = vector(pl.offset);
        for (double& d : pl.dashes) d *= s;
    }
    m_patternAngle += turn;
    m_patternScale *= s;
    for (TsGePoint2d& p : m_seeds) p = point(p);
    // Comes after the points, because the point lambda reads m_elevation. Doubling about the world
    // origin takes elevation 3 to 6.
    m_elevation = TsGePoint3d(0, 0, m_elevation).transformBy(map).z;
    m_normal = newNormal;
    return Tsro::eOk;
}
