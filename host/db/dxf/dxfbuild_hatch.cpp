// The builder of hatches. The groups of a hatch are a sequence (loops, their edges, the pattern's
// lines, the seed points), so the builder takes the hatch subclass whole and reads it in order;
// what follows the seed points (gradients) is kept.

#include "host/db/dxf/dxfload.h"
#include "host/db/hatch.h"

#include <cmath>

namespace {
// Reads a hatch in two passes, because the same group code means different things at different
// places. While the file is read, take only collects the groups of the hatch subclass; end then
// walks them with one cursor that the helpers share and move forward. It reads the head up to the
// loop count, then the loops with their edges and sources, then style, pattern lines and seed
// points. Groups it has no field for are handed back to be kept, and a missing group in a fixed
// sequence makes the reader fail.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
using Group = TsDbDxf::Group;
}  // namespace

template <>
struct TsDbDxfReader::Kind<TsDbHatch> : BuilderOf<TsDbHatch> {
    std::vector<Group> groups;
    // Index of the next unread group; it only moves forward.
    size_t at = 0;
    // Groups of other subclasses are refused, so the sequence holds nothing but the hatch's own.
    bool take(const Group& g, std::string_view sub) override {
        if (sub != "AcDbHatch") return false;
        groups.push_back(g);
        return true;
    }
    bool more() const { return at < groups.size(); }
    // Valid only while more() holds; is() checks that first.
    const Group& peek() const { return groups[at]; }
    bool is(int code) const { return more() && peek().code == code; }
    // The next group, which must have the code.
    const Group& want(int code) {
        // When the groups have run out, the error is reported at the last one. That needs a list
        // that is not empty, which end makes sure of, and the line after relies on fail not
        // returning.
        if (!is(code)) {
            const Group& g = more() ? peek() : groups.back();
            r->fail(g, "a hatch needs group " + std::to_string(code) + " here");
        }
        return groups[at++];
    }
    double real(int code) { return r->real(want(code)); }
    // Every list length goes through here with 0 to 10000000 as its bounds.
    long long count(int code) { return r->integer(want(code), 0, 10000000, 0); }
    TsGePoint2d point2(int code) {
        // The x is read in a statement of its own, because the order in which arguments are
        // evaluated is not fixed and each read moves the cursor. For code 11 it takes 11, then 21.
        double x = real(code);
        return TsGePoint2d(x, real(code + 10));
    }
    TsDbHatch::Edge edge() {
        TsDbHatch::Edge e;
        // Here 72 is the edge's type, 1 to 4, which decides the groups that must follow and their
        // order.
        long long type = r->integer(want(72), 1, 4, 1);
        e.type = static_cast<TsDbHatch::EdgeType>(type);
        switch (e.type) {
            case TsDbHatch::kLine:
                e.start = point2(10);
                e.end = point2(11);
                break;
            case TsDbHatch::kCircArc:
                e.center = point2(10);
                e.radius = real(40);
                // Angles come in degrees and are stored in radians. The direction flag is stored
                // beside them; the angles are not turned round for a clockwise edge.
                e.startAngle = real(50) * kDegToRad;
                e.endAngle = real(51) * kDegToRad;
                e.ccw = r->integer(want(73)) != 0;
                break;
            case TsDbHatch::kEllipArc: {
                e.center = point2(10);
                TsGePoint2d major = point2(11);
                e.majorAxis = TsGeVector2d(major.x, major.y);
                e.ratio = real(40);
                e.startAngle = real(50) * kDegToRad;
                e.endAngle = real(51) * kDegToRad;
                e.ccw = r->integer(want(73)) != 0;
                break;
            }
            case TsDbHatch::kSpline: {
                e.degree = static_cast<int>(r->integer(want(94), 1, 31, 3));
                e.rational = r->integer(want(73)) != 0;
                e.periodic = r->integer(want(74)) != 0;
                // Both counts stand before both lists, so they are read first, in this order.
                long long knots = count(95), controls = count(96);
                for (long long i = 0; i < knots; ++i) e.knots.push_back(real(40));
                for (long long i = 0; i < controls; ++i) {
                    e.controlPoints.push_back(point2(10));
                    // A weight may follow each control point; its presence is tested rather than
                    // inferred from the rational flag.
                    if (is(42)) e.weights.push_back(real(42));
                }
                if (is(97)) {
                    // Remembers that the count was there, since a count of 0 leaves the same empty
                    // list as no count.
                    e.hasFitCount = true;
                    long long fits = count(97);
                    for (long long i = 0; i < fits; ++i) e.fitPoints.push_back(point2(11));
                    // Tangents are looked for only after a fit count, and each is optional.
                    if (is(12)) {
                        TsGePoint2d t = point2(12);
                        e.startTangent = TsGeVector2d(t.x, t.y);
                    }
                    if (is(13)) {
                        TsGePoint2d t = point2(13);
                        e.endTangent = TsGeVector2d(t.x, t.y);
                    }
                }
                break;
            }
        }
        return e;
    }
    TsDbHatch::Loop loop() {
        TsDbHatch::Loop l;
        // The flags come first and choose the form of the loop: one list of vertices, or edges
        // that each have a type.
        l.flags = static_cast<int>(r->integer(want(92)));
        if (l.isPolyline()) {
            // In a polyline loop 72 says whether bulges follow; it is not an edge type as in
            // edge().
            bool bulges = r->integer(want(72)) != 0;
            l.closed = r->integer(want(73)) != 0;
            long long n = count(93);
            for (long long i = 0; i < n; ++i) {
                l.vertices.push_back(point2(10));
                // A vertex without group 42 gets a bulge of 0, so that bulges and vertices keep
                // the same index. Three vertices with a bulge b on the second alone give 0, b, 0.
                double b = bulges && is(42) ? real(42) : 0.0;
                if (bulges) l.bulges.push_back(b);
            }
        } else {
            long long n = count(93);
            for (long long i = 0; i < n; ++i) l.edges.push_back(edge());
        }
        if (is(97)) {
            long long n = count(97);
            for (long long i = 0; i < n; ++i) {
                // An empty id holds the place while the handle goes to sourceHandles; the two must
                // be added together, as end pairs them by order.
                l.sources.push_back(TsDbObjectId());
                sourceHandles.push_back(r->handle(want(330)));
            }
        }
        return l;
    }
    // The source handles of all loops in one list, in reading order.
    std::vector<TsDbHandle> sourceHandles;
    void end(const Group& start) override {
        // Without any group of the hatch subclass the entity keeps its defaults.
        if (groups.empty()) return;
        TsGePoint3d elevation, normal(0, 0, 1);
        long long loops = 0;
        // The head's groups may come in any order; it ends at 91, the number of loops.
        while (more() && peek().code != 91) {
            const Group& g = groups[at++];
            if (r->point(g, 10, elevation) || r->point(g, 210, normal)) continue;
            if (g.code == 2) m->m_patternName = r->text(g);
            else if (g.code == 70) m->m_solid = r->integer(g) != 0;
            else if (g.code == 71) m->m_associative = r->integer(g) != 0;
            else r->keep(*p, "AcDbHatch", g);
        }
        if (!more()) r->fail(start, "a hatch without its boundary");
        loops = count(91);
        for (long long i = 0; i < loops; ++i) m->m_loops.push_back(loop());
        // After the loops each branch must consume at least the group it looked at, or this loop
        // would not end.
        while (more()) {
            const Group& g = peek();
            if (g.code == 75) m->m_style = static_cast<int>(r->integer(groups[at++]));
            else if (g.code == 76) m->m_patternType = static_cast<int>(r->integer(groups[at++]));
            else if (g.code == 52) m->m_patternAngle = r->real(groups[at++]) * kDegToRad;
            else if (g.code == 41) m->m_patternScale = r->real(groups[at++]);
            else if (g.code == 77) m->m_patternDouble = r->integer(groups[at++]) != 0;
            else if (g.code == 78) {
                long long n = count(78);
                for (long long i = 0; i < n; ++i) {
                    TsDbHatch::PatternLine pl;
                    // Each pattern line is a fixed run: angle, base point, offset, number of
                    // dashes, then the dashes.
                    pl.angle = real(53) * kDegToRad;
                    pl.base.x = real(43);
                    pl.base.y = real(44);
                    pl.offset.x = real(45);
                    pl.offset.y = real(46);
                    long long dashes = count(79);
                    for (long long k = 0; k < dashes; ++k) pl.dashes.push_back(real(49));
                    m->m_patternLines.push_back(pl);
                }
            } else if (g.code == 47) {
                m->m_pixelSize = r->real(groups[at++]);
                m->m_hasPixelSize = true;
            } else if (g.code == 98) {
                long long n = count(98);
                for (long long i = 0; i < n; ++i) m->m_seeds.push_back(point2(10));
            } else {
                r->keep(*p, "AcDbHatch", groups[at++]);
            }
        }
        // Only the z of the head's point is used, as the height of the hatch in its plane.
        m->m_elevation = elevation.z;
        m->m_normal = TsDbDxf::unitVector(normal.asVector(), TsGeVector3d::kZAxis);
        // The boundary objects are named by handle: their ids once everything is read.
        size_t k = 0;
        // Addresses of the ids are handed out, so this must wait until all loops are stored: a
        // vector that still grows could move them. The walk repeats the reading order, so with 2
        // sources in the first loop and 1 in the second, handles 0 and 1 go to the first and 2 to
        // the second.
        for (TsDbHatch::Loop& l : m->m_loops)
            for (TsDbObjectId& id : l.sources) p->more().pointers.push_back({&id, sourceHandles[k++]});
    }
};

void TsDbDxfReader::addHatchKinds(KindTable& t) { t.entities["HATCH"] = &make<Kind<TsDbHatch>>; }
