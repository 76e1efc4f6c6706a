// Entities under transforms, block reference transforms, exploding and attributes.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Checks what a matrix does to arcs, ellipses, polylines, text, block references and attributes,
// applied in place or through a transformed copy, and what exploding yields. Expected points are
// worked out by hand or by applying the same matrix to points sampled beforehand, because
// transformBy changes the entity itself. Tests that need block definitions build them in a
// database of their own. Transformed copies and the results of explode arrive as raw pointers
// outside a database, so the tests own them.
constexpr double kPi = 3.14159265358979323846;
const TsGeTol kTol(1e-9, 1e-9);

void expectPoint(const TsGePoint3d& a, const TsGePoint3d& b) {
    EXPECT_TRUE(a.isEqualTo(b, kTol)) << "(" << a.x << "," << a.y << "," << a.z << ") vs (" << b.x << "," << b.y << ","
                                      << b.z << ")";
}

// The plane passes through the origin with X as its normal, so (x, y, z) goes to (-x, y, z) and
// handedness flips.
TsGeMatrix3d mirrorX() { return TsGeMatrix3d::mirroring(TsGePoint3d::kOrigin, TsGeVector3d::kXAxis); }

}  // namespace

TEST(DbEntity, ArcsKeepTheirPointsUnderAMirror) {
    TsDbArc arc(TsGePoint3d(1, 0, 0), TsGeVector3d::kZAxis, 2.0, 0.0, kPi / 2);
    // Kept before the transform: (3, 0, 0) and (1, 2, 0).
    TsGePoint3d s = arc.startPoint(), e = arc.endPoint();
    ASSERT_EQ(arc.transformBy(mirrorX()), Tsro::eOk);
    // The mirrored arc covers the mirrored points and still turns counter-clockwise about +Z.
    EXPECT_TRUE(arc.normal().isEqualTo(TsGeVector3d::kZAxis));
    expectPoint(arc.center(), TsGePoint3d(-1, 0, 0));
    // Start and end change places. The mirror sends (3, 0, 0) to (-3, 0, 0) and (1, 2, 0) to (-1,
    // 2, 0); counter-clockwise about the new centre, the quarter runs from the second, at 90
    // degrees, to the first, at 180.
    expectPoint(arc.startPoint(), TsGePoint3d(-e.x, e.y, e.z));
    expectPoint(arc.endPoint(), TsGePoint3d(-s.x, s.y, s.z));
    EXPECT_NEAR(arc.radius(), 2.0, 1e-12);
    // A non-uniform scale cannot keep an arc an arc; its copy becomes an elliptical arc.
    EXPECT_EQ(arc.transformBy(TsGeMatrix3d::scaling(2, 1, 1)), Tsro::eCannotScaleNonUniformly);
    TsDbEntity* copy = nullptr;
    ASSERT_EQ(arc.getTransformedCopy(TsGeMatrix3d::scaling(2, 1, 1), copy), Tsro::eOk);
    std::unique_ptr<TsDbEntity> owned(copy);
    auto* el = TsDbEllipse::cast(copy);
    ASSERT_NE(el, nullptr);
    // The arc is the mirrored one: its start (-1, 2, 0) goes to (-2, 2, 0) and its end (-3, 0, 0)
    // to (-6, 0, 0).
    expectPoint(el->pointAtParam(el->startParam()), TsGePoint3d(2 * arc.startPoint().x, arc.startPoint().y, 0));
    expectPoint(el->pointAtParam(el->endParam()), TsGePoint3d(2 * arc.endPoint().x, arc.endPoint().y, 0));
}

