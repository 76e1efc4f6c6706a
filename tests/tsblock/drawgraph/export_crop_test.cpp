// The export renderer's conversions, and cropping geometry to the clip rectangle.

#include "tsblock/drawgraph/export_access.h"

#include "tests/tsblock/drawgraph/recording_painter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TSDG;

namespace {

constexpr double kPi = 3.141592653589793;
const TsGeVector3d kZ(0, 0, 1);

// Renders a geometry into a fresh recording painter and returns the recorded calls as one string,
// joined by "; ". Geometry that paints nothing gives an empty string. The texts carry three
// decimals, so comparing them checks rounded coordinates as well as the order of the calls.
std::string rendered(const TsDrawGeometry& g, const TsGeMatrix2d* m = nullptr) {
    TsRecordingPainter painter;
    TsDrawGraphExporterAccess access(&painter, m, nullptr, nullptr);
    g.render(access);
    std::string all;
    for (const auto& c : painter.calls) all += (all.empty() ? "" : "; ") + c;
    return all;
}

}  // namespace

TEST(ExportRenderer, ConvertsThroughTheViewMatrix) {
    // Scale 2 about the origin, then move by (10, 20).
    TsGeMatrix2d m = TsGeMatrix2d::translation(TsGeVector2d(10, 20)) * TsGeMatrix2d::scaling(2.0);
    // (1,2) becomes (2*1+10, 2*2+20) = (12,24), and the heights 5 and -5 leave no trace. With the
    // factors of the matrix product swapped, the move would be doubled too and the first point
    // would land at (22,44).
    EXPECT_EQ(rendered(TsDrawLine(TsGePoint3d(1, 2, 5), TsGePoint3d(3, 4, -5)), &m), "line 12.000,24.000 16.000,28.000");
    EXPECT_EQ(rendered(TsDrawCircle(TsGePoint3d(1, 1, 0), 3.0, kZ), &m), "circle 12.000,22.000 6.000");
    EXPECT_EQ(rendered(TsDrawPoint(TsGePoint3d(0, 0, 7)), &m), "point 10.000,20.000");
    // The ellipse's rotation is the angle of its major axis; the minor axis is not used.
    EXPECT_EQ(rendered(TsDrawEllipse(TsGePoint3d(0, 0, 0), kZ, 4.0, 1.0, kPi / 2), &m),
              "ellipse 10.000,20.000 8.000 2.000 1.571");
    // A degree 1 curve over two control points needs 2 + 1 + 1 = 4 knots. The recorded text holds
    // the degree and the converted control points, not the knots.
    TsGeNurbCurve3d nurbs(1, TsGeKnotVector({0, 0, 1, 1}), {{0, 0, 0}, {1, 1, 0}});
    EXPECT_EQ(rendered(TsDrawNurbCurve(nurbs), &m), "nurbs 1 10.000,20.000 12.000,22.000");
    // Without a matrix everything passes unchanged but z.
    EXPECT_EQ(rendered(TsDrawLine(TsGePoint3d(1, 2, 5), TsGePoint3d(3, 4, -5))), "line 1.000,2.000 3.000,4.000");
    // Edge geometry paints nothing.
    TsGeLineSeg2d seg(TsGePoint2d(0, 0), TsGePoint2d(1, 0));
    EXPECT_EQ(rendered(TsDrawEdge({&seg})), "");
}

