/*
 * Turns the primitives a drawable draws into world-coordinate curves and text boxes and hands them
 * to a sink. drawTopLevel has the drawable set its traits, then calls its worldDraw, which calls
 * back into Geometry; most primitives end in points, arc or emit, where the top of the transform
 * stack is applied. Geometry::draw does the same for nested drawables, but also counts the depth
 * and restores the outer traits. Geometry, the context and the traits store are shared by the
 * whole drawing, so the order of trait changes, pushes and primitives decides what the sink
 * receives.
 */
#include "host/gi/worlddraw.h"

#include "host/db/database.h"
#include "host/gi/entity_curves.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

class SimpleKernel : public TsGiGraphicsKernel {};

// The plane axes of a normal by the arbitrary-axis rule, the major axis turned by the tilt.
void tiltedAxes(const TsGeVector3d& normal, double tilt, TsGeVector3d& major, TsGeVector3d& minor) {
    // A zero normal falls back to Z. The minor axis is computed from the turned major axis, so the
    // two stay perpendicular in the plane: a tilt of a quarter turn gives major = y and minor =
    // -x.
    TsGeVector3d n = normal.normal();
    if (n.isZeroLength()) n = TsGeVector3d::kZAxis;
    TsGeVector3d x = n.perpVector().normal();
    TsGeVector3d y = n.crossProduct(x).normal();
    major = x * std::cos(tilt) + y * std::sin(tilt);
    minor = n.crossProduct(major).normal();
}

}  // namespace

// ---- the transform stack ----

void TsGiModelTransformStack::push(const TsGeMatrix3d& m) {
    // Each entry holds the whole product, so modelToWorld only reads the top, and a pop brings
    // back the former transform exactly, without an inverse.
    m_stack.push_back(m_stack.empty() ? m : m_stack.back() * m);
}

bool TsGiModelTransformStack::pop() {
    if (m_stack.empty()) return false;
    m_stack.pop_back();
    return true;
}

// The reference may point into the vector, so it must not be kept across a push or pop.
const TsGeMatrix3d& TsGiModelTransformStack::modelToWorld() const {
    return m_stack.empty() ? TsGeMatrix3d::kIdentity : m_stack.back();
}

// ---- the context ----

class TsGiWorldDrawImp::Context : public TsGiContext2 {
public:
    explicit Context(TsDbDatabase* db) : m_db(db) {}
    TsDbDatabase* database() const override { return m_db; }
    bool isPsOut() const override { return false; }
    bool isPlotGeneration() const override { return false; }
    bool isBoundaryClipping() const override { return false; }
    void disableFastMoveDrag() const override {}
    bool isNesting() const override { return m_nesting > 0; }
    TsGiGraphicsKernel& graphicsKernel() const override {
        // One kernel serves all contexts; it is built on the first call.
        static SimpleKernel kernel;
        return kernel;
    }
    TsCmEntityColor effectiveTrueColor() const override { return TsCmEntityColor::fromColorIndex(7); }
    TsDbDatabase* sourceDatabase() const override { return m_db; }
    bool supportsTrueColor() const override { return true; }
    bool supportsLineWeights() const override { return true; }
    bool supportsFills() const override { return true; }
    bool supportsTransparency() const override { return true; }
    std::uint32_t selectionMarkerLimit() const override { return 0xFFFFFFFFu; }

    TsDbDatabase* m_db;
    // Raised and lowered only by Geometry::draw. It stays 0 while a top-level drawable draws its
    // own primitives, so isNesting is false there.
    int m_nesting = 0;
};

// ---- the geometry ----

class TsGiWorldDrawImp::Geometry : public TsGiWorldGeometry {
public:
    Geometry(TsGiWorldDrawImp* draw, TsGiGeometrySink* sink) : m_draw(draw), m_sink(sink) {}
    // Geometry::draw restores the traits but not this stack: a drawable must pop what it pushes,
    // or its transform also applies to what is drawn after it.
    TsGiModelTransformStack m_transforms;

