/*
 * Builds the 256-entry indexed palette and makes colour values from an index, an RGB triple, a
 * colour book entry or typed text. Typed text goes through an ordered series of tests, and the
 * first form that fits decides which factory builds the result. True colours also carry the
 * nearest palette index, found by searching the same table that indexed colours read. Book lookups
 * try the built-in list first and then the colours already used by entities in a drawing.
 */
#include "host/db/cmcolor.h"

#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/entity.h"

#include <array>
#include <cmath>

namespace {

// The standard palette: the seven basic colours, two greys, then 24 hues in steps of 15 degrees
// with five brightness levels each at full and half saturation, then six greys.
std::array<std::int32_t, 256> makePalette() {
    std::array<std::int32_t, 256> p{};
    const std::int32_t basic[] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
    for (int i = 0; i < 10; ++i) p[i] = basic[i];
    const double levels[] = {1.0, 0.65, 0.5, 0.3, 0.15};
    for (int i = 10; i < 250; ++i) {
        // Integer division keeps ten consecutive entries on one hue. Index 30 gives (20 / 10) * 15
        // = 30 degrees with sub 0, so full brightness and saturation, and ends up as 0xFF8000.
        const double hue = ((i - 10) / 10) * 15.0;
        const int sub = (i - 10) % 10;
        const double value = levels[sub / 2], saturation = sub % 2 == 0 ? 1.0 : 0.5;
        const double c = value * saturation, h = hue / 60.0;
        const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
        double r = 0, g = 0, b = 0;
        // Each branch covers 60 degrees of hue; h stays below 6 because the last hue is 345
        // degrees.
        if (h < 1) r = c, g = x;
        else if (h < 2) r = x, g = c;
        else if (h < 3) g = c, b = x;
        else if (h < 4) g = x, b = c;
        else if (h < 5) r = x, b = c;
        else r = c, b = x;
        // Adding m to all three channels lifts the half-saturated entries towards grey: index 11
        // has c = 0.5 and m = 0.5, giving 0xFF8080 instead of pure red.
        const double m = value - c;
        auto byte = [&](double v) { return static_cast<std::int32_t>(std::lround((v + m) * 255.0)); };
        p[i] = (byte(r) << 16) | (byte(g) << 8) | byte(b);
    }
    const std::int32_t greys[] = {0x33, 0x50, 0x69, 0x82, 0xBE, 0xFF};
    for (int i = 0; i < 6; ++i) p[250 + i] = greys[i] * 0x010101;
    return p;
}

// The table is built on the first call and shared afterwards, so callers don't depend on static
// initialisation order.
const std::array<std::int32_t, 256>& palette() {
    static const std::array<std::int32_t, 256> table = makePalette();
    return table;
}

struct BookColor {
    const char16_t* name;
    std::int32_t rgb;
};
// The host's own colour book.
const char16_t* const kHostBook = u"TESSARO STANDARD";
const BookColor kHostBookColors[] = {
    {u"ROSE", 0xE65A6E}, {u"MOSS", 0x5A783C}, {u"SLATE", 0x505A6E}, {u"SAND", 0xD2BE8C},
    {u"OCEAN", 0x145AA0}, {u"RUST", 0xAA461E}, {u"LILAC", 0xBEA0D2}, {u"COAL", 0x282828},
};

struct NamedIndex {
    const char16_t* name;
    short index;
};
// Each index must match the position of that colour in the palette's basic entries.
const NamedIndex kBasicNames[] = {{u"RED", 1}, {u"YELLOW", 2}, {u"GREEN", 3}, {u"CYAN", 4},
                                  {u"BLUE", 5}, {u"MAGENTA", 6}, {u"WHITE", 7}};

// Accepts surrounding spaces, and leaves out untouched when the text is not a whole number from 0
// to 255.
bool byteOf(const TsString& text, std::uint8_t& out) {
    long long v = 0;
    if (!text.trimmed().toInt(v) || v < 0 || v > 255) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

}  // namespace

TsCmColor TsCmColor::byBlock() {
    TsCmColor c;
    c.m_method = kByBlock;
    c.m_index = 0;
    return c;
}

TsCmColor TsCmColor::fromIndex(int index) {
    if (index == 0) return byBlock();
    TsCmColor c;
    // An index outside 1 to 255 yields a default-constructed colour rather than an error; 256 from
    // the parser also takes this path.
    if (index < 1 || index > 255) return c;
    c.m_method = kByACI;
    c.m_index = static_cast<short>(index);
    c.m_rgb = tsCmPaletteRgb(index);
    return c;
}

TsCmColor TsCmColor::fromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    TsCmColor c;
    c.m_method = kByColor;
    c.m_rgb = (red << 16) | (green << 8) | blue;
    // The index is only an approximation kept beside the exact RGB, so colorIndex() has a palette
    // answer for true colours too.
    c.m_index = tsCmNearestIndex(c.m_rgb);
    return c;
}

TsCmColor TsCmColor::fromBook(std::uint8_t red, std::uint8_t green, std::uint8_t blue, const TsString& bookName,
                              const TsString& colorName) {
    // A book colour remains a true colour by method; only the stored names set it apart, which is
    // why text() tests for a book name before printing numbers.
    TsCmColor c = fromRGB(red, green, blue);
    c.m_book = bookName;
    c.m_name = colorName;
    return c;
}

short TsCmColor::colorIndex() const { return m_index; }

// Returns -1 for ByLayer and ByBlock, which have no RGB of their own.
std::int32_t TsCmColor::rgb() const { return m_method == kByACI || m_method == kByColor ? m_rgb : -1; }

