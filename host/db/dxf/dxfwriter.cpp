// Writing a database as DXF text: the sections, tables, blocks and objects, and the entry point that
// writes the file through the host's one safe writer.

#include "host/db/dxf/dxfwrite.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/dictionary.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/dxf/dxftokens.h"
#include "host/db/entity.h"
#include "host/db/kept.h"
#include "host/db/scalelist.h"
#include "host/db/symtab.h"
#include "host/db/symutil.h"
#include "host/db/viewport.h"
#include "host/pal/fs.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <unordered_set>

// Turns a drawing database into DXF text and saves it under a path. The entry point refuses
// duplicate names, opens the file, lets the writer emit the sections in order, and commits only if
// every buffered write succeeded. For each object the writer mixes the groups the host models with
// those kept from an earlier read. That needs a fixed order of calls: begin(), then sub() for each
// subclass, then end(), then xdata(). The position among the kept groups is shared state in the
// writer, so one object must be finished before the next begins.
const TsString kTsDbHostAppName = u"TSRO_HOST";

using namespace TsDbDxfToken;

namespace {
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
// 1 MiB, or 1,048,576 bytes. The size is tested after a group has been added, so the buffer can
// pass this by the length of one group.
constexpr size_t kFlushAt = size_t(1) << 20;

// Used for both the text codec and $DWGCODEPAGE, so the encoding the file declares is the one its
// text was written with.
std::string codePageOf(const TsDbDatabase& db) {
    const TsDbFileKeep* f = db.header().file.get();
    return f && !f->codePage.empty() ? f->codePage : std::string("ANSI_1252");
}

// Gives the table's unerased records of type T in the table's own order, or an empty list if the
// table is missing. Callers write the size of this list as the table's count, so they must loop
// over the same list.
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

// ---- the group writer ----

namespace TsDbDxf {
// The cast to unsigned makes negative values well defined: 255 gives "FF" and -1 gives "FFFFFFFF".
// Eight digits and the terminator fit easily in the buffer.
void GroupWriter::dxfHex(int gc, int value) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(value));
    dxfString(gc, std::string(buf));
}

// Codes below 100 are padded to three columns: 0 becomes "  0", 70 becomes " 70", while 330 and
// 1001 stay as they are. The value goes out unchanged, so it must already be encoded and hold no
// line break, or every later code and value pair would be read out of step.
void GroupWriter::dxfString(int gc, const std::string& value) const {
    if (gc < 10) m_buffer += "  ";
    else if (gc < 100) m_buffer += ' ';
    m_buffer += std::to_string(gc);
    m_buffer += '\n';
    m_buffer += value;
    m_buffer += '\n';
    if (m_buffer.size() >= kFlushAt) flush();
}

// Failure is sticky: after one failed write nothing more goes to the file and each later call
// returns false. The buffer is emptied even then, so a long drawing does not pile up in memory
// after the disk has failed.
bool GroupWriter::flush() const {
    if (!m_failed && !m_buffer.empty() && !m_file.write(m_buffer)) m_failed = true;
    m_buffer.clear();
    return !m_failed;
}
}  // namespace TsDbDxf

// ---- the kept groups ----

TsDbDxfWriter::TsDbDxfWriter(const TsDbDatabase& db, const DL_Writer& out)
    : m_db(db), m_w(out), m_codec(db.dxfVersion(), codePageOf(db)), m_version(db.dxfVersion()) {}

// Splits long data over several groups of one code, each holding at most 127 bytes, which is 254
// hex digits. 300 bytes give chunks of 127, 127 and 46. Empty data writes no group at all, which
// callers that need a value must handle themselves.
void TsDbDxfWriter::binary(int c, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); i += 127) str(c, TsDbDxf::toHex(std::string_view(bytes).substr(i, 127)));
}

// A group that refers to another object is written from the object as it is now, not from the
// stored text. That way a renamed record is followed, and the stored text serves only when the
// record is gone.
void TsDbDxfWriter::kept(const TsDbKeptGroup& g) {
    bool text = TsDbTypedValue::kindOfCode(g.code) == TsDbTypedValue::Kind::Text;
    if (g.named && text) {
        // nameOf() copies the fallback into its result, so the pointer has to stay valid only for
        // this statement.
        str(g.code, nameOf(g.ref, m_codec.encodeFromKept(g.value).c_str()));
        return;
    }
    if (g.named) {
        hnd(g.code, g.ref);
        return;
    }
    // Text is encoded again for the version and code page being written; numbers and other values
    // go back exactly as they were kept.
    str(g.code, text ? m_codec.encodeFromKept(g.value) : g.value);
}

