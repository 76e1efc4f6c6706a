/*
 * Checks the curve classes against values worked out by hand: samples, boxes, lengths, parameters
 * of points, splits, projected intersections and transforms. The space curves come first and the
 * plane curves last. Many tests evaluate a curve at a parameter and compare the result with
 * another method of the same curve, so evaluation and parameter ranges have to agree throughout.
 * Malformed or degenerate input must give a defined result.
 */
#include "host/ge/curve2d.h"
#include "host/ge/curve3d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

void expectPoint(const TsGePoint3d& p, double x, double y, double z, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

// The rational quadratic quarter of the unit circle.
TsGeNurbCurve3d quarterCircle() {
    return TsGeNurbCurve3d(2, TsGeKnotVector({0, 0, 0, 1, 1, 1}), {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                           {1.0, std::sqrt(0.5), 1.0});
}

TEST(GeCurve, SamplesAreEvenInTheParameterWithBothEnds) {
    TsGeLineSeg3d line({0, 0, 0}, {2, 0, 0});
    TsGePoint3dArray pts;
    line.getSamplePoints(17, pts);
    ASSERT_EQ(pts.size(), 17u);
    // Compared exactly: 17 points make 16 steps, and multiples of 1/8 have no rounding error in
    // binary. For i = 5 the point is at 0.625.
    for (int i = 0; i < 17; ++i) EXPECT_EQ(pts[static_cast<size_t>(i)].x, 2.0 * i / 16) << i;
    EXPECT_EQ(pts.back(), TsGePoint3d(2, 0, 0));

    TsGeCircArc3d arc({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, kPi);
    arc.getSamplePoints(3, pts);
    ASSERT_EQ(pts.size(), 3u);
    // Three samples of a half circle fall on the angles 0, 90 and 180 degrees.
    expectPoint(pts[0], 1, 0, 0);
    expectPoint(pts[1], 0, 1, 0);
    expectPoint(pts[2], -1, 0, 0);
    arc.getSamplePoints(1, pts);
    ASSERT_EQ(pts.size(), 1u);
    arc.getSamplePoints(0, pts);
    // Asking for no points empties the array, so the one point from the call before is gone.
    EXPECT_TRUE(pts.empty());
}

TEST(GeCurve, BoxesOfConicsAreTight) {
    struct Case {
        const char* name;
        std::unique_ptr<TsGeCurve3d> curve;
        TsGePoint3d min, max;
    };
    // An ellipse with unit axes u, v and radii a, b reaches sqrt((a*ux)^2 + (b*vx)^2) along x. At
    // 45 degrees the squares of ux and vx are both 0.5, which gives sqrt(2.5), about 1.58. The
    // case passes axes of length sqrt(2), so they must be normalized for this to hold.
    double h = std::sqrt(4.0 * 0.5 + 1.0 * 0.5);  // half-width of a 45-degree ellipse with radii 2 and 1
    Case cases[] = {
        {"quarter arc", std::make_unique<TsGeCircArc3d>(TsGePoint3d(0, 0, 0), TsGeVector3d(0, 0, 1),
                                                        TsGeVector3d(1, 0, 0), 1.0, 0.0, kPi / 2),
         {0, 0, 0}, {1, 1, 0}},
        {"circle", std::make_unique<TsGeCircArc3d>(TsGePoint3d(10, 0, 0), TsGeVector3d(0, 0, 1), 5.0),
         {5, -5, 0}, {15, 5, 0}},
        {"tilted ellipse",
         std::make_unique<TsGeEllipArc3d>(TsGePoint3d(0, 0, 0), TsGeVector3d(1, 1, 0), TsGeVector3d(-1, 1, 0), 2.0, 1.0),
         {-h, -h, 0}, {h, h, 0}},
        {"arc seen edge-on", std::make_unique<TsGeCircArc3d>(TsGePoint3d(0, 0, 0), TsGeVector3d(1, 0, 0), 2.0),
         {0, -2, -2}, {0, 2, 2}},
        {"quarter circle as NURBS", std::make_unique<TsGeNurbCurve3d>(quarterCircle()), {0, 0, 0}, {1, 1, 0}},
    };
    // By reference, because a case owns its curve through a unique_ptr and cannot be copied.
    for (const auto& c : cases) {
        TsGeExtents3d box = c.curve->boundBlock();
        // expectPoint reports failures at its own lines, so the trace is what names the case.
        SCOPED_TRACE(c.name);
        expectPoint(box.minPoint(), c.min.x, c.min.y, c.min.z, 1e-9);
        expectPoint(box.maxPoint(), c.max.x, c.max.y, c.max.z, 1e-9);
    }
    // A bulging NURBS: the box follows the curve, not its control polygon.
    TsGeNurbCurve3d bump(2, TsGeKnotVector({0, 0, 0, 1, 1, 1}), {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}});
    // The height is 2 * 2t(1 - t), which peaks at 1 for t = 0.5, although the middle control point
    // lies at 2.
    EXPECT_NEAR(bump.boundBlock().maxPoint().y, 1.0, 1e-9);
}

TEST(GeCurve, Lengths) {
    EXPECT_DOUBLE_EQ(TsGeLineSeg3d({0, 0, 0}, {3, 4, 0}).length(), 5.0);
    EXPECT_NEAR(TsGeCircArc3d({0, 0, 0}, {0, 0, 1}, 5.0).length(), 10 * kPi, 1e-12);
    TsGeEllipArc3d ellipse({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2.0, 1.0);
    // The perimeter of an ellipse has no elementary formula, so the expected number is written
    // out.
    EXPECT_NEAR(ellipse.length(), 9.688448220547675, 1e-9);
    EXPECT_NEAR(quarterCircle().length(), kPi / 2, 1e-9);
    // The parameter of a polyline grows by 1 per segment whatever its length. From 0.5 to 1.5
    // covers half of the first segment (0.5 of 1) and half of the second (1 of 2).
    EXPECT_NEAR(TsGePolyline3d({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}).length(0.5, 1.5), 0.5 + 1.0, 1e-12);
}

TEST(GeCurve, NurbsEvaluatesOnTheCircleAndKeepsItsDefinition) {
    TsGeNurbCurve3d q = quarterCircle();
    ASSERT_TRUE(q.isValid());
    // Steps of 1/8 are exact in binary, so t reaches 1.0 and the end point is tested too.
    for (double t = 0; t <= 1.0; t += 0.125) {
        TsGePoint3d p = q.evalPoint(t);
        // This holds only because of the weights. With equal weights the middle would be (0.75,
        // 0.75), at a distance of about 1.06.
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12) << t;
        // The derivative is tangent to the circle.
        EXPECT_NEAR(q.evalDeriv(t).dotProduct(p.asVector()), 0.0, 1e-9) << t;
    }
    int degree;
    bool rational, periodic;
    TsGeKnotVector knots;
    TsGePoint3dArray ctrl;
    TsGeDoubleArray weights;
    q.getDefinitionData(degree, rational, periodic, knots, ctrl, weights);
    EXPECT_EQ(degree, 2);
    EXPECT_TRUE(rational);
    EXPECT_FALSE(periodic);
    // Control points + degree + 1, here 3 + 2 + 1.
    EXPECT_EQ(knots.length(), 6);
    EXPECT_EQ(ctrl.size(), 3u);

    // Definitions that do not fit together give a one-point curve, never a crash.
    TsGeNurbCurve3d bad(3, TsGeKnotVector({0, 1}), {{5, 6, 7}});
    // One control point of degree 3 would need 1 + 3 + 1 = 5 knots, and only 2 are given.
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.evalPoint(0.5), TsGePoint3d(5, 6, 7));
    EXPECT_EQ(bad.length(), 0.0);
    TsGeNurbCurve3d badWeights(1, TsGeKnotVector({0, 0, 1, 1}), {{0, 0, 0}, {1, 0, 0}}, {1.0, -1.0});
    // Here the number of knots fits and only the negative weight is at fault. With weights 1 and
    // -1 the denominator is 1 - 2t, which is zero at t = 0.5.
    EXPECT_FALSE(badWeights.isValid());
}

TEST(GeCurve, IsOnGivesTheParameter) {
    TsGeEllipArc3d ellipse({1, 2, 0}, {1, 0, 0}, {0, 1, 0}, 3.0, 1.0, 0.5, 4.0);
    double t = 0;
    EXPECT_TRUE(ellipse.isOn(ellipse.evalPoint(1.25), t));
    EXPECT_NEAR(t, 1.25, 1e-7);
    // The center is not on the curve.
    EXPECT_FALSE(ellipse.isOn(TsGePoint3d(1, 2, 0), t));
    // The arc runs from 0.5 to 4.0, so 0.2 lies before its start.
    EXPECT_FALSE(ellipse.isOn(ellipse.evalPoint(0.2), t));  // on the ellipse but outside the arc

    TsGeCircArc3d arc({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 2.0, kPi / 2, 3 * kPi / 2);
    // The arc covers 90 to 270 degrees. (-2, 0) is at 180 and inside, (2, 0) at 0 and outside.
    EXPECT_TRUE(arc.isOn(TsGePoint3d(-2, 0, 0), t));
    EXPECT_NEAR(t, kPi, 1e-12);
    EXPECT_FALSE(arc.isOn(TsGePoint3d(2, 0, 0), t));

    TsGeNurbCurve3d q = quarterCircle();
    EXPECT_TRUE(q.isOn(q.evalPoint(0.3), t, TsGeTol(1e-6, 1e-6)));
    EXPECT_NEAR(t, 0.3, 1e-6);

    TsGeLineSeg3d line({0, 0, 0}, {4, 0, 0});
    EXPECT_TRUE(line.isOn(TsGePoint3d(1, 0, 0), t));
    // The parameter of a segment runs from 0 to 1 and is not a distance: 1 of 4 units is 0.25.
    EXPECT_DOUBLE_EQ(t, 0.25);
    EXPECT_FALSE(line.isOn(TsGePoint3d(5, 0, 0), t));
}

TEST(GeCurve, SplitCurvesMeetAtTheParameter) {
    std::unique_ptr<TsGeCurve3d> curves[] = {
        std::make_unique<TsGeLineSeg3d>(TsGePoint3d(0, 0, 0), TsGePoint3d(4, 2, 0)),
        std::make_unique<TsGeCircArc3d>(TsGePoint3d(1, 1, 0), TsGeVector3d(0, 0, 1), TsGeVector3d(1, 0, 0), 2.0, 0.0,
                                        kPi),
        std::make_unique<TsGeEllipArc3d>(TsGePoint3d(0, 0, 0), TsGeVector3d(1, 0, 0), TsGeVector3d(0, 1, 0), 3.0, 1.0,
                                         0.0, 5.0),
        std::make_unique<TsGePolyline3d>(TsGePoint3dArray{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}),
        std::make_unique<TsGeNurbCurve3d>(quarterCircle()),
        std::make_unique<TsGeNurbCurve3d>(3, TsGeKnotVector({0, 0, 0, 0, 0.5, 1, 1, 1, 1}),
                                          TsGePoint3dArray{{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 3, 0}, {4, 0, 0}}),
    };
    for (const auto& c : curves) {
        TsGeInterval iv = c->interval();
        // A point inside the range that avoids the inner knots and corners. The polyline, with a
        // range of 2, is cut at 0.6, within its first segment.
        double t = iv.lowerBound() + 0.3 * iv.length();
        // Reused by the calls below, so a split has to reset the piece it does not make. A stale
        // pointer from the first split would fail the checks for a missing piece.
        std::unique_ptr<TsGeCurve3d> before, after;
        c->getSplitCurves(t, before, after);
        ASSERT_TRUE(before && after);
        TsGePoint3d p = c->evalPoint(t);
        expectPoint(before->startPoint(), c->startPoint().x, c->startPoint().y, c->startPoint().z);
        expectPoint(before->endPoint(), p.x, p.y, p.z);
        expectPoint(after->startPoint(), p.x, p.y, p.z);
        expectPoint(after->endPoint(), c->endPoint().x, c->endPoint().y, c->endPoint().z);
        // Together with the matching end points this shows that the pieces neither overlap nor
        // leave a gap.
        EXPECT_NEAR(before->length() + after->length(), c->length(), 1e-8);
        // Every point of a piece lies on the whole curve.
        TsGePoint3dArray pts;
        after->getSamplePoints(9, pts);
        for (const auto& q : pts) EXPECT_TRUE(c->isOn(q, TsGeTol(1e-7, 1e-7)));
        // Outside the open interval one of the pieces is missing.
        c->getSplitCurves(iv.lowerBound(), before, after);
        EXPECT_FALSE(before);
        EXPECT_TRUE(after);
        c->getSplitCurves(iv.upperBound(), before, after);
        EXPECT_TRUE(before);
        EXPECT_FALSE(after);
    }
}

TEST(GeCurve, ProjectedIntersectionWithASegment) {
    const TsGeTol tol(1e-6, 1e-6);
    const TsGeVector3d z = TsGeVector3d::kZAxis;
    TsGePoint3dArray pts;
    // A circle crossing the left edge of a box twice, the circle lifted above the edge's plane.
    TsGeCircArc3d circle({10, 0, 3}, {0, 0, 1}, 5.0);
    circle.projIntersectWith(TsGeLineSeg3d({6, -10, 0}, {6, 10, 0}), z, pts, tol);
    // The line x = 6 passes 4 from the center at x = 10, so with radius 5 the hits are at y = 3
    // and y = -3. Their order is left open, hence the fabs.
    ASSERT_EQ(pts.size(), 2u);
    for (const auto& p : pts) {
        EXPECT_NEAR(p.x, 6.0, 1e-9);
        EXPECT_NEAR(std::fabs(p.y), 3.0, 1e-9);
        EXPECT_NEAR(p.z, 3.0, 1e-12);  // a point of the curve itself
    }
    // A segment that stops short meets it once.
    pts.clear();
    circle.projIntersectWith(TsGeLineSeg3d({6, 0, 0}, {6, 10, 0}), z, pts, tol);
    // The segment covers y from 0 to 10, so the hit at y = -3 falls away.
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].y, 3.0, 1e-9);

    // Emptied before each case so that the count belongs to a single call.
    pts.clear();
    TsGeLineSeg3d({0, 0, 0}, {10, 10, 0}).projIntersectWith(TsGeLineSeg3d({0, 5, 0}, {10, 5, 0}), z, pts, tol);
    ASSERT_EQ(pts.size(), 1u);
    expectPoint(pts[0], 5, 5, 0);

    // Lines on one line meet in the ends of their overlap.
    pts.clear();
    TsGeLineSeg3d({-5, 0, 0}, {5, 0, 0}).projIntersectWith(TsGeLineSeg3d({0, 0, 0}, {10, 0, 0}), z, pts, tol);
    ASSERT_EQ(pts.size(), 2u);
    // The overlap of -5 to 5 and 0 to 10 is 0 to 5.
    expectPoint(pts[0], 0, 0, 0);
    expectPoint(pts[1], 5, 0, 0);

    pts.clear();
    TsGeEllipArc3d ellipse({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4.0, 2.0);
    ellipse.projIntersectWith(TsGeLineSeg3d({-10, 1, 0}, {10, 1, 0}), z, pts, tol);
    ASSERT_EQ(pts.size(), 2u);
    // For y = 1 the equation gives x = sqrt(12) and its negative. Putting the points into the
    // equation avoids depending on their order.
    for (const auto& p : pts) EXPECT_NEAR(p.x * p.x / 16 + p.y * p.y / 4, 1.0, 1e-9);

    pts.clear();
    TsGeNurbCurve3d q = quarterCircle();
    q.projIntersectWith(TsGeLineSeg3d({0.5, -1, 0}, {0.5, 2, 0}), z, pts, tol);
    // The full circle would also be hit at y = -0.87, which the segment reaches, but the quarter
    // has no points below y = 0.
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].y, std::sqrt(0.75), 1e-9);

    pts.clear();
    circle.projIntersectWith(TsGeLineSeg3d({0, 20, 0}, {20, 20, 0}), z, pts, tol);
    // The circle reaches only up to y = 5.
    EXPECT_TRUE(pts.empty());
}

