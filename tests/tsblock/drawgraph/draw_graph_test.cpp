// Recording entities of a drawing into a draw graph: one node per entity that drew something,
// nested references nested, the overrule only while recording.

#include "tsblock/drawgraph/draw_graph.h"

#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/entitycache.h"
#include "host/db/text.h"
#include "tsblock/drawgraph/debug_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace TSDG;

namespace {

// Builds small drawings in memory, records them into a draw graph and reads the node tree back.
// Recording goes two ways: create() replaces the tree, registers the overrules for its duration
// and reports to the reactors, while drawAndRecord() on the implementation draws a single drawable
// without those overrules and returns its node, or null if nothing was recorded. Geometry is
// compared in world coordinates, so the expected numbers include the transforms of the enclosing
// references. Several tests also look at the factory's stacks, which must be empty again after a
// recording, even after one that ended in an exception.
constexpr double kPi = 3.141592653589793;

// A drawable whose drawing is supplied by the test. Without a function it draws nothing yet still
// answers true, which shows that a node depends on recorded geometry and not on this return value.
struct Scripted : TsGiDrawable {
    std::function<void(TsGiWorldDraw*)> draw;
    bool subWorldDraw(TsGiWorldDraw* wd) const override {
        if (draw) draw(wd);
        return true;
    }
};

// The database is declared first because the builder and the graph both take its address. Members
// are destroyed in reverse order, so the graph goes before the database it refers to.
class DrawGraph : public ::testing::Test {
protected:
    TsDbDatabase db;
    TsDbDrawingBuilder build{&db};
    std::shared_ptr<TsDrawGraph> graph = std::make_shared<TsDrawGraph>(&db);

    // Holds plain pointers into the current tree. A test that records again has to call this
    // again, because create() drops the earlier nodes.
    std::vector<const TsDrawGraphNode*> top() const {
        std::vector<const TsDrawGraphNode*> out;
        graph->visit([&](const TsDrawGraphNode* n) { out.push_back(n); });
        return out;
    }
    std::vector<const TsDrawGraphNode*> children(const TsDrawGraphNode* n) const {
        std::vector<const TsDrawGraphNode*> out;
        n->visitChildren([&](const TsDrawGraphNode* c) {
            out.push_back(c);
            // False means carry on with the next sibling, so the whole list of children is
            // collected.
            return false;
        });
        return out;
    }
    // The answer tells whether the recording ran, not whether it produced a node: a reference on a
    // frozen layer gives true and an empty graph.
    bool record(TsDbObjectId id) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForRead);
        return graph->create(e.get());
    }
    template <class T>
    static const T& geometry(const TsDrawGraphNode* n, size_t i = 0) {
        // The cast is unchecked, so T must be the type that was really recorded at index i.
        return static_cast<const T&>(*n->group().members().at(i));
    }
};

}  // namespace

TEST_F(DrawGraph, AReferenceGetsOneNodeWithAChildPerEntity) {
    TsDbObjectId blk = build.block(u"TWO");
    TsDbObjectId l1 = build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0), blk);
    TsDbObjectId l2 = build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 1, 0), blk);
    TsDbObjectId ref = build.reference(u"TWO", TsGePoint3d(5, 5, 0));
    ASSERT_TRUE(record(ref));
    auto nodes = top();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->entityClass(), TsDbBlockReference::desc());
    // The reference's node only groups; the lines of its block sit in the child nodes.
    EXPECT_FALSE(nodes[0]->hasGeometry());
    auto kids = children(nodes[0]);
    ASSERT_EQ(kids.size(), 2u);
    // The path runs from the top-level reference down to the entity, so it also tells through
    // which reference a block's entity was drawn.
    EXPECT_EQ(kids[0]->subentPath().objectIds(), (TsDbObjectIdArray{ref, l1}));
    EXPECT_EQ(kids[1]->subentPath().objectIds(), (TsDbObjectIdArray{ref, l2}));
    // The line ends at (1,0,0) in the block, and the insertion point (5,5,0) moves that to
    // (6,5,0).
    EXPECT_EQ(geometry<TsDrawLine>(kids[0]).curve().endPoint(), TsGePoint3d(6, 5, 0));
    EXPECT_EQ(graph->imp().objectIndex().at(ref), nodes[0]);
    // Every node and transform pushed while drawing has been popped again; a leftover would move
    // or nest what is recorded next.
    EXPECT_EQ(graph->imp().context().factory().nodeDepth(), 0u);
    EXPECT_EQ(graph->imp().context().factory().transformDepth(), 0u);

    // Recording again leaves only the second tree.
    TsDbObjectId circle = build.circle(TsGePoint3d(), 1.0);
    ASSERT_TRUE(record(circle));
    ASSERT_EQ(top().size(), 1u);
    EXPECT_EQ(top()[0]->entityClass(), TsDbCircle::desc());
    // The index has to be emptied together with the tree, or it would still lead from the old
    // reference to a node that is no longer in the graph.
    EXPECT_EQ(graph->imp().objectIndex().count(ref), 0u);
}