// Starts the kept-group state for one object and must be matched by end(). m_part is the index of
// the part now being written, or -1 for none; m_partDone records which parts are already out. A
// null object, or one without kept groups, makes the later calls write only modelled groups.
void TsDbDxfWriter::begin(const TsDbObject* obj) {
    m_kept = obj ? obj->keptGroups() : nullptr;
    m_partDone.assign(m_kept ? m_kept->parts.size() : 0, false);
    m_part = -1;
    // Groups the file had before any subclass go before the first one.
    if (m_kept && !m_kept->parts.empty() && m_kept->parts[0].marker.empty()) m_part = 0;
}

// Writes the kept groups of the current part, at most once. Callers use it early when those groups
// must precede modelled ones; the later call from sub() or end() then finds the part done and does
// nothing.
void TsDbDxfWriter::keptHere() {
    if (!m_kept || m_part < 0 || m_partDone[static_cast<size_t>(m_part)]) return;
    m_partDone[static_cast<size_t>(m_part)] = true;
    for (const TsDbKeptGroup& g : m_kept->parts[static_cast<size_t>(m_part)].groups) kept(g);
}

// Looks only in the part chosen by the last begin() or sub(), so call it after sub(). It still
// answers true once the part has been written. Callers use it to add a default only where the kept
// groups will not supply the code, which would otherwise appear twice.
bool TsDbDxfWriter::keptHas(int code) const {
    if (!m_kept || m_part < 0) return false;
    for (const TsDbKeptGroup& g : m_kept->parts[static_cast<size_t>(m_part)].groups)
        if (g.code == code) return true;
    return false;
}

// Closes the previous subclass by writing its remaining kept groups, then opens the next one and
// selects the matching kept part. The kept groups must go out before the marker, or a reader would
// assign them to the wrong subclass.
void TsDbDxfWriter::sub(const char* marker) {
    keptHere();
    str(100, marker);
    m_part = -1;
    if (!m_kept) return;
    // Parts already written are passed over, so if a marker occurs twice in an object, the second
    // sub() takes the second part.
    for (size_t i = 0; i < m_kept->parts.size(); ++i)
        if (!m_partDone[i] && m_kept->parts[i].markerCode == 100 && m_kept->parts[i].marker == marker) {
            m_part = static_cast<int>(i);
            break;
        }
}

// Writes what is left of the current part, then each part that no sub() call claimed, with its own
// marker and in kept order. Subclasses the host does not model survive this way. Clearing the
// state keeps these groups from leaking into the next object.
void TsDbDxfWriter::end() {
    keptHere();
    if (m_kept)
        for (size_t i = 0; i < m_kept->parts.size(); ++i) {
            if (m_partDone[i]) continue;
            const TsDbKeptPart& part = m_kept->parts[i];
            if (!part.marker.empty()) str(part.markerCode, m_codec.encodeFromKept(part.marker));
            for (const TsDbKeptGroup& g : part.groups) kept(g);
            m_partDone[i] = true;
        }
    m_kept = nullptr;
    m_part = -1;
}

// ---- the file ----

std::string TsDbDxfWriter::nameOf(TsDbObjectId id, const char* fallback) const {
    // A missing or erased record yields the fallback, which is copied without encoding.
    auto* rec = TsDbSymbolTableRecord::cast(id.object());
    return rec && !rec->isErased() ? m_codec.encode(rec->getName()) : std::string(fallback);
}

std::vector<const TsDbBlockTableRecord*> TsDbDxfWriter::liveBlocks() const { return liveRecords<TsDbBlockTableRecord>(m_db.blockTableId()); }

void TsDbDxfWriter::write() {
    // Handles the file needs beyond the objects' own: tables the host does not have, BLOCK and
    // ENDBLK of each block, and the vertices of the older polylines.
    std::uint64_t extra = 16;
    // A block holding one older polyline of 4 vertices adds 2 + 4 + 1 = 7, the last being for the
    // end of the vertex sequence. Erased entities are not left out, so the reserve may be larger
    // than what is used.
    for (const TsDbBlockTableRecord* btr : liveBlocks()) {
        extra += 2;
        for (TsDbObjectId id : btr->entityIds()) {
            if (auto* p = TsDb2dPolyline::cast(id.object())) extra += p->vertices().size() + 1;
            else if (auto* p3 = TsDb3dPolyline::cast(id.object())) extra += p3->vertices().size() + 1;
            else if (auto* r = TsDbBlockReference::cast(id.object()); r && r->sequenceEndId().isNull()) extra += 1;
        }
    }
    // The seed is written in the header, before the handles it must clear have been given out, so
    // it is worked out in advance. With a database seed of 256 and two blocks without such
    // entities, extra is 16 + 4 = 20 and the file's seed is 276. Code that takes more temporary
    // handles must raise the reserve too.
    m_nextTemp = m_db.handseed().value();
    m_handseed = m_nextTemp + extra;
    // Taken before any section so that tables() has a handle ready if it must add the host's own
    // application record.
    m_hostApp = temp();
    header();
    str(0, "SECTION");
    str(2, "CLASSES");
    if (const TsDbFileKeep* f = m_db.header().file.get())
        for (const TsDbKeptGroup& g : f->classes) kept(g);
    str(0, "ENDSEC");
    tables();
    blocks();
    entitiesSection();
    objectsSection();
    thumbnail();
    keptSections();
    str(0, "EOF");
}

