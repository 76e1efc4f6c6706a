#pragma once
// Text entities: single-line text, multiline text, attribute definitions of blocks and the
// attributes of block references.

#include "host/db/entity.h"

namespace TsDb {
enum TextHorzMode { kTextLeft = 0, kTextCenter = 1, kTextRight = 2, kTextAlign = 3, kTextMid = 4, kTextFit = 5 };
enum TextVertMode { kTextBase = 0, kTextBottom = 1, kTextVertMid = 2, kTextTop = 3 };
}  // namespace TsDb

class TsDbText : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbText)
    TS_GI_DECLARE_WORLD_DRAW
public:
    TsDbText() = default;
    TsDbText(const TsGePoint3d& position, const TsString& text, double height = 0.2, double rotation = 0.0);

    const TsGePoint3d& position() const { return m_position; }
    void setPosition(const TsGePoint3d& p);
    // The point the text is aligned at, for any alignment but left and base line.
    const TsGePoint3d& alignmentPoint() const { return m_alignment; }
    void setAlignmentPoint(const TsGePoint3d& p);
    bool isDefaultAlignment() const { return m_horz == TsDb::kTextLeft && m_vert == TsDb::kTextBase; }
    const TsString& textString() const { return m_text; }
    void setTextString(const TsString& text);
    double height() const { return m_height; }
    Tsro::ErrorStatus setHeight(double h);
    double rotation() const { return m_rotation; }
    void setRotation(double a);
    double widthFactor() const { return m_widthFactor; }
    Tsro::ErrorStatus setWidthFactor(double f);
    double oblique() const { return m_oblique; }
    void setOblique(double a);
    TsDbObjectId textStyle() const { return m_style; }
    void setTextStyle(TsDbObjectId style);
    TsDb::TextHorzMode horizontalMode() const { return m_horz; }
    void setHorizontalMode(TsDb::TextHorzMode m);
    TsDb::TextVertMode verticalMode() const { return m_vert; }
    void setVerticalMode(TsDb::TextVertMode m);
    bool isMirroredInX() const { return m_mirrorX; }
    void mirrorInX(bool on);
    bool isMirroredInY() const { return m_mirrorY; }
    void mirrorInY(bool on);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;
    void forEachReference(const TsDbReferenceVisitor& visit) override;
    void fillUnsetReferences(TsDbDatabase* db) override;

protected:
    // The text's own data (not the entity properties) of another text.
    void copyTextFrom(const TsDbText& other);

private:
    TsGePoint3d m_position, m_alignment;
    TsString m_text;
    double m_height = 0.2, m_rotation = 0.0, m_widthFactor = 1.0, m_oblique = 0.0, m_thickness = 0.0;
    TsDbObjectId m_style;
    TsDb::TextHorzMode m_horz = TsDb::kTextLeft;
    TsDb::TextVertMode m_vert = TsDb::kTextBase;
    bool m_mirrorX = false, m_mirrorY = false;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
};

class TsDbMText : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbMText)
public:
    enum AttachmentPoint {
        kTopLeft = 1, kTopCenter, kTopRight, kMiddleLeft, kMiddleCenter, kMiddleRight, kBottomLeft, kBottomCenter,
        kBottomRight
    };
    TsDbMText() = default;
    const TsGePoint3d& location() const { return m_location; }
    void setLocation(const TsGePoint3d& p);
    // The text with its formatting codes.
    const TsString& contents() const { return m_contents; }
    void setContents(const TsString& text);
    double textHeight() const { return m_height; }
    Tsro::ErrorStatus setTextHeight(double h);
    // The width of the text's frame; 0 for no wrapping.
    double width() const { return m_width; }
    void setWidth(double w);
    AttachmentPoint attachment() const { return m_attachment; }
    void setAttachment(AttachmentPoint a);
    // The text's X direction in world coordinates.
    const TsGeVector3d& direction() const { return m_direction; }
    void setDirection(const TsGeVector3d& d);
    double rotation() const;  // of the direction in the plane of the normal
    void setRotation(double a);
    double lineSpacingFactor() const { return m_spacing; }
    void setLineSpacingFactor(double f);
    TsDbObjectId textStyle() const { return m_style; }
    void setTextStyle(TsDbObjectId style);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;
    void forEachReference(const TsDbReferenceVisitor& visit) override;
    void fillUnsetReferences(TsDbDatabase* db) override;

private:
    TsGePoint3d m_location;
    TsString m_contents;
    double m_height = 0.2, m_width = 0.0, m_spacing = 1.0;
    AttachmentPoint m_attachment = kTopLeft;
    TsGeVector3d m_direction = TsGeVector3d::kXAxis;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
    TsDbObjectId m_style;
};

// The attribute flags that attribute definitions and attributes share.
struct TsDbAttributeFlags {
    bool invisible = false, constant = false, verify = false, preset = false;
    bool operator==(const TsDbAttributeFlags&) const = default;
};

// A field of a block definition that each reference fills: a tag, a prompt and a default
// text (the text string).
class TsDbAttributeDefinition : public TsDbText {
    TS_DB_DECLARE_MEMBERS(TsDbAttributeDefinition)
    TS_GI_DECLARE_DRAWING
public:
    TsDbAttributeDefinition() = default;
    TsDbAttributeDefinition(const TsGePoint3d& position, const TsString& defaultText, const TsString& tag,
                            const TsString& prompt, double height = 0.2);
    const TsString& tag() const { return m_tag; }
    Tsro::ErrorStatus setTag(const TsString& tag);
    const TsString& prompt() const { return m_prompt; }
    void setPrompt(const TsString& prompt);
    bool isInvisible() const { return m_flags.invisible; }
    void setInvisible(bool on);
    // A constant attribute has one value for every reference: references get none of their own.
    bool isConstant() const { return m_flags.constant; }
    void setConstant(bool on);
    bool isVerifiable() const { return m_flags.verify; }
    void setVerifiable(bool on);
    // A preset attribute takes its default without asking.
    bool isPreset() const { return m_flags.preset; }
    void setPreset(bool on);
    const TsDbAttributeFlags& flags() const { return m_flags; }
    int fieldLength() const { return m_fieldLength; }
    void setFieldLength(int n);

private:
    TsString m_tag, m_prompt;
    TsDbAttributeFlags m_flags;
    int m_fieldLength = 0;
};

// The value of an attribute definition in one block reference.
class TsDbAttribute : public TsDbText {
    TS_DB_DECLARE_MEMBERS(TsDbAttribute)
    TS_GI_DECLARE_SET_ATTRIBUTES
public:
    TsDbAttribute() = default;
    const TsString& tag() const { return m_tag; }
    Tsro::ErrorStatus setTag(const TsString& tag);
    bool isInvisible() const { return m_flags.invisible; }
    void setInvisible(bool on);
    bool isConstant() const { return m_flags.constant; }
    void setConstant(bool on);
    bool isVerifiable() const { return m_flags.verify; }
    void setVerifiable(bool on);
    bool isPreset() const { return m_flags.preset; }
    void setPreset(bool on);
    const TsDbAttributeFlags& flags() const { return m_flags; }
    int fieldLength() const { return m_fieldLength; }
    void setFieldLength(int n);
    // Takes text, tag, flags and properties from a definition placed by the block transform.
    Tsro::ErrorStatus setAttributeFromBlock(const TsDbAttributeDefinition* definition, const TsGeMatrix3d& blockTransform);

private:
    TsString m_tag;
    TsDbAttributeFlags m_flags;
    int m_fieldLength = 0;
};
