// Writing a database as DXF text. libdxflib's ASCII writer puts out the groups; which groups
// each object has is decided here, so that handles, owners, attribute definitions, block
// properties, extension dictionaries and extended data are kept.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dxf/dxfcodec.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/dxf/dxftokens.h"
#include "host/db/entity.h"
#include "host/db/scalelist.h"
#include "host/db/symtab.h"
#include "host/db/symutil.h"
#include "host/db/text.h"
#include "host/db/viewport.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"

#include <dl_writer_ascii.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <unordered_set>

const TsString kTsDbHostAppName = u"TSRO_HOST";

namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
using namespace TsDbDxfToken;

bool isZAxis(const TsGeVector3d& n) { return n.x == 0 && n.y == 0 && n.z == 1; }

// Host properties of an object, written as (key, value) pairs under the host's application.
struct HostValue {
    std::string key;
    int code = 1070;  // 1070, 1040, or 1004 for bytes
    long long integer = 0;
    double real = 0;
    std::string bytes;
    static HostValue flag(const char* key, bool on) { return {key, 1070, on ? 1 : 0, 0, {}}; }
    static HostValue data(const char* key, const std::string& bytes) { return {key, 1004, 0, 0, bytes}; }
};

class Writer {
public:
    Writer(const TsDbDatabase& db, DL_WriterA& w) : m_db(db), m_w(w) {}
    void write();

private:
    // ---- groups ----
    void str(int c, const std::string& v) { m_w.dxfString(c, v); }
    void txt(int c, const TsString& v) { m_w.dxfString(c, TsDbDxf::encodeText(v)); }
    void real(int c, double v) { m_w.dxfString(c, TsDbDxf::formatReal(v)); }
    void integer(int c, long long v) { m_w.dxfString(c, std::to_string(v)); }
    void hnd(int c, TsDbHandle h) { m_w.dxfString(c, h.hex()); }
    void hnd(int c, TsDbObjectId id) { m_w.dxfString(c, id.isAlive() ? id.handle().hex() : std::string("0")); }
    void pt(int c, const TsGePoint3d& p) {
        real(c, p.x);
        real(c + 10, p.y);
        real(c + 20, p.z);
    }
    void vec(int c, const TsGeVector3d& v) { pt(c, TsGePoint3d(v.x, v.y, v.z)); }
    void binary(int c, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); i += 127) str(c, TsDbDxf::toHex(std::string_view(bytes).substr(i, 127)));
    }
    TsDbHandle temp() { return TsDbHandle(m_nextTemp++); }

    // ---- parts ----
    void header();
    void tables();
    void blocks();
    void entitiesSection();
    void objectsSection();
    void thumbnail();
    void tableStart(const char* name, TsDbHandle h, int count);
    void recordStart(const char* type, const TsDbObject* rec, TsDbHandle table, const char* marker);
    void xdictionary(const TsDbObject* obj);
    void xdata(const TsDbObject* obj, const std::vector<HostValue>& host = {});
    void entity(const TsDbEntity* e, bool paperSpace);
    void entityHeader(const char* type, const TsDbEntity* e, TsDbHandle h, TsDbObjectId owner, bool paperSpace);
    void textBody(const TsDbText* t, bool attribute);
    void object(const TsDbObject* obj);
    std::string nameOf(TsDbObjectId id, const char* fallback) const;
    bool written(TsDbObjectId id) const { return id.isAlive(); }
    TsDbObjectId paperSpace() const { return m_db.paperSpaceId(); }
    std::vector<const TsDbBlockTableRecord*> liveBlocks() const;

    const TsDbDatabase& m_db;
    DL_WriterA& m_w;
    std::uint64_t m_nextTemp = 0;
    std::uint64_t m_handseed = 0;
    TsDbHandle m_vport, m_view, m_ucs, m_dimstyle, m_hostApp;
    std::vector<TsDbObjectId> m_objects;  // what the OBJECTS section holds
};

std::string Writer::nameOf(TsDbObjectId id, const char* fallback) const {
    auto* rec = TsDbSymbolTableRecord::cast(id.object());
    return rec && !rec->isErased() ? TsDbDxf::encodeText(rec->getName()) : std::string(fallback);
}

std::vector<const TsDbBlockTableRecord*> Writer::liveBlocks() const {
    std::vector<const TsDbBlockTableRecord*> out;
    auto* table = TsDbSymbolTable::cast(m_db.blockTableId().object());
    if (!table) return out;
    for (TsDbObjectId id : table->recordIds()) {
        auto* btr = TsDbBlockTableRecord::cast(id.object());
        if (btr && !btr->isErased()) out.push_back(btr);
    }
    return out;
}

