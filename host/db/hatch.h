#pragma once
// A hatch: an area bounded by loops in the plane of its normal at its elevation, filled solid or with
// a pattern of lines. Loops are polylines (vertices with bulges) or chains of edges: lines, circular
// and elliptical arcs, and splines. It draws its boundary, filled when it is a solid fill.

#include "host/db/entity.h"
#include "host/ge/vector.h"

#include <string>
#include <vector>

class TsDbHatch : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbHatch)
    TS_GI_DECLARE_WORLD_DRAW
public:
    enum EdgeType { kLine = 1, kCircArc = 2, kEllipArc = 3, kSpline = 4 };
    // One edge of a loop, in the hatch's plane. Arcs run from the start to the end angle, counter-
    // clockwise when ccw (else the file's clockwise form: angles measured the other way round).
    struct Edge {
        EdgeType type = kLine;
        TsGePoint2d start, end;                  // line
        TsGePoint2d center;                      // arcs
        double radius = 0.0;                     // circular arc
        TsGeVector2d majorAxis;                  // elliptical arc: the end of the major axis from the centre
        double ratio = 1.0;                      // elliptical arc: minor to major
        double startAngle = 0.0, endAngle = 0.0; // radians
        bool ccw = true;
        int degree = 3;                          // spline
        bool rational = false, periodic = false;
        std::vector<double> knots, weights;
        std::vector<TsGePoint2d> controlPoints, fitPoints;
        TsGeVector2d startTangent, endTangent;
        bool hasFitCount = false;               // the file carried a fit point count
        bool operator==(const Edge&) const = default;
    };
    struct Loop {
        int flags = 1;                  // 1 external, 2 polyline, 4 derived, 16 outermost...
        bool isPolyline() const { return (flags & 2) != 0; }
        bool closed = true;             // polyline
        std::vector<TsGePoint2d> vertices;
        std::vector<double> bulges;     // one per vertex, empty when none has one
        std::vector<Edge> edges;
        TsDbObjectIdArray sources;      // boundary objects of an associative hatch
        bool operator==(const Loop&) const = default;
    };
    struct PatternLine {
        double angle = 0.0;  // radians
        TsGePoint2d base;
        TsGeVector2d offset;
        std::vector<double> dashes;
        bool operator==(const PatternLine&) const = default;
    };

    TsDbHatch() = default;
    const std::vector<Loop>& loops() const { return m_loops; }
    Tsro::ErrorStatus appendLoop(const Loop& loop);
    bool isSolidFill() const { return m_solid; }
    const TsString& patternName() const { return m_patternName; }
    // A solid fill ("SOLID") or a named pattern with its lines.
    Tsro::ErrorStatus setPattern(const TsString& name, bool solid, const std::vector<PatternLine>& lines = {});
    const std::vector<PatternLine>& patternLines() const { return m_patternLines; }
    double elevation() const { return m_elevation; }
    const TsGeVector3d& normal() const { return m_normal; }
    bool isAssociative() const { return m_associative; }
    int hatchStyle() const { return m_style; }
    int patternType() const { return m_patternType; }
    double patternAngle() const { return m_patternAngle; }
    double patternScale() const { return m_patternScale; }
    bool isPatternDouble() const { return m_patternDouble; }
    double pixelSize() const { return m_pixelSize; }
    bool hasPixelSize() const { return m_hasPixelSize; }
    const std::vector<TsGePoint2d>& seedPoints() const { return m_seeds; }

    // A transform that keeps shapes (moves, turns, mirrors, uniform scales); others give
    // eCannotScaleNonUniformly.
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;
    void forEachReference(const TsDbReferenceVisitor& visit) override;

private:
    std::vector<Loop> m_loops;
    TsString m_patternName = u"SOLID";
    bool m_solid = true, m_associative = false, m_patternDouble = false, m_hasPixelSize = false;
    int m_style = 0, m_patternType = 1;
    double m_elevation = 0.0, m_patternAngle = 0.0, m_patternScale = 1.0, m_pixelSize = 0.0;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
    std::vector<PatternLine> m_patternLines;
    std::vector<TsGePoint2d> m_seeds;
};
