/*
 * Gives the drawing kinds (group, curves, point, edge, text) their derived properties and lets
 * each describe itself to a renderer. A property getter goes through getOrCompute, which asks the
 * leaf class or another property for the value on first use and keeps it in an atomic cell of the
 * object. Some properties build on others: vertices lead to the bounding circle and the feature
 * vector, and these lead to position and incarnation. The hashes behind code() are built so that
 * the direction in which a line, arc or sampled curve runs does not matter.
 */
#include "tsblock/drawgraph/geometry.h"

#include "tsblock/drawgraph/measures.h"
#include "tsblock/drawgraph/shape_hash.h"

namespace TSDG {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Folds from left to right, so the order of the values can matter. A single value comes back
// unchanged and an empty list gives 0.
std::uint64_t fold(const std::vector<std::uint64_t>& values) {
    if (values.empty()) return 0;
    std::uint64_t acc = values[0];
    for (size_t j = 1; j < values.size(); ++j) acc = hashCombine(acc, values[j]);
    return acc;
}

// Direction-free hash of a run of samples: every neighbouring pair enters both ways round.
std::uint64_t sampleSum(const TsGePoint3dArray& p) {
    // The sum wraps modulo 2^64 and does not depend on the order of its terms. Points A, B, C add
    // the pairs AB, BA, BC, CB, and C, B, A add the same four. Fewer than two points give 0.
    std::uint64_t s = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        std::uint64_t a = hashPoint(p[i]), b = hashPoint(p[i - 1]);
        s += hashCombine(a, b) + hashCombine(b, a);
    }
    return s;
}

std::uint64_t chain(const TsGePoint3d& a, const TsGePoint3d& b, const TsGePoint3d& c) {
    return hashCombine(hashCombine(hashPoint(a), hashPoint(b)), hashPoint(c));
}

// Hashes start, middle and end in both directions, so a reversed arc gives the same sum. The
// middle point is needed to tell apart arcs that share their ends: from (1,0) to (-1,0) about the
// origin, the upper half passes (0,1) and the lower half (0,-1).
std::uint64_t arcSum(const TsGeCurve3d& curve) {
    TsGeInterval iv = curve.interval();
    TsGePoint3d s = curve.startPoint(), e = curve.endPoint();
    TsGePoint3d m = curve.evalPoint((iv.lowerBound() + iv.upperBound()) / 2);
    return chain(s, m, e) + chain(e, m, s);
}

void samples(const TsGeCurve3d& curve, TsGePoint3dArray& v) { curve.getSamplePoints(kSamplesPerCurve, v); }

// Lifts the samples to z = 0 so that flat curves can use the same point hashing and averaging as
// the 3D kinds.
TsGePoint3dArray samples2d(const TsGeCurve2d& curve) {
    TsGePoint2dArray pts;
    curve.getSamplePoints(kSamplesPerCurve, pts);
    TsGePoint3dArray out;
    out.reserve(pts.size());
    for (const auto& p : pts) out.emplace_back(p.x, p.y, 0.0);
    return out;
}

}  // namespace

double curveLength(const TsGeCurve3d& curve) {
    TsGeInterval iv = curve.interval();
    iv.setTolerance(kLengthIntervalTol);
    return curve.length(iv.lowerBound(), iv.upperBound(), TsGeContext::gTol.equalPoint());
}

TsGeExtents3d curveExtents(const TsGeCurve3d& curve) { return curve.boundBlock(); }

void curveVertices(const TsGeCurve3d& curve, TsGePoint3dArray& vertices) { samples(curve, vertices); }

// Lists the same kinds as the explicit instantiations at the end of the file; a new kind has to be
// added in both places.
bool isKnownGeometryCode(int code) {
    switch (code) {
    case kDrawGroup:
    case kDrawLine:
    case kDrawCircle:
    case kDrawCircularArc:
    case kDrawEllipse:
    case kDrawEllipticalArc:
    case kDrawPoint:
    case kDrawNurbCurve:
    case kDrawEdge:
    case kDrawText:
        return true;
    default:
        return false;
    }
}

// ---- the compute-once protocol and the properties every kind shares ----

