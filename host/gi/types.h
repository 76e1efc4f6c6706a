#pragma once
// Value types of the graphics interface: entity colours, transparency, fill and line kinds, the
// arc kinds of the arc primitives, the flags a drawable answers when its traits are set, and the
// variant that property queries answer.

#include "host/base/tsstring.h"

#include <cstdint>

// A colour as a drawing's entities carry it: three colour bytes and the method byte that says
// how to read them, in memory order blue, green, red, method.
class TsCmEntityColor {
public:
    enum ColorMethod : std::uint8_t {
        kByLayer = 0xC0,
        kByBlock = 0xC1,
        kByColor = 0xC2,  // red, green and blue
        kByACI = 0xC3,    // an index of the standard palette in the low bytes
        kForeground = 0xC5,
        kNone = 0xC8,
    };
    constexpr TsCmEntityColor() = default;  // black by colour
    static TsCmEntityColor fromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // A colour index of an entity: 0 by block, 256 by layer, 1 to 255 an index.
    static TsCmEntityColor fromColorIndex(short index);

    ColorMethod colorMethod() const { return static_cast<ColorMethod>(m_bytes[3]); }
    std::uint8_t red() const { return m_bytes[2]; }
    std::uint8_t green() const { return m_bytes[1]; }
    std::uint8_t blue() const { return m_bytes[0]; }
    // The palette index for kByACI (0 by block and 256 by layer for those methods).
    short colorIndex() const;
    const std::uint8_t* bytes() const { return m_bytes; }
    bool operator==(const TsCmEntityColor&) const = default;

private:
    std::uint8_t m_bytes[4] = {0, 0, 0, kByColor};
};

// Transparency: by layer, by block, or an alpha from 0 (clear) to 255 (opaque).
class TsCmTransparency {
public:
    enum Method : std::uint8_t { kByLayer = 0, kByBlock = 1, kByAlpha = 2 };
    constexpr TsCmTransparency() = default;
    static TsCmTransparency fromAlpha(std::uint8_t alpha);
    static TsCmTransparency byBlock();
    Method method() const { return m_method; }
    std::uint8_t alpha() const { return m_alpha; }
    bool operator==(const TsCmTransparency&) const = default;

private:
    Method m_method = kByLayer;
    std::uint8_t m_alpha = 255;
};

namespace TsDb {
// A lineweight in hundredths of a millimetre, or one of the three rules below.
enum LineWeight : int { kLnWtByLayer = -1, kLnWtByBlock = -2, kLnWtByLwDefault = -3 };
enum PlotStyleNameType : int {
    kPlotStyleNameByLayer = 0,
    kPlotStyleNameByBlock = 1,
    kPlotStyleNameIsDictDefault = 2,
    kPlotStyleNameById = 3,
};
}  // namespace TsDb

enum TsGiFillType : int { kTsGiFillAlways = 1, kTsGiFillNever = 2 };

enum TsGiLineType : int { kTsGiSolid = 0, kTsGiDashed = 1, kTsGiDotted = 2, kTsGiDashDot = 3 };

// How the arc primitives close an arc: not at all, with a chord, or with two radii.
enum TsGiArcType : int { kTsGiArcSimple = 0, kTsGiArcSector = 1, kTsGiArcChord = 2 };

// What a drawable says of itself when its traits are set (the answer of setAttributes).
enum TsGiDrawableFlags : std::uint32_t {
    kTsGiDrawableNone = 0,
    kTsGiDrawableIsEntity = 1,
    kTsGiDrawableNests = 2,           // draws other drawables
    kTsGiDrawableIsCompound = 4,      // its view-dependent pass needs no fresh traits
    kTsGiDrawableViewIndependent = 8,
    kTsGiDrawableHidden = 16,         // draws nothing at all
    kTsGiDrawableHasAttributes = 32,
};

class TsGiMapper;
class TsGiFill;
class TsGiClipBoundary;

// A property value: nothing, a bool, an integer, a double or a text.
class TsGiVariant {
public:
    enum Type { kUndefined, kBoolean, kInt, kDouble, kString };
    TsGiVariant() = default;
    explicit TsGiVariant(bool v) : m_type(kBoolean), m_int(v) {}
    explicit TsGiVariant(std::int64_t v) : m_type(kInt), m_int(v) {}
    explicit TsGiVariant(double v) : m_type(kDouble), m_double(v) {}
    explicit TsGiVariant(const TsString& v) : m_type(kString), m_string(v) {}
    Type type() const { return m_type; }
    bool asBoolean() const { return m_int != 0; }
    std::int64_t asInt() const { return m_int; }
    double asDouble() const { return m_type == kDouble ? m_double : static_cast<double>(m_int); }
    const TsString& asString() const { return m_string; }

private:
    Type m_type = kUndefined;
    std::int64_t m_int = 0;
    double m_double = 0.0;
    TsString m_string;
};
