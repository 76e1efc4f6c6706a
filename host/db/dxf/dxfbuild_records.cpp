// Builders of the records of the tables the host models: layers, linetypes, text styles,
// registered applications and block records. Records are found by name ignoring case, through a
// map of folded names: a name that is there twice is a fault of the file.

#include "host/db/block.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/dxf/dxfload.h"
#include "host/db/symtab.h"
#include "host/db/viewport.h"

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
using Group = TsDbDxf::Group;
}  // namespace

// Has to agree with FoldedEqual: two names equal there need the same hash here, or a lookup in
// another case would miss the record.
size_t TsDbDxfReader::FoldedHash::operator()(std::u16string_view s) const { return TsStringNoCaseHash()(s); }

// Compares one UTF-16 unit at a time, so names of different lengths are never equal. The sizes are
// checked first because the loop indexes b by the length of a.
bool TsDbDxfReader::FoldedEqual::operator()(std::u16string_view a, std::u16string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && tsFoldCase(a[i]) != tsFoldCase(b[i])) return false;
    return true;
}

// Called from the end() of each record builder, once the name is known. It enters the record under
// its name and notes its place in the file's order. The object in p must be a symbol table record,
// as the cast is not checked, and p must be an element of m_pending itself, not a copy, as its
// index comes from its address.
void TsDbDxfReader::registerRecord(const std::string& table, Pending& p, const Group& start) {
    auto* rec = static_cast<TsDbSymbolTableRecord*>(p.obj.get());
    if (rec->m_name.isEmpty()) fail(start, "a " + table + " record without a name");
    // Positions are stored rather than pointers, since a vector moves its elements when it grows.
    const size_t index = static_cast<size_t>(&p - m_pending.data());
    if (table == "VPORT") {
        // A configuration of several tiled views repeats its names ("*ACTIVE"): the first is found.
        m_viewports.order.push_back(index);
        // Leaves before the name map is touched, so repeated view names never reach the duplicate
        // check.
        return;
    }
    // Any name not listed falls to the block records. A further table needs its own branch here,
    // or its names would mix with those of the blocks.
    Names* names = table == "LAYER" ? &m_layers : table == "LTYPE" ? &m_linetypes : table == "STYLE" ? &m_styles
                 : table == "APPID" ? &m_apps : &m_blockRecords;
    if (!names->add(rec->m_name, index))
        fail(start, "the " + table + " record \"" + rec->m_name.toUtf8() + "\" is there twice");
    names->order.push_back(index);
    // Block records can also be found by the handle they have in the file. Null handles are left
    // out, or records without one would overwrite each other under the same key.
    if (names == &m_blockRecords && !p.fileHandle.isNull()) m_recordByHandle[p.fileHandle.value()] = index;
}

// The linetype is kept as a name on the pending entry, not on the record, so reading a layer does
// not depend on the linetype being there already.
template <>
struct TsDbDxfReader::Kind<TsDbLayerTableRecord> : BuilderOf<TsDbLayerTableRecord> {
    bool take(const Group& g, std::string_view) override {
        switch (g.code) {
            case 2: m->m_name = r->text(g); return true;
            case 70: {
                long long f = r->integer(g);
                // Bits 1 and 4 are independent: 5 is frozen and locked, 4 locked only.
                m->m_frozen = (f & 1) != 0;
                m->m_locked = (f & 4) != 0;
                return true;
            }
            case 62: {
                long long c = r->integer(g);
                // The sign carries the on/off state and the size the colour: -3 is a layer that is
                // off with colour 3. The sign must be read before the next line removes it.
                m->m_off = c < 0;
                c = c < 0 ? -c : c;  // within 16 bits: the negation is defined
                // Values that are no plain colour index become 7: both 0 and 256 do, and -300
                // gives a layer that is off with colour 7.
                m->m_color = static_cast<short>(c >= 1 && c <= 255 ? c : 7);
                return true;
            }
            // The -1 lies outside 0 to 0xFFFFFF, so it cannot be mistaken for a colour.
            case 420: m->m_trueColor = static_cast<std::int32_t>(r->integer(g, 0, 0xFFFFFF, -1)); return true;
            case 6: p->more().linetype = r->text(g); return true;
            case 370: m->m_lineWeight = static_cast<int>(r->integer(g)); return true;
            case 290: m->m_plottable = r->integer(g) != 0; return true;
            default: return false;
        }
    }
    void end(const Group& start) override { r->registerRecord("LAYER", *p, start); }
};

// Each group 49 adds one dash, in the order of the file. The count the file states is read but not
// used, so it cannot disagree with the list.
template <>
struct TsDbDxfReader::Kind<TsDbLinetypeTableRecord> : BuilderOf<TsDbLinetypeTableRecord> {
    bool take(const Group& g, std::string_view) override {
        switch (g.code) {
            case 2: m->m_name = r->text(g); return true;
            case 3: m->m_comments = r->text(g); return true;
            case 49: m->m_dashes.push_back(r->real(g)); return true;
            case 70: case 72: case 73: case 74: r->integer(g); return true;  // flags, alignment, counts
            case 40: r->real(g); return true;  // the pattern's length follows from the dashes
            default: return false;
        }
    }
    void end(const Group& start) override { r->registerRecord("LTYPE", *p, start); }
};