template <class Leaf, int Code>
TsDrawGeometryImp<Leaf, Code>::~TsDrawGeometryImp() {
    // A cell that was never computed holds null, which delete accepts. No lock is taken, so no
    // other thread may still be using the object, and references handed out by the getters end
    // here.
    delete m_code.load();
    delete m_incarnation.load();
    delete m_position.load();
    delete m_origin.load();
    delete m_feature.load();
    delete m_boundingCircle.load();
    delete m_extents.load();
    delete m_vertices.load();
    delete m_length.load();
}

// Returns the cached value, computing it on first use. Several threads may compute the same
// property at once, but all of them get the one stored value, and a filled cell is not replaced
// here, so the returned reference stays valid.
template <class Leaf, int Code>
template <class T, class Compute>
const T& TsDrawGeometryImp<Leaf, Code>::getOrCompute(std::atomic<T*>& cell, Compute&& compute) const {
    if (T* v = cell.load(std::memory_order_acquire)) return *v;
    // Computed outside the lock, so that a computation may read other properties of this object.
    auto fresh = std::make_unique<T>();
    // The value starts out value-initialised. The leaf functions that append vertices or extend
    // extents rely on this and do not clear it first.
    compute(*fresh);
    // Counts computations, not stored values: a thread that loses the race below is counted too.
    ++m_computed;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Loaded again because another thread may have filled the cell since the unlocked check at the
    // top.
    T* current = cell.load(std::memory_order_acquire);
    if (!current) {  // the first writer wins; a later one's value is freed with `fresh`
        current = fresh.release();
        // The release store pairs with the acquire load of the unlocked check, so a thread that
        // sees the pointer also sees the finished value.
        cell.store(current, std::memory_order_release);
    }
    return *current;
}

// Mixed into the hashes so that two kinds with equal numbers, such as a circle and an arc, start
// from different values.
template <class Leaf, int Code>
std::uint64_t TsDrawGeometryImp<Leaf, Code>::kindHash() {
    return fnv1a64Of32(static_cast<std::uint32_t>(Code));
}

template <class Leaf, int Code>
const TsGeExtents3d& TsDrawGeometryImp<Leaf, Code>::extents() const {
    return getOrCompute(m_extents, [this](TsGeExtents3d& e) { leaf().computeExtents(e); });
}

template <class Leaf, int Code>
const TsGePoint3dArray& TsDrawGeometryImp<Leaf, Code>::vertices() const {
    return getOrCompute(m_vertices, [this](TsGePoint3dArray& v) { leaf().computeVertices(v); });
}

template <class Leaf, int Code>
double TsDrawGeometryImp<Leaf, Code>::length() const {
    return getOrCompute(m_length, [this](double& l) { leaf().computeLength(l); });
}

template <class Leaf, int Code>
const TsGePoint3d& TsDrawGeometryImp<Leaf, Code>::origin() const {
    return getOrCompute(m_origin, [this](TsGePoint3d& o) { leaf().computeOrigin(o); });
}

template <class Leaf, int Code>
std::uint64_t TsDrawGeometryImp<Leaf, Code>::code() const {
    return getOrCompute(m_code, [this](std::uint64_t& c) { leaf().computeCode(c); });
}

// Encloses the vertices. For edges and text these are sample points, so the circle fits the
// samples and not the exact curve.
template <class Leaf, int Code>
const TsGeCircArc3d& TsDrawGeometryImp<Leaf, Code>::boundingCircle() const {
    return getOrCompute(m_boundingCircle, [this](TsGeCircArc3d& c) { minimalEnclosingCircle(vertices(), c); });
}

// The centre of the bounding circle, which need not be the origin(): an arc's origin is the centre
// of its own circle, however short the arc is.
template <class Leaf, int Code>
const TsGePoint3d& TsDrawGeometryImp<Leaf, Code>::position() const {
    return getOrCompute(m_position, [this](TsGePoint3d& p) { p = boundingCircle().center(); });
}

template <class Leaf, int Code>
const TsGeVector3d& TsDrawGeometryImp<Leaf, Code>::feature() const {
    return getOrCompute(m_feature, [this](TsGeVector3d& f) { f = principalComponents(vertices()); });
}

