/*
 * Implements angles, tolerance tests, transforms and bounding boxes for the point, vector and
 * matrix types. Matrices act on column vectors, so in a product the right factor is applied first
 * and the translation sits in the last column. Points take the translation, vectors leave it out.
 * Rotating or scaling a point builds a matrix and hands it to transformBy, and the builders with a
 * fixed point derive the translation that keeps that point in place. Several degenerate inputs
 * yield a zero vector or the identity instead of an error, so callers have to test for them.
 */
#include "host/ge/extents.h"

#include <algorithm>
#include <cstring>

namespace TsGeContext {
// A const at namespace scope is local to its source file by default; the extern declaration in
// tol.h, reached through extents.h, gives this one external linkage.
const TsGeTol gTol;
}

const TsGeVector2d TsGeVector2d::kXAxis(1, 0);
const TsGeVector2d TsGeVector2d::kYAxis(0, 1);
const TsGeVector2d TsGeVector2d::kIdentity(0, 0);
const TsGePoint2d TsGePoint2d::kOrigin(0, 0);
const TsGeVector3d TsGeVector3d::kXAxis(1, 0, 0);
const TsGeVector3d TsGeVector3d::kYAxis(0, 1, 0);
const TsGeVector3d TsGeVector3d::kZAxis(0, 0, 1);
const TsGeVector3d TsGeVector3d::kIdentity(0, 0, 0);
const TsGePoint3d TsGePoint3d::kOrigin(0, 0, 0);
// The matrix constructors call memset and are not constexpr, so both matrix identities are filled
// during dynamic initialization. Static objects in other source files must not count on them in
// their own constructors. The vector, point and scale constants have constexpr constructors and
// are ready before that.
const TsGeMatrix2d TsGeMatrix2d::kIdentity;
const TsGeMatrix3d TsGeMatrix3d::kIdentity;
const TsGeScale3d TsGeScale3d::kIdentity;

namespace {
constexpr double kTwoPi = 6.28318530717958647692;
}

// ---- 2-D vectors and points ----

double TsGeVector2d::angle() const {
    // atan2 returns values from -pi to pi, so the lower half plane is moved up by a full turn: (0,
    // -1) gives -pi/2 and then 3*pi/2.
    double a = std::atan2(y, x);
    return a < 0 ? a + kTwoPi : a;
}

double TsGeVector2d::angleTo(const TsGeVector2d& v) const {
    // Cross and dot product carry the same factor, the product of both lengths, so nothing has to
    // be normalized first. The sign of the cross product only tells the turning direction, which
    // fabs drops: from (1, 0) to (0, -1) atan2 gives -pi/2 and the result is pi/2.
    return std::fabs(std::atan2(crossProduct(v), dotProduct(v)));
}

TsGeVector2d TsGeVector2d::normal(const TsGeTol& tol) const {
    double len = length();
    // A vector within the tolerance becomes exactly zero rather than being divided by a tiny
    // length; callers can detect this with isZeroLength().
    return len <= tol.equalVector() ? TsGeVector2d() : *this / len;
}

TsGeVector2d& TsGeVector2d::transformBy(const TsGeMatrix2d& m) {
    // Both results are computed before x is overwritten, because the second row still needs the
    // old x. The translation column is left out, since a direction does not move.
    double nx = m.entry[0][0] * x + m.entry[0][1] * y;
    double ny = m.entry[1][0] * x + m.entry[1][1] * y;
    x = nx;
    y = ny;
    return *this;
}

TsGeVector2d& TsGeVector2d::rotateBy(double a) { return transformBy(TsGeMatrix2d::rotation(a)); }

TsGePoint2d& TsGePoint2d::transformBy(const TsGeMatrix2d& m) {
    // The third row is not read, so the matrix has to be affine.
    double nx = m.entry[0][0] * x + m.entry[0][1] * y + m.entry[0][2];
    double ny = m.entry[1][0] * x + m.entry[1][1] * y + m.entry[1][2];
    x = nx;
    y = ny;
    return *this;
}

TsGePoint2d& TsGePoint2d::rotateBy(double a, const TsGePoint2d& c) { return transformBy(TsGeMatrix2d::rotation(a, c)); }
TsGePoint2d& TsGePoint2d::scaleBy(double f, const TsGePoint2d& c) { return transformBy(TsGeMatrix2d::scaling(f, c)); }

