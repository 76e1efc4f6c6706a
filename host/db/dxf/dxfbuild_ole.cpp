// Builders of embedded objects: the frame, the kind, and the other program's data as it wrote it.

#include "host/db/dxf/dxfload.h"
#include "host/db/oleframe.h"

namespace {
using Group = TsDbDxf::Group;
}  // namespace

template <>
struct TsDbDxfReader::Kind<TsDbOle2Frame> : BuilderOf<TsDbOle2Frame> {
    bool take(const Group& g, std::string_view subclass) override {
        if (subclass != "AcDbOle2Frame") return false;
        if (r->point(g, 10, m->m_upperLeft) || r->point(g, 11, m->m_lowerRight)) return true;
        switch (g.code) {
            case 70: m->m_version = static_cast<int>(r->integer(g)); return true;
            case 3: m->m_description = r->text(g); return true;
            case 71: {
                long long type = r->integer(g);
                if (type < TsDbOle2Frame::kLink || type > TsDbOle2Frame::kStatic) return false;
                m->m_type = static_cast<TsDbOle2Frame::ObjectType>(type);
                return true;
            }
            case 72: m->m_tileMode = static_cast<int>(r->integer(g)); return true;
            case 90: r->integer(g); return true;  // the length follows from the data
            case 310: m->m_data += r->bytes(g); return true;
            case 1: return g.value == "OLE";  // the end of the data
            default: return false;
        }
    }
};

void TsDbDxfReader::addOleKinds(KindTable& t) { t.entities["OLE2FRAME"] = &make<Kind<TsDbOle2Frame>>; }
