#include "tsblock/drawgraph/svg_painter.h"

#include "host/pal/env.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace TSDG;

namespace {

constexpr double kPi = 3.141592653589793;

std::string text(const svg::Serializeable& s) {
    std::ostringstream os;
    s.serialize(os, svg::Options());
    return os.str();
}

// The painter with an open group, so that each shape can be read back alone.
struct Canvas {
    TsDrawGraphSVGPainter painter;
    explicit Canvas(std::uint32_t height = 220, const TsDrawGraphExportTraits* root = nullptr) {
        EXPECT_TRUE(painter.init(220, height, 0xFF000000u, 0u, root));
        painter.beginGroup(nullptr, nullptr);
    }
    svg::Group& group() { return *painter.document()->innermostGroup(); }
    std::string last() { return group().children.empty() ? "" : text(*group().children.back()); }
    size_t count() { return group().children.size(); }
};

TEST(SvgPainter, ImagePointsFlipAndTruncate) {
    Canvas c;
    EXPECT_EQ(c.painter.toImagePoint(TsGePoint2d(3.9, 219.0)), (svg::Point{3, 1}));
    EXPECT_EQ(c.painter.toImagePoint(TsGePoint2d(-0.5, 0.4)), (svg::Point{0, 219}));
    EXPECT_EQ(c.painter.toImagePoint(TsGePoint2d(1e300, -1e300)), (svg::Point{2147483647, 2147483647}));
    EXPECT_EQ(TsDrawGraphSVGPainter::truncToInt(std::nan("")), 0);
    c.painter.point(TsGePoint2d(10.7, 20.2), nullptr);
    EXPECT_EQ(c.last(), "<polyline points=\"10,199 11,199 \" />");
    c.painter.line(TsGePoint2d(0, 0), TsGePoint2d(10.5, 20.5), nullptr);
    EXPECT_EQ(c.last(), "<line x1=\"0\" y1=\"220\" x2=\"10\" y2=\"199\" />");
}

TEST(SvgPainter, PolylineReduction) {
    struct Case {
        TsGePoint2dArray in;
        const char* points;
    } cases[] = {
        {{{0, 220}, {5, 220}, {10, 220}, {10, 215}}, "0,0 10,0 10,5 "},
        {{{0, 220}, {5, 219}, {10, 220}}, "0,0 5,1 10,0 "},
        {{{3, 217}, {3, 217}, {8, 217}}, "3,3 8,3 "},
        {{{0, 220}, {1, 219}, {2, 218}, {3, 217}}, "0,0 3,3 "},             // exactly straight diagonal
        {{{0, 220}, {5, 220}, {5, 215}, {0, 215}, {0, 220}}, "0,0 5,0 5,5 0,5 0,0 "},  // closed
        {{{0, 220}, {1, 220}, {2, 221}, {3, 220}, {4, 220}}, "0,0 1,0 2,-1 3,0 4,0 "},
    };
    for (const auto& cs : cases) {
        Canvas c;
        c.painter.polyline(cs.in, nullptr);
        EXPECT_EQ(c.last(), std::string("<polyline points=\"") + cs.points + "\" />");
    }
    // The reduction itself on rows of doubles.
    Eigen::MatrixXd rows(4, 3);
    rows << 0, 0, 0, 1, 1, 0, 2, 2, 0, 2, 5, 0;
    std::vector<int> keep = TsDrawGraphSVGPainter::markKeptVertices(rows, 0.0);
    EXPECT_EQ(keep, (std::vector<int>{1, 0, 1, 1}));
    keep = TsDrawGraphSVGPainter::markKeptVertices(rows, 10.0);
    EXPECT_EQ(keep, (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(TsDrawGraphSVGPainter::selectKeptVertices(rows, keep).rows(), 2);
    Canvas c;
    c.painter.polyline({}, nullptr);
    c.painter.polyline({{4, 4}}, nullptr);
    EXPECT_EQ(c.count(), 0u);
}

TEST(SvgPainter, CirclesEllipsesAndArcs) {
    Canvas c(100);
    c.painter.circle(TsGePoint2d(50, 50), 10.9, nullptr);
    EXPECT_EQ(c.last(), "<circle cx=\"50\" cy=\"50\" r=\"10\" />");
    // Radii of zero or less paint nothing.
    size_t n = c.count();
    c.painter.circle(TsGePoint2d(50, 50), 0.0, nullptr);
    c.painter.circle(TsGePoint2d(50, 50), 0.7, nullptr);
    c.painter.circle(TsGePoint2d(50, 50), -5.0, nullptr);
    c.painter.ellipse(TsGePoint2d(50, 50), 0.0, 0.0, 0.0, nullptr);
    c.painter.ellipse(TsGePoint2d(50, 50), 5.0, -2.0, 0.0, nullptr);
    c.painter.ellipse(TsGePoint2d(50, 50), -5.0, 2.0, 0.0, nullptr);
    EXPECT_EQ(c.count(), n);

    c.painter.ellipse(TsGePoint2d(50, 40), 20, 10, 0.0, nullptr);
    EXPECT_EQ(c.last(), "<ellipse cx=\"50\" cy=\"60\" rx=\"20\" ry=\"10\" transform=\"rotate(360, 50, 60) \" />");
    c.painter.ellipse(TsGePoint2d(50, 40), 20, 10, kPi / 2, nullptr);
    EXPECT_EQ(c.last(), "<ellipse cx=\"50\" cy=\"60\" rx=\"20\" ry=\"10\" transform=\"rotate(270, 50, 60) \" />");

    // A quarter arc counter-clockwise in the drawing reaches the painter with negated angles.
    c.painter.circularArc(TsGePoint2d(50, 50), 10, 0.0, 0.0, -kPi / 2, nullptr);
    EXPECT_EQ(c.last(), "<path d=\"M60 50a10 10 360 0 0 -10 -10\" />");
    c.painter.circularArc(TsGePoint2d(50, 50), 10, 0.0, 0.0, kPi / 2, nullptr);
    EXPECT_EQ(c.last(), "<path d=\"M60 50a10 10 360 0 1 -10 10\" />");
    // Over a half turn: two arc commands through the middle of the arc, each under a half turn, so
    // that no pair of end points leaves the side of the centre open. (cos(3/2 pi) is a hair below
    // zero, and truncation takes the end to x = 49.)
    c.painter.ellipticalArc(TsGePoint2d(50, 50), 20, 10, 0.0, 0.0, -1.5 * kPi, nullptr);
    EXPECT_EQ(c.last(), "<path d=\"M70 50a20 10 360 0 0 -35 -8a20 10 360 0 0 14 18\" />");
    // A radius below one pixel: a line command.
    c.painter.circularArc(TsGePoint2d(50, 50), 0.5, 0.0, 0.0, kPi, nullptr);
    EXPECT_EQ(c.count(), n + 6);
    EXPECT_EQ(c.last(), "<path d=\"M50 50h-1\" />");
}

TEST(SvgPainter, ArcsOfAFullTurnOrJustShortOfOne) {
    Canvas c(100);
    // A full turn, or one short of it by less than the recorder's tolerance: a circle, an ellipse.
    for (double sweep : {2 * kPi, 2 * kPi - 1e-7, -(2 * kPi - 1e-7)}) {
        c.painter.circularArc(TsGePoint2d(50, 50), 10, 0.3, 0.0, sweep, nullptr);
        EXPECT_EQ(c.last(), "<circle cx=\"50\" cy=\"50\" r=\"10\" />") << sweep;
        c.painter.ellipticalArc(TsGePoint2d(50, 40), 20, 10, kPi / 2, 1.0, 1.0 + sweep, nullptr);
        EXPECT_EQ(c.last(), "<ellipse cx=\"50\" cy=\"60\" rx=\"20\" ry=\"10\" transform=\"rotate(270, 50, 60) \" />")
            << sweep;
    }
    // Short of a full turn by less than a pixel at its radius: both ends fall on one pixel, and the
    // arc still goes all the way round, on the side it was drawn.
    c.painter.circularArc(TsGePoint2d(50, 50), 30, 0.0, 0.0, -(2 * kPi - 0.01), nullptr);
    EXPECT_EQ(c.last(), "<path d=\"M80 50a30 30 360 0 0 -60 -1a30 30 360 0 0 59 1\" />");
    c.painter.circularArc(TsGePoint2d(50, 50), 30, 0.0, 0.0, 2 * kPi - 0.01, nullptr);
    EXPECT_EQ(c.last(), "<path d=\"M80 50a30 30 360 0 1 -60 0a30 30 360 0 1 59 -1\" />");
    // The attributes of the node are the arc's, once, not once per command.
    TsDrawGraphExportTraitsImp traits;
    traits.setProperty(u"_id", u"7");
    c.painter.circularArc(TsGePoint2d(50, 50), 30, 0.0, 0.0, -1.5 * kPi, &traits);
    EXPECT_NE(c.last().find(" _id=\"7\" />"), std::string::npos) << c.last();
}

TEST(SvgPainter, NurbsIsSampledIntoAReducedPolyline) {
    Canvas c(100);
    // A straight degree-2 curve: 128 samples, all on one line, reduce to the two ends.
    c.painter.nurbCurve(2, TsGeKnotVector({0, 0, 0, 1, 1, 1}), {TsGePoint2d(0, 0), TsGePoint2d(32, 0), TsGePoint2d(64, 0)},
                        {}, false, nullptr);
    EXPECT_EQ(c.last(), "<polyline points=\"0,100 64,100 \" />");
    c.painter.text({TsGePoint2d(0, 0)}, TsGeVector2d(1, 0), TsString("x"), nullptr, nullptr);
    EXPECT_EQ(c.count(), 1u);  // text paints nothing
}

TEST(SvgPainter, TraitsBecomeAttributes) {
    TsDrawGraphExportTraitsImp root;
    root.setProperty(TsString("minPoint"), TsString("0.000000 0.000000"));
    root.setProperty(TsString("maxPoint"), TsString("10.000000 5.000000"));
    root.setProperty(TsString("_rootShape"), TsString("x"));
    root.setProperty(TsString("bad name"), TsString("refused"));
    TsDrawGraphSVGPainter painter;
    ASSERT_TRUE(painter.init(220, 220, 0xFF000000u, 0u, &root));
    svg::Document& doc = *painter.document();
    EXPECT_EQ(doc.fill.color.text(), "none");
    EXPECT_EQ(doc.stroke.color.text(), "#000");
    ASSERT_EQ(doc.attributes.size(), 2u);
    EXPECT_EQ(doc.attributes.entries()[0].first, "maxPoint");  // the traits' name order
    EXPECT_EQ(doc.attributes.entries()[1].first, "minPoint");
    EXPECT_TRUE(doc.shapeAttributes.empty());

    TsDrawGraphExportTraitsImp node;
    node.setProperty(TsString("_id"), TsString("7"));
    node.setProperty(TsString("layer"), TsString("0"));
    painter.beginGroup(nullptr, &node);
    painter.line(TsGePoint2d(0, 0), TsGePoint2d(5, 5), &node);
    painter.circle(TsGePoint2d(5, 5), 3, &node);
    auto g = doc.innermostGroup();
    EXPECT_EQ(text(*g->children[0]), "<line x1=\"0\" y1=\"220\" x2=\"5\" y2=\"215\" _id=\"7\" />");
    EXPECT_EQ(text(*g->children[1]), "<circle cx=\"5\" cy=\"215\" r=\"3\" _id=\"7\" />");
    EXPECT_EQ(*g->attributes.find("layer"), "0");
    EXPECT_FALSE(g->attributes.contains("_id"));

    // A colour with a zero presence byte: a stroke of none; the force-group flag is taken over.
    TsDrawGraphExportTraitsImp coloured;
    coloured.setColor(0x00FF00FFu);
    coloured.setForceGroup(true);
    painter.beginGroup(nullptr, &coloured);
    auto inner = doc.innermostGroup();
    EXPECT_EQ(inner->stroke.color.text(), "none");
    EXPECT_EQ(inner->stroke.width, 1);
    EXPECT_TRUE(inner->forceGroup);
    TsDrawGraphExportTraitsImp red;
    red.setColor(0xFF0000FFu);
    painter.beginGroup(nullptr, &red);
    EXPECT_EQ(doc.innermostGroup()->stroke.color.text(), "#ff0000");
}

TEST(SvgPainter, ClosedGroupsAreOptimisedUnlessTheOptionSaysNo) {
    struct Case {
        const char* value;  // null: unset
        bool disabled;
    } cases[] = {
        {nullptr, false},
        {"group-disable-optimization-all", true},
        {"GROUP-DISABLE-OPTIMIZATION-ALL", true},
        {"group-disable-optimization-all,other", false},
        {"", false},
    };
    for (const auto& cs : cases) {
        if (cs.value) tsPalSetEnv(TsString("SVG_OPTIONS"), TsString(cs.value));
        else tsPalUnsetEnv(TsString("SVG_OPTIONS"));
        EXPECT_EQ(TsDrawGraphSVGPainter::readSvgOptions().disableGroupOptimization, cs.disabled);
        TsDrawGraphSVGPainter painter;
        ASSERT_TRUE(painter.init(10, 10, 0xFF000000u, 0u, nullptr));
        TsDrawGraphExportTraitsImp red;
        red.setColor(0xFF0000FFu);
        painter.beginGroup(nullptr, &red);
        painter.line(TsGePoint2d(0, 0), TsGePoint2d(5, 5), nullptr);
        painter.endGroup(nullptr, &red);
        std::string body = text(*painter.document()->children.at(0));
        if (cs.disabled)  // one child, not optimised: the group's stroke is not handed down
            EXPECT_EQ(body, "<line x1=\"0\" y1=\"10\" x2=\"5\" y2=\"5\" />") << cs.value;
        else
            EXPECT_EQ(body, "<line x1=\"0\" y1=\"10\" x2=\"5\" y2=\"5\" stroke=\"#ff0000\" />");
    }
    tsPalUnsetEnv(TsString("SVG_OPTIONS"));
    // An endGroup without a group, or shapes before init, change nothing and do not crash.
    TsDrawGraphSVGPainter idle;
    idle.line(TsGePoint2d(0, 0), TsGePoint2d(1, 1), nullptr);
    idle.endGroup(nullptr, nullptr);
    ASSERT_TRUE(idle.init(5, 5, 0, 0, nullptr));
    idle.endGroup(nullptr, nullptr);
    EXPECT_TRUE(idle.document()->children.empty());
}

}  // namespace
