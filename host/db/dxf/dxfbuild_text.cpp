// Builders of texts: single-line text, multiline text, attribute definitions and attributes. Their
// groups repeat codes across subclasses (an attribute's own 72 is not the text's alignment), so
// each group is read by the subclass it follows.

#include "host/db/dxf/dxfload.h"
#include "host/db/entity_geom.h"
#include "host/db/text.h"

#include <cmath>
#include <type_traits>

namespace {
// Angles in the file are in degrees, those of the objects in radians.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
using Group = TsDbDxf::Group;
using TsDbDxf::unitVector;
// An empty subclass counts as the text's, so that groups without a subclass marker are still read.
bool isTextPart(std::string_view sub) { return sub.empty() || sub == "AcDbText"; }
}  // namespace

// What TEXT, ATTDEF and ATTRIB share: the groups of the text subclass.
template <class T>
struct TsDbDxfReader::TextBuilder : TsDbDxfReader::BuilderOf<T> {
    // The values stay as the file gives them until setText(), because positions need the normal,
    // which may come after them.
    TsGePoint3d p10, p11, normal = TsGePoint3d(0, 0, 1);
    double height = 0, rotation = 0, width = 0, oblique = 0, thickness = 0;
    long long generation = 0, horizontal = 0, vertical = 0;
    // These flags tell a value that was given from one left at its default: an alignment point at
    // the origin is not the same as none.
    bool hasAlignment = false, hasWidth = false, secondText = false;
    TsString string;
    // Group 73 is missing here on purpose of the callers: for a text it is the vertical alignment,
    // for attributes the field length, so each builder reads it itself.
    bool textGroup(const Group& g) {
        // The base class depends on T, so its members are reached through this; the local shortens
        // the lines below.
        auto* r = this->r;
        if (r->point(g, 10, p10) || r->point(g, 210, normal)) return true;
        if (r->point(g, 11, p11)) return hasAlignment = true, true;
        switch (g.code) {
            case 1: string = r->text(g); return true;
            case 7: this->p->more().style = r->text(g); return true;
            case 39: thickness = r->real(g); return true;
            case 40: height = r->real(g); return true;
            case 41: width = r->real(g), hasWidth = true; return true;
            case 50: rotation = r->real(g); return true;
            case 51: oblique = r->real(g); return true;
            case 71: generation = r->integer(g); return true;
            case 72: horizontal = r->integer(g); return true;
            default: return false;
        }
    }
    // Turns the gathered values into the text's fields. It is called from end(), when no more
    // groups can change them, and replaces values out of range with defaults instead of failing.
    void setText(TsDbText* t) {
        TsGeVector3d n = unitVector(normal.asVector(), TsGeVector3d::kZAxis);
        const TsGeMatrix3d fromOcs = TsGeMatrix3d::planeToWorld(n);
        TsGePoint3d pos = p10, align = p11;
        t->m_position = pos.transformBy(fromOcs);
        // Without an alignment point the position serves as one, so m_alignment is always set.
        t->m_alignment = hasAlignment ? align.transformBy(fromOcs) : t->m_position;
        // A height that is missing, 0 or negative becomes 0.2.
        t->m_height = height > 0 ? height : 0.2;
        t->m_text = string;
        t->m_rotation = TsDbGeom::normalizeAngle(rotation * kDegToRad);
        t->m_widthFactor = hasWidth && width > 0 ? width : 1.0;
        t->m_oblique = oblique * kDegToRad;
        // Bits 2 and 4 are separate mirrors: 6 sets both.
        t->m_mirrorX = (generation & 2) != 0;
        t->m_mirrorY = (generation & 4) != 0;
        // Checked before the cast: a horizontal mode of 7 falls back to left, and a vertical one
        // of 4, on the next line, to the baseline.
        t->m_horz = (horizontal >= 0 && horizontal <= 5) ? static_cast<TsDb::TextHorzMode>(horizontal) : TsDb::kTextLeft;
        t->m_vert = (vertical >= 0 && vertical <= 3) ? static_cast<TsDb::TextVertMode>(vertical) : TsDb::kTextBase;
        t->m_normal = n;
        t->m_thickness = thickness;
    }
};

template <>
struct TsDbDxfReader::Kind<TsDbText> : TextBuilder<TsDbText> {
    int textParts = 0;
    // Group 73 has to be caught before textGroup(), which does not know it and would refuse it.
    bool take(const Group& g, std::string_view sub) override {
        // The second text subclass holds the vertical alignment.
        if (g.code == 73 && (sub.empty() || sub == "AcDbText")) return vertical = r->integer(g), true;
        return isTextPart(sub) && textGroup(g);
    }
    void end(const Group&) override { setText(m.get()); }
};