// A stretch can leave the images of the two axes no longer perpendicular. In the first case the
// major axis (3, 1, 0) becomes (3, 3, 0) and the minor axis (-0.4, 1.2, 0) becomes (-0.4, 3.6, 0),
// with a dot product of 9.6. New axes must therefore be derived, not just transformed.
TEST(DbEntity, EllipsesFollowAnyAffineTransform) {
    struct Case {
        TsGeMatrix3d x;
    } cases[] = {{TsGeMatrix3d::scaling(1, 3, 1)},
                 {TsGeMatrix3d::rotation(0.7, TsGeVector3d::kZAxis) * TsGeMatrix3d::scaling(2, 0.5, 1)},
                 {mirrorX()},
                 {TsGeMatrix3d::translation(TsGeVector3d(5, 6, 7)) * TsGeMatrix3d::scaling(-1.5)}};
    for (const Case& c : cases) {
        TsDbEllipse e(TsGePoint3d(1, 2, 0), TsGeVector3d::kZAxis, TsGeVector3d(3, 1, 0), 0.4, 0.3, 2.2);
        std::vector<TsGePoint3d> before;
        // 0.3 and 2.2 are the ellipse's own end parameters, so the first and last samples are its
        // transformed ends.
        for (double t : {0.3, 1.0, 2.2}) before.push_back(e.pointAtParam(t).transformBy(c.x));
        TsGePoint3d start = before.front(), end = before.back();
        ASSERT_EQ(e.transformBy(c.x), Tsro::eOk);
        EXPECT_LE(e.radiusRatio(), 1.0);
        // Unlike the arc above, the start stays the image of the start, under the mirror too.
        expectPoint(e.pointAtParam(e.startParam()), start);
        expectPoint(e.pointAtParam(e.endParam()), end);
        // Every transformed point lies on the new ellipse.
        TsGeVector3d u = e.majorAxis(), v = e.minorAxis();
        for (const TsGePoint3d& p : before) {
            TsGeVector3d d = p - e.center();
            // The point's coordinates measured in axis lengths. At parameter t they are cos t and
            // sin t, so their squares sum to 1 whatever parameter the point has on the new
            // ellipse.
            double a = d.dotProduct(u) / u.lengthSqrd(), b = d.dotProduct(v) / v.lengthSqrd();
            EXPECT_NEAR(a * a + b * b, 1.0, 1e-9);
        }
    }
}

TEST(DbEntity, PolylinesUnderMirrorsAndScales) {
    TsDbPolyline pl;
    // A bulge is the tangent of a quarter of the arc's angle, here tan(45 degrees) = 1. The two
    // 0.5 are the start and end widths.
    pl.addVertexAt(0, TsGePoint2d(0, 0), 1.0, 0.5, 0.5);  // a half circle
    pl.addVertexAt(1, TsGePoint2d(2, 0));
    ASSERT_EQ(pl.transformBy(mirrorX()), Tsro::eOk);
    double bulge = 0;
    pl.getBulgeAt(0, bulge);
    EXPECT_EQ(bulge, -1.0);  // the arc turns the other way
    TsGePoint3d p;
    pl.getPointAt(1, p);
    expectPoint(p, TsGePoint3d(-2, 0, 0));
    ASSERT_EQ(pl.transformBy(TsGeMatrix3d::scaling(3)), Tsro::eOk);
    double sw = 0, ew = 0;
    pl.getWidthsAt(0, sw, ew);
    EXPECT_DOUBLE_EQ(sw, 1.5);
    EXPECT_EQ(pl.transformBy(TsGeMatrix3d::scaling(1, 2, 1)), Tsro::eCannotScaleNonUniformly);
    // Exploded: one arc whose ends are the vertices.
    std::vector<TsDbEntity*> parts;
    ASSERT_EQ(pl.explode(parts), Tsro::eOk);
    ASSERT_EQ(parts.size(), 1u);
    std::unique_ptr<TsDbEntity> owned(parts[0]);
    auto* arc = TsDbArc::cast(parts[0]);
    ASSERT_NE(arc, nullptr);
    pl.getPointAt(0, p);
    TsGePoint3d q;
    pl.getPointAt(1, q);
    // After the mirror and the scale by 3 the vertices are (0, 0) and (-6, 0), so the half circle
    // has radius 3.
    EXPECT_NEAR(arc->radius(), 3.0, 1e-9);
    // True when the arc runs from vertex 1 to vertex 0. The negative bulge goes clockwise from
    // vertex 0, while an arc turns counter-clockwise, so its ends come in reverse.
    bool sameWay = arc->startPoint().isEqualTo(q, kTol) && arc->endPoint().isEqualTo(p, kTol);
    EXPECT_TRUE(sameWay);
    EXPECT_EQ(pl.segType(0), TsDbPolyline::kArc);
    // The polyline is open, so no segment leaves its last vertex.
    EXPECT_EQ(pl.segType(1), TsDbPolyline::kEmpty);
}