// ---- 3-D vectors and points ----

double TsGeVector3d::angleTo(const TsGeVector3d& v) const {
    // The cross product length is not negative, which keeps the result in [0, pi]. Unlike acos of
    // the dot product, this stays accurate for nearly parallel vectors.
    return std::atan2(crossProduct(v).length(), dotProduct(v));
}

double TsGeVector3d::angleTo(const TsGeVector3d& v, const TsGeVector3d& reference) const {
    TsGeVector3d c = crossProduct(v);
    double a = std::atan2(c.length(), dotProduct(v));
    // A cross product pointing against the reference means the turn is more than half a circle:
    // from X to -Y about Z the cross product is -Z, so pi/2 becomes 3*pi/2. Only the side matters,
    // so the reference need not be a unit vector.
    if (c.dotProduct(reference) < 0) a = kTwoPi - a;
    // For a tiny angle the subtraction above can round to a full turn; this brings it back to 0
    // and keeps the range half open.
    if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

TsGeVector3d TsGeVector3d::normal(const TsGeTol& tol) const {
    double len = length();
    return len <= tol.equalVector() ? TsGeVector3d() : *this / len;
}

TsGeVector3d TsGeVector3d::perpVector() const {
    TsGeVector3d n = normal();
    // The world Z axis is the helper unless the normal is close to it, where the cross product
    // would get too short to give a stable direction; then Y takes over. Normal (0, 0, 1) gives Y
    // x Z = (1, 0, 0), normal (1, 0, 0) gives Z x X = (0, 1, 0). Changing the 1/64 limit would
    // turn the plane axes that planeToWorld() builds for normals near it.
    TsGeVector3d ax = (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64) ? kYAxis.crossProduct(n)
                                                                                : kZAxis.crossProduct(n);
    return ax.normal();
}

bool TsGeVector3d::isParallelTo(const TsGeVector3d& v, const TsGeTol& tol) const {
    TsGeVector3d a = normal(tol), b = v.normal(tol);
    // normal() has already turned too short vectors into zero. Without this test their zero cross
    // product would make them parallel to everything.
    if (a.isZeroLength(tol) || b.isZeroLength(tol)) return false;
    // For unit vectors the cross product length is the sine of the angle, so the tolerance acts as
    // an angle in radians. Opposite directions also pass.
    return a.crossProduct(b).length() <= tol.equalVector();
}

bool TsGeVector3d::isCodirectionalTo(const TsGeVector3d& v, const TsGeTol& tol) const {
    // The parallel test accepts both directions; the sign of the dot product rules out the
    // opposite one.
    return isParallelTo(v, tol) && dotProduct(v) > 0;
}

bool TsGeVector3d::isPerpendicularTo(const TsGeVector3d& v, const TsGeTol& tol) const {
    TsGeVector3d a = normal(tol), b = v.normal(tol);
    if (a.isZeroLength(tol) || b.isZeroLength(tol)) return false;
    // For unit vectors the dot product is the cosine of the angle, near zero at a right angle
    // whatever the original lengths were.
    return std::fabs(a.dotProduct(b)) <= tol.equalVector();
}

TsGeVector3d& TsGeVector3d::transformBy(const TsGeMatrix3d& m) {
    // Only the 3x3 linear part is applied; the translation and the last row have no effect on a
    // direction.
    double nx = m.entry[0][0] * x + m.entry[0][1] * y + m.entry[0][2] * z;
    double ny = m.entry[1][0] * x + m.entry[1][1] * y + m.entry[1][2] * z;
    double nz = m.entry[2][0] * x + m.entry[2][1] * y + m.entry[2][2] * z;
    x = nx;
    y = ny;
    z = nz;
    return *this;
}

TsGeVector3d& TsGeVector3d::rotateBy(double a, const TsGeVector3d& axis) {
    return transformBy(TsGeMatrix3d::rotation(a, axis));
}

TsGePoint3d& TsGePoint3d::transformBy(const TsGeMatrix3d& m) {
    double nx = m.entry[0][0] * x + m.entry[0][1] * y + m.entry[0][2] * z + m.entry[0][3];
    double ny = m.entry[1][0] * x + m.entry[1][1] * y + m.entry[1][2] * z + m.entry[1][3];
    double nz = m.entry[2][0] * x + m.entry[2][1] * y + m.entry[2][2] * z + m.entry[2][3];
    double w = m.entry[3][0] * x + m.entry[3][1] * y + m.entry[3][2] * z + m.entry[3][3];
    // An affine matrix gives w = 1 and skips the division. With a projective last row the
    // coordinates are divided by w; for w = 0 they stay undivided, which avoids infinities.
    if (w != 1.0 && w != 0.0) {
        nx /= w;
        ny /= w;
        nz /= w;
    }
    x = nx;
    y = ny;
    z = nz;
    return *this;
}

TsGePoint3d& TsGePoint3d::rotateBy(double a, const TsGeVector3d& axis, const TsGePoint3d& c) {
    return transformBy(TsGeMatrix3d::rotation(a, axis, c));
}

TsGePoint3d& TsGePoint3d::scaleBy(double f, const TsGePoint3d& c) { return transformBy(TsGeMatrix3d::scaling(f, c)); }

// ---- 2-D matrices ----

TsGeMatrix2d::TsGeMatrix2d() {
    std::memset(entry, 0, sizeof entry);
    entry[0][0] = entry[1][1] = entry[2][2] = 1.0;
}

TsGeMatrix2d TsGeMatrix2d::operator*(const TsGeMatrix2d& m) const {
    // The product goes into a separate matrix, so preMultBy() and postMultBy() can assign it back
    // to one of the factors.
    TsGeMatrix2d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += entry[i][k] * m.entry[k][j];
            r.entry[i][j] = s;
        }
    return r;
}