// The recorded numbers are the centre, the radius or radii, the rotation of the reference axis,
// then the start and end angles. The normal decides the sign of the two angles, but the rotation
// is not negated with them: a reference vector along y gives 1.571 about +z.
TEST(ExportRenderer, ArcAnglesFollowTheSenseOfTheNormal) {
    // Counter-clockwise about +z: the painter gets the angles negated.
    TsDrawCircularArc ccw(TsGePoint3d(0, 0, 0), 2.0, kZ, TsGeVector3d(0, 1, 0), kPi / 2);
    // The arc sweeps from 0 to pi/2, which turns into 0 and -1.571. The comparison is on text, so
    // the negated zero has to print as 0.000 and not as -0.000.
    EXPECT_EQ(rendered(ccw), "arc 0.000,0.000 2.000 1.571 0.000 -1.571");
    // About -z the angles stay as they are.
    TsDrawCircularArc cw(TsGePoint3d(0, 0, 0), 2.0, -kZ, TsGeVector3d(1, 0, 0), kPi / 2);
    EXPECT_EQ(rendered(cw), "arc 0.000,0.000 2.000 0.000 0.000 1.571");

    // An elliptical arc whose axes give a normal along -z keeps its angles...
    TsGeEllipArc3d down(TsGePoint3d(1, 1, 0), TsGeVector3d(1, 0, 0), TsGeVector3d(0, -1, 0), 3.0, 1.0, 0.5, 2.0);
    EXPECT_EQ(rendered(TsDrawEllipticalArc(down)), "ellarc 1.000,1.000 3.000 1.000 0.000 0.500 2.000");
    // ...and the same arc mirrored to +z reaches the painter with both angles negated.
    TsGeEllipArc3d up(TsGePoint3d(1, 1, 0), TsGeVector3d(1, 0, 0), TsGeVector3d(0, 1, 0), 3.0, 1.0, 0.5, 2.0);
    EXPECT_EQ(rendered(TsDrawEllipticalArc(up)), "ellarc 1.000,1.000 3.000 1.000 0.000 -0.500 -2.000");
}

namespace {

// The three outcomes of cropToClipRect: the same pointer handed back, a null pointer, or a new
// object holding the part inside.
enum class Crop { Unchanged, Dropped, Cut };

struct CropCase {
    const char* name;
    TsDrawGeometryPtr geometry;
    Crop expect;
};

// Every sample of the piece lies inside the rectangle (border included, within the tolerance).
void expectInside(const TsDrawGeometry& g, const TsGeExtents3d& r, const char* name) {
    for (const auto& p : g.vertices()) {
        EXPECT_GE(p.x, r.minPoint().x - 1e-6) << name;
        EXPECT_LE(p.x, r.maxPoint().x + 1e-6) << name;
        EXPECT_GE(p.y, r.minPoint().y - 1e-6) << name;
        EXPECT_LE(p.y, r.maxPoint().y + 1e-6) << name;
    }
}

}  // namespace

