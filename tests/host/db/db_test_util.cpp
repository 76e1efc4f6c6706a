/*
 * Writes a whole database as plain text, fills a database with a sample drawing, and runs Python
 * programs for tests. The dump starts with the header values, goes through five symbol tables with
 * the entities of each block, and ends with the tree of named objects, all collected in one
 * stream. Objects are named by record name or by position in their block, so two databases with
 * equal contents can give equal text even if their handles differ. The sample is built bottom up,
 * because later steps refer to layers, blocks and a line made earlier.
 */
#include "tests/host/db/db_test_util.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/dictionary.h"
#include "host/db/scalelist.h"
#include "host/db/entity.h"
#include "host/db/symtab.h"
#include "host/db/text.h"
#include "tests/support/test_env.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Makes numbers comparable as text: small differences from calculating or from a trip through a
// file vanish in the rounding, so 0.30000000000000004 is written as 0.3.
std::string num(double v) {
    // Rounds to nine decimals. A value such as -1e-12 becomes minus zero here, which compares
    // equal to zero and is replaced by plain zero on the next line.
    double r = std::round(v * 1e9) / 1e9;
    if (r == 0) r = 0;  // no "-0"
    char buf[64];
    // Nine significant digits are a second limit, which matters for large values: 1234567.8912
    // comes out as 1234567.89.
    std::snprintf(buf, sizeof buf, "%.9g", r);
    return buf;
}

std::string pt(const TsGePoint3d& p) { return "(" + num(p.x) + "," + num(p.y) + "," + num(p.z) + ")"; }
std::string vec(const TsGeVector3d& v) { return pt(TsGePoint3d(v.x, v.y, v.z)); }

// Good for one run, since the stream is never emptied. Objects are reached through their ids
// without being opened, so the dump doesn't depend on open modes and leaves nothing to close.
class Dumper {
public:
    Dumper(TsDbDatabase* db, bool handles) : m_db(db), m_handles(handles) {}
    std::string run();

private:
    std::string name(TsDbObjectId id) const;
    void object(const std::string& indent, TsDbObject* obj);
    void entity(const std::string& indent, TsDbEntity* e);
    void xdata(const std::string& indent, TsDbObject* obj);
    void extDict(const std::string& indent, TsDbObject* obj);
    void values(const std::string& indent, const TsDbTypedValues& v);
    TsDbDatabase* m_db;
    // Handles are written only on request, since two drawings with the same contents may number
    // their objects differently.
    bool m_handles;
    std::ostringstream m_out;
};

// Gives a readable name that doesn't depend on handles. It tries the cases in turn: null id, id
// without an object, symbol record, entity in a block, and finally the bare class name.
std::string Dumper::name(TsDbObjectId id) const {
    if (id.isNull()) return "null";
    TsDbObject* obj = id.object();
    if (!obj) return "invalid";
    if (auto* rec = TsDbSymbolTableRecord::cast(obj)) return "'" + rec->getName().toUtf8() + "'";
    // Entities by their block and position in it.
    auto* owner = TsDbBlockTableRecord::cast(obj->ownerId().object());
    // An entity is named by its block and its index from zero, so the third entity of Door is
    // written as 'Door'#2. The index is the place in entityIds() as it stands, with no erased
    // entries left out.
    if (owner) {
        const auto& ids = owner->entityIds();
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return "'" + owner->getName().toUtf8() + "'#" + std::to_string(i);
    }
    return std::string(obj->isA()->name().toUtf8());
}

