#pragma once
// Exporting a recorded draw graph as an image file: the drawing's extents, the export reactor's
// calls around the export, and the SVG exporter that sizes the image, fits the drawing into it
// and writes the file.

#include "tsblock/drawgraph/draw_graph.h"
#include "tsblock/drawgraph/export_access.h"
#include "tsblock/drawgraph/svg_painter.h"

#include <optional>
#include <utility>

namespace TSDG {

// Walks the top-level nodes with an access class, until the access answers false for one.
template <class Access, class... State>
class TsDrawGraphVisitor : public Access {
public:
    explicit TsDrawGraphVisitor(State... state) : Access(state...) {}
    void visit(const TsDrawGraphNode* node) {
        if (m_continue) m_continue = Access::visit(node);
    }
    bool continues() const { return m_continue; }

private:
    bool m_continue = true;
};

// Grows a box by every geometry of a node and its descendants (text aside).
class TsDrawGraphExtentsAccess {
public:
    bool visit(const TsDrawGraphNode* node);
    const TsGeExtents3d& extents() const { return m_extents; }

private:
    TsGeExtents3d m_extents;
};

class TsDrawGraphExporterImp {
public:
    // Computes the extents (unless given), calls the reactor around the export and hands over to
    // exportGraph. False for empty extents (nothing is called, nothing written) and when the
    // exporter could not write the file.
    bool save(const TsDrawGraph& graph, const TsString& path, std::uint32_t fillColor, std::uint32_t strokeColor) const;
    virtual bool exportGraph(const TsDrawGraph& graph, const TsGeExtents3d& extents, const TsString& path,
                             std::uint32_t fillColor, std::uint32_t strokeColor,
                             TsDrawGraphExportTraits* rootTraits) const = 0;

    // A null reactor counts as none.
    void setReactor(TsDrawGraphExportReactor* reactor) { m_reactor = reactor; }
    // Used instead of the computed extents, and as the clip rectangle of the walk.
    void setExtents(const TsGeExtents3d& extents) { m_extents = extents; }
    TsDrawGraphExportReactor* reactor() const { return m_reactor.value_or(nullptr); }
    const std::optional<TsGeExtents3d>& extents() const { return m_extents; }

protected:
    TsDrawGraphExporterImp() = default;
    ~TsDrawGraphExporterImp() = default;

private:
    std::optional<TsDrawGraphExportReactor*> m_reactor;
    std::optional<TsGeExtents3d> m_extents;
};

class TsDrawGraphSVGExporter : public TsDrawGraphExporterImp {
public:
    TsDrawGraphSVGExporter() = default;
    bool exportGraph(const TsDrawGraph& graph, const TsGeExtents3d& extents, const TsString& path,
                     std::uint32_t fillColor, std::uint32_t strokeColor,
                     TsDrawGraphExportTraits* rootTraits) const override;

    // One of the three sizes: a fixed image size, image pixels per drawing unit, or the length
    // of the image's longer side (taken in that order of precedence).
    void setImageSize(std::uint32_t width, std::uint32_t height) { m_imageSize = std::make_pair(width, height); }
    void setScale(double scale) { m_scale = scale; }
    void setMaxDimension(std::int32_t pixels) { m_maxDimension = pixels; }

    // The image size the settings give for the extents; 0 by 0 without a setting, and for sizes
    // no image can have (no extent to scale by, a side beyond the 32-bit range).
    std::pair<std::uint32_t, std::uint32_t> computeExportImageSize(const TsGeExtents3d& extents) const;
    // The drawing's centre on the image's centre, as large as fits; false when no finite scale
    // fits the extents into the image (extents without width and height).
    static bool exportViewMatrix(const TsGeExtents3d& extents, std::uint32_t width, std::uint32_t height,
                                 TsGeMatrix2d& matrix);
    // False when it met geometry with a number that is not finite (left unpainted).
    bool paintGraph(const TsDrawGraph& graph, const TsGeMatrix2d* matrix, TsDrawGraphPainter* painter) const;

private:
    std::optional<std::pair<std::uint32_t, std::uint32_t>> m_imageSize;
    std::optional<std::int32_t> m_maxDimension;
    std::optional<double> m_scale;
};

// The path as the platform's wide characters (code points).
std::wstring tsToWidePath(const TsString& path);

}  // namespace TSDG
