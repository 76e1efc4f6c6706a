#pragma once
// The recording context of a draw graph: the factory that receives the geometry, the stand-alone
// graphics context, and the recorder chains that entities draw through.

#include "host/gi/draw.h"
#include "tsblock/drawgraph/graph_factory.h"

#include <boost/any.hpp>
#include <boost/unordered_map.hpp>

#include <memory>

class TsDbDatabase;

namespace TSDG {

class TsDrawGraphImp;
class TsDrawGraphNode;
class TsGiDrawableTraitsRecorderImp;
class TsGiWorldDrawRecorderImp;
class TsGiViewportDrawRecorderImp;

// A graphics context that stands alone: it answers the database it was made with and whether the
// entity being drawn is nested; every other query has a fixed neutral answer.
class TsGiContextDefault : public TsGiContext2 {
public:
    static constexpr int kDatabaseKey = 0, kNestingKey = 1;
    explicit TsGiContextDefault(TsDbDatabase* db);

    // Both throw boost::bad_any_cast when their key is missing or holds another type.
    TsDbDatabase* database() const override;
    bool isNesting() const override;
    void setNesting(bool on) { m_values[kNestingKey] = on; }

    bool isPsOut() const override { return false; }
    bool isPlotGeneration() const override { return false; }
    bool isBoundaryClipping() const override { return false; }
    void disableFastMoveDrag() const override {}
    TsGiGraphicsKernel& graphicsKernel() const override;
    TsCmEntityColor effectiveTrueColor() const override { return TsCmEntityColor(); }
    TsDbDatabase* sourceDatabase() const override { return nullptr; }
    bool supportsTrueColor() const override { return true; }
    bool supportsLineWeights() const override { return true; }
    bool supportsFills() const override { return true; }
    bool supportsTransparency() const override { return true; }
    std::uint32_t selectionMarkerLimit() const override { return 0xFFFFFFFFu; }

    boost::unordered_map<int, boost::any>& values() { return m_values; }

private:
    boost::unordered_map<int, boost::any> m_values;
};

// Refers to a host viewport; nothing in the module sets one, so no viewport draw is recorded.
struct TsGiViewportHolder {
    TsGiViewport* viewport = nullptr;
};

class TsDrawGraphContext {
public:
    // Without a database there is no graphics context and no recorder: nothing can be recorded.
    TsDrawGraphContext(TsDrawGraphImp* graph, TsDbDatabase* db);
    ~TsDrawGraphContext();
    TsDrawGraphContext(const TsDrawGraphContext&) = delete;
    TsDrawGraphContext& operator=(const TsDrawGraphContext&) = delete;

    TsDrawGraphImp* graph() const { return m_graph; }
    TsDrawGraphFactory& factory() const { return *m_factory; }
    TsGiContextDefault* context() const { return m_context.get(); }
    TsGiDrawableTraits* traits() const;
    TsGiWorldDraw* worldDraw() const;
    TsGiViewportDraw* viewportDraw() const;
    const std::shared_ptr<TsGiContextDefault>& sharedContext() const { return m_context; }
    const std::shared_ptr<TsGiViewportHolder>& viewportHolder() const { return m_viewportHolder; }

private:
    TsDrawGraphImp* m_graph;
    std::shared_ptr<TsDrawGraphFactory> m_factory;
    std::shared_ptr<TsGiViewportHolder> m_viewportHolder;
    std::shared_ptr<TsGiContextDefault> m_context;
    std::shared_ptr<TsGiDrawableTraitsRecorderImp> m_traits;
    std::shared_ptr<TsGiWorldDrawRecorderImp> m_worldDraw;
    std::shared_ptr<TsGiViewportDrawRecorderImp> m_viewportDraw;
};

// The recording steps the recorders hand over to: a nested drawable through the graph's own
// per-entity step (the node recorded, or null), and segments of a lightweight polyline.
const TsDrawGraphNode* drawAndRecordNested(const TsDrawGraphContext* context, const TsGiDrawable* drawable);
void recordPlineSegments(TsDrawGraphFactory& factory, const TsDbPolyline& polyline, unsigned first, unsigned count);

}  // namespace TSDG