// Writes one item per line with its group code, shared by extended data and xrecords.
void Dumper::values(const std::string& indent, const TsDbTypedValues& vals) {
    for (const TsDbTypedValue& v : vals) {
        m_out << indent << v.code() << ": ";
        switch (v.kind()) {
            case TsDbTypedValue::Kind::Text: m_out << v.textValue().toUtf8(); break;
            case TsDbTypedValue::Kind::Real: m_out << num(v.realValue()); break;
            case TsDbTypedValue::Kind::Point: m_out << pt(v.pointValue()); break;
            // Only the length is written, so binary values of equal size but different content
            // look the same in the dump.
            case TsDbTypedValue::Kind::Binary: m_out << "bytes " << v.binaryValue().size(); break;
            // The handle's value is left out even when handles are wanted; the line only shows
            // that there is one.
            case TsDbTypedValue::Kind::Handle: m_out << "handle"; break;
            // An id is written through name(), so a reference stays comparable between databases
            // whose ids differ.
            case TsDbTypedValue::Kind::ObjectId: m_out << name(v.objectIdValue()); break;
            default: m_out << v.intValue(); break;
        }
        m_out << "\n";
    }
}

void Dumper::xdata(const std::string& indent, TsDbObject* obj) {
    TsDbTypedValues x = obj->xData();
    // Nothing is written for an object without extended data, not even the heading.
    if (!x.empty()) {
        m_out << indent << "xdata\n";
        values(indent + "  ", x);
    }
}

void Dumper::extDict(const std::string& indent, TsDbObject* obj) {
    // Stops at an object with no live dictionary. Otherwise object() is called again one level
    // deeper, and since that ends in extDict() too, dictionaries hanging on dictionaries are
    // followed as well.
    if (!obj->extensionDictionary().isAlive()) return;
    m_out << indent << "extension dictionary\n";
    object(indent + "  ", obj->extensionDictionary().object());
}

// Writes what is particular to the object's class, then its extended data and extension
// dictionary. A class without a branch gets just those last two; its class name was already
// written by the dictionary entry that led here.
void Dumper::object(const std::string& indent, TsDbObject* obj) {
    if (m_handles) m_out << indent << "handle " << obj->handle().hex() << "\n";
    if (auto* d = TsDbDictionary::cast(obj)) {
        for (auto& [key, id] : d->entries()) {
            // The key and the class go on one line and the contents are indented below it, so
            // nesting in the text mirrors nesting in the dictionaries.
            m_out << indent << "[" << key.toUtf8() << "] " << id.object()->isA()->name().toUtf8() << "\n";
            object(indent + "  ", id.object());
        }
    } else if (auto* x = TsDbXrecord::cast(obj)) {
        values(indent, x->data());
    } else if (auto* s = TsDbSortentsTable::cast(obj)) {
        m_out << indent << "block " << name(s->blockId()) << "\n";
        TsDbObjectIdArray order;
        // Writes the resulting order and not the stored entries, so two tables that draw alike
        // give the same text however they store it.
        s->getFullDrawOrder(order);
        m_out << indent << "order";
        for (TsDbObjectId id : order) m_out << " " << name(id);
        m_out << "\n";
    } else if (auto* sc = TsDbScale::cast(obj)) {
        m_out << indent << "scale '" << sc->scaleName().toUtf8() << "' " << num(sc->paperUnits()) << ":"
              << num(sc->drawingUnits()) << (sc->isUnitScale() ? " unit" : "") << "\n";
    } else if (auto* g = TsDbGeoData::cast(obj)) {
        m_out << indent << "cs " << g->coordinateSystem().toUtf8() << " design " << pt(g->designPoint()) << " ref "
              << pt(g->referencePoint()) << " units " << g->horizontalUnits() << " scale " << num(g->horizontalUnitScale())
              << " north " << num(g->northDirection()) << "\n";
    }
    xdata(indent, obj);
    extDict(indent, obj);
}