TEST(DbBlockReference, TransformsDecomposeAndComposeBack) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId block = b.block(u"B", TsGePoint3d(1, 1, 0));
    TsDbBlockReference ref(TsGePoint3d(10, 5, 0), block);
    ref.setScaleFactors(TsGeScale3d(2, 3, 4));
    ref.setRotation(0.5);
    TsGeMatrix3d m = ref.blockTransform();
    // The block origin goes to the position.
    TsGePoint3d origin(1, 1, 0);
    expectPoint(origin.transformBy(m), TsGePoint3d(10, 5, 0));
    TsDbBlockReference other(TsGePoint3d(), block);
    // Splits the matrix into position, rotation and scale factors, which blockTransform then puts
    // together again around the block's origin.
    ASSERT_EQ(other.setBlockTransform(m), Tsro::eOk);
    EXPECT_TRUE(other.blockTransform().isEqualTo(m, kTol));
    EXPECT_NEAR(other.rotation(), 0.5, 1e-12);
    EXPECT_TRUE(other.scaleFactors().isEqualTo(TsGeScale3d(2, 3, 4), kTol));
    // A mirror is a negative X scale; a shear cannot be a reference's transform.
    ASSERT_EQ(other.setBlockTransform(mirrorX() * m), Tsro::eOk);
    EXPECT_TRUE(other.blockTransform().isEqualTo(mirrorX() * m, kTol));
    EXPECT_LT(other.scaleFactors().sx, 0);
    TsGeMatrix3d shear;
    // The X and Y axes now map to directions that are not perpendicular, which no rotation with
    // three scale factors can give.
    shear.entry[0][1] = 0.5;
    EXPECT_EQ(other.setBlockTransform(shear), Tsro::eCannotScaleNonUniformly);
    EXPECT_EQ(other.setScaleFactors(TsGeScale3d(0, 1, 1)), Tsro::eInvalidInput);
}

TEST(DbBlockReference, ExplodePlacesNestedContentAndSkipsTheReferencesAttributes) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId knob = b.block(u"Knob");
    b.circle(TsGePoint3d(0, 0, 0), 1, knob);
    TsDbObjectId door = b.block(u"Door");
    b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 2, 0), door);
    b.reference(u"Knob", TsGePoint3d(1, 1, 0), door);
    b.attributeDefinition(door, u"WIDTH", u"Width", u"900", TsGePoint3d(0, -1, 0));
    // A null space id means model space. The reference also gets an attribute for the one
    // definition in the door.
    TsDbObjectId ref = b.reference(u"Door", TsGePoint3d(10, 0, 0), TsDbObjectId(), {}, 2.0, kPi / 2);
    TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForWrite);
    ASSERT_EQ(r->attributeIds().size(), 1u);
    EXPECT_FALSE(r->sequenceEndId().isNull());
    std::vector<TsDbEntity*> parts;
    ASSERT_EQ(r->explode(parts), Tsro::eOk);
    ASSERT_EQ(parts.size(), 3u);  // the line, the knob's reference, the attribute definition
    std::vector<std::unique_ptr<TsDbEntity>> owned(parts.begin(), parts.end());
    auto* line = TsDbLine::cast(parts[0]);
    ASSERT_NE(line, nullptr);
    expectPoint(line->endPoint(), TsGePoint3d(6, 0, 0));  // (0,2) scaled by 2, turned by 90 degrees
    auto* knobRef = TsDbBlockReference::cast(parts[1]);
    ASSERT_NE(knobRef, nullptr);
    // (1, 1) is scaled to (2, 2), turned to (-2, 2) and moved by (10, 0).
    expectPoint(knobRef->position(), TsGePoint3d(8, 2, 0));
    EXPECT_NEAR(knobRef->scaleFactors().sx, 2.0, 1e-12);
    EXPECT_TRUE(TsDbAttributeDefinition::cast(parts[2]));
    // Exploding into the space appends the parts there; the reference stays for the caller.
    TsDbObjectIdArray made;
    ASSERT_EQ(r->explodeToOwnerSpace(&made), Tsro::eOk);
    EXPECT_EQ(made.size(), 3u);
    EXPECT_FALSE(r->isErased());
    // Erasing a reference erases its attributes with it.
    TsDbObjectId attr = r->attributeIds()[0];
    ASSERT_EQ(r->erase(), Tsro::eOk);
    EXPECT_TRUE(attr.isErased());
    EXPECT_TRUE(r->sequenceEndId().isErased());
    // A block that may not be exploded stays whole.
    {
        // The scope closes the block record before the reference is exploded again.
        TsDbObjectPointer<TsDbBlockTableRecord> d(door, TsDb::kForWrite);
        d->setExplodable(false);
    }
    EXPECT_EQ(r->explodeToOwnerSpace(), Tsro::eNotApplicable);
}