    bool setExtents(const TsGePoint3d*) const override { return false; }
    void startAttributesSegment() override {}
    bool pushModelTransform(const TsGeMatrix3d& m) override {
        m_transforms.push(m);
        return false;
    }
    bool pushModelTransform(const TsGeVector3d& v) override {
        m_transforms.push(v);
        return false;
    }
    bool popModelTransform() override {
        m_transforms.pop();
        return false;
    }
    TsGeMatrix3d getModelToWorldTransform() const override { return m_transforms.modelToWorld(); }
    TsGeMatrix3d getWorldToModelTransform() const override { return m_transforms.worldToModel(); }
    // World and eye space are the same here, so the eye transforms answer the world ones.
    TsGeMatrix3d getModelToEyeTransform() const override { return m_transforms.modelToWorld(); }
    TsGeMatrix3d getEyeToModelTransform() const override { return m_transforms.worldToModel(); }
    TsGeMatrix3d getWorldToEyeTransform() const override { return TsGeMatrix3d::kIdentity; }

    bool circle(const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3) const override {
        // The three points serve only to find centre, normal and radius; the circle is then built
        // anew, because the three-point form is an arc that runs from the first point to the last,
        // as circularArc uses it.
        TsGeCircArc3d through(p1, p2, p3);
        return arc(TsGeCircArc3d(through.center(), through.normal(), through.radius()));
    }
    bool circle(const TsGePoint3d& c, double r, const TsGeVector3d& n) const override {
        return arc(TsGeCircArc3d(c, n.isZeroLength() ? TsGeVector3d::kZAxis : n.normal(), r));
    }
    // The arc type is not used in any of the arc primitives: the curve goes out without chord or
    // radii.
    bool circularArc(const TsGePoint3d& s, const TsGePoint3d& p, const TsGePoint3d& e, TsGiArcType) const override {
        return arc(TsGeCircArc3d(s, p, e));
    }
    bool circularArc(const TsGePoint3d& c, double r, const TsGeVector3d& n, const TsGeVector3d& startVector,
                     double sweep, TsGiArcType) const override {
        TsGeVector3d normal = n.isZeroLength() ? TsGeVector3d::kZAxis : n.normal();
        // Flipping the normal keeps the direction of travel while the sweep becomes positive: -90
        // degrees about +Z turns into 90 degrees about -Z.
        if (sweep < 0) {  // a negative sweep runs the other way round
            normal = -normal;
            sweep = -sweep;
        }
        // Only the part of the start vector in the arc's plane counts, as the arc starts at angle
        // 0 along ref. With normal (0,0,1), the vector (3,0,4) loses (0,0,4) and ref becomes
        // (1,0,0). A vector along the normal leaves nothing, so a perpendicular is taken instead.
        TsGeVector3d ref = startVector - normal * startVector.dotProduct(normal);
        if (ref.isZeroLength()) ref = normal.perpVector();
        return arc(TsGeCircArc3d(c, normal, ref.normal(), r, 0.0, sweep));
    }
    bool polygon(int n, const TsGePoint3d* v) const override { return points(n, v, true, true); }
    bool polyline(int n, const TsGePoint3d* v, const TsGeVector3d*, std::int64_t) const override {
        return points(n, v, false, false);
    }
    bool mesh(int rows, int columns, const TsGePoint3d* v) const override {
        if (rows <= 0 || columns <= 0 || !v) return m_draw->m_abort;
        // Vertices are stored row by row, so a row can be passed straight from the array, while a
        // column has to be gathered: with 2 rows and 3 columns, column 1 is v[1] and v[4]. A mesh
        // of a single row also sends each of its vertices as a point, since points turns a run of
        // one into a position.
        for (int r = 0; r < rows; ++r) points(columns, v + r * columns, false, false);
        for (int c = 0; c < columns; ++c) {
            TsGePoint3dArray column;
            for (int r = 0; r < rows; ++r) column.push_back(v[r * columns + c]);
            points(rows, column.data(), false, false);
        }
        return m_draw->m_abort;
    }
    bool shell(int numVertices, const TsGePoint3d* v, int faceListSize, const int* faces) const override {
        // Each face as its outline: a count, then that many vertex indexes (a negative count is a hole).
        for (int i = 0; faces && v && i < faceListSize;) {
            // The list {4,0,1,2,3,-3,4,5,6} gives two closed outlines, of four and three vertices;
            // a hole is sent like any other face, unfilled. Reading the count always advances i,
            // so a count of 0 cannot stall the loop. Indexes outside the vertex array are left
            // out, and a face cut short by the end of the list keeps the vertices it has.
            int count = std::abs(faces[i++]);
            TsGePoint3dArray outline;
            for (int k = 0; k < count && i < faceListSize; ++k, ++i)
                if (faces[i] >= 0 && faces[i] < numVertices) outline.push_back(v[faces[i]]);
            points(static_cast<int>(outline.size()), outline.data(), true, false);
        }
        return m_draw->m_abort;
    }
    // Unbounded lines have no extent to draw in a world of its own.
    bool xline(const TsGePoint3d&, const TsGePoint3d&) const override { return m_draw->m_abort; }
    bool ray(const TsGePoint3d&, const TsGePoint3d&) const override { return m_draw->m_abort; }
    bool polygon(int n, const TsGePoint3d* v, const TsGeVector3d&) const override { return points(n, v, true, true); }
    bool text(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction,
              const TsString& string, int length, bool raw, const TsGiTextStyle& style) const override {
        // Trailing blanks count towards this box. The limit applies to characters before control
        // sequences are read, so the string is cut at the same place as the measure; the sink gets
        // the sequences undecoded.
        TsGePoint2d size = style.extents(string, true, length, raw);
        TsString shown = length >= 0 && static_cast<size_t>(length) < string.length() ? string.left(static_cast<size_t>(length)) : string;
        return textBox(position, normal, direction, size.x, size.y, style.obliquingAngle(), shown, style);
    }
    bool text(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction, double length,
              double height, double oblique, const TsString& string) const override {
        // The caller gives the box's length, so nothing is measured; the sink receives a default
        // style with only the height set.
        TsGiTextStyle style;
        style.setTextSize(height);
        return textBox(position, normal, direction, length, height, oblique, string, style);
    }
    bool polyPolygon(int count, const int* numVertices, const TsGePoint3d* v) const override {
        // The offset must advance before i does, as it needs the count of the run just drawn: with
        // counts {4,3} the second run starts at v + 4.
        for (int i = 0, at = 0; i < count && numVertices && v; at += numVertices[i], ++i)
            points(numVertices[i], v + at, true, true);
        return m_draw->m_abort;
    }
    bool polyPolyline(int count, const int* numVertices, const TsGePoint3d* v) const override {
        for (int i = 0, at = 0; i < count && numVertices && v; at += numVertices[i], ++i)
            points(numVertices[i], v + at, false, false);
        return m_draw->m_abort;
    }
    bool pline(const TsDbPolyline& pl, unsigned from, unsigned numSegs) const override {
        unsigned segments = tsgiPlineSegmentCount(pl);
        if (from >= segments) return m_draw->m_abort;
        // A numSegs of 0 means up to the end, and a larger request is cut: of 5 segments, from 3
        // with numSegs 4 draws segments 3 and 4.
        unsigned end = (numSegs == 0 || from + numSegs > segments) ? segments : from + numSegs;
        for (unsigned i = from; i < end; ++i) {
            TsGeCircArc3d a;
            TsGeLineSeg3d l;
            if (tsgiPlineArcSeg(pl, i, a)) {
                arc(a);
            } else if (tsgiPlineLineSeg(pl, i, l)) {
                // A segment without length goes out as a point, not as a line that has no
                // direction.
                if (l.startPoint().isEqualTo(l.endPoint())) emit(TsGePosition3d(l.startPoint()), false);
                else emit(l, false);
            }
        }
        return m_draw->m_abort;
    }
    bool draw(const TsGiDrawable* d) const override {
        // The answer here tells whether the drawable was drawn, unlike most primitives, which
        // answer the abort flag.
        if (!d || m_draw->m_abort) return false;
        // This bounds the recursion of draw and worldDraw even when drawables contain one another
        // in a ring. Only the drawable at the limit is dropped; its parents go on drawing.
        if (m_draw->m_context->m_nesting >= kMaxNesting) {
            m_draw->m_tooDeep = true;
            return false;
        }
        // The nested drawable sets its own traits; the outer ones come back afterwards.
        TsGiTraitsStore saved = *m_draw->m_traits;
        // Raised before setAttributes, so the context already reports nesting while the drawable
        // chooses its traits. Every path from here must reach the matching decrement.
        ++m_draw->m_context->m_nesting;
        std::uint32_t flags = d->setAttributes(m_draw->m_traits.get());
        bool drawn = !(flags & kTsGiDrawableHidden);
        if (drawn) {
            m_sink->beginDrawable(*d, *m_draw->m_traits);
            d->worldDraw(m_draw);
            m_sink->endDrawable();
        }
        --m_draw->m_context->m_nesting;
        *m_draw->m_traits = saved;
        return drawn;
    }
    bool pushClipBoundary(TsGiClipBoundary*) override { return false; }
    bool rowOfDots(int count, const TsGePoint3d& start, const TsGeVector3d& step) const override {
        TsGePoint3d p = start;
        for (int i = 0; i < count; ++i, p += step) emit(TsGePosition3d(p), false);
        return m_draw->m_abort;
    }
    bool ellipticalArc(const TsGePoint3d& c, const TsGeVector3d& n, double major, double minor, double start,
                       double end, double tilt, TsGiArcType) const override {
        TsGeVector3d ax, ay;
        tiltedAxes(n, tilt, ax, ay);
        // A span of a full turn, in either direction, is set to exactly 0 to two pi, so rounding
        // leaves no gap: 1 to 1 + two pi becomes the same closed ellipse.
        if (std::fabs(std::fabs(end - start) - kTwoPi) < 1e-6) {
            start = 0.0;
            end = kTwoPi;
        }
        emit(TsGeEllipArc3d(c, ax, ay, major, minor, start, end), false);
        return m_draw->m_abort;
    }
    bool popClipBoundary() override { return false; }
    bool worldLine(const TsGePoint3d pts[2]) const override {
        // The points are already in world coordinates, so this goes straight to the sink; emit
        // would apply the model transform to them.
        m_sink->geometry(TsGeLineSeg3d(pts[0], pts[1]), *m_draw->m_traits, false);
        return m_draw->m_abort;
    }
    bool line(const TsGePoint3d& a, const TsGePoint3d& b) const override {
        emit(TsGeLineSeg3d(a, b), false);
        return m_draw->m_abort;
    }
    bool polypoint(int n, const TsGePoint3d* pts, const TsGeVector3d*, const std::int64_t*) const override {
        for (int i = 0; pts && i < n; ++i) emit(TsGePosition3d(pts[i]), false);
        return m_draw->m_abort;
    }
    bool solid(const TsGePoint3d corners[4]) const override { return points(4, corners, true, true); }
    bool edge(const std::vector<const TsGeCurve2d*>& curves) const override {
        // Curves go out one by one, unfilled and not joined into a loop; null entries are passed
        // over.
        for (const TsGeCurve2d* c : curves)
            if (c) emit(*c->curve3d().copy(), false);
        return m_draw->m_abort;
    }
    bool supportsDeviceDraw() const override { return false; }
    TsGiGeometrySink* sink() const { return m_sink; }
    bool setExtentsHint(const TsGeExtents3d&) const override { return false; }
    bool markerPoint(const TsGePoint3d&) const override { return false; }

private:
    void emit(const TsGeEntity3d& g, bool filled) const {
        // The transform changes geometry in place, so it works on a copy and leaves the caller's
        // object alone. That copy ends with this call, and the traits are the live store that
        // later primitives change, so a sink that wants to keep either must copy it.
        std::unique_ptr<TsGeEntity3d> copy = g.copy();
        copy->transformBy(m_transforms.modelToWorld());
        m_sink->geometry(*copy, *m_draw->m_traits, filled);
    }
    // A circle under a transform that is not conformal becomes an ellipse.
    bool arc(const TsGeCircArc3d& a) const {
        // The kind of curve is chosen before emit, as the copy made there keeps its class. With
        // radius 1, a uniform scale of 2 gives a circle of radius 2, while doubling x alone gives
        // an ellipse of 2 by 1.
        if (m_transforms.modelToWorld().isUniScaledOrtho()) emit(a, false);
        else emit(TsGeEllipArc3d(a), false);
        return m_draw->m_abort;
    }
    bool points(int n, const TsGePoint3d* v, bool closed, bool filled) const {
        if (n <= 0 || !v) return m_draw->m_abort;
        // A single vertex becomes a point even when closed or filled was asked for.
        if (n == 1) {
            emit(TsGePosition3d(v[0]), false);
            return m_draw->m_abort;
        }
        TsGePoint3dArray pts(v, v + n);
        // Closing repeats the first vertex only if the caller has not: a, b, c and a, b, c, a both
        // arrive as a, b, c, a.
        if (closed && !pts.front().isEqualTo(pts.back())) pts.push_back(pts.front());
        emit(TsGePolyline3d(pts), filled);
        return m_draw->m_abort;
    }
    bool textBox(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction, double length,
                 double height, double oblique, const TsString& string, const TsGiTextStyle& style) const {
        TsGeVector3d n = normal.isZeroLength() ? TsGeVector3d::kZAxis : normal.normal();
        TsGeVector3d u = direction.isZeroLength() ? n.perpVector() : direction.normal();
        TsGeVector3d up = n.crossProduct(u).normal();
        // The slant is a unit vector, so the height runs along the leaning side: height 10 at 30
        // degrees moves the top 5 along the text and about 8.66 up.
        TsGeVector3d slant = up * std::cos(oblique) + u * std::sin(oblique);
        TsGePoint3dArray box = {position, position + u * length, position + u * length + slant * height,
                                position + slant * height, position};
        // The corners are transformed after the box is complete, so an uneven scale or shear
        // distorts the box as it does other geometry.
        for (auto& p : box) p.transformBy(m_transforms.modelToWorld());
        m_sink->text(box, string, style, *m_draw->m_traits);
        return m_draw->m_abort;
    }