// Compares bytes, not values: 0.0 and -0.0 count as different here. Use isEqualTo() for computed
// matrices.
bool TsGeMatrix2d::operator==(const TsGeMatrix2d& m) const { return std::memcmp(entry, m.entry, sizeof entry) == 0; }

// The vector tolerance applies to each entry, the translation included.
bool TsGeMatrix2d::isEqualTo(const TsGeMatrix2d& m, const TsGeTol& tol) const {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::fabs(entry[i][j] - m.entry[i][j]) > tol.equalVector()) return false;
    return true;
}

double TsGeMatrix2d::det() const { return entry[0][0] * entry[1][1] - entry[0][1] * entry[1][0]; }

// The limit is absolute and not scaled to the entries: a uniform scaling by 1e-7 has determinant
// 1e-14 and counts as singular at the default 1e-12, while inverse() gives up only at exactly
// zero.
bool TsGeMatrix2d::isSingular(const TsGeTol& tol) const { return std::fabs(det()) <= tol.equalVector(); }

TsGeMatrix2d TsGeMatrix2d::inverse() const {
    double d = det();
    if (d == 0.0) return TsGeMatrix2d();
    TsGeMatrix2d r;
    r.entry[0][0] = entry[1][1] / d;
    r.entry[0][1] = -entry[0][1] / d;
    r.entry[1][0] = -entry[1][0] / d;
    r.entry[1][1] = entry[0][0] / d;
    // The inverse translation is the old one sent through the inverted linear part and negated, so
    // the linear entries must be filled first. Scaling by 2 with translation (4, 6) gives 0.5 and
    // (-2, -3).
    r.entry[0][2] = -(r.entry[0][0] * entry[0][2] + r.entry[0][1] * entry[1][2]);
    r.entry[1][2] = -(r.entry[1][0] * entry[0][2] + r.entry[1][1] * entry[1][2]);
    return r;
}

bool TsGeMatrix2d::isUniScaledOrtho(const TsGeTol& tol) const {
    TsGeVector2d c0(entry[0][0], entry[1][0]), c1(entry[0][1], entry[1][1]);
    double l0 = c0.length(), l1 = c1.length();
    if (l0 <= tol.equalVector()) return false;
    // Equal and perpendicular columns mean rotation or mirroring with one scale factor. The
    // tolerance grows with the size of the columns once they are longer than 1, so large scales
    // are not rejected for rounding.
    return std::fabs(l0 - l1) <= tol.equalVector() * std::max(1.0, l0) &&
           std::fabs(c0.dotProduct(c1)) <= tol.equalVector() * std::max(1.0, l0 * l1);
}

double TsGeMatrix2d::scale() const {
    return std::max(TsGeVector2d(entry[0][0], entry[1][0]).length(), TsGeVector2d(entry[0][1], entry[1][1]).length());
}

TsGeMatrix2d TsGeMatrix2d::translation(const TsGeVector2d& v) {
    TsGeMatrix2d m;
    m.entry[0][2] = v.x;
    m.entry[1][2] = v.y;
    return m;
}

