// Every entity of the drawing database draws itself through the graphics interface; what arrives
// at the host's world-draw sink, in world coordinates.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/hatch.h"
#include "host/db/text.h"
#include "host/gi/entity_curves.h"
#include "host/gi/worlddraw.h"

#include "tests/host/gi/gi_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

class EntityDraw : public ::testing::Test {
protected:
    TsDbDatabase db;
    TsDbDrawingBuilder build{&db};

    std::vector<std::string> drawn(TsDbObjectId id) {
        TsTestGeometrySink sink;
        TsGiWorldDrawImp wd(&sink, &db);
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForRead);
        EXPECT_TRUE(e) << "entity does not open";
        if (e) wd.drawTopLevel(e.get());
        return sink.lines;
    }
    std::string drawnOne(TsDbObjectId id) {
        auto lines = drawn(id);
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? "" : lines[0];
    }
    template <class T>
    void edit(TsDbObjectId id, const std::function<void(T&)>& fn) {
        TsDbObjectPointer<T> e(id, TsDb::kForWrite);
        ASSERT_TRUE(e);
        fn(*e.get());
    }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(EntityDraw, CurvesAndPoints) {
    EXPECT_EQ(drawnOne(build.line(TsGePoint3d(1, 2, 0), TsGePoint3d(4, 6, 1))), "line 1.000,2.000,0.000 4.000,6.000,1.000");
    EXPECT_EQ(drawnOne(build.circle(TsGePoint3d(5, 5, 0), 2.0)),
              "arc c=5.000,5.000,0.000 r=2.000 from 7.000,5.000,0.000 mid 3.000,5.000,0.000 to 7.000,5.000,0.000");
    // An arc from 0 to 90 degrees, and one over the zero angle (from 270 to 90 degrees).
    EXPECT_EQ(drawnOne(build.add(new TsDbArc(TsGePoint3d(0, 0, 0), TsGeVector3d::kZAxis, 2.0, 0.0, kPi / 2))),
              "arc c=0.000,0.000,0.000 r=2.000 from 2.000,0.000,0.000 mid 1.414,1.414,0.000 to 0.000,2.000,0.000");
    EXPECT_EQ(drawnOne(build.add(new TsDbArc(TsGePoint3d(0, 0, 0), TsGeVector3d::kZAxis, 2.0, 3 * kPi / 2, kPi / 2))),
              "arc c=0.000,0.000,0.000 r=2.000 from 0.000,-2.000,0.000 mid 2.000,0.000,0.000 to 0.000,2.000,0.000");
    // An ellipse with its major axis along y, and the half of it from parameter 0 to pi.
    EXPECT_EQ(drawnOne(build.add(new TsDbEllipse(TsGePoint3d(0, 0, 0), TsGeVector3d::kZAxis, TsGeVector3d(0, 4, 0), 0.5))),
              "ellipse c=0.000,0.000,0.000 a=4.000 b=2.000 from 0.000,4.000,0.000 to 0.000,4.000,0.000");
    EXPECT_EQ(drawnOne(build.add(new TsDbEllipse(TsGePoint3d(0, 0, 0), TsGeVector3d::kZAxis, TsGeVector3d(0, 4, 0), 0.5,
                                                 0.0, kPi))),
              "ellipse c=0.000,0.000,0.000 a=4.000 b=2.000 from 0.000,4.000,0.000 to 0.000,-4.000,0.000");
    EXPECT_EQ(drawnOne(build.add(new TsDbPoint(TsGePoint3d(3, 4, 5)))), "point 3.000,4.000,5.000");
    // A solid's corners run 0, 1, 3, 2 round its outline; a triangle repeats its last corner.
    EXPECT_EQ(drawnOne(build.add(new TsDbSolid(TsGePoint3d(0, 0, 0), TsGePoint3d(2, 0, 0), TsGePoint3d(0, 1, 0),
                                               TsGePoint3d(2, 1, 0)))),
              "polyline 0.000,0.000,0.000 2.000,0.000,0.000 2.000,1.000,0.000 0.000,1.000,0.000 0.000,0.000,0.000");
    EXPECT_EQ(drawnOne(build.add(new TsDbSolid(TsGePoint3d(0, 0, 0), TsGePoint3d(2, 0, 0), TsGePoint3d(1, 1, 0),
                                               TsGePoint3d(1, 1, 0)))),
              "polyline 0.000,0.000,0.000 2.000,0.000,0.000 1.000,1.000,0.000 0.000,0.000,0.000");
}