TEST_F(DrawGraph, NestedReferencesNestUnderTheirTransforms) {
    TsDbObjectId inner = build.block(u"INNER");
    build.circle(TsGePoint3d(1, 0, 0), 0.5, inner);
    TsDbObjectId outer = build.block(u"OUTER");
    build.reference(u"INNER", TsGePoint3d(10, 0, 0), outer, {}, 2.0);
    build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0), outer);
    TsDbObjectId ref = build.reference(u"OUTER", TsGePoint3d(0, 100, 0), TsDbObjectId(), {}, 1.0, kPi / 2);
    ASSERT_TRUE(record(ref));
    auto nodes = top();
    ASSERT_EQ(nodes.size(), 1u);
    auto kids = children(nodes[0]);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0]->entityClass(), TsDbBlockReference::desc());
    auto grandKids = children(kids[0]);
    ASSERT_EQ(grandKids.size(), 1u);
    // Outer reference, inner reference, circle.
    EXPECT_EQ(grandKids[0]->subentPath().objectIds().size(), 3u);
    // The circle: scaled by 2 about the inner insertion, moved to (10,0), turned by 90 degrees
    // and moved to (0,100): its centre lies at (0, 112).
    const auto& c = geometry<TsDrawCircle>(grandKids[0]).curve();
    EXPECT_TRUE(c.center().isEqualTo(TsGePoint3d(0, 112, 0), TsGeTol(1e-9, 1e-9)));
    // The radius 0.5 is doubled by the inner reference; the outer one has scale 1 and only turns
    // and moves.
    EXPECT_NEAR(c.radius(), 1.0, 1e-12);
    const auto& l = geometry<TsDrawLine>(kids[1]).curve();
    // This line lies directly in OUTER, so the inner scale must not reach it: (1,0,0) turned by 90
    // degrees is (0,1,0), and moved by (0,100,0) it is (0,101,0).
    EXPECT_TRUE(l.endPoint().isEqualTo(TsGePoint3d(0, 101, 0), TsGeTol(1e-9, 1e-9)));
}

// The two ways of hiding a layer differ for references. Switched off, it hides only the contents
// on layer 0, which take over the reference's layer; frozen, it removes the reference with
// everything in it, even entities on visible layers.
TEST_F(DrawGraph, HiddenLayersPrune) {
    build.layer(u"FROZEN", 1, true);
    build.layer(u"OFF", 2, false, true);
    build.layer(u"SHOWN", 3);
    TsDbObjectId blk = build.block(u"P");
    build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0), blk);  // on layer 0
    auto onLayer = [&](TsDbObjectId id, const char16_t* layer) {
        // The write pointer ends with the lambda, so the entity is closed before the recording
        // opens it for reading.
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        e->setLayer(layer, &db);
        return id;
    };
    TsDbObjectId shownLine = onLayer(build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(3, 0, 0), blk), u"SHOWN");
    TsDbObjectId refOff = onLayer(build.reference(u"P", TsGePoint3d()), u"OFF");
    TsDbObjectId refFrozen = onLayer(build.reference(u"P", TsGePoint3d()), u"FROZEN");
    ASSERT_TRUE(record(refOff));
    ASSERT_EQ(top().size(), 1u);
    auto kids = children(top()[0]);
    ASSERT_EQ(kids.size(), 1u);  // only the line on a layer of its own
    EXPECT_EQ(kids[0]->subentPath().objectIds().back(), shownLine);
    ASSERT_TRUE(record(refFrozen));  // answers true, records nothing
    EXPECT_TRUE(top().empty());
}