template <class Leaf, int Code>
std::uint64_t TsDrawGeometryImp<Leaf, Code>::incarnation() const {
    return getOrCompute(m_incarnation, [this](std::uint64_t& h) {
        double r = boundingRadius();
        // Dividing by the squared radius takes the size out of a feature that grows with the
        // square of the size. Radius 2 gives s = 0.25 and turns (8,4,0) into (2,1,0); at double
        // size, radius 4 gives s = 0.0625 and turns (32,16,0) into the same (2,1,0). A radius
        // within 1e-5 of zero gives s = 0 instead of a division by almost nothing.
        double s = (r > -1e-5 && r < 1e-5) ? 0.0 : (1.0 / r) * (1.0 / r);
        TsGeVector3d v = feature();
        h = hashCombine(kindHash(), hashPoint(v.x * s, v.y * s, v.z * s));
    });
}

// ---- group ----

void TsDrawGroup::render(TsDrawGeometryRenderer& renderer) const {
    // The renderer gets the members' own calls in member order and is told nothing of the group.
    // Members are used without a null check, here and in the methods below, so none may be null.
    for (const auto& m : m_members) m->render(renderer);
}

void TsDrawGroup::transformBy(const TsGeMatrix3d& m) {
    for (const auto& g : m_members) g->transformBy(m);
}

// An empty group leaves the extents as they were default-constructed.
void TsDrawGroup::computeExtents(TsGeExtents3d& e) const {
    for (const auto& m : m_members) e.addExt(m->extents());
}

void TsDrawGroup::computeVertices(TsGePoint3dArray& v) const {
    // Only an estimate: a member that is itself a group or an edge can bring more points, a point
    // member brings one.
    v.reserve(m_members.size() * kSamplesPerCurve);
    for (const auto& m : m_members) {
        const TsGePoint3dArray& mv = m->vertices();
        v.insert(v.end(), mv.begin(), mv.end());
    }
}

void TsDrawGroup::computeLength(double& l) const {
    l = 0;
    for (const auto& m : m_members) l += m->length();
}

// Every member counts the same, whatever its length: origins (0,0,0) and (4,2,0) give (2,1,0).
void TsDrawGroup::computeOrigin(TsGePoint3d& o) const {
    TsGePoint3dArray origins;
    origins.reserve(m_members.size());
    for (const auto& m : m_members) origins.push_back(m->origin());
    o = meanPoint(origins);  // the world origin for an empty group
}

// The group's own kind hash does not enter, so a group of one member has that member's code, and
// an empty group has code 0.
void TsDrawGroup::computeCode(std::uint64_t& c) const {
    std::vector<std::uint64_t> codes;
    codes.reserve(m_members.size());
    for (const auto& m : m_members) codes.push_back(m->code());
    c = fold(codes);
}

// ---- line ----

void TsDrawLine::render(TsDrawGeometryRenderer& r) const { r.line(m_curve.startPoint(), m_curve.endPoint()); }
void TsDrawLine::computeOrigin(TsGePoint3d& o) const {
    TsGePoint3d s = m_curve.startPoint(), e = m_curve.endPoint();
    o = s + (e - s) * 0.5;
}
// Adding both orders of the two end hashes makes the code the same when start and end are swapped.
void TsDrawLine::computeCode(std::uint64_t& c) const {
    std::uint64_t a = hashPoint(m_curve.startPoint()), b = hashPoint(m_curve.endPoint());
    std::uint64_t s = hashCombine(a, b) + hashCombine(b, a);
    c = hashCombine(kindHash(), fnv1a64Of64(s));
}

// ---- circle ----

TsDrawCircle::TsDrawCircle(const TsGePoint3d& center, double radius, const TsGeVector3d& normal)
    : TsDrawCurveGeometry(TsGeCircArc3d(center, normal, radius)) {}

TsDrawCircle::TsDrawCircle(const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3) {
    TsGeCircArc3d through(p1, p2, p3);
    // Only centre, normal and radius are taken from the three-point arc, so the circle is built
    // just as in the other constructor and keeps nothing of where the three points lay.
    m_curve = TsGeCircArc3d(through.center(), through.normal(), through.radius());
}

