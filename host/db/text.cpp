/*
 * Changes, transforms and copies the data of text entities. Setters call assertWriteEnabled before
 * they store, and those that can refuse a value test it first, so a refused value leaves the
 * entity as it was. Both transformBy methods rely on transformFrame to turn a matrix into a new
 * normal and size factors before they touch the entity. Single-line text stores an angle, while
 * multiline text stores a direction vector and derives its angle from it. An attribute is filled
 * from its definition by copying the definition's text and then transforming the copy.
 */
#include "host/db/text.h"

#include "host/db/database.h"
#include "host/db/entity_geom.h"

#include <cmath>

TS_RX_DEFINE_MEMBERS(TsDbText, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbMText, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbAttributeDefinition, TsDbText)
TS_RX_DEFINE_MEMBERS(TsDbAttribute, TsDbText)

using namespace TsDbGeom;

namespace {

// Where a transform takes a text's frame: the new plane normal, the new direction angle in
// that plane, the factors of height and width, and whether the frame was mirrored.
struct TextFrame {
    // The angle is measured from normal.perpVector(), so it has a meaning only together with this
    // normal. The two factors multiply the text's present height and width factor; they are not
    // new absolute values.
    TsGeVector3d normal;
    double rotation = 0, heightFactor = 1, widthFactor = 1;
    bool mirrored = false;
};

// Builds the unit baseline and up vectors of the text, sends both through the matrix and measures
// what comes out. Returns false when the matrix flattens the baseline or the height to nothing;
// out is then only partly filled and must not be used.
bool transformFrame(const TsGeMatrix3d& x, const TsGeVector3d& normal, double rotation, TextFrame& out) {
    TsGeVector3d n = unitNormal(normal);
    TsGeVector3d ax = n.perpVector(), ay = n.crossProduct(ax);
    TsGeVector3d dir = ax * std::cos(rotation) + ay * std::sin(rotation);
    TsGeVector3d up = n.crossProduct(dir);
    dir.transformBy(x);
    up.transformBy(x);
    out.normal = transformNormal(x, n);
    double dl = dir.length();
    if (dl <= 0) return false;
    TsGeVector3d d = dir / dl;
    // Height is measured at right angles to the new baseline, so the part of up that a shear
    // pushes along the baseline does not count. With d = (1,0,0) and up = (1,1,0), upPerp is
    // (0,1,0) and the height factor is 1, not 1.41.
    TsGeVector3d upPerp = up - d * up.dotProduct(d);
    double hl = upPerp.length();
    if (hl <= 0) return false;
    out.mirrored = x.det() < 0;
    // A mirrored frame is drawn mirrored in X: its direction is the reversed baseline.
    TsGeVector3d baseline = out.mirrored ? -d : d;
    // The axes are built from the new normal in the same way as ax and ay from the old one, so the
    // angle read here is the one a later call will take back in.
    TsGeVector3d nx = out.normal.perpVector(), ny = out.normal.crossProduct(nx);
    out.rotation = normalizeAngle(std::atan2(baseline.dotProduct(ny), baseline.dotProduct(nx)));
    out.heightFactor = hl;
    // Text width follows height times width factor, so the height's share is divided out. Scaling
    // by 2 along the baseline and 3 across it gives dl = 2 and hl = 3: a height of 0.2 becomes
    // 0.6, a width factor of 1 becomes 2/3, and the width grows by 0.6 * 2/3 / 0.2 = 2.
    out.widthFactor = dl / hl;
    return true;
}

}  // namespace

// ---- text ----

TsDbText::TsDbText(const TsGePoint3d& position, const TsString& text, double height, double rotation)
    : m_position(position), m_alignment(position), m_text(text), m_height(height), m_rotation(rotation) {}

