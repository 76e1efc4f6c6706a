/*
 * Stores a placement as position, normal, rotation and scale. blockTransform builds a matrix from
 * these parts and setBlockTransform splits a matrix back into them; transformBy goes through both,
 * and explode uses the built matrix to place copies of the block's entities. Attributes and the
 * sequence end are separate database objects that the reference owns by id. Setters that can
 * refuse a value do so before they change a field.
 */
#include "host/db/blockref.h"

#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/entity_geom.h"
#include "host/db/text.h"

#include <algorithm>
#include <cmath>

TS_RX_DEFINE_MEMBERS(TsDbSequenceEnd, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbBlockReference, TsDbEntity)

using namespace TsDbGeom;

// The block id is not checked here; appendTsDbEntity checks it when the reference is added to a
// block.
TsDbBlockReference::TsDbBlockReference(const TsGePoint3d& position, TsDbObjectId block)
    : m_block(block), m_position(position) {}

Tsro::ErrorStatus TsDbBlockReference::setBlockTableRecord(TsDbObjectId block) {
    auto* btr = TsDbBlockTableRecord::cast(block.object());
    if (!btr) return Tsro::eInvalidInput;
    // Outside a database the reference has no owner to compare with, so the loop checks wait until
    // it is appended.
    if (TsDbDatabase* db = database()) {
        if (block.database() != db) return Tsro::eWrongDatabase;
        // A block never holds itself.
        TsDbObjectId owner = ownerId();
        if (owner == block) return Tsro::eSelfReference;
        auto* ownerBtr = TsDbBlockTableRecord::cast(owner.object());
        // With the reference lying in block A, a change to B is refused if B holds A at some
        // depth, since A would then hold itself through B.
        if (ownerBtr && !ownerBtr->isLayout() &&
            tsdbBlockHoldsReference(block, [&](TsDbObjectId b) { return b == owner; }))
            return Tsro::eSelfReference;
    }
    assertWriteEnabled();
    m_block = block;
    return Tsro::eOk;
}

void TsDbBlockReference::setPosition(const TsGePoint3d& p) { assertWriteEnabled(); m_position = p; }

Tsro::ErrorStatus TsDbBlockReference::setScaleFactors(const TsGeScale3d& s) {
    // A zero factor would flatten the block and leave a matrix that cannot be split again.
    // Negative factors pass, as they mirror. NaN is unequal to zero, so the finite test is what
    // catches it.
    if (s.sx == 0 || s.sy == 0 || s.sz == 0 || !std::isfinite(s.sx) || !std::isfinite(s.sy) || !std::isfinite(s.sz))
        return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_scale = s;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbBlockReference::setArray(int columns, int rows, double columnSpacing, double rowSpacing) {
    // One column and one row mean a single element. Spacings may be zero or negative, but must be
    // finite.
    if (columns < 1 || rows < 1 || columns > 32767 || rows > 32767 || !std::isfinite(columnSpacing) ||
        !std::isfinite(rowSpacing))
        return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_columns = columns;
    m_rows = rows;
    m_columnSpacing = columnSpacing;
    m_rowSpacing = rowSpacing;
    return Tsro::eOk;
}

TsGeMatrix3d TsDbBlockReference::elementTransform(int column, int row) const {
    if (column == 0 && row == 0) return blockTransform();
    // The offset lies in the reference's plane, turned by its rotation.
    TsGeVector3d x = tsdbArbitraryXAxis(m_normal);
    TsGeVector3d y = m_normal.crossProduct(x).normal();
    // With normal (0,0,1) and a rotation of 90 degrees, along is (0,1,0) and up is (-1,0,0), so
    // column 2 at spacing 10 moves by (0,20,0).
    TsGeVector3d along = x * std::cos(m_rotation) + y * std::sin(m_rotation);
    TsGeVector3d up = m_normal.crossProduct(along).normal();
    TsGeVector3d offset = along * (column * m_columnSpacing) + up * (row * m_rowSpacing);
    // The offset is applied after the block transform, so the scale factors do not stretch the
    // spacing.
    return TsGeMatrix3d::translation(offset) * blockTransform();
}

void TsDbBlockReference::setRotation(double a) { assertWriteEnabled(); m_rotation = normalizeAngle(a); }
void TsDbBlockReference::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }

namespace {
// A block id that does not resolve to a record gives a zero origin, so the transforms still work.
TsGePoint3d originOf(TsDbObjectId block) {
    auto* btr = TsDbBlockTableRecord::cast(block.object());
    return btr ? btr->origin() : TsGePoint3d::kOrigin;
}
}  // namespace