TEST_F(EntityDraw, PolylinesWithBulgesOfBothSigns) {
    // (0,0) to (10,0) counter-clockwise (bulge 1), then (10,0) to (20,0) clockwise (bulge -1),
    // then a straight segment up.
    auto* lw = new TsDbPolyline();
    lw->addVertexAt(0, TsGePoint2d(0, 0), 1.0);
    lw->addVertexAt(1, TsGePoint2d(10, 0), -1.0);
    lw->addVertexAt(2, TsGePoint2d(20, 0));
    lw->addVertexAt(3, TsGePoint2d(20, 5));
    TsDbObjectId lwId = build.add(lw);
    const Lines expected = {
        "arc c=5.000,0.000,0.000 r=5.000 from 0.000,0.000,0.000 mid 5.000,-5.000,0.000 to 10.000,0.000,0.000",
        "arc c=15.000,0.000,0.000 r=5.000 from 10.000,0.000,0.000 mid 15.000,5.000,0.000 to 20.000,0.000,0.000",
        "line 20.000,0.000,0.000 20.000,5.000,0.000",
    };
    EXPECT_EQ(drawn(lwId), expected);

    // The older 2-D polyline with the same vertices draws the same arcs; straight runs go out as
    // one polyline.
    auto* p2 = new TsDb2dPolyline();
    for (auto [x, y, b] : {std::tuple{0.0, 0.0, 1.0}, {10.0, 0.0, -1.0}, {20.0, 0.0, 0.0}, {20.0, 5.0, 0.0}})
        p2->appendVertex(TsDb2dPolyline::Vertex{TsGePoint3d(x, y, 0), b});
    Lines lines2d = drawn(build.add(p2));
    ASSERT_EQ(lines2d.size(), 3u);
    EXPECT_EQ(lines2d[0], expected[0]);
    EXPECT_EQ(lines2d[1], expected[1]);
    EXPECT_EQ(lines2d[2], "polyline 20.000,0.000,0.000 20.000,5.000,0.000");

    // A closed lightweight polyline also draws its last segment back to the start; a quarter
    // bulge (tan 22.5 degrees) is a quarter circle.
    edit<TsDbPolyline>(lwId, [](TsDbPolyline& p) {
        p.setClosed(true);
        p.setBulgeAt(3, std::tan(kPi / 8));
    });
    Lines closed = drawn(lwId);
    ASSERT_EQ(closed.size(), 4u);
    EXPECT_EQ(closed[3].substr(0, 58), "arc c=12.500,-7.500,0.000 r=14.577 from 20.000,5.000,0.000");
    EXPECT_EQ(closed[3].substr(closed[3].size() - 21), " to 0.000,0.000,0.000");

    auto* p3 = new TsDb3dPolyline();
    p3->setVertices({{0, 0, 0}, {1, 0, 1}, {1, 1, 2}});
    p3->setClosed(true);
    EXPECT_EQ(drawnOne(build.add(p3)),
              "polyline 0.000,0.000,0.000 1.000,0.000,1.000 1.000,1.000,2.000 0.000,0.000,0.000");
}

