// Builders of lights: the kind, name, state, intensity, place and target of each; what else a
// light says (attenuation, hotspot, shadows...) is kept as it is.

#include "host/db/dxf/dxfload.h"
#include "host/db/light.h"

namespace {
using Group = TsDbDxf::Group;
}  // namespace

template <>
struct TsDbDxfReader::Kind<TsDbLight> : BuilderOf<TsDbLight> {
    bool take(const Group& g, std::string_view subclass) override {
        if (subclass != "AcDbLight") return false;
        if (r->point(g, 10, m->m_position) || r->point(g, 11, m->m_target)) return true;
        switch (g.code) {
            case 1: m->m_name = r->text(g); return true;
            case 70: {
                // A kind of light the host does not know stays the file's.
                long long type = r->integer(g);
                if (type < TsDbLight::kDistant || type > TsDbLight::kSpot) return false;
                m->m_type = static_cast<TsDbLight::LightType>(type);
                return true;
            }
            case 290: m->m_on = r->integer(g) != 0; return true;
            case 40: m->m_intensity = r->real(g); return true;
            default: return false;
        }
    }
};

void TsDbDxfReader::addLightKinds(KindTable& t) { t.entities["LIGHT"] = &make<Kind<TsDbLight>>; }
