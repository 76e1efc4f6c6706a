#pragma once
// The per-node worker of an export: paints a node's geometry and its subtree into a painter, each
// node in a group of its own. As the renderer of the geometry it drops z, maps points through the
// export's view matrix and turns directions into angles. With a clip rectangle every geometry is
// first cut to the piece inside it; geometry outside is dropped.

#include "tsblock/drawgraph/graph_node.h"

#include <deque>
#include <memory>
#include <vector>

namespace TSDG {

// Point-on-curve and intersection tolerance of the crop.
extern const TsGeTol kCropTol;

class TsDrawGraphExporterAccess : public TsDrawGeometryRenderer {
public:
    // Nothing is owned; a null matrix leaves points, lengths and angles as they are, a null clip
    // paints every geometry whole, a null reactor paints every node.
    TsDrawGraphExporterAccess(TsDrawGraphPainter* painter, const TsGeMatrix2d* matrix, const TsGeExtents3d* clip,
                              TsDrawGraphExportReactor* reactor);

    // Paints the node with its subtree unless the reactor turns it away; true to go on.
    bool visit(const TsDrawGraphNode* node);
    bool exportWorker(const TsDrawGraphNode* node);
    // False once the walk met geometry with a number that is not finite (it is not painted).
    bool allFinite() const { return m_allFinite; }

    void line(const TsGePoint3d& start, const TsGePoint3d& end) override;
    void polyline(const TsGePoint3dArray& points) override;
    void circle(const TsGePoint3d& center, double radius, const TsGeVector3d& normal) override;
    void circularArc(const TsGePoint3d& center, double radius, const TsGeVector3d& normal, const TsGeVector3d& refVec,
                     double startAngle, double endAngle) override;
    void ellipse(const TsGePoint3d& center, const TsGeVector3d& majorAxis, const TsGeVector3d& minorAxis,
                 double majorRadius, double minorRadius) override;
    void ellipticalArc(const TsGePoint3d& center, const TsGeVector3d& majorAxis, const TsGeVector3d& minorAxis,
                       double majorRadius, double minorRadius, double startAngle, double endAngle) override;
    void nurbCurve(int degree, const TsGeKnotVector& knots, const TsGePoint3dArray& controlPoints,
                   const TsGeDoubleArray& weights, bool periodic) override;
    void text(const TsGePoint3dArray& corners, const TsGeVector3d& direction, const TsString& text,
              const TsGiTextStyle* style) override;
    void point(const TsGePoint3d& point) override;
    void edge(const TsGeCurve2dList& curves) override;

private:
    const TsDrawGraphExportTraits* topTraits() const { return m_traits.empty() ? nullptr : &m_traits.back(); }
    TsGePoint2d toImage(const TsGePoint3d& p) const;
    TsGeVector2d toImage(const TsGeVector3d& v) const;
    TsGePoint2dArray toImage(const TsGePoint3dArray& points) const;
    double toImage(double length) const;

    TsDrawGraphPainter* m_painter;
    const TsGeMatrix2d* m_matrix;
    const TsGeExtents3d* m_clip;
    TsDrawGraphExportReactor* m_reactor;
    std::deque<TsDrawGraphExportTraitsImp> m_traits;  // references stay valid while it grows
    bool m_allFinite = true;
};

// What of the geometry lies inside the rectangle (only its x and y count): the geometry itself
// when it lies inside, new pieces when it crosses the border, null when nothing of it is inside.
std::shared_ptr<const TsDrawGeometry> cropToClipRect(const TsDrawGeometry* geometry, const TsGeExtents3d& rect);
// A new geometry of the pieces between the corners (a group when there are several), or null
// (kinds without a curve to cut, no crossing of the border, corners at different heights).
TsDrawGeometryPtr cropGeometry(const TsDrawGeometry& geometry, const TsGePoint3d& lowerLeft,
                               const TsGePoint3d& upperRight);

// Every point where the curve's projection along z meets a border edge of the rectangle, edge by
// edge: bottom, right, top, left.
void collectEdgeIntersections(const TsGeCurve3d& curve, const TsGePoint3d& lowerLeft, const TsGePoint3d& upperRight,
                              TsGePoint3dArray& points);
// A point of the piece a hundredth of its interval inward from the end that lies at p; false when
// p is at neither end.
bool samplePieceNearSplit(const TsGeCurve3d& piece, const TsGePoint3d& p, TsGePoint3d& sample);

// Every piece of the curve inside the rectangle, in the curve's order; none when it meets no edge.
template <class Curve>
std::vector<std::unique_ptr<Curve>> cropByRectangleImp(const Curve& curve, const TsGePoint3d& lowerLeft,
                                                       const TsGePoint3d& upperRight);
template <class Curve>
std::vector<std::unique_ptr<Curve>> cropImp(const Curve& curve, const TsGePoint3dArray& points,
                                            const TsGePoint3d& lowerLeft, const TsGePoint3d& upperRight);

}  // namespace TSDG