TEST_F(DrawGraph, WhatDrawsNothingGetsNoNode) {
    Scripted nothing;
    TsDbText empty(TsGePoint3d(), TsString(""));
    EXPECT_TRUE(graph->create(&empty));
    EXPECT_TRUE(top().empty());
    // Null counts as nothing to draw, not as a failure.
    EXPECT_TRUE(graph->create(nullptr));
    EXPECT_TRUE(top().empty());
    TsDbLine hidden(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    hidden.setVisibility(false);
    EXPECT_TRUE(graph->create(&hidden));
    EXPECT_TRUE(top().empty());
    // A nested draw of something that records nothing answers false and leaves no node.
    bool answer = true;
    Scripted outer;
    outer.draw = [&](TsGiWorldDraw* wd) {
        // The answer of the nested draw is kept for the check below, and the line that follows
        // gives the outer drawable geometry of its own, so that it does get a node.
        answer = wd->geometry()->draw(&nothing);
        wd->geometry()->line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    };
    graph->imp().drawAndRecord(&outer);
    EXPECT_FALSE(answer);
    ASSERT_EQ(top().size(), 1u);
    EXPECT_FALSE(top()[0]->hasChildren());

    // Without a database both forms of create() fail, and visiting the graph afterwards must
    // simply find no nodes.
    TsDrawGraph noDatabase(nullptr);
    TsDbLine line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    EXPECT_FALSE(noDatabase.create(&line));
    EXPECT_FALSE(noDatabase.create());
    int visits = 0;
    noDatabase.visit([&](const TsDrawGraphNode*) { ++visits; });
    EXPECT_EQ(visits, 0);
}

TEST_F(DrawGraph, TheWholeModelSpace) {
    build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
    build.circle(TsGePoint3d(), 1.0);
    TsDbObjectId erased = build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(5, 0, 0));
    {
        // The inner scope closes the erased line before the model space is walked; the recording
        // then has to skip it.
        TsDbObjectPointer<TsDbEntity> e(erased, TsDb::kForWrite);
        e->erase();
    }
    ASSERT_TRUE(graph->create());
    auto nodes = top();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->entityClass(), TsDbLine::desc());
    EXPECT_EQ(nodes[1]->entityClass(), TsDbCircle::desc());
}

TEST_F(DrawGraph, LightweightPolylineSegmentsThroughTheOverrule) {
    // The builder receives the raw pointer and the test does not delete it; later changes go
    // through the object id.
    auto* pl = new TsDbPolyline();
    pl->addVertexAt(0, TsGePoint2d(0, 0));
    // A bulge belongs to the segment that starts at its vertex and is the tangent of a quarter of
    // the arc's angle. Here -1 gives a half circle of radius 5 from (10,0) to (20,0).
    pl->addVertexAt(1, TsGePoint2d(10, 0), -1.0);  // clockwise half circle
    pl->addVertexAt(2, TsGePoint2d(20, 0));
    TsDbObjectId id = build.add(pl);
    ASSERT_TRUE(record(id));
    ASSERT_EQ(top().size(), 1u);
    const TsDrawGraphNode* n = top()[0];
    ASSERT_EQ(n->geometryCount(), 2u);
    EXPECT_EQ(n->group().members()[0]->typeCodeOf(), kDrawLine);
    const auto& arc = geometry<TsDrawCircularArc>(n, 1).curve();
    EXPECT_TRUE(arc.startPoint().isEqualTo(TsGePoint3d(10, 0, 0), TsGeTol(1e-9, 1e-9)));
    // The middle of the arc proves its direction: clockwise it passes over (15,5), while the other
    // way round it would pass (15,-5), with the same end points.
    EXPECT_TRUE(arc.evalPoint((arc.startAng() + arc.endAng()) / 2).isEqualTo(TsGePoint3d(15, 5, 0), TsGeTol(1e-9, 1e-9)));

    {
        TsDbObjectPointer<TsDbPolyline> p(id, TsDb::kForWrite);
        p->setClosed(true);
        p->setBulgeAt(1, 0.0);
        p->addVertexAt(3, TsGePoint2d(20, 0));  // a segment of no length: a point
    }
    ASSERT_TRUE(record(id));
    std::vector<int> kinds;
    for (const auto& g : top()[0]->group().members()) kinds.push_back(g->typeCodeOf());
    // Four vertices and closed make four segments: 0 to 1, 1 to 2 (now straight), 2 to 3 without
    // length, and 3 back to 0.
    EXPECT_EQ(kinds, (std::vector<int>{kDrawLine, kDrawLine, kDrawPoint, kDrawLine}));
}