TEST(ExportCrop, CasesAgainstTheClipRectangle) {
    const TsGeExtents3d rect(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 10, 0));
    // A parabola with x = -5 + 20t and y = 2 + 20t(1-t). It peaks at (5,7), below the top edge, so
    // it crosses just the left and right edges, both at y = 5.75 (t = 0.25 and t = 0.75).
    TsGeNurbCurve3d across(2, TsGeKnotVector({0, 0, 0, 1, 1, 1}), {{-5, 2, 0}, {5, 12, 0}, {15, 2, 0}});
    // The less obvious rows: a line lying wholly on an edge counts as inside, but one that runs
    // along the edge and past its end is dropped, although its part from x 5 to 10 touches the
    // rectangle. The line from (8,13) to (13,8) satisfies x + y = 21 and passes the corner
    // (10,10), where the sum is 20, so overlapping boxes alone must not keep it. Text that
    // straddles the border is dropped whole.
    const CropCase cases[] = {
        {"line inside", std::make_shared<TsDrawLine>(TsGePoint3d(2, 5, 0), TsGePoint3d(8, 5, 0)), Crop::Unchanged},
        {"horizontal line on the top edge", std::make_shared<TsDrawLine>(TsGePoint3d(2, 10, 0), TsGePoint3d(8, 10, 0)),
         Crop::Unchanged},
        {"vertical line on the left edge", std::make_shared<TsDrawLine>(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 10, 0)),
         Crop::Unchanged},
        {"point inside", std::make_shared<TsDrawPoint>(TsGePoint3d(5, 5, 0)), Crop::Unchanged},
        {"point on a corner", std::make_shared<TsDrawPoint>(TsGePoint3d(10, 10, 0)), Crop::Unchanged},
        {"circle inside", std::make_shared<TsDrawCircle>(TsGePoint3d(5, 5, 0), 2.0, kZ), Crop::Unchanged},
        {"line at another height inside", std::make_shared<TsDrawLine>(TsGePoint3d(1, 1, 9), TsGePoint3d(2, 2, -9)),
         Crop::Unchanged},
        {"point outside", std::make_shared<TsDrawPoint>(TsGePoint3d(20, 5, 0)), Crop::Dropped},
        {"line outside", std::make_shared<TsDrawLine>(TsGePoint3d(20, 20, 0), TsGePoint3d(30, 30, 0)), Crop::Dropped},
        {"line beyond a corner, box overlapping",
         std::make_shared<TsDrawLine>(TsGePoint3d(8, 13, 0), TsGePoint3d(13, 8, 0)), Crop::Dropped},
        {"circle around the rectangle", std::make_shared<TsDrawCircle>(TsGePoint3d(5, 5, 0), 20.0, kZ), Crop::Dropped},
        {"horizontal line along the top edge, crossing it",
         std::make_shared<TsDrawLine>(TsGePoint3d(5, 10, 0), TsGePoint3d(15, 10, 0)), Crop::Dropped},
        {"line crossing the whole rectangle", std::make_shared<TsDrawLine>(TsGePoint3d(-5, 5, 0), TsGePoint3d(15, 5, 0)),
         Crop::Cut},
        {"line leaving through the right edge",
         std::make_shared<TsDrawLine>(TsGePoint3d(5, 5, 0), TsGePoint3d(15, 5, 0)), Crop::Cut},
        {"diagonal through two corners", std::make_shared<TsDrawLine>(TsGePoint3d(-5, -5, 0), TsGePoint3d(15, 15, 0)),
         Crop::Cut},
        {"circle across the right edge", std::make_shared<TsDrawCircle>(TsGePoint3d(12, 5, 0), 4.0, kZ), Crop::Cut},
        {"arc across the bottom edge",
         std::make_shared<TsDrawCircularArc>(TsGePoint3d(5, 0, 0), 3.0, kZ, TsGeVector3d(1, 0, 0), 3 * kPi / 2),
         Crop::Cut},
        {"circle crossing every edge", std::make_shared<TsDrawCircle>(TsGePoint3d(5, 5, 0), 6.0, kZ), Crop::Cut},
        {"ellipse across the left edge", std::make_shared<TsDrawEllipse>(TsGePoint3d(0, 5, 0), kZ, 4.0, 2.0, 0.0),
         Crop::Cut},
        {"elliptical arc across the top edge",
         std::make_shared<TsDrawEllipticalArc>(TsGePoint3d(5, 9, 0), kZ, 4.0, 2.0, 0.0, kPi, 0.0), Crop::Cut},
        {"spline across two edges", std::make_shared<TsDrawNurbCurve>(across), Crop::Cut},
        {"text across the border is not cut",
         std::make_shared<TsDrawText>(TsGePoint3dArray{{8, 5, 0}, {12, 5, 0}, {12, 6, 0}, {8, 6, 0}, {8, 5, 0}},
                                      TsGeVector3d(1, 0, 0), TsString("AB"), nullptr),
         Crop::Dropped},
    };
    for (const auto& c : cases) {
        std::shared_ptr<const TsDrawGeometry> out = cropToClipRect(c.geometry.get(), rect);
        switch (c.expect) {
        case Crop::Unchanged:
            EXPECT_EQ(out.get(), c.geometry.get()) << c.name;
            break;
        case Crop::Dropped:
            EXPECT_EQ(out, nullptr) << c.name;
            break;
        case Crop::Cut:
            // ASSERT ends the whole test here, because the checks below dereference the result.
            ASSERT_NE(out, nullptr) << c.name;
            EXPECT_NE(out.get(), c.geometry.get()) << c.name;
            EXPECT_EQ(out->owner(), nullptr) << c.name;
            expectInside(*out, rect, c.name);
            break;
        }
    }
}

