/*
 * Registers the runtime classes of the contexts, traits, geometries and draws, and converts colour
 * and transparency values. A colour is four bytes whose last one holds the method, which decides
 * how the others are read. An entity's stored properties pass through these conversions on their
 * way into a drawable's traits.
 */
#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/db/symtab.h"
#include "host/gi/draw.h"
#include "host/gi/drawable.h"

#include <algorithm>

TS_RX_DEFINE_MEMBERS(TsGiContext, TsRxObject)
TS_RX_DEFINE_MEMBERS(TsGiContext2, TsGiContext)
TS_RX_DEFINE_MEMBERS(TsGiSubEntityTraits, TsRxObject)
TS_RX_DEFINE_MEMBERS(TsGiDrawableTraits, TsGiSubEntityTraits)
TS_RX_DEFINE_MEMBERS(TsGiGeometry, TsRxObject)
TS_RX_DEFINE_MEMBERS(TsGiWorldGeometry, TsGiGeometry)
TS_RX_DEFINE_MEMBERS(TsGiViewportGeometry, TsGiGeometry)
TS_RX_DEFINE_MEMBERS(TsGiCommonDraw, TsRxObject)
TS_RX_DEFINE_MEMBERS(TsGiWorldDraw, TsGiCommonDraw)
TS_RX_DEFINE_MEMBERS(TsGiViewportDraw, TsGiCommonDraw)

// ---- colours ----

TsCmEntityColor TsCmEntityColor::fromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    TsCmEntityColor c;
    // Blue comes first, so the bytes run blue, green, red, method.
    c.m_bytes[0] = blue;
    c.m_bytes[1] = green;
    c.m_bytes[2] = red;
    c.m_bytes[3] = kByColor;
    return c;
}

TsCmEntityColor TsCmEntityColor::fromColorIndex(short index) {
    TsCmEntityColor c;
    if (index == 256) {
        c.m_bytes[3] = kByLayer;
    } else if (index == 0) {
        c.m_bytes[3] = kByBlock;
    } else {
        // The index of the standard palette; values outside it stand for the foreground colour.
        c.m_bytes[3] = (index >= 1 && index <= 255) ? kByACI : kForeground;
        // Index 300 or -5 is stored as 7 with the foreground method, index 30 as 30 with the
        // palette method.
        c.m_bytes[0] = static_cast<std::uint8_t>(index >= 1 && index <= 255 ? index : 7);
    }
    return c;
}

// Indices 0 to 256 come back as they were given to fromColorIndex; others come back as 7. A colour
// set by RGB has no index and answers -1.
short TsCmEntityColor::colorIndex() const {
    switch (colorMethod()) {
    case kByLayer: return 256;
    case kByBlock: return 0;
    case kByACI: return m_bytes[0];
    case kForeground: return 7;
    default: return -1;
    }
}

TsCmTransparency TsCmTransparency::fromAlpha(std::uint8_t alpha) {
    TsCmTransparency t;
    t.m_method = kByAlpha;
    t.m_alpha = alpha;
    return t;
}

TsCmTransparency TsCmTransparency::byBlock() {
    TsCmTransparency t;
    t.m_method = kByBlock;
    return t;
}

// ---- traits ----

void TsGiDrawableTraits::setupForEntity(const TsDbEntity* entity) {
    if (!entity) return;
    std::int32_t rgb = entity->trueColor();
    // A negative value means that there is no true colour and the index counts. Otherwise the
    // bytes are red, green, blue from the top: 0xFF8000 gives 255, 128, 0.
    setTrueColor(rgb >= 0 ? TsCmEntityColor::fromRGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                                     static_cast<std::uint8_t>(rgb))
                          : TsCmEntityColor::fromColorIndex(entity->colorIndex()));
    setLayer(entity->layerId());
    setLineType(entity->linetypeId());
    setLineTypeScale(entity->linetypeScale());
    setLineWeight(static_cast<TsDb::LineWeight>(entity->lineWeight()));
    // One flag bit marks an alpha in the low byte, another marks "by block": 0x02000080 gives
    // alpha 128. The sign is tested too because -1 has every bit set and would pass for an alpha.
    // With neither flag the traits get a default transparency, so that a value from an earlier
    // entity doesn't linger.
    std::int32_t t = entity->transparency();
    if (t >= 0 && (t & 0x02000000)) setTransparency(TsCmTransparency::fromAlpha(static_cast<std::uint8_t>(t & 0xFF)));
    else if (t >= 0 && (t & 0x01000000)) setTransparency(TsCmTransparency::byBlock());
    else setTransparency(TsCmTransparency());
}