TEST_F(DrawGraph, SegmentRecorderGuardsShortPolylinesAndRanges) {
    TsDrawGraphFactory& f = graph->imp().context().factory();
    TsGiDrawable carrier;
    // The segments go into the factory's current node, so one has to be on the stack before the
    // recorder is called.
    f.pushNode(&carrier);
    TsDbPolyline empty;
    recordPlineSegments(f, empty, 0, 0);  // no vertices: no segments at all
    recordPlineSegments(f, empty, 3, 2);
    TsDbPolyline one;
    one.addVertexAt(0, TsGePoint2d(1, 1));
    recordPlineSegments(f, one, 0, 0);  // open with one vertex: no segment
    EXPECT_FALSE(f.currentNode()->hasGeometry());
    one.setClosed(true);
    // The count of 0 passed here does not mean no segments, as this point shows.
    recordPlineSegments(f, one, 0, 0);  // closed with one vertex: a point
    EXPECT_EQ(f.currentNode()->geometryCount(), 1u);
    TsDbPolyline three;
    for (unsigned i = 0; i < 3; ++i) three.addVertexAt(i, TsGePoint2d(i, 0));
    // Three open vertices have segments 0 and 1, so only segment 1 is left to record. In 32 bits 1
    // + 0xFFFFFFFF wraps to 0, so an end computed as first plus count would come before the start.
    recordPlineSegments(f, three, 1, 0xFFFFFFFFu);  // a count past the end: up to the end
    recordPlineSegments(f, three, 5, 1);             // a first segment past the end: nothing
    EXPECT_EQ(f.currentNode()->geometryCount(), 2u);
    // An arc segment of a radius below 1e-6 records nothing.
    TsDbPolyline tiny;
    // A half circle over a chord of 1e-7 has a radius of 5e-8, well below the limit.
    tiny.addVertexAt(0, TsGePoint2d(0, 0), 1.0);
    tiny.addVertexAt(1, TsGePoint2d(1e-7, 0));
    recordPlineSegments(f, tiny, 0, 0);
    EXPECT_EQ(f.currentNode()->geometryCount(), 2u);
    f.popNode();
}

TEST_F(DrawGraph, SplinesAreRecordedAsNurbsCurvesOnlyWhileRecording) {
    auto* s = new TsDbSpline();
    TsDbSpline::NurbsData d;
    d.degree = 2;
    d.controlPoints = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    // A valid curve needs as many knots as control points plus degree plus one: 3 + 2 + 1 = 6.
    d.knots = {0, 0, 0, 1, 1, 1};
    s->setNurbsData(d);
    TsDbObjectId id = build.add(s);

    std::vector<TsRxOverrule*> during;
    struct Watch : TsDrawGraphReactor {
        std::vector<TsRxOverrule*>* out;
        // This is called while the recording is still running, so it catches the overrules that
        // are registered at that moment; after create() returns they can no longer be seen.
        void entityRecorded(const TsDrawGraphNode*) override { *out = TsRxOverrule::overrulesOf(TsDbSpline::desc()); }
    } watch;
    watch.out = &during;
    graph->imp().addReactor(&watch);
    ASSERT_TRUE(record(id));
    EXPECT_EQ(during.size(), 1u);
    EXPECT_TRUE(TsRxOverrule::overrulesOf(TsDbSpline::desc()).empty());
    ASSERT_EQ(top().size(), 1u);
    ASSERT_EQ(top()[0]->geometryCount(), 1u);
    EXPECT_EQ(top()[0]->group().members()[0]->typeCodeOf(), kDrawNurbCurve);

    // Outside a recording the spline draws itself, as chords.
    graph->imp().removeReactor(&watch);
    TsDbObjectPointer<TsDbSpline> sp(id, TsDb::kForRead);
    const TsDrawGraphNode* n = graph->imp().drawAndRecord(sp.get());
    ASSERT_NE(n, nullptr);
    EXPECT_GT(n->geometryCount(), 10u);
    EXPECT_EQ(n->group().members()[0]->typeCodeOf(), kDrawLine);
}

