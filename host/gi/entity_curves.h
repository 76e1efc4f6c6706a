#pragma once
// The segments of a lightweight polyline in world coordinates, as every geometry that draws one
// needs them.

#include "host/db/entity.h"
#include "host/ge/curve3d.h"
#include "host/ge/curve3d.h"

// Vertices - 1, or vertices when the polyline is closed; 0 for a polyline without vertices.
unsigned tsgiPlineSegmentCount(const TsDbPolyline& polyline);
// The line from the segment's start vertex to the next vertex. False for an index past the end.
bool tsgiPlineLineSeg(const TsDbPolyline& polyline, unsigned index, TsGeLineSeg3d& line);
// The arc of a bulged segment, from its start vertex to the next vertex: about the polyline's
// normal for a positive bulge, about the opposite normal for a negative one, so that the arc's
// start point is the segment's start vertex; start angle 0 and end angle the included angle.
// False for a segment that is not an arc.
bool tsgiPlineArcSeg(const TsDbPolyline& polyline, unsigned index, TsGeCircArc3d& arc);

class TsDbSpline;
class TsGeNurbCurve3d;
// The spline as a NURBS curve: its control points, knots and weights; a spline known by fit
// points only becomes the polyline through them (degree 1). False for a spline with neither.
bool tsgiSplineCurve(const TsDbSpline& spline, TsGeNurbCurve3d& curve);
