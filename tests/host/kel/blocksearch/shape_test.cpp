// The search stand-in's reading of SVG files and its grid: each element and path command is sampled
// where its geometry lies, under its groups' transforms; nothing outside the bytes is ever read.

#include "host/kel/blocksearch/shape.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The root has a width and a height but no viewBox and no transform, so the numbers written in a
// body are the coordinates the tests expect back unless the body itself carries a transform.
std::string svgOf(const std::string& body, const std::string& prolog = std::string()) {
    return prolog + "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">" + body + "</svg>";
}

// A failed read is reported with the reader's own message and the document, but the helper still
// returns, since gtest's ASSERT macros need a void function. Callers therefore check the number of
// runs before they index into them. Each document is also kept as a seed for the svg_shape fuzz
// corpus.
std::vector<TsBlockShapeRun> read(const std::string& svg) {
    std::vector<TsBlockShapeRun> runs;
    TsString error;
    EXPECT_TRUE(tsBlockShapeReadSvg(svg, runs, error)) << error.toUtf8() << "\n" << svg;
    tsTestSaveFuzzSeed("svg_shape", svg);
    return runs;
}

// The tolerance is absolute and applies to each axis by itself, which suits the small coordinates
// used here. A NaN coordinate compares false, so a broken sample fails instead of passing unseen.
bool near(const TsBlockShapePoint& p, double x, double y) { return std::fabs(p.x - x) < 1e-6 && std::fabs(p.y - y) < 1e-6; }

std::string pointsText(const TsBlockShapeRun& run) {
    std::string s;
    char buf[64];
    for (const auto& p : run) {
        // Three decimals serve failure messages only: near() is stricter, so two points can print
        // alike and still differ by more than its 1e-6.
        std::snprintf(buf, sizeof buf, "%.3f,%.3f ", p.x, p.y);
        s += buf;
    }
    return s;
}

}  // namespace