void TsDrawCircle::render(TsDrawGeometryRenderer& r) const {
    r.circle(m_curve.center(), m_curve.radius(), m_curve.normal());
}
void TsDrawCircle::computeOrigin(TsGePoint3d& o) const { o = m_curve.center(); }
// The normal stays out, so circles that differ only in their normal share a code.
void TsDrawCircle::computeCode(std::uint64_t& c) const {
    c = hashCombine(hashCombine(kindHash(), hashPoint(m_curve.center())), hashRoundedDouble(m_curve.radius()));
}

// ---- circular arc ----

void TsDrawCircularArc::render(TsDrawGeometryRenderer& r) const {
    r.circularArc(m_curve.center(), m_curve.radius(), m_curve.normal(), m_curve.refVec(), m_curve.startAng(),
                  m_curve.endAng());
}
void TsDrawCircularArc::computeOrigin(TsGePoint3d& o) const { o = m_curve.center(); }
// The centre enters only through the start, middle and end points that arcSum hashes.
void TsDrawCircularArc::computeCode(std::uint64_t& c) const {
    c = hashCombine(hashCombine(kindHash(), hashRoundedDouble(m_curve.radius())), fnv1a64Of64(arcSum(m_curve)));
}

// ---- ellipse and elliptical arc ----

TsGeEllipArc3d makeTiltedEllipse(const TsGePoint3d& center, const TsGeVector3d& normal, double majorRadius,
                                 double minorRadius, double startAngle, double endAngle, double tilt) {
    // Builds a right-handed frame around the normal. The tilt is counted in radians from x, whose
    // direction perpVector() chooses. The normal is expected to have unit length, since it serves
    // as the z axis and sets the length of the minor axis.
    TsGeVector3d x = normal.perpVector().normal();
    TsGeVector3d y = normal.crossProduct(x).normal();
    TsGeMatrix3d m;
    m.setCoordSystem(TsGePoint3d::kOrigin, x, y, normal);
    // The major axis is set up in the plane of the frame and then carried into world space. A tilt
    // of 0 gives x; a quarter turn gives y, with the minor axis at -x.
    TsGeVector3d major(std::cos(tilt), std::sin(tilt), 0.0);
    major.transformBy(m);
    TsGeVector3d minor = normal.crossProduct(major);
    return TsGeEllipArc3d(center, major, minor, majorRadius, minorRadius, startAngle, endAngle);
}

TsDrawEllipse::TsDrawEllipse(const TsGePoint3d& center, const TsGeVector3d& normal, double majorRadius,
                             double minorRadius, double tilt)
    : TsDrawCurveGeometry(makeTiltedEllipse(center, normal, majorRadius, minorRadius, 0.0, kTwoPi, tilt)) {}

void TsDrawEllipse::render(TsDrawGeometryRenderer& r) const {
    r.ellipse(m_curve.center(), m_curve.majorAxis(), m_curve.minorAxis(), m_curve.majorRadius(),
              m_curve.minorRadius());
}
void TsDrawEllipse::computeOrigin(TsGePoint3d& o) const { o = m_curve.center(); }
// Both axes enter as directed vectors, so the code depends on how the ellipse is stored and not on
// its outline alone.
void TsDrawEllipse::computeCode(std::uint64_t& c) const {
    std::uint64_t h = kindHash();
    h = hashCombine(h, hashPoint(m_curve.center()));
    h = hashCombine(h, hashPoint(m_curve.majorAxis()));
    h = hashCombine(h, hashPoint(m_curve.minorAxis()));
    h = hashCombine(h, hashRoundedDouble(m_curve.majorRadius()));
    c = hashCombine(h, hashRoundedDouble(m_curve.minorRadius()));
}

TsDrawEllipticalArc::TsDrawEllipticalArc(const TsGePoint3d& center, const TsGeVector3d& normal,
                                         double majorRadius, double minorRadius, double startAngle,
                                         double endAngle, double tilt)
    : TsDrawCurveGeometry(makeTiltedEllipse(center, normal, majorRadius, minorRadius, startAngle, endAngle, tilt)) {}

