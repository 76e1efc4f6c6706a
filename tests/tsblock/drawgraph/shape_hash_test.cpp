/*
 * These tests pin down the two hashes of a shape: code(), which depends on place and size, and
 * incarnation(), which does not. They start with the quantising of one double and the step that
 * combines two hashes, go on to whole shapes and groups, and end with fixed values that are
 * rebuilt from the same small functions. Equal hashes are demanded where two descriptions mean one
 * shape, different ones where a kind, a path or an order differs.
 */
#include "tsblock/drawgraph/geometry.h"
#include "tsblock/drawgraph/measures.h"
#include "tsblock/drawgraph/shape_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TSDG;

namespace {

// The 64-bit FNV-1a hash of the integer 0. Doubles that quantise to zero must land on it too.
constexpr std::uint64_t kHashOfZero = 0xa8c7f832281a39c5ULL;

TEST(ShapeHash, QuantisationOfDoubles) {
    EXPECT_EQ(kHashPrecisionLevel, 6);
    EXPECT_EQ(fnv1a64Of64(0), kHashOfZero);
    // The quantum is 1e-6, but this is not rounding to nearest: 0.88e-6 still counts as 0 and
    // 0.9e-6 already as one quantum, while 1.5e-6 stays at one. Negative numbers mirror this, as
    // -0.95e-6 joins -1e-6.
    struct Case {
        double a, b;
        bool same;
    } cases[] = {
        {0.0, -0.0, true},      {0.0, 1e-9, true},       {0.0, -1e-8, true},     {0.9e-6, 1e-6, true},
        {1.5e-6, 1e-6, true},   {0.88e-6, 0.0, true},    {-0.95e-6, -1e-6, true}, {-1e-6, 1e-6, false},
        {1e-6, 2e-6, false},    {12.3456781, 12.3456788, true}, {12.345678, 12.345679, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hashRoundedDouble(c.a) == hashRoundedDouble(c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(hashRoundedDouble(0.0), kHashOfZero);
    EXPECT_EQ(hashRoundedDouble(-0.0), kHashOfZero);
    // NaN is hashed (as a negative number would be), never a crash.
    EXPECT_EQ(hashRoundedDouble(std::numeric_limits<double>::quiet_NaN()),
              hashRoundedDouble(std::numeric_limits<double>::quiet_NaN()));
}

TEST(ShapeHash, CombiningSteps) {
    EXPECT_EQ(hashCombine(0, 0), 0x9e3779b9ULL);
    std::uint64_t s = 0x1234;
    // With s = 0x1234 the bracket adds up to 0x9e3c0b4b, and the exclusive or with s gives
    // 0x9e3c197f. The seed is shifted and the value is not, so swapping the arguments changes the
    // result.
    EXPECT_EQ(hashCombine(s, 5), s ^ (5 + 0x9e3779b9ULL + (s << 6) + (s >> 2)));
    EXPECT_EQ(hashPoint(1, 2, 3),
              hashCombine(hashCombine(hashRoundedDouble(1), hashRoundedDouble(2)), hashRoundedDouble(3)));
    // The seeded form combines the seed with the finished hash of the point; it does not fold the
    // three coordinates into the seed one by one.
    EXPECT_EQ(hashPoint(7, TsGePoint3d(1, 2, 3)), hashCombine(7, hashPoint(1, 2, 3)));
    const char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(fnv1a64(abc, 3), 0xe71fa2190541574bULL);  // the published FNV-1a value of "abc"
    // A 32-bit value is hashed as four bytes, lowest first. The length is passed because the zero
    // bytes would end a C string.
    EXPECT_EQ(fnv1a64Of32(1), fnv1a64("\x01\0\0\0", 4));
}

TEST(ShapeHash, LinesAndArcsHashAlikeEitherWayRound) {
    TsDrawLine ab({1, 2, 3}, {4, 5, 6}), ba({4, 5, 6}, {1, 2, 3});
    EXPECT_EQ(ab.code(), ba.code());
    // Ends cut to the same multiples of the quantum.
    TsDrawLine near({1.0000004, 2, 3}, {4, 5, 6.0000008});
    // 1.0000004 and 6.0000008 are 1000000.4 and 6000000.8 quanta, and both fall back to the whole
    // number below. The 1.000002 that follows is two quanta away and must differ.
    EXPECT_EQ(near.code(), ab.code());
    TsDrawLine other({1.000002, 2, 3}, {4, 5, 6});
    EXPECT_NE(other.code(), ab.code());

    TsDrawCircularArc fwd({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}), back({-1, 0, 0}, {0, 1, 0}, {1, 0, 0});
    EXPECT_EQ(fwd.code(), back.code());
    TsDrawCircularArc lower({1, 0, 0}, {0, -1, 0}, {-1, 0, 0});
    // Both half circles share their end points, so only the middle point can tell the upper one
    // from the lower.
    EXPECT_NE(fwd.code(), lower.code());

    // At parameter t the second curve is at (2 cos t, -sin t). Its start at -2.0 is therefore the
    // first curve's end at 2.0, and its end at -0.5 the first curve's start at 0.5.
    TsDrawEllipticalArc e1({0, 0, 0}, {0, 0, 1}, 2.0, 1.0, 0.5, 2.0, 0.0);
    // The same points run backwards: the minor axis turned over.
    TsDrawEllipticalArc e2(TsGeEllipArc3d({0, 0, 0}, {1, 0, 0}, {0, -1, 0}, 2.0, 1.0, -2.0, -0.5));
    EXPECT_NEAR(e1.curve().startPoint().distanceTo(e2.curve().endPoint()), 0.0, 1e-12);
    EXPECT_EQ(e1.code(), e2.code());
}

TEST(ShapeHash, KindsBuiltFromTheSameNumbersHashApart) {
    TsGePoint3d c(1, 2, 0);
    // Circle, full arc and ellipse with equal radii trace one curve, and the line and the degree-1
    // curve one segment. Only the kind mixed into the code can separate them.
    TsDrawCircle circle(c, 3.0, {0, 0, 1});
    TsDrawCircularArc fullArc(c, 3.0, {0, 0, 1}, {1, 0, 0}, 6.283185307179586);
    TsDrawEllipse ellipse(c, {0, 0, 1}, 3.0, 3.0, 0.0);
    TsDrawLine line({0, 0, 0}, {2, 0, 0});
    TsDrawNurbCurve nurbs(TsGeNurbCurve3d(1, TsGeKnotVector({0, 0, 1, 1}), {{0, 0, 0}, {2, 0, 0}}));
    TsDrawPoint point(c);
    std::uint64_t codes[] = {circle.code(), fullArc.code(), ellipse.code(), line.code(), nurbs.code(), point.code()};
    for (size_t i = 0; i < std::size(codes); ++i)
        for (size_t j = i + 1; j < std::size(codes); ++j) EXPECT_NE(codes[i], codes[j]) << i << " " << j;
    // The same shape as the same kind: equal.
    EXPECT_EQ(TsDrawCircle(c, 3.0, {0, 0, 1}).code(), circle.code());
    EXPECT_NE(circle.incarnation(), ellipse.incarnation());
}

TEST(ShapeHash, GroupsFoldTheirMembersCodes) {
    TsDrawGroup empty;
    EXPECT_EQ(empty.code(), 0u);

    auto a = std::make_shared<TsDrawLine>(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
    auto b = std::make_shared<TsDrawPoint>(TsGePoint3d(5, 5, 5));
    TsDrawGroup one;
    one.append(a);
    // A single member's code is taken as it is. Starting the fold from 0 would give hashCombine(0,
    // code), which is a different number.
    EXPECT_EQ(one.code(), a->code());
    TsDrawGroup two;
    two.append(a);
    two.append(b);
    EXPECT_EQ(two.code(), hashCombine(a->code(), b->code()));
    TsDrawGroup swapped;
    swapped.append(b);
    swapped.append(a);
    EXPECT_NE(swapped.code(), two.code());  // member order counts
    // A nested group enters with its own folded code.
    auto inner = std::make_shared<TsDrawGroup>(two);
    TsDrawGroup outer;
    outer.append(inner);
    // Since a lone member passes through unchanged, wrapping a group in another group does not
    // show in the code.
    EXPECT_EQ(outer.code(), two.code());
}

TEST(ShapeHash, IncarnationIgnoresPlaceAndSize) {
    EXPECT_EQ(TsDrawPoint({3, 4, 5}).incarnation(), hashCombine(fnv1a64Of32(32), hashPoint(0, 0, 0)));
    // The second line is four times as long, 8 against 2, and lies elsewhere; the circles below
    // have radii 20 and 5, the same factor.
    TsDrawLine small({0, 0, 0}, {2, 0, 0}), big({100, 50, 0}, {108, 50, 0});
    EXPECT_EQ(small.incarnation(), big.incarnation());
    EXPECT_NE(small.code(), big.code());
    TsDrawCircle c1({0, 0, 0}, 5.0, {0, 0, 1}), c2({64, -32, 16}, 20.0, {0, 0, 1});
    EXPECT_EQ(c1.incarnation(), c2.incarnation());
    // The empty group: a defined value, no NaN inside.
    TsDrawGroup empty;
    EXPECT_EQ(empty.incarnation(), hashCombine(fnv1a64Of32(0), hashPoint(0, 0, 0)));
}

// Fixed values: the hashes are the same on every machine and every run.
TEST(ShapeHash, GoldenValues) {
    TsDrawLine line({0, 0, 0}, {2, 1, 0});
    TsDrawCircle circle({1, 2, 3}, 4.5, {0, 0, 1});
    TsDrawCircularArc arc({0, 0, 0}, 2.0, {0, 0, 1}, {1, 0, 0}, 1.5);
    TsDrawNurbCurve nurbs(TsGeNurbCurve3d(2, TsGeKnotVector({0, 0, 0, 1, 1, 1}), {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}));
    // A change to the quantum, the fold order or a kind number moves these constants, even where
    // the tests above still pass.
    EXPECT_EQ(line.code(), 0xfa884134c769d734ULL);
    EXPECT_EQ(circle.code(), 0x66a7e245b0d8b7d4ULL);
    EXPECT_EQ(arc.code(), 0x9a95635a2ca00fa8ULL);
    EXPECT_EQ(nurbs.code(), 0xd4f2da0048895df0ULL);
    EXPECT_EQ(line.incarnation(), 0x80f0211b7f020bdbULL);
    EXPECT_EQ(circle.incarnation(), 0x96f533e73be360baULL);
    EXPECT_EQ(arc.incarnation(), 0xf4e4c0ecd2e565adULL);
    EXPECT_EQ(nurbs.incarnation(), 0x14ad9c1827130784ULL);
    // The line's and the circle's code from the building blocks.
    std::uint64_t a = hashPoint(0, 0, 0), b = hashPoint(2, 1, 0);
    // Adding the combinations of both orders makes the line's code independent of direction. The
    // unsigned sum may wrap, which is well defined.
    std::uint64_t sum = hashCombine(a, b) + hashCombine(b, a);
    EXPECT_EQ(line.code(), hashCombine(fnv1a64Of32(1), fnv1a64Of64(sum)));
    // Kind number 2, centre and radius are folded in that order; the normal has no part in this
    // value.
    EXPECT_EQ(circle.code(), hashCombine(hashCombine(fnv1a64Of32(2), hashPoint(1, 2, 3)), hashRoundedDouble(4.5)));
}

}  // namespace
