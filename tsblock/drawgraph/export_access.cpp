#include "tsblock/drawgraph/export_access.h"

#include <cmath>

namespace TSDG {

const TsGeTol kCropTol(1e-6, 1e-6);

namespace {

constexpr double kNear = 1e-6;

bool isNear(double a, double b) {
    double d = a - b;
    return d > -kNear && d < kNear;
}

// The sign that makes an arc about +z reach the painter with negated angles.
double arcSign(const TsGeVector3d& unitNormal) { return -unitNormal.dotProduct(TsGeVector3d::kZAxis); }

struct Box {
    double x0, y0, x1, y1;
};

Box box2d(const TsGeExtents3d& e) { return {e.minPoint().x, e.minPoint().y, e.maxPoint().x, e.maxPoint().y}; }

bool inside(const Box& a, const Box& b) { return b.x0 <= a.x0 && a.x1 <= b.x1 && b.y0 <= a.y0 && a.y1 <= b.y1; }

bool overlapping(const Box& a, const Box& b) {
    bool crosses = a.x1 > b.x0 && a.x0 < b.x1 && a.y1 > b.y0 && a.y0 < b.y1;
    return crosses && !inside(a, b) && !inside(b, a);
}

bool inRect(const TsGePoint3d& q, const TsGePoint3d& p1, const TsGePoint3d& p2) {
    return p1.x <= q.x && q.x <= p2.x && p1.y <= q.y && q.y <= p2.y;
}

template <class Curve>
std::unique_ptr<Curve> asCurve(std::unique_ptr<TsGeCurve3d> piece) {
    if (auto* c = dynamic_cast<Curve*>(piece.get())) {
        piece.release();
        return std::unique_ptr<Curve>(c);
    }
    return nullptr;
}

// The piece is taken when its point next to the split lies inside the rectangle.
template <class Curve>
bool takes(const std::unique_ptr<Curve>& piece, const TsGePoint3d& p, const TsGePoint3d& p1, const TsGePoint3d& p2) {
    TsGePoint3d q;
    return piece && samplePieceNearSplit(*piece, p, q) && inRect(q, p1, p2);
}

}  // namespace

// ---- the node walk ----

TsDrawGraphExporterAccess::TsDrawGraphExporterAccess(TsDrawGraphPainter* painter, const TsGeMatrix2d* matrix,
                                                     const TsGeExtents3d* clip, TsDrawGraphExportReactor* reactor)
    : m_painter(painter), m_matrix(matrix), m_clip(clip), m_reactor(reactor) {}

bool TsDrawGraphExporterAccess::visit(const TsDrawGraphNode* node) {
    m_traits.emplace_back();
    struct Pop {
        std::deque<TsDrawGraphExportTraitsImp>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{m_traits};
    if (m_reactor && !m_reactor->filterNode(node, &m_traits.back())) return true;
    return exportWorker(node);
}

bool TsDrawGraphExporterAccess::exportWorker(const TsDrawGraphNode* node) {
    const TsDrawGraphExportTraits* traits = topTraits();
    m_painter->beginGroup(node, traits);
    struct End {
        TsDrawGraphPainter* painter;
        const TsDrawGraphNode* node;
        const TsDrawGraphExportTraits* traits;
        ~End() { painter->endGroup(node, traits); }
    } end{m_painter, node, traits};
    node->visitGeometry(false, 0xFF, [this](const TsDrawGeometry* g) {
        if (m_clip) {
            std::shared_ptr<const TsDrawGeometry> piece = cropToClipRect(g, *m_clip);
            if (piece) piece->render(*this);
        } else {
            g->render(*this);
        }
        return true;
    });
    node->visitChildren([this](const TsDrawGraphNode* child) {
        visit(child);
        return false;
    });
    return true;
}

// ---- conversions ----

TsGePoint2d TsDrawGraphExporterAccess::toImage(const TsGePoint3d& p) const {
    TsGePoint2d q(p.x, p.y);
    if (m_matrix) q.transformBy(*m_matrix);
    return q;
}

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
    TsGeVector3d n = majorAxis.normal().crossProduct(minorAxis.normal()).normal();
    double s = arcSign(n);
    m_painter->ellipticalArc(toImage(center), toImage(majorRadius), toImage(minorRadius), toImage(majorAxis).angle(),
                             s * startAngle, s * endAngle, topTraits());
}

void TsDrawGraphExporterAccess::nurbCurve(int degree, const TsGeKnotVector& knots,
                                          const TsGePoint3dArray& controlPoints, const TsGeDoubleArray& weights,
                                          bool periodic) {
    m_painter->nurbCurve(degree, knots, toImage(controlPoints), weights, periodic, topTraits());
}

void TsDrawGraphExporterAccess::text(const TsGePoint3dArray& corners, const TsGeVector3d& direction,
                                     const TsString& text, const TsGiTextStyle* style) {
    m_painter->text(toImage(corners), toImage(direction), text, style, topTraits());
}

void TsDrawGraphExporterAccess::point(const TsGePoint3d& point) { m_painter->point(toImage(point), topTraits()); }

void TsDrawGraphExporterAccess::edge(const TsGeCurve2dList&) {}

// ---- cropping ----

std::shared_ptr<const TsDrawGeometry> cropToClipRect(const TsDrawGeometry* geometry, const TsGeExtents3d& rect) {
    if (!geometry) return nullptr;
    Box e = box2d(geometry->extents()), r = box2d(rect);
    if (inside(e, r)) return std::shared_ptr<const TsDrawGeometry>(geometry, [](const TsDrawGeometry*) {});
    if (overlapping(e, r) || (inside(r, e) && r.x1 > r.x0 && r.y1 > r.y0))
        return cropGeometry(*geometry, TsGePoint3d(r.x0, r.y0, 0.0), TsGePoint3d(r.x1, r.y1, 0.0));
    return nullptr;
}

TsDrawGeometryPtr cropGeometry(const TsDrawGeometry& g, const TsGePoint3d& p1, const TsGePoint3d& p2) {
    switch (g.typeCodeOf()) {
    case kDrawLine:
        if (auto piece = cropByRectangleImp(static_cast<const TsDrawLine&>(g).curve(), p1, p2))
            return std::make_shared<TsDrawLine>(piece->startPoint(), piece->endPoint());
        return nullptr;
    case kDrawCircle:
        if (auto piece = cropByRectangleImp(static_cast<const TsDrawCircle&>(g).curve(), p1, p2))
            return std::make_shared<TsDrawCircularArc>(*piece);
        return nullptr;
    case kDrawCircularArc:
        if (auto piece = cropByRectangleImp(static_cast<const TsDrawCircularArc&>(g).curve(), p1, p2))
            return std::make_shared<TsDrawCircularArc>(*piece);
        return nullptr;
    case kDrawEllipse:
        if (auto piece = cropByRectangleImp(static_cast<const TsDrawEllipse&>(g).curve(), p1, p2))
            return std::make_shared<TsDrawEllipticalArc>(*piece);
        return nullptr;
    case kDrawEllipticalArc:
        if (auto piece = cropByRectangleImp(static_cast<const TsDrawEllipticalArc&>(g).curve(), p1, p2))
            return std::make_shared<TsDrawEllipticalArc>(*piece);
        return nullptr;
    case kDrawNurbCurve:
        if (auto piece = cropByRectangleImp(static_cast<const TsDrawNurbCurve&>(g).curve(), p1, p2))
            return std::make_shared<TsDrawNurbCurve>(*piece);
        return nullptr;
    default:
        return nullptr;
    }
}

void collectEdgeIntersections(const TsGeCurve3d& curve, const TsGePoint3d& p1, const TsGePoint3d& p2,
                              TsGePoint3dArray& points) {
    const double z = p1.z;
    const TsGeLineSeg3d edges[4] = {
        TsGeLineSeg3d(TsGePoint3d(p1.x, p1.y, z), TsGePoint3d(p2.x, p1.y, z)),  // bottom
        TsGeLineSeg3d(TsGePoint3d(p2.x, p1.y, z), TsGePoint3d(p2.x, p2.y, z)),  // right
        TsGeLineSeg3d(TsGePoint3d(p2.x, p2.y, z), TsGePoint3d(p1.x, p2.y, z)),  // top
        TsGeLineSeg3d(TsGePoint3d(p1.x, p2.y, z), TsGePoint3d(p1.x, p1.y, z)),  // left
    };
    for (const auto& edge : edges) curve.projIntersectWith(edge, TsGeVector3d::kZAxis, points, kCropTol);
}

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
std::unique_ptr<Curve> cropByRectangleImp(const Curve& curve, const TsGePoint3d& p1, const TsGePoint3d& p2) {
    if (!isNear(p1.z, p2.z)) return nullptr;
    TsGePoint3dArray points;
    collectEdgeIntersections(curve, p1, p2, points);
    if (points.empty()) return nullptr;
    return cropImp(curve, points, p1, p2);
}

template <class Curve>
std::unique_ptr<Curve> cropImp(const Curve& curve, const TsGePoint3dArray& points, const TsGePoint3d& p1,
                               const TsGePoint3d& p2) {
    auto c = std::make_unique<Curve>(curve);
    bool cropped = false;
    for (const TsGePoint3d& p : points) {
        double t;
        if (!c->isOn(p, t, kCropTol)) continue;
        TsGeInterval iv = c->interval();
        if (!(t - iv.lowerBound() > kNear && iv.upperBound() - t > kNear)) continue;
        std::unique_ptr<TsGeCurve3d> before, after;
        c->getSplitCurves(t, before, after);
        std::unique_ptr<Curve> b = asCurve<Curve>(std::move(before)), a = asCurve<Curve>(std::move(after));
        if (takes(b, p, p1, p2)) {
            c = std::move(b);
            cropped = true;
        } else if (takes(a, p, p1, p2)) {
            c = std::move(a);
            cropped = true;
        }
    }
    return cropped ? std::move(c) : nullptr;
}

template std::unique_ptr<TsGeLineSeg3d> cropByRectangleImp(const TsGeLineSeg3d&, const TsGePoint3d&, const TsGePoint3d&);
template std::unique_ptr<TsGeCircArc3d> cropByRectangleImp(const TsGeCircArc3d&, const TsGePoint3d&, const TsGePoint3d&);
template std::unique_ptr<TsGeEllipArc3d> cropByRectangleImp(const TsGeEllipArc3d&, const TsGePoint3d&,
                                                            const TsGePoint3d&);
template std::unique_ptr<TsGeNurbCurve3d> cropByRectangleImp(const TsGeNurbCurve3d&, const TsGePoint3d&,
                                                             const TsGePoint3d&);
template std::unique_ptr<TsGeLineSeg3d> cropImp(const TsGeLineSeg3d&, const TsGePoint3dArray&, const TsGePoint3d&,
                                                const TsGePoint3d&);
template std::unique_ptr<TsGeCircArc3d> cropImp(const TsGeCircArc3d&, const TsGePoint3dArray&, const TsGePoint3d&,
                                                const TsGePoint3d&);
template std::unique_ptr<TsGeEllipArc3d> cropImp(const TsGeEllipArc3d&, const TsGePoint3dArray&, const TsGePoint3d&,
                                                 const TsGePoint3d&);
template std::unique_ptr<TsGeNurbCurve3d> cropImp(const TsGeNurbCurve3d&, const TsGePoint3dArray&, const TsGePoint3d&,
                                                  const TsGePoint3d&);

}  // namespace TSDG
