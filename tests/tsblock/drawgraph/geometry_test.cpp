/*
 * Tests how draw geometry is built, copied, moved, cached and handed to a renderer. One helper
 * returns a sample of each kind in type code order; another is a renderer that turns its calls
 * into text, so that a test can compare what render passed on. Derived properties such as extents
 * and vertices are computed on first request and then kept, which the tests follow through a
 * compute counter and object addresses. Clones start with an empty cache and no owner; a group's
 * clone shares its members, while a leaf's clone has its own data.
 */
#include "tsblock/drawgraph/geometry.h"
#include "tsblock/drawgraph/measures.h"
#include "tsblock/drawgraph/shape_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace TSDG;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Writes what each renderer call received.
class LogRenderer : public TsDrawGeometryRenderer {
public:
    // One entry per call, with the kind as its first word; the render test cuts the kinds out at
    // the first space.
    std::vector<std::string> log;
    TsGePoint3dArray lastPoints;
    void line(const TsGePoint3d& a, const TsGePoint3d& b) override { log.push_back("line " + p(a) + " " + p(b)); }
    void polyline(const TsGePoint3dArray&) override { log.push_back("polyline"); }
    void circle(const TsGePoint3d& c, double r, const TsGeVector3d&) override {
        log.push_back("circle " + p(c) + " " + std::to_string(r));
    }
    void circularArc(const TsGePoint3d& c, double r, const TsGeVector3d&, const TsGeVector3d&, double s,
                     double e) override {
        log.push_back("arc " + p(c) + " " + std::to_string(r) + " " + std::to_string(s) + " " + std::to_string(e));
    }
    void ellipse(const TsGePoint3d& c, const TsGeVector3d&, const TsGeVector3d&, double, double) override {
        log.push_back("ellipse " + p(c));
    }
    void ellipticalArc(const TsGePoint3d& c, const TsGeVector3d&, const TsGeVector3d&, double, double, double,
                       double) override {
        log.push_back("ellipticalArc " + p(c));
    }
    void nurbCurve(int degree, const TsGeKnotVector& knots, const TsGePoint3dArray& ctrl, const TsGeDoubleArray& w,
                   bool periodic) override {
        log.push_back("nurbs " + std::to_string(degree) + " " + std::to_string(knots.length()) + " " +
                      std::to_string(ctrl.size()) + " " + std::to_string(w.size()) + (periodic ? " periodic" : ""));
    }
    void text(const TsGePoint3dArray& corners, const TsGeVector3d&, const TsString& s, const TsGiTextStyle*) override {
        lastPoints = corners;
        log.push_back("text " + s.toUtf8());
    }
    void point(const TsGePoint3d& q) override { log.push_back("point " + p(q)); }
    void edge(const TsGeCurve2dList& curves) override { log.push_back("edge " + std::to_string(curves.size())); }

private:
    static std::string p(const TsGePoint3d& q) {
        return "(" + std::to_string(q.x) + "," + std::to_string(q.y) + "," + std::to_string(q.z) + ")";
    }
};

// Three control points of degree 2 need 3 + 2 + 1 = 6 knots. No weights are passed, so a renderer
// sees a weight count of 0.
TsGeNurbCurve3d simpleNurbs() {
    return TsGeNurbCurve3d(2, TsGeKnotVector({0, 0, 0, 1, 1, 1}), {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}});
}

// Starts with an empty group, code 0, and goes up by type code; KindCodes and the render test
// depend on this order. The segment is a local that dies on return, which works because TsDrawEdge
// copies the curves it is given.
std::vector<TsDrawGeometryPtr> oneOfEach() {
    TsGeLineSeg2d seg(TsGePoint2d(0, 0), TsGePoint2d(1, 0));
    auto text = std::make_shared<TsDrawText>(TsGePoint3dArray{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}},
                                             TsGeVector3d(1, 0, 0), TsString("A"), nullptr);
    return {std::make_shared<TsDrawGroup>(),
            std::make_shared<TsDrawLine>(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0)),
            std::make_shared<TsDrawCircle>(TsGePoint3d(0, 0, 0), 1.0, TsGeVector3d(0, 0, 1)),
            std::make_shared<TsDrawCircularArc>(TsGePoint3d(0, 0, 0), 1.0, TsGeVector3d(0, 0, 1),
                                                TsGeVector3d(1, 0, 0), 1.0),
            std::make_shared<TsDrawEllipse>(TsGePoint3d(0, 0, 0), TsGeVector3d(0, 0, 1), 2.0, 1.0, 0.0),
            std::make_shared<TsDrawEllipticalArc>(TsGePoint3d(0, 0, 0), TsGeVector3d(0, 0, 1), 2.0, 1.0, 0.0, 1.0, 0.0),
            std::make_shared<TsDrawPoint>(TsGePoint3d(1, 2, 3)),
            std::make_shared<TsDrawNurbCurve>(simpleNurbs()),
            std::make_shared<TsDrawEdge>(std::vector<const TsGeCurve2d*>{&seg}),
            text};
}

