// Writing entities: the groups of each kind, subclass by subclass, with the groups each was read
// with that the host does not interpret.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/dxf/dxftokens.h"
#include "host/db/dxf/dxfwrite.h"
#include "host/db/entity.h"
#include "host/db/hatch.h"
#include "host/db/kept.h"
#include "host/db/light.h"
#include "host/db/oleframe.h"
#include "host/db/viewport.h"
#include "host/db/symutil.h"
#include "host/db/text.h"

using namespace TsDbDxfToken;

namespace {
// Turns one database entity into its DXF groups. entity() picks the kind by trying casts in turn;
// the branch it takes opens with entityHeader, names its subclasses through sub and writes their
// groups. The closing pair end and xdata comes from the shared tail, or from the branch itself
// where vertices, attributes or a SEQEND must follow. Kept groups come out at sub and end, so a
// group written after the wrong marker also shifts them. kRadToDeg serves the angles that the file
// holds in degrees.
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
// Exact on purpose of output: (0,0,1) is what a reader assumes without group 210, so callers leave
// the group out, while a normal tilted by the smallest amount is still written.
bool isZAxis(const TsGeVector3d& n) { return n.x == 0 && n.y == 0 && n.z == 1; }
}  // namespace

// h says whose header this is. When it equals e's own handle, the entity itself is written;
// otherwise e only lends its layer, colour and other properties to a vertex or SEQEND that carries
// a temporary handle.
void TsDbDxfWriter::entityHeader(const char* type, const TsDbEntity* e, TsDbHandle h, TsDbObjectId owner, bool paperSpace) {
    str(0, type);
    hnd(5, h);
    const TsDbKeptGroups* k = e->keptGroups();
    // Reactors and the extension dictionary belong to the entity alone, so the handle test keeps
    // them from being repeated on each vertex that borrows this header.
    if (k && !k->reactors.empty() && h == e->handle()) {
        str(102, kReactorsGroup);
        for (const TsDbKeptGroup& g : k->reactors) kept(g);
        str(102, "}");
    }
    if (h == e->handle() && written(e->extensionDictionary())) {
        str(102, kXDictionaryGroup);
        hnd(360, e->extensionDictionary());
        str(102, "}");
    }
    hnd(330, owner);
    // Must precede the first sub, which works on the kept groups chosen here. A borrowed header
    // passes null, so the entity's kept groups are not written again.
    begin(h == e->handle() ? e : nullptr);
    sub(kEntity);
    if (paperSpace) integer(67, 1);
    str(8, nameOf(e->layerId(), "0"));
    // By-layer is the default and needs no group 6. The fallback name is also ByLayer, so a
    // linetype for which nameOf falls back leaves the group out too.
    if (!TsDbSymbolUtilities::isLinetypeByLayerName(TsString(nameOf(e->linetypeId(), "ByLayer"))))
        str(6, nameOf(e->linetypeId(), "ByLayer"));
    // From here on a group appears only when it differs from what a reader assumes without it.
    // True colour and transparency use a negative value for unset, so 0 is a real value and is
    // written.
    if (e->colorIndex() != TsDbColor::kByLayer) integer(62, e->colorIndex());
    if (e->trueColor() >= 0) integer(420, e->trueColor());
    if (e->transparency() >= 0) integer(440, e->transparency());
    if (e->lineWeight() != TsDbLineWeight::kByLayer) integer(370, e->lineWeight());
    if (e->linetypeScale() != 1.0) real(48, e->linetypeScale());
    if (!e->visibility()) integer(60, 1);
}