// Writes one line of properties common to all entities, then the details of the class, indented.
// An entity whose class has no branch still gets the common line and its attached data.
void Dumper::entity(const std::string& in, TsDbEntity* e) {
    m_out << in << e->isA()->name().toUtf8();
    if (m_handles) m_out << " handle " << e->handle().hex();
    m_out << " layer " << name(e->layerId()) << " ltype " << name(e->linetypeId()) << " color " << e->colorIndex()
          << " lw " << e->lineWeight() << " lts " << num(e->linetypeScale()) << (e->visibility() ? "" : " invisible")
          << "\n";
    std::string i2 = in + "  ";
    if (auto* l = TsDbLine::cast(e)) {
        m_out << i2 << pt(l->startPoint()) << " " << pt(l->endPoint()) << " n " << vec(l->normal()) << " t "
              << num(l->thickness()) << "\n";
    } else if (auto* a = TsDbArc::cast(e)) {
        m_out << i2 << pt(a->center()) << " r " << num(a->radius()) << " " << num(a->startAngle()) << ".."
              << num(a->endAngle()) << " n " << vec(a->normal()) << "\n";
    } else if (auto* c = TsDbCircle::cast(e)) {
        m_out << i2 << pt(c->center()) << " r " << num(c->radius()) << " n " << vec(c->normal()) << " t "
              << num(c->thickness()) << "\n";
    } else if (auto* el = TsDbEllipse::cast(e)) {
        m_out << i2 << pt(el->center()) << " major " << vec(el->majorAxis()) << " n " << vec(el->normal()) << " ratio "
              << num(el->radiusRatio()) << " " << num(el->startParam()) << ".." << num(el->endParam()) << "\n";
    } else if (auto* p = TsDbPoint::cast(e)) {
        m_out << i2 << pt(p->position()) << "\n";
    } else if (auto* s = TsDbSolid::cast(e)) {
        m_out << i2;
        // The corners come in stored order, which for a solid runs in a zigzag: the sample's are
        // (0,0), (1,0), (0,1), (1,1).
        for (int k = 0; k < 4; ++k) m_out << pt(s->pointAt(k)) << " ";
        m_out << "n " << vec(s->normal()) << "\n";
    } else if (auto* lw = TsDbPolyline::cast(e)) {
        m_out << i2 << (lw->isClosed() ? "closed" : "open") << " elev " << num(lw->elevation()) << " n "
              << vec(lw->normal()) << " cw " << num(lw->constantWidth()) << "\n";
        // A bulge belongs to the segment that starts at its vertex: 0 is straight and 1 or -1 a
        // half circle. The two widths are those at the segment's start and end.
        for (auto& v : lw->vertices())
            m_out << i2 << "  (" << num(v.point.x) << "," << num(v.point.y) << ") b " << num(v.bulge) << " w "
                  << num(v.startWidth) << "/" << num(v.endWidth) << "\n";
    } else if (auto* p2 = TsDb2dPolyline::cast(e)) {
        m_out << i2 << (p2->isClosed() ? "closed" : "open") << " elev " << num(p2->elevation()) << " n "
              << vec(p2->normal()) << "\n";
        for (auto& v : p2->vertices())
            m_out << i2 << "  " << pt(v.position) << " b " << num(v.bulge) << " w " << num(v.startWidth) << "/"
                  << num(v.endWidth) << "\n";
    } else if (auto* p3 = TsDb3dPolyline::cast(e)) {
        m_out << i2 << (p3->isClosed() ? "closed" : "open") << "\n";
        for (auto& v : p3->vertices()) m_out << i2 << "  " << pt(v) << "\n";
    } else if (auto* sp = TsDbSpline::cast(e)) {
        // The curve's control data and its fit data are stored separately, so both are written; a
        // loss in either shows.
        const auto& d = sp->nurbsData();
        m_out << i2 << "degree " << d.degree << (d.closed ? " closed" : "") << (d.periodic ? " periodic" : "")
              << (d.rational ? " rational" : "") << " n " << vec(sp->normal()) << "\n" << i2 << "knots";
        for (double k : d.knots) m_out << " " << num(k);
        m_out << "\n" << i2 << "ctrl";
        for (auto& c : d.controlPoints) m_out << " " << pt(c);
        m_out << "\n" << i2 << "weights";
        for (double w : d.weights) m_out << " " << num(w);
        m_out << "\n" << i2 << "fit";
        for (auto& f : sp->fitPoints()) m_out << " " << pt(f);
        m_out << " tol " << num(sp->fitTolerance()) << " tangents " << vec(sp->startFitTangent()) << " "
              << vec(sp->endFitTangent()) << "\n";
    } else if (auto* t = TsDbText::cast(e)) {
        m_out << i2 << "'" << t->textString().toUtf8() << "' at " << pt(t->position()) << " align "
              << pt(t->alignmentPoint()) << " h " << num(t->height()) << " rot " << num(t->rotation()) << " wf "
              << num(t->widthFactor()) << " obl " << num(t->oblique()) << " style " << name(t->textStyle()) << " modes "
              << t->horizontalMode() << "/" << t->verticalMode() << (t->isMirroredInX() ? " mx" : "")
              << (t->isMirroredInY() ? " my" : "") << " n " << vec(t->normal()) << "\n";
        // Attribute definitions and attributes are kinds of text, so they pass through the text
        // branch and add a line with their tag. A separate branch further down the chain would
        // never be reached.
        if (auto* ad = TsDbAttributeDefinition::cast(t))
            m_out << i2 << "tag " << ad->tag().toUtf8() << " prompt '" << ad->prompt().toUtf8() << "' flags "
                  << ad->isInvisible() << ad->isConstant() << ad->isVerifiable() << ad->isPreset() << " len "
                  << ad->fieldLength() << "\n";
        if (auto* at = TsDbAttribute::cast(t))
            m_out << i2 << "tag " << at->tag().toUtf8() << " flags " << at->isInvisible() << at->isConstant()
                  << at->isVerifiable() << at->isPreset() << " len " << at->fieldLength() << "\n";
    } else if (auto* m = TsDbMText::cast(e)) {
        // The rotation is not written as an angle but shows in the direction vector.
        m_out << i2 << "'" << m->contents().toUtf8() << "' at " << pt(m->location()) << " h " << num(m->textHeight())
              << " w " << num(m->width()) << " attach " << m->attachment() << " dir " << vec(m->direction()) << " style "
              << name(m->textStyle()) << " spacing " << num(m->lineSpacingFactor()) << "\n";
    } else if (auto* r = TsDbBlockReference::cast(e)) {
        const TsGeScale3d& s = r->scaleFactors();
        m_out << i2 << "block " << name(r->blockTableRecord()) << " at " << pt(r->position()) << " scale (" << num(s.sx)
              << "," << num(s.sy) << "," << num(s.sz) << ") rot " << num(r->rotation()) << " n " << vec(r->normal())
              << "\n";
        // Attributes hang on the reference and not on the block that contains it, so they are
        // written here, by the same method two levels deeper. Erased ones are skipped.
        for (TsDbObjectId a : r->attributeIds()) {
            auto* attr = TsDbEntity::cast(a.object());
            if (attr && !attr->isErased()) entity(i2 + "  ", attr);
        }
        // The object that ends the attribute list has a layer of its own, which would otherwise
        // not appear in the dump.
        if (auto* end = TsDbEntity::cast(r->sequenceEndId().object())) m_out << i2 << "end layer " << name(end->layerId()) << "\n";
    }
    xdata(i2, e);
    extDict(i2, e);
}

