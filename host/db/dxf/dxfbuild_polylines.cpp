// Builders of polylines: the lightweight kind, and the older kind whose vertices follow as entities
// of their own (2-D and 3-D; meshes and polyface meshes are kept as their groups, vertices too).

#include "host/db/dxf/dxfload.h"
#include "host/db/entity.h"

#include <cmath>

namespace {
using Group = TsDbDxf::Group;
// Both end() methods that set a normal go through here, so the choice of the Z axis as the second
// argument is made in one place.
TsGeVector3d unitVector(const TsGeVector3d& v) { return TsDbDxf::unitVector(v, TsGeVector3d::kZAxis); }
}  // namespace

// A vertex has no start marker of its own: group 10 opens one, and the 20, 40, 41 and 42 after it
// fill the last one in the list. The order of the groups therefore decides which vertex a value
// belongs to.
template <>
struct TsDbDxfReader::Kind<TsDbPolyline> : BuilderOf<TsDbPolyline> {
    TsGePoint3d normal = TsGePoint3d(0, 0, 1);
    bool hasConstant = false;
    bool take(const Group& g, std::string_view) override {
        auto& v = m->m_vertices;
        switch (g.code) {
            case 10: v.push_back({TsGePoint2d(r->real(g), 0)}); return true;
            // Before the first 10 there is no vertex to fill. The group is still taken, but its
            // value goes nowhere; without the check, back() would be called on an empty list.
            case 20: if (!v.empty()) v.back().point.y = r->real(g); return true;
            case 40: if (!v.empty()) v.back().startWidth = r->real(g); return true;
            case 41: if (!v.empty()) v.back().endWidth = r->real(g); return true;
            case 42: if (!v.empty()) v.back().bulge = r->real(g); return true;
            case 91: return !v.empty();  // a vertex's identifier
            case 90: r->integer(g); return true;  // the count
            // Bit 1 alone decides: 129 (128 + 1) is closed, 128 is open.
            case 70: m->m_closed = (r->integer(g) & 1) != 0; return true;
            // The flag tells a constant width of 0 from a file that gives none.
            case 43: m->m_constantWidth = r->real(g), hasConstant = true; return true;
            case 38: m->m_elevation = r->real(g); return true;
            case 39: m->m_thickness = r->real(g); return true;
            default: return r->point(g, 210, normal);
        }
    }
    // The constant width is spread here, not in take(), because group 43 can come before the
    // vertices it is to fill.
    void end(const Group&) override {
        if (hasConstant)
            for (auto& v : m->m_vertices) v.startWidth = v.endWidth = m->m_constantWidth;
        m->m_normal = unitVector(normal.asVector());
    }
};

// Reads the header alone. The vertices are added later by readVertex(), which takes the elevation
// from the polyline, so end() has to run before the first of them is read.
template <>
struct TsDbDxfReader::Kind<TsDb2dPolyline> : BuilderOf<TsDb2dPolyline> {
    TsGePoint3d base, normal = TsGePoint3d(0, 0, 1);
    bool take(const Group& g, std::string_view) override {
        switch (g.code) {
            case 66: r->integer(g); return true;
            case 70: m->m_closed = (r->integer(g) & 1) != 0; return true;
            case 39: m->m_thickness = r->real(g); return true;
            case 40: m->m_startWidth = r->real(g); return true;
            case 41: m->m_endWidth = r->real(g); return true;
            default: return r->point(g, 10, base) || r->point(g, 210, normal);
        }
    }
    void end(const Group&) override {
        // The base point counts for its z alone; its x and y are dropped.
        m->m_elevation = base.z;
        m->m_normal = unitVector(normal.asVector());
        p->followersFollow = true;
    }
};

// No elevation, normal or widths here: each vertex of this kind carries its full x, y and z.
template <>
struct TsDbDxfReader::Kind<TsDb3dPolyline> : BuilderOf<TsDb3dPolyline> {
    TsGePoint3d base;
    bool take(const Group& g, std::string_view) override {
        switch (g.code) {
            case 66: r->integer(g); return true;
            case 70: m->m_closed = (r->integer(g) & 1) != 0; return true;
            default: return r->point(g, 10, base);
        }
    }
    void end(const Group&) override { p->followersFollow = true; }
};

// Adds one vertex to a polyline whose header is already built. The groups are gathered into locals
// first, since the flags that can reject the vertex may come after its coordinates. The polyline
// must be one of the two older kinds: what is not a TsDb2dPolyline is cast to TsDb3dPolyline
// without a check.
void TsDbDxfReader::readVertex(TsDbEntity* polyline, const std::vector<Group>& tags) {
    TsGePoint3d v;
    double sw = 0, ew = 0, bulge = 0;
    long long flags = 0;
    for (const Group& t : tags) {
        switch (t.code) {
            case 10: v.x = real(t); break;
            case 20: v.y = real(t); break;
            case 30: v.z = real(t); break;
            case 40: sw = real(t); break;
            case 41: ew = real(t); break;
            case 42: bulge = real(t); break;
            case 70: flags = integer(t); break;
            default: break;
        }
    }
    if (flags & 16) return;  // a frame point of a splined polyline
    // A 2-D vertex takes the polyline's elevation in place of its own z, which keeps all the
    // vertices in one plane.
    if (auto* p2 = TsDb2dPolyline::cast(polyline))
        p2->m_vertices.push_back({TsGePoint3d(v.x, v.y, p2->m_elevation), bulge, sw, ew});
    else
        static_cast<TsDb3dPolyline*>(polyline)->m_vertices.push_back(v);
}

namespace {
// A polyline of the older kind: 2-D, or 3-D when flagged; a mesh is not modelled.
std::unique_ptr<TsDbDxfReader::Builder> polyline(const std::vector<Group>& tags) {
    long long flags = 0;
    for (const Group& t : tags) {
        if (t.code == 100 && (t.value == "AcDbPolyFaceMesh" || t.value == "AcDbPolygonMesh")) return nullptr;
        if (t.code == 70) {
            long long f = 0;
            // Parsed into a local because parseInt() can change its output and still fail: "8x"
            // sets f to 8 but returns false, and flags keeps its earlier value.
            if (TsDbDxf::parseInt(t.value, f)) flags = f;
        }
    }
    // Tested before bit 8, so a mesh bit wins over the 3-D one. Flags of 17 (16 + 1) give no
    // builder, 9 (8 + 1) gives a 3-D polyline and 1 a closed 2-D one.
    if (flags & (16 | 64)) return nullptr;
    if (flags & 8) return TsDbDxfReader::make<TsDbDxfReader::Kind<TsDb3dPolyline>>(tags);
    return TsDbDxfReader::make<TsDbDxfReader::Kind<TsDb2dPolyline>>(tags);
}
}  // namespace

// One POLYLINE name stands for several kinds, so its entry is a function that looks at the groups
// before it picks a builder; LWPOLYLINE goes straight to make.
void TsDbDxfReader::addPolylineKinds(KindTable& t) {
    t.entities["LWPOLYLINE"] = &make<Kind<TsDbPolyline>>;
    t.entities["POLYLINE"] = &polyline;
}