// Common to TEXT, ATTDEF and ATTRIB. With attribute set, the caller goes on with its own marker
// and writes the vertical mode itself as group 74, so the second text subclass is left out.
void TsDbDxfWriter::textBody(const TsDbText* t, bool attribute) {
    // Text points are stored in world coordinates but written in the plane of the normal, so both
    // the position and the alignment point go through this matrix.
    TsGeMatrix3d toOcs = TsGeMatrix3d::worldToPlane(t->normal());
    sub(kText);
    if (t->thickness() != 0) real(39, t->thickness());
    TsGePoint3d p = t->position();
    pt(10, p.transformBy(toOcs));
    real(40, t->height());
    txt(1, t->textString());
    if (t->rotation() != 0) real(50, t->rotation() * kRadToDeg);
    if (t->widthFactor() != 1) real(41, t->widthFactor());
    if (t->oblique() != 0) real(51, t->oblique() * kRadToDeg);
    str(7, nameOf(t->textStyle(), "Standard"));
    // Two bits in one group: mirrored in X gives 2, in Y gives 4, both give 6. Zero is the default
    // and is not written.
    int gen = (t->isMirroredInX() ? 2 : 0) | (t->isMirroredInY() ? 4 : 0);
    if (gen) integer(71, gen);
    if (t->horizontalMode() != TsDb::kTextLeft) integer(72, t->horizontalMode());
    // With default alignment, group 10 alone places the text; otherwise a reader needs the
    // alignment point as well.
    if (!t->isDefaultAlignment()) {
        TsGePoint3d a = t->alignmentPoint();
        pt(11, a.transformBy(toOcs));
    }
    if (!isZAxis(t->normal())) vec(210, t->normal());
    if (!attribute) {
        // A TEXT carries the same marker twice, and group 73 belongs to the second part. The
        // marker goes out even when the mode is baseline and no 73 follows.
        sub(kText);
        if (t->verticalMode() != TsDb::kTextBase) integer(73, t->verticalMode());
    }
}

namespace {
// Group 72 must come first because it decides what the later codes mean: 40 is a radius for a
// circular arc, the axis ratio for an elliptic one and a knot for a spline.
void hatchEdge(TsDbDxfWriter& w, const TsDbHatch::Edge& e) {
    w.integer(72, e.type);
    switch (e.type) {
        case TsDbHatch::kLine:
            w.pt2(10, e.start.x, e.start.y);
            w.pt2(11, e.end.x, e.end.y);
            break;
        case TsDbHatch::kCircArc:
            w.pt2(10, e.center.x, e.center.y);
            w.real(40, e.radius);
            w.real(50, e.startAngle * kRadToDeg);
            w.real(51, e.endAngle * kRadToDeg);
            w.integer(73, e.ccw ? 1 : 0);
            break;
        case TsDbHatch::kEllipArc:
            w.pt2(10, e.center.x, e.center.y);
            w.pt2(11, e.majorAxis.x, e.majorAxis.y);
            w.real(40, e.ratio);
            w.real(50, e.startAngle * kRadToDeg);
            w.real(51, e.endAngle * kRadToDeg);
            w.integer(73, e.ccw ? 1 : 0);
            break;
        case TsDbHatch::kSpline:
            w.integer(94, e.degree);
            w.integer(73, e.rational ? 1 : 0);
            w.integer(74, e.periodic ? 1 : 0);
            // Both counts precede their lists, so a reader knows how many 40s and 10s belong to
            // this edge before the next edge begins.
            w.integer(95, static_cast<long long>(e.knots.size()));
            w.integer(96, static_cast<long long>(e.controlPoints.size()));
            for (double k : e.knots) w.real(40, k);
            for (size_t i = 0; i < e.controlPoints.size(); ++i) {
                w.pt2(10, e.controlPoints[i].x, e.controlPoints[i].y);
                // The bound lets an edge without weights pass: its control points then go out with
                // no group 42.
                if (i < e.weights.size()) w.real(42, e.weights[i]);
            }
            // hasFitCount brings out a group 97 of 0 even without fit points. The tangents follow
            // only when there are points.
            if (e.hasFitCount || !e.fitPoints.empty()) {
                w.integer(97, static_cast<long long>(e.fitPoints.size()));
                for (const TsGePoint2d& f : e.fitPoints) w.pt2(11, f.x, f.y);
                if (!e.fitPoints.empty()) {
                    w.pt2(12, e.startTangent.x, e.startTangent.y);
                    w.pt2(13, e.endTangent.x, e.endTangent.y);
                }
            }
            break;
    }
}
}  // namespace

