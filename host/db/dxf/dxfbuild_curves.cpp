// Builders of the simple curves and areas: lines, circles, arcs, ellipses, points, solids and
// splines. A degenerate one (a radius of 0, an ellipse without an axis, knots that do not fit) is
// read as the file has it; it draws nothing harmful.

#include "host/db/dxf/dxfload.h"
#include "host/db/entity.h"
#include "host/db/entity_geom.h"

#include <cmath>

namespace {
// Builds simple curves and areas from the groups of a drawing file, one builder per entity kind. A
// builder's take is handed one group at a time: plain values go straight into the entity m, while
// values that depend on others wait in members of the builder. Its end then normalises the plane's
// normal and works out what needs the whole entity. Circles, arcs and solids store their points in
// plane coordinates, so end turns these into world ones; the points of the other kinds are kept as
// read. The builders are entered by entity name at the bottom.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
using Group = TsDbDxf::Group;

using TsDbDxf::unitVector;
// Takes a point from the entity's plane coordinates to world ones. The normal must be final and of
// unit length, so the callers do this in end and not while groups still come.
TsGePoint3d fromOcs(const TsGeVector3d& normal, TsGePoint3d p) { return p.transformBy(TsGeMatrix3d::planeToWorld(normal)); }
}  // namespace

template <>
struct TsDbDxfReader::Kind<TsDbLine> : BuilderOf<TsDbLine> {
    // A line without group 210 lies in the plane of the Z axis.
    TsGeVector3d n = TsGeVector3d::kZAxis;
    bool take(const Group& g, std::string_view) override {
        if (r->point(g, 10, m->m_start) || r->point(g, 11, m->m_end)) return true;
        // The point starts from the normal read so far, so that coordinates already taken are not
        // lost when the next one comes as a group of its own.
        TsGePoint3d normal(n.x, n.y, n.z);
        if (r->point(g, 210, normal)) {
            n = normal.asVector();
            return true;
        }
        if (g.code == 39) return m->m_thickness = r->real(g), true;
        return false;
    }
    void end(const Group&) override { m->m_normal = unitVector(n, TsGeVector3d::kZAxis); }
};

// Circles and arcs share their centre, radius and plane.
template <class T>
struct TsDbDxfReader::CircularBuilder : TsDbDxfReader::BuilderOf<T> {
    // The centre waits here in plane coordinates, because the normal that gives it a place in the
    // world may come after it in the file.
    TsGePoint3d center, normal = TsGePoint3d(0, 0, 1);
    double radius = 0, thickness = 0;
    // The part of take that circles and arcs share; false leaves the group to the caller.
    bool circleGroup(const Group& g) {
        // The base class depends on T, so its members are found only through this.
        auto* r = this->r;
        if (r->point(g, 10, center) || r->point(g, 210, normal)) return true;
        if (g.code == 40) return radius = r->real(g), true;
        if (g.code == 39) return thickness = r->real(g), true;
        return false;
    }
    // Called from end by both kinds. The normal is made a unit vector first, since the centre is
    // converted with it and the entity stores the same one.
    void place() {
        T* c = this->m.get();
        TsGeVector3d nv = unitVector(normal.asVector(), TsGeVector3d::kZAxis);
        c->m_center = fromOcs(nv, center);
        c->m_radius = radius;
        c->m_normal = nv;
        c->m_thickness = thickness;
    }
};

template <>
struct TsDbDxfReader::Kind<TsDbCircle> : CircularBuilder<TsDbCircle> {
    bool take(const Group& g, std::string_view) override { return circleGroup(g); }
    void end(const Group&) override { place(); }
};

template <>
struct TsDbDxfReader::Kind<TsDbArc> : CircularBuilder<TsDbArc> {
    // Both in degrees, as the file has them, until end converts them.
    double start = 0, endAngle = 0;
    bool take(const Group& g, std::string_view sub) override {
        // Circle groups count only outside the arc's own subclass; inside AcDbArc just the two
        // angles are taken and everything else is refused.
        if (sub != "AcDbArc" && circleGroup(g)) return true;
        if (g.code == 50) return start = r->real(g), true;
        if (g.code == 51) return endAngle = r->real(g), true;
        return false;
    }
    void end(const Group&) override {
        place();
        // From degrees to radians, then through normalizeAngle: 90 in the file becomes about
        // 1.5708 here.
        m->m_start = TsDbGeom::normalizeAngle(start * kDegToRad);
        m->m_end = TsDbGeom::normalizeAngle(endAngle * kDegToRad);
    }
};

template <>
struct TsDbDxfReader::Kind<TsDbEllipse> : BuilderOf<TsDbEllipse> {
    TsGePoint3d major, normal = TsGePoint3d(0, 0, 1);
    // Needed because 0 is a valid parameter, so the value alone cannot tell a missing group from
    // one that was given.
    bool hasStart = false, hasEnd = false;
    bool take(const Group& g, std::string_view) override {
        if (r->point(g, 10, m->m_center) || r->point(g, 11, major) || r->point(g, 210, normal)) return true;
        switch (g.code) {
            case 40: m->m_ratio = r->real(g); return true;
            // Parameters are already in radians, so unlike an arc's angles they are stored without
            // conversion.
            case 41: m->m_startParam = r->real(g), hasStart = true; return true;
            case 42: m->m_endParam = r->real(g), hasEnd = true; return true;
            default: return false;
        }
    }
    void end(const Group&) override {
        // The major axis is a vector and the centre a world point, so neither goes through the
        // plane's matrix.
        m->m_major = major.asVector();
        m->m_normal = unitVector(normal.asVector(), TsGeVector3d::kZAxis);
        // An ellipse without parameters is a whole one, from 0 to 2 pi; each end gets its default
        // separately.
        if (!hasStart) m->m_startParam = 0.0;
        if (!hasEnd) m->m_endParam = 2 * 3.14159265358979323846;
    }
};