TEST_F(DrawGraph, AnExceptionWhileDrawingLeavesNothingBehind) {
    struct Thrower : TsDbLine {
        bool subWorldDraw(TsGiWorldDraw* wd) const override {
            // Leaves a pushed transform and a suspended recording behind, neither of which the
            // entity can undo after the throw.
            wd->geometry()->pushModelTransform(TsGeVector3d(50, 0, 0));
            wd->subEntityTraits()->setSelectionGeom(true);
            throw std::runtime_error("broken entity");
        }
    } thrower;
    // The exception reaches the caller; create() cleans up but does not swallow it.
    EXPECT_THROW(graph->create(&thrower), std::runtime_error);
    EXPECT_TRUE(TsRxOverrule::overrulesOf(TsDbEntity::desc()).empty());
    TsDrawGraphFactory& f = graph->imp().context().factory();
    EXPECT_EQ(f.nodeDepth(), 0u);
    EXPECT_EQ(f.transformDepth(), 0u);
    EXPECT_EQ(f.layerDepth(), 0u);
    EXPECT_FALSE(f.isSuspended());
    // The next recording starts clean: nothing moved, nothing suspended.
    TsDbLine line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
    ASSERT_TRUE(graph->create(&line));
    ASSERT_EQ(top().size(), 1u);
    // With the thrower's transform still on the stack this point would be (50,0,0).
    EXPECT_EQ(geometry<TsDrawLine>(top()[0]).curve().startPoint(), TsGePoint3d(0, 0, 0));
}

TEST_F(DrawGraph, SelectionGeometryDoesNotCarryOverToTheNextEntity) {
    // A block whose first entity declares selection geometry and never ends it.
    struct Forgetful : TsDbLine {
        using TsDbLine::TsDbLine;
        bool subWorldDraw(TsGiWorldDraw* wd) const override {
            // The line is drawn before the flag is set, so this entity still gets its own node.
            TsDbLine::subWorldDraw(wd);
            wd->subEntityTraits()->setSelectionGeom(true);
            return true;
        }
    } first(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
    TsDbLine second(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 1, 0));
    Scripted both;
    both.draw = [&](TsGiWorldDraw* wd) {
        wd->geometry()->draw(&first);
        wd->geometry()->draw(&second);
    };
    const TsDrawGraphNode* n = graph->imp().drawAndRecord(&both);
    ASSERT_NE(n, nullptr);
    // Selection geometry suspends the recording. Unless that ends with the entity that declared
    // it, the second line would record nothing and there would be one child.
    EXPECT_EQ(n->childCount(), 2u);
    // And a top-level entity after one that was left suspended records as well.
    graph->imp().context().factory().setSuspended(true);
    EXPECT_NE(graph->imp().drawAndRecord(&second), nullptr);
}

