/*
 * Gives points and vectors separate types, so that the compiler keeps positions and directions
 * apart: the difference of two points is a vector, and a point plus a vector is a point. The types
 * are small values with public coordinates, and the simple arithmetic is inline. Operations that
 * end in "By" change the object and return it for chaining, while normal() and perpVector() return
 * a new value. Tolerance tests default to the shared tolerance, whereas operator== compares
 * coordinates exactly.
 */
#pragma once
// Points and vectors in two and three dimensions.

#include "host/ge/tol.h"

#include <cmath>

// Declared here and not included, because matrix.h itself includes this header; references in the
// declarations below need no more.
class TsGeMatrix2d;
class TsGeMatrix3d;

class TsGeVector2d {
public:
    double x = 0, y = 0;
    constexpr TsGeVector2d() = default;
    constexpr TsGeVector2d(double x_, double y_) : x(x_), y(y_) {}
    // kIdentity is the zero vector, the neutral element of addition.
    static const TsGeVector2d kXAxis, kYAxis, kIdentity;

    TsGeVector2d operator+(const TsGeVector2d& v) const { return {x + v.x, y + v.y}; }
    TsGeVector2d operator-(const TsGeVector2d& v) const { return {x - v.x, y - v.y}; }
    TsGeVector2d operator-() const { return {-x, -y}; }
    TsGeVector2d operator*(double s) const { return {x * s, y * s}; }
    // There is no test for zero: dividing by 0 gives infinities or NaN. normal() checks the length
    // before it comes here.
    TsGeVector2d operator/(double s) const { return {x / s, y / s}; }
    TsGeVector2d& operator+=(const TsGeVector2d& v) { x += v.x; y += v.y; return *this; }
    TsGeVector2d& operator-=(const TsGeVector2d& v) { x -= v.x; y -= v.y; return *this; }
    TsGeVector2d& operator*=(double s) { x *= s; y *= s; return *this; }
    bool operator==(const TsGeVector2d& v) const { return x == v.x && y == v.y; }

    double dotProduct(const TsGeVector2d& v) const { return x * v.x + y * v.y; }
    // The z component of the 3-D cross product. It is positive when v lies counterclockwise from
    // this vector: (1, 0) with (0, 1) gives 1, the other way round -1.
    double crossProduct(const TsGeVector2d& v) const { return x * v.y - y * v.x; }
    // hypot does not overflow or underflow in the intermediate squares.
    double length() const { return std::hypot(x, y); }
    // Saves the root where lengths are only compared; the limit has to be squared as well.
    double lengthSqrd() const { return x * x + y * y; }
    // Angle from the X axis, in [0, 2*pi).
    double angle() const;
    double angleTo(const TsGeVector2d& v) const;  // unsigned, in [0, pi]
    TsGeVector2d normal(const TsGeTol& tol = TsGeContext::gTol) const;
    // A vector within the tolerance becomes exactly zero, not a unit vector, so test it before
    // relying on length 1.
    TsGeVector2d& normalize(const TsGeTol& tol = TsGeContext::gTol) { return *this = normal(tol); }
    // A quarter turn counterclockwise that keeps the length: (3, 4) becomes (-4, 3).
    TsGeVector2d perpVector() const { return {-y, x}; }
    bool isZeroLength(const TsGeTol& tol = TsGeContext::gTol) const { return length() <= tol.equalVector(); }
    // Measures the length of the difference, so the limit is absolute and does not grow with the
    // vectors.
    bool isEqualTo(const TsGeVector2d& v, const TsGeTol& tol = TsGeContext::gTol) const {
        return (*this - v).length() <= tol.equalVector();
    }
    // Applies the linear part only; a translation in m has no effect, in contrast to the point
    // version.
    TsGeVector2d& transformBy(const TsGeMatrix2d& m);
    TsGeVector2d& rotateBy(double angle);
};
inline TsGeVector2d operator*(double s, const TsGeVector2d& v) { return v * s; }

// A position in the plane. Adding two points is not offered; go through asVector() for sums such
// as an average.
class TsGePoint2d {
public:
    double x = 0, y = 0;
    constexpr TsGePoint2d() = default;
    constexpr TsGePoint2d(double x_, double y_) : x(x_), y(y_) {}
    static const TsGePoint2d kOrigin;

    TsGePoint2d operator+(const TsGeVector2d& v) const { return {x + v.x, y + v.y}; }
    TsGePoint2d operator-(const TsGeVector2d& v) const { return {x - v.x, y - v.y}; }
    TsGeVector2d operator-(const TsGePoint2d& p) const { return {x - p.x, y - p.y}; }
    TsGePoint2d& operator+=(const TsGeVector2d& v) { x += v.x; y += v.y; return *this; }
    TsGePoint2d& operator-=(const TsGeVector2d& v) { x -= v.x; y -= v.y; return *this; }
    bool operator==(const TsGePoint2d& p) const { return x == p.x && y == p.y; }
    TsGeVector2d asVector() const { return {x, y}; }