TsGeMatrix2d TsGeMatrix2d::rotation(double a, const TsGePoint2d& c) {
    TsGeMatrix2d m;
    double cs = std::cos(a), sn = std::sin(a);
    m.entry[0][0] = cs;
    m.entry[0][1] = -sn;
    m.entry[1][0] = sn;
    m.entry[1][1] = cs;
    // The translation is c minus the rotated c, which leaves c where it is. A quarter turn about
    // (1, 0) gives the translation (1, -1), and (2, 0) goes to (1, 1).
    m.entry[0][2] = c.x - (cs * c.x - sn * c.y);
    m.entry[1][2] = c.y - (sn * c.x + cs * c.y);
    return m;
}

TsGeMatrix2d TsGeMatrix2d::scaling(double f, const TsGePoint2d& c) { return scaling(f, f, c); }

TsGeMatrix2d TsGeMatrix2d::scaling(double sx, double sy, const TsGePoint2d& c) {
    TsGeMatrix2d m;
    m.entry[0][0] = sx;
    m.entry[1][1] = sy;
    // Same idea as in rotation(): scaling by 2 about x = 3 gives the offset -3, so x = 4 goes to
    // 5, twice as far from the center.
    m.entry[0][2] = c.x - sx * c.x;
    m.entry[1][2] = c.y - sy * c.y;
    return m;
}

TsGeMatrix2d TsGeMatrix2d::mirroring(const TsGePoint2d& a, const TsGePoint2d& b) {
    // The entries below form a reflection only for a unit direction, so a and b must be further
    // apart than the vector tolerance.
    TsGeVector2d d = (b - a).normal();
    TsGeMatrix2d m;
    m.entry[0][0] = d.x * d.x - d.y * d.y;
    m.entry[0][1] = 2 * d.x * d.y;
    m.entry[1][0] = 2 * d.x * d.y;
    m.entry[1][1] = d.y * d.y - d.x * d.x;
    m.entry[0][2] = a.x - (m.entry[0][0] * a.x + m.entry[0][1] * a.y);
    m.entry[1][2] = a.y - (m.entry[1][0] * a.x + m.entry[1][1] * a.y);
    return m;
}

TsGeMatrix2d& TsGeMatrix2d::setCoordSystem(const TsGePoint2d& o, const TsGeVector2d& xa, const TsGeVector2d& ya) {
    *this = TsGeMatrix2d();
    entry[0][0] = xa.x;
    entry[1][0] = xa.y;
    entry[0][1] = ya.x;
    entry[1][1] = ya.y;
    entry[0][2] = o.x;
    entry[1][2] = o.y;
    return *this;
}

void TsGeMatrix2d::getCoordSystem(TsGePoint2d& o, TsGeVector2d& xa, TsGeVector2d& ya) const {
    xa = {entry[0][0], entry[1][0]};
    ya = {entry[0][1], entry[1][1]};
    o = {entry[0][2], entry[1][2]};
}

// ---- 3-D matrices ----

TsGeMatrix3d::TsGeMatrix3d() {
    std::memset(entry, 0, sizeof entry);
    entry[0][0] = entry[1][1] = entry[2][2] = entry[3][3] = 1.0;
}

TsGeMatrix3d TsGeMatrix3d::operator*(const TsGeMatrix3d& m) const {
    TsGeMatrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += entry[i][k] * m.entry[k][j];
            r.entry[i][j] = s;
        }
    return r;
}

// Byte comparison as in the 2-D case, with the same distinction between 0.0 and -0.0.
bool TsGeMatrix3d::operator==(const TsGeMatrix3d& m) const { return std::memcmp(entry, m.entry, sizeof entry) == 0; }

bool TsGeMatrix3d::isEqualTo(const TsGeMatrix3d& m, const TsGeTol& tol) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(entry[i][j] - m.entry[i][j]) > tol.equalVector()) return false;
    return true;
}