TEST(GeCurve, ArcUnderAMirrorKeepsItsDirection) {
    TsGeCircArc3d arc({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, kPi / 2);
    // Taken before the transform, which changes the arc in place.
    TsGePoint3d mid = arc.evalPoint(kPi / 4);
    TsGeMatrix3d mirror = TsGeMatrix3d::mirroring(TsGePoint3d(0, 0, 0), TsGeVector3d(1, 0, 0));
    arc.transformBy(mirror);
    // The mirror sends x to -x, so the arc now runs clockwise from (-1, 0) to (0, 1). Start and
    // end keep their roles because the normal turns over instead.
    EXPECT_NEAR(arc.normal().z, -1.0, 1e-12);
    expectPoint(arc.startPoint(), -1, 0, 0);
    expectPoint(arc.endPoint(), 0, 1, 0);
    expectPoint(arc.evalPoint((arc.startAng() + arc.endAng()) / 2), -mid.x, mid.y, 0);

    // Rotation and uniform scale: an exact circle again.
    TsGeCircArc3d c({1, 0, 0}, {0, 0, 1}, 1.0);
    c.transformBy(TsGeMatrix3d::scaling(3.0) * TsGeMatrix3d::rotation(0.3, TsGeVector3d::kZAxis));
    // The radius takes the scale factor, and the rotation about z leaves the normal alone.
    EXPECT_NEAR(c.radius(), 3.0, 1e-12);
    EXPECT_NEAR(c.normal().z, 1.0, 1e-12);

    // A mirrored ellipse keeps its points and their order too.
    TsGeEllipArc3d e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2.0, 1.0, 0.2, 1.4);
    TsGePoint3dArray before;
    e.getSamplePoints(5, before);
    e.transformBy(mirror);
    TsGePoint3dArray after;
    e.getSamplePoints(5, after);
    // Points are compared index by index, so a reversed ellipse would fail even with the same
    // shape.
    for (size_t i = 0; i < before.size(); ++i) expectPoint(after[i], -before[i].x, before[i].y, 0);
}