    double distanceTo(const TsGePoint2d& p) const { return std::hypot(x - p.x, y - p.y); }
    bool isEqualTo(const TsGePoint2d& p, const TsGeTol& tol = TsGeContext::gTol) const {
        // Points use the point tolerance, by default 1e-10, which is wider than the 1e-12 for
        // vectors. Converting points to vectors before comparing would tighten the test.
        return distanceTo(p) <= tol.equalPoint();
    }
    TsGePoint2d& transformBy(const TsGeMatrix2d& m);
    // The default center is the origin; any other center stays fixed while the point turns around
    // it.
    TsGePoint2d& rotateBy(double angle, const TsGePoint2d& center = kOrigin);
    TsGePoint2d& scaleBy(double factor, const TsGePoint2d& center = kOrigin);
};

class TsGeVector3d {
public:
    double x = 0, y = 0, z = 0;
    constexpr TsGeVector3d() = default;
    constexpr TsGeVector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    static const TsGeVector3d kXAxis, kYAxis, kZAxis, kIdentity;

    TsGeVector3d operator+(const TsGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    TsGeVector3d operator-(const TsGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    TsGeVector3d operator-() const { return {-x, -y, -z}; }
    TsGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    TsGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    TsGeVector3d& operator+=(const TsGeVector3d& v) { x += v.x; y += v.y; z += v.z; return *this; }
    TsGeVector3d& operator-=(const TsGeVector3d& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    TsGeVector3d& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const TsGeVector3d& v) const { return x == v.x && y == v.y && z == v.z; }
    // Read access by value, with no range check: every index other than 0 and 1 gives z.
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    double dotProduct(const TsGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed, so X cross Y gives Z. Swapping the operands flips the sign, which the signed
    // angleTo() depends on. The length is the product of both lengths and the sine of the angle
    // between them.
    TsGeVector3d crossProduct(const TsGeVector3d& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    // The squares are summed directly, so components beyond about 1e154 overflow to infinity,
    // unlike with hypot in the 2-D class.
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    double lengthSqrd() const { return x * x + y * y + z * z; }
    double angleTo(const TsGeVector3d& v) const;  // unsigned, in [0, pi]
    // Signed angle from this to v about the reference axis, in [0, 2*pi).
    double angleTo(const TsGeVector3d& v, const TsGeVector3d& reference) const;
    TsGeVector3d normal(const TsGeTol& tol = TsGeContext::gTol) const;
    TsGeVector3d& normalize(const TsGeTol& tol = TsGeContext::gTol) { return *this = normal(tol); }
    // A vector perpendicular to this one (the arbitrary-axis rule for normals).
    TsGeVector3d perpVector() const;
    bool isZeroLength(const TsGeTol& tol = TsGeContext::gTol) const { return length() <= tol.equalVector(); }
    bool isEqualTo(const TsGeVector3d& v, const TsGeTol& tol = TsGeContext::gTol) const {
        return (*this - v).length() <= tol.equalVector();
    }
    // Accepts opposite directions as well; isCodirectionalTo() excludes them. A vector of zero
    // length is neither parallel nor perpendicular to anything.
    bool isParallelTo(const TsGeVector3d& v, const TsGeTol& tol = TsGeContext::gTol) const;
    bool isCodirectionalTo(const TsGeVector3d& v, const TsGeTol& tol = TsGeContext::gTol) const;
    bool isPerpendicularTo(const TsGeVector3d& v, const TsGeTol& tol = TsGeContext::gTol) const;
    TsGeVector3d& transformBy(const TsGeMatrix3d& m);
    // The axis need not have unit length, as the rotation matrix normalizes it; a zero axis leaves
    // the vector unchanged.
    TsGeVector3d& rotateBy(double angle, const TsGeVector3d& axis);
    // Drops z without projecting along any other direction. For another plane, apply
    // TsGeMatrix3d::worldToPlane() first.
    TsGeVector2d convert2d() const { return {x, y}; }
};
inline TsGeVector3d operator*(double s, const TsGeVector3d& v) { return v * s; }

// A position in space, with the same split between points and vectors as in the plane.
class TsGePoint3d {
public:
    double x = 0, y = 0, z = 0;
    constexpr TsGePoint3d() = default;
    constexpr TsGePoint3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    static const TsGePoint3d kOrigin;

    TsGePoint3d operator+(const TsGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    TsGePoint3d operator-(const TsGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    TsGeVector3d operator-(const TsGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    TsGePoint3d& operator+=(const TsGeVector3d& v) { x += v.x; y += v.y; z += v.z; return *this; }
    TsGePoint3d& operator-=(const TsGeVector3d& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    bool operator==(const TsGePoint3d& p) const { return x == p.x && y == p.y && z == p.z; }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    TsGeVector3d asVector() const { return {x, y, z}; }

    double distanceTo(const TsGePoint3d& p) const { return (*this - p).length(); }
    bool isEqualTo(const TsGePoint3d& p, const TsGeTol& tol = TsGeContext::gTol) const {
        return distanceTo(p) <= tol.equalPoint();
    }
    // Includes the translation and, for a projective matrix, the division by w.
    TsGePoint3d& transformBy(const TsGeMatrix3d& m);
    TsGePoint3d& rotateBy(double angle, const TsGeVector3d& axis, const TsGePoint3d& center = kOrigin);
    TsGePoint3d& scaleBy(double factor, const TsGePoint3d& center = kOrigin);
    TsGePoint2d convert2d() const { return {x, y}; }
};