// Joins the names with the same '$' on which the parser splits.
TsString TsCmColor::bookColorText() const { return hasBookName() ? m_book + u"$" + m_name : TsString(); }

TsString TsCmColor::text() const {
    switch (m_method) {
        case kByLayer: return u"BYLAYER";
        case kByBlock: return u"BYBLOCK";
        case kByACI: return TsString::format(u"%d", static_cast<int>(m_index));
        case kByColor:
            if (hasBookName()) return bookColorText();
            return TsString::format(u"%d,%d,%d", static_cast<int>(red()), static_cast<int>(green()), static_cast<int>(blue()));
    }
    return TsString();
}

// Indexes outside 1 to 255 give white, so the black entry at 0 is not reachable here.
std::int32_t tsCmPaletteRgb(int index) { return index >= 1 && index <= 255 ? palette()[index] : 0xFFFFFF; }

// Compares squared RGB distances over entries 1 to 255. Black therefore maps to 18, the dark red
// (38, 0, 0) at distance 1444, because entry 0 is left out.
short tsCmNearestIndex(std::int32_t rgb) {
    short best = 7;
    long long bestDistance = -1;
    for (int i = 1; i < 256; ++i) {
        const std::int32_t p = palette()[i];
        const long long dr = ((p >> 16) & 0xFF) - ((rgb >> 16) & 0xFF), dg = ((p >> 8) & 0xFF) - ((rgb >> 8) & 0xFF),
                        db = (p & 0xFF) - (rgb & 0xFF);
        const long long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index on a tie: pure red gives 1, although entry
        // 10 holds the same value.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<short>(i);
        }
    }
    return best;
}

// Matches both names without regard to case or outer spaces, and leaves color unchanged when it
// returns false.
bool tsCmFindBookColor(const TsString& bookName, const TsString& colorName, TsCmColor& color, const TsDbDatabase* db) {
    const TsString book = bookName.trimmed(), name = colorName.trimmed();
    if (book.isEmpty() || name.isEmpty()) return false;
    if (book.equalsNoCase(kHostBook))
        for (const BookColor& c : kHostBookColors)
            if (name.equalsNoCase(c.name)) {
                // The result takes the spelling from the list, not the caller's.
                color = TsCmColor::fromBook((c.rgb >> 16) & 0xFF, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF, kHostBook, c.name);
                return true;
            }
    // A host book name with an unlisted colour also falls through to this drawing scan, which uses
    // the working database when none is passed.
    if (!db) db = tsdbWorkingDatabase();
    auto* table = db ? TsDbBlockTable::cast(db->blockTableId().object()) : nullptr;
    if (!table) return false;
    for (TsDbObjectId recordId : table->recordIds()) {
        auto* btr = TsDbBlockTableRecord::cast(recordId.object());
        if (!btr || btr->isErased()) continue;
        // The first live entity with a matching book colour wins, and its whole colour is copied,
        // including its RGB. A miss walks every block's entities.
        for (TsDbObjectId id : btr->entityIds()) {
            auto* e = TsDbEntity::cast(id.object());
            if (!e || e->isErased()) continue;
            TsCmColor c = e->color();
            if (c.hasBookName() && c.bookName().equalsNoCase(book) && c.colorName().equalsNoCase(name)) {
                color = c;
                return true;
            }
        }
    }
    return false;
}

// On refusal color keeps its old value and why, if given, receives the reason; on success why is
// not written.
bool tsCmParseColor(const TsString& input, bool allowMeta, TsCmColor& color, TsString* why, const TsDbDatabase* db) {
    auto refuse = [&](const TsString& reason) {
        if (why) *why = reason;
        return false;
    };
    TsString text = input.trimmed();
    // One leading underscore is dropped, so "_red" reads as "red".
    if (!text.isEmpty() && text[0] == u'_') text = text.mid(1).trimmed();
    if (text.isEmpty()) return refuse(u"no colour given");
    if (text.equalsNoCase(u"BYLAYER") || text.equalsNoCase(u"BYBLOCK")) {
        if (!allowMeta) return refuse(u"ByLayer and ByBlock are not allowed here");
        color = text.equalsNoCase(u"BYLAYER") ? TsCmColor::byLayer() : TsCmColor::byBlock();
        return true;
    }
    for (const NamedIndex& n : kBasicNames)
        if (text.equalsNoCase(n.name)) {
            color = TsCmColor::fromIndex(n.index);
            return true;
        }
    // Tested before the comma, so a book or colour name containing commas is not mistaken for an
    // RGB triple.
    if (size_t dollar = text.find(u'$'); dollar != TsString::npos) {
        const TsString book = text.left(dollar), name = text.mid(dollar + 1);
        if (!tsCmFindBookColor(book, name, color, db)) return refuse(u"no colour book has the colour \"" + text + u"\"");
        return true;
    }
    if (text.find(u',') != TsString::npos) {
        std::vector<TsString> parts = text.split(u',');
        std::uint8_t r = 0, g = 0, b = 0;
        if (parts.size() != 3 || !byteOf(parts[0], r) || !byteOf(parts[1], g) || !byteOf(parts[2], b))
            return refuse(u"a true colour is three numbers from 0 to 255");
        color = TsCmColor::fromRGB(r, g, b);
        return true;
    }
    long long index = -1;
    // The range is checked while the value is still long long, so the later narrowing to int
    // cannot change it.
    if (!text.toInt(index) || index < 0 || index > 256) return refuse(u"a colour index is a number from 1 to 255");
    if ((index == 0 || index == 256) && !allowMeta) return refuse(u"ByLayer and ByBlock are not allowed here");
    color = TsCmColor::fromIndex(static_cast<int>(index));
    return true;
}