TEST(ExportCrop, PiecesEndOnTheBorder) {
    const TsGeExtents3d rect(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 10, 0));
    // The source is a temporary that dies at the end of this statement. The result can be used
    // afterwards because a cut returns a new object; for a line lying inside, the returned pointer
    // would be the source itself.
    auto line = cropToClipRect(std::make_shared<TsDrawLine>(TsGePoint3d(-5, 5, 0), TsGePoint3d(15, 5, 0)).get(), rect);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->typeCodeOf(), kDrawLine);
    const auto& seg = static_cast<const TsDrawLine&>(*line).curve();
    EXPECT_TRUE(seg.startPoint().isEqualTo(TsGePoint3d(0, 5, 0), kCropTol));
    EXPECT_TRUE(seg.endPoint().isEqualTo(TsGePoint3d(10, 5, 0), kCropTol));

    // A circle whose centre lies right of the rectangle: the arc between its two crossings.
    auto circle = std::make_shared<TsDrawCircle>(TsGePoint3d(12, 5, 0), 4.0, kZ);
    auto arc = cropToClipRect(circle.get(), rect);
    ASSERT_NE(arc, nullptr);
    ASSERT_EQ(arc->typeCodeOf(), kDrawCircularArc);
    const auto& a = static_cast<const TsDrawCircularArc&>(*arc).curve();
    // At x = 10 the circle satisfies (10-12)^2 + h^2 = 16, so h = sqrt(12), about 3.464, and the
    // crossings lie at y 8.464 and 1.536. Counter-clockwise about +z, the arc runs from the upper
    // crossing at 120 degrees to the lower one at 240.
    double h = std::sqrt(12.0);
    EXPECT_TRUE(a.startPoint().isEqualTo(TsGePoint3d(10, 5 + h, 0), kCropTol));
    EXPECT_TRUE(a.endPoint().isEqualTo(TsGePoint3d(10, 5 - h, 0), kCropTol));
    // The arc outside the rectangle joins the same two crossings, so the middle tells them apart:
    // (12-4, 5) = (8,5) on the inner arc, (16,5) on the outer one.
    EXPECT_TRUE(a.evalPoint((a.startAng() + a.endAng()) / 2).isEqualTo(TsGePoint3d(8, 5, 0), kCropTol));

    // Ellipses come back as elliptical arcs.
    auto ell = cropToClipRect(std::make_shared<TsDrawEllipse>(TsGePoint3d(0, 5, 0), kZ, 4.0, 2.0, 0.0).get(), rect);
    ASSERT_NE(ell, nullptr);
    EXPECT_EQ(ell->typeCodeOf(), kDrawEllipticalArc);
}

TEST(ExportCrop, EveryPieceInsideIsKept) {
    const TsGeExtents3d rect(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 10, 0));
    // A circle whose parameter starts inside the rectangle: the piece inside runs through the start
    // and is one arc, the whole right half.
    auto half = cropToClipRect(std::make_shared<TsDrawCircle>(TsGePoint3d(0, 5, 0), 4.0, kZ).get(), rect);
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(half->typeCodeOf(), kDrawCircularArc);
    const auto& arc = static_cast<const TsDrawCircularArc&>(*half).curve();
    EXPECT_NEAR(arc.length(), 4 * kPi, 1e-6);
    // The middle of the angle range has to fall on (0+4, 5). That holds when the end angle runs on
    // past the full turn, for example 270 to 450 degrees with the middle at 360. Wrapped to 270
    // and 90, the middle would be 180, the far side at (-4,5).
    EXPECT_TRUE(arc.evalPoint((arc.startAng() + arc.endAng()) / 2).isEqualTo(TsGePoint3d(4, 5, 0), kCropTol));
    expectInside(*half, rect, "half");
    // The same for an ellipse.
    auto ellipse = cropToClipRect(std::make_shared<TsDrawEllipse>(TsGePoint3d(0, 5, 0), kZ, 4.0, 2.0, 0.0).get(), rect);
    ASSERT_NE(ellipse, nullptr);
    ASSERT_EQ(ellipse->typeCodeOf(), kDrawEllipticalArc);
    const auto& e = static_cast<const TsDrawEllipticalArc&>(*ellipse).curve();
    EXPECT_TRUE(e.evalPoint((e.startAng() + e.endAng()) / 2).isEqualTo(TsGePoint3d(4, 5, 0), kCropTol));
    EXPECT_NEAR(e.length(), TsGeEllipArc3d(TsGePoint3d(0, 5, 0), TsGeVector3d(1, 0, 0), TsGeVector3d(0, 1, 0), 4, 2).length() / 2,
                1e-6);

    // A circle that enters the rectangle four times: four pieces, one at each corner.
    auto corners = cropToClipRect(std::make_shared<TsDrawCircle>(TsGePoint3d(5, 5, 0), 6.0, kZ).get(), rect);
    ASSERT_NE(corners, nullptr);
    ASSERT_EQ(corners->typeCodeOf(), kDrawGroup);
    const auto& pieces = static_cast<const TsDrawGroup&>(*corners).members();
    ASSERT_EQ(pieces.size(), 4u);
    double total = 0;
    for (const auto& piece : pieces) {
        EXPECT_EQ(piece->typeCodeOf(), kDrawCircularArc);
        total += piece->length();
        expectInside(*piece, rect, "corner");
    }
    // An edge lies 5 from the centre, so the circle is beyond it for acos(5/6), about 0.586 rad,
    // to each side of the axis. Each quarter turn keeps pi/2 - 2 * 0.586, about 0.399 rad, which
    // is 2.396 long at radius 6; four of them give about 9.585.
    EXPECT_NEAR(total, 4 * 6.0 * (kPi / 2 - 2 * std::acos(5.0 / 6.0)), 1e-6);
    // They paint as four arcs.
    TsRecordingPainter painter;
    TsDrawGraphExporterAccess access(&painter, nullptr, nullptr, nullptr);
    corners->render(access);
    EXPECT_EQ(painter.calls.size(), 4u);
}

