#pragma once
// Affine transforms: 3x3 matrices in the plane, 4x4 in space (last row 0 0 0 1 for affine ones).

#include "host/ge/vector.h"

class TsGeMatrix2d {
public:
    double entry[3][3];
    TsGeMatrix2d();  // identity
    static const TsGeMatrix2d kIdentity;

    TsGeMatrix2d operator*(const TsGeMatrix2d& m) const;
    TsGeMatrix2d& preMultBy(const TsGeMatrix2d& m) { return *this = m * *this; }
    TsGeMatrix2d& postMultBy(const TsGeMatrix2d& m) { return *this = *this * m; }
    bool operator==(const TsGeMatrix2d& m) const;
    bool isEqualTo(const TsGeMatrix2d& m, const TsGeTol& tol = TsGeContext::gTol) const;

    double det() const;
    TsGeMatrix2d inverse() const;  // the identity for a singular matrix
    bool isSingular(const TsGeTol& tol = TsGeContext::gTol) const;
    bool isUniScaledOrtho(const TsGeTol& tol = TsGeContext::gTol) const;
    double scale() const;  // the largest column length of the linear part

    static TsGeMatrix2d translation(const TsGeVector2d& v);
    static TsGeMatrix2d rotation(double angle, const TsGePoint2d& center = TsGePoint2d::kOrigin);
    static TsGeMatrix2d scaling(double factor, const TsGePoint2d& center = TsGePoint2d::kOrigin);
    static TsGeMatrix2d scaling(double sx, double sy, const TsGePoint2d& center = TsGePoint2d::kOrigin);
    static TsGeMatrix2d mirroring(const TsGePoint2d& a, const TsGePoint2d& b);  // about the line ab
    TsGeMatrix2d& setCoordSystem(const TsGePoint2d& origin, const TsGeVector2d& xAxis, const TsGeVector2d& yAxis);
    void getCoordSystem(TsGePoint2d& origin, TsGeVector2d& xAxis, TsGeVector2d& yAxis) const;
    TsGeVector2d translationPart() const { return {entry[0][2], entry[1][2]}; }
};

class TsGeMatrix3d {
public:
    double entry[4][4];
    TsGeMatrix3d();  // identity
    static const TsGeMatrix3d kIdentity;

    TsGeMatrix3d operator*(const TsGeMatrix3d& m) const;
    TsGeMatrix3d& preMultBy(const TsGeMatrix3d& m) { return *this = m * *this; }
    TsGeMatrix3d& postMultBy(const TsGeMatrix3d& m) { return *this = *this * m; }
    bool operator==(const TsGeMatrix3d& m) const;
    bool isEqualTo(const TsGeMatrix3d& m, const TsGeTol& tol = TsGeContext::gTol) const;

    double det() const;  // of the 3x3 linear part
    TsGeMatrix3d inverse() const;  // the identity for a singular matrix
    bool isSingular(const TsGeTol& tol = TsGeContext::gTol) const;
    bool isUniScaledOrtho(const TsGeTol& tol = TsGeContext::gTol) const;
    bool isScaledOrtho(const TsGeTol& tol = TsGeContext::gTol) const;
    double scale() const;  // the largest column length of the linear part
    double norm() const;   // the largest absolute entry
    TsGeMatrix3d transpose() const;

    static TsGeMatrix3d translation(const TsGeVector3d& v);
    static TsGeMatrix3d rotation(double angle, const TsGeVector3d& axis,
                                 const TsGePoint3d& center = TsGePoint3d::kOrigin);
    static TsGeMatrix3d scaling(double factor, const TsGePoint3d& center = TsGePoint3d::kOrigin);
    static TsGeMatrix3d scaling(double sx, double sy, double sz, const TsGePoint3d& center = TsGePoint3d::kOrigin);
    // Mirror in the plane through the point with that normal.
    static TsGeMatrix3d mirroring(const TsGePoint3d& point, const TsGeVector3d& normal);
    static TsGeMatrix3d mirroring(const TsGePoint3d& point);  // point reflection
    // The transform that takes the "from" coordinate system onto the "to" one.
    static TsGeMatrix3d alignCoordSys(const TsGePoint3d& fromOrigin, const TsGeVector3d& fromX,
                                      const TsGeVector3d& fromY, const TsGeVector3d& fromZ,
                                      const TsGePoint3d& toOrigin, const TsGeVector3d& toX,
                                      const TsGeVector3d& toY, const TsGeVector3d& toZ);
    // From plane coordinates of the arbitrary-axis system of a normal to world coordinates.
    static TsGeMatrix3d planeToWorld(const TsGeVector3d& normal);
    static TsGeMatrix3d worldToPlane(const TsGeVector3d& normal);
    TsGeMatrix3d& setCoordSystem(const TsGePoint3d& origin, const TsGeVector3d& xAxis, const TsGeVector3d& yAxis,
                                 const TsGeVector3d& zAxis);
    void getCoordSystem(TsGePoint3d& origin, TsGeVector3d& xAxis, TsGeVector3d& yAxis, TsGeVector3d& zAxis) const;
    TsGeVector3d translationPart() const { return {entry[0][3], entry[1][3], entry[2][3]}; }
    TsGeMatrix3d& setTranslation(const TsGeVector3d& v);
    // The plane part (x, y rows and columns and the translation), for planar geometry.
    TsGeMatrix2d convertToLocal2d() const;
};

// Scale factors of a block reference.
class TsGeScale3d {
public:
    double sx = 1, sy = 1, sz = 1;
    constexpr TsGeScale3d() = default;
    constexpr explicit TsGeScale3d(double s) : sx(s), sy(s), sz(s) {}
    constexpr TsGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}
    static const TsGeScale3d kIdentity;
    bool operator==(const TsGeScale3d& s) const { return sx == s.sx && sy == s.sy && sz == s.sz; }
    TsGeScale3d operator*(double f) const { return {sx * f, sy * f, sz * f}; }
    TsGeScale3d operator*(const TsGeScale3d& s) const { return {sx * s.sx, sy * s.sy, sz * s.sz}; }
    bool isEqualTo(const TsGeScale3d& s, const TsGeTol& tol = TsGeContext::gTol) const;
    bool isUniform(const TsGeTol& tol = TsGeContext::gTol) const;
    TsGeMatrix3d asMatrix() const { return TsGeMatrix3d::scaling(sx, sy, sz); }
};
