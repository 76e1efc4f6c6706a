#pragma once
// The geometry a drawable draws into: model transforms and the primitives. What a primitive
// answers is the geometry's own (drawing code asks the draw context's regenAbort whether to stop),
// except draw, which answers whether the nested drawable drew.

#include "host/ge/curve2d.h"
#include "host/gi/textstyle.h"
#include "host/gi/types.h"
#include "host/rx/object.h"

#include <vector>

class TsDbPolyline;
class TsGiDrawable;

class TsGiGeometry : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsGiGeometry)
public:
    // A box the drawable vouches for (two points: the corners); false when it is not taken.
    virtual bool setExtents(const TsGePoint3d* newExtents) const = 0;
    // Starts a new run of primitives that share the traits set next.
    virtual void startAttributesSegment() = 0;

    // Transforms from the drawable's coordinates: each push applies after the ones before it
    // (the new model transform is the current one times the pushed one); a vector pushes its
    // translation. A pop without a push does nothing.
    virtual bool pushModelTransform(const TsGeMatrix3d& xform) = 0;
    virtual bool pushModelTransform(const TsGeVector3d& offset) = 0;
    virtual bool popModelTransform() = 0;
    virtual TsGeMatrix3d getModelToWorldTransform() const = 0;
    virtual TsGeMatrix3d getWorldToModelTransform() const = 0;
    virtual TsGeMatrix3d getModelToEyeTransform() const = 0;
    virtual TsGeMatrix3d getEyeToModelTransform() const = 0;
    virtual TsGeMatrix3d getWorldToEyeTransform() const = 0;

    virtual bool circle(const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3) const = 0;
    virtual bool circle(const TsGePoint3d& center, double radius, const TsGeVector3d& normal) const = 0;
    virtual bool circularArc(const TsGePoint3d& start, const TsGePoint3d& point, const TsGePoint3d& end,
                             TsGiArcType arcType = kTsGiArcSimple) const = 0;
    // Counter-clockwise about the normal from the start vector through the sweep angle.
    virtual bool circularArc(const TsGePoint3d& center, double radius, const TsGeVector3d& normal,
                             const TsGeVector3d& startVector, double sweepAngle,
                             TsGiArcType arcType = kTsGiArcSimple) const = 0;
    virtual bool polygon(int numVertices, const TsGePoint3d* vertices) const = 0;
    virtual bool polyline(int numVertices, const TsGePoint3d* vertices, const TsGeVector3d* normal = nullptr,
                          std::int64_t baseSubEntMarker = -1) const = 0;
    virtual bool mesh(int rows, int columns, const TsGePoint3d* vertices) const = 0;
    virtual bool shell(int numVertices, const TsGePoint3d* vertices, int faceListSize, const int* faceList) const = 0;
    virtual bool xline(const TsGePoint3d& p1, const TsGePoint3d& p2) const = 0;
    virtual bool ray(const TsGePoint3d& basePoint, const TsGePoint3d& throughPoint) const = 0;
    virtual bool polygon(int numVertices, const TsGePoint3d* vertices, const TsGeVector3d& normal) const = 0;
    // A string of length characters (-1: the whole string) in a style; raw leaves control
    // sequences as they are.
    virtual bool text(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction,
                      const TsString& string, int length, bool raw, const TsGiTextStyle& style) const = 0;
    // A string in the default style at a height and width, obliqued.
    virtual bool text(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction,
                      double height, double width, double oblique, const TsString& string) const = 0;
    virtual bool polyPolygon(int numPolygons, const int* numVertices, const TsGePoint3d* vertices) const = 0;
    virtual bool polyPolyline(int numPolylines, const int* numVertices, const TsGePoint3d* vertices) const = 0;
    // Segments of a lightweight polyline: numSegs from fromIndex (0 for all of them).
    virtual bool pline(const TsDbPolyline& polyline, unsigned fromIndex = 0, unsigned numSegs = 0) const = 0;
    // Draws another drawable inside this one, under the current model transform.
    virtual bool draw(const TsGiDrawable* drawable) const = 0;
    virtual bool pushClipBoundary(TsGiClipBoundary* boundary) = 0;
    virtual bool rowOfDots(int count, const TsGePoint3d& start, const TsGeVector3d& step) const = 0;
    // Angles are parameters of the ellipse; the tilt turns the major axis in the plane of the
    // normal from the normal's arbitrary X axis.
    virtual bool ellipticalArc(const TsGePoint3d& center, const TsGeVector3d& normal, double majorAxisLength,
                               double minorAxisLength, double startAngle, double endAngle, double tiltAngle,
                               TsGiArcType arcType = kTsGiArcSimple) const = 0;
    virtual bool popClipBoundary() = 0;
    // A line given in world coordinates, not moved by the model transform.
    virtual bool worldLine(const TsGePoint3d points[2]) const = 0;
    virtual bool line(const TsGePoint3d& start, const TsGePoint3d& end) const = 0;
    virtual bool polypoint(int numPoints, const TsGePoint3d* points, const TsGeVector3d* normals = nullptr,
                           const std::int64_t* subEntMarkers = nullptr) const = 0;
    // A filled quadrilateral.
    virtual bool solid(const TsGePoint3d corners[4]) const = 0;
    virtual bool edge(const std::vector<const TsGeCurve2d*>& curves) const = 0;
    // Whether the geometry can draw straight into a device; no host geometry can.
    virtual bool supportsDeviceDraw() const = 0;
};

class TsGiWorldGeometry : public TsGiGeometry {
    TS_RX_DECLARE_MEMBERS(TsGiWorldGeometry)
public:
    // A hint of the box of what follows; false when it is not taken.
    virtual bool setExtentsHint(const TsGeExtents3d& extents) const = 0;
    virtual bool markerPoint(const TsGePoint3d& point) const = 0;
};

class TsGiViewportGeometry : public TsGiGeometry {
    TS_RX_DECLARE_MEMBERS(TsGiViewportGeometry)
public:
    // In eye coordinates of the viewport.
    virtual bool polylineEye(int numVertices, const TsGePoint3d* vertices) const = 0;
    virtual bool polygonEye(int numVertices, const TsGePoint3d* vertices) const = 0;
    // In device coordinates of the viewport.
    virtual bool polylineDc(int numVertices, const TsGePoint3d* vertices) const = 0;
    virtual bool polygonDc(int numVertices, const TsGePoint3d* vertices) const = 0;
    virtual bool lineEye(const TsGePoint3d& start, const TsGePoint3d& end) const = 0;
    virtual bool lineDc(const TsGePoint3d& start, const TsGePoint3d& end) const = 0;
    virtual bool pointEye(const TsGePoint3d& point) const = 0;
    virtual bool supportsOwnerDraw() const = 0;
};