template <>
struct TsDbDxfReader::Kind<TsDbPoint> : BuilderOf<TsDbPoint> {
    TsGePoint3d normal = TsGePoint3d(0, 0, 1);
    bool take(const Group& g, std::string_view) override {
        if (r->point(g, 10, m->m_position) || r->point(g, 210, normal)) return true;
        if (g.code == 39) return m->m_thickness = r->real(g), true;
        return false;
    }
    void end(const Group&) override { m->m_normal = unitVector(normal.asVector(), TsGeVector3d::kZAxis); }
};

template <>
struct TsDbDxfReader::Kind<TsDbSolid> : BuilderOf<TsDbSolid> {
    TsGePoint3d corners[4], normal = TsGePoint3d(0, 0, 1);
    bool take(const Group& g, std::string_view) override {
        // Corners 0 to 3 come under groups 10 to 13, and keep that order in the entity.
        for (int i = 0; i < 4; ++i)
            if (r->point(g, 10 + i, corners[i])) return true;
        if (r->point(g, 210, normal)) return true;
        if (g.code == 39) return m->m_thickness = r->real(g), true;
        return false;
    }
    void end(const Group&) override {
        TsGeVector3d nv = unitVector(normal.asVector(), TsGeVector3d::kZAxis);
        // All four corners are converted here with the one final normal, wherever group 210 stood
        // among them.
        for (int i = 0; i < 4; ++i) m->m_points[i] = fromOcs(nv, corners[i]);
        m->m_normal = nv;
    }
};

template <>
struct TsDbDxfReader::Kind<TsDbSpline> : BuilderOf<TsDbSpline> {
    // The normal has no Z default here, because a spline need not lie in a plane; end decides
    // whether it is used.
    TsGePoint3d normal, start, endTangent;
    long long flags = 0, degree = 3;
    TsDbSpline::NurbsData d;
    std::vector<double> weights;
    bool take(const Group& g, std::string_view) override {
        switch (g.code) {
            // Group 10 comes once for each control point, so it opens a new one and groups 20 and
            // 30 fill in the last. Groups 10=1, 20=2, 10=5 give (1,2,0) and (5,0,0). A 20 or 30
            // before the first 10 has no point to go to and is dropped. Fit points work the same
            // way with 11, 21 and 31.
            case 10: d.controlPoints.push_back(TsGePoint3d(r->real(g), 0, 0)); return true;
            case 20: if (!d.controlPoints.empty()) d.controlPoints.back().y = r->real(g); return true;
            case 30: if (!d.controlPoints.empty()) d.controlPoints.back().z = r->real(g); return true;
            case 11: m->m_fitPoints.push_back(TsGePoint3d(r->real(g), 0, 0)); return true;
            case 21: if (!m->m_fitPoints.empty()) m->m_fitPoints.back().y = r->real(g); return true;
            case 31: if (!m->m_fitPoints.empty()) m->m_fitPoints.back().z = r->real(g); return true;
            case 40: d.knots.push_back(r->real(g)); return true;
            case 41: weights.push_back(r->real(g)); return true;
            case 44: m->m_fitTolerance = r->real(g); return true;
            // Read and then dropped, yet claimed by returning true. The counts are not needed, as
            // the lists grow with what actually comes.
            case 42: case 43: case 72: case 73: case 74: r->real(g); return true;  // tolerances and counts
            case 70: flags = r->integer(g); return true;
            case 71: degree = r->integer(g, 1, 31, 3); return true;
            default: break;
        }
        return r->point(g, 210, normal) || r->point(g, 12, start) || r->point(g, 13, endTangent);
    }
    void end(const Group&) override {
        d.degree = static_cast<int>(degree);
        // The flags are bits: 11 = 1 + 2 + 8 is closed, periodic and planar.
        d.closed = (flags & 1) != 0;
        d.periodic = (flags & 2) != 0;
        // Weights are used only when there is one for each control point. With 4 points and 3
        // weights they are left out and the spline counts as not rational, whatever its flags say.
        if (!weights.empty() && weights.size() == d.controlPoints.size()) d.weights = weights;
        d.rational = !d.weights.empty();
        m->m_nurbs = d;  // as the file has it: a definition that does not fit draws nothing
        m->m_startTangent = start.asVector();
        m->m_endTangent = endTangent.asVector();
        // Only a planar spline (bit 8) gets a normal; for others a group 210 that was read has no
        // effect.
        m->m_normal = (flags & 8) ? unitVector(normal.asVector(), TsGeVector3d::kZAxis) : TsGeVector3d();
    }
};

void TsDbDxfReader::addCurveKinds(KindTable& t) {
    t.entities["LINE"] = &make<Kind<TsDbLine>>;
    t.entities["CIRCLE"] = &make<Kind<TsDbCircle>>;
    t.entities["ARC"] = &make<Kind<TsDbArc>>;
    t.entities["ELLIPSE"] = &make<Kind<TsDbEllipse>>;
    t.entities["POINT"] = &make<Kind<TsDbPoint>>;
    t.entities["SOLID"] = &make<Kind<TsDbSolid>>;
    t.entities["SPLINE"] = &make<Kind<TsDbSpline>>;
}