TsGeMatrix3d TsDbBlockReference::blockTransform() const {
    TsGeVector3d origin = originOf(m_block).asVector();
    TsGeMatrix3d plane = TsGeMatrix3d::planeToWorld(m_normal);
    // Read from right to left: the block origin goes to zero, then scaling, rotation, the turn
    // into the plane and the move to the position. With origin (1,0,0), scale 2, no rotation,
    // normal Z and position (10,0,0), the point (3,0,0) becomes (2,0,0), (4,0,0) and finally
    // (14,0,0).
    TsGeMatrix3d m = TsGeMatrix3d::translation(m_position.asVector()) * plane *
                     TsGeMatrix3d::rotation(m_rotation, TsGeVector3d::kZAxis) *
                     TsGeMatrix3d::scaling(m_scale.sx, m_scale.sy, m_scale.sz) * TsGeMatrix3d::translation(-origin);
    return m;
}

// The columns are the images of the block's axes. The third gives the normal and a Z scale that is
// always positive; the other two must be perpendicular to it and to each other, or the stored
// parts cannot express the matrix.
Tsro::ErrorStatus TsDbBlockReference::setBlockTransform(const TsGeMatrix3d& x) {
    TsGeVector3d c0(x.entry[0][0], x.entry[1][0], x.entry[2][0]);
    TsGeVector3d c1(x.entry[0][1], x.entry[1][1], x.entry[2][1]);
    TsGeVector3d c2(x.entry[0][2], x.entry[1][2], x.entry[2][2]);
    double sz = c2.length();
    if (sz <= 0 || c0.isZeroLength() || c1.isZeroLength()) return Tsro::eInvalidInput;
    TsGeVector3d n = c2 / sz;
    const double tol = 1e-9;
    // The dot product is compared with the column's length, which makes the tolerance one on the
    // angle, whatever the scale.
    if (std::fabs(c0.dotProduct(n)) > tol * c0.length() || std::fabs(c1.dotProduct(n)) > tol * c1.length())
        return Tsro::eCannotScaleNonUniformly;
    // The in-plane part in the plane's own coordinates.
    TsGeMatrix3d toPlane = TsGeMatrix3d::worldToPlane(n);
    TsGeVector3d x0 = c0, y0 = c1;
    x0.transformBy(toPlane);
    y0.transformBy(toPlane);
    double sx = std::hypot(x0.x, x0.y);
    // A negative determinant of the in-plane axes means a mirror. Columns (-2,0,0) and (0,3,0)
    // give -6, hence X scale -2, Y scale 3 and rotation 0. A mirror in Y also ends up in X:
    // (2,0,0) and (0,-3,0) give the same scales with a rotation of 180 degrees.
    bool mirrored = x0.x * y0.y - x0.y * y0.x < 0;
    // A mirror is kept as a negative X scale.
    double rx = mirrored ? -x0.x : x0.x, ry = mirrored ? -x0.y : x0.y;
    double rot = std::atan2(ry, rx);
    TsGeVector2d yAxis(-std::sin(rot), std::cos(rot));
    double sy = y0.x * yAxis.x + y0.y * yAxis.y;
    // What is left of the Y image beside the turned Y axis is shear. Columns (1,0,0) and (0.5,1,0)
    // leave 0.5 and are refused.
    if (std::hypot(y0.x - sy * yAxis.x, y0.y - sy * yAxis.y) > tol * std::max(1.0, std::fabs(sy)))
        return Tsro::eCannotScaleNonUniformly;
    assertWriteEnabled();
    m_normal = n;
    m_rotation = normalizeAngle(rot);
    m_scale = TsGeScale3d(mirrored ? -sx : sx, sy, sz);
    TsGePoint3d origin = originOf(m_block);
    // The block origin is the point that blockTransform carries to the position, so its image
    // under the matrix is the new position.
    m_position = origin.transformBy(x);
    return Tsro::eOk;
}

bool TsDbBlockReference::isAnnotative() const {
    auto* btr = TsDbBlockTableRecord::cast(m_block.object());
    return btr && btr->isAnnotative();
}

