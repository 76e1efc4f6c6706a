// The section layer of the drawing reader: which sections a file has, the objects each holds, and
// the groups every object has (handle, owner, extension dictionary, reactors, subclass markers,
// extended data, and the properties every entity has). Everything else goes to the kind's builder
// or is kept.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/dictionary.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/dxf/dxfload.h"
#include "host/db/dxf/dxftokens.h"
#include "host/db/entity.h"
#include "host/db/kept.h"
#include "host/db/symtab.h"
#include "host/db/text.h"
#include "host/pal/fs.h"

#include <cmath>
#include <cstring>

using TsDbDxf::Group;
using TsDbDxf::ReadFault;

// Starts with the R12 version and the ANSI_1252 code page, so a file without a header section can
// still be decoded. header() replaces this codec once it knows the real values. The shared m_file
// collects what is kept of the file as a whole, and finish() hands it to the database header.
TsDbDxfReader::TsDbDxfReader(std::string_view bytes, TsDbDatabase& db)
    : m_groups(bytes), m_db(db), m_codec(std::make_unique<TsDbDxf::TextCodec>("AC1009", "ANSI_1252")),
      m_file(std::make_shared<TsDbFileKeep>()) {}

TsDbDxfReader::~TsDbDxfReader() = default;

// ---- values ----

double TsDbDxfReader::real(const Group& g) const {
    double v = 0;
    if (!TsDbDxf::parseReal(g.value, v))
        fail(g, "group " + std::to_string(g.code) + " needs a number, not \"" + std::string(g.value.substr(0, 40)) + "\"");
    return v;
}

// Reads the value first and checks it afterwards against the width its group code allows. A real
// is accepted when it is whole: "1.0" gives 1, while "1.5" fails.
long long TsDbDxfReader::integer(const Group& g) const {
    long long v = 0;
    if (!TsDbDxf::parseInt(g.value, v)) {
        // Some writers put integer groups as reals ("1.0").
        double d = 0;
        // Below 9e15 a double holds whole numbers exactly, so the cast loses nothing. Written as a
        // negated comparison, the test also turns away infinity and NaN.
        if (!TsDbDxf::parseReal(g.value, d) || d != std::floor(d) || !(std::fabs(d) < 9e15))
            fail(g, "group " + std::to_string(g.code) + " needs an integer, not \"" + std::string(g.value.substr(0, 40)) + "\"");
        v = static_cast<long long>(d);
    }
    // The range spans both readings of 16 bits, so -1 and 65535 both pass and 70000 fails. Codes
    // of other kinds use this range too, unless the switch widens it.
    long long lo = -32768, hi = 65535;  // 16 bits, signed or not
    switch (TsDbTypedValue::kindOfCode(g.code)) {
        // Again signed or unsigned: 4294967295 is accepted as well as -1, and neither is converted
        // to the other.
        case TsDbTypedValue::Kind::Int32: lo = -2147483648LL, hi = 4294967295LL; break;
        case TsDbTypedValue::Kind::Int64: return v;
        default: break;
    }
    if (v < lo || v > hi) fail(g, "group " + std::to_string(g.code) + " holds " + std::to_string(v) + ", out of its range");
    return v;
}

// For places where the format demands a handle. Kept groups are treated more gently: finish()
// tries to parse them and leaves them alone when that fails.
TsDbHandle TsDbDxfReader::handle(const Group& g) const {
    TsDbHandle h;
    if (!TsDbHandle::parse(g.value, h))
        fail(g, "group " + std::to_string(g.code) + " needs a handle, not \"" + std::string(g.value.substr(0, 40)) + "\"");
    return h;
}

std::string TsDbDxfReader::bytes(const Group& g) const {
    std::string out;
    if (!TsDbDxf::fromHex(g.value, out)) fail(g, "binary data is not hexadecimal");
    return out;
}

// Text is decoded with the current codec, and other values stay spelled as in the file, so a
// number or handle is not reformatted. Codes 100, 101 and 102 are named here so that markers and
// application groups are decoded like text. The header cannot use this function, as its codec is
// not known until the section has been read.
TsDbKeptGroup TsDbDxfReader::keptGroup(const Group& g) const {
    TsDbKeptGroup k;
    k.code = g.code;
    if (TsDbTypedValue::kindOfCode(g.code) == TsDbTypedValue::Kind::Text || g.code == 100 || g.code == 102 || g.code == 101)
        k.value = m_codec->decodeToKept(g.value);
    else
        k.value = std::string(g.value);
    return k;
}

// The group is filed under the subclass it was read in, together with the code of the marker, so
// that it can be written back in the same place.
void TsDbDxfReader::keep(Pending& p, std::string_view subclass, const Group& g, int markerCode) {
    p.obj->keptGroupsForWrite().part(std::string(subclass), markerCode).groups.push_back(keptGroup(g));
}