// Kept variables come back in their old order, but those the host models get their current value
// instead of the kept one. Modelled variables the kept header lacked are added at the end.
void TsDbDxfWriter::header() {
    str(0, "SECTION");
    str(2, "HEADER");
    // The indexes match the names array below. A new modelled variable needs a larger array, a
    // branch in the lambda and an entry in names, all at the same index.
    bool done[6] = {};
    // Writes only the value; the caller has already written the name under code 9. False means the
    // host does not model the variable, and the kept groups are used instead.
    auto modelled = [&](const std::string& name) {
        if (name == kVersionVariable) {
            str(1, m_version);
            return done[0] = true;
        }
        if (name == "$DWGCODEPAGE") {
            str(3, codePageOf(m_db));
            return done[1] = true;
        }
        if (name == "$INSBASE") {
            pt(10, m_db.insbase());
            return done[2] = true;
        }
        if (name == "$INSUNITS") {
            integer(70, m_db.insunits());
            return done[3] = true;
        }
        if (name == "$CLAYER") {
            str(8, nameOf(m_db.clayer(), "0"));
            return done[4] = true;
        }
        if (name == "$HANDSEED") {
            // The seed past the reserved handles, not the database's own, since the file also
            // contains the temporary ones.
            hnd(5, TsDbHandle(m_handseed));
            return done[5] = true;
        }
        return false;
    };
    // The version first: readers look for it there.
    str(9, kVersionVariable);
    modelled(kVersionVariable);
    if (const TsDbFileKeep* f = m_db.header().file.get())
        for (const TsDbFileKeep::Variable& v : f->header) {
            if (v.name == kVersionVariable) continue;
            str(9, v.name);
            if (!modelled(v.name))
                for (const TsDbKeptGroup& g : v.groups) kept(g);
        }
    const char* names[6] = {kVersionVariable, "$DWGCODEPAGE", "$INSBASE", "$INSUNITS", "$CLAYER", "$HANDSEED"};
    // Starts at 1 because the version is already out. If the kept header held only $INSBASE, this
    // adds the other four.
    for (int i = 1; i < 6; ++i)
        if (!done[i]) {
            str(9, names[i]);
            modelled(names[i]);
        }
    str(0, "ENDSEC");
}

// Writes the head only; the caller adds the records and ENDTAB. The count must equal the records
// that follow. Kept groups of the table come out after the count, through end(). A null table is
// allowed and simply has none.
void TsDbDxfWriter::tableStart(const char* name, TsDbHandle h, const TsDbObject* table, int count) {
    str(0, "TABLE");
    str(2, name);
    hnd(5, h);
    str(330, "0");
    begin(table);
    sub(kSymbolTable);
    integer(70, count);
    end();
}

// Writes what precedes the first subclass marker and leaves the object open, so the caller must go
// on to end(). Kept reactors win over the owner; the owner stands in as a reactor only when none
// were kept and the caller asks for it.
void TsDbDxfWriter::ownHead(const char* type, const TsDbObject* obj, TsDbObjectId owner, bool ownerAsReactor, int handleCode) {
    str(0, type);
    hnd(handleCode, obj->handle());
    const TsDbKeptGroups* k = obj->keptGroups();
    if (k && !k->reactors.empty()) {
        str(102, kReactorsGroup);
        for (const TsDbKeptGroup& g : k->reactors) kept(g);
        str(102, "}");
    } else if (ownerAsReactor) {
        str(102, kReactorsGroup);
        hnd(330, owner);
        str(102, "}");
    }
    // The objects section skips ids for which written() is false, so the same test here avoids
    // naming a dictionary that will not be in the file.
    if (written(obj->extensionDictionary())) {
        str(102, kXDictionaryGroup);
        hnd(360, obj->extensionDictionary());
        str(102, "}");
    }
    hnd(330, owner);
    begin(obj);
}