TEST_F(DrawGraph, ReactorsNestingAndTheEntityCache) {
    struct Log : TsDrawGraphReactor {
        std::vector<std::string> lines;
        const TsGiDrawable* refuse = nullptr;
        void beginCreate() override { lines.push_back("begin"); }
        void endCreate() override { lines.push_back("end"); }
        bool filterEntity(const TsGiDrawable* d) override {
            lines.push_back("filter");
            return d != refuse;
        }
        void entityRecorded(const TsDrawGraphNode*) override { lines.push_back("recorded"); }
    } log;
    struct Cache : TsDbEntityCachePE {
        int touches = 0;
        void touch(const TsGiDrawable*) override { ++touches; }
    } cache;
    // The registration is global and points to a local object, so it is taken back at the end of
    // the test.
    tsdbSetEntityCachePE(&cache);

    std::vector<bool> nesting;
    Scripted inner, outer;
    inner.draw = [&](TsGiWorldDraw* wd) {
        nesting.push_back(wd->context()->isNesting());
        wd->geometry()->line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    };
    outer.draw = [&](TsGiWorldDraw* wd) {
        nesting.push_back(wd->context()->isNesting());
        wd->geometry()->draw(&inner);
        nesting.push_back(wd->context()->isNesting());
    };
    graph->imp().addReactor(&log);
    graph->imp().addReactor(&log);  // once only
    TsDbLine carrier(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    ASSERT_TRUE(graph->create(&carrier));
    // Each call appears once although the reactor was added twice.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"begin", "filter", "recorded", "end"}));
    EXPECT_EQ(cache.touches, 2);  // before and after the entity draws

    log.lines.clear();
    graph->imp().drawAndRecord(&outer);
    // Nesting is true only while the inner drawable draws and falls back to false once it returns.
    EXPECT_EQ(nesting, (std::vector<bool>{false, true, false}));
    // No begin or end here: those frame create(), whereas the filter is asked for every drawable,
    // nested ones included.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"filter", "filter"}));
    log.refuse = &inner;
    const TsDrawGraphNode* n = graph->imp().drawAndRecord(&outer);
    EXPECT_EQ(n, nullptr);  // its only geometry came from the refused inner drawable
    tsdbSetEntityCachePE(nullptr);
    graph->imp().removeReactor(&log);
}

TEST(ScopedTimer, TheTimingLine) {
    // The number is divided by 1000 and cut off, not rounded: 12345.678 becomes 12345.
    EXPECT_EQ(TsScopedTimer::timingLine(u"X::y", 12345678).toUtf8(), "Time spent on X::y: 12345(microsecond)\n");
    std::vector<TsString> seen;
    // The listener refers to a local vector, so the previous one is put back before that vector
    // goes away.
    auto previous = tsSetDebugOutputListener([&](const TsString& t) { seen.push_back(t); });
    {
        TsDbDatabase db;
        TsDrawGraph g(&db);
        // Even a call with nothing to draw is timed and gives exactly one line.
        g.create(nullptr);
    }
    tsSetDebugOutputListener(previous);
    ASSERT_EQ(seen.size(), 1u);
    std::string line = seen[0].toUtf8();
    // Searching backwards from position 0 can only match at the start, so this tests the prefix;
    // the duration in between varies and is not checked.
    EXPECT_EQ(line.rfind("Time spent on TsDrawGraphImp::createWorker: ", 0), 0u);
    EXPECT_EQ(line.substr(line.size() - 14), "(microsecond)\n");
}

// A chain of 6,000 nested blocks (made in memory: the reader refuses such a file) is recorded down
// to the host's nesting bound, not until the stack runs out.
TEST_F(DrawGraph, DeepNestingStopsAtTheBound) {
    // Filled from the top down, so that each reference goes into a block that holds nothing yet.
    std::vector<TsDbObjectId> blocks;
    for (int i = 0; i < 6000; ++i) blocks.push_back(build.block(TsString::format(u"B%d", i)));
    // Each block B(i) holds a reference to B(i-1), so B5999 is the outermost and B0, with the only
    // line, the innermost.
    for (int i = 5999; i > 0; --i) build.reference(TsString::format(u"B%d", i - 1), TsGePoint3d(), blocks[static_cast<size_t>(i)]);
    build.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), blocks[0]);
    build.reference(u"B5999", TsGePoint3d());
    build.line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    ASSERT_TRUE(graph->create());
    auto nodes = top();
    ASSERT_FALSE(nodes.empty());
    // Reaching the bound must not abort the walk through the model space, so the line added after
    // the deep reference has to be the last node.
    EXPECT_EQ(nodes.back()->entityClass(), TsDbLine::desc());  // what follows is recorded as usual
}