// Returns an index because that stays valid as the pendings grow. A reference or pointer to a
// Pending must be fetched again after this call.
size_t TsDbDxfReader::add(std::unique_ptr<TsDbObject> obj) {
    m_pending.push_back(Pending());
    m_pending.back().obj = std::move(obj);
    return m_pending.size() - 1;
}

// Gathers one object: the starting group is tags[0], followed by its groups up to the next code 0.
// That one is pushed back, so the caller's next expect() returns it as the start of what follows.
// The vector is cleared first and can be reused.
void TsDbDxfReader::collect(const Group& start, std::vector<Group>& tags) {
    tags.clear();
    tags.push_back(start);
    for (;;) {
        Group g = m_groups.expect();
        if (g.code == 0) {
            m_groups.pushBack(g);
            return;
        }
        tags.push_back(g);
    }
}

// ---- the file ----

Tsro::ErrorStatus TsDbDxfReader::read(TsString& message) {
    // Faults thrown at any depth below are turned into a status here, so the section readers need
    // no return codes of their own.
    try {
        Group g;
        // Tells a file that was never a drawing from one that was cut off: before the first
        // section the end of the data is eNotDrawingFile, after it a fault.
        bool sawSection = false;
        for (;;) {
            if (!m_groups.next(g)) {
                if (!sawSection) return Tsro::eNotDrawingFile;
                m_groups.fail(m_groups.line(), "the file ends without its EOF: it was cut off");
            }
            // Code 999 is a comment in DXF and may stand between sections.
            if (g.code == 999) continue;
            if (g.code != 0) m_groups.fail(g.line, "a group outside any section");
            if (g.value == "EOF") {
                if (!sawSection) return Tsro::eNotDrawingFile;
                m_sawEof = true;
                break;
            }
            if (g.value != "SECTION") m_groups.fail(g.line, "\"" + std::string(g.value.substr(0, 40)) + "\" where a section should begin");
            Group name = m_groups.expect();
            if (name.code != 2) m_groups.fail(name.line, "a section without a name");
            sawSection = true;
            m_groups.setInDrawing();
            // Sections are read in the order of the file, and texts are decoded with the codec in
            // place at that moment. The header therefore has to come first for its code page to
            // reach the names in the others.
            if (name.value == "HEADER") header();
            else if (name.value == "CLASSES") classes();
            else if (name.value == "TABLES") tables();
            else if (name.value == "BLOCKS") blocks();
            else if (name.value == "ENTITIES") entities(nullptr, true);
            else if (name.value == "OBJECTS") objects();
            else if (name.value == "THUMBNAILIMAGE") thumbnail();
            else keptSection(std::string(name.value));
        }
        // Reached just after an EOF, so an incomplete file is refused before anything is linked.
        finish();
    } catch (const ReadFault& f) {
        message = TsString(f.what);
        return f.notDrawing ? Tsro::eNotDrawingFile : Tsro::eBadDrawingFile;
    } catch (const std::bad_alloc&) {
        message = TsString("the drawing does not fit in memory");
        return Tsro::eOutOfMemory;
    }
    // One line of what was kept without being modelled, by kind.
    std::string kept;
    // Builds a list such as "3 X, 1 Y" from the counts by kind. The message can thus be filled
    // even though the status is eOk, so a caller must go by the status and not by an empty
    // message.
    for (auto& [kind, n] : m_keptKinds) kept += (kept.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
    if (!kept.empty()) message = TsString("kept as read, not modelled: " + kept);
    if (m_undefinedBlocks)
        message += TsString::format(u"%s%d references of undefined blocks: an empty block stands for each",
                                    message.isEmpty() ? u"" : u"; ", m_undefinedBlocks);
    return Tsro::eOk;
}

// Stores an unknown section group by group in file order, including the code 0 groups that start
// its objects, so that its structure can be written again. ENDSEC itself is not stored.
void TsDbDxfReader::keptSection(const std::string& name) {
    std::vector<TsDbKeptGroup> groups;
    for (;;) {
        Group g = m_groups.expect();
        if (g.code == 0 && g.value == "ENDSEC") break;
        if (g.code == 0 && g.value == "EOF") fail(g, "a section without its end");
        groups.push_back(keptGroup(g));
    }
    m_file->sections.push_back({name, std::move(groups)});
}

// Works in two passes. The first collects the variables with their raw values, because the
// encoding is itself one of them; the second decodes the texts and picks out the variables the
// host uses.
void TsDbDxfReader::header() {
    std::vector<TsDbFileKeep::Variable>& vars = m_file->header;
    for (;;) {
        Group g = m_groups.expect();
        if (g.code == 0) {
            if (g.value == "ENDSEC") break;
            fail(g, "\"" + std::string(g.value.substr(0, 40)) + "\" in the header");
        }
        if (g.code == 9) {
            // Code 9 opens a variable, and the groups after it belong to that one until the next
            // code 9. A point such as $INSBASE thus has three groups: 10, 20 and 30.
            vars.push_back({std::string(g.value), {}});
            continue;
        }
        if (vars.empty()) fail(g, "a header value without its variable");
        vars.back().groups.push_back(TsDbKeptGroup{g.code, std::string(g.value), {}});
    }
    // The version and code page come first: they say how the other texts are encoded.
    for (TsDbFileKeep::Variable& v : vars) {
        if (v.groups.empty()) continue;
        if (v.name == TsDbDxfToken::kVersionVariable) m_file->version = v.groups[0].value;
        else if (v.name == "$DWGCODEPAGE") m_file->codePage = v.groups[0].value;
    }
    m_codec = std::make_unique<TsDbDxf::TextCodec>(m_file->version, m_file->codePage);
    // Comparing as text works because the version names have the same length and digits in order:
    // "AC1009" sorts before "AC1012", so an R12 file counts as having no markers.
    m_hasMarkers = m_file->version >= "AC1012";
    for (TsDbFileKeep::Variable& v : vars) {
        for (TsDbKeptGroup& k : v.groups)
            if (TsDbTypedValue::kindOfCode(k.code) == TsDbTypedValue::Kind::Text) k.value = m_codec->decodeToKept(k.value);
        auto group = [&](int code) -> const TsDbKeptGroup* {
            for (const TsDbKeptGroup& k : v.groups)
                if (k.code == code) return &k;
            return nullptr;
        };
        // Leaves out as it was when the group is absent, so a base point without a Z keeps its
        // earlier value. A group that is there but is no number fails the file.
        auto number = [&](int code, double& out) {
            const TsDbKeptGroup* k = group(code);
            if (k && !TsDbDxf::parseReal(k->value, out)) throw ReadFault{"the header variable " + v.name + " needs a number"};
        };
        if (v.name == "$INSBASE") {
            number(10, m_insbase.x);
            number(20, m_insbase.y);
            number(30, m_insbase.z);
        } else if (v.name == "$INSUNITS") {
            // Unlike the base point, an unreadable or out-of-range unit is ignored and the earlier
            // value stays. The range check here is what lets finish() cast the number to the
            // enumeration.
            long long u = 0;
            if (const TsDbKeptGroup* k = group(70); k && TsDbDxf::parseInt(k->value, u) && u >= 0 && u <= TsDb::kUnitsMax)
                m_insunits = u;
        } else if (v.name == "$CLAYER") {
            // Just the name is kept for now. Layers are read later, so finish() looks it up and
            // uses layer zero if it is not there.
            if (const TsDbKeptGroup* k = group(8)) m_clayer = tsPalPathFromNative(k->value);
        }
    }
}

// Kept as one flat list with the code 0 groups included, since those mark where each class begins.
void TsDbDxfReader::classes() {
    for (;;) {
        Group g = m_groups.expect();
        if (g.code == 0 && g.value == "ENDSEC") return;
        if (g.code == 0 && g.value == "EOF") fail(g, "the classes section has no end");
        m_file->classes.push_back(keptGroup(g));
    }
}

// Each table is read as a head, then its records up to ENDTAB. Head groups of a modelled table
// wait in m_tableHandles and m_tableKept until finish() creates the table. A table of another kind
// becomes a pending object at once and collects its records as followers.
void TsDbDxfReader::tables() {
    std::vector<Group> tags;
    for (;;) {
        Group g = m_groups.expect();
        if (g.code != 0) fail(g, "a group outside any table");
        if (g.value == "ENDSEC") return;
        if (g.value != "TABLE") fail(g, "\"" + std::string(g.value.substr(0, 40)) + "\" where a table should begin");
        collect(g, tags);
        std::string type;
        for (const Group& t : tags)
            if (t.code == 2) {
                type = std::string(t.value);
                break;
            }
        // A table counts as modelled when there is a builder for its records.
        const bool modelled = kinds().records.count(type) != 0;
        size_t keptTable = kNone;
        TsDbKeptGroups head;
        std::string subclass;
        TsDbHandle h;
        for (size_t i = 1; i < tags.size(); ++i) {
            const Group& t = tags[i];
            // The table's own name is already in type. After a subclass marker the same code could
            // mean something else, so it is kept there.
            if (t.code == 2 && type == std::string(t.value) && subclass.empty()) continue;
            if (t.code == 5 && h.isNull()) {
                h = handle(t);
                continue;
            }
            if (t.code == 330 && subclass.empty()) continue;  // the table's owner is the drawing
            if (t.code == 100) {
                subclass = std::string(t.value);
                continue;
            }
            if (t.code == 70 && (subclass.empty() || subclass == TsDbDxfToken::kSymbolTable)) {
                // The count the table gives: room for its names at once.
                long long n = 0;
                // The count comes from the file and is just a hint for memory. The upper bound
                // stops a wrong count from reserving a huge amount, and a count outside it merely
                // means no reservation. The group is dropped in either case and not kept.
                if (type == "BLOCK_RECORD" && TsDbDxf::parseInt(t.value, n) && n > 0 && n < 10000000) {
                    m_blockRecords.index.reserve(static_cast<size_t>(n));
                    m_recordByHandle.reserve(static_cast<size_t>(n));
                }
                continue;
            }
            if (t.code == 102 && t.value.size() > 0 && t.value[0] == '{') {
                // Skips a braced application group up to its closing brace. Without this, a 330 or
                // 360 inside it would be kept as if it were part of the table's head.
                for (++i; i < tags.size() && !(tags[i].code == 102 && tags[i].value == "}"); ++i) {}
                continue;
            }
            head.part(subclass).groups.push_back(keptGroup(t));
        }
        if (modelled) {
            if (!h.isNull()) m_tableHandles[type] = h;
            if (!head.empty()) m_tableKept[type] = head;
        } else {
            keptTable = add(std::make_unique<TsDbKeptTable>(type));
            // The handle is set by hand because the head was read here and not by readObject(),
            // which does this for other objects.
            m_pending[keptTable].fileHandle = h;
            if (!head.empty()) m_pending[keptTable].obj->keptGroupsForWrite() = head;
            m_keptTables.push_back(keptTable);
        }
        for (;;) {
            Group r = m_groups.expect();
            if (r.code != 0) fail(r, "a group outside any table record");
            if (r.value == "ENDTAB") {
                // ENDTAB can be followed by groups of its own. They are read and dropped so that
                // the next loop starts at a code 0.
                std::vector<Group> rest;
                collect(r, rest);
                break;
            }
            if (r.value == "ENDSEC" || r.value == "TABLE" || r.value == "EOF") fail(r, "a table without its end");
            collect(r, tags);
            // The table's name goes along because records are looked up by their table and not by
            // their own type.
            size_t index = readObject(tags, Section::Tables, type);
            // The table is indexed again after readObject(), which adds a pending and may have
            // moved the others.
            if (index != kNone && keptTable != kNone) m_pending[keptTable].more().followers.push_back(index);
        }
    }
}

// Joins each BLOCK to its record, which the tables section may have read before, and then reads
// the block's entities. The name, flags and origin come from the groups of BLOCK itself.
void TsDbDxfReader::blocks() {
    std::vector<Group> tags;
    for (;;) {
        Group g = m_groups.expect();
        if (g.code != 0) fail(g, "a group outside any block");
        if (g.value == "ENDSEC") return;
        if (g.value != "BLOCK") fail(g, "\"" + std::string(g.value.substr(0, 40)) + "\" where a block should begin");
        collect(g, tags);
        TsString name;
        TsDbHandle owner;
        long long flags = 0;
        TsGePoint3d origin;
        TsString path, comments;
        int depth = 0;
        for (const Group& t : tags) {
            if (t.code == 102) {
                // Counts braces so that groups inside an application group are passed over. With
                // "{ACAD_REACTORS", 330, "}" the depth goes 1, 1, 0, and the inner 330 is not
                // mistaken for the block's owner.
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
        // The block's record: by its handle, else by name, else a new one.
        size_t rec = kNone;
        // The handle goes first since it identifies the record even where the names differ. A
        // handle that is not found is no fault: the name is tried next.
        if (!owner.isNull()) {
            auto it = m_recordByHandle.find(owner.value());
            if (it != m_recordByHandle.end()) rec = it->second;
        }
        if (rec == kNone) rec = m_blockRecords.find(name);
        if (rec == kNone) {
            // A file may have blocks without any block records, as R12 files do. The record made
            // here then stands in the table as if it had been read.
            rec = add(std::make_unique<TsDbBlockTableRecord>());
            auto* created = static_cast<TsDbBlockTableRecord*>(m_pending[rec].obj.get());
            created->m_name = name;
            m_blockRecords.add(created->m_name, rec);
            m_blockRecords.order.push_back(rec);
        }
        // A second definition would add its entities to the first one's, so it is refused. The
        // flag sits on the record, so it also catches two BLOCKs with different names that lead to
        // the same record.
        if (m_pending[rec].blockDefined) fail(tags[0], "the block \"" + name.toUtf8() + "\" is defined twice");
        m_pending[rec].blockDefined = true;
        auto* btr = static_cast<TsDbBlockTableRecord*>(m_pending[rec].obj.get());
        btr->m_origin = origin;
        // Bit 1 marks an anonymous block, bit 4 an external reference and bit 8 an overlay. Flags
        // of 5 thus give an anonymous external reference. A layout block is not taken as anonymous
        // even with bit 1 set.
        btr->m_anonymous = (flags & 1) != 0 && !btr->isLayout();
        btr->m_xref = (flags & 4) != 0;
        btr->m_overlay = (flags & 8) != 0;
        btr->m_pathName = path;
        btr->m_comments = comments;
        m_blocks.push_back(BlockDef{rec, {}});
        // The pointer into m_blocks is used just during this call, which adds no block
        // definitions, so it cannot be left dangling by growth of the list.
        entities(&m_blocks.back(), false);
    }
}

// Serves both the entities section, which ends at ENDSEC, and the inside of a block, which ends at
// ENDBLK. In a block the groups of ENDBLK are read and dropped, so that blocks() finds the next
// code 0.
void TsDbDxfReader::entities(BlockDef* block, bool topLevel) {
    std::vector<Group> tags;
    for (;;) {
        Group g = m_groups.expect();
        if (g.code != 0) fail(g, "a group outside any entity");
        if (topLevel && g.value == "ENDSEC") return;
        if (!topLevel && g.value == "ENDBLK") {
            collect(g, tags);
            return;
        }
        if (g.value == "ENDSEC" || g.value == "EOF" || g.value == "BLOCK")
            fail(g, topLevel ? "the entities section has no end" : "a block without its end");
        collect(g, tags);
        if (g.value == "VERTEX" || g.value == "SEQEND" || g.value == "ATTRIB") continue;  // stray: nothing owns them
        size_t index = readObject(tags, Section::Entities);
        // The builder may decide that an object is not wanted; it then has no index and goes into
        // no list.
        if (index == kNone) continue;
        const std::string type(g.value);
        if (m_pending[index].followersFollow) readFollowers(index, type);
        // Inside a block the entities belong to that block whatever their paper space flag says.
        // The flag chooses the space just for the entities section.
        BlockDef* target = block ? block : (m_pending[index].paperSpace ? &m_paperEntities : &m_modelEntities);
        target->entities.push_back(index);
    }
}

// The attributes of a reference, or the vertices of a polyline, up to their SEQEND.
void TsDbDxfReader::readFollowers(size_t owner, const std::string& type) {
    std::vector<Group> tags;
    // An INSERT is followed by attributes; anything else that announces followers is followed by
    // vertices.
    const char* follower = type == "INSERT" ? "ATTRIB" : "VERTEX";
    for (;;) {
        Group g;
        if (!m_groups.next(g)) return;
        if (g.code == 0 && (g.value == follower || g.value == "SEQEND")) {
            collect(g, tags);
            // The vertices of a modelled polyline are its own data, not objects.
            auto* ent = static_cast<TsDbEntity*>(m_pending[owner].obj.get());
            // Vertices go straight into the polyline and get no index, so there is nothing for a
            // SEQEND to be linked to, and it is dropped.
            if ((TsDb2dPolyline::cast(ent) || TsDb3dPolyline::cast(ent))) {
                if (g.value == "SEQEND") return;
                readVertex(ent, tags);
                continue;
            }
            size_t index = readObject(tags, Section::Entities);
            if (index == kNone) continue;
            if (g.value == "SEQEND") {
                m_pending[owner].more().seqEnd = index;
                return;
            }
            // The owner is indexed again because readObject() has just added a pending.
            m_pending[owner].more().followers.push_back(index);
            continue;
        }
        // Something other than a follower ends the list, even without a SEQEND. It is pushed back
        // so that entities() reads it as the next entity.
        m_groups.pushBack(g);
        return;
    }
}

void TsDbDxfReader::objects() {
    std::vector<Group> tags;
    for (;;) {
        Group g = m_groups.expect();
        if (g.code != 0) fail(g, "a group outside any object");
        if (g.value == "ENDSEC") return;
        if (g.value == "EOF") fail(g, "the objects section has no end");
        collect(g, tags);
        size_t index = readObject(tags, Section::Objects);
        // The first dictionary of the section is the root of the named objects, so later
        // dictionaries must not replace it.
        if (index != kNone && m_rootDict == kNone && TsDbDictionary::cast(m_pending[index].obj.get())) m_rootDict = index;
    }
}

void TsDbDxfReader::thumbnail() {
    std::string data;
    for (;;) {
        Group g = m_groups.expect();
        if (g.code == 0) {
            if (g.value == "ENDSEC") break;
            fail(g, "\"" + std::string(g.value.substr(0, 40)) + "\" in the thumbnail");
        }
        // Groups of other codes, such as the length, are passed over without a fault.
        if (g.code == 310 && !TsDbDxf::fromHex(g.value, data)) fail(g, "the thumbnail is not hexadecimal");
    }
    m_thumbnail = data;
}

// ---- the groups every object has ----

void TsDbDxfReader::readXData(TsDbObject* obj, const std::vector<Group>& tags, size_t from,
                              std::map<std::string, std::string>& host) {
    // Starts at the first 1001 and goes to the end of the object. Each 1001 opens the data of one
    // application. The host's own data goes to the host map as key and value, and that of others
    // to the object as typed values.
    TsString app;
    TsDbTypedValues values;
    bool hostApp = false;
    std::string hostKey;
    // Stores what was gathered for one application. Its first value is the 1001 with the name, so
    // when the same application comes a second time that value is skipped and the rest is
    // appended: name, a and then name, b become name, a, b.
    auto flush = [&] {
        if (!app.isEmpty() && !hostApp) {
            TsDbTypedValues& kept = obj->m_xdata[app];
            if (kept.empty()) kept = values;
            else kept.insert(kept.end(), values.begin() + 1, values.end());  // the same application twice
        }
        values.clear();
    };
    for (size_t i = from; i < tags.size(); ++i) {
        const Group& t = tags[i];
        if (t.code == 1001) {
            // Has to run before app and hostApp change, because flush() files the values under the
            // current name.
            flush();
            app = text(t);
            hostApp = app.equalsNoCase(kTsDbHostAppName);
            values.push_back(TsDbTypedValue::text(1001, app));
            continue;
        }
        // Groups before a usable application name, and ordinary groups among the extended data,
        // are passed over.
        if (app.isEmpty() || t.code < 1000) continue;
        if (hostApp) {
            // A 1000 names the key for the values after it. Binary pieces are joined, as a long
            // value is split over several groups, while a number replaces the earlier value. Thus
            // 1000 "AnnotativeDwg" with 1070 1 stores "1", which is what finish() compares with.
            if (t.code == 1000) hostKey = std::string(t.value);
            else if (t.code == 1004) host[hostKey] += bytes(t);
            else if (t.code == 1070 || t.code == 1071) host[hostKey] = std::to_string(integer(t));
            else if (t.code == 1040) host[hostKey] = TsDbDxf::formatReal(real(t));
            continue;
        }
        switch (TsDbTypedValue::kindOfCode(t.code)) {
            case TsDbTypedValue::Kind::Text: values.push_back(TsDbTypedValue::text(t.code, text(t))); break;
            case TsDbTypedValue::Kind::Binary: values.push_back(TsDbTypedValue::binary(t.code, bytes(t))); break;
            case TsDbTypedValue::Kind::Handle: values.push_back(TsDbTypedValue::handle(t.code, handle(t))); break;
            case TsDbTypedValue::Kind::Point: {
                TsGePoint3d p(real(t), 0, 0);
                // A point is spread over up to three groups, for example 1010, 1020 and 1030.
                // Those that follow directly are consumed here so that the loop does not see them
                // again, and a coordinate that is absent stays 0.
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
    // The last application has no 1001 after it to trigger this.
    flush();
}

namespace {
// The builder of a kind this host does not model: it takes nothing, so everything is kept.
class KeptBuilder : public TsDbDxfReader::Builder {
public:
    explicit KeptBuilder(std::unique_ptr<TsDbObject> obj) : m(std::move(obj)) {}
    TsDbObject* object() override { return m.get(); }
    // Hands the object over, after which object() gives null.
    std::unique_ptr<TsDbObject> release() override { return std::move(m); }
    bool take(const Group&, std::string_view) override { return false; }

private:
    std::unique_ptr<TsDbObject> m;
};
}  // namespace

// Reads one collected object into a new pending and returns its index, or kNone if the builder
// dropped it. Common groups are handled here, the rest is offered to the builder, and what it
// refuses is kept. Handles are just noted, since their objects may come later in the file;
// finish() resolves them.
size_t TsDbDxfReader::readObject(const std::vector<Group>& tags, Section section, const std::string& table) {
    const std::string type(tags[0].value);
    const KindTable& table_ = kinds();
    const auto& byName = section == Section::Entities ? table_.entities : section == Section::Tables ? table_.records : table_.objects;
    auto found = byName.find(section == Section::Tables ? table : type);
    std::unique_ptr<Builder> builder;
    // The factory sees the groups and may return no builder, in which case the object is kept like
    // one of an unknown kind.
    if (found != byName.end()) builder = found->second(tags);
    bool kept = !builder;
    if (kept) {
        if (section == Section::Entities) builder = std::make_unique<KeptBuilder>(std::make_unique<TsDbKeptEntity>(type));
        else builder = std::make_unique<KeptBuilder>(std::make_unique<TsDbKeptObject>(type, section == Section::Tables));
        ++m_keptKinds[type];
    }
    // The slot is made before the object is read, so that the builder can fill its fields. Both p
    // and builder->p point into m_pending until the end, so nothing may be added there while the
    // groups are read.
    size_t index = add(nullptr);
    Pending& p = m_pending[index];
    builder->r = this;
    builder->p = &p;
    TsDbObject* obj = builder->object();
    // For a while both the pending and the builder hold this pointer. Each way out below has to
    // release the pending's hold before the builder gives its object up or is destroyed, or the
    // object would be deleted twice.
    p.obj.reset(obj);  // held by the pending while the groups are read; the builder lets go below
    auto* entity = TsDbEntity::cast(obj);
    const bool sortents = TsDbSortentsTable::cast(obj) != nullptr;
    std::string subclass;
    int markerCode = 100;
    bool ownerSeen = false;
    try {
        for (size_t i = 1; i < tags.size(); ++i) {
            const Group& t = tags[i];
            if (t.code == 1001) {
                readXData(obj, tags, i, m_hostData[index]);
                // The subscript in the call created an entry. It is removed again when the object
                // has no data of the host.
                if (m_hostData[index].empty()) m_hostData.erase(index);
                break;
            }
            if (t.code == 102 && !t.value.empty() && t.value[0] == '{') {
                const bool xdict = t.value == TsDbDxfToken::kXDictionaryGroup;
                const bool reactors = t.value == TsDbDxfToken::kReactorsGroup;
                std::vector<Group> inside{t};
                // Includes the opening and closing groups, so that another application's group can
                // be kept whole. If the closing brace is absent, the rest of the object is taken.
                for (++i; i < tags.size() && !(tags[i].code == 102 && tags[i].value == "}"); ++i) inside.push_back(tags[i]);
                if (i < tags.size()) inside.push_back(tags[i]);
                for (const Group& in : inside) {
                    if (xdict) {
                        // Just the first 360 counts as the extension dictionary.
                        if (in.code == 360 && p.extDict.isNull()) p.extDict = handle(in);
                    } else if (reactors) {
                        if (in.code == 330) obj->keptGroupsForWrite().reactors.push_back(keptGroup(in));
                    } else {
                        keep(p, subclass, in, markerCode);  // another application's group, kept whole
                    }
                }
                continue;
            }
            // A 101 starts an embedded object and counts as a marker just after a subclass. From
            // here groups belong to the new part, because the same code can mean different things
            // in different subclasses.
            if (t.code == 100 || (t.code == 101 && !subclass.empty())) {
                subclass = std::string(t.value);
                markerCode = t.code;
                if (kept) obj->keptGroupsForWrite().part(subclass, markerCode);  // even an empty subclass
                continue;
            }
            // In a draw order table the code 5 groups after the marker are sort keys, so they must
            // reach the builder and not be taken as the object's handle.
            if (t.code == 5 && p.fileHandle.isNull() && (subclass.empty() || !sortents)) {
                p.fileHandle = handle(t);
                continue;
            }
            // Records of the DIMSTYLE table carry their handle in code 105 instead of 5.
            if (t.code == 105 && p.fileHandle.isNull() && table == "DIMSTYLE") {
                p.fileHandle = handle(t);
                continue;
            }
            // The first 330 outside a braced group is the owner. Later ones are data of the object
            // and go on to the builder.
            if (t.code == 330 && !ownerSeen) {
                ownerSeen = true;
                p.ownerHandle = handle(t);
                continue;
            }
            // These codes have their common meaning before any marker, as in R12, or within the
            // entity's own subclass. In a later subclass the same code belongs to the kind.
            if (entity && (subclass.empty() || subclass == TsDbDxfToken::kEntity)) {
                bool taken = true;
                switch (t.code) {
                    case 8: p.layer = text(t); break;
                    case 6: p.more().linetype = text(t); break;
                    case 62: entity->m_color = static_cast<short>(integer(t, 0, 257, TsDbColor::kByLayer)); break;
                    case 420: entity->m_trueColor = static_cast<std::int32_t>(integer(t, 0, 0xFFFFFF, -1)); break;
                    case 440: entity->m_transparency = static_cast<std::int32_t>(integer(t, 0, 0x7FFFFFFF, -1)); break;
                    case 370: entity->m_lineWeight = static_cast<int>(integer(t)); break;
                    case 48: entity->m_ltscale = real(t); break;
                    case 60: entity->m_visible = integer(t) == 0; break;
                    case 67: p.paperSpace = integer(t) == 1; break;
                    // With a marker, what is left over here is kept under the entity's subclass.
                    // Without one, common and special groups are mixed, so the group goes on to
                    // the builder below.
                    default: taken = false;
                }
                if (taken) continue;
                if (!subclass.empty()) {  // the rest of the entity's common groups (material, plot style...)
                    keep(p, subclass, t, markerCode);
                    continue;
                }
            }
            if (!builder->take(t, subclass)) keep(p, subclass, t, markerCode);
        }
        // Runs after the last group, while the object can still be reached through the pending, so
        // the builder can settle what depends on several groups.
        builder->end(tags[0]);
    } catch (...) {
        (void)p.obj.release();  // the builder owns it
        throw;
    }
    (void)p.obj.release();
    p.obj = builder->release();
    // Removing the last pending is right because this object was the last one added; an index
    // handed out earlier does not change.
    if (p.drop) {
        m_pending.pop_back();
        return kNone;
    }
    // A record is marked by its table's name and other objects by their type, the same choice as
    // in the lookup of the builder.
    if (kept && !m_hasMarkers) markR12Subclasses(p.obj->keptGroupsForWrite(), section == Section::Tables ? table : type);
    // An empty kept part the writer would not need (a modelled kind's subclass of only taken groups).
    if (TsDbKeptGroups* k = p.obj->keptGroups() ? &p.obj->keptGroupsForWrite() : nullptr; k && !kept) {
        // Kinds that are kept whole are left out of this: for them an empty part still stands for
        // a marker that has to be written.
        std::erase_if(k->parts, [](const TsDbKeptPart& part) { return part.groups.empty(); });
        if (k->empty()) p.obj->m_kept.reset();
    }
    return index;
}

// A file without subclass markers (R12) is written with them: the markers of the kinds such files
// carry go in front of the kept groups.
void TsDbDxfReader::markR12Subclasses(TsDbKeptGroups& kept, const std::string& type) const {
    // An object without any kept groups gets an empty part too, so that its markers are written
    // all the same.
    if (kept.parts.empty()) kept.parts.push_back(TsDbKeptPart{});
    // More than one part, or a part with a marker, means the file had markers after all, and they
    // are left as they are.
    if (kept.parts.size() != 1 || !kept.parts[0].marker.empty()) return;
    std::vector<TsDbKeptGroup> groups = std::move(kept.parts[0].groups);
    kept.parts.clear();
    // Creates one part for each marker and puts the groups into the last. A VPORT thus gets an
    // empty AcDbSymbolTableRecord followed by AcDbViewportTableRecord with all its groups.
    auto simple = [&](std::initializer_list<const char*> markers) {
        for (const char* m : markers) kept.parts.push_back(TsDbKeptPart{m, 100, {}});
        kept.parts.back().groups = groups;
    };
    if (type == "VPORT") simple({"AcDbSymbolTableRecord", "AcDbViewportTableRecord"});
    else if (type == "VIEW") simple({"AcDbSymbolTableRecord", "AcDbViewTableRecord"});
    else if (type == "UCS") simple({"AcDbSymbolTableRecord", "AcDbUCSTableRecord"});
    else if (type == "DIMSTYLE") simple({"AcDbSymbolTableRecord", "AcDbDimStyleTableRecord"});
    else if (type == "3DFACE") simple({"AcDbFace"});
    else if (type == "TRACE") simple({"AcDbTrace"});
    else if (type == "SHAPE") simple({"AcDbShape"});
    else if (type == "VIEWPORT") simple({"AcDbViewport"});
    else if (type == "DIMENSION") {
        long long kind = 0;
        for (const TsDbKeptGroup& g : groups)
            if (g.code == 70) TsDbDxf::parseInt(g.value, kind);
        // Ordered by the kind number in group 70. The first two are the same because a rotated
        // dimension, kind 0, carries the aligned part and a further part of its own.
        const char* specific[] = {"AcDbAlignedDimension", "AcDbAlignedDimension", "AcDb2LineAngularDimension",
                                  "AcDbDiametricDimension", "AcDbRadialDimension", "AcDb3PointAngularDimension",
                                  "AcDbOrdinateDimension"};
        // The low three bits hold the kind and the higher ones are flags: 37 gives 5, the three
        // point angular dimension, and 32 gives 0. The value 7 has no name in the list and is
        // treated as aligned.
        int k = static_cast<int>(kind & 7);
        TsDbKeptPart base{"AcDbDimension", 100, {}}, own{k < 7 ? specific[k] : "AcDbAlignedDimension", 100, {}};
        for (const TsDbKeptGroup& g : groups) {
            // Separates the groups of the common part from those of the kind. Among the point
            // codes the last digit decides: 10, 21 and 32 are common, while 13, 24 and 35 go to
            // the kind's own part.
            bool common = g.code == 1 || g.code == 2 || g.code == 3 || (g.code >= 10 && g.code <= 32 && g.code % 10 <= 2) ||
                          g.code == 41 || g.code == 42 || g.code == 51 || g.code == 53 || g.code == 70 ||
                          g.code == 71 || g.code == 72 || (g.code >= 210 && g.code <= 230);
            (common ? base : own).groups.push_back(g);
        }
        // The order of these parts matters: the code below reaches the kind's part as number 1 and
        // the rotated part as number 2.
        kept.parts.push_back(std::move(base));
        kept.parts.push_back(std::move(own));
        if (k == 0) kept.parts.push_back(TsDbKeptPart{"AcDbRotatedDimension", 100, {}});
        if (k == 0) {  // the angle of a rotated dimension belongs to its own subclass
            auto& aligned = kept.parts[1].groups;
            // Moves 50 and 52 over one by one. erase() returns the element after the removed one,
            // so the iterator advances just when nothing was removed.
            for (auto it = aligned.begin(); it != aligned.end();)
                if (it->code == 50 || it->code == 52) {
                    kept.parts[2].groups.push_back(*it);
                    it = aligned.erase(it);
                } else {
                    ++it;
                }
        }
    } else {
        // For a kind without known markers the groups go back under an empty marker, as they were
        // before the call.
        kept.parts.push_back(TsDbKeptPart{"", 100, std::move(groups)});
    }
}