void Writer::write() {
    // Handles the file needs beyond the objects' own: the tables this host does not model,
    // BLOCK and ENDBLK of each block, and the vertices of the older polylines.
    std::uint64_t extra = 5;
    for (const TsDbBlockTableRecord* btr : liveBlocks()) {
        extra += 2;
        for (TsDbObjectId id : btr->entityIds()) {
            if (auto* p = TsDb2dPolyline::cast(id.object())) extra += p->vertices().size() + 1;
            else if (auto* p3 = TsDb3dPolyline::cast(id.object())) extra += p3->vertices().size() + 1;
        }
    }
    m_nextTemp = m_db.handseed().value();
    m_handseed = m_nextTemp + extra;
    m_vport = temp();
    m_view = temp();
    m_ucs = temp();
    m_dimstyle = temp();
    m_hostApp = temp();
    header();
    str(0, "SECTION");
    str(2, "CLASSES");
    str(0, "ENDSEC");
    tables();
    blocks();
    entitiesSection();
    objectsSection();
    thumbnail();
    str(0, "EOF");
}

void Writer::header() {
    str(0, "SECTION");
    str(2, "HEADER");
    str(9, kVersionVariable);
    str(1, kWrittenVersion);
    str(9, "$DWGCODEPAGE");
    str(3, "ANSI_1252");
    str(9, "$INSBASE");
    pt(10, m_db.insbase());
    str(9, "$INSUNITS");
    integer(70, m_db.insunits());
    str(9, "$CLAYER");
    str(8, nameOf(m_db.clayer(), "0"));
    str(9, "$HANDSEED");
    hnd(5, TsDbHandle(m_handseed));
    str(0, "ENDSEC");
}

void Writer::tableStart(const char* name, TsDbHandle h, int count) {
    str(0, "TABLE");
    str(2, name);
    hnd(5, h);
    str(330, "0");
    str(100, kSymbolTable);
    integer(70, count);
}

void Writer::xdictionary(const TsDbObject* obj) {
    if (!written(obj->extensionDictionary())) return;
    str(102, kXDictionaryGroup);
    hnd(360, obj->extensionDictionary());
    str(102, "}");
}

void Writer::recordStart(const char* type, const TsDbObject* rec, TsDbHandle table, const char* marker) {
    str(0, type);
    hnd(5, rec->handle());
    xdictionary(rec);
    hnd(330, table);
    str(100, kSymbolTableRecord);
    str(100, marker);
}

namespace {
template <class T>
std::vector<const T*> liveRecords(TsDbObjectId tableId) {
    std::vector<const T*> out;
    auto* table = TsDbSymbolTable::cast(tableId.object());
    if (!table) return out;
    for (TsDbObjectId id : table->recordIds()) {
        auto* rec = T::cast(id.object());
        if (rec && !rec->isErased()) out.push_back(rec);
    }
    return out;
}
}  // namespace

