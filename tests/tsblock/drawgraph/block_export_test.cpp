// Exporting real blocks from drawings the host wrote: the export record of a reference, its
// graph recorded at the origin without rotation, and the SVG file (golden, rendered, extents).

#include "tsblock/drawgraph/block_export.h"
#include "tsblock/drawgraph/graph_exporter.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/text.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/drawgraph/render_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TSDG;

namespace {

constexpr double kPi = 3.141592653589793;

// A block of lines, an arc, a circle, a polyline with an arc segment and a nested block, with two
// attributes, referenced at (100,100) turned by 90 degrees and scaled by 2. Written to a drawing
// file and read back, so that everything comes from what the host wrote.
class BlockExport : public ::testing::Test {
protected:
    std::string folder = tsTestMakeFolder("blocks");
    std::string file = folder + "/parts.dwg";
    TsDbDatabase db{false};
    TsDbObjectId ref;

    void SetUp() override {
        {
            TsDbDatabase source;
            TsDbDrawingBuilder build(&source);
            TsDbObjectId bolt = build.block(u"BOLT");
            build.circle(TsGePoint3d(0, 0, 0), 3.0, bolt);
            build.line(TsGePoint3d(-3, 0, 0), TsGePoint3d(3, 0, 0), bolt);
            TsDbObjectId parts = build.block(u"PARTS");
            build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(40, 0, 0), parts);
            build.line(TsGePoint3d(40, 0, 0), TsGePoint3d(40, 20, 0), parts);
            build.add(new TsDbArc(TsGePoint3d(20, 20, 0), TsGeVector3d::kZAxis, 10.0, 0.0, kPi), parts);
            build.circle(TsGePoint3d(10, 10, 0), 5.0, parts);
            auto* pl = new TsDbPolyline();
            pl->addVertexAt(0, TsGePoint2d(2, 20), -0.5);  // clockwise: over the top
            pl->addVertexAt(1, TsGePoint2d(10, 20));
            pl->addVertexAt(2, TsGePoint2d(10, 25));
            build.add(pl, parts);
            build.reference(u"BOLT", TsGePoint3d(30, 10, 0), parts);
            build.attributeDefinition(parts, u"B", u"Second?", u"b", TsGePoint3d(0, -5, 0));
            build.attributeDefinition(parts, u"A", u"First?", u"a", TsGePoint3d(0, -10, 0));
            build.reference(u"PARTS", TsGePoint3d(100, 100, 0), TsDbObjectId(), {{u"A", u"1"}, {u"B", u"2"}}, 2.0,
                            kPi / 2);
            ASSERT_EQ(build.status(), Tsro::eOk);
            ASSERT_EQ(source.saveAs(TsString(file)), Tsro::eOk);
        }
        ASSERT_EQ(db.readDwgFile(TsString(file)), Tsro::eOk);
        TsDbObjectPointer<TsDbBlockTableRecord> space(db.modelSpaceId(), TsDb::kForRead);
        ASSERT_TRUE(space);
        for (TsDbObjectId id : space->entityIds())
            if (id.objectClass() == TsDbBlockReference::desc()) ref = id;
        ASSERT_FALSE(ref.isNull());
    }

    static std::vector<const TsDrawGraphNode*> top(const TsDrawGraph& g) {
        std::vector<const TsDrawGraphNode*> out;
        g.visit([&](const TsDrawGraphNode* n) { out.push_back(n); });
        return out;
    }
    std::string exportSvg(const TsBlockExportRecord& record, const char* name) {
        TsDrawGraphSVGExporter exporter;
        exporter.setReactor(&TsBlockExportReactor::instance());
        exporter.setImageSize(220, 220);
        std::string path = folder + "/" + name + ".svg";
        EXPECT_TRUE(exporter.save(*record.graph, TsString(path), 0u, 0xFF000000u));
        return path;
    }
};

// What the exporter writes for the block, byte for byte.
const char* const kGoldenParts =
    "<?xml version=\"1.0\" standalone=\"no\" ?>\n"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
    "<svg viewBox=\"0 0 220 220\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" fill=\"none\" stroke=\"#000\" "
    "maxPoint=\"80.000000 60.000000\" minPoint=\"0.000000 0.000000\" >\n"
    "<g >"
    "<line x1=\"0\" y1=\"192\" x2=\"219\" y2=\"192\" />"
    "<line x1=\"219\" y1=\"192\" x2=\"219\" y2=\"83\" />"
    "<path d=\"M164 83a54 54 360 1 0 -110 0\" />"
    "<circle cx=\"54\" cy=\"137\" r=\"27\" />"
    "<g ><path d=\"M10 83a27 27 216 0 1 44 0\" /><line x1=\"54\" y1=\"83\" x2=\"54\" y2=\"55\" /></g>"
    "<g ><circle cx=\"164\" cy=\"137\" r=\"16\" /><line x1=\"147\" y1=\"137\" x2=\"180\" y2=\"137\" /></g>"
    "</g></svg>";

}  // namespace