TEST_F(EntityDraw, Splines) {
    auto* s = new TsDbSpline();
    TsDbSpline::NurbsData d;
    d.degree = 3;
    d.controlPoints = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
    d.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    ASSERT_EQ(s->setNurbsData(d), Tsro::eOk);
    std::string line = drawnOne(build.add(s));
    EXPECT_EQ(line.rfind("polyline 0.000,0.000,0.000 ", 0), 0u) << line;
    EXPECT_NE(line.find(" 2.000,1.500,0.000 "), std::string::npos) << line;  // the middle of the curve
    EXPECT_EQ(line.substr(line.size() - 17), "4.000,0.000,0.000");

    // Known by fit points only: the polyline through them.
    auto* f = new TsDbSpline();
    f->setFitData({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 0.0);
    EXPECT_EQ(drawnOne(build.add(f)).rfind("polyline 0.000,0.000,0.000 ", 0), 0u);
    TsGeNurbCurve3d curve;
    EXPECT_TRUE(tsgiSplineCurve(*f, curve));
    EXPECT_TRUE(curve.evalPoint(curve.interval().upperBound()).isEqualTo(TsGePoint3d(2, 0, 0)));
    EXPECT_FALSE(tsgiSplineCurve(TsDbSpline(), curve));
}

TEST_F(EntityDraw, TextAndItsBox) {
    // "AB" 2 high: two cells of 6/7 of the height.
    TsDbObjectId t = build.text(TsGePoint3d(1, 1, 0), TsString("AB"), 2.0);
    EXPECT_EQ(drawnOne(t),
              "text 'AB' 1.000,1.000,0.000 4.429,1.000,0.000 4.429,3.000,0.000 1.000,3.000,0.000 1.000,1.000,0.000");
    // Centred on its alignment point and turned by 90 degrees.
    edit<TsDbText>(t, [](TsDbText& x) {
        x.setHorizontalMode(TsDb::kTextCenter);
        x.setAlignmentPoint(TsGePoint3d(10, 10, 0));
        x.setRotation(kPi / 2);
    });
    EXPECT_EQ(drawnOne(t),
              "text 'AB' 10.000,8.286,0.000 10.000,11.714,0.000 8.000,11.714,0.000 8.000,8.286,0.000 10.000,8.286,0.000");
    // Invisible entities draw nothing; an empty text neither.
    edit<TsDbText>(t, [](TsDbText& x) { x.setVisibility(false); });
    EXPECT_TRUE(drawn(t).empty());
    EXPECT_TRUE(drawn(build.text(TsGePoint3d(), TsString(""))).empty());

    TsGiTextStyle style;
    style.setTextSize(7.0);
    EXPECT_EQ(TsGiTextStyle::glyphCount(TsString("45%%d C"), -1, false, true), 5);
    EXPECT_EQ(TsGiTextStyle::glyphCount(TsString("45%%d C"), -1, true, true), 7);
    EXPECT_EQ(TsGiTextStyle::glyphCount(TsString("%%uAB%%u%%%"), -1, false, true), 3);
    EXPECT_EQ(TsGiTextStyle::glyphCount(TsString("%%065"), -1, false, true), 1);
    EXPECT_EQ(TsGiTextStyle::glyphCount(TsString("AB  "), -1, false, false), 2);
    EXPECT_EQ(TsGiTextStyle::glyphCount(TsString("ABCD"), 2, false, true), 2);
    EXPECT_TRUE(style.extents(TsString("ABC"), true, -1, false).isEqualTo(TsGePoint2d(18, 7)));
    EXPECT_TRUE(style.extents(TsString(""), true, -1, false).isEqualTo(TsGePoint2d(0, 7)));
}

TEST_F(EntityDraw, BlockReferencesDrawTheirDefinitionUnderTheirTransformAndAttributesOutside) {
    TsDbObjectId blk = build.block(u"B", TsGePoint3d(1, 0, 0));
    build.line(TsGePoint3d(1, 0, 0), TsGePoint3d(2, 0, 0), blk);
    build.circle(TsGePoint3d(1, 0, 0), 1.0, blk);
    build.attributeDefinition(blk, u"TAG", u"Tag?", u"dflt", TsGePoint3d(1, 1, 0));
    build.attributeDefinition(blk, u"FIX", u"", u"K", TsGePoint3d(1, 2, 0), true);
    // At (10,10), rotated by 90 degrees and scaled by 2: the block's origin (1,0) goes to (10,10).
    TsDbObjectId ref = build.reference(u"B", TsGePoint3d(10, 10, 0), TsDbObjectId(), {{u"TAG", u"v"}}, 2.0, kPi / 2);
    ASSERT_FALSE(ref.isNull());
    Lines lines = drawn(ref);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "line 10.000,10.000,0.000 10.000,12.000,0.000");
    EXPECT_EQ(lines[1].substr(0, 30), "arc c=10.000,10.000,0.000 r=2.");
    // The constant definition shows its own text inside the block; the plain one shows nothing.
    EXPECT_EQ(lines[2].substr(0, 8), "text 'K'");
    // The attribute lies in the world already: drawn where it is, not moved again.
    TsDbObjectId attId;
    {
        TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForRead);
        ASSERT_EQ(r->attributeIds().size(), 1u);
        attId = r->attributeIds()[0];
    }
    TsGePoint3d attPos;
    {
        TsDbObjectPointer<TsDbAttribute> a(attId, TsDb::kForRead);
        attPos = a->position();
    }
    EXPECT_EQ(lines[3].substr(0, 8), "text 'v'");
    EXPECT_NE(lines[3].find(TsTestGeometrySink::pt(attPos)), std::string::npos) << lines[3];

    // An invisible attribute is not drawn.
    edit<TsDbAttribute>(attId, [](TsDbAttribute& a) { a.setInvisible(true); });
    EXPECT_EQ(drawn(ref).size(), 3u);

    // In model space an attribute definition shows its tag.
    TsDbObjectId def = build.attributeDefinition(build.modelSpace(), u"MS", u"", u"x", TsGePoint3d());
    EXPECT_EQ(drawnOne(def).substr(0, 9), "text 'MS'");

    // Under a scale that is not uniform the circle becomes an ellipse.
    edit<TsDbBlockReference>(ref, [](TsDbBlockReference& r) { r.setScaleFactors(TsGeScale3d(2, 1, 1)); });
    lines = drawn(ref);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 48), "ellipse c=10.000,10.000,0.000 a=2.000 b=1.000 fr");
}