// Fixes the order of the sections, so that two dumps can be compared line by line.
std::string Dumper::run() {
    const TsDbHeader& h = m_db->header();
    m_out << "insunits " << h.insunits << " insbase " << pt(h.insbase) << " clayer " << name(h.clayer) << " annotative "
          << h.annotativeDwg << "\n";
    m_out << "summary '" << h.summary.title.toUtf8() << "' '" << h.summary.subject.toUtf8() << "' '"
          << h.summary.author.toUtf8() << "' '" << h.summary.keywords.toUtf8() << "' '" << h.summary.comments.toUtf8()
          << "'\n";
    // Only the size of the thumbnail is written, as with other binary data.
    m_out << "thumbnail " << h.thumbnail.size() << "\n";
    for (TsDbObjectId tableId : {m_db->linetypeTableId(), m_db->layerTableId(), m_db->textStyleTableId(),
                                 m_db->regAppTableId(), m_db->blockTableId()}) {
        auto* table = TsDbSymbolTable::cast(tableId.object());
        m_out << "table " << table->isA()->name().toUtf8() << "\n";
        for (TsDbObjectId id : table->recordIds()) {
            auto* rec = TsDbSymbolTableRecord::cast(id.object());
            // Erased records are filtered out here, so a table with an erased record dumps the
            // same as one that never had it.
            if (!rec || rec->isErased()) continue;
            m_out << "  '" << rec->getName().toUtf8() << "'";
            if (m_handles) m_out << " handle " << rec->handle().hex();
            // The line begun with the record's name is continued by the test that fits its class.
            // A record that fits none of them, such as a registered application, shows just its
            // name.
            if (auto* l = TsDbLayerTableRecord::cast(rec))
                m_out << " color " << l->colorIndex() << (l->isFrozen() ? " frozen" : "") << (l->isOff() ? " off" : "")
                      << (l->isLocked() ? " locked" : "") << " ltype " << name(l->linetypeObjectId()) << " lw "
                      << l->lineWeight() << (l->isPlottable() ? "" : " noplot");
            if (auto* lt = TsDbLinetypeTableRecord::cast(rec)) {
                m_out << " '" << lt->comments().toUtf8() << "'";
                for (double d : lt->dashes()) m_out << " " << num(d);
            }
            if (auto* st = TsDbTextStyleTableRecord::cast(rec))
                m_out << " size " << num(st->textSize()) << " x " << num(st->xScale()) << " font "
                      << st->fileName().toUtf8();
            // A block differs from the other records: its line has to end before its entities
            // follow on lines of their own.
            if (auto* b = TsDbBlockTableRecord::cast(rec)) {
                m_out << " origin " << pt(b->origin()) << " units " << b->blockInsertUnits() << " explodable "
                      << b->explodable() << " scaling " << b->blockScaling() << " annotative " << b->isAnnotative()
                      << " anonymous " << b->isAnonymous() << " xref " << b->isFromExternalReference()
                      << b->isFromOverlayReference() << " path '" << b->pathName().toUtf8() << "' comments '"
                      << b->comments().toUtf8() << "' preview " << b->previewIcon().size() << " attdefs "
                      << b->hasAttributeDefinitions() << "\n";
                for (TsDbObjectId e : b->entityIds()) {
                    auto* ent = TsDbEntity::cast(e.object());
                    if (ent && !ent->isErased()) entity("    ", ent);
                }
                xdata("    ", rec);
                extDict("    ", rec);
                // Skips the shared ending below; without this an empty line would follow and the
                // extended data and extension dictionary would be written twice.
                continue;
            }
            m_out << "\n";
            xdata("    ", rec);
            extDict("    ", rec);
        }
    }
    m_out << "named objects\n";
    // Starts at the root dictionary, from which object() reaches the rest of the tree.
    object("  ", m_db->namedObjectsDictionaryId().object());
    return m_out.str();
}

}  // namespace