TEST_F(BlockExport, TheRecordOfAReference) {
    TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForRead);
    TsGeMatrix3d before = r->blockTransform();
    TsBlockExportRecord record;
    makeBlockExportRecord(record, &db, r.get());
    EXPECT_EQ(record.name, TsString("PARTS"));
    EXPECT_EQ(record.referenceHandle, ref.handle());
    EXPECT_EQ(record.definitionHandle, r->blockTableRecord().handle());
    EXPECT_EQ(record.blockRecordHandle, r->blockTableRecord().handle());
    // Two attributes, in tag order.
    ASSERT_EQ(record.attributes.size(), 2u);
    EXPECT_EQ(record.attributes.begin()->first, TsString("A"));
    EXPECT_EQ(record.attributes.begin()->second, TsString("1"));
    EXPECT_EQ(record.attributes.rbegin()->second, TsString("2"));
    ASSERT_NE(record.graph, nullptr);

    // Recorded at the origin, unrotated, still scaled by 2: the block's first line runs along x.
    auto nodes = top(*record.graph);
    ASSERT_EQ(nodes.size(), 1u);
    std::vector<const TsDrawGraphNode*> kids;
    nodes[0]->visitChildren([&](const TsDrawGraphNode* n) {
        kids.push_back(n);
        return false;
    });
    ASSERT_EQ(kids.size(), 6u);  // two lines, arc, circle, polyline, nested reference
    const auto& first = static_cast<const TsDrawLine&>(*kids[0]->group().members()[0]).curve();
    EXPECT_TRUE(first.startPoint().isEqualTo(TsGePoint3d(0, 0, 0), TsGeTol(1e-9, 1e-9)));
    EXPECT_TRUE(first.endPoint().isEqualTo(TsGePoint3d(80, 0, 0), TsGeTol(1e-9, 1e-9)));
    EXPECT_EQ(kids[5]->childCount(), 2u);  // the nested reference's circle and line
    // The reference and its attributes in the drawing are left as they were.
    EXPECT_TRUE(r->blockTransform().isEqualTo(before));
    for (TsDbObjectId id : r->attributeIds()) {
        TsDbObjectPointer<TsDbAttribute> a(id, TsDb::kForRead);
        EXPECT_GT(a->position().x, 50.0);
    }
    destroyBlockExportRecord(record);
    EXPECT_EQ(record.graph, nullptr);
    EXPECT_TRUE(record.attributes.empty());
}

TEST_F(BlockExport, TheWholeDrawingWithoutAReference) {
    TsBlockExportRecord record;
    makeBlockExportRecord(record, &db, nullptr);
    EXPECT_EQ(record.name, TsString("parts.dwg"));
    EXPECT_TRUE(record.referenceHandle.isNull());
    EXPECT_TRUE(record.attributes.empty());
    ASSERT_NE(record.graph, nullptr);
    auto nodes = top(*record.graph);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->subentPath().objectIds(), (TsDbObjectIdArray{ref}));
}

TEST_F(BlockExport, TheSvgOfTheBlock) {
    TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForRead);
    TsBlockExportRecord record;
    makeBlockExportRecord(record, &db, r.get());
    ASSERT_NE(record.graph, nullptr);
    std::string path = exportSvg(record, "parts");
    std::string text = tsTestReadFile(path);
    EXPECT_EQ(text, kGoldenParts);
    EXPECT_NE(text.find("minPoint=\"0.000000 0.000000\""), std::string::npos);
    EXPECT_NE(text.find("maxPoint=\"80.000000 60.000000\""), std::string::npos);

    TsTestProcessResult lint = tsTestRun("/usr/bin/xmllint", {"--noout", "--nonet", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.output;

    // Rendered: the drawing's 80 x 60 fits 219 / 80 = 2.7375 pixels per unit about its centre.
    TsTestGray g = tsTestRenderSvg(path);
    ASSERT_EQ(g.width, 220u);
    auto px = [](double x) { return static_cast<int>(109.5 + 2.7375 * (x - 40)); };
    auto py = [](double y) { return static_cast<int>(220 - (109.5 + 2.7375 * (y - 30))); };
    EXPECT_LT(g.darkest(px(40), py(0)), 128);   // the bottom line
    EXPECT_LT(g.darkest(px(80), py(20)), 128);  // the right line
    EXPECT_LT(g.darkest(px(40), py(60)), 128);  // the top of the arc
    EXPECT_LT(g.darkest(px(10), py(20)), 128);  // the circle's left
    EXPECT_LT(g.darkest(px(60), py(20)), 128);  // the nested reference's circle
    EXPECT_GT(g.darkest(px(40), py(20)), 200);  // below the arc: nothing
    EXPECT_GT(g.darkest(px(20), py(20)), 200);  // the circle's centre
}

TEST(BlockExportReactor, WritesTheExtentsIntoTheRoot) {
    TsDrawGraphExportTraitsImp root;
    TsDbDatabase db;
    TsDrawGraph graph(&db);
    TsBlockExportReactor& r = TsBlockExportReactor::instance();
    r.beginExport(graph, TsGeExtents3d(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 5, 7)), &root);
    ASSERT_TRUE(root.properties());
    EXPECT_EQ(root.properties()->at(u"minPoint"), TsString("0.000000 0.000000"));
    EXPECT_EQ(root.properties()->at(u"maxPoint"), TsString("10.000000 5.000000"));
    EXPECT_TRUE(r.filterNode(nullptr, &root));
    r.endExport(graph);
}