TEST_F(EntityDraw, TraitsComeFromEachEntityAndTheOuterOnesReturn) {
    TsDbObjectId red = build.layer(u"RED", 1), blue = build.layer(u"BLUE", 5);
    TsDbObjectId blk = build.block(u"L");
    TsDbObjectId inner = build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0), blk);
    edit<TsDbEntity>(inner, [&](TsDbEntity& e) { e.setLayer(blue); });
    TsDbObjectId ref = build.reference(u"L", TsGePoint3d());
    edit<TsDbEntity>(ref, [&](TsDbEntity& e) { e.setLayer(red); });

    // A drawable that draws the reference and then a line of its own.
    struct Pair : TsGiDrawable {
        const TsGiDrawable* ref = nullptr;
        bool subWorldDraw(TsGiWorldDraw* wd) const override {
            wd->geometry()->draw(ref);
            wd->geometry()->line(TsGePoint3d(), TsGePoint3d(0, 1, 0));
            return true;
        }
    } pair;
    TsTestGeometrySink sink;
    TsGiWorldDrawImp wd(&sink, &db);
    TsDbObjectPointer<TsDbEntity> r(ref, TsDb::kForRead);
    pair.ref = r.get();
    wd.subEntityTraits()->setLayer(TsDbObjectId());
    wd.drawTopLevel(&pair);
    ASSERT_EQ(sink.layers.size(), 2u);
    EXPECT_EQ(sink.layers[0], blue);
    EXPECT_EQ(sink.layers[1], TsDbObjectId());  // the outer traits came back
    EXPECT_FALSE(wd.context()->isNesting());
    EXPECT_EQ(wd.numberOfIsolines(), 4u);
    EXPECT_EQ(wd.transforms().depth(), 0u);
}

TEST(ModelTransformStack, EachPushAppliesAfterTheOnesBefore) {
    TsGiModelTransformStack stack;
    EXPECT_EQ(stack.modelToWorld(), TsGeMatrix3d::kIdentity);
    EXPECT_FALSE(stack.pop());
    stack.push(TsGeVector3d(10, 0, 0));
    stack.push(TsGeMatrix3d::scaling(2.0));
    TsGePoint3d p(1, 1, 0);
    EXPECT_TRUE(TsGePoint3d(p).transformBy(stack.modelToWorld()).isEqualTo(TsGePoint3d(12, 2, 0)));
    EXPECT_TRUE(TsGePoint3d(12, 2, 0).transformBy(stack.worldToModel()).isEqualTo(p));
    EXPECT_TRUE(stack.pop());
    EXPECT_TRUE(TsGePoint3d(p).transformBy(stack.modelToWorld()).isEqualTo(TsGePoint3d(11, 1, 0)));
    EXPECT_EQ(stack.depth(), 1u);
}

