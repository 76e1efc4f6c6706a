// Reading DXF text into a database. libdxflib reads the file's lines; the groups are collected
// per object and turned into the database's objects here, so that everything the database
// models is read: handles, owners, block records, attribute definitions, extension
// dictionaries and extended data. References between objects (by handle or by name) are
// resolved once the whole file is read. A damaged file gives a status, never a partial
// database.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dxf/dxfcodec.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/dxf/dxftokens.h"
#include "host/db/entity.h"
#include "host/db/entity_geom.h"
#include "host/db/scalelist.h"
#include "host/db/symtab.h"
#include "host/db/symutil.h"
#include "host/db/text.h"
#include "host/db/viewport.h"
#include "host/pal/fs.h"

#include <dl_dxf.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr unsigned kMaxLine = 8192;  // longer lines do not occur in drawing files
constexpr size_t kNone = static_cast<size_t>(-1);

struct Group {
    int code = 0;
    std::string value;
    long line = 0;
};

// A unit vector as the file has it: normalised again only when it is not one already, so
// that reading what was written gives the same bits.
TsGeVector3d unitVector(const TsGeVector3d& v, const TsGeVector3d& fallback) {
    double len = v.length();
    if (!(len > 0)) return fallback;
    return std::fabs(len - 1.0) <= 1e-12 ? v : v / len;
}

// Thrown for a fault of the file; the read ends with the damaged-file status.
struct Damaged {
    std::string what;
};

}  // namespace

class TsDbDxfReader {
public:
    TsDbDxfReader(const std::string& bytes, TsDbDatabase& db) : m_in(bytes), m_db(db) {}
    Tsro::ErrorStatus read(TsString& message);

private:
    // What a read object still needs once every object is there.
    struct Pending {
        std::unique_ptr<TsDbObject> obj;
        TsDbHandle fileHandle;
        TsDbHandle ownerHandle;
        TsDbHandle extDict;
        TsString layer, linetype, style, block;
        std::vector<size_t> followers;  // attributes of a reference
        size_t seqEnd = kNone;
        std::vector<std::pair<TsString, TsDbHandle>> entries;  // of a dictionary
        TsDbHandle sortBlock;
        std::vector<std::pair<TsDbHandle, TsDbHandle>> sortPairs;
        std::vector<std::pair<size_t, TsDbHandle>> pointerValues;  // of an xrecord
        TsDbHandle assigned;
    };
    struct BlockDef {
        size_t record = kNone;  // pending index of the block's record
        std::vector<size_t> entities;
    };

    // ---- groups ----
    bool next(Group& g);
    void pushBack(const Group& g) {
        m_back = g;
        m_hasBack = true;
    }
    Group expect();
    // The groups of one object, up to the next group 0.
    void collect(const Group& start, std::vector<Group>& tags);
    [[noreturn]] void fail(const Group& g, const std::string& why);

    // ---- values ----
    TsString text(const Group& g) const { return TsDbDxf::decodeText(g.value, m_utf8); }
    double real(const Group& g);
    long long integer(const Group& g);
    TsDbHandle handle(const Group& g);
    std::string bytes(const std::vector<Group>& tags, size_t& i, int code);

    // ---- sections ----
    void header();
    void tables();
    void blocks();
    void entities(BlockDef* block, bool topLevel);
    void objects();
    void thumbnail();
    void skipSection();

    // ---- objects ----
    size_t add(std::unique_ptr<TsDbObject> obj) {
        m_pending.push_back(Pending());
        m_pending.back().obj = std::move(obj);
        return m_pending.size() - 1;
    }
    // Reads the groups every object has; calls f for the others. Returns the pending index.
    template <class F>
    void common(size_t index, const std::vector<Group>& tags, F f);
    void readXData(TsDbObject* obj, const std::vector<Group>& tags, size_t from, std::map<std::string, std::string>& host);
    size_t readEntity(const std::vector<Group>& tags, bool& paperSpace);
    void readRecord(const std::string& table, const std::vector<Group>& tags);
    void readObject(const std::vector<Group>& tags);

    // ---- after reading ----
    void finish();

    std::istringstream m_in;
    TsDbDatabase& m_db;
    long m_line = 0;
    bool m_hasBack = false;
    Group m_back;
    bool m_sawSection = false;
    bool m_utf8 = false;
    // Header values.
    TsGePoint3d m_insbase;
    long long m_insunits = 0;
    TsString m_clayer;
    std::string m_thumbnail;

    std::vector<Pending> m_pending;
    std::map<TsString, size_t, TsStringNoCaseLess> m_layers, m_linetypes, m_styles, m_apps;
    std::vector<size_t> m_blockRecords;  // in table order
    std::vector<BlockDef> m_blocks;      // BLOCKS-section definitions
    std::map<TsString, size_t, TsStringNoCaseLess> m_blockByName;  // block def index by name
    std::unordered_map<std::uint64_t, size_t> m_recordByHandle;      // block record by file handle
    BlockDef m_modelEntities, m_paperEntities;
    size_t m_rootDict = kNone;
    std::map<std::string, TsDbHandle> m_tableHandles;
    size_t m_skipped = 0;
    std::map<size_t, std::map<std::string, std::string>> m_hostData;  // pending index -> host keys
};

// ---- groups ----

void TsDbDxfReader::fail(const Group& g, const std::string& why) {
    throw Damaged{"line " + std::to_string(g.line) + ": " + why};
}

bool TsDbDxfReader::next(Group& g) {
    if (m_hasBack) {
        g = m_back;
        m_hasBack = false;
        return true;
    }
    std::string codeLine;
    for (;;) {
        if (m_in.fail()) return false;
        if (!DL_Dxf::getStrippedLine(codeLine, kMaxLine, m_in, true)) return false;
        ++m_line;
        if (m_in.fail() && !m_in.eof()) throw Damaged{"line " + std::to_string(m_line) + " is too long"};
        if (!codeLine.empty() || !m_in.eof()) break;
        return false;  // the new line at the end of the file
    }
    long long code = 0;
    if (!TsDbDxf::parseInt(codeLine, code) || code < -5 || code > 1071) {
        if (!m_sawSection) throw Tsro::eNotDrawingFile;
        throw Damaged{"line " + std::to_string(m_line) + ": \"" + codeLine.substr(0, 40) + "\" is not a group code"};
    }
    g.code = static_cast<int>(code);
    g.line = m_line;
    if (m_in.eof() || !DL_Dxf::getStrippedLine(g.value, kMaxLine, m_in, false)) {
        if (!m_sawSection) throw Tsro::eNotDrawingFile;
        throw Damaged{"the file ends within a group (line " + std::to_string(m_line) + ")"};
    }
    ++m_line;
    if (m_in.fail() && !m_in.eof()) throw Damaged{"line " + std::to_string(m_line) + " is too long"};
    return true;
}

Group TsDbDxfReader::expect() {
    Group g;
    if (!next(g)) {
        if (!m_sawSection) throw Tsro::eNotDrawingFile;
        throw Damaged{"the file ends early (line " + std::to_string(m_line) + ")"};
    }
    return g;
}

void TsDbDxfReader::collect(const Group& start, std::vector<Group>& tags) {
    tags.clear();
    tags.push_back(start);
    for (;;) {
        Group g = expect();
        if (g.code == 0) {
            pushBack(g);
            return;
        }
        tags.push_back(std::move(g));
    }
}

double TsDbDxfReader::real(const Group& g) {
    double v = 0;
    if (!TsDbDxf::parseReal(g.value, v)) fail(g, "group " + std::to_string(g.code) + " needs a number, not \"" + g.value.substr(0, 40) + "\"");
    return v;
}

