// The geometry factory: what each builder records, model transforms, and which entities get a
// node at all (hidden layers, excluded classes).

#include "tsblock/drawgraph/graph_factory.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TSDG;

namespace {

constexpr double kPi = 3.141592653589793;
const TsGeVector3d kZ(0, 0, 1);

// A factory with one open node to record into.
struct Recording {
    TsDrawGraphFactory f;
    TsGiDrawable drawable;
    // The node opened here is not popped, so whatever a test draws through f lands in this one
    // node's group, in call order. After clearStacks() no node is open, and geometry() and the
    // helpers built on it must not be called.
    Recording() { f.pushNode(&drawable); }
    const std::vector<TsDrawGeometryPtr>& geometry() const { return f.currentNode()->group().members(); }
    // Lists the type codes in recording order, so one comparison checks the number, the kinds and
    // the order of what was recorded.
    std::vector<int> kinds() const {
        std::vector<int> out;
        for (const auto& g : geometry()) out.push_back(g->typeCodeOf());
        return out;
    }
    template <class T>
    const T& at(size_t i) const {
        // The index is checked by at(), which throws past the end, but the cast is not checked. T
        // has to match the kind recorded at i, known from kinds() or from the calls made before.
        return static_cast<const T&>(*geometry().at(i));
    }
};

}  // namespace

