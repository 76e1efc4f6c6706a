// The graph export driver: image sizes, the fit of the drawing, the reactor's calls and the cases
// where no file is written.

#include "tsblock/drawgraph/graph_exporter.h"

#include "host/db/builder.h"
#include "host/db/entity.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/drawgraph/recording_painter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace TSDG;

namespace {

TsGeExtents3d box(double x0, double y0, double x1, double y1) {
    return TsGeExtents3d(TsGePoint3d(x0, y0, 0), TsGePoint3d(x1, y1, 0));
}

struct CountingReactor : TsDrawGraphExportReactor {
    int begins = 0, ends = 0, filtered = 0;
    bool accept = true;
    TsGeExtents3d seen;
    void beginExport(const TsDrawGraph&, const TsGeExtents3d& e, TsDrawGraphExportTraits* root) override {
        ++begins;
        seen = e;
        root->setProperty(u"who", u"test");
    }
    bool filterNode(const TsDrawGraphNode*, TsDrawGraphExportTraits*) override {
        ++filtered;
        return accept;
    }
    void endExport(const TsDrawGraph&) override { ++ends; }
};

class GraphExport : public ::testing::Test {
protected:
    TsDbDatabase db;
    TsDbDrawingBuilder build{&db};
    TsDrawGraph graph{&db};
    std::string folder = tsTestMakeFolder("export");

    TsString path(const char* name) const { return TsString(folder + "/" + name + ".svg"); }
    std::string read(const char* name) const { return tsTestReadFile(folder + "/" + name + ".svg"); }
};

}  // namespace

TEST_F(GraphExport, ImageSizesByPrecedence) {
    TsDrawGraphSVGExporter e;
    EXPECT_EQ(e.computeExportImageSize(box(0, 0, 10, 10)), std::make_pair(0u, 0u));  // no setting
    e.setMaxDimension(100);
    EXPECT_EQ(e.computeExportImageSize(box(0, 0, 40, 10)), std::make_pair(100u, 25u));
    e.setScale(2.0);  // takes precedence over the longer side
    EXPECT_EQ(e.computeExportImageSize(box(1, 1, 11.6, 4.2)), std::make_pair(21u, 6u));
    // No size an image can have: no width and height to scale by, sides beyond 32 bits.
    EXPECT_EQ(e.computeExportImageSize(box(0, 0, 1e300, 1)), std::make_pair(0u, 0u));
    TsDrawGraphSVGExporter m;
    m.setMaxDimension(100);
    EXPECT_EQ(m.computeExportImageSize(box(3, 3, 3, 3)), std::make_pair(0u, 0u));
    EXPECT_EQ(m.computeExportImageSize(box(0, 0, 10, 0)), std::make_pair(100u, 0u));
}

TEST_F(GraphExport, TheDrawingsCentreOnTheImagesCentre) {
    TsGeMatrix2d m;
    ASSERT_TRUE(TsDrawGraphSVGExporter::exportViewMatrix(box(0, 0, 100, 50), 220, 220, m));
    EXPECT_NEAR(m.scale(), 2.19, 1e-12);
    EXPECT_TRUE(TsGePoint2d(50, 25).transformBy(m).isEqualTo(TsGePoint2d(109.5, 109.5)));
    EXPECT_TRUE(TsGePoint2d(0, 25).transformBy(m).isEqualTo(TsGePoint2d(0, 109.5)));
    // A horizontal line: only its width limits the scale.
    ASSERT_TRUE(TsDrawGraphSVGExporter::exportViewMatrix(box(0, 5, 10, 5), 220, 220, m));
    EXPECT_NEAR(m.scale(), 21.9, 1e-12);
    // Everything at one point: no scale fits.
    EXPECT_FALSE(TsDrawGraphSVGExporter::exportViewMatrix(box(3, 3, 3, 3), 220, 220, m));
}

TEST_F(GraphExport, ReactorCallsAndWhatIsWritten) {
    TsDbLine line(TsGePoint3d(0, 0, 0), TsGePoint3d(100, 50, 0));
    ASSERT_TRUE(graph.create(&line));
    CountingReactor r;
    TsDrawGraphSVGExporter e;
    e.setReactor(&r);
    e.setImageSize(220, 220);
    ASSERT_TRUE(e.save(graph, path("line"), 0u, 0xFF000000u));
    EXPECT_EQ(r.begins, 1);
    EXPECT_EQ(r.ends, 1);
    EXPECT_EQ(r.filtered, 1);
    EXPECT_EQ(r.seen, box(0, 0, 100, 50));
    std::string text = read("line");
    EXPECT_NE(text.find("who=\"test\""), std::string::npos) << text;
    EXPECT_NE(text.find("<line x1=\"0\" y1=\"165\" x2=\"219\" y2=\"55\""), std::string::npos) << text;

    // A reactor that turns every node away: only the root element.
    r.accept = false;
    ASSERT_TRUE(e.save(graph, path("none"), 0u, 0xFF000000u));
    EXPECT_EQ(read("none").find("<line"), std::string::npos);
    EXPECT_EQ(read("none").find("<g"), std::string::npos);

    // A size with a zero side fails after beginExport; endExport still follows.
    CountingReactor r2;
    TsDrawGraphSVGExporter flat;
    flat.setReactor(&r2);
    flat.setImageSize(220, 0);
    EXPECT_FALSE(flat.save(graph, path("flat"), 0u, 0xFF000000u));
    EXPECT_EQ(r2.begins, 1);
    EXPECT_EQ(r2.ends, 1);
    // A folder that does not exist: no file, false.
    EXPECT_FALSE(e.save(graph, TsString(folder + "/missing/x.svg"), 0u, 0xFF000000u));
}