// ps only reaches the header, where it adds group 67. Passing h together with e tells entityHeader
// that this is the entity itself and not a part borrowing its properties.
void TsDbDxfWriter::entity(const TsDbEntity* e, bool ps) {
    const TsDbObjectId owner = e->ownerId();
    const TsDbHandle h = e->handle();
    if (auto* l = TsDbLine::cast(e)) {
        entityHeader("LINE", e, h, owner, ps);
        sub(kLine);
        if (l->thickness() != 0) real(39, l->thickness());
        // A line's ends stay in world coordinates even with a tilted normal, unlike the centre of
        // an arc or circle, which is first turned into the plane of its normal.
        pt(10, l->startPoint());
        pt(11, l->endPoint());
        if (!isZAxis(l->normal())) vec(210, l->normal());
    } else if (auto* a = TsDbArc::cast(e)) {
        entityHeader("ARC", e, h, owner, ps);
        sub(kCircle);
        if (a->thickness() != 0) real(39, a->thickness());
        TsGePoint3d c = a->center();
        pt(10, c.transformBy(TsGeMatrix3d::worldToPlane(a->normal())));
        real(40, a->radius());
        // The normal belongs to the circle part, so it has to go out before the arc marker; only
        // the two angles follow that marker.
        if (!isZAxis(a->normal())) vec(210, a->normal());
        sub(kArc);
        real(50, a->startAngle() * kRadToDeg);
        real(51, a->endAngle() * kRadToDeg);
    } else if (auto* c = TsDbCircle::cast(e)) {
        entityHeader("CIRCLE", e, h, owner, ps);
        sub(kCircle);
        if (c->thickness() != 0) real(39, c->thickness());
        TsGePoint3d cc = c->center();
        pt(10, cc.transformBy(TsGeMatrix3d::worldToPlane(c->normal())));
        real(40, c->radius());
        if (!isZAxis(c->normal())) vec(210, c->normal());
    } else if (auto* el = TsDbEllipse::cast(e)) {
        entityHeader("ELLIPSE", e, h, owner, ps);
        sub(kEllipse);
        pt(10, el->center());
        vec(11, el->majorAxis());
        // Centre and axis are world coordinates here, and the normal is written even when it is
        // the Z axis. The two parameters below stay in radians, without kRadToDeg.
        vec(210, el->normal());
        real(40, el->radiusRatio());
        real(41, el->startParam());
        real(42, el->endParam());
    } else if (auto* p = TsDbPoint::cast(e)) {
        entityHeader("POINT", e, h, owner, ps);
        sub(kPoint);
        pt(10, p->position());
        if (p->thickness() != 0) real(39, p->thickness());
        if (!isZAxis(p->normal())) vec(210, p->normal());
    } else if (auto* vp = TsDbViewport::cast(e)) {
        entityHeader("VIEWPORT", e, h, owner, ps);
        sub("AcDbViewport");
        pt(10, vp->centerPoint());
        real(40, vp->width());
        real(41, vp->height());
        integer(68, vp->stacking());
        integer(69, vp->number());
        real(12, vp->viewCenter().x);
        real(22, vp->viewCenter().y);
        real(45, vp->viewHeight());
        // The lock is held apart from the other status bits and joined again here: other bits 0x20
        // on a locked viewport give 0x4020.
        integer(90, vp->otherStatusBits() | (vp->isLocked() ? 0x4000 : 0));
    } else if (auto* s = TsDbSolid::cast(e)) {
        entityHeader("SOLID", e, h, owner, ps);
        sub(kTrace);
        TsGeMatrix3d toOcs = TsGeMatrix3d::worldToPlane(s->normal());
        for (int i = 0; i < 4; ++i) {
            TsGePoint3d q = s->pointAt(i);
            // pt adds 10 and 20 to the code for y and z, so corner 2 becomes groups 12, 22 and 32.
            pt(10 + i, q.transformBy(toOcs));
        }
        if (s->thickness() != 0) real(39, s->thickness());
        if (!isZAxis(s->normal())) vec(210, s->normal());
    } else if (auto* lw = TsDbPolyline::cast(e)) {
        entityHeader("LWPOLYLINE", e, h, owner, ps);
        sub(kLwPolyline);
        integer(90, lw->numVerts());
        integer(70, lw->isClosed() ? 1 : 0);
        if (lw->constantWidth() != 0) real(43, lw->constantWidth());
        if (lw->elevation() != 0) real(38, lw->elevation());
        if (lw->thickness() != 0) real(39, lw->thickness());
        // One vertex with a width makes all of them write 40 and 41, zeros included, so the pairs
        // stay complete. A constant width, sent as group 43, suppresses them.
        bool widths = false;
        for (auto& v : lw->vertices())
            if (v.startWidth != 0 || v.endWidth != 0) widths = true;
        for (auto& v : lw->vertices()) {
            real(10, v.point.x);
            real(20, v.point.y);
            if (widths && lw->constantWidth() == 0) {
                real(40, v.startWidth);
                real(41, v.endWidth);
            }
            if (v.bulge != 0) real(42, v.bulge);
        }
        if (!isZAxis(lw->normal())) vec(210, lw->normal());
    } else if (auto* p2 = TsDb2dPolyline::cast(e)) {
        entityHeader("POLYLINE", e, h, owner, ps);
        sub(k2dPolyline);
        // Announces that VERTEX records follow up to a SEQEND, which is why the SEQEND below is
        // written even for an empty vertex list.
        integer(66, 1);
        pt(10, TsGePoint3d(0, 0, p2->elevation()));
        if (p2->thickness() != 0) real(39, p2->thickness());
        integer(70, p2->isClosed() ? 1 : 0);
        if (p2->defaultStartWidth() != 0) real(40, p2->defaultStartWidth());
        if (p2->defaultEndWidth() != 0) real(41, p2->defaultEndWidth());
        if (!isZAxis(p2->normal())) vec(210, p2->normal());
        // The polyline must be closed before its vertices: each vertex header calls begin and
        // replaces the current kept groups, so a later end would no longer work on the polyline's
        // own.
        end();
        xdata(e);
        for (auto& v : p2->vertices()) {
            // Vertices are plain values without a handle of their own, so each takes a temporary
            // one and names the polyline as its owner.
            entityHeader("VERTEX", e, temp(), e->objectId(), ps);
            sub(kVertex);
            sub(k2dVertex);
            pt(10, TsGePoint3d(v.position.x, v.position.y, p2->elevation()));
            if (v.startWidth != 0) real(40, v.startWidth);
            if (v.endWidth != 0) real(41, v.endWidth);
            if (v.bulge != 0) real(42, v.bulge);
            integer(70, 0);
            end();
        }
        entityHeader("SEQEND", e, temp(), e->objectId(), ps);
        end();
        return;
    } else if (auto* p3 = TsDb3dPolyline::cast(e)) {
        entityHeader("POLYLINE", e, h, owner, ps);
        sub(k3dPolyline);
        integer(66, 1);
        pt(10, TsGePoint3d());
        // Bit 8 marks the polyline as 3D, so an open one gives 8 and a closed one 9. Each vertex
        // carries the matching flag 32.
        integer(70, 8 | (p3->isClosed() ? 1 : 0));
        end();
        xdata(e);
        for (const TsGePoint3d& v : p3->vertices()) {
            entityHeader("VERTEX", e, temp(), e->objectId(), ps);
            sub(kVertex);
            sub(k3dVertex);
            pt(10, v);
            integer(70, 32);
            end();
        }
        entityHeader("SEQEND", e, temp(), e->objectId(), ps);
        end();
        return;
    } else if (auto* sp = TsDbSpline::cast(e)) {
        const TsDbSpline::NurbsData& d = sp->nurbsData();
        entityHeader("SPLINE", e, h, owner, ps);
        sub(kSpline);
        if (!sp->normal().isZeroLength()) vec(210, sp->normal());
        // Bit 8 says the spline is planar, which a non-zero normal stands for, just as it decides
        // group 210 above. A closed, rational, planar spline gives 1 + 4 + 8 = 13.
        int flags = (d.closed ? 1 : 0) | (d.periodic ? 2 : 0) | (d.rational ? 4 : 0) | (!sp->normal().isZeroLength() ? 8 : 0);
        integer(70, flags);
        integer(71, d.degree);
        integer(72, static_cast<long long>(d.knots.size()));
        integer(73, static_cast<long long>(d.controlPoints.size()));
        integer(74, static_cast<long long>(sp->fitPoints().size()));
        // These two tolerances are fixed; only the fit tolerance comes from the entity.
        real(42, 1e-10);
        real(43, 1e-10);
        real(44, sp->fitTolerance());
        if (!sp->startFitTangent().isZeroLength()) vec(12, sp->startFitTangent());
        if (!sp->endFitTangent().isZeroLength()) vec(13, sp->endFitTangent());
        for (double k : d.knots) real(40, k);
        for (size_t i = 0; i < d.controlPoints.size(); ++i) {
            pt(10, d.controlPoints[i]);
            if (d.rational && i < d.weights.size()) real(41, d.weights[i]);
        }
        for (const TsGePoint3d& f : sp->fitPoints()) pt(11, f);
    } else if (auto* ad = TsDbAttributeDefinition::cast(e)) {
        entityHeader("ATTDEF", e, h, owner, ps);
        textBody(ad, true);
        sub(kAttributeDefinition);
        txt(3, ad->prompt());
        txt(2, ad->tag());
        const TsDbAttributeFlags& f = ad->flags();
        // Each flag has its own bit, so an invisible preset definition gives 1 + 8 = 9. Attributes
        // use the same bits.
        integer(70, (f.invisible ? 1 : 0) | (f.constant ? 2 : 0) | (f.verify ? 4 : 0) | (f.preset ? 8 : 0));
        if (ad->fieldLength() != 0) integer(73, ad->fieldLength());
        // Group 73 already holds the field length in this subclass, so the vertical mode moves to
        // 74.
        if (ad->verticalMode() != TsDb::kTextBase) integer(74, ad->verticalMode());
    } else if (auto* at = TsDbAttribute::cast(e)) {
        entityHeader("ATTRIB", e, h, owner, ps);
        textBody(at, true);
        sub(kAttribute);
        txt(2, at->tag());
        const TsDbAttributeFlags& f = at->flags();
        integer(70, (f.invisible ? 1 : 0) | (f.constant ? 2 : 0) | (f.verify ? 4 : 0) | (f.preset ? 8 : 0));
        if (at->fieldLength() != 0) integer(73, at->fieldLength());
        if (at->verticalMode() != TsDb::kTextBase) integer(74, at->verticalMode());
    } else if (auto* t = TsDbText::cast(e)) {
        // Attributes and their definitions are texts too, as their calls of textBody show, so this
        // test has to stay after theirs or they would go out as TEXT without a tag.
        entityHeader("TEXT", e, h, owner, ps);
        textBody(t, false);
    } else if (auto* m = TsDbMText::cast(e)) {
        entityHeader("MTEXT", e, h, owner, ps);
        sub(kMText);
        pt(10, m->location());
        real(40, m->textHeight());
        real(41, m->width());
        integer(71, m->attachment());
        // Encoded before splitting, because the limit counts the bytes written: 600 bytes become
        // chunks of 250, 250 and 100.
        std::string content = m_codec.encode(m->contents());
        // Long contents go in chunks of 250, the last one in group 1; a chunk never splits a
        // "\U+XXXX" escape or a character of several bytes.
        size_t pos = 0;
        while (content.size() - pos > 250) {
            size_t n = 250;
            // Finds the last escape starting at or before the cut. Counted from pos, one at 246
            // would end at 253, so the chunk shrinks to 246; one at 243 ends exactly at 250 and
            // stays whole.
            size_t esc = content.rfind("\\U+", pos + n);
            if (esc != std::string::npos && esc >= pos && esc + 7 > pos + n) n = esc - pos;
            while (n > 1 && (static_cast<unsigned char>(content[pos + n]) & 0xC0) == 0x80 && m_codec.isUtf8()) --n;
            if (n == 0) n = 250;
            str(3, content.substr(pos, n));
            pos += n;
        }
        // Written even when the contents are empty, and it takes a remainder of exactly 250 bytes
        // without a group 3 before it.
        str(1, content.substr(pos));
        str(7, nameOf(m->textStyle(), "Standard"));
        if (!isZAxis(m->normal())) vec(210, m->normal());
        vec(11, m->direction());
        real(44, m->lineSpacingFactor());
    } else if (auto* hatch = TsDbHatch::cast(e)) {
        entityHeader("HATCH", e, h, owner, ps);
        sub("AcDbHatch");
        pt(10, TsGePoint3d(0, 0, hatch->elevation()));
        vec(210, hatch->normal());
        txt(2, hatch->patternName());
        integer(70, hatch->isSolidFill() ? 1 : 0);
        integer(71, hatch->isAssociative() ? 1 : 0);
        integer(91, static_cast<long long>(hatch->loops().size()));
        for (const TsDbHatch::Loop& l : hatch->loops()) {
            integer(92, l.flags);
            if (l.isPolyline()) {
                // In a polyline loop 72 tells whether bulges follow; in an edge loop the same code
                // is the edge type.
                integer(72, l.bulges.empty() ? 0 : 1);
                integer(73, l.closed ? 1 : 0);
                integer(93, static_cast<long long>(l.vertices.size()));
                for (size_t i = 0; i < l.vertices.size(); ++i) {
                    pt2(10, l.vertices[i].x, l.vertices[i].y);
                    // A bulge list that is not empty must hold one entry per vertex, since it is
                    // indexed by the vertex number.
                    if (!l.bulges.empty()) real(42, l.bulges[i]);
                }
            } else {
                integer(93, static_cast<long long>(l.edges.size()));
                for (const TsDbHatch::Edge& edge : l.edges) hatchEdge(*this, edge);
            }
            integer(97, static_cast<long long>(l.sources.size()));
            // A source that is no longer alive goes out as handle 0, so the number of 330s still
            // matches the count above.
            for (TsDbObjectId s : l.sources) hnd(330, s);
        }
        integer(75, hatch->hatchStyle());
        integer(76, hatch->patternType());
        // A solid fill has no pattern, so angle, scale and line definitions are left out together.
        if (!hatch->isSolidFill()) {
            real(52, hatch->patternAngle() * kRadToDeg);
            real(41, hatch->patternScale());
            integer(77, hatch->isPatternDouble() ? 1 : 0);
            integer(78, static_cast<long long>(hatch->patternLines().size()));
            for (const TsDbHatch::PatternLine& pl : hatch->patternLines()) {
                real(53, pl.angle * kRadToDeg);
                real(43, pl.base.x);
                real(44, pl.base.y);
                real(45, pl.offset.x);
                real(46, pl.offset.y);
                integer(79, static_cast<long long>(pl.dashes.size()));
                for (double d : pl.dashes) real(49, d);
            }
        }
        if (hatch->hasPixelSize()) real(47, hatch->pixelSize());
        integer(98, static_cast<long long>(hatch->seedPoints().size()));
        for (const TsGePoint2d& s : hatch->seedPoints()) pt2(10, s.x, s.y);
    } else if (auto* r = TsDbBlockReference::cast(e)) {
        // Ids of attributes may outlive the objects. Group 66 promises attributes and a SEQEND, so
        // it is written only if at least one is alive.
        bool attribs = false;
        for (TsDbObjectId a : r->attributeIds())
            if (a.isAlive()) attribs = true;
        entityHeader("INSERT", e, h, owner, ps);
        sub(r->isArray() ? "AcDbMInsertBlock" : kBlockReference);
        if (attribs) integer(66, 1);
        str(2, nameOf(r->blockTableRecord(), "*"));
        TsGePoint3d p = r->position();
        pt(10, p.transformBy(TsGeMatrix3d::worldToPlane(r->normal())));
        const TsGeScale3d& s = r->scaleFactors();
        if (s.sx != 1) real(41, s.sx);
        if (s.sy != 1) real(42, s.sy);
        if (s.sz != 1) real(43, s.sz);
        if (r->rotation() != 0) real(50, r->rotation() * kRadToDeg);
        if (r->isArray()) {
            integer(70, r->columnCount());
            integer(71, r->rowCount());
            real(44, r->columnSpacing());
            real(45, r->rowSpacing());
        }
        if (!isZAxis(r->normal())) vec(210, r->normal());
        // Closes the reference before its attributes, since each of them runs through entity and
        // starts its own kept groups.
        end();
        xdata(e);
        if (attribs) {
            for (TsDbObjectId a : r->attributeIds())
                if (auto* attr = TsDbAttribute::cast(a.object()); attr && !attr->isErased()) entity(attr, ps);
            auto* seqEnd = TsDbEntity::cast(r->sequenceEndId().object());
            // A stored sequence end keeps its own handle, layer and extended data. Without one,
            // the reference lends its properties under a temporary handle.
            entityHeader("SEQEND", seqEnd ? seqEnd : e, seqEnd ? seqEnd->handle() : temp(), e->objectId(), ps);
            end();
            if (seqEnd) xdata(seqEnd);
        }
        return;
    } else if (auto* light = TsDbLight::cast(e)) {
        entityHeader("LIGHT", e, h, owner, ps);
        sub("AcDbLight");
        // A kept group with this code is written back by itself, so writing it here too would
        // double it. keptHas looks at the current subclass and therefore needs the sub call first.
        if (!keptHas(90)) integer(90, 1);
        txt(1, light->name());
        if (!keptHas(70)) integer(70, light->lightType());
        integer(290, light->isOn() ? 1 : 0);
        real(40, light->intensity());
        pt(10, light->position());
        pt(11, light->targetLocation());
    } else if (auto* ole = TsDbOle2Frame::cast(e)) {
        entityHeader("OLE2FRAME", e, h, owner, ps);
        sub("AcDbOle2Frame");
        integer(70, ole->version());
        txt(3, ole->description());
        pt(10, ole->upperLeft());
        pt(11, ole->lowerRight());
        if (!keptHas(71)) integer(71, ole->objectType());
        integer(72, ole->tileMode());
        // The size goes ahead of the bytes in the 310 groups and must be taken from the same data.
        integer(90, static_cast<long long>(ole->data().size()));
        binary(310, ole->data());
        str(1, "OLE");
    } else if (auto* k = TsDbKeptEntity::cast(e)) {
        entityHeader(k->dxfName().c_str(), e, h, owner, ps);
        // No groups of its own are known for this kind, so after the common header everything else
        // comes from the kept groups that end writes.
        end();
        xdata(e);
        // The vertices of a mesh and their end.
        for (TsDbObjectId id : k->followerIds())
            if (auto* f = TsDbEntity::cast(id.object()); f && !f->isErased()) entity(f, ps);
        // A SEQEND makes sense only after followers, so it is tied to the follower list and not
        // just to the stored id.
        if (auto* seqEnd = TsDbEntity::cast(k->sequenceEndId().object()); seqEnd && !k->followerIds().empty()) {
            entityHeader("SEQEND", seqEnd, seqEnd->handle(), e->objectId(), ps);
            end();
            xdata(seqEnd);
        }
        return;
    } else {
        return;  // a sequence end is written with its reference
    }
    // Shared close for the branches that did not return. Extended data must come after the last
    // subclass, so the remaining kept groups go first.
    end();
    xdata(e);
}