long long TsDbDxfReader::integer(const Group& g) {
    long long v = 0;
    if (!TsDbDxf::parseInt(g.value, v)) {
        // Some writers put integer groups as reals ("1.0").
        double d = 0;
        if (TsDbDxf::parseReal(g.value, d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<long long>(d);
        fail(g, "group " + std::to_string(g.code) + " needs an integer, not \"" + g.value.substr(0, 40) + "\"");
    }
    return v;
}

TsDbHandle TsDbDxfReader::handle(const Group& g) {
    TsDbHandle h;
    if (!TsDbHandle::parse(g.value, h)) fail(g, "group " + std::to_string(g.code) + " needs a handle, not \"" + g.value.substr(0, 40) + "\"");
    return h;
}

std::string TsDbDxfReader::bytes(const std::vector<Group>& tags, size_t& i, int code) {
    std::string out;
    while (i < tags.size() && tags[i].code == code) {
        if (!TsDbDxf::fromHex(tags[i].value, out)) fail(tags[i], "binary data is not hexadecimal");
        ++i;
    }
    --i;
    return out;
}

// ---- sections ----

Tsro::ErrorStatus TsDbDxfReader::read(TsString& message) {
    try {
        Group g;
        for (;;) {
            if (!next(g)) {
                if (!m_sawSection) return Tsro::eNotDrawingFile;
                break;  // the end without EOF, after whole sections
            }
            if (g.code == 999) continue;
            if (g.code != 0) {
                if (!m_sawSection) return Tsro::eNotDrawingFile;
                fail(g, "a group outside any section");
            }
            if (g.value == "EOF") break;
            if (g.value != "SECTION") {
                if (!m_sawSection) return Tsro::eNotDrawingFile;
                fail(g, "\"" + g.value.substr(0, 40) + "\" where a section should begin");
            }
            m_sawSection = true;
            Group name = expect();
            if (name.code != 2) fail(name, "a section without a name");
            if (name.value == "HEADER") header();
            else if (name.value == "TABLES") tables();
            else if (name.value == "BLOCKS") blocks();
            else if (name.value == "ENTITIES") entities(nullptr, true);
            else if (name.value == "OBJECTS") objects();
            else if (name.value == "THUMBNAILIMAGE") thumbnail();
            else skipSection();
        }
        finish();
    } catch (const Damaged& d) {
        message = TsString(d.what);
        return Tsro::eBadDrawingFile;
    } catch (Tsro::ErrorStatus es) {
        message = TsString("the file holds no drawing");
        return es;
    } catch (const std::bad_alloc&) {
        message = TsString("the drawing does not fit in memory");
        return Tsro::eOutOfMemory;
    }
    if (m_skipped) message = TsString::format(u"%d objects of kinds this host does not keep were left out", static_cast<int>(m_skipped));
    return Tsro::eOk;
}

void TsDbDxfReader::skipSection() {
    for (;;) {
        Group g = expect();
        if (g.code == 0 && g.value == "ENDSEC") return;
        if (g.code == 0 && g.value == "EOF") fail(g, "a section without its end");
    }
}

void TsDbDxfReader::header() {
    std::string var;
    for (;;) {
        Group g = expect();
        if (g.code == 0) {
            if (g.value == "ENDSEC") return;
            fail(g, "\"" + g.value.substr(0, 40) + "\" in the header");
        }
        if (g.code == 9) {
            var = g.value;
            continue;
        }
        if (var == TsDbDxfToken::kVersionVariable && g.code == 1) {
            m_utf8 = g.value >= TsDbDxfToken::kUtf8FromVersion;
        } else if (var == "$INSBASE") {
            if (g.code == 10) m_insbase.x = real(g);
            else if (g.code == 20) m_insbase.y = real(g);
            else if (g.code == 30) m_insbase.z = real(g);
        } else if (var == "$INSUNITS" && g.code == 70) {
            m_insunits = integer(g);
            if (!(m_insunits >= 0 && m_insunits <= TsDb::kUnitsMax)) m_insunits = 0;
        } else if (var == "$CLAYER" && g.code == 8) {
            m_clayer = text(g);
        }
    }
}

void TsDbDxfReader::tables() {
    std::vector<Group> tags;
    for (;;) {
        Group g = expect();
        if (g.code != 0) fail(g, "a group outside any table");
        if (g.value == "ENDSEC") return;
        if (g.value != "TABLE") fail(g, "\"" + g.value.substr(0, 40) + "\" where a table should begin");
        collect(g, tags);
        std::string type;
        TsDbHandle h;
        for (const Group& t : tags) {
            if (t.code == 2 && type.empty()) type = t.value;
            else if (t.code == 5 && h.isNull()) h = handle(t);
        }
        if (!h.isNull()) m_tableHandles[type] = h;
        for (;;) {
            Group r = expect();
            if (r.code != 0) fail(r, "a group outside any table record");
            if (r.value == "ENDTAB") {
                std::vector<Group> rest;
                collect(r, rest);
                break;
            }
            if (r.value == "ENDSEC" || r.value == "TABLE" || r.value == "EOF") fail(r, "a table without its end");
            collect(r, tags);
            readRecord(type, tags);
        }
    }
}

void TsDbDxfReader::blocks() {
    std::vector<Group> tags;
    for (;;) {
        Group g = expect();
        if (g.code != 0) fail(g, "a group outside any block");
        if (g.value == "ENDSEC") return;
        if (g.value != "BLOCK") fail(g, "\"" + g.value.substr(0, 40) + "\" where a block should begin");
        collect(g, tags);
        TsString name;
        TsDbHandle owner;
        long long flags = 0;
        TsGePoint3d origin;
        TsString path, comments;
        int depth = 0;
        for (const Group& t : tags) {
            if (t.code == 102) {
                depth += !t.value.empty() && t.value[0] == '{' ? 1 : (t.value == "}" ? -1 : 0);
                continue;
            }
            if (depth > 0) continue;
            switch (t.code) {
                case 2: name = text(t); break;
                case 330: owner = handle(t); break;
                case 70: flags = integer(t); break;
                case 10: origin.x = real(t); break;
                case 20: origin.y = real(t); break;
                case 30: origin.z = real(t); break;
                case 1: path = text(t); break;
                case 4: comments = text(t); break;
                default: break;
            }
        }
        if (name.isEmpty()) fail(tags[0], "a block without a name");
        // Older files name the spaces differently.
        if (name.equalsNoCase(u"$MODEL_SPACE")) name = TsDbBlockTableRecord::kModelSpace;
        if (name.equalsNoCase(u"$PAPER_SPACE")) name = TsDbBlockTableRecord::kPaperSpace;
        if (m_blockByName.count(name)) fail(tags[0], "the block \"" + name.toUtf8() + "\" is defined twice");
        // The block's record: by its handle, else by name, else a new one.
        size_t rec = kNone;
        if (!owner.isNull()) {
            auto it = m_recordByHandle.find(owner.value());
            if (it != m_recordByHandle.end()) rec = it->second;
        }
        if (rec == kNone)
            for (size_t r : m_blockRecords)
                if (static_cast<TsDbBlockTableRecord*>(m_pending[r].obj.get())->getName().equalsNoCase(name)) rec = r;
        if (rec == kNone) {
            rec = add(std::make_unique<TsDbBlockTableRecord>());
            static_cast<TsDbBlockTableRecord*>(m_pending[rec].obj.get())->m_name = name;
            m_blockRecords.push_back(rec);
        }
        auto* btr = static_cast<TsDbBlockTableRecord*>(m_pending[rec].obj.get());
        btr->m_name = name;
        btr->m_origin = origin;
        btr->m_anonymous = (flags & 1) != 0 && !btr->isLayout();
        btr->m_xref = (flags & 4) != 0;
        btr->m_overlay = (flags & 8) != 0;
        btr->m_pathName = path;
        btr->m_comments = comments;
        m_blocks.push_back(BlockDef{rec, {}});
        m_blockByName[name] = m_blocks.size() - 1;
        entities(&m_blocks.back(), false);
    }
}

void TsDbDxfReader::entities(BlockDef* block, bool topLevel) {
    std::vector<Group> tags;
    for (;;) {
        Group g = expect();
        if (g.code != 0) fail(g, "a group outside any entity");
        if (topLevel && g.value == "ENDSEC") return;
        if (!topLevel && g.value == "ENDBLK") {
            collect(g, tags);
            return;
        }
        if (g.value == "ENDSEC" || g.value == "EOF" || g.value == "BLOCK")
            fail(g, topLevel ? "the entities section has no end" : "a block without its end");
        collect(g, tags);
        bool paper = false;
        size_t index = readEntity(tags, paper);
        if (index == kNone) continue;
        BlockDef* target = block ? block : (paper ? &m_paperEntities : &m_modelEntities);
        target->entities.push_back(index);
    }
}

void TsDbDxfReader::objects() {
    std::vector<Group> tags;
    for (;;) {
        Group g = expect();
        if (g.code != 0) fail(g, "a group outside any object");
        if (g.value == "ENDSEC") return;
        if (g.value == "EOF") fail(g, "the objects section has no end");
        collect(g, tags);
        readObject(tags);
    }
}

void TsDbDxfReader::thumbnail() {
    std::vector<Group> tags;
    for (;;) {
        Group g = expect();
        if (g.code == 0) {
            if (g.value == "ENDSEC") break;
            fail(g, "\"" + g.value.substr(0, 40) + "\" in the thumbnail");
        }
        tags.push_back(g);
    }
    std::string data;
    for (const Group& t : tags)
        if (t.code == 310 && !TsDbDxf::fromHex(t.value, data)) fail(t, "the thumbnail is not hexadecimal");
    m_thumbnail = data;
}

// ---- objects ----

void TsDbDxfReader::readXData(TsDbObject* obj, const std::vector<Group>& tags, size_t from,
                              std::map<std::string, std::string>& host) {
    TsString app;
    TsDbTypedValues values;
    bool hostApp = false;
    std::string hostKey;
    auto flush = [&] {
        if (!app.isEmpty() && !hostApp && values.size() > 1) obj->m_xdata[app] = values;
        values.clear();
    };
    for (size_t i = from; i < tags.size(); ++i) {
        const Group& t = tags[i];
        if (t.code == 1001) {
            flush();
            app = text(t);
            hostApp = app.equalsNoCase(kTsDbHostAppName);
            values.push_back(TsDbTypedValue::text(1001, app));
            continue;
        }
        if (app.isEmpty() || t.code < 1000) continue;
        if (hostApp) {
            if (t.code == 1000) hostKey = t.value;
            else if (t.code == 1004) {
                std::string b;
                if (!TsDbDxf::fromHex(t.value, b)) fail(t, "binary data is not hexadecimal");
                host[hostKey] += b;
            } else if (t.code == 1070 || t.code == 1071) host[hostKey] = std::to_string(integer(t));
            else if (t.code == 1040) host[hostKey] = TsDbDxf::formatReal(real(t));
            continue;
        }
        switch (TsDbTypedValue::kindOfCode(t.code)) {
            case TsDbTypedValue::Kind::Text: values.push_back(TsDbTypedValue::text(t.code, text(t))); break;
            case TsDbTypedValue::Kind::Binary: {
                std::string b;
                if (!TsDbDxf::fromHex(t.value, b)) fail(t, "binary data is not hexadecimal");
                values.push_back(TsDbTypedValue::binary(t.code, b));
                break;
            }
            case TsDbTypedValue::Kind::Handle: values.push_back(TsDbTypedValue::handle(t.code, handle(t))); break;
            case TsDbTypedValue::Kind::Point: {
                TsGePoint3d p(real(t), 0, 0);
                if (i + 1 < tags.size() && tags[i + 1].code == t.code + 10) p.y = real(tags[++i]);
                if (i + 1 < tags.size() && tags[i + 1].code == t.code + 20) p.z = real(tags[++i]);
                values.push_back(TsDbTypedValue::point(t.code, p));
                break;
            }
            case TsDbTypedValue::Kind::Real: values.push_back(TsDbTypedValue::real(t.code, real(t))); break;
            case TsDbTypedValue::Kind::Int16:
            case TsDbTypedValue::Kind::Int32: values.push_back(TsDbTypedValue::integer(t.code, integer(t))); break;
            default: break;
        }
    }
    flush();
}

template <class F>
void TsDbDxfReader::common(size_t index, const std::vector<Group>& tags, F f) {
    Pending& p = m_pending[index];
    TsDbObject* obj = p.obj.get();
    bool ownerSeen = false;
    for (size_t i = 1; i < tags.size(); ++i) {
        const Group& t = tags[i];
        if (t.code == 1001) {
            readXData(obj, tags, i, m_hostData[index]);
            if (m_hostData[index].empty()) m_hostData.erase(index);
            return;
        }
        if (t.code == 102 && !t.value.empty() && t.value[0] == '{') {
            bool xdict = t.value == TsDbDxfToken::kXDictionaryGroup;
            for (++i; i < tags.size() && !(tags[i].code == 102 && tags[i].value == "}"); ++i)
                if (xdict && tags[i].code == 360) p.extDict = handle(tags[i]);
            continue;
        }
        if (t.code == 5 && p.fileHandle.isNull() && !TsDbSortentsTable::cast(obj)) {
            p.fileHandle = handle(t);
            continue;
        }
        if (t.code == 105 && p.fileHandle.isNull()) {
            p.fileHandle = handle(t);
            continue;
        }
        if (t.code == 330 && !ownerSeen) {
            ownerSeen = true;
            p.ownerHandle = handle(t);
            continue;
        }
        if (t.code == 100) continue;
        f(tags, i);
    }
}

size_t TsDbDxfReader::readEntity(const std::vector<Group>& tags, bool& paper) {
    const std::string& type = tags[0].value;
    std::unique_ptr<TsDbEntity> ent;
    if (type == "LINE") ent = std::make_unique<TsDbLine>();
    else if (type == "CIRCLE") ent = std::make_unique<TsDbCircle>();
    else if (type == "ARC") ent = std::make_unique<TsDbArc>();
    else if (type == "ELLIPSE") ent = std::make_unique<TsDbEllipse>();
    else if (type == "POINT") ent = std::make_unique<TsDbPoint>();
    else if (type == "SOLID") ent = std::make_unique<TsDbSolid>();
    else if (type == "LWPOLYLINE") ent = std::make_unique<TsDbPolyline>();
    else if (type == "POLYLINE") ent = std::make_unique<TsDb2dPolyline>();  // made 3-D below when flagged
    else if (type == "SPLINE") ent = std::make_unique<TsDbSpline>();
    else if (type == "TEXT") ent = std::make_unique<TsDbText>();
    else if (type == "MTEXT") ent = std::make_unique<TsDbMText>();
    else if (type == "ATTDEF") ent = std::make_unique<TsDbAttributeDefinition>();
    else if (type == "ATTRIB") ent = std::make_unique<TsDbAttribute>();
    else if (type == "INSERT") ent = std::make_unique<TsDbBlockReference>();
    else if (type == "SEQEND") ent = std::make_unique<TsDbSequenceEnd>();
    else if (type == "VIEWPORT") ent = std::make_unique<TsDbViewport>();
    else if (type == "VERTEX") return kNone;  // a vertex outside a polyline
    else {
        ++m_skipped;
        return kNone;
    }
    if (type == "POLYLINE") {
        for (const Group& t : tags)
            if (t.code == 70 && (integer(t) & (8 | 16 | 64))) {
                if (integer(t) & (16 | 64)) {  // meshes are not kept
                    ++m_skipped;
                    ent.reset();
                    break;
                }
                ent = std::make_unique<TsDb3dPolyline>();
            }
        if (!ent) {
            // Skip its vertices.
            std::vector<Group> vtags;
            for (;;) {
                Group g = expect();
                if (g.code != 0 || (g.value != "VERTEX" && g.value != "SEQEND")) {
                    pushBack(g);
                    break;
                }
                collect(g, vtags);
                if (g.value == "SEQEND") break;
            }
            return kNone;
        }
    }
    size_t index = add(std::move(ent));
    Pending& pend = m_pending[index];
    TsDbEntity* e = static_cast<TsDbEntity*>(pend.obj.get());

    // Per kind, the values read from the groups.
    TsGePoint3d p10, p11, p12, p13;
    TsGeVector3d normal = TsGeVector3d::kZAxis;
    double r40 = 0, r41 = 0, r42 = 0, r43 = 0, r38 = 0, r39 = 0, r44 = 1, r45 = 0, r50 = 0, r51 = 0;
    long long i70 = 0, i71 = 0, i72 = 0, i73 = 0, i74 = 0, i69 = 0, i90 = 0;
    bool has41 = false, has42 = false, has43 = false, has11 = false, has50 = false;
    TsString s1, s2, s3;
    std::string mtext;
    std::vector<TsDbPolyline::Vertex> lwVerts;
    std::vector<double> knots, weights;
    std::vector<TsGePoint3d> ctrl, fit;

    common(index, tags, [&](const std::vector<Group>& tg, size_t& i) {
        const Group& t = tg[i];
        switch (t.code) {
            case 8: pend.layer = text(t); break;
            case 6: pend.linetype = text(t); break;
            case 7: pend.style = text(t); break;
            case 62: {
                long long c = integer(t);
                e->m_color = static_cast<short>(c >= 0 && c <= 257 ? c : TsDbColor::kByLayer);
                break;
            }
            case 370: e->m_lineWeight = static_cast<int>(integer(t)); break;
            case 48: e->m_ltscale = real(t); break;
            case 60: e->m_visible = integer(t) == 0; break;
            case 67: paper = integer(t) == 1; break;
            case 10:
                if (type == "LWPOLYLINE") lwVerts.push_back({TsGePoint2d(real(t), 0)});
                else if (type == "SPLINE") ctrl.push_back(TsGePoint3d(real(t), 0, 0));
                else p10.x = real(t);
                break;
            case 20:
                if (type == "LWPOLYLINE") {
                    if (!lwVerts.empty()) lwVerts.back().point.y = real(t);
                } else if (type == "SPLINE") {
                    if (!ctrl.empty()) ctrl.back().y = real(t);
                } else p10.y = real(t);
                break;
            case 30:
                if (type == "SPLINE") {
                    if (!ctrl.empty()) ctrl.back().z = real(t);
                } else if (type != "LWPOLYLINE") p10.z = real(t);
                break;
            case 11:
                if (type == "SPLINE") fit.push_back(TsGePoint3d(real(t), 0, 0));
                else p11.x = real(t);
                has11 = true;
                break;
            case 21:
                if (type == "SPLINE") {
                    if (!fit.empty()) fit.back().y = real(t);
                } else p11.y = real(t);
                break;
            case 31:
                if (type == "SPLINE") {
                    if (!fit.empty()) fit.back().z = real(t);
                } else p11.z = real(t);
                break;
            case 12: p12.x = real(t); break;
            case 22: p12.y = real(t); break;
            case 32: p12.z = real(t); break;
            case 13: p13.x = real(t); break;
            case 23: p13.y = real(t); break;
            case 33: p13.z = real(t); break;
            case 210: normal.x = real(t); break;
            case 220: normal.y = real(t); break;
            case 230: normal.z = real(t); break;
            case 38: r38 = real(t); break;
            case 39: r39 = real(t); break;
            case 40:
                if (type == "SPLINE") knots.push_back(real(t));
                else if (type == "LWPOLYLINE" && !lwVerts.empty()) lwVerts.back().startWidth = real(t);
                else r40 = real(t);
                break;
            case 41:
                if (type == "SPLINE") weights.push_back(real(t));
                else if (type == "LWPOLYLINE" && !lwVerts.empty()) lwVerts.back().endWidth = real(t);
                else {
                    r41 = real(t);
                    has41 = true;
                }
                break;
            case 42:
                if (type == "LWPOLYLINE" && !lwVerts.empty()) lwVerts.back().bulge = real(t);
                else {
                    r42 = real(t);
                    has42 = true;
                }
                break;
            case 43:
                r43 = real(t);
                has43 = true;
                break;
            case 44: r44 = real(t); break;
            case 45: r45 = real(t); break;
            case 69: i69 = integer(t); break;
            case 90: i90 = integer(t); break;
            case 50:
                r50 = real(t);
                has50 = true;
                break;
            case 51: r51 = real(t); break;
            case 70: i70 = integer(t); break;
            case 71: i71 = integer(t); break;
            case 72: i72 = integer(t); break;
            case 73: i73 = integer(t); break;
            case 74: i74 = integer(t); break;
            case 1: s1 = text(t); break;
            case 2: s2 = text(t); break;
            case 3:
                if (type == "MTEXT") mtext += t.value;
                else s3 = text(t);
                break;
            default: break;
        }
        if (type == "MTEXT" && t.code == 1) mtext += t.value;
    });
    normal = unitVector(normal, TsGeVector3d::kZAxis);
    const TsGeMatrix3d fromOcs = TsGeMatrix3d::planeToWorld(normal);
    auto ocs = [&](TsGePoint3d p) { return p.transformBy(fromOcs); };
    auto checkPositive = [&](double v, const char* what) {
        if (!(v > 0)) fail(tags[0], type + " with a " + what + " that is not positive");
    };

    if (auto* l = TsDbLine::cast(e)) {
        l->m_start = p10;
        l->m_end = p11;
        l->m_normal = normal;
        l->m_thickness = r39;
    } else if (auto* a = TsDbArc::cast(e)) {
        checkPositive(r40, "radius");
        a->m_center = ocs(p10);
        a->m_radius = r40;
        a->m_normal = normal;
        a->m_thickness = r39;
        a->m_start = TsDbGeom::normalizeAngle(r50 * kDegToRad);
        a->m_end = TsDbGeom::normalizeAngle(r51 * kDegToRad);
    } else if (auto* c = TsDbCircle::cast(e)) {
        checkPositive(r40, "radius");
        c->m_center = ocs(p10);
        c->m_radius = r40;
        c->m_normal = normal;
        c->m_thickness = r39;
    } else if (auto* el = TsDbEllipse::cast(e)) {
        TsGeVector3d major = p11.asVector();
        if (major.isZeroLength() || !(r40 > 0) || r40 > 1.0 + 1e-9) fail(tags[0], "an ellipse without a proper axis");
        el->m_center = p10;
        el->m_major = major;
        el->m_normal = normal;
        el->m_ratio = std::min(r40, 1.0);
        el->m_startParam = has41 ? r41 : 0.0;
        el->m_endParam = has42 ? r42 : 2 * 3.14159265358979323846;
    } else if (auto* pt = TsDbPoint::cast(e)) {
        pt->m_position = p10;
        pt->m_normal = normal;
        pt->m_thickness = r39;
    } else if (auto* vp = TsDbViewport::cast(e)) {
        vp->m_center = p10;
        vp->m_width = r40;
        vp->m_height = r41;
        vp->m_number = static_cast<int>(i69);
        vp->m_viewCenter = TsGePoint2d(p12.x, p12.y);
        vp->m_viewHeight = r45;
        vp->m_locked = (i90 & 0x4000) != 0;  // the status bit of a locked view
    } else if (auto* so = TsDbSolid::cast(e)) {
        so->m_points[0] = ocs(p10);
        so->m_points[1] = ocs(p11);
        so->m_points[2] = ocs(p12);
        so->m_points[3] = ocs(p13);
        so->m_normal = normal;
        so->m_thickness = r39;
    } else if (auto* lw = TsDbPolyline::cast(e)) {
        if (has43) {
            lw->m_constantWidth = r43;
            for (auto& v : lwVerts) v.startWidth = v.endWidth = r43;
        }
        lw->m_vertices = lwVerts;
        lw->m_closed = (i70 & 1) != 0;
        lw->m_elevation = r38;
        lw->m_thickness = r39;
        lw->m_normal = normal;
    } else if (auto* sp = TsDbSpline::cast(e)) {
        TsDbSpline::NurbsData d;
        d.degree = static_cast<int>(i71);
        d.closed = (i70 & 1) != 0;
        d.periodic = (i70 & 2) != 0;
        d.controlPoints = ctrl;
        d.knots = knots;
        if (!weights.empty() && weights.size() == ctrl.size()) d.weights = weights;
        d.rational = !d.weights.empty();
        // A spline whose knots do not fit its control points cannot be drawn.
        if (!ctrl.empty() || !knots.empty()) {
            TsDbSpline probe;
            if (probe.setNurbsData(d) != Tsro::eOk) fail(tags[0], "a spline whose knots do not fit its control points");
        }
        sp->m_nurbs = d;
        sp->m_fitPoints = fit;
        sp->m_fitTolerance = 0.0;
        for (size_t k = 1; k < tags.size(); ++k)
            if (tags[k].code == 44) sp->m_fitTolerance = real(tags[k]);
        sp->m_startTangent = p12.asVector();
        sp->m_endTangent = p13.asVector();
        bool planar = (i70 & 8) != 0;
        sp->m_normal = planar ? normal : TsGeVector3d();
    } else if (auto* m = TsDbMText::cast(e)) {
        m->m_location = p10;
        m->m_height = r40 > 0 ? r40 : 0.2;
        m->m_width = r41 > 0 ? r41 : 0.0;
        m->m_attachment = (i71 >= 1 && i71 <= 9) ? static_cast<TsDbMText::AttachmentPoint>(i71) : TsDbMText::kTopLeft;
        m->m_contents = TsDbDxf::decodeText(mtext, m_utf8);
        m->m_normal = normal;
        m->m_spacing = r44;
        if (has11 && !p11.asVector().isZeroLength()) {
            m->m_direction = unitVector(p11.asVector(), TsGeVector3d::kXAxis);
        } else if (has50) {
            TsGeVector3d ax = normal.perpVector(), ay = normal.crossProduct(ax);
            m->m_direction = ax * std::cos(r50 * kDegToRad) + ay * std::sin(r50 * kDegToRad);
        } else {
            m->m_direction = normal.perpVector();
        }
    } else if (auto* t = TsDbText::cast(e)) {
        t->m_position = ocs(p10);
        t->m_alignment = has11 ? ocs(p11) : t->m_position;
        t->m_height = r40 > 0 ? r40 : 0.2;
        t->m_text = s1;
        t->m_rotation = TsDbGeom::normalizeAngle(r50 * kDegToRad);
        t->m_widthFactor = has41 && r41 > 0 ? r41 : 1.0;
        t->m_oblique = r51 * kDegToRad;
        t->m_mirrorX = (i71 & 2) != 0;
        t->m_mirrorY = (i71 & 4) != 0;
        t->m_horz = (i72 >= 0 && i72 <= 5) ? static_cast<TsDb::TextHorzMode>(i72) : TsDb::kTextLeft;
        bool attr = TsDbAttributeDefinition::cast(e) || TsDbAttribute::cast(e);
        long long vert = attr ? i74 : i73;
        t->m_vert = (vert >= 0 && vert <= 3) ? static_cast<TsDb::TextVertMode>(vert) : TsDb::kTextBase;
        t->m_normal = normal;
        t->m_thickness = r39;
        TsDbAttributeFlags flags{(i70 & 1) != 0, (i70 & 2) != 0, (i70 & 4) != 0, (i70 & 8) != 0};
        if (auto* ad = TsDbAttributeDefinition::cast(e)) {
            if (s2.isEmpty()) fail(tags[0], "an attribute definition without a tag");
            ad->m_tag = s2.toUpper();
            ad->m_prompt = s3;
            ad->m_flags = flags;
            ad->m_fieldLength = static_cast<int>(i73);
        } else if (auto* at = TsDbAttribute::cast(e)) {
            if (s2.isEmpty()) fail(tags[0], "an attribute without a tag");
            at->m_tag = s2.toUpper();
            at->m_flags = flags;
            at->m_fieldLength = static_cast<int>(i73);
        }
    } else if (auto* r = TsDbBlockReference::cast(e)) {
        if (s2.isEmpty()) fail(tags[0], "a block reference without a block name");
        pend.block = s2;
        r->m_position = ocs(p10);
        r->m_scale = TsGeScale3d(has41 ? r41 : 1.0, has42 ? r42 : 1.0, has43 ? r43 : 1.0);
        if (r->m_scale.sx == 0 || r->m_scale.sy == 0 || r->m_scale.sz == 0) fail(tags[0], "a block reference scaled by 0");
        r->m_rotation = TsDbGeom::normalizeAngle(r50 * kDegToRad);
        r->m_normal = normal;
        // Its attributes and their end follow.
        std::vector<Group> ftags;
        for (;;) {
            Group g;
            if (!next(g)) break;
            if (g.code == 0 && g.value == "ATTRIB") {
                collect(g, ftags);
                bool ignored = false;
                size_t a = readEntity(ftags, ignored);
                if (a != kNone) m_pending[index].followers.push_back(a);
                continue;
            }
            if (g.code == 0 && g.value == "SEQEND") {
                collect(g, ftags);
                bool ignored = false;
                m_pending[index].seqEnd = readEntity(ftags, ignored);
                break;
            }
            pushBack(g);
            break;
        }
    } else if (auto* p2 = TsDb2dPolyline::cast(e)) {
        p2->m_closed = (i70 & 1) != 0;
        p2->m_elevation = p10.z;
        p2->m_normal = normal;
        p2->m_thickness = r39;
        p2->m_startWidth = r40;
        p2->m_endWidth = r41;
    } else if (auto* p3 = TsDb3dPolyline::cast(e)) {
        p3->m_closed = (i70 & 1) != 0;
    }
    // The vertices of the older polylines follow, up to their end.
    if (TsDb2dPolyline::cast(e) || TsDb3dPolyline::cast(e)) {
        std::vector<Group> vtags;
        for (;;) {
            Group g;
            if (!next(g)) break;
            if (g.code == 0 && g.value == "VERTEX") {
                collect(g, vtags);
                TsGePoint3d v;
                double sw = 0, ew = 0, bulge = 0;
                long long flags = 0;
                for (const Group& t : vtags) {
                    switch (t.code) {
                        case 10: v.x = real(t); break;
                        case 20: v.y = real(t); break;
                        case 30: v.z = real(t); break;
                        case 40: sw = real(t); break;
                        case 41: ew = real(t); break;
                        case 42: bulge = real(t); break;
                        case 70: flags = integer(t); break;
                        default: break;
                    }
                }
                if (flags & 16) continue;  // a frame point of a splined polyline
                if (auto* p2 = TsDb2dPolyline::cast(e))
                    p2->m_vertices.push_back({TsGePoint3d(v.x, v.y, p2->m_elevation), bulge, sw, ew});
                else
                    static_cast<TsDb3dPolyline*>(e)->m_vertices.push_back(v);
                continue;
            }
            if (g.code == 0 && g.value == "SEQEND") {
                collect(g, vtags);
                break;
            }
            pushBack(g);
            break;
        }
    }
    return index;
}

void TsDbDxfReader::readRecord(const std::string& table, const std::vector<Group>& tags) {
    std::unique_ptr<TsDbSymbolTableRecord> rec;
    if (table == "LAYER") rec = std::make_unique<TsDbLayerTableRecord>();
    else if (table == "LTYPE") rec = std::make_unique<TsDbLinetypeTableRecord>();
    else if (table == "STYLE") rec = std::make_unique<TsDbTextStyleTableRecord>();
    else if (table == "APPID") rec = std::make_unique<TsDbRegAppTableRecord>();
    else if (table == "BLOCK_RECORD") rec = std::make_unique<TsDbBlockTableRecord>();
    else return;  // tables this host does not keep
    size_t index = add(std::move(rec));
    Pending& p = m_pending[index];
    auto* r = static_cast<TsDbSymbolTableRecord*>(p.obj.get());
    std::vector<double> dashes;
    std::string preview;
    common(index, tags, [&](const std::vector<Group>& tg, size_t& i) {
        const Group& t = tg[i];
        if (t.code == 2) {
            r->m_name = text(t);
            return;
        }
        if (auto* l = TsDbLayerTableRecord::cast(r)) {
            switch (t.code) {
                case 70: {
                    long long f = integer(t);
                    l->m_frozen = (f & 1) != 0;
                    l->m_locked = (f & 4) != 0;
                    break;
                }
                case 62: {
                    long long c = integer(t);
                    l->m_off = c < 0;
                    c = c < 0 ? -c : c;
                    l->m_color = static_cast<short>(c >= 1 && c <= 255 ? c : 7);
                    break;
                }
                case 6: p.linetype = text(t); break;
                case 370: l->m_lineWeight = static_cast<int>(integer(t)); break;
                case 290: l->m_plottable = integer(t) != 0; break;
                default: break;
            }
        } else if (auto* lt = TsDbLinetypeTableRecord::cast(r)) {
            if (t.code == 3) lt->m_comments = text(t);
            else if (t.code == 49) dashes.push_back(real(t));
        } else if (auto* st = TsDbTextStyleTableRecord::cast(r)) {
            switch (t.code) {
                case 40: st->m_size = real(t); break;
                case 41: st->m_xScale = real(t); break;
                case 50: st->m_oblique = real(t) * kDegToRad; break;
                case 3: st->m_font = text(t); break;
                case 4: st->m_bigFont = text(t); break;
                default: break;
            }
        } else if (auto* b = TsDbBlockTableRecord::cast(r)) {
            switch (t.code) {
                case 70: {
                    long long u = integer(t);
                    b->m_units = (u >= 0 && u <= TsDb::kUnitsMax) ? static_cast<TsDb::UnitsValue>(u) : TsDb::kUnitsUndefined;
                    break;
                }
                case 280: b->m_explodable = integer(t) != 0; break;
                case 281: b->m_scaling = integer(t) == 1 ? TsDb::kUniform : TsDb::kAny; break;
                case 310: preview += bytes(tg, i, 310); break;
                default: break;
            }
        }
    });
    if (r->m_name.isEmpty()) fail(tags[0], "a " + table + " record without a name");
    if (auto* lt = TsDbLinetypeTableRecord::cast(r)) lt->m_dashes = dashes;
    auto register_ = [&](std::map<TsString, size_t, TsStringNoCaseLess>& names) {
        if (names.count(r->m_name)) fail(tags[0], "the " + table + " record \"" + r->m_name.toUtf8() + "\" is there twice");
        names[r->m_name] = index;
    };
    if (TsDbLayerTableRecord::cast(r)) register_(m_layers);
    else if (TsDbLinetypeTableRecord::cast(r)) register_(m_linetypes);
    else if (TsDbTextStyleTableRecord::cast(r)) register_(m_styles);
    else if (TsDbRegAppTableRecord::cast(r)) {
        if (r->m_name.equalsNoCase(kTsDbHostAppName)) {
            m_pending.pop_back();  // the host's own application is not a record of the drawing
            return;
        }
        register_(m_apps);
    } else if (auto* b = TsDbBlockTableRecord::cast(r)) {
        b->m_preview = preview;
        auto host = m_hostData.find(index);
        if (host != m_hostData.end()) b->m_annotative = host->second["Annotative"] == "1";
        if (b->m_name.equalsNoCase(u"$MODEL_SPACE")) b->m_name = TsDbBlockTableRecord::kModelSpace;
        if (b->m_name.equalsNoCase(u"$PAPER_SPACE")) b->m_name = TsDbBlockTableRecord::kPaperSpace;
        for (size_t other : m_blockRecords)
            if (static_cast<TsDbBlockTableRecord*>(m_pending[other].obj.get())->getName().equalsNoCase(b->m_name))
                fail(tags[0], "the block record \"" + b->m_name.toUtf8() + "\" is there twice");
        m_blockRecords.push_back(index);
        if (!p.fileHandle.isNull()) m_recordByHandle[p.fileHandle.value()] = index;
    }
}

void TsDbDxfReader::readObject(const std::vector<Group>& tags) {
    const std::string& type = tags[0].value;
    if (type == "DICTIONARY") {
        size_t index = add(std::make_unique<TsDbDictionary>());
        Pending& p = m_pending[index];
        TsString key;
        common(index, tags, [&](const std::vector<Group>& tg, size_t& i) {
            const Group& t = tg[i];
            if (t.code == 3) key = text(t);
            else if ((t.code == 350 || t.code == 360) && !key.isEmpty()) {
                p.entries.push_back({key, handle(t)});
                key.clear();
            }
        });
        if (m_rootDict == kNone) m_rootDict = index;
        return;
    }
    if (type == "XRECORD") {
        auto xr = std::make_unique<TsDbXrecord>();
        TsDbXrecord* x = xr.get();
        size_t index = add(std::move(xr));
        Pending& p = m_pending[index];
        bool first280 = true;
        common(index, tags, [&](const std::vector<Group>& tg, size_t& i) {
            const Group& t = tg[i];
            if (t.code == 280 && first280) {  // the copy rule of the xrecord itself
                first280 = false;
                return;
            }
            first280 = false;
            switch (TsDbTypedValue::kindOfCode(t.code)) {
                case TsDbTypedValue::Kind::Text: x->m_data.push_back(TsDbTypedValue::text(t.code, text(t))); break;
                case TsDbTypedValue::Kind::Binary: {
                    std::string b;
                    if (!TsDbDxf::fromHex(t.value, b)) fail(t, "binary data is not hexadecimal");
                    x->m_data.push_back(TsDbTypedValue::binary(t.code, b));
                    break;
                }
                case TsDbTypedValue::Kind::Handle: x->m_data.push_back(TsDbTypedValue::handle(t.code, handle(t))); break;
                case TsDbTypedValue::Kind::ObjectId:
                    p.pointerValues.push_back({x->m_data.size(), handle(t)});
                    x->m_data.push_back(TsDbTypedValue::objectId(t.code, TsDbObjectId()));
                    break;
                case TsDbTypedValue::Kind::Point: {
                    TsGePoint3d pt(real(t), 0, 0);
                    if (i + 1 < tg.size() && tg[i + 1].code == t.code + 10) pt.y = real(tg[++i]);
                    if (i + 1 < tg.size() && tg[i + 1].code == t.code + 20) pt.z = real(tg[++i]);
                    x->m_data.push_back(TsDbTypedValue::point(t.code, pt));
                    break;
                }
                case TsDbTypedValue::Kind::Real: x->m_data.push_back(TsDbTypedValue::real(t.code, real(t))); break;
                case TsDbTypedValue::Kind::Int16:
                case TsDbTypedValue::Kind::Int32:
                case TsDbTypedValue::Kind::Int64:
                case TsDbTypedValue::Kind::Bool:
                    x->m_data.push_back(TsDbTypedValue::integer(t.code, integer(t)));
                    break;
                case TsDbTypedValue::Kind::None: break;
            }
        });
        // The host's geographic data is kept as an xrecord of its own kind.
        auto host = m_hostData.find(index);
        if (host != m_hostData.end() && host->second["Class"] == "GeoData") {
            auto geo = std::make_unique<TsDbGeoData>();
            for (const TsDbTypedValue& v : x->m_data) {
                switch (v.code()) {
                    case 1: geo->m_coordinateSystem = v.textValue(); break;
                    case 10: geo->m_designPoint = v.pointValue(); break;
                    case 11: geo->m_referencePoint = v.pointValue(); break;
                    case 70:
                        geo->m_horizontalUnits = (v.intValue() >= 0 && v.intValue() <= TsDb::kUnitsMax)
                                                     ? static_cast<TsDb::UnitsValue>(v.intValue())
                                                     : TsDb::kUnitsMeters;
                        break;
                    case 40: geo->m_unitScale = v.realValue(); break;
                    case 41: geo->m_north = v.realValue(); break;
                    default: break;
                }
            }
            geo->m_xdata = x->m_xdata;
            p.obj = std::move(geo);
            p.pointerValues.clear();
        }
        return;
    }
    if (type == "SCALE") {
        auto owned = std::make_unique<TsDbScale>();
        TsDbScale* scale = owned.get();
        size_t index = add(std::move(owned));
        common(index, tags, [&](const std::vector<Group>& tg, size_t& i) {
            const Group& t = tg[i];
            switch (t.code) {
                case 300: scale->m_name = text(t); break;
                case 140: scale->m_paperUnits = real(t); break;
                case 141: scale->m_drawingUnits = real(t); break;
                case 290: scale->m_unitScale = integer(t) != 0; break;
                default: break;
            }
        });
        return;
    }
    if (type == "SORTENTSTABLE") {
        size_t index = add(std::make_unique<TsDbSortentsTable>());
        Pending& p = m_pending[index];
        bool handleSeen = false;
        int pointers = 0;
        TsDbHandle entity;
        for (size_t i = 1; i < tags.size(); ++i) {
            const Group& t = tags[i];
            if (t.code == 102 && !t.value.empty() && t.value[0] == '{') {
                for (++i; i < tags.size() && !(tags[i].code == 102 && tags[i].value == "}"); ++i) {}
                continue;
            }
            if (t.code == 1001) break;
            if (t.code == 5 && !handleSeen) {
                p.fileHandle = handle(t);
                handleSeen = true;
            } else if (t.code == 330) {
                // The owner, then the block.
                if (pointers++ == 0) p.ownerHandle = handle(t);
                else p.sortBlock = handle(t);
            } else if (t.code == 331) {
                entity = handle(t);
            } else if (t.code == 5 && !entity.isNull()) {
                p.sortPairs.push_back({entity, handle(t)});
                entity = TsDbHandle();
            }
        }
        return;
    }
    ++m_skipped;
}

// ---- after reading ----

void TsDbDxfReader::finish() {
    TsDbDatabase& db = m_db;
    // Handles: the file's where they are unique and fit, new ones otherwise.
    std::unordered_set<std::uint64_t> used;
    std::uint64_t maxHandle = 0;
    auto take = [&](TsDbHandle h) {
        if (h.isNull() || h.value() > TsDbObjectId::kMaxHandle || used.count(h.value())) return TsDbHandle();
        used.insert(h.value());
        maxHandle = std::max(maxHandle, h.value());
        return h;
    };
    std::unordered_map<std::uint64_t, size_t> byFileHandle;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        Pending& p = m_pending[i];
        p.assigned = take(p.fileHandle);
        if (!p.assigned.isNull()) byFileHandle[p.fileHandle.value()] = i;
    }
    TsDbHandle tableHandles[5];
    const char* tableNames[5] = {"BLOCK_RECORD", "LAYER", "LTYPE", "STYLE", "APPID"};
    for (int t = 0; t < 5; ++t) {
        auto it = m_tableHandles.find(tableNames[t]);
        if (it != m_tableHandles.end()) tableHandles[t] = take(it->second);
    }
    // New handles follow the kept ones (the file's handle seed also counts the handles of
    // what this host does not keep, and of the groups it writes without keeping them).
    db.m_nextHandle = maxHandle + 1;
    for (Pending& p : m_pending)
        if (p.assigned.isNull()) p.assigned = db.allocateHandle();
    auto idOf = [&](size_t index) { return TsDbObjectId(db.serial(), m_pending[index].assigned); };
    auto resolve = [&](TsDbHandle fileHandle) -> size_t {
        if (fileHandle.isNull()) return kNone;
        auto it = byFileHandle.find(fileHandle.value());
        return it == byFileHandle.end() ? kNone : it->second;
    };

    // Tables and the named objects dictionary.
    auto newTable = [&](TsDbSymbolTable* t, TsDbHandle h) { return db.adopt(t, TsDbObjectId(), h); };
    db.m_blockTable = newTable(new TsDbBlockTable(), tableHandles[0]);
    db.m_layerTable = newTable(new TsDbLayerTable(), tableHandles[1]);
    db.m_linetypeTable = newTable(new TsDbLinetypeTable(), tableHandles[2]);
    db.m_textStyleTable = newTable(new TsDbTextStyleTable(), tableHandles[3]);
    db.m_regAppTable = newTable(new TsDbRegAppTable(), tableHandles[4]);
    if (m_rootDict == kNone) {
        m_rootDict = add(std::make_unique<TsDbDictionary>());
        m_pending.back().assigned = db.allocateHandle();
    }
    db.m_namedObjects = idOf(m_rootDict);

    // Records the drawing must have.
    auto ensure = [&](std::map<TsString, size_t, TsStringNoCaseLess>& names, TsString name, TsDbSymbolTableRecord* rec) {
        if (names.count(name)) {
            delete rec;
            return;
        }
        rec->m_name = name;
        size_t i = add(std::unique_ptr<TsDbObject>(rec));
        m_pending.back().assigned = db.allocateHandle();
        names[name] = i;
    };
    ensure(m_linetypes, u"ByBlock", new TsDbLinetypeTableRecord());
    ensure(m_linetypes, u"ByLayer", new TsDbLinetypeTableRecord());
    ensure(m_linetypes, u"Continuous", new TsDbLinetypeTableRecord());
    ensure(m_layers, TsDbSymbolUtilities::layerZeroName(), new TsDbLayerTableRecord());
    ensure(m_styles, u"Standard", new TsDbTextStyleTableRecord());
    // Layers that entities name without the file defining them.
    for (size_t i = 0; i < m_pending.size(); ++i)
        if (TsDbEntity::cast(m_pending[i].obj.get()) && !m_pending[i].layer.isEmpty() && !m_layers.count(m_pending[i].layer))
            ensure(m_layers, m_pending[i].layer, new TsDbLayerTableRecord());
    auto ensureSpace = [&](const TsString& name) {
        for (size_t r : m_blockRecords)
            if (static_cast<TsDbBlockTableRecord*>(m_pending[r].obj.get())->getName().equalsNoCase(name)) return r;
        auto* btr = new TsDbBlockTableRecord();
        btr->m_name = name;
        size_t i = add(std::unique_ptr<TsDbObject>(btr));
        m_pending.back().assigned = db.allocateHandle();
        size_t at = name == TsDbBlockTableRecord::kModelSpace ? 0 : std::min<size_t>(1, m_blockRecords.size());
        m_blockRecords.insert(m_blockRecords.begin() + static_cast<long>(at), i);
        return i;
    };
    size_t ms = ensureSpace(TsDbBlockTableRecord::kModelSpace);
    size_t ps = ensureSpace(TsDbBlockTableRecord::kPaperSpace);
    std::map<TsString, size_t, TsStringNoCaseLess> blockRecordByName;
    for (size_t r : m_blockRecords) blockRecordByName[static_cast<TsDbSymbolTableRecord*>(m_pending[r].obj.get())->getName()] = r;

    auto lookUp = [&](std::map<TsString, size_t, TsStringNoCaseLess>& names, const TsString& name) {
        auto it = names.find(name);
        return it == names.end() ? TsDbObjectId() : idOf(it->second);
    };
    const TsDbObjectId layer0 = lookUp(m_layers, TsDbSymbolUtilities::layerZeroName());
    const TsDbObjectId byLayer = lookUp(m_linetypes, u"ByLayer");
    const TsDbObjectId continuous = lookUp(m_linetypes, u"Continuous");
    const TsDbObjectId standard = lookUp(m_styles, u"Standard");

    // Everything joins the database; owners are set below.
    for (Pending& p : m_pending) {
        TsDbObject* obj = p.obj.release();
        db.adopt(obj, TsDbObjectId(), p.assigned);
    }
    auto objOf = [&](size_t index) { return idOf(index).object(); };
    auto addRecords = [&](TsDbObjectId tableId, const std::map<TsString, size_t, TsStringNoCaseLess>& names) {
        // Records in the order the file has them (the new ones last).
        std::vector<size_t> order;
        for (auto& [n, i] : names) order.push_back(i);
        std::sort(order.begin(), order.end());
        auto* table = static_cast<TsDbSymbolTable*>(tableId.object());
        for (size_t i : order) {
            table->appendRecordId(idOf(i));
            objOf(i)->m_ownerId = tableId;
        }
    };
    addRecords(db.m_linetypeTable, m_linetypes);
    addRecords(db.m_layerTable, m_layers);
    addRecords(db.m_textStyleTable, m_styles);
    addRecords(db.m_regAppTable, m_apps);
    {
        auto* bt = static_cast<TsDbSymbolTable*>(db.m_blockTable.object());
        for (size_t r : m_blockRecords) {
            bt->appendRecordId(idOf(r));
            objOf(r)->m_ownerId = db.m_blockTable;
        }
    }
    for (auto& [name, i] : m_layers) {
        auto* l = static_cast<TsDbLayerTableRecord*>(objOf(i));
        TsDbObjectId lt = lookUp(m_linetypes, m_pending[i].linetype);
        l->m_linetype = lt.isNull() ? continuous : lt;
    }

    // Entities into their blocks.
    auto placeEntities = [&](size_t record, const std::vector<size_t>& list) {
        auto* btr = static_cast<TsDbBlockTableRecord*>(objOf(record));
        TsDbObjectId blockId = idOf(record);
        for (size_t e : list) {
            auto* ent = static_cast<TsDbEntity*>(objOf(e));
            Pending& p = m_pending[e];
            if (auto* ref = TsDbBlockReference::cast(ent)) {
                TsDbObjectId target = lookUp(blockRecordByName, p.block);
                if (target.isNull()) {
                    ++m_skipped;  // a reference of a block the file does not define
                    ref->m_erased = true;
                    for (size_t a : p.followers) objOf(a)->m_erased = true;
                    if (p.seqEnd != kNone) objOf(p.seqEnd)->m_erased = true;
                    continue;
                }
                ref->m_block = target;
                for (size_t a : p.followers) {
                    TsDbObject* attr = objOf(a);
                    attr->m_ownerId = idOf(e);
                    ref->m_attributes.push_back(idOf(a));
                    auto* ae = static_cast<TsDbEntity*>(attr);
                    TsDbObjectId l = lookUp(m_layers, m_pending[a].layer);
                    ae->m_layer = l.isNull() ? layer0 : l;
                    TsDbObjectId lt = lookUp(m_linetypes, m_pending[a].linetype);
                    ae->m_linetype = lt.isNull() ? byLayer : lt;
                    TsDbObjectId st = lookUp(m_styles, m_pending[a].style);
                    static_cast<TsDbText*>(attr)->m_style = st.isNull() ? standard : st;
                }
                if (p.seqEnd != kNone && !p.followers.empty()) {
                    objOf(p.seqEnd)->m_ownerId = idOf(e);
                    ref->m_seqEnd = idOf(p.seqEnd);
                    auto* se = static_cast<TsDbEntity*>(objOf(p.seqEnd));
                    TsDbObjectId l = lookUp(m_layers, m_pending[p.seqEnd].layer);
                    se->m_layer = l.isNull() ? layer0 : l;
                    se->m_linetype = byLayer;
                } else if (p.seqEnd != kNone) {
                    objOf(p.seqEnd)->m_erased = true;  // an end without attributes
                }
            }
            if (TsDbSequenceEnd::cast(ent)) {
                ent->m_erased = true;  // a stray end
                continue;
            }
            ent->m_ownerId = blockId;
            TsDbObjectId l = lookUp(m_layers, p.layer);
            ent->m_layer = l.isNull() ? layer0 : l;
            TsDbObjectId lt = lookUp(m_linetypes, p.linetype);
            ent->m_linetype = lt.isNull() ? byLayer : lt;
            if (auto* t = TsDbText::cast(ent)) {
                TsDbObjectId st = lookUp(m_styles, p.style);
                t->m_style = st.isNull() ? standard : st;
            } else if (auto* m = TsDbMText::cast(ent)) {
                TsDbObjectId st = lookUp(m_styles, p.style);
                m->m_style = st.isNull() ? standard : st;
            }
            btr->m_entities.push_back(idOf(e));
        }
    };
    for (const BlockDef& b : m_blocks) {
        if (b.record == ms) placeEntities(ms, b.entities);
        else if (b.record == ps) placeEntities(ps, b.entities);
        else placeEntities(b.record, b.entities);
    }
    placeEntities(ms, m_modelEntities.entities);
    placeEntities(ps, m_paperEntities.entities);

    // Dictionaries, extension dictionaries, draw order and xrecord pointers.
    objOf(m_rootDict)->m_ownerId = TsDbObjectId();
    for (size_t i = 0; i < m_pending.size(); ++i) {
        Pending& p = m_pending[i];
        TsDbObject* obj = objOf(i);
        if (auto* dict = TsDbDictionary::cast(obj)) {
            for (auto& [key, h] : p.entries) {
                size_t target = resolve(h);
                if (target == kNone || target == i || target == m_rootDict) continue;
                TsDbObject* child = objOf(target);
                if (!TsDbDictionary::cast(child) && !TsDbXrecord::cast(child) && !TsDbSortentsTable::cast(child) &&
                    !TsDbGeoData::cast(child) && !TsDbScale::cast(child))
                    continue;
                dict->m_entries[key] = idOf(target);
                child->m_ownerId = idOf(i);
            }
        }
        if (!p.extDict.isNull()) {
            size_t d = resolve(p.extDict);
            if (d != kNone && d != i && TsDbDictionary::cast(objOf(d))) {
                obj->m_extDict = idOf(d);
                objOf(d)->m_ownerId = idOf(i);
            }
        }
        if (auto* st = TsDbSortentsTable::cast(obj)) {
            size_t b = resolve(p.sortBlock);
            st->m_block = b == kNone ? TsDbObjectId() : idOf(b);
            for (auto& [ent, key] : p.sortPairs) {
                size_t e = resolve(ent);
                if (e == kNone) continue;
                size_t k = resolve(key);
                st->m_entries.push_back({idOf(e), k == kNone ? TsDbObjectId() : idOf(k), key});
            }
        }
        if (auto* xr = TsDbXrecord::cast(obj))
            for (auto& [pos, h] : p.pointerValues) {
                size_t t = resolve(h);
                if (t != kNone) xr->m_data[pos] = TsDbTypedValue::objectId(xr->m_data[pos].code(), idOf(t));
            }
    }

    // A block that holds itself would be drawn for ever.
    {
        enum { kNew, kActive, kDone };
        std::unordered_map<TsDbObjectId, int> state;
        for (size_t r : m_blockRecords) {
            TsDbObjectId start = idOf(r);
            if (state[start] != kNew) continue;
            std::vector<std::pair<TsDbObjectId, size_t>> stack{{start, 0}};
            state[start] = kActive;
            while (!stack.empty()) {
                auto& [block, pos] = stack.back();
                auto* btr = static_cast<TsDbBlockTableRecord*>(block.object());
                if (pos >= btr->m_entities.size()) {
                    state[block] = kDone;
                    stack.pop_back();
                    continue;
                }
                auto* ref = TsDbBlockReference::cast(btr->m_entities[pos++].object());
                if (!ref || ref->m_erased) continue;
                TsDbObjectId target = ref->m_block;
                int st = state[target];
                if (st == kActive) {
                    auto* t = static_cast<TsDbBlockTableRecord*>(target.object());
                    throw Damaged{"the block \"" + t->getName().toUtf8() + "\" contains itself"};
                }
                if (st == kNew) {
                    state[target] = kActive;
                    stack.push_back({target, 0});
                }
            }
        }
    }

    // Header values, with the host's properties of the drawing.
    db.m_header.insbase = m_insbase;
    db.m_header.insunits = static_cast<TsDb::UnitsValue>(m_insunits);
    TsDbObjectId clayer = lookUp(m_layers, m_clayer);
    db.m_header.clayer = clayer.isNull() ? layer0 : clayer;
    db.m_header.thumbnail = m_thumbnail;
    auto host = m_hostData.find(m_rootDict);
    if (host != m_hostData.end()) {
        auto& h = host->second;
        db.m_header.annotativeDwg = h["AnnotativeDwg"] == "1";
        db.m_header.summary.title = TsString(h["Title"]);
        db.m_header.summary.subject = TsString(h["Subject"]);
        db.m_header.summary.author = TsString(h["Author"]);
        db.m_header.summary.keywords = TsString(h["Keywords"]);
        db.m_header.summary.comments = TsString(h["Comments"]);
    }
}

// ---- entry points ----

Tsro::ErrorStatus tsdbDxfReadBytes(const std::string& bytes, TsDbDatabase& into, TsString& message) {
    message.clear();
    // A binary file: a DWG begins with its version ("AC1032"); no drawing text holds NUL bytes.
    if (bytes.size() >= 6 && bytes.compare(0, 4, "AC10") == 0 && std::memchr(bytes.data(), '\0', std::min<size_t>(bytes.size(), 4096))) {
        message = TsString("a binary DWG file: this host reads drawings saved as DXF text");
        return Tsro::eBinaryDwgFile;
    }
    if (bytes.empty() || std::memchr(bytes.data(), '\0', bytes.size())) {
        message = TsString("the file holds no drawing text");
        return Tsro::eNotDrawingFile;
    }
    TsDbDxfReader reader(bytes, into);
    return reader.read(message);
}

Tsro::ErrorStatus tsdbDxfReadFile(const TsString& path, TsDbDatabase& into, TsString& message) {
    message.clear();
    if (!tsPalExists(path)) {
        message = TsString("no such file");
        return Tsro::eFileNotFound;
    }
    std::string bytes;
    if (tsPalIsFolder(path) || !tsPalReadFile(path, bytes)) {
        message = TsString("the file cannot be read");
        return Tsro::eFileAccessErr;
    }
    return tsdbDxfReadBytes(bytes, into, message);
}