void Writer::tables() {
    str(0, "SECTION");
    str(2, "TABLES");
    tableStart("VPORT", m_vport, 0);
    str(0, "ENDTAB");

    auto linetypes = liveRecords<TsDbLinetypeTableRecord>(m_db.linetypeTableId());
    TsDbHandle ltTable = m_db.linetypeTableId().handle();
    tableStart("LTYPE", ltTable, static_cast<int>(linetypes.size()));
    for (auto* lt : linetypes) {
        recordStart("LTYPE", lt, ltTable, kLinetypeRecord);
        txt(2, lt->getName());
        integer(70, 0);
        txt(3, lt->comments());
        integer(72, 65);
        integer(73, static_cast<long long>(lt->dashes().size()));
        real(40, lt->patternLength());
        for (double d : lt->dashes()) {
            real(49, d);
            integer(74, 0);
        }
        xdata(lt);
    }
    str(0, "ENDTAB");

    auto layers = liveRecords<TsDbLayerTableRecord>(m_db.layerTableId());
    TsDbHandle layerTable = m_db.layerTableId().handle();
    tableStart("LAYER", layerTable, static_cast<int>(layers.size()));
    for (auto* l : layers) {
        recordStart("LAYER", l, layerTable, kLayerRecord);
        txt(2, l->getName());
        integer(70, (l->isFrozen() ? 1 : 0) | (l->isLocked() ? 4 : 0));
        int color = l->colorIndex() >= 1 && l->colorIndex() <= 255 ? l->colorIndex() : 7;
        integer(62, l->isOff() ? -color : color);
        str(6, nameOf(l->linetypeObjectId(), "Continuous"));
        if (!l->isPlottable()) integer(290, 0);
        integer(370, l->lineWeight());
        xdata(l);
    }
    str(0, "ENDTAB");

    auto styles = liveRecords<TsDbTextStyleTableRecord>(m_db.textStyleTableId());
    TsDbHandle styleTable = m_db.textStyleTableId().handle();
    tableStart("STYLE", styleTable, static_cast<int>(styles.size()));
    for (auto* s : styles) {
        recordStart("STYLE", s, styleTable, kTextStyleRecord);
        txt(2, s->getName());
        integer(70, 0);
        real(40, s->textSize());
        real(41, s->xScale());
        real(50, s->obliquingAngle() * kRadToDeg);
        integer(71, 0);
        real(42, s->textSize() > 0 ? s->textSize() : 2.5);
        txt(3, s->fileName());
        txt(4, s->bigFontFileName());
        xdata(s);
    }
    str(0, "ENDTAB");

    tableStart("VIEW", m_view, 0);
    str(0, "ENDTAB");
    tableStart("UCS", m_ucs, 0);
    str(0, "ENDTAB");

    auto apps = liveRecords<TsDbRegAppTableRecord>(m_db.regAppTableId());
    bool hostAppListed = false;
    for (auto* a : apps)
        if (a->getName().equalsNoCase(kTsDbHostAppName)) hostAppListed = true;
    TsDbHandle appTable = m_db.regAppTableId().handle();
    tableStart("APPID", appTable, static_cast<int>(apps.size()) + (hostAppListed ? 0 : 1));
    for (auto* a : apps) {
        recordStart("APPID", a, appTable, kRegAppRecord);
        txt(2, a->getName());
        integer(70, 0);
    }
    if (!hostAppListed) {
        str(0, "APPID");
        hnd(5, m_hostApp);
        hnd(330, appTable);
        str(100, kSymbolTableRecord);
        str(100, kRegAppRecord);
        txt(2, kTsDbHostAppName);
        integer(70, 0);
    }
    str(0, "ENDTAB");

    tableStart("DIMSTYLE", m_dimstyle, 0);
    str(0, "ENDTAB");

    auto blocks = liveBlocks();
    TsDbHandle blockTable = m_db.blockTableId().handle();
    tableStart("BLOCK_RECORD", blockTable, static_cast<int>(blocks.size()));
    for (auto* b : blocks) {
        recordStart("BLOCK_RECORD", b, blockTable, kBlockRecord);
        txt(2, b->getName());
        integer(70, b->blockInsertUnits());
        integer(280, b->explodable() ? 1 : 0);
        integer(281, b->blockScaling() == TsDb::kUniform ? 1 : 0);
        binary(310, b->previewIcon());
        std::vector<HostValue> host;
        if (b->isAnnotative()) host.push_back(HostValue::flag("Annotative", true));
        xdata(b, host);
    }
    str(0, "ENDTAB");
    str(0, "ENDSEC");
}

void Writer::blocks() {
    str(0, "SECTION");
    str(2, "BLOCKS");
    TsDbObjectId ps = paperSpace();
    for (auto* b : liveBlocks()) {
        bool isPs = b->objectId() == ps;
        str(0, "BLOCK");
        hnd(5, temp());
        hnd(330, b->handle());
        str(100, kEntity);
        if (isPs) integer(67, 1);
        str(8, "0");
        str(100, kBlockBegin);
        txt(2, b->getName());
        int flags = (b->isAnonymous() ? 1 : 0) | (b->hasAttributeDefinitions() ? 2 : 0) |
                    (b->isFromExternalReference() ? 4 : 0) | (b->isFromOverlayReference() ? 8 : 0) |
                    (b->isDependent() ? 16 : 0);
        integer(70, flags);
        pt(10, b->origin());
        txt(3, b->getName());
        txt(1, b->pathName());
        if (!b->comments().isEmpty()) txt(4, b->comments());
        // The spaces' entities are written in the ENTITIES section.
        if (!b->isLayout())
            for (TsDbObjectId id : b->entityIds())
                if (auto* e = TsDbEntity::cast(id.object()); e && !e->isErased()) entity(e, false);
        str(0, "ENDBLK");
        hnd(5, temp());
        hnd(330, b->handle());
        str(100, kEntity);
        if (isPs) integer(67, 1);
        str(8, "0");
        str(100, kBlockEnd);
    }
    str(0, "ENDSEC");
}