// Attribute definitions and attributes: the text, then their own subclass (tag, flags, field length,
// vertical alignment; a definition's prompt too).
template <class T>
struct AttributeBuilder : TsDbDxfReader::TextBuilder<T> {
    long long flags = 0, fieldLength = 0;
    TsString tag, prompt;
    // The attribute's own codes are tried first, then those of the text. Under the attribute's own
    // subclass a 72 is refused, as isTextPart() is false there, and so cannot overwrite the text's
    // alignment. With an empty subclass both sets apply: 2 is the tag and 1 the string.
    bool attributeGroup(const Group& g, std::string_view sub, const char* subclass) {
        if (sub.empty() || sub == subclass) {
            switch (g.code) {
                case 2: tag = this->r->text(g); return true;
                // For an attribute the case breaks out, and since textGroup() has no 3 either, the
                // group is refused instead of being stored as a prompt.
                case 3: if (!std::is_same_v<T, TsDbAttributeDefinition>) break; prompt = this->r->text(g); return true;
                case 70: flags = this->r->integer(g); return true;
                case 73: fieldLength = this->r->integer(g); return true;
                case 74: this->vertical = this->r->integer(g); return true;
                default: break;
            }
        }
        return isTextPart(sub) && this->textGroup(g);
    }
    // The bits fill the members of TsDbAttributeFlags by position, so their order there matters: 9
    // (8 + 1) sets the first and the fourth.
    TsDbAttributeFlags attributeFlags() const { return {(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0}; }
};

template <>
struct TsDbDxfReader::Kind<TsDbAttributeDefinition> : AttributeBuilder<TsDbAttributeDefinition> {
    bool take(const Group& g, std::string_view sub) override { return attributeGroup(g, sub, "AcDbAttributeDefinition"); }
    void end(const Group& start) override {
        if (tag.isEmpty()) r->fail(start, "an attribute definition without a tag");
        setText(m.get());
        // Tags are stored in upper case, here and for attributes, so the two match whatever case
        // the file uses; the prompt is left as written.
        m->m_tag = tag.toUpper();
        m->m_prompt = prompt;
        m->m_flags = attributeFlags();
        m->m_fieldLength = static_cast<int>(fieldLength);
    }
};

template <>
struct TsDbDxfReader::Kind<TsDbAttribute> : AttributeBuilder<TsDbAttribute> {
    bool take(const Group& g, std::string_view sub) override { return attributeGroup(g, sub, "AcDbAttribute"); }
    void end(const Group& start) override {
        if (tag.isEmpty()) r->fail(start, "an attribute without a tag");
        setText(m.get());
        m->m_tag = tag.toUpper();
        m->m_flags = attributeFlags();
        m->m_fieldLength = static_cast<int>(fieldLength);
    }
};

// Unlike single-line text, the location is stored without a transform. The direction can come as a
// vector or as an angle, and end() decides between them once both are known.
template <>
struct TsDbDxfReader::Kind<TsDbMText> : BuilderOf<TsDbMText> {
    TsGePoint3d location, direction, normal = TsGePoint3d(0, 0, 1);
    double height = 0, width = 0, rotation = 0, spacing = 1;
    long long attachment = 1;
    bool hasDirection = false, hasRotation = false;
    // Held as raw bytes: long contents are split over several groups, and a two-byte character or
    // a "\U+XXXX" escape may be cut between two of them. Decoding the pieces one by one would
    // spoil it, so end() decodes the joined string once.
    std::string contents;
    bool take(const Group& g, std::string_view sub) override {
        if (!(sub.empty() || sub == "AcDbMText")) return false;
        if (r->point(g, 10, location) || r->point(g, 210, normal)) return true;
        if (r->point(g, 11, direction)) return hasDirection = true, true;
        switch (g.code) {
            // The pieces are joined in the order they come, whichever of the two codes they have.
            case 1: case 3: contents += g.value; return true;
            case 7: p->more().style = r->text(g); return true;
            case 40: height = r->real(g); return true;
            case 41: width = r->real(g); return true;
            case 44: spacing = r->real(g); return true;
            case 50: rotation = r->real(g), hasRotation = true; return true;
            case 71: attachment = r->integer(g); return true;
            default: return false;
        }
    }
    void end(const Group&) override {
        TsGeVector3d n = unitVector(normal.asVector(), TsGeVector3d::kZAxis);
        m->m_location = location;
        m->m_height = height > 0 ? height : 0.2;
        // A width of 0 stands for none given; negative ones become 0 too.
        m->m_width = width > 0 ? width : 0.0;
        // Nine attachment points, 1 to 9; a 0 or a 12 becomes top left.
        m->m_attachment = (attachment >= 1 && attachment <= 9) ? static_cast<TsDbMText::AttachmentPoint>(attachment) : TsDbMText::kTopLeft;
        m->m_contents = r->text(Group{1, contents, 0});
        m->m_normal = n;
        m->m_spacing = spacing;
        // A vector of some length wins over the angle. One of zero length has no direction to
        // give, so the angle is tried next.
        if (hasDirection && !direction.asVector().isZeroLength()) {
            m->m_direction = unitVector(direction.asVector(), TsGeVector3d::kXAxis);
        } else if (hasRotation) {
            // ax and ay span the text's plane: an angle of 0 gives ax, 90 gives ay.
            TsGeVector3d ax = n.perpVector(), ay = n.crossProduct(ax);
            m->m_direction = ax * std::cos(rotation * kDegToRad) + ay * std::sin(rotation * kDegToRad);
        } else {
            // With neither vector nor angle the result is the same as for an angle of 0.
            m->m_direction = n.perpVector();
        }
    }
};

void TsDbDxfReader::addTextKinds(KindTable& t) {
    t.entities["TEXT"] = &make<Kind<TsDbText>>;
    t.entities["MTEXT"] = &make<Kind<TsDbMText>>;
    t.entities["ATTDEF"] = &make<Kind<TsDbAttributeDefinition>>;
    t.entities["ATTRIB"] = &make<Kind<TsDbAttribute>>;
}