TEST(GeCurve, EllipseFollowsAShear) {
    TsGeEllipArc3d e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2.0, 1.0, 0.3, 2.5);
    TsGeMatrix3d shear;
    shear.entry[0][1] = 0.5;
    TsGePoint3dArray pts;
    e.getSamplePoints(9, pts);
    e.transformBy(shear);
    // The shear sends the perpendicular directions (1, 0) and (0, 1) to (1, 0) and (0.5, 1), which
    // are not perpendicular. The transform therefore has to find new axes and cannot just move the
    // old ones.
    EXPECT_NEAR(e.majorAxis().dotProduct(e.minorAxis()), 0.0, 1e-12);
    TsGePoint3dArray now;
    e.getSamplePoints(9, now);
    // Changing to the new axes only shifts the parameter by a constant, so evenly spaced samples
    // still land on the moved samples one by one.
    for (size_t i = 0; i < pts.size(); ++i) {
        TsGePoint3d moved = pts[i];
        moved.transformBy(shear);
        expectPoint(now[i], moved.x, moved.y, moved.z, 1e-9);
    }
    // A circle under a non-uniform scale, as an ellipse.
    TsGeEllipArc3d c(TsGeCircArc3d({0, 0, 0}, {0, 0, 1}, 1.0));
    c.transformBy(TsGeMatrix3d::scaling(2.0, 1.0, 1.0));
    // Only x is stretched, so one radius becomes 2 and the other stays 1.
    EXPECT_NEAR(c.majorRadius(), 2.0, 1e-12);
    EXPECT_NEAR(c.minorRadius(), 1.0, 1e-12);
}