void Writer::entitiesSection() {
    str(0, "SECTION");
    str(2, "ENTITIES");
    for (TsDbObjectId spaceId : {m_db.modelSpaceId(), paperSpace()}) {
        auto* space = TsDbBlockTableRecord::cast(spaceId.object());
        if (!space) continue;
        bool isPs = spaceId == paperSpace();
        for (TsDbObjectId id : space->entityIds())
            if (auto* e = TsDbEntity::cast(id.object()); e && !e->isErased()) entity(e, isPs);
    }
    str(0, "ENDSEC");
}

void Writer::entityHeader(const char* type, const TsDbEntity* e, TsDbHandle h, TsDbObjectId owner, bool paperSpace) {
    str(0, type);
    hnd(5, h);
    if (e) xdictionary(e);
    hnd(330, owner);
    str(100, kEntity);
    if (paperSpace) integer(67, 1);
    str(8, nameOf(e->layerId(), "0"));
    if (!TsDbSymbolUtilities::isLinetypeByLayerName(TsString(nameOf(e->linetypeId(), "ByLayer"))))
        str(6, nameOf(e->linetypeId(), "ByLayer"));
    if (e->colorIndex() != TsDbColor::kByLayer) integer(62, e->colorIndex());
    if (e->lineWeight() != TsDbLineWeight::kByLayer) integer(370, e->lineWeight());
    if (e->linetypeScale() != 1.0) real(48, e->linetypeScale());
    if (!e->visibility()) integer(60, 1);
}

void Writer::textBody(const TsDbText* t, bool attribute) {
    TsGeMatrix3d toOcs = TsGeMatrix3d::worldToPlane(t->normal());
    str(100, kText);
    if (t->thickness() != 0) real(39, t->thickness());
    TsGePoint3d p = t->position();
    pt(10, p.transformBy(toOcs));
    real(40, t->height());
    txt(1, t->textString());
    if (t->rotation() != 0) real(50, t->rotation() * kRadToDeg);
    if (t->widthFactor() != 1) real(41, t->widthFactor());
    if (t->oblique() != 0) real(51, t->oblique() * kRadToDeg);
    str(7, nameOf(t->textStyle(), "Standard"));
    int gen = (t->isMirroredInX() ? 2 : 0) | (t->isMirroredInY() ? 4 : 0);
    if (gen) integer(71, gen);
    if (t->horizontalMode() != TsDb::kTextLeft) integer(72, t->horizontalMode());
    if (!t->isDefaultAlignment()) {
        TsGePoint3d a = t->alignmentPoint();
        pt(11, a.transformBy(toOcs));
    }
    if (!isZAxis(t->normal())) vec(210, t->normal());
    if (!attribute) {
        str(100, kText);
        if (t->verticalMode() != TsDb::kTextBase) integer(73, t->verticalMode());
    }
}