// Opens the common record subclass and then the specific one, and leaves the latter current.
// Modelled groups written next therefore come before that part's kept groups, which wait for
// end().
void TsDbDxfWriter::recordStart(const char* type, const TsDbObject* rec, TsDbHandle table, const char* marker) {
    str(0, type);
    hnd(5, rec->handle());
    if (written(rec->extensionDictionary())) {
        str(102, kXDictionaryGroup);
        hnd(360, rec->extensionDictionary());
        str(102, "}");
    }
    hnd(330, table);
    begin(rec);
    sub(kSymbolTableRecord);
    sub(marker);
}

// Each table is gathered first, since its head carries the count, and then written record by
// record. Extended data follows end() because it must come after all subclass groups of the
// record.
void TsDbDxfWriter::tables() {
    str(0, "SECTION");
    str(2, "TABLES");
    // The tables the host does not model, by name, as the file had them.
    auto keptTable = [&](const char* name) -> const TsDbKeptTable* {
        for (TsDbObjectId id : m_db.keptTableIds())
            if (auto* t = TsDbKeptTable::cast(id.object()); t && !t->isErased() && t->tableName() == name) return t;
        return nullptr;
    };
    // A table the database does not have is still written, empty and with a temporary handle, so
    // VIEW, UCS and DIMSTYLE appear in each file.
    auto writeKept = [&](const char* name) {
        const TsDbKeptTable* t = keptTable(name);
        if (!t) {
            tableStart(name, temp(), nullptr, 0);
            str(0, "ENDTAB");
            return;
        }
        std::vector<const TsDbKeptObject*> records;
        for (TsDbObjectId id : t->recordIds())
            if (auto* r = TsDbKeptObject::cast(id.object()); r && !r->isErased()) records.push_back(r);
        tableStart(name, t->handle(), t, static_cast<int>(records.size()));
        for (const TsDbKeptObject* r : records) {
            // DIMSTYLE records carry their handle under code 105, because DXF uses code 5 there
            // for a dimension variable.
            ownHead(r->dxfName().c_str(), r, t->objectId(), false, std::string(name) == "DIMSTYLE" ? 105 : 5);
            end();
            xdata(r);
        }
        str(0, "ENDTAB");
    };
    const TsDbObject* ltTableObj = m_db.linetypeTableId().object();

    // The tiled views; a view the host made gets the groups a drawing's view has.
    auto views = liveRecords<TsDbViewportTableRecord>(m_db.viewportTableId());
    // The viewport table may be absent. It then gets a temporary handle, which its head and its
    // records must share, and a count of 0.
    TsDbHandle viewTable = m_db.viewportTableId().isNull() ? temp() : m_db.viewportTableId().handle();
    tableStart("VPORT", viewTable, m_db.viewportTableId().object(), static_cast<int>(views.size()));
    for (auto* v : views) {
        recordStart("VPORT", v, viewTable, kViewportRecord);
        // The groups the host models come first, the rest after them as a file gave them, so that a
        // view read and written again comes back group for group.
        txt(2, v->getName());
        pt2(12, v->centerPoint().x, v->centerPoint().y);
        vec(16, v->viewDirection());
        pt(17, v->target());
        real(40, v->height());
        // Code 41 is width over height, so a view 20 wide and 10 high gives 2. A height of zero
        // would divide by zero and gets 1 instead.
        real(41, v->height() != 0 ? v->width() / v->height() : 1.0);
        // Angles are radians in the database and degrees in this group: a quarter turn is written
        // as 90.
        real(51, v->viewTwist() * kRadToDeg);
        // Defaults are for views without kept groups only. A view read from a file brings its own
        // values through end(), and writing both would repeat the codes.
        if (!v->keptGroups()) {
            integer(70, 0);
            pt2(10, 0, 0);
            pt2(11, 1, 1);
            pt2(13, 0, 0);
            pt2(14, 0.5, 0.5);
            pt2(15, 0.5, 0.5);
            real(42, 50);
            real(43, 0);
            real(44, 0);
            real(50, 0);
            integer(71, 0);
            integer(72, 1000);
            integer(73, 1);
            integer(74, 3);
            integer(75, 0);
            integer(76, 0);
            integer(77, 0);
            integer(78, 0);
        }
        end();
        xdata(v);
    }
    str(0, "ENDTAB");

    auto linetypes = liveRecords<TsDbLinetypeTableRecord>(m_db.linetypeTableId());
    TsDbHandle ltTable = m_db.linetypeTableId().handle();
    tableStart("LTYPE", ltTable, ltTableObj, static_cast<int>(linetypes.size()));
    for (auto* lt : linetypes) {
        recordStart("LTYPE", lt, ltTable, kLinetypeRecord);
        txt(2, lt->getName());
        integer(70, 0);
        txt(3, lt->comments());
        integer(72, 65);
        // The number of dashes must come before them and match the pairs of 49 and 74 below.
        integer(73, static_cast<long long>(lt->dashes().size()));
        real(40, lt->patternLength());
        for (double d : lt->dashes()) {
            real(49, d);
            integer(74, 0);
        }
        end();
        xdata(lt);
    }
    str(0, "ENDTAB");

    auto layers = liveRecords<TsDbLayerTableRecord>(m_db.layerTableId());
    TsDbHandle layerTable = m_db.layerTableId().handle();
    tableStart("LAYER", layerTable, m_db.layerTableId().object(), static_cast<int>(layers.size()));
    for (auto* l : layers) {
        recordStart("LAYER", l, layerTable, kLayerRecord);
        txt(2, l->getName());
        // Bits add up: a layer both frozen and locked gives 5.
        integer(70, (l->isFrozen() ? 1 : 0) | (l->isLocked() ? 4 : 0));
        // Values outside 1 to 255 become 7. The range matters because the off state is carried by
        // the sign: color 3 on a layer that is off is written as -3, and a zero could not show it.
        int color = l->colorIndex() >= 1 && l->colorIndex() <= 255 ? l->colorIndex() : 7;
        integer(62, l->isOff() ? -color : color);
        // A negative true color means the layer has none, so the group is left out and the index
        // above stands alone.
        if (l->trueColor() >= 0) integer(420, l->trueColor());
        str(6, nameOf(l->linetypeObjectId(), "Continuous"));
        if (!l->isPlottable()) integer(290, 0);
        integer(370, l->lineWeight());
        end();
        xdata(l);
    }
    str(0, "ENDTAB");

    auto styles = liveRecords<TsDbTextStyleTableRecord>(m_db.textStyleTableId());
    TsDbHandle styleTable = m_db.textStyleTableId().handle();
    tableStart("STYLE", styleTable, m_db.textStyleTableId().object(), static_cast<int>(styles.size()));
    for (auto* s : styles) {
        recordStart("STYLE", s, styleTable, kTextStyleRecord);
        txt(2, s->getName());
        integer(70, 0);
        real(40, s->textSize());
        real(41, s->xScale());
        real(50, s->obliquingAngle() * kRadToDeg);
        integer(71, 0);
        // Code 42 is the last height used. A style of size 0 has no fixed height, so 2.5 is given
        // in its place.
        real(42, s->textSize() > 0 ? s->textSize() : 2.5);
        txt(3, s->fileName());
        txt(4, s->bigFontFileName());
        end();
        xdata(s);
    }
    str(0, "ENDTAB");

    writeKept("VIEW");
    writeKept("UCS");

    auto apps = liveRecords<TsDbRegAppTableRecord>(m_db.regAppTableId());
    // Extended data may name only applications listed in APPID, and xdata() writes under the
    // host's name. If no record has that name, ignoring case, one is added below and counted in
    // the table's head.
    bool hostAppListed = false;
    for (auto* a : apps)
        if (a->getName().equalsNoCase(kTsDbHostAppName)) hostAppListed = true;
    TsDbHandle appTable = m_db.regAppTableId().handle();
    tableStart("APPID", appTable, m_db.regAppTableId().object(), static_cast<int>(apps.size()) + (hostAppListed ? 0 : 1));
    for (auto* a : apps) {
        recordStart("APPID", a, appTable, kRegAppRecord);
        txt(2, a->getName());
        integer(70, 0);
        end();
        xdata(a);
    }
    // Written group by group because no database object stands behind this record; recordStart()
    // needs one for its handle and kept groups.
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

    writeKept("DIMSTYLE");

    auto blocks = liveBlocks();
    TsDbHandle blockTable = m_db.blockTableId().handle();
    tableStart("BLOCK_RECORD", blockTable, m_db.blockTableId().object(), static_cast<int>(blocks.size()));
    for (auto* b : blocks) {
        recordStart("BLOCK_RECORD", b, blockTable, kBlockRecord);
        txt(2, b->getName());
        integer(70, b->blockInsertUnits());
        integer(280, b->explodable() ? 1 : 0);
        integer(281, b->blockScaling() == TsDb::kUniform ? 1 : 0);
        binary(310, b->previewIcon());
        end();
        // The format has no group here for the annotative state, so it travels as the host's
        // extended data, and only when set.
        std::vector<HostValue> host;
        if (b->isAnnotative()) host.push_back(HostValue::flag("Annotative", true));
        xdata(b, host);
    }
    str(0, "ENDTAB");

    // Tables of other names, after the ones every drawing has.
    static const char* known[] = {"VPORT", "VIEW", "UCS", "DIMSTYLE"};
    for (TsDbObjectId id : m_db.keptTableIds()) {
        auto* t = TsDbKeptTable::cast(id.object());
        // The names in known were written above, VPORT from the host's own records and the others
        // through writeKept(), so they are passed over here.
        if (!t || t->isErased() || std::find_if(std::begin(known), std::end(known), [&](const char* k) { return t->tableName() == k; }) != std::end(known))
            continue;
        writeKept(t->tableName().c_str());
    }
    str(0, "ENDSEC");
}

