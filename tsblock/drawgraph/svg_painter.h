#pragma once
// The painter that turns export calls into SVG elements: integer pixels with the y axis flipped,
// one group per graph node, export properties as attributes, polylines thinned of the vertices
// that lie exactly on the line between their neighbours.

#include "tsblock/drawgraph/export_interfaces.h"
#include "tsblock/drawgraph/svg_document.h"

#include <Eigen/Dense>

#include <memory>
#include <vector>

namespace TSDG {

// "SVG_OPTIONS" set to this word (ignoring case) adds closed groups without optimising them.
extern const char* const kSvgOptionDisableGroupOptimization;

class TsDrawGraphSVGPainter : public TsDrawGraphPainter {
public:
    TsDrawGraphSVGPainter() = default;
    TsDrawGraphSVGPainter(const TsDrawGraphSVGPainter&) = delete;
    TsDrawGraphSVGPainter& operator=(const TsDrawGraphSVGPainter&) = delete;
    ~TsDrawGraphSVGPainter() = default;

    // Creates the document (replacing an earlier one); true when it exists afterwards.
    bool init(std::uint32_t width, std::uint32_t height, std::uint32_t strokeColor, std::uint32_t fillColor,
              const TsDrawGraphExportTraits* rootTraits);
    svg::Document* document() const { return m_document.get(); }

    void beginGroup(const TsDrawGraphNode* node, const TsDrawGraphExportTraits* traits) override;
    void endGroup(const TsDrawGraphNode* node, const TsDrawGraphExportTraits* traits) override;
    void line(const TsGePoint2d& start, const TsGePoint2d& end, const TsDrawGraphExportTraits* traits) override;
    void polyline(const TsGePoint2dArray& points, const TsDrawGraphExportTraits* traits) override;
    void point(const TsGePoint2d& point, const TsDrawGraphExportTraits* traits) override;
    void circle(const TsGePoint2d& center, double radius, const TsDrawGraphExportTraits* traits) override;
    void circularArc(const TsGePoint2d& center, double radius, double rotation, double startAngle, double endAngle,
                     const TsDrawGraphExportTraits* traits) override;
    void ellipse(const TsGePoint2d& center, double majorRadius, double minorRadius, double rotation,
                 const TsDrawGraphExportTraits* traits) override;
    void ellipticalArc(const TsGePoint2d& center, double majorRadius, double minorRadius, double rotation,
                       double startAngle, double endAngle, const TsDrawGraphExportTraits* traits) override;
    void nurbCurve(int degree, const TsGeKnotVector& knots, const TsGePoint2dArray& controlPoints,
                   const TsGeDoubleArray& weights, bool periodic, const TsDrawGraphExportTraits* traits) override;
    void text(const TsGePoint2dArray& corners, const TsGeVector2d& direction, const TsString& text,
              const TsGiTextStyle* style, const TsDrawGraphExportTraits* traits) override;

    static svg::Options readSvgOptions();
    static svg::Color colorFrom(std::uint32_t color);
    // Groups take the plain names, shapes the names beginning with "_" (the underscore kept).
    static void applyTraitAttributes(svg::Shape& element, const TsDrawGraphExportTraits* traits, bool forGroup);

    svg::Point toImagePoint(const TsGePoint2d& p) const;
    std::vector<svg::Point> toImagePoints(const TsGePoint2dArray& points) const;

    // Ramer-Douglas-Peucker with tolerance 0 on the polyline's integer points.
    static void simplify(svg::Polyline& polyline);
    static std::vector<int> markKeptVertices(const Eigen::MatrixXd& rows, double tolerance);
    static void reducePolylineVertices(const Eigen::MatrixXd& rows, std::vector<int>& keep, double tolerance);
    static Eigen::MatrixXd selectKeptVertices(const Eigen::MatrixXd& rows, const std::vector<int>& keep);

    // Toward zero, held within the 32-bit range (NaN gives 0).
    static std::int32_t truncToInt(double v);

private:
    void addShape(svg::Shape& shape, const TsDrawGraphExportTraits* traits);
    std::unique_ptr<svg::Document> m_document;
};

}  // namespace TSDG