void Writer::entity(const TsDbEntity* e, bool ps) {
    const TsDbObjectId owner = e->ownerId();
    const TsDbHandle h = e->handle();
    if (auto* l = TsDbLine::cast(e)) {
        entityHeader("LINE", e, h, owner, ps);
        str(100, kLine);
        if (l->thickness() != 0) real(39, l->thickness());
        pt(10, l->startPoint());
        pt(11, l->endPoint());
        if (!isZAxis(l->normal())) vec(210, l->normal());
    } else if (auto* a = TsDbArc::cast(e)) {
        entityHeader("ARC", e, h, owner, ps);
        str(100, kCircle);
        if (a->thickness() != 0) real(39, a->thickness());
        TsGePoint3d c = a->center();
        pt(10, c.transformBy(TsGeMatrix3d::worldToPlane(a->normal())));
        real(40, a->radius());
        if (!isZAxis(a->normal())) vec(210, a->normal());
        str(100, kArc);
        real(50, a->startAngle() * kRadToDeg);
        real(51, a->endAngle() * kRadToDeg);
    } else if (auto* c = TsDbCircle::cast(e)) {
        entityHeader("CIRCLE", e, h, owner, ps);
        str(100, kCircle);
        if (c->thickness() != 0) real(39, c->thickness());
        TsGePoint3d cc = c->center();
        pt(10, cc.transformBy(TsGeMatrix3d::worldToPlane(c->normal())));
        real(40, c->radius());
        if (!isZAxis(c->normal())) vec(210, c->normal());
    } else if (auto* el = TsDbEllipse::cast(e)) {
        entityHeader("ELLIPSE", e, h, owner, ps);
        str(100, kEllipse);
        pt(10, el->center());
        vec(11, el->majorAxis());
        vec(210, el->normal());
        real(40, el->radiusRatio());
        real(41, el->startParam());
        real(42, el->endParam());
    } else if (auto* p = TsDbPoint::cast(e)) {
        entityHeader("POINT", e, h, owner, ps);
        str(100, kPoint);
        pt(10, p->position());
        if (p->thickness() != 0) real(39, p->thickness());
        if (!isZAxis(p->normal())) vec(210, p->normal());
    } else if (auto* vp = TsDbViewport::cast(e)) {
        entityHeader("VIEWPORT", e, h, owner, ps);
        str(100, "AcDbViewport");
        pt(10, vp->centerPoint());
        real(40, vp->width());
        real(41, vp->height());
        integer(68, 1);
        integer(69, vp->number());
        real(12, vp->viewCenter().x);
        real(22, vp->viewCenter().y);
        real(45, vp->viewHeight());
        integer(90, vp->isLocked() ? 0x4000 : 0);
    } else if (auto* s = TsDbSolid::cast(e)) {
        entityHeader("SOLID", e, h, owner, ps);
        str(100, kTrace);
        TsGeMatrix3d toOcs = TsGeMatrix3d::worldToPlane(s->normal());
        for (int i = 0; i < 4; ++i) {
            TsGePoint3d q = s->pointAt(i);
            pt(10 + i, q.transformBy(toOcs));
        }
        if (s->thickness() != 0) real(39, s->thickness());
        if (!isZAxis(s->normal())) vec(210, s->normal());
    } else if (auto* lw = TsDbPolyline::cast(e)) {
        entityHeader("LWPOLYLINE", e, h, owner, ps);
        str(100, kLwPolyline);
        integer(90, lw->numVerts());
        integer(70, lw->isClosed() ? 1 : 0);
        if (lw->constantWidth() != 0) real(43, lw->constantWidth());
        if (lw->elevation() != 0) real(38, lw->elevation());
        if (lw->thickness() != 0) real(39, lw->thickness());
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
        str(100, k2dPolyline);
        integer(66, 1);
        pt(10, TsGePoint3d(0, 0, p2->elevation()));
        if (p2->thickness() != 0) real(39, p2->thickness());
        integer(70, p2->isClosed() ? 1 : 0);
        if (p2->defaultStartWidth() != 0) real(40, p2->defaultStartWidth());
        if (p2->defaultEndWidth() != 0) real(41, p2->defaultEndWidth());
        if (!isZAxis(p2->normal())) vec(210, p2->normal());
        xdata(e);
        for (auto& v : p2->vertices()) {
            entityHeader("VERTEX", e, temp(), e->objectId(), ps);
            str(100, kVertex);
            str(100, k2dVertex);
            pt(10, TsGePoint3d(v.position.x, v.position.y, p2->elevation()));
            if (v.startWidth != 0) real(40, v.startWidth);
            if (v.endWidth != 0) real(41, v.endWidth);
            if (v.bulge != 0) real(42, v.bulge);
            integer(70, 0);
        }
        entityHeader("SEQEND", e, temp(), e->objectId(), ps);
        return;
    } else if (auto* p3 = TsDb3dPolyline::cast(e)) {
        entityHeader("POLYLINE", e, h, owner, ps);
        str(100, k3dPolyline);
        integer(66, 1);
        pt(10, TsGePoint3d());
        integer(70, 8 | (p3->isClosed() ? 1 : 0));
        xdata(e);
        for (const TsGePoint3d& v : p3->vertices()) {
            entityHeader("VERTEX", e, temp(), e->objectId(), ps);
            str(100, kVertex);
            str(100, k3dVertex);
            pt(10, v);
            integer(70, 32);
        }
        entityHeader("SEQEND", e, temp(), e->objectId(), ps);
        return;
    } else if (auto* sp = TsDbSpline::cast(e)) {
        const TsDbSpline::NurbsData& d = sp->nurbsData();
        entityHeader("SPLINE", e, h, owner, ps);
        str(100, kSpline);
        if (!sp->normal().isZeroLength()) vec(210, sp->normal());
        int flags = (d.closed ? 1 : 0) | (d.periodic ? 2 : 0) | (d.rational ? 4 : 0) | (!sp->normal().isZeroLength() ? 8 : 0);
        integer(70, flags);
        integer(71, d.degree);
        integer(72, static_cast<long long>(d.knots.size()));
        integer(73, static_cast<long long>(d.controlPoints.size()));
        integer(74, static_cast<long long>(sp->fitPoints().size()));
        real(42, 1e-10);
        real(43, 1e-10);
        real(44, sp->fitTolerance());
        if (!sp->startFitTangent().isZeroLength()) vec(12, sp->startFitTangent());
        if (!sp->endFitTangent().isZeroLength()) vec(13, sp->endFitTangent());
        for (double k : d.knots) real(40, k);
        for (size_t i = 0; i < d.controlPoints.size(); ++i) {
            pt(10, d.controlPoints[i]);
            if (d.rational) real(41, d.weights[i]);
        }
        for (const TsGePoint3d& f : sp->fitPoints()) pt(11, f);
    } else if (auto* ad = TsDbAttributeDefinition::cast(e)) {
        entityHeader("ATTDEF", e, h, owner, ps);
        textBody(ad, true);
        str(100, kAttributeDefinition);
        txt(3, ad->prompt());
        txt(2, ad->tag());
        const TsDbAttributeFlags& f = ad->flags();
        integer(70, (f.invisible ? 1 : 0) | (f.constant ? 2 : 0) | (f.verify ? 4 : 0) | (f.preset ? 8 : 0));
        if (ad->fieldLength() != 0) integer(73, ad->fieldLength());
        if (ad->verticalMode() != TsDb::kTextBase) integer(74, ad->verticalMode());
    } else if (auto* at = TsDbAttribute::cast(e)) {
        entityHeader("ATTRIB", e, h, owner, ps);
        textBody(at, true);
        str(100, kAttribute);
        txt(2, at->tag());
        const TsDbAttributeFlags& f = at->flags();
        integer(70, (f.invisible ? 1 : 0) | (f.constant ? 2 : 0) | (f.verify ? 4 : 0) | (f.preset ? 8 : 0));
        if (at->fieldLength() != 0) integer(73, at->fieldLength());
        if (at->verticalMode() != TsDb::kTextBase) integer(74, at->verticalMode());
    } else if (auto* t = TsDbText::cast(e)) {
        entityHeader("TEXT", e, h, owner, ps);
        textBody(t, false);
    } else if (auto* m = TsDbMText::cast(e)) {
        entityHeader("MTEXT", e, h, owner, ps);
        str(100, kMText);
        pt(10, m->location());
        real(40, m->textHeight());
        real(41, m->width());
        integer(71, m->attachment());
        integer(72, 1);
        std::string content = TsDbDxf::encodeText(m->contents());
        // Long contents go in chunks of 250, the last one in group 1.
        size_t pos = 0;
        while (content.size() - pos > 250) {
            size_t n = 250;
            // A chunk never splits a "\U+XXXX" escape.
            size_t esc = content.rfind("\\U+", pos + n);
            if (esc != std::string::npos && esc >= pos && esc + 7 > pos + n) n = esc - pos;
            if (n == 0) n = 250;
            str(3, content.substr(pos, n));
            pos += n;
        }
        str(1, content.substr(pos));
        str(7, nameOf(m->textStyle(), "Standard"));
        if (!isZAxis(m->normal())) vec(210, m->normal());
        vec(11, m->direction());
        real(44, m->lineSpacingFactor());
    } else if (auto* r = TsDbBlockReference::cast(e)) {
        bool attribs = false;
        for (TsDbObjectId a : r->attributeIds())
            if (a.isAlive()) attribs = true;
        entityHeader("INSERT", e, h, owner, ps);
        str(100, kBlockReference);
        if (attribs) integer(66, 1);
        str(2, nameOf(r->blockTableRecord(), "*"));
        TsGePoint3d p = r->position();
        pt(10, p.transformBy(TsGeMatrix3d::worldToPlane(r->normal())));
        const TsGeScale3d& s = r->scaleFactors();
        if (s.sx != 1) real(41, s.sx);
        if (s.sy != 1) real(42, s.sy);
        if (s.sz != 1) real(43, s.sz);
        if (r->rotation() != 0) real(50, r->rotation() * kRadToDeg);
        if (!isZAxis(r->normal())) vec(210, r->normal());
        xdata(e);
        if (attribs) {
            for (TsDbObjectId a : r->attributeIds())
                if (auto* attr = TsDbAttribute::cast(a.object()); attr && !attr->isErased()) entity(attr, ps);
            auto* end = TsDbEntity::cast(r->sequenceEndId().object());
            entityHeader("SEQEND", end ? end : e, end ? end->handle() : temp(), e->objectId(), ps);
            if (end) xdata(end);
        }
        return;
    } else if (TsDbSequenceEnd::cast(e)) {
        return;  // written with its reference
    } else {
        return;
    }
    xdata(e);
}

