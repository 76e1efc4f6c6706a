/*
 * Holds the properties common to drawing entities and the geometry of lines, circles, arcs,
 * ellipses, points, solids, polylines and splines. Setters that can refuse a value test it first,
 * then call assertWriteEnabled, then store, so a refusal leaves the entity as it was. transformBy
 * changes an entity in place, while getTransformedCopy works on a detached clone and turns a
 * circle or arc into an ellipse when the scale is not uniform. The two planar polylines share
 * helpers that carry vertices through world space into the new plane and split them into lines and
 * arcs. Copies and exploded pieces belong to the caller.
 */
#include "host/db/entity.h"

#include "host/db/database.h"
#include "host/db/entity_geom.h"
#include "host/db/symtab.h"

#include <cmath>

TS_RX_DEFINE_MEMBERS(TsDbEntity, TsDbObject)
TS_RX_DEFINE_MEMBERS(TsDbLine, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbCircle, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbArc, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbEllipse, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbPoint, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbSolid, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbPolyline, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDb2dPolyline, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDb3dPolyline, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbSpline, TsDbEntity)

using namespace TsDbGeom;

// Gives an X direction in the plane of the normal. The ellipses made from circles and arcs take it
// as their major axis, so parameter 0 lies on it; an arc's angles can serve as ellipse parameters
// only while both start from this same direction. A zero normal is treated as the Z axis.
TsGeVector3d tsdbArbitraryXAxis(const TsGeVector3d& normal) {
    TsGeVector3d n = normal.normal();
    if (n.isZeroLength()) n = TsGeVector3d::kZAxis;
    return n.perpVector();
}

// ---- entity ----

TsString TsDbEntity::layer() const {
    // The name is looked up through the id on each call, so nothing is cached here; an id that
    // leads to no symbol table record gives an empty string.
    auto* rec = TsDbSymbolTableRecord::cast(m_layer.object());
    return rec ? rec->getName() : TsString();
}

TsString TsDbEntity::linetype() const {
    auto* rec = TsDbSymbolTableRecord::cast(m_linetype.object());
    return rec ? rec->getName() : TsString();
}

// The cast refuses both a null id and a record of another table. The database is compared only
// once the entity belongs to one, so a detached entity may take a layer id from whichever database
// it is meant for.
Tsro::ErrorStatus TsDbEntity::setLayer(TsDbObjectId layer) {
    if (!TsDbLayerTableRecord::cast(layer.object())) return Tsro::eInvalidInput;
    if (database() && layer.database() != database()) return Tsro::eWrongDatabase;
    assertWriteEnabled();
    m_layer = layer;
    return Tsro::eOk;
}

namespace {
// The status of getAt is not passed on: callers see a null id for a missing database, table or
// name, and report it as eKeyNotFound.
TsDbObjectId lookUp(TsDbDatabase* db, TsDbObjectId tableId, const TsString& name) {
    if (!db) return TsDbObjectId();
    auto* table = TsDbSymbolTable::cast(tableId.object());
    TsDbObjectId id;
    if (table) table->getAt(name, id);
    return id;
}
}  // namespace

// The entity's own database wins over the argument; db only matters for an entity that is not in a
// database yet. The id found still goes through the checks of the other setLayer.
Tsro::ErrorStatus TsDbEntity::setLayer(const TsString& name, TsDbDatabase* db) {
    TsDbDatabase* d = database() ? database() : db;
    if (!d) return Tsro::eNullDatabase;
    TsDbObjectId id = lookUp(d, d->layerTableId(), name);
    if (id.isNull()) return Tsro::eKeyNotFound;
    return setLayer(id);
}

