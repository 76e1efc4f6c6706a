/*
 * Turns polyline segments and splines into lines, arcs and NURBS curves that drawing code can use.
 * Callers take the segment count as the bound for the index, and the arc function's false answer
 * tells them that a segment isn't an arc.
 */
#include "host/gi/entity_curves.h"

#include <cmath>

unsigned tsgiPlineSegmentCount(const TsDbPolyline& pl) {
    unsigned n = pl.numVerts();
    if (n == 0) return 0;
    return pl.isClosed() ? n : n - 1;
}

bool tsgiPlineLineSeg(const TsDbPolyline& pl, unsigned index, TsGeLineSeg3d& line) {
    unsigned n = pl.numVerts();
    if (n == 0 || index >= n) return false;
    TsGePoint3d a, b;
    pl.getPointAt(index, a);
    // The modulo makes the closing segment: with 4 vertices, index 3 runs from vertex 3 to vertex
    // 0.
    pl.getPointAt((index + 1) % n, b);
    line.set(a, b);
    return true;
}

bool tsgiPlineArcSeg(const TsDbPolyline& pl, unsigned index, TsGeCircArc3d& arc) {
    if (pl.segType(index) != TsDbPolyline::kArc) return false;
    double bulge = 0.0;
    pl.getBulgeAt(index, bulge);
    TsGePoint3d center, start;
    double radius, startAngle, endAngle;
    if (pl.getArcSegAt(index, center, radius, startAngle, endAngle) != Tsro::eOk) return false;
    pl.getPointAt(index, start);
    TsGeVector3d normal = pl.normal().normal();
    // The sweep below is positive, so its direction has to come from the normal.
    if (bulge < 0) normal = -normal;
    TsGeVector3d ref = (start - center).normal();
    if (ref.isZeroLength()) return false;
    // A bulge is the tangent of a quarter of the included angle: 1 gives 4 · atan(1) = π, a half
    // circle.
    double sweep = 4.0 * std::atan(std::fabs(bulge));
    arc.set(center, normal, ref, radius, 0.0, sweep);
    return true;
}

bool tsgiSplineCurve(const TsDbSpline& spline, TsGeNurbCurve3d& curve) {
    const TsDbSpline::NurbsData& d = spline.nurbsData();
    if (!d.controlPoints.empty()) {
        curve = TsGeNurbCurve3d(d.degree, TsGeKnotVector(d.knots), d.controlPoints,
                                d.rational ? d.weights : TsGeDoubleArray(), d.periodic);
        return curve.isValid();
    }
    const auto& fit = spline.fitPoints();
    if (fit.empty()) return false;
    if (fit.size() == 1) {
        // A degree-1 curve needs two control points, so the single point is used twice.
        curve = TsGeNurbCurve3d(1, TsGeKnotVector({0.0, 0.0, 1.0, 1.0}), {fit[0], fit[0]});
        return curve.isValid();
    }
    // A clamped degree-1 curve: one knot per fit point, doubled at both ends.
    std::vector<double> knots{0.0};
    // Three fit points give the knots 0, 0, 1, 2, 2: points plus degree plus one.
    for (size_t i = 0; i < fit.size(); ++i) knots.push_back(static_cast<double>(i));
    knots.push_back(static_cast<double>(fit.size() - 1));
    curve = TsGeNurbCurve3d(1, TsGeKnotVector(knots), fit);
    return curve.isValid();
}