void Writer::xdata(const TsDbObject* obj, const std::vector<HostValue>& host) {
    for (const TsString& app : obj->xDataApplications()) {
        TsDbTypedValues values = obj->xData(app);
        for (const TsDbTypedValue& v : values) {
            switch (v.kind()) {
                case TsDbTypedValue::Kind::Text: txt(v.code(), v.textValue()); break;
                case TsDbTypedValue::Kind::Binary: binary(v.code(), v.binaryValue()); break;
                case TsDbTypedValue::Kind::Handle: hnd(v.code(), v.handleValue()); break;
                case TsDbTypedValue::Kind::Point: pt(v.code(), v.pointValue()); break;
                case TsDbTypedValue::Kind::Real: real(v.code(), v.realValue()); break;
                case TsDbTypedValue::Kind::Int16:
                case TsDbTypedValue::Kind::Int32: integer(v.code(), v.intValue()); break;
                default: break;
            }
        }
    }
    if (host.empty()) return;
    str(1001, TsDbDxf::encodeText(kTsDbHostAppName));
    for (const HostValue& hv : host) {
        str(1000, hv.key);
        if (hv.code == 1070) integer(1070, hv.integer);
        else if (hv.code == 1040) real(1040, hv.real);
        else if (hv.bytes.empty()) str(1004, "");
        else binary(1004, hv.bytes);
    }
}