// Calls the steps beneath cropToClipRect directly. An empty list from them means that nothing was
// cut, not that the curve is outside: the segment from (2,2) to (3,3) lies inside and still gives
// an empty list. A caller has to tell inside from outside by other means.
TEST(ExportCrop, CurveLevelEdgeCases) {
    TsGeLineSeg3d seg(TsGePoint3d(-5, 5, 0), TsGePoint3d(15, 5, 0));
    // Corners at different heights cut nothing.
    EXPECT_TRUE(cropByRectangleImp(seg, TsGePoint3d(0, 0, 0), TsGePoint3d(10, 10, 1)).empty());
    // A height difference of 1e-7 still counts as level. The rectangle sits at z 1 and the segment
    // at z 0, so the crossings are found in plan.
    EXPECT_EQ(cropByRectangleImp(seg, TsGePoint3d(0, 0, 1), TsGePoint3d(10, 10, 1 + 1e-7)).size(), 1u);
    // A curve that meets no edge gives nothing.
    EXPECT_TRUE(cropByRectangleImp(TsGeLineSeg3d(TsGePoint3d(2, 2, 0), TsGePoint3d(3, 3, 0)), TsGePoint3d(0, 0, 0),
                                   TsGePoint3d(10, 10, 0))
                    .empty());
    // Points at the ends of the curve do not split it: nothing is cut.
    TsGeLineSeg3d inner(TsGePoint3d(0, 5, 0), TsGePoint3d(10, 5, 0));
    EXPECT_TRUE(cropImp(inner, {TsGePoint3d(0, 5, 0), TsGePoint3d(10, 5, 0)}, TsGePoint3d(0, 0, 0),
                        TsGePoint3d(10, 10, 0))
                    .empty());

    TsGePoint3d q;
    // The point must be an end of the curve; q then receives a point slightly inside it. The step
    // here is 0.2, one hundredth of the length 20, so 15 gives 14.8 and -5 gives -4.8.
    EXPECT_TRUE(samplePieceNearSplit(seg, TsGePoint3d(15, 5, 0), q));
    EXPECT_TRUE(q.isEqualTo(TsGePoint3d(14.8, 5, 0), kCropTol));
    EXPECT_TRUE(samplePieceNearSplit(seg, TsGePoint3d(-5, 5, 0), q));
    EXPECT_TRUE(q.isEqualTo(TsGePoint3d(-4.8, 5, 0), kCropTol));
    EXPECT_FALSE(samplePieceNearSplit(seg, TsGePoint3d(5, 5, 0), q));  // not at an end
    EXPECT_FALSE(samplePieceNearSplit(seg, TsGePoint3d(5, 6, 0), q));  // not on it

    TsGePoint3dArray pts;
    collectEdgeIntersections(seg, TsGePoint3d(0, 0, 0), TsGePoint3d(10, 10, 0), pts);
    // The segment is parallel to the top and bottom edges, so just the two upright ones give a
    // point. The order follows the edges, not the segment, which meets the left edge first.
    ASSERT_EQ(pts.size(), 2u);  // right edge first, then left
    EXPECT_TRUE(pts[0].isEqualTo(TsGePoint3d(10, 5, 0), kCropTol));
    EXPECT_TRUE(pts[1].isEqualTo(TsGePoint3d(0, 5, 0), kCropTol));
}
