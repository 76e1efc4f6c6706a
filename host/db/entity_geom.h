#pragma once
// Geometry shared by the entity classes (not part of the database's interface).

#include "host/ge/matrix.h"

namespace TsDbGeom {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.28318530717958647692;

// An angle in [0, 2*pi).
double normalizeAngle(double a);
// The normal itself, or the Z axis for a zero vector.
TsGeVector3d unitNormal(const TsGeVector3d& n);
// The normal of the plane a transform makes of the plane of n.
TsGeVector3d transformNormal(const TsGeMatrix3d& x, const TsGeVector3d& n);
// True for a rotation, mirror and translation with one scale factor, which scale receives.
bool uniformScale(const TsGeMatrix3d& x, double& scale);
// A point of the plane of a normal (x, y at an elevation) in world coordinates.
TsGePoint3d planePointToWorld(const TsGeVector3d& normal, const TsGePoint2d& p, double elevation);
TsGePoint3d pointOnCircle(const TsGePoint3d& center, const TsGeVector3d& normal, double radius, double angle);
// The angle of a point about a centre in the plane of a normal.
double angleInPlane(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGePoint3d& p);
// The arc of a bulged segment from a to b: centre, radius and the angles of a
// counter-clockwise arc. False for a degenerate segment.
bool bulgeArc(const TsGePoint2d& a, const TsGePoint2d& b, double bulge, TsGePoint2d& center, double& radius,
              double& startAngle, double& endAngle);

}  // namespace TsDbGeom
