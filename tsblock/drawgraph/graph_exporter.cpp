/*
 * Turns a recorded draw graph into an SVG file. The save step settles the extents, reports the
 * start and end to an optional reactor, and hands over to the SVG exporter. That one picks an
 * image size, builds a matrix fitting the extents into it, paints the nodes through a visitor and
 * writes the document last, so a failure in an earlier step returns false before any file is
 * written.
 */
#include "tsblock/drawgraph/graph_exporter.h"

#include <cmath>
#include <limits>

namespace TSDG {

namespace {

// A side of the image: toward zero, and only when an image can have it.
bool imageSide(double v, std::uint32_t& side) {
    // The range test has to come before the cast, because converting an out-of-range double to an
    // unsigned integer is undefined. On failure side keeps its old value.
    if (!std::isfinite(v) || v < 0.0 || v >= 2147483648.0) return false;
    side = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

std::wstring tsToWidePath(const TsString& path) {
    std::wstring out;
    out.reserve(path.length());
    const std::u16string_view units = path.str();
    // The loop has no increment of its own; it relies on the call to advance i past the units it
    // reads.
    for (size_t i = 0; i < units.size();) out.push_back(static_cast<wchar_t>(tsNextUtf16CodePoint(units, i)));
    return out;
}

bool TsDrawGraphExtentsAccess::visit(const TsDrawGraphNode* node) {
    node->visitGeometry(true, 0xFF, [this](const TsDrawGeometry* g) {
        m_extents.addExt(g->extents());
        return true;
    });
    return true;
}

bool TsDrawGraphExporterImp::save(const TsDrawGraph& graph, const TsString& path, std::uint32_t fillColor,
                                  std::uint32_t strokeColor) const {
    TsGeExtents3d e;
    if (m_extents) {
        e = *m_extents;
    } else {
        TsDrawGraphVisitor<TsDrawGraphExtentsAccess> visitor;
        graph.visit([&](const TsDrawGraphNode* n) { visitor.visit(n); });
        e = visitor.extents();
    }
    const TsGePoint3d &lo = e.minPoint(), &hi = e.maxPoint();
    // Negating the whole condition makes a NaN coordinate fail too, while flat extents with equal
    // bounds pass. The reactor has not been told of anything yet at this point.
    if (!(hi.x >= lo.x && hi.y >= lo.y && hi.z >= lo.z)) return false;

    TsDrawGraphExportTraitsImp rootTraits;
    TsDrawGraphExportReactor* r = reactor();
    // Ends the export on every way out of exportGraph, exceptions included. Being declared after
    // rootTraits, it is destroyed first, so the traits still exist during endExport.
    struct End {
        TsDrawGraphExportReactor* reactor;
        const TsDrawGraph& graph;
        ~End() {
            if (reactor) reactor->endExport(graph);
        }
    };
    if (r) r->beginExport(graph, e, &rootTraits);
    End end{r, graph};
    return exportGraph(graph, e, path, fillColor, strokeColor, &rootTraits);
}

std::pair<std::uint32_t, std::uint32_t> TsDrawGraphSVGExporter::computeExportImageSize(const TsGeExtents3d& e) const {
    double dx = e.maxPoint().x - e.minPoint().x, dy = e.maxPoint().y - e.minPoint().y;
    std::uint32_t w = 0, h = 0;
    // A scale wins over a maximum dimension; with neither, the size stays 0 by 0, which
    // exportGraph refuses. With a maximum of 100, extents of 200 by 50 give f = 0.5 and an image
    // of 100 by 25.
    if (m_scale) {
        if (!imageSide(dx * *m_scale, w) || !imageSide(dy * *m_scale, h)) return {0, 0};
    } else if (m_maxDimension) {
        double longer = std::max(dy, dx);
        if (!(longer > 0.0)) return {0, 0};  // a point: there is no extent to scale by
        double f = *m_maxDimension / longer;
        if (!imageSide(f * dx, w) || !imageSide(f * dy, h)) return {0, 0};
    }
    return {w, h};
}

bool TsDrawGraphSVGExporter::exportViewMatrix(const TsGeExtents3d& e, std::uint32_t width, std::uint32_t height,
                                              TsGeMatrix2d& m) {
    double dx = e.maxPoint().x - e.minPoint().x, dy = e.maxPoint().y - e.minPoint().y;
    double W = static_cast<double>(width) - 1.0, H = static_cast<double>(height) - 1.0;
    TsGePoint2d c(e.minPoint().x + dx * 0.5, e.minPoint().y + dy * 0.5);
    // The smaller of the two fits; a side without extent does not limit the scale.
    double byHeight = H / dy, byWidth = W / dx;
    bool hOk = std::isfinite(byHeight), wOk = std::isfinite(byWidth);
    if (!hOk && !wOk) return false;
    double s = !hOk ? byWidth : (!wOk ? byHeight : std::min(byHeight, byWidth));
    // Scaling about c leaves c in place, and the translation then moves it to the image centre.
    // For extents from (0,0) to (200,50) and an image of 101 by 51, s is min(1, 0.5) = 0.5 and c =
    // (100,25) lands on (50,25).
    m = TsGeMatrix2d::translation(TsGeVector2d(W / 2 - c.x, H / 2 - c.y)) * TsGeMatrix2d::scaling(s, c);
    return true;
}

bool TsDrawGraphSVGExporter::paintGraph(const TsDrawGraph& graph, const TsGeMatrix2d* matrix,
                                        TsDrawGraphPainter* painter) const {
    TsDrawGraphVisitor<TsDrawGraphExporterAccess, TsDrawGraphPainter*, const TsGeMatrix2d*, const TsGeExtents3d*,
                       TsDrawGraphExportReactor*>
        visitor(painter, matrix, extents() ? &*extents() : nullptr, reactor());
    graph.visit([&](const TsDrawGraphNode* n) { visitor.visit(n); });
    return visitor.allFinite();
}

bool TsDrawGraphSVGExporter::exportGraph(const TsDrawGraph& graph, const TsGeExtents3d& e, const TsString& path,
                                         std::uint32_t fillColor, std::uint32_t strokeColor,
                                         TsDrawGraphExportTraits* rootTraits) const {
    auto [width, height] = m_imageSize ? *m_imageSize : computeExportImageSize(e);
    if (width == 0 || height == 0) return false;
    auto painter = std::make_shared<TsDrawGraphSVGPainter>();
    // The painter takes the stroke colour before the fill colour, the reverse of this method's own
    // parameters.
    if (!painter->init(width, height, strokeColor, fillColor, rootTraits)) return false;
    TsGeMatrix2d m;
    if (!exportViewMatrix(e, width, height, m)) return false;
    // Geometry with a number that is not finite fails the export: a picture without it would not be
    // the block's.
    if (!paintGraph(graph, &m, painter.get())) return false;
    svg::Document* doc = painter->document();
    doc->optimize(doc->options());
    return doc->saveToFile(tsToWidePath(path));
}

}  // namespace TSDG