void Writer::objectsSection() {
    str(0, "SECTION");
    str(2, "OBJECTS");
    // The named objects dictionary first, then everything reachable from it and from the
    // extension dictionaries of written objects.
    std::deque<TsDbObjectId> todo{m_db.namedObjectsDictionaryId()};
    std::unordered_set<TsDbObjectId> seen;
    auto enqueueExtDict = [&](const TsDbObject* obj) {
        if (obj && written(obj->extensionDictionary())) todo.push_back(obj->extensionDictionary());
    };
    auto scanOwner = [&](TsDbObjectId tableId) {
        auto* table = TsDbSymbolTable::cast(tableId.object());
        if (!table) return;
        enqueueExtDict(table);
        for (TsDbObjectId id : table->recordIds()) {
            TsDbObject* rec = id.object();
            if (!rec || rec->isErased()) continue;
            enqueueExtDict(rec);
            if (auto* btr = TsDbBlockTableRecord::cast(rec))
                for (TsDbObjectId e : btr->entityIds()) {
                    TsDbObject* ent = e.object();
                    if (!ent || ent->isErased()) continue;
                    enqueueExtDict(ent);
                    if (auto* ref = TsDbBlockReference::cast(ent))
                        for (TsDbObjectId a : ref->attributeIds()) enqueueExtDict(a.object());
                }
        }
    };
    scanOwner(m_db.blockTableId());
    scanOwner(m_db.layerTableId());
    scanOwner(m_db.linetypeTableId());
    scanOwner(m_db.textStyleTableId());
    scanOwner(m_db.regAppTableId());
    while (!todo.empty()) {
        TsDbObjectId id = todo.front();
        todo.pop_front();
        if (!written(id) || !seen.insert(id).second) continue;
        TsDbObject* obj = id.object();
        object(obj);
        enqueueExtDict(obj);
        if (auto* dict = TsDbDictionary::cast(obj))
            for (auto& [key, entry] : dict->entries()) todo.push_back(entry);
    }
    str(0, "ENDSEC");
}