TEST(GraphFactory, PolylinesPointsAndDots) {
    {
        Recording r;
        // The only segment has no length, so it is recorded as a point, not as a line.
        TsGePoint3d same[2] = {{1, 1, 0}, {1, 1, 0}};
        r.f.polyline(2, same, nullptr);
        EXPECT_EQ(r.kinds(), (std::vector<int>{kDrawPoint}));
    }
    {
        Recording r;
        // Three vertices make two segments: (0,0,0) to (1,0,0) is a line, and (1,0,0) to itself
        // collapses to a point.
        TsGePoint3d v[3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        r.f.polyline(3, v, nullptr, nullptr);  // the variant with widths records the same
        EXPECT_EQ(r.kinds(), (std::vector<int>{kDrawLine, kDrawPoint}));
        r.f.polyline(1, v, nullptr);  // fewer than two vertices: nothing
        r.f.line(v[0], v[0]);          // a line even when its ends coincide
        EXPECT_EQ(r.kinds(), (std::vector<int>{kDrawLine, kDrawPoint, kDrawLine}));
    }
    {
        Recording r;
        // A count of zero or below records nothing.
        r.f.rowOfDots(0, TsGePoint3d(), TsGeVector3d(1, 0, 0));
        r.f.rowOfDots(-2, TsGePoint3d(), TsGeVector3d(1, 0, 0));
        EXPECT_TRUE(r.geometry().empty());
        // Dot i lies at the start plus i steps, so three dots give x = 0, 1 and 2, each as a point
        // of its own.
        r.f.rowOfDots(3, TsGePoint3d(), TsGeVector3d(1, 0, 0));
        ASSERT_EQ(r.geometry().size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.at<TsDrawPoint>(static_cast<size_t>(i)).curve().point(), TsGePoint3d(i, 0, 0));
        TsGePoint3d pts[2] = {{5, 5, 5}, {6, 6, 6}};
        // One point per entry, added behind the three dots: 3 + 2 = 5.
        r.f.polypoint(2, pts, nullptr);
        EXPECT_EQ(r.geometry().size(), 5u);
    }
}

TEST(GraphFactory, ArcsAndEllipses) {
    Recording r;
    // A sweep of a full turn becomes a closed ellipse. The next call is 0.001 radians short of it
    // and must stay an arc, so the test for a full turn has to be tighter than that.
    r.f.ellipticalArc(TsGePoint3d(), kZ, 2.0, 1.0, 0.0, 2 * kPi, 0.0);
    r.f.ellipticalArc(TsGePoint3d(), kZ, 2.0, 1.0, 0.0, 2 * kPi - 0.001, 0.0);
    r.f.ellipticalArc(TsGePoint3d(), kZ, 2.0, 1e-7, 0.0, 1.0, 0.0);  // an axis too short: nothing
    r.f.circularArc(TsGePoint3d(), 1e-7, kZ, TsGeVector3d(1, 0, 0), 1.0);  // radius too small: nothing
    // The start vector (0,1,0) times the radius 2 puts the start at (0,2,0). A quarter turn
    // counter-clockwise about +z then ends at (-2,0,0).
    r.f.circularArc(TsGePoint3d(), 2.0, kZ, TsGeVector3d(0, 1, 0), kPi / 2);
    r.f.circularArc(TsGePoint3d(1, 0, 0), TsGePoint3d(0, 1, 0), TsGePoint3d(-1, 0, 0));
    r.f.circle(TsGePoint3d(1, 0, 0), TsGePoint3d(0, 1, 0), TsGePoint3d(-1, 0, 0));
    // Seven calls leave five records: the two with a tiny axis or radius take no place in the
    // list, so the quarter arc is at index 2 and the circle at index 4.
    EXPECT_EQ(r.kinds(),
              (std::vector<int>{kDrawEllipse, kDrawEllipticalArc, kDrawCircularArc, kDrawCircularArc, kDrawCircle}));
    const auto& quarter = r.at<TsDrawCircularArc>(2).curve();
    EXPECT_TRUE(quarter.startPoint().isEqualTo(TsGePoint3d(0, 2, 0)));
    EXPECT_TRUE(quarter.endPoint().isEqualTo(TsGePoint3d(-2, 0, 0)));
    // The three points lie on the unit circle about the origin, so the circle through them has
    // radius 1.
    EXPECT_NEAR(r.at<TsDrawCircle>(4).curve().radius(), 1.0, 1e-12);
}

TEST(GraphFactory, ModelTransformsMoveWhatFollows) {
    Recording r;
    r.f.pushTransform(TsGeMatrix3d::translation(TsGeVector3d(10, 0, 0)));
    r.f.circle(TsGePoint3d(1, 1, 0), 1.0, kZ);
    r.f.pushTransform(TsGeMatrix3d::scaling(2.0));  // applies inside the translation
    r.f.line(TsGePoint3d(1, 0, 0), TsGePoint3d(2, 0, 0));
    r.f.popTransform();
    r.f.popTransform();
    r.f.popTransform();  // one pop too many does nothing
    r.f.circle(TsGePoint3d(1, 1, 0), 1.0, kZ);
    EXPECT_EQ(r.at<TsDrawCircle>(0).curve().center(), TsGePoint3d(11, 1, 0));
    // The inner transform acts first: x = 1 becomes 1 * 2 + 10 = 12, and x = 2 becomes 14. In the
    // opposite order the start would be at (1 + 10) * 2 = 22.
    EXPECT_EQ(r.at<TsDrawLine>(1).curve().startPoint(), TsGePoint3d(12, 0, 0));
    EXPECT_EQ(r.at<TsDrawLine>(1).curve().endPoint(), TsGePoint3d(14, 0, 0));
    // With both transforms popped the same circle is recorded where it was given, and the surplus
    // pop has not disturbed the stack.
    EXPECT_EQ(r.at<TsDrawCircle>(2).curve().center(), TsGePoint3d(1, 1, 0));
}

TEST(GraphFactory, CirclesUnderANonUniformScaleBecomeEllipses) {
    Recording r;
    r.f.pushTransform(TsGeMatrix3d::scaling(3, 1, 1));
    r.f.circle(TsGePoint3d(1, 0, 0), 1.0, kZ);
    r.f.circularArc(TsGePoint3d(), 1.0, kZ, TsGeVector3d(1, 0, 0), kPi / 2);
    // The arc through three points has to take the same way to an ellipse as the arc given by
    // centre and radius.
    r.f.circularArc(TsGePoint3d(1, 0, 0), TsGePoint3d(0, 1, 0), TsGePoint3d(-1, 0, 0));
    ASSERT_EQ(r.kinds(), (std::vector<int>{kDrawEllipse, kDrawEllipticalArc, kDrawEllipticalArc}));
    const auto& e = r.at<TsDrawEllipse>(0).curve();
    // Only x is tripled: the centre moves from 1 to 3, the radius along x grows to 3 and the one
    // along y stays 1.
    EXPECT_EQ(e.center(), TsGePoint3d(3, 0, 0));
    EXPECT_NEAR(e.majorRadius(), 3.0, 1e-9);
    EXPECT_NEAR(e.minorRadius(), 1.0, 1e-9);
    // The quarter arc ran from (1,0,0) to (0,1,0). Its start is stretched to (3,0,0), while its
    // end has x = 0 and stays put.
    const auto& a = r.at<TsDrawEllipticalArc>(1).curve();
    EXPECT_TRUE(a.startPoint().isEqualTo(TsGePoint3d(3, 0, 0), TsGeTol(1e-9, 1e-9)));
    EXPECT_TRUE(a.endPoint().isEqualTo(TsGePoint3d(0, 1, 0), TsGeTol(1e-9, 1e-9)));
    // A mirror keeps circles circles.
    r.f.popTransform();
    // The stretch is popped first. Left on the stack, it would still turn the circle into an
    // ellipse, and the mirror alone could not be judged.
    r.f.pushTransform(TsGeMatrix3d::mirroring(TsGePoint3d(), TsGeVector3d(1, 0, 0)));
    r.f.circle(TsGePoint3d(1, 0, 0), 1.0, kZ);
    EXPECT_EQ(r.geometry().back()->typeCodeOf(), kDrawCircle);
}

TEST(GraphFactory, CirclesUnderAScaleUniformInTheirPlaneStayCircles) {
    // A block scaled (2, 2, 1) and the same block at (2, 2, 2): the same circle, the same hashes.
    Recording flat, whole;
    flat.f.pushTransform(TsGeMatrix3d::scaling(2, 2, 1));
    whole.f.pushTransform(TsGeMatrix3d::scaling(2));
    for (Recording* r : {&flat, &whole}) {
        r->f.circle(TsGePoint3d(1, 1, 0), 1.5, kZ);
        r->f.circularArc(TsGePoint3d(), 1.0, kZ, TsGeVector3d(1, 0, 0), kPi / 2);
    }
    ASSERT_EQ(flat.kinds(), (std::vector<int>{kDrawCircle, kDrawCircularArc}));
    // 1.5 * 2 = 3, and the centre (1,1,0) doubles to (2,2,0). The comparison is exact, with no
    // tolerance for rounding in the scaled radius.
    EXPECT_EQ(flat.at<TsDrawCircle>(0).curve().radius(), 3.0);
    EXPECT_EQ(flat.at<TsDrawCircle>(0).curve().center(), TsGePoint3d(2, 2, 0));
    for (size_t i = 0; i < 2; ++i) {
        // Both hashes must agree, so the z factor, 1 in one case and 2 in the other, may not leak
        // into what a flat circle records.
        EXPECT_EQ(flat.geometry()[i]->code(), whole.geometry()[i]->code()) << i;
        EXPECT_EQ(flat.geometry()[i]->incarnation(), whole.geometry()[i]->incarnation()) << i;
    }
    // A circle standing in the xz plane is stretched by the same scale: an ellipse.
    Recording standing;
    standing.f.pushTransform(TsGeMatrix3d::scaling(2, 2, 1));
    // With its normal along y the circle spans x and z, which are scaled by 2 and by 1.
    standing.f.circle(TsGePoint3d(), 1.0, TsGeVector3d(0, 1, 0));
    EXPECT_EQ(standing.kinds(), (std::vector<int>{kDrawEllipse}));
}

TEST(GraphFactory, TextBoxesFromSizesOrFromTheStyle) {
    Recording r;
    // A width of 4 and a height of 2 from (1,1,0) put the opposite corner, control point 2, at (1
    // + 4, 1 + 2, 0) = (5,3,0).
    r.f.text(TsGePoint3d(1, 1, 0), kZ, TsGeVector3d(1, 0, 0), 4.0, 2.0, 0.0, TsString("AB"));
    const auto& sized = r.at<TsDrawText>(0);
    ASSERT_EQ(sized.box().numControlPoints(), 5);  // closed: the first corner again
    EXPECT_EQ(sized.box().controlPointAt(2), TsGePoint3d(5, 3, 0));
    EXPECT_EQ(sized.box().controlPointAt(4), TsGePoint3d(1, 1, 0));
    // This call passes no style, yet the record still has one, so readers of sized text can rely
    // on it.
    EXPECT_NE(sized.style(), nullptr);

    TsGiTextStyle style;
    style.setTextSize(7.0);
    // Here no size is given and the box comes from the style: its top is at y = 7, the style's
    // text size. The length 2 counts before the box is made, which therefore spans "AB" and not
    // "ABCD".
    r.f.text(TsGePoint3d(), kZ, TsGeVector3d(1, 0, 0), TsString("ABCD"), 2, false, style);
    const auto& styled = r.at<TsDrawText>(1);
    EXPECT_EQ(styled.text(), TsString("AB"));  // cut to its length
    EXPECT_TRUE(styled.box().controlPointAt(2).isEqualTo(TsGePoint3d(12, 7, 0)));
    EXPECT_DOUBLE_EQ(styled.style()->textSize(), 7.0);
}

TEST(GraphFactory, NothingIsRecordedWhileSuspendedOrWithoutANode) {
    TsDrawGraphFactory f;
    f.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));  // no node open: nothing, no crash
    // The root does not stand in as a target when no node is open.
    EXPECT_FALSE(f.root()->hasGeometry());
    Recording r;
    // Suspending drops geometry but keeps the node open, so the line drawn after resuming lands in
    // the same node without another push.
    r.f.setSuspended(true);
    r.f.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    r.f.circle(TsGePoint3d(), 1.0, kZ);
    r.f.nurbCurve(TsGeNurbCurve3d(1, TsGeKnotVector({0, 0, 1, 1}), {{0, 0, 0}, {1, 0, 0}}));
    EXPECT_TRUE(r.geometry().empty());
    r.f.setSuspended(false);
    r.f.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    EXPECT_EQ(r.geometry().size(), 1u);
    // The stacks can be emptied for a fresh start.
    r.f.pushTransform(TsGeMatrix3d::scaling(2));
    // A node, a transform and the suspension are all left in place here, so that clearStacks() has
    // each of them to undo, the flag included.
    r.f.setSuspended(true);
    r.f.clearStacks();
    EXPECT_EQ(r.f.nodeDepth(), 0u);
    EXPECT_EQ(r.f.transformDepth(), 0u);
    EXPECT_EQ(r.f.layerDepth(), 0u);
    EXPECT_FALSE(r.f.isSuspended());
}