void TsDbText::setPosition(const TsGePoint3d& p) { assertWriteEnabled(); m_position = p; }
void TsDbText::setAlignmentPoint(const TsGePoint3d& p) { assertWriteEnabled(); m_alignment = p; }
void TsDbText::setTextString(const TsString& text) { assertWriteEnabled(); m_text = text; }
Tsro::ErrorStatus TsDbText::setHeight(double h) {
    // Written as a negation so that NaN is refused along with zero and negative heights.
    if (!(h > 0)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_height = h;
    return Tsro::eOk;
}
void TsDbText::setRotation(double a) { assertWriteEnabled(); m_rotation = normalizeAngle(a); }
Tsro::ErrorStatus TsDbText::setWidthFactor(double f) {
    if (!(f > 0)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_widthFactor = f;
    return Tsro::eOk;
}
void TsDbText::setOblique(double a) { assertWriteEnabled(); m_oblique = a; }
void TsDbText::setTextStyle(TsDbObjectId style) { assertWriteEnabled(); m_style = style; }
void TsDbText::setHorizontalMode(TsDb::TextHorzMode m) { assertWriteEnabled(); m_horz = m; }
void TsDbText::setVerticalMode(TsDb::TextVertMode m) { assertWriteEnabled(); m_vert = m; }
void TsDbText::mirrorInX(bool on) { assertWriteEnabled(); m_mirrorX = on; }
void TsDbText::mirrorInY(bool on) { assertWriteEnabled(); m_mirrorY = on; }
// The stored rotation is left alone and from now on counts from the new normal's perpVector().
void TsDbText::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }
void TsDbText::setThickness(double t) { assertWriteEnabled(); m_thickness = t; }

// The frame is worked out from the old normal and rotation before either is replaced. A matrix
// that flattens the text returns eInvalidInput with nothing changed.
Tsro::ErrorStatus TsDbText::transformBy(const TsGeMatrix3d& x) {
    TextFrame f;
    if (!transformFrame(x, m_normal, m_rotation, f)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_position.transformBy(x);
    m_alignment.transformBy(x);
    m_normal = f.normal;
    m_rotation = f.rotation;
    m_height *= f.heightFactor;
    m_widthFactor *= f.widthFactor;
    // Toggled rather than set, so a second mirroring brings the text back to unmirrored.
    if (f.mirrored) m_mirrorX = !m_mirrorX;
    return Tsro::eOk;
}

void TsDbText::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbEntity::forEachReference(visit);
    visit(m_style, TsDb::ReferenceKind::HardPointer);
}

// A style already set is kept. The database is used without a null test, so it must be given.
void TsDbText::fillUnsetReferences(TsDbDatabase* db) {
    TsDbEntity::fillUnsetReferences(db);
    if (m_style.isNull()) m_style = db->textStyleStandard();
}

// Copies field by field, so a data member added to TsDbText must be added here too, or attributes
// made from a definition will lack it. Entity properties are left to setPropertiesFrom.
void TsDbText::copyTextFrom(const TsDbText& o) {
    assertWriteEnabled();
    m_position = o.m_position;
    m_alignment = o.m_alignment;
    m_text = o.m_text;
    m_height = o.m_height;
    m_rotation = o.m_rotation;
    m_widthFactor = o.m_widthFactor;
    m_oblique = o.m_oblique;
    m_thickness = o.m_thickness;
    m_style = o.m_style;
    m_horz = o.m_horz;
    m_vert = o.m_vert;
    m_mirrorX = o.m_mirrorX;
    m_mirrorY = o.m_mirrorY;
    m_normal = o.m_normal;
}

// ---- multiline text ----

void TsDbMText::setLocation(const TsGePoint3d& p) { assertWriteEnabled(); m_location = p; }
void TsDbMText::setContents(const TsString& text) { assertWriteEnabled(); m_contents = text; }
Tsro::ErrorStatus TsDbMText::setTextHeight(double h) {
    if (!(h > 0)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_height = h;
    return Tsro::eOk;
}
// Negative widths are stored as 0, which means no wrapping.
void TsDbMText::setWidth(double w) { assertWriteEnabled(); m_width = w < 0 ? 0 : w; }
void TsDbMText::setAttachment(AttachmentPoint a) { assertWriteEnabled(); m_attachment = a; }
void TsDbMText::setDirection(const TsGeVector3d& d) {
    assertWriteEnabled();
    // A zero vector has no direction to normalise, so it falls back to the world X axis;
    // m_direction is thus kept at unit length.
    m_direction = d.isZeroLength() ? TsGeVector3d::kXAxis : d.normal();
}
// Computed on each call from the direction's parts along the two axes of the normal's plane. A
// part of the direction along the normal does not count, and setNormal can change the result
// without touching m_direction.
double TsDbMText::rotation() const {
    TsGeVector3d ax = m_normal.perpVector(), ay = m_normal.crossProduct(ax);
    return normalizeAngle(std::atan2(m_direction.dotProduct(ay), m_direction.dotProduct(ax)));
}
// The inverse of rotation(): an angle of 0 gives ax and a quarter turn gives ay. The direction is
// laid into the plane of the present normal, so set the normal first when changing both.
void TsDbMText::setRotation(double a) {
    assertWriteEnabled();
    TsGeVector3d ax = m_normal.perpVector(), ay = m_normal.crossProduct(ax);
    m_direction = ax * std::cos(a) + ay * std::sin(a);
}
void TsDbMText::setLineSpacingFactor(double f) { assertWriteEnabled(); m_spacing = f; }
void TsDbMText::setTextStyle(TsDbObjectId style) { assertWriteEnabled(); m_style = style; }
void TsDbMText::setNormal(const TsGeVector3d& n) { assertWriteEnabled(); m_normal = unitNormal(n); }

// Takes the normal and height factor from the frame, but transforms m_direction itself, so the
// stored direction follows the matrix even when it mirrors.
Tsro::ErrorStatus TsDbMText::transformBy(const TsGeMatrix3d& x) {
    TextFrame f;
    if (!transformFrame(x, m_normal, rotation(), f)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    TsGeVector3d dir = m_direction;
    dir.transformBy(x);
    // The length must be read before the vector is normalised below, as it is the stretch along
    // the lines of text. A scale of 2 along and 3 across turns a width of 10 into 20 and a height
    // of 0.2 into 0.6; a width of 0 stays 0, so unwrapped text stays unwrapped.
    double scale = dir.length();
    m_location.transformBy(x);
    m_normal = f.normal;
    m_direction = dir.normal();
    m_height *= f.heightFactor;
    m_width *= scale;
    return Tsro::eOk;
}

void TsDbMText::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbEntity::forEachReference(visit);
    visit(m_style, TsDb::ReferenceKind::HardPointer);
}

void TsDbMText::fillUnsetReferences(TsDbDatabase* db) {
    TsDbEntity::fillUnsetReferences(db);
    if (m_style.isNull()) m_style = db->textStyleStandard();
}

// ---- attribute definitions and attributes ----

TsDbAttributeDefinition::TsDbAttributeDefinition(const TsGePoint3d& position, const TsString& defaultText,
                                                 const TsString& tag, const TsString& prompt, double height)
    : TsDbText(position, defaultText, height), m_tag(tag), m_prompt(prompt) {}

namespace {
// Tags have no blanks; they are kept in upper case.
bool validTag(const TsString& tag) { return !tag.isEmpty() && tag.find(u' ') == TsString::npos; }
}  // namespace

// "door_no" is stored as "DOOR_NO"; "door no" and an empty tag are refused and the old tag stays.
Tsro::ErrorStatus TsDbAttributeDefinition::setTag(const TsString& tag) {
    if (!validTag(tag)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_tag = tag.toUpper();
    return Tsro::eOk;
}
void TsDbAttributeDefinition::setPrompt(const TsString& prompt) { assertWriteEnabled(); m_prompt = prompt; }
void TsDbAttributeDefinition::setInvisible(bool on) { assertWriteEnabled(); m_flags.invisible = on; }
void TsDbAttributeDefinition::setConstant(bool on) { assertWriteEnabled(); m_flags.constant = on; }
void TsDbAttributeDefinition::setVerifiable(bool on) { assertWriteEnabled(); m_flags.verify = on; }
void TsDbAttributeDefinition::setPreset(bool on) { assertWriteEnabled(); m_flags.preset = on; }
void TsDbAttributeDefinition::setFieldLength(int n) { assertWriteEnabled(); m_fieldLength = n; }

Tsro::ErrorStatus TsDbAttribute::setTag(const TsString& tag) {
    if (!validTag(tag)) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_tag = tag.toUpper();
    return Tsro::eOk;
}
void TsDbAttribute::setInvisible(bool on) { assertWriteEnabled(); m_flags.invisible = on; }
void TsDbAttribute::setConstant(bool on) { assertWriteEnabled(); m_flags.constant = on; }
void TsDbAttribute::setVerifiable(bool on) { assertWriteEnabled(); m_flags.verify = on; }
void TsDbAttribute::setPreset(bool on) { assertWriteEnabled(); m_flags.preset = on; }
void TsDbAttribute::setFieldLength(int n) { assertWriteEnabled(); m_fieldLength = n; }

// The attribute's earlier text, tag, flags and field length are overwritten, so its text string
// starts as the definition's default and a value of its own must be set afterwards.
Tsro::ErrorStatus TsDbAttribute::setAttributeFromBlock(const TsDbAttributeDefinition* def, const TsGeMatrix3d& xform) {
    if (!def) return Tsro::eInvalidInput;
    // The text style is copied as an object id, which belongs to one database. The test applies
    // only when both objects are in a database, so an attribute not yet added to one can be filled
    // from any definition.
    if (database() && def->database() && def->database() != database()) return Tsro::eWrongDatabase;
    copyTextFrom(*def);
    setPropertiesFrom(def);
    m_tag = def->tag();
    m_flags = def->flags();
    m_fieldLength = def->fieldLength();
    // Must come last, because the copy puts the definition's own position, height and rotation in
    // place. A definition at (1,2) under a pure move by (10,5) ends at (11,7), and filling again
    // from the same definition starts afresh instead of moving it twice.
    return transformBy(xform);
}