void TsDrawEllipticalArc::render(TsDrawGeometryRenderer& r) const {
    r.ellipticalArc(m_curve.center(), m_curve.majorAxis(), m_curve.minorAxis(), m_curve.majorRadius(),
                    m_curve.minorRadius(), m_curve.startAng(), m_curve.endAng());
}
void TsDrawEllipticalArc::computeOrigin(TsGePoint3d& o) const { o = m_curve.center(); }
// Centre and axes enter only through the three points of arcSum, which keeps the code free of the
// arc's direction.
void TsDrawEllipticalArc::computeCode(std::uint64_t& c) const {
    std::uint64_t h = hashCombine(hashCombine(kindHash(), hashRoundedDouble(m_curve.majorRadius())),
                                  hashRoundedDouble(m_curve.minorRadius()));
    c = hashCombine(h, fnv1a64Of64(arcSum(m_curve)));
}

// ---- point ----

void TsDrawPoint::render(TsDrawGeometryRenderer& r) const { r.point(m_point.point()); }
void TsDrawPoint::computeExtents(TsGeExtents3d& e) const { e.set(m_point.point(), m_point.point()); }
void TsDrawPoint::computeVertices(TsGePoint3dArray& v) const { v.push_back(m_point.point()); }
void TsDrawPoint::computeLength(double& l) const { l = 0.0; }
void TsDrawPoint::computeOrigin(TsGePoint3d& o) const { o = m_point.point(); }
void TsDrawPoint::computeCode(std::uint64_t& c) const { c = hashCombine(kindHash(), hashPoint(m_point.point())); }

// ---- NURBS curve ----

void TsDrawNurbCurve::render(TsDrawGeometryRenderer& r) const {
    int degree;
    bool rational, periodic;
    TsGeKnotVector knots;
    TsGePoint3dArray ctrl;
    TsGeDoubleArray weights;
    m_curve.getDefinitionData(degree, rational, periodic, knots, ctrl, weights);
    // The rational flag is not passed on; the renderer has only the weights to go by.
    r.nurbCurve(degree, knots, ctrl, weights, periodic);
}
// The middle of the chord between the ends, which may lie off the curve. For a closed curve it is
// the start point.
void TsDrawNurbCurve::computeOrigin(TsGePoint3d& o) const {
    TsGePoint3d s = m_curve.startPoint(), e = m_curve.endPoint();
    o = s + (e - s) * 0.5;
}
// Hashes sampled points instead of knots and control points, so the code follows the shape and not
// its definition.
void TsDrawNurbCurve::computeCode(std::uint64_t& c) const {
    TsGePoint3dArray p;
    samples(m_curve, p);
    c = hashCombine(kindHash(), fnv1a64Of64(sampleSum(p)));
}

// ---- edge ----

TsDrawEdge::TsDrawEdge(const std::vector<const TsGeCurve2d*>& curves) {
    m_curves.reserve(curves.size());
    // The edge owns copies, so the caller keeps its curves. A null curve keeps its place as a null
    // entry; the methods below skip it, except render, which passes the list on as it is.
    for (const TsGeCurve2d* c : curves) m_curves.push_back(c ? std::shared_ptr<TsGeCurve2d>(c->copy()) : nullptr);
}

void TsDrawEdge::render(TsDrawGeometryRenderer& r) const { r.edge(m_curves); }

void TsDrawEdge::transformBy(const TsGeMatrix3d& m) {
    // The curves are two-dimensional, so the matrix is reduced to its planar form first; extents
    // and vertices stay at z = 0.
    TsGeMatrix2d plane = m.convertToLocal2d();
    for (const auto& c : m_curves)
        if (c) c->transformBy(plane);
}

void TsDrawEdge::computeExtents(TsGeExtents3d& e) const {
    for (const auto& c : m_curves) {
        if (!c) continue;
        TsGeExtents2d b = c->boundBlock();
        // A curve without a valid box is left out, so that its corners cannot spoil the extents of
        // the others.
        if (!b.isValid()) continue;
        e.addPoint(TsGePoint3d(b.minPoint().x, b.minPoint().y, 0.0));
        e.addPoint(TsGePoint3d(b.maxPoint().x, b.maxPoint().y, 0.0));
    }
}

void TsDrawEdge::computeVertices(TsGePoint3dArray& v) const {
    for (const auto& c : m_curves) {
        if (!c) continue;
        TsGePoint3dArray s = samples2d(*c);
        v.insert(v.end(), s.begin(), s.end());
    }
}

