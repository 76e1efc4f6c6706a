/*
 * Turns the nodes of a draw graph into calls on a painter, in two-dimensional image coordinates.
 * visit opens a level of traits and asks the reactor, and exportWorker brackets the node's
 * geometry and its children in a painter group. Each geometry is tested for finite numbers,
 * cropped if a clip rectangle is set, and rendered back into this object, whose renderer methods
 * convert it and call the painter. Cropping intersects a curve with the four rectangle edges, cuts
 * it at the points found and keeps the runs whose middle lies inside.
 */
#include "tsblock/drawgraph/export_access.h"

#include <algorithm>
#include <cmath>

namespace TSDG {

// Used both to find the border points and to look them up on the curve again, so the two steps
// judge a point alike.
const TsGeTol kCropTol(1e-6, 1e-6);

namespace {

// An absolute bound that is applied to curve parameters, angles included, as well as to z
// coordinates.
constexpr double kNear = 1e-6;

// A NaN difference fails both comparisons and so counts as not near.
bool isNear(double a, double b) {
    double d = a - b;
    return d > -kNear && d < kNear;
}

// The sign that makes an arc about +z reach the painter with negated angles.
double arcSign(const TsGeVector3d& unitNormal) { return -unitNormal.dotProduct(TsGeVector3d::kZAxis); }

// Only x and y take part in the clipping tests; z is dropped.
struct Box {
    double x0, y0, x1, y1;
};

Box box2d(const TsGeExtents3d& e) { return {e.minPoint().x, e.minPoint().y, e.maxPoint().x, e.maxPoint().y}; }

// Borders count as inside, so two equal boxes lie inside each other.
bool inside(const Box& a, const Box& b) { return b.x0 <= a.x0 && a.x1 <= b.x1 && b.y0 <= a.y0 && a.y1 <= b.y1; }

// True only for a partial overlap. With a spanning 0 to 10 both ways, a b from 5 to 15 overlaps
// it, while a b from 10 to 20 only touches and does not, because the comparisons are strict.
// Containment either way is excluded and left to the caller.
bool overlapping(const Box& a, const Box& b) {
    bool crosses = a.x1 > b.x0 && a.x0 < b.x1 && a.y1 > b.y0 && a.y0 < b.y1;
    return crosses && !inside(a, b) && !inside(b, a);
}

// Needs p1 to be the lower left corner and p2 the upper right one; the border belongs to the
// rectangle.
bool inRect(const TsGePoint3d& q, const TsGePoint3d& p1, const TsGePoint3d& p2) {
    return p1.x <= q.x && q.x <= p2.x && p1.y <= q.y && q.y <= p2.y;
}

template <class Curve>
std::unique_ptr<Curve> asCurve(std::unique_ptr<TsGeCurve3d> piece) {
    // Ownership moves only after the cast has succeeded. A piece of another type stays with the
    // parameter, is destroyed with it, and null is returned.
    if (auto* c = dynamic_cast<Curve*>(piece.get())) {
        piece.release();
        return std::unique_ptr<Curve>(c);
    }
    return nullptr;
}


// Finds any number of a geometry that is not finite: such a geometry has no place in a picture,
// and painted it would land at some arbitrary pixel or take the whole picture with it.
class FiniteCheck : public TsDrawGeometryRenderer {
public:
    // Once false it stays false, because every check is combined with the result so far; a new
    // geometry therefore needs a new object.
    bool finite = true;
    void line(const TsGePoint3d& a, const TsGePoint3d& b) override { check(a), check(b); }
    void polyline(const TsGePoint3dArray& points) override { check(points); }
    void circle(const TsGePoint3d& c, double r, const TsGeVector3d& n) override { check(c), check(r), check(n); }
    void circularArc(const TsGePoint3d& c, double r, const TsGeVector3d& n, const TsGeVector3d& ref, double a,
                     double b) override {
        check(c), check(r), check(n), check(ref), check(a), check(b);
    }
    void ellipse(const TsGePoint3d& c, const TsGeVector3d& major, const TsGeVector3d& minor, double ra,
                 double rb) override {
        check(c), check(major), check(minor), check(ra), check(rb);
    }
    void ellipticalArc(const TsGePoint3d& c, const TsGeVector3d& major, const TsGeVector3d& minor, double ra, double rb,
                       double a, double b) override {
        check(c), check(major), check(minor), check(ra), check(rb), check(a), check(b);
    }
    // Degree and periodicity are not numbers that can be infinite or NaN, so only knots, control
    // points and weights are looked at.
    void nurbCurve(int, const TsGeKnotVector& knots, const TsGePoint3dArray& controls, const TsGeDoubleArray& weights,
                   bool) override {
        for (double k : knots.asVector()) check(k);
        check(controls);
        for (double w : weights) check(w);
    }
    void text(const TsGePoint3dArray& corners, const TsGeVector3d& direction, const TsString&,
              const TsGiTextStyle*) override {
        check(corners), check(direction);
    }
    void point(const TsGePoint3d& p) override { check(p); }
    void edge(const TsGeCurve2dList&) override {}  // paints nothing

private:
    void check(double v) { finite = finite && std::isfinite(v); }
    void check(const TsGePoint3d& p) { check(p.x), check(p.y), check(p.z); }
    void check(const TsGeVector3d& v) { check(v.x), check(v.y), check(v.z); }
    void check(const TsGePoint3dArray& points) {
        for (const auto& p : points) check(p);
    }
};

}  // namespace

// ---- the node walk ----

TsDrawGraphExporterAccess::TsDrawGraphExporterAccess(TsDrawGraphPainter* painter, const TsGeMatrix2d* matrix,
                                                     const TsGeExtents3d* clip, TsDrawGraphExportReactor* reactor)
    : m_painter(painter), m_matrix(matrix), m_clip(clip), m_reactor(reactor) {}

// Returns true for a filtered node too, so the result does not tell whether the node was painted.
bool TsDrawGraphExporterAccess::visit(const TsDrawGraphNode* node) {
    // A deque keeps references to its other elements valid when one is added or removed at the
    // back. The outer exportWorker calls rely on this: they hold a pointer to their own traits
    // while children push and pop theirs.
    m_traits.emplace_back();
    // Pops the level on every way out, by the filter's early return or by an exception as well.
    struct Pop {
        std::deque<TsDrawGraphExportTraitsImp>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{m_traits};
    // A refused node goes with its whole subtree, since the children are reached only through
    // exportWorker. The reactor gets the node's fresh traits to fill in, and the painter sees them
    // afterwards.
    if (m_reactor && !m_reactor->filterNode(node, &m_traits.back())) return true;
    return exportWorker(node);
}

bool TsDrawGraphExporterAccess::exportWorker(const TsDrawGraphNode* node) {
    const TsDrawGraphExportTraits* traits = topTraits();
    m_painter->beginGroup(node, traits);
    // Closes the group on every way out, after the children have been painted, so groups nest as
    // nodes do. It stands after beginGroup: if that throws, no endGroup follows.
    struct End {
        TsDrawGraphPainter* painter;
        const TsDrawGraphNode* node;
        const TsDrawGraphExportTraits* traits;
        ~End() { painter->endGroup(node, traits); }
    } end{m_painter, node, traits};
    node->visitGeometry(false, 0xFF, [this](const TsDrawGeometry* g) {
        // Done before cropping, which compares extents and would get no usable answer from NaN. A
        // geometry that fails is left out and noted in m_allFinite, and the rest of the node goes
        // on.
        FiniteCheck check;
        g->render(check);
        if (!check.finite) {
            m_allFinite = false;
            return true;
        }
        if (m_clip) {
            // Null means that nothing of the geometry lies within the rectangle. The piece may
            // merely point at g, so it is used at once and not kept.
            std::shared_ptr<const TsDrawGeometry> piece = cropToClipRect(g, *m_clip);
            if (piece) piece->render(*this);
        } else {
            g->render(*this);
        }
        return true;
    });
    node->visitChildren([this](const TsDrawGraphNode* child) {
        // Goes through visit rather than exportWorker, so that each child gets its own traits and
        // its own question to the reactor.
        visit(child);
        return false;
    });
    return true;
}

// ---- conversions ----

TsGePoint2d TsDrawGraphExporterAccess::toImage(const TsGePoint3d& p) const {
    // Dropping z projects the drawing onto its xy plane; without a matrix drawing coordinates are
    // image coordinates.
    TsGePoint2d q(p.x, p.y);
    if (m_matrix) q.transformBy(*m_matrix);
    return q;
}

// Separate from the point conversion because a direction must not pick up the matrix's
// translation.
TsGeVector2d TsDrawGraphExporterAccess::toImage(const TsGeVector3d& v) const {
    TsGeVector2d w(v.x, v.y);
    if (m_matrix) w.transformBy(*m_matrix);
    return w;
}

TsGePoint2dArray TsDrawGraphExporterAccess::toImage(const TsGePoint3dArray& points) const {
    TsGePoint2dArray out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(toImage(p));
    return out;
}

// A length has no direction, so it can only take the matrix's single scale factor: a radius of 5
// under a scale of 2 becomes 10.
double TsDrawGraphExporterAccess::toImage(double length) const { return m_matrix ? length * m_matrix->scale() : length; }

// ---- the renderer ----

void TsDrawGraphExporterAccess::line(const TsGePoint3d& start, const TsGePoint3d& end) {
    m_painter->line(toImage(start), toImage(end), topTraits());
}

void TsDrawGraphExporterAccess::polyline(const TsGePoint3dArray& points) {
    m_painter->polyline(toImage(points), topTraits());
}

void TsDrawGraphExporterAccess::circle(const TsGePoint3d& center, double radius, const TsGeVector3d&) {
    m_painter->circle(toImage(center), toImage(radius), topTraits());
}

void TsDrawGraphExporterAccess::circularArc(const TsGePoint3d& center, double radius, const TsGeVector3d& normal,
                                            const TsGeVector3d& refVec, double startAngle, double endAngle) {
    // About +z the sign is -1, so an arc from 0.5 to 1.5 reaches the painter as -0.5 to -1.5;
    // about -z the angles stay as they are. The angles count from the reference vector, whose
    // direction in the image is passed separately.
    double s = arcSign(normal);
    m_painter->circularArc(toImage(center), toImage(radius), toImage(refVec).angle(), s * startAngle, s * endAngle,
                           topTraits());
}

void TsDrawGraphExporterAccess::ellipse(const TsGePoint3d& center, const TsGeVector3d& majorAxis, const TsGeVector3d&,
                                        double majorRadius, double minorRadius) {
    m_painter->ellipse(toImage(center), toImage(majorRadius), toImage(minorRadius), toImage(majorAxis).angle(),
                       topTraits());
}

void TsDrawGraphExporterAccess::ellipticalArc(const TsGePoint3d& center, const TsGeVector3d& majorAxis,
                                              const TsGeVector3d& minorAxis, double majorRadius, double minorRadius,
                                              double startAngle, double endAngle) {
    // No normal is passed for an elliptical arc, so it is derived from the axes. They are
    // normalised first, which keeps their lengths out of the product.
    TsGeVector3d n = majorAxis.normal().crossProduct(minorAxis.normal()).normal();
    double s = arcSign(n);
    m_painter->ellipticalArc(toImage(center), toImage(majorRadius), toImage(minorRadius), toImage(majorAxis).angle(),
                             s * startAngle, s * endAngle, topTraits());
}

void TsDrawGraphExporterAccess::nurbCurve(int degree, const TsGeKnotVector& knots,
                                          const TsGePoint3dArray& controlPoints, const TsGeDoubleArray& weights,
                                          bool periodic) {
    // Transforming the control points is enough: a NURBS curve follows an affine map of them, with
    // knots and weights unchanged.
    m_painter->nurbCurve(degree, knots, toImage(controlPoints), weights, periodic, topTraits());
}

void TsDrawGraphExporterAccess::text(const TsGePoint3dArray& corners, const TsGeVector3d& direction,
                                     const TsString& text, const TsGiTextStyle* style) {
    m_painter->text(toImage(corners), toImage(direction), text, style, topTraits());
}

void TsDrawGraphExporterAccess::point(const TsGePoint3d& point) { m_painter->point(toImage(point), topTraits()); }

// Edges reach no painter call, which is why FiniteCheck has nothing to test in them either.
void TsDrawGraphExporterAccess::edge(const TsGeCurve2dList&) {}

// ---- cropping ----

std::shared_ptr<const TsDrawGeometry> cropToClipRect(const TsDrawGeometry* geometry, const TsGeExtents3d& rect) {
    // Decides by bounding boxes. For a rectangle from 0 to 10 both ways, a geometry spanning 2 to
    // 5 is returned as it is, one spanning -5 to 5 is cut, and one spanning 12 to 20 gives null.
    if (!geometry) return nullptr;
    Box e = box2d(geometry->extents()), r = box2d(rect);
    // The empty deleter makes this a plain alias: the result is valid only as long as the geometry
    // passed in.
    if (inside(e, r)) return std::shared_ptr<const TsDrawGeometry>(geometry, [](const TsDrawGeometry*) {});
    // A box around the whole rectangle says nothing yet, since a large circle may pass through the
    // rectangle or run around it; the crop finds out. A rectangle without width or height is not
    // tried there.
    if (overlapping(e, r) || (inside(r, e) && r.x1 > r.x0 && r.y1 > r.y0))
        return cropGeometry(*geometry, TsGePoint3d(r.x0, r.y0, 0.0), TsGePoint3d(r.x1, r.y1, 0.0));
    return nullptr;
}

namespace {

// One geometry for the pieces: the piece itself, or a group of them.
template <class Geometry, class Curve>
TsDrawGeometryPtr geometryOf(std::vector<std::unique_ptr<Curve>> pieces) {
    // Null rather than an empty group, so that the caller has a single test for nothing left.
    if (pieces.empty()) return nullptr;
    if (pieces.size() == 1) return std::make_shared<Geometry>(*pieces.front());
    auto group = std::make_shared<TsDrawGroup>();
    for (const auto& piece : pieces) group->append(std::make_shared<Geometry>(*piece));
    return group;
}

}  // namespace

// Picks the curve type by the type code, on which the static casts rely. A kind without a case
// here is not cut and gives null; cropToClipRect has already returned one that lies wholly inside.
TsDrawGeometryPtr cropGeometry(const TsDrawGeometry& g, const TsGePoint3d& p1, const TsGePoint3d& p2) {
    switch (g.typeCodeOf()) {
    case kDrawLine: {
        // A segment meets a rectangle in one piece at most.
        auto pieces = cropByRectangleImp(static_cast<const TsDrawLine&>(g).curve(), p1, p2);
        if (pieces.empty()) return nullptr;
        return std::make_shared<TsDrawLine>(pieces.front()->startPoint(), pieces.front()->endPoint());
    }
    // Cutting a circle leaves arcs, so the result has another geometry type than the input; the
    // same goes for an ellipse.
    case kDrawCircle:
        return geometryOf<TsDrawCircularArc>(cropByRectangleImp(static_cast<const TsDrawCircle&>(g).curve(), p1, p2));
    case kDrawCircularArc:
        return geometryOf<TsDrawCircularArc>(cropByRectangleImp(static_cast<const TsDrawCircularArc&>(g).curve(), p1, p2));
    case kDrawEllipse:
        return geometryOf<TsDrawEllipticalArc>(cropByRectangleImp(static_cast<const TsDrawEllipse&>(g).curve(), p1, p2));
    case kDrawEllipticalArc:
        return geometryOf<TsDrawEllipticalArc>(
            cropByRectangleImp(static_cast<const TsDrawEllipticalArc&>(g).curve(), p1, p2));
    case kDrawNurbCurve:
        return geometryOf<TsDrawNurbCurve>(cropByRectangleImp(static_cast<const TsDrawNurbCurve&>(g).curve(), p1, p2));
    default:
        return nullptr;
    }
}

// Gathers the border points of all four edges in one array. A curve through a corner may be
// reported by both edges that meet there; cropImp drops the repeat.
void collectEdgeIntersections(const TsGeCurve3d& curve, const TsGePoint3d& p1, const TsGePoint3d& p2,
                              TsGePoint3dArray& points) {
    const double z = p1.z;
    const TsGeLineSeg3d edges[4] = {
        TsGeLineSeg3d(TsGePoint3d(p1.x, p1.y, z), TsGePoint3d(p2.x, p1.y, z)),  // bottom
        TsGeLineSeg3d(TsGePoint3d(p2.x, p1.y, z), TsGePoint3d(p2.x, p2.y, z)),  // right
        TsGeLineSeg3d(TsGePoint3d(p2.x, p2.y, z), TsGePoint3d(p1.x, p2.y, z)),  // top
        TsGeLineSeg3d(TsGePoint3d(p1.x, p2.y, z), TsGePoint3d(p1.x, p1.y, z)),  // left
    };
    // Intersects as seen along z, so a curve at another height than the rectangle is still found.
    for (const auto& edge : edges) curve.projIntersectWith(edge, TsGeVector3d::kZAxis, points, kCropTol);
}

// Gives a point a hundredth of the piece's interval away from the end at which p lies: for an
// interval from 0 to 2 and p at 2 it is the point at 1.98. If p is not on the piece, or not at one
// of its ends, the answer is false and sample is untouched.
bool samplePieceNearSplit(const TsGeCurve3d& piece, const TsGePoint3d& p, TsGePoint3d& sample) {
    double t;
    if (!piece.isOn(p, t, kCropTol)) return false;
    TsGeInterval iv = piece.interval();
    double lo = iv.lowerBound(), hi = iv.upperBound(), step = (hi - lo) / 100.0;
    if (isNear(t, hi)) sample = piece.evalPoint(t - step);
    else if (isNear(t, lo)) sample = piece.evalPoint(t + step);
    else return false;
    return true;
}

template <class Curve>
std::vector<std::unique_ptr<Curve>> cropByRectangleImp(const Curve& curve, const TsGePoint3d& p1,
                                                       const TsGePoint3d& p2) {
    // The rectangle must lie at one height; corners at different z give no pieces.
    if (!isNear(p1.z, p2.z)) return {};
    TsGePoint3dArray points;
    collectEdgeIntersections(curve, p1, p2, points);
    // A curve that meets no border lies wholly inside or wholly outside. cropToClipRect has
    // already kept the first kind, so nothing is left to return.
    if (points.empty()) return {};
    return cropImp(curve, points, p1, p2);
}

namespace {

// The curve between two parameters of its interval. A split may give its pieces parameters of their
// own (a segment's run from 0 to 1), so the second cut is found by its point.
template <class Curve>
std::unique_ptr<Curve> subCurve(const Curve& curve, double from, double to) {
    auto c = std::make_unique<Curve>(curve);
    const TsGeInterval iv = curve.interval();
    // The upper cut is made first, while c is still an untouched copy and `to` is a valid
    // parameter of it. A cut at the very end of the interval is skipped, as it would split off a
    // piece without length.
    if (iv.upperBound() - to > kNear) {
        std::unique_ptr<TsGeCurve3d> before, after;
        c->getSplitCurves(to, before, after);
        // If the split yields no piece of this type, the curve stays uncut at this end.
        if (auto b = asCurve<Curve>(std::move(before))) c = std::move(b);
    }
    if (from - iv.lowerBound() > kNear) {
        std::unique_ptr<TsGeCurve3d> before, after;
        // The point is evaluated on the original curve, because `from` is a parameter of that one
        // and not necessarily of the shortened copy.
        c->getSplitCurves(c->paramOf(curve.evalPoint(from)), before, after);
        if (auto a = asCurve<Curve>(std::move(after))) c = std::move(a);
    }
    return c;
}

// The piece of a closed circle or ellipse that runs from `from` through its end and on from its
// start to `to`; null for a curve that is not closed or has no such form.
template <class Curve>
std::unique_ptr<Curve> wrappedPiece(const Curve&, double, double) {
    return nullptr;
}
template <>
std::unique_ptr<TsGeCircArc3d> wrappedPiece(const TsGeCircArc3d& c, double from, double to) {
    if (!c.isClosed()) return nullptr;
    auto piece = std::make_unique<TsGeCircArc3d>(c);
    // The end angle is moved on by one full turn so that it lies after the start: for a circle
    // from 0 to 6.28, a piece from 5 through the seam to 1 runs from 5 to 7.28.
    piece->set(c.center(), c.normal(), c.refVec(), c.radius(), from, to + (c.endAng() - c.startAng()));
    return piece;
}
template <>
std::unique_ptr<TsGeEllipArc3d> wrappedPiece(const TsGeEllipArc3d& c, double from, double to) {
    if (!c.isClosed()) return nullptr;
    auto piece = std::make_unique<TsGeEllipArc3d>(c);
    // Same shift by the full interval as for the circle, with both axes and radii kept.
    piece->set(c.center(), c.majorAxis(), c.minorAxis(), c.majorRadius(), c.minorRadius(), from,
               to + (c.endAng() - c.startAng()));
    return piece;
}

}  // namespace

// Cuts the curve at every border point that lies inside its interval and keeps every run between
// two cuts whose middle lies inside the rectangle: a curve that enters the rectangle several times
// keeps each of its pieces, and a closed one whose start lies inside keeps the piece through it
// whole.
template <class Curve>
std::vector<std::unique_ptr<Curve>> cropImp(const Curve& curve, const TsGePoint3dArray& points, const TsGePoint3d& p1,
                                            const TsGePoint3d& p2) {
    const TsGeInterval iv = curve.interval();
    const double lo = iv.lowerBound(), hi = iv.upperBound();
    std::vector<double> cuts;
    for (const TsGePoint3d& p : points) {
        double t;
        // Points at the curve's own ends are no cuts: lo and hi bound the runs anyway.
        if (curve.isOn(p, t, kCropTol) && t - lo > kNear && hi - t > kNear) cuts.push_back(t);
    }
    if (cuts.empty()) return {};
    std::sort(cuts.begin(), cuts.end());
    // The bounds start at exactly lo and end at exactly hi, on which the equality tests for a
    // closed curve below depend. Cuts closer together than kNear become one, as when two edges
    // report the same corner.
    std::vector<double> bounds{lo};
    for (double t : cuts)
        if (t - bounds.back() > kNear) bounds.push_back(t);
    if (hi - bounds.back() > kNear) bounds.push_back(hi);
    else bounds.back() = hi;

    struct Run {
        double from, to;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double a = bounds[i], b = bounds[i + 1];
        // The middle decides because both ends of a run may lie on the border itself. For a
        // segment with cuts at 0.25 and 0.75 the middles are 0.125, 0.5 and 0.875, and only the
        // run between the cuts is kept.
        if (!inRect(curve.evalPoint((a + b) / 2), p1, p2)) continue;
        // Exact equality is right here: both values come from the same entry of bounds.
        if (!runs.empty() && runs.back().to == a) runs.back().to = b;  // only a touch between them
        else runs.push_back({a, b});
    }
    std::vector<std::unique_ptr<Curve>> pieces;
    // On a closed curve lo and hi are the same point, so a first run from lo and a last run to hi
    // are one piece seen in two halves. At least two runs are needed, because both are removed
    // once joined. For an open curve wrappedPiece gives null and the runs stay separate.
    if (runs.size() >= 2 && runs.front().from == lo && runs.back().to == hi) {
        if (auto whole = wrappedPiece(curve, runs.back().from, runs.front().to)) {
            pieces.push_back(std::move(whole));
            runs.erase(runs.begin());
            runs.pop_back();
        }
    }
    for (const Run& r : runs) pieces.push_back(subCurve(curve, r.from, r.to));
    return pieces;
}

// The templates are defined in this file only, so these instantiations decide which curve types
// other files can link against. A new curve type needs a line here and one among those for
// cropImp.
template std::vector<std::unique_ptr<TsGeLineSeg3d>> cropByRectangleImp(const TsGeLineSeg3d&, const TsGePoint3d&,
                                                                         const TsGePoint3d&);
template std::vector<std::unique_ptr<TsGeCircArc3d>> cropByRectangleImp(const TsGeCircArc3d&, const TsGePoint3d&,
                                                                         const TsGePoint3d&);
template std::vector<std::unique_ptr<TsGeEllipArc3d>> cropByRectangleImp(const TsGeEllipArc3d&, const TsGePoint3d&,
                                                                          const TsGePoint3d&);
template std::vector<std::unique_ptr<TsGeNurbCurve3d>> cropByRectangleImp(const TsGeNurbCurve3d&, const TsGePoint3d&,
                                                                           const TsGePoint3d&);
template std::vector<std::unique_ptr<TsGeLineSeg3d>> cropImp(const TsGeLineSeg3d&, const TsGePoint3dArray&,
                                                              const TsGePoint3d&, const TsGePoint3d&);
template std::vector<std::unique_ptr<TsGeCircArc3d>> cropImp(const TsGeCircArc3d&, const TsGePoint3dArray&,
                                                              const TsGePoint3d&, const TsGePoint3d&);
template std::vector<std::unique_ptr<TsGeEllipArc3d>> cropImp(const TsGeEllipArc3d&, const TsGePoint3dArray&,
                                                               const TsGePoint3d&, const TsGePoint3d&);
template std::vector<std::unique_ptr<TsGeNurbCurve3d>> cropImp(const TsGeNurbCurve3d&, const TsGePoint3dArray&,
                                                                const TsGePoint3d&, const TsGePoint3d&);

}  // namespace TSDG