Tsro::ErrorStatus TsDbEntity::setColorIndex(short aci) {
    // Both ends are allowed: 0 and 257 pass, -1 and 258 are refused.
    if (aci < 0 || aci > 257) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_color = aci;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbEntity::setLinetype(TsDbObjectId linetype) {
    if (!TsDbLinetypeTableRecord::cast(linetype.object())) return Tsro::eInvalidInput;
    if (database() && linetype.database() != database()) return Tsro::eWrongDatabase;
    assertWriteEnabled();
    m_linetype = linetype;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbEntity::setLinetype(const TsString& name, TsDbDatabase* db) {
    TsDbDatabase* d = database() ? database() : db;
    if (!d) return Tsro::eNullDatabase;
    TsDbObjectId id = lookUp(d, d->linetypeTableId(), name);
    if (id.isNull()) return Tsro::eKeyNotFound;
    return setLinetype(id);
}

Tsro::ErrorStatus TsDbEntity::setLinetypeScale(double s) {
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // values.
    if (!(s > 0)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_ltscale = s;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbEntity::setLineWeight(int weight) {
    // Only the range is tested, from -3 to 211 inclusive; the negative end has to stay open for
    // special values beside real weights.
    if (weight < -3 || weight > 211) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_lineWeight = weight;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbEntity::setTrueColor(std::int32_t rgb) {
    // -1 is accepted beside the 24-bit range 0 to 0xFFFFFF, where it cannot clash with a colour.
    if (rgb < -1 || rgb > 0xFFFFFF) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_trueColor = rgb;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbEntity::setTransparency(std::int32_t value) {
    if (value < -1) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_transparency = value;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbEntity::setVisibility(bool visible) {
    assertWriteEnabled();
    m_visible = visible;
    return Tsro::eOk;
}

// Overwrites layer, linetype, colour, line weight and linetype scale, whatever they held;
// visibility, true colour and transparency keep their values. A null database changes nothing.
void TsDbEntity::setDatabaseDefaults(TsDbDatabase* db) {
    if (!db) return;
    assertWriteEnabled();
    m_layer = db->clayer().isNull() ? db->layerZero() : db->clayer();
    m_linetype = db->linetypeByLayer();
    m_color = TsDbColor::kByLayer;
    m_lineWeight = TsDbLineWeight::kByLayer;
    m_ltscale = 1.0;
}

// Unlike setDatabaseDefaults this replaces only null ids, so a layer or linetype chosen earlier
// survives. The database is used without a test and must not be null.
void TsDbEntity::fillUnsetReferences(TsDbDatabase* db) {
    if (m_layer.isNull()) m_layer = db->clayer().isNull() ? db->layerZero() : db->clayer();
    if (m_linetype.isNull()) m_linetype = db->linetypeByLayer();
}

// An entity without a database accepts a source from any database. The new pieces made by explode
// and the ellipses made by getTransformedCopy get their properties this way before they are added
// anywhere.
Tsro::ErrorStatus TsDbEntity::setPropertiesFrom(const TsDbEntity* other) {
    if (!other) return Tsro::eInvalidInput;
    if (database() && other->database() != database()) return Tsro::eWrongDatabase;
    assertWriteEnabled();
    m_layer = other->m_layer;
    m_color = other->m_color;
    m_linetype = other->m_linetype;
    m_ltscale = other->m_ltscale;
    m_lineWeight = other->m_lineWeight;
    m_visible = other->m_visible;
    return Tsro::eOk;
}

// The answer for classes that do not override it; getTransformedCopy then deletes its clone and
// returns this status.
Tsro::ErrorStatus TsDbEntity::transformBy(const TsGeMatrix3d&) { return Tsro::eNotApplicable; }

// The new object has the runtime class of this one, which is what makes the static_cast valid.
// Data is copied first and detached afterwards, since copying last would bring the attached state
// back. The caller owns the result.
TsDbEntity* TsDbEntity::cloneDetached() const {
    auto* copy = static_cast<TsDbEntity*>(newOfSameClass());
    copy->copyDataFrom(*this);
    copy->detachData();
    return copy;
}

// On success the caller owns the copy; on failure the clone is deleted and copy is set to null, so
// there is nothing to free.
Tsro::ErrorStatus TsDbEntity::getTransformedCopy(const TsGeMatrix3d& xform, TsDbEntity*& copy) const {
    copy = cloneDetached();
    Tsro::ErrorStatus es = copy->transformBy(xform);
    if (es != Tsro::eOk) {
        delete copy;
        copy = nullptr;
    }
    return es;
}

Tsro::ErrorStatus TsDbEntity::explode(std::vector<TsDbEntity*>&) const { return Tsro::eNotApplicable; }

// The base class reports its references first. Null ids are passed on as well, so a visitor has to
// cope with them.
void TsDbEntity::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbObject::forEachReference(visit);
    visit(m_layer, TsDb::ReferenceKind::HardPointer);
    visit(m_linetype, TsDb::ReferenceKind::HardPointer);
}

// ---- line ----

void TsDbLine::setStartPoint(const TsGePoint3d& p) { assertWriteEnabled(); m_start = p; }
void TsDbLine::setEndPoint(const TsGePoint3d& p) { assertWriteEnabled(); m_end = p; }
void TsDbLine::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }
void TsDbLine::setThickness(double t) { assertWriteEnabled(); m_thickness = t; }

// A straight line stays straight under any affine matrix, so unlike the circle no scale test is
// needed.
Tsro::ErrorStatus TsDbLine::transformBy(const TsGeMatrix3d& x) {
    assertWriteEnabled();
    m_start.transformBy(x);
    m_end.transformBy(x);
    m_normal = transformNormal(x, m_normal);
    return Tsro::eOk;
}

// ---- circle ----

void TsDbCircle::setCenter(const TsGePoint3d& c) { assertWriteEnabled(); m_center = c; }
Tsro::ErrorStatus TsDbCircle::setRadius(double r) {
    if (!(r > 0)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_radius = r;
    return Tsro::eOk;
}
void TsDbCircle::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }
void TsDbCircle::setThickness(double t) { assertWriteEnabled(); m_thickness = t; }

Tsro::ErrorStatus TsDbCircle::transformBy(const TsGeMatrix3d& x) {
    double scale = 0;
    // A non-uniform scale would make an ellipse, which this class cannot hold. The test comes
    // before any member changes, so the circle stays whole when it is refused.
    if (!uniformScale(x, scale)) return Tsro::eCannotScaleNonUniformly;
    assertWriteEnabled();
    m_center.transformBy(x);
    m_radius *= scale;
    m_normal = transformNormal(x, m_normal);
    return Tsro::eOk;
}

// Under a non-uniform scale the copy is a TsDbEllipse, so callers must not assume it has the class
// of the source. The circle is first written as an ellipse of ratio 1 and that ellipse is
// transformed: radius 2 stretched threefold along X gives a major axis of length 6 and ratio 1/3.
Tsro::ErrorStatus TsDbCircle::getTransformedCopy(const TsGeMatrix3d& x, TsDbEntity*& copy) const {
    double scale = 0;
    if (uniformScale(x, scale)) return TsDbEntity::getTransformedCopy(x, copy);
    auto* e = new TsDbEllipse(m_center, m_normal, tsdbArbitraryXAxis(m_normal) * m_radius, 1.0);
    e->setPropertiesFrom(this);
    Tsro::ErrorStatus es = e->transformBy(x);
    if (es != Tsro::eOk) {
        delete e;
        copy = nullptr;
        return es;
    }
    copy = e;
    return Tsro::eOk;
}

// ---- arc ----

void TsDbArc::setCenter(const TsGePoint3d& c) { assertWriteEnabled(); m_center = c; }
Tsro::ErrorStatus TsDbArc::setRadius(double r) {
    if (!(r > 0)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_radius = r;
    return Tsro::eOk;
}
void TsDbArc::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }
void TsDbArc::setStartAngle(double a) { assertWriteEnabled(); m_start = normalizeAngle(a); }
void TsDbArc::setEndAngle(double a) { assertWriteEnabled(); m_end = normalizeAngle(a); }
void TsDbArc::setThickness(double t) { assertWriteEnabled(); m_thickness = t; }

TsGePoint3d TsDbArc::startPoint() const { return pointOnCircle(m_center, m_normal, m_radius, m_start); }
TsGePoint3d TsDbArc::endPoint() const { return pointOnCircle(m_center, m_normal, m_radius, m_end); }

Tsro::ErrorStatus TsDbArc::transformBy(const TsGeMatrix3d& x) {
    double scale = 0;
    if (!uniformScale(x, scale)) return Tsro::eCannotScaleNonUniformly;
    assertWriteEnabled();
    // The end points are computed from centre, normal, radius and angles, so they must be taken
    // before any of these change.
    TsGePoint3d s = startPoint(), e = endPoint();
    s.transformBy(x);
    e.transformBy(x);
    m_center.transformBy(x);
    m_radius *= scale;
    m_normal = transformNormal(x, m_normal);
    // A mirror reverses the way round: the arc keeps its points and runs from the old end.
    if (x.det() < 0) std::swap(s, e);
    // Angles are measured again from the moved points, about the new centre and normal, so both
    // must be set by now. Example: an arc from 0 to 90 degrees mirrored by x to -x has its points
    // at 180 and 90 degrees; if the normal stays +Z, the swap makes it run from 90 to 180 instead
    // of the long way round from 180 to 90.
    m_start = angleInPlane(m_center, m_normal, s);
    m_end = angleInPlane(m_center, m_normal, e);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbArc::getTransformedCopy(const TsGeMatrix3d& x, TsDbEntity*& copy) const {
    double scale = 0;
    if (uniformScale(x, scale)) return TsDbEntity::getTransformedCopy(x, copy);
    // With ratio 1 and a major axis as long as the radius, ellipse parameters equal circle angles,
    // so the start and end angles are handed over unchanged.
    auto* e = new TsDbEllipse(m_center, m_normal, tsdbArbitraryXAxis(m_normal) * m_radius, 1.0, m_start, m_end);
    e->setPropertiesFrom(this);
    Tsro::ErrorStatus es = e->transformBy(x);
    if (es != Tsro::eOk) {
        delete e;
        copy = nullptr;
        return es;
    }
    copy = e;
    return Tsro::eOk;
}

// ---- ellipse ----

TsDbEllipse::TsDbEllipse(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGeVector3d& majorAxis,
                         double radiusRatio, double startParam, double endParam)
    : m_center(center), m_normal(unitNormal(normal)), m_major(majorAxis), m_ratio(radiusRatio),
      m_startParam(startParam), m_endParam(endParam) {}

// Needs a unit normal perpendicular to the major axis. With normal Z, major axis (4, 0, 0) and
// ratio 0.5 it gives (0, 2, 0), so parameters grow counter-clockwise seen from the tip of the
// normal.
TsGeVector3d TsDbEllipse::minorAxis() const { return m_normal.crossProduct(m_major) * m_ratio; }

Tsro::ErrorStatus TsDbEllipse::set(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGeVector3d& majorAxis,
                                   double radiusRatio, double startParam, double endParam) {
    // The ratio may pass 1 by 1e-12 to absorb rounding and is cut back to 1 when stored, so the
    // major axis is never the shorter one.
    if (majorAxis.isZeroLength() || !(radiusRatio > 0) || radiusRatio > 1.0 + 1e-12) return Tsro::eInvalidInput;
    TsGeVector3d n = unitNormal(normal);
    // minorAxis builds on a cross product with the major axis, so a major axis leaning out of the
    // plane would give an ellipse in another plane than the stored normal.
    if (!n.isPerpendicularTo(majorAxis, TsGeTol(1e-10, 1e-9))) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_center = center;
    m_normal = n;
    m_major = majorAxis;
    m_ratio = std::min(radiusRatio, 1.0);
    m_startParam = startParam;
    m_endParam = endParam;
    return Tsro::eOk;
}

// Closed means a sweep of one full turn in either direction, wherever it starts.
bool TsDbEllipse::isClosed() const { return std::fabs(std::fabs(m_endParam - m_startParam) - kTwoPi) < 1e-10; }

// The parameter is not the polar angle. With half axes 4 along X and 2 along Y, 45 degrees gives
// about (2.83, 1.41), which is seen from the centre at about 27 degrees.
TsGePoint3d TsDbEllipse::pointAtParam(double t) const {
    return m_center + m_major * std::cos(t) + minorAxis() * std::sin(t);
}

Tsro::ErrorStatus TsDbEllipse::transformBy(const TsGeMatrix3d& x) {
    // The images of two conjugate half-diameters are conjugate half-diameters of the image;
    // its axes follow from them, the parameters shift by the phase of the new major axis.
    TsGeVector3d u = m_major, v = minorAxis();
    u.transformBy(x);
    v.transformBy(x);
    double uu = u.dotProduct(u), vv = v.dotProduct(v), uv = u.dotProduct(v);
    // This angle makes u cos(t) + v sin(t) longest, so a is the major axis and b the minor one at
    // right angles to it. Example: a circle of radius 2 stretched threefold along Y has u = (2, 0)
    // and v = (0, 6), so uu - vv = -32, t0 is 90 degrees, a = (0, 6) and b = (-2, 0), and the
    // ratio becomes 1/3.
    double t0 = 0.5 * std::atan2(2 * uv, uu - vv);
    TsGeVector3d a = u * std::cos(t0) + v * std::sin(t0);
    TsGeVector3d b = u * -std::sin(t0) + v * std::cos(t0);
    // By the choice of t0 this can only happen through rounding, when both axes are nearly equal.
    // Moving on by a quarter turn puts b in place of a and -a in place of b, which keeps their
    // sense of rotation.
    if (b.length() > a.length()) {
        t0 += kPi / 2;
        TsGeVector3d na = b, nb = a * -1.0;
        a = na;
        b = nb;
    }
    TsGeVector3d n = a.crossProduct(b);
    // Since a and b are perpendicular, this refuses an image whose minor axis is at most 1e-12 of
    // the major one, such as an ellipse flattened to a segment. Nothing has been stored yet.
    if (a.isZeroLength() || n.length() <= 1e-12 * a.lengthSqrd()) return Tsro::eCannotScaleNonUniformly;
    assertWriteEnabled();
    bool closed = isClosed();
    m_center.transformBy(x);
    m_major = a;
    // Taking the normal from a and b makes minorAxis() return b again. A mirror is thereby covered
    // by the normal, and the ends need no swap as they do for an arc.
    m_normal = n.normal();
    m_ratio = std::min(1.0, b.length() / a.length());
    // Both ends of a full turn normalise to nearly the same angle, and rounding could then leave a
    // sweep close to zero, so a closed ellipse simply gets 0 to a full turn.
    if (closed) {
        m_startParam = 0;
        m_endParam = kTwoPi;
    } else {
        // The point at parameter t now lies at t - t0. With t0 at 90 degrees, a range of 0 to 90
        // becomes 270 to 0, and the end is raised by a full turn to 360 so that it stays above the
        // start.
        m_startParam = normalizeAngle(m_startParam - t0);
        m_endParam = normalizeAngle(m_endParam - t0);
        if (m_endParam <= m_startParam) m_endParam += kTwoPi;
    }
    return Tsro::eOk;
}

// ---- point and solid ----

void TsDbPoint::setPosition(const TsGePoint3d& p) { assertWriteEnabled(); m_position = p; }
void TsDbPoint::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }
void TsDbPoint::setThickness(double t) { assertWriteEnabled(); m_thickness = t; }

Tsro::ErrorStatus TsDbPoint::transformBy(const TsGeMatrix3d& x) {
    assertWriteEnabled();
    m_position.transformBy(x);
    m_normal = transformNormal(x, m_normal);
    return Tsro::eOk;
}

TsDbSolid::TsDbSolid(const TsGePoint3d& p0, const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3)
    : m_points{p0, p1, p2, p3} {}

// An index outside 0 to 3 gives a default point without an error, whereas setPointAt reports it.
TsGePoint3d TsDbSolid::pointAt(int i) const { return (i >= 0 && i < 4) ? m_points[i] : TsGePoint3d(); }

Tsro::ErrorStatus TsDbSolid::setPointAt(int i, const TsGePoint3d& p) {
    if (i < 0 || i > 3) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_points[i] = p;
    return Tsro::eOk;
}
void TsDbSolid::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }
void TsDbSolid::setThickness(double t) { assertWriteEnabled(); m_thickness = t; }

Tsro::ErrorStatus TsDbSolid::transformBy(const TsGeMatrix3d& x) {
    assertWriteEnabled();
    for (TsGePoint3d& p : m_points) p.transformBy(x);
    m_normal = transformNormal(x, m_normal);
    return Tsro::eOk;
}

// ---- lightweight polyline ----

Tsro::ErrorStatus TsDbPolyline::addVertexAt(unsigned index, const TsGePoint2d& p, double bulge, double sw, double ew) {
    // An index equal to the number of vertices appends: with three vertices, 0 to 3 are valid.
    // Vertices from the index onwards move up by one, so indices held by callers shift.
    if (index > m_vertices.size()) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_vertices.insert(m_vertices.begin() + index, Vertex{p, bulge, sw, ew});
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbPolyline::removeVertexAt(unsigned index) {
    if (index >= m_vertices.size()) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_vertices.erase(m_vertices.begin() + index);
    return Tsro::eOk;
}

// Gives the point in the polyline's own plane; the overload for 3-D points lifts it to world
// coordinates with the normal and elevation.
Tsro::ErrorStatus TsDbPolyline::getPointAt(unsigned index, TsGePoint2d& p) const {
    if (index >= m_vertices.size()) return Tsro::eInvalidInput;
    p = m_vertices[index].point;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbPolyline::getPointAt(unsigned index, TsGePoint3d& p) const {
    if (index >= m_vertices.size()) return Tsro::eInvalidInput;
    p = planePointToWorld(m_normal, m_vertices[index].point, m_elevation);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbPolyline::getBulgeAt(unsigned index, double& bulge) const {
    if (index >= m_vertices.size()) return Tsro::eInvalidInput;
    bulge = m_vertices[index].bulge;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbPolyline::setBulgeAt(unsigned index, double bulge) {
    if (index >= m_vertices.size()) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_vertices[index].bulge = bulge;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbPolyline::getWidthsAt(unsigned index, double& sw, double& ew) const {
    if (index >= m_vertices.size()) return Tsro::eInvalidInput;
    sw = m_vertices[index].startWidth;
    ew = m_vertices[index].endWidth;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDbPolyline::setWidthsAt(unsigned index, double sw, double ew) {
    if (index >= m_vertices.size() || sw < 0 || ew < 0) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_vertices[index].startWidth = sw;
    m_vertices[index].endWidth = ew;
    return Tsro::eOk;
}

// A segment runs from the vertex of its index to the next one and takes its bulge from the first.
// With three vertices, index 2 is empty on an open polyline and leads back to vertex 0 on a closed
// one. Equal end points are reported before the bulge is looked at, so kArc implies distinct ends.
TsDbPolyline::SegType TsDbPolyline::segType(unsigned index) const {
    size_t n = m_vertices.size();
    if (n == 0) return kEmpty;
    if (n == 1) return index == 0 ? kPoint : kEmpty;
    if (index >= n || (index == n - 1 && !m_closed)) return kEmpty;
    const Vertex& a = m_vertices[index];
    const Vertex& b = m_vertices[(index + 1) % n];
    if (a.point.isEqualTo(b.point)) return kCoincident;
    return a.bulge != 0.0 ? kArc : kLine;
}

Tsro::ErrorStatus TsDbPolyline::getArcSegAt(unsigned index, TsGePoint3d& center, double& radius, double& startAngle,
                                            double& endAngle) const {
    // This test also covers the index range, so the vertex accesses below need no test of their
    // own. The angles are those of the polyline's plane, while the centre is turned into a world
    // point.
    if (segType(index) != kArc) return Tsro::eInvalidInput;
    const Vertex& a = m_vertices[index];
    const Vertex& b = m_vertices[(index + 1) % m_vertices.size()];
    TsGePoint2d c;
    if (!bulgeArc(a.point, b.point, a.bulge, c, radius, startAngle, endAngle)) return Tsro::eInvalidInput;
    center = planePointToWorld(m_normal, c, m_elevation);
    return Tsro::eOk;
}

void TsDbPolyline::setClosed(bool on) { assertWriteEnabled(); m_closed = on; }
void TsDbPolyline::setElevation(double z) { assertWriteEnabled(); m_elevation = z; }
void TsDbPolyline::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }
// Also overwrites the widths of the present vertices. Vertices added later bring their own widths,
// and setWidthsAt does not change the stored constant width.
void TsDbPolyline::setConstantWidth(double w) {
    assertWriteEnabled();
    m_constantWidth = w;
    for (Vertex& v : m_vertices) v.startWidth = v.endWidth = w;
}
void TsDbPolyline::setThickness(double t) { assertWriteEnabled(); m_thickness = t; }

namespace {

// Moves planar vertices (x, y at an elevation in the plane of a normal) by a transform: the
// plane goes to a plane; bulges change sign under a mirror and cannot follow a non-uniform
// scale.
template <class GetPoint, class SetPoint>
Tsro::ErrorStatus transformPlanar(const TsGeMatrix3d& x, TsGeVector3d& normal, double& elevation, size_t count,
                                  bool hasBulges, GetPoint get, SetPoint set, double& widthScale, bool& mirrored) {
    double scale = 0;
    bool uniform = uniformScale(x, scale);
    // Straight segments follow any affine map, but a stretched arc is no longer an arc. Returning
    // here leaves normal and elevation, which are changed by reference, untouched.
    if (!uniform && hasBulges) return Tsro::eCannotScaleNonUniformly;
    TsGeVector3d n2 = transformNormal(x, normal);
    // World points are built with the old normal and elevation, so this loop must finish before
    // either is replaced.
    std::vector<TsGePoint3d> world(count);
    for (size_t i = 0; i < count; ++i) {
        world[i] = planePointToWorld(normal, get(i), elevation);
        world[i].transformBy(x);
    }
    if (count == 0) {
        // Without vertices only the plane moves: take its point on the normal through the origin.
        TsGePoint3d o = TsGePoint3d::kOrigin + normal * elevation;
        // Example: normal Z and elevation 5, moved by 2 along Z, takes (0, 0, 5) to (0, 0, 7) and
        // gives elevation 7; a move along X leaves 5.
        o.transformBy(x);
        elevation = o.asVector().dotProduct(n2);
    }
    normal = n2;
    TsGeMatrix3d toPlane = TsGeMatrix3d::worldToPlane(n2);
    for (size_t i = 0; i < count; ++i) {
        TsGePoint3d p = world[i];
        p.transformBy(toPlane);
        // The image of a plane is a plane, so the vertices share one height along its normal apart
        // from rounding, and the first one can supply the elevation.
        if (i == 0) elevation = p.z;
        set(i, TsGePoint2d(p.x, p.y));
    }
    // A non-uniform scale has no single factor for widths, so they stay as they are.
    widthScale = uniform ? scale : 1.0;
    mirrored = x.det() < 0;
    return Tsro::eOk;
}

template <class Vertex>
bool anyBulge(const std::vector<Vertex>& v) {
    // One bulge is enough to make transformPlanar refuse a non-uniform scale. The comparison with
    // zero is exact, as in segType.
    for (auto& x : v)
        if (x.bulge != 0.0) return true;
    return false;
}

// The vertices of a planar polyline moved by a transform: points in the new plane, bulges
// turned by a mirror, widths scaled by a uniform scale (widthScale receives the factor).
template <class Vertex, class GetPoint, class SetPoint>
Tsro::ErrorStatus transformVertices(const TsGeMatrix3d& x, TsGeVector3d& normal, double& elevation,
                                    std::vector<Vertex>& v, GetPoint get, SetPoint set, double& widthScale) {
    // Works on the vertices in place; the callers pass copies and store them only after eOk.
    bool mirrored = false;
    Tsro::ErrorStatus es = transformPlanar(
        x, normal, elevation, v.size(), anyBulge(v), [&](size_t i) { return get(v[i]); },
        [&](size_t i, const TsGePoint2d& p) { set(v[i], p); }, widthScale, mirrored);
    if (es != Tsro::eOk) return es;
    for (Vertex& vx : v) {
        if (mirrored) vx.bulge = -vx.bulge;
        vx.startWidth *= widthScale;
        vx.endWidth *= widthScale;
    }
    return Tsro::eOk;
}

// Lines and arcs of planar segments, with the properties of the source.
void explodeSegments(const TsDbEntity* source, const TsGeVector3d& normal, double elevation,
                     const std::vector<std::pair<TsGePoint2d, double>>& pts, bool closed,
                     std::vector<TsDbEntity*>& out) {
    // Appends new entities to out, which the caller then owns. Four points give three segments
    // when open and four when closed; a single closed point gives one segment onto itself, which
    // is skipped below.
    size_t n = pts.size();
    size_t segs = closed ? n : (n == 0 ? 0 : n - 1);
    for (size_t i = 0; i < segs; ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % n];
        // Coincident points produce nothing, so out may receive fewer entities than there are
        // segments.
        if (a.first.isEqualTo(b.first)) continue;
        TsDbEntity* e = nullptr;
        if (a.second == 0.0) {
            auto* line = new TsDbLine(planePointToWorld(normal, a.first, elevation),
                                      planePointToWorld(normal, b.first, elevation));
            line->setNormal(normal);
            e = line;
        } else {
            TsGePoint2d c;
            double r = 0, sa = 0, ea = 0;
            // A segment for which no arc can be computed is left out and the rest still follow.
            if (!bulgeArc(a.first, b.first, a.second, c, r, sa, ea)) continue;
            e = new TsDbArc(planePointToWorld(normal, c, elevation), normal, r, sa, ea);
        }
        e->setPropertiesFrom(source);
        out.push_back(e);
    }
}

}  // namespace

// Everything is computed on copies and stored only on success, so a refused scale cannot leave
// moved vertices with the old plane.
Tsro::ErrorStatus TsDbPolyline::transformBy(const TsGeMatrix3d& x) {
    std::vector<Vertex> v = m_vertices;
    TsGeVector3d normal = m_normal;
    double elevation = m_elevation, widthScale = 1;
    Tsro::ErrorStatus es = transformVertices(
        x, normal, elevation, v, [](const Vertex& vx) { return vx.point; },
        [](Vertex& vx, const TsGePoint2d& p) { vx.point = p; }, widthScale);
    if (es != Tsro::eOk) return es;
    assertWriteEnabled();
    m_vertices = v;
    m_normal = normal;
    m_elevation = elevation;
    // The constant width follows the same factor as the vertex widths, which keeps the two in
    // step.
    m_constantWidth *= widthScale;
    return Tsro::eOk;
}

// Pieces are added after whatever out already holds, and the polyline itself is unchanged. Vertex
// widths are not carried over, as only points and bulges are collected.
Tsro::ErrorStatus TsDbPolyline::explode(std::vector<TsDbEntity*>& out) const {
    std::vector<std::pair<TsGePoint2d, double>> pts;
    for (const Vertex& v : m_vertices) pts.push_back({v.point, v.bulge});
    explodeSegments(this, m_normal, m_elevation, pts, m_closed, out);
    return Tsro::eOk;
}

// ---- 2-D polyline ----

Tsro::ErrorStatus TsDb2dPolyline::appendVertex(const Vertex& v) {
    assertWriteEnabled();
    m_vertices.push_back(v);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDb2dPolyline::setVertices(const std::vector<Vertex>& vertices) {
    assertWriteEnabled();
    m_vertices = vertices;
    return Tsro::eOk;
}

void TsDb2dPolyline::setClosed(bool on) { assertWriteEnabled(); m_closed = on; }
void TsDb2dPolyline::setElevation(double z) { assertWriteEnabled(); m_elevation = z; }
void TsDb2dPolyline::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }
void TsDb2dPolyline::setDefaultWidths(double s, double e) { assertWriteEnabled(); m_startWidth = s; m_endWidth = e; }
void TsDb2dPolyline::setThickness(double t) { assertWriteEnabled(); m_thickness = t; }

Tsro::ErrorStatus TsDb2dPolyline::transformBy(const TsGeMatrix3d& x) {
    std::vector<Vertex> v = m_vertices;
    TsGeVector3d normal = m_normal;
    double elevation = m_elevation, widthScale = 1;
    Tsro::ErrorStatus es = transformVertices(
        x, normal, elevation, v, [](const Vertex& vx) { return TsGePoint2d(vx.position.x, vx.position.y); },
        [](Vertex& vx, const TsGePoint2d& p) { vx.position = TsGePoint3d(p.x, p.y, 0); }, widthScale);
    if (es != Tsro::eOk) return es;
    // The setter above writes z as 0 because the new elevation is known only once
    // transformVertices returns; here each vertex receives it.
    for (Vertex& vx : v) vx.position.z = elevation;
    assertWriteEnabled();
    m_vertices = v;
    m_normal = normal;
    m_elevation = elevation;
    // The default widths are kept apart from those of the vertices, so they have to be scaled
    // separately.
    m_startWidth *= widthScale;
    m_endWidth *= widthScale;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDb2dPolyline::explode(std::vector<TsDbEntity*>& out) const {
    std::vector<std::pair<TsGePoint2d, double>> pts;
    // The z of a vertex is dropped, because the height of the pieces comes from m_elevation.
    for (const Vertex& v : m_vertices) pts.push_back({TsGePoint2d(v.position.x, v.position.y), v.bulge});
    explodeSegments(this, m_normal, m_elevation, pts, m_closed, out);
    return Tsro::eOk;
}

// ---- 3-D polyline ----

Tsro::ErrorStatus TsDb3dPolyline::appendVertex(const TsGePoint3d& p) {
    assertWriteEnabled();
    m_vertices.push_back(p);
    return Tsro::eOk;
}

Tsro::ErrorStatus TsDb3dPolyline::setVertices(const std::vector<TsGePoint3d>& vertices) {
    assertWriteEnabled();
    m_vertices = vertices;
    return Tsro::eOk;
}

void TsDb3dPolyline::setClosed(bool on) { assertWriteEnabled(); m_closed = on; }

// The vertices are free points in space with no common plane, normal or bulge to maintain, so any
// matrix can be applied directly.
Tsro::ErrorStatus TsDb3dPolyline::transformBy(const TsGeMatrix3d& x) {
    assertWriteEnabled();
    for (TsGePoint3d& p : m_vertices) p.transformBy(x);
    return Tsro::eOk;
}

// Gives lines only. Two distinct points on a closed polyline give two lines, one there and one
// back.
Tsro::ErrorStatus TsDb3dPolyline::explode(std::vector<TsDbEntity*>& out) const {
    size_t n = m_vertices.size();
    size_t segs = m_closed ? n : (n == 0 ? 0 : n - 1);
    for (size_t i = 0; i < segs; ++i) {
        const TsGePoint3d& a = m_vertices[i];
        const TsGePoint3d& b = m_vertices[(i + 1) % n];
        if (a.isEqualTo(b)) continue;
        auto* line = new TsDbLine(a, b);
        line->setPropertiesFrom(this);
        out.push_back(line);
    }
    return Tsro::eOk;
}

// ---- spline ----

Tsro::ErrorStatus TsDbSpline::setNurbsData(const NurbsData& d) {
    // A curve of degree d needs at least d + 1 control points and exactly d + 1 more knots than
    // control points: degree 3 with 4 points takes 8 knots.
    if (d.degree < 1 || d.controlPoints.size() < static_cast<size_t>(d.degree) + 1) return Tsro::eInvalidInput;
    if (d.knots.size() != d.controlPoints.size() + static_cast<size_t>(d.degree) + 1) return Tsro::eInvalidInput;
    // Knots may repeat but not decrease; the negated comparison refuses NaN too.
    for (size_t i = 1; i < d.knots.size(); ++i)
        if (!(d.knots[i] >= d.knots[i - 1])) return Tsro::eInvalidInput;
    // Empty weights mean a non-rational curve; otherwise there must be one positive weight for
    // each control point.
    if (!d.weights.empty()) {
        if (d.weights.size() != d.controlPoints.size()) return Tsro::eInvalidInput;
        for (double w : d.weights)
            if (!(w > 0)) return Tsro::eInvalidInput;
    }
    assertWriteEnabled();
    m_nurbs = d;
    // The flag is derived from the weights, so the value passed in d.rational has no effect.
    m_nurbs.rational = !d.weights.empty();
    return Tsro::eOk;
}

// Stores the fit data beside the control points without changing them, just as setNurbsData leaves
// the fit data alone.
Tsro::ErrorStatus TsDbSpline::setFitData(const std::vector<TsGePoint3d>& points, double tolerance,
                                         const TsGeVector3d& startTangent, const TsGeVector3d& endTangent) {
    if (tolerance < 0) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_fitPoints = points;
    m_fitTolerance = tolerance;
    m_startTangent = startTangent;
    m_endTangent = endTangent;
    return Tsro::eOk;
}

// A zero normal is allowed here and stays zero; transformBy tests for it and leaves it so.
void TsDbSpline::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = n.isZeroLength() ? TsGeVector3d() : n.normal(); }

// A NURBS curve moves exactly with its control points under an affine map, so knots and weights
// stay as they are and a non-uniform scale is no obstacle. Fit points and tangents are moved too,
// to keep both descriptions together.
Tsro::ErrorStatus TsDbSpline::transformBy(const TsGeMatrix3d& x) {
    assertWriteEnabled();
    for (TsGePoint3d& p : m_nurbs.controlPoints) p.transformBy(x);
    for (TsGePoint3d& p : m_fitPoints) p.transformBy(x);
    m_startTangent.transformBy(x);
    m_endTangent.transformBy(x);
    if (!m_normal.isZeroLength()) m_normal = transformNormal(x, m_normal);
    return Tsro::eOk;
}