double TsGeMatrix3d::det() const {
    const auto& e = entry;
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

// Looks at the linear part alone, with an absolute limit; the last row plays no role.
bool TsGeMatrix3d::isSingular(const TsGeTol& tol) const { return std::fabs(det()) <= tol.equalVector(); }

TsGeMatrix3d TsGeMatrix3d::inverse() const {
    // General 4x4 inverse by Gauss-Jordan elimination with partial pivoting.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = entry[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        // Takes the largest entry left in the column as pivot, which keeps the factors at most 1
        // below the diagonal and limits rounding errors.
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // No usable pivot is left, so the matrix has no inverse. The identity returned here looks
        // like a regular result; callers that must tell them apart have to test first.
        if (a[pivot][c] == 0.0) return TsGeMatrix3d();
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[pivot][j]);
        // The pivot is copied because the loop overwrites a[c][c] with 1 on the way; the factor f
        // below is copied for the same reason.
        double p = a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0.0) continue;
            double f = a[r][c];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    TsGeMatrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.entry[i][j] = a[i][j + 4];
    return r;
}

bool TsGeMatrix3d::isScaledOrtho(const TsGeTol& tol) const {
    TsGeVector3d c[3];
    // Column j is the image of axis j, so the test checks whether the transformed axes are still
    // perpendicular. Their lengths may differ, and mirrorings pass too.
    for (int j = 0; j < 3; ++j) c[j] = {entry[0][j], entry[1][j], entry[2][j]};
    for (int i = 0; i < 3; ++i) {
        if (c[i].isZeroLength(tol)) return false;
        // Normalizing makes the limit one on the cosine of the angle, independent of the scale
        // factors.
        for (int j = i + 1; j < 3; ++j)
            if (std::fabs(c[i].normal().dotProduct(c[j].normal())) > tol.equalVector()) return false;
    }
    return true;
}

bool TsGeMatrix3d::isUniScaledOrtho(const TsGeTol& tol) const {
    if (!isScaledOrtho(tol)) return false;
    double l0 = TsGeVector3d(entry[0][0], entry[1][0], entry[2][0]).length();
    for (int j = 1; j < 3; ++j) {
        double l = TsGeVector3d(entry[0][j], entry[1][j], entry[2][j]).length();
        // Lengths are compared with that of the first column, relative to it once it exceeds 1.
        if (std::fabs(l - l0) > tol.equalVector() * std::max(1.0, l0)) return false;
    }
    return true;
}

double TsGeMatrix3d::scale() const {
    double s = 0;
    // For a nonuniform matrix this is the largest stretch of an axis: scaling(2, 3, 1) gives 3.
    // The sign of a factor is lost.
    for (int j = 0; j < 3; ++j) s = std::max(s, TsGeVector3d(entry[0][j], entry[1][j], entry[2][j]).length());
    return s;
}

double TsGeMatrix3d::norm() const {
    // All 16 entries count, so an affine matrix gives at least 1 because of its corner entry.
    double n = 0;
    for (auto& row : entry)
        for (double v : row) n = std::max(n, std::fabs(v));
    return n;
}

// Swaps the whole 4x4 array, so a translation ends up in the last row and the result is then no
// longer affine.
TsGeMatrix3d TsGeMatrix3d::transpose() const {
    TsGeMatrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.entry[i][j] = entry[j][i];
    return r;
}

TsGeMatrix3d TsGeMatrix3d::translation(const TsGeVector3d& v) {
    TsGeMatrix3d m;
    m.entry[0][3] = v.x;
    m.entry[1][3] = v.y;
    m.entry[2][3] = v.z;
    return m;
}

TsGeMatrix3d TsGeMatrix3d::rotation(double a, const TsGeVector3d& axis, const TsGePoint3d& c) {
    TsGeVector3d u = axis.normal();
    TsGeMatrix3d m;
    // An axis without direction gives no rotation at all: the identity is returned, whatever the
    // angle.
    if (u.isZeroLength()) return m;
    double cs = std::cos(a), sn = std::sin(a), t = 1 - cs;
    // Rodrigues' formula for a unit axis u, turning counterclockwise seen from the tip of the
    // axis. For Z and a quarter turn, entry[1][0] is 1 and entry[0][1] is -1, so X goes to Y.
    m.entry[0][0] = t * u.x * u.x + cs;
    m.entry[0][1] = t * u.x * u.y - sn * u.z;
    m.entry[0][2] = t * u.x * u.z + sn * u.y;
    m.entry[1][0] = t * u.x * u.y + sn * u.z;
    m.entry[1][1] = t * u.y * u.y + cs;
    m.entry[1][2] = t * u.y * u.z - sn * u.x;
    m.entry[2][0] = t * u.x * u.z - sn * u.y;
    m.entry[2][1] = t * u.y * u.z + sn * u.x;
    m.entry[2][2] = t * u.z * u.z + cs;
    TsGePoint3d moved = c;
    // This must run while the translation of m is still zero, so that moved is the purely rotated
    // center; the difference then brings it back to c.
    moved.transformBy(m);
    m.setTranslation(c - moved);
    return m;
}

