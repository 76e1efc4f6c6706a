// Builders of the objects the host models: dictionaries, xrecords and draw order tables (and the
// host's geographic data, kept as an xrecord of its own kind).

#include "host/db/dictionary.h"
#include "host/db/dxf/dxfload.h"
#include "host/db/scalelist.h"

namespace {
using Group = TsDbDxf::Group;
}  // namespace

// Builds dictionaries, xrecords, draw order tables and scales from their groups. What an object
// refers to comes as a handle, so take puts handles into the lists of the pending object p instead
// of into the object itself. Dictionaries and draw order tables spread one entry over two groups,
// and their builders hold the first half until the second comes. An xrecord can turn out to be the
// host's geographic data; end then builds that object from the values read, and release hands it
// out in place of the xrecord.
template <>
struct TsDbDxfReader::Kind<TsDbDictionary> : BuilderOf<TsDbDictionary> {
    TsString key;
    bool take(const Group& g, std::string_view) override {
        if (g.code == 3) return key = r->text(g), true;
        if ((g.code == 350 || g.code == 360) && !key.isEmpty()) {
            p->more().entries.push_back({key, r->handle(g)});
            key.clear();
            return true;
        }
        return false;
    }
};

template <>
struct TsDbDxfReader::Kind<TsDbXrecord> : BuilderOf<TsDbXrecord> {
    // True until the first group of any code has been seen, so a 280 in second place is already
    // data.
    bool first = true;
    std::unique_ptr<TsDbGeoData> geo;
    bool take(const Group& g, std::string_view) override {
        const bool wasFirst = first;
        first = false;
        if (g.code == 280 && wasFirst) return false;  // the copy rule of the xrecord itself, kept
        auto& data = m->m_data;
        // A point's y and z follow its x as groups 10 and 20 above it.
        auto axis = [&](int offset) {
            // The value before must be a point whose code is lower by the offset: 21 continues a
            // point of code 11, and 31 continues the same point, since its code stays 11.
            // Otherwise the group is treated as a value of its own.
            if (data.empty() || data.back().kind() != TsDbTypedValue::Kind::Point || data.back().code() != g.code - offset)
                return false;
            TsGePoint3d pt = data.back().pointValue();
            (offset == 10 ? pt.y : pt.z) = r->real(g);
            // The coordinate was set in a copy, so the whole value is put back.
            data.back() = TsDbTypedValue::point(data.back().code(), pt);
            return true;
        };
        if (((g.code >= 20 && g.code <= 28) || (g.code >= 1020 && g.code <= 1023)) && axis(10)) return true;
        if (((g.code >= 30 && g.code <= 37) || (g.code >= 1030 && g.code <= 1033)) && axis(20)) return true;
        switch (TsDbTypedValue::kindOfCode(g.code)) {
            case TsDbTypedValue::Kind::Text: data.push_back(TsDbTypedValue::text(g.code, r->text(g))); break;
            case TsDbTypedValue::Kind::Binary: data.push_back(TsDbTypedValue::binary(g.code, r->bytes(g))); break;
            case TsDbTypedValue::Kind::Handle: data.push_back(TsDbTypedValue::handle(g.code, r->handle(g))); break;
            case TsDbTypedValue::Kind::ObjectId:
                // The index is taken before the value is added, so it names the slot the next line
                // fills: with 3 values present it is 3. Swapping the two lines would point one too
                // far.
                p->more().pointerValues.push_back({data.size(), r->handle(g)});
                data.push_back(TsDbTypedValue::objectId(g.code, TsDbObjectId()));
                break;
            // Starts with y and z at 0; the groups that follow fill them in through axis.
            case TsDbTypedValue::Kind::Point: data.push_back(TsDbTypedValue::point(g.code, TsGePoint3d(r->real(g), 0, 0))); break;
            case TsDbTypedValue::Kind::Real: data.push_back(TsDbTypedValue::real(g.code, r->real(g))); break;
            case TsDbTypedValue::Kind::Int16:
            case TsDbTypedValue::Kind::Int32:
            case TsDbTypedValue::Kind::Int64:
            case TsDbTypedValue::Kind::Bool: data.push_back(TsDbTypedValue::integer(g.code, r->integer(g))); break;
            case TsDbTypedValue::Kind::None: return false;
        }
        return true;
    }
    // The host's geographic data is kept as an xrecord of its own kind.
    void end(const Group&) override {
        // Host data is found by the position of p among the pending objects, so p must be an
        // element of that vector.
        auto host = r->m_hostData.find(static_cast<size_t>(p - r->m_pending.data()));
        if (host == r->m_hostData.end() || host->second["Class"] != "GeoData") return;
        geo = std::make_unique<TsDbGeoData>();
        // When a code comes twice, the later value wins.
        for (const TsDbTypedValue& v : m->m_data) {
            switch (v.code()) {
                case 1: geo->m_coordinateSystem = v.textValue(); break;
                case 10: geo->m_designPoint = v.pointValue(); break;
                case 11: geo->m_referencePoint = v.pointValue(); break;
                case 70:
                    // The number is checked before the cast, so that no value outside the
                    // enumeration gets in; one out of range becomes metres.
                    geo->m_horizontalUnits = (v.intValue() >= 0 && v.intValue() <= TsDb::kUnitsMax)
                                                 ? static_cast<TsDb::UnitsValue>(v.intValue())
                                                 : TsDb::kUnitsMeters;
                    break;
                case 40: geo->m_unitScale = v.realValue(); break;
                case 41: geo->m_north = v.realValue(); break;
                default: break;
            }
        }
        geo->m_xdata = m->m_xdata;
        // These entries are indexes into the xrecord's values. The geographic object has no such
        // list, so they must not outlive the switch.
        p->more().pointerValues.clear();
    }
    std::unique_ptr<TsDbObject> release() override {
        // Must come after end, which decides whether there is geographic data. Ownership leaves
        // the builder either way.
        if (geo) return std::move(geo);
        return std::move(m);
    }
};

