#pragma once
// A draw graph: what one entity, or every entity of a drawing's model space, draws through the
// graphics interface, kept as a tree of nodes (one per entity that drew something) holding
// geometry objects. Nothing is displayed: the entities draw into recorders, and an overrule takes
// over splines and lightweight polylines while a recording runs.

#include "tsblock/drawgraph/gi_recorder.h"
#include "tsblock/drawgraph/graph_node_imp.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TsDbEntity;

namespace TSDG {

class TsDrawGraphReactor {
public:
    virtual ~TsDrawGraphReactor() = default;
    virtual void beginCreate() {}
    virtual void endCreate() {}
    // Before any entity, top-level or nested, is recorded; false leaves it out with all it draws.
    virtual bool filterEntity(const TsGiDrawable* drawable) {
        (void)drawable;
        return true;
    }
    // After a top-level entity gave a node.
    virtual void entityRecorded(const TsDrawGraphNode* node) { (void)node; }
};

class TsDrawGraphImp {
public:
    explicit TsDrawGraphImp(TsDbDatabase* db);
    ~TsDrawGraphImp();
    TsDrawGraphImp(const TsDrawGraphImp&) = delete;
    TsDrawGraphImp& operator=(const TsDrawGraphImp&) = delete;

    bool create(const TsDbEntity* entity);
    bool create();
    void visit(const std::function<void(const TsDrawGraphNode*)>& fn) const;
    // The per-entity step, for top-level and nested drawables: the node recorded, or null.
    const TsDrawGraphNode* drawAndRecord(const TsGiDrawable* drawable);

    // Reactors are not owned; one that is added twice is notified once.
    void addReactor(TsDrawGraphReactor* reactor);
    void removeReactor(TsDrawGraphReactor* reactor);

    TsDrawGraphContext& context() { return m_context; }
    const TsDrawGraphContext& context() const { return m_context; }
    const TsDrawGraphNodeImp* root() const { return m_context.factory().root().get(); }
    const std::unordered_map<TsDbObjectId, const TsDrawGraphNode*>& objectIndex() const { return m_index; }
    // Whether a drawable was left out of the graph because blocks were nested beyond the host's bound.
    bool nestingTooDeep() const { return m_nestingTooDeep; }

private:
    bool createWorker(const std::function<void(TsDbDatabase*)>& fn);
    void recordTopLevel(const TsGiDrawable* drawable);
    template <class Fn>
    void notify(Fn&& fn) const;

    TsDrawGraphContext m_context;
    std::unordered_map<TsDbObjectId, const TsDrawGraphNode*> m_index;
    bool m_nestingTooDeep = false;
    std::vector<TsDrawGraphReactor*> m_reactors;
};

class TsDrawGraph {
public:
    // Without a database nothing can be recorded: both create operations answer false.
    explicit TsDrawGraph(TsDbDatabase* db);
    ~TsDrawGraph();
    TsDrawGraph(const TsDrawGraph&) = delete;
    TsDrawGraph& operator=(const TsDrawGraph&) = delete;

    // Records the entity (the caller keeps it; it need not belong to the database) as the only
    // top-level entity of a fresh tree.
    bool create(const TsDbEntity* entity);
    // Records every entity of the database's model space as a top-level entity of a fresh tree.
    bool create();
    // Each top-level node once, in recording order (their subtrees are not walked).
    void visit(const std::function<void(const TsDrawGraphNode*)>& fn) const;

    TsDrawGraphImp& imp() const { return *m_imp; }

private:
    TsDrawGraphImp* m_imp;
};

// Takes over the drawing of splines and lightweight polylines for one graph while it records.
class TsGiDrawableRecorder : public TsGiDrawableOverrule {
public:
    explicit TsGiDrawableRecorder(TsDrawGraphImp* graph) : m_graph(graph) {}
    ~TsGiDrawableRecorder() override;
    bool isApplicable(const TsRxObject* subject) const override;
    bool worldDraw(const TsGiDrawable* drawable, TsGiWorldDraw* wd) override;
    void viewportDraw(const TsGiDrawable* drawable, TsGiViewportDraw* vd) override;

private:
    // True when the drawable was a spline or a lightweight polyline and is recorded.
    bool record(const TsGiDrawable* drawable);
    TsDrawGraphImp* m_graph;
};

}  // namespace TSDG