Tsro::ErrorStatus TsDbBlockReference::appendAttribute(TsDbObjectId& id, TsDbAttribute* attribute) {
    id = TsDbObjectId();
    if (!attribute) return Tsro::eInvalidInput;
    if (attribute->isDatabaseResident()) return Tsro::eAlreadyInDb;
    TsDbDatabase* db = database();
    if (!db) return Tsro::eNotInDatabase;
    if (!isWriteEnabled()) return Tsro::eNotOpenForWrite;
    bool foreign = false;
    attribute->forEachReference([&](TsDbObjectId& ref, TsDb::ReferenceKind) {
        if (!ref.isNull() && ref.database() != db) foreign = true;
    });
    if (foreign) return Tsro::eWrongDatabase;
    attribute->fillUnsetReferences(db);
    assertWriteEnabled();
    id = db->attach(attribute, objectId());
    m_attributes.push_back(id);
    db->fireObjectAppended(attribute);
    // The first attribute brings the sequence end with it; a later one makes another only if the
    // stored id is null or no longer valid. It is closed here, while the attribute is left open.
    if (m_seqEnd.isNull() || !m_seqEnd.isValid()) {
        auto* end = new TsDbSequenceEnd();
        end->setPropertiesFrom(this);
        m_seqEnd = db->attach(end, objectId());
        db->fireObjectAppended(end);
        end->close();
    }
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbBlockReference::openSequenceEnd(TsDbSequenceEnd*& seqEnd, TsDb::OpenMode mode) {
    seqEnd = nullptr;
    if (m_seqEnd.isNull()) return Tsro::eKeyNotFound;
    return tsdbOpenObject(seqEnd, m_seqEnd, mode, true);
}

Tsro::ErrorStatus TsDbBlockReference::transformBy(const TsGeMatrix3d& x) {
    TsGeMatrix3d before = blockTransform();
    // A scratch reference outside the database takes the split matrix, so a refused transform
    // leaves this one untouched. It needs the same block id, because the position depends on the
    // block origin.
    TsDbBlockReference probe;
    probe.m_block = m_block;
    Tsro::ErrorStatus es = probe.setBlockTransform(x * before);
    if (es != Tsro::eOk) return es;
    // Attributes follow; check them all before anything changes.
    for (TsDbObjectId a : m_attributes) {
        auto* attr = TsDbAttribute::cast(a.object());
        if (!attr) continue;
        TsDbEntity* copy = nullptr;
        // Only the status is wanted: the copy shows whether the attribute can take the transform.
        es = attr->getTransformedCopy(x, copy);
        delete copy;
        if (es != Tsro::eOk) return es;
    }
    assertWriteEnabled();
    m_position = probe.m_position;
    m_scale = probe.m_scale;
    m_rotation = probe.m_rotation;
    m_normal = probe.m_normal;
    for (TsDbObjectId a : m_attributes) {
        TsDbObjectPointer<TsDbAttribute> attr(a, TsDb::kForWrite, true, true);
        if (attr) attr->transformBy(x);
    }
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbBlockReference::explode(std::vector<TsDbEntity*>& out) const {
    auto* btr = TsDbBlockTableRecord::cast(m_block.object());
    if (!btr) return Tsro::eInvalidInput;
    TsGeMatrix3d xform = blockTransform();
    // Copies are gathered here first, so a failure deletes them and leaves out as it was. On
    // success the caller owns them. The reference's own attributes are not among them.
    std::vector<TsDbEntity*> made;
    for (TsDbObjectId id : btr->entityIds()) {
        auto* e = TsDbEntity::cast(id.object());
        if (!e || e->isErased()) continue;
        TsDbEntity* copy = nullptr;
        Tsro::ErrorStatus es = e->getTransformedCopy(xform, copy);
        if (es != Tsro::eOk) {
            for (TsDbEntity* m : made) delete m;
            return es;
        }
        made.push_back(copy);
    }
    out.insert(out.end(), made.begin(), made.end());
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbBlockReference::explodeToOwnerSpace(TsDbObjectIdArray* newIds) const {
    TsDbDatabase* db = database();
    if (!db) return Tsro::eNotInDatabase;
    auto* btr = TsDbBlockTableRecord::cast(m_block.object());
    // The block's explodable flag is honoured here, not in explode itself. A missing block passes
    // on to explode, which returns eInvalidInput.
    if (btr && !btr->explodable()) return Tsro::eNotApplicable;
    std::vector<TsDbEntity*> parts;
    Tsro::ErrorStatus es = explode(parts);
    if (es != Tsro::eOk) return es;
    TsDbObjectPointer<TsDbBlockTableRecord> owner(ownerId(), TsDb::kForWrite);
    if (!owner) {
        for (TsDbEntity* p : parts) delete p;
        return owner.openStatus();
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        TsDbObjectId id;
        es = owner->appendTsDbEntity(id, parts[i]);
        if (es != Tsro::eOk) {
            // Parts before i already belong to the database and stay there, listed in newIds if
            // given; part i and those after it still belong to this function.
            for (size_t j = i; j < parts.size(); ++j) delete parts[j];
            return es;
        }
        parts[i]->close();
        if (newIds) newIds->push_back(id);
    }
    return Tsro::eOk;
}

void TsDbBlockReference::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbEntity::forEachReference(visit);
    // The block is pointed to, not owned, unlike the attributes and the sequence end.
    visit(m_block, TsDb::ReferenceKind::HardPointer);
    for (TsDbObjectId& a : m_attributes) visit(a, TsDb::ReferenceKind::HardOwner);
    if (!m_seqEnd.isNull()) visit(m_seqEnd, TsDb::ReferenceKind::HardOwner);
}

void TsDbBlockReference::removeOwned(TsDbObjectId id) {
    if (id == m_seqEnd) {
        // With the id cleared, the next appendAttribute makes a new sequence end.
        m_seqEnd = TsDbObjectId();
        return;
    }
    auto it = std::find(m_attributes.begin(), m_attributes.end(), id);
    if (it != m_attributes.end()) m_attributes.erase(it);
}

void TsDbBlockReference::removeNullOwned() {
    m_attributes.erase(std::remove(m_attributes.begin(), m_attributes.end(), TsDbObjectId()), m_attributes.end());
}