template <>
struct TsDbDxfReader::Kind<TsDbTextStyleTableRecord> : BuilderOf<TsDbTextStyleTableRecord> {
    bool take(const Group& g, std::string_view) override {
        switch (g.code) {
            case 2: m->m_name = r->text(g); return true;
            case 40: m->m_size = r->real(g); return true;
            case 41: m->m_xScale = r->real(g); return true;
            // The file gives degrees, the record holds radians: 15 becomes about 0.262.
            case 50: m->m_oblique = r->real(g) * kDegToRad; return true;
            case 3: m->m_font = r->text(g); return true;
            case 4: m->m_bigFont = r->text(g); return true;
            case 70: case 71: r->integer(g); return true;
            case 42: r->real(g); return true;  // the last height used
            default: return false;
        }
    }
    void end(const Group& start) override { r->registerRecord("STYLE", *p, start); }
};

template <>
struct TsDbDxfReader::Kind<TsDbRegAppTableRecord> : BuilderOf<TsDbRegAppTableRecord> {
    bool take(const Group& g, std::string_view) override {
        if (g.code == 2) return m->m_name = r->text(g), true;
        if (g.code == 70) return r->integer(g), true;
        return false;
    }
    // Tested at the end, when the name is known. A dropped record is not registered, so the host's
    // name does not count as a duplicate even if the file lists it twice.
    void end(const Group& start) override {
        // The host's own application is not a record of the drawing: every save lists it.
        if (m->m_name.equalsNoCase(kTsDbHostAppName)) p->drop = true;
        else r->registerRecord("APPID", *p, start);
    }
};

template <>
struct TsDbDxfReader::Kind<TsDbBlockTableRecord> : BuilderOf<TsDbBlockTableRecord> {
    bool take(const Group& g, std::string_view) override {
        switch (g.code) {
            case 2: m->m_name = r->text(g); return true;
            case 70: {
                long long u = r->integer(g);
                // The range is checked before the cast, so a number beyond kUnitsMax or below 0
                // becomes "undefined" instead of an enum value without a meaning.
                m->m_units = (u >= 0 && u <= TsDb::kUnitsMax) ? static_cast<TsDb::UnitsValue>(u) : TsDb::kUnitsUndefined;
                return true;
            }
            case 280: m->m_explodable = r->integer(g) != 0; return true;
            case 281: m->m_scaling = r->integer(g) == 1 ? TsDb::kUniform : TsDb::kAny; return true;
            // The preview is spread over several groups; their bytes are joined in the order they
            // come.
            case 310: m->m_preview += r->bytes(g); return true;
            default: return false;
        }
    }
    // Whether a block is annotative does not come from the groups above but from m_hostData, which
    // is keyed by the record's index in m_pending, the same index registerRecord() computes.
    void end(const Group& start) override {
        auto host = r->m_hostData.find(static_cast<size_t>(p - r->m_pending.data()));
        if (host != r->m_hostData.end()) m->m_annotative = host->second["Annotative"] == "1";
        // The other spellings of the two space names are replaced before registering, so lookups
        // by the host's constants find them, and a file that has both spellings of one space fails
        // as a duplicate.
        if (m->m_name.equalsNoCase(u"$MODEL_SPACE")) m->m_name = TsDbBlockTableRecord::kModelSpace;
        if (m->m_name.equalsNoCase(u"$PAPER_SPACE")) m->m_name = TsDbBlockTableRecord::kPaperSpace;
        r->registerRecord("BLOCK_RECORD", *p, start);
    }
};

// A tiled view: its centre and height, the direction it looks from, its target and twist. Its
// other groups (the window, snap and grid, the visual style's handle...) are kept as they are.
template <>
struct TsDbDxfReader::Kind<TsDbViewportTableRecord> : BuilderOf<TsDbViewportTableRecord> {
    // Width over height; a view without group 41 comes out square.
    double aspect = 1.0;
    bool take(const Group& g, std::string_view) override {
        // The direction is a vector but point() fills a point, so it goes through a copy. The copy
        // starts from the current direction, which keeps the coordinates set by earlier groups
        // while one more is read.
        TsGePoint3d d(m->m_direction.x, m->m_direction.y, m->m_direction.z);
        if (r->point(g, 16, d)) {
            m->m_direction = TsGeVector3d(d.x, d.y, d.z);
            return true;
        }
        if (r->point(g, 17, m->m_target)) return true;
        switch (g.code) {
            case 2: m->m_name = r->text(g); return true;
            case 12: m->m_center.x = r->real(g); return true;
            case 22: m->m_center.y = r->real(g); return true;
            case 40: m->m_height = r->real(g); return true;
            case 41: aspect = r->real(g); return true;
            case 51: m->m_twist = r->real(g) * kDegToRad; return true;
            default: return false;
        }
    }
    void end(const Group& start) override {
        // Computed at the end because height and aspect come in separate groups: a height of 10
        // with an aspect of 1.5 gives a width of 15.
        m->m_width = m->m_height * aspect;
        r->registerRecord("VPORT", *p, start);
    }
};

// The keys are the same names the end() methods pass to registerRecord(); the two have to be
// changed together.
void TsDbDxfReader::addRecordKinds(KindTable& t) {
    t.records["VPORT"] = &make<Kind<TsDbViewportTableRecord>>;
    t.records["LAYER"] = &make<Kind<TsDbLayerTableRecord>>;
    t.records["LTYPE"] = &make<Kind<TsDbLinetypeTableRecord>>;
    t.records["STYLE"] = &make<Kind<TsDbTextStyleTableRecord>>;
    t.records["APPID"] = &make<Kind<TsDbRegAppTableRecord>>;
    t.records["BLOCK_RECORD"] = &make<Kind<TsDbBlockTableRecord>>;
}