TEST(DrawGeometry, KindCodes) {
    std::vector<int> codes;
    for (const auto& g : oneOfEach()) codes.push_back(g->typeCodeOf());
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 4, 8, 16, 32, 64, 128, 256}));
    for (int c : codes) EXPECT_TRUE(isKnownGeometryCode(c));
    // Codes above zero are single bits, so 3 (1 and 2 together) is no kind, and 512 lies past the
    // last one, 256.
    EXPECT_FALSE(isKnownGeometryCode(3));
    EXPECT_FALSE(isKnownGeometryCode(512));
}

TEST(DrawGeometry, PropertiesAreComputedOnceAndKept) {
    TsDrawLine line({0, 0, 0}, {2, 0, 0});
    // Kept as an address: the second call must return the same stored object while the count stays
    // at 1.
    const TsGeExtents3d* e1 = &line.extents();
    EXPECT_EQ(line.computeCount(), 1);
    EXPECT_EQ(&line.extents(), e1);
    EXPECT_EQ(line.computeCount(), 1);
    // The incarnation reads the bounding circle (which reads the vertices) and the feature, once each.
    line.incarnation();
    int afterFirst = line.computeCount();
    EXPECT_EQ(afterFirst, 5);  // extents, vertices, bounding circle, feature, incarnation
    EXPECT_EQ(line.incarnation(), line.incarnation());
    EXPECT_EQ(&line.vertices(), &line.vertices());
    EXPECT_EQ(line.computeCount(), afterFirst);
}

TEST(DrawGeometry, ConcurrentReadersSeeOneValue) {
    auto g = std::make_shared<TsDrawCircle>(TsGePoint3d(1, 2, 3), 4.0, TsGeVector3d(0, 0, 1));
    std::vector<const TsGePoint3dArray*> seen(8);
    std::vector<std::uint64_t> codes(8);
    std::vector<std::thread> threads;
    // Nothing has been read from the circle yet, so the threads compete for the first computation.
    // The index is captured by value because the loop changes it, and each thread writes its own
    // slots, so the result vectors need no lock.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            seen[i] = &g->vertices();
            codes[i] = g->code() ^ g->incarnation();
        });
    for (auto& t : threads) t.join();
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(codes[i], codes[0]);
    }
}