namespace {

// Fixture with a real database, because whether an entity gets a node depends on its layer's state
// there. The builder keeps the address of db, so db has to be declared before it.
class FactoryLayers : public ::testing::Test {
protected:
    TsDbDatabase db;
    TsDbDrawingBuilder build{&db};
    TsDrawGraphFactory f;

    // Returns the id it was given, so the call can wrap a build call. The entity is closed again
    // on return, before a push opens it for reading.
    TsDbObjectId onLayer(TsDbObjectId id, const TsString& layer) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        e->setLayer(layer, &db);
        return id;
    }
    // A true answer leaves the entity's node open after the entity itself is closed, and the test
    // has to match it with popNode(). A refused entity needs no pop.
    bool push(TsDbObjectId id) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForRead);
        return f.pushNode(e.get());
    }
};

}  // namespace

TEST_F(FactoryLayers, HiddenLayersAndLayerZeroTakingItsStateFromTheReference) {
    // The third argument freezes a layer and the fourth turns it off. The two states part ways for
    // references: frozen hides the reference, off does not.
    build.layer(u"FROZEN", 1, true);
    build.layer(u"OFF", 2, false, true);
    build.layer(u"SHOWN", 3);
    build.block(u"B");
    TsDbObjectId lineFrozen = onLayer(build.line(TsGePoint3d(), TsGePoint3d(1, 0, 0)), u"FROZEN");
    TsDbObjectId lineOff = onLayer(build.line(TsGePoint3d(), TsGePoint3d(1, 0, 0)), u"OFF");
    TsDbObjectId refFrozen = onLayer(build.reference(u"B", TsGePoint3d()), u"FROZEN");
    TsDbObjectId refOff = onLayer(build.reference(u"B", TsGePoint3d()), u"OFF");
    TsDbObjectId refShown = onLayer(build.reference(u"B", TsGePoint3d()), u"SHOWN");
    TsDbObjectId zeroLine = onLayer(build.line(TsGePoint3d(), TsGePoint3d(1, 0, 0)), u"0");

    EXPECT_FALSE(push(lineFrozen));
    EXPECT_FALSE(push(lineOff));
    EXPECT_FALSE(push(refFrozen));
    // Refused pushes leave nothing on the node stack.
    EXPECT_EQ(f.nodeDepth(), 0u);
    EXPECT_TRUE(push(zeroLine));  // top-level on layer zero: its own state
    f.popNode();

    // A reference on a layer that is off is drawn; what it holds on layer zero is not.
    ASSERT_TRUE(push(refOff));
    EXPECT_FALSE(push(zeroLine));
    // The two pops below belong to this line and to the reference; the refused line on layer zero
    // left nothing to pop.
    EXPECT_TRUE(push(onLayer(build.line(TsGePoint3d(), TsGePoint3d(2, 0, 0)), u"SHOWN")));  // a layer of its own
    f.popNode();
    f.popNode();
    // Inside a reference on a layer that is shown, layer zero is shown.
    ASSERT_TRUE(push(refShown));
    EXPECT_TRUE(push(zeroLine));
    // The path lists the open nodes from the outermost inwards, ending with the node's own entity.
    EXPECT_EQ(f.currentNode()->subentPath().objectIds(), (TsDbObjectIdArray{refShown, zeroLine}));
    f.popNode();
    f.popNode();

    // States are read once per run: a change shows after the cache is emptied.
    TsDbObjectId lineShown = onLayer(build.line(TsGePoint3d(), TsGePoint3d(1, 0, 0)), u"SHOWN");
    EXPECT_TRUE(push(lineShown));
    f.popNode();
    // Building a layer under a name already in use changes that layer: SHOWN is now frozen. The
    // push after it still succeeds because the factory answers from its cache.
    build.layer(u"SHOWN", 3, true);
    EXPECT_TRUE(push(lineShown));
    f.popNode();
    f.clearLayerStateCache();
    EXPECT_FALSE(push(lineShown));
    // A null id gets a state of its own instead of failing.
    EXPECT_EQ(f.layerState(TsDbObjectId()), TsDrawGraphFactory::kLayerUnreadable);
    TsDbObjectId zeroId;
    {
        TsDbObjectPointer<TsDbEntity> e(zeroLine, TsDb::kForRead);
        zeroId = e->layerId();
    }
    // Layer zero is reported as a separate state, since whether it shows can depend on the
    // enclosing reference and not on the layer alone.
    EXPECT_EQ(f.layerState(zeroId), TsDrawGraphFactory::kLayerZero);
}

TEST_F(FactoryLayers, ExcludedClassesAndBlockRecords) {
    TsDbObjectId line = build.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    TsDbObjectId circle = build.circle(TsGePoint3d(), 1.0);
    // A name that matches no class is passed over, and the other names in the list still take
    // effect.
    f.setExcludedClasses({u"TsDbLine", u"NoSuchClass"});
    EXPECT_FALSE(push(line));
    EXPECT_TRUE(push(circle));
    f.popNode();
    f.setExcludedClasses({u"TsDbEntity"});  // a base class excludes its derived ones
    EXPECT_FALSE(push(circle));
    f.setExcludedClasses({});

    // A block table record opens no node.
    TsDbObjectPointer<TsDbBlockTableRecord> space(db.modelSpaceId(), TsDb::kForRead);
    // True here means only that the record was not turned away. No node or layer was stacked, so a
    // popNode() must not follow from this answer alone.
    EXPECT_TRUE(f.pushNode(space.get()));
    EXPECT_EQ(f.nodeDepth(), 0u);
    EXPECT_EQ(f.layerDepth(), 0u);
}