TEST_F(GraphExport, EmptyAndDegenerateExtents) {
    CountingReactor r;
    TsDrawGraphSVGExporter e;
    e.setReactor(&r);
    e.setImageSize(220, 220);
    // No geometry: false, no reactor call, no file.
    EXPECT_FALSE(e.save(graph, path("empty"), 0u, 0xFF000000u));
    EXPECT_EQ(r.begins, 0);
    EXPECT_FALSE(tsPalExists(path("empty")));
    // With explicit extents the export runs and writes a document without shapes.
    e.setExtents(box(0, 0, 10, 10));
    EXPECT_TRUE(e.save(graph, path("explicit"), 0u, 0xFF000000u));
    EXPECT_EQ(r.begins, 1);
    EXPECT_NE(read("explicit").find("<svg"), std::string::npos);

    // One horizontal line: with a scale or a longer side the image has no height.
    TsDbLine line(TsGePoint3d(0, 5, 0), TsGePoint3d(10, 5, 0));
    ASSERT_TRUE(graph.create(&line));
    TsDrawGraphSVGExporter byScale, bySide, bySize;
    byScale.setScale(2.0);
    bySide.setMaxDimension(100);
    bySize.setImageSize(220, 220);
    EXPECT_FALSE(byScale.save(graph, path("h1"), 0u, 0xFF000000u));
    EXPECT_FALSE(bySide.save(graph, path("h2"), 0u, 0xFF000000u));
    EXPECT_TRUE(bySize.save(graph, path("h3"), 0u, 0xFF000000u));

    // Everything at one point: every kind of size fails cleanly, and no file is written.
    TsDbPoint point(TsGePoint3d(3, 3, 0));
    ASSERT_TRUE(graph.create(&point));
    bySize.setReactor(&r);
    EXPECT_FALSE(bySize.save(graph, path("p1"), 0u, 0xFF000000u));
    EXPECT_FALSE(bySide.save(graph, path("p2"), 0u, 0xFF000000u));
    EXPECT_FALSE(byScale.save(graph, path("p3"), 0u, 0xFF000000u));
    EXPECT_FALSE(tsPalExists(path("p1")));
    // A scale that would overflow the image's sides fails too.
    TsDbLine big(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 10, 0));
    ASSERT_TRUE(graph.create(&big));
    TsDrawGraphSVGExporter huge;
    huge.setScale(1e300);
    EXPECT_FALSE(huge.save(graph, path("huge"), 0u, 0xFF000000u));
}

TEST_F(GraphExport, GeometryThatIsNotFiniteFailsTheExportWithNoFile) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        TsGePoint3d end;
        bool clip;
    } cases[] = {
        {"nan", TsGePoint3d(nan, 5, 0), false},
        {"inf", TsGePoint3d(inf, 5, 0), false},
        {"nan-clipped", TsGePoint3d(nan, 5, 0), true},
        {"inf-clipped", TsGePoint3d(5, -inf, 0), true},
    };
    for (const Case& c : cases) {
        TsDrawGraph g(&db);
        TsDbObjectId blk = build.block(TsString(std::string("N") + c.name));
        build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 10, 0), blk);  // good geometry beside it
        build.line(TsGePoint3d(1, 1, 0), c.end, blk);
        TsDbObjectId ref = build.reference(TsString(std::string("N") + c.name), TsGePoint3d());
        TsDbObjectPointer<TsDbEntity> e(ref, TsDb::kForRead);
        ASSERT_TRUE(g.create(e.get())) << c.name;
        TsDrawGraphSVGExporter exporter;
        exporter.setImageSize(220, 220);
        if (c.clip) exporter.setExtents(box(0, 0, 10, 10));
        CountingReactor r;
        exporter.setReactor(&r);
        EXPECT_FALSE(exporter.save(g, path(c.name), 0u, 0xFF000000u)) << c.name;
        EXPECT_FALSE(tsPalExists(path(c.name))) << c.name;
        EXPECT_EQ(r.begins, r.ends) << c.name;
    }
}

TEST_F(GraphExport, TheWalkClipsAndGroupsPerNode) {
    TsDbObjectId blk = build.block(u"G");
    build.line(TsGePoint3d(-5, 5, 0), TsGePoint3d(15, 5, 0), blk);
    build.circle(TsGePoint3d(50, 50, 0), 1.0, blk);  // outside the clip
    TsDbObjectId ref = build.reference(u"G", TsGePoint3d());
    TsDbObjectPointer<TsDbEntity> e(ref, TsDb::kForRead);
    ASSERT_TRUE(graph.create(e.get()));
    TsDrawGraphSVGExporter exporter;
    TsGeExtents3d clip = box(0, 0, 10, 10);
    exporter.setExtents(clip);
    TsRecordingPainter painter;
    exporter.paintGraph(graph, nullptr, &painter);
    EXPECT_EQ(painter.calls, (std::vector<std::string>{"begin", "begin", "line 0.000,5.000 10.000,5.000", "end",
                                                        "begin", "end", "end"}));
}