TsGeMatrix3d TsGeMatrix3d::scaling(double f, const TsGePoint3d& c) { return scaling(f, f, f, c); }

TsGeMatrix3d TsGeMatrix3d::scaling(double sx, double sy, double sz, const TsGePoint3d& c) {
    TsGeMatrix3d m;
    m.entry[0][0] = sx;
    m.entry[1][1] = sy;
    m.entry[2][2] = sz;
    m.entry[0][3] = c.x - sx * c.x;
    m.entry[1][3] = c.y - sy * c.y;
    m.entry[2][3] = c.z - sz * c.z;
    return m;
}

TsGeMatrix3d TsGeMatrix3d::mirroring(const TsGePoint3d& p, const TsGeVector3d& normal) {
    TsGeVector3d n = normal.normal();
    TsGeMatrix3d m;
    double v[3] = {n.x, n.y, n.z};
    // Builds I - 2*n*n^T, which flips the part along the normal and keeps the rest. For normal Z
    // through z = 5 the translation becomes 10, and z = 7 goes to 3. A zero normal leaves the
    // identity.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.entry[i][j] = (i == j ? 1.0 : 0.0) - 2 * v[i] * v[j];
    TsGePoint3d moved = p;
    moved.transformBy(m);
    m.setTranslation(p - moved);
    return m;
}

// A factor of -1 gives the translation 2*p, so each point x goes to 2*p - x.
TsGeMatrix3d TsGeMatrix3d::mirroring(const TsGePoint3d& p) { return scaling(-1.0, p); }

TsGeMatrix3d& TsGeMatrix3d::setCoordSystem(const TsGePoint3d& o, const TsGeVector3d& xa, const TsGeVector3d& ya,
                                           const TsGeVector3d& za) {
    *this = TsGeMatrix3d();
    // The axes become columns as given, neither normalized nor checked for being perpendicular, so
    // scaled or skewed systems can be stored as well.
    const TsGeVector3d* axes[3] = {&xa, &ya, &za};
    for (int j = 0; j < 3; ++j) {
        entry[0][j] = axes[j]->x;
        entry[1][j] = axes[j]->y;
        entry[2][j] = axes[j]->z;
    }
    entry[0][3] = o.x;
    entry[1][3] = o.y;
    entry[2][3] = o.z;
    return *this;
}

void TsGeMatrix3d::getCoordSystem(TsGePoint3d& o, TsGeVector3d& xa, TsGeVector3d& ya, TsGeVector3d& za) const {
    xa = {entry[0][0], entry[1][0], entry[2][0]};
    ya = {entry[0][1], entry[1][1], entry[2][1]};
    za = {entry[0][2], entry[1][2], entry[2][2]};
    o = {entry[0][3], entry[1][3], entry[2][3]};
}

TsGeMatrix3d TsGeMatrix3d::alignCoordSys(const TsGePoint3d& fo, const TsGeVector3d& fx, const TsGeVector3d& fy,
                                         const TsGeVector3d& fz, const TsGePoint3d& to, const TsGeVector3d& tx,
                                         const TsGeVector3d& ty, const TsGeVector3d& tz) {
    TsGeMatrix3d from, dest;
    from.setCoordSystem(fo, fx, fy, fz);
    dest.setCoordSystem(to, tx, ty, tz);
    // The inverse first turns world coordinates into coordinates of the "from" system, then dest
    // places these in the "to" system. The "from" axes must be linearly independent, or there is
    // no inverse to use.
    return dest * from.inverse();
}

TsGeMatrix3d TsGeMatrix3d::planeToWorld(const TsGeVector3d& normal) {
    TsGeVector3d n = normal.normal();
    // A missing normal falls back to the world XY plane.
    if (n.isZeroLength()) n = TsGeVector3d::kZAxis;
    TsGeVector3d ax = n.perpVector();
    // Normal cross X gives a right-handed system: normal (1, 0, 0) has the plane axes (0, 1, 0)
    // and (0, 0, 1).
    TsGeVector3d ay = n.crossProduct(ax).normal();
    TsGeMatrix3d m;
    return m.setCoordSystem(TsGePoint3d::kOrigin, ax, ay, n);
}