TEST(GeCurve, ThreePointArc) {
    TsGeCircArc3d arc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    expectPoint(arc.center(), 0, 0, 0);
    EXPECT_NEAR(arc.radius(), 1.0, 1e-12);
    expectPoint(arc.startPoint(), 1, 0, 0);
    expectPoint(arc.endPoint(), -1, 0, 0);
    // The second point given lies halfway along this arc, so the middle angle has to lead back to
    // it.
    expectPoint(arc.evalPoint((arc.startAng() + arc.endAng()) / 2), 0, 1, 0);
    // Clockwise through the points: the normal turns over, the arc still passes the middle point.
    TsGeCircArc3d cw({1, 0, 0}, {0, -1, 0}, {-1, 0, 0});
    EXPECT_NEAR(cw.normal().z, -1.0, 1e-12);
    EXPECT_TRUE(cw.isOn(TsGePoint3d(0, -1, 0)));
    // Collinear points: a degenerate arc, not a crash.
    TsGeCircArc3d flat({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    // No circle passes through three points on a line, and a radius of 0 is how this case shows.
    EXPECT_EQ(flat.radius(), 0.0);
}

TEST(GeCurve2d, PlaneCurvesShareTheSpaceCurves) {
    TsGeCircArc2d cw(TsGePoint2d(0, 0), 1.0, 0.0, kPi / 2, TsGeVector2d::kXAxis, true);
    EXPECT_TRUE(cw.isClockWise());
    // A clockwise arc measures its angles clockwise, so a quarter turn from (1, 0) ends at (0,
    // -1).
    EXPECT_NEAR(cw.endPoint().y, -1.0, 1e-12);
    cw.transformBy(TsGeMatrix2d::mirroring(TsGePoint2d(0, 0), TsGePoint2d(1, 0)));
    // Mirroring across the x axis swaps the sense of rotation, and the end moves from y = -1 to y
    // = 1.
    EXPECT_FALSE(cw.isClockWise());
    EXPECT_NEAR(cw.endPoint().y, 1.0, 1e-12);

    TsGeLineSeg2d line(TsGePoint2d(0, 0), TsGePoint2d(3, 4));
    EXPECT_DOUBLE_EQ(line.length(), 5.0);
    std::unique_ptr<TsGeCurve2d> copy = line.copy();
    copy->transformBy(TsGeMatrix2d::translation(TsGeVector2d(1, 1)));
    // Only the copy was moved, which shows that it shares no points with the original.
    EXPECT_EQ(line.startPoint(), TsGePoint2d(0, 0));
    EXPECT_EQ(copy->startPoint(), TsGePoint2d(1, 1));

    TsGeEllipArc2d e(TsGePoint2d(0, 0), TsGeVector2d(1, 0), TsGeVector2d(0, 1), 2.0, 1.0);
    TsGeExtents2d box = e.boundBlock();
    EXPECT_NEAR(box.minPoint().x, -2.0, 1e-12);
    EXPECT_NEAR(box.maxPoint().y, 1.0, 1e-12);
    TsGePoint2dArray pts;
    TsGeNurbCurve2d n(1, TsGeKnotVector({0, 0, 1, 1}), {TsGePoint2d(0, 0), TsGePoint2d(4, 0)});
    n.getSamplePoints(5, pts);
    ASSERT_EQ(pts.size(), 5u);
    // Five samples make four steps over a length of 4, so the second one is at 1.
    EXPECT_DOUBLE_EQ(pts[1].x, 1.0);
    EXPECT_DOUBLE_EQ(pts[4].x, 4.0);
}

}  // namespace