std::string tsTestDumpDatabase(TsDbDatabase* db, bool withHandles) { return Dumper(db, withHandles).run(); }

// Fills the database with values that mostly differ from the defaults, so that anything lost or
// altered on the way through a file shows in the dump. The order matters: a name has to exist
// before something refers to it.
void tsTestBuildSampleDrawing(TsDbDatabase* db) {
    TsDbDrawingBuilder b(db);
    db->setInsunits(TsDb::kUnitsMillimeters);
    db->setInsbase(TsGePoint3d(1, 2, 0));
    b.layer(u"Walls", 1);
    // After the colour come the flags frozen, off and locked, in that order; each of these three
    // layers sets exactly one.
    b.layer(u"Frozen", 2, true);
    b.layer(u"Off", 3, false, true);
    b.layer(u"Locked", 4, false, false, true);
    // A positive length is a dash and a negative one a gap, so this pattern repeats every 0.75
    // units.
    TsDbObjectId dashed = b.linetype(u"Dashed", {0.5, -0.25}, u"Dashed __ __");
    TsDbObjectPointer<TsDbLayerTableRecord> walls;
    {
        TsDbObjectPointer<TsDbLayerTable> t(db->layerTableId(), TsDb::kForRead);
        TsDbObjectId id;
        t->getAt(u"Walls", id);
        walls.open(id, TsDb::kForWrite);
        walls->setLinetypeObjectId(dashed);
        // The pointer is declared outside the block and would keep the layer open for write until
        // the end of the function, so it is closed by hand.
        walls.close();
    }

    // A nested block: a knob inside a door, with attributes.
    TsDbObjectId knob = b.block(u"Knob", TsGePoint3d(0.5, 0.5, 0));
    // The circle's centre is the block's base point, so wherever Knob is inserted its circle is
    // centred on the insertion point: in Door that is (0.8, 1.0).
    b.circle(TsGePoint3d(0.5, 0.5, 0), 0.25, knob);
    TsDbObjectId door = b.block(u"Door");
    b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 2, 0), door);
    // Angles are in radians; the end angle is a quarter turn, so the arc runs from the x axis to
    // the y axis.
    b.add(new TsDbArc(TsGePoint3d(0, 0, 0), TsGeVector3d::kZAxis, 1.0, 0.0, 1.5707963267948966), door);
    b.reference(u"Knob", TsGePoint3d(0.8, 1.0, 0), door);
    b.attributeDefinition(door, u"WIDTH", u"Door width", u"900", TsGePoint3d(0, -1, 0));
    // This definition and the next pass different flags, so that mixing up two flags shows in the
    // dump.
    b.attributeDefinition(door, u"MAKER", u"Maker", u"Acme Doors", TsGePoint3d(0, -2, 0), true);
    b.attributeDefinition(door, u"FIRE", u"Fire rating", u"EI30", TsGePoint3d(0, -3, 0), false, true);
    {
        TsDbObjectPointer<TsDbBlockTableRecord> d(door, TsDb::kForWrite);
        d->setComments(u"A door with a knob");
        d->setBlockInsertUnits(TsDb::kUnitsMillimeters);
        // A new block is explodable and scales in any way, so both settings here depart from the
        // defaults.
        d->setExplodable(false);
        d->setBlockScaling(TsDb::kUniform);
        // The length is given because the bytes are not plain text. The literal has 20 characters
        // and the 21st byte is its closing zero, so the value also contains a zero that must not
        // cut it short.
        d->setPreviewIcon(std::string("\x89PNG-preview-bytes\x01\x02", 21));
    }
    TsDbObjectId tag = b.block(u"Tag");
    {
        TsDbObjectPointer<TsDbBlockTableRecord> t(tag, TsDb::kForWrite);
        // Tag is the only annotative block here, which gives the dump one block with the flag set
        // among others without it.
        t->setAnnotative(true);
    }
    b.text(TsGePoint3d(0, 0, 0), u"T\u00fcr", 1.0, tag);

    // Model space: references and every kind of entity.
    b.reference(u"Door", TsGePoint3d(10, 0, 0), TsDbObjectId(), {{u"WIDTH", u"1000"}}, 1.0, 0.5);
    // No attribute values are given here, unlike in the reference before it, and the scale is
    // doubled.
    b.reference(u"Door", TsGePoint3d(20, 0, 0), TsDbObjectId(), {}, 2.0);
    b.reference(u"Tag", TsGePoint3d(30, 5, 0));
    // The id is kept because the line is used again: for its own properties, for extended data, in
    // the draw order and as the target of an xrecord.
    TsDbObjectId line = b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(100, 50, 0));
    {
        TsDbObjectPointer<TsDbEntity> e(line, TsDb::kForWrite);
        // The layer and the linetype are given by name, so both must already be in their tables.
        // The colour 5 differs from the layer's own 1.
        e->setLayer(u"Walls");
        e->setColorIndex(5);
        e->setLineWeight(50);
        e->setLinetype(u"Dashed");
        e->setLinetypeScale(2.0);
    }
    b.circle(TsGePoint3d(5, 5, 0), 3);
    // The normal is tilted but has length one, since 0.36 and 0.64 add up to 1. This covers an arc
    // that lies outside the xy plane.
    b.add(new TsDbArc(TsGePoint3d(1, 2, 3), TsGeVector3d(0, 0.6, 0.8), 4.0, 0.25, 2.5));
    // The major axis (3, 4, 0) has length 5, so with the ratio 0.5 the minor one has length 2.5.
    b.add(new TsDbEllipse(TsGePoint3d(7, 7, 0), TsGeVector3d::kZAxis, TsGeVector3d(3, 4, 0), 0.5, 0.1, 2.0));
    b.add(new TsDbPoint(TsGePoint3d(-1, -2, -3)));
    b.add(new TsDbSolid(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0), TsGePoint3d(0, 1, 0), TsGePoint3d(1, 1, 0)));
    auto* lw = new TsDbPolyline();
    lw->addVertexAt(0, TsGePoint2d(0, 0), 0.5, 0.1, 0.2);
    lw->addVertexAt(1, TsGePoint2d(10, 0));
    // The polyline is closed, so this last vertex starts the segment back to (0,0). A bulge of -1
    // makes that a clockwise half circle.
    lw->addVertexAt(2, TsGePoint2d(10, 10), -1.0);
    lw->setClosed(true);
    lw->setElevation(2.0);
    b.add(lw);
    auto* p2 = new TsDb2dPolyline();
    p2->appendVertex({TsGePoint3d(0, 0, 0), 0.0, 0.0, 0.0});
    // The bulge 1 turns the segment to (5,5) into a half circle of radius 2.5.
    p2->appendVertex({TsGePoint3d(5, 0, 0), 1.0, 0.5, 0.5});
    p2->appendVertex({TsGePoint3d(5, 5, 0), 0.0, 0.0, 0.0});
    b.add(p2);
    auto* p3 = new TsDb3dPolyline();
    p3->appendVertex(TsGePoint3d(0, 0, 0));
    p3->appendVertex(TsGePoint3d(1, 2, 3));
    p3->appendVertex(TsGePoint3d(4, 5, 6));
    p3->setClosed(true);
    b.add(p3);
    auto* sp = new TsDbSpline();
    TsDbSpline::NurbsData nd;
    nd.degree = 3;
    nd.controlPoints = {TsGePoint3d(0, 0, 0), TsGePoint3d(1, 2, 0), TsGePoint3d(3, 2, 0), TsGePoint3d(4, 0, 0)};
    // The number of knots has to be the control points plus the degree plus one, here 4 + 3 + 1 =
    // 8. Repeating the end values four times makes the curve start and end in its outer control
    // points.
    nd.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    // The unequal weights make the curve rational, so a loss of weights would change its shape.
    nd.weights = {1, 0.5, 0.5, 1};
    sp->setNurbsData(nd);
    // The fit points are the curve's two ends, followed by the tolerance and the tangents at start
    // and end.
    sp->setFitData({TsGePoint3d(0, 0, 0), TsGePoint3d(4, 0, 0)}, 0.01, TsGeVector3d(1, 0, 0), TsGeVector3d(0, -1, 0));
    sp->setNormal(TsGeVector3d::kZAxis);
    b.add(sp);
    auto* t = new TsDbText(TsGePoint3d(0, 20, 0), u"Centred", 2.0, 0.3);
    t->setHorizontalMode(TsDb::kTextCenter);
    t->setVerticalMode(TsDb::kTextVertMid);
    // With centred text the alignment point is what fixes the place, so it is set apart from the
    // position passed to the constructor.
    t->setAlignmentPoint(TsGePoint3d(5, 21, 0));
    t->setWidthFactor(0.8);
    b.add(t);
    auto* m = new TsDbMText();
    m->setLocation(TsGePoint3d(0, 30, 0));
    // The 300 letters take the contents past 250 characters, where DXF splits a long text over
    // several groups. The accented letters come after them, so they must survive the joining too.
    m->setContents(TsString(u"First line\\PSecond line ") + TsString(std::u16string(300, u'x')) + u" \u00e9t\u00e9");
    m->setTextHeight(1.5);
    m->setWidth(40);
    m->setAttachment(TsDbMText::kMiddleCenter);
    m->setRotation(0.25);
    b.add(m);

    // Host data that files carry: draw order, extended data, an xrecord, geographic data,
    // summary information and the annotative-drawing flag.
    tsdbRegApp(db, u"TESTAPP");
    {
        TsDbObjectPointer<TsDbEntity> e(line, TsDb::kForWrite);
        // After the application's name comes one item each of text, integer, real and point, so
        // four kinds of value are covered.
        e->setXData({TsDbTypedValue::text(1001, u"TESTAPP"), TsDbTypedValue::text(1000, u"value"),
                     TsDbTypedValue::integer(1070, 42), TsDbTypedValue::real(1040, 2.5),
                     TsDbTypedValue::point(1010, TsGePoint3d(1, 2, 3))});
    }
    {
        TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForWrite);
        TsDbSortentsTable* sortents = nullptr;
        ms->getSortentsTable(sortents, TsDb::kForWrite, true);
        // The line was added after the three references, so the new order differs from the order
        // of creation and can't be mistaken for it.
        sortents->moveToBottom({line});
        sortents->close();
        // The extension dictionary is there because creating the draw order table just before has
        // made it; the geographic data then goes in beside the table.
        TsDbObjectPointer<TsDbDictionary> dict(ms->extensionDictionary(), TsDb::kForWrite);
        auto* geo = new TsDbGeoData();
        geo->setCoordinateSystem(u"UTM84-32N");
        geo->setDesignPoint(TsGePoint3d(100, 200, 0));
        geo->setReferencePoint(TsGePoint3d(9.18, 48.77, 250));
        geo->setNorthDirection(0.1);
        TsDbObjectId geoId;
        dict->setAt(TsDbGeoData::kDictionaryKey, geo, geoId);
        geo->close();
    }
    {
        TsDbObjectPointer<TsDbDictionary> nod(db->namedObjectsDictionaryId(), TsDb::kForWrite);
        auto* xr = new TsDbXrecord();
        // The last item is an id and not a plain value, so it has to lead to the same line again
        // after the drawing is read back. The dump writes it by block and position.
        xr->setData({TsDbTypedValue::text(1, u"settings"), TsDbTypedValue::integer(70, 3),
                     TsDbTypedValue::real(40, 0.125), TsDbTypedValue::objectId(340, line)});
        TsDbObjectId xid;
        nod->setAt(u"TEST_SETTINGS", xr, xid);
        xr->close();
    }
    TsDbDatabaseSummaryInfo info;
    // Subject, author and keywords stay empty, so empty fields are covered as well. The comments
    // below contain a line break and a dash outside ASCII, both of which a file has to encode.
    info.title = u"Sample";
    info.comments = u"Built in memory;\nsecond line \u2013 with a dash";
    db->setSummaryInfo(info);
    db->setAnnotativeDwg(true);
}

// Saves the program under a fixed name in the test process's folder, overwriting the one from an
// earlier call, and runs it to its end. Failure is not judged here: the exit code and output go
// back to the caller.
TsTestPythonResult tsTestRunPython(const std::string& program, const std::vector<std::string>& args) {
    std::string path = TsTestProcessFolder::path() + "/check.py";
    tsTestWriteFile(path, program);
    // The script's path has to come first, because the interpreter takes its first plain argument
    // as the program and passes the rest on to it.
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", all);
    return {r.exitCode, r.output};
}

// Lets tests find out whether the ezdxf library can be imported. Starting Python is slow, so the
// answer is kept.
bool tsTestHaveEzdxf() {
    static int have = -1;
    // The value -1 means not asked yet, after which it is 0 or 1. A failed import ends Python with
    // a non-zero exit code, and that 0 is kept as well, so the program isn't started again.
    if (have < 0) have = tsTestRunPython("import ezdxf\n").exitCode == 0 ? 1 : 0;
    return have == 1;
}
