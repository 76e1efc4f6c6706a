// The recorder layer: the trait store, the wrappers' answers without a wrapped object, and what
// the recorders pass to the factory.

#include "tsblock/drawgraph/draw_graph.h"

#include "host/db/builder.h"
#include "host/db/entity.h"

#include <gtest/gtest.h>

using namespace TSDG;

namespace {

// A store that can be given a value of the wrong type.
struct Store : TsGiSubEntityTraitsDefaultImp<> {
    // Writes past the setters, so that a code can hold a value its getter cannot cast.
    void putWrong(int code) { m_store[code] = std::string("wrong"); }
};

// A drawable whose drawing is a function of the test.
struct Scripted : TsGiDrawable {
    std::function<void(TsGiWorldDraw*)> draw;
    bool subWorldDraw(TsGiWorldDraw* wd) const override {
        if (draw) draw(wd);
        return true;
    }
};

}  // namespace

TEST(TraitStore, DefaultsSettersAndTypes) {
    Store s;
    EXPECT_DOUBLE_EQ(s.lineTypeScale(), 1.0);
    EXPECT_EQ(s.fillType(), 2);
    TsCmEntityColor color = s.trueColor();
    const std::uint8_t* bytes = color.bytes();
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{0, 0, 0, 194}));
    EXPECT_EQ(s.layerId(), TsDbObjectId());
    EXPECT_EQ(s.lineWeight(), 0);
    EXPECT_FALSE(s.selectionGeom());
    TsDbObjectId untouched = TsDbObjectId::fromOldId(77);
    // The id is an output argument: with nothing stored it keeps the caller's 77, and after
    // setPlotStyleName below it receives 5.
    EXPECT_EQ(s.plotStyleName(untouched), 0);
    EXPECT_EQ(untouched, TsDbObjectId::fromOldId(77));

    s.setLineTypeScale(2.5);
    EXPECT_DOUBLE_EQ(s.lineTypeScale(), 2.5);
    // The scale is stored under code 508, the entry that putWrong overwrites further down.
    EXPECT_EQ(s.store().count(508), 1u);
    s.setPlotLineWeight(TsDb::LineWeight(35));  // the plot weight is the drawing weight here
    EXPECT_EQ(s.lineWeight(), 35);
    s.setPlotStyleName(TsDb::kPlotStyleNameById, TsDbObjectId::fromOldId(5));
    EXPECT_EQ(s.plotStyleName(untouched), TsDb::kPlotStyleNameById);
    EXPECT_EQ(untouched, TsDbObjectId::fromOldId(5));
    // The sub-entity store leaves the drawable traits' own codes alone.
    s.setLinePattern(kTsGiDashed);
    EXPECT_EQ(s.linePattern(), 0);
    EXPECT_EQ(s.context(), nullptr);

    // Types are checked on reading, not on writing: the string goes in unnoticed and the next read
    // throws. Setting replaces the whole entry, so the getter works again afterwards.
    s.putWrong(508);
    EXPECT_THROW(s.lineTypeScale(), boost::bad_any_cast);
    s.setLineTypeScale(3.0);  // a setter replaces a value of any type
    EXPECT_DOUBLE_EQ(s.lineTypeScale(), 3.0);

    auto context = std::make_shared<TsGiContextDefault>(nullptr);
    TsGiDrawableTraitsDefaultImp d(context);
    d.setLinePattern(kTsGiDashed);
    d.setSelectionFlags(TsGiSubEntityTraits::kSelectionIgnore);
    EXPECT_EQ(d.linePattern(), kTsGiDashed);
    EXPECT_EQ(d.selectionFlags(), TsGiSubEntityTraits::kSelectionIgnore);
    EXPECT_EQ(d.context(), context.get());
}

// With a null target the wrappers still answer. Transform pushes and pops return true, so code
// that checks them carries on, while drawing a circle and pushing a clip boundary return false.
// Both transforms read as identity.
TEST(Wrappers, NeutralAnswersWithoutAWrappedObject) {
    TsGiWorldGeometryWrapperImp g(nullptr);
    EXPECT_TRUE(g.pushModelTransform(TsGeMatrix3d::scaling(2)));
    EXPECT_TRUE(g.pushModelTransform(TsGeVector3d(1, 0, 0)));
    EXPECT_TRUE(g.popModelTransform());
    EXPECT_TRUE(g.popClipBoundary());
    EXPECT_FALSE(g.pushClipBoundary(nullptr));
    EXPECT_FALSE(g.circle(TsGePoint3d(), 1.0, TsGeVector3d::kZAxis));
    EXPECT_FALSE(g.supportsDeviceDraw());
    EXPECT_EQ(g.getModelToWorldTransform(), TsGeMatrix3d::kIdentity);
    EXPECT_EQ(g.getWorldToEyeTransform(), TsGeMatrix3d::kIdentity);
    TsGiWorldDrawWrapperImp w(nullptr);
    EXPECT_EQ(w.regenType(), 4);
    EXPECT_EQ(w.geometry(), nullptr);
    TsGiDrawableTraitsWrapperImp t(nullptr);
    EXPECT_EQ(t.fillType(), 2);
    EXPECT_EQ(t.shadowFlags(), 3);
    EXPECT_EQ(t.trueColor(), TsCmEntityColor());
    EXPECT_EQ(t.property(TsString("x")).type(), TsGiVariant::kUndefined);
    t.setLayer(TsDbObjectId::fromOldId(3));  // nothing to hand it to: no crash
}