TEST(DrawGeometry, CloneOfAGroupSharesItsMembersAndHasNoOwner) {
    auto line = std::make_shared<TsDrawLine>(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
    TsDrawGroup group;
    group.append(line);
    auto* fakeNode = reinterpret_cast<const TsDrawGraphNode*>(&group);  // any address serves as an owner
    group.setOwner(fakeNode);
    line->setOwner(fakeNode);
    // Fills the cache of the source, so that the zero count on the clone shows that cached values
    // are not carried over.
    group.extents();

    auto copy = group.clone();
    EXPECT_EQ(copy->owner(), nullptr);
    EXPECT_EQ(group.owner(), fakeNode);
    auto& cg = static_cast<TsDrawGroup&>(*copy);
    ASSERT_EQ(cg.members().size(), 1u);
    EXPECT_EQ(cg.members()[0].get(), line.get());
    EXPECT_EQ(cg.computeCount(), 0);  // nothing cached in a clone
    // Moving the clone moves the shared line from x 0 to 5, so the source group's geometry changes
    // as well. The leaf's clone below holds its own curve: it goes on to 6 while the line stays at
    // 5.
    cg.transformBy(TsGeMatrix3d::translation(TsGeVector3d(5, 0, 0)));
    EXPECT_EQ(line->curve().startPoint(), TsGePoint3d(5, 0, 0));  // one member for both groups

    // Clones of leaves copy the held data.
    auto lineCopy = line->clone();
    lineCopy->transformBy(TsGeMatrix3d::translation(TsGeVector3d(1, 0, 0)));
    EXPECT_EQ(line->curve().startPoint(), TsGePoint3d(5, 0, 0));
    EXPECT_EQ(static_cast<TsDrawLine&>(*lineCopy).curve().startPoint(), TsGePoint3d(6, 0, 0));
    EXPECT_EQ(lineCopy->owner(), nullptr);
}

TEST(DrawGeometry, RenderCallsOneOperationPerKindAndGroupsInOrder) {
    TsDrawGroup group;
    for (const auto& g : oneOfEach()) group.append(g);
    LogRenderer r;
    group.render(r);
    std::vector<std::string> kinds;
    for (const auto& l : r.log) kinds.push_back(l.substr(0, l.find(' ')));
    // Ten members give nine entries, because the empty group at the front makes no call of its
    // own.
    EXPECT_EQ(kinds, (std::vector<std::string>{"line", "circle", "arc", "ellipse", "ellipticalArc", "point", "nurbs",
                                               "edge", "text"}));
    EXPECT_EQ(r.log[6], "nurbs 2 6 3 0");
    EXPECT_EQ(r.lastPoints.size(), 5u);

    LogRenderer empty;
    TsDrawGroup().render(empty);
    EXPECT_TRUE(empty.log.empty());
}

TEST(DrawGeometry, TextMovesItsBoxButNotItsDirection) {
    TsDrawText text({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, TsGeVector3d(1, 0, 0), TsString("T"), nullptr);
    text.transformBy(TsGeMatrix3d::rotation(kPi / 2, TsGeVector3d::kZAxis));
    // The quarter turn takes corner 1 from (2,0,0) to (0,2,0).
    EXPECT_NEAR(text.box().controlPointAt(1).y, 2.0, 1e-12);
    EXPECT_EQ(text.direction(), TsGeVector3d(1, 0, 0));
}

TEST(DrawGeometry, EllipseTiltStartsFromThePerpendicularOfTheNormal) {
    TsDrawEllipse e({1, 1, 0}, {0, 0, 1}, 3.0, 1.0, 0.0);
    EXPECT_NEAR(e.curve().majorAxis().x, TsGeVector3d::kZAxis.perpVector().x, 1e-15);
    EXPECT_NEAR(e.curve().majorAxis().y, TsGeVector3d::kZAxis.perpVector().y, 1e-15);
    EXPECT_EQ(e.curve().startAng(), 0.0);
    EXPECT_EQ(e.curve().endAng(), kTwoPi);
    // The last argument is the tilt, after the start and end angles. Turning the x axis by pi/2
    // about z puts the major axis on y, and z cross y puts the minor axis on -x.
    TsDrawEllipticalArc tilted({0, 0, 0}, {0, 0, 1}, 3.0, 1.0, 0.0, 1.0, kPi / 2);
    EXPECT_NEAR(tilted.curve().majorAxis().y, 1.0, 1e-15);
    EXPECT_NEAR(tilted.curve().minorAxis().x, -1.0, 1e-15);
}

TEST(DrawGeometry, ArcStartsOnItsReferenceVector) {
    TsDrawCircularArc arc({0, 0, 0}, 2.0, {0, 0, 1}, {0, 1, 0}, kPi / 2);
    EXPECT_EQ(arc.curve().startAng(), 0.0);
    EXPECT_EQ(arc.curve().endAng(), kPi / 2);
    // Angle 0 lies on the reference vector, so the start is 2 * (0,1) = (0,2). A quarter turn
    // counter-clockwise leads to (-2,0).
    EXPECT_NEAR(arc.curve().startPoint().y, 2.0, 1e-12);
    EXPECT_NEAR(arc.curve().endPoint().x, -2.0, 1e-12);
    // The circle through three points.
    TsDrawCircle c({1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    EXPECT_NEAR(c.curve().radius(), 1.0, 1e-12);
    EXPECT_TRUE(c.curve().isClosed());
}

TEST(DrawGeometry, TextBoxCorners) {
    TsGePoint3dArray corners;
    textBoxCorners({1, 1, 0}, {0, 0, 1}, {2, 0, 0}, 0.0, TsGeVector2d(4, 2), corners);
    ASSERT_EQ(corners.size(), 4u);
    // The direction vector has length 2 but gives just the heading: corner 1 is at x = 1 + 4 = 5,
    // not 1 + 2 * 4 = 9.
    EXPECT_EQ(corners[1], TsGePoint3d(5, 1, 0));
    EXPECT_EQ(corners[2], TsGePoint3d(5, 3, 0));
    EXPECT_EQ(corners[3], TsGePoint3d(1, 3, 0));
    corners.clear();
    // A zero size collapses the box onto its position, whatever the angle of 0.3 would do to a
    // real box.
    textBoxCorners({1, 1, 0}, {0, 0, 1}, {2, 0, 0}, 0.3, TsGeVector2d(0, 0), corners);
    for (const auto& p : corners) EXPECT_EQ(p, TsGePoint3d(1, 1, 0));
}

TEST(DrawGeometry, EdgeCopiesTheCurvesAndMovesThemInThePlane) {
    TsGeLineSeg2d seg(TsGePoint2d(0, 0), TsGePoint2d(1, 0));
    TsDrawEdge edge({&seg, nullptr});
    edge.transformBy(TsGeMatrix3d::translation(TsGeVector3d(2, 3, 7)));
    EXPECT_EQ(seg.startPoint(), TsGePoint2d(0, 0));  // the caller's curve is untouched
    EXPECT_EQ(edge.curves()[0]->startPoint(), TsGePoint2d(2, 3));
    EXPECT_EQ(edge.curves()[1], nullptr);
    // The 17 points come from the one real curve; the null entry keeps its place in the list but
    // adds none.
    EXPECT_EQ(edge.vertices().size(), 17u);
}

}  // namespace