// Blocks nested deeper than the host's bound (made in memory, where the reader's bound does not
// apply) are drawn down to the bound, and the drawing says it stopped; arrays draw every element;
// degenerate references and arcs draw nothing harmful.
TEST_F(EntityDraw, DeepNestingArraysAndDegenerateEntities) {
    // 6,000 levels, filled from the top down so that each reference goes into a block still empty.
    std::vector<TsDbObjectId> blocks;
    for (int i = 0; i < 6000; ++i) blocks.push_back(build.block(TsString::format(u"B%d", i)));
    for (int i = 5999; i > 0; --i) build.reference(TsString::format(u"B%d", i - 1), TsGePoint3d(), blocks[static_cast<size_t>(i)]);
    build.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), blocks[0]);
    TsDbObjectId top = build.reference(u"B5999", TsGePoint3d());
    TsTestGeometrySink sink;
    TsGiWorldDrawImp wd(&sink, &db);
    TsDbObjectPointer<TsDbEntity> e(top, TsDb::kForRead);
    wd.drawTopLevel(e.get());
    e.close();
    EXPECT_TRUE(wd.nestingTooDeep());
    EXPECT_TRUE(sink.lines.empty());  // the line lies below the bound

    TsDbObjectId array = build.reference(u"B0", TsGePoint3d(10, 0, 0));
    edit<TsDbBlockReference>(array, [](TsDbBlockReference& r) { ASSERT_EQ(r.setArray(3, 2, 5, 4), Tsro::eOk); });
    EXPECT_EQ(drawn(array), (Lines{"line 10.000,0.000,0.000 11.000,0.000,0.000", "line 15.000,0.000,0.000 16.000,0.000,0.000",
                                   "line 20.000,0.000,0.000 21.000,0.000,0.000", "line 10.000,4.000,0.000 11.000,4.000,0.000",
                                   "line 15.000,4.000,0.000 16.000,4.000,0.000", "line 20.000,4.000,0.000 21.000,4.000,0.000"}));
}

// A hatch draws its boundary loops in its plane, filled when it is a solid fill; a pattern fill
// draws the outline only.
TEST_F(EntityDraw, HatchesDrawTheirBoundary) {
    auto* h = new TsDbHatch();
    TsDbHatch::Loop square;
    square.flags = 2;
    square.vertices = {TsGePoint2d(0, 0), TsGePoint2d(2, 0), TsGePoint2d(2, 2), TsGePoint2d(0, 2)};
    ASSERT_EQ(h->appendLoop(square), Tsro::eOk);
    TsDbHatch::Loop edges;
    TsDbHatch::Edge line;
    line.type = TsDbHatch::kLine;
    line.start = TsGePoint2d(5, 0);
    line.end = TsGePoint2d(7, 0);
    TsDbHatch::Edge arc;
    arc.type = TsDbHatch::kCircArc;
    arc.center = TsGePoint2d(6, 0);
    arc.radius = 1;
    arc.startAngle = 0;
    arc.endAngle = kPi;
    edges.edges = {line, arc};
    ASSERT_EQ(h->appendLoop(edges), Tsro::eOk);
    TsDbObjectId id;
    {
        TsDbObjectPointer<TsDbBlockTableRecord> ms(db.modelSpaceId(), TsDb::kForWrite);
        ASSERT_EQ(ms->appendTsDbEntity(id, h), Tsro::eOk);
        h->close();
    }
    Lines solid = drawn(id);
    ASSERT_EQ(solid.size(), 2u);
    EXPECT_EQ(solid[0], "polyline 0.000,0.000,0.000 2.000,0.000,0.000 2.000,2.000,0.000 0.000,2.000,0.000 0.000,0.000,0.000 filled");
    EXPECT_NE(solid[1].find("6.000,1.000,0.000"), std::string::npos) << solid[1];  // over the top of the arc
    edit<TsDbHatch>(id, [](TsDbHatch& hatch) { ASSERT_EQ(hatch.setPattern(u"ANSI31", false), Tsro::eOk); });
    Lines outline = drawn(id);
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_EQ(outline[0].find(" filled"), std::string::npos);
    // Moved, turned and scaled, it keeps its shape.
    edit<TsDbHatch>(id, [](TsDbHatch& hatch) {
        ASSERT_EQ(hatch.transformBy(TsGeMatrix3d::translation(TsGeVector3d(10, 0, 0)) * TsGeMatrix3d::scaling(2.0)), Tsro::eOk);
    });
    EXPECT_EQ(drawn(id)[0], "polyline 10.000,0.000,0.000 14.000,0.000,0.000 14.000,4.000,0.000 10.000,4.000,0.000 10.000,0.000,0.000");
}