namespace {

class Recorders : public ::testing::Test {
protected:
    // Declared before the graph, which takes its address. Members are destroyed in reverse order,
    // so the database outlives the graph.
    TsDbDatabase db;
    TsDrawGraph graph{&db};
    TsDrawGraphImp& imp() { return graph.imp(); }
    std::vector<const TsDrawGraphNode*> topNodes() {
        std::vector<const TsDrawGraphNode*> out;
        graph.visit([&](const TsDrawGraphNode* n) { out.push_back(n); });
        return out;
    }
};

}  // namespace

TEST_F(Recorders, DrawContextsHandOutTheRecorders) {
    TsGiWorldDraw* wd = imp().context().worldDraw();
    ASSERT_NE(wd, nullptr);
    EXPECT_EQ(wd->subEntityTraits(), imp().context().traits());
    EXPECT_EQ(wd->rawGeometry(), wd->geometry());
    EXPECT_EQ(wd->regenType(), kTsGiStandardDisplay);
    EXPECT_DOUBLE_EQ(wd->deviation(kTsGiMaxDevForCurve, TsGePoint3d()), 0.1);
    // Set after the world draw was obtained, so the isoline count must follow the database and not
    // be fixed when the draw object is made.
    db.setIsolines(7);
    EXPECT_EQ(wd->numberOfIsolines(), 7u);
    EXPECT_EQ(wd->context(), imp().context().context());
    EXPECT_EQ(wd->context()->database(), &db);
    EXPECT_EQ(imp().context().viewportDraw(), nullptr);  // no viewport: no viewport draw
    TsCmEntityColor c = wd->context()->effectiveTrueColor();
    EXPECT_EQ(c.bytes()[3], 194);
    EXPECT_THROW(TsGiContextDefault(&db).isNesting(), boost::bad_any_cast);
}

TEST_F(Recorders, SelectionGeometryIsNotRecordedAndTransformsAreTheFactorysOwn) {
    Scripted s;
    TsGeMatrix3d seenInside;
    // The order matters: the shift by 10 is pushed while recording is on, so it applies; the
    // circle of radius 1 and the shift by 100 fall into the suspended stretch. The ignored push
    // needs no pop, so a single pop balances the script.
    s.draw = [&](TsGiWorldDraw* wd) {
        TsGiWorldGeometry* g = wd->geometry();
        g->pushModelTransform(TsGeVector3d(10, 0, 0));
        seenInside = g->getModelToWorldTransform();
        wd->subEntityTraits()->setSelectionGeom(true);
        g->circle(TsGePoint3d(), 1.0, TsGeVector3d::kZAxis);
        g->pushModelTransform(TsGeVector3d(100, 0, 0));  // ignored while suspended
        wd->subEntityTraits()->setSelectionGeom(false);
        g->circle(TsGePoint3d(), 2.0, TsGeVector3d::kZAxis);
        g->popModelTransform();
    };
    TsDbLine carrier(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    ASSERT_TRUE(graph.create(&carrier));  // a database to record in
    const TsDrawGraphNode* node = imp().drawAndRecord(&s);
    ASSERT_NE(node, nullptr);
    // The one geometry left is the circle drawn after selection geometry was switched off again;
    // the cast below relies on that.
    ASSERT_EQ(node->geometryCount(), 1u);
    const auto& circle = static_cast<const TsDrawCircle&>(*node->group().members()[0]);
    EXPECT_DOUBLE_EQ(circle.curve().radius(), 2.0);
    // The shift is already worked into the recorded centre. Had the second push counted, x would
    // be 110 and not 10.
    EXPECT_EQ(circle.curve().center(), TsGePoint3d(10, 0, 0));
    EXPECT_EQ(seenInside, TsGeMatrix3d::kIdentity);  // only the factory holds the transform
}

TEST_F(Recorders, SetupForEntityWritesTheEntitysPropertiesToTheStore) {
    TsDbDrawingBuilder build(&db);
    TsDbObjectId red = build.layer(u"RED", 1);
    TsDbLine line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    line.setLayer(red);
    line.setLinetypeScale(4.0);
    line.setColorIndex(3);
    line.setLineWeight(50);
    TsGiDrawableTraits* traits = imp().context().traits();
    // Writes into the same store that the draw contexts hand out as their traits, so the values
    // are there for whatever is drawn next.
    traits->setupForEntity(&line);
    EXPECT_DOUBLE_EQ(traits->lineTypeScale(), 4.0);
    EXPECT_EQ(traits->layerId(), red);
    EXPECT_EQ(traits->lineWeight(), 50);
    EXPECT_EQ(traits->trueColor().colorMethod(), TsCmEntityColor::kByACI);
    EXPECT_EQ(traits->trueColor().colorIndex(), 3);
    // The store keeps the last values for the next entity.
    TsGiDrawable plain;
    // A plain drawable does not touch the scale, so the 4 set for the line is still in force. An
    // entity that needs another value has to write it itself.
    plain.setAttributes(traits);
    EXPECT_DOUBLE_EQ(traits->lineTypeScale(), 4.0);
}
