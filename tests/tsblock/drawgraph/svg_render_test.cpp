// Every document the SVG writer produces is well formed (xmllint) and renders (rsvg-convert); a few
// rendered pixels land where the geometry says.

#include "tsblock/drawgraph/svg_painter.h"

#include "tests/support/test_env.h"
#include "tests/tsblock/drawgraph/render_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace TSDG;

namespace {

constexpr double kPi = 3.141592653589793;

using Gray = TsTestGray;

class SvgRender : public ::testing::Test {
protected:
    std::string folder = tsTestMakeFolder("render");

    std::string save(const svg::Document& doc, const std::string& name) {
        std::string path = folder + "/" + name + ".svg";
        EXPECT_TRUE(doc.saveToFile(std::wstring(path.begin(), path.end())));
        return path;
    }
    void expectWellFormed(const std::string& svgPath) {
        TsTestProcessResult r = tsTestRun("/usr/bin/xmllint", {"--noout", "--nonet", svgPath});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "");
    }
    Gray render(const std::string& svgPath) { return tsTestRenderSvg(svgPath, 100, 100); }
};

TEST_F(SvgRender, PixelsLandWhereTheGeometrySays) {
    TsDrawGraphSVGPainter painter;
    ASSERT_TRUE(painter.init(100, 100, 0xFF000000u, 0u, nullptr));
    painter.beginGroup(nullptr, nullptr);
    // A horizontal line at drawing y = 80 (image row 20) from x = 10 to x = 90.
    painter.line(TsGePoint2d(10, 80), TsGePoint2d(90, 80), nullptr);
    // A quarter of a circle about (50, 50), radius 30, counter-clockwise from angle 0 to 90 degrees:
    // the renderer hands it over with negated angles.
    painter.circularArc(TsGePoint2d(50, 50), 30, 0.0, 0.0, -kPi / 2, nullptr);
    painter.endGroup(nullptr, nullptr);
    painter.document()->optimize(painter.document()->options());
    std::string path = save(*painter.document(), "pixels");
    expectWellFormed(path);
    Gray g = render(path);
    ASSERT_EQ(g.width, 100u);
    ASSERT_EQ(g.height, 100u);
    // The line's ends and middle, and nothing beyond its ends.
    EXPECT_LT(g.darkest(11, 20), 128);
    EXPECT_LT(g.darkest(50, 20), 128);
    EXPECT_LT(g.darkest(89, 20), 128);
    EXPECT_GT(g.darkest(6, 20), 200);
    EXPECT_GT(g.darkest(94, 20), 200);
    // The arc's midpoint lies in the upper right quadrant of the image (drawing y points up).
    int mx = static_cast<int>(50 + 30 * std::cos(kPi / 4)), my = static_cast<int>(100 - (50 + 30 * std::sin(kPi / 4)));
    EXPECT_LT(g.darkest(mx, my), 160);
    EXPECT_GT(g.darkest(mx, 100 - my), 200);  // the lower right quadrant stays empty
    EXPECT_GT(g.darkest(100 - mx, my), 200);  // and so does the upper left
    EXPECT_GT(g.darkest(50, 50), 200);
}

TEST_F(SvgRender, EveryKindOfDocumentIsWellFormedAndRenders) {
    // An empty document.
    svg::Document empty(100, 100);
    std::string p = save(empty, "empty");
    expectWellFormed(p);
    render(p);

    // Every element, nested groups, and attribute values that try to break out of the file.
    TsDrawGraphExportTraitsImp root;
    root.setProperty(TsString("maxPoint"), TsString("10.000000 5.000000"));
    root.setProperty(TsString("minPoint"), TsString("0.000000 0.000000"));
    root.setProperty(TsString("title"), TsString("A & B <c> \"d\"\t\x01 \xe2\x82\xac"));
    root.setProperty(TsString("xmlns"), TsString("http://example.invalid/"));
    root.setProperty(TsString("a:b"), TsString("x"));
    TsDrawGraphSVGPainter painter;
    ASSERT_TRUE(painter.init(100, 100, 0xFF000000u, 0xFF00FF00u, &root));
    TsDrawGraphExportTraitsImp node;
    node.setProperty(TsString("_handle"), TsString("1F'\"><svg>"));
    node.setProperty(TsString("layer"), TsString("Walls & Doors"));
    node.setColor(0xFF0000FFu);
    node.setForceGroup(true);
    painter.beginGroup(nullptr, &node);
    painter.line(TsGePoint2d(1, 1), TsGePoint2d(99, 99), &node);
    painter.polyline({{5, 5}, {20, 5}, {20, 30}}, &node);
    painter.point(TsGePoint2d(40, 40), &node);
    painter.circle(TsGePoint2d(50, 50), 20, &node);
    painter.ellipse(TsGePoint2d(50, 50), 30, 10, 0.5, &node);
    painter.ellipticalArc(TsGePoint2d(50, 50), 25, 12, 0.3, 0.2, 2.5, &node);
    painter.nurbCurve(3, TsGeKnotVector({0, 0, 0, 0, 1, 1, 1, 1}),
                      {TsGePoint2d(0, 0), TsGePoint2d(30, 90), TsGePoint2d(70, -20), TsGePoint2d(100, 60)}, {},
                      false, &node);
    painter.beginGroup(nullptr, nullptr);
    painter.circularArc(TsGePoint2d(30, 30), 10, 0.0, 0.0, 5.0, nullptr);
    painter.endGroup(nullptr, nullptr);
    painter.endGroup(nullptr, &node);
    painter.document()->optimize(painter.document()->options());
    p = save(*painter.document(), "all");
    expectWellFormed(p);
    Gray g = render(p);
    EXPECT_EQ(g.width, 100u);
    std::string body = tsTestReadFile(p);
    EXPECT_EQ(body.find("example.invalid"), std::string::npos);  // a refused name never reaches the file
    EXPECT_NE(body.find("title=\"A &amp; B &lt;c&gt; &quot;d&quot;&#9;\xef\xbf\xbd \xe2\x82\xac\""),
              std::string::npos);
}

}  // namespace
