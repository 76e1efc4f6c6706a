/*
 * Records what database entities draw into a tree of nodes. A create call starts a fresh root, and
 * createWorker registers an overrule for as long as the recording runs. Each entity then goes
 * through drawAndRecord, which pushes a node, lets the entity draw into the context's recorders
 * and pops the node again. drawAndRecordNested leads nested drawables back into the same step, so
 * all levels share the factory's node stack and suspended state and the context's nesting flag.
 * Splines and polylines are taken by the overrule, which gives their curves straight to the
 * factory.
 */
#include "tsblock/drawgraph/draw_graph.h"

#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/symutil.h"
#include "host/gi/entity_curves.h"
#include "tsblock/drawgraph/debug_output.h"

#include <algorithm>
#include <exception>

namespace TSDG {

// ================= the stand-alone graphics context =================

TsGiContextDefault::TsGiContextDefault(TsDbDatabase* db) { m_values[kDatabaseKey] = db; }

// A missing key throws the same exception as a value of the wrong type, so a caller has one
// failure to handle. The constructor stores the key even for a null database.
TsDbDatabase* TsGiContextDefault::database() const {
    auto it = m_values.find(kDatabaseKey);
    if (it == m_values.end()) throw boost::bad_any_cast();
    return boost::any_cast<TsDbDatabase*>(it->second);
}

// Throws while no nesting value has been stored; the constructor stores only the database, so
// drawAndRecord looks for the key before it asks.
bool TsGiContextDefault::isNesting() const {
    auto it = m_values.find(kNestingKey);
    if (it == m_values.end()) throw boost::bad_any_cast();
    return boost::any_cast<bool>(it->second);
}

TsGiGraphicsKernel& TsGiContextDefault::graphicsKernel() const {
    // One kernel serves every context in the process.
    static TsGiGraphicsKernel kernel;
    return kernel;
}

// ================= recorders that need the whole context =================

template <class W>
std::uint32_t TsGiCommonDrawDefaultImp<W>::numberOfIsolines() const {
    // Without a context or a database the count is 0 rather than an error.
    TsDbDatabase* db = m_context ? m_context->database() : nullptr;
    return db ? static_cast<std::uint32_t>(db->isolines()) : 0u;
}
// The member template is defined in this file only, so both instantiations must be made here for
// other files to link.
template class TsGiCommonDrawDefaultImp<TsGiWorldDraw>;
template class TsGiCommonDrawDefaultImp<TsGiViewportDraw>;

// The recorders wrap the defaults' geometry, which a stand-alone draw context does not have.
TsGiWorldDrawRecorderImp::TsGiWorldDrawRecorderImp(TsDrawGraphContext* context, std::shared_ptr<TsGiWorldDraw> wrapped)
    : TsGiCommonDrawRecorderImp(context, wrapped),
      m_geometry(context, std::shared_ptr<TsGiWorldGeometry>(wrapped ? wrapped->geometry() : nullptr,
                                                             [](TsGiWorldGeometry*) {})) {}

// The empty deleter makes the geometry pointer a non-owning one: the recorder must not delete a
// geometry it only got from the wrapped draw.
TsGiViewportDrawRecorderImp::TsGiViewportDrawRecorderImp(TsDrawGraphContext* context,
                                                         std::shared_ptr<TsGiViewportDraw> wrapped)
    : TsGiCommonDrawRecorderImp(context, wrapped),
      m_geometry(context, std::shared_ptr<TsGiViewportGeometry>(wrapped ? wrapped->geometry() : nullptr,
                                                                [](TsGiViewportGeometry*) {})) {}

// Copies the entity's own properties into the recording's traits, so that what is drawn next is
// recorded with them. A null entity leaves the traits as they were.
void TsGiDrawableTraitsRecorderImp::setupForEntity(const TsDbEntity* entity) {
    if (!entity) return;
    TsGiDrawableTraits* traits = m_recording->traits();
    traits->setLayer(entity->layerId());
    traits->setLineType(entity->linetypeId());
    traits->setLineTypeScale(entity->linetypeScale());
    traits->setLineWeight(static_cast<TsDb::LineWeight>(entity->lineWeight()));
    traits->setTransparency(TsCmTransparency());  // entities of this host have their layer's
    traits->setTrueColor(TsCmEntityColor::fromColorIndex(entity->colorIndex()));
}

// ================= the recording context =================

TsDrawGraphContext::TsDrawGraphContext(TsDrawGraphImp* graph, TsDbDatabase* db)
    : m_graph(graph), m_factory(std::make_shared<TsDrawGraphFactory>()) {
    // Without a database the context, traits and world draw stay null; createWorker then answers
    // false and drawAndRecord null. The context is made first because the default implementations
    // are built on it.
    if (db) {
        m_context = std::make_shared<TsGiContextDefault>(db);
        m_traits = std::make_shared<TsGiDrawableTraitsRecorderImp>(
            this, std::make_shared<TsGiDrawableTraitsDefaultImp>(m_context));
        m_worldDraw = std::make_shared<TsGiWorldDrawRecorderImp>(this, std::make_shared<TsGiWorldDrawDefaultImp>(m_context));
    }
    if (m_context && m_viewportHolder && m_viewportHolder->viewport)
        m_viewportDraw = std::make_shared<TsGiViewportDrawRecorderImp>(
            this, std::make_shared<TsGiViewportDrawDefaultImp>(m_context, m_viewportHolder));
}

TsDrawGraphContext::~TsDrawGraphContext() {
    // The recorders refer to the context and the factory: they go first.
    m_viewportDraw.reset();
    m_worldDraw.reset();
    m_traits.reset();
    m_context.reset();
    m_viewportHolder.reset();
    m_factory.reset();
}

TsGiDrawableTraits* TsDrawGraphContext::traits() const { return m_traits.get(); }
TsGiWorldDraw* TsDrawGraphContext::worldDraw() const { return m_worldDraw.get(); }
TsGiViewportDraw* TsDrawGraphContext::viewportDraw() const { return m_viewportDraw.get(); }

// Entry for drawables met while another one is drawing: they take the same step as top-level ones,
// but without the index entry and the entityRecorded call of recordTopLevel.
const TsDrawGraphNode* drawAndRecordNested(const TsDrawGraphContext* context, const TsGiDrawable* drawable) {
    return context && context->graph() ? context->graph()->drawAndRecord(drawable) : nullptr;
}

// Records the segments from first on, each as its own geometry; a count of 0 means all that
// remain. Nothing is recorded while the factory is suspended.
void recordPlineSegments(TsDrawGraphFactory& factory, const TsDbPolyline& pl, unsigned first, unsigned count) {
    if (factory.isSuspended()) return;
    // Held in 64 bits: first + count must not wrap round.
    const std::uint64_t segments = tsgiPlineSegmentCount(pl);
    // Must come before the subtraction below, which is unsigned and would wrap for a first beyond
    // the end.
    if (first >= segments) return;  // also a polyline without segments
    std::uint64_t n = count;
    // Clamps the range to the polyline: with 5 segments, first 3 and count 10, n becomes 2 and
    // segments 3 and 4 are recorded.
    if (n == 0 || first + n > segments) n = segments - first;
    for (std::uint64_t i = first; i < first + n; ++i) {
        auto index = static_cast<unsigned>(i);
        double startWidth = 0.0, endWidth = 0.0;  // widths never change the geometry
        pl.getWidthsAt(index, startWidth, endWidth);
        switch (pl.segType(index)) {
        case TsDbPolyline::kLine: {
            TsGeLineSeg3d line;
            if (!tsgiPlineLineSeg(pl, index, line)) break;
            TsGePoint3d v[2] = {line.startPoint(), line.endPoint()};
            factory.polyline(2, v, nullptr);
            break;
        }
        case TsDbPolyline::kArc: {
            TsGeCircArc3d arc;
            // The factory takes a sweep, not an end angle: an arc from 1.0 to 2.5 is passed as
            // 1.5, measured from the reference vector.
            if (tsgiPlineArcSeg(pl, index, arc))
                factory.circularArc(arc.center(), arc.radius(), arc.normal(), arc.refVec(), arc.endAng() - arc.startAng());
            break;
        }
        // A segment without length is still recorded, as a polyline of two equal points, so the
        // node does not end up empty and get destroyed for it.
        case TsDbPolyline::kCoincident:
        case TsDbPolyline::kPoint: {
            TsGePoint3d p;
            pl.getPointAt(index, p);
            TsGePoint3d v[2] = {p, p};
            factory.polyline(2, v, nullptr);
            break;
        }
        default:
            break;
        }
    }
}

// ================= the overrule =================

TsGiDrawableRecorder::~TsGiDrawableRecorder() { TsRxOverrule::removeOverrule(TsDbEntity::desc(), this); }

// Kinds are tested with isKindOf, so classes derived from the two are covered as well.
bool TsGiDrawableRecorder::isApplicable(const TsRxObject* subject) const {
    return subject && (subject->isKindOf(TsDbSpline::desc()) || subject->isKindOf(TsDbPolyline::desc()));
}

bool TsGiDrawableRecorder::record(const TsGiDrawable* drawable) {
    TsDrawGraphFactory& factory = m_graph->context().factory();
    if (const TsDbSpline* spline = TsDbSpline::cast(drawable)) {
        TsGeNurbCurve3d curve;
        // A spline that yields no curve still counts as handled: the true below keeps the default
        // drawing from running in its place.
        if (tsgiSplineCurve(*spline, curve)) factory.nurbCurve(curve);
        return true;
    }
    if (const TsDbPolyline* polyline = TsDbPolyline::cast(drawable)) {
        recordPlineSegments(factory, *polyline, 0, 0);
        return true;
    }
    return false;
}

bool TsGiDrawableRecorder::worldDraw(const TsGiDrawable* drawable, TsGiWorldDraw* wd) {
    // The overrule is registered for the entity class, not for one drawing target. Comparing with
    // this graph's own world draw leaves drawing into any other target to the default.
    if (drawable && wd && wd == m_graph->context().worldDraw() && record(drawable)) return true;
    return TsGiDrawableOverrule::worldDraw(drawable, wd);
}

void TsGiDrawableRecorder::viewportDraw(const TsGiDrawable* drawable, TsGiViewportDraw* vd) {
    if (drawable && vd && vd == m_graph->context().viewportDraw() && record(drawable)) return;
    TsGiDrawableOverrule::viewportDraw(drawable, vd);
}

// ================= the graph =================

TsDrawGraphImp::TsDrawGraphImp(TsDbDatabase* db) : m_context(this, db), m_index(8) { m_index.max_load_factor(1.0f); }

TsDrawGraphImp::~TsDrawGraphImp() = default;

// Runs over a copy of the list, so a reactor may add or remove reactors from its callback. One
// removed during a round is still called in that round and must therefore stay alive until it
// ends.
template <class Fn>
void TsDrawGraphImp::notify(Fn&& fn) const {
    std::vector<TsDrawGraphReactor*> copy = m_reactors;
    for (TsDrawGraphReactor* r : copy) fn(r);
}

void TsDrawGraphImp::addReactor(TsDrawGraphReactor* reactor) {
    if (reactor && std::find(m_reactors.begin(), m_reactors.end(), reactor) == m_reactors.end())
        m_reactors.push_back(reactor);
}

void TsDrawGraphImp::removeReactor(TsDrawGraphReactor* reactor) {
    m_reactors.erase(std::remove(m_reactors.begin(), m_reactors.end(), reactor), m_reactors.end());
}

bool TsDrawGraphImp::create(const TsDbEntity* entity) {
    notify([](TsDrawGraphReactor* r) { r->beginCreate(); });
    m_context.factory().resetRoot();
    // The index points at nodes of the previous tree, so it is emptied together with the root.
    m_index.clear();
    bool ok = createWorker([&](TsDbDatabase*) {
        if (entity) recordTopLevel(entity);
    });
    notify([](TsDrawGraphReactor* r) { r->endCreate(); });
    // Tells whether there was a database to record with, not whether anything was drawn: a null
    // entity gives an empty tree and true.
    return ok;
}

bool TsDrawGraphImp::create() {
    notify([](TsDrawGraphReactor* r) { r->beginCreate(); });
    m_context.factory().resetRoot();
    m_index.clear();
    bool ok = createWorker([&](TsDbDatabase* db) {
        TsDbObjectPointer<TsDbBlockTableRecord> space(TsDbSymbolUtilities::blockModelSpaceId(db), TsDb::kForRead);
        // Leaves only the lambda: without a model space the tree stays empty and create still
        // answers true.
        if (!space) return;
        for (TsDbObjectId id : space->entityIds()) {
            TsDbObjectPointer<TsDbEntity> entity(id, TsDb::kForRead);
            if (entity) recordTopLevel(entity.get());
        }
    });
    notify([](TsDrawGraphReactor* r) { r->endCreate(); });
    return ok;
}

// Runs fn with the overrule in place and returns false, without calling it, when there is no
// database. The timer reports the early return too.
bool TsDrawGraphImp::createWorker(const std::function<void(TsDbDatabase*)>& fn) {
    TsScopedTimer timer(u"TsDrawGraphImp::createWorker");
    TsDbDatabase* db = m_context.context() ? m_context.context()->database() : nullptr;
    if (!db) return false;

    // The overrule lives only while the recording runs, however the recording ends; one that
    // ends by an exception also leaves nothing on the factory's stacks for the next one.
    struct Recording {
        TsDrawGraphFactory& factory;
        TsGiDrawableRecorder recorder;
        // Compared again in the destructor to tell unwinding from a normal end. Counts are used
        // because a recording may itself run during an unwinding: 1 before and 1 after is a normal
        // end, 0 before and 1 after is not.
        int exceptions = std::uncaught_exceptions();
        ~Recording() {
            TsRxOverrule::removeOverrule(TsDbEntity::desc(), &recorder);
            if (std::uncaught_exceptions() > exceptions) factory.clearStacks();
        }
    } recording{m_context.factory(), TsGiDrawableRecorder(this)};
    // The recorder is constructed in place inside recording, so the address registered here stays
    // valid until ~Recording takes it out.
    TsRxOverrule::addOverrule(TsDbEntity::desc(), &recording.recorder, false);
    m_context.factory().clearLayerStateCache();
    fn(db);
    return true;
}

// Reactors hear of the node before it is in the index. A drawable with a null id keeps its node
// but cannot be looked up; for a repeated id the later node replaces the earlier one.
void TsDrawGraphImp::recordTopLevel(const TsGiDrawable* drawable) {
    const TsDrawGraphNode* node = drawAndRecord(drawable);
    if (!node) return;
    notify([node](TsDrawGraphReactor* r) { r->entityRecorded(node); });
    TsDbObjectId id = drawable->id();
    if (!id.isNull()) m_index[id] = node;
}

// Null means that nothing was kept for the drawable: it was refused by a reactor, nested too
// deeply, drew nothing, or is a block record, whose contents are not handed back as a node.
const TsDrawGraphNode* TsDrawGraphImp::drawAndRecord(const TsGiDrawable* drawable) {
    if (!drawable) return nullptr;
    bool refused = false;
    // After the first refusal the remaining reactors are not asked.
    notify([&](TsDrawGraphReactor* r) { refused = refused || !r->filterEntity(drawable); });
    if (refused) return nullptr;

    TsDrawGraphFactory& factory = m_context.factory();
    TsGiContextDefault* context = m_context.context();
    TsGiDrawableTraits* traits = m_context.traits();
    TsGiWorldDraw* wd = m_context.worldDraw();
    if (!context || !traits || !wd) return nullptr;

    // What an entity declares of itself (selection geometry, nesting) ends with it: a top-level
    // entity starts with recording on, a nested one with its outer entity's state.
    const bool outerSuspended = factory.nodeDepth() == 0 ? false : factory.isSuspended();
    factory.setSuspended(outerSuspended);
    // The key is absent until the first setNesting, and isNesting would throw then.
    const bool outerNesting = context->values().count(TsGiContextDefault::kNestingKey) ? context->isNesting() : false;

    // Each nesting level is a reference and its block; deeper than the host's bound is not followed.
    if (factory.nodeDepth() >= 2 * kTsDbMaxBlockNesting + 8) {
        m_nestingTooDeep = true;
        return nullptr;
    }
    if (!factory.pushNode(drawable)) return nullptr;
    const bool isBlockRecord = drawable->isA() == TsDbBlockTableRecord::desc();
    // Depth 1 is the top-level entity just pushed; anything deeper counts as nested.
    context->setNesting(factory.nodeDepth() != 1);

    // Attributes are set before any drawing so that the geometry is recorded with them. A hidden
    // drawable stops here, and its empty node is destroyed below.
    std::uint32_t flags = drawable->setAttributes(traits);
    if (!(flags & kTsGiDrawableHidden)) {
        // A false answer asks for the viewport pass, which is left out when the context has no
        // viewport draw.
        if (!drawable->worldDraw(wd)) {
            if (TsGiViewportDraw* vd = m_context.viewportDraw()) {
                // Sets the attributes afresh, so that the viewport pass does not start from traits
                // that worldDraw changed.
                if (!(flags & kTsGiDrawableIsCompound)) drawable->setAttributes(traits);
                drawable->viewportDraw(vd);
            }
        }
    }
    // Back to the outer entity's state, since it may go on drawing after this nested one.
    factory.setSuspended(outerSuspended);
    context->setNesting(outerNesting);
    if (isBlockRecord) return nullptr;

    // Must be read before popNode, after which the current node is another one.
    TsDrawGraphNodeImp* node = factory.currentNode();
    touchEntityCache(drawable);
    factory.popNode();
    if (!node) return nullptr;
    // Children alone are enough to keep a node: a reference may draw nothing itself and still hold
    // what its block drew.
    if (node->hasGeometry() || node->hasChildren()) return node;
    TsDrawGraphNodeImp::destroyNode(node, true);
    return nullptr;
}

void TsDrawGraphImp::visit(const std::function<void(const TsDrawGraphNode*)>& fn) const {
    root()->visitChildren([&](const TsDrawGraphNode* node) {
        fn(node);
        return false;
    });
}

TsDrawGraph::TsDrawGraph(TsDbDatabase* db) : m_imp(new TsDrawGraphImp(db)) {}
TsDrawGraph::~TsDrawGraph() { delete m_imp; }
bool TsDrawGraph::create(const TsDbEntity* entity) { return m_imp->create(entity); }
bool TsDrawGraph::create() { return m_imp->create(); }
void TsDrawGraph::visit(const std::function<void(const TsDrawGraphNode*)>& fn) const { m_imp->visit(fn); }

}  // namespace TSDG