void TsDrawEdge::computeLength(double& l) const {
    l = 0;
    for (const auto& c : m_curves) {
        if (!c) continue;
        TsGeInterval iv = c->interval();
        l += c->length(iv.lowerBound(), iv.upperBound(), TsGeContext::gTol.equalPoint());
    }
}

// The mean of all samples, so a short curve weighs as much as a long one with the same number of
// samples. It calls vertices() during its own computation, which works only because getOrCompute
// holds no lock then.
void TsDrawEdge::computeOrigin(TsGePoint3d& o) const { o = meanPoint(vertices()); }

// Each curve is hashed free of its direction, then the values are folded in list order. An edge
// without curves has code 0.
void TsDrawEdge::computeCode(std::uint64_t& c) const {
    std::vector<std::uint64_t> values;
    for (const auto& curve : m_curves)
        if (curve) values.push_back(hashCombine(kindHash(), fnv1a64Of64(sampleSum(samples2d(*curve)))));
    c = fold(values);
}

// ---- text ----

TsDrawText::TsDrawText(const TsGePoint3dArray& corners, const TsGeVector3d& direction, const TsString& text,
                       std::shared_ptr<const TsGiTextStyle> style)
    : m_box(corners), m_direction(direction), m_style(std::move(style)), m_text(text) {}

void TsDrawText::render(TsDrawGeometryRenderer& r) const {
    TsGePoint3dArray corners(m_box.points());
    r.text(corners, m_direction, m_text, m_style.get());
}
void TsDrawText::computeExtents(TsGeExtents3d& e) const { e = m_box.boundBlock(); }
void TsDrawText::computeVertices(TsGePoint3dArray& v) const { samples(m_box, v); }
void TsDrawText::computeLength(double& l) const { l = curveLength(m_box); }
// The first corner, which is the text position when the corners come from textBoxCorners; the
// world origin when the box has no points.
void TsDrawText::computeOrigin(TsGePoint3d& o) const {
    o = m_box.numControlPoints() > 0 ? m_box.controlPointAt(0) : TsGePoint3d::kOrigin;
}
// Only the box is hashed. String, direction and style stay out, so different texts in equal boxes
// share a code.
void TsDrawText::computeCode(std::uint64_t& c) const {
    TsGePoint3dArray p;
    samples(m_box, p);
    c = hashCombine(kindHash(), fnv1a64Of64(sampleSum(p)));
}

// Appends four corners in order around the box without clearing the array. Position (1,1,0),
// normal z, direction x, angle 0 and size (4,2) give (1,1), (5,1), (5,3), (1,3), all at z = 0.
void textBoxCorners(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction,
                    double angle, const TsGeVector2d& size, TsGePoint3dArray& corners) {
    TsGeVector3d u, w;
    if (!size.isEqualTo(TsGeVector2d(0.0, 0.0))) {
        u = direction;
        u.rotateBy(angle, normal);
        w = normal.crossProduct(u);
        // Normalised so that the side lengths come from the size alone, whatever the length of the
        // direction or normal passed in.
        u.normalize();
        w.normalize();
    }
    corners.push_back(position);
    corners.push_back(position + u * size.x);
    corners.push_back(position + u * size.x + w * size.y);
    corners.push_back(position + w * size.y);
}

// The template's member functions are defined in this source file, so each kind has to be
// instantiated here for other translation units to link against them.
template class TsDrawGeometryImp<TsDrawGroup, kDrawGroup>;
template class TsDrawGeometryImp<TsDrawLine, kDrawLine>;
template class TsDrawGeometryImp<TsDrawCircle, kDrawCircle>;
template class TsDrawGeometryImp<TsDrawCircularArc, kDrawCircularArc>;
template class TsDrawGeometryImp<TsDrawEllipse, kDrawEllipse>;
template class TsDrawGeometryImp<TsDrawEllipticalArc, kDrawEllipticalArc>;
template class TsDrawGeometryImp<TsDrawPoint, kDrawPoint>;
template class TsDrawGeometryImp<TsDrawNurbCurve, kDrawNurbCurve>;
template class TsDrawGeometryImp<TsDrawEdge, kDrawEdge>;
template class TsDrawGeometryImp<TsDrawText, kDrawText>;

}  // namespace TSDG