    TsGiWorldDrawImp* m_draw;
    TsGiGeometrySink* m_sink;
};

// ---- the world draw ----

TsGiWorldDrawImp::TsGiWorldDrawImp(TsGiGeometrySink* sink, TsDbDatabase* db)
    : m_context(std::make_unique<Context>(db)), m_traits(std::make_unique<TsGiTraitsStore>()),
      m_geometry(std::make_unique<Geometry>(this, sink)) {
    // The store keeps a plain pointer; the context belongs to this object, which also owns the
    // store.
    m_traits->setContext(m_context.get());
}

// Defined here because Geometry and Context are complete types only in this file, and destroying
// their unique_ptr needs that.
TsGiWorldDrawImp::~TsGiWorldDrawImp() = default;

bool TsGiWorldDrawImp::drawTopLevel(const TsGiDrawable* drawable) {
    // Null and hidden drawables count as done. Unlike Geometry::draw, this neither restores the
    // traits afterwards nor raises the nesting count.
    if (!drawable) return true;
    std::uint32_t flags = drawable->setAttributes(m_traits.get());
    if (flags & kTsGiDrawableHidden) return true;
    m_geometry->sink()->beginDrawable(*drawable, *m_traits);
    bool done = drawable->worldDraw(this);
    m_geometry->sink()->endDrawable();
    return done;
}

const TsGiModelTransformStack& TsGiWorldDrawImp::transforms() const { return m_geometry->m_transforms; }
TsGiSubEntityTraits* TsGiWorldDrawImp::subEntityTraits() const { return m_traits.get(); }
TsGiGeometry* TsGiWorldDrawImp::rawGeometry() const { return m_geometry.get(); }
std::uint32_t TsGiWorldDrawImp::numberOfIsolines() const {
    // Without a database there is no setting to read, and 4 is used.
    return m_context->m_db ? static_cast<std::uint32_t>(m_context->m_db->isolines()) : 4u;
}
TsGiContext* TsGiWorldDrawImp::context() const { return m_context.get(); }
TsGiWorldGeometry* TsGiWorldDrawImp::geometry() const { return m_geometry.get(); }