TEST(BlockShapeGrid, FnvAndBytes) {
    // FNV-1a 64 reference values.
    EXPECT_EQ(tsBlockShapeFnv1a64(""), "cbf29ce484222325");
    EXPECT_EQ(tsBlockShapeFnv1a64("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(tsBlockShapeFnv1a64("foobar"), "85944171f73967e8");

    // The grid has 32 columns and 32 rows at one bit a cell, so 1024 bits or 128 bytes. Column
    // comes first: (9, 0) is cell 9, and (31, 31) is cell 31 * 32 + 31 = 1023, the top bit of byte
    // 127. Taken without a range check, (32, 0) would be index 32, the first cell of row 1, and
    // the count would be 4.
    TsBlockShapeGrid g;
    g.set(0, 0);
    g.set(9, 0);
    g.set(31, 31);
    g.set(32, 0);  // outside: nothing
    EXPECT_EQ(g.count(), 3);
    std::string b = g.bytes();
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x01u) << "cell 0 is the lowest bit of byte 0";
    EXPECT_EQ(static_cast<unsigned char>(b[1]), 0x02u) << "cell 9 is bit 1 of byte 1";
    EXPECT_EQ(static_cast<unsigned char>(b[127]), 0x80u);
    TsBlockShapeGrid back;
    EXPECT_TRUE(back.setBytes(b));
    EXPECT_EQ(back, g);
    // One byte short has to be refused as a whole; a partial copy would leave a mixture of the old
    // and the new grid, which the comparison after it would show.
    EXPECT_FALSE(back.setBytes(b.substr(0, 127)));
    EXPECT_EQ(back, g) << "a short grid changes nothing";
    // The code is the hash of exactly these 128 bytes, written as 16 hex digits. A change to the
    // bit or row order therefore changes the code of nearly every shape, even where the drawing is
    // the same.
    EXPECT_EQ(g.code(), tsBlockShapeFnv1a64(b));
    EXPECT_EQ(g.code().size(), 16u);
}

TEST(BlockShapeGrid, SegmentsSetTheCellsTheyCross) {
    // A horizontal line across the box: the middle row, all 32 columns.
    TsBlockShapeGrid h = tsBlockShapeGridOf({{{0, 0}, {10, 0}}});
    // The shape's own box is stretched over the grid. This box has no height to scale by, so the
    // line is expected in row 16, the middle one, and not in row 0.
    EXPECT_EQ(h.count(), 32);
    for (int c = 0; c < 32; ++c) EXPECT_TRUE(h.test(c, 16)) << c;
    // A diagonal of a square: the 32 diagonal cells.
    TsBlockShapeGrid d = tsBlockShapeGridOf({{{0, 0}, {10, 10}}});
    for (int c = 0; c < 32; ++c) EXPECT_TRUE(d.test(c, c)) << c;
    EXPECT_EQ(d.count(), 32);
    // A square outline: the border cells only.
    TsBlockShapeGrid s = tsBlockShapeGridOf({{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}});
    // Each side covers 32 cells and neighbouring sides share a corner: 4 * 32 - 4 = 124 = 4 * 31.
    EXPECT_EQ(s.count(), 4 * 31);
    EXPECT_TRUE(s.test(0, 0) && s.test(31, 31) && s.test(0, 31) && s.test(31, 0));
    EXPECT_FALSE(s.test(16, 16));
    // A box of no size: the middle cell; nothing at all: the empty grid; non-finite points are left out.
    TsBlockShapeGrid p = tsBlockShapeGridOf({{{3, 3}, {3, 3}}});
    EXPECT_EQ(p.count(), 1);
    EXPECT_TRUE(p.test(16, 16));
    EXPECT_TRUE(tsBlockShapeGridOf({}).isEmpty());
    // The bad points have to go before the box is measured, because one NaN or infinite bound
    // would spoil the scale for the good points too. What stays is the line from (0,0) to (10,0),
    // which is h.
    TsBlockShapeGrid n = tsBlockShapeGridOf({{{NAN, 0}, {0, 0}, {10, 0}, {INFINITY, 1}}});
    EXPECT_EQ(n, h);
    // Scaled and moved shapes have one grid.
    EXPECT_EQ(tsBlockShapeGridOf({{{100, 50}, {300, 50}}}), h);
}

TEST(BlockShapeSvg, EachElementSampledWhereItLies) {
    struct Case {
        const char* body;
        std::vector<std::pair<double, double>> expect;  // the run's points (one run)
    };
    // Transforms apply from the inside out. Under scale(2) around translate(1 1), the point (1,0)
    // first moves to (2,1) and then doubles to (4,2); the other order would give (3,1). For
    // rotate(90, 10, 10), the point (20,10) lies 10 to the right of the centre and ends 10 below
    // it, at (10,20). A polygon and a Z repeat the first point, and pairs following an M without a
    // letter are lines. The last case expects neither the text nor the line within defs to add a
    // run.
    const Case cases[] = {
        {"<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\"/>", {{1, 2}, {3, 4}}},
        {"<polyline points=\"0,0 10,0 10,5\"/>", {{0, 0}, {10, 0}, {10, 5}}},
        {"<polyline points=\"0 0, 10 0\"/>", {{0, 0}, {10, 0}}},
        {"<polygon points=\"0,0 4,0 4,4\"/>", {{0, 0}, {4, 0}, {4, 4}, {0, 0}}},
        {"<path d=\"M 1 1 L 5 1 H 9 V 4 Z\"/>", {{1, 1}, {5, 1}, {9, 1}, {9, 4}, {1, 1}}},
        {"<path d=\"m1,1 l4,0 h4 v3 z\"/>", {{1, 1}, {5, 1}, {9, 1}, {9, 4}, {1, 1}}},
        {"<path d=\"M0 0 10 0 10 10\"/>", {{0, 0}, {10, 0}, {10, 10}}},
        {"<g transform=\"translate(10,20)\"><line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/></g>", {{10, 20}, {11, 20}}},
        {"<g transform=\"scale(2)\"><g transform=\"translate(1 1)\"><line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/></g></g>",
         {{2, 2}, {4, 2}}},
        {"<g transform=\"rotate(90, 10, 10)\"><line x1=\"10\" y1=\"10\" x2=\"20\" y2=\"10\"/></g>", {{10, 10}, {10, 20}}},
        {"<line transform=\"matrix(1 0 0 1 5 6)\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/>", {{5, 6}, {6, 7}}},
        {"<g><text x=\"0\" y=\"0\">A</text><defs><line x1=\"0\" y1=\"0\" x2=\"9\" y2=\"9\"/></defs>"
         "<line x1=\"0\" y1=\"0\" x2=\"2\" y2=\"0\"/></g>",
         {{0, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        auto runs = read(svgOf(c.body));
        // Both sizes are asserted before the points are indexed. An ASSERT leaves the whole test,
        // so the cases after a failing one are not tried.
        ASSERT_EQ(runs.size(), 1u) << c.body;
        ASSERT_EQ(runs[0].size(), c.expect.size()) << c.body << ": " << pointsText(runs[0]);
        for (size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_TRUE(near(runs[0][i], c.expect[i].first, c.expect[i].second)) << c.body << ": " << pointsText(runs[0]);
    }
}

TEST(BlockShapeSvg, CurvesAreSeventeenSamplesOnTheCurve) {
    // Circles and ellipses, closed; every sample at its radius.
    auto circle = read(svgOf("<circle cx=\"10\" cy=\"20\" r=\"5\"/>"));
    ASSERT_EQ(circle.size(), 1u);
    // Sixteen equal steps need 17 samples, and on a closed curve the last falls on the first.
    ASSERT_EQ(circle[0].size(), 17u);
    for (const auto& p : circle[0]) EXPECT_NEAR(std::hypot(p.x - 10, p.y - 20), 5, 1e-9);
    EXPECT_TRUE(near(circle[0].front(), 15, 20) && near(circle[0].back(), 15, 20));

    auto ellipse = read(svgOf("<ellipse cx=\"0\" cy=\"0\" rx=\"4\" ry=\"2\" transform=\"rotate(90)\"/>"));
    ASSERT_EQ(ellipse.size(), 1u);
    ASSERT_EQ(ellipse[0].size(), 17u);
    EXPECT_TRUE(near(ellipse[0][0], 0, 4)) << pointsText(ellipse[0]) << " the major axis turned upright";
    // After the quarter turn the half axis of 4 lies along y and that of 2 along x, so x is
    // divided by 2 * 2 = 4 and y by 4 * 4 = 16.
    for (const auto& p : ellipse[0]) EXPECT_NEAR(p.x * p.x / 4 + p.y * p.y / 16, 1, 1e-9);

    // An arc of a path: the half circle from (0,0) to (10,0) through (5,-5) or (5,5) by its sweep flag.
    for (auto [d, midY] : {std::pair{"M0,0 A5,5 0 0,1 10,0", -5.0}, {"M0,0 A5,5 0 0 0 10,0", 5.0},
                          {"M0,0 a5 5 0 0110 0", -5.0}}) {
        // Arc flags are single digits and need no separator. In the third path "0110 0" is
        // therefore the large flag 0, the sweep flag 1, and then the end point 10 0.
        auto arc = read(svgOf(std::string("<path d=\"") + d + "\"/>"));
        ASSERT_EQ(arc.size(), 1u) << d;
        ASSERT_EQ(arc[0].size(), 17u) << d;
        EXPECT_TRUE(near(arc[0][0], 0, 0) && near(arc[0][16], 10, 0)) << d;
        // Sample 8 of 0 to 16 is the middle of the arc. SVG's y axis points down, so sweep 1 from
        // left to right passes through y = -5.
        EXPECT_TRUE(near(arc[0][8], 5, midY)) << d << ": " << pointsText(arc[0]);
        for (const auto& p : arc[0]) EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5, 1e-9) << d;
    }
    // Radii too small for the chord grow until they span it; a zero radius is a straight line.
    auto grown = read(svgOf("<path d=\"M0,0 A1,1 0 0,1 10,0\"/>"));
    // The chord is 10 long and a radius of 1 spans 2 at most, so the radius is scaled up to 5.
    // That leaves exactly a half circle with its middle at (5,-5).
    EXPECT_TRUE(near(grown[0][8], 5, -5)) << pointsText(grown[0]);
    auto straight = read(svgOf("<path d=\"M0,0 A0,3 0 0,1 10,0\"/>"));
    EXPECT_EQ(straight[0].size(), 2u);
}

TEST(BlockShapeSvg, WhatTheModuleWritesIsRead) {
    // The module's export: prolog, SVG 1.1 document type, rotated ellipses, integer paths.
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"220\" height=\"220\" viewBox=\"0 0 220 220\">"
        "<g fill=\"none\" stroke=\"#000\"><path d=\"M10 10 L200 10 A95 95 0 0 1 10 10 Z \"/>"
        "<ellipse cx=\"110\" cy=\"110\" rx=\"50\" ry=\"20\" transform=\"rotate(30, 110, 110) \"/></g></svg>";
    auto runs = read(svg);
    // One run for the path, whose line, arc and closing Z belong to a single subpath, and one for
    // the ellipse. The arc's chord of 190 is exactly twice its radius of 95, the limit at which no
    // scaling is needed. The blanks at the end of the path data and of the transform must not
    // count as errors.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(tsBlockShapeGridOf(runs).isEmpty());
}

TEST(BlockShapeSvg, BadInputAndEntitiesReadNothing) {
    std::string secret = tsTestMakeFolder("secret") + "/secret.txt";
    // The secret is itself good path data, so an entity that was expanded into the path would give
    // a run instead of an error.
    tsTestWriteFile(secret, "M 0 0 L 99 99");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"an external entity", "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM \"file://" + secret +
                                   "\">]><svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"&x;\"/></svg>"},
        {"an internal entity", "<!DOCTYPE svg [<!ENTITY a \"M0 0 L1 1\">]><svg><path d=\"&a;\"/></svg>"},
        {"a parameter entity", "<!DOCTYPE svg [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><svg/>"},
        {"no XML", "M 0 0 L 1 1"},
        {"a cut document", "<svg><line x1=\"0\""},
        {"another root", "<html><line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/></html>"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        // The list starts with a stale point, so finding it empty shows that a failed read clears
        // what the caller passed in.
        std::vector<TsBlockShapeRun> runs{{{1, 1}}};
        TsString error;
        EXPECT_FALSE(tsBlockShapeReadSvg(c.bytes, runs, error)) << c.what;
        EXPECT_TRUE(runs.empty()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        tsTestSaveFuzzSeed("svg_shape", c.bytes);
    }
    // An external document type is not fetched; the document reads without it.
    auto runs = read("<!DOCTYPE svg SYSTEM \"file://" + secret + "\"><svg><line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/></svg>");
    EXPECT_EQ(runs.size(), 1u);
    // Broken numbers and commands keep what stood before them.
    auto partial = read(svgOf("<path d=\"M0 0 L5 0 C 1 1 2 2 3 3 L 9 9\"/><line x1=\"a\" x2=\"1\"/>"
                              "<circle r=\"-1\"/><polyline points=\"\"/>"));
    // The one run is the path's, and it has two points, from M and L. The reader stops at C, so
    // the L 9 9 behind it adds nothing. The line with a letter for a number, the circle of
    // negative radius and the polyline without points give no run, yet do not fail the document.
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].size(), 2u);
}

TEST(BlockShapeSvg, FilesAreRegularAndBounded) {
    std::string folder = tsTestMakeFolder("svgfiles");
    std::vector<TsBlockShapeRun> runs;
    TsString error;
    EXPECT_FALSE(tsBlockShapeReadSvgFile(TsString(folder), runs, error)) << "a folder";
    EXPECT_FALSE(tsBlockShapeReadSvgFile(TsString(folder + "/missing.svg"), runs, error));
    std::string big = folder + "/big.svg";
    // The body alone fills the limit and the svg tags push the file over it. Blanks keep the
    // document well formed, so its size is the one thing left to refuse.
    tsTestWriteFile(big, svgOf(std::string(kTsBlockShapeMaxSvgBytes, ' ')));
    EXPECT_FALSE(tsBlockShapeReadSvgFile(TsString(big), runs, error));
    EXPECT_EQ(error.toUtf8(), "the file is too large");
    std::string ok = folder + "/ok.svg";
    tsTestWriteFile(ok, svgOf("<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/>"));
    EXPECT_TRUE(tsBlockShapeReadSvgFile(TsString(ok), runs, error));
    EXPECT_EQ(runs.size(), 1u);
}
