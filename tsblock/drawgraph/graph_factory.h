#pragma once
// The recording target of a draw graph: opens a node for each entity that draws, keeps the model
// transform and the layers of the entities being drawn, and turns each graphics primitive into a
// geometry object of the current node, moved by the current model transform.

#include "host/gi/drawable.h"
#include "host/gi/textstyle.h"
#include "tsblock/drawgraph/graph_node_imp.h"

#include <deque>
#include <map>
#include <memory>
#include <set>

namespace TSDG {

class TsDrawGraphFactory {
public:
    // Layer state bits; all bits set means the layer could not be read.
    static constexpr std::uint32_t kLayerFrozen = 1, kLayerOff = 2, kLayerZero = 4, kLayerUnreadable = 0xFFFFFFFFu;

    // An excluded class, looked up by name in the host's class dictionary once.
    struct ExcludedClass {
        TsString name;
        mutable TsRxClass* cls = nullptr;
        mutable bool lookedUp = false;
        bool operator<(const ExcludedClass& o) const { return name < o.name; }
    };
    struct NodeEntry {
        TsDbFullSubentPath path;
        TsDrawGraphNodeImp* node = nullptr;
    };

    TsDrawGraphFactory();

    // ---- nodes ----
    void resetRoot();
    const std::shared_ptr<TsDrawGraphNodeImp>& root() const { return m_root; }
    // Opens a node for the drawable; false when it is not to be recorded. A block table record
    // opens none (what it draws belongs to the entity that drew it) and answers true.
    bool pushNode(const TsGiDrawable* drawable);
    // Closes the current entity: the top of the node stack and of the layer stack.
    void popNode();
    TsDrawGraphNodeImp* currentNode() const { return m_nodes.empty() ? nullptr : m_nodes.back().node; }
    size_t nodeDepth() const { return m_nodes.size(); }
    size_t transformDepth() const { return m_transforms.size(); }
    size_t layerDepth() const { return m_layers.size(); }
    // Empties the three stacks and ends a suspension: a recording that was cut short leaves
    // nothing behind for the next one.
    void clearStacks();

    bool isEntityHidden(const TsGiDrawable* drawable, TsDbObjectId& layer);
    std::uint32_t layerState(TsDbObjectId layer);
    void clearLayerStateCache() { m_layerStates.clear(); }
    bool isClassExcluded(const TsGiDrawable* drawable) const;
    // Classes whose entities (and those of derived classes) are not recorded; none by default.
    void setExcludedClasses(const std::vector<TsString>& names);

    // ---- transforms ----
    void pushTransform(const TsGeMatrix3d& m);
    void popTransform();
    const TsGeMatrix3d* currentTransform() const { return m_transforms.empty() ? nullptr : &m_transforms.back(); }

    // While suspended (selection-only geometry) nothing is recorded.
    bool isSuspended() const { return m_suspended; }
    void setSuspended(bool on) { m_suspended = on; }

    // ---- builders ----
    void circle(const TsGePoint3d& center, double radius, const TsGeVector3d& normal);
    void circle(const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3);
    void circularArc(const TsGePoint3d& center, double radius, const TsGeVector3d& normal,
                     const TsGeVector3d& startVector, double sweepAngle);
    void circularArc(const TsGePoint3d& start, const TsGePoint3d& point, const TsGePoint3d& end);
    void ellipticalArc(const TsGePoint3d& center, const TsGeVector3d& normal, double majorAxisLength,
                       double minorAxisLength, double startAngle, double endAngle, double tiltAngle);
    void polyline(int count, const TsGePoint3d* vertices, const TsGeVector3d* normal);
    void polyline(int count, const TsGePoint3d* vertices, const TsGeVector3d* normal, const double* widths);
    void polypoint(int count, const TsGePoint3d* points, const TsGeVector3d* normals);
    void rowOfDots(int count, const TsGePoint3d& start, const TsGeVector3d& step);
    void line(const TsGePoint3d& start, const TsGePoint3d& end);
    void edge(const std::vector<const TsGeCurve2d*>& curves);
    void text(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction, double firstSize,
              double secondSize, double oblique, const TsString& string);
    void text(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction,
              const TsString& string, int length, bool raw, const TsGiTextStyle& style);
    void nurbCurve(const TsGeNurbCurve3d& curve);

private:
    // The common step of every builder: move by the model transform, append to the current node.
    void add(std::shared_ptr<TsDrawGeometry> geometry);
    void addCircularArc(const TsGeCircArc3d& arc, bool full);
    void addText(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction, double angle,
                 const TsGeVector2d& size, const TsString& string, std::shared_ptr<const TsGiTextStyle> style);
    bool recording() const { return !m_suspended && !m_nodes.empty(); }

    std::shared_ptr<TsDrawGraphNodeImp> m_root;
    std::shared_ptr<std::set<ExcludedClass>> m_excluded;
    std::deque<NodeEntry> m_nodes;
    std::deque<TsGeMatrix3d> m_transforms;
    std::deque<TsDbObjectId> m_layers;
    std::map<TsDbObjectId, std::uint32_t> m_layerStates;
    bool m_suspended = false;
};

// The host's entity cache is told of every entity the recording opens and closes a node for.
void touchEntityCache(const TsGiDrawable* drawable);

}  // namespace TSDG