void Writer::object(const TsDbObject* obj) {
    const bool root = obj->objectId() == m_db.namedObjectsDictionaryId();
    auto start = [&](const char* type) {
        str(0, type);
        hnd(5, obj->handle());
        xdictionary(obj);
        if (!root) {
            str(102, kReactorsGroup);
            hnd(330, obj->ownerId());
            str(102, "}");
            hnd(330, obj->ownerId());
        } else {
            str(330, "0");
        }
    };
    if (auto* dict = TsDbDictionary::cast(obj)) {
        start("DICTIONARY");
        str(100, kDictionary);
        integer(281, 1);
        for (auto& [key, entry] : dict->entries()) {
            txt(3, key);
            hnd(350, entry);
        }
        std::vector<HostValue> host;
        if (root) {
            if (m_db.annotativeDwg()) host.push_back(HostValue::flag("AnnotativeDwg", true));
            const TsDbDatabaseSummaryInfo& s = m_db.summaryInfo();
            auto add = [&](const char* key, const TsString& v) {
                if (!v.isEmpty()) host.push_back(HostValue::data(key, v.toUtf8()));
            };
            add("Title", s.title);
            add("Subject", s.subject);
            add("Author", s.author);
            add("Keywords", s.keywords);
            add("Comments", s.comments);
        }
        xdata(obj, host);
    } else if (auto* xr = TsDbXrecord::cast(obj)) {
        start("XRECORD");
        str(100, kXrecord);
        integer(280, 1);
        for (const TsDbTypedValue& v : xr->data()) {
            switch (v.kind()) {
                case TsDbTypedValue::Kind::Text: txt(v.code(), v.textValue()); break;
                case TsDbTypedValue::Kind::Binary: binary(v.code(), v.binaryValue()); break;
                case TsDbTypedValue::Kind::Handle: hnd(v.code(), v.handleValue()); break;
                case TsDbTypedValue::Kind::ObjectId: hnd(v.code(), v.objectIdValue()); break;
                case TsDbTypedValue::Kind::Point: pt(v.code(), v.pointValue()); break;
                case TsDbTypedValue::Kind::Real: real(v.code(), v.realValue()); break;
                case TsDbTypedValue::Kind::Int16:
                case TsDbTypedValue::Kind::Int32:
                case TsDbTypedValue::Kind::Int64:
                case TsDbTypedValue::Kind::Bool: integer(v.code(), v.intValue()); break;
                case TsDbTypedValue::Kind::None: break;
            }
        }
        xdata(obj);
    } else if (auto* st = TsDbSortentsTable::cast(obj)) {
        start("SORTENTSTABLE");
        str(100, kSortentsTable);
        hnd(330, st->blockId());
        for (const auto& e : st->entries()) {
            if (!written(e.entity)) continue;
            hnd(331, e.entity);
            hnd(5, e.key.isAlive() ? e.key.handle() : e.keyHandle);
        }
        xdata(obj);
    } else if (auto* scale = TsDbScale::cast(obj)) {
        start("SCALE");
        str(100, kScale);
        integer(70, 0);
        txt(300, scale->scaleName());
        real(140, scale->paperUnits());
        real(141, scale->drawingUnits());
        integer(290, scale->isUnitScale() ? 1 : 0);
        xdata(obj);
    } else if (auto* geo = TsDbGeoData::cast(obj)) {
        // Kept as an xrecord marked as the host's geographic data.
        start("XRECORD");
        str(100, kXrecord);
        integer(280, 1);
        txt(1, geo->coordinateSystem());
        pt(10, geo->designPoint());
        pt(11, geo->referencePoint());
        integer(70, geo->horizontalUnits());
        real(40, geo->horizontalUnitScale());
        real(41, geo->northDirection());
        xdata(obj, {HostValue::data("Class", "GeoData")});
    }
}

void Writer::thumbnail() {
    const std::string& bytes = m_db.thumbnailBitmap();
    if (bytes.empty()) return;
    str(0, "SECTION");
    str(2, "THUMBNAILIMAGE");
    integer(90, static_cast<long long>(bytes.size()));
    binary(310, bytes);
    str(0, "ENDSEC");
}

// The file ends with the EOF group when it was written whole.
bool endsWithEof(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return false;
    std::streamoff size = f.tellg();
    if (size < 4) return false;
    std::streamoff n = std::min<std::streamoff>(size, 16);
    f.seekg(size - n);
    std::string tail(static_cast<size_t>(n), '\0');
    f.read(tail.data(), n);
    return tail.size() >= 4 && tail.compare(tail.size() - 4, 4, "EOF\n") == 0;
}

}  // namespace

class TsDbDxfWriter {
public:
    static void write(const TsDbDatabase& db, DL_WriterA& w) { Writer(db, w).write(); }
};

Tsro::ErrorStatus tsdbDxfWriteFile(const TsDbDatabase& db, const TsString& path) {
    if (path.isEmpty()) return Tsro::eInvalidInput;
    std::string target = path.toUtf8();
    // A read-only file stays as it is (for every user: its mode says so, whoever may override it).
    struct stat st;
    if (stat(target.c_str(), &st) == 0 &&
        (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0))
        return Tsro::eWriteRefused;
    // The text is made in a private file of this process, then written through the host's one safe
    // writer: the target is replaced whole or not at all, keeps its mode and is written through a link.
    TsString staging = tsPalCreateTempFile(u"dxfwrite", u".dxf");
    if (staging.isEmpty()) return Tsro::eFileAccessErr;
    struct Remove {
        TsString path;
        ~Remove() { tsPalRemoveFile(path); }
    } remove{staging};
    {
        DL_WriterA w(staging.toUtf8().c_str(), DL_Codes::AC1015);
        if (w.openFailed()) return Tsro::eFileAccessErr;
        TsDbDxfWriter::write(db, w);
        w.close();
    }
    std::string bytes;
    if (!endsWithEof(staging.toUtf8()) || !tsPalReadFile(staging, bytes) || !tsPalWriteFileAtomic(path, bytes))
        return Tsro::eFileAccessErr;
    return Tsro::eOk;
}
