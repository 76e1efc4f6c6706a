/*
 * Plane geometry arithmetic in free functions that share no state. The circle functions take their
 * axes from unitNormal and perpVector alike, so their angles agree, and angles handed back pass
 * through normalizeAngle.
 */
#include "host/db/entity_geom.h"

#include <cmath>

namespace TsDbGeom {

double normalizeAngle(double a) {
    if (!std::isfinite(a)) return 0.0;
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    // Adding a full turn to a tiny negative such as -1e-20 rounds to exactly 2*pi, which is
    // outside the range.
    if (a >= kTwoPi) a = 0.0;
    return a;
}

TsGeVector3d unitNormal(const TsGeVector3d& n) {
    TsGeVector3d u = n.normal();
    return u.isZeroLength() ? TsGeVector3d::kZAxis : u;
}

TsGeVector3d transformNormal(const TsGeMatrix3d& x, const TsGeVector3d& n) {
    TsGeMatrix3d lin = x;
    // Transposing would move a translation into the bottom row, so it goes first. The inverse
    // transpose keeps the normal perpendicular under uneven scales: doubling x takes (1,1,0) to
    // (0.5,1,0) before normalizing.
    lin.setTranslation(TsGeVector3d());
    TsGeVector3d r = n;
    r.transformBy(lin.inverse().transpose());
    return unitNormal(r);
}

bool uniformScale(const TsGeMatrix3d& x, double& scale) {
    TsGeVector3d c[3];
    for (int j = 0; j < 3; ++j) c[j] = TsGeVector3d(x.entry[0][j], x.entry[1][j], x.entry[2][j]);
    double l0 = c[0].length(), l1 = c[1].length(), l2 = c[2].length();
    if (l0 <= 0) return false;
    const double tol = 1e-9 * l0;
    if (std::fabs(l0 - l1) > tol || std::fabs(l0 - l2) > tol) return false;
    // Dot products grow with the square of the length, hence tol * l0. No determinant is tested,
    // so mirrors pass.
    if (std::fabs(c[0].dotProduct(c[1])) > tol * l0 || std::fabs(c[0].dotProduct(c[2])) > tol * l0 ||
        std::fabs(c[1].dotProduct(c[2])) > tol * l0)
        return false;
    scale = l0;
    return true;
}

TsGePoint3d planePointToWorld(const TsGeVector3d& normal, const TsGePoint2d& p, double elevation) {
    TsGePoint3d q(p.x, p.y, elevation);
    return q.transformBy(TsGeMatrix3d::planeToWorld(normal));
}

TsGePoint3d pointOnCircle(const TsGePoint3d& center, const TsGeVector3d& normal, double radius, double angle) {
    TsGeVector3d n = unitNormal(normal);
    TsGeVector3d ax = n.perpVector();
    TsGeVector3d ay = n.crossProduct(ax);
    return center + ax * (radius * std::cos(angle)) + ay * (radius * std::sin(angle));
}

// Undoes pointOnCircle. An offset along the normal drops out of both dot products.
double angleInPlane(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGePoint3d& p) {
    TsGeVector3d n = unitNormal(normal);
    TsGeVector3d ax = n.perpVector();
    TsGeVector3d ay = n.crossProduct(ax);
    TsGeVector3d d = p - center;
    return normalizeAngle(std::atan2(d.dotProduct(ay), d.dotProduct(ax)));
}

bool bulgeArc(const TsGePoint2d& a, const TsGePoint2d& b, double bulge, TsGePoint2d& center, double& radius,
              double& startAngle, double& endAngle) {
    TsGeVector2d chord = b - a;
    double len = chord.length();
    if (len <= 0 || bulge == 0.0 || !std::isfinite(bulge)) return false;
    // The included angle is 4 atan(bulge); the sagitta-to-half-chord ratio is the bulge.
    double theta = 4.0 * std::atan(bulge);
    radius = len / (2.0 * std::fabs(std::sin(theta / 2.0)));
    TsGePoint2d mid(a.x + chord.x / 2, a.y + chord.y / 2);
    TsGeVector2d perp = TsGeVector2d(-chord.y, chord.x) / len;  // left of the chord
    double d = radius * std::cos(theta / 2.0);                    // signed distance centre-chord
    // For bulge 1 from (0,0) to (2,0), theta is pi, the radius 1 and the centre (1,0). Past 1 the
    // cosine turns negative and the centre crosses the chord.
    center = mid + perp * (bulge > 0 ? d : -d);
    double sa = std::atan2(a.y - center.y, a.x - center.x);
    double ea = std::atan2(b.y - center.y, b.x - center.x);
    // A negative bulge runs clockwise from a to b; swapping the ends describes the same arc
    // counter-clockwise.
    if (bulge > 0) {
        startAngle = normalizeAngle(sa);
        endAngle = normalizeAngle(ea);
    } else {
        startAngle = normalizeAngle(ea);
        endAngle = normalizeAngle(sa);
    }
    return true;
}

}  // namespace TsDbGeom