TEST(DbAttribute, TakesItsDefinitionPlacedByTheBlockTransform) {
    TsDbAttributeDefinition def(TsGePoint3d(1, 0, 0), u"900", u"width", u"Door width", 2.5);
    def.setTag(u"width");
    def.setPreset(true);
    def.setInvisible(true);
    TsDbAttribute attr;
    // The right-hand factor acts first: (1, 0, 0) is scaled to (2, 0, 0), then moved to (12, 0,
    // 0). The height follows the scale, 2.5 * 2 = 5.
    ASSERT_EQ(attr.setAttributeFromBlock(&def, TsGeMatrix3d::translation(TsGeVector3d(10, 0, 0)) *
                                                   TsGeMatrix3d::scaling(2)), Tsro::eOk);
    EXPECT_EQ(attr.tag(), u"WIDTH");
    EXPECT_EQ(attr.textString(), u"900");
    EXPECT_TRUE(attr.isPreset());
    EXPECT_TRUE(attr.isInvisible());
    EXPECT_FALSE(attr.isConstant());
    expectPoint(attr.position(), TsGePoint3d(12, 0, 0));
    EXPECT_DOUBLE_EQ(attr.height(), 5.0);
    EXPECT_EQ(def.setTag(u"two words"), Tsro::eInvalidInput);
}

TEST(DbEntity, TextUnderAMirrorIsDrawnMirrored) {
    TsDbText t(TsGePoint3d(1, 0, 0), u"abc", 2.0, 0.0);
    ASSERT_EQ(t.transformBy(mirrorX()), Tsro::eOk);
    EXPECT_TRUE(t.isMirroredInX());
    // The mirror is kept as a flag, not as a turn by 180 degrees.
    EXPECT_NEAR(t.rotation(), 0.0, 1e-12);
    expectPoint(t.position(), TsGePoint3d(-1, 0, 0));
    ASSERT_EQ(t.transformBy(TsGeMatrix3d::scaling(2, 1, 1)), Tsro::eOk);
    EXPECT_DOUBLE_EQ(t.height(), 2.0);
    // The stretch runs along the text, so the width factor takes it and the height stays. An arc
    // refuses the same matrix.
    EXPECT_DOUBLE_EQ(t.widthFactor(), 2.0);
}

TEST(DbBlockReference, ATransformedCopyLeavesTheOriginalsAttributesWhereTheyAre) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId block = b.block(u"TAG");
    b.attributeDefinition(block, u"NO", u"Number", u"1", TsGePoint3d(1, 0, 0));
    TsDbObjectId ref = b.reference(u"TAG", TsGePoint3d(10, 0, 0));
    ASSERT_EQ(b.status(), Tsro::eOk);
    auto* reference = TsDbBlockReference::cast(ref.object());
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->attributeIds().size(), 1u);
    TsDbObjectId attributeId = reference->attributeIds()[0];
    // The definition's (1, 0, 0), placed by the reference at (10, 0, 0), gives (11, 0, 0). If the
    // copy shared the attribute ids, scaling it could move this text in the drawing.
    TsGePoint3d before = TsDbText::cast(attributeId.object())->position();

    TsDbEntity* copy = nullptr;
    ASSERT_EQ(reference->getTransformedCopy(TsGeMatrix3d::scaling(2.0), copy), Tsro::eOk);
    std::unique_ptr<TsDbEntity> owned(copy);
    // The copy belongs to no database and owns none of the drawing's objects.
    EXPECT_TRUE(TsDbBlockReference::cast(copy)->attributeIds().empty());
    EXPECT_TRUE(TsDbBlockReference::cast(copy)->sequenceEndId().isNull());
    EXPECT_TRUE(TsDbText::cast(attributeId.object())->position().isEqualTo(before));
}