// Each live block becomes a BLOCK and ENDBLK pair. Both get temporary handles, the two per block
// that write() reserves, and both name the block record as owner.
void TsDbDxfWriter::blocks() {
    str(0, "SECTION");
    str(2, "BLOCKS");
    const TsDbObjectId ms = m_db.modelSpaceId(), ps = m_db.paperSpaceId();
    for (auto* b : liveBlocks()) {
        const bool isPs = b->objectId() == ps;
        str(0, "BLOCK");
        hnd(5, temp());
        hnd(330, b->handle());
        str(100, kEntity);
        if (isPs) integer(67, 1);
        str(8, "0");
        str(100, kBlockBegin);
        txt(2, b->getName());
        // The flags are a bit sum: an anonymous block with attribute definitions gives 1 + 2 = 3.
        int flags = (b->isAnonymous() ? 1 : 0) | (b->hasAttributeDefinitions() ? 2 : 0) |
                    (b->isFromExternalReference() ? 4 : 0) | (b->isFromOverlayReference() ? 8 : 0) |
                    (b->isDependent() ? 16 : 0);
        integer(70, flags);
        pt(10, b->origin());
        txt(3, b->getName());
        txt(1, b->pathName());
        if (!b->comments().isEmpty()) txt(4, b->comments());
        // The entities of model space and of the current paper space go in the entities section;
        // those of the other layouts stay in their blocks.
        if (b->objectId() != ms && !isPs)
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

// The counterpart of blocks(): it writes exactly the two spaces whose entities were held back
// there. Change one without the other and entities would be written twice or lost. A space that
// does not exist is skipped.
void TsDbDxfWriter::entitiesSection() {
    str(0, "SECTION");
    str(2, "ENTITIES");
    const TsDbObjectId ps = m_db.paperSpaceId();
    for (TsDbObjectId spaceId : {m_db.modelSpaceId(), ps}) {
        auto* space = TsDbBlockTableRecord::cast(spaceId.object());
        if (!space) continue;
        for (TsDbObjectId id : space->entityIds())
            if (auto* e = TsDbEntity::cast(id.object()); e && !e->isErased()) entity(e, spaceId == ps);
    }
    str(0, "ENDSEC");
}

void TsDbDxfWriter::xdata(const TsDbObject* obj) { xdata(obj, {}); }

// Writes the object's own extended data first, then the host's values under the host's application
// name. With no host values that name is not written.
void TsDbDxfWriter::xdata(const TsDbObject* obj, const std::vector<HostValue>& host) {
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
    str(1001, m_codec.encode(kTsDbHostAppName));
    // Each value is a pair: its key under 1000, then the value under a code that tells its type.
    // Empty bytes get an explicit empty 1004, because binary() would write nothing and the key
    // would be left without a value.
    for (const HostValue& hv : host) {
        str(1000, hv.key);
        if (hv.code == 1070) integer(1070, hv.integer);
        else if (hv.code == 1040) real(1040, hv.real);
        else if (hv.bytes.empty()) str(1004, "");
        else binary(1004, hv.bytes);
    }
}

void TsDbDxfWriter::objectsSection() {
    str(0, "SECTION");
    str(2, "OBJECTS");
    // The named objects dictionary first, then what it and the written objects own, then the
    // objects of the section that nothing written owns, by handle.
    std::deque<TsDbObjectId> todo{m_db.namedObjectsDictionaryId()};
    // Objects can be reached by several paths or in a circle. This set lets each be written once
    // and makes the walk end.
    std::unordered_set<TsDbObjectId> seen;
    // Entities, symbol tables and their records, modelled or kept, have their own sections and
    // must not appear here again.
    auto isSectionObject = [](const TsDbObject* o) {
        return o && !o->isErased() && !TsDbEntity::cast(o) && !TsDbSymbolTableRecord::cast(o) && !TsDbSymbolTable::cast(o) &&
               !TsDbKeptTable::cast(o) && !(TsDbKeptObject::cast(o) && static_cast<const TsDbKeptObject*>(o)->isRecord());
    };
    // Queues what an object owns: its extension dictionary, its dictionary entries and the kept
    // references with codes 350 to 369, the ownership codes of DXF. Plain pointers, such as 330
    // and 340, are not followed.
    auto enqueueOwned = [&](const TsDbObject* obj) {
        if (!obj) return;
        if (written(obj->extensionDictionary())) todo.push_back(obj->extensionDictionary());
        if (auto* dict = TsDbDictionary::cast(obj))
            for (auto& [key, entry] : dict->entries()) todo.push_back(entry);
        if (const TsDbKeptGroups* k = obj->keptGroups())
            for (const TsDbKeptPart& part : k->parts)
                for (const TsDbKeptGroup& g : part.groups)
                    if (!g.ref.isNull() && g.code >= 350 && g.code <= 369) todo.push_back(g.ref);
    };
    // Works through the queue first in, first out, so owners precede what they own. Objects queued
    // while one is being written are handled in the same run.
    auto drain = [&] {
        while (!todo.empty()) {
            TsDbObjectId id = todo.front();
            todo.pop_front();
            if (!written(id) || !seen.insert(id).second) continue;
            TsDbObject* obj = id.object();
            if (!isSectionObject(obj)) continue;
            object(obj);
            enqueueOwned(obj);
        }
    };
    drain();
    // Gathered and then sorted by handle, so the output order does not depend on how the database
    // stores its objects.
    std::vector<std::pair<std::uint64_t, TsDbObjectId>> rest;
    for (auto& [handle, obj] : m_db.m_objects) {
        if (!obj || obj->isErased()) continue;
        if (isSectionObject(obj.get())) rest.push_back({handle, obj->objectId()});
    }
    std::sort(rest.begin(), rest.end());
    for (auto& [h, id] : rest) {
        // An object whose owner is gone is not written.
        TsDbObject* obj = id.object();
        // An earlier round may have written this one already: if 40 owns 45, draining 40 also
        // writes 45, and the loop then passes over it.
        if (!obj || seen.count(id)) continue;
        TsDbObjectId owner = obj->ownerId();
        // An object without an owner is still written; only one that names an owner no longer
        // alive is dropped.
        if (!owner.isNull() && !owner.isAlive()) continue;
        todo.push_back(id);
        drain();
    }
    str(0, "ENDSEC");
}

// Picks the form by the object's type. A type with no branch here writes nothing, though the
// caller still queues what it owns.
void TsDbDxfWriter::object(const TsDbObject* obj) {
    const bool root = obj->objectId() == m_db.namedObjectsDictionaryId();
    auto start = [&](const char* type) {
        // The root dictionary has no owner, so it names "0" and gets no reactor. The others go
        // through ownHead(), with the owner as reactor unless reactors were kept.
        if (root) {
            str(0, type);
            hnd(5, obj->handle());
            if (written(obj->extensionDictionary())) {
                str(102, kXDictionaryGroup);
                hnd(360, obj->extensionDictionary());
                str(102, "}");
            }
            str(330, "0");
            begin(obj);
        } else {
            ownHead(type, obj, obj->ownerId(), true);
        }
    };
    if (auto* dict = TsDbDictionary::cast(obj)) {
        start("DICTIONARY");
        sub(kDictionary);
        // Decides the code for the entries: 360 if the kept flag 280 of this dictionary is 1,
        // otherwise 350. Searching for the digit means that padding before it, as in "     1",
        // does no harm.
        bool hardOwner = false;
        if (const TsDbKeptGroups* k = obj->keptGroups())
            for (const TsDbKeptPart& part : k->parts)
                for (const TsDbKeptGroup& g : part.groups)
                    if (g.code == 280 && part.marker == kDictionary) hardOwner = g.value.find('1') != std::string::npos;
        if (!keptHas(281)) integer(281, 1);
        // Brings the kept flags out ahead of the entries; left to end(), they would follow them.
        keptHere();
        for (auto& [key, entry] : dict->entries()) {
            txt(3, key);
            hnd(hardOwner ? 360 : 350, entry);
        }
        end();
        std::vector<HostValue> host;
        // Settings of the whole drawing hang on the root dictionary as the host's extended data.
        // Empty summary texts are left out.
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
        sub(kXrecord);
        if (!keptHas(280)) integer(280, 1);
        // Must come before the data. An xrecord's data can use nearly any code, so kept groups
        // written after it could not be told from the data.
        keptHere();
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
        end();
        xdata(obj);
    } else if (auto* st = TsDbSortentsTable::cast(obj)) {
        start("SORTENTSTABLE");
        sub(kSortentsTable);
        hnd(330, st->blockId());
        for (const auto& e : st->entries()) {
            // An entry is dropped whole if its entity will not be in the file, since 331 and 5 are
            // read as a pair.
            if (!written(e.entity)) continue;
            hnd(331, e.entity);
            // A live key object gives its present handle; otherwise the handle number stored in
            // the entry is used.
            hnd(5, e.key.isAlive() ? e.key.handle() : e.keyHandle);
        }
        end();
        xdata(obj);
    } else if (auto* scale = TsDbScale::cast(obj)) {
        start("SCALE");
        sub(kScale);
        if (!keptHas(70)) integer(70, 0);
        keptHere();
        txt(300, scale->scaleName());
        real(140, scale->paperUnits());
        real(141, scale->drawingUnits());
        integer(290, scale->isUnitScale() ? 1 : 0);
        end();
        xdata(obj);
    } else if (auto* geo = TsDbGeoData::cast(obj)) {
        // Kept as an xrecord marked as the host's geographic data.
        start("XRECORD");
        sub(kXrecord);
        integer(280, 1);
        txt(1, geo->coordinateSystem());
        pt(10, geo->designPoint());
        pt(11, geo->referencePoint());
        integer(70, geo->horizontalUnits());
        real(40, geo->horizontalUnitScale());
        real(41, geo->northDirection());
        end();
        // This mark is what tells the record from an ordinary xrecord, as both have the same type
        // name and subclass.
        xdata(obj, {HostValue::data("Class", "GeoData")});
    } else if (auto* k = TsDbKeptObject::cast(obj)) {
        start(k->dxfName().c_str());
        // No sub() comes before this, so end() replays the kept parts in full, markers included,
        // just as they were read.
        end();
        xdata(obj);
    }
}

void TsDbDxfWriter::thumbnail() {
    const std::string& bytes = m_db.thumbnailBitmap();
    if (bytes.empty()) return;
    str(0, "SECTION");
    str(2, "THUMBNAILIMAGE");
    // The count is of raw bytes, not hex digits: 300 bytes are announced as 300, though they take
    // 600 digits.
    integer(90, static_cast<long long>(bytes.size()));
    binary(310, bytes);
    str(0, "ENDSEC");
}

// Gives back the sections kept from the file that was read, after the host's own ones. A database
// without kept file data adds nothing.
void TsDbDxfWriter::keptSections() {
    const TsDbFileKeep* f = m_db.header().file.get();
    if (!f) return;
    for (const auto& [name, groups] : f->sections) {
        str(0, "SECTION");
        str(2, name);
        for (const TsDbKeptGroup& g : groups) kept(g);
        str(0, "ENDSEC");
    }
}

// ---- the entry point ----

namespace {
// A drawing with two records of one name (ignoring case) in a table would not open again.
TsString duplicateRecord(const TsDbDatabase& db) {
    // The viewport table is not checked, because several of its records may rightly share a name:
    // together they describe the tiles of one screen layout.
    for (TsDbObjectId tableId : {db.blockTableId(), db.layerTableId(), db.linetypeTableId(), db.textStyleTableId(), db.regAppTableId()}) {
        auto* table = TsDbSymbolTable::cast(tableId.object());
        if (!table) continue;
        // The set compares without case, so "Walls" and "WALLS" collide. It is made anew for each
        // table, as the same name in two tables is allowed.
        std::unordered_set<TsString, TsStringNoCaseHash, TsStringNoCaseEqual> names;
        for (TsDbObjectId id : table->recordIds())
            if (auto* rec = TsDbSymbolTableRecord::cast(id.object()); rec && !rec->isErased() && !names.insert(rec->getName()).second)
                return rec->getName();
    }
    return TsString();
}
}  // namespace

// Names are checked before the file is opened, so a refused drawing leaves the target alone.
// errorText may be null; an empty path returns without setting it.
Tsro::ErrorStatus tsdbDxfWriteFile(const TsDbDatabase& db, const TsString& path, TsString* errorText) {
    if (path.isEmpty()) return Tsro::eInvalidInput;
    if (TsString twice = duplicateRecord(db); !twice.isEmpty()) {
        if (errorText) *errorText = TsString::format(u"two records are named \"%s\"", twice);
        return Tsro::eDuplicateRecordName;
    }
    TsPalAtomicFile file;
    auto failed = [&](Tsro::ErrorStatus es) {
        if (errorText) *errorText = file.errorText();
        return es;
    };
    if (!file.open(path)) {
        TsPalWriteError e = file.error();
        // A target that is read-only or not a file counts as a refusal; other reasons for a failed
        // open are reported as access errors.
        return failed(e == TsPalWriteError::ReadOnly || e == TsPalWriteError::NotAFile ? Tsro::eWriteRefused : Tsro::eFileAccessErr);
    }
    TsDbDxf::GroupWriter out(file);
    TsDbDxfWriter(db, out).write();
    // write() reports nothing itself, so this is where a failed write during the run comes to
    // light. The flush must come first, as it sends the last buffered groups, and if it fails the
    // commit is not tried.
    if (!out.flush() || !file.commit()) return failed(Tsro::eFileAccessErr);
    return Tsro::eOk;
}