TsGeMatrix3d TsGeMatrix3d::worldToPlane(const TsGeVector3d& normal) { return planeToWorld(normal).inverse(); }

TsGeMatrix3d& TsGeMatrix3d::setTranslation(const TsGeVector3d& v) {
    entry[0][3] = v.x;
    entry[1][3] = v.y;
    entry[2][3] = v.z;
    return *this;
}

TsGeMatrix2d TsGeMatrix3d::convertToLocal2d() const {
    // Row and column z are dropped, so the result matches the 3-D transform in x and y for points
    // with z = 0.
    TsGeMatrix2d m;
    m.entry[0][0] = entry[0][0];
    m.entry[0][1] = entry[0][1];
    m.entry[1][0] = entry[1][0];
    m.entry[1][1] = entry[1][1];
    m.entry[0][2] = entry[0][3];
    m.entry[1][2] = entry[1][3];
    return m;
}

bool TsGeScale3d::isEqualTo(const TsGeScale3d& s, const TsGeTol& tol) const {
    return std::fabs(sx - s.sx) <= tol.equalVector() && std::fabs(sy - s.sy) <= tol.equalVector() &&
           std::fabs(sz - s.sz) <= tol.equalVector();
}

bool TsGeScale3d::isUniform(const TsGeTol& tol) const {
    // Signs count: (1, 1, -1) is not uniform although the sizes agree.
    return std::fabs(sx - sy) <= tol.equalVector() && std::fabs(sx - sz) <= tol.equalVector();
}

// ---- extents ----

TsGeExtents3d& TsGeExtents3d::addPoint(const TsGePoint3d& p) {
    // On an empty box the extreme start values lose each comparison, so both corners become p. A
    // NaN coordinate also loses and leaves the box unchanged on that axis.
    m_min = {std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z)};
    m_max = {std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z)};
    return *this;
}

TsGeExtents3d& TsGeExtents3d::addExt(const TsGeExtents3d& e) {
    // The inverted corners of an empty box, added as points, would blow this one up to the full
    // double range.
    if (e.isValid()) {
        addPoint(e.m_min);
        addPoint(e.m_max);
    }
    return *this;
}

bool TsGeExtents3d::contains(const TsGePoint3d& p, double tol) const {
    // An empty box contains nothing, however large the tolerance is. A negative tolerance shrinks
    // the box.
    return isValid() && p.x >= m_min.x - tol && p.x <= m_max.x + tol && p.y >= m_min.y - tol &&
           p.y <= m_max.y + tol && p.z >= m_min.z - tol && p.z <= m_max.z + tol;
}

TsGeExtents3d& TsGeExtents3d::transformBy(const TsGeMatrix3d& m) {
    // Mixing the inverted corners of an empty box would produce a huge valid one.
    if (!isValid()) return *this;
    TsGeExtents3d r;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick max or min for x, y and z, which covers the eight corners: i =
        // 5 takes max x, min y, max z.
        TsGePoint3d c((i & 1) ? m_max.x : m_min.x, (i & 2) ? m_max.y : m_min.y, (i & 4) ? m_max.z : m_min.z);
        r.addPoint(c.transformBy(m));
    }
    // The result is aligned to the axes again and can be larger than needed. A square of side 2
    // turned by 45 degrees gets width 2.83, and turning that box by 45 degrees again gives 4, so
    // combine the matrices first and transform once.
    return *this = r;
}

TsGeExtents2d& TsGeExtents2d::addPoint(const TsGePoint2d& p) {
    m_min = {std::min(m_min.x, p.x), std::min(m_min.y, p.y)};
    m_max = {std::max(m_max.x, p.x), std::max(m_max.y, p.y)};
    return *this;
}

TsGeExtents2d& TsGeExtents2d::addExt(const TsGeExtents2d& e) {
    // Skips empty boxes for the same reason as the 3-D version.
    if (e.isValid()) {
        addPoint(e.m_min);
        addPoint(e.m_max);
    }
    return *this;
}

bool TsGeExtents2d::contains(const TsGePoint2d& p, double tol) const {
    return isValid() && p.x >= m_min.x - tol && p.x <= m_max.x + tol && p.y >= m_min.y - tol && p.y <= m_max.y + tol;
}
