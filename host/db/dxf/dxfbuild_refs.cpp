// Builders of block references (single ones and arrays) and of the end of their attributes. A
// reference scaled by 0 is read as the file has it: it draws nothing.

#include "host/db/blockref.h"
#include "host/db/dxf/dxfload.h"
#include "host/db/entity_geom.h"
#include "host/db/viewport.h"

#include <cmath>

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
using Group = TsDbDxf::Group;
}  // namespace

// Position, normal and rotation wait in the builder until end(), because the position can be
// converted only when the normal is known, and that may come later. Scales, counts and spacings
// depend on nothing else and go straight to the object.
template <>
struct TsDbDxfReader::Kind<TsDbBlockReference> : BuilderOf<TsDbBlockReference> {
    TsGePoint3d position, normal = TsGePoint3d(0, 0, 1);
    double rotation = 0;
    bool take(const Group& g, std::string_view) override {
        if (r->point(g, 10, position) || r->point(g, 210, normal)) return true;
        switch (g.code) {
            // Only the name is noted, on the pending entry; the block it names need not have been
            // read yet.
            case 2: p->more().block = r->text(g); return true;
            // Attributes follow only when the file says so, unlike the older polylines, whose
            // builders set this flag without a condition.
            case 66: p->followersFollow = r->integer(g) != 0; return true;
            case 41: m->m_scale.sx = r->real(g); return true;
            case 42: m->m_scale.sy = r->real(g); return true;
            case 43: m->m_scale.sz = r->real(g); return true;
            case 50: rotation = r->real(g); return true;
            // Kept between 1 and 32767; a single reference counts as one column and one row.
            case 70: m->m_columns = static_cast<int>(r->integer(g, 1, 32767, 1)); return true;
            case 71: m->m_rows = static_cast<int>(r->integer(g, 1, 32767, 1)); return true;
            case 44: m->m_columnSpacing = r->real(g); return true;
            case 45: m->m_rowSpacing = r->real(g); return true;
            default: return false;
        }
    }
    void end(const Group& start) override {
        if (p->more().block.isEmpty()) r->fail(start, "a block reference without a block name");
        TsGeVector3d n = TsDbDxf::unitVector(normal.asVector(), TsGeVector3d::kZAxis);
        // The file gives the position in the plane of the normal, so it is turned into world
        // coordinates with the normalized vector.
        m->m_position = position.transformBy(TsGeMatrix3d::planeToWorld(n));
        m->m_rotation = TsDbGeom::normalizeAngle(rotation * kDegToRad);
        m->m_normal = n;
    }
};

// Takes no group: the end of a sequence has no data the host models.
template <>
struct TsDbDxfReader::Kind<TsDbSequenceEnd> : BuilderOf<TsDbSequenceEnd> {
    bool take(const Group&, std::string_view) override { return false; }
};

// A viewport's place, size, view and lock; its other groups are kept as they are.
template <>
struct TsDbDxfReader::Kind<TsDbViewport> : BuilderOf<TsDbViewport> {
    TsGePoint3d viewCenter;
    // Groups under any other subclass are refused first, since the same codes may mean something
    // else there.
    bool take(const Group& g, std::string_view subclass) override {
        if (subclass != "AcDbViewport") return false;
        if (r->point(g, 10, m->m_center)) return true;
        switch (g.code) {
            // Here 40 is the width on the sheet and 45 the height of the view; in a VPORT record
            // 40 is the view's height.
            case 40: m->m_width = r->real(g); return true;
            case 41: m->m_height = r->real(g); return true;
            case 68: m->m_stacking = static_cast<int>(r->integer(g)); return true;
            case 69: m->m_number = static_cast<int>(r->integer(g)); return true;
            case 12: viewCenter.x = r->real(g); return true;
            case 22: viewCenter.y = r->real(g); return true;
            case 45: m->m_viewHeight = r->real(g); return true;
            case 90: {
                long long status = r->integer(g);
                // The lock bit is split from the rest, so both can be joined again without loss:
                // 16416 (16384 + 32) gives locked and other bits of 32.
                m->m_locked = (status & 0x4000) != 0;  // the status bit of a locked view
                m->m_otherStatusBits = status & ~0x4000LL;
                return true;
            }
            default: return false;
        }
    }
    void end(const Group&) override { m->m_viewCenter = TsGePoint2d(viewCenter.x, viewCenter.y); }
};

void TsDbDxfReader::addReferenceKinds(KindTable& t) {
    t.entities["VIEWPORT"] = &make<Kind<TsDbViewport>>;
    t.entities["INSERT"] = &make<Kind<TsDbBlockReference>>;
    t.entities["SEQEND"] = &make<Kind<TsDbSequenceEnd>>;
}