template <>
struct TsDbDxfReader::Kind<TsDbSortentsTable> : BuilderOf<TsDbSortentsTable> {
    // The entity from group 331 that still waits for its sort handle; null when none does.
    TsDbHandle entity;
    bool take(const Group& g, std::string_view) override {
        if (g.code == 330) return p->more().sortBlock = r->handle(g), true;
        if (g.code == 331) return entity = r->handle(g), true;
        // A 5 counts as a sort handle only right after an entity was named. One that comes before
        // the first 331 is refused, while 331=2F followed by 5=30 gives the pair (2F, 30). The
        // entity is then cleared, so a second 5 cannot pair with it again.
        if (g.code == 5 && !entity.isNull()) {
            p->more().sortPairs.push_back({entity, r->handle(g)});
            entity = TsDbHandle();
            return true;
        }
        return false;
    }
};

// An annotation scale of the drawing's scale list.
template <>
struct TsDbDxfReader::Kind<TsDbScale> : BuilderOf<TsDbScale> {
    bool take(const Group& g, std::string_view subclass) override {
        // Codes of other subclasses are refused, so that they cannot be mistaken for the scale's
        // own.
        if (subclass != "AcDbScale") return false;
        switch (g.code) {
            case 300: m->m_name = r->text(g); return true;
            case 140: m->m_paperUnits = r->real(g); return true;
            case 141: m->m_drawingUnits = r->real(g); return true;
            case 290: m->m_unitScale = r->integer(g) != 0; return true;
            default: return false;
        }
    }
};

// These go into the table of objects, apart from the one for entities; a builder is reached by the
// name given here.
void TsDbDxfReader::addObjectKinds(KindTable& t) {
    t.objects["SCALE"] = &make<Kind<TsDbScale>>;
    t.objects["DICTIONARY"] = &make<Kind<TsDbDictionary>>;
    t.objects["XRECORD"] = &make<Kind<TsDbXrecord>>;
    t.objects["SORTENTSTABLE"] = &make<Kind<TsDbSortentsTable>>;
}
