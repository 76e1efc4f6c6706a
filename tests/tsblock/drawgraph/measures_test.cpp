/*
 * Checks the measures taken from draw geometry: sample vertices, extents, length, origin, bounding
 * circle and feature. Curves are sampled into 17 vertices, and groups and edges string together
 * the samples of their parts. Bounding circle, position and feature follow from those samples,
 * while length and extents are compared with the exact shape. The later tests call the enclosing
 * circle, the principal components and the shuffle directly, and require results that do not
 * depend on point order or, for the shuffle, on the machine.
 */
#include "tsblock/drawgraph/geometry.h"
#include "tsblock/drawgraph/measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace TSDG;

namespace {

constexpr double kPi = 3.141592653589793;

TEST(GeometryMeasures, PointLineAndCircle) {
    TsDrawPoint point({1, 2, 3});
    EXPECT_EQ(point.vertices().size(), 1u);
    EXPECT_EQ(point.boundingCircle().center(), TsGePoint3d(1, 2, 3));
    EXPECT_EQ(point.boundingRadius(), 0.0);
    EXPECT_EQ(point.length(), 0.0);
    EXPECT_EQ(point.extents().minPoint(), TsGePoint3d(1, 2, 3));
    EXPECT_EQ(point.extents().maxPoint(), TsGePoint3d(1, 2, 3));

    TsDrawLine line({0, 0, 0}, {2, 0, 0});
    EXPECT_EQ(line.length(), 2.0);
    EXPECT_EQ(line.origin(), TsGePoint3d(1, 0, 0));
    // 17 samples with both ends included make 16 equal steps of 2 / 16 = 0.125.
    EXPECT_EQ(line.vertices().size(), 17u);
    EXPECT_NEAR(line.position().x, 1.0, 1e-12);
    EXPECT_NEAR(line.boundingRadius(), 1.0, 1e-12);
    // The variance of the 17 samples x = i/8 about their mean 1 is 0.375.
    EXPECT_NEAR(line.feature().x, 0.375, 1e-12);
    EXPECT_NEAR(line.feature().y, 0.0, 1e-15);
    EXPECT_NEAR(line.feature().z, 0.0, 1e-15);

    TsDrawCircle circle({3, 4, 0}, 5.0, {0, 0, 1});
    EXPECT_NEAR(circle.boundingRadius(), 5.0, 1e-6);
    EXPECT_NEAR(circle.position().distanceTo(TsGePoint3d(3, 4, 0)), 0.0, 1e-6);
    EXPECT_NEAR(circle.feature().z, 0.0, 1e-12);
    EXPECT_GT(circle.feature().y, 1.0);
    EXPECT_NEAR(circle.length(), 10 * kPi, 1e-9);
    EXPECT_EQ(circle.origin(), TsGePoint3d(3, 4, 0));
    // The extents are those of the true circle: 3 - 5 = -2 and 4 + 5 = 9.
    EXPECT_NEAR(circle.extents().minPoint().x, -2.0, 1e-12);
    EXPECT_NEAR(circle.extents().maxPoint().y, 9.0, 1e-12);
}

TEST(GeometryMeasures, VertexCountsOfGroupsAndEdges) {
    TsDrawGroup group;
    auto line = std::make_shared<TsDrawLine>(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
    auto point = std::make_shared<TsDrawPoint>(TsGePoint3d(9, 9, 9));
    group.append(line);
    group.append(point);
    // 17 samples of the line and one point, in the order they were appended: index 16 is the
    // line's end and 17 the point.
    ASSERT_EQ(group.vertices().size(), 18u);
    EXPECT_EQ(group.vertices()[0], TsGePoint3d(0, 0, 0));
    EXPECT_EQ(group.vertices()[16], TsGePoint3d(1, 0, 0));
    EXPECT_EQ(group.vertices()[17], TsGePoint3d(9, 9, 9));
    EXPECT_EQ(group.length(), 1.0);
    // Each member counts once, whatever its number of vertices: (0.5 + 9) / 2 = 4.75.
    EXPECT_EQ(group.origin(), TsGePoint3d(4.75, 4.5, 4.5));  // mean of (0.5,0,0) and (9,9,9)
    EXPECT_EQ(group.extents().maxPoint(), TsGePoint3d(9, 9, 9));

    TsGeLineSeg2d a(TsGePoint2d(0, 0), TsGePoint2d(4, 0));
    TsGeCircArc2d b(TsGePoint2d(0, 0), 2.0);
    TsDrawEdge edge({&a, &b});
    // 17 samples for each curve, so index 16 is the segment's end, lifted from 2D to z = 0.
    ASSERT_EQ(edge.vertices().size(), 34u);
    for (const auto& v : edge.vertices()) EXPECT_EQ(v.z, 0.0);
    EXPECT_EQ(edge.vertices()[16], TsGePoint3d(4, 0, 0));
    // The segment's 4 plus the circumference 2 * pi * 2.
    EXPECT_NEAR(edge.length(), 4.0 + 4 * kPi, 1e-9);
    EXPECT_NEAR(edge.extents().minPoint().x, -2.0, 1e-12);
    EXPECT_NEAR(edge.extents().maxPoint().x, 4.0, 1e-12);
}

TEST(GeometryMeasures, EmptyGroupAndEdgeHaveDefinedValues) {
    TsDrawGroup group;
    TsDrawEdge edge(std::vector<const TsGeCurve2d*>{});
    for (const TsDrawGeometry* g : {static_cast<const TsDrawGeometry*>(&group), static_cast<const TsDrawGeometry*>(&edge)}) {
        EXPECT_TRUE(g->vertices().empty());
        EXPECT_FALSE(g->extents().isValid());
        EXPECT_EQ(g->length(), 0.0);
        EXPECT_EQ(g->origin(), TsGePoint3d(0, 0, 0));
        EXPECT_EQ(g->feature(), TsGeVector3d(0, 0, 0));
        const TsGeCircArc3d def;
        // With nothing to enclose, the bounding circle equals a default-constructed arc, so its
        // radius alone does not tell that the geometry is empty.
        EXPECT_EQ(g->boundingCircle().center(), def.center());
        EXPECT_EQ(g->boundingRadius(), def.radius());
        // A mean over no vertices would be 0 / 0, which is NaN, so the empty case needs its own
        // path.
        EXPECT_FALSE(std::isnan(g->position().x));
    }
}

TEST(GeometryMeasures, EnclosingCircleIsCappedAtThreeHundredThousandVertices) {
    TsDrawGroup many;
    // 17 * 17648 = 300016 vertices, just over the cap.
    for (int i = 0; i < 17648; ++i)
        many.append(std::make_shared<TsDrawLine>(TsGePoint3d(i, 0, 0), TsGePoint3d(i + 1, 1, 0)));
    ASSERT_GT(many.vertices().size(), kEnclosingCirclePointCap);
    const TsGeCircArc3d def;
    // Past the cap the result is the default circle, the same as for empty geometry. It does not
    // enclose the vertices.
    EXPECT_EQ(many.boundingCircle().center(), def.center());
    EXPECT_EQ(many.boundingRadius(), def.radius());

    TsGePoint3dArray atCap(kEnclosingCirclePointCap, TsGePoint3d(1, 1, 1));
    // Exactly at the cap the circle is still computed. Only the last point differs, 2 away from
    // all others, so the radius is 1 only if that point is taken in.
    atCap.back() = TsGePoint3d(3, 1, 1);
    TsGeCircArc3d c;
    EXPECT_TRUE(minimalEnclosingCircle(atCap, c));
    EXPECT_NEAR(c.radius(), 1.0, 1e-12);
}

TEST(GeometryMeasures, PlanarInputGivesTheSameCircleInAnyOrder) {
    // Points in a tilted plane; the circle must not depend on their order.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> d(-10, 10);
    TsGeMatrix3d tilt = TsGeMatrix3d::rotation(0.7, TsGeVector3d(1, 2, 0.5)) *
                        TsGeMatrix3d::translation(TsGeVector3d(3, -2, 5));
    TsGePoint3dArray pts;
    for (int i = 0; i < 60; ++i) {
        // The order in which the two arguments draw from the generator is not fixed by the
        // language, so the points can differ between compilers. The checks below therefore use no
        // particular coordinates.
        TsGePoint3d p(d(gen), d(gen) * 0.5, 0.0);
        pts.push_back(p.transformBy(tilt));
    }
    TsGeCircArc3d first;
    ASSERT_TRUE(minimalEnclosingCircle(pts, first));
    for (const auto& p : pts) EXPECT_LE(p.distanceTo(first.center()), first.radius() + 1e-6);
    // At least two points lie on the circle of a smallest enclosing circle.
    int onCircle = 0;
    for (const auto& p : pts) onCircle += std::fabs(p.distanceTo(first.center()) - first.radius()) < 1e-6;
    // A smallest circle is held either by two points at the ends of a diameter or by three or more
    // points on its rim; with fewer it could shrink.
    EXPECT_GE(onCircle, 2);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(pts.begin(), pts.end(), gen);
        TsGeCircArc3d c;
        ASSERT_TRUE(minimalEnclosingCircle(pts, c));
        EXPECT_NEAR(c.radius(), first.radius(), 1e-6);
        EXPECT_NEAR(c.center().distanceTo(first.center()), 0.0, 1e-5);
    }
    // The feature of planar points has a zero smallest component, whatever the order.
    TsGeVector3d f = principalComponents(pts);
    // The components come sorted from largest to smallest, so the flat direction of the tilted
    // plane shows up in z whatever way the plane faces.
    EXPECT_NEAR(f.z, 0.0, 1e-9);
    EXPECT_GE(f.x, f.y);
    EXPECT_GE(f.y, f.z);
}

TEST(GeometryMeasures, PointsInSpaceAreEnclosedBySpheres) {
    // Four alternate corners of a cube of side 2 about the origin, each at distance sqrt(3), and
    // the centre itself. They share no plane, so the result's centre and radius describe a sphere.
    TsGePoint3dArray tetra{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {0, 0, 0}};
    TsGeCircArc3d c;
    ASSERT_TRUE(minimalEnclosingCircle(tetra, c));
    EXPECT_NEAR(c.radius(), std::sqrt(3.0), 1e-9);
    for (const auto& p : tetra) EXPECT_LE(p.distanceTo(c.center()), c.radius() + 1e-6);
}

TEST(GeometryMeasures, ShuffleIsFixed) {
    TsGePoint3dArray a;
    for (int i = 0; i < 6; ++i) a.emplace_back(i, 0, 0);
    deterministicShuffle(a, kEnclosingCircleSeed);
    std::vector<double> order;
    for (const auto& p : a) order.push_back(p.x);
    TsGePoint3dArray b;
    for (int i = 0; i < 6; ++i) b.emplace_back(i, 0, 0);
    // Equal input and an equal seed must give an equal order, with no state carried over from the
    // first call.
    deterministicShuffle(b, kEnclosingCircleSeed);
    EXPECT_EQ(a, b);
    // The same permutation on every machine: MT19937 and a fixed mapping to indices.
    EXPECT_EQ(order, (std::vector<double>{4, 0, 3, 1, 5, 2}));
}

}  // namespace
