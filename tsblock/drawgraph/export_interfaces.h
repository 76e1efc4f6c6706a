#pragma once
// The four interfaces that join the pieces of an export: geometry describes itself to a renderer,
// the renderer drives a painter, and per-node export properties travel in export traits that an
// export reactor fills.

#include "host/base/tsstring.h"
#include "host/ge/curve2d.h"
#include "host/ge/curve3d.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The host's text style; the graphics layer defines it, the geometry model only carries it along.
class TsGiTextStyle;

namespace TSDG {

class TsDrawGraph;
class TsDrawGraphNode;

// Export colours: bits 0-7 red, 8-15 green, 16-23 blue, 24-31 a presence byte (0 = no paint).
inline bool tsExportColorIsPresent(std::uint32_t c) { return (c >> 24) != 0; }
inline int tsExportColorRed(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
inline int tsExportColorGreen(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int tsExportColorBlue(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }

class TsDrawGraphExportTraits {
public:
    // Ordered by UTF-16 code units, so case-sensitive.
    using PropertyMap = std::map<TsString, TsString>;

    virtual ~TsDrawGraphExportTraits() = default;
    virtual void setProperty(const TsString& name, const TsString& value) = 0;
    virtual const std::optional<PropertyMap>& properties() const = 0;
    virtual void setForceGroup(bool force) = 0;
    virtual std::optional<bool> forceGroup() const = 0;
    virtual void setColor(std::uint32_t color) = 0;
    virtual std::optional<std::uint32_t> color() const = 0;
};

class TsDrawGraphExportTraitsImp : public TsDrawGraphExportTraits {
public:
    void setProperty(const TsString& name, const TsString& value) override {
        if (!m_properties) m_properties.emplace();
        (*m_properties)[name] = value;
    }
    const std::optional<PropertyMap>& properties() const override { return m_properties; }
    void setForceGroup(bool force) override { m_forceGroup = force; }
    std::optional<bool> forceGroup() const override { return m_forceGroup; }
    void setColor(std::uint32_t color) override { m_color = color; }
    std::optional<std::uint32_t> color() const override { return m_color; }

private:
    std::optional<PropertyMap> m_properties;
    std::optional<bool> m_forceGroup;
    std::optional<std::uint32_t> m_color;
};

class TsDrawGraphExportReactor {
public:
    virtual ~TsDrawGraphExportReactor() = default;
    // Once, before anything is painted, with the final extents; may fill the root traits.
    virtual void beginExport(const TsDrawGraph& graph, const TsGeExtents3d& extents,
                             TsDrawGraphExportTraits* rootTraits) = 0;
    // For every node the walk reaches, with the node's fresh traits; false skips its subtree.
    virtual bool filterNode(const TsDrawGraphNode* node, TsDrawGraphExportTraits* traits) = 0;
    virtual void endExport(const TsDrawGraph& graph) = 0;
};

using TsGeCurve2dList = std::vector<std::shared_ptr<TsGeCurve2d>>;

class TsDrawGeometryRenderer {
public:
    virtual void line(const TsGePoint3d& start, const TsGePoint3d& end) = 0;
    virtual void polyline(const TsGePoint3dArray& points) = 0;
    virtual void circle(const TsGePoint3d& center, double radius, const TsGeVector3d& normal) = 0;
    virtual void circularArc(const TsGePoint3d& center, double radius, const TsGeVector3d& normal,
                             const TsGeVector3d& refVec, double startAngle, double endAngle) = 0;
    virtual void ellipse(const TsGePoint3d& center, const TsGeVector3d& majorAxis, const TsGeVector3d& minorAxis,
                         double majorRadius, double minorRadius) = 0;
    virtual void ellipticalArc(const TsGePoint3d& center, const TsGeVector3d& majorAxis,
                               const TsGeVector3d& minorAxis, double majorRadius, double minorRadius,
                               double startAngle, double endAngle) = 0;
    virtual void nurbCurve(int degree, const TsGeKnotVector& knots, const TsGePoint3dArray& controlPoints,
                           const TsGeDoubleArray& weights, bool periodic) = 0;
    // The style may be null (the default style).
    virtual void text(const TsGePoint3dArray& corners, const TsGeVector3d& direction, const TsString& text,
                      const TsGiTextStyle* style) = 0;
    virtual void point(const TsGePoint3d& point) = 0;
    virtual void edge(const TsGeCurve2dList& curves) = 0;

protected:
    ~TsDrawGeometryRenderer() = default;
};

// Points in image coordinates, angles in radians; every call carries the traits of its node.
class TsDrawGraphPainter {
public:
    virtual void beginGroup(const TsDrawGraphNode* node, const TsDrawGraphExportTraits* traits) = 0;
    virtual void endGroup(const TsDrawGraphNode* node, const TsDrawGraphExportTraits* traits) = 0;
    virtual void line(const TsGePoint2d& start, const TsGePoint2d& end, const TsDrawGraphExportTraits* traits) = 0;
    virtual void polyline(const TsGePoint2dArray& points, const TsDrawGraphExportTraits* traits) = 0;
    virtual void point(const TsGePoint2d& point, const TsDrawGraphExportTraits* traits) = 0;
    virtual void circle(const TsGePoint2d& center, double radius, const TsDrawGraphExportTraits* traits) = 0;
    virtual void circularArc(const TsGePoint2d& center, double radius, double rotation, double startAngle,
                             double endAngle, const TsDrawGraphExportTraits* traits) = 0;
    virtual void ellipse(const TsGePoint2d& center, double majorRadius, double minorRadius, double rotation,
                         const TsDrawGraphExportTraits* traits) = 0;
    virtual void ellipticalArc(const TsGePoint2d& center, double majorRadius, double minorRadius, double rotation,
                               double startAngle, double endAngle, const TsDrawGraphExportTraits* traits) = 0;
    virtual void nurbCurve(int degree, const TsGeKnotVector& knots, const TsGePoint2dArray& controlPoints,
                           const TsGeDoubleArray& weights, bool periodic, const TsDrawGraphExportTraits* traits) = 0;
    virtual void text(const TsGePoint2dArray& corners, const TsGeVector2d& direction, const TsString& text,
                      const TsGiTextStyle* style, const TsDrawGraphExportTraits* traits) = 0;

protected:
    ~TsDrawGraphPainter() = default;
};

}  // namespace TSDG
